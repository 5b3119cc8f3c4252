// Photo bytes of SalesApi: an LRU byte cache keyed by session and version,
// shared in-flight downloads, and a gate that bounds parallel downloads.
#include "api/sales_api.h"

#include "api/api_exception.h"
#include "api/http_exchange.h"
#include "api/rights.h"
#include "api/values.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts photo bytes only, not keys or bookkeeping.
constexpr qint64 kCacheBudget = 64 * 1024 * 1024;
constexpr int kOnlineDownloads = 6;
constexpr int kLocalDownloads = 4;
constexpr auto kHeadLimit = 15s;
// Applies to each chunk anew, so a slow but steady photo may take longer than this in total.
constexpr auto kChunkLimit = 15s;
// Retries after the first try, so one photo costs at most three requests; it also sets the length
// of the wait table.
constexpr int kRetries = 2;
constexpr Milliseconds kRetryWaits[kRetries] = {250ms, 600ms};
// Qt reads no further ahead than this, so an oversized photo is never buffered.
constexpr qint64 kReadAhead = 64 * 1024;
// Stands for a missing session cookie in cache keys; a cookie always holds "=".
constexpr auto kNoSession = "no-session";

constexpr auto kHidden = "Photos are hidden by your workspace owner.";
// Also the answer to an id that cannot be a path segment, before any request is sent.
constexpr auto kUnavailable = "Photo unavailable or changed. Review the selection again.";
constexpr auto kTooLarge = "Photo is too large.";

// Ids are one path segment each: "a/b" must not reach another route. A
// segment of dots alone would be taken as "this" or "parent" folder.
std::optional<QString> segment(const QString& id)
{
    if (id == QLatin1String(".") || id == QLatin1String("..")) return std::nullopt;
    return pathSegment(id);
}

QString versionQuery(const QString& version)
{
    return QStringLiteral("?version=") + pathSegment(version);
}

// An empty id and "primary" both mean the article's main photo, which has a route and a cache key
// without a photo id.
bool primary(const QString& photoId)
{
    return photoId.isEmpty() || photoId == QLatin1String("primary");
}

}  // namespace

// The pending result of one download, awaited by every asker of its key.
struct SalesApi::PhotoDownload
{
    bool done = false;
    QByteArray bytes;
    std::exception_ptr error;
    // Each Waker lives in its asker's coroutine frame; the QPointer turns null when that frame is
    // destroyed first.
    std::vector<QPointer<Waker>> waiting;

    void finish()
    {
        // Set before the wake-ups, because a woken asker tests it to leave its loop.
        done = true;
        for (const QPointer<Waker>& waker : waiting)
            if (waker) waker->wake();
        waiting.clear();
    }
};

// A download waiting for a place in the gate.
struct SalesApi::GateWaiter
{
    explicit GateWaiter(QObject* stop) : waker(stop) {}
    Waker waker;
    // Tells a waiter that was handed a place from one woken for another reason, such as closing.
    bool released = false;
};

// Sends the main photo through photoVersion, so "" and "primary" share one cache entry. Article 12
// with photo 3 and version 7 asks for /catalogue/items/12/photos/3?version=7 under the key part
// "12:3".
QCoro::Task<QByteArray> SalesApi::itemPhoto(QString articleId, QString photoId, QString version)
{
    if (primary(photoId)) co_return co_await photoVersion(std::move(articleId), std::move(version));
    const auto article = segment(articleId);
    const auto photo = segment(photoId);
    if (!article || !photo) throw ApiException(QString::fromLatin1(kUnavailable));
    const QString path = QStringLiteral("/catalogue/items/") + *article + QStringLiteral("/photos/") + *photo
                         + versionQuery(version);
    co_return co_await cachedDownload(articleId + QLatin1Char(':') + photoId, std::move(version), path);
}

QCoro::Task<QByteArray> SalesApi::photoVersion(QString articleId, QString version)
{
    const auto article = segment(articleId);
    if (!article) throw ApiException(QString::fromLatin1(kUnavailable));
    const QString path = QStringLiteral("/catalogue/items/") + *article + QStringLiteral("/photo") + versionQuery(version);
    co_return co_await cachedDownload(std::move(articleId), std::move(version), path);
}

// Uses the sharing route but the same key parts as itemPhoto, so a photo loaded by either one is
// found by the other.
QCoro::Task<QByteArray> SalesApi::sharePhoto(QString articleId, QString version, QString photoId)
{
    const auto article = segment(articleId);
    // An empty segment stands for the main photo here, so that only an unusable id leaves the
    // optional empty and is refused.
    const auto photo = primary(photoId) ? std::optional<QString>(QString()) : segment(photoId);
    if (!article || !photo) throw ApiException(QString::fromLatin1(kUnavailable));
    const QString base = QStringLiteral("/catalogue/sharing/photos/") + *article;
    if (primary(photoId)) co_return co_await cachedDownload(std::move(articleId), version, base + versionQuery(version));
    const QString path = base + QLatin1Char('/') + *photo + versionQuery(version);
    co_return co_await cachedDownload(articleId + QLatin1Char(':') + photoId, std::move(version), path);
}

// Forgets cached and running downloads but does not stop the running ones: their askers hold them
// by shared pointer. The raised generation keeps their late results out of the new cache.
void SalesApi::clearPhotos()
{
    ++m_photoGeneration;
    m_photoCache.clear();
    m_photoInFlight.clear();
    m_photoBytes = 0;
}

// Answers from the cache, else joins a running download of the same key, else starts one and
// shares its result or its error with those who joined.
QCoro::Task<QByteArray> SalesApi::cachedDownload(QString photoKey, QString version, QString path)
{
    // Checked ahead of the cache, so a photo already held is not shown once the right is gone.
    if (!Rights(this).holds(Right::cataloguePhotos)) throw ApiException(QString::fromLatin1(kHidden), 403);
    const QString key = m_address + QLatin1Char(':') + m_sessionCookie.value_or(QString::fromLatin1(kNoSession))
                        + QLatin1Char(':') + photoKey + QLatin1Char(':') + version;

    const auto cached = std::find_if(m_photoCache.begin(), m_photoCache.end(),
                                     [&key](const auto& entry) { return entry.first == key; });
    if (cached != m_photoCache.end()) {
        // A hit moves to the back, which leaves the least recently used photo at the front for
        // eviction. The byte total stays the same.
        auto entry = std::move(*cached);
        m_photoCache.erase(cached);
        m_photoCache.push_back(std::move(entry));
        // QCoro moves from an lvalue handed to co_return: return copies.
        co_return QByteArray(m_photoCache.back().second);
    }

    // Declared outside the if: g++ 12 loses condition variables across co_await.
    const std::shared_ptr<PhotoDownload> shared = m_photoInFlight.value(key);
    if (shared) {
        Waker waker;
        shared->waiting.push_back(&waker);
        while (!shared->done) co_await waker.sleep();
        if (shared->error) std::rethrow_exception(shared->error);
        co_return QByteArray(shared->bytes);
    }

    const QPointer<SalesApi> self(this);
    // Compared after the download: following a clear, the same key may already belong to a newer
    // download, which must not be removed.
    const quint64 generation = m_photoGeneration;
    const auto download = std::make_shared<PhotoDownload>();
    m_photoInFlight.insert(key, download);
    try {
        download->bytes = co_await imageBytes(path);
    } catch (...) {
        download->error = std::current_exception();
    }
    // After a clear the bytes still reach their askers, but never the cache.
    if (self && generation == m_photoGeneration) {
        m_photoInFlight.remove(key);
        if (!download->error) {
            const qint64 size = download->bytes.size();
            // With 60 MiB held and a 10 MiB photo arriving, front entries go until at most 54 MiB
            // remain. A photo above the whole budget empties the cache and is still stored.
            while (m_photoBytes + size > kCacheBudget && !m_photoCache.empty()) {
                m_photoBytes -= m_photoCache.front().second.size();
                m_photoCache.pop_front();
            }
            m_photoCache.emplace_back(key, download->bytes);
            m_photoBytes += size;
        }
    }
    download->finish();
    if (download->error) std::rethrow_exception(download->error);
    co_return QByteArray(download->bytes);
}

// Takes a place in the gate, reads the photo and gives the place back on success and failure
// alike.
QCoro::Task<QByteArray> SalesApi::imageBytes(QString path, qsizetype limit)
{
    const QPointer<SalesApi> self(this);
    // Copied before the first suspension, since the error text needs it even when the client is
    // gone.
    const QString address = m_address;
    if (m_closed) throw transportException(TransportFailure::closed, address);

    if (m_gateActive < (online() ? kOnlineDownloads : kLocalDownloads)) {
        ++m_gateActive;
    } else {
        const auto waiter = std::make_shared<GateWaiter>(m_lifetime.get());
        m_gateWaiting.push_back(waiter);
        while (!waiter->released) {
            co_await waiter->waker.sleep();
            if (!self) throw transportException(TransportFailure::closed, address);
            if (m_closed) {
                // A place handed over just before closing must be passed on, or the count would
                // stay too high; a waiter without one only leaves the queue.
                if (waiter->released) {
                    releaseGate();
                } else {
                    std::erase(m_gateWaiting, waiter);
                }
                throw transportException(TransportFailure::closed, address);
            }
        }
    }

    QByteArray bytes;
    std::exception_ptr failure;
    try {
        bytes = co_await readImage(path, limit);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) releaseGate();
    if (failure) std::rethrow_exception(failure);
    co_return bytes;
}

// With six active and one waiting, the count stays at six and the waiter is released; with nobody
// waiting it drops to five.
void SalesApi::releaseGate()
{
    if (m_gateWaiting.empty()) {
        --m_gateActive;
        return;
    }
    // The first waiter takes over the place, so the count stays.
    const std::shared_ptr<GateWaiter> next = m_gateWaiting.front();
    m_gateWaiting.pop_front();
    next->released = true;
    next->waker.wake();
}

// Retries only on a TransportError other than closed, waiting 250 ms and then 600 ms; an unwanted
// status or an oversized photo ends it at once.
QCoro::Task<QByteArray> SalesApi::readImage(QString path, qsizetype limit)
{
    const QPointer<SalesApi> self(this);
    const QString address = m_address;
    for (int number = 0;; ++number) {
        TransportFailure failure = TransportFailure::closed;
        try {
            QNetworkAccessManager* http = self && !m_closed ? network() : nullptr;
            if (!http) throw TransportError(TransportFailure::closed);
            const auto sent = HttpExchange::send(*http, serviceRequest(serviceUrl(path), m_sessionCookie), "GET", {},
                                                 m_lifetime.get());
            HttpExchange& exchange = *sent;
            exchange.limitReadAhead(kReadAhead);
            co_await exchange.awaitHead(std::nullopt, scaledLimit(kHeadLimit));
            if (exchange.status() != 200) {
                // The rest of the refused answer is read and dropped. A transport failure
                // meanwhile is swallowed here, as the outer handler would take it for a reason to
                // retry.
                try {
                    for (;;) {
                        const std::optional<QByteArray> rest = co_await exchange.nextChunk(scaledLimit(kChunkLimit));
                        if (!rest) break;
                    }
                } catch (const TransportError&) {
                    // The answer is refused either way.
                }
                throw ApiException(QString::fromLatin1(kUnavailable));
            }
            QByteArray bytes;
            for (;;) {
                const std::optional<QByteArray> chunk = co_await exchange.nextChunk(scaledLimit(kChunkLimit));
                if (!chunk) break;
                bytes += *chunk;
                // Tested after each chunk, so the buffer passes the limit by less than one chunk;
                // a photo of exactly the limit is accepted.
                if (bytes.size() > limit) {
                    exchange.abort();
                    throw ApiException(QString::fromLatin1(kTooLarge));
                }
            }
            co_return bytes;
        } catch (const TransportError& error) {
            failure = error.kind();
        }
        // The screen sees the same fixed texts as for any other request.
        if (failure == TransportFailure::closed || number >= kRetries || !self)
            throw transportException(failure, address);
        // Waits outside the catch block, because C++ does not allow co_await inside a handler.
        if (!co_await pause(kRetryWaits[number], m_lifetime.get()))
            throw transportException(TransportFailure::closed, address);
    }
}
