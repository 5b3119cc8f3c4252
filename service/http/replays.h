#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>

// The first answer given to a client's requestId, so a save the client repeats
// (after a lost answer or a retry) is not made twice. Kept per user and route.
struct Replay
{
    int status = 200;
    Json answer;
};

[[nodiscard]] std::optional<Replay> findReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId,
                                               std::string_view scope, std::string_view requestId);
void keepReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId, std::string_view scope,
                std::string_view requestId, const Replay& replay);

// The optional `requestId` of a request body, trimmed; empty when none. 400 when it is not text.
[[nodiscard]] std::string bodyRequestId(const Json& body);

// Who asks, for what, under which id: an empty id never replays.
struct ReplayKey
{
    const UserRow& user;
    std::string scope; // "METHOD /path"
    std::string requestId;
};

// Runs under the store's lock. A repeated id gets the first answer and nothing
// is applied again; otherwise `apply` (which writes without a transaction of its
// own) and keeping its answer happen in one transaction, so a refusal it throws
// keeps nothing and the client may retry with the same id.
template <typename Apply>
Replay answerOnce(SqliteDb& db, const ReplayKey& key, Apply&& apply)
{
    const auto& workspace = key.user.workspaceId;
    if (!key.requestId.empty())
        if (auto first = findReplay(db, workspace, key.user.id, key.scope, key.requestId)) return *first;
    SqliteTransaction transaction(db);
    Replay made{200, apply()};
    if (!key.requestId.empty()) keepReplay(db, workspace, key.user.id, key.scope, key.requestId, made);
    transaction.commit();
    return made;
}
