// The program at a wholesaler's scale: for each workspace size the stand-in's answers as the
// client asks for them (the first catalogue page, a warm page and search, a note save and the
// first page after it, the snapshot, a page while snapshots load) and its memory; the client's
// longest wait of the interface thread while it signs in to the shell and opens the Catalogue,
// and its memory; and, once, the program's time to the shell beside a bare window's first frame.
// Then, for each size, a workspace of the usual catalogue with that many order forms: the order
// list (first page, one customer's, a search), saves of a new and of a changed order form and the
// list after each, and the service's memory. Prints a table per size with the aims beside the figures.
//
//   scale_benchmark [sizes ...]      articles, and order forms, to measure (2000 20000 100000 when none are given)
//   scale_benchmark --client         one client run against the workspace NABRU_DATA_HOME
//                                    publishes (started by the benchmark itself)
#include "api/data_paths.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_grid.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/catalogue_query.h"
#include "catalogue/catalogue_section.h"
#include "kit/motion_transition.h"
#include "kit/theme.h"
#include "shell/entry_page.h"
#include "shell/workspace.h"
#include "bench_http.h"
#include "bench_support.h"

#include <httplib.h>

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMainWindow>
#include <QProcessEnvironment>

#include <atomic>
#include <cmath>
#include <map>
#include <optional>

namespace {

using namespace bench;

// Samples behind each median: 20 for a page or a search, 10 for note saves, 5 for snapshots and 5
// for program starts. kSnapshotLoaders is the number of threads that keep asking for snapshots
// while pages are timed.
constexpr int kRepeats = 20;
constexpr int kSaves = 10;
constexpr int kSnapshots = 5;
constexpr int kSnapshotLoaders = 2;
constexpr int kStartRuns = 5;
// A 100,000-article demo is drawn and stored before the service listens.
constexpr int kLargeSeedLimitMs = 40 * 60 * 1000;
// The client uses this limit for each of its two waits, and the parent uses it for the whole
// client process. When the waits together take longer than 15 minutes, the parent gives up first.
constexpr int kClientLimitMs = 15 * 60 * 1000;
constexpr int kProbeLimitMs = 120000;

// The snapshot as measured before this work (issue figures), for the "ten times faster" aim.
const std::map<int, double> kSnapshotBefore{{2000, 69}, {20000, 907}, {100000, 4700}};
// Sizes up to this one are held to fixed aims; larger ones are compared with the figures measured
// at this size in the same run.
constexpr int kAimSize = 20000;

// ---------------------------------------------------------------------------------------------
// The service, spoken to as the client does (gzip asked, the session cookie).

class Caller
{
public:
    Caller(const QString& origin, std::string cookie) : m_client(origin.toStdString()), m_cookie(std::move(cookie))
    {
        // Answers at the largest size can take long; the library's short default would turn them
        // into failures.
        m_client.set_read_timeout(600, 0);
    }

    // jsonBytes is the size after unpacking, wireBytes what was sent over the connection. They are
    // equal when the answer names no Content-Length.
    struct Answer
    {
        double ms = 0;
        Json json;
        std::size_t jsonBytes = 0;
        std::size_t wireBytes = 0;
    };

    Answer get(const std::string& path) { return send("GET", path, {}); }
    // The body is serialised here, before `send` starts its timer, so only the request and its
    // answer are timed.
    Answer put(const std::string& path, const Json& body) { return send("PUT", path, body.dump()); }
    Answer post(const std::string& path, const Json& body) { return send("POST", path, body.dump()); }

private:
    Answer send(const char* method, const std::string& path, const std::string& body)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}, {"Accept-Encoding", "gzip, deflate"}};
        QElapsedTimer timer;
        timer.start();
        const std::string verb = method;
        const auto result = verb == "GET"   ? m_client.Get(path, headers)
                            : verb == "PUT" ? m_client.Put(path, headers, body, "application/json")
                                            : m_client.Post(path, headers, body, "application/json");
        Answer answer;
        answer.ms = msSince(timer);
        // An error status counts as a failure, not as a sample, so a quick refusal cannot make a
        // median look good. The message keeps the first 200 characters of the answer.
        if (!result || result->status != 200)
            throw std::runtime_error(std::string(method) + " " + path + " failed: " +
                                     (result ? std::to_string(result->status) + " " + result->body.substr(0, 200)
                                             : std::string("no answer")));
        answer.jsonBytes = result->body.size();
        // The library unpacks the body; the header still tells what travelled.
        answer.wireBytes = result->has_header("Content-Length")
                               ? std::stoull(result->get_header_value("Content-Length"))
                               : answer.jsonBytes;
        // Parsed after the time is taken. An unreadable body gives a discarded value, which is why
        // the callers test is_object() before they read fields from a save's answer.
        answer.json = Json::parse(result->body, nullptr, false);
        return answer;
    }

    httplib::Client m_client;
    std::string m_cookie;
};

// Built with the client's own query code, so the benchmark follows along when the client's request
// changes.
std::string itemsPath(const CatalogueFilters& filters)
{
    return "/api/catalogue/items?" + encodeQueryString(catalogueQuery(filters, false, {}, 0)).toStdString();
}

constexpr auto kSnapshotPath = "/api/bootstrap?catalogue=summary&mode=workspace";

// The `first` figures are single answers. The first page and the first search are left out of
// their warm spreads, while the first snapshot is also one of the five samples in `snapshot`.
struct ServiceFigures
{
    double seedingMs = 0;
    double firstPageMs = 0;
    Spread warmPage;
    double firstSearchMs = 0;
    Spread warmSearch;
    Spread noteSave;
    Spread afterSave;
    double firstSnapshotMs = 0;
    Spread snapshot;
    std::size_t snapshotJson = 0;
    std::size_t snapshotWire = 0;
    Spread pageBesideSnapshots;
    Memory memory;
};

Spread repeated(Caller& caller, const std::string& path, int times)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i) samples.push_back(caller.get(path).ms);
    return spread(samples);
}

// Catalogue pages timed while other clients keep asking for the snapshot.
Spread pagesBesideSnapshots(const QString& origin, const std::string& cookie, const std::string& page)
{
    std::atomic<bool> stop = false;
    // Counts the loaders that are about to send. The timed pages wait until all of them have got
    // this far, so that no page is measured before the load begins.
    std::atomic<int> asking = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> loaders;
    for (int i = 0; i < kSnapshotLoaders; ++i)
        loaders.emplace_back([&] {
            // Each thread has a client and so a connection of its own; with a shared one the
            // requests would queue up in this process and not at the service.
            httplib::Client client(origin.toStdString());
            client.set_read_timeout(600, 0);
            const httplib::Headers headers{{"Cookie", cookie}, {"Accept-Encoding", "gzip, deflate"}};
            ++asking;
            while (!stop) {
                const auto result = client.Get(kSnapshotPath, headers);
                if (!result || result->status != 200) ++failures;
            }
        });
    while (asking < kSnapshotLoaders) std::this_thread::yield();
    Caller caller(origin, cookie);
    std::vector<double> samples;
    // Destroying a std::thread that is still joinable ends the program, so a failed page must stop
    // and join the loaders before the exception goes on.
    try {
        for (int i = 0; i < kRepeats; ++i) samples.push_back(caller.get(page).ms);
    } catch (...) {
        stop = true;
        for (auto& loader : loaders) loader.join();
        throw;
    }
    // A loader looks at the flag only between requests, so the join can last as long as one
    // snapshot.
    stop = true;
    for (auto& loader : loaders) loader.join();
    // Read after the joins, when the count is final. A loader whose requests failed put less load
    // on the service, so the page times would not mean what the table says.
    if (failures) throw std::runtime_error("snapshot requests failed beside the pages");
    return spread(samples);
}

// The order of the steps is part of the figures: the first page is asked before any other
// catalogue request, the saves come after the warm pages, and the memory is read last.
ServiceFigures measureService(const QString& origin, qint64 pid, int articles)
{
    httplib::Client signIn(origin.toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    Caller caller(origin, cookie);
    ServiceFigures figures;

    const auto page = itemsPath({});
    const auto first = caller.get(page);
    figures.firstPageMs = first.ms;
    figures.warmPage = repeated(caller, page, kRepeats);

    CatalogueFilters search;
    search.search = QStringLiteral("cotton");
    const auto searchPath = itemsPath(search);
    figures.firstSearchMs = caller.get(searchPath).ms;
    figures.warmSearch = repeated(caller, searchPath, kRepeats);

    // Notes on the articles of the first page, each save followed by the page the client asks next.
    const auto items = first.json.value("items", Json::array());
    if (!items.is_array() || items.empty()) throw std::runtime_error("the first page holds no articles");
    // The latest known revision of each article's note. The page may hold fewer articles than
    // there are saves, and then an article comes round again: with four articles, the fifth save
    // is on the first one and must send the revision its earlier save produced.
    std::map<std::string, std::int64_t> revisions;
    std::vector<double> saves, after;
    for (int i = 0; i < kSaves; ++i) {
        const auto& item = items[std::size_t(i) % items.size()];
        const auto id = item.value("id", std::string());
        if (!revisions.count(id)) {
            const auto note = item.value("note", Json::object());
            // An article without a note, or with a null one, starts at revision 0. The default of
            // value() covers only a missing key, hence the separate test for null.
            revisions[id] = note.is_object() ? note.value("revision", std::int64_t(0)) : 0;
        }
        const Json body{{"revision", revisions[id]},
                        {"text", "Bench note " + std::to_string(articles) + "-" + std::to_string(i)},
                        {"pinned", true},
                        {"requestId", "bench-note-" + std::to_string(articles) + "-" + std::to_string(i)}};
        const auto saved = caller.put("/api/catalogue/items/" + id + "/note", body);
        saves.push_back(saved.ms);
        const auto note = saved.json.is_object() ? saved.json.value("note", Json::object()) : Json::object();
        // Takes the revision from the answer and counts on by one if the answer does not carry it.
        revisions[id] = note.is_object() ? note.value("revision", revisions[id] + 1) : revisions[id] + 1;
        // Asked right after each save, so every sample is a page that follows a fresh change to
        // the catalogue.
        after.push_back(caller.get(page).ms);
    }
    figures.noteSave = spread(saves);
    figures.afterSave = spread(after);

    std::vector<double> snapshots;
    for (int i = 0; i < kSnapshots; ++i) {
        const auto answer = caller.get(kSnapshotPath);
        if (i == 0) {
            figures.firstSnapshotMs = answer.ms;
            figures.snapshotJson = answer.jsonBytes;
            figures.snapshotWire = answer.wireBytes;
        }
        snapshots.push_back(answer.ms);
    }
    figures.snapshot = spread(snapshots);
    figures.pageBesideSnapshots = pagesBesideSnapshots(origin, cookie, page);
    // Read after all the requests above, so the peak includes the time when snapshots and pages
    // were answered side by side.
    figures.memory = memoryOf(pid);
    return figures;
}

// ---------------------------------------------------------------------------------------------
// Order forms: the usual demo catalogue with as many order forms as the size, asked for as the
// order screens ask (the demo owner, who sees every order form).

constexpr int kOrderSaves = 20;
constexpr auto kOrderList = "/api/order-forms?q=&page=0&customerId=";

// listAfterSave gets two samples in each round, one after the new form and one after its change:
// 40 in all, against 20 for `create` and `edit`.
struct OrderFigures
{
    int orders = 0;
    double seedingMs = 0;
    double firstListMs = 0;
    Spread list;
    Spread customerList;
    Spread search;
    Spread create;
    Spread edit;
    Spread listAfterSave;
    Memory memory;
};

// A new form and its change differ only in the quantity (2, then 3), so the two saves carry the
// same amount of data and the second one still changes every line.
Json benchOrderForm(const std::vector<std::string>& articles, int quantity)
{
    Json lines = Json::array();
    for (const auto& article : articles)
        lines.push_back(Json{{"productId", article}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                             {"quantity", quantity}, {"unit", "piece"}, {"rateBasis", "piece"}});
    return Json{{"leadId", "cus-0003"}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                {"discountBps", 0},     {"overrideStockBlock", false}, {"status", "Draft"},
                {"lines", std::move(lines)}};
}

OrderFigures measureOrders(int orders)
{
    OrderFigures figures;
    figures.orders = orders;
    QTemporaryDir root;
    std::cout << "Seeding a workspace of " << orders << " order forms..." << std::endl;
    QElapsedTimer seeding;
    seeding.start();
    BenchService service(root.path(), BenchService::Options{0, false, kLargeSeedLimitMs,
                                                            {QStringLiteral("--orders"), QString::number(orders)}});
    // The time covers the whole constructor of the service, so the program's start is in it along
    // with the seeding. It is taken before the origin is checked.
    figures.seedingMs = msSince(seeding);
    if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
    std::cout << "Stand-in up after " << QString::number(figures.seedingMs / 1000, 'f', 1).toStdString()
              << " s; measuring..." << std::endl;
    httplib::Client signIn(service.origin().toStdString());
    const auto cookie = cookieOf(signIn.Post("/api/auth/demo", "{}", "application/json"));
    if (cookie.empty()) throw std::runtime_error("the demo sign-in failed");
    Caller caller(service.origin(), cookie);

    figures.firstListMs = caller.get(kOrderList).ms;
    figures.list = repeated(caller, kOrderList, kRepeats);
    figures.customerList = repeated(caller, "/api/order-forms?q=&page=0&customerId=cus-0003", kRepeats);
    figures.search = repeated(caller, "/api/order-forms?q=so-01&page=0&customerId=", kRepeats);

    // Three articles a form may hold at will, on each saved form.
    std::vector<std::string> articles;
    const auto found = caller.get("/api/order-forms/lookup?q=&limit=100&offset=0").json;
    // Takes the first three matches. The size test sits in the condition, so the rest of the page
    // is walked through without effect.
    for (const auto& item : found.value("items", Json::array()))
        if (item.value("availabilityPolicy", "") == "can_produce" && item.value("unit", "") == "piece" &&
            item.contains("pricePaise") && articles.size() < 3)
            articles.push_back(item.value("id", ""));
    // With fewer than three, the forms would be smaller than the ones the other sizes save, and
    // the sizes could not be compared.
    if (articles.size() < 3) throw std::runtime_error("the catalogue has no articles to order");
    std::vector<double> creates, edits, after;
    for (int i = 0; i < kOrderSaves; ++i) {
        const auto id = "ord-bench-" + std::to_string(orders) + "-" + std::to_string(i);
        // Each id is new within this workspace, and the mutation ids of the creation and the
        // change differ, so the two are separate saves to the service.
        const auto made = caller.post("/api/order-forms", Json{{"id", id},
                                                               {"mutationId", id + "-made"},
                                                               {"expectedVersion", 0},
                                                               {"form", benchOrderForm(articles, 2)}});
        creates.push_back(made.ms);
        after.push_back(caller.get(kOrderList).ms);
        // The change has to name the version it is based on, so it is taken from the answer to the
        // creation; 1 stands in when the answer holds none.
        const auto version = made.json.is_object() ? made.json.value("version", std::int64_t(1)) : 1;
        edits.push_back(caller.put("/api/order-forms/" + id, Json{{"mutationId", id + "-changed"},
                                                                  {"expectedVersion", version},
                                                                  {"form", benchOrderForm(articles, 3)}})
                            .ms);
        after.push_back(caller.get(kOrderList).ms);
    }
    figures.create = spread(creates);
    figures.edit = spread(edits);
    figures.listAfterSave = spread(after);
    figures.memory = memoryOf(service.pid());
    return figures;
}

// ---------------------------------------------------------------------------------------------
// The client, in a process of its own: the entry page's demo sign-in into the shell, then the
// Catalogue, as the program does them.

struct ClientFigures
{
    double signInMs = 0;
    double signInStallMs = 0;
    double catalogueMs = 0;
    double catalogueStallMs = 0;
    Memory afterStart;
    Memory afterCatalogue;
};

// Notes the first paint inside a part of the window (a widget `inside` accepts, or one of its
// children) that comes once that part is ready: the frame that shows it.
class ReadyPaint : public QObject
{
public:
    // `inside` picks the part of the window and `ready` says whether it already shows what is
    // waited for. With either of them unset, the filter ignores all paints.
    std::function<bool(const QWidget&)> inside;
    std::function<bool()> ready;
    bool painted = false;

    // Lowers the flag again, so one object serves first for the shell and then for the Catalogue.
    // Without that, the second wait would end at once.
    void watch(std::function<bool(const QWidget&)> part, std::function<bool()> isReady)
    {
        inside = std::move(part);
        ready = std::move(isReady);
        painted = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and sees the events of all its objects, so the cheap
        // tests come first. Once the flag is up, nothing more is examined until the next `watch`.
        if (painted || event->type() != QEvent::Paint || !watched->isWidgetType() || !inside || !ready) return false;
        // A paint often reaches a child and not the part itself, so the search climbs through the
        // parents until one is accepted.
        for (const QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
            if (inside(*w)) {
                // A paint that comes too early leaves the flag down, and a later paint is tested
                // again. Filters run before the event is delivered, so the flag rises just before
                // the widget draws itself.
                painted = ready();
                break;
            }
        // False lets the event go on to its widget; true would swallow it.
        return false;
    }
};

// The page pointer is part of the test because `catalogueShown` uses it without another check.
bool catalogueSettled(const CatalogueBrowser& browser)
{
    const auto& state = browser.state();
    return state.loadedOnce() && !state.loading() && !browser.redrawQueued() && browser.page();
}

// Settled, and every article of the page has its card.
bool catalogueShown(const CatalogueBrowser& browser)
{
    if (!catalogueSettled(browser)) return false;
    const auto items = browser.state().visibleItems();
    const auto* grid = browser.page()->grid();
    // A page without a grid or without articles has no cards to wait for and counts as shown.
    return !grid || items.empty() || std::size_t(grid->cardCount()) == items.size();
}

// A null shell simply means not yet, so this can be polled from the moment the entry page exists.
// Besides being visible and idle, the shell must hold a page in its transition.
bool shellReady(const Workspace* shell)
{
    if (!shell || !shell->isVisible() || const_cast<Workspace*>(shell)->state().busy()) return false;
    const auto* pages = shell->findChild<NabruPageTransition*>();
    return pages && pages->child();
}

int runClient(int argc, char** argv)
{
    QApplication application(argc, argv);
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    StallWatchdog watchdog;
    ReadyPaint frames;
    application.installEventFilter(&frames);
    ClientFigures figures;
    try {
        // As the host and the application's entry do it.
        QElapsedTimer timer;
        // Started before the theme and the window, so building both is part of the sign-in figure
        // and of its stall.
        timer.start();
        watchdog.start();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        applyTheme(application);
        QMainWindow window;
        window.resize(1400, 900);
        auto* entry = new EntryPage(true, &window);
        window.setCentralWidget(entry);
        // Set before the window is shown, so no paint can come before the watch.
        frames.watch([](const QWidget& w) { return w.objectName() == QLatin1String("workspace-shell"); },
                     [entry] { return shellReady(entry->workspace()); });
        window.show();
        const auto signedIn = [&] {
            // A sign-in error ends the run at once and with its own text; otherwise the wait would
            // go on for the full 15 minutes and only report that no shell showed.
            if (!entry->errorText().isEmpty()) throw std::runtime_error("sign-in: " + entry->errorText().toStdString());
            return frames.painted;
        };
        if (!spinUntil(signedIn, kClientLimitMs)) throw std::runtime_error("the shell never showed");
        // The clock is read before the watchdog stops and the memory is taken, so neither adds to
        // the figure.
        figures.signInMs = msSince(timer);
        figures.signInStallMs = watchdog.stop();
        figures.afterStart = memoryOf(0);

        auto* shell = entry->workspace();
        timer.restart();
        watchdog.start();
        // Looked up anew on each call, since the browser may not exist until the section has been
        // opened.
        const auto browserOf = [shell] { return shell->findChild<CatalogueBrowser*>(); };
        frames.watch([](const QWidget& w) { return qobject_cast<const CatalogueBrowser*>(&w) != nullptr; },
                     [&] {
                         const auto* browser = browserOf();
                         return browser && browser->isVisible() && catalogueSettled(*browser);
                     });
        shell->state().go(kCatalogueSection);
        if (!spinUntil([&] { return frames.painted; }, kClientLimitMs))
            throw std::runtime_error("the Catalogue never showed");
        figures.catalogueMs = msSince(timer);
        // The paint above needs a settled page only. This stricter test makes the run fail if that
        // frame came before every article had its card, so the time cannot stand for a half-drawn
        // page.
        if (!catalogueShown(*browserOf())) throw std::runtime_error("the Catalogue showed without its cards");
        // The shown photos arrive after the page: their decoding is part of opening it.
        const auto shown = photosOf(*browserOf());
        // The photos count towards the stall but not towards catalogueMs, which is already taken.
        // The result of the wait is not used: photos that do not arrive in time do not fail the
        // run.
        spinUntil([&] { return photosIn(shown); }, kWaitMs);
        figures.catalogueStallMs = watchdog.stop();
        figures.afterCatalogue = memoryOf(0);
    } catch (const std::exception& failure) {
        watchdog.stop();
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    // One line of JSON is the whole contract with `measureClient`, which looks for the key
    // signInMs and reads the rest by these names. A key renamed here must be renamed there.
    const Json line{{"signInMs", figures.signInMs},
                    {"signInStallMs", figures.signInStallMs},
                    {"catalogueMs", figures.catalogueMs},
                    {"catalogueStallMs", figures.catalogueStallMs},
                    {"rssKb", figures.afterStart.rssKb},
                    {"hwmKb", figures.afterStart.hwmKb},
                    {"catalogueRssKb", figures.afterCatalogue.rssKb},
                    {"catalogueHwmKb", figures.afterCatalogue.hwmKb}};
    std::cout << line.dump() << std::endl;
    return 0;
}

// A program of the benchmark's own, offscreen on the data root `home`. Its error output is kept
// to itself (the offscreen platform's notices would bury the tables) and told when it fails.
void prepareOffscreen(QProcess& process, const QString& home)
{
    // Starts from the benchmark's own environment, so paths and library settings reach the child,
    // and sets just the two variables below.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NABRU_DATA_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
}

// Ends the process before reading its error output, so nothing is left running when the exception
// unwinds. It does not return, and the callers rely on that when they go on to use their results.
[[noreturn]] void failed(QProcess& process, const std::string& what)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    std::cerr << process.readAllStandardError().toStdString();
    throw std::runtime_error(what);
}

ClientFigures measureClient(const QString& dataRoot)
{
    QProcess client;
    prepareOffscreen(client, dataRoot);
    // The benchmark starts its own executable again; `main` sees --client and runs the client
    // part. The service on this data root has to be running still, because the client signs in to
    // it.
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--client")});
    if (!client.waitForFinished(kClientLimitMs) || client.exitCode() != 0) failed(client, "the client run failed");
    Json line;
    for (const auto& text : client.readAllStandardOutput().split('\n')) {
        auto parsed = Json::parse(text.toStdString(), nullptr, false);
        // Other output may surround the figures: lines that are not JSON objects with this key are
        // skipped, and the last one that fits is used.
        if (parsed.is_object() && parsed.contains("signInMs")) line = std::move(parsed);
    }
    if (!line.is_object()) failed(client, "the client printed no figures");
    ClientFigures figures;
    figures.signInMs = line["signInMs"].get<double>();
    figures.signInStallMs = line["signInStallMs"].get<double>();
    figures.catalogueMs = line["catalogueMs"].get<double>();
    figures.catalogueStallMs = line["catalogueStallMs"].get<double>();
    figures.afterStart = {line["rssKb"].get<long long>(), line["hwmKb"].get<long long>()};
    figures.afterCatalogue = {line["catalogueRssKb"].get<long long>(), line["catalogueHwmKb"].get<long long>()};
    return figures;
}

// ---------------------------------------------------------------------------------------------
// The program's start to the shell beside a bare window's first frame.

// The moment a probe printed (ns, the machine's monotonic clock) less the moment it was started;
// its stall when it printed one.
struct ProbeRun
{
    double ms = 0;
    double stallMs = 0;
};

ProbeRun runProbe(const char* program, const QString& home, const QStringList& args = {})
{
    QProcess probe;
    prepareOffscreen(probe, home);
    // Read before the process is launched, so loading the program is part of its start time.
    const long long started = monotonicNs();
    probe.start(QString::fromLatin1(program), args);
    if (!probe.waitForFinished(kProbeLimitMs)) failed(probe, std::string(program) + " did not end");
    const auto words = QString::fromLatin1(probe.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A probe prints "painted" and a time in nanoseconds, and may add "stall" and a time in
    // milliseconds.
    if (words.size() < 2 || words[0] != QLatin1String("painted"))
        failed(probe, std::string(program) + " printed no paint");
    ProbeRun run;
    // Both times come from the machine's monotonic clock and can be subtracted across processes:
    // started at 5,000,000,000 and painted at 5,240,000,000 gives 240 ms.
    run.ms = double(words[1].trimmed().toLongLong() - started) / 1e6;
    if (words.size() >= 4 && words[2] == QLatin1String("stall")) run.stallMs = words[3].trimmed().toDouble();
    return run;
}

// Stops the service the program's start left running for `home`, and waits until it is gone.
void stopPublished(const QString& home)
{
    const QString record = home + QStringLiteral("/data/private/desktop-service.json");
    QFile file(record);
    // With no record in the data root there is nothing to stop, as when the program failed before
    // it started a service.
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto published = Json::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    if (!published.is_object()) return;
    httplib::Client client(published.value("origin", std::string()));
    client.set_read_timeout(30, 0);
    // The control value from the record goes along in the header. The answer is not looked at;
    // what counts is the record's disappearance, waited for below.
    client.Post("/internal/desktop/stop", {{"X-Nabru-Desktop-Control", published.value("control", std::string())}},
                "{}", "application/json");
    // The service withdraws its record as it goes.
    spinUntil([&] { return !QFile::exists(record); }, kWaitMs);
}

struct StartFigures
{
    Spread bare;
    Spread fresh;
    Spread second;
    Spread freshStall;
    Spread secondStall;
};

StartFigures measureStart()
{
    std::vector<double> bare, fresh, second, freshStall, secondStall;
    const QStringList demo{QStringLiteral("--demo")};
    // Each round starts a bare window, then the program twice on one new data root: the first
    // start finds it empty, the second finds what the first left there, including the service that
    // still runs.
    for (int run = 0; run < kStartRuns; ++run) {
        QTemporaryDir blank;
        bare.push_back(runProbe(NABRU_BARE_WINDOW_PROBE, blank.path()).ms);
        QTemporaryDir home;
        // The service outlives the probe that started it, so it has to be stopped on both ways
        // out, and before the temporary directory is removed.
        try {
            const auto first = runProbe(NABRU_SHELL_PROBE, home.path(), demo);
            const auto again = runProbe(NABRU_SHELL_PROBE, home.path(), demo);
            // Stored only after both starts succeeded, so a failed second start leaves no lone
            // first figure.
            fresh.push_back(first.ms);
            freshStall.push_back(first.stallMs);
            second.push_back(again.ms);
            secondStall.push_back(again.stallMs);
        } catch (...) {
            stopPublished(home.path());
            throw;
        }
        stopPublished(home.path());
    }
    return {spread(bare), spread(fresh), spread(second), spread(freshStall), spread(secondStall)};
}

// ---------------------------------------------------------------------------------------------
// The tables.

struct SizeFigures
{
    int articles = 0;
    ServiceFigures service;
    ClientFigures client;
};

// One figure of a size: its text, the value the aims judge (ms or MB) and the aim's own test.
struct Row
{
    std::string figure;
    std::string value;
    // NAN means that there is nothing to judge, as for the seeding time; `judge` then gives no
    // verdict.
    double judged = NAN;
    // Ties a row to the same row at another size, and also selects its fixed aim, so it must match
    // the names used in `judge` or `judgeOrders`.
    std::string key; // for the ten-times rule across sizes; empty: not compared
};

std::string fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals).toStdString();
}

std::string medianMax(const Spread& s) { return fixed(s.median) + " / " + fixed(s.max); }

// A negative count becomes NAN, which keeps the row from being judged at all. Otherwise 204,800 kB
// gives 200 MB.
double megabytes(long long kb) { return kb < 0 ? NAN : double(kb) / 1024.0; }

std::string memoryText(const Memory& memory)
{
    return fixed(megabytes(memory.rssKb), 0) + " / " + fixed(megabytes(memory.hwmKb), 0) + " MB";
}

// Text and judged value can differ: repeated requests show the median and the maximum and are
// judged by the median, while the pages beside snapshots are judged by their maximum, since a
// single held-up page is what that row looks for. Memory is judged by the resident size, not by
// the peak.
std::vector<Row> rowsOf(const SizeFigures& f)
{
    const auto& s = f.service;
    const auto& c = f.client;
    return {
        {"seeding the workspace (s)", fixed(s.seedingMs / 1000, 1), NAN, ""},
        {"first answer: catalogue page (ms)", fixed(s.firstPageMs), s.firstPageMs, "first"},
        {"warm page (ms, median / max)", medianMax(s.warmPage), s.warmPage.median, "page"},
        {"first search \"cotton\" (ms)", fixed(s.firstSearchMs), s.firstSearchMs, "firstSearch"},
        {"warm search (ms, median / max)", medianMax(s.warmSearch), s.warmSearch.median, "search"},
        {"note save (ms, median / max)", medianMax(s.noteSave), s.noteSave.median, "note"},
        {"first page after a save (ms, median / max)", medianMax(s.afterSave), s.afterSave.median, "afterSave"},
        {"snapshot (ms, first; median / max)",
         fixed(s.firstSnapshotMs) + "; " + medianMax(s.snapshot), s.snapshot.median, "snapshot"},
        {"snapshot size (JSON / gzip)",
         fixed(double(s.snapshotJson) / 1e6, 2) + " / " + fixed(double(s.snapshotWire) / 1e6, 2) + " MB", NAN, ""},
        {"page beside snapshot loads (ms, median / max)", medianMax(s.pageBesideSnapshots), s.pageBesideSnapshots.max,
         "besideSnapshots"},
        {"service memory (VmRSS / VmHWM)", memoryText(s.memory), megabytes(s.memory.rssKb), "serviceMemory"},
        {"client: sign-in to the shell (ms)", fixed(c.signInMs), c.signInMs, "signIn"},
        {"client: longest stall, sign-in (ms)", fixed(c.signInStallMs), c.signInStallMs, "signInStall"},
        {"client: Catalogue opened (ms)", fixed(c.catalogueMs), c.catalogueMs, "catalogue"},
        {"client: longest stall, Catalogue (ms)", fixed(c.catalogueStallMs), c.catalogueStallMs, "catalogueStall"},
        {"client memory after start (VmRSS / VmHWM)", memoryText(c.afterStart), megabytes(c.afterStart.rssKb),
         "clientMemory"},
        {"client memory, Catalogue open (VmRSS / VmHWM)", memoryText(c.afterCatalogue),
         megabytes(c.afterCatalogue.rssKb), ""},
    };
}

// The aim a row has at this size, and whether the figure meets it; nullopt: no aim.
struct Verdict
{
    std::string aim;
    bool met = false;
};

// Two sets of rules: up to the aim size a key has a fixed limit or no aim, above it the limit is
// ten times the figure stored for the same key.
std::optional<Verdict> judge(const Row& row, const SizeFigures& f, const std::map<std::string, double>* atAimSize)
{
    if (std::isnan(row.judged)) return std::nullopt;
    const auto below = [&](double limit, const std::string& text) { return Verdict{text, row.judged <= limit}; };
    if (f.articles > kAimSize) {
        // Nothing may take more than ten times its figure at the aim size.
        if (!atAimSize || row.key.empty() || !atAimSize->count(row.key)) return std::nullopt;
        // The key is known to be in the map by now, so at() does not throw.
        const double base = atAimSize->at(row.key);
        return below(10 * base, "<= 10x 20,000 (" + fixed(10 * base) + ")");
    }
    // Smaller workspaces meet the aims of the aim size too.
    if (row.key == "afterSave") return below(20, "<= 20 ms");
    if (row.key == "search") return below(10, "<= 10 ms");
    if (row.key == "serviceMemory") return below(200, "< 200 MB");
    if (row.key == "signInStall" || row.key == "catalogueStall") return below(33, "<= 33 ms");
    if (row.key == "snapshot") {
        // The aim depends on the size, and a size without an earlier figure has none. At 2,000
        // articles the limit is 69 / 10 = 6.9 ms.
        const auto before = kSnapshotBefore.find(f.articles);
        if (before == kSnapshotBefore.end()) return std::nullopt;
        return below(before->second / 10, "<= 1/10 of " + fixed(before->second, 0) + " ms");
    }
    if (row.key == "besideSnapshots") {
        // Compared with the slowest warm page of the same run, so a slower machine moves the limit
        // along with the figure.
        const double limit = f.service.warmPage.max + 10;
        return below(limit, "not held up: max <= warm max + 10 ms");
    }
    return std::nullopt;
}

void printTable(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The columns grow with the longest row seen, so rows of different lengths are
            // allowed.
            if (widths.size() <= i) widths.push_back(0);
            // Measured in QString characters and not in bytes, the same unit that the padding
            // below uses.
            widths[i] = std::max(widths[i], std::size_t(QString::fromStdString(row[i]).size()));
        }
    for (const auto& row : rows) {
        QString line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto cell = QString::fromStdString(row[i]);
            // Only the second column, the figures, is set to the right; the others start at the
            // left.
            line += (i ? QStringLiteral("  ") : QString()) +
                    (i == 1 ? cell.rightJustified(int(widths[i])) : cell.leftJustified(int(widths[i])));
        }
        std::cout << line.trimmed().toStdString() << "\n";
    }
    std::cout << std::endl;
}

// Returns how many aims were missed, for the total at the end. A row without a verdict leaves both
// cells empty and does not count.
int printSize(const SizeFigures& f, const std::map<std::string, double>* atAimSize)
{
    std::cout << "== " << QLocale(QLocale::English).toString(f.articles).toStdString() << " articles ==\n";
    std::vector<std::vector<std::string>> table{{"figure", "value", "aim", "result"}};
    int missed = 0;
    for (const auto& row : rowsOf(f)) {
        const auto verdict = judge(row, f, atAimSize);
        if (verdict && !verdict->met) ++missed;
        table.push_back({row.figure, row.value, verdict ? verdict->aim : "", verdict ? (verdict->met ? "pass" : "FAIL") : ""});
    }
    printTable(table);
    return missed;
}

// These keys go into a map of their own in `runBenchmarkAtSizes`, so order figures are compared
// only with order figures.
std::vector<Row> orderRowsOf(const OrderFigures& f)
{
    return {
        {"seeding the workspace (s)", fixed(f.seedingMs / 1000, 1), NAN, ""},
        {"first answer: order list (ms)", fixed(f.firstListMs), f.firstListMs, "orderFirstList"},
        {"order list, first page (ms, median / max)", medianMax(f.list), f.list.median, "orderList"},
        {"order list of one customer (ms, median / max)", medianMax(f.customerList), f.customerList.median,
         "orderCustomerList"},
        {"order list, search \"so-01\" (ms, median / max)", medianMax(f.search), f.search.median, "orderSearch"},
        {"order save, new (ms, median / max)", medianMax(f.create), f.create.median, "orderCreate"},
        {"order save, changed (ms, median / max)", medianMax(f.edit), f.edit.median, "orderEdit"},
        {"order list after a save (ms, median / max)", medianMax(f.listAfterSave), f.listAfterSave.median,
         "orderAfterSave"},
        {"service memory (VmRSS / VmHWM)", memoryText(f.memory), megabytes(f.memory.rssKb), "orderMemory"},
    };
}

// Works as `judge` does, with one shared limit of 20 ms for the lists and saves. The first list
// and the service's memory are not among those keys, so they are judged only above 20,000 order
// forms, by the tenfold rule.
std::optional<Verdict> judgeOrders(const Row& row, const OrderFigures& f, const std::map<std::string, double>* atAimSize)
{
    if (std::isnan(row.judged)) return std::nullopt;
    const auto below = [&](double limit, const std::string& text) { return Verdict{text, row.judged <= limit}; };
    if (f.orders > kAimSize) {
        if (!atAimSize || row.key.empty() || !atAimSize->count(row.key)) return std::nullopt;
        const double base = atAimSize->at(row.key);
        return below(10 * base, "<= 10x 20,000 (" + fixed(10 * base) + ")");
    }
    // A save and the list within 20 ms at 20,000 order forms, and in smaller workspaces too.
    for (const auto* key :
         {"orderList", "orderCustomerList", "orderSearch", "orderCreate", "orderEdit", "orderAfterSave"})
        if (row.key == key) return below(20, "<= 20 ms");
    return std::nullopt;
}

int printOrders(const OrderFigures& f, const std::map<std::string, double>* atAimSize)
{
    std::cout << "== " << QLocale(QLocale::English).toString(f.orders).toStdString() << " order forms ==\n";
    std::vector<std::vector<std::string>> table{{"figure", "value", "aim", "result"}};
    int missed = 0;
    for (const auto& row : orderRowsOf(f)) {
        const auto verdict = judgeOrders(row, f, atAimSize);
        if (verdict && !verdict->met) ++missed;
        table.push_back({row.figure, row.value, verdict ? verdict->aim : "", verdict ? (verdict->met ? "pass" : "FAIL") : ""});
    }
    printTable(table);
    return missed;
}

int printStart(const StartFigures& s)
{
    std::cout << "== Start to the first frame (offscreen, median / max of " << kStartRuns << " runs) ==\n";
    // Medians are compared, so one slow start does not decide the ratio: 600 ms against 250 ms for
    // the bare window gives 2.4, within the limit of 3.
    const double second = s.second.median / s.bare.median;
    std::vector<std::vector<std::string>> table{
        {"window", "ms", "ratio", "longest stall (ms)", "aim", "result"},
        {"bare Qt window", medianMax(s.bare), "1.0", "", "", ""},
        {"nabru_sales --demo, fresh data root", medianMax(s.fresh), fixed(s.fresh.median / s.bare.median),
         medianMax(s.freshStall), "stall <= 16 ms", s.freshStall.median <= 16 ? "pass" : "FAIL"},
        {"nabru_sales --demo, second start", medianMax(s.second), fixed(second), medianMax(s.secondStall),
         "ratio <= 3, stall <= 16 ms", second <= 3 && s.secondStall.median <= 16 ? "pass" : "FAIL"},
    };
    printTable(table);
    // Repeats the conditions behind the two results in the table, so a changed limit has to be
    // changed in both places and in the aim's text. Missing both the ratio and the stall counts as
    // one missed aim.
    return (s.freshStall.median <= 16 ? 0 : 1) + (second <= 3 && s.secondStall.median <= 16 ? 0 : 1);
}

std::vector<int> sizesFrom(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Text that is no number, a size below 1 and a size above 100,000 are all refused before
        // any measuring begins.
        if (!ok || n < 1 || n > 100000) throw std::invalid_argument(std::string("not a workspace size: ") + argv[i]);
        sizes.push_back(n);
    }
    if (sizes.empty()) sizes = {2000, 20000, 100000};
    // Larger sizes are judged against the aim size's figures, so it comes first.
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

int runBenchmarkAtSizes(int argc, char** argv)
{
    std::vector<int> sizes;
    try {
        sizes = sizesFrom(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\nusage: scale_benchmark [sizes ...]" << std::endl;
        // Wrong arguments give 2 and a failed measurement gives 1. Missed aims are counted and
        // printed, but the program still returns 0.
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::cout << "Figures: service answers over HTTP on loopback as the client asks (gzip asked, the demo owner's "
                 "session); the client in a process of its own, offscreen at 1400x900, signing in to the demo "
                 "workspace through the entry page and then opening the Catalogue. A stall is the longest wait of "
                 "a probe posted to the interface thread. Order forms: a workspace of the usual catalogue with "
                 "that many order forms, asked over HTTP as the order screens ask. Aims: those for 20,000 articles "
                 "or order forms hold for smaller workspaces too; above 20,000 no figure may exceed ten times its "
                 "20,000 figure.\n"
              << std::endl;
    int missed = 0;
    try {
        // Measured before the loop, while no service of the benchmark is running yet.
        const auto start = measureStart();
        missed += printStart(start);
        std::map<std::string, double> atAimSize, ordersAtAimSize;
        for (const int articles : sizes) {
            // Every size gets a new data root. It is declared before the service, so it is removed
            // after the service object is gone.
            QTemporaryDir root;
            SizeFigures figures;
            figures.articles = articles;
            std::cout << "Seeding a workspace of " << articles << " articles..." << std::endl;
            QElapsedTimer seeding;
            seeding.start();
            BenchService service(root.path(), BenchService::Options{articles, true, kLargeSeedLimitMs});
            const double seedingMs = msSince(seeding);
            if (service.origin().isEmpty()) throw std::runtime_error("the stand-in did not start");
            std::cout << "Stand-in up after " << fixed(seedingMs / 1000) << " s; measuring..." << std::endl;
            figures.service = measureService(service.origin(), service.pid(), articles);
            // Set after `measureService`, whose result replaces the whole struct; set any earlier,
            // it would be lost.
            figures.service.seedingMs = seedingMs;
            // Runs while this size's service is still in scope, since the client signs in to the
            // workspace on the same data root.
            figures.client = measureClient(root.path());
            const bool aimSize = articles == kAimSize;
            const auto rows = rowsOf(figures);
            // An empty map means that the aim size was not among the sizes so far. A larger size
            // then gets its figures printed without verdicts.
            missed += printSize(figures, atAimSize.empty() ? nullptr : &atAimSize);
            // The sizes are sorted, so these figures are in the map before any larger size is
            // judged.
            if (aimSize)
                for (const auto& row : rows)
                    if (!row.key.empty() && !std::isnan(row.judged)) atAimSize[row.key] = row.judged;

            // Starts a second service on a data root of its own, while the one with the articles
            // still exists until the end of this round.
            const auto orders = measureOrders(articles);
            missed += printOrders(orders, ordersAtAimSize.empty() ? nullptr : &ordersAtAimSize);
            if (aimSize)
                for (const auto& row : orderRowsOf(orders))
                    if (!row.key.empty() && !std::isnan(row.judged)) ordersAtAimSize[row.key] = row.judged;
        }
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    std::cout << (missed ? std::to_string(missed) + " aim(s) missed." : std::string("Every aim met.")) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Decided before any application object is made, because the two ways need different ones: the
    // client draws widgets and makes a QApplication, the benchmark itself a QCoreApplication.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--client") return runClient(argc, argv);
    return runBenchmarkAtSizes(argc, argv);
}
