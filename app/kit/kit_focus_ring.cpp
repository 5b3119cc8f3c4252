/*
 * Draws an outline around the focused control when the last input came from the keyboard. A filter
 * on the application notes whether keys or pointer were used last, and each focus change drops the
 * old ring and makes a new one if it is wanted. The ring is a child of the control's window and
 * follows the control by filtering its events and those of the parents in between. `install` needs
 * the application object to exist.
 */
#include "kit/kit_focus_ring.h"

#include "kit/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

// The ring's outer edge lies 3 outside the control; its line takes 2 of that, so 1 stays clear
// between them.
constexpr int kGap = 3;
constexpr qreal kWidth = 2;

// Keys or pointer, whichever the user used last: a focus change that follows a key shows the ring.
class InputWatch : public QObject
{
public:
    bool keyboardLast = false;
    // The ring belongs to a window and is deleted with it, so this pointer has to clear itself.
    QPointer<FocusRing> ring;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        // A key that triggers a shortcut may arrive only as ShortcutOverride, without a KeyPress
        // after it, so both count as keyboard use.
        case QEvent::ShortcutOverride: keyboardLast = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            keyboardLast = false;
            // Pressing the control that has focus already changes no focus, so the ring has to be
            // hidden here.
            if (ring) ring->hide();
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

InputWatch* watcher = nullptr;

bool showsOwnFocus(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || widget->property("nabruOwnFocusRing").toBool();
}

bool wantsRing(const QWidget* widget)
{
    return widget && widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) && !showsOwnFocus(widget)
           && widget->window()->windowType() != Qt::Popup;
}

} // namespace

void FocusRing::install()
{
    // A second call must not add another filter and connection, which would make two rings for one
    // focus change.
    if (watcher) return;
    watcher = new InputWatch;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
    QObject::connect(qApp, &QApplication::focusChanged, watcher, [](QWidget*, QWidget* now) {
        if (watcher->ring) {
            // The ring lives on until the event loop deletes it. Were it still watching, a move or
            // resize in that time would call `follow` and show it again.
            watcher->ring->watch(false);
            watcher->ring->hide();
            watcher->ring->deleteLater();
            watcher->ring = nullptr;
        }
        // `now` is null when focus leaves the program; `wantsRing` answers false for that.
        if (!watcher->keyboardLast || !wantsRing(now)) return;
        watcher->ring = new FocusRing(now);
    });
}

FocusRing* FocusRing::shown()
{
    return watcher && watcher->ring && watcher->ring->isVisible() ? watcher->ring.data() : nullptr;
}

// As a child of the window, not of the control, the ring can reach outside the control and is not
// cut off by the parents between them.
FocusRing::FocusRing(QWidget* target) : QWidget(target->window()), m_target(target)
{
    setObjectName(QStringLiteral("focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    watch(true);
    follow();
}

void FocusRing::watch(bool on)
{
    // The control and every parent up to the window: a scroll or a move of any of them moves it.
    for (QWidget* w = m_target; w && w != parentWidget(); w = w->parentWidget()) {
        if (on) w->installEventFilter(this);
        else w->removeEventFilter(this);
    }
}

void FocusRing::follow()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // Only the part that shows: a control half scrolled away is ringed where it is seen.
    const QRect seen = m_target->visibleRegion().boundingRect();
    if (seen.isEmpty()) {
        hide();
        return;
    }
    const QPoint at = m_target->mapTo(parentWidget(), seen.topLeft());
    setGeometry(QRect(at, seen.size()).adjusted(-kGap, -kGap, kGap, kGap));
    // Raised each time, since a sibling may have been placed above the ring in the meantime.
    raise();
    show();
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest: follow(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tone(Palette::primary), kWidth);
    painter.setPen(pen);
    // Half the line's width inward, so the whole line fits inside the widget.
    const QRectF box = QRectF(rect()).adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
    // Round controls get a round ring; the rest the corners of the kit's buttons.
    const qreal radius = std::min(box.height() / 2, Radius::button + kGap);
    painter.drawRoundedRect(box, radius, radius);
}
