// The stand-in's order report over real HTTP on loopback: its filters, the rows of each mode,
// the demand of accepted orders grouped by article variant against stock, the choices and key
// figures, what a teammate without rates or approval sees, and the bounds of its query.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QTemporaryDir>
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


// An order form's fields as the composer sends them back, with its lines' quantities scaled.
Json formOf(const Json& order, const char* status, double scale)
{
    Json lines = Json::array();
    for (const auto& line : order["lines"]) {
        Json sent = Json::object();
        for (const char* key : {"productId", "entryMode", "boxes", "piecesPerBox", "unit", "rateBasis", "size", "color"})
            if (line.contains(key)) sent[key] = line[key];
        sent["quantity"] = line["quantity"].get<double>() * scale;
        lines.push_back(std::move(sent));
    }
    return Json{{"leadId", order["leadId"]}, {"orderDate", order["orderDate"]}, {"deliveryDate", nullptr},
                {"discountBps", 0}, {"overrideStockBlock", true}, {"status", status}, {"lines", std::move(lines)}};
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

    // The report of a service that followed writes order form by order form is the one a service
    // reading the same records afresh gives, byte for byte, for every filter and caller.
    void afterWritesAsFromScratch()
    {
        QTemporaryDir root;
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        options.dataRoot = root.path();
        auto service = std::make_unique<StandInService>(options);
        QVERIFY2(service->started(), qPrintable(service->failure()));
        const auto base = service->apiBase();
        const auto signIn = [&](const char* who) {
            return signInAt(service->apiBase(), QString::fromLatin1(who), QString::fromLatin1(who == std::string("harish") ? kOwnerPassword : kStaffPassword))
                .sessionCookie();
        };
        QString owner = signIn("harish");
        QVERIFY(!owner.isEmpty());
        const auto send = [&](const QString& path, const QByteArray& method, const Json& body) {
            return sendRequest(service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), owner);
        };
        const auto full = [&](const std::string& id) { return send(QStringLiteral("/order-forms/") + QString::fromStdString(id), "GET", nullptr).json; };
        const QStringList queries{QString(), QStringLiteral("?status=Accepted"), QStringLiteral("?q=so"),
                                  QStringLiteral("?customerId=cus-0003"), QStringLiteral("?availabilityPolicy=stock_only"),
                                  QStringLiteral("?dateFrom=2026-12-01")};
        const auto answers = [&](const QString& cookie) {
            QList<QByteArray> out;
            for (const auto& query : queries) {
                const auto answer = sendRequest(service->apiBase() + QStringLiteral("/order-forms/report") + query, "GET", QByteArray(), cookie);
                out.push_back(answer.status == 200 ? answer.body : QByteArray::number(answer.status));
            }
            return out;
        };
        const auto before = answers(owner);

        const auto rows = send(QStringLiteral("/order-forms/report"), "GET", nullptr).json["orders"];
        std::vector<std::string> accepted, pending;
        for (const auto& row : rows) {
            if (stringAt(row, "status") == "Accepted") accepted.push_back(stringAt(row, "id"));
            if (stringAt(row, "status") == "Pending approval") pending.push_back(stringAt(row, "id"));
        }
        QVERIFY(accepted.size() >= 3 && !pending.empty());
        // A new order from an accepted one's lines, twice their quantities, then accepted.
        const auto model = full(accepted[0]);
        auto form = formOf(model, "Pending approval", 2);
        form["agentName"] = "Naya Agency";
        const Json created{{"id", "ord-report-new"}, {"mutationId", "mut-report-new"}, {"expectedVersion", 0}, {"form", form}};
        QCOMPARE(send(QStringLiteral("/order-forms"), "POST", created).status, 200);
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
        QVERIFY(followed != before);
        const auto agents = Json::parse(followed[0].toStdString())["facets"]["agents"];
        QVERIFY(std::find(agents.begin(), agents.end(), Json("Naya Agency")) != agents.end());
        QVERIFY(std::find(agents.begin(), agents.end(), Json("Pal Bhar Agency")) == agents.end());
        // Each answer against a service started afresh on the same records, for the owner and a
        // salesman who sees only his own.
        const auto sameAfresh = [&](const QList<QByteArray>& ownerSaw, const QList<QByteArray>& staffSaw) {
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
        sameAfresh(followed, answers(staff));
        if (QTest::currentTestFailed()) return;
        // An accepted order deleted.
        QCOMPARE(send(QStringLiteral("/order-forms/") + QString::fromStdString(accepted[2]) + QStringLiteral("?expectedVersion=") +
                          QString::number(full(accepted[2])["version"].get<std::int64_t>()),
                      "DELETE", nullptr)
                     .status,
                 200);
        sameAfresh(answers(owner), answers(signIn("farhan")));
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
