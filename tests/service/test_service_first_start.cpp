// A data root as a new user meets it: the own workspace empty and without an
// owner until the first account sign-in claims it, the demo workspace beside
// it and apart from it, and password guessing held back.
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QTest>

namespace {

constexpr auto kOwnerEmail = "asha@mybusiness.example";
constexpr auto kOwnerPassword = "Asha-owner-2026";
// One wording for an unknown address and for a wrong password, so the reply does not tell which of
// the two it was.
constexpr auto kWrongCredentials = "Email, username or password is incorrect.";

// Runs statements that change no row (an index of an older data root) on a stand-in's database.
bool execStandInDatabase(const QString& dataRoot, const char* sql)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    // Opened without SQLITE_OPEN_CREATE: a wrong path makes the call fail instead of leaving a new
    // empty database there.
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // sqlite3_exec runs each statement of a text separated by semicolons, which lets the
    // older-root test swap four indexes in one call. It is skipped when opening failed.
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite wants the handle closed even after a failed open, and closing a null one does
    // nothing.
    sqlite3_close(db);
    return ok;
}

// The identity goes under "email" even when it is a user name such as "harish".
QByteArray credentials(const QString& identity, const QString& password)
{
    return jsonBody(Json{{"email", us(identity)}, {"password", us(password)}});
}

// A service with nothing in it: no demo at the start, and no seed passwords from the environment
// that could give it accounts. The tests count rows in the database, so a leftover account would
// upset them. For a restart, set dataRoot on the result.
StandInService::Options fresh(QStringList extraArgs = {})
{
    StandInService::Options options;
    options.extraArgs = std::move(extraArgs);
    options.demoAtStart = false;
    options.environment.remove(QStringLiteral("NABRU_SEED_OWNER_PASSWORD"));
    options.environment.remove(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"));
    return options;
}

} // namespace

// Unlike a class that shares one service, this one gets a new service with an empty data root from
// init before each test and each data row. That is why the tests can compare exact row counts and
// why those that need an owner claim the workspace themselves.
class StandInFirstStartTest : public QObject
{
    Q_OBJECT

private:
    // Keeps its data root while the object lives, also after stop(). A test that restarts on the
    // same root must therefore hold on to the first object until the second is done.
    std::unique_ptr<StandInService> m_service;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    // Without a cookie the request is sent signed out.
    HttpAnswer post(const QString& path, const QByteArray& body, const QString& cookie = {}) const
    {
        return sendRequest(api(path), "POST", body, cookie);
    }
    HttpAnswer get(const QString& path, const QString& cookie) const { return sendRequest(api(path), "GET", {}, cookie); }
    // Reads the database file itself, so a test can check what is stored and not just what the
    // service reports.
    qint64 number(const char* sql) const { return readStandInNumber(m_service->dataRoot(), sql); }
    // On a new root this makes the caller the owner; once that is done the same credentials simply
    // sign in. It gives an empty cookie for a status other than 200, so callers check for that
    // before going on.
    QString claimOwner()
    {
        const auto answer = post(QStringLiteral("/auth/corvelo"), credentials(kOwnerEmail, kOwnerPassword));
        return answer.status == 200 ? answer.sessionCookie() : QString();
    }

private slots:
    void init()
    {
        m_service = std::make_unique<StandInService>(fresh());
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
    }

    void cleanup() { m_service.reset(); }

    void freshRootHoldsOnlyAnEmptyUnownedWorkspace()
    {
        // The fallback given to value() is the opposite of what is expected, here and below, so a
        // missing key fails the check instead of passing it.
        QCOMPARE(get(QStringLiteral("/health"), {}).json.value("hasOwner", true), false);
        // The workspace is there before anyone has signed in; what is missing is its owner.
        QCOMPARE(number("SELECT count(*) FROM workspaces"), 1);
        QCOMPARE(number("SELECT count(*) FROM users"), 0);
        QCOMPARE(number("SELECT count(*) FROM documents"), 0);
        // Nothing to sign in to until someone claims it.
        QCOMPARE(post(QStringLiteral("/auth/login"), credentials(QStringLiteral("harish"), kOwnerPassword)).status, 401);
    }

    void firstAccountSignInClaimsTheOwnWorkspace()
    {
        const auto cookie = claimOwner();
        QVERIFY(!cookie.isEmpty());
        const auto me = get(QStringLiteral("/me"), cookie).json;
        QCOMPARE(stringAt(me, "role"), std::string("owner"));
        QCOMPARE(stringAt(me, "email"), std::string(kOwnerEmail));
        QCOMPARE(me.value("demo", true), false);
        QCOMPARE(get(QStringLiteral("/health"), {}).json.value("hasOwner", false), true);

        // Stored as a salted hash only.
        const auto stored = m_service->databaseBytes();
        // Looks through the raw database for the marker of the hash, then for the password in
        // plain text. Finding the first shows that the bytes do hold the account, which gives the
        // second check its weight.
        QVERIFY(stored.contains("pbkdf2-sha256$"));
        QVERIFY(!stored.contains(kOwnerPassword));

        // The workspace is empty, and the owner is its only member.
        const auto items = get(QStringLiteral("/catalogue/items?limit=5"), cookie).json;
        // The fallback is -1 because 0 is the expected total: a reply without one must not look
        // like an empty catalogue.
        QCOMPARE(items.value("total", -1), 0);
        const auto team = get(QStringLiteral("/team"), cookie).json;
        QCOMPARE(team.size(), std::size_t(1));
        QCOMPARE(stringAt(team[0], "email"), std::string(kOwnerEmail));

        // A restart keeps the owner and the password.
        m_service->stop();
        // A second service on the root of the first, which is stopped so that the two do not run
        // on it at once. m_service itself stays, since it still owns the directory.
        StandInService::Options again = fresh();
        again.dataRoot = m_service->dataRoot();
        StandInService restarted(again);
        QVERIFY2(restarted.started(), qPrintable(restarted.failure()));
        // Signs in with ASHA in capitals, so it also shows that the case of the address does not
        // matter after a restart.
        QCOMPARE(sendRequest(restarted.apiBase() + QStringLiteral("/auth/corvelo"), "POST",
                             credentials(QStringLiteral("ASHA@mybusiness.example"), kOwnerPassword))
                     .status,
                 200);
    }

    void anOlderEmptyRootCanStillBeClaimed()
    {
        // Such roots were seeded with an owner and a staff account without passwords.
        m_service->stop();
        for (const auto& [id, role] : {std::pair{"user-owner", "owner"}, std::pair{"user-staff", "staff"}})
            QVERIFY(changeStandInDatabase(m_service->dataRoot(),
                                          "INSERT INTO users(id, workspace_id, name, email, username, role, updated_at) "
                                          "VALUES(?1, 'ws-main', ?2, ?3, ?2, ?4, '2026-01-01T00:00:00.000Z')",
                                          {QString::fromLatin1(id), QString::fromLatin1(role),
                                           QString::fromLatin1(role) + QStringLiteral("@business.example"),
                                           QString::fromLatin1(role)}));
        StandInService::Options again = fresh();
        again.dataRoot = m_service->dataRoot();
        m_service = std::make_unique<StandInService>(again);
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        // A row with the role owner exists by now, but it has no password, so the workspace still
        // counts as unowned.
        QCOMPARE(get(QStringLiteral("/health"), {}).json.value("hasOwner", true), false);
        const auto cookie = claimOwner();
        QVERIFY(!cookie.isEmpty());
        // One member, although two accounts were put into the table: the claim does not leave both
        // of them in the team beside the new owner.
        QCOMPARE(get(QStringLiteral("/team"), cookie).json.size(), std::size_t(1));
        // And the demo workspace, whose accounts carry those ids, still comes up beside it.
        QCOMPARE(post(QStringLiteral("/auth/demo"), "{}").status, 200);
    }

    void onceOwnedOnlyTheOwnersPasswordOpensIt_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("the owner") << kOwnerEmail << kOwnerPassword << 200;
        QTest::newRow("the owner, any case") << QStringLiteral("Asha@MyBusiness.example") << kOwnerPassword << 200;
        // One digit away from the right password, 2025 for 2026.
        QTest::newRow("wrong password") << kOwnerEmail << QStringLiteral("Asha-owner-2025") << 401;
        // A new address with a good password is just what a first claim looks like. Once there is
        // an owner it must be refused, not taken as another claim.
        QTest::newRow("second identity") << QStringLiteral("ravi@elsewhere.example") << QStringLiteral("Another-pass-1")
                                         << 401;
        // The right password under another address does not open the workspace either: the two
        // must belong together.
        QTest::newRow("second identity, owner's password") << QStringLiteral("ravi@elsewhere.example") << kOwnerPassword
                                                           << 401;
    }

    void onceOwnedOnlyTheOwnersPasswordOpensIt()
    {
        QFETCH(QString, identity);
        QFETCH(QString, password);
        QFETCH(int, status);
        // The root is new for each row, so the owner has to be made here before the row's sign-in
        // is tried.
        QVERIFY(!claimOwner().isEmpty());
        const auto answer = post(QStringLiteral("/auth/corvelo"), credentials(identity, password));
        QCOMPARE(answer.status, status);
        if (status == 401) {
            QCOMPARE(answer.error(), std::string(kWrongCredentials));
            QVERIFY(answer.sessionCookie().isEmpty());
        }
        // Checked after accepted and refused sign-ins alike: neither may add an owner or remove
        // the one there is.
        QCOMPARE(number("SELECT count(*) FROM users WHERE role = 'owner'"), 1);
    }

    void aClaimNeedsAnEmailAndAPassword_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        // The password is good, so the missing address is the one thing to refuse. Signing in
        // later may use a user name, but the claim needs an address to give the owner.
        QTest::newRow("user name") << QStringLiteral("asha") << kOwnerPassword
                                   << "Enter your email address: the first sign-in makes you the owner of this workspace.";
        // The reverse case: a good address with 5 characters where 8 are needed.
        QTest::newRow("short password") << kOwnerEmail << QStringLiteral("short")
                                        << "Choose a password of at least 8 characters.";
    }

    void aClaimNeedsAnEmailAndAPassword()
    {
        QFETCH(QString, identity);
        QFETCH(QString, password);
        QFETCH(QString, error);
        const auto answer = post(QStringLiteral("/auth/corvelo"), credentials(identity, password));
        QCOMPARE(answer.status, 400);
        QCOMPARE(qs(answer.error()), error);
        // A refused claim must leave nothing behind. Half an account would keep the next person
        // from claiming the workspace.
        QCOMPARE(number("SELECT count(*) FROM users"), 0);
        QCOMPARE(get(QStringLiteral("/health"), {}).json.value("hasOwner", true), false);
    }

    void demoAndOwnWorkspacesNeverMeet()
    {
        const auto own = claimOwner();
        QVERIFY(!own.isEmpty());
        // Her name serves as a marker further on: it must turn up in the log and the team of the
        // own workspace and in neither of the demo's.
        const auto added = post(QStringLiteral("/team"),
                                jsonBody(Json{{"name", "Meera Joshi"},
                                              {"email", "meera@mybusiness.example"},
                                              {"password", "Meera-staff-2026"}}),
                                own);
        QCOMPARE(added.status, 200);

        // The demo workspace is made on its first sign-in, beside the own one.
        const auto demoAnswer = post(QStringLiteral("/auth/demo"), "{}");
        QCOMPARE(demoAnswer.status, 200);
        const auto demo = demoAnswer.sessionCookie();
        // Two workspaces now, where a new root has one.
        QCOMPARE(number("SELECT count(*) FROM workspaces"), 2);
        const auto demoMe = get(QStringLiteral("/me"), demo).json;
        QCOMPARE(demoMe.value("demo", false), true);
        QCOMPARE(stringAt(demoMe, "role"), std::string("owner"));
        const auto ownMe = get(QStringLiteral("/me"), own).json;
        QVERIFY(stringAt(demoMe, "workspace_id") != stringAt(ownMe, "workspace_id"));

        // Records: the demo catalogue is the demo session's only.
        QVERIFY(get(QStringLiteral("/catalogue/items?limit=5"), demo).json.value("total", 0) > 400);
        QCOMPARE(get(QStringLiteral("/catalogue/items?limit=5"), own).json.value("total", -1), 0);
        // The same path gives the demo session 200 on the next line, so the 404 comes from whose
        // session asks, not from a wrong id.
        QCOMPARE(get(QStringLiteral("/catalogue/items/itm-0040/photos"), own).status, 404);
        QCOMPARE(get(QStringLiteral("/catalogue/items/itm-0040/photos"), demo).status, 200);
        // Nor does either activity log hold the other's entries.
        const auto details = [&](const QString& cookie) {
            // Takes both the detail and the actor of each entry, since a name from the other
            // workspace could show up in either.
            QStringList out;
            for (const auto& entry : get(QStringLiteral("/audit"), cookie).json)
                out << qs(stringAt(entry, "detail")) << qs(stringAt(entry, "actor"));
            return out;
        };
        // Checked in pairs: each name must be in its own log and absent from the other. Without
        // the first half an empty log would pass the second.
        QVERIFY(details(own).contains(QStringLiteral("Meera Joshi")));
        QVERIFY(!details(demo).contains(QStringLiteral("Meera Joshi")));
        QVERIFY(details(demo).contains(QStringLiteral("Farhan Qureshi")));
        QVERIFY(!details(own).contains(QStringLiteral("Farhan Qureshi")));

        // Accounts: neither team lists the other's members.
        const auto names = [&](const QString& cookie) {
            QStringList out;
            for (const auto& member : get(QStringLiteral("/team"), cookie).json) out << qs(stringAt(member, "email"));
            return out;
        };
        const auto ownTeam = names(own);
        const auto demoTeam = names(demo);
        // Compares the whole list with its order: the owner, then the teammate she added. The
        // extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(ownTeam, (QStringList{kOwnerEmail, QStringLiteral("meera@mybusiness.example")}));
        // With an empty demo team the loop below would have nothing to contradict.
        QVERIFY(!demoTeam.isEmpty());
        for (const auto& email : ownTeam) QVERIFY2(!demoTeam.contains(email), qPrintable(email));

        // Sessions: the demo sign-in never opens the own workspace, and the
        // account sign-in never opens the demo one.
        QCOMPARE(stringAt(get(QStringLiteral("/me"), post(QStringLiteral("/auth/demo"), "{}").sessionCookie()).json,
                          "workspace_id"),
                 stringAt(demoMe, "workspace_id"));
        // This is a demo account's address, and the demo workspace exists by now. The account
        // sign-in still looks in the own workspace, where nobody has it.
        QCOMPARE(post(QStringLiteral("/auth/corvelo"), credentials(QStringLiteral("harish@kesarbagh.example"),
                                                                   kOwnerPassword))
                     .status,
                 401);
        // The teammate signs in to the own workspace.
        const auto teammate = post(QStringLiteral("/auth/login"),
                                   jsonBody(Json{{"name", ""},
                                                 {"email", "meera@mybusiness.example"},
                                                 {"password", "Meera-staff-2026"},
                                                 {"workspace", ""}}));
        QCOMPARE(teammate.status, 200);
        // The teammate sent no workspace name, so the address alone must lead to the right one.
        QCOMPARE(stringAt(get(QStringLiteral("/me"), teammate.sessionCookie()).json, "workspace_id"),
                 stringAt(ownMe, "workspace_id"));
    }

    // Accounts are unique per workspace: someone may own this business under the
    // address of a demo account, whichever of the two comes first, also in a data
    // root made while addresses were unique across workspaces.
    void theOwnWorkspaceTakesAnAddressTheDemoHas_data()
    {
        QTest::addColumn<bool>("demoFirst");
        QTest::addColumn<bool>("olderRoot");
        QTest::newRow("demo first") << true << false;
        QTest::newRow("claimed first") << false << false;
        // The older root is tried with the claim first: that leaves one account with the address,
        // so the old unique index can be put in place, and the demo's accounts then arrive after
        // the restart.
        QTest::newRow("claimed first, in an older root") << false << true;
    }

    void theOwnWorkspaceTakesAnAddressTheDemoHas()
    {
        QFETCH(bool, demoFirst);
        QFETCH(bool, olderRoot);
        constexpr auto kDemoOwnersEmail = "harish@kesarbagh.example";
        if (demoFirst) QCOMPARE(post(QStringLiteral("/auth/demo"), "{}").status, 200);
        const auto claim = post(QStringLiteral("/auth/corvelo"), credentials(kDemoOwnersEmail, kOwnerPassword));
        // Must succeed in each row, also where the demo already has an account under this address.
        QCOMPARE(claim.status, 200);
        const auto own = claim.sessionCookie();
        const auto ownWorkspace = stringAt(get(QStringLiteral("/me"), own).json, "workspace_id");
        // Owns the data root, so it lives as long as the service restarted on it.
        std::unique_ptr<StandInService> first;
        if (olderRoot) {
            // The service is stopped before its database is changed from outside.
            m_service->stop();
            // Puts back the older rule: one address for the whole table, whatever the workspace.
            // Left like that, the demo owner could not be added beside an own owner with the same
            // address.
            QVERIFY(execStandInDatabase(m_service->dataRoot(),
                                        "DROP INDEX users_workspace_email; DROP INDEX users_workspace_username; "
                                        "CREATE UNIQUE INDEX users_email ON users(lower(email)) WHERE email <> ''; "
                                        "CREATE UNIQUE INDEX users_username ON users(lower(username)) "
                                        "WHERE username <> '';"));
            StandInService::Options again = fresh();
            again.dataRoot = m_service->dataRoot();
            // The new service is built first; exchange then puts it in m_service and hands the old
            // one to first, so the old one is not destroyed and its data root stays. A plain
            // assignment would destroy it.
            first = std::exchange(m_service, std::make_unique<StandInService>(again));
            QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
            // The restart has to remove both old indexes before the demo sign-in below adds the
            // second account with this address.
            QCOMPARE(number("SELECT count(*) FROM sqlite_master WHERE name IN ('users_email', 'users_username')"), 0);
        }

        const auto demoAnswer = post(QStringLiteral("/auth/demo"), "{}");
        QCOMPARE(demoAnswer.status, 200);
        const auto demoMe = get(QStringLiteral("/me"), demoAnswer.sessionCookie()).json;
        QCOMPARE(demoMe.value("demo", false), true);
        QVERIFY(stringAt(demoMe, "workspace_id") != ownWorkspace);
        // One in each workspace, whichever of the two came first.
        QCOMPARE(number("SELECT count(*) FROM users WHERE lower(email) = 'harish@kesarbagh.example'"), 2);

        // The address opens the own workspace, through either sign-in.
        for (const auto& [path, body] :
             {std::pair{QStringLiteral("/auth/corvelo"), credentials(kDemoOwnersEmail, kOwnerPassword)},
              std::pair{QStringLiteral("/auth/login"), jsonBody(Json{{"name", ""},
                                                                     {"email", kDemoOwnersEmail},
                                                                     {"password", kOwnerPassword},
                                                                     {"workspace", ""}})}}) {
            const auto answer = post(path, body);
            QCOMPARE(answer.status, 200);
            QCOMPARE(stringAt(get(QStringLiteral("/me"), answer.sessionCookie()).json, "workspace_id"), ownWorkspace);
        }
        // A teammate may carry a demo account's address too, but only once in a workspace.
        const Json member{{"name", "Pooja Rathod"}, {"email", "pooja@kesarbagh.example"}, {"password", "Pooja-staff-2026"}};
        QCOMPARE(post(QStringLiteral("/team"), jsonBody(member), own).status, 200);
        // The same member again: the address may appear in both workspaces but not twice in one.
        // The team of two, the owner and one teammate, shows that the refused request added
        // nothing.
        QCOMPARE(post(QStringLiteral("/team"), jsonBody(member), own).status, 409);
        QCOMPARE(get(QStringLiteral("/team"), own).json.size(), std::size_t(2));
    }

    // A demo session past its expiry opens nothing and goes with the next demo sign-in.
    void anExpiredDemoSessionIsRefusedAndPruned()
    {
        const auto cookie = post(QStringLiteral("/auth/demo"), "{}").sessionCookie();
        QCOMPARE(get(QStringLiteral("/me"), cookie).status, 200);
        QCOMPARE(number("SELECT count(*) FROM sessions"), 1);
        // Puts the expiry one second into the past, which spares the test from waiting for it.
        QVERIFY(changeStandInDatabase(m_service->dataRoot(),
                                      "UPDATE sessions SET expires_at = CAST(strftime('%s', 'now') AS INTEGER) - 1",
                                      {}));
        QCOMPARE(get(QStringLiteral("/me"), cookie).status, 401);
        QCOMPARE(get(QStringLiteral("/catalogue/items?limit=5"), cookie).status, 401);
        // Being refused does not delete the session: it is still stored and goes only with the
        // next demo sign-in.
        QCOMPARE(number("SELECT count(*) FROM sessions"), 1);

        const auto next = post(QStringLiteral("/auth/demo"), "{}").sessionCookie();
        QVERIFY(!next.isEmpty() && next != cookie);
        // Still one, but another one: the new session came in and the expired one went. The next
        // check would find it if it were the old one that stayed.
        QCOMPARE(number("SELECT count(*) FROM sessions"), 1);
        QCOMPARE(number("SELECT count(*) FROM sessions WHERE expires_at < CAST(strftime('%s', 'now') AS INTEGER)"), 0);
        QCOMPARE(get(QStringLiteral("/me"), next).status, 200);
        QCOMPARE(get(QStringLiteral("/me"), cookie).status, 401);
    }

    void demoSignInIsOfferedBySharedServiceOnlyWhenAsked_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("this computer") << QStringList() << 200;
        // 404 and not 401: a shared service without --demo acts as if it had no demo sign-in.
        QTest::newRow("shared") << QStringList{QStringLiteral("--shared")} << 404;
        QTest::newRow("shared with the demo") << QStringList{QStringLiteral("--shared"), QStringLiteral("--demo")} << 200;
    }

    void demoSignInIsOfferedBySharedServiceOnlyWhenAsked()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        // Uses a service of its own because the arguments have to be there at the start; the one
        // from init takes no part.
        StandInService service(fresh(args));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto answer = sendRequest(service.apiBase() + QStringLiteral("/auth/demo"), "POST", "{}");
        QCOMPARE(answer.status, status);
        // A cookie comes with status 200 and with no other.
        QCOMPARE(answer.sessionCookie().isEmpty(), status != 200);
        // A refused demo sign-in makes no demo workspace.
        QCOMPARE(readStandInNumber(service.dataRoot(), "SELECT count(*) FROM workspaces"), status == 200 ? 2 : 1);
    }

    void aFloodOfDemoSignInsDoesNotGrowTheStore()
    {
        // Stops at the first sign-in that is not answered with 200, so a limit on demo sign-ins
        // would show as a failure here.
        const auto demoSignIns = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (post(QStringLiteral("/auth/demo"), "{}").status != 200) return false;
            return true;
        };
        // 250 is more than the 200 sessions allowed below, so the store is already full when it is
        // measured. The second 250 must then change neither the sessions nor the activity log.
        QVERIFY(demoSignIns(250));
        const auto sessions = number("SELECT count(*) FROM sessions");
        const auto activity = number("SELECT count(*) FROM audit");
        const auto pages = number("PRAGMA page_count");
        QVERIFY2(sessions <= 200, qPrintable(QString::number(sessions)));
        QVERIFY(demoSignIns(250));
        QCOMPARE(number("SELECT count(*) FROM sessions"), sessions);
        QCOMPARE(number("SELECT count(*) FROM audit"), activity);
        // The file may grow by one page, since rows that come and go can be laid out a little
        // differently. A store that kept each session would need far more.
        QVERIFY(number("PRAGMA page_count") <= pages + 1);
        // Short-lived: none lasts a day.
        QCOMPARE(number("SELECT count(*) FROM sessions WHERE expires_at > strftime('%s','now') + 86400"), 0);
        // The newest demo session still works, a logout too, and neither is logged.
        const auto cookie = post(QStringLiteral("/auth/demo"), "{}").sessionCookie();
        QCOMPARE(post(QStringLiteral("/logout"), "{}", cookie).status, 200);
        QCOMPARE(number("SELECT count(*) FROM audit"), activity);
    }

    void repeatedFailuresAreHeldBack_data()
    {
        QTest::addColumn<bool>("sameAccount");
        QTest::addColumn<int>("freeFailures");
        // After 5 failures on one account, or 20 from one address over many accounts, one more
        // failure starts the wait.
        QTest::newRow("one account") << true << 5;
        QTest::newRow("one address, many accounts") << false << 20;
    }

    void repeatedFailuresAreHeldBack()
    {
        QFETCH(bool, sameAccount);
        QFETCH(int, freeFailures);
        QVERIFY(!claimOwner().isEmpty());
        // Each guess has its own password. For the second row each also has its own address, so no
        // single account collects more than one failure and only the sender's address adds them
        // up.
        const auto guess = [&](int i) {
            const QString identity = sameAccount ? QString::fromLatin1(kOwnerEmail)
                                                 : QStringLiteral("guess%1@mybusiness.example").arg(i);
            return post(QStringLiteral("/auth/corvelo"), credentials(identity, QStringLiteral("Wrong-guess-%1").arg(i)));
        };
        // The free failures and the one that starts the wait keep the usual answer.
        for (int i = 0; i <= freeFailures; ++i) {
            // Runs once more than the free failures: 6 times for one account, 21 times for many.
            // The last one starts the wait but is still answered like the others.
            const auto answer = guess(i);
            QCOMPARE(answer.status, 401);
            QCOMPARE(answer.error(), std::string(kWrongCredentials));
        }
        // Now even the right password waits, told how long.
        const auto held = post(QStringLiteral("/auth/corvelo"), credentials(kOwnerEmail, kOwnerPassword));
        // In the second row the owner's account has had no failure at all; it is held back because
        // the requests come from the same address.
        QCOMPARE(held.status, 429);
        QVERIFY(held.error().starts_with("Too many failed sign-in attempts. Try again in "));
        bool isNumber = false;
        // toInt has to stand on the left: it sets isNumber, which && then reads. A header that is
        // missing or no number gives 0 and fails.
        QVERIFY(held.header("Retry-After").toInt(&isNumber) >= 1 && isNumber);
        QVERIFY(held.sessionCookie().isEmpty());
        // Refused attempts do not lengthen the wait: the owner gets in once it passes.
        QTRY_COMPARE_WITH_TIMEOUT(
            post(QStringLiteral("/auth/corvelo"), credentials(kOwnerEmail, kOwnerPassword)).status, 200, 20000);
    }
};

QTEST_GUILESS_MAIN(StandInFirstStartTest)
#include "test_service_first_start.moc"
