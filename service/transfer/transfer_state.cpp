/*
 * Keeps a transfer's progress in two SQLite tables: small JSON records keyed by workspace and
 * name, and rows staged under numbered positions. The link and the active upload both go through
 * the same three state functions, so each is a single row rewritten whole on every save. Stored
 * records are read leniently, and one without its identifying field counts as none, while ids and
 * fingerprints from a request are refused when malformed. Nothing here opens a transaction, so
 * callers decide which writes belong together.
 */
#include "transfer/transfer_state.h"

#include "access/rights.h"
#include "common/request_values.h"
#include "http/service_context.h"
#include "storage/store.h"

namespace {

// IF NOT EXISTS lets this run on every start, but it leaves an existing table as it is, so a
// column added here does not reach a database already made. The staged key includes the position,
// so one request cannot hold two rows at the same place.
constexpr auto kSchema = R"sql(
CREATE TABLE IF NOT EXISTS transfer_state (
  workspace_id TEXT NOT NULL,
  name TEXT NOT NULL,
  body TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (workspace_id, name)
);
CREATE TABLE IF NOT EXISTS transfer_staged (
  workspace_id TEXT NOT NULL,
  request_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  fields TEXT NOT NULL,
  hash TEXT NOT NULL,
  stamp TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  PRIMARY KEY (workspace_id, request_id, position)
);
)sql";

constexpr auto kLinkName = "link";
constexpr auto kActiveName = "active_upload";
constexpr std::size_t kMaxRequestIdLength = 100;

// A missing key and a value of another type both give empty text: a stored number 5 reads as "",
// not "5". The readers below rely on this to recognise a record without its id.
std::string storedText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only whole numbers count; a stored 3.0 or "3" reads as 0, just as a missing key does.
std::int64_t storedNumber(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

void prepareTransferTables(SqliteDb& db) { db.exec(kSchema); }

void requireRole(const ServiceContext& context, TransferRole role)
{
    // Both sides are yes-or-no answers to "is it the shared service?", so equality covers both
    // matching pairs: shared with shared, and local with local. Either mixed pair falls through to
    // the 404.
    if (context.options.shared == (role == TransferRole::shared)) return;
    throw HttpError(404, role == TransferRole::shared
                             ? "This request is served by the online workspace service, not by the one on this computer."
                             : "This request is served by the workspace service on this computer, not by the online one.");
}

void requireTransferOwner(const Call& call)
{
    requireOwner(call, "Only the workspace owner may copy, link or bring the workspace in step.");
}

std::string transferRequestIdOf(const Json& body)
{
    constexpr auto kMessage = "Send the upload's requestId as text of letters, digits and dashes.";
    const auto id = textOf(body.value("requestId", Json()), kMessage);
    // Empty text needs its own test, since find_first_not_of finds nothing wrong in it. Letters
    // stop at f in either case: "a1-B2" passes and "g1" is refused. A length of exactly 100 is
    // still accepted.
    if (id.empty() || id.size() > kMaxRequestIdLength ||
        id.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos)
        refuse(kMessage);
    return id;
}

std::string transferFingerprintOf(const Json& body)
{
    constexpr auto kMessage = "Send the fingerprint the preview gave.";
    const auto text = textOf(body.value("fingerprint", Json()), kMessage);
    // Exactly 64 lowercase hex digits; uppercase is refused, so a fingerprint has one spelling and
    // can be compared as plain text.
    if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos) refuse(kMessage);
    return text;
}

std::optional<Json> transferState(SqliteDb& db, std::string_view workspaceId, std::string_view name)
{
    auto st = db.prepare("SELECT body FROM transfer_state WHERE workspace_id = ?1 AND name = ?2");
    st.bind(1, workspaceId).bind(2, name);
    if (!st.step()) return std::nullopt;
    // With exceptions turned off, broken JSON comes back as a discarded value, which is not an
    // object. The check below therefore treats a damaged row like one never kept.
    auto body = Json::parse(st.text(0), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

void keepTransferState(SqliteDb& db, std::string_view workspaceId, std::string_view name, const Json& body)
{
    // The upsert replaces the whole body and merges nothing, so a field the caller leaves out is
    // lost. Its conflict target has to match the table's primary key.
    auto st = db.prepare("INSERT INTO transfer_state(workspace_id, name, body, updated_at) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(workspace_id, name) DO UPDATE SET body = excluded.body, "
                         "updated_at = excluded.updated_at");
    st.bind(1, workspaceId).bind(2, name).bind(3, body.dump()).bind(4, nowStamp()).run();
}

void dropTransferState(SqliteDb& db, std::string_view workspaceId, std::string_view name)
{
    auto st = db.prepare("DELETE FROM transfer_state WHERE workspace_id = ?1 AND name = ?2");
    st.bind(1, workspaceId).bind(2, name).run();
}

std::optional<TransferLink> readLink(SqliteDb& db, std::string_view workspaceId)
{
    const auto body = transferState(db, workspaceId, kLinkName);
    if (!body) return std::nullopt;
    TransferLink link{storedText(*body, "workspaceId"), storedText(*body, "fingerprint"),
                      storedText(*body, "onlineRevision"), body->value("automatic", false)};
    // A link without a workspace id points nowhere and reads as none. An empty fingerprint or
    // revision does not cancel the link.
    if (link.workspaceId.empty()) return std::nullopt;
    return link;
}

bool wentOnline(SqliteDb& db, std::string_view workspaceId)
{
    // The upload record counts by its presence alone, whatever its fields hold, while a link must
    // also name its workspace. An active upload plays no part in the answer.
    return readLink(db, workspaceId).has_value() || transferState(db, workspaceId, kUploadName).has_value();
}

void writeLink(SqliteDb& db, std::string_view workspaceId, const TransferLink& link)
{
    // These keys must stay the same as those in readLink; a text key renamed on one side only
    // would read back as empty.
    keepTransferState(db, workspaceId, kLinkName,
                      Json{{"workspaceId", link.workspaceId},
                           {"fingerprint", link.fingerprint},
                           {"onlineRevision", link.onlineRevision},
                           {"automatic", link.automatic}});
}

std::optional<ActiveUpload> activeUpload(SqliteDb& db, std::string_view workspaceId)
{
    const auto body = transferState(db, workspaceId, kActiveName);
    if (!body) return std::nullopt;
    ActiveUpload upload;
    upload.requestId = storedText(*body, "requestId");
    upload.fingerprint = storedText(*body, "fingerprint");
    upload.sourceWorkspaceId = storedText(*body, "sourceWorkspaceId");
    // A part is left out only when the record says false: with no selection stored, or with one
    // key missing, that part reads as included.
    const auto selection = body->value("selection", Json::object());
    upload.selection = TransferSelection{selection.value("photos", true), selection.value("crm", true)};
    upload.total = storedNumber(*body, "total");
    upload.counts = body->value("counts", Json::object());
    upload.received = storedNumber(*body, "received");
    upload.bytes = storedNumber(*body, "bytes");
    // The null that keepActiveUpload writes when nothing is staged is not an object, so it comes
    // back as no key at all rather than a key with empty parts.
    if (const auto after = body->find("after"); after != body->end() && after->is_object())
        upload.after = RecordKey{storedText(*after, "kind"), storedText(*after, "id")};
    if (upload.requestId.empty()) return std::nullopt;
    return upload;
}

// Saves the progress only; the rows themselves go in through stageRecords. The counters and the
// last key match the staged rows only if the caller commits both together.
void keepActiveUpload(SqliteDb& db, std::string_view workspaceId, const ActiveUpload& upload)
{
    keepTransferState(db, workspaceId, kActiveName,
                      Json{{"requestId", upload.requestId},
                           {"fingerprint", upload.fingerprint},
                           {"sourceWorkspaceId", upload.sourceWorkspaceId},
                           {"selection", selectionJson(upload.selection)},
                           {"total", upload.total},
                           {"counts", upload.counts},
                           {"received", upload.received},
                           {"bytes", upload.bytes},
                           {"after", upload.after ? cursorOf(*upload.after) : Json()}});
}

void dropActiveUpload(SqliteDb& db, std::string_view workspaceId)
{
    // Deletes by workspace and not by request id, so rows left from any other request of this
    // workspace go too.
    auto st = db.prepare("DELETE FROM transfer_staged WHERE workspace_id = ?1");
    st.bind(1, workspaceId).run();
    dropTransferState(db, workspaceId, kActiveName);
}

// `position` is the place of the first record: starting at 40, three records take 40, 41 and 42,
// and the next batch starts at 43. It is passed by value, so the caller advances its own count.
// Reusing a place breaks the primary key, and an empty batch writes nothing.
void stageRecords(SqliteDb& db, std::string_view workspaceId, std::string_view requestId, std::int64_t position,
                  const std::vector<TransferRecord>& records)
{
    for (const auto& record : records) {
        auto insert = db.prepare("INSERT INTO transfer_staged(workspace_id, request_id, position, kind, id, fields, "
                                 "hash, stamp, bytes) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        insert.bind(1, workspaceId).bind(2, requestId).bind(3, position++).bind(4, record.kind).bind(5, record.id);
        insert.bind(6, record.fields.dump()).bind(7, record.hash).bind(8, record.stamp);
        insert.bind(9, std::int64_t(record.bytes)).run();
    }
}

// The start is inclusive, so a caller paging through continues from the last returned position
// plus one: after 0 and 1 with a limit of 2, ask from 2.
std::vector<StagedRecord> stagedRecords(SqliteDb& db, std::string_view workspaceId, std::string_view requestId,
                                        std::int64_t position, std::size_t limit)
{
    auto st = db.prepare("SELECT position, kind, id, fields, hash, stamp, bytes FROM transfer_staged "
                         "WHERE workspace_id = ?1 AND request_id = ?2 AND position >= ?3 ORDER BY position LIMIT ?4");
    st.bind(1, workspaceId).bind(2, requestId).bind(3, position).bind(4, std::int64_t(limit));
    std::vector<StagedRecord> out;
    while (st.step()) {
        auto fields = Json::parse(st.text(3), nullptr, false);
        // Unreadable fields become null and the row is still returned, so its position does not
        // silently drop out of the sequence.
        if (fields.is_discarded()) fields = Json();
        TransferRecord record{st.text(1), st.text(2), std::move(fields), st.text(4), st.text(5)};
        record.bytes = std::size_t(st.integer(6));
        out.push_back(StagedRecord{st.integer(0), std::move(record)});
    }
    return out;
}
