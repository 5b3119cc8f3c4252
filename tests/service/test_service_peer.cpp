// The stand-in workspace service as a peer: its sessions, rights, start and
// stop contract and bridge download, spoken to over real HTTP on loopback.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// Seeded into the service by initTestCase, then sent by the sign-in tests and searched for in the
// raw database by secretsAreNotStoredInClear. The two must differ, or the row that tries one
// account's password on another would sign in, and each must be text that turns up nowhere else in
// the stored bytes.
constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// Names and stored bytes of a ZIP's entries, read through its central directory.
QMap<QString, QByteArray> zipEntries(const QByteArray& zip)
{
    QMap<QString, QByteArray> entries;
    // Searched from the back because the end record closes the archive and the same four bytes
    // could also occur inside an entry's data.
    const auto end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The fixed part of the end record is 22 bytes, so this check keeps the two reads below, at 10
    // and 16 bytes past its start, inside the buffer.
    if (end < 0 || end + 22 > zip.size()) return entries;
    const auto* base = reinterpret_cast<const uchar*>(zip.constData());
    const int count = qFromLittleEndian<quint16>(base + end + 10);
    qsizetype at = qFromLittleEndian<quint32>(base + end + 16);
    for (int i = 0; i < count && at + 46 <= zip.size(); ++i) {
        // A header without the directory signature ends the walk, and the entries read so far are
        // still returned.
        if (qFromLittleEndian<quint32>(base + at) != 0x02014b50) break;
        const quint32 crc = qFromLittleEndian<quint32>(base + at + 16);
        const quint32 size = qFromLittleEndian<quint32>(base + at + 20);
        const int nameLength = qFromLittleEndian<quint16>(base + at + 28);
        const int extra = qFromLittleEndian<quint16>(base + at + 30);
        const int comment = qFromLittleEndian<quint16>(base + at + 32);
        const quint32 local = qFromLittleEndian<quint32>(base + at + 42);
        const auto name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, so the start of the data must be worked out from these and not from
        // nameLength and extra.
        const int localName = qFromLittleEndian<quint16>(base + local + 26);
        const int localExtra = qFromLittleEndian<quint16>(base + local + 28);
        // The bytes are taken as they lie, without inflating. An entry that was compressed would
        // therefore fail the checksum below, which is taken over the unpacked content.
        const auto data = zip.mid(local + 30 + localName + localExtra, size);
        const auto actual = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        // A damaged entry keeps its name but gets a marker as content, so a comparison of contents
        // fails while the list of names still shows what was there.
        entries.insert(name, actual == crc ? data : QByteArray("CRC MISMATCH"));
        // Directory headers vary in length: 46 fixed bytes plus three variable fields. For
        // NabruBridge.exe with no extra field or comment the step is 46 + 15 = 61 bytes.
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

struct Finished
{
    // Stays -1 for a program that crashed, so it cannot be mistaken for one of the exit codes the
    // tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the service program to its end and collects both output channels apart, since the tests
// read results from standard output and progress or errors from standard error. Fits only commands
// that finish by themselves.
Finished runProgram(const QStringList& args, const QProcessEnvironment& environment, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(StandInService::kServiceProgram), args);
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// A bound, not a wait: closing the database flushes it to disk, which a busy disk can hold up for seconds.
constexpr int kExitMs = 60000;

} // namespace

// Most tests talk to one service, started in initTestCase and ended in cleanupTestCase, so what
// one test stores or signs in is still there for the next. A test that needs other flags or
// another environment, or that stops the service, starts an instance of its own and leaves the
// shared one alone. Slots ending in _data feed rows to the slot of the same name.
class StandInServiceTest : public QObject
{
    Q_OBJECT

private:
    // Null until initTestCase has run. api() follows it unchecked, and so do the sign-in helpers
    // built on api(), so they may be used only from the test slots.
    std::unique_ptr<StandInService> m_service;

    QString api(const QString& path) const { return m_service->apiBase() + path; }

    // Gives the session cookie as name=value, ready to be sent back, or an empty string when the
    // service refused. A test whose expected answer could also come from a missing session should
    // check for the empty string first.
    QString signIn(const QString& path, const Json& body)
    {
        const auto answer = sendRequest(api(path), "POST", jsonBody(body));
        return answer.status == 200 ? answer.sessionCookie() : QString();
    }
    QString demoSession() { return signIn(QStringLiteral("/auth/demo"), Json::object()); }
    // Serves for each of the staff accounts used here, because they share the one staff password.
    // The name and workspace fields are sent empty, which the login accepts.
    QString staffSession(const char* identity)
    {
        return signIn(QStringLiteral("/auth/login"),
                      Json{{"name", ""}, {"email", identity}, {"password", kStaffPassword}, {"workspace", ""}});
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        // A failure here makes Qt Test skip the test slots, so none of them meets a service that
        // is not running.
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
    }

    void healthNamesProductAndStorage()
    {
        const auto local = sendRequest(api(QStringLiteral("/health"))).json;
        QCOMPARE(stringAt(local, "product"), std::string("Nabru Radod ER"));
        QCOMPARE(stringAt(local, "storage"), std::string("local"));
        QVERIFY(!stringAt(local, "localDevice").empty());

        // A second service beside the shared one, because the storage mode is chosen by a start
        // argument. It ends with this scope.
        StandInService shared({{QStringLiteral("--shared")}, {}, QProcessEnvironment::systemEnvironment()});
        QVERIFY2(shared.started(), qPrintable(shared.failure()));
        const auto health = sendRequest(shared.apiBase() + QStringLiteral("/health")).json;
        QCOMPARE(stringAt(health, "storage"), std::string("shared"));
        // In shared mode the service is reached under a path prefix: the public address is the
        // origin plus /nabru, and the next check shows that the API no longer answers directly
        // under the origin. A service run by the start command does answer at /api/health there.
        QCOMPARE(stringAt(health, "publicBaseUrl"), (shared.origin() + QStringLiteral("/nabru")).toStdString());
        QCOMPARE(sendRequest(shared.origin() + QStringLiteral("/api/health")).status, 404);
    }

    void protectedRoutesNeedSession_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cookie");
        QTest::newRow("me") << QByteArray("GET") << "/me" << QString();
        QTest::newRow("bootstrap") << QByteArray("GET") << "/bootstrap?catalogue=summary&mode=entry" << QString();
        QTest::newRow("access") << QByteArray("GET") << "/access" << QString();
        QTest::newRow("version") << QByteArray("GET") << "/workspace-version" << QString();
        QTest::newRow("filters") << QByteArray("PUT") << "/user-preferences/filters" << QString();
        QTest::newRow("quarn") << QByteArray("GET") << "/quarn/runtime" << QString();
        QTest::newRow("photo") << QByteArray("GET") << "/catalogue/items/itm-0001/photo?version=1" << QString();
        QTest::newRow("logout") << QByteArray("POST") << "/logout" << QString();
        // The one row with a cookie: it has the right name but a token the service never issued,
        // so the mere presence of a cookie must not be enough.
        QTest::newRow("forged cookie") << QByteArray("GET") << "/me" << QStringLiteral("nabru_session=00ff");
    }

    void protectedRoutesNeedSession()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, cookie);
        // The same small JSON body goes with every method, so a missing body cannot be the reason
        // for the refusal.
        const auto answer = sendRequest(api(path), method, "{}", cookie);
        QCOMPARE(answer.status, 401);
        QCOMPARE(answer.error(), std::string("Sign in to continue."));
        QVERIFY(answer.header("Content-Type").startsWith("application/json"));
    }

    void unknownRoutesAnswerJsonNotFound()
    {
        // Signed in on purpose: without a session a 401 could come first and hide whether the
        // route is known.
        const auto cookie = demoSession();
        // The second path extends a route that exists, which shows that routes are matched whole
        // and not by their beginning.
        for (const auto& path : {QStringLiteral("/nothing-here"), QStringLiteral("/me/extra")}) {
            const auto answer = sendRequest(api(path), "GET", {}, cookie);
            QCOMPARE(answer.status, 404);
            QCOMPARE(answer.error(), std::string("Not found."));
        }
        QCOMPARE(sendRequest(m_service->origin() + QStringLiteral("/elsewhere")).status, 404);
    }

    void demoSignInOpensOwnerSession()
    {
        const auto answer = sendRequest(api(QStringLiteral("/auth/demo")), "POST", "{}");
        QCOMPARE(answer.status, 200);
        const auto setCookie = answer.header("Set-Cookie");
        QVERIFY2(setCookie.contains("HttpOnly"), setCookie.constData());
        QVERIFY(setCookie.contains("SameSite=Strict"));
        QVERIFY(setCookie.contains("Path=/"));
        const auto cookie = answer.sessionCookie();
        // The name with its equals sign takes 14 characters and the token 64, so the whole cookie
        // is 78 characters long.
        QCOMPARE(cookie.size(), qsizetype(QStringLiteral("nabru_session=").size() + 64));

        const auto me = sendRequest(api(QStringLiteral("/me")), "GET", {}, cookie).json;
        QCOMPARE(stringAt(me, "role"), std::string("owner"));
        // The fallback is the opposite of the expected value, so a missing field fails just as a
        // wrong one does. The other checks with value() in this class are built the same way.
        QCOMPARE(me.value("demo", false), true);
        QVERIFY(!stringAt(me, "workspace").empty());

        const auto snapshot =
            sendRequest(api(QStringLiteral("/bootstrap?catalogue=summary&mode=entry")), "GET", {}, cookie).json;
        // Only the presence of these keys is checked here, and the key is handed on as the message
        // so that a failure names the one that is missing.
        for (const auto* key : {"user", "access", "revision", "deferred", "today", "savedFilters", "leads",
                                "activities", "products", "quotes", "customerSummary", "pendingOrderApprovals",
                                "storageNotice"})
            QVERIFY2(snapshot.contains(key), key);
        QCOMPARE(stringAt(snapshot, "today"), std::string(StandInService::kToday));
        QVERIFY(snapshot["revision"].is_string());
        // The snapshot must repeat what the separate routes say: its user equals the answer of /me
        // and, below, its access equals the answer of /access. A field added to one of them has to
        // be added to the other.
        QCOMPARE(snapshot["user"], me);
        // The owner holds every right that is listed, so a new permission is covered here without
        // naming it.
        for (const auto& [key, value] : snapshot["access"]["permissions"].items()) QVERIFY2(value == true, key.c_str());
        QCOMPARE(sendRequest(api(QStringLiteral("/access")), "GET", {}, cookie).json, snapshot["access"]);
    }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role");
        // The two routes take bodies of different shape: this one carries all four fields, the
        // account sign-in below only the address and the password.
        const auto login = [](const char* identity, const char* password) {
            return jsonBody(Json{{"name", ""}, {"email", identity}, {"password", password}, {"workspace", ""}});
        };
        const auto corvelo = [](const char* identity, const char* password) {
            return jsonBody(Json{{"email", identity}, {"password", password}});
        };
        QTest::newRow("owner by e-mail") << "/auth/login" << login("harish@kesarbagh.example", kOwnerPassword)
                                         << 200 << "owner";
        QTest::newRow("owner by user name, any case") << "/auth/login" << login("HARISH", kOwnerPassword) << 200
                                                      << "owner";
        QTest::newRow("staff by user name") << "/auth/login" << login("farhan", kStaffPassword) << 200 << "staff";
        QTest::newRow("trimmed identity") << "/auth/login" << login("  farhan@kesarbagh.example ", kStaffPassword)
                                          << 200 << "staff";
        // Differs from the right password in its last character only, so a comparison of just the
        // beginning would be caught.
        QTest::newRow("wrong password") << "/auth/login" << login("harish", "Kesar-owner-2025") << 401 << "";
        // The account sign-in opens the own workspace, never the demo one: with the demo
        // owner's address it claims the own workspace, which keeps accounts of its own.
        QTest::newRow("demo owner through the account sign-in")
            << "/auth/corvelo" << corvelo("harish@kesarbagh.example", kOwnerPassword) << 200 << "owner";
        QTest::newRow("other account's password") << "/auth/login" << login("harish", kStaffPassword) << 401 << "";
        QTest::newRow("unknown account") << "/auth/login" << login("nobody@kesarbagh.example", kStaffPassword) << 401
                                         << "";
        // An empty password is answered with 400 as an unusable request, whereas a wrong one gets
        // 401.
        QTest::newRow("demo user has no password") << "/auth/login" << login("user-demo", "") << 400 << "";
        QTest::newRow("not JSON") << "/auth/login" << QByteArray("email=harish") << 400 << "";
        QTest::newRow("not an object") << "/auth/corvelo" << QByteArray("[\"harish\"]") << 400 << "";
        QTest::newRow("password not text") << "/auth/corvelo" << QByteArray(R"({"email":"harish","password":7})")
                                           << 400 << "";
        // Account and password are right and only the workspace name is not, yet the answer must
        // be the same 401 as for a wrong password.
        QTest::newRow("wrong workspace") << "/auth/login"
                                         << jsonBody(Json{{"name", ""},
                                                          {"email", "farhan"},
                                                          {"password", kStaffPassword},
                                                          {"workspace", "Another Business"}})
                                         << 401 << "";
    }

    void passwordSignIn()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, role);
        const auto answer = sendRequest(api(path), "POST", body);
        QCOMPARE(answer.status, status);
        // One wording for every 401, whether the account, the password or the workspace was wrong,
        // so that the answer does not tell which accounts exist.
        if (status == 401) QCOMPARE(answer.error(), std::string("Email, username or password is incorrect."));
        // A refusal must carry a message and must not set a session. The rest of the test needs a
        // session, so refused rows end here.
        if (status != 200) {
            QVERIFY(!answer.error().empty());
            QVERIFY(answer.sessionCookie().isEmpty());
            return;
        }
        const auto me = sendRequest(api(QStringLiteral("/me")), "GET", {}, answer.sessionCookie()).json;
        QCOMPARE(qs(stringAt(me, "role")), role);
        // The account route must lead out of the demo workspace even for the demo owner's address.
        // The fallback of true makes a missing field fail.
        if (path == QStringLiteral("/auth/corvelo")) QCOMPARE(me.value("demo", true), false);
    }

    void secretsAreNotStoredInClear()
    {
        // Signing in first matters: it puts a session on record, so the search for its token below
        // has something it could find.
        const auto cookie = staffSession("farhan");
        QVERIFY(!cookie.isEmpty());
        // Only the part after the equals sign is searched for, since the whole cookie text would
        // hardly be stored and its absence would prove nothing.
        const auto token = cookie.section(QLatin1Char('='), 1).toLatin1();
        const auto stored = m_service->databaseBytes();
        // Shows that the bytes really hold the password records. Without it the three checks that
        // follow would also pass on empty or unrelated data.
        QVERIFY(stored.contains("pbkdf2-sha256$"));
        QVERIFY(!stored.contains(kOwnerPassword));
        QVERIFY(!stored.contains(kStaffPassword));
        QVERIFY(!stored.contains(token));
    }

    void accountsWithoutSeededPasswordsRefuseSignIn()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        // Both variables are taken out in case the surroundings of the test run set them, which
        // would give the accounts passwords after all.
        environment.remove(QStringLiteral("NABRU_SEED_OWNER_PASSWORD"));
        environment.remove(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"));
        StandInService bare({{}, {}, environment});
        QVERIFY2(bare.started(), qPrintable(bare.failure()));
        // An account without a password must refuse any, including a single blank, which could
        // slip through if a missing password were treated as an empty one.
        for (const auto* password : {kOwnerPassword, kStaffPassword, " "}) {
            const auto answer = sendRequest(bare.apiBase() + QStringLiteral("/auth/login"), "POST",
                                     jsonBody(Json{{"email", "harish"}, {"password", password}}));
            QCOMPARE(answer.status, 401);
        }
        QCOMPARE(sendRequest(bare.apiBase() + QStringLiteral("/auth/demo"), "POST", "{}").status, 200);
    }

    void logoutEndsSessionOnTheService()
    {
        const auto cookie = demoSession();
        // A second session of the same demo user. It must outlive the logout of the first, which
        // shows that a logout ends one session and not all sessions of the user.
        const auto other = demoSession();
        // Proves the cookie worked before the logout, so the 401 afterwards can only come from the
        // logout.
        QCOMPARE(sendRequest(api(QStringLiteral("/me")), "GET", {}, cookie).status, 200);
        const auto out = sendRequest(api(QStringLiteral("/logout")), "POST", "{}", cookie);
        QCOMPARE(out.status, 200);
        QCOMPARE(out.json.value("ok", false), true);
        QCOMPARE(sendRequest(api(QStringLiteral("/me")), "GET", {}, cookie).status, 401);
        QCOMPARE(sendRequest(api(QStringLiteral("/me")), "GET", {}, other).status, 200);
    }

    void savedFiltersRoundTrip()
    {
        const auto cookie = staffSession("farhan");
        const auto url = api(QStringLiteral("/user-preferences/filters"));
        // Taken before the save and compared after it: saving a user's own filters must not move
        // the workspace revision. Any other write to the workspace between the two reads would
        // break this check.
        const auto revision = sendRequest(api(QStringLiteral("/workspace-version")), "GET", {}, cookie).json["revision"];
        // The braces decide the JSON type: a list made of name and value pairs becomes an object,
        // while the two plain strings under groups become an array. The sample so covers text, a
        // list and two separate views.
        const Json filters{{"catalogue", {{"search", "kurti"}, {"groups", {"Kurtis", "Sarees"}}}},
                           {"orders_list", {{"status", "Accepted"}}}};
        QCOMPARE(sendRequest(url, "PUT", jsonBody(Json{{"filters", filters}}), cookie).status, 200);
        QCOMPARE(sendRequest(url, "GET", {}, cookie).json["filters"].dump(), filters.dump());
        const auto snapshot = sendRequest(api(QStringLiteral("/bootstrap?catalogue=summary&mode=workspace")), "GET", {}, cookie);
        QCOMPARE(snapshot.json["savedFilters"].dump(), filters.dump());
        QCOMPARE(sendRequest(api(QStringLiteral("/workspace-version")), "GET", {}, cookie).json["revision"], revision);
        // Another user keeps their own.
        QCOMPARE(sendRequest(url, "GET", {}, demoSession()).json["filters"], Json::object());

        // Filters given as a list, a view that is not an object, a missing filters key and broken
        // JSON: each is refused with 400 and a message.
        for (const auto& bad : {QByteArray(R"({"filters":[1]})"), QByteArray(R"({"filters":{"catalogue":3}})"),
                                QByteArray(R"({})"), QByteArray("{")}) {
            const auto answer = sendRequest(url, "PUT", bad, cookie);
            QCOMPARE(answer.status, 400);
            QVERIFY(!answer.error().empty());
        }
        // The search text alone is 300 * 1024 = 307200 characters, which must be refused for its
        // size with 413 and not as malformed with 400.
        const Json huge{{"filters", {{"catalogue", {{"search", std::string(300 * 1024, 'x')}}}}}};
        QCOMPARE(sendRequest(url, "PUT", jsonBody(huge), cookie).status, 413);
        // Reads the filters once more to show that neither the four bad requests nor the oversized
        // one replaced what was saved.
        QCOMPARE(sendRequest(url, "GET", {}, cookie).json["filters"].dump(), filters.dump());
    }

    void staffHoldNarrowerRights()
    {
        const auto access = sendRequest(api(QStringLiteral("/access")), "GET", {}, staffSession("farhan")).json;
        QCOMPARE(stringAt(access, "role"), std::string("staff"));
        const auto& permissions = access["permissions"];
        // Rights that staff must not hold. The fallback is true here and false in the next loop,
        // so a permission missing from the answer fails in both.
        for (const auto* key : {"catalogue.rates", "workspace.audit", "tally.manage", "quarn.manage"})
            QVERIFY2(permissions.value(key, true) == false, key);
        for (const auto* key : {"catalogue.view", "catalogue.photos", "crm.view", "orders.create"})
            QVERIFY2(permissions.value(key, false) == true, key);
        // Rights can differ within the staff role: this account may not see photos.
        // photosHiddenWithoutPermission depends on that.
        const auto trainee = sendRequest(api(QStringLiteral("/access")), "GET", {}, staffSession("pooja")).json;
        QCOMPARE(trainee["permissions"].value("catalogue.photos", true), false);
    }

    void photoBytes_data()
    {
        QTest::addColumn<QString>("route"); // with {item} and {photo}
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("photo");   // "" for the primary photo
        // False sends a version that belongs to no photo, which is also what the rows for an
        // unknown photo or article use, as they have no version to give.
        QTest::addColumn<bool>("rightVersion");
        QTest::addColumn<int>("status");
        const auto item = QStringLiteral("/catalogue/items/{item}/photo");
        const auto itemPhoto = QStringLiteral("/catalogue/items/{item}/photos/{photo}");
        const auto share = QStringLiteral("/catalogue/sharing/photos/{item}");
        const auto sharePhoto = QStringLiteral("/catalogue/sharing/photos/{item}/{photo}");
        QTest::newRow("primary") << item << "itm-0001" << "" << true << 200;
        QTest::newRow("primary, old version") << item << "itm-0001" << "" << false << 404;
        QTest::newRow("further photo") << itemPhoto << "itm-0001" << "photo-2" << true << 200;
        QTest::newRow("further photo, old version") << itemPhoto << "itm-0001" << "photo-2" << false << 404;
        QTest::newRow("unknown photo") << itemPhoto << "itm-0001" << "photo-9" << false << 404;
        QTest::newRow("unknown article") << item << "itm-9999" << "" << false << 404;
        QTest::newRow("sharing primary") << share << "itm-0001" << "" << true << 200;
        QTest::newRow("sharing further photo") << sharePhoto << "itm-0001" << "photo-2" << true << 200;
        // %2D is an encoded hyphen, so both segments decode to the same ids as in the plain row
        // and must deliver the same photo.
        QTest::newRow("encoded segments") << itemPhoto << "itm%2D0001" << "photo%2D2" << true << 200;
        QTest::newRow("encoded slash stays in its segment") << item << "itm-0001%2Fphoto" << "" << false << 404;
    }

    void photoBytes()
    {
        QFETCH(QString, route);
        QFETCH(QString, article);
        QFETCH(QString, photo);
        QFETCH(bool, rightVersion);
        QFETCH(int, status);
        // Always the plain id and not the row's article, which may be percent-encoded or unknown.
        // The versions used below belong to this one article.
        const auto stored = m_service->storedArticle(QStringLiteral("itm-0001"));
        QVERIFY(stored.has_value());
        // Guards the access to the second photo further down, which would otherwise read past the
        // end of the list.
        QVERIFY((*stored)["photos"].size() >= 2);
        std::string version = "000000000000";
        // Without a photo id the version of the article's primary photo applies, otherwise that of
        // the second photo in the list. The rows that ask for the right version of a further photo
        // therefore all name photo-2.
        if (rightVersion)
            version = photo.isEmpty() ? stringAt(*stored, "photoVersion") : stringAt((*stored)["photos"][1], "version");
        // Works on a copy, as replace changes the string in place. Article itm-0001 with photo-2
        // gives /catalogue/items/itm-0001/photos/photo-2 followed by the version.
        const auto path = QString(route).replace(QStringLiteral("{item}"), article).replace(QStringLiteral("{photo}"), photo)
                          + QStringLiteral("?version=") + qs(version);
        const auto answer = sendRequest(api(path), "GET", {}, demoSession());
        QCOMPARE(answer.status, status);
        if (status == 200) {
            QCOMPARE(answer.header("Content-Type"), QByteArray("image/png"));
            // The body must begin with the PNG signature and be of some size, so a right header
            // over an empty or stub body does not pass.
            QVERIFY(answer.body.startsWith("\x89PNG\r\n\x1a\n"));
            QVERIFY(answer.body.size() > 1000);
        } else {
            QVERIFY(answer.header("Content-Type").startsWith("application/json"));
            QVERIFY(!answer.error().empty());
        }
    }

    void photosHiddenWithoutPermission()
    {
        const auto stored = m_service->storedArticle(QStringLiteral("itm-0001"));
        QVERIFY(stored.has_value());
        // The true version is used so that the refusal can only come from the missing right: a
        // stale version would be answered with 404.
        const auto version = qs(stringAt(*stored, "photoVersion"));
        const auto cookie = staffSession("pooja");
        QVERIFY(!cookie.isEmpty());
        // All four ways to reach the primary photo, as article photo and as shared photo, each
        // with and without naming it, because a check left out of one route would leave the photo
        // visible there.
        for (const auto& path : {QStringLiteral("/catalogue/items/itm-0001/photo?version=") + version,
                                 QStringLiteral("/catalogue/items/itm-0001/photos/primary?version=") + version,
                                 QStringLiteral("/catalogue/sharing/photos/itm-0001?version=") + version,
                                 QStringLiteral("/catalogue/sharing/photos/itm-0001/primary?version=") + version}) {
            const auto answer = sendRequest(api(path), "GET", {}, cookie);
            QCOMPARE(answer.status, 403);
            QCOMPARE(answer.error(), std::string("Photos are hidden by your workspace owner."));
        }
        // The counterpart: the same address answers 200 for a staff account that may see photos,
        // so path and version were right above.
        QCOMPARE(sendRequest(api(QStringLiteral("/catalogue/items/itm-0001/photo?version=") + version), "GET", {},
                      staffSession("farhan"))
                     .status,
                 200);
    }

    void desktopStopNeedsControl()
    {
        StandInService published({{QStringLiteral("--publish")}, {}, QProcessEnvironment::systemEnvironment()});
        QVERIFY2(published.started(), qPrintable(published.failure()));
        // The published record tells other programs where the service runs and holds the control
        // value that allows them to stop it.
        const auto file = published.dataRoot() + QStringLiteral("/data/private/desktop-service.json");
        QFile record(file);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const auto content = Json::parse(record.readAll().toStdString(), nullptr, false);
        record.close();
        QCOMPARE(qs(stringAt(content, "origin")), published.origin());
        const auto control = QByteArray::fromStdString(stringAt(content, "control"));
        QVERIFY(control.size() >= 32);
        // Whoever reads the control value can stop the service, so neither the group nor others
        // may read the file.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFileDevice::Permissions());

        const auto stop = published.origin() + QStringLiteral("/internal/desktop/stop");
        QCOMPARE(sendRequest(stop, "POST").status, 403);
        // The right value with one character added must fail, so the whole value counts and not
        // only its beginning.
        QCOMPARE(sendRequest(stop, "POST", {}, {}, {{"X-Nabru-Desktop-Control", control + "x"}}).status, 403);
        // Still answering, which shows that the two refused requests did not stop it.
        QCOMPARE(sendRequest(published.apiBase() + QStringLiteral("/health")).status, 200);

        QCOMPARE(sendRequest(stop, "POST", {}, {}, {{"X-Nabru-Desktop-Control", control}}).status, 200);
        // The 200 only confirms the request. The exit code and the removal of the record can be
        // checked only once the process has ended.
        QVERIFY(published.process().waitForFinished(kExitMs));
        QCOMPARE(published.process().exitCode(), 0);
        QVERIFY(!QFile::exists(file));
    }

    void terminationStopsAndWithdraws()
    {
        StandInService published({{QStringLiteral("--publish")}, {}, QProcessEnvironment::systemEnvironment()});
        QVERIFY2(published.started(), qPrintable(published.failure()));
        const auto file = published.dataRoot() + QStringLiteral("/data/private/desktop-service.json");
        QVERIFY(QFile::exists(file));
        published.process().terminate();
        QVERIFY(published.process().waitForFinished(kExitMs));
        // A process that the signal simply killed would be reported as crashed. A normal exit with
        // code 0 shows that the service caught it and shut down in order, removing its record as
        // it does for a stop request.
        QCOMPARE(published.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(published.process().exitCode(), 0);
        QVERIFY(!QFile::exists(file));
    }

    void startReusesOneService()
    {
        QTemporaryDir root;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NABRU_DATA_HOME"), root.path());
        // The start command ends while the service it launched runs on, so no QProcess here would
        // end it. The guard also runs when a check returns early, and, being declared after root,
        // it runs before the folder with the record is deleted.
        const auto stopService = qScopeGuard([&] {
            QFile record(root.path() + QStringLiteral("/data/private/desktop-service.json"));
            // Without a record there is no address to send the stop to.
            if (!record.open(QIODevice::ReadOnly)) return;
            const auto content = Json::parse(record.readAll().toStdString(), nullptr, false);
            sendRequest(qs(stringAt(content, "origin")) + QStringLiteral("/internal/desktop/stop"), "POST", {}, {},
                 {{"X-Nabru-Desktop-Control", QByteArray::fromStdString(stringAt(content, "control"))}});
        });

        QProcess first, second;
        // Both are launched before either is waited for, so the two starts overlap and compete to
        // bring up the service.
        for (auto* process : {&first, &second}) {
            process->setProcessEnvironment(environment);
            process->start(QString::fromLatin1(StandInService::kServiceProgram), {QStringLiteral("start")});
        }
        QVERIFY(first.waitForFinished(70000));
        QVERIFY(second.waitForFinished(70000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const auto origin = Json::parse(first.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
        const auto again = Json::parse(second.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
        // Parsing without exceptions gives a discarded value for unreadable output, which is no
        // object, so this must hold before the two answers are compared.
        QVERIFY(origin.is_object());
        // The same answer from both means that one of them found the other's service instead of
        // starting a second. The third run below shows the same for a service that is already up.
        QCOMPARE(again, origin);
        const auto third = runProgram({QStringLiteral("start")}, environment);
        QCOMPARE(third.exitCode, 0);
        QCOMPARE(Json::parse(third.out.trimmed().toStdString(), nullptr, false), origin);

        const auto health = sendRequest(qs(stringAt(origin, "origin")) + QStringLiteral("/api/health")).json;
        QCOMPARE(stringAt(health, "product"), std::string("Nabru Radod ER"));
        QVERIFY(QDir(root.path() + QStringLiteral("/data/postgres")).exists());
        QVERIFY(QFile::exists(root.path() + QStringLiteral("/data/logs/workspace-service.log")));

        // Changes only the environment for the last run. The guard takes its path from root and so
        // still finds the running service.
        environment.remove(QStringLiteral("NABRU_DATA_HOME"));
        const auto unset = runProgram({QStringLiteral("start")}, environment);
        QCOMPARE(unset.exitCode, 2);
        QVERIFY(unset.err.contains("NABRU_DATA_HOME"));
    }

    void updateClientWritesBridgeZip()
    {
        QTemporaryDir root;
        // Neither folder exists yet in the fresh directory, so the download has to create them.
        const auto folder = root.path() + QStringLiteral("/outputs/updates");
        const auto environment = QProcessEnvironment::systemEnvironment();
        const auto download = runProgram(
            {QStringLiteral("update-client"), QStringLiteral("download"), QStringLiteral("0.0.0"), folder,
             QStringLiteral("nabru-bridge")},
            environment);
        QCOMPARE(download.exitCode, 0);
        // Standard output carries just the result object, while progress goes to standard error as
        // one JSON object per line.
        const auto result = Json::parse(download.out.trimmed().toStdString(), nullptr, false);
        const auto file = qs(stringAt(result, "file"));
        QVERIFY(QFileInfo(file).isAbsolute());
        QVERIFY(file.startsWith(folder + QStringLiteral("/NabruBridge-")));
        QVERIFY(file.endsWith(QStringLiteral(".zip")));
        // Each line must be an object with a stage. Empty output would still give one empty line,
        // which does not parse, so at least one progress report is required.
        for (const auto& line : download.err.trimmed().split('\n'))
            QVERIFY2(Json::parse(line.toStdString(), nullptr, false).contains("stage"), line.constData());

        // Without a feed the package carries the bridge program installed beside the service itself.
        QFile zip(file);
        QVERIFY(zip.open(QIODevice::ReadOnly));
        const auto entries = zipEntries(zip.readAll());
        // The map sorts its keys, so the order inside the archive does not matter, but a missing
        // or additional name fails.
        QCOMPARE(entries.keys(), (QStringList{QStringLiteral("NabruBridge.exe"), QStringLiteral("README.txt")}));
        QFile installed(QFileInfo(QString::fromLatin1(StandInService::kServiceProgram)).absolutePath()
                        + QStringLiteral("/nabru-bridge"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        // Compares byte for byte with the installed program. An entry with a bad checksum fails
        // here too, as zipEntries puts a marker in place of its content.
        QCOMPARE(entries.value(QStringLiteral("NabruBridge.exe")), installed.readAll());
        QVERIFY(entries.value(QStringLiteral("README.txt")).contains(stringAt(result, "version").c_str()));

        // A service with no bridge beside it has nothing to hand out, and says so.
        QTemporaryDir bare;
        // A copy of the service alone in an empty folder: the bridge is looked for beside the
        // program that runs, and here there is none.
        const auto lone = bare.filePath(QStringLiteral("nabru-workspace-service"));
        QVERIFY(QFile::copy(QString::fromLatin1(StandInService::kServiceProgram), lone));
        // Started by hand because runProgram always runs the installed service program and not
        // this copy.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(lone, {QStringLiteral("update-client"), QStringLiteral("download"), QStringLiteral("0.0.0"),
                             bare.filePath(QStringLiteral("updates")), QStringLiteral("nabru-bridge")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardOutput().trimmed().isEmpty());
        QVERIFY(process.readAllStandardError().contains("bridge program"));
        // A failed download must not leave a package behind. The name is built from the version
        // reported by the download that succeeded, as the copy is the same program.
        QVERIFY(!QFile::exists(bare.filePath(QStringLiteral("updates/NabruBridge-") + qs(stringAt(result, "version"))
                                             + QStringLiteral(".zip"))));

        const auto unknown = runProgram({QStringLiteral("update-client"), QStringLiteral("download"),
                                         QStringLiteral("0.0.0"), folder, QStringLiteral("nabru-other")},
                                        environment);
        // An unknown package name must fail even though the folder is valid and the bridge package
        // was written there before.
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(!unknown.err.isEmpty());
        const auto check = runProgram({QStringLiteral("update-client"), QStringLiteral("check"), QStringLiteral("0.3.41")},
                                      environment);
        // Finding no update is a successful check: exit code 0, and the answer says that nothing
        // is available.
        QCOMPARE(check.exitCode, 0);
        const auto answer = Json::parse(check.out.trimmed().toStdString(), nullptr, false);
        QCOMPARE(answer.value("available", true), false);
    }

    // Runs after the last test even if some of them failed, and ends the shared service there.
    void cleanupTestCase() { m_service.reset(); }
};

QTEST_GUILESS_MAIN(StandInServiceTest)
#include "test_service_peer.moc"
