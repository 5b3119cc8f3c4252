#include "replays.h"

#include "http_call.h"
#include "store.h"
#include "text_util.h"

std::optional<Replay> findReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId,
                                 std::string_view scope, std::string_view requestId)
{
    auto st = db.prepare("SELECT status, answer FROM replays WHERE workspace_id = ?1 AND user_id = ?2 AND scope = ?3 "
                         "AND request_id = ?4");
    st.bind(1, workspaceId).bind(2, userId).bind(3, scope).bind(4, requestId);
    if (!st.step()) return std::nullopt;
    auto answer = Json::parse(st.text(1), nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return Replay{int(st.integer(0)), std::move(answer)};
}

void keepReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId, std::string_view scope,
                std::string_view requestId, const Replay& replay)
{
    auto st = db.prepare("INSERT INTO replays(workspace_id, user_id, scope, request_id, status, answer, created_at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, workspaceId).bind(2, userId).bind(3, scope).bind(4, requestId).bind(5, replay.status);
    st.bind(6, replay.answer.dump()).bind(7, nowStamp()).run();
}

std::string bodyRequestId(const Json& body)
{
    const auto it = body.find("requestId");
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, "requestId must be text.");
    return trimmed(it->get<std::string>());
}
