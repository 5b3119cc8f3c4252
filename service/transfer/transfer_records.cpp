/*
 * Turns stored documents and photos into records with a content hash, pages through them in one
 * fixed order, and checks and writes back the rows that another side sends. Reading runs from
 * recordsAfter through readDocuments or readPhotos into made, which computes the hash and size.
 * Incoming rows pass checkedRecord, which builds the record through the same made, before
 * storeRecord writes it. The order of kTravelling, the ORDER BY clauses and keyBefore must agree,
 * because a page resumes after the key of the last record read. FingerprintBuilder folds the
 * hashes in that order into one digest, so the same records added in another order give another
 * fingerprint.
 */
#include "transfer/transfer_records.h"

#include "access/sha256.h"
#include "common/request_values.h"
#include "customisation/pack_signature.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <array>

namespace {

// Ties a kind to the selection flag that lets it travel; `always` ignores the selection.
enum class Part { always, crm, photos };

struct TravellingKind
{
    std::string_view kind;
    Part part;
};

// Every kind that travels, in record order (byte order of the names, as SQLite sorts them). A kind
// not named here stays where it is: what is tied to this computer or to one connection (the Tally
// bridge and its simulated books, messaging senders and deliveries, the contact import, live call
// links, photo publication jobs), and what is one person's (assistant conversations and photos).
constexpr std::array kTravelling{
    TravellingKind{"activity", Part::crm},
    TravellingKind{"article", Part::always},
    TravellingKind{"audience", Part::always},
    TravellingKind{"call_review", Part::crm},
    TravellingKind{kPhotoKind, Part::photos},
    TravellingKind{"catalogue_share", Part::always},
    TravellingKind{"customer", Part::crm},
    TravellingKind{"order", Part::always},
    TravellingKind{"order_settings", Part::always},
    TravellingKind{"quarn", Part::always},
    TravellingKind{"quote", Part::crm},
    TravellingKind{"sale_book", Part::always},
    TravellingKind{"sales_agent_policy", Part::always},
    TravellingKind{"stock-review", Part::always},
    TravellingKind{"stock_group", Part::always},
};

// These limits count bytes, since they are compared with std::string sizes. The refusal text for
// ids spells out 400 itself, so it has to change along with kMaxIdLength.
constexpr std::size_t kMaxKindLength = 64;
constexpr std::size_t kMaxIdLength = 400;
constexpr std::size_t kMaxStampLength = 64;
// Above the 2 MiB a saved photo may have, for photos that came another way.
constexpr std::size_t kMaxPhotoBytes = 4 * 1024 * 1024;
// The row around a record's fields, for its size.
constexpr std::string_view kRowFrame = R"({"kind":"","id":"","fields":,"hash":"","stamp":""})";
// Records digested per step of the fingerprint.
constexpr std::size_t kDigestStep = 256;
// Records read per query while a summary walks the workspace.
constexpr std::size_t kSummaryPage = 500;

// The switch has no default case; the return after it is reached only by a value outside the enum.
bool selected(Part part, const TransferSelection& selection)
{
    switch (part) {
    case Part::crm: return selection.crm;
    case Part::photos: return selection.photos;
    case Part::always: return true;
    }
    return false;
}

// An absent or null flag counts as true, so an empty object selects photos and crm both. The type
// is checked before get<bool>(), so text or a number is refused with a message that names the key.
bool flagOf(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_boolean()) refuse(std::string("Send ") + key + " as true or false.");
    return it->get<bool>();
}

// Writes `value` as its sorted copy would dump, without making the copy: keys sorted at every
// level, compact, invalid UTF-8 replaced. Scalars and keys go through the library's own writer, so
// the text is the same to the byte as before.
class CanonicalWriter
{
public:
    // The serializer appends to the same string that write() pushes punctuation into, so both
    // kinds of output land in call order. The string is held by reference and must outlive the
    // writer.
    explicit CanonicalWriter(std::string& text)
        : m_text(text),
          m_out(nlohmann::detail::output_adapter<char, std::string>(text), ' ', Json::error_handler_t::replace)
    {
    }

    // Recurses through objects and arrays and leaves scalars to the serializer. Array order is
    // kept because it is part of the value: {"b":1,"a":[3,2]} becomes {"a":[3,2],"b":1}.
    void write(const Json& value)
    {
        if (value.is_object()) {
            std::vector<const Json::object_t::value_type*> entries;
            entries.reserve(value.size());
            // Pointers to the entries are sorted in place of the entries, so no value is copied;
            // they stay valid because `value` is not changed during the walk.
            for (const auto& entry : *value.get_ptr<const Json::object_t*>()) entries.push_back(&entry);
            std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            m_text.push_back('{');
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i > 0) m_text.push_back(',');
                *m_key.get_ptr<std::string*>() = entries[i]->first;
                // m_key is shared by all levels of the recursion. That works because the key is
                // dumped before write() descends into the value, where a nested object overwrites
                // it.
                m_out.dump(m_key, false, false, 0);
                m_text.push_back(':');
                write(entries[i]->second);
            }
            m_text.push_back('}');
            return;
        }
        if (value.is_array()) {
            m_text.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) m_text.push_back(',');
                first = false;
                write(item);
            }
            m_text.push_back(']');
            return;
        }
        m_out.dump(value, false, false, 0);
    }

private:
    std::string& m_text;
    nlohmann::detail::serializer<Json> m_out;
    Json m_key = std::string();
};

// Both reading and checking build their records here, so the hash and the size follow one rule on
// either path. The size is the canonical text plus the row around it: fields {} with kind "order",
// id "7", a 64-character hash and an empty stamp give 2 + 50 + 5 + 1 + 64 + 0 = 122 bytes.
TransferRecord made(std::string kind, std::string id, Json fields, std::string stamp)
{
    // Has to be taken before `fields` is moved into the record below.
    const auto text = canonicalText(fields);
    TransferRecord record{std::move(kind), std::move(id), std::move(fields), toHex(sha256(text)), std::move(stamp)};
    record.bytes = text.size() + kRowFrame.size() + record.kind.size() + record.id.size() + record.hash.size() +
                   record.stamp.size();
    return record;
}

// Accepts lowercase hex alone; the same digest in capitals is not a match.
bool isHashText(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Adds records of one kind after `afterId` (from the first when none) until `limit`; false when the
// budget stopped it.
bool readDocuments(SqliteDb& db, std::string_view workspaceId, const std::string& kind,
                   const std::optional<std::string>& afterId, std::size_t limit, std::size_t budget,
                   std::vector<TransferRecord>& out, std::size_t& bytes)
{
    auto st = db.prepare(afterId ? "SELECT id, body, updated_at FROM documents WHERE workspace_id = ?1 AND kind = ?2 "
                                   "AND id > ?3 ORDER BY id LIMIT ?4"
                                 : "SELECT id, body, updated_at FROM documents WHERE workspace_id = ?1 AND kind = ?2 "
                                   "ORDER BY id LIMIT ?4");
    // `out` may already hold records of earlier kinds, so the query asks for the room that is
    // left, not for the whole limit. The limit is ?4 in both statements, which leaves ?3 as the
    // one conditional binding.
    st.bind(1, workspaceId).bind(2, kind).bind(4, std::int64_t(limit - out.size()));
    if (afterId) st.bind(3, *afterId);
    while (out.size() < limit && st.step()) {
        auto body = Json::parse(st.text(1), nullptr, false);
        // A record spoiled behind the service travels as what can be read of it: nothing.
        if (body.is_discarded()) body = Json::object();
        auto record = made(kind, st.text(0), std::move(body), st.text(2));
        // The first record of a page is taken even when it exceeds the budget; otherwise a page
        // could come back empty and the cursor would never get past that record. With a budget of
        // 100, a first record of 150 is taken and the next one ends the page. `out` spans kinds,
        // so this exception applies once per page.
        if (!out.empty() && bytes + record.bytes > budget) return false;
        bytes += record.bytes;
        out.push_back(std::move(record));
    }
    return true;
}

bool readPhotos(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after, std::size_t limit,
                std::size_t budget, std::vector<TransferRecord>& out, std::size_t& bytes)
{
    std::optional<std::pair<std::string, std::string>> from;
    if (after && after->kind == kPhotoKind) {
        // A cursor id "a7/2" resumes with the photos of a7 whose id sorts after "2", then goes on
        // to later articles.
        from = photoIds(after->id);
        // A cursor that names no photo starts after every photo of the article it names.
        if (!from) from = std::pair{after->id, std::string("\xff")};
    }
    auto st = db.prepare(from ? "SELECT item_id, photo_id, version, mime, bytes FROM photos WHERE workspace_id = ?1 "
                                "AND (item_id > ?2 OR (item_id = ?2 AND photo_id > ?3)) "
                                "ORDER BY item_id, photo_id LIMIT ?4"
                              : "SELECT item_id, photo_id, version, mime, bytes FROM photos WHERE workspace_id = ?1 "
                                "ORDER BY item_id, photo_id LIMIT ?4");
    st.bind(1, workspaceId).bind(4, std::int64_t(limit - out.size()));
    if (from) st.bind(2, from->first).bind(3, from->second);
    while (out.size() < limit && st.step()) {
        auto itemId = st.text(0);
        auto photoId = st.text(1);
        // Not addressable as a record: photo ids never hold "/".
        if (photoId.find('/') != std::string::npos) continue;
        Json fields{{"itemId", itemId},
                    {"photoId", photoId},
                    {"version", st.text(2)},
                    {"mime", st.text(3)},
                    {"data", base64Of(st.blob(4))}};
        // A photo's stamp is its version, which checkedRecord demands of incoming photo rows too.
        // It is read again here because the record takes its stamp by move while the fields keep
        // their own copy.
        auto version = st.text(2);
        auto record = made(kPhotoKind, itemId + "/" + photoId, std::move(fields), std::move(version));
        if (!out.empty() && bytes + record.bytes > budget) return false;
        bytes += record.bytes;
        out.push_back(std::move(record));
    }
    return true;
}

} // namespace

TransferSelection selectionOf(const Json& body)
{
    if (!body.is_object()) refuse("Send the selection as an object with photos and crm.");
    return TransferSelection{flagOf(body, "photos"), flagOf(body, "crm")};
}

Json selectionJson(const TransferSelection& selection)
{
    return Json{{"photos", selection.photos}, {"crm", selection.crm}};
}

// A kind missing from the table gives false whatever the selection, which is how checkedRecord
// turns away unknown kinds.
bool transferredKind(std::string_view kind, const TransferSelection& selection)
{
    for (const auto& entry : kTravelling)
        if (entry.kind == kind) return selected(entry.part, selection);
    return false;
}

// Keeps the table's order; recordsAfter relies on it when it skips the kinds that sort before the
// cursor.
std::vector<std::string> transferredKinds(const TransferSelection& selection)
{
    std::vector<std::string> kinds;
    for (const auto& entry : kTravelling)
        if (selected(entry.part, selection)) kinds.emplace_back(entry.kind);
    return kinds;
}

// Splits at the last slash, so an article id may hold slashes and a photo id may not: "a/b/3"
// gives "a/b" and "3". An id with no slash, or with nothing before or after the last one, gives no
// pair.
std::optional<std::pair<std::string, std::string>> photoIds(std::string_view id)
{
    const auto slash = id.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == id.size()) return std::nullopt;
    return std::pair{std::string(id.substr(0, slash)), std::string(id.substr(slash + 1))};
}

bool keyBefore(const RecordKey& a, const RecordKey& b)
{
    if (a.kind != b.kind) return a.kind < b.kind;
    // Photos are ordered by article and then photo, as readPhotos sorts them, and the joined text
    // can sort differently: "a-b/1" comes before "a/1" as text because "-" sorts below "/", yet
    // article "a" comes before "a-b". If either id does not split, plain text order decides.
    if (a.kind == kPhotoKind) {
        const auto left = photoIds(a.id);
        const auto right = photoIds(b.id);
        if (left && right) return *left < *right;
    }
    return a.id < b.id;
}

std::string canonicalText(const Json& fields)
{
    std::string text;
    CanonicalWriter(text).write(fields);
    return text;
}

// Key order does not affect the hash, so {"a":1,"b":2} and {"b":2,"a":1} hash alike, while
// reordered array items do not.
std::string recordHash(const Json& fields) { return toHex(sha256(canonicalText(fields))); }

// The record's byte count is not sent; the receiving side works it out again in made.
Json rowOf(const TransferRecord& record)
{
    return Json{{"kind", record.kind},
                {"id", record.id},
                {"fields", record.fields},
                {"hash", record.hash},
                {"stamp", record.stamp}};
}

RecordKey keyOf(const TransferRecord& record) { return RecordKey{record.kind, record.id}; }

Json cursorOf(const RecordKey& key) { return Json{{"kind", key.kind}, {"id", key.id}}; }

RecordKey cursorFrom(const Json& value)
{
    constexpr auto kMessage = "Send the cursor as the object with kind and id that the last page gave.";
    if (!value.is_object()) refuse(kMessage);
    RecordKey key{textOf(value.value("kind", Json()), kMessage), textOf(value.value("id", Json()), kMessage)};
    // The kind need not be a travelling one: recordsAfter then simply goes on with the next kind
    // in order. An empty id is accepted too and stands before every non-empty id of its kind.
    if (key.kind.empty() || key.kind.size() > kMaxKindLength || key.id.size() > kMaxIdLength) refuse(kMessage);
    return key;
}

// Builds a record from a received row or refuses it. The selection applies here as well, so a
// photo or crm row is turned away when its part was not selected.
TransferRecord checkedRecord(const Json& row, const TransferSelection& selection)
{
    if (!row.is_object()) refuse("Each row must be an object with kind, id, fields, hash and stamp.");
    auto kind = textOf(row.value("kind", Json()), "Each row needs its kind as text.");
    // The message repeats at most kMaxKindLength bytes of the kind that was sent, however long it
    // is.
    if (kind.size() > kMaxKindLength || !transferredKind(kind, selection))
        refuse("Records of kind \"" + kind.substr(0, kMaxKindLength) + "\" are not copied.");
    auto id = textOf(row.value("id", Json()), "Each row needs its id as text.");
    if (id.empty() || id.size() > kMaxIdLength) refuse("Each row needs an id of 1 to 400 characters.");
    const auto fields = row.find("fields");
    if (fields == row.end() || !fields->is_object()) refuse("Each row needs its fields as an object.");
    const auto sentHash = textOf(row.value("hash", Json()), "Each row needs its hash as text.");
    auto stamp = textOf(row.value("stamp", Json()), "Each row needs its stamp as text.");
    if (stamp.size() > kMaxStampLength) refuse(keepTo("a row's stamp", kMaxStampLength));
    if (kind == kPhotoKind) {
        constexpr auto kPhoto = "A photo row needs itemId, photoId, version, mime and data as text.";
        const auto ids = photoIds(id);
        const auto itemId = textOf(fields->value("itemId", Json()), kPhoto);
        const auto photoId = textOf(fields->value("photoId", Json()), kPhoto);
        const auto version = textOf(fields->value("version", Json()), kPhoto);
        const auto mime = textOf(fields->value("mime", Json()), kPhoto);
        const auto data = textOf(fields->value("data", Json()), kPhoto);
        // All five names were read as text above, so a size of five proves that there is no
        // further key.
        if (fields->size() != 5) refuse(kPhoto);
        // Comparing with the split id also keeps "/" out of the photo id, since photoIds cuts at
        // the last slash; readPhotos passes over photos whose id holds one.
        if (!ids || ids->first != itemId || ids->second != photoId)
            refuse("A photo row's id must be its itemId and photoId joined by \"/\".");
        if (version != stamp) refuse("A photo row's stamp must be its version.");
        if (!mime.starts_with("image/") || mime.size() > 100) refuse("A photo row's mime must name an image type.");
        // Base64 writes 4 characters for each started group of 3 bytes, so 4194304 bytes allow
        // (4194304 + 2) / 3 * 4 = 5592408 characters. The length is tested before decoding, so
        // longer text is never decoded.
        if (data.size() > (kMaxPhotoBytes + 2) / 3 * 4) refuse("A photo row holds at most 4 MiB of image data.");
        if (!fromBase64(data)) refuse("A photo row's data must be base64 text.");
    }
    auto record = made(std::move(kind), std::move(id), *fields, std::move(stamp));
    // The hash is recomputed from the received fields, and the record keeps that result. It covers
    // the fields alone, not kind, id or stamp; for a photo the checks above tie id and stamp to
    // the fields.
    if (!isHashText(sentHash) || sentHash != record.hash)
        refuse("The row " + record.kind + " " + record.id + " does not match its hash.");
    return record;
}

// Limit, budget and `out` are shared by all kinds, so one page can run across several of them.
std::vector<TransferRecord> recordsAfter(SqliteDb& db, std::string_view workspaceId,
                                         const TransferSelection& selection, const std::optional<RecordKey>& after,
                                         std::size_t limit, std::size_t byteBudget)
{
    std::vector<TransferRecord> out;
    std::size_t bytes = 0;
    for (const auto& kind : transferredKinds(selection)) {
        if (out.size() >= limit) break;
        if (after && kind < after->kind) continue;
        // Only the cursor's own kind starts part-way. After order "12", the kinds before "order"
        // are skipped, orders resume with ids above "12", and later kinds start from their first
        // record.
        const bool inKind = after && after->kind == kind;
        const bool within =
            kind == kPhotoKind
                ? readPhotos(db, workspaceId, inKind ? after : std::optional<RecordKey>(), limit, byteBudget, out, bytes)
                : readDocuments(db, workspaceId, kind, inKind ? std::optional(after->id) : std::optional<std::string>(),
                                limit, byteBudget, out, bytes);
        // The next record did not fit: the page ends here, in record order.
        if (!within) break;
    }
    return out;
}

// The zero bytes and the line feed mark where each part ends, so kind "ab" with id "c" does not
// read like kind "a" with id "bc". Records must be added in record order for two fingerprints to
// be comparable.
void FingerprintBuilder::add(std::string_view kind, std::string_view id, std::string_view hash, std::size_t bytes)
{
    m_pending.append(kind).push_back('\0');
    m_pending.append(id).push_back('\0');
    m_pending.append(hash).push_back('\n');
    ++m_summary.total;
    m_summary.bytes += std::int64_t(bytes);
    auto& count = m_summary.counts[std::string(kind)];
    // A kind seen for the first time has a null entry, which starts at 1.
    count = count.is_number_integer() ? count.get<std::int64_t>() + 1 : std::int64_t(1);
    if (++m_pendingRecords == kDigestStep) flush();
}

// Chains the steps: each digest covers the previous digest's hex text and the pending records, so
// memory stays bounded by one step. The step boundaries shape the result, so two sides with
// different kDigestStep values would not agree. 600 records are digested after 256, after 512, and
// in finish for the last 88.
void FingerprintBuilder::flush()
{
    m_digest = toHex(sha256(m_digest + m_pending));
    m_pending.clear();
    m_pendingRecords = 0;
}

// Digests the remainder, or the empty text when nothing was added, so an empty workspace has a
// fingerprint as well. The summary is moved out, so this is the builder's last call.
TransferSummary FingerprintBuilder::finish()
{
    if (m_pendingRecords > 0 || m_digest.empty()) flush();
    auto summary = std::move(m_summary);
    summary.fingerprint = m_digest;
    return summary;
}

// Hashing needs the full fields, so this reads every selected body and photo, one page in memory
// at a time. The page size has no effect on the fingerprint, because the builder counts its own
// steps.
TransferSummary transferSummary(SqliteDb& db, std::string_view workspaceId, const TransferSelection& selection)
{
    FingerprintBuilder builder;
    std::optional<RecordKey> after;
    for (;;) {
        const auto records = recordsAfter(db, workspaceId, selection, after, kSummaryPage);
        for (const auto& record : records) builder.add(record.kind, record.id, record.hash, record.bytes);
        if (records.size() < kSummaryPage) break;
        after = keyOf(records.back());
    }
    return builder.finish();
}

std::string workspaceFingerprint(SqliteDb& db, std::string_view workspaceId, const TransferSelection& selection)
{
    return transferSummary(db, workspaceId, selection).fingerprint;
}

// Asks for a single row per kind and stops at the first hit, without reading bodies. Photos have a
// table of their own with no kind to filter by, so ?2 is bound for documents alone.
bool holdsBusinessRecords(SqliteDb& db, std::string_view workspaceId)
{
    for (const auto& kind : transferredKinds(TransferSelection{})) {
        auto st = kind == kPhotoKind ? db.prepare("SELECT 1 FROM photos WHERE workspace_id = ?1 LIMIT 1")
                                     : db.prepare("SELECT 1 FROM documents WHERE workspace_id = ?1 AND kind = ?2 LIMIT 1");
        st.bind(1, workspaceId);
        if (kind != kPhotoKind) st.bind(2, kind);
        if (st.step()) return true;
    }
    return false;
}

// Leaves the workspace revision alone; writeRecord and writeRecords move it. `updatedAt` is used
// for documents, while a photo is stored with its version.
void storeRecord(SqliteDb& db, std::string_view workspaceId, const TransferRecord& record, std::string_view updatedAt)
{
    if (record.kind != kPhotoKind) {
        putDocument(db, workspaceId, record.kind, record.id, record.fields, updatedAt);
        return;
    }
    const auto& fields = record.fields;
    auto bytes = fromBase64(fields.value("data", std::string()));
    // checkedRecord has already decoded the data of the rows it passes, so this concerns records
    // built another way.
    if (!bytes) throw std::invalid_argument("A photo record's data is not base64 text.");
    putPhoto(db, workspaceId, fields.value("itemId", std::string()), fields.value("photoId", std::string()),
             PhotoBytes{fields.value("version", std::string()), fields.value("mime", std::string()), std::move(*bytes)});
}

void writeRecord(SqliteDb& db, std::string_view workspaceId, const TransferRecord& record, std::string_view updatedAt)
{
    storeRecord(db, workspaceId, record, updatedAt);
    moveRevision(db, workspaceId);
}

// Moves the revision once for the whole batch, and not at all when the batch is empty.
void writeRecords(SqliteDb& db, std::string_view workspaceId, const std::vector<TransferRecord>& records)
{
    // The record's own stamp becomes the document's update time, so reading the document back
    // gives the same stamp; a record without one gets the current time.
    for (const auto& record : records)
        storeRecord(db, workspaceId, record, record.stamp.empty() ? nowStamp() : record.stamp);
    if (!records.empty()) moveRevision(db, workspaceId);
}
