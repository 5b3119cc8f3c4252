// Where the tour's bubble goes beside the spotlight, how large it may be, the connector between
// them (including a spotlight too short to hold the arrow's end) and the dimming painted around it.
#include "shell/tour_placement.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

Q_DECLARE_METATYPE(QRectF)

class TestTourPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<QRectF>("spot");
        QTest::addColumn<QSizeF>("bubble");
        QTest::addColumn<int>("side");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<QSizeF>("limits");
        QTest::addColumn<QRectF>("placed");

        // 330 free to the right: 22 beyond the spotlight, centred on it vertically.
        QTest::newRow("right") << QSizeF(1400, 900) << 252.0 << QRectF(300, 200, 200, 100) << QSizeF(350, 200)
                               << 0 << QRectF(522, 85, 866, 803) << QSizeF(350, 803) << QRectF(522, 150, 350, 200);
        // Centring stops at the region's top.
        QTest::newRow("right, held at the top") << QSizeF(1400, 900) << 252.0 << QRectF(300, 90, 200, 30)
                                                << QSizeF(350, 200) << 0 << QRectF(522, 85, 866, 803)
                                                << QSizeF(350, 803) << QRectF(522, 85, 350, 200);
        QTest::newRow("left") << QSizeF(1400, 900) << 252.0 << QRectF(1000, 300, 300, 100) << QSizeF(350, 200) << 1
                              << QRectF(264, 85, 714, 803) << QSizeF(350, 803) << QRectF(628, 250, 350, 200);
        // A toolbar across the page: below, where more height is left, centred on it.
        QTest::newRow("below a toolbar") << QSizeF(1400, 900) << 252.0 << QRectF(260, 100, 1130, 60)
                                         << QSizeF(350, 200) << 2 << QRectF(264, 182, 1124, 706) << QSizeF(350, 706)
                                         << QRectF(650, 182, 350, 200);
        QTest::newRow("above a footer") << QSizeF(1400, 900) << 0.0 << QRectF(20, 700, 1360, 150)
                                        << QSizeF(350, 200) << 3 << QRectF(12, 85, 1376, 593) << QSizeF(350, 593)
                                        << QRectF(525, 478, 350, 200);
        // Less than 120 left below: the whole outer region, at its top, over the anchor.
        QTest::newRow("too little room anywhere") << QSizeF(800, 600) << 0.0 << QRectF(20, 100, 760, 440)
                                                  << QSizeF(350, 200) << 2 << QRectF(12, 85, 776, 503)
                                                  << QSizeF(350, 503) << QRectF(225, 85, 350, 200);
        // An area smaller than its margins: limits never drop below 1 and the bubble stays at the
        // region's left, not beyond an empty range.
        QTest::newRow("area smaller than its margins") << QSizeF(200, 90) << 0.0 << QRectF(50, 50, 20, 20)
                                                       << QSizeF(176, 1) << 2 << QRectF(12, 85, 176, -7)
                                                       << QSizeF(176, 1) << QRectF(12, 85, 176, 1);
        QTest::newRow("bubble wider than its region") << QSizeF(500, 600) << 0.0 << QRectF(100, 200, 300, 100)
                                                      << QSizeF(600, 100) << 2 << QRectF(12, 322, 476, 266)
                                                      << QSizeF(350, 266) << QRectF(12, 322, 600, 100);
    }

    void placement()
    {
        QFETCH(QSizeF, area);
        QFETCH(qreal, inset);
        QFETCH(QRectF, spot);
        QFETCH(QSizeF, bubble);
        QFETCH(int, side);
        QFETCH(QRectF, region);
        QFETCH(QSizeF, limits);
        QFETCH(QRectF, placed);

        GuidePlacement placement(spot, inset);
        QVERIFY(!placement.bubble());
        QCOMPARE(placement.sizeLimits(area), limits);
        QCOMPARE(int(placement.side()), side);
        QCOMPARE(placement.region(), region);
        QCOMPARE(placement.position(bubble), placed);
        QCOMPARE(*placement.bubble(), placed);
        QVERIFY(limits.width() <= 350);
    }

    void connector_data()
    {
        QTest::addColumn<QRectF>("spot");
        QTest::addColumn<QRectF>("bubble");
        QTest::addColumn<QLineF>("line");

        QTest::newRow("bubble to the right") << QRectF(300, 200, 200, 100) << QRectF(522, 150, 350, 200)
                                             << QLineF(522, 250, 503, 250);
        QTest::newRow("right, end held along the height") << QRectF(300, 200, 200, 100) << QRectF(522, 500, 350, 200)
                                                          << QLineF(522, 600, 503, 296);
        QTest::newRow("bubble below") << QRectF(260, 100, 1130, 60) << QRectF(650, 182, 350, 200)
                                      << QLineF(825, 182, 825, 163);
        QTest::newRow("bubble above") << QRectF(20, 700, 1360, 150) << QRectF(525, 478, 350, 200)
                                      << QLineF(700, 678, 700, 697);
        QTest::newRow("bubble to the left") << QRectF(1000, 300, 300, 100) << QRectF(628, 250, 350, 200)
                                            << QLineF(978, 350, 997, 350);
        // Spotlights cut at the area's edge to less than 8: the end sits in the middle of the edge.
        QTest::newRow("below a spotlight 6 wide") << QRectF(0, 300, 6, 100) << QRectF(0, 420, 350, 200)
                                                  << QLineF(175, 420, 3, 403);
        QTest::newRow("right of a spotlight 5 high") << QRectF(100, 0, 200, 5) << QRectF(322, 100, 350, 200)
                                                     << QLineF(322, 200, 303, 2.5);
    }

    void connector()
    {
        QFETCH(QRectF, spot);
        QFETCH(QRectF, bubble);
        QFETCH(QLineF, line);
        const auto connector = guideConnector(spot, bubble);
        QVERIFY(connector);
        QCOMPARE(connector->line, line);
        // The open head: both strokes meet at the end, 9 back along the line and 5 to either side.
        const QPointF end = line.p2();
        QCOMPARE(connector->head[0].p2(), end);
        QCOMPARE(connector->head[1].p1(), end);
        QVERIFY(qAbs(QLineF(connector->head[0].p1(), end).length() - std::hypot(9.0, 5.0)) < 1e-9);
        QVERIFY(qAbs(QLineF(end, connector->head[1].p2()).length() - std::hypot(9.0, 5.0)) < 1e-9);
    }

    void headPointsAlongTheLine()
    {
        const auto connector = guideConnector(QRectF(300, 200, 200, 100), QRectF(522, 150, 350, 200));
        QVERIFY(connector);
        QCOMPARE(connector->head[0], QLineF(512, 245, 503, 250));
        QCOMPARE(connector->head[1], QLineF(503, 250, 512, 255));
    }

    void noConnectorWhileOverlapping()
    {
        QVERIFY(!guideConnector(QRectF(20, 100, 760, 440), QRectF(225, 85, 350, 200)));
        // Touching edges do not overlap.
        QVERIFY(guideConnector(QRectF(0, 0, 100, 100), QRectF(100, 0, 50, 50)));
    }

    void paintsTheDimAroundTheSpot()
    {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QRectF spot(100, 100, 120, 60);
        GuidePlacement placement(spot, 0);
        placement.sizeLimits(QSizeF(image.size()));
        placement.position(QSizeF(100, 50));
        {
            QPainter painter(&image);
            GuideSpotlightPainter(spot, &placement).paint(painter, QRectF(image.rect()));
        }
        const QColor dim = image.pixelColor(5, 5);
        QCOMPARE(dim.alpha(), 0xAA);
        QVERIFY(qAbs(dim.green() - 0x1D) <= 1);
        // The spot stays clear inside its outline; the outline is drawn on its edge.
        QCOMPARE(image.pixelColor(160, 130).alpha(), 0);
        const QColor outline = image.pixelColor(160, 100);
        QVERIFY(outline.alpha() > 0xAA);
        QVERIFY(outline.green() > 0xC0);
    }
};

QTEST_APPLESS_MAIN(TestTourPlacement)
#include "test_tour_placement.moc"
