#pragma once

#include <QString>

#include <functional>

// Starts the downloaded installer on its own, so that it outlives the application, and then ends
// the application with exit code 0. Answers an error text when the installer could not be started
// (the application keeps running then), else does not come back to any work.
[[nodiscard]] QString startInstallerAndQuit(const QString& program);

// Tests replace the start; an empty function restores it.
void setInstallerStarterForTests(std::function<QString(const QString& program)> starter);
