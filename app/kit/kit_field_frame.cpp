/*
 * Paints a form field's box and lays the field's content and end mark inside it. The state setters
 * store a value and schedule a repaint; `paintEvent` then works out fill, outline and label from
 * the stored state. Focus comes in either from an owner calling `setFocused` or from the editor
 * given to `followFocusOf`. The layout margins, `outline` and the painting share the same
 * constants, so a change to one of these moves text, label and box together.
 */
#include "kit/kit_field_frame.h"

#include "kit/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLabelRoom = 8;  // half the floating label, above the outline
constexpr int kPadX = 16;
constexpr int kPadY = 17;
constexpr qreal kIdleWidth = 1.0;
constexpr qreal kFocusWidth = 1.7;
constexpr qreal kFloatingSize = TextSize::small;
constexpr qreal kNotchGap = 4;

}  // namespace

FieldFrame::FieldFrame(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_row(new QHBoxLayout(this))
{
    // The top margin is 8 + 17 = 25 because the outline starts 8 below the widget's top; content
    // then has 17 above and below it inside the box.
    m_row->setContentsMargins(kPadX, kLabelRoom + kPadY, kPadX - Space::xxs, kPadY);
    m_row->setSpacing(Space::s);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FieldFrame::setContent(QWidget* content, int inset)
{
    m_content = content;
    // With an inset of 2 the editor starts at 14 and its text at 16, where the label is drawn.
    // Index 0 keeps the content before a trailing mark that was set earlier.
    m_row->setContentsMargins(kPadX - inset, kLabelRoom + kPadY, kPadX - Space::xxs, kPadY);
    m_row->insertWidget(0, content, 1);
}

void FieldFrame::setTrailing(QWidget* trailing)
{
    // Leaving a layout does not hide a widget, so the old mark is hidden here. It is not deleted.
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        m_trailing->hide();
    }
    m_trailing = trailing;
    if (trailing) {
        m_row->addWidget(trailing, 0, Qt::AlignVCenter);
        trailing->show();
    }
}

QRectF FieldFrame::outline() const
{
    // The half pixels centre a 1-wide line on whole pixels: a 100 by 60 widget gives a box from
    // (0.5, 8.5) to (99.5, 59.5).
    return QRectF(0.5, kLabelRoom + 0.5, width() - 1.0, height() - kLabelRoom - 1.0);
}

void FieldFrame::setFloating(bool floating)
{
    if (m_floating == floating) return;
    m_floating = floating;
    update();
}

void FieldFrame::followFocusOf(QWidget* editor)
{
    m_followed = editor;
    editor->installEventFilter(this);
    // Takes over the focus the editor may have already, since the filter only hears of later
    // changes.
    setFocused(editor->hasFocus());
}

bool FieldFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_followed && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setFocused(m_followed->hasFocus());
    return QWidget::eventFilter(watched, event);
}

void FieldFrame::setFocused(bool focused)
{
    if (m_focused == focused) return;
    m_focused = focused;
    update();
}

void FieldFrame::setError(bool error)
{
    if (m_error == error) return;
    m_error = error;
    update();
}

void FieldFrame::setLabel(const QString& label)
{
    if (m_label == label) return;
    m_label = label;
    update();
}

void FieldFrame::setLabelAtTop(bool top)
{
    m_labelAtTop = top;
    update();
}

void FieldFrame::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void FieldFrame::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void FieldFrame::mousePressEvent(QMouseEvent* event)
{
    // Only presses that no child widget took arrive here, such as those on the padding.
    if (event->button() == Qt::LeftButton && isEnabled()) emit pressed();
    QWidget::mousePressEvent(event);
}

void FieldFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = outline();
    QPainterPath shape;
    shape.addRoundedRect(box, Radius::field, Radius::field);
    painter.fillPath(shape, tone(m_hovered && isEnabled() ? Palette::fieldHover : Palette::fieldFill));

    // Error outranks focus. The two colours differ only in the idle state, where the label is
    // muted and the line has the border colour.
    const QColor stateColor = m_error ? tone(Palette::danger) : (m_focused ? tone(Palette::primary) : tone(Palette::muted));
    const QColor line = m_error ? tone(Palette::danger) : (m_focused ? tone(Palette::primary) : tone(Palette::border));
    const qreal width = m_focused ? kFocusWidth : kIdleWidth;
    const QFont floatingFont = nabruFont(kFloatingSize, Weight::medium);
    const QFontMetricsF floatingMetrics(floatingFont);
    const qreal labelWidth = m_label.isEmpty() ? 0 : floatingMetrics.horizontalAdvance(m_label);

    // The clip set for the notch must be undone before the label is drawn, or the label would be
    // cut away along with the line.
    painter.save();
    if (m_floating && labelWidth > 0) {
        // The notch: the outline breaks where the floating label sits on it.
        QPainterPath notch;
        // For a label 50 wide the gap runs from 12 to 70, which is 4 beyond the text on both
        // sides, and from 0 to 16 in height, centred on the outline's top edge.
        notch.addRect(QRectF(kPadX - kNotchGap, 0, labelWidth + 2 * kNotchGap, kLabelRoom * 2));
        QPainterPath keep;
        keep.addRect(QRectF(rect()));
        painter.setClipPath(keep.subtracted(notch));
    }
    painter.setPen(QPen(line, width));
    painter.setBrush(Qt::NoBrush);
    // Moves the path inward as the line gets thicker, so its outer edge stays put: at 1.7 the path
    // shifts by 0.35 and the line still ends at the widget's edge.
    painter.drawRoundedRect(box.adjusted(width / 2 - 0.5, width / 2 - 0.5, 0.5 - width / 2, 0.5 - width / 2),
                            Radius::field, Radius::field);
    painter.restore();

    if (m_label.isEmpty()) return;
    if (m_floating) {
        painter.setFont(floatingFont);
        painter.setPen(stateColor);
        // Centres the text's height on the outline's top edge at 8: with height 16 and ascent 12
        // the baseline is 8 - 8 + 12 = 12.
        const qreal baseline = kLabelRoom - floatingMetrics.height() / 2 + floatingMetrics.ascent();
        painter.drawText(QPointF(kPadX, baseline), m_label);
        return;
    }
    const QFont restingFont = nabruFont(kBodySize);
    const QFontMetricsF metrics(restingFont);
    painter.setFont(restingFont);
    painter.setPen(m_error ? tone(Palette::danger) : tone(Palette::muted));
    const QRectF inner = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const qreal top = m_labelAtTop ? inner.top() : inner.center().y() - metrics.height() / 2;
    // Only the resting label is shortened to the box; the floating one is drawn at full length.
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, inner.width());
    painter.drawText(QPointF(inner.left(), top + metrics.ascent()), text);
}
