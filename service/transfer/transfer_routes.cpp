// The first upload of a local workspace into an empty online business. This computer's service
// answers the read side (preview, pages, the upload in hand, the link), the online service the
// write side (destination, begin, batches, the verified commit).
#include "access/accounts.h"
#include "access/rights.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/guarded_server.h"
#include "http/request_limits.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "transfer/merge_records.h"
#include "transfer/transfer_records.h"
#include "transfer/transfer_state.h"

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Another name for the state entry that commitUpload writes and that destinationAnswer, postBegin
// and commitUpload read back.
constexpr auto kCompletedName = kCompletedCopyName;
// Bounds both a page that is read and a batch that is sent, so the rows of the fullest page are
// still accepted as one batch.
constexpr std::int64_t kMaxPageRows = 1000;
// Bounds a page's offset, an upload's total and each single count. With at most 64 kinds the sum
// in checkedCounts stays at or under 3,200,000,000: too much for 32 bits, far within the 64 it is
// added up in.
constexpr std::int64_t kMaxRecords = 50'000'000;
constexpr std::size_t kMaxCountKinds = 64;
// Counted in bytes, as std::string counts, not in characters.
constexpr std::size_t kMaxWorkspaceIdLength = 200;
// Staged rows read at a time by the final verification and by making the copy live.
constexpr std::size_t kCommitStep = 500;

constexpr auto kLocalChanged = "The local records changed after the preview. Take a new preview and start the "
                               "upload again; nothing was copied from the changed records.";
// Answered with 409 wherever the request id named is not that of the active upload: by a batch,
// before and again under the lock, and by a commit.
constexpr auto kNotUnderWay = "This upload is not under way in the online business. Begin it again.";
constexpr auto kNotEmpty = "The online business already holds records. A copy goes only into an empty business; "
                           "nothing was replaced.";
constexpr auto kMismatch = "The uploaded records do not match what the upload announced. Nothing was made live; "
                           "the next try uploads them again.";

using Clock = std::chrono::steady_clock;

// ---- this computer's side ------------------------------------------------------------------

// The summary of a selection as last read, kept while nothing has changed in the workspace since:
// a page request checks its fingerprint without reading the whole workspace again. Changes are
// told by the writes the records kept in memory followed and, as a photo may be stored alone (a
// demo photo drawn on its first request), by the photos' count and latest row.
class SummaryCache
{
public:
    explicit SummaryCache(ServiceContext& context) : m_context(context) {}

    // Read again, whatever is kept.
    TransferSummary fresh(const std::string& workspaceId, const TransferSelection& selection)
    {
        // The mark is taken before the read and compared after it. A write that lands in between
        // would otherwise leave a summary of the older records kept under the mark of the newer
        // ones.
        const auto before = markOf(workspaceId);
        auto summary = m_context.store.read(
            [&](SqliteDb& db) { return transferSummary(db, workspaceId, selection); });
        // When the marks differ the summary is still returned to this caller, but not kept, so the
        // next request reads again.
        if (markOf(workspaceId) == before) {
            // The mutex guards only the maps. It is taken after markOf has returned and never held
            // across a call to the store, so a long read blocks no other lookup and the two locks
            // are never nested here.
            std::lock_guard lock(m_mutex);
            m_kept[keyOf(workspaceId, selection)] = Kept{before, summary};
        }
        return summary;
    }

    // The fingerprint of everything, as current() gives it, each record's hash taken from its
    // merge baseline while the record is stored as it was then: no record is parsed again for it.
    std::string fingerprint(const std::string& workspaceId)
    {
        // Looks in three places, cheapest first: a kept summary of everything, a kept fingerprint,
        // then mergeFingerprint. The first two count only under the mark just taken.
        const auto mark = markOf(workspaceId);
        {
            std::lock_guard lock(m_mutex);
            // A default TransferSelection has photos and crm both on, so this finds only the
            // summary of the whole workspace.
            const auto kept = m_kept.find(keyOf(workspaceId, TransferSelection{}));
            if (kept != m_kept.end() && kept->second.mark == mark) return kept->second.summary.fingerprint;
            const auto known = m_fingerprints.find(workspaceId);
            if (known != m_fingerprints.end() && known->second.first == mark) return known->second.second;
        }
        // Runs with the mutex released, so two requests arriving together may both compute it.
        // Each then stores its result under the same check of the mark.
        auto fingerprint = m_context.store.read([&](SqliteDb& db) { return mergeFingerprint(db, workspaceId); });
        if (markOf(workspaceId) == mark) {
            std::lock_guard lock(m_mutex);
            m_fingerprints[workspaceId] = {mark, fingerprint};
        }
        return fingerprint;
    }

    TransferSummary current(const std::string& workspaceId, const TransferSelection& selection)
    {
        // A kept summary answers only for its own selection and only while the mark is equal;
        // otherwise fresh() reads the workspace and keeps the new one. A hit therefore costs the
        // one small query in markOf.
        const auto mark = markOf(workspaceId);
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_kept.find(keyOf(workspaceId, selection));
            if (it != m_kept.end() && it->second.mark == mark) return it->second.summary;
        }
        return fresh(workspaceId, selection);
    }

private:
    // What must be equal for a kept result to stand: the record memory's own mark, the number of
    // photos and the greatest photo rowid. A difference in one of them is enough to have the
    // workspace read again.
    struct Mark
    {
        RecordMemory::Mark writes;
        std::int64_t photos = 0;
        std::int64_t lastPhoto = 0;
        bool operator==(const Mark&) const = default;
    };
    // A summary beside the mark that was read before it, as fresh() stores them.
    struct Kept
    {
        Mark mark;
        TransferSummary summary;
    };

    // Workspace "w1" with photos but without crm gives "w1/p-". The suffix is always three
    // characters, so two different pairs of workspace and selection cannot share a key. Inside
    // this class the name hides the keyOf that makes a RecordKey from a record.
    static std::string keyOf(const std::string& workspaceId, const TransferSelection& selection)
    {
        return workspaceId + (selection.photos ? "/p" : "/-") + (selection.crm ? "c" : "-");
    }

    // Under the store's lock, where no write is under way.
    Mark markOf(const std::string& workspaceId)
    {
        // Both parts are taken in one hold of the store, so the mark describes a single moment.
        // Taken apart, a write between them could give a mark that matches no state the workspace
        // was ever in.
        return m_context.store.with([&](SqliteDb& db) {
            Mark mark{m_context.store.records().markOf(workspaceId)};
            // An aggregate without GROUP BY gives one row even when nothing matches; max is then
            // NULL, which coalesce turns into 0. A workspace without photos is marked 0 and 0.
            auto st = db.prepare("SELECT count(*), coalesce(max(rowid), 0) FROM photos WHERE workspace_id = ?1");
            st.bind(1, workspaceId);
            if (st.step()) {
                mark.photos = st.integer(0);
                mark.lastPhoto = st.integer(1);
            }
            return mark;
        });
    }

    // Held by reference: the context has to outlive the cache, which lives as long as the route
    // handlers that share it.
    ServiceContext& m_context;
    // Guards m_kept and m_fingerprints, which handlers of several requests may use at once.
    std::mutex m_mutex;
    // By workspace and selection, so a workspace has at most four entries, and a new summary
    // replaces the one before it.
    std::map<std::string, Kept> m_kept;
    // By workspace alone, since these fingerprints always cover everything; each stands beside the
    // mark it was computed under.
    std::map<std::string, std::pair<Mark, std::string>> m_fingerprints;
};

// Opens each handler on this side except getPresence, which is asked without a signed-in user. The
// checks come before a handler reads its body or the store, so keep this the first call in a new
// one.
const UserRow& localOwner(Call& call, const ServiceContext& context)
{
    requireRole(context, TransferRole::local);
    requireTransferOwner(call);
    return call.signedIn();
}

// Nothing kept answers as an empty object, and a field absent from what was kept answers as null,
// so a client can tell the two apart.
Json uploadAnswer(const std::optional<Json>& kept)
{
    if (!kept) return Json::object();
    return Json{{"requestId", kept->value("requestId", Json())}, {"fingerprint", kept->value("fingerprint", Json())}};
}

void getUpload(Call& call, ServiceContext& context)
{
    const auto& user = localOwner(call, context);
    const auto kept = context.store.read([&](SqliteDb& db) { return transferState(db, user.workspaceId, kUploadName); });
    sendJson(call.response, uploadAnswer(kept));
}

// Keeps the id and fingerprint of the upload in hand, so that they can be read back with getUpload
// and the same upload asked for again: postBegin resumes only under an equal requestId and
// fingerprint.
void putUpload(Call& call, ServiceContext& context)
{
    const auto& user = localOwner(call, context);
    const auto body = call.bodyObject();
    // Both values are read from the body before the store is entered, so a body that is refused
    // leaves what was kept before untouched.
    const Json kept{{"requestId", transferRequestIdOf(body)}, {"fingerprint", transferFingerprintOf(body)}};
    context.store.with([&](SqliteDb& db) { keepTransferState(db, user.workspaceId, kUploadName, kept); });
    sendJson(call.response, uploadAnswer(kept));
}

void postPreview(Call& call, ServiceContext& context, SummaryCache& summaries)
{
    const auto& user = localOwner(call, context);
    const auto selection = selectionOf(call.bodyObject());
    // Uses fresh() rather than current(), so a preview always reflects a new read. The result is
    // also kept, and the pages that follow can check their fingerprint against it without another
    // full read.
    const auto summary = summaries.fresh(user.workspaceId, selection);
    // The total, fingerprint, counts and workspaceId are what postBegin then asks for as the
    // announcement of the upload, workspaceId there being called sourceWorkspaceId.
    sendJson(call.response, Json{{"total", summary.total},
                                 {"fingerprint", summary.fingerprint},
                                 {"workspaceId", user.workspaceId},
                                 {"counts", summary.counts},
                                 {"bytes", summary.bytes},
                                 {"selection", selectionJson(selection)}});
}

// Serves one step of the walk through the records: check the body, check that the workspace is
// still the one previewed, then read on from the cursor.
void postPage(Call& call, ServiceContext& context, SummaryCache& summaries)
{
    const auto& user = localOwner(call, context);
    const auto body = call.bodyObject();
    const auto selection = selectionOf(body);
    const auto fingerprint = transferFingerprintOf(body);
    // The offset does not choose the rows, the cursor does. It is only added to for nextOffset,
    // which gives the caller the position to send with the batch.
    const auto offset = wholeNumber(body.value("offset", Json()), 0, kMaxRecords,
                                    lowToHigh("Send the offset as a whole number from", 0, kMaxRecords, "."));
    const auto limit = wholeNumber(body.value("limit", Json()), 1, kMaxPageRows,
                                   lowToHigh("Ask for", 1, kMaxPageRows, " records a page."));
    std::optional<RecordKey> after;
    if (const auto it = body.find("after"); it != body.end() && !it->is_null()) after = cursorFrom(*it);
    // Without a cursor recordsAfter starts at the first record, so an offset of 500 alone would
    // return the opening records labelled as number 500 and onwards.
    if (!after && offset > 0) refuse("Send the cursor the previous page gave with its offset.");
    // Pages read before and after a change would not add up to the fingerprint announced. Refusing
    // here ends the upload early instead of at the final verification.
    if (summaries.current(user.workspaceId, selection).fingerprint != fingerprint) refuse(kLocalChanged, 409);

    // The page ends at the row limit or at the byte budget, whichever comes first, so fewer rows
    // than asked for do not mean that the records are at an end.
    const auto records = context.store.read([&](SqliteDb& db) {
        return recordsAfter(db, user.workspaceId, selection, after, std::size_t(limit), kTransferPageBytes);
    });
    Json rows = Json::array();
    std::int64_t bytes = 0;
    for (const auto& record : records) {
        rows.push_back(rowOf(record));
        bytes += std::int64_t(record.bytes);
    }
    // With offset 2000 and 350 records read, nextOffset is 2350. An empty page gives the offset
    // back unchanged and carries no cursor.
    Json answer{{"rows", std::move(rows)}, {"nextOffset", offset + std::int64_t(records.size())}};
    if (!records.empty()) answer["after"] = cursorOf(keyOf(records.back()));
    answer["bytes"] = bytes;
    sendJson(call.response, answer);
}

// Asks the cache for the current fingerprint, and the cache goes to the store by itself; both
// callers use this after their own access to the store has returned.
Json linkAnswer(const std::optional<TransferLink>& link, SummaryCache& summaries, const std::string& workspaceId)
{
    if (!link) return Json{{"unchanged", false}};
    // Compares the whole workspace, photos and crm included, with the fingerprint kept in the
    // link. Without a link there is nothing to compare, and the answer is just unchanged: false.
    const bool unchanged = summaries.fingerprint(workspaceId) == link->fingerprint;
    return Json{{"workspaceId", link->workspaceId},
                {"fingerprint", link->fingerprint},
                {"unchanged", unchanged},
                {"onlineRevision", link->onlineRevision.empty() ? Json() : Json(link->onlineRevision)}};
}

void getLink(Call& call, ServiceContext& context, SummaryCache& summaries)
{
    const auto& user = localOwner(call, context);
    const auto link = context.store.read([&](SqliteDb& db) { return readLink(db, user.workspaceId); });
    sendJson(call.response, linkAnswer(link, summaries, user.workspaceId));
}

// Records which online business this computer is linked to. The body is checked and the cheap
// fingerprint test made first; the link, its baselines and the audit entry are then written
// together under the store's lock.
void putLink(Call& call, ServiceContext& context, SummaryCache& summaries)
{
    const auto& user = localOwner(call, context);
    const auto body = call.bodyObject();
    constexpr auto kWorkspace = "Send the online business's workspaceId as text.";
    const auto workspaceId = trimmed(textOf(body.value("workspaceId", Json()), kWorkspace));
    if (workspaceId.empty() || workspaceId.size() > kMaxWorkspaceIdLength) refuse(kWorkspace);
    const auto fingerprint = transferFingerprintOf(body);
    // Left out, this means false, but an explicit null is not a boolean and is refused.
    // onlineRevision below differs: there null counts as not sent.
    const auto automatic = body.value("automatic", Json(false));
    if (!automatic.is_boolean()) refuse("Send automatic as true or false.");
    std::optional<std::string> copiedRevision;
    if (const auto sent = body.value("onlineRevision", Json()); !sent.is_null()) {
        constexpr auto kRevision = "Send onlineRevision as the revision the online business gave its copy.";
        copiedRevision = textOf(sent, kRevision);
        // Digits only, so "-5", "1.0" and " 12" are refused. The longest text allowed, eighteen
        // nines, is still below the largest signed 64-bit integer (about 9.2 times 10 to the
        // 18th).
        if (copiedRevision->empty() || copiedRevision->size() > 18 ||
            copiedRevision->find_first_not_of("0123456789") != std::string::npos)
            refuse(kRevision);
    }
    // What the copy's last preview read is known while nothing changed since: content that differs
    // takes no baselines, without reading the records under the lock.
    const bool mayHoldCopy = summaries.current(user.workspaceId, TransferSelection{}).fingerprint == fingerprint;
    const auto link = context.store.with([&](SqliteDb& db) {
        TransferLink next{workspaceId, fingerprint, {}, automatic.get<bool>()};
        // Has to be read before writeLink stores the new link, as the earlier business and its
        // revision are taken from it.
        const auto was = readLink(db, user.workspaceId);
        const bool sameBusiness = was && was->workspaceId == workspaceId;
        // The online revision taken in still holds for the business it came from.
        if (sameBusiness) next.onlineRevision = was->onlineRevision;
        // Covers the link and its audit entry, with the baselines nested inside, so that all of
        // them take effect at the one commit at the end.
        SqliteTransaction transaction(db);
        // The copy just verified holds the workspace as it stands, unless it changed since: then
        // the first sync compares without baselines, as before any copy. Holding it, this
        // computer has taken in the online business as the copy left it, up to its revision.
        // The records are read once, for the baselines and the fingerprint they are kept under.
        if (!sameBusiness && mayHoldCopy) {
            // A transaction of its own, because the baselines may turn out not to belong to this
            // copy. It is then left uncommitted while the outer one goes on to write the link
            // without them.
            SqliteTransaction baselines(db);
            // mayHoldCopy was worked out before the lock was taken, and a write may have come
            // since. This comparison is made on the records the baselines were built from, so it
            // is the one that decides.
            if (storeCopyBaselines(db, user.workspaceId, workspaceId) == fingerprint) {
                baselines.commit();
                // The only place where the revision sent is used. For the same business the
                // earlier revision is carried over instead; for a new one without matching
                // baselines it stays empty, which linkAnswer gives as null.
                if (copiedRevision) next.onlineRevision = *copiedRevision;
            }
        }
        writeLink(db, user.workspaceId, next);
        recordAudit(db, user.workspaceId, &user, "workspace.transfer_linked", workspaceId);
        transaction.commit();
        return next;
    });
    // Outside the lock, since unchanged may need a full read of the records; it is worked out anew
    // rather than taken from mayHoldCopy.
    sendJson(call.response, linkAnswer(link, summaries, user.workspaceId));
}

// Asked before anyone signs in on this computer, so open: whether its own workspace (not the demo
// one beside it) holds business records, and nothing more.
void getPresence(Call& call, ServiceContext& context)
{
    requireRole(context, TransferRole::local);
    // No one is signed in to take a workspace from, so the id is a constant and nothing in the
    // request can point to another one.
    const bool holds = context.store.read([&](SqliteDb& db) { return holdsBusinessRecords(db, kOwnWorkspaceId); });
    sendJson(call.response, Json{{"hasBusinessRecords", holds}});
}

// ---- the online side -----------------------------------------------------------------------

const UserRow& onlineOwner(Call& call, const ServiceContext& context)
{
    // The counterpart of localOwner for the role that receives. Destination, begin, batch and
    // commit all open with it, so neither role answers the other's half of the upload.
    requireRole(context, TransferRole::shared);
    requireTransferOwner(call);
    return call.signedIn();
}

// Tells a client where to go on: completedCopy and activeUpload appear only when there is one.
// Rows that are merely staged do not make the business count as holding records, or the commit's
// own test for emptiness would refuse every upload.
Json destinationAnswer(SqliteDb& db, const std::string& workspaceId)
{
    Json answer{{"empty", !holdsBusinessRecords(db, workspaceId)}, {"workspaceId", workspaceId}};
    if (const auto copy = transferState(db, workspaceId, kCompletedName)) {
        answer["completedCopy"] = Json{{"sourceWorkspaceId", copy->value("sourceWorkspaceId", Json())},
                                       {"fingerprint", copy->value("fingerprint", Json())}};
        // Copied only when the completed copy has one, so the key is absent rather than null
        // otherwise.
        if (copy->contains("revision")) answer["completedCopy"]["revision"] = (*copy)["revision"];
    }
    if (const auto upload = activeUpload(db, workspaceId))
        answer["activeUpload"] = Json{{"requestId", upload->requestId},
                                      {"fingerprint", upload->fingerprint},
                                      {"sourceWorkspaceId", upload->sourceWorkspaceId},
                                      {"received", upload->received}};
    return answer;
}

void getDestination(Call& call, ServiceContext& context)
{
    const auto& user = onlineOwner(call, context);
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return destinationAnswer(db, user.workspaceId); }));
}

// The counts a begin announces: by kind that travels under `selection`, adding up to `total`.
Json checkedCounts(const Json& body, const TransferSelection& selection, std::int64_t total)
{
    constexpr auto kMessage = "Send the preview's counts: whole numbers by kind of record, adding up to its total.";
    const auto it = body.find("counts");
    // The number of kinds is tested before the loop, which bounds both the work and the sum.
    if (it == body.end() || !it->is_object() || it->size() > kMaxCountKinds) refuse(kMessage);
    std::int64_t sum = 0;
    Json counts = Json::object();
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        // A kind the selection leaves out is refused even with a count of 0.
        if (!transferredKind(entry.key(), selection)) refuse(kMessage);
        const auto count = wholeNumber(entry.value(), 0, kMaxRecords, kMessage);
        sum += count;
        counts[entry.key()] = count;
    }
    // Counts of 3 and 2 pass with a total of 5 and with no other. The total steers the batches and
    // the counts are compared at the commit, so they may not disagree from the start.
    if (sum != total) refuse(kMessage);
    return counts;
}

// Puts counts into a form that can be compared: zero entries and values that are not integers fall
// away, and the order of the keys no longer matters. {"a": 0, "b": 4} and {"b": 4} come out equal,
// so a kind announced with no records does not fail the comparison.
std::map<std::string, std::int64_t> countMap(const Json& counts)
{
    std::map<std::string, std::int64_t> out;
    for (auto entry = counts.begin(); entry != counts.end(); ++entry)
        if (entry.value().is_number_integer() && entry.value().get<std::int64_t>() > 0)
            out[entry.key()] = entry.value().get<std::int64_t>();
    return out;
}

// received is the offset the next batch must have, and after is the cursor from which postPage
// reads that batch on the other side. The cursor is left out while no batch has arrived.
Json resumeAnswer(const ActiveUpload& upload)
{
    Json answer{{"received", upload.received}};
    if (upload.after) answer["after"] = cursorOf(*upload.after);
    answer["bytes"] = upload.bytes;
    return answer;
}

// Starts an upload or finds its place again. Asking twice with the same body is allowed and loses
// nothing that was received.
void postBegin(Call& call, ServiceContext& context)
{
    const auto& user = onlineOwner(call, context);
    const auto body = call.bodyObject();
    // Filled entirely from the body before the store is entered; it serves both as the new upload
    // and as what an existing one is compared with.
    ActiveUpload asked;
    asked.selection = selectionOf(body);
    asked.requestId = transferRequestIdOf(body);
    asked.fingerprint = transferFingerprintOf(body);
    constexpr auto kSource = "Send the preview's workspaceId as sourceWorkspaceId.";
    asked.sourceWorkspaceId = textOf(body.value("sourceWorkspaceId", Json()), kSource);
    if (asked.sourceWorkspaceId.empty() || asked.sourceWorkspaceId.size() > kMaxWorkspaceIdLength) refuse(kSource);
    asked.total = wholeNumber(body.value("total", Json()), 0, kMaxRecords,
                              lowToHigh("Send the preview's total, from", 0, kMaxRecords, " records."));
    asked.counts = checkedCounts(body, asked.selection, asked.total);

    // The order of the three cases matters. A completed copy has itself filled the business, so
    // testing for emptiness first would answer a repeated begin with kNotEmpty. The completed
    // answer gives the full total as received, which leaves the client only the commit to ask for.
    const auto answer = context.store.with([&](SqliteDb& db) {
        const auto& workspaceId = user.workspaceId;
        // A copy already verified under this id answers as complete, so its commit is asked again.
        if (const auto copy = transferState(db, workspaceId, kCompletedName);
            copy && copy->value("requestId", "") == asked.requestId && copy->value("fingerprint", "") == asked.fingerprint)
            return Json{{"received", asked.total}, {"bytes", copy->value("bytes", Json(0))}};
        // A different id is not an error here: it falls through to the case of a new upload below.
        if (const auto upload = activeUpload(db, workspaceId); upload && upload->requestId == asked.requestId) {
            // Batches already staged were checked against the earlier announcement, so going on
            // under another total, source or selection would mix two sets of records. The counts
            // go through countMap, so zero entries make no difference.
            if (upload->fingerprint != asked.fingerprint || upload->total != asked.total ||
                upload->sourceWorkspaceId != asked.sourceWorkspaceId ||
                upload->selection.photos != asked.selection.photos || upload->selection.crm != asked.selection.crm ||
                countMap(upload->counts) != countMap(asked.counts))
                refuse("This upload began with other records. Start a new upload.", 409);
            recordAudit(db, workspaceId, &user, "workspace.transfer_resumed",
                        countText(upload->received, "record") + " of " + grouped(upload->total) + " already received");
            return resumeAnswer(*upload);
        }
        // Asked only for a new upload. One that is resumed is tested again in commitUpload, before
        // its records go live.
        if (holdsBusinessRecords(db, workspaceId)) refuse(kNotEmpty, 409);
        // One upload at a time: a new one replaces the upload left unfinished.
        dropActiveUpload(db, workspaceId);
        // From here on a client still sending under the replaced id is told kNotUnderWay at its
        // next batch.
        keepActiveUpload(db, workspaceId, asked);
        recordAudit(db, workspaceId, &user, "workspace.transfer_begun",
                    countText(asked.total, "record") + " from " + asked.sourceWorkspaceId);
        return resumeAnswer(asked);
    });
    sendJson(call.response, answer);
}

// A batch body: up to a page of rows, each of them as many values as its record holds.
Json batchBody(const Call& call)
{
    // Looks at the raw text before the parser builds a tree from it. Half of 16 MiB is 8,388,608;
    // a value in a JSON list takes at least one character and a separator, so a page of text holds
    // about that many at most.
    if (const auto problem = jsonShapeProblem(call.request.body, kTransferPageBytes / 2); !problem.empty())
        refuse(problem);
    // With exceptions off, malformed text gives a discarded value, which is not an object either:
    // the one test below covers both cases.
    auto body = Json::parse(call.request.body, nullptr, false);
    if (!body.is_object()) refuse("The request body must be a JSON object.");
    return body;
}

// Takes one batch in two stages: everything that depends only on the rows is checked first, then
// their place in the upload is settled under the lock.
void postBatch(Call& call, ServiceContext& context)
{
    const auto& user = onlineOwner(call, context);
    const auto body = batchBody(call);
    const auto requestId = transferRequestIdOf(body);
    // Read early for its selection and total, which the checks below need. It may be replaced or
    // move on meanwhile, so it is read again under the lock.
    const auto upload = context.store.read([&](SqliteDb& db) { return activeUpload(db, user.workspaceId); });
    if (!upload || upload->requestId != requestId) refuse(kNotUnderWay, 409);
    const auto offset = wholeNumber(body.value("offset", Json()), 0, upload->total,
                                    lowToHigh("Send the batch's offset, from", 0, upload->total, "."));
    // An empty batch is refused, so the front() and back() of the records further down always have
    // an element.
    const auto rows = body.find("rows");
    if (rows == body.end() || !rows->is_array() || rows->empty() || rows->size() > std::size_t(kMaxPageRows))
        refuse(lowToHigh("Send", 1, kMaxPageRows, " rows a batch."));
    // With 1,200 records announced, a batch at offset 1,000 may hold 200 rows but not 201. An
    // offset equal to the total passes the range check above and is stopped here, as a batch has
    // at least one row.
    if (offset + std::int64_t(rows->size()) > upload->total)
        refuse("The batch runs past the " + countText(upload->total, "record") + " the upload announced.");
    // Checked before the lock: every row's hash is computed again here.
    std::vector<TransferRecord> records;
    records.reserve(rows->size());
    for (const auto& row : *rows) {
        records.push_back(checkedRecord(row, upload->selection));
        // Each row is compared with the one before it. For two equal keys neither comes before the
        // other, so a duplicate fails the same test as a wrong order.
        if (records.size() > 1 && !keyBefore(keyOf(records[records.size() - 2]), keyOf(records.back())))
            refuse("The rows of a batch must come in record order, each once.");
    }

    const auto answer = context.store.with([&](SqliteDb& db) {
        // Decides with the state as it is now: another request may have added a batch or begun
        // another upload while the rows were being hashed.
        auto current = activeUpload(db, user.workspaceId);
        if (!current || current->requestId != requestId) refuse(kNotUnderWay, 409);
        const auto count = std::int64_t(records.size());
        if (offset < current->received) {
            // Sent again after a lost answer: taken once, when it is the very batch received.
            const auto staged = stagedRecords(db, user.workspaceId, requestId, offset, records.size());
            // The range sent must lie wholly within what was received. With 500 received, 200 rows
            // at offset 300 end at 500 and are compared; 200 rows at offset 400 would end at 600
            // and are refused.
            bool same = offset + count <= current->received && staged.size() == records.size();
            // Comparing hashes is enough to compare contents, since checkedRecord has matched each
            // incoming hash with its fields. The answer then gives the present progress, which may
            // already be past this batch.
            for (std::size_t i = 0; same && i < staged.size(); ++i)
                same = staged[i].record.kind == records[i].kind && staged[i].record.id == records[i].id &&
                       staged[i].record.hash == records[i].hash;
            if (!same) refuse("A different batch was already received at offset " + grouped(offset) + ".", 409);
            return Json{{"received", current->received}, {"bytes", current->bytes}};
        }
        // A gap could never be filled later, because batches are only added at the end. The
        // message names the count held, which is the offset to go on from.
        if (offset > current->received)
            refuse("The online business holds " + countText(current->received, "record") +
                       " of this upload; send the batch at that offset.",
                   409);
        // Only the case where the offset equals received is left. Together with the order inside
        // each batch this makes the whole staged list strictly ascending, with no record in it
        // twice. The first batch has no cursor to compare with.
        if (current->after && !keyBefore(*current->after, keyOf(records.front())))
            refuse("The rows of a batch must come in record order after the last batch.");
        // The rows are staged before the progress is moved on; should staging throw, received
        // still stands at the old offset and the same batch can be sent again.
        stageRecords(db, user.workspaceId, requestId, offset, records);
        for (const auto& record : records) current->bytes += std::int64_t(record.bytes);
        current->received += count;
        current->after = keyOf(records.back());
        // Stores the new count, bytes and cursor, which the next batch is measured against and
        // resumeAnswer reports.
        keepActiveUpload(db, user.workspaceId, *current);
        return Json{{"received", current->received}, {"bytes", current->bytes}};
    });
    sendJson(call.response, answer);
}

// ---- the commit ----------------------------------------------------------------------------

using LineSink = std::function<void(const Json&)>;

std::int64_t secondsSince(Clock::time_point start)
{
    // Whole seconds, with the fraction cut off. The steady clock does not jump when the computer's
    // time is set.
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

Json progressLine(const char* phase, std::int64_t processed, std::int64_t total, Clock::time_point start)
{
    Json line{{"phase", phase}, {"processed", processed}, {"elapsedSeconds", secondsSince(start)}};
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Assumes the rest goes at the pace so far: 500 of 2,000 records in 4 seconds leave 4 × 1,500
    // / 500 = 12 seconds. Left out at 0, which would divide by zero, and once everything is
    // processed.
    if (processed > 0 && processed < total)
        line["estimatedSeconds"] = std::int64_t(std::ceil(elapsed * double(total - processed) / double(processed)));
    return line;
}

// Reads the staged rows back in order, apart from the lock, and checks them against what begin
// announced: every row's hash, their order, their count by kind and the fingerprint over them.
bool stagedRowsHoldTogether(ServiceContext& context, const std::string& workspaceId, const ActiveUpload& upload,
                            const LineSink& line, Clock::time_point start)
{
    FingerprintBuilder builder;
    std::optional<RecordKey> last;
    std::int64_t position = 0;
    for (;;) {
        // Each step is a read of its own, so the store is free between steps. The upload could be
        // replaced in that time, which is why commitUpload looks at it again before saving.
        const auto staged = context.store.read(
            [&](SqliteDb& db) { return stagedRecords(db, workspaceId, upload.requestId, position, kCommitStep); });
        for (const auto& row : staged) {
            const auto key = keyOf(row.record);
            // position counts the rows seen, so a row missing from the middle shows as a jump. The
            // test for an object comes before the hash is computed, and the order is checked
            // across steps too, as last is kept from one to the next.
            if (row.position != position || !row.record.fields.is_object() ||
                recordHash(row.record.fields) != row.record.hash || (last && !keyBefore(*last, key)))
                return false;
            builder.add(row.record.kind, row.record.id, row.record.hash, row.record.bytes);
            last = key;
            ++position;
        }
        line(progressLine("Checking uploaded records", position, upload.total, start));
        // A step that is not full is the last. With exactly 1,000 rows a third, empty read ends
        // the loop; an upload of no records ends after the first.
        if (staged.size() < kCommitStep) break;
    }
    // Rows missing at the end leave no gap to notice in the loop; the total and the fingerprint
    // show them here.
    const auto summary = builder.finish();
    return summary.total == upload.total && summary.fingerprint == upload.fingerprint &&
           countMap(summary.counts) == countMap(upload.counts);
}

// Built from the stored record of the copy, so a commit asked again names the same source,
// fingerprint and total as the first one did; only the elapsed time differs.
Json completeLine(const Json& copy, Clock::time_point start)
{
    return Json{{"phase", "Complete"},
                {"processed", copy.value("total", Json(0))},
                {"elapsedSeconds", secondsSince(start)},
                {"complete", true},
                {"sourceWorkspaceId", copy.value("sourceWorkspaceId", Json())},
                {"fingerprint", copy.value("fingerprint", Json())}};
}

// The whole commit; progress goes to `line`, the final line is returned, a failure thrown.
Json commitUpload(ServiceContext& context, const UserRow& user, const std::string& requestId, const LineSink& line)
{
    const auto start = Clock::now();
    const auto& workspaceId = user.workspaceId;
    const auto copy = context.store.read([&](SqliteDb& db) { return transferState(db, workspaceId, kCompletedName); });
    const auto upload = context.store.read([&](SqliteDb& db) { return activeUpload(db, workspaceId); });
    // Tested before the upload, because a successful commit drops it: a client that lost the
    // answer and asks again gets the completion, not kNotUnderWay.
    if (copy && copy->value("requestId", "") == requestId) return completeLine(*copy, start);
    if (!upload || upload->requestId != requestId) refuse(kNotUnderWay, 409);
    // Checked before the staged rows are read, so an upload cut short keeps its batches and can go
    // on from where it stopped.
    if (upload->received != upload->total)
        refuse("The online business holds " + grouped(upload->received) + " of " +
                   countText(upload->total, "record") + " of this upload. Send the rest before the final verification.",
               409);

    line(progressLine("Checking uploaded records", 0, upload->total, start));
    if (!stagedRowsHoldTogether(context, workspaceId, *upload, line, start)) {
        // Kept, the same rows would fail every later try: the next begin starts the upload afresh.
        context.store.with([&](SqliteDb& db) {
            // The rows were checked without the lock, so another upload may have taken this one's
            // place by now; it is dropped only while it still has this id.
            if (const auto again = activeUpload(db, workspaceId); again && again->requestId == requestId)
                dropActiveUpload(db, workspaceId);
        });
        refuse(kMismatch, 409);
    }

    line(progressLine("Saving records", 0, upload->total, start));
    // Saving runs in one hold of the store, from the last checks to the audit entry, so no other
    // write comes between the test for emptiness and the records.
    const auto kept = context.store.with([&](SqliteDb& db) {
        // The same id alone does not prove the same upload: it could have been dropped and begun
        // again during the check, with fewer records received.
        const auto again = activeUpload(db, workspaceId);
        if (!again || again->requestId != requestId || again->received != upload->received)
            refuse("The upload changed during the final verification. Retry to check completion.", 409);
        // Begin tested this too, but the upload may have taken long and other records may have
        // been created since.
        if (holdsBusinessRecords(db, workspaceId))
            refuse("The online business received other records during the copy. Nothing was replaced.", 409);
        std::int64_t position = 0;
        for (;;) {
            const auto staged = stagedRecords(db, workspaceId, requestId, position, kCommitStep);
            for (const auto& row : staged) {
                // Keeps the time the record had at its source; a record without a stamp gets the
                // present time. storeRecord leaves the revision alone, so it is moved once after
                // the loop.
                storeRecord(db, workspaceId, row.record, row.record.stamp.empty() ? nowStamp() : row.record.stamp);
                // Both sides held this when the copy was made: what the first sync compares
                // with, for records this computer has no baseline of yet. Every staged row was
                // checked against its hash just before; a document is stored as its fields dump.
                const auto stored = row.record.kind == kPhotoKind ? std::string() : row.record.fields.dump();
                storeStoredBaseline(db, workspaceId, upload->sourceWorkspaceId, row.record, stored);
            }
            // Goes on by the number of rows read, so the staged records are held in memory at most
            // 500 at a time.
            position += std::int64_t(staged.size());
            if (staged.size() < kCommitStep) break;
        }
        // Has to come before the revision is read into the completed copy below. An upload of no
        // records changes nothing and leaves the revision as it was.
        if (position > 0) moveRevision(db, workspaceId);
        // Every later write carries this revision or a later one: a download since it lists
        // what changed online after the copy and nothing the copy itself brought.
        const Json completed{{"sourceWorkspaceId", upload->sourceWorkspaceId},
                             {"fingerprint", upload->fingerprint},
                             {"requestId", requestId},
                             {"total", upload->total},
                             {"bytes", upload->bytes},
                             {"revision", workspaceRevision(db, workspaceId)},
                             {"completedAt", nowStamp()}};
        // From this entry on, a begin or commit repeated with the same id is answered as complete;
        // the staged upload is no longer needed and is dropped next.
        keepTransferState(db, workspaceId, kCompletedName, completed);
        dropActiveUpload(db, workspaceId);
        recordAudit(db, workspaceId, &user, "workspace.transfer_committed",
                    countText(upload->total, "record") + " from " + upload->sourceWorkspaceId);
        return completed;
    });
    return completeLine(kept, start);
}

// Makes a failure into a line of the stream, with the status in it because the response's own
// status has already gone out. Only an HttpError passes on its text; other exceptions get a
// general sentence, so internal details stay here.
Json errorLine(const std::exception& failure)
{
    if (const auto* http = dynamic_cast<const HttpError*>(&failure))
        return Json{{"error", http->what()}, {"status", http->status()}};
    return Json{{"error", "The workspace service could not finish the final verification."}, {"status", 500}};
}

// Role, owner and body are checked before streaming begins, so those refusals still go out as
// ordinary HTTP errors.
void postCommit(Call& call, ServiceContext& context)
{
    const auto& user = onlineOwner(call, context);
    const auto body = call.bodyObject();
    const auto requestId = transferRequestIdOf(body);
    const auto stream = body.value("stream", Json(false));
    if (!stream.is_boolean()) refuse("Send stream as true or false.");
    // Without streaming the progress lines go to a function that ignores them, and a failure
    // leaves the handler as an exception rather than as a line.
    if (!stream.get<bool>()) {
        sendJson(call.response, commitUpload(context, user, requestId, [](const Json&) {}));
        return;
    }
    // Lines as the work goes; the store's lock is held only while the copy is made live, and no
    // line is written meanwhile, so a slow reader holds up no other request.
    writeAnswerAsItIsMade(call.response);
    // httplib calls the provider after this handler has returned, when call and the reference to
    // its user may no longer be used. The user and the request id are therefore captured as
    // copies; the context is captured by reference and has to live on.
    call.response.set_chunked_content_provider(
        "application/x-ndjson", [&context, user, requestId](std::size_t, httplib::DataSink& sink) {
            // Becomes false at the first failed write, and later lines are then skipped. The
            // commit itself runs on to its end, and a client that reconnects learns the outcome by
            // asking for it again.
            bool open = true;
            const auto write = [&](const Json& line) {
                if (!open) return;
                // Without indentation the JSON stays on one line, as NDJSON needs, since line
                // breaks inside strings are escaped. Invalid UTF-8 is replaced; by default dump
                // would throw on it.
                const auto text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
                open = sink.write(text.data(), text.size());
            };
            try {
                // Progress goes out through write while the commit runs, and its return value is
                // then written as the last line. On failure the error line takes that place.
                write(commitUpload(context, user, requestId, write));
            } catch (const std::exception& failure) {
                write(errorLine(failure));
            }
            // The whole commit happens within this one call of the provider: done() ends the
            // stream, and returning true tells httplib that it was not cancelled.
            sink.done();
            return true;
        });
}

} // namespace

void addWorkspaceTransferRoutes(Router& router, ServiceContext& context)
{
    // Comes before the routes are added, so the tables are ready for the first request that a
    // handler answers.
    context.store.with([](SqliteDb& db) { prepareTransferTables(db); });
    // One cache for the preview, page and link routes, so that what a preview read serves the
    // others. The handlers share its ownership because they live on after this function returns.
    auto summaries = std::make_shared<SummaryCache>(context);
    // The routes of both roles are added whatever the role of this service; the check at the start
    // of each handler refuses those of the other role.
    router.add("GET", "/workspace-transfer/upload", [&context](Call& call) { getUpload(call, context); });
    router.add("PUT", "/workspace-transfer/upload", [&context](Call& call) { putUpload(call, context); });
    router.add("POST", "/workspace-transfer/preview",
               [&context, summaries](Call& call) { postPreview(call, context, *summaries); });
    router.add("POST", "/workspace-transfer/page",
               [&context, summaries](Call& call) { postPage(call, context, *summaries); });
    router.add("GET", "/workspace-transfer/link", [&context, summaries](Call& call) { getLink(call, context, *summaries); });
    router.add("PUT", "/workspace-transfer/link", [&context, summaries](Call& call) { putLink(call, context, *summaries); });
    router.add("GET", "/local-workspace-presence", [&context](Call& call) { getPresence(call, context); },
               Router::Access::open);
    router.add("GET", "/workspace-transfer/destination", [&context](Call& call) { getDestination(call, context); });
    router.add("POST", "/workspace-transfer/begin", [&context](Call& call) { postBegin(call, context); });
    router.add("POST", "/workspace-transfer/batch", [&context](Call& call) { postBatch(call, context); });
    router.add("POST", "/workspace-transfer/commit", [&context](Call& call) { postCommit(call, context); });
}
