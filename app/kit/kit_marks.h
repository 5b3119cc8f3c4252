#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The marks of the section header, Overview, Pipeline, Sales insights and Quotations that the
// shell's icon set lacks: "trend", "clock", "verified", "plus", "bell", "arrow", "arrow-out",
// "speech", "download". Any other name is taken from the shell's icons.
[[nodiscard]] QIcon sectionMark(const QString& name, const QColor& color);
// How many of those marks have been drawn so far: each name and colour is drawn once and kept.
[[nodiscard]] int sectionMarksDrawn();
