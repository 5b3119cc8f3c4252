/*
 * Draws and measures push buttons according to their kind and animates their hover state, passing
 * other controls to the base style. Polishing a button gives it a font, a cursor and one motion
 * object as its child. That object turns pointer events into a progress value, stores it in a
 * dynamic property of the button and asks for a repaint. Painting reads the property back, so the
 * animation and the drawing code share nothing else. Sizing and label placement use the same table
 * of metrics, so a change there moves both.
 */
#include "kit/theme_style.h"

#include "kit/kit_buttons.h"
#include "kit/kit_input_conventions.h"
#include "kit/motion.h"
#include "kit/theme.h"
#include "kit/theme_shadow.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr auto kHoverProperty = "nabruHover";
constexpr auto kMotionName = "nabruButtonMotion";
constexpr auto kAppliedFontProperty = "nabruKindFont";
constexpr int kIconTextGap = 8;

// padX and padY count once per side, so a button grows by twice each around its contents. A
// minimum of 0 means that the contents alone decide.
struct ButtonMetrics
{
    int padX;
    int padY;
    int minWidth;
    int minHeight;
    int fontSize;
    int weight;
};

ButtonMetrics metricsOf(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::Filled: return {22, 16, 44, 48, 13, Weight::bold};
    case ButtonKind::Outlined: return {18, 15, 44, 46, 13, Weight::bold};
    case ButtonKind::Text: return {14, 13, 0, 0, 13, Weight::semibold};
    case ButtonKind::Chip: return {12, 8, 0, 32, 12, Weight::semibold};
    case ButtonKind::Segment: return {16, 10, 0, 40, 13, Weight::semibold};
    }
    // A value outside the enumerators gets the same metrics as Outlined. The switch has no
    // default, so a compiler can still warn when a new kind lacks its row.
    return {18, 15, 44, 46, 13, Weight::bold};
}

// Keeps a button's hover progress moving towards the pointer's state, and the filled button's shadow.
class ButtonMotion : public QObject
{
public:
    // The button is the parent, so this object goes when the button goes. The animation must be
    // set up before the closing sync(), which already runs it through aim().
    explicit ButtonMotion(QPushButton* button) : QObject(button), m_button(button)
    {
        setObjectName(QString::fromLatin1(kMotionName));
        m_animation.setDuration(Motion::buttonMs);
        m_animation.setEasingCurve(Motion::easeOutCubic());
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { show(value.toReal()); });
        button->installEventFilter(this);
        sync();
    }

    // Brings shadow and progress in line with the button's present kind, so it has to run again
    // after the kind changes. The progress jumps to its target here instead of gliding.
    void sync()
    {
        const bool filled = buttonKind(m_button) == ButtonKind::Filled;
        if (filled && !m_shadow) m_shadow = new DropShadow(m_button);
        if (!filled && m_shadow) {
            delete m_shadow;
            // Cleared at once, because the aim() below ends in show(), which draws on any shadow
            // that is still set.
            m_shadow = nullptr;
        }
        aim(m_button->isEnabled() && m_button->underMouse() ? 1.0 : 0.0, true);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // With hover tracking on, one move of the pointer can bring both an Enter and a
            // HoverEnter. The second just aims again from the progress already reached. A disabled
            // button aims for 0 and stays at rest.
            aim(m_button->isEnabled() ? 1.0 : 0.0, false);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            aim(0.0, false);
            break;
        case QEvent::EnabledChange:
            aim(m_button->isEnabled() && m_button->underMouse() ? 1.0 : 0.0, true);
            break;
        default:
            break;
        }
        // The filter just watches: false lets the button handle the event itself.
        return false;
    }

private:
    // Moves the progress to `target`, starting from what the button shows now, so a pointer that
    // leaves halfway makes it turn back from 0.5 without a jump. The running animation is stopped
    // first, otherwise its next tick would overwrite a value set at once.
    void aim(qreal target, bool atOnce)
    {
        const qreal now = buttonHoverProgress(m_button);
        m_animation.stop();
        // qFuzzyCompare is relative and does not work against 0, so both sides are shifted by one:
        // at rest it compares 1 with 1, fully hovered 2 with 2.
        if (atOnce || !motionAllowed() || qFuzzyCompare(now + 1, target + 1)) {
            show(target);
            return;
        }
        m_animation.setStartValue(now);
        m_animation.setEndValue(target);
        m_animation.start();
    }

    // The one place that writes the progress. Opacity, offset and blur of the shadow grow
    // together: 0.5 gives 0.09, 1 and 2. A disabled button keeps its shadow object but at opacity
    // 0.
    void show(qreal progress)
    {
        m_button->setProperty(kHoverProperty, progress);
        if (m_shadow) {
            const bool raised = m_button->isEnabled();
            m_shadow->setLook({tone(Palette::primary, raised ? 0.18 * progress : 0.0), 2.0 * progress, 4.0 * progress,
                               Radius::button});
        }
        // Setting a dynamic property does not repaint a widget, so the new progress would stay
        // unseen without this.
        m_button->update();
    }

    QPushButton* m_button;
    QVariantAnimation m_animation;
    DropShadow* m_shadow = nullptr;
};

// Centres icon and text as one group. In an area 100 wide, a 16 wide icon and the gap of 8 leave
// 76 for the text. If the text takes 40, the group is 64 wide and starts 18 from the left, with
// the text at 42. A group wider than the area starts at its left edge.
void drawButtonLabel(const QStyleOptionButton& option, QPainter* painter, const QRect& area, const QColor& color)
{
    const QFontMetrics metrics(painter->font());
    const bool hasIcon = !option.icon.isNull();
    const QSize iconSize = hasIcon ? option.iconSize : QSize();
    const int room = area.width() - (hasIcon ? iconSize.width() + (option.text.isEmpty() ? 0 : kIconTextGap) : 0);
    const QString text = metrics.elidedText(option.text, Qt::ElideRight, std::max(0, room), Qt::TextShowMnemonic);
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const int total = (hasIcon ? iconSize.width() : 0) + (hasIcon && !text.isEmpty() ? kIconTextGap : 0) + textWidth;
    int x = area.left() + std::max(0, (area.width() - total) / 2);
    if (hasIcon) {
        const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = option.icon.pixmap(iconSize, painter->device()->devicePixelRatioF(), mode);
        painter->drawPixmap(QRect(QPoint(x, area.center().y() - iconSize.height() / 2 + 1), iconSize), pixmap);
        x += iconSize.width() + kIconTextGap;
    }
    painter->setPen(color);
    painter->drawText(QRect(x, area.top(), textWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text);
}

void drawButton(const QStyleOptionButton& option, QPainter* painter, const QWidget* widget)
{
    const ButtonKind kind = buttonKind(widget);
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool pressed = option.state & QStyle::State_Sunken;
    const bool checked = option.state & QStyle::State_On;
    // Focus is shown just when the window's focus was last moved by keyboard, so a mouse click
    // leaves no focus tint behind.
    const bool keyboardFocus = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    const qreal hover = enabled ? buttonHoverProgress(widget) : 0.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(widget ? widget->font() : painter->font());
    // The half pixel inset puts a border one pixel wide fully inside the rectangle: for a width of
    // 100 the line runs from 0.5 to 99.5 and its ink covers 0 to 100. The filled kind has no
    // border and uses the whole rectangle.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    QColor label;

    switch (kind) {
    case ButtonKind::Filled: {
        shape.addRoundedRect(QRectF(option.rect), Radius::button, Radius::button);
        const QColor fill = enabled ? mix(tone(Palette::primary), tone(Palette::primaryHover), hover) : tone(Palette::disabledFill);
        painter->fillPath(shape, fill);
        if (enabled && (pressed || keyboardFocus)) painter->fillPath(shape, tone(Palette::surface, pressed ? 0.10 : 0.08));
        label = enabled ? tone(Palette::surface) : tone(Palette::disabledText);
        break;
    }
    case ButtonKind::Outlined:
    case ButtonKind::Text: {
        const qreal radius = kind == ButtonKind::Text ? Radius::textButton : Radius::button;
        shape.addRoundedRect(box, radius, radius);
        if (kind == ButtonKind::Outlined) painter->fillPath(shape, tone(Palette::surface));
        const QRgb accent = buttonDanger(widget) ? Palette::danger : Palette::primary;
        // One overlay at a time: pressed wins over keyboard focus, which wins over hover. Half the
        // hover progress gives an opacity of 0.03.
        const qreal overlay = pressed ? 0.10 : (keyboardFocus ? 0.08 : 0.06 * hover);
        if (enabled && overlay > 0) painter->fillPath(shape, tone(accent, overlay));
        if (kind == ButtonKind::Outlined) {
            painter->setPen(QPen(tone(enabled ? Palette::outlinedBorder : Palette::border), 1));
            painter->drawPath(shape);
        }
        label = enabled ? tone(accent) : tone(Palette::disabledText);
        break;
    }
    case ButtonKind::Chip:
    case ButtonKind::Segment: {
        shape.addRoundedRect(box, Radius::chip, Radius::chip);
        painter->fillPath(shape, checked ? tone(Palette::chipSelected) : tone(Palette::surface));
        const qreal overlay = pressed ? 0.10 : 0.06 * hover;
        if (enabled && overlay > 0) painter->fillPath(shape, tone(Palette::primary, overlay));
        painter->setPen(QPen(tone(kind == ButtonKind::Chip ? Palette::chipBorder : Palette::border), 1));
        painter->drawPath(shape);
        label = enabled ? tone(kind == ButtonKind::Chip ? Palette::text : (checked ? Palette::primary : Palette::text))
                        : tone(Palette::disabledText);
        break;
    }
    }

    const ButtonMetrics metrics = metricsOf(kind);
    // The label may use half of the side padding before it is elided: a filled button reserves 22
    // per side when measured but keeps 11 clear here.
    drawButtonLabel(option, painter, option.rect.adjusted(metrics.padX / 2, 0, -metrics.padX / 2, 0), label);
    painter->restore();
}

}  // namespace

qreal buttonHoverProgress(const QWidget* button)
{
    // A property that was never set converts to 0, so an undressed button counts as at rest, as
    // does a null one.
    return button ? button->property(kHoverProperty).toReal() : 0.0;
}

void dressButton(QPushButton* button)
{
    const ButtonMetrics metrics = metricsOf(buttonKind(button));
    button->setAttribute(Qt::WA_Hover);
    // The kind's font, unless the caller chose a font of its own.
    const QFont kindFont = nabruFont(metrics.fontSize, metrics.weight);
    // setFont() itself raises WA_SetFont, so the attribute alone cannot tell the caller's font
    // from the one set here. The property remembers the latter: while it equals the current font,
    // a change of kind may replace it.
    const QVariant applied = button->property(kAppliedFontProperty);
    if (!button->testAttribute(Qt::WA_SetFont) || (applied.isValid() && applied.value<QFont>() == button->font())) {
        button->setFont(kindFont);
        button->setProperty(kAppliedFontProperty, kindFont);
    }
    if (!button->testAttribute(Qt::WA_SetCursor)) button->setCursor(Qt::PointingHandCursor);
    // ButtonMotion has no Q_OBJECT, so the lookup tells it from other child objects by its name
    // alone. A new one syncs itself in its constructor, hence the else.
    auto* motion = button->findChild<ButtonMotion*>(QString::fromLatin1(kMotionName), Qt::FindDirectChildrenOnly);
    if (!motion) new ButtonMotion(button);
    else motion->sync();
}

NabruStyle::NabruStyle(QStyle* base) : QProxyStyle(base) {}

void NabruStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    InputConventions::instance().adopt(widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        dressButton(button);
        return;
    }
    // Rounded menus and tooltips need a see-through window behind their corners.
    if (qobject_cast<QMenu*>(widget) || widget->inherits("QTipLabel")) widget->setAttribute(Qt::WA_TranslucentBackground);
}

void NabruStyle::unpolish(QWidget* widget)
{
    QProxyStyle::unpolish(widget);
}

// Replaces the whole control, so the base style's separate bevel, label and focus steps do not run
// for these buttons. Without a QPushButton behind it, the element goes to the base style.
void NabruStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButton && qobject_cast<const QPushButton*>(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawButton(*button, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Contents of 60 by 18 in a filled button with a font 16 high give 104 by 50. With contents of 10
// by 10 and a font 15 high the height comes to 47 and is raised to the minimum of 48.
QSize NabruStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents, const QWidget* widget) const
{
    if (type == CT_PushButton && qobject_cast<const QPushButton*>(widget)) {
        const ButtonMetrics metrics = metricsOf(buttonKind(widget));
        const QFontMetrics font(widget->font());
        const int height = std::max(contents.height(), font.height()) + 2 * metrics.padY;
        return QSize(std::max(contents.width() + 2 * metrics.padX, metrics.minWidth), std::max(height, metrics.minHeight));
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

int NabruStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // Buttons paint their own focus state; a dotted rectangle on top would spoil the corners.
    if (hint == SH_UnderlineShortcut) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
