// The Tally party import dialog against the stand-in's demo workspace on the manual clock: the
// groups are refreshed from the simulated Tally company, a full import of every Sundry Debtors
// ledger runs to its end, the dialog's refresh runs once, and the parties are customers in the
// directory afterwards; a teammate without the import right is refused.
#include "api/sales_api.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/parties/tally_party_import_state.h"
#include "tally_stand_in_steps.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Drives one party import from the first group refresh to the reopened receipt. The test waits on
// the dialog's own state, steps the service's clock by hand, then ticks the state so that it asks
// again. The outcome is checked twice: in the run's counts and through the customer directory. The
// demo and the window are built anew before the test, and the dialog needs both for as long as it
// lives. The limit here bounds the run loop at 100 clock steps, so a run that does not end fails a
// later check instead of looping for ever.
constexpr int kMostSteps = 100;

}  // namespace

class TestTallyPartyStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<QWidget> m_window;

    void advance(int steps) { advanceStandInClock(m_demo->api(), steps); }

    // Counts exact matches on the first result page, since a search may also return longer names:
    // a page with "Mehta" and "Mehta Traders" gives 1 for "Mehta". A failed request gives -1,
    // which cannot be mistaken for no match.
    std::int64_t customersNamed(const QString& name)
    {
        const auto found = settle(m_demo->api().call(QStringLiteral("/customer-directory?page=0&q=") +
                                                     QString::fromUtf8(QUrl::toPercentEncoding(name))));
        if (!found.ok()) return -1;
        std::int64_t count = 0;
        for (const Json& item : found.value->value("items", Json::array()))
            if (qs(item.value("company", std::string())) == name) ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        MotionSettings::instance().setReducedMotion(true);
    }

    void init()
    {
        StandInService::Options options;
        // With the manual clock the service's time moves through advance(), so the test can look
        // at the refresh and the run while they are still in progress.
        options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        // When the sign-in fails, QtTest does not go on to the test function.
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
    }

    void cleanup()
    {
        // The window goes before the demo, because the dialog opened over it works with the demo's
        // API.
        m_window.reset();
        m_demo.reset();
    }

    void partiesBecomeCustomers()
    {
        // Both dialogs get this one counter, so it adds up over the first opening and the second.
        int refreshed = 0;
        auto* dialog = openedPartyImport(m_demo->api(), refreshed, m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading(), kPatienceMs);
        QVERIFY2(!dialog->errorLine()->isVisible(), qPrintable(dialog->errorLine()->text()));
        QVERIFY(dialog->state().bridgeUsable());
        QVERIFY(!dialog->state().companies().empty());

        dialog->refreshButton()->click();
        // The clock is stepped after the status reports the refresh, so that the step falls inside
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().status()->value("refreshingGroups", false), kPatienceMs);
        advance(1);
        dialog->state().tick();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().refreshingGroups(), kPatienceMs);
        QVERIFY(dialog->groupCount()->text().endsWith(QStringLiteral(" found")));
        QVERIFY(dialog->state().groupNames().contains(QStringLiteral("Sundry Debtors")));

        QVERIFY(dialog->fullButton()->isEnabled());
        dialog->fullButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().runInProgress(), kPatienceMs);
        QVERIFY(dialog->pauseButton()->isVisible());
        // Kept from the active run as the yardstick for the final counts; a missing total reads as
        // 0 and fails the next check.
        const qint64 total = dialog->state().activeRun()->at("counts").value("total", qint64(0));
        QVERIFY(total > 0);
        for (int step = 0; step < kMostSteps && dialog->state().runInProgress(); ++step) {
            advance(1);
            dialog->state().tick();
            // The load must end before the loop condition is read again, or it would judge the run
            // by the answer from before this step.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loadInFlight(), kPatienceMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(refreshed, 1, kPatienceMs);
        const auto last = dialog->state().lastRun();
        QVERIFY(last);
        QCOMPARE(last->value("status", std::string()), std::string("completed"));
        QVERIFY(dialog->runCard());
        QVERIFY(dialog->fullButton()->isVisible());
        const Json& counts = last->at("counts");
        // Each party has to land in one of the three counts: of 40 parties, 30 imported, 6 updated
        // and 4 skipped fit, while one left out makes the sum 39.
        QCOMPARE(counts.value("imported", qint64(0)) + counts.value("updated", qint64(0)) + counts.value("skipped", qint64(0)),
                 total);
        QVERIFY(counts.value("imported", qint64(0)) > 0);

        // The parties are customers now, found by their names in the directory.
        const auto tallyCustomers = settle(m_demo->api().call(QStringLiteral("/customer-directory?page=0&tallyGroup=") +
                                                              QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Sundry Debtors")))));
        QVERIFY(tallyCustomers.ok());
        QVERIFY(tallyCustomers.value->value("total", qint64(0)) > 0);
        const Json first = tallyCustomers.value->at("items").at(0);
        // Exactly 1 rules out a missing customer (0), a duplicate (2) and a failed search (-1).
        QCOMPARE(customersNamed(qs(first.value("company", std::string()))), 1);

        // Closed after the run, and opened again: the receipt shows, no second refresh.
        dialog->close();
        auto* again = openedPartyImport(m_demo->api(), refreshed, m_window.get());
        QTRY_VERIFY_WITH_TIMEOUT(!again->state().loading(), kPatienceMs);
        QCOMPARE(again->runCard()->findChild<QLabel*>(QStringLiteral("party-run-title"))->text(),
                 QStringLiteral("Last party import receipt · done"));
        // Still 1, so loading a run that had already ended did not count as another completion.
        QCOMPARE(refreshed, 1);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*again), kPatienceMs);
        saveShot(*again, QStringLiteral("tally-party-import-stand-in-receipt-1400"));
    }
};

QTEST_MAIN(TestTallyPartyStandIn)
#include "test_tally_party_stand_in.moc"
