#pragma once

#include "common/json.h"
#include "orders/order_rights.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sale order forms as the composer saves them: the request read and bounded, then the
// record the service keeps, priced with its own arithmetic (order_money.h).

constexpr auto kOrderKind = "order";
constexpr std::size_t kMaxOrderLines = 300;
constexpr std::size_t kOrderPageSize = 40;
constexpr std::int64_t kStaffOrderDiscountBps = 1000;

constexpr auto kStatusDraft = "Draft";
constexpr auto kStatusPending = "Pending approval";
constexpr auto kStatusAccepted = "Accepted";
constexpr auto kStatusRejected = "Rejected";
constexpr auto kStatusPartlyDispatched = "Partially dispatched";
constexpr auto kStatusFulfilled = "Fulfilled";
constexpr auto kStatusCancelled = "Cancelled";

struct OrderLineRequest
{
    std::string id; // the stored line it changes, when the sender names one
    std::string productId;
    std::string barcode;
    std::string size;
    std::string color;
    std::string entryMode; // "pack" or "unit"
    std::int64_t boxes = 1;
    double piecesPerBox = 1;
    double quantity = 1;         // the effective quantity
    std::int64_t thousandths = 0; // the same, in thousandths
    std::string unit;
    std::string rateBasis;
    std::optional<std::int64_t> ratePaise; // none: the rate was hidden from the sender
    std::string rateSource;
    std::string lineNote;
};

struct OrderFormRequest
{
    std::string leadId;
    std::string number; // empty: the service numbers it
    std::string orderDate;
    Json deliveryDate; // a date text or null
    Json dispatchDate;
    std::string reference, salesmanId, salesmanName, orderBy, agentName, transportName, paymentTerms;
    Json creditDays; // a whole number or null
    std::string gstin, address, notes, terms;
    std::int64_t discountBps = 0;
    std::string entryMode, rateSource, pdfLayout;
    bool overrideStockBlock = false;
    bool saveCustomerDefaults = true;
    std::string status;
    std::vector<OrderLineRequest> lines;
    Json customFields = Json::object();
};

struct OrderSaveRequest
{
    std::string id; // a new form's id, made by the client
    std::string mutationId;
    std::int64_t expectedVersion = 0;
    std::optional<std::string> expectedStamp;
    OrderFormRequest form;
};

// A new order form (POST /order-forms) or a change to a stored one (PUT).
enum class OrderSave { create, change };
// Reads a save's body; HttpError 400 with a text for what is wrong.
[[nodiscard]] OrderSaveRequest readOrderSave(const Json& body, OrderSave save);
// One line as a save sends it (`index` names it in refusals); sale book vouchers read theirs so too.
[[nodiscard]] OrderLineRequest readOrderLine(const Json& line, std::size_t index);

// What the service holds that a form is checked against.
struct OrderFacts
{
    std::string today;
    const Json* before = nullptr;      // the order as stored, when it is an edit
    const Json* customer = nullptr;    // the chosen customer, when it exists
    std::vector<const Json*> articles; // one per line; null for an article that is gone
};
// Delivery and dispatch not before the order date (today when none is given), a valid GSTIN
// (written in capitals), and each line's size, colour and unit fitting its article; values the
// stored order or customer held already pass unchanged. HttpError 400 with what to fix.
void checkOrderAgainst(OrderFormRequest& form, const OrderFacts& facts);

// An article's stock as the order routes tell it: the Tally balance when counted, what
// accepted orders hold, and what is left.
struct StockFigures
{
    std::optional<double> tally;
    double reserved = 0;
    std::optional<double> net;
};
[[nodiscard]] StockFigures stockFigures(const Json& article, double reserved);

// What one line is priced with, looked up by the caller.
struct LinePricing
{
    const Json* article = nullptr;
    std::int64_t ratePaise = 0;
    std::int64_t catalogueRatePaise = 0;
    std::int64_t taxBps = 0;
    StockFigures stock;
};

// The order's lines and totals, with the customer's particulars; identity, status and
// version are the caller's. `pricing` holds one entry per line, in line order.
[[nodiscard]] Json pricedOrder(const OrderFormRequest& form, const Json& customer,
                               const std::vector<LinePricing>& pricing);

// The line quantities of an order record by article id, in thousandths.
[[nodiscard]] std::vector<std::pair<std::string, std::int64_t>> orderedThousandths(const Json& order);
// A line's article id (older records name it `itemId`).
[[nodiscard]] std::string lineArticleId(const Json& line);

// What catalogue.rates guards in an order: every rate, tax and amount worked out from them.
constexpr const char* kOrderLineRateKeys[] = {"ratePaise",     "expectedRatePaise", "rateOverridden", "taxBps",
                                              "expectedTaxBps", "grossPaise",        "discountPaise",  "taxPaise",
                                              "totalPaise"};
constexpr const char* kOrderMoneyKeys[] = {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"};
[[nodiscard]] Json prunedOrder(Json order, const OrderRights& rights);
// The order as lists show it: without its lines.
[[nodiscard]] Json orderSummary(const Json& order);

// "SO-0007" after the highest number of that prefix among `numbers`.
[[nodiscard]] std::string nextOrderNumber(const std::string& prefix, const std::vector<std::string>& numbers);
