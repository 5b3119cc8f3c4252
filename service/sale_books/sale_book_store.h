#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "sale_books/sale_book_forms.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>

// Sale book vouchers in the workspace database. A voucher takes its lines out of stock and off
// the pending balance of the sale order lines it dispatches; a change puts the old effects back
// before the new ones are made, and a deletion puts them back. Each runs inside the caller's
// write, so the voucher, the stock and the orders are stored together or not at all.

// Whether `user` sees the voucher: as they see its party while it exists, else when they made it.
[[nodiscard]] bool seesSaleBook(SqliteDb& db, const UserRow& user, const Json& voucher);
// One voucher `user` sees; 404 otherwise, a hidden party's alike.
[[nodiscard]] Json visibleSaleBook(SqliteDb& db, const UserRow& user, const std::string& id);

// Saves a new (`existing` none) or changed voucher for `user` and answers the record as stored.
// Every right, bound and conflict is checked here; nothing is written on a refusal. `stamp`, when
// given, is the time it is recorded at (the demo's history).
[[nodiscard]] Json saveSaleBook(SqliteDb& db, const UserRow& user, const SaleBookSaveRequest& request,
                                const std::optional<Json>& existing, const std::string& today,
                                const std::string& stamp = {});
// Deletes the voucher, putting its stock and dispatched quantities back.
void deleteSaleBook(SqliteDb& db, const UserRow& user, const Json& voucher);

// The party's accepted and partly dispatched orders with what is still to dispatch of them.
[[nodiscard]] Json partyPendingOrders(SqliteDb& db, const UserRow& user, const std::string& leadId);

constexpr auto kSaleBookChanged = "This Sale Book entry was changed by someone else. Reload it before saving again.";
constexpr auto kRemainderRefusal =
    "Some Sale Order lines of this entry keep a balance. Confirm keeping remaining items pending, or dispatch "
    "the full pending quantities.";
