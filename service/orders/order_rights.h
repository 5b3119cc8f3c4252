#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

// What a user may do with order forms, read once from their access record: every order route
// and the order store ask this, never the access record itself.
struct OrderRights
{
    bool view = false;               // orders.view: the order screens at all
    bool create = false;             // orders.create: new order forms and changes to them
    bool approve = false;            // the owner or orders.approve: sees and decides every order form
    bool overrideRate = false;       // the owner or orders.override_rate: a rate of their own on a line
    bool overrideStockBlock = false; // the owner or orders.override_stock_block
    bool unlimitedDiscount = false;  // the owner or quotations.discount_unlimited: above the staff discount
    bool rates = false;              // catalogue.rates: the money of an order form
    bool stock = false;              // catalogue.stock: the stock figures its lines keep
    bool changeStatus = false;       // the owner or orders.status: moves a decided order form on
    bool remove = false;             // the owner or orders.delete
    bool tallySync = false;          // the owner or tally.sync: queues an order form for Tally
    bool settings = false;           // the owner: the workspace's order form defaults
};
[[nodiscard]] OrderRights orderRights(const UserRow& user);

constexpr auto kNoOrders = "Order forms are not enabled for your account.";
// 403 unless the signed-in user holds orders.view; returns the user's rights.
OrderRights requireOrders(const Call& call);
