#pragma once

// The clipboard form of a list of card files, as desktop file managers and chat programs paste
// it: file URIs in order as "text/uri-list", and the file managers' own copied-files form.
// Nothing else goes with it.
#include <QByteArray>
#include <QStringList>

#include <memory>

class QMimeData;

namespace host {

inline constexpr const char* uriListFormat = "text/uri-list";
inline constexpr const char* copiedFilesFormat = "x-special/gnome-copied-files";

// "file://" and the path's file-system bytes, everything but unreserved characters and '/'
// percent-encoded.
[[nodiscard]] QByteArray fileUri(const QString& path);

// Each URI followed by CR LF.
[[nodiscard]] QByteArray buildUriList(const QStringList& paths);

// "copy", then each URI on a line of its own; no line end after the last.
[[nodiscard]] QByteArray buildCopiedFiles(const QStringList& paths);

// The paths a "text/uri-list" names, in order; empty when any line is not a local file URI.
[[nodiscard]] QStringList readUriList(const QByteArray& list);

// The paths of a copied-files block, in order; empty when it is not a copy of local files.
[[nodiscard]] QStringList readCopiedFiles(const QByteArray& block);

// The two formats and nothing else; the clipboard takes ownership once it is set on it.
[[nodiscard]] std::unique_ptr<QMimeData> makeClipboardFileList(const QStringList& paths);

} // namespace host
