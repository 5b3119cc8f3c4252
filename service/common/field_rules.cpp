/*
 * Judges and normalises single field values, with no state between calls. Text rules rest on one
 * UTF-8 decoder: visibleText() refuses malformed or control characters and trims the ends, and the
 * password and variant rules build on its result. Dates, phone numbers, GSTINs and PIN codes are
 * instead scanned byte by byte against ASCII digits and capitals. Functions that normalise return
 * the cleaned value or none, so callers should keep the returned text rather than the input.
 */
#include "common/field_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool capital(char c) { return c >= 'A' && c <= 'Z'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// One code point read from `text` at `at`, which moves past it; none for a byte sequence that
// is not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // The lead byte tells the sequence length: 0xE2 starts three bytes. A stray continuation byte
    // (0x80 to 0xBF) gets 0 and is refused.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
    // Keeps only the payload bits of the lead byte; for three bytes the mask is 0x7F >> 3 = 0x0F.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by sequence length: a value that would fit a shorter form is overlong, as C0 80 is
    // for NUL. `at` moves only after this check passes.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    at += length;
    return value;
}

bool lineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Tabs and line breaks are left out, so visibleText() can keep them or turn them into blanks.
bool control(char32_t c) { return (c < 0x20 && c != '\t' && !lineBreak(c)) || (c >= 0x7F && c <= 0x9F); }

// Blanks, and marks that draw nothing: what a text may not consist of alone.
bool invisible(char32_t c)
{
    if (c == ' ' || c == '\t' || lineBreak(c)) return true;
    switch (c) {
    case 0x00A0: // no-break space
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x061C: // Arabic letter mark
    case 0x115F:
    case 0x1160: // Hangul fillers
    case 0x1680:
    case 0x180E:
    case 0x2800: // braille blank
    case 0x3000:
    case 0x3164:
    case 0xFEFF: // byte-order mark
    case 0xFFA0: return true;
    default: break;
    }
    return (c >= 0x2000 && c <= 0x200F)     // spaces of every width, zero-width marks, LRM, RLM
           || (c >= 0x202A && c <= 0x202F)  // embeddings, overrides, narrow no-break space
           || (c >= 0x205F && c <= 0x206F)  // word joiner, invisible operators, isolates
           || (c >= 0xFE00 && c <= 0xFE0F)  // variation selectors
           || (c >= 0xFFF9 && c <= 0xFFFB)  // interlinear annotation
           || (c >= 0xE0000 && c <= 0xE0FFF); // tags, variation selectors supplement
}

// Expects the range to lie inside `text` and hold digits only; isCalendarDay() and gstinOf() check
// that first.
int number(std::string_view text, std::size_t at, std::size_t count)
{
    int out = 0;
    for (std::size_t i = at; i < at + count; ++i) out = out * 10 + (text[i] - '0');
    return out;
}

// What follows the country code 91 (or a trunk 0): a mobile, a landline with its STD code, or a
// toll-free number.
bool indianNumber(std::string_view digits)
{
    if (digits.size() == 11 && digits[0] == '0') digits.remove_prefix(1); // "+91 (0)22 …"
    // Toll-free numbers are tested before the general rule because they may have 11 digits, which
    // that rule would refuse.
    if ((digits.starts_with("1800") || digits.starts_with("1860")) && (digits.size() == 10 || digits.size() == 11))
        return true;
    // Mobiles and landlines are not told apart: an STD code such as 22 may begin with a digit
    // below 6.
    return digits.size() == 10 && digits[0] != '0';
}

constexpr std::string_view kGstinAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool gstinState(int code) { return (code >= 1 && code <= 38) || code == 97 || code == 99; }

} // namespace

std::size_t codePoints(std::string_view utf8)
{
    // Counts the bytes that are not continuation bytes. Nothing is validated here, so the count
    // means characters only for well-formed UTF-8.
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::optional<std::string> visibleText(std::string_view utf8, Lines lines)
{
    std::string out;
    out.reserve(utf8.size());
    // Byte positions in `out`, not in the input: the start of the first visible character and the
    // end of the last one so far.
    std::size_t firstVisible = std::string::npos, endVisible = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto start = at;
        const auto c = nextCodePoint(utf8, at);
        if (!c || control(*c)) return std::nullopt;
        if (lines == Lines::one && (lineBreak(*c) || *c == '\t')) {
            // "\r\n" is one break.
            if (!(*c == '\n' && start > 0 && utf8[start - 1] == '\r')) out.push_back(' ');
            // Skips the bookkeeping below, so a blank made from a break is trimmed at either end
            // like a typed one.
            continue;
        }
        const auto from = out.size();
        // The original bytes are copied, and invisible marks between visible characters stay. For
        // "  a b " the bounds become 2 and 5, which leaves "a b".
        out.append(utf8.substr(start, at - start));
        if (!invisible(*c)) {
            if (firstVisible == std::string::npos) firstVisible = from;
            endVisible = out.size();
        }
    }
    // Nothing visible is an empty text, distinct from none, which means the text was refused.
    if (firstVisible == std::string::npos) return std::string();
    return out.substr(firstVisible, endVisible - firstVisible);
}

bool isCalendarDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(text[i])) return false;
    const int year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The century rule makes 2000-02-29 a day and 2100-02-29 not.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool isBusinessDate(std::string_view text)
{
    // Comparing as text gives date order only because isCalendarDay() has first ensured the fixed
    // width with leading zeros.
    return isCalendarDay(text) && text >= kFirstBusinessDay && text <= kLastBusinessDay;
}

bool isPhoneNumber(std::string_view text)
{
    constexpr std::size_t kMostDigits = 15;
    std::string digits;
    bool plus = false;
    for (const char c : text) {
        if (digit(c)) {
            // Refusing the sixteenth digit here bounds the copy however long the input is.
            if (digits.size() == kMostDigits) return false;
            digits.push_back(c);
        } else if (c == '+') {
            // One plus, before any digit; brackets or blanks may come before it, as in "(+91)".
            if (plus || !digits.empty()) return false;
            plus = true;
        } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') {
            return false;
        }
    }
    if (digits.empty()) return false;
    std::string_view number = digits;
    // Another country's number, after + or the international prefix 00.
    const bool international = plus || number.starts_with("00");
    if (!plus && international) number.remove_prefix(2);
    if (international && !number.starts_with("91"))
        return number.size() >= 8 && number.size() <= kMostDigits && number[0] != '0';
    // Without a prefix, 91 counts as the country code only when 12 digits are there; a ten-digit
    // number beginning with 91 stays whole. "0091 98765 43210" loses 00 above and 91 here, leaving
    // 9876543210.
    if (international || (number.size() == 12 && number.starts_with("91"))) return indianNumber(number.substr(2));
    if (number.size() == 11 && number[0] == '0') return indianNumber(number.substr(1));
    return indianNumber(number);
}

// Only the first 14 characters are read, so gstinOf() can pass all 15. For 24AABCK1234F1Z the sum
// is 175; 175 % 36 is 31, and 36 - 31 gives "5".
char gstinCheckCharacter(std::string_view first14)
{
    if (first14.size() < 14) return '\0';
    int sum = 0;
    for (std::size_t i = 0; i < 14; ++i) {
        const auto value = kGstinAlphabet.find(first14[i]);
        if (value == std::string_view::npos) return '\0';
        // Every second character counts twice; a product past 35 adds its two base-36 digits.
        const auto product = int(value) * (i % 2 == 0 ? 1 : 2);
        // Z in a doubled place gives 70, which adds 1 + 34 = 35.
        sum += product / 36 + product % 36;
    }
    // The outer remainder turns 36 into 0 when the sum is a multiple of 36, keeping the index
    // inside the alphabet.
    return kGstinAlphabet[std::size_t((36 - sum % 36) % 36)];
}

std::optional<std::string> gstinOf(std::string_view text)
{
    std::string gstin;
    for (const char c : text) {
        if (c == ' ') continue;
        // Blanks are skipped before this test, so trailing ones do no harm while a sixteenth real
        // character is refused.
        if (gstin.size() == 15) return std::nullopt;
        gstin.push_back(upper(c));
    }
    if (gstin.size() != 15) return std::nullopt;
    const auto all = [&](std::size_t from, std::size_t to, bool (*kind)(char)) {
        return std::all_of(gstin.begin() + std::ptrdiff_t(from), gstin.begin() + std::ptrdiff_t(to), kind);
    };
    // State, then the PAN: five letters, four digits, a letter; the entity number; "Z".
    if (!all(0, 2, digit) || !gstinState(number(gstin, 0, 2))) return std::nullopt;
    if (!all(2, 7, capital) || !all(7, 11, digit) || !capital(gstin[11])) return std::nullopt;
    if (!(capital(gstin[12]) || (digit(gstin[12]) && gstin[12] != '0')) || gstin[13] != 'Z') return std::nullopt;
    // Comes after the pattern checks, which ensure the first 14 characters are in the alphabet, so
    // '\0' is never compared with the last one.
    if (gstinCheckCharacter(gstin) != gstin[14]) return std::nullopt;
    return gstin;
}

std::optional<std::string> pincodeOf(std::string_view text)
{
    std::string pincode;
    int blanks = 0;
    for (const char c : text) {
        // The count rises only for a blank after the first digit. A leading or second blank falls
        // through to the digit test and is refused.
        if (c == ' ' && !pincode.empty() && blanks++ == 0) continue;
        if (!digit(c) || pincode.size() == 6) return std::nullopt;
        pincode.push_back(c);
    }
    if (pincode.size() != 6 || pincode[0] == '0') return std::nullopt;
    return pincode;
}

PasswordVerdict passwordVerdict(std::string_view password)
{
    // The byte limit comes first, so an oversized password is turned away before it is decoded and
    // copied.
    if (password.size() > kMaxPasswordBytes) return PasswordVerdict::tooLong;
    const auto visible = visibleText(password, Lines::one);
    // Malformed UTF-8 ends here too, so the character counts below run on valid text.
    if (!visible) return PasswordVerdict::controlCharacter;
    if (codePoints(password) > kMaxPasswordCharacters) return PasswordVerdict::tooLong;
    if (codePoints(password) < kMinPasswordCharacters) return PasswordVerdict::tooShort;
    // Seven letters and a trailing blank pass the count above but have only seven characters once
    // trimmed, so they end here. The trimmed copy is used only for measuring.
    if (codePoints(*visible) < kMinPasswordCharacters) return PasswordVerdict::onlyBlanks;
    return PasswordVerdict::ok;
}

std::optional<UnitKind> unitKind(std::string_view unit)
{
    static constexpr std::array kCounted{"piece", "dozen", "pack", "set", "box", "pair"};
    // `unit` is a string_view, so the contents are compared, not the pointers; the match is exact,
    // capitals included.
    if (std::find(kCounted.begin(), kCounted.end(), unit) != kCounted.end()) return UnitKind::count;
    if (unit == "meter") return UnitKind::length;
    if (unit == "kg") return UnitKind::weight;
    return std::nullopt;
}

bool isVariantWord(std::string_view text)
{
    const auto visible = visibleText(text, Lines::one);
    // The text must equal its own cleaned form, so outer blanks, tabs and line breaks are refused
    // rather than repaired, and the caller can use the input as it is.
    if (!visible || visible->empty() || *visible != text || codePoints(text) > kMaxVariantWord) return false;
    return text.find_first_of(",/|;<>") == std::string_view::npos;
}
