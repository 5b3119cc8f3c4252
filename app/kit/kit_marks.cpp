/*
 * Draws the line marks it knows by name and falls back to shellIcon for other names. A mark is
 * rendered into two images, normal and faded, which `keep` turns into one icon in a table keyed by
 * name and colour. sectionMark does all of this on demand, while drawSectionMarks and
 * keepSectionMarks split it in two: the images may be made on another thread, but the table has no
 * lock and pixmaps belong to the interface thread.
 */
#include "kit/kit_marks.h"

#include "kit/kit_nav_icons.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Three pixels to each unit of the 24 box, so the 1.8 pen comes out 5.4 pixels wide. QIcon scales
// such a picture down for smaller sizes but not up.
constexpr int kDrawnSize = 72;

void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

// Drawn in a 24 by 24 box with the shell's 1.8 wide round pen.
Draw drawing(const QString& name)
{
    if (name == QLatin1String("trend")) return [](QPainter& p) {
        QPainterPath path; path.moveTo(3.5, 17); path.lineTo(9, 11.5); path.lineTo(13, 15); path.lineTo(20, 7.5);
        p.drawPath(path); line(p, 15, 7.5, 20, 7.5); line(p, 20, 7.5, 20, 12.5);
    };
    if (name == QLatin1String("clock")) return [](QPainter& p) {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5); line(p, 12, 7, 12, 12); line(p, 12, 12, 15.5, 14);
    };
    if (name == QLatin1String("verified")) return [](QPainter& p) {
        QPainterPath badge;
        for (int i = 0; i < 16; ++i) {
            // Sixteen points, 22.5 degrees apart, starting at the top: i = 0 gives -90 degrees and
            // the point (12, 3). Even points lie at radius 9 and odd ones at 7.4, which makes
            // eight teeth.
            const qreal angle = i * M_PI / 8 - M_PI / 2;
            const qreal r = i % 2 == 0 ? 9 : 7.4;
            const QPointF point(12 + r * std::cos(angle), 12 + r * std::sin(angle));
            i == 0 ? badge.moveTo(point) : badge.lineTo(point);
        }
        badge.closeSubpath(); p.drawPath(badge); line(p, 8.5, 12, 11, 14.5); line(p, 11, 14.5, 15.5, 9.5);
    };
    if (name == QLatin1String("plus")) return [](QPainter& p) { line(p, 12, 5, 12, 19); line(p, 5, 12, 19, 12); };
    if (name == QLatin1String("bell")) return [](QPainter& p) {
        QPainterPath bell; bell.moveTo(5.5, 17); bell.lineTo(18.5, 17); bell.cubicTo(17, 15.5, 17, 14, 17, 10.5);
        bell.cubicTo(17, 7.5, 15, 5, 12, 5); bell.cubicTo(9, 5, 7, 7.5, 7, 10.5); bell.cubicTo(7, 14, 7, 15.5, 5.5, 17);
        p.drawPath(bell); p.drawArc(QRectF(9.8, 17.5, 4.4, 3.6), 180 * 16, 180 * 16); line(p, 12, 3.5, 12, 5);
    };
    if (name == QLatin1String("arrow")) return [](QPainter& p) {
        line(p, 5, 12, 19, 12); line(p, 13.5, 6.5, 19, 12); line(p, 19, 12, 13.5, 17.5);
    };
    if (name == QLatin1String("arrow-out")) return [](QPainter& p) {
        line(p, 7, 17, 17, 7); line(p, 9.5, 7, 17, 7); line(p, 17, 7, 17, 14.5);
    };
    if (name == QLatin1String("speech")) return [](QPainter& p) {
        QPainterPath bubble; bubble.addRoundedRect(QRectF(4, 5, 16, 11.5), 4, 4); p.drawPath(bubble);
        QPainterPath tail; tail.moveTo(8, 16.5); tail.lineTo(7.5, 20); tail.lineTo(12, 16.5); p.drawPath(tail);
    };
    if (name == QLatin1String("download")) return [](QPainter& p) {
        line(p, 12, 4, 12, 15); line(p, 7.5, 10.5, 12, 15); line(p, 12, 15, 16.5, 10.5); line(p, 5, 19.5, 19, 19.5);
    };
    // An empty function tells the callers that the name is not drawn here.
    return {};
}

// A picture rather than a pixmap: drawn on any thread.
QImage drawn(const Draw& draw, const QColor& color)
{
    QImage image(kDrawnSize, kDrawnSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kDrawnSize / 24.0, kDrawnSize / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(painter);
    return image;
}

}  // namespace

namespace {

// Pages show the same few marks on every build: each is drawn once per colour.
QHash<QPair<QString, quint64>, QIcon>& drawnMarks()
{
    // The colour's alpha is part of the key, so one mark in two opacities takes two entries.
    static QHash<QPair<QString, quint64>, QIcon> marks;
    return marks;
}

QColor fadedOf(const QColor& color)
{
    QColor faded = color;
    // Scales the colour's own alpha, so an ink at 0.5 fades to 0.2.
    faded.setAlphaF(color.alphaF() * 0.4);
    return faded;
}

QIcon keep(const QString& name, const QColor& color, const QImage& normal, const QImage& faded)
{
    // The images become pixmaps here, which ties this step to the interface thread.
    QIcon icon(QPixmap::fromImage(normal));
    icon.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled);
    drawnMarks().insert({name, color.rgba64()}, icon);
    return icon;
}

}  // namespace

int sectionMarksDrawn()
{
    return int(drawnMarks().size());
}

QIcon sectionMark(const QString& name, const QColor& color)
{
    const Draw draw = drawing(name);
    // Shell icons leave before the table is reached, so they are neither kept nor counted by
    // sectionMarksDrawn.
    if (!draw) return shellIcon(name, color);
    const QPair<QString, quint64> key(name, color.rgba64());
    if (const auto kept = drawnMarks().constFind(key); kept != drawnMarks().cend()) return *kept;
    return keep(name, color, drawn(draw, color), drawn(draw, fadedOf(color)));
}

std::vector<DrawnMark> drawSectionMarks(const QList<std::pair<QString, QColor>>& marks)
{
    std::vector<DrawnMark> pictures;
    // Names without a drawing are skipped, so the result can be shorter than the list. The table
    // is not consulted, as this may run beside the interface thread.
    for (const auto& [name, color] : marks)
        if (const Draw draw = drawing(name)) pictures.push_back({name, color, drawn(draw, color), drawn(draw, fadedOf(color))});
    return pictures;
}

void keepSectionMarks(std::vector<DrawnMark> marks)
{
    // A mark sectionMark drew in the meantime stays, and a pair listed twice is kept once.
    for (const DrawnMark& mark : marks)
        if (!drawnMarks().contains({mark.name, mark.color.rgba64()})) keep(mark.name, mark.color, mark.normal, mark.faded);
}
