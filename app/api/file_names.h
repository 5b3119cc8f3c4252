#pragma once

#include <QString>

// The one file-name sanitiser of the exports folder (order slips, report exports, quotations):
// letters, digits, "_" and "-" only, at most 80 characters before the extension, the fallback
// base when nothing usable is left and "Document" when even that gives nothing.
[[nodiscard]] QString safeDocumentFilename(const QString& base, const QString& fallback, const QString& extension);
