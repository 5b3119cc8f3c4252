/*
 * Paints the kit's cards and marks and assembles the message shown for an empty list. The widgets
 * draw themselves from stored colours: a setter saves the new value and calls update, and the next
 * paint reads it, so a colour change needs no other step. emptyState builds an inner column and
 * hands it to a Panel, which takes it as its child and paints the background behind it.
 */
#include "kit/kit_panel.h"

#include "kit/kit_icons.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kEmptyMargin = Space::xxl2;
constexpr int kInboxSize = 36;
constexpr qreal kEmptyTitle = TextSize::heading;
constexpr int kBeaconDisc = 15;
constexpr int kBeaconDot = 9;

}  // namespace

// The layout is built on the panel itself, so a child added to it becomes the panel's own and is
// deleted with it; without a child the column starts empty and can be filled through content().
Panel::Panel(QWidget* child, PanelOptions options, QWidget* parent)
    : QFrame(parent), m_content(new QVBoxLayout(this)), m_color(options.color), m_shadow(new DropShadow(this))
{
    m_content->setContentsMargins(options.padding, options.padding, options.padding, options.padding);
    m_content->setSpacing(0);
    if (child) m_content->addWidget(child);
    m_shadow->setLook({tone(Palette::primary, 0.035), 5, 18, Radius::panel});
}

void Panel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

bool Panel::highlighted() const
{
    // rgba() includes alpha, so the primary green at another opacity is painted as a plain panel.
    return m_color.rgba() == Palette::primary;
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke one wide is centred on its path, so half a unit of inset keeps it inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the lines cover 0 to 1 and 99 to
    // 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, Radius::panel, Radius::panel);
    if (highlighted()) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, tone(Palette::highlightTop));
        gradient.setColorAt(1, tone(Palette::primary));
        painter.fillPath(shape, gradient);
        painter.setPen(QPen(tone(Palette::surface, 0.10), 1));
    } else {
        painter.fillPath(shape, m_color);
        painter.setPen(QPen(tone(Palette::border), 1));
    }
    painter.drawPath(shape);
}

Panel* emptyState(const QString& title, const QString& captionText, QWidget* action, QWidget* parent)
{
    // No parent yet: the Panel at the end adopts it through its layout.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(kEmptyMargin, kEmptyMargin, kEmptyMargin, kEmptyMargin);
    column->setSpacing(0);
    auto* mark = new QLabel(inner);
    mark->setPixmap(markIcon(Mark::Inbox, tone(Palette::muted)).pixmap(kInboxSize, kInboxSize));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(gap(16, inner));
    QLabel* heading = titleText(title, {.size = kEmptyTitle}, inner);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addWidget(gap(8, inner));
    QLabel* note = caption(captionText, inner);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    if (action) {
        column->addWidget(gap(16, inner));
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    return new Panel(inner, {.padding = Space::xxl, .color = tone(Palette::surface)}, parent);
}

void OutlinedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tone(Palette::border), Size::line));
    painter.setBrush(tone(Palette::surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::chip, Radius::chip);
}

StatusBeacon::StatusBeacon(const QColor& color, bool active, QWidget* parent)
    : QWidget(parent), m_color(color), m_active(active)
{
    setFixedSize(kBeaconDisc, kBeaconDisc);
}

void StatusBeacon::setState(const QColor& color, bool active)
{
    m_color = color;
    m_active = active;
    update();
}

void StatusBeacon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor halo = m_color;
    // The share multiplies the colour's own alpha: a colour at 0.5 gives an active halo of 0.09.
    halo.setAlphaF(m_color.alphaF() * (m_active ? 0.18 : 0.08));
    const QPointF centre = QRectF(rect()).center();
    painter.setBrush(halo);
    painter.drawEllipse(centre, kBeaconDisc / 2.0, kBeaconDisc / 2.0);
    painter.setBrush(m_color);
    painter.drawEllipse(centre, kBeaconDot / 2.0, kBeaconDot / 2.0);
}
