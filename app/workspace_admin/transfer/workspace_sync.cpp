#include "workspace_admin/transfer/workspace_sync.h"

#include "api/api_exception.h"

WorkspaceSync::WorkspaceSync(TransferProgress progress, SalesApi& local, SalesApi& online,
                             WorkspaceConflicts conflicts)
    : m_progress(std::move(progress)), m_local(local), m_online(online), m_conflicts(std::move(conflicts))
{
}

QCoro::Task<Json> WorkspaceSync::run()
{
    throw ApiException(QStringLiteral("Two-way sync is not available yet."), 0);
    co_return Json::object();
}
