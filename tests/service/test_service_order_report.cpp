// The stand-in's order report over real HTTP on loopback: its filters, the rows of each mode,
// the demand of accepted orders grouped by article variant against stock, the choices and key
// figures, what a teammate without rates or approval sees, and the bounds of its query.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QtTest>

#include <map>
#include <set>
#include <tuple>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";
constexpr auto kNoRates = "meera@kesarbagh.example";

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


} // namespace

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
        QCOMPARE(sendRequest(m_service->apiBase() + QStringLiteral("/team"), "POST", jsonBody(member), m_owner).status, 200);
        QVERIFY(changeStandInDatabase(
            m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
            {QString::fromLatin1(kNoRates),
             QStringLiteral("{\"catalogue.rates\":false,\"catalogue.stock\":true,\"orders.report\":true,\"orders.approve\":true}")}));
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"),
                                       QStringLiteral("{\"catalogue.rates\":true,\"orders.report\":true}")}));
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
            QVERIFY(ids.insert(stringAt(order, "id")).second);
            lines += order["lineCount"].get<std::int64_t>();
            money += order["totalPaise"].get<std::int64_t>();
        }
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
        if (!key.isEmpty())
            for (const auto& order : some["orders"]) QCOMPARE(stringAt(order, qPrintable(key)), value.toStdString());
    }

    // Customer and dates together, amounts, brand and policy narrow the lines too.
    void customerDatesAmountsAndLines()
    {
        const auto all = report(QString(), m_owner);
        const auto& first = all["orders"][0];
        const auto date = QString::fromStdString(stringAt(first, "orderDate"));
        const auto full = get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(first, "id")), m_owner).json;
        const auto customer = QString::fromStdString(stringAt(full, "leadId"));
        const auto one = report(QStringLiteral("?customerId=%1&dateFrom=%2&dateTo=%2").arg(customer, date), m_owner);
        QVERIFY(!one["orders"].empty());
        for (const auto& order : one["orders"]) {
            QCOMPARE(stringAt(order, "company"), stringAt(first, "company"));
            QCOMPARE(stringAt(order, "orderDate"), date.toStdString());
        }
        const auto total = first["totalPaise"].get<std::int64_t>();
        const auto band = report(QStringLiteral("?amountMinPaise=%1&amountMaxPaise=%1").arg(total), m_owner);
        QVERIFY(!band["orders"].empty());
        for (const auto& order : band["orders"]) QCOMPARE(order["totalPaise"].get<std::int64_t>(), total);
        const auto brand = QString::fromStdString(all["facets"]["brands"][0].get<std::string>());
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
        std::map<std::tuple<std::string, std::string, std::string>, double> ordered;
        for (const auto& item : all["items"])
            if (stringAt(item, "status") == "Accepted")
                ordered[{stringAt(item, "productId"), stringAt(item, "size"), stringAt(item, "color")}] += item["quantity"].get<double>();
        QVERIFY(!ordered.empty());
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
            if (!row.contains("tallyStock")) continue;
            stocked = true;
            const double ready = row["productReadyQty"].get<double>(), shortfall = row["productShortfallQty"].get<double>();
            QCOMPARE(ready + shortfall, row["orderedQty"].get<double>());
            readyOf[std::get<0>(key)] += ready;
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
        for (const char* key : {"totalPaise", "ratePaise"}) QVERIFY2(!holdsKey(noRates, key), key);
        const auto probed = report(QStringLiteral("?amountMinPaise=999999999999"), m_noRates);
        QCOMPARE(probed["orders"].size(), owners["orders"].size());

        const auto staff = report(QString(), m_staff);
        QVERIFY(!staff["orders"].empty());
        QVERIFY(staff["orders"].size() < owners["orders"].size());
        for (const auto& order : staff["orders"]) QCOMPARE(stringAt(order, "salesmanName"), std::string("Farhan Qureshi"));
        QCOMPARE(get(QStringLiteral("/order-forms/report"), m_trainee).status, 403);
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("long search") << QStringLiteral("?q=") + QString(300, QLatin1Char('a'));
        QTest::newRow("control character") << QStringLiteral("?q=a%01b");
        QTest::newRow("unknown status") << QStringLiteral("?status=Shipped");
        QTest::newRow("unknown policy") << QStringLiteral("?availabilityPolicy=none");
        QTest::newRow("not a date") << QStringLiteral("?dateFrom=2026-13-40");
        QTest::newRow("amount text") << QStringLiteral("?amountMinPaise=abc");
        QTest::newRow("amount fraction") << QStringLiteral("?amountMaxPaise=1.5");
        QTest::newRow("amount huge") << QStringLiteral("?amountMaxPaise=99999999999999999999999");
    }
    void bounds()
    {
        QFETCH(QString, query);
        QCOMPARE(get(QStringLiteral("/order-forms/report") + query, m_owner).status, 400);
    }
};

QTEST_GUILESS_MAIN(TestServiceOrderReport)
#include "test_service_order_report.moc"
