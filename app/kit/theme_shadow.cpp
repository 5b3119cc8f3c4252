#include "kit/theme_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The toolkit turns a blur radius into a Gaussian sigma this way.
qreal sigmaOf(qreal blur)
{
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

// One running-average pass along rows (or columns) of an 8-bit mask.
void boxPass(std::vector<float>& data, int width, int height, int radius, bool rows)
{
    if (radius <= 0) return;
    const int length = rows ? width : height;
    const int lines = rows ? height : width;
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& { return rows ? data[size_t(l * width + i)] : data[size_t(i * width + l)]; };
        for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[size_t(out)];
            if (in < length) sum += line[size_t(in)];
        }
    }
}

}  // namespace

QImage shadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin)
{
    const QSize size(int(std::ceil(box.width())) + 2 * margin, int(std::ceil(box.height())) + 2 * margin);
    if (size.isEmpty()) return {};
    QImage shape(size, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), box), cornerRadius, cornerRadius);
    }
    const qreal sigma = sigmaOf(blur);
    if (sigma <= 0) return shape;
    // Three box passes come close to a Gaussian of this sigma.
    const int radius = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    std::vector<float> data(size_t(size.width() * size.height()));
    for (int y = 0; y < size.height(); ++y) {
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) data[size_t(y * size.width() + x)] = row[x];
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(data, size.width(), size.height(), radius, true);
        boxPass(data, size.width(), size.height(), radius, false);
    }
    for (int y = 0; y < size.height(); ++y) {
        uchar* row = shape.scanLine(y);
        for (int x = 0; x < size.width(); ++x) row[x] = uchar(std::clamp(data[size_t(y * size.width() + x)], 0.0f, 255.0f));
    }
    return shape;
}

DropShadow::DropShadow(QWidget* owner, QWidget* shape)
    : QWidget(nullptr), m_owner(owner), m_shape(shape ? shape : owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    if (m_shape != m_owner) m_shape->installEventFilter(this);
    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setParent(wantedParent());
    settle();
}

void DropShadow::setLook(const ShadowLook& look)
{
    if (look == m_look) return;
    m_look = look;
    follow();
    update();
}

int DropShadow::reach() const
{
    return int(std::ceil(3 * sigmaOf(m_look.blur) + std::abs(m_look.offsetY))) + 1;
}

QWidget* DropShadow::wantedParent() const
{
    QWidget* parent = m_owner ? m_owner->parentWidget() : nullptr;
    // A splitter takes every child widget as a pane of its own: no shadow there.
    return parent && parent->inherits("QSplitter") ? nullptr : parent;
}

void DropShadow::follow()
{
    QWidget* parent = parentWidget();
    if (!m_owner || !m_shape || !parent || m_owner->parentWidget() != parent) {
        if (isVisible()) hide();
        return;
    }
    const QPoint origin = m_shape->mapTo(parent, QPoint(0, 0));
    const int margin = reach();
    setGeometry(QRect(origin, m_shape->size()).adjusted(-margin, -margin, margin, margin));
    setVisible(m_owner->isVisibleTo(parent) && m_look.color.alpha() > 0);
}

void DropShadow::settleLater()
{
    if (m_settleQueued) return;
    m_settleQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_settleQueued = false;
        settle();
    }, Qt::QueuedConnection);
}

void DropShadow::settle()
{
    if (!m_owner) return;
    QWidget* parent = wantedParent();
    if (parentWidget() != parent) setParent(parent);
    if (parent) stackUnder(m_owner);
    follow();
}

bool DropShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_owner && watched != m_shape) return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        follow();
        break;
    case QEvent::Show:
        follow();
        settleLater();
        break;
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        if (watched == m_owner) settleLater();
        break;
    default:
        break;
    }
    return false;
}

void DropShadow::paintEvent(QPaintEvent*)
{
    if (!m_shape || m_look.color.alpha() == 0) return;
    const int margin = reach();
    const int blurMargin = margin - int(std::ceil(std::abs(m_look.offsetY)));
    ShadowLook shapeOnly = m_look;
    shapeOnly.color = Qt::black;
    shapeOnly.offsetY = 0;
    if (m_cache.isNull() || m_cacheSize != m_shape->size() || !(m_cacheLook == shapeOnly)) {
        m_cache = shadowMask(m_shape->size(), m_look.radius, m_look.blur, blurMargin);
        m_cacheSize = m_shape->size();
        m_cacheLook = shapeOnly;
        m_tinted = QImage();
    }
    QColor opaque = m_look.color;
    opaque.setAlpha(255);
    if (m_tinted.isNull() || m_tintedColor != opaque) {
        m_tinted = QImage(m_cache.size(), QImage::Format_ARGB32_Premultiplied);
        m_tinted.fill(opaque);
        QPainter mask(&m_tinted);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(0, 0, m_cache);
        m_tintedColor = opaque;
    }
    QPainter painter(this);
    painter.setOpacity(m_look.color.alphaF());
    const int shift = margin - blurMargin;
    painter.drawImage(QPointF(shift, shift + m_look.offsetY), m_tinted);
}
