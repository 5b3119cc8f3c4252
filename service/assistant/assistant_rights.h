#pragma once

#include "access/accounts.h"
#include "catalogue/catalogue_rights.h"
#include "customers/customer_rights.h"
#include "customers/customer_visibility.h"
#include "http/http_call.h"
#include "orders/order_rights.h"

// What a user may do with the assistant, and what its answers may show them, read once per
// request: an answer tells a teammate only what the screens would.
struct AssistantRights
{
    bool chat = false;   // ai.chat: the conversation, questions, photos and records at all
    bool photos = false; // ai.photos: photos sent with a question
    CustomerRights customers;
    CustomerViewer viewer; // whose customers they see
    OrderRights orders;
    CatalogueRights catalogue;
};
[[nodiscard]] AssistantRights assistantRights(const UserRow& user);

constexpr auto kNoAssistantChat = "The assistant is not enabled for your account.";
constexpr auto kNoAssistantPhotos = "Your workspace owner has not allowed you to send photos to the assistant.";
// 403 unless the signed-in user holds ai.chat; returns the user's rights.
AssistantRights requireAssistantChat(const Call& call);
