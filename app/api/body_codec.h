#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>

// Conversions of request and answer bodies. Each takes and returns values
// only, so any of them may run on a worker thread.
namespace BodyCodec {

[[nodiscard]] std::string encodeJson(const Json& value);
// Length in UTF-16 code units, the unit the size limits count; `utf8` is valid.
[[nodiscard]] qsizetype textLength(const std::string& utf8);
[[nodiscard]] QByteArray utf8Bytes(const std::string& text);
// gzip stream (header and trailer included) at the fastest level.
[[nodiscard]] QByteArray gzip(const QByteArray& bytes);
// Length as textLength, or none when the bytes are not strict UTF-8.
[[nodiscard]] std::optional<qsizetype> strictUtf8Length(const QByteArray& bytes);
// The JSON value of a text, {} for an empty one, none when it is malformed.
[[nodiscard]] std::optional<Json> parseJson(const QByteArray& text);

}  // namespace BodyCodec

// Runs `job` on a worker and resumes with its result; an exception thrown by
// the job is rethrown here rather than wrapped by QtConcurrent.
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
    Outcome outcome = co_await QtConcurrent::run(guarded);
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
