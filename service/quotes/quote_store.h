#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "quotes/quotes.h"
#include "storage/sqlite_db.h"

#include <string>
#include <vector>

// A new quotation, priced from `customer` and `articles` (one a line, in line order) and
// stored with `extra` fields beside the priced ones; numbered inside the write, so two saves
// never share a number. Moves the revision and records it in the activity log. Returns the record.
Json saveNewQuote(SqliteDb& db, const UserRow& user, const QuoteRequest& request, const Json& customer,
                  const std::vector<Json>& articles, const std::string& today, const Json& extra = Json::object());
