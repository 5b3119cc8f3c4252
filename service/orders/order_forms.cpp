/*
 * Turns the JSON of an order form save into checked request structs, then into the order record to
 * store, with helpers to read, trim and number stored orders. Control runs from readOrderSave,
 * which judges the body alone, to checkOrderAgainst, which compares the form with the articles,
 * customer and earlier order, and on to pricedOrder, which works out the money. checkOrderAgainst
 * may rewrite the form's GSTIN, so it has to run before pricedOrder for that spelling to be
 * stored. Nothing here keeps state between calls, and bad input leaves as an HttpError 400 whose
 * text is meant for the user.
 */
#include "orders/order_forms.h"

#include "catalogue/catalogue_article_fields.h"
#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/http_call.h"
#include "orders/order_money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The refusal in readLine and the words in unitsOfKind spell these units out by hand, so a unit
// added here has to be added there too.
constexpr std::array kUnits{"piece", "dozen", "pack", "set", "box", "pair", "meter", "kg"};
constexpr std::size_t kMaxIdText = 80;
constexpr std::size_t kMaxNumberCharacters = 40;
constexpr std::size_t kMaxCustomFields = 64;
// The refusal in readForm writes this limit out as 3650, so the two have to change together.
constexpr std::int64_t kMaxCreditDays = 3650;
constexpr auto kTooLarge = "The amounts of this order form are too large to work out.";

// Compares exactly, case included: "Piece" is not a unit.
bool isUnit(const std::string& text)
{
    return std::find(kUnits.begin(), kUnits.end(), text) != kUnits.end();
}

// The visible part of the text at `key`; a long one keeps its line breaks.
std::string textAt(const Json& object, const char* key, const char* what, std::size_t maxCharacters = kMaxShortText)
{
    // An absent key and a null both give an empty text, so callers test for empty to find a
    // missing field.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    // A whole number is taken as its digits, so a number sent as 12 reads as "12". A fraction or a
    // truth value is refused by the next check.
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    if (!it->is_string()) throw HttpError(400, std::string(what) + " " + key + " must be text.");
    const auto& text = boundedText(it->get_ref<const std::string&>(), maxCharacters,
                                   std::string("Keep the ") + key + " of " + what + " to " +
                                       std::to_string(maxCharacters) + " characters.");
    // Only a limit above kMaxShortText allows several lines, so the length limit a caller passes
    // also decides whether line breaks are kept.
    auto visible = visibleText(text, maxCharacters > kMaxShortText ? Lines::many : Lines::one);
    if (!visible)
        throw HttpError(400, std::string("Type the ") + key + " of " + what +
                                 " again: control characters (such as NUL) cannot be stored.");
    return std::move(*visible);
}

// What a date of the form is called in a refusal.
const char* dateWords(std::string_view key)
{
    // These keys are the ones readForm passes; another key would be called a dispatch date.
    if (key == "orderDate") return "an order date";
    if (key == "deliveryDate") return "a delivery date";
    return "a dispatch date";
}

// Callers test isCalendarDay first, so a malformed date is told the format and a real day outside
// the range is told the range.
void checkDateRange(const std::string& date, const char* key)
{
    if (!isBusinessDate(date))
        throw HttpError(400, std::string("Enter ") + dateWords(key) + " from " + kFirstBusinessDay + " to " +
                                 kLastBusinessDay + ".");
}

// Meant for stored records: a missing key or another type gives an empty text, where textAt would
// refuse the request.
std::string textIn(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Both sides are lowered, so "Navy" and "navy" count as one colour.
bool sameWord(std::string_view a, std::string_view b)
{
    return lowered(std::string(a)) == lowered(std::string(b));
}

// Whether the article lists `value` among its sizes or colours (a list, or a text of them).
bool listed(const Json& article, const char* key, const std::string& value)
{
    // The list may be stored as an array or as one text; entries of an array that are not texts
    // are skipped.
    const auto it = article.find(key);
    if (it == article.end()) return false;
    if (it->is_array())
        return std::any_of(it->begin(), it->end(), [&](const Json& entry) {
            return entry.is_string() && sameWord(trimmed(entry.get<std::string>()), value);
        });
    if (!it->is_string()) return false;
    const auto& text = it->get_ref<const std::string&>();
    // Cuts the text at each separator without building a list. "S, M/L" is tried as "S", "M" and
    // "L" after trimming. The last piece has no separator, so its end is clamped to the text's
    // size; the next start is then size + 1, which ends the loop.
    for (std::size_t at = 0; at <= text.size();) {
        const auto end = std::min(text.find_first_of(",/|;\n", at), text.size());
        if (sameWord(trimmed(text.substr(at, end - at)), value)) return true;
        at = end + 1;
    }
    return false;
}

// Whether the stored order `before` has a line of `productId` with `value` at `key`: what an
// order held before these checks stays as it was through an edit.
bool heldBefore(const Json* before, const std::string& productId, const char* key, const std::string& value)
{
    // A new order has no earlier record, so nothing is excused and every check applies.
    if (!before) return false;
    const auto lines = before->find("lines");
    if (lines == before->end() || !lines->is_array()) return false;
    // The value must match exactly and on a line of the same article: a size kept by one article
    // does not excuse it on another. Position plays no part, so lines can be reordered in an edit.
    return std::any_of(lines->begin(), lines->end(), [&](const Json& line) {
        return line.is_object() && lineArticleId(line) == productId && textIn(line, key) == value;
    });
}

const char* unitsOfKind(UnitKind kind)
{
    switch (kind) {
    case UnitKind::count: return "piece, dozen, pack, set, box or pair";
    case UnitKind::length: return "meter";
    case UnitKind::weight: return "kg";
    }
    return "";
}

void checkLine(const OrderLineRequest& line, std::size_t index, const Json& article, const Json* before)
{
    const auto where = "line " + std::to_string(index + 1);
    const auto name = textIn(article, "name");
    struct Variant
    {
        const std::string& value;
        const char* key;
        const char* list;
        const char* word;
    };
    // Size and colour go through the same test, each with the request's key, the article's list
    // and the word shown to the user. Passing any one of the four conditions below is enough; an
    // empty value passes because a line need not name a size or colour.
    for (const auto& [value, key, list, word] : {Variant{line.size, "size", "sizes", "size"},
                                                 Variant{line.color, "color", "colors", "colour"}}) {
        // A size or colour the article lacks may be written in, one at a time: the order screen
        // takes extra sizes and custom colours.
        if (value.empty() || listed(article, list, value) || isVariantWord(value) ||
            heldBefore(before, line.productId, key, value))
            continue;
        throw HttpError(400, std::string("Choose the ") + word + " on " + where + " from the " + word + "s of " + name +
                                 ", or type one " + word + " without commas, slashes or markup.");
    }
    const auto sold = textIn(article, "unit");
    // Units are compared by kind, not by name: an article sold by the piece may be ordered by the
    // dozen, but not by the meter. When either unit has no known kind there is nothing to compare
    // and the line passes.
    const auto soldKind = unitKind(sold), lineKind = unitKind(line.unit);
    if (soldKind && lineKind && *soldKind != *lineKind && !heldBefore(before, line.productId, "unit", line.unit))
        throw HttpError(400, name + " is sold by the " + sold + ": choose " + unitsOfKind(*soldKind) +
                                 " as the unit on " + where + ".");
}

// Null counts as absent, but a text such as "true" or the number 1 is refused, not converted.
bool flagAt(const Json& object, const char* key, bool fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) throw HttpError(400, std::string(key) + " must be true or false.");
    return it->get<bool>();
}

// A positive real up to the quantity bound; `fallback` when absent.
double positiveNumber(const Json& object, const char* key, double fallback, const std::string& refusal)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_number()) throw HttpError(400, refusal);
    const auto value = it->get<double>();
    // Finiteness is tested on its own because a NaN makes both comparisons false and would
    // otherwise pass as a quantity.
    if (!std::isfinite(value) || value <= 0 || value > double(kMaxQuantity)) throw HttpError(400, refusal);
    return value;
}

// An empty or absent date becomes null, so the stored order tells "no date" from a date, and
// checkOrderAgainst compares only those that are texts.
Json dateOrNull(const Json& object, const char* key)
{
    const auto text = textAt(object, key, "the order form");
    if (text.empty()) return nullptr;
    if (!isCalendarDay(text)) throw HttpError(400, std::string("Enter the ") + key + " as YYYY-MM-DD.");
    checkDateRange(text, key);
    return text;
}

// One part of a "size / colour" text.
std::string variantPart(const std::string& text) { return visibleText(text).value_or(std::string()); }

// Reads one line without looking at its article, so that readOrderLine can use it alone. The
// line's id is not read here; readForm adds it. The first rule broken throws, so the order of the
// steps decides which refusal the user sees.
OrderLineRequest readLine(const Json& line, std::size_t index)
{
    const auto where = "line " + std::to_string(index + 1);
    if (!line.is_object()) throw HttpError(400, "Every order line must be an object.");
    OrderLineRequest out;
    out.productId = textAt(line, "productId", "an order line", kMaxIdText);
    if (out.productId.empty()) throw HttpError(400, "Every order line needs an article.");
    out.barcode = textAt(line, "barcode", "an order line");
    out.size = textAt(line, "size", "an order line");
    out.color = textAt(line, "color", "an order line");
    // The joined "variant" text is used only when both separate fields are empty; one of them
    // being filled is enough to ignore it.
    if (out.size.empty() && out.color.empty()) {
        const auto variant = textAt(line, "variant", "an order line");
        if (const auto slash = variant.find('/'); slash != std::string::npos) {
            out.size = variantPart(variant.substr(0, slash));
            // Takes the text between the first and second slash, so "M / Red / Matt" gives the
            // colour from " Red " and drops the rest. With no second slash find returns npos, the
            // length stays larger than what is left, and substr stops at the end.
            out.color = variantPart(variant.substr(slash + 1, variant.find('/', slash + 1) - slash - 1));
        } else {
            out.size = variant;
        }
    }
    // Anything but "pack", an absent mode included, is read as "unit".
    out.entryMode = textAt(line, "entryMode", "an order line") == "pack" ? "pack" : "unit";
    const auto quantityRefusal = "Enter a quantity above 0 and up to " + grouped(kMaxQuantity) + " on " + where + ".";
    if (const auto boxes = line.find("boxes"); boxes != line.end() && !boxes->is_null()) {
        // Boxes are checked even on a line entered by the unit, where they do not enter the
        // quantity.
        const auto whole = wholeNumberIn(*boxes, 1, kMaxQuantity);
        if (!whole) throw HttpError(400, "Enter from 1 to " + grouped(kMaxQuantity) + " boxes on " + where + ".");
        out.boxes = *whole;
    }
    out.piecesPerBox = positiveNumber(line, "piecesPerBox", 1, quantityRefusal);
    // The typed quantity is checked in both modes, so a bad one is refused even on a pack line,
    // which then works out its own from the boxes. For example, 3 boxes of 2.5 pieces make 7.5.
    const auto quantity = positiveNumber(line, "quantity", 1, quantityRefusal);
    out.quantity = out.entryMode == "pack" ? double(out.boxes) * out.piecesPerBox : quantity;
    // Boxes and pieces per box may each be within the limit while their product is not, so the
    // product is checked again.
    if (out.quantity > double(kMaxQuantity)) throw HttpError(400, quantityRefusal);
    const auto thousandths = thousandthsOf(out.quantity);
    // Refuses a quantity too small to count as one thousandth, which would otherwise be stored as
    // 0.
    if (!thousandths || *thousandths < 1) throw HttpError(400, quantityRefusal);
    out.thousandths = *thousandths;
    // The quantity is rebuilt from its thousandths so that the number shown and the integer used
    // for money and totals are the same amount: 7500 gives 7.5.
    out.quantity = double(out.thousandths) / 1000.0;
    const auto unit = textAt(line, "unit", "an order line");
    if (!unit.empty() && !isUnit(unit))
        throw HttpError(400, "Choose the unit on " + where + " from piece, dozen, pack, set, box, pair, meter or kg.");
    out.unit = unit.empty() ? "piece" : unit;
    const auto basis = textAt(line, "rateBasis", "an order line");
    // Unlike the unit, an unknown rate basis is not refused; the rate is then taken as per the
    // line's own unit.
    out.rateBasis = isUnit(basis) ? basis : out.unit;
    // A rate of 0 is a real rate and is set, while a missing or null one leaves the field unset.
    if (const auto rate = line.find("ratePaise"); rate != line.end() && !rate->is_null()) {
        const auto whole = wholeNumberIn(*rate, 0, kMaxRatePaise);
        if (!whole) throw HttpError(400, "Enter a rate from ₹0 to ₹10,00,000 on " + where + ".");
        out.ratePaise = *whole;
    }
    out.rateSource = textAt(line, "rateSource", "an order line");
    if (out.rateSource.empty()) out.rateSource = "catalogue";
    out.lineNote = textAt(line, "lineNote", "an order line", kMaxLongText);
    return out;
}

// Checks the fields and returns them as they came. Lists and nested objects are refused, so each
// value is a text, number, truth value or null.
Json customFieldsOf(const Json& form)
{
    const auto it = form.find("customFields");
    if (it == form.end() || it->is_null()) return Json::object();
    if (!it->is_object()) throw HttpError(400, "The custom fields must be an object.");
    if (it->size() > kMaxCustomFields)
        throw HttpError(400, "An order form holds at most " + std::to_string(kMaxCustomFields) + " custom fields.");
    for (const auto& [key, value] : it->items()) {
        // The length is counted with characters(), and the limit of 64 here is for one key, apart
        // from the limit on how many fields there are.
        if (key.empty() || characters(key) > 64) throw HttpError(400, "A custom field's key is not valid.");
        if (value.is_string()) boundedText(value.get<std::string>(), kMaxLongText, keepTo("each custom field", kMaxLongText));
        else if (!value.is_number() && !value.is_boolean() && !value.is_null())
            throw HttpError(400, "A custom field holds a text, a number or a truth value.");
    }
    return *it;
}

// Reads the whole form and throws at the first rule broken. It sees only the form; rules that need
// the customer, the articles or today's date are left to checkOrderAgainst.
OrderFormRequest readForm(const Json& form)
{
    if (!form.is_object()) throw HttpError(400, "The order form is missing.");
    OrderFormRequest out;
    const auto what = "the order form";
    out.leadId = textAt(form, "leadId", what, kMaxIdText);
    if (out.leadId.empty()) throw HttpError(400, "Choose a customer.");
    out.number = textAt(form, "number", what, kMaxNumberCharacters);
    out.orderDate = textAt(form, "orderDate", what);
    // The order date is not turned into null like the other two dates: when empty it stays an
    // empty text, and checkOrderAgainst then compares against today.
    if (!out.orderDate.empty() && !isCalendarDay(out.orderDate))
        throw HttpError(400, "Enter the orderDate as YYYY-MM-DD.");
    if (!out.orderDate.empty()) checkDateRange(out.orderDate, "orderDate");
    out.deliveryDate = dateOrNull(form, "deliveryDate");
    out.dispatchDate = dateOrNull(form, "dispatchDate");
    out.reference = textAt(form, "reference", what);
    out.salesmanId = textAt(form, "salesmanId", what, kMaxIdText);
    out.salesmanName = textAt(form, "salesmanName", what);
    out.orderBy = textAt(form, "orderBy", what);
    out.agentName = textAt(form, "agentName", what);
    out.transportName = textAt(form, "transportName", what);
    out.paymentTerms = textAt(form, "paymentTerms", what);
    out.creditDays = nullptr;
    if (const auto days = form.find("creditDays"); days != form.end() && !days->is_null()) {
        const auto whole = wholeNumberIn(*days, 0, kMaxCreditDays);
        if (!whole) throw HttpError(400, "Enter the credit days as a whole number up to 3650.");
        // 0 credit days is accepted but stored as null, the same as leaving the field out.
        if (*whole > 0) out.creditDays = *whole;
    }
    out.gstin = textAt(form, "gstin", what);
    out.address = textAt(form, "address", what, kMaxLongText);
    out.notes = textAt(form, "notes", what, kMaxLongText);
    out.terms = textAt(form, "terms", what, kMaxLongText);
    if (const auto discount = form.find("discountBps"); discount != form.end() && !discount->is_null()) {
        const auto whole = wholeNumberIn(*discount, 0, kMaxBasisPoints);
        if (!whole) throw HttpError(400, "Discount must be between 0 and " + percentOf(kMaxBasisPoints) + ".");
        out.discountBps = *whole;
    }
    out.entryMode = textAt(form, "entryMode", what) == "pack" ? "pack" : "unit";
    out.rateSource = textAt(form, "rateSource", what);
    if (out.rateSource.empty()) out.rateSource = "catalogue";
    // An unknown layout falls back to the size grid instead of being refused; the entry mode above
    // is treated the same way.
    out.pdfLayout = textAt(form, "pdfLayout", what) == "detailed" ? "detailed" : "size_grid";
    out.overrideStockBlock = flagAt(form, "overrideStockBlock", false);
    out.saveCustomerDefaults = flagAt(form, "saveCustomerDefaults", true);
    out.status = textAt(form, "status", what);
    // The status is matched exactly and has no fallback, so a form without one is refused.
    if (out.status != kStatusDraft && out.status != kStatusPending && out.status != kStatusAccepted)
        throw HttpError(400, "Save an order form as Draft, Pending approval or Accepted.");
    const auto lines = form.find("lines");
    if (lines == form.end() || !lines->is_array() || lines->empty())
        throw HttpError(400, "Add at least one catalogue article.");
    // The count is checked before any line is read, so an oversized form costs no work per line.
    if (lines->size() > kMaxOrderLines)
        throw HttpError(400, "An order form holds at most " + std::to_string(kMaxOrderLines) + " lines.");
    for (std::size_t i = 0; i < lines->size(); ++i) {
        out.lines.push_back(readLine((*lines)[i], i));
        out.lines.back().id = textAt((*lines)[i], "id", "an order line", kMaxIdText);
    }
    out.customFields = customFieldsOf(form);
    return out;
}

// An empty optional here means that a sum did not fit. Each running total goes through this, so
// the order is refused and no wrong figure is stored.
std::int64_t checked(std::optional<std::int64_t> amount)
{
    if (!amount) throw HttpError(400, kTooLarge);
    return *amount;
}

// Null means the figure is not known, which is different from a stock of 0.
Json figure(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// Joins with " / " only when both are present: "M" and "Red" give "M / Red", and "M" alone gives
// "M".
std::string variantLabel(const std::string& size, const std::string& color)
{
    if (size.empty()) return color;
    if (color.empty()) return size;
    return size + " / " + color;
}

} // namespace

OrderLineRequest readOrderLine(const Json& line, std::size_t index) { return readLine(line, index); }

// Reads the envelope of a save before the form inside it. The id is taken from the body only for a
// new order; for any other save out.id is left untouched, so the caller must know the order by
// other means.
OrderSaveRequest readOrderSave(const Json& body, OrderSave save)
{
    OrderSaveRequest out;
    const auto what = "the save";
    out.mutationId = textAt(body, "mutationId", what, kMaxIdText);
    if (out.mutationId.empty()) throw HttpError(400, "A save of an order form needs its mutationId.");
    if (save == OrderSave::create) {
        out.id = textAt(body, "id", what, kMaxIdText);
        // The cast matters: isalnum is undefined for a negative char, which a byte of a non-ASCII
        // letter can be. Underscores are accepted as well.
        const bool plain = !out.id.empty() && std::all_of(out.id.begin(), out.id.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
        if (!plain) throw HttpError(400, "A new order form needs an id of letters, digits and hyphens.");
    }
    const auto version = body.find("expectedVersion");
    // A body with no version expects version 0; one that is present must be a whole number in
    // range.
    const auto expected = version == body.end() ? std::optional<std::int64_t>(0)
                                                : wholeNumberIn(*version, 0, std::int64_t(1) << 40);
    if (!expected) throw HttpError(400, "expectedVersion must be a whole number.");
    out.expectedVersion = *expected;
    // The stamp stays unset when absent or null, so a caller can tell "not sent" from an empty
    // text.
    if (const auto stamp = body.find("expectedStamp"); stamp != body.end() && !stamp->is_null())
        out.expectedStamp = textAt(body, "expectedStamp", what);
    const auto form = body.find("form");
    if (form == body.end()) throw HttpError(400, "The order form is missing.");
    out.form = readForm(*form);
    return out;
}

// Applies the rules that need stored data, and may change the form: a GSTIN that is new to the
// order and customer is replaced by the spelling gstinOf returns.
void checkOrderAgainst(OrderFormRequest& form, const OrderFacts& facts)
{
    // Dates written YYYY-MM-DD sort as text, so a plain comparison is enough: "2024-03-09" comes
    // before "2024-03-10". The same day is allowed. Today stands in only for this comparison and
    // is not written to the form.
    const auto orderDate = form.orderDate.empty() ? facts.today : form.orderDate;
    for (const auto& [date, word] :
         {std::pair{&form.deliveryDate, "delivery"}, std::pair{&form.dispatchDate, "dispatch"}})
        if (date->is_string() && date->get<std::string>() < orderDate)
            throw HttpError(400, std::string("The ") + word + " date is before the order date: enter a " + word +
                                     " date on or after the order date.");
    // A GSTIN already on record (the order's, or its customer's) stays as it was written.
    if (!form.gstin.empty() && !(facts.before && form.gstin == textIn(*facts.before, "gstin")) &&
        !(facts.customer && form.gstin == textIn(*facts.customer, "gstin"))) {
        const auto gstin = gstinOf(form.gstin);
        if (!gstin) throw HttpError(400, kGstinRule);
        form.gstin = *gstin;
    }
    // Articles are matched to lines by position, so facts.articles must be in the order of the
    // lines. A line whose article is null is not checked.
    for (std::size_t i = 0; i < form.lines.size() && i < facts.articles.size(); ++i)
        if (facts.articles[i]) checkLine(form.lines[i], i, *facts.articles[i], facts.before);
}

// Without a numeric balance, or with the status "unknown", both tally and net stay empty, so
// unknown stock is not taken for zero. Net may go below zero: a balance of 10 with 12 reserved
// gives -2.
StockFigures stockFigures(const Json& article, double reserved)
{
    StockFigures out;
    out.reserved = reserved;
    const auto stock = article.find("stock");
    if (stock != article.end() && stock->is_object() && storedText(*stock, "status") != "unknown") {
        const auto balance = stock->find("balance");
        if (balance != stock->end() && balance->is_number()) out.tally = balance->get<double>();
    }
    if (out.tally) out.net = *out.tally - reserved;
    return out;
}

// Builds the record from a checked form. The pricing must hold one entry per line, in the same
// order, each with an article that is not null; a shorter list makes at() throw. Rates come from
// the pricing, not from the rate the line asked for.
Json pricedOrder(const OrderFormRequest& form, const Json& customer, const std::vector<LinePricing>& pricing)
{
    Json lines = Json::array();
    std::int64_t subtotal = 0, discount = 0, tax = 0, boxes = 0, pieces = 0;
    int zeroStock = 0;
    for (std::size_t i = 0; i < form.lines.size(); ++i) {
        const auto& line = form.lines[i];
        const auto& price = pricing.at(i);
        const auto& article = *price.article;
        const LineQuantity quantity{line.entryMode, line.unit, line.rateBasis, line.boxes, line.thousandths};
        const auto money = lineMoney(price.ratePaise, quantity, form.discountBps, price.taxBps);
        if (!money) throw HttpError(400, kTooLarge);
        subtotal = checked(checkedSum(subtotal, money->gross));
        discount = checked(checkedSum(discount, money->discount));
        tax = checked(checkedSum(tax, money->tax));
        // Pieces are added up as whole thousandths and divided only at the end, so fractions do
        // not drift: 1500 and 250 give 1750, stored as 1.75. Boxes count only for lines entered by
        // the pack.
        pieces = checked(checkedSum(pieces, line.thousandths));
        if (line.entryMode == "pack") boxes = checked(checkedSum(boxes, line.boxes));
        const auto& stock = price.stock;
        // A line counts once if either its tally or its net is zero or less. With 5 in stock and 5
        // reserved the net is 0 and the line counts; figures that are not known do not.
        if ((stock.tally && *stock.tally <= 0) || (stock.net && *stock.net <= 0)) ++zeroStock;
        // Lines are numbered afresh by position, so removing one shifts the ids after it. The
        // article's name, sku and category are copied in as they are now, so a later change to the
        // article does not alter the order.
        Json saved{{"id", "line-" + std::to_string(i + 1)},
                   {"productId", line.productId},
                   {"name", storedText(article, "name")},
                   {"sku", storedText(article, "sku")},
                   {"barcode", line.barcode},
                   {"category", storedText(article, "category")},
                   {"size", line.size},
                   {"color", line.color},
                   {"variant", variantLabel(line.size, line.color)},
                   {"entryMode", line.entryMode},
                   {"boxes", line.boxes},
                   {"piecesPerBox", line.piecesPerBox},
                   {"quantity", line.quantity},
                   {"unit", line.unit},
                   {"rateBasis", line.rateBasis},
                   {"ratePaise", price.ratePaise},
                   {"rateSource", line.rateSource},
                   {"rateOverridden", price.ratePaise != price.catalogueRatePaise},
                   {"expectedRatePaise", price.catalogueRatePaise},
                   {"taxBps", price.taxBps},
                   {"expectedTaxBps", price.taxBps},
                   {"lineNote", line.lineNote},
                   {"availabilityPolicy", storedText(article, "availabilityPolicy", "can_produce")},
                   {"tallyStockAtOrder", figure(stock.tally)},
                   {"reservedAtOrder", stock.reserved},
                   {"netAvailableAtOrder", figure(stock.net)},
                   {"grossPaise", money->gross},
                   {"discountPaise", money->discount},
                   {"taxPaise", money->tax},
                   {"totalPaise", money->total},
                   {"dispatchedQty", 0},
                   {"pendingQty", line.quantity}};
        lines.push_back(std::move(saved));
    }
    // Discount comes off before tax is added, each step checked for overflow: 10000 less 500 plus
    // 475 gives 9975.
    const auto total = checked(checkedSum(checked(checkedSum(subtotal, -discount)), tax));
    // The customer's GSTIN is used only when the form has none.
    const auto gstin = form.gstin.empty() ? customer.value("gstin", "") : form.gstin;
    return Json{{"leadId", form.leadId},
                {"customerId", form.leadId},
                {"company", customer.value("company", "")},
                {"contact", customer.value("contact", "")},
                {"phone", customer.value("phone", "")},
                {"city", customer.value("city", "")},
                {"gstin", gstin},
                {"address", form.address},
                {"orderDate", form.orderDate},
                {"deliveryDate", form.deliveryDate},
                {"dispatchDate", form.dispatchDate},
                {"reference", form.reference},
                {"salesmanId", form.salesmanId},
                {"salesmanName", form.salesmanName},
                {"orderBy", form.orderBy},
                {"agentName", form.agentName},
                {"transportName", form.transportName},
                {"paymentTerms", form.paymentTerms},
                {"creditDays", form.creditDays},
                {"notes", form.notes},
                {"terms", form.terms},
                {"discountBps", form.discountBps},
                {"entryMode", form.entryMode},
                {"rateSource", form.rateSource},
                {"pdfLayout", form.pdfLayout},
                {"overrideStockBlock", form.overrideStockBlock},
                {"customFields", form.customFields},
                {"lines", std::move(lines)},
                {"lineCount", form.lines.size()},
                {"totalBoxes", boxes},
                {"totalPieces", double(pieces) / 1000.0},
                {"subtotalPaise", subtotal},
                {"discountPaise", discount},
                {"taxPaise", tax},
                {"totalPaise", total},
                {"totalPendingQty", double(pieces) / 1000.0},
                {"totalDispatchedQty", 0},
                {"zeroStockLineCount", zeroStock},
                {"ratesHidden", false},
                {"tallyVoucherType", "Sales Order"},
                {"tallyVoucherSync", nullptr}};
}

// productId wins over itemId, even when it is an empty text; itemId is used when productId is
// missing or not a text.
std::string lineArticleId(const Json& line)
{
    for (const auto* key : {"productId", "itemId"})
        if (const auto it = line.find(key); it != line.end() && it->is_string()) return it->get<std::string>();
    return {};
}

// Adds up the quantity per article across sizes and colours, in the order the articles first
// appear. Lines of 2 and 1.5 of one article give a single entry of 3500. Lines without a positive
// numeric quantity are skipped, and lines with no article id share one entry under the empty id.
std::vector<std::pair<std::string, std::int64_t>> orderedThousandths(const Json& order)
{
    std::vector<std::pair<std::string, std::int64_t>> out;
    const auto lines = order.find("lines");
    if (lines == order.end() || !lines->is_array()) return out;
    for (const auto& line : *lines) {
        if (!line.is_object()) continue;
        const auto quantity = line.find("quantity");
        if (quantity == line.end() || !quantity->is_number()) continue;
        const auto thousandths = thousandthsOf(quantity->get<double>());
        if (!thousandths || *thousandths <= 0) continue;
        const auto id = lineArticleId(line);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == id; });
        if (it == out.end()) out.emplace_back(id, *thousandths);
        else it->second += *thousandths;
    }
    return out;
}


// Works on its own copy, so the caller's stored order is not changed. Someone with both rights
// gets the order back as it is.
Json prunedOrder(Json order, const OrderRights& rights)
{
    const bool rates = rights.rates;
    const bool stock = rights.stock;
    if ((rates && stock) || !order.is_object()) return order;
    if (!rates) {
        for (const auto* key : kOrderMoneyKeys) order.erase(key);
        // Tells the reader that the rates were held back, not that the order has none; pricedOrder
        // stores this as false.
        order["ratesHidden"] = true;
    }
    // The stock figures a line kept from when it was made are stock too.
    constexpr std::array kLineStockKeys{"tallyStockAtOrder", "reservedAtOrder", "netAvailableAtOrder"};
    if (const auto lines = order.find("lines"); lines != order.end() && lines->is_array())
        for (auto& line : *lines) {
            if (!line.is_object()) continue;
            if (!rates)
                for (const auto* key : kOrderLineRateKeys) line.erase(key);
            if (!stock)
                for (const auto* key : kLineStockKeys) line.erase(key);
        }
    return order;
}

// Dropping the lines leaves the totals and lineCount, which pricedOrder stores beside them.
Json orderSummary(const Json& order)
{
    Json summary = order;
    summary.erase("lines");
    return summary;
}

// Gives the number after the highest in use, not the first gap: "SO-0007" and "SO-0012" lead to
// "SO-0013", and no matching number leads to "SO-0001".
std::string nextOrderNumber(const std::string& prefix, const std::vector<std::string>& numbers)
{
    const auto lead = prefix + "-";
    long long highest = 0;
    for (const auto& number : numbers) {
        if (!number.starts_with(lead)) continue;
        const auto tail = number.substr(lead.size());
        // Only a tail of plain digits counts, so "SO-A-0005" is passed over for the prefix "SO".
        // The limit of 9 digits keeps stoll within range, so it cannot throw.
        if (tail.empty() || tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string::npos) continue;
        highest = std::max(highest, std::stoll(tail));
    }
    char text[32];
    // Four digits is a minimum width, not a limit: after 9999 comes "10000".
    std::snprintf(text, sizeof text, "%04lld", highest + 1);
    return lead + text;
}
