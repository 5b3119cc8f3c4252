/*
 * Answers the requests for the customer directory, one customer and its conversations, and logs
 * new conversations. Handlers check the customer right first and read the query or body before
 * they open the store, so a malformed request is refused without touching it. Those for a single
 * customer load it through customerOf, which also applies the viewer's limits. Logging a
 * conversation changes two documents, the activity and the customer, within one store call.
 */
#include "access/rights.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_store.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "customers/customer_directory.h"
#include "customers/customer_fields.h"
#include "customers/customer_rights.h"
#include "customers/customer_sort_keys.h"
#include "customers/customer_view.h"
#include "customers/customer_write_routes.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

namespace {

// Sent both for a missing customer and for one the user may not see.
constexpr auto kUnknownCustomer = "This customer no longer exists.";
constexpr std::size_t kHistoryLimit = 200;
// "All" is a list of its own here: an empty value means the follow-up list was not asked for.
constexpr const char* kFollowUpLists[] = {"All", "Due", "Upcoming", "Unscheduled"};

// Every key as the directory sends it; a value outside its list is refused rather than
// read as "all", so a mistyped filter never shows more than was asked for.
DirectoryQuery directoryQuery(const Call& call)
{
    const auto bounded = [&](const char* key) {
        auto value = call.query(key);
        if (characters(value) > kMaxShortText)
            throw HttpError(400, std::string("The ") + key + " filter is too long.");
        return value;
    };
    // The fallback also stands for "all" where a list has such an entry.
    const auto oneOfOr = [&]<std::size_t N>(const char* key, const std::string& fallback,
                                             const char* const (&list)[N]) {
        // Matching is exact: a missing stage becomes "All", "Won" passes, and "won" is refused
        // with a 400.
        auto value = bounded(key);
        if (value.empty()) return fallback;
        if (value == fallback || oneOf(value, list)) return value;
        throw HttpError(400, std::string("Unknown ") + key + " \"" + value + "\".");
    };
    DirectoryQuery query;
    query.q = bounded("q");
    query.sort = oneOfOr("sort", "name_asc", kCustomerSorts);
    query.stage = oneOfOr("stage", "All", kSalesStages);
    query.followup = oneOfOr("followup", "", kFollowUpLists);
    query.city = trimmed(bounded("city"));
    query.businessType = oneOfOr("businessType", "all", kBusinessTypes);
    query.segment = bounded("segment");
    query.brand = bounded("brand");
    query.addedBy = bounded("addedBy");
    // Not held to kCustomerSources, because a customer may still carry a source that list has
    // dropped, and it can be asked for here.
    query.source = bounded("source");
    if (query.source.empty()) query.source = "all";
    query.tallyGroup = trimmed(bounded("tallyGroup"));
    query.page = pageParameter(call);
    return query;
}

DirectoryLabels directoryLabels(SqliteDb& db, const UserRow& user, const Collection& audiences)
{
    DirectoryLabels labels;
    labels.categoryLabels = audienceLabels(audiences);
    // These two entries are not sent to the page; erasing a key that is absent changes nothing.
    labels.categoryLabels.erase("all");
    labels.categoryLabels.erase("unclassified");
    // Only the owner filters by who added a customer.
    if (isOwner(user))
        for (const auto& member : listUsers(db, user.workspaceId))
            if (member.role != "owner") labels.staffOptions.push_back(Json{{"id", member.id}, {"name", member.name}});
    return labels;
}

// Takes the open database, so the lookup and the visibility check run inside the caller's own read
// or write.
Json customerOf(SqliteDb& db, const Call& call)
{
    const auto found = findDocument(db, call.signedIn().workspaceId, "customer", call.params.at(0));
    if (!found || !canSee(customerViewer(call.signedIn()), found->body)) throw HttpError(404, kUnknownCustomer);
    return found->body;
}

// A logged conversation, with the follow-up date it leaves on the customer
// (none when the salesperson cleared it).
struct Conversation
{
    // Not empty once readConversation has returned.
    std::string note;
    std::string nextFollowUp;
};

Conversation readConversation(const Json& body)
{
    // The same checks as the customer editor's.
    Conversation conversation{checkedText(body.value("note", Json()), "conversation note", kMaxLongText)};
    if (conversation.note.empty()) throw HttpError(400, "Add a conversation note first.");
    // A missing or null date leaves nextFollowUp empty, which later clears the customer's date; a
    // text that is no valid date is refused.
    if (const auto next = checkedFollowUp(body.value("nextFollowUp", Json())); next.is_string())
        conversation.nextFollowUp = next.get<std::string>();
    return conversation;
}

void getCustomerDirectory(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    const auto query = directoryQuery(call);
    const auto& user = call.signedIn();
    const auto records = context.store.records().state(user.workspaceId, {"customer", kAudienceKind});
    // Only the labels need the database. The page itself is built from the collections after the
    // read has ended.
    auto labels = context.store.read([&](SqliteDb& db) { return directoryLabels(db, user, *(*records)[kAudienceKind]); });
    sendJson(call.response, directoryPage(user.workspaceId, (*records)["customer"], query, customerViewer(user),
                                          context.today(), std::move(labels)));
}

void getCustomerDirectoryById(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    const auto customer = context.store.read([&](SqliteDb& db) { return customerOf(db, call); });
    sendJson(call.response, shownCustomer(customerView(customer, context.today()), customerViewer(call.signedIn())));
}

// The customer is loaded just for its 404, so nobody reads the conversations of a customer hidden
// from them. The total sent is the number of items in this answer, not a count of all that were
// ever logged.
void getCustomerDirectoryByIdActivities(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    const auto items = context.store.read([&](SqliteDb& db) {
        (void)customerOf(db, call);
        return conversationRecords(db, call.signedIn().workspaceId, call.params.at(0), kHistoryLimit);
    });
    sendJson(call.response, Json{{"items", items}, {"total", items.size()}});
}

void postLeadsByIdActivities(Call& call, ServiceContext& context)
{
    requireCustomers(call);
    // Seeing customers is not enough to log a conversation; this is a separate right.
    if (!customerRights(call.signedIn()).followUp) throw HttpError(403, "Your workspace owner has not allowed you to log follow-ups.");
    const auto body = call.bodyObject();
    const auto conversation = readConversation(body);
    const auto& user = call.signedIn();
    // The customer's id is part of the key, so one request id used for two customers makes two
    // different keys.
    const ReplayKey key{user, "POST /leads/" + call.params.at(0) + "/activities", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        // The lookup, the writes and the audit entry all sit in this callback, so none of them
        // happens unless answerOnce runs it.
        return answerOnce(db, key, [&] {
            // Loaded inside the write, so a customer that is gone or hidden ends the request
            // before anything is stored.
            auto customer = customerOf(db, call);
            // One stamp serves the activity, the customer's updatedAt and both stored documents,
            // so they agree on the time.
            const auto now = stampAfter(customer.value("updatedAt", ""));
            // The company and author names are copied in, so renaming the customer later does not
            // by itself change this record.
            const Json record{{"id", "act-" + secureRandomHex(8)},
                              {"customerId", call.params.at(0)},
                              {"company", customer.value("company", "")},
                              {"note", conversation.note},
                              {"author", user.name},
                              {"authorId", user.id},
                              {"at", now},
                              {"nextFollowUp", conversation.nextFollowUp}};
            // Set even when empty: if the customer was due on 2030-05-10 and the body gives no
            // next date, that date is cleared.
            customer["followUp"] = conversation.nextFollowUp;
            customer["updatedAt"] = now;
            putDocument(db, user.workspaceId, "activity", record["id"].get<std::string>(), record, now);
            putDocument(db, user.workspaceId, "customer", call.params.at(0), customer, now);
            moveRevision(db, user.workspaceId);
            recordAudit(db, user.workspaceId, &user, "followup.logged", customer.value("company", ""));
            return Json{{"ok", true}, {"activity", record}};
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

} // namespace

void addCustomerRoutes(Router& router, ServiceContext& context)
{
    // Registered before "/leads/:id", which would take "bulk-edit" for an id.
    addCustomerWriteRoutes(router, context);
    addAssistantDraftRoutes(router, context);
    // The handlers keep a reference to the context, so it must live as long as the router can call
    // them.
    router.add("GET", "/customer-directory", [&context](Call& call) { getCustomerDirectory(call, context); });
    router.add("GET", "/customer-directory/:id", [&context](Call& call) { getCustomerDirectoryById(call, context); });
    router.add("GET", "/customer-directory/:id/activities", [&context](Call& call) { getCustomerDirectoryByIdActivities(call, context); });
    router.add("POST", "/leads/:id/activities", [&context](Call& call) { postLeadsByIdActivities(call, context); });
}
