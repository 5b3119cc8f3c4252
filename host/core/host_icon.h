#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The sizes the program's icon is drawn at, square, smallest first.
inline const QList<int> kHostIconSizes{16, 24, 32, 48, 64, 128, 256};

// The program's icon from the brand mark under the program folder's assets, one image per size;
// an empty icon when the mark cannot be read.
[[nodiscard]] QIcon hostIcon(const QString& programFolder);
