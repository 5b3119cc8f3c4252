#include "transfer/merge_records.h"

#include "customisation/pack_signature.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>

namespace {

constexpr auto kBaselineKind = "merge_baseline";
// Records per inventory page, and the bytes a page reads at most (photos carry their pictures).
constexpr std::size_t kInventoryPage = 1000;
constexpr std::size_t kInventoryBytes = 16 * 1024 * 1024;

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

Json inventoryPage(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after)
{
    const auto records = recordsAfter(db, workspaceId, kMergeSelection, after, kInventoryPage, kInventoryBytes);
    Json entries = Json::array();
    for (const auto& record : records) entries.push_back(inventoryEntry(record));
    // A page cut short by its bytes is not the last: only an empty page is sure to be.
    const bool done = records.empty() || (records.size() < kInventoryPage &&
                                          recordsAfter(db, workspaceId, kMergeSelection, keyOf(records.back()), 1, 0).empty());
    return Json{{"revision", revisionRead(db, workspaceId)},
                {"total", recordCount(db, workspaceId)},
                {"entries", std::move(entries)},
                {"scanned", records.size()},
                {"done", done},
                {"after", records.empty() ? Json() : cursorOf(keyOf(records.back()))}};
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
    const auto document = findDocument(db, workspaceId, kBaselineKind, baselineId(key));
    if (!document || document->body.value("target", "") != target) return std::nullopt;
    const auto local = document->body.value("local", Json());
    const auto online = document->body.value("online", Json());
    if (!local.is_object() || !online.is_object()) return std::nullopt;
    return MergeBaseline{local, online};
}

void storeBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target, const BaselineEntry& entry)
{
    putDocument(db, workspaceId, kBaselineKind, baselineId(entry.key),
                Json{{"target", target},
                     {"kind", entry.key.kind},
                     {"id", entry.key.id},
                     {"stamp", entry.stamp},
                     {"hash", entry.hash},
                     {"local", comparedFields(entry.key.kind, entry.local)},
                     {"online", comparedFields(entry.key.kind, entry.online)}},
                nowStamp());
}
