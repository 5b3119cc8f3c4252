/*
 * Reads, edits and writes a workspace's customisation, kept as one JSON document of five lists.
 * Loading goes through `tolerant`, so the other functions can count on every list being there as
 * an array of objects. The editing functions change a `Json` in memory only, and the caller stores
 * it with `keepQuarnState` in the same write. They may throw after some edits are made, and that
 * copy must then be dropped. A pack is read by `checkedPack` and merged by `installPack`, which
 * seals its entries so that they stay tied to the pack.
 */
#include "customisation/quarn_state.h"

#include "access/secure_random.h"
#include "common/field_rules.h"
#include "common/request_values.h"
#include "customisation/pack_signature.h"
#include "customisation/quarn_entries.h"
#include "http/http_call.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <array>

namespace {

constexpr auto kStateId = "state";
constexpr std::array kLists{"extensions", "customFields", "macros", "rules", "packs"};
// Leaves out `packs`, so neither an import nor a pack's manifest can bring in installed packs;
// those rows come from `installPack`.
constexpr std::array kEntryLists{"extensions", "customFields", "macros", "rules"};
constexpr auto kNotAPack = "This file is not a Quarn pack.";

// Builds a fresh state from what is usable: [{"key":"a"}, 7] keeps its first item, and top-level
// names outside `kLists` are lost once the state is stored again.
Json tolerant(const Json& stored)
{
    Json state = Json::object();
    for (const char* list : kLists) {
        Json entries = Json::array();
        if (stored.is_object())
            if (const auto it = stored.find(list); it != stored.end() && it->is_array())
                for (const auto& entry : *it)
                    if (entry.is_object()) entries.push_back(entry);
        state[list] = std::move(entries);
    }
    return state;
}

Json stateOf(const CollectionRef& documents)
{
    const auto found = documents ? documents->find(kStateId) : nullptr;
    return tolerant(found ? found->body : Json());
}

// Only a JSON true seals; a missing or differently typed `isSealed` reads as unsealed instead of
// throwing.
bool sealed(const Json& entry) { return entry.value("isSealed", Json()) == Json(true); }

std::string idPrefix(const std::string& list)
{
    if (list == "customFields") return "qf-";
    if (list == "macros") return "qm-";
    if (list == "rules") return "qr-";
    return "qx-";
}

// Fields are told apart by key within their record kind; the others by key alone.
bool sameKey(const std::string& list, const Json& a, const Json& b)
{
    if (a.value("key", Json()) != b.value("key", Json())) return false;
    return list != "customFields" || a.value("target", Json()) == b.value("target", Json());
}

std::string noun(const std::string& list)
{
    if (list == "customFields") return "custom field";
    if (list == "macros") return "quick macro";
    if (list == "rules") return "rule";
    return "extension";
}

void checkRoom(const Json& entries, std::size_t adding)
{
    if (entries.size() + adding > kMaxEntriesPerList)
        refuse(atMost("Keep", kMaxEntriesPerList, " entries of each kind in a workspace."), 422);
}

Json checkedEntry(const std::string& list, const Json& sent)
{
    if (list == "customFields") return checkedCustomField(sent);
    if (list == "macros") return checkedMacro(sent);
    if (list == "rules") return checkedRule(sent);
    return checkedExtension(sent);
}

std::string manifestText(const Json& manifest, const char* key, std::string_view what, std::size_t most)
{
    const auto sent = optionalText(manifest, key, std::string(what) + " must be text.");
    const auto cleaned = visibleText(sent);
    if (!cleaned) refuse(std::string(what) + " holds characters that cannot be shown.", 422);
    // The limit counts code points, not bytes, so 80 letters of two UTF-8 bytes each fit a limit
    // of 80.
    if (codePoints(*cleaned) > most) refuse(keepTo(what, most), 422);
    return *cleaned;
}

} // namespace

// A change must start from the state read here, in its own write: `keepQuarnState` replaces the
// whole document, so an older copy would undo whatever was stored since.
Json quarnStateIn(SqliteDb& db, const std::string& workspaceId)
{
    return stateOf(documentsOf(db, workspaceId, kQuarnKind));
}

Json quarnStateNow(Store& store, const std::string& workspaceId)
{
    return stateOf(store.records().collection(workspaceId, kQuarnKind));
}

void keepQuarnState(SqliteDb& db, const std::string& workspaceId, const Json& state)
{
    putDocument(db, workspaceId, kQuarnKind, kStateId, state, nowStamp());
    moveRevision(db, workspaceId);
}

bool quarnEntryApplies(const Json& state, const Json& entry)
{
    const auto pack = entry.find("packId");
    // An entry without a pack, or not sealed, applies whatever the packs say. A sealed one whose
    // pack is no longer listed falls through to false.
    if (pack == entry.end() || !sealed(entry)) return true;
    for (const auto& installed : state["packs"])
        if (installed.value("packId", Json()) == *pack) return installed.value("enabled", Json()) == Json(true);
    return false;
}

// Fields and macros are filtered by their pack alone, while a rule must also be enabled itself and
// have the trigger "row_style". Rules with other triggers are left to `quarnChecked`.
Json quarnRuntime(const Json& state)
{
    Json runtime{{"customFields", Json::array()}, {"macros", Json::array()}, {"rowRules", Json::array()}};
    for (const auto& field : state["customFields"])
        if (quarnEntryApplies(state, field)) runtime["customFields"].push_back(field);
    for (const auto& macro : state["macros"])
        if (quarnEntryApplies(state, macro)) runtime["macros"].push_back(macro);
    for (const auto& rule : state["rules"])
        if (rule.value("trigger", "") == "row_style" && rule.value("enabled", Json()) == Json(true) &&
            quarnEntryApplies(state, rule))
            runtime["rowRules"].push_back(rule);
    return runtime;
}

Json quarnExport(const Json& state)
{
    Json out{{"format", "nbext"}, {"version", 1}};
    for (const char* list : kEntryLists) {
        Json entries = Json::array();
        for (auto entry : state[list])
            if (!sealed(entry)) {
                // The loop variable is a copy, so dropping the id here leaves `state` intact.
                entry.erase("id");
                entries.push_back(std::move(entry));
            }
        out[list] = std::move(entries);
    }
    return out;
}

Json addQuarnEntry(Json& state, const std::string& list, Json entry)
{
    auto& entries = state[list];
    checkRoom(entries, 1);
    for (const auto& other : entries)
        if (sameKey(list, other, entry))
            refuse("A " + noun(list) + " with the key \"" + entry.value("key", "") + "\" already exists.", 409);
    // Extensions are given no id here; `quarnEntry` finds them by their key.
    if (list != "extensions") entry["id"] = idPrefix(list) + secureRandomHex(8);
    Json stored = Json::object();
    if (entry.contains("id")) stored["id"] = entry["id"];
    for (const auto& [k, v] : entry.items())
        if (k != "id") stored[k] = v;
    entries.push_back(stored);
    return stored;
}

// Returns a reference into `state`, good only until the list next grows or shrinks. Ids are tried
// on all entries before keys, so an id match wins over a key match.
Json& quarnEntry(Json& state, const std::string& list, const std::string& identity, const char* missing)
{
    auto& entries = state[list];
    const char* identityKey = list == "packs" ? "packId" : "id";
    for (auto& entry : entries)
        if (entry.value(identityKey, Json()) == Json(identity)) return entry;
    // Rules and extensions are also named by their key.
    if (list == "rules" || list == "extensions")
        for (auto& entry : entries)
            if (entry.value("key", Json()) == Json(identity)) return entry;
    throw HttpError(404, missing);
}

void removeQuarnEntry(Json& state, const std::string& list, const std::string& identity, const char* missing)
{
    const auto& found = quarnEntry(state, list, identity, missing);
    if (sealed(found)) refuse(kSealedContent, 409);
    auto& entries = state[list];
    // `found` refers to the element itself, so comparing addresses removes exactly that one.
    // Erasing invalidates both `it` and `found`, hence the immediate return.
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (&*it == &found) {
            entries.erase(it);
            return;
        }
}

void importQuarn(Json& state, const Json& body)
{
    // Checked whole before anything changes, so a refused import changes nothing.
    std::vector<std::pair<std::string, Json>> incoming;
    for (const char* list : kEntryLists) {
        const auto it = body.find(list);
        if (it == body.end() || it->is_null()) continue;
        if (!it->is_array()) refuse(std::string("The import's ") + list + " must be a list.");
        if (it->size() > kMaxEntriesPerList) refuse(atMost("Import", kMaxEntriesPerList, " entries of each kind."));
        for (const auto& sent : *it) incoming.emplace_back(list, checkedEntry(list, sent));
    }
    // A sealed match can still refuse here after earlier entries were merged, so the caller must
    // not store the state then. Of two entries with the same key in one import, the later one
    // stays.
    for (auto& [list, entry] : incoming) {
        auto& entries = state[list];
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&, &l = list, &e = entry](const Json& other) { return sameKey(l, other, e); });
        if (same != entries.end()) {
            if (sealed(*same)) refuse(kSealedContent, 409);
            // Erased before adding, or `addQuarnEntry` would refuse the key as taken. This also
            // frees the room: replacing one of 2000 entries counts as 1999 + 1, within the limit.
            entries.erase(same);
        }
        addQuarnEntry(state, list, std::move(entry));
    }
}

CheckedPack checkedPack(const std::string& dataBase64, const std::vector<std::string>& trustedKeys)
{
    const auto bytes = fromBase64(dataBase64);
    if (!bytes) refuse("The pack must be sent as base64 text.");
    const auto file = readPackFile(*bytes);
    if (!file) refuse(kNotAPack, 422);
    Json manifest;
    try {
        manifest = Json::parse(file->manifest);
    } catch (const Json::exception&) {
        refuse(kNotAPack, 422);
    }
    if (!manifest.is_object()) refuse(kNotAPack, 422);

    CheckedPack pack;
    std::string fingerprint;
    // A key that `fromHex` cannot read is passed over. The first key that fits gives the
    // fingerprint; if none does, it stays empty and `verified` stays false.
    for (const auto& hex : trustedKeys)
        if (const auto key = fromHex(hex); key && packSignedBy(*file, *key)) {
            pack.verified = true;
            fingerprint = keyFingerprint(*key);
            break;
        }
    const auto packId = manifestText(manifest, "packId", "A pack's id", 60);
    if (packId.empty()) refuse("The pack names no packId.", 422);
    pack.description = Json{{"signatureVerified", pack.verified},
                            {"format", "nqpk"},
                            {"version", manifestText(manifest, "version", "A pack's version", 20)},
                            {"targetScope", manifestText(manifest, "targetScope", "A pack's scope", 40)},
                            {"name", manifestText(manifest, "name", "A pack's name", 80)},
                            {"description", manifestText(manifest, "description", "A pack's description", 500)},
                            {"packId", packId},
                            {"publisher", manifestText(manifest, "publisher", "A pack's publisher", 80)},
                            {"signatureFingerprint", fingerprint}};
    if (pack.description["version"] == "") pack.description["version"] = "1.0.0";
    Json entries = Json::object();
    std::size_t count = 0;
    for (const char* list : kEntryLists) {
        // Set even when the manifest lacks the list, because `installPack` reads every entry list
        // through a const `[]`, which must not meet a missing name.
        entries[list] = Json::array();
        const auto it = manifest.find(list);
        if (it == manifest.end() || it->is_null()) continue;
        if (!it->is_array()) refuse(std::string("The pack's ") + list + " must be a list.", 422);
        if (it->size() > kMaxEntriesPerList) refuse(atMost("A pack holds", kMaxEntriesPerList, " entries of each kind."), 422);
        for (const auto& sent : *it) entries[list].push_back(checkedEntry(list, sent));
        count += it->size();
    }
    pack.description["entries"] = count;
    pack.manifest = std::move(entries);
    return pack;
}

void installPack(Json& state, const CheckedPack& pack, const std::string& installedAt)
{
    // Tested before anything is edited, so an unverified pack leaves an earlier install of it
    // untouched.
    if (!pack.verified) refuse("The pack's signature could not be verified, so it was not installed.", 422);
    const auto packId = pack.description["packId"].get<std::string>();
    // The earlier install goes first, or its own entries would clash with the new ones and count
    // against the room. A reinstall therefore starts enabled, even if the pack had been switched
    // off.
    removePack(state, packId);
    for (const char* list : kEntryLists) {
        const auto& adding = pack.manifest[list];
        checkRoom(state[list], adding.size());
        for (auto entry : adding) {
            // Entries this loop has already added are in `state[list]` too, so a pack holding the
            // same key twice is refused as well.
            for (const auto& other : state[list])
                if (sameKey(list, other, entry))
                    refuse("The pack's " + noun(list) + " \"" + entry.value("key", "") +
                               "\" clashes with one already in this workspace.",
                           409);
            // `isSealed` bars removing or replacing the entry on its own, and `packId` is what
            // `removePack` and `quarnEntryApplies` go by.
            entry["isSealed"] = true;
            entry["packId"] = packId;
            if (std::string(list) != "extensions") entry["id"] = idPrefix(list) + secureRandomHex(8);
            state[list].push_back(std::move(entry));
        }
    }
    Json installed{{"packId", packId}};
    for (const char* key : {"name", "version", "publisher", "signatureFingerprint", "description", "targetScope"})
        installed[key] = pack.description[key];
    installed["enabled"] = true;
    installed["installedAt"] = installedAt;
    state["packs"].push_back(std::move(installed));
}

// `kLists` includes `packs`, whose rows carry `packId` too, so one pass drops the pack and its
// entries. An unknown id removes nothing and is no error, which lets `installPack` call this on a
// first install.
void removePack(Json& state, const std::string& packId)
{
    for (const char* list : kLists) {
        auto& entries = state[list];
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Json& entry) { return entry.value("packId", Json()) == Json(packId); }),
                      entries.end());
    }
}
