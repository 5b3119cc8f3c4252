// The bridge program against the stand-in, as a user runs it: the import dialog makes the
// connection code, the program started as a real process takes it on its standard input and
// pairs, the dialog sees the bridge ready and its companies read through it; stopped, the program
// says goodbye and the dialog sees it offline.
#include "api/sales_api.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/stand_in.h"
#include "support/test_overview_fixture.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/import/tally_import_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// Plays one bridge connection from first code to goodbye against a service started fresh for the
// test. init() starts the service and signs the owner in, the test opens the dialog over that
// client, and the dialog's code travels over the clipboard into a child process. From then on the
// dialog's state is watched for what the process caused at the service. The service clock is
// manual, so the companies job waits for the test's own advance request. The order is fixed: code,
// process, pairing, job, stop.
constexpr auto kOwnerEmail = "asha@mybusiness.example";
constexpr auto kOwnerPassword = "Asha-owner-2026";
constexpr int kJobPollMs = 50;

// NABRU_TEST_DIST must be a string literal given by the build, because it is joined to the rest of
// the path at compile time.
QString bridgeProgram() { return QStringLiteral(NABRU_TEST_DIST "/runtime/nabru-bridge"); }

}  // namespace

class TestTallyBridgeProgramStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInService> m_service;
    std::unique_ptr<SalesApi> m_owner;
    std::unique_ptr<QWidget> m_window;

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        MotionSettings::instance().setReducedMotion(true);
    }

    void init()
    {
        StandInService::Options options;
        options.demoAtStart = false;
        options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        m_service = std::make_unique<StandInService>(std::move(options));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        m_owner = std::make_unique<SalesApi>(m_service->origin());
        const Json claim{{"email", kOwnerEmail}, {"password", kOwnerPassword}};
        QVERIFY(settle(m_owner->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), claim)).ok());
        QVERIFY(settle(m_owner->call(QStringLiteral("/access"))).ok());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
    }

    // The window goes first because the dialog, its child, works through *m_owner; the client is
    // then closed while the service still answers. The null checks matter when init() returned
    // early at a failed check, since cleanup() runs then too.
    void cleanup()
    {
        m_window.reset();
        if (m_owner) m_owner->close();
        m_owner.reset();
        if (m_service) m_service->stop();
        m_service.reset();
    }

    void theProgramPairsWithTheDialogsCodeAndGoesOfflineWhenStopped()
    {
        // The dialog deletes itself on close, so QPointer lets the last check see it go. `state`
        // belongs to the dialog and must not be used after that.
        QPointer<TallyImportDialog> dialog = new TallyImportDialog(*m_owner, m_window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        TallyImportDialogState& state = dialog->state();
        state.setJobTiming(kJobPollMs, kPatienceMs);
        // An idle state alone could mean that nothing was asked yet; the "paired" key shows that a
        // status answer has really arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!state.refreshing() && state.bridgeStatus().contains("paired"), kPatienceMs);
        QVERIFY(!state.paired());

        state.connectionCode();
        QTRY_VERIFY_WITH_TIMEOUT(state.codeCopied() && !state.busy(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        // The code is taken from the clipboard, as a user would paste it, so the copying is tested
        // as well.
        const QString code = QGuiApplication::clipboard()->text();
        QVERIFY(code.startsWith(QStringLiteral("NABRU1.")));

        // The code goes in on standard input, never on the program's command line.
        QProcess bridge;
        bridge.start(bridgeProgram(), QStringList{});
        QVERIFY2(bridge.waitForStarted(kPatienceMs), qPrintable(bridge.errorString()));
        bridge.write(code.toUtf8() + '\n');
        // Closing the channel after the newline gives the program end of input; QProcess still
        // writes what is buffered first.
        bridge.closeWriteChannel();
        QByteArray printed;
        // The condition is evaluated again at each poll, so += gathers output that arrives in
        // pieces until a whole line is there. On failure the message adds what went to standard
        // error.
        QTRY_VERIFY2_WITH_TIMEOUT((printed += bridge.readAllStandardOutput()).contains('\n'),
                                  (printed + bridge.readAllStandardError()).constData(), kPatienceMs);
        QVERIFY2(printed.startsWith("Paired with ") &&
                     printed.endsWith(". Keep this window open while you work with Tally.\n"),
                 printed.constData());

        QTRY_VERIFY_WITH_TIMEOUT(state.paired() && state.online() && state.ready(), kPatienceMs);
        QCOMPARE(qs(state.bridgeStatus()["health"].value("version", std::string())), QStringLiteral("2.4.1"));

        // The companies job runs through the program's bridge as the clock moves.
        state.readCompanies();
        QTRY_VERIFY_WITH_TIMEOUT(state.companyJobId().has_value(), kPatienceMs);
        // The clock may move only once the service knows the job, so the job's own path is asked
        // until it answers; only then are the two steps sent.
        QTRY_VERIFY_WITH_TIMEOUT(settle(m_owner->call(TallyImportDialogState::jobPath(*state.companyJobId()))).ok(),
                                 kPatienceMs);
        QVERIFY(settle(m_owner->call(QStringLiteral("/integrations/tally/bridge/simulator"), QStringLiteral("POST"),
                                     Json{{"advance", 2}}))
                    .ok());
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QVERIFY(!state.companies().empty());

        // Stopped, it tells the service; the dialog's next status shows it offline, still paired.
        bridge.terminate();
        QVERIFY(bridge.waitForFinished(kPatienceMs));
        // On Unix terminate() sends SIGTERM, and a program that did not handle it would be
        // reported as a crash. A normal exit with code 0 therefore shows that it shut itself down.
        QCOMPARE(bridge.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bridge.exitCode(), 0);
        printed += bridge.readAllStandardOutput();
        QVERIFY2(printed.endsWith("Bridge stopped.\n"), printed.constData());
        QTRY_VERIFY_WITH_TIMEOUT(!state.online() && !state.ready() && state.paired(), kPatienceMs);
        dialog->closeImport();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, kPatienceMs);
    }
};

QTEST_MAIN(TestTallyBridgeProgramStandIn)
#include "test_tally_bridge_program_stand_in.moc"
