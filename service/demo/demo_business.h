#pragma once

#include "common/json.h"

#include <functional>
#include <string>
#include <vector>

// Customers across the six sales stages of the demo business.
[[nodiscard]] std::vector<Json> demoCustomers(const std::string& today);
// Order forms of those customers (demo_orders.cpp): drafts, some waiting for approval,
// accepted ones holding their stock, and rejected ones with the reason.
[[nodiscard]] std::vector<Json> demoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                           const std::string& today);
// The half year before those (demo_order_history.cpp): fulfilled, partly dispatched, cancelled,
// rejected and draft orders of several salesmen, agents and brands; none holds stock.
[[nodiscard]] std::vector<Json> demoOrderHistory(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                                 const std::string& today);
// `count` more order forms of those customers over the year before the planned ones, oldest
// first, each handed to `book` as it is made: a wholesaler's year for benchmarks and tests.
void generateDemoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles, const std::string& today,
                        int count, const std::function<void(Json)>& book);
