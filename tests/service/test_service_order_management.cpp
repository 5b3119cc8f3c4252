// The stand-in's order management over real HTTP on loopback: the list's search, status,
// pending and submission queries with their pages, removal, quick status changes, queueing for
// Tally and the order form defaults, each with the rights, versions and bounds it holds.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QtTest>

#include <set>

namespace {

// The owner signs in with this one, and the second serves both teammates in initTestCase, so a
// rights test tells callers apart by account and not by password.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Gives -1 when the field is missing or not a number, so a check against an expected count or
// version fails with a readable value instead of throwing. No test here expects -1, which keeps it
// free to mean "not there".
std::int64_t integerAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<std::int64_t>() : -1;
}

} // namespace

// One service and its records are shared by all the tests, and QtTest runs the private slots in
// the order they are declared, so a test finds the orders as the earlier ones left them.
// rightsOfEveryRoute needs ord-0001 still at version 1 and therefore comes before tallyQueue,
// which queues that order. Where any order of a status will do, a test looks one up with
// firstWith.
class TestServiceOrderManagement : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    // Session cookies, sent with a request to say who asks. They are taken once in initTestCase,
    // and grant changes a user's rights while the session stays open.
    QString m_owner, m_staff, m_trainee;

    // A null body sends no bytes at all, whereas Json::object() sends an empty object. get and the
    // deletions pass nullptr, which Json reads as null.
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), cookie);
    }
    HttpAnswer get(const QString& path, const QString& cookie) const { return send(path, "GET", nullptr, cookie); }
    QString login(const char* identity, const char* password) const
    {
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }
    // Reads as the owner, so a check on what is stored does not depend on the rights of the caller
    // under test.
    Json order(const char* id) const { return get(QStringLiteral("/order-forms/") + QLatin1String(id), m_owner).json; }
    // Replaces the whole grants text of the user in the database, so a test has to put back what
    // it changed; both callers end with an empty object. A failed QVERIFY returns from this helper
    // only, but the running test is still marked as failed.
    void grant(const char* username, const char* grants) const
    {
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QString::fromLatin1(username), QString::fromLatin1(grants)}));
    }
    // The first listed order of the owner's in `status`.
    Json firstWith(const char* status) const
    {
        // The status is percent-encoded because "Pending approval" holds a space. The result is
        // null when no order has that status, and which order comes first depends on what earlier
        // tests moved or deleted.
        const auto answer = get(QStringLiteral("/order-forms?q=&page=0&status=") + QUrl::toPercentEncoding(QLatin1String(status)),
                                m_owner);
        return answer.json["items"].empty() ? Json() : answer.json["items"][0];
    }

private slots:
    void initTestCase()
    {
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // A book long enough for several pages.
        options.extraArgs << QStringLiteral("--orders") << QStringLiteral("90");
        m_service = std::make_unique<StandInService>(options);
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = login("harish", kOwnerPassword);
        m_staff = login("farhan", kStaffPassword);
        m_trainee = login("pooja", kStaffPassword);
        // An empty cookie means a sign-in failed. A failure in initTestCase makes QtTest skip the
        // tests, so they do not report refusals that have nothing to do with rights.
        QVERIFY(!m_owner.isEmpty() && !m_staff.isEmpty() && !m_trainee.isEmpty());
    }

    // Who may do what: the service refuses whatever the client would have hidden.
    void rightsOfEveryRoute_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The bodies are complete and well formed, so that a 400 cannot stand in for the missing
        // right. The status row, for one, names a known status and carries expectedVersion, both
        // of which statusChanges shows to be demanded.
        QTest::newRow("delete") << QByteArray("DELETE") << QStringLiteral("/order-forms/ord-0001?expectedVersion=1") << QByteArray();
        QTest::newRow("status") << QByteArray("PATCH") << QStringLiteral("/order-forms/ord-0001/status")
                                << QByteArray(R"({"status":"Fulfilled","expectedVersion":1})");
        QTest::newRow("tally") << QByteArray("POST") << QStringLiteral("/order-forms/ord-0001/sync-tally") << QByteArray("{}");
        QTest::newRow("decision") << QByteArray("POST") << QStringLiteral("/order-forms/ord-0007/decision")
                                  << QByteArray(R"({"decision":"accept","expectedVersion":1})");
        QTest::newRow("settings") << QByteArray("PUT") << QStringLiteral("/order-forms/settings")
                                  << QByteArray(R"({"numberPrefix":"XX"})");
    }
    void rightsOfEveryRoute()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // Farhan's own orders: a teammate without the right is refused, not told "not found".
        const auto answer = sendRequest(m_service->apiBase() + path, method, body, m_staff);
        QVERIFY2(answer.status == 403, answer.body.constData());
        // A route that wrote first and answered 403 afterwards would show here as another version,
        // and a deleted order as -1.
        QCOMPARE(integerAt(order("ord-0001"), "version"), std::int64_t(1));
    }

    void listQueriesAndPages()
    {
        const auto first = get(QStringLiteral("/order-forms?q=&page=0"), m_owner);
        QCOMPARE(first.status, 200);
        // A page holds 40 rows and pages count from 0, so page 1 starts at the 41st order. The
        // total above 80 is what lets the second page be full as well; with 60 orders it would
        // hold 20.
        QCOMPARE(first.json["items"].size(), std::size_t(40));
        const auto total = integerAt(first.json, "total");
        QVERIFY(total > 80);
        const auto second = get(QStringLiteral("/order-forms?q=&page=1"), m_owner);
        QCOMPARE(second.json["items"].size(), std::size_t(40));
        QVERIFY(second.json["items"][0]["id"] != first.json["items"][0]["id"]);
        QCOMPARE(integerAt(second.json, "total"), total);
        const auto pendingCount = integerAt(first.json, "pendingCount");
        QVERIFY(pendingCount >= 3);

        // The approver's queue lists every waiting order, page by page, whatever else the book holds.
        const auto pending = get(QStringLiteral("/order-forms?q=&page=0&pendingOnly=true"), m_owner);
        // The count sent along with the unfiltered list has to equal the total of the filtered
        // one, so both must follow the same rule for what is waiting.
        QCOMPARE(integerAt(pending.json, "total"), pendingCount);
        for (const auto& o : pending.json["items"]) QCOMPARE(stringAt(o, "status"), std::string("Pending approval"));

        // A teammate's submissions: their own, waiting or sent back.
        const auto mine = get(QStringLiteral("/order-forms?q=&page=0&submissions=true"), m_trainee);
        QCOMPARE(mine.status, 200);
        QVERIFY(!mine.json["items"].empty());
        // The set gathers the states seen and must end up as exactly these two: a missing
        // "Rejected" fails just as a stray "Accepted" would.
        std::set<std::string> states;
        for (const auto& o : mine.json["items"]) {
            states.insert(stringAt(o, "status"));
            QCOMPARE(stringAt(o, "salesmanName"), std::string("Pooja Rathod"));
        }
        QCOMPARE(states, (std::set<std::string>{"Pending approval", "Rejected"}));

        // Search over number, company, salesman and reference; a teammate finds only their own.
        const auto bySalesman = get(QStringLiteral("/order-forms?q=pooja&page=0"), m_owner);
        QVERIFY(!bySalesman.json["items"].empty());
        for (const auto& o : bySalesman.json["items"]) QCOMPARE(stringAt(o, "salesmanName"), std::string("Pooja Rathod"));
        // The search text is lower case while order numbers carry the prefix SO, so a single hit
        // also needs case to be ignored.
        const auto byNumber = get(QStringLiteral("/order-forms?q=so-0101&page=0"), m_owner);
        QCOMPARE(integerAt(byNumber.json, "total"), std::int64_t(1));
        // The search that finds rows for the owner gives the teammate a total of 0. A refused
        // request would hold no total and read as -1, so the two outcomes stay apart.
        QCOMPARE(integerAt(get(QStringLiteral("/order-forms?q=pooja&page=0"), m_staff).json, "total"), std::int64_t(0));
        const auto staffs = get(QStringLiteral("/order-forms?q=&page=0"), m_staff);
        QVERIFY(integerAt(staffs.json, "total") < total);
        for (const auto& o : staffs.json["items"]) QCOMPARE(stringAt(o, "salesmanName"), std::string("Farhan Qureshi"));

        // Only the statuses there are.
        QCOMPARE(get(QStringLiteral("/order-forms?q=&page=0&status=Shipped"), m_owner).status, 400);
        QCOMPARE(get(QStringLiteral("/order-forms?q=&page=x"), m_owner).status, 400);
        QCOMPARE(get(QStringLiteral("/order-forms?q=") + QString(201, u'a') + QStringLiteral("&page=0"), m_owner).status, 400);
    }

    void statusChanges()
    {
        const Json accepted = firstWith("Accepted");
        QVERIFY(!accepted.is_null());
        const QString path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(accepted, "id"))
                             + QStringLiteral("/status");
        const auto version = integerAt(accepted, "version");
        // Four refusals come before the move and none may touch the order, since the move sends
        // the version read above and still expects 200. Bad or missing input gives 400; a
        // well-formed request with another version than the stored one gives 409.
        QCOMPARE(send(path, "PATCH", Json{{"status", "Shipped"}, {"expectedVersion", version}}, m_owner).status, 400);
        QCOMPARE(send(path, "PATCH", Json{{"status", "Pending approval"}, {"expectedVersion", version}}, m_owner).status, 400);
        QCOMPARE(send(path, "PATCH", Json{{"status", "Fulfilled"}}, m_owner).status, 400);
        QCOMPARE(send(path, "PATCH", Json{{"status", "Fulfilled"}, {"expectedVersion", version + 5}}, m_owner).status, 409);
        const auto moved = send(path, "PATCH", Json{{"status", "Partially dispatched"}, {"expectedVersion", version}}, m_owner);
        QCOMPARE(moved.status, 200);
        QCOMPARE(stringAt(moved.json, "status"), std::string("Partially dispatched"));
        // Each successful change raises the version by one: from version 1 the answer says 2, and
        // a second request that still says 1 is refused.
        QCOMPARE(integerAt(moved.json, "version"), version + 1);
        // The answer before it is stale now.
        QCOMPARE(send(path, "PATCH", Json{{"status", "Fulfilled"}, {"expectedVersion", version}}, m_owner).status, 409);
        // A waiting order is decided, not moved.
        const Json waiting = firstWith("Pending approval");
        const QString waitingPath = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(waiting, "id"))
                                    + QStringLiteral("/status");
        // The version sent is the current one, so this 409 comes from the state of the order and
        // not from a stale version.
        QCOMPARE(send(waitingPath, "PATCH", Json{{"status", "Accepted"}, {"expectedVersion", integerAt(waiting, "version")}},
                      m_owner).status,
                 409);
    }

    // Queued once however often it is pressed; only what the owner confirmed goes.
    void tallyQueue()
    {
        const Json accepted = firstWith("Accepted");
        const QString id = QString::fromStdString(stringAt(accepted, "id"));
        const QString path = QStringLiteral("/order-forms/") + id + QStringLiteral("/sync-tally");
        // No expectedVersion is sent, so a repeated press cannot be turned away as stale. What
        // keeps it harmless is that an order already staged is left as it is.
        const auto first = send(path, "POST", Json::object(), m_owner);
        QCOMPARE(first.status, 200);
        QCOMPARE(stringAt(first.json["tallyVoucherSync"], "status"), std::string("staged"));
        const auto staged = integerAt(first.json, "version");
        for (int press = 0; press < 3; ++press) QCOMPARE(send(path, "POST", Json::object(), m_owner).status, 200);
        // The three further presses answer 200 yet leave the version where the first one put it; a
        // press that wrote again would have moved it on.
        QCOMPARE(integerAt(order(id.toLatin1().constData()), "version"), staged);
        // The body is checked even when the order is already queued: a voucher type that is a
        // number is refused and not quietly dropped.
        QCOMPARE(send(path, "POST", Json{{"tallyVoucherType", 7}}, m_owner).status, 400);

        // The caller has the right and the body is fine, so a draft is refused for its state
        // alone, with 409 and neither 403 nor 400.
        const Json draft = firstWith("Draft");
        const auto refused = send(QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(draft, "id"))
                                      + QStringLiteral("/sync-tally"),
                                  "POST", Json::object(), m_owner);
        QCOMPARE(refused.status, 409);

        // A teammate given tally.sync queues their own accepted order.
        grant("farhan", "{\"tally.sync\":true}");
        // The same cookie, order and body got 403 in rightsOfEveryRoute. Only the grant differs,
        // so it takes effect without a new sign-in. It is cleared again so that later tests meet
        // this teammate without it.
        QCOMPARE(send(QStringLiteral("/order-forms/ord-0001/sync-tally"), "POST", Json::object(), m_staff).status, 200);
        grant("farhan", "{}");
    }

    void decisions()
    {
        const Json waiting = firstWith("Pending approval");
        const QString path = QStringLiteral("/order-forms/") + QString::fromStdString(stringAt(waiting, "id"))
                             + QStringLiteral("/decision");
        const auto version = integerAt(waiting, "version");
        // A version ahead of the stored one is refused like a stale one: it has to match exactly.
        // The order stays undecided, and the next request can use the same version.
        QCOMPARE(send(path, "POST", Json{{"decision", "accept"}, {"expectedVersion", version + 1}}, m_owner).status, 409);
        // The version is right this time and a reason is given, but its two letters are not
        // accepted as one.
        QCOMPARE(send(path, "POST", Json{{"decision", "reject"}, {"reason", "no"}, {"expectedVersion", version}}, m_owner).status,
                 400);
        // The demo's short order asks a stock-only article for more than is free.
        const auto shortOne = send(QStringLiteral("/order-forms/ord-0006/decision"), "POST",
                                   Json{{"decision", "accept"}, {"expectedVersion", integerAt(order("ord-0006"), "version")}},
                                   m_owner);
        QCOMPARE(shortOne.status, 409);
        QVERIFY2(QString::fromUtf8(shortOne.body).toLower().contains(QStringLiteral("stock only")), shortOne.body.constData());
    }

    void deletion()
    {
        const Json draft = firstWith("Draft");
        const QString id = QString::fromStdString(stringAt(draft, "id"));
        const QString path = QStringLiteral("/order-forms/") + id;
        const auto version = integerAt(draft, "version");
        // A missing version or one that is not a number gives 400, and another number gives 409.
        // The read after them shows that the order outlived all three refusals; only the matching
        // version then removes it.
        QCOMPARE(send(path, "DELETE", nullptr, m_owner).status, 400);
        QCOMPARE(send(path + QStringLiteral("?expectedVersion=abc"), "DELETE", nullptr, m_owner).status, 400);
        QCOMPARE(send(path + QStringLiteral("?expectedVersion=") + QString::number(version + 1), "DELETE", nullptr, m_owner).status,
                 409);
        QCOMPARE(get(path, m_owner).status, 200);
        QCOMPARE(send(path + QStringLiteral("?expectedVersion=") + QString::number(version), "DELETE", nullptr, m_owner).status,
                 200);
        QCOMPARE(get(path, m_owner).status, 404);
        // A teammate with the right still deletes only what they see.
        grant("farhan", "{\"orders.delete\":true}");
        // With the right granted, an order this teammate cannot see is answered with 404 and not
        // 403, as if it did not exist. The owner's read below shows it is still there.
        QCOMPARE(send(QStringLiteral("/order-forms/ord-0002?expectedVersion=1"), "DELETE", nullptr, m_staff).status, 404);
        grant("farhan", "{}");
        QCOMPARE(get(QStringLiteral("/order-forms/ord-0002"), m_owner).status, 200);
    }

    void settingsBounds_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each body but the last holds one setting only, so the 400 can be put down to that
        // setting.
        QTest::newRow("entry mode") << QByteArray(R"({"defaultEntryMode":"boxes"})");
        QTest::newRow("layout") << QByteArray(R"({"defaultPdfLayout":"grid"})");
        QTest::newRow("rate source") << QByteArray(R"({"defaultRateSource":"guess"})");
        QTest::newRow("prefix kind") << QByteArray(R"({"numberPrefix":12})");
        QTest::newRow("prefix length") << QByteArray(R"({"numberPrefix":"ABCDEFGHIJKLM"})");
        QTest::newRow("prefix marks") << QByteArray(R"({"numberPrefix":"S O?"})");
        // The zero character travels as a JSON escape and not as a raw byte, so the body still
        // parses and only the decoded text holds the control character.
        QTest::newRow("footer control") << QByteArray("{\"jurisdictionNote\":\"a\\u0000b\"}");
        QTest::newRow("footer length") << QByteArray(R"({"jurisdictionNote":")") + QByteArray(301, 'x') + QByteArray(R"("})");
        QTest::newRow("terms length") << QByteArray(R"({"defaultTerms":")") + QByteArray(4001, 'x') + QByteArray(R"("})");
        QTest::newRow("not an object") << QByteArray("[1]");
    }
    void settingsBounds()
    {
        QFETCH(QByteArray, body);
        const auto answer = sendRequest(m_service->apiBase() + QStringLiteral("/order-forms/settings"), "PUT", body, m_owner);
        QVERIFY2(answer.status == 400, answer.body.constData());
        // Reading the prefix back shows that nothing was saved on the way to the refusal. It
        // counts on the stored prefix being SO, which settingsSavedAndRead restores when it ends.
        QCOMPARE(stringAt(get(QStringLiteral("/order-forms/settings"), m_owner).json, "numberPrefix"), std::string("SO"));
    }

    void settingsSavedAndRead()
    {
        // The prefix goes out with spaces on both sides and must come back as KTH, while the line
        // break inside the terms has to survive.
        const Json body{{"defaultEntryMode", "unit"},        {"defaultPdfLayout", "detailed"},
                        {"defaultRateSource", "catalogue"},  {"numberPrefix", "  KTH  "},
                        {"defaultTerms", "Net 30 days.\nNo returns."}, {"jurisdictionNote", "Subject to Surat Jurisdiction"}};
        const auto saved = send(QStringLiteral("/order-forms/settings"), "PUT", body, m_owner);
        QCOMPARE(saved.status, 200);
        // Read back as the teammate who was refused the PUT in rightsOfEveryRoute: changing the
        // defaults needs a right that reading them does not.
        const auto read = get(QStringLiteral("/order-forms/settings"), m_staff);
        QCOMPARE(read.status, 200);
        QCOMPARE(stringAt(read.json, "numberPrefix"), std::string("KTH"));
        QCOMPARE(stringAt(read.json, "defaultEntryMode"), std::string("unit"));
        QCOMPARE(stringAt(read.json, "defaultPdfLayout"), std::string("detailed"));
        QCOMPARE(stringAt(read.json, "defaultTerms"), std::string("Net 30 days.\nNo returns."));
        QCOMPARE(stringAt(read.json, "jurisdictionNote"), std::string("Subject to Surat Jurisdiction"));
        // New orders take the prefix.
        QVERIFY(stringAt(get(QStringLiteral("/order-forms/next-number"), m_staff).json, "nextNumber").starts_with("KTH-"));
        // An empty prefix is not refused like the bad ones in settingsBounds_data; it brings back
        // the default SO.
        QCOMPARE(send(QStringLiteral("/order-forms/settings"), "PUT", Json{{"numberPrefix", ""}}, m_owner).status, 200);
        QCOMPARE(stringAt(get(QStringLiteral("/order-forms/settings"), m_owner).json, "numberPrefix"), std::string("SO"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
QTEST_MAIN(TestServiceOrderManagement)
#include "test_service_order_management.moc"
