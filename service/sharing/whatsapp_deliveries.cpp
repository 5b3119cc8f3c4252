/*
 * Works out how WhatsApp deliveries progress from a clock instead of writing each change.
 * outcomesFor chooses how each item ends, newDelivery turns that into a plan of statuses with a
 * clock stamp, and deliveryView later reads the statuses off the steps passed since. Stopping is
 * the exception: stoppedDelivery replaces the plan of items still queued with a fixed status. The
 * shared state sits in DeliveryClock, as an atomic step counter and a table of scripted outcomes
 * under a mutex. Deliveries are returned as Json for the caller to store.
 */
#include "sharing/whatsapp_deliveries.h"

#include "access/secure_random.h"
#include "access/sha256.h"
#include "http/service_context.h"
#include "sharing/share_selection.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

// Every status an item can show, in the order of progress.
constexpr std::array<const char*, 10> kStatusOrder{"queued",    "sending", "accepted", "sent",     "delivered",
                                                   "read",      "failed",  "blocked",  "uncertain", "cancelled"};

// Each plan begins with "queued", which stoppedDelivery relies on to find items not yet sent. A
// word not listed here gets the full plan that ends in "read".
std::vector<std::string> planOf(const std::string& outcome)
{
    if (outcome == "failed") return {"queued", "sending", "failed"};
    if (outcome == "blocked") return {"queued", "sending", "blocked"};
    if (outcome == "uncertain") return {"queued", "sending", "accepted", "uncertain"};
    if (outcome == "delivered") return {"queued", "sending", "accepted", "sent", "delivered"};
    return {"queued", "sending", "accepted", "sent", "delivered", "read"};
}

// Statuses without an error give null, so the view has an "error" field on each item.
Json errorFor(const std::string& status)
{
    if (status == "failed") return "WhatsApp could not deliver this message: the number is not on WhatsApp.";
    if (status == "blocked") return "The customer has blocked messages from this business number.";
    if (status == "uncertain") return "WhatsApp did not confirm this message. Check the chat before sending it again.";
    if (status == "cancelled") return "Stopped before it was sent.";
    return nullptr;
}

std::int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An item without a plan shows its stored status; this is how cancelled and settled items stay
// fixed. Otherwise the steps less the item's offset index the plan, held within its ends. At step
// 3 an item with offset 2 is at index 1, "sending", and one with offset 5 is still "queued".
std::string statusAt(const Json& item, std::int64_t steps)
{
    const auto plan = item.find("plan");
    if (plan == item.end() || !plan->is_array() || plan->empty()) return item.value("status", std::string("queued"));
    const auto offset = item.value("offset", std::int64_t(0));
    const auto at = std::clamp<std::int64_t>(steps - offset, 0, std::int64_t(plan->size()) - 1);
    return (*plan)[std::size_t(at)].get<std::string>();
}

} // namespace

// The kind is stored with the start because a step count and a time in milliseconds cannot be
// compared; stepsSince checks it.
Json DeliveryClock::stamp() const
{
    return m_manual ? Json{{"kind", "steps"}, {"start", m_steps.load()}} : Json{{"kind", "time"}, {"start", nowMillis()}};
}

std::int64_t DeliveryClock::stepsSince(const Json& stamp) const
{
    // Far more steps than a plan has, so a delivery with a malformed stamp, or one from the other
    // kind of clock, shows its final statuses.
    constexpr std::int64_t kLongPast = 1'000'000;
    if (!stamp.is_object() || !stamp.value("start", Json()).is_number_integer()) return kLongPast;
    const auto start = stamp["start"].get<std::int64_t>();
    const auto kind = stamp.value("kind", std::string());
    // Never below zero, so a start ahead of the counter reads as no progress.
    if (kind == "steps") return m_manual ? std::max<std::int64_t>(0, m_steps.load() - start) : kLongPast;
    // Whole steps only: 5000 milliseconds make 2 steps of 2000. A system clock that was set back
    // gives 0.
    if (kind == "time" && !m_manual) return std::max<std::int64_t>(0, (nowMillis() - start) / kStepMillis);
    return kLongPast;
}

// Returns the counter after the addition.
std::int64_t DeliveryClock::advance(std::int64_t steps) { return m_steps += steps; }

// The clock is kept in the context, so later calls share its step counter and scripts.
std::shared_ptr<DeliveryClock> serviceClock(ServiceContext& context)
{
    if (!context.clock) context.clock = std::make_shared<DeliveryClock>(context.options.manualDeliveryClock);
    return context.clock;
}

// An empty list removes the script. The digits are matched exactly, and outcomesFor asks with the
// form networkNumber gives, so a script stored with a leading "91" on a ten-digit number is not
// found.
void DeliveryClock::script(const std::string& digits, std::vector<std::string> outcomes)
{
    const std::lock_guard lock(m_mutex);
    if (outcomes.empty()) m_scripted.erase(digits);
    else m_scripted[digits] = std::move(outcomes);
}

// Returns a copy, so the caller can use it after the lock is released.
std::vector<std::string> DeliveryClock::scripted(const std::string& digits) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_scripted.find(digits);
    return it == m_scripted.end() ? std::vector<std::string>() : it->second;
}

// Derived from the binding alone, with nothing random, so the same sender gets the same id each
// time.
std::string connectionIdFor(const std::string& bindingId) { return "wac-" + toHex(sha256(bindingId)).substr(0, 12); }

bool isOutcome(const std::string& outcome)
{
    return outcome == "read" || outcome == "delivered" || outcome == "failed" || outcome == "blocked" ||
           outcome == "uncertain";
}

std::string networkNumber(const std::string& phone)
{
    std::string digits;
    for (const char c : phone)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Only twelve digits count as carrying the prefix: "+91 98240 11223" becomes 9824011223, while
    // a ten-digit number that happens to begin with 91 stays whole.
    if (digits.size() == 12 && digits.starts_with("91")) digits.erase(0, 2);
    return digits;
}

// Sources are tried in order and the first that gives a pattern wins: an unreachable number, the
// manual clock's script, the sender's table, then "read".
std::vector<std::string> outcomesFor(const std::string& phone, std::size_t count, const Json& sender,
                                     const DeliveryClock& clock)
{
    const auto number = networkNumber(phone);
    std::vector<std::string> pattern;
    // The length test comes first, so front() is not called on an empty string.
    if (number.size() < 7 || number.size() > 15 || number.front() == '0') pattern = {"failed"};
    if (pattern.empty() && clock.manual()) pattern = clock.scripted(number);
    if (pattern.empty() && sender.is_object()) {
        const auto known = sender.value("outcomes", Json::object());
        // The table's keys must be in the networkNumber form. An entry that is not a known outcome
        // is ignored, and the item falls through to "read".
        if (known.is_object() && known.contains(number) && known[number].is_string() &&
            isOutcome(known[number].get<std::string>()))
            pattern = {known[number].get<std::string>()};
    }
    if (pattern.empty()) pattern = {"read"};
    std::vector<std::string> out;
    // The last entry repeats for the remaining items: with the pattern failed, read and a count of
    // 3, the result is failed, read, read. The pattern cannot be empty here, so size() - 1 does
    // not wrap round.
    for (std::size_t i = 0; i < count; ++i) out.push_back(pattern[std::min(i, pattern.size() - 1)]);
    return out;
}

// Needs at least one outcome for each item of the share, because outcomes.at throws when the list
// is shorter. Captions and details are copied, so the delivery can be shown without the share.
Json newDelivery(const Json& share, const std::string& number, const std::vector<std::string>& outcomes,
                 const Json& clockStamp, const std::string& connectionId, const std::string& senderId,
                 const std::string& senderName, const std::string& now)
{
    Json items = Json::array();
    std::size_t n = 0;
    for (const auto& item : share["items"]) {
        items.push_back(Json{{"productId", item.value("id", std::string())},
                             {"number", item.value("number", 0)},
                             {"caption", item.value("caption", std::string())},
                             {"details", item.value("details", Json::array())},
                             {"plan", planOf(outcomes.at(n))},
                             {"offset", n}});
        ++n;
    }
    const auto& customer = share["customer"];
    return Json{{"id", "wad-" + secureRandomHex(8)},
                {"shareId", share.value("id", std::string())},
                {"customer", Json{{"id", customer.value("id", std::string())},
                                  {"company", customer.value("company", std::string())},
                                  {"phone", number}}},
                {"recipientPhone", share.value("recipientPhone", std::string("primary"))},
                {"connectionId", connectionId},
                {"sentBy", senderName},
                {"sentById", senderId},
                {"createdAt", now},
                {"clock", clockStamp},
                {"stopped", false},
                {"items", std::move(items)}};
}

// Leaves out plan and offset, so statusAt returns this status whatever the clock says.
Json settledItem(const Json& shareItem, const std::string& status)
{
    return Json{{"productId", shareItem.value("id", std::string())},
                {"number", shareItem.value("number", 0)},
                {"caption", shareItem.value("caption", std::string())},
                {"details", shareItem.value("details", Json::array())},
                {"status", status}};
}

Json deliveryView(const Json& delivery, const DeliveryClock& clock, const SharingRights& rights)
{
    // Read once for the whole delivery, so all its items are judged at the same moment.
    const auto steps = clock.stepsSince(delivery.value("clock", Json()));
    Json items = Json::array();
    std::vector<std::string> seen;
    for (const auto& item : delivery.value("items", Json::array())) {
        const auto status = statusAt(item, steps);
        if (std::find(seen.begin(), seen.end(), status) == seen.end()) seen.push_back(status);
        items.push_back(Json{{"productId", item.value("productId", std::string())},
                             {"number", item.value("number", 0)},
                             {"status", status},
                             {"error", errorFor(status)},
                             {"caption", itemAsSeenBy(item, rights).value("caption", std::string())}});
    }
    Json states = Json::array();
    // Walks the fixed order instead of the order of the items, so the list of states comes out the
    // same however the items are arranged.
    for (const auto* status : kStatusOrder)
        if (std::find(seen.begin(), seen.end(), status) != seen.end()) states.push_back(status);
    return Json{{"id", delivery.value("id", std::string())},
                {"shareId", delivery.value("shareId", std::string())},
                {"customer", delivery.value("customer", Json::object())},
                {"recipientPhone", delivery.value("recipientPhone", std::string("primary"))},
                {"sentBy", delivery.value("sentBy", std::string())},
                {"createdAt", delivery.value("createdAt", std::string())},
                {"stopped", delivery.value("stopped", false)},
                {"states", std::move(states)},
                {"items", std::move(items)}};
}

Json stoppedDelivery(Json delivery, const DeliveryClock& clock, const std::string& by, const std::string& now)
{
    // A second stop changes nothing, so the first time and name stand.
    if (delivery.value("stopped", false)) return delivery;
    const auto steps = clock.stepsSince(delivery.value("clock", Json()));
    for (auto& item : delivery["items"]) {
        // With six items at step 3, those with offsets 0 to 2 have left the queue and keep their
        // plans, while offsets 3 to 5 are cancelled.
        if (statusAt(item, steps) != "queued") continue;
        // The plan has to go, because statusAt prefers it to the stored status and the item would
        // otherwise carry on.
        item.erase("plan");
        item.erase("offset");
        item["status"] = "cancelled";
    }
    delivery["stopped"] = true;
    delivery["stoppedAt"] = now;
    delivery["stoppedBy"] = by;
    return delivery;
}
