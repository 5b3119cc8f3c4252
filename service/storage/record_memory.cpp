/*
 * Keeps workspaces' JSON records parsed in memory as snapshots that are replaced, not edited, so
 * readers can use one without holding a lock. A request takes the current snapshot; when its
 * revision or a kind is absent, the request may wait for a warm-up and then loads what is absent
 * under the store's lock. A write queues its changes in m_pending, and reads inside that write see
 * them on top of the committed state. A commit copies the snapshot, applies the queue and installs
 * the result, while a rollback cuts the queue short. Collection keeps such copies cheap by sharing
 * runs and buckets.
 */
#include "storage/record_memory.h"

#include "common/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>

// When set, state() answers through this connection, so the caller sees its own uncommitted
// changes; when null, it answers from the committed snapshot.
thread_local SqliteDb* RecordMemory::t_lockedDb = nullptr;
thread_local bool RecordMemory::t_reading = false;

namespace {

constexpr std::size_t kTrimAfter = 1000;

// The last mark a held view took; it only grows, through forgets and reloads too.
std::atomic<std::uint64_t> lastRevision{0};

std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

} // namespace

DocumentRef Collection::find(std::string_view id) const
{
    if (m_buckets.empty()) return nullptr;
    const auto hash = hashOf(id);
    // The bucket count is a power of two, so the mask works as a modulo: with 4 buckets, hash 13
    // goes to 13 & 3 = 1. Comparing the full hash first spares most text comparisons.
    for (const auto& slot : *m_buckets[hash & (m_buckets.size() - 1)])
        if (slot.hash == hash && slot.id == id) return (*this)[slot.at];
    return nullptr;
}

Collection::Run& Collection::ownRun(std::size_t index)
{
    auto& run = m_runs[index];
    // A count above one means another view still reads this run, and writing in place would change
    // that view. The copy takes the pointers, not the documents, and reserves kRun places so that
    // later appends need no reallocation.
    if (run.use_count() > 1) {
        auto copy = std::make_shared<Run>();
        copy->reserve(kRun);
        copy->assign(run->begin(), run->end());
        run = std::move(copy);
    }
    return *run;
}

Collection::Bucket& Collection::ownBucket(std::size_t index)
{
    auto& bucket = m_buckets[index];
    // The copied slots may keep their id views, because these point into the records and not into
    // the bucket.
    if (bucket.use_count() > 1) bucket = std::make_shared<Bucket>(*bucket);
    return *bucket;
}

void Collection::append(DocumentRef document)
{
    // A multiple of kRun means the last run is full or there is none yet: with 256 records, 256 %
    // 256 is 0 and the next record opens run 1.
    if (m_size % kRun == 0) {
        m_runs.push_back(std::make_shared<Run>());
        // The first run starts with room for 4 and grows as needed, so a small kind stays small; a
        // run opened at 256 records or later gets its full 256 places at once.
        m_runs.back()->reserve(std::min(kRun, std::max<std::size_t>(4, m_size)));
    }
    ownRun(m_size / kRun).push_back(std::move(document));
    ++m_size;
}

void Collection::reindex()
{
    // Picks the smallest power of two that leaves at most 32 ids per bucket on average. For 65
    // records, 1 * 32 and 2 * 32 fall short and 4 * 32 = 128 is enough, so there are 4 buckets.
    std::size_t count = 1;
    while (count * kBucketLoad / 2 < m_size) count *= 2;
    m_buckets.assign(count, nullptr);
    // New buckets take the place of the old ones, so those an older view shares stay as they were
    // and the loop below can write without ownBucket().
    for (auto& bucket : m_buckets) bucket = std::make_shared<Bucket>();
    for (std::size_t at = 0; at < m_size; ++at) {
        const auto& id = (*this)[at]->id;
        const auto hash = hashOf(id);
        m_buckets[hash & (count - 1)]->push_back(Slot{hash, id, std::uint32_t(at)});
    }
}

void Collection::put(DocumentRef document)
{
    // Taken first, because the document is moved away further down and the hash is still needed
    // for the new slot.
    const auto hash = hashOf(document->id);
    if (!m_buckets.empty()) {
        const auto index = hash & (m_buckets.size() - 1);
        const auto& slots = *m_buckets[index];
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].hash != hash || slots[i].id != document->id) continue;
            const auto at = slots[i].at;
            auto& place = ownRun(at / kRun)[at % kRun];
            place = std::move(document);
            // The slot names the id of the record now held: the one it replaced may go.
            ownBucket(index)[i].id = place->id;
            return;
        }
    }
    append(std::move(document));
    const auto at = m_size - 1;
    // One bucket serves up to 64 records and the 65th causes a new layout. reindex() covers the
    // record just appended, so adding a slot for it as well would list it twice.
    if (m_buckets.empty() || m_size > m_buckets.size() * kBucketLoad) {
        reindex();
        return;
    }
    // The id is read back from the stored record: `document` has been moved from, and the slot's
    // view must point into a record this collection keeps alive.
    const auto& id = (*this)[at]->id;
    ownBucket(hash & (m_buckets.size() - 1)).push_back(Slot{hash, id, std::uint32_t(at)});
}

void Collection::remove(std::string_view id)
{
    if (m_buckets.empty()) return;
    const auto hash = hashOf(id);
    std::optional<std::size_t> found;
    for (const auto& slot : *m_buckets[hash & (m_buckets.size() - 1)])
        if (slot.hash == hash && slot.id == id) found = slot.at;
    if (!found) return;
    // The records after it move up a place: their runs and every bucket are laid out again.
    std::vector<DocumentRef> after;
    // These references keep the later records alive while the runs that held them are dropped.
    for (auto at = *found + 1; at < m_size; ++at) after.push_back((*this)[at]);
    const auto run = *found / kRun;
    // With 600 records and place 300 removed, run 0 stays shared, run 1 is cut to its first 44
    // places, run 2 goes, and the 299 later records are appended again from place 300.
    m_runs.resize(run + 1);
    ownRun(run).resize(*found % kRun);
    // append() opens a run whenever m_size is a multiple of kRun, so an emptied one left here
    // would become a surplus run.
    if (m_runs.back()->empty()) m_runs.pop_back();
    m_size = *found;
    for (auto& document : after) append(std::move(document));
    reindex();
}

CollectionRef WorkspaceRecords::operator[](std::string_view kind) const
{
    const auto it = kinds.find(kind);
    // Null means the kind is not loaded; a loaded kind without records gives a collection of size
    // 0.
    return it == kinds.end() ? nullptr : it->second;
}

namespace {

// Parsing grows each object and list as its members come (to twice what they need, at worst);
// a record kept for the life of the service keeps only what it holds.
void compact(Json& value)
{
    if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        members.shrink_to_fit();
        for (auto& member : members) compact(member.second);
    } else if (value.is_array()) {
        auto& items = value.get_ref<Json::array_t&>();
        items.shrink_to_fit();
        for (auto& item : items) compact(item);
    }
}

// The workspace's records to be changed into its next state: `base`'s, or none yet.
std::shared_ptr<WorkspaceRecords> nextRecords(const WorkspaceRecordsRef& base, std::string_view workspaceId)
{
    // The copy shares the collections by pointer, so a new state costs one map copy, and the state
    // already handed out is not touched.
    auto next = base ? std::make_shared<WorkspaceRecords>(*base) : std::make_shared<WorkspaceRecords>();
    next->workspaceId = workspaceId;
    return next;
}

Json parsedRecord(const std::string& text)
{
    auto value = Json::parse(text);
    compact(value);
    return value;
}

} // namespace

namespace {

std::shared_ptr<Collection> readKind(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    // The rows are found through the key's index and then read in the order added: sorting
    // the found rows themselves would copy every record's text into a sorter first.
    auto st = db.prepare("SELECT id, body, version, updated_at FROM documents WHERE rowid IN "
                         "(SELECT rowid FROM documents WHERE workspace_id = ?1 AND kind = ?2) ORDER BY rowid");
    st.bind(1, workspaceId).bind(2, kind);
    // Rows come one by one off the connection; their text is parsed on several threads meanwhile.
    struct Row
    {
        // The field order differs from the column order: version is column 2 and the update time
        // column 3, which is why the push below takes 3 before 2.
        std::string id, body, updatedAt;
        std::int64_t version;
    };
    ParallelMap<Row, DocumentRef> parsed([](Row& row) {
        return std::make_shared<const Document>(
            Document{std::move(row.id), parsedRecord(row.body), row.version, std::move(row.updatedAt)});
    });
    while (st.step()) parsed.push(Row{st.text(0), st.text(1), st.text(3), st.integer(2)});
    auto documents = parsed.finish();
    auto out = std::make_shared<Collection>();
    // put() builds the id index along the way. The result keeps mark 0 until stamp() is called on
    // it.
    for (auto& document : documents) out->put(std::move(document));
    return out;
}

} // namespace

CollectionRef readCollection(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    return readKind(db, workspaceId, kind);
}

// The counter is raised before its value is taken, so the first mark is 1 and 0 stays free for
// views the memory does not hold.
void RecordMemory::stamp(Collection& view) { view.m_revision = ++lastRevision; }

DocumentRef readDocument(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id)
{
    auto st = db.prepare("SELECT id, body, version, updated_at FROM documents "
                         "WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3");
    st.bind(1, workspaceId).bind(2, kind).bind(3, id);
    if (!st.step()) return nullptr;
    return std::make_shared<const Document>(Document{st.text(0), Json::parse(st.text(1)), st.integer(2), st.text(3)});
}

std::optional<std::string> readRevision(SqliteDb& db, std::string_view workspaceId)
{
    auto st = db.prepare("SELECT revision FROM workspaces WHERE id = ?1");
    st.bind(1, workspaceId);
    if (!st.step()) return std::nullopt;
    return std::to_string(st.integer(0));
}

WorkspaceRecordsRef RecordMemory::current(std::string_view workspaceId) const
{
    // The mutex covers just the lookup and the pointer copy. The caller's snapshot stays alive
    // through its shared pointer even after install() puts a newer one in place.
    std::lock_guard lock(m_mutex);
    const auto it = m_workspaces.find(workspaceId);
    return it == m_workspaces.end() ? nullptr : it->second;
}

void RecordMemory::install(const std::string& workspaceId, WorkspaceRecordsRef records)
{
    std::lock_guard lock(m_mutex);
    m_workspaces[workspaceId] = std::move(records);
}

bool RecordMemory::pendingFor(std::string_view workspaceId, std::string_view kind) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Change& change) {
        return change.what != Change::What::revision && change.workspaceId == workspaceId && change.kind == kind;
    });
}

bool RecordMemory::holds(std::string_view workspaceId, std::string_view kind) const
{
    const auto records = current(workspaceId);
    return records && records->kinds.count(kind);
}

void RecordMemory::load(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    // What this write changed is not committed: such a read is answered but never kept.
    if (!kind.empty() && pendingFor(workspaceId, kind)) return;
    // From here to install() the whole workspace state is read, copied and replaced. The store's
    // lock must be held throughout, or a commit in between would be overwritten.
    const auto base = current(workspaceId);
    auto next = nextRecords(base, workspaceId);
    if (kind.empty()) {
        if (next->revision) return;
        next->revision = readRevision(db, workspaceId);
        if (!next->revision) return; // no such workspace (yet): asked again next time
    } else {
        // Another thread may have loaded the kind while this one waited for the lock, so it is not
        // read twice.
        if (next->kinds.count(kind)) return;
        auto read = readKind(db, workspaceId, kind);
        stamp(*read);
        // Reading a kind frees as much as it keeps (each record's text): give it back. A kind of a
        // few records freed next to nothing, and trimming a large memory costs more than that.
        if (read->size() >= kTrimAfter) malloc_trim(0);
        next->kinds.emplace(std::string(kind), std::move(read));
    }
    install(std::string(workspaceId), std::move(next));
}

WorkspaceRecordsRef RecordMemory::state(std::string_view workspaceId, std::initializer_list<std::string_view> kinds)
{
    // The state built here is for this caller alone. Installing it would show uncommitted changes
    // to other threads.
    if (auto* db = t_lockedDb) {
        auto out = std::make_shared<WorkspaceRecords>();
        out->workspaceId = workspaceId;
        out->revision = revision(*db, workspaceId);
        for (const auto kind : kinds) out->kinds.emplace(std::string(kind), collection(*db, workspaceId, kind));
        return out;
    }
    const auto complete = [&](const WorkspaceRecordsRef& records) {
        return records && records->revision &&
               std::all_of(kinds.begin(), kinds.end(), [&](std::string_view kind) { return records->kinds.count(kind); });
    };
    if (auto records = current(workspaceId); complete(records)) return records;
    if (!t_reading) {
        waitForWarmUp(workspaceId);
        // The warm-up may have ended without keeping what is needed, so the state is checked again
        // and the load below remains as the fallback.
        if (auto records = current(workspaceId); complete(records)) return records;
    }
    // Revision and kinds are loaded under one hold of the lock, so no commit can fall between
    // them.
    m_locked([&](SqliteDb& db) {
        load(db, workspaceId, {});
        for (const auto kind : kinds) load(db, workspaceId, kind);
    });
    auto records = current(workspaceId);
    if (complete(records)) return records;
    // A workspace that does not exist: nothing to keep.
    auto empty = std::make_shared<WorkspaceRecords>();
    empty->workspaceId = workspaceId;
    empty->revision = "0";
    // Fills in an empty collection where none is loaded, so the caller does not get null for a
    // kind it asked for.
    for (const auto kind : kinds)
        empty->kinds.emplace(std::string(kind), records && (*records)[kind] ? (*records)[kind]
                                                                           : std::make_shared<const Collection>());
    return empty;
}

CollectionRef RecordMemory::collection(std::string_view workspaceId, std::string_view kind)
{
    return (*state(workspaceId, {kind}))[kind];
}

std::string RecordMemory::revision(std::string_view workspaceId)
{
    return state(workspaceId, {})->revision.value_or("0");
}

CollectionRef RecordMemory::collection(SqliteDb& db, std::string_view workspaceId, std::string_view kind)
{
    const bool pending = pendingFor(workspaceId, kind);
    auto base = current(workspaceId);
    CollectionRef committed = base ? (*base)[kind] : nullptr;
    if (!committed) {
        // The write's own connection already sees its changes, so the database gives the full
        // answer. load() would turn this kind away while changes to it are pending.
        if (pending) return readCollection(db, workspaceId, kind);
        load(db, workspaceId, kind);
        committed = (*current(workspaceId))[kind];
    }
    if (!pending) return committed;
    auto mine = std::make_shared<Collection>(*committed);
    mine->m_revision = 0; // not committed yet: it may roll back
    // Replayed in the order written, so a record stored and then removed ends up absent, and one
    // removed and then stored ends up at the end.
    for (const auto& change : m_pending) {
        if (change.workspaceId != workspaceId || change.kind != kind) continue;
        if (change.what == Change::What::stored) mine->put(change.document);
        else if (change.what == Change::What::removed) mine->remove(change.id);
    }
    return mine;
}

DocumentRef RecordMemory::find(SqliteDb& db, std::string_view workspaceId, std::string_view kind, std::string_view id)
{
    // Searched from the newest change back, so the last thing the write did to the record decides.
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if (it->workspaceId != workspaceId || it->kind != kind) continue;
        // stored() folds repeated touched entries into one, so the id in such an entry does not
        // tell which records changed; the database answers whatever id is asked for.
        if (it->what == Change::What::touched) return readDocument(db, workspaceId, kind, id);
        if (it->id == id) return it->what == Change::What::stored ? it->document : nullptr;
    }
    const auto base = current(workspaceId);
    if (const auto committed = base ? (*base)[kind] : nullptr) return committed->find(id);
    load(db, workspaceId, kind);
    return (*current(workspaceId))[kind]->find(id);
}

std::string RecordMemory::revision(SqliteDb& db, std::string_view workspaceId)
{
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
        if (it->workspaceId == workspaceId && it->what == Change::What::revision) return it->revision;
    if (const auto base = current(workspaceId); base && base->revision) return *base->revision;
    load(db, workspaceId, {});
    const auto base = current(workspaceId);
    return base && base->revision ? *base->revision : readRevision(db, workspaceId).value_or("0");
}

// A kind not in memory stays out of it until this write ends (loads wait for the lock the
// write holds), so its records need not be held meanwhile: a big import stays small.
void RecordMemory::stored(std::string_view workspaceId, std::string_view kind, DocumentRef document)
{
    const auto what = holds(workspaceId, kind) ? Change::What::stored : Change::What::touched;
    // Storing 10,000 records in a row of a kind not in memory leaves one entry. A rollback to a
    // later mark keeps that entry, which at worst causes a database read.
    if (what == Change::What::touched && !m_pending.empty() && m_pending.back().what == what &&
        m_pending.back().workspaceId == workspaceId && m_pending.back().kind == kind)
        return;
    // Copied before the document is moved into the change.
    const auto id = document->id;
    m_pending.push_back(Change{what, std::string(workspaceId), std::string(kind), id,
                               what == Change::What::stored ? std::move(document) : nullptr, {}});
}

void RecordMemory::removed(std::string_view workspaceId, std::string_view kind, std::string_view id)
{
    const auto what = holds(workspaceId, kind) ? Change::What::removed : Change::What::touched;
    m_pending.push_back(Change{what, std::string(workspaceId), std::string(kind), std::string(id), nullptr, {}});
}

void RecordMemory::revisionMoved(std::string_view workspaceId, std::string revision)
{
    m_pending.push_back(Change{Change::What::revision, std::string(workspaceId), {}, {}, nullptr, std::move(revision)});
}

void RecordMemory::forgetAll()
{
    // Raising the count makes marks taken earlier fail in keep(), so a warm-up that began before
    // this cannot bring old records back.
    ++m_forgotten;
    std::lock_guard lock(m_mutex);
    m_workspaces.clear();
}

RecordMemory::Mark RecordMemory::markOf(std::string_view workspaceId) const
{
    const auto it = m_writes.find(workspaceId);
    return Mark{m_forgotten, it == m_writes.end() ? 0 : it->second};
}

bool RecordMemory::keep(std::string_view workspaceId, const Mark& mark, std::string revision,
                        std::vector<std::pair<std::string, CollectionRef>> kinds)
{
    if (markOf(workspaceId) != mark) return false;
    const auto base = current(workspaceId);
    auto next = nextRecords(base, workspaceId);
    // A revision already in memory is left alone: the marks match, so no write has committed since
    // the read began.
    if (!next->revision) next->revision = std::move(revision);
    for (auto& [kind, collection] : kinds) {
        if (next->kinds.count(kind) || !collection) continue;
        // The collection passed in is const and may be shared, so a copy takes the mark; its runs
        // and buckets stay shared.
        auto held = std::make_shared<Collection>(*collection);
        stamp(*held);
        next->kinds.emplace(std::move(kind), std::move(held));
    }
    install(std::string(workspaceId), std::move(next));
    return true;
}

void RecordMemory::warming(std::string_view workspaceId, bool underWay)
{
    {
        std::lock_guard lock(m_mutex);
        if (underWay) m_warming.emplace(workspaceId);
        else if (const auto it = m_warming.find(workspaceId); it != m_warming.end()) m_warming.erase(it);
    }
    // Notified after the mutex is released, so a woken thread can take it at once. Waiters have no
    // time limit, so a warm-up that fails must also end with a call with underWay false.
    if (!underWay) m_warmed.notify_all();
}

void RecordMemory::waitForWarmUp(std::string_view workspaceId)
{
    std::unique_lock lock(m_mutex);
    m_warmed.wait(lock, [&] { return !m_warming.count(workspaceId); });
}

void RecordMemory::rolledBack(std::size_t mark)
{
    // `mark` is the queue's length when it was taken: with 5 changes and mark 3, the first 3 stay
    // and the last 2 are dropped.
    if (mark < m_pending.size()) m_pending.resize(mark);
}

void RecordMemory::committed()
{
    // The queue is emptied before the changes are applied, so the next write starts with none of
    // them.
    const auto changes = std::move(m_pending);
    m_pending.clear();
    std::vector<std::string> workspaces;
    for (const auto& change : changes)
        if (std::find(workspaces.begin(), workspaces.end(), change.workspaceId) == workspaces.end())
            workspaces.push_back(change.workspaceId);
    for (const auto& workspaceId : workspaces) {
        // Counted once per commit and before anything that may throw, so keep() refuses records
        // read before this write even when applying it fails.
        ++m_writes[workspaceId];
        try {
            const auto base = current(workspaceId);
            auto next = nextRecords(base, workspaceId);
            // One copy per changed kind, made at its first change and stamped once, however many
            // records the write changed.
            std::map<std::string, std::shared_ptr<Collection>, std::less<>> copies;
            for (const auto& change : changes) {
                if (change.workspaceId != workspaceId) continue;
                if (change.what == Change::What::revision) {
                    next->revision = change.revision;
                    continue;
                }
                if (change.what == Change::What::touched) continue;
                // A kind never loaded is read in full, this write included, when first asked for.
                const auto loaded = next->kinds.find(change.kind);
                if (loaded == next->kinds.end()) continue;
                auto& copy = copies[change.kind];
                if (!copy) {
                    copy = std::make_shared<Collection>(*loaded->second);
                    stamp(*copy);
                }
                if (change.what == Change::What::stored) copy->put(change.document);
                else copy->remove(change.id);
            }
            // The changed kinds and the new revision go out in a single install, so a reader sees
            // the whole write or none of it.
            for (auto& [kind, copy] : copies) next->kinds[kind] = std::move(copy);
            install(workspaceId, std::move(next));
        } catch (...) {
            // The write is on disk; a memory that could not follow it is read again.
            std::lock_guard lock(m_mutex);
            m_workspaces.erase(workspaceId);
        }
    }
}
