/*
 * Holds what the catalogue sharing dialog knows: the setup it was given, the choices made since
 * and the batches of articles. open() builds the batches from the setup's article ids. The stage
 * is not stored: stage() works it out from the fields at each call, so changing a field is enough
 * to move the dialog on. The chosen customers are kept as a list of id and entry pairs, searched
 * from the front, which preserves the order they were chosen in.
 */
#include "sharing/share_dialog_state.h"

#include "api/sales_api.h"

#include <QTimer>

// Placeholder bodies until the dialog's flow lands.
namespace {
// In milliseconds and shared by the whole process: a value set through setPollIntervalForTests()
// outlasts the dialog state it was set from.
int pollInterval = 3000;
}

// Pairs of field key and shown label. A vector keeps them in this order, which a map would lose.
const std::vector<std::pair<QString, QString>>& shareDetailFields()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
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

// The body reads from m_setup because the parameter has been moved from by then. The price format
// and photos get fields of their own so they can change while m_setup keeps the starting values.
CatalogueShareDialogState::CatalogueShareDialogState(CatalogueShareSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup))
{
    priceFormat = m_setup.priceFormat;
    selectedPhotos = m_setup.selectedPhotos;
}
// dispose() may have run before; a second run only sets the flag and stops the timer again.
CatalogueShareDialogState::~CatalogueShareDialogState() { dispose(); }
// Without an api the fallback is the answer; with one, the api decides and is given the fallback
// as well.
bool CatalogueShareDialogState::can(const QString& key, bool fallback) const
{
    return m_setup.api ? m_setup.api->can(key, fallback) : fallback;
}
// Replaces the batches as a whole, so opening again starts from the first batch.
void CatalogueShareDialogState::open() { m_opened = true; batches = CatalogueBatches(m_setup.articleIds); }
// The first condition that holds wins, so their order is their rank. With articles in the batch
// and neither folder nor preview the stage is ChoosingDetails; a preview makes it Reviewing, and a
// prepared folder makes it Prepared even though the preview is still there.
ShareStage CatalogueShareDialogState::stage() const
{
    if (choosingCustomers) return ShareStage::ChoosingCustomers;
    if (apiSending) return ShareStage::Sending;
    // Tested before the folder and the preview: with no article in the batch, neither of them
    // counts any more.
    if (batches.current.isEmpty()) return ShareStage::Finished;
    if (preparedFolder) return ShareStage::Prepared;
    if (!preview) return ShareStage::ChoosingDetails;
    return ShareStage::Reviewing;
}
ShareControls CatalogueShareDialogState::controls() const { return {}; }
void CatalogueShareDialogState::runPrimary() {}
void CatalogueShareDialogState::runSecondary() {}
void CatalogueShareDialogState::confirmAllPhotos() {}
void CatalogueShareDialogState::setApproved(bool on) { approved = on; emit changed(); }
// Approval is tied to the mode it was given under, so setting a mode withdraws it, even when the
// value is the one already set.
void CatalogueShareDialogState::setMode(const QString& value) { mode = value; approved = false; emit changed(); }
void CatalogueShareDialogState::chooseCustomers() {}
void CatalogueShareDialogState::edit() {}
void CatalogueShareDialogState::viewCustomer(const Json&) {}
void CatalogueShareDialogState::retryUnfinishedItems() {}
std::vector<std::pair<QString, QString>> CatalogueShareDialogState::customerPhoneChoices() const { return {}; }
// An explicit choice wins either way. With none made, the label shows for every price format
// except drovex_code.
bool CatalogueShareDialogState::showRateLabel() const { return rateLabelChoice.value_or(priceFormat != QLatin1String("drovex_code")); }
void CatalogueShareDialogState::dispose()
{
    m_disposed = true;
    // The timer is null until something creates it.
    if (m_pollTimer) m_pollTimer->stop();
}
QStringList CatalogueShareDialogState::forCustomer(const Json&) const { return {}; }
Json CatalogueShareDialogState::selectionFor(const Json&) const { return Json::object(); }
QCoro::Task<void> CatalogueShareDialogState::review() { co_return; }
QCoro::Task<Json> CatalogueShareDialogState::approveFor(Json, QString) { co_return Json::object(); }
std::vector<Json> CatalogueShareDialogState::previewItemPhotos(const Json&) { return {}; }
QString CatalogueShareDialogState::photoKey(const QString& itemId, const Json&) { return itemId + QStringLiteral("::primary"); }
QSet<QString> CatalogueShareDialogState::expectedPhotoKeysAcrossPreviews() const { return {}; }
bool CatalogueShareDialogState::allPhotosConfirmed() const { return true; }
QCoro::Task<void> CatalogueShareDialogState::send() { co_return; }
void CatalogueShareDialogState::recordApiResults(const Json&, const QString&) {}
QCoro::Task<void> CatalogueShareDialogState::refreshDelivery() { co_return; }
QCoro::Task<void> CatalogueShareDialogState::stopDelivery() { co_return; }
bool CatalogueShareDialogState::apiFinished() const { return true; }
QCoro::Task<void> CatalogueShareDialogState::prepare() { co_return; }
QCoro::Task<void> CatalogueShareDialogState::sharePreparedCards(bool) { co_return; }
QCoro::Task<void> CatalogueShareDialogState::nextBatch(bool, bool) { co_return; }
QCoro::Task<void> CatalogueShareDialogState::continueManualQueue() { co_return; }
QCoro::Task<void> CatalogueShareDialogState::copyPhoto(Json, int) { co_return; }
QCoro::Task<void> CatalogueShareDialogState::manualChat(Json, bool) { co_return; }
std::vector<Json> CatalogueShareDialogState::cardItems() const { return {}; }
// Points into chosenCustomers, or is null when the id is not chosen. Don't keep the pointer across
// choose(), unchoose() or clearChosen(), which can move or remove the entry.
const Json* CatalogueShareDialogState::chosen(const QString& id) const
{
    for (const auto& [key, entry] : chosenCustomers)
        if (key == id) return &entry;
    return nullptr;
}
// Keeps one entry per id. Choosing A, B and then A again leaves A before B, with A's entry
// replaced; a new id goes to the end.
void CatalogueShareDialogState::choose(const QString& id, Json entry)
{
    for (auto& [key, value] : chosenCustomers)
        if (key == id) {
            value = std::move(entry);
            return;
        }
    chosenCustomers.emplace_back(id, std::move(entry));
}
// An id that was never chosen leaves the list as it is.
void CatalogueShareDialogState::unchoose(const QString& id)
{
    std::erase_if(chosenCustomers, [&](const auto& pair) { return pair.first == id; });
}
void CatalogueShareDialogState::clearChosen() { chosenCustomers.clear(); }
void CatalogueShareDialogState::setPollIntervalForTests(int milliseconds) { pollInterval = milliseconds; }
void CatalogueShareDialogState::startPoll() {}
