#pragma once

#include "common/json.h"
#include "orders/order_forms.h"

#include <map>
#include <string>
#include <vector>

// The pieces every demo order is made of (demo_orders.cpp), shared by the planned orders and
// the order history.

// A line of `boxes` boxes of the article's first size and colour, or `overPieces` pieces.
[[nodiscard]] OrderLineRequest lineFor(const Json& article, std::int64_t boxes, double overPieces);
// The form of an order of `customer`: its particulars and the house terms.
[[nodiscard]] OrderFormRequest formFor(const Json& customer, const std::string& orderDate, const char* byId,
                                       const char* byName, int discountBps, const char* status);
// The record as the service would have stored it, booked at `at`; an accepted one adds what it
// holds to `reserved`.
[[nodiscard]] Json bookedOrder(const OrderFormRequest& form, const Json& customer, const std::vector<const Json*>& chosen,
                               std::map<std::string, double>& reserved, const std::string& id, const std::string& number,
                               const std::string& at, const char* rejection);
// Priced articles an order may take at will (none that are stock only).
[[nodiscard]] std::vector<const Json*> usableArticles(const std::vector<Json>& articles);
