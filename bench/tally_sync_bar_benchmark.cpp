// The catalogue sync bar over a window while it polls during a delta sync run, against the
// stand-in on the manual clock with 5,000 article edits staged: the clock moves after each poll
// answer, the bar draws every summary, and the watchdog keeps the longest wait of the interface
// thread. Prints the figures; the aim is no stall above 33 ms.
#include "api/sales_api.h"
#include "bench_http.h"
#include "bench_sqlite.h"
#include "bench_support.h"
#include "bench_watchdog.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

constexpr int kStaged = 5000;
// Clock steps after each poll answer: the push of 5,000 items takes 50, and a poll waits 2.2 s.
constexpr int kStepsPerPoll = 5;
constexpr int kMostPolls = 100;
constexpr double kStallAimMs = 33;

// Stages a rate edit on the first `count` articles, as a bulk edit deferred to the next sync would.
void stageArticleEdits(const QString& dataRoot, int count)
{
    const auto sql = "UPDATE documents SET body = json_set(body, '$.tallyWrite', json('{\"status\":\"staged\","
                     "\"kind\":\"edit\",\"message\":\"Saved in Nabru and staged for your next Sync Catalogue run.\","
                     "\"fields\":{\"pricePaise\":49900},\"before\":{\"pricePaise\":45000},"
                     "\"stagedAt\":\"2026-12-31T07:00:00.000Z\"}')) WHERE kind = 'article' AND id IN "
                     "(SELECT id FROM documents WHERE kind = 'article' ORDER BY id LIMIT " +
                     std::to_string(count) + ");UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "staging the articles");
}

void row(const char* name, double value, const std::string& note)
{
    std::cout << std::left << std::setw(44) << name << std::right << std::setw(10) << std::fixed << std::setprecision(1)
              << value << "   " << note << "\n";
}

int run()
{
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << kArticles << " articles..." << std::endl;
    BenchService service(root.path(), BenchService::Options{kArticles, false, kSeedLimitMs,
                                                            {QStringLiteral("--delivery-clock"), QStringLiteral("manual")}});
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    stageArticleEdits(root.path(), kStaged);

    SalesApi api(service.origin());
    if (!settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok() ||
        !settle(api.call(QStringLiteral("/access"))).ok())
        throw std::runtime_error("the client's sign-in failed");

    QMainWindow window;
    window.resize(1400, 900);
    window.show();
    int completed = 0;
    int answers = 0;
    CatalogueSyncBarInput input;
    input.api = &api;
    input.canSync = true;
    input.onCompleted = [&completed] { ++completed; };
    auto* bar = new CatalogueSyncBar(input, &window);
    window.setCentralWidget(bar);
    CatalogueSyncBarState& state = bar->state();
    QObject::connect(&state, &CatalogueSyncBarState::changed, &window, [&answers] { ++answers; });
    if (!spinUntil([&] { return state.summary().has_value() && !state.refreshing(); }, kWaitMs))
        throw std::runtime_error("the bar did not load its summary");
    if (!state.syncButtonEnabled()) throw std::runtime_error("the bar offers no sync");
    const auto staged = state.summary()->value("totalStaged", qint64(0));
    bar->grab();

    StallWatchdog watchdog;
    watchdog.start();
    QElapsedTimer running;
    running.start();
    bar->syncButton()->click();
    if (!spinUntil([&] { return state.runActive(); }, kWaitMs)) throw std::runtime_error("the run did not start");
    int polls = 0;
    for (; polls < kMostPolls && completed == 0; ++polls) {
        // The clock moves on, then the bar's own poll reads the run.
        if (!settle(api.call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"), Json{{"advance", kStepsPerPoll}})).ok())
            throw std::runtime_error("the clock did not move");
        const int before = answers;
        if (!spinUntil([&] { return answers > before && !state.refreshing(); }, kWaitMs))
            throw std::runtime_error("the bar stopped polling");
    }
    const double runMs = msSince(running);
    const double stall = watchdog.stop();
    if (completed != 1) throw std::runtime_error("the run did not complete once");
    bar->grab();

    std::cout << "\nThe sync bar polling during a run (aim: no stall above " << kStallAimMs << " ms)\n";
    std::cout << std::left << std::setw(44) << "staged items at the start" << std::right << std::setw(10) << staged << "\n";
    row("run, start to completion (ms)", runMs, std::to_string(polls) + " polls, " + std::to_string(kStepsPerPoll) +
                                                    " clock steps after each");
    row("longest stall of the interface (ms)", stall, stall <= kStallAimMs ? "within the aim" : "over the aim");
    delete bar;
    api.close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runInApplication(argc, argv, run);
}
