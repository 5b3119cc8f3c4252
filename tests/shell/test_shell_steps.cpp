// The shell built in steps (as the entry page does after a sign-in) against one built at once:
// no page before it is ready, one ready signal, the page in place by then (or, when it fades in,
// right after the shell's first frame, starting transparent), and the same picture once both
// stand still; the entry page keeps its look until the shell takes its place whole.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/kit_panel.h"
#include "kit/motion.h"
#include "kit/motion_transition.h"
#include "kit/theme.h"
#include "shell/entry_page.h"
#include "shell/workspace.h"
#include "support/blocking_http.h"
#include "support/started_service.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/shots.h"
#include "support/still_for_shot.h"

#include <QAnimationDriver>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

Json snapshot()
{
    return jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                       "'workspace_id':'w1','demo':true},'revision':'r1','today':'2026-12-31',"
                       "'leads':[{'id':'l1','company':'Anand Stores','stage':'Qualified','followUp':'2026-12-30',"
                       "'value':120000},{'id':'l2','company':'Roop Sarees','stage':'Won','followUp':'2026-12-01'}]}");
}

// A service that knows nothing, its client and a shown window the size of the program's.
struct Quiet
{
    Quiet()
    {
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(404, R"({"error":"Not found."})"); });
        window.resize(1400, 900);
        window.show();
    }
    ~Quiet() { api.close(); }

    ScriptableServer server;
    SalesApi api{server.origin()};
    QWidget window;
};

bool hasPage(Workspace& shell)
{
    const auto* pages = shell.findChild<NabruPageTransition*>();
    return pages && pages->child();
}

// Whether the shell had its page when it was first drawn.
class FirstFrameWatch : public QObject
{
public:
    explicit FirstFrameWatch(Workspace& shell) : m_shell(shell) { shell.installEventFilter(this); }

    std::optional<bool> pageAtFirstFrame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_shell && event->type() == QEvent::Paint && !pageAtFirstFrame)
            pageAtFirstFrame = hasPage(m_shell);
        return false;
    }

private:
    Workspace& m_shell;
};

// Animation time that moves only when the test says.
class SteppedClock : public QAnimationDriver
{
public:
    void step(qint64 ms)
    {
        m_now += ms;
        advance();
    }
    [[nodiscard]] qint64 elapsed() const override { return m_now; }

private:
    qint64 m_now = 0;
};

// The pixel of the window at the middle of `widget`, as the screen has it.
QColor shownAt(QWidget& widget)
{
    QCoreApplication::processEvents();
    QWidget* window = widget.window();
    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    return QColor(picture.pixel(widget.mapTo(window, widget.rect().center()) * picture.devicePixelRatio()));
}

}  // namespace

class TestShellSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
    }

    void inStepsLooksLikeAtOnce_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("page fades in") << false;
        QTest::newRow("reduced motion") << true;
    }

    void inStepsLooksLikeAtOnce()
    {
        QFETCH(bool, reduced);
        MotionSettings::instance().setReducedMotion(reduced);
        const auto motion = qScopeGuard([] { MotionSettings::instance().setReducedMotion(false); });
        TemporaryDataRoot home;
        forgetProjectRoot();
        Quiet one;
        Quiet other;
        QWidget& whole = one.window;
        QWidget& stepped = other.window;
        auto* atOnce = new Workspace(one.api, snapshot(), {}, &whole);
        QVERIFY(atOnce->isReady());
        QVERIFY(hasPage(*atOnce));
        atOnce->show();

        auto* inSteps = new Workspace(other.api, snapshot(), {}, &stepped, Workspace::Build::inSteps);
        QSignalSpy ready(inSteps, &Workspace::ready);
        QVERIFY(!inSteps->isReady());
        QVERIFY(!hasPage(*inSteps));
        QVERIFY(!inSteps->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
        QVERIFY(inSteps->isReady());
        // A page that fades in is fully transparent at first: the frame is drawn without it
        // and the page comes right after (the transition fades a new page in from transparent).
        QCOMPARE(hasPage(*inSteps), reduced);
        FirstFrameWatch watch(*inSteps);
        SteppedClock clock;
        if (!reduced) clock.install();
        inSteps->show();
        QTRY_VERIFY_WITH_TIMEOUT(watch.pageAtFirstFrame.has_value(), 30000);
        QCOMPARE(*watch.pageAtFirstFrame, reduced);
        QTRY_VERIFY_WITH_TIMEOUT(hasPage(*inSteps), 30000);
        if (!reduced) {
            // Part way through the fade the page shows, blended with the ground it lies on: the
            // highlighted tile (where the tour's spotlight falls) is between the ground and its
            // own deep green.
            auto* transition = inSteps->findChild<NabruPageTransition*>();
            auto* tile = inSteps->findChild<QWidget*>(QStringLiteral("stats"))->findChild<Panel*>();
            QVERIFY(tile);
            QCOMPARE(transition->opacity(), 0.0);
            // The fade moves once the event loop has registered it with the clock.
            QTRY_VERIFY_WITH_TIMEOUT((clock.step(1), transition->opacity() > 0.0), 30000);
            clock.step(Motion::pageFadeMs / 4);
            const qreal part = transition->opacity();
            QVERIFY2(part > 0.3 && part < 0.9, qPrintable(QString::number(part)));
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*tile), 30000);
            const QColor during = shownAt(*tile);
            clock.step(10 * Motion::pageFadeMs);
            QCOMPARE(transition->opacity(), 1.0);
            const QColor after = shownAt(*tile);
            const int ground = tone(Palette::page).lightness();
            QVERIFY2(after.lightness() < ground - 60, qPrintable(after.name()));
            const int expected = qRound(ground + part * (after.lightness() - ground));
            QVERIFY2(std::abs(during.lightness() - expected) <= 25,
                     qPrintable(QStringLiteral("%1 at %2, expected about %3").arg(during.name()).arg(part).arg(expected)));
            clock.uninstall();
        }

        // The guided tour of each finds its first anchor when that is there and shown, which a
        // busy machine may make a few frames later for the shell built in steps: wait for it.
        const auto alike = [&whole, &stepped] {
            return stillForShot(whole) && stillForShot(stepped) && whole.grab().toImage() == stepped.grab().toImage();
        };
        QTRY_VERIFY_WITH_TIMEOUT(alike(), 30000);
        if (!reduced) saveShot(stepped, QStringLiteral("shell-in-steps-1400"));
        QCOMPARE(ready.count(), 1);
        atOnce->state().end();
        inSteps->state().end();
    }

    void retiredBeforeReadyStaysQuiet()
    {
        Quiet quiet;
        QPointer<Workspace> shell = new Workspace(quiet.api, snapshot(), {}, &quiet.window, Workspace::Build::inSteps);
        QSignalSpy ready(shell.data(), &Workspace::ready);
        shell->retire();
        QTRY_VERIFY_WITH_TIMEOUT(shell.isNull(), 30000);
        QCOMPARE(ready.count(), 0);
    }

    // The demo start: until the shell is shown the screen shows the start as it was (no form
    // flashing up between the sign-in and the shell), and the shell's page comes with its first
    // frame or, fading in, right after it.
    void entryPageKeepsItsLookUntilTheShell()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        const auto stop = qScopeGuard([&home] { stopStartedService(home.path()); });
        EntryPage page(true);
        page.resize(1400, 900);
        page.show();
        // The fields are built only once the form is to be shown, so seek them on every change.
        const auto formVisible = [&page] {
            const auto* identity = page.findChild<QWidget*>(QStringLiteral("identity"));
            return identity && identity->isVisibleTo(&page);
        };
        bool formShown = false;
        connect(&page, &EntryPage::stateChanged, this, [&] {
            if (!page.workspace()) formShown = formShown || formVisible();
        });
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace() != nullptr || !page.errorText().isEmpty(), 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(page.workspace()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(hasPage(*page.workspace()), 30000);
        QVERIFY(!formShown);
        QVERIFY(!page.starting());
        QVERIFY(!page.signingIn());
        QVERIFY(page.snapshot() != nullptr);
    }
};

QTEST_MAIN(TestShellSteps)
#include "test_shell_steps.moc"
