// An article's photo list and the photo tile, against scripted answers and the real stand-in.
#include "api/sales_api.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/item_photos.h"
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

// With the defaults an 80 x 60 photo decodes to 60 x 60: cover takes the largest square the photo
// holds and does not enlarge it to 96.
ThumbLook square(qreal side = 96, PhotoFit fit = PhotoFit::cover)
{
    return {.fit = fit, .width = side, .height = side, .radius = 12};
}

// Reads the drawn widget rather than the tile's state, so a test sees what a user would. One pixel
// is enough because the test photos are a single colour, and the middle stays clear of the rounded
// corners.
QRgb centre(ItemPhotoThumb& tile)
{
    const QImage image = grabImage(tile);
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Every photo request answers with a PNG coloured by the version in its query.
ScriptableServer::Handler colouredByVersion(bool* down = nullptr)
{
    // The pointer is captured, not the bool it points to, so a test can flip its flag between two
    // requests. That bool has to outlive the handler; a null pointer means the server is never
    // down.
    return [down](const ReceivedRequest& request) {
        if (down && *down) return ScriptedAnswer::json(503, R"({"error":"down"})");
        // Version 4 comes out blue and any other version red, so the colour in a tile tells which
        // version it shows.
        const bool four = request.target.endsWith("version=4");
        return ScriptedAnswer::bytes(solidPng(four ? QColor(Qt::blue) : QColor(Qt::red)));
    };
}

}  // namespace

class TestItemPhotos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }
    // Runs before every test function and data row. Several tests ask for article a1, photo p1,
    // version 3, and a picture left over from one could fill a tile in the next without the
    // request that test counts.
    void init() { PhotoLoad::clearDecodedCache(); }

    void photosList_data()
    {
        QTest::addColumn<QByteArray>("article");
        QTest::addColumn<QByteArray>("expected");
        // The entry made up for an article that has only a main photo. Its version is text even
        // where the article gives the number 17.
        const QByteArray primary = R"([{"id":"primary","version":"17","label":"Primary","primary":true,"position":0}])";
        QTest::newRow("main photo only") << QByteArray(R"({"photoVersion":17})") << primary;
        // An empty list counts as no list, and the spaces around the version are trimmed: " 17 "
        // becomes "17".
        QTest::newRow("empty list, text version") << QByteArray(R"({"photos":[],"photoVersion":" 17 "})") << primary;
        QTest::newRow("null version") << QByteArray(R"({"photoVersion":null})") << QByteArray("[]");
        QTest::newRow("missing version") << QByteArray(R"({"name":"A"})") << QByteArray("[]");
        QTest::newRow("blank version") << QByteArray(R"({"photos":null,"photoVersion":"   "})") << QByteArray("[]");
        // Listed entries pass through untouched: p2 gains no version, and photoVersion 9 adds no
        // primary entry beside them.
        QTest::newRow("listed photos win")
            << QByteArray(R"({"photoVersion":"9","photos":[{"id":"p1","version":"2"},{"id":"p2","label":"Blue"}]})")
            << QByteArray(R"([{"id":"p1","version":"2"},{"id":"p2","label":"Blue"}])");
        // A value of the wrong type is treated like a missing list, so the main photo is still
        // found through photoVersion.
        QTest::newRow("photos not a list") << QByteArray(R"({"photoVersion":"5","photos":"x"})")
                                           << QByteArray(R"([{"id":"primary","version":"5","label":"Primary","primary":true,"position":0}])");
        QTest::newRow("not a record") << QByteArray("[1]") << QByteArray("[]");
    }

    void photosList()
    {
        QFETCH(QByteArray, article);
        QFETCH(QByteArray, expected);
        const auto list = itemPhotosList(Json::parse(article.toStdString()));
        // Both sides go through the same dump, so the spacing of the JSON in the rows has no
        // influence.
        QCOMPARE(Json(list).dump(), Json::parse(expected.toStdString()).dump());
    }

    void decodeSizes_data()
    {
        QTest::addColumn<QSize>("target");
        // The fit travels as an int, which Qt's test data can hold without registering the enum,
        // and is cast back in the test.
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("decoded");  // of an 80 x 60 photo
        QTest::newRow("cover crops to the box") << QSize(40, 40) << int(PhotoFit::cover) << QSize(40, 40);
        // The longer side decides: 40 / 80 halves the photo, so 60 becomes 30.
        QTest::newRow("contain fits inside") << QSize(40, 40) << int(PhotoFit::contain) << QSize(40, 30);
        // A square cut from 80 x 60 can be at most 60 x 60; the 200 x 200 box does not stretch it.
        QTest::newRow("cover never enlarges") << QSize(200, 200) << int(PhotoFit::cover) << QSize(60, 60);
        QTest::newRow("contain never enlarges") << QSize(200, 200) << int(PhotoFit::contain) << QSize(80, 60);
        // One zero side is enough to get a null image, whose size is 0 x 0.
        QTest::newRow("no size") << QSize(0, 40) << int(PhotoFit::cover) << QSize(0, 0);
    }

    void decodeSizes()
    {
        QFETCH(QSize, target);
        QFETCH(int, fit);
        QFETCH(QSize, decoded);
        const QImage image = decodePhoto(solidPng(Qt::red), target, PhotoFit(fit));
        QCOMPARE(image.size(), decoded);
        // Bytes that are no image give a null image whatever the target and the fit.
        QVERIFY(decodePhoto("not a photo", target, PhotoFit(fit)).isNull());
    }

    // The tile through its states against the demo articles of the stand-in.
    void tileAgainstStandIn()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(), qPrintable(demo.failure()));
        StandInService& service = demo.service();
        SalesApi& api = demo.api();
        const auto stored = service.storedArticle(QStringLiteral("itm-0001"));
        QVERIFY(stored.has_value());
        const auto photos = itemPhotosList(*stored);
        // A main and an extra photo at least, so that the tiles below cover more than one entry.
        QVERIFY(photos.size() >= 2);

        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        std::vector<ItemPhotoThumb*> tiles;
        for (const auto& entry : photos)
            tiles.push_back(new ItemPhotoThumb(api, {QStringLiteral("itm-0001"), qs(jsonText(entry["id"])),
                                                     qs(jsonText(entry["version"]))}, square(), &strip));
        // This tile has no photo id, only the article's photoVersion, which is how the main photo
        // is asked for without going through the list.
        const auto mainVersion = qs(stringAt(*stored, "photoVersion"));
        tiles.push_back(new ItemPhotoThumb(api, {QStringLiteral("itm-0001"), QString(), mainVersion}, square(), &strip));
        // A version the service does not hold. This tile must stay last, since the checks below
        // pick it out with tiles.back().
        tiles.push_back(new ItemPhotoThumb(api, {QStringLiteral("itm-0001"), QStringLiteral("photo-2"),
                                                 QStringLiteral("000000000000")}, square(), &strip));
        for (auto* tile : tiles) row->addWidget(tile);
        strip.show();
        // Checked before spinUntil lets any answer in; later the spinner may already be gone.
        QCOMPARE(tiles.front()->shown(), ItemPhotoThumb::Shown::spinner);
        saveShot(strip, QStringLiteral("item_photo_thumbs_loading"));
        // Waits for every tile to leave the spinner, whether for a photo or for Retry, so a failed
        // load ends the wait too and is caught by the comparisons below.
        QVERIFY(spinUntil([&] {
            return std::all_of(tiles.begin(), tiles.end(),
                               [](auto* tile) { return tile->shown() != ItemPhotoThumb::Shown::spinner; });
        }, kPatienceMs));
        // Stops before the last tile. Writing i + 1 on the left also avoids size() - 1, which
        // would wrap around for an empty vector.
        for (size_t i = 0; i + 1 < tiles.size(); ++i) QCOMPARE(tiles[i]->shown(), ItemPhotoThumb::Shown::photo);
        // An old version of a photo is gone from the service.
        QCOMPARE(tiles.back()->shown(), ItemPhotoThumb::Shown::retry);
        saveShot(strip, QStringLiteral("item_photo_thumbs"));
    }

    void mainPhotoByEitherId()
    {
        ScriptableServer server;
        server.setHandler(colouredByVersion());
        SalesApi api(server.origin());
        // Neither tile is ever shown: the load starts with construction, not with the first paint.
        // Both are made before the events run, so the second asks while the first one's answer is
        // still outstanding.
        ItemPhotoThumb empty(api, {QStringLiteral("a1"), QString(), QStringLiteral("3")}, square());
        ItemPhotoThumb primary(api, {QStringLiteral("a1"), QStringLiteral("primary"), QStringLiteral("3")}, square());
        QVERIFY(spinUntil([&] { return empty.shown() == ItemPhotoThumb::Shown::photo &&
                                       primary.shown() == ItemPhotoThumb::Shown::photo; }, kPatienceMs));
        // An empty id and "primary" lead to the same address, which names no photo id, and the two
        // tiles share one request.
        QCOMPARE(server.count(), 1);
        QCOMPARE(server.last().target, QByteArray("/api/catalogue/items/a1/photo?version=3"));
        // One decode serves both tiles.
        QCOMPARE(empty.state().result().pixmap().cacheKey(), primary.state().result().pixmap().cacheKey());
    }

    void rebuildLoadsOnlyOnChange()
    {
        ScriptableServer server;
        bool hold = false;
        // The flag is read at each request, so setting it later holds back only the answers to
        // requests that arrive after that.
        server.setHandler([&hold](const ReceivedRequest& request) {
            auto answer = colouredByVersion()(request);
            answer.held = hold;
            return answer;
        });
        SalesApi api(server.origin());
        ItemPhotoThumb tile(api, {QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")}, square());
        tile.show();
        QVERIFY(spinUntil([&] { return tile.shown() == ItemPhotoThumb::Shown::photo; }, kPatienceMs));
        QVERIFY(near(centre(tile), qRgb(255, 0, 0)));

        // The same photo again must change nothing; the download and request counts further down
        // would show a second load.
        tile.setPhoto({QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")});
        QCOMPARE(tile.state().result().pixmap().size(), QSize(60, 60));
        tile.setLook(square(120, PhotoFit::contain));
        // The new look is decoded from the kept bytes once the size settles, without a download.
        QVERIFY(spinUntil([&] { return tile.state().result().pixmap().size() == QSize(80, 60); }, kPatienceMs));
        QCOMPARE(tile.state().result().downloads(), 1);
        QCOMPARE(server.count(), 1);

        // Set before the version changes, so the answer for version 4 cannot slip through and the
        // waiting state can be looked at.
        hold = true;
        tile.setPhoto({QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("4")});
        QVERIFY(server.waitForRequests(2));
        // The old photo stays until the new one is there.
        QCOMPARE(tile.shown(), ItemPhotoThumb::Shown::photo);
        QVERIFY(near(centre(tile), qRgb(255, 0, 0)));
        // Requests are numbered from 0, so this lets go the answer for version 4.
        server.release(1);
        QVERIFY(spinUntil([&] { return near(centre(tile), qRgb(0, 0, 255)); }, kPatienceMs));
        QCOMPARE(tile.state().result().downloads(), 2);
    }

    void retryAfterFailure()
    {
        ScriptableServer server;
        bool down = true;
        // The handler keeps the address of down, so the assignments below change how the next
        // request is answered.
        server.setHandler(colouredByVersion(&down));
        SalesApi api(server.origin());
        QWidget frame;
        auto* row = new QHBoxLayout(&frame);
        auto* tile = new ItemPhotoThumb(api, {QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")},
                                        square(), &frame);
        row->addWidget(tile);
        frame.show();
        QVERIFY(spinUntil([&] { return tile->shown() == ItemPhotoThumb::Shown::retry; }, kPatienceMs));
        saveShot(*tile, QStringLiteral("item_photo_thumb_retry"));
        // Still down: the Retry box stays, with no spinner in between.
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(tile->shown(), ItemPhotoThumb::Shown::retry);
        // Both conditions are needed: two downloads show that the click started a new one, and
        // loading() shows that it has ended. The tile's Retry state alone was already true before
        // the click.
        QVERIFY(spinUntil([&] { return tile->state().result().downloads() == 2 && !tile->state().result().loading(); }, kPatienceMs));
        QCOMPARE(tile->shown(), ItemPhotoThumb::Shown::retry);
        // Has to come before the click, which sends the request straight away.
        down = false;
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return tile->shown() == ItemPhotoThumb::Shown::photo; }, kPatienceMs));
    }

    void failuresShowRetry_data()
    {
        QTest::addColumn<QByteArray>("answer");  // "hidden" for a user without photo rights
        QTest::newRow("not an image") << QByteArray("garbage bytes");
        QTest::newRow("hidden from the user") << QByteArray("hidden");
    }

    void failuresShowRetry()
    {
        QFETCH(QByteArray, answer);
        ScriptableServer server;
        server.setHandler([answer](const ReceivedRequest& request) {
            // The rights listed here leave out those for photos, so a client that has read them
            // knows it may not ask for any.
            if (request.target == "/api/access")
                return ScriptedAnswer::json(200, R"({"permissions":{"catalogue.view":true}})");
            return ScriptedAnswer::bytes(answer);
        });
        SalesApi api(server.origin());
        // The client must have received its rights before the tile is made, or it would send the
        // photo request.
        if (answer == "hidden") QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        // Taken after the access call, so the difference below counts photo requests only: none
        // when the photo is hidden, and exactly one for the garbage bytes, as a failed decode is
        // not followed by another download.
        const int before = server.count();
        ItemPhotoThumb tile(api, {QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")}, square());
        QVERIFY(spinUntil([&] { return tile.shown() == ItemPhotoThumb::Shown::retry; }, kPatienceMs));
        QCOMPARE(server.count() - before, answer == "hidden" ? 0 : 1);
    }

    // A late answer of a replaced download never replaces the newer photo.
    void replacedDownloadIsIgnored()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest& request) {
            auto answer = colouredByVersion()(request);
            // Both answers are held, which leaves their order to the test: the newer one is let go
            // first, then the older.
            answer.held = true;
            return answer;
        });
        SalesApi api(server.origin());
        ItemPhotoThumb tile(api, {QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")}, square());
        tile.show();
        // Without this wait the request for version 3 might not be number 0, and the release calls
        // below would free the wrong answers.
        QVERIFY(server.waitForRequests(1));
        tile.setPhoto({QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("4")});
        QVERIFY(server.waitForRequests(2));
        server.release(1);
        QVERIFY(spinUntil([&] { return tile.shown() == ItemPhotoThumb::Shown::photo; }, kPatienceMs));
        server.release(0);
        // Asked for again, the old photo joins its download or finds it kept: either way its
        // answer has been dealt with once this ask is answered, and nothing more was sent.
        QVERIFY(settle(api.itemPhoto(QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral("3")), kPatienceMs).ok());
        QCOMPARE(server.count(), 2);
        // A decode it might have set off has ended and been delivered.
        QThreadPool::globalInstance()->waitForDone();
        // The pool must be idle first: a worker's result reaches the tile as a posted event, so
        // delivering earlier could miss it.
        deliverPosted();
        QVERIFY(near(centre(tile), qRgb(0, 0, 255)));
    }
};

QTEST_MAIN(TestItemPhotos)
#include "test_item_photos.moc"
