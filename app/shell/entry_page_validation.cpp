/*
 * Checks the sign-in form's texts against patterns after trimming them, and hands back the message
 * to show on a mismatch.
 */
#include "shell/entry_page_validation.h"

#include <QRegularExpression>

namespace {

constexpr auto kSignInMessage = "Enter your email address or username.";
constexpr auto kUsernameMessage = "Use 3–32 letters, numbers, dots, underscores or hyphens.";

}  // namespace

std::optional<QString> usernameError(const std::optional<QString>& text)
{
    // One leading character plus 2 to 31 more makes 3 to 32: "ab" fails, "a.b" passes.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{2,31}$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (rule.match(trimmed).hasMatch()) return std::nullopt;
    // The message holds an en dash, which Latin-1 decoding would garble.
    return QString::fromUtf8(kUsernameMessage);
}

std::optional<QString> signInError(const std::optional<QString>& text)
{
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    const bool fine = trimmed.contains(QLatin1Char('@')) ? email.match(trimmed).hasMatch() : !usernameError(trimmed);
    if (fine) return std::nullopt;
    return QString::fromLatin1(kSignInMessage);
}
