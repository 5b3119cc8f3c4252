// How the barcode sticker sheet performs for 500 variant rows: the PDF built on a worker and
// written to the exports folder, with the longest time the interface thread was kept busy
// meanwhile, over a few runs. Prints one table.
#include "api/data_paths.h"
#include "api/json.h"
#include "kit/theme.h"
#include "photos_barcodes/barcode_stickers.h"
#include "support/await_task.h"
#include "bench_watchdog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <vector>

namespace {

// Builds the 500 rows once and exports the same sheet five times, so the runs differ only in
// timing. Each run has its own watchdog and timer around the settled export, and adds one total
// and one stall. Both lists are then sorted to read the median and maximum, while the file size is
// that of the last run. A failed export ends the program with code 1 before the table.
constexpr int kRows = 500;
constexpr int kRepeats = 5;

// The index is split so that no two codes are alike: the size changes with each row, the colour
// every 10 rows, and box or piece every 50, where the number in the code also rises. Row 57 is
// size 4XL, Navy Blue, piece, with the code KUR1014-1-4XL-NAVY-BLUE-P.
Json benchRows()
{
    const char* sizes[] = {"XS", "S", "M", "L", "XL", "XXL", "3XL", "4XL", "5XL", "6XL"};
    const char* colours[] = {"Navy Blue", "Red", "Off White", "Bottle Green", "Mustard"};
    Json rows = Json::array();
    for (int i = 0; int(rows.size()) < kRows; ++i) {
        const std::string size = sizes[i % 10];
        const std::string colour = colours[(i / 10) % 5];
        const bool piece = (i / 50) % 2;
        std::string token = colour;
        std::replace(token.begin(), token.end(), ' ', '-');
        std::transform(token.begin(), token.end(), token.begin(), ::toupper);
        rows.push_back(Json{{"code", "KUR1014-" + std::to_string(i / 50) + "-" + size + "-" + token + (piece ? "-P" : "-B")},
                            {"size", size}, {"color", colour}, {"packMode", piece ? "piece" : "box"},
                            {"packQty", piece ? 1 : 12}, {"source", "auto"}});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin as it is constructed. A
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("NABRU_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    const Json article{{"id", "itm-bench"}, {"sku", "KUR-1014"}, {"name", "Chanderi Kurti with a longer name"},
                       {"pricePaise", 64900}, {"unit", "piece"}};
    const Json rows = benchRows();
    std::vector<double> totals, stalls;
    qint64 bytes = 0;
    for (int run = 0; run < kRepeats; ++run) {
        bench::StallWatchdog watchdog;
        watchdog.start();
        QElapsedTimer timer;
        timer.start();
        const auto written = settle(exportBarcodeLabelsPdf(article, rows, true), 60000);
        // Read before the watchdog is stopped, so that stopping it is not counted in the export's
        // time.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        stalls.push_back(watchdog.stop());
        if (!written.ok()) {
            std::cerr << "the export failed: " << written.message().toStdString() << std::endl;
            return 1;
        }
        totals.push_back(ms);
        bytes = QFileInfo(*written.value).size();
    }
    // The two lists are sorted separately, so the same position in both no longer means the same
    // run. With five samples the median is index 2 and the maximum is the last.
    std::sort(totals.begin(), totals.end());
    std::sort(stalls.begin(), stalls.end());
    std::cout << std::left << std::setw(46) << "sticker sheet (500 rows)" << std::right << std::setw(10) << "median"
              << std::setw(10) << "max" << std::endl;
    std::cout << std::fixed << std::setprecision(1);
    std::cout << std::left << std::setw(46) << "PDF built and written (ms, aim 2000)" << std::right << std::setw(10)
              << totals[totals.size() / 2] << std::setw(10) << totals.back() << std::endl;
    std::cout << std::left << std::setw(46) << "longest interface stall (ms, aim 33)" << std::right << std::setw(10)
              << stalls[stalls.size() / 2] << std::setw(10) << stalls.back() << std::endl;
    std::cout << std::left << std::setw(46) << "file size (KiB)" << std::right << std::setw(10) << bytes / 1024 << std::endl;
    return 0;
}
