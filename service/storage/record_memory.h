#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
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
// A view handed out is never changed; a write copies it. A copy shares the runs of records and
// the buckets of ids of the view it was made from and copies only those it changes, so a write
// to a large kind costs what it changed, not the kind's size.
class Collection
{
public:
    // Walks the records in the order added.
    class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = DocumentRef;
        using difference_type = std::ptrdiff_t;
        using pointer = const DocumentRef*;
        using reference = const DocumentRef&;

        Iterator() = default;
        Iterator(const Collection* collection, std::size_t at) : m_collection(collection), m_at(at) {}
        reference operator*() const { return (*m_collection)[m_at]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*m_collection)[std::size_t(difference_type(m_at) + n)]; }
        Iterator& operator++() { ++m_at; return *this; }
        Iterator operator++(int) { auto was = *this; ++m_at; return was; }
        Iterator& operator--() { --m_at; return *this; }
        Iterator operator--(int) { auto was = *this; --m_at; return was; }
        Iterator& operator+=(difference_type n) { m_at = std::size_t(difference_type(m_at) + n); return *this; }
        Iterator& operator-=(difference_type n) { return *this += -n; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return difference_type(a.m_at) - difference_type(b.m_at);
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }
        auto operator<=>(const Iterator& other) const { return m_at <=> other.m_at; }

    private:
        const Collection* m_collection = nullptr;
        std::size_t m_at = 0;
    };

    // The records in the order added: the collection itself, indexed and walked like a list.
    [[nodiscard]] const Collection& items() const { return *this; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] const DocumentRef& operator[](std::size_t at) const { return (*m_runs[at / kRun])[at % kRun]; }
    [[nodiscard]] Iterator begin() const { return {this, 0}; }
    [[nodiscard]] Iterator end() const { return {this, m_size}; }
    [[nodiscard]] auto rbegin() const { return std::reverse_iterator<Iterator>(end()); }
    [[nodiscard]] auto rend() const { return std::reverse_iterator<Iterator>(begin()); }
    [[nodiscard]] DocumentRef find(std::string_view id) const;

    // Records sit in runs of this many places; a copy shares the runs it did not change.
    static constexpr std::size_t kRun = 256;
    // True when the run holding place `at` is the very run of `other` there: every place of the
    // run holds the same record in both.
    [[nodiscard]] bool sharesRun(const Collection& other, std::size_t at) const
    {
        const auto run = at / kRun;
        return run < m_runs.size() && run < other.m_runs.size() && m_runs[run] == other.m_runs[run];
    }

    // Adds `document` at the end, or in the place of the record with its id.
    void put(DocumentRef document);
    void remove(std::string_view id);

    // Which committed state of the kind this view is: a view the memory made later has a higher
    // mark. 0 for a view it does not hold (a write's own, or one read without it).
    [[nodiscard]] std::uint64_t revision() const { return m_revision; }

private:
    friend class RecordMemory;

    // Ids per bucket before the buckets double; they are laid out again at half that.
    static constexpr std::size_t kBucketLoad = 64;
    using Run = std::vector<DocumentRef>;
    struct Slot
    {
        std::size_t hash;
        std::string_view id; // the record's own id, which lives as long as the record does
        std::uint32_t at;
    };
    using Bucket = std::vector<Slot>;

    // This copy's own run or bucket, copied first when another view shares it.
    Run& ownRun(std::size_t index);
    Bucket& ownBucket(std::size_t index);
    void append(DocumentRef document);
    void reindex();

    std::vector<std::shared_ptr<Run>> m_runs;
    std::vector<std::shared_ptr<Bucket>> m_buckets; // a power of two of them, once there is a record
    std::size_t m_size = 0;
    std::uint64_t m_revision = 0;
};
using CollectionRef = std::shared_ptr<const Collection>;

// What the memory holds of one workspace at one moment: its revision and the kinds
// loaded so far, all from the same committed state.
struct WorkspaceRecords
{
    std::string workspaceId;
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
    // Marks a view the memory now holds as its kind's latest committed state.
    static void stamp(Collection& view);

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
