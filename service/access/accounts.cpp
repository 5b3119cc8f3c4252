/*
 * Stores and looks up workspaces, users, sessions and preferences in SQLite, and makes the claim
 * codes people type in. User queries share one column list and one row reader, so a change to
 * either must be made in both. Session tokens and claim codes are turned into SHA-256 hex keys;
 * the sessions table holds the key, not the token. Lookups return nullopt when no row matches,
 * while updates and deletes for an unknown id change nothing and report nothing.
 */
#include "access/accounts.h"

#include "access/secure_random.h"
#include "access/sha256.h"
#include "storage/store.h"

#include <cctype>
#include <chrono>

namespace {

// 32 symbols: no I, L, O or U, so nothing reads as another symbol.
constexpr std::string_view kClaimAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Twelve symbols of 5 bits each give a code 60 bits.
constexpr std::size_t kClaimGroups = 3;
constexpr std::size_t kClaimGroupLength = 4;
// Longer than any typing of a code, spaces and all; refused before it is read.
constexpr std::size_t kLongestTypedClaim = 64;

// readUser reads these columns by position, so their order is part of the contract. The trailing
// space lets a WHERE or JOIN be appended directly.
constexpr auto kUserColumns =
    "id, workspace_id, name, email, username, role, password, grants, demo_login, active FROM users ";

UserRow readUser(const SqliteStatement& st)
{
    UserRow user;
    user.id = st.text(0);
    user.workspaceId = st.text(1);
    user.name = st.text(2);
    user.email = st.text(3);
    user.username = st.text(4);
    user.role = st.text(5);
    user.password = st.text(6);
    // Parsing with exceptions turned off yields a discarded value for malformed text. That, like
    // any JSON that isn't an object, becomes an empty object, so callers can look up grants by key
    // without checking the type.
    user.grants = Json::parse(st.text(7), nullptr, false);
    if (!user.grants.is_object()) user.grants = Json::object();
    user.demoLogin = st.integer(8) != 0;
    user.active = st.integer(9) != 0;
    return user;
}

std::optional<UserRow> firstUser(SqliteStatement& st)
{
    if (!st.step()) return std::nullopt;
    return readUser(st);
}

// The digest is unsalted and so the same every time, which lets a session be found by equality on
// token_hash.
std::string tokenKey(std::string_view token) { return toHex(sha256(token)); }

// Wall-clock time, because expiry times are stored and must still mean something after a restart;
// setting the system clock moves every expiry with it.
std::int64_t epochSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void insertWorkspace(SqliteDb& db, const WorkspaceRow& workspace)
{
    const auto now = nowStamp();
    auto st = db.prepare("INSERT INTO workspaces(id, name, demo, revision, created_at, updated_at) "
                         "VALUES(?1, ?2, ?3, 1, ?4, ?4)");
    st.bind(1, workspace.id).bind(2, workspace.name).bind(3, workspace.demo ? 1 : 0).bind(4, now).run();
}

std::optional<WorkspaceRow> findWorkspace(SqliteDb& db, std::string_view id)
{
    auto st = db.prepare("SELECT id, name, demo FROM workspaces WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return WorkspaceRow{st.text(0), st.text(1), st.integer(2) != 0};
}

// The version starts at 1 here, and each of the setUser functions below raises it by one.
void insertUser(SqliteDb& db, const UserRow& user)
{
    auto st = db.prepare("INSERT INTO users(id, workspace_id, name, email, username, role, password, grants, "
                         "demo_login, active, version, updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11)");
    st.bind(1, user.id).bind(2, user.workspaceId).bind(3, user.name).bind(4, user.email).bind(5, user.username);
    st.bind(6, user.role).bind(7, user.password).bind(8, user.grants.dump()).bind(9, user.demoLogin ? 1 : 0);
    st.bind(10, user.active ? 1 : 0).bind(11, nowStamp()).run();
}

std::optional<UserRow> findUser(SqliteDb& db, std::string_view id)
{
    auto st = db.prepare((std::string("SELECT ") + kUserColumns + "WHERE id = ?1").c_str());
    st.bind(1, id);
    return firstUser(st);
}

std::optional<UserRow> findUserByLogin(SqliteDb& db, std::string_view identity, std::string_view workspaceName)
{
    // Without this, an empty identity would match users whose email or username is stored empty.
    if (identity.empty()) return std::nullopt;
    // An empty workspaceName searches every workspace. When several users match, real workspaces
    // sort before demo ones, then ordinary users before demo logins, and the first row wins. The
    // subquery renames its columns because a plain id would be ambiguous between the two tables.
    // Inactive users are returned too, so the caller has to look at active.
    auto st = db.prepare((std::string("SELECT ") + kUserColumns
                          + "JOIN (SELECT id AS wid, demo AS wdemo FROM workspaces "
                            "WHERE ?2 = '' OR lower(name) = lower(?2)) ON wid = workspace_id "
                            "WHERE lower(email) = lower(?1) OR lower(username) = lower(?1) "
                            "ORDER BY wdemo, demo_login LIMIT 1")
                             .c_str());
    st.bind(1, identity).bind(2, workspaceName);
    return firstUser(st);
}

// Unlike findUserByLogin, this stays inside one workspace, so the same email in another workspace
// isn't found.
std::optional<UserRow> findUserByLoginIn(SqliteDb& db, std::string_view workspaceId, std::string_view identity)
{
    if (identity.empty()) return std::nullopt;
    auto st = db.prepare((std::string("SELECT ") + kUserColumns
                          + "WHERE workspace_id = ?2 AND (lower(email) = lower(?1) OR lower(username) = lower(?1)) "
                            "LIMIT 1")
                             .c_str());
    st.bind(1, identity).bind(2, workspaceId);
    return firstUser(st);
}

bool hasOwner(SqliteDb& db, std::string_view workspaceId)
{
    // An inactive owner counts as well, since active isn't part of the condition.
    auto st = db.prepare("SELECT 1 FROM users WHERE workspace_id = ?1 AND role = 'owner' LIMIT 1");
    st.bind(1, workspaceId);
    return st.step();
}

std::optional<UserRow> findDemoUser(SqliteDb& db)
{
    // Both the user and its workspace must be marked demo; a demo_login flag in an ordinary
    // workspace isn't enough.
    auto st = db.prepare((std::string("SELECT ") + kUserColumns
                          + "WHERE demo_login = 1 AND workspace_id IN (SELECT id FROM workspaces WHERE demo = 1) "
                            "LIMIT 1")
                             .c_str());
    return firstUser(st);
}

std::vector<UserRow> listUsers(SqliteDb& db, std::string_view workspaceId)
{
    auto st = db.prepare((std::string("SELECT ") + kUserColumns + "WHERE workspace_id = ?1 ORDER BY rowid").c_str());
    st.bind(1, workspaceId);
    std::vector<UserRow> users;
    while (st.step()) users.push_back(readUser(st));
    return users;
}

void setUserPassword(SqliteDb& db, std::string_view userId, std::string_view storedHash)
{
    // Writes the value as given, so hashing has to happen before the call. Existing sessions stay
    // valid; ending them takes a separate endSessions.
    auto st = db.prepare("UPDATE users SET password = ?2, version = version + 1, updated_at = ?3 WHERE id = ?1");
    st.bind(1, userId).bind(2, storedHash).bind(3, nowStamp()).run();
}

// Replaces the whole grants object instead of merging into it, so the caller passes the complete
// set. Clearing active shuts out existing sessions at once, because sessionUser requires it,
// though their rows remain.
void setUserAccess(SqliteDb& db, std::string_view userId, bool active, const Json& grants)
{
    auto st = db.prepare("UPDATE users SET active = ?2, grants = ?3, version = version + 1, updated_at = ?4 "
                         "WHERE id = ?1");
    st.bind(1, userId).bind(2, active ? 1 : 0).bind(3, grants.dump()).bind(4, nowStamp()).run();
}

void setUserIdentity(SqliteDb& db, std::string_view userId, std::string_view name, std::string_view email,
                     std::string_view username)
{
    auto st = db.prepare("UPDATE users SET name = ?2, email = ?3, username = ?4, version = version + 1, "
                         "updated_at = ?5 WHERE id = ?1");
    st.bind(1, userId).bind(2, name).bind(3, email).bind(4, username).bind(5, nowStamp()).run();
}

std::string newClaimCode()
{
    const auto bytes = secureRandomBytes(kClaimGroups * kClaimGroupLength);
    std::string code;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen goes before symbols 4 and 8, giving the shape XXXX-XXXX-XXXX.
        if (i > 0 && i % kClaimGroupLength == 0) code += '-';
        // 256 is a multiple of 32: every symbol is as likely as any other.
        code += kClaimAlphabet[static_cast<unsigned char>(bytes[i]) % kClaimAlphabet.size()];
    }
    return code;
}

// Turns a typed code into its lookup key, or an empty string when it can't be a code. The key
// covers the bare symbols, so spacing, hyphens and case don't matter: "abcd-efgh jkio" becomes
// ABCDEFGHJK10 before hashing. Callers must treat the empty result as a refusal and not look it
// up.
std::string claimCodeKey(std::string_view typed)
{
    if (typed.size() > kLongestTypedClaim) return {};
    std::string symbols;
    for (const char c : typed) {
        if (c == ' ' || c == '-') continue;
        auto symbol = char(std::toupper(static_cast<unsigned char>(c)));
        // Letters left out of the alphabet because they resemble digits are read as those digits.
        // U has no such twin and is refused below.
        if (symbol == 'O') symbol = '0';
        else if (symbol == 'I' || symbol == 'L') symbol = '1';
        if (kClaimAlphabet.find(symbol) == std::string_view::npos) return {};
        symbols += symbol;
    }
    if (symbols.size() != kClaimGroups * kClaimGroupLength) return {};
    return toHex(sha256(symbols));
}

void insertSession(SqliteDb& db, std::string_view token, std::string_view userId, std::int64_t lifetimeSeconds,
                   int keep)
{
    // Expired sessions of all users are cleared on each new session. The strict < matches the >=
    // in sessionUser: a session is still good in the very second it expires.
    auto purge = db.prepare("DELETE FROM sessions WHERE expires_at < ?1");
    purge.bind(1, epochSeconds()).run();
    // A keep of zero or less means no limit per user.
    if (keep > 0) {
        auto trim = db.prepare("DELETE FROM sessions WHERE user_id = ?1 AND rowid NOT IN "
                               "(SELECT rowid FROM sessions WHERE user_id = ?1 ORDER BY rowid DESC LIMIT ?2)");
        // Leaves room for the row inserted next: with keep 3, the two sessions with the highest
        // rowid stay and the new one makes three. With keep 1 the limit is 0, so all earlier
        // sessions of the user go.
        trim.bind(1, userId).bind(2, std::int64_t(keep - 1)).run();
    }
    auto st = db.prepare("INSERT INTO sessions(token_hash, user_id, created_at, expires_at) VALUES(?1, ?2, ?3, ?4)");
    st.bind(1, tokenKey(token)).bind(2, userId).bind(3, nowStamp()).bind(4, epochSeconds() + lifetimeSeconds).run();
}

std::optional<UserRow> sessionUser(SqliteDb& db, std::string_view token)
{
    if (token.empty()) return std::nullopt;
    // The active test sits in the same query as the token, so a disabled user and an unknown or
    // expired token look alike to the caller: nullopt.
    auto st = db.prepare((std::string("SELECT ") + kUserColumns
                          + "WHERE active = 1 AND id = (SELECT user_id FROM sessions WHERE token_hash = ?1 AND expires_at >= ?2)")
                             .c_str());
    st.bind(1, tokenKey(token)).bind(2, epochSeconds());
    return firstUser(st);
}

void deleteSession(SqliteDb& db, std::string_view token)
{
    auto st = db.prepare("DELETE FROM sessions WHERE token_hash = ?1");
    st.bind(1, tokenKey(token)).run();
}

void endSessions(SqliteDb& db, std::string_view userId, std::string_view keepToken)
{
    auto st = db.prepare("DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2");
    // With no token to keep, the empty string is bound; it equals no 64-digit hex key, so every
    // session of the user ends.
    st.bind(1, userId).bind(2, keepToken.empty() ? std::string() : tokenKey(keepToken)).run();
}

// Unreadable stored text is reported like a missing preference, so the caller's default applies. A
// stored JSON null is different: it comes back as a value.
std::optional<Json> preference(SqliteDb& db, std::string_view userId, std::string_view key)
{
    auto st = db.prepare("SELECT value FROM preferences WHERE user_id = ?1 AND key = ?2");
    st.bind(1, userId).bind(2, key);
    if (!st.step()) return std::nullopt;
    auto value = Json::parse(st.text(0), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

void setPreference(SqliteDb& db, std::string_view userId, std::string_view key, const Json& value)
{
    // Insert or overwrite in one statement; the conflict clause relies on a unique index over
    // user_id and key.
    auto st = db.prepare("INSERT INTO preferences(user_id, key, value, updated_at) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(user_id, key) DO UPDATE SET value = excluded.value, "
                         "updated_at = excluded.updated_at");
    st.bind(1, userId).bind(2, key).bind(3, value.dump()).bind(4, nowStamp()).run();
}
