#include "api/data_paths.h"

#include "api/api_exception.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace {

constexpr auto kMakerFolder = "/Corvelo/Nabru";

// Workers (file probes, exports) read these too, so they sit behind one lock.
std::mutex rootsLock;
std::optional<QString> project;
std::optional<QString> application;

}  // namespace

QString userDataBase()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) return local;
    // Linux has no LOCALAPPDATA; the user's data home plays its part.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userDataRoot()
{
    const QString home = qEnvironmentVariable("NABRU_DATA_HOME");
    if (!home.isEmpty()) return home;
    const QString base = userDataBase();
    if (!base.isEmpty()) return base + QLatin1String(kMakerFolder);
    throw StateError("Windows user storage is unavailable.");
}

QString projectRoot()
{
    const std::lock_guard lock(rootsLock);
    // A failure is not kept: the next use tries again.
    if (!project) project = userDataRoot();
    return *project;
}

QString applicationRoot()
{
    const std::lock_guard lock(rootsLock);
    if (application) return *application;
    // Without an application object there is no answer yet: keep nothing.
    const QString folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty()) application = folder;
    return folder;
}

void overrideApplicationRoot(const QString& folder)
{
    const std::lock_guard lock(rootsLock);
    application = folder;
}

void forgetProjectRoot()
{
    const std::lock_guard lock(rootsLock);
    project.reset();
}
