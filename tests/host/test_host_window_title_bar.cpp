// The host window's title bar on a real X server follows a stand-in appearance portal on a session
// bus of the test's own, read back by xprop from a second process.
#include "host_window.h"
#include "title_bar_theme.h"

#include "support/private_bus.h"
#include "support/private_display.h"
#include "support/shots.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <QtTest>

#include <cstdio>

namespace {

const auto kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto kTitle = QStringLiteral("Nabru Radod ER");
// In the form themeVariant() returns, property type first, so a right value stored under another
// type does not match.
const auto kDark = QStringLiteral("UTF8_STRING dark");
const auto kLight = QStringLiteral("UTF8_STRING light");
constexpr int kProcessWait = 60'000;

class FakePortal
{
public:
    FakePortal() = default;
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    ~FakePortal() { stop(); }

    // True once the child has printed "ready" as its first line; false if it cannot start, ends
    // early, says something else or runs out of time. Tests create their window after this, so the
    // first query meets a portal that has reported in.
    bool start(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(NABRU_FAKE_PORTAL), arguments);
        if (!m_process.waitForStarted(kProcessWait)) return false;
        const QDeadlineTimer deadline(kProcessWait);
        // New output may be only part of a line, so the loop goes on until a whole one is there.
        // One deadline covers these waits together, and a failed wait ends the loop early when the
        // child is no longer running.
        while (!m_process.canReadLine() && !deadline.hasExpired())
            if (!m_process.waitForReadyRead(int(deadline.remainingTime())) && m_process.state() != QProcess::Running)
                break;
        return m_process.canReadLine() && m_process.readLine().trimmed() == "ready";
    }

    void send(const QByteArray& line) { m_process.write(line + '\n'); m_process.waitForBytesWritten(kProcessWait); }

    // Ends with its input; the bus then gives up its name.
    void stop()
    {
        // Makes a second call harmless: cleanup() stops the portal after a test, and the
        // destructor calls this again.
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kProcessWait)) m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// "<type> <value>" of the window's _GTK_THEME_VARIANT as another X client sees it; empty when unset.
QString themeVariant(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_GTK_THEME_VARIANT")});
    // The failure text differs from the empty string that stands for an unset property, so a
    // broken xprop cannot pass as a window left alone.
    if (!xprop.waitForFinished(kProcessWait) || xprop.exitCode() != 0) return QStringLiteral("xprop failed");
    // Turns _GTK_THEME_VARIANT(UTF8_STRING) = "dark" into "UTF8_STRING dark". What xprop prints
    // for a missing property does not match, which gives the empty result.
    static const QRegularExpression line(QStringLiteral("^_GTK_THEME_VARIANT\\((\\w+)\\) = \"([^\"]*)\"$"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed());
    return match.hasMatch() ? match.captured(1) + QLatin1Char(' ') + match.captured(2) : QString();
}

// Qt makes a top-level's native window anew on some changes of its kind; this does it directly.
class RemadeWindow : public HostWindow
{
public:
    void remakeNativeWindow()
    {
        destroy();
        // Qualified because HostWindow's create(), which takes a title, an origin and a size,
        // hides the inherited one. Both calls are protected in QWidget, hence the subclass.
        QWidget::create();
    }
};

bool portalGone()
{
    return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortalService).value();
}

} // namespace

class TestHostWindowTitleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanup()
    {
        m_portal.stop();
        // The bus drops the name shortly after the process ends. Without this wait the next test
        // could meet the old owner, and the "no portal" row might still find one.
        QTRY_VERIFY(portalGone());
    }

    void darkThenLightAsTheDesktopChanges()
    {
        QVERIFY(m_portal.start({QStringLiteral("--scheme=1")}));
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        const QPalette palette = window.palette();
        QTRY_COMPARE(themeVariant(window.winId()), kDark);
        QCOMPARE(window.colorSchemeWatcher()->scheme(), ColorScheme::PreferDark);
        QVERIFY(!window.isVisible());
        // Only the title bar follows: the window's own colours stay.
        QCOMPARE(window.palette(), palette);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_portal.send("2");
        QTRY_COMPARE(themeVariant(window.winId()), kLight);
        QCOMPARE(window.palette(), palette);

        // A later "no preference" leaves what the window has.
        QSignalSpy received(window.colorSchemeWatcher(), &ColorSchemeWatcher::schemeReceived);
        m_portal.send("0");
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].value<ColorScheme>(), ColorScheme::NoPreference);
        QCOMPARE(themeVariant(window.winId()), kLight);
    }

    void olderPortalsAreReadWithRead()
    {
        QVERIFY(m_portal.start({QStringLiteral("--no-read-one"), QStringLiteral("--scheme=1")}));
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        QTRY_COMPARE(themeVariant(window.winId()), kDark);
        QVERIFY(window.colorSchemeWatcher()->isRead());
    }

    void otherSettingsChangeNothing()
    {
        QVERIFY(m_portal.start({QStringLiteral("--scheme=2")}));
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        // No event loop has run since create(), so the portal's first answer is still to come and
        // is counted as received[0].
        QSignalSpy received(window.colorSchemeWatcher(), &ColorSchemeWatcher::schemeReceived);
        QTRY_COMPARE(themeVariant(window.winId()), kLight);
        // The other setting's value would read as dark; the change after it is the only one taken.
        m_portal.send("other");
        m_portal.send("0");
        // Messages from one sender arrive in order, so once the "0" is here the other setting has
        // been passed over. A reaction to it would have been a signal between light and no
        // preference.
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received[0][0].value<ColorScheme>(), ColorScheme::PreferLight);
        QCOMPARE(received[1][0].value<ColorScheme>(), ColorScheme::NoPreference);
        QCOMPARE(themeVariant(window.winId()), kLight);
    }

    void aNativeWindowMadeAnewIsMarkedAgain()
    {
        QVERIFY(m_portal.start({QStringLiteral("--scheme=1")}));
        RemadeWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        QTRY_COMPARE(themeVariant(window.winId()), kDark);
        const WId first = window.winId();
        window.remakeNativeWindow();
        QVERIFY(window.winId() != first);
        // Compared without a retry: the property went with the old X window, and the new one must
        // carry it at once, not after another answer from the portal.
        QCOMPARE(themeVariant(window.winId()), kDark);
    }

    // The display is 1600 x 1000 with no window manager: the window's corner is where it was placed.
    void shownCentredOnTheDisplay_data()
    {
        QTest::addColumn<bool>("content");
        QTest::newRow("empty") << false;
        QTest::newRow("with content") << true;
    }

    void shownCentredOnTheDisplay()
    {
        QFETCH(bool, content);
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        // Centred on the display: (1600 - 1440) / 2 = 80 and (1000 - 940) / 2 = 30.
        const QRect placed(80, 30, 1440, 940);
        QCOMPARE(window.geometry(), placed);
        if (content) {
            auto* label = new QLabel(QStringLiteral("Nabru Radod ER"));
            label->setAlignment(Qt::AlignCenter);
            window.setCentralWidget(label);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScreen* screen = window.screen();
        const QRgb windowColour = window.palette().color(QPalette::Window).rgb();
        // Window id 0 grabs the whole display, so the picture also holds the pixels around the
        // window.
        const auto onDisplay = [screen] { return screen->grabWindow(0).toImage(); };
        QTRY_COMPARE(onDisplay().pixel(placed.topLeft()), windowColour);
        const QImage display = onDisplay();
        QCOMPARE(display.pixel(placed.bottomRight()), windowColour);
        // QRect's corners are the outermost pixels inside it, here (80, 30) and (1519, 969). One
        // step further out must show another colour, so a window that is shifted or too large
        // fails.
        QVERIFY(display.pixel(placed.topLeft() - QPoint(1, 1)) != windowColour);
        QVERIFY(display.pixel(placed.bottomRight() + QPoint(1, 1)) != windowColour);
        saveShot(display, QStringLiteral("host_window_on_x11_") + (content ? QStringLiteral("content") : QStringLiteral("empty")));
    }

    void withoutAPreferenceTheWindowIsLeftAlone_data()
    {
        QTest::addColumn<QStringList>("portal");
        QTest::newRow("no preference") << QStringList{QStringLiteral("--scheme=0")};
        QTest::newRow("the setting is unknown") << QStringList{QStringLiteral("--scheme=none")};
        QTest::newRow("a value out of range") << QStringList{QStringLiteral("--scheme=3")};
        QTest::newRow("no portal") << QStringList{};
    }

    void withoutAPreferenceTheWindowIsLeftAlone()
    {
        QFETCH(QStringList, portal);
        // An empty list stands for no portal at all; the service name then has no owner on the
        // bus.
        if (!portal.isEmpty()) QVERIFY(m_portal.start(portal));
        HostWindow window;
        QVERIFY(window.create(kTitle, QPoint(10, 10), QSize(1440, 940)));
        // The read must count as finished even when nobody answers. Waiting for it comes first,
        // since an unset property before the answer would prove nothing.
        QTRY_VERIFY(window.colorSchemeWatcher()->isRead());
        QCOMPARE(window.colorSchemeWatcher()->scheme(), ColorScheme::NoPreference);
        QCOMPARE(themeVariant(window.winId()), QString());
    }

private:
    FakePortal m_portal;
};

// The window must be on X11 and the bus the test's own before the application object exists.
int main(int argc, char** argv)
{
    PrivateDisplay display;
    PrivateSessionBus bus;
    if (!display.start() || !bus.start()) {
        std::fprintf(stderr, "no private X display or session bus\n");
        return 1;
    }
    qputenv("DISPLAY", display.display());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    TestHostWindowTitleBar test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_window_title_bar.moc"
