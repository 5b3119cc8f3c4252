#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "orders/order_book.h"
#include "orders/order_forms.h"
#include "storage/documents.h"
#include "storage/sqlite_db.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Order forms in the workspace database, seen through one user's rights.

// The owner and approvers (OrderRights::approve) see every order form; a teammate sees the ones
// they made or sell.
[[nodiscard]] bool seesOrder(const UserRow& user, const Json& order);
// True when seesOrder holds for every order form: a list may then count them without reading each.
[[nodiscard]] bool seesEveryOrder(const UserRow& user);
// Whether `user` made or sells the order form: what a teammate who does not see every one sees,
// read off the book, so a list that asks seesEveryOrder once reads no record.
[[nodiscard]] bool ownsOrder(const UserRow& user, const OrderEntry& entry);
// The order forms `user` sees, newest first.
[[nodiscard]] std::vector<Json> visibleOrders(SqliteDb& db, const UserRow& user);
// The order forms of one customer that `user` sees, newest first.
[[nodiscard]] std::vector<Json> customerOrders(SqliteDb& db, const UserRow& user, std::string_view customerId);
// One order form `user` sees; 404 otherwise, so a teammate learns nothing of another's.
[[nodiscard]] Json visibleOrder(SqliteDb& db, const UserRow& user, const std::string& id);

// Quantities accepted orders hold, by article id, leaving out what one order holds itself.
class ReservedStock
{
public:
    ReservedStock(OrderBookRef book, std::vector<std::pair<std::string, std::int64_t>> except)
        : m_book(std::move(book)), m_except(std::move(except))
    {
    }
    [[nodiscard]] double of(std::string_view articleId) const;

private:
    OrderBookRef m_book;
    std::vector<std::pair<std::string, std::int64_t>> m_except;
};
// What accepted orders hold, leaving out the order `except`.
[[nodiscard]] ReservedStock reservedStock(SqliteDb& db, std::string_view workspaceId, std::string_view except = {});
// An article as the order routes answer it: pruned for `user`, with the order stock
// figures when `user` may see stock.
[[nodiscard]] Json orderArticle(const Json& article, const UserRow& user, double reserved);

// Refuses an order that asks a stock-only article for more than is free, unless the stock
// override is asked for by someone who holds it. `reserved` leaves this order out.
void checkStockOnly(SqliteDb& db, const UserRow& user, const Json& order, bool overrideAsked,
                    const ReservedStock& reserved);

// The workspace's order form defaults, stored or built in.
constexpr auto kOrderSettingsKind = "order_settings";
[[nodiscard]] Json orderSettings(SqliteDb& db, std::string_view workspaceId);

// Saves a new (`existing` none) or changed order form for `user` and answers the record
// as stored. Every right and conflict is checked here; nothing is written on a refusal.
[[nodiscard]] Json saveOrderForm(SqliteDb& db, const UserRow& user, const OrderSaveRequest& request,
                                 const std::optional<Json>& existing, const std::string& today);

// Accepts (reserving its stock) or rejects a pending order form.
struct OrderDecision
{
    bool accept = false;
    std::string reason;
    bool overrideStockBlock = false;
    std::int64_t expectedVersion = 0;
};
[[nodiscard]] Json decideOrderForm(SqliteDb& db, const UserRow& user, const std::string& id,
                                   const OrderDecision& decision);

// Holds the order's stock while it is accepted, and stamps who accepted it.
void markReservation(Json& order, const UserRow& user, const std::string& now);

constexpr auto kOrderChanged = "This order form was changed by someone else. Reload it before saving again.";
