/*
 * Holds the shell's line icons as drawing functions and wraps them in an icon engine that runs
 * them at paint time. shellIcon looks up the drawing for a name and passes it to drawnIcon, which
 * also accepts drawings made elsewhere. The engine sets up scale, pen and brush before each
 * drawing, so a drawing works only in the coordinates of the 24 box and takes its colour from the
 * pen. No pixels are stored, which keeps the lines sharp at any size.
 */
#include "kit/kit_nav_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using Glyph = std::function<void(QPainter&)>;

// Every glyph is drawn in a 24 by 24 box with a 1.8 wide round pen.
void rounded(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal r) { p.drawRoundedRect(QRectF(x, y, w, h), r, r); }
void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

// The names are compared in turn and the last return catches the rest, so the result can be called
// without a test. A drawing starts with no brush, and one that needs a filled part sets the brush
// itself.
Glyph glyph(const QString& name)
{
    if (name == QLatin1String("grid")) return [](QPainter& p) {
        rounded(p, 4, 4, 7, 7, 2); rounded(p, 13, 4, 7, 7, 2); rounded(p, 4, 13, 7, 7, 2); rounded(p, 13, 13, 7, 7, 2);
    };
    if (name == QLatin1String("kanban")) return [](QPainter& p) {
        rounded(p, 3.5, 4, 17, 16, 3); line(p, 9.5, 4, 9.5, 20); line(p, 14.5, 4, 14.5, 20);
        line(p, 6, 8, 7, 8); line(p, 11.5, 8, 12.5, 8); line(p, 16.5, 8, 17.5, 8);
    };
    if (name == QLatin1String("people")) return [](QPainter& p) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // From 0 over 180 * 16 is thus the upper half of the ellipse: here from (15, 18) over the
        // top at (9, 13) to (3, 18), the shoulders under the head.
        p.drawEllipse(QPointF(9, 8.5), 3.2, 3.2); p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5); p.drawArc(QRectF(13, 14, 8.5, 8), 0, 180 * 16);
    };
    if (name == QLatin1String("calendar-check")) return [](QPainter& p) {
        rounded(p, 4, 5, 16, 15, 3); line(p, 4, 10, 20, 10); line(p, 8.5, 3, 8.5, 7); line(p, 15.5, 3, 15.5, 7);
        line(p, 9, 15, 11, 17); line(p, 11, 17, 15.5, 12.5);
    };
    if (name == QLatin1String("hanger")) return [](QPainter& p) {
        QPainterPath path; path.moveTo(10, 7.5); path.cubicTo(10, 4.5, 14, 4.5, 14, 7.5); path.cubicTo(14, 9.5, 12, 9.5, 12, 11.5);
        path.lineTo(3.5, 17); path.cubicTo(2.5, 17.8, 3, 19, 4.2, 19); path.lineTo(19.8, 19); path.cubicTo(21, 19, 21.5, 17.8, 20.5, 17);
        path.lineTo(12, 11.5); p.drawPath(path);
    };
    if (name == QLatin1String("clipboard")) return [](QPainter& p) {
        rounded(p, 5, 5, 14, 16, 3); rounded(p, 9, 3, 6, 4, 1.5); line(p, 8.5, 12, 15.5, 12); line(p, 8.5, 16, 13.5, 16);
    };
    if (name == QLatin1String("document")) return [](QPainter& p) {
        QPainterPath path; path.moveTo(14, 3.5); path.lineTo(7, 3.5); path.quadTo(5, 3.5, 5, 5.5); path.lineTo(5, 18.5);
        path.quadTo(5, 20.5, 7, 20.5); path.lineTo(17, 20.5); path.quadTo(19, 20.5, 19, 18.5); path.lineTo(19, 8.5);
        path.closeSubpath(); p.drawPath(path); line(p, 14, 3.5, 14, 8.5); line(p, 14, 8.5, 19, 8.5);
        line(p, 8.5, 13, 15.5, 13); line(p, 8.5, 16.5, 13, 16.5);
    };
    if (name == QLatin1String("insights") || name == QLatin1String("analytics")) return [](QPainter& p) {
        line(p, 4, 20, 20, 20); line(p, 7, 16, 7, 13); line(p, 11.5, 16, 11.5, 9); line(p, 16, 16, 16, 11);
        line(p, 5, 9, 10, 5.5); line(p, 10, 5.5, 13.5, 8); line(p, 13.5, 8, 19, 4);
    };
    if (name == QLatin1String("sparkles")) return [](QPainter& p) {
        QPainterPath star; star.moveTo(10, 3.5); star.quadTo(11, 9, 16.5, 10.5); star.quadTo(11, 12, 10, 17.5);
        star.quadTo(9, 12, 3.5, 10.5); star.quadTo(9, 9, 10, 3.5); p.drawPath(star);
        line(p, 18, 14.5, 18, 20.5); line(p, 15, 17.5, 21, 17.5);
    };
    if (name == QLatin1String("sliders")) return [](QPainter& p) {
        line(p, 4, 7, 20, 7); line(p, 4, 12, 20, 12); line(p, 4, 17, 20, 17);
        // The brush copies the pen's colour, so the knobs fade together with the lines when the
        // icon is disabled. It is cleared after the last knob, or any closed shape added below
        // would be filled too.
        p.setBrush(p.pen().color()); p.drawEllipse(QPointF(15, 7), 2, 2); p.drawEllipse(QPointF(8, 12), 2, 2);
        p.drawEllipse(QPointF(13, 17), 2, 2); p.setBrush(Qt::NoBrush);
    };
    if (name == QLatin1String("history")) return [](QPainter& p) {
        // A negative span runs clockwise: from 200 degrees, at the lower left, over the top and
        // the right side to -90 degrees, the bottom. The 70 degrees left open are at the lower
        // left, beside the arrow head.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -290 * 16); line(p, 3.5, 8, 4.6, 12); line(p, 4.6, 12, 8, 10.5);
        line(p, 12, 8, 12, 12.5); line(p, 12, 12.5, 15, 14.5);
    };
    if (name == QLatin1String("puzzle")) return [](QPainter& p) {
        QPainterPath path; path.moveTo(5, 8); path.lineTo(9, 8); path.cubicTo(8, 4, 14, 4, 13, 8); path.lineTo(17, 8);
        path.lineTo(17, 12); path.cubicTo(21, 11, 21, 17, 17, 16); path.lineTo(17, 20); path.lineTo(5, 20); path.closeSubpath();
        p.drawPath(path);
    };
    if (name == QLatin1String("receipt-long")) return [](QPainter& p) {
        QPainterPath path; path.moveTo(6, 3); path.lineTo(18, 3); path.lineTo(18, 21); path.lineTo(16, 19.5); path.lineTo(14, 21);
        path.lineTo(12, 19.5); path.lineTo(10, 21); path.lineTo(8, 19.5); path.lineTo(6, 21); path.closeSubpath(); p.drawPath(path);
        line(p, 9, 8, 15, 8); line(p, 9, 11.5, 15, 11.5); line(p, 9, 15, 13, 15);
    };
    if (name == QLatin1String("note-pen")) return [](QPainter& p) {
        rounded(p, 4, 5, 12, 15, 2.5); line(p, 7, 10, 12, 10); line(p, 7, 13.5, 10.5, 13.5);
        line(p, 19.5, 7.5, 13, 14); line(p, 13, 14, 12.5, 16.5); line(p, 12.5, 16.5, 15, 16);
    };
    if (name == QLatin1String("checklist")) return [](QPainter& p) {
        line(p, 4, 7, 5.5, 8.5); line(p, 5.5, 8.5, 8.5, 5.5); line(p, 4, 15, 5.5, 16.5); line(p, 5.5, 16.5, 8.5, 13.5);
        line(p, 11.5, 7, 20, 7); line(p, 11.5, 15, 20, 15);
    };
    if (name == QLatin1String("logout")) return [](QPainter& p) {
        QPainterPath door; door.moveTo(11, 4); door.lineTo(6, 4); door.quadTo(4, 4, 4, 6); door.lineTo(4, 18);
        door.quadTo(4, 20, 6, 20); door.lineTo(11, 20); p.drawPath(door);
        line(p, 10, 12, 20, 12); line(p, 16.5, 8.5, 20, 12); line(p, 16.5, 15.5, 20, 12);
    };
    if (name == QLatin1String("menu")) return [](QPainter& p) { line(p, 4, 7, 20, 7); line(p, 4, 12, 20, 12); line(p, 4, 17, 20, 17); };
    if (name == QLatin1String("search")) return [](QPainter& p) { p.drawEllipse(QPointF(10.5, 10.5), 6, 6); line(p, 15, 15, 20, 20); };
    if (name == QLatin1String("refresh")) return [](QPainter& p) {
        // Runs counter-clockwise from 60 to 340 degrees and leaves an 80 degree gap on the right,
        // with the arrow head near its upper end.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 280 * 16); line(p, 16, 3.5, 16.5, 7.5); line(p, 16.5, 7.5, 12.5, 8);
    };
    if (name == QLatin1String("guide")) return [](QPainter& p) {
        // The hook of the question mark turns clockwise from 160 to -90 degrees and so ends at the
        // bottom of its box, at y = 7 + 5.4 = 12.4. The stem below starts at that same point; move
        // one and the other must follow.
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5); p.drawArc(QRectF(9.3, 7, 5.4, 5.4), 160 * 16, -250 * 16);
        line(p, 12, 12.4, 12, 13.8); p.setBrush(p.pen().color()); p.drawEllipse(QPointF(12, 16.8), 0.6, 0.6);
        p.setBrush(Qt::NoBrush);
    };
    if (name == QLatin1String("lock")) return [](QPainter& p) {
        // The arc's box is 12 high but only its upper half is drawn, so the shackle ends at y =
        // 10. The two short lines carry it down to the body's top edge at 10.5.
        rounded(p, 5, 10.5, 14, 10, 3); p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16); line(p, 8, 10, 8, 10.5);
        line(p, 16, 10, 16, 10.5); line(p, 12, 14.5, 12, 16.5);
    };
    if (name == QLatin1String("inbox")) return [](QPainter& p) {
        rounded(p, 4, 5, 16, 14, 3); QPainterPath tray; tray.moveTo(4, 13); tray.lineTo(9, 13); tray.lineTo(10, 15.5);
        tray.lineTo(14, 15.5); tray.lineTo(15, 13); tray.lineTo(20, 13); p.drawPath(tray);
    };
    if (name == QLatin1String("bin")) return [](QPainter& p) {
        line(p, 5, 7, 19, 7); line(p, 10, 7, 10.5, 4.5); line(p, 10.5, 4.5, 13.5, 4.5); line(p, 13.5, 4.5, 14, 7);
        QPainterPath bin; bin.moveTo(7, 7); bin.lineTo(8, 19.5); bin.lineTo(16, 19.5); bin.lineTo(17, 7); p.drawPath(bin);
        line(p, 10.5, 10.5, 10.5, 16.5); line(p, 13.5, 10.5, 13.5, 16.5);
    };
    // The brush can stay set here, since the engine's paint restores the painter afterwards.
    return [](QPainter& p) { p.setBrush(p.pen().color()); p.drawEllipse(QPointF(12, 12), 2, 2); };
}

// Keeps the drawing and its colour, and draws afresh for each request: paint does the work, and
// pixmap only gives it a transparent surface.
class GlyphEngine : public QIconEngine
{
public:
    GlyphEngine(Glyph draw, QColor color) : m_draw(std::move(draw)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter may belong to a widget or style that goes on using it, so scale, pen and
        // brush must not leak out.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The scale comes after the translation, so the rectangle's corner stays in the caller's
        // units. A 48 pixel square gives a factor of 2 and a pen 3.6 pixels wide; a rectangle that
        // is not square stretches the drawing.
        painter->scale(rect.width() / 24.0, rect.height() / 24.0);
        QColor ink = m_color;
        // Only the disabled mode changes the ink; active, selected and the on or off state look
        // like normal.
        if (mode == QIcon::Disabled) ink.setAlphaF(ink.alphaF() * 0.4);
        painter->setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With a brush left over from the caller, the outlines and even the open paths would be
        // filled.
        painter->setBrush(Qt::NoBrush);
        m_draw(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // A style may ask for an empty size (a disabled tool button before layout).
        if (size.isEmpty()) return {};
        QPixmap image(size);
        // A new pixmap's contents are undefined until filled, and the drawing covers only its own
        // lines.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return image;
    }

    // QIcon asks for a copy when a shared icon is about to be changed; the copy holds its own
    // drawing and colour.
    QIconEngine* clone() const override { return new GlyphEngine(m_draw, m_color); }

private:
    Glyph m_draw;
    QColor m_color;
};

}  // namespace

QIcon shellIcon(const QString& name, const QColor& color)
{
    // The name is resolved once, here; later paints call the drawing directly.
    return drawnIcon(glyph(name), color);
}

// `draw` must hold a function, because paint calls it unchecked. The icon owns the engine and
// deletes it with its last copy.
QIcon drawnIcon(std::function<void(QPainter&)> draw, const QColor& color)
{
    return QIcon(new GlyphEngine(std::move(draw), color));
}
