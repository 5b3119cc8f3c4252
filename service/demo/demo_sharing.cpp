/*
 * Writes the demo's WhatsApp side as documents: the sender and its active connection, then a share
 * and a delivery for the entries of kPast, then the replies. The sender doubles as the marker that
 * seeding has run. Items and numbers are worked out from the customers and articles passed in, and
 * an entry these can't support is skipped. sentItems carries the items of each stored share, by
 * its position in kPast, on to the replies, which quote a caption from it.
 */
#include "demo/demo_sharing.h"

#include "demo/seed_random.h"
#include "sharing/share_records.h"
#include "sharing/share_selection.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/documents.h"
#include "storage/record_memory.h"

#include <map>
#include <memory>

namespace {

constexpr auto kBindingId = "wab-kesarbagh-surat-01";
constexpr auto kSenderPhone = "+91 98250 44120";

// One past share sent on WhatsApp: to whom, which articles, and what became of each.
struct PastDelivery
{
    const char* customerId;
    // Names which of the customer's numbers to use, not the number itself; recipientNumber looks
    // it up.
    const char* recipientPhone;
    std::vector<const char*> articleIds;
    // Read by the item's position, so it needs an entry for each of articleIds, in the same order.
    std::vector<const char*> statuses;
    int daysAgo;
    const char* time;
    bool stopped;
};

// Positions matter here: kReplies refers to entries by index, and the ids of shares and deliveries
// are made from them, so a new entry belongs at the end.
const std::vector<PastDelivery> kPast{
    {"cus-0009", "primary", {"itm-0001", "itm-0002", "itm-0003"}, {"read", "read", "delivered"}, 2, "11:05:00", false},
    {"cus-0007", "primary", {"itm-0061", "itm-0062"}, {"read", "read"}, 1, "16:20:00", false},
    {"cus-0011", "primary", {"itm-0301", "itm-0302"}, {"blocked", "blocked"}, 1, "12:10:00", false},
    {"cus-0008", "secondary", {"itm-0004", "itm-0005", "itm-0006"}, {"read", "read", "cancelled"}, 0, "10:15:00", true},
};

struct PastReply
{
    const char* from;
    const char* text;
    int delivery; // index into kPast, -1 when the reply quotes nothing we sent
    int item;     // the quoted item's position in that delivery
    int daysAgo;
    const char* time;
};

// A reply that quotes a delivery is timed after it: the first arrives at 12:40 for a share sent at
// 11:05 the same day. Positions count from 0, so its item 1 is the one the text calls item 2.
const std::vector<PastReply> kReplies{
    {"Prakash Jain · Modern Dresses", "Item 2 ka 4 box bhej dijiye, same colours. Rate final hai?", 0, 1, 2, "12:40:00"},
    {"Lakshmi Narayanan · Kamakshi Silks", "Please send the blouse piece colours for item 1.", 1, 0, 1, "17:02:00"},
    {"Vikram Rathore · Jaipur Rang Mahal", "Yeh wala rani pink mein milega? 20 piece chahiye.", -1, 0, 0, "10:48:00"},
};

// Numbers the demo's network knows: a customer who blocked the business, one not on WhatsApp,
// one on a patchy line, one who never opens the messages.
Json knownOutcomes()
{
    return Json{{"9822334455", "blocked"}, {"9830445566", "failed"}, {"9823990011", "uncertain"},
                {"9849778866", "delivered"}};
}

} // namespace

void seedDemoSharing(SqliteDb& db, const std::string& workspaceId, const std::string& today,
                     const std::vector<Json>& customers, const std::vector<Json>& articles)
{
    if (findDocument(db, workspaceId, kSenderKind, kConfiguredSender)) return;
    const auto activated = addDays(today, -20) + "T09:00:00.000Z";
    putDocument(db, workspaceId, kSenderKind, kConfiguredSender,
                Json{{"bindingId", kBindingId}, {"displayPhone", kSenderPhone}, {"outcomes", knownOutcomes()}},
                activated);
    // Carries the same binding id as the sender, and its own id is derived from that binding.
    putDocument(db, workspaceId, kConnectionKind, kCurrentConnection,
                Json{{"id", connectionIdFor(kBindingId)},
                     {"bindingId", kBindingId},
                     {"displayPhone", kSenderPhone},
                     {"status", "active"},
                     {"activatedAt", activated},
                     {"activatedBy", "Harish Mehta"}},
                activated);

    // The articles passed in, wrapped as the collection buildShareItems takes, so the catalogue
    // need not be read back from the database.
    Collection catalogue;
    for (const auto& article : articles)
        catalogue.put(std::make_shared<const Document>(Document{article.value("id", std::string()), article, 1, ""}));
    // Holds pointers into customers, which must stay unchanged during the loop. Of two customers
    // with the same id, the later one wins.
    std::map<std::string, const Json*> byId;
    for (const auto& customer : customers) byId[customer.value("id", std::string())] = &customer;

    // Approved by the seeded teammate, who holds the staff defaults: no rates.
    const SharingRights staff{.multiple = true, .stock = true, .photos = true};
    // One slot per entry of kPast. A skipped entry leaves its slot null, which the replies test
    // for.
    std::vector<Json> sentItems(kPast.size());
    for (std::size_t d = 0; d < kPast.size(); ++d) {
        const auto& past = kPast[d];
        const auto customer = byId.find(past.customerId);
        if (customer == byId.end()) continue;
        ShareSelection selection;
        selection.customerId = past.customerId;
        selection.recipientPhone = past.recipientPhone;
        selection.recipientIds = {past.customerId};
        for (const auto* id : past.articleIds) selection.productIds.push_back(id);
        selection.fields = {"name", "sku", "sizes"};
        ShareItems items;
        try {
            items = buildShareItems(selection, catalogue, staff);
        } catch (const std::exception&) {
            continue; // a catalogue of another size lacks these articles
        }
        const auto number = recipientNumber(*customer->second, past.recipientPhone);
        // Without a number there is nobody to have sent to, so neither share nor delivery is
        // written.
        if (number.empty()) continue;
        const auto at = addDays(today, -past.daysAgo) + "T" + past.time + ".000Z";
        char suffix[24];
        // Made from the position, not from a running count, so the second entry is 02 whether or
        // not the first was skipped.
        std::snprintf(suffix, sizeof suffix, "%02zu", d + 1);
        Json share{{"id", std::string("shr-demo") + suffix},
                   {"status", "sent"},
                   {"workspace", "Kesarbagh Textile House, Surat"},
                   {"approvedAt", at},
                   {"approvedBy", "Farhan Qureshi"},
                   {"approvedById", "user-staff"},
                   {"purpose", "api"},
                   {"recipientPhone", past.recipientPhone},
                   {"recipientNumber", number},
                   {"customer", shareCustomer(*customer->second)},
                   {"items", items.items},
                   {"selection", selection.toJson()},
                   {"sentAt", at},
                   {"deliveryId", std::string("wad-demo") + suffix}};
        Json deliveryItems = Json::array();
        for (std::size_t i = 0; i < share["items"].size(); ++i)
            deliveryItems.push_back(settledItem(share["items"][i], past.statuses[i]));
        // Share and delivery name each other by id, so both ids must come from the same suffix.
        // The connection id is derived from the same binding as the connection stored above.
        Json delivery{{"id", share["deliveryId"]},
                      {"shareId", share["id"]},
                      {"customer", Json{{"id", past.customerId},
                                        {"company", share["customer"]["company"]},
                                        {"phone", number}}},
                      {"recipientPhone", past.recipientPhone},
                      {"connectionId", connectionIdFor(kBindingId)},
                      {"sentBy", "Farhan Qureshi"},
                      {"sentById", "user-staff"},
                      {"createdAt", at},
                      {"stopped", past.stopped},
                      {"items", std::move(deliveryItems)}};
        // The key exists only on a stopped delivery.
        if (past.stopped) delivery["stoppedBy"] = "Farhan Qureshi";
        putDocument(db, workspaceId, kShareKind, share["id"].get<std::string>(), share, at);
        putDocument(db, workspaceId, kDeliveryKind, delivery["id"].get<std::string>(), delivery, at);
        sentItems[d] = share["items"];
    }

    int serial = 0;
    for (const auto& reply : kReplies) {
        // Stays null, and is stored as null, for a reply that quotes nothing.
        Json quoted = nullptr;
        if (reply.delivery >= 0) {
            const auto& items = sentItems[std::size_t(reply.delivery)];
            // Drops a reply whose delivery was skipped, since its slot is not an array. This comes
            // before serial is raised, so the stored replies are numbered without gaps.
            if (!items.is_array() || std::size_t(reply.item) >= items.size()) continue;
            quoted = items[std::size_t(reply.item)]["caption"];
        }
        const auto at = addDays(today, -reply.daysAgo) + "T" + reply.time + ".000Z";
        const auto id = "war-demo" + std::to_string(++serial);
        putDocument(db, workspaceId, kReplyKind, id,
                    Json{{"id", id}, {"from", reply.from}, {"text", reply.text}, {"quotedCaption", quoted},
                         {"receivedAt", at}},
                    at);
    }
}
