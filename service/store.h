#pragma once

#include "sqlite_db.h"

#include <mutex>
#include <string>

// The workspace database under <data root>/data/postgres/: one connection,
// one lock around every use of it.
class Store
{
public:
    explicit Store(const std::string& dataRoot);

    // Runs `work(db)` under the lock; the one way to touch the database.
    template <class Work>
    auto with(Work&& work)
    {
        std::lock_guard lock(m_mutex);
        return work(m_db);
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
