#pragma once

#include "sqlite_db.h"

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

// The workspace database under <data root>/data/postgres/: one connection,
// one lock around every use of it.
class Store
{
public:
    explicit Store(const std::string& dataRoot);

    // Runs `work(db)` under the lock, as one transaction: all it writes is kept
    // together or, when it throws, not at all. The one way to touch the database.
    template <class Work>
    auto with(Work&& work) -> decltype(work(std::declval<SqliteDb&>()))
    {
        std::lock_guard lock(m_mutex);
        SqliteTransaction transaction(m_db);
        if constexpr (std::is_void_v<decltype(work(m_db))>) {
            work(m_db);
            transaction.commit();
        } else {
            auto result = work(m_db);
            transaction.commit();
            return result;
        }
    }

    [[nodiscard]] bool isNew() const { return m_new; }

private:
    std::mutex m_mutex;
    bool m_new = false;
    SqliteDb m_db;
};

// Small key/value facts about the store (schema version, device id, seed).
[[nodiscard]] std::string metaValue(SqliteDb& db, std::string_view key);
void setMetaValue(SqliteDb& db, std::string_view key, std::string_view value);

// A workspace's revision moves on every write; compared by clients as text.
void moveRevision(SqliteDb& db, std::string_view workspaceId);
[[nodiscard]] std::string workspaceRevision(SqliteDb& db, std::string_view workspaceId);

// UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
[[nodiscard]] std::string nowStamp();
// The time now, or one millisecond after `previous` when now is not later: a record's
// stamp moves forward on every write, however close two writes come or however the
// clock was set back. `previous` may be empty or in any other form.
[[nodiscard]] std::string stampAfter(std::string_view previous);
