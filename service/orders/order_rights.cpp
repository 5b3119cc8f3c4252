/*
 * Turns a user's access keys into one set of order permissions; requireOrders passes that set
 * through the view check, so a route can gate itself and read the rights in one call.
 */
#include "orders/order_rights.h"

#include "access/rights.h"

OrderRights orderRights(const UserRow& user)
{
    const bool owner = isOwner(user);
    const auto has = [&](const char* key) { return holds(user, key); };
    OrderRights rights;
    // View, create, rates and stock rest on the key lookup alone; being the owner sets none of
    // them here.
    rights.view = has("orders.view");
    rights.create = has("orders.create");
    rights.approve = owner || has("orders.approve");
    rights.overrideRate = owner || has("orders.override_rate");
    rights.overrideStockBlock = owner || has("orders.override_stock_block");
    rights.unlimitedDiscount = owner || has("quotations.discount_unlimited");
    rights.rates = has("catalogue.rates");
    rights.stock = has("catalogue.stock");
    rights.changeStatus = owner || has("orders.status");
    rights.remove = owner || has("orders.delete");
    rights.tallySync = owner || has("tally.sync");
    rights.settings = owner;
    return rights;
}

OrderRights requireOrders(const Call& call)
{
    return requireView(orderRights(call.signedIn()), kNoOrders);
}
