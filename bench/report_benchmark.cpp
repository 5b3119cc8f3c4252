// The order report at a wholesaler's scale: a workspace of 2,000 and of 20,000 order forms of
// ten lines each (the service's generated orders, padded to ten lines in its database), the
// service's report answer with no filter and with a customer and a date filter (asked again, and
// asked for the first time), the orders list page, and the client's time from an answer to the
// drawn report in each mode at a wide (tables, list) and a narrow (cards) width, with the longest
// stall of the interface thread in each step.
// Prints one table per size and the growth between them.
//   report_benchmark [sizes ...]      order forms to measure (2000 20000 when none are given)
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/theme.h"
#include "order_reports/order_reports_sections.h"
#include "order_reports/report/order_report_view.h"
#include "support/await_task.h"
#include "bench_http.h"
#include "bench_sqlite.h"
#include "bench_support.h"
#include "bench_watchdog.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <tuple>

namespace {

using namespace bench;

constexpr int kLinesPerOrder = 10;
constexpr int kRepeatsHere = 5;

// Every generated order form gets ten lines, its own repeated with sizes of their own, so the
// demand groups grow with the lines.
void padOrders(const QString& dataRoot)
{
    const auto sql =
        "UPDATE documents SET body = json_set(body, '$.lineCount', 10, '$.lines', json(("
        "  SELECT json_group_array(json(v)) FROM ("
        "    SELECT json_set(j.value, '$.size', coalesce(json_extract(j.value, '$.size'), '') || '-' || c.n) AS v"
        "    FROM json_each(documents.body, '$.lines') j,"
        "         (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 10) SELECT n FROM c) c"
        "    ORDER BY c.n, j.key LIMIT 10)))) WHERE kind = 'order';"
        "UPDATE workspaces SET revision = revision + 1;";
    writeBehindService(dataRoot, sql, "padding the orders");
}

// The service spoken to as the client does: the session cookie, gzip asked.
class Caller
{
public:
    Caller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        m_client.set_read_timeout(600, 0);
    }
    std::pair<double, Json> get(const std::string& path)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}, {"Accept-Encoding", "gzip, deflate"}};
        QElapsedTimer timer;
        timer.start();
        const auto result = m_client.Get(path, headers);
        const double ms = msSince(timer);
        if (!result || result->status != 200) throw std::runtime_error("GET " + path + " failed");
        return {ms, Json::parse(result->body, nullptr, false)};
    }

private:
    httplib::Client m_client;
    std::string m_cookie;
};

Spread repeated(Caller& caller, const std::string& path, int times)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) samples.push_back(caller.get(path).first);
    return spread(samples);
}

// The same rows asked each time under a filter not asked before (`path` ends in a date's first
// part; each ask adds another day), so the service answers none from what it kept: what the first
// asker after a write waits for.
Spread firstAsked(Caller& caller, const std::string& path, int times)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) {
        char day[4];
        std::snprintf(day, sizeof day, "%02d", i + 1);
        samples.push_back(caller.get(path + day).first);
    }
    return spread(samples);
}

std::string fixed(double value)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value;
    return out.str();
}

std::string medianMax(const Spread& s) { return fixed(s.median) + " / " + fixed(s.max); }

// One mode at one width: the time from the choice to the drawn rows (every row made, then the
// whole view painted), the paint alone, and the longest stall of the interface thread meanwhile.
struct ModeFigures
{
    Spread draw, paint;
    double longestStallMs = 0;
};

struct ReportFigures
{
    int orders = 0;
    std::size_t lines = 0;
    Spread all, customerDate, list;
    Spread allFirst, customerDateFirst; // each asked for the first time
    // The page opened: from the view made to the first answer drawn, and its longest stall.
    double openMs = 0;
    double openStallMs = 0;
    double reopenMs = 0;
    double reopenStallMs = 0;
    // [width][mode]
    ModeFigures modes[2][3];
    double longestStallMs = 0;
};

constexpr int kWidths[2] = {1400, 700};
constexpr int kRounds = 5;
const char* const kModeNames[3] = {"Order Summary", "Item Detail", "Production & Dispatch"};

// Turns of the event loop for a while, so the watchdog's probe waiting behind a drawing is
// answered before the next one and each stall is one drawing's, not two run back to back.
// Counts the paints a window receives.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

void settleEvents()
{
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

ReportFigures measure(int orders)
{
    ReportFigures figures;
    figures.orders = orders;
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << orders << " order forms..." << std::endl;
    BenchService service(root.path(), BenchService::Options{0, false, kSeedLimitMs, {QStringLiteral("--orders"), QString::number(orders)}});
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    padOrders(root.path());
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    Caller caller(service.origin(), cookie);
    const auto first = caller.get("/api/order-forms/report").second;
    figures.lines = first.value("kpis", Json::object()).value("lineCount", std::size_t(0));
    figures.all = repeated(caller, "/api/order-forms/report", kRepeatsHere);
    figures.customerDate =
        repeated(caller, "/api/order-forms/report?customerId=cus-0003&dateFrom=2026-06-01&dateTo=2026-12-31", kRepeatsHere);
    figures.list = repeated(caller, "/api/order-forms?q=&page=0", kRepeatsHere);
    // Every order form is dated after 2020 and before 2027: the same rows as without the dates.
    figures.allFirst = firstAsked(caller, "/api/order-forms/report?dateFrom=2020-01-", kRepeatsHere);
    figures.customerDateFirst =
        firstAsked(caller, "/api/order-forms/report?customerId=cus-0003&dateFrom=2026-06-01&dateTo=2027-01-", kRepeatsHere);

    // The client: the answer arrives, the page draws; the watchdog times the longest stall.
    SalesApi api(service.origin());
    if (!settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok() ||
        !settle(api.call(QStringLiteral("/access"))).ok())
        throw std::runtime_error("the client's sign-in failed");
    WorkspaceState workspace(api, call(api, QStringLiteral("/bootstrap")), WorkspaceState::Hooks{});
    StallWatchdog watchdog;
    {
        // Makes the view, shows it and waits for the first answer drawn: the time and the longest stall.
        const auto open = [&](std::unique_ptr<OrderReportView>& made) {
            watchdog.start();
            QElapsedTimer opening;
            opening.start();
            made = std::make_unique<OrderReportView>(SectionContext(workspace, kOrderFormsSection), QStringLiteral("Kesar Bagh"),
                                                     std::function<void(const QString&)>{});
            made->resize(kWidths[0], 900);
            made->show();
            spin([&] { return !made->state().loading() && !made->drawing(); }, "the report to load");
            // Drawn is painted on the window, on the loop's own turn: a grab here would paint it a
            // second time inside the measured stall, which no user's window does.
            PaintCounter painted(made.get());
            made->update();
            spin([&] { return painted.count > 0; }, "the report's paint");
            const double ms = msSince(opening);
            settleEvents();
            return std::pair{ms, watchdog.stop()};
        };
        std::unique_ptr<OrderReportView> view;
        std::tie(figures.openMs, figures.openStallMs) = open(view);
        {
            // Opened again in the same process, as a user comes back to the report: what the
            // process pays once for its first page is left out.
            std::unique_ptr<OrderReportView> again;
            std::tie(figures.reopenMs, figures.reopenStallMs) = open(again);
        }
        const QStringList modes{QStringLiteral("summary"), QStringLiteral("items"), QStringLiteral("demand")};
        for (int w = 0; w < 2; ++w) {
            view->resize(kWidths[w], 900);
            spin([&] { return !view->drawing(); }, "the report at another width");
            settleEvents();
            std::vector<double> draws[3], paints[3];
            // Rounds alternate the modes, so each mode's figures come from the same machine state.
            for (int round = 0; round < kRounds; ++round)
                for (int m = 0; m < modes.size(); ++m) {
                    watchdog.start();
                    QElapsedTimer drawing;
                    drawing.start();
                    // As a press on the mode does: the view redraws on its own turns of the loop.
                    view->state().selectMode(modes[m]);
                    spin([&] { return !view->drawing(); }, "the mode's rows");
                    QElapsedTimer painting;
                    painting.start();
                    view->grab();
                    paints[m].push_back(msSince(painting));
                    draws[m].push_back(msSince(drawing));
                    settleEvents();
                    auto& mode = figures.modes[w][m];
                    mode.longestStallMs = std::max(mode.longestStallMs, watchdog.stop());
                }
            for (int m = 0; m < 3; ++m) {
                figures.modes[w][m].draw = spread(draws[m]);
                figures.modes[w][m].paint = spread(paints[m]);
            }
        }
        api.close();
    }
    figures.longestStallMs = std::max(figures.openStallMs, figures.reopenStallMs);
    for (const auto& width : figures.modes)
        for (const auto& mode : width) figures.longestStallMs = std::max(figures.longestStallMs, mode.longestStallMs);
    return figures;
}

void print(const ReportFigures& f)
{
    std::cout << "\nOrder report, " << f.orders << " order forms, " << f.lines << " lines\n";
    const auto row = [](const std::string& what, const std::string& value) {
        std::cout << "  " << std::left << std::setw(66) << what << value << "\n";
    };
    row("report answer, no filter (ms, median / max)", medianMax(f.all));
    row("report answer, customer and dates (ms, median / max)", medianMax(f.customerDate));
    row("report answer, every order, asked first (ms, median / max)", medianMax(f.allFirst));
    row("report answer, customer and dates, asked first (ms, median / max)", medianMax(f.customerDateFirst));
    row("orders list page (ms, median / max)", medianMax(f.list));
    row("page opened to first answer drawn (ms)", fixed(f.openMs));
    row("  longest interface stall while opening (ms)", fixed(f.openStallMs));
    row("page reopened to first answer drawn (ms)", fixed(f.reopenMs));
    row("  longest interface stall while reopening (ms)", fixed(f.reopenStallMs));
    for (int w = 0; w < 2; ++w)
        for (int m = 0; m < 3; ++m) {
            const auto& mode = f.modes[w][m];
            const std::string name = std::string(kModeNames[m]) + " at " + std::to_string(kWidths[w]);
            row("answer to drawn report: " + name + " (ms, median / max)", medianMax(mode.draw));
            row("  of it the paint (ms, median / max)", medianMax(mode.paint));
            row("  longest interface stall (ms)", fixed(mode.longestStallMs));
        }
    row("longest interface stall (ms)", fixed(f.longestStallMs));
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::runInApplication(argc, argv, [argc, argv] {
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty()) sizes = {2000, 20000};
        std::vector<ReportFigures> all;
        for (const int size : sizes) {
            all.push_back(measure(size));
            print(all.back());
        }
        if (all.size() >= 2) {
            const auto& a = all.front();
            const auto& b = all.back();
            const double size = double(b.orders) / a.orders;
            std::cout << "\nGrowth from " << a.orders << " to " << b.orders << " order forms (x" << fixed(size) << " the size)\n";
            std::cout << "  report answer, no filter: x" << fixed(b.all.median / std::max(a.all.median, 0.01)) << "\n";
            std::cout << "  report answer, customer and dates: x"
                      << fixed(b.customerDate.median / std::max(a.customerDate.median, 0.01)) << "\n";
            std::cout << "  report answer, every order, asked first: x"
                      << fixed(b.allFirst.median / std::max(a.allFirst.median, 0.01)) << "\n";
            std::cout << "  report answer, customer and dates, asked first: x"
                      << fixed(b.customerDateFirst.median / std::max(a.customerDateFirst.median, 0.01)) << "\n";
            std::cout << "  orders list page: x" << fixed(b.list.median / std::max(a.list.median, 0.01)) << "\n";
            for (int w = 0; w < 2; ++w)
                for (int m = 0; m < 3; ++m)
                    std::cout << "  drawn report, " << kModeNames[m] << " at " << kWidths[w] << ": x"
                              << fixed(b.modes[w][m].draw.median / std::max(a.modes[w][m].draw.median, 0.01)) << "\n";
        }
        return 0;
    });
}
