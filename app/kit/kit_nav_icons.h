#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QPainter;

// Line icons of the shell, drawn at any size in one colour. Names: the icons
// of the section table (sections.cpp) and "note-pen", "checklist", "analytics",
// "logout", "menu", "search", "refresh", "guide", "lock", "inbox", "bin".
// An unknown name draws a small dot.
[[nodiscard]] QIcon shellIcon(const QString& name, const QColor& color);
// An icon from a drawing in a 24 by 24 box, made with a 1.8 wide round pen in
// the colour (faded when disabled); for screens that add marks of their own.
[[nodiscard]] QIcon drawnIcon(std::function<void(QPainter&)> draw, const QColor& color);
