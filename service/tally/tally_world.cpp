/*
 * Keeps a workspace's Tally bridge, companies, stock items and parties as JSON documents, one
 * document kind for each, and answers queries over them. Reads are lenient: a field of the wrong
 * type counts as absent, and a body that is not an object is passed over. The writers of
 * companies, stock items and parties are strict instead and throw std::invalid_argument before
 * anything is stored. Stock items and parties point to their company through "companyGuid", so a
 * query for one company filters the workspace's documents on that field. No state is held between
 * calls. Photo bytes are not stored here but drawn from the item on request.
 */
#include "tally/tally_world.h"

#include "demo/png_writer.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

// Absent, non-text and empty values all come back as empty text, so callers cannot tell them
// apart.
std::string textAt(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes a JSON boolean only: 1 or "true" reads as false.
bool flagAt(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Drops entries that are not text and keeps the order of the rest; an absent list reads as empty.
std::vector<std::string> textsAt(const Json& body, const char* key)
{
    std::vector<std::string> out;
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) return out;
    for (const auto& value : *it)
        if (value.is_string()) out.push_back(value.get<std::string>());
    return out;
}

// 0 stands for "no master id", which works because putTallyStockItem accepts only ids above 0.
std::int64_t masterIdOf(const Json& item)
{
    const auto it = item.find("masterId");
    return it != item.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The key goes into the error text, so the message names the field that was missing, empty or not
// text.
std::string requiredText(const Json& body, const char* key)
{
    auto text = textAt(body, key);
    if (text.empty()) throw std::invalid_argument(std::string("A Tally record needs its ") + key + ".");
    return text;
}

} // namespace

// Matches the whole guid exactly; an empty list permits no company.
bool TallyBridge::permits(const std::string& companyGuid) const
{
    return std::find(permittedCompanies.begin(), permittedCompanies.end(), companyGuid) != permittedCompanies.end();
}

// The keys must stay the same as those in fromJson: a key changed on one side alone reads back as
// its default without an error.
Json TallyBridge::toJson() const
{
    return Json{{"paired", paired},
                {"label", label},
                {"pairedAt", pairedAt},
                {"connection", connection},
                {"pendingSecretHash", pendingSecretHash},
                {"pendingClock", pendingClock},
                {"pendingBy", pendingBy},
                {"pendingLabel", pendingLabel},
                {"online", online},
                {"lastSeenAt", lastSeenAt},
                {"tally", tally},
                {"photosEnabled", photosEnabled},
                {"version", version},
                {"permittedCompanies", permittedCompanies},
                {"capabilities", capabilities},
                {"credentialHash", credentialHash},
                {"contactClock", contactClock}};
}

// Never rejects a record for a bad text, flag or list: such a field falls back to empty or false,
// and a body that is not an object gives a default bridge.
TallyBridge TallyBridge::fromJson(const Json& stored)
{
    TallyBridge bridge;
    if (!stored.is_object()) return bridge;
    bridge.paired = flagAt(stored, "paired");
    bridge.label = textAt(stored, "label");
    bridge.pairedAt = textAt(stored, "pairedAt");
    // Anything but an integer leaves the member at the value the struct gives it.
    if (const auto it = stored.find("connection"); it != stored.end() && it->is_number_integer())
        bridge.connection = it->get<std::int64_t>();
    bridge.pendingSecretHash = textAt(stored, "pendingSecretHash");
    // The clock values are carried as raw JSON and not interpreted here; null means none was
    // stored.
    bridge.pendingClock = stored.value("pendingClock", Json());
    bridge.pendingBy = textAt(stored, "pendingBy");
    bridge.pendingLabel = textAt(stored, "pendingLabel");
    bridge.online = flagAt(stored, "online");
    bridge.lastSeenAt = textAt(stored, "lastSeenAt");
    bridge.tally = flagAt(stored, "tally");
    bridge.photosEnabled = flagAt(stored, "photosEnabled");
    bridge.version = textAt(stored, "version");
    bridge.permittedCompanies = textsAt(stored, "permittedCompanies");
    bridge.capabilities = textsAt(stored, "capabilities");
    bridge.credentialHash = textAt(stored, "credentialHash");
    bridge.contactClock = stored.value("contactClock", Json());
    return bridge;
}

// A workspace has one bridge record under a fixed id. A returned bridge may still be unpaired, so
// check `paired` as well.
std::optional<TallyBridge> tallyBridge(SqliteDb& db, const std::string& workspaceId)
{
    const auto stored = findDocument(db, workspaceId, kTallyBridgeKind, kTallyBridgeId);
    if (!stored) return std::nullopt;
    return TallyBridge::fromJson(stored->body);
}

std::vector<Json> tallyCompanies(SqliteDb& db, const std::string& workspaceId)
{
    std::vector<Json> out;
    const auto held = documentsOf(db, workspaceId, kTallyCompanyKind);
    for (const auto& document : *held)
        if (document->body.is_object()) out.push_back(document->body);
    return out;
}

// The guid is the document id, so this is a direct lookup, unlike tallyCompanyNamed, which scans.
std::optional<Json> tallyCompany(SqliteDb& db, const std::string& workspaceId, const std::string& guid)
{
    if (guid.empty()) return std::nullopt;
    const auto stored = documentsOf(db, workspaceId, kTallyCompanyKind)->find(guid);
    if (!stored || !stored->body.is_object()) return std::nullopt;
    return stored->body;
}

// Names are not checked for uniqueness when stored; the first match in document order wins.
std::optional<Json> tallyCompanyNamed(SqliteDb& db, const std::string& workspaceId, const std::string& name)
{
    const auto held = documentsOf(db, workspaceId, kTallyCompanyKind);
    for (const auto& document : *held)
        if (document->body.is_object() && textAt(document->body, "name") == name) return document->body;
    return std::nullopt;
}

// Pages through a company's stock by ascending master id. With ids 5, 9, 12 and 20, a call after 5
// with limit 2 returns 9 and 12 and sets the next cursor to 12; the call after 12 returns 20 and
// sets no cursor. Since the cursor is the id alone, paging counts on distinct ids within a
// company.
TallyStockBatch tallyStockItemsAfter(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid,
                                     std::int64_t afterMasterId, std::size_t limit)
{
    const auto documents = documentsOf(db, workspaceId, kTallyStockKind);
    // Pointers avoid copying every match; they point into `documents`, which must stay alive until
    // the batch is filled.
    std::vector<const Json*> after;
    for (const auto& document : *documents) {
        const auto& item = document->body;
        if (item.is_object() && masterIdOf(item) > afterMasterId && textAt(item, "companyGuid") == companyGuid)
            after.push_back(&item);
    }
    const auto byMasterId = [](const Json* a, const Json* b) { return masterIdOf(*a) < masterIdOf(*b); };
    TallyStockBatch batch;
    const auto taken = std::min(limit, after.size());
    // Only the first `taken` entries need to be in order; the rest matter just for their number.
    std::partial_sort(after.begin(), after.begin() + std::ptrdiff_t(taken), after.end(), byMasterId);
    batch.items.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) batch.items.push_back(*after[i]);
    // A cursor is set only when matches were left over. The check on `taken` keeps back() off an
    // empty batch when the limit is 0.
    if (after.size() > taken && taken > 0) batch.nextAfterMasterId = masterIdOf(batch.items.back());
    return batch;
}

// Results follow the order of `guids`. Unknown guids and those of another company are left out, so
// the result can be shorter and must not be paired with the input by index.
std::vector<Json> tallyStockItems(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid,
                                  const std::vector<std::string>& guids)
{
    const auto documents = documentsOf(db, workspaceId, kTallyStockKind);
    std::vector<Json> out;
    for (const auto& guid : guids)
        if (const auto stored = documents->find(guid);
            stored && stored->body.is_object() && textAt(stored->body, "companyGuid") == companyGuid)
            out.push_back(stored->body);
    return out;
}

std::size_t tallyStockCount(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid)
{
    std::size_t count = 0;
    const auto held = documentsOf(db, workspaceId, kTallyStockKind);
    for (const auto& document : *held)
        if (document->body.is_object() && textAt(document->body, "companyGuid") == companyGuid) ++count;
    return count;
}

// Returns the group itself first, then its descendants level by level. If North and South lie
// under Debtors and Delhi under North, Debtors gives Debtors, North, South, Delhi. An unknown
// group gives just itself.
std::vector<std::string> tallyGroupWithSubGroups(const Json& company, const std::string& group)
{
    std::unordered_map<std::string, std::vector<std::string>> children;
    if (const auto it = company.find("debtorGroups"); it != company.end() && it->is_array())
        for (const auto& entry : *it)
            if (entry.is_object()) children[textAt(entry, "parent")].push_back(textAt(entry, "name"));
    // The list is also the queue of the walk; it grows while being read, which is why the loop
    // goes by index and not by iterator.
    std::vector<std::string> out{group};
    // Breadth first; a group met again (a loop in a spoiled record) is not followed twice.
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& child : children[out[i]])
            if (!child.empty() && std::find(out.begin(), out.end(), child) == out.end()) out.push_back(child);
    return out;
}

// Compares only the party's direct group, so nested groups must already be in `groups`, as
// tallyGroupWithSubGroups lists them.
std::vector<Json> tallyPartiesInGroups(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid,
                                       const std::vector<std::string>& groups)
{
    std::vector<Json> out;
    const auto held = documentsOf(db, workspaceId, kTallyPartyKind);
    for (const auto& document : *held) {
        const auto& party = document->body;
        if (!party.is_object() || textAt(party, "companyGuid") != companyGuid) continue;
        if (std::find(groups.begin(), groups.end(), textAt(party, "group")) != groups.end()) out.push_back(party);
    }
    return out;
}

Json tallyBridgeStatus(SqliteDb& db, const std::string& workspaceId)
{
    const auto bridge = tallyBridge(db, workspaceId);
    // A missing bridge and an unpaired one look the same to the caller, and the other fields are
    // left out.
    if (!bridge || !bridge->paired)
        return Json{{"paired", false},
                    {"recentlySeen", false},
                    {"ready", false}};
    Json companies = Json::array();
    // Companies the bridge has no permission for are not listed, even when their records are
    // stored.
    for (const auto& company : tallyCompanies(db, workspaceId))
        if (bridge->permits(textAt(company, "guid"))) companies.push_back(textAt(company, "name"));
    // The stored `tally` flag can still be true from the last contact, so it is reported only
    // while the bridge is online.
    return Json{{"paired", true},
                {"recentlySeen", bridge->online},
                {"ready", bridge->ready()},
                {"health", Json{{"version", bridge->version},
                                {"tally", bridge->online && bridge->tally},
                                {"companies", companies},
                                {"photosEnabled", bridge->photosEnabled}}},
                {"label", bridge->label},
                {"pairedAt", bridge->pairedAt},
                {"lastSeenAt", bridge->lastSeenAt},
                {"capabilities", bridge->capabilities}};
}

// Writes every field, so change a bridge that was read first; one built afresh would store
// defaults for whatever it does not set.
void putTallyBridge(SqliteDb& db, const std::string& workspaceId, const TallyBridge& bridge)
{
    putDocument(db, workspaceId, kTallyBridgeKind, kTallyBridgeId, bridge.toJson(), nowStamp());
}

void deleteTallyBridge(SqliteDb& db, const std::string& workspaceId)
{
    deleteDocument(db, workspaceId, kTallyBridgeKind, kTallyBridgeId);
}

void putTallyCompany(SqliteDb& db, const std::string& workspaceId, const Json& company)
{
    (void)requiredText(company, "name");
    // The guid becomes the document id that tallyCompany looks up.
    putDocument(db, workspaceId, kTallyCompanyKind, requiredText(company, "guid"), company, nowStamp());
}

void putTallyStockItem(SqliteDb& db, const std::string& workspaceId, const Json& item)
{
    (void)requiredText(item, "companyGuid");
    // An item without a positive id would never be reached by paging that starts after 0.
    if (masterIdOf(item) <= 0) throw std::invalid_argument("A Tally stock item needs its master id.");
    putDocument(db, workspaceId, kTallyStockKind, requiredText(item, "guid"), item, nowStamp());
}

// The group is not required; a party without one matches only an empty group name.
void putTallyParty(SqliteDb& db, const std::string& workspaceId, const Json& party)
{
    (void)requiredText(party, "companyGuid");
    putDocument(db, workspaceId, kTallyPartyKind, requiredText(party, "guid"), party, nowStamp());
}

std::string tallyPhotoBytes(const Json& item, std::size_t photoIndex)
{
    // A woven check in two colours picked from the item and the file, with the grain of a camera
    // picture: real and stable. The file's recorded size, when it has one, else a small one.
    const auto seed = std::hash<std::string>{}(textAt(item, "guid") + "#" + std::to_string(photoIndex));
    // The mask leaves out bit 0x20 of each channel and the OR sets it, so no channel falls below
    // 0x20.
    const std::uint32_t warp = 0x202020u | std::uint32_t(seed & 0xdfdfdfu);
    // The XOR touches only the low six bits of each channel, so all three stay at 0xc0 or above
    // and this colour is always light.
    const std::uint32_t weft = 0xf0e6d2u ^ std::uint32_t((seed >> 24) & 0x3f3f3fu);
    // Squares are 4 to 9 pixels wide.
    const int cell = 4 + int((seed >> 48) % 6);
    // Stays an empty object when the item has no photo at this index, so both sides take their
    // fallback.
    Json file = Json::object();
    if (const auto photos = item.find("photos"); photos != item.end() && photos->is_array() && photoIndex < photos->size())
        file = (*photos)[photoIndex];
    // Each side is judged on its own: a valid width with a height of 0 keeps the width and uses
    // 128 for the height. The range is checked before the value is narrowed to int.
    const auto side = [&](const char* key, int fallback) {
        const auto it = file.find(key);
        return it != file.end() && it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
                       it->get<std::int64_t>() <= kMostTallyPhotoSide
                   ? int(it->get<std::int64_t>())
                   : fallback;
    };
    RgbImage image(side("width", 96), side("height", 128));
    // The xorshift steps below would stay at zero for ever from a zero state; setting the lowest
    // bit rules that out.
    std::uint32_t grain = std::uint32_t(seed) | 1u;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The state runs on from pixel to pixel, so changing the loop order or these shifts
            // changes the bytes of every picture.
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            // With a cell of 4, pixel (5, 0) has cell sum 1 and takes `warp`, while (5, 4) has 2
            // and takes `weft`. The grain alters only the low four bits of each channel, at most
            // 15 levels.
            image.set(x, y, (((x / cell) + (y / cell)) % 2 ? warp : weft) ^ (grain & 0x0f0f0fu));
        }
    return encodePng(image);
}
