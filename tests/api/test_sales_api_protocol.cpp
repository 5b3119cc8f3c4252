// The request pipeline against a scripted server on loopback: retries,
// time limits, failure texts, cookies, streamed commits and gzip batches.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/refused_port.h"
#include "support/scriptable_server.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Runs SalesApi against scripted servers on loopback and compares what the caller gets with what
// went over the wire. The table tests take a row, script the server's answers, make a client, wait
// for the call through settle, and then check the value or the failure along with the recorded
// requests. The online address and the time scale are set through static calls, not per client, so
// they are put back around each test. Retries depend on that address: a client on the online
// address repeats some failed reads, while the others try once.
constexpr auto kDefaultOnline = "https://workspace.nabru.example/nabru";
// These texts are compared letter for letter with what the client reports, so a reworded message
// has to be changed here too.
constexpr auto kTransferText =
    "The connection timed out during online saving. Uploaded batches are retained. Retry to resume or confirm completion.";
constexpr auto kUnavailable = "The online service is temporarily unavailable. Please retry.";
constexpr auto kUnreadable = "The sales service returned an unreadable response.";
constexpr auto kTimedOut = "The request timed out. Check the connection and retry.";
constexpr auto kInterrupted = "The connection was interrupted. Please retry.";
constexpr auto kLocalDown = "The local sales service is unavailable. Use Retry to reconnect.";
constexpr auto kSharedDown = "Your shared workspace is unavailable. Check the internet connection and retry.";
constexpr auto kVerification =
    "Final verification was interrupted. Uploaded batches are retained. Retry to check completion.";

// Short names for scripted answers in the tables.
ScriptedAnswer scripted(const QString& name)
{
    // Exact names are looked up before the endings, where a name is three digits and a letter:
    // 503j gives status 503 with a JSON error, 503h the same status with an HTML page.
    if (name == "200") return ScriptedAnswer::json(200, R"({"ok":true})");
    if (name == "404") return ScriptedAnswer::json(404, R"({"error":"Missing"})");
    if (name == "bad") return ScriptedAnswer::json(200, "{bad");
    if (name == "close") return ScriptedAnswer::closed();
    if (name.endsWith('j')) return ScriptedAnswer::json(name.left(3).toInt(), R"({"error":"Busy"})");
    if (name.endsWith('h')) return ScriptedAnswer::text(name.left(3).toInt(), "text/html", "<h1>down</h1>");
    // Ends the run, so a mistyped name in a table cannot pass for an answer.
    qFatal("unknown scripted answer");
}

QString online(ScriptableServer& server)
{
    // Makes the scripted server the online service, so that a client built on the returned address
    // is treated as online. The setting outlives the test body and is undone in cleanup.
    SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    return server.onlineOrigin();
}

Json batchBody(qsizetype textLength, const QString& filler = QStringLiteral("x"))
{
    // {"rows":"…"} is 11 characters around the filler.
    Json body = Json::object();
    // A length of 65537 asks for 65526 fillers. The filler has to be a single QChar for the sum to
    // hold, and textLength at least 11.
    body["rows"] = us(filler.repeated(textLength - 11));
    return body;
}

}  // namespace

class TestSalesApiProtocol : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void retries_data();
    void retries();
    void timeLimits_data();
    void timeLimits();
    void answerFailures_data();
    void answerFailures();
    void transportFailures_data();
    void transportFailures();
    void secureConnectionFailure();
    void cookies_data();
    void cookies();
    void unauthorizedClearsCookie_data();
    void unauthorizedClearsCookie();
    void logoutDropsCookie();
    void streams_data();
    void streams();
    void gzipBatch_data();
    void gzipBatch();
    void requestHeaders();
    void aClientOnAWorkerAnswersThere();
};

void TestSalesApiProtocol::init()
{
    // QtTest calls init before each data row, not just each test function, so a scale or address
    // set by one row does not reach the next.
    SalesApi::setOnlineServiceAddress(QString::fromLatin1(kDefaultOnline));
    SalesApi::scaleTimeLimitsForTests(1.0);
}

void TestSalesApiProtocol::cleanup()
{
    // Running the same reset afterwards leaves the defaults behind even when a check returned
    // early from the test.
    init();
}

void TestSalesApiProtocol::retries_data()
{
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("message");  // empty: success
    QTest::addColumn<int>("status");

    // Success comes third in the queue, so a call that ends with it has made three attempts, and
    // one that ends with Busy after a single attempt stopped at the first answer.
    const QStringList busyThenOk{"503j", "503j", "200"};
    QTest::newRow("online GET 503, 503, 200") << true << "GET" << "/items" << busyThenOk << 3 << "" << 0;
    QTest::newRow("online GET 502, 504, 200") << true << "GET" << "/items" << QStringList{"502j", "504j", "200"} << 3
                                              << "" << 0;
    // The 200 waiting in fourth place would turn the call into a success if one more attempt were
    // made.
    QTest::newRow("no fourth attempt") << true << "GET" << "/items" << QStringList{"503j", "503j", "503j", "200"} << 3
                                       << "Busy" << 503;
    QTest::newRow("non-JSON 503 online") << true << "GET" << "/items" << QStringList{"503h", "503h", "503h"} << 3
                                         << kUnavailable << 503;
    QTest::newRow("closed connections retried") << true << "GET" << "/items" << QStringList{"close", "close", "200"}
                                                << 3 << "" << 0;
    QTest::newRow("404 never retried") << true << "GET" << "/items" << QStringList{"404", "200"} << 1 << "Missing"
                                       << 404;
    QTest::newRow("500 never retried") << true << "GET" << "/items" << QStringList{"500j", "200"} << 1 << "Busy" << 500;
    // The answer arrived with status 200 but could not be read, so the failure carries status 0
    // and the queued 200 stays unused.
    QTest::newRow("unreadable never retried") << true << "GET" << "/items" << QStringList{"bad", "200"} << 1
                                              << kUnreadable << 0;
    // A write may already have taken effect when its answer is lost or says busy, so a repeat
    // could apply it twice; one attempt is all it gets.
    QTest::newRow("online POST") << true << "POST" << "/catalogue/items" << busyThenOk << 1 << "Busy" << 503;
    QTest::newRow("online POST closed") << true << "POST" << "/catalogue/items" << QStringList{"close", "200"} << 1
                                        << kInterrupted << 0;
    QTest::newRow("transfer GET") << true << "GET" << "/workspace-transfer/page" << busyThenOk << 1 << "Busy" << 503;
    // Same answers and method as the first row; the address alone makes the difference between
    // three attempts and one.
    QTest::newRow("local GET JSON 503") << false << "GET" << "/items" << busyThenOk << 1 << "Busy" << 503;
    QTest::newRow("local GET non-JSON 503") << false << "GET" << "/items" << QStringList{"503h", "200"} << 1
                                            << kUnavailable << 503;
    QTest::newRow("local GET closed") << false << "GET" << "/items" << QStringList{"close", "200"} << 1
                                      << kInterrupted << 0;
}

void TestSalesApiProtocol::retries()
{
    QFETCH(bool, isOnline);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QStringList, answers);
    QFETCH(int, attempts);
    QFETCH(QString, message);
    QFETCH(int, status);

    ScriptableServer server;
    for (const QString& answer : answers) server.queue(scripted(answer));
    SalesApi api(isOnline ? online(server) : server.origin());
    const std::optional<Json> body = method == "GET" ? std::nullopt : std::optional<Json>(Json::object());

    const auto outcome = settle(api.call(path, method, body));
    QVERIFY(outcome.done);
    if (message.isEmpty()) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        QCOMPARE(outcome.value->dump(), std::string(R"({"ok":true})"));
    } else {
        QCOMPARE(outcome.message(), message);
        QCOMPARE(outcome.status(), status);
    }
    // Attempts run inside the call: once it has ended no further one can come.
    QCOMPARE(server.count(), attempts);
    // gapBefore(1) is the pause before the second request, gapBefore(2) the one before the third;
    // the lower bounds sit 20 and 60 ms under the waits.
    if (attempts == 3) {
        // The 350 and 900 ms waits (timers may fire a little early); a loaded machine only adds.
        QVERIFY2(server.gapBefore(1) >= 330 && server.gapBefore(1) < 350 + 10000,
                 qPrintable(QString::number(server.gapBefore(1))));
        QVERIFY2(server.gapBefore(2) >= 840 && server.gapBefore(2) < 900 + 10000,
                 qPrintable(QString::number(server.gapBefore(2))));
    }
}

void TestSalesApiProtocol::timeLimits_data()
{
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("headDelay");
    QTest::addColumn<QStringList>("chunks");  // empty: a plain JSON body
    QTest::addColumn<int>("chunkDelay");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<double>("scale");

    // The real limits: head 70 s (300 s for commit and chat), body 25 s (120 s for transfer
    // paths), 120 s between stream lines. Each row scales them down. A late answer comes well
    // after its limit; one in time keeps seconds of room, since a loaded machine delays timers.
    const QStringList slowBody{R"({"complete":)", "true}"};
    // Head 700 ms against an answer at 1.5 s.
    QTest::newRow("head late") << false << "GET" << "/items" << 1500 << QStringList() << 0 << false << 1 << 0.01;
    // Head 7 s.
    QTest::newRow("head in time") << false << "GET" << "/items" << 300 << QStringList() << 0 << true << 1 << 0.1;
    // Head 2.1 s for others, 9 s for the chat, which answers at 3 s.
    QTest::newRow("chat waits longer") << false << "POST" << "/assistant/chat" << 3000 << QStringList() << 0 << true
                                       << 1 << 0.03;
    QTest::newRow("commit waits longer") << false << "POST" << "/workspace-transfer/commit" << 3000 << QStringList()
                                         << 0 << true << 1 << 0.03;
    // The longer head limit belongs to the commit path, not to transfers at large: 4.5 s is past
    // the 2.1 s that apply here.
    QTest::newRow("other transfer heads do not") << false << "POST" << "/workspace-transfer/batch" << 4500
                                                 << QStringList() << 0 << false << 1 << 0.03;
    // Body 250 ms against a second part after 600 ms.
    QTest::newRow("body too slow") << false << "GET" << "/items" << 0 << slowBody << 600 << false << 1 << 0.01;
    // Body 1.25 s for others, 6 s for a transfer, whose second part comes after 1.6 s.
    QTest::newRow("transfer body in time") << false << "GET" << "/workspace-transfer/page" << 0 << slowBody << 1600
                                           << true << 1 << 0.05;
    // A time-out counts as a passing failure for an online read, so all three attempts run, each
    // with its own 700 ms limit.
    QTest::newRow("online time-outs retried") << true << "GET" << "/items" << 1500 << QStringList() << 0 << false
                                              << 3 << 0.01;
    const QStringList lines{R"({"stage":"a"})", R"({"stage":"b"})", R"({"stage":"c"})", R"({"complete":true})"};
    // 3.6 s between lines: each comes after 1.3 s, the whole stream takes longer than one limit.
    QTest::newRow("stream lines in time") << false << "POST" << "/workspace-transfer/commit" << 0 << lines << 1300
                                          << true << 1 << 0.03;
    // 1.2 s between lines against 1.8 s.
    QTest::newRow("stream line late") << false << "POST" << "/workspace-transfer/commit" << 0 << lines << 1800
                                      << false << 1 << 0.01;
}

void TestSalesApiProtocol::timeLimits()
{
    QFETCH(bool, isOnline);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, headDelay);
    QFETCH(QStringList, chunks);
    QFETCH(int, chunkDelay);
    QFETCH(bool, succeeds);
    QFETCH(int, attempts);
    QFETCH(double, scale);

    // One factor scales the head, body and line limits alike: 0.01 turns 70 s into 700 ms, 25 s
    // into 250 ms and 120 s into 1.2 s.
    SalesApi::scaleTimeLimitsForTests(scale);
    ScriptableServer server;
    // A handler answers every request alike, so a retry meets the same delay; a queue would need
    // one entry per attempt. It captures by reference, which holds because the row's values are
    // declared before the server and outlive it.
    server.setHandler([&](const ReceivedRequest&) {
        ScriptedAnswer answer = ScriptedAnswer::json(200, R"({"complete":true})");
        if (!chunks.isEmpty()) {
            const bool stream = path.endsWith("/commit");
            answer = ScriptedAnswer::text(200, stream ? "application/x-ndjson" : "application/json", {});
            // A stream needs a line end after each record; the parts of a plain body are joined as
            // they are, so {"complete": and true} make one object.
            for (const QString& chunk : chunks) answer.chunks.append(chunk.toUtf8() + (stream ? "\n" : ""));
            answer.chunkDelayMs = chunkDelay;
        }
        // Comes after the branch above, which replaces the whole answer and would drop a delay set
        // earlier.
        answer.headDelayMs = headDelay;
        return answer;
    });
    SalesApi api(isOnline ? online(server) : server.origin());
    const std::optional<Json> body = method == "GET" ? std::nullopt : std::optional<Json>(Json::object());

    QElapsedTimer clock;
    clock.start();
    const auto outcome = settle(api.call(path, method, body));
    QVERIFY(outcome.done);
    if (succeeds) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        QCOMPARE(outcome.value->value("complete", false), true);
    } else {
        // Head, body and line limits report the same text, with status 0 even if a 200 head had
        // already arrived.
        QCOMPARE(outcome.message(), QString::fromLatin1(kTimedOut));
        QCOMPARE(outcome.status(), 0);
    }
    QCOMPARE(server.count(), attempts);
    // Two rows get here: the late head, limited to 700 ms, and the transfer batch, whose 2.1 s
    // also lies between the bounds. The failing body and stream rows have no head delay.
    if (!succeeds && attempts == 1 && headDelay > 0) {
        // The 700 ms head limit ended the call (the answer would have made it succeed); a loaded
        // machine may only fire its timer late.
        QVERIFY2(clock.elapsed() >= 650 && clock.elapsed() < 700 + 10000, qPrintable(QString::number(clock.elapsed())));
    }
}

void TestSalesApiProtocol::answerFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");  // empty: success
    QTest::addColumn<int>("failureStatus");
    QTest::addColumn<QByteArray>("answer");  // the decoded answer on success

    const QByteArray html = "text/html";
    const QByteArray json = "application/json";
    // Status and body are the same as in the next row; the path decides which text the user sees.
    QTest::newRow("HTML 500 on transfer") << "/workspace-transfer/page" << 500 << html << QByteArray("<p>x</p>")
                                          << kTransferText << 500 << QByteArray();
    QTest::newRow("HTML 500 elsewhere") << "/catalogue/items" << 500 << html << QByteArray("<p>x</p>") << kUnavailable
                                        << 500 << QByteArray();
    QTest::newRow("no content type 502") << "/items" << 502 << QByteArray() << QByteArray("x") << kUnavailable << 502
                                         << QByteArray();
    QTest::newRow("error text") << "/items" << 409 << json << QByteArray(R"({"error":"Stale record"})")
                                << "Stale record" << 409 << QByteArray();
    QTest::newRow("error not text") << "/items" << 400 << json << QByteArray(R"({"error":{"code":1}})")
                                    << R"({"code":1})" << 400 << QByteArray();
    // A null error counts as none, so the fallback text appears; the list and the empty body below
    // end the same way.
    QTest::newRow("error null") << "/items" << 422 << json << QByteArray(R"({"error":null})") << "Request failed"
                                << 422 << QByteArray();
    QTest::newRow("error list answer") << "/items" << 422 << json << QByteArray("[1]") << "Request failed" << 422
                                       << QByteArray();
    QTest::newRow("empty error body") << "/items" << 500 << json << QByteArray() << "Request failed" << 500
                                      << QByteArray();
    QTest::newRow("redirect not followed") << "/items" << 302 << json << QByteArray(R"({"error":"Moved"})") << "Moved"
                                           << 302 << QByteArray();
    // Byte C3 opens a two-byte character, and byte 28 cannot continue one. The HTTP status was
    // 200, but the failure reports 0.
    QTest::newRow("malformed UTF-8") << "/items" << 200 << json << QByteArray("\"\xC3\x28\"") << kUnreadable << 0
                                     << QByteArray();
    // The byte C0 is not allowed anywhere in UTF-8, so a lenient decoder that made a slash of the
    // pair would fail this row.
    QTest::newRow("overlong UTF-8") << "/items" << 200 << json << QByteArray("\"\xC0\xAF\"") << kUnreadable << 0
                                    << QByteArray();
    // Unreadable bytes outrank the status: an HTML 500 with readable bytes gives the unavailable
    // text and 500, this one the unreadable text and 0.
    QTest::newRow("malformed UTF-8 before status text") << "/items" << 500 << html << QByteArray("\xFF") << kUnreadable
                                                        << 0 << QByteArray();
    QTest::newRow("malformed JSON") << "/items" << 200 << json << QByteArray(R"({"a":)") << kUnreadable << 0
                                    << QByteArray();
    // On success an empty body becomes an empty object, so callers can look up fields without a
    // special case.
    QTest::newRow("empty body") << "/items" << 200 << json << QByteArray() << "" << 0 << QByteArray("{}");
    QTest::newRow("list answer") << "/items" << 200 << json << QByteArray("[1,2]") << "" << 0 << QByteArray("[1,2]");
    QTest::newRow("UTF-8 text kept") << "/items" << 200 << json << QByteArray("{\"name\":\"Sari \xE2\x82\xB9\"}") << ""
                                     << 0 << QByteArray("{\"name\":\"Sari \xE2\x82\xB9\"}");
    QByteArray large = "{\"rows\":\"" + QByteArray(200000, 'x') + "\"}";
    QTest::newRow("large answer") << "/items" << 200 << json << large << "" << 0 << large;
    QByteArray largeBad = large;
    // Losing the last byte, the closing brace, leaves the damage at the very end of some 200 kB,
    // so reading just the start would not notice it.
    largeBad.chop(1);
    QTest::newRow("large malformed answer") << "/items" << 200 << json << largeBad << kUnreadable << 0 << QByteArray();
}

void TestSalesApiProtocol::answerFailures()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, failureStatus);
    QFETCH(QByteArray, answer);

    ScriptableServer server;
    ScriptedAnswer scriptedAnswer = ScriptedAnswer::text(status, contentType, body);
    // The target is this same server, so a followed redirect would collect the second queued
    // answer and raise the count to 2.
    if (status == 302) scriptedAnswer.header("Location", server.origin().toUtf8() + "/api/elsewhere");
    server.queue(scriptedAnswer);
    server.queue(ScriptedAnswer::json(200, R"({"followed":true})"));
    SalesApi api(server.origin());

    const auto outcome = settle(api.call(path));
    QVERIFY(outcome.done);
    if (message.isEmpty()) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        QCOMPARE(QByteArray::fromStdString(outcome.value->dump()), QByteArray::fromStdString(Json::parse(answer).dump()));
    } else {
        QCOMPARE(outcome.message(), message);
        QCOMPARE(outcome.status(), failureStatus);
    }
    QCOMPARE(server.count(), 1);
}

void TestSalesApiProtocol::transportFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused, local") << "refused-local" << kLocalDown;
    // The port refuses in both rows; the https address gets the text about the shared workspace,
    // the plain one the text about the local service.
    QTest::newRow("refused, https address") << "refused-https" << kSharedDown;
    QTest::newRow("closed before the answer") << "closed" << kInterrupted;
    QTest::newRow("body cut short") << "cut" << kInterrupted;
    QTest::newRow("stream cut short") << "stream-cut" << kInterrupted;
}

void TestSalesApiProtocol::transportFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    ScriptableServer server;
    QString address = server.origin();
    QString path = QStringLiteral("/items");
    const RefusedPort nobody;
    if (kind == "refused-local") address = nobody.origin();
    if (kind == "refused-https") address = nobody.origin("https");
    if (kind == "closed") server.queue(ScriptedAnswer::closed());
    if (kind == "cut") {
        ScriptedAnswer answer = ScriptedAnswer::json(200, R"({"rows":"0123456789"})");
        answer.cutAfter = 8;
        server.queue(answer);
    }
    if (kind == "stream-cut") {
        path = QStringLiteral("/workspace-transfer/commit");
        ScriptedAnswer answer = ScriptedAnswer::ndjson({R"({"stage":"a"})", R"({"complete":true})"});
        // The stream breaks off before its complete record. That is reported as an interruption,
        // unlike a stream that ends in order without one, which gives the verification text.
        answer.cutAfter = 1;
        server.queue(answer);
    }
    SalesApi api(address);
    const auto outcome = settle(api.call(path, QStringLiteral("POST"), Json::object()));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(), message);
    QCOMPARE(outcome.status(), 0);
}

void TestSalesApiProtocol::secureConnectionFailure()
{
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS back end on this machine");
    // A peer that answers the handshake with plain HTTP.
    QTcpServer plain;
    // Port 0 lets the system pick a free one, which is why the address is built after listening.
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        QTcpSocket* socket = plain.nextPendingConnection();
        // The first bytes to arrive are the client's TLS greeting; plain HTTP in return is no TLS
        // record, and the handshake fails.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
            socket->disconnectFromHost();
        });
    });
    SalesApi api(QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort()));
    const auto outcome = settle(api.call(QStringLiteral("/items")));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(),
             QStringLiteral("Could not establish a secure connection. Check the internet connection and retry."));
    QCOMPARE(outcome.status(), 0);
}

void TestSalesApiProtocol::cookies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("setCookies");
    QTest::addColumn<QString>("before");  // empty: none held
    QTest::addColumn<QString>("after");

    // Name and value are kept; Path and HttpOnly after the semicolon are not sent back.
    QTest::newRow("nabru session") << 200 << QByteArrayList{"nabru_session=abc; Path=/; HttpOnly"} << "" << "nabru_session=abc";
    QTest::newRow("corvel session") << 200 << QByteArrayList{"corvel_session=x1"} << "" << "corvel_session=x1";
    // One session is held at a time: corvel_session replaces the earlier nabru_session even though
    // the names differ.
    QTest::newRow("last one wins") << 200 << QByteArrayList{"nabru_session=a", "corvel_session=b"} << "nabru_session=old"
                                   << "corvel_session=b";
    // The name has to match whole; nabru_sessionx begins with a known name and is still passed
    // over.
    QTest::newRow("other cookies ignored") << 200 << QByteArrayList{"theme=dark", "nabru_sessionx=1"}
                                           << "nabru_session=old" << "nabru_session=old";
    QTest::newRow("no cookies keep the session") << 200 << QByteArrayList{} << "nabru_session=old" << "nabru_session=old";
    QTest::newRow("failed answers set none") << 409 << QByteArrayList{"nabru_session=new"} << "nabru_session=old"
                                             << "nabru_session=old";
}

void TestSalesApiProtocol::cookies()
{
    QFETCH(int, status);
    QFETCH(QByteArrayList, setCookies);
    QFETCH(QString, before);
    QFETCH(QString, after);

    ScriptableServer server;
    ScriptedAnswer answer = ScriptedAnswer::json(status, R"({"error":"No"})");
    for (const QByteArray& cookie : setCookies) answer.header("Set-Cookie", cookie);
    server.queue(answer);
    server.queue(ScriptedAnswer::json(200, "{}"));
    SalesApi api(server.origin());
    if (!before.isEmpty()) api.setSessionCookie(before);

    // Checked with done, not ok, since the 409 row fails by design; what matters is the cookie
    // held afterwards.
    QVERIFY(settle(api.call(QStringLiteral("/auth/login"), QStringLiteral("POST"), Json::object())).done);
    QCOMPARE(api.sessionCookie().value_or(QString()), after);
    QVERIFY(settle(api.call(QStringLiteral("/me"))).ok());
    // The first request shows the cookie as it was, the second what the answer made of it; an
    // absent header reads as empty.
    QCOMPARE(server.requests()[0].header("cookie"), before.toUtf8());
    QCOMPARE(server.requests()[1].header("cookie"), after.toUtf8());
}

void TestSalesApiProtocol::unauthorizedClearsCookie_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("JSON error") << QByteArray("application/json") << QByteArray(R"({"error":"Session expired"})")
                                << "Session expired";
    // The 401 drops the cookie whatever the body: an HTML page, broken JSON or bytes that are not
    // UTF-8.
    QTest::newRow("HTML body") << QByteArray("text/html") << QByteArray("<h1>401</h1>") << kUnavailable;
    QTest::newRow("malformed JSON") << QByteArray("application/json") << QByteArray("{") << kUnreadable;
    QTest::newRow("malformed UTF-8") << QByteArray("application/json") << QByteArray("\xFF") << kUnreadable;
}

void TestSalesApiProtocol::unauthorizedClearsCookie()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    ScriptableServer server;
    server.queue(ScriptedAnswer::text(401, contentType, body));
    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=abc"));
    const auto outcome = settle(api.call(QStringLiteral("/access")));
    QCOMPARE(outcome.message(), message);
    // An unreadable body is reported with status 0 instead of 401, so there the emptied cookie is
    // the sign that the session has ended.
    QCOMPARE(outcome.status(), message == kUnreadable ? 0 : 401);
    QVERIFY(!api.sessionCookie());
}

void TestSalesApiProtocol::logoutDropsCookie()
{
    ScriptableServer server;
    server.queue(ScriptedAnswer::json(200, "{}"));
    server.queue(ScriptedAnswer::json(200, "{}"));
    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=abc"));
    // The logout request still carries the cookie, so the service can tell which session ends; it
    // is gone once the call succeeds.
    QVERIFY(settle(api.call(QStringLiteral("/logout"), QStringLiteral("POST"), Json::object())).ok());
    QVERIFY(!api.sessionCookie());
    QVERIFY(settle(api.call(QStringLiteral("/health"))).ok());
    QCOMPARE(server.requests()[0].header("cookie"), QByteArray("nabru_session=abc"));
    QVERIFY(!server.requests()[1].hasHeader("cookie"));
}

void TestSalesApiProtocol::streams_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("message");  // empty: success
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("progressRecords");

    const QByteArray ndjson = "application/x-ndjson";
    // The complete record counts as progress too, hence 3 for two stages and one result.
    QTest::newRow("progress then complete")
        << ndjson << QByteArrayList{R"({"stage":"a"})", R"({"stage":"b"})", R"({"complete":true,"n":1})"} << "" << 0
        << QByteArray(R"({"complete":true,"n":1})") << 3;
    // The result is settled at the end of the stream, not at the first complete record; the stage
    // after it is passed on as progress but does not replace it.
    QTest::newRow("later complete wins")
        << ndjson << QByteArrayList{R"({"complete":true,"n":1})", R"({"complete":true,"n":2})", R"({"stage":"z"})"}
        << "" << 0 << QByteArray(R"({"complete":true,"n":2})") << 3;
    QTest::newRow("blank lines skipped")
        << ndjson << QByteArrayList{"", "   ", R"({"complete":true})"} << "" << 0 << QByteArray(R"({"complete":true})")
        << 1;
    // Without a status of its own an error record gets 500, though the HTTP answer was 200. It is
    // also passed to the progress callback, which makes 2.
    QTest::newRow("error without status") << ndjson << QByteArrayList{R"({"stage":"a"})", R"({"error":"Disk full"})"}
                                          << "Disk full" << 500 << QByteArray() << 2;
    QTest::newRow("error with status") << ndjson << QByteArrayList{R"({"error":"Conflict","status":409})"}
                                       << "Conflict" << 409 << QByteArray() << 1;
    // The key error alone does not fail the call; with null the record is read like any other.
    QTest::newRow("error null is progress") << ndjson << QByteArrayList{R"({"error":null,"complete":true})"} << "" << 0
                                            << QByteArray(R"({"error":null,"complete":true})") << 1;
    // complete has to be true; a stream that ends without such a record leaves the outcome open,
    // so the text asks for a retry to check.
    QTest::newRow("no complete line") << ndjson << QByteArrayList{R"({"stage":"a"})", R"({"complete":false})"}
                                      << kVerification << 0 << QByteArray() << 2;
    // The stage before the bad line has been passed on, the bad line itself is not, which makes 1.
    QTest::newRow("unreadable line") << ndjson << QByteArrayList{R"({"stage":"a"})", "oops"} << kUnreadable << 0
                                     << QByteArray() << 1;
    QTest::newRow("line that is no map") << ndjson << QByteArrayList{"[1]"} << kUnreadable << 0 << QByteArray() << 0;
    // The content type chooses the reading, not the path: sent as plain JSON, the body is the
    // result and no progress is reported.
    QTest::newRow("plain JSON answer") << QByteArray("application/json") << QByteArrayList{R"({"complete":true})"}
                                       << "" << 0 << QByteArray(R"({"complete":true})") << 0;
}

void TestSalesApiProtocol::streams()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QByteArray, result);
    QFETCH(int, progressRecords);

    ScriptableServer server;
    ScriptedAnswer answer = ScriptedAnswer::text(200, contentType, {});
    // The last line comes without its line end, as a stream may end.
    for (qsizetype i = 0; i < lines.size(); ++i) answer.chunks.append(lines[i] + (i + 1 < lines.size() ? "\n" : ""));
    answer.chunkDelayMs = 5;
    server.queue(answer);
    SalesApi api(server.origin());
    std::vector<Json> progress;
    // Set before the call, since records are passed on while it runs; each is copied, so it can be
    // compared after the call.
    api.transferProgress = [&progress](const Json& record) { progress.push_back(record); };

    const auto outcome = settle(api.call(QStringLiteral("/workspace-transfer/commit"), QStringLiteral("POST"),
                                         Json::object()));
    QVERIFY(outcome.done);
    if (message.isEmpty()) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        QCOMPARE(QByteArray::fromStdString(outcome.value->dump()), result);
    } else {
        QCOMPARE(outcome.message(), message);
        QCOMPARE(outcome.status(), status);
    }
    QCOMPARE(int(progress.size()), progressRecords);
    // Applies to the first row alone: its complete record is also the last one. In the row with
    // two of them a stage follows the result.
    if (message.isEmpty() && progressRecords > 0 && result.contains("\"n\":1"))
        QCOMPARE(QByteArray::fromStdString(progress.back().dump()), result);
}

void TestSalesApiProtocol::gzipBatch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<QString>("filler");
    QTest::addColumn<bool>("gzip");

    QTest::newRow("batch over the limit") << "/workspace-transfer/batch" << 65537 << "x" << true;
    QTest::newRow("batch at the limit") << "/workspace-transfer/batch" << 65536 << "x" << false;
    // 39989 times é plus 11 is 40000 characters but 79989 bytes, more than 65536; counting bytes
    // would compress it.
    QTest::newRow("limit counts characters, not bytes") << "/workspace-transfer/batch" << 40000 << "é" << false;
    QTest::newRow("large batch with wide text") << "/workspace-transfer/batch" << 300000 << "₹" << true;
    // Over the limit, but compression is tied to the batch path, not to size alone.
    QTest::newRow("other transfer path") << "/workspace-transfer/upload" << 100000 << "x" << false;
    QTest::newRow("large body elsewhere") << "/call-reviews/upload" << 200000 << "x" << false;
}

void TestSalesApiProtocol::gzipBatch()
{
    QFETCH(QString, path);
    QFETCH(int, textLength);
    QFETCH(QString, filler);
    QFETCH(bool, gzip);

    ScriptableServer server;
    server.queue(ScriptedAnswer::json(200, "{}"));
    SalesApi api(server.origin());
    const Json body = batchBody(textLength, filler);
    QVERIFY(settle(api.call(path, QStringLiteral("POST"), body)).ok());

    const ReceivedRequest& request = server.last();
    const QByteArray text = QByteArray::fromStdString(body.dump());
    QCOMPARE(request.decodedBody, text);
    QCOMPARE(request.header("content-encoding"), gzip ? QByteArray("gzip") : QByteArray());
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    if (gzip) {
        // One repeated character shrinks far below a tenth, so this shows real compression rather
        // than just the header.
        QVERIFY(request.body.size() < text.size() / 10);
    } else {
        QCOMPARE(request.body, text);
        // The length counts encoded bytes: 79989 for the é row, not its 40000 characters.
        QCOMPARE(request.header("content-length"), QByteArray::number(text.size()));
    }
}

void TestSalesApiProtocol::requestHeaders()
{
    ScriptableServer server;
    server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, R"({"ok":1})"); });
    SalesApi api(server.origin());

    QVERIFY(settle(api.call(QStringLiteral("/me?full=1"))).ok());
    const ReceivedRequest get = server.last();
    QCOMPARE(get.method, QByteArray("GET"));
    // The client puts /api before the path and leaves the query as it was given.
    QCOMPARE(get.target, QByteArray("/api/me?full=1"));
    QCOMPARE(get.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QVERIFY(!get.hasHeader("cookie"));
    QVERIFY(get.body.isEmpty());

    api.setSessionCookie(QStringLiteral("nabru_session=s1"));
    Json body = Json::object();
    // The rupee sign takes three bytes, so a length counted in characters would be two short in
    // the content-length check.
    body["name"] = "Kurta ₹";
    QVERIFY(settle(api.call(QStringLiteral("/leads/7"), QStringLiteral("PUT"), body)).ok());
    const ReceivedRequest put = server.last();
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(put.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(put.header("cookie"), QByteArray("nabru_session=s1"));
    QCOMPARE(put.body, QByteArray::fromStdString(body.dump()));
    QCOMPARE(put.header("content-length"), QByteArray::number(put.body.size()));

    QVERIFY(settle(api.call(QStringLiteral("/leads/7"), QStringLiteral("DELETE"))).ok());
    QCOMPARE(server.last().method, QByteArray("DELETE"));
}

// A client made on a worker thread (the demo start's) is answered on that thread: every step of
// its requests resumes there, not on the interface thread, which may be busy or waiting.
void TestSalesApiProtocol::aClientOnAWorkerAnswersThere()
{
    // Qt reports objects used from the wrong thread as warnings, which would otherwise leave the
    // test passing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("another thread|different thread")));
    ScriptableServer server;
    server.setHandler([](const ReceivedRequest& request) {
        if (request.target == "/api/slow") {
            ScriptedAnswer answer = ScriptedAnswer::json(200, R"({"n":2})");
            // Keeps the answer back until release, so the worker is still waiting while the
            // interface thread turns its loop.
            answer.held = true;
            return answer;
        }
        return ScriptedAnswer::json(200, R"({"n":1})");
    });
    struct Seen
    {
        std::vector<QThread*> threads;
        int sum = 0;
    };
    const QString origin = server.origin();
    auto onWorker = [origin] {
        Seen seen;
        SalesApi api(origin);
        // The coroutine takes the client and the notes by reference; both live in onWorker, which
        // waits for it to finish before they go.
        auto ask = [](SalesApi& client, Seen& into) -> QCoro::Task<void> {
            into.threads.push_back(QThread::currentThread());
            const Json first = co_await client.call(QStringLiteral("/quick"));
            // Code after co_await runs wherever the call resumes it, so the thread is noted again
            // after each one.
            into.threads.push_back(QThread::currentThread());
            const Json second = co_await client.call(QStringLiteral("/slow"));
            into.threads.push_back(QThread::currentThread());
            into.sum = first.value("n", 0) + second.value("n", 0);
        };
        // Turns an event loop on the worker until the coroutine ends; without one the replies
        // could not be handled there.
        QCoro::waitFor(ask(api, seen));
        api.close();
        seen.threads.push_back(QThread::currentThread());
        return seen;
    };
    QFuture<Seen> running = QtConcurrent::run(onWorker);
    // The interface thread turns its loop meanwhile: a step sent its way would run here.
    QVERIFY(server.waitForRequests(2));
    // Counting from 0, 1 is the held /slow request; both requests have arrived by now, so there is
    // something to release.
    server.release(1);
    // Polls while turning the loop, because the server needs this thread to send its answer;
    // blocking on result() here could keep the worker waiting.
    QTRY_VERIFY_WITH_TIMEOUT(running.isFinished(), 30000);
    const Seen seen = running.result();
    QCOMPARE(seen.sum, 3);
    QCOMPARE(seen.threads.size(), std::size_t(4));
    for (QThread* thread : seen.threads) {
        QCOMPARE(thread, seen.threads.back());
        QVERIFY(thread != QThread::currentThread());
    }
}

QTEST_MAIN(TestSalesApiProtocol)
#include "test_sales_api_protocol.moc"
