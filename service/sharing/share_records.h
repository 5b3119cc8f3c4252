#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "sharing/share_selection.h"
#include "sharing/sharing_rights.h"
#include "storage/sqlite_db.h"

#include <string>

class Store;

// Approved catalogue shares are documents of this kind: the record the approval answered,
// with the normalised `selection` and `approvedById` kept beside it.
constexpr auto kShareKind = "catalogue_share";

// The share as a holder of `rights` reads it: without what only the service needs, nor what
// they may not see of the items.
[[nodiscard]] Json shareAnswer(Json share, const SharingRights& rights);

// 403 with a clear text unless a holder of `rights` may approve a share for `purpose`: beside
// catalogue.approve, the right of that way of sharing (holdsPurpose).
void requireApproval(const SharingRights& rights, const std::string& purpose);
// Whether `user`, holding `rights`, may carry on with `share` (prepare, confirm, send): its
// approver, or someone who could have approved it.
[[nodiscard]] bool mayHandleShare(const UserRow& user, const SharingRights& rights, const Json& share);

// Whether `user` may see the customer `share` was approved for: as the customer itself while it
// exists; once it is gone, the share's own rule (mayHandleShare) decides.
[[nodiscard]] bool seesShareCustomer(SqliteDb& db, const UserRow& user, const Json& share);

// The key the review tokens are digested with: made once per data root, kept in its database.
[[nodiscard]] std::string reviewKey(Store& store);
