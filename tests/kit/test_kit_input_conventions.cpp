// Keys and wheel on the kit's controls: Enter presses the focused button (not a tick box), and a
// drop-down or number field passes the wheel on to the form around it unless it has focus.
#include "support/test_kit_support.h"

#include "kit/kit_buttons.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// One notch down, as a wheel sends it; true when the control kept the event.
bool wheelDown(QWidget& widget)
{
    // The centre in the widget's own coordinates; the event also gets the same point mapped to
    // global ones, so both positions name one spot.
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    // The angle delta counts eighths of a degree, so -120 is 15 degrees, one notch towards the
    // user. The pixel delta stays empty, as with a plain mouse wheel.
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TestKitInputConventions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the theme is in place before a control is
    // built.
    void initTestCase() { applyKitTheme(); }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        // Key and modifiers travel as plain ints and are cast back to their Qt types when the key
        // is sent.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("presses");
        QTest::newRow("filled, Return") << "filled" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        // The keypad key has its own code and carries KeypadModifier, so a handler that insisted
        // on no modifiers at all would miss it.
        QTest::newRow("outlined, keypad Enter") << "outlined" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("tool button, Return") << "tool" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        QTest::newRow("Ctrl+Return is not a press") << "filled" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("tick box keeps Enter for its form") << "tick" << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
        // Space is the press key Qt's buttons have by themselves; handling Enter must not take it
        // away.
        QTest::newRow("Space still presses") << "outlined" << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, presses);
        // A page, not a dialog: outside dialogs Qt's buttons take no Enter of their own.
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->addWidget(new QLineEdit(&page));
        QAbstractButton* button = nullptr;
        if (kind == "filled") button = filledButton(QStringLiteral("Save order"));
        else if (kind == "outlined") button = outlinedButton(QStringLiteral("Export PDF"));
        else if (kind == "tool") button = new QToolButton;
        else button = new QCheckBox(QStringLiteral("Only in stock"));
        // One policy for all four kinds; a QToolButton starts with TabFocus.
        button->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(button);
        int pressed = 0;
        // A count, not a flag, so a key that pressed twice would fail the row too.
        connect(button, &QAbstractButton::clicked, &page, [&pressed] { ++pressed; });
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page) || QTest::qWaitForWindowExposed(&page));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        // Sends press and release. Qt's buttons click on the release of Space, so a press alone
        // would miss that row.
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed, presses);
    }

    void aDisabledButtonIgnoresEnter()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        QPushButton* button = filledButton(QStringLiteral("Save order"));
        column->addWidget(button);
        int pressed = 0;
        connect(button, &QPushButton::clicked, &page, [&pressed] { ++pressed; });
        page.show();
        button->setFocus();
        // Disabled only after it was given focus; the key is then sent to the button itself,
        // wherever the focus has gone.
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(pressed, 0);
    }

    void theWheelChangesOnlyAFocusedControl()
    {
        QScrollArea area;
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        auto* type = new QComboBox;
        type->addItems({QStringLiteral("Wholesaler"), QStringLiteral("Retailer"),
                        QStringLiteral("Retailer and wholesaler")});
        auto* boxes = new QSpinBox;
        boxes->setRange(0, 100);
        boxes->setValue(5);
        auto* other = new QLineEdit;
        column->addWidget(other);
        column->addWidget(type);
        column->addWidget(boxes);
        // Makes the form far taller than the 300 of the area, so there is something to scroll.
        column->addSpacing(2000);
        area.setWidget(form);
        area.resize(400, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Parks the focus elsewhere, so neither control under test starts with it.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        // Passed over while scrolling: unchanged, and the wheel left for the scrolling area.
        QVERIFY(!wheelDown(*type));
        QVERIFY(!wheelDown(*boxes));
        QCOMPARE(type->currentIndex(), 0);
        QCOMPARE(boxes->value(), 5);
        QVERIFY(!type->hasFocus() && !boxes->hasFocus());
        // A QComboBox starts with WheelFocus, with which turning the wheel over it gives it focus.
        // StrongFocus takes clicks and Tab but not the wheel.
        QCOMPARE(type->focusPolicy(), Qt::StrongFocus);

        // Chosen first, they turn with the wheel as before.
        type->setFocus();
        QTRY_VERIFY(type->hasFocus());
        // One notch down moves to the next entry, from 0 to 1.
        wheelDown(*type);
        QCOMPARE(type->currentIndex(), 1);
        boxes->setFocus();
        QTRY_VERIFY(boxes->hasFocus());
        // One notch down takes off a single step, 1 by default: 5 becomes 4.
        wheelDown(*boxes);
        QCOMPARE(boxes->value(), 4);
    }
};

// Supplies main() with the QApplication that widgets need. The moc include below is needed because
// the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestKitInputConventions)
#include "test_kit_input_conventions.moc"
