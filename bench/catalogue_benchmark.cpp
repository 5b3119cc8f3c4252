// How long a page of a 20,000-article catalogue takes: the stand-in's answer to the
// browse request the client sends, and the client's work from that answer to a
// laid-out grid of cards (and, later, their photos). Prints one table.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "catalogue/article_card.h"
#include "catalogue/article_photo_tile.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_grid.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/catalogue_query.h"
#include "photos_barcodes/photo_load.h"
#include "kit/theme.h"
#include "support/await_task.h"
#include "bench_support.h"

#include <httplib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace {

using namespace bench;

constexpr auto kServiceRepeats = 30;
constexpr auto kClientRepeats = 5;
constexpr auto kPageWidth = 1400;
constexpr auto kPageHeight = 900;

struct Case
{
    const char* name;
    CatalogueFilters filters;
    int page = 0;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    out.push_back({"first page", {}, 0});
    CatalogueFilters search;
    search.search = QStringLiteral("cotton");
    out.push_back({"search \"cotton\"", search, 0});
    CatalogueFilters words;
    words.search = QStringLiteral("kurti bandhani");
    out.push_back({"search \"kurti bandhani\"", words, 0});
    CatalogueFilters group;
    group.groups = {QStringLiteral("Kurtis")};
    out.push_back({"group Kurtis", group, 0});
    CatalogueFilters shortage;
    shortage.stock = StockFilter::Shortage;
    out.push_back({"stock shortage", shortage, 0});
    CatalogueFilters byRate;
    byRate.sort = QStringLiteral("price");
    byRate.direction = QStringLiteral("desc");
    out.push_back({"rate high to low", byRate, 0});
    out.push_back({"rate high to low, page 3", byRate, 2});
    CatalogueFilters mixed = byRate;
    mixed.search = QStringLiteral("cotton");
    mixed.groups = {QStringLiteral("Kurtis")};
    mixed.stock = StockFilter::Available;
    out.push_back({"cotton kurtis in stock by rate", mixed, 0});
    return out;
}

struct ServiceTiming
{
    Spread ms;
    double coldMs = 0;
    std::size_t jsonBytes = 0;
    std::size_t wireBytes = 0;
    std::size_t items = 0;
    long long total = 0;
};

// The request the client sends for this page, timed from a plain blocking client
// that asks for gzip as the client's network stack does.
ServiceTiming timeService(const QString& origin, const std::string& cookie, const Case& c, bool first)
{
    const auto query = catalogueQuery(c.filters, false, {}, c.page);
    const std::string path = "/api/catalogue/items?" + encodeQueryString(query).toStdString();
    httplib::Client client(origin.toStdString());
    // The path is encoded as the client encodes it: a blank as "+", which the library would escape.
    client.set_url_encode(false);
    client.set_read_timeout(60, 0);
    const httplib::Headers headers{{"Cookie", cookie}, {"Accept-Encoding", "gzip, deflate"}};
    ServiceTiming timing;
    std::vector<double> samples;
    for (int i = 0; i < kServiceRepeats + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto answer = client.Get(path, headers);
        const double ms = msSince(timer);
        if (!answer || answer->status != 200) {
            throw std::runtime_error(std::string("browse failed for ") + c.name + ": " +
                                     (answer ? std::to_string(answer->status) + " " + answer->body
                                             : std::string("no answer")));
        }
        if (i == 0) {
            timing.coldMs = ms;
            timing.jsonBytes = answer->body.size();
            // The library unpacks the body; the header still tells what travelled.
            if (answer->has_header("Content-Length"))
                timing.wireBytes = std::stoull(answer->get_header_value("Content-Length"));
            const auto parsed = Json::parse(answer->body);
            timing.items = parsed["items"].size();
            timing.total = parsed["total"].get<long long>();
            // The very first request also builds the service's article list and index.
            if (!first) samples.push_back(ms);
        } else {
            samples.push_back(ms);
        }
    }
    timing.ms = spread(samples);
    return timing;
}

// The same request through the client's own service client, with no page around it.
Spread timeApi(SalesApi& api, const Case& c)
{
    const auto query = catalogueQuery(c.filters, false, {}, c.page);
    const auto path = QStringLiteral("/catalogue/items?") + QString::fromLatin1(encodeQueryString(query));
    std::vector<double> samples;
    for (int i = 0; i < kServiceRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto answer = settle(api.call(path));
        samples.push_back(msSince(timer));
        if (!answer.ok()) {
            throw std::runtime_error("client call failed: " + answer.message().toStdString());
        }
    }
    return spread(samples);
}

struct ClientTiming
{
    Spread busy;          // load started → the page drawn busy (the request travels meanwhile)
    Spread untilAnswer;   // load started → answer taken by the state (includes the service)
    Spread draw;          // answer taken → page drawn
    Spread layout;        // page drawn → every card placed and the layout quiet
    Spread paint;         // one frame of the visible part
    Spread photos;        // page drawn → every shown photo decoded (cold caches)
    Spread scroll;        // one frame after scrolling a card's height, photos in: what scrolling costs
    int cards = 0;
};

bool settled(CatalogueBrowser& browser)
{
    const auto& state = browser.state();
    return state.loadedOnce() && !state.loading() && !browser.redrawQueued();
}

QString idOf(const Json& record)
{
    return QString::fromStdString(record.value("id", std::string()));
}

// Every card of the page has its place and the grid its full height. Looked up by id, so
// that the check itself costs next to nothing of the time it measures.
bool laidOut(CataloguePhotoGrid& grid, const std::vector<Json>& items)
{
    if (std::size_t(grid.cardCount()) != items.size()) return false;
    if (!items.empty() && grid.height() < grid.heightForWidth(grid.width())) return false;
    for (const auto& record : items) {
        const auto* card = grid.card(idOf(record));
        if (!card || !card->isVisible() || card->geometry().isEmpty()) return false;
    }
    return true;
}

QList<QRect> cardBoxes(CataloguePhotoGrid& grid, const std::vector<Json>& items)
{
    QList<QRect> boxes;
    for (const auto& record : items)
        if (const auto* card = grid.card(idOf(record))) boxes << card->geometry();
    return boxes;
}

ClientTiming timeClient(CatalogueBrowser& browser, QScrollArea& frame, SalesApi& api, const Case& c)
{
    auto& state = browser.state();
    std::vector<double> busy, untilAnswer, draw, layout, paint, photos, scroll;
    ClientTiming timing;
    for (int run = 0; run < kClientRepeats; ++run) {
        // Start from another page so that every card of the timed page is new.
        CatalogueFilters away;
        away.direction = QStringLiteral("desc");
        state.changeFilters(away);
        spin([&] { return settled(browser); }, "the page to start from");
        if (c.page > 0) {
            state.changeFilters(c.filters);
            spin([&] { return settled(browser); }, "the first page");
            for (int p = 1; p < c.page; ++p) {
                state.nextPage();
                spin([&] { return settled(browser); }, "a page on the way");
            }
        }
        // The start page's photos share the connections with the timed request: let them arrive.
        spinUntil([] { return false; }, 20);
        const auto previous = photosOf(*browser.page()->grid());
        spin([&] { return photosIn(previous); }, "the start page's photos");
        api.clearPhotos();
        PhotoLoad::clearDecodedCache();

        // Each moment is taken where it happens: the state's change signal, then a call
        // queued behind the browser's own queued drawing, which therefore runs once it drew.
        QElapsedTimer timer;
        const int before = state.requestSeq();
        double busyDrawn = 0, answered = 0, drawn = 0;
        bool busyQueued = false;
        const auto watch = QObject::connect(&state, &CatalogueBrowserState::changed, &state, [&] {
            if (state.requestSeq() <= before) return;
            if (state.loading()) {
                if (busyQueued) return;
                busyQueued = true;
                QMetaObject::invokeMethod(qApp, [&] { busyDrawn = msSince(timer); }, Qt::QueuedConnection);
                return;
            }
            if (answered > 0) return;
            answered = msSince(timer);
            QMetaObject::invokeMethod(qApp, [&] { drawn = msSince(timer); }, Qt::QueuedConnection);
        });
        timer.start();
        if (c.page > 0) state.nextPage();
        else state.changeFilters(c.filters);
        spin([&] { return drawn > 0 && (!busyQueued || busyDrawn > 0); }, "the answer and its drawing");
        QObject::disconnect(watch);
        auto& grid = *browser.page()->grid();
        const auto items = state.visibleItems();
        const QDeadlineTimer layoutLimit(kWaitMs);
        while (!laidOut(grid, items)) {
            if (layoutLimit.hasExpired()) throw std::runtime_error("the grid never laid out its cards");
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        // Quiet: one more round of pending layouts moves no card. Only layouts run here, so
        // photo arrivals and the window's own painting stay out of this figure.
        auto boxes = cardBoxes(grid, items);
        for (;;) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            auto again = cardBoxes(grid, items);
            if (again == boxes) break;
            boxes = std::move(again);
        }
        const double placed = msSince(timer);
        QElapsedTimer frameTimer;
        frameTimer.start();
        const auto picture = frame.viewport()->grab();
        paint.push_back(msSince(frameTimer));
        const auto shown = photosOf(grid);
        spin([&] { return photosIn(shown); }, "the photos");
        const double photosDone = msSince(timer);
        QScrollBar* bar = frame.verticalScrollBar();
        const int top = bar->value();
        for (const int step : {240, 240, 240}) {
            bar->setValue(bar->value() + step);
            QElapsedTimer scrollTimer;
            scrollTimer.start();
            const auto scrolled = frame.viewport()->grab();
            scroll.push_back(msSince(scrollTimer));
            Q_UNUSED(scrolled);
        }
        bar->setValue(top);

        busy.push_back(busyDrawn);
        untilAnswer.push_back(answered);
        draw.push_back(drawn - answered);
        layout.push_back(placed - drawn);
        photos.push_back(photosDone - drawn);
        timing.cards = grid.cardCount();
        Q_UNUSED(picture);
    }
    timing.busy = spread(busy);
    timing.untilAnswer = spread(untilAnswer);
    timing.draw = spread(draw);
    timing.layout = spread(layout);
    timing.paint = spread(paint);
    timing.photos = spread(photos);
    timing.scroll = spread(scroll);
    return timing;
}

QString cell(const Spread& s)
{
    return QStringLiteral("%1 / %2").arg(s.median, 0, 'f', 1).arg(s.max, 0, 'f', 1);
}

void printRow(const QStringList& cells, const std::vector<int>& widths)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += (i ? QStringLiteral("  ") : QString()) + (i == 0 ? cells[i].leftJustified(widths[i])
                                                                   : cells[i].rightJustified(widths[i]));
    std::cout << line.toStdString() << std::endl;
}

// Measures every case and prints the table; throws when a step fails or never ends.
void measure(SalesApi& api, const QString& origin)
{
    const auto all = cases();
    std::vector<ServiceTiming> served;
    std::vector<Spread> called;
    for (std::size_t i = 0; i < all.size(); ++i) {
        served.push_back(timeService(origin, api.sessionCookie()->toStdString(), all[i], i == 0));
        called.push_back(timeApi(api, all[i]));
    }

    Json shellMap = Json::object();
    QScrollArea frame;
    frame.setWidgetResizable(true);
    frame.resize(kPageWidth, kPageHeight);
    auto refresh = []() -> QCoro::Task<void> { co_return; };
    auto* browser = new CatalogueBrowser(shellMap, [](QWidget*) {}, api, true, refresh);
    frame.setWidget(browser);
    frame.show();
    spin([&] { return settled(*browser); }, "the catalogue to open");
    std::vector<ClientTiming> drawn;
    for (const auto& c : all) drawn.push_back(timeClient(*browser, frame, api, c));

    std::cout << "\nStand-in: GET /api/catalogue/items as the client asks, " << kServiceRepeats
              << " times each, ms median / max (gzip asked, as the client does)\n"
              << "SalesApi: the same request through the client's service client alone, ms median / max\n"
              << "Client: " << kClientRepeats << " runs each at " << kPageWidth << "x" << kPageHeight
              << " offscreen, ms median / max; busy = load start until the page is drawn busy (the request travels meanwhile), "
                 "answer = load start until the state took the answer (includes the stand-in and the busy drawing), draw = answer until the page is drawn, layout = drawn until every card is placed, "
                 "paint = the first frame of the visible part, photos = drawn until every shown photo is in (cold caches), "
                 "scroll = one frame after scrolling 240 px with the photos in\n\n";
    const std::vector<int> widths{31, 7, 6, 14, 8, 9, 9, 14, 14, 14, 14, 14, 13, 15, 13};
    printRow({"page", "total", "cards", "service", "first", "json B", "gzip B", "SalesApi", "busy", "answer", "draw", "layout",
              "paint", "photos", "scroll"},
             widths);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& s = served[i];
        const auto& d = drawn[i];
        printRow({QString::fromLatin1(all[i].name), QString::number(s.total), QString::number(d.cards), cell(s.ms),
                  QString::number(s.coldMs, 'f', 1), QString::number(s.jsonBytes), QString::number(s.wireBytes),
                  cell(called[i]), cell(d.busy), cell(d.untilAnswer), cell(d.draw), cell(d.layout), cell(d.paint), cell(d.photos), cell(d.scroll)},
                 widths);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runBenchmark(argc, argv, [](SalesApi& api, const QString& origin) { measure(api, origin); });
}
