// The catalogue sync bar against the stand-in's demo workspace on the manual clock: the queue chip
// shows the counts of the real pending summary, a delta sync started from the bar runs through its
// stages as the clock moves and the bar's completion runs once, and the queue dialog retries one
// item that needs attention and discards another.
#include "api/sales_api.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/test_overview_fixture.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/sync/pending_sync_dialog.h"
#include "tally_stand_in_steps.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Bounds the loop in deltaSyncRunsToItsEnd(): a run that never finishes fails the completion check
// instead of hanging the test.
constexpr int kMostSteps = 100;

// The stages in the order a run goes through them.
const QStringList kStageOrder{"pushing", "companies", "voucher-types", "godowns", "sales-ledgers", "state", "stock",
                              "balances", "vouchers", "parties", "photo-scan", "photos", "done"};

// A missing or non-text value gives nullopt, not an empty string, so an absent record id is handed
// to retry() and discard() as absent.
std::optional<QString> textAt(const Json& item, const char* key)
{
    // contains() has to come first, because operator[] on a const Json must not be used with a key
    // that isn't there.
    if (!item.contains(key) || !item[key].is_string()) return std::nullopt;
    return qs(item[key].get<std::string>());
}

// Whether `items` holds one with this product id and record id.
bool holds(const Json& items, const Json& item)
{
    // Two absent ids compare equal, so an item without a record id matches another one with the
    // same product id and no record id.
    for (const Json& other : items)
        if (textAt(other, "productId") == textAt(item, "productId") && textAt(other, "recordId") == textAt(item, "recordId"))
            return true;
    return false;
}

}  // namespace

class TestTallySyncStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    // Members are destroyed in reverse order, so the bar goes before the window and the window
    // before the demo, as in cleanup().
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CatalogueSyncBar> m_bar;
    int m_completed = 0;
    // Counts the state's changed signals and is passed to the refresh wait, which needs it to tell
    // a new summary from an earlier one.
    int m_changes = 0;

    // The service runs on a manual clock, so a sync moves on when a test calls this, not with real
    // time.
    void advance(int steps) { advanceStandInClock(m_demo->api(), steps); }
    // Asks the service directly, which gives the tests a value to compare with what the bar and
    // the dialog hold.
    Json serviceSummary() { return standInSummary(m_demo->api()); }
    // A summary the bar asked for after now.
    void barRefreshed() { barRefreshedAfterNow(*m_bar, m_changes); }

    // A timeout at the end returns from this helper alone, although the test is still marked as
    // failed.
    void openBar()
    {
        CatalogueSyncBarInput input;
        input.api = &m_demo->api();
        input.canSync = true;
        input.onCompleted = [this] { ++m_completed; };
        m_bar = std::make_unique<CatalogueSyncBar>(input, m_window.get());
        connect(&m_bar->state(), &CatalogueSyncBarState::changed, this, [this] { ++m_changes; });
        m_bar->setFixedWidth(m_window->width() - 300);
        m_bar->show();
        // Also waits for the refresh to end, so each test starts from an idle bar with a summary.
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->state().summary().has_value() && !m_bar->state().refreshing(), kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Each test signs in to a service of its own, so a finished sync or a discarded item does not
    // reach the next test.
    void init()
    {
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
        // Reset before openBar(), whose first summary may already raise the change count.
        m_completed = 0;
        m_changes = 0;
        openBar();
    }

    void cleanup()
    {
        // The bar uses both the window and the demo's API, so it goes first and the demo last.
        m_bar.reset();
        m_window.reset();
        m_demo.reset();
    }

    void chipShowsTheQueue()
    {
        const Json real = serviceSummary();
        // A missing count reads as -1 and fails the checks for a positive number. Both must be
        // positive for the chip to show both parts, for example "4 pending · 2 attention".
        const qint64 staged = real.value("totalStaged", qint64(-1));
        const qint64 attention = real.value("attentionCount", qint64(-1));
        QVERIFY(staged > 0);
        QVERIFY(attention > 0);
        QCOMPARE(m_bar->state().summary()->value("totalStaged", qint64(-1)), staged);
        QCOMPARE(m_bar->state().summary()->value("attentionCount", qint64(-1)), attention);
        QCOMPARE(m_bar->chip()->text(), QStringLiteral("%1 pending · %2 attention").arg(staged).arg(attention));
        QVERIFY(m_bar->state().bridgeOnline());
        QVERIFY(m_bar->syncButton()->isEnabled());
    }

    void deltaSyncRunsToItsEnd()
    {
        QVERIFY(!m_bar->state().runActive());
        // Kept so that the end of the test can tell this run from one that had finished earlier.
        const auto previous = m_bar->state().lastCompletedRequestId();
        m_bar->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->state().runActive(), kPatienceMs);
        QVERIFY(m_bar->state().polling());
        QCOMPARE(m_bar->state().activeRun().value("delta", false), true);

        QStringList stages;
        // Each turn checks the stage on show, moves the clock one step and waits for a fresh
        // summary. Without that wait the next turn could read the old stage again.
        for (int step = 0; step < kMostSteps && m_completed == 0; ++step) {
            const Json run = m_bar->state().activeRun();
            if (m_bar->state().runActive()) {
                const QString stage = qs(run.value("stage", std::string()));
                // A stage that lasts several steps is noted once, so pushing, pushing, companies
                // becomes pushing, companies.
                if (stages.isEmpty() || stages.back() != stage) stages << stage;
                const auto* shown = m_bar->findChild<QLabel*>(QStringLiteral("catalogue-sync-stage"));
                QVERIFY(shown);
                // Just the end of the label is compared, so it may begin with other text.
                QVERIFY2(shown->text().endsWith(barStageText(run)), qPrintable(shown->text()));
            }
            advance(1);
            barRefreshed();
        }
        QCOMPARE(m_completed, 1);
        QVERIFY(!m_bar->state().runActive());
        QVERIFY(!m_bar->state().polling());
        QVERIFY(m_bar->state().lastCompletedRequestId() != previous);

        // The stages came in their order, from the push to the end.
        QVERIFY2(stages.size() >= 5, qPrintable(stages.join(',')));
        QCOMPARE(stages.front(), QStringLiteral("pushing"));
        QVERIFY2(stages.contains(QStringLiteral("stock")), qPrintable(stages.join(',')));
        // Stages may be skipped between two summaries, but never go backwards: pushing, stock,
        // parties passes as 0 < 6 < 9. An unknown name has index -1 and fails when it follows
        // another stage.
        for (qsizetype i = 1; i < stages.size(); ++i)
            QVERIFY2(kStageOrder.indexOf(stages[i - 1]) < kStageOrder.indexOf(stages[i]), qPrintable(stages.join(',')));

        // Later summaries, and the clock moving on, do not complete it again.
        advance(1);
        barRefreshed();
        barRefreshed();
        QCOMPARE(m_completed, 1);
        QCOMPARE(serviceSummary().value("lastCompletedRun", Json()).value("requestId", std::string()),
                 m_bar->state().lastCompletedRequestId()->toStdString());
    }

    void queueRetriesAndDiscards()
    {
        m_bar->chip()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->queueDialog() && m_bar->queueDialog()->isVisible(), kPatienceMs);
        PendingSyncDialog* dialog = m_bar->queueDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
        // A copy of the state at the start, used for the two count comparisons after the dialog
        // has moved on.
        const Json before = dialog->data();
        const Json attention = before.value("attentionItems", Json::array());
        QVERIFY2(attention.size() >= 2, before.dump().substr(0, 400).c_str());
        const Json retried = attention[0];
        const Json discarded = attention[1];

        // Calls the dialog's method directly with the item's ids, so the test does not depend on
        // which button belongs to which card.
        dialog->retry(textAt(retried, "productId"), textAt(retried, "recordId"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy() && !holds(dialog->data()["attentionItems"], retried), kPatienceMs);
        Json real = serviceSummary();
        QVERIFY(!holds(real["attentionItems"], retried));
        // A retried item is not dropped: it moves from the attention list to the staged list, in
        // the service and in the dialog alike.
        QVERIFY(holds(real["stagedItems"], retried));
        QVERIFY(holds(dialog->data()["stagedItems"], retried));

        dialog->discard(QStringLiteral("attention"), textAt(discarded, "productId"), textAt(discarded, "recordId"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy() && !holds(dialog->data()["attentionItems"], discarded), kPatienceMs);
        real = serviceSummary();
        QVERIFY(!holds(real["attentionItems"], discarded));
        // Unlike the retried item, the discarded one must not turn up among the staged changes.
        QVERIFY(!holds(real["stagedItems"], discarded));
        // Both actions take one item from the attention list, and only the retry adds a staged
        // one. Starting from 2 attention and 4 staged, that would leave 0 and 5.
        QCOMPARE(real.value("attentionCount", qint64(-1)), qint64(attention.size()) - 2);
        QCOMPARE(real.value("totalStaged", qint64(-1)), before.value("totalStaged", qint64(-1)) + 1);

        // The bar took the same summary.
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->state().summary()->value("attentionCount", qint64(-1)),
                                  real.value("attentionCount", qint64(-1)), kPatienceMs);
        dialog->close();
    }
};

QTEST_MAIN(TestTallySyncStandIn)
#include "test_tally_sync_stand_in.moc"
