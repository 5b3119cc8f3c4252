#pragma once

#include <QByteArray>
#include <QString>

// The data root's exports folder: "<project root>/data/exports".
[[nodiscard]] QString exportsFolder();

// Writes a document into `folder` under `name` through a temporary file and a rename, and returns
// its path. The same record (`owner`, its id) exported again in this run replaces its own file; a
// file of another record, or one found there already, is kept and the document takes the next
// numbered name ("<name> (2).pdf", "(3)" and so on). An empty owner never replaces a file. Throws
// std::runtime_error when the file cannot be written.
[[nodiscard]] QString writeExportFile(const QString& folder, const QString& name, const QString& owner,
                                      const QByteArray& bytes);
