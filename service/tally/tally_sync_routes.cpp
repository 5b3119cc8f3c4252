#include "access/rights.h"
#include "common/field_rules.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "tally/bridge_pairing.h"
#include "tally/tally_sync_queue.h"
#include "tally/tally_sync_rights.h"
#include "tally/tally_sync_runs.h"

namespace {

constexpr std::size_t kMaxGuidCharacters = 128;
constexpr std::size_t kMaxIdCharacters = 120;
constexpr std::size_t kMaxNameCharacters = 200;
constexpr std::size_t kMaxKindCharacters = 40;
constexpr auto kUnknownCompany = "This Tally company is not one your bridge may read. Choose it in Nabru Bridge first.";

TallySyncRights requireSync(const Call& call)
{
    const auto rights = tallySyncRights(call.signedIn());
    if (!rights.sync) refuse(kNoSync, 403);
    return rights;
}

// A bounded one-line text of the body; empty when missing or null.
std::string lineOf(const Json& body, const char* key, std::size_t most)
{
    const auto text = optionalText(body, key, std::string(key) + " must be text.");
    if (codePoints(text) > most) refuse(keepTo(key, most));
    const auto visible = visibleText(text);
    if (!visible) refuse("Send " + std::string(key) + " again: control characters cannot be read.");
    return *visible;
}

bool flagOf(const Json& body, const char* key, bool fallback)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) refuse(std::string(key) + " must be true or false.");
    return it->get<bool>();
}

// The company GUID of the path, as the bridge named it.
std::string guidOf(const Call& call)
{
    const auto& guid = call.params.at(0);
    const auto visible = visibleText(guid);
    if (guid.empty() || codePoints(guid) > kMaxGuidCharacters || !visible || *visible != guid)
        refuse("The Tally company in the address is not a company GUID.", 400);
    return guid;
}

SyncCompany knownCompany(ServiceContext& context, const Call& call)
{
    const auto guid = guidOf(call);
    const auto bridge = context.store.read([&](SqliteDb& db) { return syncBridge(db, call.signedIn().workspaceId); });
    const auto* company = bridge.company(guid);
    if (!company) refuse(kUnknownCompany, 404);
    return *company;
}

void getStatus(Call& call, ServiceContext& context)
{
    requireSync(call);
    settleTallyBridgeContact(context.store, call.signedIn().workspaceId, *serviceClock(context));
    const auto company = knownCompany(context, call);
    const auto& workspaceId = call.signedIn().workspaceId;
    const auto runs = syncRuns(context.store, *serviceClock(context), workspaceId, company);
    const auto [bridge, permission] = context.store.read([&](SqliteDb& db) {
        return std::make_pair(syncBridge(db, workspaceId), syncPermission(db, workspaceId, company.guid));
    });
    sendJson(call.response, Json{{"run", runs.run},
                                 {"permission", permissionJson(permission)},
                                 {"fastSupported", bridge.fastSupported},
                                 {"partySyncSupported", bridge.partySyncSupported}});
}

void startRun(Call& call, ServiceContext& context)
{
    requireSync(call);
    const auto company = knownCompany(context, call);
    const auto body = call.bodyObject();
    SyncStart start;
    start.requestId = bodyRequestId(body);
    if (codePoints(start.requestId) > kMaxIdCharacters) refuse(keepTo("requestId", kMaxIdCharacters));
    // The run takes the name of the company its GUID names.
    lineOf(body, "companyName", kMaxNameCharacters);
    start.mode = lineOf(body, "mode", kMaxKindCharacters);
    if (start.mode.empty()) start.mode = "both";
    if (start.mode != "both" && start.mode != "stock" && start.mode != "photos")
        refuse("mode is \"both\", \"stock\" or \"photos\".");
    start.full = flagOf(body, "full", false);
    if (!start.full && !flagOf(body, "delta", true)) refuse("A run is a full refresh or a delta sync.");
    start.pushOutbound = flagOf(body, "pushOutbound", true);
    start.syncVouchers = flagOf(body, "syncVouchers", true);
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, ReplayKey{user, "POST /catalogue/sync/" + company.guid, start.requestId},
                          [&] { return Json{{"run", startSyncRun(db, *clock, user, company, start)}}; });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void controlRun(Call& call, ServiceContext& context)
{
    requireSync(call);
    const auto company = knownCompany(context, call);
    const auto action = lineOf(call.bodyObject(), "action", kMaxKindCharacters);
    if (action != "pause" && action != "resume" && action != "cancel") refuse("action is \"pause\", \"resume\" or \"cancel\".");
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    const auto run = context.store.with([&](SqliteDb& db) {
        SqliteTransaction transaction(db);
        auto view = controlSyncRun(db, *clock, user, company, action);
        transaction.commit();
        return view;
    });
    sendJson(call.response, Json{{"run", run}});
}

void putPermission(Call& call, ServiceContext& context)
{
    const auto rights = requireSync(call);
    const auto company = knownCompany(context, call);
    const auto body = call.bodyObject();
    if (!body.contains("enabled")) refuse("enabled must be true or false.");
    lineOf(body, "companyName", kMaxNameCharacters);
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    const auto stored = context.store.with([&](SqliteDb& db) {
        const auto bridge = syncBridge(db, user.workspaceId);
        auto permission = syncPermission(db, user.workspaceId, company.guid);
        permission.enabled = flagOf(body, "enabled", permission.enabled);
        const bool fast = flagOf(body, "fast", permission.fast);
        if (fast && !permission.fast) {
            if (!rights.live) refuse(kNoLiveSync, 403);
            if (!bridge.fastSupported) refuse("Update Nabru Bridge to enable fast live sync.", 409);
        }
        permission.fast = fast;
        const bool parties = flagOf(body, "syncParties", permission.syncParties);
        if (parties && !permission.syncParties && !bridge.partySyncSupported)
            refuse("Update Nabru Bridge to sync Tally parties automatically.", 409);
        permission.syncParties = parties;
        SqliteTransaction transaction(db);
        storeSyncPermission(db, *clock, user.workspaceId, company, permission);
        recordAudit(db, user.workspaceId, &user, "tally.sync_permission_updated", company.name);
        transaction.commit();
        return permission;
    });
    sendJson(call.response, Json{{"permission", permissionJson(stored)}});
}

void getPendingSummary(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    const auto rights = tallySyncRights(user);
    if (!rights.view) refuse(kNoSyncSummary, 403);
    const auto& workspaceId = user.workspaceId;
    settleTallyBridgeContact(context.store, workspaceId, *serviceClock(context));
    const auto bridge = context.store.read([&](SqliteDb& db) { return syncBridge(db, workspaceId); });
    const auto* company = bridge.defaultCompany();
    SyncRuns runs{nullptr, nullptr};
    SyncPermission permission;
    if (company) {
        runs = syncRuns(context.store, *serviceClock(context), workspaceId, *company);
        permission = context.store.read([&](SqliteDb& db) { return syncPermission(db, workspaceId, company->guid); });
    }
    // Read after the runs: a push they stored has taken its items off the queue.
    const auto queue = tallyQueueOf(context.store, workspaceId);
    const auto viewer = queueViewer(context.store, user, rights);
    Json staged = Json::array(), attention = Json::array();
    for (const auto& entry : queue->staged)
        if (viewer.sees(*entry)) staged.push_back(viewer.item(*entry));
    for (const auto& entry : queue->attention)
        if (viewer.sees(*entry)) attention.push_back(viewer.item(*entry));
    const auto& last = runs.lastCompleted;
    sendJson(call.response,
             Json{{"bridgePaired", bridge.paired},
                  {"bridgeReady", bridge.ready},
                  {"bridgeRecentlySeen", bridge.recentlySeen},
                  {"bridgeVersion", bridge.version},
                  {"deltaSupported", bridge.deltaSupported},
                  {"defaultCompanyName", company ? company->name : std::string()},
                  {"defaultCompanyGuid", company ? company->guid : std::string()},
                  {"totalStaged", staged.size()},
                  {"attentionCount", attention.size()},
                  {"autoSync", permissionJson(permission)},
                  {"photosEnabled", bridge.photosEnabled},
                  {"activeRun", runs.active() ? runs.run : Json(nullptr)},
                  {"lastCompletedRun", last},
                  {"lastSyncedAt", last.is_object() ? last.value("finishedAt", Json(0)) : Json(0)},
                  {"stagedItems", std::move(staged)},
                  {"attentionItems", std::move(attention)}});
}

std::optional<QueueTarget> targetOf(const Json& body)
{
    QueueTarget target{lineOf(body, "productId", kMaxIdCharacters), lineOf(body, "recordId", kMaxIdCharacters)};
    if (target.productId.empty() && target.recordId.empty()) return std::nullopt;
    return target;
}

void discardStaged(Call& call, ServiceContext& context)
{
    const auto rights = requireSync(call);
    const auto body = call.bodyObject();
    const auto kind = lineOf(body, "kind", kMaxKindCharacters);
    if (kind.empty()) refuse("kind names what to discard: \"all\", \"attention\" or a staged item's kind.");
    const auto target = targetOf(body);
    if (kind != "all" && !target) refuse("Name the item to discard by its productId or recordId.");
    const auto& user = call.signedIn();
    const auto discarded = context.store.with([&](SqliteDb& db) {
        const auto viewer = queueViewer(db, user, rights);
        SqliteTransaction transaction(db);
        const auto count = discardQueued(db, user, viewer, kind, target);
        if (count > 0) recordAudit(db, user.workspaceId, &user, "tally.staged_discarded", countText(count, "change"));
        transaction.commit();
        return count;
    });
    sendJson(call.response, Json{{"discarded", discarded}});
}

void retryQueued(Call& call, ServiceContext& context)
{
    const auto rights = requireSync(call);
    const auto body = call.request.body.empty() ? Json::object() : call.bodyObject();
    const auto target = targetOf(body);
    const auto& user = call.signedIn();
    const auto retried = context.store.with([&](SqliteDb& db) {
        const auto viewer = queueViewer(db, user, rights);
        SqliteTransaction transaction(db);
        const auto count = retryAttention(db, user, viewer, target);
        if (count > 0) recordAudit(db, user.workspaceId, &user, "tally.attention_retried", countText(count, "item"));
        transaction.commit();
        return count;
    });
    sendJson(call.response, Json{{"retried", retried}});
}

} // namespace

void addTallySyncRoutes(Router& router, ServiceContext& context)
{
    // The literal paths first: a company GUID never takes their place.
    router.add("GET", "/catalogue/sync/pending-summary", [&context](Call& call) { getPendingSummary(call, context); });
    router.add("POST", "/catalogue/sync/discard-staged", [&context](Call& call) { discardStaged(call, context); });
    router.add("POST", "/catalogue/sync/retry-attention", [&context](Call& call) { retryQueued(call, context); });
    router.add("GET", "/catalogue/sync/:guid", [&context](Call& call) { getStatus(call, context); });
    router.add("POST", "/catalogue/sync/:guid", [&context](Call& call) { startRun(call, context); });
    router.add("POST", "/catalogue/sync/:guid/control", [&context](Call& call) { controlRun(call, context); });
    router.add("PUT", "/catalogue/sync/:guid/permission", [&context](Call& call) { putPermission(call, context); });
}
