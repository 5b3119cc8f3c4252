/*
 * Paints a diagonal gradient crossed by thin curved threads, and a widget that shows it as a
 * prepared picture. The full picture is drawn on a worker thread. Until it arrives, the widget
 * paints the bare gradient itself. Each picture belongs to one pixel size, screen ratio and corner
 * radius, and a change in any of them starts a new one at the next paint.
 */
#include "kit/theme_textile.h"

#include "kit/theme.h"

#include <QFutureWatcher>
#include <QImage>
#include <QLinearGradient>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <QRegion>

namespace {

constexpr QRgb kDeep = 0xFF102E2B;
constexpr QRgb kMiddle = 0xFF174C41;
constexpr QRgb kLight = 0xFF386751;
constexpr QRgb kThread = 0x32C1E4B2;
constexpr qreal kThreadWidth = 1.1;
// A share of the width: on a surface 400 wide, neighbouring threads lie 10.8 apart.
constexpr qreal kThreadStep = 0.027;

}  // namespace

QPainterPath TextilePainter::clipShape(const QRectF& box, qreal radius)
{
    QPainterPath path;
    if (radius <= 0) path.addRect(box);
    else path.addRoundedRect(box, radius, radius);
    return path;
}

// Both ends lie outside the box, below the bottom and above the top, so the clip hides them. In a
// box of 400 by 200, thread 2 runs from (213.6, 224) to (357.6, -20).
QPainterPath TextilePainter::thread(int index, const QSizeF& size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal c = kThreadStep * index;
    QPainterPath path(QPointF(w * (0.48 + c), 1.12 * h));
    path.cubicTo(QPointF(w * (0.45 + c), 0.57 * h), QPointF(w * (1.05 + c), 0.79 * h), QPointF(w * (0.84 + c), -0.1 * h));
    return path;
}

void TextilePainter::paintGround(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = clipShape(box, radius);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, tone(kDeep));
    gradient.setColorAt(0.65, tone(kMiddle));
    gradient.setColorAt(1, tone(kLight));
    painter.fillPath(shape, gradient);
    painter.restore();
}

void TextilePainter::paint(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = clipShape(box, radius);
    painter.setClipPath(shape, Qt::IntersectClip);
    paintGround(painter, box, radius);
    painter.setPen(QPen(tone(kThread), kThreadWidth));
    painter.setBrush(Qt::NoBrush);
    // Threads are laid out from (0, 0). The move has to follow the clip and the ground, which both
    // use the box's own coordinates.
    painter.translate(box.topLeft());
    for (int i = 0; i < threadCount; ++i) painter.drawPath(thread(i, box.size()));
    painter.restore();
}

TextileSurface::TextileSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    // The attribute promises Qt that every pixel gets painted, which holds for square corners
    // alone.
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
}

void TextileSurface::setRadius(qreal radius)
{
    m_radius = radius;
    setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
    updateMask();
    update();
}

void TextileSurface::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QPainter painter(this);
    // After a change of radius the old picture is still there, so the radius is compared along
    // with size and ratio.
    if (m_picture.size() == pixels && m_picture.devicePixelRatio() == ratio && m_pictureRadius == m_radius) {
        painter.drawPixmap(0, 0, m_picture);
        return;
    }
    TextilePainter::paintGround(painter, QRectF(rect()), m_radius);
    drawPicture(pixels, ratio);
}

void TextileSurface::drawPicture(const QSize& pixels, qreal ratio)
{
    // The m_drawing fields describe the latest request, and m_drawing counts the jobs still
    // running. Repaints during a job therefore do not start the same one again.
    if (m_drawing > 0 && m_drawingPixels == pixels && m_drawingRatio == ratio && m_drawingRadius == m_radius) return;
    m_drawingPixels = pixels;
    m_drawingRatio = ratio;
    m_drawingRadius = m_radius;
    ++m_drawing;
    const qreal radius = m_radius;
    const QRectF box(QPointF(0, 0), QSizeF(pixels) / ratio);
    // Everything is captured by value, so the worker does not touch the widget. It draws on a
    // QImage, which may be painted outside the interface thread. The box is in logical units: 300
    // pixels at a ratio of 1.5 make 200.
    auto draw = [pixels, ratio, radius, box] {
        // Rounded corners leave the page showing through.
        QImage image(pixels, radius > 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, and the corners are not painted over.
        if (radius > 0) image.fill(Qt::transparent);
        QPainter picture(&image);
        TextilePainter::paint(picture, box, radius);
        picture.end();
        return image;
    };
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, pixels, ratio, radius] {
        watcher->deleteLater();
        --m_drawing;
        // A picture of a size, ratio or radius the surface no longer has is dropped.
        if (pixels != m_drawingPixels || ratio != m_drawingRatio || radius != m_drawingRadius) return;
        // Runs on the surface's thread, where a pixmap may be made. The pixmap keeps the image's
        // pixel ratio, which paintEvent() compares.
        m_picture = QPixmap::fromImage(watcher->result());
        m_pictureRadius = radius;
        update();
    });
    // Set after the connection, so that even a job that finishes at once is noticed.
    watcher->setFuture(QtConcurrent::run(draw));
}

void TextileSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

QRegion TextileSurface::maskFor(const QSize& size, qreal radius)
{
    // A mask counts whole logical pixels, one and a half or two screen pixels each on a dense
    // screen: it stands two of them outside the curve so that it never cuts the smooth edge the
    // surface paints inside it. Children's ink stops there too.
    constexpr qreal outside = 2;
    // Box and radius grow by the same amount, which keeps the two curves parallel: 200 by 100 with
    // a radius of 12 becomes 204 by 104 with 14.
    const QPainterPath shape = TextilePainter::clipShape(
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-outside, -outside, outside, outside), radius + outside);
    return QRegion(shape.toFillPolygon().toPolygon());
}

void TextileSurface::updateMask()
{
    if (m_radius <= 0) {
        // Needed when a rounded surface turns square, or the old mask would go on cutting its
        // corners.
        clearMask();
        return;
    }
    setMask(maskFor(size(), m_radius));
}
