// The host window's placement, as arithmetic and on real screens (an offscreen platform with two
// screens of different scales), created hidden, and whether closing it ends the program.
#include "host_window.h"
#include "title_bar_theme.h"
#include "window_geometry.h"

#include <QApplication>
#include <QDBusVariant>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

// Size at 96 dpi. The geometry functions scale it, so at 120 dpi it stands for 1800 x 1175 native
// pixels.
const QSize kLogicalSize(1440, 940);
const auto kTitle = QStringLiteral("Nabru Radod ER");

// Left: 1920 x 1040 at scale 1; right, beside it: 2560 x 1440 native pixels at 192 dpi, scale 2.
constexpr char kScreens[] = R"({
  "windowFrameMargins": false,
  "screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1040, "logicalDpi": 96},
    {"name": "right", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 192}
  ]
})";

} // namespace

// Checks the placement functions first with tables of plain rectangles, then a real HostWindow on
// the two configured screens. The expected window rectangles repeat results from the tables, so
// when both fail, start with the arithmetic.
class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        // Qt divides the size by the scale, 2560 / 2 = 1280 and 1440 / 2 = 720, but leaves the
        // origin at 1920. Later expectations rest on these numbers, so a screen file that was not
        // taken shows up here first.
        QCOMPARE(QGuiApplication::screens()[1]->geometry(), QRect(1920, 0, 1280, 720));
        QCOMPARE(QGuiApplication::screens()[1]->devicePixelRatio(), 2.0);
    }

    // The rule behind the rows: scale the size by dpi / 96, limit it to the work area less 16
    // pixels on each side, then centre it and add the area's origin. For the first row that gives
    // (1920 - 1440) / 2 = 240 and (1040 - 940) / 2 = 50.
    void geometryScalesClampsAndCentres_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 dpi fits") << QRect(0, 0, 1920, 1040) << 96 << kLogicalSize << QRect(240, 50, 1440, 940);
        // 1440 x 940 at 144 dpi would be 2160 x 1410, too large both ways, so both sides shrink to
        // 1920 - 32 and 1040 - 32.
        QTest::newRow("144 dpi clamped") << QRect(0, 0, 1920, 1040) << 144 << kLogicalSize << QRect(16, 16, 1888, 1008);
        QTest::newRow("small work area") << QRect(0, 0, 1280, 680) << 96 << kLogicalSize << QRect(16, 16, 1248, 648);
        // The height leaves 1400 - 1175 = 225 pixels of room; half of that is 112.5, and the top
        // edge takes 112.
        QTest::newRow("120 dpi, odd room halved down")
            << QRect(0, 0, 2560, 1400) << 120 << kLogicalSize << QRect(380, 112, 1800, 1175);
        // 940 * 97 / 96 is 949.79 and must become 949, not 950. The room left over is then 465 by
        // 91, halved to 232 and 45.
        QTest::newRow("97 dpi, scaled height truncated")
            << QRect(0, 0, 1920, 1040) << 97 << kLogicalSize << QRect(232, 45, 1455, 949);
        QTest::newRow("clamped on one side only")
            << QRect(0, 0, 1920, 900) << 96 << kLogicalSize << QRect(240, 16, 1440, 868);
        QTest::newRow("second monitor on the right")
            << QRect(1920, 0, 2560, 1400) << 96 << kLogicalSize << QRect(2480, 230, 1440, 940);
        // The area's own origin counts: (1032 - 940) / 2 = 46, plus the 48 pixels above the area,
        // gives 94.
        QTest::newRow("taskbar at the top") << QRect(0, 48, 1920, 1032) << 96 << kLogicalSize << QRect(240, 94, 1440, 940);
        // Negative origins take the same margin inwards: -1280 + 16 = -1264 and -200 + 16 = -184.
        QTest::newRow("monitor left of and above the main one")
            << QRect(-1280, -200, 1280, 680) << 96 << kLogicalSize << QRect(-1264, -184, 1248, 648);
        QTest::newRow("small window stays small") << QRect(0, 0, 1920, 1040) << 192 << QSize(400, 300)
                                                  << QRect(560, 220, 800, 600);
    }

    void geometryScalesClampsAndCentres()
    {
        QFETCH(QRect, workArea);
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QCOMPARE(hostWindowGeometry(workArea, dpi, size), expected);
    }

    // The same placement with input and result in device-independent pixels. The 16-pixel margin
    // stays native, so it shrinks as the ratio grows: at scale 2 it is 8, which puts the left edge
    // at 1920 + 8 = 1928.
    void geometryInDeviceIndependentPixels_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("scale 1") << QRect(0, 0, 1920, 1040) << 1.0 << QRect(240, 50, 1440, 940);
        // 1920 x 1040 native pixels at 1.5: clamped to 1888 x 1008 at (16, 16) native.
        QTest::newRow("scale 1.5 clamped") << QRect(0, 0, 1280, 693) << 1.5 << QRect(11, 11, 1258, 672);
        QTest::newRow("scale 1.5 fits, logical size kept")
            << QRect(0, 0, 2560, 1400) << 1.5 << QRect(560, 230, 1440, 940);
        QTest::newRow("scale 2 beside the main screen")
            << QRect(1920, 0, 1280, 720) << 2.0 << QRect(1928, 8, 1264, 704);
        QTest::newRow("no ratio counts as 1") << QRect(0, 0, 1280, 680) << 0.0 << QRect(16, 16, 1248, 648);
    }

    void geometryInDeviceIndependentPixels()
    {
        QFETCH(QRect, available);
        QFETCH(qreal, ratio);
        QFETCH(QRect, expected);
        const QRect placed = hostWindowGeometryOnScreen(available, ratio, kLogicalSize);
        QCOMPARE(placed, expected);
        // Converting to native pixels and back rounds twice; this holds the result inside the
        // screen whatever the rounding did.
        QVERIFY(available.contains(placed));
    }

    void nearestScreenIndex_data()
    {
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("inside the first") << two << QPoint(10, 10) << qsizetype(0);
        QTest::newRow("inside the second") << two << QPoint(2000, 10) << qsizetype(1);
        QTest::newRow("last column of the first") << two << QPoint(1919, 5) << qsizetype(0);
        QTest::newRow("first column of the second") << two << QPoint(1920, 5) << qsizetype(1);
        QTest::newRow("left of everything") << two << QPoint(-100, 500) << qsizetype(0);
        QTest::newRow("right of everything") << two << QPoint(5000, 100) << qsizetype(1);
        // The point is 20 columns left of the second screen and within its height, but 221 rows
        // below the first one's last row, 1079.
        QTest::newRow("below the first, nearer the taller second") << two << QPoint(1900, 1300) << qsizetype(1);
        // Straight above the second screen the distance is 50. The first screen's last column is
        // 1919, one further to the side, which makes it slightly more than 50.
        QTest::newRow("just above the seam: the screen it is over") << two << QPoint(1920, -50) << qsizetype(1);
        // Both are 51 away, 150 - 99 and 201 - 150, so a later screen must be strictly nearer to
        // win.
        QTest::newRow("equal distance keeps the first")
            << QList<QRect>{QRect(0, 0, 100, 100), QRect(201, 0, 100, 100)} << QPoint(150, 50) << qsizetype(0);
        QTest::newRow("one screen, far away") << QList<QRect>{QRect(0, 0, 800, 600)} << QPoint(-9000, 9000)
                                              << qsizetype(0);
        QTest::newRow("no screens") << QList<QRect>{} << QPoint(10, 10) << qsizetype(-1);
    }

    void nearestScreenIndex()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, point);
        QFETCH(qsizetype, expected);
        // The leading :: is needed: inside the class the bare name finds this test method, which
        // hides the function under test.
        QCOMPARE(::nearestScreenIndex(screens, point), expected);
    }

    void nearestOfTheApplicationsScreens()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(nearestScreen(QPoint(10, 10)), screens[0]);
        QCOMPARE(nearestScreen(QPoint(-500, -500)), screens[0]);
        QCOMPARE(nearestScreen(QPoint(2000, 100)), screens[1]);
        QCOMPARE(nearestScreen(QPoint(9000, 5000)), screens[1]);
        // Under the short right screen, but nearer the taller left one's edge.
        QCOMPARE(nearestScreen(QPoint(1950, 1000)), screens[0]);
        // The mirror case: 31 below the right screen's last row, 719, but 281 to the right of the
        // left screen's last column, 1919.
        QCOMPARE(nearestScreen(QPoint(2200, 750)), screens[1]);
    }

    void portalAnswerReadAsAScheme_data()
    {
        // Read hands the value over in two nested variants and ReadOne in one, so wrapping once or
        // twice imitates either reply without a bus.
        const auto wrapped = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<ColorScheme>("expected");
        QTest::newRow("ReadOne, dark") << wrapped(1u) << ColorScheme::PreferDark;
        QTest::newRow("ReadOne, light") << wrapped(2u) << ColorScheme::PreferLight;
        QTest::newRow("ReadOne, no preference") << wrapped(0u) << ColorScheme::NoPreference;
        QTest::newRow("Read, dark in a variant in a variant") << wrapped(wrapped(1u)) << ColorScheme::PreferDark;
        QTest::newRow("Read, light") << wrapped(wrapped(2u)) << ColorScheme::PreferLight;
        QTest::newRow("nested deeper than any portal") << wrapped(wrapped(wrapped(1u))) << ColorScheme::NoPreference;
        QTest::newRow("signed dark") << wrapped(1) << ColorScheme::PreferDark;
        QTest::newRow("out of range") << wrapped(3u) << ColorScheme::NoPreference;
        // Read as a signed 32-bit number this would be -1, so a check for small values alone could
        // let it through.
        QTest::newRow("largest unsigned") << wrapped(4294967295u) << ColorScheme::NoPreference;
        QTest::newRow("a text") << wrapped(QStringLiteral("1")) << ColorScheme::NoPreference;
        QTest::newRow("a boolean") << wrapped(true) << ColorScheme::NoPreference;
        // The value 1 means dark as a signed or unsigned 32-bit integer, but not as a 64-bit
        // number, a boolean or a text: the type is checked as well as the value.
        QTest::newRow("a 64-bit number") << wrapped(qulonglong(1)) << ColorScheme::NoPreference;
        QTest::newRow("nothing") << QVariant() << ColorScheme::NoPreference;
    }

    void portalAnswerReadAsAScheme()
    {
        QFETCH(QVariant, answer);
        QFETCH(ColorScheme, expected);
        QCOMPARE(colorSchemeFromPortal(answer), expected);
    }

    void createdHiddenOnTheScreenNearestTheOrigin_data()
    {
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("start-up's origin") << QPoint(10, 10) << QStringLiteral("left") << QRect(240, 50, 1440, 940);
        QTest::newRow("origin on the scaled screen") << QPoint(2000, 100) << QStringLiteral("right")
                                                     << QRect(1928, 8, 1264, 704);
        QTest::newRow("origin off every screen") << QPoint(-300, 200) << QStringLiteral("left")
                                                 << QRect(240, 50, 1440, 940);
    }

    void createdHiddenOnTheScreenNearestTheOrigin()
    {
        QFETCH(QPoint, origin);
        QFETCH(QString, screen);
        QFETCH(QRect, expected);
        HostWindow window;
        QVERIFY(window.create(kTitle, origin, kLogicalSize));
        QVERIFY(window.testAttribute(Qt::WA_WState_Created));
        // The native window must exist while the widget is still hidden; the test reads its handle
        // before show() is ever called.
        QVERIFY(window.windowHandle() && window.windowHandle()->handle());
        QCOMPARE(window.windowTitle(), kTitle);
        QCOMPARE(window.screen()->name(), screen);
        QCOMPARE(window.geometry(), expected);
        QVERIFY(!window.quitWhenClosed());
        QVERIFY(window.colorSchemeWatcher());

        // Nothing queued by creating it shows it.
        QCoreApplication::processEvents();
        QVERIFY(!window.isVisible());
        QVERIFY(!window.windowHandle()->isVisible());

        // The window takes ownership of the label. Neither its size hint nor showing the window
        // may change the geometry chosen at creation.
        window.setCentralWidget(new QLabel(QStringLiteral("content")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry(), expected);
        QCOMPARE(window.screen()->name(), screen);
    }

    void createdAgainPlacesTheSameWindowAnew()
    {
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(2000, 100), kLogicalSize));
        const WId first = window.winId();
        // Goes from the scaled right screen to the left one at scale 1: the native window id must
        // survive, while title, size and place are replaced. The new place is (1920 - 800) / 2 =
        // 560 and (1040 - 600) / 2 = 220.
        QVERIFY(window.create(QStringLiteral("Other"), QPoint(10, 10), QSize(800, 600)));
        QCOMPARE(window.winId(), first);
        QCOMPARE(window.windowTitle(), QStringLiteral("Other"));
        QCOMPARE(window.screen()->name(), QStringLiteral("left"));
        QCOMPARE(window.geometry(), QRect(560, 220, 800, 600));
        QVERIFY(!window.isVisible());
    }

    void closingEndsTheEventLoopOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("quitWhenClosed");
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("quits");
        QTest::newRow("closed, flag set") << true << Step::Close << true;
        QTest::newRow("destroyed, flag set") << true << Step::Destroy << true;
        // With the flag clear, closing the one visible window must not even emit lastWindowClosed,
        // or Qt would quit in the window's place.
        QTest::newRow("closed, flag clear") << false << Step::Close << false;
        QTest::newRow("destroyed, flag clear") << false << Step::Destroy << false;
        QTest::newRow("another top-level window closed, flag set") << true << Step::CloseOtherWindow << false;
    }

    void closingEndsTheEventLoopOnlyWhenAsked()
    {
        QFETCH(bool, quitWhenClosed);
        QFETCH(Step, step);
        QFETCH(bool, quits);
        // On the heap because one step deletes it while the loop runs; that step sets the pointer
        // to null so the cleanup below can tell.
        auto* window = new HostWindow;
        QVERIFY(window->create(kTitle, QPoint(10, 10), kLogicalSize));
        window->setQuitWhenClosed(quitWhenClosed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Alone it would hold the program open whatever the flag says.
        QWidget other;
        if (step == Step::CloseOtherWindow) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }

        // The window's own quit ends the loop at once, before the second step, which is dropped with its
        // context then; Qt's quit after the last window is decided at once but ends the loop later.
        constexpr int kNotQuit = 7;
        QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
        QObject steps;
        QMetaObject::invokeMethod(
            &steps,
            [&] {
                if (step == Step::Destroy) {
                    delete window;
                    window = nullptr;
                } else if (step == Step::Close) {
                    window->close();
                } else {
                    other.close();
                }
                // Posted after the step has acted, so the loop ends with 7 even when nothing else
                // quits it, and a row that expects no quit does not hang.
                QMetaObject::invokeMethod(&steps, [] { QCoreApplication::exit(kNotQuit); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        const int code = QApplication::exec();
        // Destroying a window whose flag is set asks for a quit, as the second row shows, so the
        // flag is cleared before the test's own cleanup deletes it.
        if (window) window->setQuitWhenClosed(false);
        delete window;
        // Code 0 is the window's own quit. With Qt's quit the posted exit may still come first and
        // return 7, so the signal counts as a quit too.
        QCOMPARE(code == 0 || !lastWindowClosed.isEmpty(), quits);
        if (!quits) QCOMPARE(code, kNotQuit);
    }

private:
    enum class Step { Close, Destroy, CloseOtherWindow };
};

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    // The file is complete and closed before QApplication exists, because the offscreen platform
    // reads it during construction.
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(kScreens) < 0) return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    // The window reads the desktop's colour scheme; the machine's own bus must not answer it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath(QStringLiteral("no-bus")).toUtf8());
    QApplication application(argc, argv);
    TestHostWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_window.moc"
