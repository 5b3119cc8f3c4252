#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <string>
#include <vector>

// Runs one changing statement with text parameters (?1, ?2, …) on a stand-in's workspace
// database, for fixtures no route makes (a teammate's own rights, a suspension). SQLite
// locks the file between this connection and the running service, and the service reads
// a session's user afresh on every request. True when exactly one row changed.
// Header only: a test that includes it links SQLite itself.
inline bool changeStandInDatabase(const QString& dataRoot, const char* sql, const QStringList& values)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < values.size(); ++i)
        ok = sqlite3_bind_text(st, i + 1, values[i].toUtf8().constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// Gives the seeded account `username` the right `key` beside the rights it holds already.
inline bool grantStandInRight(const QString& dataRoot, const QString& username, const QString& key)
{
    return changeStandInDatabase(dataRoot,
                                 "UPDATE users SET grants = json_set(coalesce(nullif(grants, ''), '{}'), "
                                 "'$.\"' || ?2 || '\"', json('true')) WHERE username = ?1",
                                 {username, key});
}

// One number a query reads from a stand-in's workspace database (through its write-ahead
// log), -1 when it cannot be read.
inline qint64 readStandInNumber(const QString& dataRoot, const char* sql)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    qint64 value = -1;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// A record of the demo workspace: its id and its body as the database holds them.
struct StandInRecord
{
    std::string id;
    Json body;
};

// The records of one kind of the demo workspace as its database holds them (through its
// write-ahead log), in the order added.
inline std::vector<StandInRecord> standInRecords(const QString& dataRoot, const char* kind)
{
    std::vector<StandInRecord> rows;
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id, body FROM documents WHERE workspace_id = 'ws-kesarbagh' AND kind = ?1 ORDER BY rowid",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                Json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}
