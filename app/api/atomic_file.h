#pragma once

#include <QByteArray>
#include <QString>

// Writes `path` + ".pending", flushes it to disk and renames it over `path`,
// so readers see either the old file or the whole new one. Creates missing
// folders. Throws std::runtime_error on failure; the old file then stays.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
