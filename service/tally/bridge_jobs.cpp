/*
 * Keeps the jobs a bridge is asked to do and works out how far each has come from a step clock,
 * with no worker running them. A job stores the steps it has had a ready bridge plus the moment
 * the present ready span began, and its status is derived from these whenever someone looks. The
 * first look that finds a job at its end stores that end and, for a completed one, makes the read
 * and stores its result. Changes of the bridge must be reported to `noteTallyBridgeChange`, which
 * closes or opens the ready span of the unfinished jobs. Final statuses, once stored, are no
 * longer derived.
 */
#include "tally/bridge_jobs.h"

#include "sharing/whatsapp_deliveries.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>

namespace {

// A missing key or a value of another type reads as empty text, so a malformed job does not throw
// here.
std::string textAt(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing key reads as 0, and so does a fractional number or a number held as text.
std::int64_t integerAt(const Json& body, const char* key)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool isFinal(const std::string& status) { return status == "completed" || status == "cancelled" || status == "expired"; }

// Steps the job has had a ready bridge.
std::int64_t readySteps(const Json& job, const DeliveryClock& clock)
{
    auto steps = integerAt(job, "readySteps");
    // `readySince` is an object only while the bridge is ready. With 2 steps stored and a span
    // begun 3 steps ago the answer is 5; with a null span it stays 2.
    if (const auto since = job.value("readySince", Json()); since.is_object()) steps += clock.stepsSince(since);
    return steps;
}

Json errorResult(const char* code, const char* message)
{
    return Json{{"kind", "error"}, {"code", code}, {"message", message}};
}

// What the bridge reads from Tally for the job, as the simulated company stands now. Keeps the
// rows it read in the job and answers the result.
Json readFor(SqliteDb& db, const std::string& workspaceId, Json& job, const TallyBridge& bridge)
{
    const auto request = job.value("request", Json::object());
    const auto operation = textAt(job, "operation");
    // Handled before the company lookup, because this request names none. Companies the bridge may
    // not read are listed too, marked as not permitted.
    if (operation == "companies") {
        Json companies = Json::array();
        for (const auto& company : tallyCompanies(db, workspaceId))
            companies.push_back(Json{{"guid", textAt(company, "guid")},
                                     {"name", textAt(company, "name")},
                                     {"permitted", bridge.permits(textAt(company, "guid"))}});
        // The rows go beside the result and not into it, so `tallyJobAnswer` passes on only their
        // count.
        job["companies"] = companies;
        return Json{{"kind", "companies"}, {"count", companies.size()}};
    }
    // Photo requests name the company by guid, the others by its name.
    const auto company = operation == "photos" ? tallyCompany(db, workspaceId, textAt(request, "companyGuid"))
                                               : tallyCompanyNamed(db, workspaceId, textAt(request, "company"));
    if (!company) return errorResult("company_missing", "Tally has no company of that name open.");
    const auto guid = textAt(*company, "guid");
    if (!bridge.permits(guid))
        return errorResult("company_not_permitted", "The company is not among those the bridge may read.");
    if (operation == "catalogue") {
        // An absent value gives 0. The answer's `nextAfterMasterId` is null when the batch names
        // no next position.
        const auto after = integerAt(request, "afterMasterId");
        const auto batch = tallyStockItemsAfter(db, workspaceId, guid, after);
        job["items"] = batch.items;
        return Json{{"kind", "catalogue"},
                    {"companyGuid", guid},
                    {"companyName", textAt(*company, "name")},
                    {"afterMasterId", after},
                    {"count", batch.items.size()},
                    {"nextAfterMasterId", batch.nextAfterMasterId ? Json(*batch.nextAfterMasterId) : Json()}};
    }
    // Photos: what the bridge finds behind each item's attachment paths.
    std::vector<std::string> guids;
    for (const auto& item : request.value("itemGuids", Json::array()))
        if (item.is_string()) guids.push_back(item.get<std::string>());
    // One entry comes back for each guid asked for, so the count includes items that are missing
    // or have no photo.
    auto photos = tallyPhotoEntries(db, workspaceId, guid, guids, bridge.photosEnabled);
    job["photos"] = photos;
    return Json{{"kind", "photos"}, {"companyGuid", guid}, {"count", photos.size()}};
}

} // namespace

std::string tallyJobStatus(const Json& job, const std::optional<TallyBridge>& bridge, const DeliveryClock& clock)
{
    // A stored final status wins over everything below, so a later disconnect cannot turn a
    // completed job into a cancelled one.
    const auto kept = textAt(job, "status");
    if (isFinal(kept)) return kept;
    // A job belongs to the connection it was made under; after a new pairing the number differs
    // and the job counts as cancelled.
    if (!bridge || !bridge->paired || bridge->connection != integerAt(job, "connection")) return "cancelled";
    const auto steps = readySteps(job, clock);
    // Tested before expiry: a job that had its steps is completed, however late it is first looked
    // at.
    if (steps >= kTallyJobSteps) return "completed";
    // Expiry counts from creation, whether or not the bridge was ready, while the steps above
    // count only ready time.
    if (clock.stepsSince(job.value("createdClock", Json())) >= kTallyJobExpirySteps) return "expired";
    return steps >= 1 ? "running" : "queued";
}

Json tallyJobAnswer(const Json& job, const std::string& status)
{
    Json answer{{"id", textAt(job, "id")},
                {"operation", textAt(job, "operation")},
                {"request", job.value("request", Json::object())},
                {"status", status},
                {"createdAt", textAt(job, "createdAt")}};
    // The result is given only with a completed status, and may be absent if the job has not been
    // settled yet.
    if (status == "completed" && job.contains("result")) answer["result"] = job["result"];
    return answer;
}

Json newTallyJob(const std::string& id, const Json& request, const TallyBridge& bridge, const DeliveryClock& clock,
                 const std::string& by)
{
    // `createdClock` is what expiry is measured from, while `createdAt` orders the jobs by age.
    // The ready span opens at once if the bridge is ready; otherwise it waits for
    // `noteTallyBridgeChange`.
    return Json{{"id", id},
                {"operation", textAt(request, "operation")},
                {"request", request},
                {"connection", bridge.connection},
                {"createdClock", clock.stamp()},
                {"createdAt", nowStamp()},
                {"createdBy", by},
                {"readySteps", 0},
                {"readySince", bridge.ready() ? clock.stamp() : Json()}};
}

void putTallyJob(SqliteDb& db, const std::string& workspaceId, const Json& job)
{
    const auto held = documentsOf(db, workspaceId, kTallyJobKind);
    const auto id = textAt(job, "id");
    // Only a new id can push out old jobs; storing a job again under its id never does.
    if (!held->find(id) && held->size() >= kMostTallyJobs) {
        std::vector<std::pair<std::string, std::string>> byAge; // {createdAt, id}
        for (const auto& document : *held) byAge.emplace_back(textAt(document->body, "createdAt"), document->id);
        // The stamps have a fixed width, so sorting them as text sorts them by time; equal stamps
        // fall back to the id.
        std::sort(byAge.begin(), byAge.end());
        // Leaves room for the job about to be stored. With a limit of 5 and 5 held, i = 0 passes
        // (5 <= 5) and i = 1 does not (6 <= 5), so one goes and 4 remain.
        for (std::size_t i = 0; i + kMostTallyJobs <= byAge.size(); ++i)
            deleteDocument(db, workspaceId, kTallyJobKind, byAge[i].second);
    }
    putDocument(db, workspaceId, kTallyJobKind, id, job, nowStamp());
}

std::optional<Json> settledTallyJob(Store& store, const std::string& workspaceId, const std::string& id,
                                    const DeliveryClock& clock)
{
    // Finds the job and derives its status on whichever connection it is given; it is used first
    // for the read and again under the write lock.
    const auto look = [&](SqliteDb& db) -> std::optional<std::pair<Json, std::string>> {
        const auto stored = findDocument(db, workspaceId, kTallyJobKind, id);
        if (!stored || !stored->body.is_object()) return std::nullopt;
        return std::make_pair(stored->body, tallyJobStatus(stored->body, tallyBridge(db, workspaceId), clock));
    };
    const auto seen = store.read(look);
    if (!seen) return std::nullopt;
    // Nothing needs storing while the job is unfinished or when its end is already kept. The
    // derived status goes only into the copy returned.
    if (!isFinal(seen->second) || textAt(seen->first, "status") == seen->second) {
        auto job = seen->first;
        job["status"] = seen->second;
        return job;
    }
    // First found at its end: the end is kept, and a completed read is made once.
    return store.with([&](SqliteDb& db) -> std::optional<Json> {
        // Looked at afresh, since another request may have settled the job or the bridge may have
        // changed between the read and this lock.
        const auto now = look(db);
        if (!now) return std::nullopt;
        auto job = now->first;
        // Another caller stored the same end first; its result stands and the read is not made
        // again.
        if (textAt(job, "status") == now->second) return job;
        job["status"] = now->second;
        // A completed status not yet stored can only have been derived with a bridge present, and
        // this transaction reads the same bridge, so the optional holds one. `readFor` also adds
        // the rows it read to `job`.
        if (now->second == "completed") job["result"] = readFor(db, workspaceId, job, *tallyBridge(db, workspaceId));
        putDocument(db, workspaceId, kTallyJobKind, id, job, nowStamp());
        return job;
    });
}

void noteTallyBridgeChange(SqliteDb& db, const std::string& workspaceId, const TallyBridge& before,
                           const TallyBridge& after, const DeliveryClock& clock)
{
    const bool stops = before.ready() && !after.ready();
    const bool starts = !before.ready() && after.ready();
    // A new pairing or a disconnect cancels the jobs of the old connection as they stand.
    if ((!stops && !starts) || before.connection != after.connection) return;
    // The bridge itself is still paired and online and only the program behind it went away; any
    // other stop just pauses the jobs.
    const bool tallyClosed = stops && after.paired && after.online && !after.tally;
    const auto held = documentsOf(db, workspaceId, kTallyJobKind);
    // Collected first and stored after the loop, so the documents are not written while they are
    // being walked.
    std::vector<Json> changed;
    for (const auto& document : *held) {
        auto job = document->body;
        if (!job.is_object() || isFinal(textAt(job, "status")) || integerAt(job, "connection") != before.connection)
            continue;
        // Judged by the bridge as it was, because the steps up to this moment passed under the old
        // state.
        const auto status = tallyJobStatus(job, before, clock);
        if (status == "expired") {
            job["status"] = "expired";
        } else if (stops) {
            // The open span is added to the stored steps before it is cleared, since `readySteps`
            // reads both. A job that already had all its steps keeps them and is still found
            // completed later.
            job["readySteps"] = readySteps(job, clock);
            job["readySince"] = nullptr;
            // A queued job has not had a full step yet, so it is not failed but waits for the next
            // ready span.
            if (tallyClosed && status == "running") {
                job["status"] = "completed";
                job["result"] = errorResult("tally_unreachable", "Tally stopped answering the bridge.");
            }
        } else {
            // Opens a new span and leaves the stored steps alone, so the job goes on from where it
            // paused.
            job["readySince"] = clock.stamp();
        }
        changed.push_back(std::move(job));
    }
    for (const auto& job : changed) putDocument(db, workspaceId, kTallyJobKind, textAt(job, "id"), job, nowStamp());
}

// Empty when there is no result or it is not an error; an error without a code still gives
// "error", so it cannot pass for success.
std::string tallyJobError(const Json& job)
{
    const auto result = job.value("result", Json());
    if (!result.is_object() || textAt(result, "kind") != "error") return {};
    const auto code = textAt(result, "code");
    return code.empty() ? std::string("error") : code;
}

Json tallyPhotoEntries(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid,
                       const std::vector<std::string>& guids, bool photosEnabled)
{
    const auto found = tallyStockItems(db, workspaceId, companyGuid, guids);
    Json photos = Json::array();
    // Follows the order asked for, and a guid given twice gets two entries.
    for (const auto& itemGuid : guids) {
        const auto it = std::find_if(found.begin(), found.end(), [&](const Json& item) { return textAt(item, "guid") == itemGuid; });
        Json entry{{"guid", itemGuid}, {"name", it == found.end() ? std::string() : textAt(*it, "name")}};
        Json files = Json::array();
        std::string status;
        // The item is looked for before the photo setting, so a missing item is reported as such
        // even when photos are off.
        if (it == found.end()) status = "item_missing";
        else if (!photosEnabled) status = "photos_disabled";
        else {
            const auto attached = it->value("photos", Json::array());
            std::string worst;
            for (std::size_t i = 0; attached.is_array() && i < attached.size(); ++i) {
                const auto state = textAt(attached[i], "state");
                // `files` holds positions in the attachment list, not paths. Despite its name,
                // `worst` is the first problem met: "outside" then "invalid" gives
                // "folder_not_allowed".
                if (state == "ok") files.push_back(i);
                else if (worst.empty()) worst = state == "outside" ? "folder_not_allowed"
                                              : state == "invalid" ? "invalid_image"
                                                                   : "file_unavailable";
            }
            // One usable file is enough: the states "outside", "ok", "invalid" give "ready" with
            // files [1]. A problem is named only when no file is usable.
            status = !files.empty() ? "ready" : !worst.empty() ? worst : "no_attachment";
        }
        entry["status"] = status;
        entry["files"] = files;
        photos.push_back(std::move(entry));
    }
    return photos;
}
