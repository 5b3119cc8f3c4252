/*
 * Pairs a bridge with a workspace and tracks whether the paired program is still in contact.
 * Pairing checks the connection code, changes the bridge inside one store write and answers a
 * random credential, of which the bridge keeps only the SHA-256 hash; heartbeats and goodbyes are
 * then matched against that hash. Contact is counted in clock steps, and settleTallyBridgeContact
 * marks the bridge offline once too many have gone by. Wherever the online state changes,
 * noteTallyBridgeChange gets the bridge before and after in the same write, so its jobs follow;
 * pairTallyBridge leaves that to its caller.
 */
#include "tally/bridge_pairing.h"

#include "access/accounts.h"
#include "access/password_hash.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "access/sign_in_throttle.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customisation/pack_signature.h"
#include "demo/demo_tally.h"
#include "http/request_limits.h"
#include "http/router.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "tally/bridge_jobs.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

constexpr auto kDefaultLabel = "Tally computer";
// What pairing sets first; postPair replaces it when the program names its own version.
constexpr auto kSimulatedVersion = "0.8.1";
constexpr auto kCodePrefix = "NABRU1.";
constexpr std::size_t kMostCode = 4096;
constexpr std::size_t kMostVersion = 20;
constexpr std::size_t kMostWorkspaceId = 100;
// 32 random bytes as hex digits. credentialOf insists on this exact length, so the two must change
// together.
constexpr std::size_t kCredentialHex = 64;
// One answer for a missing, malformed or wrong credential and for an unpaired workspace, so a
// caller can't tell which it was.
constexpr auto kNotConnected =
    "This bridge is no longer connected to the workspace. Create a new connection code in Nabru and start the bridge with it.";

// Only a bridge with a credential can lapse: one paired by the simulator sends no heartbeats and
// would otherwise drop offline by itself. With a limit of 5 steps, a last contact at step 100
// still counts at 104 and has lapsed at 105.
bool lapsed(const std::optional<TallyBridge>& bridge, const DeliveryClock& clock)
{
    return bridge && bridge->paired && bridge->online && !bridge->credentialHash.empty() &&
           clock.stepsSince(bridge->contactClock) >= kBridgeContactSteps;
}

// Wrong codes are counted against the workspace the code names and the caller's address.
std::string throttleKey(const std::string& workspace) { return "tally-bridge:" + workspace; }

// Runs before the code is judged, so even a right code has to wait while the key is held back.
void holdBack(SignInThrottle& throttle, const Call& call, const std::string& key)
{
    const auto wait = throttle.refusal(key, call.request.remote_addr);
    if (!wait) return;
    call.response.set_header("Retry-After", std::to_string(*wait));
    throw HttpError(429, "Too many failed connection attempts. Try again in " + countText(*wait, "second") + ".");
}

// An empty version passes and leaves the one set by pairing. "1.2.10" passes, "1.2b" is refused.
std::string versionOf(const Json& body)
{
    const auto version = boundedText(optionalText(body, "version", "Send the version as text."), kMostVersion,
                                     keepTo("the version", kMostVersion));
    if (!std::all_of(version.begin(), version.end(), [](char c) { return std::isdigit((unsigned char)c) || c == '.'; }))
        refuse("Send the version as numbers between dots.");
    return version;
}

// "Authorization: Bearer <64 hex digits>"; anything else is no credential of ours.
std::string credentialOf(const Call& call)
{
    constexpr std::string_view kBearer = "Bearer ";
    const auto header = call.request.get_header_value("Authorization");
    // The header must be exactly 7 + 64 = 71 characters, and the scheme is matched with its case.
    if (header.size() != kBearer.size() + kCredentialHex || header.rfind(kBearer, 0) != 0)
        throw HttpError(401, kNotConnected);
    // Kept as sent: the hash is taken over the text, so the same digits in another case would not
    // match.
    const auto credential = header.substr(kBearer.size());
    if (!std::all_of(credential.begin(), credential.end(), [](char c) { return std::isxdigit((unsigned char)c); }))
        throw HttpError(401, kNotConnected);
    return credential;
}

void postPair(Call& call, ServiceContext& context, SignInThrottle& throttle, const DeliveryClock& clock)
{
    const auto body = call.bodyObject();
    const auto code = textOf(body.value("code", Json()), "Send the connection code as text.");
    const auto version = versionOf(body);
    // An unreadable code is not refused at once but leaves this empty, so it passes the throttle
    // below and is counted like a wrong secret.
    std::optional<Json> content;
    try {
        content = tallyConnectionCodeContent(code);
    } catch (const HttpError&) {
    }
    const auto workspace = content ? (*content)["workspace"].get<std::string>() : std::string();
    // Cut to 100 characters, so a long name in a code can't make a long key. Unreadable codes
    // share the key with the empty name.
    const auto key = throttleKey(workspace.substr(0, kMostWorkspaceId));
    holdBack(throttle, call, key);
    const auto credential = secureRandomHex(kCredentialHex / 2);
    std::string label;
    try {
        if (!content || workspace.empty() || workspace.size() > kMostWorkspaceId) throw HttpError(403, kBridgeCodeNotValid);
        label = context.store.with([&](SqliteDb& db) {
            const auto named = findWorkspace(db, workspace);
            if (!named) throw HttpError(403, kBridgeCodeNotValid);
            const auto before = tallyBridge(db, workspace).value_or(TallyBridge{});
            auto bridge = before;
            pairTallyBridge(db, workspace, *content, clock, context.today(), bridge);
            // Must follow pairTallyBridge, which clears both the hash and the contact clock; set
            // earlier, they would be lost and the first heartbeat refused.
            bridge.credentialHash = toHex(sha256(credential));
            bridge.contactClock = clock.stamp();
            bridge.lastSeenAt = nowStamp();
            if (!version.empty()) bridge.version = version;
            noteTallyBridgeChange(db, workspace, before, bridge, clock);
            putTallyBridge(db, workspace, bridge);
            // The caller has no session, so the entry names whoever made the code, or nobody when
            // that user is not found.
            const auto maker = findUser(db, before.pendingBy);
            recordAudit(db, workspace, maker ? &*maker : nullptr, "tally.bridge_paired", bridge.label);
            return named->name;
        });
    } catch (const HttpError& error) {
        // An expired code (410) is not counted, since its secret was right.
        if (error.status() == 403) throttle.failed(key, call.request.remote_addr);
        throw;
    }
    throttle.succeeded(key);
    call.response.set_header("Cache-Control", "no-store");
    sendJson(call.response, Json{{"credential", credential},
                                 {"workspace", workspace},
                                 {"workspaceLabel", label},
                                 {"heartbeatSeconds", kBridgeHeartbeatSeconds}});
}

// A heartbeat (`online`) or the program's goodbye, from the program holding the credential.
void postContact(Call& call, ServiceContext& context, const DeliveryClock& clock, bool online)
{
    const auto body = call.bodyObject();
    const auto workspace = boundedText(textOf(body.value("workspace", Json()), "Send the workspace as text."),
                                       kMostWorkspaceId, keepTo("the workspace", kMostWorkspaceId));
    const auto hash = toHex(sha256(credentialOf(call)));
    const bool known = context.store.with([&](SqliteDb& db) {
        const auto before = tallyBridge(db, workspace);
        // A bridge paired without a program has an empty hash and is turned away before the
        // comparison.
        if (!before || !before->paired || before->credentialHash.empty() ||
            !constantTimeEqual(hash, before->credentialHash))
            return false;
        auto after = *before;
        // A heartbeat after a lapse brings the bridge back online without a new pairing, as the
        // credential outlives the silence.
        after.online = online;
        if (online) {
            after.contactClock = clock.stamp();
            after.lastSeenAt = nowStamp();
        }
        noteTallyBridgeChange(db, workspace, *before, after, clock);
        putTallyBridge(db, workspace, after);
        return true;
    });
    if (!known) throw HttpError(401, kNotConnected);
    sendJson(call.response, Json{{"ok", true}, {"online", online}});
}

} // namespace

Json tallyConnectionCodeContent(const std::string& code)
{
    // Length and prefix come first, so an oversized text is never decoded.
    if (code.size() > kMostCode || code.rfind(kCodePrefix, 0) != 0) refuse(kBridgeCodeNotValid, 403);
    const auto bytes = fromBase64Url(std::string_view(code).substr(std::string_view(kCodePrefix).size()));
    if (!bytes || !jsonShapeProblem(*bytes).empty()) refuse(kBridgeCodeNotValid, 403);
    // Parsing without exceptions gives a discarded value for broken JSON, which is no object and
    // so gets the same refusal. After this check callers may read workspace and secret as strings
    // without testing them again.
    auto content = Json::parse(*bytes, nullptr, false);
    if (!content.is_object() || !content.value("workspace", Json()).is_string() ||
        !content.value("secret", Json()).is_string())
        refuse(kBridgeCodeNotValid, 403);
    return content;
}

// Changes the caller's `bridge` but does not store it on success; the caller does that. A 403
// leaves it untouched.
void pairTallyBridge(SqliteDb& db, const std::string& workspaceId, const Json& content, const DeliveryClock& clock,
                     const std::string& today, TallyBridge& bridge)
{
    // Pairing clears the waiting hash, so a code used a second time ends here.
    if (content["workspace"].get<std::string>() != workspaceId || bridge.pendingSecretHash.empty() ||
        !constantTimeEqual(toHex(sha256(content["secret"].get<std::string>())), bridge.pendingSecretHash))
        refuse(kBridgeCodeNotValid, 403);
    // Tested after the secret, so a wrong code gets 403 whatever its age. At exactly kPairingSteps
    // the code has already expired.
    if (clock.stepsSince(bridge.pendingClock) >= kPairingSteps) {
        bridge.pendingSecretHash.clear();
        bridge.pendingClock = nullptr;
        putTallyBridge(db, workspaceId, bridge);
        throw HttpError(410, kBridgeCodeExpired);
    }
    // Has to come before the companies are listed below, or a first pairing would permit none.
    seedSimulatedTallyCompany(db, workspaceId, today);
    bridge.paired = true;
    bridge.connection += 1;
    bridge.label = bridge.pendingLabel.empty() ? std::string(kDefaultLabel) : bridge.pendingLabel;
    bridge.pairedAt = nowStamp();
    bridge.pendingSecretHash.clear();
    bridge.pendingClock = nullptr;
    bridge.pendingLabel.clear();
    bridge.online = true;
    bridge.tally = true;
    bridge.photosEnabled = true;
    bridge.version = kSimulatedVersion;
    bridge.capabilities = {"companies", "catalogue", "photos", "parties", "vouchers"};
    bridge.permittedCompanies.clear();
    // A bridge paired another way holds no program's credential.
    bridge.credentialHash.clear();
    bridge.contactClock = nullptr;
    for (const auto& company : tallyCompanies(db, workspaceId))
        bridge.permittedCompanies.push_back(company.value("guid", std::string()));
}

// The first look only reads, so a bridge in contact costs no write.
void settleTallyBridgeContact(Store& store, const std::string& workspaceId, const DeliveryClock& clock)
{
    if (!lapsed(store.read([&](SqliteDb& db) { return tallyBridge(db, workspaceId); }), clock)) return;
    store.with([&](SqliteDb& db) {
        const auto before = tallyBridge(db, workspaceId);
        // Looked at again because a heartbeat may have arrived between the read and this write.
        if (!lapsed(before, clock)) return;
        auto after = *before;
        after.online = false;
        noteTallyBridgeChange(db, workspaceId, *before, after, clock);
        putTallyBridge(db, workspaceId, after);
    });
}

void addTallyBridgeProgramRoutes(Router& router, ServiceContext& context)
{
    const auto clock = serviceClock(context);
    // Shared by the handler across requests; a throttle made per call would forget the failures
    // before it.
    const auto throttle = std::make_shared<SignInThrottle>();
    const auto open = Router::Access::open;
    router.add("POST", "/tally/bridge/pair",
               [&context, clock, throttle](Call& call) { postPair(call, context, *throttle, *clock); }, open);
    router.add("POST", "/tally/bridge/heartbeat",
               [&context, clock](Call& call) { postContact(call, context, *clock, true); }, open);
    router.add("POST", "/tally/bridge/offline",
               [&context, clock](Call& call) { postContact(call, context, *clock, false); }, open);
}
