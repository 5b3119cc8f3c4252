#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Line icons of the Settings page in the shell's icon style. Adds "person", "person-add",
// "cloud-sync", "shield", "hub", "box", "download" and "arrow-back" to the shell's own names
// (shellIcon), which every other name is passed on to.
[[nodiscard]] QIcon settingsIcon(const QString& name, const QColor& color);

class QLabel;
class QWidget;

// An icon in primary green on a rounded square (or disc) of primary green at 8 %.
[[nodiscard]] QLabel* tintedIcon(const QString& name, int box, int icon, qreal radius, QWidget* parent);
