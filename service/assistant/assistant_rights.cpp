/*
 * Gathers one user's separate rights into a single AssistantRights value; the guard builds the
 * same value for the signed-in user and throws a 403 unless chat is among them.
 */
#include "assistant/assistant_rights.h"

#include "access/rights.h"

AssistantRights assistantRights(const UserRow& user)
{
    AssistantRights rights;
    rights.chat = holds(user, "ai.chat");
    rights.photos = holds(user, "ai.photos");
    rights.customers = customerRights(user);
    rights.viewer = customerViewer(user);
    rights.orders = orderRights(user);
    rights.catalogue = catalogueRights(user);
    return rights;
}

AssistantRights requireAssistantChat(const Call& call)
{
    auto rights = assistantRights(call.signedIn());
    if (!rights.chat) throw HttpError(403, kNoAssistantChat);
    return rights;
}
