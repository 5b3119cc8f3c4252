/*
 * Serves a workspace's WhatsApp routes: checking, activating and pausing the sender, sending a
 * catalogue from an approved share, and listing, showing or stopping the deliveries that come of
 * it. The configured sender and the connection are separate documents: activating copies the
 * sender into the connection, and sending needs that connection to be active. The sender, delivery
 * and reply handlers check the caller's rights before they open the store, and a change is written
 * in one store.with call together with its audit entry. Delivery views are built against one
 * DeliveryClock shared by the routes, which the simulator can script and move.
 */
#include "common/request_values.h"
#include "customers/customer_visibility.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/share_records.h"
#include "sharing/whatsapp_deliveries.h"
#include "sharing/sharing_rights.h"
#include "sharing/whatsapp_rights.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr auto kNoView = "WhatsApp is not enabled for your account.";
constexpr auto kNoSend = "Sending on WhatsApp is not enabled for your account.";
constexpr auto kOwnerOnly = "Only the workspace owner can change the WhatsApp sender.";
constexpr auto kNoSender = "No WhatsApp business sender is set up on this server.";
// One text answers an overlong id, a missing delivery and a delivery hidden from the caller, so
// the answer never tells which it was.
constexpr auto kUnknownDelivery = "This delivery no longer exists.";
constexpr std::size_t kRecentDeliveries = 30;
constexpr std::size_t kRecentReplies = 50;
// The largest advance of one simulator call, itself still accepted: 1000 steps pass, 1001 are
// refused.
constexpr std::int64_t kMostSteps = 1000;
// Counts the numbers scripted in one request; simulate holds the outcomes listed under each number
// to a limit of its own.
constexpr std::size_t kMostScripted = 50;

// Moves the body out of the found record, so the caller owns it and may change it. A missing
// document gives none, which callers must test before reading.
std::optional<Json> documentBody(SqliteDb& db, const std::string& workspaceId, const char* kind, const char* id)
{
    auto found = findDocument(db, workspaceId, kind, id);
    if (!found) return std::nullopt;
    return std::move(found->body);
}

// The active sender, none while sending is off.
std::optional<Json> activeConnection(SqliteDb& db, const std::string& workspaceId)
{
    // A connection without a status reads as an empty string and so counts as inactive.
    auto connection = documentBody(db, workspaceId, kConnectionKind, kCurrentConnection);
    if (!connection || connection->value("status", std::string()) != "active") return std::nullopt;
    return connection;
}

// Looks at the sender and the connection separately, since a workspace may have a sender set up
// and no connection yet. After a pause, for example, the answer has configured true, connection
// null and the note that sending is paused.
Json statusAnswer(SqliteDb& db, const std::string& workspaceId)
{
    const auto sender = documentBody(db, workspaceId, kSenderKind, kConfiguredSender);
    const auto stored = documentBody(db, workspaceId, kConnectionKind, kCurrentConnection);
    const auto active = activeConnection(db, workspaceId);
    std::string note;
    // The order of these cases matters: an active connection is also a stored one, so testing
    // stored before active would report a working sender as paused.
    if (!sender) note = kNoSender;
    else if (active) note = "Catalogue messages go out from this number. Customers see the business name verified by Meta.";
    else if (stored) note = "Sending is paused. Activate the configured sender to send again.";
    else note = "A sender is set up on the server. The workspace owner can check and activate it.";
    // Stays JSON null unless the connection is active, so a paused one shows only in the note.
    Json connection = nullptr;
    if (active)
        connection = Json{{"id", active->value("id", std::string())},
                          {"displayPhone", active->value("displayPhone", std::string())},
                          {"status", "active"}};
    return Json{{"configured", sender.has_value()}, {"connection", std::move(connection)}, {"note", note}};
}

// The `most` latest records that `keep` takes (all without it), by the stamp under `key`.
std::vector<const Json*> newestFirst(const Collection& records, const char* key, std::size_t most,
                                     const std::function<bool(const Json&)>& keep = {})
{
    // The pointers lead into `records` and are not copies, so the caller must keep the collection
    // alive for as long as it uses the result.
    std::vector<const Json*> recent;
    for (const auto& document : records)
        if (!keep || keep(document->body)) recent.push_back(&document->body);
    // Stamps are compared as text, so they must be written in a form whose alphabetical order is
    // the order of time. Equal stamps keep the order of the collection, and a record without the
    // stamp counts as empty and comes last.
    std::stable_sort(recent.begin(), recent.end(), [key](const Json* a, const Json* b) {
        return a->value(key, std::string()) > b->value(key, std::string());
    });
    // Cutting after filtering and sorting keeps hidden records from using up places. With 40
    // deliveries stored, 25 of them visible, and a limit of 30, the caller gets all 25.
    if (recent.size() > most) recent.resize(most);
    return recent;
}

// A delivery tells its customer's name and number: only to whoever may see that customer, and
// once the customer is gone, to the owner and the sender.
bool seesDelivery(const Collection& customers, const UserRow& user, const CustomerViewer& viewer, const Json& delivery)
{
    // The customer may be absent or not an object; its id is then passed on as an empty string
    // instead of failing the request.
    const auto customer = delivery.find("customer");
    const auto id = customer != delivery.end() && customer->is_object() ? customer->value("id", Json()) : Json();
    // Read as Json because asking value() for a string throws when the stored value has another
    // type, such as null.
    const auto sentBy = delivery.value("sentById", Json());
    // The last argument is the answer for a customer who is gone: true for the owner, and for the
    // user whose id is stored as the sender.
    return seesCustomerOf(customers, id.is_string() ? id.get<std::string>() : "", viewer,
                          viewer.owner || (sentBy.is_string() && sentBy.get<std::string>() == user.id));
}

// One the caller may not see is answered as one that does not exist.
Json deliveryOf(SqliteDb& db, const Call& call)
{
    const auto& id = call.params.at(0);
    const auto& user = call.signedIn();
    // Refused before the lookup, with the same text and status as an unknown id.
    if (id.size() > 100) refuse(kUnknownDelivery, 404);
    auto found = findDocument(db, user.workspaceId, kDeliveryKind, id);
    // Missing and hidden share one condition, so both end in the same 404. The customers are read
    // from the same database handle as the delivery.
    if (!found || !seesDelivery(*documentsOf(db, user.workspaceId, "customer"), user, customerViewer(user), found->body))
        refuse(kUnknownDelivery, 404);
    return std::move(found->body);
}

// Reads a required text of 1 to 100 bytes. A missing key, a value that is not a string, an empty
// string and one of 101 bytes are all refused with the caller's message, so what is returned can
// be used as an id without another length check.
std::string bodyText(const Json& body, const char* key, const std::string& message)
{
    const auto value = body.value(key, Json());
    if (!value.is_string() || value.get<std::string>().empty() || value.get<std::string>().size() > 100) refuse(message);
    return value.get<std::string>();
}

// ---- handlers ---------------------------------------------------------------------------------

void whatsAppStatus(Call& call, ServiceContext& context)
{
    if (!whatsAppRights(call.signedIn()).view) refuse(kNoView, 403);
    const auto& workspace = call.signedIn().workspaceId;
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return statusAnswer(db, workspace); }));
}

// Shows the binding id that activateSender expects back, which ties the owner's confirmation to
// the sender they were shown. The view right is enough here, as nothing changes.
void senderPreview(Call& call, ServiceContext& context)
{
    if (!whatsAppRights(call.signedIn()).view) refuse(kNoView, 403);
    const auto& workspace = call.signedIn().workspaceId;
    const auto sender =
        context.store.read([&](SqliteDb& db) { return documentBody(db, workspace, kSenderKind, kConfiguredSender); });
    if (!sender) refuse(kNoSender, 404);
    sendJson(call.response, Json{{"displayPhone", sender->value("displayPhone", std::string())},
                                 {"bindingId", sender->value("bindingId", std::string())}});
}

// Makes the configured sender the workspace's active connection. The client first reads the sender
// preview, then sends its bindingId back together with the confirmation.
void activateSender(Call& call, ServiceContext& context)
{
    if (!whatsAppRights(call.signedIn()).manageSender) refuse(kOwnerOnly, 403);
    const auto body = call.bodyObject();
    // Only a JSON true passes; a missing key, the number 1 and the text "true" are all refused.
    if (body.value("confirmed", Json()) != true) refuse("Confirm the configured sender before activating it.");
    const auto binding = bodyText(body, "bindingId", "Check the configured sender before activating it.");
    const auto& user = call.signedIn();
    const auto answer = context.store.with([&](SqliteDb& db) {
        // Read again inside the write, because the sender may have been changed since the preview.
        // A different binding id then gives 409 instead of activating a sender the owner has not
        // seen.
        const auto sender = documentBody(db, user.workspaceId, kSenderKind, kConfiguredSender);
        if (!sender) refuse(kNoSender, 404);
        if (sender->value("bindingId", std::string()) != binding)
            refuse("The configured sender changed. Check the configured sender again.", 409);
        const auto now = nowStamp();
        // Built afresh and not from the stored connection, so pausedAt and pausedBy of an earlier
        // pause are not carried over. sendCatalogue later compares the id set here with the one
        // its client names.
        const Json connection{{"id", connectionIdFor(binding)},
                              {"bindingId", binding},
                              {"displayPhone", sender->value("displayPhone", std::string())},
                              {"status", "active"},
                              {"activatedAt", now},
                              {"activatedBy", user.name}};
        putDocument(db, user.workspaceId, kConnectionKind, kCurrentConnection, connection, now);
        recordAudit(db, user.workspaceId, &user, "whatsapp.activated", connection["displayPhone"].get<std::string>());
        // Read after the write through the same handle, so the answer already shows the new
        // connection.
        return statusAnswer(db, user.workspaceId);
    });
    sendJson(call.response, answer);
}

// Pausing twice is harmless: with no active connection nothing is written or audited, and the
// caller just gets the current status.
void pauseSender(Call& call, ServiceContext& context)
{
    if (!whatsAppRights(call.signedIn()).manageSender) refuse(kOwnerOnly, 403);
    (void)call.bodyObject();
    const auto& user = call.signedIn();
    const auto answer = context.store.with([&](SqliteDb& db) {
        // Changes the connection it has read, so the id, the binding and who activated it stay on
        // record beside who paused it.
        if (auto connection = activeConnection(db, user.workspaceId)) {
            const auto now = nowStamp();
            (*connection)["status"] = "paused";
            (*connection)["pausedAt"] = now;
            (*connection)["pausedBy"] = user.name;
            putDocument(db, user.workspaceId, kConnectionKind, kCurrentConnection, *connection, now);
            recordAudit(db, user.workspaceId, &user, "whatsapp.paused", connection->value("displayPhone", std::string()));
        }
        return statusAnswer(db, user.workspaceId);
    });
    sendJson(call.response, answer);
}

// Turns one approved share into one delivery. The checks run from whether the caller may know of
// the share, through whether they may handle it, to whether it can still be sent, so a refusal
// tells no more than the caller may learn. The share and the delivery are written in the same
// store.with call, and the share's deliveryId links them for a repeated request.
void sendCatalogue(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    const auto& user = call.signedIn();
    if (!whatsAppRights(user).send) refuse(kNoSend, 403);
    const auto sharing = sharingRights(user);
    const auto body = call.bodyObject();
    const auto shareId = bodyText(body, "shareId", "Approve the share before sending it.");
    const auto connectionId = bodyText(body, "connectionId", "Choose the WhatsApp sender to send from.");
    // As with activation, only a JSON true counts as the confirmation.
    if (body.value("permissionConfirmed", Json()) != true)
        refuse("Confirm that the customer agreed to receive these messages.");
    const auto delivery = context.store.with([&](SqliteDb& db) {
        auto found = findDocument(db, user.workspaceId, kShareKind, shareId);
        // A share whose customer the caller may not see is answered like one that does not exist.
        if (!found || !seesShareCustomer(db, user, found->body)) refuse("This share no longer exists.", 404);
        auto share = std::move(found->body);
        if (!mayHandleShare(user, sharing, share)) refuse("This share was approved by another teammate.", 403);
        if (share.value("purpose", std::string()) != "api")
            refuse("This share was approved for another way of sharing. Review it again.", 409);
        // A send repeated after a lost answer gets the delivery it made; nothing goes out twice.
        if (const auto sentAs = share.value("deliveryId", std::string()); !sentAs.empty())
            if (auto first = findDocument(db, user.workspaceId, kDeliveryKind, sentAs)) return std::move(first->body);
        // Must stay below the lookup of an earlier delivery: the first send sets the status to
        // "sent", so a repeat would otherwise get this 409 instead of its delivery. A repeat whose
        // delivery is no longer found does end here.
        if (share.value("status", std::string()) != "approved") refuse("This share was already handed over.", 409);
        const auto connection = activeConnection(db, user.workspaceId);
        // The client names the connection it showed the user. If another one has been activated
        // since, the send stops rather than going out from a number the user did not choose.
        if (!connection || connection->value("id", std::string()) != connectionId)
            refuse("The WhatsApp sender changed or was paused. Refresh the WhatsApp status and try again.", 409);
        // Taken from the share and not from the customer record, so a number edited after the
        // approval does not redirect the send.
        const auto number = share.value("recipientNumber", std::string());
        if (number.empty()) refuse("This customer has no WhatsApp number to send to.", 409);
        const auto sender = documentBody(db, user.workspaceId, kSenderKind, kConfiguredSender);
        // Outcomes are settled here, at sending, from the number, the count of items, the sender
        // and the clock. Without a configured sender an empty object stands in for it.
        const auto outcomes = outcomesFor(number, share["items"].size(), sender ? *sender : Json::object(), clock);
        const auto now = nowStamp();
        auto made = newDelivery(share, number, outcomes, clock.stamp(), connectionId, user.id, user.name, now);
        // Moves the share out of "approved" and stores the id that a repeated request looks up.
        // Without deliveryId such a repeat would be refused instead of answered.
        share["status"] = "sent";
        share["sentAt"] = now;
        share["deliveryId"] = made["id"];
        share["updatedAt"] = now;
        putDocument(db, user.workspaceId, kShareKind, shareId, share, now);
        putDocument(db, user.workspaceId, kDeliveryKind, made["id"].get<std::string>(), made, now);
        // The entry names the company and the number of items, so a share of 3 items for a company
        // called Larch reads "Larch · 3 articles".
        recordAudit(db, user.workspaceId, &user, "whatsapp.catalogue_sent",
                    share["customer"].value("company", std::string()) + " · " +
                        std::to_string(share["items"].size()) + " articles");
        return made;
    });
    sendJson(call.response, deliveryView(delivery, clock, sharing));
}

// Lists the latest deliveries the caller may see, with fewer fields than showDelivery gives for a
// single one.
void listDeliveries(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    const auto& user = call.signedIn();
    if (!whatsAppRights(user).view) refuse(kNoView, 403);
    const auto sharing = sharingRights(user);
    const auto customers = customerViewer(user);
    // Deliveries and customers come from one state call, and `records` must live until the loop
    // ends, because newestFirst returns pointers into it.
    const auto records = context.store.records().state(user.workspaceId, {kDeliveryKind, "customer"});
    const auto seen = [&](const Json& delivery) {
        return seesDelivery(*(*records)["customer"], user, customers, delivery);
    };
    Json list = Json::array();
    for (const auto* delivery : newestFirst(*(*records)[kDeliveryKind], "createdAt", kRecentDeliveries, seen)) {
        // The whole view is built and then reduced, so the list and the single delivery draw their
        // states from the same function.
        auto view = deliveryView(*delivery, clock, sharing);
        list.push_back(Json{{"id", view["id"]},
                            {"customer", view["customer"]},
                            {"recipientPhone", view["recipientPhone"]},
                            {"states", view["states"]},
                            {"stopped", view["stopped"]},
                            {"createdAt", view["createdAt"]}});
    }
    sendJson(call.response, Json{{"deliveries", std::move(list)}});
}

// The view right opens the route, and deliveryOf then decides whether this caller may see this
// delivery.
void showDelivery(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    if (!whatsAppRights(call.signedIn()).view) refuse(kNoView, 403);
    const auto delivery = context.store.read([&](SqliteDb& db) { return deliveryOf(db, call); });
    sendJson(call.response, deliveryView(delivery, clock, sharingRights(call.signedIn())));
}

// Needs the view right to get in, then either ownership of the workspace or having sent the
// delivery.
void stopDelivery(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    const auto& user = call.signedIn();
    const auto rights = whatsAppRights(user);
    if (!rights.view) refuse(kNoView, 403);
    (void)call.bodyObject();
    const auto delivery = context.store.with([&](SqliteDb& db) {
        // Looked up before the right to stop it is tested, so a delivery hidden from the caller
        // gives 404 and only a visible one can give 403.
        auto delivery = deliveryOf(db, call);
        if (!rights.allDeliveries && delivery.value("sentById", std::string()) != user.id)
            refuse("Only the workspace owner or the sender can stop this delivery.", 403);
        // A second stop returns the delivery as it stands, keeping the name and time of the first
        // and adding no audit entry.
        if (delivery.value("stopped", false)) return delivery;
        const auto now = nowStamp();
        // The old body is moved in and replaced by the result, which must still carry the id, as
        // that is the key it is stored under next.
        delivery = stoppedDelivery(std::move(delivery), clock, user.name, now);
        putDocument(db, user.workspaceId, kDeliveryKind, delivery["id"].get<std::string>(), delivery, now);
        recordAudit(db, user.workspaceId, &user, "whatsapp.delivery_stopped",
                    delivery["customer"].value("company", std::string()));
        return delivery;
    });
    sendJson(call.response, deliveryView(delivery, clock, sharingRights(user)));
}

void listReplies(Call& call, ServiceContext& context)
{
    if (!whatsAppRights(call.signedIn()).view) refuse(kNoView, 403);
    // Held in a named variable because the loop below works with pointers into this collection.
    const auto replies = context.store.records().collection(call.signedIn().workspaceId, kReplyKind);
    Json list = Json::array();
    // Text fields fall back to an empty string, while quotedCaption falls back to null, so a reply
    // without a quoted caption can be told from one quoting empty text.
    for (const auto* reply : newestFirst(*replies, "receivedAt", kRecentReplies))
        list.push_back(Json{{"from", reply->value("from", std::string())},
                            {"text", reply->value("text", std::string())},
                            {"quotedCaption", reply->value("quotedCaption", Json())},
                            {"receivedAt", reply->value("receivedAt", std::string())}});
    sendJson(call.response, Json{{"replies", std::move(list)}});
}

// Moves the clock and scripts what becomes of the items sent to a number.
void simulate(Call& call, DeliveryClock& clock)
{
    const auto body = call.bodyObject();
    // Both parts of the request are optional. With neither, the clock is advanced by 0 and the
    // answer still reports its steps.
    if (const auto outcomes = body.value("outcomes", Json()); !outcomes.is_null()) {
        if (!outcomes.is_object() || outcomes.size() > kMostScripted) refuse(atMost("Script", kMostScripted, " numbers at a time."));
        for (const auto& [phone, what] : outcomes.items()) {
            std::vector<std::string> list;
            // A single outcome is wrapped into a list of one, so "read" and ["read"] mean the
            // same. The size is tested before each entry is added, so 50 outcomes pass and the
            // 51st is refused.
            for (const auto& outcome : what.is_array() ? what : Json::array({what})) {
                if (!outcome.is_string() || !isOutcome(outcome.get<std::string>()) || list.size() >= 50)
                    refuse("An outcome is read, delivered, failed, blocked or uncertain.");
                list.push_back(outcome.get<std::string>());
            }
            clock.script(networkNumber(phone), std::move(list));
        }
    }
    std::int64_t steps = 0;
    if (const auto advance = body.value("advance", Json()); !advance.is_null()) {
        // The type is tested before the value is read, so 2.5 and "2" are refused rather than
        // converted. Both 0 and 1000 are within the range.
        if (!advance.is_number_integer() || advance.get<std::int64_t>() < 0 || advance.get<std::int64_t>() > kMostSteps)
            refuse(lowToHigh("Advance the clock by", 0, kMostSteps, " steps."));
        steps = advance.get<std::int64_t>();
    }
    // The clock moves after the scripts are in place, so one request can script a number and then
    // advance.
    sendJson(call.response, Json{{"steps", clock.advance(steps)}});
}

} // namespace

// The handlers keep a reference to `context`, so it must outlive the router.
void addWhatsAppRoutes(Router& router, ServiceContext& context)
{
    // Copied into each handler that needs it, so all of them work on the same clock: a step made
    // through the simulator shows in the next delivery view.
    const auto clock = serviceClock(context);
    router.add("GET", "/whatsapp/status", [&context](Call& call) { whatsAppStatus(call, context); });
    router.add("GET", "/whatsapp/sender-preview", [&context](Call& call) { senderPreview(call, context); });
    router.add("POST", "/whatsapp/activate", [&context](Call& call) { activateSender(call, context); });
    router.add("POST", "/whatsapp/pause", [&context](Call& call) { pauseSender(call, context); });
    router.add("POST", "/whatsapp/send-catalogue", [&context, clock](Call& call) { sendCatalogue(call, context, *clock); });
    router.add("GET", "/whatsapp/deliveries", [&context, clock](Call& call) { listDeliveries(call, context, *clock); });
    // The :id part of the path is what deliveryOf reads as the first parameter.
    router.add("GET", "/whatsapp/deliveries/:id", [&context, clock](Call& call) { showDelivery(call, context, *clock); });
    router.add("POST", "/whatsapp/deliveries/:id/stop", [&context, clock](Call& call) { stopDelivery(call, context, *clock); });
    router.add("GET", "/whatsapp/replies", [&context](Call& call) { listReplies(call, context); });
    // Only under --delivery-clock manual, which tests start the service with; not there at all otherwise.
    if (clock->manual()) router.add("POST", "/whatsapp/simulator", [clock](Call& call) { simulate(call, *clock); });
}
