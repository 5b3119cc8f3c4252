#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <vector>

class Router;
struct ServiceContext;

// The catalogue import from Tally: the companies a companies job read, the proposal for each
// stock item of a catalogue batch (with the user's overrides, checked by the catalogue's own
// field reader), the commit of the approved rows into the catalogue, and the photos of a photo
// job put on the imported articles. Registered by addTallyBridgeRoutes.
void addTallyImportRoutes(Router& router, ServiceContext& context);

// A job id as sent (a client's requestId): 1 to 80 letters, digits, ".", "_", ":" or "-".
[[nodiscard]] std::string tallyJobIdOf(const Json& value);
// A Tally GUID as sent: 1 to 100 of the same characters.
[[nodiscard]] std::string tallyGuidOf(const Json& value, const std::string& message);

// The article an imported stock item became carries its GUID and its company's.
inline constexpr auto kTallyGuidKey = "tallyGuid";
inline constexpr auto kTallyCompanyKey = "tallyCompanyGuid";

// One override: the fields the user changed on a row, already checked.
struct ImportOverride
{
    std::string guid;
    Json fields; // name, sku, category, pricePaise, taxBps, minQty, unit
};

// The preview of a catalogue batch against the workspace's articles: one row per item, in the
// batch's order, and the token that binds it. Pure: the same batch, overrides and catalogue give
// the same rows and token.
struct ImportPreview
{
    Json rows = Json::array();
    std::string token;
};
[[nodiscard]] ImportPreview previewImport(const std::vector<Json>& items, const std::string& catalogueJobId,
                                          const std::vector<ImportOverride>& overrides, const Collection& articles,
                                          const UserRow& user, const std::string& today);

// What a sync run did with the company's stock items.
struct CatalogueSyncCounts
{
    std::int64_t imported = 0, updated = 0, unchanged = 0, review = 0, balances = 0;
    std::optional<std::int64_t> nextAfterMasterId; // where the next read goes on, when more follow
};
// Inside a write, as a sync run's stages do it, the field checks those of `actingFor`. `fields`:
// every valid item becomes an article or updates the one it became (the article's own GST
// choice, audience and photos kept); an item that needs corrections is skipped for review;
// `unchanged` counts only when `countUnchanged` (a delta run reads changed masters alone).
// `balances`: the quantities of every article an item became follow Tally's closing balance.
// Items after `afterMasterId`, `limit` of them (0: all).
[[nodiscard]] CatalogueSyncCounts syncTallyCatalogue(SqliteDb& db, const UserRow& actingFor,
                                                     const std::string& companyGuid, bool fields, bool balances,
                                                     bool countUnchanged, const std::string& today,
                                                     std::int64_t afterMasterId = 0, std::size_t limit = 0);

// Inside a write, as a sync run's photo stage does it: the first readable photo of each item the
// catalogue holds becomes its article's primary photo, as the import's photo run puts it (a
// manual primary photo kept). Answers {added, updated, unchanged, skipped}.
[[nodiscard]] Json syncTallyPhotos(SqliteDb& db, const UserRow& actingFor, const std::string& companyGuid);
