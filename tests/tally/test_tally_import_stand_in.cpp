// The Tally import dialog against the stand-in on its manual clock, in a fresh workspace of its
// own: the dialog's connection code pairs the simulated bridge, which turns ready; the companies
// are found and a catalogue batch read as the clock moves, one row corrected through the row
// editor, the approved rows committed into the catalogue and their photos run to their totals; a
// teammate without the Tally read right is refused by the service.
#include "api/sales_api.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"
#include "tally/import/import_row_editor.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/import/tally_import_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

constexpr auto kOwnerEmail = "asha@mybusiness.example";
constexpr auto kOwnerPassword = "Asha-owner-2026";
constexpr auto kMateEmail = "ravi@mybusiness.example";
constexpr auto kMatePassword = "Ravi-staff-2026";
// Used three times: typed into the row editor, expected in the preview and searched for in the
// catalogue after the commit.
constexpr auto kEditedName = "Tiruppur Cotton Kurti Indigo";
// Short, so that the dialog notices a finished job soon after the test has moved the clock.
constexpr int kJobPollMs = 50;

}  // namespace

// Runs one long scenario against a service process of its own, with the owner's client and a
// window built anew by init. The test drives TallyImportDialogState directly and uses widgets only
// for the row editor, the totals and the picture. Since the service's clock is manual, no job ends
// by itself: every read or photo step starts a job, waits for its id and then hands it to
// finishJob.
class TestTallyImportStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInService> m_service;
    std::unique_ptr<SalesApi> m_owner;
    std::unique_ptr<QWidget> m_window;
    // Every id the dialog's state made, in order: jobs and the commit.
    QStringList m_ids;

    // Plays the bridge's side through the owner's client: a body with a code pairs the bridge, one
    // with advance moves the clock. It waits for the answer and returns the outcome, which the
    // caller has to check.
    TaskOutcome<Json> simulate(const Json& body)
    {
        return settle(m_owner->call(QStringLiteral("/integrations/tally/bridge/simulator"), QStringLiteral("POST"), body));
    }

    // Once the service holds the job, the clock moves it to its end.
    void finishJob(const QString& id)
    {
        // The dialog makes the id before its request has reached the service, so an early lookup
        // can fail. Moving the clock before the service knows the job would leave that job behind.
        QTRY_VERIFY_WITH_TIMEOUT(
            settle(m_owner->call(TallyImportDialogState::jobPath(id))).ok(), kPatienceMs);
        const auto moved = simulate(Json{{"advance", 2}});
        QVERIFY2(moved.ok(), qPrintable(moved.message()));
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
        // Starts without the demo's data, which is what lets the test compare the catalogue's
        // total with the number of imported rows.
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
        m_ids.clear();
    }

    // Goes from user to used: the window takes its dialog along while the client still exists,
    // then the client closes, then the service stops. The checks cover an init that ended early,
    // before the client was made.
    void cleanup()
    {
        m_window.reset();
        if (m_owner) m_owner->close();
        m_owner.reset();
        if (m_service) m_service->stop();
        m_service.reset();
    }

    void aFreshWorkspacePairsAndImportsItsCatalogue()
    {
        // The dialog deletes itself on closing. The guarded pointer then turns null, which is how
        // the end of the test knows that it is gone.
        QPointer<TallyImportDialog> dialog = new TallyImportDialog(*m_owner, m_window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        TallyImportDialogState& state = dialog->state();
        state.setJobTiming(kJobPollMs, kPatienceMs);
        // Numbered ids, import-1, import-2 and so on, replace the dialog's own and are kept in
        // order, so the photo run's jobs can be picked out by position later.
        state.makeRequestId = [this] {
            m_ids << QStringLiteral("import-%1").arg(m_ids.size() + 1);
            return m_ids.back();
        };
        // Waiting for the paired key makes sure that a status has really been answered; without
        // it, the next check could pass on a state that is still empty.
        QTRY_VERIFY_WITH_TIMEOUT(!state.refreshing() && state.bridgeStatus().contains("paired"), kPatienceMs);
        QVERIFY(!state.paired());

        // The code goes to the clipboard; the simulated bridge takes it from there.
        state.connectionCode();
        QTRY_VERIFY_WITH_TIMEOUT(state.codeCopied() && !state.busy(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        const QString code = QGuiApplication::clipboard()->text();
        QVERIFY(code.startsWith(QStringLiteral("NABRU1.")));
        const auto pasted = simulate(Json{{"code", code.toStdString()}});
        QVERIFY2(pasted.ok(), qPrintable(pasted.message()));
        // Pairing happened on the service's side, so the state is told to ask again.
        state.refreshStatus();
        QTRY_VERIFY_WITH_TIMEOUT(state.ready() && state.photosReady(), kPatienceMs);
        QVERIFY(state.paired());

        state.readCompanies();
        // The id appears only once the job has been requested, and finishJob needs it; the state
        // stays busy until that job has ended.
        QTRY_VERIFY_WITH_TIMEOUT(state.companyJobId().has_value(), kPatienceMs);
        finishJob(*state.companyJobId());
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QVERIFY(!state.companies().empty());
        QVERIFY(state.companyName().has_value());

        state.readCatalogue();
        QTRY_VERIFY_WITH_TIMEOUT(state.catalogueJobId().has_value(), kPatienceMs);
        finishJob(*state.catalogueJobId());
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && state.preview().has_value(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        const std::vector<Json> rows = state.rows();
        QVERIFY(!rows.empty());
        QVERIFY(!state.selected().isEmpty());

        // One ready row renamed through the row editor.
        Json chosen;
        for (const Json& row : rows)
            if (!TallyImportDialogState::rowHasIssues(row)) {
                chosen = row;
                break;
            }
        QVERIFY(chosen.is_object());
        // The guid is kept because the rows are replaced when the preview is checked again; it is
        // what finds the same row afterwards.
        const QString guid = qs(chosen.value("guid", std::string()));
        state.editRow(chosen);
        ImportRowEditor* editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = dialog->findChild<ImportRowEditor*>()) && editor->isVisible(), kPatienceMs);
        editor->field(QStringLiteral("name"))->setText(QString::fromLatin1(kEditedName));
        // A second, guarded pointer, because the editor may be deleted once it closes. If it stays
        // open instead, its error line becomes the failure message.
        QPointer<ImportRowEditor> open = editor;
        editor->findChild<QPushButton*>(QStringLiteral("import-row-use"))->click();
        QTRY_VERIFY2_WITH_TIMEOUT(!open || !open->isVisible(), qPrintable(open ? open->errorLine()->text() : QString()),
                                  kPatienceMs);
        // The override is stored first and the preview validated after it. Waiting for both avoids
        // reading rows that still carry the old name.
        QTRY_VERIFY_WITH_TIMEOUT(state.overrides().contains(guid.toStdString()) && !state.needsValidation() && !state.busy(),
                                 kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QCOMPARE(state.overrides().value(guid.toStdString(), Json::object()).value("name", std::string()),
                 std::string(kEditedName));
        bool renamed = false;
        for (const Json& row : state.rows())
            if (qs(row.value("guid", std::string())) == guid)
                renamed = row.value("proposed", Json::object()).value("name", std::string()) == kEditedName;
        QVERIFY(renamed);
        // An edit must not drop the row from the approved ones, or the commit would leave it out.
        QVERIFY(state.selected().contains(guid));
        // Counted after the edit and before the commit; the photo totals and the catalogue's total
        // are both measured against it.
        const qsizetype approved = state.selected().size();

        // The commit, then the photo run: each group's job moves on the clock.
        const qsizetype before = m_ids.size();
        state.commit();
        qsizetype moved = before + 1;  // the commit's own id
        // Rounds up, so a last group that is not full still counts. With groups of 10, for
        // instance, 21 approved rows give (21 + 9) / 10 = 3.
        const qsizetype groups = (approved + TallyImportDialogState::kPhotoGroup - 1) / TallyImportDialogState::kPhotoGroup;
        // Allows one round more than the expected groups. Normally that round finds the run
        // finished and breaks; if a surplus job turned up, it would be completed and counted, and
        // the comparison below would fail.
        for (qsizetype jobs = 0; jobs <= groups; ++jobs) {
            // Ends on whichever comes first: another job's id, or the end of the whole run.
            QTRY_VERIFY_WITH_TIMEOUT(m_ids.size() > moved || !state.busy(), kPatienceMs);
            if (m_ids.size() <= moved) break;
            finishJob(m_ids.at(moved++));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy() && !state.syncingPhotos(), kPatienceMs);
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QVERIFY(state.commitResult().has_value());
        // The commit's id is taken off, leaving the photo jobs. With 2 ids before the commit,
        // moved starts at 3; two groups bring it to 5, and 5 - 2 - 1 = 2.
        QCOMPARE(moved - before - 1, groups);
        const Json& totals = state.photoTotals();
        qint64 photos = 0;
        for (const char* key : {"added", "updated", "unchanged", "skipped"}) photos += totals.value(key, qint64(0));
        // Every approved row must land in exactly one of the four totals, rows without a picture
        // included.
        QCOMPARE(photos, qint64(approved));
        QLabel* sums = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sums = dialog->findChild<QLabel*>(QStringLiteral("tally-import-photo-totals"))), kPatienceMs);
        // Without at least one added photo, a run that skipped every row would pass the sum above.
        QVERIFY(totals.value("added", qint64(0)) > 0);
        QCOMPARE(sums->text(), QStringLiteral("%1 added · %2 updated · %3 unchanged · %4 skipped")
                                   .arg(totals.value("added", qint64(0)))
                                   .arg(totals.value("updated", qint64(0)))
                                   .arg(totals.value("unchanged", qint64(0)))
                                   .arg(totals.value("skipped", qint64(0))));

        // The approved rows are articles now, the renamed one under its new name.
        const auto listed = settle(m_owner->call(QStringLiteral("/catalogue/items")));
        QVERIFY2(listed.ok(), qPrintable(listed.message()));
        // The workspace began empty, so the total must equal the approved rows exactly; a larger
        // number would mean that duplicates were made.
        QCOMPARE(listed.value->value("total", qint64(0)), qint64(approved));
        // The name contains spaces and has to be encoded to travel in the query.
        const auto found = settle(m_owner->call(QStringLiteral("/catalogue/items?q=") +
                                                QString::fromUtf8(QUrl::toPercentEncoding(QString::fromLatin1(kEditedName)))));
        QVERIFY2(found.ok(), qPrintable(found.message()));
        bool listedByName = false;
        for (const Json& item : found.value->value("items", Json::array()))
            listedByName = listedByName || item.value("name", std::string()) == kEditedName;
        QVERIFY(listedByName);

        // The picture of the photo run's totals.
        dialog->bodyArea()->ensureWidgetVisible(dialog->findChild<QLabel*>(QStringLiteral("tally-import-photo-totals")));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*dialog), kPatienceMs);
        saveShot(*dialog, QStringLiteral("tally-import-stand-in-photos-1400"));
        dialog->closeImport();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, kPatienceMs);

        // A teammate of this workspace, without the right to read from Tally.
        const Json member{{"name", "Ravi Sharma"}, {"email", kMateEmail}, {"password", kMatePassword}};
        const auto added = settle(m_owner->call(QStringLiteral("/team"), QStringLiteral("POST"), member));
        QVERIFY2(added.ok(), qPrintable(added.message()));
        // A client of its own, so that the teammate's sign-in leaves the owner's session as it is.
        SalesApi mate(m_service->origin());
        QVERIFY(signInAs(mate, QString::fromLatin1(kMateEmail), QString::fromLatin1(kMatePassword)).ok());
        {
            // The state runs here without a dialog, so the test itself calls initState and
            // dispose. The block ends its life before the client it refers to is closed.
            TallyImportDialogState refused(mate);
            refused.setJobTiming(kJobPollMs, kPatienceMs);
            refused.initState();
            refused.readCompanies();
            // Waits for the refusal as well as for the end of the work, since the state may not be
            // busy yet when the first check runs.
            QTRY_VERIFY_WITH_TIMEOUT(!refused.busy() && !refused.error().isEmpty(), kPatienceMs);
            QCOMPARE(refused.error(), QStringLiteral("Your workspace owner has not allowed you to read from Tally."));
            QVERIFY(refused.companies().empty());
            refused.dispose();
        }
        mate.close();
    }
};

QTEST_MAIN(TestTallyImportStandIn)
#include "test_tally_import_stand_in.moc"
