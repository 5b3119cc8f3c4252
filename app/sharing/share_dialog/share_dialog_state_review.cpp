// The review of every recipient's selection, the photos the user confirms, and the approval.

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/share_dialog/share_dialog_state.h"
#include "sharing/share_dialog/share_dialog_state_helpers.h"

#include <QHash>
#include <QPointer>

using namespace share_flow;

namespace {

// Shown when an answer names another customer or number than the row it was asked for, both in
// review() and in approveFor().
const QString kCustomerChanged = QStringLiteral("The customer selection changed. Please review again.");
const QString kPhotoChanged = QStringLiteral("An article photo changed during review. Prepare the review again.");

// One photo to fetch, filled in by review() and passed by value to loadPhoto(). The position is
// the index in the item's photo list, and single says that the list held exactly one photo;
// storePhotoBytes() picks the storage key from these two.
struct PhotoJob
{
    int position = 0;
    QString photoId;
    QString itemId;
    bool single = false;
    QString version;
};

// One photo's bytes; in mode "api" the reduced preview the messaging service gets to see.
QCoro::Task<QByteArray> loadPhoto(QPointer<SalesApi> api, PhotoJob job, bool reduce)
{
    // The job arrives as a copy because review() passes a temporary, and a reference to it would
    // dangle once this coroutine suspends on the download. The api pointer is tested before the
    // first use, since the workspace may have closed before the load begins.
    if (!api) throw ApiException(kWorkspaceClosed);
    QByteArray bytes = co_await api->sharePhoto(job.itemId, job.version, job.photoId);
    if (reduce) bytes = co_await cataloguePreviewPhoto(bytes);
    co_return bytes;
}

// A preview or approval answer is for the row when it names the row's customer and number.
bool answerMatchesRow(const Json& answer, const Json& row)
{
    // An answer that is not an object is read as having an empty customer, so no key is looked up
    // in it. Both the id and the phone kind must agree, because a customer's primary and secondary
    // rows share the same customer id.
    const Json customer = answer.is_object() ? answer.value("customer", Json::object()) : Json::object();
    return textAt(customer, "id") == rowCustomerId(row) && phoneKindAt(answer) == phoneKindAt(row);
}

// Adds to the set it is given, so keys of several answers can be gathered in one set, and an
// article previewed for three customers still counts once.
void addPhotoKeys(QSet<QString>& keys, const Json& answer)
{
    for (const Json& item : itemsOf(answer)) {
        const QString itemId = textAt(item, "id");
        for (const Json& photo : CatalogueShareDialogState::previewItemPhotos(item))
            keys.insert(CatalogueShareDialogState::photoKey(itemId, photo));
    }
}

}  // namespace

// Articles of the current batch that this row still needs. With a batch of A1, A2, A3 and A1
// stored as "sent" for the row, the result is A2, A3; a "failed" A1 would stay in the list, since
// handled() accepts successful statuses only. Without recipients the whole batch is outstanding.
QStringList CatalogueShareDialogState::forCustomer(const Json& row) const
{
    const QString id = rowIdOf(row);
    QStringList outstanding;
    for (const QString& article : batches.current)
        if (!recipients || !recipients->handled(id, article)) outstanding << article;
    return outstanding;
}

// The chosen detail keys in the order of shareDetailFields(), not in the order they were ticked.
// Rights are tested on each call, so a field left ticked after a right was withdrawn is still
// dropped from the selection.
QStringList CatalogueShareDialogState::sharedFields() const
{
    QStringList keys;
    for (const auto& [key, label] : shareDetailFields()) {
        if (!fields.contains(key)) continue;
        // Rates and stock never leave for someone who may not see them.
        if (key == QLatin1String("price") && !can(Right::catalogueRates)) continue;
        if (key == QLatin1String("stock") && !can(Right::catalogueStock)) continue;
        keys << key;
    }
    return keys;
}

// Builds the request body that both the preview and the approval send. It is computed from the
// present state on each call, so the approval carries the articles, fields and photo choice as
// they stand at that moment, not a copy kept from review().
Json CatalogueShareDialogState::selectionFor(const Json& row) const
{
    Json selection = Json::object();
    selection["customerId"] = us(rowCustomerId(row));
    selection["recipientPhone"] = us(phoneKindAt(row));

    Json recipientIds = Json::array();
    // Two rows for one customer's two numbers give a single id here. Rows c7, c7-secondary and c9
    // produce the list c7, c9.
    QSet<QString> seen;
    if (recipients)
        for (const Json& each : recipients->rows) {
            const QString id = rowCustomerId(each);
            if (seen.contains(id)) continue;
            seen.insert(id);
            recipientIds.push_back(us(id));
        }
    selection["recipientIds"] = recipientIds;

    Json productIds = Json::array();
    Json ticked = Json::object();
    for (const QString& id : forCustomer(row)) {
        productIds.push_back(us(id));
        const QStringList photos = selectedPhotos.value(id);
        // An article without ticked photos gets no entry, and if no article has any, the
        // "selectedPhotos" key is left out altogether instead of being sent empty.
        if (photos.isEmpty()) continue;
        Json list = Json::array();
        for (const QString& photo : photos) list.push_back(us(photo));
        ticked[us(id)] = list;
    }
    selection["productIds"] = productIds;
    if (!ticked.empty()) selection["selectedPhotos"] = ticked;

    Json keys = Json::array();
    for (const QString& key : sharedFields()) keys.push_back(us(key));
    selection["fields"] = keys;
    selection["photos"] = includePhotos;
    selection["priceFormat"] = us(priceFormat);
    selection["showRateLabel"] = showRateLabel();
    return selection;
}

// Gives one shape to two kinds of item: a filled "photos" list is taken as it is, while an item
// with only a "photoVersion" yields one made-up entry with the id "primary". With neither, the
// result is empty and the item needs no confirmation.
std::vector<Json> CatalogueShareDialogState::previewItemPhotos(const Json& item)
{
    std::vector<Json> photos;
    if (!item.is_object()) return photos;
    const auto listed = item.find("photos");
    if (listed != item.end() && listed->is_array() && !listed->empty()) {
        for (const Json& photo : *listed) photos.push_back(photo);
        return photos;
    }
    if (!textAt(item, "photoVersion").isEmpty())
        photos.push_back(Json{{"photoId", "primary"}, {"version", item.at("photoVersion")}, {"label", "Primary"}});
    return photos;
}

// Names a photo across all previews, for example "A7::p2". A photo without an id becomes
// "A7::primary", the same key as the entry previewItemPhotos() makes up. Downloads, stored bytes
// and confirmations are all matched by this text, so its form must stay the same everywhere.
QString CatalogueShareDialogState::photoKey(const QString& itemId, const Json& photo)
{
    const QString id = textAt(photo, "photoId");
    return itemId + QStringLiteral("::") + (id.isEmpty() ? QStringLiteral("primary") : id);
}

// Union of the photos in all stored previews; the preview on screen is consulted only when that
// union is empty.
QSet<QString> CatalogueShareDialogState::expectedPhotoKeysAcrossPreviews() const
{
    QSet<QString> keys;
    for (const Json& answer : previews) addPhotoKeys(keys, answer);
    if (keys.isEmpty() && preview) addPhotoKeys(keys, *preview);
    return keys;
}

QSet<QString> CatalogueShareDialogState::photoKeysShown() const
{
    QSet<QString> keys;
    if (preview) addPhotoKeys(keys, *preview);
    return keys;
}

// Rows whose preview holds at least one photo that is neither confirmed nor on screen now. If the
// screen shows A7::p1 and another row needs A7::p1 and A7::p2, that row is listed because of p2
// alone. Rows without a preview are skipped.
std::vector<Json> CatalogueShareDialogState::rowsWithPhotosToConfirm() const
{
    std::vector<Json> rows;
    if (!recipients) return rows;
    const QSet<QString> shown = photoKeysShown();
    for (const Json& row : recipients->rows) {
        const auto answer = previews.constFind(rowIdOf(row));
        if (answer == previews.constEnd()) continue;
        QSet<QString> keys;
        addPhotoKeys(keys, *answer);
        for (const QString& key : std::as_const(keys))
            if (!shown.contains(key) && !confirmedPhotos.contains(key)) {
                rows.push_back(row);
                break;
            }
    }
    return rows;
}

// True as well when no photos are expected, so a share made of articles without pictures is not
// held up here.
bool CatalogueShareDialogState::allPhotosConfirmed() const
{
    const QSet<QString> expected = expectedPhotoKeysAcrossPreviews();
    for (const QString& key : expected)
        if (!confirmedPhotos.contains(key)) return false;
    return true;
}

// Only what is on screen: another recipient's photos are confirmed on its own view, so nothing
// unseen is approved.
void CatalogueShareDialogState::confirmAllPhotos()
{
    if (busy || !preview) return;
    confirmedPhotos.unite(photoKeysShown());
    emit changed();
}

void CatalogueShareDialogState::setPhotoConfirmed(const QString& key, bool on)
{
    if (busy) return;
    if (on)
        confirmedPhotos.insert(key);
    else
        confirmedPhotos.remove(key);
    emit changed();
}

// A lone photo is kept under the item id only. With several, each is kept under its own key and
// the first also under the item id: A7 with p1 and p2 gives the entries A7::p1, A7::p2 and A7, the
// last with the bytes of p1.
void CatalogueShareDialogState::storePhotoBytes(const QString& itemId, int position, bool single, const QString& key,
                                                const QByteArray& bytes)
{
    if (single) {
        photoBytes.insert(itemId, bytes);
        return;
    }
    photoBytes.insert(key, bytes);
    if (position == 0) photoBytes.insert(itemId, bytes);
}

// Asks for a preview per row, loads each distinct photo once, and shows the result only after all
// of it has succeeded. A failure at any point before that discards the previews and photos
// together, so no partly reviewed share remains.
QCoro::Task<void> CatalogueShareDialogState::review()
{
    if (busy || !activeRecipient || !recipients) co_return;
    // The dialog state can be destroyed while a request is pending. Each co_await is therefore
    // followed by a check of this pointer before a member is touched.
    const QPointer<CatalogueShareDialogState> self(this);

    busy = true;
    error.reset();
    preview.reset();
    // Earlier approvals and confirmations belong to the previous selection. They are dropped
    // before the first request, because approveFor() would otherwise hand back a stored approval
    // for the row.
    approved = false;
    handedOverIds.clear();
    photoBytes.clear();
    confirmedPhotos.clear();
    previews.clear();
    approvals.clear();
    emit changed();

    // The hash finds a photo by key but has no order; jobOrder keeps the order of discovery and
    // lines up by index with the loads below.
    QHash<QString, PhotoJob> jobs;
    QStringList jobOrder;
    QSet<QString> confirmedByReview;
    std::optional<QString> failure;
    try {
        // Iterates over a copy, since the recipients may change while the loop is suspended in a
        // request.
        const std::vector<Json> rows = recipients->rows;
        for (const Json& row : rows) {
            if (forCustomer(row).isEmpty()) continue;
            const Json selection = selectionFor(row);
            Json answer = co_await serviceOf(*this).call(QStringLiteral("/catalogue/sharing/preview"), QStringLiteral("POST"), selection);
            if (!alive(self)) co_return;
            // The service names its own customer id and the number: a secondary-number row is
            // the customer's id with "secondary".
            if (!answerMatchesRow(answer, row)) throw ApiException(kCustomerChanged);
            previews.insert(rowIdOf(row), answer);

            for (const Json& item : itemsOf(answer)) {
                const QString itemId = textAt(item, "id");
                const std::vector<Json> photos = previewItemPhotos(item);
                for (int i = 0; i < int(photos.size()); ++i) {
                    const QString version = textAt(photos[i], "version");
                    if (version.isEmpty()) continue;
                    const QString key = photoKey(itemId, photos[i]);
                    const auto known = jobs.constFind(key);
                    if (known != jobs.constEnd()) {
                        // The same photo may occur in several customers' previews. An equal
                        // version reuses the job already made, while a different one means the
                        // picture was replaced between two requests, and the customers would not
                        // get what was reviewed.
                        if (known->version != version) throw ApiException(kPhotoChanged);
                        continue;
                    }
                    const QString photoId = textAt(photos[i], "photoId");
                    const bool single = photos.size() == 1;
                    jobs.insert(key, PhotoJob{i, photoId.isEmpty() ? QStringLiteral("primary") : photoId, itemId, single, version});
                    jobOrder << key;
                    // An article with one photo leaves nothing to choose, so its key is confirmed
                    // without a click. The keys wait in a local set and reach confirmedPhotos only
                    // after the whole review has succeeded.
                    if (single) confirmedByReview.insert(key);
                }
            }
        }

        // Every image at once; then wait for all.
        const bool reduce = direct();
        // A QCoro task starts running when it is created, so filling this vector starts the
        // downloads side by side. Awaiting each one inside this loop would load them one after
        // another.
        std::vector<QCoro::Task<QByteArray>> loads;
        loads.reserve(jobOrder.size());
        for (const QString& key : jobOrder) loads.push_back(loadPhoto(m_setup.api, jobs.value(key), reduce));
        QHash<QString, QByteArray> loaded;
        for (int i = 0; i < int(loads.size()); ++i) {
            QByteArray bytes = co_await std::move(loads[i]);
            if (!alive(self)) co_return;
            loaded.insert(jobOrder[i], bytes);
        }
        // Bytes move into photoBytes only after the last download has arrived, so a load that
        // throws leaves no part of the set there.
        for (const QString& key : jobOrder) {
            const PhotoJob job = jobs.value(key);
            storePhotoBytes(job.itemId, job.position, job.single, key, loaded.value(key));
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!alive(self)) co_return;
    if (failure) {
        previews.clear();
        photoBytes.clear();
        endOperation(failure);
        co_return;
    }

    // The active row has no preview when it had nothing outstanding. The view then moves to the
    // first row that still needs an article of the batch.
    if (!previews.contains(rowIdOf(*activeRecipient)))
        if (auto next = recipients->next(batches.current)) activeRecipient = *next;
    confirmedPhotos.unite(confirmedByReview);
    const QString shownId = rowIdOf(*activeRecipient);
    preview = previews.contains(shownId) ? std::optional<Json>(previews.value(shownId)) : std::nullopt;
    // Announced before the status request, so the reviewed photos can appear without waiting for
    // that second answer.
    emit changed();

    try {
        Json status = co_await serviceOf(*this).call(QStringLiteral("/whatsapp/status"));
        if (alive(self)) whatsappStatus = status;
    } catch (const std::exception&) {
        // The sender line shows what was known before; the review itself stands.
    }
    if (alive(self)) endOperation(std::nullopt);
}

// Approves one row at most once per review: a stored answer is returned without a new request,
// whatever purpose the later call names. The row and purpose are taken by value because they are
// used after the coroutine has been suspended.
QCoro::Task<Json> CatalogueShareDialogState::approveFor(Json row, QString purpose)
{
    const QString id = rowIdOf(row);
    if (approvals.contains(id)) co_return Json(approvals.value(id));
    if (!previews.contains(id)) throw ApiException(QStringLiteral("Review this customer before approving."));
    // Set before the request goes out, so the customer choice is already locked while the answer
    // is pending, and stays locked if the request fails.
    if (recipients) recipients->started = true;

    const QPointer<CatalogueShareDialogState> self(this);
    Json body = Json::object();
    body["selection"] = selectionFor(row);
    // The token comes from this row's own preview and ties the approval to it; a row without a
    // preview was refused above.
    body["reviewToken"] = previews.value(id).value("reviewToken", Json());
    body["approved"] = true;
    body["purpose"] = us(purpose);
    Json answer = co_await serviceOf(*this).call(QStringLiteral("/catalogue/sharing/approve"), QStringLiteral("POST"), body);
    // This check uses the coroutine's own copies only, so it may run even if the dialog state is
    // gone by now. The answer is stored only after it has matched and the state is known to be
    // alive.
    if (!answerMatchesRow(answer, row)) throw ApiException(kCustomerChanged);
    if (alive(self)) approvals.insert(id, answer);
    co_return Json(answer);
}
