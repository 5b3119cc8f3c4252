// What painting keeps so it does its costly work once: the shared shadow pictures (the same pixels
// as blurring each box whole, shared between shadows of one size and look, bounded), the heights a
// card, a clamped text and a wrapped label keep per width (gone when text, width, font or anything
// else measured changes) and the textile surface drawn once per size.
#include "kit/kit_clamped_text.h"
#include "kit/kit_panel.h"
#include "kit/kit_wrapped_label.h"
#include "kit/motion_hover_card.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"
#include "kit/theme_textile.h"
#include "support/shots.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The picture as every shadow drew it before pictures were shared: the whole box blurred, then
// filled with the colour.
QImage tintedWhole(QSize box, const ShadowLook& look, int margin)
{
    const QImage mask = blurredShadowMask(QSizeF(box), look.radius, look.blur, margin);
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    QColor opaque = look.color;
    opaque.setAlpha(255);
    image.fill(opaque);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    return image;
}

// The margin a shadow leaves for the blur of that look, as `DropShadow` works it out.
int blurMarginOf(const ShadowLook& look)
{
    const qreal sigma = look.blur > 0 ? look.blur * 0.57735 + 0.5 : 0;
    return int(std::ceil(3 * sigma + std::abs(look.offsetY))) + 1 - int(std::ceil(std::abs(look.offsetY)));
}

QImage picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many pixels differ, and by how many steps of a colour at most.
std::pair<int, int> difference(const QImage& a, const QImage& b)
{
    int pixels = 0;
    int most = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int step = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            pixels += step > 0 ? 1 : 0;
            most = std::max(most, step);
        }
    return {pixels, most};
}

// The textile surface as it was painted on every paint event, with no picture kept.
class DirectTextile : public QWidget
{
public:
    DirectTextile(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TextilePainter::paint(painter, QRectF(rect()), m_radius);
    }

private:
    qreal m_radius;
};

}  // namespace

class TestPaintCaches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }
    void init() { ShadowCache::instance().clear(); }

    void sharedShadowsDrawTheWholeBlur_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("offset");
        // The looks of the kit: cards at rest and hovered, half way, panels, the palette, the
        // tour, a raised button; boxes smaller and larger than their corners.
        QTest::newRow("card at rest") << QSize(318, 472) << qreal(18) << qreal(12) << qreal(3);
        QTest::newRow("card hovered") << QSize(319, 509) << qreal(18) << qreal(22) << qreal(8);
        QTest::newRow("card half way") << QSize(330, 401) << qreal(18) << qreal(17.3) << qreal(5.65);
        QTest::newRow("panel") << QSize(1180, 260) << qreal(20) << qreal(18) << qreal(5);
        QTest::newRow("palette") << QSize(640, 520) << qreal(24) << qreal(32) << qreal(12);
        QTest::newRow("tour") << QSize(320, 296) << qreal(18) << qreal(24) << qreal(8);
        QTest::newRow("raised button") << QSize(120, 48) << qreal(15) << qreal(4) << qreal(2);
        QTest::newRow("narrow and tall") << QSize(40, 600) << qreal(18) << qreal(12) << qreal(3);
        QTest::newRow("wide and flat") << QSize(900, 30) << qreal(18) << qreal(12) << qreal(3);
        QTest::newRow("smaller than its corners") << QSize(20, 20) << qreal(18) << qreal(22) << qreal(8);
        QTest::newRow("no blur") << QSize(200, 100) << qreal(12) << qreal(0) << qreal(0);
    }

    void sharedShadowsDrawTheWholeBlur()
    {
        QFETCH(QSize, box);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(qreal, offset);
        const ShadowLook look{tone(Palette::primary), offset, blur, radius};
        const int margin = blurMarginOf(look);
        const QImage whole = tintedWhole(box, look, margin);
        QCOMPARE(shadowMask(QSizeF(box), radius, blur, margin), blurredShadowMask(QSizeF(box), radius, blur, margin));
        const QImage first = ShadowCache::instance().tinted(box, look, margin);
        QCOMPARE(first, whole);
        // Asked again, the same picture comes back, not a new one.
        const QImage again = ShadowCache::instance().tinted(box, look, margin);
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // Another colour is another picture of the same blur.
        const ShadowLook other{tone(Palette::text), offset, blur, radius};
        QCOMPARE(ShadowCache::instance().tinted(box, other, margin), tintedWhole(box, other, margin));
    }

    void shadowsOfOneSizeShareOnePicture()
    {
        QWidget page;
        page.resize(900, 400);
        auto* row = new QHBoxLayout(&page);
        row->setContentsMargins(40, 40, 40, 40);
        row->setSpacing(40);
        QList<NabruHoverCard*> cards;
        for (int i = 0; i < 3; ++i) {
            auto* card = new NabruHoverCard(new QLabel(QStringLiteral("Card %1").arg(i)), {}, QColor());
            card->setFixedSize(220, 260);
            row->addWidget(card);
            cards << card;
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage drawn = picture(page);
        saveShot(drawn, QStringLiteral("paint-caches-cards"));
        QCOMPARE(ShadowCache::instance().count(), 2);  // the corners' blur and the one picture

        // Each card's shadow is the whole blur of its box, wherever it stands.
        const ShadowLook rest = cards[0]->currentShadow();
        const int margin = blurMarginOf(rest);
        ShadowLook opaque = rest;
        opaque.color.setAlpha(255);
        QImage expected(page.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(page.palette().window().color());
        {
            QPainter painter(&expected);
            painter.setOpacity(rest.color.alphaF());
            const QImage shadow = tintedWhole(cards[0]->body()->size(), opaque, margin);
            for (NabruHoverCard* card : cards) {
                const QPoint at = card->body()->mapTo(&page, QPoint(0, 0));
                painter.drawImage(QPointF(at.x() - margin, at.y() - margin + rest.offsetY), shadow);
            }
        }
        // Outside the cards the page shows only the shadows.
        const QImage want = expected.convertToFormat(QImage::Format_ARGB32);
        int compared = 0;
        for (int y = 0; y < page.height(); y += 3)
            for (int x = 0; x < page.width(); x += 3) {
                bool onCard = false;
                for (NabruHoverCard* card : cards) onCard |= card->geometry().adjusted(-1, -1, 1, 1).contains(x, y);
                if (onCard) continue;
                QCOMPARE(drawn.pixel(x, y), want.pixel(x, y));
                ++compared;
            }
        QVERIFY(compared > 1000);
    }

    void theCacheStaysWithinItsLimit()
    {
        ShadowCache& cache = ShadowCache::instance();
        const ShadowLook look{tone(Palette::primary), 3, 12, 18};
        const QImage one = cache.tinted(QSize(300, 400), look, blurMarginOf(look));
        const qsizetype each = one.sizeInBytes();
        cache.setLimit(each * 5);
        for (int height = 300; height < 340; ++height) {
            const QImage image = cache.tinted(QSize(300, height), look, blurMarginOf(look));
            QVERIFY(!image.isNull());
            QVERIFY2(cache.bytes() <= cache.limit(), qPrintable(QString::number(cache.bytes())));
        }
        QVERIFY(cache.count() <= 6);
        // The most recent stay, the oldest went.
        const QImage recent = cache.tinted(QSize(300, 339), look, blurMarginOf(look));
        const int before = cache.count();
        QCOMPARE(cache.tinted(QSize(300, 339), look, blurMarginOf(look)).cacheKey(), recent.cacheKey());
        QCOMPARE(cache.count(), before);
        // A picture larger than the whole limit is drawn but not kept.
        cache.setLimit(1024);
        QVERIFY(cache.bytes() <= 1024);
        QVERIFY(!cache.tinted(QSize(500, 500), look, blurMarginOf(look)).isNull());
        QVERIFY(cache.bytes() <= 1024);
        cache.setLimit(ShadowCache::defaultLimit);
    }

    void clampedTextMeasuresAgainOnlyWhenSomethingChanged()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* text = new ClampedText(3, tone(Palette::text), nabruFont(TextSize::body));
        text->setText(QStringLiteral("Hold two pieces of the Banarasi silk saree for the Diwali order of Mehta Textiles."));
        column->addWidget(text);
        const int lineSpacing = QFontMetrics(text->font()).lineSpacing();
        struct Case
        {
            int width;
            int lines;
        };
        // Widths asked in any order give the same heights as asked alone.
        const QList<Case> cases{{1000, 1}, {240, 3}, {400, 2}, {240, 3}, {1000, 1}, {400, 2}};
        for (const Case& c : cases) QCOMPARE(text->heightForWidth(c.width), c.lines * lineSpacing);
        QCOMPARE(text->shownLines(400), clampedLines(text->text(), text->font(), 3, 400));

        // New text.
        text->setText(QStringLiteral("Short"));
        QCOMPARE(text->heightForWidth(240), lineSpacing);
        QCOMPARE(text->shownLines(240), QStringList{QStringLiteral("Short")});
        text->setText(QString());
        QCOMPARE(text->heightForWidth(240), 0);

        // A larger font wraps sooner and spaces its lines further.
        text->setText(QStringLiteral("Linen blend checked casual shirt in four sizes"));
        const int before = text->heightForWidth(300);
        text->setFont(nabruFont(TextSize::pageTitle, 800));
        const int bigSpacing = QFontMetrics(text->font()).lineSpacing();
        QVERIFY(bigSpacing > lineSpacing);
        QCOMPARE(text->heightForWidth(300), int(clampedLines(text->text(), text->font(), 3, 300).size()) * bigSpacing);
        QVERIFY(text->heightForWidth(300) > before);
    }

    void wrappedLabelHeightsFollowWhatTheyMeasure_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"longer text", "shorter text", "larger font", "bolder font", "contents margins",
                                   "margin", "indent", "no wrapping", "minimum width", "picture instead of text",
                                   "text after a picture"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void wrappedLabelHeightsFollowWhatTheyMeasure()
    {
        QFETCH(QString, change);
        // The kept heights against QLabel's own, measured afresh every time.
        const QString text = QStringLiteral("Hold two pieces of the Banarasi silk saree for the Diwali order of Mehta "
                                            "Textiles, and send the photos of the new colours.");
        WrappedLabel kept(text);
        QLabel plain(text);
        plain.setWordWrap(true);
        for (QLabel* label : {static_cast<QLabel*>(&kept), &plain}) label->setFont(nabruFont(TextSize::body));
        const QList<int> widths{120, 300, 640, 77, 300, 120};
        QList<int> before;
        for (int width : widths) {
            before << kept.heightForWidth(width);
            QCOMPARE(before.last(), plain.heightForWidth(width));
            // Asked again: the kept height.
            QCOMPARE(kept.heightForWidth(width), before.last());
        }

        QPixmap picture(40, 90);
        picture.fill(Qt::darkGreen);
        for (QLabel* label : {static_cast<QLabel*>(&kept), &plain}) {
            if (change == QLatin1String("longer text")) label->setText(text + QStringLiteral(" Ask for the rates of the cotton lots too."));
            if (change == QLatin1String("shorter text")) label->setText(QStringLiteral("Hold two pieces"));
            if (change == QLatin1String("larger font")) label->setFont(nabruFont(TextSize::pageTitle));
            if (change == QLatin1String("bolder font")) label->setFont(nabruFont(TextSize::body, Weight::bold, 2.0));
            if (change == QLatin1String("contents margins")) label->setContentsMargins(30, 10, 30, 10);
            if (change == QLatin1String("margin")) label->setMargin(16);
            if (change == QLatin1String("indent")) label->setIndent(40);
            if (change == QLatin1String("no wrapping")) label->setWordWrap(false);
            if (change == QLatin1String("minimum width")) label->setMinimumWidth(500);
            if (change.contains(QLatin1String("picture"))) label->setPixmap(picture);
            if (change == QLatin1String("text after a picture")) label->setText(QStringLiteral("Hold two pieces"));
        }
        QList<int> after;
        for (int width : widths) {
            after << kept.heightForWidth(width);
            QCOMPARE(after.last(), plain.heightForWidth(width));
        }
        // Every change moves some height: a kept height would have been stale.
        QVERIFY2(after != before, qPrintable(change));
    }

    // Once a width holds the text in its least height, wider ones are not measured again: asked
    // in any order, the heights stay QLabel's own.
    void wrappedLabelHeightsInAnyOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a few words") << QStringLiteral("Hold two pieces of silk");
        QTest::newRow("Hindi and a rupee") << QStringLiteral("साड़ी के दो पीस रखें · ₹2,459.00 per piece");
        QTest::newRow("two paragraphs") << QStringLiteral("Mehta Textiles\nSurat, Gujarat");
        QTest::newRow("one long word") << QStringLiteral("Kanchipuramsilkwithzaribordersandpallu");
    }

    void wrappedLabelHeightsInAnyOrder()
    {
        QFETCH(QString, text);
        WrappedLabel kept(text);
        QLabel plain(text);
        plain.setWordWrap(true);
        for (QLabel* label : {static_cast<QLabel*>(&kept), &plain}) label->setFont(nabruFont(TextSize::body));
        for (int width : {900, 400, 60, 2000, 150, 61, 1000, 30, 400})
            QCOMPARE(kept.heightForWidth(width), plain.heightForWidth(width));
    }

    void cardHeightsFollowTheirContent()
    {
        QWidget page;
        page.resize(800, 600);
        auto* content = new QWidget;
        auto* lines = new QVBoxLayout(content);
        auto* note = new ClampedText(4, tone(Palette::text), nabruFont(TextSize::body));
        note->setText(QStringLiteral("One line"));
        lines->addWidget(note);
        auto* extra = new QLabel(QStringLiteral("Shown later"));
        extra->hide();
        lines->addWidget(extra);
        auto* card = new NabruHoverCard(content, {}, QColor(), &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const int oneLine = card->heightForWidth(200);
        QCOMPARE(card->heightForWidth(200), oneLine);
        QCOMPARE(card->heightForWidth(600), oneLine);

        // New text: taller once the layout hears of it, as the card's own column does.
        note->setText(QStringLiteral("A much longer note that wraps onto a second and a third line at this narrow width"));
        QTRY_VERIFY(card->heightForWidth(200) > oneLine);
        const int wrapped = card->heightForWidth(200);
        // Each width its own height.
        QVERIFY(card->heightForWidth(600) < wrapped);
        QCOMPARE(card->heightForWidth(200), wrapped);

        // A line shown or a font changed deeper down reaches the card once its layout runs.
        extra->show();
        QTRY_VERIFY(card->heightForWidth(200) > wrapped);
        const int withExtra = card->heightForWidth(200);
        content->setFont(nabruFont(TextSize::pageTitle));
        note->setFont(nabruFont(TextSize::pageTitle));
        QTRY_VERIFY(card->heightForWidth(200) > withExtra);
        // The card's own height answers the same as its body's.
        QCOMPARE(card->heightForWidth(200) - card->body()->heightForWidth(200), card->heightForWidth(600) - card->body()->heightForWidth(600));
    }

    void textileSurfaceIsDrawnOncePerSize()
    {
        for (const qreal radius : {0.0, 23.0}) {
            const auto pageWith = [radius](auto* surface, QWidget& page) {
                page.setAutoFillBackground(true);
                page.resize(360, 420);
                surface->setGeometry(20, 20, 300, 360);
                if (radius > 0) surface->setMask(TextileSurface::maskFor(QSize(300, 360), radius));
                page.show();
            };
            QWidget page;
            auto* surface = new TextileSurface(radius, &page);
            pageWith(surface, page);
            QWidget before;
            pageWith(new DirectTextile(radius, &before), before);
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QVERIFY(QTest::qWaitForWindowExposed(&before));

            // Once its picture is drawn (on a worker), what it shows is what painting it straight
            // onto the page showed. Square corners match exactly; round ones may differ by two steps
            // where the curve's smooth edge, drawn once onto a clear picture, blends with the page.
            const auto matches = [radius](const QImage& shown, const QImage& direct) {
                const auto [pixels, most] = difference(shown, direct);
                return shown.size() == direct.size() && most <= (radius > 0 ? 2 : 0) && pixels < 100;
            };
            QTRY_VERIFY_WITH_TIMEOUT(matches(picture(page), picture(before)), 30000);
            saveShot(picture(page), QStringLiteral("paint-caches-textile-%1").arg(int(radius)));

            // A new size draws anew: the threads stretch with the box. Until its picture is there
            // the gradient shows, never the page behind.
            surface->resize(200, 300);
            auto* narrow = new DirectTextile(radius, &before);
            narrow->setGeometry(0, 0, 200, 300);
            const QImage meanwhile = picture(*surface);
            QVERIFY(meanwhile.pixel(100, 150) != page.palette().color(QPalette::Window).rgba());
            QTRY_VERIFY_WITH_TIMEOUT(matches(picture(*surface), picture(*narrow)), 30000);
        }
    }
};

QTEST_MAIN(TestPaintCaches)
#include "test_paint_caches.moc"
