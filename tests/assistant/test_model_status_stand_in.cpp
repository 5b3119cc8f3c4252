// The managed model's status panel against the real stand-in, its clock in manual steps: the
// demo's cold model loaded through "Start Nabru AI", each state the service's test control
// leads a load to, and the local service stopped and started again by "Restart local
// connection" under the same data root, where the session still holds.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "assistant/model_status/managed_ai_status.h"
#include "assistant/model_status/managed_ai_status_state.h"
#include "assistant/test_model_status_support.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/started_service.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

const QString kControl = QStringLiteral("/agent/catalogue/model/simulator");

// Reads the label afresh on each call, so it can stand inside a polling check. The panel must have
// a label of this object name.
QString lineOf(ManagedAiStatus& panel)
{
    return panel.findChild<QLabel*>(QStringLiteral("managed-ai-state"))->text();
}

QPushButton* buttonOf(ManagedAiStatus& panel, const char* name)
{
    return panel.findChild<QPushButton*>(QString::fromLatin1(name));
}

// With the clock in manual mode a load stays in its loading state until a test posts an advance,
// which gives the test time to check and picture that state.
StandInService::Options manualClock(const QString& dataRoot = {})
{
    StandInService::Options options;
    options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
    options.dataRoot = dataRoot;
    return options;
}

} // namespace

class TestModelStatusStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    // Owns the panels shown in it. It is declared after m_demo and is therefore destroyed first,
    // as a panel is built on the demo's API.
    std::unique_ptr<QWidget> m_window;

    // Goes through the demo's own API, so the sign-in in initTestCase has to come first. A control
    // step that is refused gives false and fails the QVERIFY around it.
    bool control(const Json& body)
    {
        const QString method = QStringLiteral("POST");
        return settle(m_demo->api().call(kControl, method, body)).ok();
    }

    ManagedAiStatus* showPanel(SalesApi& api)
    {
        auto* panel = new ManagedAiStatus(api, m_window.get());
        // shootPanel keeps the width and works out the height from it, so a fixed width keeps the
        // pictures comparable.
        panel->setFixedWidth(640);
        panel->show();
        return panel;
    }

    // Checks now rather than at the next tick of the poll.
    static bool checked(ManagedAiStatus& panel, const QString& line)
    {
        return spinUntil([&] {
            // Starts a check only while none is running and the line is still wrong, so repeated
            // turns do not pile up checks. The line is read again below because a check may have
            // changed it meanwhile.
            if (!panel.state().checkRunning() && lineOf(panel) != line) panel.state().check();
            return lineOf(panel) == line;
        }, kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        m_demo = std::make_unique<SignedInDemo>(manualClock());
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 400);
        m_window->show();
    }
    // Deletes the test's panel along with the window, while the demo's API still exists.
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_demo.reset(); }

    void theDemosModelLoadsThroughThePanel()
    {
        QVERIFY(control(Json{{"reset", true}}));
        ManagedAiStatus* panel = showPanel(m_demo->api());
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Not loaded"), kPatienceMs);
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("managed-ai-title"))->text(), QStringLiteral("Nabru AI · Sutra 7B"));
        shootPanel(*panel, QStringLiteral("model-status-stand-in-cold"));
        QTest::mouseClick(buttonOf(*panel, "managed-ai-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Preparing Nabru AI…"), kPatienceMs);
        QVERIFY(panel->findChild<QWidget*>(QStringLiteral("managed-ai-loading"))->isVisibleTo(panel));
        shootPanel(*panel, QStringLiteral("model-status-stand-in-loading"));
        QVERIFY(control(Json{{"advance", 2}}));
        // The poll finds it ready by itself.
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Ready"), kPatienceMs);
        QVERIFY(!buttonOf(*panel, "managed-ai-start")->isVisibleTo(panel));
        shootPanel(*panel, QStringLiteral("model-status-stand-in-ready"));
    }

    // The start column says whether the start button is offered once the load has ended: a failed
    // load can be tried again, the other two outcomes leave nothing to press. The title falls back
    // to a general one when no model is configured.
    void aLoadEndsInTheStateTheControlSets_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("start");
        QTest::newRow("failed") << QStringLiteral("failed") << QStringLiteral("Loading needs a retry")
                                << QStringLiteral("Nabru AI · Sutra 7B") << true;
        QTest::newRow("version unavailable") << QStringLiteral("version_unavailable")
                                             << QStringLiteral("Installed model needs review")
                                             << QStringLiteral("Nabru AI · Sutra 7B") << false;
        QTest::newRow("not configured") << QStringLiteral("not_configured") << QStringLiteral("Model not provisioned")
                                        << QStringLiteral("Nabru AI · local model") << false;
    }
    void aLoadEndsInTheStateTheControlSets()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(bool, start);
        // The outcome is set together with the reset but shows only when the load ends: the panel
        // still passes through "Not loaded" and "Preparing Nabru AI…" first.
        QVERIFY(control(Json{{"reset", true}, {"outcome", outcome.toStdString()}}));
        ManagedAiStatus* panel = showPanel(m_demo->api());
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Not loaded"), kPatienceMs);
        QTest::mouseClick(buttonOf(*panel, "managed-ai-start"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Preparing Nabru AI…"), kPatienceMs);
        QVERIFY(control(Json{{"advance", 2}}));
        QVERIFY(checked(*panel, line));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("managed-ai-title"))->text(), title);
        QCOMPARE(buttonOf(*panel, "managed-ai-start")->isVisibleTo(panel), start);
        shootPanel(*panel, QStringLiteral("model-status-stand-in-") + outcome);
    }

    // The local service stops: the panel says so, and "Restart local connection" starts it again
    // for the same data root, where the signed-in session still holds.
    void theLocalServiceIsStartedAgain()
    {
        TemporaryDataRoot home;
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // Declared between home and local, so on leaving, even through a failed check, it runs
        // after local is gone and before home is removed. The service started by the panel is thus
        // stopped while its data root still exists.
        const auto stop = qScopeGuard([&home] { stopStartedService(home.path()); });
        SignedInDemo local(manualClock(home.path()));
        QVERIFY2(local.signIn(), qPrintable(local.failure()));
        ManagedAiStatus* panel = showPanel(local.api());
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(*panel), QStringLiteral("Not loaded"), kPatienceMs);

        local.service().stop();
        QVERIFY(checked(*panel, QStringLiteral("Local service unavailable")));
        QPushButton* restart = buttonOf(*panel, "managed-ai-reconnect");
        QVERIFY(restart->isVisibleTo(panel));
        QCOMPARE(restart->text(), QStringLiteral("Restart local connection"));
        shootPanel(*panel, QStringLiteral("model-status-stand-in-offline"));
        // Kept to prove below that the API moved to a newly started service: the address has to
        // differ after the restart.
        const QString before = local.api().address();
        QTest::mouseClick(restart, Qt::LeftButton);
        // The click is handled before mouseClick returns, so the reconnecting state and the
        // disabled button must be there at once, without waiting. The disabled button keeps a
        // second click from starting another restart.
        QVERIFY(panel->state().reconnecting());
        QVERIFY(!restart->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->state().reconnecting(), kPatienceMs);
        // Compared without waiting: by the time reconnecting ends, the panel must already show the
        // new service's answer. "Not loaded" rather than a sign-in problem also shows that the
        // session held.
        QCOMPARE(lineOf(*panel), QStringLiteral("Not loaded"));
        QVERIFY(local.api().address() != before);
        // The panel's window outlives local, so the panel has to go before the API it uses does.
        delete panel;
    }
};

QTEST_MAIN(TestModelStatusStandIn)
#include "test_model_status_stand_in.moc"
