#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

// What a user may do with sale book vouchers, read once from their access record: every sale
// book route asks this, never the access record itself.
struct SaleBookRights
{
    bool view = false;              // sale_book.view: the list, a voucher, the books, pending orders
    bool create = false;            // sale_book.create: a new voucher
    bool edit = false;              // sale_book.edit: a change to a stored voucher
    bool remove = false;            // sale_book.delete: a voucher deleted, its stock put back
    bool syncTally = false;         // sale_book.sync_tally: a voucher queued for Tally
    bool rates = false;             // catalogue.rates: rates, tax and amounts of a voucher
    bool stock = false;             // catalogue.stock: the stock figures of pending lines
    bool overrideRate = false;      // the owner or orders.override_rate: a rate of their own on a line
    bool unlimitedDiscount = false; // the owner or quotations.discount_unlimited: above the staff discount
};
[[nodiscard]] SaleBookRights saleBookRights(const UserRow& user);

constexpr auto kNoSaleBooks = "The Sale Book is not enabled for your account.";
// 403 unless the signed-in user holds sale_book.view; returns the user's rights.
SaleBookRights requireSaleBooks(const Call& call);
