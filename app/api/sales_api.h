#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QUrl;
class FilterStore;
class HttpExchange;

enum class OnlineSaveState { online, saving, saved, manual, failed };
Q_DECLARE_METATYPE(OnlineSaveState)

inline constexpr auto kDefaultLocalAddress = "http://127.0.0.1:4317";

// The one client of the workspace service, one per opened workspace.
class SalesApi : public QObject
{
    Q_OBJECT

public:
    explicit SalesApi(QString address = kDefaultLocalAddress, QObject* parent = nullptr);
    ~SalesApi() override;

    // Request core.
    QCoro::Task<Json> call(QString path, QString method = QStringLiteral("GET"),
                           std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> bootstrap(bool entry = false);
    [[nodiscard]] bool online() const;

    // The online service's base address: a build setting that tests may replace.
    [[nodiscard]] static QString onlineServiceAddress();
    static void setOnlineServiceAddress(const QString& address);
    // Multiplies every time limit (not the retry waits); tests shorten them.
    static void scaleTimeLimitsForTests(double factor);

    // Session state, online saving and permissions.
    void status(OnlineSaveState state);
    void setAutomaticSaving(bool on);
    void notifyWorkspaceChanged();
    [[nodiscard]] static bool savingRequest(const QString& path, const QString& method);
    [[nodiscard]] bool can(const QString& key, bool fallback = true) const;
    QCoro::Task<Json> loadQuarnRuntime();
    void adoptOnlineSession(SalesApi& other);
    void clearSession();
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // Local workspace service and the bridge download.
    QCoro::Task<bool> localWorkspaceExists();
    // With `demoSignIn`, a service already running is asked for its health and the demo sign-in
    // at once (that sign-in carries nothing of the user's), then for the entry snapshot, by a
    // client on a worker; the outcome counts only when the check passed, and signInDemo and
    // bootstrap then take it instead of asking again.
    enum class LocalStart { serviceOnly, demoSignIn };
    QCoro::Task<void> startLocalService(LocalStart start = LocalStart::serviceOnly);
    // POST /auth/demo, or the outcome of the one sent beside the check for this address and session.
    QCoro::Task<void> signInDemo();
    QCoro::Task<void> verifySharedService();
    QCoro::Task<QString> downloadBridge();

    // Photo bytes through the cache and the download gate.
    QCoro::Task<QByteArray> itemPhoto(QString articleId, QString photoId, QString version);
    QCoro::Task<QByteArray> photoVersion(QString articleId, QString version);
    QCoro::Task<QByteArray> sharePhoto(QString articleId, QString version, QString photoId);
    // At most `limit` bytes are taken: article photos 2 MiB, the assistant's photos 8 MiB.
    static constexpr qsizetype kArticlePhotoBytes = 2 * 1024 * 1024;
    static constexpr qsizetype kAssistantPhotoBytes = 8 * 1024 * 1024;
    QCoro::Task<QByteArray> imageBytes(QString path, qsizetype limit = kArticlePhotoBytes);
    void clearPhotos();

    // State that screens and other parts read.
    [[nodiscard]] FilterStore& filters() const { return *m_filters; }
    [[nodiscard]] const QString& address() const { return m_address; }
    void setAddress(QString address) { m_address = std::move(address); }
    [[nodiscard]] const std::optional<QString>& sessionCookie() const { return m_sessionCookie; }
    void setSessionCookie(std::optional<QString> cookie) { m_sessionCookie = std::move(cookie); }
    // The access record is shared between clients that adopted one session.
    [[nodiscard]] std::shared_ptr<const Json> access() const { return m_access; }
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] const std::optional<QString>& storageNotice() const { return m_storageNotice; }
    void setStorageNotice(std::optional<QString> notice) { m_storageNotice = std::move(notice); }
    [[nodiscard]] const std::optional<Json>& quarnRuntime() const { return m_quarnRuntime; }
    void clearQuarnRuntime() { m_quarnRuntime.reset(); }
    [[nodiscard]] const std::optional<QString>& verifiedSharedAddress() const { return m_verifiedSharedAddress; }
    [[nodiscard]] bool automaticSaving() const { return m_automaticSaving; }
    [[nodiscard]] OnlineSaveState onlineState() const { return m_onlineState; }
    [[nodiscard]] int pendingOnlineSaves() const { return m_pendingOnlineSaves; }

    // Asked, with the path, before an online save while automatic saving is off.
    std::function<QCoro::Task<bool>(QString path)> confirmOnlineSave;
    // Handed each record of a streamed transfer commit.
    std::function<void(const Json& record)> transferProgress;

signals:
    // The two broadcast channels; nothing is published once the client is closed.
    void onlineStatus(OnlineSaveState state);
    void workspaceChanges();

private:
    struct PhotoDownload;
    struct GateWaiter;

    QCoro::Task<Json> attempt(const QString& path, const QString& method,
                              const std::shared_ptr<const Json>& body);
    QCoro::Task<Json> readStream(HttpExchange& exchange);
    // Status check, cookie capture and path side effects of a decoded answer.
    Json takeAnswer(const QString& path, int status, Json answer, const HttpExchange& exchange);
    QCoro::Task<QByteArray> cachedDownload(QString photoKey, QString version, QString path);
    QCoro::Task<QByteArray> readImage(QString path, qsizetype limit);
    void releaseGate();
    void applySideEffects(const QString& path, const Json& answer);
    void takeAccess(const Json& record);
    QCoro::Task<void> pushFilters(Json filters);
    [[nodiscard]] QUrl serviceUrl(const QString& path) const;
    [[nodiscard]] static std::chrono::milliseconds scaledLimit(std::chrono::milliseconds real);

    std::optional<QString> m_storageNotice;
    std::unique_ptr<FilterStore> m_filters;
    std::optional<Json> m_quarnRuntime;

    // Photo byte cache, in least-recently-used order (oldest first).
    std::deque<std::pair<QString, QByteArray>> m_photoCache;
    QHash<QString, std::shared_ptr<PhotoDownload>> m_photoInFlight;
    qint64 m_photoBytes = 0;
    int m_gateActive = 0;
    quint64 m_photoGeneration = 0;
    std::deque<std::shared_ptr<GateWaiter>> m_gateWaiting;

    bool m_automaticSaving = true;
    OnlineSaveState m_onlineState = OnlineSaveState::online;
    int m_pendingOnlineSaves = 0;
    std::shared_ptr<const Json> m_access;
    QString m_address;
    std::optional<QString> m_verifiedSharedAddress;
    // The demo sign-in sent beside the health check: where it went and its failure, if any.
    struct EarlyDemoSignIn
    {
        QString address;
        std::exception_ptr failure;
    };
    std::optional<EarlyDemoSignIn> m_earlyDemoSignIn;
    // The entry snapshot asked right after that sign-in, for the address and session it was asked with.
    struct EarlySnapshot
    {
        QString address;
        std::optional<QString> session;
        std::shared_ptr<Json> snapshot;
    };
    std::optional<EarlySnapshot> m_earlySnapshot;
    // What the worker's client brought back of a running service.
    struct DemoStart
    {
        QString origin;
        // What the check threw besides a refusal, told as the start's failure.
        std::exception_ptr failure;
        bool verified = false;
        std::exception_ptr signInFailure;
        std::optional<QString> session;
        std::shared_ptr<Json> snapshot;
    };
    // The worker's client while it asks: closing this client closes that one, from its own thread.
    struct WorkerClient
    {
        std::mutex lock;
        bool closed = false;
        SalesApi* client = nullptr;
    };
    std::shared_ptr<WorkerClient> m_worker = std::make_shared<WorkerClient>();
    static std::shared_ptr<DemoStart> demoStartOnWorker(const QString& origin, const std::shared_ptr<WorkerClient>& owner);
    static QCoro::Task<void> askForDemoStart(SalesApi& api, DemoStart& outcome);
    // A client whose answers leave no trace (session aside): the worker's, for the one above.
    bool m_answersOnly = false;
    // Made by network() when first asked for; null once closed.
    [[nodiscard]] QNetworkAccessManager* network();
    QPointer<QNetworkAccessManager> m_http;
    std::optional<QString> m_sessionCookie;
    // Destroyed by close(): waiting coroutines wake on its destruction.
    std::unique_ptr<QObject> m_lifetime;
    bool m_closed = false;
};
