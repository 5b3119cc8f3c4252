#pragma once

#include <QByteArray>
#include <QString>

// Writes `path` + ".pending", flushes it to disk and renames it over `path`,
// so readers see either the old file or the whole new one. Creates missing
// folders. Throws std::runtime_error on failure; the old file then stays.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Writes an export file into `folder` under `name` for `owner` (the record it is made from) and
// returns its path. The owner's own file of this run is replaced; a file another record wrote, or
// one found there already, is kept and the export takes "<name> (2)", "(3)" and so on, so that
// records whose names sanitise alike keep a file each.
[[nodiscard]] QString writeOwnedExport(const QString& folder, const QString& name, const QString& owner,
                                       const QByteArray& bytes);
