#pragma once

#include "access/accounts.h"

// What a user may do with the sales agent and its model, read once from their access record.
struct AgentRights
{
    bool owner = false;
    bool chat = false;   // ai.chat: the assistant, and so the model's status
    bool manage = false; // ai.manage: the agent's policy and its preview
};
[[nodiscard]] AgentRights agentRights(const UserRow& user);

constexpr auto kNoModel = "Nabru AI is not enabled for your account.";
constexpr auto kNoAgentSettings = "Your workspace owner has not allowed you to manage Nabru AI.";
constexpr auto kOwnerPolicy = "Only the workspace owner changes the sales agent policy.";
