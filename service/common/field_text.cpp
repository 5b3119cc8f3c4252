/*
 * Checks request texts for length, calendar dates, email shape and username characters in simple
 * passes without shared state. The is... functions answer yes or no and leave the reply to the
 * caller, whereas boundedText() itself throws the HTTP error.
 */
#include "common/field_text.h"

#include "http/http_call.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMaxEmail = 254;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool alnum(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::size_t characters(std::string_view utf8)
{
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string boundedText(std::string text, std::size_t maxCharacters, const std::string& message)
{
    if (characters(text) > maxCharacters) throw HttpError(400, message);
    return text;
}

bool isCalendarDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Must precede the conversion below, which subtracts '0' from each character unchecked.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(text[i])) return false;
    const auto number = [&](std::size_t at, std::size_t count) {
        int out = 0;
        for (std::size_t i = at; i < at + count; ++i) out = out * 10 + (text[i] - '0');
        return out;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool isEmailAddress(std::string_view text)
{
    if (text.size() > kMaxEmail) return false;
    // The cast matters: std::isspace is undefined for negative values, which bytes of non-ASCII
    // text can be where char is signed.
    if (std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return false;
    const auto at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
    const auto domain = text.substr(at + 1);
    // Searching from index 1 refuses a domain whose only point comes first ("a@.com"); the next
    // line refuses one whose first point found is its last character ("a@b.").
    const auto point = domain.find('.', 1);
    return point != std::string_view::npos && point + 1 < domain.size();
}

bool isUsername(std::string_view text)
{
    // The length test also guards text[0], which must not be read from an empty text.
    if (text.size() < 3 || text.size() > 32 || !alnum(text[0])) return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; });
}
