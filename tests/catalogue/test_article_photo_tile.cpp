// The catalogue's photo tile: which photo it fetches, when it fetches again, and what it shows.
#include "api/sales_api.h"
#include "catalogue/article_photo_tile.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/scriptable_server.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/solid_png.h"
#include "support/test_kit_support.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QThreadPool>
#include <QtTest>

namespace {

// The text has a character outside ASCII, so the comparisons convert it with fromUtf8.
constexpr auto kRetry = "Photo unavailable · Tap to retry";

// The colour is what lets a test tell from the drawn tile which answer it got.
QByteArray pngOf(QColor colour)
{
    return solidPng(colour, QSize(120, 90));
}

// Takes strict JSON with double quotes; malformed text throws.
Json article(const char* text)
{
    return Json::parse(text);
}

// A tile of card size, shown, so that it starts.
std::unique_ptr<CataloguePhoto> shownTile(SalesApi& api, Json record)
{
    // The tile is given the api itself, so the api must outlive it. The tests declare server, api
    // and tile in that order, which destroys the tile first.
    auto tile = std::make_unique<CataloguePhoto>(api, std::move(record));
    tile->resize(160, 160);
    tile->show();
    return tile;
}

}  // namespace

// Most cases pair a tile with a scripted server and check three things against each other: the
// placeholder text, the downloads the tile counted and the requests the server received. An empty
// placeholder means that the photo is drawn.
class TestArticlePhotoTile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }
    // Runs before every test and every row. Several cases use article a1 at version 3, and a
    // decoded photo left by one of them could be shown by the next without the steps it wants to
    // observe.
    void init() { PhotoLoad::clearDecodedCache(); }

    void leadPhoto_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("id");  // "" for none
        QTest::addColumn<QString>("version");
        // The main photo has no identifier of its own and is reported as "primary". Its version
        // may be text or a number and is trimmed, so " 7 " gives 7.
        QTest::newRow("main photo, trimmed") << QByteArray(R"({"photoVersion":" 7 "})") << "primary" << "7";
        QTest::newRow("main photo as a number") << QByteArray(R"({"photoVersion":7,"photos":[{"id":"p1","version":"2"}]})")
                                                << "primary" << "7";
        // An empty photoVersion counts as no main photo, and the first listed photo takes over.
        QTest::newRow("first listed photo") << QByteArray(R"({"photoVersion":"","photos":[{"id":"p9","version":3}]})")
                                            << "p9" << "3";
        QTest::newRow("first photo without id") << QByteArray(R"({"photos":[{"version":"5"}]})") << "primary" << "5";
        // Only the first listed photo is considered. p1 has no version, so there is no lead photo,
        // although p2 has one.
        QTest::newRow("first photo without version")
            << QByteArray(R"({"photos":[{"id":"p1"},{"id":"p2","version":"4"}]})") << "" << "";
        QTest::newRow("nothing") << QByteArray(R"({"photoVersion":null})") << "" << "";
    }

    void leadPhoto()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, id);
        QFETCH(QString, version);
        const auto lead = CataloguePhotoState::leadPhoto(Json::parse(record.toStdString()));
        // Presence is compared first, so the value is read only in rows that expect a photo.
        QCOMPARE(lead.has_value(), !id.isEmpty());
        if (lead) QCOMPARE(*lead, (LeadPhoto{id, version}));
    }

    void fetchesTheLeadPhoto_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("target");  // "" for no request
        QTest::addColumn<QString>("shown");
        // The main photo is fetched from the article's own photo path, a listed one from photos/
        // followed by its identifier. In both the version travels in the query.
        QTest::newRow("main photo") << QByteArray(R"({"id":42,"photoVersion":" 7 "})")
                                    << QByteArray("/api/catalogue/items/42/photo?version=7") << "";
        QTest::newRow("listed photo") << QByteArray(R"({"id":"a1","photos":[{"id":"p9","version":"3"}]})")
                                      << QByteArray("/api/catalogue/items/a1/photos/p9?version=3") << "";
        QTest::newRow("no photo") << QByteArray(R"({"id":"a1","photos":[{"id":"p1"},{"id":"p2","version":"4"}]})")
                                  << QByteArray() << "No photo yet";
    }

    void fetchesTheLeadPhoto()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, target);
        QFETCH(QString, shown);
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::bytes(pngOf(Qt::darkGreen)); });
        SalesApi api(server.origin());
        // This second tile has the same record but is never shown. It stays at zero downloads to
        // the end, so the single request must come from the shown tile.
        CataloguePhoto unshown(api, Json::parse(record.toStdString()));
        // Nothing before the tile is shown: no fetch started.
        QVERIFY(!unshown.state().started());
        QCOMPARE(unshown.state().result().downloads(), 0);
        QCOMPARE(server.count(), 0);
        auto tile = shownTile(api, Json::parse(record.toStdString()));
        if (!target.isEmpty()) {
            QVERIFY(server.waitForRequests(1));
            QCOMPARE(server.last().target, target);
        }
        // The image arrives and is decoded while events run, so the placeholder has to be waited
        // for.
        QVERIFY(spinUntil([&] { return tile->placeholderText() == shown; }, kPatienceMs));
        // Every request comes from a download the tiles start.
        QCOMPARE(tile->state().result().downloads(), target.isEmpty() ? 0 : 1);
        QCOMPARE(unshown.state().result().downloads(), 0);
        QCOMPARE(server.count(), target.isEmpty() ? 0 : 1);
    }

    void hiddenPhotos()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest& request) {
            // The answer grants catalogue.view and no right to photos.
            if (request.target == "/api/access")
                return ScriptedAnswer::json(200, R"({"permissions":{"catalogue.view":true}})");
            return ScriptedAnswer::bytes(pngOf(Qt::red));
        });
        SalesApi api(server.origin());
        // The access answer has to be in before the tile is made. The other scripted cases never
        // ask for it, and their photos load.
        QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        // The access request is already counted, so the check below looks for no growth and not
        // for zero.
        const int before = server.count();
        auto tile = shownTile(api, article(R"({"id":"a1","photoVersion":"3"})"));
        QCOMPARE(tile->placeholderText(), QStringLiteral("Photos hidden by owner"));
        QCOMPARE(tile->state().result().downloads(), 0);
        QCOMPARE(server.count(), before);
        saveShot(*tile, QStringLiteral("catalogue_photo_hidden"));
    }

    void redrawFetchesOnlyOnChange()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::bytes(pngOf(Qt::darkGreen)); });
        SalesApi api(server.origin());
        auto tile = shownTile(api, article(R"({"id":"a1","name":"Kurti","photoVersion":"3"})"));
        QVERIFY(spinUntil([&] { return tile->placeholderText().isEmpty(); }, kPatienceMs));
        // A reference, so the counts read below follow each later setArticle. It relies on the
        // tile keeping the same load object throughout.
        auto& load = tile->state().result();
        // Name and stock differ, but article, photo and version are the same, so the drawn photo
        // stays and no download starts.
        tile->setArticle(article(R"({"id":"a1","name":"Kurti, renamed","photoVersion":"3","stock":{}})"));
        QCOMPARE(load.downloads(), 1);
        QVERIFY(tile->placeholderText().isEmpty());
        tile->setArticle(article(R"({"id":"a1","photoVersion":"4"})"));
        QCOMPARE(load.downloads(), 2);
        // Version 4 is the same as before, but it belongs to another article, so it is another
        // photo.
        tile->setArticle(article(R"({"id":"a2","photoVersion":"4"})"));
        QCOMPARE(load.downloads(), 3);
        // Article and version both stay. Moving from the main photo to the listed p1 is enough for
        // a new download.
        tile->setArticle(article(R"({"id":"a2","photos":[{"id":"p1","version":"4"}]})"));
        QCOMPARE(load.downloads(), 4);
        QCOMPARE(*tile->state().leadPhotoId(), QStringLiteral("p1"));
        tile->setArticle(article(R"({"id":"a2"})"));
        QCOMPARE(tile->placeholderText(), QStringLiteral("No photo yet"));
        // Each change was a different photo: a1 at 3 and 4, a2's main photo and its listed photo.
        QVERIFY(spinUntil([&] { return server.count() == 4; }, kPatienceMs));
    }

    void failureAndRetry_data()
    {
        QTest::addColumn<bool>("undecodable");
        QTest::newRow("service failure") << false;
        QTest::newRow("not an image") << true;
    }

    void failureAndRetry()
    {
        QFETCH(bool, undecodable);
        ScriptableServer server;
        // Captured by reference, so clearing it later changes the answers without a new handler.
        bool broken = true;
        server.setHandler([&broken, undecodable](const ReceivedRequest&) {
            if (!broken) return ScriptedAnswer::bytes(pngOf(Qt::darkGreen));
            return undecodable ? ScriptedAnswer::bytes("not a photo") : ScriptedAnswer::json(500, R"({"error":"x"})");
        });
        SalesApi api(server.origin());
        auto tile = shownTile(api, article(R"({"id":"a1","photoVersion":"3"})"));
        QVERIFY(spinUntil([&] { return tile->placeholderText() == QString::fromUtf8(kRetry); }, kPatienceMs));
        if (!undecodable) saveShot(*tile, QStringLiteral("catalogue_photo_retry"));
        broken = false;
        // A click on the failed tile starts a second download.
        QTest::mouseClick(tile.get(), Qt::LeftButton);
        if (undecodable) {
            // Bytes that arrived are the photo at that version: asking again gives the same bytes.
            QVERIFY(spinUntil([&] { return tile->placeholderText() == QString::fromUtf8(kRetry); }, kPatienceMs));
            QCOMPARE(tile->state().result().downloads(), 2);
            return;
        }
        // Checked without running the event loop, so the loading text must be set during the click
        // itself.
        QCOMPARE(tile->placeholderText(), QStringLiteral("Loading photo…"));
        QVERIFY(spinUntil([&] { return tile->placeholderText().isEmpty(); }, kPatienceMs));
    }

    void laterResultOfAReplacedFetchIsIgnored()
    {
        ScriptableServer server;
        // Version 4 answers blue and any other red. Every answer is held until released, which
        // lets the test choose the order in which they arrive.
        server.setHandler([](const ReceivedRequest& request) {
            auto answer = ScriptedAnswer::bytes(pngOf(request.target.endsWith("=4") ? Qt::blue : Qt::red));
            answer.held = true;
            return answer;
        });
        SalesApi api(server.origin());
        auto tile = shownTile(api, article(R"({"id":"a1","photoVersion":"3"})"));
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(tile->placeholderText(), QStringLiteral("Loading photo…"));
        saveShot(*tile, QStringLiteral("catalogue_photo_loading"));
        tile->setArticle(article(R"({"id":"a1","photoVersion":"4"})"));
        QVERIFY(server.waitForRequests(2));
        // Requests are numbered from 0 in order of arrival, so the newer photo is let through
        // first and the replaced one, number 0, comes late.
        server.release(1);
        QVERIFY(spinUntil([&] { return tile->placeholderText().isEmpty(); }, kPatienceMs));
        server.release(0);
        // Asked for again, the old photo joins its download or finds it kept: either way its
        // answer has been dealt with once this ask is answered, and nothing more was sent.
        QVERIFY(settle(api.photoVersion(QStringLiteral("a1"), QStringLiteral("3")), kPatienceMs).ok());
        QCOMPARE(server.count(), 2);
        // A decode it might have set off has ended and been delivered.
        QThreadPool::globalInstance()->waitForDone();
        deliverPosted();
        const QImage image = grabImage(*tile);
        // The middle of the 160 by 160 tile must be blue, the colour of version 4; red would mean
        // that the replaced fetch had won.
        QVERIFY(near(image.pixel(80, 80), qRgb(0, 0, 255)));
    }

    // Cards and the detail panel's tile against the demo articles of the stand-in.
    void demoArticles()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(), qPrintable(demo.failure()));
        StandInService& service = demo.service();
        SalesApi& api = demo.api();
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        // The pointers do not own the tiles; row is their parent and deletes them. row is declared
        // after demo, so the tiles go before the api they use.
        std::vector<CataloguePhoto*> tiles;
        for (const auto* id : {"itm-0001", "itm-0002", "itm-0003"}) {
            const auto stored = service.storedArticle(QString::fromLatin1(id));
            QVERIFY(stored.has_value());
            tiles.push_back(new CataloguePhoto(api, *stored, &row));
        }
        // Has no photo and must stay last, because the wait below leaves out the final entry and
        // back() is expected to show the empty text.
        tiles.push_back(new CataloguePhoto(api, article(R"({"id":"itm-9999"})"), &row));
        for (auto* tile : tiles) {
            tile->setFixedSize(180, 180);
            layout->addWidget(tile);
        }
        // The loop above has already checked that itm-0001 is stored, so the optional can be read
        // directly. At 900 pixels this tile is wider than the decode limit checked below.
        auto* wide = new CataloguePhoto(api, *service.storedArticle(QStringLiteral("itm-0001")), &row);
        wide->setFixedSize(900, 280);
        layout->addWidget(wide);
        row.show();
        QVERIFY(spinUntil([&] {
            return std::all_of(tiles.begin(), tiles.end() - 1, [](auto* tile) { return tile->placeholderText().isEmpty(); })
                   && wide->placeholderText().isEmpty();
        }, kPatienceMs));
        QCOMPARE(tiles.back()->placeholderText(), QStringLiteral("No photo yet"));
        // Decoded no wider than 600 pixels, whatever the tile's width.
        QVERIFY(wide->state().result().pixmap().width() <= 600);
        saveShot(row, QStringLiteral("catalogue_photo_tiles"));
    }
};

// Tiles are shown, clicked and grabbed, so the program needs a full QApplication.
QTEST_MAIN(TestArticlePhotoTile)
#include "test_article_photo_tile.moc"
