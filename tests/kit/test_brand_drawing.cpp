// The brand drawn as shapes: at one pixel per point it matches the brand images; at 2× it keeps
// edges as crisp as at 1×, where the images scaled up go soft.
#include "support/test_kit_support.h"

#include "api/data_paths.h"
#include "kit/brand_drawing.h"
#include "support/shots.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <cmath>

namespace {

QImage asset(const char* name)
{
    return QImage(applicationRoot() + QStringLiteral("/assets/brand/") + QString::fromLatin1(name))
        .convertToFormat(QImage::Format_ARGB32);
}

// Mean difference per channel, 0 to 255, over two pictures of one size laid on white.
double difference(const QImage& a, const QImage& b)
{
    const auto onWhite = [](const QImage& image) {
        QImage out(image.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, image);
        return out;
    };
    const QImage x = onWhite(a), y = onWhite(b);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The share of pixels that are neither the letter nor its ground, on the mark: soft edges.
double softness(const QImage& image)
{
    const QImage shown = image.convertToFormat(QImage::Format_ARGB32);
    int soft = 0, counted = 0;
    for (int row = shown.height() / 4; row < shown.height() * 3 / 4; ++row)
        for (int col = shown.width() / 4; col < shown.width() * 3 / 4; ++col) {
            const int red = qRed(shown.pixel(col, row));
            ++counted;
            soft += red > 40 && red < 200;
        }
    return double(soft) / counted;
}

} // namespace

class TestBrandDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void atOnePixelItMatchesTheImages()
    {
        const QImage mark = asset("nabru-mark.png");
        const QImage drawnMark = drawnBrandMark(mark.width(), 1.0).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawnMark.size(), mark.size());
        const double markOff = difference(drawnMark, mark);

        QVERIFY2(markOff < 6, qPrintable(QString::number(markOff)));

        const QImage word = asset("nabru-wordmark.png");
        const QImage drawnWord = drawnWordmark(word.height(), 1.0).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawnWord.size(), word.size());
        const double wordOff = difference(drawnWord, word);
        QVERIFY2(wordOff < 4, qPrintable(QString::number(wordOff)));
        saveShot(drawnWord, QStringLiteral("brand-wordmark-drawn-1x"));
    }

    void atTwiceTheRatioItStaysCrisp()
    {
        const QImage mark = asset("nabru-mark.png");
        const QImage drawn = drawnBrandMark(mark.width(), 2.0);
        QCOMPARE(drawn.size(), mark.size() * 2);
        QCOMPARE(drawn.devicePixelRatio(), 2.0);
        const QImage blown = mark.scaled(mark.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Sharp edges are half as wide in pixels as the image's blown-up ones.
        QVERIFY2(softness(drawn) < 0.7 * softness(blown),
                 qPrintable(QStringLiteral("%1 vs %2").arg(softness(drawn)).arg(softness(blown))));
        const QImage word = drawnWordmark(160, 2.0);
        QCOMPARE(word.size(), QSize(359 * 2, 320));
        saveShot(word, QStringLiteral("brand-wordmark-drawn-2x"));
    }

    void theMarkReadAheadIsThePixmapOfItsFile_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("rail 1x") << 43 << 1.0;
        QTest::newRow("rail 1.5x") << 43 << 1.5;
        QTest::newRow("settings 2x") << 54 << 2.0;
    }

    void theMarkReadAheadIsThePixmapOfItsFile()
    {
        QFETCH(int, side);
        QFETCH(qreal, ratio);
        // What the rail drew before the mark was read on a worker.
        const QPixmap file(applicationRoot() + QStringLiteral("/assets/brand/nabru-mark.png"));
        QVERIFY(!file.isNull());
        const QImage expected = file.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
        const QImage read = readBrandMark(side, ratio);
        QCOMPARE(read.devicePixelRatio(), ratio);
        QCOMPARE(read.size(), expected.size());
        QCOMPARE(read.format(), expected.format());
        QVERIFY(read == expected);
        preloadBrandMark(side, ratio);
        QTRY_VERIFY_WITH_TIMEOUT(brandMarkPixmap(side, ratio).toImage() == expected, 10000);
        QCOMPARE(brandMarkPixmap(side, ratio).devicePixelRatio(), ratio);
        // Another size than the one read ahead is read on the spot, the same way.
        QVERIFY(brandMarkPixmap(side + 1, ratio).toImage()
                == file.scaled(QSize(side + 1, side + 1) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
    }
};

QTEST_MAIN(TestBrandDrawing)
#include "test_brand_drawing.moc"
