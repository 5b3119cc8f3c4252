/*
 * Turns a user's access keys into one SharingRights value, which requireSharing checks before a
 * route goes on and holdsPurpose reads to match a purpose to its right.
 */
#include "sharing/sharing_rights.h"

#include "access/rights.h"
#include "customers/customer_rights.h"

SharingRights sharingRights(const UserRow& user)
{
    const auto has = [&](const char* key) { return holds(user, key); };
    SharingRights rights;
    rights.view = has("catalogue.share") || has("catalogue.approve");
    rights.customers = customerRights(user).view;
    rights.approve = has("catalogue.approve");
    rights.sendApi = has("whatsapp.send");
    rights.shareManual = has("catalogue.share_manual");
    rights.shareExport = has("catalogue.share_export");
    rights.multiple = has("catalogue.share_multiple");
    rights.rates = has("catalogue.rates");
    rights.stock = has("catalogue.stock");
    rights.photos = has("catalogue.photos");
    return rights;
}

SharingRights requireSharing(const Call& call)
{
    const auto rights = requireView(sharingRights(call.signedIn()), kNoSharing);
    // Checked after the sharing right, so a user lacking both is told about sharing first.
    if (!rights.customers) throw HttpError(403, kNoCustomers);
    return rights;
}

bool holdsPurpose(const SharingRights& rights, const std::string& purpose)
{
    if (purpose == "api") return rights.sendApi;
    if (purpose == "manual") return rights.shareManual;
    if (purpose == "pdf") return rights.shareExport;
    // An empty or unknown purpose holds nothing, so requireApproval refuses it even to someone
    // with all the rights.
    return false;
}
