/*
 * Maps a user's access keys to the flags the sale book code tests, and gives the routes one entry
 * check that refuses users without the view right.
 */
#include "sale_books/sale_book_rights.h"

#include "access/rights.h"

SaleBookRights saleBookRights(const UserRow& user)
{
    // holds() gives the owner every key.
    const auto has = [&](const char* key) { return holds(user, key); };
    // Every flag starts false, so a right not assigned here stays refused.
    SaleBookRights rights;
    rights.view = has("sale_book.view");
    rights.create = has("sale_book.create");
    rights.edit = has("sale_book.edit");
    rights.remove = has("sale_book.delete");
    rights.syncTally = has("sale_book.sync_tally");
    rights.rates = has("catalogue.rates");
    rights.stock = has("catalogue.stock");
    rights.overrideRate = has("orders.override_rate");
    rights.unlimitedDiscount = has("quotations.discount_unlimited");
    return rights;
}

SaleBookRights requireSaleBooks(const Call& call)
{
    return requireView(saleBookRights(call.signedIn()), kNoSaleBooks);
}
