/*
 * Fetches the export answer, then turns it into text and writes it on a worker thread, so a large
 * workspace does not hold up the interface. Errors of the request pass straight through the
 * coroutine, while writePretty returns its failure as text, which is thrown again as StateError
 * once the worker is done.
 */
#include "workspace_admin/settings_export.h"

#include "api/api_exception.h"
#include "api/atomic_file.h"
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "workspace_admin/settings_model.h"

#include <QDateTime>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <optional>

namespace {

constexpr int kIndent = 2;

// Worker failures come back as text: an exception leaving a worker would not reach the caller.
std::optional<QString> writePretty(const QString& folder, const QString& path, const Json& answer)
{
    try {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(folder)) throw StateError("The exports folder could not be created.");
        const std::string text = answer.dump(kIndent);
        writeFileAtomically(path, QByteArray::fromStdString(text));
        return std::nullopt;
    } catch (const std::exception& error) {
        return failureText(error);
    }
}

}  // namespace

QCoro::Task<QString> writeWorkspaceExport(SalesApi& api, Json workspaceId)
{
    Json answer = co_await api.call(QStringLiteral("/export"));
    const QString folder = exportsFolder();
    const QString path =
        folder + QLatin1Char('/') + exportFileName(workspaceId, QDateTime::currentMSecsSinceEpoch());
    // The job holds folder, path and answer by value, so the worker needs nothing from this
    // coroutine's frame.
    auto job = [folder, path, answer = std::move(answer)] { return writePretty(folder, path, answer); };
    const std::optional<QString> failure = co_await QtConcurrent::run(job);
    if (failure) throw StateError(failure->toStdString());
    co_return path;
}
