#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <vector>

// Who does what in the demo team, by account id.
struct DemoTeam
{
    const char* owner;
    const char* sales;
    const char* trainee;
    const char* dispatch;
    const char* former;
};

// A year of the demo team's work in the activity log, up to yesterday: customers added and
// followed up, articles, shares, quotations, order forms, sale books, Tally and customisation.
// Seeded once per data root.
void seedDemoActivity(SqliteDb& db, const std::string& workspaceId, const std::string& today, const DemoTeam& team,
                      const std::vector<Json>& customers, const std::vector<Json>& articles);
