/*
 * Starts the installer as a detached process and asks the application to end, unless a test has
 * put its own starter in place.
 */
#include "workspace_admin/updates/update_platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {

std::function<QString(const QString&)>& starterForTests()
{
    static std::function<QString(const QString&)> starter;
    return starter;
}

}  // namespace

QString startInstallerAndQuit(const QString& program)
{
    if (starterForTests()) return starterForTests()(program);
    if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
        return QStringLiteral("The installer could not be started.");
    // Only tells the event loop to end; control still returns to the caller.
    QCoreApplication::exit(0);
    return {};
}

void setInstallerStarterForTests(std::function<QString(const QString& program)> starter)
{
    starterForTests() = std::move(starter);
}
