#pragma once

#include <QObject>

class QWidget;

// How keys and the wheel behave on every control, as people who work from the keyboard expect:
// Enter presses the focused button, and a drop-down or number field takes the wheel only when it
// has focus, so scrolling a form past it does not change its value. The theme's style adopts
// each control as it polishes it, so screens get this without asking.
class InputConventions : public QObject
{
    Q_OBJECT

public:
    static InputConventions& instance();
    void adopt(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputConventions() = default;
};
