#pragma once

// The headless check of the sharing road on this computer: a prepared folder of test cards is
// accepted in card order and refused reversed, the clipboard forms name the files in order, and a
// file manager can show files. A pass leaves the result file in the folder; nothing is put on the
// clipboard, shown, sent or printed.
#include <QByteArray>
#include <QString>

namespace host {

class ShareSheet;

inline constexpr const char* shareCheckFileName = "native-share-check.json";
inline constexpr QByteArrayView shareCheckResult =
    R"({"nativeShareAvailable":true,"orderedClipboardFormat":true,"reversedOrderRejected":true,"messagesSent":0})";
static_assert(shareCheckResult.size() == 105);

// Every check in turn against the desktop's file manager on the session bus.
[[nodiscard]] bool verifyCatalogueShare(const QString& folder);
[[nodiscard]] bool verifyCatalogueShare(const QString& folder, ShareSheet& sheet);

// Creates the result file new-only and writes it whole; a file it could not fill is removed, so a
// result file is always the whole result.
[[nodiscard]] bool writeShareCheckResult(const QString& path);

} // namespace host
