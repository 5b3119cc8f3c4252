#pragma once

#include <QString>

#include <optional>

// Validators of the sign-in form; none means the text is acceptable.
// (They belong with the account settings of workspace administration, which
// reuses them for the username field.)

// 3 to 32 letters, digits, ".", "_" or "-", beginning with a letter or digit.
[[nodiscard]] std::optional<QString> usernameError(const std::optional<QString>& text);
// An e-mail address when the text holds "@", else a username; replaces the required test.
[[nodiscard]] std::optional<QString> signInError(const std::optional<QString>& text);
