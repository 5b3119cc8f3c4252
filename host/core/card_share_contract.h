#pragma once

// The card file contract between the application and the host: which files the host accepts for
// copying or sharing, and the file-drop list those files become. No window, no clipboard here.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace host {

// Reasons stay inside the host; the application only ever sees the one share error.
namespace share_reason {
inline constexpr const char* invalidRequest = "Invalid sharing request";
inline constexpr const char* invalidFiles = "Invalid sharing files";
inline constexpr const char* invalidPath = "Invalid sharing path";
inline constexpr const char* absoluteRequired = "Absolute sharing paths required";
inline constexpr const char* notACard = "Only prepared catalogue cards can be shared";
inline constexpr const char* invalidArticle = "Invalid article number";
inline constexpr const char* invalidPhoto = "Invalid photo number";
inline constexpr const char* notOneBatch = "Sharing files must be one ordered prepared batch";
} // namespace share_reason

inline constexpr int maxShareFiles = 650;
inline constexpr qint64 maxCardFileBytes = 12 * 1024 * 1024;

struct CardIdentity {
    int article = 0;
    int photo = 0; // 1 for the article's first card
    friend bool operator==(const CardIdentity&, const CardIdentity&) = default;
};

// Either a value or the reason it could not be had.
template <class T>
struct Checked {
    std::optional<T> value;
    QString reason;
    explicit operator bool() const { return value.has_value(); }
};

// "NN-card.png" or "NN-P-card.png", case-sensitive: article 01..50, photo 2..50 without a
// leading zero.
[[nodiscard]] Checked<CardIdentity> parseCardFileName(QStringView name);

// The argument of a copy or share call: a map whose "files" holds a list of texts. Returns the
// canonical paths (every link resolved), one per entry, in the given order, or the first reason.
[[nodiscard]] Checked<QStringList> validateShareFiles(const QVariant& argument);

// The wide-name file-drop block: a 20-byte little-endian header (list offset 20, wide flag 1),
// then each path in UTF-16LE with its NUL, then one more NUL.
[[nodiscard]] QByteArray buildFileDropList(const QStringList& paths);

} // namespace host
