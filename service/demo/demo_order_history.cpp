#include "demo/demo_business.h"

#include "demo/demo_order_parts.h"
#include "demo/seed_random.h"

#include <cstdio>

namespace {

struct Seller
{
    const char* id;
    const char* name;
};

// Who books the demo's orders: the travelling staff, the owner at the counter, dispatch.
const std::vector<Seller> kSellers{{"user-staff", "Farhan Qureshi"},
                                   {"user-trainee", "Pooja Rathod"},
                                   {"user-owner", "Harish Mehta"},
                                   {"user-dispatch", "Ravi Kumar"}};
const std::vector<const char*> kAgents{"Mahesh Agencies", "Shree Ram Textile Agency", "Kothari Brokers", ""};

// The states an old order has reached; none holds stock any more, so the catalogue's free stock
// stays what the planned orders leave.
struct Outcome
{
    const char* status;
    const char* rejection;
};
const std::vector<Outcome> kOutcomes{
    {kStatusFulfilled, ""},
    {kStatusFulfilled, ""},
    {kStatusPartlyDispatched, ""},
    {kStatusPartlyDispatched, ""},
    {kStatusCancelled, ""},
    {kStatusRejected, "Rate below the floor for this party; book again at list rate."},
    {kStatusDraft, ""},
};

// Marks what left the warehouse: everything of a fulfilled order, about half of a partly
// dispatched one.
void dispatch(Json& order)
{
    const bool all = order.value("status", "") == kStatusFulfilled;
    double sent = 0, pending = 0;
    for (auto& line : order["lines"]) {
        const double quantity = line.value("quantity", 0.0);
        const double out = all ? quantity : double(std::int64_t(quantity / 2));
        line["dispatchedQty"] = out;
        line["pendingQty"] = quantity - out;
        sent += out;
        pending += quantity - out;
    }
    order["totalDispatchedQty"] = sent;
    order["totalPendingQty"] = pending;
}

} // namespace

std::vector<Json> demoOrderHistory(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                   const std::string& today)
{
    SeedRandom random(23);
    const auto usable = usableArticles(articles);
    if (usable.empty() || customers.size() <= 16) return {};
    std::map<std::string, double> reserved;
    std::vector<Json> out;
    constexpr int kCount = 48;
    for (int k = 0; k < kCount; ++k) {
        // Oldest first over the half year before the planned orders.
        const int daysBack = 30 + (kCount - 1 - k) * 150 / kCount;
        const auto& outcome = kOutcomes[std::size_t(k) % kOutcomes.size()];
        const auto& seller = kSellers[std::size_t(k * 7 + k / 5) % kSellers.size()];
        const auto& customer = customers[std::size_t(k * 11 + 3) % customers.size()];
        auto form = formFor(customer, addDays(today, -daysBack), seller.id, seller.name,
                            k % 4 == 0 ? 250 * (1 + k % 3) : 0, outcome.status);
        form.agentName = kAgents[std::size_t(k) % kAgents.size()];
        form.reference = k % 3 == 0 ? "PO/" + std::to_string(2400 + k) : std::string();
        std::vector<const Json*> chosen;
        const int lines = 2 + k % 5;
        for (int l = 0; l < lines; ++l) chosen.push_back(usable[random.next() % usable.size()]);
        for (const auto* article : chosen) form.lines.push_back(lineFor(*article, random.between(2, 10), 0));
        char id[32], number[32];
        std::snprintf(id, sizeof id, "ord-h%03d", k + 1);
        // Numbered before the planned ones, which start at SO-0101.
        std::snprintf(number, sizeof number, "SO-%04d", 51 + k);
        auto order = bookedOrder(form, customer, chosen, reserved, id, number, form.orderDate + "T06:40:00.000Z",
                                 outcome.rejection);
        if (form.status == kStatusFulfilled || form.status == kStatusPartlyDispatched) dispatch(order);
        out.push_back(std::move(order));
    }
    return out;
}
