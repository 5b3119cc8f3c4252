// The enquiry dialog over a scripted service: a blank text sends nothing, the trimmed text goes
// out alone and the draft comes back, every failure (an answer without a draft included) keeps
// the pasted text, the dialog is not dismissed while busy or holding text, the shell's hook, and
// pictures.
#include "api/sales_api.h"
#include "customers/enquiry_dialog.h"
#include "kit/kit_forms.h"
#include "kit/kit_section_dialogs.h"
#include "kit/motion.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"
#include "test_customer_tools_support.h"
#include "support/test_kit_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr auto kPath = "/assistant/enquiry";
// Single quotes are for jsonLiteral, which turns the text into JSON. The source field stands
// beside the draft and must not reach the opener.
constexpr auto kDraft = "{'draft':{'company':'Asha Textiles','phone':'9876543210','valuePaise':4500000,"
                        "'interest':'Need 40 pcs kurtas'},'source':'template'}";

}  // namespace

// Each test opens its window with openDialogWindow() before it uses m_api, m_routes or m_window,
// and cleanup() closes it. Tests reach the dialog in two ways: open() builds it directly, while
// shown() finds the one that the awaited opener has put up.
class TestEnquiryDialog : public DialogFixture
{
    Q_OBJECT

    EnquiryDialog* open()
    {
        // The window is the parent, but tests that use open() delete the dialog themselves before
        // the window is closed.
        auto* dialog = new EnquiryDialog(*m_api, m_window.get());
        dialog->open();
        return dialog;
    }

    [[nodiscard]] int sent() const { return m_routes->countOf(QString::fromLatin1(kPath)); }

    // The dialog the opener showed over the window.
    EnquiryDialog* shown()
    {
        // Searched again on each turn until the dialog is visible. It stays null when none turns
        // up in time, so callers verify the result before using it.
        EnquiryDialog* found = nullptr;
        spinUntil([&] { return (found = m_window->findChild<EnquiryDialog*>()) && found->isVisible(); }, kPatienceMs);
        return found;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup()
    {
        // The hooks are global and outlive a test. Emptied after each one, they let hooks() begin
        // with nothing registered, whatever ran before it.
        sectionDialogs() = {};
        closeDialogWindow();
    }

    void blankTextSendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks and lines") << QStringLiteral("  \n\t  \n");
    }

    void blankTextSendsNothing()
    {
        QFETCH(QString, text);
        openDialogWindow({1400, 900});
        // A good answer is ready on purpose: if a blank text were sent after all, the dialog would
        // accept the draft and close, and the checks below would notice.
        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kDraft)));
        EnquiryDialog* dialog = open();
        dialog->enquiryField()->setText(text);
        dialog->prepareButton()->click();
        // Runs what the click may have posted, so a request sent a turn later would still be
        // counted.
        deliverPosted();
        QCOMPARE(sent(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->failureLine()->isVisible());
        QCOMPARE(dialog->prepareButton()->text(), QStringLiteral("Prepare lead draft"));
        delete dialog;
    }

    // The body holds the trimmed text and nothing else; the opener gets a copy of the draft.
    void preparesDraft()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kDraft)));
        // The opener finishes only when its dialog does, so its task is tracked in the background
        // while the test works the dialog.
        auto result = track(openEnquiryDialog(m_window.get(), *m_api));
        EnquiryDialog* dialog = shown();
        QVERIFY(dialog);
        dialog->enquiryField()->setText(QStringLiteral("  Hi, need 40 pcs kurtas, budget Rs 45000. Call 98765 43210\n"));
        dialog->prepareButton()->click();
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        QVERIFY(result->value.has_value());
        // The outer value says that the task has answered, the inner one that there is a draft. A
        // dismissed dialog gives the first without the second.
        QVERIFY(result->value->has_value());
        QCOMPARE(QString::fromStdString((*result->value)->dump()),
                 QString::fromStdString(jsonLiteral(kDraft).at("draft").dump()));
        QCOMPARE(sent(), 1);
        // The exact body shows that the two leading blanks and the final line break are gone, that
        // the blanks inside the text are kept, and that no other field is sent.
        const ReceivedRequest request = m_routes->sentTo(QString::fromLatin1(kPath)).last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(request.body),
                 QStringLiteral("{\"text\":\"Hi, need 40 pcs kurtas, budget Rs 45000. Call 98765 43210\"}"));
    }

    // A refusal, a lost connection and answers without a draft object: the text and a usable
    // button stay, the failure stands in the danger colour at the foot.
    void failuresKeepTheText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        // Four of the rows answer with status 200, so success depends on a draft that is an object
        // and not on the status alone.
        const QString noDraft =
            QStringLiteral("The assistant answered without a lead draft. Try again, or add the customer yourself.");
        QTest::newRow("refused") << 503 << QByteArray("{\"error\":\"The assistant is not available right now.\"}")
                                 << QStringLiteral("The assistant is not available right now.");
        QTest::newRow("no draft") << 200 << QByteArray("{\"source\":\"template\"}") << noDraft;
        QTest::newRow("draft not a record") << 200 << QByteArray("{\"draft\":\"Asha\"}") << noDraft;
        QTest::newRow("null draft") << 200 << QByteArray("{\"draft\":null}") << noDraft;
        // Valid JSON, but an array has no named fields, so the dialog has to check the kind of
        // answer before it looks for the draft.
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << noDraft;
    }

    void failuresKeepTheText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), status, body);
        EnquiryDialog* dialog = open();
        const QString pasted = QStringLiteral("Need 12 dozen sarees for Diwali, 9876543210");
        dialog->enquiryField()->setText(pasted);
        dialog->prepareButton()->click();
        QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
        QCOMPARE(dialog->failureLine()->text(), failure);
        // A label draws its text in the palette's WindowText colour. The comparison allows for a
        // small difference.
        QVERIFY(near(dialog->failureLine()->palette().color(QPalette::WindowText).rgba(), Palette::danger));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->enquiryField()->text(), pasted);
        QVERIFY(dialog->prepareButton()->isEnabled());
        QCOMPARE(dialog->prepareButton()->text(), QStringLiteral("Prepare lead draft"));
        QVERIFY(!dialog->draft().has_value());

        // The next press clears the failure and may succeed.
        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kDraft)));
        // Created before the click, so that a finish during the click is counted too.
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->prepareButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(dialog->draft().has_value());
        delete dialog;
    }

    // Busy: "Preparing…" and disabled, no second request, and neither an outside click, Escape
    // nor the close button ends it. With pasted text only the close button does; empty, a click
    // outside closes it without a draft.
    void dismissal()
    {
        openDialogWindow({1400, 900});
        // The lambda is called on the spot, only to set held on the answer before it is queued. A
        // held answer waits for release(), which keeps the dialog busy for as long as the checks
        // need.
        m_routes->server().queue([] {
            ScriptedAnswer held = ScriptedAnswer::json(200, "{\"draft\":{\"company\":\"Asha\"}}");
            held.held = true;
            return held;
        }());
        auto result = track(openEnquiryDialog(m_window.get(), *m_api));
        EnquiryDialog* dialog = shown();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->enquiryField()->setText(QStringLiteral("Need kurtas"));
        // The point (2, 2) lies on the dimmed area outside the card. With text pasted, neither
        // this click nor Escape may lose it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        pressEscape(dialog);
        deliverPosted();
        QVERIFY(dialog->isVisible());

        dialog->prepareButton()->click();
        QVERIFY(m_routes->server().waitForRequests(1));
        // The request having arrived does not prove that the dialog shows itself as busy, so both
        // are awaited before the button is checked.
        QVERIFY(spinUntil([&] { return m_routes->server().count() == 1 && dialog->state().busy(); }, kPatienceMs));
        QCOMPARE(dialog->prepareButton()->text(), QStringLiteral("Preparing\u2026"));
        QVERIFY(!dialog->prepareButton()->isEnabled());
        QVERIFY(!dialog->closeButton()->isEnabled());
        // Called on the state directly, since the disabled button would swallow a click. The state
        // itself must turn down a second request, and the count of 1 further down confirms that it
        // did.
        dialog->state().extract();
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        pressEscape(dialog);
        // The close button is disabled, so this calls reject() itself to show that the dialog
        // refuses while busy, whoever asks.
        dialog->reject();
        deliverPosted();
        QVERIFY(dialog->isVisible());
        QVERIFY(!result->done);
        // Lets the first request, counted from 0, have its answer, which ends the busy time and
        // closes the dialog with the draft.
        m_routes->server().release(0);
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        QCOMPARE(m_routes->server().count(), 1);
        QCOMPARE(QString::fromStdString(result->value->value().dump()), QStringLiteral("{\"company\":\"Asha\"}"));

        // Nothing pasted: an outside click closes it with no draft.
        auto dismissed = track(openEnquiryDialog(m_window.get(), *m_api));
        dialog = shown();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(spinUntil([&] { return dismissed->done; }, kPatienceMs));
        // The opener's task still ends, with an answer that holds no draft, so whoever awaits it
        // is not left hanging.
        QVERIFY(dismissed->value.has_value() && !dismissed->value->has_value());
    }

    // The shell's registration fills the hooks, and the hook opens the dialog.
    void hooks()
    {
        openDialogWindow({1400, 900});
        QVERIFY(!enquiryOffered());
        QVERIFY(!productEditorOffered());
        // Looking up the sections is what fills the hooks: both are unset just before this line
        // and set just after it.
        QVERIFY(workspaceSections().find(kOverviewSection));
        QVERIFY(enquiryOffered());
        QVERIFY(productEditorOffered());
        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kDraft)));
        // Opened through the hook, as the shell does it, and not by calling openEnquiryDialog.
        auto result = track(sectionDialogs().enquiry(m_window.get(), *m_api));
        EnquiryDialog* dialog = shown();
        QVERIFY(dialog);
        dialog->enquiryField()->setText(QStringLiteral("Asha Textiles wants kurtas"));
        dialog->prepareButton()->click();
        QVERIFY(spinUntil([&] { return result->done; }, kPatienceMs));
        // A draft without a company would give the empty default here and fail the comparison.
        QCOMPARE(QString::fromStdString(result->value->value().value("company", std::string())),
                 QStringLiteral("Asha Textiles"));
    }

    // Pictures the empty dialog and the failed one in a wide and a narrow window. The width goes
    // into the file name, so the two runs do not overwrite each other.
    void emptyAndFailedShot()
    {
        for (const int width : {1400, 800}) {
            openDialogWindow({width, 900});
            m_routes->answer(QString::fromLatin1(kPath), 503,
                             "{\"error\":\"The assistant is not available right now.\"}");
            EnquiryDialog* dialog = open();
            dialogShot(*dialog, QStringLiteral("enquiry-dialog-empty-%1").arg(width));
            dialog->enquiryField()->setText(
                QStringLiteral("Namaste, we are Asha Textiles from Surat. Need 40 pcs cotton kurtas in M, L, XL, "
                               "budget around Rs 45,000. Please call 98765 43210 after 4 pm."));
            dialog->prepareButton()->click();
            QVERIFY(spinUntil([&] { return dialog->failureLine()->isVisible(); }, kPatienceMs));
            dialogShot(*dialog, QStringLiteral("enquiry-dialog-failure-%1").arg(width));
            delete dialog;
            // Closed here so that the next width starts with a fresh window. cleanup() closes
            // again after the last one, so closing has to bear being repeated.
            closeDialogWindow();
        }
    }
};

QTEST_MAIN(TestEnquiryDialog)
#include "test_enquiry_dialog.moc"
