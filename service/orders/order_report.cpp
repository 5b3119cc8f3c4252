#include "orders/order_report.h"

#include "access/rights.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "orders/order_book.h"
#include "orders/order_money.h"
#include "orders/order_rights.h"
#include "orders/order_store.h"
#include "storage/store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr auto kNoReport = "Your workspace owner has not given you the order report.";
const std::set<std::string, std::less<>> kStatuses{"Draft",    "Pending approval", "Accepted",  "Rejected",
                                                   "Partially dispatched", "Fulfilled", "Cancelled"};
const std::set<std::string, std::less<>> kPolicies{"can_produce", "stock_only", "ask_owner"};

struct ReportFilters
{
    std::string query; // lower case
    std::string customerId, status, salesman, agent, brand, policy, dateFrom, dateTo;
    std::optional<std::int64_t> amountMin, amountMax;
};

std::string boundedQuery(const Call& call, const char* name)
{
    auto text = trimmed(call.query(name));
    if (text.size() > kMaxShortText) refuse(keepTo(name, kMaxShortText));
    const auto visible = visibleText(text);
    if (!visible) refuse(std::string(name) + " holds characters that cannot be searched for.");
    return *visible;
}

std::optional<std::int64_t> amountQuery(const Call& call, const char* name)
{
    const auto text = call.query(name);
    if (text.empty()) return std::nullopt;
    const auto value = decimalText(text, 0, kMaxReportPaise);
    if (!value || !value->is_number_integer()) refuse(std::string(name) + " must be a whole number of paise.");
    return value->get<std::int64_t>();
}

std::string dateQuery(const Call& call, const char* name)
{
    const auto text = call.query(name);
    if (!text.empty() && !isBusinessDate(text)) refuse(std::string(name) + " must be a date written YYYY-MM-DD.");
    return text;
}

ReportFilters readFilters(const Call& call, const OrderRights& rights)
{
    ReportFilters filters;
    filters.query = lowered(boundedQuery(call, "q"));
    filters.customerId = boundedQuery(call, "customerId");
    filters.status = boundedQuery(call, "status");
    if (filters.status == "All") filters.status.clear();
    if (!filters.status.empty() && !kStatuses.count(filters.status)) refuse("Choose a status of an order form.");
    filters.salesman = boundedQuery(call, "salesmanName");
    filters.agent = boundedQuery(call, "agentName");
    filters.brand = boundedQuery(call, "brand");
    filters.policy = boundedQuery(call, "availabilityPolicy");
    if (filters.policy == "all") filters.policy.clear();
    if (!filters.policy.empty() && !kPolicies.count(filters.policy))
        refuse("availabilityPolicy must be can_produce, stock_only or ask_owner.");
    filters.dateFrom = dateQuery(call, "dateFrom");
    filters.dateTo = dateQuery(call, "dateTo");
    // Amounts are money: a caller who may not see it cannot narrow by it either.
    if (rights.rates) {
        filters.amountMin = amountQuery(call, "amountMinPaise");
        filters.amountMax = amountQuery(call, "amountMaxPaise");
    }
    return filters;
}

// A line the brand and policy filters keep; every line when neither is set.
bool lineKept(const OrderLineFacts& line, const ReportFilters& filters)
{
    if (!filters.brand.empty() && line.category != filters.brand) return false;
    if (!filters.policy.empty() && line.policy != filters.policy) return false;
    return true;
}

bool searchMatches(const OrderEntry& entry, const std::string& query)
{
    return query.empty() || entry.haystack.find(query) != std::string::npos ||
           entry.report.lineHaystack.find(query) != std::string::npos;
}

bool orderMatches(const OrderEntry& entry, const ReportFilters& filters)
{
    const auto& order = entry.report;
    if (!filters.status.empty() && entry.status != filters.status) return false;
    if (!filters.dateFrom.empty() && order.orderDate < filters.dateFrom) return false;
    if (!filters.dateTo.empty() && order.orderDate > filters.dateTo) return false;
    if (!filters.salesman.empty() && order.salesmanName != filters.salesman) return false;
    if (!filters.agent.empty() && order.agentName != filters.agent) return false;
    if (filters.amountMin || filters.amountMax) {
        const auto& total = order.totalPaise;
        if (!total || (filters.amountMin && *total < *filters.amountMin) || (filters.amountMax && *total > *filters.amountMax))
            return false;
    }
    if ((!filters.brand.empty() || !filters.policy.empty()) &&
        std::none_of(order.lines.begin(), order.lines.end(), [&](const OrderLineFacts& line) { return lineKept(line, filters); }))
        return false;
    return searchMatches(entry, filters.query);
}

// A row's keys are distinct by construction: they are put in place without the map's search
// for an earlier one, which thousands of rows would pay for every key.
class Row
{
public:
    explicit Row(std::size_t keys) { fields().reserve(keys); }
    template <typename Value> Row& add(const char* key, Value&& value)
    {
        fields().emplace_back(key, Json(std::forward<Value>(value)));
        return *this;
    }
    Json done() { return std::move(m_row); }

private:
    Json::object_t& fields() { return m_row.get_ref<Json::object_t&>(); }
    Json m_row = Json::object();
};

Json orderRow(const OrderEntry& entry, const OrderRights& rights)
{
    const auto& order = entry.report;
    Row row(13);
    row.add("id", entry.id)
        .add("number", entry.number)
        .add("orderDate", order.orderDate)
        .add("company", order.company)
        .add("city", order.city)
        .add("salesmanName", order.salesmanName)
        .add("agentName", order.agentName)
        .add("lineCount", order.lineCount)
        .add("totalBoxes", order.totalBoxes)
        .add("totalPieces", order.totalPieces)
        .add("status", entry.status);
    if (!order.version.is_null()) row.add("version", order.version);
    if (rights.rates && order.totalPaise) row.add("totalPaise", *order.totalPaise);
    return row.done();
}

Json itemRow(const OrderEntry& entry, const OrderLineFacts& line, const OrderRights& rights)
{
    const auto& order = entry.report;
    Row row(19);
    row.add("orderId", entry.id)
        .add("number", entry.number)
        .add("orderDate", order.orderDate)
        .add("company", order.company)
        .add("city", order.city)
        .add("productId", line.articleId)
        .add("sku", line.sku)
        .add("name", line.name)
        .add("category", line.category)
        .add("size", line.size)
        .add("color", line.color)
        .add("entryMode", line.entryMode)
        .add("quantity", line.quantity)
        .add("unit", line.unit)
        .add("availabilityPolicy", line.policy)
        .add("status", entry.status);
    if (!line.boxes.is_null()) row.add("boxes", line.boxes);
    if (rights.rates) {
        if (line.ratePaise) row.add("ratePaise", *line.ratePaise);
        if (line.totalPaise) row.add("totalPaise", *line.totalPaise);
    }
    return row.done();
}

// One article variant asked for by accepted orders; its texts are those of the first line that
// asks for it (the book, whose records the views point into, outlives the report).
struct Demand
{
    const OrderLineFacts* first;
    std::int64_t thousandths = 0;
    std::int64_t boxes = 0;
    std::size_t orders = 0;
    std::uint32_t lastOrder = UINT32_MAX; // an order's lines come together: it is counted once
    std::vector<std::string_view> customers;
    std::vector<std::uint32_t> customerNumbers;
};

// What accepted orders ask of each variant, in the order the variants first appear.
class DemandTally
{
public:
    // Once per accepted order, before its lines.
    void startOrder(const OrderEntry& entry) { m_order = &entry.report; }

    void add(std::uint32_t place, const OrderLineFacts& line)
    {
        if (line.variant >= m_rowOf.size()) m_rowOf.resize(std::max<std::size_t>(line.variant + 1, 2 * m_rowOf.size()), kNone);
        auto& at = m_rowOf[line.variant];
        if (at == kNone) {
            at = std::uint32_t(m_rows.size());
            m_rows.push_back(Demand{&line});
        }
        auto& row = m_rows[at];
        row.thousandths += line.thousandths;
        row.boxes += line.packBoxes;
        if (row.lastOrder == place) return;
        row.lastOrder = place;
        ++row.orders;
        if (m_order->company.empty() ||
            std::find(row.customerNumbers.begin(), row.customerNumbers.end(), m_order->companyNumber) != row.customerNumbers.end())
            return;
        row.customerNumbers.push_back(m_order->companyNumber);
        row.customers.push_back(m_order->company);
    }

    [[nodiscard]] const std::vector<Demand>& rows() const { return m_rows; }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> m_rowOf; // by variant number: its row
    std::vector<Demand> m_rows;
    const OrderReportFacts* m_order = nullptr;
};

Json figure(double value) { return value == std::floor(value) && std::abs(value) < 1e15 ? Json(std::int64_t(value)) : Json(value); }

// A value as sendJson writes it.
void putJson(std::string& text, const Json& value) { text += value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The rows, as the JSON list they make, against each article's Tally stock: the variants of one
// article draw on its stock in the order they first appear, so what the stock covers is counted
// once. Written row by row, so thousands of rows are never one tree.
std::string demandRows(const std::vector<Demand>& demand, const std::unordered_map<std::string_view, const Json*>& articles,
                       const OrderRights& rights, double& toProduce)
{
    std::string rows = "[";
    struct Stock
    {
        std::optional<double> tally;
        double left = 0;
    };
    std::unordered_map<std::string_view, Stock> stocks;
    for (const auto& row : demand) {
        const auto& line = *row.first;
        const double ordered = double(row.thousandths) / 1000.0;
        Json customers = Json::array();
        for (const auto company : row.customers) customers.push_back(company);
        // Each article's stock is read once; its variants draw on what is left of it.
        auto stock = stocks.find(line.articleId);
        if (stock == stocks.end()) {
            const auto article = articles.find(line.articleId);
            const auto figures = article == articles.end() ? StockFigures{} : stockFigures(*article->second, 0);
            stock = stocks.emplace(line.articleId, Stock{figures.tally, figures.tally ? std::max(0.0, *figures.tally) : 0.0}).first;
        }
        double ready = 0, shortfall = 0;
        if (stock->second.tally) {
            ready = std::min(stock->second.left, ordered);
            stock->second.left -= ready;
            shortfall = ordered - ready;
            toProduce += shortfall;
        }
        Row out(15);
        out.add("productId", line.articleId)
            .add("sku", line.sku)
            .add("name", line.name)
            .add("category", line.category)
            .add("size", line.size)
            .add("color", line.color)
            .add("orderedQty", figure(ordered))
            .add("boxes", row.boxes)
            .add("orderCount", row.orders)
            .add("customers", std::move(customers))
            .add("availabilityPolicy", line.policy)
            .add("stockConflict", stock->second.tally && line.policy == "stock_only" && shortfall > 0);
        if (stock->second.tally && rights.stock)
            out.add("tallyStock", figure(*stock->second.tally))
                .add("productReadyQty", figure(ready))
                .add("productShortfallQty", figure(shortfall));
        if (rows.size() > 1) rows += ',';
        putJson(rows, out.done());
    }
    return rows += ']';
}

// Texts in byte order, each once, put in the order of their lower case.
Json sortedTexts(std::vector<std::string_view> list)
{
    std::stable_sort(list.begin(), list.end(), [](std::string_view a, std::string_view b) {
        return lowered(std::string(a)) < lowered(std::string(b));
    });
    Json out = Json::array();
    for (const auto text : list) out.push_back(std::string(text));
    return out;
}

Json sortedTexts(const std::set<std::string_view>& values) { return sortedTexts(std::vector(values.begin(), values.end())); }

Json sortedTexts(const std::map<std::string, std::size_t, std::less<>>& counts)
{
    std::vector<std::string_view> list;
    list.reserve(counts.size());
    for (const auto& named : counts) list.push_back(named.first);
    return sortedTexts(std::move(list));
}

} // namespace

void orderReportRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireOrders(call);
    const auto& user = call.signedIn();
    if (!isOwner(user) && !holds(user, "orders.report")) throw HttpError(403, kNoReport);
    const auto filters = readFilters(call, rights);
    const auto book = context.store.read([&](SqliteDb& db) { return orderBookOf(db, user.workspaceId); });
    const bool everyOrder = seesEveryOrder(user);

    // The listed rows as the JSON lists they make, written row by row.
    std::string orders = "[", items = "[";
    std::size_t orderRows = 0, itemRows = 0;
    // The choices come from every order the user sees, so a chosen one never hides the others;
    // the book keeps them for a user who sees every order.
    const bool bookChoices = everyOrder && filters.customerId.empty();
    std::set<std::string_view> salesmen, agents, brands;
    std::size_t orderCount = 0, lineCount = 0;
    std::int64_t boxes = 0, pieces = 0, money = 0;
    DemandTally demand;
    const auto visit = [&](std::uint32_t place) {
        const auto& entry = book->at(place);
        const auto& order = entry.report;
        if (!everyOrder && !seesOrder(user, entry.document->body)) return;
        if (!bookChoices) {
            if (!order.salesmanName.empty()) salesmen.insert(order.salesmanName);
            if (!order.agentName.empty()) agents.insert(order.agentName);
            brands.insert(order.brands.begin(), order.brands.end());
        }
        if (!orderMatches(entry, filters)) return;
        ++orderCount;
        if (orderRows < kMaxReportOrders) {
            if (orderRows++ > 0) orders += ',';
            putJson(orders, orderRow(entry, rights));
        }
        boxes += std::int64_t(order.totalBoxes);
        money += order.totalPaise.value_or(0);
        const bool accepted = entry.status == kStatusAccepted;
        if (accepted) demand.startOrder(entry);
        std::int64_t orderPieces = 0;
        for (const auto& line : order.lines) {
            if (!lineKept(line, filters)) continue;
            ++lineCount;
            orderPieces += line.thousandths;
            if (itemRows < kMaxReportItems) {
                if (itemRows++ > 0) items += ',';
                putJson(items, itemRow(entry, line, rights));
            }
            if (accepted) demand.add(place, line);
        }
        pieces += orderPieces;
    };
    if (!filters.customerId.empty())
        for (const auto place : book->customerPlaces(filters.customerId)) visit(place);
    else
        for (const auto place : book->newestFirst()) visit(place);
    Json facets = bookChoices ? Json{{"salesmen", sortedTexts(book->choices().salesmen)},
                                     {"agents", sortedTexts(book->choices().agents)},
                                     {"brands", sortedTexts(book->choices().brands)}}
                              : Json{{"salesmen", sortedTexts(salesmen)},
                                     {"agents", sortedTexts(agents)},
                                     {"brands", sortedTexts(brands)}};

    double toProduce = 0;
    std::string demandList = "[]";
    if (!demand.rows().empty()) {
        const auto articles = context.store.read([&](SqliteDb& db) { return workspaceArticles(db, user.workspaceId); });
        std::unordered_map<std::string_view, const Json*> byId;
        for (const auto& document : *articles)
            if (const auto id = document->body.find("id"); id != document->body.end() && id->is_string())
                byId.emplace(id->get_ref<const std::string&>(), &document->body);
        demandList = demandRows(demand.rows(), byId, rights, toProduce);
    }
    Json kpis{{"orderCount", orderCount},
              {"lineCount", lineCount},
              {"totalBoxes", boxes},
              {"totalPieces", figure(double(pieces) / 1000.0)}};
    if (rights.stock) kpis["totalToProduce"] = figure(toProduce);
    if (rights.rates) kpis["totalPaise"] = money;
    // The answer sendJson would write of {orders, items, demand, truncated, facets, kpis}, put
    // together from the lists already written.
    std::string body = "{\"orders\":";
    body.reserve(orders.size() + items.size() + demandList.size() + 4096);
    body += orders += ']';
    body += ",\"items\":";
    body += items += ']';
    body += ",\"demand\":";
    body += demandList;
    body += ",\"truncated\":";
    putJson(body, Json(orderCount > kMaxReportOrders || lineCount > kMaxReportItems));
    body += ",\"facets\":";
    putJson(body, facets);
    body += ",\"kpis\":";
    putJson(body, kpis);
    body += '}';
    call.response.status = 200;
    call.response.set_content(std::move(body), "application/json");
}
