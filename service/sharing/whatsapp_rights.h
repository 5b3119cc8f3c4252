#pragma once

#include "access/accounts.h"

// What a user may do with WhatsApp, read once from their access record.
struct WhatsAppRights
{
    bool view = false;          // whatsapp.view: status, deliveries, replies
    bool send = false;          // whatsapp.send: sending the catalogue
    bool manageSender = false;  // the owner: activating and pausing the sender
    bool allDeliveries = false; // the owner: stopping anyone's delivery, not only their own
};
[[nodiscard]] WhatsAppRights whatsAppRights(const UserRow& user);
