#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The marks of the sync bar and its queue: "sync", "link", "error", "pending", "receipt", "more",
// "warning", "check", "stock", "add-photo", "hidden-image", "assignment", "edit-note"; line icons
// in one colour, taken from the kit's sets where they hold one.
[[nodiscard]] QIcon syncIcon(const QString& name, const QColor& color);
