#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <deque>
#include <functional>

class QTcpServer;
class QTcpSocket;

// One answer the server gives, shaped by the test.
struct ScriptedAnswer
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent as given, in order
    QByteArray body;                                // sent with Content-Length
    QList<QByteArray> chunks;                       // when not empty: chunked transfer instead of `body`
    int headDelayMs = 0;                            // before the status line
    int chunkDelayMs = 0;                           // before every chunk after the first
    qsizetype cutAfter = -1;                        // close after this many bytes of `body` (chunks when chunked)
    bool closeWithoutAnswer = false;                // close the connection instead of answering
    bool held = false;                              // wait for ScriptableServer::release

    static ScriptedAnswer json(int status, const QByteArray& text);
    static ScriptedAnswer text(int status, const QByteArray& contentType, const QByteArray& body);
    static ScriptedAnswer bytes(const QByteArray& body);
    static ScriptedAnswer ndjson(const QList<QByteArray>& lines, int delayMs = 0);
    static ScriptedAnswer closed();
    ScriptedAnswer& header(const QByteArray& name, const QByteArray& value);
};

// What the server received; gzip bodies are also kept decompressed.
struct ReceivedRequest
{
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray decodedBody;
    qint64 atMs = 0;  // since the server started

    [[nodiscard]] bool hasHeader(const QByteArray& name) const;
    [[nodiscard]] QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when missing
};

// The query of a request's target, with '+' read as a blank as forms write it.
[[nodiscard]] inline QUrlQuery queryOf(const ReceivedRequest& request)
{
    QString text = QString::fromUtf8(request.target).section(QLatin1Char('?'), 1);
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(text);
}

// An HTTP/1.1 server on 127.0.0.1 (port 0) on the test's own event loop.
// Answers come from the queue, else from the handler, else 404. Every answer
// closes its connection, so the client never resends on a reused one.
class ScriptableServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedAnswer(const ReceivedRequest&)>;

    explicit ScriptableServer(QObject* parent = nullptr);
    ~ScriptableServer() override;

    [[nodiscard]] QString origin() const;  // "http://127.0.0.1:<port>"
    // The origin with the online service's path, for tests of online rules.
    [[nodiscard]] QString onlineOrigin() const { return origin() + QStringLiteral("/nabru"); }
    [[nodiscard]] quint16 port() const;

    void queue(ScriptedAnswer answer);
    void setHandler(Handler handler);
    // Sends the held answer of request `index`.
    void release(int index);

    [[nodiscard]] const QList<ReceivedRequest>& requests() const { return m_requests; }
    [[nodiscard]] int count() const { return int(m_requests.size()); }
    [[nodiscard]] const ReceivedRequest& last() const { return m_requests.back(); }
    [[nodiscard]] bool waitForRequests(int count, int timeoutMs = 30000) const;
    // Milliseconds between request `index` and the one before it.
    [[nodiscard]] qint64 gapBefore(int index) const { return m_requests[index].atMs - m_requests[index - 1].atMs; }

signals:
    void received(int index);

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedAnswer& scripted);
    void sendHead(QPointer<QTcpSocket> socket, const ScriptedAnswer& scripted);
    void sendChunks(QPointer<QTcpSocket> socket, ScriptedAnswer scripted, int next);

    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    std::deque<ScriptedAnswer> m_queue;
    Handler m_handler;
    QList<ReceivedRequest> m_requests;
    QHash<int, QPair<QPointer<QTcpSocket>, ScriptedAnswer>> m_held;
    QElapsedTimer m_clock;
};
