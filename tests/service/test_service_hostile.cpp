// The stand-in workspace service against hostile requests, sent byte for byte
// over loopback sockets: each is refused with a JSON error and the service goes
// on answering; slow and idle connections leave room for everyone else; its
// data stays private to its user.
#include "support/stand_in.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kAnswerMs = 10000;
// Refusals decided from the headers come at once, not after a read timeout.
constexpr int kPromptMs = 4000;

// One loopback TCP connection, closed when it goes.
class RawConnection
{
public:
    explicit RawConnection(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return m_fd >= 0; }

    // False once the peer has closed (or reset) the connection.
    bool send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const auto n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return m_fd >= 0;
    }

    // The client sends no more; the connection stays open for the answer.
    void halfClose()
    {
        if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
    }

    // Reads one answer: its head, then Content-Length bytes of body (none for
    // an answer to HEAD). Bytes past it are kept for the next answer.
    QByteArray answer(int limitMs, bool headOnly = false)
    {
        const QDeadlineTimer deadline(limitMs);
        for (;;) {
            const auto headEnd = m_pending.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const auto length =
                    headOnly ? 0 : headerValue(m_pending.left(headEnd), "content-length").toLongLong();
                if (m_pending.size() >= headEnd + 4 + length) {
                    const auto bytes = m_pending.left(headEnd + 4 + length);
                    m_pending.remove(0, bytes.size());
                    return bytes;
                }
            }
            if (!readSome(m_pending, deadline)) return std::exchange(m_pending, {});
        }
    }

    [[nodiscard]] int descriptor() const { return m_fd; }

    // Waits until the peer closes the connection; false when it is still open at the deadline.
    bool closedBy(const QDeadlineTimer& deadline)
    {
        QByteArray ignored;
        while (readSome(ignored, deadline)) ignored.clear();
        return m_closed;
    }

    static QByteArray headerValue(const QByteArray& head, const QByteArray& name)
    {
        for (const auto& line : head.split('\n')) {
            const auto colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    bool readSome(QByteArray& bytes, const QDeadlineTimer& deadline)
    {
        if (m_fd < 0 || m_closed) return false;
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready <= 0) return false;
        char chunk[65536];
        const auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        bytes.append(chunk, n);
        return true;
    }

    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_pending;
};

struct RawAnswer
{
    int status = 0;
    QByteArray head;
    Json json;
};

RawAnswer parseAnswer(const QByteArray& bytes)
{
    RawAnswer answer;
    const auto headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0) return answer;
    answer.head = bytes.left(headEnd);
    const auto statusLine = answer.head.left(answer.head.indexOf('\r')).split(' ');
    answer.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    answer.json = Json::parse(bytes.mid(headEnd + 4).toStdString(), nullptr, false);
    return answer;
}

QByteArray gzipped(const QByteArray& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray nested(int depth)
{
    return R"({"view":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

QByteArray manyKeys(int count)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
    return text + "}";
}

// Header lines a row leaves out of the defaults (Host, Content-Type,
// Content-Length), or adds.
struct Shape
{
    QByteArray body;
    QByteArray extraHeaders;
    QByteArrayList omitted;
};

quint16 portOf(const StandInService& service) { return quint16(QUrl(service.origin()).port()); }

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestStandInHostile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QByteArray m_cookie;

    QByteArray requestText(const QByteArray& method, const QByteArray& path, const Shape& shape) const
    {
        QByteArray text = method + " " + path + " HTTP/1.1\r\n";
        if (!shape.omitted.contains("Host")) text += "Host: 127.0.0.1:" + QByteArray::number(portOf(*m_service)) + "\r\n";
        if (!shape.omitted.contains("Content-Type")) text += "Content-Type: application/json; charset=utf-8\r\n";
        if (!shape.omitted.contains("Content-Length"))
            text += "Content-Length: " + QByteArray::number(shape.body.size()) + "\r\n";
        if (!m_cookie.isEmpty()) text += "Cookie: " + m_cookie + "\r\n";
        return text + shape.extraHeaders + "\r\n" + shape.body;
    }

    RawAnswer exchange(const QByteArray& method, const QByteArray& path, const Shape& shape, int limitMs = kAnswerMs)
    {
        RawConnection connection(portOf(*m_service));
        if (!connection.connected()) return {};
        connection.send(requestText(method, path, shape));
        return parseAnswer(connection.answer(limitMs));
    }

    bool healthy()
    {
        const auto answer = exchange("GET", "/api/health", {});
        return answer.status == 200 && answer.json.is_object() && answer.json.contains("product");
    }

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<StandInService>();
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        const auto signIn = exchange("POST", "/api/auth/demo", {"{}", {}, {}});
        QCOMPARE(signIn.status, 200);
        const auto cookie = RawConnection::headerValue(signIn.head, "set-cookie");
        m_cookie = cookie.left(cookie.indexOf(';'));
        QVERIFY(m_cookie.startsWith("nabru_session="));
    }

    void hostileRequestIsRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("limitMs");

        const QByteArray note = "/api/catalogue/items/itm-0001/note";
        const QByteArray edit = "/api/catalogue/items/itm-0001/edit";
        const QByteArray photos = "/api/catalogue/items/itm-0001/photos";
        const QList<QPair<QByteArray, QByteArray>> routes{
            {"POST", "/api/auth/login"},         {"PUT", "/api/catalogue/preferences"}, {"PUT", note},
            {"PUT", edit},                       {"POST", "/api/quotes"},               {"PUT", "/api/user-preferences/filters"},
            {"POST", "/api/catalogue/items/archive"},
        };
        // About 100 KB: past the limit of most routes, within that of the selection routes.
        const auto takesLargeBodies = [](const QByteArray& path) {
            return path.endsWith("/archive") || path.endsWith("/filters");
        };

        for (const auto& [method, path] : routes) {
            const auto row = [&](const char* shape) -> QTestData& {
                return QTest::addRow("%s %s %s", shape, method.constData(), path.constData());
            };
            row("deep") << method << path << Shape{nested(50000), {}, {}} << (takesLargeBodies(path) ? 400 : 413)
                        << kAnswerMs;
            row("over limit") << method << path << Shape{{}, "Content-Length: 20000000\r\n", {"Content-Length"}} << 413
                              << kPromptMs;
            row("huge length") << method << path
                               << Shape{{}, "Content-Length: 99999999999999999999\r\n", {"Content-Length"}} << 413
                               << kPromptMs;
            row("negative length") << method << path << Shape{"{}", "Content-Length: -1\r\n", {"Content-Length"}} << 400
                                   << kPromptMs;
            row("chunked") << method << path
                           << Shape{"2\r\n{}\r\n0\r\n\r\n", "Transfer-Encoding: chunked\r\n", {"Content-Length"}} << 411
                           << kAnswerMs;
            row("plain text") << method << path << Shape{R"({"view":"list"})", "Content-Type: text/plain\r\n", {"Content-Type"}}
                              << 415 << kAnswerMs;
            row("form") << method << path
                        << Shape{"view=list", "Content-Type: application/x-www-form-urlencoded\r\n", {"Content-Type"}} << 415
                        << kAnswerMs;
            row("foreign origin") << method << path << Shape{R"({"view":"list"})", "Origin: http://example.com\r\n", {}}
                                  << 403 << kAnswerMs;
        }
        const QByteArray put = "PUT";
        const QByteArray preferences = "/api/catalogue/preferences";
        QTest::newRow("no host") << put << preferences << Shape{R"({"view":"list"})", {}, {"Host"}} << 400 << kAnswerMs;
        QTest::newRow("deep within limit") << put << preferences << Shape{nested(30000), {}, {}} << 400 << kAnswerMs;
        QTest::newRow("wide within limit") << put << preferences << Shape{manyKeys(2000), {}, {}} << 400 << kAnswerMs;
        QTest::newRow("huge number") << put << edit
                                     << Shape{R"({"fields":{"pricePaise":)" + QByteArray(5000, '9') + "}}", {}, {}} << 400
                                     << kAnswerMs;
        // Bodies that only the large routes take in whole.
        QTest::newRow("deep photo") << QByteArray("POST") << photos << Shape{nested(50000), {}, {}} << 400 << kAnswerMs;
        QTest::newRow("wide sign-in") << QByteArray("POST") << QByteArray("/api/auth/demo")
                                      << Shape{manyKeys(200000), {}, {}} << 413 << kAnswerMs;
        QTest::newRow("wide classification") << QByteArray("PUT") << QByteArray("/api/catalogue/classification")
                                             << Shape{manyKeys(150000), {}, {}} << 400 << kAnswerMs;
        QTest::newRow("gzip bomb") << QByteArray("PUT") << QByteArray("/api/catalogue/preferences")
                                   << Shape{gzipped(R"({"view":")" + QByteArray(8 * 1024 * 1024, ' ') + R"("})"),
                                            "Content-Encoding: gzip\r\n", {}}
                                   << 413 << kAnswerMs;
        QTest::newRow("get with large body") << QByteArray("GET") << QByteArray("/api/me")
                                             << Shape{"{" + QByteArray(16 * 1024, ' ') + "}", {}, {}} << 413
                                       << kAnswerMs;
    }

    void hostileRequestIsRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Shape, shape);
        QFETCH(int, status);
        QFETCH(int, limitMs);

        const auto answer = exchange(method, path, shape, limitMs);
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.json.is_object() && !stringAt(answer.json, "error").empty(), answer.head.constData());
        QVERIFY(healthy());
    }

    // Every answer is whole JSON: a Range header is not honoured, valid or not.
    void rangeIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("slice") << QByteArray("bytes=0-3");
        QTest::newRow("past the end") << QByteArray("bytes=100000-");
        QTest::newRow("reversed") << QByteArray("bytes=5-1");
        QTest::newRow("several") << QByteArray("bytes=0-1,3-4");
        QTest::newRow("not bytes") << QByteArray("pages=1");
    }

    void rangeIsIgnored()
    {
        QFETCH(QByteArray, range);
        for (const QByteArray path : {"/api/me", "/api/catalogue/preferences"}) {
            const auto answer = exchange("GET", path, {{}, "Range: " + range + "\r\n", {}});
            QCOMPARE(answer.status, 200);
            QVERIFY2(answer.json.is_object(), answer.head.constData());
        }
    }

    // What the real client (and a plain HTTP/1.0 tool) sends keeps working.
    void honestShapesAreTaken_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<QByteArray>("view");
        QTest::newRow("json") << Shape{R"({"view":"list"})", {}, {}} << QByteArray("list");
        QTest::newRow("json in capitals")
            << Shape{R"({"view":"grid"})", "Content-Type: Application/JSON\r\n", {"Content-Type"}} << QByteArray("grid");
        QTest::newRow("gzip") << Shape{gzipped(R"({"view":"list"})"), "Content-Encoding: gzip\r\n", {}}
                              << QByteArray("list");
        QTest::newRow("own origin") << Shape{R"({"view":"grid"})", "Origin: " + m_service->origin().toLatin1() + "\r\n", {}}
                                    << QByteArray("grid");
    }

    void honestShapesAreTaken()
    {
        QFETCH(Shape, shape);
        QFETCH(QByteArray, view);
        const auto answer = exchange("PUT", "/api/catalogue/preferences", shape);
        QCOMPARE(answer.status, 200);
        QCOMPARE(qs(stringAt(answer.json, "view")), QString::fromLatin1(view));
    }

    void oldStyleRequestWithoutHostIsAnswered()
    {
        RawConnection connection(portOf(*m_service));
        QVERIFY(connection.connected());
        connection.send("GET /api/health HTTP/1.0\r\n\r\n");
        const auto answer = parseAnswer(connection.answer(kAnswerMs));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.json.is_object());
    }

    // Connections that trickle a header, send nothing, or upload slowly hold
    // more than the service's worker threads; a new client is still answered at once.
    void slowClientsLeaveRoomForOthers()
    {
        const auto port = portOf(*m_service);
        std::vector<std::unique_ptr<RawConnection>> held;
        const auto open = [&](const QByteArray& start) {
            held.push_back(std::make_unique<RawConnection>(port));
            QVERIFY(held.back()->connected());
            if (!start.isEmpty()) held.back()->send(start);
        };
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        for (int i = 0; i < 30; ++i) open("GET /api/health HTTP/1.1\r\n" + host);
        for (int i = 0; i < 20; ++i)
            open("PUT /api/catalogue/preferences HTTP/1.1\r\n" + host +
                 "Content-Type: application/json\r\nContent-Length: 60000\r\nCookie: " + m_cookie + "\r\n\r\n{\"view\":");
        for (int i = 0; i < 200; ++i) open({});

        // Best of three: a loaded machine may delay one, a blocked service delays them all.
        qint64 fastest = kAnswerMs;
        for (int attempt = 0; attempt < 3 && fastest >= 1000; ++attempt) {
            QElapsedTimer timer;
            timer.start();
            RawConnection probe(port);
            QVERIFY(probe.connected());
            probe.send("GET /api/health HTTP/1.1\r\n" + host + "\r\n");
            const auto answer = parseAnswer(probe.answer(1000));
            if (answer.status == 200) fastest = std::min(fastest, timer.elapsed());
        }
        QVERIFY2(fastest < 1000, qPrintable(QStringLiteral("health took %1 ms").arg(fastest)));
    }

    // Every desktop client shares one address. More connections than the service holds
    // trickle their heads at a byte a second and come back when dropped; the slowest make
    // room, so health answers each time within a second, and an upload under way at an
    // honest pace keeps its place.
    void tricklingFloodLeavesRoomForOthers()
    {
        constexpr int kTricklers = 300;
        constexpr int kProbes = 20;
        constexpr int kReopenings = 3000; // bounds the flood however often the service drops it
        constexpr int kByteMs = 1000;
        const auto port = portOf(*m_service);
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";

        struct Trickler
        {
            std::unique_ptr<RawConnection> connection;
            QDeadlineTimer nextByte;
            bool dropped = false;
        };
        std::vector<Trickler> flood(kTricklers);
        int reopenings = 0;
        const auto start = [&](Trickler& trickler) {
            trickler.connection = std::make_unique<RawConnection>(port);
            trickler.dropped = !trickler.connection->send("GET /api/health HTTP/1.1\r\n" + host + "X-Slow: ");
        };
        for (int i = 0; i < kTricklers; ++i) {
            start(flood[i]);
            flood[i].nextByte = QDeadlineTimer(kByteMs * i / kTricklers);
        }
        // Each connection sends its next byte when due; one the service dropped (closed or
        // refused) comes back in its place at that time.
        const auto trickle = [&](int ms) {
            const QDeadlineTimer until(ms);
            while (!until.hasExpired()) {
                qint64 nextDue = until.remainingTime();
                std::vector<pollfd> watched;
                std::vector<Trickler*> watchedTricklers;
                for (auto& trickler : flood) {
                    if (trickler.nextByte.hasExpired()) {
                        if (trickler.dropped && reopenings < kReopenings) {
                            ++reopenings;
                            start(trickler);
                        } else if (!trickler.dropped) {
                            trickler.dropped = !trickler.connection->send("a");
                        }
                        trickler.nextByte = QDeadlineTimer(kByteMs);
                    }
                    nextDue = std::min(nextDue, trickler.nextByte.remainingTime());
                    if (!trickler.dropped) {
                        watched.push_back({trickler.connection->descriptor(), POLLIN, 0});
                        watchedTricklers.push_back(&trickler);
                    }
                }
                if (::poll(watched.data(), nfds_t(watched.size()), int(std::max<qint64>(nextDue, 1))) <= 0) continue;
                for (std::size_t i = 0; i < watched.size(); ++i)
                    if (watched[i].revents != 0) watchedTricklers[i]->dropped = true;
            }
        };

        // The flood fills the service: it drops a first trickling connection; then it goes on a
        // while, so that the trickling ones have shown their pace.
        const QDeadlineTimer filling(kAnswerMs);
        while (reopenings == 0 && !filling.hasExpired()) trickle(100);
        QVERIFY2(reopenings > 0, "the service never dropped a trickling connection");

        // An upload at an honest pace, under way through the rest of the flood: its head and
        // the first piece at once, a piece more at each health request.
        constexpr int kPiece = 2048;
        const QByteArray body = R"({"view":"grid")" + QByteArray(kPiece * (kProbes + 1), ' ') + "}";
        const auto upload = requestText("PUT", "/api/catalogue/preferences", {body, {}, {}});
        auto uploaded = upload.size() - body.size() + kPiece;
        RawConnection honest(port);
        QVERIFY(honest.connected());
        QVERIFY(honest.send(upload.left(uploaded)));

        trickle(kByteMs);
        for (int probe = 0; probe < kProbes; ++probe) {
            QElapsedTimer timer;
            timer.start();
            RawConnection connection(port);
            QVERIFY(connection.connected());
            QVERIFY(connection.send("GET /api/health HTTP/1.1\r\n" + host + "\r\n"));
            const auto answer = parseAnswer(connection.answer(1000));
            const auto took = timer.elapsed();
            QVERIFY2(answer.status == 200 && took < 1000,
                     qPrintable(QStringLiteral("health %1 answered %2 after %3 ms (%4 reopened)")
                                    .arg(probe)
                                    .arg(answer.status)
                                    .arg(took)
                                    .arg(reopenings)));
            QVERIFY(honest.send(upload.mid(uploaded, kPiece)));
            uploaded += kPiece;
            trickle(100);
        }

        QVERIFY(honest.send(upload.mid(uploaded)));
        const auto saved = parseAnswer(honest.answer(kAnswerMs));
        QCOMPARE(saved.status, 200);
        QCOMPARE(qs(stringAt(saved.json, "view")), QStringLiteral("grid"));
    }

    // Requests the service can tell at once are broken, or whose client has stopped
    // sending, are answered well before the request deadline (10 s).
    void protocolCornerIsAnsweredPromptly_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("halfClose");
        QTest::addColumn<int>("status");

        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(portOf(*m_service));
        const auto health = [&](const QByteArray& query, const QByteArray& headers = {}) {
            return "GET /api/health" + query + " HTTP/1.1\r\n" + host + "\r\n" + headers + "\r\n";
        };
        const QByteArray put = "PUT /api/catalogue/preferences HTTP/1.1\r\n" + host + "\r\nCookie: " + m_cookie +
                               "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n";
        QByteArray manyHeaders;
        for (int i = 0; i < 400; ++i) manyHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(100, 'y') + "\r\n";

        QTest::newRow("address of 100 KB") << health("?q=" + QByteArray(100 * 1024, 'x')) << false << 414;
        QTest::newRow("address of 10 KB") << health("?q=" + QByteArray(10 * 1024, 'x')) << false << 414;
        QTest::newRow("headers of 40 KB") << health({}, manyHeaders) << false << 431;
        QTest::newRow("bare line feeds") << "GET /api/health HTTP/1.1\n" + host + "\n\n" << false << 400;
        QTest::newRow("bare line feed after a whole line") << "GET /api/health HTTP/1.1\r\n" + host + "\n\r\n" << false
                                                           << 400;
        QTest::newRow("head cut short") << "GET /api/health HTTP/1.1\r\n" + host + "\r\n" << true << 400;
        QTest::newRow("body cut short") << put + R"({"view":"list"})" << true << 400;
        QTest::newRow("no body at all") << put << true << 400;
    }

    void protocolCornerIsAnsweredPromptly()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, halfClose);
        QFETCH(int, status);

        QElapsedTimer timer;
        timer.start();
        RawConnection connection(portOf(*m_service));
        QVERIFY(connection.connected());
        connection.send(request);
        if (halfClose) connection.halfClose();
        const auto answer = parseAnswer(connection.answer(kPromptMs));
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.json.is_object() && !stringAt(answer.json, "error").empty(), answer.head.constData());
        QVERIFY2(timer.elapsed() < kPromptMs, qPrintable(QStringLiteral("answered after %1 ms").arg(timer.elapsed())));
        QVERIFY(healthy());
    }

    // The library reads no body of a read: one that reads like a request is not answered as one.
    void bodyOfAReadIsNotAnotherRequest()
    {
        RawConnection connection(portOf(*m_service));
        QVERIFY(connection.connected());
        const Shape plain{{}, {}, {"Content-Type", "Content-Length"}};
        const auto inner = requestText("GET", "/api/no-such-route", plain);
        QVERIFY(connection.send(requestText("GET", "/api/health", {inner, {}, {"Content-Type"}})));
        QCOMPARE(parseAnswer(connection.answer(kAnswerMs)).status, 200);
        const auto more = connection.answer(kPromptMs);
        QVERIFY2(more.isEmpty(), more.constData());
        QVERIFY(connection.closedBy(QDeadlineTimer(kPromptMs)));
    }

    // HEAD answers as GET would, without the body: the next answer on the same
    // connection follows its head directly.
    void headAnswersAsGetWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("health") << QByteArray("/api/health") << 200;
        QTest::newRow("signed in") << QByteArray("/api/me") << 200;
        QTest::newRow("no such route") << QByteArray("/api/no-such-route") << 404;
    }

    void headAnswersAsGetWithoutBody()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);

        RawConnection connection(portOf(*m_service));
        QVERIFY(connection.connected());
        const Shape plain{{}, {}, {"Content-Type", "Content-Length"}};
        QVERIFY(connection.send(requestText("HEAD", path, plain) + requestText("GET", path, plain)));
        const auto head = parseAnswer(connection.answer(kAnswerMs, true));
        QCOMPARE(head.status, status);
        const auto get = connection.answer(kAnswerMs);
        const auto got = parseAnswer(get);
        QCOMPARE(got.status, status);
        QVERIFY2(got.json.is_object(), get.constData());
        QCOMPARE(RawConnection::headerValue(head.head, "content-length"),
                 QByteArray::number(get.size() - get.indexOf("\r\n\r\n") - 4));
    }

    // The client keeps an unused connection for 30 s; were the service to close it sooner, a
    // request sent just as it closes would be lost. An answered connection takes the next request
    // after a pause longer than a busy test's.
    void keptAliveConnectionWaitsForTheNextRequest()
    {
        const auto port = portOf(*m_service);
        const QByteArray request =
            "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        RawConnection connection(port);
        QVERIFY(connection.connected());
        QVERIFY(connection.send(request));
        QCOMPARE(parseAnswer(connection.answer(kAnswerMs)).status, 200);
        QVERIFY(!connection.closedBy(QDeadlineTimer(4000)));
        QVERIFY(connection.send(request));
        QCOMPARE(parseAnswer(connection.answer(kAnswerMs)).status, 200);
    }

    // A header line every few hundred milliseconds never finishes a request:
    // the whole request has a deadline, not each read.
    void tricklingRequestIsCutOff()
    {
        RawConnection slow(portOf(*m_service));
        QVERIFY(slow.connected());
        slow.send("GET /api/health HTTP/1.1\r\n");
        const QDeadlineTimer deadline(30000);
        bool closed = false;
        for (int line = 0; !closed && !deadline.hasExpired(); ++line) {
            closed = !slow.send("X-Line-" + QByteArray::number(line) + ": 1\r\n") ||
                     slow.closedBy(QDeadlineTimer(300));
        }
        QVERIFY(closed);
        QVERIFY(healthy());
    }

    void dataRootIsPrivate_data()
    {
        QTest::addColumn<bool>("loosenedBefore");
        QTest::newRow("new data root") << false;
        QTest::newRow("data root made open to others") << true;
    }

    void dataRootIsPrivate()
    {
        QFETCH(bool, loosenedBefore);
        QTemporaryDir root;
        const auto postgres = root.filePath(QStringLiteral("data/postgres"));
        const auto privateFolder = root.filePath(QStringLiteral("data/private"));
        StandInService::Options options;
        options.dataRoot = root.path();
        options.extraArgs = {QStringLiteral("--publish")};
        if (loosenedBefore) {
            StandInService first(options);
            QVERIFY2(first.started(), qPrintable(first.failure()));
            first.stop();
            for (const auto& folder : {postgres, privateFolder}) ::chmod(QFile::encodeName(folder).constData(), 0755);
            for (const auto& entry : QDir(postgres).entryInfoList(QDir::Files))
                ::chmod(QFile::encodeName(entry.filePath()).constData(), 0644);
        }
        StandInService service(options);
        QVERIFY2(service.started(), qPrintable(service.failure()));

        const auto mode = [](const QString& path) {
            struct stat info{};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };
        QCOMPARE(mode(postgres), 0700);
        QCOMPARE(mode(privateFolder), 0700);
        QCOMPARE(mode(privateFolder + QStringLiteral("/desktop-service.json")), 0600);
        const auto files = QDir(postgres).entryInfoList(QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const auto& entry : files) QCOMPARE(mode(entry.filePath()), 0600);
        QVERIFY(QFileInfo::exists(postgres + QStringLiteral("/workspace.sqlite3")));
    }
};

QTEST_GUILESS_MAIN(TestStandInHostile)
#include "test_service_hostile.moc"
