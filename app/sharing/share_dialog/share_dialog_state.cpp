/*
 * Keeps the progress of one share and turns it into the current stage, the wording of the two main
 * buttons and the action behind them. open() fills the state from the setup and must run before
 * the rest is used. From then on the stage is not stored but derived from a few fields, so a
 * method moves the dialog on or back by setting or clearing those fields and emitting changed().
 * Results that depend on an earlier choice, such as previews, approvals and the approval tick, are
 * dropped when that choice is reopened. A timer follows API deliveries for a limited time.
 */
#include "sharing/share_dialog/share_dialog_state.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "sharing/share_dialog/share_dialog_state_helpers.h"

#include <QTimer>

#include <algorithm>

using namespace share_flow;

namespace {
// Shared by all instances and changeable, so that tests can shorten it. With 3000 ms and at most
// 100 ticks, polling lasts about 300 seconds, or five minutes.
int pollInterval = 3000;
constexpr int kMaxPollTicks = 100;

// "A", "A and B", "A, B and C".
QString listed(const QStringList& names)
{
    // value(0) returns an empty string for an empty list, where indexing would be out of range.
    if (names.size() < 2) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

// Where the photos that the preview on screen does not show wait: named as their chips are.
QString photosElsewhereText(int count, const std::vector<Json>& rows)
{
    QStringList names;
    for (const Json& row : rows) names << catalogueRecipientChipText(row, 0, 0);
    const QString more = counted(count, QStringLiteral("more photo"));
    // The count can be known while no row can be named, so this wording does without names.
    if (names.isEmpty()) return QStringLiteral("%1 to confirm in the other customers' previews.").arg(more);
    const bool one = names.size() == 1;
    // The texts go into one arg() call, which replaces all markers in a single pass. With chained
    // calls, a customer name containing "%2" would itself be filled in.
    return QStringLiteral("%1 to confirm in the %2 for %3. Open %4 from the customers above.")
        .arg(more, one ? QStringLiteral("preview") : QStringLiteral("previews"), listed(names),
             one ? QStringLiteral("it") : QStringLiteral("them"));
}
}  // namespace

QString shareModeKey(ShareMode mode)
{
    switch (mode) {
    case ShareMode::manual: return QStringLiteral("manual");
    case ShareMode::files: return QStringLiteral("files");
    case ShareMode::api: break;
    }
    // Reached for the api mode. Standing after the switch, it also gives every path a return
    // value.
    return QStringLiteral("api");
}

// Reverses shareModeKey by comparing its results, so the two cannot disagree. A new mode must be
// added to this list too, or its key is not recognised. Unknown keys and other letter case give
// nullopt.
std::optional<ShareMode> shareModeOf(const QString& key)
{
    for (const ShareMode mode : {ShareMode::api, ShareMode::manual, ShareMode::files})
        if (shareModeKey(mode) == key) return mode;
    return std::nullopt;
}

const std::vector<std::pair<QString, QString>>& shareDetailFields()
{
    // Pairs of the key used in the data and the label shown to the user. A vector keeps them in
    // this order, and the static makes it outlive the returned reference.
    static const std::vector<std::pair<QString, QString>> fields{
        {QStringLiteral("name"), QStringLiteral("Article name")},
        {QStringLiteral("sku"), QStringLiteral("Article code")},
        {QStringLiteral("category"), QStringLiteral("Stock group")},
        {QStringLiteral("sizes"), QStringLiteral("Size")},
        {QStringLiteral("colors"), QStringLiteral("Colour")},
        {QStringLiteral("packingQuantity"), QStringLiteral("Pieces per box")},
        {QStringLiteral("setOf"), QStringLiteral("Set of")},
        {QStringLiteral("description"), QStringLiteral("Description")},
        {QStringLiteral("price"), QStringLiteral("Rate")},
        {QStringLiteral("stock"), QStringLiteral("Stock availability")},
        {QStringLiteral("minQty"), QStringLiteral("Minimum order")},
    };
    return fields;
}

CatalogueShareDialogState::CatalogueShareDialogState(CatalogueShareSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup))
{
    // Read from m_setup, because the setup argument has already been moved from at this point.
    priceFormat = m_setup.priceFormat;
    selectedPhotos = m_setup.selectedPhotos;
    batches = CatalogueBatches(m_setup.articleIds);
}

CatalogueShareDialogState::~CatalogueShareDialogState() { dispose(); }

bool CatalogueShareDialogState::can(Right right, Unloaded unloaded) const
{
    return Rights(m_setup.api.data()).ownerOr(right, unloaded);
}

void CatalogueShareDialogState::open()
{
    // A second call would rebuild the batches and lose their progress, so it is ignored.
    if (m_opened) return;
    m_opened = true;
    batches = CatalogueBatches(m_setup.articleIds);
    for (auto it = m_setup.articleLabels.constBegin(); it != m_setup.articleLabels.constEnd(); ++it)
        batches.labels.insert(it.key(), it.value());

    activeRecipient = m_setup.initialCustomer;
    if (m_setup.initialCustomer) choose(rowIdOf(*m_setup.initialCustomer), *m_setup.initialCustomer);
    if (m_setup.initialFields) fields = QSet<QString>(m_setup.initialFields->cbegin(), m_setup.initialFields->cend());
    includePhotos = m_setup.includePhotos.value_or(can(Right::cataloguePhotos));
    // Without both messaging rights the api mode is left for manual, or for files if manual is not
    // allowed either. The export right is not tested here; reviewReady() asks for it through
    // modeRight() before anything is approved.
    if (!maySendDirectly())
        mode = can(Right::catalogueShareManual) ? ShareMode::manual : ShareMode::files;
    emit changed();
}

ShareStage CatalogueShareDialogState::stage() const
{
    // The order of the tests matters, because several conditions can hold at once. A prepared
    // package may still have its preview, so the folder is tested first; otherwise the dialog
    // would fall back to reviewing.
    if (choosingCustomers) return ShareStage::ChoosingCustomers;
    if (apiSending) return ShareStage::Sending;
    if (batches.current.isEmpty()) return ShareStage::Finished;
    if (preparedFolder) return ShareStage::Prepared;
    if (!preview) return ShareStage::ChoosingDetails;
    return ShareStage::Reviewing;
}

bool CatalogueShareDialogState::maySendDirectly() const
{
    return can(Right::whatsappSend) && can(Right::whatsappView);
}

Right CatalogueShareDialogState::modeRight() const
{
    switch (mode) {
    case ShareMode::manual: return Right::catalogueShareManual;
    case ShareMode::files: return Right::catalogueShareExport;
    case ShareMode::api: break;
    }
    return Right::whatsappSend;
}

// Whether the reviewed share may be approved now: the tick, every photo, the rights and, for
// the messaging service, a connection to send from.
bool CatalogueShareDialogState::reviewReady() const
{
    if (!approved || !allPhotosConfirmed()) return false;
    if (!can(Right::catalogueApprove) || !can(modeRight())) return false;
    // Only direct sending needs a connection. A status that has not been loaded, is no object, or
    // has a missing or null connection keeps the approval button disabled.
    if (direct()) {
        if (!maySendDirectly()) return false;
        if (!whatsappStatus || !whatsappStatus->is_object()) return false;
        const auto connection = whatsappStatus->find("connection");
        if (connection == whatsappStatus->end() || connection->is_null()) return false;
    }
    return true;
}

// Computes everything afresh and changes nothing. runPrimary() and runSecondary() call it again
// before acting, so what is shown and what is allowed follow the same rules.
ShareControls CatalogueShareDialogState::controls() const
{
    ShareControls c;
    c.busy = busy;
    const bool onPreview = !choosingCustomers && !apiSending && preview && !preparedFolder;
    if (onPreview) {
        // The line counts what its button confirms; photos of other previews are named apart.
        const QSet<QString> shown = photoKeysShown();
        // Splits the unconfirmed photos by where they can be confirmed. With five expected, two
        // confirmed and one of the remaining three on screen, photosRemaining is 1 and
        // photosElsewhere is 2.
        for (const QString& key : expectedPhotoKeysAcrossPreviews()) {
            if (confirmedPhotos.contains(key)) continue;
            if (shown.contains(key)) ++c.photosRemaining;
            else ++c.photosElsewhere;
        }
        c.confirmLineShown = c.photosRemaining > 0;
        if (c.confirmLineShown)
            c.confirmLineText = QStringLiteral("Confirm each photo below (%1 remaining) before sending.").arg(c.photosRemaining);
        if (c.photosElsewhere > 0) c.elsewhereText = photosElsewhereText(c.photosElsewhere, rowsWithPhotosToConfirm());
        c.approvalShown = true;
        const int rows = recipients ? int(recipients->rows.size()) : 0;
        if (rows > 1)
            c.approvalText = QStringLiteral("I approve these photos and details for all %1 selected customers and have permission to share them.").arg(rows);
        else if (mode == ShareMode::manual)
            c.approvalText = QStringLiteral("I approve these photos and details for all %1 for this customer and have permission to share them.")
                                .arg(counted(batches.ids.size(), QStringLiteral("selected item")));
        else
            c.approvalText = QStringLiteral("I approve these photos and details for this customer and have permission to share them.");
    }

    // Nothing is left to choose once every batch is through.
    c.secondaryShown = !choosingCustomers && !apiSending && !preparedFolder && !batches.current.isEmpty();
    if (c.secondaryShown) {
        c.secondaryText = preview ? QStringLiteral("Change details") : QStringLiteral("Customers");
        // Details can be changed whenever nothing is running. The customer list can be reopened
        // only until the recipients are marked as started.
        c.secondaryEnabled = !busy && (preview || !(recipients && recipients->started));
    }

    switch (stage()) {
    case ShareStage::ChoosingCustomers: {
        const int chosenCount = int(chosenCustomers.size());
        c.primaryText = QStringLiteral("Next · ") + counted(chosenCount, QStringLiteral("customer"));
        c.primaryEnabled = chosenCount >= 1;
        break;
    }
    case ShareStage::Sending:
        c.primaryText = QStringLiteral("Continue to the next batch");
        c.primaryEnabled = apiFinished();
        break;
    case ShareStage::Finished:
        c.primaryText = QStringLiteral("Done");
        c.primaryEnabled = true;
        break;
    // Manual mode passes through this stage in two clicks. While no item has been handed over the
    // button copies the cards, and once handedOverIds has entries it asks the user to confirm
    // them.
    case ShareStage::Prepared:
        if (mode == ShareMode::files)
            c.primaryText = QStringLiteral("I shared this package · continue");
        else if (handedOverIds.isEmpty())
            c.primaryText = QStringLiteral("Copy cards and open WhatsApp");
        else
            c.primaryText = QStringLiteral("I sent %1 %2 · continue")
                                .arg(countWord(handedOverIds.size(), QStringLiteral("this"), QStringLiteral("these")),
                                     counted(handedOverIds.size(), QStringLiteral("item")));
        c.primaryEnabled = true;
        break;
    case ShareStage::ChoosingDetails:
        c.primaryText = QStringLiteral("Review photos and details");
        // At least a photo or one detail must be shared, otherwise there would be nothing to
        // review.
        c.primaryEnabled = includePhotos || !sharedFields().isEmpty();
        break;
    case ShareStage::Reviewing:
        if (mode == ShareMode::manual)
            c.primaryText = QStringLiteral("Approve and prepare WhatsApp sharing");
        else if (mode == ShareMode::files)
            c.primaryText = QStringLiteral("Approve and prepare files");
        else if (recipients && recipients->rows.size() > 1)
            c.primaryText = QStringLiteral("Approve and send to ") + counted(previews.size(), QStringLiteral("customer"));
        else
            c.primaryText = QStringLiteral("Approve and send on WhatsApp");
        c.primaryEnabled = reviewReady();
        break;
    }

    // Has to come after the switch, which would overwrite these values. A running operation
    // disables both buttons whatever the stage.
    if (busy) {
        c.primaryText = QStringLiteral("Preparing…");
        c.primaryEnabled = false;
        c.secondaryEnabled = false;
    }
    return c;
}

void CatalogueShareDialogState::runPrimary()
{
    // The check is repeated here because a call can arrive after the state has changed. As busy
    // disables the button, it also stops a second operation from starting.
    if (closed() || !controls().primaryEnabled) return;
    switch (stage()) {
    case ShareStage::ChoosingCustomers:
        chooseCustomers();
        break;
    case ShareStage::Sending:
        nextBatch(BatchEnd::sent);
        break;
    case ShareStage::Finished:
        emit finished();
        break;
    case ShareStage::Prepared:
        if (mode == ShareMode::files) {
            // The user says the whole package went out: every item of the approval.
            handedOverIds.clear();
            if (approval)
                for (const Json& item : itemsOf(*approval)) handedOverIds << textAt(item, "id");
            nextBatch(BatchEnd::handedOver);
        } else if (handedOverIds.isEmpty()) {
            sharePreparedCards(/*copy=*/true);
        } else {
            nextBatch(BatchEnd::handedOver);
        }
        break;
    case ShareStage::ChoosingDetails:
        review();
        break;
    case ShareStage::Reviewing:
        // The mode decides the branch: direct sending goes to the messaging service, while the
        // manual and files modes prepare a package.
        if (direct())
            send();
        else
            prepare();
        break;
    }
}

void CatalogueShareDialogState::runSecondary()
{
    const ShareControls c = controls();
    if (closed() || !c.secondaryShown || !c.secondaryEnabled) return;
    if (preview) {
        edit();
    } else {
        choosingCustomers = true;
        emit changed();
    }
}

// Shared end of an operation. Passing no failure leaves an earlier error in place, so that has to
// be cleared elsewhere. busy is reset before changed() is emitted, so that listeners see the
// buttons enabled again.
void CatalogueShareDialogState::endOperation(const std::optional<QString>& failure)
{
    if (failure) error = failure;
    busy = false;
    emit changed();
}

void CatalogueShareDialogState::setApproved(bool on)
{
    approved = on;
    emit changed();
}

void CatalogueShareDialogState::setMode(ShareMode value)
{
    mode = value;
    // The approval text and the required right depend on the mode, so a tick given for one mode
    // does not carry over.
    approved = false;
    emit changed();
}

void CatalogueShareDialogState::chooseCustomers()
{
    if (chosenCustomers.empty()) return;
    std::vector<Json> entries;
    entries.reserve(chosenCustomers.size());
    // The order of choosing is kept, and the first recipient row becomes the active one.
    for (const auto& [id, entry] : chosenCustomers) entries.push_back(entry);
    recipients.emplace(entries);
    activeRecipient = recipients->rows.empty() ? std::nullopt : std::optional<Json>(recipients->rows.front());
    choosingCustomers = false;
    preview.reset();
    approval.reset();
    approved = false;
    previews.clear();
    approvals.clear();
    photoBytes.clear();
    emit changed();
}

// Goes back to choosing details while keeping the recipients, batches, mode and fields. The
// messaging status is dropped too, so a direct share cannot be approved until it has been loaded
// again.
void CatalogueShareDialogState::edit()
{
    manualQueue = false;
    preview.reset();
    approval.reset();
    error.reset();
    whatsappStatus.reset();
    approved = false;
    previews.clear();
    approvals.clear();
    photoBytes.clear();
    confirmedPhotos.clear();
    emit changed();
}

void CatalogueShareDialogState::viewCustomer(const Json& row)
{
    if (busy || preparedFolder) return;
    const QString id = rowIdOf(row);
    activeRecipient = row;
    // contains() separates a customer without a preview from one whose preview is empty. Without a
    // preview the stage falls back to choosing details. The approval is dropped below because it
    // is not kept for the newly shown row.
    preview = previews.contains(id) ? std::optional<Json>(previews.value(id)) : std::nullopt;
    delivery = deliveries.contains(id) ? std::optional<Json>(deliveries.value(id)) : std::nullopt;
    approval.reset();
    emit changed();
}

void CatalogueShareDialogState::retryUnfinishedItems()
{
    if (busy) return;
    batches.retryUnfinished();
    preview.reset();
    delivery.reset();
    approval.reset();
    // Clearing the folder together with the preview takes the stage out of Prepared, so the
    // unfinished items have to be reviewed and approved again.
    preparedFolder.reset();
    photoBytes.clear();
    approved = false;
    emit changed();
}

std::vector<std::pair<QString, QString>> CatalogueShareDialogState::customerPhoneChoices() const
{
    std::vector<std::pair<QString, QString>> choices;
    if (!approval || !approval->is_object()) return choices;
    const auto customer = approval->find("customer");
    if (customer == approval->end() || !customer->is_object()) return choices;

    std::vector<std::pair<QString, QString>> candidates{
        {QStringLiteral("Primary"), textAt(*customer, "phone")},
        {QStringLiteral("Secondary"), textAt(*customer, "secondaryPhone")},
    };
    const auto extra = customer->find("additionalPhones");
    if (extra != customer->end() && extra->is_array()) {
        int position = 0;
        // Numbered before duplicates are removed, so the labels follow the stored list. If the
        // first additional phone repeats the primary one, the next is still offered as "Alt 2".
        for (const Json& phone : *extra) candidates.emplace_back(QStringLiteral("Alt %1").arg(++position), textOf(phone));
    }

    QSet<QString> offered;
    for (const auto& [kind, raw] : candidates) {
        const QString number = indianPhone(raw);
        QString digits;
        for (const QChar c : number)
            if (c.isDigit()) digits += c;
        // Numbers are compared by digits alone, so different spacing does not offer one phone
        // twice. The earliest candidate wins, and anything with fewer than six digits is skipped.
        if (number.isEmpty() || digits.size() < 6 || offered.contains(digits)) continue;
        offered.insert(digits);
        choices.emplace_back(kind + QStringLiteral(": ") + number, number);
    }
    return choices;
}

// Picks the closing text by what is really known: failures first, then the general text, and the
// hand-over wording only if each finished item was confirmed by the user. The empty check is
// needed because all_of is true for an empty list.
QString CatalogueShareDialogState::finishedText() const
{
    if (batches.failed() > 0)
        return QStringLiteral("Finished the other batches. Unfinished items remain selected in Catalogue. Check failed or "
                              "uncertain deliveries before retrying.");
    // Handed over on the desktop and confirmed by the user: nothing went through the service.
    const bool handedOver = !batches.done.isEmpty() &&
                            std::all_of(batches.done.cbegin(), batches.done.cend(), [this](const QString& id) {
                                return batches.statuses.value(id) == QLatin1String("confirmed_in_whatsapp");
                            });
    if (!handedOver || mode == ShareMode::api)
        return QStringLiteral("All selected items have been confirmed or accepted. API acceptance is not a delivery receipt.");

    QSet<QString> customers;
    QString company;
    if (recipients)
        for (const Json& row : recipients->rows) {
            // A set, so that a customer found in several rows counts once. The company name is
            // used only for a single customer; otherwise the text gives the number.
            customers.insert(rowCustomerId(row));
            if (company.isEmpty()) company = textAt(row, "company").trimmed();
        }
    const QString who = customers.size() == 1 && !company.isEmpty() ? company : counted(customers.size(), QStringLiteral("customer"));
    const QString items = counted(batches.done.size(), QStringLiteral("item"));
    if (mode == ShareMode::files)
        return QStringLiteral("Files prepared for %1, and you confirmed sharing them with %2. Nothing was sent from here, "
                              "so delivery is not tracked.")
            .arg(items, who);
    return QStringLiteral("You confirmed %1 as sent to %2 in WhatsApp. Nothing was sent from here, so delivery is not "
                          "tracked.")
        .arg(items, who);
}

bool CatalogueShareDialogState::showRateLabel() const
{
    // An explicit choice by the user wins. Without one the label is shown for each price format
    // except this one.
    return rateLabelChoice.value_or(priceFormat != QLatin1String("drovex_code"));
}

// May run more than once, since the destructor calls it as well. The timer is a child of this
// object and still exists while the destructor body runs.
void CatalogueShareDialogState::dispose()
{
    m_disposed = true;
    if (m_pollTimer) m_pollTimer->stop();
}

// The pointer leads into chosenCustomers, so it must not be kept across a call that adds or
// removes entries. An unknown id gives nullptr.
const Json* CatalogueShareDialogState::chosen(const QString& id) const
{
    for (const auto& [key, entry] : chosenCustomers)
        if (key == id) return &entry;
    return nullptr;
}

// Replacing an entry keeps its place, so the order of choosing stays stable. Neither this method
// nor the removals below emit changed(); the caller has to do so.
void CatalogueShareDialogState::choose(const QString& id, Json entry)
{
    for (auto& [key, value] : chosenCustomers)
        if (key == id) {
            value = std::move(entry);
            return;
        }
    chosenCustomers.emplace_back(id, std::move(entry));
}

void CatalogueShareDialogState::unchoose(const QString& id)
{
    std::erase_if(chosenCustomers, [&](const auto& pair) { return pair.first == id; });
}

void CatalogueShareDialogState::clearChosen() { chosenCustomers.clear(); }

// Takes effect at the next startPoll(), as a running timer keeps the interval it was given.
void CatalogueShareDialogState::setPollIntervalForTests(int milliseconds) { pollInterval = milliseconds; }

void CatalogueShareDialogState::startPoll()
{
    pollTicks = 0;
    if (m_pollTimer) {
        m_pollTimer->stop();
        // Deleted later and not at once, because this code may be running inside a signal of that
        // same timer. Stopping it first prevents two timers from ticking side by side.
        m_pollTimer->deleteLater();
    }
    auto* timer = new QTimer(this);
    timer->setInterval(pollInterval);
    connect(timer, &QTimer::timeout, this, &CatalogueShareDialogState::pollTick);
    m_pollTimer = timer;
    timer->start();
}

void CatalogueShareDialogState::pollTick()
{
    if (closed()) return;
    ++pollTicks;
    // Ticks 1 to 100 each refresh the delivery, and tick 101 only stops the timer. After that the
    // user can still refresh by hand.
    if (pollTicks > kMaxPollTicks) {
        if (m_pollTimer) m_pollTimer->stop();
        return;
    }
    refreshDelivery();
}

// False before the first startPoll(), after the tick limit and after dispose().
bool CatalogueShareDialogState::polling() const { return m_pollTimer && m_pollTimer->isActive(); }
