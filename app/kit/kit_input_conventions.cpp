#include "kit/kit_input_conventions.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QWheelEvent>

namespace {

bool takesWheelOnFocus(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// Tick boxes and radio buttons toggle with Space; Enter on them belongs to the form around them.
bool pressedByEnter(const QObject* object)
{
    return qobject_cast<const QAbstractButton*>(object) && !qobject_cast<const QCheckBox*>(object)
           && !qobject_cast<const QRadioButton*>(object);
}

bool isEnter(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

} // namespace

InputConventions& InputConventions::instance()
{
    static auto* conventions = new InputConventions;
    return *conventions;
}

void InputConventions::adopt(QWidget* widget)
{
    if (takesWheelOnFocus(widget)) {
        // Wheel focus would hand focus to whatever the wheel passes over.
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
    } else if (pressedByEnter(widget)) {
        widget->installEventFilter(this);
    }
}

bool InputConventions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && takesWheelOnFocus(watched)) {
        if (static_cast<QWidget*>(watched)->hasFocus()) return false;
        // Ignored, the wheel goes on to the scrolling area around the control.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress && pressedByEnter(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!isEnter(*key) || !button->isEnabled()) return false;
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
    return false;
}
