#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

class QPainter;

// The textile texture of the navigation rail and the start page: a deep green gradient with a fan
// of 17 fine threads that scale with the box.
class TextilePainter
{
public:
    static constexpr int threadCount = 17;

    static void paint(QPainter& painter, const QRectF& box, qreal radius);
    // The gradient alone, without the threads.
    static void paintGround(QPainter& painter, const QRectF& box, qreal radius);
    // Thread i (0 to 16) of a box of that size, as one cubic curve.
    [[nodiscard]] static QPainterPath thread(int index, const QSizeF& size);
    // The box with corners of the radius: the surface's clip shape.
    [[nodiscard]] static QPainterPath clipShape(const QRectF& box, qreal radius);
};

// A box covered by the textile surface. Children are clipped to its curved corners.
class TextileSurface : public QWidget
{
    Q_OBJECT

public:
    explicit TextileSurface(qreal radius = 0, QWidget* parent = nullptr);

    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // The mask of a box of that size with corners of the radius.
    [[nodiscard]] static QRegion maskFor(const QSize& size, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();
    void drawPicture(const QSize& pixels, qreal ratio);

    qreal m_radius;
    // The gradient and its threads cost far more than a copy: drawn once per size, pixel ratio and
    // radius on a worker, and copied on every paint after that. Until it is there the gradient
    // alone is painted, so a first frame does not wait for the threads.
    QPixmap m_picture;
    qreal m_pictureRadius = -1;
    // The picture being drawn: its size in pixels, ratio and radius.
    QSize m_drawingPixels;
    qreal m_drawingRatio = 0;
    qreal m_drawingRadius = -1;
    int m_drawing = 0;
};
