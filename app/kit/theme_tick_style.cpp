/*
 * Draws tick boxes itself, for plain check boxes and for those in item views, and leaves other
 * primitives and metrics to the base style. drawPrimitive picks a square and hands it to
 * paintTickBox, which needs no style object and works with any painter. The indicator size
 * reported by pixelMetric is the same one that drawPrimitive caps the square at, so layouts
 * reserve what is painted.
 */
#include "kit/theme_tick_style.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace {

constexpr int kBoxSize = 18;
constexpr qreal kCornerShare = 5.0 / 18;
constexpr qreal kBorderWidth = 1.5;
constexpr qreal kDisabledOpacity = 0.45;

// A partly ticked box counts as ticked here, so it gets the filled ground too; only the mark
// differs.
bool isTicked(const QStyleOption& option)
{
    return option.state & (QStyle::State_On | QStyle::State_NoChange);
}

}  // namespace

NabruTickStyle::NabruTickStyle(QStyle* base) : QProxyStyle(base) {}

void NabruTickStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck) && option && painter) {
        // A square of the box's size in the middle of what the caller gave, so rows taller than
        // the box do not stretch it.
        const qreal side = std::min<qreal>({qreal(kBoxSize), qreal(option->rect.width()), qreal(option->rect.height())});
        // A 40 by 30 rectangle gives a side of 18, a 40 by 12 one a side of 12.
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(option->rect).center());
        paintTickBox(*painter, box, *option);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int NabruTickStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return kBoxSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void paintTickBox(QPainter& painter, const QRectF& box, const QStyleOption& option)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a painter already at 0.5 draws at 0.225.
    if (!(option.state & QStyle::State_Enabled)) painter.setOpacity(painter.opacity() * kDisabledOpacity);

    const qreal radius = box.width() * kCornerShare;
    const bool ticked = isTicked(option);
    const bool hovered = option.state & QStyle::State_MouseOver && option.state & QStyle::State_Enabled;
    if (ticked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(hovered ? Palette::primaryHover : Palette::primary));
        painter.drawRoundedRect(box, radius, radius);
    } else {
        // The pen runs centred on its path. Moving the path in by half the pen, 0.75, keeps the
        // border inside the box.
        const qreal inset = kBorderWidth / 2;
        painter.setPen(QPen(tone(hovered ? Palette::hoverBorder : Palette::outlinedBorder), kBorderWidth));
        painter.setBrush(tone(hovered ? Palette::fieldHover : Palette::surface));
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }

    if (ticked) {
        // The mark is laid out on an 18 unit grid: a box 9 wide has a unit of 0.5.
        const qreal unit = box.width() / kBoxSize;
        QPen mark(tone(Palette::surface), 2.0 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        const QPointF origin = box.topLeft();
        if (option.state & QStyle::State_NoChange) {
            painter.drawLine(origin + QPointF(5 * unit, 9 * unit), origin + QPointF(13 * unit, 9 * unit));
        } else {
            QPainterPath tick;
            tick.moveTo(origin + QPointF(4.8 * unit, 9.3 * unit));
            tick.lineTo(origin + QPointF(7.7 * unit, 12.1 * unit));
            tick.lineTo(origin + QPointF(13.2 * unit, 6.2 * unit));
            painter.drawPath(tick);
        }
    }
    painter.restore();
}
