#include "api/process_runner.h"

#include "api/api_exception.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QCoro/QCoroSignal>

#include <atomic>

namespace {

std::atomic<std::chrono::milliseconds::rep> limitCap{-1};

std::chrono::milliseconds effectiveLimit(std::chrono::milliseconds limit)
{
    const auto cap = limitCap.load();
    return cap >= 0 && cap < limit.count() ? std::chrono::milliseconds(cap) : limit;
}

}  // namespace

void capProcessTimeLimits(std::optional<std::chrono::milliseconds> cap)
{
    limitCap = cap ? cap->count() : -1;
}

QCoro::Task<ProcessOutcome> runProcess(ProcessRun run)
{
    // On the heap and without a parent: a program past its limit keeps its
    // QProcess (destroying it would kill the program) until it ends.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setWorkingDirectory(run.workingFolder);
    process->setProcessEnvironment(run.environment);
    process->setStandardInputFile(QProcess::nullDevice());

    const auto limit = effectiveLimit(run.timeLimit);
    const QDeadlineTimer deadline(limit);
    process->start();
    // stateChanged covers both ends: a finished run and one that never started.
    while (process->state() != QProcess::NotRunning) {
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        const auto changed = co_await qCoro(process, &QProcess::stateChanged, left);
        if (!changed && process->state() != QProcess::NotRunning) {
            // Its QProcess goes with the finished() that the kill brings.
            if (run.stopAtTimeLimit) process->kill();
            const QString name = QFileInfo(run.program).fileName();
            const auto seconds = std::chrono::duration<double>(limit).count();
            throw TimeLimitError(QStringLiteral("%1 did not finish within %2 s.")
                                     .arg(name).arg(seconds).toStdString());
        }
    }

    if (process->error() == QProcess::FailedToStart) {
        const QString reason = process->errorString();
        process->deleteLater();
        throw StateError(QStringLiteral("Could not run %1: %2").arg(run.program, reason).toStdString());
    }
    ProcessOutcome outcome;
    outcome.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    outcome.standardOutput = process->readAllStandardOutput();
    outcome.standardError = process->readAllStandardError();
    // finished() has not been emitted yet; deleteLater twice is harmless.
    process->deleteLater();
    co_return outcome;
}
