// Every catalogue mark draws inside its box, differs from the others and reads at toolbar size.
#include "catalogue/catalogue_marks.h"
#include "support/test_kit_support.h"

#include <QPainter>
#include <QSet>
#include <QtTest>

namespace {

// The loops cast 0 to this number into marks, so they rely on Stop being the last enumerator and
// on the values running without gaps. A mark added after Stop would go untested until this is
// changed.
constexpr int kLast = int(CatalogueMark::Stop);

// The ground is transparent, so alpha alone tells ink from empty in the checks below.
QImage markImage(CatalogueMark mark, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintCatalogueMark(p, mark, QRectF(0, 0, side, side), Qt::black);
    return image;
}

int inkedPixels(const QImage& image)
{
    int inked = 0;
    // Counts only pixels with alpha above 60, which leaves out the faintest edges of smoothed
    // lines.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 60) ++inked;
    return inked;
}

}  // namespace

class CatalogueMarksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void everyMarkDrawsItsOwnShape()
    {
        QSet<QByteArray> seen;
        for (int m = 0; m <= kLast; ++m) {
            const QImage image = markImage(CatalogueMark(m), 48);
            // At 48 pixels a side the accepted range is 41 to 1151 inked pixels out of 2304.
            const int inked = inkedPixels(image);
            // Some ink, but a line drawing rather than a filled block.
            QVERIFY2(inked > 40 && inked < 48 * 48 / 2, qPrintable(QStringLiteral("mark %1: %2").arg(m).arg(inked)));
            // Nothing drawn on the outermost pixel ring: the mark stays inside its box.
            for (int i = 0; i < 48; ++i)
                for (const QPoint at : {QPoint(i, 0), QPoint(i, 47), QPoint(0, i), QPoint(47, i)})
                    QVERIFY2(qAlpha(image.pixel(at)) < 60, qPrintable(QStringLiteral("mark %1 touches its edge").arg(m)));
            // The byte array takes its own copy of the pixels, so it stays valid in the set after
            // the image is gone. Two marks count as equal only if every pixel matches.
            const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(bytes), qPrintable(QStringLiteral("mark %1 repeats another").arg(m)));
            seen.insert(bytes);
        }
    }

    void iconsTakeTheirColour()
    {
        const QIcon icon = catalogueIcon(CatalogueMark::Refresh, QColor(0xFF115447));
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        bool green = false;
        for (int y = 0; y < image.height() && !green; ++y)
            for (int x = 0; x < image.width() && !green; ++x) {
                const QRgb px = image.pixel(x, y);
                // The colour asked for has red 17, green 84 and blue 71, so green leads in any
                // solid pixel. The alpha limit keeps thin edge pixels out, and one match ends both
                // loops.
                green = qAlpha(px) > 200 && qGreen(px) > qRed(px) && qGreen(px) > qBlue(px);
            }
        QVERIFY(green);
    }

    void marksShot()
    {
        // All marks at card, toolbar and large size, for a look by eye.
        const int sizes[] = {16, 20, 32};
        // Each cell is 44 pixels, a 36 pixel box and an 8 pixel gap, with one more gap at the far
        // edge. Smaller marks are centred in the box: at 16 pixels the inset is 10, so the first
        // one starts at 18, 18.
        QImage sheet((kLast + 1) * 44 + 8, 3 * 44 + 8, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        for (int m = 0; m <= kLast; ++m)
            for (int row = 0; row < 3; ++row) {
                const int side = sizes[row];
                paintCatalogueMark(p, CatalogueMark(m), QRectF(8 + m * 44 + (36 - side) / 2.0, 8 + row * 44 + (36 - side) / 2.0, side, side),
                    QColor(0xFF11211E));
            }
        // Painting has to be finished before the image is handed on to be saved.
        p.end();
        saveShot(sheet, QStringLiteral("catalogue_marks"));
    }
};

QTEST_MAIN(CatalogueMarksTest)
#include "test_catalogue_marks.moc"
