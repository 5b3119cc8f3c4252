#include "http/replays.h"

#include "common/field_text.h"
#include "common/text_util.h"
#include "http/http_call.h"
#include "storage/store.h"

#include <chrono>

namespace {

// Ids are a client's own, kept with every answer: no reason for more than a few dozen.
constexpr std::size_t kMaxRequestId = 128;

// A client sends a write's id again only while that write is still open on its side: the client
// repeats no write by itself (it retries reads, twice within a second and a half) and waits at
// most five minutes for an answer; an id comes back later only when the user saves again from a
// form still open after a lost answer. A day is far past both; older answers are dropped as new
// ones are kept, so the table holds about a day of writes.
constexpr auto kKeptFor = std::chrono::hours(24);

// The stamp (as nowStamp writes them) before which answers are no longer kept.
std::string keptSince()
{
    return stampOf(std::chrono::system_clock::now() - kKeptFor);
}

} // namespace

std::optional<Replay> findReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId,
                                 std::string_view scope, std::string_view requestId)
{
    // Every kept answer is looked for first, so this bounds what is kept as well.
    if (characters(requestId) > kMaxRequestId)
        throw HttpError(400, "requestId must be at most " + std::to_string(kMaxRequestId) + " characters.");
    auto st = db.prepare("SELECT status, answer FROM replays WHERE workspace_id = ?1 AND user_id = ?2 AND scope = ?3 "
                         "AND request_id = ?4 AND created_at >= ?5");
    st.bind(1, workspaceId).bind(2, userId).bind(3, scope).bind(4, requestId).bind(5, keptSince());
    if (!st.step()) return std::nullopt;
    auto answer = Json::parse(st.text(1), nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    return Replay{int(st.integer(0)), std::move(answer)};
}

void keepReplay(SqliteDb& db, std::string_view workspaceId, std::string_view userId, std::string_view scope,
                std::string_view requestId, const Replay& replay)
{
    // Also takes out an answer to the same id that is no longer kept.
    auto expired = db.prepare("DELETE FROM replays WHERE created_at < ?1");
    expired.bind(1, keptSince()).run();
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
