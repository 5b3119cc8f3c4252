#pragma once

#include <QColor>
#include <QIcon>

// Line marks of the customer dialogs' buttons.
[[nodiscard]] QIcon plusMark(const QColor& color);
[[nodiscard]] QIcon tickMark(const QColor& color);
[[nodiscard]] QIcon penMark(const QColor& color);
[[nodiscard]] QIcon copyMark(const QColor& color);
