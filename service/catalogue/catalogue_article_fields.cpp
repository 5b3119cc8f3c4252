/*
 * Works on article records from two sides, each with its own strictness. Stored records are held
 * against tables of key and kind: a value that does not fit is cut down to the part that does, or
 * left out, and nothing is thrown. Request values go through one dispatcher that hands each key to
 * its own reader, which returns the value to store or refuses the request, after a check of the
 * user's rights where the key needs one. Two further checks walk the whole collection so that no
 * two articles answer to the same article code or the same scanned code; both fold letter case and
 * outer spaces before they compare.
 */
#include "catalogue/catalogue_article_fields.h"

#include "access/rights.h"
#include "catalogue/catalogue_store.h"
#include "common/amounts.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/http_call.h"
#include "http/request_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace {

constexpr std::int64_t kMostMinimumQuantity = 10000;
// Both ends are allowed. As percentages, -99 leaves a hundredth of a rate and +1000 makes it
// eleven times as high.
constexpr int kLeastRateAdjust = -99;
constexpr int kMostRateAdjust = 1000;

// ---- stored shapes ---------------------------------------------------------------------------

enum class Kind { text, number, numberOrText, flag, map, texts, photos, rows, stock, note, pendingWrite };

// One line of a shape table. It says what kind a key must have when it is present, not that the
// key must be there.
struct FieldShape
{
    std::string_view key;
    Kind kind;
};

// Adding a key here makes reading strict about it: stored values of another kind are then dropped.
// A key not listed is kept as it stands, whatever it holds.
constexpr FieldShape kArticleShape[] = {
    {"id", Kind::text},          {"name", Kind::text},           {"sku", Kind::text},
    {"category", Kind::text},    {"audience", Kind::text},       {"suggestedAudience", Kind::text},
    {"sizes", Kind::texts},      {"colors", Kind::texts},        {"fabric", Kind::text},
    {"packingQuantity", Kind::numberOrText}, {"setOf", Kind::numberOrText}, {"description", Kind::text},
    {"unit", Kind::text},        {"minQty", Kind::number},       {"pricePaise", Kind::number},
    {"taxBps", Kind::number},    {"taxConfigured", Kind::flag},  {"stock", Kind::stock},
    {"availabilityPolicy", Kind::text}, {"photoVersion", Kind::text}, {"photos", Kind::photos},
    {"photoCount", Kind::number}, {"barcode", Kind::text},       {"barcodeSplitMode", Kind::text},
    {"tallyBarcode", Kind::text}, {"tallyAliases", Kind::texts}, {"variantBarcodes", Kind::rows},
    {"customFields", Kind::map}, {"note", Kind::note},           {"archived", Kind::flag},
    {"updatedAt", Kind::text},   {"tallyWrite", Kind::pendingWrite}};
constexpr FieldShape kStockShape[] = {{"status", Kind::text},   {"unit", Kind::text},      {"asOfDate", Kind::text},
                                      {"checkedAt", Kind::text}, {"available", Kind::number}, {"shortage", Kind::number},
                                      {"quantity", Kind::number}, {"balance", Kind::number}};
constexpr FieldShape kNoteShape[] = {{"text", Kind::text},
                                     {"pinned", Kind::flag},
                                     {"revision", Kind::number},
                                     {"updatedAt", Kind::text},
                                     {"updatedBy", Kind::text}};
// The three maps are checked only for being maps; what is inside them is neither looked at nor
// tidied.
constexpr FieldShape kPendingShape[] = {{"status", Kind::text},   {"kind", Kind::text},     {"message", Kind::text},
                                        {"stagedAt", Kind::text}, {"cancelledAt", Kind::text}, {"reviewId", Kind::text},
                                        {"fields", Kind::map},    {"before", Kind::map},    {"adjustment", Kind::map}};
// No member is required, so a photo entry without an id still fits. Barcode rows differ: they need
// their code.
constexpr FieldShape kPhotoShape[] = {{"id", Kind::text},
                                      {"label", Kind::text},
                                      {"primary", Kind::flag},
                                      {"version", Kind::text},
                                      {"position", Kind::number}};
// A variant barcode row: what one scan of its code stands for.
constexpr FieldShape kRowShape[] = {{"code", Kind::text},    {"size", Kind::text},  {"color", Kind::text},
                                    {"packMode", Kind::text}, {"packQty", Kind::number}, {"label", Kind::text},
                                    {"source", Kind::text}};

// The pointer leads into one of the constant tables above, so it stays valid; null means the table
// does not know the key. N is deduced from the array, which lets one function serve tables of
// every length.
template <std::size_t N>
const FieldShape* shapeOf(const FieldShape (&shape)[N], std::string_view key)
{
    const auto it = std::find_if(std::begin(shape), std::end(shape), [&](const FieldShape& f) { return f.key == key; });
    return it == std::end(shape) ? nullptr : it;
}

// Declared ahead because the two call each other: a record is checked member by member, and a
// member may itself be a record, such as the stock or the note.
bool fits(Kind kind, const Json& value);

// Unknown keys and missing keys both pass; only a known key with a value of the wrong kind fails
// the record. An empty map therefore fits every shape.
template <std::size_t N>
bool membersFit(const Json& record, const FieldShape (&shape)[N])
{
    if (!record.is_object()) return false;
    for (const auto& [key, value] : record.items())
        if (const auto* field = shapeOf(shape, key); field && !fits(field->kind, value)) return false;
    return true;
}

// Asks for the code separately, since membersFit alone would accept a row that has none.
bool rowFits(const Json& row)
{
    if (!row.is_object()) return false;
    const auto code = row.find("code");
    return code != row.end() && code->is_string() && membersFit(row, kRowShape);
}

bool fits(Kind kind, const Json& value)
{
    // Every kind has its own case and there is no default, so a compiler that warns about switches
    // can point out a kind added to the enum but not handled here.
    switch (kind) {
    case Kind::text: return value.is_string();
    case Kind::number: return value.is_number();
    case Kind::numberOrText: return value.is_number() || value.is_string();
    case Kind::flag: return value.is_boolean();
    case Kind::map: return value.is_object();
    case Kind::texts:
        return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
    case Kind::photos:
        return value.is_array() &&
               std::all_of(value.begin(), value.end(), [](const Json& e) { return membersFit(e, kPhotoShape); });
    case Kind::rows: return value.is_array() && std::all_of(value.begin(), value.end(), rowFits);
    case Kind::stock: return membersFit(value, kStockShape);
    case Kind::note: return membersFit(value, kNoteShape);
    // The one kind for which null is a proper value. In any other known field a stored null does
    // not fit, and reading drops the key.
    case Kind::pendingWrite: return value.is_null() || membersFit(value, kPendingShape);
    }
    return false;
}

// Declared ahead for the same kind of mutual call: tidying a record tidies its members, and a
// member may hold records of its own.
template <std::size_t N>
void tidyMembers(Json& record, const FieldShape (&shape)[N]);

// The value as its field may hold it; none when nothing of it can stay.
std::optional<Json> tidied(Kind kind, Json value)
{
    // Tidying starts only after this test fails, so a value that fits comes back unchanged.
    if (fits(kind, value)) return value;
    switch (kind) {
    case Kind::texts:
    case Kind::photos:
    case Kind::rows: {
        // A list is repaired entry by entry, but a value that is no list has nothing to save. When
        // every entry is dropped the field stays as an empty list rather than going missing: [1,
        // 2] under sizes becomes [].
        if (!value.is_array()) return std::nullopt;
        Json kept = Json::array();
        for (auto& entry : value) {
            if (kind == Kind::texts) {
                if (entry.is_string()) kept.push_back(std::move(entry));
            } else if (entry.is_object()) {
                // Members are tidied before the entry is judged. A code of the wrong kind is
                // erased by this step, so the test for "code" below finds only codes that are
                // text.
                if (kind == Kind::photos) tidyMembers(entry, kPhotoShape);
                else tidyMembers(entry, kRowShape);
                // A row is found by its code: one without a code as text names nothing.
                if (kind == Kind::photos || entry.contains("code")) kept.push_back(std::move(entry));
            }
        }
        return kept;
    }
    case Kind::stock:
    case Kind::note:
    case Kind::pendingWrite:
        // A map loses only its bad members: a stock of {"status": "available", "balance": "12"}
        // keeps its status and loses the balance, which is text where a number belongs.
        if (!value.is_object()) return std::nullopt;
        if (kind == Kind::stock) tidyMembers(value, kStockShape);
        else if (kind == Kind::note) tidyMembers(value, kNoteShape);
        else tidyMembers(value, kPendingShape);
        return value;
    // Plain values have no smaller part that could be kept, so one of the wrong kind is given up
    // whole. Text is not turned into a number or the other way round.
    default: return std::nullopt;
    }
}

// Repairs the record in place. For example {"name": "Kurta", "minQty": "5", "sizes": ["S", 7],
// "extra": 1} keeps name and extra, loses minQty because it is text, and has sizes cut to ["S"].
template <std::size_t N>
void tidyMembers(Json& record, const FieldShape (&shape)[N])
{
    for (auto it = record.begin(); it != record.end();) {
        const auto* field = shapeOf(shape, it.key());
        if (!field || fits(field->kind, it.value())) {
            ++it;
            continue;
        }
        // The value is moved out here, so both branches must deal with the emptied slot: one puts
        // the kept part back, the other erases the key.
        if (auto kept = tidied(field->kind, std::move(it.value()))) {
            it.value() = std::move(*kept);
            ++it;
        } else {
            // Erasing gives the iterator to the next member. Stepping on as well would pass over
            // one member unchecked.
            it = record.erase(it);
        }
    }
}

// ---- request values ---------------------------------------------------------------------------

constexpr auto kNoRates = "Your workspace owner has not allowed you to set rates or tax.";
constexpr auto kNoClassify = "Your workspace owner has not allowed you to classify articles.";
constexpr auto kNoPolicy = "Your workspace owner has not allowed you to change the booking policy.";
constexpr auto kNoArchive = "Your workspace owner has not allowed you to archive articles.";
constexpr std::size_t kMaxVariantRows = 2000;
// These lists are compared exactly, letter case and spaces included, and the callers do not trim
// first: "Piece" or " piece" is refused.
constexpr std::array kUnits{"piece", "dozen", "pack"};
constexpr std::array kPolicies{"can_produce", "stock_only", "ask_owner"};
constexpr std::array kSplitModes{"single", "box", "piece", "both", "set"};
constexpr std::array kPackModes{"box", "piece", "set", "unit"};

template <std::size_t N>
bool oneOf(const std::string& value, const std::array<const char*, N>& allowed)
{
    // The searched value is a std::string, so each comparison is by content and not by the address
    // of the literal.
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// A text field, bounded before it is trimmed.
std::string fieldText(const Json& value, const std::string& label, std::size_t maxCharacters)
{
    // Since the limit is applied first, spaces at the ends count towards it. Text of spaces alone
    // comes back empty, and the caller decides whether empty is allowed.
    return trimmed(boundedText(textOf(value, "The " + label + " must be text."), maxCharacters,
                               keepTo("the " + label, maxCharacters)));
}

// Sizes or colours: a list of texts, or one text ("S, M / L") split as the order screens split
// it, or the JSON text of a list shown back to the user. Trimmed, empty entries skipped, each
// once whatever its letter case.
Json variantList(const Json& value, const std::string& key)
{
    const std::string message = "The " + key + " must be text or a list of texts.";
    Json out = Json::array();
    // Holds the folded spellings while the list keeps the written ones, so the first spelling
    // wins: "Red, RED, blue" gives Red and blue.
    std::set<std::string> seen;
    const auto add = [&](std::string entry) {
        entry = trimmed(entry);
        if (!entry.empty() && seen.insert(lowered(entry)).second) out.push_back(std::move(entry));
    };
    if (value.is_array()) {
        // The constant for short text serves twice here, as the most entries in the list and as
        // the most characters in one entry.
        if (value.size() > kMaxShortText) refuse("Keep the " + key + " to " + std::to_string(kMaxShortText) + " entries.");
        const auto entryTooLong = "Keep each of the " + key + " to " + std::to_string(kMaxShortText) + " characters.";
        for (const auto& entry : value) add(boundedText(textOf(entry, message), kMaxShortText, entryTooLong));
        return out;
    }
    const auto text = trimmed(boundedText(textOf(value, message), kMaxLongText,
                                          "Keep the " + key + " to " + std::to_string(kMaxLongText) + " characters."));
    // Text that opens with a bracket but is not a JSON list of texts is not refused; it goes on to
    // the splitting below. "[new] S, M" becomes "[new] S" and "M".
    if (text.starts_with('[') && jsonShapeProblem(text).empty()) {
        // Parsing without exceptions gives a discarded value for bad JSON, which fails the array
        // test. A list that passes is handed back to this function, takes the array branch and
        // meets the same limits, so the recursion is one level deep.
        const auto parsed = Json::parse(text, nullptr, false);
        if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](const Json& e) { return e.is_string(); }))
            return variantList(parsed, key);
    }
    std::string current;
    for (const char c : text) {
        // The exchange hands over the finished entry and leaves an empty one to fill. Neighbouring
        // separators produce empty entries, which add skips.
        if (c == ',' || c == '/' || c == '|' || c == ';' || c == '\n') add(std::exchange(current, {}));
        else current.push_back(c);
    }
    // The last entry has no separator after it and would be lost without this call. Empty text
    // reaches this point too and gives an empty list, which is how a request clears the field.
    add(std::move(current));
    return out;
}

// Pieces in one box, given as text ("12", "12.5") or a number; stored as a number. A box of no
// pieces would make every order line and box barcode of the article count nothing.
Json piecesPerBox(const Json& value)
{
    const std::string message = "Enter a valid numeric pieces per box.";
    const std::string none = "Enter pieces per box above 0.";
    const std::string tooMany = "Enter at most " + std::to_string(kMaxQuantity) + " pieces per box.";
    std::optional<Json> number;
    if (value.is_number()) {
        // Tested before the upper bound so that -5 is told to be above 0 rather than that it is
        // too many.
        if (value.get<double>() <= 0) refuse(none);
        number = boundedNumber(value, kMaxQuantity);
        if (!number) refuse(tooMany);
    } else {
        const auto text = trimmed(textOf(value, message));
        number = decimalText(text, 6, kMaxQuantity);
        // Two failures share one empty result. Text that still looks like a decimal must have been
        // over the limit; anything else was not a number.
        if (!number) refuse(looksDecimal(text, 6) ? tooMany : message);
    }
    // The text branch has not compared its number with 0 yet, so this is where "0" is refused.
    if (number->get<double>() <= 0) refuse(none);
    return *number;
}

// Pieces in one set; empty text clears it (0, sold by the piece).
Json setSize(const Json& value)
{
    const std::string message = "Enter a whole number 1–999999 for Set of (or clear it).";
    // A number sent as JSON must be at least 1. Only empty text clears the set size, so a form
    // that wants to clear it sends "" and not 0.
    if (value.is_number_integer()) return wholeNumber(value, 1, kMaxSetSize, message);
    const auto text = trimmed(textOf(value, message));
    if (text.empty()) return 0;
    const auto size = setSizeText(text);
    if (!size) refuse(message);
    return *size;
}

// Merged key by key on an edit, where null removes one: plain values only, as the custom field
// editor sends them.
Json customFields(const Json& value)
{
    // The map is tested and returned unchanged, nulls included, because the merge needs them to
    // know which fields to remove.
    if (!value.is_object()) refuse("Custom fields must be a map of field names to values.");
    for (const auto& [name, entry] : value.items()) {
        if (trimmed(name).empty()) refuse("Every custom field needs a name.");
        if (!entry.is_null() && !entry.is_string() && !entry.is_number() && !entry.is_boolean())
            refuse("Custom field values must be text, numbers or true/false.");
        if (characters(name) > kMaxShortText || (entry.is_string() && characters(entry.get<std::string>()) > kMaxLongText))
            refuse("Keep custom field names to " + std::to_string(kMaxShortText) + " and their values to " +
                   std::to_string(kMaxLongText) + " characters.");
    }
    return value;
}

// The rows as the barcode screens make them: each with its code, its codes distinct ignoring case.
Json variantRows(const Json& value)
{
    if (!value.is_array()) refuse("The variant barcodes must be a list of rows.");
    if (value.size() > kMaxVariantRows)
        refuse("An article holds at most " + std::to_string(kMaxVariantRows) + " variant barcodes.");
    Json rows = Json::array();
    std::set<std::string> codes;
    for (const auto& row : value) {
        if (!row.is_object()) refuse("Each variant barcode must be a row with its code.");
        // Stricter than reading, which leaves unknown keys in a stored row alone. A key added to
        // the row's shape is accepted here at once, but the message lists the names by hand and
        // has to be changed with it.
        for (const auto& [key, entry] : row.items())
            if (!shapeOf(kRowShape, key))
                refuse("Variant barcode rows hold code, size, color, packMode, packQty, label and source only.");
        const auto code = row.find("code");
        if (code == row.end() || !code->is_string() || trimmed(code->get<std::string>()).empty() ||
            characters(code->get<std::string>()) > kMaxShortText)
            refuse("Each variant barcode needs its code as text of up to 200 characters.");
        // Checks read the row as sent and the changes go to this copy, so the input stays as it
        // was.
        auto kept = row;
        for (const auto* key : {"code", "size", "color", "label", "source"})
            if (const auto it = row.find(key); it != row.end()) {
                if (!it->is_string() || characters(it->get<std::string>()) > kMaxShortText)
                    refuse(std::string("The ") + key + " of a variant barcode must be text of up to 200 characters.");
                // The label keeps its outer spaces; the other four are stored trimmed.
                if (std::string_view(key) != "label") kept[key] = trimmed(it->get<std::string>());
            }
        if (const auto mode = row.find("packMode"); mode != row.end() && (!mode->is_string() || !oneOf(mode->get<std::string>(), kPackModes)))
            refuse("A variant barcode counts a box, piece, set or unit.");
        if (const auto quantity = row.find("packQty"); quantity != row.end()) {
            // A quantity sent as text counts as no number and is refused, unlike the pieces per
            // box, which may be either.
            const auto number = quantity->is_number() ? boundedNumber(*quantity, kMaxQuantity) : std::nullopt;
            if (!number || number->get<double>() <= 0)
                refuse(atMost("The pack quantity of a variant barcode must be a number above 0 and", std::size_t(kMaxQuantity), "."));
        }
        // A reference into the copy, so it must be used up before the copy is moved into the list
        // below. It is already trimmed, so "AB1" and " ab1 " count as the same code.
        const auto& text = kept["code"].get_ref<const std::string&>();
        if (!codes.insert(lowered(text)).second) refuse("The code " + text + " is listed twice in the variant barcodes.");
        rows.push_back(std::move(kept));
    }
    return rows;
}

// An article's codes, trimmed and in lower case (as a scan compares them), each once, with the
// first spelling of each.
std::vector<std::pair<std::string, std::string>> codesOf(const Json& article)
{
    std::vector<std::pair<std::string, std::string>> codes;
    const auto add = [&](const std::string& code) {
        auto written = trimmed(code);
        auto folded = lowered(written);
        if (folded.empty() || std::any_of(codes.begin(), codes.end(), [&](const auto& c) { return c.first == folded; }))
            return;
        codes.emplace_back(std::move(folded), std::move(written));
    };
    add(storedText(article, "barcode"));
    add(storedText(article, "tallyBarcode"));
    // The two reads above cope with a value that is no map, but the lookup below needs one.
    if (!article.is_object()) return codes;
    if (const auto rows = article.find("variantBarcodes"); rows != article.end() && rows->is_array())
        for (const auto& row : *rows) add(storedText(row, "code"));
    return codes;
}

} // namespace

std::string storedText(const Json& record, std::string_view key, std::string_view fallback)
{
    if (!record.is_object()) return std::string(fallback);
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

bool storedFlag(const Json& record, std::string_view key, bool fallback)
{
    if (!record.is_object()) return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Also turns down an empty id. After readableArticle a record whose id was a number has no id
// left, so it fails here as well.
bool isArticleRecord(const Json& record)
{
    if (!record.is_object()) return false;
    const auto id = record.find("id");
    return id != record.end() && id->is_string() && !id->get_ref<const std::string&>().empty();
}

bool articleFieldsFit(const Json& record) { return membersFit(record, kArticleShape); }

std::optional<Json> readableField(std::string_view key, const Json& value)
{
    const auto* field = shapeOf(kArticleShape, key);
    // A key outside the table comes back as stored, so an empty result always concerns a known
    // field.
    if (!field || fits(field->kind, value)) return value;
    return tidied(field->kind, value);
}

Json readableArticle(Json record)
{
    if (!record.is_object()) return Json::object();
    // One pass of checking spares a sound record the repair. The record is the function's own
    // copy, so tidying it does not touch the caller's.
    if (!articleFieldsFit(record)) tidyMembers(record, kArticleShape);
    return record;
}

// Each branch returns or refuses, so a key meets one reader. Where a right is needed it is tested
// before the value, and a user without it gets 403 whatever was sent.
Json checkedArticleField(const std::string& key, const Json& value, const ArticleFieldChecks& checks)
{
    // The client hides rate and tax without catalogue.rates; a request that sends them anyway is refused.
    if (std::find(std::begin(kRateKeys), std::end(kRateKeys), key) != std::end(kRateKeys) &&
        !holds(checks.user, "catalogue.rates"))
        refuse(kNoRates, 403);
    if (key == "name" || key == "sku" || key == "category") {
        // Only the label in the messages differs for sku; the stored key is not affected. A name
        // of spaces alone is trimmed to nothing and refused below, while fabric, description and
        // barcode may be emptied.
        const auto text = fieldText(value, key == "sku" ? "article code" : key, kMaxShortText);
        if (text.empty())
            refuse(key == "name" ? "Enter the article name." : key == "sku" ? "Enter the article code." : "Enter a group/category.");
        return text;
    }
    if (key == "fabric") return fieldText(value, key, kMaxShortText);
    if (key == "description") return fieldText(value, key, kMaxLongText);
    if (key == "sizes" || key == "colors") return variantList(value, key);
    if (key == "packingQuantity") return piecesPerBox(value);
    if (key == "setOf") return setSize(value);
    if (key == "unit") {
        const std::string message = "Choose piece, dozen or pack as the selling unit.";
        const auto unit = textOf(value, message);
        if (!oneOf(unit, kUnits)) refuse(message);
        return unit;
    }
    if (key == "minQty")
        return wholeNumber(value, 1, kMostMinimumQuantity,
                           "Enter a valid minimum quantity (1–" + std::to_string(kMostMinimumQuantity) + ").");
    // Basis points are hundredths of a percent, so 500 means 5%. Zero is a proper tax rate,
    // whereas the price below starts at 1.
    if (key == "taxBps") return wholeNumber(value, 0, kMaxBasisPoints, "Enter a tax rate between 0% and " + percentOf(kMaxBasisPoints) + ".");
    // An article at ₹0 would price every order line of it at nothing.
    if (key == "pricePaise") return wholeNumber(value, 1, kMaxRatePaise, "Enter a rate from ₹0.01 to ₹10,00,000.");
    // This key has no line in the article's shape. The percentage is returned as sent, fractions
    // included, and no rate is worked out here.
    if (key == "priceAdjustPercent") {
        const std::string message = "Enter a rate % adjustment between " + std::to_string(kLeastRateAdjust) + " and +" +
                                    std::to_string(kMostRateAdjust) + ".";
        if (!value.is_number() || value.get<double>() < kLeastRateAdjust || value.get<double>() > kMostRateAdjust)
            refuse(message);
        return value;
    }
    if (key == "audience") {
        if (!holds(checks.user, "catalogue.classify")) refuse(kNoClassify, 403);
        const auto audience = textOf(value, "Select a visibility category.");
        // Must be a key of the map the caller passed in; the label beside it is not accepted.
        if (!checks.audiences.contains(audience)) refuse("Select a visibility category.");
        return audience;
    }
    if (key == "availabilityPolicy") {
        if (!holds(checks.user, "catalogue.availability_policy")) refuse(kNoPolicy, 403);
        const auto policy = textOf(value, "Choose a booking availability policy.");
        if (!oneOf(policy, kPolicies)) refuse("Choose a booking availability policy.");
        return policy;
    }
    if (key == "archived") {
        if (!holds(checks.user, "catalogue.archive")) refuse(kNoArchive, 403);
        if (!value.is_boolean()) refuse("archived must be true or false.");
        return value;
    }
    if (key == "customFields") return customFields(value);
    if (key == "barcode") return fieldText(value, key, kMaxShortText);
    if (key == "barcodeSplitMode") {
        const std::string message = "Choose how the barcodes split: single, box, piece, both or set.";
        const auto mode = textOf(value, message);
        // Empty text is let through and stored as such, so a split mode can be taken back.
        if (!mode.empty() && !oneOf(mode, kSplitModes)) refuse(message);
        return mode;
    }
    if (key == "variantBarcodes") return variantRows(value);
    // Record keys that requests may not write through here, such as id, photos, stock or note, end
    // up at this refusal together with unknown ones.
    refuse("The field " + key + " cannot be changed here.");
}

std::vector<std::string> articleCodes(const Json& article)
{
    std::vector<std::string> folded;
    for (const auto& [code, written] : codesOf(article)) folded.push_back(code);
    return folded;
}

void requireOwnSku(const Collection& articles, const std::string& sku, std::string_view id)
{
    // Folded once, ahead of the walk. The archived flag is not looked at, so an archived article
    // in the collection still holds its code.
    const auto wanted = lowered(trimmed(sku));
    for (const auto& document : articles)
        if (document->id != id && isArticleRecord(document->body) &&
            lowered(trimmed(storedText(document->body, "sku"))) == wanted)
            throw HttpError(409, "An article with the code " + sku + " already exists.");
}

// Every kind of code is compared with every other: a barcode "AB12" clashes with another article's
// variant code "ab12". The first clash found ends the walk, so one message names one code.
void requireOwnCodes(const Collection& articles, const Json& article)
{
    const auto codes = codesOf(article);
    if (codes.empty()) return;
    // An article without an id reads as empty text here, and is then compared with every article
    // that has one.
    const auto id = storedText(article, "id");
    for (const auto& document : articles) {
        const auto& other = document->body;
        if (document->id == id || !isArticleRecord(other)) continue;
        for (const auto& entry : codesOf(other)) {
            const auto& code = entry.first;
            const auto mine = std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == code; });
            if (mine == codes.end()) continue;
            // The message spells the code as the submitted article has it and names the other
            // article, by its document id when it has no name as text.
            const auto name = storedText(other, "name", document->id);
            const auto sku = storedText(other, "sku");
            throw HttpError(409, "The barcode " + mine->second + " already belongs to " + name +
                                     (sku.empty() ? std::string() : " (" + sku + ")") + ". Choose another code.");
        }
    }
}
