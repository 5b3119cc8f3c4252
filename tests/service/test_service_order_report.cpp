// The stand-in's order report over real HTTP on loopback: its filters, the rows of each mode,
// the demand of accepted orders grouped by article variant against stock, the choices and key
// figures, what a teammate without rates or approval sees, and the bounds of its query.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";
// The identity of an account that initTestCase creates through the service. The same text finds
// its row when the grants are set.
constexpr auto kNoRates = "meera@kesarbagh.example";

// Looks through objects and arrays at every depth, so a test can show that a field is absent from
// a whole answer and not just from the places where it is expected. A key whose value is null
// still counts as held.
bool holdsKey(const Json& value, const char* key)
{
    if (value.is_object()) {
        if (value.contains(key)) return true;
        for (auto it = value.begin(); it != value.end(); ++it)
            if (holdsKey(*it, key)) return true;
    } else if (value.is_array()) {
        for (const auto& inner : value)
            if (holdsKey(inner, key)) return true;
    }
    return false;
}


// An order form's fields as the composer sends them back, with its lines' quantities scaled.
Json formOf(const Json& order, const char* status, double scale)
{
    // Only the keys a line really has are copied, so a line without boxes does not gain a null
    // one. Rates and totals are left out of what is sent. A quantity of 12 with a scale of 2 goes
    // out as 24.0.
    Json lines = Json::array();
    for (const auto& line : order["lines"]) {
        Json sent = Json::object();
        for (const char* key : {"productId", "entryMode", "boxes", "piecesPerBox", "unit", "rateBasis", "size", "color"})
            if (line.contains(key)) sent[key] = line[key];
        sent["quantity"] = line["quantity"].get<double>() * scale;
        lines.push_back(std::move(sent));
    }
    // The delivery date and discount are reset and not copied, and the stock override is set so
    // that scaled quantities are not held back by what is in stock.
    return Json{{"leadId", order["leadId"]}, {"orderDate", order["orderDate"]}, {"deliveryDate", nullptr},
                {"discountBps", 0}, {"overrideStockBlock", true}, {"status", status}, {"lines", std::move(lines)}};
}


// Gives a reference into the record, or to one shared null when the record is not an object or
// lacks the key, so calls can be chained without checks. The reference lives only as long as the
// record, so do not pass a temporary and keep the result.
const Json& member(const Json& record, const char* key)
{
    static const Json none;
    const auto it = record.is_object() ? record.find(key) : record.end();
    return record.is_object() && it != record.end() ? *it : none;
}

// The fallback stands in for a value that is missing or not text. A createdById of 17 therefore
// reads as empty and matches no one, where a plain get would throw.
std::string textIn(const Json& record, const char* key, const std::string& fallback = {})
{
    const auto& value = member(record, key);
    return value.is_string() ? value.get<std::string>() : fallback;
}

std::string lowerCase(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values, which the bytes of
    // non-ASCII text become where char is signed.
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Money the report reads: a whole number of paise within 2^50 either way.
std::optional<std::int64_t> paiseIn(const Json& record, const char* key)
{
    // A real number is accepted when it is whole: 1250.0 gives 1250, while 1250.5, text and a
    // missing field give nothing. The range check comes before the cast, since converting a double
    // too large for the integer type is undefined.
    const auto& value = member(record, key);
    if (!value.is_number()) return std::nullopt;
    const double real = value.get<double>();
    if (real != std::floor(real) || std::abs(real) > double(std::int64_t(1) << 50)) return std::nullopt;
    return value.is_number_float() ? std::int64_t(real) : value.get<std::int64_t>();
}

// Whole values must be written as integers because the answers are compared as text: 12.0 becomes
// 12 and 2.5 stays 2.5. From 1e15 upwards a value stays real, which also keeps 1e21 out of a cast
// it would not fit.
Json wholeOrReal(double value)
{
    return value == std::floor(value) && std::abs(value) < 1e15 ? Json(std::int64_t(value)) : Json(value);
}

// Who asks: the id of the only teammate whose orders they see (empty: every order), and their rights.
struct Asker
{
    // The rights here are only what recounted assumes. They have to agree with the grants of the
    // account behind the cookie, or the two reports differ for the wrong reason.
    QString cookie;
    std::string ownOnly;
    bool rates = true, stock = true;
};

// The report as a plain reading of the stored records gives it: every order form read afresh,
// filtered, listed, and its accepted lines summed against the stock, with none of the service's
// kept facts, numbers or answers.
Json recounted(std::vector<Json> orders, const std::vector<Json>& articles, const Asker& asker,
               const std::map<std::string, std::string>& filter)
{
    // A filter that is absent and one that is empty read the same, so each test below needs only
    // an emptiness check.
    const auto want = [&](const char* key) {
        const auto it = filter.find(key);
        return it == filter.end() ? std::string() : it->second;
    };
    // Newest first, with ties broken by the higher id. This order decides more than the listing:
    // which rows fit under the limits, the order in which variants enter the demand, and so which
    // variant is served first from the stock.
    std::stable_sort(orders.begin(), orders.end(), [](const Json& a, const Json& b) {
        const auto at = textIn(a, "createdAt"), bt = textIn(b, "createdAt");
        return at != bt ? at > bt : textIn(a, "id") > textIn(b, "id");
    });
    // Older records name the customer `customerId` only.
    const auto customerOf = [](const Json& order) { return textIn(order, order.contains("leadId") ? "leadId" : "customerId"); };
    // A line without a policy counts as can_produce, here as well as in the listed items.
    const auto lineKept = [&](const Json& line) {
        return (want("brand").empty() || textIn(line, "category") == want("brand")) &&
               (want("availabilityPolicy").empty() || textIn(line, "availabilityPolicy", "can_produce") == want("availabilityPolicy"));
    };
    Json rows = Json::array(), items = Json::array();
    std::vector<std::string> salesmen, agents, brands;
    // Keeps the order of first appearance and drops empty texts and repeats.
    const auto once = [](std::vector<std::string>& list, const std::string& text) {
        if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    };
    // The sum of one article in one size and colour. Its line is the first accepted one met, which
    // supplies the name, SKU, category and policy of the row. Quantities add up in whole
    // thousandths, so that many fractions do not drift as a running double would.
    struct Variant
    {
        Json line;
        std::int64_t thousandths = 0, boxes = 0;
        std::size_t orders = 0;
        std::vector<std::string> customers;
    };
    std::vector<std::pair<std::string, Variant>> demand; // by article, size and colour, as first asked
    std::size_t orderCount = 0, lineCount = 0;
    std::int64_t boxes = 0, pieces = 0, money = 0;
    for (const auto& order : orders) {
        // An order counts as own when the caller made it or is its salesman. Orders outside the
        // caller's view are skipped before anything is collected, so their names do not reach the
        // choices either.
        const bool own = textIn(order, "createdById") == asker.ownOnly || textIn(order, "salesmanId") == asker.ownOnly;
        if (!asker.ownOnly.empty() && !own) continue;
        if (!want("customerId").empty() && customerOf(order) != want("customerId")) continue;
        std::vector<Json> lines;
        // Entries that are not objects are passed over here, but the row's lineCount below still
        // takes the size of the stored array. With two real lines and one stray text the row says
        // 3 while two items are listed.
        for (const auto& line : member(order, "lines"))
            if (line.is_object()) lines.push_back(line);
        // The choices are gathered after the caller's view and the customer filter but before the
        // others. Choosing a status or a date therefore does not shrink the lists of salesmen,
        // agents and brands.
        once(salesmen, textIn(order, "salesmanName"));
        once(agents, textIn(order, "agentName"));
        for (const auto& line : lines) once(brands, textIn(line, "category"));
        const auto status = textIn(order, "status"), date = textIn(order, "orderDate");
        const auto total = paiseIn(order, "totalPaise");
        if (!want("status").empty() && status != want("status")) continue;
        // Dates compare as text, which works because year, month and day stand in that order at
        // fixed widths. Both ends are included. An order without a date is dropped by dateFrom but
        // passes a dateTo on its own.
        if (!want("dateFrom").empty() && date < want("dateFrom")) continue;
        if (!want("dateTo").empty() && date > want("dateTo")) continue;
        if (!want("salesmanName").empty() && textIn(order, "salesmanName") != want("salesmanName")) continue;
        if (!want("agentName").empty() && textIn(order, "agentName") != want("agentName")) continue;
        // For a caller without rates the amount bounds are ignored, since the rows left over would
        // tell what the totals are. For the others an order without a readable total fails any
        // bound.
        if (asker.rates && (!want("amountMinPaise").empty() || !want("amountMaxPaise").empty()) &&
            (!total || (!want("amountMinPaise").empty() && *total < std::stoll(want("amountMinPaise"))) ||
             (!want("amountMaxPaise").empty() && *total > std::stoll(want("amountMaxPaise")))))
            continue;
        // One matching line is enough to keep the order, and its other lines are then skipped one
        // by one below. An order without lines is dropped as soon as either filter is set, because
        // none_of is true for an empty list.
        if ((!want("brand").empty() || !want("availabilityPolicy").empty()) && std::none_of(lines.begin(), lines.end(), lineKept))
            continue;
        // The line breaks between the fields stop a search from matching across the end of one and
        // the start of the next. The texts of all lines are searched, including those that the
        // brand or policy filter leaves out.
        if (!want("q").empty()) {
            std::string haystack;
            for (const char* key : {"number", "company", "reference", "city", "salesmanName", "contact"})
                haystack += textIn(order, key) + "\n";
            for (const auto& line : lines) haystack += textIn(line, "sku") + "\n" + textIn(line, "name") + "\n";
            if (lowerCase(haystack).find(lowerCase(want("q"))) == std::string::npos) continue;
        }
        ++orderCount;
        Json row{{"id", textIn(order, "id")}, {"number", textIn(order, "number")}, {"orderDate", date},
                 {"company", textIn(order, "company")}, {"city", textIn(order, "city")},
                 {"salesmanName", textIn(order, "salesmanName")}, {"agentName", textIn(order, "agentName")},
                 {"lineCount", member(order, "lines").is_array() ? member(order, "lines").size() : 0},
                 {"totalBoxes", member(order, "totalBoxes").is_number() ? member(order, "totalBoxes").get<double>() : 0.0},
                 {"totalPieces", member(order, "totalPieces").is_number() ? member(order, "totalPieces").get<double>() : 0.0},
                 {"status", status}};
        // A version that is not a whole number, such as 2.5, is left out of the row and not
        // rounded.
        if (member(order, "version").is_number_integer()) row["version"] = member(order, "version");
        if (asker.rates && total) row["totalPaise"] = *total;
        // Only the list stops at 1000 rows. The order count, the totals and the demand go on, so
        // the key figures cover the orders that are not listed.
        if (rows.size() < 1000) rows.push_back(std::move(row));
        // The fraction is cut off for each order before adding: 3.75 boxes show as 3.75 in the row
        // but add 3 to the total. An order's unreadable money adds 0.
        boxes += std::int64_t(member(order, "totalBoxes").is_number() ? member(order, "totalBoxes").get<double>() : 0.0);
        money += total.value_or(0);
        std::vector<std::string> counted; // the variants this order was counted in
        for (const auto& line : lines) {
            if (!lineKept(line)) continue;
            ++lineCount;
            const double quantity = member(line, "quantity").is_number() ? member(line, "quantity").get<double>() : 0.0;
            // 2.5 becomes 2500 and 123456789.125 becomes 123456789125, so sums are exact to three
            // decimals. The listed item keeps the quantity as it was stored.
            const auto thousandths = std::int64_t(std::llround(quantity * 1000.0));
            pieces += thousandths;
            // The older field itemId is used only when productId is not text. An empty productId
            // is kept as it is.
            std::string article = textIn(line, "productId");
            if (!member(line, "productId").is_string()) article = textIn(line, "itemId");
            Json item{{"orderId", textIn(order, "id")}, {"number", textIn(order, "number")}, {"orderDate", date},
                      {"company", textIn(order, "company")}, {"city", textIn(order, "city")}, {"productId", article},
                      {"sku", textIn(line, "sku")}, {"name", textIn(line, "name")}, {"category", textIn(line, "category")},
                      {"size", textIn(line, "size")}, {"color", textIn(line, "color")},
                      {"entryMode", textIn(line, "entryMode", "unit")}, {"quantity", quantity}, {"unit", textIn(line, "unit")},
                      {"availabilityPolicy", textIn(line, "availabilityPolicy", "can_produce")}, {"status", status}};
            // Any number is listed as stored, so 1.25 boxes appear in the item. The demand further
            // down adds whole boxes only, and only from pack lines.
            if (member(line, "boxes").is_number()) item["boxes"] = member(line, "boxes");
            if (asker.rates) {
                if (const auto rate = paiseIn(line, "ratePaise")) item["ratePaise"] = *rate;
                if (const auto sum = paiseIn(line, "totalPaise")) item["totalPaise"] = *sum;
            }
            // The item is copied and not moved because the demand may still need it below. A line
            // beyond the first 2000 is not listed but still counts towards the demand.
            if (items.size() < 2000) items.push_back(item);
            if (status != "Accepted") continue;
            // The separator keeps neighbouring parts apart: size "X" with colour "LRed" and size
            // "XL" with colour "Red" would otherwise share a key.
            const auto key = article + "\x01" + textIn(line, "size") + "\x01" + textIn(line, "color");
            auto it = std::find_if(demand.begin(), demand.end(), [&](const auto& kept) { return kept.first == key; });
            // A variant is added at the end and the list is not sorted later, so the rows stand in
            // the order in which the variants were first met. The stock is handed out in that same
            // order.
            if (it == demand.end()) it = demand.insert(demand.end(), {key, Variant{item}});
            auto& variant = it->second;
            variant.thousandths += thousandths;
            if (member(line, "boxes").is_number_integer() && textIn(line, "entryMode") == "pack")
                variant.boxes += member(line, "boxes").get<std::int64_t>();
            // Two lines of one variant in the same order both add their quantities, but the order
            // is counted once. With lines of 10 and 5 the variant gains 15 pieces and one order.
            if (std::find(counted.begin(), counted.end(), key) != counted.end()) continue;
            counted.push_back(key);
            ++variant.orders;
            once(variant.customers, textIn(order, "company"));
        }
    }
    // The first value is the balance as stored, or empty when it is not known; the second goes
    // down as variants are served.
    std::map<std::string, std::pair<std::optional<double>, double>> stocks; // tally and what is left of it
    for (const auto& article : articles) {
        const auto& stock = member(article, "stock");
        // The first record of an id wins. The entry is made even when its stock is unknown, so a
        // later duplicate cannot supply a balance.
        if (!member(article, "id").is_string() || stocks.count(textIn(article, "id"))) continue;
        auto& kept = stocks[textIn(article, "id")];
        // A negative balance is reported as it is but leaves nothing to hand out: at -5 the tally
        // stays -5 and the remainder starts at 0.
        if (stock.is_object() && textIn(stock, "status") != "unknown" && member(stock, "balance").is_number())
            kept = {member(stock, "balance").get<double>(), std::max(0.0, member(stock, "balance").get<double>())};
    }
    Json demandRows = Json::array();
    double toProduce = 0;
    for (auto& [key, variant] : demand) {
        const auto& line = variant.line;
        // An article without a record gets an empty entry here, so it has no known balance and its
        // demand adds nothing to what must be produced. Both names are references, which is how
        // the next variant of the article sees what is left.
        auto& [tally, left] = stocks[line["productId"].get<std::string>()];
        const double ordered = double(variant.thousandths) / 1000.0;
        double ready = 0, shortfall = 0;
        // The article's stock is shared among its variants in turn. With a balance of 100 and
        // variants of 70 and 50, the first takes 70 and leaves 30; the second gets 30 ready and 20
        // short, so 20 go to production.
        if (tally) {
            ready = std::min(left, ordered);
            left -= ready;
            shortfall = ordered - ready;
            toProduce += shortfall;
        }
        // The conflict flag is set for every caller, while the figures it rests on are added below
        // only for those who may see stock. It needs a known balance, a stock-only policy and a
        // shortfall.
        Json row{{"productId", line["productId"]}, {"sku", line["sku"]}, {"name", line["name"]},
                 {"category", line["category"]}, {"size", line["size"]}, {"color", line["color"]},
                 {"orderedQty", wholeOrReal(ordered)}, {"boxes", variant.boxes}, {"orderCount", variant.orders},
                 {"customers", variant.customers}, {"availabilityPolicy", line["availabilityPolicy"]},
                 {"stockConflict", tally && line["availabilityPolicy"] == "stock_only" && shortfall > 0}};
        // The three figures come together or not at all, so a reader can test for tallyStock
        // alone, as demandAgainstStock does.
        if (tally && asker.stock) {
            row["tallyStock"] = wholeOrReal(*tally);
            row["productReadyQty"] = wholeOrReal(ready);
            row["productShortfallQty"] = wholeOrReal(shortfall);
        }
        demandRows.push_back(std::move(row));
    }
    // The plain sort settles the order of names that differ only in case, and the stable one then
    // ignores case without disturbing it: "b", "a", "A" ends as "A", "a", "b". With the second
    // sort alone the result would depend on the order the names arrived in.
    const auto sorted = [&](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return lowerCase(a) < lowerCase(b); });
        return Json(list);
    };
    Json kpis{{"orderCount", orderCount}, {"lineCount", lineCount}, {"totalBoxes", boxes},
              {"totalPieces", wholeOrReal(double(pieces) / 1000.0)}};
    // The amount to produce would tell about the stock and the sum about the rates, so each is
    // left out entirely, not sent as zero, for a caller without the right.
    if (asker.stock) kpis["totalToProduce"] = wholeOrReal(toProduce);
    if (asker.rates) kpis["totalPaise"] = money;
    // The flag is set only beyond a limit: exactly 1000 orders and 2000 lines are a complete list.
    // It goes by the counts, since the lists themselves stop growing there.
    return Json{{"orders", rows},
                {"items", items},
                {"demand", demandRows},
                {"truncated", orderCount > 1000 || lineCount > 2000},
                {"facets", {{"salesmen", sorted(salesmen)}, {"agents", sorted(agents)}, {"brands", sorted(brands)}}},
                {"kpis", kpis}};
}

} // namespace

// The first tests share the service from initTestCase and only read from it.
// afterWritesAsFromScratch and sameAsARecount change records, so each starts its own service on a
// temporary folder.
class TestServiceOrderReport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QString m_owner, m_staff, m_noRates, m_trainee;

    HttpAnswer get(const QString& path, const QString& cookie) const
    {
        return sendRequest(m_service->apiBase() + path, "GET", QByteArray(), cookie);
    }
    // Anything but a 200 is logged and gives null, so the failing test's output holds the reason
    // the service gave.
    Json report(const QString& query, const QString& cookie) const
    {
        const auto answer = get(QStringLiteral("/order-forms/report") + query, cookie);
        if (answer.status != 200) qWarning() << answer.status << answer.body;
        return answer.status == 200 ? answer.json : Json();
    }
    QString login(const char* identity, const char* password) const
    {
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = login("harish", kOwnerPassword);
        m_trainee = login("pooja", kStaffPassword);
        const Json member{{"name", "Meera Iyer"}, {"email", kNoRates}, {"password", kStaffPassword}};
        // The account has to exist before its grants can be set and before it can sign in. It goes
        // through the service and not the database, so the service stores the password in its own
        // form.
        QCOMPARE(sendRequest(m_service->apiBase() + QStringLiteral("/team"), "POST", jsonBody(member), m_owner).status, 200);
        QVERIFY(changeStandInDatabase(
            m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
            {QString::fromLatin1(kNoRates),
             QStringLiteral("{\"catalogue.rates\":false,\"catalogue.stock\":true,\"orders.report\":true,\"orders.approve\":true}")}));
        // Without orders.approve this teammate sees only their own orders, which
        // whatEachCallerSees relies on.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"),
                                       QStringLiteral("{\"catalogue.rates\":true,\"orders.report\":true}")}));
        // The trainee signed in before losing the right, and the 403 expected later is asked with
        // that same cookie, so grants must count on a session already open.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("pooja"), QStringLiteral("{\"orders.report\":false}")}));
        m_noRates = login(kNoRates, kStaffPassword);
        m_staff = login("farhan", kStaffPassword);
        QVERIFY(!m_owner.isEmpty() && !m_staff.isEmpty() && !m_noRates.isEmpty() && !m_trainee.isEmpty());
    }

    // Without filters: every order once, every line once, the figures counting what is listed.
    void everyOrderAndLine()
    {
        const auto all = report(QString(), m_owner);
        QVERIFY(!all["orders"].empty());
        std::int64_t lines = 0, money = 0;
        std::set<std::string> ids;
        for (const auto& order : all["orders"]) {
            // insert says whether the id was new, so an order listed twice fails here.
            QVERIFY(ids.insert(stringAt(order, "id")).second);
            lines += order["lineCount"].get<std::int64_t>();
            money += order["totalPaise"].get<std::int64_t>();
        }
        // The sums are taken from the rows and compared with the key figures. That only works
        // while nothing is cut off, which the last check of this test confirms.
        QCOMPARE(std::int64_t(all["items"].size()), lines);
        QCOMPARE(all["kpis"]["orderCount"].get<std::size_t>(), all["orders"].size());
        QCOMPARE(all["kpis"]["lineCount"].get<std::int64_t>(), lines);
        QCOMPARE(all["kpis"]["totalPaise"].get<std::int64_t>(), money);
        QVERIFY(all["kpis"].contains("totalToProduce"));
        for (const char* facet : {"salesmen", "agents", "brands"}) QVERIFY2(!all["facets"][facet].empty(), facet);
        for (const auto& item : all["items"]) QVERIFY(ids.count(stringAt(item, "orderId")));
        QCOMPARE(all["truncated"], Json(false));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");   // the order row's field every row must hold ...
        QTest::addColumn<QString>("value"); // ... with this value; empty: just fewer or as many
        QTest::newRow("status") << QStringLiteral("?status=Accepted") << "status" << "Accepted";
        // The plus sign stands for a space in the query, so this row also tests the decoding: read
        // literally it would name no known status.
        QTest::newRow("pending, encoded") << QStringLiteral("?status=Pending+approval") << "status" << "Pending approval";
        QTest::newRow("salesman") << QStringLiteral("?salesmanName=Farhan+Qureshi") << "salesmanName" << "Farhan Qureshi";
        QTest::newRow("all statuses") << QStringLiteral("?status=All") << "" << "";
        QTest::newRow("search") << QStringLiteral("?q=SO") << "" << "";
    }
    void filters()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto all = report(QString(), m_owner);
        const auto some = report(query, m_owner);
        QVERIFY(!some["orders"].empty());
        QVERIFY(some["orders"].size() <= all["orders"].size());
        // Rows without a key only ask that something is found and that it is no more than the
        // unfiltered report holds.
        if (!key.isEmpty())
            for (const auto& order : some["orders"]) QCOMPARE(stringAt(order, qPrintable(key)), value.toStdString());
    }

    // Customer and dates together, amounts, brand and policy narrow the lines too.
    void customerDatesAmountsAndLines()
    {
        const auto all = report(QString(), m_owner);
        const auto& first = all["orders"][0];
        const auto date = QString::fromStdString(stringAt(first, "orderDate"));
        // The report row does not carry the customer's id, so the full order is read to learn it.
        const auto full = get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(first, "id")), m_owner).json;
        const auto customer = QString::fromStdString(stringAt(full, "leadId"));
        // The one date fills both ends, so the order is found only if both bounds are inclusive.
        // The customer and the date go in with a single arg call, so neither text is searched for
        // further place markers.
        const auto one = report(QStringLiteral("?customerId=%1&dateFrom=%2&dateTo=%2").arg(customer, date), m_owner);
        QVERIFY(!one["orders"].empty());
        for (const auto& order : one["orders"]) {
            QCOMPARE(stringAt(order, "company"), stringAt(first, "company"));
            QCOMPARE(stringAt(order, "orderDate"), date.toStdString());
        }
        // The same holds for money: the lowest and highest amount are both the order's own total,
        // which leaves exact matches only.
        const auto total = first["totalPaise"].get<std::int64_t>();
        const auto band = report(QStringLiteral("?amountMinPaise=%1&amountMaxPaise=%1").arg(total), m_owner);
        QVERIFY(!band["orders"].empty());
        for (const auto& order : band["orders"]) QCOMPARE(order["totalPaise"].get<std::int64_t>(), total);
        const auto brand = QString::fromStdString(all["facets"]["brands"][0].get<std::string>());
        // The brand is free text from the answer and may hold spaces or signs with a meaning in a
        // query, so it is encoded first.
        const auto branded = report(QStringLiteral("?brand=") + QUrl::toPercentEncoding(brand), m_owner);
        QVERIFY(!branded["items"].empty());
        for (const auto& item : branded["items"]) QCOMPARE(stringAt(item, "category"), brand.toStdString());
        const auto stockOnly = report(QStringLiteral("?availabilityPolicy=stock_only"), m_owner);
        for (const auto& item : stockOnly["items"]) QCOMPARE(stringAt(item, "availabilityPolicy"), std::string("stock_only"));
        for (const auto& row : stockOnly["demand"]) QCOMPARE(stringAt(row, "availabilityPolicy"), std::string("stock_only"));
    }

    // Accepted lines summed by article, size and colour; the article's stock covers its variants once.
    void demandAgainstStock()
    {
        const auto all = report(QString(), m_owner);
        // The demand is summed a second time from the listed items. This needs the complete list,
        // so it suits the small workspace of this service and not one beyond the limits.
        std::map<std::tuple<std::string, std::string, std::string>, double> ordered;
        for (const auto& item : all["items"])
            if (stringAt(item, "status") == "Accepted")
                ordered[{stringAt(item, "productId"), stringAt(item, "size"), stringAt(item, "color")}] += item["quantity"].get<double>();
        QVERIFY(!ordered.empty());
        // Equal sizes together with every row's key being found among the sums mean that no
        // variant is missing.
        QCOMPARE(all["demand"].size(), ordered.size());
        std::map<std::string, double> readyOf;
        double toProduce = 0;
        bool stocked = false;
        for (const auto& row : all["demand"]) {
            const auto key = std::tuple{stringAt(row, "productId"), stringAt(row, "size"), stringAt(row, "color")};
            QVERIFY(ordered.count(key));
            QCOMPARE(row["orderedQty"].get<double>(), ordered[key]);
            QVERIFY(row["orderCount"].get<int>() >= 1);
            QVERIFY(!row["customers"].empty());
            // A row of an article with no known balance carries no stock figures, so there is
            // nothing more to check. The flag makes sure that at least one row had them; otherwise
            // the loop could pass without testing any stock.
            if (!row.contains("tallyStock")) continue;
            stocked = true;
            const double ready = row["productReadyQty"].get<double>(), shortfall = row["productShortfallQty"].get<double>();
            QCOMPARE(ready + shortfall, row["orderedQty"].get<double>());
            readyOf[std::get<0>(key)] += ready;
            // What is ready is summed over the variants of an article. If each variant were
            // measured against the full balance, 70 and 50 from a stock of 100 would add up to 120
            // and fail here.
            QVERIFY(readyOf[std::get<0>(key)] <= std::max(0.0, row["tallyStock"].get<double>()));
            QCOMPARE(row["stockConflict"].get<bool>(), stringAt(row, "availabilityPolicy") == "stock_only" && shortfall > 0);
            toProduce += shortfall;
        }
        QVERIFY(stocked);
        QCOMPARE(all["kpis"]["totalToProduce"].get<double>(), toProduce);
    }

    // Without catalogue.rates: no money anywhere and the amount filters do nothing; an approver
    // sees every order, a teammate without approval only their own; without the right, nothing.
    void whatEachCallerSees()
    {
        const auto owners = report(QString(), m_owner);
        const auto noRates = report(QString(), m_noRates);
        QCOMPARE(noRates["orders"].size(), owners["orders"].size());
        // Both names are looked for at every depth, so the rows, the items and the key figures are
        // covered in one go.
        for (const char* key : {"totalPaise", "ratePaise"}) QVERIFY2(!holdsKey(noRates, key), key);
        // A floor of 999999999999 paise has to leave the number of rows unchanged, which shows
        // that the filter was ignored and not applied.
        const auto probed = report(QStringLiteral("?amountMinPaise=999999999999"), m_noRates);
        QCOMPARE(probed["orders"].size(), owners["orders"].size());

        const auto staff = report(QString(), m_staff);
        QVERIFY(!staff["orders"].empty());
        QVERIFY(staff["orders"].size() < owners["orders"].size());
        for (const auto& order : staff["orders"]) QCOMPARE(stringAt(order, "salesmanName"), std::string("Farhan Qureshi"));
        QCOMPARE(get(QStringLiteral("/order-forms/report"), m_trainee).status, 403);
    }

    // The report of a service that followed writes order form by order form is the one a service
    // reading the same records afresh gives, byte for byte, for every filter and caller.
    void afterWritesAsFromScratch()
    {
        QTemporaryDir root;
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // The folder belongs to the test and outlives each service, and the options are kept, so a
        // second service can start on the same records.
        options.dataRoot = root.path();
        auto service = std::make_unique<StandInService>(options);
        QVERIFY2(service->started(), qPrintable(service->failure()));
        const auto base = service->apiBase();
        // The address is asked for at each call and not remembered, because sameAfresh puts
        // another service in place of this one.
        const auto signIn = [&](const char* who) {
            return signInAt(service->apiBase(), QString::fromLatin1(who), QString::fromLatin1(who == std::string("harish") ? kOwnerPassword : kStaffPassword))
                .sessionCookie();
        };
        QString owner = signIn("harish");
        QVERIFY(!owner.isEmpty());
        // The owner's cookie is captured by reference, so after a restart the requests go out with
        // the new session.
        const auto send = [&](const QString& path, const QByteArray& method, const Json& body) {
            return sendRequest(service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), owner);
        };
        const auto full = [&](const std::string& id) { return send(QStringLiteral("/order-forms/") + QString::fromStdString(id), "GET", nullptr).json; };
        const QStringList queries{QString(), QStringLiteral("?status=Accepted"), QStringLiteral("?q=so"),
                                  QStringLiteral("?customerId=cus-0003"), QStringLiteral("?availabilityPolicy=stock_only"),
                                  QStringLiteral("?dateFrom=2026-12-01")};
        // A failed request leaves its status number in the list in place of a body, so every query
        // keeps its position for the comparison by index.
        const auto answers = [&](const QString& cookie) {
            QList<QByteArray> out;
            for (const auto& query : queries) {
                const auto answer = sendRequest(service->apiBase() + QStringLiteral("/order-forms/report") + query, "GET", QByteArray(), cookie);
                out.push_back(answer.status == 200 ? answer.body : QByteArray::number(answer.status));
            }
            return out;
        };
        // Asking before the writes makes the service work out these answers once, so the later
        // ones show whether it brings them up to date.
        const auto before = answers(owner);

        const auto rows = send(QStringLiteral("/order-forms/report"), "GET", nullptr).json["orders"];
        std::vector<std::string> accepted, pending;
        for (const auto& row : rows) {
            if (stringAt(row, "status") == "Accepted") accepted.push_back(stringAt(row, "id"));
            if (stringAt(row, "status") == "Pending approval") pending.push_back(stringAt(row, "id"));
        }
        // Three accepted orders are needed because each has a different fate: the first is the
        // model for new ones, the second is partly dispatched and the third is deleted.
        QVERIFY(accepted.size() >= 3 && !pending.empty());
        // A new order from an accepted one's lines, twice their quantities, then accepted.
        const auto model = full(accepted[0]);
        auto form = formOf(model, "Pending approval", 2);
        form["agentName"] = "Naya Agency";
        // An expected version of 0 goes with an id that does not exist yet; the edits further down
        // send the version just read.
        const Json created{{"id", "ord-report-new"}, {"mutationId", "mut-report-new"}, {"expectedVersion", 0}, {"form", form}};
        QCOMPARE(send(QStringLiteral("/order-forms"), "POST", created).status, 200);
        // Read back for its version, which the decision must carry.
        const auto fresh = full("ord-report-new");
        QCOMPARE(send(QStringLiteral("/order-forms/ord-report-new/decision"), "POST",
                      Json{{"decision", "accept"}, {"expectedVersion", fresh["version"]}}).status,
                 200);
        // A waiting order's quantities changed.
        const auto waiting = full(pending[0]);
        QCOMPARE(send(QStringLiteral("/order-forms/") + QString::fromStdString(pending[0]), "PUT",
                      Json{{"mutationId", "mut-report-edit"}, {"expectedVersion", waiting["version"]},
                           {"form", formOf(waiting, "Pending approval", 3)}})
                     .status,
                 200);
        // An agent named by one draft only, then by none.
        auto draft = formOf(model, "Draft", 1);
        draft["agentName"] = "Pal Bhar Agency";
        QCOMPARE(send(QStringLiteral("/order-forms"), "POST",
                      Json{{"id", "ord-report-draft"}, {"mutationId", "mut-report-draft"}, {"expectedVersion", 0}, {"form", draft}})
                     .status,
                 200);
        // The draft was the only order to name this agent, so the choices must lose the name
        // again. A list that only ever gained names would keep it.
        draft["agentName"] = "";
        QCOMPARE(send(QStringLiteral("/order-forms/ord-report-draft"), "PUT",
                      Json{{"mutationId", "mut-report-undraft"}, {"expectedVersion", full("ord-report-draft")["version"]}, {"form", draft}})
                     .status,
                 200);
        // An accepted order partly dispatched.
        QCOMPARE(send(QStringLiteral("/order-forms/") + QString::fromStdString(accepted[1]) + QStringLiteral("/status"), "PATCH",
                      Json{{"status", "Partially dispatched"}, {"expectedVersion", full(accepted[1])["version"]}})
                     .status,
                 200);
        const auto followed = answers(owner);
        // If the answers had not changed at all, comparing them with a fresh service would prove
        // nothing about the writes.
        QVERIFY(followed != before);
        const auto agents = Json::parse(followed[0].toStdString())["facets"]["agents"];
        QVERIFY(std::find(agents.begin(), agents.end(), Json("Naya Agency")) != agents.end());
        QVERIFY(std::find(agents.begin(), agents.end(), Json("Pal Bhar Agency")) == agents.end());
        // Each answer against a service started afresh on the same records, for the owner and a
        // salesman who sees only his own.
        const auto sameAfresh = [&](const QList<QByteArray>& ownerSaw, const QList<QByteArray>& staffSaw) {
            // The old service is destroyed before the next is built. Assigning straight over it
            // would create the second one while the first still had the same folder.
            service.reset();
            service = std::make_unique<StandInService>(options);
            QVERIFY2(service->started(), qPrintable(service->failure()));
            owner = signIn("harish");
            const auto afresh = answers(owner);
            const auto afreshStaff = answers(signIn("farhan"));
            for (int i = 0; i < queries.size(); ++i) {
                QVERIFY2(ownerSaw[i] == afresh[i], qPrintable(queries[i]));
                QVERIFY2(staffSaw[i] == afreshStaff[i], qPrintable(queries[i]));
            }
        };
        const auto staff = signIn("farhan");
        QVERIFY(!staff.isEmpty());
        // The teammate's answers are worked out as an argument, so they come from the service that
        // followed the writes, before sameAfresh replaces it.
        sameAfresh(followed, answers(staff));
        // A failed check inside the lambda returns from the lambda only, so the test has to look
        // for itself and stop.
        if (QTest::currentTestFailed()) return;
        // An accepted order deleted.
        QCOMPARE(send(QStringLiteral("/order-forms/") + QString::fromStdString(accepted[2]) + QStringLiteral("?expectedVersion=") +
                          QString::number(full(accepted[2])["version"].get<std::int64_t>()),
                      "DELETE", nullptr)
                     .status,
                 200);
        // The service that took the deletion had already answered these reports, so the order must
        // leave answers it has given before. Both lists are again gathered before the restart.
        sameAfresh(answers(owner), answers(signIn("farhan")));
    }


    // Byte for byte what a plain reading of the stored records gives, for a table of filters and
    // callers who see every order or their own, with and without money and stock; asked twice,
    // and again after a write. The workspace holds more than one answer lists, and records
    // spoiled behind the service with texts that need escaping, numbers that are not whole and
    // a maker's id that is not text (which names no one rather than failing the report).
    void sameAsARecount()
    {
        QTemporaryDir root;
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.dataRoot = root.path();
        // With 1200 orders the 1000 rows of an answer are exceeded, so the limit and the truncated
        // flag are compared too.
        options.extraArgs << QStringLiteral("--orders") << QStringLiteral("1200");
        // Declared after the folder and so destroyed before it: the service is gone when the
        // folder is removed.
        StandInService service(options);
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto base = service.apiBase();
        const auto change = [&](const char* sql, const QStringList& values) {
            return changeStandInDatabase(root.path(), sql, values);
        };
        QVERIFY(change("UPDATE users SET grants = ?2 WHERE username = ?1",
                       {QStringLiteral("farhan"),
                        QStringLiteral("{\"catalogue.rates\":true,\"catalogue.stock\":false,\"orders.report\":true}")}));
        QVERIFY(change("UPDATE users SET grants = ?2 WHERE username = ?1",
                       {QStringLiteral("pooja"), QStringLiteral("{\"catalogue.rates\":false,\"catalogue.stock\":true,"
                                                                "\"orders.report\":true,\"orders.approve\":true}")}));
        // The value passes through json(), so 2.5 is stored as a number and a quoted text as text;
        // bound directly, each would be stored as a string. The path [#] points one past the end
        // of the array and so appends an entry.
        const char* spoil = "UPDATE documents SET body = json_set(body, ?2, json(?3)) WHERE kind = 'order' AND id = ?1";
        const std::vector<QStringList> spoiled{
            {QStringLiteral("ord-0001"), QStringLiteral("$.company"), QStringLiteral("\"\u015ar\u012b \\\"Textiles\\\" \u20b9\"")},
            {QStringLiteral("ord-0001"), QStringLiteral("$.city"), QStringLiteral("\"back\\\\slash\\tTab\"")},
            {QStringLiteral("ord-0001"), QStringLiteral("$.lines[0].name"), QStringLiteral("\"ctl\\u0001\\u001f\\u007f \U0001f9f5 </b>\"")},
            {QStringLiteral("ord-0001"), QStringLiteral("$.lines[0].color"), QStringLiteral("\"M\u00e9lange / \u0928\u0940\u0932\u093e\"")},
            {QStringLiteral("ord-0002"), QStringLiteral("$.city"), QStringLiteral("\"\\\"Quoted\\\" Road\"")},
            {QStringLiteral("ord-0002"), QStringLiteral("$.lines[0].sku"), QStringLiteral("\"KID\\\\01\"")},
            {QStringLiteral("ord-0002"), QStringLiteral("$.lines[0].quantity"), QStringLiteral("2.5")},
            {QStringLiteral("ord-0002"), QStringLiteral("$.lines[0].boxes"), QStringLiteral("1.25")},
            {QStringLiteral("ord-0002"), QStringLiteral("$.version"), QStringLiteral("2.5")},
            {QStringLiteral("ord-0003"), QStringLiteral("$.totalBoxes"), QStringLiteral("3.75")},
            {QStringLiteral("ord-0003"), QStringLiteral("$.totalPieces"), QStringLiteral("1e21")},
            {QStringLiteral("ord-0003"), QStringLiteral("$.lines[1].quantity"), QStringLiteral("123456789.125")},
            {QStringLiteral("ord-0003"), QStringLiteral("$.lines[#]"), QStringLiteral("\"not a line\"")},
            {QStringLiteral("ord-0005"), QStringLiteral("$.createdById"), QStringLiteral("17")},
            {QStringLiteral("ord-0004"), QStringLiteral("$.agentName"), QStringLiteral("\"\u0906\u0930\u0924\u0940 Agency\"")},
        };
        // These changes go straight to the records, so they must be in place before the first
        // report is asked for.
        for (const auto& values : spoiled) QVERIFY2(change(spoil, values), qPrintable(values.join(QLatin1Char(' '))));

        const auto signIn = [&](const char* who, const char* password) {
            return signInAt(base, QString::fromLatin1(who), QString::fromLatin1(password)).sessionCookie();
        };
        // The flags repeat the grants set above, and user-staff is the id that recounted looks for
        // among an order's maker and salesman. The third caller may approve, so the own-orders
        // limit stays empty.
        const std::vector<Asker> askers{{signIn("harish", kOwnerPassword), "", true, true},
                                        {signIn("farhan", kStaffPassword), "user-staff", true, false},
                                        {signIn("pooja", kStaffPassword), "", false, true}};
        for (const auto& asker : askers) QVERIFY(!asker.cookie.isEmpty());
        // Each key serves twice, as the name in the query and as the name recounted looks up, so a
        // misspelt one would be ignored there and go unnoticed on that side. The amounts are in
        // paise: 500000 is 5,000 rupees.
        const std::vector<std::map<std::string, std::string>> filters{
            {},
            {{"status", "Accepted"}},
            {{"q", "so-01"}},
            {{"customerId", "cus-0003"}},
            {{"customerId", "cus-0003"}, {"dateFrom", "2026-06-01"}, {"dateTo", "2026-12-31"}},
            {{"dateTo", "2026-03-31"}},
            {{"brand", "Jeans"}, {"availabilityPolicy", "can_produce"}},
            {{"availabilityPolicy", "stock_only"}},
            {{"amountMinPaise", "500000"}, {"amountMaxPaise", "5000000"}},
            {{"salesmanName", "Farhan Qureshi"}, {"status", "Pending approval"}},
            {{"q", "textiles"}},
        };
        const auto queryOf = [](const std::map<std::string, std::string>& filter) {
            QUrlQuery query;
            for (const auto& [key, value] : filter)
                query.addQueryItem(QString::fromStdString(key), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value))));
            return filter.empty() ? QString() : QStringLiteral("?") + query.toString(QUrl::FullyEncoded);
        };
        const auto compareAll = [&](const char* round) {
            // The records are read anew in every round. After a write the recount thus works from
            // the changed bodies and not from those of the round before.
            std::vector<Json> orders, articles;
            for (auto& record : standInRecords(root.path(), "order")) orders.push_back(std::move(record.body));
            for (auto& record : standInRecords(root.path(), "article")) articles.push_back(std::move(record.body));
            QVERIFY(orders.size() > 1200);
            for (std::size_t a = 0; a < askers.size(); ++a)
                for (const auto& filter : filters) {
                    const auto query = queryOf(filter);
                    const auto answer = sendRequest(base + QStringLiteral("/order-forms/report") + query, "GET", QByteArray(),
                                                    askers[a].cookie);
                    // Compact text without escaping of non-ASCII letters. Invalid UTF-8 is
                    // replaced, since the default handler would throw and end the test without
                    // saying which query was at fault.
                    const auto expected = recounted(orders, articles, askers[a], filter).dump(-1, ' ', false, Json::error_handler_t::replace);
                    const auto where = QStringLiteral("%1, caller %2, %3").arg(QLatin1String(round)).arg(a).arg(query);
                    QCOMPARE(answer.status, 200);
                    // The whole bodies are compared, so a number written as 12.0 instead of 12 or
                    // a differently escaped letter fails even though the values are equal. The
                    // message names the round, the caller and the query.
                    QVERIFY2(answer.body.toStdString() == expected, qPrintable(where));
                }
        };
        compareAll("first");
        // The checks in compareAll return from the lambda only, so without this the test would
        // carry on after a mismatch.
        if (QTest::currentTestFailed()) return;
        // Asked for unpacked, after the same answer went out packed: the same text.
        const auto plain = sendRequest(base + QStringLiteral("/order-forms/report"), "GET", QByteArray(), askers[0].cookie,
                                       {{"Accept-Encoding", "identity"}});
        QCOMPARE(plain.status, 200);
        // No encoding header may be present, as the body was asked for unpacked.
        QVERIFY(plain.header("Content-Encoding").isEmpty());
        QCOMPARE(plain.body, sendRequest(base + QStringLiteral("/order-forms/report"), "GET", QByteArray(), askers[0].cookie).body);
        // Nothing was written in between, so an answer the service may have kept has to be the
        // same as one freshly worked out.
        compareAll("again");
        if (QTest::currentTestFailed()) return;
        // A change through the service: an accepted order partly dispatched leaves the demand.
        const auto owner = askers[0].cookie;
        const auto accepted = sendRequest(base + QStringLiteral("/order-forms/report?status=Accepted"), "GET", QByteArray(), owner).json;
        QVERIFY(!accepted["orders"].empty());
        const auto moved = QString::fromStdString(stringAt(accepted["orders"][0], "id"));
        // The version comes from the order itself. The report leaves it out when it is not a whole
        // number.
        const auto version = sendRequest(base + QStringLiteral("/order-forms/") + moved, "GET", QByteArray(), owner).json["version"];
        QCOMPARE(sendRequest(base + QStringLiteral("/order-forms/") + moved + QStringLiteral("/status"), "PATCH",
                             jsonBody(Json{{"status", "Partially dispatched"}, {"expectedVersion", version}}), owner)
                     .status,
                 200);
        // The order just moved was accepted, so its lines leave the demand and the stock they had
        // taken passes to later variants. An answer kept from before the write would differ here.
        compareAll("after a write");
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("long search") << QStringLiteral("?q=") + QString(300, QLatin1Char('a'));
        // The query holds the encoded form, so the character appears only once the service has
        // decoded the text.
        QTest::newRow("control character") << QStringLiteral("?q=a%01b");
        QTest::newRow("unknown status") << QStringLiteral("?status=Shipped");
        QTest::newRow("unknown policy") << QStringLiteral("?availabilityPolicy=none");
        // The text has the shape of a date, but there is no month 13 and no day 40, so checking
        // the pattern alone would let it through.
        QTest::newRow("not a date") << QStringLiteral("?dateFrom=2026-13-40");
        QTest::newRow("amount text") << QStringLiteral("?amountMinPaise=abc");
        QTest::newRow("amount fraction") << QStringLiteral("?amountMaxPaise=1.5");
        // The digits are valid but the number is beyond a 64-bit integer, whose highest value is
        // 9223372036854775807. It must be refused and not wrapped or cut to the limit.
        QTest::newRow("amount huge") << QStringLiteral("?amountMaxPaise=99999999999999999999999");
    }
    void bounds()
    {
        QFETCH(QString, query);
        // Asked as the owner, who may see the report, so a 400 speaks about the query and not
        // about rights.
        QCOMPARE(get(QStringLiteral("/order-forms/report") + query, m_owner).status, 400);
    }
};

// Starts a QCoreApplication only, so the test needs no display; it uses the event loop and the
// network but no windows.
QTEST_GUILESS_MAIN(TestServiceOrderReport)
#include "test_service_order_report.moc"
