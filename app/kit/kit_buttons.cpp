/*
 * Records a button's look in dynamic properties, which buttonKind and buttonDanger read back from
 * a plain widget pointer. The push button makers go through made and so through setButtonKind,
 * which stores the kind and then dresses the button; iconButton sets up its tool button by itself.
 */
#include "kit/kit_buttons.h"

#include "kit/theme_style.h"

#include <QPushButton>
#include <QToolButton>

namespace {

constexpr auto kKindProperty = "kind";
constexpr auto kDangerProperty = "nabruDanger";
constexpr int kIconButtonIcon = 20;

const char* kindName(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::Filled: return "filled";
    case ButtonKind::Outlined: return "outlined";
    case ButtonKind::Text: return "text";
    case ButtonKind::Chip: return "chip";
    case ButtonKind::Segment: return "segment";
    }
    return "outlined";
}

QPushButton* made(const QString& text, QWidget* parent, ButtonKind kind)
{
    auto* button = new QPushButton(text, parent);
    setButtonKind(button, kind);
    return button;
}

}  // namespace

void setButtonKind(QPushButton* button, ButtonKind kind)
{
    button->setProperty(kKindProperty, QByteArray(kindName(kind)));
    // The other kinds leave the checkable flag as it was rather than clearing it.
    if (kind == ButtonKind::Chip || kind == ButtonKind::Segment) button->setCheckable(true);
    // Dressed directly: a style sheet's repolish would put back the font the button had before.
    dressButton(button);
    button->updateGeometry();
    button->update();
}

void setButtonDanger(QPushButton* button)
{
    // Independent of the kind, which stays as set; the flag asks for a repaint but no new layout.
    button->setProperty(kDangerProperty, true);
    button->update();
}

bool buttonDanger(const QWidget* button)
{
    return button && button->property(kDangerProperty).toBool();
}

ButtonKind buttonKind(const QWidget* button)
{
    const QByteArray name = button ? button->property(kKindProperty).toByteArray() : QByteArray();
    // Compares with the names kindName gives. A new kind has to be added to this list as well as
    // to the switch, or it reads back as one of the fallbacks below.
    for (const auto kind : {ButtonKind::Filled, ButtonKind::Outlined, ButtonKind::Text, ButtonKind::Chip, ButtonKind::Segment})
        if (name == kindName(kind)) return kind;
    // An unmarked flat button asks for no frame: the text look.
    const auto* push = qobject_cast<const QPushButton*>(button);
    // The "icon" name set by iconButton matches no kind and a tool button is no push button, so it
    // comes out as Outlined.
    return push && push->isFlat() ? ButtonKind::Text : ButtonKind::Outlined;
}

QPushButton* filledButton(const QString& text, QWidget* parent) { return made(text, parent, ButtonKind::Filled); }
QPushButton* outlinedButton(const QString& text, QWidget* parent) { return made(text, parent, ButtonKind::Outlined); }
QPushButton* textButton(const QString& text, QWidget* parent) { return made(text, parent, ButtonKind::Text); }
QPushButton* chipButton(const QString& text, QWidget* parent) { return made(text, parent, ButtonKind::Chip); }

QToolButton* iconButton(const QIcon& icon, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setProperty(kKindProperty, QByteArray("icon"));
    button->setIcon(icon);
    button->setIconSize(QSize(kIconButtonIcon, kIconButtonIcon));
    button->setToolTip(tooltip);
    // The button is given no text, so the tooltip also serves as its name for screen readers.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}
