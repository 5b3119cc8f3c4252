#pragma once

#include "storage/sqlite_db.h"

#include <string>

// The demo owner's saved conversation with the assistant: the morning's follow-up question and
// the assistant's own answer to it, read off the demo's customers. Seeded once, while the owner
// has no conversation.
void seedDemoAssistant(SqliteDb& db, const std::string& workspaceId, const std::string& userId,
                       const std::string& today);
