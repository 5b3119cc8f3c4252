// Sharing package folders on a real temporary data root: the files of an article with several
// photos and their cards, photo extensions by their first bytes, text-only articles in both modes,
// the captions file, shares refused before anything is created (status, numbers, missing photos,
// an unreadable photo for the PDF), a failure while writing a card or drawing one leaving nothing
// behind, two exports at once, cards answered from the dialog's cache the second time, and a
// package of demo photos fetched from the stand-in.
#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/values.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_package.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/solid_png.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The tests compare these texts with the whole outcome message, so a change of wording in the
// export code has to be made here too.
const QString kNotApproved = QStringLiteral("Review and approve the catalogue before exporting.");
const QString kPhotoMissing = QStringLiteral("A reviewed photo is missing. Review the selection again.");
const QString kBadNumber =
    QStringLiteral("An article of this share has no number from 1 to 50. Approve the selection again.");
const QString kRepeatedNumber =
    QStringLiteral("Two articles of this share have the same number. Approve the selection again.");

// Encodes a flat picture in memory. Different colours give different bytes, which is how the tests
// tell one photo from another in a package or a cache key.
QByteArray jpeg(QColor colour, QSize size = {320, 240})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A photo that compresses badly, so its card is large.
QByteArray noisyPng(QSize size)
{
    // Random pixels leave PNG nothing to squeeze, so the file stays near three bytes a pixel: 900
    // by 900 gives about 2.4 million bytes.
    QImage image(size, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < size.height(); ++y) {
        // scanLine gives the row's own memory, so pixels are set without a call for each. The cast
        // fits because Format_RGB32 keeps one QRgb per pixel, and 0xFF000000 fills the top byte
        // that this format expects to be set.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = 0xFF000000 | random->bounded(0x1000000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a text-only article whose id follows from its number, so article(7) is "itm-7", the name
// its photos must be filed under. The fields of extra are laid over the defaults.
Json article(int number, const char* extra = "{}")
{
    Json entry = {{"id", "itm-" + std::to_string(number)},
                  {"number", number},
                  {"caption", "Item " + std::to_string(number) + " · Rayon kurti"},
                  {"details", jsonLiteral("[{'label':'Name','value':'Rayon Kurti'},{'label':'Sizes','value':'S, M, L'}]")},
                  {"photos", Json::array()},
                  {"photoVersion", ""}};
    const Json changes = jsonLiteral(extra);
    // The merge is shallow: a 'photos' list in extra replaces the empty one whole, and fields it
    // does not name keep their defaults.
    for (const auto& [key, value] : changes.items()) entry[key] = value;
    return entry;
}

// Wraps the articles in a share that passes the status check. Tests of refusals change or erase
// the status afterwards.
Json share(Json items)
{
    Json record = jsonLiteral("{'id':'sh-1','status':'approved','workspace':'Ruchi Textiles','approvedAt':'2026-12-30T10:00:00Z',"
                              "'customer':{'id':'c1','company':'Meena Fabrics'}}");
    record["items"] = std::move(items);
    return record;
}

// Asks for the project root at each call instead of keeping it, because init() moves the root for
// each test.
QString sharesRoot()
{
    return projectRoot() + QStringLiteral("/outputs/catalogue-shares");
}

// Sorting by name gives a fixed order, so a whole list can be compared and an extra file fails the
// test as surely as a missing one. A dash sorts before a dot, hence "07-2-card.png" before
// "07-2.jpg".
QStringList packageFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A file that cannot be opened reads as no bytes, which then shows up in the caller's comparison
// with the content it expects.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs one export to its end. The default renderer is made anew at each call, so no card cached by
// an earlier export is reused; tests that look into the cache or count drawings pass their own and
// keep hold of it.
TaskOutcome<QString> exported(const Json& record, const SharePhotoBytes& photos, bool cards, bool pdf,
                              std::shared_ptr<CatalogueCardRenderer> renderer = std::make_shared<CatalogueCardRenderer>())
{
    return settle(exportCatalogueShare(record, photos, cards, pdf, std::move(renderer)), 120000);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around each row, so rows do not see each other's
// packages.
class TestSharePackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST)); }

    // The new root is in place before the remembered path is dropped, so the next call of
    // projectRoot() looks it up with the new root already there.
    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        forgetProjectRoot();
    }
    // Qt Test calls this after a failed test as well, so a check that returns early does not hand
    // its data root on to the next test.
    void cleanup()
    {
        m_root.reset();
        forgetProjectRoot();
    }

    void articleWithTwoPhotosGetsTwoCardsAndItsPhotos()
    {
        const QByteArray first = jpeg(Qt::red);
        const QByteArray second = jpeg(Qt::blue);
        // The spaces around Navy are deliberate: the card's record further down expects the label
        // without them.
        const Json entry = article(7, "{'photos':[{'photoId':'primary','version':'v1','label':'Red'},"
                                      "{'photoId':'ph-2','version':'v2','label':' Navy '}]}");
        // The first photo is filed under the bare article id, although it has a photoId of its
        // own; the second needs the article id, two colons and its photoId.
        const SharePhotoBytes photos{{QStringLiteral("itm-7"), first}, {QStringLiteral("itm-7::ph-2"), second}};
        auto renderer = std::make_shared<CatalogueCardRenderer>();

        const auto outcome = exported(share(Json::array({entry})), photos, true, false, renderer);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        const QString folder = *outcome.value;
        // The name ends in 36 characters of lower-case hexadecimal and dashes after the 13 digits.
        // The anchors at both ends rule out any prefix or suffix left on it.
        QVERIFY(QRegularExpression(QStringLiteral("^Catalogue-\\d{13}-[0-9a-f-]{36}$"))
                    .match(QFileInfo(folder).fileName())
                    .hasMatch());
        QCOMPARE(QFileInfo(folder).path(), sharesRoot());
        // Only the finished folder may stand in the shares root; a visible working folder left
        // beside it would fail here.
        QCOMPARE(QDir(sharesRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(folder).fileName()});
        // The number is padded to two digits, and the first photo takes no suffix while the second
        // takes "-2", for the photo and its card alike.
        QCOMPARE(packageFiles(folder), (QStringList{"07-2-card.png", "07-2.jpg", "07-card.png", "07.jpg", "07.txt",
                                                    "Captions.txt"}));
        // The photos arrive byte for byte; a photo encoded again would differ even if it looked
        // the same.
        QCOMPARE(fileBytes(folder + "/07.jpg"), first);
        QCOMPARE(fileBytes(folder + "/07-2.jpg"), second);
        QCOMPARE(fileBytes(folder + "/07.txt"), QByteArray("Item 7 · Rayon kurti"));

        // The second photo's card ends with its trimmed label; the first shows the article's details.
        Json firstCard = entry;
        // The cache key is made from a record and the photo's bytes, so the test rebuilds the
        // record as the export has to hand it over: the photo's id and version set on the article,
        // and its label as one more detail at the end.
        firstCard["photoId"] = "primary";
        firstCard["photoVersion"] = "v1";
        firstCard["details"].push_back({{"label", "Colour / Photo"}, {"value", "Red"}});
        Json secondCard = entry;
        secondCard["photoId"] = "ph-2";
        secondCard["photoVersion"] = "v2";
        secondCard["details"].push_back({{"label", "Colour / Photo"}, {"value", "Navy"}});
        // One entry for each of the two photos, so no card was drawn for the article as a whole.
        QCOMPARE(renderer->size(), 2);
        QCOMPARE(*renderer->cached(CatalogueCardRenderer::cacheKey(firstCard, first)), fileBytes(folder + "/07-card.png"));
        QCOMPARE(*renderer->cached(CatalogueCardRenderer::cacheKey(secondCard, second)),
                 fileBytes(folder + "/07-2-card.png"));
        const QImage card = QImage::fromData(fileBytes(folder + "/07-2-card.png"));
        QCOMPARE(card.width(), 1080);
        saveShot(card, QStringLiteral("catalogue-card-second-photo"));
    }

    // With a single photo, its label must not become a detail on the card, though 'Olive' is given
    // here.
    void oneLabelledPhotoGetsNoColourLine()
    {
        const QByteArray photo = jpeg(Qt::darkGreen);
        const Json entry = article(2, "{'photos':[{'photoId':'primary','version':'v9','label':'Olive'}]}");
        auto renderer = std::make_shared<CatalogueCardRenderer>();
        // Here the first photo is filed under its full key. Together with the test before, this
        // shows that both forms are found.
        const auto outcome = exported(share(Json::array({entry})), {{QStringLiteral("itm-2::primary"), photo}}, true,
                                      false, renderer);
        QVERIFY(outcome.ok());
        // The expected record gets the id and version but no further detail. Had the export added
        // a colour line, the key would differ and the lookup below would find nothing.
        Json expected = entry;
        expected["photoId"] = "primary";
        expected["photoVersion"] = "v9";
        QVERIFY(renderer->cached(CatalogueCardRenderer::cacheKey(expected, photo)));
        QCOMPARE(packageFiles(*outcome.value), (QStringList{"02-card.png", "02.jpg", "02.txt", "Captions.txt"}));
    }

    // An empty photo list with a photoVersion still means one photo, the main one, looked up under
    // the bare article id. Its bytes are PNG, so the copy is "12.png" beside "12-card.png".
    void mainPhotoStandsInWhenThereIsNoPhotoList()
    {
        const QByteArray photo = solidPng(Qt::yellow);
        const Json entry = article(12, "{'photoVersion':'pv-3'}");
        const auto outcome = exported(share(Json::array({entry})), {{QStringLiteral("itm-12"), photo}}, true, false);
        QVERIFY(outcome.ok());
        QCOMPARE(packageFiles(*outcome.value), (QStringList{"12-card.png", "12.png", "12.txt", "Captions.txt"}));
    }

    // Taken together, the rows ask for .png when there are at least four bytes and the first two
    // are those of a PNG. Whatever else comes in, even a PNG start cut to three bytes, becomes
    // .jpg.
    void photoExtensionFollowsTheFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("file");
        QTest::newRow("three bytes") << QByteArray("\x89PN", 3) << "01.jpg";
        QTest::newRow("jpeg start") << QByteArray("\xFF\xD8\xFF\xE0rest") << "01.jpg";
        QTest::newRow("png start") << QByteArray("\x89PNG\r\n") << "01.png";
        QTest::newRow("two bytes of png, four long") << QByteArray("\x89Pxx") << "01.png";
    }
    void photoExtensionFollowsTheFirstBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, file);
        const Json entry = article(1, "{'photos':[{'photoId':'p1','version':'v1','label':''}]}");
        // Neither cards nor the PDF: the photo is written as it came, never decoded.
        const auto outcome = exported(share(Json::array({entry})), {{QStringLiteral("itm-1::p1"), bytes}}, false, false);
        QVERIFY(outcome.ok());
        // The photo comes first in the sorted list under either extension, as j and p both sort
        // before t.
        QCOMPARE(packageFiles(*outcome.value), (QStringList{file, "01.txt", "Captions.txt"}));
        QCOMPARE(fileBytes(*outcome.value + "/" + file), bytes);
    }

    // The same record is exported twice into one data root, first with cards and then with the
    // PDF. The two lists show that each mode leaves out the other's files and that captions are
    // written in both.
    void textOnlyArticleInBothModes()
    {
        const Json record = share(Json::array({article(4)}));
        const auto manual = exported(record, {}, true, false);
        QVERIFY(manual.ok());
        QCOMPARE(packageFiles(*manual.value), (QStringList{"04-card.png", "04.txt", "Captions.txt"}));
        // Decoding the card shows that an article without a photo still gets a real picture and
        // not an empty file.
        QVERIFY(!QImage::fromData(fileBytes(*manual.value + "/04-card.png")).isNull());

        const auto files = exported(record, {}, false, true);
        QVERIFY(files.ok());
        QCOMPARE(packageFiles(*files.value), (QStringList{"04.txt", "Captions.txt", "Catalogue.pdf"}));
        QVERIFY(fileBytes(*files.value + "/Catalogue.pdf").startsWith("%PDF-"));
        // A second export of the same share makes a folder of its own and does not write over the
        // first.
        QVERIFY(*files.value != *manual.value);
    }

    void captionsAreJoinedByABlankLine()
    {
        Json items = Json::array();
        for (const char* caption : {"A", "B", "C"}) {
            // The size is read before the article is added, so the numbers run 1, 2, 3.
            Json entry = article(int(items.size()) + 1);
            entry["caption"] = caption;
            items.push_back(entry);
        }
        const auto outcome = exported(share(items), {}, false, false);
        QVERIFY(outcome.ok());
        // The blank line stands between captions only: nothing follows the last one, so the file
        // is exactly seven bytes.
        QCOMPARE(fileBytes(*outcome.value + "/Captions.txt"), QByteArray("A\n\nB\n\nC"));
        QCOMPARE(fileBytes(*outcome.value + "/02.txt"), QByteArray("B"));

        // Hindi captions are written as UTF-8 without a byte-order mark.
        Json hindi = article(1);
        hindi["caption"] = "लाल सूती चादर · Item 1";
        const auto written = exported(share(Json::array({hindi})), {}, true, false);
        QVERIFY(written.ok());
        QCOMPARE(QString::fromUtf8(fileBytes(*written.value + "/01.txt")), QStringLiteral("लाल सूती चादर · Item 1"));
        QVERIFY(!fileBytes(*written.value + "/Captions.txt").startsWith("\xEF\xBB\xBF"));
    }

    // An empty status stands for a record with no status at all. The cards column also picks the
    // mode, as the test asks for the PDF whenever it is false.
    void refusedBeforeAnythingIsCreated_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<QString>("message");
        // This article is text only and correctly numbered, so in the rows that use it the status
        // alone can cause the refusal.
        const QString one = QStringLiteral("[{'id':'a','number':1,'caption':'A'}]");
        QTest::newRow("no status") << one << QString() << true << kNotApproved;
        QTest::newRow("draft") << one << "draft" << true << kNotApproved;
        QTest::newRow("confirmed") << one << "confirmed" << false << kNotApproved;
        QTest::newRow("number 0") << "[{'id':'a','number':0}]" << "approved" << true << kBadNumber;
        QTest::newRow("number 51") << "[{'id':'a','number':51}]" << "approved" << true << kBadNumber;
        // The status 'prepared' gets past the status check, since the message expected here is the
        // one about numbers.
        QTest::newRow("negative") << "[{'id':'a','number':-3}]" << "prepared" << true << kBadNumber;
        QTest::newRow("fraction") << "[{'id':'a','number':7.5}]" << "approved" << true << kBadNumber;
        QTest::newRow("number as text") << "[{'id':'a','number':'7'}]" << "approved" << true << kBadNumber;
        // The number goes into file names, so text that looks like a path has to be refused like
        // any other text.
        QTest::newRow("path in number") << "[{'id':'a','number':'../../x'}]" << "approved" << false << kBadNumber;
        QTest::newRow("no number") << "[{'id':'a'}]" << "approved" << true << kBadNumber;
        QTest::newRow("repeated number") << "[{'id':'a','number':3},{'id':'b','number':3}]" << "approved" << true
                                         << kRepeatedNumber;
        QTest::newRow("photo not reviewed")
            << "[{'id':'a','number':1,'photos':[{'photoId':'p9','version':'v'}]}]" << "approved" << true << kPhotoMissing;
        // The id 'b' matters: the test supplies a photo under "b", which serves for p1, so the
        // refusal must come from p2, for which "b::p2" would be needed.
        QTest::newRow("second photo not reviewed")
            << "[{'id':'b','number':1,'photos':[{'photoId':'p1','version':'v'},{'photoId':'p2','version':'v'}]}]"
            << "approved" << false << kPhotoMissing;
        QTest::newRow("main photo not reviewed") << "[{'id':'z','number':1,'photoVersion':'v4'}]" << "approved" << true
                                                 << kPhotoMissing;
    }
    void refusedBeforeAnythingIsCreated()
    {
        QFETCH(QString, items);
        QFETCH(QString, status);
        QFETCH(bool, cards);
        QFETCH(QString, message);
        Json record = share(jsonLiteral(items.toUtf8().constData()));
        if (status.isEmpty()) record.erase("status");
        else record["status"] = us(status);
        // "b"'s first photo is reviewed under the article's own id, its second is not.
        const SharePhotoBytes photos{{QStringLiteral("b"), jpeg(Qt::red)}};
        // Each row exports either cards or the PDF, never both, so a refusal cannot be owed to the
        // other mode.
        const auto outcome = exported(record, photos, cards, !cards);
        QCOMPARE(outcome.message(), message);
        QCOMPARE(outcome.status(), 0);
        // The check is on the outputs folder, one level above the shares root, so even creating
        // the parent too early fails.
        QVERIFY(!QFileInfo::exists(projectRoot() + QStringLiteral("/outputs")));
        // The call that only returns PDF bytes has to refuse the same records with the same
        // message.
        const auto pdf = settle(catalogueSharePdfBytes(record, photos));
        QCOMPARE(pdf.message(), message);
    }

    // The three bytes "abc" are no picture. The PDF needs the photo decoded, and that has to fail
    // before a folder is made.
    void unreadablePhotoForThePdfCreatesNothing()
    {
        const Json entry = article(1, "{'photos':[{'photoId':'p1','version':'v1'}]}");
        const auto outcome = exported(share(Json::array({entry})), {{QStringLiteral("itm-1::p1"), QByteArray("abc")}},
                                      false, true);
        // The done flag is checked too, so an export that never finished does not pass as one that
        // failed.
        QVERIFY(outcome.done && !outcome.ok());
        QVERIFY(!QFileInfo::exists(projectRoot() + QStringLiteral("/outputs")));
    }

    void failureWhileWritingTheThirdCardLeavesNothingBehind()
    {
        // The disk refuses any file above 1 MB, as a full disk would refuse the next write: the
        // first two cards are small, the third, with its noisy photo, is not.
        const QByteArray noisy = noisyPng({900, 900});
        QVERIFY(noisy.size() < 4 * 1024 * 1024);
        Json items = Json::array({article(1), article(2), article(3, "{'photos':[{'photoId':'n','version':'v1'}]}")});
        const SharePhotoBytes photos{{QStringLiteral("itm-3::n"), noisy}};

        // The limit holds for the whole process, so the old values are kept to be put back after
        // the export.
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        // By default this signal ends the process when a write goes over the limit. Ignored, it
        // lets the write fail with an error that the export can report, so it must be in place
        // before the limit is lowered.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        // Only the soft limit is lowered. The hard one stays, which lets the process raise the
        // soft limit again without special rights.
        limited.rlim_cur = 1024 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const auto outcome = exported(share(items), photos, true, false);
        // Restored before any check, because a failed QVERIFY returns at once and would leave the
        // limit on for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);

        QVERIFY(outcome.done && !outcome.ok());
        // The photo itself is also over 1 MB, so a message naming the card shows that the card is
        // written before the photo.
        QVERIFY2(outcome.message().contains(QStringLiteral("03-card.png")), qPrintable(outcome.message()));
        QCOMPARE(outcome.status(), 0);
        QVERIFY(QFileInfo(sharesRoot()).isDir());
        // Hidden entries are listed too, so a working folder whose name starts with a dot would be
        // found. The shares root itself may stay.
        QCOMPARE(QDir(sharesRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        // With room on the disk the same share is written whole.
        const auto again = exported(share(items), photos, true, false);
        QVERIFY(again.ok());
        // Three cards, three caption files, one photo and Captions.txt make eight.
        QCOMPARE(packageFiles(*again.value).size(), 8);
    }

    void cardThatCannotBeDrawnLeavesNothingBehind()
    {
        Json tooLong = Json::array();
        // Eighty details are far more lines than one card can hold in readable type.
        for (int i = 0; i < 80; ++i) tooLong.push_back({{"label", "Line"}, {"value", std::to_string(i)}});
        Json third = article(3);
        third["details"] = tooLong;
        // The article that fails is third of four, so there are cards before and after it whose
        // work must be dropped as well.
        const auto outcome = exported(share(Json::array({article(1), article(2), third, article(4)})), {}, true, false);
        QCOMPARE(outcome.message(), QStringLiteral("An article has too much text for one readable photo. Shorten its "
                                                   "description or deselect that detail."));
        // A folder that does not exist lists as empty too, so this holds whether or not the export
        // got as far as making the shares root.
        QCOMPARE(QDir(sharesRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void twoExportsAtOnceMakeTwoPackages()
    {
        const Json record = share(Json::array({article(1), article(2)}));
        auto renderer = std::make_shared<CatalogueCardRenderer>();
        // Both exports are started before either is waited for, and they share one renderer, so
        // they can overlap in the cache as well as on the disk.
        auto first = track(exportCatalogueShare(record, {}, true, false, renderer));
        auto second = track(exportCatalogueShare(record, {}, true, false, renderer));
        QVERIFY(spinUntil([&] { return first->done && second->done; }, 120000));
        QVERIFY(first->ok() && second->ok());
        QVERIFY(*first->value != *second->value);
        // Both folders hold the same file names, so neither export took files from the other.
        QCOMPARE(packageFiles(*first->value), packageFiles(*second->value));
        QCOMPARE(QDir(sharesRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }

    void secondExportDrawsNoCardAgain()
    {
        Json items = Json::array();
        SharePhotoBytes photos;
        for (int n = 1; n <= 20; ++n) {
            items.push_back(article(n, "{'photos':[{'photoId':'p','version':'v1'}]}"));
            // The hues run from 17 to 340, below the limit of 360, so twenty valid and different
            // colours give twenty different photos.
            photos.insert(QStringLiteral("itm-%1::p").arg(n), jpeg(QColor::fromHsv(n * 17, 200, 200)));
        }
        auto renderer = std::make_shared<CatalogueCardRenderer>();
        const auto first = exported(share(items), photos, true, false, renderer);
        QVERIFY(first.ok());
        QCOMPARE(renderer->drawn(), 20);
        const auto second = exported(share(items), photos, true, false, renderer);
        QVERIFY(second.ok());
        // The count of drawings is still 20 after the second export, so all its cards came from
        // the cache.
        QCOMPARE(renderer->drawn(), 20);
        for (int n = 1; n <= 20; ++n) {
            // The number is padded with zeros to two digits: 7 gives "/07-card.png".
            const QString card = QStringLiteral("/%1-card.png").arg(n, 2, 10, QLatin1Char('0'));
            QCOMPARE(fileBytes(*second.value + card), fileBytes(*first.value + card));
        }
        // Cards drawn side by side are the cards drawn one at a time.
        CatalogueCardRenderer single;
        // Index 6 is article 7. It gets the photo's id and version as the export sets them, and no
        // colour line, as it has a single photo without a label.
        Json record = items[6];
        record["photoId"] = "p";
        record["photoVersion"] = "v1";
        // This renderer has drawn nothing yet, so it cannot answer from a cache and has to draw
        // the card itself.
        const auto alone = settle(single.render(record, photos.value(QStringLiteral("itm-7::p"))));
        QVERIFY(alone.ok());
        QCOMPARE(*alone.value, fileBytes(*first.value + "/07-card.png"));
    }

    void demoPhotosFromTheStandInMakeAPackage()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        const auto page = settle(demo.api().call(QStringLiteral("/catalogue/items?page=0")));
        QVERIFY(page.ok());
        Json items = Json::array();
        SharePhotoBytes photos;
        for (const Json& item : records(*page.value, "items")) {
            const std::string version = stringAt(item, "photoVersion");
            // Articles without a photo are passed over; the loop stops once three with a photo are
            // found.
            if (version.empty()) continue;
            const QString id = qs(jsonText(item["id"]));
            const auto bytes = settle(demo.api().sharePhoto(id, qs(version), QStringLiteral("primary")));
            QVERIFY2(bytes.ok(), qPrintable(bytes.message()));
            // The map takes the id as text, while the article keeps it as it came. With no photo
            // list, the export looks for the main photo under this bare id.
            photos.insert(id, *bytes.value);
            items.push_back({{"id", item["id"]},
                             {"number", int(items.size()) + 1},
                             {"caption", stringAt(item, "name")},
                             {"details", Json::array({{{"label", "Name"}, {"value", stringAt(item, "name")}},
                                                      {{"label", "Code"}, {"value", stringAt(item, "sku")}}})},
                             {"photoVersion", version}});
            if (items.size() == 3) break;
        }
        // Fails here if the demo's first page has fewer than three photos, instead of going on
        // with a smaller package.
        QCOMPARE(items.size(), std::size_t(3));
        const auto outcome = exported(share(items), photos, true, false);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
        const QImage card = QImage::fromData(fileBytes(*outcome.value + "/01-card.png"));
        QCOMPARE(card.width(), 1080);
        saveShot(card, QStringLiteral("catalogue-card-demo-photo"));
    }

private:
    // Null between tests: init() fills it and cleanup() empties it.
    std::unique_ptr<TemporaryDataRoot> m_root;
};

// The class with Q_OBJECT is declared in this .cpp, so its generated .moc has to be included
// below, after the class is known.
QTEST_MAIN(TestSharePackage)
#include "test_share_package.moc"
