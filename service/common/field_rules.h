#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What a field may hold, one rule per kind of field, shared by every route that writes it:
// liberal in how a person writes a value (blanks, case, prefixes), strict in what it says.
// Pure functions of UTF-8 text; the routes turn a refusal into their answer. Stored records
// are not judged again on the way out: old values stay readable.

enum class Lines { one, many };

// The text without blanks and invisible marks (no-break and zero-width spaces, direction marks,
// a byte-order mark) at either end; in one-line text a tab or line break becomes a blank. None
// when it holds a control character (NUL, escape, …) or is not UTF-8. Text made of invisible
// marks alone comes back empty.
[[nodiscard]] std::optional<std::string> visibleText(std::string_view utf8, Lines lines = Lines::one);
// Characters (code points), not bytes.
[[nodiscard]] std::size_t codePoints(std::string_view utf8);

// A business date: "YYYY-MM-DD" naming a day of the calendar from kFirstBusinessDay to
// kLastBusinessDay. Wider than any order, quotation or follow-up of this century, narrow enough
// that a slip (year 1, 9999, 20266) is caught; fixed, so that an old record stays editable
// whatever the clock says. Rules relative to today are the routes' (a validity not yet over).
inline constexpr auto kFirstBusinessDay = "2000-01-01";
inline constexpr auto kLastBusinessDay = "2099-12-31";
[[nodiscard]] bool isCalendarDay(std::string_view text);
[[nodiscard]] bool isBusinessDate(std::string_view text);

// A phone number as people in India write it: +91, 0091, 91 or a trunk 0 before the number,
// blanks, hyphens, dots and brackets anywhere between digits. The number itself is a 10-digit
// mobile (first digit 6 to 9), a landline with its STD code (10 digits in all, not beginning with
// 0), or a toll-free 1800/1860 number. A number after another country's code (+ or 00) takes
// 8 to 15 digits. Letters, markup and anything else are refused.
[[nodiscard]] bool isPhoneNumber(std::string_view text);
inline constexpr auto kPhoneRule = "a mobile number of 10 digits beginning with 6 to 9, or a landline with its STD "
                                   "code, for example +91 98765 43210 or 0261 234 5678";

// A GSTIN: 2-digit state code, the holder's PAN (5 letters, 4 digits, a letter), the entity
// number (1–9 or a letter), "Z", and the check character worked out from the first 14.
// Written in either case and with blanks; answered in capitals without blanks.
[[nodiscard]] std::optional<std::string> gstinOf(std::string_view text);
// The check character of the first 14 characters of a GSTIN (capitals and digits), '\0' when
// one of them is neither.
[[nodiscard]] char gstinCheckCharacter(std::string_view first14);
inline constexpr auto kGstinRule = "Enter the GSTIN as its 15 characters, for example 24AABCK1234F1Z5, as the GST "
                                   "certificate shows it, or leave it empty.";

// An Indian PIN code: 6 digits, the first not 0, with at most one blank inside ("395 003");
// answered without the blank.
[[nodiscard]] std::optional<std::string> pincodeOf(std::string_view text);
inline constexpr auto kPincodeRule = "Enter the PIN code as 6 digits not beginning with 0, or leave it empty.";

// A password as typed (never trimmed): at least kMinPasswordCharacters besides blanks at either
// end, at most kMaxPasswordCharacters (code points, so at most four times as many bytes), no
// control characters.
inline constexpr std::size_t kMinPasswordCharacters = 8;
inline constexpr std::size_t kMaxPasswordCharacters = 200;
inline constexpr std::size_t kMaxPasswordBytes = 4 * kMaxPasswordCharacters;
enum class PasswordVerdict { ok, tooShort, onlyBlanks, tooLong, controlCharacter };
[[nodiscard]] PasswordVerdict passwordVerdict(std::string_view password);

// What an order line counts in. Units of one kind measure the same thing (a dozen is twelve
// pieces); none for a unit outside the list.
enum class UnitKind { count, length, weight };
[[nodiscard]] std::optional<UnitKind> unitKind(std::string_view unit);

// A size or colour written in for one order line: visible one-line text of at most
// kMaxVariantWord characters that is one word of a list (no list separators) and no markup.
inline constexpr std::size_t kMaxVariantWord = 60;
[[nodiscard]] bool isVariantWord(std::string_view text);
