#pragma once

#include "storage/sqlite_db.h"

#include <string>

// The demo's customisation: a few custom fields, quick macros and rules of the owner's own, and one
// sealed sample pack. The pack is signed at seeding with a key made for it alone and installed
// through the same check as any other; the key is not kept. Seeded once, while the workspace has
// no customisation.
void seedDemoQuarn(SqliteDb& db, const std::string& workspaceId);
