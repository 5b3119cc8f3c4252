#pragma once

#include <QString>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The white panel each part of a category page stands in: fills `section` with it and returns
// the column under its title (size 22, marked with the guide anchor when one is given).
[[nodiscard]] QVBoxLayout* panelColumn(QWidget* section, const QString& title, const QString& anchor = {});
// A row holding the widget at its left end.
[[nodiscard]] QHBoxLayout* leftAligned(QWidget* widget);
