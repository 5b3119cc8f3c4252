#pragma once

#include "common/json.h"
#include "orders/order_forms.h"
#include "sale_books/sale_book_rights.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sale book vouchers as the composer saves them: the request read and bounded, and what a
// route hands out of the record the service keeps.

constexpr auto kSaleBookKind = "sale_book";
constexpr std::size_t kMaxSaleBookLines = 300;
constexpr std::size_t kSaleBookPageSize = 25;
constexpr std::size_t kMaxSaleBookPageSize = 100;
constexpr auto kSaleBookPrefix = "SB";
constexpr auto kModeFromOrder = "from_sale_order";
constexpr auto kModeDirect = "direct";
// The Tally states of a voucher, in the list filter's order.
constexpr const char* kSyncStates[] = {"staged", "queued", "synced", "needs_attention", "local"};

struct SaleBookLineRequest
{
    OrderLineRequest line; // read as an order form's line is
    std::string lineId;
    std::string sourceOrderId, sourceOrderNumber, sourceLineId;
};

struct SaleBookFormRequest
{
    std::string leadId;
    std::string number; // empty: the service numbers it
    std::string voucherDate;
    std::string tallyVoucherType, tallyVoucherClass, salesLedgerName, godownName;
    std::string reference, transportName, agentName, paymentTerms, gstin, address, notes;
    Json creditDays; // a whole number or null
    std::int64_t discountBps = 0;
    std::string entryMode;
    bool confirmPendingRemainder = false;
    bool syncToTally = true;
    std::vector<SaleBookLineRequest> lines;
};

struct SaleBookSaveRequest
{
    std::string id; // a new voucher's id, made by the client
    std::string mutationId;
    std::optional<std::int64_t> expectedVersion;
    SaleBookFormRequest form;
};

enum class SaleBookSave { create, change };
// Reads a save's body; 400 with a text for what is wrong.
[[nodiscard]] SaleBookSaveRequest readSaleBookSave(const Json& body, SaleBookSave save);

// The voucher's Tally state: one of kSyncStates; none counts as "local", a state the list does
// not know (a failure) as "needs_attention".
[[nodiscard]] std::string syncStatusOf(const Json& voucher);

// What catalogue.rates guards in a voucher.
constexpr const char* kSaleBookLineRateKeys[] = {"ratePaise",     "rateOverridden", "taxBps",   "grossPaise",
                                                 "discountPaise", "taxPaise",       "totalPaise"};
constexpr const char* kSaleBookMoneyKeys[] = {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"};
[[nodiscard]] Json prunedSaleBook(Json voucher, const SaleBookRights& rights);
// The voucher as the list shows it: without its lines.
[[nodiscard]] Json saleBookSummary(const Json& voucher);
