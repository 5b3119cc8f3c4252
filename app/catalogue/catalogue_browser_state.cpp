/*
 * Holds the catalogue page's data and runs the requests that fill it. open() either continues from
 * the shell's map or restores the saved filters and loads; after that, filter, paging and search
 * changes alter the members first and then call load(), which builds its query from them. An
 * answer is applied only if its load is still the latest, and changed() tells the page to draw.
 * Every coroutine here that touches members after a wait first checks that the object still exists
 * and is not closed. close() writes the state back into the map, so that map must still be alive
 * then.
 */
#include "catalogue/catalogue_browser_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <cmath>
#include <type_traits>

using namespace std::chrono_literals;

namespace {

constexpr auto kSearchDelay = 300ms;
constexpr auto kPreferenceFailed = "View changed for this session; could not save preference.";

bool isTrue(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. A value that is no number, or
// is infinite or NaN, gives the fallback.
qint64 truncated(const Json& value, qint64 fallback)
{
    if (!value.is_number()) return fallback;
    const double number = std::trunc(value.get<double>());
    return std::isfinite(number) ? qint64(number) : fallback;
}

}  // namespace

void CatalogueSelection::cache(const Json& record)
{
    const QString id = idOf(record);
    // A record without an id cannot be found again and is skipped. A known id has its record
    // replaced by the newer one.
    if (!id.isEmpty()) records[us(id)] = record;
}

void CatalogueSelection::clear()
{
    // The ticked photos in photosByProduct are left alone; a caller that wants them gone empties
    // them itself.
    ids.clear();
    records = Json::object();
    selectedOnly = false;
}

CatalogueBrowserState::CatalogueBrowserState(SalesApi& api, Json& shellMap, bool isOwner, QObject* parent)
    : QObject(parent), m_api(api), m_shellMap(shellMap), m_isOwner(isOwner), m_audiences(builtInAudiences())
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelay);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { load({.reset = true}); });
}

CatalogueBrowserState::~CatalogueBrowserState()
{
    close();
}

bool CatalogueBrowserState::can(Right right, Unloaded unloaded) const
{
    return Rights(&m_api, m_isOwner).holds(right, unloaded);
}

void CatalogueBrowserState::open()
{
    m_changesSubscription = connect(&m_api, &SalesApi::workspaceChanges, this, [this] {
        // A change reported during a load does not start a second request. However many arrive,
        // the flag leads to one more load when the running one ends.
        if (m_loading) m_reloadPending = true;
        else load();
    });
    loadRuntime();

    // The map counts as usable only if it was written after a completed load without error. The
    // saved view preference is fetched only on a fresh start, as a continued page takes its view
    // from the map.
    if (!isTrue(m_shellMap, "loaded")) {
        restoreFilters();
        load();
        loadPreference();
        return;
    }
    continueFromMap(m_shellMap);
}

QCoro::Task<void> CatalogueBrowserState::loadRuntime()
{
    const QPointer<CatalogueBrowserState> self(this);
    try {
        Json runtime = co_await m_api.loadQuarnRuntime();
        // The order matters: self has to be tested first, because m_closed is a member and may not
        // be read once the object is gone.
        if (!self || m_closed) co_return;
        m_quarnRuntime = std::move(runtime);
        emit changed();
    } catch (const std::exception&) {
        // Cards simply show no row rules.
    }
}

void CatalogueBrowserState::continueFromMap(const Json& map)
{
    // Keys that are missing or hold the wrong type mostly leave the member at its default, so a
    // partly filled map is still accepted.
    const auto has = [&map](const char* key) { return map.contains(key); };
    const auto textOf = [&map](const char* key, QString& field) {
        if (const auto it = map.find(key); it != map.end() && it->is_string()) field = qs(it->get<std::string>());
    };
    m_archiveMode = isTrue(map, "archiveMode");
    m_selection.selectedOnly = isTrue(map, "selectedOnly");
    if (has("archivedCount")) m_archivedCount = truncated(map["archivedCount"], m_archivedCount);
    if (const auto it = map.find("selectedPhotosByProduct"); it != map.end() && it->is_object()) {
        for (const auto& [id, photos] : it->items())
            if (photos.is_array()) m_selection.photosByProduct[id] = jsonList(textList(photos));
    }
    textOf("search", m_filters.search);
    textOf("view", m_view);
    const auto choiceOf = [&map](const char* key, auto& field) {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_string()) return;
        // The field's own type selects which choice is parsed, with the reference stripped from
        // decltype. Text that matches no choice leaves the field unchanged.
        if (const auto choice = filterChoice<std::remove_reference_t<decltype(field)>>(qs(it->get<std::string>())))
            field = *choice;
    };
    if (const auto it = map.find("audience"); it != map.end() && it->is_string())
        m_filters.audience = AudienceFilter::of(qs(it->get<std::string>()));
    choiceOf("photos", m_filters.photos);
    choiceOf("stock", m_filters.stock);
    if (const auto it = map.find("availabilityPolicy"); it != map.end() && it->is_string())
        m_filters.availabilityPolicy = PolicyChoice::of(qs(it->get<std::string>()));
    textOf("sort", m_filters.sort);
    textOf("direction", m_filters.direction);

    // The list key wins whenever it is present, even if empty. A map holding only color "red"
    // gives the list ["red"], and one with neither key gives an empty list.
    const auto chosen = [&map](const char* listKey, const char* singleKey) {
        if (const auto it = map.find(listKey); it != map.end()) return textList(*it);
        if (const auto it = map.find(singleKey); it != map.end() && !jsonText(*it).empty())
            return QStringList{qs(jsonText(*it))};
        return QStringList();
    };
    m_filters.selectedColors = chosen("selectedColors", "color");
    m_filters.selectedSizes = chosen("selectedSizes", "size");
    if (has("colors")) m_colors = textList(map["colors"]);
    if (has("sizes")) m_sizes = textList(map["sizes"]);
    if (has("categories")) m_categories = textList(map["categories"]);
    if (const auto it = map.find("audiences"); it != map.end() && it->is_object()) m_audiences = *it;
    if (const auto it = map.find("facets"); it != map.end() && it->is_object()) m_facets = *it;
    if (has("page")) m_page = int(truncated(map["page"], 0));
    if (has("total")) m_total = truncated(map["total"], 0);
    if (has("groups")) m_filters.groups = textList(map["groups"]);
    if (has("selected")) m_selection.ids = textList(map["selected"]);
    if (const auto it = map.find("items"); it != map.end() && it->is_array())
        for (const Json& record : *it)
            if (record.is_object()) m_items.push_back(record);
    // Without separately kept selection records, the page's items serve as the cache, so ticked
    // articles on that page still have their data.
    const auto cached = map.find(has("selectionRecords") ? "selectionRecords" : "items");
    if (cached != map.end() && cached->is_array())
        for (const Json& record : *cached)
            if (record.is_object()) m_selection.cache(record);

    m_loadedOnce = true;
    emit changed();
    // The remembered items are announced first and stay on show while the fresh page loads.
    if (isTrue(map, "stale")) load();
}

QCoro::Task<void> CatalogueBrowserState::load(CatalogueLoadOptions options)
{
    if (m_closed) co_return;
    // Taken before the first wait, as the object may be destroyed while the request runs.
    const QPointer<CatalogueBrowserState> self(this);
    // The ticked records of the outgoing page are saved now, because the answer replaces m_items
    // and they might not be on the next page.
    for (const Json& record : m_items)
        if (m_selection.ids.contains(idOf(record))) m_selection.cache(record);
    if (options.reset) m_page = 0;
    // If load 5 is still waiting when load 6 starts, m_requestSeq is 6 and the answer to 5 is
    // dropped, whether it succeeded or failed. The page stays in loading until 6 ends.
    const int seq = ++m_requestSeq;
    m_loading = true;
    m_error.reset();
    if (!options.preserveSelection) m_selection.clear();

    // Built after the page reset and the clearing of the selection, so the request carries their
    // results.
    Json query = catalogueQuery(m_filters, m_archiveMode, m_selection.ids, m_page);
    persistFilters();
    emit changed();

    try {
        Json answer;
        // The ids are part of the query, so a long selection would make a very long address.
        // Beyond the limit the same query travels as a POST body.
        if (m_selection.ids.size() <= kSelectedInQueryLimit) {
            const QString path = QStringLiteral("/catalogue/items?") + QString::fromLatin1(encodeQueryString(query));
            answer = co_await m_api.call(path);
        } else {
            const QString path = QStringLiteral("/catalogue/browse");
            const QString method = QStringLiteral("POST");
            answer = co_await m_api.call(path, method, std::move(query));
        }
        if (self && !m_closed && seq == m_requestSeq) takeAnswer(answer);
    } catch (const std::exception& failure) {
        if (self && !m_closed && seq == m_requestSeq) m_error = failureText(failure);
    }
    if (!self || m_closed) co_return;
    if (seq == m_requestSeq) {
        // An archive request still running keeps the page busy.
        m_loading = m_archiving;
        emit changed();
    }
    if (m_reloadPending) {
        // Cleared before the call, so that a change arriving during the new load can set it again.
        m_reloadPending = false;
        load();
    }
}

void CatalogueBrowserState::takeAnswer(const Json& answer)
{
    // A malformed list throws here, before anything changes.
    std::vector<Json> items = records(answer, "items");
    m_loadedOnce = true;
    // This is where the shell's mark is taken back: close() does not write this key, so without
    // this line the next opening would load once more.
    if (m_shellMap.is_object()) m_shellMap["stale"] = false;
    m_items = std::move(items);
    for (const Json& record : m_items)
        if (m_selection.ids.contains(idOf(record))) m_selection.cache(record);
    const auto at = [&answer](const char* key) {
        const auto it = answer.find(key);
        return it == answer.end() ? Json() : *it;
    };
    m_total = truncated(at("total"), 0);
    // An answer without the count keeps the last known one, unlike the total, which falls back to
    // 0.
    if (answer.contains("archivedCount")) m_archivedCount = truncated(at("archivedCount"), m_archivedCount);
    m_categories = textList(at("categories"));
    m_colors = textList(at("colors"));
    m_sizes = textList(at("sizes"));
    // Rebuilt from nothing, so a facet that this answer leaves out does not linger from an earlier
    // one.
    m_facets = Json::object();
    for (const char* key : {"availableAudiences", "stockStates", "photoStates"})
        if (answer.contains(key)) m_facets[key] = at(key);
    // The built-in audiences are always present. The answer's entries are laid over them, and one
    // with the same key replaces the built-in label.
    m_audiences = builtInAudiences();
    if (const Json extra = at("audiences"); extra.is_object())
        for (const auto& [key, label] : extra.items()) m_audiences[key] = label;
    // The filtered audience no longer exists, so these items were fetched for a filter that is now
    // reset. The flag makes load() fetch the first page again as soon as it finishes with this
    // answer.
    if (!m_audiences.contains(us(m_filters.audience.key()))) {
        m_filters.audience = AudienceFilter();
        m_page = 0;
        m_reloadPending = true;
    }
    if (!m_audiences.contains(us(m_classifyAudience))) m_classifyAudience = QStringLiteral("unclassified");
}

// The archive and the ordinary catalogue keep their saved filters under separate keys, so
// m_archiveMode must be set before filters are restored or saved.
QString CatalogueBrowserState::filterKey() const
{
    return m_archiveMode ? QStringLiteral("catalogue_archive") : QStringLiteral("catalogue");
}

void CatalogueBrowserState::restoreFilters()
{
    m_filters = restoredFilters(m_api.filters().get(filterKey()), [this](Right right) { return can(right); });
}

void CatalogueBrowserState::persistFilters()
{
    m_api.filters().set(filterKey(), savedFilterEntry(m_filters));
}

QCoro::Task<void> CatalogueBrowserState::loadPreference()
{
    const QPointer<CatalogueBrowserState> self(this);
    try {
        const Json answer = co_await m_api.call(QStringLiteral("/catalogue/preferences"));
        if (!self || m_closed) co_return;
        const QString view = qs(stringAt(answer, "view"));
        // Any other value is ignored and the current view stays.
        if (view == QLatin1String("grid") || view == QLatin1String("list")) {
            m_view = view;
            emit changed();
        }
    } catch (const std::exception&) {
        // The view stays as it is.
    }
}

QCoro::Task<void> CatalogueBrowserState::setView(QString view)
{
    const QPointer<CatalogueBrowserState> self(this);
    // The view switches before the request is sent. If saving fails it is not switched back; the
    // user only gets a notice.
    m_view = view;
    emit changed();
    Json body = Json::object();
    body["view"] = us(view);
    try {
        const QString path = QStringLiteral("/catalogue/preferences");
        const QString method = QStringLiteral("PUT");
        co_await m_api.call(path, method, std::move(body));
    } catch (const std::exception&) {
        if (self && !m_closed) emit notice(QString::fromLatin1(kPreferenceFailed));
    }
}

void CatalogueBrowserState::setSearchText(const QString& text)
{
    if (m_closed) return;
    m_filters.search = text;
    // Starting a running timer restarts it, so only a pause in typing loads. Keystrokes at 0 and
    // 200 ms give one load at about 500 ms, from the first page.
    m_searchTimer.start();
}

void CatalogueBrowserState::cancelSearchTimer()
{
    m_searchTimer.stop();
}

void CatalogueBrowserState::changeFilters(const CatalogueFilters& filters)
{
    m_filters = filters;
    load({.reset = true});
}

void CatalogueBrowserState::setArchiveMode(bool archive)
{
    m_archiveMode = archive;
    m_selection.clear();
    // CatalogueSelection::clear() keeps the photo choices, so they are emptied here.
    m_selection.photosByProduct = Json::object();
    m_page = 0;
    // Has to follow the mode change, which decides the key that is read, and precede load(), which
    // saves the filters under that key again.
    restoreFilters();
    load({.preserveSelection = false, .reset = true});
}

int CatalogueBrowserState::pageCount() const
{
    // In this view the pages are cut from the ticked ids, so the service's total does not apply.
    if (m_selection.selectedOnly) return cataloguePageCount(m_selection.ids.size());
    return cataloguePageCount(m_total);
}

bool CatalogueBrowserState::canGoPrevious() const
{
    // Paging is blocked during a load, so a quick second click cannot move on from a page that has
    // not arrived.
    if (m_loading) return false;
    return (m_selection.selectedOnly ? m_selection.selectedPage : m_page) > 0;
}

bool CatalogueBrowserState::canGoNext() const
{
    if (m_loading) return false;
    if (m_selection.selectedOnly) return hasNextPage(m_selection.selectedPage, m_selection.ids.size());
    return hasNextPage(m_page, m_total);
}

void CatalogueBrowserState::nextPage()
{
    if (!canGoNext()) return;
    if (m_selection.selectedOnly) {
        // Pages of the selection need no request, because its records are cached; a redraw is
        // enough. The service's page number is kept for the return to all items.
        ++m_selection.selectedPage;
        emit changed();
        return;
    }
    ++m_page;
    load();
}

void CatalogueBrowserState::previousPage()
{
    if (!canGoPrevious()) return;
    if (m_selection.selectedOnly) {
        --m_selection.selectedPage;
        emit changed();
        return;
    }
    --m_page;
    load();
}

Json CatalogueBrowserState::shellMapState() const
{
    Json map = Json::object();
    const auto firstOf = [](const QStringList& list) { return list.isEmpty() ? std::string() : us(list.front()); };
    // Closing during a load or after a failed one writes false, so the next open() starts from the
    // saved filters instead of showing half-finished data.
    map["loaded"] = m_loadedOnce && !m_loading && !m_error;
    map["archiveMode"] = m_archiveMode;
    map["archivedCount"] = m_archivedCount;
    map["selectedPhotosByProduct"] = m_selection.photosByProduct;
    map["search"] = us(m_filters.search);
    map["view"] = us(m_view);
    map["audience"] = us(m_filters.audience.key());
    map["photos"] = choiceKeyText(m_filters.photos);
    map["stock"] = choiceKeyText(m_filters.stock);
    map["availabilityPolicy"] = us(m_filters.availabilityPolicy.key());
    // The first colour and size are written beside the full lists. With "red" and "blue" chosen,
    // color is "red"; with none chosen it is empty text.
    map["color"] = firstOf(m_filters.selectedColors);
    map["size"] = firstOf(m_filters.selectedSizes);
    map["selectedColors"] = jsonList(m_filters.selectedColors);
    map["selectedSizes"] = jsonList(m_filters.selectedSizes);
    map["selectedOnly"] = m_selection.selectedOnly;
    map["colors"] = jsonList(m_colors);
    map["sizes"] = jsonList(m_sizes);
    map["audiences"] = m_audiences;
    map["facets"] = m_facets;
    map["sort"] = us(m_filters.sort);
    map["direction"] = us(m_filters.direction);
    map["page"] = m_page;
    map["total"] = m_total;
    map["groups"] = jsonList(m_filters.groups);
    map["selected"] = jsonList(m_selection.ids);
    map["items"] = Json(m_items);
    Json cached = Json::array();
    // Only the records are stored, without their keys. On reading, cache() takes each id from its
    // record again.
    for (const auto& [id, record] : m_selection.records.items()) cached.push_back(record);
    map["selectionRecords"] = std::move(cached);
    map["categories"] = jsonList(m_categories);
    return map;
}

void CatalogueBrowserState::close()
{
    // The destructor calls this too, so a second call must not touch the map, which may be gone by
    // then.
    if (m_closed) return;
    // Every key of the page is written; the shell's own `stale` stays as it is.
    if (!m_shellMap.is_object()) m_shellMap = Json::object();
    const Json state = shellMapState();
    for (const auto& [key, value] : state.items()) m_shellMap[key] = value;
    // Set only after the map is written. From here on, answers still under way find the flag and
    // change nothing.
    m_closed = true;
    m_searchTimer.stop();
    disconnect(m_changesSubscription);
}
