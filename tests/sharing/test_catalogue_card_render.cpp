// Catalogue cards as PNG: where the photo goes and at what size for photos large and small, the
// height rule and its limit, cards without a photo or without anything, the detail texts, Hindi
// drawn in the bundled Devanagari font, the card cache and its eviction, the review previews, and
// pictures of a few cards under $NABRU_SHOTS.
#include "api/api_exception.h"
#include "api/data_paths.h"
#include "sharing/cards/card_layout.h"
#include "sharing/cards/catalogue_cards.h"
#include "sharing/cards/share_fonts.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/shots.h"
#include "support/solid_png.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImageReader>
#include <QRawFont>
#include <QtTest>

namespace {

using namespace card_geometry;

// Photos are found on a finished card by this colour alone, so it must differ from the white
// ground, the kBrand band and the text. The card without a photo checks that none of those match
// it.
const QColor kPhotoColour(220, 20, 60);
// Compared word for word with the error's message, both from the layout and from the full
// rendering.
const QString kTooTall = QStringLiteral(
    "An article has too much text for one readable photo. Shorten its description or deselect that detail.");
const QString kNothing =
    QStringLiteral("An article has neither an approved photo nor approved details. Review the selection.");

// Details are passed as single-quoted JSON text, so "[]" gives a card with an empty list. The
// record names a photo by id and version even in tests that pass no photo bytes; the photo is a
// separate argument.
Json card(const char* details = "[{'label':'Name','value':'Rayon Kurti'},{'label':'Sizes','value':'S, M, L'}]")
{
    Json record = jsonLiteral("{'id':'itm-0001','number':3,'photoId':'primary','photoVersion':'v1'}");
    record["details"] = jsonLiteral(details);
    return record;
}

// RGB32 gives four bytes per pixel, which is what lets photoArea and inkIn read scan lines as
// QRgb. Bytes that do not decode give a null image, so callers check isNull or a size.
QImage decoded(const QByteArray& png)
{
    QImage image = QImage::fromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

// Each channel may differ by up to 7, which forgives small changes from scaling but leaves out
// edge pixels blended strongly with the white ground.
bool isPhotoColour(QRgb pixel)
{
    return qAbs(qRed(pixel) - kPhotoColour.red()) < 8 && qAbs(qGreen(pixel) - kPhotoColour.green()) < 8 &&
           qAbs(qBlue(pixel) - kPhotoColour.blue()) < 8;
}

// Where the photo's colour stands on the card.
QRect photoArea(const QImage& image)
{
    // The bounds start inside out, so the first matching pixel sets all four. If right is still -1
    // at the end, nothing matched.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!isPhotoColour(line[x])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // The two corners are inclusive: columns 140 to 939 make a width of 800. Without a match the
    // rectangle is null, which the card without a photo relies on.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels that are not the white background, within a band of rows.
int inkIn(const QImage& image, int top, int bottom)
{
    // Rows are clamped to the image, so a band reaching past an edge counts only what exists. The
    // mask drops alpha, and anything not pure white counts, including the brand band and the
    // photo.
    int ink = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) ink += (line[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    return ink;
}

// The heading's height comes from font metrics, so tests measure it instead of fixing a number.
// The 10 by 10 photo is only a filler, as the heading does not depend on the photo's size.
double headingHeight()
{
    return layoutCatalogueCard(card(), QSize(10, 10)).headingHeight;
}

QByteArray rendered(const Json& record, std::optional<QByteArray> photo)
{
    // settle waits for the task's outcome. A failure is logged and becomes an empty array, which
    // decoded turns into a null image, so the calling test fails at its own check with the reason
    // in the log.
    const auto outcome = settle(renderCatalogueCard(record, std::move(photo)));
    if (!outcome.ok()) qWarning() << "render failed:" << outcome.message() << outcome.otherFailure.c_str();
    return outcome.value.value_or(QByteArray());
}

}  // namespace

// Most layout tests work in two steps: layoutCatalogueCard gives the expected positions, then the
// card is rendered to PNG, decoded and its pixels measured against them. The cache tests go
// through CatalogueCardRenderer instead.
class TestCatalogueCardRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The root must be set before the fonts are prepared, since they lie in the test
        // distribution. Every later measurement of text depends on this step having succeeded.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // The way the cards load them: read on a worker, registered here.
        QVERIFY(settle(prepareShareFonts()).ok());
    }

    void bundledFontsLieBesideTheProgramWithTheirLicences()
    {
        const QDir fonts(QStringLiteral(NABRU_TEST_DIST "/assets/fonts"));
        for (const char* file : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "NotoSansDevanagari-Regular.ttf",
                                 "NotoSansDevanagari-Bold.ttf", "LiberationSans-LICENSE.txt", "NotoSansDevanagari-LICENSE.txt"})
            QVERIFY2(fonts.exists(QLatin1String(file)), file);
        // Both weights of both families, from those files.
        for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
            // QFontInfo reports the font Qt really matched, not the one requested, so a silent
            // substitution by a system font shows up here.
            const QFont font = shareFont(kDetailSize, weight);
            QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
            QCOMPARE(QFontInfo(font).bold(), weight == QFont::Bold);
        }
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Sans Devanagari")));
    }

    void photoIsFittedNeverEnlargedAndCentred_data()
    {
        QTest::addColumn<QSize>("encoded");
        QTest::addColumn<QSize>("drawn");
        QTest::addColumn<int>("left");
        // The card is 1080 wide, so a photo 800 wide leaves 280, half of it on each side: left is
        // 140.
        QTest::newRow("small photo kept at its size") << QSize(800, 600) << QSize(800, 600) << 140;
        // The usable width is 1080 less two margins of 48, so 984. The scale is 984/4000 = 0.246,
        // and 3000 * 0.246 = 738.
        QTest::newRow("wide photo fills the width") << QSize(4000, 3000) << QSize(984, 738) << 48;
        // Height limits this one: 1350/4000 = 0.3375 gives a width of 337.5, rounded to 338, and
        // (1080 - 338) / 2 = 371.
        QTest::newRow("tall photo, 337.5 rounds away from zero") << QSize(1000, 4000) << QSize(338, 1350) << 371;
        // Scaled by 1350/20000 the width would be 0.0675 and round to zero, so it is held at 1.
        // The left edge, 539.5, is cut to 539.
        QTest::newRow("hair-thin photo stays one pixel wide") << QSize(1, 20000) << QSize(1, 1350) << 539;
    }
    void photoIsFittedNeverEnlargedAndCentred()
    {
        QFETCH(QSize, encoded);
        QFETCH(QSize, drawn);
        QFETCH(int, left);
        QCOMPARE(catalogueCardPhotoSize(encoded), drawn);

        const QImage image = decoded(rendered(card(), solidPng(kPhotoColour, encoded)));
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), kWidth);
        const QRect area = photoArea(image);
        QCOMPARE(area.size(), drawn);
        QCOMPARE(area.left(), left);
        const double heading = headingHeight();
        // The heading may have a fractional height, but the photo is placed on a whole pixel row,
        // so its top is rounded while the details below keep the exact value.
        QCOMPARE(area.top(), int(std::round(kMargin + heading + kHeadingGap)));

        // The layout takes the size as drawn, not as encoded; the fitting has already been done by
        // catalogueCardPhotoSize.
        const auto layout = layoutCatalogueCard(card(), drawn);
        QCOMPARE(image.height(), layout.height);
        // The parts are written as numbers to pin the constants: 96 for both margins, 32 under the
        // heading, 40 under the photo and 18 after each detail, the last one included.
        QCOMPARE(layout.height, int(std::ceil(heading + 96 + 32 + drawn.height() + 40 + layout.detailHeights[0] + 18 +
                                              layout.detailHeights[1] + 18)));
        // The details start 40 pixels below the photo.
        QCOMPARE(layout.detailTops[0], kMargin + heading + kHeadingGap + drawn.height() + kPhotoGap);
        if (encoded == QSize(800, 600)) saveShot(image, QStringLiteral("catalogue-card-800x600"));
    }

    void heightIsRoundedUpAndLimited()
    {
        // Worked through, the sum is 1743.3. The raw height stays fractional; rounding happens
        // only in catalogueCardHeight.
        QCOMPARE(catalogueCardRawHeight(46.5, 1350, {47.6, 95.2}), 46.5 + 96 + 32 + 1350 + 40 + 47.6 + 18 + 95.2 + 18);
        // Without a photo both its height and the 40 below it drop out: 46.5 + 96 + 32 + 47.6 + 18
        // = 240.1.
        QCOMPARE(catalogueCardRawHeight(46.5, std::nullopt, {47.6}), 46.5 + 96 + 32 + 47.6 + 18);
        QCOMPARE(catalogueCardHeight(3200.0), 3200);
        // A fraction always counts as a whole further row. 3199.01 becomes 3200 and still fits,
        // while 3200.2 becomes 3201 and is refused.
        QCOMPARE(catalogueCardHeight(3199.01), 3200);
        try {
            (void)catalogueCardHeight(3200.2);
            QFAIL("a height of 3201 was accepted");
        } catch (const ApiException& error) {
            QCOMPARE(error.message(), kTooTall);
            QCOMPARE(error.status(), 0);
        }
    }

    void cardUpToTheLimitIsDrawnAndOneLineMoreIsRefused()
    {
        // Detail lines under the tallest photo until the next one would not fit.
        Json details = Json::array();
        // One pixel by 20000 is fitted to 1 by 1350, the tallest a photo can be drawn, and matches
        // the size given to the layout in the loop.
        const QByteArray photo = solidPng(kPhotoColour, {1, 20000});
        Json last;
        // Each pass adds one short detail. The last record that could be laid out is kept, and the
        // first refused one must also be refused by the full rendering with the same message.
        for (int i = 0;; ++i) {
            details.push_back({{"label", "Line"}, {"value", std::to_string(i)}});
            Json record = card();
            record["details"] = details;
            try {
                (void)layoutCatalogueCard(record, QSize(1, 1350));
                last = record;
            } catch (const ApiException& error) {
                QCOMPARE(error.message(), kTooTall);
                const auto refused = settle(renderCatalogueCard(record, photo));
                QCOMPARE(refused.message(), kTooTall);
                QCOMPARE(refused.status(), 0);
                break;
            }
            // Ends the loop with a failed test if the height limit is never enforced.
            QVERIFY(i < 100);
        }
        const QImage tallest = decoded(rendered(last, photo));
        QVERIFY(tallest.height() <= kTallest);
        // One more line did not fit, so the card is less than one step short of the limit. The
        // extra 1 makes up for the fraction cut by int: with a step of 65.6, the bound is 3134,
        // just under 3200 - 65.6.
        QVERIFY(tallest.height() > kTallest - int(kDetailLineHeight + kDetailGap) - 1);
        saveShot(tallest, QStringLiteral("catalogue-card-tallest"));
    }

    void cardWithoutPhotoStartsItsDetailsBelowTheHeading()
    {
        const auto layout = layoutCatalogueCard(card(), std::nullopt);
        QVERIFY(!layout.photo);
        // The details move up into the photo's place, and the 40 pixel gap goes with the photo.
        QCOMPARE(layout.detailTops[0], kMargin + layout.headingHeight + kHeadingGap);
        QCOMPARE(layout.height, int(std::ceil(layout.headingHeight + 96 + 32 + layout.detailHeights[0] + 18 +
                                              layout.detailHeights[1] + 18)));
        // Each detail line is 1.4 times the text size.
        QCOMPARE(layout.detailHeights[0], kDetailLineHeight);

        const QImage image = decoded(rendered(card(), std::nullopt));
        QCOMPARE(image.size(), QSize(kWidth, layout.height));
        // Row 5 lies inside the coloured band at the top. Rows count from 0, so row kBandHeight is
        // the first one below the band and must be white.
        QCOMPARE(image.pixel(500, 5), kBrand);
        QCOMPARE(image.pixel(500, kBandHeight), qRgb(255, 255, 255));
        QVERIFY(photoArea(image).isNull());
        // The heading's ink is in its band, the details' in theirs, nothing in the margin below.
        QVERIFY(inkIn(image, kMargin, kMargin + int(layout.headingHeight)) > 0);
        QVERIFY(inkIn(image, int(layout.detailTops[0]), int(layout.detailTops[0] + layout.detailHeights[0])) > 0);
        // Text running past its computed height would leave ink here, even if the image size were
        // right.
        QCOMPARE(inkIn(image, layout.height - kMargin, layout.height), 0);
        saveShot(image, QStringLiteral("catalogue-card-text-only"));
    }

    void cardWithNothingToShowIsRefused()
    {
        // An empty list and a missing "details" key are refused alike when there is no photo
        // either.
        const auto outcome = settle(renderCatalogueCard(card("[]"), std::nullopt));
        QCOMPARE(outcome.message(), kNothing);
        QCOMPARE(outcome.status(), 0);
        Json noDetails = card();
        noDetails.erase("details");
        QCOMPARE(settle(renderCatalogueCard(noDetails, std::nullopt)).message(), kNothing);
    }

    void undecodablePhotoFailsWithTheDecodersOwnError()
    {
        const auto outcome = settle(renderCatalogueCard(card(), QByteArray("not a photo")));
        // Checking done first tells a task that ended in an error from one that never finished.
        // The error is then expected in otherFailure, with failure left empty.
        QVERIFY(outcome.done);
        QVERIFY(!outcome.ok());
        QVERIFY(!outcome.failure);
        QVERIFY(!outcome.otherFailure.empty());
    }

    void detailTexts_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::newRow("label and value") << "{'label':'Colour','value':'Red'}" << "Colour: Red";
        QTest::newRow("label hidden") << "{'label':'Colour','value':'Red','showLabel':false}" << "Red";
        // Only the JSON boolean false hides the label. The string 'no' is not false, so the label
        // stays.
        QTest::newRow("only false hides") << "{'label':'Colour','value':'Red','showLabel':'no'}" << "Colour: Red";
        QTest::newRow("label shown on true") << "{'label':'Colour','value':'Red','showLabel':true}" << "Colour: Red";
        QTest::newRow("number value") << "{'label':'Pieces','value':12}" << "Pieces: 12";
        QTest::newRow("number value alone") << "{'label':'Pieces','value':12,'showLabel':false}" << "12";
    }
    void detailTexts()
    {
        QFETCH(QString, detail);
        QFETCH(QString, text);
        const Json entry = jsonLiteral(detail.toUtf8().constData());
        QCOMPARE(catalogueDetailText(entry), text);
        // The card's paragraph holds the same text, its label part in bold.
        Json record = card();
        record["details"] = Json::array({entry});
        const auto layout = layoutCatalogueCard(record, std::nullopt);
        QCOMPARE(layout.details[0]->text(), text);
        const auto formats = layout.details[0]->formats();
        // The bold part covers the label with its colon and space: for "Colour: Red" the colon is
        // at 6, so 8 characters are bold. Without a label there is no format range at all.
        const int colon = text.indexOf(QStringLiteral(": "));
        if (colon < 0) {
            QVERIFY(formats.isEmpty());
        } else {
            QCOMPARE(formats.size(), 1);
            QCOMPARE(formats[0].start, 0);
            QCOMPARE(formats[0].length, colon + 2);
            QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
        }
    }

    void longDetailsWrapWithinTheTextWidth()
    {
        Json record = card();
        // The value opens with 60 letters without a space, followed by ordinary words, so wrapping
        // meets both kinds of text.
        record["details"] = Json::array({{{"label", "Description"},
                                          {"value", std::string(60, 'x') + " block print a-line kurti in rayon with "
                                                    "three-quarter sleeves, side pockets and a printed dupatta"}}});
        const auto layout = layoutCatalogueCard(record, std::nullopt);
        QVERIFY(layout.details[0]->lineCount() >= 3);
        QCOMPARE(layout.detailHeights[0], layout.details[0]->lineCount() * kDetailLineHeight);
        // Widths are fractional, hence the half pixel of tolerance on each line.
        for (int i = 0; i < layout.details[0]->lineCount(); ++i)
            QVERIFY(layout.details[0]->lineAt(i).naturalTextWidth() <= kTextWidth + 0.5);
    }

    void hindiIsDrawnInTheDevanagariFallback()
    {
        const QString hindi = QStringLiteral("लाल सूती चादर");
        Json record = card();
        record["details"] = Json::array({{{"label", "Colour"}, {"value", us(hindi)}}});

        // The base family has no Devanagari: without the fallback these would be boxes.
        const QRawFont base = QRawFont::fromFont(shareFont(kDetailSize));
        QCOMPARE(base.familyName(), QStringLiteral("Liberation Sans"));
        // Checks the precondition of the test: if the base font could draw Hindi itself, the
        // fallback would not be exercised.
        QVERIFY(!base.supportsCharacter(hindi.at(0)));

        const auto layout = layoutCatalogueCard(record, std::nullopt);
        int devanagariGlyphs = 0;
        for (const QGlyphRun& run : layout.details[0]->glyphRuns()) {
            // Glyph runs are split by font, so the label's run in the base family is passed over
            // and only the fallback's glyphs are counted.
            if (run.rawFont().familyName() != QStringLiteral("Noto Sans Devanagari")) continue;
            QVERIFY(run.rawFont().supportsCharacter(hindi.at(0)));
            for (quint32 glyph : run.glyphIndexes()) {
                QVERIFY(glyph != 0);  // 0 is the missing-glyph box
                ++devanagariGlyphs;
            }
        }
        // The three words hold 11 letters and vowel signs. Asking for 8 leaves room for shaping,
        // which need not give one glyph per character.
        QVERIFY2(devanagariGlyphs >= 8, "the Hindi text was not laid out in Noto Sans Devanagari");

        // Ink to the right of the label, where the Hindi value stands.
        const QImage image = decoded(rendered(record, std::nullopt));
        const QTextLine line = layout.details[0]->lineAt(0);
        // cursorToX gives the x position after the 8 characters of "Colour: " within the
        // paragraph, so the card's margin is added. Rounding up keeps the label's last pixels out
        // of the copied area.
        const int valueLeft = kMargin + int(std::ceil(line.cursorToX(int(QStringLiteral("Colour: ").size()))));
        const int top = int(layout.detailTops[0]);
        const QImage value = image.copy(valueLeft, top, kWidth - valueLeft, int(layout.detailHeights[0]));
        QVERIFY(inkIn(value, 0, value.height()) > 500);
        saveShot(image, QStringLiteral("catalogue-card-hindi"));
    }

    void cacheKeyHoldsTheCardsContentInOrder()
    {
        const Json record = card("[{'label':'Colour','value':'Red'}]");
        // The key is compared as text, so the order of fields matters as well as their values. The
        // photo enters by its presence and its length, 3 for "abc", beside the id and version.
        QCOMPARE(CatalogueCardRenderer::cacheKey(record, QByteArray("abc")),
                 std::string(R"({"id":"itm-0001","photoId":"primary","version":"v1","hasPhoto":true,"photoLen":3,)"
                             R"("number":3,"details":[{"label":"Colour","value":"Red"}]})"));
        // Absent fields are written as null instead of being left out, so the key keeps the same
        // shape for every record.
        QCOMPARE(CatalogueCardRenderer::cacheKey(Json::object(), std::nullopt),
                 std::string(R"({"id":null,"photoId":null,"version":null,"hasPhoto":false,"photoLen":null,)"
                             R"("number":null,"details":null})"));
    }

    void sameCardIsAnsweredFromTheCache()
    {
        CatalogueCardRenderer renderer;
        const QByteArray photo = solidPng(kPhotoColour, {400, 300});
        const auto first = settle(renderer.render(card(), photo));
        QVERIFY(first.ok());
        const auto again = settle(renderer.render(card(), photo));
        QVERIFY(again.ok());
        QCOMPARE(*again.value, *first.value);
        // drawn counts real drawings, so it stays at 1 after the second request, while size counts
        // entries and total their bytes.
        QCOMPARE(renderer.drawn(), 1);
        QCOMPARE(renderer.size(), 1);
        QCOMPARE(renderer.total(), qint64(first.value->size()));

        // Another number is another card.
        Json next = card();
        next["number"] = 4;
        QVERIFY(settle(renderer.render(next, photo)).ok());
        QCOMPARE(renderer.drawn(), 2);
        // A failure leaves the cache as it was.
        QVERIFY(!settle(renderer.render(card("[]"), std::nullopt)).ok());
        QCOMPARE(renderer.size(), 2);
    }

    void leastRecentlyUsedCardsGoFirst()
    {
        // Two cards of 12 MiB fit in the cache together and a third does not, so each step below
        // has a known effect. keep stores the bytes directly, without drawing a card.
        constexpr qint64 kTwelve = 12LL * 1024 * 1024;
        CatalogueCardRenderer renderer;
        const QByteArray bytes(kTwelve, 'x');
        renderer.keep("a", bytes);
        renderer.keep("b", bytes);
        QCOMPARE(renderer.total(), 2 * kTwelve);
        // a was used last: b goes for c.
        QVERIFY(renderer.cached("a"));
        renderer.keep("c", bytes);
        QCOMPARE(renderer.size(), 2);
        QVERIFY(!renderer.cached("b"));
        QVERIFY(renderer.cached("a"));
        QVERIFY(renderer.cached("c"));
        QCOMPARE(renderer.total(), 2 * kTwelve);
        // Only as many as needed go: a small card fits beside the two.
        renderer.keep("small", QByteArray(1024, 'y'));
        QCOMPARE(renderer.size(), 3);
        // A card larger than the whole cache empties it and is not kept.
        renderer.keep("huge", QByteArray(CatalogueCardRenderer::kCapacity + 1, 'z'));
        QCOMPARE(renderer.size(), 0);
        QCOMPARE(renderer.total(), 0);
        QVERIFY(!renderer.cached("huge"));
        // Exactly the capacity is kept.
        renderer.keep("whole", QByteArray(CatalogueCardRenderer::kCapacity, 'w'));
        QCOMPARE(renderer.size(), 1);
        QCOMPARE(renderer.total(), CatalogueCardRenderer::kCapacity);
    }

    void previewsAreAtMost540Wide_data()
    {
        QTest::addColumn<QSize>("encoded");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("narrow stays") << QSize(400, 300) << QSize(400, 300);
        // 540/2000 = 0.27, and 1000 * 0.27 = 270. The narrow photo above is not enlarged to 540.
        QTest::newRow("wide shrinks") << QSize(2000, 1000) << QSize(540, 270);
    }
    void previewsAreAtMost540Wide()
    {
        QFETCH(QSize, encoded);
        QFETCH(QSize, preview);
        const auto outcome = settle(cataloguePreviewPhoto(solidPng(kPhotoColour, encoded)));
        QVERIFY(outcome.ok());
        // The preview is PNG again. The hex escape ends before the P, which is not a hex digit.
        QVERIFY(outcome.value->startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(*outcome.value).size(), preview);
    }
    void previewOfAnUndecodablePhotoFails()
    {
        // The bytes begin like a GIF but hold no image, so a recognised signature alone must not
        // count as success.
        const auto outcome = settle(cataloguePreviewPhoto(QByteArray("GIF89a nonsense")));
        QVERIFY(outcome.done);
        QVERIFY(!outcome.ok());
    }
};

// The generated main creates the application object that fonts need. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCatalogueCardRender)
#include "test_catalogue_card_render.moc"
