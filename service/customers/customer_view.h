#pragma once

#include "common/json.h"

#include <string>
#include <vector>

// How urgent a customer is today: {score, reason}; higher is more urgent.
// Open customers rank by their follow-up (overdue first), then stage and value.
[[nodiscard]] Json customerPriority(const Json& customer, const std::string& today);
// The customer as clients read it: the stored record with its `priority` and a
// display `name` (the business name, else the contact).
[[nodiscard]] Json customerView(const Json& customer, const std::string& today);
// Totals over all customers: total, open, value, due, won, wonvalue, stages.
[[nodiscard]] Json customerSummary(const std::vector<Json>& customers, const std::string& today);

[[nodiscard]] bool isOpenStage(const std::string& stage);
