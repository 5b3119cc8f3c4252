// The catalogue's sync bar over a scripted service: its texts (times, estimates, stages, the run
// line, the chip), the completion rule, the poll that runs only while a run is active, the
// bridge's offline misses, the throttled workspace-changed listener, the start, control and
// manual-only requests, and pictures of each state with and without the right to sync.
#include "api/sales_api.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/test_kit_support.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/sync/tally_sync_values.h"
#include "kit/motion_shimmer.h"
#include "test_tally_sync_support.h"

#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Plays summary answers to the sync bar and checks what it shows and which requests it sends. Most
// tests lay a few changed keys over a ready summary, script the result, open the bar, then change
// the answer and reload to act out a sequence. The text helpers are checked directly, without a
// bar. The bar opened by openBar() reads its time from the test's own counter, so gaps of many
// seconds cost no waiting. An answer has to be scripted before the request that is to receive it,
// which for the first one means before the bar is opened.
const QString kSummaryPath = QStringLiteral("/catalogue/sync/pending-summary");

// A summary of the default company with the bridge ready and nothing waiting.
Json readySummary()
{
    // The company's name and GUID have to agree with kCompanyName and kCompanyGuid, which the
    // request checks compare against, and the version and name with the titles expected in
    // offlineMisses_data().
    return jsonLiteral("{'bridgePaired':true,'bridgeReady':true,'bridgeRecentlySeen':true,'bridgeVersion':'0.7.8',"
                       "'deltaSupported':true,'defaultCompanyName':'Surat Silk Mills 2026-27',"
                       "'defaultCompanyGuid':'4f1c9a2e-7b3d-4e8a-9c10-5d2b7e6f0a31','totalStaged':0,"
                       "'attentionCount':0,'autoSync':{'enabled':false,'fast':false,'syncParties':false},"
                       "'photosEnabled':true,'activeRun':null,'lastCompletedRun':null,'stagedItems':[],"
                       "'attentionItems':[]}");
}

// Lays the changes over a copy of the summary, one top-level key at a time. A nested object is
// replaced whole, not merged: passing 'autoSync' with 'enabled' and 'fast' drops 'syncParties'
// from the result. A null in the changes is stored as null and does not remove the key.
Json with(Json summary, const char* changes)
{
    const Json extra = jsonLiteral(changes);
    for (auto it = extra.begin(); it != extra.end(); ++it) summary[it.key()] = it.value();
    return summary;
}

}  // namespace

// One bar, one scripted service and one clock per data row: QtTest runs init() and cleanup()
// around each row, so counters, time and the default answer start afresh. The service, the API and
// the window come from DialogFixture.
class TestTallySyncBar : public DialogFixture
{
    Q_OBJECT

    std::unique_ptr<CatalogueSyncBar> m_bar;
    // Adds up over all the answers of one test, so expectations are running totals and not counts
    // per answer.
    int m_completed = 0;
    int m_importOpened = 0;
    // Milliseconds. The bar's clock reads this member at each call, so adding 500 puts the bar
    // half a second later at once.
    qint64 m_now = 1'000'000;

    // Changes what later requests receive. The bar goes on showing the previous summary until it
    // asks again, so a change after openBar() is followed by reload() or by an action that fetches
    // the summary.
    void answerSummary(const Json& summary) { m_routes->answer(kSummaryPath, 200, jsonBody(summary)); }

    void openBar(bool canSync = true, bool import = true, int width = 1100)
    {
        CatalogueSyncBarInput input;
        input.api = m_api.get();
        input.canSync = canSync;
        input.onCompleted = [this] { ++m_completed; };
        // Without import the callback stays empty, which tells the bar that it has no import
        // screen to offer; buttonAndMenu() checks the effect on the menu and on "Connect Tally".
        if (import) input.onOpenImport = [this] { ++m_importOpened; };
        m_bar = std::make_unique<CatalogueSyncBar>(input, m_window.get());
        // Set before the wait below lets events run, so that the first answer is already timed by
        // the test's clock. The throttle and the offline rule measure from that moment.
        m_bar->state().setClockForTests([this] { return m_now; });
        m_bar->setFixedWidth(width);
        m_bar->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().loading(), kPatienceMs);
    }

    // One more summary request, answered.
    void reload()
    {
        // Taken before the refresh so that the wait can ask for a request beyond it. The count
        // alone would pass while the answer is still on its way, and an idle state alone would not
        // prove that a request was sent.
        const int sent = m_routes->countOf(kSummaryPath);
        m_bar->state().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kSummaryPath) > sent && !m_bar->state().refreshing(), kPatienceMs);
        deliverPosted();
    }

    // Looks at one method, so that other requests to the same route do not disturb the counts. The
    // order of the routes' list is kept, which lets tests compare the first start with the second.
    QList<ReceivedRequest> sentTo(const QString& route, const QByteArray& method) const
    {
        QList<ReceivedRequest> found;
        for (const ReceivedRequest& request : m_routes->sentTo(route))
            if (request.method == method) found << request;
        return found;
    }

    void shot(const QString& name)
    {
        // The bar's width is fixed, so this fits the height to whatever lines the current state
        // shows before the picture is taken.
        m_bar->adjustSize();
        shotOf(*m_bar, QStringLiteral("tally-sync-bar-") + name);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void init()
    {
        openDialogWindow({1400, 900});
        m_completed = 0;
        m_importOpened = 0;
        m_now = 1'000'000;
        // The default for tests that simply open the bar. A test that needs another first answer
        // overwrites this one before it calls openBar().
        answerSummary(readySummary());
    }

    void cleanup()
    {
        // The bar has the window as its parent and is also owned by m_bar. It must go first, or
        // the window would delete it and m_bar would delete it again.
        m_bar.reset();
        closeDialogWindow();
    }

    void estimates_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Less than a second has no number worth showing; an estimate of 0 gives the same text in
        // the "finalising" row of runLines_data().
        QTest::newRow("0.4") << 0.4 << "finishing…";
        QTest::newRow("59") << 59.0 << "~59s left";
        QTest::newRow("60") << 60.0 << "~1m left";
        // Minutes are rounded up: 61 / 60 is a little over 1, so the text says 2m and does not
        // promise too little time.
        QTest::newRow("61") << 61.0 << "~2m left";
        // Rounding up gives 60m here and not 1.0h, because the hour form begins at 3600 seconds
        // itself.
        QTest::newRow("3599") << 3599.0 << "~60m left";
        QTest::newRow("3600") << 3600.0 << "~1.0h left";
        // Hours carry one decimal: 5400 / 3600 = 1.5.
        QTest::newRow("5400") << 5400.0 << "~1.5h left";
    }

    void estimates()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(barFormatEta(Json(seconds)), text);
    }

    // AT in a summary stands for the moment agoMs before the test's fixed present, so a negative
    // agoMs places the sync in the future.
    void relativeTimes_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("text");
        const qint64 minute = 60'000;
        QTest::newRow("nothing") << "{}" << qint64(0) << "Not synced yet";
        // A finishedAt that is there but is not a number counts as no sync at all. It does not
        // fall back to lastSyncedAt, unlike a run that has no finishedAt, as in the 90 minute row.
        QTest::newRow("finishedAt as text") << "{'lastCompletedRun':{'finishedAt':'yesterday'},'lastSyncedAt':AT}"
                                            << 5 * minute << "Not synced yet";
        // A time ahead of the clock, as when two machines disagree, reads as just now and not as a
        // negative age.
        QTest::newRow("future") << "{'lastSyncedAt':AT}" << -5 * minute << "Synced just now";
        QTest::newRow("59 s") << "{'lastCompletedRun':{'finishedAt':AT}}" << qint64(59'000) << "Synced just now";
        QTest::newRow("5 min") << "{'lastCompletedRun':{'finishedAt':AT}}" << 5 * minute << "Synced 5m ago";
        // Ages are cut down, not rounded: 90 minutes are one whole hour. In the same way 23 h 59
        // min stays at 23h, and the day form starts at 24 h exactly.
        QTest::newRow("90 min, lastSyncedAt") << "{'lastCompletedRun':{},'lastSyncedAt':AT}" << 90 * minute
                                              << "Synced 1h ago";
        QTest::newRow("23 h 59 min") << "{'lastSyncedAt':AT}" << (23 * 60 + 59) * minute << "Synced 23h ago";
        QTest::newRow("24 h") << "{'lastSyncedAt':AT}" << 24 * 60 * minute << "Synced 1d ago";
    }

    void relativeTimes()
    {
        QFETCH(QString, summary);
        QFETCH(qint64, agoMs);
        QFETCH(QString, text);
        const qint64 now = 1'767'300'000'000;
        // The replacement is case-sensitive, so the "At" inside finishedAt and lastSyncedAt is
        // left alone and only the upper-case AT becomes a number.
        const QString filled = QString(summary).replace(QStringLiteral("AT"), QString::number(now - agoMs));
        QCOMPARE(barRelativeTime(jsonLiteral(filled.toUtf8().constData()), now), text);
    }

    void runLines_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("line");
        // With neither stage nor counts the bar still has to say something, so both texts have a
        // general form.
        QTest::newRow("nothing yet") << "{'status':'running'}" << "Syncing" << "Running delta check with Bridge…";
        // While pushing, a known outboundTotal turns the count into a fraction, here 5 of 12.
        QTest::newRow("pushing") << "{'status':'running','stage':'pushing','outboundTotal':12,'counts':{'pushed':5}}"
                                 << "Pushing staged edits & vouchers" << "5/12 pushed";
        // Every part of the line at once, in its fixed order. 12.7 is cut to 12, photos add up
        // added and updated (4 + 2 = 6), and 75 seconds round up to 2m. Without an outboundTotal
        // the pushed count stands alone.
        QTest::newRow("everything")
            << "{'status':'running','stage':'photos','etaSeconds':75,'counts':{'pushed':12.7,'pushFailed':2,"
               "'imported':3,'updated':14,'balances':220,'photosAdded':4,'photosUpdated':2}}"
            << "Downloading changed photos"
            << "12 pushed · 2 unpushed · 3 new · 14 updated · 220 balances · 6 photos · ~2m left";
        // A count of one takes the singular. The missing photosAdded counts as 0, so 0 + 1 gives
        // "1 photo", and the parts without a count leave no trace in the line.
        QTest::newRow("one of each") << "{'status':'running','stage':'balances','counts':{'balances':1,'photosUpdated':1}}"
                                     << "Refreshing stock balances" << "1 balance · 1 photo";
        // The estimate alone is enough to fill the line, so the text about the delta check does
        // not appear.
        QTest::newRow("finalising") << "{'status':'running','stage':'done','etaSeconds':0}" << "Finalising"
                                    << "finishing…";
    }

    void runLines()
    {
        QFETCH(QString, run);
        QFETCH(QString, stage);
        QFETCH(QString, line);
        const Json value = jsonLiteral(run.toUtf8().constData());
        QCOMPARE(barStageText(value), stage);
        QCOMPARE(barActiveSummaryLine(value), line);
    }

    void chips_data()
    {
        QTest::addColumn<int>("staged");
        QTest::addColumn<int>("attention");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // Attention decides the tone even when more changes are merely staged, and both numbers
        // share the short wording.
        QTest::newRow("both") << 3 << 2 << "3 pending · 2 attention" << int(ChipTone::danger);
        QTest::newRow("attention only") << 0 << 1 << "1 needs attention" << int(ChipTone::danger);
        QTest::newRow("one staged") << 1 << 0 << "1 pending change" << int(ChipTone::amber);
        QTest::newRow("two staged") << 2 << 0 << "2 pending changes" << int(ChipTone::amber);
        // With nothing waiting the chip keeps a neutral text of its own and does not become empty.
        QTest::newRow("nothing") << 0 << 0 << "Sync receipt" << int(ChipTone::neutral);
    }

    void chips()
    {
        QFETCH(int, staged);
        QFETCH(int, attention);
        QFETCH(QString, text);
        QFETCH(int, tone);
        // The object holds just the two counts, so the chip has to manage without any other key of
        // a summary.
        Json summary = Json::object();
        summary["totalStaged"] = staged;
        summary["attentionCount"] = attention;
        const QueueChip chip = queueChip(summary);
        QCOMPARE(chip.text, text);
        QCOMPARE(int(chip.tone), tone);
    }

    // When the bar runs the completion operation, over a series of summary answers. "S" is the
    // started run's own request id; "start" presses Sync Catalogue between two answers.
    void completionRule_data()
    {
        // A step is a kind and an id, as in "done:A"; "none" and "active:" have an empty id and so
        // carry no completed run. completedAfter has one entry per step and holds the total so
        // far: "done:A", "active:A", "done:B" expects 0, 0, 1.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("completedAfter");
        // A run that had finished before the bar was opened is the starting point for comparison
        // and not news.
        QTest::newRow("first answer carries a completed run") << QStringList{"done:A"} << QList<int>{0};
        QTest::newRow("run active then completed")
            << QStringList{"done:A", "active:A", "done:B"} << QList<int>{0, 0, 1};
        QTest::newRow("completed run already seen")
            << QStringList{"done:A", "done:A", "done:A"} << QList<int>{0, 0, 0};
        QTest::newRow("new requestId without an active run")
            << QStringList{"done:A", "done:B", "done:B"} << QList<int>{0, 1, 1};
        QTest::newRow("first ever run seen active") << QStringList{"none", "active:", "done:A"} << QList<int>{0, 0, 1};
        // After the press, A is still the last completed run for two more answers. Neither may
        // count as the end of the new run; the total rises to 1 when the started run's own id
        // arrives.
        QTest::newRow("after a start the previous run is not this one's")
            << QStringList{"done:A", "start", "done:A", "active:A", "done:S"} << QList<int>{0, 0, 0, 0, 1};
        // No answer ever shows the run as active here, so the id from the start request is what
        // ties the completed run to the press.
        QTest::newRow("a start whose run ended between two answers")
            << QStringList{"done:A", "start", "done:S"} << QList<int>{0, 0, 1};
    }

    void completionRule()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, completedAfter);
        QString started;
        m_routes->answer(kSyncPath, 200, "{}");
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = steps[i];
            if (step == QLatin1String("start")) {
                m_bar->syncButton()->click();
                // Expects one POST in total, so a row can hold a single "start" step.
                QTRY_COMPARE_WITH_TIMEOUT(sentTo(kSyncPath, "POST").size(), 1, kPatienceMs);
                QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().starting(), kPatienceMs);
                // The bar makes up the id itself, so it is read from the request that was sent.
                // Later "S" steps put it into the summary as the service would.
                started = qs(bodyOf(sentTo(kSyncPath, "POST").first())["requestId"].get<std::string>());
                // The press alone must not count as a completion. It is checked here because the
                // continue passes over the check at the end of the loop.
                QCOMPARE(m_completed, completedAfter[i]);
                continue;
            }
            Json summary = readySummary();
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            QString id = step.section(QLatin1Char(':'), 1);
            if (id == QLatin1String("S")) id = started;
            // finishedAt is the same for each run, so the request id is the one thing by which the
            // bar can tell them apart.
            if (!id.isEmpty()) summary["lastCompletedRun"] = Json{{"requestId", us(id)}, {"finishedAt", 1767300000000}};
            if (kind == QLatin1String("active")) summary["activeRun"] = jsonLiteral("{'status':'running','stage':'stock'}");
            answerSummary(summary);
            // The bar is built on the first step, which is why a row has to begin with an answer
            // and not with "start".
            if (i == 0) openBar();
            else reload();
            QCOMPARE(m_completed, completedAfter[i]);
        }
    }

    void pollOnlyWhileActive()
    {
        openBar();
        QVERIFY(!m_bar->state().polling());
        // A run that waits, and below one that is paused, still counts as active: its state can
        // change without any action in this window.
        answerSummary(with(readySummary(), "{'activeRun':{'status':'waiting','stage':'pushing'}}"));
        reload();
        QVERIFY(m_bar->state().polling());
        answerSummary(with(readySummary(), "{'activeRun':{'status':'paused','stage':'stock'}}"));
        reload();
        QVERIFY(m_bar->state().polling());
        // The status decides, not the mere presence of activeRun: a completed run in that place
        // ends the poll.
        answerSummary(with(readySummary(), "{'activeRun':{'status':'completed','stage':'done'}}"));
        reload();
        QVERIFY(!m_bar->state().polling());
        // A failed answer keeps the poll as it was.
        answerSummary(with(readySummary(), "{'activeRun':{'status':'running'}}"));
        reload();
        m_routes->answer(kSummaryPath, 503, "{\"error\":\"busy\"}");
        reload();
        QVERIFY(m_bar->state().polling());
        // The last good summary survives the failed answer too, so the bar can go on showing the
        // run.
        QCOMPARE(m_bar->state().summary()->value("activeRun", Json())["status"], Json("running"));
    }

    // Answers with the bridge paired but not ready, `secondsAfterReady` after the ready one.
    void offlineMisses_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("secondsAfterReady");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("online");
        // A single miss soon after a ready answer is forgiven, so that one slow reply does not
        // make the bar flicker to offline.
        QTest::newRow("one miss within 25 s") << QStringList{"miss"} << 10 << "Surat Silk Mills 2026-27 · v0.7.8" << true;
        // 26 seconds lie beyond the 25 second limit, so here the first miss already counts.
        QTest::newRow("one miss after 25 s") << QStringList{"miss"} << 26 << "Bridge online · waiting for Tally" << false;
        // Two misses in a row are enough by themselves, although only 5 seconds have passed.
        QTest::newRow("two misses in a row") << QStringList{"miss", "miss"} << 5 << "Bridge online · waiting for Tally"
                                             << false;
        // The online rule gives the same result as in the row above; bridgeRecentlySeen merely
        // chooses the wording, between a bridge that waits for Tally and one that is gone.
        QTest::newRow("two misses, not seen lately")
            << QStringList{"miss-unseen", "miss-unseen"} << 5 << "Tally or Bridge offline" << false;
        // One ready answer brings the bar back online at once, whatever misses came before it.
        QTest::newRow("ready again") << QStringList{"miss", "miss", "ready"} << 5 << "Surat Silk Mills 2026-27 · v0.7.8"
                                     << true;
        // A lost pairing is not a miss to be forgiven: one answer after 5 seconds changes the
        // title and takes the bar offline.
        QTest::newRow("unpaired") << QStringList{"unpaired"} << 5 << "Bridge not connected" << false;
    }

    void offlineMisses()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, secondsAfterReady);
        QFETCH(QString, title);
        QFETCH(bool, online);
        openBar();
        // The time moves once, between the ready answer from openBar() and the row's answers, so
        // all of a row's answers arrive at the same distance from the ready one.
        m_now += qint64(secondsAfterReady) * 1000;
        for (const QString& answer : answers) {
            if (answer == QLatin1String("ready")) answerSummary(readySummary());
            else if (answer == QLatin1String("unpaired"))
                answerSummary(with(readySummary(), "{'bridgePaired':false,'bridgeReady':false}"));
            else if (answer == QLatin1String("miss"))
                answerSummary(with(readySummary(), "{'bridgeReady':false}"));
            else answerSummary(with(readySummary(), "{'bridgeReady':false,'bridgeRecentlySeen':false}"));
            reload();
        }
        QCOMPARE(m_bar->titleText(), title);
        QCOMPARE(m_bar->state().bridgeOnline(), online);
        // The button and the beacon have to follow the same verdict as bridgeOnline(), or the bar
        // would offer a sync that its title rules out.
        QCOMPARE(m_bar->syncButton()->isEnabled(), online);
        QCOMPARE(m_bar->beacon()->active(), online);
    }

    void readyWithoutPairing()
    {
        answerSummary(with(readySummary(), "{'bridgePaired':false}"));
        openBar();
        QCOMPARE(m_bar->titleText(), QStringLiteral("Bridge not connected"));
        QCOMPARE(m_bar->beacon()->color(), tone(Palette::muted));
        // The button goes by bridgeReady, which is still true here, while the title and the
        // beacon's colour go by the pairing.
        QVERIFY(m_bar->syncButton()->isEnabled());
    }

    // Events are throttled to one refresh per 1.2 s after an answer, unless a run is active.
    void workspaceChangedEvents()
    {
        openBar();
        const int first = m_routes->countOf(kSummaryPath);
        // 500 ms after the answer lies inside the 1.2 s pause, so this notice sends nothing.
        m_now += 500;
        m_api->notifyWorkspaceChanged();
        deliverPosted();
        QCOMPARE(m_routes->countOf(kSummaryPath), first);
        // 500 + 800 = 1300 ms since the answer, just past the pause. The notice that was held back
        // has not moved the start of the pause.
        m_now += 800;
        m_api->notifyWorkspaceChanged();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kSummaryPath), first + 1, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().refreshing(), kPatienceMs);

        answerSummary(with(readySummary(), "{'activeRun':{'status':'running','stage':'stock'}}"));
        reload();
        const int active = m_routes->countOf(kSummaryPath);
        // 100 ms would be far too soon for an idle bar; the active run lifts the pause. The next
        // notice comes with no time passed at all and still sends a request.
        m_now += 100;
        m_api->notifyWorkspaceChanged();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kSummaryPath), active + 1, kPatienceMs);
        // The request has to be finished before the next notice, because a notice during a running
        // request sends nothing, as overlappingSummaryRequests() shows.
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().refreshing(), kPatienceMs);
        m_api->notifyWorkspaceChanged();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kSummaryPath), active + 2, kPatienceMs);
    }

    // A tick while a summary request runs sends nothing; an action's own request overtakes it and
    // the older answer is dropped.
    void overlappingSummaryRequests()
    {
        openBar();
        // Serves twice: as the number of requests so far and, counting from 0, as the index of the
        // next one, which release() needs further down.
        const int before = m_routes->server().count();
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(with(readySummary(), "{'totalStaged':9}")));
        // The service keeps this answer back until release(), so the first refresh stays open
        // while the rest of the test happens around it.
        held.held = true;
        m_routes->server().queue(held);
        m_bar->state().refresh();
        QVERIFY(m_routes->server().waitForRequests(before + 1, kPatienceMs));
        // Both ways of asking again, a direct refresh and a workspace notice, are tried while the
        // first request is still open; the count must not move.
        m_bar->state().refresh();
        m_api->notifyWorkspaceChanged();
        deliverPosted();
        QCOMPARE(m_routes->server().count(), before + 1);

        m_routes->answer(QStringLiteral("/catalogue/sync/discard-staged"), 200, "{}");
        answerSummary(with(readySummary(), "{'totalStaged':1}"));
        auto discard = track(m_bar->state().discardStaged(QStringLiteral("all"), std::nullopt, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(discard->done, kPatienceMs);
        // The discard has fetched a summary of its own with 1 staged change, although the older
        // request is still open.
        QCOMPARE(wholeCount(*m_bar->state().summary(), "totalStaged"), 1);
        // Now the overtaken answer with 9 staged changes arrives last. If it were accepted, the
        // bar would go back to the state before the discard.
        m_routes->server().release(before);
        (void)settle(m_api->call(QStringLiteral("/round-trip")));
        // The round trip before this gives the released answer time to arrive, and this handles
        // what is queued. Without the two, the check below could pass simply because the old
        // answer had not come yet.
        deliverPosted();
        QCOMPARE(wholeCount(*m_bar->state().summary(), "totalStaged"), 1);
        QVERIFY(!m_bar->state().refreshing());
    }

    void startBodies_data()
    {
        QTest::addColumn<bool>("photos");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("mode");
        // The plain button adapts its mode to photosEnabled, "both" or "stock", whereas a menu
        // entry names its own mode even with photos on.
        QTest::newRow("button, photos on") << true << QString() << "both";
        QTest::newRow("button, photos off") << false << QString() << "stock";
        QTest::newRow("menu, stock") << true << "Sync changed items & stock only" << "stock";
        QTest::newRow("menu, photos") << true << "Scan & sync changed photos only" << "photos";
    }

    void startBodies()
    {
        QFETCH(bool, photos);
        QFETCH(QString, menu);
        QFETCH(QString, mode);
        Json summary = readySummary();
        summary["photosEnabled"] = photos;
        answerSummary(summary);
        m_routes->answer(kSyncPath, 200, "{}");
        openBar();
        QCOMPARE(m_bar->syncButton()->text(), QStringLiteral("Sync Catalogue"));
        if (menu.isEmpty()) {
            m_bar->syncButton()->click();
        } else {
            // Checked first, because the loop below would do nothing at all if no entry had this
            // text, and the failure would show up later as a missing request.
            QVERIFY(m_bar->menuTexts().contains(menu));
            for (QAction* action : m_bar->optionsMenu()->actions())
                if (action->text() == menu) action->trigger();
        }
        QTRY_COMPARE_WITH_TIMEOUT(sentTo(kSyncPath, "POST").size(), 1, kPatienceMs);
        const ReceivedRequest start = sentTo(kSyncPath, "POST").first();
        const QString id = qs(bodyOf(start)["requestId"].get<std::string>());
        // The whole text is compared, so a changed key order or an extra key fails as well. The id
        // is taken from the request itself, as it differs from run to run.
        QCOMPARE(bodyText(start), QStringLiteral("{\"requestId\":\"%1\",\"companyName\":\"%2\",\"mode\":\"%3\","
                                                 "\"full\":false,\"delta\":true,\"pushOutbound\":true,\"syncVouchers\":true}")
                                      .arg(id, kCompanyName, mode));
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().starting(), kPatienceMs);
    }

    // A failed start shows its text until the next good summary, and the next press sends the
    // same request id.
    void aFailedStart()
    {
        m_routes->answer(kSyncPath, 502, "{\"error\":\"Bridge is busy with another job\"}");
        openBar();
        m_bar->syncButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->errorLine()->text(), QStringLiteral("Bridge is busy with another job"), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().starting() && !m_bar->errorLine()->isHidden(), kPatienceMs);
        // The failure must leave the button usable, since pressing it again is how the user
        // retries.
        QVERIFY(m_bar->syncButton()->isEnabled());
        shot(QStringLiteral("error-1400"));
        m_bar->syncButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentTo(kSyncPath, "POST").size(), 2, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().starting(), kPatienceMs);
        const QList<ReceivedRequest> starts = sentTo(kSyncPath, "POST");
        // The service has accepted neither press, so both are attempts at the same start and share
        // one id.
        QCOMPARE(bodyOf(starts[0])["requestId"], bodyOf(starts[1])["requestId"]);
        // The summary route still answers well, and that good answer is what clears the error
        // line.
        reload();
        QVERIFY(m_bar->errorLine()->isHidden());
        // Taken at last: the next start is another one.
        m_routes->answer(kSyncPath, 200, "{}");
        m_bar->syncButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentTo(kSyncPath, "POST").size(), 3, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->state().starting(), kPatienceMs);
        // The scripted summary reports no active run, so the button is free for a fourth press
        // right after the accepted third.
        m_bar->syncButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentTo(kSyncPath, "POST").size(), 4, kPatienceMs);
        const QList<ReceivedRequest> later = sentTo(kSyncPath, "POST");
        // The first three presses carry one id, and the fourth gets another: the id is kept
        // through failures and given up once a start is accepted.
        QCOMPARE(bodyOf(later[2])["requestId"], bodyOf(starts[1])["requestId"]);
        QVERIFY(bodyOf(later[3])["requestId"] != bodyOf(later[2])["requestId"]);
    }

    void steeringTheRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        // The run's own companyGuid wins over the default company, so the request reaches the
        // company that is being synced.
        QTest::newRow("pause, run's own company")
            << "{'status':'running','stage':'stock','companyGuid':'other-company'}" << "catalogue-sync-steer"
            << "/catalogue/sync/other-company/control" << "{\"action\":\"pause\"}";
        // Without a companyGuid in the run the default company's is used. It is the same button as
        // in the row above; the paused status turns its action into resume.
        QTest::newRow("resume, default company") << "{'status':'paused','stage':'stock'}" << "catalogue-sync-steer"
                                                 << "/catalogue/sync/" + kCompanyGuid + "/control"
                                                 << "{\"action\":\"resume\"}";
        QTest::newRow("cancel") << "{'status':'waiting'}" << "catalogue-sync-cancel"
                                << "/catalogue/sync/" + kCompanyGuid + "/control" << "{\"action\":\"cancel\"}";
    }

    void steeringTheRun()
    {
        QFETCH(QString, run);
        QFETCH(QString, button);
        QFETCH(QString, path);
        QFETCH(QString, body);
        Json summary = readySummary();
        summary["activeRun"] = jsonLiteral(run.toUtf8().constData());
        answerSummary(summary);
        m_routes->answer(path, 200, "{}");
        // Opened without the right to sync: the button that starts a run is hidden, yet the
        // controls of a run in progress still work.
        openBar(false);
        QVERIFY(m_bar->syncButton()->isHidden());
        QPushButton* steer = nullptr;
        // The search is part of the condition, so it is repeated on each try and steer holds the
        // button once it exists and is visible.
        QTRY_VERIFY_WITH_TIMEOUT((steer = m_bar->findChild<QPushButton*>(button)) && steer->isVisible(), kPatienceMs);
        steer->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(path), 1, kPatienceMs);
        QCOMPARE(bodyText(m_routes->sentTo(path).first()), body);
    }

    void manualSyncOnly_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("scheduled run is cancelled") << true;
        QTest::newRow("no scheduled run") << false;
    }

    void manualSyncOnly()
    {
        QFETCH(bool, scheduled);
        Json summary = with(readySummary(), "{'autoSync':{'enabled':true,'fast':true}}");
        // The scheduled mark separates a run that the service began from one that a user began.
        // Only the scheduled one is to be cancelled by the switch to manual.
        if (scheduled) summary["activeRun"] = jsonLiteral("{'status':'running','stage':'stock','scheduled':true}");
        answerSummary(summary);
        const QString permission = kSyncPath + QStringLiteral("/permission");
        m_routes->answer(permission, 200, "{}");
        // Scripted for both rows, so that a needless cancel would be answered normally and found
        // by its count, not by an error.
        m_routes->answer(kSyncPath + QStringLiteral("/control"), 200, "{}");
        openBar();
        // A run the service started by itself leaves the button usable.
        QCOMPARE(m_bar->syncButton()->text(), QStringLiteral("Sync Catalogue"));
        QVERIFY(m_bar->syncButton()->isEnabled());
        QVERIFY(m_bar->menuTexts().contains(QStringLiteral("Switch to manual sync only")));
        // Noted before the choice, so that the wait further down can tell a new summary request
        // from the one made on opening.
        const int summaries = m_routes->countOf(kSummaryPath);
        m_bar->state().chooseMenu(SyncMenuEntry::manualOnly);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(permission), 1, kPatienceMs);
        QCOMPARE(bodyText(m_routes->sentTo(permission).first()),
                 QStringLiteral("{\"enabled\":false,\"fast\":false,\"companyName\":\"%1\"}").arg(kCompanyName));
        // Waiting for a further summary request gives a cancel time to be sent, so the count of 0
        // in the second row is not simply read too early.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kSummaryPath) > summaries, kPatienceMs);
        QCOMPARE(m_routes->countOf(kSyncPath + QStringLiteral("/control")), scheduled ? 1 : 0);
        if (scheduled)
            QCOMPARE(bodyText(m_routes->sentTo(kSyncPath + QStringLiteral("/control")).first()),
                     QStringLiteral("{\"action\":\"cancel\"}"));
    }

    void buttonAndMenu_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("canSync");
        QTest::addColumn<bool>("import");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("menu");
        QTest::newRow("idle") << "{}" << true << true << "Sync Catalogue" << true
                              << QStringList{"Sync changed items & stock only", "Scan & sync changed photos only",
                                             "Open full import & Tally settings"};
        // A run without the scheduled mark blocks the button. Photos off and no import callback
        // each take one entry away, which leaves one of the three.
        QTest::newRow("run of the user") << "{'activeRun':{'status':'running'},'photosEnabled':false}" << true << false
                                         << "Syncing…" << false << QStringList{"Sync changed items & stock only"};
        // Without a company there is nothing to sync, so the button becomes the way into the
        // import screen and the menu disappears.
        QTest::newRow("no company") << "{'defaultCompanyGuid':'','defaultCompanyName':''}" << true << true
                                    << "Connect Tally" << true << QStringList{};
        // A null GUID is enough to count as no company, even though the name is still set. With no
        // import screen to open, the button has nothing to do and is disabled.
        QTest::newRow("no company, no import") << "{'defaultCompanyGuid':null}" << true << false << "Connect Tally"
                                               << false << QStringList{};
        QTest::newRow("without the right to sync") << "{}" << false << false << QString() << false << QStringList{};
    }

    void buttonAndMenu()
    {
        QFETCH(QString, summary);
        QFETCH(bool, canSync);
        QFETCH(bool, import);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(QStringList, menu);
        answerSummary(with(readySummary(), summary.toUtf8().constData()));
        openBar(canSync, import);
        // isVisibleTo() asks whether the button would show inside the bar, so the answer does not
        // depend on the state of the window around it.
        QCOMPARE(m_bar->syncButton()->isVisibleTo(m_bar.get()), canSync);
        QCOMPARE(m_bar->menuButton()->isVisibleTo(m_bar.get()), !menu.isEmpty());
        if (!canSync) return;
        QCOMPARE(m_bar->syncButton()->text(), label);
        QCOMPARE(m_bar->syncButton()->isEnabled(), enabled);
        if (!menu.isEmpty()) QCOMPARE(m_bar->menuTexts(), menu);
        if (label == QLatin1String("Connect Tally") && enabled) {
            m_bar->syncButton()->click();
            QCOMPARE(m_importOpened, 1);
            // "Connect Tally" uses the same button as a sync, so it matters that the press opened
            // the import and sent no start.
            QCOMPARE(m_routes->countOf(kSyncPath), 0);
        }
    }

    void warningsAndBorders()
    {
        answerSummary(with(readySummary(), "{'totalStaged':3,'lastCompletedRun':{'requestId':'r1','warnings':"
                                           "['Party Mehta Traders is missing in Tally','second']}}"));
        openBar();
        auto* warning = m_bar->findChild<QLabel*>(QStringLiteral("catalogue-sync-warning"));
        // The run carries two warnings, and the line shows the first of them.
        QCOMPARE(warning->text(), QStringLiteral("Party Mehta Traders is missing in Tally"));
        QVERIFY(!warning->isHidden());
        answerSummary(with(readySummary(), "{'lastCompletedRun':{'requestId':'r1','warnings':['x']}}"));
        reload();
        // The same run still has a warning, but totalStaged is back to 0 and the line goes away.
        QVERIFY(warning->isHidden());
    }

    void theFirstAnswerFails()
    {
        m_routes->answer(kSummaryPath, 500, "{\"error\":\"down\"}");
        // openBar() gets through its wait here because loading ends with a failed answer as well
        // as with a good one.
        openBar();
        // With no summary to show, the bar stays empty: no card, no shimmer left running, and no
        // error line to disturb the catalogue around it.
        QVERIFY(!m_bar->card()->isVisibleTo(m_bar.get()));
        QVERIFY(!m_bar->shimmer()->isVisibleTo(m_bar.get()));
        QVERIFY(!m_bar->errorLine()->isVisibleTo(m_bar.get()));
    }

    // The controls stand beside the status only while the whole title fits there too, also for a
    // bar filled in before it was first shown (its controls are dressed, and grow, as it shows).
    void theTitleIsWholeBesideTheControls()
    {
        // Gives the bar a long chip, "28 pending · 2 attention", and so makes the row tight enough
        // for the arrangement to matter.
        answerSummary(with(readySummary(), "{'totalStaged':28,'attentionCount':2,'lastSyncedAt':1}"));
        int beside = 0;
        int under = 0;
        // Sixteen widths, from 560 to 1160 in steps of 40, each with a new bar, so that no layout
        // is carried over from the width before.
        for (int width = 560; width <= 1160; width += 40) {
            CatalogueSyncBarInput input;
            input.api = m_api.get();
            input.canSync = true;
            auto bar = std::make_unique<CatalogueSyncBar>(input, m_window.get());
            bar->setFixedWidth(width);
            QTRY_VERIFY_WITH_TIMEOUT(!bar->state().loading() && bar->state().summary(), kPatienceMs);
            // Shown after the summary has come in, unlike in openBar(), because the case at stake
            // is a bar that was filled while hidden.
            bar->show();
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*bar), kPatienceMs);
            const auto* title = bar->findChild<ElidedText*>(QStringLiteral("catalogue-sync-title"));
            QVERIFY(title);
            if (bar->horizontal()) {
                ++beside;
                // shownText() is what is left after shortening, so a difference from text() means
                // that the title was cut.
                QVERIFY2(title->shownText() == title->text(), qPrintable(QStringLiteral("%1 at %2").arg(title->shownText()).arg(width)));
            } else {
                ++under;
            }
        }
        // The sweep crosses from one arrangement to the other.
        QVERIFY(beside > 0 && under > 0);
    }

    void pictures_data()
    {
        // The row's name becomes part of the picture's file name. misses says how many times the
        // answer is given after a ready one; 0 opens the bar with it directly.
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("canSync");
        QTest::addColumn<int>("misses");
        QTest::newRow("idle") << "{'lastSyncedAt':NOW}" << true << 0;
        QTest::newRow("idle-no-sync") << "{'lastSyncedAt':NOW}" << false << 0;
        QTest::newRow("pending") << "{'totalStaged':4,'lastSyncedAt':NOW}" << true << 0;
        QTest::newRow("running")
            << "{'totalStaged':4,'activeRun':{'status':'running','stage':'pushing','outboundTotal':4,'etaSeconds':95,"
               "'counts':{'pushed':1}}}"
            << true << 0;
        QTest::newRow("running-no-sync")
            << "{'activeRun':{'status':'running','stage':'stock','counts':{'imported':3,'updated':18,'balances':240}}}"
            << false << 0;
        QTest::newRow("paused") << "{'activeRun':{'status':'paused','stage':'photos','error':'Tally is not responding; "
                                   "the run resumes when it answers.'}}"
                                << true << 0;
        QTest::newRow("attention")
            << "{'totalStaged':3,'attentionCount':2,'lastSyncedAt':NOW,'lastCompletedRun':{'requestId':'r1',"
               "'warnings':['Sale Order SO-0142: party Mehta Traders, Ludhiana is missing in Tally']}}"
            << true << 0;
        QTest::newRow("attention-no-sync") << "{'totalStaged':0,'attentionCount':1}" << false << 0;
        // Two misses are needed, since the bar forgives a single one soon after a ready answer and
        // would still be drawn as online.
        QTest::newRow("offline") << "{'bridgeReady':false,'bridgeRecentlySeen':false,'totalStaged':2}" << true << 2;
        QTest::newRow("waiting-for-tally") << "{'bridgeReady':false,'totalStaged':1}" << true << 2;
        // No misses here: a missing pairing takes effect with the first answer.
        QTest::newRow("not-paired") << "{'bridgePaired':false,'bridgeReady':false,'defaultCompanyGuid':'',"
                                       "'defaultCompanyName':'','deltaSupported':false}"
                                    << true << 0;
    }

    void pictures()
    {
        QFETCH(QString, summary);
        QFETCH(bool, canSync);
        QFETCH(int, misses);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // NOW becomes a real time seven minutes back, 7 * 60'000 = 420'000 ms before the present.
        const QString filled = QString(summary).replace(
            QStringLiteral("NOW"), QString::number(QDateTime::currentMSecsSinceEpoch() - 7 * 60'000));
        const Json shown = with(readySummary(), filled.toUtf8().constData());
        // The offline rule counts misses after a ready answer, so those rows open on the ready
        // summary and receive the pictured one through the reloads.
        answerSummary(misses ? readySummary() : shown);
        openBar(canSync);
        if (misses) {
            answerSummary(shown);
            for (int i = 0; i < misses; ++i) reload();
        }
        for (const int width : {1400, 900}) {
            // The picture is named after the window's width and the bar is 300 narrower: 1100 for
            // 1400 and 600 for 900.
            m_bar->setFixedWidth(width - 300);
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_bar), kPatienceMs);
            shot(name + QLatin1Char('-') + QString::number(width));
        }
    }
};

QTEST_MAIN(TestTallySyncBar)
#include "test_tally_sync_bar.moc"
