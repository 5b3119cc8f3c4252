/*
 * Sends one request and lets a coroutine wait for its head and body under time limits.
 * HttpExchange::send() starts the reply and ties its signals to a Waker; awaitHead(), readAll()
 * and nextChunk() then check the reply's state, sleep until a signal, the limit or the loss of the
 * stop object, and check again. A wake carries no cause, so these loops decide by the reply's
 * state alone. Failures leave as TransportError, sorted by throwIfFailed() and kindOf(), and
 * transportException() turns a kind into text for the screen.
 */
#include "api/http_exchange.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>

#include <algorithm>
#include <utility>

namespace {

constexpr auto kIdleSeconds = 30;  // an unused kept-alive connection is closed after this

constexpr auto kSharedUnavailable = "Your shared workspace is unavailable. Check the internet connection and retry.";
constexpr auto kLocalUnavailable = "The local sales service is unavailable. Use Retry to reconnect.";
constexpr auto kSecureFailed = "Could not establish a secure connection. Check the internet connection and retry.";
constexpr auto kInterrupted = "The connection was interrupted. Please retry.";
constexpr auto kTimedOut = "The request timed out. Check the connection and retry.";

// Qt reports 4xx and 5xx answers as reply errors too; those are answers,
// not transport failures, and the caller reads their status.
bool statusError(QNetworkReply::NetworkError error)
{
    // The numbers are Qt's enum blocks: 201 to 299 are content errors, 401 to 499 server errors,
    // so a 404 answer shows up as ContentNotFoundError, 203. Qt files statuses 400 and 407 outside
    // these blocks, under the two errors tested by name.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
           || error == QNetworkReply::ProtocolInvalidOperationError
           || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

TransportFailure kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportFailure::protocol;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportFailure::timeLimit;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::secure;
    case QNetworkReply::OperationCanceledError:
        return TransportFailure::closed;
    // ContentReSendError (205) also lands here: it lies in the content block, so a connection
    // closed before the answer becomes protocol and is shown as an interruption, not as an
    // unreachable service.
    default:
        // Refused, reset, unreachable, unknown host and the like; a 4xx or
        // 5xx code without an answer head means the answer never came.
        return statusError(error) ? TransportFailure::protocol : TransportFailure::network;
    }
}

// A body that reads from the start once and cannot be rewound.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    // Sequential and refusing reset(), the body gives Qt no way to go back and send it a second
    // time.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Capped at what is left: with 10 bytes held, 4 already read and room for 8, this copies
        // 6.
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_offset);
        std::copy_n(m_bytes.constData() + m_offset, count, data);
        m_offset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

}  // namespace

Milliseconds remainingOf(const QDeadlineTimer& deadline)
{
    // The cast rounds down, so 0.4 ms left, like an expired deadline, would become 0, which
    // Waker::sleep() takes as no limit.
    return std::max(Milliseconds(1), std::chrono::duration_cast<Milliseconds>(deadline.remainingTimeAsDuration()));
}

Waker::Waker(QObject* stop)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { schedule(false); });
    // The destruction of the stop object looks like any other wake; the sleeper finds out by
    // checking its own QPointer to that object.
    if (stop) connect(stop, &QObject::destroyed, this, [this] { wake(); });
}

void Waker::wake()
{
    if (m_waiting) {
        schedule(true);
    } else {
        // Nobody sleeps yet, so the wake is kept for the next sleep(). Several early wakes merge
        // into one, which is enough because sleepers check the state again.
        m_early = true;
    }
}

void Waker::schedule(bool woken)
{
    // The first cause wins. A wake that comes after the limit fired but before the queued resume
    // is dropped and sleep() still returns false, so callers test their condition again before
    // they treat false as a timeout.
    if (!m_waiting || m_scheduled) return;
    m_scheduled = true;
    m_woken = woken;
    m_limit.stop();
    // The waker may be destroyed while this call is queued; the QPointer then turns it into a
    // no-op.
    auto resume = [self = QPointer<Waker>(this)] {
        if (!self || !self->m_waiting) return;
        self->m_scheduled = false;
        // The handle is cleared before resuming, since the coroutine may sleep on this waker
        // again, or destroy it, before resume() returns.
        std::exchange(self->m_waiting, {}).resume();
    };
    // Resumed on the waker's own thread, the one that awaits it.
    if (QCoreApplication::instance()) {
        QMetaObject::invokeMethod(this, resume, Qt::QueuedConnection);
    } else {
        resume();
    }
}

bool Waker::Sleep::await_ready() noexcept
{
    // An early wake is used up here and the coroutine goes on without suspending.
    if (!waker->m_early) return false;
    waker->m_early = false;
    waker->m_woken = true;
    return true;
}

void Waker::Sleep::await_suspend(std::coroutine_handle<> waiting)
{
    waker->m_waiting = waiting;
    waker->m_woken = false;
    if (limit > Milliseconds::zero()) waker->m_limit.start(limit);
}

QCoro::Task<bool> pause(Milliseconds delay, QObject* stop)
{
    const QPointer<QObject> alive(stop);
    Waker waker(stop);
    // A delay of zero or less is raised to 1 ms, as a zero limit would sleep until the stop object
    // is gone.
    const bool stopped = co_await waker.sleep(std::max(delay, Milliseconds(1)));
    // The second test catches a stop object destroyed between the end of the delay and the queued
    // resume. A null stop gives false too.
    co_return !stopped && alive;
}

const char* TransportError::what() const noexcept
{
    switch (m_kind) {
    case TransportFailure::network: return "network failure";
    case TransportFailure::secure: return "secure connection failure";
    case TransportFailure::protocol: return "connection closed before the answer ended";
    case TransportFailure::timeLimit: return "time limit exceeded";
    case TransportFailure::closed: return "client closed";
    }
    return "transport failure";
}

ApiException transportException(TransportFailure kind, const QString& address)
{
    switch (kind) {
    case TransportFailure::secure: return ApiException(QString::fromLatin1(kSecureFailed));
    case TransportFailure::protocol: return ApiException(QString::fromLatin1(kInterrupted));
    case TransportFailure::timeLimit: return ApiException(QString::fromLatin1(kTimedOut));
    case TransportFailure::network:
    case TransportFailure::closed:
        break;
    }
    const bool shared = address.startsWith(QLatin1String("https:"));
    return ApiException(QString::fromLatin1(shared ? kSharedUnavailable : kLocalUnavailable));
}

QNetworkRequest serviceRequest(const QUrl& url, const std::optional<QString>& cookie)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleSeconds);
    if (cookie) request.setRawHeader("Cookie", cookie->toUtf8());
    return request;
}

std::unique_ptr<HttpExchange> HttpExchange::send(QNetworkAccessManager& http, QNetworkRequest request,
                                                 const QByteArray& method, QByteArray body, QObject* stop)
{
    // Must be worked out before the body is moved into the device below.
    const bool silent = body.isEmpty() && request.url().scheme() != QLatin1String("https");
    // A sequential device has no size of its own, and Qt requires this header when upload
    // buffering is off. Buffering would keep a copy that Qt could send again.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* device = new OneShotBody(std::move(body));
    QNetworkReply* reply = http.sendCustomRequest(request, method, device);
    // Qt reads the device while the reply runs, so the reply owns it and both go together.
    device->setParent(reply);
    return std::unique_ptr<HttpExchange>(new HttpExchange(reply, stop, silent));
}

HttpExchange::HttpExchange(QNetworkReply* reply, QObject* stop, bool opensSilently)
    : m_reply(reply), m_stop(stop), m_waker(stop), m_opensSilently(opensSilently)
{
    auto sent = [this] {
        m_sent = true;
        m_waker.wake();
    };
    // Any of these three signals proves that the connection was made. The waker is their context
    // object, so they end with it.
    QObject::connect(reply, &QNetworkReply::requestSent, &m_waker, sent);
    QObject::connect(reply, &QNetworkReply::encrypted, &m_waker, sent);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_waker, [this, sent](qint64 done, qint64) {
        if (done > 0) sent();
    });
    m_waker.wakeOn(reply, &QNetworkReply::metaDataChanged);
    m_waker.wakeOn(reply, &QNetworkReply::readyRead);
    m_waker.wakeOn(reply, &QNetworkReply::finished);
    m_waker.wakeOn(reply, &QObject::destroyed);
}

HttpExchange::~HttpExchange()
{
    if (!m_reply) return;
    // Disconnected first because abort() emits finished at once, which would otherwise call into
    // an exchange being destroyed.
    m_reply->disconnect(&m_waker);
    if (!m_reply->isFinished()) m_reply->abort();
    m_reply->deleteLater();
}

bool HttpExchange::opened() const
{
    // A head or a finished reply also ends the wait for the connection; a refused connection thus
    // leaves the first loop of awaitHead() at once and is reported after the second.
    return m_sent || m_opensSilently || headArrived() || finished();
}

bool HttpExchange::headArrived() const
{
    return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool HttpExchange::finished() const
{
    // A reply deleted elsewhere counts as finished, so that no loop waits for it; throwIfFailed()
    // then reports it as closed.
    return !m_reply || m_reply->isFinished();
}

void HttpExchange::throwIfFailed() const
{
    if (!m_reply) throw TransportError(TransportFailure::closed);
    const auto error = m_reply->error();
    if (error == QNetworkReply::NoError) return;
    // Qt gives the same error for every cancelled reply, so the reason kept by abort() tells a
    // time limit from a plain close.
    if (error == QNetworkReply::OperationCanceledError)
        throw TransportError(m_abortReason.value_or(TransportFailure::closed));
    // A 503 with its head is an answer and passes. A connection lost halfway through the body is
    // no status error and still throws, even though the head arrived.
    if (headArrived() && statusError(error)) return;
    throw TransportError(kindOf(error));
}

void HttpExchange::timedOut()
{
    abort(TransportFailure::timeLimit);
    throw TransportError(TransportFailure::timeLimit);
}

void HttpExchange::abort(TransportFailure reason)
{
    // The first reason stays, and it is stored before the reply's abort(), which finishes the
    // reply at once.
    if (!m_abortReason) m_abortReason = reason;
    if (m_reply && !m_reply->isFinished()) m_reply->abort();
}

QCoro::Task<void> HttpExchange::awaitHead(std::optional<Milliseconds> openLimit, Milliseconds headLimit)
{
    if (openLimit) {
        // One deadline spans all wakes: with a 10 s limit and a wake after 7 s, the next sleep
        // gets 3 s.
        const QDeadlineTimer deadline(*openLimit);
        while (!opened()) {
            if (!m_stop) throw TransportError(TransportFailure::closed);
            if (!co_await m_waker.sleep(remainingOf(deadline)) && !opened()) timedOut();
        }
    }
    // Starts after the opening, so limits of 5 s and 20 s allow up to 25 s in total.
    const QDeadlineTimer deadline(headLimit);
    while (!headArrived() && !finished()) {
        if (!m_stop) throw TransportError(TransportFailure::closed);
        if (!co_await m_waker.sleep(remainingOf(deadline)) && !headArrived() && !finished()) timedOut();
    }
    // Errors after the head are left to the body readers. A reply that finished with neither head
    // nor error ends in the protocol failure below.
    if (headArrived()) co_return;
    throwIfFailed();
    throw TransportError(TransportFailure::protocol);
}

QCoro::Task<QByteArray> HttpExchange::readAll(Milliseconds limit)
{
    // The limit covers the whole body; arriving data does not extend it.
    const QDeadlineTimer deadline(limit);
    while (!finished()) {
        if (!m_stop) throw TransportError(TransportFailure::closed);
        if (!co_await m_waker.sleep(remainingOf(deadline)) && !finished()) timedOut();
    }
    throwIfFailed();
    co_return m_reply->isOpen() ? m_reply->readAll() : QByteArray();
}

QCoro::Task<std::optional<QByteArray>> HttpExchange::nextChunk(Milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // finished() is tested first and covers a null reply, so the right side can use m_reply.
    const auto ready = [this] { return finished() || (m_reply->isOpen() && m_reply->bytesAvailable() > 0); };
    while (!ready()) {
        if (!m_stop) throw TransportError(TransportFailure::closed);
        if (!co_await m_waker.sleep(remainingOf(deadline)) && !ready()) timedOut();
    }
    // Bytes already received are handed out before a failure is thrown; the failure surfaces on a
    // later call, once the buffer is empty.
    if (m_reply && m_reply->isOpen() && m_reply->bytesAvailable() > 0) co_return m_reply->readAll();
    throwIfFailed();
    co_return std::nullopt;
}

void HttpExchange::limitReadAhead(qint64 bytes)
{
    // Suits nextChunk(), which drains the buffer as it goes; readAll() takes nothing out until the
    // reply has finished.
    if (m_reply) m_reply->setReadBufferSize(bytes);
}

int HttpExchange::status() const
{
    // 0 when the reply is gone or its head has not arrived.
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QString HttpExchange::contentType() const
{
    return m_reply ? QString::fromLatin1(m_reply->rawHeader("Content-Type")) : QString();
}

QString HttpExchange::contentEncoding() const
{
    return m_reply ? QString::fromLatin1(m_reply->rawHeader("Content-Encoding")).trimmed().toLower() : QString();
}

QString HttpExchange::mediaType() const
{
    // "Text/HTML; charset=utf-8" gives "text/html".
    return contentType().section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

QList<QNetworkCookie> HttpExchange::cookies() const
{
    if (!m_reply) return {};
    return m_reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
}
