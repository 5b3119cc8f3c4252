// The managed model's status panel as a real widget against a scripted service: the texts and
// the action of each state, local and online; the load request that a second press cannot send
// again while it is on its way; a slow check that the next ticks do not overlap; a failed check
// read as offline and the online reconnection that only checks again; failures as notices; and
// the poll that stops with the panel.
#include "api/sales_api.h"
#include "assistant/model_status/managed_ai_status.h"
#include "assistant/model_status/managed_ai_status_state.h"
#include "assistant/test_model_status_support.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "support/test_overview_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The routes serve as keys for scripting an answer as well as for counting and finding the
// requests that arrived.
const QString kStatus = QStringLiteral("/agent/catalogue/model");
const QString kPrepare = QStringLiteral("/agent/catalogue/model/prepare");

// A missing label gives a text such as "<no managed-ai-title>", so a failed comparison names the
// widget that was not found instead of crashing on a null pointer.
QString textOf(QWidget& root, const char* name)
{
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Null when the panel has no such button, so the tests make sure through shownAction() that it
// shows before they use it.
QPushButton* buttonOf(QWidget& root, const char* name)
{
    return root.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Visibility is asked relative to the root, so the result does not depend on whether the window
// itself is on screen. A widget that does not exist counts as not shown.
bool shown(QWidget& root, const char* name)
{
    auto* widget = root.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&root);
}

// Which of the panel's actions shows: "start", "reconnect" or "none".
QString shownAction(QWidget& root)
{
    // Start is looked at first, so it would be the one reported if both buttons showed.
    if (shown(root, "managed-ai-start")) return QStringLiteral("start");
    if (shown(root, "managed-ai-reconnect")) return QStringLiteral("reconnect");
    return QStringLiteral("none");
}

} // namespace

// Each test gets its own window from init(). A test scripts the status route before it calls
// showPanel(), because the panel sends its first check by itself. Marking an answer as held keeps
// its request open, which lets a test look at the panel in the middle of a check until it releases
// that request.
class TestModelStatus : public DialogFixture
{
    Q_OBJECT

    QString m_onlineAddress;

    // The window owns the panel, so a test need not delete it. The fixed width keeps the line
    // breaks and the pictures the same from run to run.
    ManagedAiStatus* showPanel(int width = 640)
    {
        auto* panel = new ManagedAiStatus(*m_api, m_window.get());
        panel->setFixedWidth(width);
        panel->show();
        return panel;
    }

    // The index of the latest request to `route`.
    int lastIndexOf(const QString& route) const
    {
        // release() takes a position in the server's list of all requests, not one counted per
        // route. After status, status and prepare, the latest status request is at 1 and prepare
        // at 2. The search runs from the back because the held request is the newest on its route;
        // -1 means that none arrived.
        const auto& all = m_routes->server().requests();
        for (int i = int(all.size()) - 1; i >= 0; --i)
            if (ScriptedRoutes::routeOf(all[i]) == route) return i;
        return -1;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Remembered once, before any test changes it, so that cleanup() can put it back.
        m_onlineAddress = SalesApi::onlineServiceAddress();
    }
    void init() { openDialogWindow(QSize(900, 600)); }
    void cleanup()
    {
        // The online address is a static setting of the client and outlives the window, so without
        // this step a test that went online would make the next one online as well.
        closeDialogWindow();
        SalesApi::setOnlineServiceAddress(m_onlineAddress);
    }

    void beforeAnyAnswerItIsChecking()
    {
        (*m_routes)[kStatus] = ScriptedAnswer::json(200, R"({"state":"ready","model":"Sutra 7B"})");
        (*m_routes)[kStatus].held = true;
        // The answer is already held when the panel appears, so the first check stays open and the
        // panel can be seen before it knows anything.
        ManagedAiStatus* panel = showPanel();
        QVERIFY(m_routes->server().waitForRequests(1));
        QVERIFY(panel->state().checkRunning());
        QCOMPARE(textOf(*panel, "managed-ai-title"), QStringLiteral("Nabru AI · local model"));
        QCOMPARE(textOf(*panel, "managed-ai-state"), QStringLiteral("Checking local AI…"));
        QCOMPARE(shownAction(*panel), QStringLiteral("none"));
        QVERIFY(!shown(*panel, "managed-ai-loading"));
        shootPanel(*panel, QStringLiteral("model-status-checking"));
        // Letting the same request go must replace both the waiting line and the general title,
        // with no second check needed.
        m_routes->server().release(lastIndexOf(kStatus));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Ready"), kPatienceMs);
        QCOMPARE(textOf(*panel, "managed-ai-title"), QStringLiteral("Nabru AI · Sutra 7B"));
    }

    void eachStateShowsItsLineAndAction_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the check fails
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("actionText");
        QTest::addColumn<bool>("loading");
        // Titles, lines and button texts hold characters outside Latin-1, such as the ellipsis,
        // and are read as UTF-8; the action names are plain ASCII.
        const auto row = [](const char* name, const char* answer, bool online, const char* title, const char* line,
                            const char* action, const char* actionText, bool loading) {
            QTest::newRow(name) << QByteArray(answer) << online << QString::fromUtf8(title) << QString::fromUtf8(line)
                                << QString::fromLatin1(action) << QString::fromUtf8(actionText) << loading;
        };
        row("ready", R"({"state":"ready","model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B", "Ready", "none", "", false);
        row("cold", R"({"state":"cold","model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B", "Not loaded", "start",
            "Start Nabru AI", false);
        // No model is named in this answer, so the title falls back to "local model". The loading
        // mark belongs to this row alone.
        row("loading", R"({"state":"loading"})", false, "Nabru AI · local model", "Preparing Nabru AI…", "none", "", true);
        row("failed", R"({"state":"failed","model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B", "Loading needs a retry",
            "start", "Start Nabru AI", false);
        row("version unavailable", R"({"state":"version_unavailable","model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B",
            "Installed model needs review", "none", "", false);
        row("not configured", R"({"state":"not_configured"})", false, "Nabru AI · local model", "Model not provisioned",
            "none", "", false);
        // A state the panel does not know reads like one still being checked and offers no action,
        // and so does an answer without a state.
        row("a state outside the table", R"({"state":"warming","model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B",
            "Checking local AI…", "none", "", false);
        row("no state", R"({"model":"Sutra 7B"})", false, "Nabru AI · Sutra 7B", "Checking local AI…", "none", "", false);
        row("offline, local", "", false, "Nabru AI · local model", "Local service unavailable", "reconnect",
            "Restart local connection", false);
        // The same failed check as in the row above; being online changes the line and the
        // button's text, not the kind of action.
        row("offline, online", "", true, "Nabru AI · local model", "AI computer unavailable", "reconnect",
            "Check AI connection", false);
        // Here the check itself succeeds with 200, and the state in its body must lead to the same
        // panel as a failed check.
        row("the service says offline, online", R"({"state":"offline"})", true, "Nabru AI · local model",
            "AI computer unavailable", "reconnect", "Check AI connection", false);
        row("ready, online", R"({"state":"ready","model":"Sutra 7B"})", true, "Nabru AI · Sutra 7B", "Ready", "none", "",
            false);
    }
    void eachStateShowsItsLineAndAction()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, online);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(QString, action);
        QFETCH(QString, actionText);
        QFETCH(bool, loading);
        // The client counts as online when the online address is the one it talks to, so the
        // scripted server's own origin is declared to be that address. The comparison below
        // confirms it before the panel is built.
        if (online) SalesApi::setOnlineServiceAddress(m_routes->server().origin());
        QCOMPARE(m_api->online(), online);
        if (answer.isEmpty()) m_routes->answer(kStatus, 503, R"({"error":"The model computer is not answering."})");
        else m_routes->answer(kStatus, 200, answer);
        ManagedAiStatus* panel = showPanel();
        // Both conditions are needed: no check is running before the first one starts either, and
        // a request that was counted may still be waiting for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kStatus) >= 1 && !panel->state().checkRunning(), kPatienceMs);
        QCOMPARE(textOf(*panel, "managed-ai-title"), title);
        QCOMPARE(textOf(*panel, "managed-ai-state"), line);
        QCOMPARE(shownAction(*panel), action);
        // The button's text is compared only for the action that shows; rows with "none" leave it
        // empty and it is not looked at.
        if (action == QLatin1String("reconnect")) QCOMPARE(buttonOf(*panel, "managed-ai-reconnect")->text(), actionText);
        if (action == QLatin1String("start")) QCOMPARE(buttonOf(*panel, "managed-ai-start")->text(), actionText);
        QCOMPARE(shown(*panel, "managed-ai-loading"), loading);
        // The row's name becomes part of a file name: "offline, local" turns into "offline,-local"
        // and then, without the comma, into "offline-local".
        QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        name.remove(QLatin1Char(','));
        shootPanel(*panel, QStringLiteral("model-status-") + name);
    }

    // "Start Nabru AI" sends one request and waits for it: pressed again meanwhile it sends nothing.
    void startWaitsForItsRequest()
    {
        m_routes->answer(kStatus, 200, R"({"state":"cold","model":"Sutra 7B"})");
        (*m_routes)[kPrepare] = ScriptedAnswer::json(200, R"({"state":"loading","model":"Sutra 7B"})");
        (*m_routes)[kPrepare].held = true;
        ManagedAiStatus* panel = showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(shownAction(*panel), QStringLiteral("start"), kPatienceMs);
        QPushButton* start = buttonOf(*panel, "managed-ai-start");
        QVERIFY(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kPrepare), 1, kPatienceMs);
        QVERIFY(panel->state().preparing());
        QVERIFY(!start->isEnabled());
        // Qt drops a click on a disabled button, so this press alone would test just the button.
        // Calling prepare() directly tests that the state refuses a second request too.
        QTest::mouseClick(start, Qt::LeftButton);
        panel->state().prepare();
        deliverPosted();
        QCOMPARE(m_routes->countOf(kPrepare), 1);
        // The request carries an empty JSON object, not an empty body, which would not parse.
        QCOMPARE(Json::parse(m_routes->sentTo(kPrepare).front().body.toStdString()), Json::object());
        m_routes->server().release(lastIndexOf(kPrepare));
        // The status route still answers "cold", so this line can only come from the answer to the
        // load request, which the panel takes over without waiting for the next check.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Preparing Nabru AI…"), kPatienceMs);
        QVERIFY(!panel->state().preparing());
        QCOMPARE(shownAction(*panel), QStringLiteral("none"));
        QVERIFY(shown(*panel, "managed-ai-loading"));
    }

    void aFailedLoadRequestIsANoticeAndKeepsTheState()
    {
        m_routes->answer(kStatus, 200, R"({"state":"failed","model":"Sutra 7B"})");
        m_routes->answer(kPrepare, 409, R"({"error":"Nabru AI cannot load while the workspace is moving online."})");
        ManagedAiStatus* panel = showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(shownAction(*panel), QStringLiteral("start"), kPatienceMs);
        // The service refuses with 409. Its own error text must appear as the one notice, while
        // the line keeps the state of the last check and the button can be pressed again.
        QTest::mouseClick(buttonOf(*panel, "managed-ai-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(fixture::allToasts(m_window.get()),
                                  QStringList{QStringLiteral("Nabru AI cannot load while the workspace is moving online.")},
                                  kPatienceMs);
        QCOMPARE(textOf(*panel, "managed-ai-state"), QStringLiteral("Loading needs a retry"));
        QVERIFY(buttonOf(*panel, "managed-ai-start")->isEnabled());
    }

    // A check slower than the poll is not overlapped: the ticks that find it running send nothing.
    void aSlowCheckIsNotOverlapped()
    {
        (*m_routes)[kStatus] = ScriptedAnswer::json(200, R"({"state":"ready","model":"Sutra 7B"})");
        (*m_routes)[kStatus].held = true;
        ManagedAiStatus* panel = showPanel();
        QVERIFY(m_routes->server().waitForRequests(1));
        int ticks = 0;
        // Counts the timer's ticks and not the requests, which proves that the poll did fire while
        // the check was open. Without it, a single request could simply mean that no tick had come
        // yet.
        connect(&panel->poll(), &QTimer::timeout, this, [&ticks] { ++ticks; });
        // The poll's ticks come sooner here, so that several fall inside the one slow check.
        panel->poll().setInterval(20);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, kPatienceMs);
        deliverPosted();
        QCOMPARE(m_routes->countOf(kStatus), 1);
        (*m_routes)[kStatus].held = false;
        // The hold was lifted before the release, so that the checks after this one are answered
        // at once.
        m_routes->server().release(lastIndexOf(kStatus));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Ready"), kPatienceMs);
        // Once it ended, the next tick checks again.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kStatus) >= 2, kPatienceMs);
    }

    void thePollRunsOnlyWhileShownAndStopsWithThePanel()
    {
        m_routes->answer(kStatus, 200, R"({"state":"ready","model":"Sutra 7B"})");
        // A QPointer, so that the end of the test can see that the panel is gone.
        QPointer<ManagedAiStatus> panel = showPanel();
        // Waits for the first check to end, so that the later one is the second request and can be
        // told apart by its number.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->state().checkRunning() && m_routes->countOf(kStatus) == 1, kPatienceMs);
        QVERIFY(panel->poll().isActive());
        QCOMPARE(panel->poll().interval(), 4000);
        panel->hide();
        QVERIFY(!panel->poll().isActive());
        panel->show();
        QVERIFY(panel->poll().isActive());

        // An answer that arrives after the panel went is dropped.
        (*m_routes)[kStatus].held = true;
        panel->state().check();
        QVERIFY(m_routes->server().waitForRequests(2));
        // Deleted while its check is still open. The answer is released only afterwards and must
        // find nothing left to update.
        delete panel.data();
        (*m_routes)[kStatus].held = false;
        m_routes->server().release(lastIndexOf(kStatus));
        // A later request's answer comes after the dropped one's.
        QVERIFY(settle(m_api->call(kStatus)).ok());
        deliverPosted();
        QVERIFY(!panel);
    }

    // The panel recovers by itself: after a failed check the next one that succeeds shows its state.
    void aFailedCheckRecoversOnTheNextOne()
    {
        m_routes->answer(kStatus, 503, R"({"error":"Busy"})");
        ManagedAiStatus* panel = showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Local service unavailable"),
                                  kPatienceMs);
        m_routes->answer(kStatus, 200, R"({"state":"cold","model":"Sutra 7B"})");
        // The poll normally waits 4000 ms; at 20 ms the next check comes at once. Nothing is
        // pressed here, so the recovery is the poll's own.
        panel->poll().setInterval(20);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Not loaded"), kPatienceMs);
    }

    // On the online service reconnecting starts nothing: it checks again.
    void reconnectingOnlineOnlyChecksAgain()
    {
        SalesApi::setOnlineServiceAddress(m_routes->server().origin());
        m_routes->answer(kStatus, 503, R"({"error":"Busy"})");
        ManagedAiStatus* panel = showPanel();
        QTRY_COMPARE_WITH_TIMEOUT(shownAction(*panel), QStringLiteral("reconnect"), kPatienceMs);
        // Address and count are taken before the press: the client must stay where it is and send
        // exactly one more check, say 2 after 1. The poll keeps its long interval here, so that
        // the additional check is the button's.
        const QString before = m_api->address();
        const int checks = m_routes->countOf(kStatus);
        m_routes->answer(kStatus, 200, R"({"state":"ready","model":"Sutra 7B"})");
        QTest::mouseClick(buttonOf(*panel, "managed-ai-reconnect"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(*panel, "managed-ai-state"), QStringLiteral("Ready"), kPatienceMs);
        QCOMPARE(m_api->address(), before);
        QCOMPARE(m_routes->countOf(kStatus), checks + 1);
        // A reconnection that succeeds is silent; the changed line is all the user sees.
        QVERIFY(fixture::allToasts(m_window.get()).isEmpty());
    }
};

QTEST_MAIN(TestModelStatus)
#include "test_model_status.moc"
