#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct ProcessRun
{
    QString program;
    QStringList arguments;
    QString workingFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::chrono::milliseconds timeLimit{0};
    // Kill the program when it outlives its limit instead of leaving it to finish.
    bool stopAtTimeLimit = false;
};

struct ProcessOutcome
{
    // -1 when the program crashed.
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs a program to its end without blocking the thread's event loop.
// Throws StateError when it cannot be started and TimeLimitError when it
// outlives its limit; a program past its limit is left running unless the run
// asks for it to be stopped.
QCoro::Task<ProcessOutcome> runProcess(ProcessRun run);

// Tests cap every limit so that a hang shows up in moments; nothing resets it.
void capProcessTimeLimits(std::optional<std::chrono::milliseconds> cap);
