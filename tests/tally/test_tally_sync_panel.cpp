// The one-click sync panel over a scripted service: its texts per run state and stage, the
// start, control and permission bodies, the switches that only a status answer moves, the red
// line, the poll that skips while a status request runs and drops overtaken answers, the start
// that keeps its request id until the service took it, and pictures of each run state.
#include "api/sales_api.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/test_kit_support.h"
#include "tally/sync/tally_sync_panel.h"
#include "tally/sync/tally_sync_panel_state.h"
#include "test_tally_sync_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Runs a TallySyncPanel against a scripted service and checks what it shows and what it sends.
// init() opens a window and sets a status answer with no run; a test may replace that answer, then
// openPanel() builds the panel and waits for its first status. Clicks or direct calls on the
// panel's state then cause requests, which are read back by route and method. Status requests and
// starts share kSyncPath, so counts there mix both unless they are filtered. The text helpers
// panelEtaText() and panelCountLines() are tested without a panel.
Json statusWith(const Json& run, const Json& extra = Json::object())
{
    Json answer = Json::object();
    answer["run"] = run;
    answer["permission"] = jsonLiteral("{'enabled':false,'fast':false,'syncParties':false}");
    answer["fastSupported"] = true;
    answer["partySyncSupported"] = true;
    // Copied last, so a key in extra replaces the default of the same name, the permission object
    // included.
    for (auto it = extra.begin(); it != extra.end(); ++it) answer[it.key()] = it.value();
    return answer;
}

// Collects label texts by object name. isHidden() tells whether a label itself was hidden, not
// whether it is on screen, so labels inside a parent that is not shown still count.
QStringList texts(const QWidget& root, const QString& name)
{
    QStringList found;
    for (const QLabel* label : root.findChildren<QLabel*>(name))
        if (!label->isHidden()) found << label->text();
    return found;
}

}  // namespace

class TestTallySyncPanel : public DialogFixture
{
    Q_OBJECT

    TallySyncPanel* m_panel = nullptr;

    // The answer is set for the path and names no method, so a start posted to kSyncPath gets this
    // status body as well.
    void answerStatus(const Json& answer) { m_routes->answer(kSyncPath, 200, jsonBody(answer)); }

    // The panel as the import dialog shows it, once its first status answer is on screen.
    void openPanel(int windowWidth = 1400)
    {
        // The window and the panel's fixed width are both derived from windowWidth, so the layout
        // matches a dialog in a window of that size.
        m_window->resize(windowWidth, 900);
        m_panel = new TallySyncPanel(*m_api, kCompanyGuid, kCompanyName, m_window.get());
        m_panel->setFixedWidth(dialogBodyWidth(windowWidth));
        m_panel->show();
        // The request count comes first because loading() may also be false before anything was
        // sent; together they mean that a first request went out and has ended, with success or
        // failure.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kSyncPath) >= 1 && !m_panel->state().loading(), kPatienceMs);
    }

    // countOf() would mix status requests with starts on the shared path, so this one filters by
    // method.
    int sentCount(const QByteArray& method, const QString& route) const
    {
        int count = 0;
        for (const ReceivedRequest& request : m_routes->sentTo(route)) count += request.method == method ? 1 : 0;
        return count;
    }

    // Later matches overwrite earlier ones, so the newest wins. With no match the result is a
    // default-made request, so callers wait for sentCount() first.
    ReceivedRequest lastSent(const QByteArray& method, const QString& route) const
    {
        ReceivedRequest found;
        for (const ReceivedRequest& request : m_routes->sentTo(route))
            if (request.method == method) found = request;
        return found;
    }

    // The window width is part of the picture's name, so the 1400 and 900 pictures of one state
    // are kept apart.
    void shot(const QString& name)
    {
        m_panel->adjustSize();
        shotOf(*m_panel, QStringLiteral("tally-sync-panel-") + name + QLatin1Char('-')
                             + QString::number(m_window->width()));
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // The access map grants tally.live so that the fast switch is offered; the test of that right
    // opens its own window instead. The null run means that nothing has been started.
    void init()
    {
        openDialogWindow({1400, 900}, "{'role':'owner','permissions':{'tally.live':true}}");
        answerStatus(statusWith(nullptr));
    }

    void cleanup()
    {
        // Forgets the panel before the window it was built on closes, so no stale pointer reaches
        // the next test.
        m_panel = nullptr;
        closeDialogWindow();
    }

    void estimateTexts_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("text");
        // A missing, textual or null etaSeconds all count as no estimate yet, not as zero seconds.
        QTest::newRow("missing") << "{}" << "Estimating time after the first reads…";
        QTest::newRow("text") << "{'etaSeconds':'soon'}" << "Estimating time after the first reads…";
        QTest::newRow("null") << "{'etaSeconds':null}" << "Estimating time after the first reads…";
        // Below 60 there is no number at all; from 60 on, minutes round up, so 60 gives 1, 61
        // gives 2, 120 stays 2 and 121 gives 3.
        QTest::newRow("59") << "{'etaSeconds':59}" << "Estimated remaining: under a minute";
        QTest::newRow("60") << "{'etaSeconds':60}" << "Estimated remaining: 1 minute";
        QTest::newRow("61") << "{'etaSeconds':61}" << "Estimated remaining: 2 minutes";
        QTest::newRow("120") << "{'etaSeconds':120}" << "Estimated remaining: 2 minutes";
        // Written as 121.0 to show that a fractional number type is accepted too.
        QTest::newRow("121") << "{'etaSeconds':121.0}" << "Estimated remaining: 3 minutes";
    }

    void estimateTexts()
    {
        QFETCH(QString, run);
        QFETCH(QString, text);
        // The byte array from toUtf8() lives until the end of this whole expression, so the
        // pointer stays valid while the literal is parsed.
        QCOMPARE(panelEtaText(jsonLiteral(run.toUtf8().constData())), text);
    }

    void countLines_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QStringList>("lines");
        const QString zeros = QStringLiteral("Stock: 0 added · 0 updated · 0 unchanged · 0 need review");
        const QString photoZeros = QStringLiteral("Photos: 0 added · 0 updated · 0 unchanged · 0 skipped");
        // Without a counts object the stock, quantity and photo lines still appear, filled with
        // zeros.
        QTest::newRow("no counts") << "{}"
                                   << QStringList{zeros, QStringLiteral("Quantities refreshed: 0"), photoZeros};
        // The orders line is left out when its counts are zero, null or missing, so this gives the
        // same three lines as no counts.
        QTest::newRow("orders all zero or null")
            << "{'counts':{'saleOrdersSynced':0,'saleBooksSynced':null}}"
            << QStringList{zeros, QStringLiteral("Quantities refreshed: 0"), photoZeros};
        // A single nonzero count, here partiesUpdated at 1, is enough to bring the whole fourth
        // line, with zeros for its missing neighbours. Missing photo counts are likewise shown as
        // 0.
        QTest::newRow("one party")
            << "{'counts':{'imported':12,'updated':3,'unchanged':240,'review':2,'balances':255,'photosAdded':4,"
               "'partiesUpdated':1}}"
            << QStringList{QStringLiteral("Stock: 12 added · 3 updated · 240 unchanged · 2 need review"),
                           QStringLiteral("Quantities refreshed: 255"),
                           QStringLiteral("Photos: 4 added · 0 updated · 0 unchanged · 0 skipped"),
                           QStringLiteral("Orders/Sales/Parties: 0 Sale Orders · 0 Sale Books · 0 parties added · 1 updated")};
    }

    void countLines()
    {
        QFETCH(QString, run);
        QFETCH(QStringList, lines);
        QCOMPARE(panelCountLines(jsonLiteral(run.toUtf8().constData())), lines);
    }

    // What the panel shows and offers for each run state and stage.
    void runStates_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("stageLine");
        QTest::addColumn<bool>("startable");
        QTest::addColumn<QString>("pauseText");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("shot");
        // A null run has no stage label, and both start buttons are free.
        QTest::newRow("none") << "null" << QString() << true << QString() << false << "no-run";
        QTest::newRow("running")
            << "{'status':'running','stage':'stock','etaSeconds':250,'snapshot':{'count':412},'incremental':true,"
               "'counts':{'imported':18,'updated':41,'unchanged':300,'review':3,'balances':120,'photosAdded':6}}"
            << "Importing stock details · running" << false << "Pause sync" << true << "running";
        // Waiting is treated like running: it can be paused, shows progress and blocks a new
        // start. There is no etaSeconds here, yet one estimate label is still expected.
        QTest::newRow("waiting")
            << "{'status':'waiting','stage':'pushing','snapshot':{'count':412},'incremental':false}"
            << "Pushing Nabru updates & vouchers to Tally · waiting" << false << "Pause sync" << true << "waiting";
        // A paused run still blocks new starts, but it shows neither progress nor an estimate,
        // although etaSeconds is present. The pause button stays and changes its text to resume.
        QTest::newRow("paused") << "{'status':'paused','stage':'photos','etaSeconds':30}"
                                << "Syncing photos · paused" << false << "Resume sync" << false << "paused";
        // The warnings mix a plain string with an object, so both ways of turning a warning into
        // text are covered.
        QTest::newRow("completed with warnings")
            << "{'status':'completed','stage':'done','counts':{'imported':18,'updated':41,'saleOrdersSynced':4,"
               "'saleBooksSynced':2},'warnings':['Kurti Rayon Printed 1042: GST rate missing in Tally',"
               "{'item':'Lehenga Net 88','reason':'negative stock'}]}"
            << "Finished · completed" << true << QString() << false << "completed";
        QTest::newRow("failed")
            << "{'status':'failed','stage':'state','error':'Tally did not answer the bridge within 60 seconds.'}"
            << "Checking for changes · failed" << true << QString() << false << "failed";
        // A stage the panel has no name for leaves the part before the separator empty instead of
        // showing the raw word. The empty shot name ends this row before the pictures.
        QTest::newRow("unknown stage") << "{'status':'completed','stage':'later'}" << " · completed" << true
                                       << QString() << false << QString();
    }

    void runStates()
    {
        QFETCH(QString, run);
        QFETCH(QString, stageLine);
        QFETCH(bool, startable);
        QFETCH(QString, pauseText);
        QFETCH(bool, progress);
        QFETCH(QString, shot);
        answerStatus(statusWith(jsonLiteral(run.toUtf8().constData())));
        openPanel();
        const QStringList stage = texts(*m_panel, QStringLiteral("tally-sync-stage"));
        // value(0) gives an empty string when the list is empty, which is what the row without a
        // run expects; indexing would fail there.
        QCOMPARE(stage.value(0), stageLine);
        QCOMPARE(m_panel->fullButton()->isEnabled(), startable);
        QCOMPARE(m_panel->deltaButton()->isEnabled(), startable);
        QCOMPARE(m_panel->modeChoice()->isEnabled(), startable);
        // The pause and cancel buttons appear and vanish together, and an empty pauseText means
        // that neither is offered.
        QCOMPARE(!m_panel->pauseButton()->isHidden(), !pauseText.isEmpty());
        QCOMPARE(!m_panel->cancelButton()->isHidden(), !pauseText.isEmpty());
        if (!pauseText.isEmpty()) QCOMPARE(m_panel->pauseButton()->text(), pauseText);
        // Tests for existence, not visibility: outside running and waiting the progress widget
        // must not be in the tree at all.
        QCOMPARE(m_panel->findChild<QWidget*>(QStringLiteral("tally-sync-progress")) != nullptr, progress);
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-eta")).size(), progress ? 1 : 0);
        if (shot.isEmpty()) return;
        // The toggle is expected just where the run has warnings. Were it present in another
        // pictured row, the compare below would fail, as that row has no warning texts to show.
        if (auto* warnings = m_panel->findChild<QToolButton*>(QStringLiteral("tally-sync-warnings"))) {
            warnings->click();
            // The string is shown as it came, the object as compact JSON with its keys in their
            // order.
            QTRY_COMPARE_WITH_TIMEOUT(texts(*m_panel, QStringLiteral("tally-sync-warning")),
                                      (QStringList{QStringLiteral("Kurti Rayon Printed 1042: GST rate missing in Tally"),
                                                   QStringLiteral("{\"item\":\"Lehenga Net 88\",\"reason\":\"negative stock\"}")}),
                                      kPatienceMs);
        }
        // The fetched column named shot hides the method, hence the explicit this.
        this->shot(shot);
        // The same panel is narrowed and pictured again; both widths have to change, as the
        // window's goes into the picture's name.
        m_window->resize(900, 900);
        m_panel->setFixedWidth(dialogBodyWidth(900));
        this->shot(shot);
    }

    void runDetails()
    {
        // An error can accompany a run that is still going, so this run has one next to its
        // estimate and snapshot.
        answerStatus(statusWith(jsonLiteral(
            "{'status':'running','stage':'stock','etaSeconds':250,'snapshot':{'count':412},'incremental':true,"
            "'error':{'code':'slow'}}")));
        openPanel();
        // 250 seconds are 4 minutes and 10 seconds, rounded up to 5.
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-eta")),
                 QStringList{QStringLiteral("Estimated remaining: 5 minutes")});
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-snapshot")),
                 QStringList{QStringLiteral("412 items in Tally · Checking changed masters")});
        // An error that is an object, not a string, is shown as its JSON text.
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-run-error")), QStringList{QStringLiteral("{\"code\":\"slow\"}")});
        // No counts were sent, so the orders line is absent and three lines remain.
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-count")).size(), 3);
    }

    // The switches follow the status answer's permission and the bridge's support flags.
    void switches_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("fastOn");
        QTest::addColumn<bool>("fastEnabled");
        QTest::addColumn<bool>("partyOn");
        QTest::addColumn<bool>("partyEnabled");
        QTest::addColumn<bool>("scheduledOn");
        QTest::addColumn<QString>("partyNote");
        const QString partyText = QStringLiteral("Off by default. Turn on only if you want Tally Sundry Debtors (with "
                                                 "multiple phone numbers & GSTIN) imported on delta sync runs.");
        QTest::newRow("all on") << "{'run':null,'permission':{'enabled':true,'fast':true,'syncParties':true},"
                                   "'fastSupported':true,'partySyncSupported':true}"
                                << true << true << true << true << true << partyText;
        // Only a real JSON true turns a switch on: 1 and 'yes' leave scheduled and fast off, and
        // fastSupported as 1 does not enable the fast switch. syncParties is a real true and stays
        // on.
        QTest::newRow("truthy values are not true")
            << "{'run':null,'permission':{'enabled':1,'fast':'yes','syncParties':true},'fastSupported':1}" << false
            << false << true << true << false << partyText;
        // The two support flags default differently when absent: fast sync counts as unsupported,
        // party sync as supported.
        QTest::newRow("no permission, no support keys") << "{'run':null}" << false << false << false << true << false
                                                       << partyText;
        // An explicit false disables the party switch and swaps its note for the update hint,
        // while the scheduled switch still follows its permission.
        QTest::newRow("old bridge")
            << "{'run':null,'permission':{'enabled':true},'fastSupported':false,'partySyncSupported':false}" << false
            << false << false << false << true
            << "Update Nabru Bridge to v0.7.6+ to sync Tally parties automatically.";
    }

    void switches()
    {
        QFETCH(QString, answer);
        QFETCH(bool, fastOn);
        QFETCH(bool, fastEnabled);
        QFETCH(bool, partyOn);
        QFETCH(bool, partyEnabled);
        QFETCH(bool, scheduledOn);
        QFETCH(QString, partyNote);
        // The row's answer is sent whole instead of through statusWith(), whose defaults would
        // fill in the keys that some rows leave out on purpose.
        answerStatus(jsonLiteral(answer.toUtf8().constData()));
        openPanel();
        QCOMPARE(m_panel->fastSwitch()->isChecked(), fastOn);
        QCOMPARE(m_panel->fastSwitch()->isEnabled(), fastEnabled);
        QCOMPARE(m_panel->partySwitch()->isChecked(), partyOn);
        QCOMPARE(m_panel->partySwitch()->isEnabled(), partyEnabled);
        QCOMPARE(m_panel->scheduledSwitch()->isChecked(), scheduledOn);
        // Holds for each row: the scheduled switch does not depend on the bridge's support flags.
        QVERIFY(m_panel->scheduledSwitch()->isEnabled());
        QVERIFY(m_panel->findChildren<QLabel*>().size() > 0);
        // The note is looked for by its text among all the labels, and one that is hidden does not
        // count.
        bool noteShown = false;
        for (const QLabel* label : m_panel->findChildren<QLabel*>())
            noteShown = noteShown || (label->text() == partyNote && !label->isHidden());
        QVERIFY(noteShown);
        // A disabled fast switch must come with its reason; here the label's existence is enough.
        if (!fastEnabled) {
            bool fastNote = false;
            for (const QLabel* label : m_panel->findChildren<QLabel*>())
                fastNote = fastNote || label->text() == QStringLiteral("Update Nabru Bridge to enable fast live sync.");
            QVERIFY(fastNote);
        }
    }

    void fastSwitchNeedsTheLiveRight_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("shown");
        QTest::newRow("granted") << "{'role':'staff','permissions':{'tally.live':true}}" << true;
        QTest::newRow("not granted") << "{'role':'staff','permissions':{'tally.sync':true}}" << false;
        // Without an access map the fast switch stays away, as the live right is not assumed.
        QTest::newRow("no access map") << QString() << false;
    }

    void fastSwitchNeedsTheLiveRight()
    {
        QFETCH(QString, access);
        QFETCH(bool, shown);
        // init() has already opened a window whose access grants tally.live, so it is closed and
        // opened again with the row's own map before the panel is built.
        closeDialogWindow();
        openDialogWindow({1400, 900}, access.isEmpty() ? nullptr : access.toUtf8().constData());
        answerStatus(statusWith(nullptr));
        openPanel();
        // isVisibleTo() asks whether the switch would show if the panel did, so the result does
        // not depend on the window being on screen.
        QCOMPARE(m_panel->fastSwitch()->isVisibleTo(m_panel), shown);
        QVERIFY(m_panel->partySwitch()->isVisibleTo(m_panel));
        QVERIFY(m_panel->scheduledSwitch()->isVisibleTo(m_panel));
    }

    // Start bodies, keys in order; the mode comes from the choice.
    void startBodies_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("modeLabel");
        QTest::addColumn<QString>("tail");
        // A full start has no delta key at all, whereas the delta rows carry full as false and
        // delta as true.
        QTest::newRow("full, both") << true << "Stock and photos"
                                    << ",\"mode\":\"both\",\"full\":true,\"pushOutbound\":true,\"syncVouchers\":true}";
        QTest::newRow("delta, stock")
            << false << "Stock only"
            << ",\"mode\":\"stock\",\"full\":false,\"delta\":true,\"pushOutbound\":true,\"syncVouchers\":true}";
        QTest::newRow("delta, photos")
            << false << "Photos only"
            << ",\"mode\":\"photos\",\"full\":false,\"delta\":true,\"pushOutbound\":true,\"syncVouchers\":true}";
    }

    void startBodies()
    {
        QFETCH(bool, full);
        QFETCH(QString, modeLabel);
        QFETCH(QString, tail);
        openPanel();
        QComboBox* combo = m_panel->modeChoice()->comboBox();
        combo->setCurrentIndex(combo->findText(modeLabel));
        // Setting the index from code does not emit activated(), which Qt sends for a user's
        // choice, so the test emits it itself.
        emit combo->activated(combo->currentIndex());
        (full ? m_panel->fullButton() : m_panel->deltaButton())->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount("POST", kSyncPath), 1, kPatienceMs);
        const ReceivedRequest start = lastSent("POST", kSyncPath);
        const Json body = bodyOf(start);
        // The body keeps its keys in the order they were written, which the comparison of the
        // whole text below also relies on.
        QCOMPARE(body.begin().key(), std::string("requestId"));
        // The id differs on each run, so its length is checked here and its value is then put into
        // the expected text.
        QCOMPARE(qs(body["requestId"].get<std::string>()).size(), 36);
        const QString expected = QStringLiteral("{\"requestId\":\"%1\",\"companyName\":\"%2\"")
                                     .arg(qs(body["requestId"].get<std::string>()), kCompanyName)
                                 + tail;
        QCOMPARE(bodyText(start), expected);
        // The action's own status request follows, and the controls come back.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        // Counts both methods: the status request at opening, the start itself and the status
        // request after it make 3. A timed poll may add more, hence no exact number.
        QVERIFY(m_routes->countOf(kSyncPath) >= 3);
    }

    void everySuccessfulStartHasItsOwnRequestId()
    {
        openPanel();
        m_panel->deltaButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount("POST", kSyncPath), 1, kPatienceMs);
        // The first start must be finished, its status request included, before the second click,
        // as the controls come back only then.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        m_panel->deltaButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount("POST", kSyncPath), 2, kPatienceMs);
        const QList<ReceivedRequest> sent = m_routes->sentTo(kSyncPath);
        QStringList ids;
        for (const ReceivedRequest& request : sent)
            if (request.method == "POST") ids << qs(bodyOf(request)["requestId"].get<std::string>());
        // Guards the indexing below.
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids[0] != ids[1]);
    }

    // A start that failed is pressed again with the same id, so a start the service took without
    // its answer arriving does not become two runs; another choice is another start.
    void aFailedStartKeepsItsRequestId()
    {
        openPanel();
        // An answer set by route cannot tell a start from a status request, so a handler looks at
        // the method: starts fail with 502 while status requests go on succeeding.
        m_routes->server().setHandler([](const ReceivedRequest& request) {
            if (request.method == "POST") return ScriptedAnswer::json(502, "{\"error\":\"Bridge did not answer\"}");
            return ScriptedAnswer::json(200, jsonBody(statusWith(nullptr)));
        });
        m_panel->deltaButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->errorLine()->text(), QStringLiteral("Bridge did not answer"), kPatienceMs);
        // The red line can appear before the action has ended, so the next click waits for the
        // controls.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        m_panel->deltaButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount("POST", kSyncPath), 2, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        // Switching from delta to full after two failures makes a different start, which must not
        // reuse the id held for the failed one.
        m_panel->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount("POST", kSyncPath), 3, kPatienceMs);
        QStringList ids;
        for (const ReceivedRequest& request : m_routes->sentTo(kSyncPath))
            if (request.method == "POST") ids << qs(bodyOf(request)["requestId"].get<std::string>());
        // The first two ids belong to the same delta start pressed twice, the third to the full
        // start.
        QCOMPARE(ids[0], ids[1]);
        QVERIFY(ids[2] != ids[1]);
    }

    void controlBodies_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("body");
        QTest::newRow("pause") << "running" << "tally-sync-pause" << "{\"action\":\"pause\"}";
        // Resume is the same button as pause; the action it sends depends on the run's status.
        QTest::newRow("resume") << "paused" << "tally-sync-pause" << "{\"action\":\"resume\"}";
        // One click sends the cancel, with no question in between.
        QTest::newRow("cancel at once") << "waiting" << "tally-sync-cancel" << "{\"action\":\"cancel\"}";
    }

    void controlBodies()
    {
        QFETCH(QString, status);
        QFETCH(QString, button);
        QFETCH(QString, body);
        Json run = Json::object();
        run["status"] = us(status);
        run["stage"] = "stock";
        answerStatus(statusWith(run));
        m_routes->answer(kSyncPath + QStringLiteral("/control"), 200, "{}");
        openPanel();
        m_panel->findChild<QPushButton*>(button)->click();
        // Waits for the request before first() is called, which needs a list that is not empty.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kSyncPath + QStringLiteral("/control")), 1, kPatienceMs);
        QCOMPARE(bodyText(m_routes->sentTo(kSyncPath + QStringLiteral("/control")).first()), body);
    }

    // Each switch sends only its keys; the switch moves only with the next status answer, and a
    // refused change leaves it where it was, with the failure in red.
    void permissionBodies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        QTest::newRow("scheduled") << "tally-sync-scheduled"
                                   << "{\"enabled\":true,\"companyName\":\"Surat Silk Mills 2026-27\"}";
        // The fast and party bodies repeat the earlier permissions as the last status gave them,
        // here false, and set just their own key to true. So fast sends enabled as false, and
        // parties sends both enabled and fast as false.
        QTest::newRow("fast") << "tally-sync-fast"
                              << "{\"enabled\":false,\"fast\":true,\"companyName\":\"Surat Silk Mills 2026-27\"}";
        QTest::newRow("parties")
            << "tally-sync-parties"
            << "{\"enabled\":false,\"fast\":false,\"syncParties\":true,\"companyName\":\"Surat Silk Mills 2026-27\"}";
    }

    void permissionBodies()
    {
        QFETCH(QString, name);
        QFETCH(QString, body);
        const QString route = kSyncPath + QStringLiteral("/permission");
        // The first round is refused, to show that the switch does not move on the click alone.
        m_routes->answer(route, 403, "{\"error\":\"Only the owner may change sync permissions.\"}");
        openPanel();
        auto* box = m_panel->findChild<QCheckBox*>(name);
        QVERIFY(box->isEnabled());
        box->click();
        // Qt flips a check box on click by itself, so the panel has to put it back at once, before
        // the service has answered.
        QVERIFY(!box->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(route), 1, kPatienceMs);
        QCOMPARE(m_routes->sentTo(route).first().method, QByteArray("PUT"));
        QCOMPARE(bodyText(m_routes->sentTo(route).first()), body);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->errorLine()->text(),
                                  QStringLiteral("Only the owner may change sync permissions."), kPatienceMs);
        // The status request that follows the action has ended too by now, so the check below also
        // covers what that answer did to the switch.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        QVERIFY(!box->isChecked());
        if (name == QLatin1String("tally-sync-parties")) shot(QStringLiteral("refused-switch"));

        // Stored: the next status answer moves the switch.
        m_routes->answer(route, 200, "{}");
        // All three permissions are true here, so one answer serves each row, whichever switch it
        // clicks.
        answerStatus(jsonLiteral("{'run':null,'permission':{'enabled':true,'fast':true,'syncParties':true},"
                                 "'fastSupported':true}"));
        box->click();
        QTRY_VERIFY_WITH_TIMEOUT(box->isChecked(), kPatienceMs);
        // The new action cleared the refusal left by the first one.
        QVERIFY(m_panel->errorLine()->isHidden());
    }

    // A failed status shows its text until a later status answer succeeds; an action's failure
    // stays until the next action.
    void theRedLine()
    {
        m_routes->answer(kSyncPath, 503, "{\"error\":\"Workspace service is busy. Try again.\"}");
        // openPanel() waits for the request to end, not to succeed, so it works with the 503 as
        // well.
        openPanel();
        QCOMPARE(m_panel->errorLine()->text(), QStringLiteral("Workspace service is busy. Try again."));
        QVERIFY(!m_panel->errorLine()->isHidden());
        answerStatus(statusWith(jsonLiteral("{'status':'completed','stage':'done'}")));
        // Read before refresh(), so that the wait below is for a newer request and not for one
        // already counted.
        const int sent = m_routes->countOf(kSyncPath);
        m_panel->state().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kSyncPath) > sent && !m_panel->state().loading(), kPatienceMs);
        QVERIFY(m_panel->errorLine()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(texts(*m_panel, QStringLiteral("tally-sync-stage")),
                                  QStringList{QStringLiteral("Finished · completed")}, kPatienceMs);

        m_routes->answer(kSyncPath + QStringLiteral("/permission"), 403, "{\"error\":\"Not allowed\"}");
        m_panel->scheduledSwitch()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->errorLine()->text(), QStringLiteral("Not allowed"), kPatienceMs);
        // The action's own status request has succeeded by now, and so does the refresh below;
        // neither may clear the text of the refused permission.
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        const int later = m_routes->countOf(kSyncPath);
        m_panel->state().refresh();
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kSyncPath) > later && !m_panel->state().loading(), kPatienceMs);
        QCOMPARE(m_panel->errorLine()->text(), QStringLiteral("Not allowed"));
        QVERIFY(!m_panel->errorLine()->isHidden());
    }

    // A tick while a status request runs sends nothing; an action's status request overtakes the
    // one in flight, whose older answer is then dropped.
    void overlappingStatusRequests()
    {
        openPanel();
        // Also the index of the request about to be held, as indexes start at 0: with 4 requests
        // so far, the held one is number 4 and the count becomes 5.
        const int before = m_routes->server().count();
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(statusWith(jsonLiteral("{'status':'completed','stage':'done'}"))));
        // A held answer keeps the request in flight until release() is called with its index.
        held.held = true;
        m_routes->server().queue(held);
        m_panel->state().refresh();
        QVERIFY(m_routes->server().waitForRequests(before + 1, kPatienceMs));
        QVERIFY(m_panel->state().loading());
        m_panel->state().refresh();
        m_panel->state().refresh();
        // Runs whatever the two refreshes may have queued, so a request sent late would show in
        // the count.
        deliverPosted();
        QCOMPARE(m_routes->server().count(), before + 1);

        m_routes->answer(kSyncPath + QStringLiteral("/control"), 200, "{}");
        answerStatus(statusWith(jsonLiteral("{'status':'running','stage':'balances'}")));
        // Called on the state directly, since with no run on screen the panel hides its pause and
        // cancel buttons.
        m_panel->state().control(QStringLiteral("resume"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_panel->state().busy(), kPatienceMs);
        // The newer answer is shown while the older request is still held, so the action did not
        // wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(texts(*m_panel, QStringLiteral("tally-sync-stage")),
                                  QStringList{QStringLiteral("Refreshing stock quantities · running")}, kPatienceMs);
        // Lets go of the older answer, which says the run has finished. If it were applied, the
        // stage would change to the finished text.
        m_routes->server().release(before);
        // A later round trip on the same client comes back after the released answer was read.
        (void)settle(m_api->call(QStringLiteral("/round-trip")));
        deliverPosted();
        QCOMPARE(texts(*m_panel, QStringLiteral("tally-sync-stage")),
                 QStringList{QStringLiteral("Refreshing stock quantities · running")});
    }

    void pollsOnlyWhileShown()
    {
        openPanel();
        QVERIFY(m_panel->state().polling());
        m_panel->hide();
        // Checked without waiting: hiding has to stop the poll at once, and showing has to start
        // it again at once.
        QVERIFY(!m_panel->state().polling());
        m_panel->show();
        QVERIFY(m_panel->state().polling());
        // A status answer that arrives after the panel went away changes nothing.
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(statusWith(nullptr)));
        held.held = true;
        // Taken before the refresh, so it is the index of the request that will be held.
        const int index = m_routes->server().count();
        m_routes->server().queue(held);
        m_panel->state().refresh();
        QVERIFY(m_routes->server().waitForRequests(index + 1, kPatienceMs));
        // Deleted while its status request is still open, so the answer released below finds no
        // panel. Nothing is compared afterwards: the test is that delivering it does no harm.
        delete m_panel;
        m_panel = nullptr;
        m_routes->server().release(index);
        deliverPosted();
    }
};

QTEST_MAIN(TestTallySyncPanel)
#include "test_tally_sync_panel.moc"
