#include "tally/tally_sync_runs.h"

#include "access/rights.h"
#include "catalogue/catalogue_article_fields.h"
#include "common/request_values.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "tally/tally_import.h"
#include "tally/tally_parties.h"
#include "tally/tally_sync_queue.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace {

constexpr auto kRunKind = "tally_sync_run";         // id: company GUID; the latest run
constexpr auto kCompletedKind = "tally_sync_done";  // id: company GUID; the last completed run
constexpr auto kPermissionKind = "tally_sync_permission";
constexpr auto kCounterKind = "tally_sync_counter"; // Tally's voucher numbers
constexpr std::int64_t kPushPerStep = 100;
constexpr std::int64_t kItemsPerStep = 2500;

std::int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool activeStatus(const std::string& status) { return status == "running" || status == "waiting" || status == "paused"; }

std::optional<Json> storedBody(SqliteDb& db, std::string_view workspaceId, const char* kind, std::string_view id)
{
    const auto found = findDocument(db, workspaceId, kind, id);
    if (!found || !found->body.is_object()) return std::nullopt;
    return found->body;
}

std::optional<Json> memoryBody(Store& store, std::string_view workspaceId, const char* kind, std::string_view id)
{
    const auto list = store.records().collection(workspaceId, kind);
    const auto found = list ? list->find(id) : nullptr;
    if (!found || !found->body.is_object()) return std::nullopt;
    return found->body;
}

std::int64_t integerAt(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

const Json& planIn(const Json& run)
{
    static const Json none = Json::array();
    const auto it = run.find("plan");
    return it != run.end() && it->is_array() ? *it : none;
}

std::int64_t totalSteps(const Json& plan)
{
    std::int64_t total = 0;
    for (const auto& stage : plan) total += stage.value("steps", std::int64_t(1));
    return total;
}

// Where a run stands on the clock: steps done, its status as the bridge leaves it.
struct Standing
{
    std::int64_t progress = 0;
    std::string status;
    std::size_t stage = 0; // index into the plan; the plan's size once done
};

Standing standingOf(const Json& run, const DeliveryClock& clock, bool ready)
{
    Standing standing;
    standing.status = storedText(run, "status");
    standing.progress = integerAt(run, "done");
    if (standing.status == "running" || standing.status == "waiting") {
        if (!ready) standing.status = "waiting";
        else {
            if (storedText(run, "status") == "running") standing.progress += clock.stepsSince(run.value("since", Json()));
            standing.status = "running";
        }
    }
    const auto& plan = planIn(run);
    const auto total = totalSteps(plan);
    if (activeStatus(standing.status) && standing.progress >= total) {
        // The last step waits while the company is still being read in.
        if (storedFlag(run, "reading") && total > 0) standing.progress = total - 1;
        else standing.status = "completed";
    }
    standing.progress = std::min(standing.progress, total);
    std::int64_t before = 0;
    standing.stage = plan.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        before += plan[i].value("steps", std::int64_t(1));
        if (standing.progress < before) {
            standing.stage = i;
            break;
        }
    }
    if (!activeStatus(standing.status) && standing.status != "completed") standing.stage = integerAt(run, "stageAt");
    return standing;
}

// Steps done within the plan's stage `index`.
std::int64_t stepsInto(const Json& plan, std::size_t index, std::int64_t progress)
{
    std::int64_t before = 0;
    for (std::size_t i = 0; i < index && i < plan.size(); ++i) before += plan[i].value("steps", std::int64_t(1));
    return std::max<std::int64_t>(0, progress - before);
}

// The run as the sync panel and the sync bar read it.
Json runView(const Json& run, const Standing& standing)
{
    const auto& plan = planIn(run);
    const bool finished = !activeStatus(standing.status);
    Json view{{"requestId", storedText(run, "requestId")},
              {"status", standing.status},
              {"stage", standing.status == "completed" ? std::string("done")
                        : standing.stage < plan.size() ? plan[standing.stage].value("stage", std::string())
                                                        : std::string("done")},
              {"companyGuid", storedText(run, "companyGuid")},
              {"companyName", storedText(run, "companyName")},
              {"mode", storedText(run, "mode")},
              {"delta", storedFlag(run, "delta")},
              {"incremental", storedFlag(run, "incremental")},
              {"scheduled", storedFlag(run, "scheduled")},
              {"outboundTotal", integerAt(run, "outboundTotal")},
              {"snapshot", run.value("snapshot", Json::object())},
              {"counts", run.value("counts", Json::object())},
              {"startedAt", integerAt(run, "startedAt")},
              {"warnings", run.value("warnings", Json::array())}};
    if (!finished) {
        // The push shows its progress before its outcome is stored.
        if (view["stage"] == "pushing" && !storedFlag(run, "pushed")) {
            const auto outbound = integerAt(run, "outboundTotal");
            view["counts"]["pushed"] = std::min(outbound, stepsInto(plan, standing.stage, standing.progress) * kPushPerStep);
        }
        if (standing.progress > 0)
            view["etaSeconds"] = (totalSteps(plan) - standing.progress) * DeliveryClock::kStepMillis / 1000;
    } else {
        view["finishedAt"] = integerAt(run, "finishedAt");
        view["durationMs"] = integerAt(run, "durationMs");
    }
    if (const auto error = storedText(run, "error"); !error.empty()) view["error"] = error;
    return view;
}

Json planOf(const SyncStart& start, const SyncBridge& bridge, std::int64_t stockItems,
            const SyncPermission& permission, std::int64_t outbound)
{
    Json plan = Json::array();
    const auto add = [&](const char* stage, std::int64_t steps) { plan.push_back(Json{{"stage", stage}, {"steps", steps}}); };
    if (start.pushOutbound) add("pushing", std::max<std::int64_t>(1, (outbound + kPushPerStep - 1) / kPushPerStep));
    for (const auto* stage : {"companies", "voucher-types", "godowns", "sales-ledgers", "state"}) add(stage, 1);
    if (start.mode != "photos") {
        add("stock", start.full ? std::max<std::int64_t>(1, (stockItems + kItemsPerStep - 1) / kItemsPerStep) : 1);
        add("balances", 1);
    }
    if (start.syncVouchers) add("vouchers", 1);
    if (!start.full && permission.syncParties && bridge.partySyncSupported) add("parties", 1);
    if (start.mode != "stock" && bridge.photosEnabled) {
        add("photo-scan", 1);
        add("photos", 1);
    }
    return plan;
}

std::string nextVoucherNumber(SqliteDb& db, std::string_view workspaceId, const std::string& now)
{
    auto counter = storedBody(db, workspaceId, kCounterKind, "vouchers").value_or(Json::object());
    const auto next = integerAt(counter, "last") + 1;
    counter["last"] = next;
    putDocument(db, workspaceId, kCounterKind, "vouchers", counter, now);
    auto digits = std::to_string(next);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return "TS/" + digits;
}

// Pushes what the run took with it: each item Tally accepts leaves the queue, one whose party is
// no ledger of the company waits for attention.
void pushOutbound(SqliteDb& db, std::string_view workspaceId, Json& run, const std::string& now)
{
    const auto queue = tallyQueueOf(db, workspaceId);
    const auto ledgers = syncLedgers(db, workspaceId, storedText(run, "companyGuid"));
    std::set<std::string> taken;
    for (const auto& key : run.value("outbound", Json::array()))
        if (key.is_string()) taken.insert(key.get<std::string>());
    auto& counts = run["counts"];
    std::int64_t pushed = 0, failed = 0, orders = 0, vouchers = 0;
    auto& warnings = run["warnings"];
    for (const auto& entry : queue->staged) {
        if (!taken.count(queueKey(*entry))) continue;
        PushOutcome outcome;
        const auto& record = entry->document->body;
        const auto party = storedText(record, "company");
        const auto customer = entry->source == QueueSource::article
                                  ? std::nullopt
                                  : findDocument(db, workspaceId, "customer", storedText(record, "leadId"));
        auto voucherType = storedText(record, "tallyVoucherType");
        if (voucherType.empty()) voucherType = entry->source == QueueSource::order ? "Sales Order" : "Sales";
        if (entry->source != QueueSource::article && !ledgers.knows(customer ? customer->body : Json(), party)) {
            outcome.message = "The party " + (party.empty() ? std::string("of this voucher") : "\"" + party + "\"") +
                              " is not a ledger in " + storedText(run, "companyName") +
                              ". Create it in Tally or import parties, then retry.";
        } else if (entry->source != QueueSource::article && !ledgers.voucherTypeKnown(voucherType)) {
            outcome.message = storedText(run, "companyName") + " has no voucher type \"" + voucherType +
                              "\". Create it in Tally or queue the voucher with a type Tally holds, then retry.";
        } else {
            outcome.pushed = true;
            if (entry->source != QueueSource::article) outcome.voucherNumber = nextVoucherNumber(db, workspaceId, now);
        }
        if (!settlePushed(db, workspaceId, *entry, outcome, now)) continue;
        if (!outcome.pushed) {
            ++failed;
            const auto name = storedText(record, entry->source == QueueSource::article ? "name" : "number");
            warnings.push_back(name + ": " + outcome.message);
            continue;
        }
        ++pushed;
        if (entry->source == QueueSource::order) ++orders;
        if (entry->source == QueueSource::voucher) ++vouchers;
    }
    counts["pushed"] = pushed;
    counts["pushFailed"] = failed;
    counts["saleOrdersSynced"] = orders;
    counts["saleBooksSynced"] = vouchers;
    run["pushed"] = true;
}

// Every counter a finished run reports, 0 for a stage it did not go through.
void fillCounts(Json& run)
{
    auto& counts = run["counts"];
    for (const auto* key : {"imported", "updated", "unchanged", "review", "balances", "photosAdded", "photosUpdated",
                            "photosUnchanged", "photosSkipped", "partiesImported", "partiesUpdated"})
        if (!counts.contains(key)) counts[key] = 0;
}

// The workspace's owner: a run reads Tally into the catalogue and the customers for the
// workspace, whoever started it (a scheduled run has no starter).
std::optional<UserRow> workspaceOwner(SqliteDb& db, std::string_view workspaceId)
{
    for (auto& user : listUsers(db, workspaceId))
        if (isOwner(user) && user.active) return user;
    return std::nullopt;
}

// Stock items a status read takes into the catalogue at most: a company of 20,000 read in one
// write held every other request of the workspace for seconds.
constexpr std::size_t kStageItemsPerRead = 500;

// Adds one read's counts of the catalogue to the run's.
void addCounts(Json& counts, const char* key, std::int64_t value)
{
    counts[key] = integerAt(counts, key) + value;
}

// Reads what the stages before `reached` (an index into the plan) read from Tally, each once:
// the stock items into the catalogue, their quantities, the parties into the customers, the
// items' photos onto their articles. The stock stages go on where the last read stopped, a batch
// at a time; false while some of them is left for the next read.
bool readPassedStages(SqliteDb& db, std::string_view workspaceId, Json& run, std::size_t reached)
{
    const auto plan = planIn(run);
    if (!run["read"].is_object()) run["read"] = Json::object();
    auto& read = run["read"];
    const auto due = [&](const char* stage) {
        for (std::size_t i = 0; i < plan.size() && i < reached; ++i)
            if (plan[i].value("stage", "") == stage) return !storedFlag(read, stage);
        return false;
    };
    if (!due("stock") && !due("balances") && !due("parties") && !due("photos")) return true;
    const auto owner = workspaceOwner(db, workspaceId);
    if (!owner) return true;
    const auto guid = storedText(run, "companyGuid");
    const auto today = nowStamp().substr(0, 10);
    auto& counts = run["counts"];
    if (due("stock")) {
        const auto stock = syncTallyCatalogue(db, *owner, guid, true, false, storedFlag(run, "full"), today,
                                              integerAt(read, "stockAfter"), kStageItemsPerRead);
        addCounts(counts, "imported", stock.imported);
        addCounts(counts, "updated", stock.updated);
        addCounts(counts, "unchanged", stock.unchanged);
        addCounts(counts, "review", stock.review);
        if (stock.nextAfterMasterId) {
            read["stockAfter"] = *stock.nextAfterMasterId;
            return false;
        }
        read.erase("stockAfter");
        read["stock"] = true;
        const auto imported = integerAt(counts, "imported");
        const auto updated = integerAt(counts, "updated");
        if (imported + updated > 0)
            recordAudit(db, workspaceId, nullptr, "tally.catalogue_synced",
                        std::to_string(imported) + " new · " + std::to_string(updated) + " updated from " +
                            storedText(run, "companyName"));
    }
    if (due("balances")) {
        const auto stock = syncTallyCatalogue(db, *owner, guid, false, true, false, today,
                                              integerAt(read, "balancesAfter"), kStageItemsPerRead);
        addCounts(counts, "balances", stock.balances);
        if (stock.nextAfterMasterId) {
            read["balancesAfter"] = *stock.nextAfterMasterId;
            return false;
        }
        read.erase("balancesAfter");
        read["balances"] = true;
    }
    if (due("photos")) {
        const auto photos = syncTallyPhotos(db, *owner, guid);
        counts["photosAdded"] = photos.value("added", std::int64_t(0));
        counts["photosUpdated"] = photos.value("updated", std::int64_t(0));
        counts["photosUnchanged"] = photos.value("unchanged", std::int64_t(0));
        counts["photosSkipped"] = photos.value("skipped", std::int64_t(0));
        read["photos"] = true;
    }
    if (due("parties")) {
        const auto parties = syncTallyParties(db, *owner, guid);
        counts["partiesImported"] = parties.imported;
        counts["partiesUpdated"] = parties.updated;
        read["parties"] = true;
        if (parties.imported + parties.updated > 0)
            recordAudit(db, workspaceId, nullptr, "tally.parties_synced",
                        std::to_string(parties.imported) + " new · " + std::to_string(parties.updated) +
                            " updated from " + storedText(run, "companyName"));
    }
    return true;
}

// Stores what the clock moved since the run was last stored; true when it changed anything.
bool settle(SqliteDb& db, const DeliveryClock& clock, std::string_view workspaceId, const SyncBridge& bridge,
            const SyncCompany& company, Json& run)
{
    // Where the clock alone has the run: a read left over is caught up below.
    auto onClock = run;
    onClock.erase("reading");
    const auto standing = standingOf(onClock, clock, bridge.ready);
    const auto stored = storedText(run, "status");
    if (!activeStatus(stored)) return false;
    if (standing.status == stored && standing.stage == std::size_t(integerAt(run, "stageAt")) &&
        !storedFlag(run, "reading"))
        return false;
    const auto now = nowStamp();
    run["done"] = standing.progress;
    run["since"] = clock.stamp();
    run["stageAt"] = standing.stage;
    run["status"] = standing.status;
    const auto& plan = planIn(run);
    const bool pushes = !plan.empty() && plan[0].value("stage", "") == "pushing";
    if (!storedFlag(run, "pushed") && pushes && standing.stage > 0)
        pushOutbound(db, workspaceId, run, now);
    if (standing.status == "running" || standing.status == "completed") {
        if (readPassedStages(db, workspaceId, run, standing.stage)) run.erase("reading");
        else {
            run["reading"] = true;
            // The clock has passed the last stage, but the company is not read through yet.
            if (standing.status == "completed") run["status"] = "running";
        }
    }
    if (run["status"] == "completed") {
        fillCounts(run);
        const auto finished = nowMillis();
        run["finishedAt"] = finished;
        run["durationMs"] = std::max<std::int64_t>(0, finished - integerAt(run, "startedAt"));
        run["finishedClock"] = clock.stamp();
        putDocument(db, workspaceId, kCompletedKind, company.guid, run, now);
    }
    putDocument(db, workspaceId, kRunKind, company.guid, run, now);
    return true;
}

Json newRun(SqliteDb& db, const DeliveryClock& clock, std::string_view workspaceId, const SyncBridge& bridge,
            const SyncCompany& company, const SyncStart& start, bool scheduled, const std::string& by)
{
    const auto queue = tallyQueueOf(db, workspaceId);
    Json outbound = Json::array();
    if (start.pushOutbound)
        for (const auto& entry : queue->staged)
            if (start.syncVouchers || entry->source == QueueSource::article) outbound.push_back(queueKey(*entry));
    const auto permission = syncPermission(db, workspaceId, company.guid);
    const auto outboundTotal = std::int64_t(outbound.size());
    const auto stockItems = syncStockItems(db, workspaceId, company);
    const auto plan = planOf(start, bridge, stockItems, permission, outboundTotal);
    return Json{{"requestId", start.requestId},
                {"companyGuid", company.guid},
                // The company the GUID names, whatever name the request carried.
                {"companyName", company.name},
                {"mode", start.mode},
                {"full", start.full},
                {"delta", !start.full},
                {"incremental", !start.full},
                {"pushOutbound", start.pushOutbound},
                {"syncVouchers", start.syncVouchers},
                {"scheduled", scheduled},
                {"requestedBy", by},
                {"startedAt", nowMillis()},
                {"status", bridge.ready ? "running" : "waiting"},
                {"done", 0},
                {"since", clock.stamp()},
                {"stageAt", 0},
                {"plan", plan},
                {"outbound", std::move(outbound)},
                {"outboundTotal", outboundTotal},
                {"snapshot", Json{{"count", stockItems}}},
                {"counts", Json::object()},
                {"warnings", Json::array()},
                {"pushed", !start.pushOutbound}};
}

// A scheduled run is due once its interval has passed since the permission was set and since
// the last run finished.
bool scheduledDue(const DeliveryClock& clock, const std::optional<Json>& permission, const std::optional<Json>& run)
{
    if (!permission) return false;
    const bool fast = storedFlag(*permission, "fast");
    if (!fast && !storedFlag(*permission, "enabled")) return false;
    if (run && activeStatus(storedText(*run, "status"))) return false;
    const auto every = fast ? kFastEverySteps : kScheduledEverySteps;
    if (clock.stepsSince(permission->value("clock", Json())) < every) return false;
    return !run || clock.stepsSince(run->value("finishedClock", run->value("since", Json()))) >= every;
}

SyncStart scheduledStart(const SyncBridge& bridge, const SyncCompany& company, const DeliveryClock& clock)
{
    const auto stamp = clock.stamp();
    return SyncStart{"scheduled-" + company.guid + "-" + std::to_string(stamp.value("start", std::int64_t(0))),
                     bridge.photosEnabled ? "both" : "stock", false, true, true};
}

} // namespace

bool SyncRuns::active() const { return run.is_object() && activeStatus(storedText(run, "status")); }

SyncPermission syncPermission(SqliteDb& db, std::string_view workspaceId, std::string_view guid)
{
    const auto stored = storedBody(db, workspaceId, kPermissionKind, guid);
    if (!stored) return {};
    return SyncPermission{storedFlag(*stored, "enabled"), storedFlag(*stored, "fast"), storedFlag(*stored, "syncParties")};
}

Json permissionJson(const SyncPermission& permission)
{
    return Json{{"enabled", permission.enabled}, {"fast", permission.fast}, {"syncParties", permission.syncParties}};
}

SyncRuns syncRuns(Store& store, const DeliveryClock& clock, std::string_view workspaceId, const SyncCompany& company)
{
    const auto bridge = store.read([&](SqliteDb& db) { return syncBridge(db, workspaceId); });
    auto run = memoryBody(store, workspaceId, kRunKind, company.guid);
    const auto permission = memoryBody(store, workspaceId, kPermissionKind, company.guid);
    const bool moved = run && activeStatus(storedText(*run, "status")) && [&] {
        if (storedFlag(*run, "reading")) return true;
        const auto standing = standingOf(*run, clock, bridge.ready);
        return standing.status != storedText(*run, "status") || standing.stage != std::size_t(integerAt(*run, "stageAt"));
    }();
    if (moved || (bridge.ready && scheduledDue(clock, permission, run))) {
        store.with([&](SqliteDb& db) {
            const auto live = syncBridge(db, workspaceId);
            auto current = storedBody(db, workspaceId, kRunKind, company.guid);
            SqliteTransaction transaction(db);
            if (current) settle(db, clock, workspaceId, live, company, *current);
            if (live.ready && scheduledDue(clock, storedBody(db, workspaceId, kPermissionKind, company.guid), current)) {
                const auto started = newRun(db, clock, workspaceId, live, company, scheduledStart(live, company, clock),
                                            true, "Scheduled sync");
                putDocument(db, workspaceId, kRunKind, company.guid, started, nowStamp());
                recordAudit(db, workspaceId, nullptr, "tally.sync_started", company.name + " · scheduled");
            }
            transaction.commit();
        });
        run = memoryBody(store, workspaceId, kRunKind, company.guid);
    }
    SyncRuns runs{nullptr, nullptr};
    if (run) runs.run = runView(*run, standingOf(*run, clock, bridge.ready));
    if (const auto completed = memoryBody(store, workspaceId, kCompletedKind, company.guid))
        runs.lastCompleted = runView(*completed, standingOf(*completed, clock, bridge.ready));
    return runs;
}

Json startSyncRun(SqliteDb& db, const DeliveryClock& clock, const UserRow& user, const SyncCompany& company,
                  const SyncStart& start)
{
    const auto& workspaceId = user.workspaceId;
    const auto bridge = syncBridge(db, workspaceId);
    if (!bridge.paired) refuse("Pair Nabru Bridge with this workspace before you sync.", 409);
    auto current = storedBody(db, workspaceId, kRunKind, company.guid);
    if (current) {
        settle(db, clock, workspaceId, bridge, company, *current);
        const auto status = storedText(*current, "status");
        if (activeStatus(status)) {
            if (!storedFlag(*current, "scheduled"))
                refuse("A sync of " + company.name + " is already running. Pause or cancel it first.", 409);
            // A run the service started by itself gives way to the one asked for.
            (*current)["status"] = "cancelled";
            (*current)["error"] = "Replaced by a sync started by " + user.name + ".";
        }
    }
    auto run = newRun(db, clock, workspaceId, bridge, company, start, false, user.name);
    putDocument(db, workspaceId, kRunKind, company.guid, run, nowStamp());
    recordAudit(db, workspaceId, &user, "tally.sync_started",
                company.name + (start.full ? " · full refresh" : " · delta sync"));
    return runView(run, standingOf(run, clock, bridge.ready));
}

Json controlSyncRun(SqliteDb& db, const DeliveryClock& clock, const UserRow& user, const SyncCompany& company,
                    std::string_view action)
{
    const auto& workspaceId = user.workspaceId;
    const auto bridge = syncBridge(db, workspaceId);
    auto run = storedBody(db, workspaceId, kRunKind, company.guid);
    if (run) settle(db, clock, workspaceId, bridge, company, *run);
    if (!run || !activeStatus(storedText(*run, "status"))) refuse("No sync of " + company.name + " is running.", 409);
    auto& stored = *run;
    const auto status = storedText(stored, "status");
    const auto standing = standingOf(stored, clock, bridge.ready);
    if (action == "pause") {
        if (status == "paused") return runView(stored, standing);
        stored["done"] = standing.progress;
        stored["stageAt"] = standing.stage;
        stored["status"] = "paused";
    } else if (action == "resume") {
        if (status != "paused") return runView(stored, standing);
        stored["status"] = bridge.ready ? "running" : "waiting";
    } else {
        stored["done"] = standing.progress;
        stored["status"] = "cancelled";
        const auto finished = nowMillis();
        stored["finishedAt"] = finished;
        stored["durationMs"] = std::max<std::int64_t>(0, finished - integerAt(stored, "startedAt"));
        stored["finishedClock"] = clock.stamp();
    }
    stored["since"] = clock.stamp();
    putDocument(db, workspaceId, kRunKind, company.guid, stored, nowStamp());
    recordAudit(db, workspaceId, &user, "tally.sync_" + std::string(action == "pause" ? "paused" : action == "resume" ? "resumed" : "cancelled"),
                company.name);
    return runView(stored, standingOf(stored, clock, bridge.ready));
}

void storeSyncPermission(SqliteDb& db, const DeliveryClock& clock, std::string_view workspaceId,
                         const SyncCompany& company, const SyncPermission& permission)
{
    auto stored = permissionJson(permission);
    stored["companyName"] = company.name;
    stored["clock"] = clock.stamp();
    putDocument(db, workspaceId, kPermissionKind, company.guid, stored, nowStamp());
}

void seedLastSyncRun(SqliteDb& db, std::string_view workspaceId, const std::string& today, const Json& warnings)
{
    const auto bridge = syncBridge(db, workspaceId);
    const auto* company = bridge.defaultCompany();
    if (!company || storedBody(db, workspaceId, kCompletedKind, company->guid)) return;
    const auto stockItems = syncStockItems(db, workspaceId, *company);
    // Milliseconds of 06:30 UTC on `today` ("YYYY-MM-DD").
    const auto year = std::stoi(today.substr(0, 4)), month = std::stoi(today.substr(5, 2)), day = std::stoi(today.substr(8, 2));
    const auto days = std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                            std::chrono::day(unsigned(day)));
    const std::int64_t finished =
        std::chrono::duration_cast<std::chrono::milliseconds>((days + std::chrono::hours(6) + std::chrono::minutes(30))
                                                                  .time_since_epoch())
            .count();
    constexpr std::int64_t kDuration = 48'600;
    Json run{{"requestId", "sync-" + today + "-morning"},
             {"companyGuid", company->guid},
             {"companyName", company->name},
             {"mode", bridge.photosEnabled ? "both" : "stock"},
             {"full", false},
             {"delta", true},
             {"incremental", true},
             {"scheduled", false},
             {"requestedBy", "Harish Mehta"},
             {"startedAt", finished - kDuration},
             {"status", "completed"},
             {"plan", Json::array()},
             {"outboundTotal", 9},
             {"snapshot", Json{{"count", stockItems}}},
             {"counts", Json{{"pushed", 9 - std::int64_t(warnings.size())},
                             {"pushFailed", std::int64_t(warnings.size())},
                             {"imported", 2},
                             {"updated", 14},
                             {"unchanged", 0},
                             {"review", 1},
                             {"balances", stockItems},
                             {"photosAdded", 3},
                             {"photosUpdated", 1},
                             {"photosUnchanged", 0},
                             {"photosSkipped", 0},
                             {"saleOrdersSynced", 4},
                             {"saleBooksSynced", 3},
                             {"partiesImported", 0},
                             {"partiesUpdated", 0}}},
             {"warnings", warnings},
             {"pushed", true},
             {"finishedAt", finished},
             {"durationMs", kDuration}};
    const auto stamp = today + "T06:30:00.000Z";
    putDocument(db, workspaceId, kCompletedKind, company->guid, run, stamp);
    putDocument(db, workspaceId, kRunKind, company->guid, run, stamp);
}
