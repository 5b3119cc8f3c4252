#pragma once

#include "json.h"

#include <string>
#include <vector>

// Customers across the six sales stages and a few orders of the demo business,
// stored for the families that read them.
[[nodiscard]] std::vector<Json> demoCustomers(const std::string& today);
[[nodiscard]] std::vector<Json> demoOrders(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                           const std::string& today);
