/*
 * Draws small line icons by handing drawnIcon a painter callback and a color; the marks share one
 * coordinate space, with points between 4 and 20.
 */
#include "customers/customer_marks.h"

#include "kit/kit_nav_icons.h"

#include <QPainter>
#include <QPolygonF>

QIcon plusMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    }, color);
}

QIcon tickMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) { p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)})); },
                     color);
}

QIcon penMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(15.5, 4.5), QPointF(19.5, 8.5),
                                 QPointF(9, 19)}));
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
    }, color);
}

QIcon copyMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawRoundedRect(QRectF(8.5, 8.5, 11, 11), 2, 2);
        // The back sheet is left open: its ends stop at 5.5, short of the front sheet's edge at
        // 8.5, so it seems to lie behind.
        p.drawPolyline(QPolygonF({QPointF(15.5, 5.5), QPointF(15.5, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 15.5),
                                  QPointF(5.5, 15.5)}));
    }, color);
}
