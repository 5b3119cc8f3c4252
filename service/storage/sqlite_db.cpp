/*
 * Wraps the SQLite C interface so that a failed call becomes a SqliteError and handles are
 * released by destructors. A connection prepares statements, which bind values, step through rows
 * and copy the columns out as owned strings. Transactions run on the same connection: the
 * outermost one is a real BEGIN, one opened inside it is a savepoint. The connection's listener is
 * asked for a mark before a transaction begins and is told afterwards how it ended, which keeps
 * records held in memory in line with the database.
 */
#include "storage/sqlite_db.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {

// Takes the message from the connection's last error, so call it before anything else runs on
// `db`.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

SqliteDb::SqliteDb(const std::string& file, Mode mode)
{
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The text belongs to the connection, so it is copied before the close.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // SQLite can hand back a handle even when opening fails, and a constructor that throws
        // never reaches the destructor.
        sqlite3_close(m_db);
        throw SqliteError("Could not open the workspace database: " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // Opened for writing all the same: a connection opened read-only cannot always
    // take part in the write-ahead log's shared memory.
    if (mode == Mode::readOnly) {
        exec("PRAGMA query_only=1");
        return;
    }
    exec("PRAGMA journal_mode=WAL");
    // Each commit waits for the log to reach the disk, so an acknowledged write outlives a
    // power cut too, not only a killed process (about 0.3 ms a write here).
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

SqliteDb::~SqliteDb() { sqlite3_close(m_db); }

void SqliteDb::setCommitsSynced(bool synced) noexcept
{
    // Outside a transaction this pragma does not fail.
    sqlite3_exec(m_db, synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void SqliteDb::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown failure";
        sqlite3_free(error);
        throw SqliteError("Workspace database failure: " + message);
    }
}

SqliteStatement SqliteDb::prepare(const char* sql) { return SqliteStatement(m_db, sql); }

std::int64_t SqliteDb::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int SqliteDb::changes() const { return sqlite3_changes(m_db); }

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail(db, "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Finalizing a null statement does nothing, so the emptied source can be destroyed normally.
    other.m_stmt = nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's view may end before
    // `step`.
    if (sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) fail(m_db, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(m_stmt, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) fail(m_db, "bind");
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(m_db, "step");
}

std::string SqliteStatement::text(int column) const
{
    const auto* p = sqlite3_column_text(m_stmt, column);
    // The length is asked after the text, since fetching the text may convert the value; using it
    // also keeps embedded zero bytes.
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(m_stmt, column)))
             : std::string();
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string SqliteStatement::blob(int column) const
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

SqliteTransaction::SqliteTransaction(SqliteDb& db, Intent intent)
    : m_db(db), m_nested(!sqlite3_get_autocommit(db.handle()))
{
    if (m_db.m_listener) m_mark = m_db.m_listener->mark();
    if (m_nested) {
        m_db.exec("SAVEPOINT nested");
        return;
    }
    // IMMEDIATE takes the write lock up front, so waiting for another writer happens here and not
    // halfway through, when a read would have to be upgraded.
    m_db.exec(intent == Intent::read ? "BEGIN" : "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_done) return;
    try {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        m_db.exec(m_nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
    } catch (...) {
    }
    if (m_db.m_listener) m_db.m_listener->rolledBack(m_mark);
}

void SqliteTransaction::commit()
{
    // If this throws, `m_done` stays false and the destructor rolls back.
    m_db.exec(m_nested ? "RELEASE nested" : "COMMIT");
    m_done = true;
    // A released savepoint can still be undone by the transaction around it, so the listener hears
    // only of the outermost commit.
    if (!m_nested && m_db.m_listener) m_db.m_listener->committed();
}
