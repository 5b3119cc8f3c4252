// The customer bulk edit as a real dialog over a scripted service: start values, the body of
// the request with versions, every validation (a ticked date row without a date included), the
// rows' enabling, sharing for the owner only, a refusal that keeps every value, the
// workspace-changed event, the dialog's guards against dismissal, and pictures.
#include "api/sales_api.h"
#include "customers/customer_bulk_edit_dialog.h"
#include "customers/customer_bulk_editor.h"
#include "customers/profile_value_chooser.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_date.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "kit/motion_loading.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The repeats matter to the tests: "Zari" is listed twice, so a brand chooser that drops
// duplicates shows 2 rows out of 3 groups, and "agra" in lower case stands beside the built-in
// "Agra" in the city suggestions. The city and category names are expected by name in
// choosersAndCities().
constexpr auto kOptions = "{'categories':{'c-men':'Menswear','c-kids':'Kidswear'},"
                          "'groups':[{'name':'Zari'},{'name':'Indigo'},{'name':'Zari'}],'cities':['Ludhiana','agra']}";
// Of these four, the sharing chooser is expected to show Ravi and Meena. The owner is left out by
// role and "Old hand" by active being false. Meena has no active key at all, which must count as
// active.
constexpr auto kTeam = "{'users':[{'id':'u-own','name':'Owner','role':'owner','active':true},"
                       "{'id':'u-ravi','name':'Ravi','role':'sales','active':true},"
                       "{'id':'u-old','name':'Old hand','role':'sales','active':false},"
                       "{'id':'u-meena','name':'Meena','role':'manager'}]}";
// The test sends this text as the service's refusal and expects it back unchanged in the error
// line. It is read with fromLatin1() there, so it must stay within Latin-1.
constexpr auto kStale = "One of the selected customers was changed by someone else since you opened it. Open it again "
                        "to see the changes, then repeat your edit.";

// Three customers whose values agree once trimmed: "Won" and "Won ", " Surat" and "Surat". The ids
// are out of alphabetical order, so a body that sorted them would differ from one that keeps the
// selection's order, and the third id is the number 7, which must go out as the text "7". The
// source "Tally" is not among the dialog's choices.
std::vector<Json> threeWon()
{
    return {jsonLiteral("{'id':'l-2','company':'Asha Textiles','stage':'Won','source':'Tally','city':' Surat',"
                        "'valuePaise':250,'updatedAt':'2026-12-01T10:00:00.000Z'}"),
            jsonLiteral("{'id':'l-1','company':'Bindu Sarees','stage':'Won ','source':'Tally','city':'Surat',"
                        "'valuePaise':250,'updatedAt':'2026-12-02T10:00:00.000Z'}"),
            jsonLiteral("{'id':7,'company':'Chand Fabrics','stage':'Won','source':'Tally','city':'Surat',"
                        "'valuePaise':250,'updatedAt':'2026-12-03T10:00:00.000Z'}")};
}

// Bodies are compared as text, so an extra key, a missing key or a number sent as a string makes
// them differ, and QCOMPARE prints both sides when they do.
QString dumped(const Json& value)
{
    return QString::fromStdString(value.dump());
}

// The event goes straight to the dialog and is handled before sendEvent() returns, so the result
// does not depend on which widget has the keyboard focus.
void pressEscape(QWidget* dialog)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &press);
}

}  // namespace

// Most tests follow one order: open the window, script the routes, open the dialog, wait with
// spinUntil() for what the service brings, then press apply and read the request that arrived. The
// routes have to be scripted before the dialog opens, because the dialog asks for its options and
// staff by itself.
class TestCustomerBulkEdit : public DialogFixture
{
    Q_OBJECT

    void scriptService(const char* team = kTeam)
    {
        // These are the default answers. A test that needs another one calls answer() for the same
        // route after this, as sharingForOwnerOnly() does for "/team", and it must do so before
        // the dialog asks.
        m_routes->answer(QStringLiteral("/customer-profile/options"), 200, jsonBody(jsonLiteral(kOptions)));
        m_routes->answer(QStringLiteral("/team"), 200, jsonBody(jsonLiteral(team)));
        m_routes->answer(QStringLiteral("/leads/bulk-edit"), 200, "{\"updated\":3}");
    }

    // The defaults are the three won customers and a user who is not the owner, so a test of the
    // sharing row has to pass true. The dialog is a child of the fixture's window, and the tests
    // that call this delete it themselves before the window is closed.
    CustomerBulkEditDialog* open(std::vector<Json> customers = threeWon(), bool owner = false)
    {
        auto* dialog = new CustomerBulkEditDialog(*m_api, std::move(customers), owner, m_window.get());
        // QDialog::open() returns at once, unlike exec(), so the test keeps control and can drive
        // the dialog while it is shown.
        dialog->open();
        return dialog;
    }

    // Reads the newest request on the route, so at least one must have arrived: last() on an empty
    // list is not allowed. After a second apply it returns the second body, so a test that
    // compares two has to keep the first.
    [[nodiscard]] Json lastBody() const { return Json::parse(m_routes->sentTo(QStringLiteral("/leads/bulk-edit")).last().body.toStdString()); }

    // The error line after pressing apply when nothing is sent.
    QString refusal(CustomerBulkEditDialog& dialog)
    {
        // The count is taken before the click, so requests sent earlier in the same test do not
        // matter. The two results in angle brackets are no real messages: they make a failing row
        // print whether a request went out or no error line appeared.
        const int before = m_routes->countOf(QStringLiteral("/leads/bulk-edit"));
        dialog.applyButton()->click();
        deliverPosted();
        if (m_routes->countOf(QStringLiteral("/leads/bulk-edit")) != before) return QStringLiteral("<sent>");
        return dialog.errorLine()->isVisible() ? dialog.errorLine()->text() : QStringLiteral("<no error>");
    }

    void shot(CustomerBulkEditDialog& dialog, const QString& name)
    {
        // Waits until nothing in the dialog moves, otherwise two runs could save different
        // pictures. When the wait fails, QVERIFY leaves this helper alone: the test is marked as
        // failed, but its next lines still run.
        QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
        deliverPosted();
        saveShot(dialog, name);
    }

private slots:
    // Qt Test calls this once before the first test. The theme and reduced motion are process-wide
    // settings, so they hold for every dialog opened later.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    // Qt Test runs this after each test and each data row, also when a QVERIFY has returned early
    // and the test's own delete was skipped. It also runs when no window is open any more, as
    // after dialogShot(), so closeDialogWindow() must cope with that.
    void cleanup() { closeDialogWindow(); }

    // Common values start the controls; differing or unknown ones start at the defaults.
    void startValues_data()
    {
        // Each row gives the selection as JSON text, followed by what the controls must show for
        // it before anything is ticked.
        QTest::addColumn<QString>("customers");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("type");
        // Both records agree after trimming, so stage and city are taken over. "Tally" is common
        // too, but the source list does not offer it, so the source starts at "WhatsApp". The 250
        // paise are shown as "2.50" and the stored type "both" by its label.
        QTest::newRow("all won, from tally")
            << "[{'id':'a','stage':'Won','source':'Tally','valuePaise':250,'city':'Surat','businessType':'both'},"
               "{'id':'b','stage':' Won','source':'Tally','valuePaise':250,'city':'Surat ','businessType':'both'}]"
            << "Won" << "WhatsApp" << "2.50" << "Surat" << "Retailer and wholesaler";
        // A value present in one record and missing in the other counts as differing: b has no
        // valuePaise, so the field starts empty although a has 250. Only the source agrees and is
        // kept.
        QTest::newRow("differing")
            << "[{'id':'a','stage':'Won','source':'Phone','valuePaise':250,'city':'Surat','language':'Hindi'},"
               "{'id':'b','stage':'Lost','source':'Phone','city':'Pune','language':'Hindi'}]"
            << "New enquiry" << "Phone" << "" << "" << "Not specified";
        // valuePaise is the text '250' here, not a number, and must not be read as an amount. The
        // row has a single record, so it also covers the singular "1 customer" in the title and on
        // the button.
        QTest::newRow("unknown values") << "[{'id':'a','stage':'Dormant','source':'Fax','valuePaise':'250',"
                                           "'businessType':'agent'}]"
                                        << "New enquiry" << "WhatsApp" << "" << "" << "Not specified";
    }

    void startValues()
    {
        QFETCH(QString, customers);
        QFETCH(QString, stage);
        QFETCH(QString, source);
        QFETCH(QString, value);
        QFETCH(QString, city);
        QFETCH(QString, type);
        openDialogWindow({1400, 900});
        scriptService();
        std::vector<Json> selection;
        // The parsed array lives as long as the loop, and each record is copied into the selection
        // in the order of the text.
        for (const Json& record : jsonLiteral(customers.toUtf8().constData())) selection.push_back(record);
        CustomerBulkEditDialog* dialog = open(selection);
        // value() is an optional, so the expected text is wrapped in the same type. A choice with
        // nothing selected would then fail the comparison instead of passing for an empty text.
        QCOMPARE(dialog->stageChoice()->value(), std::optional<QString>(stage));
        QCOMPARE(dialog->sourceChoice()->value(), std::optional<QString>(source));
        QCOMPARE(dialog->valueField()->text(), value);
        QCOMPARE(dialog->cityField()->text(), city);
        QCOMPARE(dialog->businessTypeChoice()->value(), std::optional<QString>(type));
        // One customer is named in the singular.
        const QString counted = selection.size() == 1 ? QStringLiteral("1 customer")
                                                      : QStringLiteral("%1 customers").arg(selection.size());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Bulk edit ") + counted);
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply to ") + counted);
        QVERIFY(!dialog->sourceChoice()->isEnabled());  // an unticked row takes nothing
        // The list is the same for each row of data: a source found in the customers, such as
        // "Tally" or "Fax", is not added to it.
        QCOMPARE(dialog->sourceChoice()->options(),
                 QStringList({"WhatsApp", "Referral", "Exhibition", "Website", "Phone", "Other"}));
        delete dialog;
    }

    // The whole road: options and staff load, rows ticked, the exact body with ids and versions in
    // the selection's order, busy while the answer is held, then closed with the event raised.
    void appliesTickedRows()
    {
        openDialogWindow({1400, 900});
        scriptService();
        // A held answer is kept back until release() is called for its request. That gives the
        // test time to look at the dialog while it is waiting, and the rest of the test depends on
        // this being set before apply is pressed.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"updated\":3}");
        held.held = true;
        (*m_routes)[QStringLiteral("/leads/bulk-edit")] = held;
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        CustomerBulkEditDialog* dialog = open(threeWon(), true);
        QSignalSpy finished(dialog, &QDialog::finished);
        // The sharing row appears after the staff have loaded, and the staff are asked for after
        // the options, so this one wait covers both.
        QVERIFY(spinUntil([&] { return !dialog->row(BulkRow::sharedWithUserIds)->isHidden(); }, kPatienceMs));
        shot(*dialog, QStringLiteral("customer-bulk-edit-empty-1400"));

        // Each row is ticked before its control is used, because the controls of an unticked row
        // are disabled. Choosing "Lost" is enough to reveal the reason row, which needs no tick of
        // its own here.
        dialog->tick(BulkRow::stage)->click();
        chooseLabel(dialog->stageChoice(), QStringLiteral("Lost"));
        QVERIFY(!dialog->row(BulkRow::lostReason)->isHidden());
        // The spaces around this text, around the city and around the note below are there to be
        // removed: the body must hold "price too high", "Ludhiana" and "Called on Monday".
        dialog->lostReasonField()->setText(QStringLiteral("  price too high "));
        dialog->tick(BulkRow::city)->click();
        dialog->cityField()->setText(QStringLiteral(" Ludhiana "));
        dialog->tick(BulkRow::businessType)->click();
        chooseLabel(dialog->businessTypeChoice(), QStringLiteral("Wholesaler"));
        dialog->tick(BulkRow::followUp)->click();
        dialog->followUpField()->setValue(QStringLiteral("2027-01-15"));
        // takeFollowUp() tells whether the date was taken. It is true here because the row was
        // ticked first; followUpRow() gets false from an unticked row.
        QVERIFY(dialog->state().takeFollowUp(QStringLiteral("2027-01-15")));
        dialog->tick(BulkRow::value)->click();
        // The field is in whole units and the body in paise, so "0.5" must become 'valuePaise':50.
        dialog->valueField()->setText(QStringLiteral("0.5"));
        dialog->tick(BulkRow::notes)->click();
        chooseLabel(dialog->notesModeChoice(), QStringLiteral("Append to existing notes"));
        dialog->notesField()->setText(QStringLiteral(" Called on Monday "));
        dialog->tick(BulkRow::categoryIds)->click();
        // No category is chosen, yet the row is ticked. With "Replace" this is a real instruction,
        // so the body must carry an empty list with the mode 'replace' and not leave the row out.
        chooseLabel(dialog->categoriesModeChoice(), QStringLiteral("Replace existing categories"));
        dialog->tick(BulkRow::sharedWithUserIds)->click();

        // Staff: not owners and not switched off.
        dialog->sharingButton()->click();
        ProfileValueChooser* chooser = shownChooser(*dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Share with selected staff (workspace privacy)"));
        QStringList names;
        for (const QCheckBox* row : chooser->shownRows()) names << row->text();
        // The service lists Ravi before Meena, so this also checks that the chooser does not
        // simply keep the order of the answer.
        QCOMPARE(names, QStringList({"Meena", "Ravi"}));
        chooser->tick(QStringLiteral("u-ravi"), true);
        chooser->applyButton()->click();
        // The chooser hands its result back through the event loop, so the label changes some time
        // after the click and has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->sharingButton()->label(), QStringLiteral("Shared with 1 staff member(s)"), kPatienceMs);
        shot(*dialog, QStringLiteral("customer-bulk-edit-ticked-1400"));

        dialog->applyButton()->click();
        // The click starts the request without waiting for it. Once the service has counted it,
        // the dialog must be in its busy state, and the held answer keeps it there for the checks
        // that follow.
        QVERIFY(spinUntil([&] { return m_routes->countOf(QStringLiteral("/leads/bulk-edit")) == 1; }, kPatienceMs));
        QVERIFY(!dialog->progress()->isHidden());
        QVERIFY(!dialog->applyButton()->isEnabled());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QVERIFY(!dialog->tick(BulkRow::source)->isEnabled());
        QVERIFY(!dialog->cityField()->isEnabled());
        dialog->reject();  // Escape and the close button wait for the answer
        pressEscape(dialog);
        QVERIFY(dialog->isVisible());

        // Read while the answer is still held, so this is what was sent on the first press. The
        // calls to reject() and Escape above must not have changed it.
        const ReceivedRequest request = m_routes->sentTo(QStringLiteral("/leads/bulk-edit")).last();
        QCOMPARE(request.method, QByteArray("PUT"));
        // The ids follow the selection, and 7 appears as '7' both there and as a key of the
        // versions. Each version is that customer's updatedAt. The source was not ticked, so it
        // must be absent, and the unit, text and mode conversions above are all checked in this
        // one comparison.
        QCOMPARE(dumped(lastBody()),
                 dumped(jsonLiteral(
                     "{'ids':['l-2','l-1','7'],'fields':{'stage':'Lost','lostReason':'price too high','city':'Ludhiana',"
                     "'businessType':'wholesaler','followUp':'2027-01-15','valuePaise':50,"
                     "'notes':'Called on Monday','notesMode':'append','categoryIds':[],'categoryIdsMode':'replace',"
                     "'sharedWithUserIds':['u-ravi']},"
                     "'versions':{'l-2':'2026-12-01T10:00:00.000Z','l-1':'2026-12-02T10:00:00.000Z',"
                     "'7':'2026-12-03T10:00:00.000Z'}}")));
        // The request has been received but not answered, so the event must not have been raised
        // yet. It belongs to a successful answer, not to the sending.
        QCOMPARE(changed.count(), 0);

        // release() takes a position in the list of all requests, not one counted per route. The
        // options and staff requests are in that list too, so the loop looks for the position of
        // the bulk edit.
        const auto& all = m_routes->server().requests();
        for (int i = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all.at(i)) == QLatin1String("/leads/bulk-edit")) m_routes->server().release(i);
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(changed.count(), 1);
        delete dialog;
    }

    // Each check stops the apply with its message and sends nothing.
    void validations_data()
    {
        // A script is a list of steps separated by semicolons, each a name with an optional text
        // after a colon. "stage:Lost;lost-reason:   " ticks the stage, chooses "Lost" and enters
        // three spaces as the reason. The steps are carried out by validations().
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing ticked") << "" << "Tick at least one customer field to update.";
        // The reason row is ticked, but its text is blank after trimming, so it does not count as
        // a change. The message is therefore the same as with nothing ticked.
        QTest::newRow("blank lost reason alone") << "lost-reason-row:   " << "Tick at least one customer field to update.";
        QTest::newRow("lost without reason") << "stage:Lost;lost-reason:   " << "Enter a lost reason when stage is Lost.";
        // The reason is given while the stage is "Lost" and the stage is changed afterwards. The
        // row's own tick keeps the reason in play, so the two contradict each other and apply must
        // stop.
        QTest::newRow("reason with another stage")
            << "stage:Lost;lost-reason-row:late;stage:Won"
            << "A lost reason is kept only with the stage Lost. Set Sales stage to Lost, or untick Lost reason.";
        QTest::newRow("date row without a date")
            << "follow-up" << "Pick the next follow-up date, or turn on \u201CClear follow-up date\u201D to remove it.";
        // For the two value rows the message is a beginning: the dialog adds text after it, and
        // validations() checks that something follows.
        QTest::newRow("letters as value") << "value:12a" << "Invalid value: ";
        QTest::newRow("negative value") << "value:-4" << "Invalid value: ";
    }

    void validations()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        openDialogWindow({1400, 900});
        scriptService();
        CustomerBulkEditDialog* dialog = open();
        // Empty parts are skipped, so the empty script of the first row performs no step. A step
        // name without a branch below is passed over silently, so a new name needs its own branch.
        for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString what = step.section(QLatin1Char(':'), 0, 0);
            // Takes everything after the first colon, with spaces kept, so the blank reasons reach
            // the field as typed. A step without a colon, such as "follow-up", gives an empty
            // text.
            const QString text = step.section(QLatin1Char(':'), 1);
            if (what == QLatin1String("stage")) {
                // A click flips the tick. In "stage:Lost;lost-reason-row:late;stage:Won" the
                // second stage step would untick the row without this check.
                if (!dialog->tick(BulkRow::stage)->isChecked()) dialog->tick(BulkRow::stage)->click();
                chooseLabel(dialog->stageChoice(), text);
            } else if (what == QLatin1String("lost-reason")) {
                dialog->lostReasonField()->setText(text);
            } else if (what == QLatin1String("lost-reason-row")) {
                // The tick is set through the dialog's state and not by a click, because the
                // reason row is hidden as long as neither the stage "Lost" nor its own tick shows
                // it.
                dialog->state().toggle(BulkRow::lostReason, true);
                dialog->lostReasonField()->setText(text);
            } else if (what == QLatin1String("follow-up")) {
                dialog->tick(BulkRow::followUp)->click();
            } else if (what == QLatin1String("value")) {
                dialog->tick(BulkRow::value)->click();
                dialog->valueField()->setText(text);
            }
        }
        const QString shown = refusal(*dialog);
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
        if (message == QLatin1String("Invalid value: ")) QVERIFY(shown.size() > message.size());
        QVERIFY(dialog->isVisible());
        // A failed check must leave the dialog ready for another try, not in the busy state that
        // follows a sent request.
        QVERIFY(dialog->applyButton()->isEnabled());
        delete dialog;
    }

    // Follow-up: a picked date, or "Clear follow-up date" alone; a date from an unticked row is not taken.
    void followUpRow()
    {
        openDialogWindow({1400, 900});
        scriptService();
        CustomerBulkEditDialog* dialog = open();
        // The row is not ticked, so the date is turned down and the state keeps no date. Otherwise
        // a date could be sent for a row the user never chose.
        QVERIFY(!dialog->state().takeFollowUp(QStringLiteral("2027-02-01")));
        QCOMPARE(dialog->state().followUp, std::nullopt);
        QVERIFY(dialog->followUpField()->isEnabled());  // the picker still opens
        QVERIFY(!dialog->clearFollowUpBox()->isEnabled());

        dialog->tick(BulkRow::followUp)->click();
        QVERIFY(dialog->clearFollowUpBox()->isEnabled());
        dialog->clearFollowUpBox()->click();
        // Clearing and picking exclude each other, so the picker goes away when the box is ticked.
        QVERIFY(dialog->followUpField()->isHidden());
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // The whole of the fields is compared, so this also proves that no followUp key goes out
        // beside clearFollowUp.
        QCOMPARE(dumped(lastBody().at("fields")), QStringLiteral("{\"clearFollowUp\":true}"));
        delete dialog;
    }

    // Lost reason row: shown with "Lost" or its own tick; it alone may go when all are lost already.
    void lostReasonRow()
    {
        openDialogWindow({1400, 900});
        scriptService();
        std::vector<Json> lost = {jsonLiteral("{'id':'a','stage':'Lost','lostReason':'no stock','updatedAt':'t1'}"),
                                  jsonLiteral("{'id':'b','stage':'Lost','lostReason':'no stock','updatedAt':'t2'}")};
        CustomerBulkEditDialog* dialog = open(lost);
        // All selected customers are lost already, but the stage row is not ticked, so the reason
        // row stays hidden. Its field still starts with the reason they share.
        QVERIFY(dialog->row(BulkRow::lostReason)->isHidden());
        QCOMPARE(dialog->lostReasonField()->text(), QStringLiteral("no stock"));
        dialog->tick(BulkRow::stage)->click();
        QVERIFY(!dialog->row(BulkRow::lostReason)->isHidden());  // common stage Lost
        // The order counts: the reason row gets its own tick while the stage row shows it, and the
        // stage is unticked after that. What keeps the row visible then is its own tick alone.
        dialog->tick(BulkRow::lostReason)->click();
        dialog->tick(BulkRow::stage)->click();
        QVERIFY(!dialog->row(BulkRow::lostReason)->isHidden());  // its own tick keeps it
        dialog->lostReasonField()->setText(QStringLiteral(" went elsewhere "));
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // No stage goes out. A reason without a ticked stage is accepted here because each
        // selected customer already has the stage "Lost".
        QCOMPARE(dumped(lastBody().at("fields")), QStringLiteral("{\"lostReason\":\"went elsewhere\"}"));
        delete dialog;
    }

    // Lists and choosers: chosen labels on the buttons, the brands from the groups once each,
    // and the city suggestions with the workspace's cities at most 25.
    void choosersAndCities()
    {
        openDialogWindow({1400, 900});
        scriptService();
        CustomerBulkEditDialog* dialog = open();
        QCOMPARE(dialog->categoriesButton()->label(), QStringLiteral("Choose categories"));
        QCOMPARE(dialog->brandsButton()->label(), QStringLiteral("Choose preferred brands"));
        QVERIFY(!dialog->categoriesButton()->isEnabled());
        QVERIFY(!dialog->categoriesModeChoice()->isEnabled());
        // The lists come from the service after the dialog is shown, so the choosers have nothing
        // to offer before this point.
        QVERIFY(spinUntil([&] { return !dialog->state().options().categories.empty(); }, kPatienceMs));
        // The suggestions follow the text in the field, which starts with the common city "Surat",
        // so one entry remains.
        QCOMPARE(dialog->shownCitySuggestions(), QStringList({"Surat"}));

        dialog->tick(BulkRow::city)->click();
        dialog->cityField()->setText(QString());
        // An empty text matches every city, and the list is cut at 25.
        QCOMPARE(dialog->shownCitySuggestions().size(), 25);
        dialog->cityField()->setText(QStringLiteral("AGR"));
        // The match ignores case and looks inside the name: "AGR" is found in "Prayagraj". "Agra"
        // is built in and "agra" comes from the workspace; they differ in case, so both are
        // listed.
        QCOMPARE(dialog->shownCitySuggestions(), QStringList({"Agra", "Prayagraj", "agra"}));
        dialog->cityField()->setText(QStringLiteral("lud"));
        QCOMPARE(dialog->shownCitySuggestions(), QStringList({"Ludhiana"}));

        dialog->tick(BulkRow::categoryIds)->click();
        dialog->categoriesButton()->click();
        ProfileValueChooser* chooser = shownChooser(*dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Deals in categories"));
        QVERIFY(!chooser->createRow()->isVisible());
        chooser->searchEdit()->setText(QStringLiteral("Sportswear"));
        QVERIFY(chooser->createRow()->isHidden());  // no creation here
        chooser->searchEdit()->clear();
        chooser->tick(QStringLiteral("c-men"), true);
        chooser->tick(QStringLiteral("c-kids"), true);
        chooser->applyButton()->click();
        // The button shows the labels of the chosen categories, while the body checked at the end
        // carries their ids.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->categoriesButton()->label(), QStringLiteral("Menswear, Kidswear"), kPatienceMs);

        dialog->tick(BulkRow::preferredBrands)->click();
        dialog->brandsButton()->click();
        chooser = shownChooser(*dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Preferred brands / groups"));
        // The three groups hold "Zari" twice, so two names remain.
        QCOMPARE(int(chooser->shownRows().size()), 2);
        chooser->tick(QStringLiteral("Zari"), true);
        chooser->cancelButton()->click();  // nothing returned changes nothing
        QTRY_VERIFY_WITH_TIMEOUT(!chooser->isVisible(), kPatienceMs);
        QCOMPARE(dialog->brandsButton()->label(), QStringLiteral("Choose preferred brands"));

        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // The city goes out as typed, "lud", so it need not be one of the suggestions. The brand
        // chooser was cancelled but its row is still ticked, so an empty list is sent, and both
        // lists use 'add', the mode they start with.
        QCOMPARE(dumped(lastBody().at("fields")),
                 dumped(jsonLiteral("{'city':'lud','categoryIds':['c-men','c-kids'],'categoryIdsMode':'add',"
                                    "'preferredBrands':[],'preferredBrandsMode':'add'}")));
        delete dialog;
    }

    // Sharing is the owner's: never for others, and only with staff to name.
    void sharingForOwnerOnly_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("team");
        QTest::addColumn<bool>("shown");
        QTest::newRow("teammate") << false << kTeam << false;
        QTest::newRow("owner with staff") << true << kTeam << true;
        // The staff may come as a bare array instead of under 'users'. Zoya has no active key and
        // counts as active.
        QTest::newRow("owner with a bare list") << true << "[{'id':'u-9','name':'Zoya','role':'sales'}]" << true;
        // One person is the owner and the other is switched off, so nobody is left to share with
        // and the row stays hidden even for the owner.
        QTest::newRow("owner alone") << true << "{'users':[{'id':'u-own','role':'owner'},{'id':'x','active':false}]}"
                                     << false;
        // The empty text is a mark for sharingForOwnerOnly(), which answers such a row with a 403
        // instead of a list.
        QTest::newRow("team refused") << true << "" << false;
    }

    void sharingForOwnerOnly()
    {
        QFETCH(bool, owner);
        QFETCH(QString, team);
        QFETCH(bool, shown);
        openDialogWindow({1400, 900});
        scriptService();
        // Replaces the answer set by scriptService() just above, so it has to come after that call
        // and before the dialog is opened.
        if (team.isEmpty()) m_routes->answer(QStringLiteral("/team"), 403, "{\"error\":\"Owner only.\"}");
        else m_routes->answer(QStringLiteral("/team"), 200, jsonBody(jsonLiteral(team.toUtf8().constData())));
        CustomerBulkEditDialog* dialog = open(threeWon(), owner);
        QVERIFY(spinUntil([&] { return !dialog->state().options().categories.empty(); }, kPatienceMs));
        deliverPosted();
        QCOMPARE(!dialog->row(BulkRow::sharedWithUserIds)->isHidden(), shown);
        // For a teammate the staff list is not even requested; hiding the row alone would not
        // pass.
        QCOMPARE(m_routes->countOf(QStringLiteral("/team")), owner ? 1 : 0);
        // Even a tick from elsewhere sends no sharing for a teammate.
        dialog->state().toggle(BulkRow::sharedWithUserIds, true);
        // Gives the body something to send for a teammate. Without it nothing would count as
        // ticked, apply would stop with its message and finished would not be raised.
        dialog->state().toggle(BulkRow::language, true);
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // Compared with owner, not with shown: what decides about sending is ownership. For "owner
        // alone" and "team refused" the row is hidden, yet a tick set through the state still goes
        // out.
        QCOMPARE(lastBody().at("fields").contains("sharedWithUserIds"), owner);
        delete dialog;
    }

    // Options that fail to load are silent: built-in cities, empty choosers, no sharing.
    void optionsFailureIsSilent()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QStringLiteral("/customer-profile/options"), 500, "{\"error\":\"Down.\"}");
        m_routes->answer(QStringLiteral("/team"), 200, jsonBody(jsonLiteral(kTeam)));
        CustomerBulkEditDialog* dialog = open(threeWon(), true);
        // A failure changes nothing in the dialog that could be waited for, so the test waits for
        // the request itself and then lets the posted events through.
        QVERIFY(spinUntil([&] { return m_routes->countOf(QStringLiteral("/customer-profile/options")) == 1; },
                          kPatienceMs));
        deliverPosted();
        // The dialog belongs to an owner and "/team" has a good answer, but the staff are asked
        // for only after the options have loaded, so no request is made.
        QCOMPARE(m_routes->countOf(QStringLiteral("/team")), 0);
        QVERIFY(dialog->errorLine()->isHidden());
        QVERIFY(dialog->row(BulkRow::sharedWithUserIds)->isHidden());
        dialog->cityField()->setText(QString());
        // Without the workspace's cities the built-in list still fills all 25 places, beginning
        // with "Agra".
        QCOMPARE(dialog->shownCitySuggestions().size(), 25);
        QCOMPARE(dialog->shownCitySuggestions().first(), QStringLiteral("Agra"));
        delete dialog;
    }

    // Against the stand-in: the workspace's options and team fill the choosers and the sharing row.
    void optionsFromTheStandIn()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        // The test fetches options and staff itself and reads them with the same functions the
        // application has, so it compares against what the demo service holds now and not against
        // fixed figures.
        const auto options = settle(demo.api().call(QStringLiteral("/customer-profile/options")));
        QVERIFY(options.ok());
        const ProfileOptions expected = ProfileOptions::read(*options.value);
        const auto team = settle(demo.api().call(QStringLiteral("/team")));
        QVERIFY(team.ok());
        const bool staffExpected = !sharingStaff(*team.value).empty();
        QVERIFY(staffExpected);  // the demo has staff besides its owners

        // This dialog works with the demo's API and not the fixture's, so it gets a window of its
        // own. The window is declared after the demo and is destroyed first: if a check returns
        // early, the dialog goes with its window while the API it uses still exists.
        QWidget window;
        window.resize(1400, 900);
        window.show();
        auto* dialog = new CustomerBulkEditDialog(demo.api(), threeWon(), true, &window);
        dialog->open();
        QVERIFY(spinUntil([&] { return !dialog->state().options().categories.empty(); }, kPatienceMs));
        QCOMPARE(int(dialog->state().options().categories.size()), int(expected.categories.size()));
        QCOMPARE(dialog->state().options().groups, expected.groups);
        QCOMPARE(!dialog->row(BulkRow::sharedWithUserIds)->isHidden(), staffExpected);
        // The demo may have no cities, and first() on an empty list is not allowed.
        if (!expected.cities.isEmpty()) {
            dialog->cityField()->setText(expected.cities.first());
            QVERIFY(dialog->shownCitySuggestions().contains(expected.cities.first()));
        }
        delete dialog;
    }

    // A refusal (a stale customer) shows the service's text and keeps every tick and value; the
    // retry goes out with the same body.
    void refusalKeepsValues()
    {
        openDialogWindow({800, 900});
        scriptService();
        Json stale = Json::object();
        stale["error"] = kStale;
        // A 409 stands for the stale version. The dialog must show the service's own text and come
        // back from its busy state with everything as it was.
        m_routes->answer(QStringLiteral("/leads/bulk-edit"), 409, jsonBody(stale));
        QSignalSpy changed(m_api.get(), &SalesApi::workspaceChanges);
        CustomerBulkEditDialog* dialog = open();
        dialog->tick(BulkRow::interest)->click();
        dialog->interestField()->setText(QStringLiteral("Cotton kurtas"));
        dialog->tick(BulkRow::source)->click();
        chooseLabel(dialog->sourceChoice(), QStringLiteral("Exhibition"));
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return dialog->errorLine()->isVisible(); }, kPatienceMs));
        QCOMPARE(dialog->errorLine()->text(), QString::fromLatin1(kStale));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->tick(BulkRow::interest)->isChecked());
        QCOMPARE(dialog->interestField()->text(), QStringLiteral("Cotton kurtas"));
        QCOMPARE(dialog->sourceChoice()->value(), std::optional<QString>(QStringLiteral("Exhibition")));
        QVERIFY(dialog->applyButton()->isEnabled());
        QVERIFY(dialog->interestField()->isEnabled());
        // Nothing was saved, so the rest of the application must not be told of a change.
        QCOMPARE(changed.count(), 0);
        dialog->bodyArea()->verticalScrollBar()->setValue(0);
        shot(*dialog, QStringLiteral("customer-bulk-edit-error-800"));
        // Kept before the retry, because lastBody() reads the newest request and would return the
        // second one afterwards.
        const Json first = lastBody();

        // The answer is empty, without an "updated" count, and must still be taken as success: the
        // dialog closes and the event is raised once.
        m_routes->answer(QStringLiteral("/leads/bulk-edit"), 200, "{}");
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(dumped(lastBody()), dumped(first));
        QCOMPARE(changed.count(), 1);
        delete dialog;
    }

    // Neither an outside click nor Escape closes a dialog with entered values; "Cancel" does.
    void dismissal()
    {
        openDialogWindow({1400, 900});
        scriptService();
        // Here the dialog is opened the way the application does it. The opener hands back a
        // result that completes later, so the dialog has to be found among the window's children.
        auto result = track(openCustomerBulkEditDialog(m_window.get(), *m_api, threeWon(), false));
        CustomerBulkEditDialog* dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = m_window->findChild<CustomerBulkEditDialog*>()) != nullptr; },
                          kPatienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The click is sent to the dialog widget near its top left corner, away from the controls.
        // It needs the dialog to be on screen, hence the wait above.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        deliverPosted();
        QVERIFY(dialog->isVisible());
        // The tick gives the dialog something to lose before Escape is pressed.
        dialog->tick(BulkRow::interest)->click();
        pressEscape(dialog);
        deliverPosted();
        QVERIFY(dialog->isVisible());
        QVERIFY(!result->done);
        dialog->cancelButton()->click();
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        // Two levels: the outer value says that the opener finished, the empty inner one that the
        // user cancelled. An apply gives an inner list, even if that list is short.
        QVERIFY(result->value.has_value() && !result->value->has_value());
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads/bulk-edit")), 0);

        // The opener's result after an apply: the customers as the answer lists them saved.
        m_routes->answer(QStringLiteral("/leads/bulk-edit"), 200,
                         "{\"updated\":3,\"leads\":[{\"id\":\"l-2\",\"updatedAt\":\"2026-12-09T10:00:00.000Z\"}]}");
        auto saved = track(openCustomerBulkEditDialog(m_window.get(), *m_api, threeWon(), false));
        // Waits for a visible dialog, not just any child, because the cancelled one may still be
        // among the window's children for a moment.
        QVERIFY(spinUntil([&] {
            dialog = m_window->findChild<CustomerBulkEditDialog*>();
            return dialog && dialog->isVisible();
        }, kPatienceMs));
        dialog->tick(BulkRow::language)->click();
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return saved->done; }, kPatienceMs));
        QVERIFY(saved->value.has_value() && saved->value->has_value());
        // Three customers were selected, but the answer lists one. The result holds what the
        // service returned and is not filled up from the selection.
        QCOMPARE(int((*saved->value)->size()), 1);
        QCOMPARE(dumped((*saved->value)->front()), QStringLiteral("{\"id\":\"l-2\",\"updatedAt\":\"2026-12-09T10:00:00.000Z\"}"));
        // Nothing was chosen in the language row. The tick alone sends the value the control
        // starts with.
        QCOMPARE(dumped(lastBody().at("fields")), QStringLiteral("{\"language\":\"English\"}"));
    }

    // Custom fields go by their own ticks, null when left empty.
    void customFieldsByTick()
    {
        openDialogWindow({800, 900});
        scriptService();
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200,
                         jsonBody(jsonLiteral("{'customFields':[{'key':'tier','label':'Tier','target':'customer'},"
                                              "{'key':'route','label':'Route','target':'customer','sortOrder':200},"
                                              "{'key':'season','label':'Season','target':'article'}]}")));
        // The definitions are loaded into the API before the dialog is opened, because the custom
        // fields block takes them from there.
        QVERIFY(settle(m_api->loadQuarnRuntime()).ok());
        CustomerBulkEditDialog* dialog = open();
        QuarnCustomFieldsEditor* block = dialog->customFields();
        QVERIFY(spinUntil([&] { return block->loaded(); }, kPatienceMs));
        // Two of the three definitions are for customers; "season" has the target 'article' and is
        // left out.
        QCOMPARE(int(block->definitions().size()), 2);
        // Looks the box up by name each time instead of keeping a pointer, and may return null.
        // The wait after the click allows for a block that builds its rows anew.
        const auto tickOf = [&](const char* key) {
            return block->findChild<QCheckBox*>(QStringLiteral("tick:") + QString::fromLatin1(key));
        };
        QVERIFY(tickOf("route"));
        tickOf("route")->click();
        QVERIFY(spinUntil([&] { return tickOf("route") && tickOf("route")->isChecked(); }, kPatienceMs));
        QVERIFY(dialog->state().changed());
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        // "route" was ticked and left empty, so it goes out as null. "tier" was not ticked, so it
        // must be absent, because null for it would be a change too.
        QCOMPARE(dumped(lastBody().at("fields")), QStringLiteral("{\"customFields\":{\"route\":null}}"));
        delete dialog;
    }

    // Pictures at both widths: empty, ticked with the owner's sharing, and the error foot.
    void dialogShot()
    {
        for (const int width : {1400, 800}) {
            openDialogWindow({width, 900});
            scriptService();
            CustomerBulkEditDialog* dialog = open(threeWon(), true);
            QVERIFY(spinUntil([&] { return !dialog->row(BulkRow::sharedWithUserIds)->isHidden(); }, kPatienceMs));
            shot(*dialog, QStringLiteral("customer-bulk-edit-empty-%1").arg(width));
            for (const char* row : {BulkRow::stage, BulkRow::city, BulkRow::followUp, BulkRow::notes,
                                    BulkRow::categoryIds, BulkRow::sharedWithUserIds})
                dialog->tick(QString::fromLatin1(row))->click();
            chooseLabel(dialog->stageChoice(), QStringLiteral("Lost"));
            // "c-gone" is in none of the loaded options, so the picture also shows how the button
            // treats a chosen category without a known label.
            dialog->state().categories = {QStringLiteral("c-men"), QStringLiteral("c-kids"), QStringLiteral("c-gone")};
            dialog->state().toggle(BulkRow::categoryIds, true);
            dialog->applyButton()->click();  // the lost reason is missing
            // Checked directly after the click without waiting: the validation runs within it and
            // no request is made.
            QVERIFY(dialog->errorLine()->isVisible());
            shot(*dialog, QStringLiteral("customer-bulk-edit-ticked-%1").arg(width));
            dialog->bodyArea()->verticalScrollBar()->setValue(dialog->bodyArea()->verticalScrollBar()->maximum());
            shot(*dialog, QStringLiteral("customer-bulk-edit-ticked-end-%1").arg(width));
            delete dialog;
            // The loop opens a second window at the other width, so the first is closed here and
            // not left to cleanup(), which runs once after the whole test. The dialog is deleted
            // before its parent window goes.
            closeDialogWindow();
        }
    }
};

// Provides main() with a QApplication and runs the private slots. The class with Q_OBJECT is
// declared in a source file, so its moc output has to be included after it; without that the
// program does not link.
QTEST_MAIN(TestCustomerBulkEdit)
#include "test_customer_bulk_edit.moc"
