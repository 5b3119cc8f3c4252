// Pictures of the Tally party import dialog in each of its states, at two window widths, and
// the checks a picture makes plain: nothing of the card cut off at the narrow width, and the
// progress mark only while the body loads.
#include "kit/motion.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/parties/tally_party_import_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// Six groups with names of differing length give the chips something to wrap at the narrow width.
// Tests overwrite single fields for the state they need.
Json readyStatus()
{
    return jsonLiteral(
        "{'bridgePaired':true,'bridgeReady':true,'partySyncSupported':true,'bridgeVersion':'0.8.1',"
        "'defaultCompanyGuid':'g-2','companies':[{'guid':'g-1','name':'Shree Ganesh Textiles 2025-26'},"
        "{'guid':'g-2','name':'Shree Ganesh Textiles 2026-27'}],"
        "'groups':[{'name':'Sundry Debtors'},{'name':'Surat Retailers'},{'name':'Ludhiana Hosiery Agents'},"
        "{'name':'Tiruppur Knitwear Buyers'},{'name':'Delhi Wholesale'},{'name':'Old Debtors 2019'}]}");
}

}  // namespace

// Each data row turns a state name into a scripted status, opens the dialog in a window of the
// row's width, brings it to rest, checks the layout and saves a picture named after state and
// width. There is no init() here: each test opens its own window, as the width differs, and
// cleanup() closes it.
class TestTallyPartyShots : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixture::prepareWidgets();
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup() { closeDialogWindow(); }

    // Two widths times seven states make 14 rows, named like "groups-900"; the picture's file name
    // ends the same way, so a failed row leads to its picture.
    void states_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        for (int width : {1400, 900})
            for (const char* name : {"no-bridge", "old-bridge", "groups", "running", "paused", "done", "error"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(width)))
                    << QString::fromLatin1(name) << width;
    }

    void states()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        openDialogWindow(QSize(width, 900));
        Json status = readyStatus();
        // This replaces the whole status, so no company or group is left over from the ready one;
        // the other states only add to it or change fields.
        if (name == QLatin1String("no-bridge")) status = jsonLiteral("{'bridgePaired':false,'companies':[],'groups':[]}");
        if (name == QLatin1String("old-bridge")) {
            status["partySyncSupported"] = false;
            status["bridgeVersion"] = "0.7.2";
        }
        if (name == QLatin1String("running"))
            status["activeRun"] = jsonLiteral("{'id':'r-2','status':'running','stage':'parties','counts':{'imported':18,'updated':6,'total':64}}");
        if (name == QLatin1String("paused"))
            status["activeRun"] = jsonLiteral("{'id':'r-2','status':'paused','stage':'parties','counts':{'imported':18,'updated':6,'skipped':1,'total':64}}");
        if (name == QLatin1String("done"))
            status["lastRun"] = jsonLiteral("{'id':'r-1','status':'completed','stage':'done','counts':{'imported':41,'updated':19,'skipped':4,'total':64}}");
        // This state shows two errors at once: the failed receipt on the run card and, after the
        // press below, the refused start in the error line.
        if (name == QLatin1String("error")) {
            status["lastRun"] = jsonLiteral("{'id':'r-1','status':'failed','stage':'parties','counts':{'imported':3},"
                                            "'error':'Tally stopped answering while reading Sundry Debtors.'}");
        }
        m_routes->answer(QStringLiteral("/tally-parties/status"), 200, jsonBody(status));
        // The refusal is scripted for all rows but is reached only in the "error" state, the one
        // that presses a start.
        m_routes->answer(QStringLiteral("/tally-parties/import"), 409,
                         "{\"error\":\"A party import is already running for this company.\"}");
        auto* dialog = new TallyPartyImportDialog(*m_api, {}, m_window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading(), kPatienceMs);
        QVERIFY(!dialog->loadingMark()->isVisible());
        if (name == QLatin1String("groups")) {
            // The chips are hidden while all groups is on, so the switch goes off first. Two of
            // the six are then picked, which shows both looks of a chip.
            dialog->findChild<QCheckBox*>(QStringLiteral("tally-party-all-groups"))->click();
            dialog->groupChip(QStringLiteral("Surat Retailers"))->click();
            dialog->groupChip(QStringLiteral("Tiruppur Knitwear Buyers"))->click();
        }
        if (name == QLatin1String("error")) {
            dialog->fullButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(dialog->errorLine()->isVisible(), kPatienceMs);
        }
        // The picture and the measurements need a settled layout, so both come after the dialog
        // has become still.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*dialog), kPatienceMs);
        deliverPosted();
        // The card stays inside the window.
        const QRect card = dialog->card()->geometry();
        QVERIFY2(QRect(QPoint(), m_window->size()).contains(card), qPrintable(QStringLiteral("card %1,%2 %3x%4")
                                                                                  .arg(card.x()).arg(card.y())
                                                                                  .arg(card.width()).arg(card.height())));
        // The bridge panel is as tall as its text needs: room to spare stays below the content.
        QWidget* panel = dialog->bridgePanel();
        // The layout is asked for the height it needs at the panel's present width, as wrapped
        // text grows taller when narrower. Equality rules out both cut text and a stretched panel.
        QCOMPARE(panel->height(), panel->layout()->totalHeightForWidth(panel->width()));
        saveShot(*dialog, QStringLiteral("tally-party-import-%1-%2").arg(name).arg(width));
    }

    // The answer is held so that the loading state lasts long enough to be checked and pictured;
    // otherwise it could be over before the first check.
    void loadingShowsOnlyTheMark()
    {
        openDialogWindow(QSize(900, 900));
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(readyStatus()));
        held.held = true;
        // The held answer must be queued before the dialog opens, because opening sends the status
        // request at once.
        m_routes->server().queue(held);
        auto* dialog = new TallyPartyImportDialog(*m_api, {}, m_window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(m_routes->server().waitForRequests(1, kPatienceMs));
        QVERIFY(dialog->state().loading());
        QVERIFY(dialog->loadingMark()->isVisible());
        QVERIFY(!dialog->bridgeText()->isVisible());
        QVERIFY(!dialog->fullButton()->isEnabled());
        saveShot(*dialog, QStringLiteral("tally-party-import-loading-900"));
        // Number 0 is the first request the server received, the opening load. Once it is answered
        // the body must take the place of the mark.
        m_routes->server().release(0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().loading(), kPatienceMs);
        QVERIFY(dialog->bridgeText()->isVisible());
    }
};

QTEST_MAIN(TestTallyPartyShots)
#include "test_tally_party_shots.moc"
