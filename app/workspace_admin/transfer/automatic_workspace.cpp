#include "workspace_admin/transfer/automatic_workspace.h"

#include "api/api_exception.h"
#include "api/sales_api.h"

namespace {

ApiException notYet() { return ApiException(QStringLiteral("Online workspace transfer is not available yet."), 0); }

}  // namespace

QCoro::Task<void> AutomaticWorkspace::copy(SalesApi&, SalesApi&, Json, TransferProgress)
{
    throw notYet();
    co_return;
}

QCoro::Task<void> AutomaticWorkspace::signIn(SalesApi& online, QString identity, QString password,
                                             TransferProgress progress)
{
    if (progress) progress(QStringLiteral("Signing in to your online business…"));
    Json body = Json::object();
    body["email"] = identity.toStdString();
    body["password"] = password.toStdString();
    co_await online.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), std::move(body));
    const Json me = co_await online.call(QStringLiteral("/me"));
    if (stringAt(me, "role") != "owner")
        throw ApiException(QStringLiteral("Use staff sign-in for your online workspace."), 0);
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
