/*
 * Opens the workspace database, brings its schema up to date and hands out its connections: one
 * for writing, guarded by a mutex, and a small pool for reading. Writes pass through the single
 * connection, whose listener is the record memory, so the memory follows each commit and rollback.
 * Commits by other connections are noticed through SQLite's data version, which makes the memory
 * forget what it holds. Warming reads collections on a pooled connection and keeps them only if
 * the memory accepts the mark taken when the read began. The remaining functions handle the
 * key/value facts, workspace revisions and the time stamps that order writes.
 */
#include "storage/store.h"

#include "storage/audit.h"

#include "common/parallel_for.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kDatabaseFile = "workspace.sqlite3";
// Reads are short (a session, a preference): a few connections serve every request thread.
constexpr int kReaders = 4;

// Generic on purpose: later collections (articles, customers, orders…) are
// rows of `documents` by kind, so growing the service rarely needs a migration.
constexpr auto kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workspaces (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  demo INTEGER NOT NULL DEFAULT 0,
  revision INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id),
  name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  username TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL,
  password TEXT NOT NULL DEFAULT '',
  grants TEXT NOT NULL DEFAULT '{}',
  demo_login INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL
);
-- An e-mail address or user name signs in to one account per workspace: the same
-- person may own their business and try the demo one under one address. Older data
-- roots held them unique across workspaces.
DROP INDEX IF EXISTS users_email;
DROP INDEX IF EXISTS users_username;
CREATE UNIQUE INDEX IF NOT EXISTS users_workspace_email ON users(workspace_id, lower(email)) WHERE email <> '';
CREATE UNIQUE INDEX IF NOT EXISTS users_workspace_username ON users(workspace_id, lower(username))
  WHERE username <> '';
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS preferences (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, key)
);
CREATE TABLE IF NOT EXISTS documents (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id),
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  body TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (workspace_id, kind, id)
);
CREATE TABLE IF NOT EXISTS photos (
  workspace_id TEXT NOT NULL REFERENCES workspaces(id),
  item_id TEXT NOT NULL,
  photo_id TEXT NOT NULL,
  version TEXT NOT NULL,
  mime TEXT NOT NULL,
  bytes BLOB NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (workspace_id, item_id, photo_id)
);
CREATE TABLE IF NOT EXISTS audit (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  workspace_id TEXT NOT NULL REFERENCES workspaces(id),
  user_id TEXT NOT NULL DEFAULT '',
  actor TEXT NOT NULL DEFAULT '',
  action TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS replays (
  workspace_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  request_id TEXT NOT NULL,
  status INTEGER NOT NULL,
  answer TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (workspace_id, user_id, scope, request_id)
);
CREATE INDEX IF NOT EXISTS replays_created ON replays(created_at);
)sql";

// Data roots made before a column existed get it added in place.
void addMissingColumns(SqliteDb& db)
{
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a new column has to be
    // looked for and added here.
    auto st = db.prepare("SELECT 1 FROM pragma_table_info('users') WHERE name = 'active'");
    if (!st.step()) db.exec("ALTER TABLE users ADD COLUMN active INTEGER NOT NULL DEFAULT 1");
}

// The workspace is private to its user: the folder and the database with its
// journal files are closed to others, also in data roots made before.
std::string openFile(const std::string& dataRoot, bool& isNew)
{
    const auto folder = std::filesystem::path(dataRoot) / "data" / "postgres";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const auto file = folder / kDatabaseFile;
    // Asked before the open below, which creates the file and would make every data root look old.
    isNew = !std::filesystem::exists(file);
    // Made here with its mode, as SQLite gives its journal files the mode of the database.
    if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    // The empty suffix is the database itself. Files that do not exist yet just make chmod fail,
    // which is ignored.
    for (const auto* suffix : {"", "-wal", "-shm", "-journal"}) ::chmod((file.string() + suffix).c_str(), 0600);
    return file.string();
}

std::int64_t dataVersion(SqliteDb& db)
{
    auto st = db.prepare("PRAGMA data_version");
    return st.step() ? st.integer(0) : 0;
}

// Every request thread of the server would otherwise keep an arena of its own, each holding
// on to what its requests freed; as many as a load's threads, which would queue for fewer.
const bool g_fewArenas = [] { return mallopt(M_ARENA_MAX, int(kMaxWorkThreads)) == 1; }();

} // namespace

// Members are built in the order the class declares them: `m_new` before `m_file`, so that
// `openFile` can set it, then `m_db` from the finished path. Declaring `m_new` later would let its
// default overwrite the answer.
Store::Store(const std::string& dataRoot)
    : m_file(openFile(dataRoot, m_new)), m_db(m_file), m_records([this](const std::function<void(SqliteDb&)>& work) {
          // Work asked for from inside a write runs on the connection already held; locking the
          // mutex a second time on the same thread would be undefined.
          if (RecordMemory::t_lockedDb) return work(*RecordMemory::t_lockedDb);
          std::lock_guard lock(m_mutex);
          const LockedDb held(m_db);
          work(m_db);
      })
{
    m_db.exec(kSchema);
    addMissingColumns(m_db);
    prepareAuditLog(m_db);
    if (metaValue(m_db, "schema").empty()) setMetaValue(m_db, "schema", "1");
    // Set after the schema work, so those first writes are not reported to the memory.
    m_db.setRecords(&m_records);
    m_db.setListener(&m_records);
    // The starting point for `followOutsideWrites`; without it the first check would take any
    // version but 0 for an outside write.
    m_dataVersion = dataVersion(m_db);
    // Opened with the store, all of them: a read then never depends on opening the file again.
    for (int i = 0; i < kReaders; ++i) {
        m_readers.push_back(std::make_unique<SqliteDb>(m_file, SqliteDb::Mode::readOnly));
        // Readers get the records but no listener, which is how `recordMemoryOf` tells them from
        // the writer.
        m_readers.back()->setRecords(&m_records);
    }
}

// `m_records` is declared after `m_db` and so destroyed before it; the connection must not keep
// pointing at it.
Store::~Store() { m_db.setListener(nullptr); }

void Store::followOutsideWrites()
{
    // Moves only for commits of other connections: this one's own writes leave it.
    const auto version = dataVersion(m_db);
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    m_records.forgetAll();
}

void Store::noticeOutsideWrites()
{
    // When the lock is taken, the check is skipped: a write makes the same check before it begins,
    // and the next request asks again.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock) followOutsideWrites();
}

bool Store::warm(std::string_view workspaceId, const std::vector<std::string>& kinds, const std::function<void()>& read)
{
    constexpr int kAttempts = 3;
    m_records.warming(workspaceId, true);
    // Ends the warming on every way out, exceptions included. It keeps only a view of the id, so
    // the caller's text must last for the whole call.
    struct Ended
    {
        RecordMemory& records;
        std::string_view workspaceId;
        ~Ended() { records.warming(workspaceId, false); }
    } ended{m_records, workspaceId};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        RecordMemory::Mark mark;
        std::optional<std::string> revision;
        std::vector<std::pair<std::string, CollectionRef>> loaded;
        {
            // Declared before the transaction, so the transaction ends before the connection goes
            // back to the pool.
            const Reader reader(*this);
            SqliteTransaction transaction(reader.db(), SqliteTransaction::Intent::read);
            std::vector<std::string> missing;
            {
                // Only finding the missing kinds, the mark and the revision happen under the lock;
                // the long read of the collections comes after it is released.
                std::lock_guard lock(m_mutex);
                followOutsideWrites();
                mark = m_records.markOf(workspaceId);
                for (const auto& kind : kinds)
                    if (!m_records.holds(workspaceId, kind)) missing.push_back(kind);
                // The read sees the database as of its first statement: made here, where no write
                // can commit, it sees exactly what the memory has followed up to `mark`.
                revision = readRevision(reader.db(), workspaceId);
            }
            // No revision means there is no such workspace row, so there is nothing to warm.
            if (!revision) return false;
            if (missing.empty()) return true;
            for (const auto& kind : missing) loaded.emplace_back(kind, readCollection(reader.db(), workspaceId, kind));
            transaction.commit();
        }
        // Runs with neither the lock nor a pooled connection held, so it may take its time without
        // holding up others.
        if (read) read();
        bool kept = false;
        {
            std::lock_guard lock(m_mutex);
            // Another program may have committed during the read; the memory has to hear of it
            // before it judges the mark.
            followOutsideWrites();
            kept = m_records.keep(workspaceId, mark, std::move(*revision), std::move(loaded));
        }
        // Reading frees as much as it keeps (each record's text): give it back.
        malloc_trim(0);
        if (kept) return true;
    }
    return false;
}

Store::Reader::Reader(Store& store) : m_store(store)
{
    std::unique_lock lock(store.m_readersMutex);
    // Waits while all the readers are out. The condition is checked again on each wake, as another
    // thread may have taken the connection first.
    store.m_readerFree.wait(lock, [&] { return !store.m_readers.empty(); });
    m_db = std::move(store.m_readers.back());
    store.m_readers.pop_back();
    // The earlier value is remembered, so a reader made inside another one does not clear the flag
    // when it ends.
    m_wasReading = std::exchange(RecordMemory::t_reading, true);
}

Store::Reader::~Reader()
{
    RecordMemory::t_reading = m_wasReading;
    {
        std::lock_guard lock(m_store.m_readersMutex);
        m_store.m_readers.push_back(std::move(m_db));
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    m_store.m_readerFree.notify_one();
}

std::string metaValue(SqliteDb& db, std::string_view key)
{
    auto st = db.prepare("SELECT value FROM meta WHERE key = ?1");
    st.bind(1, key);
    return st.step() ? st.text(0) : std::string();
}

void setMetaValue(SqliteDb& db, std::string_view key, std::string_view value)
{
    auto st = db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    st.bind(1, key).bind(2, value).run();
}

void moveRevision(SqliteDb& db, std::string_view workspaceId)
{
    auto st = db.prepare("UPDATE workspaces SET revision = revision + 1, updated_at = ?2 WHERE id = ?1 RETURNING revision");
    st.bind(1, workspaceId).bind(2, nowStamp());
    // No row comes back for an unknown workspace, and then the memory is told nothing.
    if (!st.step()) return;
    const auto revision = std::to_string(st.integer(0));
    // Steps the statement to its end, since one left halfway stays active on the connection.
    while (st.step()) {
    }
    if (auto* memory = recordMemoryOf(db)) memory->revisionMoved(workspaceId, revision);
}

// The writing connection asks the memory that follows its own writes, a reader the committed
// records; a connection with neither reads the table, where a missing workspace counts as "0".
std::string workspaceRevision(SqliteDb& db, std::string_view workspaceId)
{
    if (auto* memory = recordMemoryOf(db)) return memory->revision(db, workspaceId);
    if (auto* memory = db.records()) return memory->revision(workspaceId);
    return readRevision(db, workspaceId).value_or("0");
}

RecordMemory* recordMemoryOf(SqliteDb& db) { return db.listener() ? db.records() : nullptr; }

namespace {

using Millis = std::chrono::milliseconds;


// "YYYY-MM-DDTHH:MM:SS" with an optional ".mmm", then "Z"; none for anything else.
std::optional<std::chrono::system_clock::time_point> parseStamp(std::string_view text)
{
    // Reads exactly `count` digits at `at`, and fails on a short text or any other character,
    // signs and spaces included: "07" gives 7, "+7" fails.
    const auto digits = [&](std::size_t at, std::size_t count, int& out) {
        if (at + count > text.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    std::tm utc{};
    int year = 0, month = 0, millis = 0;
    // The length is tested before any single character is indexed. The shortest form,
    // "2024-01-02T03:04:05Z", has 20 characters, with the "Z" at index 19.
    if (!digits(0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, utc.tm_mday) || text[10] != 'T' || !digits(11, 2, utc.tm_hour) || text[13] != ':' ||
        !digits(14, 2, utc.tm_min) || text[16] != ':' || !digits(17, 2, utc.tm_sec))
        return std::nullopt;
    std::size_t end = 19;
    if (text[end] == '.') {
        if (!digits(20, 3, millis)) return std::nullopt;
        // With a fraction such as ".250" in indexes 19 to 22, the "Z" must stand at 23 and the
        // text be 24 long.
        end = 23;
    }
    if (end + 1 != text.size() || text[end] != 'Z') return std::nullopt;
    // `std::tm` counts years from 1900 and months from 0, so 2024-01 becomes 124 and 0.
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + Millis(millis);
}

} // namespace

std::string stampOf(std::chrono::system_clock::time_point at)
{
    const auto seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(millis));
    return text;
}

std::string nowStamp() { return stampOf(std::chrono::system_clock::now()); }

std::string stampAfter(std::string_view previous)
{
    // Stamps carry whole milliseconds, so now is cut to them before comparing. Otherwise a now of
    // .2504 would count as later than a stamp of .250 and yet be written as the same .250.
    const auto now = std::chrono::floor<Millis>(std::chrono::system_clock::now());
    const auto last = parseStamp(previous);
    // An equal time also moves on: with a previous stamp of .250 and now at .250 or earlier, the
    // answer is .251. A text that does not parse simply gives now.
    return stampOf(last && *last >= now ? std::chrono::floor<Millis>(*last) + Millis(1) : now);
}
