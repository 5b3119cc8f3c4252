#pragma once

#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The workspace database under <data root>/data/postgres/: one connection that
// writes, under one lock; reads go to the records kept in memory or to read-only
// connections of their own, so neither waits for a write.
class Store
{
public:
    explicit Store(const std::string& dataRoot);
    ~Store();

    // Runs `work(db)` under the lock, as one transaction: all it writes is kept
    // together or, when it throws, not at all. The one way to write (but for `withUnsynced`).
    template <class Work>
    auto with(Work&& work) -> decltype(work(std::declval<SqliteDb&>()))
    {
        return write(work, true);
    }

    // As `with`, for a write a power cut may take at no cost (a demo session: the demo signs
    // in again): its commit does not wait for the disk, and the next waiting commit takes it
    // there. A sign-in answers without a disk flush.
    template <class Work>
    auto withUnsynced(Work&& work) -> decltype(work(std::declval<SqliteDb&>()))
    {
        return write(work, false);
    }

    // Runs `work(db)` on a read-only connection, in one read transaction: it sees
    // every write committed before it began and waits for none under way.
    // Should the read connection fail (its file gone from under it), the read is made
    // again on the store's own connection, under the lock.
    template <class Work>
    auto read(Work&& work) -> decltype(work(std::declval<SqliteDb&>()))
    {
        try {
            return readApart(work);
        } catch (const SqliteError&) {
            return with(work);
        }
    }

private:
    // Every write after this one waits for the disk again, however `work` ended.
    struct Unsynced
    {
        explicit Unsynced(SqliteDb& db, bool on) : m_db(on ? &db : nullptr)
        {
            if (m_db) m_db->setCommitsSynced(false);
        }
        ~Unsynced()
        {
            if (m_db) m_db->setCommitsSynced(true);
        }
        Unsynced(const Unsynced&) = delete;
        Unsynced& operator=(const Unsynced&) = delete;
        SqliteDb* m_db;
    };

    template <class Work>
    auto write(Work& work, bool synced) -> decltype(work(std::declval<SqliteDb&>()))
    {
        std::lock_guard lock(m_mutex);
        followOutsideWrites();
        const LockedDb held(m_db);
        const Unsynced unsynced(m_db, !synced);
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

    template <class Work>
    auto readApart(Work& work) -> decltype(work(std::declval<SqliteDb&>()))
    {
        const Reader reader(*this);
        SqliteTransaction transaction(reader.db(), SqliteTransaction::Intent::read);
        if constexpr (std::is_void_v<decltype(work(reader.db()))>) {
            work(reader.db());
            transaction.commit();
        } else {
            auto result = work(reader.db());
            transaction.commit();
            return result;
        }
    }

public:
    // The records as committed, shared and read without the lock.
    [[nodiscard]] RecordMemory& records() { return m_records; }
    // The records are read again once another program has written to the database (a
    // repair by hand, a test): asked before each request, it never waits for a write,
    // which asks itself before it begins.
    void noticeOutsideWrites();

    [[nodiscard]] bool isNew() const { return m_new; }

    // Reads the workspace's records of `kinds` (and its revision) into memory on a read
    // connection, so the first request does not wait for them. The lock is held only to mark
    // where the read begins and to keep what was read; a write committed in between makes it
    // read again, a few times, and then leave the kinds to be read when first asked for.
    // `read` runs after each read, before the keeping. True when the memory holds them all.
    bool warm(std::string_view workspaceId, const std::vector<std::string>& kinds,
              const std::function<void()>& read = {});

private:
    struct LockedDb
    {
        explicit LockedDb(SqliteDb& db) { RecordMemory::t_lockedDb = &db; }
        ~LockedDb() { RecordMemory::t_lockedDb = nullptr; }
    };
    // A read-only connection taken from the pool for one read, given back after.
    class Reader
    {
    public:
        explicit Reader(Store& store);
        ~Reader();
        [[nodiscard]] SqliteDb& db() const { return *m_db; }

    private:
        Store& m_store;
        std::unique_ptr<SqliteDb> m_db;
        bool m_wasReading = false;
    };

    // Under the lock.
    void followOutsideWrites();

    std::mutex m_mutex;
    std::int64_t m_dataVersion = 0;
    bool m_new = false;
    std::string m_file;
    SqliteDb m_db;
    RecordMemory m_records;
    std::mutex m_readersMutex;
    std::condition_variable m_readerFree;
    std::vector<std::unique_ptr<SqliteDb>> m_readers;
};

// Small key/value facts about the store (schema version, device id, seed).
[[nodiscard]] std::string metaValue(SqliteDb& db, std::string_view key);
void setMetaValue(SqliteDb& db, std::string_view key, std::string_view value);

// A workspace's revision moves on every write; compared by clients as text.
void moveRevision(SqliteDb& db, std::string_view workspaceId);
[[nodiscard]] std::string workspaceRevision(SqliteDb& db, std::string_view workspaceId);

// The memory that follows the writes of `db`; none for a read-only connection, whose
// records are read from `db.records()` as committed.
[[nodiscard]] RecordMemory* recordMemoryOf(SqliteDb& db);

// UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ": now, or at `at`.
[[nodiscard]] std::string nowStamp();
[[nodiscard]] std::string stampOf(std::chrono::system_clock::time_point at);
// The time now, or one millisecond after `previous` when now is not later: a record's
// stamp moves forward on every write, however close two writes come or however the
// clock was set back. `previous` may be empty or in any other form.
[[nodiscard]] std::string stampAfter(std::string_view previous);
