/*
 * Lays controls out in rows, breaking them by the room each control may need rather than the room
 * it takes now. roomOf() gives that reserved size; arrange() breaks the rows and sets their
 * heights with it, then places the visible items at their current size. heightForWidth() and
 * setGeometry() both go through arrange(), so the height a parent is told follows the same row
 * breaks as the placing.
 */
#include "kit/kit_wrap_row.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace {

QString shownText(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    return {};
}

}  // namespace

WrapRow::WrapRow(int across, int down, QWidget* parent) : ItemListLayout(parent), m_across(across), m_down(down)
{
}

void WrapRow::keepRoomFor(QWidget* widget, const QString& widest)
{
    m_widest.insert(widget, widest);
}

QSize WrapRow::sizeHint() const
{
    QSize size(0, 0);
    for (QLayoutItem* item : items()) {
        const QSize room = roomOf(item);
        if (!room.isValid()) continue;
        size.setWidth(size.width() + (size.width() > 0 ? m_across : 0) + room.width());
        size.setHeight(std::max(size.height(), room.height()));
    }
    return size;
}

QSize WrapRow::minimumSize() const
{
    int least = 0;
    // A hidden item without kept room has an invalid size of width -1, which loses to the 0 here.
    for (QLayoutItem* item : items()) least = std::max(least, roomOf(item).width());
    return {least, heightForWidth(least)};
}

int WrapRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void WrapRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize WrapRow::roomOf(QLayoutItem* item) const
{
    QWidget* widget = item->widget();
    const auto widest = widget ? m_widest.constFind(widget) : m_widest.cend();
    if (widest == m_widest.cend()) return item->isEmpty() ? QSize() : item->sizeHint();
    // A hidden control is polished only when it shows: measure it in its shown font.
    widget->ensurePolished();
    QSize size = item->isEmpty()
                     ? widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize())
                     : item->sizeHint();
    const QFontMetrics metrics = widget->fontMetrics();
    // Adds just the difference between the texts: 16 px for the widest against 9 px shown adds 7.
    // A shown text wider than the widest adds nothing.
    size.rwidth() += std::max(0, metrics.horizontalAdvance(*widest) - metrics.horizontalAdvance(shownText(widget)));
    return size;
}

int WrapRow::arrange(const QRect& rect, bool apply) const
{
    struct Line
    {
        int first;
        int end;
        int height;
    };
    const QList<QLayoutItem*>& all = items();
    const int room = std::max(0, rect.width());
    QList<Line> lines;
    int x = 0;
    for (int i = 0; i < all.size(); ++i) {
        const QSize size = roomOf(all[i]);
        if (!size.isValid()) continue;
        const int w = std::min(size.width(), room);
        // With 100 px of room and 8 between, widths 40, 40 and 30 break before the third: x stands
        // at 96, and 96 + 30 is over 100.
        if (lines.isEmpty() || (x > 0 && x + w > room)) {
            lines.append({i, i, 0});
            x = 0;
        }
        lines.last().end = i + 1;
        lines.last().height = std::max(lines.last().height, size.height());
        x += w + m_across;
    }
    int y = rect.top();
    for (const Line& line : lines) {
        int left = rect.left();
        for (int i = line.first; i < line.end; ++i) {
            // A hidden item with kept room has counted towards the breaks and height above but
            // takes no place here, so the controls after it close up to the left.
            if (all[i]->isEmpty()) continue;
            const QSize size = all[i]->sizeHint();
            const int w = std::min(size.width(), room);
            if (apply) all[i]->setGeometry(QRect(left, y + (line.height - size.height()) / 2, w, size.height()));
            left += w + m_across;
        }
        y += line.height + m_down;
    }
    if (!lines.isEmpty()) y -= m_down;
    return y - rect.top();
}
