/*
 * Derives the four WhatsApp permissions from one user's grants and workspace ownership.
 */
#include "sharing/whatsapp_rights.h"

#include "access/rights.h"

WhatsAppRights whatsAppRights(const UserRow& user)
{
    const bool owner = isOwner(user);
    return WhatsAppRights{holds(user, "whatsapp.view"), holds(user, "whatsapp.send"), owner, owner};
}
