// The demo's Tally road against the stand-in on its manual clock, one step after another in one
// workspace: "Sync Catalogue" on the bar pushes the demo's queue through the run's stages, the
// order and the voucher Tally takes leave the queue and the order in a book Tally lacks comes back
// for attention; the queue dialog retries it and "Discard all" asks before it empties the queue;
// parties of one chosen group become customers; a teammate without the rights is refused by the
// service at each of these steps.
#include "api/sales_api.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/test_overview_fixture.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/parties/tally_party_import_state.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/sync/pending_sync_dialog.h"
#include "tally/sync/tally_sync_panel.h"
#include "tally/sync/tally_sync_panel_state.h"
#include "tally_stand_in_steps.h"
#include "test_tally_sync_support.h"

#include <QDialog>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Walks one demo workspace through a sync, the queue, a party import and the refusals, with the
// test functions run in their declared order. They share the service, the owner's client, the
// teammate's client and the bar made in initTestCase(), and the sync leaves record ids that the
// queue test needs. Time moves only through advance(), so the loops alternate a clock step with a
// refresh of the state under test. Results are mostly checked twice, in the widget's state and in
// a summary read straight from the service.
constexpr int kMostSteps = 100;
constexpr auto kMateEmail = "nisha@kesarbagh.example";
constexpr auto kMatePassword = "Nisha-staff-2026";
const QString kChosenGroup = QStringLiteral("Surat Retailers");

// Gives an empty string when the key is missing or holds something other than a string. A null
// `item` has no keys and reads as empty too, so the result of itemNamed() can be passed on
// unchecked.
std::string textOf(const Json& item, const char* key)
{
    return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string();
}

// The item of `items` naming `id` as its record or product, null when none does.
Json itemNamed(const Json& items, const std::string& id)
{
    // The first match wins, and a null list simply has no items. `id` must not be empty: an item
    // lacking either key reads as empty there and would match, which is why the sync test checks
    // its ids before using them.
    for (const Json& item : items)
        if (textOf(item, "recordId") == id || textOf(item, "productId") == id) return item;
    return nullptr;
}

}  // namespace

class TestTallyDemoRoadStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<CatalogueSyncBar> m_bar;
    // Borrowed from m_demo and not deleted here, so it must not be used once m_demo is reset.
    SalesApi* m_mate = nullptr;
    int m_completed = 0;
    // Handed to barRefreshedAfterNow() by reference, so the helper sees the count rise while
    // events run; a copy would stay at its first value and the wait would time out.
    int m_changes = 0;
    // What the first step saw leave the queue and come back.
    std::string m_pushedOrder, m_pushedVoucher, m_returnedOrder;

    // A failed check inside a helper normally returns from the helper alone: the test is marked
    // failed, but the caller goes on with its next line.
    void advance(int steps) { advanceStandInClock(m_demo->api(), steps); }
    Json serviceSummary() { return standInSummary(m_demo->api()); }
    void barRefreshed() { barRefreshedAfterNow(*m_bar, m_changes); }

    // The teammate's request, refused by the service as forbidden.
    void refusedToMate(const QString& method, const QString& path, const Json& body)
    {
        const auto answer = settle(m_mate->call(path, method, body));
        QVERIFY2(!answer.ok(), qPrintable(path));
        // The exact status tells a missing right from other failures, such as a 401 for a lost
        // sign-in or a 404 for an unknown path.
        QCOMPARE(answer.status(), 403);
    }

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        MotionSettings::instance().setReducedMotion(true);
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--delivery-clock"), QStringLiteral("manual")};
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const Json member{{"name", "Nisha Patel"}, {"email", kMateEmail}, {"password", kMatePassword}};
        // The owner has to add the member first, as the teammate signs in with the email and
        // password set here.
        const auto added = settle(m_demo->api().call(QStringLiteral("/team"), QStringLiteral("POST"), member));
        QVERIFY2(added.ok(), qPrintable(added.message()));
        m_mate = m_demo->signInAs(QString::fromLatin1(kMateEmail), QString::fromLatin1(kMatePassword), true);
        QVERIFY2(m_mate, qPrintable(m_demo->failure()));

        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 900);
        m_window->show();
        CatalogueSyncBarInput input;
        input.api = &m_demo->api();
        input.canSync = true;
        input.onCompleted = [this] { ++m_completed; };
        m_bar = std::make_unique<CatalogueSyncBar>(input, m_window.get());
        connect(&m_bar->state(), &CatalogueSyncBarState::changed, this, [this] { ++m_changes; });
        m_bar->setFixedWidth(1100);
        m_bar->show();
        // Waits for a first summary to be present, not for a change count, because the bar existed
        // before the signal was connected and an early change may have gone uncounted.
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->state().summary().has_value() && !m_bar->state().refreshing(), kPatienceMs);
    }

    void cleanupTestCase()
    {
        // The bar has two owners, this pointer and its parent window. Resetting it first takes it
        // out of the window's children, so it is not deleted twice; the demo goes last because the
        // bar uses its client.
        m_bar.reset();
        m_window.reset();
        m_demo.reset();
    }

    // "Sync Catalogue" runs through its stages; what Tally takes leaves the queue, what it
    // refuses comes back for attention, and the receipt counts both and what the run read.
    void syncPushesTheQueue()
    {
        const Json before = serviceSummary();
        // The baseline for the count after the run: 2 items need attention now, one order is
        // refused, so 3 are expected later. The default of -1 makes a missing key fail instead of
        // passing as a number.
        QCOMPARE(before.value("attentionCount", qint64(-1)), qint64(2));
        for (const Json& item : before.value("stagedItems", Json::array())) {
            const auto kind = textOf(item, "kind");
            if (kind == "sales-order" && textOf(item, "voucherType") == "Sales Order" && m_pushedOrder.empty())
                m_pushedOrder = textOf(item, "recordId");
            // There is no check for an id already found here, so the last export order is kept,
            // whereas the first plain order and the first sale book are.
            if (kind == "sales-order" && textOf(item, "voucherType") == "Sales Order - Export")
                m_returnedOrder = textOf(item, "recordId");
            if (kind == "sale-book" && m_pushedVoucher.empty()) m_pushedVoucher = textOf(item, "recordId");
        }
        QVERIFY(!m_pushedOrder.empty() && !m_returnedOrder.empty() && !m_pushedVoucher.empty());

        QVERIFY(m_bar->syncButton()->isEnabled());
        m_bar->syncButton()->click();
        // The click only starts the request. Without this wait the loop could begin before the run
        // exists and miss its first stage.
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->state().runActive(), kPatienceMs);
        QStringList stages;
        // Ends when the bar reports completion. The bound keeps a stuck run from looping forever;
        // the comparison after the loop then fails with 0 completions.
        for (int step = 0; step < kMostSteps && m_completed == 0; ++step) {
            if (m_bar->state().runActive()) {
                const QString stage = qs(m_bar->state().activeRun().value("stage", std::string()));
                // Repeats are folded, so a stage that lasts three steps is listed once. The stage
                // is read before the clock moves, which is how "pushing" can be first; a stage
                // passed within one step would not be listed, hence a minimum of 5 and no exact
                // list.
                if (stages.isEmpty() || stages.back() != stage) stages << stage;
            }
            advance(1);
            // Brings the result of this clock step into the bar; otherwise the next pass would
            // read the stage from before it.
            barRefreshed();
        }
        QCOMPARE(m_completed, 1);
        QVERIFY2(stages.size() >= 5 && stages.front() == QStringLiteral("pushing"), qPrintable(stages.join(',')));

        const Json after = serviceSummary();
        // Pushed: neither waits nor needs attention; refused: back with the reason.
        for (const auto& id : {m_pushedOrder, m_pushedVoucher}) {
            QVERIFY2(itemNamed(after["stagedItems"], id).is_null(), id.c_str());
            QVERIFY2(itemNamed(after["attentionItems"], id).is_null(), id.c_str());
        }
        const Json returned = itemNamed(after["attentionItems"], m_returnedOrder);
        // If the order did not come back, `returned` is null, its message reads as empty and the
        // check fails showing "null".
        QVERIFY2(textOf(returned, "message").find("has no voucher type") != std::string::npos, returned.dump().c_str());
        QCOMPARE(after.value("attentionCount", qint64(-1)), qint64(3));
        // The order form is asked as well, since leaving the queue does not by itself show that
        // the order was marked as synced.
        const Json order = *settle(m_demo->api().call(QStringLiteral("/order-forms/") + qs(m_pushedOrder))).value;
        QCOMPARE(textOf(order.value("tallyVoucherSync", Json::object()), "status"), std::string("synced"));

        const Json counts = after["lastCompletedRun"].value("counts", Json::object());
        QCOMPARE(counts.value("pushFailed", qint64(-1)), qint64(1));
        QVERIFY(counts.value("saleOrdersSynced", qint64(0)) >= 1 && counts.value("saleBooksSynced", qint64(0)) >= 1);
        QVERIFY2(counts.value("imported", qint64(0)) > 0, counts.dump().c_str());
        // The photo stages looked at every article the company's items became.
        qint64 photos = 0;
        // Each article has to fall under exactly one of the four outcomes. With 2 added, 1
        // updated, 4 unchanged and 3 skipped, the balances count must be 10; a missing key adds 0.
        for (const char* key : {"photosAdded", "photosUpdated", "photosUnchanged", "photosSkipped"})
            photos += counts.value(key, qint64(0));
        QCOMPARE(photos, counts.value("balances", qint64(-1)));
        QVERIFY2(counts.value("photosAdded", qint64(0)) > 0 && counts.value("photosSkipped", qint64(0)) > 0,
                 counts.dump().c_str());
        // Everything else went.
        QCOMPARE(after.value("totalStaged", qint64(-1)), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->chip()->text(), QStringLiteral("3 needs attention"), kPatienceMs);
        // The width was fixed at 1100, so only the height follows the new content.
        m_bar->adjustSize();
        shotOf(*m_bar, QStringLiteral("tally-sync-bar-demo-after-sync-1400"));

        // The import dialog's sync panel shows the same receipt, at the dialog's widths.
        const auto guid = qs(textOf(after, "defaultCompanyGuid"));
        const auto name = qs(textOf(after, "defaultCompanyName"));
        for (const int width : {1400, 900}) {
            TallySyncPanel panel(m_demo->api(), guid, name, m_window.get());
            panel.setFixedWidth(dialogBodyWidth(width));
            panel.show();
            QTRY_VERIFY_WITH_TIMEOUT(panel.state().run().has_value() && !panel.state().loading(), kPatienceMs);
            // The same request id proves that the panel shows this very run and not just some
            // finished one.
            QCOMPARE(panel.state().run()->value("requestId", std::string()),
                     textOf(after["lastCompletedRun"], "requestId"));
            panel.adjustSize();
            shotOf(panel, QStringLiteral("tally-sync-panel-demo-after-sync-%1").arg(width));
        }
    }

    // The queue dialog sends the refused order back to the queue; "Discard all" asks first, and
    // only a yes empties the queue.
    void queueRetriesAndDiscardsAll()
    {
        m_bar->chip()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->queueDialog() && m_bar->queueDialog()->isVisible(), kPatienceMs);
        PendingSyncDialog* dialog = m_bar->queueDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
        shotOf(*dialog, QStringLiteral("tally-sync-queue-demo-after-sync-1400"));
        // Relies on the id kept by syncPushesTheQueue(); without that test run before it there is
        // no order to send back.
        dialog->retry(std::nullopt, qs(m_returnedOrder));
        // The dialog may still be idle right after the call, so the wait also requires the order
        // to be gone from the attention list. The service is then asked separately whether it is
        // staged.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy() && itemNamed(dialog->data()["attentionItems"], m_returnedOrder).is_null(),
                                 kPatienceMs);
        QVERIFY(itemNamed(serviceSummary()["stagedItems"], m_returnedOrder).is_object());

        // "Keep" comes first because it must leave the queue as it was, which gives the second
        // pass something to discard.
        for (const bool yes : {false, true}) {
            const qint64 staged = serviceSummary().value("totalStaged", qint64(-1));
            // An empty queue would make both answers look right. The sync left 0 staged, so it is
            // the retry above that makes this positive.
            QVERIFY(staged > 0);
            QTRY_VERIFY_WITH_TIMEOUT(dialog->discardAllButton() && dialog->discardAllButton()->isEnabled(), kPatienceMs);
            dialog->discardAllButton()->click();
            QDialog* question = nullptr;
            // The lookup is repeated inside the condition because the question appears some time
            // after the click; the pointer found last is the one used below.
            QTRY_VERIFY_WITH_TIMEOUT((question = dialog->findChild<QDialog*>(QStringLiteral("pending-sync-discard-question"))) &&
                                         question->isVisible(),
                                     kPatienceMs);
            // Nothing is gone while the question waits.
            QCOMPARE(serviceSummary().value("totalStaged", qint64(-1)), staged);
            question->findChild<QPushButton*>(yes ? QStringLiteral("pending-sync-discard-yes") : QStringLiteral("pending-sync-keep"))
                ->click();
            if (!yes) {
                // The old question must be gone, not just hidden, or the next pass could find it
                // by name and click a button of the wrong one.
                QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChild<QDialog*>(QStringLiteral("pending-sync-discard-question")), kPatienceMs);
                QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), kPatienceMs);
                QCOMPARE(serviceSummary().value("totalStaged", qint64(-1)), staged);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy() && dialog->data().value("totalStaged", qint64(-1)) == 0, kPatienceMs);
        const Json emptied = serviceSummary();
        QCOMPARE(emptied.value("totalStaged", qint64(-1)), qint64(0));
        // Discarding everything clears the attention items as well: the sync left 3, the retry
        // took one back to the queue, and now none remain.
        QCOMPARE(emptied.value("attentionCount", qint64(-1)), qint64(0));
        dialog->close();
    }

    // Parties of the one group chosen become customers; those of the other groups do not.
    void partiesOfAChosenGroupBecomeCustomers()
    {
        int refreshed = 0;
        auto* dialog = openedPartyImport(m_demo->api(), refreshed, m_window.get());
        TallyPartyImportDialogState& state = dialog->state();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        dialog->refreshButton()->click();
        // Waits until the service itself reports the group refresh; a clock step sent earlier
        // could pass before there was anything to move.
        QTRY_VERIFY_WITH_TIMEOUT(state.status()->value("refreshingGroups", false), kPatienceMs);
        advance(1);
        // Has the state load again now that the clock has moved, instead of leaving the test to
        // wait for its next poll.
        state.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!state.refreshingGroups(), kPatienceMs);
        QVERIFY(state.groupNames().contains(kChosenGroup));

        state.setAllGroups(false);
        // With "all groups" off and none picked there is nothing to import, so the button has to
        // be disabled until a group is picked.
        QVERIFY(!dialog->deltaButton()->isEnabled());
        state.pickGroup(kChosenGroup, true);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->deltaButton()->isEnabled(), kPatienceMs);
        dialog->deltaButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(state.runInProgress(), kPatienceMs);
        for (int step = 0; step < kMostSteps && state.runInProgress(); ++step) {
            advance(1);
            state.tick();
            // The loop condition must see the answer to this step, so the load that tick() began
            // has to finish first.
            QTRY_VERIFY_WITH_TIMEOUT(!state.loadInFlight(), kPatienceMs);
        }
        // The workspace refresh is expected once for the whole run, however many clock steps it
        // took.
        QTRY_COMPARE_WITH_TIMEOUT(refreshed, 1, kPatienceMs);
        const auto last = state.lastRun();
        QVERIFY(last);
        QCOMPARE(last->value("status", std::string()), std::string("completed"));
        const Json counts = last->at("counts");
        QVERIFY(counts.value("imported", qint64(0)) > 0);

        // Counts the customers of one group that carry a Tally GUID, so those added by hand do not
        // distort the comparison. The name is percent-encoded because of its space: "Surat
        // Retailers" is sent as "Surat%20Retailers". Only page 0 is read, so the group has to fit
        // on one page; a failed call counts as 0.
        const auto inGroup = [this](const QString& group) {
            const auto found = settle(m_demo->api().call(QStringLiteral("/customer-directory?page=0&tallyGroup=") +
                                                         QString::fromUtf8(QUrl::toPercentEncoding(group))));
            qint64 fromTally = 0;
            for (const Json& item : found.ok() ? found.value->value("items", Json::array()) : Json::array())
                fromTally += !textOf(item, "tallyGuid").empty();
            return fromTally;
        };
        // Customers updated by the run existed before it and carry a GUID as well, so both counts
        // belong in the sum: 4 imported and 1 updated would need 5 in the group.
        QCOMPARE(inGroup(kChosenGroup), counts.value("imported", qint64(0)) + counts.value("updated", qint64(0)));
        QCOMPARE(inGroup(QStringLiteral("Outstation Dealers")), qint64(0));
        dialog->close();
    }

    // A teammate without the Tally and import rights: each step of the road is refused by the
    // service, and the screens show its refusal.
    void teammateIsRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // Uses the owner's real company, so that the refusal comes from the teammate's rights and
        // not from an unknown company. Encoding keeps the GUID a single path segment.
        const QString sync = QStringLiteral("/catalogue/sync/") +
                             QString::fromUtf8(QUrl::toPercentEncoding(qs(textOf(serviceSummary(), "defaultCompanyGuid"))));
        QTest::newRow("read from Tally") << "POST" << "/integrations/tally/bridge/jobs"
                                         << R"({"requestId":"mate-job-1","operation":"companies"})";
        QTest::newRow("import a batch") << "POST" << "/catalogue/imports/commit"
                                        << R"({"requestId":"mate-commit-1","catalogueJobId":"x","previewToken":"t","itemGuids":["g"]})";
        QTest::newRow("start a sync") << "POST" << sync
                                      << R"({"requestId":"mate-sync-1","companyName":"x","mode":"stock","full":false,"delta":true,"pushOutbound":true,"syncVouchers":true})";
        QTest::newRow("steer a sync") << "POST" << sync + QStringLiteral("/control") << R"({"action":"pause"})";
        QTest::newRow("read the queue") << "GET" << "/catalogue/sync/pending-summary" << "";
        QTest::newRow("retry") << "POST" << "/catalogue/sync/retry-attention" << "{}";
        QTest::newRow("discard all") << "POST" << "/catalogue/sync/discard-staged" << R"({"kind":"all"})";
        QTest::newRow("party status") << "GET" << "/tally-parties/status" << "";
        QTest::newRow("import parties") << "POST" << "/tally-parties/import"
                                        << R"({"requestId":"mate-parties-1","groups":[],"full":true})";
    }
    void teammateIsRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        // An empty string stands for no body and becomes null, because Json::parse() throws on
        // empty text.
        refusedToMate(method, path, body.isEmpty() ? Json() : Json::parse(body.toStdString()));
    }

    void teammateSeesTheRefusalOnScreen()
    {
        // The state is used without its dialog, over the teammate's client, with a workspace
        // refresh that does nothing.
        TallyPartyImportDialogState parties(*m_mate, [] () -> QCoro::Task<void> { co_return; });
        parties.open();
        QTRY_VERIFY_WITH_TIMEOUT(!parties.loading(), kPatienceMs);
        QCOMPARE(parties.error(), QStringLiteral("Your workspace owner has not allowed you to import customers."));
        QVERIFY(!parties.bridgeUsable());
        parties.close();
    }
};

QTEST_MAIN(TestTallyDemoRoadStandIn)
#include "test_tally_demo_road_stand_in.moc"
