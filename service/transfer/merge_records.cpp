#include "transfer/merge_records.h"

#include "customisation/pack_signature.h"
#include "storage/documents.h"
#include "storage/store.h"

#include "access/sha256.h"

#include <algorithm>
#include <functional>

namespace {

constexpr auto kBaselineKind = "merge_baseline";
// Records per inventory page, and the bytes a page reads at most (photos carry their pictures).
constexpr std::size_t kInventoryPage = 1000;
constexpr std::size_t kInventoryBytes = 16 * 1024 * 1024;
// A page that leaves settled records out ends after this many bytes of entries (the record that
// crosses it is taken whole, so a page stays below the page size above) or this many records read.
constexpr std::size_t kSettledPageBytes = 8 * 1024 * 1024;
constexpr std::size_t kSettledScan = 20000;
// Rows read per query while records are scanned.
constexpr std::int64_t kScanStep = 256;

std::string baselineId(const RecordKey& key) { return key.kind + ":" + key.id; }

TransferRecord recordOf(std::string kind, std::string id, Json fields, std::string stamp)
{
    TransferRecord record{std::move(kind), std::move(id), std::move(fields), {}, std::move(stamp)};
    record.hash = recordHash(record.fields);
    return record;
}

std::int64_t recordCount(SqliteDb& db, std::string_view workspaceId)
{
    std::int64_t total = 0;
    for (const auto& kind : transferredKinds(kMergeSelection)) {
        auto st = kind == kPhotoKind
                      ? db.prepare("SELECT COUNT(*) FROM photos WHERE workspace_id = ?1 AND instr(photo_id, '/') = 0")
                      : db.prepare("SELECT COUNT(*) FROM documents WHERE workspace_id = ?1 AND kind = ?2");
        st.bind(1, workspaceId);
        if (kind != kPhotoKind) st.bind(2, kind);
        if (st.step()) total += st.integer(0);
    }
    return total;
}


// A record as stored, with what its baseline (if any) says of it.
struct StoredRecord
{
    RecordKey key;
    std::string body; // a document's body text
    std::string stamp; // a document's updated_at, a photo's version
    std::string mime, bytes; // a photo's
    std::string baselineTarget, baselineHash, baselineDigest;
    bool baselineAgreed = false;
    std::optional<std::int64_t> changedAt; // the revision of its last write, where followed
    std::size_t size() const { return body.size() + bytes.size(); }
};

// A digest of the record exactly as stored: while it is unchanged, so is the record's hash.
std::string storedDigest(const StoredRecord& record)
{
    if (record.key.kind != kPhotoKind) return toHex(sha256(record.body));
    std::string text = record.stamp;
    text.push_back('\0');
    text.append(record.mime).push_back('\0');
    text.append(record.bytes);
    return toHex(sha256(text));
}

TransferRecord transferRecordOf(const StoredRecord& stored)
{
    if (stored.key.kind == kPhotoKind) {
        const auto ids = photoIds(stored.key.id);
        Json fields{{"itemId", ids ? ids->first : std::string()},
                    {"photoId", ids ? ids->second : std::string()},
                    {"version", stored.stamp},
                    {"mime", stored.mime},
                    {"data", base64Of(stored.bytes)}};
        return recordOf(stored.key.kind, stored.key.id, std::move(fields), stored.stamp);
    }
    auto body = Json::parse(stored.body, nullptr, false);
    // Read as the transfer reads it: a spoiled record is an empty one.
    if (body.is_discarded()) body = Json::object();
    return recordOf(stored.key.kind, stored.key.id, std::move(body), stored.stamp);
}

// The baseline's hash when the stored record is still the one the baseline was taken from.
std::optional<std::string> knownHash(const StoredRecord& stored)
{
    if (stored.baselineDigest.empty() || stored.baselineDigest != storedDigest(stored)) return std::nullopt;
    return stored.baselineHash;
}

// What scans read of a baseline, kept beside its document so that no baseline body is parsed.
constexpr auto kBaselineColumns = "b.target, b.hash, b.digest, b.agreed, c.revision";

void readBaseline(const SqliteStatement& st, int first, StoredRecord& record)
{
    record.baselineTarget = st.text(first);
    record.baselineHash = st.text(first + 1);
    record.baselineDigest = st.text(first + 2);
    record.baselineAgreed = !st.isNull(first + 3) && st.integer(first + 3) == 1;
    if (!st.isNull(first + 4)) record.changedAt = st.integer(first + 4);
}

using Visit = std::function<bool(StoredRecord&&)>;

// A record's content only when it was written at ?6 or later (every record without ?6): a scan
// for what changed since a revision reads nothing else of the rest.
std::string contentOf(const char* column)
{
    return std::string("CASE WHEN ?6 IS NULL OR c.revision >= ?6 THEN ") + column + " END";
}

void bindFrom(SqliteStatement& st, const std::optional<std::int64_t>& writtenFrom)
{
    if (writtenFrom) st.bind(6, *writtenFrom);
    else st.bindNull(6);
}

// Documents of one kind after `afterId`, each with its baseline, one indexed range at a time;
// false when `visit` asked to stop.
bool scanDocuments(SqliteDb& db, std::string_view workspaceId, const std::string& kind,
                   std::optional<std::string> afterId, const Visit& visit, std::optional<std::int64_t> writtenFrom)
{
    const std::string sql = std::string("SELECT d.id, ") + contentOf("d.body") + ", d.updated_at, " + kBaselineColumns +
                            " FROM documents d LEFT JOIN merge_baseline_marks b ON b.workspace_id = d.workspace_id AND "
                            "b.kind = d.kind AND b.id = d.id LEFT JOIN merge_changes c ON "
                            "c.workspace_id = d.workspace_id AND c.kind = d.kind AND c.id = d.id WHERE d.workspace_id = ?1 AND "
                            "d.kind = ?2 ";
    const std::string fromStart = sql + "ORDER BY d.id LIMIT ?5";
    const std::string fromCursor = sql + "AND d.id > ?4 ORDER BY d.id LIMIT ?5";
    for (;;) {
        auto st = db.prepare(afterId ? fromCursor.c_str() : fromStart.c_str());
        st.bind(1, workspaceId).bind(2, kind).bind(5, kScanStep);
        if (afterId) st.bind(4, *afterId);
        bindFrom(st, writtenFrom);
        std::int64_t rows = 0;
        while (st.step()) {
            ++rows;
            StoredRecord record{{kind, st.text(0)}, st.text(1), st.text(2), {}, {}, {}, {}, {}, false};
            readBaseline(st, 3, record);
            afterId = record.key.id;
            if (!visit(std::move(record))) return false;
        }
        if (rows < kScanStep) return true;
    }
}

bool scanPhotos(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after, const Visit& visit,
                std::optional<std::int64_t> writtenFrom)
{
    std::pair<std::string, std::string> from{std::string(), std::string()};
    bool started = false;
    if (after && after->kind == kPhotoKind) {
        // A cursor that names no photo starts after every photo of the article it names.
        from = photoIds(after->id).value_or(std::pair{after->id, std::string("\xff")});
        started = true;
    }
    const std::string select = std::string("SELECT p.item_id, p.photo_id, p.version, p.mime, ") + contentOf("p.bytes") + ", " +
                               kBaselineColumns +
                               " FROM photos p LEFT JOIN merge_baseline_marks b ON b.workspace_id = p.workspace_id AND "
                               "b.kind = 'catalogue-photo' AND b.id = p.item_id || '/' || p.photo_id "
                               "LEFT JOIN merge_changes c ON c.workspace_id = p.workspace_id AND "
                               "c.kind = 'catalogue-photo' AND c.id = p.item_id || '/' || p.photo_id "
                               "WHERE p.workspace_id = ?1 ";
    const std::string fromStart = select + "ORDER BY p.item_id, p.photo_id LIMIT ?5";
    const std::string fromCursor =
        select + "AND (p.item_id > ?2 OR (p.item_id = ?2 AND p.photo_id > ?3)) ORDER BY p.item_id, p.photo_id LIMIT ?5";
    for (;;) {
        auto st = db.prepare(started ? fromCursor.c_str() : fromStart.c_str());
        st.bind(1, workspaceId);
        if (started) st.bind(2, from.first).bind(3, from.second);
        st.bind(5, kScanStep);
        bindFrom(st, writtenFrom);
        std::int64_t rows = 0;
        while (st.step()) {
            ++rows;
            from = {st.text(0), st.text(1)};
            started = true;
            // Not addressable as a record: photo ids never hold "/".
            if (from.second.find('/') != std::string::npos) continue;
            StoredRecord record{{kPhotoKind, from.first + "/" + from.second}, {}, st.text(2), st.text(3), st.blob(4),
                                {}, {}, {}, false};
            readBaseline(st, 5, record);
            if (!visit(std::move(record))) return false;
        }
        if (rows < kScanStep) return true;
    }
}

// Every record after `after` in record order (as recordsAfter reads them), until `visit` asks
// to stop; true when the records ran out.
bool scanRecords(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after, const Visit& visit,
                 std::optional<std::int64_t> writtenFrom = std::nullopt)
{
    for (const auto& kind : transferredKinds(kMergeSelection)) {
        if (after && kind < after->kind) continue;
        const bool inKind = after && after->kind == kind;
        const bool more = kind == kPhotoKind
                              ? scanPhotos(db, workspaceId, inKind ? after : std::nullopt, visit, writtenFrom)
                              : scanDocuments(db, workspaceId, kind,
                                              inKind ? std::optional(after->id) : std::nullopt, visit, writtenFrom);
        if (!more) return false;
    }
    return true;
}

// The record at `key` as stored; none when there is no such record.
std::optional<StoredRecord> storedAt(SqliteDb& db, std::string_view workspaceId, const RecordKey& key)
{
    if (!transferredKind(key.kind, kMergeSelection)) return std::nullopt;
    if (key.kind == kPhotoKind) {
        const auto ids = photoIds(key.id);
        if (!ids || ids->second.find('/') != std::string::npos) return std::nullopt;
        auto st = db.prepare("SELECT version, mime, bytes FROM photos WHERE workspace_id = ?1 AND item_id = ?2 AND "
                             "photo_id = ?3");
        st.bind(1, workspaceId).bind(2, ids->first).bind(3, ids->second);
        if (!st.step()) return std::nullopt;
        return StoredRecord{key, {}, st.text(0), st.text(1), st.blob(2), {}, {}, {}, false};
    }
    auto st = db.prepare("SELECT body, updated_at FROM documents WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3");
    st.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id);
    if (!st.step()) return std::nullopt;
    return StoredRecord{key, st.text(0), st.text(1), {}, {}, {}, {}, {}, false};
}

// The revision `since` names, when this service has followed every write from it to now.
std::optional<std::int64_t> followedSince(SqliteDb& db, std::string_view workspaceId, const std::optional<std::string>& since)
{
    if (!since || since->empty() || since->size() > 18 || since->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto revision = std::stoll(*since);
    auto st = db.prepare("SELECT w.revision, coalesce(s.revision, 0), EXISTS(SELECT 1 FROM sqlite_master WHERE "
                         "type = 'trigger' AND name = 'merge_changes_document_added') FROM workspaces w "
                         "LEFT JOIN merge_changes_start s ON s.workspace_id = w.id WHERE w.id = ?1");
    st.bind(1, workspaceId);
    if (!st.step() || st.integer(2) != 1) return std::nullopt;
    if (revision < st.integer(1) || revision > st.integer(0)) return std::nullopt;
    return revision;
}

} // namespace

std::optional<TransferRecord> findRecord(SqliteDb& db, std::string_view workspaceId, const RecordKey& key)
{
    if (!transferredKind(key.kind, kMergeSelection)) return std::nullopt;
    if (key.kind == kPhotoKind) {
        const auto ids = photoIds(key.id);
        if (!ids || ids->second.find('/') != std::string::npos) return std::nullopt;
        const auto photo = findPhoto(db, workspaceId, ids->first, ids->second);
        if (!photo) return std::nullopt;
        Json fields{{"itemId", ids->first},
                    {"photoId", ids->second},
                    {"version", photo->version},
                    {"mime", photo->mime},
                    {"data", base64Of(photo->bytes)}};
        return recordOf(key.kind, key.id, std::move(fields), photo->version);
    }
    auto st = db.prepare("SELECT body, updated_at FROM documents WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3");
    st.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id);
    if (!st.step()) return std::nullopt;
    auto body = Json::parse(st.text(0), nullptr, false);
    // Read as the transfer reads it: a spoiled record is an empty one.
    if (body.is_discarded()) body = Json::object();
    return recordOf(key.kind, key.id, std::move(body), st.text(1));
}

std::string revisionRead(SqliteDb& db, std::string_view workspaceId)
{
    auto st = db.prepare("SELECT revision FROM workspaces WHERE id = ?1");
    st.bind(1, workspaceId);
    return st.step() ? st.text(0) : std::string("0");
}

Json comparedFields(const std::string& kind, const Json& fields)
{
    if (kind != kPhotoKind || !fields.is_object()) return fields;
    Json out = fields;
    out.erase("data");
    return out;
}

Json inventoryEntry(const TransferRecord& record)
{
    return Json{{"kind", record.kind},
                {"id", record.id},
                {"hash", record.hash},
                {"stamp", record.stamp},
                {"fields", comparedFields(record.kind, record.fields)}};
}

Json inventoryPage(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after,
                   const InventoryFilter& filter)
{
    const auto& settledFor = filter.settledFor;
    const auto since = followedSince(db, workspaceId, filter.changedSince);
    const bool filtered = settledFor || since;
    Json entries = Json::array();
    std::size_t scanned = 0;
    std::size_t bytes = 0;
    std::optional<RecordKey> last;
    const std::size_t byteLimit = filtered ? kSettledPageBytes : kInventoryBytes;
    // Written by this sign-in's own apply as this computer sent it, and stored so still.
    const auto settledHere = [&](const StoredRecord& stored) {
        if (!filter.settledIn || !since) return false;
        auto st = db.prepare("SELECT digest FROM merge_settled WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3 AND "
                             "session = ?4");
        st.bind(1, workspaceId).bind(2, stored.key.kind).bind(3, stored.key.id).bind(4, *filter.settledIn);
        return st.step() && st.text(0) == storedDigest(stored);
    };
    const bool ranOut = scanRecords(db, workspaceId, after, [&](StoredRecord&& stored) {
        // A page cut by its bytes ends before the record that would take it past them.
        if (!filtered && !entries.empty() && bytes + stored.size() > byteLimit) return false;
        ++scanned;
        last = stored.key;
        const bool settled = settledFor && stored.baselineAgreed && stored.baselineTarget == *settledFor &&
                             knownHash(stored).has_value();
        const bool unwritten = since && (!stored.changedAt || *stored.changedAt < *since);
        if (!settled && !unwritten && !settledHere(stored)) {
            bytes += stored.size();
            entries.push_back(inventoryEntry(transferRecordOf(stored)));
        }
        if (filtered) return entries.size() < kInventoryPage && bytes < byteLimit && scanned < kSettledScan;
        return entries.size() < kInventoryPage;
    }, since);
    // Only a scan that ran out of records is sure to be the last page; one stopped right before
    // the end leaves an empty last page.
    const bool done = ranOut;
    return Json{{"revision", revisionRead(db, workspaceId)},
                {"total", recordCount(db, workspaceId)},
                {"entries", std::move(entries)},
                {"scanned", scanned},
                {"done", done},
                {"after", last ? cursorOf(*last) : Json()}};
}

void prepareRecordChanges(SqliteDb& db, bool follow)
{
    auto marked = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'merge_baseline_marks'");
    if (!marked.step()) {
        // Baselines kept before their marks were: marked once from their documents.
        SqliteTransaction transaction(db);
        db.exec("CREATE TABLE merge_baseline_marks(workspace_id TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, "
                "target TEXT NOT NULL, hash TEXT NOT NULL, digest TEXT, agreed INTEGER NOT NULL, "
                "PRIMARY KEY (workspace_id, kind, id)) WITHOUT ROWID;"
                "INSERT OR REPLACE INTO merge_baseline_marks SELECT workspace_id, json_extract(body, '$.kind'), "
                "json_extract(body, '$.id'), coalesce(json_extract(body, '$.target'), ''), "
                "coalesce(json_extract(body, '$.hash'), ''), json_extract(body, '$.digest'), "
                "coalesce(json_extract(body, '$.agreed'), 0) FROM documents WHERE kind = 'merge_baseline' AND "
                "json_extract(body, '$.kind') IS NOT NULL AND json_extract(body, '$.id') IS NOT NULL;");
        transaction.commit();
    }
    db.exec("CREATE TABLE IF NOT EXISTS merge_settled(workspace_id TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, "
            "session TEXT NOT NULL, digest TEXT NOT NULL, PRIMARY KEY (workspace_id, kind, id)) WITHOUT ROWID;");
    auto exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'merge_changes'");
    if (exists.step()) return;
    SqliteTransaction transaction(db);
    // The revision a write happens at is the one before it moves: a write after the state of
    // revision R carries R.
    const std::string revisionNow = "coalesce((SELECT revision FROM workspaces WHERE id = new.workspace_id), 0)";
    db.exec("CREATE TABLE merge_changes(workspace_id TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, "
            "revision INTEGER NOT NULL, PRIMARY KEY (workspace_id, kind, id)) WITHOUT ROWID;"
            "CREATE TABLE merge_changes_start(workspace_id TEXT PRIMARY KEY, revision INTEGER NOT NULL);");
    if (follow) {
        // Removed then added: the writing statement's own conflict handling would override a
        // replace here.
        const auto written = [&revisionNow](const std::string& kind, const std::string& id) {
            return "DELETE FROM merge_changes WHERE workspace_id = new.workspace_id AND kind = " + kind + " AND id = " +
                   id + "; INSERT INTO merge_changes VALUES (new.workspace_id, " + kind + ", " + id + ", " +
                   revisionNow + ");";
        };
        const std::string document = written("new.kind", "new.id");
        const std::string photo = written("'catalogue-photo'", "new.item_id || '/' || new.photo_id");
        db.exec(("CREATE TRIGGER merge_changes_document_added AFTER INSERT ON documents BEGIN " + document + " END;"
                 "CREATE TRIGGER merge_changes_document_changed AFTER UPDATE ON documents BEGIN " + document + " END;"
                 "CREATE TRIGGER merge_changes_photo_added AFTER INSERT ON photos BEGIN " + photo + " END;"
                 "CREATE TRIGGER merge_changes_photo_changed AFTER UPDATE ON photos BEGIN " + photo + " END;"
                 // What was written before now is not followed: a revision before it lists everything.
                 "INSERT INTO merge_changes_start SELECT id, revision FROM workspaces;")
                    .c_str());
    }
    transaction.commit();
}

void markSettled(SqliteDb& db, std::string_view workspaceId, const RecordKey& key, std::string_view session)
{
    const auto stored = storedAt(db, workspaceId, key);
    if (!stored) return;
    auto st = db.prepare("INSERT OR REPLACE INTO merge_settled VALUES (?1, ?2, ?3, ?4, ?5)");
    st.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id).bind(4, session).bind(5, storedDigest(*stored)).run();
}

void markChanged(SqliteDb& db, std::string_view workspaceId, const RecordKey& key)
{
    auto st = db.prepare("INSERT OR REPLACE INTO merge_changes VALUES (?1, ?2, ?3, "
                         "coalesce((SELECT revision FROM workspaces WHERE id = ?1), 0))");
    st.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id).run();
}

std::string mergeFingerprint(SqliteDb& db, std::string_view workspaceId)
{
    FingerprintBuilder builder;
    scanRecords(db, workspaceId, std::nullopt, [&builder](StoredRecord&& stored) {
        const auto hash = knownHash(stored);
        builder.add(stored.key.kind, stored.key.id, hash ? *hash : transferRecordOf(stored).hash, 0);
        return true;
    });
    return builder.finish().fingerprint;
}

std::vector<TransferRecord> recordsAt(SqliteDb& db, std::string_view workspaceId, const std::vector<RecordKey>& keys)
{
    std::vector<TransferRecord> out;
    for (const auto& key : keys)
        if (auto record = findRecord(db, workspaceId, key)) out.push_back(std::move(*record));
    return out;
}

std::optional<MergeBaseline> baselineOf(SqliteDb& db, std::string_view workspaceId, std::string_view target,
                                        const RecordKey& key)
{
    // Read by its key alone: through the records in memory the first read would parse every
    // baseline of the workspace and keep them all.
    auto st = db.prepare("SELECT body FROM documents WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3");
    st.bind(1, workspaceId).bind(2, kBaselineKind).bind(3, baselineId(key));
    if (!st.step()) return std::nullopt;
    const auto body = Json::parse(st.text(0), nullptr, false);
    if (!body.is_object() || body.value("target", "") != target) return std::nullopt;
    const auto local = body.value("local", Json());
    const auto online = body.value("online", Json());
    if (!local.is_object() || !online.is_object()) return std::nullopt;
    return MergeBaseline{local, online};
}

namespace {

void keepBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target, const BaselineEntry& entry,
                  Json local, Json online, bool agreed, const std::optional<std::string>& digest)
{
    Json body{{"target", target},
              {"kind", entry.key.kind},
              {"id", entry.key.id},
              {"stamp", entry.stamp},
              {"hash", entry.hash},
              {"agreed", agreed}};
    if (digest) body["digest"] = *digest;
    auto marks = db.prepare("INSERT OR REPLACE INTO merge_baseline_marks VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    marks.bind(1, workspaceId).bind(2, entry.key.kind).bind(3, entry.key.id).bind(4, target).bind(5, entry.hash);
    if (digest) marks.bind(6, *digest);
    else marks.bindNull(6);
    marks.bind(7, agreed ? 1 : 0).run();
    body["local"] = std::move(local);
    body["online"] = std::move(online);
    putDocument(db, workspaceId, kBaselineKind, baselineId(entry.key), std::move(body), nowStamp());
}

// The baseline of a record both sides hold alike, written around `fieldsText` (the fields as
// JSON text) rather than dumped again; `digest` is of the record as stored.
void keepAgreedBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target, const RecordKey& key,
                        std::string_view stamp, std::string_view hash, std::string_view fieldsText,
                        std::string_view digest, std::string_view now)
{
    auto marks = db.prepare("INSERT OR REPLACE INTO merge_baseline_marks VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)");
    marks.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id).bind(4, target).bind(5, hash).bind(6, digest).run();
    std::string body = "{\"target\":" + Json(target).dump();
    body.append(",\"kind\":").append(Json(key.kind).dump());
    body.append(",\"id\":").append(Json(key.id).dump());
    body.append(",\"stamp\":").append(Json(stamp).dump());
    body.append(",\"hash\":").append(Json(hash).dump());
    body.append(",\"agreed\":true,\"digest\":").append(Json(digest).dump());
    body.append(",\"local\":").append(fieldsText);
    body.append(",\"online\":").append(fieldsText).push_back('}');
    putDocumentText(db, workspaceId, kBaselineKind, baselineId(key), body, now);
}

// A stored record's fields as a baseline holds them, as JSON text: a document's body is already
// that text, a photo's are without its bytes. A spoiled body reads as no fields, which an empty
// object keeps apart from the text.
std::string baselineFieldsText(const StoredRecord& stored, const TransferRecord& record)
{
    if (record.kind == kPhotoKind) return comparedFields(record.kind, record.fields).dump();
    if (record.fields.is_object() && !record.fields.empty()) return stored.body;
    return record.fields.dump();
}

} // namespace

void storeBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target, const BaselineEntry& entry)
{
    auto local = comparedFields(entry.key.kind, entry.local);
    auto online = comparedFields(entry.key.kind, entry.online);
    const bool agreed = recordHash(local) == recordHash(online);
    // The stored record's digest only when its hash is the one given: later reads then take the
    // hash from here while the record stays as stored.
    std::optional<std::string> digest;
    if (const auto stored = storedAt(db, workspaceId, entry.key); stored && transferRecordOf(*stored).hash == entry.hash)
        digest = storedDigest(*stored);
    keepBaseline(db, workspaceId, target, entry, std::move(local), std::move(online), agreed, digest);
}

void storeStoredBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target,
                         const TransferRecord& record, std::string_view storedText)
{
    if (record.kind == kPhotoKind) {
        storeBaseline(db, workspaceId, target, {keyOf(record), record.stamp, record.hash, record.fields, record.fields});
        return;
    }
    keepAgreedBaseline(db, workspaceId, target, keyOf(record), record.stamp, record.hash, storedText,
                       toHex(sha256(storedText)), nowStamp());
}

std::string storeCopyBaselines(SqliteDb& db, std::string_view workspaceId, std::string_view target)
{
    // Each record is read once, as stored: local and online are the same fields, so they agree,
    // and the digest is of the very record the hash was taken from. A document's body is already
    // the text of its fields, so the baseline is written around it rather than dumped again.
    FingerprintBuilder builder;
    const auto now = nowStamp();
    std::optional<RecordKey> after;
    for (;;) {
        std::vector<StoredRecord> page;
        std::size_t bytes = 0;
        scanRecords(db, workspaceId, after, [&page, &bytes](StoredRecord&& stored) {
            bytes += stored.size();
            page.push_back(std::move(stored));
            return page.size() < 500 && bytes < kTransferPageBytes;
        });
        if (page.empty()) break;
        for (const auto& stored : page) {
            const auto record = transferRecordOf(stored);
            builder.add(record.kind, record.id, record.hash, 0);
            keepAgreedBaseline(db, workspaceId, target, keyOf(record), record.stamp, record.hash,
                               baselineFieldsText(stored, record), storedDigest(stored), now);
        }
        after = page.back().key;
    }
    return builder.finish().fingerprint;
}

std::size_t storeCopiedBaselines(SqliteDb& db, std::string_view workspaceId, std::string_view target,
                                 const std::vector<std::pair<RecordKey, std::string>>& copied)
{
    const auto now = nowStamp();
    std::size_t stored = 0;
    for (const auto& [key, hash] : copied) {
        // What a sync already kept for the record stands.
        auto kept = db.prepare("SELECT 1 FROM merge_baseline_marks WHERE workspace_id = ?1 AND kind = ?2 AND id = ?3 "
                               "AND target = ?4");
        kept.bind(1, workspaceId).bind(2, key.kind).bind(3, key.id).bind(4, target);
        if (kept.step()) continue;
        const auto here = storedAt(db, workspaceId, key);
        if (!here) continue;
        const auto record = transferRecordOf(*here);
        if (record.hash != hash) continue;
        keepAgreedBaseline(db, workspaceId, target, key, record.stamp, record.hash, baselineFieldsText(*here, record),
                           storedDigest(*here), now);
        ++stored;
    }
    return stored;
}

Json copyHashesPage(SqliteDb& db, std::string_view workspaceId, std::string_view source,
                    const std::optional<RecordKey>& after)
{
    auto st = after ? db.prepare("SELECT kind, id, hash FROM merge_baseline_marks WHERE workspace_id = ?1 AND "
                                 "target = ?2 AND (kind > ?3 OR (kind = ?3 AND id > ?4)) ORDER BY kind, id LIMIT ?5")
                    : db.prepare("SELECT kind, id, hash FROM merge_baseline_marks WHERE workspace_id = ?1 AND "
                                 "target = ?2 ORDER BY kind, id LIMIT ?5");
    st.bind(1, workspaceId).bind(2, source).bind(5, std::int64_t(kInventoryPage));
    if (after) st.bind(3, after->kind).bind(4, after->id);
    Json entries = Json::array();
    std::optional<RecordKey> last;
    while (st.step()) {
        last = RecordKey{st.text(0), st.text(1)};
        entries.push_back(Json{{"kind", last->kind}, {"id", last->id}, {"hash", st.text(2)}});
    }
    const bool done = entries.size() < kInventoryPage;
    return Json{{"entries", std::move(entries)}, {"done", done}, {"after", last ? cursorOf(*last) : Json()}};
}
