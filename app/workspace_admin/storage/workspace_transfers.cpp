/*
 * Connects the storage screens' replaceable operations to the real sync and copy, and makes the
 * two kinds of client handle they use. Both handles are shared_ptrs and differ only in what
 * happens when the last holder lets go.
 */
#include "workspace_admin/storage/workspace_transfers.h"

#include "api/sales_api.h"
#include "workspace_admin/transfer/automatic_workspace.h"

namespace {

class RealSyncRun final : public MergeSyncRun
{
public:
    // Keeps references to both clients through the sync, so neither may be destroyed before this
    // object's run has ended.
    RealSyncRun(TransferProgress progress, SalesApi& local, SalesApi& online, WorkspaceConflicts conflicts)
        : m_sync(std::move(progress), local, online, std::move(conflicts))
    {
    }

    QCoro::Task<Json> run() override { return m_sync.run(); }
    void cancel() override { m_sync.cancel(); }

private:
    WorkspaceSync m_sync;
};

}  // namespace

WorkspaceTransfers WorkspaceTransfers::real()
{
    WorkspaceTransfers transfers;
    transfers.sync = [](TransferProgress progress, SalesApi& local, SalesApi& online, WorkspaceConflicts conflicts) {
        return std::shared_ptr<MergeSyncRun>(
            std::make_shared<RealSyncRun>(std::move(progress), local, online, std::move(conflicts)));
    };
    transfers.copy = [](SalesApi& local, SalesApi& online, Json preview, TransferProgress progress) {
        return AutomaticWorkspace::copy(local, online, std::move(preview), std::move(progress));
    };
    return transfers;
}

std::shared_ptr<SalesApi> ownClient(const QString& address)
{
    // The custom deleter replaces a plain `delete`, which could destroy the client inside one of
    // its own signals.
    return std::shared_ptr<SalesApi>(new SalesApi(address), [](SalesApi* client) {
        client->close();
        client->deleteLater();
    });
}

std::shared_ptr<SalesApi> borrowedClient(SalesApi& client)
{
    // The empty deleter leaves the lifetime with the caller: `client` must outlive every copy of
    // this pointer.
    return std::shared_ptr<SalesApi>(&client, [](SalesApi*) {});
}
