#pragma once

#include <QColor>
#include <QIcon>

// The few line marks the kit draws itself, crisp at any scale.
enum class Mark
{
    Close,
    Calendar,
    Inbox,
    ChevronDown,
    ChevronLeft,
    ChevronRight,
};

[[nodiscard]] QIcon markIcon(Mark mark, const QColor& color);
// Draws a mark into a square box.
void paintMark(QPainter& painter, Mark mark, const QRectF& box, const QColor& color);
