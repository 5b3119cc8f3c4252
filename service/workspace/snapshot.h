#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <string>

class Store;

// The workspace snapshot of GET /bootstrap for `user`, holding only what the
// user's rights let them see (the client prunes the same way on an access check).
// Built from the records in memory without the store's lock: all but the user's own
// fields is kept per workspace revision, rights and day, compressed.
struct SnapshotAnswer
{
    std::string body;
    bool gzipped = false;
};
[[nodiscard]] SnapshotAnswer workspaceSnapshot(Store& store, const UserRow& user, const std::string& today,
                                               bool gzip);

// Makes the shared part `user` would be answered with, ahead of the first request.
void prepareSnapshot(Store& store, const UserRow& user, const std::string& today);

// Latest logged first; only one customer's when `customerId` is given.
[[nodiscard]] Json conversationRecords(SqliteDb& db, std::string_view workspaceId, std::string_view customerId,
                                       std::size_t limit);
