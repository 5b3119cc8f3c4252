#pragma once

#include "access/accounts.h"
#include "catalogue/catalogue_rights.h"

// What a user may do with the catalogue sync and its write-back queue, read once from the access
// record: every sync route asks this, never the access record itself.
struct TallySyncRights
{
    bool view = false;  // tally.sync or catalogue.edit: the pending summary and its queue
    bool sync = false;  // tally.sync: runs, their permissions, retry and discard
    bool live = false;  // tally.live: fast live sync switched on
    CatalogueRights catalogue; // what the queue's article items show
};
[[nodiscard]] TallySyncRights tallySyncRights(const UserRow& user);

constexpr auto kNoSyncSummary = "Your workspace owner has not allowed you to see the Tally sync queue.";
constexpr auto kNoSync = "Your workspace owner has not allowed you to sync the catalogue with Tally.";
constexpr auto kNoLiveSync = "Your workspace owner has not allowed you to turn on fast live sync.";
