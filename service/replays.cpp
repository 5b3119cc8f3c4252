/*
 * Keeps the answer to a client's request in the replays table and finds it again by workspace,
 * user, scope and requestId. A caller looks first, does its work when nothing is found, then keeps
 * the answer through the same `db`.
 */
#include "replays.h"

#include "field_text.h"
#include "http_call.h"
#include "store.h"
#include "text_util.h"

namespace {

// Ids are a client's own, kept with every answer: no reason for more than a few dozen.
constexpr std::size_t kMaxRequestId = 128;

} // namespace

std::optional<Replay> findReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId,
                                 std::string_view scope, std::string_view requestId)
{
    // Every kept answer is looked for first, so this bounds what is kept as well.
    if (characters(requestId) > kMaxRequestId)
        throw HttpError(400, "requestId must be at most " + std::to_string(kMaxRequestId) + " characters.");
    auto st = db.prepare("SELECT status, answer FROM replays WHERE workspace_id = ?1 AND user_id = ?2 AND scope = ?3 "
                         "AND request_id = ?4");
    st.bind(1, workspaceId).bind(2, userId).bind(3, scope).bind(4, requestId);
    if (!st.step()) return std::nullopt;
    // Parsing without exceptions: an unreadable answer comes back discarded and counts as not
    // found, instead of failing the request.
    auto answer = Json::parse(st.text(1), nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return Replay{int(st.integer(0)), std::move(answer)};
}

void keepReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId, std::string_view scope,
                std::string_view requestId, const Replay& replay)
{
    // A plain INSERT, so an answer already kept is not overwritten.
    auto st = db.prepare("INSERT INTO replays(workspace_id, user_id, scope, request_id, status, answer, created_at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, workspaceId).bind(2, userId).bind(3, scope).bind(4, requestId).bind(5, replay.status);
    st.bind(6, replay.answer.dump()).bind(7, nowStamp()).run();
}

// Absent, null and blank ids all come back empty, leaving the caller to decide whether one is
// required; an id that is not text is refused.
std::string bodyRequestId(const Json& body)
{
    const auto it = body.find("requestId");
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, "requestId must be text.");
    return trimmed(it->get<std::string>());
}
