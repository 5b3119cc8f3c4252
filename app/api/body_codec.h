#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QRunnable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <utility>

// Conversions of request and answer bodies. Each takes and returns values
// only, so any of them may run on a worker thread.
namespace BodyCodec {

[[nodiscard]] std::string encodeJson(const Json& value);
// Length in UTF-16 code units, the unit the size limits count; `utf8` is valid.
[[nodiscard]] qsizetype textLength(const std::string& utf8);
[[nodiscard]] QByteArray utf8Bytes(const std::string& text);
// gzip stream (header and trailer included) at the fastest level.
[[nodiscard]] QByteArray gzip(const QByteArray& bytes);
// The bytes of a gzip (or zlib) stream; none when it is damaged or cut short, or when it grows past
// 10 MB at more than 40 times the bytes read, the limits Qt holds an answer it inflates itself to.
[[nodiscard]] std::optional<QByteArray> gunzip(const QByteArray& bytes);
// Length as textLength, or none when the bytes are not strict UTF-8.
[[nodiscard]] std::optional<qsizetype> strictUtf8Length(const QByteArray& bytes);
// The JSON value of a text, {} for an empty one, none when it is malformed.
[[nodiscard]] std::optional<Json> parseJson(const QByteArray& text);

}  // namespace BodyCodec

// Runs `job` on a worker and resumes with its result, moved out of the future
// rather than copied (a parsed snapshot is a tree of many megabytes); an
// exception thrown by the job is rethrown here rather than wrapped by QtConcurrent.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job>> offThread(Job job)
{
    using Result = std::invoke_result_t<Job>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto guarded = [job]() {
        Outcome outcome;
        try {
            outcome.value.emplace(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    QFuture<Outcome> future = QtConcurrent::run(guarded);
    co_await QFuture<void>(future);
    Outcome outcome = future.takeResult();
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Frees `value` on a worker. Freeing a parsed tree of many megabytes costs the
// interface thread tens of milliseconds; nothing else may still refer into it.
template <typename Value>
void dropOffThread(Value value)
{
    class Drop : public QRunnable
    {
    public:
        explicit Drop(Value held) : m_held(std::move(held)) {}
        void run() override { [[maybe_unused]] const Value gone = std::move(m_held); }

    private:
        Value m_held;
    };
    QThreadPool::globalInstance()->start(new Drop(std::move(value)));
}
