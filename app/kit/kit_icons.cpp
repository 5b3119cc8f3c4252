/*
 * Turns drawing functions into icons that are painted afresh for the size asked, not stretched
 * from a stored picture. markIcon() wraps paintMark() in such a function, and paintedIcon() hands
 * it with a colour to a MarkEngine. Qt then calls the engine with a size and a mode, and the
 * engine passes the box and the final colour to the function.
 */
#include "kit/kit_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Marks are drawn on a 24-unit square with 2-unit strokes.
constexpr qreal kDesign = 24;
constexpr qreal kStroke = 2;

class MarkEngine : public QIconEngine
{
public:
    MarkEngine(MarkPainter draw, QColor color) : m_draw(std::move(draw)), m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Scales the colour's own alpha: one at 0.5 is drawn at 0.19 when disabled.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38);
        m_draw(*painter, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // For a size of 16 by 16 at scale 2 this holds 32 by 32 pixels, while the pixel ratio lets
        // paint() go on working in a 16-unit rectangle.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap has undefined content, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MarkEngine(m_draw, m_color); }

private:
    MarkPainter m_draw;
    QColor m_color;
};

}  // namespace

void paintMark(QPainter& painter, Mark mark, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    // Centres the largest square that fits: a box 32 wide and 24 high gives a side of 24, moved 4
    // to the right. A side of 48 doubles everything, strokes included.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kDesign, side / kDesign);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (mark) {
    case Mark::Close:
        painter.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case Mark::Calendar:
        painter.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2.2, 2.2);
        painter.drawLine(QPointF(4, 10), QPointF(20, 10));
        painter.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 7));
        painter.drawLine(QPointF(15.5, 3.5), QPointF(15.5, 7));
        break;
    case Mark::Inbox: {
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2.5, 2.5);
        QPainterPath tray(QPointF(3.5, 14));
        tray.lineTo(8, 14);
        tray.cubicTo(QPointF(8.6, 15.9), QPointF(10.2, 17), QPointF(12, 17));
        tray.cubicTo(QPointF(13.8, 17), QPointF(15.4, 15.9), QPointF(16, 14));
        tray.lineTo(20.5, 14);
        painter.drawPath(tray);
        break;
    }
    case Mark::ChevronDown:
        painter.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
        break;
    case Mark::ChevronLeft:
        painter.drawPolyline(QPolygonF({QPointF(14.5, 7), QPointF(9.5, 12), QPointF(14.5, 17)}));
        break;
    case Mark::ChevronRight:
        painter.drawPolyline(QPolygonF({QPointF(9.5, 7), QPointF(14.5, 12), QPointF(9.5, 17)}));
        break;
    }
    painter.restore();
}

QIcon markIcon(Mark mark, const QColor& color)
{
    // The mark is captured by value because the icon calls this long after markIcon() has
    // returned.
    return paintedIcon([mark](QPainter& painter, const QRectF& box, const QColor& shade) {
        paintMark(painter, mark, box, shade);
    }, color);
}

QIcon paintedIcon(MarkPainter draw, const QColor& color)
{
    // QIcon takes ownership of the engine.
    return QIcon(new MarkEngine(std::move(draw), color));
}
