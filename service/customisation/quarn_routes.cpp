/*
 * Answers the studio's HTTP calls: checks the caller's right, reads the request and hands the work
 * to the state functions. Reads load the committed state and send it whole, as the runtime view or
 * as an export. Writes go through `change`, which loads the state inside `store.with`, lets a
 * callback edit it in memory, stores it, records an audit line and sends the new state back. A
 * callback that throws skips the storing, so it may edit step by step and still refuse late.
 */
#include "access/rights.h"
#include "common/request_values.h"
#include "customisation/quarn_entries.h"
#include "customisation/quarn_rights.h"
#include "customisation/quarn_state.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

namespace {

constexpr auto kNoView = "Your workspace owner has not allowed you to view Nabru Quarn.";
constexpr auto kNoManage = "Staff access does not include managing Nabru Quarn.";
constexpr auto kUnknownField = "This custom field no longer exists.";
constexpr auto kUnknownMacro = "This quick macro no longer exists.";
constexpr auto kUnknownRule = "This rule no longer exists.";
constexpr auto kUnknownExtension = "This extension no longer exists.";
constexpr auto kUnknownPack = "This pack is not installed.";
// Counts base64 characters, four for every three bytes: 4,194,304 characters decode to at most
// 3,145,728 bytes, the 3 MiB named in the refusal.
constexpr std::size_t kMaxPackText = 4 * 1024 * 1024;

void requireView(const Call& call)
{
    if (!quarnRights(call.signedIn()).view) throw HttpError(403, kNoView);
}

void requireManage(const Call& call)
{
    if (!quarnRights(call.signedIn()).manage) throw HttpError(403, kNoManage);
}

// One change to the state, made once per requestId; the answer carries the new state.
template <typename Change>
void change(Call& call, ServiceContext& context, const Json& body, const char* audit, Change&& apply)
{
    // Checked here for every writer, so the deletes, which have no earlier check, are covered too.
    requireManage(call);
    const auto& user = call.signedIn();
    // Method and path belong to the key, so one requestId sent to two routes stands for two
    // changes.
    const ReplayKey key{user, call.request.method + " " + call.request.path, bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            // `apply` returns the text for the audit line. If it throws, neither the edited state
            // nor the audit line is written.
            auto state = quarnStateIn(db, user.workspaceId);
            const auto what = apply(state);
            keepQuarnState(db, user.workspaceId, state);
            recordAudit(db, user.workspaceId, &user, audit, what);
            return Json{{"ok", true}, {"state", state}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

Json bodyOf(const Call& call) { return call.request.body.empty() ? Json::object() : call.bodyObject(); }

void getState(Call& call, ServiceContext& context)
{
    requireView(call);
    sendJson(call.response, quarnStateNow(context.store, call.signedIn().workspaceId));
}

// Asks for neither quarn right, because the runtime view feeds the other screens; the state is
// that of the caller's own workspace.
void getRuntime(Call& call, ServiceContext& context)
{
    sendJson(call.response, quarnRuntime(quarnStateNow(context.store, call.signedIn().workspaceId)));
}

void getExport(Call& call, ServiceContext& context)
{
    requireView(call);
    sendJson(call.response, quarnExport(quarnStateNow(context.store, call.signedIn().workspaceId)));
}

// `checked` runs before the store is opened, so an unusable entry is refused without loading the
// state. `change` gets the raw body, because the requestId is read from there.
void addEntry(Call& call, ServiceContext& context, const std::string& list, Json (*checked)(const Json&),
              const char* audit)
{
    requireManage(call);
    const auto body = call.bodyObject();
    auto entry = checked(body);
    change(call, context, body, audit, [&](Json& state) {
        return addQuarnEntry(state, list, entry).value("key", std::string());
    });
}

void removeEntry(Call& call, ServiceContext& context, const std::string& list, const char* missing, const char* audit)
{
    const auto identity = call.params.at(0);
    change(call, context, Json::object(), audit, [&](Json& state) {
        // The key is read for the audit line before the removal, as the entry is gone afterwards.
        const auto key = quarnEntry(state, list, identity, missing).value("key", std::string());
        removeQuarnEntry(state, list, identity, missing);
        return key;
    });
}

// Sets `enabled` on a rule, an extension or a pack. With `sealedToo` false, as for rules, an entry
// that came with a pack is refused with 409, so here it can only be switched through its pack.
void switchEntry(Call& call, ServiceContext& context, const std::string& list, const char* missing, bool sealedToo)
{
    // Checked before the body is read, so a caller without the right gets the 403 and not a
    // complaint about the body.
    requireManage(call);
    const auto body = bodyOf(call);
    const bool enabled = checkedEnabled(body);
    const auto identity = call.params.at(0);
    const char* audit =
        list == "packs" ? "quarn.pack_toggled" : list == "extensions" ? "quarn.extension_updated" : "quarn.rule_saved";
    change(call, context, body, audit, [&](Json& state) {
        auto& entry = quarnEntry(state, list, identity, missing);
        if (!sealedToo && entry.value("isSealed", Json()) == Json(true))
            refuse("Sealed pack content cannot be changed.", 409);
        entry["enabled"] = enabled;
        return entry.value("key", std::string()) + (enabled ? " on" : " off");
    });
}

void postCustomField(Call& call, ServiceContext& context)
{
    addEntry(call, context, "customFields", checkedCustomField, "quarn.field_saved");
}
void postMacro(Call& call, ServiceContext& context) { addEntry(call, context, "macros", checkedMacro, "quarn.macro_saved"); }
void postRule(Call& call, ServiceContext& context) { addEntry(call, context, "rules", checkedRule, "quarn.rule_saved"); }

void deleteCustomField(Call& call, ServiceContext& context)
{
    removeEntry(call, context, "customFields", kUnknownField, "quarn.field_deleted");
}
void deleteMacro(Call& call, ServiceContext& context)
{
    removeEntry(call, context, "macros", kUnknownMacro, "quarn.macro_deleted");
}
void deleteRule(Call& call, ServiceContext& context) { removeEntry(call, context, "rules", kUnknownRule, "quarn.rule_deleted"); }
void putRule(Call& call, ServiceContext& context) { switchEntry(call, context, "rules", kUnknownRule, false); }
// Sealed extensions may be switched like the others.
void putExtension(Call& call, ServiceContext& context)
{
    switchEntry(call, context, "extensions", kUnknownExtension, true);
}

// Unlike a single entry, an import is checked inside the write, by `importQuarn`; a refusal there
// ends `change` before anything is stored.
void postImport(Call& call, ServiceContext& context)
{
    requireManage(call);
    const auto body = call.bodyObject();
    change(call, context, body, "quarn.imported", [&](Json& state) {
        importQuarn(state, body);
        return std::string("unsealed customisations");
    });
}

// The size is tested on the text itself, so an oversized pack is refused before `checkedPack`
// decodes it.
std::string packText(const Json& body)
{
    const auto text = optionalText(body, "dataBase64", "Send the pack as dataBase64 text.");
    if (text.empty()) refuse("Send the pack as dataBase64 text.");
    if (text.size() > kMaxPackText) refuse("A Quarn pack may be at most 3 MiB.", 413);
    return text;
}

// Reads the pack just as an install does but stores nothing. A pack that no trusted key signed is
// still described, with `signatureVerified` false.
void postPackPeek(Call& call, ServiceContext& context)
{
    requireManage(call);
    const auto pack = checkedPack(packText(call.bodyObject()), context.options.quarnTrustedKeys);
    sendJson(call.response, pack.description);
}

// Decoding and the signature test happen before the store is opened, which keeps that work out of
// the write.
void postPackInstall(Call& call, ServiceContext& context)
{
    requireManage(call);
    const auto body = call.bodyObject();
    const auto pack = checkedPack(packText(body), context.options.quarnTrustedKeys);
    change(call, context, body, "quarn.pack_installed", [&](Json& state) {
        installPack(state, pack, nowStamp());
        return pack.description.value("name", std::string());
    });
}

// The path's id is the `packId`. Only the pack's own `enabled` changes; its sealed entries follow
// through `quarnEntryApplies`.
void putPackEnabled(Call& call, ServiceContext& context)
{
    switchEntry(call, context, "packs", kUnknownPack, true);
}

void deletePack(Call& call, ServiceContext& context)
{
    const auto packId = call.params.at(0);
    change(call, context, Json::object(), "quarn.pack_uninstalled", [&](Json& state) {
        // This lookup gives the 404 and the name for the audit line; `removePack` alone passes
        // over an unknown `packId` in silence.
        const auto name = quarnEntry(state, "packs", packId, kUnknownPack).value("name", packId);
        removePack(state, packId);
        return name;
    });
}

} // namespace

// The handlers hold `context` by reference, so it must outlive the router. The `:id` or `:key`
// part of a path reaches them as `params.at(0)`.
void addQuarnRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/quarn/state", [&context](Call& call) { getState(call, context); });
    router.add("GET", "/quarn/runtime", [&context](Call& call) { getRuntime(call, context); });
    router.add("GET", "/quarn/export", [&context](Call& call) { getExport(call, context); });
    router.add("POST", "/quarn/import", [&context](Call& call) { postImport(call, context); });
    router.add("POST", "/quarn/custom-fields", [&context](Call& call) { postCustomField(call, context); });
    router.add("DELETE", "/quarn/custom-fields/:id", [&context](Call& call) { deleteCustomField(call, context); });
    router.add("POST", "/quarn/macros", [&context](Call& call) { postMacro(call, context); });
    router.add("DELETE", "/quarn/macros/:id", [&context](Call& call) { deleteMacro(call, context); });
    router.add("POST", "/quarn/rules", [&context](Call& call) { postRule(call, context); });
    router.add("PUT", "/quarn/rules/:id", [&context](Call& call) { putRule(call, context); });
    router.add("DELETE", "/quarn/rules/:id", [&context](Call& call) { deleteRule(call, context); });
    router.add("PUT", "/quarn/extensions/:key", [&context](Call& call) { putExtension(call, context); });
    router.add("POST", "/quarn/packs/peek", [&context](Call& call) { postPackPeek(call, context); });
    router.add("POST", "/quarn/packs/install", [&context](Call& call) { postPackInstall(call, context); });
    router.add("PUT", "/quarn/packs/:id/enabled", [&context](Call& call) { putPackEnabled(call, context); });
    router.add("DELETE", "/quarn/packs/:id", [&context](Call& call) { deletePack(call, context); });
}
