/*
 * Draws a clickable card whose hover state is one number, m_progress, from 0 to 1. Entering and
 * leaving aim an animation at 1 or 0; each step goes through show(), which updates the shadow, the
 * body's position and the painted border from that number. The body is a plain child widget whose
 * paint, mouse and layout events the card handles in eventFilter(). Heights are remembered per
 * width until the body's column is invalidated.
 */
#include "kit/motion_hover_card.h"

#include "kit/motion.h"
#include "kit/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Room above the card for its lift: widgets sit on whole pixels, so the lift of 1.5 rounds to 2.
constexpr int kLiftRoom = 2;
constexpr int kRippleMs = 320;
// These two looks serve as end points for offset and blur; the colour is left invalid because
// currentShadow() works it out.
const ShadowLook kRestShadow{QColor(), 3, 12, Radius::hoverCard};
const ShadowLook kHoverShadow{QColor(), 8, 22, Radius::hoverCard};

// The card's surface; children sit on it.
class CardBody : public QWidget
{
public:
    // It paints nothing itself: the card's event filter takes its paint event and calls
    // paintBody().
    explicit CardBody(QWidget* parent) : QWidget(parent) {}
};

}  // namespace

// The body's column, which tells the card as soon as anything in it changes size: the same moment
// the column's own measurements go.
class NabruHoverCard::BodyColumn : public QVBoxLayout
{
public:
    BodyColumn(QWidget* body, NabruHoverCard* card) : QVBoxLayout(body), m_card(card) {}

    void invalidate() override
    {
        QVBoxLayout::invalidate();
        if (m_card) m_card->m_heights.clear();
    }
    // The card goes first: its children leave the column after it.
    void forget() { m_card = nullptr; }

private:
    // Null once forget() has run, so invalidate() must check it.
    NabruHoverCard* m_card;
};

NabruHoverCard::NabruHoverCard(QWidget* child, std::function<void()> onTap, QColor borderColor, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_border(borderColor.isValid() ? borderColor : tone(Palette::border)),
      m_body(new CardBody(this)), m_shadow(new DropShadow(this, m_body))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    m_column = new BodyColumn(m_body, this);
    m_column->setContentsMargins(0, 0, 0, 0);
    if (child) m_column->addWidget(child);
    m_body->installEventFilter(this);
    m_body->setAttribute(Qt::WA_Hover);

    m_animation.setDuration(Motion::hoverCardMs);
    m_animation.setEasingCurve(Motion::easeOutCubic());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { show(value.toReal()); });
    m_ripple.setDuration(kRippleMs);
    m_ripple.setStartValue(0.0);
    m_ripple.setEndValue(1.0);
    m_ripple.setEasingCurve(Motion::easeOutCubic());
    connect(&m_ripple, &QVariantAnimation::valueChanged, m_body, qOverload<>(&QWidget::update));
    // A change of the setting also ends a hover change under way, and show() places the body anew
    // because lift() depends on the setting.
    connect(&MotionSettings::instance(), &MotionSettings::reducedMotionChanged, this, [this] {
        m_animation.stop();
        show(m_hovered ? 1.0 : 0.0);
    });
    show(0.0);
}

NabruHoverCard::~NabruHoverCard()
{
    // The body is deleted by the QWidget destructor, after m_heights is gone. Its column is
    // invalidated as children leave, and without this would clear a destroyed memo.
    m_column->forget();
}

int NabruHoverCard::lift() const
{
    if (!motionAllowed()) return 0;
    // Whole-pixel steps: progress 0.2 gives 0.3 and rounds to 0, 0.5 gives 0.75 and rounds to 1, 1
    // gives 1.5 and rounds to 2.
    return int(std::lround(liftHeight * m_progress));
}

QColor NabruHoverCard::currentBorder() const
{
    return mix(m_border, tone(Palette::hoverBorder), m_progress);
}

void NabruHoverCard::setBorderColor(const QColor& color)
{
    const QColor wanted = color.isValid() ? color : tone(Palette::border);
    if (wanted == m_border) return;
    m_border = wanted;
    m_body->update();
}

ShadowLook NabruHoverCard::currentShadow() const
{
    const qreal t = m_progress;
    // Straight interpolation between rest and hover: at progress 0.5 the tone's opacity is 0.055,
    // the offset 5.5 and the blur 17.
    return ShadowLook{tone(Palette::primary, 0.03 + 0.05 * t), kRestShadow.offsetY + (kHoverShadow.offsetY - kRestShadow.offsetY) * t,
                      kRestShadow.blur + (kHoverShadow.blur - kRestShadow.blur) * t, Radius::hoverCard};
}

QSize NabruHoverCard::sizeHint() const
{
    return m_body->sizeHint() + QSize(0, kLiftRoom);
}

QSize NabruHoverCard::minimumSizeHint() const
{
    return m_body->minimumSizeHint() + QSize(0, kLiftRoom);
}

bool NabruHoverCard::hasHeightForWidth() const
{
    return m_body->hasHeightForWidth();
}

int NabruHoverCard::heightForWidth(int width) const
{
    return m_heights.at(width, [this](int at) { return m_body->heightForWidth(at) + kLiftRoom; });
}

void NabruHoverCard::enterEvent(QEnterEvent* event)
{
    aim(true);
    QWidget::enterEvent(event);
}

void NabruHoverCard::leaveEvent(QEvent* event)
{
    aim(false);
    QWidget::leaveEvent(event);
}

void NabruHoverCard::aim(bool hovered)
{
    m_hovered = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    m_animation.stop();
    if (!motionAllowed()) {
        show(target);
        return;
    }
    // Starts from where the card stands, so a pointer leaving at progress 0.4 runs from 0.4 back
    // to 0 without a jump.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    m_animation.start();
}

void NabruHoverCard::show(qreal progress)
{
    m_progress = progress;
    m_shadow->setLook(currentShadow());
    place();
    m_body->update();
}

void NabruHoverCard::place()
{
    // The body moves but keeps its height: a card 100 high has it at y 2 at rest and y 0 when
    // lifted, 98 high both times, so hovering does not resize its contents.
    const QRect box(0, kLiftRoom - lift(), width(), std::max(0, height() - kLiftRoom));
    if (m_body->geometry() != box) m_body->setGeometry(box);
}

void NabruHoverCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void NabruHoverCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NabruHoverCard::tap()
{
    emit tapped();
    if (m_onTap) m_onTap();
}

bool NabruHoverCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_body) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // The card has no layout of its own, so a change inside the body must be passed on to the
        // layout around the card by hand.
        updateGeometry();
        break;
    case QEvent::Paint:
        paintBody();
        return true;
    // A child that accepts the press keeps it, so a button inside the card does not also tap the
    // card.
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        m_pressed = true;
        m_rippleCentre = mouse->position();
        if (motionAllowed()) m_ripple.start();
        m_body->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed) break;
        m_pressed = false;
        m_body->update();
        // Releasing outside the body cancels the click. The pressed state is cleared either way,
        // before the tap action runs.
        if (m_body->rect().contains(mouse->position().toPoint())) tap();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void NabruHoverCard::paintBody()
{
    QPainter painter(m_body);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 px border centred on this path fills whole pixels and is
    // not cut off at the edge.
    const QRectF box = QRectF(m_body->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, Radius::hoverCard, Radius::hoverCard);
    painter.fillPath(shape, tone(Palette::surface));
    const bool rippling = m_ripple.state() == QAbstractAnimation::Running;
    if (rippling || m_pressed) {
        painter.save();
        painter.setClipPath(shape);
        const qreal t = rippling ? m_ripple.currentValue().toReal() : 1.0;
        // The diagonal reaches the far corner from any press point: a box of 300 by 400 gives 500.
        const qreal reach = std::hypot(box.width(), box.height());
        // Full ink while the button is held, even after the ripple has run out; once released it
        // fades with the ripple, to 0.05 halfway.
        QColor ink = tone(Palette::primary, 0.10 * (m_pressed ? 1.0 : 1.0 - t));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        if (motionAllowed()) painter.drawEllipse(m_rippleCentre, reach * t, reach * t);
        else painter.drawPath(shape);
        painter.restore();
    }
    painter.setPen(QPen(currentBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
