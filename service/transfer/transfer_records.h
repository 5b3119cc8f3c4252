#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A workspace's business records as one list that both roles of the service read and write
// alike: the documents of the kinds that travel and the articles' stored photos, in one stable
// (kind, id) order, each with the SHA-256 of its canonical fields. The first upload and the
// two-way merge both speak in these records.

// Which parts of the workspace travel; read from a body's `photos` and `crm` flags.
struct TransferSelection
{
    bool photos = true;
    bool crm = true;
};

// The most a page of records holds (a record larger than this alone fills a page); the batch
// that carries a page on is allowed this and its envelope.
inline constexpr std::size_t kTransferPageBytes = 16 * 1024 * 1024;

// The kind of an article's stored photo; its id is "<itemId>/<photoId>".
inline constexpr auto kPhotoKind = "catalogue-photo";

struct RecordKey
{
    std::string kind, id;
    bool operator==(const RecordKey&) const = default;
};

struct TransferRecord
{
    std::string kind, id;
    Json fields; // a document's body; a photo's {itemId, photoId, version, mime, data (base64)}
    std::string hash;  // recordHash(fields)
    std::string stamp; // a document's updated_at, a photo's version
    std::size_t bytes = 0; // the size the record counts for in previews and pages
};

// The selection a body names: `photos` and `crm` as true or false, missing or null meaning true.
// 400 for another value.
[[nodiscard]] TransferSelection selectionOf(const Json& body);
[[nodiscard]] Json selectionJson(const TransferSelection& selection);

// Whether records of `kind` travel under `selection`. Only the business's own records do: never
// accounts, sessions, passwords, preferences, replays or the activity log (none of them are
// documents), nor what belongs to one computer or one connection (Tally bridge pairings and the
// simulated Tally world, messaging and contact connections, live call links, assistant
// conversations, jobs on the service clock).
[[nodiscard]] bool transferredKind(std::string_view kind, const TransferSelection& selection);
// The kinds that travel under `selection`, in record order.
[[nodiscard]] std::vector<std::string> transferredKinds(const TransferSelection& selection);

// True when `a` comes before `b` in record order: by kind, then by id; photos by article, then photo.
[[nodiscard]] bool keyBefore(const RecordKey& a, const RecordKey& b);
// A photo record's article and photo ids; none when `id` does not name one.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> photoIds(std::string_view id);

// The fields with keys sorted at every level, dumped compactly: what the hash covers.
[[nodiscard]] std::string canonicalText(const Json& fields);
// Lower-case hex SHA-256 of the canonical fields; the same on both roles.
[[nodiscard]] std::string recordHash(const Json& fields);

// {kind, id, fields, hash, stamp}: a record as pages, batches and merges carry it.
[[nodiscard]] Json rowOf(const TransferRecord& record);
[[nodiscard]] RecordKey keyOf(const TransferRecord& record);
[[nodiscard]] Json cursorOf(const RecordKey& key);
// A cursor object {kind, id} sent back by a client; 400 for anything else.
[[nodiscard]] RecordKey cursorFrom(const Json& value);

// A row a client sent, checked as strictly as the service's own records: its kind travels under
// `selection`, its fields are an object (a photo's complete and its bytes decodable, within the
// photo limit) and its hash is that of its fields. 400 with a plain text otherwise.
[[nodiscard]] TransferRecord checkedRecord(const Json& row, const TransferSelection& selection);

// Up to `limit` records after `after` (from the first without it), in record order, read by range
// queries on the tables' keys, one kind at a time. Stops before a record that would take the
// records' bytes past `byteBudget`, but always takes one.
[[nodiscard]] std::vector<TransferRecord> recordsAfter(SqliteDb& db, std::string_view workspaceId,
                                                       const TransferSelection& selection,
                                                       const std::optional<RecordKey>& after, std::size_t limit,
                                                       std::size_t byteBudget = std::numeric_limits<std::size_t>::max());

// What a selection of the workspace holds, read a page at a time.
struct TransferSummary
{
    std::string fingerprint;
    std::int64_t total = 0;
    std::int64_t bytes = 0;
    Json counts = Json::object(); // by kind, in record order
};

// Digests every record's kind, id and hash in record order, as it goes.
class FingerprintBuilder
{
public:
    void add(std::string_view kind, std::string_view id, std::string_view hash, std::size_t bytes);
    [[nodiscard]] TransferSummary finish();

private:
    void flush();
    std::string m_digest;
    std::string m_pending;
    std::size_t m_pendingRecords = 0;
    TransferSummary m_summary;
};

[[nodiscard]] TransferSummary transferSummary(SqliteDb& db, std::string_view workspaceId,
                                              const TransferSelection& selection);
[[nodiscard]] std::string workspaceFingerprint(SqliteDb& db, std::string_view workspaceId,
                                               const TransferSelection& selection);
// True when the workspace holds any record that travels (everything selected).
[[nodiscard]] bool holdsBusinessRecords(SqliteDb& db, std::string_view workspaceId);

// Stores a record as it came (through putDocument or putPhoto, so the records kept in memory
// follow), without moving the workspace's revision.
void storeRecord(SqliteDb& db, std::string_view workspaceId, const TransferRecord& record,
                 std::string_view updatedAt);
// One record as one write: stored, and the revision moved.
void writeRecord(SqliteDb& db, std::string_view workspaceId, const TransferRecord& record,
                 std::string_view updatedAt);
// Records as one write, each with its own stamp as its update time; the revision moves once.
void writeRecords(SqliteDb& db, std::string_view workspaceId, const std::vector<TransferRecord>& records);
