// The photo inspector: the percentage, the double tap between 100 % and 220 %, the wheel's bounds,
// the caption bar's optional parts and Esc.
#include "kit/theme_tabular.h"
#include "photos_barcodes/photo_closeup.h"
#include "support/shots.h"
#include "support/solid_png.h"
#include "support/test_kit_support.h"

#include <QGestureEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

class TestPhotoInspector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void toggle_data()
    {
        // The scale left by a pinch, and the one a double tap then leads to.
        QTest::addColumn<qreal>("pinched");
        QTest::addColumn<qreal>("after");
        QTest::newRow("100 %") << 1.0 << 2.2;
        QTest::newRow("115 %") << 1.15 << 2.2;
        // The limit itself still zooms in: up to and including 1.2 the photo counts as whole and
        // goes to 2.2, and from anything larger it goes back to 1.0.
        QTest::newRow("exactly 120 %") << 1.2 << 2.2;
        QTest::newRow("130 %") << 1.3 << 1.0;
    }

    void toggle()
    {
        QFETCH(qreal, pinched);
        QFETCH(qreal, after);
        PhotoInspectorZoom zoom;
        // Changes the transform alone, as a running pinch does; settle() then brings the scale and
        // the hint into line with it.
        zoom.transform = QTransform::fromScale(pinched, pinched);
        zoom.settle();
        // Rounded, not cut off: 1.15 * 100 falls just below 115 in floating point and would
        // otherwise read 114%.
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
        // The product is clamped: 2.2 * 10 = 22 ends at 4.
        inspector.zoomBy(10);
        QCOMPARE(inspector.zoom().scale, 4.0);
        // The lower bound works the same way: 4 * 0.01 = 0.04 ends at 1, the whole photo.
        inspector.zoomBy(0.01);
        QCOMPARE(inspector.zoom().scale, 1.0);
        QTest::keyClick(&inspector, Qt::Key_Escape);
        // Waited for rather than checked at once, so a close that takes some turns of the event
        // loop passes too.
        QTRY_VERIFY(!inspector.isVisible());
    }

    // A drag moves a zoomed photo and leaves a whole one where it is; a pinch scales about its
    // centre within 1 to 4 times, and the percentage waits for the end of the interaction.
    void dragAndPinch()
    {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        PhotoInspector inspector(solidPng(QColor(30, 90, 160), {600, 800}), {QStringLiteral("Royal Kurta"), {}, {}, {}},
                                 &window);
        inspector.show();
        QTest::mousePress(&inspector, Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseMove(&inspector, QPoint(460, 430));
        QTest::mouseRelease(&inspector, Qt::LeftButton, {}, QPoint(460, 430));
        // A default QTransform is the identity, so neither an offset nor a scale has come from the
        // drag at 100 %.
        QCOMPARE(inspector.zoom().transform, QTransform());

        // Zooming adds no offset of its own, so the offsets checked below are the drag's alone:
        // 460 - 400 = 60 and 430 - 400 = 30, not multiplied by the scale.
        inspector.zoomBy(2.0);
        QTest::mousePress(&inspector, Qt::LeftButton, {}, QPoint(400, 400));
        // Built by hand so that the move reports the left button as held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(460, 430), inspector.mapToGlobal(QPointF(460, 430)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&inspector, &move);
        QTest::mouseRelease(&inspector, Qt::LeftButton, {}, QPoint(460, 430));
        QCOMPARE(inspector.zoom().transform.dx(), 60.0);
        QCOMPARE(inspector.zoom().transform.dy(), 30.0);
        QCOMPARE(inspector.zoom().scale, 2.0);
        QCOMPARE(inspector.hintLabel()->text(), QStringLiteral("200% · Double-tap or scroll to zoom"));

        QPinchGesture pinch;
        pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
        pinch.setScaleFactor(10.0);
        pinch.setCenterPoint(inspector.mapToGlobal(QPointF(700, 450)));
        // The event only points to the gesture on the stack. That works because sendEvent handles
        // it before returning.
        QGestureEvent event({&pinch});
        QApplication::sendEvent(&inspector, &event);
        // 2 * 10 = 20 is clamped to 4 in the transform, while the hint still says 200%: this
        // gesture never reports its end, so the scale behind the hint has not been settled.
        QCOMPARE(inspector.zoom().transform.m11(), 4.0);
        QCOMPARE(inspector.hintLabel()->text(), QStringLiteral("200% · Double-tap or scroll to zoom"));
        saveShot(inspector, QStringLiteral("inspector-dragged"));
    }

    void emptyParts()
    {
        PhotoInspector inspector(solidPng(Qt::red), {QStringLiteral("Kurta"), QString(), QString(), std::nullopt}, nullptr);
        // Parts without a value are not created at all, so the accessors return null and callers
        // have to check before using them.
        QVERIFY(!inspector.quantityChip());
        QVERIFY(!inspector.priceLabel());
    }
};

QTEST_MAIN(TestPhotoInspector)
#include "test_photo_closeup.moc"
