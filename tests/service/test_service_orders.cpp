// The stand-in's order forms over real HTTP on loopback: numbering, articles and lookups,
// the list each caller sees, saves with their replays and conflicts, the rights the service
// holds on its own, its line arithmetic, decisions that reserve stock, the quotation made
// from an order and a customer's order history.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QtTest>

#include <set>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
// Three teammates sign in with this one password: farhan, pooja and the member that initTestCase
// adds. They differ only in the rights they hold.
constexpr auto kStaffPassword = "Farhan-staff-2026";
// This address serves both as the new member's sign-in name and as the key by which initTestCase
// finds the row in users to rewrite its grants.
constexpr auto kNoRates = "meera@kesarbagh.example";

// Gives -1 when the key is absent or holds something other than a number, so a missing field fails
// a comparison with an expected amount instead of throwing. A fractional number counts as a number
// and is cut to its whole part, 12.5 giving 12.
std::int64_t integerAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<std::int64_t>() : -1;
}

} // namespace

// All slots share one running service and its database, and Qt Test runs them in the order they
// are declared. Orders made, stock reserved and article fields rewritten by one slot are still
// there for the next, so the checks on seeded data stand early, and later ones either compare with
// a figure read just before or use records the others leave alone.
class TestStandInOrders : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and kept for the whole run; the helpers below dereference it
    // unchecked, so none of them may be called before that.
    std::unique_ptr<StandInService> m_service;
    // Session cookies, one for each kind of caller. A test picks the caller, and with it the
    // rights in force, by the cookie it passes to send, get or create.
    QString m_owner, m_staff, m_trainee, m_noRates;
    std::string m_plain;     // a priced article that may be made at will
    std::string m_stockOnly; // a stock-only article with stock on the shelf
    std::string m_reservable; // another, for the reservation on acceptance
    int m_serial = 0;

    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        // A null body goes out as no bytes at all rather than as the JSON word null; get relies on
        // this by passing nullptr.
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), cookie);
    }
    HttpAnswer get(const QString& path, const QString& cookie) const { return send(path, "GET", nullptr, cookie); }
    QString login(const char* identity, const char* password) const
    {
        // A refused sign-in is not reported here. It is expected to show as an empty cookie, which
        // initTestCase checks for all four callers at its end.
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }
    // One counter serves every prefix, so no two results are alike within a run: a first order
    // could be ord-test-1 with its mutation mut-2. This matters because the service takes a
    // repeated mutation id for a replay and a repeated order id for a conflict.
    QString fresh(const char* what) { return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++m_serial); }

    // A stored article changed under the running service, which then reads it afresh.
    void setArticle(const std::string& id, const char* path, const QString& jsonValue) const
    {
        // The path is joined into the SQL text, so it has to be a constant from this file, while
        // id and value are bound. Because json() parses the value, it must be written as JSON: a
        // number as 1200, but a string with its own quotes, as in "\"meter\"".
        const auto sql = QByteArray("UPDATE documents SET body = json_set(body, '") + path +
                         "', json(?2)) WHERE kind = 'article' AND id = ?1";
        // QVERIFY leaves the function it stands in with a bare return, which is why this helper
        // returns void. A failure is recorded against the running test, yet by default the caller
        // carries on after the call.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), sql.constData(), {QString::fromStdString(id), jsonValue}));
        // The revision has to move after the article is written. Without this step the service
        // could go on answering from what it read earlier, and the test would be pricing with the
        // old tax or unit.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(),
                                      "UPDATE workspaces SET revision = revision + 1 WHERE id = ?1",
                                      {QStringLiteral("ws-kesarbagh")}));
    }
    Json article(const std::string& id, const QString& cookie) const
    {
        // The same article reads differently for each cookie, as stock and rate fields are left
        // out for callers without the right. Tests that need the true figures therefore ask as the
        // owner.
        const auto answer = send(QStringLiteral("/order-forms/articles"), "POST", Json{{"ids", {id}}}, cookie);
        // An empty result becomes a null Json, on which contains() is false for every key.
        return answer.json["items"].empty() ? Json() : answer.json["items"][0];
    }
    static Json line(const std::string& productId, double quantity)
    {
        // Carries no ratePaise on purpose: the service then fills in the catalogue rate, so
        // callers who may not send a rate can use this line too. The single box of one piece is
        // only filler, as entryMode "unit" bills the quantity.
        return Json{{"productId", productId}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                    {"quantity", quantity},   {"unit", "piece"},     {"rateBasis", "piece"}};
    }
    static Json form(const char* status, Json lines, std::int64_t discountBps = 0)
    {
        // Every order made through this form belongs to cus-0003, which keeps the history of
        // cus-0009, read in customerContextFromTheirOrders, free of orders made by these tests.
        // The discount is in hundredths of a percent, so 1000 is 10 %.
        return Json{{"leadId", "cus-0003"}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                    {"discountBps", discountBps}, {"overrideStockBlock", false}, {"status", status},
                    {"lines", std::move(lines)}};
    }
    // Not const, since it draws two new ids from the shared counter. Call it once and keep the
    // result when the same request must be sent twice; a second call makes a different order.
    Json newOrder(Json orderForm)
    {
        return Json{{"id", fresh("ord-test").toStdString()},
                    {"mutationId", fresh("mut").toStdString()},
                    {"expectedVersion", 0},
                    {"form", std::move(orderForm)}};
    }
    HttpAnswer create(const Json& body, const QString& cookie) const
    {
        return send(QStringLiteral("/order-forms"), "POST", body, cookie);
    }
    std::int64_t listed(const QString& cookie) const
    {
        // Reads the total over the whole list rather than counting the items of the page, so it
        // still grows by one when the page is already full.
        return integerAt(get(QStringLiteral("/order-forms?q=&page=0"), cookie).json, "total");
    }

private slots:
    void initTestCase()
    {
        // A failing check in this function makes Qt Test skip all the test slots, so they may take
        // the service, the cookies and the three article ids as present.
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = login("harish", kOwnerPassword);
        m_staff = login("farhan", kStaffPassword);
        m_trainee = login("pooja", kStaffPassword);
        const Json member{{"name", "Meera Iyer"}, {"email", kNoRates}, {"password", kStaffPassword}};
        // The member is made through the service, so that the account and its password can be used
        // to sign in, and only then are its grants written straight into the database.
        QCOMPARE(send(QStringLiteral("/team"), "POST", member, m_owner).status, 200);
        // The grants are replaced as a whole and before the sign-in below. Rates are withheld but
        // stock is allowed, so a missing price in this caller's answers comes from the rates right
        // alone.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kNoRates),
                                       QStringLiteral("{\"catalogue.rates\":false,\"catalogue.stock\":true}")}));
        m_noRates = login(kNoRates, kStaffPassword);
        // The salesperson sees rates but may not change them.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"), QStringLiteral("{\"catalogue.rates\":true}")}));
        QVERIFY(!m_owner.isEmpty() && !m_staff.isEmpty() && !m_trainee.isEmpty() && !m_noRates.isEmpty());

        // Articles are chosen by their properties rather than by fixed ids. Only the first 100 are
        // looked at, so a suitable one of each kind has to be among them.
        const auto all = get(QStringLiteral("/order-forms/lookup?q=&limit=100&offset=0"), m_owner);
        QCOMPARE(all.status, 200);
        for (const auto& item : all.json["items"]) {
            const auto policy = stringAt(item, "availabilityPolicy");
            // The first match is kept. It must have a price, because the rights tests add to it
            // and compare with it, and it must be sold by the piece, as line() sends that unit.
            if (m_plain.empty() && policy == "can_produce" && stringAt(item, "unit") == "piece" && item.contains("pricePaise"))
                m_plain = stringAt(item, "id");
            // More than 20 free leaves ample room for the five that acceptingReservesStock takes.
            // A missing figure counts as 0 and drops the article.
            if (policy == "stock_only" && item.value("netAvailableQty", 0.0) > 20)
                {
                // The first match goes to the shortage tests and the second to the reservation
                // test. They have to differ, since the last shortage row uses up the free stock of
                // its article before the reservation test runs.
                if (m_stockOnly.empty()) m_stockOnly = stringAt(item, "id");
                else if (m_reservable.empty()) m_reservable = stringAt(item, "id");
            }
        }
        // If the seeded catalogue lacks one of the three kinds, the run stops here with a clear
        // cause instead of failing later on an empty id.
        QVERIFY(!m_plain.empty() && !m_stockOnly.empty() && !m_reservable.empty());
    }

    void numbersAndDefaults()
    {
        const auto answer = get(QStringLiteral("/order-forms/next-number"), m_staff);
        QCOMPARE(answer.status, 200);
        // Only the start of the number is compared, so the seed may hold a different count of
        // orders as long as the next number still begins with SO-01.
        QVERIFY2(stringAt(answer.json, "nextNumber").starts_with("SO-01"), answer.body.constData());
        QCOMPARE(stringAt(answer.json["settings"], "numberPrefix"), std::string("SO"));
        QVERIFY(!answer.json["staff"].empty() && !answer.json["transports"].empty() && !answer.json["agents"].empty());
    }

    // The seeded book: every state, several customers, newest first, a teammate's own only.
    void seededOrdersAsEachCallerSeesThem()
    {
        const auto owners = get(QStringLiteral("/order-forms?q=&page=0&customerId="), m_owner);
        QCOMPARE(owners.status, 200);
        std::set<std::string> statuses, companies;
        // Dates are compared as text, and "9999" sorts after any timestamp that starts with a
        // present-day year, so the first order passes. Equal timestamps are allowed.
        std::string previous = "9999";
        bool shortPending = false;
        for (const auto& order : owners.json["items"]) {
            statuses.insert(stringAt(order, "status"));
            companies.insert(stringAt(order, "company"));
            // The list leaves the lines out, which is why each pending order is fetched again by
            // its id further down.
            QVERIFY(!order.contains("lines"));
            QVERIFY(stringAt(order, "createdAt") <= previous);
            previous = stringAt(order, "createdAt");
            if (stringAt(order, "status") == "Rejected") QVERIFY(!stringAt(order, "rejectionReason").empty());
            if (stringAt(order, "status") != "Pending approval") continue;
            // Looks for a pending order that asks for more of a stock-only article than was free
            // when it was written. The stored figure may be null, hence the is_number test before
            // it is read as a double. seededShortOrderNeedsTheOverride needs such an order later
            // and accepts it.
            const auto full = get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(order, "id")), m_owner);
            for (const auto& l : full.json["lines"])
                shortPending = shortPending || (stringAt(l, "availabilityPolicy") == "stock_only" &&
                                                l["netAvailableAtOrder"].is_number() &&
                                                l["quantity"].get<double>() > l["netAvailableAtOrder"].get<double>());
        }
        // The sets must be equal, so the test fails for a state that is missing from the first
        // page and equally for one that is not named here.
        QCOMPARE(statuses, (std::set<std::string>{"Draft", "Pending approval", "Accepted", "Partially dispatched", "Fulfilled",
                                                  "Rejected", "Cancelled"}));
        QVERIFY(companies.size() >= 6);
        QVERIFY(shortPending);
        QVERIFY(integerAt(owners.json, "pendingCount") >= 3);

        const auto staffs = get(QStringLiteral("/order-forms?q=&page=0"), m_staff);
        QVERIFY(integerAt(staffs.json, "total") < integerAt(owners.json, "total"));
        for (const auto& order : staffs.json["items"]) QCOMPARE(stringAt(order, "salesmanName"), std::string("Farhan Qureshi"));
        const auto pending = get(QStringLiteral("/order-forms?q=&page=0&pendingOnly=true"), m_owner);
        for (const auto& order : pending.json["items"]) QCOMPARE(stringAt(order, "status"), std::string("Pending approval"));
        // A teammate without the stock right reads no stock figures in the lines either.
        const auto trainees = get(QStringLiteral("/order-forms?q=&page=0"), m_trainee);
        QCOMPARE(trainees.status, 200);
        QVERIFY(!trainees.json["items"].empty());
        for (const auto& order : trainees.json["items"]) {
            const auto full = get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(order, "id")), m_trainee);
            QCOMPARE(full.status, 200);
            // An order without lines would let the loop below pass without having looked at
            // anything.
            QVERIFY(!full.json["lines"].empty());
            for (const auto& l : full.json["lines"])
                for (const char* key : {"tallyStockAtOrder", "reservedAtOrder", "netAvailableAtOrder"}) QVERIFY(!l.contains(key));
        }
        // The owner's own draft is not the teammate's to open.
        QCOMPARE(get(QStringLiteral("/order-forms/ord-0002"), m_staff).status, 404);
        QCOMPARE(get(QStringLiteral("/order-forms/ord-0001"), m_staff).status, 200);
    }

    void lookupsAndArticles()
    {
        // Two pages of five from the same search. They must begin with different articles yet
        // report the same total, which counts all matches and not those of the page.
        const auto first = get(QStringLiteral("/order-forms/lookup?q=&limit=5&offset=0"), m_staff);
        const auto second = get(QStringLiteral("/order-forms/lookup?q=&limit=5&offset=5"), m_staff);
        QCOMPARE(first.json["items"].size(), std::size_t(5));
        QCOMPARE(first.json["hasMore"], Json(true));
        QVERIFY(first.json["items"][0]["id"] != second.json["items"][0]["id"]);
        QCOMPARE(first.json["total"], second.json["total"]);

        const auto plain = article(m_plain, m_owner);
        // Searching with the lower-case form checks that letter case does not matter, and the
        // article must come first among the matches.
        const auto sku = QString::fromStdString(stringAt(plain, "sku")).toLower();
        const auto bySku = get(QStringLiteral("/order-forms/lookup?q=") + sku + QStringLiteral("&limit=50&offset=0"), m_staff);
        QCOMPARE(stringAt(bySku.json["items"][0], "id"), m_plain);
        QVERIFY(plain.contains("tallyBalance") && plain.contains("reservedQty") && plain.contains("netAvailableQty"));
        QVERIFY(plain.contains("defaultPiecesPerBox"));
        QVERIFY(!article(m_plain, m_trainee).contains("tallyBalance"));
        QVERIFY(!article(m_plain, m_noRates).contains("pricePaise"));

        const auto code = QString::fromStdString(stringAt(plain, "barcode"));
        const auto scanned = get(QStringLiteral("/order-forms/lookup?barcode=") + code + QStringLiteral("&limit=8"), m_staff);
        QCOMPARE(stringAt(scanned.json["items"][0], "id"), m_plain);
        // The matched variant is named only when the scan hit a variant's code. Here the article's
        // own barcode was scanned, so the field has to be missing.
        QVERIFY(!scanned.json["items"][0].contains("matchedVariantBarcode"));
        // Gives the article a variant code in capitals; the scan below sends it in small letters
        // and must still find this one article, together with the size that belongs to the code.
        setArticle(m_plain, "$.variantBarcodes", QStringLiteral("[{\"code\":\"VB-XL-NAVY\",\"size\":\"XL\",\"color\":\"Navy\"}]"));
        const auto variant = get(QStringLiteral("/order-forms/lookup?barcode=vb-xl-navy&limit=8"), m_staff);
        QCOMPARE(variant.json["items"].size(), std::size_t(1));
        QCOMPARE(stringAt(variant.json["items"][0]["matchedVariantBarcode"], "size"), std::string("XL"));
        // A limit of 100 is accepted in initTestCase, while 1000 is refused outright rather than
        // quietly cut down.
        QCOMPARE(get(QStringLiteral("/order-forms/lookup?q=&limit=1000"), m_staff).status, 400);
    }

    void savesReplayAndConflicts()
    {
        const auto body = newOrder(form("Draft", Json::array({line(m_plain, 4)})));
        // Counted as the owner, who also sees the teammate's orders. Taken before the save, so the
        // count after the replay can show that two identical requests made one order.
        const auto before = listed(m_owner);
        const auto saved = create(body, m_staff);
        QCOMPARE(saved.status, 200);
        QCOMPARE(integerAt(saved.json, "version"), 1);
        QVERIFY(stringAt(saved.json, "number").starts_with("SO-"));
        const auto replayed = create(body, m_staff);
        QCOMPARE(replayed.status, 200);
        // The replay must return the first answer in full, including version and number. A client
        // that lost the answer can thus send the request again without making a second order.
        QCOMPARE(replayed.json, saved.json);
        QCOMPARE(listed(m_owner), before + 1);

        auto again = body;
        // A new mutation id makes this a separate request instead of a replay. The order id is now
        // taken and expectedVersion is still 0, so it conflicts.
        again["mutationId"] = fresh("mut").toStdString();
        QCOMPARE(create(again, m_staff).status, 409);

        const auto path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(saved.json, "id"));
        // The stamp and the version are tested one at a time: first an old stamp with the right
        // version 1, then the right stamp with the wrong version 3. Either mismatch alone must
        // give 409.
        auto change = Json{{"mutationId", fresh("mut").toStdString()}, {"expectedVersion", 1},
                           {"expectedStamp", "2000-01-01T00:00:00.000Z"}, {"form", body["form"]}};
        const auto staleStamp = send(path, "PUT", change, m_staff);
        QCOMPARE(staleStamp.status, 409);
        QVERIFY(!staleStamp.error().empty());
        change["expectedStamp"] = saved.json["stamp"];
        change["expectedVersion"] = 3;
        QCOMPARE(send(path, "PUT", change, m_staff).status, 409);
        // The mutation id is still the one from the two refused attempts. A refusal must therefore
        // not be remembered as its result, or this corrected save would get the 409 back.
        change["expectedVersion"] = 1;
        change["form"]["status"] = "Pending approval";
        const auto updated = send(path, "PUT", change, m_staff);
        QCOMPARE(updated.status, 200);
        QCOMPARE(integerAt(updated.json, "version"), 2);
        QCOMPARE(updated.json["number"], saved.json["number"]);
        // By now the order is at version 2 while the request still expects 1. It succeeds only
        // because a known mutation id is answered before the version is compared; the read after
        // it shows that the version did not move again.
        QCOMPARE(send(path, "PUT", change, m_staff).json, updated.json);
        QCOMPARE(integerAt(get(path, m_staff).json, "version"), 2);
    }

    void linesArePricedExactly_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("taxBps");
        QTest::addColumn<qint64>("discountBps");
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("total");
        // 30 pieces at 12345 a dozen are 30862.5, rounded up to 30863. The discount of 12.5 % is
        // 3857.875, so 3858, leaving 27005. Tax of 5 % on that is 1350.25, so 1350, and the total
        // is 28355. Each step starts from the rounded result of the one before.
        QTest::newRow("by the dozen, halves away from zero")
            << "{'entryMode':'unit','quantity':30,'unit':'piece','rateBasis':'dozen','ratePaise':12345}" << 500LL
            << 1250LL << 30863LL << 3858LL << 1350LL << 28355LL;
        // Three boxes at 50000 give 150000; the twelve pieces in each box do not enter into it.
        // Tax of 5 % adds 7500.
        QTest::newRow("a box rate bills boxes")
            << "{'entryMode':'pack','boxes':3,'piecesPerBox':12,'unit':'piece','rateBasis':'box','ratePaise':50000}"
            << 500LL << 0LL << 150000LL << 0LL << 7500LL << 157500LL;
        // The same boxes with a rate per piece: 3 × 12 = 36 pieces at 1999 are 71964, and 12 % tax
        // of 8635.68 rounds to 8636.
        QTest::newRow("a piece rate on boxes bills pieces")
            << "{'entryMode':'pack','boxes':3,'piecesPerBox':12,'unit':'piece','rateBasis':'piece','ratePaise':1999}"
            << 1200LL << 0LL << 71964LL << 0LL << 8636LL << 80600LL;
        // 2.5 × 333 = 832.5, which rounds away from zero to 833.
        QTest::newRow("a part quantity to the paisa")
            << "{'entryMode':'unit','quantity':2.5,'unit':'meter','rateBasis':'meter','ratePaise':333}" << 0LL << 0LL
            << 833LL << 0LL << 0LL << 833LL;
        // The division by twelve does not apply to meters: 2 × 1200 stays 2400, where pieces would
        // have given 200.
        QTest::newRow("a dozen rate on meters bills meters")
            << "{'entryMode':'unit','quantity':2,'unit':'meter','rateBasis':'dozen','ratePaise':1200}" << 0LL << 0LL
            << 2400LL << 0LL << 0LL << 2400LL;
        // Half of one paisa rounds up to a discount of 1. That takes the whole line, so nothing is
        // left to tax and the total is 0, not negative.
        QTest::newRow("one paisa, half off") << "{'entryMode':'unit','quantity':1,'ratePaise':1}" << 0LL << 5000LL
                                            << 1LL << 1LL << 0LL << 0LL;
        QTest::newRow("zero rate") << "{'entryMode':'unit','quantity':7,'ratePaise':0}" << 1200LL << 0LL << 0LL
                                   << 0LL << 0LL << 0LL;
        QTest::newRow("everything off") << "{'entryMode':'unit','quantity':1,'ratePaise':101}" << 500LL << 10000LL
                                        << 101LL << 101LL << 0LL << 0LL;
        // 1000000 × 100000000 is 10^14. Less 10 % that leaves 9 × 10^13, and 12 % tax adds 1.08 ×
        // 10^13. Multiplying the gross by 1000 basis points reaches 10^17, which still fits a
        // signed 64-bit integer.
        QTest::newRow("the highest rate and quantity")
            << "{'entryMode':'unit','quantity':1000000,'ratePaise':100000000}" << 1200LL << 1000LL
            << 100000000000000LL << 10000000000000LL << 10800000000000LL << 100800000000000LL;
    }

    void linesArePricedExactly()
    {
        QFETCH(QString, line);
        QFETCH(qint64, taxBps);
        QFETCH(qint64, discountBps);
        // Tax comes from the stored article and not from the request, so it has to be written
        // before the order is sent. The article keeps the value afterwards.
        setArticle(m_plain, "$.taxBps", QString::number(taxBps));
        auto sent = jsonLiteral(line.toUtf8().constData());
        sent["productId"] = m_plain;
        // A line in meters is one of an article sold by the meter.
        const bool meters = sent.value("unit", std::string()) == "meter";
        // Written for every row, because the article keeps the unit of the row before. The last
        // row has no unit in meters, so later tests find the article sold by the piece again.
        setArticle(m_plain, "$.unit", meters ? QStringLiteral("\"meter\"") : QStringLiteral("\"piece\""));
        // The owner sends it, since some rows set a rate of their own or a discount above 10 %,
        // both refused to a teammate. The line goes in twice to give the order totals something to
        // add up.
        const auto saved = create(newOrder(form("Draft", Json::array({sent, sent}), discountBps)), m_owner);
        QVERIFY2(saved.status == 200, saved.body.constData());
        const auto& priced = saved.json["lines"][0];
        QTEST(qint64(integerAt(priced, "grossPaise")), "gross");
        QTEST(qint64(integerAt(priced, "discountPaise")), "discount");
        QTEST(qint64(integerAt(priced, "taxPaise")), "tax");
        QTEST(qint64(integerAt(priced, "totalPaise")), "total");
        // Order totals are sums of the rounded lines.
        QFETCH(qint64, total);
        QFETCH(qint64, discount);
        // Shows that rounding comes before adding. In the row of 2.5 meters at 333, each line is
        // 833 and the order 1666, while adding first would give 1665.
        QCOMPARE(qint64(integerAt(saved.json, "totalPaise")), 2 * total);
        QCOMPARE(qint64(integerAt(saved.json, "discountPaise")), 2 * discount);
    }

    void largeOrdersAndNumbersOutOfBounds()
    {
        // The expected total below rests on this 12 % tax, so it is set here and not left to
        // whatever the pricing rows wrote last.
        setArticle(m_plain, "$.taxBps", QStringLiteral("1200"));
        auto big = line(m_plain, 1000000);
        big["ratePaise"] = 100000000;
        // A long note on each line also makes the request body large, so the size of the message
        // is tried along with the amounts.
        big["lineNote"] = std::string(200, 'n');
        Json lines = Json::array();
        for (int i = 0; i < 300; ++i) lines.push_back(big);
        const auto saved = create(newOrder(form("Draft", lines, 1000)), m_owner);
        QVERIFY2(saved.status == 200, saved.body.left(300).constData());
        // The sum is 30240000000000000. That is beyond 2^53, up to which a double holds every
        // whole number, but well within 64-bit integers.
        QCOMPARE(integerAt(saved.json, "totalPaise"), 300 * 100800000000000LL);
        // With this one the order has 301 lines. 300 were accepted just above, so the limit lies
        // exactly between the two.
        lines.push_back(big);
        QCOMPARE(create(newOrder(form("Draft", lines)), m_owner).status, 400);

        // Each entry spoils one otherwise valid line: just past a limit, zero, negative, of the
        // wrong type, or too large for a 64-bit integer. In the pack entry it is the product that
        // is too big, as 1000 × 1001 = 1001000 pieces exceed the 1000000 allowed.
        for (const auto* wrong : {"{'quantity':1000001}", "{'quantity':0}", "{'quantity':-2}", "{'quantity':'12'}",
                                  "{'ratePaise':100000001}", "{'ratePaise':-1}", "{'ratePaise':12.5}",
                                  "{'entryMode':'pack','boxes':1000,'piecesPerBox':1001}",
                                  "{'quantity':1e300}", "{'ratePaise':99999999999999999999}"}) {
            auto bad = line(m_plain, 1);
            const auto change = jsonLiteral(wrong);
            for (const auto& [key, value] : change.items()) bad[key] = value;
            // Sent as the owner, who may set any rate, so the 400 is about the number itself and
            // not about a missing right.
            const auto refused = create(newOrder(form("Draft", Json::array({bad}))), m_owner);
            QVERIFY2(refused.status == 400 && !refused.error().empty(), wrong);
        }
    }

    // What the service refuses on its own, whatever a client lets through.
    void rightsHeldByTheService_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("discountBps");
        QTest::addColumn<qint64>("rateChange"); // added to the catalogue rate; -1 sends no rate
        QTest::addColumn<bool>("stockOnlyShort");
        QTest::addColumn<bool>("overrideStock");
        QTest::addColumn<int>("expected");
        QTest::newRow("teammate submits") << "staff" << "Pending approval" << 0LL << -1LL << false << false << 200;
        QTest::newRow("teammate accepts") << "staff" << "Accepted" << 0LL << -1LL << false << false << 403;
        QTest::newRow("owner accepts") << "owner" << "Accepted" << 0LL << -1LL << false << false << 200;
        QTest::newRow("teammate at 10 %") << "staff" << "Draft" << 1000LL << -1LL << false << false << 200;
        // One basis point over the limit. With the row before it, this fixes the teammate's limit
        // at 10 % inclusive.
        QTest::newRow("teammate above 10 %") << "staff" << "Draft" << 1001LL << -1LL << false << false << 403;
        QTest::newRow("owner above 10 %") << "owner" << "Draft" << 5000LL << -1LL << false << false << 200;
        QTest::newRow("teammate keeps the rate") << "staff" << "Draft" << 0LL << 0LL << false << false << 200;
        QTest::newRow("teammate changes the rate") << "staff" << "Draft" << 0LL << 100LL << false << false << 403;
        QTest::newRow("owner changes the rate") << "owner" << "Draft" << 0LL << 100LL << false << false << 200;
        QTest::newRow("no rates, no rate sent") << "no rates" << "Draft" << 0LL << -1LL << false << false << 200;
        // The rate sent equals the catalogue's, yet it is refused: a caller who may not see rates
        // may not send one at all. The teammate who sees rates may send the same value, as an
        // earlier row shows.
        QTest::newRow("no rates, the rate sent") << "no rates" << "Draft" << 0LL << 0LL << false << false << 403;
        // A draft may ask for more than is free; the shortage counts from submission on, as the
        // next row shows.
        QTest::newRow("short stock, draft") << "staff" << "Draft" << 0LL << -1LL << true << false << 200;
        QTest::newRow("short stock, submitted") << "staff" << "Pending approval" << 0LL << -1LL << true << false << 409;
        // Asking for the override without holding the right gives 403, where the same order
        // without the request gives 409.
        QTest::newRow("short stock, override without the right")
            << "staff" << "Pending approval" << 0LL << -1LL << true << true << 403;
        QTest::newRow("short stock, owner accepts") << "owner" << "Accepted" << 0LL << -1LL << true << false << 409;
        // Last: it takes the article's free stock.
        QTest::newRow("short stock, owner overrides") << "owner" << "Accepted" << 0LL << -1LL << true << true << 200;
    }

    void rightsHeldByTheService()
    {
        QFETCH(QString, who);
        QFETCH(QString, status);
        QFETCH(qint64, discountBps);
        QFETCH(qint64, rateChange);
        QFETCH(bool, stockOnlyShort);
        QFETCH(bool, overrideStock);
        const auto& cookie = who == QLatin1String("owner") ? m_owner : who == QLatin1String("staff") ? m_staff : m_noRates;
        const auto id = stockOnlyShort ? m_stockOnly : m_plain;
        // Read again for each row and as the owner, so that both the price and the free stock are
        // present and current.
        const auto record = article(id, m_owner);
        // One more than is free, whatever the stock is: with 25 free the line asks for 26. Other
        // rows order two of an article that may be made at will.
        auto sent = line(id, stockOnlyShort ? record["netAvailableQty"].get<double>() + 1 : 2);
        if (rateChange >= 0) sent["ratePaise"] = integerAt(record, "pricePaise") + rateChange;
        auto orderForm = form(status.toUtf8().constData(), Json::array({sent}), discountBps);
        orderForm["overrideStockBlock"] = overrideStock;
        const auto answer = create(newOrder(orderForm), cookie);
        QTEST(answer.status, "expected");
        if (answer.status != 200) QVERIFY(!answer.error().empty());
        // Tells the stock refusal from other conflicts, such as a version mismatch, which answer
        // 409 as well.
        if (answer.status == 409) QVERIFY2(answer.error().find("stock only") != std::string::npos, answer.error().c_str());
        if (answer.status == 200 && cookie == m_noRates) {
            // Amounts are withheld from this caller even in the answer to their own save. The
            // owner's reading below shows that the catalogue rate was stored all the same, so it
            // is hidden and not lost.
            QVERIFY(!answer.json.contains("totalPaise") && !answer.json["lines"][0].contains("ratePaise"));
            QCOMPARE(integerAt(get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(answer.json, "id")),
                                   m_owner).json["lines"][0], "ratePaise"),
                     integerAt(record, "pricePaise"));
        }
    }

    void acceptedOrdersAreTheApproversToChange()
    {
        const auto accepted = get(QStringLiteral("/order-forms/ord-0001"), m_owner).json;
        QCOMPARE(stringAt(accepted, "status"), std::string("Accepted"));
        Json lines = Json::array();
        // Copies the articles and quantities of the order as it stands, so the request asks for no
        // new goods.
        for (const auto& l : accepted["lines"]) lines.push_back(line(stringAt(l, "productId"), l["quantity"].get<double>()));
        // The current version is sent, so that the refusal cannot be put down to a stale one.
        const Json change{{"mutationId", fresh("mut").toStdString()}, {"expectedVersion", accepted["version"]},
                          {"form", form("Accepted", lines)}};
        QCOMPARE(send(QStringLiteral("/order-forms/ord-0001"), "PUT", change, m_staff).status, 403);
        QCOMPARE(send(QStringLiteral("/order-forms/ord-0001/decision"), "POST",
                      Json{{"decision", "reject"}, {"reason", "Not mine"}, {"expectedVersion", 1}}, m_staff).status,
                 403);
    }

    void acceptingReservesStock()
    {
        // Later figures are compared with this reading instead of fixed numbers, so the test holds
        // for any seeded stock.
        const auto before = article(m_reservable, m_owner);
        const auto submitted = create(newOrder(form("Pending approval", Json::array({line(m_reservable, 5)}))), m_staff);
        QCOMPARE(submitted.status, 200);
        const auto path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(submitted.json, "id"));
        // Submitting alone must not hold stock; the reserved quantity changes only when the order
        // is accepted.
        QCOMPARE(article(m_reservable, m_owner)["reservedQty"], before["reservedQty"]);

        // The order is at version 1, so a decision made on version 7 is refused. It must leave the
        // order untouched, or the accept that follows with version 1 would fail.
        const Json stale{{"decision", "accept"}, {"overrideStockBlock", false}, {"expectedVersion", 7}};
        QCOMPARE(send(path + QStringLiteral("/decision"), "POST", stale, m_owner).status, 409);
        const Json accept{{"decision", "accept"}, {"overrideStockBlock", false}, {"expectedVersion", 1}};
        const auto decided = send(path + QStringLiteral("/decision"), "POST", accept, m_owner);
        QCOMPARE(decided.status, 200);
        QCOMPARE(stringAt(decided.json, "status"), std::string("Accepted"));
        QCOMPARE(decided.json["stockReserved"], Json(true));
        const auto after = article(m_reservable, m_owner);
        // The five pieces move from free to reserved: with 40 free and 10 reserved before, 35 and
        // 15 after.
        QCOMPARE(after["reservedQty"].get<double>(), before["reservedQty"].get<double>() + 5);
        QCOMPARE(after["netAvailableQty"].get<double>(), before["netAvailableQty"].get<double>() - 5);
        // A second accept is refused even though the expected version has moved on to 2, so the
        // stock cannot be reserved twice.
        QCOMPARE(send(path + QStringLiteral("/decision"), "POST", Json{{"decision", "accept"}, {"expectedVersion", 2}},
                      m_owner).status,
                 409);
    }

    void rejectingTakesAReason()
    {
        const auto submitted = create(newOrder(form("Pending approval", Json::array({line(m_plain, 3)}))), m_staff);
        const auto path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(submitted.json, "id")) +
                          QStringLiteral("/decision");
        // The reason is four characters long with its spaces and two without, and does not count
        // as one. The order stays pending at version 1, which the next request relies on.
        QCOMPARE(send(path, "POST", Json{{"decision", "reject"}, {"reason", " ok "}, {"expectedVersion", 1}}, m_owner).status,
                 400);
        const auto rejected = send(path, "POST",
                                   Json{{"decision", "reject"}, {"reason", "Verify party credit"}, {"expectedVersion", 1}},
                                   m_owner);
        QCOMPARE(rejected.status, 200);
        QCOMPARE(stringAt(rejected.json, "status"), std::string("Rejected"));
        QCOMPARE(stringAt(rejected.json, "rejectionReason"), std::string("Verify party credit"));
    }

    void seededShortOrderNeedsTheOverride()
    {
        const auto pending = get(QStringLiteral("/order-forms?q=&page=0&pendingOnly=true"), m_owner).json["items"];
        std::string shortId;
        for (const auto& order : pending) {
            const auto full = get(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(order, "id")), m_owner);
            for (const auto& l : full.json["lines"])
                if (stringAt(l, "availabilityPolicy") == "stock_only" && l["netAvailableAtOrder"].is_number() &&
                    l["quantity"].get<double>() > l["netAvailableAtOrder"].get<double>())
                    shortId = stringAt(order, "id");
        }
        QVERIFY(!shortId.empty());
        const auto path = QStringLiteral("/order-forms/") + QString::fromStdString(shortId) + QStringLiteral("/decision");
        // Leaving overrideStockBlock out means no override, even for the owner. The refusal keeps
        // the order pending at version 1, so the second request differs only in asking for the
        // override.
        const auto blocked = send(path, "POST", Json{{"decision", "accept"}, {"expectedVersion", 1}}, m_owner);
        QCOMPARE(blocked.status, 409);
        QVERIFY(blocked.error().find("stock only") != std::string::npos);
        const auto accepted =
            send(path, "POST", Json{{"decision", "accept"}, {"overrideStockBlock", true}, {"expectedVersion", 1}}, m_owner);
        QCOMPARE(accepted.status, 200);
    }

    void quotationFromAnOrderIsMadeOnce()
    {
        const auto saved = create(newOrder(form("Draft", Json::array({line(m_plain, 6)}))), m_staff);
        const auto path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(saved.json, "id")) +
                          QStringLiteral("/to-quotation");
        const auto quotes = integerAt(get(QStringLiteral("/quotes"), m_owner).json, "total");
        const Json body{{"requestId", fresh("req").toStdString()}};
        const auto made = send(path, "POST", body, m_staff);
        QCOMPARE(made.status, 200);
        QVERIFY(stringAt(made.json["quote"], "number").starts_with("QT/"));
        // The request id works here as the mutation id does for saves: the same id brings back the
        // same quotation, and the owner's count of quotes rises by one only.
        QCOMPARE(send(path, "POST", body, m_staff).json, made.json);
        QCOMPARE(integerAt(get(QStringLiteral("/quotes"), m_owner).json, "total"), quotes + 1);
        // An order may hold 2.5 pieces, but a quotation cannot be made from it. The request id is
        // new, so the 400 is not an earlier answer repeated.
        auto part = newOrder(form("Draft", Json::array({line(m_plain, 2.5)})));
        const auto partSaved = create(part, m_staff);
        QCOMPARE(send(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(partSaved.json, "id")) +
                          QStringLiteral("/to-quotation"),
                      "POST", Json{{"requestId", fresh("req").toStdString()}}, m_staff)
                     .status,
                 400);
    }

    void customerContextFromTheirOrders()
    {
        // This customer's orders come from the seeded data, as the orders made by these tests
        // belong to cus-0003.
        const auto context = get(QStringLiteral("/order-forms/customer-context/cus-0009"), m_owner);
        QCOMPARE(context.status, 200);
        QVERIFY(!context.json["recentOrders"].empty());
        QVERIFY(!context.json["frequentItems"].empty());
        QVERIFY(integerAt(context.json["frequentItems"][0], "orderCount") >= 1);
        QVERIFY(context.json.contains("preferredBrandArticles"));
        QCOMPARE(get(QStringLiteral("/order-forms/customer-context/cus-none"), m_owner).status, 404);
        // Without the rates right the history carries no amounts.
        const auto hidden = get(QStringLiteral("/order-forms/customer-context/cus-0009"), m_noRates);
        QCOMPARE(hidden.status, 200);
        // The raw text of the answer is searched rather than single fields, so an amount at any
        // depth would be found.
        QVERIFY(hidden.body.indexOf("pricePaise") < 0 && hidden.body.indexOf("totalPaise") < 0);
    }
};

// The guiless form creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because a class with Q_OBJECT defined in a .cpp file needs its generated code in
// the same file.
QTEST_GUILESS_MAIN(TestStandInOrders)
#include "test_service_orders.moc"
