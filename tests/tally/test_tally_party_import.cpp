// The Tally party import dialog offscreen over a scripted party-import service: the bridge line
// and the actions it allows, the company and group choices and the bodies they send, the refresh
// after a run the dialog followed, the poll, the group refresh, the run card, failures and the
// retry of a start, answers that are late or overtaken, closing, and the Customers entry.
#include "api/sales_api.h"
#include "customers/customer_directory_view.h"
#include "customers/customers_sections.h"
#include "kit/kit_forms.h"
#include "kit/kit_section_dialogs.h"
#include "kit/motion.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "support/test_overview_fixture.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/parties/tally_party_import_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Each route string both scripts the answers and looks up what was sent, so a dialog request that
// went to another path would leave its count unchanged and the waits below would time out.
const auto kStatus = QStringLiteral("/tally-parties/status");
const auto kImport = QStringLiteral("/tally-parties/import");
const auto kControl = QStringLiteral("/tally-parties/control");
const auto kRefresh = QStringLiteral("/tally-parties/refresh-groups");

// A paired, ready bridge with no run, active or past. The default company is the second one
// listed, so an expected g-2 cannot come from simply taking the first. Each call builds a new
// value, which tests alter before scripting it.
Json readyStatus()
{
    return jsonLiteral("{'bridgePaired':true,'bridgeReady':true,'partySyncSupported':true,'bridgeVersion':'0.8.1',"
                       "'defaultCompanyGuid':'g-2','companies':[{'guid':'g-1','name':'Shree Ganesh Textiles 2025-26'},"
                       "{'guid':'g-2','name':'Shree Ganesh Textiles 2026-27'}],"
                       "'groups':[{'name':'Sundry Debtors'},{'name':'Surat Retailers'},{'name':'Ludhiana Agents'}]}");
}

// Parses what the dialog posted, so tests compare fields and the order of keys in the body does
// not matter.
Json bodyOf(const ReceivedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

}  // namespace

// Tests script the status the service will give, open the dialog over it, act through its buttons
// or its state(), and then check the widgets and the requests m_routes recorded. A scripted answer
// stays in force until another replaces it, so the answer is changed first and the load run after.
// A request is counted when it arrives, not when the dialog has dealt with the answer; tests
// therefore wait on busy(), loading() or a shown text before the next step. m_imported counts
// calls of the refresh handed to the dialog.
class TestTallyPartyImport : public DialogFixture
{
    Q_OBJECT

    int m_imported = 0;

    // Sets what status requests get from now on. A request already held by the server keeps the
    // answer it was given, which the test of overtaken answers relies on.
    void answerStatus(const Json& status) { m_routes->answer(kStatus, 200, jsonBody(status)); }

    // Opening the dialog starts its first status load, so the answer has to be scripted before
    // dialog->open() runs. The callback stands for the refresh after an import and just counts its
    // calls.
    TallyPartyImportDialog* open(const Json& status)
    {
        answerStatus(status);
        auto* dialog = new TallyPartyImportDialog(*m_api, [this]() -> QCoro::Task<void> {
            ++m_imported;
            co_return;
        }, m_window.get());
        // The dialog is deleted once closed, so a test that closes it must not use the returned
        // pointer afterwards; reopening means calling open() again for a new object.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        spinUntil([dialog] { return !dialog->state().loading(); }, kPatienceMs);
        return dialog;
    }

    // Runs a status load as a poll tick would, and waits for its answer.
    void loadNow(TallyPartyImportDialog* dialog)
    {
        // The count is taken first and must then rise by exactly one, whatever loads came before.
        // It rises on the request's arrival, so posted events are delivered afterwards to let the
        // dialog take the answer in.
        const int before = m_routes->countOf(kStatus);
        dialog->state().load(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), before + 1, kPatienceMs);
        deliverPosted();
    }

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        // The setting sits on a shared instance, so setting it once here covers the tests that
        // follow.
        MotionSettings::instance().setReducedMotion(true);
    }

    // Qt Test runs all functions and data rows on one object, so the counter has to be reset here
    // or a refresh counted in one test would carry into the next. The three posting routes get a
    // plain success; the status route gets nothing, so a test must script it before it opens a
    // dialog.
    void init()
    {
        openDialogWindow(QSize(1400, 900));
        m_imported = 0;
        m_routes->answer(kImport, 200, "{\"run\":{}}");
        m_routes->answer(kControl, 200, "{}");
        m_routes->answer(kRefresh, 200, "{}");
    }

    // Qt Test calls this after each data row, also when a check in it failed, so the next row
    // starts with a new window.
    void cleanup() { closeDialogWindow(); }

    // The green column stands for two things that must agree: bridgeUsable() and the fill of the
    // panel. The actions column covers the group refresh and both starts.
    void bridgeLineAndActions_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::addColumn<bool>("actions");
        // With all three flags false, the missing pairing is the one reported: the user is not
        // told about an offline or outdated bridge that is not connected at all.
        QTest::newRow("not paired")
            << false << false << false
            << QStringLiteral("Nabru Bridge is not paired yet. Connect Bridge from Catalogue → Sync settings first.") << false
            << false;
        // The partySyncSupported flag decides here, not the version number. The test gives each
        // row version 0.7.2, and the last row is accepted with it; the version is only put into
        // the text.
        QTest::newRow("ready but too old")
            << true << true << false << QStringLiteral("Nabru Bridge v0.7.2 needs an update to v0.7.6+ to import Tally parties.")
            << false << false;
        QTest::newRow("offline")
            << true << false << true
            << QStringLiteral("Nabru Bridge is offline or waiting for Tally. Open TallyPrime on your desktop.") << false << false;
        QTest::newRow("ready") << true << true << true
                               << QStringLiteral("Bridge v0.7.2 connected and ready for Tally Party import.") << true << true;
    }

    void bridgeLineAndActions()
    {
        QFETCH(bool, paired);
        QFETCH(bool, ready);
        QFETCH(bool, supported);
        QFETCH(QString, text);
        QFETCH(bool, green);
        QFETCH(bool, actions);
        Json status = readyStatus();
        status["bridgePaired"] = paired;
        status["bridgeReady"] = ready;
        status["partySyncSupported"] = supported;
        status["bridgeVersion"] = "0.7.2";
        TallyPartyImportDialog* dialog = open(status);
        QCOMPARE(dialog->bridgeText()->text(), text);
        QCOMPARE(dialog->state().bridgeUsable(), green);
        const QImage panel = grabImage(*dialog->bridgePanel());
        // The sample is taken at half the width and three pixels above the bottom edge, aimed at
        // the fill below the text: in a panel 60 pixels high that is y = 57. A sample that hit a
        // letter would compare the text colour instead.
        const QRgb ground = panel.pixel(panel.width() / 2, panel.height() - 3);
        QVERIFY2(near(ground, green ? Palette::summaryFill : Palette::paleAmber),
                 qPrintable(QColor(ground).name()));
        QCOMPARE(dialog->refreshButton()->isEnabled(), actions);
        QCOMPARE(dialog->fullButton()->isEnabled(), actions);
        QCOMPARE(dialog->deltaButton()->isEnabled(), actions);
    }

    // The groups column is the exact JSON array expected in the body. An empty array means all
    // groups, so "none picked" must never be sent as one; that row expects disabled buttons and
    // has no body to compare.
    void groupsChosenAreSent_data()
    {
        QTest::addColumn<bool>("allGroups");
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("groups");
        QTest::newRow("all groups") << true << QStringList() << true << QStringLiteral("[]");
        // The pick is still returned by selectedGroups(), yet the body carries an empty array
        // while the switch is on.
        QTest::newRow("all groups with picks kept aside")
            << true << QStringList{QStringLiteral("Surat Retailers")} << true << QStringLiteral("[]");
        QTest::newRow("none picked") << false << QStringList() << false << QString();
        QTest::newRow("one picked") << false << QStringList{QStringLiteral("Surat Retailers")} << true
                                    << QStringLiteral("[\"Surat Retailers\"]");
        // The picks run against the order of the status, where Sundry Debtors comes first and
        // Ludhiana Agents third, so a body built in listed order would fail.
        QTest::newRow("in the order picked")
            << false << QStringList{QStringLiteral("Ludhiana Agents"), QStringLiteral("Sundry Debtors")} << true
            << QStringLiteral("[\"Ludhiana Agents\",\"Sundry Debtors\"]");
    }

    // The dialog opens with all groups on and the chips hidden. Chips can be pressed only after
    // the switch is turned off, so rows that want all groups turn it off, pick, and turn it on
    // again.
    void groupsChosenAreSent()
    {
        QFETCH(bool, allGroups);
        QFETCH(QStringList, picked);
        QFETCH(bool, enabled);
        QFETCH(QString, groups);
        TallyPartyImportDialog* dialog = open(readyStatus());
        QVERIFY(!dialog->groupChip(QStringLiteral("Surat Retailers"))->isVisible());
        dialog->allGroupsSwitch()->click();
        QVERIFY(dialog->groupChip(QStringLiteral("Surat Retailers"))->isVisible());
        for (const QString& name : picked) dialog->groupChip(name)->click();
        if (allGroups) {
            dialog->allGroupsSwitch()->click();
            QVERIFY(!dialog->groupChip(QStringLiteral("Surat Retailers"))->isVisible());
        }
        QCOMPARE(dialog->state().allGroups(), allGroups);
        QCOMPARE(dialog->state().selectedGroups(), picked);
        QCOMPARE(dialog->fullButton()->isEnabled(), enabled);
        QCOMPARE(dialog->deltaButton()->isEnabled(), enabled);
        // With no group picked both starts are disabled, so there is no request to wait for.
        if (!enabled) return;
        dialog->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 1, kPatienceMs);
        const Json body = bodyOf(m_routes->sentTo(kImport).front());
        QCOMPARE(qs(body.at("groups").dump()), groups);
        QCOMPARE(body.at("full"), Json(true));
        // No company was chosen, so the default from the status, g-2, is sent with the name listed
        // for it.
        QCOMPARE(body.at("companyGuid"), Json("g-2"));
        QCOMPARE(body.at("companyName"), Json("Shree Ganesh Textiles 2026-27"));
        // The id differs from one start to the next, so just its length is checked here; the retry
        // test compares ids with each other.
        QCOMPARE(body.at("requestId").get<std::string>().size(), std::size_t(36));
        // A delta start with the picked groups turned back on sends them again.
        if (!allGroups) {
            // The first import is counted when it arrives, perhaps before its answer is back.
            // Waiting for busy() to end keeps the second press from falling into the first start.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
            dialog->deltaButton()->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 2, kPatienceMs);
            const Json delta = bodyOf(m_routes->sentTo(kImport).back());
            QCOMPARE(qs(delta.at("groups").dump()), groups);
            QCOMPARE(delta.at("full"), Json(false));
        }
    }

    // The guid and name columns are what the request must carry; an empty one means its key must
    // be absent. Each status is the inside of a JSON object, and the test adds the braces.
    void companyChoice_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("name");
        const QString ready = QStringLiteral("'bridgePaired':true,'bridgeReady':true,'partySyncSupported':true,");
        QTest::newRow("the default company")
            << ready + QStringLiteral("'defaultCompanyGuid':'g-2','companies':[{'guid':'g-1','name':'A'},{'guid':'g-2','name':'B'}]")
            << true << QStringLiteral("g-2") << QStringLiteral("B");
        QTest::newRow("no default: the first")
            << ready + QStringLiteral("'companies':[{'guid':'g-1','name':'A'},{'guid':'g-2','name':'B'}]") << true
            << QStringLiteral("g-1") << QStringLiteral("A");
        // The guid stays the default the service named, g-9, though no listed company has it,
        // while the name falls back to the first one listed. The body therefore pairs g-9 with A.
        QTest::newRow("a default not listed: the first listed is sent by name")
            << ready + QStringLiteral("'defaultCompanyGuid':'g-9','companies':[{'guid':'g-1','name':'A'}]") << true
            << QStringLiteral("g-9") << QStringLiteral("A");
        // A company without a name is still a choice: the selector shows and the guid is sent, but
        // companyName is left out.
        QTest::newRow("a company without a name")
            << ready + QStringLiteral("'companies':[{'guid':'g-1'}]") << true << QStringLiteral("g-1") << QString();
        QTest::newRow("no companies") << ready + QStringLiteral("'companies':[]") << false << QString() << QString();
    }

    // The choice is checked through the group refresh, which needs no group picked and is sent
    // even when there is no company.
    void companyChoice()
    {
        QFETCH(QString, status);
        QFETCH(bool, shown);
        QFETCH(QString, guid);
        QFETCH(QString, name);
        TallyPartyImportDialog* dialog = open(jsonLiteral(qPrintable(QLatin1Char('{') + status + QLatin1Char('}'))));
        QCOMPARE(dialog->companyChoice()->isVisible(), shown);
        QCOMPARE(dialog->state().selectedCompanyGuid(), guid);
        dialog->refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kRefresh), 1, kPatienceMs);
        const Json body = bodyOf(m_routes->sentTo(kRefresh).front());
        // A missing value has to leave its key out altogether; a key with an empty string would
        // fail here.
        QCOMPARE(body.contains("companyGuid"), !guid.isEmpty());
        QCOMPARE(body.contains("companyName"), !name.isEmpty());
        if (!guid.isEmpty()) QCOMPARE(body.at("companyGuid"), Json(us(guid)));
        if (!name.isEmpty()) QCOMPARE(body.at("companyName"), Json(us(name)));
    }

    // The status keeps naming g-2 as the default on each load, so this shows that the user's
    // choice of g-1 outlasts the default when a poll brings the status again.
    void aChosenCompanyStays()
    {
        TallyPartyImportDialog* dialog = open(readyStatus());
        dialog->companyChoice()->comboBox()->setCurrentIndex(0);
        // The index was set in code, so the choice is reported by hand with the text now selected;
        // the dialog's state follows that signal.
        emit dialog->companyChoice()->chosen(dialog->companyChoice()->comboBox()->currentText());
        QCOMPARE(dialog->state().selectedCompanyGuid(), QStringLiteral("g-1"));
        loadNow(dialog);
        QCOMPARE(dialog->state().selectedCompanyGuid(), QStringLiteral("g-1"));
        QCOMPARE(dialog->companyChoice()->value(), QStringLiteral("Shree Ganesh Textiles 2025-26"));
    }

    // The refresh runs when a run the dialog saw as active comes back as the last run, completed
    // and with the same id. Here r-1 is seen running, then completed: one call. handledRunId()
    // then holds r-1, and the same receipt in later loads calls nothing.
    void aFollowedRunRefreshesOnce()
    {
        Json running = readyStatus();
        running["activeRun"] = jsonLiteral("{'id':'r-1','status':'running','stage':'parties','counts':{'imported':4}}");
        TallyPartyImportDialog* dialog = open(running);
        QVERIFY(dialog->state().pollTimer()->isActive());
        // The interval is two seconds. Tests call tick() themselves, so they need not wait for the
        // timer.
        QCOMPARE(dialog->state().pollTimer()->interval(), 2000);
        QVERIFY(dialog->pauseButton()->isVisible());
        QVERIFY(!dialog->fullButton()->isVisible());

        // The finished status has no activeRun; the same id now stands under lastRun, which is how
        // the dialog can tell that its own run ended.
        Json done = readyStatus();
        done["lastRun"] = jsonLiteral("{'id':'r-1','status':'completed','stage':'done','counts':{'imported':12,'updated':3}}");
        answerStatus(done);
        // This tick sends a load because the dialog still holds an active run; the same call
        // further down sends none.
        dialog->state().tick();
        QTRY_COMPARE_WITH_TIMEOUT(m_imported, 1, kPatienceMs);
        QCOMPARE(dialog->state().handledRunId(), QStringLiteral("r-1"));
        // Nothing is in progress now: ticks load nothing, and a load of the same receipt calls nothing.
        const int loads = m_routes->countOf(kStatus);
        dialog->state().tick();
        deliverPosted();
        QCOMPARE(m_routes->countOf(kStatus), loads);
        loadNow(dialog);
        QCOMPARE(m_imported, 1);
        dialog->close();

        // Reopened after the run ended: no refresh.
        TallyPartyImportDialog* again = open(done);
        // The new dialog never saw r-1 active, so the receipt is only shown. The counter is shared
        // by both dialogs and must still be 1 from the first.
        loadNow(again);
        QCOMPARE(m_imported, 1);
        QVERIFY(again->runCard());
        // The end of the title is the run's stage, "done", not its status, "completed".
        QCOMPARE(again->runCard()->findChild<QLabel*>(QStringLiteral("party-run-title"))->text(),
                 QStringLiteral("Last party import receipt · done"));
    }

    // Two ways a followed run can end without a refresh. First r-2 is followed, but the receipt
    // that comes is for r-1, so the ids do not match. Then r-3 is followed and its own receipt
    // comes, but as failed, so there is nothing new to show in the directory.
    void anotherRunsReceiptRefreshesNothing()
    {
        Json running = readyStatus();
        running["activeRun"] = jsonLiteral("{'id':'r-2','status':'waiting'}");
        TallyPartyImportDialog* dialog = open(running);
        Json other = readyStatus();
        other["lastRun"] = jsonLiteral("{'id':'r-1','status':'completed'}");
        answerStatus(other);
        loadNow(dialog);
        QCOMPARE(m_imported, 0);
        Json failed = readyStatus();
        failed["activeRun"] = jsonLiteral("{'id':'r-3','status':'running'}");
        answerStatus(failed);
        loadNow(dialog);
        // The active run has to go from the status as the receipt arrives; with both present the
        // dialog would still be given r-3 as running.
        failed.erase("activeRun");
        failed["lastRun"] = jsonLiteral("{'id':'r-3','status':'failed','error':'Tally closed'}");
        answerStatus(failed);
        loadNow(dialog);
        QCOMPARE(m_imported, 0);
    }

    // A paused run still counts as active: the starts are hidden, the choices and the group
    // refresh are locked, and polling goes on. What differs from a running one is the Resume label
    // and the missing progress mark.
    void aPausedRun()
    {
        Json paused = readyStatus();
        paused["activeRun"] = jsonLiteral("{'id':'r-1','status':'paused','stage':'parties','counts':{'imported':4}}");
        TallyPartyImportDialog* dialog = open(paused);
        QCOMPARE(dialog->pauseButton()->text(), QStringLiteral("Resume"));
        QVERIFY(dialog->cancelButton()->isVisible());
        QVERIFY(!dialog->deltaButton()->isVisible());
        QVERIFY(!dialog->companyChoice()->isEnabled());
        QVERIFY(!dialog->allGroupsSwitch()->isEnabled());
        QVERIFY(!dialog->refreshButton()->isEnabled());
        QVERIFY(!dialog->runCard()->findChild<QWidget*>(QStringLiteral("party-run-progress")));
        const int loads = m_routes->countOf(kStatus);
        // Paused does not stop the poll, so the dialog can notice when the run goes on or ends.
        dialog->state().tick();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), loads + 1, kPatienceMs);

        // The same button pauses and resumes; the action sent must follow the run's status, here
        // "resume" for a paused run.
        dialog->pauseButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kControl), 1, kPatienceMs);
        QCOMPARE(bodyOf(m_routes->sentTo(kControl).back()).at("action"), Json("resume"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        // The scripted status still says paused after the resume, so the cancel button is still
        // there to press once busy() has ended.
        dialog->cancelButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kControl), 2, kPatienceMs);
        QCOMPARE(bodyOf(m_routes->sentTo(kControl).back()).at("action"), Json("cancel"));
    }

    void refreshingGroupsWaitsForGroups_data()
    {
        QTest::addColumn<bool>("listedBefore");
        QTest::newRow("no groups yet") << false;
        QTest::newRow("groups already listed") << true;
    }

    // A group refresh is asked for with one request, and its result shows up in a later status.
    // With groups already listed, the next status ends the wait. With none, the dialog stays in
    // its refreshing state through further ticks until a status lists at least one group.
    void refreshingGroupsWaitsForGroups()
    {
        QFETCH(bool, listedBefore);
        Json empty = readyStatus();
        if (!listedBefore) empty["groups"] = Json::array();
        TallyPartyImportDialog* dialog = open(empty);
        QCOMPARE(dialog->groupCount()->text(), listedBefore ? QStringLiteral("3 Sundry Debtors groups found")
                                                            : QStringLiteral("No Tally sub-groups cached yet"));
        dialog->refreshButton()->click();
        // Checked straight after the click, before the event loop runs again: the label and the
        // lock must be set at once, not when the answer comes.
        QCOMPARE(dialog->refreshButton()->text(), QStringLiteral("Refreshing…"));
        QVERIFY(!dialog->refreshButton()->isEnabled());
        // The two status requests are the opening load and the one that follows the refresh.
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), 2, kPatienceMs);
        deliverPosted();
        if (listedBefore) {
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().refreshingGroups(), kPatienceMs);
            return;
        }
        QVERIFY(dialog->state().refreshingGroups());
        // No run is active here, yet the tick loads: waiting for groups also keeps the poll at
        // work. The count goes from 2 to 3, and since that status has no groups either, the wait
        // goes on.
        dialog->state().tick();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), 3, kPatienceMs);
        deliverPosted();
        QVERIFY(dialog->state().refreshingGroups());
        // One group is enough to end the wait, and it also checks the singular "group" in the
        // count line.
        Json one = readyStatus();
        one["groups"] = jsonLiteral("[{'name':'Surat Retailers'}]");
        answerStatus(one);
        dialog->state().tick();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().refreshingGroups(), kPatienceMs);
        QCOMPARE(dialog->refreshButton()->text(), QStringLiteral("Refresh groups"));
        QCOMPARE(dialog->groupCount()->text(), QStringLiteral("1 Sundry Debtors group found"));
    }

    // Counts that are absent are shown as 0, while the total gets a tag only when it is given. An
    // error is trimmed, and one made of blanks shows no line at all.
    void runCard_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("progress");
        // Skipped is missing from the counts and must read "0 skipped"; with no total there are
        // three tags, not four.
        QTest::newRow("no total") << QStringLiteral("{'id':'r','status':'running','stage':'parties','counts':{'imported':7,'updated':2}}")
                                  << QStringList{QStringLiteral("7 imported"), QStringLiteral("2 updated"), QStringLiteral("0 skipped")}
                                  << QString() << true;
        QTest::newRow("with total and a blank error")
            << QStringLiteral("{'id':'r','status':'completed','counts':{'imported':1,'updated':0,'skipped':3,'total':48},'error':'   '}")
            << QStringList{QStringLiteral("1 imported"), QStringLiteral("0 updated"), QStringLiteral("3 skipped"),
                           QStringLiteral("48 total in Tally")}
            << QString() << false;
        // This run has no counts object at all, so the card must fill in three zeros by itself.
        QTest::newRow("failed") << QStringLiteral("{'id':'r','status':'failed','error':' Tally is not open. '}")
                                << QStringList{QStringLiteral("0 imported"), QStringLiteral("0 updated"), QStringLiteral("0 skipped")}
                                << QStringLiteral("Tally is not open.") << false;
    }

    // The card is built alone, without a dialog or a request. It has no parent, so the unique_ptr
    // owns it. Its parts are found by object name, and the tags are compared as a list, so their
    // order counts too.
    void runCard()
    {
        QFETCH(QString, run);
        QFETCH(QStringList, tags);
        QFETCH(QString, error);
        QFETCH(bool, progress);
        std::unique_ptr<QWidget> card(partyRunCard(QStringLiteral("Current party import"), jsonLiteral(qPrintable(run))));
        QStringList shown;
        for (const QLabel* label : card->findChildren<QLabel*>(QStringLiteral("party-run-count"))) shown << label->text();
        QCOMPARE(shown, tags);
        const auto* line = card->findChild<QLabel*>(QStringLiteral("party-run-error"));
        // A missing error label is read as an empty text, which equals the null QString of the
        // rows that expect no error.
        QCOMPARE(line ? line->text() : QString(), error);
        QCOMPARE(card->findChild<QWidget*>(QStringLiteral("party-run-progress")) != nullptr, progress);
        const QString title = card->findChild<QLabel*>(QStringLiteral("party-run-title"))->text();
        QVERIFY2(title.startsWith(QStringLiteral("Current party import · ")), qPrintable(title));
    }

    // Five starts are sent in turn: a refused one, its retry with the same id, a new one, a failed
    // one, and a delta start that differs from it. Keeping the id for a repeated start lets the
    // service recognise it as the same request; a new or changed start must not reuse it.
    void aFailedStartIsRetriedWithItsRequestId()
    {
        TallyPartyImportDialog* dialog = open(readyStatus());
        dialog->allGroupsSwitch()->click();
        dialog->groupChip(QStringLiteral("Surat Retailers"))->click();
        m_routes->answer(kImport, 409, "{\"error\":\"A party import is already running.\"}");
        dialog->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorLine()->text(), QStringLiteral("A party import is already running."), kPatienceMs);
        QVERIFY(dialog->errorLine()->isVisible());
        QVERIFY(!dialog->state().busy());
        // The refusal must leave the choices as they were, since the retry is made from them and
        // has to be the same start.
        QCOMPARE(dialog->state().selectedGroups(), QStringList{QStringLiteral("Surat Retailers")});
        QVERIFY(!dialog->state().allGroups());
        // Pressed again: the same start, the same requestId; the error line clears on sending.
        m_routes->answer(kImport, 200, "{}");
        dialog->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 2, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        QVERIFY(!dialog->errorLine()->isVisible());
        // This list is a copy holding the first two requests. It is used again below for the first
        // id, while the third request is read anew.
        const QList<ReceivedRequest> sent = m_routes->sentTo(kImport);
        QCOMPARE(bodyOf(sent[1]).at("requestId"), bodyOf(sent[0]).at("requestId"));
        // Once a start succeeded, the next press is a new start.
        dialog->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 3, kPatienceMs);
        QVERIFY(bodyOf(m_routes->sentTo(kImport)[2]).at("requestId") != bodyOf(sent[0]).at("requestId"));
        // Another start than the failed one gets its own id.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        m_routes->answer(kImport, 503, "{\"error\":\"Bridge offline\"}");
        dialog->fullButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 4, kPatienceMs);
        // The start counts as failed only once the 503 is in, so the delta press has to wait for
        // that answer.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy(), kPatienceMs);
        dialog->deltaButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kImport), 5, kPatienceMs);
        // Indexes start at 0: later[3] is the full start that failed and later[4] the delta start.
        // Company and groups are the same in both, so the kind of import alone is enough to call
        // for a new id.
        const QList<ReceivedRequest> later = m_routes->sentTo(kImport);
        QVERIFY(bodyOf(later[4]).at("requestId") != bodyOf(later[3]).at("requestId"));
    }

    void failuresShowTheirText_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("refresh groups") << kRefresh;
        QTest::newRow("control") << kControl;
    }

    // The text the service sends with a refusal is shown as it is, and the dialog has to come out
    // of its waiting state.
    void failuresShowTheirText()
    {
        QFETCH(QString, route);
        Json status = readyStatus();
        // The pause button is offered only while a run is active, so the control row needs one in
        // the status.
        if (route == kControl) status["activeRun"] = jsonLiteral("{'id':'r-1','status':'running'}");
        TallyPartyImportDialog* dialog = open(status);
        m_routes->answer(route, 403, "{\"error\":\"You do not have permission to import parties.\"}");
        (route == kControl ? dialog->pauseButton() : dialog->refreshButton())->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorLine()->text(), QStringLiteral("You do not have permission to import parties."),
                                  kPatienceMs);
        // A refused group refresh has to end the wait as well, or the button would stay locked on
        // "Refreshing…" for groups that are not coming.
        QVERIFY(!dialog->state().refreshingGroups());
        QVERIFY(!dialog->state().busy());
        QCOMPARE(dialog->refreshButton()->text(), QStringLiteral("Refresh groups"));
    }

    // A failed first load leaves status() empty. The dialog then reads as not paired, with the
    // service's text in the error line and the starts disabled. A later load that succeeds brings
    // it back to use.
    void aFailedOpeningLoad()
    {
        m_routes->answer(kStatus, 500, "{\"error\":\"The service could not read the status.\"}");
        // The helper open() would script a 200 status over the failure, so the dialog is made
        // here. The refresh is left empty because no run is followed in this test.
        auto* dialog = new TallyPartyImportDialog(*m_api, {}, m_window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading(), kPatienceMs);
        QVERIFY(!dialog->state().status());
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("The service could not read the status."));
        QCOMPARE(dialog->bridgeText()->text(),
                 QStringLiteral("Nabru Bridge is not paired yet. Connect Bridge from Catalogue → Sync settings first."));
        QVERIFY(!dialog->companyChoice()->isVisible());
        QVERIFY(!dialog->fullButton()->isEnabled());
        QVERIFY(!dialog->deltaButton()->isEnabled());
        // A silent load that fails keeps what is shown.
        answerStatus(readyStatus());
        loadNow(dialog);
        m_routes->answer(kStatus, 500, "{\"error\":\"gone\"}");
        loadNow(dialog);
        // The status from the load before is still held, so the starts remain usable after one
        // failed poll.
        QVERIFY(dialog->state().status());
        QVERIFY(dialog->fullButton()->isEnabled());
    }

    // Three cases on one dialog: a tick during a load, an older answer that comes after a newer
    // one, and an answer that comes after the dialog is gone. The imported count tells the answers
    // apart: 1 in the older, 9 in the newer.
    void lateAndOvertakenAnswersAreDropped()
    {
        Json running = readyStatus();
        running["activeRun"] = jsonLiteral("{'id':'r-1','status':'running','counts':{'imported':1}}");
        TallyPartyImportDialog* dialog = open(running);
        // A tick while a load is on its way sends nothing more.
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(running));
        // A held answer lets the request arrive and be counted but is not sent until release() is
        // called with its index.
        held.held = true;
        (*m_routes)[kStatus] = held;
        const int before = m_routes->countOf(kStatus);
        dialog->state().tick();
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), before + 1, kPatienceMs);
        dialog->state().tick();
        deliverPosted();
        QCOMPARE(m_routes->countOf(kStatus), before + 1);
        // A later load overtakes it: the held, older answer is dropped when it comes.
        Json newer = readyStatus();
        newer["activeRun"] = jsonLiteral("{'id':'r-1','status':'running','counts':{'imported':9}}");
        answerStatus(newer);
        // Unlike a tick, a direct load is sent even though another is still on its way.
        dialog->state().load(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), before + 2, kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->state().activeRun()->at("counts").at("imported"), Json(9), kPatienceMs);
        // Requests are numbered from 0 in order of arrival, so the newest is count() - 1 and the
        // held one before it is count() - 2. With the opening, held and newer loads as the only
        // requests, count() is 3 and number 1 is released.
        m_routes->server().release(m_routes->server().count() - 2);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loadInFlight(), kPatienceMs);
        QCOMPARE(dialog->state().activeRun()->at("counts").at("imported"), Json(9));
        // After closing, answers change nothing.
        (*m_routes)[kStatus] = held;
        dialog->state().load(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kStatus), before + 3, kPatienceMs);
        // QPointer turns null when the dialog is destroyed, so the wait below proves that the
        // answer is released only after the object has gone.
        const QPointer<TallyPartyImportDialog> guard(dialog);
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, kPatienceMs);
        // No check follows: the test passes if an answer for a deleted dialog can arrive and be
        // delivered without a crash.
        m_routes->server().release(m_routes->server().count() - 1);
        deliverPosted();
    }

    void closedByItsControlOrATapOutside_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("close control") << false;
        QTest::newRow("tap outside") << true;
    }

    // This goes through openTallyPartyImport rather than the class. The task it returns must
    // finish when the dialog closes, or code awaiting it would hang, and the dialog must be gone
    // from the window too.
    void closedByItsControlOrATapOutside()
    {
        QFETCH(bool, outside);
        answerStatus(readyStatus());
        auto opened = track(openTallyPartyImport(m_window.get(), *m_api, {}));
        TallyPartyImportDialog* dialog = nullptr;
        // The assignment inside the condition is meant: each try searches again until the dialog
        // has been created.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<TallyPartyImportDialog*>()), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading(), kPatienceMs);
        // The click is sent to the dialog itself, close to its top left corner, where the card
        // does not reach.
        if (outside) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(Space::xs, Space::xs));
        else dialog->closeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(opened->done, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<TallyPartyImportDialog*>(), kPatienceMs);
    }

    // The Customers section offers "Import from Tally" (and "Import contacts") only to holders of
    // crm.import, and each opens its dialog through the section hook with the shell's refresh.
    void offeredToImporters_data()
    {
        QTest::addColumn<bool>("holds");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("tally, holder") << true << QStringLiteral("directory-import-tally") << QStringLiteral("Import from Tally");
        QTest::newRow("tally, not a holder") << false << QStringLiteral("directory-import-tally") << QString();
        QTest::newRow("contacts, holder") << true << QStringLiteral("directory-import-contacts")
                                          << QStringLiteral("Import contacts");
    }

    void offeredToImporters()
    {
        QFETCH(bool, holds);
        QFETCH(QString, button);
        QFETCH(QString, text);
        const Section* section = findSection(kCustomersSection);
        QVERIFY(section && section->page);
        QVERIFY(sectionDialogs().tallyPartyImport && sectionDialogs().contactImport);
        // The table of hooks is shared by the program, so a copy is kept and put back at the end.
        const SectionDialogs registered = sectionDialogs();
        int opened = 0;
        int refreshed = 0;
        // Each stands in for its dialog: it runs the refresh it was given, as the dialogs do.
        sectionDialogs().tallyPartyImport = [&opened, &refreshed](QWidget*, SalesApi&, std::function<QCoro::Task<void>()> refresh)
            -> QCoro::Task<void> {
            ++opened;
            co_await refresh();
            ++refreshed;
        };
        sectionDialogs().contactImport = [&opened, &refreshed](QWidget*, SalesApi&, bool,
                                                               std::function<QCoro::Task<void>()> refresh) -> QCoro::Task<void> {
            ++opened;
            co_await refresh();
            ++refreshed;
        };
        {
            // The inner block destroys the page, then the scripted service it was built on, before
            // the hooks are restored; objects go in reverse order of their declaration.
            fixture::Scripted ws;
            ws.answerJson(QStringLiteral("/customer-directory"), Json{{"items", Json::array()}, {"total", 0}});
            ws.grant({{"crm.view", true}, {"crm.import", holds}});
            std::unique_ptr<QWidget> page(section->page(ws.context(kCustomersSection), nullptr));
            page->resize(1400, 900);
            page->show();
            auto* shown = page->findChild<QPushButton*>(button);
            // A button that is absent and one that is hidden both count as not offered.
            QCOMPARE(shown != nullptr && shown->isVisibleTo(page.get()), holds);
            if (shown) {
                QCOMPARE(shown->text(), text);
                shown->click();
                // refreshed is raised only after the awaited refresh has ended, so reaching 1
                // shows that the section passed on a refresh that can run to its end.
                QTRY_COMPARE_WITH_TIMEOUT(refreshed, 1, kPatienceMs);
                QCOMPARE(opened, 1);
                // The directory reloads after the import; the page goes only once that has ended.
                auto* view = page->findChild<CustomerDirectoryView*>();
                QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
            }
        }
        sectionDialogs() = registered;
    }
};

// QTEST_MAIN supplies main(). The .moc file has to be included below because the class with
// Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestTallyPartyImport)
#include "test_tally_party_import.moc"
