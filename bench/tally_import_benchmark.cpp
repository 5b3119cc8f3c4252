// The stand-in's catalogue import from its simulated Tally company at a wholesaler's scale: 20,000
// stock items written behind the service beside a 20,000-article workspace, read batch by batch
// through bridge jobs on the manual clock, each batch previewed and its ready rows committed.
// Prints the preview and the commit per batch; the aim is 200 ms a preview.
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
constexpr auto kCompany = "Shree Ganesh Textiles 2026-27";
// The demo company's first stock item, the pattern of the generated ones.
constexpr auto kPatternItem = "7b3ea1-2c41-4d9a-8f06-5a19c3e70001-00000001";

class Caller
{
public:
    Caller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        m_client.set_read_timeout(600, 0);
    }
    // The answer and how long it took; throws unless it is 200. A body null sends GET.
    std::pair<double, Json> send(const std::string& path, const Json& body = nullptr)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}};
        QElapsedTimer timer;
        timer.start();
        const auto result = body.is_null() ? m_client.Get(path, headers)
                                           : m_client.Post(path, headers, body.dump(), "application/json");
        const double ms = msSince(timer);
        if (!result || result->status != 200)
            throw std::runtime_error(path + " failed: " + (result ? result->body : std::string("no answer")));
        return {ms, Json::parse(result->body, nullptr, false)};
    }

private:
    httplib::Client m_client;
    std::string m_cookie;
};

void fillStockItems(const QString& dataRoot)
{
    const auto sql = "INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                     std::to_string(kStockItems) +
                     ") SELECT d.workspace_id, 'tally_stock_item', printf('bench-item-%05d', n), json_set(d.body,"
                     " '$.guid', printf('bench-item-%05d', n), '$.masterId', 100000 + n,"
                     " '$.partNumber', printf('TB-%05d', n), '$.name', printf('Tiruppur Cotton Kurti %05d', n),"
                     " '$.ratePaise', 30000 + (n % 90) * 1000, '$.closingBalance', n % 240), 1, d.updated_at"
                     " FROM c, documents d WHERE d.kind = 'tally_stock_item' AND d.id = '" +
                     std::string(kPatternItem) + "';UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "adding the stock items");
}

void row(const char* name, const Spread& spread, const std::string& note)
{
    std::cout << std::left << std::setw(44) << name << std::right << std::setw(10) << std::fixed << std::setprecision(1)
              << spread.median << std::setw(10) << spread.max << "   " << note << "\n";
}

int run()
{
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << kArticles << " articles..." << std::endl;
    BenchService::Options options;
    options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
    BenchService service(root.path(), options);
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    Caller caller(service.origin(), cookie);
    std::cout << "Adding " << kStockItems << " Tally stock items..." << std::endl;
    fillStockItems(root.path());
    // A write behind the service makes it read its records again; the catalogue is read once
    // before timing, as a running service holds it already.
    caller.send("/api/catalogue/items?paged=true");

    std::vector<double> reads, previews, commits;
    std::int64_t after = 0, rows = 0, imported = 0;
    for (int batch = 0;; ++batch) {
        const auto id = "bench-read-" + std::to_string(batch);
        QElapsedTimer timer;
        timer.start();
        caller.send("/api/integrations/tally/bridge/jobs",
                    Json{{"requestId", id}, {"request", {{"operation", "catalogue"}, {"company", kCompany}, {"afterMasterId", after}}}});
        caller.send("/api/integrations/tally/bridge/simulator", Json{{"advance", 2}});
        // The client's poll that finds the job completed, which reads the batch off the company.
        if (caller.send("/api/integrations/tally/bridge/jobs/" + id).second.value("status", "") != "completed")
            throw std::runtime_error("the catalogue read did not complete");
        reads.push_back(msSince(timer));
        const auto source = Json{{"companyJobId", nullptr}, {"catalogueJobId", id}, {"overrides", Json::array()}};
        const auto preview = caller.send("/api/catalogue/imports/preview", source);
        previews.push_back(preview.first);
        std::vector<std::string> ready;
        for (const auto& line : preview.second["rows"])
            if (line["issues"].empty()) ready.push_back(line.value("guid", ""));
        rows += std::int64_t(preview.second["rows"].size());
        std::sort(ready.begin(), ready.end());
        if (!ready.empty()) {
            auto body = source;
            body["previewToken"] = preview.second["previewToken"];
            body["requestId"] = "bench-commit-" + std::to_string(batch);
            body["itemGuids"] = ready;
            const auto commit = caller.send("/api/catalogue/imports/commit", body);
            commits.push_back(commit.first);
            imported += commit.second.value("imported", std::int64_t(0));
        }
        const auto next = preview.second.value("nextAfterMasterId", Json());
        if (!next.is_number_integer()) break;
        after = next.get<std::int64_t>();
    }

    std::cout << "\n"
              << std::left << std::setw(44) << "Tally import (ms)" << std::right << std::setw(10) << "median" << std::setw(10)
              << "max" << "   aim 200 ms a preview\n";
    row("catalogue read: job posted, moved, polled", spread(reads), std::to_string(reads.size()) + " batches");
    row("preview of one batch", spread(previews), std::to_string(rows) + " rows in all");
    row("commit of a batch's ready rows", spread(commits), std::to_string(imported) + " articles imported");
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
