#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <cstdint>
#include <string_view>

// A teammate's access as the owner edits it: the action catalogue, the explicit grants, whether
// the account is active, the revision that moves on every change of these, and the changes
// themselves, oldest first, the last kAccessHistory of them kept. Revision and history are one
// document per teammate; the grants and the switch stay on the account.
inline constexpr std::size_t kAccessHistory = 50;

[[nodiscard]] Json staffAccessRecord(SqliteDb& db, const UserRow& member);
// 0 before the first change.
[[nodiscard]] std::int64_t accessRevision(SqliteDb& db, const UserRow& member);
// Notes `member` as it now stands (active, grants) as the next revision, changed at `at`
// (ISO date-time with milliseconds); returns that revision.
std::int64_t recordAccessChange(SqliteDb& db, const UserRow& member, std::string_view at);
