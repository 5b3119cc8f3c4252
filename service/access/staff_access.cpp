/*
 * Builds the access record the owner sees and keeps the revision and history document behind it. A
 * missing or malformed document reads as no changes yet, so a teammate needs none until the first
 * change.
 */
#include "access/staff_access.h"

#include "access/permissions.h"
#include "storage/documents.h"

namespace {

constexpr auto kKind = "staff_access";

Json storedChanges(SqliteDb& db, const UserRow& member)
{
    const auto document = findDocument(db, member.workspaceId, kKind, member.id);
    if (!document || !document->body.is_object()) return Json::object();
    return document->body;
}

std::int64_t revisionOf(const Json& changes)
{
    const auto it = changes.find("revision");
    // Anything but a whole number reads as 0, so the first recorded change becomes revision 1.
    return it != changes.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

std::int64_t accessRevision(SqliteDb& db, const UserRow& member) { return revisionOf(storedChanges(db, member)); }

Json staffAccessRecord(SqliteDb& db, const UserRow& member)
{
    const auto changes = storedChanges(db, member);
    const auto it = changes.find("history");
    return Json{{"actions", actionCatalogue()},
                {"permissions", member.grants.is_object() ? member.grants : Json::object()},
                {"active", member.active},
                {"revision", revisionOf(changes)},
                {"history", it != changes.end() && it->is_array() ? *it : Json::array()}};
}

// `member` must already carry the new switch and grants, because the history entry is built from
// it. The document is read, extended and written back whole, so this belongs in the transaction
// that changes the account.
std::int64_t recordAccessChange(SqliteDb& db, const UserRow& member, std::string_view at)
{
    auto changes = storedChanges(db, member);
    const auto revision = revisionOf(changes) + 1;
    Json history = changes.contains("history") && changes["history"].is_array() ? changes["history"] : Json::array();
    // Past the limit the oldest entry goes but the revision keeps counting: the 51st change leaves
    // entries 2 to 51.
    history.push_back(Json{{"at", std::string(at)},
                           {"after", Json{{"revision", revision}, {"active", member.active}, {"permissions", member.grants}}}});
    while (history.size() > kAccessHistory) history.erase(history.begin());
    putDocument(db, member.workspaceId, kKind, member.id, Json{{"revision", revision}, {"history", std::move(history)}},
                at);
    return revision;
}
