/*
 * Reads the stored bridge, its permitted companies and a company's ledger names into plain values
 * that the catalogue sync can question without further reads. The lookups in SyncLedgers depend on
 * syncLedgers having lower-cased and sorted the names first. The values are copies taken at the
 * call, so a later change to the bridge shows only after reading again.
 */
#include "tally/tally_sync_bridge.h"

#include "common/text_util.h"
#include "storage/documents.h"
#include "tally/tally_world.h"

#include <algorithm>

const SyncCompany* SyncBridge::company(std::string_view guid) const
{
    // The result points into `companies`, so it lasts only until that vector changes or this
    // SyncBridge goes.
    const auto it = std::find_if(companies.begin(), companies.end(), [&](const SyncCompany& c) { return c.guid == guid; });
    return it == companies.end() ? nullptr : &*it;
}

const SyncCompany* SyncBridge::defaultCompany() const { return companies.empty() ? nullptr : &companies.front(); }

bool SyncLedgers::partyKnown(std::string_view name) const
{
    // The binary search needs the list sorted and in lower case, as syncLedgers leaves it; names
    // added later at the end could be missed. "Acme Traders" is looked up as "acme traders".
    return std::binary_search(parties.begin(), parties.end(), lowered(std::string(name)));
}

bool SyncLedgers::voucherTypeKnown(std::string_view name) const
{
    return std::binary_search(voucherTypes.begin(), voucherTypes.end(), lowered(std::string(name)));
}

SyncBridge syncBridge(SqliteDb& db, std::string_view workspaceId)
{
    const std::string workspace(workspaceId);
    const auto stored = tallyBridge(db, workspace);
    SyncBridge bridge;
    // With no paired bridge the caller gets the default value, every flag false and no companies,
    // so it needs no separate case.
    if (!stored || !stored->paired) return bridge;
    const auto can = [&](const char* capability) {
        return std::find(stored->capabilities.begin(), stored->capabilities.end(), capability) != stored->capabilities.end();
    };
    bridge.paired = true;
    bridge.recentlySeen = stored->online;
    bridge.ready = stored->ready();
    bridge.photosEnabled = stored->photosEnabled;
    bridge.version = stored->version;
    bridge.deltaSupported = can("catalogue");
    bridge.fastSupported = can("live");
    bridge.partySyncSupported = can("parties");
    // A permitted guid whose company is not found is left out, so the default company is the first
    // one found, not always the first one permitted.
    for (const auto& guid : stored->permittedCompanies)
        if (const auto company = tallyCompany(db, workspace, guid))
            bridge.companies.push_back(SyncCompany{guid, company->value("name", std::string())});
    return bridge;
}

std::int64_t syncStockItems(SqliteDb& db, std::string_view workspaceId, const SyncCompany& company)
{
    return std::int64_t(tallyStockCount(db, std::string(workspaceId), company.guid));
}

SyncLedgers syncLedgers(SqliteDb& db, std::string_view workspaceId, std::string_view companyGuid)
{
    SyncLedgers ledgers;
    const auto parties = documentsOf(db, workspaceId, kTallyPartyKind);
    // Comparing as Json lets a companyGuid of another type simply fail to match, where reading it
    // as a string would throw.
    for (const auto& party : *parties)
        if (party->body.is_object() && party->body.value("companyGuid", Json()) == Json(std::string(companyGuid)))
            if (const auto name = party->body.value("name", Json()); name.is_string())
                ledgers.parties.push_back(lowered(name.get<std::string>()));
    std::sort(ledgers.parties.begin(), ledgers.parties.end());
    if (const auto company = tallyCompany(db, std::string(workspaceId), std::string(companyGuid)))
        if (const auto types = company->find("voucherTypes"); types != company->end() && types->is_array())
            for (const auto& type : *types)
                if (type.is_object() && type.value("name", Json()).is_string())
                    ledgers.voucherTypes.push_back(lowered(type["name"].get<std::string>()));
    std::sort(ledgers.voucherTypes.begin(), ledgers.voucherTypes.end());
    return ledgers;
}

// The ledger name is tried first because it settles the matter even when the customer is gone; the
// group and the aliases need the customer's record.
bool SyncLedgers::knows(const Json& customer, std::string_view partyName) const
{
    if (partyKnown(partyName)) return true;
    if (!customer.is_object()) return false;
    // A customer imported from Tally carries its group there; its aliases are ledger names too.
    if (const auto group = customer.find("tallyGroup"); group != customer.end() && group->is_string() && !group->get<std::string>().empty())
        return true;
    if (const auto aliases = customer.find("tallyAliases"); aliases != customer.end() && aliases->is_array())
        for (const auto& alias : *aliases)
            if (alias.is_string() && partyKnown(alias.get<std::string>())) return true;
    return false;
}
