// The stand-in's catalogue sync at a wholesaler's scale, against a 20,000-article workspace whose
// Tally company holds 20,000 stock items: a full sync run with 500 staged write-backs, moved a step
// at a time on the manual clock (the start, each status read, the read that stores the push), and
// the pending summary with 5,000 staged items (after the queue changed, and again). Prints one
// table; the aim is 50 ms for the summary.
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

constexpr int kStockItems = 20000;
constexpr int kPushed = 500;
constexpr int kStaged = 5000;
constexpr int kSummaryRepeats = 20;
constexpr int kMostSteps = 200;

// The company's stock items made up to `kStockItems` from the demo's first one.
void fillStockItems(const QString& dataRoot)
{
    const auto sql = "INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                     std::to_string(kStockItems) +
                     ") SELECT d.workspace_id, d.kind, printf('bench-item-%05d', n), json_set(d.body,"
                     " '$.guid', printf('bench-item-%05d', n), '$.masterId', 100000 + n,"
                     " '$.name', printf('Bench Cotton Kurti %05d', n), '$.partNumber', printf('BK-%05d', n)), 1, d.updated_at"
                     " FROM c, (SELECT * FROM documents WHERE kind = 'tally_stock_item' LIMIT 1) d"
                     " WHERE (SELECT count(*) FROM documents WHERE kind = 'tally_stock_item') + n <= " +
                     std::to_string(kStockItems) + ";"
                     "UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "adding the stock items");
}

// Stages a rate edit on the first `count` articles, as a bulk edit deferred to the next sync would.
void stageArticles(const QString& dataRoot, int count)
{
    const auto sql = "UPDATE documents SET body = json_set(body, '$.tallyWrite', json('{\"status\":\"staged\","
                     "\"kind\":\"edit\",\"message\":\"Saved in Nabru and staged for your next Sync Catalogue run.\","
                     "\"fields\":{\"pricePaise\":49900},\"before\":{\"pricePaise\":45000},"
                     "\"stagedAt\":\"2026-12-31T07:00:00.000Z\"}')) WHERE kind = 'article' AND id IN "
                     "(SELECT id FROM documents WHERE kind = 'article' ORDER BY id LIMIT " +
                     std::to_string(count) + ");UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "staging the articles");
}

int run()
{
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << kArticles << " articles..." << std::endl;
    BenchService service(root.path(), BenchService::Options{kArticles, false, kSeedLimitMs,
                                                            {QStringLiteral("--delivery-clock"), QStringLiteral("manual")}});
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    TimedCaller caller(service.origin(), cookie);

    fillStockItems(root.path());
    const auto first = caller.send("GET", "/api/catalogue/sync/pending-summary").second;
    const auto guid = first.value("defaultCompanyGuid", std::string());
    if (guid.empty()) throw std::runtime_error("the demo has no Tally company");
    caller.send("POST", "/api/catalogue/sync/discard-staged", Json{{"kind", "all"}});
    stageArticles(root.path(), kPushed);

    // A full run: every stock item checked, the 500 write-backs pushed.
    const auto runPath = "/api/catalogue/sync/" + guid;
    const Json start{{"requestId", "bench-full-1"}, {"companyName", first.value("defaultCompanyName", "")},
                     {"mode", "stock"}, {"full", true}, {"pushOutbound", true}, {"syncVouchers", true}};
    const auto started = caller.send("POST", runPath, start);
    const auto outbound = started.second["run"].value("outboundTotal", 0);
    std::vector<double> reads;
    double pushRead = 0;
    int steps = 0;
    Json finished;
    for (; steps < kMostSteps; ++steps) {
        caller.send("POST", "/api/whatsapp/simulator", Json{{"advance", 1}});
        const auto status = caller.send("GET", runPath);
        const auto& run = status.second["run"];
        if (pushRead == 0 && run.value("stage", "") != "pushing") pushRead = status.first;
        else reads.push_back(status.first);
        const auto state = run.value("status", "");
        if (state != "running" && state != "waiting") {
            finished = run;
            break;
        }
    }
    if (finished.value("status", "") != "completed") throw std::runtime_error("the run did not complete");
    const auto counts = finished.value("counts", Json::object());

    stageArticles(root.path(), kStaged);
    std::vector<double> changed, again;
    // The first read after the database changed behind the service reads the workspace again.
    auto latest = caller.send("GET", "/api/catalogue/sync/pending-summary");
    const auto reread = latest.first;
    const auto listed = latest.second.value("stagedItems", Json::array()).size();
    for (int i = 0; i < kSummaryRepeats; ++i) {
        again.push_back(caller.send("GET", "/api/catalogue/sync/pending-summary").first);
        // One item taken off the queue: the next read works out what changed.
        const auto item = latest.second["stagedItems"][std::size_t(i)];
        caller.send("POST", "/api/catalogue/sync/discard-staged",
                    Json{{"kind", item.value("kind", "")}, {"productId", item.value("productId", "")}});
        latest = caller.send("GET", "/api/catalogue/sync/pending-summary");
        changed.push_back(latest.first);
    }

    std::cout << "\n"
              << std::left << std::setw(52) << "catalogue sync (ms)" << std::right << std::setw(10) << "median"
              << std::setw(10) << "max" << "   aim 50 ms for the summary\n";
    tableRow("start a full run", Spread{started.first, started.first},
        std::to_string(outbound) + " write-backs, " + std::to_string(kStockItems) + " stock items");
    tableRow("status read, the one that stores the push", Spread{pushRead, pushRead},
        std::to_string(counts.value("pushed", 0)) + " pushed");
    tableRow("status read, every other step", spread(reads), std::to_string(steps + 1) + " steps to completed");
    tableRow("pending summary, first after the database changed", Spread{reread, reread}, std::to_string(listed) + " staged items");
    tableRow("pending summary, after a change to the queue", spread(changed), "one item discarded before each");
    tableRow("pending summary, unchanged queue", spread(again), "");
    return 0;
}

} // namespace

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
