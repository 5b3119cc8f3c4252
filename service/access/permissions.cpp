/*
 * Decides what a role and its stored grants allow, from one constant table of actions. An answer
 * for a teammate has two stages: rawGrant settles the action by itself, from an explicit grant, an
 * inherited action or the staff default, and inForce then demands the same of the actions it
 * requires. The owner role skips both stages. Single checks, the full permission map and the
 * catalogue read the same table, and explicitGrants cuts a submitted map down to the entries that
 * change a raw grant.
 */
#include "access/permissions.h"

#include <array>
#include <cctype>

namespace {

// One row of the table. Its needs and inherits name other rows by key and are looked up during a
// check, so a misspelt key compiles but closes the action to teammates: an unknown requirement
// refuses it, and an unknown inherited action refuses it unless a grant names the action itself.
struct Action
{
    std::string_view key;
    std::string_view label;
    std::string_view module; // the dialog's group; empty for none
    bool staff;              // a teammate holds it unless a grant says otherwise
    bool ownerOnly;          // never granted to a teammate
    // Unused slots stay empty and are skipped. Only direct requirements belong here, since inForce
    // follows theirs in turn.
    std::array<std::string_view, 2> needs{}; // the actions it requires
    std::string_view inherits{}; // followed while the grants do not name the action
};

// Names for two neighbouring columns of the table. Both are plain bool, so rows with the values
// swapped would still compile.
constexpr bool kStaff = true;
constexpr bool kNotStaff = false;
constexpr bool kOwnerOnly = true;
constexpr bool kShared = false;

// The order is the dialog's, within each group.
constexpr std::array kActions{
    Action{"crm.view", "View customers", "crm", kStaff, kShared},
    Action{"crm.create", "Add customers", "crm", kStaff, kShared, {"crm.view"}},
    Action{"crm.edit", "Edit customers", "crm", kStaff, kShared, {"crm.view"}},
    Action{"crm.delete", "Delete customers", "crm", kNotStaff, kShared, {"crm.view"}},
    Action{"crm.bulk_edit", "Bulk edit customers", "crm", kNotStaff, kShared, {"crm.edit"}},
    Action{"crm.import", "Import contacts", "crm", kNotStaff, kShared, {"crm.create"}},
    Action{"crm.categories", "Manage customer categories", "crm", kNotStaff, kShared, {"crm.edit"}},
    Action{"crm.followup", "Log follow-ups", "crm", kStaff, kShared, {"crm.view"}},
    // Whose customers a teammate sees also rules order forms and sale books, where a teammate
    // without the customer directory still picks parties: these require nothing.
    Action{"crm.contact_person", "See contact names", "crm", kStaff, kShared},
    Action{"crm.view_company_customers", "See the owner's customers", "crm", kStaff, kShared},
    Action{"crm.view_other_staff_customers", "See other staff's customers", "crm", kNotStaff, kShared},
    Action{"catalogue.view", "View catalogue", "catalogue", kStaff, kShared},
    Action{"catalogue.create", "Add articles", "catalogue", kNotStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.edit", "Edit articles", "catalogue", kNotStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.photos", "See photos", "catalogue", kStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.photo", "Upload photos", "catalogue", kNotStaff, kShared, {"catalogue.photos"}},
    Action{"catalogue.photo.delete", "Delete photos", "catalogue", kNotStaff, kShared, {"catalogue.photos"}},
    Action{"catalogue.stock", "See stock", "catalogue", kStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.rates", "See rates", "catalogue", kNotStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.notes", "Edit article notes", "catalogue", kStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.notes.view", "See article notes", "catalogue", kStaff, kShared, {"catalogue.view"},
           "catalogue.notes"},
    Action{"catalogue.classify", "Classify articles", "catalogue", kNotStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.archive", "Archive articles", "catalogue", kNotStaff, kShared, {"catalogue.edit"}},
    Action{"catalogue.bulk_edit", "Bulk edit articles", "catalogue", kNotStaff, kShared, {"catalogue.edit"}},
    Action{"catalogue.approve", "Approve catalogue cards", "catalogue", kStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.share", "Share catalogue", "catalogue", kStaff, kShared, {"catalogue.view"}},
    Action{"catalogue.share_export", "Export catalogue cards", "catalogue", kStaff, kShared, {"catalogue.share"}},
    Action{"catalogue.share_manual", "Share cards by hand", "catalogue", kStaff, kShared, {"catalogue.share"}},
    Action{"catalogue.share_multiple", "Share with several customers", "catalogue", kStaff, kShared,
           {"catalogue.share"}},
    Action{"catalogue.availability_policy", "Set booking policy", "catalogue", kNotStaff, kShared, {"catalogue.edit"}},
    Action{"orders.view", "View order forms", "orders", kStaff, kShared},
    Action{"orders.create", "Create order forms", "orders", kStaff, kShared, {"orders.view"}},
    Action{"orders.approve", "Approve orders", "orders", kNotStaff, kShared, {"orders.view"}},
    Action{"orders.status", "Change order status", "orders", kNotStaff, kShared, {"orders.view"}},
    Action{"orders.delete", "Delete order forms", "orders", kNotStaff, kShared, {"orders.view"}},
    Action{"orders.report", "See the order report", "orders", kStaff, kShared, {"orders.view"}},
    Action{"orders.export", "Export the order report", "orders", kNotStaff, kShared, {"orders.report"}},
    Action{"orders.override_rate", "Change rates on orders", "orders", kNotStaff, kShared, {"orders.create"}},
    Action{"orders.override_stock_block", "Book beyond stock", "orders", kNotStaff, kShared, {"orders.create"}},
    Action{"orders.share_whatsapp", "Send orders on WhatsApp", "orders", kStaff, kShared, {"orders.view"}},
    Action{"orders.stock_show_policy", "See booking policy on orders", "orders", kStaff, kShared, {"orders.view"}},
    Action{"orders.stock_show_reserved", "See reserved stock on orders", "orders", kStaff, kShared, {"orders.view"}},
    Action{"orders.stock_show_tally", "See Tally stock on orders", "orders", kNotStaff, kShared, {"orders.view"}},
    Action{"sale_book.view", "View sale book", "orders", kStaff, kShared},
    Action{"sale_book.create", "Create sale vouchers", "orders", kStaff, kShared, {"sale_book.view"}},
    Action{"sale_book.edit", "Edit sale vouchers", "orders", kStaff, kShared, {"sale_book.view"}},
    Action{"sale_book.delete", "Delete sale vouchers", "orders", kNotStaff, kShared, {"sale_book.view"}},
    Action{"sale_book.sync_tally", "Send sale vouchers to Tally", "orders", kNotStaff, kShared, {"sale_book.view"}},
    Action{"quotations.view", "View quotations", "quotations", kStaff, kShared},
    Action{"quotations.create", "Create quotations", "quotations", kStaff, kShared, {"quotations.view"}},
    Action{"quotations.export", "Export quotation PDFs", "quotations", kStaff, kShared, {"quotations.view"}},
    Action{"quotations.discount_unlimited", "Give any discount", "quotations", kNotStaff, kShared,
           {"quotations.create"}},
    Action{"ai.chat", "Ask the assistant", "ai", kStaff, kShared},
    Action{"ai.use", "Draft with the assistant", "ai", kStaff, kShared},
    Action{"ai.photos", "Send photos to the assistant", "ai", kStaff, kShared, {"ai.chat"}},
    Action{"ai.call_review", "Review recorded calls", "ai", kStaff, kShared},
    Action{"ai.call_review.link", "Start live call links", "ai", kStaff, kShared, {"ai.call_review"},
           "ai.call_review"},
    Action{"ai.call_review.upload", "Upload call recordings", "ai", kStaff, kShared, {"ai.call_review"},
           "ai.call_review"},
    Action{"ai.manage", "See the sales agent settings", "ai", kNotStaff, kShared},
    Action{"whatsapp.view", "See WhatsApp deliveries", "whatsapp", kStaff, kShared},
    Action{"whatsapp.send", "Send catalogue on WhatsApp", "whatsapp", kStaff, kShared, {"whatsapp.view"}},
    Action{"tally.sync", "Run Tally sync", "tally", kNotStaff, kShared},
    Action{"tally.write", "Write changes to Tally", "tally", kNotStaff, kShared},
    Action{"tally.adjust", "Adjust stock in Tally", "tally", kNotStaff, kShared, {"catalogue.stock"}},
    Action{"tally.live", "See live Tally figures", "tally", kNotStaff, kShared},
    Action{"tally.photo.delete", "Delete photos from Tally", "tally", kNotStaff, kShared, {"tally.write"}},
    Action{"tally.manage", "Manage the Tally bridge", "tally", kNotStaff, kOwnerOnly},
    Action{"analytics.view", "See sales insights", "analytics", kStaff, kShared},
    Action{"workspace.audit", "See employee activity", "analytics", kNotStaff, kShared},
    Action{"quarn.view", "Open Nabru Quarn", "", kStaff, kShared},
    Action{"quarn.manage", "Manage Nabru Quarn", "", kNotStaff, kOwnerOnly},
};

// Deeper than any chain of the table: ends a loop should one ever be written into it.
constexpr int kDeepest = int(kActions.size());

// Null for a key outside the table. A pointer returned refers to the constant table and stays
// valid while the program runs.
const Action* findAction(std::string_view key)
{
    for (const auto& action : kActions)
        if (action.key == key) return &action;
    return nullptr;
}

// Granted before the action's requirements are considered.
bool rawGrant(const Action& action, const Json& grants, int depth = 0)
{
    // Tested before the grants are read, so even a stored true cannot open an owner-only action to
    // a teammate.
    if (action.ownerOnly || depth > kDeepest) return false;
    if (grants.is_object()) {
        const auto it = grants.find(std::string(action.key));
        // Only a boolean counts as an answer; a value of another type is passed over as if the
        // entry were absent.
        if (it != grants.end() && it->is_boolean()) return it->get<bool>();
    }
    // The inherited action replaces the row's own staff default. With ai.call_review granted false
    // and no entry for ai.call_review.link, the link action comes out false although its row says
    // staff.
    if (!action.inherits.empty()) {
        const Action* followed = findAction(action.inherits);
        return followed && rawGrant(*followed, grants, depth + 1);
    }
    return action.staff;
}

// Whether an action holds together with the whole chain below it. With crm.view set to false and
// crm.bulk_edit to true, bulk editing is still refused: it needs crm.edit, which needs crm.view.
// The grant itself stays in the map and takes effect again once crm.view returns.
bool inForce(const Action& action, const Json& grants, int depth = 0)
{
    // The depth here counts steps along requirements; rawGrant starts its own count at zero for
    // steps along inheritance.
    if (depth > kDeepest || !rawGrant(action, grants)) return false;
    for (const auto required : action.needs) {
        if (required.empty()) continue;
        const Action* prerequisite = findAction(required);
        if (!prerequisite || !inForce(*prerequisite, grants, depth + 1)) return false;
    }
    return true;
}

// A key as a refusal may quote it: a short permission-like text, else nothing.
std::string quotable(const std::string& key)
{
    if (key.empty() || key.size() > 64) return {};
    // Read as unsigned char because islower and isdigit are undefined for negative values, which
    // the bytes of non-ASCII text can be where char is signed.
    for (const unsigned char c : key)
        if (!(std::islower(c) || std::isdigit(c) || c == '.' || c == '_')) return {};
    return key;
}

} // namespace

// Resolves the whole table for one user. Each key of the table appears with true or false, so the
// reader of the record needs to know neither defaults nor requirements.
Json accessRecord(std::string_view role, const Json& grants)
{
    const bool owner = role == "owner";
    Json permissions = Json::object();
    // The owner test short-circuits, so an owner's grants are not consulted and owner-only actions
    // come out true for that role alone.
    for (const auto& action : kActions) permissions[std::string(action.key)] = owner || inForce(action, grants);
    return Json{{"role", std::string(role)}, {"permissions", std::move(permissions)}};
}

bool permitted(std::string_view role, const Json& grants, std::string_view key)
{
    // The lookup precedes the role test: a key missing from the table is refused even to the
    // owner.
    const Action* action = findAction(key);
    return action && (role == "owner" || inForce(*action, grants));
}

// Gives the rules themselves rather than one user's result. An empty module or inherits goes out
// as null, while requires is an array in each entry, empty where nothing is required.
Json actionCatalogue()
{
    Json actions = Json::object();
    for (const auto& action : kActions) {
        Json needs = Json::array();
        for (const auto required : action.needs)
            if (!required.empty()) needs.push_back(std::string(required));
        actions[std::string(action.key)] = Json{
            {"label", std::string(action.label)},
            {"module", action.module.empty() ? Json(nullptr) : Json(std::string(action.module))},
            {"ownerOnly", action.ownerOnly},
            {"requires", std::move(needs)},
            {"inherits", action.inherits.empty() ? Json(nullptr) : Json(std::string(action.inherits))},
            {"staff", action.staff},
        };
    }
    return actions;
}

// Checks a submitted map in full before reducing it, so a refusal returns null grants with a
// message and never a partial result. On success the message is empty. For example, crm.view true
// and crm.delete true reduce to crm.delete alone, because teammates hold crm.view by default.
GrantsReading explicitGrants(const Json& sent)
{
    if (!sent.is_object()) return {nullptr, "Send the permissions as a map of permission keys to true or false."};
    Json grants = Json::object();
    for (const auto& action : kActions) {
        const auto it = sent.find(std::string(action.key));
        if (it == sent.end()) continue;
        if (!it->is_boolean())
            return {nullptr, "Set “" + std::string(action.label) + "” to true or false."};
        // False is accepted for an owner-only action but not kept, as rawGrant answers false for
        // it anyway. A full map of a teammate's permissions can thus be sent back without being
        // refused for these keys.
        if (action.ownerOnly) {
            if (it->get<bool>())
                return {nullptr, "“" + std::string(action.label) + "” stays with the workspace owner."};
            continue;
        }
        grants[std::string(action.key)] = it->get<bool>();
    }
    // The loop above walks the table and cannot notice keys outside it; this one walks the
    // submitted map and refuses the save instead of dropping them silently.
    for (const auto& item : sent.items())
        if (!findAction(item.key())) {
            const auto key = quotable(item.key());
            return {nullptr, key.empty() ? std::string("A permission key of the save is not one of this workspace.")
                                         : "“" + key + "” is not a permission of this workspace."};
        }
    // An entry that says what the action would follow anyway is left out, so a default that
    // follows another action keeps following it. Going in catalogue order leaves every
    // action's grant as sent: an entry goes only when the grant without it is the same.
    for (const auto& action : kActions) {
        const std::string key(action.key);
        if (!grants.contains(key)) continue;
        // Tried on a copy because rawGrant prefers an explicit entry: only with the entry gone
        // does the inherited action or the default answer.
        Json without = grants;
        without.erase(key);
        // With ai.call_review and ai.call_review.link both sent as false, the first stays because
        // its default is true, and the second goes because it now follows the first to false. Had
        // the link been sent as true, it would stay.
        if (rawGrant(action, without) == grants[key].get<bool>()) grants = std::move(without);
    }
    return {std::move(grants), {}};
}
