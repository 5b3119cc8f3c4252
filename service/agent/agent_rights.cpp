/*
 * Reads a user's ownership and two AI grants into one value.
 */
#include "agent/agent_rights.h"

#include "access/rights.h"

AgentRights agentRights(const UserRow& user)
{
    AgentRights rights;
    rights.owner = isOwner(user);
    rights.chat = holds(user, "ai.chat");
    rights.manage = holds(user, "ai.manage");
    return rights;
}
