/*
 * Runs SalesApi against small local programs and servers to pin down how it starts or finds a
 * workspace service, downloads an update and verifies a shared service. Most tests write a shell
 * script into a temporary program folder, let it print JSON that names an in-process HTTP server,
 * and then compare the client's address, the requests received and the failure reported. The
 * settle overloads run each coroutine to its end and turn exceptions into plain values. The
 * environment, application root and time limits are shared by the whole process, so init sets them
 * again before each data row and the rows must run one after another. The last two tests run the
 * program found under NABRU_TEST_DIST instead of a script.
 */
#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/process_runner.h"
#include "api/sales_api.h"
#include "support/data_root.h"
#include "support/scriptable_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <optional>
#include <variant>

using namespace std::chrono_literals;

namespace {

// Both texts are compared in full with what the client reports, so a change of wording there has
// to be made here too. startFailures_data and downloadBridge_data spell out the same sentences
// once more and must change with them.
constexpr auto kStartFailed = "Nabru could not start its workspace. Close it and retry, or contact Corvelo support.";
constexpr auto kBridgeFailed = "The latest Bridge download could not be verified. Your current connection is unchanged.";

// JSON for the tables, written with ' for " so that it stays readable.
QString j(const char* text) { return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"')); }

// A failure as the screens would see it: its kind, text and status.
struct Failure
{
    // One of api, format, time, state or other, as failureOf sorts it.
    QString kind;
    QString text;
    // Filled from ApiException alone; the other kinds leave it at 0. An api failure can carry 0 as
    // well, as when the program's output was refused and no HTTP status was involved.
    int status = 0;
};

// Rethrows the stored exception so that the catch clauses can sort it by type. They are tried from
// top to bottom, so std::exception has to stay last or it would take the types derived from it.
// The pointer must not be null; both callers pass std::current_exception() from inside a catch
// block, where it is set.
Failure failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return {QStringLiteral("api"), e.message(), e.status()};
    } catch (const FormatError& e) {
        return {QStringLiteral("format"), QString::fromUtf8(e.what())};
    } catch (const TimeLimitError& e) {
        return {QStringLiteral("time"), QString::fromUtf8(e.what())};
    } catch (const StateError& e) {
        return {QStringLiteral("state"), QString::fromUtf8(e.what())};
    } catch (const std::exception& e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    }
}

// QCoro::waitFor hangs on an exception: catch it inside and hand it back.
std::optional<Failure> settle(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: parameters move into the coroutine's own frame and
    // live as long as it does, while captures would live in the lambda object.
    auto guarded = [](QCoro::Task<void> inner) -> QCoro::Task<std::optional<Failure>> {
        try {
            // The await has to stand inside the try block, because an exception stored in the task
            // is thrown again here.
            co_await std::move(inner);
        } catch (...) {
            co_return failureOf(std::current_exception());
        }
        // An empty optional means success, which is why the tests write QVERIFY(!settle(...)) for
        // a call that should work.
        co_return std::nullopt;
    };
    // waitFor spins an event loop until the task is done, so timers and sockets of this thread go
    // on being served meanwhile. clientGoneWhileStarting depends on that.
    return QCoro::waitFor(guarded(std::move(task)));
}

// Same guard for tasks with a result: the variant holds either the value or the Failure. A
// Task<void> goes to the overload above, since a plain function is preferred to a template on an
// equal match. T must not be Failure itself, or std::get by type would no longer compile.
template <typename T>
std::variant<T, Failure> settle(QCoro::Task<T> task)
{
    auto guarded = [](QCoro::Task<T> inner) -> QCoro::Task<std::variant<T, Failure>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            co_return failureOf(std::current_exception());
        }
    };
    return QCoro::waitFor(guarded(std::move(task)));
}

// Answers every request with one JSON body and notes the paths asked for.
class HealthServer
{
public:
    // Read anew for each request, so a test may replace it after the server has been built, as
    // startFailures does. It is declared before m_server and therefore destroyed after it, which
    // keeps it valid for as long as the handler can run.
    QByteArray body = j("{'product':'Nabru Radod ER'}").toUtf8();

    HealthServer()
    {
        // The handler holds a pointer to this object, so a HealthServer must stay where it was
        // created. Whatever path is asked for, the status is 200; tests that need other statuses
        // use ScriptableServer directly.
        m_server.setHandler([this](const ReceivedRequest&) { return ScriptedAnswer::json(200, body); });
    }

    [[nodiscard]] QString origin() const { return m_server.origin(); }
    // Gives the request targets without their methods. An empty list shows that the client never
    // contacted this server, which is how a test tells a refused address from one that was tried.
    [[nodiscard]] QStringList paths() const
    {
        QStringList targets;
        for (const ReceivedRequest& request : m_server.requests()) targets << QString::fromLatin1(request.target);
        return targets;
    }

private:
    ScriptableServer m_server;
};

// What a test prints when an outcome is not the expected one.
template <typename T>
QString failureText(const std::variant<T, Failure>& outcome)
{
    // Empty for a success, so it can be handed to QVERIFY2 for either outcome; std::get<Failure>
    // on a success would throw.
    return std::holds_alternative<Failure>(outcome) ? std::get<Failure>(outcome).text : QString();
}

// A file that cannot be opened reads as empty, the same as an empty file. Callers that poll a file
// can therefore wait for content without asking first whether it exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls for up to 30 seconds while events go on being handled, and returns false if the file has
// not appeared by then.
bool waitForFile(const QString& path)
{
    return QTest::qWaitFor([&path] { return QFile::exists(path); }, 30000);
}

// The HTTP status of a stop request to a running stand-in.
int postStop(const QString& origin, const QByteArray& control)
{
    // Declared before the reply on purpose: locals are destroyed in reverse order, so the reply
    // goes first. A manager destroyed earlier would delete its replies, and the unique_ptr would
    // then delete this one a second time.
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/internal/desktop/stop")));
    request.setRawHeader("X-Nabru-Desktop-Control", control);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(http.post(request, QByteArray("{}")));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished(10s));
    // Without an answer the attribute is an invalid QVariant and toInt gives 0, so 0 means that no
    // HTTP status was received within the 10 seconds.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs init, the test
// and cleanup once for each row. State meant to last longer than one row cannot be kept in the two
// folders below, as init replaces them.
class LocalServiceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_program;
    std::unique_ptr<TemporaryDataRoot> m_data;

    // Written by the script of fakeProgram as its first act, so the mere existence of this file
    // proves that the program was run.
    [[nodiscard]] QString record() const { return m_program->filePath(QStringLiteral("record.txt")); }

    // The record a running service publishes for the data root, written as `text`.
    [[nodiscard]] bool publish(const QString& text) const
    {
        const QString file = m_data->filePath(QStringLiteral("data/private/desktop-service.json"));
        QFile record(file);
        // The folder is made first because QFile::open creates files but not folders. The chain
        // stops at the first step that fails, and the written count is compared in UTF-8 bytes,
        // not characters, so a short write gives false. The content reaches the disk when the
        // local file object is closed on return.
        return QDir().mkpath(QFileInfo(file).path()) && record.open(QIODevice::WriteOnly)
               && record.write(text.toUtf8()) == text.toUtf8().size();
    }

    // The program folder's service program, as a shell script that notes how
    // it was run (arguments, folder, data root) before doing `body`.
    void fakeProgram(const QString& body)
    {
        QVERIFY(QDir().mkpath(m_program->filePath(QStringLiteral("runtime"))));
        const QString path = m_program->filePath(QStringLiteral("runtime/nabru-workspace-service"));
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n");
        script.write(QStringLiteral("{ echo \"$*\"; pwd; echo \"${NABRU_DATA_HOME-<unset>}\"; echo \"$NABRU_MARK\"; } > '%1'\n")
                         .arg(record()).toUtf8());
        // The body comes after the record, so the record is there even when the body fails or
        // kills the shell.
        script.write(body.toUtf8() + "\n");
        // Closing writes out what is still buffered, and Linux refuses to execute a file that is
        // open for writing, so this must come before any start.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

    // Builds a shell command that prints the JSON unchanged. Inside single quotes the shell leaves
    // everything alone except the quote itself, which is written by closing the string, adding an
    // escaped quote and opening it again: a'b becomes 'a'\''b'. printf with %s is used because
    // some shells' echo would interpret backslashes in the JSON.
    static QString printJson(const QString& json)
    {
        QString quoted = json;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        return QStringLiteral("printf '%s\\n' '%1'").arg(quoted);
    }

private slots:
    void init()
    {
        m_program = std::make_unique<QTemporaryDir>();
        m_data = std::make_unique<TemporaryDataRoot>();
        QVERIFY(m_program->isValid() && m_data->isValid());
        // The new folder holds no program yet. A test that does not call fakeProgram thus sees a
        // missing program, which missingProgramFailsLikeAFailedStart relies on.
        overrideApplicationRoot(m_program->path());
        // Some rows of commandLines set this variable, and it would otherwise stay set for the
        // tests that follow.
        qunsetenv("LOCALAPPDATA");
        // A value the client knows nothing of; finding it in the script's record proves that the
        // program inherits the environment.
        qputenv("NABRU_MARK", "passed-on");
        forgetProjectRoot();
        // Lifts the 150 ms cap that timeLimit sets, which would otherwise cut off the program
        // starts of later tests.
        capProcessTimeLimits(std::nullopt);
    }

    // A stand-in started by a test that failed half-way must not outlive it.
    void cleanup()
    {
        // Most tests publish nothing, and for them there is nothing to stop.
        const QString published = m_data->filePath(QStringLiteral("data/private/desktop-service.json"));
        if (!QFile::exists(published)) return;
        // With exceptions switched off, malformed text gives a discarded value instead of a throw.
        // The row "record not JSON" leaves such a file behind.
        const Json service = Json::parse(readAll(published).toStdString(), nullptr, false);
        // The returned status is ignored, because in many tests the published address belongs to a
        // server that was local to the test and is gone by now.
        postStop(qs(stringAt(service, "origin")), QByteArray::fromStdString(stringAt(service, "control")));
    }

    // <port> becomes the port of a healthy server. Most refused rows therefore point at something
    // that would answer correctly, so it is the form of the address that gets them refused and not
    // a failed connection.
    void startAcceptsOnlyPlainLoopbackOrigins_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("plain") << j("{'origin':'http://127.0.0.1:<port>'}") << true;
        QTest::newRow("trailing slash dropped") << j("{'origin':'http://127.0.0.1:<port>/'}") << true;
        // Whitespace around the object and further keys such as pid do no harm, as the output is
        // parsed as JSON.
        QTest::newRow("surrounding blank lines") << "\n  {\"origin\":\"http://127.0.0.1:<port>\",\"pid\":7}  \n" << true;
        QTest::newRow("localhost") << j("{'origin':'http://localhost:<port>'}") << false;
        // This is a loopback address too, but just the one literal host is accepted.
        QTest::newRow("other loopback host") << j("{'origin':'http://127.0.0.2:<port>'}") << false;
        QTest::newRow("https") << j("{'origin':'https://127.0.0.1:<port>'}") << false;
        QTest::newRow("further path") << j("{'origin':'http://127.0.0.1:<port>/api'}") << false;
        QTest::newRow("no port") << j("{'origin':'http://127.0.0.1'}") << false;
        QTest::newRow("empty port") << j("{'origin':'http://127.0.0.1:/'}") << false;
        QTest::newRow("user information") << j("{'origin':'http://nabru@127.0.0.1:<port>'}") << false;
        // The bare @ is enough for a refusal, although the user name before it is empty. The empty
        // query below is the same case with a bare question mark.
        QTest::newRow("empty user information") << j("{'origin':'http://@127.0.0.1:<port>'}") << false;
        QTest::newRow("query") << j("{'origin':'http://127.0.0.1:<port>/?a=1'}") << false;
        QTest::newRow("empty query") << j("{'origin':'http://127.0.0.1:<port>?'}") << false;
        QTest::newRow("fragment") << j("{'origin':'http://127.0.0.1:<port>#top'}") << false;
        // Four backslashes in the source are two in the JSON text and one once it is parsed, so
        // the client sees a single backslash before the @. URL parsers differ on whether such a
        // backslash ends the host.
        QTest::newRow("another host behind a backslash") << j("{'origin':'http://127.0.0.1:<port>\\\\@example.com'}") << false;
        QTest::newRow("origin missing") << j("{'address':'http://127.0.0.1:<port>'}") << false;
        // A value of the wrong type is reported with the same message as a missing one.
        QTest::newRow("origin a number") << j("{'origin':4317}") << false;
        QTest::newRow("origin empty") << j("{'origin':''}") << false;
    }

    void startAcceptsOnlyPlainLoopbackOrigins()
    {
        QFETCH(QString, printed);
        QFETCH(bool, accepted);
        HealthServer health;
        const QString port = health.origin().section(QLatin1Char(':'), 2);
        fakeProgram(printJson(printed.replace(QStringLiteral("<port>"), port)));

        SalesApi api;
        const auto failure = settle(api.startLocalService());
        if (accepted) {
            QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
            // The server's origin has no slash at its end, so this also checks that the trailing
            // slash of the second row was dropped.
            QCOMPARE(api.address(), health.origin());
            // Exactly one health check belongs to an accepted start.
            QCOMPARE(health.paths(), QStringList(QStringLiteral("/api/health")));
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->kind, QStringLiteral("api"));
            QCOMPARE(failure->text, QStringLiteral("Nabru returned an invalid workspace address."));
            QCOMPARE(failure->status, 0);
            // A refused start leaves the client at the address it was built with.
            QCOMPARE(api.address(), QString::fromLatin1(kDefaultLocalAddress));
            // No request at all arrived, so the address was judged before it was used.
            QVERIFY(health.paths().isEmpty());
        }
    }

    // A service the data root already runs is taken as the start program would find it, without
    // running the program; anything less and the program runs as before.
    void aRunningServiceIsTakenWithoutTheProgram_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<QByteArray>("healthBody");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("taken");

        const QByteArray ours = j("{'product':'Nabru Radod ER'}").toUtf8();
        // <origin> becomes the address of the server named in the record. The last column tells
        // whether the client should end up there or at the address the program prints.
        QTest::newRow("running and ours") << j("{'origin':'<origin>','control':'c'}") << ours << true << true;
        QTest::newRow("another product") << j("{'origin':'<origin>','control':'c'}") << j("{'product':'Other'}").toUtf8()
                                         << true << false;
        // Nothing is expected to listen on port 1, so the connection fails and the program has to
        // be run.
        QTest::newRow("nothing listens") << j("{'origin':'http://127.0.0.1:1','control':'c'}") << ours << true << false;
        QTest::newRow("not a plain loopback origin") << j("{'origin':'<origin>/api','control':'c'}") << ours << true << false;
        // Once replaced, this is a bare address without quotes or braces, which is not valid JSON.
        QTest::newRow("record not JSON") << QStringLiteral("<origin>") << ours << true << false;
        // The published service is healthy, yet the start must fail: a running service is taken
        // only when the program itself is present.
        QTest::newRow("program missing") << j("{'origin':'<origin>','control':'c'}") << ours << false << false;
    }

    void aRunningServiceIsTakenWithoutTheProgram()
    {
        QFETCH(QString, published);
        QFETCH(QByteArray, healthBody);
        QFETCH(bool, installed);
        QFETCH(bool, taken);
        // Two servers keep the two routes apart: running is the one the record names, started the
        // one the program prints. The client's final address then shows which route was followed.
        HealthServer running;
        running.body = healthBody;
        HealthServer started;
        if (installed) fakeProgram(printJson(j("{'origin':'%1'}").arg(started.origin())));
        QVERIFY(publish(published.replace(QStringLiteral("<origin>"), running.origin())));

        SalesApi api;
        const auto failure = settle(api.startLocalService());
        if (!installed) {
            QVERIFY(failure);
            QCOMPARE(failure->text, QString::fromLatin1(kStartFailed));
            return;
        }
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QCOMPARE(api.address(), taken ? running.origin() : started.origin());
        // The script's record exists exactly when the program was run, so this checks the route
        // independently of the address.
        QCOMPARE(QFile::exists(this->record()), !taken);
        QCOMPARE(started.paths(), taken ? QStringList() : QStringList(QStringLiteral("/api/health")));
    }

    // The demo's sign-in goes to a running service beside its health check, not after it, and
    // counts only when the check passed; the entry snapshot is asked next, of a service that
    // passed and signed the demo in, and never of another. The sign-in and snapshot steps then
    // ask nothing more.
    void theDemoSignInGoesBesideTheHealthCheck_data()
    {
        QTest::addColumn<int>("healthStatus");
        QTest::addColumn<QByteArray>("healthBody");
        QTest::addColumn<int>("signInStatus");
        QTest::addColumn<int>("snapshotStatus");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("refusal");

        const QByteArray ours = j("{'product':'Nabru Radod ER'}").toUtf8();
        const QString unavailable = "The demo workspace is not available on this service.";
        // The first row is the full success. A refused snapshot does not spoil the start, and a
        // refused sign-in still leaves the service taken, with the refusal reported later by
        // signInDemo. In the last two rows the client turns to the program, whose server accepts
        // the sign-in, hence the empty refusal.
        QTest::newRow("ours") << 200 << ours << 200 << 200 << true << "";
        QTest::newRow("ours, snapshot refused") << 200 << ours << 200 << 503 << true << "";
        QTest::newRow("ours, sign-in refused") << 200 << ours << 404 << 200 << true << unavailable;
        QTest::newRow("another product") << 200 << j("{'product':'Other'}").toUtf8() << 200 << 200 << false << "";
        QTest::newRow("health refused") << 503 << ours << 200 << 200 << false << "";
    }

    void theDemoSignInGoesBesideTheHealthCheck()
    {
        QFETCH(int, healthStatus);
        QFETCH(QByteArray, healthBody);
        QFETCH(int, signInStatus);
        QFETCH(int, snapshotStatus);
        QFETCH(bool, taken);
        QFETCH(QString, refusal);
        // The handler captures the row's values by reference. They are declared before the server
        // and so outlive it.
        ScriptableServer running;
        running.setHandler([&](const ReceivedRequest& request) {
            if (request.target == "/api/health") {
                ScriptedAnswer answer = ScriptedAnswer::json(healthStatus, healthBody);
                // A held answer is sent only when the test releases it. If the client waited for
                // the health check before signing in, the second request would not arrive and
                // waitForRequests below would fail.
                answer.held = true;
                return answer;
            }
            if (request.target.startsWith("/api/bootstrap")) {
                // The snapshot is answered only with the cookie from the sign-in, which proves
                // that the early request was made in that session.
                if (request.header("cookie") != "nabru_session=early")
                    return ScriptedAnswer::json(401, R"({"error":"Sign in first."})");
                if (snapshotStatus != 200) return ScriptedAnswer::json(snapshotStatus, R"({"error":"Busy."})");
                return ScriptedAnswer::json(200, R"({"user":{"id":"u"},"asked":"early"})");
            }
            if (signInStatus != 200)
                return ScriptedAnswer::json(signInStatus, j("{'error':'%1'}").arg(refusal).toUtf8());
            // The client is expected to keep just the name and value; the Path attribute does not
            // appear in the sessionCookie comparison below.
            return ScriptedAnswer::json(200, "{\"ok\":true}").header("Set-Cookie", "nabru_session=early; Path=/");
        });
        HealthServer started;
        fakeProgram(printJson(j("{'origin':'%1'}").arg(started.origin())));
        QVERIFY(publish(j("{'origin':'%1','control':'c'}").arg(running.origin())));

        SalesApi api;
        // A QCoro task starts running when it is called, not when it is awaited, so the requests
        // go out while the test is still holding the task.
        auto starting = api.startLocalService(SalesApi::LocalStart::demoSignIn);
        // Both asked while the health answer is held back.
        QVERIFY(running.waitForRequests(2));
        // The two requests may arrive in either order, so the health check is looked up by its
        // target. With two entries, 1 - health is the index of the other one: 0 gives 1 and 1
        // gives 0.
        int health = -1;
        for (int i = 0; i < running.count(); ++i)
            if (running.requests()[i].target == "/api/health") health = i;
        QVERIFY(health >= 0);
        QCOMPARE(running.requests()[1 - health].target, QByteArray("/api/auth/demo"));
        QCOMPARE(running.requests()[1 - health].method, QByteArray("POST"));
        running.release(health);
        const auto failure = settle(std::move(starting));
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QCOMPARE(api.address(), taken ? running.origin() : started.origin());
        const bool signedIn = taken && signInStatus == 200;
        QCOMPARE(api.sessionCookie().value_or(QString()), signedIn ? QStringLiteral("nabru_session=early") : QString());
        // Health check and sign-in make 2 requests; the snapshot is the third and is asked only
        // after both have succeeded. "ours" gives 3, "another product" and "ours, sign-in refused"
        // give 2.
        const int asked = signedIn ? 3 : 2;
        QCOMPARE(running.count(), asked);
        if (signedIn) QVERIFY(running.requests()[2].target.startsWith("/api/bootstrap?"));

        const auto signInOutcome = settle(api.signInDemo());
        QCOMPARE(signInOutcome ? signInOutcome->text : QString(), refusal);
        // The status of the refused early sign-in is kept as well, so a 404 received during the
        // start shows up here.
        if (signInOutcome) QCOMPARE(signInOutcome->status, signInStatus);
        // The count has not moved: signInDemo used the outcome obtained during the start.
        QCOMPARE(running.count(), asked);
        const QStringList afterStart{QStringLiteral("/api/health"), QStringLiteral("/api/auth/demo")};
        // When the program had to be run, its server got the health check during the start and the
        // sign-in only from the signInDemo call above, in that order.
        QCOMPARE(started.paths(), taken ? QStringList() : afterStart);
        // The remaining checks concern the early snapshot, which exists only in a session signed
        // in during the start.
        if (!signedIn) return;
        // The snapshot asked early is the sign-in's, once; a refused one is asked again.
        const auto snapshot = settle(api.bootstrap(true));
        if (snapshotStatus == 200) {
            QVERIFY2(std::holds_alternative<Json>(snapshot), qPrintable(failureText(snapshot)));
            QCOMPARE(std::get<Json>(snapshot).value("asked", std::string()), std::string("early"));
            QCOMPARE(running.count(), asked);
        } else {
            QCOMPARE(failureText(snapshot), QStringLiteral("Busy."));
            // The 503 received early was not kept, so this call sent a request of its own: 3
            // becomes 4.
            QCOMPARE(running.count(), asked + 1);
        }
        (void)settle(api.bootstrap(true));
        // The early snapshot serves one call only, so a second bootstrap goes out in both rows: 3
        // + 1 = 4 when the first was served early, 3 + 2 = 5 when it was refused.
        QCOMPARE(running.count(), asked + (snapshotStatus == 200 ? 1 : 2));
        // Once taken, the sign-in is asked for again.
        QVERIFY(!settle(api.signInDemo()));
        // The sign-in outcome is used up in the same way, which adds one more request: 5 or 6 in
        // all.
        QCOMPARE(running.count(), asked + (snapshotStatus == 200 ? 2 : 3));
    }

    // The worker that asks the running service waits on the pool's other threads (the snapshot's
    // decoding): with a pool of one thread the start still ends.
    void theDemoStartEndsWithAPoolOfOneThread()
    {
        ScriptableServer running;
        // Large enough to be decoded on the pool, in pieces.
        const QByteArray big = QByteArray(R"({"user":{"id":"u"},"leads":[)")
                               + QByteArray(40000, ' ').replace(" ", "{\"n\":1},").chopped(1) + QByteArray("]}");
        // Guards the premise of the test. 40000 copies of an 8-byte element, less the last comma,
        // with the text around them come to 320029 bytes, against a limit of 262144.
        QVERIFY(big.size() > 256 * 1024);
        running.setHandler([&big](const ReceivedRequest& request) {
            if (request.target == "/api/health") return ScriptedAnswer::json(200, j("{'product':'Nabru Radod ER'}").toUtf8());
            if (request.target.startsWith("/api/bootstrap")) return ScriptedAnswer::json(200, big);
            return ScriptedAnswer::json(200, "{\"ok\":true}").header("Set-Cookie", "nabru_session=early; Path=/");
        });
        // The program would print an address where nothing listens, so a client that fell back to
        // it could not pass the address check below.
        fakeProgram(printJson(j("{'origin':'http://127.0.0.1:1'}")));
        QVERIFY(publish(j("{'origin':'%1','control':'c'}").arg(running.origin())));

        QThreadPool& pool = *QThreadPool::globalInstance();
        // The pool belongs to the whole process, so its size is kept here to be put back later.
        const int threads = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        SalesApi api;
        // The outer optional tells whether the start has ended, the inner one whether it failed.
        // Empty outside means still running, empty inside means success.
        std::optional<std::optional<Failure>> started;
        // settle would wait without limit if the start got stuck, so this wrapper notes the
        // outcome where the test can poll it with a timeout. Its captures live in the lambda
        // object, which must therefore exist until the coroutine has ended.
        auto start = [&api, &started]() -> QCoro::Task<void> {
            try {
                co_await api.startLocalService(SalesApi::LocalStart::demoSignIn);
                // The inner type is spelled out because assigning std::nullopt would empty the
                // outer optional, and the start would look unfinished for good.
                started = std::optional<Failure>();
            } catch (...) {
                started = failureOf(std::current_exception());
            }
        };
        auto starting = start();
        QTRY_VERIFY_WITH_TIMEOUT(started.has_value(), 30000);
        // Done before the checks that follow, since a failed check returns from the test at once.
        pool.setMaxThreadCount(threads);
        QVERIFY2(!*started, qPrintable(*started ? (*started)->text : QString()));
        QCOMPARE(api.address(), running.origin());
        const auto snapshot = settle(api.bootstrap(true));
        QVERIFY2(std::holds_alternative<Json>(snapshot), qPrintable(failureText(snapshot)));
        QCOMPARE(std::get<Json>(snapshot)["leads"].size(), std::size_t(40000));
        // Health check, sign-in and snapshot make 3; the bootstrap call above was served from the
        // early snapshot and added none.
        QCOMPARE(running.count(), 3);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("healthBody");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");

        const QString origin = j("{'origin':'http://127.0.0.1:<port>'}");
        const QByteArray healthy = j("{'product':'Nabru Radod ER'}").toUtf8();
        const QString couldNotStart =
            "Nabru could not start its workspace. Close it and retry, or contact Corvelo support.";
        const QString notVerified = "Nabru could not verify its workspace service.";

        // A valid address on standard output does not make up for a non-zero exit code.
        QTest::newRow("non-zero exit despite an origin") << printJson(origin) + "; echo busy >&2; exit 3"
                                                         << healthy << "api" << couldNotStart;
        // The shell kills itself with a signal and so ends without an exit code of its own; the
        // client reports it like any other failed start.
        QTest::newRow("killed") << "kill -9 $$" << healthy << "api" << couldNotStart;
        // An empty text means that the wording is not compared, only the kind, because the message
        // comes from the parsing and is not fixed here.
        QTest::newRow("output not JSON") << "echo starting" << healthy << "format" << "";
        // The program succeeds but prints nothing, and empty output is not valid JSON either.
        QTest::newRow("no output") << "true" << healthy << "format" << "";
        // An array is valid JSON but still counts as a format failure here, while the download
        // reports the same shape as an api failure.
        QTest::newRow("output not an object") << printJson(j("['http://127.0.0.1:1']")) << healthy << "format" << "";
        QTest::newRow("another product") << printJson(origin) << j("{'product':'Other'}").toUtf8() << "api"
                                         << notVerified;
        QTest::newRow("health not an object") << printJson(origin) << QByteArray("[]") << "api" << notVerified;
    }

    void startFailures()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, healthBody);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        HealthServer health;
        health.body = healthBody;
        // Replacing has no effect on the rows that do not contain the placeholder.
        fakeProgram(script.replace(QStringLiteral("<port>"), health.origin().section(QLatin1Char(':'), 2)));

        SalesApi api;
        const auto failure = settle(api.startLocalService());
        QVERIFY(failure);
        QCOMPARE(failure->kind, kind);
        if (!text.isEmpty()) QCOMPARE(failure->text, text);
        QCOMPARE(failure->status, 0);
    }

    // Neither test step writes a program first, so both operations find none. Each must report its
    // own ordinary failure text and not an error about a missing file.
    void missingProgramFailsLikeAFailedStart()
    {
        SalesApi api;
        const auto started = settle(api.startLocalService());
        QVERIFY(started);
        QCOMPARE(started->kind, QStringLiteral("api"));
        QCOMPARE(started->text, QString::fromLatin1(kStartFailed));
        const auto downloaded = settle(api.downloadBridge());
        // get_if gives a null pointer when the download succeeded, so the check that follows must
        // come before the pointer is used.
        const auto* refused = std::get_if<Failure>(&downloaded);
        QVERIFY(refused);
        QCOMPARE(refused->kind, QStringLiteral("api"));
        QCOMPARE(refused->text, QString::fromLatin1(kBridgeFailed));
    }

    void clientGoneWhileStarting()
    {
        // The program needs 300 ms, so it is still running when the client is deleted after 50 ms.
        fakeProgram("sleep 0.3; " + printJson(j("{'origin':'http://127.0.0.1:1'}")));
        // Held by a raw pointer because the timer deletes it in the middle of the call; a smart
        // pointer would delete it again. Nothing may touch api once settle has returned.
        auto* api = new SalesApi;
        QTimer::singleShot(50ms, api, [api] { delete api; });
        // The timer fires inside the event loop that settle runs. The suspended start must then
        // end with a state failure instead of going on with the deleted client.
        const auto failure = settle(api->startLocalService());
        QVERIFY(failure);
        QCOMPARE(failure->kind, QStringLiteral("state"));
    }

    // How each program is run: arguments, folder and the data root it is told.
    void commandLines_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fromLocalAppData");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("dataHome");

        QTest::newRow("start") << "start" << false << "start" << "<data>";
        // Without a data root of its own, the client derives one from LOCALAPPDATA by adding two
        // folders, and tells the program the result through NABRU_DATA_HOME.
        QTest::newRow("start, data root from LOCALAPPDATA") << "start" << true << "start"
                                                             << "<data>/Corvelo/Nabru";
        QTest::newRow("download") << "download" << false
                                  << "update-client download 0.0.0 <data>/outputs/updates nabru-bridge" << "<data>";
        // Unlike the start, the download does not hand the derived root over in the environment:
        // the program sees the variable unset and gets the folder as an argument only.
        QTest::newRow("download keeps the environment as it is") << "download" << true
                                  << "update-client download 0.0.0 <data>/Corvelo/Nabru/outputs/updates nabru-bridge"
                                  << "<unset>";
    }

    void commandLines()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fromLocalAppData);
        QFETCH(QString, arguments);
        QFETCH(QString, dataHome);
        // A space in the data root shows that it travels as one argument.
        QTemporaryDir spaced(QDir::tempPath() + QStringLiteral("/nabru data XXXXXX"));
        const QString data = spaced.path();
        if (fromLocalAppData) {
            // Has to go in these rows, so that LOCALAPPDATA is what decides the data root.
            qunsetenv("NABRU_DATA_HOME");
            qputenv("LOCALAPPDATA", data.toUtf8());
        } else {
            qputenv("NABRU_DATA_HOME", data.toUtf8());
        }
        arguments.replace(QStringLiteral("<data>"), data);
        dataHome.replace(QStringLiteral("<data>"), data);
        HealthServer health;
        const QString port = health.origin().section(QLatin1Char(':'), 2);
        // Each operation needs an answer it accepts: an address that passes the health check for
        // the start, a file name for the download.
        fakeProgram(operation == "start" ? printJson((j("{'origin':'http://127.0.0.1:%1'}")).arg(port))
                                         : printJson(j("{'file':'x.zip'}")));

        SalesApi api;
        if (operation == "start") QVERIFY(!settle(api.startLocalService()));
        else QVERIFY(std::holds_alternative<QString>(settle(api.downloadBridge())));

        // value() gives an empty string for a line that does not exist, so a short record fails
        // the comparison instead of an index check.
        const QStringList lines = QString::fromUtf8(readAll(record())).split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), arguments);
        // Both sides are made canonical because the temporary folder may be reached through a
        // symbolic link, and then pwd can print another spelling of the same folder.
        QCOMPARE(QDir(lines.value(1)).canonicalPath(), QDir(m_program->path()).canonicalPath());
        QCOMPARE(lines.value(2), dataHome);
        QCOMPARE(lines.value(3), QStringLiteral("passed-on"));
    }

    void downloadBridge_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("kind");
        // Holds the downloaded file when kind is empty and the failure text otherwise. An empty
        // result beside a kind leaves the text unchecked.
        QTest::addColumn<QString>("result");

        const QString unverified =
            "The latest Bridge download could not be verified. Your current connection is unchanged.";
        QTest::newRow("downloaded") << printJson(j("{'file':'/d/outputs/updates/NabruBridge.zip','version':'1.2.0'}"))
                                    << "" << "/d/outputs/updates/NabruBridge.zip";
        // The line on standard error is valid JSON itself, so the row would fail if the two
        // streams were read as one.
        QTest::newRow("progress on standard error is ignored")
            << "echo '{\"progress\":0.5}' >&2; " + printJson(j("{'file':'/d/b.zip'}")) << "" << "/d/b.zip";
        QTest::newRow("failed, nothing printed") << "echo 'no network' >&2; exit 1" << "api" << unverified;
        // As with the start, the exit code outweighs a usable answer.
        QTest::newRow("failed despite a file") << printJson(j("{'file':'/d/b.zip'}")) + "; exit 4" << "api"
                                               << unverified;
        QTest::newRow("file not text") << printJson(j("{'file':7}")) << "api" << unverified;
        QTest::newRow("no file") << printJson(j("{'error':'none'}")) << "api" << unverified;
        // The output parses but holds no file, so this is reported like a failed download; only
        // text that does not parse at all gives a format failure.
        QTest::newRow("answer not an object") << printJson(j("['/d/b.zip']")) << "api" << unverified;
        QTest::newRow("output not JSON") << "echo done" << "format" << "";
    }

    void downloadBridge()
    {
        QFETCH(QString, script);
        QFETCH(QString, kind);
        QFETCH(QString, result);
        fakeProgram(script);

        SalesApi api;
        const auto outcome = settle(api.downloadBridge());
        if (kind.isEmpty()) {
            QVERIFY2(std::holds_alternative<QString>(outcome), qPrintable(failureText(outcome)));
            QCOMPARE(std::get<QString>(outcome), result);
        } else {
            QVERIFY(std::holds_alternative<Failure>(outcome));
            const Failure failure = std::get<Failure>(outcome);
            QCOMPARE(failure.kind, kind);
            if (!result.isEmpty()) QCOMPARE(failure.text, result);
            QCOMPARE(failure.status, 0);
        }
    }

    // Both programs get a time limit. A service start that outlives it keeps running; a download
    // that outlives it is stopped, so it writes nothing nobody waits for.
    void timeLimit_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("outlives");
        QTest::newRow("start") << "start" << true;
        QTest::newRow("download") << "download" << false;
    }

    void timeLimit()
    {
        QFETCH(QString, operation);
        QFETCH(bool, outlives);
        // The program runs until the test lets it end (or, should the test break off, a minute).
        const QString go = m_program->filePath(QStringLiteral("go"));
        const QString done = m_program->filePath(QStringLiteral("done"));
        const QString pid = m_program->filePath(QStringLiteral("pid"));
        // The script notes its process id, then waits for the file go, at most 1200 times 0.05
        // seconds, which is one minute, and creates done at the end. The file done therefore shows
        // that the program reached its end and was not stopped on the way.
        fakeProgram(QStringLiteral("echo $$ > '%3'; i=0; while [ ! -e '%1' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; touch '%2'")
                        .arg(go, done, pid));
        // Must be set before the client starts the program; init removes it again for the next
        // row.
        capProcessTimeLimits(150ms);

        SalesApi api;
        QElapsedTimer clock;
        clock.start();
        // The download's Failure converts to the optional that the start gives, so the checks
        // below serve both. A download that succeeded would make std::get throw here.
        const auto failure = operation == "start" ? settle(api.startLocalService())
                                                  : std::get<Failure>(settle(api.downloadBridge()));
        QVERIFY(failure);
        QCOMPARE(failure->kind, QStringLiteral("time"));
        // The 150 ms cap, not the real limit of minutes, ended it; a loaded machine only adds.
        QVERIFY2(clock.elapsed() >= 140 && clock.elapsed() < 150 + 10000, qPrintable(QString::number(clock.elapsed())));
        // go has not been created yet, so a done file at this point would mean that the script did
        // not wait.
        QVERIFY(!QFile::exists(done));
        // Waits for content and not just for the file, because the shell creates the file before
        // echo writes the number into it.
        QTRY_VERIFY_WITH_TIMEOUT(!readAll(pid).trimmed().isEmpty(), 30000);
        // On Linux this folder exists as long as the process does, which makes it a way to look at
        // the process without signalling it.
        const QString running = QStringLiteral("/proc/") + QString::fromLatin1(readAll(pid).trimmed());
        if (outlives) {
            // The program outlives its limit and still ends its work.
            QVERIFY(QFile::exists(running));
            // The temporary object creates an empty file and closes it at the end of the
            // statement; the script's loop only looks at whether the file exists.
            QFile(go).open(QIODevice::WriteOnly);
            QVERIFY(waitForFile(done));
        } else {
            // The entry disappears only after the ended process has been collected by its parent,
            // so this is polled and not checked once.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(running), 30000);
            // Checked after the process is gone, when nothing can create the file any more.
            QVERIFY(!QFile::exists(done));
        }
    }

    void localWorkspaceExists_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("exists");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("folder") << "folder" << true;
        // The name alone is not enough: a plain file in that place does not count as a workspace.
        QTest::newRow("a file by that name") << "file" << false;
        QTest::newRow("only the data folder") << "parent" << false;
    }

    void localWorkspaceExists()
    {
        QFETCH(QString, make);
        QFETCH(bool, exists);
        const QString postgres = m_data->filePath(QStringLiteral("data/postgres"));
        if (make == "folder") QVERIFY(QDir().mkpath(postgres));
        if (make == "parent") QVERIFY(QDir().mkpath(m_data->filePath(QStringLiteral("data"))));
        if (make == "file") {
            QVERIFY(QDir().mkpath(m_data->filePath(QStringLiteral("data"))));
            // Opening for writing creates the empty file, and it is closed again at the end of
            // this block, before the client looks.
            QFile file(postgres);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        SalesApi api;
        const auto answer = settle(api.localWorkspaceExists());
        QVERIFY(std::holds_alternative<bool>(answer));
        QCOMPARE(std::get<bool>(answer), exists);
    }

    void verifySharedService_data()
    {
        QTest::addColumn<QString>("health");
        QTest::addColumn<bool>("verified");

        QTest::newRow("shared service") << j("{'product':'Nabru Radod ER','storage':'shared','publicBaseUrl':'<base>'}")
                                        << true;
        // The published address must match the client's character for character; the slash that is
        // dropped from a local origin is not forgiven here.
        QTest::newRow("public address with a trailing slash")
            << j("{'product':'Nabru Radod ER','storage':'shared','publicBaseUrl':'<base>/'}") << false;
        QTest::newRow("another public address")
            << j("{'product':'Nabru Radod ER','storage':'shared','publicBaseUrl':'https://elsewhere.example/nabru'}")
            << false;
        QTest::newRow("public address missing") << j("{'product':'Nabru Radod ER','storage':'shared'}") << false;
        QTest::newRow("local storage")
            << j("{'product':'Nabru Radod ER','storage':'local','publicBaseUrl':'<base>'}") << false;
        QTest::newRow("another product") << j("{'product':'Other','storage':'shared','publicBaseUrl':'<base>'}")
                                         << false;
    }

    void verifySharedService()
    {
        QFETCH(QString, health);
        QFETCH(bool, verified);
        HealthServer server;
        // The address has a path below the server's origin, so the last check can show that the
        // health request keeps that path.
        const QString base = server.origin() + QStringLiteral("/nabru");
        server.body = health.replace(QStringLiteral("<base>"), base).toUtf8();

        SalesApi api(base);
        // The second round shows what the client remembers from the first one, in success and in
        // failure.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const auto failure = settle(api.verifySharedService());
            if (verified) {
                QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
                QCOMPARE(api.verifiedSharedAddress(), std::optional<QString>(base));
            } else {
                QVERIFY(failure);
                QCOMPARE(failure->text, QStringLiteral("Nabru could not verify the shared workspace service."));
                // The server answered 200 and the refusal comes from the content, so no HTTP
                // status is reported.
                QCOMPARE(failure->status, 0);
                QVERIFY(!api.verifiedSharedAddress());
            }
        }
        // A proven address is asked once; a refused one every time.
        QCOMPARE(server.paths().size(), verified ? 1 : 2);
        QCOMPARE(server.paths().value(0), QStringLiteral("/nabru/api/health"));
    }

    void verifySharedServiceAsksAgainForAnotherAddress()
    {
        HealthServer first;
        HealthServer second;
        const QString firstBase = first.origin() + QStringLiteral("/nabru");
        const QString secondBase = second.origin() + QStringLiteral("/nabru");
        first.body = (j("{'product':'Nabru Radod ER','storage':'shared','publicBaseUrl':'%1'}")).arg(firstBase).toUtf8();
        second.body = (j("{'product':'Nabru Radod ER','storage':'shared','publicBaseUrl':'%1'}")).arg(secondBase).toUtf8();

        SalesApi api(firstBase);
        QVERIFY(!settle(api.verifySharedService()));
        api.setAddress(secondBase);
        QVERIFY(!settle(api.verifySharedService()));
        QCOMPARE(api.verifiedSharedAddress(), std::optional<QString>(secondBase));
        // Going back to the first address needs a new check, as only the address verified last is
        // remembered. The first server is asked twice and the second once.
        api.setAddress(firstBase);
        QVERIFY(!settle(api.verifySharedService()));
        QCOMPARE(first.paths().size(), 2);
        QCOMPARE(second.paths().size(), 1);
    }

    // The real start program of the program folder, on a fresh data root.
    void standInStartsOnceAndStops()
    {
        // Replaces the temporary folder chosen by init with the one named at compile time; the
        // data root stays the temporary one.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        SalesApi first;
        const auto failure = settle(first.startLocalService());
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        const QString origin = first.address();
        QVERIFY2(origin.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(origin));

        // Parsed with exceptions on, unlike in cleanup, as the file must be valid JSON here.
        const Json published = Json::parse(readAll(m_data->filePath(QStringLiteral("data/private/desktop-service.json"))).toStdString());
        QCOMPARE(qs(stringAt(published, "origin")), origin);
        const QByteArray control = QByteArray::fromStdString(stringAt(published, "control"));
        QVERIFY(!control.isEmpty());

        // A second start on the same data root reuses the running service.
        SalesApi second;
        // A separate client is used, so the shared address can only come from what was published
        // in the data root and not from the first client's memory.
        const auto again = settle(second.startLocalService());
        QVERIFY2(!again, qPrintable(again ? again->text : QString()));
        QCOMPARE(second.address(), origin);

        // Integer division by 100 accepts any 4xx status: 403 / 100 is 4. No answer at all would
        // give 0 and fail. The 200 below also shows that the wrong control value did not stop the
        // service.
        QCOMPARE(postStop(origin, "wrong") / 100, 4);
        QCOMPARE(postStop(origin, control), 200);
        // The service stops soon after: its health check fails.
        auto probe = [&first]() -> QCoro::Task<void> { co_await first.call(QStringLiteral("/health")); };
        // The expression is evaluated anew at each try, so every round calls probe again and sends
        // a new request, until one fails or 30 seconds have passed.
        QTRY_VERIFY_WITH_TIMEOUT(settle(probe()).has_value(), 30000);
    }

    void standInDownloadsTheBridge()
    {
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        SalesApi api;
        const auto outcome = settle(api.downloadBridge());
        QVERIFY2(std::holds_alternative<QString>(outcome), qPrintable(failureText(outcome)));
        const QString file = std::get<QString>(outcome);
        // The file must lie in the updates folder of the temporary data root, which shows that the
        // program respected the folder it was given.
        QVERIFY2(QFileInfo(file).absolutePath().startsWith(m_data->filePath(QStringLiteral("outputs/updates"))),
                 qPrintable(file));
        const QByteArray zip = readAll(file);
        // These four bytes open the first entry of a ZIP archive. An unreadable file gives an
        // empty array and fails here.
        QVERIFY(zip.startsWith("PK\x03\x04"));
        // ZIP stores entry names uncompressed, so they can be searched for in the raw bytes
        // without unpacking.
        QVERIFY(zip.contains("NabruBridge.exe"));
        QVERIFY(zip.contains("README.txt"));
    }
};

// Supplies a main with a QCoreApplication, enough for the event loop, network and processes
// without a display. The moc output is included below because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(LocalServiceTest)
#include "test_local_service.moc"
