/*
 * Draws the line icons of the call pages: callIcon() picks a drawing function for the mark and
 * gives it with the colour to drawnIcon(), which makes the icon. The drawings share one coordinate
 * frame with its middle near (12, 12) and strokes between 2 and 22. They set no pen, brush or
 * scale and rely on the painter they are given.
 */
#include "crm_tools/call_review/call_review_icons.h"

#include "kit/kit_nav_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

// (x, y) is the left end of the tick, and y grows downwards. From (8, 12.2) it runs down to (10.5,
// 14.7) and up to (15, 10.2).
void tick(QPainter& p, qreal x, qreal y)
{
    line(p, x, y, x + 2.5, y + 2.5);
    line(p, x + 2.5, y + 2.5, x + 7, y - 2);
}

// The returned functions capture nothing, so they can be kept and called after this one has
// returned.
std::function<void(QPainter&)> drawing(CallMark mark)
{
    switch (mark) {
    case CallMark::telephone: return [](QPainter& p) {
        QPainterPath path;
        path.moveTo(6.5, 3.5); path.lineTo(9.5, 3.5); path.lineTo(11, 8); path.lineTo(8.8, 9.6);
        path.cubicTo(10, 12, 12, 14, 14.4, 15.2); path.lineTo(16, 13); path.lineTo(20.5, 14.5); path.lineTo(20.5, 17.5);
        path.cubicTo(20.5, 19.2, 19.2, 20.5, 17.5, 20.5); path.cubicTo(10, 20, 4, 14, 3.5, 6.5);
        // The last curve ends on the starting point (6.5, 3.5), which closes the outline without
        // closeSubpath().
        path.cubicTo(3.5, 4.8, 4.8, 3.5, 6.5, 3.5); p.drawPath(path);
    };
    case CallMark::upload: return [](QPainter& p) {
        line(p, 12, 15, 12, 4); line(p, 7.5, 8.5, 12, 4); line(p, 16.5, 8.5, 12, 4);
        line(p, 4.5, 15, 4.5, 19.5); line(p, 4.5, 19.5, 19.5, 19.5); line(p, 19.5, 19.5, 19.5, 15);
    };
    case CallMark::savedCircle: return [](QPainter& p) { p.drawEllipse(QPointF(12, 12), 8.5, 8.5); tick(p, 8, 12.2); };
    case CallMark::speaker: return [](QPainter& p) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 0 to
        // 180 draws the upper half as shoulders; from -60 over 120 degrees draws the right side as
        // a sound wave.
        p.drawEllipse(QPointF(9, 8.5), 3.5, 3.5); p.drawArc(QRectF(2.5, 14, 13, 11), 0, 180 * 16);
        p.drawArc(QRectF(13, 5, 6, 7), -60 * 16, 120 * 16); p.drawArc(QRectF(13.5, 2.5, 8.5, 12), -60 * 16, 120 * 16);
    };
    case CallMark::question: return [](QPainter& p) {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath path; path.moveTo(9.5, 9.5); path.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        path.cubicTo(14.5, 11.5, 12, 11.5, 12, 13.8); p.drawPath(path);
        // The dot of the question mark; its size comes from the painter's pen width.
        p.drawPoint(QPointF(12, 16.8));
    };
    case CallMark::copy: return [](QPainter& p) {
        p.drawRoundedRect(QRectF(8.5, 8.5, 11, 11), 2, 2);
        line(p, 5, 15.5, 4.5, 15.5); line(p, 4.5, 15.5, 4.5, 4.5); line(p, 4.5, 4.5, 15.5, 4.5); line(p, 15.5, 4.5, 15.5, 5);
    };
    case CallMark::share: return [](QPainter& p) {
        p.drawEllipse(QPointF(17, 6), 2.5, 2.5); p.drawEllipse(QPointF(6.5, 12), 2.5, 2.5); p.drawEllipse(QPointF(17, 18), 2.5, 2.5);
        line(p, 8.7, 10.8, 14.8, 7.2); line(p, 8.7, 13.2, 14.8, 16.8);
    };
    case CallMark::photo: return [](QPainter& p) {
        p.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5); p.drawEllipse(QPointF(9, 10), 1.6, 1.6);
        line(p, 5, 17.5, 10.5, 12.5); line(p, 10.5, 12.5, 13.5, 15); line(p, 13.5, 15, 16, 12.5); line(p, 16, 12.5, 19.5, 16);
    };
    case CallMark::audioFile: return [](QPainter& p) {
        QPainterPath page; page.moveTo(14, 3.5); page.lineTo(6.5, 3.5); page.lineTo(6.5, 20.5); page.lineTo(17.5, 20.5);
        page.lineTo(17.5, 7); page.closeSubpath(); p.drawPath(page);
        line(p, 9.5, 11.5, 9.5, 15.5); line(p, 12, 10, 12, 17); line(p, 14.5, 12, 14.5, 15);
    };
    case CallMark::tick: return [](QPainter& p) {
        line(p, 4.5, 12.5, 9.5, 17.5); line(p, 9.5, 17.5, 19.5, 6.5);
    };
    }
    // Reached only by a value outside the cases above; it draws nothing, so callIcon() still has a
    // function to pass on.
    return [](QPainter&) {};
}

}  // namespace

QIcon callIcon(CallMark mark, const QColor& color) { return drawnIcon(drawing(mark), color); }
