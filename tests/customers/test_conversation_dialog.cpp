// The conversation dialog as a real dialog over a scripted service: what it shows of the customer
// and its history, the logged conversation's exact body with its kept request id, the suggested
// message, permissions, dismissal guards, the road to the customer editor, and pictures.
#include "api/sales_api.h"
#include "customers/conversation_dialog.h"
#include "customers/customer_dialogs_registration.h"
#include "customers/lead_editor.h"
#include "kit/kit_date.h"
#include "kit/kit_forms.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "test_customer_tools_support.h"
#include "support/test_kit_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The contact is padded with blanks, and the value is in paise: 1500000 is ₹15,000.00.
constexpr auto kLead = "{'id':'l-7','company':'Asha Textiles','contact':' Asha ','city':'Surat','stage':'Qualified',"
                       "'valuePaise':1500000,'phone':'98100 00001','secondaryPhone':'98100 00002',"
                       "'businessType':'retailer','interest':'Banarasi sarees, 40 pieces','notes':'Prefers mornings',"
                       "'followUp':'2027-01-09','updatedAt':'v1'}";
// The second entry's time holds only a year and a month, to be shown as it stands.
constexpr auto kHistory = "[{'author':'Ravi','at':'2026-12-30T10:15:00.000Z','note':'Sent the new catalogue.'},"
                          "{'author':'Meena','at':'2026-12','note':'First call.'}]";

// Builds a new vector on each call, because a dialog takes its entries over by move.
std::vector<Json> history()
{
    std::vector<Json> entries;
    for (const Json& entry : jsonLiteral(kHistory)) entries.push_back(entry);
    return entries;
}

// Lists the tags in the order findChildren() meets them, so a comparison also checks their order.
QStringList tagTexts(ConversationDialog* dialog)
{
    QStringList texts;
    for (Tag* shown : dialog->tagRow()->findChildren<Tag*>()) texts << shown->text();
    return texts;
}

}  // namespace

// Tests open a fixture window, script the routes and then show a dialog over it through open(), or
// through the registered section dialogs in editsCustomer(). Answers that are held keep a request
// under way, so the busy state can be examined before release() lets it finish.
class TestConversationDialog : public DialogFixture
{
    Q_OBJECT

    ConversationDialog* open(const char* lead = kLead, std::vector<Json> entries = history())
    {
        // The window is the dialog's parent, so a dialog that a test does not delete goes with the
        // window in cleanup(). QDialog::open() returns at once, which lets the test drive the
        // dialog from here.
        auto* dialog = new ConversationDialog(*m_api, jsonLiteral(lead), std::move(entries), m_window.get());
        dialog->open();
        return dialog;
    }

    // Only requests for lead l-7, the id in kLead, are counted.
    [[nodiscard]] QList<ReceivedRequest> activities() const
    {
        return m_routes->sentTo(QStringLiteral("/leads/l-7/activities"));
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Turned on once, before the first dialog is shown, so it holds for every test here.
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup() { closeDialogWindow(); }

    void showsCustomerAndHistory()
    {
        openDialogWindow({1400, 1000});
        ConversationDialog* dialog = open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Asha Textiles"));
        // The contact's blanks are trimmed before it is joined to the city.
        QCOMPARE(dialog->subtitleLabel()->text(), QStringLiteral("Asha · Surat"));
        QCOMPARE(tagTexts(dialog), QStringList({"Qualified", "₹15,000.00", "Primary: 98100 00001",
                                                "Secondary: 98100 00002", "retailer"}));
        QCOMPARE(dialog->interestHeading()->text(), QStringLiteral("Banarasi sarees, 40 pieces"));
        QCOMPARE(dialog->followUpField()->value(), std::optional<QString>("2027-01-09"));
        QCOMPARE(dialog->languageChoice()->value(), std::optional<QString>("English"));
        QCOMPARE(dialog->historyLines().size(), 2);
        // Only the date part of the full timestamp is shown; the shorter "2026-12" below has
        // nothing to cut and stays whole.
        QCOMPARE(dialog->historyLines().at(0)->text(), QStringLiteral("Ravi · 2026-12-30"));
        QCOMPARE(dialog->historyLines().at(1)->text(), QStringLiteral("Meena · 2026-12"));
        QVERIFY(dialog->editButton());
        // No draft has been asked for, so the suggestion panel exists but is hidden.
        QVERIFY(dialog->suggestionPanel()->isHidden());
        dialogShot(*dialog, QStringLiteral("conversation-history-1400"));
        delete dialog;

        // A record with hardly any fields: no contact, city, phones, stage, value or history.
        ConversationDialog* bare = open("{'id':'l-8','company':'Bindu','businessType':'unspecified'}", {});
        // With neither contact nor city there may be no subtitle label at all, so the pointer is
        // checked first; a label with empty text is accepted too.
        QCOMPARE(bare->subtitleLabel() ? bare->subtitleLabel()->text() : QString(), QString());
        // A missing value still gives a tag of ₹0.00, while the missing stage and phones and the
        // business type "unspecified" give none.
        QCOMPARE(tagTexts(bare), QStringList({"₹0.00"}));
        // Without an interest the heading falls back to a general text.
        QCOMPARE(bare->interestHeading()->text(), QStringLiteral("Product requirements"));
        QVERIFY(bare->historyLines().isEmpty());
        QCOMPARE(bare->followUpField()->value(), std::nullopt);
        delete bare;
    }

    // An empty note sends nothing; a logged one sends the trimmed note, the date (null when cleared)
    // and a request id kept across a retry after a lost answer.
    void logsConversation()
    {
        openDialogWindow({800, 900});
        (*m_routes)[QStringLiteral("/leads/l-7/activities")] = ScriptedAnswer::closed();
        ConversationDialog* dialog = open();
        QSignalSpy finished(dialog, &QDialog::finished);
        // Blanks alone count as an empty note.
        dialog->noteField()->setText(QStringLiteral("   "));
        dialog->logButton()->click();
        // Lets posted events run, so that a request sent by mistake would have a chance to start
        // before the count is checked.
        deliverPosted();
        QCOMPARE(dialog->failureLine()->text(), QStringLiteral("Add a conversation note first."));
        QVERIFY(!dialog->state().busy());
        QCOMPARE(activities().size(), 0);

        dialog->noteField()->setText(QStringLiteral("  Wants 40 pieces by Friday "));
        // The field and the state's follow-up are both cleared, and the body must then carry null
        // rather than leave the date out.
        dialog->followUpField()->setValue(std::nullopt);
        dialog->state().followUp.reset();
        dialog->logButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(activities().size(), 1, kPatienceMs);
        // The connection is closed without an answer, so the attempt ends with the failure shown,
        // the dialog open and not busy.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->state().busy() && dialog->failureLine()->isVisible(), kPatienceMs);
        QCOMPARE(finished.count(), 0);
        // The note stays as it was typed; trimming applies only to what is sent.
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("  Wants 40 pieces by Friday "));
        const Json first = Json::parse(activities().first().body.toStdString());
        const std::string id = first.at("requestId").get<std::string>();
        // The id is not known beforehand, so it is read from the body and put back into the
        // expected text. Comparing the whole body fixes the order of the fields and rules out
        // extra ones.
        QCOMPARE(QString::fromUtf8(activities().first().body),
                 QStringLiteral("{\"note\":\"Wants 40 pieces by Friday\",\"nextFollowUp\":null,\"requestId\":\"")
                     + QString::fromStdString(id) + QStringLiteral("\"}"));

        // The route now answers, and the second click changes nothing in the form, so it is a
        // plain retry.
        m_routes->answer(QStringLiteral("/leads/l-7/activities"), 200, "{\"ok\":true}");
        dialog->logButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // The same id on both attempts lets a service that did record the first one recognise the
        // second as a repeat.
        QCOMPARE(Json::parse(activities().at(1).body.toStdString()).at("requestId").get<std::string>(), id);
    }

    // A quick macro fills an empty note, and goes on a line of its own after a written one.
    void macrosFillTheNote()
    {
        openDialogWindow({1400, 1000});
        // The second macro has no template at all, which is the empty case clicked last.
        m_routes->answer(QStringLiteral("/quarn/runtime"), 200,
                         R"({"macros":[{"key":"visit","label":"Visit planned","scope":"Follow-up","template":"Visit planned on {{date}}."},
                                       {"key":"blank","label":"Blank","scope":"All"}]})");
        m_api->setSessionCookie(QStringLiteral("nabru_session=s1"));
        ConversationDialog* dialog = open();
        // The chips appear only after the runtime answer is in, so the test waits for both instead
        // of looking straight after opening.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->findChildren<QPushButton*>(QStringLiteral("quarn-macro")).size(), 2, kPatienceMs);
        const auto chips = dialog->findChildren<QPushButton*>(QStringLiteral("quarn-macro"));
        chips[0]->click();
        // The {{date}} placeholder goes into the note as it is, not filled in.
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("Visit planned on {{date}}."));
        chips[0]->click();
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("Visit planned on {{date}}.\nVisit planned on {{date}}."));
        // An empty template adds only the line break.
        chips[1]->click();
        QCOMPARE(dialog->noteField()->text(), QStringLiteral("Visit planned on {{date}}.\nVisit planned on {{date}}.\n"));
        // The state must follow what a macro writes, not only what is typed.
        QCOMPARE(dialog->state().note, dialog->noteField()->text());
        dialogShot(*dialog, QStringLiteral("conversation-macros-1400"));
        delete dialog;
    }

    // The draft request: language and id sent, the answer shown; a failed one keeps the earlier
    // suggestion and shows its text; both buttons wait while one runs.
    void preparesDraft()
    {
        openDialogWindow({1400, 1000});
        // Held back, so that the buttons can be looked at while the request is running.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"text\":\"Namaste Asha ji, the new Banarasi range is ready.\","
                                                        "\"label\":\"Suggested WhatsApp message\"}");
        held.held = true;
        (*m_routes)[QStringLiteral("/assistant/draft")] = held;
        ConversationDialog* dialog = open();
        chooseLabel(dialog->languageChoice(), QStringLiteral("Hinglish"));
        dialog->draftButton()->click();
        // The draft is the first request this server gets, which is why release(0) further down
        // lets go of it.
        QVERIFY(m_routes->server().waitForRequests(1));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().busy(), kPatienceMs);
        QVERIFY(!dialog->draftButton()->isEnabled());
        QVERIFY(!dialog->logButton()->isEnabled());
        // The log button shows the working text even though it is the draft that runs: both share
        // one busy state.
        QCOMPARE(dialog->logButton()->text(), QStringLiteral("Working…"));
        // Editing the customer does not wait for the draft.
        QVERIFY(dialog->editButton()->isEnabled());
        // The body names the language chosen above, not the "English" a new dialog starts with.
        QCOMPARE(QString::fromUtf8(m_routes->server().last().body), QStringLiteral(R"({"leadId":"l-7","language":"Hinglish"})"));
        m_routes->server().release(0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->suggestionPanel()->isHidden(), kPatienceMs);
        QCOMPARE(dialog->suggestionText()->text(), QStringLiteral("Namaste Asha ji, the new Banarasi range is ready."));
        QCOMPARE(dialog->suggestionLabel()->text(), QStringLiteral("Suggested WhatsApp message"));
        QVERIFY(dialog->logButton()->isEnabled());

        dialog->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Namaste Asha ji, the new Banarasi range is ready."));
        // The toast belongs to the dialog's own queue, so it is looked up through the dialog and
        // not the window.
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(dialog)->current(), QStringLiteral("Draft copied."), kPatienceMs);

        // From here the same route fails, while the first suggestion is still on show.
        m_routes->answer(QStringLiteral("/assistant/draft"), 503, "{\"error\":\"The assistant is busy.\"}");
        dialog->draftButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->failureLine()->isVisible(), kPatienceMs);
        QCOMPARE(dialog->failureLine()->text(), QStringLiteral("The assistant is busy."));
        QCOMPARE(dialog->suggestionText()->text(), QStringLiteral("Namaste Asha ji, the new Banarasi range is ready."));
        QVERIFY(!dialog->suggestionPanel()->isHidden());
        dialogShot(*dialog, QStringLiteral("conversation-draft-failure-1400"));
        delete dialog;

        // The window is replaced by a narrower one for the last picture. The dialog opened on it
        // is not deleted here; cleanup() closes its window.
        closeDialogWindow();
        openDialogWindow({800, 1000});
        ConversationDialog* narrow = open();
        dialogShot(*narrow, QStringLiteral("conversation-history-800"));
    }

    void permissions_data()
    {
        // `held` is a JSON list of permission keys. Each row after the first leaves one out, which
        // shows that "crm.followup" governs logging, "ai.use" the draft and "crm.edit" editing,
        // each without touching the other two.
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<bool>("edit");
        QTest::newRow("all") << R"(["crm.followup","ai.use","crm.edit"])" << true << true << true;
        QTest::newRow("no assistant") << R"(["crm.followup","crm.edit"])" << true << false << true;
        QTest::newRow("no follow-up") << R"(["ai.use","crm.edit"])" << false << true << true;
        QTest::newRow("no edit") << R"(["crm.followup","ai.use"])" << true << true << false;
    }

    void permissions()
    {
        QFETCH(QString, held);
        QFETCH(bool, log);
        QFETCH(bool, draft);
        QFETCH(bool, edit);
        openDialogWindow({1400, 1000});
        // The access has to be in place before the dialog is opened, since the buttons are checked
        // right after that.
        QVERIFY(scriptTeammateAccess(*m_routes, *m_api, held.toUtf8().constData()));
        ConversationDialog* dialog = open();
        // Logging and drafting stay visible but disabled without their permission. The edit button
        // is not there at all, so its pointer is null.
        QCOMPARE(dialog->logButton()->isEnabled(), log);
        QCOMPARE(dialog->draftButton()->isEnabled(), draft);
        QCOMPARE(dialog->editButton() != nullptr, edit);
    }

    // Nothing entered: an outside click closes with no result. A typed note or a request under way:
    // neither an outside click nor Escape closes it, and the close button waits for the request.
    void dismissal()
    {
        openDialogWindow({1400, 1000});
        ConversationDialog* untouched = open();
        QSignalSpy closed(untouched, &QDialog::finished);
        clickOutside(untouched);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kPatienceMs);
        QCOMPARE(closed.first().first().toInt(), int(QDialog::Rejected));
        // Closing does not delete the dialog here, so the test does it before opening the next
        // one.
        delete untouched;

        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        (*m_routes)[QStringLiteral("/leads/l-7/activities")] = held;
        ConversationDialog* dialog = open();
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->noteField()->setText(QStringLiteral("Called"));
        // The note alone has to block both ways out; no request is running yet.
        clickOutside(dialog);
        pressEscape(dialog);
        // Gives a wrongly posted close time to arrive before the count is read.
        deliverPosted();
        QCOMPARE(finished.count(), 0);
        dialog->logButton()->click();
        QVERIFY(m_routes->server().waitForRequests(1));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->state().busy(), kPatienceMs);
        // While the request runs, even the close button must leave the dialog open.
        dialog->closeButton()->click();
        deliverPosted();
        QCOMPARE(finished.count(), 0);
        // The untouched dialog sent nothing, so the logged conversation is request 0.
        m_routes->server().release(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPatienceMs);
        // The finish comes from the logged conversation, so it is Accepted and not a late result
        // of the earlier close click.
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    }

    // "Edit customer details" opens the editor on the record; its save closes both with true.
    void editsCustomer()
    {
        openDialogWindow({1400, 1000});
        m_routes->answer(QStringLiteral("/leads/l-7"), 200, "{}");
        // The lead dialogs are registered first, because the conversation is opened through
        // sectionDialogs() below and not by its class.
        registerLeadDialogs();
        // track() and not settle(): the task ends only when the dialog closes, and the test still
        // has to click in it.
        auto outcome = track(sectionDialogs().conversation(m_window.get(), *m_api, jsonLiteral(kLead), history()));
        ConversationDialog* dialog = nullptr;
        // The task does not hand out its dialog, so the test looks for it among the window's
        // children until it is visible.
        QVERIFY(spinUntil([&] {
            dialog = m_window->findChild<ConversationDialog*>();
            return dialog && dialog->isVisible();
        }, kPatienceMs));
        dialog->editButton()->click();
        LeadEditor* editor = nullptr;
        // The editor is a child of the conversation dialog, not of the window, so the search
        // starts there.
        QVERIFY(spinUntil([&] {
            editor = dialog->findChild<LeadEditor*>();
            return editor && editor->isVisible();
        }, kPatienceMs));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit opportunity"));
        QCOMPARE(editor->field("company")->text(), QStringLiteral("Asha Textiles"));
        // Nothing was changed in the editor; saving still sends the record and ends both dialogs.
        editor->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
        // The optional tells a task that gave true from one that ended without a value.
        QCOMPARE(outcome->value, std::optional<bool>(true));
        QCOMPARE(m_routes->sentTo(QStringLiteral("/leads/l-7")).first().method, QByteArray("PUT"));
    }
};

QTEST_MAIN(TestConversationDialog)
#include "test_conversation_dialog.moc"
