/*
 * Stores one JSON draft file per scope and runs the reads, writes and deletions as jobs on a
 * single worker thread. A public operation first resolves the path on the calling thread and gives
 * up quietly when there is none. It then queues its job and suspends until the job has run. Jobs
 * carry copies of the path and data, so they do not lean on the caller's objects.
 */
#include "orders/composer/order_draft_store.h"

#include "api/atomic_file.h"
#include "api/data_paths.h"
#include "orders/record_values.h"

#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {

// A draft of 300 lines is well under a megabyte; anything far larger is not ours.
constexpr qint64 kLargestDraftBytes = 16 * 1024 * 1024;

// For example "shop:7" becomes "shop_7". A second pass changes nothing, since "_" is itself
// allowed, so desktopFile can take a raw scope or one from scopeFor.
QString safeScopeText(QString text)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9._-]"));
    return text.replace(outside, QStringLiteral("_"));
}

// One worker, so the jobs run one after another in the order they were asked for.
QThreadPool& draftWorker()
{
    // Made on first use and never deleted, so it stays usable until the process ends.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// The job is taken by value, so it lives in the coroutine frame while the future is awaited.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job>> onDraftWorker(Job job)
{
    co_return co_await QtConcurrent::run(&draftWorker(), job);
}

// Turns the exception for an unknown data root into an empty result, which the callers treat as
// nothing to do.
std::optional<QString> fileOf(const QString& scope)
{
    try {
        return OrderDraftStore::desktopFile(scope);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Json> readDraft(const QString& path)
{
    QFile file(path);
    // The size is checked before opening, so an oversized file is never read into memory.
    if (!file.exists() || file.size() > kLargestDraftBytes || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    if (text.trimmed().isEmpty()) return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // check below rejects it along with arrays and plain values.
    Json parsed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

} // namespace

// Workspace "w1" and id "7" give "w1_7"; without a user record the scope is "default_self".
QString OrderDraftStore::scopeFor(const std::optional<Json>& user)
{
    const Json none;
    const Json& record = user && user->is_object() ? *user : none;
    QString workspace = QStringLiteral("default");
    if (presentAt(record, "workspace_id")) workspace = textAt(record, "workspace_id");
    else if (presentAt(record, "workspace")) workspace = textAt(record, "workspace");
    const QString person = presentAt(record, "id") ? textAt(record, "id") : QStringLiteral("self");
    return safeScopeText(workspace + QLatin1Char(':') + person);
}

QString OrderDraftStore::desktopFile(const QString& scope)
{
    return projectRoot() + QStringLiteral("/data/client/order-drafts/") + safeScopeText(scope) + QStringLiteral(".json");
}

QCoro::Task<void> OrderDraftStore::save(QString scope, Json draft)
{
    const auto path = fileOf(scope);
    if (!path) co_return;
    // The draft is turned into bytes before it is queued. Invalid UTF-8 is replaced, as the
    // default handler would throw here, outside the job's catch.
    const QByteArray bytes = QByteArray::fromStdString(draft.dump(-1, ' ', false, Json::error_handler_t::replace));
    auto job = [file = *path, bytes] {
        try {
            writeFileAtomically(file, bytes);
        } catch (...) {
            // The older draft stays; the form itself still holds everything.
        }
    };
    co_await onDraftWorker(job);
}

QCoro::Task<std::optional<Json>> OrderDraftStore::load(QString scope)
{
    const auto path = fileOf(scope);
    if (!path) co_return std::nullopt;
    auto job = [file = *path]() -> std::optional<Json> {
        try {
            return readDraft(file);
        } catch (...) {
            return std::nullopt;
        }
    };
    co_return co_await onDraftWorker(job);
}

QCoro::Task<void> OrderDraftStore::clear(QString scope)
{
    const auto path = fileOf(scope);
    if (!path) co_return;
    auto job = [file = *path] { QFile::remove(file); };
    co_await onDraftWorker(job);
}

QCoro::Task<void> OrderDraftStore::clearOwn(QString scope, QString draftId)
{
    const auto path = fileOf(scope);
    if (!path) co_return;
    auto job = [file = *path, draftId] {
        try {
            // The check and the deletion are one job, so no save from this store can land between
            // them.
            const auto held = readDraft(file);
            if (held && textAt(*held, "draftId") == draftId) QFile::remove(file);
        } catch (...) {
        }
    };
    co_await onDraftWorker(job);
}
