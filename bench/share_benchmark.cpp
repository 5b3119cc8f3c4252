// How catalogue sharing performs with 50 articles: their demo photos fetched from the stand-in,
// 50 cards of 1080 wide drawn for a manual package (cards on workers, files written, the whole
// package), with the longest time the interface thread was busy meanwhile; the same cards one
// after the other for comparison; a 50-article Catalogue.pdf; and a card answered from the
// dialog's cache; and a photo's confirmation and the approval ticked on a 50-article review of 150
// photo tiles, against the whole review drawn again. Prints one table.
#include "api/sales_api.h"
#include "api/values.h"
#include "sharing/cards/catalogue_cards.h"
#include "kit/theme.h"
#include "sharing/share_dialog/share_dialog_screen.h"
#include "sharing/cards/share_package.h"
#include "support/await_task.h"
#include "bench_support.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>

#include <iomanip>
#include <iostream>

namespace {

using namespace bench;

// Builds one share with its photo map in demoShare, then has measure pass that same pair through
// exports, PDF and review, so the figures describe the same 50 articles. Each repeat gives a new
// renderer first to a package that fills its cache, then to one answered from it; the last
// renderer also serves the cache hits, so that order has to stay. The number of cards drawn is
// checked along the way, and a mismatch throws.
constexpr int kCards = 50;
constexpr int kSeedArticles = 400;
constexpr int kRepeats = 3;
constexpr int kHitRepeats = 2000;
constexpr int kPhotosEach = 3;
constexpr int kTicks = 15;
constexpr int kRebuilds = 4;

// An approved share of the first 50 articles with a photo, and their photo bytes from the stand-in.
std::pair<Json, SharePhotoBytes> demoShare(SalesApi& api)
{
    Json share = {{"id", "bench-share"}, {"status", "approved"}, {"workspace", "Demo wholesaler"},
                  {"approvedAt", "2026-12-31T09:00:00Z"}, {"customer", {{"id", "c1"}, {"company", "Bench customer"}}},
                  {"items", Json::array()}};
    SharePhotoBytes photos;
    // Ends when 50 articles are kept, a page comes back empty or 50 pages have been read, so a
    // service that never runs dry cannot hold the loop.
    for (int page = 0; share["items"].size() < std::size_t(kCards) && page < 50; ++page) {
        const Json answer = call(api, QStringLiteral("/catalogue/items?page=%1").arg(page));
        const auto items = records(answer, "items");
        if (items.empty()) break;
        for (const Json& item : items) {
            const std::string version = stringAt(item, "photoVersion");
            if (version.empty() || share["items"].size() == std::size_t(kCards)) continue;
            const QString id = qs(jsonText(item["id"]));
            const auto bytes = settle(api.sharePhoto(id, qs(version), QStringLiteral("primary")), kWaitMs);
            if (!bytes.ok()) throw std::runtime_error("photo failed: " + bytes.message().toStdString());
            // The key is the article's id as text. Later lookups build it the same way, as value()
            // hands back a default for a key it does not hold.
            photos.insert(id, *bytes.value);
            const int number = int(share["items"].size()) + 1;
            share["items"].push_back(
                {{"id", item["id"]},
                 {"number", number},
                 {"caption", "Item " + std::to_string(number) + " · " + stringAt(item, "name")},
                 {"details", Json::array({{{"label", "Name"}, {"value", stringAt(item, "name")}},
                                          {{"label", "Code"}, {"value", stringAt(item, "sku")}},
                                          {{"label", "Sizes"}, {"value", jsonText(item.value("sizes", Json()))}},
                                          {{"label", "Colours"}, {"value", jsonText(item.value("colors", Json()))}}})},
                 {"photos", Json::array()},
                 {"photoVersion", version}});
        }
    }
    if (share["items"].size() != std::size_t(kCards)) throw std::runtime_error("fewer than 50 demo articles with photos");
    return {share, photos};
}

// Parameters are taken by value because a coroutine keeps its own copies in its frame across each
// suspension. The renderer is local, so no cards carry over from an earlier run, and each render
// is awaited before the next begins.
QCoro::Task<int> cardsOneAfterAnother(Json share, SharePhotoBytes photos)
{
    CatalogueCardRenderer renderer;
    for (const Json& item : share["items"]) {
        Json card = item;
        card["photoId"] = "primary";
        co_await renderer.render(card, photos.value(qs(jsonText(item["id"]))));
    }
    co_return renderer.drawn();
}

void row(const char* name, const Spread& total, const Spread& stall, const std::string& note)
{
    std::cout << std::left << std::setw(46) << name << std::right << std::fixed << std::setprecision(1) << std::setw(10)
              << total.median << std::setw(10) << total.max << std::setw(12) << stall.max << "   " << note << "\n";
}

// What a change costs the interface thread, with the layout, painting and deletions it queues.
template <typename Change>
double changeMs(Change change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    // processEvents at this level leaves objects released with deleteLater waiting, so their
    // deletion is asked for by type. It comes first, so that layout and paint work it causes still
    // falls within the timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return msSince(timer);
}

// The share's items as a review of three photos each, the demo photo behind all three.
void measureReviewTicks(SalesApi& api, const Json& share, const SharePhotoBytes& photos)
{
    // Declared before the dialog that becomes its child: locals are destroyed in reverse order, so
    // the dialog goes first and the window never deletes an object on the stack. It is shown
    // because hidden widgets get no paint events, and painting is part of what is timed.
    QWidget window;
    window.resize(1400, 900);
    window.show();
    CatalogueShareSetup setup;
    setup.api = &api;
    Json preview = {{"reviewToken", "bench"}, {"workspace", share["workspace"]}, {"customer", share["customer"]},
                    {"warnings", Json::array()}, {"items", Json::array()}};
    SharePhotoBytes reviewed;
    QStringList keys;
    for (const Json& item : share["items"]) {
        const QString id = qs(jsonText(item["id"]));
        setup.articleIds << id;
        Json shown = item;
        shown["photos"] = Json::array();
        for (int n = 0; n < kPhotosEach; ++n) {
            const std::string photoId = n == 0 ? "primary" : "p" + std::to_string(n + 1);
            shown["photos"].push_back({{"photoId", photoId}, {"version", item["photoVersion"]}, {"label", ""}});
            // The key is used twice: for the bytes below and, after share-confirm-, as the name of
            // the photo's checkbox.
            keys << CatalogueShareDialogState::photoKey(id, shown["photos"].back());
            reviewed.insert(keys.back(), photos.value(id));
        }
        preview["items"].push_back(shown);
    }
    CatalogueShareDialog dialog(std::move(setup), &window);
    dialog.show();
    CatalogueShareDialogState& state = dialog.state();
    const Json customer = {{"id", "c1"}, {"customerId", "c1"}, {"company", "Bench customer"}, {"phone", "9876543210"}};
    // The state is filled by hand and announced once at the end, so the dialog is told of a
    // complete state. The preview is stored both as the current one and under c1, the active
    // recipient's id.
    state.choosingCustomers = false;
    state.recipients = CatalogueRecipients(std::vector<Json>{customer});
    state.recipients->rows = {customer};
    state.activeRecipient = customer;
    state.preview = preview;
    state.previews.insert(QStringLiteral("c1"), preview);
    state.photoBytes = reviewed;
    emit state.changed();
    // Photos still decoding could add their repaints to the first samples, so timing waits until
    // no image is pending.
    spin([&] { return dialog.images().pending() == 0; }, "review photos decoded");
    QCoreApplication::processEvents();

    // Looked up before each click and outside the timing, because a redraw may replace the
    // checkbox and leave an earlier pointer dangling.
    const auto tickOf = [&](const QString& name) { return dialog.card()->findChild<QCheckBox*>(name); };
    std::vector<double> ticks, approvals, rebuilds;
    for (int n = 0; n < kTicks; ++n) {
        // Steps of 7 through the 150 keys spread the clicks over the review: 0, 7, 14 and so on to
        // 98. As 7 and 150 share no factor, these ticks never reach the same box twice.
        QCheckBox* box = tickOf(QStringLiteral("share-confirm-") + keys[n * 7 % keys.size()]);
        if (!box) throw std::runtime_error("no photo tick on the review");
        ticks.push_back(changeMs([&] { box->click(); }));
    }
    for (int n = 0; n < kTicks; ++n) {
        QCheckBox* box = tickOf(QStringLiteral("share-approve"));
        if (!box) throw std::runtime_error("no approval tick on the review");
        approvals.push_back(changeMs([&] { box->click(); }));
    }
    for (int n = 0; n < kRebuilds; ++n)
        rebuilds.push_back(changeMs([&] { state.setMode(n % 2 ? ShareMode::api : ShareMode::manual); }));
    dialog.done(0);

    const std::string tiles = std::to_string(keys.size()) + " photo tiles";
    // The samples serve as the stall too: changeMs runs the change on the interface thread, so its
    // whole length is time that thread was busy.
    row("review: a photo confirmed", spread(ticks), spread(ticks), tiles + ", tile and controls changed in place");
    row("review: approval ticked", spread(approvals), spread(approvals), "the control area drawn again");
    row("review: drawn again (mode switched)", spread(rebuilds), spread(rebuilds), "unchanged articles taken over");
}

void measure(SalesApi& api)
{
    applyTheme(*qApp);
    QElapsedTimer fetching;
    fetching.start();
    // The time printed below covers the catalogue pages as well as the photos, as demoShare
    // fetches both.
    const auto [share, photos] = demoShare(api);
    qint64 photoBytes = 0;
    for (const auto& bytes : photos) photoBytes += bytes.size();
    std::cout << "Fetched " << photos.size() << " demo photos (" << photoBytes / 1024 << " KiB) in " << qRound(msSince(fetching))
              << " ms; workers: " << QThreadPool::globalInstance()->maxThreadCount() << "\n\n";

    std::vector<double> exportMs, exportStall, serialMs, serialStall, warmMs, warmStall, pdfMs, pdfStall;
    qint64 cardBytes = 0;
    qint64 pdfSize = 0;
    std::shared_ptr<CatalogueCardRenderer> lastRenderer;
    for (int i = 0; i < kRepeats; ++i) {
        // New for each repeat, or the cold run would find the previous repeat's cards in the
        // cache.
        auto renderer = std::make_shared<CatalogueCardRenderer>();
        auto cold = timed(exportCatalogueShare(share, photos, true, false, renderer), "manual package");
        exportMs.push_back(cold.ms);
        exportStall.push_back(cold.stallMs);
        if (renderer->drawn() != kCards) throw std::runtime_error("the package did not draw 50 cards");
        cardBytes = renderer->total();
        auto warm = timed(exportCatalogueShare(share, photos, true, false, renderer), "package from the cache");
        warmMs.push_back(warm.ms);
        warmStall.push_back(warm.stallMs);
        lastRenderer = renderer;

        auto serial = timed(cardsOneAfterAnother(share, photos), "cards one after another");
        serialMs.push_back(serial.ms);
        serialStall.push_back(serial.stallMs);

        auto pdf = timed(catalogueSharePdfBytes(share, photos), "catalogue PDF");
        pdfMs.push_back(pdf.ms);
        pdfStall.push_back(pdf.stallMs);
        // Only the times of the run above are used, so the PDF is made once more, untimed, to
        // learn its size; a failed one counts as 0.
        const auto bytes = settle(catalogueSharePdfBytes(share, photos), kWaitMs);
        pdfSize = bytes.value ? bytes.value->size() : 0;
    }

    // A hit: the key built from the card and the lookup, as the dialog's renderer does it.
    Json card = share["items"][0];
    // The key is built from the card, so the photo id has to be the one the package drew it with;
    // another would miss, and the count checked after the loop would be 51.
    card["photoId"] = "primary";
    const auto photo = photos.value(qs(jsonText(card["id"])));
    std::vector<double> hits;
    for (int i = 0; i < kHitRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto hit = settle(lastRenderer->render(card, photo), kWaitMs);
        // Nanoseconds to microseconds: 12,500 ns is stored as 12.5. The time includes settling the
        // task.
        hits.push_back(double(timer.nsecsElapsed()) / 1e3);
        if (!hit.ok()) throw std::runtime_error("cache hit failed");
    }
    if (lastRenderer->drawn() != kCards) throw std::runtime_error("the hit drew the card again");

    std::cout << std::left << std::setw(46) << "what (50 articles)" << std::right << std::setw(10) << "median" << std::setw(10)
              << "max" << std::setw(12) << "UI busy max" << "   (ms)\n";
    row("manual package, cards drawn on workers", spread(exportMs), spread(exportStall),
        "50 cards, " + std::to_string(cardBytes / 1024) + " KiB of PNG, files written and flushed");
    row("manual package again, cards from the cache", spread(warmMs), spread(warmStall), "no card drawn");
    row("50 cards one after another (one worker)", spread(serialMs), spread(serialStall), "for comparison");
    row("Catalogue.pdf", spread(pdfMs), spread(pdfStall), std::to_string(pdfSize / 1024) + " KiB");
    // Printed without row(), as these figures are in microseconds and have no stall column.
    const Spread hit = spread(hits);
    std::cout << std::left << std::setw(46) << "card cache hit (us)" << std::right << std::fixed << std::setprecision(1)
              << std::setw(10) << hit.median << std::setw(10) << hit.max << "   key built from the card, " << kHitRepeats
              << " times\n";
    measureReviewTicks(api, share, photos);
}

}  // namespace

int main(int argc, char** argv)
{
    return runBenchmark(argc, argv, [](SalesApi& api, const QString&) { measure(api); }, kSeedArticles);
}
