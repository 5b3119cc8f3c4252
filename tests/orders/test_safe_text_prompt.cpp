// The one-text prompt: the caller's test decides the confirm button and Enter, the answer comes
// back trimmed, and every way out but confirming answers nothing.
#include "support/test_kit_support.h"

#include "kit/kit.h"
#include "orders/safe_text_prompt.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using Outcome = std::shared_ptr<TaskOutcome<std::optional<QString>>>;

// The validator counts the characters it is given and does not trim them itself, so the tests that
// type padded text also show that the dialog trims before asking. With the default arguments the
// prompt has one line and no message; two lines give the text edit instead of the line edit.
SafeTextPrompt reasonPrompt(int maxLines = 1, std::optional<QString> message = std::nullopt)
{
    SafeTextPrompt prompt;
    prompt.title = QStringLiteral("Reject order form?");
    prompt.fieldLabel = QStringLiteral("Reason for staff (required)");
    prompt.confirmLabel = QStringLiteral("Reject order");
    prompt.hint = QStringLiteral("e.g. Discontinued colour / verify party credit");
    prompt.maxLines = maxLines;
    prompt.message = std::move(message);
    prompt.validator = [](const QString& text) { return text.size() >= 3; };
    return prompt;
}

// The comparison ignores case but not blanks. " so-0042 " therefore passes only after trimming,
// and the answer still comes back in the typed case, as so-0042.
SafeTextPrompt numberPrompt()
{
    SafeTextPrompt prompt;
    prompt.title = QStringLiteral("Delete order form?");
    prompt.fieldLabel = QStringLiteral("Type SO-0042 to confirm");
    prompt.confirmLabel = QStringLiteral("Delete");
    prompt.message = QStringLiteral("This cannot be undone.");
    prompt.validator = [](const QString& text) { return text.compare(QStringLiteral("SO-0042"), Qt::CaseInsensitive) == 0; };
    return prompt;
}

// Works for either kind of field: a null lineEdit() means the prompt was built with more than one
// line. The one-line branch selects the old text first, so the keys replace it instead of adding
// to it.
void typeInto(SafeTextPromptDialog& dialog, const QString& text)
{
    if (QLineEdit* line = dialog.field()->lineEdit()) {
        line->selectAll();
        QTest::keyClicks(line, text);
    } else {
        dialog.field()->textEdit()->setPlainText(text);
    }
}

}  // namespace

class TestSafeTextPrompt : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. The theme and reduced motion are set before any dialog
    // exists, and the host window must be on screen because openDialog() accepts only a visible
    // dialog.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 640);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Runs after every test and data row, also when a check failed halfway. A dialog left in the
    // shared window would otherwise be found by the next openDialog(). findChildren() returns a
    // list of its own, so deleting a child does not disturb the loop.
    void cleanup()
    {
        for (auto* dialog : m_window->findChildren<SafeTextPromptDialog*>()) delete dialog;
    }

    void theTestDecidesConfirmAndTheAnswerIsTrimmed_data()
    {
        QTest::addColumn<bool>("numberCheck");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");

        // Untrimmed this is six characters long and would pass the limit of three; trimmed it has
        // two. The row of six blanks below works the same way and comes down to zero.
        QTest::newRow("two letters in blanks") << false << "  ab  " << false;
        QTest::newRow("three letters in blanks") << false << "  abc  " << true;
        QTest::newRow("only blanks") << false << "      " << false;
        QTest::newRow("number in lower case") << true << " so-0042 " << true;
        QTest::newRow("another number") << true << "SO-0043" << false;
    }

    void theTestDecidesConfirmAndTheAnswerIsTrimmed()
    {
        QFETCH(bool, numberCheck);
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        const Outcome outcome = track(showSafeTextPromptDialog(m_window.get(), numberCheck ? numberPrompt() : reasonPrompt()));
        SafeTextPromptDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Both validators refuse an empty text, so the button has to start disabled whichever
        // prompt the row picked.
        QVERIFY(!dialog->confirmButton()->isEnabled());
        typeInto(*dialog, typed);
        QCOMPARE(dialog->confirmButton()->isEnabled(), enabled);
        if (!enabled) {
            dialog->cancelButton()->click();
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
            QVERIFY(outcome->ok());
            // The tracked value is itself an optional. Cancelling is a task that ended well and
            // holds no text, not a failed task, which is why ok() is checked first.
            QCOMPARE(*outcome->value, std::optional<QString>());
            return;
        }
        dialog->confirmButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok());
        // As typed, only trimmed: the caller makes its own comparison.
        QCOMPARE(*outcome->value, std::optional<QString>(typed.trimmed()));
    }

    // The same key is pressed twice on either side of the limit: "ok" has two characters and
    // Return does nothing, then "!" makes three and Return confirms.
    void enterConfirmsOnlyAnAcceptableOneLineText()
    {
        const Outcome outcome = track(showSafeTextPromptDialog(m_window.get(), reasonPrompt()));
        SafeTextPromptDialog* dialog = openDialog();
        QVERIFY(dialog);
        // The dialog's focusWidget() names the child that has or would get the focus, so the check
        // does not depend on the window being the active one.
        QCOMPARE(dialog->focusWidget(), dialog->field()->lineEdit());
        QTest::keyClicks(dialog->field()->lineEdit(), "ok");
        QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
        // Lets queued events run before the dialog is found still open; a close that was merely
        // posted would otherwise go unnoticed.
        deliverPosted();
        QVERIFY(dialog->isVisible());
        QVERIFY(!outcome->done);
        QTest::keyClicks(dialog->field()->lineEdit(), "!");
        QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE(*outcome->value, std::optional<QString>(QStringLiteral("ok!")));
    }

    // Here Return belongs to the text and must not confirm. Trimming touches the ends alone:
    // "Colour", a break and "gone " come back as "Colour\ngone", without the last blank but with
    // the break.
    void moreLinesKeepTheirBreaks()
    {
        const Outcome outcome = track(showSafeTextPromptDialog(m_window.get(), reasonPrompt(2)));
        SafeTextPromptDialog* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->field()->textEdit());
        QCOMPARE(dialog->focusWidget(), dialog->field()->textEdit());
        QTest::keyClicks(dialog->field()->textEdit(), "Colour");
        QTest::keyClick(dialog->field()->textEdit(), Qt::Key_Return);
        QTest::keyClicks(dialog->field()->textEdit(), "gone ");
        deliverPosted();
        QVERIFY(dialog->isVisible());
        shot(*dialog, "safe-text-prompt-two-lines");
        dialog->confirmButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE(*outcome->value, std::optional<QString>(QStringLiteral("Colour\ngone")));
    }

    void theMessageStandsAboveTheFieldOnlyWhenGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << std::optional<QString>() << false;
        // A message that is present but empty counts as none, so no blank label may take up room
        // above the field.
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("The salesperson sees this reason.")) << true;
    }

    void theMessageStandsAboveTheFieldOnlyWhenGiven()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(bool, shown);
        const Outcome outcome = track(showSafeTextPromptDialog(m_window.get(), reasonPrompt(1, message)));
        SafeTextPromptDialog* dialog = openDialog();
        QVERIFY(dialog);
        QLayout* layout = dialog->body()->layout();
        QWidget* first = layout->itemAt(0)->widget();
        if (shown) {
            auto* label = qobject_cast<QLabel*>(first);
            QVERIFY(label);
            QCOMPARE(label->text(), *message);
            // The gap is a widget limited to a height of 10, not layout spacing. It therefore
            // takes a place of its own in the layout, and the field moves to index 2.
            QCOMPARE(layout->itemAt(1)->widget()->maximumHeight(), 10);
            QCOMPARE(layout->itemAt(2)->widget(), dialog->field());
            shot(*dialog, "safe-text-prompt-message");
        } else {
            QCOMPARE(first, dialog->field());
            shot(*dialog, "safe-text-prompt");
        }
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Reject order form?"));
        QCOMPARE(dialog->field()->label(), QStringLiteral("Reason for staff (required)"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Reject order"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
        // Ends the prompt through the dialog, so the tracked task finishes before cleanup()
        // deletes what is left.
        dialog->reject();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
    }

    void everyOtherWayOutAnswersNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("tap outside") << "outside";
        QTest::newRow("escape") << "escape";
    }

    void everyOtherWayOutAnswersNothing()
    {
        QFETCH(QString, way);
        const Outcome outcome = track(showSafeTextPromptDialog(m_window.get(), reasonPrompt()));
        SafeTextPromptDialog* dialog = openDialog();
        QVERIFY(dialog);
        // The text is acceptable and the confirm button enabled, so an empty answer can come only
        // from the way out and not from a refused text.
        QTest::keyClicks(dialog->field()->lineEdit(), "Customer asked");
        QVERIFY(dialog->confirmButton()->isEnabled());
        // The point is in the dialog's own coordinates, close to its top left corner, so the
        // dialog widget itself has to receive presses beside its content. Escape goes to the line
        // edit, which has the focus, and must reach the dialog from there.
        if (way == "cancel") dialog->cancelButton()->click();
        else if (way == "outside") QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Escape);
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok());
        QCOMPARE(*outcome->value, std::optional<QString>());
    }

private:
    // Waits up to kPatienceMs for a visible dialog and returns null when none appears, so callers
    // check the pointer before using it. With several visible ones the last found wins, which is
    // why cleanup() has to leave none behind.
    SafeTextPromptDialog* openDialog()
    {
        SafeTextPromptDialog* found = nullptr;
        spinUntil([&] {
            for (auto* dialog : m_window->findChildren<SafeTextPromptDialog*>())
                if (dialog->isVisible()) found = dialog;
            return found != nullptr;
        }, kPatienceMs);
        return found;
    }

    // A picture taken while the dialog still changes would differ from run to run, so it waits for
    // stillness first. A failed wait leaves this helper alone: the failure is recorded and the
    // calling test carries on.
    void shot(SafeTextPromptDialog& dialog, const QString& name)
    {
        QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
        saveShot(dialog, name);
    }

    // The parent of every dialog in these tests. QTEST_MAIN creates the test object after the
    // application, so the window is destroyed while the application still exists.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestSafeTextPrompt)
#include "test_safe_text_prompt.moc"
