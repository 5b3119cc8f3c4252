#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

// What a user may do with the Tally bridge and the catalogue import, read once from their access
// record. Replacing or removing the bridge is the owner's alone, whatever the grants say.
struct TallyRights
{
    bool owner = false;         // the workspace owner
    bool manage = false;        // tally.manage: connection codes for a bridge
    bool sync = false;          // tally.sync: bridge jobs, the import's reads and preview
    bool catalogueEdit = false; // catalogue.edit: the import's commit and its photos
    // The bridge's status: whoever may use the import, the sync bar or the connection.
    [[nodiscard]] bool view() const { return manage || sync || catalogueEdit; }
};
[[nodiscard]] TallyRights tallyRights(const UserRow& user);

constexpr auto kNoTally = "Tally is not enabled for your account.";
constexpr auto kNoTallyManage = "Only the workspace owner connects Nabru Bridge.";
constexpr auto kNoTallyOwner = "Only the workspace owner can disconnect or replace the Bridge.";
constexpr auto kNoTallySync = "Your workspace owner has not allowed you to read from Tally.";
constexpr auto kNoTallyImport = "Your workspace owner has not allowed you to import articles from Tally.";

// 403 with the route's message unless the signed-in user holds what it needs; returns the rights.
TallyRights requireTallyView(const Call& call);
TallyRights requireTallyManage(const Call& call);
TallyRights requireTallyOwner(const Call& call);
TallyRights requireTallySync(const Call& call);
// tally.sync and catalogue.edit: the import writes articles.
TallyRights requireTallyImport(const Call& call);
