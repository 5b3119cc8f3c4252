#include "storage/audit.h"

#include "storage/store.h"

void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail, std::string_view at)
{
    auto st = db.prepare("INSERT INTO audit(workspace_id, user_id, actor, action, detail, created_at) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    // Empty texts, not NULLs: a view without data would bind as NULL.
    const std::string none;
    st.bind(1, workspaceId).bind(2, actor ? actor->id : none).bind(3, actor ? actor->name : none);
    st.bind(4, action).bind(5, std::string(detail)).bind(6, at.empty() ? nowStamp() : std::string(at)).run();
}

Json auditEntries(SqliteDb& db, std::string_view workspaceId, int limit)
{
    auto st = db.prepare("SELECT seq, action, detail, actor, user_id, created_at FROM audit WHERE workspace_id = ?1 "
                         "ORDER BY seq DESC LIMIT ?2");
    st.bind(1, workspaceId).bind(2, limit);
    Json entries = Json::array();
    while (st.step())
        entries.push_back(Json{{"id", "aud-" + std::to_string(st.integer(0))},
                               {"action", st.text(1)},
                               {"detail", st.text(2)},
                               {"actor", st.text(3)},
                               {"actor_id", st.text(4)},
                               {"created_at", st.text(5)}});
    return entries;
}
