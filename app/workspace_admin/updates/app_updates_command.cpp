// The update client as the application runs it, and the stop request to an installed local
// service before an installer starts.
#include "workspace_admin/updates/app_updates.h"

#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/http_exchange.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kClientProgram = "/runtime/nabru-workspace-service";
constexpr auto kControlFile = "/data/private/desktop-service.json";
constexpr qint64 kControlLimit = 4096;
constexpr auto kWatchdogTick = 5s;
constexpr auto kSilenceLimit = 120s;
constexpr auto kRunLimit = 1800s;
constexpr auto kConnectLimit = 3s;
constexpr auto kAnswerLimit = 4s;

constexpr auto kUnavailable = "Updates are unavailable.";
constexpr auto kDownloadStalled =
    "Update download stalled. Your downloaded progress is saved — click Install update to resume.";
constexpr auto kCheckStalled = "Update check stalled. Click Check for updates to try again.";
constexpr auto kNotStarted = "The update client could not be started.";
constexpr auto kNotUtf8 = "The update client's answer is not valid UTF-8.";
constexpr auto kNotObject = "The update client's answer is not a JSON object.";

std::atomic<double> limitScale{1.0};

Milliseconds scaled(Milliseconds real)
{
    return Milliseconds(std::max<qint64>(1, std::llround(double(real.count()) * limitScale.load())));
}

// A whole number from a JSON number, dropping any fraction.
qint64 wholeNumber(const Json& value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    const double number = value.get<double>();
    if (!std::isfinite(number)) return 0;
    return qint64(std::clamp(std::trunc(number), -9.0e18, 9.0e18));
}

// One complete line of standard error as a progress report; none for a line to ignore.
std::optional<UpdateProgress> progressOf(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const Json json = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!json.is_object() || stringAt(json, "type") != "progress") return std::nullopt;
    UpdateProgress report;
    qint64* numbers[] = {&report.received, &report.total, &report.speed};
    const char* keys[] = {"received", "total", "speedBps"};
    for (int i = 0; i < 3; ++i) {
        const auto found = json.find(keys[i]);
        if (found == json.end()) continue;
        if (!found->is_number()) return std::nullopt;
        *numbers[i] = wholeNumber(*found);
    }
    if (const auto stage = json.find("stage"); stage != json.end()) report.stage = qs(jsonText(*stage));
    if (const auto resumed = json.find("resumed"); resumed != json.end())
        report.resumed = resumed->is_boolean() && resumed->get<bool>();
    return report;
}

// What one run of the client leaves: the output, the unfinished line of standard error and
// the watchdog's verdict.
struct ClientRun
{
    QByteArray output;
    QByteArray lineBuffer;
    QElapsedTimer sinceOutput;
    QElapsedTimer sinceStart;
    bool killed = false;
};

// Hands every complete line of the buffer to `onProgress`; the unfinished rest stays.
void takeLines(ClientRun& run, const AppUpdates::OnProgress& onProgress)
{
    qsizetype end;
    while ((end = run.lineBuffer.indexOf('\n')) >= 0) {
        const QByteArray line = run.lineBuffer.left(end);
        run.lineBuffer.remove(0, end + 1);
        const auto report = progressOf(line);
        if (report && onProgress) onProgress(*report);
    }
}

// The control file's origin and control value, read on a worker; none when anything is missing.
struct StopRequest
{
    QString origin;
    QString control;
};

std::optional<StopRequest> readControlFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() > kControlLimit || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(kControlLimit);
    const Json record = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const QString origin = qs(jsonText(record.value("origin", Json())));
    const QString control = qs(jsonText(record.value("control", Json())));
    if (origin.isEmpty() || control.isEmpty()) return std::nullopt;
    return StopRequest{origin, control};
}

}  // namespace

void AppUpdates::scaleTimeLimitsForTests(double factor)
{
    limitScale = factor;
}

QString AppUpdates::downloadFolder()
{
    return projectRoot() + QStringLiteral("/outputs/updates");
}

QCoro::Task<Json> AppUpdates::command(QString name, OnProgress onProgress)
{
    QString folder;
    try {
        folder = downloadFolder();
    } catch (const StateError&) {
        throw ApiException(QString::fromLatin1(kUnavailable));
    }
    const QString root = applicationRoot();
    auto process = std::make_unique<QProcess>();
    process->setProgram(root + QLatin1String(kClientProgram));
    process->setArguments({QStringLiteral("update-client"), name, QString::fromLatin1(version), folder});
    process->setWorkingDirectory(root);
    process->setStandardInputFile(QProcess::nullDevice());

    auto run = std::make_shared<ClientRun>();
    QProcess* client = process.get();
    QObject::connect(client, &QProcess::readyReadStandardOutput, client, [client, run] {
        run->output += client->readAllStandardOutput();
        run->sinceOutput.restart();
    });
    QObject::connect(client, &QProcess::readyReadStandardError, client, [client, run, onProgress] {
        run->lineBuffer += client->readAllStandardError();
        run->sinceOutput.restart();
        takeLines(*run, onProgress);
    });
    QTimer watchdog;
    watchdog.setInterval(scaled(kWatchdogTick));
    QObject::connect(&watchdog, &QTimer::timeout, client, [client, run] {
        if (run->killed) return;
        if (run->sinceOutput.elapsed() > scaled(kSilenceLimit).count() ||
            run->sinceStart.elapsed() > scaled(kRunLimit).count()) {
            run->killed = true;
            client->kill();
        }
    });

    run->sinceStart.start();
    run->sinceOutput.start();
    process->start();
    watchdog.start();
    // stateChanged covers both ends: a finished run and one that never started. QProcess reads
    // both streams to their end before it reports the end of the program.
    while (process->state() != QProcess::NotRunning) co_await qCoro(client, &QProcess::stateChanged);
    watchdog.stop();
    if (process->error() == QProcess::FailedToStart) throw ApiException(QString::fromLatin1(kNotStarted));
    run->output += process->readAllStandardOutput();
    run->lineBuffer += process->readAllStandardError();
    takeLines(*run, onProgress);
    const bool exitedWell = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;

    if (run->killed)
        throw ApiException(QString::fromUtf8(name == QLatin1String("check") ? kCheckStalled : kDownloadStalled));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8.decode(run->output)).trimmed();
    if (utf8.hasError()) throw ApiException(QString::fromLatin1(kNotUtf8));
    if (text.isEmpty()) throw ApiException(QString::fromLatin1(kUnavailable));
    const QByteArray bytes = text.toUtf8();
    const Json result = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!result.is_object()) throw ApiException(QString::fromLatin1(kNotObject));
    const auto error = result.find("error");
    const bool failed = error != result.end() && !error->is_null();
    if (exitedWell && !failed) co_return result;
    throw ApiException(failed ? qs(jsonText(*error)) : QString::fromLatin1(kUnavailable));
}

std::optional<QString> AppUpdates::stopRequestOrigin(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString host = url.host();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
                          host == QLatin1String("localhost");
    const bool plain = url.isValid() && url.scheme() == QLatin1String("http") && loopback && url.port() > 0 &&
                       (url.path().isEmpty() || url.path() == QLatin1String("/")) && url.userInfo().isEmpty() &&
                       !url.hasQuery() && !url.hasFragment();
    if (!plain) return std::nullopt;
    return url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
}

QCoro::Task<void> AppUpdates::stopInstalledLocalService()
{
    // The data root as everything else finds it, an empty NABRU_DATA_HOME included.
    QString root;
    try {
        root = projectRoot();
    } catch (const StateError&) {
        co_return;
    }
    if (root.isEmpty()) co_return;
    const QString path = root + QLatin1String(kControlFile);
    auto read = [path] { return readControlFile(path); };
    const std::optional<StopRequest> request = co_await QtConcurrent::run(read);
    if (!request) co_return;
    const auto origin = stopRequestOrigin(request->origin);
    if (!origin) co_return;

    QNetworkRequest post(QUrl(*origin + QStringLiteral("/internal/desktop/stop")));
    post.setRawHeader("X-Nabru-Desktop-Control", request->control.toUtf8());
    post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    post.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A manager of its own, on the heap: the reply wakes this coroutine from its signals.
    auto* manager = new QNetworkAccessManager;
    QNetworkReply* reply = manager->post(post, QByteArray());
    Waker waker;
    waker.wakeOn(reply, &QNetworkReply::metaDataChanged);
    waker.wakeOn(reply, &QNetworkReply::finished);
    const auto begun = [reply] {
        return reply->isFinished() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    // Connecting and the answer's beginning each have their limit; the answer is then read to
    // its end (and dropped) within the second limit again.
    const QDeadlineTimer beginning(scaled(kConnectLimit + kAnswerLimit));
    while (!begun() && co_await waker.sleep(remainingOf(beginning))) {
    }
    if (begun()) {
        const QDeadlineTimer ending(scaled(kAnswerLimit));
        while (!reply->isFinished() && co_await waker.sleep(remainingOf(ending))) reply->readAll();
    }
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
    manager->deleteLater();
}
