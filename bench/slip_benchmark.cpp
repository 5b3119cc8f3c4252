// The order slip of a 300-line order: drawing it (size grid and detailed layouts, the latter on
// landscape pages with eight sizes) and writing it to the exports folder, with the longest stall
// of the interface thread while it runs. No service: the slip is drawn from the record.
#include "bench_support.h"
#include "order_reports/slip/order_slip_pdf.h"

#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

// Measures the slip in two ways from generated orders. First renderOrderSlip is called directly,
// with the order built and the assets loaded beforehand, so a sample holds the drawing alone. Then
// writeOrderSlip is settled under one watchdog that spans its runs, which gives the whole export
// and the longest stall. A failed step ends the program with code 1.
constexpr int kLines = 300;
constexpr int kRuns = 7;

Json longOrder(int sizes)
{
    static const char* kSizes[] = {"XS", "S", "M", "L", "XL", "XXL", "3XL", "4XL"};
    Json lines = Json::array();
    for (int i = 0; i < kLines; ++i)
        lines.push_back({{"productId", "p" + std::to_string(i / sizes)}, {"sku", "K-" + std::to_string(1000 + i / sizes)},
                         {"name", "Cotton kurta " + std::to_string(i / sizes)}, {"size", kSizes[i % sizes]},
                         {"color", i % 3 ? "Red" : "Navy"}, {"entryMode", "pack"}, {"boxes", 2}, {"piecesPerBox", 6},
                         {"quantity", 12}, {"unit", "piece"}, {"ratePaise", 45000}, {"totalPaise", 540000}});
    // The totals follow from the line values: 2 boxes of 6 are 12 pieces, at 45000 paise each
    // 540000 a line, so 300 lines come to 162,000,000. The product is computed as int, which would
    // overflow from 3,977 lines.
    return {{"id", "bench-slip"}, {"number", "SO-BENCH"}, {"status", "Accepted"}, {"orderDate", "2026-12-31"},
            {"company", "Ganesh Traders"}, {"city", "Surat"}, {"notes", "Pack each colour apart."},
            {"terms", "Goods once sold will not be taken back."}, {"totalBoxes", 2 * kLines}, {"totalPieces", 12 * kLines},
            {"subtotalPaise", 540000 * kLines}, {"totalPaise", 540000 * kLines}, {"lines", lines}};
}

void row(const std::string& what, const bench::Spread& s)
{
    std::cout << std::left << std::setw(46) << what << std::right << std::fixed << std::setprecision(1) << std::setw(10)
              << s.median << std::setw(10) << s.max << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("NABRU_DATA_HOME", home.path().toUtf8());
    forgetProjectRoot();
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    loadNabruFonts();

    const auto assets = settle(loadOrderSlipAssets());
    if (!assets.ok()) {
        std::cerr << "slip assets: " << assets.message().toStdString() << "\n";
        return 1;
    }
    std::cout << std::left << std::setw(46) << "order slip, 300 lines (ms)" << std::right << std::setw(10) << "median"
              << std::setw(10) << "max" << "\n";
    const struct
    {
        const char* what;
        int sizes;
        const char* layout;
    } cases[] = {{"draw, size grid, 4 sizes", 4, "size_grid"}, {"draw, detailed, 8 sizes (landscape)", 8, "detailed"}};
    for (const auto& each : cases) {
        const Json order = longOrder(each.sizes);
        OrderSlipSetup setup{QStringLiteral("Kesar Bagh"), QString::fromLatin1(each.layout), true,
                             QStringLiteral("Subject to Surat jurisdiction.")};
        std::vector<double> samples;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QByteArray bytes = renderOrderSlip(order, setup, *assets.value);
            samples.push_back(bench::msSince(timer));
            // A result under 1000 bytes is taken as a failed drawing and ends the run.
            if (bytes.size() < 1000) return 1;
        }
        row(each.what, bench::spread(samples));
    }

    // Written as a user exports it: the drawing on a worker, the interface thread watched.
    std::vector<double> samples;
    // One watchdog covers the seven exports, so the stall printed is the worst of them all, not a
    // figure per run.
    bench::StallWatchdog watchdog;
    watchdog.start();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Unlike the drawings above, the order is built inside the timing here, on the calling
        // thread.
        const auto written = settle(writeOrderSlip(longOrder(4), {QStringLiteral("Kesar Bagh"), std::nullopt, true, QString()}));
        if (!written.ok()) return 1;
        samples.push_back(bench::msSince(timer));
    }
    const double stall = watchdog.stop();
    row("export to the exports folder", bench::spread(samples));
    std::cout << "longest interface stall while exporting: " << std::fixed << std::setprecision(1) << stall << " ms\n";
    return 0;
}
