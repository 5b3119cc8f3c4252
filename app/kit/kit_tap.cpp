/*
 * Turns left clicks on a plain widget into a callback, through an event filter that is the
 * widget's child and so is deleted with it.
 */
#include "kit/kit_tap.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

class TapFilter : public QObject
{
public:
    TapFilter(QWidget* widget, std::function<void()> action) : QObject(widget), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because onTap() installs the filter on widgets only.
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            // Cleared wherever the release lands, so a press dragged off leaves nothing pending
            // for a later release.
            m_pressed = false;
            // A press dragged off the widget is no tap.
            if (widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

}  // namespace

void onTap(QWidget* widget, std::function<void()> action)
{
    widget->setCursor(Qt::PointingHandCursor);
    widget->installEventFilter(new TapFilter(widget, std::move(action)));
}
