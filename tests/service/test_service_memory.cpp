// The stand-in keeps its records in memory and answers reads from there: a write is seen by
// the very next request, a write that fails leaves nothing behind, reads answer while another
// program holds the database's write lock, and the kept snapshot never outlives a revision
// or a change of rights.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QtTest>

namespace {

// Drives one running service over HTTP and, for some cases, reaches past it into its SQLite file
// through a second connection. initTestCase starts the service, signs in an owner and a staff
// user, and picks one article and one customer that the later cases share. The cases rename that
// article or change rights, then compare what the catalogue list, the revision request and the
// bootstrap snapshot say. Qt Test runs the slots in the order they are declared, and that order
// matters: the lock case expects the article name left by the failed-write case.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// A connection of another program to the service's database, holding what it was told to.
class OutsideConnection
{
public:
    // Opened without the create flag, so a wrong path fails instead of making a new, empty
    // database. A failed open leaves m_db null, which shows up later as exec returning false.
    explicit OutsideConnection(const QString& dataRoot)
    {
        const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
        if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) m_db = nullptr;
        // Waits up to 30 seconds for a lock the service holds at that moment, instead of failing
        // at once with a busy error.
        if (m_db) sqlite3_busy_timeout(m_db, 30000);
    }
    ~OutsideConnection() { sqlite3_close(m_db); }
    // A copy would close the same handle a second time.
    OutsideConnection(const OutsideConnection&) = delete;
    OutsideConnection& operator=(const OutsideConnection&) = delete;

    bool exec(const char* sql) { return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

// Escapes everything but unreserved characters, so an id or code stays one path segment or one
// query value: "a/b c" becomes "a%2Fb%20c". The result is plain ASCII, so the Latin-1 conversion
// loses nothing.
QString encoded(const std::string& text) { return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text))); }

} // namespace

class TestServiceMemory : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QString m_owner, m_staff;
    // Set once in initTestCase. Edits change only the article's name, so its id and code keep
    // finding it.
    std::string m_article, m_sku, m_customer;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    HttpAnswer get(const QString& path, const QString& cookie) const { return sendRequest(api(path), "GET", {}, cookie); }
    HttpAnswer send(const QString& path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        return sendRequest(api(path), method, QByteArray::fromStdString(body.dump()), cookie);
    }
    QString login(const char* identity, const char* password) const
    {
        return signInAt(m_service->apiBase(), QString::fromLatin1(identity), QString::fromLatin1(password)).sessionCookie();
    }

    // The article as the catalogue lists it, found by its code.
    Json listed(const QString& cookie) const
    {
        // Searches by code because the cases keep renaming the article. The search may match other
        // articles too, hence the comparison by id below; with no match the result is a null Json.
        const auto answer = get(QStringLiteral("/catalogue/items?paged=true&page=0&sort=name&q=") + encoded(m_sku), cookie);
        for (const auto& item : answer.json["items"])
            if (stringAt(item, "id") == m_article) return item;
        return {};
    }
    // The article as the snapshot lists it.
    static Json inSnapshot(const Json& snapshot, const std::string& id)
    {
        for (const auto& product : snapshot["products"])
            if (stringAt(product, "id") == id) return product;
        return {};
    }
    Json edit(const std::string& name, int status = 200) const
    {
        const auto answer = send(QStringLiteral("/catalogue/items/") + encoded(m_article) + QStringLiteral("/edit"), "PUT",
                                 Json{{"fields", Json{{"name", name}}}}, m_owner);
        // A failing QCOMPARE returns from the function around it without a value, which would not
        // compile in a function returning Json. Inside the lambda it marks the test as failed, but
        // edit still returns the answer and the caller runs on.
        [&] { QCOMPARE(answer.status, status); }();
        return answer.json;
    }
    std::string revision() const { return stringAt(get(QStringLiteral("/workspace-version"), m_owner).json, "revision"); }

private slots:
    // A failed check here makes Qt Test skip the cases, so they can rely on the service, both
    // cookies and the chosen ids.
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = login("harish", kOwnerPassword);
        m_staff = login("farhan", kStaffPassword);
        QVERIFY(!m_owner.isEmpty() && !m_staff.isEmpty());
        const auto page = get(QStringLiteral("/catalogue/items?paged=true&page=0&sort=name"), m_owner);
        QCOMPARE(page.status, 200);
        QVERIFY(!page.json["items"].empty());
        m_article = stringAt(page.json["items"][0], "id");
        m_sku = stringAt(page.json["items"][0], "sku");
        const auto customers = get(QStringLiteral("/customer-directory"), m_owner);
        QCOMPARE(customers.status, 200);
        QVERIFY(!customers.json["items"].empty());
        m_customer = stringAt(customers.json["items"][0], "id");
    }

    void aWriteIsSeenByTheVeryNextRequest()
    {
        const auto saved = edit("Memory kurta one");
        // The edit's own answer names the revision it produced; the version request and the
        // snapshot must both report that same one.
        const auto moved = stringAt(saved, "revision");
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta one"));
        QCOMPARE(revision(), moved);
        const auto snapshot = get(QStringLiteral("/bootstrap"), m_owner).json;
        QCOMPARE(stringAt(snapshot, "revision"), moved);
        QCOMPARE(stringAt(inSnapshot(snapshot, m_article), "name"), std::string("Memory kurta one"));

        // A second write to the same record, and one to other kinds.
        edit("Memory kurta two");
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta two"));
        const auto logged = send(QStringLiteral("/leads/") + encoded(m_customer) + QStringLiteral("/activities"), "POST",
                                 Json{{"note", "Asked for the memory kurta in blue."}}, m_owner);
        QCOMPARE(logged.status, 200);
        const auto activityId = stringAt(logged.json["activity"], "id");
        const auto history =
            get(QStringLiteral("/customer-directory/") + encoded(m_customer) + QStringLiteral("/activities"), m_owner);
        // The new entry has to come first, both in the customer's history and in the snapshot's
        // activities.
        QCOMPARE(stringAt(history.json["items"][0], "id"), activityId);
        const auto after = get(QStringLiteral("/bootstrap"), m_owner).json;
        QCOMPARE(stringAt(after["activities"][0], "id"), activityId);
        QCOMPARE(stringAt(inSnapshot(after, m_article), "name"), std::string("Memory kurta two"));
        // An edit and a logged activity have followed since that revision was taken, so the
        // snapshot must carry a different one.
        QVERIFY(stringAt(after, "revision") != moved);
    }

    void aCompressedAndAPlainSnapshotAgree()
    {
        const auto packed = get(QStringLiteral("/bootstrap"), m_owner);
        const auto plain = sendRequest(api(QStringLiteral("/bootstrap")), "GET", {}, m_owner,
                                       {{"Accept-Encoding", "identity"}});
        QCOMPARE(packed.status, 200);
        QCOMPARE(plain.status, 200);
        QVERIFY(plain.header("Content-Encoding").isEmpty());
        QVERIFY(plain.json.is_object());
        // Compares the parsed documents, so only the content has to agree, not the bytes sent.
        QCOMPARE(packed.json, plain.json);
        // Asked again, both come from what was kept and still say the same.
        QCOMPARE(get(QStringLiteral("/bootstrap"), m_owner).json, plain.json);
    }

    void theKeptSnapshotFollowsRights()
    {
        // Changes the rights directly in the database while the service runs, not through a
        // request to it.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"), QStringLiteral("{\"catalogue.rates\":true}")}));
        const auto rated = get(QStringLiteral("/bootstrap"), m_staff).json;
        QVERIFY(inSnapshot(rated, m_article).contains("pricePaise"));
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"), QStringLiteral("{\"catalogue.rates\":false}")}));
        const auto unrated = get(QStringLiteral("/bootstrap"), m_staff).json;
        // The change of rights did not move the revision. A snapshot kept by revision alone would
        // therefore still show this user the prices.
        QCOMPARE(stringAt(unrated, "revision"), stringAt(rated, "revision"));
        // Without products the loop below would check nothing and pass.
        QVERIFY(!unrated["products"].empty());
        for (const auto& product : unrated["products"]) QVERIFY(!product.contains("pricePaise"));
        // The owner's rights did not change: the owner still sees rates.
        QVERIFY(inSnapshot(get(QStringLiteral("/bootstrap"), m_owner).json, m_article).contains("pricePaise"));
        QVERIFY(changeStandInDatabase(m_service->dataRoot(), "UPDATE users SET grants = ?2 WHERE username = ?1",
                                      {QStringLiteral("farhan"), QStringLiteral("{\"catalogue.rates\":true}")}));
        QVERIFY(inSnapshot(get(QStringLiteral("/bootstrap"), m_staff).json, m_article).contains("pricePaise"));
    }

    void aFailedWriteLeavesNothingBehind()
    {
        edit("Memory kurta kept");
        const auto before = revision();
        const auto snapshotBefore = get(QStringLiteral("/bootstrap"), m_owner).json;
        {
            OutsideConnection outside(m_service->dataRoot());
            // The trigger is stored in the database, so it outlives this connection and fires for
            // the service's own inserts. ABORT undoes just the refused insert and leaves earlier
            // statements of the transaction in place, so the article's change goes only if the
            // service rolls back. The WHEN clause lets other audit lines through, which the
            // activity logged further down needs.
            QVERIFY(outside.exec("CREATE TRIGGER refuse_edit BEFORE INSERT ON audit WHEN NEW.action = "
                                 "'catalogue.item_edited' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        // Read once after the outside change, so that the failing write meets the records in memory.
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta kept"));
        // The article is stored before its audit line, which fails: the whole write goes.
        edit("Memory kurta lost", 500);
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta kept"));
        QCOMPARE(revision(), before);
        const auto snapshotAfter = get(QStringLiteral("/bootstrap"), m_owner).json;
        QCOMPARE(stringAt(snapshotAfter, "revision"), before);
        // Compares the whole product list, so a trace left in any other article would show as
        // well.
        QCOMPARE(snapshotAfter["products"], snapshotBefore["products"]);
        // Nor does the next write that succeeds bring any of it back.
        QCOMPARE(send(QStringLiteral("/leads/") + encoded(m_customer) + QStringLiteral("/activities"), "POST",
                      Json{{"note", "Called after the refused edit."}}, m_owner)
                     .status,
                 200);
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta kept"));
        QCOMPARE(stringAt(inSnapshot(get(QStringLiteral("/bootstrap"), m_owner).json, m_article), "name"),
                 std::string("Memory kurta kept"));
        {
            OutsideConnection outside(m_service->dataRoot());
            // Must go before the next edit, or that one and those of later cases would be refused
            // too.
            QVERIFY(outside.exec("DROP TRIGGER refuse_edit"));
        }
        edit("Memory kurta saved");
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta saved"));
    }

    void readsAnswerWhileTheDatabaseIsLockedForWriting()
    {
        // If a check below fails and leaves the case early, the destructor closes the connection,
        // and SQLite then rolls back the open transaction and frees the lock.
        OutsideConnection outside(m_service->dataRoot());
        // Another program holds the write lock until it ends its transaction: a read that
        // needed it would wait and then fail.
        QVERIFY(outside.exec("BEGIN IMMEDIATE; UPDATE meta SET value = value WHERE key = 'schema'"));
        for (const auto* path : {"/catalogue/items?paged=true&page=0&sort=name", "/catalogue/items?paged=true&q=kurta",
                                 "/bootstrap", "/order-forms", "/order-forms/lookup?q=&limit=20", "/customer-directory",
                                 "/quotes", "/workspace-version", "/me", "/catalogue/groups", "/catalogue/audiences"}) {
            const auto answer = get(QString::fromLatin1(path), m_owner);
            QVERIFY2(answer.status == 200, path);
            // empty() is true for null, {} and [], so a 200 without content fails, while an object
            // holding an empty list passes.
            QVERIFY2(!answer.json.empty(), path);
        }
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta saved"));
        // Frees the write lock first, since the edit that follows has to write to the database.
        QVERIFY(outside.exec("ROLLBACK"));
        edit("Memory kurta after the lock");
        QCOMPARE(stringAt(listed(m_owner), "name"), std::string("Memory kurta after the lock"));
    }

    void cleanupTestCase() { m_service.reset(); }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceMemory)
#include "test_service_memory.moc"
