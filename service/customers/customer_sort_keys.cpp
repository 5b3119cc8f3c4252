/*
 * Turns a customer record into precomputed sort keys and compares two sets of them.
 * customerSortFields passes the texts through naturalText, which decodes UTF-8, trims, lower-cases
 * and cuts the result into digit and non-digit runs. customerBefore then works on those keys
 * alone, using naturalCompare for texts and falling back to name, contact and id on a tie.
 * lowerCased shares the decoding and the case table, so it folds case just as the sort keys do.
 */
#include "customers/customer_sort_keys.h"

#include <algorithm>

namespace {

// Decodes by the lead byte. A byte that starts no sequence, or a sequence broken by the end of the
// text or a wrong follow byte, gives U+FFFD and moves on one byte only, so decoding picks up again
// at the next readable character and no input is refused.
std::u32string codePoints(const std::string& utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > utf8.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte. For C3 A9 the length is 2, C3 &
        // 1F is 3, and (3 << 6) | 29 hex gives E9, the letter é.
        char32_t point = length == 1 ? c : c & (0x7F >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            point = (point << 6) | (next & 0x3F);
        }
        out.push_back(valid ? point : 0xFFFD);
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) out.push_back(char16_t(c));
    else {
        // Above FFFF a surrogate pair is needed: U+1F600 less 10000 hex is F600, whose upper bits
        // give D83D and lower ten bits DE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

char32_t lower(char32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) return 'i';
        if (c == 0x178) return 0xFF;
        // In these two ranges the capitals have odd numbers, elsewhere in the block even ones:
        // 0x139 goes to 0x13A, 0x100 to 0x101.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == (oddUpper ? 1u : 0u)) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

bool isSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

std::string textOf(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

template <typename T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

NaturalText naturalText(const std::string& utf8)
{
    auto points = codePoints(utf8);
    std::size_t first = 0, last = points.size();
    while (first < last && isSpace(points[first])) ++first;
    while (last > first && isSpace(points[last - 1])) --last;
    NaturalText out;
    for (auto i = first; i < last;) {
        NaturalText::Run run;
        run.digits = isDigit(points[i]);
        while (i < last && isDigit(points[i]) == run.digits) appendUtf16(run.text, lower(points[i++]));
        if (run.digits) {
            // A run of zeros alone strips to nothing, so "0" and "000" compare equal and sort
            // before any other number.
            const auto nonZero = run.text.find_first_not_of(u'0');
            run.stripped = nonZero == std::u16string::npos ? std::u16string() : run.text.substr(nonZero);
        }
        out.runs.push_back(std::move(run));
    }
    return out;
}

int naturalCompare(const NaturalText& a, const NaturalText& b)
{
    const auto shared = std::min(a.runs.size(), b.runs.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const auto& x = a.runs[i];
        const auto& y = b.runs[i];
        int result = 0;
        if (x.digits && y.digits) {
            // Without leading zeros the longer number is the larger, so the lengths decide first
            // and no number is too big to compare: for "Item 2" and "Item 10" the sizes 1 and 2
            // put "Item 2" first. Equal lengths compare digit by digit.
            result = sign(x.stripped.size(), y.stripped.size());
            if (result == 0) result = x.stripped.compare(y.stripped);
        } else {
            result = x.text.compare(y.text);
        }
        if (result != 0) return result < 0 ? -1 : 1;
    }
    return sign(a.runs.size(), b.runs.size());
}

std::string lowerCased(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (const auto c : codePoints(utf8)) appendUtf8(out, lower(c));
    return out;
}

int customerSortIndex(const std::string& key)
{
    for (int i = 0; i < int(std::size(kCustomerSorts)); ++i)
        if (key == kCustomerSorts[i]) return i;
    return -1;
}

CustomerSortFields customerSortFields(const Json& customer)
{
    CustomerSortFields fields;
    const auto company = textOf(customer, "company");
    const auto contact = textOf(customer, "contact");
    fields.contact = naturalText(contact);
    const auto companyText = naturalText(company);
    fields.name = companyText.empty() ? fields.contact : companyText;
    fields.city = naturalText(textOf(customer, "city"));
    fields.followUp = naturalText(textOf(customer, "followUp"));
    const auto value = customer.find("valuePaise");
    fields.value = value != customer.end() && value->is_number() ? value->get<double>() : 0;
    fields.id = textOf(customer, "id");
    return fields;
}

bool customerBefore(const CustomerSortFields& a, const CustomerSortFields& b, int sortIndex)
{
    // A negative index, as customerSortIndex gives for an unknown key, means the name order; any
    // other must lie within kCustomerSorts.
    const std::string key = sortIndex >= 0 ? kCustomerSorts[sortIndex] : "name_asc";
    int result = 0;
    if (key.starts_with("value_")) {
        result = sign(a.value, b.value);
        if (key == "value_desc") result = -result;
    } else {
        const auto pick = [&](const CustomerSortFields& f) -> const NaturalText& {
            if (key == "contact_asc") return f.contact;
            if (key == "city_asc") return f.city;
            if (key == "followup_asc") return f.followUp;
            return f.name;
        };
        const auto& ka = pick(a);
        const auto& kb = pick(b);
        // Decided before the reversal for name_desc below, so a customer without the chosen text
        // goes last there too.
        if (ka.empty() != kb.empty()) return kb.empty();
        result = naturalCompare(ka, kb);
        if (key == "name_desc") result = -result;
    }
    // Ties fall through in ascending order even under a descending key. The ids come last, and two
    // equal ones give false both ways, as a sort requires.
    if (result == 0) result = naturalCompare(a.name, b.name);
    if (result == 0) result = naturalCompare(a.contact, b.contact);
    if (result == 0) return a.id < b.id;
    return result < 0;
}
