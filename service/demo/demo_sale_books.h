#pragma once

#include "storage/sqlite_db.h"

#include <string>

// A year of the demo's dispatches: vouchers over several books and parties, some pulled from the
// accepted orders (which are then partly dispatched or fulfilled), every Tally state among them,
// saved the way the service saves them, so stock and orders agree with the vouchers. Adds nothing
// to a workspace that has vouchers already.
void seedDemoSaleBooks(SqliteDb& db, const std::string& workspaceId, const std::string& today);
