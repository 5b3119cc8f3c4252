// The customer directory's client at a wholesaler's scale: `sortedCustomers` over 50,000 records
// of the local fallback under each sort key, and a page of 100 rows from the directory answer
// until it is drawn. The answer comes from a scripted server, so only the client's part counts.
// Prints one table.
#include "api/data_paths.h"
#include "api/json.h"
#include "api/sales_api.h"
#include "customers/customer_directory_view.h"
#include "customers/customer_sort.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "support/scripted_routes.h"
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

// This also serves as the modulus for the house numbers in `customer` and as the total in the
// scripted answer. The row labels spell "50,000" out as text, so they have to be changed together
// with it.
constexpr int kCustomers = 50000;
constexpr int kSortRepeats = 3;
constexpr int kPageRepeats = 10;
constexpr int kPageRows = 100;

const char* const kTowns[] = {"Surat", "Ludhiana", "Jaipur", "Tiruppur", "Kolkata", "Indore", "Delhi", "Erode"};
const char* const kTrades[] = {"Textiles", "Garments", "Sarees", "Fabrics", "Hosiery", "Suitings", "Kurtis"};
const char* const kStages[] = {"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost"};

// Builds a record from its index alone, so each run sorts and draws the same data. The differing
// moduli leave some fields blank or absent, which gives the sorts missing values to place as well
// as ties.
Json customer(int i)
{
    // 7919 shares no factor with 50,000, so the house numbers come out shuffled but without
    // repeats over the whole range: index 1 gives 7919 and index 7 gives 55433 % 50000 = 5433. The
    // largest product, 49999 * 7919, still fits a 32-bit int.
    Json record{{"id", "cust-" + std::to_string(i)},
                {"company", std::string(kTrades[i % 7]) + " House " + std::to_string((i * 7919) % kCustomers)},
                {"contact", i % 5 == 0 ? "" : "Contact " + std::to_string(i % 977)},
                {"city", kTowns[i % 8]},
                {"stage", kStages[i % 6]},
                {"gstin", i % 3 == 0 ? "24ABCDE1234F1Z5" : ""},
                {"additionalPhones", Json::array()},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
    // Every fourth record has no follow-up key at all. The month is padded by hand to keep the ISO
    // form: index 5 gives "2026-06-15", while index 9 gives 9 % 12 + 1 = 10 and needs no zero.
    if (i % 4) record["followUp"] = "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
    if (i % 6) record["valuePaise"] = (i * 104729) % 50000000;
    return record;
}

void row(const std::string& name, const Spread& spread, const char* note)
{
    // `setw` holds for the next item only and is repeated for each column, while `fixed` and the
    // precision stay set on the stream.
    std::cout << std::left << std::setw(44) << name << std::right << std::setw(10) << std::fixed << std::setprecision(1)
              << spread.median << std::setw(10) << spread.max << "   " << note << "\n";
}

// Measures two ways of sorting the same records: a full sorted copy under each key the directory
// offers, then only the order, worked out over pointers, for three of the keys.
void sorting()
{
    std::vector<Json> customers;
    customers.reserve(kCustomers);
    for (int i = 0; i < kCustomers; ++i) customers.push_back(customer(i));
    // The keys come from the sort code's own list, so a key added there is measured without a
    // change here.
    for (const auto& key : customerSortKeys()) {
        std::vector<double> samples;
        for (int repeat = 0; repeat < kSortRepeats; ++repeat) {
            QElapsedTimer timer;
            timer.start();
            const std::vector<Json> sorted = sortedCustomers(customers, QString::fromLatin1(key.key));
            // The sample is taken before the size check and before `sorted` is destroyed, so
            // freeing 50,000 records is not counted.
            samples.push_back(msSince(timer));
            if (sorted.size() != customers.size()) throw std::runtime_error("the sort lost records");
        }
        row(std::string("sortedCustomers, 50,000: ") + key.key, spread(samples), "a sorted copy of every record");
    }
    // These pointers lead into `customers`, which must not grow or be reassigned while they are in
    // use.
    std::vector<const Json*> records;
    for (const Json& record : customers) records.push_back(&record);
    for (const char* key : {"name_asc", "city_asc", "value_desc"}) {
        std::vector<double> samples;
        for (int repeat = 0; repeat < kSortRepeats; ++repeat) {
            QElapsedTimer timer;
            timer.start();
            const auto order = customerOrder(records, QString::fromLatin1(key));
            samples.push_back(msSince(timer));
            if (order.size() != records.size()) throw std::runtime_error("the order lost records");
        }
        row(std::string("local fallback order, 50,000: ") + key, spread(samples), "the order alone; one page is copied");
    }
}

// Loads the view once untimed, then times reloads of the same page against the scripted routes.
void drawing()
{
    // Locals are destroyed in reverse order: the window and its view go first, then the API they
    // point to, and the routes that answer it last.
    ScriptedRoutes routes;
    Json items = Json::array();
    for (int i = 0; i < kPageRows; ++i) items.push_back(customer(i));
    // The total claims 50,000 although only 100 items are sent, so the view handles one page of a
    // large directory.
    const Json answer{{"items", items}, {"total", kCustomers},
                      {"facets", {{"cities", Json::array({"Surat", "Jaipur"})}, {"sources", Json::array({"Walk-in", "Tally"})}}}};
    routes.answer(QStringLiteral("/customer-directory"), 200, QByteArray::fromStdString(answer.dump()));
    routes.answer(QStringLiteral("/quarn/runtime"), 200, R"({"rowRules":[]})");
    SalesApi api(routes.server().origin());

    QWidget window;
    window.resize(1400, 900);
    auto* layout = new QVBoxLayout(&window);
    CustomerDirectoryParameters parameters;
    parameters.api = &api;
    parameters.selectable = true;
    parameters.isOwner = true;
    auto* view = new CustomerDirectoryView(parameters, &window);
    layout->addWidget(view);
    window.show();
    // The first load and its grab stay outside the samples, so one-time setup does not count
    // towards the reloads.
    spin([&] { return !view->state().loading(); }, "the first page");
    (void)window.grab();

    std::vector<double> samples;
    for (int i = 0; i < kPageRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        // A workspace change reloads the page shown: answer, rows built, frame drawn.
        api.notifyWorkspaceChanged();
        spin([&] { return !view->state().loading(); }, "the reloaded page");
        // Lets events already queued by the new rows run before the grab renders the window.
        QCoreApplication::processEvents();
        (void)window.grab();
        samples.push_back(msSince(timer));
    }
    row("page of 100 rows: answer to drawn frame", spread(samples), "loopback answer, rows built and drawn");
    api.close();
}

}  // namespace

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept. The variable has to be set before
    // QApplication is constructed, because the platform plugin is loaded there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("NABRU_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    applyTheme(app);
    std::cout << std::left << std::setw(44) << "customer directory, offscreen" << std::right << std::setw(10) << "median"
              << std::setw(10) << "max" << "   ms\n";
    // The size checks in `sorting` report by throwing; catching here turns that into a message and
    // exit code 1.
    try {
        sorting();
        drawing();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    return 0;
}
