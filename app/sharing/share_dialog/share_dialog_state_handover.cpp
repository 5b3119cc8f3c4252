// The manual and file hand-over: preparing the package, handing the cards to the desktop, and
// recording what the user confirms as sent before moving to the next recipient or batch.

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "sharing/share_dialog/share_dialog_state.h"
#include "sharing/share_dialog/share_dialog_state_helpers.h"

#include <QPointer>

using namespace share_flow;

namespace {

const QString kCopied = QStringLiteral(
    "All prepared cards copied. In the customer chat press Ctrl+V, review the numbered order and press Send.");
QString shareSheetOpened()
{
    return desktopWording("Windows sharing opened. Choose WhatsApp and the customer, review the numbered cards and press Send.",
                          "The cards are shown in your file manager. Drag them into the customer's WhatsApp chat, "
                          "review the numbered order and press Send.");
}
const QString kTextOnly = QStringLiteral("Customer chat opened with the approved text. Check the recipient and press Send.");
const QString kPhotoCopied = QStringLiteral(
    "Photo and approved details copied together. Paste the card in the customer chat, review it and press Send.");

// The tail brings its own leading slash, so a share with id 42 and the tail "/prepared" gives
// /catalogue/sharing/42/prepared, as long as pathSegment leaves 42 unchanged.
QString sharePath(const Json& share, const char* tail)
{
    return QStringLiteral("/catalogue/sharing/") + pathSegment(textAt(share, "id"))
           + QLatin1String(tail);
}

// The arguments are taken by value because the coroutine may outlive the caller's variables. A
// closed workspace throws inside the task, so the error surfaces where the task is awaited, within
// prepare()'s try block.
QCoro::Task<QByteArray> fullPhoto(QPointer<SalesApi> api, QString itemId, QString version, QString photoId)
{
    if (!api) throw ApiException(kWorkspaceClosed);
    co_return co_await api->sharePhoto(std::move(itemId), std::move(version), std::move(photoId));
}

// A running request together with the place its bytes belong: position is the photo's index within
// its item, and single says that the item has just one photo. The task makes this move-only.
struct PhotoLoad
{
    QString itemId;
    int position = 0;
    bool single = false;
    QString key;
    QCoro::Task<QByteArray> task;
};

}  // namespace

// Gives nothing until there is an approval. With textOnlyCards off, items without photos drop out:
// three items of which one has no photo give two cards. An empty result makes handOver() send the
// captions as chat text instead.
std::vector<Json> CatalogueShareDialogState::cardItems() const
{
    std::vector<Json> items;
    if (!approval) return items;
    for (const Json& item : itemsOf(*approval))
        if (textOnlyCards || !previewItemPhotos(item).empty()) items.push_back(item);
    return items;
}

// Approves, announces the purpose, loads the photos, exports the package and, in manual mode,
// hands it over. An approval or folder kept from an earlier attempt is reused, so a retry after a
// failure does not repeat those two steps; nextBatch() clears both.
QCoro::Task<void> CatalogueShareDialogState::prepare()
{
    if (busy || !activeRecipient) co_return;
    // The dialog can close or be destroyed during any wait. The guarded pointer turns null on
    // destruction, so members may be touched after a co_await only once alive(self) has passed.
    const QPointer<CatalogueShareDialogState> self(this);
    busy = true;
    error.reset();
    emit changed();

    const bool manual = mode == ShareMode::manual;
    const QString purpose = manual ? QStringLiteral("manual") : QStringLiteral("pdf");
    std::optional<QString> failure;
    try {
        if (!approval) {
            Json share = co_await approveFor(*activeRecipient, purpose);
            if (!alive(self)) co_return;
            approval = share;
        }
        Json body = Json::object();
        body["purpose"] = us(purpose);
        co_await serviceOf(*this).call(sharePath(*approval, "/prepared"), QStringLiteral("POST"), body);
        if (!alive(self)) co_return;

        // The full images, all at once, in place of the review's.
        std::vector<PhotoLoad> loads;
        for (const Json& item : itemsOf(*approval)) {
            const QString itemId = textAt(item, "id");
            const std::vector<Json> photos = previewItemPhotos(item);
            for (int i = 0; i < int(photos.size()); ++i) {
                const QString version = textAt(photos[i], "version");
                // A photo without a version is not requested, yet i still counts it. With three
                // photos and no version on the middle one, the loads carry positions 0 and 2.
                if (version.isEmpty()) continue;
                const QString photoId = textAt(photos[i], "photoId");
                // QCoro tasks start when called, so the requests are already under way while this
                // list is being filled.
                loads.push_back(PhotoLoad{itemId, i, photos.size() == 1, photoKey(itemId, photos[i]),
                                          fullPhoto(m_setup.api, itemId, version,
                                                    photoId.isEmpty() ? QStringLiteral("primary") : photoId)});
            }
        }
        // Awaited in list order, whichever answer comes first. A failed photo throws out of the
        // loop, so no package is exported with it missing; bytes stored before it stay in
        // photoBytes.
        for (PhotoLoad& load : loads) {
            const QByteArray bytes = co_await std::move(load.task);
            if (!alive(self)) co_return;
            storePhotoBytes(load.itemId, load.position, load.single, load.key, bytes);
        }

        if (!preparedFolder) {
            // Exactly one of the two flags is true: the first for manual mode, the second for the
            // others.
            QString folder = co_await handoffCalls.exportShare(*approval, photoBytes, manual, !manual, cardRenderer);
            if (!alive(self)) co_return;
            preparedFolder = folder;
        }

        // The row's own number: a secondary-number row is reached on its secondary number.
        QString phone = textAt(*activeRecipient, "phone");
        // A number of only spaces counts as missing; the approved customer's number of the same
        // kind then takes its place.
        if (phone.trimmed().isEmpty()) {
            const Json customer = approval->value("customer", Json::object());
            phone = textAt(customer, phoneKindAt(*activeRecipient) == QLatin1String("secondary") ? "secondaryPhone" : "phone");
        }
        chatPhone = indianPhone(phone);
        emit changed();

        if (manual) {
            manualQueue = true;
            // busy is still true here, which tells handOver() that it runs inside prepare(). It
            // catches its own failures and writes them to error, so failure stays empty in this
            // method.
            co_await handOver(copyCards);
            if (!alive(self)) co_return;
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (alive(self)) endOperation(failure);
}

QCoro::Task<void> CatalogueShareDialogState::sharePreparedCards(bool copy)
{
    // The busy check sits here and not in handOver(), because prepare() calls that one while busy
    // is set.
    if (busy) co_return;
    co_await handOver(copy);
}

QCoro::Task<void> CatalogueShareDialogState::handOver(bool copy)
{
    if (!approval || !preparedFolder) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    copyCards = copy;
    // Must be read before busy is set on the next line, or each call would look like one from
    // prepare().
    const bool withinPrepare = busy;
    busy = true;
    error.reset();
    emit changed();

    std::optional<QString> failure;
    try {
        const std::vector<Json> cards = cardItems();
        QStringList handed;
        QString note;
        if (!cards.empty()) {
            // The engine's own refusal (more files than the desktop takes, a missing card) is
            // the text the user sees.
            QStringList paths = co_await handoffCalls.cardFiles(*preparedFolder, cards);
            if (!alive(self)) co_return;
            co_await handoffCalls.handoff(paths, copy);
            if (!alive(self)) co_return;
            // Only the copy route opens the chat itself, with an empty message, since the user
            // pastes the cards there.
            if (copy) {
                co_await handoffCalls.openChat(chatPhone, QString(), false);
                if (!alive(self)) co_return;
            }
            // Only items that became cards are listed. With five items, two of them left out for
            // having no photo, the later confirmation covers three ids.
            for (const Json& item : cards) handed << textAt(item, "id");
            note = copy ? kCopied : shareSheetOpened();
        } else {
            QStringList captions;
            for (const Json& item : itemsOf(*approval)) {
                captions << textAt(item, "caption");
                handed << textAt(item, "id");
            }
            co_await handoffCalls.openChat(chatPhone, captions.join(QStringLiteral("\n\n")), false);
            if (!alive(self)) co_return;
            note = kTextOnly;
        }
        // Handed over is not sent: these wait for the user's confirmation.
        handedOverIds = handed;
        emit notice(note);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!alive(self)) co_return;
    // Within prepare() the operation is not over yet, so busy stays set and prepare() ends it.
    if (withinPrepare) {
        if (failure) error = failure;
        emit changed();
    } else {
        endOperation(failure);
    }
}

// A confirmed hand-over is recorded with the service first and then moves to the next recipient of
// the same batch. A sent batch skips both and goes straight to the next batch, as does a hand-over
// with no recipient left.
QCoro::Task<void> CatalogueShareDialogState::nextBatch(BatchEnd end)
{
    const bool handedOver = end == BatchEnd::handedOver;
    if (busy) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    const QString activeId = activeRecipient ? rowIdOf(*activeRecipient) : QString();

    if (handedOver) {
        if (!approval) co_return;
        busy = true;
        error.reset();
        emit changed();
        std::optional<QString> failure;
        try {
            Json ids = Json::array();
            for (const QString& id : handedOverIds) ids.push_back(us(id));
            Json body = Json::object();
            body["productIds"] = ids;
            co_await serviceOf(*this).call(sharePath(*approval, "/confirmed"), QStringLiteral("POST"), body);
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
        if (!alive(self)) co_return;
        if (failure) {
            // The package and the hand-over stay; the user may confirm again.
            endOperation(failure);
            co_return;
        }
        // Cleared by hand, since continueManualQueue() below returns at once while busy is set.
        busy = false;
        if (recipients) {
            // This has to run before handedOverIds is cleared below. What the recipients report as
            // handled is passed on to the batches, and onConfirmed hears only of the ids those
            // return, or is not called when there are none.
            const QStringList handled = recipients->confirm(activeId, handedOverIds, QStringLiteral("confirmed_in_whatsapp"));
            const QStringList marked = batches.confirm(handled, QStringLiteral("confirmed_in_whatsapp"));
            if (!marked.isEmpty() && m_setup.onConfirmed) m_setup.onConfirmed(marked);
        }
        previews.remove(activeId);
        approvals.remove(activeId);
    }

    std::optional<Json> next;
    if (handedOver && recipients) next = recipients->next(batches.current, activeId);
    // All of this belongs to the recipient just finished. A leftover approval or folder would make
    // prepare() reuse it for the next one.
    approval.reset();
    delivery.reset();
    preparedFolder.reset();
    error.reset();
    handedOverIds.clear();
    if (next) {
        const QString nextId = rowIdOf(*next);
        activeRecipient = next;
        preview = previews.contains(nextId) ? std::optional<Json>(previews.value(nextId)) : std::nullopt;
        // The tick carries over only to a recipient whose preview was already loaded. If A is
        // confirmed and B's preview exists, approved stays as it was and the queue can go on;
        // otherwise B needs a new tick.
        if (!preview) approved = false;
    } else {
        // The finished batch is closed before advance() moves on from it.
        if (end == BatchEnd::sent) batches.finishApiBatch();
        batches.advance();
        previews.clear();
        approvals.clear();
        deliveries.clear();
        photoBytes.clear();
        apiSending = false;
        preview.reset();
        approved = false;
        if (recipients) {
            // When the new batch has no recipient waiting, the first row becomes active, so the
            // dialog still has one to show.
            if (auto first = recipients->next(batches.current))
                activeRecipient = first;
            else if (!recipients->rows.empty())
                activeRecipient = recipients->rows.front();
        }
    }
    emit changed();

    // An empty current batch ends the queue.
    if (handedOver && mode == ShareMode::manual && manualQueue && !batches.current.isEmpty())
        co_await continueManualQueue();
}

// Loads a missing preview and stops there, or prepares the next hand-over when the review is
// complete and no error stands.
QCoro::Task<void> CatalogueShareDialogState::continueManualQueue()
{
    if (busy) co_return;
    if (!preview) {
        // A new preview: its photos have not been seen, so the queue waits here for the user's
        // confirmations and tick.
        co_await review();
        co_return;
    }
    // This review's recipients were approved with every photo confirmed: go on.
    if (!error && reviewReady()) co_await prepare();
}

// Leaves busy alone, so it neither waits for nor blocks another operation, and a success does not
// clear an earlier error.
QCoro::Task<void> CatalogueShareDialogState::copyPhoto(Json item, int photoIndex)
{
    if (!preparedFolder) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    std::optional<QString> failure;
    try {
        // The number may come as a JSON integer or as text: 3 and "3" both give 3, while text that
        // is no number gives 0.
        const Json number = item.value("number", Json());
        co_await handoffCalls.copyPhoto(*preparedFolder, number.is_number_integer() ? number.get<int>() : textOf(number).toInt(),
                                        photoIndex);
        if (!alive(self)) co_return;
        emit notice(kPhotoCopied);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (alive(self) && failure) {
        error = failure;
        emit changed();
    }
}

// Uses the chatPhone that prepare() worked out, which is empty before the first preparation.
QCoro::Task<void> CatalogueShareDialogState::manualChat(Json item, bool web)
{
    if (busy) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    busy = true;
    error.reset();
    emit changed();
    std::optional<QString> failure;
    try {
        // The caption goes along only for an item without photos; otherwise the chat opens with no
        // text.
        const QString message = previewItemPhotos(item).empty() ? textAt(item, "caption") : QString();
        co_await handoffCalls.openChat(chatPhone, message, web);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (alive(self)) endOperation(failure);
}
