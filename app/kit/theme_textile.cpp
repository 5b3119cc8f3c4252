#include "kit/theme_textile.h"

#include "kit/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

namespace {

constexpr QRgb kDeep = 0xFF102E2B;
constexpr QRgb kMiddle = 0xFF174C41;
constexpr QRgb kLight = 0xFF386751;
constexpr QRgb kThread = 0x32C1E4B2;
constexpr qreal kThreadWidth = 1.1;
constexpr qreal kThreadStep = 0.027;

}  // namespace

QPainterPath TextilePainter::clipShape(const QRectF& box, qreal radius)
{
    QPainterPath path;
    if (radius <= 0) path.addRect(box);
    else path.addRoundedRect(box, radius, radius);
    return path;
}

QPainterPath TextilePainter::thread(int index, const QSizeF& size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal c = kThreadStep * index;
    QPainterPath path(QPointF(w * (0.48 + c), 1.12 * h));
    path.cubicTo(QPointF(w * (0.45 + c), 0.57 * h), QPointF(w * (1.05 + c), 0.79 * h), QPointF(w * (0.84 + c), -0.1 * h));
    return path;
}

void TextilePainter::paint(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = clipShape(box, radius);
    painter.setClipPath(shape, Qt::IntersectClip);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, tone(kDeep));
    gradient.setColorAt(0.65, tone(kMiddle));
    gradient.setColorAt(1, tone(kLight));
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(tone(kThread), kThreadWidth));
    painter.setBrush(Qt::NoBrush);
    painter.translate(box.topLeft());
    for (int i = 0; i < threadCount; ++i) painter.drawPath(thread(i, box.size()));
    painter.restore();
}

TextileSurface::TextileSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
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
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || m_pictureRadius != m_radius) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(ratio);
        // Rounded corners leave the page showing through.
        if (m_radius > 0) m_picture.fill(Qt::transparent);
        QPainter picture(&m_picture);
        TextilePainter::paint(picture, QRectF(rect()), m_radius);
        m_pictureRadius = m_radius;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void TextileSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void TextileSurface::updateMask()
{
    if (m_radius <= 0) {
        clearMask();
        return;
    }
    // The mask keeps every pixel the curve touches; the surface itself is painted smooth inside it,
    // and children's ink stops at the same edge.
    const QPainterPath shape = TextilePainter::clipShape(QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5), m_radius + 0.5);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
