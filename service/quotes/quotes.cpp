/*
 * Turns a client's quotation body into a checked request, prices it into the record that is
 * stored, and decides who may see that record and its amounts. readQuoteRequest checks all that
 * needs neither the date nor the database; checkValidUntil then needs today's date, and
 * pricedQuote the customer and the articles already looked up. Amounts are whole paise and
 * percentages are basis points, so the pricing uses integers throughout. Bad input and amounts too
 * large to hold end in an HttpError 400, before anything is returned to store.
 */
#include "quotes/quotes.h"

#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/http_call.h"
#include "orders/order_store.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The visible part of the text at `key`; a long one keeps its line breaks.
std::string quotationText(const Json& body, const char* key, std::size_t maxCharacters = kMaxShortText)
{
    const auto name = std::string("the quotation's ") + key;
    const auto text = boundedText(optionalText(body, key, "The quotation's " + std::string(key) + " must be text."),
                                  maxCharacters, keepTo(name, maxCharacters));
    // Absent or empty text is no error here; the callers that need a value refuse the empty string
    // themselves.
    if (text.empty()) return {};
    // Just a field with a limit above kMaxShortText may span lines, which here means the terms.
    auto visible = visibleText(text, maxCharacters > kMaxShortText ? Lines::many : Lines::one);
    if (!visible)
        throw HttpError(400, std::string("Type the quotation's ") + key +
                                 " again: control characters (such as NUL) cannot be stored.");
    return std::move(*visible);
}

// A whole number from `low` to `high`; `range` says so when it is whole but outside.
// A real without a fraction (5.0) counts as whole.
std::int64_t wholeOrRoundNumber(const Json& value, const char* what, std::int64_t low, std::int64_t high,
                                const std::string& range)
{
    // The finite test matters: infinity equals its own floor and would otherwise count as whole.
    // 5.5 fails because its floor is 5.
    const bool whole = value.is_number_integer() || (value.is_number_float() && std::isfinite(value.get<double>()) &&
                                                     value.get<double>() == std::floor(value.get<double>()));
    if (!whole) throw HttpError(400, std::string(what) + " must be a whole number.");
    const auto number = wholeNumberIn(value, low, high);
    if (!number) throw HttpError(400, range);
    return *number;
}

// Amounts of a line or a sum beyond 64 bits are refused, never wrapped round.
std::int64_t checked(std::optional<std::int64_t> amount)
{
    if (!amount) throw HttpError(400, "The amounts of this quotation are too large to work out.");
    return *amount;
}

// A stored rate or tax outside the bounds (from before they were held) prices nothing.
std::int64_t articleAmount(const Json& article, const char* key, std::int64_t max)
{
    // An article without the key counts as 0, so one that has no taxBps is priced untaxed rather
    // than refused.
    const auto value = wholeNumberIn(article.value(key, Json(0)), 0, max);
    if (!value)
        throw HttpError(400, "The " + std::string(std::strcmp(key, "taxBps") == 0 ? "tax" : "rate") + " of " +
                                 article.value("name", std::string("an article")) +
                                 " is out of range. Correct it in the catalogue first.");
    return *value;
}

} // namespace

QuoteRequest readQuoteRequest(const Json& body)
{
    QuoteRequest request;
    // Trimmed before the empty test, so an id of spaces is refused, and a retry with stray spaces
    // around its id still finds the first answer.
    request.requestId = trimmed(quotationText(body, "requestId"));
    if (request.requestId.empty()) throw HttpError(400, "A quotation needs its requestId.");
    request.leadId = quotationText(body, "leadId");
    if (request.leadId.empty()) throw HttpError(400, "Choose a customer for the quotation.");
    request.validUntil = quotationText(body, "validUntil");
    // Just the form of the date is checked here. Whether it has passed is left to checkValidUntil,
    // which saveQuote calls after the replay lookup.
    if (!isCalendarDay(request.validUntil)) throw HttpError(400, "Enter the valid-until date as YYYY-MM-DD.");
    request.terms = trimmed(quotationText(body, "terms", kMaxLongText));
    // Absent or null leaves the discount at 0.
    if (const auto it = body.find("discountBps"); it != body.end() && !it->is_null())
        request.discountBps =
            wholeOrRoundNumber(*it, "The discount", 0, kMaxBasisPoints, "Discount must be between 0 and " + percentOf(kMaxBasisPoints) + ".");

    const auto lines = body.find("lines");
    if (lines == body.end() || !lines->is_array() || lines->empty())
        throw HttpError(400, "Add at least one article to the quotation.");
    if (lines->size() > kMaxQuoteLines)
        throw HttpError(400, "A quotation holds at most " + std::to_string(kMaxQuoteLines) + " articles.");
    for (const auto& line : *lines) {
        if (!line.is_object()) throw HttpError(400, "Every quotation line must be an object.");
        QuoteLineRequest entry;
        // A whole-number id is taken as its digits, 42 as "42". An id of another kind leaves
        // productId empty, and the next check refuses it.
        if (const auto id = line.find("productId"); id != line.end() && (id->is_string() || id->is_number_integer()))
            entry.productId = id->is_string() ? quotationText(line, "productId") : id->dump();
        if (entry.productId.empty()) throw HttpError(400, "Every quotation line needs an article.");
        // A missing quantity is read as null and so fails the whole-number test; there is no
        // default of 1.
        entry.quantity = wholeOrRoundNumber(line.value("quantity", Json()), "The quantity", 1, kMaxQuantity,
                                     "Enter a quantity from 1 to 1,000,000 for every article.");
        // Absent or null is no assortment; any other kind than text is refused, not dropped.
        entry.variant = trimmed(quotationText(line, "variant"));
        request.lines.push_back(std::move(entry));
    }
    return request;
}

void checkValidUntil(const std::string& validUntil, const std::string& today)
{
    // Both are YYYY-MM-DD text, which sorts in date order, so comparing the strings compares the
    // days: "2026-04-09" is before "2026-04-10". Today itself is accepted.
    if (validUntil < today || !isBusinessDate(validUntil))
        throw HttpError(400, "Enter a valid-until date from today (" + today + ") to " + kLastBusinessDay + ".");
}

Json pricedQuote(const QuoteRequest& request, const Json& customer, const std::vector<Json>& articles,
                 const QuoteIdentity& identity)
{
    Json lines = Json::array();
    std::int64_t subtotal = 0, discount = 0, tax = 0;
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const auto& line = request.lines[i];
        // `at` throws if there are fewer articles than lines, rather than reading past the end.
        const auto& article = articles.at(i);
        const auto rate = articleAmount(article, "pricePaise", kMaxRatePaise);
        const auto taxBps = articleAmount(article, "taxBps", kMaxBasisPoints);
        // The discount comes off before tax is worked out. With a rate of 10000 paise, quantity 3,
        // a discount of 1000 and a tax of 500 basis points: gross 30000, discount 3000, tax 1350
        // on the remaining 27000, line total 28350.
        const auto gross = checked(checkedProduct(rate, line.quantity));
        const auto lineDiscount = checked(basisPointsOf(gross, request.discountBps));
        const auto lineTax = checked(basisPointsOf(gross - lineDiscount, taxBps));
        // The sums add up the lines' own rounded amounts, so the totals of the quotation agree
        // with its lines to the paisa. Working out the discount or tax again from the subtotal
        // could differ by rounding.
        subtotal = checked(checkedSum(subtotal, gross));
        discount = checked(checkedSum(discount, lineDiscount));
        tax = checked(checkedSum(tax, lineTax));
        // Name, sku, unit, rate and tax are copied into the line, so a later change in the
        // catalogue does not alter a saved quotation.
        lines.push_back(Json{{"productId", line.productId},
                             {"name", article.value("name", "")},
                             {"sku", article.value("sku", "")},
                             {"variant", line.variant},
                             {"quantity", line.quantity},
                             {"unit", article.value("unit", "piece")},
                             {"ratePaise", rate},
                             {"taxBps", taxBps},
                             {"grossPaise", gross},
                             {"discountPaise", lineDiscount},
                             {"taxPaise", lineTax},
                             {"totalPaise", gross - lineDiscount + lineTax}});
    }
    return Json{{"id", identity.id},
                {"number", identity.number},
                {"documentType", "quotation"},
                {"status", "Draft"},
                {"leadId", request.leadId},
                {"company", customer.value("company", "")},
                {"contact", customer.value("contact", "")},
                {"city", customer.value("city", "")},
                {"phone", customer.value("phone", "")},
                {"validUntil", request.validUntil},
                {"terms", request.terms},
                {"discountBps", request.discountBps},
                {"lines", std::move(lines)},
                {"subtotalPaise", subtotal},
                {"discountPaise", discount},
                {"taxPaise", tax},
                {"totalPaise", subtotal - discount + tax},
                {"createdAt", identity.createdAt},
                {"createdBy", identity.createdBy},
                {"createdById", identity.createdById},
                {"updatedAt", identity.createdAt},
                {"version", 1}};
}

// The object test comes first, so a spoiled record is hidden from everyone and never reaches
// seesOrder.
bool seesQuote(const UserRow& user, const Json& quote) { return quote.is_object() && seesOrder(user, quote); }

std::string quoteNumber(const std::string& today, int serial)
{
    // These values stand for whatever part of `today` cannot be read.
    int year = 2000, month = 1;
    std::sscanf(today.c_str(), "%d-%d", &year, &month);
    // January to March belong to the year that began the April before: 2026-03-31 gives 25-26,
    // 2026-04-01 gives 26-27.
    const int start = month >= 4 ? year : year - 1;
    char text[40];
    // The remainder keeps two digits over a century's end, 2099 giving 99-00. Serials are padded
    // to four digits, and a longer one is printed in full.
    std::snprintf(text, sizeof text, "QT/%02d-%02d/%04d", start % 100, (start + 1) % 100, serial);
    return text;
}

// Works on its own copy, since listQuotes passes in records that other readers share.
Json prunedQuote(Json quote, bool rates)
{
    if (rates || !quote.is_object()) return quote;
    // The keys are removed, not set to zero, so a reader cannot take a hidden amount for a real 0.
    for (const auto* key : kQuoteMoneyKeys) quote.erase(key);
    if (const auto lines = quote.find("lines"); lines != quote.end() && lines->is_array())
        for (auto& line : *lines)
            if (line.is_object())
                for (const auto* key : kQuoteLineRateKeys) line.erase(key);
    return quote;
}
