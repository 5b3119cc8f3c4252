// The audience manager as real dialogs against a scripted service: the empty list, the
// confirmation with its count and choices, cancelling, a deletion with its message and callback,
// the id standing in for a missing label, refusals and failed loads, and closing mid-deletion.
#include "api/sales_api.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "sharing/recipients/audience_manager.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/visible_widgets.h"
#include "support/test_kit_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The request count of this route tells how many loads have run, which idle() waits on. A deletion
// of Festive goes to the path below it, so loads and deletions are counted apart.
const QString kAudiences = QStringLiteral("/catalogue/audiences");
const QString kFestive = QStringLiteral("/catalogue/audiences/aud-festive");

// Ends without its closing brace, so it is no valid JSON by itself; audiences() appends the brace
// before parsing.
constexpr auto kBuiltIn = "{'men':'Men','women':'Women','children':'Children','unisex':'Unisex','unclassified':'Unclassified'";

// Builds the service's answer to a load. "audiences" maps each id to its label, while "custom"
// lists the entries that become rows with a delete button. audiences(true) gives seven labels and
// two custom entries; audiences(false, false) gives the five built-in labels and no entry.
Json audiences(bool festive, bool bridal = true, bool unclassified = true)
{
    Json labels = jsonLiteral((QByteArray(kBuiltIn) + "}").constData());
    // Removes only the label. The confirmation must still propose "unclassified", which
    // replacementWithoutALabel() depends on.
    if (!unclassified) labels.erase("unclassified");
    Json custom = Json::array();
    // Festive goes in before Bridal wear, and the tests rely on that order when they take
    // rows().front() or custom().front() to be Festive.
    if (festive) {
        labels["aud-festive"] = "Festive";
        custom.push_back(jsonLiteral("{'id':'aud-festive','name':'Festive','count':12,'updatedAt':'2026-12-01T10:00:00.000Z'}"));
    }
    if (bridal) {
        labels["aud-bridal"] = "Bridal wear for the wedding season in Rajasthan and Gujarat";
        custom.push_back(jsonLiteral("{'id':'aud-bridal','name':'Bridal wear for the wedding season in Rajasthan and Gujarat',"
                                     "'count':3,'updatedAt':'2026-12-02T10:00:00.000Z'}"));
    }
    return Json{{"audiences", labels}, {"custom", custom}};
}

// Picks an entry the way a user would. A label that is not offered fails the test, but QVERIFY2
// returns only from this helper, so the caller runs on with the old choice.
void choose(Dropdown* choice, const QString& label)
{
    const int index = int(choice->options().indexOf(label));
    QVERIFY2(index >= 0, qPrintable(label));
    choice->comboBox()->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the user, so
    // code listening to that signal would otherwise miss the change.
    emit choice->comboBox()->activated(index);
}

// Gives null when the row has no delete button, which is how deletionNeedsTheClassifyRight()
// recognises a missing right. Callers that click the result need a user who may delete.
QToolButton* deleteButtonOf(QWidget* row)
{
    return row->findChild<QToolButton*>(QStringLiteral("audience-delete"));
}

// The label is dereferenced unchecked, so the widget passed in must be a row of the manager.
QString nameOf(QWidget* row)
{
    return row->findChild<QLabel*>(QStringLiteral("audience-name"))->text();
}

// Posted events are delivered first, so that the picture shows the state the test has just
// checked.
void shot(QWidget& widget, const QString& name)
{
    deliverPosted();
    saveShot(widget, name);
}

}  // namespace

// Each test scripts the answers, opens the manager on a fresh window, waits with idle() for the
// load and then drives the widgets. A deletion runs from the row's button through the confirmation
// dialog to one DELETE request, then the callback and a second load. Answers must be scripted
// before the step that requests them, since opening the manager loads at once. What the callback
// reports is collected in m_deleted, or in a local list where manageAudiences() opens the dialog.
class TestAudienceManager : public DialogFixture
{
    Q_OBJECT

    QList<std::pair<QString, QString>> m_deleted;

    // Opens the manager directly, without the wait that manageAudiences() adds. The record is
    // emptied first, so m_deleted holds only the deletions of this manager, as pairs of deleted id
    // and replacement id.
    AudienceManager* openManager()
    {
        m_deleted.clear();
        auto* manager = new AudienceManager(*m_api, [this](QString id, QString replacement) {
            m_deleted.append({id, replacement});
        }, m_window.get());
        manager->open();
        return manager;
    }

    // Both conditions are needed: the count rises when the request arrives, before its answer has
    // been applied, and the state may be idle before a load has begun. The number is the total
    // since the test began, failed loads included, so after one deletion it is 2. An unexpected
    // extra load makes the wait run out.
    bool idle(AudienceManager& manager, int loads)
    {
        return spinUntil([&] { return m_routes->countOf(kAudiences) == loads && !manager.state().busy(); }, kPatienceMs);
    }

    // Clicks the delete button of the row with this name and waits for the confirmation. The
    // result is null when no row has the name or no dialog appears in time, so callers check it
    // before use.
    AudienceDeleteDialog* askToDelete(AudienceManager& manager, const QString& name)
    {
        for (QWidget* row : manager.rows())
            if (nameOf(row) == name) deleteButtonOf(row)->click();
        AudienceDeleteDialog* dialog = nullptr;
        // The assignment inside the condition is intended: each poll looks the dialog up again,
        // and the last result is what gets returned.
        spinUntil([&] { return (dialog = openDialog<AudienceDeleteDialog>(QStringLiteral("audience-delete-dialog"))); },
                  kPatienceMs);
        return dialog;
    }

    // Also true when no confirmation was ever opened, which the "view only" row of
    // deletionNeedsTheClassifyRight() makes use of.
    bool confirmGone() const
    {
        return spinUntil([] { return !openDialog<AudienceDeleteDialog>(QStringLiteral("audience-delete-dialog")); },
                         kPatienceMs);
    }

    // Reads the latest deletion request. At least one must have arrived, because back() on an
    // empty list is undefined.
    Json deleteBody() { return Json::parse(m_routes->sentTo(kFestive).back().body.toStdString()); }

private slots:
    void initTestCase() { applyKitTheme(); }
    // Qt Test calls this after each test and each data row, also after a failed one, so no dialog
    // reaches the next test.
    void cleanup() { closeDialogWindow(); }

    void emptyList()
    {
        openDialogWindow({1400, 900});
        // Scripted before openManager(), as the load starts with the opening.
        m_routes->answer(kAudiences, 200, jsonBody(audiences(false, false)));
        AudienceManager* manager = openManager();
        // Busy from the start: the list stands in for the empty text until the answer came.
        QVERIFY(manager->state().busy());
        QVERIFY(!manager->doneButton()->isEnabled());
        QVERIFY(idle(*manager, 1));
        deliverPosted();
        QCOMPARE(manager->windowTitle(), QStringLiteral("Manage audiences"));
        QVERIFY(manager->emptyLine()->isVisible());
        QCOMPARE(manager->emptyLine()->text(), QStringLiteral("No custom audiences to delete."));
        QVERIFY(manager->rows().isEmpty());
        QVERIFY(!manager->errorLine()->isVisible());
        QVERIFY(!manager->messageLine()->isVisible());
        const auto buttons = manager->findChild<DialogActions*>()->findChildren<QPushButton*>();
        // The manager has nothing to save or cancel: "Done" is the only button in its action row.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.front()->text(), QStringLiteral("Done"));
        QVERIFY(manager->doneButton()->isEnabled());
        shot(*manager, QStringLiteral("audience-manager-empty-1400"));
    }

    // The count, the choices without the deleted audience, "unclassified" first chosen; cancel sends nothing.
    void confirmationAndCancel()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        AudienceManager* manager = openManager();
        QVERIFY(idle(*manager, 1));
        deliverPosted();
        QCOMPARE(manager->rows().size(), 2);
        QCOMPARE(manager->rows().front()->findChild<QLabel*>(QStringLiteral("audience-count"))->text(),
                 QStringLiteral("12 articles"));
        QCOMPARE(deleteButtonOf(manager->rows().front())->toolTip(), QStringLiteral("Delete Festive"));
        shot(*manager, QStringLiteral("audience-manager-list-1400"));

        AudienceDeleteDialog* dialog = askToDelete(*manager, QStringLiteral("Festive"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete Festive?"));
        QCOMPARE(dialog->question()->text(), QStringLiteral("12 articles use this audience. Choose their replacement "
                                                             "audience. Articles, photos, prices and stock stay saved."));
        // The labels keep the order of the answer, built-in ones first, and Festive itself is left
        // out because its articles cannot move to the audience being deleted.
        QCOMPARE(dialog->choice()->options(),
                 (QStringList{"Men", "Women", "Children", "Unisex", "Unclassified",
                              "Bridal wear for the wedding season in Rajasthan and Gujarat"}));
        // The ids run parallel to the labels above: the fifth label, "Unclassified", stands for
        // the fifth id, "unclassified". The preselection therefore goes by id and not by position.
        QCOMPARE(dialog->offered(), (QStringList{"men", "women", "children", "unisex", "unclassified", "aud-bridal"}));
        QCOMPARE(dialog->choice()->value(), std::optional<QString>(QStringLiteral("Unclassified")));
        QCOMPARE(dialog->replacement(), QStringLiteral("unclassified"));
        QCOMPARE(dialog->deleteButton()->text(), QStringLiteral("Delete audience"));
        shot(*dialog, QStringLiteral("audience-manager-confirm-1400"));

        dialog->cancelButton()->click();
        QVERIFY(confirmGone());
        deliverPosted();
        // Cancelling neither sends a deletion nor loads the list again, so the load count stays at
        // 1 and the rows are the ones already shown.
        QCOMPARE(m_routes->countOf(kFestive), 0);
        QCOMPARE(m_routes->countOf(kAudiences), 1);
        QVERIFY(m_deleted.isEmpty());
        QVERIFY(!manager->state().busy());
        QCOMPARE(manager->rows().size(), 2);
    }

    // Deleted into Women: the exact request, the callback, the message and the reloaded list.
    void deletionMovesTheArticles()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        // The answer is held back so that the test can look at the manager while the deletion is
        // still running. Answered at once, the busy state could be over before the checks below.
        ScriptedAnswer held = ScriptedAnswer::json(200, R"({"reassigned":12})");
        held.held = true;
        (*m_routes)[kFestive] = held;
        AudienceManager* manager = openManager();
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        QVERIFY(idle(*manager, 1));
        AudienceDeleteDialog* dialog = askToDelete(*manager, QStringLiteral("Festive"));
        QVERIFY(dialog);
        choose(dialog->choice(), QStringLiteral("Women"));
        QCOMPARE(dialog->replacement(), QStringLiteral("women"));
        dialog->deleteButton()->click();
        // The two requests are the first load and the DELETE, whose answer is still held.
        QVERIFY(m_routes->server().waitForRequests(2));
        QVERIFY(manager->state().busy());
        deliverPosted();
        // While the deletion runs, neither closing with "Done" nor starting a second deletion is
        // possible.
        QVERIFY(!manager->doneButton()->isEnabled());
        QVERIFY(!deleteButtonOf(manager->rows().back())->isEnabled());

        const ReceivedRequest sent = m_routes->sentTo(kFestive).back();
        QCOMPARE(sent.method, QByteArray("DELETE"));
        // The stamp and the count are those of the listed entry, sent back unchanged along with
        // the chosen replacement. Comparing the dumped text also catches an extra field or a
        // number sent as text.
        QCOMPARE(qs(deleteBody().dump()),
                 qs(jsonLiteral("{'replacementId':'women','updatedAt':'2026-12-01T10:00:00.000Z','count':12}").dump()));
        // The shorter list must be in place before the release: the manager loads again right
        // after the deletion, and would otherwise receive Festive once more.
        m_routes->answer(kAudiences, 200, jsonBody(audiences(false)));
        m_routes->server().release(1);
        QVERIFY(idle(*manager, 2));
        deliverPosted();
        QCOMPARE(m_deleted, (QList<std::pair<QString, QString>>{{"aud-festive", "women"}}));
        QCOMPARE(manager->messageLine()->text(), QStringLiteral("Audience deleted. 12 articles moved to Women."));
        QVERIFY(manager->messageLine()->isVisible());
        QCOMPARE(manager->rows().size(), 1);
        QCOMPARE(nameOf(manager->rows().front()), QStringLiteral("Bridal wear for the wedding season in Rajasthan and Gujarat"));
        // One deletion announces one workspace change; the reload that follows adds none.
        QCOMPARE(changed.count(), 1);
        QVERIFY(manager->doneButton()->isEnabled());
        shot(*manager, QStringLiteral("audience-manager-message-1400"));

        // A later load keeps the message.
        settle(manager->state().load());
        QVERIFY(manager->messageLine()->isVisible());
    }

    // Without a label for the replacement, the message names its id.
    void replacementWithoutALabel()
    {
        openDialogWindow({800, 900});
        // Drops both Bridal wear and the label of "unclassified", so the service names no label
        // for the proposed replacement.
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true, false, false)));
        m_routes->answer(kFestive, 200, R"({"reassigned":7})");
        AudienceManager* manager = openManager();
        QVERIFY(idle(*manager, 1));
        AudienceDeleteDialog* dialog = askToDelete(*manager, QStringLiteral("Festive"));
        QVERIFY(dialog);
        // The proposed replacement is offered even when the service did not list it.
        QCOMPARE(dialog->offered().front(), QStringLiteral("unclassified"));
        QCOMPARE(dialog->choice()->value(), std::optional<QString>(QStringLiteral("Unclassified")));
        shot(*dialog, QStringLiteral("audience-manager-confirm-800"));
        dialog->deleteButton()->click();
        QVERIFY(idle(*manager, 2));
        QCOMPARE(deleteBody().at("replacementId"), Json("unclassified"));
        // The 7 is taken from "reassigned" in the answer, not from the 12 in the list. The name is
        // the bare id, although the dialog itself showed "Unclassified".
        QCOMPARE(manager->messageLine()->text(), QStringLiteral("Audience deleted. 7 articles moved to unclassified."));
        QCOMPARE(m_deleted, (QList<std::pair<QString, QString>>{{"aud-festive", "unclassified"}}));
    }

    // A refusal keeps the audience listed, calls nothing and offers a new load.
    void refusedDeletion()
    {
        openDialogWindow({800, 900});
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        m_routes->answer(kFestive, 409, R"({"error":"This audience changed meanwhile. Refresh audiences and try again."})");
        AudienceManager* manager = openManager();
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        QVERIFY(idle(*manager, 1));
        deliverPosted();
        shot(*manager, QStringLiteral("audience-manager-list-800"));
        AudienceDeleteDialog* dialog = askToDelete(*manager, QStringLiteral("Festive"));
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        // idle() would not do here: a refusal triggers no reload, so a load count of 1 already
        // holds before the DELETE has been sent. The wait is on the deletion request instead.
        QVERIFY(spinUntil([&] { return m_routes->countOf(kFestive) == 1 && !manager->state().busy(); }, kPatienceMs));
        deliverPosted();
        QCOMPARE(manager->errorLine()->text(),
                 QStringLiteral("This audience changed meanwhile. Refresh audiences and try again."));
        QVERIFY(manager->errorLine()->isVisible());
        QVERIFY(manager->refreshButton()->isVisible());
        QVERIFY(!manager->messageLine()->isVisible());
        QCOMPARE(manager->rows().size(), 2);
        QVERIFY(m_deleted.isEmpty());
        QCOMPARE(changed.count(), 0);
        // The list is not reloaded by itself after a refusal; that is left to the refresh button
        // below.
        QCOMPARE(m_routes->countOf(kAudiences), 1);
        shot(*manager, QStringLiteral("audience-manager-error-800"));

        manager->refreshButton()->click();
        QVERIFY(idle(*manager, 2));
        deliverPosted();
        QVERIFY(!manager->errorLine()->isVisible());
    }

    // A failed load keeps the list it had and names the failure; "Refresh audiences" tries again.
    void failedLoad()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(kAudiences, 503, R"({"error":"The catalogue is busy. Try again."})");
        AudienceManager* manager = openManager();
        QVERIFY(idle(*manager, 1));
        deliverPosted();
        QCOMPARE(manager->errorLine()->text(), QStringLiteral("The catalogue is busy. Try again."));
        // There was no earlier list to keep, so the empty text stands beside the error.
        QVERIFY(manager->emptyLine()->isVisible());
        // A failed load must not trap the user: the manager can still be closed.
        QVERIFY(manager->doneButton()->isEnabled());
        shot(*manager, QStringLiteral("audience-manager-error-1400"));
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        manager->refreshButton()->click();
        QVERIFY(idle(*manager, 2));
        deliverPosted();
        QCOMPARE(manager->rows().size(), 2);
        QVERIFY(!manager->errorLine()->isVisible());
    }

    // Closed while the deletion runs: the callers still hear of it, the closed dialog is left alone.
    void closedMidDeletionStillTells()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        ScriptedAnswer held = ScriptedAnswer::json(200, R"({"reassigned":12})");
        held.held = true;
        (*m_routes)[kFestive] = held;
        // Declared before the task, whose callback holds a reference to it. m_deleted stays unused
        // because this manager is not opened by openManager().
        QList<std::pair<QString, QString>> told;
        auto managed = track(manageAudiences(m_window.get(), *m_api, [&told](QString id, QString replacement) {
            told.append({id, replacement});
        }));
        AudienceManager* manager = nullptr;
        // manageAudiences() creates the dialog itself, so the test has to find it by its object
        // name.
        QVERIFY(spinUntil([&] { return (manager = openDialog<AudienceManager>(QStringLiteral("audience-manager"))); },
                          kPatienceMs));
        QVERIFY(idle(*manager, 1));
        AudienceDeleteDialog* dialog = askToDelete(*manager, QStringLiteral("Festive"));
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        QVERIFY(m_routes->server().waitForRequests(2));
        manager->closeButton()->click();
        // The wait on the manager ends with the closing, while the DELETE is still unanswered.
        // From here on the manager pointer is not used again.
        QVERIFY(spinUntil([&] { return managed->done; }, kPatienceMs));
        m_routes->server().release(1);
        QVERIFY(spinUntil([&] { return !told.isEmpty(); }, kPatienceMs));
        // The replacement is the preselected one, as the test chose nothing else.
        QCOMPARE(told, (QList<std::pair<QString, QString>>{{"aud-festive", "unclassified"}}));
        deliverPosted();
        // With the manager closed, the finished deletion does not start a second load.
        QCOMPARE(m_routes->countOf(kAudiences), 1);
    }

    // Deleting moves articles workspace-wide: only the owner or a teammate who classifies may.
    void deletionNeedsTheClassifyRight_data()
    {
        // The owner may delete with an empty permission set, while a teammate needs
        // "catalogue.classify"; the right to view is not enough.
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("offered");
        QTest::newRow("owner") << "{'role':'owner','permissions':{}}" << true;
        QTest::newRow("classify") << "{'role':'sales','permissions':{'catalogue.classify':true}}" << true;
        QTest::newRow("view only") << "{'role':'sales','permissions':{'catalogue.view':true}}" << false;
    }

    void deletionNeedsTheClassifyRight()
    {
        QFETCH(QString, access);
        QFETCH(bool, offered);
        const QByteArray rights = access.toUtf8();
        openDialogWindow({1400, 900}, rights.constData());
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        AudienceManager* manager = openManager();
        QVERIFY(idle(*manager, 1));
        // The audiences are listed whatever the rights are. Only the delete button depends on
        // them, and it is absent, not merely disabled.
        QCOMPARE(manager->rows().size(), 2);
        QCOMPARE(deleteButtonOf(manager->rows().front()) != nullptr, offered);
        QCOMPARE(manager->state().mayDelete(), offered);
        // Asked directly, the state asks for the replacement only when the right is there.
        auto removal = track(manager->state().remove(manager->state().custom().front()));
        if (offered) {
            AudienceDeleteDialog* dialog = nullptr;
            QVERIFY(spinUntil([&] {
                return (dialog = openDialog<AudienceDeleteDialog>(QStringLiteral("audience-delete-dialog")));
            }, kPatienceMs));
            dialog->cancelButton()->click();
        }
        // After a cancel the removal ends through the dialog. Without the right it ends by itself,
        // with no dialog shown.
        QVERIFY(spinUntil([&] { return removal->done; }, kPatienceMs));
        QVERIFY(confirmGone());
        QCOMPARE(m_routes->countOf(kFestive), 0);
    }

    // "Done" closes the manager and ends the wait on it.
    void doneEndsTheWait()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(kAudiences, 200, jsonBody(audiences(true)));
        auto managed = track(manageAudiences(m_window.get(), *m_api, [](QString, QString) {}));
        AudienceManager* manager = nullptr;
        QVERIFY(spinUntil([&] { return (manager = openDialog<AudienceManager>(QStringLiteral("audience-manager"))); },
                          kPatienceMs));
        // "Done" is disabled during a load, so a click before this point would do nothing.
        QVERIFY(idle(*manager, 1));
        QVERIFY(!managed->done);
        manager->doneButton()->click();
        QVERIFY(spinUntil([&] { return managed->done; }, kPatienceMs));
        QVERIFY(managed->ok());
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAudienceManager)
#include "test_audience_manager.moc"
