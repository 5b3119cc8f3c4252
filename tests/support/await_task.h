#pragma once

#include "api/api_exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The end of a task as a value, so that tests never hang on a failure
// (QCoro::waitFor swallows exceptions and then waits for ever).
template <typename T>
struct TaskOutcome
{
    bool done = false;
    std::optional<T> value;
    std::optional<ApiException> failure;
    std::string otherFailure;

    [[nodiscard]] bool ok() const { return done && value.has_value(); }
    [[nodiscard]] QString message() const { return failure ? failure->message() : QString(); }
    [[nodiscard]] int status() const { return failure ? failure->status() : -1; }
};

// Runs the event loop until `condition` holds or `timeoutMs` passes. The default is generous:
// the suite runs many programs at once on a loaded machine.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

namespace detail {
template <typename T>
QCoro::Task<void> recordOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (const ApiException& error) {
        outcome->failure = error;
    } catch (const std::exception& error) {
        outcome->otherFailure = error.what();
    }
    outcome->done = true;
}

inline QCoro::Task<bool> asBool(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}
}  // namespace detail

// Follows a task that is already running; the outcome fills in when it ends.
template <typename T>
std::shared_ptr<TaskOutcome<T>> track(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::recordOutcome(std::move(task), outcome);
    return outcome;
}

inline std::shared_ptr<TaskOutcome<bool>> track(QCoro::Task<void> task)
{
    return track(detail::asBool(std::move(task)));
}

// Waits for a task's end (at most `timeoutMs`; then `done` is false).
template <typename T>
auto settle(QCoro::Task<T> task, int timeoutMs = 30000)
{
    auto outcome = track(std::move(task));
    spinUntil([&outcome] { return outcome->done; }, timeoutMs);
    return *outcome;
}
