#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

// The marks of the section header, Overview, Pipeline, Sales insights and Quotations that the
// shell's icon set lacks: "trend", "clock", "verified", "plus", "bell", "arrow", "arrow-out",
// "speech", "download". Any other name is taken from the shell's icons.
[[nodiscard]] QIcon sectionMark(const QString& name, const QColor& color);
// How many of those marks have been drawn so far: each name and colour is drawn once and kept.
[[nodiscard]] int sectionMarksDrawn();

// Marks drawn ahead as pictures, on any thread; kept once handed to keepSectionMarks on the
// interface thread, where sectionMark then finds them.
struct DrawnMark
{
    QString name;
    QColor color;
    QImage normal;
    QImage faded;
};
[[nodiscard]] std::vector<DrawnMark> drawSectionMarks(const QList<std::pair<QString, QColor>>& marks);
void keepSectionMarks(std::vector<DrawnMark> marks);
