#include "workspace_admin/transfer/automatic_workspace.h"

#include "api/api_exception.h"

namespace {

ApiException notYet() { return ApiException(QStringLiteral("Online workspace transfer is not available yet."), 0); }

}  // namespace

QCoro::Task<void> AutomaticWorkspace::copy(SalesApi&, SalesApi&, Json, TransferProgress)
{
    throw notYet();
    co_return;
}

QCoro::Task<void> AutomaticWorkspace::signIn(SalesApi&, QString, QString, TransferProgress)
{
    throw notYet();
    co_return;
}

QCoro::Task<std::optional<QString>> AutomaticWorkspace::synchronizeLocal(SalesApi&, SalesApi&, QString, QString, Json,
                                                                         TransferProgress)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AutomaticWorkspace::adoptLocal(SalesApi&, SalesApi&, QString, QString, Json,
                                                                   TransferProgress)
{
    co_return std::nullopt;
}
