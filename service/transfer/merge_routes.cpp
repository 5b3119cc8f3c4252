// The two-way merge of a workspace on this computer with its online business. The local role
// answers its inventory, rows, baselines and finish records and takes online rows in; the
// shared role compares local rows with its own, previews and applies them, and answers its own
// inventory and rows. The client only orders the requests and carries the answers across.

#include "access/sha256.h"
#include "common/request_values.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "transfer/merge_link.h"
#include "transfer/merge_previews.h"
#include "transfer/merge_records.h"
#include "transfer/merge_rules.h"
#include "transfer/transfer_records.h"
#include "transfer/transfer_state.h"

#include <memory>
#include <set>

namespace {

// Lists of keys with hashes or baselines may hold 1000 items; lists of full rows, or of keys that
// ask for full rows, only 100. The limit itself still passes: listOf refuses 1001 entries, not
// 1000.
constexpr std::size_t kMaxEntries = 1000;
constexpr std::size_t kMaxItems = 100;
// Lengths in bytes: targetOf takes 1 to 200, revisionOf 1 to 64.
constexpr std::size_t kMaxTarget = 200;
constexpr std::size_t kMaxRevision = 64;

// Sent with status 409 through requireRevision, as is the next text, when the revision a request
// names is no longer the stored one.
constexpr auto kLocalChanged = "Local records changed while syncing.";
constexpr auto kOnlineChanged = "Online records changed while downloading.";
constexpr auto kOtherBusiness =
    "This local workspace is connected to another online business. Review its connection before syncing.";
// Both are answered by apply with 409: the first when the token yields no comparison, the second
// when a record's online hash is not the one the preview saw.
constexpr auto kPreviewGone = "This comparison is no longer open. Compare the records again.";
constexpr auto kComparedChanged = "Online records changed after the comparison. Compare the records again.";

// The side a handler serves; mergeOwner turns it into the transfer role the running service must
// have.
enum class Role { local, shared };

// The merge is the owner's, on both roles; each request is answered only by the role that owns it.
const UserRow& mergeOwner(const Call& call, const ServiceContext& context, Role role)
{
    // Every handler starts here, before it reads the body, so a request to the wrong side is
    // refused whatever it carries.
    requireRole(context, role == Role::shared ? TransferRole::shared : TransferRole::local);
    requireTransferOwner(call);
    return call.signedIn();
}

// Names the sign-in whose apply wrote a record, without keeping its token.
std::string sessionDigest(const Call& call)
{
    // The digest depends on the token alone: what apply marks with it, downloadInventory finds
    // again under the same sign-in, while a later sign-in with another token gets another digest.
    // The prefix keeps it apart from a plain hash of the token.
    return toHex(sha256("merge-session:" + call.token));
}

// A missing key reaches textOf as null, and an empty or overlong id is refused with the same
// message, so the caller learns which field to send in each case.
std::string targetOf(const Json& body, const char* key)
{
    const auto message = std::string("Send ") + key + " as the online business's id.";
    auto target = textOf(body.value(key, Json()), message);
    if (target.empty() || target.size() > kMaxTarget) refuse(message);
    return target;
}

// The text is opaque here: only its length is checked, and requireRevision later compares it for
// equality, never for order.
std::string revisionOf(const Json& body, const char* key)
{
    const auto message = std::string("Send ") + key + " as the revision text the service gave.";
    auto revision = textOf(body.value(key, Json()), message);
    if (revision.empty() || revision.size() > kMaxRevision) refuse(message);
    return revision;
}

// Answers a reference into `body`, not a copy, so the caller must keep the body alive while it
// uses the list. The handlers hold it in a local variable for that.
const Json& listOf(const Json& body, const char* key, std::size_t most, const char* what)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array()) refuse(std::string("Send ") + key + " as a list.");
    if (it->size() > most) refuse(atMost(std::string("Send ") + what, most, " at a time."));
    return *it;
}

// Checks the shape of a key only. Whether its kind takes part in the merge is a separate question,
// which baselineFrom and copyBaselines ask through transferredKind. The object check comes first
// because Json's value() throws on anything else.
RecordKey keyFrom(const Json& item)
{
    constexpr auto kMessage = "Each record needs its kind and id as text.";
    if (!item.is_object()) refuse(kMessage);
    RecordKey key{textOf(item.value("kind", Json()), kMessage), textOf(item.value("id", Json()), kMessage)};
    if (key.kind.empty() || key.kind.size() > 64 || key.id.empty() || key.id.size() > 400) refuse(kMessage);
    return key;
}

// Only an upper bound is set here; copyBaselines asks for the exact form on top. Call it after
// keyFrom, which has made sure that `item` is an object.
std::string hashFrom(const Json& item)
{
    constexpr auto kMessage = "Each record needs its hash as text.";
    auto hash = textOf(item.value("hash", Json()), kMessage);
    if (hash.size() > 64) refuse(kMessage);
    return hash;
}

// Keeps the order and any repeated keys; one malformed item refuses the whole list.
std::vector<RecordKey> keysOf(const Json& list)
{
    std::vector<RecordKey> keys;
    for (const auto& item : list) keys.push_back(keyFrom(item));
    return keys;
}

// An absent cursor and a null one both mean the first page.
std::optional<RecordKey> cursorIn(const Json& body)
{
    const auto after = body.value("after", Json());
    if (after.is_null()) return std::nullopt;
    return cursorFrom(after);
}

// Answers the keys whose stored hash equals the sent one. A record that is missing and one that
// differs are both simply left out, so the caller cannot tell them apart from this answer. Both
// sides use it, in inspect and downloadInspect.
Json matchesOf(SqliteDb& db, std::string_view workspaceId, const Json& entries)
{
    Json matches = Json::array();
    for (const auto& entry : entries) {
        const auto key = keyFrom(entry);
        const auto hash = hashFrom(entry);
        const auto record = findRecord(db, workspaceId, key);
        if (record && record->hash == hash) matches.push_back(cursorOf(key));
    }
    return matches;
}

// A local target must be the business this workspace is linked to, when it is linked to one.
void checkLinked(SqliteDb& db, std::string_view workspaceId, const std::string& target)
{
    // An unlinked workspace passes with any target, so that a first sync can run before the link
    // exists.
    const auto linked = linkedBusiness(db, workspaceId);
    if (linked && *linked != target) refuse(kOtherBusiness);
}

// Call it inside the same store callback as the work it guards and before any write there; a check
// made in an earlier callback would say nothing about the state the work then meets.
void requireRevision(SqliteDb& db, std::string_view workspaceId, const std::string& sent, const char* message)
{
    if (revisionRead(db, workspaceId) != sent) refuse(message, 409);
}

// Builds the rows through `rowFor`, so that localRows can add baselines while downloadRows sends
// them plain, and puts them under the name `key`.
Json rowsAnswer(const std::vector<TransferRecord>& records, const std::function<Json(const TransferRecord&)>& rowFor,
                const char* key)
{
    Json rows = Json::array();
    std::size_t bytes = 0;
    for (const auto& record : records) {
        auto row = rowFor(record);
        // Measured before the move below, which would leave an empty value to measure. The size is
        // that of each row as compact JSON, without the commas and the outer object: rows of 120
        // and 80 bytes give 200. With `replace`, text that is not valid UTF-8 is counted instead
        // of making dump throw.
        bytes += row.dump(-1, ' ', false, Json::error_handler_t::replace).size();
        rows.push_back(std::move(row));
    }
    return Json{{key, std::move(rows)}, {"bytes", bytes}};
}

// ---- this computer's side -----------------------------------------------------------------

void localInventory(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto target = targetOf(body, "target");
    const auto after = cursorIn(body);
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        checkLinked(db, user.workspaceId, target);
        // Only the settled filter is set: records whose baseline for `target` shows agreement are
        // counted as scanned but not listed. The page carries the revision that localRows then
        // asks for.
        return inventoryPage(db, user.workspaceId, after, InventoryFilter{target, std::nullopt});
    }));
}

void localRows(Call& call, ServiceContext& context)
{
    // Rows are given only while the workspace still stands at the revision the caller names, so
    // that the several requests of one sync, each of at most 100 keys, describe the same state.
    // Keys without a record drop out, so the answer can be shorter than the request.
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto target = targetOf(body, "target");
    const auto revision = revisionOf(body, "revision");
    const auto keys = keysOf(listOf(body, "items", kMaxItems, "records"));
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        checkLinked(db, user.workspaceId, target);
        requireRevision(db, user.workspaceId, revision, kLocalChanged);
        // Each row carries what the online side compares it against: the values both sides
        // held when the record was last synced.
        const auto rowFor = [&db, &user, &target](const TransferRecord& record) {
            auto row = rowOf(record);
            const auto baseline = baselineOf(db, user.workspaceId, target, keyOf(record));
            // Null before the record's first sync with this target; sentBaseline on the online
            // side reads null as no baseline.
            row["baseline"] = baseline ? Json{{"local", baseline->local}, {"online", baseline->online}} : Json();
            return row;
        };
        return rowsAnswer(recordsAt(db, user.workspaceId, keys), rowFor, "entries");
    }));
}

BaselineEntry baselineFrom(const Json& item)
{
    constexpr auto kMessage = "Each baseline needs kind, id, stamp, hash, and local and online as objects.";
    // Braces evaluate their parts from left to right, so keyFrom refuses a non-object before the
    // later item.value calls could throw on it. Keep the key first.
    BaselineEntry entry{keyFrom(item), textOf(item.value("stamp", Json()), kMessage), hashFrom(item),
                        item.value("local", Json()), item.value("online", Json())};
    if (!transferredKind(entry.key.kind, kMergeSelection)) refuse(kMessage);
    // A missing `local` or `online` was read as null above and is refused here, as both must be
    // objects.
    if (entry.stamp.size() > 64 || !entry.local.is_object() || !entry.online.is_object()) refuse(kMessage);
    return entry;
}

void acknowledge(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto target = targetOf(body, "target");
    (void)revisionOf(body, "revision");
    // All baselines are parsed before the store is opened, so one malformed entry refuses the
    // request with nothing written.
    std::vector<BaselineEntry> entries;
    for (const auto& item : listOf(body, "baselines", kMaxEntries, "baselines")) entries.push_back(baselineFrom(item));
    // Bookkeeping of the sync: kept without moving the revision the sync compares against.
    context.store.with([&](SqliteDb& db) {
        checkLinked(db, user.workspaceId, target);
        for (const auto& entry : entries) storeBaseline(db, user.workspaceId, target, entry);
    });
    // Counts the entries as sent; a key that was sent twice counts twice.
    sendJson(call.response, Json{{"stored", entries.size()}});
}

void finish(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto target = targetOf(body, "target");
    const auto revision = revisionOf(body, "revision");
    // A non-null onlineRevision makes this the end of a download; absent or null means an upload.
    // The contains test must come first, because reading a missing key of a const Json with [] is
    // undefined. Only a download updates the link, since only it brings the online revision to
    // pair with the local fingerprint.
    const bool download = body.contains("onlineRevision") && !body["onlineRevision"].is_null();
    const auto onlineRevision = download ? revisionOf(body, "onlineRevision") : std::string();
    context.store.with([&](SqliteDb& db) {
        checkLinked(db, user.workspaceId, target);
        // Comes before the finish is recorded: if local records moved during the sync, the request
        // ends here with 409 and neither the finish nor the link is written.
        requireRevision(db, user.workspaceId, revision, kLocalChanged);
        recordMergeFinish(db, user.workspaceId, target, download ? "download" : "upload", revision);
        // Both sides agree as of these revisions: an unchanged pair makes the next sync send nothing.
        if (download)
            linkSynced(db, user.workspaceId, target, mergeFingerprint(db, user.workspaceId),
                       onlineRevision);
    });
    sendJson(call.response, Json{{"revision", revision}});
}

// Before this computer is linked: records still as the reviewed copy took them become their own
// baselines, checked here against the hashes the online commit kept for the copy.
void copyBaselines(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto target = targetOf(body, "target");
    constexpr auto kHash = "Each record needs the copy's hash as 64 lower-case hex digits.";
    std::vector<std::pair<RecordKey, std::string>> copied;
    for (const auto& item : listOf(body, "entries", kMaxEntries, "entries")) {
        auto key = keyFrom(item);
        if (!transferredKind(key.kind, kMergeSelection)) refuse("Records of kind \"" + key.kind + "\" are not synced.");
        auto hash = hashFrom(item);
        // hashFrom lets shorter texts through, so the exact length is asked here, and upper-case
        // hex is refused as well.
        if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) refuse(kHash);
        copied.emplace_back(std::move(key), std::move(hash));
    }
    // The return type is spelled out because the lambda returns both a plain 0 and a std::size_t,
    // which could not be deduced together. A workspace linked to another business is refused, one
    // linked to this target answers 0, and an unlinked one stores.
    const auto stored = context.store.with([&](SqliteDb& db) -> std::size_t {
        checkLinked(db, user.workspaceId, target);
        // A linked workspace keeps the baselines its link and syncs made.
        if (linkedBusiness(db, user.workspaceId)) return 0;
        return storeCopiedBaselines(db, user.workspaceId, target, copied);
    });
    sendJson(call.response, Json{{"stored", stored}});
}

void downloadInspect(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto& entries = listOf(body, "entries", kMaxEntries, "entries");
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        auto matches = matchesOf(db, user.workspaceId, entries);
        // The revision is read in the same store callback as the matches, so it names the state
        // they were taken from; downloadApply expects it back.
        return Json{{"revision", revisionRead(db, user.workspaceId)}, {"matches", std::move(matches)}};
    }));
}

void downloadApply(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::local);
    const auto body = call.bodyObject();
    const auto source = targetOf(body, "source");
    const auto revision = revisionOf(body, "revision");
    std::vector<TransferRecord> rows;
    // Every row is checked before the store is opened, so a bad one refuses the batch before the
    // first write.
    for (const auto& row : listOf(body, "rows", kMaxItems, "rows")) rows.push_back(checkedRecord(row, kMergeSelection));
    const auto answer = context.store.with([&](SqliteDb& db) {
        checkLinked(db, user.workspaceId, source);
        // This check protects local edits: below, a local record with a different hash is replaced
        // by the online row without a field by field merge.
        requireRevision(db, user.workspaceId, revision, kLocalChanged);
        std::int64_t changed = 0;
        for (const auto& row : rows) {
            const auto key = keyOf(row);
            const auto local = findRecord(db, user.workspaceId, key);
            // Already held as sent: nothing is written, no baseline is stored and the record is
            // not counted.
            if (local && local->hash == row.hash) continue;
            // Removed here since the last sync: removals never travel, so it stays removed.
            if (!local && baselineOf(db, user.workspaceId, source, key)) continue;
            // A row without a stamp is stored under the current time, while its baseline below
            // keeps the empty stamp as sent.
            storeRecord(db, user.workspaceId, row, row.stamp.empty() ? nowStamp() : row.stamp);
            // After the write both sides hold the same fields, so the row serves as both halves of
            // the baseline, and the next comparison sees only what was edited afterwards.
            storeBaseline(db, user.workspaceId, source, {key, row.stamp, row.hash, row.fields, row.fields});
            ++changed;
        }
        // Runs once for the batch, and not at all when nothing was written: of 100 rows with 98
        // already held, the audit gets one entry with an itemCount of 2.
        if (changed > 0) {
            moveRevision(db, user.workspaceId);
            AuditExtra extra;
            extra.itemCount = changed;
            recordAudit(db, user.workspaceId, &user, "workspace.merge_downloaded", "", {}, extra);
        }
        // Read after the move above. The caller needs this value for its next batch, as the
        // revision it sent no longer matches once something has changed.
        return Json{{"revision", revisionRead(db, user.workspaceId)}, {"changed", changed}};
    });
    sendJson(call.response, answer);
}

// ---- the online side ----------------------------------------------------------------------

void inspect(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    const auto& entries = listOf(body, "entries", kMaxEntries, "entries");
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        // Keys not listed are missing here or differ, and so need a preview. No revision is given,
        // because apply checks each record by its hash instead.
        return Json{{"matches", matchesOf(db, user.workspaceId, entries)}};
    }));
}

std::string displayName(const std::string& kind, const Json& fields, const std::string& id)
{
    if (kind == kPhotoKind) return fields.value("itemId", id);
    // The first non-empty text wins, in this order: an empty `name` with a `number` of "17" shows
    // 17. Without any of them the id is shown.
    for (const auto* key : {"name", "company", "number", "title", "label", "sku"}) {
        const auto it = fields.find(key);
        if (it != fields.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    }
    return id;
}

// The value a review shows: a photo's bytes by their version.
Json shownValue(const std::string& kind, const std::string& field, const Json& value, const Json& fields)
{
    // `fields` is null for a side that has no record, and value() would throw on that, hence the
    // object check.
    if (kind == kPhotoKind && field == "data") return fields.is_object() ? fields.value("version", Json()) : Json();
    return value;
}

// Tells no baseline (absent or null) from a malformed one, which is refused rather than treated as
// a first sync.
std::optional<MergeBaseline> sentBaseline(const Json& row)
{
    constexpr auto kMessage = "A row's baseline must be null or hold local and online as objects.";
    const auto it = row.find("baseline");
    if (it == row.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) refuse(kMessage);
    MergeBaseline baseline{it->value("local", Json()), it->value("online", Json())};
    if (!baseline.local.is_object() || !baseline.online.is_object()) refuse(kMessage);
    return baseline;
}

void preview(Call& call, ServiceContext& context, MergePreviews& previews)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    // The workspace and the user are kept with the comparison; apply hands both to `take` along
    // with the token.
    MergePreview kept{user.workspaceId, user.id, {}};
    // Runs parallel to kept.records: index i means the same record in both, so the loop must push
    // to both or to neither.
    std::vector<std::optional<MergeBaseline>> baselines;
    std::set<std::string> seen;
    for (const auto& row : listOf(body, "entries", kMaxItems, "rows")) {
        auto record = checkedRecord(row, kMergeSelection);
        // A repeated record could not be applied: once the first had changed the online record,
        // the second would fail the hash check in apply. The kind:id text is also the key that
        // choices use.
        if (!seen.insert(record.kind + ":" + record.id).second) refuse("Send each record once.");
        baselines.push_back(sentBaseline(row));
        kept.records.push_back(PreviewedRecord{record.kind, record.id, std::move(record.fields), Json(), {}, {}});
    }
    Json reviews = Json::array();
    context.store.read([&](SqliteDb& db) {
        // A record this computer sends without a baseline compares with what the copy brought.
        const auto copy = transferState(db, user.workspaceId, kCompletedCopyName);
        const auto copiedFrom = copy ? copy->value("sourceWorkspaceId", std::string()) : std::string();
        for (std::size_t i = 0; i < kept.records.size(); ++i) {
            auto& previewed = kept.records[i];
            // Without an online record, `online` stays null and `onlineHash` empty; apply relies
            // on the empty hash to notice a record that has appeared since.
            if (const auto online = findRecord(db, user.workspaceId, {previewed.kind, previewed.id})) {
                previewed.online = online->fields;
                previewed.onlineHash = online->hash;
            }
            // A baseline sent with the row takes precedence. The one from the copy fills in only
            // when none was sent and a completed copy names its source.
            if (!baselines[i] && !copiedFrom.empty())
                baselines[i] = baselineOf(db, user.workspaceId, copiedFrom, {previewed.kind, previewed.id});
            // The result is kept with the record, so apply works from the very comparison the user
            // saw. A null pointer stands for no baseline.
            previewed.merge = compareRecord(previewed.kind, previewed.local, previewed.online,
                                            baselines[i] ? &*baselines[i] : nullptr);
        }
    });
    for (const auto& previewed : kept.records) {
        // Left out of the reviews only: the record stays in kept.records, and apply still handles
        // it.
        if (previewed.merge.fields.empty()) continue;
        Json fields = Json::array();
        for (const auto& field : previewed.merge.fields)
            fields.push_back(Json{{"field", field.field},
                                  {"conflict", field.conflict},
                                  {"online", shownValue(previewed.kind, field.field, field.online, previewed.online)},
                                  {"local", shownValue(previewed.kind, field.field, field.local, previewed.local)}});
        reviews.push_back(Json{{"kind", previewed.kind},
                               {"id", previewed.id},
                               {"name", displayName(previewed.kind, previewed.online, previewed.id)},
                               {"immutable", previewed.merge.immutable},
                               {"fields", std::move(fields)}});
    }
    // Must follow the loop above, since the move hands the records away and the reviews are built
    // from them.
    const auto token = previews.keep(std::move(kept));
    sendJson(call.response, Json{{"reviews", std::move(reviews)}, {"token", token}});
}

// Both passes of checkChoices use this test, so a choice is demanded exactly for those records
// where one is accepted.
bool asksChoice(const PreviewedRecord& record)
{
    return record.merge.outcome == RecordMerge::Outcome::update;
}

// The choices, checked against the preview: one for every conflicting field of a record that
// may change, none for anything else.
void checkChoices(const MergePreview& preview, const Json& choices)
{
    constexpr auto kShape = "Send choices as an object from record to field to \"online\" or \"local\".";
    if (!choices.is_object()) refuse(kShape);
    // First pass: refuses whatever was not asked for, be it an unknown record, one that will not
    // be updated, or a field without a conflict. It also proves each record's choices to be an
    // object, which the second pass relies on. The substr calls limit how much of the sent text is
    // echoed.
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        const auto record = std::find_if(preview.records.begin(), preview.records.end(), [&it](const PreviewedRecord& r) {
            return r.kind + ":" + r.id == it.key();
        });
        if (record == preview.records.end() || !asksChoice(*record))
            refuse("No choice is asked for " + it.key().substr(0, 460) + ".");
        if (!it->is_object()) refuse(kShape);
        for (auto field = it->begin(); field != it->end(); ++field) {
            if (!field->is_string() || (*field != "online" && *field != "local")) refuse(kShape);
            const auto known = std::find_if(record->merge.fields.begin(), record->merge.fields.end(),
                                            [&field](const MergeField& f) { return f.field == field.key(); });
            if (known == record->merge.fields.end() || !known->conflict)
                refuse("The field " + field.key().substr(0, 100) + " of " + it.key().substr(0, 460) +
                       " was not edited on both sides.");
        }
    }
    // Second pass: refuses what is missing. With conflicts in `name` and `phone` and a choice for
    // `name` alone, the request fails on `phone`; nothing is chosen by default.
    for (const auto& record : preview.records) {
        if (!asksChoice(record)) continue;
        const auto key = record.kind + ":" + record.id;
        for (const auto& field : record.merge.fields) {
            if (!field.conflict) continue;
            const auto chosen = choices.find(key);
            if (chosen == choices.end() || !chosen->contains(field.field))
                refuse("Choose which version of " + field.field.substr(0, 100) + " of " + key.substr(0, 460) +
                       " to keep.");
        }
    }
}

void apply(Call& call, ServiceContext& context, MergePreviews& previews)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    const auto token = textOf(body.value("token", Json()), "Send the token of the comparison.");
    // Leaving choices out is the same as sending an empty object, which is enough when no field
    // conflicts.
    const auto choices = body.value("choices", Json::object());
    // The comparison is taken out under its token and comes back only through putBack below.
    // Refusals inside the store callback do not put it back: by then the online records have
    // moved, and a new comparison is needed.
    auto taken = previews.take(token, user.workspaceId, user.id);
    if (!taken) refuse(kPreviewGone, 409);
    try {
        checkChoices(*taken, choices);
    } catch (const HttpError&) {
        // Nothing was changed: the same comparison may be applied with good choices.
        previews.putBack(token, std::move(*taken));
        throw;
    }
    const auto& preview = *taken;
    const auto session = sessionDigest(call);
    const auto answer = context.store.with([&](SqliteDb& db) {
        Json baselines = Json::array();
        std::int64_t changed = 0;
        // One time for the whole batch, used wherever a record brings no stamp of its own.
        const auto now = nowStamp();
        for (const auto& record : preview.records) {
            const RecordKey key{record.kind, record.id};
            // Read again, as the online side may have changed since the preview. A missing record
            // counts as an empty hash, so one that was added or removed in between is refused like
            // an edited one.
            const auto online = findRecord(db, user.workspaceId, key);
            // What was compared must still be what is there.
            if ((online ? online->hash : std::string()) != record.onlineHash) refuse(kComparedChanged, 409);
            // Nothing is to be written and nothing is stored online, so there is no state both
            // sides could have as a baseline.
            if (record.merge.outcome == RecordMerge::Outcome::keep && !online) continue;
            const auto recordChoices = choices.value(record.kind + ":" + record.id, Json::object());
            auto merged = mergedFields(record.kind, record.local, record.online, record.merge, recordChoices);
            // Skips the write when the merge gives what is already stored. The marks and the
            // baseline below still follow, because this computer may hold something else.
            if (!online || recordHash(merged) != online->hash) {
                TransferRecord written{record.kind, record.id, merged, recordHash(merged), {}};
                // A photo takes its version as stamp, other records their updatedAt, or `now`
                // without one. A photo without a version ends up with an empty stamp, which the
                // next line replaces with `now`.
                written.stamp = record.kind == kPhotoKind ? merged.value("version", std::string())
                                                          : merged.value("updatedAt", now);
                storeRecord(db, user.workspaceId, written, written.stamp.empty() ? now : written.stamp);
                ++changed;
            }
            // Listed by the next download since then, so that this computer takes in what was kept here;
            // unless what is here now is what this computer sent.
            markChanged(db, user.workspaceId, key);
            // Runs after the write, since it marks the record as stored at that moment. If the
            // local price 10 wins, the record is settled and this sign-in's download skips it; if
            // the online 12 wins, it is listed so that this computer takes in the 12.
            if (recordHash(merged) == recordHash(record.local)) markSettled(db, user.workspaceId, key, session);
            // The halves may differ: with a local 10 and a kept 12, the baseline says local 10 and
            // online 12, what each side holds until the download. Photo bytes are left out of
            // both.
            baselines.push_back(Json{{"kind", record.kind},
                                     {"id", record.id},
                                     {"local", comparedFields(record.kind, record.local)},
                                     {"online", comparedFields(record.kind, merged)}});
        }
        // When every merge gives what is already stored, the revision does not move and no audit
        // entry is made, though the baselines are still answered.
        if (changed > 0) {
            moveRevision(db, user.workspaceId);
            AuditExtra extra;
            extra.itemCount = changed;
            recordAudit(db, user.workspaceId, &user, "workspace.merge_applied", "", {}, extra);
        }
        return Json{{"baselines", std::move(baselines)}, {"changed", changed}};
    });
    sendJson(call.response, answer);
}

// The hashes of the copy this business verified, from the workspace it came from; none without one.
void copyHashes(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    const auto after = cursorIn(body);
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        const auto copy = transferState(db, user.workspaceId, kCompletedCopyName);
        const auto source = copy ? copy->value("sourceWorkspaceId", std::string()) : std::string();
        // Has the shape of a finished page, so a caller that reads until `done` needs no special
        // case for a business without a copy.
        if (source.empty()) return Json{{"entries", Json::array()}, {"done", true}, {"after", Json()}};
        return copyHashesPage(db, user.workspaceId, source, after);
    }));
}

void downloadInventory(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    const auto after = cursorIn(body);
    // The revision this computer last took in: only what was written since is listed, and of that
    // not what this sign-in's own apply wrote as this computer sent it.
    InventoryFilter filter;
    // Without `since` neither filter is set and every record is listed, even those this sign-in
    // sent. The contains test guards the [] read of a const Json.
    if (body.contains("since") && !body["since"].is_null()) {
        filter.changedSince = revisionOf(body, "since");
        filter.settledIn = sessionDigest(call);
    }
    sendJson(call.response,
             context.store.read([&](SqliteDb& db) { return inventoryPage(db, user.workspaceId, after, filter); }));
}

void downloadRows(Call& call, ServiceContext& context)
{
    const auto& user = mergeOwner(call, context, Role::shared);
    const auto body = call.bodyObject();
    const auto revision = revisionOf(body, "revision");
    const auto keys = keysOf(listOf(body, "items", kMaxItems, "records"));
    sendJson(call.response, context.store.read([&](SqliteDb& db) {
        // The revision is the one the download's inventory gave: rows read after an online write
        // would no longer fit the listed hashes.
        requireRevision(db, user.workspaceId, revision, kOnlineChanged);
        // Plain rows without baselines, unlike localRows, because downloadApply makes the
        // baselines itself from the rows it stores.
        return rowsAnswer(recordsAt(db, user.workspaceId, keys), rowOf, "rows");
    }));
}

} // namespace

void addWorkspaceMergeRoutes(Router& router, ServiceContext& context)
{
    // The preview and apply handlers each hold a copy of this pointer, so the store of comparisons
    // lives as long as the routes do. Both must share one instance, or apply would not find a
    // token that preview gave out. `context` is captured by reference and must outlive the router.
    const auto previews = std::make_shared<MergePreviews>();
    // The online side follows its writes, so that a download lists only what changed.
    context.store.with([&context](SqliteDb& db) { prepareRecordChanges(db, context.options.shared); });
    // This computer's side.
    router.add("POST", "/workspace-transfer/merge/inventory", [&context](Call& call) { localInventory(call, context); });
    // All routes are added in either role; mergeOwner turns away those that belong to the other
    // side.
    router.add("POST", "/workspace-transfer/merge/rows", [&context](Call& call) { localRows(call, context); });
    router.add("POST", "/workspace-transfer/merge/acknowledge", [&context](Call& call) { acknowledge(call, context); });
    router.add("POST", "/workspace-transfer/merge/finish", [&context](Call& call) { finish(call, context); });
    router.add("POST", "/workspace-transfer/merge/copy-baselines", [&context](Call& call) { copyBaselines(call, context); });
    router.add("POST", "/workspace-transfer/merge/download/inspect", [&context](Call& call) { downloadInspect(call, context); });
    router.add("POST", "/workspace-transfer/merge/download/apply", [&context](Call& call) { downloadApply(call, context); });
    // The online side.
    router.add("POST", "/workspace-transfer/merge/inspect", [&context](Call& call) { inspect(call, context); });
    router.add("POST", "/workspace-transfer/merge/preview", [&context, previews](Call& call) { preview(call, context, *previews); });
    router.add("POST", "/workspace-transfer/merge/apply", [&context, previews](Call& call) { apply(call, context, *previews); });
    router.add("POST", "/workspace-transfer/merge/copy-hashes", [&context](Call& call) { copyHashes(call, context); });
    router.add("POST", "/workspace-transfer/merge/download/inventory", [&context](Call& call) { downloadInventory(call, context); });
    router.add("POST", "/workspace-transfer/merge/download/rows", [&context](Call& call) { downloadRows(call, context); });
}
