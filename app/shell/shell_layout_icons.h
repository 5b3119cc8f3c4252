#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Line icons of the shell, drawn at any size in one colour. Names: the icons
// of the section table (sections.cpp) and "note-pen", "checklist", "analytics",
// "logout", "menu", "search", "refresh", "guide", "lock", "inbox".
// An unknown name draws a small dot.
[[nodiscard]] QIcon shellIcon(const QString& name, const QColor& color);
