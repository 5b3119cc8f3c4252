#pragma once

#include "common/json.h"

#include <string>
#include <vector>

// How many customers the demo holds beside its named parties, unless asked otherwise.
constexpr int kDemoGeneratedCustomers = 282;

// `count` customers of the demo business from `firstSerial` on, always the same: across cities,
// stages, business types, sources, stock groups and "Deals in" categories; added by the owner
// or the sales team, some shared with a teammate; follow-ups overdue, due today, later or none.
[[nodiscard]] std::vector<Json> generatedDemoCustomers(const std::string& today, int count, int firstSerial);
// Conversations with some of them, dated before `today`.
[[nodiscard]] std::vector<Json> generatedDemoConversations(const std::vector<Json>& customers, const std::string& today);
