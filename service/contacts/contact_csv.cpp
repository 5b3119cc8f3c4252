/*
 * Reads an exported contact CSV into the contact form that contact_book.h describes. The bytes are
 * checked as UTF-8, split into rows by libcsv through the callbacks of Rows, and the first row is
 * mapped to Column values that say where each later cell goes. A file that cannot be used ends in
 * refuse(), so contacts are returned for the whole file or not at all. Ids and fingerprints come
 * from the contact book, once a contact's other values are in place.
 */
#include "contacts/contact_csv.h"

#include "common/text_util.h"
#include "contacts/contact_book.h"
#include "http/http_call.h"
#include "common/request_values.h"

#include <csv.h>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr auto kNoHeader = "The CSV has no header row. Export the contacts again as a Google CSV, whose first row "
                           "names the columns.";
constexpr auto kNoName = "The CSV has no name column: it needs First Name, Last Name, Name or Organization Name.";
constexpr auto kNotUtf8 = "The CSV is not UTF-8 text. Export the contacts again as a Google CSV.";
constexpr std::string_view kSeparator = " ::: ";

bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes. Anything below it was written longer
        // than necessary, which UTF-8 forbids: C0 80 would give 0, under 0x80.
        unsigned int lowest = 0;
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0) extra = 1, lowest = 0x80;
        else if ((c & 0xF0) == 0xE0) extra = 2, lowest = 0x800;
        else if ((c & 0xF8) == 0xF0) extra = 3, lowest = 0x10000;
        else return false;
        // A character cut off at the end of the text; without this the loop below would read past
        // it.
        if (extra > 0 && i + extra >= text.size()) return false;
        // Keeps the payload bits of the lead byte: five, four or three for one, two or three
        // further bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        unsigned int point = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The range D800 to DFFF is kept for UTF-16 surrogates, and Unicode ends at 10FFFF.
        if (extra > 0 && (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))) return false;
        i += extra + 1;
    }
    return true;
}

// The rows as libcsv hands them, the header first.
struct Rows
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> current;
    bool tooMany = false;

    // libcsv calls this for each cell and passes back the Rows given to csv_parse as `self`. The
    // cell is copied because the parser uses its buffer again.
    static void field(void* data, std::size_t length, void* self)
    {
        auto& rows = *static_cast<Rows*>(self);
        rows.current.emplace_back(data ? static_cast<const char*>(data) : "", data ? length : 0);
    }
    static void rowEnd(int, void* self)
    {
        auto& rows = *static_cast<Rows*>(self);
        // The header and kMostCsvRows contacts; one more tells the file is too long.
        if (rows.rows.size() > kMostCsvRows) rows.tooMany = true;
        else rows.rows.push_back(std::move(rows.current));
        // A moved-from vector has no promised content, and a row that is not kept still holds its
        // cells, so both cases are cleared before the next row.
        rows.current.clear();
    }
};

struct Parser
{
    csv_parser parser{};
    // Strict mode makes a misplaced quote an error, and CSV_STRICT_FINI does the same for a quoted
    // cell still open at the end.
    Parser() { csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI); }
    ~Parser() { csv_free(&parser); }
    // A copy would share the parser's buffer, and both destructors would free it.
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

Rows rowsOf(std::string_view text)
{
    Rows rows;
    Parser parser;
    constexpr std::size_t kChunk = 64 * 1024;
    // The parser keeps its state between calls, so a cell that crosses a chunk border comes out
    // whole. Working in chunks also lets an overlong file stop soon after the limit instead of
    // being read to its end.
    for (std::size_t at = 0; at < text.size() && !rows.tooMany; at += kChunk) {
        const auto length = std::min(kChunk, text.size() - at);
        // A count short of `length` means a parse error. The row named is the one being read, with
        // the header as row 1.
        if (csv_parse(&parser.parser, text.data() + at, length, Rows::field, Rows::rowEnd, &rows) != length)
            refuse("The CSV could not be read near row " + std::to_string(rows.rows.size() + 1) + ": " +
                   csv_strerror(csv_error(&parser.parser)) + ".");
    }
    // Hands over the last row when the file does not end in a line break. That row can still be
    // the one too many, so the limit is checked after it.
    if (!rows.tooMany && csv_fini(&parser.parser, Rows::field, Rows::rowEnd, &rows) != 0)
        refuse("The CSV ends inside a quoted cell: " + std::string(csv_strerror(csv_error(&parser.parser))) + ".");
    if (rows.tooMany)
        refuse("The CSV holds more than " + grouped(std::int64_t(kMostCsvRows)) +
               " contacts. Split it into smaller files.");
    return rows;
}

enum class Column { ignored, fullName, given, middle, family, prefix, suffix, nickname, company, title, email, phone,
                    city, labels };

Column columnOf(const std::string& header)
{
    const auto name = lowered(trimmed(header));
    // Matches headers that carry a number, with at least one digit and nothing else between the
    // two ends: "E-mail 1 - Value" fits, "E-mail 1 - Label" does not. The length check also keeps
    // head and tail from overlapping.
    const auto numbered = [&](std::string_view head, std::string_view tail) {
        if (!name.starts_with(head) || !name.ends_with(tail) || name.size() <= head.size() + tail.size()) return false;
        const auto middle = std::string_view(name).substr(head.size(), name.size() - head.size() - tail.size());
        return middle.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (name == "name") return Column::fullName;
    if (name == "first name" || name == "given name") return Column::given;
    if (name == "middle name" || name == "additional name") return Column::middle;
    if (name == "last name" || name == "family name") return Column::family;
    if (name == "name prefix") return Column::prefix;
    if (name == "name suffix") return Column::suffix;
    if (name == "nickname") return Column::nickname;
    if (name == "organization name" || name == "organization 1 - name") return Column::company;
    if (name == "organization title" || name == "organization 1 - title") return Column::title;
    if (numbered("e-mail ", " - value")) return Column::email;
    if (numbered("phone ", " - value")) return Column::phone;
    if (numbered("address ", " - city")) return Column::city;
    if (name == "labels" || name == "group membership") return Column::labels;
    return Column::ignored;
}

// A prefix or suffix alone names nobody, so those two columns do not count.
bool namesSomeone(Column column)
{
    return column == Column::fullName || column == Column::given || column == Column::middle ||
           column == Column::family || column == Column::nickname || column == Column::company;
}

// Known headers besides the name columns, enough to tell a header row from a contact.
bool isKnownHeader(const std::string& header)
{
    if (columnOf(header) != Column::ignored) return true;
    const auto name = lowered(trimmed(header));
    return name.find(" - label") != std::string::npos || name.find(" - type") != std::string::npos ||
           name == "notes" || name == "birthday";
}

// " ::: " separates several values of one cell.
void addEach(Json& list, const std::string& cell, bool systemLabels = true)
{
    std::size_t at = 0;
    while (at <= cell.size()) {
        const auto end = cell.find(kSeparator, at);
        // Ends at the separator, or at the end of the cell for the last value. "a ::: b ::: a"
        // adds "a" and "b", as empty values and those already in the list are passed over.
        const auto value = trimmed(cell.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // "* myContacts", "* starred": the book's own groups, not the user's labels.
        if (!value.empty() && (systemLabels || !value.starts_with("* ")) &&
            std::find(list.begin(), list.end(), Json(value)) == list.end())
            list.push_back(value);
        if (end == std::string::npos) break;
        at = end + kSeparator.size();
    }
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts)
        if (!part.empty()) out += (out.empty() ? "" : " ") + part;
    return out;
}

} // namespace

std::vector<Json> contactsFromCsv(std::string_view bytes, const std::string& stamp)
{
    // The byte order mark would otherwise stick to the first header cell, and that column would
    // not be recognised.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Checked before parsing, since the cells end up in JSON, whose text has to be UTF-8.
    if (!isUtf8(bytes)) refuse(kNotUtf8);
    const auto rows = rowsOf(bytes);
    if (rows.rows.empty()) refuse(kNoHeader);
    const auto& header = rows.rows.front();
    std::vector<Column> columns;
    bool known = false;
    bool named = false;
    for (const auto& cell : header) {
        columns.push_back(columnOf(cell));
        known = known || isKnownHeader(cell);
        named = named || namesSomeone(columns.back());
    }
    // The order picks the message: a first row without any known header is taken for a contact,
    // while one with only phone columns is a header that lacks a name.
    if (!known) refuse(kNoHeader);
    if (!named) refuse(kNoName);

    std::vector<Json> contacts;
    contacts.reserve(rows.rows.size());
    std::unordered_set<std::string> taken;
    for (std::size_t r = 1; r < rows.rows.size(); ++r) {
        const auto& row = rows.rows[r];
        std::string full, given, middle, family, prefix, suffix, nickname, company, title, city;
        Json phones = Json::array(), emails = Json::array(), labels = Json::array();
        // Rows may be shorter or longer than the header: missing cells stay empty, and cells
        // beyond the last column are dropped.
        for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
            const auto value = trimmed(row[c]);
            // Skipping empty cells keeps a later blank column from wiping a value already read.
            if (value.empty()) continue;
            switch (columns[c]) {
            case Column::fullName: full = value; break;
            case Column::given: given = value; break;
            case Column::middle: middle = value; break;
            case Column::family: family = value; break;
            case Column::prefix: prefix = value; break;
            case Column::suffix: suffix = value; break;
            case Column::nickname: nickname = value; break;
            case Column::company: company = value; break;
            case Column::title: title = value; break;
            case Column::email: addEach(emails, value); break;
            case Column::phone: addEach(phones, value); break;
            // With several addresses the first city given counts. For the other single values a
            // later column of the same kind replaces the earlier one.
            case Column::city: if (city.empty()) city = value; break;
            case Column::labels: addEach(labels, value, false); break;
            case Column::ignored: break;
            }
        }
        // A full name wins over its parts, which are joined without gaps for the empty ones. The
        // nickname serves only when both are empty.
        auto name = !full.empty() ? full : joined({prefix, given, middle, family, suffix});
        if (name.empty()) name = nickname;
        // A row with nothing but a title, city or labels is passed over, as there is nobody to
        // name or reach.
        if (name.empty() && company.empty() && phones.empty() && emails.empty()) continue;
        Json contact{{"name", std::move(name)}, {"company", std::move(company)}, {"title", std::move(title)},
                     {"phones", std::move(phones)}, {"emails", std::move(emails)}, {"city", std::move(city)},
                     {"labels", std::move(labels)}, {"updatedAt", stamp}};
        // The id is made from the name, company, phones and emails set above, so it has to follow
        // them. `taken` serves the whole file: a second row with the same values gets "-2" at the
        // end of its id.
        contact["id"] = contactIdFor("csv-", contact, taken);
        contact["fingerprint"] = fingerprintOf(contact);
        contacts.push_back(std::move(contact));
    }
    return contacts;
}
