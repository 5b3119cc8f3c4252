/*
 * A small HTTP/1.1 server on the loopback address that records what a client sends and replies
 * with prepared answers, broken ones included. Bytes from a connection gather in a buffer per
 * socket until a request is whole; its answer then comes from the queue, else the handler, else a
 * 404, and is sent at once, after a delay, or when the test releases it. Everything runs on the
 * owner's event loop, so a test has to keep that loop turning while it waits.
 */
#include "support/scriptable_server.h"

#include "support/await_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {

constexpr auto kGzipOrZlib = 15 + 32;  // accept either framing

// Inflates one buffer at a time until zlib reports something other than Z_OK: 150 KB of output
// takes passes of 64, 64 and 22 KB. Only a stream that reached its end counts; damaged or
// truncated input gives an empty result, not a partial one.
QByteArray gunzip(const QByteArray& bytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipOrZlib) != Z_OK) return {};
    QByteArray out;
    char buffer[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// A status without a text of its own still gets a well-formed status line, such as "HTTP/1.1 409
// Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

ScriptedAnswer ScriptedAnswer::json(int status, const QByteArray& text)
{
    return ScriptedAnswer::text(status, "application/json; charset=utf-8", text);
}

// An empty content type leaves the header out altogether, for answers that should not declare one.
ScriptedAnswer ScriptedAnswer::text(int status, const QByteArray& contentType, const QByteArray& body)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    if (!contentType.isEmpty()) answer.header("Content-Type", contentType);
    return answer;
}

ScriptedAnswer ScriptedAnswer::bytes(const QByteArray& body)
{
    return ScriptedAnswer::text(200, "image/jpeg", body);
}

ScriptedAnswer ScriptedAnswer::ndjson(const QList<QByteArray>& lines, int delayMs)
{
    ScriptedAnswer answer = ScriptedAnswer::text(200, "application/x-ndjson", {});
    // The newline ends the record and also keeps the chunk from being empty: a chunk of size 0
    // would end the whole body.
    for (const QByteArray& line : lines) answer.chunks.append(line + '\n');
    answer.chunkDelayMs = delayMs;
    return answer;
}

ScriptedAnswer ScriptedAnswer::closed()
{
    ScriptedAnswer answer;
    answer.closeWithoutAnswer = true;
    return answer;
}

// Appends without replacing, so a name can be sent twice, as with two Set-Cookie headers. Returns
// the answer itself so that calls can be chained.
ScriptedAnswer& ScriptedAnswer::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

// Tells an absent header from one sent with an empty value, which header() cannot.
bool ReceivedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray ReceivedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

ScriptableServer::ScriptableServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, &ScriptableServer::accept);
    // Port 0 lets the system pick a free port, so servers in parallel test programs do not
    // collide; port() tells which one it was.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) qFatal("scriptable server: cannot listen on 127.0.0.1");
}

ScriptableServer::~ScriptableServer() = default;

QString ScriptableServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

quint16 ScriptableServer::port() const
{
    return m_server->serverPort();
}

// Each queued answer serves one request, in order of arrival across all connections, and goes
// before the handler.
void ScriptableServer::queue(ScriptedAnswer answer)
{
    m_queue.push_back(std::move(answer));
}

void ScriptableServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

// Compares with the total count, not with requests since the call: after two requests, waiting for
// 3 waits for one more. The wait turns the event loop, which is what lets the server read and
// answer meanwhile.
bool ScriptableServer::waitForRequests(int wanted, int timeoutMs) const
{
    return spinUntil([this, wanted] { return count() >= wanted; }, timeoutMs);
}

// Takes the index that `received` reported. The entry is removed, so a second release does
// nothing, nor does one whose client has gone. A head delay of the answer starts counting here.
void ScriptableServer::release(int index)
{
    const auto held = m_held.take(index);
    if (held.first) answer(held.first, held.second);
}

void ScriptableServer::accept()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Buffers are keyed by socket address; without this a later socket at the same address
        // would start with old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

// A read may bring part of a request or several at once, so the loop takes whole requests off the
// front and leaves the rest for the next read.
void ScriptableServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        ReceivedRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // With 60 bytes of head and a content length of 20, the request is whole at 60 + 4 + 20 =
        // 84 bytes. Until then the buffer stays untouched and the head is parsed anew on the next
        // read.
        if (buffer.size() < headEnd + 4 + length) return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        // A gzip body that does not unpack leaves decodedBody empty, while body keeps the bytes as
        // received.
        request.decodedBody = request.header("content-encoding").compare("gzip", Qt::CaseInsensitive) == 0
                                  ? gunzip(request.body)
                                  : request.body;
        request.atMs = m_clock.elapsed();

        ScriptedAnswer scripted;
        if (!m_queue.empty()) {
            scripted = std::move(m_queue.front());
            m_queue.pop_front();
        } else if (m_handler) {
            scripted = m_handler(request);
        } else {
            scripted = ScriptedAnswer::json(404, R"({"error":"No scripted answer"})");
        }
        // Taken before the append, so it is the request's position in the record and the key for
        // release().
        const int index = int(m_requests.size());
        m_requests.append(std::move(request));
        if (scripted.held) {
            scripted.held = false;
            m_held.insert(index, {QPointer<QTcpSocket>(socket), scripted});
        } else {
            answer(socket, scripted);
        }
        // Comes after the request is recorded and a held answer stored, so a slot can look the
        // request up or release it right away.
        emit received(index);
    }
}

void ScriptableServer::answer(QTcpSocket* socket, const ScriptedAnswer& scripted)
{
    // The client may hang up during the delay; the guarded pointer then turns null and sendHead
    // gives up.
    const QPointer<QTcpSocket> target(socket);
    if (scripted.headDelayMs > 0) {
        QTimer::singleShot(scripted.headDelayMs, this, [this, target, scripted] { sendHead(target, scripted); });
    } else {
        sendHead(target, scripted);
    }
}

void ScriptableServer::sendHead(QPointer<QTcpSocket> socket, const ScriptedAnswer& scripted)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    if (scripted.closeWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(scripted.status) + ' ' + reason(scripted.status) + "\r\n";
    for (const auto& [name, value] : scripted.headers) head += name + ": " + value + "\r\n";
    // Each answer ends by closing the connection, so a client needs a new one for its next
    // request.
    head += "Connection: close\r\n";
    if (!scripted.chunks.isEmpty()) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        sendChunks(socket, scripted, 0);
        return;
    }
    // The length is that of the full body even when it is cut: with 10 bytes and cutAfter 4 the
    // client is promised 10, gets 4 and sees the transfer break off.
    head += "Content-Length: " + QByteArray::number(scripted.body.size()) + "\r\n\r\n";
    socket->write(head);
    socket->write(scripted.cutAfter >= 0 ? scripted.body.left(scripted.cutAfter) : scripted.body);
    socket->disconnectFromHost();
}

// Sends one chunk and schedules the next through a timer. The answer is held by value because the
// later chunks outlive the caller's copy.
void ScriptableServer::sendChunks(QPointer<QTcpSocket> socket, ScriptedAnswer scripted, int next)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    const QByteArray& chunk = scripted.chunks[next];
    // Chunk sizes are written in hexadecimal: 26 bytes are announced as "1a".
    socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    if (scripted.cutAfter >= 0 && next + 1 >= scripted.cutAfter) {
        // Cut a chunked answer after `cutAfter` chunks: no terminating chunk.
        socket->disconnectFromHost();
        return;
    }
    if (next + 1 >= scripted.chunks.size()) {
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // Read before the call below, whose lambda moves `scripted` away; arguments have no fixed
    // order of evaluation.
    const int delay = scripted.chunkDelayMs;
    QTimer::singleShot(delay, this, [this, socket, scripted = std::move(scripted), next]() mutable {
        sendChunks(socket, std::move(scripted), next + 1);
    });
}
