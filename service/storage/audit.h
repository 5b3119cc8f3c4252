#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The workspace's activity log: the owner's employee activity page and Settings read it.
// Entries are a log, not workspace records: writing one does not move the revision.

// What some entries carry beside the record's name.
struct AuditExtra
{
    std::optional<std::int64_t> itemCount;
    std::string phoneLabel;
};

void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail = {}, std::string_view at = {});
void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail, std::string_view at, const AuditExtra& extra);

// The category an action key belongs to: customers, catalogue, sharing, quotes_orders, tally,
// whatsapp, ai, team, quarn or workspace.
[[nodiscard]] std::string_view auditCategory(std::string_view action);
[[nodiscard]] bool isAuditCategory(std::string_view category);

// Adds what older data roots lack (columns, categories of old entries, the renamed keys) and the indexes.
void prepareAuditLog(SqliteDb& db);

// Latest recorded first: {id, action, category, detail, actor, actor_id, created_at}.
[[nodiscard]] Json auditEntries(SqliteDb& db, std::string_view workspaceId, int limit);

// One page of the employee activity log; empty texts filter nothing.
struct ActivityQuery
{
    std::string employee;
    std::string action;
    std::string category;
    std::string text;
    std::string from; // yyyy-mm-dd, first day
    std::string to;   // yyyy-mm-dd, last day
    int page = 0;
};
inline constexpr int kActivityPageSize = 100;
// {items, employeeTotals, employees, actionTypes, total}.
[[nodiscard]] Json activityPage(SqliteDb& db, std::string_view workspaceId, const ActivityQuery& query);
