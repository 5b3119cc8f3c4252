// The segmented switch: every segment shows its whole text at the width it asks for, with or
// without a mark beside it, and choosing announces only a change.
#include "support/test_kit_support.h"

#include "kit/kit_segments.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

namespace {

// A mark that takes its room and draws nothing, so the only ink in a segment is its text.
QIcon clearMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

struct Ink
{
    int left = -1;
    int right = -1;
    [[nodiscard]] int width() const { return left < 0 ? 0 : right - left + 1; }
};

// The columns holding anything but the background, within the rows of the text and away from the
// outline at the sides.
Ink inkOf(const QImage& image, QRgb background, int margin)
{
    Ink ink;
    const int middle = image.height() / 2;
    for (int x = margin; x < image.width() - margin; ++x)
        for (int y = middle - image.height() / 4; y <= middle + image.height() / 4; ++y)
            if (!near(image.pixel(x, y), background, 24)) {
                if (ink.left < 0) ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

// The same text drawn alone with the same font and colour, without any limit on its room.
int wholeTextInk(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() * 2, QImage::Format_ARGB32);
    image.fill(tone(Palette::surface));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(tone(Palette::text));
    painter.drawText(QRect(20, 0, image.width() - 40, image.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.end();
    return inkOf(image, tone(Palette::surface).rgb(), 0).width();
}

}  // namespace

class TestKitSegments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void everySegmentShowsItsWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("marked");
        QTest::newRow("short, marked") << QStringLiteral("Files") << true;
        QTest::newRow("long, marked") << QStringLiteral("WhatsApp Desktop") << true;
        QTest::newRow("longer, marked") << QStringLiteral("Export files to a folder") << true;
        QTest::newRow("long, plain") << QStringLiteral("Quick Size-Grid") << false;
    }

    void everySegmentShowsItsWholeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, marked);
        QWidget window;
        // None current: every segment draws its text in the same colour.
        auto* segments = new KitSegments({{QStringLiteral("first"), text, marked ? clearMark() : QIcon()},
                                          {QStringLiteral("second"), QStringLiteral("Other"), {}}},
                                         QStringLiteral("none"), &window);
        window.resize(segments->sizeHint() + QSize(Space::xl, Space::xl));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton* segment = segments->segment(QStringLiteral("first"));
        QVERIFY(segment);
        QCOMPARE(segment->width(), segment->sizeHint().width());
        QCOMPARE(segment->icon().isNull(), !marked);

        const QImage drawn = grabImage(*segment);
        const Ink ink = inkOf(drawn, tone(Palette::surface).rgb(), Space::xxs);
        // Within a pixel of the text drawn alone: none of it cut nor replaced by an ellipsis.
        const int whole = wholeTextInk(segment->font(), text);
        QVERIFY2(std::abs(ink.width() - whole) <= 1,
                 qPrintable(QStringLiteral("%1: drawn %2 px of %3").arg(text).arg(ink.width()).arg(whole)));
        // And with room to spare on both sides.
        QVERIFY2(ink.left >= Space::s && ink.right < segment->width() - Space::s,
                 qPrintable(QStringLiteral("%1: ink %2..%3 of %4").arg(text).arg(ink.left).arg(ink.right).arg(segment->width())));
        if (marked) {
            // The mark's room comes before the text.
            const QFontMetrics metrics(segment->font());
            QVERIFY(ink.left >= (segment->width() - metrics.horizontalAdvance(text)) / 2);
        }
    }

    void choosingAnnouncesOnlyAChange()
    {
        QWidget window;
        auto* segments = new KitSegments({{QStringLiteral("grid"), QStringLiteral("Photo grid"), clearMark()},
                                          {QStringLiteral("list"), QStringLiteral("List"), clearMark()}},
                                         QStringLiteral("grid"), &window);
        window.resize(segments->sizeHint());
        window.show();
        QSignalSpy chosen(segments, &KitSegments::chosen);
        segments->segment(QStringLiteral("grid"))->click();
        QCOMPARE(chosen.count(), 0);
        QVERIFY(segments->segment(QStringLiteral("grid"))->isChecked());
        segments->segment(QStringLiteral("list"))->click();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("list"));
        QVERIFY(!segments->segment(QStringLiteral("grid"))->isChecked());
        segments->setCurrent(QStringLiteral("grid"));
        QCOMPARE(chosen.count(), 1);
        QVERIFY(segments->segment(QStringLiteral("grid"))->isChecked());
    }
};

QTEST_MAIN(TestKitSegments)
#include "test_kit_segments.moc"
