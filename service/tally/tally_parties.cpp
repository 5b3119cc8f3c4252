/*
 * Imports Tally debtor parties into the workspace's customers, in batches that advance with a
 * clock instead of a worker. One state document per workspace holds the group list, the links from
 * party GUID to customer, the active run and the last one. The four routes each load it through
 * settledState, which lets settle apply the steps the clock has made, and then read or change the
 * result. settle and syncTallyParties share PartyMatcher and applyParty, so both match, write and
 * link parties alike. State must be settled before a run is started or controlled, because the
 * clock may already have ended it.
 */
#include "tally/tally_parties.h"

#include "access/accounts.h"
#include "access/rights.h"
#include "access/secure_random.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "contacts/contact_book.h"
#include "customers/customer_fields.h"
#include "customers/customer_visibility.h"
#include "customisation/quarn_rules.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "tally/bridge_pairing.h"
#include "tally/tally_world.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>

namespace {

constexpr auto kCustomerKind = "customer";
constexpr auto kNoImport = "Your workspace owner has not allowed you to import customers.";
constexpr auto kNotPaired = "Pair Nabru Bridge from Catalogue → Sync settings before importing Tally parties.";
constexpr auto kTooOld = "Update Nabru Bridge to v0.7.6 or later to import Tally parties.";
constexpr auto kNoCompany = "Nabru Bridge lists no Tally company to import parties from.";
constexpr auto kUnknownCompany = "That Tally company is not one Nabru Bridge may read.";
constexpr auto kRunning = "A party import is already running. Wait for it to end, or cancel it.";
constexpr auto kNothingRunning = "No party import is running.";
constexpr auto kActions = "Send an action: pause, resume or cancel.";
constexpr auto kFullFlag = "Send full as true (a full import) or false (a delta import).";
constexpr auto kStarterGone = "The teammate who started this import may no longer import customers.";
constexpr std::size_t kMostGroups = 100;

// ---- the state document ----------------------------------------------------------------------

Json stateOf(SqliteDb& db, const std::string& workspaceId)
{
    // A missing or non-object document becomes an empty state, and groups and links are forced to
    // be objects, so later code can index them and hand links to the matcher without checking.
    // activeRun, lastRun and groupsRequest stay optional, and their presence is tested where they
    // are read.
    const auto stored = findDocument(db, workspaceId, kTallyPartyImportKind, kTallyPartyImportId);
    Json state = stored && stored->body.is_object() ? stored->body : Json::object();
    for (const auto* key : {"groups", "links"})
        if (!state.contains(key) || !state[key].is_object()) state[key] = Json::object();
    return state;
}

void putState(SqliteDb& db, const std::string& workspaceId, const Json& state)
{
    putDocument(db, workspaceId, kTallyPartyImportKind, kTallyPartyImportId, state, nowStamp());
}

// These three statuses block a second start and can be controlled. "waiting" is a run held up by
// the bridge, "paused" one held up by a user; settle switches between running and waiting by
// itself but leaves a pause until someone resumes.
bool inProgress(const Json& run)
{
    const auto status = run.is_object() ? run.value("status", std::string()) : std::string();
    return status == "running" || status == "waiting" || status == "paused";
}

// The run as the client reads it, without what only the service keeps.
Json runView(const Json& run)
{
    if (!run.is_object()) return Json();
    Json view = run;
    // A key added to the run for the service's own use has to be added here too, or clients will
    // receive it. endRun also stores lastRun through this view, so an ended run keeps no GUID list
    // or position and cannot be taken up again.
    for (const auto* key : {"settled", "partyGuids", "next", "read", "startedBy"}) view.erase(key);
    return view;
}

// ---- the bridge and its companies ------------------------------------------------------------

struct BridgeState
{
    // The flags stay false and the company list empty when no bridge is paired, so callers can
    // test paired first and still read the rest.
    bool paired = false;
    bool ready = false;
    bool parties = false;
    std::string version;
    std::vector<Json> companies; // {guid, name} of the companies the bridge may read
};

BridgeState bridgeState(SqliteDb& db, const std::string& workspaceId)
{
    BridgeState state;
    const auto bridge = tallyBridge(db, workspaceId);
    if (!bridge || !bridge->paired) return state;
    state.paired = true;
    state.ready = bridge->ready();
    state.version = bridge->version;
    // Either sign is enough: the bridge names the "parties" capability, or its version number is
    // high enough.
    state.parties = std::find(bridge->capabilities.begin(), bridge->capabilities.end(), "parties") != bridge->capabilities.end() ||
                    bridgeImportsParties(bridge->version);
    for (const auto& company : tallyCompanies(db, workspaceId)) {
        const auto guid = company.value("guid", std::string());
        // Companies without a GUID or without the bridge's permission are dropped here, so every
        // later choice of a company is made from permitted ones only.
        if (!guid.empty() && bridge->permits(guid))
            state.companies.push_back(Json{{"guid", guid}, {"name", company.value("name", std::string())}});
    }
    return state;
}

// The company a request names by GUID or else by name; the first one when it names none.
Json chosenCompany(const BridgeState& bridge, const std::string& guid, const std::string& name)
{
    if (bridge.companies.empty()) refuse(kNoCompany, 409);
    // The default is the front of the list, the same company statusOf reports as
    // defaultCompanyGuid, so a request that names none acts on the one the client was shown.
    if (guid.empty() && name.empty()) return bridge.companies.front();
    for (const auto& company : bridge.companies)
        if (guid.empty() ? company["name"] == name : company["guid"] == guid) return company;
    refuse(kUnknownCompany, 404);
}

// Sundry Debtors and every group under it, at any depth, as the company keeps them.
std::vector<std::string> debtorGroups(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid)
{
    const auto company = tallyCompany(db, workspaceId, companyGuid);
    // An unknown company gives an empty list, so no group name is accepted for it and no parties
    // are read.
    if (!company) return {};
    return tallyGroupWithSubGroups(*company, kSundryDebtors);
}

// ---- matching parties to customers -----------------------------------------------------------

std::string nameKey(const std::string& name)
{
    // Case, spaces, full stops and commas do not count: "M.K. Stores" and "mk stores" both become
    // "mkstores". Other characters, such as "&" or "-", still tell names apart. A name made of
    // ignored characters alone gives an empty key, which is neither indexed nor looked up.
    std::string key;
    for (const char c : lowered(trimmed(name)))
        if (c != ' ' && c != '.' && c != ',') key.push_back(c);
    return key;
}

// The customers a party may be matched to, as the import's starter sees them: by the party's
// GUID (the link an earlier import left, or the customer's own tallyGuid), its name or a number.
class PartyMatcher
{
public:
    // The matcher keeps pointers into the collection's documents and a reference to the links, so
    // both must outlive it. Customers the viewer cannot see are left out of every table; a party
    // whose only counterpart is hidden from the starter therefore counts as new.
    PartyMatcher(const Collection& customers, const CustomerViewer& viewer, const Json& links) : m_links(links)
    {
        for (const auto& document : customers.items())
            if (document && document->body.is_object() && canSee(viewer, document->body)) index(document->body);
    }

    // Makes a customer saved in this batch visible to the parties that follow, so a second ledger
    // of the same name matches the one just created instead of creating another.
    void add(const Json& customer)
    {
        m_saved.push_back(customer);
        index(m_saved.back());
    }

    // A null customer with ambiguous false means a new customer; with ambiguous true the party
    // must be left alone, since more than one customer fits.
    struct Match
    {
        const Json* customer = nullptr;
        bool ambiguous = false;
    };

    [[nodiscard]] Match match(const Json& party) const
    {
        // Order matters: the link comes first, then the customer's tallyGuid, then name, then
        // phone. A link to a customer that is gone or hidden falls through to the next test. The
        // first table that holds the key decides: if two customers share the party's name the
        // answer is ambiguous, even when the phone number would point to one of them.
        const auto guid = party.value("guid", std::string());
        if (const auto link = m_links.find(guid); link != m_links.end() && link->is_object())
            if (const auto* customer = byId(link->value("customerId", std::string()))) return {customer};
        if (const auto it = m_byGuid.find(guid); it != m_byGuid.end()) return {byId(it->second.front())};
        for (const auto* table : {&m_byName, &m_byPhone}) {
            const auto key = table == &m_byName ? nameKey(party.value("name", std::string()))
                                                : phoneKey(party.value("phone", std::string()));
            if (key.empty()) continue;
            const auto it = table->find(key);
            if (it == table->end()) continue;
            // A guess here would write one party's details onto another's customer, so two or more
            // candidates are reported and not chosen between.
            if (it->second.size() > 1) return {nullptr, true};
            return {byId(it->second.front())};
        }
        return {};
    }

private:
    [[nodiscard]] const Json* byId(const std::string& id) const
    {
        const auto it = m_customers.find(id);
        return it == m_customers.end() ? nullptr : it->second;
    }

    void index(const Json& customer)
    {
        const auto id = customer.value("id", std::string());
        if (id.empty()) return;
        // A customer indexed again only has its pointer moved to the newer body; the lookup keys
        // stay those of its first indexing. Matches later in the batch thus compare against what
        // was just saved, not against the older document.
        const bool known = m_customers.count(id) > 0;
        m_customers[id] = &customer;
        if (known) return;
        const auto addTo = [&id](std::unordered_map<std::string, std::vector<std::string>>& table, const std::string& key) {
            if (key.empty()) return;
            auto& ids = table[key];
            // An id is listed once per key, so a customer holding the same number as both phone
            // and secondaryPhone does not look like two candidates and turn ambiguous.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        };
        addTo(m_byGuid, customerText(customer, "tallyGuid"));
        addTo(m_byName, nameKey(customerText(customer, "company")));
        for (const auto* key : {"phone", "secondaryPhone"}) addTo(m_byPhone, phoneKey(customerText(customer, key)));
        for (const auto& phone : customerTexts(customer, "additionalPhones")) addTo(m_byPhone, phoneKey(phone));
    }

    // The live links object that applyParty writes to, not a copy: a link made for one party is
    // seen when the next is matched.
    const Json& m_links;
    std::unordered_map<std::string, const Json*> m_customers;
    // A deque because push_back leaves references to its existing elements valid. With a vector,
    // growth would invalidate the pointers in m_customers and the Match that applyParty still
    // reads after calling add.
    std::deque<Json> m_saved;
    std::unordered_map<std::string, std::vector<std::string>> m_byGuid, m_byName, m_byPhone;
};

// What Tally says of a party, for telling a changed one from one imported before.
std::string partyFingerprint(const Json& party)
{
    // The separator after each value keeps neighbouring fields apart: "ab" then "c" differs from
    // "a" then "bc". The text is stored in the links and compared on delta runs, so changing the
    // keys or their order makes every linked party look changed once.
    std::string text;
    for (const auto* key : {"name", "group", "phone", "gstin", "address", "city", "state"})
        text += party.value(key, std::string()) + '\x1f';
    return text;
}

// The customer fields Tally fills: the contact details, never the CRM's own (notes, stage,
// follow-ups, value). A number the customer holds already stays; another one is added.
Json partyFields(const Json& party, const Json* stored)
{
    Json fields = Json::object();
    // Adds a field only when Tally has a value and it differs from the stored one. A blank in
    // Tally therefore never clears what the customer holds, and an empty result means there is
    // nothing to change.
    const auto put = [&](const char* field, const char* key) {
        const auto value = trimmed(party.value(key, std::string()));
        if (!value.empty() && (!stored || customerText(*stored, field) != value)) fields[field] = value;
    };
    // The name is taken for a new customer only; a ledger renamed in Tally does not rename the
    // customer it is matched to.
    if (!stored) fields["company"] = trimmed(party.value("name", std::string()));
    put("gstin", "gstin");
    put("city", "city");
    put("state", "state");
    put("deliveryAddress", "address");
    const auto phone = trimmed(party.value("phone", std::string()));
    if (!phone.empty()) {
        const auto key = phoneKey(phone);
        // Tally's number becomes the main phone only when that is empty. Otherwise it is compared
        // by phoneKey with every number held: a customer with phone A and additional number B
        // stays as it is when Tally says B, and gets the list B, C when Tally says C.
        if (!stored || customerText(*stored, "phone").empty()) fields["phone"] = phone;
        else {
            bool held = false;
            for (const auto* other : {"phone", "secondaryPhone"}) held = held || phoneKey(customerText(*stored, other)) == key;
            auto extra = customerTexts(*stored, "additionalPhones");
            for (const auto& number : extra) held = held || phoneKey(number) == key;
            if (!held) {
                // The existing numbers are copied in first because the field carries the whole
                // list; sending the new number alone would drop the others.
                Json list = Json::array();
                for (const auto& number : extra) list.push_back(number);
                list.push_back(phone);
                fields["additionalPhones"] = list;
            }
        }
    }
    if (!stored) fields["source"] = "Tally";
    return fields;
}

// skipped takes in several cases: unchanged on a delta run, ambiguous, without a name, refused by
// the customer rules, or no longer found in Tally.
struct Counts
{
    std::int64_t imported = 0, updated = 0, skipped = 0;
};

// Matches one party and adds or updates its customer; false when it was skipped.
void applyParty(SqliteDb& db, const UserRow& user, const Json& party, PartyMatcher& matcher, Json& links, bool full,
                Counts& counts, bool& wrote)
{
    const auto guid = party.value("guid", std::string());
    const auto fingerprint = partyFingerprint(party);
    const auto link = links.find(guid);
    // A delta run compares Tally with what Tally said last time and does not look at the customer,
    // so edits made in the CRM since then stay. A full run passes this test by and compares the
    // customer's fields again.
    if (!full && link != links.end() && link->is_object() && link->value("fingerprint", std::string()) == fingerprint) {
        ++counts.skipped;
        return;
    }
    const auto match = matcher.match(party);
    // No link is written for a party skipped here, so later delta runs try it again, for instance
    // once the duplicate customers have been sorted out.
    if (match.ambiguous || trimmed(party.value("name", std::string())).empty()) {
        ++counts.skipped;
        return;
    }
    const auto viewer = customerViewer(user);
    CustomerWriter writer{user, viewer.contactPerson, {}, {}};
    try {
        const auto fields = partyFields(party, match.customer);
        Json customer = match.customer ? *match.customer : Json();
        // An existing customer is saved only if a field, its GUID or its group differs. When
        // nothing does, the customer keeps its updatedAt and wrote is left alone, but the link is
        // still refreshed and the party counts as updated.
        if (!match.customer || !fields.empty() || customerText(*match.customer, "tallyGuid") != guid ||
            customerText(*match.customer, "tallyGroup") != party.value("group", std::string())) {
            customer = quarnChecked(db, user.workspaceId, "before_customer_save",
                                    customerWithFields(fields, match.customer, writer));
            // Both Tally keys are set after the customer rules and the before_customer_save check
            // have run, so neither of those sees the values set here.
            customer["tallyGuid"] = guid;
            customer["tallyGroup"] = checkedText(party.value("group", Json("")), "Tally group", kMaxShortText);
            if (match.customer) {
                customer["updatedAt"] = stampAfter(match.customer->value("updatedAt", std::string()));
            } else {
                customer["id"] = "cus-" + secureRandomHex(8);
                customer["addedBy"] = isOwner(user) ? std::string(kAddedByOwner) : user.id;
                customer["addedByName"] = user.name;
                customer["updatedAt"] = nowStamp();
            }
            putDocument(db, user.workspaceId, kCustomerKind, customer["id"].get<std::string>(), customer,
                        customer["updatedAt"].get<std::string>());
            // Must follow the assignment of the id, since index ignores a customer without one.
            matcher.add(customer);
            wrote = true;
        }
        // Written only after the save has succeeded. A party refused by an exception keeps its old
        // fingerprint, or none, and the next delta run takes it up again.
        links[guid] = Json{{"customerId", customer.value("id", std::string())}, {"fingerprint", fingerprint}};
        ++(match.customer ? counts.updated : counts.imported);
    } catch (const HttpError& error) {
        // A number or GSTIN that the customer rules refuse leaves that party out.
        if (error.status() != 400 && error.status() != 422) throw;
        ++counts.skipped;
    }
}

Json countsJson(const Counts& counts, std::int64_t total)
{
    return Json{{"imported", counts.imported}, {"updated", counts.updated}, {"skipped", counts.skipped}, {"total", total}};
}

Counts countsOf(const Json& run)
{
    // Missing or non-integer counts read as 0, so a batch can add to the stored totals without
    // checking them.
    const auto counts = run.value("counts", Json::object());
    const auto at = [&counts](const char* key) {
        return counts.is_object() && counts.value(key, Json()).is_number_integer() ? counts[key].get<std::int64_t>() : 0;
    };
    return Counts{at("imported"), at("updated"), at("skipped")};
}

// ---- the run on the clock --------------------------------------------------------------------

void endRun(SqliteDb& db, const std::string& workspaceId, Json& state, const std::string& status, const UserRow* actor)
{
    // The run is copied because erasing activeRun destroys the original. A reference a caller
    // holds to state["activeRun"] is dead after this call, which is why settle and postControl do
    // not touch theirs again. The caller also has to store the state.
    Json run = state["activeRun"];
    run["status"] = status;
    // A cancelled or failed run keeps the stage it had reached.
    if (status == "completed") run["stage"] = "done";
    run["finishedAt"] = nowStamp();
    state.erase("activeRun");
    state["lastRun"] = runView(run);
    const auto counts = countsOf(run);
    const auto action = status == "completed" ? "tally.parties_imported"
                        : status == "cancelled" ? "tally.party_import_cancelled"
                                                : "tally.party_import_failed";
    recordAudit(db, workspaceId, actor, action,
                run.value("companyName", std::string()) + " · " + std::to_string(counts.imported) + " imported · " +
                    std::to_string(counts.updated) + " updated · " + std::to_string(counts.skipped) + " skipped");
}

// Moves the run and the group read by the steps the clock made since they were last looked at:
// forward while the bridge is ready, not at all while it is not (the run waits) or the run is
// paused. True when the state changed.
bool settle(SqliteDb& db, const std::string& workspaceId, Json& state, const BridgeState& bridge,
            const DeliveryClock& clock)
{
    // Tells settledState whether the document must be written. It stays false when no step has
    // passed and no status differs, so frequent status requests do not rewrite an unmoved state.
    bool changed = false;
    if (state.contains("groupsRequest")) {
        auto& request = state["groupsRequest"];
        const auto steps = clock.stepsSince(request.value("clock", Json()));
        if (!bridge.ready || !bridge.parties) {
            // Restarting the count while the bridge is away means the group read needs its full
            // number of steps from the time the bridge is back. With the bridge ready the stamp is
            // left alone, so steps add up across requests until there are enough.
            request["clock"] = clock.stamp();
            changed = steps > 0;
        } else if (steps >= kTallyGroupReadSteps) {
            const auto guid = request.value("companyGuid", std::string());
            Json names = Json::array();
            for (const auto& group : debtorGroups(db, workspaceId, guid)) names.push_back(Json{{"name", group}});
            state["groups"] = Json{{"companyGuid", guid}, {"names", names}, {"readAt", nowStamp()}};
            state.erase("groupsRequest");
            changed = true;
        }
    }

    if (!inProgress(state.value("activeRun", Json()))) return changed;
    auto& run = state["activeRun"];
    const auto steps = clock.stepsSince(run.value("settled", Json()));
    const auto status = run.value("status", std::string());
    // The stamp moves on for paused and waiting runs too, so steps seen during a pause are used up
    // and not saved for a burst of work on resuming.
    if (steps > 0) {
        run["settled"] = clock.stamp();
        changed = true;
    }
    if (status == "paused") return changed;
    const bool moves = bridge.ready && bridge.parties;
    const auto shouldBe = moves ? "running" : "waiting";
    if (status != shouldBe) {
        run["status"] = shouldBe;
        changed = true;
    }
    if (!moves || steps <= 0) return changed;

    // Checked at every move, not just at the start: a run spans many requests and writes with the
    // starter's rights and visibility, whoever's request moves it. Losing the account, its
    // workspace or the right ends the run as failed, with no actor in the audit.
    const auto starter = findUser(db, run.value("startedBy", std::string()));
    if (!starter || !starter->active || starter->workspaceId != workspaceId || !holds(*starter, "crm.import")) {
        run["error"] = kStarterGone;
        endRun(db, workspaceId, state, "failed", nullptr);
        return true;
    }
    // The first step goes to reading and the rest to parties. If kTallyPartiesPerStep were 10, a
    // new run of 25 parties seen after three steps would have two left and handle parties 0 to 19;
    // one more step would take 20 to 24 and complete it. Seen after a single step, it would only
    // change stage.
    std::int64_t left = steps;
    if (!run.value("read", false)) {
        run["read"] = true;
        run["stage"] = "matching customers";
        --left;
    }
    const auto guids = run.value("partyGuids", Json::array());
    auto next = run.value("next", std::int64_t(0));
    // Capped at the list's length, so surplus steps do not run past the last GUID.
    const auto end = std::min<std::int64_t>(std::int64_t(guids.size()), next + left * std::int64_t(kTallyPartiesPerStep));
    if (next < end) {
        std::vector<std::string> wanted;
        for (auto i = next; i < end; ++i) wanted.push_back(guids[std::size_t(i)].get<std::string>());
        const auto companyGuid = run.value("companyGuid", std::string());
        std::unordered_map<std::string, Json> parties;
        // Parties are read afresh for each batch, from the groups fixed at the start, and looked
        // up by GUID. Changed details are therefore picked up, while ledgers added after the start
        // are not, since only the stored GUIDs are walked.
        for (const auto& party : tallyPartiesInGroups(db, workspaceId, companyGuid, run.value("groupNames", std::vector<std::string>())))
            parties.emplace(party.value("guid", std::string()), party);
        const auto customers = documentsOf(db, workspaceId, kCustomerKind);
        auto& links = state["links"];
        PartyMatcher matcher(*customers, customerViewer(*starter), links);
        auto counts = countsOf(run);
        bool wrote = false;
        const bool full = run.value("full", true);
        for (const auto& guid : wanted) {
            const auto it = parties.find(guid);
            // A party gone from Tally since the run read the ledgers is left out.
            if (it == parties.end()) ++counts.skipped;
            else applyParty(db, *starter, it->second, matcher, links, full, counts, wrote);
        }
        // Moved once for the batch, and only if a customer was really saved.
        if (wrote) moveRevision(db, workspaceId);
        run["counts"] = countsJson(counts, std::int64_t(guids.size()));
        // Position, counts and links all live in the same state document, so they are stored
        // together and the next batch goes on exactly after this one.
        run["next"] = end;
        next = end;
    }
    // Outside the batch block so that a run with no parties also completes, as soon as its reading
    // step has been made.
    if (next >= std::int64_t(guids.size())) endRun(db, workspaceId, state, "completed", &*starter);
    return true;
}

Json statusOf(const Json& state, const BridgeState& bridge)
{
    Json companies = Json::array();
    for (const auto& company : bridge.companies) companies.push_back(company);
    // Reads state["groups"] without a check, so it needs a state that came through stateOf.
    // activeRun and lastRun are left out when there is none, not sent as null.
    Json status{{"bridgePaired", bridge.paired},
                {"bridgeReady", bridge.ready},
                {"partySyncSupported", bridge.parties},
                {"bridgeVersion", bridge.version},
                {"defaultCompanyGuid", bridge.companies.empty() ? std::string() : bridge.companies.front()["guid"].get<std::string>()},
                {"companies", companies},
                {"groups", state["groups"].value("names", Json::array())},
                {"groupsCompanyGuid", state["groups"].value("companyGuid", std::string())},
                {"refreshingGroups", state.contains("groupsRequest")}};
    if (state.contains("activeRun")) status["activeRun"] = runView(state["activeRun"]);
    if (state.contains("lastRun")) status["lastRun"] = state["lastRun"];
    return status;
}

// The state as the clock has moved it, written back when it moved.
Json settledState(SqliteDb& db, const std::string& workspaceId, const BridgeState& bridge, const DeliveryClock& clock)
{
    // Reading can write: runs and group reads move only when a request comes through here, and
    // however many steps passed in between are made up in one call.
    Json state = stateOf(db, workspaceId);
    if (settle(db, workspaceId, state, bridge, clock)) putState(db, workspaceId, state);
    return state;
}

} // namespace

// Brings in all parties under Sundry Debtors in one call, with the rights of actingFor and always
// as a delta, without touching an active run. It shares the links with the runs, so a party
// imported by one is recognised by the other. The state is also stored when no customer was saved
// but a party was matched, because its link or fingerprint may be new. Skipped parties are not
// reported.
PartySyncCounts syncTallyParties(SqliteDb& db, const UserRow& actingFor, const std::string& companyGuid)
{
    const auto& workspaceId = actingFor.workspaceId;
    Json state = stateOf(db, workspaceId);
    auto& links = state["links"];
    const auto customers = documentsOf(db, workspaceId, kCustomerKind);
    PartyMatcher matcher(*customers, customerViewer(actingFor), links);
    Counts counts;
    bool wrote = false;
    for (const auto& party : tallyPartiesInGroups(db, workspaceId, companyGuid, debtorGroups(db, workspaceId, companyGuid)))
        applyParty(db, actingFor, party, matcher, links, false, counts, wrote);
    if (wrote) moveRevision(db, workspaceId);
    if (wrote || counts.imported + counts.updated > 0) putState(db, workspaceId, state);
    return PartySyncCounts{counts.imported, counts.updated};
}

namespace {

// ---- requests --------------------------------------------------------------------------------

void requireImport(const Call& call)
{
    if (!holds(call.signedIn(), "crm.import")) refuse(kNoImport, 403);
}

std::string boundedText(const Json& body, const char* key, const char* what)
{
    // Text that is too long is refused, not cut, since a shortened GUID or name could only miss
    // the company meant or hit another.
    const auto text = optionalText(body, key, std::string("Send the ") + what + " as text.");
    if (text.size() > kMaxShortText) refuse(keepTo(what, kMaxShortText));
    const auto visible = visibleText(text);
    if (!visible) refuse(std::string("Send the ") + what + " as plain text.");
    return *visible;
}

void getStatus(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto& user = call.signedIn();
    // Done in a store access of its own before the bridge is read, so that the status below is
    // built on the settled contact.
    settleTallyBridgeContact(context.store, user.workspaceId, clock);
    const auto status = context.store.with([&](SqliteDb& db) {
        const auto bridge = bridgeState(db, user.workspaceId);
        return statusOf(settledState(db, user.workspaceId, bridge, clock), bridge);
    });
    sendJson(call.response, status);
}

void postRefreshGroups(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto guid = boundedText(body, "companyGuid", "company GUID");
    const auto name = boundedText(body, "companyName", "company name");
    const auto& user = call.signedIn();
    const auto answer = context.store.with([&](SqliteDb& db) {
        const auto bridge = bridgeState(db, user.workspaceId);
        if (!bridge.paired) refuse(kNotPaired, 409);
        if (!bridge.parties) refuse(kTooOld, 409);
        const auto company = chosenCompany(bridge, guid, name);
        // Settled before the new request is put in: a read already due is finished first, and one
        // still pending is replaced, so the latest company asked for wins and its count starts
        // now.
        Json state = settledState(db, user.workspaceId, bridge, clock);
        state["groupsRequest"] = Json{{"companyGuid", company["guid"]}, {"clock", clock.stamp()}};
        putState(db, user.workspaceId, state);
        return Json{{"ok", true}, {"companyGuid", company["guid"]}};
    });
    sendJson(call.response, answer);
}

Json startedRun(SqliteDb& db, const UserRow& user, const Json& body, const DeliveryClock& clock)
{
    const auto guid = boundedText(body, "companyGuid", "company GUID");
    const auto name = boundedText(body, "companyName", "company name");
    // There is no default: a request without full is refused, so the client has to choose between
    // a full and a delta import.
    const auto full = body.value("full", Json());
    if (!full.is_boolean()) refuse(kFullFlag);
    const auto groupsSent = body.value("groups", Json::array());
    if (!groupsSent.is_array() || groupsSent.size() > kMostGroups)
        refuse(atMost("Send the groups as a list of at most", kMostGroups, " names."));

    const auto bridge = bridgeState(db, user.workspaceId);
    if (!bridge.paired) refuse(kNotPaired, 409);
    if (!bridge.parties) refuse(kTooOld, 409);
    const auto company = chosenCompany(bridge, guid, name);
    const auto companyGuid = company["guid"].get<std::string>();
    const auto known = debtorGroups(db, user.workspaceId, companyGuid);
    std::vector<std::string> groups;
    for (const auto& sent : groupsSent) {
        if (!sent.is_string()) refuse("Send each group as its name.");
        const auto group = trimmed(sent.get<std::string>());
        if (group.size() > kMaxShortText) refuse(keepTo("a group's name", kMaxShortText));
        // Only names among the company's debtor groups pass, which keeps parties of other groups,
        // such as suppliers, from being imported as customers. The comparison is exact apart from
        // outer spaces; repeated names are kept once.
        if (std::find(known.begin(), known.end(), group) == known.end())
            refuse("\"" + group + "\" is not a Sundry Debtors group of " + company["name"].get<std::string>() +
                   ". Refresh groups and choose again.");
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    }

    // Settling comes before the check so that a run whose last steps are already due is completed
    // now and does not block the new one.
    Json state = settledState(db, user.workspaceId, bridge, clock);
    if (inProgress(state.value("activeRun", Json()))) refuse(kRunning, 409);
    // No groups named: Sundry Debtors with every sub-group.
    const auto& taken = groups.empty() ? known : groups;
    // The GUIDs are listed once, here. That fixes the total and the order the run walks, and lets
    // next be a plain index into the list across requests.
    Json guids = Json::array();
    for (const auto& party : tallyPartiesInGroups(db, user.workspaceId, companyGuid, taken))
        guids.push_back(party.value("guid", std::string()));
    Json names = Json::array();
    for (const auto& group : groups) names.push_back(group);
    const auto now = nowStamp();
    Json run{{"id", "tpi-" + secureRandomHex(8)},
             {"status", bridge.ready ? "running" : "waiting"},
             {"stage", "reading parties"},
             {"full", full.get<bool>()},
             {"companyGuid", companyGuid},
             {"companyName", company["name"]},
             {"groups", names},
             {"counts", countsJson({}, std::int64_t(guids.size()))},
             {"error", ""},
             {"requestId", bodyRequestId(body)},
             {"startedAt", now},
             {"startedByName", user.name},
             {"startedBy", user.id},
             {"groupNames", taken},
             {"partyGuids", guids},
             {"next", 0},
             {"read", false},
             {"settled", clock.stamp()}};
    state["activeRun"] = run;
    putState(db, user.workspaceId, state);
    recordAudit(db, user.workspaceId, &user, "tally.party_import_started",
                company["name"].get<std::string>() + " · " + (full.get<bool>() ? "full" : "delta") + " · " +
                    countText(std::int64_t(guids.size()), "ledger"));
    return Json{{"ok", true}, {"run", runView(run)}};
}

void postImport(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto& user = call.signedIn();
    // Starting goes through answerOnce, keyed by user, route and request id, because a repeated
    // start would be a second import. The other routes here run their work on every request.
    const ReplayKey key{user, "POST /tally-parties/import", bodyRequestId(body)};
    const auto replay = context.store.with(
        [&](SqliteDb& db) { return answerOnce(db, key, [&] { return startedRun(db, user, body, clock); }); });
    sendJson(call.response, replay.answer, replay.status);
}

void postControl(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto action = optionalText(body, "action", kActions);
    if (action != "pause" && action != "resume" && action != "cancel") refuse(kActions);
    const auto& user = call.signedIn();
    const auto answer = context.store.with([&](SqliteDb& db) {
        const auto bridge = bridgeState(db, user.workspaceId);
        Json state = settledState(db, user.workspaceId, bridge, clock);
        // Checked after settling: a run that reached its end by the clock in the meantime is no
        // longer there to pause or cancel.
        if (!inProgress(state.value("activeRun", Json()))) refuse(kNothingRunning, 409);
        auto& run = state["activeRun"];
        if (action == "pause") run["status"] = "paused";
        else if (action == "resume") run["status"] = bridge.ready && bridge.parties ? "running" : "waiting";
        // Counting restarts from the moment of the action, so a resumed run needs a new step
        // before it moves.
        run["settled"] = clock.stamp();
        // Cancelling only ends the run: customers and links from earlier batches stay. endRun
        // writes its own audit entry and invalidates run, so the entry that reads run belongs to
        // the other branch. The added "d" makes "paused" or "resumed".
        if (action == "cancel") endRun(db, user.workspaceId, state, "cancelled", &user);
        else recordAudit(db, user.workspaceId, &user, "tally.party_import_" + action + "d", run.value("companyName", std::string()));
        putState(db, user.workspaceId, state);
        return statusOf(state, bridge);
    });
    sendJson(call.response, answer);
}

} // namespace

// True for version 0.7.6 and above, with or without a leading "v". Parts are compared as numbers
// from the left, and the first that differs decides: "v0.10.0" passes because 10 is greater than
// 7, though it sorts lower as text. "0.8" passes without a third part, while "0.7" fails because
// it ends before the decision. Text after the third number is ignored, so "0.7.6-rc" passes; a
// part that is no number, or too large for an int, gives false.
bool bridgeImportsParties(std::string_view version)
{
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
    const int least[] = {0, 7, 6};
    for (int part = 0; part < 3; ++part) {
        int value = 0;
        const auto* begin = version.data();
        const auto [end, error] = std::from_chars(begin, version.data() + version.size(), value);
        if (error != std::errc() || end == begin) return false;
        if (value != least[part]) return value > least[part];
        version.remove_prefix(std::size_t(end - begin));
        if (part < 2) {
            if (version.empty()) return false;
            if (version.front() != '.') return false;
            version.remove_prefix(1);
        }
    }
    return true;
}

// Registers the four routes. Each handler holds its own copy of the clock handle but only a
// reference to the context, which must therefore outlive the router.
void addTallyPartyRoutes(Router& router, ServiceContext& context)
{
    const auto clock = serviceClock(context);
    router.add("GET", "/tally-parties/status", [&context, clock](Call& call) { getStatus(call, context, *clock); });
    router.add("POST", "/tally-parties/refresh-groups",
               [&context, clock](Call& call) { postRefreshGroups(call, context, *clock); });
    router.add("POST", "/tally-parties/import", [&context, clock](Call& call) { postImport(call, context, *clock); });
    router.add("POST", "/tally-parties/control", [&context, clock](Call& call) { postControl(call, context, *clock); });
}
