#include "workspace_admin/account/identity_rules.h"

#include <QRegularExpression>

namespace {

constexpr auto kSignInMessage = "Enter your email address or username.";
constexpr auto kUsernameMessage = "Use 3–32 letters, numbers, dots, underscores or hyphens.";
constexpr auto kPasswordLengthMessage = "Use 8–200 characters.";
constexpr int kWeakBelow = 12;

}  // namespace

std::optional<QString> usernameError(const std::optional<QString>& text)
{
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{2,31}$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (rule.match(trimmed).hasMatch()) return std::nullopt;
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

std::optional<QString> newPasswordError(const QString& text)
{
    const auto characters = text.toUcs4().size();
    if (characters >= 8 && characters <= 200) return std::nullopt;
    return QString::fromUtf8(kPasswordLengthMessage);
}

bool passwordIsWeak(const QString& text)
{
    if (text.isEmpty()) return false;
    if (text.toUcs4().size() < kWeakBelow) return true;
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (digitsOnly.match(text).hasMatch()) return true;
    for (const char* word : {"password", "qwerty", "123456", "letmein", "abcdef"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    }
    return false;
}
