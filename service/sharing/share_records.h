#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "sharing/share_selection.h"
#include "storage/sqlite_db.h"

#include <string>

class Store;

// Approved catalogue shares are documents of this kind: the record the approval answered,
// with the normalised `selection` and `approvedById` kept beside it.
constexpr auto kShareKind = "catalogue_share";

// The share as `viewer` reads it: without what only the service needs, nor what the viewer may
// not see of the items.
[[nodiscard]] Json shareAnswer(Json share, const ShareViewer& viewer);

// The right each way of sharing needs beside catalogue.approve: "api" whatsapp.send, "manual"
// catalogue.share_manual, "pdf" catalogue.share_export; empty for an unknown purpose.
[[nodiscard]] std::string purposeRight(const std::string& purpose);
// Holds the purpose's right.
[[nodiscard]] bool holdsPurpose(const UserRow& user, const std::string& purpose);
// 403 with a clear text unless `user` may approve a share for `purpose`.
void requireApproval(const UserRow& user, const std::string& purpose);
// Whether `user` may carry on with `share` (prepare, confirm, send): its approver, or someone
// who could have approved it.
[[nodiscard]] bool mayHandleShare(const UserRow& user, const Json& share);

// Whether `user` may see the customer `share` was approved for: as the customer itself while it
// exists; once it is gone, the share's own rule (mayHandleShare) decides.
[[nodiscard]] bool seesShareCustomer(SqliteDb& db, const UserRow& user, const Json& share);

// The key the review tokens are digested with: made once per data root, kept in its database.
[[nodiscard]] std::string reviewKey(Store& store);
