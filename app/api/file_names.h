#pragma once

#include <QString>

// The one file-name sanitiser of the exports folder (order slips, report exports, quotations):
// letters, digits, "_" and "-" only, at most 80 characters before the extension, the fallback
// base when nothing usable is left and "Document" when even that gives nothing.
[[nodiscard]] QString safeDocumentFilename(const QString& base, const QString& fallback, const QString& extension);

// Each character (code point) other than an ASCII letter, a digit, "_" and "-" becomes one "_",
// so that different texts keep different names: "A//1" gives "A__1", "#12" gives "_12".
[[nodiscard]] QString replaceFileNameCharacters(const QString& text);
// `name` for the first copy; "<stem> (<copy>).<extension>" for later ones. The blank and the
// brackets never come out of the sanitisers, so a numbered name is no other record's name.
[[nodiscard]] QString numberedFileName(const QString& name, int copy);
