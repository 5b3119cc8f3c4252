// An import of 10,000 contacts from an address book's CSV export into the stand-in over HTTP: the
// upload with the service's parse, the preview pages, and every eligible contact applied in
// batches of 100. Prints one table of milliseconds. Then the same import through the dialog, with
// the longest wait of the interface thread while it reads the file and imports.
#include "api/data_paths.h"
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "bench_http.h"
#include "bench_support.h"
#include "bench_watchdog.h"
#include "crm_tools/contact_import/contact_import.h"
#include "crm_tools/contact_import/contact_import_state.h"
#include "kit/theme.h"

#include <httplib.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

constexpr int kContacts = 10000;
// Each upload sends the same file again, and the table shows the median and the slowest of the
// three.
constexpr int kUploads = 3;
constexpr std::size_t kBatch = 100;
constexpr auto kBase = "/api/integrations/google-contacts";

const char* const kTowns[] = {"Surat", "Ludhiana", "Tiruppur", "Jaipur", "Erode", "Indore"};
const char* const kTrades[] = {"Sarees", "Hosiery", "Knitwear", "Prints", "Fabrics", "Suitings"};
// Taken by `i % 8`, while kLast moves on once every eight rows: the pairs of names repeat after 64
// rows, and only the row number added to the last name tells contacts apart.
const char* const kFirst[] = {"Rajesh", "Sunita", "Amit", "Pooja", "राजेश", "Kavita", "Gurpreet", "Divya"};
const char* const kLast[] = {"Agarwal", "Bansal", "Murugan", "Khandelwal", "अग्रवाल", "Sethi", "Kaur", "Shah"};

// The export's own layout: quoted commas and doubled quotes in business names, two numbers in a
// cell, labels after the book's own group, CRLF line ends.
QByteArray exportCsv()
{
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it: joined to "First", the last escape would swallow the F. The header names twelve columns,
    // and every row below has to fill or skip exactly those.
    std::string csv = "\xEF\xBB\xBF" "First Name,Middle Name,Last Name,Organization Name,Organization Title,"
                      "E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Address 1 - City,Notes,Labels\r\n";
    char phone[64];
    for (int i = 0; i < kContacts; ++i) {
        // Adding to 100000000 keeps nine digits after the 7, so every first number has ten digits
        // and is unique: row 9 gives "7100000009 ::: 0261 234 5678". The second number is the same
        // in every ninth row.
        std::snprintf(phone, sizeof phone, "7%09d%s", 100000000 + i, i % 9 == 0 ? " ::: 0261 234 5678" : "");
        const std::string trade = kTrades[i % 6];
        // The test by 7 comes first, so row 77 gets the quoted comma and not the doubled quotes.
        // Names of that first form carry no row number and repeat: rows 0 and 42 are both "Sarees
        // House, Surat". Row 11 becomes "Shree ""Suitings"" 11".
        std::string company = i % 7 == 0 ? "\"" + trade + " House, " + kTowns[i % 6] + "\""
                              : i % 11 == 0 ? "\"Shree \"\"" + trade + "\"\" " + std::to_string(i) + "\""
                                            : trade + " Traders " + std::to_string(i);
        // Every 13th note holds a line break inside its quotes, so one record spans two lines of
        // the file. An address is present just in the rows labelled Buyers, since both hang on `i
        // % 3 == 0`.
        csv += std::string(kFirst[i % 8]) + ",," + kLast[(i / 8) % 8] + " " + std::to_string(i) + "," + company +
               ",Owner,Work," + (i % 3 == 0 ? "orders" + std::to_string(i) + "@example.in" : std::string()) +
               ",Mobile," + phone + "," + kTowns[i % 6] + "," + (i % 13 == 0 ? "\"Met at the fair.\r\nCall in June.\"" : "") +
               ",* myContacts ::: " + (i % 3 == 0 ? "Buyers" : i % 3 == 1 ? "Retailers" : "Agents") + "\r\n";
    }
    return QByteArray::fromStdString(csv);
}

void row(const char* name, const Spread& spread, const std::string& note)
{
    std::cout << std::left << std::setw(44) << name << std::right << std::setw(10) << std::fixed << std::setprecision(1)
              << spread.median << std::setw(10) << spread.max << "   " << note << "\n";
}

// Pages count from 0.
std::string previewPath(const char* mode, int page)
{
    return std::string(kBase) + "/preview?provider=csv&q=&label=&mode=" + mode + "&page=" + std::to_string(page);
}

// Decides only the closing sentence of the dialog's figures; a longer stall is reported and does
// not fail the run.
constexpr double kStallAimMs = 33;

// Stands in for the system's file picker: it ignores what it is asked and answers at once with the
// path set beforehand, so no window waits for a person.
class ChosenFile final : public NativeFileDialog
{
public:
    QString path;
    QCoro::Task<Result> open(QString, QString, bool) override
    {
        Result result;
        result.paths = QStringList{path};
        co_return result;
    }
};

// The dialog over a window: the file read and sent, the preview drawn, every contact imported.
void dialogStall(const QString& origin, const QByteArray& csv)
{
    QTemporaryDir folder;
    auto picker = std::make_shared<ChosenFile>();
    picker->path = folder.filePath(QStringLiteral("contacts.csv"));
    QFile file(picker->path);
    // A short write counts as a failure too, since the dialog would otherwise import fewer
    // contacts than the table says.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) throw std::runtime_error("the CSV was not written");
    // Closing flushes what QFile still buffers, before the dialog opens the same path.
    file.close();
    setNativeFileDialog(picker);
    SalesApi api(origin);
    // This client signs in for itself, as the cookie that run() holds belongs to its plain HTTP
    // calls.
    if (!settle(api.call(QStringLiteral("/auth/demo"), QStringLiteral("POST"), Json::object())).ok() ||
        !settle(api.call(QStringLiteral("/access"))).ok())
        throw std::runtime_error("the client's sign-in failed");
    QMainWindow window;
    window.resize(1400, 900);
    window.show();
    StallWatchdog watchdog;
    watchdog.start();
    QElapsedTimer importing;
    {
        // The window is the parent, so when a step below throws it still deletes the dialog, and
        // does so before `api` goes, being declared after it.
        auto* dialog = new ContactImport(api, true, &window);
        dialog->open();
        ContactImportState& state = dialog->state();
        if (!spinUntil([&] { return !state.busy(); }, kWaitMs)) throw std::runtime_error("the dialog did not open");
        settle(state.csv());
        if (!state.error().isEmpty()) throw std::runtime_error(state.error().toStdString());
        dialog->grab();
        const double readStall = watchdog.stop();
        // A new start() drops the longest wait kept so far, so the import's figure holds nothing
        // of the reading.
        watchdog.start();
        importing.start();
        settle(state.applyAll());
        if (!state.error().isEmpty()) throw std::runtime_error(state.error().toStdString());
        // Taken before stop(), which joins the watchdog's thread and would add to the time.
        const double importMs = msSince(importing);
        const double importStall = watchdog.stop();
        dialog->grab();
        const double stall = std::max(readStall, importStall);
        std::cout << "\nThrough the dialog (aim: no stall above " << kStallAimMs << " ms)\n"
                  << std::left << std::setw(44) << "import of every contact (ms)" << std::right << std::setw(10) << std::fixed
                  << std::setprecision(1) << importMs << "   " << state.processedCount() << " contacts\n"
                  << std::left << std::setw(44) << "longest stall, file read and preview (ms)" << std::right << std::setw(10) << readStall << "\n"
                  << std::left << std::setw(44) << "longest stall, importing (ms)" << std::right << std::setw(10) << importStall << "\n"
                  << (stall <= kStallAimMs ? "No stall over the aim.\n" : "A stall is over the aim.\n");
        // The dialog works through `api`, so it goes before the client closes; `state` refers into
        // the dialog and ends with this block.
        delete dialog;
    }
    api.close();
    setNativeFileDialog(nullptr);
}

int run()
{
    // Declared before the service, so the folder outlives it.
    QTemporaryDir root;
    BenchService service(root.path(), 0);
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    TimedCaller caller(service.origin(), cookie);

    const auto csv = exportCsv();
    // Encoded once, outside the timed loop; Base64 turns every 3 bytes into 4 characters, so the
    // body is a third larger than the file.
    const Json upload{{"data", csv.toBase64().toStdString()}};
    std::vector<double> uploads;
    for (int n = 0; n < kUploads; ++n) {
        const auto [ms, answer] = caller.send("POST", std::string(kBase) + "/csv", upload);
        // Also checks the quoting: a parser that split records at the line breaks inside notes
        // would arrive at another count.
        if (answer.value("contacts", 0) != kContacts) throw std::runtime_error("the CSV did not give every contact");
        uploads.push_back(ms);
    }

    std::vector<double> pages;
    Json eligible;
    // 10,000 contacts at 50 a page make pages 0 to 199.
    for (int page = 0; page * 50 < kContacts; ++page) {
        const auto [ms, answer] = caller.send("GET", previewPath("all", page));
        // The batches below are all cut from this one list, so it is copied before the answer goes
        // out of scope.
        if (page == 0) eligible = answer["eligible"];
        pages.push_back(ms);
    }
    std::vector<double> modes;
    // One sample for each mode, so the median is the middle one of three different requests, not
    // of repeats.
    for (const char* mode : {"new", "updates", "attention"}) modes.push_back(caller.send("GET", previewPath(mode, 0)).first);

    std::vector<double> batches;
    QElapsedTimer total;
    total.start();
    std::int64_t added = 0;
    // The last batch may be short: 250 eligible contacts would go as 0–99, 100–199 and 200–249.
    for (std::size_t first = 0; first < eligible.size(); first += kBatch) {
        Json ids = Json::array();
        Json expected = Json::object();
        for (std::size_t i = first; i < std::min(eligible.size(), first + kBatch); ++i) {
            ids.push_back(eligible[i]["id"]);
            // Hands back, under each id, the state of the contact as the preview gave it.
            expected[eligible[i]["id"].get<std::string>()] =
                Json{{"updatedAt", eligible[i]["updatedAt"]}, {"fingerprint", eligible[i]["fingerprint"]}};
        }
        // The offset makes each request id differ within a run: bench-0, bench-100 and so on.
        const Json body{{"requestId", "bench-" + std::to_string(first)}, {"ids", ids}, {"expected", expected},
                        {"fields", {"contact", "company", "phone", "secondaryPhone", "email", "city"}},
                        {"replaceConflicts", false}};
        const auto [ms, answer] = caller.send("POST", std::string(kBase) + "/apply", body);
        // The default's type sets the type read, so the sum stays 64-bit; an answer without the
        // field adds nothing.
        added += answer.value("added", std::int64_t(0));
        batches.push_back(ms);
    }
    // Includes building the bodies between requests, so it exceeds the sum of the batch times.
    const double applyMs = msSince(total);

    std::cout << "Contact import of " << kContacts << " contacts from CSV (" << csv.size() / 1024 << " KiB)\n";
    std::cout << std::left << std::setw(44) << "" << std::right << std::setw(10) << "median" << std::setw(10) << "max"
              << "\n";
    row("CSV upload and parse (ms)", spread(uploads), "aim: parse within 1000 ms");
    row("preview page of 50, mode all (ms)", spread(pages), std::to_string(pages.size()) + " pages");
    row("preview page 0, new/updates/attention (ms)", spread(modes), "");
    row("apply batch of 100 (ms)", spread(batches), std::to_string(batches.size()) + " batches");
    std::cout << std::left << std::setw(44) << "apply all (ms)" << std::right << std::setw(10) << std::fixed
              << std::setprecision(1) << applyMs << "   " << added << " customers added\n";
    // Comes last because it imports into the same service: the figures above are taken before the
    // dialog touches its data, and the dialog meets the customers those batches added.
    dialogStall(service.origin(), csv);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // run() is passed in as a callback because its widgets and the watchdog's probes need the
    // application object to exist first.
    return bench::runInApplication(argc, argv, run);
}
