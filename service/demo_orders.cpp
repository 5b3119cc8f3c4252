/*
 * Turns a fixed plan into complete order records and returns them without storing them. Each plan
 * row picks a customer, a fixed-seed generator picks articles and box counts, and pricedOrder
 * works out the form from those lines. Accepted orders add to a running tally of reserved stock,
 * which the stock figures of later orders take into account. The plan therefore has to be worked
 * through in sequence.
 */
#include "demo_business.h"

#include "order_forms.h"
#include "seed_random.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The customer is a position in the caller's list, not an id, so reordering that list gives the
// orders to other parties. byId and byName fill both the salesman and the creator.
struct PlannedOrder
{
    const char* status;
    std::size_t customer;
    const char* byId;
    const char* byName;
    int daysBack;
    int discountBps;
    bool shortStockOnly; // one line asks a stock-only article for more than is free
    const char* rejection;
};

// Oldest first, as they were booked.
const std::vector<PlannedOrder> kPlan{
    {kStatusAccepted, 8, "user-staff", "Farhan Qureshi", 24, 500, false, ""},
    {kStatusAccepted, 9, "user-owner", "Harish Mehta", 20, 0, false, ""},
    {kStatusRejected, 2, "user-staff", "Farhan Qureshi", 17, 0, false, "Party credit overdue; clear the last bill first."},
    {kStatusAccepted, 16, "user-staff", "Farhan Qureshi", 14, 250, false, ""},
    {kStatusRejected, 10, "user-trainee", "Pooja Rathod", 11, 1000, false, "Discontinued colour; offer the new shades."},
    {kStatusPending, 6, "user-staff", "Farhan Qureshi", 6, 500, true, ""},
    {kStatusPending, 7, "user-staff", "Farhan Qureshi", 4, 0, false, ""},
    {kStatusPending, 5, "user-trainee", "Pooja Rathod", 3, 0, true, ""},
    {kStatusDraft, 4, "user-staff", "Farhan Qureshi", 2, 0, false, ""},
    {kStatusDraft, 14, "user-owner", "Harish Mehta", 1, 750, false, ""},
};

// An article without a price counts as priced at zero and is left out.
bool priced(const Json& article)
{
    return !article.value("archived", false) && article.value("pricePaise", std::int64_t(0)) > 0;
}

// A stock-only article with stock on the shelf: one the order can ask too much of.
bool shortable(const Json& article, const std::map<std::string, double>& reserved)
{
    if (!priced(article) || article.value("availabilityPolicy", "") != "stock_only") return false;
    const auto held = reserved.find(article.value("id", ""));
    const auto figures = stockFigures(article, held == reserved.end() ? 0.0 : held->second);
    // The net figure may be absent, so it is tested before its value is read. Zero or less leaves
    // nothing free to exceed, and 400 or more is passed over.
    return figures.net && *figures.net > 0 && *figures.net < 400;
}

std::string firstOf(const Json& article, const char* key)
{
    // Gives an empty string when the key is missing, is no array, is an empty array or starts with
    // something other than a string.
    const auto it = article.find(key);
    return it != article.end() && it->is_array() && !it->empty() && (*it)[0].is_string() ? (*it)[0].get<std::string>()
                                                                                         : std::string();
}

// A positive overPieces switches the line from packs to loose units. Three boxes of 12 give
// quantity 36 and thousandths 36000; an overPieces of 52 gives quantity 52, whatever the box
// count.
OrderLineRequest lineFor(const Json& article, std::int64_t boxes, double overPieces)
{
    OrderLineRequest line;
    line.productId = article.value("id", "");
    line.barcode = article.value("barcode", "");
    line.size = firstOf(article, "sizes");
    line.color = firstOf(article, "colors");
    line.entryMode = overPieces > 0 ? "unit" : "pack";
    line.boxes = boxes;
    line.piecesPerBox = article.value("packingQuantity", 1);
    line.quantity = overPieces > 0 ? overPieces : double(boxes) * line.piecesPerBox;
    line.thousandths = std::int64_t(line.quantity * 1000);
    line.unit = article.value("unit", "piece");
    line.rateBasis = line.unit;
    line.rateSource = "catalogue";
    return line;
}

} // namespace

std::vector<Json> demoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles,
                             const std::string& today)
{
    // The draws form one sequence, so adding or removing a draw changes the lines of all that
    // follow it.
    SeedRandom random(7);
    // Holds pointers into the caller's articles, so that list must not change while the orders are
    // made.
    std::vector<const Json*> usable;
    for (const auto& article : articles)
        if (priced(article) && article.value("availabilityPolicy", "") != "stock_only") usable.push_back(&article);
    // The plan reaches customer position 16, so 17 customers are needed; an empty usable list
    // would make the remainder below divide by zero.
    if (usable.empty() || customers.size() <= 16) return {};

    std::map<std::string, double> reserved;
    std::vector<Json> out;
    std::size_t nextShort = 0;
    int serial = 0;
    for (const auto& plan : kPlan) {
        ++serial;
        const auto& customer = customers.at(plan.customer);
        OrderFormRequest form;
        form.leadId = customer.value("id", "");
        // With today at 2024-03-25 and daysBack 24, the order is dated 2024-03-01 and delivery
        // falls on 2024-03-13.
        form.orderDate = addDays(today, -plan.daysBack);
        form.deliveryDate = addDays(form.orderDate, 12);
        form.dispatchDate = form.deliveryDate;
        form.salesmanId = plan.byId;
        form.salesmanName = plan.byName;
        form.orderBy = customer.value("contact", "");
        form.agentName = customer.value("agentName", "");
        form.transportName = customer.value("preferredTransport", "");
        form.paymentTerms = customer.value("paymentTerms", "");
        // Zero or missing credit days leave the form's field untouched.
        if (const auto days = customer.value("creditDays", 0); days > 0) form.creditDays = days;
        form.terms = "Goods once sold will not be taken back. Subject to Surat jurisdiction.";
        form.discountBps = plan.discountBps;
        form.entryMode = "pack";
        form.rateSource = "catalogue";
        form.pdfLayout = "size_grid";
        form.status = plan.status;
        std::vector<const Json*> chosen;
        const int count = random.between(2, 5);
        for (int l = 0; l < count; ++l) chosen.push_back(usable[random.next() % usable.size()]);
        // Adds one line per chosen article in the same order. The pricing list is later built from
        // chosen, so position n must mean the same article in all three.
        for (const auto* article : chosen) form.lines.push_back(lineFor(*article, random.between(1, 6), 0));
        // Each short order asks a stock-only article of its own for a dozen more than is free.
        for (; plan.shortStockOnly && nextShort < articles.size(); ++nextShort) {
            const auto& article = articles[nextShort];
            if (!shortable(article, reserved)) continue;
            const auto held = reserved.find(article.value("id", ""));
            // Reading the optional is valid because shortable just checked it against the same
            // reservations. With 40 free, the line asks for 52.
            const auto free = *stockFigures(article, held == reserved.end() ? 0.0 : held->second).net;
            chosen.push_back(&article);
            form.lines.push_back(lineFor(article, 1, free + 12));
            // The break skips the loop's own increment, so the position moves on by hand;
            // otherwise the next short order would start at this article again.
            ++nextShort;
            break;
        }
        std::vector<LinePricing> pricing;
        for (const auto* article : chosen) {
            // Reservations come from earlier orders only, as this order's own quantities are added
            // after it is priced.
            const auto held = reserved.find(article->value("id", ""));
            pricing.push_back(LinePricing{article, article->value("pricePaise", std::int64_t(0)),
                                          article->value("pricePaise", std::int64_t(0)),
                                          article->value("taxBps", std::int64_t(0)),
                                          stockFigures(*article, held == reserved.end() ? 0.0 : held->second)});
        }
        char id[32], number[32];
        // The serial starts at 1, so the first order is ord-0001 with number SO-0101.
        std::snprintf(id, sizeof id, "ord-%04d", serial);
        std::snprintf(number, sizeof number, "SO-%04d", 100 + serial);
        const auto at = form.orderDate + "T07:15:00.000Z";
        Json order{{"id", id}, {"number", number}, {"status", plan.status}, {"version", 1}};
        auto priced = pricedOrder(form, customer, pricing);
        // Fields from pricing replace those set above under the same key, and the assignments
        // below in turn replace both.
        for (auto& [key, value] : priced.items()) order[key] = std::move(value);
        const bool accepted = std::string(plan.status) == kStatusAccepted;
        order["createdAt"] = at;
        order["createdById"] = plan.byId;
        order["createdBy"] = plan.byName;
        order["updatedAt"] = at;
        order["stamp"] = at;
        order["updatedBy"] = plan.byName;
        order["rejectionReason"] = plan.rejection;
        order["stockReserved"] = accepted;
        order["acceptedAt"] = accepted ? at : "";
        order["acceptedBy"] = accepted ? "Harish Mehta" : "";
        // Only accepted orders hold stock; pending, draft and rejected ones leave the tally as it
        // was. Quantities come in thousandths, so 36000 adds 36.
        if (accepted)
            for (const auto& [article, thousandths] : orderedThousandths(order)) reserved[article] += double(thousandths) / 1000.0;
        out.push_back(std::move(order));
    }
    return out;
}
