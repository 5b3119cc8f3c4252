/*
 * Paints the catalogue's line marks from coordinates on a 24 by 24 grid and offers them as icons.
 * paintCatalogueMark() moves and scales that grid into the box it is given, sets one round pen
 * without a fill, and strokes the shape its switch picks; shapes with common parts share the
 * helpers above it. catalogueIcon() wraps the same painting in a function for paintedIcon(), so a
 * mark painted directly and its icon have the same geometry. Since y grows downwards, a smaller y
 * is higher up.
 */
#include "catalogue/catalogue_marks.h"

#include "kit/kit_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The coordinates in this unit are written for a grid of this side; changing the number alone
// would resize the marks within their boxes.
constexpr qreal kDesign = 24;
constexpr qreal kStroke = 2;

// (dx, dy) points the way the arrow flies; each arm runs back from the tip by that vector plus or
// minus its perpendicular, so the arms stand at 45 degrees to the shaft. With tip (12, 11.5) and
// (0, -2.5) the ends are (14.5, 14) and (9.5, 14), an arrow pointing up.
void arrowHead(QPainter& p, QPointF tip, qreal dx, qreal dy)
{
    p.drawPolyline(QPolygonF({QPointF(tip.x() - dx - dy, tip.y() - dy + dx), tip,
                              QPointF(tip.x() - dx + dy, tip.y() - dy - dx)}));
}

// drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock, hence the factor
// 16.
void circularArrow(QPainter& p, bool twoWay)
{
    const QRectF ring(5, 5, 14, 14);
    if (twoWay) {
        // The arcs cover 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees for
        // the arrowheads. The second head is the first turned half round about (12, 12): (15, 5.5)
        // becomes (9, 18.5).
        p.drawArc(ring, 30 * 16, 150 * 16);
        p.drawArc(ring, 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(15, 5.5), QPointF(18.3, 8.3), QPointF(19.2, 4.4)}));
        p.drawPolyline(QPolygonF({QPointF(9, 18.5), QPointF(5.7, 15.7), QPointF(4.8, 19.6)}));
    } else {
        // One arc from 60 to 360 degrees; the head sits at its 60 degree end, near (15.5, 5.9).
        p.drawArc(ring, 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(14.5, 3.2), QPointF(15.7, 6.4), QPointF(12.4, 7.5)}));
    }
}

// The lid ends at y = 9, where the body starts, so the two outlines share that edge. Callers draw
// their own sign into the body, between 9 and 19.5.
void archiveBox(QPainter& p)
{
    p.drawRoundedRect(QRectF(3.5, 4.5, 17, 4.5), 1.2, 1.2);
    p.drawRoundedRect(QRectF(5, 9, 14, 10.5), 1.5, 1.5);
}

}  // namespace

void paintCatalogueMark(QPainter& p, CatalogueMark mark, const QRectF& box, const QColor& color)
{
    // Transform, pen, brush and render hint are changed below; the pair of save() and restore()
    // gives the caller its painter back as it was. A case must therefore leave by break, not by
    // return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side keeps the mark square. In a box of 40 by 24 at the origin the side is 24
    // and the grid starts at (8, 0).
    const qreal side = std::min(box.width(), box.height());
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // Scaling comes after the move, so the move is still measured in the box's own units.
    p.scale(side / kDesign, side / kDesign);
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the closed shapes would be filled with whatever brush the caller had set.
    p.setBrush(Qt::NoBrush);
    switch (mark) {
    case CatalogueMark::Grid:
        for (const QPointF at : {QPointF(4, 4), QPointF(13.5, 4), QPointF(4, 13.5), QPointF(13.5, 13.5)})
            p.drawRoundedRect(QRectF(at, QSizeF(6.5, 6.5)), 1.3, 1.3);
        break;
    case CatalogueMark::ArchiveBox:
        archiveBox(p);
        p.drawLine(QPointF(10, 12.5), QPointF(14, 12.5));
        break;
    case CatalogueMark::Unarchive:
        archiveBox(p);
        // The shaft ends at the same point as the arrowhead's tip, so the two must be moved
        // together.
        p.drawLine(QPointF(12, 17), QPointF(12, 11.5));
        arrowHead(p, QPointF(12, 11.5), 0, -2.5);
        break;
    case CatalogueMark::Sync:
        circularArrow(p, true);
        break;
    case CatalogueMark::Refresh:
        circularArrow(p, false);
        break;
    case CatalogueMark::Magnifier:
        p.drawEllipse(QRectF(4, 4, 12, 12));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case CatalogueMark::Tree:
        p.drawRoundedRect(QRectF(9, 3, 6, 5), 1, 1);
        p.drawRoundedRect(QRectF(3, 16, 6, 5), 1, 1);
        p.drawRoundedRect(QRectF(15, 16, 6, 5), 1, 1);
        // The first line runs from the parent box to the left child; the second starts at its bend
        // (12, 12) and adds just the right branch.
        p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(6, 12), QPointF(6, 16)}));
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(18, 12), QPointF(18, 16)}));
        break;
    case CatalogueMark::PhotoLibrary:
        p.drawRoundedRect(QRectF(7, 3.5, 13.5, 13.5), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(3.5, 20.5), QPointF(17, 20.5)}));
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(12, 10.5), QPointF(15, 13.5), QPointF(16.5, 12), QPointF(20, 15.5)}));
        break;
    case CatalogueMark::Collections:
        p.drawRoundedRect(QRectF(6.5, 3.5, 14, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(3.5, 20.5), QPointF(16.5, 20.5)}));
        break;
    case CatalogueMark::Share:
        p.drawEllipse(QRectF(15, 3.5, 5, 5));
        p.drawEllipse(QRectF(4, 9.5, 5, 5));
        p.drawEllipse(QRectF(15, 15.5, 5, 5));
        // The ends lie about on the rims of the circles: these are not filled, so a line drawn to
        // a centre would show inside.
        p.drawLine(QPointF(8.6, 10.8), QPointF(15.3, 7.3));
        p.drawLine(QPointF(8.6, 13.2), QPointF(15.3, 16.7));
        break;
    case CatalogueMark::NoteEdit:
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(5, 4.5), QPointF(4.5, 5), QPointF(4.5, 19.5),
                                  QPointF(19, 19.5), QPointF(19.5, 19), QPointF(19.5, 13)}));
        p.drawPolyline(QPolygonF({QPointF(9.5, 14.5), QPointF(10, 11.5), QPointF(17.5, 4), QPointF(20, 6.5),
                                  QPointF(12.5, 14), QPointF(9.5, 14.5)}));
        break;
    case CatalogueMark::DocumentPlus:
        // One stroke goes round the sheet back to (13.5, 3.5) and then on to fold the corner down.
        p.drawPolyline(QPolygonF({QPointF(13.5, 3.5), QPointF(5.5, 3.5), QPointF(5.5, 20.5), QPointF(18.5, 20.5),
                                  QPointF(18.5, 8.5), QPointF(13.5, 3.5), QPointF(13.5, 8.5), QPointF(18.5, 8.5)}));
        p.drawLine(QPointF(12, 11.5), QPointF(12, 17.5));
        p.drawLine(QPointF(9, 14.5), QPointF(15, 14.5));
        break;
    case CatalogueMark::Checklist:
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(5.5, 9), QPointF(9, 5)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 15.5), QPointF(5.5, 17.5), QPointF(9, 13.5)}));
        p.drawLine(QPointF(12, 7.5), QPointF(20.5, 7.5));
        p.drawLine(QPointF(12, 16), QPointF(20.5, 16));
        break;
    case CatalogueMark::Filter:
        p.drawPolygon(QPolygonF({QPointF(3.5, 5), QPointF(20.5, 5), QPointF(14, 12.5), QPointF(14, 19),
                                 QPointF(10, 17), QPointF(10, 12.5)}));
        break;
    case CatalogueMark::ArrowUp:
        p.drawLine(QPointF(12, 19), QPointF(12, 5));
        p.drawPolyline(QPolygonF({QPointF(6.5, 10.5), QPointF(12, 5), QPointF(17.5, 10.5)}));
        break;
    case CatalogueMark::ArrowDown:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawPolyline(QPolygonF({QPointF(6.5, 13.5), QPointF(12, 19), QPointF(17.5, 13.5)}));
        break;
    case CatalogueMark::ArrowUpDown:
        p.drawLine(QPointF(8, 19), QPointF(8, 5));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(8, 5), QPointF(11.5, 8.5)}));
        p.drawLine(QPointF(16, 5), QPointF(16, 19));
        p.drawPolyline(QPolygonF({QPointF(12.5, 15.5), QPointF(16, 19), QPointF(19.5, 15.5)}));
        break;
    case CatalogueMark::Open:
        p.drawPolyline(QPolygonF({QPointF(10.5, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5),
                                  QPointF(19.5, 13.5)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case CatalogueMark::Restore: {
        QPainterPath back(QPointF(5, 12));
        // The path starts at (5, 12), the arc's own start at 180 degrees, so arcTo() adds no
        // joining line. A negative sweep runs clockwise, here over the top and right to the bottom
        // at (12, 19); the angles are whole degrees, unlike those of drawArc().
        back.arcTo(QRectF(5, 5, 14, 14), 180, -270);
        p.drawPath(back);
        p.drawPolyline(QPolygonF({QPointF(2.5, 9.5), QPointF(5, 12.5), QPointF(7.8, 9.8)}));
        p.drawPolyline(QPolygonF({QPointF(12, 8.5), QPointF(12, 12), QPointF(14.5, 13.5)}));
        break;
    }
    case CatalogueMark::PhotoAdd:
        p.drawPolyline(QPolygonF({QPointF(13, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5),
                                  QPointF(19.5, 12)}));
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(9.5, 12), QPointF(12.5, 15), QPointF(14.5, 13), QPointF(19, 17.5)}));
        p.drawLine(QPointF(18, 2.5), QPointF(18, 8.5));
        p.drawLine(QPointF(15, 5.5), QPointF(21, 5.5));
        break;
    case CatalogueMark::Barcode:
        for (const qreal x : {4.5, 7.5, 11.0, 13.5, 16.5, 19.5}) p.drawLine(QPointF(x, 5), QPointF(x, 19));
        break;
    case CatalogueMark::List:
        for (const qreal y : {6.5, 12.0, 17.5}) {
            p.drawLine(QPointF(8.5, y), QPointF(20.5, y));
            // A point shows as a round dot as wide as the line, thanks to the pen's round cap.
            p.drawPoint(QPointF(4, y));
        }
        break;
    case CatalogueMark::Stop:
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.drawLine(QPointF(7.5, 16.5), QPointF(16.5, 7.5));
        break;
    }
    p.restore();
}

QIcon catalogueIcon(CatalogueMark mark, const QColor& color)
{
    // The mark is captured by value, and the colour comes in through `shade`, so the function
    // keeps no reference to this call's arguments.
    return paintedIcon([mark](QPainter& painter, const QRectF& box, const QColor& shade) {
        paintCatalogueMark(painter, mark, box, shade);
    }, color);
}
