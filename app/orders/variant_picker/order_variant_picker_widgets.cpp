/*
 * Draws the picker's own icons, pill tag, size tile and photo strip item. The two tappable widgets
 * report presses through callbacks handed in at construction and do not change their own state:
 * the owner answers by calling setCount or setCurrent, which repaint only on a real change. Their
 * frames are painted by hand, with the colour taken from that state at each paint.
 */
#include "orders/variant_picker/order_variant_picker_widgets.h"

#include "kit/kit_buttons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_tap.h"
#include "kit/theme.h"
#include "photos_barcodes/item_photo_thumb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTileWidth = 124;
constexpr int kTileBorder = 1;
constexpr int kStripThumb = 36;
constexpr int kStripBorderCurrent = 2;
constexpr int kStripBorder = 1;
constexpr int kStripLabelWidth = 96;

void paintQrCode(QPainter& p)
{
    for (const QPointF corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
        p.drawRect(QRectF(corner, QSizeF(7, 7)));
        // The centre is 2 wide in a square of 7, so an offset of 2.5 leaves equal gaps on all
        // sides. It is filled with the pen's colour, which ties it to the strokes.
        p.fillRect(QRectF(corner + QPointF(2.5, 2.5), QSizeF(2, 2)), p.pen().color());
    }
    for (const QPointF dot : {QPointF(14, 14), QPointF(19, 14), QPointF(14, 19), QPointF(19, 19), QPointF(16.5, 16.5)})
        p.fillRect(QRectF(dot, QSizeF(2, 2)), p.pen().color());
}

void paintScanner(QPainter& p)
{
    // Corner brackets and bars between them.
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 4), QPointF(7, 4)}));
    p.drawPolyline(QPolygonF({QPointF(17, 4), QPointF(21, 4), QPointF(21, 8)}));
    p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(3, 20), QPointF(7, 20)}));
    p.drawPolyline(QPolygonF({QPointF(17, 20), QPointF(21, 20), QPointF(21, 16)}));
    for (const qreal x : {7.5, 10.5, 13.5, 16.5}) p.drawLine(QPointF(x, 8), QPointF(x, 16));
}

void paintWarning(QPainter& p)
{
    QPainterPath triangle;
    triangle.moveTo(12, 3.5);
    triangle.lineTo(21.5, 20);
    triangle.lineTo(2.5, 20);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
    p.drawPoint(QPointF(12, 17));
}

} // namespace

QIcon pickerIcon(PickerMark mark, const QColor& color)
{
    switch (mark) {
    case PickerMark::QrCode: return drawnIcon(paintQrCode, color);
    case PickerMark::Scanner: return drawnIcon(paintScanner, color);
    case PickerMark::Warning: return drawnIcon(paintWarning, color);
    case PickerMark::Plus:
        return drawnIcon([](QPainter& p) { p.drawLine(QPointF(12, 5), QPointF(12, 19)); p.drawLine(QPointF(5, 12), QPointF(19, 12)); }, color);
    case PickerMark::Minus: return drawnIcon([](QPainter& p) { p.drawLine(QPointF(5, 12), QPointF(19, 12)); }, color);
    }
    return {};
}

PillTag::PillTag(const QString& text, const QColor& color, const QColor& background, QWidget* parent)
    : Tag(text, color, background, parent)
{
    setFont(nabruFont(TextSize::micro, Weight::bold));
}

void PillTag::paintEvent(QPaintEvent* event)
{
    // A radius of half the height gives round ends at any height. The text is then drawn by QLabel
    // and not through Tag, so a background painted by Tag would not cover the pill.
    fillRounded(this, background(), height() / 2.0);
    QLabel::paintEvent(event);
}

// A press runs its callback and leaves the count alone; the owner works out the new count and
// hands it back through setCount. The minus and plus callbacks must hold something callable, since
// calling an empty std::function throws.
QuickSizeTile::QuickSizeTile(const QString& label, std::function<void()> minus, std::function<void()> plus,
                             std::function<void()> tap, QWidget* parent)
    : QWidget(parent), m_text(label), m_label(new QLabel(this)), m_countLabel(new QLabel(this)),
      m_minus(iconButton(pickerIcon(PickerMark::Minus, tone(Palette::primary)), QStringLiteral("Less"), this)),
      m_plus(iconButton(pickerIcon(PickerMark::Plus, tone(Palette::primary)), QStringLiteral("More"), this))
{
    setFixedWidth(kTileWidth);
    m_label->setObjectName(QStringLiteral("tile-label"));
    m_label->setFont(nabruFont(TextSize::label, Weight::bold));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setToolTip(label);
    onTap(m_label, std::move(tap));
    m_countLabel->setObjectName(QStringLiteral("tile-count"));
    m_countLabel->setFont(nabruFont(TextSize::lead, Weight::bold));
    m_countLabel->setAlignment(Qt::AlignCenter);
    setTextColor(m_countLabel, tone(Palette::text));
    m_minus->setObjectName(QStringLiteral("tile-minus"));
    m_plus->setObjectName(QStringLiteral("tile-plus"));
    // The tile takes the keys as one of the grid's stops; its buttons are for the mouse.
    m_minus->setFocusPolicy(Qt::NoFocus);
    m_plus->setFocusPolicy(Qt::NoFocus);
    connect(m_minus, &QToolButton::clicked, this, [minus = std::move(minus)] { minus(); });
    connect(m_plus, &QToolButton::clicked, this, [plus = std::move(plus)] { plus(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Space::s, Space::s, Space::s, Space::xs);
    column->setSpacing(Space::xxs);
    column->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_minus);
    row->addWidget(m_countLabel, 1);
    row->addWidget(m_plus);
    column->addLayout(row);
    // m_count starts at -1, so this first call is not taken for a repeat and fills in the text,
    // the colours and the disabled minus. It must stay after the set-up of the labels and buttons.
    setCount(0);
}

void QuickSizeTile::setCount(qint64 count)
{
    if (count == m_count) return;
    m_count = count;
    m_countLabel->setText(QString::number(count));
    // Minus works from 1 up, so a tile at 0 cannot be pressed below it.
    m_minus->setEnabled(count >= 1);
    setTextColor(m_label, tone(count > 0 ? Palette::primary : Palette::text));
    elide();
    update();
}

void QuickSizeTile::elide()
{
    // The text is cut from m_text and not from what the label shows, so a wider label gets its
    // letters back. A label with no width yet keeps the whole text.
    const int room = std::max(0, m_label->width());
    m_label->setText(room > 0 ? m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, room) : m_text);
}

void QuickSizeTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void QuickSizeTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = m_count > 0;
    // A pen paints half its width on each side of the line, so the box is drawn in by half a
    // border. At a width of 124 it runs from 0.5 to 123.5 and the frame stays whole inside the
    // tile.
    const QRectF box = QRectF(rect()).adjusted(kTileBorder / 2.0, kTileBorder / 2.0, -kTileBorder / 2.0, -kTileBorder / 2.0);
    painter.setPen(QPen(tone(on ? Palette::primary : Palette::border), kTileBorder));
    painter.setBrush(tone(on ? Palette::paleGreen : Palette::fieldFill));
    painter.drawRoundedRect(box, Radius::chip, Radius::chip);
}

QuickSizeTile* buildQuickSizeTile(qint64 count, const QString& label, std::function<void()> minus,
                                  std::function<void()> plus, std::function<void()> tap)
{
    auto* tile = new QuickSizeTile(label, std::move(minus), std::move(plus), std::move(tap));
    // The constructor has already set 0, so a count of 0 returns at once. The tile has no parent
    // yet; the caller must give it one.
    tile->setCount(count);
    return tile;
}

PickerPhotoItem::PickerPhotoItem(SalesApi& api, const ThumbPhoto& photo, const QString& label,
                                 std::function<void()> tap, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Space::xs, Space::xs, Space::s, Space::xs);
    row->setSpacing(Space::xs);
    auto* thumb = new ItemPhotoThumb(api, photo,
                                     ThumbLook{.fit = PhotoFit::cover, .width = kStripThumb, .height = kStripThumb,
                                               .radius = Radius::tag});
    row->addWidget(thumb);
    if (!label.trimmed().isEmpty()) {
        auto* text = new QLabel(this);
        text->setFont(nabruFont(TextSize::small, Weight::semibold));
        // Unlike the tile's label, this one is cut once, to a fixed width, and does not follow a
        // resize; the tooltip holds the full text.
        text->setText(text->fontMetrics().elidedText(label, Qt::ElideRight, kStripLabelWidth));
        text->setToolTip(label);
        setTextColor(text, tone(Palette::text));
        row->addWidget(text);
    }
    onTap(this, std::move(tap));
}

void PickerPhotoItem::setCurrent(bool current)
{
    if (current == m_current) return;
    m_current = current;
    update();
}

void PickerPhotoItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A thicker frame grows inwards: the inset is 1 for a width of 2 and 0.5 for a width of 1. The
    // widget's size is the same in both cases, so the strip does not shift when the current photo
    // changes.
    const qreal width = m_current ? kStripBorderCurrent : kStripBorder;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(tone(m_current ? Palette::primary : Palette::border), width));
    painter.setBrush(tone(Palette::surface));
    painter.drawRoundedRect(box, Radius::chip, Radius::chip);
}
