#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/record_memory.h"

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
