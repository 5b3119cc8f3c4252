#include "tally/tally_sync_bridge.h"

#include "common/text_util.h"

#include <algorithm>

const SyncCompany* SyncBridge::company(std::string_view guid) const
{
    const auto it = std::find_if(companies.begin(), companies.end(), [&](const SyncCompany& c) { return c.guid == guid; });
    return it == companies.end() ? nullptr : &*it;
}

const SyncCompany* SyncBridge::defaultCompany() const { return companies.empty() ? nullptr : &companies.front(); }

bool SyncLedgers::partyKnown(std::string_view name) const
{
    return std::binary_search(parties.begin(), parties.end(), lowered(std::string(name)));
}

SyncBridge syncBridge(SqliteDb&, std::string_view) { return {}; }

SyncLedgers syncLedgers(SqliteDb&, std::string_view, std::string_view) { return {}; }
