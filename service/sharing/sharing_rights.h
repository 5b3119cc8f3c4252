#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

#include <string>

// What a user may do with catalogue shares, read once from their access record: every sharing
// route asks this, never the access record itself.
struct SharingRights
{
    bool view = false;        // catalogue.share or catalogue.approve: the sharing screens at all
    bool customers = false;   // crm.view: sharing shows customers and their numbers
    bool approve = false;     // catalogue.approve
    bool sendApi = false;     // whatsapp.send: a share approved for WhatsApp messages ("api")
    bool shareManual = false; // catalogue.share_manual: cards through WhatsApp Desktop ("manual")
    bool shareExport = false; // catalogue.share_export: catalogue files ("pdf")
    bool multiple = false;    // catalogue.share_multiple: several customers at a time
    bool rates = false;       // catalogue.rates: the rate of a shared item
    bool stock = false;       // catalogue.stock: its stock availability
    bool photos = false;      // catalogue.photos
};
[[nodiscard]] SharingRights sharingRights(const UserRow& user);

constexpr auto kNoSharing = "Catalogue sharing is not enabled for your account.";
// 403 unless the signed-in user shares or approves and may see customers; returns the user's rights.
SharingRights requireSharing(const Call& call);

// Holds the right of the way of sharing `purpose` names ("api", "manual" or "pdf").
[[nodiscard]] bool holdsPurpose(const SharingRights& rights, const std::string& purpose);
