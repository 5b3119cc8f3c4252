#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The user's own business; the demo business is a workspace of its own
// beside it, with its own accounts, records and sessions.
inline constexpr auto kOwnWorkspaceId = "ws-main";
inline constexpr auto kDemoWorkspaceId = "ws-kesarbagh";

struct WorkspaceRow
{
    std::string id;
    std::string name;
    bool demo = false;
};

struct UserRow
{
    std::string id;
    std::string workspaceId;
    std::string name;
    std::string email;
    std::string username;
    std::string role;
    std::string password; // stored hash form, empty when no usable password
    Json grants = Json::object();
    bool demoLogin = false;
    bool active = true; // a suspended teammate cannot sign in or use a session
};

inline constexpr std::int64_t kSessionSeconds = 30LL * 24 * 3600;

void insertWorkspace(SqliteDb& db, const WorkspaceRow& workspace);
[[nodiscard]] std::optional<WorkspaceRow> findWorkspace(SqliteDb& db, std::string_view id);

void insertUser(SqliteDb& db, const UserRow& user);
[[nodiscard]] std::optional<UserRow> findUser(SqliteDb& db, std::string_view id);
// By e-mail address or user name, letter case ignored, in a workspace named
// `workspaceName` when one is given; an own workspace's account before a demo one's.
[[nodiscard]] std::optional<UserRow> findUserByLogin(SqliteDb& db, std::string_view identity,
                                                     std::string_view workspaceName = {});
// The same, among one workspace's accounts only.
[[nodiscard]] std::optional<UserRow> findUserByLoginIn(SqliteDb& db, std::string_view workspaceId,
                                                       std::string_view identity);
[[nodiscard]] std::optional<UserRow> findDemoUser(SqliteDb& db);
[[nodiscard]] bool hasOwner(SqliteDb& db, std::string_view workspaceId);
// Everyone of a workspace, in the order they joined.
[[nodiscard]] std::vector<UserRow> listUsers(SqliteDb& db, std::string_view workspaceId);
void setUserPassword(SqliteDb& db, std::string_view userId, std::string_view storedHash);
// What the owner sets of a teammate: whether they may sign in and their explicit grants.
void setUserAccess(SqliteDb& db, std::string_view userId, bool active, const Json& grants);
// Name, e-mail address and user name as one change.
void setUserIdentity(SqliteDb& db, std::string_view userId, std::string_view name, std::string_view email,
                     std::string_view username);

// The one-time code that claims a shared service's own workspace: three groups of four
// letters and digits without look-alikes (60 bits), from the secure generator.
[[nodiscard]] std::string newClaimCode();
// What a claim code is kept and compared as: the SHA-256 of its letters, read the way people
// type them (any case, spaces and dashes ignored, O for zero, I and L for one). Empty when
// `typed` cannot be a claim code.
[[nodiscard]] std::string claimCodeKey(std::string_view typed);

// Sessions are kept by the SHA-256 of their token, so the database holds no usable token.
// Expired sessions are pruned on every insert; `keep` bounds how many sessions
// the user holds at once (0: no bound), the oldest going first.
void insertSession(SqliteDb& db, std::string_view token, std::string_view userId,
                   std::int64_t lifetimeSeconds = kSessionSeconds, int keep = 0);
[[nodiscard]] std::optional<UserRow> sessionUser(SqliteDb& db, std::string_view token);
void deleteSession(SqliteDb& db, std::string_view token);
// Ends every session of the user but the one of `keepToken` (none kept when empty).
void endSessions(SqliteDb& db, std::string_view userId, std::string_view keepToken = {});

// A user's stored preference (JSON text), none when never stored.
[[nodiscard]] std::optional<Json> preference(SqliteDb& db, std::string_view userId, std::string_view key);
void setPreference(SqliteDb& db, std::string_view userId, std::string_view key, const Json& value);
