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
constexpr std::int64_t kMaxAmountPaise = std::int64_t(1) << 50;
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
    const auto value = decimalText(text, 0, kMaxAmountPaise);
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

std::string text(const Json& record, const char* key) { return storedText(record, key); }

double number(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::optional<std::int64_t> paise(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return wholeNumberIn(*it, -kMaxAmountPaise, kMaxAmountPaise);
}

const Json& linesOf(const Json& order)
{
    static const Json none = Json::array();
    const auto it = order.find("lines");
    return it != order.end() && it->is_array() ? *it : none;
}

std::string linePolicy(const Json& line) { return storedText(line, "availabilityPolicy", "can_produce"); }

// A line the brand and policy filters keep; every line when neither is set.
bool lineKept(const Json& line, const ReportFilters& filters)
{
    if (!line.is_object()) return false;
    if (!filters.brand.empty() && text(line, "category") != filters.brand) return false;
    if (!filters.policy.empty() && linePolicy(line) != filters.policy) return false;
    return true;
}

bool searchMatches(const OrderEntry& entry, const Json& order, const std::string& query)
{
    if (query.empty() || entry.haystack.find(query) != std::string::npos) return true;
    for (const auto& line : linesOf(order))
        if (line.is_object() && (lowered(text(line, "sku")).find(query) != std::string::npos ||
                                 lowered(text(line, "name")).find(query) != std::string::npos))
            return true;
    return false;
}

bool orderMatches(const OrderEntry& entry, const Json& order, const ReportFilters& filters)
{
    if (!filters.status.empty() && entry.status != filters.status) return false;
    const auto date = text(order, "orderDate");
    if (!filters.dateFrom.empty() && date < filters.dateFrom) return false;
    if (!filters.dateTo.empty() && date > filters.dateTo) return false;
    if (!filters.salesman.empty() && text(order, "salesmanName") != filters.salesman) return false;
    if (!filters.agent.empty() && text(order, "agentName") != filters.agent) return false;
    if (filters.amountMin || filters.amountMax) {
        const auto total = paise(order, "totalPaise");
        if (!total || (filters.amountMin && *total < *filters.amountMin) || (filters.amountMax && *total > *filters.amountMax))
            return false;
    }
    if (!filters.brand.empty() || !filters.policy.empty()) {
        const auto& lines = linesOf(order);
        if (std::none_of(lines.begin(), lines.end(), [&](const Json& line) { return lineKept(line, filters); }))
            return false;
    }
    return searchMatches(entry, order, filters.query);
}

Json orderRow(const Json& order, const OrderRights& rights)
{
    Json row{{"id", text(order, "id")},
             {"number", text(order, "number")},
             {"orderDate", text(order, "orderDate")},
             {"company", text(order, "company")},
             {"city", text(order, "city")},
             {"salesmanName", text(order, "salesmanName")},
             {"agentName", text(order, "agentName")},
             {"lineCount", linesOf(order).size()},
             {"totalBoxes", number(order, "totalBoxes")},
             {"totalPieces", number(order, "totalPieces")},
             {"status", text(order, "status")}};
    if (const auto version = order.find("version"); version != order.end() && version->is_number_integer())
        row["version"] = *version;
    if (rights.rates)
        if (const auto total = paise(order, "totalPaise")) row["totalPaise"] = *total;
    return row;
}

Json itemRow(const Json& order, const Json& line, const OrderRights& rights)
{
    Json row{{"orderId", text(order, "id")},
             {"number", text(order, "number")},
             {"orderDate", text(order, "orderDate")},
             {"company", text(order, "company")},
             {"city", text(order, "city")},
             {"productId", lineArticleId(line)},
             {"sku", text(line, "sku")},
             {"name", text(line, "name")},
             {"category", text(line, "category")},
             {"size", text(line, "size")},
             {"color", text(line, "color")},
             {"entryMode", storedText(line, "entryMode", "unit")},
             {"quantity", number(line, "quantity")},
             {"unit", text(line, "unit")},
             {"availabilityPolicy", linePolicy(line)},
             {"status", text(order, "status")}};
    if (const auto boxes = line.find("boxes"); boxes != line.end() && boxes->is_number()) row["boxes"] = *boxes;
    if (rights.rates) {
        if (const auto rate = paise(line, "ratePaise")) row["ratePaise"] = *rate;
        if (const auto total = paise(line, "totalPaise")) row["totalPaise"] = *total;
    }
    return row;
}

// One article variant asked for by accepted orders.
struct Demand
{
    std::string articleId, sku, name, category, size, color, policy;
    std::int64_t thousandths = 0;
    std::int64_t boxes = 0;
    std::size_t orders = 0;
    std::uint32_t lastOrder = UINT32_MAX; // an order's lines come together: it is counted once
    std::vector<std::string> customers;
};

struct DemandKey
{
    std::string articleId, size, color;
    bool operator<(const DemandKey& other) const
    {
        return std::tie(articleId, size, color) < std::tie(other.articleId, other.size, other.color);
    }
};

void addDemand(std::map<DemandKey, std::size_t>& places, std::vector<Demand>& demand, std::uint32_t place, const Json& order,
               const Json& line)
{
    DemandKey key{lineArticleId(line), text(line, "size"), text(line, "color")};
    auto [it, added] = places.emplace(key, demand.size());
    if (added)
        demand.push_back(Demand{key.articleId, text(line, "sku"), text(line, "name"), text(line, "category"), key.size,
                                key.color, linePolicy(line), 0, 0, 0, UINT32_MAX, {}});
    auto& row = demand[it->second];
    row.thousandths += thousandthsOf(number(line, "quantity")).value_or(0);
    if (const auto boxes = line.find("boxes"); boxes != line.end() && boxes->is_number_integer() &&
                                               storedText(line, "entryMode") == "pack")
        row.boxes += boxes->get<std::int64_t>();
    if (row.lastOrder == place) return;
    row.lastOrder = place;
    ++row.orders;
    const auto company = text(order, "company");
    if (!company.empty() && std::find(row.customers.begin(), row.customers.end(), company) == row.customers.end())
        row.customers.push_back(company);
}

Json figure(double value) { return value == std::floor(value) && std::abs(value) < 1e15 ? Json(std::int64_t(value)) : Json(value); }

// The rows against each article's Tally stock: the variants of one article draw on its stock in
// the order they first appear, so what the stock covers is counted once.
Json demandRows(std::vector<Demand>& demand, const std::unordered_map<std::string_view, const Json*>& articles,
                const OrderRights& rights, double& toProduce)
{
    Json rows = Json::array();
    std::unordered_map<std::string, double> left;
    for (const auto& row : demand) {
        const double ordered = double(row.thousandths) / 1000.0;
        Json out{{"productId", row.articleId},
                 {"sku", row.sku},
                 {"name", row.name},
                 {"category", row.category},
                 {"size", row.size},
                 {"color", row.color},
                 {"orderedQty", figure(ordered)},
                 {"boxes", row.boxes},
                 {"orderCount", row.orders},
                 {"customers", row.customers},
                 {"availabilityPolicy", row.policy},
                 {"stockConflict", false}};
        const auto article = articles.find(row.articleId);
        const auto stock = article == articles.end() ? StockFigures{} : stockFigures(*article->second, 0);
        if (stock.tally) {
            auto [free, first] = left.emplace(row.articleId, std::max(0.0, *stock.tally));
            const double ready = std::min(free->second, ordered);
            free->second -= ready;
            const double shortfall = ordered - ready;
            out["stockConflict"] = row.policy == "stock_only" && shortfall > 0;
            toProduce += shortfall;
            if (rights.stock) {
                out["tallyStock"] = figure(*stock.tally);
                out["productReadyQty"] = figure(ready);
                out["productShortfallQty"] = figure(shortfall);
            }
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

Json sortedTexts(const std::set<std::string>& values)
{
    std::vector<std::string> list(values.begin(), values.end());
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
    return Json(list);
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

    Json orders = Json::array(), items = Json::array();
    std::set<std::string> salesmen, agents, brands;
    std::size_t orderCount = 0, lineCount = 0;
    std::int64_t boxes = 0, pieces = 0, money = 0;
    std::map<DemandKey, std::size_t> demandPlaces;
    std::vector<Demand> demand;
    const auto visit = [&](std::uint32_t place) {
        const auto& entry = book->at(place);
        const auto& order = entry.document->body;
        if (!everyOrder && !seesOrder(user, order)) return;
        // The choices come from every order the user sees, so a chosen one never hides the others.
        if (const auto s = text(order, "salesmanName"); !s.empty()) salesmen.insert(s);
        if (const auto a = text(order, "agentName"); !a.empty()) agents.insert(a);
        for (const auto& line : linesOf(order))
            if (line.is_object())
                if (const auto b = text(line, "category"); !b.empty()) brands.insert(b);
        if (!orderMatches(entry, order, filters)) return;
        ++orderCount;
        if (orders.size() < kMaxReportOrders) orders.push_back(orderRow(order, rights));
        boxes += std::int64_t(number(order, "totalBoxes"));
        money += paise(order, "totalPaise").value_or(0);
        const bool accepted = entry.status == kStatusAccepted;
        std::int64_t orderPieces = 0;
        for (const auto& line : linesOf(order)) {
            if (!lineKept(line, filters)) continue;
            ++lineCount;
            orderPieces += thousandthsOf(number(line, "quantity")).value_or(0);
            if (items.size() < kMaxReportItems) items.push_back(itemRow(order, line, rights));
            if (accepted) addDemand(demandPlaces, demand, place, order, line);
        }
        pieces += orderPieces;
    };
    if (!filters.customerId.empty())
        for (const auto place : book->customerPlaces(filters.customerId)) visit(place);
    else
        for (const auto place : book->newestFirst()) visit(place);

    double toProduce = 0;
    Json demandList = Json::array();
    if (!demand.empty()) {
        const auto articles = context.store.read([&](SqliteDb& db) { return workspaceArticles(db, user.workspaceId); });
        std::unordered_map<std::string_view, const Json*> byId;
        for (const auto& document : *articles)
            if (const auto id = document->body.find("id"); id != document->body.end() && id->is_string())
                byId.emplace(id->get_ref<const std::string&>(), &document->body);
        demandList = demandRows(demand, byId, rights, toProduce);
    }
    Json kpis{{"orderCount", orderCount},
              {"lineCount", lineCount},
              {"totalBoxes", boxes},
              {"totalPieces", figure(double(pieces) / 1000.0)}};
    if (rights.stock) kpis["totalToProduce"] = figure(toProduce);
    if (rights.rates) kpis["totalPaise"] = money;
    sendJson(call.response, Json{{"orders", std::move(orders)},
                                 {"items", std::move(items)},
                                 {"demand", std::move(demandList)},
                                 {"truncated", orderCount > kMaxReportOrders || lineCount > kMaxReportItems},
                                 {"facets", Json{{"salesmen", sortedTexts(salesmen)},
                                                 {"agents", sortedTexts(agents)},
                                                 {"brands", sortedTexts(brands)}}},
                                 {"kpis", std::move(kpis)}});
}
