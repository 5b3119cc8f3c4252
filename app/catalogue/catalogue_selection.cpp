// The selection of the Catalogue page and the actions on it.
#include "catalogue/catalogue_browser_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/catalogue_selection_order.h"
#include "photos_barcodes/item_photos.h"
#include "photos_barcodes/photo_picker_sheet.h"

#include <QSet>
#include <QWidget>

#include <utility>

namespace {

// Rows on one page of the "Selected only" view. The sharing code clamps the selected page with its
// own constant of the same value and name, so change both together; otherwise a page could be left
// pointing past the last row.
constexpr int kSelectedPageSize = 48;

// The kept id while the request stays the same; a new one for another request.
QString requestIdFor(std::optional<QString>& id, QString& key, const QString& request)
{
    if (!id || key != request) {
        id = requestId();
        key = request;
    }
    return *id;
}

}  // namespace

bool CatalogueBrowserState::canClassify() const
{
    return can(Right::catalogueClassify);
}

bool CatalogueBrowserState::canShare() const
{
    return can(Right::catalogueApprove) || can(Right::catalogueShare);
}

// Joins the rights that the selection bar tests for its actions. An action added there under
// another right needs that right here too.
bool CatalogueBrowserState::canSelect() const
{
    return canClassify() || canShare() || can(Right::catalogueBulkEdit, Unloaded::refused) ||
           can(Right::catalogueArchive, Unloaded::refused) || can(Right::ordersCreate, Unloaded::refused);
}

// Ticks or unticks one article. The record is cached in both cases, and unticking drops the id and
// its ticked photos but not the record. The photo picker opens after changed() has gone out, and
// just for articles with at least two photos, since one photo leaves nothing to choose.
void CatalogueBrowserState::selectArticle(const Json& record, bool ticked, PhotoPicker picker)
{
    const QString id = idOf(record);
    if (id.isEmpty()) return;
    m_selection.cache(record);
    if (ticked) {
        if (!m_selection.ids.contains(id)) m_selection.ids.append(id);
    } else {
        m_selection.ids.removeAll(id);
        m_selection.photosByProduct.erase(us(id));
    }
    m_selection.selectedPage = 0;
    emit changed();
    if (ticked && picker == PhotoPicker::open && itemPhotosList(record).size() >= 2) pickItemPhotos(record);
}

// Lets the user tick photos for one article. The record is taken by value because the coroutine
// outlives the caller's reference while the sheet is open.
QCoro::Task<void> CatalogueBrowserState::pickItemPhotos(Json record)
{
    auto* page = qobject_cast<QWidget*>(parent());
    const QString id = idOf(record);
    if (!page || m_closed || m_pickingPhotos || id.isEmpty()) co_return;
    // No value means that no choice was made before, which differs from an earlier choice of no
    // photos (an empty list).
    std::optional<QStringList> before;
    if (const auto chosen = m_selection.photosByProduct.find(us(id));
        chosen != m_selection.photosByProduct.end() && chosen->is_array()) {
        before.emplace();
        for (const Json& photo : *chosen) before->append(qs(jsonText(photo)));
    }
    const QPointer<CatalogueBrowserState> self(this);
    m_pickingPhotos = true;
    const std::optional<QStringList> answer = co_await showMultiPhotoPickerSheet(page, m_api, before, std::move(record));
    // The state may have been destroyed while the sheet was open, so no member is touched before
    // this test. The picking flag is then cleared even on a closed page or a cancelled sheet;
    // otherwise no later picker would open.
    if (!self) co_return;
    m_pickingPhotos = false;
    if (m_closed || !answer) co_return;
    m_selection.photosByProduct[us(id)] = jsonList(*answer);
    emit changed();
}

// Adds the page's articles to the selection and keeps what was ticked on other pages. Records
// without an id are skipped, ids already ticked are not added twice, and no photo picker opens.
void CatalogueBrowserState::selectThisPage()
{
    if (m_loading) return;
    for (const Json& record : m_items) {
        const QString id = idOf(record);
        if (id.isEmpty()) continue;
        m_selection.cache(record);
        if (!m_selection.ids.contains(id)) m_selection.ids.append(id);
    }
    emit changed();
}

void CatalogueBrowserState::toggleSelectedOnly()
{
    m_selection.selectedOnly = !m_selection.selectedOnly;
    m_selection.selectedPage = 0;
    emit changed();
}

void CatalogueBrowserState::setSelectedOnly(bool on)
{
    // An unchanged value sends no signal, so listeners do not redraw for nothing.
    if (m_selection.selectedOnly == on) return;
    m_selection.selectedOnly = on;
    emit changed();
}

void CatalogueBrowserState::clearSelection()
{
    m_selection.ids.clear();
    // Empty objects, not null, so that later lookups by article id still work on an object.
    m_selection.records = Json::object();
    m_selection.photosByProduct = Json::object();
    // An emptied "Selected only" view has one page.
    m_selection.selectedPage = 0;
    emit changed();
}

// Rows come in the order of the cached records, not in the order of ticking. A ticked id without a
// cached record gives no row, so the result can be shorter than the list of ids.
std::vector<Json> CatalogueBrowserState::selectedRows() const
{
    const QSet<QString> ids(m_selection.ids.begin(), m_selection.ids.end());
    std::vector<Json> rows;
    for (const auto& [id, record] : m_selection.records.items())
        if (ids.contains(qs(id))) rows.push_back(record);
    return rows;
}

// The normal view reorders the loaded page. The "Selected only" view cuts its page out of the
// cached rows instead: with 100 rows, page 2 covers rows 96 to 99, and page 3 would start at 144
// and comes back empty.
std::vector<Json> CatalogueBrowserState::visibleItems() const
{
    if (!m_selection.selectedOnly)
        return catalogueSelectionOrder(m_items, m_selection.ids, m_filters.sort, m_filters.direction);
    std::vector<Json> rows = selectedRows();
    const size_t from = size_t(std::max(0, m_selection.selectedPage)) * kSelectedPageSize;
    if (from >= rows.size()) return {};
    const size_t to = std::min(rows.size(), from + kSelectedPageSize);
    return {std::make_move_iterator(rows.begin() + qsizetype(from)), std::make_move_iterator(rows.begin() + qsizetype(to))};
}

// Keeps the ticked photos that the cached record still has, in their ticked order. With p1 and p2
// ticked and a record now holding p2 and p3, p2 remains. An article left with no photo gets no
// entry at all.
Json CatalogueBrowserState::validSelectedPhotosForShare() const
{
    Json valid = Json::object();
    for (const QString& id : m_selection.ids) {
        const std::string key = us(id);
        const auto ticked = m_selection.photosByProduct.find(key);
        if (ticked == m_selection.photosByProduct.end() || !ticked->is_array() || ticked->empty()) continue;
        const auto record = m_selection.records.find(key);
        // Without a cached record there is nothing to compare with, so the ticked photos pass
        // unfiltered.
        if (record == m_selection.records.end()) {
            valid[key] = *ticked;
            continue;
        }
        QSet<QString> present;
        for (const Json& photo : itemPhotosList(*record))
            if (const auto photoId = photo.find("id"); photoId != photo.end()) present.insert(qs(jsonText(*photoId)));
        Json kept = Json::array();
        for (const Json& photo : *ticked)
            if (present.contains(qs(jsonText(photo)))) kept.push_back(photo);
        if (!kept.empty()) valid[key] = std::move(kept);
    }
    return valid;
}

// Tells the rest of the workspace about a change made here without making this page reload for it;
// callers that need fresh rows call load() themselves. Both flags are put back as they were, so a
// reload that was already pending before the call stays pending.
void CatalogueBrowserState::announceOwnChange()
{
    if (m_closed) {
        m_api.notifyWorkspaceChanged();
        return;
    }
    // Seen as busy, the page's own listener only folds the event, and the fold is undone.
    const bool loading = std::exchange(m_loading, true);
    const bool pending = m_reloadPending;
    m_api.notifyWorkspaceChanged();
    m_loading = loading;
    m_reloadPending = pending;
}

// Sends a change and returns the failure text, or nothing on success; the service's answer is
// dropped. A change that succeeded is announced even when the page has gone in the meantime,
// through the client directly if that still exists.
QCoro::Task<std::optional<QString>> CatalogueBrowserState::sendOwnChange(QString path, QString method, Json body)
{
    const QPointer<CatalogueBrowserState> self(this);
    const QPointer<SalesApi> api(&m_api);
    std::optional<QString> failure;
    try {
        co_await api->call(path, method, std::move(body));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!failure) {
        if (self) self->announceOwnChange();
        else if (api) api->notifyWorkspaceChanged();
    }
    co_return failure;
}

QCoro::Task<void> CatalogueBrowserState::refreshWorkspace()
{
    if (m_workspaceRefresh) co_await m_workspaceRefresh();
}

// Archives or restores the articles. The ids are taken by value, so removing them from the
// selection below cannot disturb the list being walked.
QCoro::Task<void> CatalogueBrowserState::toggleArchiveIds(QStringList ids, bool archived)
{
    if (ids.isEmpty() || m_closed || m_archiving) co_return;
    const QPointer<CatalogueBrowserState> self(this);
    // Set before the first wait, so a second click during the request returns at once and the bar
    // shows its actions disabled.
    m_archiving = true;
    m_loading = true;
    emit changed();

    // The direction is part of the key: archiving a and b again after a failure reuses the request
    // id, while restoring the same two gets a new one.
    const QString key = ids.join(QLatin1Char('\n')) + (archived ? QStringLiteral("\narchive") : QStringLiteral("\nrestore"));
    Json body = Json::object();
    body["ids"] = jsonList(ids);
    body["archived"] = archived;
    body["requestId"] = us(requestIdFor(m_archiveRequestId, m_archiveRequestKey, key));
    const QString path = QStringLiteral("/catalogue/items/archive");
    const QString method = QStringLiteral("POST");
    const std::optional<QString> failure = co_await sendOwnChange(path, method, std::move(body));
    if (!self || m_closed) co_return;
    m_archiving = false;
    if (failure) {
        m_error = *failure;
        m_loading = false;
        emit changed();
        co_return;
    }

    m_archiveRequestId.reset();
    // Unlike unticking, this drops the cached records too, as the articles have left the view they
    // were ticked in.
    for (const QString& id : ids) {
        m_selection.ids.removeAll(id);
        m_selection.records.erase(us(id));
        m_selection.photosByProduct.erase(us(id));
    }
    m_selection.selectedOnly = false;
    emit notice(archived ? QStringLiteral("Moved %1 to Archive.").arg(counted(ids.size(), "article"))
                         : QStringLiteral("Restored %1 to Catalogue.").arg(counted(ids.size(), "article")));
    m_loading = false;
    co_await load();
    // Checked anew after each wait, because the page can close or be destroyed during any of them.
    if (!self || m_closed) co_return;
    co_await refreshWorkspace();
}

// Classifies by stock group, not by article: the request carries the distinct categories of the
// records. Records in Rings, Rings and Chains send Rings and Chains; records without a category
// add nothing.
QCoro::Task<void> CatalogueBrowserState::classify(std::vector<Json> records, QString audience)
{
    if (m_closed) co_return;
    const QPointer<CatalogueBrowserState> self(this);
    QStringList groups;
    for (const Json& record : records) {
        const auto category = record.find("category");
        if (category == record.end()) continue;
        const QString group = qs(jsonText(*category));
        if (!group.isEmpty() && !groups.contains(group)) groups.append(group);
    }

    const QString key = groups.join(QLatin1Char('\n')) + QLatin1Char('\n') + audience;
    Json body = Json::object();
    body["groups"] = jsonList(groups);
    body["audience"] = us(audience);
    body["requestId"] = us(requestIdFor(m_classifyRequestId, m_classifyRequestKey, key));
    const QString path = QStringLiteral("/catalogue/groups");
    const QString method = QStringLiteral("PUT");
    const std::optional<QString> failure = co_await sendOwnChange(path, method, std::move(body));
    if (!self || m_closed) co_return;
    if (failure) {
        m_error = *failure;
        emit changed();
        co_return;
    }
    m_classifyRequestId.reset();
    co_await load();
}

// Calls the client directly instead of through sendOwnChange because the new audience's id is
// needed from the answer. The trimmed name is the request key, so stray spaces do not make a retry
// look like a new request.
QCoro::Task<void> CatalogueBrowserState::createAudience(QString name)
{
    name = name.trimmed();
    if (name.isEmpty() || m_closed) co_return;
    const QPointer<CatalogueBrowserState> self(this);
    Json body = Json::object();
    body["name"] = us(name);
    body["requestId"] = us(requestIdFor(m_audienceRequestId, m_audienceRequestKey, name));
    Json answer;
    try {
        const QString path = QStringLiteral("/catalogue/audiences");
        const QString method = QStringLiteral("POST");
        answer = co_await m_api.call(path, method, std::move(body));
    } catch (const std::exception& error) {
        if (self && !m_closed) {
            m_error = failureText(error);
            emit changed();
        }
        co_return;
    }
    if (!self || m_closed) co_return;
    m_audienceRequestId.reset();
    co_await load();
    if (!self || m_closed) co_return;
    // The new audience becomes the "Classify as" choice, provided the answer names an id.
    if (const auto id = answer.find("id"); id != answer.end() && !jsonText(*id).empty()) {
        m_classifyAudience = qs(jsonText(*id));
        emit changed();
    }
}

// Moves the page off a deleted audience. A filter on it falls back to the default and to the first
// page, and a "Classify as" choice on it moves to the replacement. Nothing is loaded here;
// audienceSettings reloads once the manager closes.
void CatalogueBrowserState::audienceDeleted(const QString& id, const QString& replacement)
{
    if (m_closed) return;
    if (m_filters.audience.key() == id) {
        m_filters.audience = AudienceFilter();
        m_page = 0;
    }
    if (m_classifyAudience == id) m_classifyAudience = replacement;
    emit changed();
}
