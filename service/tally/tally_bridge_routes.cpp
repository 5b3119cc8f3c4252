/*
 * Serves the signed-in side of the bridge: its status, connection codes, disconnection, read jobs
 * and, on a manual clock, a simulated bridge. Each handler checks the caller's right first and
 * works on the workspace of the session, not one named in the request. A code made here leaves a
 * secret's hash waiting on the bridge until pairTallyBridge takes it. A client then posts a job
 * under its own requestId and asks for it until it has a final status; status reads, job posts and
 * job reads first settle the bridge's contact, so they act on its present state.
 */
#include "access/secure_random.h"
#include "access/sha256.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "http/request_limits.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "tally/bridge_jobs.h"
#include "tally/bridge_pairing.h"
#include "tally/tally_import.h"
#include "tally/tally_rights.h"
#include "tally/tally_world.h"

namespace {

constexpr auto kDefaultLabel = "Tally computer";
constexpr std::size_t kMostLabel = 60;
constexpr std::size_t kMostVersion = 20;
// The most one simulator call may move the clock.
constexpr std::int64_t kMostSteps = 1000;
// 2^53 = 9007199254740992, up to which a double holds every whole number exactly, so an id
// survives a client that reads JSON numbers as doubles.
constexpr std::int64_t kMostMasterId = std::int64_t(1) << 53;

constexpr auto kNotPaired = "Connect Nabru Bridge before reading from Tally.";
constexpr auto kJobUnknown = "This read is no longer known. Start a fresh read.";
constexpr auto kJobTaken = "This request id names another read. Start a fresh read.";

// ---- status and pairing ----------------------------------------------------------------------

void getBridge(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallyView(call);
    const auto& workspace = call.signedIn().workspaceId;
    // Kept outside the read below because it may write. Without it the status could still show a
    // program online after its heartbeats stopped.
    settleTallyBridgeContact(context.store, workspace, clock);
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return tallyBridgeStatus(db, workspace); }));
}

// The length is checked before the characters. A label with nothing visible in it is not refused
// but becomes the default.
std::string labelOf(const Json& body)
{
    const auto label = optionalText(body, "label", "Send the label as text.");
    const auto visible = visibleText(boundedText(label, kMostLabel, keepTo("the label", kMostLabel)));
    if (!visible) refuse("The label holds characters that cannot be shown.");
    return visible->empty() ? std::string(kDefaultLabel) : *visible;
}

// A fresh pairing secret replaces any code made before; only its hash is kept.
void postConnectionCode(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallyManage(call);
    const auto label = labelOf(call.bodyObject());
    const auto& user = call.signedIn();
    // 32 random bytes, answered below as 64 hex digits. The pairing hashes this same text, so its
    // form must not change on the way into the code.
    const auto secret = secureRandomHex(32);
    context.store.with([&](SqliteDb& db) {
        // Only the pending fields change, so a bridge already paired keeps working, credential
        // included, until the new code is used.
        auto bridge = tallyBridge(db, user.workspaceId).value_or(TallyBridge{});
        bridge.pendingSecretHash = toHex(sha256(secret));
        bridge.pendingClock = clock.stamp();
        // Read again at pairing, when the audit entry needs a name and the caller has no session.
        bridge.pendingBy = user.id;
        bridge.pendingLabel = label;
        putTallyBridge(db, user.workspaceId, bridge);
        recordAudit(db, user.workspaceId, &user, "tally.connection_code", label);
    });
    // This answer is the only place the secret appears in plain form, so it must not be cached.
    call.response.set_header("Cache-Control", "no-store");
    sendJson(call.response, Json{{"workspace", user.workspaceId},
                                 {"secret", secret},
                                 {"label", label},
                                 {"expiresInSeconds", kPairingSteps * DeliveryClock::kStepMillis / 1000}});
}

// Only the owner may remove the bridge; its jobs end cancelled with the connection.
void deleteBridge(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallyOwner(call);
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        const auto before = tallyBridge(db, user.workspaceId);
        // With no bridge stored nothing is written and the answer is the same, so the request can
        // be repeated.
        if (!before) return;
        // Starting from a fresh bridge drops the credential hash, any waiting code and the
        // permitted companies together; the old program's next heartbeat then gets 401.
        TallyBridge after;
        // The count goes on instead of starting over: disconnecting connection 4 stores 5, and the
        // next pairing makes 6. Starting again from 0 would give a later pairing a number that
        // older jobs may have been given under.
        after.connection = before->connection + 1;
        noteTallyBridgeChange(db, user.workspaceId, *before, after, clock);
        putTallyBridge(db, user.workspaceId, after);
        // Removing a bridge that only had a code waiting leaves no audit entry.
        if (before->paired) recordAudit(db, user.workspaceId, &user, "tally.bridge_disconnected", before->label);
    });
    sendJson(call.response, Json{{"ok", true}, {"paired", false}});
}

// The simulated bridge takes the code of this workspace.
void pasteCode(SqliteDb& db, const UserRow& user, const std::string& code, const DeliveryClock& clock,
               const std::string& today, TallyBridge& bridge)
{
    pairTallyBridge(db, user.workspaceId, tallyConnectionCodeContent(code), clock, today, bridge);
}

// A missing or null key keeps the current value, so a request changes just the flags it names. The
// text "true" is refused.
bool flagOf(const Json& body, const char* key, bool current)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return current;
    if (!it->is_boolean()) refuse(std::string("Send ") + key + " as true or false.");
    return it->get<bool>();
}

// Tests only (manual clock): what the bridge program would do on the Tally computer — take a
// pasted code, come online or go away, open or close Tally, choose a photo folder, report its
// version and the companies it may read — and the clock moved on.
void postSimulator(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    requireTallyView(call);
    const auto body = call.bodyObject();
    const auto& user = call.signedIn();
    const auto code = optionalText(body, "code", "Send the connection code as text.");
    const auto version = boundedText(optionalText(body, "version", "Send the version as text."), kMostVersion,
                                     keepTo("the version", kMostVersion));
    std::int64_t steps = 0;
    if (const auto advance = body.value("advance", Json()); !advance.is_null())
        steps = wholeNumber(advance, 0, kMostSteps, lowToHigh("Advance the clock by", 0, kMostSteps, " steps."));
    // Left unset when the key is absent, which keeps the stored list; an empty list is a value of
    // its own and permits no company.
    std::optional<std::vector<std::string>> permitted;
    if (const auto it = body.find("permittedCompanies"); it != body.end() && !it->is_null()) {
        if (!it->is_array() || it->size() > 50) refuse("Send permittedCompanies as a list of company GUIDs.");
        permitted.emplace();
        for (const auto& guid : *it) permitted->push_back(boundedText(textOf(guid, "Company GUIDs are texts."), kMaxShortText,
                                                                      keepTo("a company GUID", kMaxShortText)));
    }
    context.store.with([&](SqliteDb& db) {
        const auto stored = tallyBridge(db, user.workspaceId);
        // A code is the one thing that can start from nothing; without a stored bridge the other
        // fields have nothing to act on.
        if (!stored && code.empty()) refuse("No bridge has been paired with this workspace.", 404);
        const auto before = stored.value_or(TallyBridge{});
        auto bridge = before;
        // The code is taken before the flags because pairing turns online, tally and photosEnabled
        // on. A request with a code and "tally": false therefore ends paired with Tally closed;
        // the other way round the flag would be lost.
        if (!code.empty()) pasteCode(db, user, code, clock, context.today(), bridge);
        // A stored bridge may still be unpaired, after a disconnection or while its first code
        // waits.
        if (!bridge.paired && (body.contains("online") || body.contains("tally")))
            refuse("No bridge has been paired with this workspace.", 404);
        bridge.online = flagOf(body, "online", bridge.online);
        bridge.tally = flagOf(body, "tally", bridge.tally);
        bridge.photosEnabled = flagOf(body, "photosEnabled", bridge.photosEnabled);
        if (!version.empty()) bridge.version = version;
        if (permitted) bridge.permittedCompanies = *permitted;
        if (bridge.online) bridge.lastSeenAt = nowStamp();
        // `before` is the bridge as it stood ahead of the code and the flags, so the jobs see the
        // whole request as one change.
        noteTallyBridgeChange(db, user.workspaceId, before, bridge, clock);
        putTallyBridge(db, user.workspaceId, bridge);
    });
    // The clock moves only after the write, so the change counts from the old time and the steps
    // pass in the new state: "online": false with "advance": 5 gives five steps offline.
    const auto moved = clock.advance(steps);
    const auto status = context.store.read([&](SqliteDb& db) { return tallyBridgeStatus(db, user.workspaceId); });
    sendJson(call.response, Json{{"ok", true}, {"steps", moved}, {"bridge", status}});
}

// ---- jobs ------------------------------------------------------------------------------------

std::string companyNameOf(const Json& request)
{
    // The name is returned as it was sent; its visible form only serves to refuse a name that
    // shows nothing.
    const auto text = boundedText(textOf(request.value("company", Json()), "Name the Tally company as text."),
                                  kMaxShortText, keepTo("the company name", kMaxShortText));
    const auto visible = visibleText(text);
    if (!visible || visible->empty()) refuse("Name the Tally company to read.");
    return text;
}

// The operation object of a job, checked and in its own order of keys.
Json operationOf(const Json& body)
{
    // Rebuilt from checked fields alone, so unknown keys fall away. postJob compares this object
    // with the stored one to recognise a repeated request: leaving afterMasterId out and sending 0
    // give the same object and so the same job.
    const auto request = body.value("request", Json());
    if (!request.is_object()) refuse("Send the read as request, an object with its operation.");
    const auto operation = textOf(request.value("operation", Json()), "The operation is companies, catalogue or photos.");
    if (operation == "companies") return Json{{"operation", operation}};
    if (operation == "catalogue")
        return Json{{"operation", operation},
                    {"company", companyNameOf(request)},
                    {"afterMasterId", wholeNumber(request.value("afterMasterId", Json(0)), 0, kMostMasterId,
                                                  "Send afterMasterId as a whole number from 0.")}};
    if (operation == "photos") {
        const auto guid = tallyGuidOf(request.value("companyGuid", Json()), "Send companyGuid as the company's GUID.");
        const auto items = request.value("itemGuids", Json());
        if (!items.is_array() || items.empty() || items.size() > kMostPhotoItems)
            refuse(lowToHigh("Send", 1, kMostPhotoItems, " item GUIDs in itemGuids."));
        Json guids = Json::array();
        for (const auto& item : items) {
            // Compared in the form tallyGuidOf returns, which is also the form kept. The guids
            // stay in the caller's order.
            auto itemGuid = tallyGuidOf(item, "Item GUIDs are texts.");
            if (std::find(guids.begin(), guids.end(), Json(itemGuid)) != guids.end())
                refuse("An item appears twice in itemGuids.");
            guids.push_back(std::move(itemGuid));
        }
        return Json{{"operation", operation}, {"company", companyNameOf(request)}, {"companyGuid", guid}, {"itemGuids", guids}};
    }
    // refuse throws, so no path leaves here without a value.
    refuse("The operation is companies, catalogue or photos.");
}

// The body is checked in full before the store is touched. Finding and adding the job share one
// write, so two posts with the same id can't both make one.
void postJob(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallySync(call);
    const auto body = call.bodyObject();
    const auto id = tallyJobIdOf(body.value("requestId", Json()));
    const auto request = operationOf(body);
    const auto& user = call.signedIn();
    // Done before the job is made, so newTallyJob is given a bridge whose online state is up to
    // date.
    settleTallyBridgeContact(context.store, user.workspaceId, clock);
    const auto job = context.store.with([&](SqliteDb& db) {
        const auto bridge = tallyBridge(db, user.workspaceId);
        // Being paired is enough: a bridge that is offline still gets the job, which waits until
        // it is ready.
        if (!bridge || !bridge->paired) throw HttpError(409, kNotPaired);
        // The same request sent again is the same job.
        if (const auto before = findDocument(db, user.workspaceId, kTallyJobKind, id)) {
            // The same id with another request is a conflict, since answering the stored job would
            // return the result of a different read.
            if (before->body.value("request", Json()) != request) throw HttpError(409, kJobTaken);
            return before->body;
        }
        auto made = newTallyJob(id, request, *bridge, clock, user.id);
        putTallyJob(db, user.workspaceId, made);
        return made;
    });
    // A repeated post may find its job already completed and then gets the result at once. The job
    // from the write above is the fallback if it has been removed since.
    const auto settled = settledTallyJob(context.store, user.workspaceId, id, clock).value_or(job);
    sendJson(call.response, tallyJobAnswer(settled, settled.value("status", std::string("queued"))));
}

void getJob(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireTallySync(call);
    // The id from the path goes through the same check as the one in a posted body.
    const auto id = tallyJobIdOf(Json(call.params.at(0)));
    settleTallyBridgeContact(context.store, call.signedIn().workspaceId, clock);
    // Asking can also write: the call that first finds the job completed reads its result and
    // keeps it.
    const auto job = settledTallyJob(context.store, call.signedIn().workspaceId, id, clock);
    if (!job) throw HttpError(404, kJobUnknown);
    sendJson(call.response, tallyJobAnswer(*job, job->value("status", std::string())));
}

// Works whatever the job's status, so it needs no clock. Afterwards the id is free, and posting it
// again starts a new read.
void deleteJob(Call& call, ServiceContext& context)
{
    requireTallySync(call);
    const auto id = tallyJobIdOf(Json(call.params.at(0)));
    const auto& workspace = call.signedIn().workspaceId;
    // Looking and deleting in one write means that of two deletions of the same job one succeeds
    // and the other gets 404.
    const bool found = context.store.with([&](SqliteDb& db) {
        if (!findDocument(db, workspace, kTallyJobKind, id)) return false;
        deleteDocument(db, workspace, kTallyJobKind, id);
        return true;
    });
    if (!found) throw HttpError(404, kJobUnknown);
    sendJson(call.response, Json{{"ok", true}});
}

} // namespace

void addTallyBridgeRoutes(Router& router, ServiceContext& context)
{
    const auto clock = serviceClock(context);
    // The handlers hold `context` by reference, so it must outlive the router.
    router.add("GET", "/integrations/tally/bridge", [&context, clock](Call& call) { getBridge(call, context, *clock); });
    router.add("DELETE", "/integrations/tally/bridge", [&context, clock](Call& call) { deleteBridge(call, context, *clock); });
    router.add("POST", "/integrations/tally/bridge/connection-code",
               [&context, clock](Call& call) { postConnectionCode(call, context, *clock); });
    router.add("POST", "/integrations/tally/bridge/jobs", [&context, clock](Call& call) { postJob(call, context, *clock); });
    router.add("GET", "/integrations/tally/bridge/jobs/:id", [&context, clock](Call& call) { getJob(call, context, *clock); });
    router.add("DELETE", "/integrations/tally/bridge/jobs/:id", [&context](Call& call) { deleteJob(call, context); });
    // Only under --delivery-clock manual, which tests start the service with; not there at all otherwise.
    if (clock->manual())
        router.add("POST", "/integrations/tally/bridge/simulator",
                   [&context, clock](Call& call) { postSimulator(call, context, *clock); });
    // Registering these here means one call sets up the import and program routes along with the
    // signed-in ones.
    addTallyImportRoutes(router, context);
    addTallyBridgeProgramRoutes(router, context);
}
