#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement;
class RecordMemory;

// A failure of the database itself (not of what a request asked).
class SqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Told of a connection's transactions, so that what a write changed elsewhere (the
// records kept in memory) follows the database: kept on commit, dropped on rollback.
class TransactionListener
{
public:
    virtual ~TransactionListener() = default;
    // Where the changes of a transaction or savepoint about to begin start.
    [[nodiscard]] virtual std::size_t mark() = 0;
    // The changes since `mark` are undone in the database.
    virtual void rolledBack(std::size_t mark) = 0;
    // The outermost transaction is on disk.
    virtual void committed() = 0;
};

// One SQLite connection. Every statement is prepared and takes its values as
// bound parameters; SQL text is never built from input.
class SqliteDb
{
public:
    enum class Mode { readWrite, readOnly };
    explicit SqliteDb(const std::string& file, Mode mode = Mode::readWrite);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void exec(const char* sql);
    // Whether a commit waits for the log to reach the disk (set between transactions).
    void setCommitsSynced(bool synced) noexcept;
    [[nodiscard]] SqliteStatement prepare(const char* sql);
    [[nodiscard]] std::int64_t lastInsertId() const;
    [[nodiscard]] int changes() const;
    [[nodiscard]] sqlite3* handle() const { return m_db; }

    void setListener(TransactionListener* listener) { m_listener = listener; }
    [[nodiscard]] TransactionListener* listener() const { return m_listener; }
    // The records kept in memory that records are read from on this connection.
    void setRecords(RecordMemory* records) { m_records = records; }
    [[nodiscard]] RecordMemory* records() const { return m_records; }

private:
    friend class SqliteTransaction;
    sqlite3* m_db = nullptr;
    TransactionListener* m_listener = nullptr;
    RecordMemory* m_records = nullptr;
};

class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    SqliteStatement& bindBlob(int index, std::string_view bytes);
    SqliteStatement& bindNull(int index);

    // True while a row is available.
    bool step();
    void run() { step(); }

    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::string blob(int column) const;
    [[nodiscard]] bool isNull(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// Commits on `commit()`, rolls back when left without it. Inside another
// transaction it is a savepoint, so a step that keeps its own writes together
// still joins the write it is part of.
class SqliteTransaction
{
public:
    // A read takes no write lock, so it may run beside the one that writes.
    enum class Intent { write, read };
    explicit SqliteTransaction(SqliteDb& db, Intent intent = Intent::write);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDb& m_db;
    bool m_nested = false;
    bool m_done = false;
    std::size_t m_mark = 0;
};
