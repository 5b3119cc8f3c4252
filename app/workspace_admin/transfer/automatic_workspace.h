#pragma once

#include "api/json.h"
#include "workspace_admin/transfer/workspace_sync.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class SalesApi;

// Moving the workspace of this computer to the online business and keeping the two linked.
// Every client is the caller's and must outlive the operation; none is closed here.
class AutomaticWorkspace
{
public:
    // The one-way first upload of a reviewed local workspace into an empty online business,
    // resumable; completes once the online business has verified the copy.
    static QCoro::Task<void> copy(SalesApi& local, SalesApi& online, Json preview, TransferProgress progress);

    // Signs the owner in to the online service; anyone else is refused.
    static QCoro::Task<void> signIn(SalesApi& online, QString identity, QString password, TransferProgress progress);

    // After an online owner sign-in: leaves, copies, links or syncs the local workspace; every
    // ApiException becomes a notice. `user` is the online snapshot's user record.
    static QCoro::Task<std::optional<QString>> synchronizeLocal(SalesApi& local, SalesApi& online, QString identity,
                                                                QString password, Json user,
                                                                TransferProgress progress);
    // The link this computer keeps once the online business `workspaceId` holds its copy: when
    // `destination` shows that copy with the revision it left, the link starts from there, so
    // the first sync asks only what changed online since.
    [[nodiscard]] static Json copyLinkBody(const Json& workspaceId, const Json& preview, const Json& destination);

    // The decision behind synchronizeLocal; passes failures on.
    static QCoro::Task<std::optional<QString>> adoptLocal(SalesApi& local, SalesApi& online, QString identity,
                                                          QString password, Json user, TransferProgress progress);
};
