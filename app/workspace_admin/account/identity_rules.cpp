/*
 * Judges sign-in names, email addresses and new passwords purely from the text handed in, with no
 * state beyond two compiled patterns. A validator returns either nothing or a message ready to
 * show, and the sign-in check passes its text on to the address or the username rule. The
 * weak-password test stands apart: it answers yes or no and yields no error message.
 */
#include "workspace_admin/account/identity_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr auto kSignInMessage = "Enter your email address or username.";
constexpr auto kUsernameMessage = "Use 3–32 letters, numbers, dots, underscores or hyphens.";
constexpr auto kEmailMessage = "Enter a valid email address.";
constexpr auto kPasswordLengthMessage = "Use 8–200 characters.";
constexpr int kWeakBelow = 12;

bool isEmailAddress(const QString& trimmed)
{
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return email.match(trimmed).hasMatch();
}

}  // namespace

std::optional<QString> usernameError(const std::optional<QString>& text)
{
    // One leading letter or digit plus 2 to 31 further characters makes the total of 3 to 32:
    // "a.1" passes, "_ann" fails on its first character.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{2,31}$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (rule.match(trimmed).hasMatch()) return std::nullopt;
    return QString::fromUtf8(kUsernameMessage);
}

std::optional<QString> signInError(const std::optional<QString>& text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    // The username pattern has no "@", so no text could satisfy both branches.
    const bool fine = trimmed.contains(QLatin1Char('@')) ? isEmailAddress(trimmed) : !usernameError(trimmed);
    if (fine) return std::nullopt;
    return QString::fromLatin1(kSignInMessage);
}

std::optional<QString> emailError(const QString& text)
{
    if (isEmailAddress(text.trimmed())) return std::nullopt;
    return QString::fromLatin1(kEmailMessage);
}

std::optional<QString> newPasswordError(const QString& text)
{
    // Counts code points, not UTF-16 units: four emoji outside the basic plane count as 4 here,
    // though QString::size() says 8.
    const auto characters = text.toUcs4().size();
    if (characters >= 8 && characters <= 200) return std::nullopt;
    return QString::fromUtf8(kPasswordLengthMessage);
}

bool passwordIsWeak(const QString& text)
{
    // An untouched field is not called weak.
    if (text.isEmpty()) return false;
    if (text.toUcs4().size() < kWeakBelow) return true;
    // Every character a digit: "$" would also match before a final line break.
    const bool digitsOnly = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly) return true;
    for (const char* word : {"password", "qwerty", "123456", "letmein", "abcdef"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    }
    return false;
}
