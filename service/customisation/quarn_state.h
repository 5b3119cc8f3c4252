#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <string_view>
#include <vector>

class Store;

// A workspace's customisation is one document: the lists `extensions`, `customFields`, `macros`,
// `rules` and `packs`. An entry a pack brought carries `isSealed` and the pack's `packId`; it goes
// with its pack and cannot be removed on its own.

inline constexpr auto kQuarnKind = "quarn";
inline constexpr auto kSealedContent = "Sealed pack content cannot be removed.";

// Read tolerantly: a list that is not a list of objects reads as empty.
[[nodiscard]] Json quarnStateIn(SqliteDb& db, const std::string& workspaceId);
[[nodiscard]] Json quarnStateNow(Store& store, const std::string& workspaceId);
void keepQuarnState(SqliteDb& db, const std::string& workspaceId, const Json& state);

// What the other screens read: active fields, macros and row-style rules, without those of a
// switched-off pack.
[[nodiscard]] Json quarnRuntime(const Json& state);
// The entries of a pack still switched on, or of none: what applies.
[[nodiscard]] bool quarnEntryApplies(const Json& state, const Json& entry);
// The unsealed entries, as an import takes them back.
[[nodiscard]] Json quarnExport(const Json& state);

// A new unsealed entry of `list` ("customFields", "macros", "rules"), already checked; 409 when its
// key is taken. Returns the entry as stored, with its id.
Json addQuarnEntry(Json& state, const std::string& list, Json entry);
// The entry of `list` whose id (or, for rules, key) is `identity`; 404 `missing` when none.
Json& quarnEntry(Json& state, const std::string& list, const std::string& identity, const char* missing);
void removeQuarnEntry(Json& state, const std::string& list, const std::string& identity, const char* missing);
// Replaces unsealed entries of the same key; refuses one that would replace a sealed entry.
void importQuarn(Json& state, const Json& body);

// A pack file as the service reads it: what the studio shows before installing, and whether the
// signature is one of a trusted key's.
struct CheckedPack
{
    Json description; // signatureVerified, format, version, targetScope, name, description, packId, publisher,
                      // signatureFingerprint
    Json manifest;    // checked entries, ready to install
    bool verified = false;
};
// 422 when the text is no pack at all; an untrusted or broken signature reads as not verified.
[[nodiscard]] CheckedPack checkedPack(const std::string& dataBase64, const std::vector<std::string>& trustedKeys);
// Installs a verified pack, replacing an earlier install of the same packId; 422 when unverified.
void installPack(Json& state, const CheckedPack& pack, const std::string& installedAt);
void removePack(Json& state, const std::string& packId);
