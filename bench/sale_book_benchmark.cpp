// The stand-in's sale book at a wholesaler's scale, against a 20,000-article workspace: the save
// of a 300-line voucher pulled from 20 accepted orders (its answer, with the stock and the orders
// updated), its change and its deletion, and the list at 20,000 vouchers (the first page and a
// filtered one). Prints one table; the aim is 100 ms each.
#include "bench_http.h"
#include "bench_sqlite.h"
#include "bench_support.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

// 20 orders of 15 lines make the 300 lines of the voucher, and as many articles are looked up
// beforehand. Each round gives one sample each of the save, the change and the deletion.
constexpr int kOrders = 20;
constexpr int kLinesPerOrder = 15;
constexpr int kRounds = 3;
constexpr int kVouchers = 20000;
constexpr int kListRepeats = 10;
constexpr auto kParty = "cus-0003";

class Caller
{
public:
    Caller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        // Ten minutes, far above the library's default, so that a slow answer is measured and not
        // cut off as a failure.
        m_client.set_read_timeout(600, 0);
    }
    // The answer and how long it took; throws unless it is `expected`.
    std::pair<double, Json> send(const std::string& method, const std::string& path, const Json& body = nullptr,
                                 int expected = 200)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}};
        QElapsedTimer timer;
        timer.start();
        // A method other than GET, DELETE or PUT goes out as a POST, and GET and DELETE leave the
        // body out. The body is serialised inside the timed span; the answer is parsed after it.
        httplib::Result result = method == "GET"      ? m_client.Get(path, headers)
                                 : method == "DELETE" ? m_client.Delete(path, headers)
                                 : method == "PUT"    ? m_client.Put(path, headers, body.dump(), "application/json")
                                                      : m_client.Post(path, headers, body.dump(), "application/json");
        const double ms = msSince(timer);
        // The result is tested first, because without an HTTP answer there is no status or body to
        // read.
        if (!result || result->status != expected)
            throw std::runtime_error(method + " " + path + " failed: " + (result ? result->body : std::string("no answer")));
        // Parsing without exceptions turns an unreadable body into a discarded value; a caller
        // that then reads a field from it with value() gets the library's type error.
        return {ms, Json::parse(result->body, nullptr, false)};
    }

private:
    httplib::Client m_client;
    std::string m_cookie;
};

// One box of one piece, so the quantity alone sets the size of the line. Orders and vouchers share
// this shape; the voucher's lines add the ids of the order and line they come from.
Json unitLine(const std::string& productId, double quantity)
{
    return Json{{"productId", productId}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                {"quantity", quantity},   {"unit", "piece"},     {"rateBasis", "piece"}};
}

// Articles sold by the piece, from the far end of the catalogue.
std::vector<std::string> pieceArticles(Caller& caller, std::size_t count)
{
    std::vector<std::string> out;
    // Walks back through pages of 100 (offsets 19900, 19800 and so on) until enough are found, so
    // 300 articles take at least three requests.
    for (int offset = 19900; out.size() < count && offset > 0; offset -= 100) {
        const auto page = caller.send("GET", "/api/order-forms/lookup?q=&limit=100&offset=" + std::to_string(offset)).second;
        for (const auto& item : page.value("items", Json::array()))
            if (out.size() < count && item.value("unit", "") == "piece" && item.value("pricePaise", 0) > 0)
                out.push_back(item.value("id", ""));
    }
    // `run` indexes the list up to 19 * 15 + 14 = 299, so a shorter one would be read past its
    // end.
    if (out.size() < count) throw std::runtime_error("too few articles sold by the piece");
    return out;
}

// Asks for the stock of one article. `run` compares it before the save, after it and after the
// deletion, to prove that the timed requests really moved the stock.
double balanceOf(Caller& caller, const std::string& id)
{
    const auto answer = caller.send("POST", "/api/order-forms/articles", Json{{"ids", {id}}}).second;
    return answer["items"][0]["stock"].value("balance", 0.0);
}

void fillVouchers(const QString& dataRoot)
{
    // Copies the document sb-0001 once for each n from 1 to 20,000 and varies the fields that the
    // list filters on. For n = 190 the type is "Sales" (190 % 4 = 2), the status "staged" (190 % 5
    // = 0) and the reference "PO/190", which is the sort of row the filtered query asks for. If
    // sb-0001 did not exist, no row would be added.
    const auto sql = "INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                     std::to_string(kVouchers) +
                     ") SELECT d.workspace_id, 'sale_book', printf('sb-bench-%05d', n), json_set(d.body,"
                     " '$.id', printf('sb-bench-%05d', n), '$.number', printf('SB-B%05d', n),"
                     " '$.voucherDate', date('2026-12-31', printf('-%d days', n % 365)),"
                     " '$.tallyVoucherType', CASE n % 4 WHEN 0 THEN 'Sales - Counter' ELSE 'Sales' END,"
                     " '$.tallySync.status', CASE n % 5 WHEN 0 THEN 'staged' WHEN 1 THEN 'queued' ELSE 'synced' END,"
                     " '$.reference', printf('PO/%d', n)), 1, d.updated_at"
                     " FROM c, documents d WHERE d.kind = 'sale_book' AND d.id = 'sb-0001';"
                     "UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "adding the vouchers");
}

int run()
{
    // Declared before the service, so the directory is removed only after the service object is
    // gone.
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << kArticles << " articles..." << std::endl;
    BenchService service(root.path(), kArticles);
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    Caller caller(service.origin(), cookie);
    const auto articles = pieceArticles(caller, kOrders * kLinesPerOrder);

    std::vector<double> saves, changes, deletions;
    // A round ends with its voucher deleted and the stock checked to be back, so the next one
    // starts from the same balance. The orders stay, which is why their ids carry the round.
    for (int round = 0; round < kRounds; ++round) {
        // Twenty accepted orders of fifteen lines; the voucher dispatches every line whole.
        Json lines = Json::array();
        std::vector<std::string> orderIds;
        for (int o = 0; o < kOrders; ++o) {
            Json orderLines = Json::array();
            // Quantities run from 2 to 6, and each order takes its own block of 15 articles: order
            // 1 starts at index 15.
            for (int l = 0; l < kLinesPerOrder; ++l) orderLines.push_back(unitLine(articles[std::size_t(o * kLinesPerOrder + l)], 2 + l % 5));
            const auto id = "ord-bench-" + std::to_string(round) + "-" + std::to_string(o);
            const Json body{{"id", id}, {"mutationId", "mut-" + id},
                            {"form", {{"leadId", kParty}, {"status", "Accepted"}, {"overrideStockBlock", true}, {"lines", orderLines}}}};
            const auto order = caller.send("POST", "/api/order-forms", body).second;
            orderIds.push_back(id);
            // The voucher is built from the lines the service answered, not from those sent,
            // because sourceLineId needs the id found in the answer.
            for (const auto& line : order["lines"]) {
                auto pulled = unitLine(line.value("productId", ""), line.value("quantity", 1.0));
                pulled["sourceOrderId"] = id;
                pulled["sourceLineId"] = line.value("id", "");
                lines.push_back(std::move(pulled));
            }
        }
        const auto watched = lines[0].value("productId", "");
        // Read after the orders are saved, so any effect they have on the stock is already in the
        // starting balance.
        const double before = balanceOf(caller, watched);
        const auto voucherId = "sb-bench-save-" + std::to_string(round);
        Json form{{"leadId", kParty}, {"tallyVoucherType", "Sales"}, {"confirmPendingRemainder", true}, {"lines", lines}};
        const auto saved = caller.send("POST", "/api/sale-books", Json{{"id", voucherId}, {"mutationId", "m1-" + voucherId}, {"form", form}});
        saves.push_back(saved.first);
        // Only the last order and the first line's article are looked at, as a sample of the
        // whole. If the watched line holds 2 pieces, the balance must be exactly 2 lower.
        if (caller.send("GET", "/api/order-forms/" + orderIds.back()).second.value("status", "") != "Fulfilled" ||
            balanceOf(caller, watched) != before - lines[0].value("quantity", 0.0))
            throw std::runtime_error("the save did not update the orders and the stock");
        // The change halves every line: old effects put back, new ones made.
        for (auto& line : form["lines"]) line["quantity"] = std::max(1.0, std::floor(line.value("quantity", 2.0) / 2));
        // Quantities 2, 3, 4, 5 and 6 become 1, 1, 2, 2 and 3, so every order has pieces left and
        // must read as partially dispatched. The save left version 1, this change expects it, and
        // the deletion below expects version 2.
        changes.push_back(caller.send("PUT", "/api/sale-books/" + voucherId,
                                      Json{{"mutationId", "m2-" + voucherId}, {"expectedVersion", 1}, {"form", form}}).first);
        if (caller.send("GET", "/api/order-forms/" + orderIds.back()).second.value("status", "") != "Partially dispatched")
            throw std::runtime_error("the change did not update the orders");
        deletions.push_back(caller.send("DELETE", "/api/sale-books/" + voucherId + "?expectedVersion=2").first);
        if (caller.send("GET", "/api/order-forms/" + orderIds.back()).second.value("status", "") != "Accepted" ||
            balanceOf(caller, watched) != before)
            throw std::runtime_error("the deletion did not put the stock and the orders back");
    }

    std::cout << "Adding " << kVouchers << " vouchers..." << std::endl;
    // Done after the timed saves, which therefore run against the seeded book and not against
    // 20,000 vouchers.
    fillVouchers(root.path());
    // This first request after the rows were added is not timed, so what it may cost extra stays
    // out of the samples.
    const auto total = caller.send("GET", "/api/sale-books").second.value("total", 0);
    std::vector<double> first, filtered;
    std::size_t filteredTotal = 0;
    for (int i = 0; i < kListRepeats; ++i) {
        first.push_back(caller.send("GET", "/api/sale-books?page=0").first);
        // Pages count from 0, so page=1 is the "page 2" of the table; %2F is the slash in "po/19".
        const auto page = caller.send("GET", "/api/sale-books?q=po%2F19&book=Sales&syncStatus=staged&page=1");
        filtered.push_back(page.first);
        filteredTotal = page.second.value("total", std::size_t(0));
    }

    std::cout << "\n"
              << std::left << std::setw(52) << "sale book (ms)" << std::right << std::setw(10) << "median" << std::setw(10)
              << "max" << "   aim 100 ms\n";
    // The stock and the orders were checked within each round; a mismatch throws before any table
    // is printed.
    tableRow("save, 300 lines from 20 orders", spread(saves), "stock and orders checked after");
    tableRow("change, 300 lines put back and made again", spread(changes), "");
    tableRow("delete, stock and orders put back", spread(deletions), "");
    tableRow("list, first page", spread(first), std::to_string(total) + " vouchers");
    tableRow("list, filtered page 2", spread(filtered), std::to_string(filteredTotal) + " match");
    return 0;
}

} // namespace

// Any exception ends the program with 1. The 100 ms aim is only printed in the heading: a slower
// figure does not change the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
}
