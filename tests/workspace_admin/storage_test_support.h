#pragma once

// What the storage screens' tests share: a scripted service answering as both this computer's
// service (under /api) and the online one (under /nabru/api), and a sync whose steps the test
// drives through requests it holds.
#include "api/api_exception.h"
#include "api/sales_api.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "workspace_admin/storage/workspace_transfers.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

inline QString onlineRoute(const QString& path) { return QStringLiteral("/nabru/api") + path; }

// Scripts the online service's health answer, so `verifySharedService` passes, and its sign-in.
inline void scriptOnlineService(ScriptedRoutes& routes)
{
    Json health = jsonLiteral("{'product':'Nabru Radod ER','storage':'shared'}");
    health["publicBaseUrl"] = us(routes.server().onlineOrigin());
    routes.answer(onlineRoute(QStringLiteral("/health")), 200, jsonBody(health));
    routes.answer(onlineRoute(QStringLiteral("/auth/corvelo")), 200, "{\"ok\":true}");
}

// The index of the `nth` request (from 0) sent to the route, or -1.
inline int requestIndex(ScriptedRoutes& routes, const QString& route, int nth = 0)
{
    const auto& sent = routes.server().requests();
    for (int index = 0; index < sent.size(); ++index)
        if (ScriptedRoutes::routeOf(sent[index]) == route && nth-- == 0) return index;
    return -1;
}

inline Json bodyOf(const ReceivedRequest& request)
{
    return request.body.isEmpty() ? Json() : Json::parse(request.body.toStdString());
}

// A sync made by the screens in place of the real one. Its run posts one request to the online
// client's "/sync-step" (held or answered as the test scripts it), reports "Saving changed
// records", asks the conflicts callback when given a review, and stops as cancelled at the
// check points the real sync has: before it starts and after each step.
struct FakeSync : MergeSyncRun
{
    TransferProgress progress;
    SalesApi* local = nullptr;
    SalesApi* online = nullptr;
    WorkspaceConflicts conflicts;
    std::optional<Json> review;
    std::optional<Json> choices;
    std::optional<ApiException> failure;
    bool cancelled = false;
    bool started = false;

    QCoro::Task<Json> run() override { return script(this); }
    void cancel() override { cancelled = true; }

    static QCoro::Task<Json> script(FakeSync* sync)
    {
        sync->started = true;
        if (sync->cancelled) throw WorkspaceSyncCancelled();
        co_await sync->online->call(QStringLiteral("/sync-step"), QStringLiteral("POST"), Json::object());
        sync->progress(QStringLiteral("Saving changed records · 3 / 4 records checked"));
        if (sync->cancelled) throw WorkspaceSyncCancelled();
        if (sync->review) {
            std::optional<Json> chosen = co_await sync->conflicts(*sync->review);
            if (!chosen) throw WorkspaceSyncCancelled();
            sync->choices = std::move(chosen);
        }
        if (sync->failure) throw *sync->failure;
        sync->progress(QStringLiteral("Sync complete - 4 records saved, including 1 downloaded to this computer. "
                                      "Deletions are not copied."));
        co_return jsonLiteral("{'changed':4,'downloaded':1,'matched':0,'bytes':0}");
    }
};

// Makes FakeSyncs and keeps them for the test to look at; `prepare` sets each one up.
struct FakeSyncs
{
    std::vector<std::shared_ptr<FakeSync>> made;
    std::function<void(FakeSync&)> prepare;

    MergeSyncMaker maker()
    {
        return [this](TransferProgress progress, SalesApi& local, SalesApi& online, WorkspaceConflicts conflicts) {
            auto sync = std::make_shared<FakeSync>();
            sync->progress = std::move(progress);
            sync->local = &local;
            sync->online = &online;
            sync->conflicts = std::move(conflicts);
            if (prepare) prepare(*sync);
            made.push_back(sync);
            return std::shared_ptr<MergeSyncRun>(sync);
        };
    }
};
