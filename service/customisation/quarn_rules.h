#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <string_view>

class Store;

// The studio's save-time rules, applied where a record is saved: the record as it will be stored
// (or the body as sent, for orders and quotations) against the workspace's enabled rules of
// `trigger` ("before_customer_save", "before_article_save", "before_quote_save",
// "before_order_save"). A require_field rule whose field is blank and a block rule refuse with 422
// and the rule's message; a max_discount rule lowers `discountBps` to its cap. Returns the record.
[[nodiscard]] Json quarnChecked(const Json& state, std::string_view trigger, Json record);
// Inside a write, with the state as that write sees it.
[[nodiscard]] Json quarnChecked(SqliteDb& db, const std::string& workspaceId, std::string_view trigger, Json record);
// Outside a write, with the committed state; with `within`, the record is the body's object of that
// name (an order form's `form`).
[[nodiscard]] Json quarnChecked(Store& store, const std::string& workspaceId, std::string_view trigger, Json record,
                                const char* within = nullptr);
