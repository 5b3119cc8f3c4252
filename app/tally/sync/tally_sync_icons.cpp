/*
 * Resolves a mark's name to an icon in the given colour. Names are compared one after another:
 * some are passed on to the kit's icon sets under the kit's own name, others are painted here by a
 * small function handed to drawnIcon. The painted shapes share one coordinate grid, with points
 * between 2.5 and 22.5, and use the two helpers for strokes and dots.
 */
#include "tally/sync/tally_sync_icons.h"

#include "kit/kit_marks.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_setting_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Fills the dot with the pen's colour so that it matches the strokes, then puts the old brush
// back; otherwise shapes drawn after it would be filled as well.
void dot(QPainter& p, qreal x, qreal y)
{
    const QBrush brush = p.brush();
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(x, y), 0.9, 0.9);
    p.setBrush(brush);
}

}  // namespace

QIcon syncIcon(const QString& name, const QColor& color)
{
    if (name == QLatin1String("sync")) return shellIcon(QStringLiteral("refresh"), color);
    if (name == QLatin1String("pending")) return sectionMark(QStringLiteral("clock"), color);
    if (name == QLatin1String("receipt")) return shellIcon(QStringLiteral("receipt-long"), color);
    if (name == QLatin1String("check")) return sectionMark(QStringLiteral("verified"), color);
    if (name == QLatin1String("stock")) return settingsIcon(QStringLiteral("box"), color);
    if (name == QLatin1String("assignment")) return shellIcon(QStringLiteral("checklist"), color);
    if (name == QLatin1String("edit-note")) return shellIcon(QStringLiteral("note-pen"), color);
    if (name == QLatin1String("link"))
        return drawnIcon([](QPainter& p) {
            // The radius is half the height of 7, which makes both ends round. The two links
            // overlap from 11.5 to 12.5.
            p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
            line(p, 8, 12, 16, 12);
        }, color);
    if (name == QLatin1String("error"))
        return drawnIcon([](QPainter& p) {
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            line(p, 12, 7.5, 12, 13);
            dot(p, 12, 16.5);
        }, color);
    if (name == QLatin1String("warning"))
        return drawnIcon([](QPainter& p) {
            QPainterPath path;
            path.moveTo(12, 3.5);
            path.lineTo(21, 19.5);
            path.lineTo(3, 19.5);
            // Closing the path joins the last corner to the first, so the tip has a proper join
            // instead of two loose line ends.
            path.closeSubpath();
            p.drawPath(path);
            line(p, 12, 9.5, 12, 14);
            dot(p, 12, 16.8);
        }, color);
    if (name == QLatin1String("more"))
        return drawnIcon([](QPainter& p) {
            dot(p, 12, 6);
            dot(p, 12, 12);
            dot(p, 12, 18);
        }, color);
    if (name == QLatin1String("add-photo"))
        return drawnIcon([](QPainter& p) {
            p.drawRoundedRect(QRectF(3, 6, 14, 13), 2.5, 2.5);
            p.drawEllipse(QPointF(10, 12.5), 3, 3);
            // These two strokes cross at (19.5, 6) and form the plus beside the frame.
            line(p, 19.5, 3, 19.5, 9);
            line(p, 16.5, 6, 22.5, 6);
        }, color);
    if (name == QLatin1String("hidden-image"))
        return drawnIcon([](QPainter& p) {
            p.drawRoundedRect(QRectF(4, 5, 16, 14), 2.5, 2.5);
            line(p, 6.5, 16, 10.5, 11.5);
            line(p, 10.5, 11.5, 13, 14);
            line(p, 3, 3, 21, 21);
        }, color);
    // Any other name goes to the shell's set unchanged, so a misspelt name ends up here too.
    return shellIcon(name, color);
}
