#pragma once

#include <QString>

class QAbstractButton;
class QIcon;
class QPushButton;
class QToolButton;
class QWidget;

// The looks of push buttons. An unmarked push button is drawn outlined (a secondary action), or
// as a text button when it is flat.
enum class ButtonKind
{
    Filled,    // the main action of a screen or dialog
    Outlined,  // secondary actions
    Text,      // quiet actions inside text and rows
    Chip,      // checkable filter and choice chips
    Segment,   // one part of a segmented choice
};

void setButtonKind(QPushButton* button, ButtonKind kind);
[[nodiscard]] ButtonKind buttonKind(const QWidget* button);
// An outlined or text button whose action destroys or refuses something: label and wash in the
// danger colour instead of the primary green.
void setButtonDanger(QPushButton* button);
[[nodiscard]] bool buttonDanger(const QWidget* button);

[[nodiscard]] QPushButton* filledButton(const QString& text, QWidget* parent = nullptr);
[[nodiscard]] QPushButton* outlinedButton(const QString& text, QWidget* parent = nullptr);
[[nodiscard]] QPushButton* textButton(const QString& text, QWidget* parent = nullptr);
// Checkable.
[[nodiscard]] QPushButton* chipButton(const QString& text, QWidget* parent = nullptr);
// A primary green icon on a round hover area; the tooltip names the action.
[[nodiscard]] QToolButton* iconButton(const QIcon& icon, const QString& tooltip, QWidget* parent = nullptr);
