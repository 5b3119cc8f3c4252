/*
 * Keeps the customer directory's filters, search text, page, rows and ticked customers, and asks
 * the service for the page they describe. Nearly every change ends in load(), which numbers its
 * requests so that only the newest may write its answer. open() restores the stored filters, lays
 * the kept view state over them and starts loading; close() writes that state back and silences
 * the view. The tasks hold a QPointer to the view and test it after waiting, because the view can
 * be closed or destroyed meanwhile. Bulk edits and deletes announce the change to others before
 * reloading here.
 */
#include "customers/customer_directory_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_directory_choices.h"
#include "customers/customer_sort.h"
#include "customers/sales_stages.h"

#include <QDate>

#include <algorithm>

namespace {

const QString kAll = QStringLiteral("All");
const QString kAllKey = QStringLiteral("all");
const QString kDue = QStringLiteral("Due");
constexpr auto kNoList = "The sales service answered without a customer list. Showing the customers saved on "
                         "this computer; press Retry to ask again.";
// With nothing of this computer's to show in its place.
constexpr auto kNotLoaded = "The customer list could not be loaded. Press Retry to ask again.";
constexpr auto kNoTotal = "The service answer's total is not a whole number.";
constexpr auto kClosed = "The workspace is closed.";

bool isStage(const QString& value)
{
    return std::any_of(kSalesStages.begin(), kSalesStages.end(), [&](const char* stage) { return value == QLatin1String(stage); });
}

// Must accept the same texts that directoryChips() offers in follow-up mode, or a restored window
// would fall back to "Due".
bool isWindow(const QString& value)
{
    return value == kAll || value == kDue || value == QLatin1String("Upcoming") || value == QLatin1String("Unscheduled");
}

bool isBusinessType(const QString& value)
{
    return value == kAllKey || value == QLatin1String("retailer") || value == QLatin1String("wholesaler")
           || value == QLatin1String("both");
}

// A kept text entry, when the map holds one.
void keep(const Json& kept, const char* key, QString& field)
{
    // Without an entry the field stays as restorePersistedFilters() left it.
    if (const Json* value = fieldAt(kept, key)) field = qs(jsonText(*value));
}

}  // namespace

QString selectionLimitNotice()
{
    // Changing the limit stops the build here until the text below is changed with it.
    static_assert(kMostSelectedCustomers == 1000, "the notice names the limit");
    return QStringLiteral("Select at most 1,000 customers at a time.");
}

// m_api is read from m_parameters after the move into it, which relies on m_parameters being
// declared before m_api in the class.
CustomerDirectoryViewState::CustomerDirectoryViewState(CustomerDirectoryParameters parameters, QObject* parent)
    : QObject(parent), m_parameters(std::move(parameters)), m_api(m_parameters.api)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    // A pause in typing starts the search from the first page, since the old page number means
    // nothing for new matches.
    connect(&m_pause, &QTimer::timeout, this, [this] { load(true); });
    m_filters.sort = defaultSort();
}

CustomerDirectoryViewState::~CustomerDirectoryViewState()
{
    close();
}

// The mode decides the order a list starts in. savedFilters() leaves this value out and
// restorePersistedFilters() puts it back, so both must ask here.
QString CustomerDirectoryViewState::defaultSort() const
{
    return m_parameters.followUpMode ? QStringLiteral("followup_asc") : QStringLiteral("name_asc");
}

void CustomerDirectoryViewState::open()
{
    // Works once: a second call, or a call after close(), does nothing, which keeps the signal
    // below from being connected twice.
    if (m_opened || m_closed) return;
    m_opened = true;
    m_filters.sort = defaultSort();
    restorePersistedFilters();
    // Comes after the persisted filters on purpose: the kept state of this view is the more
    // specific and overrides them. Both must be in place before load() builds its request.
    readKeptState();
    loadRuntime();
    load();
    if (m_api)
        m_changes = connect(m_api, &SalesApi::workspaceChanges, this, [this] {
            // announceChange() raises the flag around its own notice. Its callers reload by
            // themselves, so reacting here as well would ask the service twice.
            if (!m_announcing) load();
        });
}

void CustomerDirectoryViewState::close()
{
    if (m_closed) return;
    // A view that was never opened holds only defaults and must not write them over the kept
    // state. The write also has to come before the timer and connection are dropped, while the
    // view is still in its last working state.
    if (m_opened) writeKeptState();
    m_closed = true;
    m_pause.stop();
    disconnect(m_changes);
}

void CustomerDirectoryViewState::readKeptState()
{
    Json* kept = m_parameters.keptState ? m_parameters.keptState() : nullptr;
    // Only a view left after a successful load is taken up again; one left while loading or after
    // a failure starts from the persisted filters.
    if (!kept || !kept->is_object() || valueAt(*kept, "loaded") != Json(true)) return;
    keep(*kept, "sort", m_filters.sort);
    keep(*kept, "stage", m_filters.stage);
    keep(*kept, "followup", m_filters.followup);
    keep(*kept, "city", m_filters.city);
    keep(*kept, "businessType", m_filters.businessType);
    keep(*kept, "segment", m_filters.segment);
    keep(*kept, "brand", m_filters.brand);
    keep(*kept, "addedBy", m_filters.addedBy);
    keep(*kept, "source", m_filters.source);
    keep(*kept, "tallyGroup", m_filters.tallyGroup);
    // Read as a 64-bit number before clamping, so a huge page is limited to the last allowed one
    // instead of being cut to some other int. A page of -3 becomes 0.
    if (const Json& page = valueAt(*kept, "page"); page.is_number_integer())
        m_page = int(std::clamp<qint64>(page.get<qint64>(), 0, kMostPages - 1));
    keep(*kept, "search", m_search);
}

void CustomerDirectoryViewState::writeKeptState()
{
    Json* kept = m_parameters.keptState ? m_parameters.keptState() : nullptr;
    if (!kept) return;
    // Whatever the caller's slot held before, it becomes an object so that the entries below can
    // be set by key.
    if (!kept->is_object()) *kept = Json::object();
    Json& map = *kept;
    // Tells readKeptState() whether the values belong to a list that was really shown.
    map["loaded"] = !m_loading && !m_lastLoadFailed;
    map["sort"] = us(m_filters.sort);
    map["stage"] = us(m_filters.stage);
    map["followup"] = us(m_filters.followup);
    map["city"] = us(m_filters.city);
    map["businessType"] = us(m_filters.businessType);
    map["segment"] = us(m_filters.segment);
    map["brand"] = us(m_filters.brand);
    map["addedBy"] = us(m_filters.addedBy);
    map["source"] = us(m_filters.source);
    map["tallyGroup"] = us(m_filters.tallyGroup);
    map["page"] = m_page;
    map["search"] = us(m_search);
}

QCoro::Task<void> CustomerDirectoryViewState::loadRuntime()
{
    // Lives in the coroutine's own frame, so it can still be read once the view is destroyed. It
    // must be tested before any member, including m_closed.
    const QPointer<CustomerDirectoryViewState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (!api) co_return;
    try {
        Json document = co_await api->loadQuarnRuntime();
        if (!self || m_closed) co_return;
        m_runtime = std::move(document);
        emit updated();
    } catch (const std::exception&) {
        // Rows then carry no rule flags.
    }
}

QCoro::Task<void> CustomerDirectoryViewState::load(bool reset)
{
    if (m_closed) co_return;
    const QPointer<CustomerDirectoryViewState> self(this);
    if (reset) m_page = 0;
    // If request 4 is waiting when a filter change starts request 5, the answer to 4 finds
    // m_generation at 5 and is dropped, in whatever order the two arrive.
    const quint64 mine = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit updated();
    // Saved before the request goes out, so the filters are remembered even when the service
    // fails.
    persistFilters();

    const QPointer<SalesApi> api = m_api;
    // self comes first in the test: the other two are members and may not be touched once the view
    // is gone.
    const auto current = [&] { return self && !m_closed && m_generation == mine; };
    bool failed = false;
    try {
        if (!api) throw ApiException(QString::fromLatin1(kClosed));
        const Json answer = co_await api->call(QStringLiteral("/customer-directory?") + requestPath());
        if (self) ++m_finishedLoads;
        // m_loading stays set here because the newer load, which is still running, clears it.
        if (!current()) co_return;
        if (answer.is_object() && answer.contains("items")) {
            const std::vector<Json> rows = records(answer, "items");
            const Json& total = valueAt(answer, "total");
            if (!total.is_number_integer()) throw FormatError(kNoTotal);
            // A negative total counts as no matches.
            const qint64 matching = std::max<qint64>(0, total.get<qint64>());
            // A reload that shrank below the page shown goes to the last page there is.
            if (m_page > 0 && qint64(m_page) * kPageSize >= matching) {
                // With a page size of 50, page 2 and 60 matches, 100 >= 60 leads to (60 - 1) / 50
                // = page 1. With no matches the inner max gives page 0.
                m_page = int(std::min<qint64>((std::max<qint64>(matching, 1) - 1) / kPageSize, kMostPages - 1));
                emit pageMoved();
                // The repeated load takes a new generation and finishes the loading state itself,
                // so this one must leave without touching it. The new page is always lower than
                // the old one, so the repeats come to an end.
                co_await load();
                co_return;
            }
            m_items = rows;
            // Goes up each time m_items is replaced, here and in showLocalCustomers().
            ++m_itemsVersion;
            m_total = matching;
            takeAnswer(answer);
        } else {
            // Not a directory answer: say so, and show what this computer holds meanwhile, if anything.
            showLocalCustomers();
            // Chosen after the local rows are in place, because the wording depends on whether
            // there are any to show.
            m_error = QString::fromLatin1(m_items.empty() ? kNotLoaded : kNoList);
            failed = true;
        }
    } catch (const std::exception& error) {
        if (self) ++m_finishedLoads;
        if (!current()) co_return;
        // The rows of the last good answer stay in m_items; only the error is added.
        m_error = failureText(error);
        failed = true;
    }
    // writeKeptState() combines this with m_loading into its "loaded" mark.
    m_lastLoadFailed = failed;
    m_loading = false;
    emit updated();
}

void CustomerDirectoryViewState::takeAnswer(const Json& answer)
{
    for (const Json& row : m_items) {
        const QString id = idOf(row);
        // Ticked customers on this page take over the fresh rows, so a later bulk edit starts from
        // current records. Those on other pages keep the record they were ticked with.
        if (m_selectedRecords.contains(id)) m_selectedRecords[id] = row;
    }
    const Json& facets = valueAt(answer, "facets");
    // Replaced as a whole, so nothing of the previous answer remains. An answer without facets
    // leaves an empty object, which facetList() reports as no list.
    m_facets = facets.is_object() ? facets : Json::object();
    const Json& labels = valueAt(answer, "categoryLabels");
    m_categoryLabels = labels.is_object() ? labels : Json::object();
    m_staffOptions.clear();
    if (const Json& staff = valueAt(answer, "staffOptions"); staff.is_array())
        for (const Json& member : staff)
            if (member.is_object()) m_staffOptions.push_back(member);
}

// Builds the page from the customers handed in with the parameters, applying the stage, the
// follow-up window and the search text, then sorting and cutting out one page.
void CustomerDirectoryViewState::showLocalCustomers()
{
    // Compared as text below, which puts dates in order only while both sides use the same
    // year-first form.
    const QString today = dateOnly(QDate::currentDate());
    // Trimmed as the service's query is.
    const QString needle = m_search.trimmed().toLower();
    std::vector<const Json*> passing;
    for (const Json& customer : m_parameters.localCustomers) {
        if (m_filters.stage != kAll && textAt(customer, "stage") != m_filters.stage) continue;
        if (m_parameters.followUpMode) {
            // Follow-up mode leaves out customers that are no longer open, whichever window is
            // chosen.
            if (!isOpen(customer)) continue;
            // An empty date is no date: the customer is unscheduled.
            std::optional<QString> followUp = optionalTextAt(customer, "followUp");
            if (followUp && followUp->trimmed().isEmpty()) followUp.reset();
            const QString& window = m_filters.followup;
            // Today belongs to "Due": a follow-up for today passes here and fails the "Upcoming"
            // test below, so a dated customer falls into exactly one of the two. "All" passes each
            // of these tests.
            if (window == kDue && (!followUp || *followUp > today)) continue;
            if (window == QLatin1String("Upcoming") && (!followUp || *followUp <= today)) continue;
            if (window == QLatin1String("Unscheduled") && followUp) continue;
        }
        if (!needle.isEmpty()) {
            // Joined with spaces, so a search can run across fields: "office pune" finds the
            // contact "Office" in the city "Pune".
            const QString haystack = (textAt(customer, "company") + QLatin1Char(' ') + textAt(customer, "contact")
                                      + QLatin1Char(' ') + textAt(customer, "city")).toLower();
            if (!haystack.contains(needle)) continue;
        }
        // Points into m_parameters.localCustomers, so that list must not change until the rows
        // have been copied.
        passing.push_back(&customer);
    }
    // Only the page shown is copied out of the sorted order.
    const std::vector<std::size_t> order = customerOrder(passing, m_filters.sort);
    m_total = qint64(order.size());
    // With a page size of 50, 101 customers give 100 / 50 = 2, the third page counted from 0. An
    // empty list gives page 0.
    const int lastPage = int(std::max<qint64>(m_total - 1, 0) / kPageSize);
    if (m_page > lastPage) m_page = lastPage;
    const auto first = std::size_t(m_page) * kPageSize;
    m_items.clear();
    // order holds positions within passing, not within localCustomers.
    for (auto i = first; i < order.size() && i < first + kPageSize; ++i) m_items.push_back(*passing[order[i]]);
    ++m_itemsVersion;
}

void CustomerDirectoryViewState::persistFilters()
{
    // Without a filter key the view remembers nothing between sessions of use.
    if (!m_parameters.filterKey || !m_api) return;
    m_api->filters().set(*m_parameters.filterKey, savedFilters());
}

// Holds only what differs from the defaults, so untouched filters give an empty object, which
// restorePersistedFilters() takes as nothing saved.
Json CustomerDirectoryViewState::savedFilters() const
{
    Json saved = Json::object();
    if (const QString q = m_search.trimmed(); !q.isEmpty()) saved["q"] = us(q);
    if (m_filters.sort != defaultSort()) saved["sort"] = us(m_filters.sort);
    if (m_filters.stage != kAll) saved["stage"] = us(m_filters.stage);
    if (m_parameters.followUpMode && m_filters.followup != kDue) saved["followup"] = us(m_filters.followup);
    if (!m_filters.city.isEmpty()) saved["city"] = us(m_filters.city);
    if (m_filters.businessType != kAllKey) saved["businessType"] = us(m_filters.businessType);
    if (!m_filters.segment.isEmpty()) saved["segment"] = us(m_filters.segment);
    if (!m_filters.brand.isEmpty()) saved["brand"] = us(m_filters.brand);
    if (!m_filters.addedBy.isEmpty()) saved["addedBy"] = us(m_filters.addedBy);
    if (m_filters.source != kAllKey) saved["source"] = us(m_filters.source);
    if (!m_filters.tallyGroup.isEmpty()) saved["tallyGroup"] = us(m_filters.tallyGroup);
    return saved;
}

void CustomerDirectoryViewState::restorePersistedFilters()
{
    if (!m_parameters.filterKey || !m_api) return;
    const Json saved = m_api->filters().get(*m_parameters.filterKey);
    if (!saved.is_object() || saved.empty()) return;
    m_search = textAt(saved, "q");
    const QString sort = textAt(saved, "sort");
    // Sort, stage, window and business type have fixed sets of values, so a stored one that is no
    // longer known falls back to its default. City, category and the like are free texts and are
    // taken as they are.
    m_filters.sort = isCustomerSortKey(sort) ? sort : defaultSort();
    const QString stage = textAt(saved, "stage");
    m_filters.stage = stage == kAll || isStage(stage) ? stage : kAll;
    if (m_parameters.followUpMode) {
        const QString window = textAt(saved, "followup");
        m_filters.followup = isWindow(window) ? window : kDue;
    }
    m_filters.city = textAt(saved, "city");
    const QString type = textAt(saved, "businessType");
    m_filters.businessType = isBusinessType(type) ? type : kAllKey;
    m_filters.segment = textAt(saved, "segment");
    m_filters.brand = textAt(saved, "brand");
    m_filters.addedBy = textAt(saved, "addedBy");
    const QString source = textAt(saved, "source");
    // savedFilters() omits the source when it is "all", so an empty text here means exactly that.
    m_filters.source = source.isEmpty() ? kAllKey : source;
    m_filters.tallyGroup = textAt(saved, "tallyGroup");
}

void CustomerDirectoryViewState::clearFilters()
{
    if (m_closed) return;
    m_search.clear();
    m_filters = CustomerDirectoryFilters{};
    // The fresh filters know nothing of the mode, so the mode's own sort has to be set again.
    m_filters.sort = defaultSort();
    emit updated();
    // A search still waiting on the timer would otherwise load a second time after the load below.
    m_pause.stop();
    if (m_parameters.filterKey && m_api) m_api->filters().clear(*m_parameters.filterKey);
    load(true);
}

bool CustomerDirectoryViewState::hasActiveFilters() const
{
    // The sort does not count as a filter: it changes the order, not which customers are listed.
    return !m_search.trimmed().isEmpty() || m_filters.stage != kAll
           || (m_parameters.followUpMode && m_filters.followup != kDue) || !m_filters.city.isEmpty()
           || !m_filters.segment.isEmpty() || !m_filters.brand.isEmpty() || !m_filters.addedBy.isEmpty()
           || !m_filters.tallyGroup.isEmpty() || m_filters.businessType != kAllKey || m_filters.source != kAllKey;
}

QString CustomerDirectoryViewState::requestPath() const
{
    std::vector<std::pair<const char*, QString>> pairs;
    // Search, sort, stage and page are always sent; the other filters only when they narrow the
    // list.
    pairs.emplace_back("q", m_search.trimmed());
    pairs.emplace_back("sort", m_filters.sort);
    pairs.emplace_back("stage", m_filters.stage);
    if (m_parameters.followUpMode) pairs.emplace_back("followup", m_filters.followup);
    if (!m_filters.city.isEmpty()) pairs.emplace_back("city", m_filters.city);
    if (m_filters.businessType != kAllKey) pairs.emplace_back("businessType", m_filters.businessType);
    if (!m_filters.segment.isEmpty()) pairs.emplace_back("segment", m_filters.segment);
    if (!m_filters.brand.isEmpty()) pairs.emplace_back("brand", m_filters.brand);
    if (!m_filters.addedBy.isEmpty()) pairs.emplace_back("addedBy", m_filters.addedBy);
    if (m_filters.source != kAllKey) pairs.emplace_back("source", m_filters.source);
    if (!m_filters.tallyGroup.isEmpty()) pairs.emplace_back("tallyGroup", m_filters.tallyGroup);
    pairs.emplace_back("page", QString::number(m_page));
    QStringList parts;
    for (const auto& [key, value] : pairs) {
        const QString name = queryComponent(QString::fromLatin1(key));
        // An empty value leaves the bare name without "=". A first page with no search and stage
        // "All", sorted by name, gives "q&sort=name_asc&stage=All&page=0".
        parts << (value.isEmpty() ? name : name + QLatin1Char('=') + queryComponent(value));
    }
    return parts.join(QLatin1Char('&'));
}

int CustomerDirectoryViewState::pageCount() const
{
    // Rounds up: with a page size of 50, 101 matches give 150 / 50 = 3 pages. No matches still
    // make one page, so the counter reads "Page 1 of 1".
    return int(std::clamp<qint64>((m_total + kPageSize - 1) / kPageSize, 1, kMostPages));
}

QCoro::Task<void> CustomerDirectoryViewState::action(std::function<QCoro::Task<void>()> operation)
{
    const QPointer<CustomerDirectoryViewState> self(this);
    if (operation) {
        try {
            co_await operation();
        } catch (const std::exception& error) {
            // The editors show their own failures; one that escapes still reaches the user.
            if (self && !m_closed && m_dialogs.toast) m_dialogs.toast(failureText(error));
        }
    }
    if (!self || m_closed) co_return;
    // Reloads after a failed operation too, since it may have changed something before it failed.
    co_await load();
}

void CustomerDirectoryViewState::setSearchText(const QString& text)
{
    if (m_closed || text == m_search) return;
    m_search = text;
    // Starting a running timer begins its wait anew, so a quick run of key presses leads to one
    // load after the last of them.
    m_pause.start();
    emit updated();
}

void CustomerDirectoryViewState::clearSearch()
{
    if (m_closed) return;
    // The empty search is loaded at once, so the pending one must not follow it.
    m_pause.stop();
    m_search.clear();
    load(true);
}

// Writes the field that directoryChosenChip() reads for the same mode, so the chosen chip and the
// request agree.
void CustomerDirectoryViewState::chooseChip(const QString& value)
{
    if (m_closed) return;
    (m_parameters.followUpMode ? m_filters.followup : m_filters.stage) = value;
    load(true);
}

void CustomerDirectoryViewState::setSort(const QString& key)
{
    // There is always a sort, so an empty key is ignored rather than stored.
    if (m_closed || key.isEmpty()) return;
    m_filters.sort = key;
    load(true);
}

void CustomerDirectoryViewState::setBusinessType(const QString& key)
{
    if (m_closed) return;
    m_filters.businessType = key.isEmpty() ? kAllKey : key;
    load(true);
}

void CustomerDirectoryViewState::setAddedBy(const QString& key)
{
    if (m_closed) return;
    m_filters.addedBy = key;
    load(true);
}

// The writable counterpart of facetValue() in customer_directory_choices.cpp; the two must map
// each facet to the same field. This one gives the source as stored, with "all" for no filter.
QString& CustomerDirectoryViewState::facetField(DirectoryFacet facet)
{
    switch (facet) {
    case DirectoryFacet::City: return m_filters.city;
    case DirectoryFacet::Category: return m_filters.segment;
    case DirectoryFacet::Brand: return m_filters.brand;
    case DirectoryFacet::Source: return m_filters.source;
    case DirectoryFacet::TallyGroup: return m_filters.tallyGroup;
    }
    return m_filters.city;
}

QCoro::Task<void> CustomerDirectoryViewState::pickFacet(DirectoryFacet facet)
{
    const QPointer<CustomerDirectoryViewState> self(this);
    if (m_closed || !m_dialogs.choose) co_return;
    const bool source = facet == DirectoryFacet::Source;
    // A copy, because the next line may empty it and that must not alter the filter itself.
    QString current = facetField(facet);
    if (source && current == kAllKey) current.clear();
    QStringList initial;
    if (!current.isEmpty()) initial << current;
    const QString title = facetTitle(facet);
    ProfileValues choices = facetChoices(*this, facet);
    const std::optional<QStringList> chosen = co_await m_dialogs.choose(title, std::move(choices), initial);
    // No value means the chooser was left without a decision and changes nothing. An empty list is
    // a decision too: it lifts the filter.
    if (!self || m_closed || !chosen) co_return;
    QString value = chosen->isEmpty() ? QString() : chosen->last();
    if (source && value.isEmpty()) value = kAllKey;
    // The field is looked up again after the wait; "all" has been put back for the source, since
    // the request and the chips compare with it.
    facetField(facet) = value;
    load(true);
}

void CustomerDirectoryViewState::nextPage()
{
    if (!canGoNext()) return;
    ++m_page;
    emit pageMoved();
    // Loads without a reset, which would send the view back to the first page.
    load();
}

void CustomerDirectoryViewState::previousPage()
{
    if (!canGoPrevious()) return;
    --m_page;
    emit pageMoved();
    load();
}

void CustomerDirectoryViewState::retry()
{
    load();
}

bool CustomerDirectoryViewState::can(const char* key) const
{
    const bool fallback = m_parameters.isOwner;
    // Once the service object is gone only the owner flag decides.
    return m_api ? m_api->can(QString::fromLatin1(key), fallback) : fallback;
}

bool CustomerDirectoryViewState::canTick() const
{
    // Ticking customers is pointless without a bulk action to use them for, so one of the two
    // rights is required.
    return m_parameters.selectable && (canBulkEdit() || canDelete());
}

bool CustomerDirectoryViewState::canBulkEdit() const
{
    return can("crm.bulk_edit");
}

bool CustomerDirectoryViewState::canDelete() const
{
    return can("crm.delete");
}

void CustomerDirectoryViewState::setSelected(const QString& id, const Json& record, bool ticked)
{
    if (ticked) {
        // A customer already ticked skips the limit and only has its record renewed. m_selectedIds
        // keeps the order of ticking and m_selectedRecords the data; both must hold the same ids.
        if (!m_selectedRecords.contains(id)) {
            if (m_selectedIds.size() >= kMostSelectedCustomers) {
                if (m_dialogs.toast) m_dialogs.toast(selectionLimitNotice());
                // Nothing was selected, but the view has to redraw so that the tick box can fall
                // back to unticked.
                emit updated();
                return;
            }
            m_selectedIds << id;
        }
        m_selectedRecords[id] = record;
    } else if (m_selectedRecords.remove(id)) {
        m_selectedIds.removeOne(id);
    }
    emit updated();
}

void CustomerDirectoryViewState::selectPage()
{
    bool full = false;
    for (const Json& row : m_items) {
        const QString id = idOf(row);
        if (!m_selectedRecords.contains(id)) {
            if (m_selectedIds.size() >= kMostSelectedCustomers) {
                full = true;
                // Goes on instead of stopping, because later rows may be ticked already and still
                // take their fresh record. With 990 ticked and 50 new rows, 10 are added and 40
                // passed over, with one notice for them all.
                continue;
            }
            m_selectedIds << id;
        }
        m_selectedRecords[id] = row;
    }
    if (full && m_dialogs.toast) m_dialogs.toast(selectionLimitNotice());
    emit updated();
}

void CustomerDirectoryViewState::clearSelection()
{
    m_selectedIds.clear();
    m_selectedRecords.clear();
    emit updated();
}

QCoro::Task<void> CustomerDirectoryViewState::announceChange()
{
    const QPointer<CustomerDirectoryViewState> self(this);
    const QPointer<SalesApi> api = m_api;
    if (api) {
        // Covers only the notice itself: this view's handler skips it while other listeners still
        // react. Callers of announceChange() therefore have to load afterwards.
        m_announcing = true;
        api->notifyWorkspaceChanged();
        m_announcing = false;
    }
    // Copied because the view, and its parameters with it, may be destroyed while the refresh is
    // awaited.
    const auto refresh = m_parameters.refresh;
    if (refresh) co_await refresh();
    if (!self) co_return;
}

QCoro::Task<void> CustomerDirectoryViewState::bulkDelete()
{
    const QPointer<CustomerDirectoryViewState> self(this);
    // A copy taken before the question, so the number confirmed and the ids sent stay the same
    // even if the ticks change while the dialog is open.
    const QStringList ids = m_selectedIds;
    const int count = int(ids.size());
    if (m_closed || count == 0 || !m_dialogs.confirmDelete) co_return;
    const bool confirmed = co_await m_dialogs.confirmDelete(count);
    if (!self || m_closed || !confirmed) co_return;
    m_loading = true;
    m_error.reset();
    emit updated();
    const QPointer<SalesApi> api = m_api;
    const auto refresh = m_parameters.refresh;
    try {
        if (!api) throw ApiException(QString::fromLatin1(kClosed));
        Json list = Json::array();
        for (const QString& id : ids) list.push_back(us(id));
        Json body = Json::object();
        body["ids"] = std::move(list);
        // Reached only after the user has agreed in confirmDelete().
        body["confirmed"] = true;
        co_await api->call(QStringLiteral("/leads/bulk-delete"), QStringLiteral("POST"), std::move(body));
    } catch (const std::exception& error) {
        if (!self || m_closed) co_return;
        // The selection is left as it was, so the same delete can be tried again.
        m_loading = false;
        m_error = failureText(error);
        emit updated();
        co_return;
    }
    if (!self || m_closed) {
        // The customers are gone whether or not this view still shows them.
        if (api) api->notifyWorkspaceChanged();
        if (refresh) co_await refresh();
        co_return;
    }
    // The deleted ids must leave the selection before anything reloads, or a later bulk action
    // would send them again.
    clearSelection();
    if (m_dialogs.toast)
        m_dialogs.toast(QStringLiteral("Deleted %1.").arg(counted(count, QStringLiteral("customer"))));
    co_await announceChange();
    if (!self || m_closed) co_return;
    co_await load(true);
}

QCoro::Task<void> CustomerDirectoryViewState::bulkEdit()
{
    const QPointer<CustomerDirectoryViewState> self(this);
    // Collected in the order of ticking.
    std::vector<Json> chosen;
    for (const QString& id : m_selectedIds)
        if (const auto it = m_selectedRecords.constFind(id); it != m_selectedRecords.constEnd()) chosen.push_back(*it);
    if (m_closed || chosen.empty() || !m_dialogs.bulkEdit) co_return;
    // Counted before the list is moved into the dialog.
    const int count = int(chosen.size());
    const auto saved = co_await m_dialogs.bulkEdit(std::move(chosen));
    if (!self || m_closed || !saved) co_return;
    // Ticked customers on other pages are not reloaded below: without their new versions a second
    // edit of the same selection would be refused as stale.
    for (const Json& record : *saved) {
        const QString id = idOf(record);
        // Only customers still ticked take the new record; one unticked meanwhile is not brought
        // back.
        if (const auto it = m_selectedRecords.find(id); it != m_selectedRecords.end()) *it = record;
    }
    if (m_dialogs.toast) m_dialogs.toast(QStringLiteral("Updated %1 customers.").arg(count));
    co_await announceChange();
    if (!self || m_closed) co_return;
    // Stays on the page shown, whereas a delete returns to the first one.
    co_await load();
}

// Searches without a view, touching none of its filters. The text is taken by value so that the
// task has its own copy while it waits, while the service is a reference and must outlive the
// task. Only the first page is asked for, and a failed call reaches the awaiting caller as an
// exception.
QCoro::Task<std::vector<Json>> findDirectoryCustomers(SalesApi& api, QString search)
{
    const QString path = QStringLiteral("/customer-directory?q=") + queryComponent(search.trimmed())
                         + QStringLiteral("&page=0");
    const Json answer = co_await api.call(path);
    co_return records(answer, "items");
}
