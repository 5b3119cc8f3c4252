// The weak-password line under a field where a new password is typed, as a real widget: it
// follows every edit, takes no room while the text is not weak, reaches screen readers as an
// alert, and never stops the form.
#include "kit/kit_forms.h"
#include "support/test_kit_support.h"
#include "workspace_admin/account/password_warning.h"

#include <QAccessible>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>


// Most tests here build a small form around a line edit and its PasswordWarning, show it, and read
// the warning after each change of text. The form has to be shown first, because a child of a
// hidden window does not count as visible.
class TestPasswordWarning : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the widgets made later are measured and drawn with the
    // kit's theme.
    void initTestCase() { applyKitTheme(); }

    // The two lists run in parallel: shown[i] is the state expected after edits[i]. They must be
    // equally long, and the last entry also decides what a screen reader is told.
    void followsEveryEdit_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QList<bool>>("shown");
        // "Surat-zari-b" is exactly 12 characters, the length at which the warning goes away; the
        // two steps before it have one and two.
        QTest::newRow("typed a key at a time")
            << QStringList{"S", "Su", "Surat-zari-b", "Surat-zari-border"} << QList<bool>{true, true, false, false};
        // Longer is not better here: the text grows from 17 to 24 characters and turns weak
        // because of the listed word.
        QTest::newRow("a listed word typed into a long one")
            << QStringList{"Surat-zari-border", "Surat-zari-border-qwerty"} << QList<bool>{false, true};
        // Emptying the field must hide the warning again, in line with the rule that an empty text
        // is not weak.
        QTest::newRow("emptied again")
            << QStringList{"kurta", ""} << QList<bool>{true, false};
        QTest::newRow("weak, strong, weak")
            << QStringList{"123", "Ludhiana-wool-mill", "Ludhiana-wool-mill-123456"} << QList<bool>{true, false, true};
    }
    void followsEveryEdit()
    {
        QFETCH(QStringList, edits);
        QFETCH(QList<bool>, shown);
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        auto* field = new QLineEdit(&form);
        auto* warning = new PasswordWarning(field, &form);
        column->addWidget(field);
        column->addWidget(warning);
        form.show();
        // isHidden() reads the widget's own flag, so this proves that the warning hid itself over
        // an empty field and is not merely waiting for its parent.
        QVERIFY(warning->isHidden());
        for (int i = 0; i < edits.size(); ++i) {
            // setText() emits textChanged but not textEdited, so the warning must not depend on
            // keystrokes alone. No event loop turn follows, which means it has to react within the
            // call.
            field->setText(edits[i]);
            QVERIFY2(warning->isVisible() == shown[i], qPrintable(QStringLiteral("after \"%1\"").arg(edits[i])));
            if (shown[i]) QCOMPARE(warning->text(), QString::fromUtf8(PasswordWarning::kText));
        }
        // Screen readers meet it as an alert that reads the warning.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(warning);
        // The lines below use the pointer, and QVERIFY leaves the test if there is none.
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::AlertMessage);
        QCOMPARE(reader->text(QAccessible::Name), QString::fromUtf8(PasswordWarning::kText));
        // For "emptied again" the last state is hidden, so the reader must find the alert marked
        // invisible and not go on announcing it.
        QCOMPARE(reader->state().invisible, !shown.back());
    }

    // A field filled before the warning was made is judged at once.
    void judgesTheTextAlreadyTyped()
    {
        // The text is in the field before the warning exists, and no edit follows. A warning that
        // listened for changes alone would stay hidden.
        QWidget form;
        auto* field = new QLineEdit(QStringLiteral("letmein"), &form);
        auto* warning = new PasswordWarning(field, &form);
        form.show();
        QVERIFY(warning->isVisible());
    }

    // Hidden, the form is as tall as without it; shown, it adds its lines and 8 above and below.
    void takesNoRoomWhileHidden()
    {
        constexpr int width = 420;
        // A form with the field and no warning is the yardstick for the heights below.
        QWidget alone;
        auto* aloneColumn = new QVBoxLayout(&alone);
        // Without spacing in either column, a difference in height comes from the warning and not
        // from a gap the layout adds.
        aloneColumn->setSpacing(0);
        aloneColumn->addWidget(input(QStringLiteral("New password"), {.secret = true}, &alone));
        alone.setFixedWidth(width);
        alone.show();

        QWidget form;
        auto* column = new QVBoxLayout(&form);
        column->setSpacing(0);
        auto* field = input(QStringLiteral("New password"), {.secret = true}, &form);
        auto* warning = new PasswordWarning(field->lineEdit(), &form);
        column->addWidget(field);
        column->addWidget(warning);
        form.setFixedWidth(width);
        form.show();
        QCOMPARE(form.heightForWidth(width), alone.heightForWidth(width));

        field->setText(QStringLiteral("kurta"));
        // The text wraps in what the layout margins leave of the 420, so the same width has to be
        // used to measure it.
        const int inner = width - column->contentsMargins().left() - column->contentsMargins().right();
        // The 1000 is just room to wrap into; the height taken is that of the wrapped text.
        const int lines = QFontMetrics(warning->font()).boundingRect(QRect(0, 0, inner, 1000), Qt::TextWordWrap,
                                                                     warning->text()).height();
        QVERIFY(lines > 0);
        // The measured text and the space above and below it are the least the form must grow by,
        // hence a lower bound and not an exact height.
        QVERIFY2(form.heightForWidth(width) >= alone.heightForWidth(width) + lines + 2 * Space::s,
                 qPrintable(QStringLiteral("%1 against %2 + %3").arg(form.heightForWidth(width)).arg(alone.heightForWidth(width)).arg(lines)));
        form.setFixedHeight(form.heightForWidth(width));
        saveShot(form, QStringLiteral("password-warning-shown"));

        // The room has to be given back after the warning was shown, not just left free at the
        // start.
        field->setText(QStringLiteral("Surat-zari-border-2026"));
        QCOMPARE(form.heightForWidth(width), alone.heightForWidth(width));
    }

    // It only warns: the field's own rule passes a weak 8-character password.
    void neverRefusesAPassword()
    {
        QWidget form;
        auto* column = new QVBoxLayout(&form);
        // This validator accepts every text, so validateFields() could fail only through the
        // warning itself.
        auto* field = input(QStringLiteral("New password"), {.secret = true, .validator = [](const QString&) {
                                                                 return std::optional<QString>();
                                                             }}, &form);
        column->addWidget(field);
        column->addWidget(new PasswordWarning(field->lineEdit(), &form));
        form.show();
        field->setText(QStringLiteral("password"));
        QVERIFY(validateFields(&form));
        // Both hold at once: the form is valid and the warning is still on screen.
        QVERIFY(form.findChild<PasswordWarning*>()->isVisible());
    }
};

QTEST_MAIN(TestPasswordWarning)
#include "test_password_warning.moc"
