/*
 * Keeps the filters, sort order and loaded rows of the order report, plus a smaller state for its
 * customer picker. A filter change is saved, then a request is built from the fields and sent, at
 * once for choices and after a pause for typed text. One answer carries the rows of all three
 * modes, so changing mode or sort order only reorders what is held and sends nothing. Each load
 * takes a new generation number, and an answer whose number is no longer the latest is dropped.
 * Views follow through changed and rowsChanged.
 */
#include "order_reports/report/order_report_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The answer's list under `key`, moved out rather than copied: the lists run to thousands of
// rows and the answer goes right after. Anything records() refuses is left to it.
std::vector<Json> takeRecords(Json& answer, const char* key)
{
    const auto it = answer.is_object() ? answer.find(key) : answer.end();
    // Every element is checked before the first is moved, because records() must get the answer
    // untouched. Once moving starts there is no way back to it.
    if (it == answer.end() || !it->is_array() ||
        !std::all_of(it->begin(), it->end(), [](const Json& element) { return element.is_object(); }))
        return records(answer, key);
    std::vector<Json> list;
    list.reserve(it->size());
    for (Json& element : *it) list.push_back(std::move(element));
    return list;
}

const QStringList kModes{QStringLiteral("summary"), QStringLiteral("items"), QStringLiteral("demand")};
const QStringList kPolicies{QStringLiteral("all"), QStringLiteral("can_produce"), QStringLiteral("stock_only"),
                            QStringLiteral("ask_owner")};

// Rethrows to recover the type. Handlers are tried in order, so the API's own message is preferred
// to a general what().
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("The report could not be loaded.");
    }
}

// A missing key and a value of another type both give an empty string, which callers take as "not
// set".
QString storedString(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool storedTrue(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Gives an object in every case, so later lookups need no check for a missing or misshapen part.
Json mapAt(const Json& answer, const char* key)
{
    const auto it = answer.find(key);
    return it != answer.end() && it->is_object() ? *it : Json::object();
}

// The first pair gets "?" and later ones "&", judged by whether the query is still empty. Only the
// value is escaped, so keys must be URL-safe already.
void appendQuery(QString& query, const char* key, const QString& value)
{
    query += query.isEmpty() ? QStringLiteral("?") : QStringLiteral("&");
    query += QString::fromLatin1(key) + QLatin1Char('=') + queryComponent(value);
}

}  // namespace

const QStringList& orderStatuses()
{
    static const QStringList statuses{QStringLiteral("Draft"),    QStringLiteral("Pending approval"),
                                      QStringLiteral("Accepted"), QStringLiteral("Partially dispatched"),
                                      QStringLiteral("Fulfilled"), QStringLiteral("Rejected"),
                                      QStringLiteral("Cancelled")};
    return statuses;
}

// Three outcomes: blank text gives neither amount nor error, a readable amount gives paise, and
// anything else gives an error with no amount. "1,50,000" becomes 15000000 paise. A sign is not
// accepted, so an amount is never negative.
AmountFilter readAmountFilter(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {};
    // Grouped as in India (1,50,000) or in thousands (150,000), or not at all.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+|\\d{1,3}(,\\d{3})+|\\d{1,2}(,\\d{2})*,\\d{3})(\\.\\d*)?$"));
    const auto refused = AmountFilter{std::nullopt, QStringLiteral("Enter an amount in rupees, such as 1,500 or 1,50,000.")};
    if (!pattern.match(text).hasMatch()) return refused;
    QString plain = text;
    plain.remove(QLatin1Char(','));
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? plain : plain.left(point);
    const QString decimals = point < 0 ? QString() : plain.mid(point + 1);
    // Fifteen digits times 100 still fits a qint64 with room to spare; longer input is refused
    // before it could overflow.
    if (whole.size() > 15) return refused;
    // Decimals are padded to two digits, so "12.5" counts as 50 paise and not 5: 1250 in all.
    // "12." is accepted as 1200.
    qint64 paise = whole.toLongLong() * 100 + decimals.leftJustified(2, QLatin1Char('0')).left(2).toLongLong();
    // Rounds half up on the third decimal: "12.345" gives 1235, and "12.999" carries over to 1300.
    if (decimals.size() > 2 && decimals.at(2) >= QLatin1Char('5')) ++paise;
    return {paise, QString()};
}

// Numbers compare by value and come before everything else. The rest compare as lower-case text,
// where a missing field counts as empty. Keeping the two kinds apart gives a consistent order even
// when a column mixes them, which sorting relies on.
int compareReportValues(const Json* left, const Json* right)
{
    const bool leftNumber = left && left->is_number();
    const bool rightNumber = right && right->is_number();
    if (leftNumber && rightNumber) {
        const double a = left->get<double>(), b = right->get<double>();
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    if (leftNumber != rightNumber) return leftNumber ? -1 : 1;
    const QString a = left ? QString::fromStdString(jsonText(*left)).toLower() : QString();
    const QString b = right ? QString::fromStdString(jsonText(*right)).toLower() : QString();
    return a.compare(b);
}

OrderReportViewState::OrderReportViewState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    // Starting a running single-shot timer begins the pause again, so a burst of typing ends in
    // one load.
    m_reload.setSingleShot(true);
    m_reload.setInterval(kReloadPauseMs);
    connect(&m_reload, &QTimer::timeout, this, [this] { load(); });
}

OrderReportViewState::~OrderReportViewState() { dispose(); }

// Filters are restored before the first load so that its request already carries them. Call this
// once: m_subscription remembers a single connection, and that is the one dispose() cuts.
void OrderReportViewState::start()
{
    restoreFilters();
    if (m_context.alive())
        m_subscription = connect(&m_context.api(), &SalesApi::workspaceChanges, this, [this] { load(); });
    load();
}

// May run more than once, as the destructor calls it too. The flag also makes a load still waiting
// for its answer drop it.
void OrderReportViewState::dispose()
{
    m_disposed = true;
    m_reload.stop();
    disconnect(m_subscription);
}

bool OrderReportViewState::can(Right right, bool fallback) const
{
    // The fallback decides only while the rights are not loaded. Rates, export and sharing pass
    // false and stay closed until then; policy and tally pass true and start open.
    return m_context.can(right, fallback ? Unloaded::granted : Unloaded::refused);
}

bool OrderReportViewState::showRates() const { return can(Right::catalogueRates, false); }
bool OrderReportViewState::showPolicy() const { return can(Right::ordersStockShowPolicy, true); }
bool OrderReportViewState::showTally() const { return can(Right::ordersStockShowTally, true); }
bool OrderReportViewState::canExport() const { return can(Right::ordersExport, false); }
bool OrderReportViewState::canWhatsApp() const { return can(Right::ordersShareWhatsapp, false); }

void OrderReportViewState::restoreFilters()
{
    // With no live context or an unusable stored value this works on an empty object, and every
    // field below takes its default.
    const Json stored = m_context.alive() ? m_context.api().filters().get(QString::fromLatin1(kStoreKey)) : Json::object();
    const Json saved = stored.is_object() ? stored : Json::object();
    const QString mode = storedString(saved, "mode");
    m_mode = kModes.contains(mode) ? mode : QStringLiteral("summary");
    m_search = storedString(saved, "q");
    // A status the list cannot show would filter unseen: only a known one comes back.
    const QString status = storedString(saved, "status");
    m_status = orderStatuses().contains(status) ? status : QStringLiteral("All");
    m_customerId = storedString(saved, "customerId");
    m_customerLabel = storedString(saved, "customerLabel");
    m_salesman = storedString(saved, "salesman");
    m_agent = storedString(saved, "agent");
    m_brand = storedString(saved, "brand");
    const QString policy = storedString(saved, "policy");
    m_policy = kPolicies.contains(policy) ? policy : QStringLiteral("all");
    const auto date = [&](const char* key) -> std::optional<QString> {
        const QString value = storedString(saved, key);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    m_dateFrom = date("dateFrom");
    m_dateTo = date("dateTo");
    m_minAmount = storedString(saved, "minAmt");
    m_maxAmount = storedString(saved, "maxAmt");
    m_moreFilters = storedTrue(saved, "moreFilters");
    const QString sortField = storedString(saved, "sortField");
    // Any saved field name is accepted here; effectiveSortField() decides at use whether the mode
    // and rights offer it.
    m_sortField = sortField.isEmpty() ? QStringLiteral("orderDate") : sortField;
    m_sortAscending = storedTrue(saved, "sortAsc");
    emit changed();
}

void OrderReportViewState::persistFilters()
{
    if (!m_context.alive()) return;
    Json saved = Json::object();
    // Only values that differ from their default are stored, and restoreFilters() reads a missing
    // key as that default. A default changed in one place must change in the other and in
    // resetFilters() too.
    const auto put = [&](const char* key, const QString& value, const QString& initial) {
        if (value != initial) saved[key] = value.toStdString();
    };
    put("mode", m_mode, QStringLiteral("summary"));
    put("q", m_search.trimmed(), QString());
    put("status", m_status, QStringLiteral("All"));
    put("customerId", m_customerId, QString());
    put("customerLabel", m_customerLabel, QString());
    put("salesman", m_salesman, QString());
    put("agent", m_agent, QString());
    put("brand", m_brand, QString());
    put("policy", m_policy, QStringLiteral("all"));
    if (m_dateFrom) saved["dateFrom"] = m_dateFrom->toStdString();
    if (m_dateTo) saved["dateTo"] = m_dateTo->toStdString();
    put("minAmt", m_minAmount.trimmed(), QString());
    put("maxAmt", m_maxAmount.trimmed(), QString());
    if (m_moreFilters) saved["moreFilters"] = true;
    put("sortField", m_sortField, QStringLiteral("orderDate"));
    if (m_sortAscending) saved["sortAsc"] = true;
    m_context.api().filters().set(QString::fromLatin1(kStoreKey), std::move(saved));
}

// Mode and sort order are left out, since they do not affect what is fetched. A search for "kurta"
// with status "Accepted" gives "/order-forms/report?q=kurta&status=Accepted".
QString OrderReportViewState::requestPath() const
{
    QString query;
    if (const QString q = m_search.trimmed(); !q.isEmpty()) appendQuery(query, "q", q);
    if (!m_customerId.isEmpty()) appendQuery(query, "customerId", m_customerId);
    if (m_status != QStringLiteral("All")) appendQuery(query, "status", m_status);
    if (!m_salesman.isEmpty()) appendQuery(query, "salesmanName", m_salesman);
    if (!m_agent.isEmpty()) appendQuery(query, "agentName", m_agent);
    if (!m_brand.isEmpty()) appendQuery(query, "brand", m_brand);
    if (m_policy != QStringLiteral("all")) appendQuery(query, "availabilityPolicy", m_policy);
    if (m_dateFrom) appendQuery(query, "dateFrom", *m_dateFrom);
    if (m_dateTo) appendQuery(query, "dateTo", *m_dateTo);
    // Amounts are sent only to someone who may see them, and only when they read as amounts.
    if (showRates()) {
        if (const auto min = readAmountFilter(m_minAmount).paise) appendQuery(query, "amountMinPaise", QString::number(*min));
        if (const auto max = readAmountFilter(m_maxAmount).paise) appendQuery(query, "amountMaxPaise", QString::number(*max));
    }
    return QStringLiteral("/order-forms/report") + query;
}

QCoro::Task<void> OrderReportViewState::load()
{
    if (m_disposed || !m_context.alive()) co_return;
    // If load 1 is still waiting when load 2 starts, the member becomes 2; answer 1 then finds
    // that its own number differs and is dropped, even if it arrives last.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // The object can be destroyed while the call is awaited. The guarded pointer turns null then,
    // so it has to be tested before any member is read.
    QPointer<OrderReportViewState> self(this);
    const auto current = [&] { return self && !self->m_disposed && self->m_generation == generation; };
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await m_context.api().call(requestPath());
    } catch (...) {
        // Kept for later instead of shown here, so that an outdated request's failure is dropped
        // just like its answer.
        failure = std::current_exception();
    }
    // Leaves m_loading alone: if a newer load took over, that one clears the flag when it
    // finishes.
    if (!current()) co_return;
    if (!failure) {
        try {
            m_orders = takeRecords(answer, "orders");
            m_items = takeRecords(answer, "items");
            // A new vector is made each time instead of refilling the old one, so a list still
            // holding the previous pointer keeps valid, unchanged rows.
            m_demand = std::make_shared<const std::vector<Json>>(takeRecords(answer, "demand"));
            m_facets = mapAt(answer, "facets");
            m_kpis = mapAt(answer, "kpis");
            // A value that is present but not a boolean throws here and ends up as the load's
            // error.
            m_truncated = answer.value("truncated", false) == true;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) m_error = failureText(failure);
    m_loading = false;
    emit changed();
}

// For typed input: the text is saved at once, but the request waits for the pause.
void OrderReportViewState::triggerReload()
{
    persistFilters();
    m_reload.start();
}

// The mode and the open filter panels stay as they are. Fields are cleared and announced before
// the first wait, so the view shows the reset without waiting for the store.
QCoro::Task<void> OrderReportViewState::resetFilters()
{
    m_search.clear();
    m_minAmount.clear();
    m_maxAmount.clear();
    m_status = QStringLiteral("All");
    m_customerId.clear();
    m_customerLabel.clear();
    m_salesman.clear();
    m_agent.clear();
    m_brand.clear();
    m_policy = QStringLiteral("all");
    m_dateFrom.reset();
    m_dateTo.reset();
    m_sortField = QStringLiteral("orderDate");
    m_sortAscending = false;
    // A reload pending from earlier typing is dropped, as this method loads by itself.
    m_reload.stop();
    emit changed();
    if (!m_context.alive()) co_return;
    QPointer<OrderReportViewState> self(this);
    co_await m_context.api().filters().clear(QString::fromLatin1(kStoreKey));
    // The store call suspends, so the object may be gone by now; self is tested before m_disposed
    // is read.
    if (!self || m_disposed) co_return;
    co_await load();
}

// No record means nothing was picked and leaves the filter unchanged. The id goes into the
// request, the company name is only kept as a label.
QCoro::Task<void> OrderReportViewState::applyCustomer(std::optional<Json> record)
{
    if (!record || m_disposed) co_return;
    m_customerId = textAt(*record, "id");
    m_customerLabel = textAt(*record, "company");
    persistFilters();
    co_await load();
}

std::vector<SortOption> OrderReportViewState::sortOptionsForMode() const
{
    std::vector<SortOption> options;
    options.push_back({QStringLiteral("orderDate"), QStringLiteral("Order date")});
    options.push_back({QStringLiteral("number"), QStringLiteral("Order #")});
    options.push_back({QStringLiteral("company"), QStringLiteral("Customer")});
    const bool items = m_mode == QStringLiteral("items");
    if (items) {
        options.push_back({QStringLiteral("name"), QStringLiteral("Article")});
        options.push_back({QStringLiteral("quantity"), QStringLiteral("Qty")});
    } else {
        options.push_back({QStringLiteral("salesmanName"), QStringLiteral("Salesman")});
    }
    // Sorting by amount is offered only with the right to see rates, as the order of rows would
    // otherwise hint at hidden figures.
    if (showRates()) options.push_back({QStringLiteral("totalPaise"), items ? QStringLiteral("Amount") : QStringLiteral("Total amount")});
    options.push_back({QStringLiteral("status"), QStringLiteral("Status")});
    return options;
}

// Falls back to the order date when the chosen field is not on offer, such as "quantity" outside
// the items mode or "totalPaise" without rates.
QString OrderReportViewState::effectiveSortField() const
{
    for (const auto& option : sortOptionsForMode())
        if (option.key == m_sortField) return m_sortField;
    return QStringLiteral("orderDate");
}

// Each comparison adds 0 or 1. The two dates count separately, so a full range adds 2, and a
// customer counts once although it has an id and a label. The search text is not counted.
int OrderReportViewState::activeFilterCount() const
{
    int count = 0;
    count += m_status != QStringLiteral("All");
    count += !m_customerId.isEmpty();
    count += m_dateFrom.has_value();
    count += m_dateTo.has_value();
    count += !m_salesman.isEmpty();
    count += !m_agent.isEmpty();
    count += !m_brand.isEmpty();
    count += m_policy != QStringLiteral("all");
    // An amount counts only when it narrows the report: one that is no amount is not sent.
    count += readAmountFilter(m_minAmount).paise.has_value();
    count += readAmountFilter(m_maxAmount).paise.has_value();
    return count;
}

std::vector<Json> OrderReportViewState::sorted(const std::vector<Json>& rows, std::size_t most) const
{
    const std::string key = effectiveSortField().toStdString();
    const bool ascending = m_sortAscending;
    // Each row's sort value looked up once, and only the rows kept copied.
    std::vector<std::pair<const Json*, const Json*>> order;
    order.reserve(rows.size());
    // The pairs point into rows, which must stay unchanged until the copies below are made.
    for (const Json& row : rows) order.emplace_back(fieldAt(row, key), &row);
    std::stable_sort(order.begin(), order.end(), [ascending](const auto& a, const auto& b) {
        const int three = compareReportValues(a.first, b.first);
        // Equal values must give false in both directions. Descending therefore tests for greater
        // instead of negating, and the stable sort keeps ties in answer order either way.
        return ascending ? three < 0 : three > 0;
    });
    std::vector<Json> copy;
    copy.reserve(std::min(most, order.size()));
    for (std::size_t i = 0; i < order.size() && i < most; ++i) copy.push_back(*order[i].second);
    return copy;
}

void OrderReportViewState::selectMode(const QString& mode)
{
    if (!kModes.contains(mode)) return;
    m_mode = mode;
    // Needs the new mode to be set already, because the options depend on it: going from items to
    // summary while sorted by "quantity" falls back to "orderDate".
    m_sortField = effectiveSortField();
    persistFilters();
    emit rowsChanged();
}

void OrderReportViewState::chooseSortField(const QString& key)
{
    m_sortField = key;
    // Names and numbers start from the lowest; every other key, dates and amounts among them,
    // starts from the highest.
    m_sortAscending = key == QStringLiteral("company") || key == QStringLiteral("name") || key == QStringLiteral("number");
    persistFilters();
    emit rowsChanged();
}

void OrderReportViewState::toggleSortDirection()
{
    m_sortAscending = !m_sortAscending;
    persistFilters();
    emit rowsChanged();
}

// Unlike chooseSortField(), a newly tapped column starts ascending whatever its key; tapping the
// same one again flips it.
void OrderReportViewState::tapSortHeader(const QString& key)
{
    if (key == m_sortField) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortField = key;
        m_sortAscending = true;
    }
    persistFilters();
    emit rowsChanged();
}

// The way out for every choice that is complete at once. Stopping the timer avoids a second
// request, since this load already includes any text typed before it.
void OrderReportViewState::changeAndLoad()
{
    m_reload.stop();
    persistFilters();
    emit changed();
    load();
}

void OrderReportViewState::setSearchText(const QString& text)
{
    m_search = text;
    triggerReload();
}

// Skips the typing pause, as an emptied box is a finished input.
void OrderReportViewState::clearSearch()
{
    m_search.clear();
    changeAndLoad();
}

void OrderReportViewState::setStatus(const QString& status)
{
    // Applies the same rule as restoreFilters(): a status that is not in the list becomes "All".
    m_status = orderStatuses().contains(status) ? status : QStringLiteral("All");
    changeAndLoad();
}

void OrderReportViewState::setSalesman(const QString& value)
{
    m_salesman = value;
    changeAndLoad();
}

void OrderReportViewState::setAgent(const QString& value)
{
    m_agent = value;
    changeAndLoad();
}

void OrderReportViewState::setBrand(const QString& value)
{
    m_brand = value;
    changeAndLoad();
}

void OrderReportViewState::setPolicy(const QString& value)
{
    m_policy = kPolicies.contains(value) ? value : QStringLiteral("all");
    changeAndLoad();
}

void OrderReportViewState::setDateFrom(std::optional<QString> value)
{
    m_dateFrom = std::move(value);
    changeAndLoad();
}

void OrderReportViewState::setDateTo(std::optional<QString> value)
{
    m_dateTo = std::move(value);
    changeAndLoad();
}

void OrderReportViewState::setMinAmount(const QString& text)
{
    m_minAmount = text;
    triggerReload();
    // Announced right away and not after the pause, because the text may already change the count
    // of active filters.
    emit changed();
}

void OrderReportViewState::setMaxAmount(const QString& text)
{
    m_maxAmount = text;
    triggerReload();
    emit changed();
}

void OrderReportViewState::toggleMoreFilters()
{
    m_moreFilters = !m_moreFilters;
    persistFilters();
    emit changed();
}

// Kept in memory only, unlike toggleMoreFilters(), whose state is saved with the filters.
void OrderReportViewState::toggleCompactFilters()
{
    m_compactOpen = !m_compactOpen;
    emit changed();
}

void OrderReportViewState::removeFilter(const QString& which)
{
    if (which == QStringLiteral("customer")) {
        m_customerId.clear();
        m_customerLabel.clear();
    } else if (which == QStringLiteral("status")) {
        m_status = QStringLiteral("All");
    } else if (which == QStringLiteral("dateFrom")) {
        m_dateFrom.reset();
    } else if (which == QStringLiteral("dateTo")) {
        m_dateTo.reset();
    } else if (which == QStringLiteral("salesman")) {
        m_salesman.clear();
    } else if (which == QStringLiteral("agent")) {
        m_agent.clear();
    } else if (which == QStringLiteral("brand")) {
        m_brand.clear();
    } else if (which == QStringLiteral("policy")) {
        m_policy = QStringLiteral("all");
    } else {
        // An unknown name changes nothing, so it must not cause a save and a request either.
        return;
    }
    changeAndLoad();
}

void OrderReportViewState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

// Entries that are not strings are skipped, and a facet the answer lacks gives an empty list.
QStringList OrderReportViewState::facet(const char* key) const
{
    QStringList values;
    if (const auto it = m_facets.find(key); it != m_facets.end() && it->is_array())
        for (const auto& value : *it)
            if (value.is_string()) values << QString::fromStdString(value.get<std::string>());
    return values;
}

ReportCustomerPickerDialogState::ReportCustomerPickerDialogState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    // Reads m_search when the pause ends, so the request uses the latest text.
    connect(&m_pause, &QTimer::timeout, this, [this] { load(m_search); });
}

// Follows the same generation scheme as the report's load(). The text is passed by value so that
// it belongs to the coroutine. Only page 0 is requested, so a search is the way to reach customers
// beyond it.
QCoro::Task<void> ReportCustomerPickerDialogState::load(QString text)
{
    if (m_disposed || !m_context.alive()) co_return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    QString path = QStringLiteral("/customer-directory?page=0");
    if (const QString q = text.trimmed(); !q.isEmpty()) path += QStringLiteral("&q=") + queryComponent(q);
    QPointer<ReportCustomerPickerDialogState> self(this);
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await m_context.api().call(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer comes first: the picker may have been destroyed during the wait.
    if (!self || m_disposed || m_generation != generation) co_return;
    if (!failure) {
        try {
            m_results = records(answer, "items");
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // When the call fails, the earlier results stay in m_results beside the error.
    if (failure) m_error = failureText(failure);
    m_loading = false;
    emit changed();
}

void ReportCustomerPickerDialogState::setSearchText(const QString& text)
{
    m_search = text;
    // The generation moves on only when the next load starts, so an answer already under way can
    // still appear during the pause.
    m_pause.start();
    emit changed();
}

void ReportCustomerPickerDialogState::clearSearch()
{
    m_search.clear();
    // Without this a pause still running would send a second, identical request.
    m_pause.stop();
    load(QString());
}

void ReportCustomerPickerDialogState::dispose()
{
    // Refuses new loads and drops an answer still on its way; stopping the timer cancels a search
    // that has not been sent.
    m_disposed = true;
    m_pause.stop();
}
