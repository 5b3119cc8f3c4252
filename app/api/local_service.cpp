// The local workspace service start, the shared service check and the bridge
// download: the parts of SalesApi that run programs beside the application.
#include "api/sales_api.h"

#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/process_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

using namespace std::chrono_literals;

constexpr auto kProduct = "Nabru Radod ER";
constexpr auto kServiceProgram = "/runtime/nabru-workspace-service";
constexpr auto kStartLimit = 180s;
constexpr auto kPublishedService = "/data/private/desktop-service.json";
constexpr qint64 kPublishedLimit = 4096;
constexpr auto kDownloadLimit = 900s;

constexpr auto kStartFailed = "Nabru could not start its workspace. Close it and retry, or contact Corvelo support.";
constexpr auto kInvalidAddress = "Nabru returned an invalid workspace address.";
constexpr auto kNotVerified = "Nabru could not verify its workspace service.";
constexpr auto kSharedNotVerified = "Nabru could not verify the shared workspace service.";
constexpr auto kBridgeNotVerified =
    "The latest Bridge download could not be verified. Your current connection is unchanged.";

// A program's printed answer; output that is not JSON is a format failure.
Json printedJson(const QByteArray& output)
{
    const QByteArray text = output.trimmed();
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::parse_error& error) {
        throw FormatError(error.what());
    }
}

// Only a plain loopback origin may become the client's address: anything
// else could point the session at another host.
std::optional<QString> loopbackOrigin(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool plain = url.isValid() && url.scheme() == QLatin1String("http")
                       && url.host() == QLatin1String("127.0.0.1") && url.port() != -1
                       && (url.path().isEmpty() || url.path() == QLatin1String("/"))
                       && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment()
                       && !text.contains(QLatin1Char('@'));
    if (!plain) return std::nullopt;
    return QStringLiteral("http://127.0.0.1:%1").arg(url.port());
}

// A program that cannot even be started (missing or damaged installation)
// fails like one that exited with an error: the user reads the same text.
QCoro::Task<ProcessOutcome> runProgram(ProcessRun run, const char* failureText)
{
    std::optional<ProcessOutcome> outcome;
    try {
        outcome = co_await runProcess(run);
    } catch (const StateError&) {
    }
    if (!outcome) throw ApiException(QString::fromLatin1(failureText));
    co_return std::move(*outcome);
}

// The origin a running service published for the data root `root` (as the start program
// reads it), when it is a plain loopback one and the installed `program` could start it again.
// Read on a worker: no disk on the interface thread.
std::optional<QString> readPublishedOrigin(const QString& root, const QString& program)
{
    // A damaged installation fails as it would without a running service.
    if (!QFileInfo(program).isExecutable()) return std::nullopt;
    QFile file(root + QLatin1String(kPublishedService));
    if (file.size() > kPublishedLimit || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(kPublishedLimit);
    const Json record = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!record.is_object() || !record.contains("origin") || !record["origin"].is_string()) return std::nullopt;
    return loopbackOrigin(qs(record["origin"].get<std::string>()));
}

// Whether the service at the client's address is this product's.
QCoro::Task<bool> verifiedLocalService(SalesApi& api)
{
    try {
        const Json health = co_await api.call(QStringLiteral("/health"));
        co_return stringAt(health, "product") == kProduct;
    } catch (const ApiException&) {
    } catch (const FormatError&) {
    }
    co_return false;
}

}  // namespace

std::shared_ptr<SalesApi::DemoStart> SalesApi::demoStartOnWorker(const QString& origin,
                                                                 const std::shared_ptr<WorkerClient>& owner)
{
    auto outcome = std::make_shared<DemoStart>();
    outcome->origin = origin;
    SalesApi api(origin);
    // Its answers change nothing here: the interface thread's client takes them in.
    api.m_answersOnly = true;
    {
        const std::lock_guard held(owner->lock);
        if (owner->closed) return outcome;
        owner->client = &api;
    }
    // This thread waits on the answers and on their decoding, which the pool's other threads
    // do: it is lent back to the pool meanwhile, or a pool of one thread would wait forever.
    QThreadPool::globalInstance()->releaseThread();
    QCoro::waitFor(askForDemoStart(api, *outcome));
    QThreadPool::globalInstance()->reserveThread();
    {
        const std::lock_guard held(owner->lock);
        owner->client = nullptr;
    }
    api.close();
    return outcome;
}

QCoro::Task<void> SalesApi::askForDemoStart(SalesApi& api, DemoStart& outcome)
{
    // The sign-in carries nothing of the user's: sent beside the check, a round trip less.
    QCoro::Task<Json> signIn = api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object());
    // Nothing may leave this coroutine: the worker's wait would never end.
    try {
        outcome.verified = co_await verifiedLocalService(api);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    try {
        co_await std::move(signIn);
    } catch (...) {
        outcome.signInFailure = std::current_exception();
    }
    // Nothing more is asked of a service that is not this product's, or that refused.
    if (outcome.failure || !outcome.verified || outcome.signInFailure) co_return;
    outcome.session = api.m_sessionCookie;
    try {
        outcome.snapshot = std::make_shared<Json>(co_await api.bootstrap(true));
    } catch (...) {
        // Asked again by the sign-in, which tells its failure.
    }
}

QCoro::Task<bool> SalesApi::localWorkspaceExists()
{
    const QString folder = projectRoot() + QStringLiteral("/data/postgres");
    auto probe = [folder] { return QFileInfo(folder).isDir(); };
    co_return co_await QtConcurrent::run(probe);
}

QCoro::Task<void> SalesApi::startLocalService(LocalStart start)
{
    const QPointer<SalesApi> self(this);
    const QString root = applicationRoot();
    const QString program = root + QLatin1String(kServiceProgram);
    // A service already running for this data root answers for itself: verified as the start
    // program would find it, it spares running that program.
    m_earlyDemoSignIn.reset();
    m_earlySnapshot.reset();
    if (start == LocalStart::demoSignIn) {
        // The record is read and the service asked by a client of the worker's own, in one hop:
        // this thread draws the window meanwhile, and nothing it draws holds up an answer or the
        // next request.
        auto ask = [root = projectRoot(), program, owner = m_worker]() -> std::shared_ptr<DemoStart> {
            const auto origin = readPublishedOrigin(root, program);
            if (!origin) return nullptr;
            return demoStartOnWorker(*origin, owner);
        };
        const std::shared_ptr<DemoStart> early = co_await QtConcurrent::run(ask);
        if (!self) throw StateError("The workspace client was closed.");
        if (early && early->failure) std::rethrow_exception(early->failure);
        if (early && early->verified) {
            setAddress(early->origin);
            if (early->session) m_sessionCookie = early->session;
            m_earlyDemoSignIn = EarlyDemoSignIn{early->origin, early->signInFailure};
            if (early->snapshot)
                m_earlySnapshot = EarlySnapshot{early->origin, early->session, std::move(early->snapshot)};
            co_return;
        }
    } else {
        auto read = [root = projectRoot(), program] { return readPublishedOrigin(root, program); };
        if (const auto running = co_await QtConcurrent::run(read)) {
            if (!self) throw StateError("The workspace client was closed.");
            const QString before = address();
            setAddress(*running);
            if (co_await verifiedLocalService(*this)) co_return;
            if (!self) throw StateError("The workspace client was closed.");
            setAddress(before);
        }
    }
    if (!self) throw StateError("The workspace client was closed.");

    ProcessRun run;
    run.program = program;
    run.arguments = QStringList(QStringLiteral("start"));
    run.workingFolder = root;
    run.environment.insert(QStringLiteral("NABRU_DATA_HOME"), projectRoot());
    run.timeLimit = kStartLimit;
    const ProcessOutcome outcome = co_await runProgram(run, kStartFailed);
    // The start can take minutes; the screen that asked may be gone by then.
    if (!self) throw StateError("The workspace client was closed.");
    if (outcome.exitCode != 0) throw ApiException(QString::fromLatin1(kStartFailed));

    const Json printed = printedJson(outcome.standardOutput);
    if (!printed.is_object()) throw FormatError("The workspace start printed no JSON object.");
    const auto origin = printed.contains("origin") ? loopbackOrigin(qs(jsonText(printed["origin"])))
                                                   : std::nullopt;
    if (!origin) throw ApiException(QString::fromLatin1(kInvalidAddress));
    setAddress(*origin);

    const Json health = co_await call(QStringLiteral("/health"));
    if (stringAt(health, "product") != kProduct) throw ApiException(QString::fromLatin1(kNotVerified));
}

QCoro::Task<void> SalesApi::signInDemo()
{
    const auto early = std::exchange(m_earlyDemoSignIn, std::nullopt);
    if (early && early->address == m_address) {
        if (early->failure) std::rethrow_exception(early->failure);
        co_return;
    }
    co_await call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object());
}

QCoro::Task<void> SalesApi::verifySharedService()
{
    if (m_verifiedSharedAddress == m_address) co_return;
    // The address may be reassigned while the answer is on its way.
    const QString checked = m_address;
    const Json health = co_await call(QStringLiteral("/health"));
    const bool shared = stringAt(health, "product") == kProduct && stringAt(health, "storage") == "shared"
                        && health.is_object() && health.contains("publicBaseUrl")
                        && health["publicBaseUrl"].is_string()
                        && health["publicBaseUrl"].get<std::string>() == us(checked);
    if (!shared) throw ApiException(QString::fromLatin1(kSharedNotVerified));
    m_verifiedSharedAddress = checked;
}

QCoro::Task<QString> SalesApi::downloadBridge()
{
    const QString root = applicationRoot();
    ProcessRun run;
    run.program = root + QLatin1String(kServiceProgram);
    run.arguments = QStringList{QStringLiteral("update-client"), QStringLiteral("download"),
                                QStringLiteral("0.0.0"), projectRoot() + QStringLiteral("/outputs/updates"),
                                QStringLiteral("nabru-bridge")};
    run.workingFolder = root;
    run.timeLimit = kDownloadLimit;
    // A download past its limit would still write a file nobody waits for.
    run.stopAtTimeLimit = true;
    const ProcessOutcome outcome = co_await runProgram(run, kBridgeNotVerified);
    // A failed client usually prints nothing on standard output: its exit
    // code decides before any parsing, so the user reads the plain text.
    if (outcome.exitCode != 0) throw ApiException(QString::fromLatin1(kBridgeNotVerified));

    const Json printed = printedJson(outcome.standardOutput);
    if (!printed.is_object() || !printed.contains("file") || !printed["file"].is_string())
        throw ApiException(QString::fromLatin1(kBridgeNotVerified));
    co_return qs(printed["file"].get<std::string>());
}
