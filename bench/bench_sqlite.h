#pragma once

#include <sqlite3.h>

#include <QString>

#include <stdexcept>
#include <string>

namespace bench {

// Runs `sql` on the workspace database behind the stand-in, as a bigger workspace would have it;
// throws with `what` and SQLite's message when it fails.
inline void writeBehindService(const QString& dataRoot, const std::string& sql, const std::string& what)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("the workspace database did not open");
    }
    sqlite3_busy_timeout(db, 60000);
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (code != SQLITE_OK) throw std::runtime_error(what + " failed: " + message);
}

}  // namespace bench
