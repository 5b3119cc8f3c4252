#pragma once

#include "api/api_exception.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

class QDeadlineTimer;
class QNetworkAccessManager;
class QNetworkCookie;
class QNetworkReply;

using Milliseconds = std::chrono::milliseconds;

// Time left before `deadline`, at least 1 ms so that it never means "no limit".
[[nodiscard]] Milliseconds remainingOf(const QDeadlineTimer& deadline);

// Lets one coroutine sleep until wake() (or a signal connected to it), a time
// limit, or the destruction of a `stop` object. It resumes the coroutine from
// the event loop, never from inside the signal that woke it, so the coroutine
// may delete whatever sent that signal.
class Waker : public QObject
{
public:
    explicit Waker(QObject* stop = nullptr);

    void wake();
    template <typename Sender, typename Signal>
    void wakeOn(const Sender* sender, Signal signal)
    {
        connect(sender, signal, this, [this] { wake(); });
    }

    struct Sleep
    {
        Waker* waker;
        Milliseconds limit;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiting);
        bool await_resume() const noexcept { return waker->m_woken; }
    };
    // True at the next wake (at once when one came since the last sleep),
    // false when `limit` passed first; a zero limit waits without one.
    [[nodiscard]] Sleep sleep(Milliseconds limit = Milliseconds::zero()) { return {this, limit}; }

private:
    void schedule(bool woken);

    std::coroutine_handle<> m_waiting;
    bool m_early = false;
    bool m_scheduled = false;
    bool m_woken = false;
    QTimer m_limit;
};

// Pauses a coroutine for `delay`; returns early, false, when `stop` goes away.
QCoro::Task<bool> pause(Milliseconds delay, QObject* stop);

// The kinds of transport failure the client tells apart.
enum class TransportFailure { network, secure, protocol, timeLimit, closed };

class TransportError : public std::exception
{
public:
    explicit TransportError(TransportFailure kind) : m_kind(kind) {}
    [[nodiscard]] TransportFailure kind() const { return m_kind; }
    [[nodiscard]] const char* what() const noexcept override;

private:
    TransportFailure m_kind;
};

// The fixed text (status 0) that a screen shows for a transport failure.
[[nodiscard]] ApiException transportException(TransportFailure kind, const QString& address);

// A request to the service: no redirects followed, no HTTP/2, no cache, and
// the session cookie set by hand so no cookie jar can replace it.
[[nodiscard]] QNetworkRequest serviceRequest(const QUrl& url, const std::optional<QString>& cookie);

// One reply read under time limits. Transport failures are thrown as
// TransportError; destroying the exchange aborts an unfinished reply.
class HttpExchange
{
public:
    // Sends a request whose body (possibly empty) can be read only once. Qt
    // then cannot resend it by itself when a connection closes before the
    // answer (it fails with ContentReSendError), so every retry is ours.
    static std::unique_ptr<HttpExchange> send(QNetworkAccessManager& http, QNetworkRequest request,
                                              const QByteArray& method, QByteArray body, QObject* stop);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Waits for the connection within `openLimit` (when given), then for the
    // answer's head within `headLimit`.
    QCoro::Task<void> awaitHead(std::optional<Milliseconds> openLimit, Milliseconds headLimit);
    // The rest of the body, all of it within `limit`.
    QCoro::Task<QByteArray> readAll(Milliseconds limit);
    // The next bytes, waiting at most `limit` for them; none at the end.
    QCoro::Task<std::optional<QByteArray>> nextChunk(Milliseconds limit);
    // Stops the transfer; a waiting read then fails with `reason`.
    void abort(TransportFailure reason = TransportFailure::closed);
    // Keeps Qt from reading more than `bytes` ahead of the caller.
    void limitReadAhead(qint64 bytes);

    [[nodiscard]] int status() const;
    // "type/subtype" in lower case, parameters dropped.
    [[nodiscard]] QString mediaType() const;
    [[nodiscard]] QString contentType() const;
    // The answer's Content-Encoding in lower case; empty when it has none.
    [[nodiscard]] QString contentEncoding() const;
    [[nodiscard]] QList<QNetworkCookie> cookies() const;

private:
    HttpExchange(QNetworkReply* reply, QObject* stop, bool opensSilently);
    [[nodiscard]] bool opened() const;
    [[nodiscard]] bool headArrived() const;
    [[nodiscard]] bool finished() const;
    // Throws the failure of a finished reply, if it failed.
    void throwIfFailed() const;
    [[noreturn]] void timedOut();

    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_stop;
    Waker m_waker;
    // Qt reports nothing between connecting and the answer for a plain
    // request without a body; its opening then counts under the head limit.
    bool m_opensSilently = false;
    bool m_sent = false;
    std::optional<TransportFailure> m_abortReason;
};
