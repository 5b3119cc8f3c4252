#include "kit/kit_segments.h"

#include "kit/kit_buttons.h"
#include "kit/theme.h"
#include "kit/theme_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {

constexpr int kIconGap = Space::s;
// Room at either side of a segment's mark and text, as the segment button's kind pads its text.
constexpr int kSidePadding = Space::l;
constexpr auto kValueProperty = "segmentValue";

// A segment paints its own part of the switch's one rounded outline, so neighbours join
// without a doubled edge: the outline is clipped to the segment and the divider drawn on its
// left edge.
class SegmentButton : public QPushButton
{
public:
    SegmentButton(const KitSegment& segment, QWidget* parent) : QPushButton(segment.text, parent)
    {
        setIcon(segment.icon);
        setIconSize(QSize(16, 16));
        setButtonKind(this, ButtonKind::Segment);
        setCheckable(true);
        setProperty(kValueProperty, segment.value);
        setObjectName(QStringLiteral("segment-") + segment.value);
        setAccessibleName(segment.text);
    }

    // The mark, its gap and the whole text with the padding at both sides: what the drawing
    // below lays out, so a segment at this width shows all of its text.
    [[nodiscard]] QSize sizeHint() const override
    {
        const QSize standard = QPushButton::sizeHint();
        return {contentWidth(text()) + 2 * kSidePadding, standard.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QWidget* strip = parentWidget();
        const QRectF whole = QRectF(strip->rect()).adjusted(0.5, 0.5, -0.5, -0.5).translated(-QPointF(pos()));
        QPainterPath outline;
        outline.addRoundedRect(whole, Radius::chip, Radius::chip);
        painter.setClipRect(rect());

        painter.fillPath(outline, tone(isChecked() ? Palette::chipSelected : Palette::surface));
        const qreal hover = isEnabled() ? buttonHoverProgress(this) : 0.0;
        const qreal overlay = isDown() ? 0.10 : 0.06 * hover;
        if (isEnabled() && overlay > 0) painter.fillPath(outline, tone(Palette::primary, overlay));
        painter.setPen(QPen(tone(Palette::border), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        if (x() > 0) painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        // A ring for keyboard focus only, as the kit's other buttons do.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(tone(Palette::primary, 0.6), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), Radius::chip - 3, Radius::chip - 3);
        }
        painter.setClipping(false);

        const QColor label = !isEnabled() ? tone(Palette::disabledText)
                                          : tone(isChecked() ? Palette::primary : Palette::text);
        const QFontMetrics metrics(font());
        const bool hasIcon = !icon().isNull();
        const int markWidth = contentWidth(QString());
        const int room = width() - 2 * kSidePadding - markWidth;
        const QString shown = metrics.horizontalAdvance(text()) <= room
                                  ? text()
                                  : metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
        const int textWidth = metrics.horizontalAdvance(shown);
        int left = std::max(kSidePadding, (width() - markWidth - textWidth) / 2);
        if (hasIcon) {
            const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
            painter.drawPixmap(QRect(QPoint(left, (height() - iconSize().height()) / 2), iconSize()), pixmap);
            left += iconSize().width() + kIconGap;
        }
        painter.setFont(font());
        painter.setPen(label);
        painter.drawText(QRect(left, 0, std::max(textWidth, room) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    // The mark with its gap, if any, and the text.
    [[nodiscard]] int contentWidth(const QString& shown) const
    {
        const int mark = icon().isNull() ? 0 : iconSize().width() + kIconGap;
        return mark + (shown.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(shown));
    }
};

}  // namespace

KitSegments::KitSegments(std::vector<KitSegment> segments, const QString& current, QWidget* parent)
    : QWidget(parent), m_current(current)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const KitSegment& part : segments) {
        auto* button = new SegmentButton(part, this);
        row->addWidget(button);
        m_buttons.push_back(button);
        const QString value = part.value;
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (value == m_current) {
                mark();
                return;
            }
            m_current = value;
            mark();
            emit chosen(value);
        });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mark();
}

void KitSegments::setCurrent(const QString& value)
{
    if (value == m_current) return;
    m_current = value;
    mark();
}

void KitSegments::setText(const QString& value, const QString& text)
{
    if (QPushButton* button = segment(value); button && button->text() != text) {
        button->setText(text);
        button->setAccessibleName(text);
    }
}

QPushButton* KitSegments::segment(const QString& value) const
{
    for (QPushButton* button : m_buttons)
        if (button->property(kValueProperty).toString() == value) return button;
    return nullptr;
}

void KitSegments::mark()
{
    for (QPushButton* button : m_buttons) button->setChecked(button->property(kValueProperty).toString() == m_current);
}
