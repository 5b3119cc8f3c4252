// The stand-in's employee activity log at 200,000 entries in one workspace: over HTTP, the first
// page, a page filtered by employee and category, a text search and a date range, each answer
// with the totals of its whole result. Prints one table; the aim is 50 ms a page. Then the
// screen: the interface thread's longest stall while the page loads and draws its pages, with
// an aim of 33 ms.
#include "api/workspace_state.h"
#include "crm_tools/crm_tools_sections.h"
#include "crm_tools/employee_activity/employee_activity.h"
#include "crm_tools/employee_activity/employee_activity_state.h"
#include "bench_http.h"
#include "bench_sqlite.h"
#include "bench_support.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

constexpr int kEntries = 200000;
// An odd count makes the median a measured run: of 15 sorted times it is the eighth.
constexpr int kRepeats = 15;
// Both aims only decide which sentence is printed; a missed aim does not change the exit code.
constexpr double kAimMs = 50;
constexpr double kStallAimMs = 33;

// A year of a busy team's work, written behind the service before it is asked.
void fillLog(const QString& dataRoot)
{
    // The recursive query counts n from 1 to kEntries and derives each column from a remainder of
    // n. The divisors 5, 7, 11 and 13 share no factor, so employees, categories and details mix in
    // all combinations. Entry 1 belongs to user-staff, is a followup.logged in customers, has no
    // item count and is dated 1 * 2 + 1 % 3 = 3 minutes before the end date's midnight, at 23:57
    // on 2026-12-30. The last entry lies 400002 minutes back, about 278 days.
    const auto sql =
        "INSERT INTO audit(workspace_id, user_id, actor, action, category, detail, item_count, phone_label, created_at) "
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
        std::to_string(kEntries) +
        ") SELECT 'ws-kesarbagh',"
        " CASE n % 5 WHEN 0 THEN 'user-owner' WHEN 1 THEN 'user-staff' WHEN 2 THEN 'user-trainee'"
        "   WHEN 3 THEN 'user-dispatch' ELSE 'user-former' END,"
        " CASE n % 5 WHEN 0 THEN 'Harish Mehta' WHEN 1 THEN 'Farhan Qureshi' WHEN 2 THEN 'Pooja Rathod'"
        "   WHEN 3 THEN 'Ravi Kumar' ELSE 'Imran Shaikh' END,"
        " CASE n % 7 WHEN 0 THEN 'lead.created' WHEN 1 THEN 'followup.logged' WHEN 2 THEN 'product.updated'"
        "   WHEN 3 THEN 'catalogue.share_approved' WHEN 4 THEN 'order_form.created' WHEN 5 THEN 'tally.sale_book_staged'"
        "   ELSE 'quote.created' END,"
        " CASE n % 7 WHEN 0 THEN 'customers' WHEN 1 THEN 'customers' WHEN 2 THEN 'catalogue' WHEN 3 THEN 'sharing'"
        "   WHEN 4 THEN 'quotes_orders' WHEN 5 THEN 'tally' ELSE 'quotes_orders' END,"
        " CASE n % 11 WHEN 0 THEN 'Ludhiana Knit Traders' WHEN 1 THEN 'Tiruppur Cotton Mills' WHEN 2 THEN 'Surat Silk House'"
        "   ELSE printf('Record %d', n) END,"
        " CASE WHEN n % 13 = 0 THEN n % 40 END, CASE WHEN n % 7 = 1 THEN 'Mobile' ELSE '' END,"
        " strftime('%Y-%m-%dT%H:%M:%S.000Z', '2026-12-31', printf('-%d minutes', n * 2 + n % 3))"
        " FROM c;";
    writeBehindService(dataRoot, sql, "adding the entries");
}

// The page as the owner opens it, then the next pages and a filter by employee and category,
// each loaded and drawn while a watchdog times the longest wait of the interface thread.
void screenStall(const QString& origin)
{
    SalesApi api(origin);
    // The sign-in has to come first, since the requests after it use its session.
    if (!settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok() ||
        !settle(api.call(QStringLiteral("/access"))).ok())
        throw std::runtime_error("the client's sign-in failed");
    WorkspaceState workspace(api, call(api, QStringLiteral("/bootstrap")), WorkspaceState::Hooks{});
    // A drawing's stall is answered before the next step starts, so each is one drawing's.
    const auto rest = [] {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    StallWatchdog watchdog;
    QElapsedTimer opening;
    // Started after the sign-in and the bootstrap request, so these do not count, while building
    // the page does.
    watchdog.start();
    opening.start();
    double firstPageMs = 0;
    {
        EmployeeActivity page(SectionContext(workspace, kEmployeeActivitySection));
        page.resize(1400, 900);
        page.show();
        EmployeeActivityState& state = page.state();
        // Waits for the load to end, turns an error of the page into an exception and then grabs
        // the widget, which forces a full drawing on the interface thread under the watchdog.
        const auto loaded = [&] {
            if (!spinUntil([&] { return !state.loading(); }, kWaitMs)) throw std::runtime_error("the log did not load");
            if (state.error()) throw std::runtime_error(state.error()->toStdString());
            page.grab();
        };
        loaded();
        // Covers building, showing, loading and drawing the page, but not the rest that follows.
        firstPageMs = msSince(opening);
        rest();
        for (int step = 0; step < 3; ++step) {
            state.nextPage();
            loaded();
            rest();
        }
        state.toggleEmployee(QStringLiteral("user-staff"));
        loaded();
        rest();
        // Comes on top of the employee filter, which is not taken off again.
        state.setCategory(QStringLiteral("customers"));
        loaded();
        rest();
        // Closed while the page still exists. The page goes at the end of this block, before the
        // workspace and the client it works with, and its destruction still counts towards the
        // stall.
        api.close();
    }
    // One figure for all the steps together: the longest stall of any of them.
    const double stall = watchdog.stop();
    std::cout << "\nThe screen at " << kEntries << " entries (aim: no stall above " << kStallAimMs << " ms)\n"
              << std::left << std::setw(34) << "opened to first page drawn (ms)" << std::right << std::setw(10) << std::fixed
              << std::setprecision(1) << firstPageMs << "\n"
              << std::left << std::setw(34) << "longest interface stall (ms)" << std::right << std::setw(10) << stall << "\n"
              << (stall <= kStallAimMs ? "No stall over the aim.\n" : "A stall is over the aim.\n");
}

// Measures the HTTP answers first and the screen last, against the same service and entries.
// Failures are thrown, and runInApplication prints them and ends with 1.
int run()
{
    QTemporaryDir root;
    std::cout << "Seeding the demo workspace..." << std::endl;
    // 0 articles keeps the demo's usual catalogue, as only the activity log has to be large here.
    BenchService service(root.path(), 0);
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    std::cout << "Adding " << kEntries << " activity entries..." << std::endl;
    // Needs the running service: the database is opened without the flag that would create it, so
    // the file has to exist already.
    fillLog(root.path());
    httplib::Client client(service.origin().toStdString());
    client.set_read_timeout(600, 0);
    const auto cookie = cookieOf(client.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    const httplib::Headers headers{{"Cookie", cookie}};

    struct Case
    {
        const char* name;
        const char* query;
    };
    // With the entries above, user-staff has the n with remainder 1 by 5, and customers those with
    // remainder 0 or 1 by 7. Together these are remainders 1 and 21 by 35, which makes 11429
    // entries for the second case.
    const Case cases[] = {
        {"first page", "page=0"},
        {"employee and category", "employee=user-staff&category=customers&page=0"},
        {"text search", "q=Ludhiana&page=0"},
        {"date range (a month)", "from=2026-06-01&to=2026-06-30&page=0"},
        {"everything at once", "employee=user-staff&category=customers&q=ludhiana&from=2026-03-01&to=2026-09-30&page=1"},
        {"page 1,000 of all", "page=1000"},
    };
    std::cout << "\nEmployee activity at " << kEntries << " entries (ms, " << kRepeats << " runs; aim " << kAimMs
              << " ms)\n"
              << std::left << std::setw(34) << "page" << std::right << std::setw(10) << "median" << std::setw(10) << "max"
              << std::setw(10) << "total" << "\n";
    bool withinAim = true;
    for (const auto& one : cases) {
        std::vector<double> samples;
        std::int64_t total = 0;
        for (int i = 0; i < kRepeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto result = client.Get(std::string("/api/employee-activity?") + one.query, headers);
            // Taken before the answer is checked and parsed, so the time holds the request and its
            // whole body but no JSON work.
            samples.push_back(msSince(timer));
            if (!result || result->status != 200)
                throw std::runtime_error(std::string(one.name) + " failed: " + (result ? result->body : "no answer"));
            // Overwritten by each run, so the table shows the total of the last one.
            total = Json::parse(result->body, nullptr, false).value("total", std::int64_t(0));
        }
        const auto measured = spread(samples);
        // The median decides, so a single slow run shows up under "max" without missing the aim.
        // One case over the aim settles the verdict for the whole table.
        withinAim = withinAim && measured.median <= kAimMs;
        std::cout << std::left << std::setw(34) << one.name << std::right << std::setw(10) << std::fixed
                  << std::setprecision(1) << measured.median << std::setw(10) << measured.max << std::setw(10) << total
                  << "\n";
    }
    std::cout << (withinAim ? "Every page within the aim.\n" : "A page is over the aim.\n");
    // Signs in with a client of its own, so it does not depend on the cookie used above.
    screenStall(service.origin());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runInApplication(argc, argv, run);
}
