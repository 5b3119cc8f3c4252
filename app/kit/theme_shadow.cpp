#include "kit/theme_shadow.h"

#include <QEvent>
#include <QHash>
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

// The box blur's radius for a shadow's blur radius: three passes of it come close to a Gaussian.
int boxRadius(qreal blur)
{
    const qreal sigma = sigmaOf(blur);
    if (sigma <= 0) return 0;
    return std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
}

// How far in from a box's edge the corner still shows in its blurred picture: the corner itself, a
// pixel of smoothing each side, and the reach of three box passes.
int coreReach(qreal cornerRadius, qreal blur)
{
    return int(std::ceil(cornerRadius)) + 2 + 3 * boxRadius(blur);
}

// The mask grown by `extra`: line `at` (across and down) is repeated, what lies past it moves on.
QImage stretched(const QImage& core, QSize extra, int at)
{
    QImage out(core.size() + extra, QImage::Format_Alpha8);
    const int across = extra.width();
    for (int y = 0; y < out.height(); ++y) {
        const int from = extra.height() <= 0 || y < at ? y : (y <= at + extra.height() ? at : y - extra.height());
        const uchar* in = core.constScanLine(from);
        uchar* line = out.scanLine(y);
        if (across <= 0) {
            std::copy(in, in + core.width(), line);
            continue;
        }
        std::copy(in, in + at, line);
        std::fill(line + at, line + at + across + 1, in[at]);
        std::copy(in + at + 1, in + core.width(), line + at + across + 1);
    }
    return out;
}

// The mask of a box of whole pixels from the mask of its least part that holds the corners and
// one plain line between them, which `blurCore` makes: that line is repeated across the rest.
template <typename BlurCore>
QImage fromCore(QSize box, qreal cornerRadius, qreal blur, int margin, BlurCore blurCore)
{
    const int corner = coreReach(cornerRadius, blur);
    const QSize core(std::min(box.width(), 2 * corner + 1), std::min(box.height(), 2 * corner + 1));
    const QImage small = blurCore(core);
    return core == box ? small : stretched(small, box - core, margin + corner);
}

}  // namespace

QImage blurredShadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin)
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
    const int radius = boxRadius(blur);
    if (radius <= 0) return shape;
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

QImage shadowMask(QSizeF box, qreal cornerRadius, qreal blur, int margin)
{
    // Away from the corners the blurred box is the same along each edge; a box of part pixels is
    // blurred whole.
    const QSize whole(int(std::ceil(box.width())), int(std::ceil(box.height())));
    if (QSizeF(whole) != box || whole.isEmpty()) return blurredShadowMask(box, cornerRadius, blur, margin);
    return fromCore(whole, cornerRadius, blur, margin,
                    [&](QSize core) { return blurredShadowMask(QSizeF(core), cornerRadius, blur, margin); });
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
    ShadowLook drawn = m_look;
    drawn.color.setAlpha(255);
    drawn.offsetY = 0;
    if (m_tinted.isNull() || m_tintedSize != m_shape->size() || !(m_tintedLook == drawn) || m_tintedMargin != blurMargin) {
        m_tinted = ShadowCache::instance().tinted(m_shape->size(), drawn, blurMargin);
        m_tintedSize = m_shape->size();
        m_tintedLook = drawn;
        m_tintedMargin = blurMargin;
    }
    QPainter painter(this);
    painter.setOpacity(m_look.color.alphaF());
    const int shift = margin - blurMargin;
    painter.drawImage(QPointF(shift, shift + m_look.offsetY), m_tinted);
}

ShadowCache& ShadowCache::instance()
{
    static ShadowCache cache;
    return cache;
}

size_t ShadowCache::KeyHash::operator()(const Key& key) const noexcept
{
    return qHashMulti(0, key.box.width(), key.box.height(), key.radius, key.blur, key.margin, key.color);
}

QImage ShadowCache::tinted(QSize box, const ShadowLook& look, int margin)
{
    QColor opaque = look.color;
    opaque.setAlpha(255);
    const Key key{box, look.radius, look.blur, margin, opaque.rgba()};
    if (const QImage* found = find(key)) return *found;

    // The corners' blur is the costly part and the same for every size above the least: it is kept
    // on its own, so a new size only repeats lines of it.
    const QImage mask = fromCore(box, look.radius, look.blur, margin, [&](QSize core) {
        const Key coreKey{core, look.radius, look.blur, margin, 0};
        if (const QImage* found = find(coreKey)) return *found;
        QImage small = blurredShadowMask(QSizeF(core), look.radius, look.blur, margin);
        keep(coreKey, small);
        return small;
    });

    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    keep(key, image);
    return image;
}

const QImage* ShadowCache::find(const Key& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    m_order.splice(m_order.begin(), m_order, it->second.used);
    return &it->second.image;
}

void ShadowCache::keep(const Key& key, const QImage& image)
{
    const qsizetype bytes = image.sizeInBytes();
    if (image.isNull() || bytes > m_limit) return;
    m_order.push_front(key);
    m_entries[key] = Entry{image, bytes, m_order.begin()};
    m_bytes += bytes;
    trim();
}

void ShadowCache::trim()
{
    while (m_bytes > m_limit && !m_order.empty()) {
        const auto it = m_entries.find(m_order.back());
        m_bytes -= it->second.bytes;
        m_entries.erase(it);
        m_order.pop_back();
    }
}

void ShadowCache::setLimit(qsizetype bytes)
{
    m_limit = std::max<qsizetype>(0, bytes);
    trim();
}

void ShadowCache::clear()
{
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}
