#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include <functional>

class QPainter;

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

// Draws a mark of another family into a box in a colour; disabled icons fade it.
using MarkPainter = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;
[[nodiscard]] QIcon paintedIcon(MarkPainter draw, const QColor& color);
