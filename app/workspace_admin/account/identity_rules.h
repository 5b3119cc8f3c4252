#pragma once

#include <QString>

#include <optional>

// The rules a sign-in name and a new password meet before they are sent; none means the text
// is acceptable. The service applies the same rules.

// 3 to 32 letters, digits, ".", "_" or "-", beginning with a letter or digit.
[[nodiscard]] std::optional<QString> usernameError(const std::optional<QString>& text);
// An e-mail address when the text holds "@", else a username; replaces the required test.
[[nodiscard]] std::optional<QString> signInError(const std::optional<QString>& text);
// An e-mail address: no blanks, one "@", a point in what follows it; blanks around are trimmed.
[[nodiscard]] std::optional<QString> emailError(const QString& text);
// The length rule of every new password: 8 to 200 characters, as typed.
[[nodiscard]] std::optional<QString> newPasswordError(const QString& text);
// Short, digits only, or one of the words every guesser tries first. Only ever a warning.
[[nodiscard]] bool passwordIsWeak(const QString& text);
