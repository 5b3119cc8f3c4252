/*
 * Strokes two stacked chevrons with a round-capped pen, saving and restoring the painter's state
 * so the caller's pen and brush survive.
 */
#include "kit/kit_catalogue_scroll_arrow.h"

#include "kit/theme.h"
#include <QPainter>
#include <QPainterPath>
#include <QPen>

void CatalogueArrowPainter::paint(QPainter& painter, const QSize& size) const
{
    Q_UNUSED(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tone(Palette::onDark), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Signed half height: y grows downward, so with 3 the first chevron runs from 4 down to 10.
    const qreal tip = m_down ? 3 : -3;
    for (const qreal y : {7.0, 14.0}) {
        QPainterPath chevron;
        chevron.moveTo(4, y - tip);
        chevron.lineTo(11, y + tip);
        chevron.lineTo(18, y - tip);
        painter.drawPath(chevron);
    }
    painter.restore();
}
