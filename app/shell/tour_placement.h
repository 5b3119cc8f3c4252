#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

class QPainter;

// Where the tour's bubble stands beside the spotlight and how large it may be. All rectangles are
// in the coordinates of the tour area.
class GuidePlacement
{
public:
    enum Side { Right = 0, Left = 1, Below = 2, Above = 3 };

    GuidePlacement(const QRectF& spotlight, qreal leftInset) : m_spot(spotlight), m_inset(leftInset) {}

    // Chooses the region and side for an area of that size; the bubble's largest size.
    QSizeF sizeLimits(const QSizeF& area);
    // Places a bubble of its laid-out size in the chosen region; sizeLimits must have run first.
    QRectF position(const QSizeF& bubble);

    [[nodiscard]] const QRectF& spotlight() const { return m_spot; }
    [[nodiscard]] const QRectF& region() const { return m_region.value(); }
    [[nodiscard]] Side side() const { return m_side.value(); }
    [[nodiscard]] const std::optional<QRectF>& bubble() const { return m_bubble; }

private:
    QRectF m_spot;
    qreal m_inset;
    std::optional<QRectF> m_region;
    std::optional<Side> m_side;
    std::optional<QRectF> m_bubble;
};

// The arrow from the bubble to the spotlight: a line and the two strokes of its open head.
struct GuideConnector
{
    QLineF line;
    std::array<QLineF, 2> head;
};

// None while the bubble overlaps the spotlight.
[[nodiscard]] std::optional<GuideConnector> guideConnector(const QRectF& spotlight, const QRectF& bubble);

// Dims the tour area around the spotlight, outlines it and draws the connector to the bubble.
class GuideSpotlightPainter
{
public:
    GuideSpotlightPainter(const QRectF& spotlight, const GuidePlacement* placement)
        : m_spot(spotlight), m_placement(placement) {}

    void paint(QPainter& painter, const QRectF& area) const;

private:
    QRectF m_spot;
    const GuidePlacement* m_placement;
};
