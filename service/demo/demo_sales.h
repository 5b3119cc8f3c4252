#pragma once

#include "common/json.h"

#include <string>
#include <vector>

// Logged conversations with the demo customers, dated before `today`, oldest first.
[[nodiscard]] std::vector<Json> demoConversations(const std::vector<Json>& customers, const std::string& today);
// Quotation drafts for the customers who are at the quotation and negotiation stages.
[[nodiscard]] std::vector<Json> demoQuotations(const std::vector<Json>& customers, const std::vector<Json>& articles,
                                               const std::string& today);
