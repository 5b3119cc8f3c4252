/*
 * Handles the requests that add, change and delete customers and the one that adds a category. The
 * handlers check the user's rights and the shape of the body first, then do the work in one
 * context.store.with call: read what is stored, check it, write, move the revision and record an
 * audit entry. writerOf supplies the categories and staff for the field checks, and a bulk edit
 * passes through bulkChange once and changedCustomer per customer. Creating, bulk changes and new
 * categories run through answerOnce under a key of user, route and request id; the single edit and
 * delete do not.
 */
#include "customers/customer_write_routes.h"

#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_routes.h"
#include "catalogue/catalogue_store.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "customers/customer_directory.h"
#include "customers/customer_fields.h"
#include "customers/customer_rights.h"
#include "customers/customer_view.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "customisation/quarn_rules.h"

#include <algorithm>
#include <set>

namespace {

constexpr auto kKind = "customer";
constexpr auto kUnknownCustomer = "This customer no longer exists.";
constexpr auto kUnknownSelected = "One of the selected customers no longer exists. Reload the list and try again.";
constexpr auto kStale = "This customer was changed by someone else since you opened it. Open it again to see the "
                        "changes, then repeat your edit.";
constexpr auto kStaleSelected = "One of the selected customers was changed by someone else since you opened it. Open "
                                "it again to see the changes, then repeat your edit.";
constexpr auto kNoVersion = "Open the customer again before saving: this edit does not say which version it changes.";
constexpr std::size_t kMaxSelected = 1000;
constexpr std::size_t kMaxCategoryName = 60;

CustomerWriter writerOf(SqliteDb& db, const UserRow& user)
{
    CustomerWriter writer{user, customerRights(user).contactPerson, {}, {}};
    const auto labels = audienceLabels(*documentsOf(db, user.workspaceId, kAudienceKind));
    // The ids "all" and "unclassified" sit among the labels but are not categories a customer can
    // be put in; addedCategory leaves them out as well.
    for (const auto& [id, label] : labels.items())
        if (id != "all" && id != "unclassified") writer.categories.insert(id);
    for (const auto& member : listUsers(db, user.workspaceId))
        if (member.role != "owner") writer.staff.insert(member.id);
    return writer;
}

// The customer `id` as stored, when it exists and the user may see it.
Json visibleCustomer(SqliteDb& db, const UserRow& user, const std::string& id, const char* missing)
{
    const auto found = findDocument(db, user.workspaceId, kKind, id);
    if (!found || !canSee(customerViewer(user), found->body)) throw HttpError(404, missing);
    return found->body;
}

// The creating and editing handlers save through this. The stamp becomes updatedAt, the version
// that a later edit has to send back, and overrides any value already in the record. The record
// needs its id by now, because that is the key it is put under. Callers go on with the returned
// copy, since it holds the new version.
Json stored(SqliteDb& db, const UserRow& user, Json customer, const std::string& stamp)
{
    customer["updatedAt"] = stamp;
    const auto id = customer["id"].get<std::string>();
    putDocument(db, user.workspaceId, kKind, id, customer, stamp);
    return customer;
}

Json answerOf(const Json& customer, const UserRow& user, const std::string& today)
{
    return shownCustomer(customerView(customer, today), customerViewer(user));
}

// The conversation notes of deleted customers go with them.
void deleteConversations(SqliteDb& db, const std::string& workspaceId, const std::set<std::string>& customerIds)
{
    std::vector<std::string> notes;
    for (const auto& activity : *documentsOf(db, workspaceId, "activity"))
        if (customerIds.count(activity->body.value("customerId", ""))) notes.push_back(activity->id);
    for (const auto& note : notes) deleteDocument(db, workspaceId, "activity", note);
}

// Gives the ids in the order sent, each one once; a repeated id would otherwise be saved and
// counted twice in a bulk edit. Nothing is looked up here: whether the customers exist is left to
// the caller.
std::vector<std::string> selectedIds(const Json& body)
{
    const auto it = body.find("ids");
    if (it == body.end() || !it->is_array() || it->empty()) throw HttpError(400, "Select at least one customer.");
    if (it->size() > kMaxSelected)
        throw HttpError(400, "Select at most " + std::to_string(kMaxSelected) + " customers at a time.");
    std::vector<std::string> ids;
    for (const auto& id : *it) {
        if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > kMaxShortText)
            throw HttpError(400, "Customer ids must be texts.");
        if (std::find(ids.begin(), ids.end(), id.get<std::string>()) == ids.end()) ids.push_back(id.get<std::string>());
    }
    return ids;
}

// ---- bulk edit ------------------------------------------------------------------------------

enum class ListMode { add, replace, remove };

// A missing or null mode means add, the choice that loses no stored text. An unknown word is
// refused rather than taken as add.
ListMode listMode(const Json& fields, const char* key)
{
    const auto it = fields.find(key);
    const auto mode = it == fields.end() || it->is_null() ? std::string("add") : checkedText(*it, key, 20);
    if (mode == "add") return ListMode::add;
    if (mode == "replace") return ListMode::replace;
    if (mode == "remove") return ListMode::remove;
    throw HttpError(400, std::string("The ") + key + " is add, replace or remove.");
}

// Builds the new list from the stored entries and the chosen ones. With stored Alpha, beta and
// chosen BETA, Gamma, ignoring case: add gives Alpha, beta, Gamma; replace gives BETA, Gamma;
// remove gives Alpha. On add the stored spelling wins, and stored entries that are not texts are
// dropped. The chosen entries must be texts.
Json changedList(const Json& before, const Json& chosen, ListMode mode, bool ignoreCase, const char* what)
{
    const auto same = [&](const Json& a, const Json& b) {
        return ignoreCase ? lowered(a.get<std::string>()) == lowered(b.get<std::string>()) : a == b;
    };
    Json out = Json::array();
    if (mode != ListMode::replace && before.is_array())
        for (const auto& entry : before)
            if (entry.is_string() &&
                (mode != ListMode::remove ||
                 std::none_of(chosen.begin(), chosen.end(), [&](const Json& c) { return same(c, entry); })))
                out.push_back(entry);
    if (mode != ListMode::remove)
        for (const auto& entry : chosen)
            if (std::none_of(out.begin(), out.end(), [&](const Json& o) { return same(o, entry); })) out.push_back(entry);
    // Checked on the result, since two lists that each fit may be too long together.
    if (out.size() > kMaxListEntries)
        throw HttpError(400, std::string("A customer may keep at most ") + std::to_string(kMaxListEntries) + " " + what + ".");
    return out;
}

// The ticked fields of a bulk edit, checked once before any customer changes.
struct BulkChange
{
    Json fields;
    Json set = Json::object(); // plain replacements
    // In this and the other optionals, no value means the field stays as it is, whereas an empty
    // text inside one is a real change, such as clearing the notes. The lost reason is the
    // exception: bulkChange leaves an empty one unset.
    std::optional<std::string> lostReason;
    std::optional<Json> followUp; // "" clears
    std::optional<std::string> notes;
    bool appendNotes = false;
    std::optional<Json> categories;
    ListMode categoriesMode = ListMode::add;
    std::optional<Json> brands;
    ListMode brandsMode = ListMode::add;
    std::optional<Json> customFields;
};

// Everything a bulk edit may carry, modes included. bulkChange refuses other keys, so a new field
// needs an entry here as well as its own branch there.
constexpr const char* kBulkKeys[] = {"stage",          "lostReason",      "city",
                                     "businessType",   "source",          "language",
                                     "clearFollowUp",  "followUp",        "valuePaise",
                                     "interest",       "notes",           "notesMode",
                                     "categoryIds",    "categoryIdsMode", "preferredBrands",
                                     "preferredBrandsMode", "sharedWithUserIds", "customFields"};
constexpr const char* kBulkSources[] = {"WhatsApp", "Referral", "Exhibition", "Website", "Phone", "Other"};

// Turns the ticked fields into a BulkChange before any customer is touched, so a bad value stops
// the whole edit. Fields that simply overwrite the stored value go into `set`; those that need
// more than that, such as joining with what a customer already has, get members of their own for
// changedCustomer.
BulkChange bulkChange(const Json& fields, const CustomerWriter& writer)
{
    if (!fields.is_object() || fields.empty()) throw HttpError(400, "Tick at least one customer field to update.");
    for (const auto& [key, value] : fields.items())
        if (!oneOf(key, kBulkKeys)) throw HttpError(400, "Customers have no field " + key.substr(0, 60) + " to change.");
    BulkChange change{fields};
    const auto has = [&](const char* key) { return fields.contains(key); };
    if (has("stage")) {
        const auto stage = checkedText(fields["stage"], "stage", kMaxShortText);
        if (!oneOf(stage, kSalesStages)) throw HttpError(400, "Choose a sales stage from the list.");
        change.set["stage"] = stage;
    }
    if (has("lostReason")) {
        const auto reason = checkedText(fields["lostReason"], "lost reason", kMaxShortText);
        if (!reason.empty()) change.lostReason = reason;
    }
    // The reason has to come in the same edit, even if some of the customers have one stored.
    if (change.set.value("stage", "") == "Lost" && !change.lostReason) throw HttpError(400, kLostNeedsReason);
    if (has("city")) change.set["city"] = checkedText(fields["city"], "city", kMaxShortText);
    if (has("businessType")) {
        const auto type = checkedText(fields["businessType"], "business type", kMaxShortText);
        if (!oneOf(type, kBusinessTypes)) throw HttpError(400, "Choose a business type from the list.");
        change.set["businessType"] = type;
    }
    if (has("source")) {
        const auto source = checkedText(fields["source"], "source", kMaxShortText);
        if (!oneOf(source, kBulkSources)) throw HttpError(400, "Choose a customer source from the list.");
        change.set["source"] = source;
    }
    if (has("language")) {
        const auto language = checkedText(fields["language"], "language", kMaxShortText);
        if (!oneOf(language, kCustomerLanguages)) throw HttpError(400, "Choose English, Hindi or Hinglish.");
        change.set["language"] = language;
    }
    if (has("clearFollowUp")) {
        // Only the value true clears, and not together with followUp, so the next branch cannot
        // overwrite the cleared date.
        if (fields["clearFollowUp"] != Json(true) || has("followUp"))
            throw HttpError(400, "Either clear the follow-up date or pick a new one.");
        change.followUp = Json("");
    }
    if (has("followUp")) {
        // A ticked row without a date would wipe every selected follow-up: only "clear" does that.
        if (fields["followUp"].is_null())
            throw HttpError(400, "Pick the next follow-up date, or tick “Clear follow-up date”.");
        change.followUp = checkedFollowUp(fields["followUp"]);
    }
    if (has("valuePaise"))
        change.set["valuePaise"] = checkedPaise(fields["valuePaise"], "Enter a non-negative opportunity value.");
    if (has("interest")) change.set["interest"] = checkedText(fields["interest"], "requirements", kMaxLongText);
    if (has("notes")) {
        change.notes = checkedText(fields["notes"], "notes", kMaxLongText);
        // Without a mode the notes are replaced, unlike the lists, where add is the default. A
        // notesMode sent without notes has no effect.
        const auto mode = has("notesMode") ? checkedText(fields["notesMode"], "notes mode", 20) : std::string("replace");
        if (mode != "replace" && mode != "append") throw HttpError(400, "The notes mode is replace or append.");
        change.appendNotes = mode == "append";
    }
    if (has("categoryIds")) {
        change.categoriesMode = listMode(fields, "categoryIdsMode");
        // Removing a category that was deleted meanwhile is still a removal.
        change.categories = change.categoriesMode == ListMode::remove
                                ? checkedIdList(fields["categoryIds"], "categoryIds", kMaxShortText)
                                : checkedCategories(fields["categoryIds"], writer, nullptr);
    }
    if (has("preferredBrands")) {
        change.brandsMode = listMode(fields, "preferredBrandsMode");
        change.brands = checkedIdList(fields["preferredBrands"], "preferredBrands", kMaxShortText);
    }
    // Sharing has no mode: the sent list replaces the stored one.
    if (has("sharedWithUserIds")) change.set["sharedWithUserIds"] = checkedSharing(fields["sharedWithUserIds"], writer);
    if (has("customFields")) change.customFields = checkedCustomFields(fields["customFields"]);
    return change;
}

// Applies a checked change to a copy of one customer and returns it without saving, so the caller
// can work out all customers before it writes the first. It can still refuse, because some limits
// depend on what the customer already holds.
Json changedCustomer(Json customer, const BulkChange& change)
{
    for (const auto& [key, value] : change.set.items()) customer[key] = value;
    if (change.followUp) customer["followUp"] = *change.followUp;
    if (change.notes) {
        const auto before = trimmed(customer.value("notes", ""));
        // Stored "Called" with "Sent quote" appended becomes two lines. Appending nothing keeps
        // the stored text, trimmed. In the remaining cases, a replacement or an append to blank
        // notes, the new text stands alone, so replacing with an empty text clears the notes.
        auto notes = change.appendNotes && !before.empty() && !change.notes->empty() ? before + "\n" + *change.notes
                     : change.appendNotes && change.notes->empty()                 ? before
                                                                                   : *change.notes;
        if (characters(notes) > kMaxLongText)
            throw HttpError(400, "The notes of " + customer.value("company", std::string("a customer")) + " would pass " +
                                     std::to_string(kMaxLongText) + " characters.");
        customer["notes"] = notes;
    }
    if (change.categories)
        customer["categoryIds"] = changedList(customer.value("categoryIds", Json::array()), *change.categories,
                                              change.categoriesMode, false, "categories");
    if (change.brands)
        customer["preferredBrands"] = changedList(customer.value("preferredBrands", Json::array()), *change.brands,
                                                  change.brandsMode, true, "preferred brands");
    if (change.customFields) {
        auto custom = customer.value("customFields", Json::object());
        if (!custom.is_object()) custom = Json::object();
        // Custom fields the edit does not mention stay. A null erases its key, and erasing an
        // absent key does nothing.
        for (const auto& [key, value] : change.customFields->items()) {
            if (value.is_null()) custom.erase(key);
            else custom[key] = value;
        }
        // The check in bulkChange saw the sent fields alone, so the merged set is checked again.
        customer["customFields"] = checkedCustomFields(custom);
    }
    // Reads the stage after the change is applied. A customer already Lost keeps its reason unless
    // a new one is sent, and one that still has none stops the whole edit. Any other stage empties
    // the reason, so a reason sent alone reaches only customers who are Lost.
    if (customer.value("stage", "") == "Lost") {
        if (change.lostReason) customer["lostReason"] = *change.lostReason;
        if (trimmed(customer.value("lostReason", "")).empty())
            throw HttpError(400, customer.value("company", std::string("A customer")) + " is Lost: " +
                                     kLostNeedsReason);
    } else {
        customer["lostReason"] = "";
    }
    return customer;
}

// ---- categories -----------------------------------------------------------------------------

Json addedCategory(SqliteDb& db, const UserRow& user, const std::string& name)
{
    // Adding a name that exists is not an error: the existing category comes back with created
    // false, and nothing is written. Names match whatever their case, and a name that equals an
    // existing id once lower-cased matches too.
    auto labels = audienceLabels(*documentsOf(db, user.workspaceId, kAudienceKind));
    const auto wanted = lowered(name);
    for (const auto& [id, label] : labels.items())
        if (id != "all" && id != "unclassified" && (lowered(label.get<std::string>()) == wanted || id == wanted))
            return Json{{"id", id}, {"name", label}, {"created", false}};
    const auto stamp = nowStamp();
    const auto id = newAudienceId(name, labels);
    putDocument(db, user.workspaceId, kAudienceKind, id,
                Json{{"id", id}, {"name", name}, {"createdAt", stamp}, {"updatedAt", stamp}}, stamp);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, "customer.category_created", name);
    return Json{{"id", id}, {"name", name}, {"created", true}};
}

void send(Call& call, const Replay& replay) { sendJson(call.response, replay.answer, replay.status); }

// Deletes those of the selected customers that the user can see, with their conversation notes.
// The count covers what was really deleted: of five ids with one already gone and one hidden,
// `deleted` is 3.
void postLeadsBulkDelete(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).remove) throw HttpError(403, "Your workspace owner has not allowed you to delete customers.");
    const auto body = call.bodyObject();
    // Only the JSON value true will do; a missing value, 1 or the text "true" is refused.
    if (body.value("confirmed", Json()) != Json(true))
        throw HttpError(400, "Confirm that the selected customers are to be deleted.");
    const auto ids = selectedIds(body);
    const auto& user = call.signedIn();
    const ReplayKey key{user, "POST /leads/bulk-delete", bodyRequestId(body)};
    send(call, context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            const auto viewer = customerViewer(user);
            std::set<std::string> gone;
            for (const auto& id : ids) {
                // One deleted meanwhile is as good as deleted; one the user may not see stays.
                const auto found = findDocument(db, user.workspaceId, kKind, id);
                if (!found || !canSee(viewer, found->body)) continue;
                deleteDocument(db, user.workspaceId, kKind, id);
                gone.insert(id);
            }
            deleteConversations(db, user.workspaceId, gone);
            // If nothing was deleted, the revision stays and no audit entry is made.
            if (!gone.empty()) {
                moveRevision(db, user.workspaceId);
                recordAudit(db, user.workspaceId, &user, "lead.bulk_deleted",
                            std::to_string(gone.size()) + " customers");
            }
            return Json{{"ok", true}, {"deleted", gone.size()}};
        });
    }));
}

// Works in two passes: the change is checked and each customer is read, compared with its version
// and worked out in memory, and only then are they stored. A hidden, missing or outdated customer
// throws in the first pass, before any has been written.
void putLeadsBulkEdit(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).bulkEdit) throw HttpError(403, "Your workspace owner has not allowed you to bulk edit customers.");
    const auto body = call.bodyObject();
    const auto ids = selectedIds(body);
    const auto versions = body.value("versions", Json());
    if (!versions.is_object()) throw HttpError(400, kNoVersion);
    // Each id needs the version its edit is based on. Checking it here also lets the loop below
    // read versions[id], which on a const object must exist.
    for (const auto& id : ids)
        if (!versions.contains(id) || !versions[id].is_string()) throw HttpError(400, kNoVersion);
    const auto& user = call.signedIn();
    const ReplayKey key{user, "PUT /leads/bulk-edit", bodyRequestId(body)};
    send(call, context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            const auto change = bulkChange(body.value("fields", Json()), writerOf(db, user));
            std::vector<Json> changed;
            for (const auto& id : ids) {
                const auto customer = visibleCustomer(db, user, id, kUnknownSelected);
                // Compared for equality, not order: a save in between has replaced the stamp, so
                // this edit would rest on old data.
                if (customer.value("updatedAt", "") != versions[id].get<std::string>())
                    throw HttpError(409, kStaleSelected);
                changed.push_back(changedCustomer(customer, change));
            }
            // The saved customers as the user sees them: their new versions let a kept
            // selection be edited again without reading every page once more.
            Json saved = Json::array();
            // Each customer still carries its old updatedAt here, so stampAfter starts from the
            // version being replaced, and stored() puts the new one in.
            for (auto& customer : changed)
                saved.push_back(answerOf(stored(db, user, customer, stampAfter(customer.value("updatedAt", ""))),
                                         user, context.today()));
            moveRevision(db, user.workspaceId);
            std::string keys;
            for (const auto& [k, v] : change.fields.items()) keys += (keys.empty() ? "" : ", ") + k;
            recordAudit(db, user.workspaceId, &user, "lead.bulk_edited",
                        std::to_string(changed.size()) + " customers · " + keys);
            return Json{{"ok", true}, {"updated", changed.size()}, {"leads", std::move(saved)}};
        });
    }));
}

void postLeads(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).create) throw HttpError(403, "Your workspace owner has not allowed you to add customers.");
    const auto body = call.bodyObject();
    const auto& user = call.signedIn();
    const ReplayKey key{user, "POST /leads", bodyRequestId(body)};
    send(call, context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto customer = quarnChecked(db, user.workspaceId, "before_customer_save",
                                         customerWithFields(body, nullptr, writerOf(db, user)));
            // Set after customerWithFields and quarnChecked, so neither the body nor that step can
            // choose the id or who added the customer. canSee relies on addedBy: an owner is
            // recorded as kAddedByOwner, not by user id, because that is the value the company
            // customers right is tested against.
            customer["id"] = "cus-" + secureRandomHex(8);
            customer["addedBy"] = isOwner(user) ? std::string(kAddedByOwner) : user.id;
            customer["addedByName"] = user.name;
            const auto saved = stored(db, user, std::move(customer), nowStamp());
            moveRevision(db, user.workspaceId);
            recordAudit(db, user.workspaceId, &user, "lead.created", saved.value("company", ""));
            return Json{{"ok", true}, {"id", saved["id"]}, {"lead", answerOf(saved, user, context.today())}};
        });
    }));
}

// Edits one customer on the version the client sent. No replay key is used: a repeat of the same
// request carries the old version and meets the 409.
void putLeadsById(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).edit) throw HttpError(403, "Your workspace owner has not allowed you to edit customers.");
    const auto body = call.bodyObject();
    const auto sent = body.find("updatedAt");
    if (sent == body.end() || !sent->is_string()) throw HttpError(400, kNoVersion);
    const auto& user = call.signedIn();
    const auto saved = context.store.with([&](SqliteDb& db) {
        // A hidden customer ends in the 404 here, before the version is compared, so a 409 cannot
        // tell that it exists.
        const auto before = visibleCustomer(db, user, call.params.at(0), kUnknownCustomer);
        if (before.value("updatedAt", "") != sent->get<std::string>()) throw HttpError(409, kStale);
        auto customer = quarnChecked(db, user.workspaceId, "before_customer_save",
                                     customerWithFields(body, &before, writerOf(db, user)));
        // The stamp follows from the record as stored, not from the checked customer, so the next
        // version does not depend on what the body carried.
        auto result = stored(db, user, std::move(customer), stampAfter(before.value("updatedAt", "")));
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "lead.updated", result.value("company", ""));
        return result;
    });
    sendJson(call.response, Json{{"ok", true}, {"lead", answerOf(saved, user, context.today())}});
}

// Unlike in the bulk delete, a customer that is gone or hidden is an error here, so a second
// identical request gets the 404.
void deleteLeadsById(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    if (!customerRights(call.signedIn()).remove) throw HttpError(403, "Your workspace owner has not allowed you to delete customers.");
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        // Read before the delete, both to check that the user may see it and because the audit
        // entry needs the company.
        const auto customer = visibleCustomer(db, user, call.params.at(0), kUnknownCustomer);
        deleteDocument(db, user.workspaceId, kKind, call.params.at(0));
        deleteConversations(db, user.workspaceId, {call.params.at(0)});
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "lead.deleted", customer.value("company", ""));
    });
    sendJson(call.response, Json{{"ok", true}});
}

void postCustomerProfileCategories(Call& call, ServiceContext& context)
{
    if (!customerRights(call.signedIn()).categories) throw HttpError(403, "Your workspace owner has not allowed you to add categories.");
    const auto body = call.bodyObject();
    const auto name = checkedText(body.value("name", Json()), "category name", kMaxShortText);
    // An empty name would leave a category without a label, so it is refused along with one above
    // kMaxCategoryName.
    if (name.empty() || characters(name) > kMaxCategoryName)
        throw HttpError(400, "Give the category a name of at most " + std::to_string(kMaxCategoryName) +
                                 " characters.");
    const auto& user = call.signedIn();
    const ReplayKey key{user, "POST /customer-profile/categories", bodyRequestId(body)};
    send(call, context.store.with(
                   [&](SqliteDb& db) { return answerOnce(db, key, [&] { return addedCategory(db, user, name); }); }));
}

} // namespace

// The handlers hold context by reference, so it has to outlive the router. The path
// /leads/bulk-edit also fits the pattern /leads/:id and is added ahead of it; keep fixed paths
// before the pattern.
void addCustomerWriteRoutes(Router& router, ServiceContext& context)
{
    router.add("POST", "/leads/bulk-delete", [&context](Call& call) { postLeadsBulkDelete(call, context); });
    router.add("PUT", "/leads/bulk-edit", [&context](Call& call) { putLeadsBulkEdit(call, context); });
    router.add("POST", "/leads", [&context](Call& call) { postLeads(call, context); });
    router.add("PUT", "/leads/:id", [&context](Call& call) { putLeadsById(call, context); });
    router.add("DELETE", "/leads/:id", [&context](Call& call) { deleteLeadsById(call, context); });
    router.add("POST", "/customer-profile/categories", [&context](Call& call) { postCustomerProfileCategories(call, context); });
}
