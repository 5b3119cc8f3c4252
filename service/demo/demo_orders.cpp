/*
 * Builds demo orders in memory, either the ten rows of a fixed plan or a generated run of a
 * requested length. For each one, formFor starts the form, lineFor makes a line for each article
 * drawn, and bookedOrder prices it all into the finished record. A `reserved` map of article id to
 * quantity held passes from order to order: bookedOrder reads it for the stock figures and raises
 * it for accepted orders, so records have to be built in booking order. `form.lines` and `chosen`
 * are filled in step, one entry each per article.
 */
#include "demo/demo_business.h"

#include "demo/demo_order_parts.h"

#include "demo/seed_random.h"
#include "orders/order_forms.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

struct PlannedOrder
{
    const char* status;
    // Index into the customer list given to demoOrders. The highest in kPlan is 16, so a list of
    // 16 or fewer yields no orders at all.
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
    // `net` can be absent, which counts as not shortable. demoOrders relies on this test when it
    // reads `net` without checking it again.
    return figures.net && *figures.net > 0 && *figures.net < 400;
}

// Gives an empty string when the key is missing, is no array, is empty or starts with something
// other than a string. The tests run left to right, so element 0 is read only once it is known to
// exist.
std::string firstOf(const Json& article, const char* key)
{
    const auto it = article.find(key);
    return it != article.end() && it->is_array() && !it->empty() && (*it)[0].is_string() ? (*it)[0].get<std::string>()
                                                                                         : std::string();
}

} // namespace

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
    // A positive `overPieces` decides both mode and quantity, and `boxes` is then stored but not
    // multiplied. With 12 to a box, 3 boxes and 0 over give a pack line of 36; 1 box and 52 over
    // give a unit line of 52.
    line.quantity = overPieces > 0 ? overPieces : double(boxes) * line.piecesPerBox;
    line.thousandths = std::int64_t(line.quantity * 1000);
    line.unit = article.value("unit", "piece");
    line.rateBasis = line.unit;
    line.rateSource = "catalogue";
    return line;
}

// The form every demo order starts from: the customer's own particulars and the house terms.
OrderFormRequest formFor(const Json& customer, const std::string& orderDate, const char* byId, const char* byName,
                         int discountBps, const char* status)
{
    OrderFormRequest form;
    form.leadId = customer.value("id", "");
    form.orderDate = orderDate;
    form.deliveryDate = addDays(form.orderDate, 12);
    form.dispatchDate = form.deliveryDate;
    form.salesmanId = byId;
    form.salesmanName = byName;
    form.orderBy = customer.value("contact", "");
    form.agentName = customer.value("agentName", "");
    form.transportName = customer.value("preferredTransport", "");
    form.paymentTerms = customer.value("paymentTerms", "");
    // Zero or missing credit days leave the form's own default in place.
    if (const auto days = customer.value("creditDays", 0); days > 0) form.creditDays = days;
    form.terms = "Goods once sold will not be taken back. Subject to Surat jurisdiction.";
    form.discountBps = discountBps;
    form.entryMode = "pack";
    form.rateSource = "catalogue";
    form.pdfLayout = "size_grid";
    form.status = status;
    return form;
}

// The record as the service would have stored it, booked at `at`; an accepted one adds what
// it holds to `reserved`.
Json bookedOrder(const OrderFormRequest& form, const Json& customer, const std::vector<const Json*>& chosen,
                 std::map<std::string, double>& reserved, const std::string& id, const std::string& number,
                 const std::string& at, const char* rejection)
{
    std::vector<LinePricing> pricing;
    pricing.reserve(chosen.size());
    for (const auto* article : chosen) {
        // Looked up before this order adds its own holdings, so the figures reflect what earlier
        // accepted orders took. An article nobody holds yet has no entry and counts as 0.
        const auto held = reserved.find(article->value("id", ""));
        pricing.push_back(LinePricing{article, article->value("pricePaise", std::int64_t(0)),
                                      article->value("pricePaise", std::int64_t(0)),
                                      article->value("taxBps", std::int64_t(0)),
                                      stockFigures(*article, held == reserved.end() ? 0.0 : held->second)});
    }
    Json order{{"id", id}, {"number", number}, {"status", form.status}, {"version", 1}};
    auto priced = pricedOrder(form, customer, pricing);
    // Values from pricedOrder replace any of the same key set above, and the fields assigned below
    // replace any that came from it. Moving this loop further down would change which side wins.
    for (auto& [key, value] : priced.items()) order[key] = std::move(value);
    const bool accepted = form.status == kStatusAccepted;
    order["createdAt"] = at;
    order["createdById"] = form.salesmanId;
    order["createdBy"] = form.salesmanName;
    order["updatedAt"] = at;
    order["stamp"] = at;
    order["updatedBy"] = form.salesmanName;
    order["rejectionReason"] = rejection;
    order["stockReserved"] = accepted;
    order["acceptedAt"] = accepted ? at : "";
    order["acceptedBy"] = accepted ? "Harish Mehta" : "";
    // Runs last because it needs the priced lines in `order`. Amounts come in thousandths, so
    // 36000 raises the article's holding by 36; a first holding starts from 0.
    if (accepted)
        for (const auto& [article, thousandths] : orderedThousandths(order)) reserved[article] += double(thousandths) / 1000.0;
    return order;
}

// The pointers lead into `articles`, so that vector must outlive them and must not grow meanwhile.
// An article with no availability policy is accepted.
std::vector<const Json*> usableArticles(const std::vector<Json>& articles)
{
    std::vector<const Json*> usable;
    for (const auto& article : articles)
        if (priced(article) && article.value("availabilityPolicy", "") != "stock_only") usable.push_back(&article);
    return usable;
}

std::vector<Json> demoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles,
                             const std::string& today)
{
    SeedRandom random(7);
    const auto usable = usableArticles(articles);
    // An empty `usable` would make the modulo below divide by zero, and too few customers would
    // make `customers.at` throw for the plan's highest index.
    if (usable.empty() || customers.size() <= 16) return {};

    std::map<std::string, double> reserved;
    std::vector<Json> out;
    std::size_t nextShort = 0;
    int serial = 0;
    for (const auto& plan : kPlan) {
        ++serial;
        const auto& customer = customers.at(plan.customer);
        auto form = formFor(customer, addDays(today, -plan.daysBack), plan.byId, plan.byName, plan.discountBps,
                            plan.status);
        std::vector<const Json*> chosen;
        const int count = random.between(2, 5);
        // Draws may repeat, so one article can fill two lines of an order. Every draw moves the
        // random sequence on, so adding or reordering draws alters the orders that follow.
        for (int l = 0; l < count; ++l) chosen.push_back(usable[random.next() % usable.size()]);
        for (const auto* article : chosen) form.lines.push_back(lineFor(*article, random.between(1, 6), 0));
        // Each short order asks a stock-only article of its own for a dozen more than is free.
        for (; plan.shortStockOnly && nextShort < articles.size(); ++nextShort) {
            const auto& article = articles[nextShort];
            if (!shortable(article, reserved)) continue;
            const auto held = reserved.find(article.value("id", ""));
            const auto free = *stockFigures(article, held == reserved.end() ? 0.0 : held->second).net;
            chosen.push_back(&article);
            // With 40 free this asks for 52 pieces. As that is above zero, lineFor ignores the 1
            // box when it works out the quantity.
            form.lines.push_back(lineFor(article, 1, free + 12));
            // `break` skips the loop's own increment, so the cursor moves on here; otherwise the
            // next short order would start at the article just taken.
            ++nextShort;
            break;
        }
        char id[32], number[32];
        std::snprintf(id, sizeof id, "ord-%04d", serial);
        std::snprintf(number, sizeof number, "SO-%04d", 100 + serial);
        out.push_back(bookedOrder(form, customer, chosen, reserved, id, number, form.orderDate + "T07:15:00.000Z",
                                  plan.rejection));
    }
    return out;
}

// Hands each order to `book` as soon as it is built instead of collecting the run, so only
// `reserved` grows with the count. With no usable article, no customer or a count of zero or less,
// `book` is not called.
void generateDemoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles, const std::string& today,
                        int count, const std::function<void(Json)>& book)
{
    struct Seller
    {
        const char* id;
        const char* name;
    };
    static const std::vector<Seller> kSellers{{"user-staff", "Farhan Qureshi"},
                                              {"user-trainee", "Pooja Rathod"},
                                              {"user-owner", "Harish Mehta"}};
    SeedRandom random(11);
    const auto usable = usableArticles(articles);
    if (usable.empty() || customers.empty() || count <= 0) return;
    std::map<std::string, double> reserved;
    const int first = int(kPlan.size()) + 1;
    // For a count of 100, `daysBack` falls from 361 at k = 0 to 25 at k = 99. The product is taken
    // in 64 bits so that a large count does not overflow an int.
    for (int k = 0; k < count; ++k) {
        // Oldest first over the year before the planned ones; the last fortnight still moving.
        const int daysBack = 25 + int((std::int64_t(count - 1 - k) * 340) / std::max(count, 1));
        const char* status = kStatusAccepted;
        const char* rejection = "";
        if (daysBack <= 32) {
            const int roll = random.between(1, 100);
            // A roll up to 25 is pending, 26 to 40 a draft, and anything higher accepted.
            status = roll <= 25 ? kStatusPending : roll <= 40 ? kStatusDraft : kStatusAccepted;
        } else if (random.chance(12)) {
            status = kStatusRejected;
            rejection = "Party credit overdue; clear the last bill first.";
        }
        const auto& seller = random.pick(kSellers);
        const auto& customer = random.pick(customers);
        auto form = formFor(customer, addDays(today, -daysBack), seller.id, seller.name,
                            random.chance(30) ? 250 * random.between(1, 4) : 0, status);
        std::vector<const Json*> chosen;
        const int lines = random.between(1, 6);
        for (int l = 0; l < lines; ++l) chosen.push_back(usable[random.next() % usable.size()]);
        for (const auto* article : chosen) form.lines.push_back(lineFor(*article, random.between(1, 8), 0));
        char id[32], number[32], at[40];
        std::snprintf(id, sizeof id, "ord-g%06d", k + 1);
        // `first` is 11 with ten planned orders, so numbering begins at SO-0111, straight after
        // the plan's last, SO-0110. Four digits is a minimum width; longer numbers are printed
        // whole.
        std::snprintf(number, sizeof number, "SO-%04d", 100 + first + k);
        // k counts through hours, then minutes, then seconds: 0 gives 04:00:00, 13 gives 05:01:00
        // and 720 gives 04:00:01. A time of day therefore comes back only after 43200 orders.
        std::snprintf(at, sizeof at, "T%02d:%02d:%02d.000Z", 4 + k % 12, (k / 12) % 60, (k / 720) % 60);
        book(bookedOrder(form, customer, chosen, reserved, id, number, form.orderDate + at, rejection));
    }
}
