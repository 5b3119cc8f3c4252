#pragma once

#include "storage/sqlite_db.h"

#include <string>

// The contact import as a demo workspace shows it: the simulated Google account connected and read
// once, an address book CSV uploaded before, and a few of their contacts imported earlier, so the
// preview shows linked, matching, conflicting and new contacts. Adds nothing once the workspace
// has import records.
void seedDemoContacts(SqliteDb& db, const std::string& workspaceId, const std::string& today);
