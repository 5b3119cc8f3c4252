// The photo inspector: the percentage, the double tap between 100 % and 220 %, the wheel's bounds,
// the caption bar's optional parts and Esc.
#include "kit/theme_tabular.h"
#include "photos_barcodes/photo_closeup.h"
#include "support/shots.h"
#include "support/solid_png.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QtTest>

class TestPhotoInspector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void toggle_data()
    {
        QTest::addColumn<qreal>("pinched");
        QTest::addColumn<qreal>("after");
        QTest::newRow("100 %") << 1.0 << 2.2;
        QTest::newRow("115 %") << 1.15 << 2.2;
        QTest::newRow("exactly 120 %") << 1.2 << 2.2;
        QTest::newRow("130 %") << 1.3 << 1.0;
    }

    void toggle()
    {
        QFETCH(qreal, pinched);
        QFETCH(qreal, after);
        PhotoInspectorZoom zoom;
        zoom.transform = QTransform::fromScale(pinched, pinched);
        zoom.settle();
        QCOMPARE(zoom.hint(), QString::number(qRound(pinched * 100)) + QStringLiteral("% · Double-tap or scroll to zoom"));
        zoom.toggle();
        QCOMPARE(zoom.scale, after);
    }

    void inspector()
    {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        PhotoInspector inspector(solidPng(QColor(30, 90, 160), {600, 800}),
                                 {QStringLiteral("Royal Kurta"), QStringLiteral("KRT-101 · Men"), QStringLiteral("42"),
                                  QStringLiteral("₹450.00")},
                                 &window);
        inspector.show();
        QCOMPARE(inspector.hintLabel()->text(), QStringLiteral("100% · Double-tap or scroll to zoom"));
        QVERIFY(inspector.quantityChip());
        QVERIFY(inspector.priceLabel());
        inspector.toggleZoom();
        QCOMPARE(inspector.hintLabel()->text(), QStringLiteral("220% · Double-tap or scroll to zoom"));
        saveShot(inspector, QStringLiteral("inspector-zoomed"));
        inspector.zoomBy(10);
        QCOMPARE(inspector.zoom().scale, 4.0);
        inspector.zoomBy(0.01);
        QCOMPARE(inspector.zoom().scale, 1.0);
        QTest::keyClick(&inspector, Qt::Key_Escape);
        QTRY_VERIFY(!inspector.isVisible());
    }

    void emptyParts()
    {
        PhotoInspector inspector(solidPng(Qt::red), {QStringLiteral("Kurta"), QString(), QString(), std::nullopt}, nullptr);
        QVERIFY(!inspector.quantityChip());
        QVERIFY(!inspector.priceLabel());
    }
};

QTEST_MAIN(TestPhotoInspector)
#include "test_photo_closeup.moc"
