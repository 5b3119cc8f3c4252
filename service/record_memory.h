#pragma once

#include "json.h"
#include "sqlite_db.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Records of one collection (`kind`: "article", "customer", "order"…), stored
// as JSON with their version and update time.
struct Document
{
    std::string id;
    Json body;
    std::int64_t version = 1;
    std::string updatedAt;
};
// Shared by every view that holds it and never changed: a write makes a new one.
using DocumentRef = std::shared_ptr<const Document>;

// One kind's records of a workspace in the order they were added, found by id too.
// A view handed out is never changed; a write copies the list (not the records).
class Collection
{
public:
    [[nodiscard]] const std::vector<DocumentRef>& items() const { return m_items; }
    [[nodiscard]] std::size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }
    [[nodiscard]] DocumentRef find(std::string_view id) const;
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }

    // Adds `document` at the end, or in the place of the record with its id.
    void put(DocumentRef document);
    void remove(std::string_view id);

private:
    std::vector<DocumentRef> m_items;
    // Keys point into the records' ids, which live as long as the records do.
    std::unordered_map<std::string_view, std::size_t> m_positions;
};
using CollectionRef = std::shared_ptr<const Collection>;

// What the memory holds of one workspace at one moment: its revision and the kinds
// loaded so far, all from the same committed state.
struct WorkspaceRecords
{
    std::optional<std::string> revision;
    std::map<std::string, CollectionRef, std::less<>> kinds;

    // The kind as loaded into this state; empty when `kinds` did not ask for it.
    [[nodiscard]] CollectionRef operator[](std::string_view kind) const;
};
using WorkspaceRecordsRef = std::shared_ptr<const WorkspaceRecords>;

// The workspace records kept as parsed values, read without the database: each kind is
// loaded once and then follows every committed write to it, and nothing else. A write
// tells the memory what it stored; the memory keeps it when the transaction commits and
// drops it when it rolls back. Loads and commits both run under the store's lock, so a
// load never misses a write that committed before it was installed.
class RecordMemory final : public TransactionListener
{
public:
    // Runs `work` on the store's connection under its lock (at once when the caller holds it).
    using Locked = std::function<void(const std::function<void(SqliteDb&)>&)>;
    explicit RecordMemory(Locked locked) : m_locked(std::move(locked)) {}

    // The committed state of `workspaceId` with `kinds` loaded. A caller inside a write
    // sees that write's own changes instead.
    [[nodiscard]] WorkspaceRecordsRef state(std::string_view workspaceId, std::initializer_list<std::string_view> kinds);
    [[nodiscard]] CollectionRef collection(std::string_view workspaceId, std::string_view kind);
    [[nodiscard]] std::string revision(std::string_view workspaceId);

    // Inside a write on `db` (the store's connection, under its lock): what the database
    // holds now, this transaction's changes included.
    [[nodiscard]] CollectionRef collection(SqliteDb& db, std::string_view workspaceId, std::string_view kind);
    [[nodiscard]] std::string revision(SqliteDb& db, std::string_view workspaceId);
    [[nodiscard]] DocumentRef find(SqliteDb& db, std::string_view workspaceId, std::string_view kind,
                                   std::string_view id);

    // What a write stored or removed, kept once its transaction commits.
    void stored(std::string_view workspaceId, std::string_view kind, DocumentRef document);
    void removed(std::string_view workspaceId, std::string_view kind, std::string_view id);
    void revisionMoved(std::string_view workspaceId, std::string revision);

    // Everything is read again when next asked for.
    void forgetAll();

    // Records read apart from the lock (a warm-up on a read connection) are kept only when
    // nothing moved between the read and the keeping: `Mark` tells what had moved when the
    // read began. Both calls under the store's lock.
    struct Mark
    {
        std::uint64_t forgotten = 0; // times everything was dropped
        std::uint64_t writes = 0;    // writes committed to the workspace
        bool operator==(const Mark&) const = default;
    };
    [[nodiscard]] Mark markOf(std::string_view workspaceId) const;
    [[nodiscard]] bool holds(std::string_view workspaceId, std::string_view kind) const;
    // Keeps what was read at `mark` (kinds already in memory stay as they are); false, keeping
    // nothing, when a write committed since.
    bool keep(std::string_view workspaceId, const Mark& mark, std::string revision,
              std::vector<std::pair<std::string, CollectionRef>> kinds);
    // While a warm-up of the workspace is under way, a request that finds a kind missing waits
    // for it instead of reading the same records again under the lock.
    void warming(std::string_view workspaceId, bool underWay);

    std::size_t mark() override { return m_pending.size(); }
    void rolledBack(std::size_t mark) override;
    void committed() override;

    // Set while the calling thread holds the store's lock.
    static thread_local SqliteDb* t_lockedDb;
    // Set while the calling thread holds one of the store's read connections: it never waits
    // for a warm-up, which may need a connection of its own.
    static thread_local bool t_reading;

private:
    struct Change
    {
        // `touched`: a kind not in memory changed; it is read in full when first asked for.
        enum class What { stored, removed, touched, revision } what;
        std::string workspaceId;
        std::string kind;
        std::string id;
        DocumentRef document;
        std::string revision;
    };
    [[nodiscard]] WorkspaceRecordsRef current(std::string_view workspaceId) const;
    void install(const std::string& workspaceId, WorkspaceRecordsRef records);
    [[nodiscard]] bool pendingFor(std::string_view workspaceId, std::string_view kind) const;
    // Under the lock: `kind` (or the revision, for an empty kind) loaded into the committed state.
    void load(SqliteDb& db, std::string_view workspaceId, std::string_view kind);

    void waitForWarmUp(std::string_view workspaceId);

    Locked m_locked;
    mutable std::mutex m_mutex; // guards m_workspaces and m_warming: held just to swap or copy a pointer
    std::map<std::string, WorkspaceRecordsRef, std::less<>> m_workspaces;
    std::set<std::string, std::less<>> m_warming;
    std::condition_variable m_warmed;
    // Touched under the store's lock only.
    std::uint64_t m_forgotten = 0;
    std::map<std::string, std::uint64_t, std::less<>> m_writes;
    std::vector<Change> m_pending; // of the write under way; touched under the store's lock only
};

// Every record of `kind` in the order added, read from the database.
[[nodiscard]] CollectionRef readCollection(SqliteDb& db, std::string_view workspaceId, std::string_view kind);
// The workspace's revision as stored; none for a workspace that does not exist.
[[nodiscard]] std::optional<std::string> readRevision(SqliteDb& db, std::string_view workspaceId);
[[nodiscard]] DocumentRef readDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind,
                                       std::string_view id);
