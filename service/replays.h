#pragma once

#include "json.h"
#include "sqlite_db.h"

#include <optional>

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
