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
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>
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
    std::uint32_t dayFrom = 0, dayTo = 0; // the dates as numbers
};

// How an order's date stands to a filter's `date` (`day` as a number): as their texts compare,
// without reading the record's text when the order's date is written as a day too.
int dayOrder(const OrderReportFacts& order, std::string_view date, std::uint32_t day)
{
    if (order.day != 0) return order.day < day ? -1 : order.day > day ? 1 : 0;
    const auto compared = order.orderDate.compare(date);
    return compared < 0 ? -1 : compared > 0 ? 1 : 0;
}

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
    filters.dayFrom = dayNumber(filters.dateFrom);
    filters.dayTo = dayNumber(filters.dateTo);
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
    if (!filters.dateFrom.empty() && dayOrder(order, filters.dateFrom, filters.dayFrom) < 0) return false;
    if (!filters.dateTo.empty() && dayOrder(order, filters.dateTo, filters.dayTo) > 0) return false;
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

// A value as sendJson writes it.
void putJson(std::string& text, const Json& value) { text += value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A text as sendJson writes it: printable ASCII without a quote or backslash as it is, anything
// else by the library.
void putText(std::string& out, std::string_view value)
{
    static const auto plain = [] {
        std::array<bool, 256> table{};
        for (int byte = 0x20; byte < 0x80; ++byte) table[std::size_t(byte)] = byte != '"' && byte != '\\';
        return table;
    }();
    if (std::all_of(value.begin(), value.end(), [](char c) { return plain[static_cast<unsigned char>(c)]; })) {
        out += '"';
        out += value;
        out += '"';
    } else {
        putJson(out, Json(value));
    }
}

// A row written straight into the answer, each value as sendJson writes it, so that thousands of
// rows are never trees of their own. Its keys are plain and distinct by construction.
class Row
{
public:
    explicit Row(std::string& out) : m_out(out) { m_out += '{'; }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    ~Row() { m_out += '}'; }

    Row& text(const char* key, std::string_view value)
    {
        name(key);
        putText(m_out, value);
        return *this;
    }
    template <typename Whole> requires std::is_integral_v<Whole> && (!std::is_same_v<Whole, bool>)
    Row& whole(const char* key, Whole value)
    {
        name(key);
        char digits[24];
        m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    Row& value(const char* key, const Json& value)
    {
        name(key);
        putJson(m_out, value);
        return *this;
    }
    // `text`, JSON already.
    Row& json(const char* key, std::string_view text)
    {
        name(key);
        m_out += text;
        return *this;
    }

private:
    void name(const char* key)
    {
        if (!m_first) m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }
    std::string& m_out;
    bool m_first = true;
};

void orderRow(std::string& out, const OrderEntry& entry, const OrderRights& rights)
{
    const auto& order = entry.report;
    Row row(out);
    row.text("id", entry.id)
        .text("number", entry.number)
        .text("orderDate", order.orderDate)
        .text("company", order.company)
        .text("city", order.city)
        .text("salesmanName", order.salesmanName)
        .text("agentName", order.agentName)
        .whole("lineCount", order.lineCount)
        .value("totalBoxes", Json(order.totalBoxes))
        .value("totalPieces", Json(order.totalPieces))
        .text("status", entry.status);
    if (!order.version.is_null()) row.value("version", order.version);
    if (rights.rates && order.totalPaise) row.whole("totalPaise", *order.totalPaise);
}

void itemRow(std::string& out, const OrderEntry& entry, const OrderLineFacts& line, const OrderRights& rights)
{
    const auto& order = entry.report;
    Row row(out);
    row.text("orderId", entry.id)
        .text("number", entry.number)
        .text("orderDate", order.orderDate)
        .text("company", order.company)
        .text("city", order.city)
        .text("productId", line.articleId)
        .text("sku", line.sku)
        .text("name", line.name)
        .text("category", line.category)
        .text("size", line.size)
        .text("color", line.color)
        .text("entryMode", line.entryMode)
        .value("quantity", Json(line.quantity))
        .text("unit", line.unit)
        .text("availabilityPolicy", line.policy)
        .text("status", entry.status);
    if (!line.boxes.is_null()) row.value("boxes", line.boxes);
    if (rights.rates) {
        if (line.ratePaise) row.whole("ratePaise", *line.ratePaise);
        if (line.totalPaise) row.whole("totalPaise", *line.totalPaise);
    }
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
    std::vector<std::uint32_t> customers;  // by company number, each once
};

// What accepted orders ask of each variant, in the order the variants first appear.
class DemandTally
{
public:
    // Once per accepted order, before its lines.
    void startOrder(const OrderEntry& entry) { m_order = &entry.report; }

    // What `line` (or the order's lines of its variant, `line` the first of them) asks; the line
    // is read only for a variant not asked for before.
    void add(std::uint32_t place, std::uint32_t variant, const OrderLineFacts& line, std::int64_t thousandths,
             std::int64_t packBoxes)
    {
        if (variant >= m_rowOf.size()) m_rowOf.resize(std::max<std::size_t>(variant + 1, 2 * m_rowOf.size()), kNone);
        auto& at = m_rowOf[variant];
        if (at == kNone) {
            at = std::uint32_t(m_rows.size());
            m_rows.push_back(Demand{&line});
        }
        auto& row = m_rows[at];
        row.thousandths += thousandths;
        row.boxes += packBoxes;
        if (row.lastOrder == place) return;
        row.lastOrder = place;
        ++row.orders;
        const auto company = m_order->companyNumber;
        if (m_order->company.empty() || std::find(row.customers.begin(), row.customers.end(), company) != row.customers.end())
            return;
        row.customers.push_back(company);
        if (company >= m_companies.size()) m_companies.resize(std::max<std::size_t>(company + 1, 2 * m_companies.size()));
        m_companies[company] = m_order->company;
    }

    [[nodiscard]] const std::vector<Demand>& rows() const { return m_rows; }
    // The company of a number the rows name.
    [[nodiscard]] std::string_view company(std::uint32_t number) const { return m_companies[number]; }
    [[nodiscard]] std::size_t companyNumbers() const { return m_companies.size(); }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> m_rowOf; // by variant number: its row
    std::vector<Demand> m_rows;
    std::vector<std::string_view> m_companies; // by company number
    const OrderReportFacts* m_order = nullptr;
};

Json figure(double value) { return value == std::floor(value) && std::abs(value) < 1e15 ? Json(std::int64_t(value)) : Json(value); }

// The rows, as the JSON list they make, against each article's Tally stock: the variants of one
// article draw on its stock in the order they first appear, so what the stock covers is counted
// once. Written row by row, so thousands of rows are never one tree.
std::string demandRows(const DemandTally& demand, const std::unordered_map<std::string_view, const Json*>& articles,
                       const OrderRights& rights, double& toProduce)
{
    std::string rows = "[";
    rows.reserve(demand.rows().size() * 512);
    // Each company as JSON once: rows name the same few customers over and over.
    std::vector<std::string> companies(demand.companyNumbers());
    std::string customers;
    struct Stock
    {
        std::optional<double> tally;
        double left = 0;
    };
    std::unordered_map<std::string_view, Stock> stocks;
    for (const auto& row : demand.rows()) {
        const auto& line = *row.first;
        const double ordered = double(row.thousandths) / 1000.0;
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
        customers = '[';
        for (const auto number : row.customers) {
            auto& company = companies[number];
            if (company.empty()) putText(company, demand.company(number));
            if (customers.size() > 1) customers += ',';
            customers += company;
        }
        customers += ']';
        if (rows.size() > 1) rows += ',';
        Row out(rows);
        out.text("productId", line.articleId)
            .text("sku", line.sku)
            .text("name", line.name)
            .text("category", line.category)
            .text("size", line.size)
            .text("color", line.color)
            .value("orderedQty", figure(ordered))
            .whole("boxes", row.boxes)
            .whole("orderCount", row.orders)
            .json("customers", customers)
            .text("availabilityPolicy", line.policy)
            .value("stockConflict", Json(stock->second.tally && line.policy == "stock_only" && shortfall > 0));
        if (stock->second.tally && rights.stock)
            out.value("tallyStock", figure(*stock->second.tally))
                .value("productReadyQty", figure(ready))
                .value("productShortfallQty", figure(shortfall));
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

// The answer's text for `user` under `filters`, read off `book` against the stock of `articles`.
std::string reportText(const OrderBookRef& book, const Collection& articles, const UserRow& user, const OrderRights& rights,
                       const ReportFilters& filters)
{
    const bool everyOrder = seesEveryOrder(user);

    // The listed rows as the JSON lists they make, written row by row.
    std::string orders = "[", items = "[";
    orders.reserve(kMaxReportOrders * 320);
    items.reserve(kMaxReportItems * 480);
    std::size_t orderRows = 0, itemRows = 0;
    // The choices come from every order the user sees, so a chosen one never hides the others;
    // the book keeps them for a user who sees every order.
    const bool bookChoices = everyOrder && filters.customerId.empty();
    std::set<std::string_view> salesmen, agents, brands;
    std::size_t orderCount = 0, lineCount = 0;
    std::int64_t boxes = 0, pieces = 0, money = 0;
    DemandTally demand;
    const bool everyLine = filters.brand.empty() && filters.policy.empty();
    const auto visit = [&](std::uint32_t place) {
        const auto& entry = book->at(place);
        const auto& order = entry.report;
        if (!everyOrder && !ownsOrder(user, entry)) return;
        if (!bookChoices) {
            if (!order.salesmanName.empty()) salesmen.insert(order.salesmanName);
            if (!order.agentName.empty()) agents.insert(order.agentName);
            brands.insert(order.brands.begin(), order.brands.end());
        }
        if (!orderMatches(entry, filters)) return;
        ++orderCount;
        if (orderRows < kMaxReportOrders) {
            if (orderRows++ > 0) orders += ',';
            orderRow(orders, entry, rights);
        }
        boxes += std::int64_t(order.totalBoxes);
        money += order.totalPaise.value_or(0);
        const bool accepted = order.accepted;
        if (accepted) demand.startOrder(entry);
        if (everyLine && itemRows >= kMaxReportItems) {
            // Every line kept and no more rows listed: the order's sums as the book keeps them.
            lineCount += order.lines.size();
            pieces += order.thousandths;
            if (accepted)
                for (const auto& ask : order.asks)
                    demand.add(place, ask.variant, order.lines[ask.line], ask.thousandths, ask.packBoxes);
            return;
        }
        std::int64_t orderPieces = 0;
        for (const auto& line : order.lines) {
            if (!lineKept(line, filters)) continue;
            ++lineCount;
            orderPieces += line.thousandths;
            if (itemRows < kMaxReportItems) {
                if (itemRows++ > 0) items += ',';
                itemRow(items, entry, line, rights);
            }
            if (accepted) demand.add(place, line.variant, line, line.thousandths, line.packBoxes);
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
        std::unordered_map<std::string_view, const Json*> byId;
        for (const auto& document : articles)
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
    return body;
}

// What decides an answer besides the book and catalogue it is read from: the filters, the
// rights that show money and stock, and whose orders the asker sees (every one, or their own).
std::string answerKey(const ReportFilters& filters, const OrderRights& rights, const UserRow& user)
{
    std::string key;
    const auto put = [&](std::string_view part) { key.append(std::to_string(part.size())).append(1, ':').append(part); };
    for (const auto* part : {&filters.query, &filters.customerId, &filters.status, &filters.salesman, &filters.agent,
                             &filters.brand, &filters.policy, &filters.dateFrom, &filters.dateTo})
        put(*part);
    for (const auto& amount : {filters.amountMin, filters.amountMax}) put(amount ? std::to_string(*amount) : "");
    put(rights.rates ? "rates" : "");
    put(rights.stock ? "stock" : "");
    put(seesEveryOrder(user) ? "" : user.id);
    return key;
}

// An answer as sent: its text, and the same packed on the first asker who takes it so.
struct ReportAnswer
{
    std::string text;
    std::once_flag packing;
    std::string packed;
};

// The latest answers given, each with the book and catalogue it was read from. A write makes a
// new book or catalogue, so an answer read from an older one is never given again; the kept
// answers hold neither, so what a write replaced goes as it would without them.
class ReportAnswers
{
public:
    std::shared_ptr<ReportAnswer> find(const std::string& key, const OrderBookRef& book, const CollectionRef& articles)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
            if (it->key == key && it->readFrom(book, articles)) {
                auto answer = it->answer;
                std::rotate(m_kept.begin(), it, it + 1);
                return answer;
            }
        return nullptr;
    }

    void keep(std::string key, const OrderBookRef& book, const CollectionRef& articles, std::shared_ptr<ReportAnswer> answer)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_kept, [](const Kept& kept) { return kept.book.expired() || kept.articles.expired(); });
        m_kept.insert(m_kept.begin(), Kept{std::move(key), book, book.get(), articles, articles.get(), std::move(answer)});
        if (m_kept.size() > kKept) m_kept.resize(kKept);
        // The latest always stays; older ones only while all fit in the bound.
        std::size_t bytes = 0;
        const auto over = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& kept) {
            bytes += kept.answer->text.size();
            return bytes > kKeptBytes && &kept != &m_kept.front();
        });
        m_kept.erase(over, m_kept.end());
    }

private:
    // Enough for every caller of a workspace to come back to the view they had, and a few filters.
    static constexpr std::size_t kKept = 8;
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;
    struct Kept
    {
        std::string key;
        std::weak_ptr<const OrderBook> book;
        const OrderBook* bookAt;
        std::weak_ptr<const Collection> articles;
        const Collection* articlesAt;
        std::shared_ptr<ReportAnswer> answer;

        // A book or catalogue that went may leave its address to a new one: only a live one counts.
        [[nodiscard]] bool readFrom(const OrderBookRef& now, const CollectionRef& nowArticles) const
        {
            return bookAt == now.get() && articlesAt == nowArticles.get() && !book.expired() && !articles.expired();
        }
    };
    std::mutex m_mutex;
    std::vector<Kept> m_kept; // the latest used first
};

ReportAnswers& reportAnswers()
{
    static ReportAnswers answers;
    return answers;
}

} // namespace

void orderReportRoute(Call& call, ServiceContext& context)
{
    const auto rights = requireOrders(call);
    const auto& user = call.signedIn();
    if (!isOwner(user) && !holds(user, "orders.report")) throw HttpError(403, kNoReport);
    const auto filters = readFilters(call, rights);
    const auto [book, articles] = context.store.read([&](SqliteDb& db) {
        return std::pair{orderBookOf(db, user.workspaceId), workspaceArticles(db, user.workspaceId)};
    });
    const auto key = answerKey(filters, rights, user);
    auto answer = reportAnswers().find(key, book, articles);
    if (!answer) {
        answer = std::make_shared<ReportAnswer>();
        answer->text = reportText(book, *articles, user, rights, filters);
        reportAnswers().keep(key, book, articles, answer);
    }
    if (takesGzip(call)) {
        std::call_once(answer->packing, [&] { answer->packed = gzipped(answer->text); });
        sendPackedJson(call, answer->packed);
    } else {
        call.response.status = 200;
        call.response.set_content(answer->text, "application/json");
    }
}
