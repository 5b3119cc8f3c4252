#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <string>
#include <vector>

// A quotation as a client asks for it: customer, validity, terms, one discount
// for the whole quotation and its article lines. The service prices it.
struct QuoteLineRequest
{
    std::string productId;
    std::int64_t quantity = 0;
    std::string variant;
};

struct QuoteRequest
{
    std::string requestId;
    std::string leadId;
    std::string validUntil;
    std::string terms;
    std::int64_t discountBps = 0;
    std::vector<QuoteLineRequest> lines;
};

constexpr std::size_t kMaxQuoteLines = 40;
constexpr std::int64_t kStaffDiscountBps = 1000;

// Reads a POST /quotes body; HttpError 400 with a text for what is wrong.
[[nodiscard]] QuoteRequest readQuoteRequest(const Json& body);
// A new quotation's validity runs from `today` at the earliest; HttpError 400 otherwise.
void checkValidUntil(const std::string& validUntil, const std::string& today);

struct QuoteIdentity
{
    std::string id;
    std::string number;
    std::string createdAt;
    std::string createdBy;
    std::string createdById;
};

// The saved quotation record: rates and tax from the articles as they are now,
// line discount and tax rounded to the paisa as order lines are.
// `articles` holds one article per line, in line order.
[[nodiscard]] Json pricedQuote(const QuoteRequest& request, const Json& customer, const std::vector<Json>& articles,
                               const QuoteIdentity& identity);

// What catalogue.rates guards in a quotation: the rates and tax of its lines and every amount
// worked out from them (a single line's total would give its rate away).
constexpr const char* kQuoteLineRateKeys[] = {"ratePaise", "taxBps", "grossPaise", "discountPaise", "taxPaise",
                                              "totalPaise"};
constexpr const char* kQuoteMoneyKeys[] = {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"};
// The quotation as a reader without the rates right may see it; unchanged with `rates`.
[[nodiscard]] Json prunedQuote(Json quote, bool rates);

// Who sees a quotation: as with order forms, the owner and approvers every one, a teammate
// the ones they made (`createdById`) or sell (`salesmanId`, a quotation made from an order).
[[nodiscard]] bool seesQuote(const UserRow& user, const Json& quote);

// "QT/26-27/0007": numbered within the Indian financial year (April to March) of `today`.
[[nodiscard]] std::string quoteNumber(const std::string& today, int serial);
