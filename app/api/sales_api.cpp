// The request pipeline of SalesApi: limits, retries, failure texts, the
// session cookie, the streamed transfer commit and the path side effects.
#include "api/sales_api.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/filter_store.h"
#include "api/http_exchange.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QUrl>

#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr auto kOpenLimit = 15s;
constexpr auto kHeadLimit = 70s;
constexpr auto kLongHeadLimit = 300s;
constexpr auto kBodyLimit = 25s;
constexpr auto kTransferLimit = 120s;  // transfer bodies, and between stream lines
// Largest body, 128 KiB, that is converted or decoded on the calling thread; anything above goes
// to a worker.
constexpr qsizetype kInlineLimit = 131072;
// Applies to batch bodies alone, and strictly: a text length of exactly 65536 is still sent
// uncompressed.
constexpr qsizetype kGzipAbove = 65536;
// Lower than `kInlineLimit` because a compressed body grows when it is inflated.
constexpr qsizetype kInlineCompressedLimit = 16384;
constexpr int kRetries = 2;
// Sized by `kRetries`, so that a retry number is a valid index. Raising the count without adding a
// wait would leave a zero wait at the end.
constexpr Milliseconds kRetryWaits[kRetries] = {350ms, 900ms};

constexpr auto kTransferPrefix = "/workspace-transfer/";
constexpr auto kBatchPath = "/workspace-transfer/batch";
constexpr auto kCommitPath = "/workspace-transfer/commit";
constexpr auto kChatPath = "/assistant/chat";
constexpr auto kCallReviewUploadPath = "/call-reviews/upload";
constexpr auto kStreamType = "application/x-ndjson";

constexpr auto kNotSavedOnline = "This change has not been saved online. Choose Save online to confirm it.";
constexpr auto kTransferUnavailable =
    "The connection timed out during online saving. Uploaded batches are retained. Retry to resume or confirm completion.";
constexpr auto kUnavailable = "The online service is temporarily unavailable. Please retry.";
constexpr auto kUnreadable = "The sales service returned an unreadable response.";
constexpr auto kRequestFailed = "Request failed";
constexpr auto kVerificationInterrupted =
    "Final verification was interrupted. Uploaded batches are retained. Retry to check completion.";

double g_limitScale = 1.0;

// Returned by reference so that `setOnlineServiceAddress` can replace it. The environment is read
// once, at the first use; later changes to the variable have no effect.
QString& onlineAddressSetting()
{
    // A build setting; NABRU_ONLINE_SERVICE replaces it where a business runs its own online
    // service (and for the demo's online business on this computer).
    static QString address = [] {
        const QString named = qEnvironmentVariable("NABRU_ONLINE_SERVICE").trimmed();
        return named.isEmpty() ? QStringLiteral(NABRU_ONLINE_SERVICE_ADDRESS) : named;
    }();
    return address;
}

bool sessionCookieName(const QByteArray& name)
{
    return name == "corvel_session" || name == "nabru_session";
}

// A missing or null `error` gives the general text; one that is not a string is shown in its JSON
// form.
QString errorText(const Json& answer)
{
    if (answer.is_object()) {
        const auto error = answer.find("error");
        if (error != answer.end() && !error->is_null()) return qs(jsonText(*error));
    }
    return QString::fromLatin1(kRequestFailed);
}

// A compressed body inflated; an unknown encoding or a damaged stream is unreadable.
QByteArray plainBytes(QByteArray bytes, const QString& encoding)
{
    if (encoding.isEmpty() || encoding == QLatin1String("identity")) return bytes;
    const bool known = encoding == QLatin1String("gzip") || encoding == QLatin1String("x-gzip")
                       || encoding == QLatin1String("deflate");
    if (!known) throw ApiException(QString::fromLatin1(kUnreadable));
    std::optional<QByteArray> inflated = BodyCodec::gunzip(bytes);
    if (!inflated) throw ApiException(QString::fromLatin1(kUnreadable));
    return std::move(*inflated);
}

// Steps of a whole answer body: inflating a compressed one, strict UTF-8, the
// plain-text failure of an error status, then JSON.
Json decodeBody(QByteArray bytes, int status, const QString& contentType, const QString& encoding, bool transfer)
{
    bytes = plainBytes(std::move(bytes), encoding);
    const std::optional<qsizetype> length = BodyCodec::strictUtf8Length(bytes);
    if (!length) throw ApiException(QString::fromLatin1(kUnreadable));
    // Tested before parsing, so that a 502 with an HTML page keeps its status, which `call` needs
    // to decide on a retry. Parsing first would turn it into an unreadable answer. Error answers
    // in JSON pass through here and are thrown by `takeAnswer`.
    if (status >= 300 && !contentType.contains(QLatin1String("json"), Qt::CaseInsensitive))
        throw ApiException(QString::fromLatin1(transfer ? kTransferUnavailable : kUnavailable), status);
    std::optional<Json> parsed = BodyCodec::parseJson(bytes);
    if (!parsed) throw ApiException(QString::fromLatin1(kUnreadable));
    return std::move(*parsed);
}

// Small bodies are decoded here; a large one (or one that inflates to a large one) on a
// worker, in one hop: every return to the interface thread waits behind whatever it draws.
QCoro::Task<Json> decodeAnswer(QByteArray bytes, int status, QString contentType, QString encoding, bool transfer)
{
    const bool compressed = !encoding.isEmpty() && encoding != QLatin1String("identity");
    // The first of two size tests. 20000 compressed bytes go straight to the worker; 10000 are
    // inflated here and, if they become 500000, are sent to the worker by the second test.
    if (bytes.size() > (compressed ? kInlineCompressedLimit : kInlineLimit)) {
        auto job = [bytes = std::move(bytes), status, contentType, encoding, transfer] {
            return decodeBody(bytes, status, contentType, encoding, transfer);
        };
        co_return co_await offThread(job);
    }
    bytes = plainBytes(std::move(bytes), encoding);
    if (bytes.size() > kInlineLimit) {
        // The bytes are already plain, so no encoding is passed on; naming it again would inflate
        // them twice.
        auto job = [bytes = std::move(bytes), status, contentType, transfer] {
            return decodeBody(bytes, status, contentType, QString(), transfer);
        };
        co_return co_await offThread(job);
    }
    co_return decodeBody(std::move(bytes), status, contentType, QString(), transfer);
}

}  // namespace

SalesApi::SalesApi(QString address, QObject* parent)
    : QObject(parent),
      m_filters(std::make_unique<FilterStore>()),
      m_address(std::move(address)),
      m_lifetime(std::make_unique<QObject>())
{
}

// Can return null once the client is closed, so callers must test the result.
QNetworkAccessManager* SalesApi::network()
{
    // Made at the first request: a client whose start is asked by a worker's own needs none before.
    if (!m_http && !m_closed) {
        m_http = new QNetworkAccessManager(this);
        // A redirect is not followed but arrives as its own 3xx status, which the `status >= 300`
        // tests treat as a failure.
        m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_http->setAutoDeleteReplies(false);
    }
    return m_http;
}

SalesApi::~SalesApi()
{
    close();
}

QString SalesApi::onlineServiceAddress()
{
    return onlineAddressSetting();
}

void SalesApi::setOnlineServiceAddress(const QString& address)
{
    onlineAddressSetting() = address;
}

void SalesApi::scaleTimeLimitsForTests(double factor)
{
    g_limitScale = factor;
}

std::chrono::milliseconds SalesApi::scaledLimit(std::chrono::milliseconds real)
{
    // Never below 1 ms: 15 s at a factor of 0.01 becomes 150 ms, while at 0.00001 it would round
    // to 0 and is raised to 1.
    return Milliseconds(std::max<qint64>(1, std::llround(double(real.count()) * g_limitScale)));
}

bool SalesApi::online() const
{
    const QString& base = onlineAddressSetting();
    // Every address starts with an empty text, so without the first test an unset service address
    // would make any client count as online.
    return !base.isEmpty() && m_address.startsWith(base);
}

QUrl SalesApi::serviceUrl(const QString& path) const
{
    // The path is appended as it is, query included, so it must begin with a slash.
    return QUrl(m_address + QStringLiteral("/api") + path);
}

// Takes its arguments by value because the coroutine can outlive the caller's own. A save is
// confirmed first, then `attempt` runs once or more, and the save state is settled before the
// answer or the last failure is handed over.
QCoro::Task<Json> SalesApi::call(QString path, QString method, std::optional<Json> body)
{
    // The client may be deleted during any `co_await`, so `self` is tested before members are
    // touched again, and the copied address still serves the failure text.
    const QPointer<SalesApi> self(this);
    const QString address = m_address;
    if (m_closed) throw transportException(TransportFailure::closed, address);

    const bool onlineSave = online() && savingRequest(path, method);
    if (onlineSave && !m_automaticSaving) {
        bool confirmed = false;
        // Without a handler nobody can confirm, so the save is refused.
        if (confirmOnlineSave) {
            // A copy, so that the callable stays alive if the member is replaced or the client is
            // deleted while the answer is awaited.
            auto ask = confirmOnlineSave;
            confirmed = co_await ask(path);
        }
        if (!self) throw transportException(TransportFailure::closed, address);
        if (!confirmed) throw ApiException(QString::fromLatin1(kNotSavedOnline));
    }
    if (onlineSave) {
        // Counted only after confirmation, so a refused save leaves the count and the shown state
        // alone. From here on the code must reach the matching decrement below, which is why
        // failures are stored and not thrown at once.
        ++m_pendingOnlineSaves;
        status(OnlineSaveState::saving);
    }

    // Only online reads outside the transfer paths are repeated; a save whose answer was lost may
    // already have been applied, and sending it again could apply it twice.
    const bool retryable = method == QLatin1String("GET") && online() && !path.startsWith(QLatin1String(kTransferPrefix));
    // Shared, not copied, between attempts and the encoding worker.
    const auto shared = body ? std::make_shared<const Json>(std::move(*body)) : nullptr;
    Json answer;
    std::exception_ptr failure;
    // With `kRetries` at 2 there are at most three attempts: number 0 fails and waits 350 ms,
    // number 1 fails and waits 900 ms, number 2 fails and ends the loop.
    for (int number = 0;; ++number) {
        bool retry = false;
        try {
            answer = co_await attempt(path, method, shared);
            failure = nullptr;
            break;
        } catch (const ApiException& error) {
            // 502 to 504 are gateway failures that may pass; other statuses, 500 included, are
            // final.
            retry = error.status() >= 502 && error.status() <= 504;
            failure = std::current_exception();
        } catch (const TransportError& error) {
            retry = error.kind() != TransportFailure::closed;
            failure = std::make_exception_ptr(transportException(error.kind(), self ? m_address : address));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!retry || !retryable || number >= kRetries || !self) break;
        // Waits outside the handlers because C++ does not allow `co_await` inside a catch block.
        const bool waited = co_await pause(kRetryWaits[number], m_lifetime.get());
        if (!waited || !self || m_closed) {
            failure = std::make_exception_ptr(transportException(TransportFailure::closed, address));
            break;
        }
    }

    // With two saves running, the first to succeed leaves the count at 1 and the state stays at
    // saving. A failure is shown at once, even while others are still under way.
    if (onlineSave && self) {
        --m_pendingOnlineSaves;
        if (failure) {
            status(OnlineSaveState::failed);
        } else if (m_pendingOnlineSaves > 0) {
            status(OnlineSaveState::saving);
        } else {
            status(m_automaticSaving ? OnlineSaveState::saved : OnlineSaveState::manual);
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

// One request without retries. The references point into the frame of `call`, which stays alive
// while it awaits this.
QCoro::Task<Json> SalesApi::attempt(const QString& path, const QString& method,
                                    const std::shared_ptr<const Json>& body)
{
    const QPointer<SalesApi> self(this);
    const auto gone = [&self] { return !self || self->m_closed; };
    if (gone()) throw TransportError(TransportFailure::closed);

    const bool transfer = path.startsWith(QLatin1String(kTransferPrefix));
    // Address and cookie are read anew for each attempt, so a retry uses the session as it stands
    // then.
    QNetworkRequest request = serviceRequest(serviceUrl(path), m_sessionCookie);
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // Asked for by name, a compressed answer reaches us as it came and is inflated on a worker;
    // Qt would inflate it on this thread (a large snapshot: tens of milliseconds). The streamed
    // commit is read line by line as it comes, so Qt keeps inflating that one.
    if (path != QLatin1String(kCommitPath)) request.setRawHeader("Accept-Encoding", "gzip");
    QByteArray payload;
    if (body) {
        std::string text;
        // These bodies are encoded on a worker whatever their size. The job holds its own share of
        // the body, so it does not depend on the client staying alive.
        if (transfer || path == QLatin1String(kChatPath) || path == QLatin1String(kCallReviewUploadPath)) {
            auto encode = [body] { return BodyCodec::encodeJson(*body); };
            text = co_await offThread(encode);
        } else {
            text = BodyCodec::encodeJson(*body);
        }
        const qsizetype length = BodyCodec::textLength(text);
        if (path == QLatin1String(kBatchPath) && length > kGzipAbove) {
            auto compress = [text = std::move(text)] { return BodyCodec::gzip(BodyCodec::utf8Bytes(text)); };
            payload = co_await offThread(compress);
            // Set only where the payload really was compressed; the other two branches send plain
            // UTF-8.
            request.setRawHeader("Content-Encoding", "gzip");
        } else if (length > kInlineLimit) {
            auto convert = [text = std::move(text)] { return BodyCodec::utf8Bytes(text); };
            payload = co_await offThread(convert);
        } else {
            payload = BodyCodec::utf8Bytes(text);
        }
        // The client may have been closed or deleted while a worker had the body, and `network()`
        // below needs it.
        if (gone()) throw TransportError(TransportFailure::closed);
    }

    QNetworkAccessManager* http = network();
    if (!http) throw TransportError(TransportFailure::closed);
    const auto sent = HttpExchange::send(*http, request, method.toLatin1(), std::move(payload), m_lifetime.get());
    HttpExchange& exchange = *sent;
    const bool longWait = path == QLatin1String(kCommitPath) || path == QLatin1String(kChatPath);
    // Commit and chat get up to 300 s for the head, other paths 70 s.
    co_await exchange.awaitHead(scaledLimit(kOpenLimit), scaledLimit(longWait ? kLongHeadLimit : kHeadLimit));
    if (!self) throw TransportError(TransportFailure::closed);
    const int status = exchange.status();
    // A refused session ends here, even when the body turns out unreadable.
    if (status == 401) m_sessionCookie.reset();

    // A commit answered with another media type is read as a whole body below.
    if (path == QLatin1String(kCommitPath) && exchange.mediaType() == QLatin1String(kStreamType)) {
        Json record = co_await readStream(exchange);
        if (!self) throw TransportError(TransportFailure::closed);
        co_return takeAnswer(path, status, std::move(record), exchange);
    }
    const QByteArray bytes = co_await exchange.readAll(scaledLimit(transfer ? kTransferLimit : kBodyLimit));
    Json answer = co_await decodeAnswer(bytes, status, exchange.contentType(), exchange.contentEncoding(), transfer);
    if (!self) throw TransportError(TransportFailure::closed);
    co_return takeAnswer(path, status, std::move(answer), exchange);
}

// Reads a commit's answer as one JSON map per line and returns the last one marked complete. An
// error record or an unreadable line ends the reading with an exception.
QCoro::Task<Json> SalesApi::readStream(HttpExchange& exchange)
{
    const QPointer<SalesApi> self(this);
    std::optional<Json> result;
    const auto take = [&](const QByteArray& line) {
        const auto unreadable = [&exchange] {
            // The exchange is stopped before the exception leaves, as the rest of the stream will
            // not be read.
            exchange.abort();
            return ApiException(QString::fromLatin1(kUnreadable));
        };
        if (!BodyCodec::strictUtf8Length(line)) throw unreadable();
        if (line.trimmed().isEmpty()) return;
        std::optional<Json> record = BodyCodec::parseJson(line);
        if (!record || !record->is_object()) throw unreadable();
        // Called before the error test, so the handler sees the error record too. It runs from a
        // copy, in case it replaces the member.
        if (self && self->transferProgress) {
            auto progress = self->transferProgress;
            progress(*record);
        }
        const auto error = record->find("error");
        if (error != record->end() && !error->is_null()) {
            const auto code = record->find("status");
            // An error without a whole-number status counts as 500.
            const int status = code != record->end() && code->is_number_integer() ? code->get<int>() : 500;
            exchange.abort();
            throw ApiException(qs(jsonText(*error)), status);
        }
        const auto complete = record->find("complete");
        // The value must be the boolean true; a text "true" does not finish the commit. Reading
        // goes on to the end of the stream, so a later complete record replaces this one.
        if (complete != record->end() && complete->is_boolean() && complete->get<bool>()) result = std::move(*record);
    };

    QByteArray pending;
    QDeadlineTimer nextLine(scaledLimit(kTransferLimit));
    for (;;) {
        const std::optional<QByteArray> chunk = co_await exchange.nextChunk(remainingOf(nextLine));
        if (!self) throw TransportError(TransportFailure::closed);
        if (!chunk) break;
        pending += *chunk;
        // A chunk need not end at a line: after `{"a":1}\n{"b"` the first record is taken and
        // `{"b"` waits for more bytes. UTF-8 is checked per line, so a character split between
        // chunks is whole again by then.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            take(line);
            // Restarted by a finished line, not by a chunk, so bytes that trickle in without a
            // line break do not extend the limit.
            nextLine.setRemainingTime(scaledLimit(kTransferLimit));
        }
    }
    // The last line may come without a line break.
    if (!pending.isEmpty()) take(pending);
    // A stream that ends without a complete record is not a success, even if no error was sent.
    if (!result) throw ApiException(QString::fromLatin1(kVerificationInterrupted));
    co_return std::move(*result);
}

Json SalesApi::takeAnswer(const QString& path, int status, Json answer, const HttpExchange& exchange)
{
    if (status >= 300) {
        if (status == 401) m_sessionCookie.reset();
        // Built before the answer is moved into the exception.
        QString message = errorText(answer);
        throw ApiException(std::move(message), status, std::move(answer));
    }
    // Cookies are stored before the side effects, so that a logout clears even a session cookie
    // set by its own answer. Cookies of failed answers are not taken.
    for (const QNetworkCookie& cookie : exchange.cookies()) {
        if (sessionCookieName(cookie.name()))
            m_sessionCookie = QString::fromUtf8(cookie.name() + '=' + cookie.value());
    }
    // The query is cut off first: `/bootstrap?catalogue=summary&mode=entry` is matched as
    // `/bootstrap`.
    applySideEffects(path.section(QLatin1Char('?'), 0, 0), answer);
    return answer;
}

void SalesApi::applySideEffects(const QString& path, const Json& answer)
{
    if (m_answersOnly) return;
    if (path == QLatin1String("/bootstrap") && answer.is_object()) {
        // Taken before the user is looked at, so access is updated even when the answer names no
        // user.
        if (const auto access = answer.find("access"); access != answer.end()) takeAccess(*access);
        const auto user = answer.find("user");
        if (user == answer.end() || !user->is_object()) return;
        const auto field = [&user](const char* key) {
            const auto it = user->find(key);
            return it == user->end() ? QString() : qs(jsonText(*it));
        };
        // Keeps the filters of different users and workspaces apart: workspace 7 and user 12 give
        // `cloud_7_12` online and `local_7_12` otherwise.
        const QString scope = QLatin1String(online() ? "cloud" : "local") + QLatin1Char('_')
                              + field("workspace_id") + QLatin1Char('_') + field("id");
        std::optional<Json> saved;
        if (const auto filters = answer.find("savedFilters"); filters != answer.end() && filters->is_object())
            saved = *filters;
        // For the same scope and no filters in the answer, the store is left as it is, so a
        // repeated bootstrap does not reset it.
        if (m_filters->scope() != scope || saved) {
            auto push = [this](Json filters) { return pushFilters(std::move(filters)); };
            m_filters->hydrate(push, scope, std::move(saved));
        }
    } else if (path == QLatin1String("/access") && answer.is_object()) {
        takeAccess(answer);
    } else if (path == QLatin1String("/logout")) {
        m_access.reset();
        m_storageNotice.reset();
        m_quarnRuntime.reset();
        clearPhotos();
        m_filters->clearMemory();
        // Signed out means the old session is never offered again.
        m_sessionCookie.reset();
    }
}

void SalesApi::takeAccess(const Json& record)
{
    // A malformed record is ignored as a whole: the previous access record and the photos stay.
    if (!record.is_object()) return;
    const auto permissions = record.find("permissions");
    if (permissions == record.end() || !permissions->is_object()) return;
    const auto photos = permissions->find("catalogue.photos");
    // Anything but an exact true clears the photos, a missing entry included.
    if (photos == permissions->end() || !photos->is_boolean() || !photos->get<bool>()) clearPhotos();
    // A new object replaces the old one, so whoever still shares the previous record sees it
    // unchanged.
    m_access = std::make_shared<const Json>(record);
}

QCoro::Task<void> SalesApi::pushFilters(Json filters)
{
    Json body = Json::object();
    body["filters"] = std::move(filters);
    co_await call(QStringLiteral("/user-preferences/filters"), QStringLiteral("PUT"), std::move(body));
}

QCoro::Task<Json> SalesApi::bootstrap(bool entry)
{
    const QString path = QStringLiteral("/bootstrap?catalogue=summary&mode=")
                         + QLatin1String(entry ? "entry" : "workspace");
    // The early snapshot is taken out before the conditions are tested, so any bootstrap uses it
    // up, matching or not. It serves only an entry start with the same address and session, as
    // another session's data must not be shown.
    if (auto early = std::exchange(m_earlySnapshot, std::nullopt);
        entry && early && early->address == m_address && early->session == m_sessionCookie) {
        Json answer = std::move(*early->snapshot);
        // This way bypasses `call` and so `takeAnswer`, which would otherwise apply the side
        // effects.
        applySideEffects(QStringLiteral("/bootstrap"), answer);
        co_return answer;
    }
    Json answer = co_await call(path);
    if (!answer.is_object()) throw ApiException(QString::fromLatin1(kUnreadable));
    co_return answer;
}
