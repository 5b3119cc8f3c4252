#pragma once

#include "common/json.h"

#include <cstdint>
#include <optional>
#include <string>

// The workspace's policy for the AI sales agent: one document, checked on every save by the
// rules the client reads it with, and the decisions its preview answers.

constexpr auto kSalesAgentPolicyKind = "sales_agent_policy";
constexpr auto kSalesAgentPolicyId = "policy";

// What a workspace that saved nothing answers.
[[nodiscard]] Json defaultSalesAgentPolicy();
// The policy to store from a request body: its own keys checked, other keys kept as sent
// (bounded in count and size). Refuses with 400 and a plain text.
[[nodiscard]] Json checkedSalesAgentPolicy(const Json& body);
// A stored document as the routes answer it: the default when it is not a readable policy.
[[nodiscard]] Json readableSalesAgentPolicy(const Json& stored);

// The preview's scenarios.
[[nodiscard]] bool isAgentScenario(const std::string& scenario);
// {outcome, explanation} of `scenario` under `policy`; `requestedDiscountBps` for "discount".
[[nodiscard]] Json agentDecision(const Json& policy, const std::string& scenario,
                                 std::optional<std::int64_t> requestedDiscountBps);
// A short line for the activity log: "Assisted · up to 5% discount".
[[nodiscard]] std::string policySummary(const Json& policy);
