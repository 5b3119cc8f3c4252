#pragma once

#include "api/json.h"
#include "workspace_admin/transfer/workspace_sync.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class SalesApi;

// A two-way sync as the storage screens drive it: run once, cancel at any moment.
class MergeSyncRun
{
public:
    virtual ~MergeSyncRun() = default;
    virtual QCoro::Task<Json> run() = 0;
    virtual void cancel() = 0;
};

// Makes the sync between the two clients; both must outlive its run.
using MergeSyncMaker = std::function<std::shared_ptr<MergeSyncRun>(TransferProgress progress, SalesApi& local,
                                                                   SalesApi& online, WorkspaceConflicts conflicts)>;
// The first upload of a reviewed local workspace.
using WorkspaceCopy = std::function<QCoro::Task<void>(SalesApi& local, SalesApi& online, Json preview,
                                                      TransferProgress progress)>;

// The transfer operations the storage screens run: `WorkspaceSync` and `AutomaticWorkspace::copy`
// unless a test hands in its own.
struct WorkspaceTransfers
{
    MergeSyncMaker sync;
    WorkspaceCopy copy;

    [[nodiscard]] static WorkspaceTransfers real();
};

// A client of its own for `address`. Deleted from the event loop once the last holder lets go, so
// a coroutine resumed by one of its answers may drop it safely; closed first.
[[nodiscard]] std::shared_ptr<SalesApi> ownClient(const QString& address);
// The caller's client, held without owning it.
[[nodiscard]] std::shared_ptr<SalesApi> borrowedClient(SalesApi& client);
