/*
 * Places the tour's bubble beside the spotlight and paints the dimmed area, the outline and the
 * arrow between them. The order matters: `sizeLimits` chooses the region, the caller lays out the
 * bubble within the returned size, then `position` stores its rectangle for the painter. Before
 * `sizeLimits` has run, `region` and `side` throw. The painter can run earlier, as it leaves out
 * the arrow until a bubble is stored.
 */
#include "shell/tour_placement.h"
#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kMargin = 12.0;
constexpr auto kTopBand = 85.0;
constexpr auto kGap = 22.0;
constexpr auto kSideWidth = 330.0;
constexpr auto kMinRegionHeight = 120.0;
constexpr auto kMinRegionWidth = 180.0;
constexpr auto kMaxBubbleWidth = 350.0;

constexpr auto kSpotRadius = 12.0;
constexpr QRgb kDim = Palette::tourDim;
constexpr QRgb kOutline = Palette::tourOutline;
constexpr auto kOutlineWidth = 3.0;
constexpr auto kConnectorWidth = 2.5;
constexpr auto kEdgeInset = 4.0;
constexpr auto kArrowGap = 3.0;
constexpr auto kHeadLength = 9.0;
constexpr auto kHeadHalfWidth = 5.0;

// Holds a value between lo and hi; an empty range (a spotlight cut to less than 8 at the edge of
// the area) gives its middle instead of an undefined clamp.
qreal hold(qreal value, qreal lo, qreal hi)
{
    if (hi < lo) return (lo + hi) / 2;
    return std::clamp(value, lo, hi);
}

// Edges may cross, which gives a negative width or height; the size checks in `sizeLimits` then
// read it as no room.
QRectF fromEdges(qreal left, qreal top, qreal right, qreal bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

}  // namespace

QSizeF GuidePlacement::sizeLimits(const QSizeF& area)
{
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal left = m_inset + kMargin;
    const qreal right = w - kMargin;
    const qreal bottom = h - kMargin;
    const QRectF outer = fromEdges(left, kTopBand, right, bottom);

    const QRectF rightOf = fromEdges(std::max(left, m_spot.right() + kGap), kTopBand, right, bottom);
    const QRectF leftOf = fromEdges(left, kTopBand, std::min(right, m_spot.left() - kGap), bottom);
    const QRectF below = fromEdges(left, std::max(kTopBand, m_spot.bottom() + kGap), right, bottom);
    const QRectF above = fromEdges(left, kTopBand, right, std::min(bottom, m_spot.top() - kGap));

    QRectF region;
    Side side;
    // Right wins over left, and either needs 330 of width; otherwise the taller of below and above
    // is used, with a tie going below. In an area of 1000 by 700 with no inset, a spotlight from x
    // 100 to 300 leaves 322 to 988 on its right, so 666 is wide enough.
    if (rightOf.width() >= kSideWidth) {
        region = rightOf;
        side = Right;
    } else if (leftOf.width() >= kSideWidth) {
        region = leftOf;
        side = Left;
    } else if (below.height() >= above.height()) {
        region = below;
        side = Below;
    } else {
        region = above;
        side = Above;
    }
    // With too little room beside the spotlight the bubble gets the whole area and may cover the
    // spotlight; `guideConnector` then returns nothing.
    if (region.height() < kMinRegionHeight || region.width() < kMinRegionWidth) {
        region = outer;
        side = Below;
    }
    m_region = region;
    m_side = side;
    // At least 1 each way, so a tiny area never yields a zero or negative limit.
    return {std::min(std::max(region.width(), 1.0), kMaxBubbleWidth), std::max(region.height(), 1.0)};
}

QRectF GuidePlacement::position(const QSizeF& bubble)
{
    const QRectF r = region();
    const Side s = side();
    const QPointF c = m_spot.center();
    const qreal w = bubble.width();
    const qreal h = bubble.height();

    qreal x = 0;
    switch (s) {
    case Right: x = r.left(); break;
    case Left: x = r.right() - w; break;
    // Centred on the spotlight but kept in the region: with a centre at 150, a bubble of 350 would
    // start at -25 and is moved to a left edge of 12. The inner `max` pins a bubble wider than the
    // region to its left edge.
    default: x = hold(c.x() - w / 2, r.left(), std::max(r.left(), r.right() - w)); break;
    }
    qreal y = 0;
    switch (s) {
    case Below: y = r.top(); break;
    case Above: y = r.bottom() - h; break;
    default: y = hold(c.y() - h / 2, r.top(), std::max(r.top(), r.bottom() - h)); break;
    }
    m_bubble = QRectF(x, y, w, h);
    return *m_bubble;
}

std::optional<GuideConnector> guideConnector(const QRectF& s, const QRectF& b)
{
    // Strict comparisons: rectangles that only touch do not overlap and still get an arrow.
    const bool overlap = b.right() > s.left() && s.right() > b.left() && b.bottom() > s.top() && b.top() < s.bottom();
    if (overlap) return std::nullopt;

    const auto alongHeight = [&s](qreal y) { return hold(y, s.top() + kEdgeInset, s.bottom() - kEdgeInset); };
    const auto alongWidth = [&s](qreal x) { return hold(x, s.left() + kEdgeInset, s.right() - kEdgeInset); };
    QPointF start;
    QPointF end;
    // The order settles diagonal cases: a bubble both right of and below the spotlight is joined
    // from its left edge. With overlap ruled out, the last branch means the bubble lies to the
    // left.
    if (s.right() <= b.left()) {
        start = {b.left(), b.center().y()};
        end = {s.right() + kArrowGap, alongHeight(b.center().y())};
    } else if (b.right() > s.left() && s.bottom() <= b.top()) {
        start = {b.center().x(), b.top()};
        end = {alongWidth(b.center().x()), s.bottom() + kArrowGap};
    } else if (b.right() > s.left()) {
        start = {b.center().x(), b.bottom()};
        end = {alongWidth(b.center().x()), s.top() - kArrowGap};
    } else {
        start = {b.right(), b.center().y()};
        end = {s.left() - kArrowGap, alongHeight(b.center().y())};
    }

    GuideConnector connector{QLineF(start, end), {}};
    const QPointF delta = end - start;
    const qreal length = std::hypot(delta.x(), delta.y());
    // A zero-length line has no direction: point the head straight at the spotlight's edge instead.
    const QPointF u = length > 0 ? delta / length : QPointF(0, 0);
    // `n` is `u` turned by a right angle. For an arrow pointing right to (100, 50), the strokes
    // start 9 back and 5 aside, at (91, 55) and (91, 45).
    const QPointF n(-u.y(), u.x());
    connector.head = {QLineF(end - kHeadLength * u + kHeadHalfWidth * n, end),
                      QLineF(end, end - kHeadLength * u - kHeadHalfWidth * n)};
    return connector;
}

void GuideSpotlightPainter::paint(QPainter& painter, const QRectF& area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath spot;
    spot.addRoundedRect(m_spot, kSpotRadius, kSpotRadius);
    QPainterPath dim;
    // A point in the spotlight lies inside both shapes, an even count, so the fill leaves it
    // clear.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(area);
    dim.addPath(spot);
    painter.fillPath(dim, argb(kDim));

    QPen outline(argb(kOutline), kOutlineWidth);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(spot);

    if (m_placement && m_placement->bubble()) {
        if (const auto connector = guideConnector(m_spot, *m_placement->bubble())) {
            QPen line(argb(kOutline), kConnectorWidth);
            line.setCapStyle(Qt::RoundCap);
            painter.setPen(line);
            painter.drawLine(connector->line);
            painter.drawLine(connector->head[0]);
            painter.drawLine(connector->head[1]);
        }
    }
    painter.restore();
}
