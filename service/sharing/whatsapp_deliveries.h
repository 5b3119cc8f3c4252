#pragma once

#include "common/json.h"
#include "sharing/share_selection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The stand-in's messaging network. A delivery's items move queued → sending → accepted → sent →
// delivered → read, or end failed, blocked or uncertain, one step at a time on the delivery clock,
// item n starting n steps after the first. Nothing is written as they move: an item's status is
// read off the clock against the plan it was given when sent, so every reader sees the same.

// Kinds of the workspace documents.
constexpr auto kSenderKind = "whatsapp_sender";         // "configured": what the server has set up
constexpr auto kConnectionKind = "whatsapp_connection"; // "current": the workspace's active sender
constexpr auto kDeliveryKind = "whatsapp_delivery";
constexpr auto kReplyKind = "whatsapp_reply";
constexpr auto kConfiguredSender = "configured";
constexpr auto kCurrentConnection = "current";

// Real time, a step every two seconds; or, for tests only, steps that move when told to.
class DeliveryClock
{
public:
    static constexpr std::int64_t kStepMillis = 2000;
    explicit DeliveryClock(bool manual) : m_manual(manual) {}

    [[nodiscard]] bool manual() const { return m_manual; }
    // Where a delivery sent now starts: {kind, start}.
    [[nodiscard]] Json stamp() const;
    // Whole steps since `stamp`; a stamp of the other kind of clock counts as long past.
    [[nodiscard]] std::int64_t stepsSince(const Json& stamp) const;
    // Manual clock only.
    std::int64_t advance(std::int64_t steps);

    // Manual clock only: the outcomes of the items sent to `digits` from now on, item by item,
    // the last one repeating.
    void script(const std::string& digits, std::vector<std::string> outcomes);
    [[nodiscard]] std::vector<std::string> scripted(const std::string& digits) const;

private:
    const bool m_manual;
    std::atomic<std::int64_t> m_steps{0};
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_scripted;
};

struct ServiceContext;
// The service's one clock, made on first use under the serve options' choice.
[[nodiscard]] std::shared_ptr<DeliveryClock> serviceClock(ServiceContext& context);

// The workspace's connection to the sender `bindingId`: one id per configured number, so pausing
// and activating again keeps it.
[[nodiscard]] std::string connectionIdFor(const std::string& bindingId);

// "read" (the usual), "delivered", "failed", "blocked", "uncertain".
[[nodiscard]] bool isOutcome(const std::string& outcome);
// The number as the network knows it: digits only, an Indian number without its "91".
[[nodiscard]] std::string networkNumber(const std::string& phone);
// What becomes of each of `count` items sent to `phone`: a number the network cannot reach
// fails; else the clock's script, else the sender's table of known numbers, else "read".
[[nodiscard]] std::vector<std::string> outcomesFor(const std::string& phone, std::size_t count, const Json& sender,
                                                   const DeliveryClock& clock);

// A new delivery of the approved `share` to `number`: its stored form.
[[nodiscard]] Json newDelivery(const Json& share, const std::string& number, const std::vector<std::string>& outcomes,
                               const Json& clockStamp, const std::string& connectionId, const std::string& senderId,
                               const std::string& senderName, const std::string& now);
// An item that has reached `status` for good (seeded history).
[[nodiscard]] Json settledItem(const Json& shareItem, const std::string& status);

// The delivery as a holder of `rights` reads it, its items' statuses read off the clock, with
// `states` the distinct statuses in their order of progress, and captions without what they may
// not see.
[[nodiscard]] Json deliveryView(const Json& delivery, const DeliveryClock& clock, const SharingRights& rights);
// Stops what has not been sent: queued items become "cancelled"; items already on their way
// carry on. Returns the stored form.
[[nodiscard]] Json stoppedDelivery(Json delivery, const DeliveryClock& clock, const std::string& by,
                                   const std::string& now);
