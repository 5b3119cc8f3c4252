/*
 * Keeps the guide progress as a small JSON file. Reading runs file to bytes to JSON to
 * GuideProgress, and each failed stage falls back to an empty progress; writing goes the other way
 * and reports its failure to the caller. The file work runs on a pool thread, on copies of the
 * path and bytes, while the coroutine awaits it.
 */
#include "shell/guide_store.h"

#include "api/atomic_file.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace {

constexpr auto kFileVersion = 2;

GuideProgress readProgressFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got without reporting a failure, so the error state has to be
    // asked for separately.
    if (file.error() != QFileDevice::NoError) return {};
    // Invalid UTF-8 and malformed JSON both fail to parse: an empty progress, like a missing file.
    const Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    return GuideProgress::fromJson(value);
}

}  // namespace

Json GuideProgress::toJson() const
{
    Json ids = Json::array();
    for (const QString& id : completed) ids.push_back(us(id));
    Json value = Json::object();
    value["version"] = kFileVersion;
    value["skipped"] = skipped;
    value["completed"] = std::move(ids);
    return value;
}

GuideProgress GuideProgress::fromJson(const Json& value)
{
    if (!value.is_object()) return {};
    const auto version = value.find("version");
    // The whole object is dropped on a mismatch: with version 1, or "2" as text, skipped and
    // completed are not looked at.
    if (version == value.end() || !version->is_number() || *version != kFileVersion) return {};

    GuideProgress progress;
    const auto skipped = value.find("skipped");
    progress.skipped = skipped != value.end() && skipped->is_boolean() && skipped->get<bool>();
    const auto completed = value.find("completed");
    // Damaged entries are passed over one by one: ["a", 5, "a"] gives just "a", since the set also
    // folds duplicates.
    if (completed != value.end() && completed->is_array())
        for (const Json& id : *completed)
            if (id.is_string()) progress.completed.insert(qs(id.get<std::string>()));
    return progress;
}

QCoro::Task<GuideProgress> FileGuideStore::read() const
{
    // The worker captures this copy, not the store, so it never reaches into the object from
    // another thread.
    const QString path = m_path;
    auto job = [path] { return readProgressFile(path); };
    co_return co_await QtConcurrent::run(job);
}

QCoro::Task<void> FileGuideStore::write(GuideProgress progress) const
{
    if (m_path.isEmpty()) throw std::runtime_error("No place to keep the guide progress");
    const QString path = m_path;
    const QByteArray bytes = QByteArray::fromStdString(progress.toJson().dump());
    // The worker hands its failure back as text: an exception must not cross the future.
    auto job = [path, bytes]() -> QString {
        try {
            writeFileAtomically(path, bytes);
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    };
    const QString failure = co_await QtConcurrent::run(job);
    // Rethrown after the await, so the caller's coroutine can catch it.
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}
