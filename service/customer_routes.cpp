/*
 * Answers the requests that list customers, open one, read its conversation history and log a new
 * conversation. Each handler checks the caller's rights first and then works in the signed-in
 * user's workspace. The list is built from the store's customer collection, while the other three
 * handlers look the customer up through customerOf, which ends the request with a 404 when the id
 * is unknown. Only the POST writes: it saves the conversation and the changed customer in one
 * transaction.
 */
#include "customer_directory.h"
#include "customer_view.h"
#include "documents.h"
#include "field_text.h"
#include "rights.h"
#include "router.h"
#include "routes.h"
#include "service_context.h"
#include "snapshot.h"
#include "secure_random.h"
#include "store.h"
#include "text_util.h"

namespace {

constexpr auto kNoCustomers = "Customers are not enabled for your account.";
constexpr auto kUnknownCustomer = "This customer no longer exists.";
// The limit given to conversationRecords for one history request, which takes no page parameter.
constexpr std::size_t kHistoryLimit = 200;

// Sort, stage, business type and source keep the defaults of DirectoryQuery when the parameter is
// empty, because their neutral value is a word such as "All" and not an empty string. The other
// text keys default to empty, so they can be assigned directly.
DirectoryQuery directoryQuery(const Call& call)
{
    DirectoryQuery query;
    query.q = call.query("q");
    if (auto sort = call.query("sort"); !sort.empty()) query.sort = sort;
    if (auto stage = call.query("stage"); !stage.empty()) query.stage = stage;
    query.followup = call.query("followup");
    query.city = call.query("city");
    if (auto type = call.query("businessType"); !type.empty()) query.businessType = type;
    if (auto source = call.query("source"); !source.empty()) query.source = source;
    query.tallyGroup = call.query("tallyGroup");
    query.page = pageParameter(call);
    return query;
}

// Needs a route with an :id, since params.at(0) throws without one. Works on the caller's db
// handle, so the POST can read and write through the same one.
Json customerOf(SqliteDb& db, const Call& call)
{
    const auto found = findDocument(db, call.signedIn().workspaceId, "customer", call.params.at(0));
    if (!found) throw HttpError(404, kUnknownCustomer);
    return found->body;
}

// A logged conversation, with the follow-up date it leaves on the customer
// (none when the salesperson cleared it).
struct Conversation
{
    std::string note;
    std::string nextFollowUp;
};

Conversation readConversation(const Json& body)
{
    // A missing or null note falls through to the "add a note" refusal below; a number, list or
    // object is refused here as the wrong type.
    const auto note = body.find("note");
    if (note != body.end() && !note->is_string() && !note->is_null())
        throw HttpError(400, "The conversation note must be text.");
    // Trimmed before the emptiness check, so a note of blanks alone is refused too. nextFollowUp
    // starts empty.
    Conversation conversation{note != body.end() && note->is_string() ? trimmed(note->get<std::string>()) : ""};
    if (conversation.note.empty()) throw HttpError(400, "Add a conversation note first.");
    // An absent or null date leaves nextFollowUp empty, and the POST then writes that empty value
    // to the customer. An empty string does not count as absent: it goes through the date check
    // like other text.
    if (const auto next = body.find("nextFollowUp"); next != body.end() && !next->is_null()) {
        if (!next->is_string() || !isCalendarDate(next->get<std::string>()))
            throw HttpError(400, "Enter the next follow-up date as YYYY-MM-DD.");
        conversation.nextFollowUp = next->get<std::string>();
    }
    return conversation;
}

} // namespace

// The handlers keep a reference to context, so it must outlive the router.
void addCustomerRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/customer-directory", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        const auto query = directoryQuery(call);
        const auto today = context.today();
        std::vector<Json> customers;
        const auto documents = context.store.records().collection(call.signedIn().workspaceId, "customer");
        for (const auto& document : *documents)
            customers.push_back(customerView(document->body, today));
        sendJson(call.response, directoryPage(customers, query, today));
    });

    router.add("GET", "/customer-directory/:id", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        const auto customer = context.store.read([&](SqliteDb& db) { return customerOf(db, call); });
        sendJson(call.response, customerView(customer, context.today()));
    });

    router.add("GET", "/customer-directory/:id/activities", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        // The customer is looked up only for its 404: without this, an unknown id would be handed
        // on to the history query.
        const auto items = context.store.read([&](SqliteDb& db) {
            (void)customerOf(db, call);
            return conversationRecords(db, call.signedIn().workspaceId, call.params.at(0), kHistoryLimit);
        });
        // The total is the number of items in this answer, not a separate count of everything
        // stored.
        sendJson(call.response, Json{{"items", items}, {"total", items.size()}});
    });

    router.add("POST", "/leads/:id/activities", [&context](Call& call) {
        requireRight(call, "crm.view", kNoCustomers);
        requireRight(call, "crm.followup", "Your workspace owner has not allowed you to log follow-ups.");
        // Checked before the store is opened, so a bad body ends the request with nothing written.
        const auto conversation = readConversation(call.bodyObject());
        const auto& user = call.signedIn();
        const auto activity = context.store.with([&](SqliteDb& db) {
            auto customer = customerOf(db, call);
            // One stamp serves the record, the customer and both writes, so their times agree
            // exactly.
            const auto now = nowStamp();
            const Json record{{"id", "act-" + secureRandomHex(8)},
                              {"customerId", call.params.at(0)},
                              {"company", customer.value("company", "")},
                              {"note", conversation.note},
                              {"author", user.name},
                              {"authorId", user.id},
                              {"at", now},
                              {"nextFollowUp", conversation.nextFollowUp}};
            // Replaces the earlier follow-up date even when the new one is empty, which is how a
            // follow-up is cleared.
            customer["followUp"] = conversation.nextFollowUp;
            customer["updatedAt"] = now;
            // The activity, the customer and the revision go in under one commit, so a failure
            // between them cannot leave a conversation logged without its follow-up date, or a
            // change without a moved revision.
            SqliteTransaction transaction(db);
            putDocument(db, user.workspaceId, "activity", record["id"].get<std::string>(), record, now);
            putDocument(db, user.workspaceId, "customer", call.params.at(0), customer, now);
            moveRevision(db, user.workspaceId);
            transaction.commit();
            return record;
        });
        sendJson(call.response, Json{{"ok", true}, {"activity", activity}});
    });
}
