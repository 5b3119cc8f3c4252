/*
 * Paints line glyphs with QPainter calls and hands them out as icons, or as a label with the glyph
 * on a tinted backing. A name is first looked up in drawing(), which returns a painting function;
 * settingsIcon() wraps that into an icon and falls back on the shell's icons when the function is
 * empty. tintedIcon() builds on settingsIcon() and paints once into a pixmap, so its label keeps
 * the look it was made with.
 */
#include "kit/kit_setting_icons.h"

#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Drawn in the shell's 24 by 24 glyph box.
void person(QPainter& p, qreal x)
{
    p.drawEllipse(QPointF(x, 8.5), 3.6, 3.6);
    // Shoulders: drawArc counts in sixteenths of a degree, so this is the upper half of the
    // ellipse. For x = 12 it runs from (19, 20) over (12, 14) to (5, 20).
    p.drawArc(QRectF(x - 7, 14, 14, 12), 0, 180 * 16);
}

Draw drawing(const QString& name)
{
    if (name == QLatin1String("person")) return [](QPainter& p) { person(p, 12); };
    if (name == QLatin1String("person-add")) return [](QPainter& p) {
        person(p, 10);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
    };
    if (name == QLatin1String("cloud-sync")) return [](QPainter& p) {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        // Unlike drawArc, arcTo takes whole degrees; a negative sweep runs clockwise. Each arc is
        // joined to the previous point by a line, and closing the path draws the flat base.
        cloud.arcTo(QRectF(2.5, 10.5, 8, 8), 270, -180);
        cloud.arcTo(QRectF(6.5, 5, 11, 11), 160, -150);
        cloud.arcTo(QRectF(14.5, 10.5, 7.5, 8), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawArc(QRectF(9.5, 11, 5, 5), 30 * 16, 220 * 16);
        p.drawLine(QPointF(14.2, 11.6), QPointF(14.2, 13.6));
    };
    if (name == QLatin1String("shield")) return [](QPainter& p) {
        QPainterPath shield;
        shield.moveTo(12, 3.5);
        shield.lineTo(19, 6.3);
        shield.cubicTo(19, 13, 16.5, 18, 12, 20.5);
        shield.cubicTo(7.5, 18, 5, 13, 5, 6.3);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawLine(QPointF(9, 12), QPointF(11.2, 14.2));
        p.drawLine(QPointF(11.2, 14.2), QPointF(15.2, 9.8));
    };
    if (name == QLatin1String("hub")) return [](QPainter& p) {
        p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
        for (const QPointF end : {QPointF(5, 5), QPointF(19, 5), QPointF(5, 19), QPointF(19, 19)}) {
            p.drawEllipse(end, 1.8, 1.8);
            // A seventh of the way to the centre, (1, 1) for the end (5, 5). The spoke then runs
            // from (7.6, 7.6) to (8.4, 8.4), clear of both circles.
            const QPointF towards = (QPointF(12, 12) - end) / 7.0;
            p.drawLine(end + towards * 2.6, QPointF(12, 12) - towards * 3.6);
        }
    };
    if (name == QLatin1String("box")) return [](QPainter& p) {
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(5, 9.5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(10, 13), QPointF(14, 13));
    };
    if (name == QLatin1String("download")) return [](QPainter& p) {
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
        p.drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
    };
    if (name == QLatin1String("arrow-back")) return [](QPainter& p) {
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        p.drawLine(QPointF(5, 12), QPointF(11, 6));
        p.drawLine(QPointF(5, 12), QPointF(11, 18));
    };
    // An empty function tells settingsIcon() that the name is not drawn here.
    return {};
}

}  // namespace

QIcon settingsIcon(const QString& name, const QColor& color)
{
    Draw draw = drawing(name);
    if (!draw) return shellIcon(name, color);
    return drawnIcon(std::move(draw), color);
}

QLabel* tintedIcon(const QString& name, int box, int icon, qreal radius, QWidget* parent)
{
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap image(QSize(box, box) * ratio);
    // Set before painting starts, so that the coordinates below stay logical: a box of 40 at ratio
    // 2 has 80 by 80 pixels but is still drawn as 40.
    image.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; the corners outside the rounded square must be clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(Palette::primary, 0.08));
    painter.drawRoundedRect(QRectF(0, 0, box, box), radius, radius);
    const int inset = (box - icon) / 2;
    settingsIcon(name, tone(Palette::primary)).paint(&painter, QRect(inset, inset, icon, icon));
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(image);
    label->setFixedSize(box, box);
    return label;
}
