/*
 * Turns a mark and a colour into an icon by handing drawnIcon a small stroke routine and that
 * colour. The routines capture nothing and set no pen or brush, so colour and stroke style come
 * from outside them. Coordinates centre roughly on (12, 12) and stay between 3 and 22, so a new
 * mark should keep to the same range to match its neighbours in size.
 */
#include "orders/composer/order_composer_screen_marks.h"

#include "kit/kit_nav_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Goes through QPointF because the four-number drawLine takes ints and would cut 12.5 down to 12.
void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Centred on x = 10, not 12, which leaves the right side free for the plus of PersonAdd. The
// shoulders end at x = 16.5 and the path stays open at the bottom.
void person(QPainter& p)
{
    p.drawEllipse(QPointF(10, 8), 3.6, 3.6);
    QPainterPath body;
    body.moveTo(3.5, 20);
    body.cubicTo(3.5, 15, 6.5, 13.5, 10, 13.5);
    body.cubicTo(13.5, 13.5, 16.5, 15, 16.5, 20);
    p.drawPath(body);
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// without a case.
QIcon composerIcon(ComposerMark mark, const QColor& color)
{
    switch (mark) {
    case ComposerMark::Back:
        return drawnIcon([](QPainter& p) {
            line(p, 19, 12, 5, 12);
            line(p, 11, 6, 5, 12);
            line(p, 11, 18, 5, 12);
        }, color);
    case ComposerMark::Person:
        return drawnIcon([](QPainter& p) {
            // Shifts the figure from x = 10 to the middle at 12, since no plus stands beside it
            // here.
            p.translate(2, 0);
            person(p);
        }, color);
    case ComposerMark::PersonAdd:
        return drawnIcon([](QPainter& p) {
            person(p);
            // The plus is centred on (19, 10) and ends at y = 13, above the widest part of the
            // shoulders.
            line(p, 19, 7, 19, 13);
            line(p, 16, 10, 22, 10);
        }, color);
    case ComposerMark::Collapse:
        return drawnIcon([](QPainter& p) {
            line(p, 6, 15, 12, 9);
            line(p, 12, 9, 18, 15);
        }, color);
    case ComposerMark::Tick:
        return drawnIcon([](QPainter& p) {
            line(p, 5, 12.5, 10, 17);
            line(p, 10, 17, 19, 7);
        }, color);
    case ComposerMark::Send:
        return drawnIcon([](QPainter& p) {
            QPainterPath plane;
            plane.moveTo(4, 5);
            plane.lineTo(20, 12);
            plane.lineTo(4, 19);
            plane.lineTo(6.5, 12);
            plane.closeSubpath();
            p.drawPath(plane);
            line(p, 6.5, 12, 12, 12);
        }, color);
    case ComposerMark::Error:
        return drawnIcon([](QPainter& p) {
            p.drawEllipse(QPointF(12, 12), 8, 8);
            line(p, 12, 7.5, 12, 13);
            // A stroke only 0.4 long serves as the dot of the exclamation mark; Warning does the
            // same.
            line(p, 12, 16, 12, 16.4);
        }, color);
    case ComposerMark::Warning:
        return drawnIcon([](QPainter& p) {
            QPainterPath sign;
            sign.moveTo(12, 4);
            sign.lineTo(21, 19.5);
            sign.lineTo(3, 19.5);
            sign.closeSubpath();
            p.drawPath(sign);
            line(p, 12, 10, 12, 14);
            line(p, 12, 16.8, 12, 17.2);
        }, color);
    case ComposerMark::QrCode:
        return drawnIcon([](QPainter& p) {
            // Three finder squares, each with a point at its centre, for example (7, 7) for the
            // corner (4, 4). The fourth quarter, from 14 to 20, gets the loose strokes below.
            for (const QPointF corner : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)}) {
                p.drawRect(QRectF(corner, QSizeF(6, 6)));
                p.drawPoint(corner + QPointF(3, 3));
            }
            line(p, 14, 14, 14, 16);
            line(p, 17, 14, 20, 14);
            line(p, 17, 17, 17, 20);
            line(p, 20, 17, 20, 20);
            line(p, 14, 19, 14, 20);
        }, color);
    case ComposerMark::Forward:
        return drawnIcon([](QPainter& p) {
            line(p, 5, 12, 19, 12);
            line(p, 13, 6, 19, 12);
            line(p, 13, 18, 19, 12);
        }, color);
    case ComposerMark::Cart:
        return drawnIcon([](QPainter& p) {
            QPainterPath cart;
            cart.moveTo(3, 5);
            cart.lineTo(6, 5);
            cart.lineTo(8.5, 15);
            cart.lineTo(18, 15);
            cart.lineTo(20, 8);
            // The rim stops at x = 7, almost on the slanted side, which passes x = 6.75 at y = 8,
            // so the basket looks closed though the path is open.
            cart.lineTo(7, 8);
            p.drawPath(cart);
            p.drawEllipse(QPointF(9.5, 19), 1.3, 1.3);
            p.drawEllipse(QPointF(16.5, 19), 1.3, 1.3);
        }, color);
    case ComposerMark::Garment:
        return drawnIcon([](QPainter& p) {
            QPainterPath shirt;
            shirt.moveTo(9, 4);
            shirt.lineTo(4, 7);
            shirt.lineTo(5.5, 11);
            shirt.lineTo(7.5, 10);
            shirt.lineTo(7.5, 20);
            shirt.lineTo(16.5, 20);
            shirt.lineTo(16.5, 10);
            shirt.lineTo(18.5, 11);
            shirt.lineTo(20, 7);
            shirt.lineTo(15, 4);
            // The neckline curve ends where the outline began, which closes the shirt without
            // closeSubpath. It dips to y = 5.5 in the middle.
            shirt.cubicTo(14, 6, 10, 6, 9, 4);
            p.drawPath(shirt);
        }, color);
    case ComposerMark::AddList:
        return drawnIcon([](QPainter& p) {
            line(p, 4, 6, 15, 6);
            line(p, 4, 11, 15, 11);
            // The last row stops at 10 to clear the plus, whose left arm starts at 13.
            line(p, 4, 16, 10, 16);
            line(p, 17, 13, 17, 21);
            line(p, 13, 17, 21, 17);
        }, color);
    case ComposerMark::AddCircle:
        return drawnIcon([](QPainter& p) {
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            line(p, 12, 8, 12, 16);
            line(p, 8, 12, 16, 12);
        }, color);
    }
    // Reached only by a value without a case above; the caller then gets a null icon, which draws
    // nothing.
    return {};
}
