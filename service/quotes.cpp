/*
 * Reads a quotation request from JSON, prices it and formats its number. readQuoteRequest refuses
 * bad input with a 400 and yields typed fields; pricedQuote then combines them with the customer,
 * the articles and an identity into the full record, and stores nothing itself. Amounts are whole
 * paise and rates are basis points, so no floating point enters the sums.
 */
#include "quotes.h"

#include "http_call.h"
#include "text_util.h"

#include <cstdio>
#include <regex>

namespace {

// A missing key and a null both read as empty text, so each caller decides whether empty is
// allowed; any other type is refused.
std::string textOf(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("The quotation's ") + key + " must be text.");
    return it->get<std::string>();
}

std::int64_t wholeNumber(const Json& value, const char* what)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // JSON may carry a whole number as a float: 3.0 passes as 3, while 3.5 changes in the round
    // trip through int64 and is refused.
    if (value.is_number_float() && value.get<double>() == double(std::int64_t(value.get<double>())))
        return std::int64_t(value.get<double>());
    throw HttpError(400, std::string(what) + " must be a whole number.");
}

// Takes basis points of an amount, rounding halves up for amounts of zero or more: 999 at 1800 bps
// gives (1798200 + 5000) / 10000 = 180.
std::int64_t rounded(std::int64_t amount, std::int64_t bps) { return (amount * bps + 5000) / 10000; }

} // namespace

QuoteRequest readQuoteRequest(const Json& body)
{
    QuoteRequest request;
    request.requestId = trimmed(textOf(body, "requestId"));
    if (request.requestId.empty()) throw HttpError(400, "A quotation needs its requestId.");
    request.leadId = textOf(body, "leadId");
    if (request.leadId.empty()) throw HttpError(400, "Choose a customer for the quotation.");
    request.validUntil = textOf(body, "validUntil");
    // regex_match must cover the whole text, so a date followed by a time is refused.
    if (!std::regex_match(request.validUntil, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")))
        throw HttpError(400, "Enter the valid-until date as YYYY-MM-DD.");
    request.terms = trimmed(textOf(body, "terms"));
    // An absent or null discount keeps the request's default, which the range check below covers
    // as well.
    if (const auto it = body.find("discountBps"); it != body.end() && !it->is_null())
        request.discountBps = wholeNumber(*it, "The discount");
    if (request.discountBps < 0 || request.discountBps > 10000)
        throw HttpError(400, "Discount must be between 0 and 100%.");

    const auto lines = body.find("lines");
    if (lines == body.end() || !lines->is_array() || lines->empty())
        throw HttpError(400, "Add at least one article to the quotation.");
    if (lines->size() > kMaxQuoteLines)
        throw HttpError(400, "A quotation holds at most " + std::to_string(kMaxQuoteLines) + " articles.");
    for (const auto& line : *lines) {
        if (!line.is_object()) throw HttpError(400, "Every quotation line must be an object.");
        QuoteLineRequest entry;
        // A numeric id becomes its decimal text, 42 turning into "42"; any other type leaves the
        // id empty and meets the refusal below.
        if (const auto id = line.find("productId"); id != line.end() && (id->is_string() || id->is_number_integer()))
            entry.productId = id->is_string() ? id->get<std::string>() : id->dump();
        if (entry.productId.empty()) throw HttpError(400, "Every quotation line needs an article.");
        // A missing quantity arrives as null, which wholeNumber refuses.
        entry.quantity = wholeNumber(line.value("quantity", Json()), "The quantity");
        if (entry.quantity < 1 || entry.quantity > 1000000)
            throw HttpError(400, "Enter a quantity from 1 to 1,000,000 for every article.");
        const auto variant = line.find("variant");
        if (variant != line.end() && variant->is_string()) entry.variant = trimmed(variant->get<std::string>());
        request.lines.push_back(std::move(entry));
    }
    return request;
}

// `articles` must run parallel to request.lines, entry i being the article of line i; a shorter
// vector makes at() throw. Rates, names and tax come from the article, never from the request.
Json pricedQuote(const QuoteRequest& request, const Json& customer, const std::vector<Json>& articles,
                 const QuoteIdentity& identity)
{
    Json lines = Json::array();
    std::int64_t subtotal = 0, discount = 0, tax = 0;
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const auto& line = request.lines[i];
        const auto& article = articles.at(i);
        const auto rate = article.value("pricePaise", std::int64_t(0));
        const auto taxBps = article.value("taxBps", std::int64_t(0));
        const auto gross = rate * line.quantity;
        // Discount comes off before tax. At 10000 paise, quantity 3, 1000 bps discount and 1800
        // bps tax, gross is 30000, discount 3000, tax 4860 on the remaining 27000, and the line
        // total 31860.
        const auto lineDiscount = rounded(gross, request.discountBps);
        const auto lineTax = rounded(gross - lineDiscount, taxBps);
        // The totals add up amounts already rounded per line, so the quotation's total equals the
        // sum of its line totals; rounding once at the end could differ by some paise.
        subtotal += gross;
        discount += lineDiscount;
        tax += lineTax;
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
                {"updatedAt", identity.createdAt},
                {"version", 1}};
}

// Numbers by a year that starts in April: "2025-02-10" with serial 7 gives QT/24-25/0007, and
// "2025-04-01" gives QT/25-26/0007. The serial is padded to four digits and grows wider beyond
// 9999.
std::string quoteNumber(const std::string& today, int serial)
{
    int year = 2000, month = 1;
    std::sscanf(today.c_str(), "%d-%d", &year, &month);
    const int start = month >= 4 ? year : year - 1;
    char text[40];
    // The second remainder is taken after adding one, so a start in 2099 prints 99-00.
    std::snprintf(text, sizeof text, "QT/%02d-%02d/%04d", start % 100, (start + 1) % 100, serial);
    return text;
}
