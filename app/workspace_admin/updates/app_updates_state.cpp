/*
 * Holds what the updates section shows and runs its two jobs: a check for a newer release, and a
 * download that ends in starting the installer. Both run as coroutines through AppUpdates::command
 * and hold the busy flag while they work. finish() gives the flag back, except after an installer
 * has been started. Progress and outcomes go into the members and are followed by changed(), the
 * signal to read the label and fraction again. A QPointer taken before the first wait tells each
 * coroutine whether the object still exists.
 */
#include "workspace_admin/updates/app_updates_state.h"

#include "api/api_exception.h"
#include "api/data_paths.h"
#include "workspace_admin/updates/app_updates.h"
#include "workspace_admin/updates/update_platform.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cmath>

namespace {

constexpr double kMegabyte = 1048576.0;
constexpr auto kUpToDate = "Nabru is already up to date.";
constexpr auto kOutsideFolder = "The downloaded installer is not in the update folder, so it was not started.";

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / kMegabyte, 'f', 1);
}

// `file` with its links resolved when it is a file inside `folder` (links resolved too), else
// empty. Reads the disk.
QString insideFolder(const QString& file, const QString& folder)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QString base = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing file or folder
    // counts as not inside. The added slash ends the match at the folder's full name: for the
    // folder /a/new, /a/new/x passes and /a/new2/x does not.
    const bool inside = !target.isEmpty() && !base.isEmpty() && target.startsWith(base + QLatin1Char('/'))
                        && QFileInfo(target).isFile();
    return inside ? target : QString();
}

}  // namespace

AppUpdatesState::AppUpdatesState(Confirm confirm, QObject* parent) : QObject(parent), m_confirm(std::move(confirm)) {}

std::optional<double> AppUpdatesState::fraction() const
{
    if (!m_downloading || m_total <= 0) return std::nullopt;
    // 30 of 120 bytes gives 0.25; a count that runs past the total, such as 130 of 120, stays at
    // 1.
    return std::clamp(double(m_received) / double(m_total), 0.0, 1.0);
}

QString AppUpdatesState::formatSpeed(qint64 bytesPerSecond)
{
    // 512000 gives "500 KB/s" and 1572864 gives "1.50 MB/s".
    if (bytesPerSecond < qint64(kMegabyte))
        return QString::number(std::llround(double(bytesPerSecond) / 1024.0)) + QStringLiteral(" KB/s");
    return QString::number(double(bytesPerSecond) / kMegabyte, 'f', 2) + QStringLiteral(" MB/s");
}

QString AppUpdatesState::progressLabel() const
{
    if (!m_downloading) return QStringLiteral("Checking signed release feed…");
    if (m_stage == QLatin1String("verifying")) return QStringLiteral("Verifying SHA-256 checksum & signature…");
    if (m_stage == QLatin1String("cached")) return QStringLiteral("Using verified local installer…");
    const QString prefix = m_resumed ? QStringLiteral("Resuming · ") : QString();
    const QString speed = m_speed >= 1 ? QStringLiteral(" · ") + formatSpeed(m_speed) : QString();
    // Without a total there is nothing to divide by, so the label shows only the amount received.
    if (m_total < 1) {
        if (m_received < 1) return QStringLiteral("Starting download…");
        return prefix + QStringLiteral("Downloading ") + megabytes(m_received) + QStringLiteral(" MB…") + speed;
    }
    // 5242880 of 8388608 bytes is 62.5 percent, which rounds to "Downloading 5.0 / 8.0 MB (63%)".
    const double percent = std::clamp(double(m_received) * 100.0 / double(m_total), 0.0, 100.0);
    return prefix + QStringLiteral("Downloading %1 / %2 MB (%3%)").arg(megabytes(m_received), megabytes(m_total))
                        .arg(std::lround(percent))
           + speed;
}

bool AppUpdatesState::offersInstall(const Json& result)
{
    const auto available = result.find("available");
    return available != result.end() && available->is_boolean() && available->get<bool>();
}

// Ends a run for both jobs. The error and result have to be set before this call, because the
// signal it emits is the one that shows them.
void AppUpdatesState::finish()
{
    m_busy = false;
    m_downloading = false;
    m_speed = 0;
    m_stage.clear();
    emit changed();
}

QCoro::Task<void> AppUpdatesState::check()
{
    if (m_busy) co_return;
    const QPointer<AppUpdatesState> self(this);
    m_busy = true;
    m_downloading = false;
    m_received = m_total = m_speed = 0;
    m_resumed = false;
    m_error.reset();
    emit changed();
    std::optional<Json> answer;
    std::optional<QString> failure;
    try {
        answer = co_await AppUpdates::command(QStringLiteral("check"));
    } catch (const ApiException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The object may have been destroyed during the wait, so no member is touched before this
    // test.
    if (!self) co_return;
    // A failed check leaves the previous answer in place and shows the error beside it.
    if (answer) m_result = std::move(answer);
    m_error = failure;
    finish();
}

QCoro::Task<void> AppUpdatesState::install()
{
    if (m_busy || !m_confirm) co_return;
    const QPointer<AppUpdatesState> self(this);
    const bool confirmed = co_await m_confirm();
    // Busy is not yet set while the question is open, so a check or another install may have
    // started meanwhile; hence the second test.
    if (!self || !confirmed || m_busy) co_return;
    m_busy = true;
    m_downloading = true;
    m_received = m_total = m_speed = 0;
    m_resumed = false;
    m_stage = QStringLiteral("downloading");
    m_error.reset();
    emit changed();
    try {
        const auto follow = [self](const UpdateProgress& report) {
            if (!self) return;
            self->m_received = report.received;
            self->m_total = report.total;
            self->m_speed = report.speed;
            self->m_resumed = report.resumed;
            self->m_stage = report.stage;
            emit self->changed();
        };
        // From here until the installer starts only locals are used, so the install goes on even
        // when this object is destroyed; the reports are then dropped.
        const Json result = co_await AppUpdates::command(QStringLiteral("download"), follow);
        const auto file = result.find("file");
        // An answer without a file is shown through the error text, like a failure.
        if (file == result.end() || file->is_null()) throw ApiException(QString::fromLatin1(kUpToDate));
        const QString program = qs(jsonText(*file));
        // Only what the client put in the download folder is started, whatever its answer says.
        const QString folder = AppUpdates::downloadFolder();
        auto probe = [program, folder] { return insideFolder(program, folder); };
        // Resolving links reads the disk, so it runs on a pool thread with its own copies of both
        // paths. The resolved path is the one started below.
        const QString inside = co_await QtConcurrent::run(probe);
        if (inside.isEmpty()) throw ApiException(QString::fromLatin1(kOutsideFolder));
        // Comes after the folder check, so a refused file leaves the local service running.
        co_await AppUpdates::stopInstalledLocalService();
        const QString failed = startInstallerAndQuit(inside);
        if (!failed.isEmpty()) throw ApiException(failed);
        // Returns without finish(): the application is about to quit, and staying busy keeps
        // another check or install from starting until then.
        co_return;
    } catch (const ApiException& error) {
        if (self) self->m_error = error.message();
    } catch (const std::exception& error) {
        if (self) self->m_error = failureText(error);
    }
    if (self) finish();
}

void AppUpdatesState::showForTests(bool busy, bool downloading, qint64 received, qint64 total, qint64 speed,
                                   bool resumed, QString stage, std::optional<Json> result,
                                   std::optional<QString> error)
{
    m_busy = busy;
    m_downloading = downloading;
    m_received = received;
    m_total = total;
    m_speed = speed;
    m_resumed = resumed;
    m_stage = std::move(stage);
    m_result = std::move(result);
    m_error = std::move(error);
    emit changed();
}
