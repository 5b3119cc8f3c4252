#pragma once

#include "storage/sqlite_db.h"

#include <string>

// The demo teammates' access as the owner shaped it: a trainee kept from photos and stock, a
// dispatch hand kept from customers and quotations, a former salesman suspended, each with the
// two changes that made it. Adds nothing to a teammate whose access has changes already.
void seedDemoStaffAccess(SqliteDb& db, const std::string& today);
