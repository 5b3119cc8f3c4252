/*
 * Moves and resizes a popup to sit just below its field, or above it. An event filter on the popup
 * answers its show, move and resize events by computing the wanted rectangle in screen
 * coordinates, so a placement made elsewhere is corrected at once.
 */
#include "kit/kit_popup_place.h"

#include "kit/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kGap = Space::xxs;

class PopupPlacement : public QObject
{
public:
    PopupPlacement(QWidget* popup, QWidget* field) : QObject(popup), m_popup(popup), m_field(field)
    {
        popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == m_popup && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)) place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        // setGeometry can send move and resize events back through the filter; the flag stops
        // place from running inside itself.
        if (m_placing || !m_popup || !m_field || !m_field->isVisible()) return;
        m_placing = true;
        const QRect field(m_field->mapToGlobal(QPoint(0, 0)), m_field->size());
        const QScreen* screen = m_field->screen() ? m_field->screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect();
        const int height = m_popup->height();
        // bottom() is the last row inside: a field at 100 and 40 high has bottom 139, so the free
        // space starts at 140.
        const int below = field.bottom() + 1 + kGap;
        const bool fitsBelow = room.isNull() || below + height <= room.bottom() + 1;
        const bool fitsAbove = !room.isNull() && field.top() - kGap - height >= room.top();
        // Where neither fits, below: the list then runs off the screen, never over the field.
        const int top = fitsBelow || !fitsAbove ? below : field.top() - kGap - height;
        const QRect wanted(field.left(), top, field.width(), height);
        if (m_popup->geometry() != wanted) m_popup->setGeometry(wanted);
        m_placing = false;
    }

    QPointer<QWidget> m_popup;
    QPointer<QWidget> m_field;
    bool m_placing = false;
};

}  // namespace

void placePopupOffField(QWidget* popup, QWidget* field)
{
    // Owned by the popup and deleted with it.
    if (popup && field) new PopupPlacement(popup, field);
}
