// How the pull from sale order dialog opens for a party with 50 open orders of 40 lines (2,000
// rows, from a generated party pending orders answer): the time to its first paint, the time until
// every order card is built, the longest stall of the interface thread meanwhile, and the stall of
// "Select all pending" over every row, over a few runs. Prints one table.
#include "api/data_paths.h"
#include "api/json.h"
#include "kit/theme.h"
#include "sale_books/pull/pull_dialog.h"
#include "sale_books/pull/pull_from_sale_order.h"
#include "support/await_task.h"
#include "bench_watchdog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

// 50 orders of 40 lines give 2,000 rows. The table's heading repeats both numbers as text.
constexpr int kOrders = 50;
constexpr int kLines = 40;
constexpr int kRepeats = 5;
constexpr int kWaitMs = 120000;

// Derives every value from the order and line index, so all runs open the same data. The product
// ids repeat from order to order, while line ids carry both indexes and stay unique.
Json openOrders()
{
    const char* sizes[] = {"S", "M", "L", "XL", "XXL"};
    const char* colours[] = {"Navy Blue", "Red", "Off White", "Bottle Green", "Mustard", "Black", "Peach", "Teal"};
    Json orders = Json::array();
    for (int o = 0; o < kOrders; ++o) {
        Json lines = Json::array();
        for (int i = 0; i < kLines; ++i) {
            const double pending = 6 + (i * 7 + o) % 30;
            lines.push_back(Json{{"lineId", "sol-" + std::to_string(o) + "-" + std::to_string(i)},
                                 {"productId", "itm-" + std::to_string(1000 + i)},
                                 {"name", "Chanderi Kurti " + std::to_string(1000 + i)},
                                 {"variant", std::string(sizes[i % 5]) + " / " + colours[i % 8]},
                                 {"sku", "KUR-" + std::to_string(1000 + i)}, {"category", "Kurti"},
                                 {"size", sizes[i % 5]}, {"color", colours[i % 8]}, {"unit", "piece"},
                                 {"rateBasis", "piece"}, {"ratePaise", 64900}, {"taxBps", 500},
                                 {"entryMode", i % 3 ? "unit" : "pack"}, {"piecesPerBox", i % 3 ? 1 : 12},
                                 {"orderedQty", pending + 4}, {"dispatchedQty", 4}, {"pendingQty", pending},
                                 {"availableStock", (i * 5) % 40}, {"suggestedDispatchQty", std::min(pending, double((i * 5) % 40))}});
        }
        // The day runs from 10 to 27, so it has two digits without padding and is valid in
        // December.
        orders.push_back(Json{{"id", "so-" + std::to_string(o)}, {"number", "SO/26-27/" + std::to_string(100 + o)},
                              {"orderDate", "2026-12-" + std::to_string(10 + o % 18)}, {"status", "accepted"},
                              {"transportName", "VRL Logistics"}, {"agentName", "Ravi"}, {"paymentTerms", "30 days"},
                              {"creditDays", 30}, {"totalPendingQty", 600}, {"lines", std::move(lines)}});
    }
    return orders;
}

// Searches the top-level widgets, as the call that shows the dialog returns only a task. The
// visibility test passes over a dialog from an earlier run that is closed but not yet deleted.
PullDialog* openDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<PullDialog*>(top); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Notes the first paint of the dialog's card.
class FirstPaint : public QObject
{
public:
    // Zero means no paint has been seen, so one object serves one run only.
    long long at = 0;

protected:
    // Keeps the first time and ignores later paints. The event is passed on to the base class,
    // which does not swallow it, so the card still paints.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && at == 0) at = bench::monotonicNs();
        return QObject::eventFilter(watched, event);
    }
};

// Takes the samples by value, so sorting them leaves the caller's order alone. The median is the
// element at size / 2, index 2 of five, and the list must not be empty.
void row(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::cout << std::left << std::setw(52) << what << std::right << std::setw(10) << samples[samples.size() / 2]
              << std::setw(10) << samples.back() << std::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("NABRU_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    applyTheme(app);
    QWidget window;
    window.resize(1400, 900);
    window.show();
    const Json orders = openOrders();

    std::vector<double> firstPaint, built, stalls, pendingStalls;
    for (int run = 0; run < kRepeats; ++run) {
        PullRequest request;
        request.openOrders = orders;
        request.partyCompany = QStringLiteral("Meera Textiles");
        request.ratesVisible = true;
        FirstPaint painted;
        // Started before the dialog is requested, so a stall while it is being constructed counts
        // too.
        bench::StallWatchdog watchdog;
        watchdog.start();
        // Uses the same clock as `FirstPaint`, which makes the two readings comparable.
        const long long started = bench::monotonicNs();
        auto outcome = track(showPullFromSaleOrderDialog(&window, request));
        // Looked up without running the event loop first, so the dialog must already be visible
        // when the task is first suspended.
        PullDialog* dialog = openDialog();
        if (!dialog) {
            std::cerr << "the dialog did not open" << std::endl;
            return 1;
        }
        // The filter goes on before the event loop runs again, so it is in place for paints
        // delivered during the wait below.
        dialog->card()->installEventFilter(&painted);
        // Both conditions are needed because the card can paint before all the order cards are
        // built.
        if (!spinUntil([&] { return painted.at != 0 && dialog->fullyBuilt(); }, kWaitMs)) {
            std::cerr << "the dialog was not built in time" << std::endl;
            return 1;
        }
        // Nanoseconds divided by 1e6 give milliseconds. This reading is taken as soon as the wait
        // ends, while the first paint uses the time the filter stored.
        built.push_back(double(bench::monotonicNs() - started) / 1e6);
        firstPaint.push_back(double(painted.at - started) / 1e6);
        stalls.push_back(watchdog.stop());

        // A separate watchdog keeps the longest stall of opening out of the figure for the click.
        bench::StallWatchdog clicking;
        clicking.start();
        // The watchdog's first probe is posted before the click holds the thread.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // `click` runs the connected slots before it returns, and the `processEvents` call after
        // it takes in the work they queued, so both fall under the watchdog.
        dialog->pendingButton()->click();
        QCoreApplication::processEvents();
        pendingStalls.push_back(clicking.stop());
        // Closing the dialog lets the tracked task finish. Waiting for that keeps the next run
        // from starting while this one is still open.
        dialog->reject();
        if (!spinUntil([&] { return outcome->done; }, kWaitMs)) return 1;
        QCoreApplication::processEvents();
    }

    std::cout << std::left << std::setw(52) << "pull dialog (50 orders x 40 lines)" << std::right << std::setw(10)
              << "median" << std::setw(10) << "max" << std::endl;
    // These settings stay on the stream, so `row` prints one decimal without setting it itself.
    std::cout << std::fixed << std::setprecision(1);
    row("first paint (ms)", firstPaint);
    row("every order card built (ms)", built);
    row("longest interface stall opening (ms, aim 33)", stalls);
    row("\"Select all pending\" stall (ms, aim 33)", pendingStalls);
    return 0;
}
