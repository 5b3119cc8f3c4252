/*
 * Fills a workspace that has no sale books with demo vouchers, in two passes that share one serial
 * count and one random sequence. The first makes direct dispatches spread over a year; the second
 * sends out what is still pending on up to two partly dispatched orders. In both, requestFor
 * builds a request, saveSaleBook books it, and settleSync stores the voucher again with a chosen
 * sync status. Customers, articles and orders must be in place beforehand, because a later run
 * stops as soon as it finds any sale book.
 */
#include "demo/demo_sale_books.h"

#include "access/accounts.h"
#include "catalogue/catalogue_article_fields.h"
#include "common/text_util.h"
#include "demo/seed_random.h"
#include "orders/order_forms.h"
#include "sale_books/sale_book_store.h"
#include "storage/documents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The number of attempts, not of vouchers: a round that finds no stock or whose save throws leaves
// nothing behind.
constexpr int kDirectVouchers = 110;
// Picked by k % 4, so the repeated first entry gives "Sales" half of the rounds.
constexpr const char* kBooks[] = {"Sales", "Sales", "Sales - Counter", "Sales - Ring Road"};
constexpr const char* kTransports[] = {"VRL Logistics", "Shree Maruti Courier", "Gati Surface", "Own Tempo"};

// Gives an empty string for a missing, null or non-text field, where Json's own `value` would
// throw on a wrong type.
std::string textOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads the stored article afresh instead of the copy seedDemoSaleBooks took at its start, so a
// balance changed since then counts. Whatever cannot be read as a known number comes back as 0,
// which makes the caller leave the line out.
double balanceOf(SqliteDb& db, const std::string& workspaceId, const std::string& articleId)
{
    const auto article = findDocument(db, workspaceId, "article", articleId);
    if (!article || !article->body.is_object()) return 0;
    const auto stock = article->body.value("stock", Json::object());
    if (!stock.is_object() || stock.value("status", "") == "unknown") return 0;
    const auto balance = stock.find("balance");
    return balance != stock.end() && balance->is_number() ? balance->get<double>() : 0;
}

// `quantity` stands by itself in unit mode; the 1 box of 1 piece is not its breakdown. The second
// pass replaces the unit and rate basis with those of the order line.
Json unitLine(const std::string& productId, double quantity)
{
    return Json{{"productId", productId}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                {"quantity", quantity},   {"unit", "piece"},     {"rateBasis", "piece"}, {"rateSource", "catalogue"}};
}

// Entries in a braced list are evaluated from left to right, so the order of the form's fields is
// also the order of the random draws. Moving a field that draws changes the later choices. `lines`
// is moved into the form.
SaleBookSaveRequest requestFor(const Json& customer, const std::string& date, const char* book, Json lines,
                               SeedRandom& random, int serial)
{
    Json form{{"leadId", textOf(customer, "id")},
              {"voucherDate", date},
              {"tallyVoucherType", book},
              {"tallyVoucherClass", std::string(book) == "Sales" && random.chance(40) ? "GST Sale" : ""},
              {"salesLedgerName", random.chance(70) ? "Sales - GST 5%" : "Sales"},
              {"godownName", random.chance(75) ? "Main Location" : "Ring Road Godown"},
              {"reference", random.chance(35) ? "PO/" + std::to_string(3100 + serial) : ""},
              {"transportName", kTransports[random.between(0, 3)]},
              {"agentName", textOf(customer, "agentName")},
              {"paymentTerms", textOf(customer, "paymentTerms")},
              {"gstin", textOf(customer, "gstin")},
              {"address", textOf(customer, "deliveryAddress")},
              {"discountBps", random.chance(25) ? 250 * random.between(1, 2) : 0},
              {"entryMode", "unit"},
              {"confirmPendingRemainder", true},
              {"syncToTally", true},
              {"lines", std::move(lines)}};
    char id[32];
    // Serial 7 gives the id sb-0007 and the mutation id seed-sb-0007.
    std::snprintf(id, sizeof id, "sb-%04d", serial);
    return readSaleBookSave(Json{{"id", id}, {"mutationId", std::string("seed-") + id}, {"form", form}},
                            SaleBookSave::create);
}

// Older vouchers went to Tally long ago; the latest wait in the queue, and Tally sent one back.
// `rank` counts from the newest voucher.
std::string syncStateOf(int rank)
{
    constexpr const char* kRecent[] = {"staged", "queued", "local", "needs_attention", "staged", "queued",
                                       "synced", "synced"};
    if (rank < int(std::size(kRecent))) return kRecent[rank];
    // Beyond the eight newest, ranks 17, 34, 51 and so on stay local and the rest are synced.
    return rank % 17 == 0 ? "local" : "synced";
}

void settleSync(SqliteDb& db, const std::string& workspaceId, Json voucher, const std::string& status)
{
    Json sync{{"status", status}};
    if (status == "needs_attention") sync["message"] = "Tally refused the ledger: check the party's GST ledger.";
    // requestFor asks for syncing on every voucher, so a local one has the flag turned off here to
    // agree with its status.
    if (status == "local") voucher["syncToTally"] = false;
    voucher["tallySync"] = std::move(sync);
    putDocument(db, workspaceId, kSaleBookKind, textOf(voucher, "id"), voucher, textOf(voucher, "updatedAt"));
}

} // namespace

void seedDemoSaleBooks(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    if (!documentsOf(db, workspaceId, kSaleBookKind)->empty()) return;
    const auto owner = findUser(db, "user-owner");
    if (!owner) return;
    std::vector<Json> customers, articles;
    for (auto& document : listDocuments(db, workspaceId, "customer")) customers.push_back(std::move(document.body));
    const auto stored = documentsOf(db, workspaceId, "article");
    // Restricted to articles sold by the piece because unitLine writes its quantities in pieces.
    for (const auto& document : *stored)
        if (isArticleRecord(document->body) && !storedFlag(document->body, "archived") &&
            storedText(document->body, "unit") == "piece" && document->body.value("pricePaise", 0) > 0)
            articles.push_back(document->body);
    // The first pass picks among the first twelve customers by index, so fewer would put it out of
    // range.
    if (customers.size() < 12 || articles.size() < 20) return;
    SeedRandom random(41);
    int serial = 0;
    // `minute` counts from 05:00, so 30 gives 05:30 and 209 gives 08:29.
    const auto stampOf = [](const std::string& date, int minute) {
        char time[16];
        std::snprintf(time, sizeof time, "T%02d:%02d:00.000Z", 5 + minute / 60, minute % 60);
        return date + time;
    };

    // Direct dispatches over the year, oldest first.
    for (int k = 0; k < kDirectVouchers; ++k) {
        // Falls from 358 days at k = 0 to 2 at the last round, so no direct voucher is dated today
        // or later.
        const int daysBack = 2 + (kDirectVouchers - 1 - k) * 360 / kDirectVouchers;
        const auto date = addDays(today, -daysBack);
        // Steps of 5 share no factor with 12, so the index runs 1, 6, 11, 4 and on through all
        // twelve customers before one returns.
        const auto& customer = customers[std::size_t(k * 5 + 1) % 12];
        Json lines = Json::array();
        const int count = random.between(1, 4);
        for (int l = 0; l < count; ++l) {
            const auto& article = articles[random.next() % articles.size()];
            const auto id = textOf(article, "id");
            const double quantity = random.between(2, 8);
            // Only what the shelf holds leaves it.
            if (balanceOf(db, workspaceId, id) < quantity + 6) continue;
            // Reached only with at least six pieces to spare: a quantity of 8 needs a balance of
            // 14.
            lines.push_back(unitLine(id, quantity));
        }
        if (lines.empty()) continue;
        // Raised before the save, so a voucher that fails to save still uses up its number.
        ++serial;
        const auto request = requestFor(customer, date, kBooks[k % 4], std::move(lines), random, serial);
        try {
            const auto voucher = saveSaleBook(db, *owner, request, std::nullopt, today, stampOf(date, 30 + k % 180));
            settleSync(db, workspaceId, voucher, syncStateOf(kDirectVouchers - 1 - k));
        } catch (const std::exception&) {
            // A record the demo cannot dispatch from is passed over.
        }
    }

    // The rest of two partly dispatched orders goes out: all of the first, which is then
    // fulfilled, half of the second. The accepted orders stay open to pull from.
    std::vector<Json> partial;
    const auto orders = documentsOf(db, workspaceId, kOrderKind);
    for (const auto& document : *orders)
        if (document->body.value("status", "") == kStatusPartlyDispatched) partial.push_back(document->body);
    std::sort(partial.begin(), partial.end(),
              [](const Json& a, const Json& b) { return textOf(a, "orderDate") < textOf(b, "orderDate"); });
    for (std::size_t k = 0; k < partial.size() && k < 2; ++k) {
        const auto& order = partial[k];
        const auto customer = findDocument(db, workspaceId, "customer", textOf(order, "leadId"));
        if (!customer) continue;
        Json lines = Json::array();
        for (const auto& line : order.value("lines", Json::array())) {
            const double pending = line.value("pendingQty", 0.0);
            // With 7 pending, the first order sends 7 and the second 3. A single pending piece
            // halves to 0 on the second, and the line is dropped.
            const double quantity = k == 0 ? pending : std::floor(pending / 2);
            if (quantity <= 0) continue;
            auto pulled = unitLine(lineArticleId(line), quantity);
            for (const auto* key : {"size", "color", "unit", "rateBasis"}) pulled[key] = line.value(key, Json(""));
            // These three fields tie the voucher line to the order line it is drawn from; direct
            // dispatches carry none of them.
            pulled["sourceOrderId"] = order["id"];
            pulled["sourceOrderNumber"] = order["number"];
            pulled["sourceLineId"] = line.value("id", Json(""));
            lines.push_back(std::move(pulled));
        }
        if (lines.empty()) continue;
        ++serial;
        // Nine days after the order, but no later than two days ago. For an order five days old
        // the first date would lie in the future, so the second is used. The dates compare
        // correctly as text because the year comes first.
        const auto date = std::min(addDays(textOf(order, "orderDate"), 9), addDays(today, -2));
        auto request = requestFor(customer->body, date, "Sales", std::move(lines), random, serial);
        // Replaces the transport requestFor drew at random, so the goods travel as the order says.
        request.form.transportName = textOf(order, "transportName");
        try {
            const auto voucher = saveSaleBook(db, *owner, request, std::nullopt, today, stampOf(date, 200 + int(k)));
            settleSync(db, workspaceId, voucher, k == 0 ? "synced" : "staged");
        } catch (const std::exception&) {
        }
    }
}
