/*
 * Serves an article's photos and lets signed-in users add, replace, relabel and delete them, and
 * start or stop the update of the main photo in Tally. The photo list is part of the article
 * document, the image bytes are stored apart from it, and the update's state has its own document
 * for the article; a version computed from the bytes ties list and bytes together. Writes check
 * rights and body first, then, inside one store call, load the article, compare versions and save.
 * A job's progress is not saved but worked out from the service clock whenever it is read.
 */
#include "access/permissions.h"
#include "access/rights.h"
#include "access/sha256.h"
#include "access/secure_random.h"
#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_write_routes.h"
#include "common/field_rules.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/replays.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "catalogue/catalogue_store.h"
#include "demo/demo_photos.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>

namespace {

// Both the id given to a new main photo and the name that asks photoEntry for whichever entry is
// flagged primary.
constexpr auto kPrimary = "primary";
// One answer for a missing article, a missing entry and a version that no longer matches.
constexpr auto kNotFound = "Photo unavailable or changed.";

// Versions may be text or numbers, so both become text before they are compared: 7 and "7" are
// equal. Null or any other type becomes empty text.
std::string versionText(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return value.dump();
    return {};
}

// The photo entry of an article: the primary one for an empty id.
std::optional<Json> photoEntry(const Json& article, const std::string& photoId)
{
    const auto photos = article.value("photos", Json::array());
    for (const auto& entry : photos) {
        if (!entry.is_object()) continue;
        // The condition reads as (empty or "primary") first, then the choice. The main photo is
        // found by its flag, not by its id; any other photo by its id.
        const bool wanted = photoId.empty() || photoId == kPrimary ? entry.value("primary", false)
                                                                   : entry.value("id", std::string()) == photoId;
        if (wanted) return entry;
    }
    // Nothing matched. For the main photo this also covers an article that holds only additional
    // photos.
    return std::nullopt;
}

// The stored photo of an article's entry, only for the version the entry lists.
struct Lookup
{
    // Set only when the stored bytes have the version that was asked for. With both members empty
    // the photo counts as not found.
    std::optional<PhotoBytes> photo;
    std::string photoId; // set while the entry lists `version` and nothing is stored under it yet
};

// Has three outcomes. If the entry lists "a1" and "a1" is stored, the photo comes back. If nothing
// is stored under the entry's id, that id comes back so the caller may draw it. If "b2" is stored
// instead, or the entry lists another version, both members stay empty.
Lookup lookUpPhoto(SqliteDb& db, const std::string& workspaceId, const std::string& itemId,
                   const std::string& photoId, const std::string& version)
{
    const auto article = findDocument(db, workspaceId, "article", itemId);
    if (!article) return {};
    const auto entry = photoEntry(article->body, photoId);
    if (!entry || versionText(entry->value("version", Json())) != version) return {};
    const auto id = entry->value("id", std::string());
    auto stored = findPhoto(db, workspaceId, itemId, id);
    // Only a complete absence of stored bytes returns the id, since this is the one case
    // drawnPhoto may fill.
    if (!stored) return {std::nullopt, id};
    // Bytes of another version must not be served under this one: answerPhoto lets clients keep
    // the answer for a year.
    if (stored->version != version) return {};
    return {std::move(stored), {}};
}

// A demo photo is drawn on its first request, outside the lock, and kept. It is stored
// only while the article still lists that version and nothing else was stored
// meanwhile (an upload), which then answers instead.
std::optional<PhotoBytes> drawnPhoto(ServiceContext& context, const std::string& workspaceId,
                                     const std::string& itemId, const std::string& photoId,
                                     const std::string& version)
{
    const auto bytes = demoPhotoBytes(version);
    // A version that has no demo picture ends here, and the caller answers 404.
    if (!bytes) return std::nullopt;
    return context.store.with([&](SqliteDb& db) -> std::optional<PhotoBytes> {
        // The first lookup ran in an earlier store call, so the article or its photo may have
        // changed while the picture was drawn.
        auto again = lookUpPhoto(db, workspaceId, itemId, photoId, version);
        // An empty id covers two cases: bytes were stored meanwhile, and are returned, or the
        // entry no longer lists this version, and the photo is empty too.
        if (again.photoId.empty()) return std::move(again.photo);
        PhotoBytes drawn{version, "image/png", *bytes};
        if (!putPhotoIfAbsent(db, workspaceId, itemId, again.photoId, drawn)) return std::nullopt;
        return drawn;
    });
}

// ---- rights, bounds and request values ---------------------------------------------------

constexpr std::size_t kMaxLabelLength = 80;
// Counted in code points, not bytes, as is the label's limit.
constexpr std::size_t kMaxFilenameLength = 160;
// Leaves out the main photo, so an article with a main photo holds at most 13 in all.
constexpr std::size_t kMaxAdditional = 12;
// 2,097,152 bytes, measured on the decoded photo and not on its base64 text.
constexpr std::size_t kMaxPhotoBytes = 2 * 1024 * 1024;
constexpr auto kUnknownArticle = "This article is no longer in the catalogue.";
constexpr auto kUnknownPhoto = "This photo is no longer on the article.";
constexpr auto kStalePhoto = "This photo was changed meanwhile. Close the gallery and open it again.";
constexpr auto kStaleMain = "The saved photo was changed meanwhile. Close the article and open it again.";
constexpr auto kHidden = "Photos are hidden by your workspace owner.";
constexpr auto kNoAdd = "Your workspace owner has not allowed you to add or change photos.";
constexpr auto kNoDelete = "Your workspace owner has not allowed you to delete photos.";
constexpr auto kNoDrive = "Your workspace owner has not allowed you to remove photos from Tally.";
constexpr auto kNoTally = "Your workspace owner has not allowed you to control Tally updates.";
// One document of this kind per article, stored under the article's id. It holds the file name,
// the automatic setting and the latest job.
constexpr auto kPublicationKind = "photo_publication";
// One document per workspace, stored under the fixed id below.
constexpr auto kBridgeKind = "photo_bridge";
constexpr auto kBridgeId = "state";

// What a user may do with an article's photos, read once per request.
struct PhotoRights
{
    bool see = false;         // catalogue.photos
    bool change = false;      // catalogue.photo: add, replace, relabel
    bool remove = false;      // catalogue.photo.delete
    bool removeDrive = false; // tally.photo.delete
    bool tally = false;       // tally.write: the publication state and its controls
};

PhotoRights photoRights(const UserRow& user)
{
    // The values fill PhotoRights in the order its members are declared. All are bool, so a
    // swapped pair would compile and silently grant the wrong right.
    return {holds(user, "catalogue.photos"), holds(user, "catalogue.photo"), holds(user, "catalogue.photo.delete"),
            holds(user, "tally.photo.delete"), holds(user, "tally.write")};
}

// Standard base64 with padding; anything else is refused rather than guessed at.
std::optional<std::string> decodeBase64(const std::string& text)
{
    // Empty text passes this check and decodes to zero bytes; readUpload refuses that case itself.
    if (text.size() % 4 != 0) return std::nullopt;
    // Returns -1 for "=" as well, so padding anywhere but at the end of the last group is refused.
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may be padded: "TWE=" gives 1 and "TQ==" gives 2.
        const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // Refuses a group such as "AA=A", where the third character is padding but the fourth is
        // not.
        if (pad == 1 && text[i + 2] == '=') return std::nullopt;
        int quad[4];
        for (int k = 0; k < 4 - pad; ++k)
            if ((quad[k] = value(text[i + std::size_t(k)])) < 0) return std::nullopt;
        // Padded places count as zero, so the shifts below never read an unset value.
        for (int k = 4 - pad; k < 4; ++k) quad[k] = 0;
        // Four values of six bits make 24 bits, or three bytes. "TWFu" is 19, 22, 5, 46, which
        // gives 0x4D616E, the text "Man".
        const unsigned bits = unsigned(quad[0]) << 18 | unsigned(quad[1]) << 12 | unsigned(quad[2]) << 6 | unsigned(quad[3]);
        out.push_back(char(bits >> 16));
        // Each padding character drops one byte from the end: "TWE=" gives the two bytes "Ma" and
        // "TQ==" the single byte "M".
        if (pad < 2) out.push_back(char(bits >> 8 & 0xFF));
        if (pad < 1) out.push_back(char(bits & 0xFF));
    }
    return out;
}

// The type the bytes really are, whatever the file was called.
std::string photoMime(const std::string& bytes)
{
    // A PNG opens with an eight-byte signature, then a four-byte length and the name IHDR at
    // offset 12. The size test comes first so that offset is within the text. Only these leading
    // bytes are looked at; the picture itself is not decoded.
    if (bytes.size() > 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0)
        return "image/png";
    if (bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
    // Empty means neither type, which readUpload turns into a 415.
    return {};
}

// What readUpload returns once every check has passed: decoded bytes, the type found in them and
// the name the client gave.
struct Upload
{
    std::string bytes;
    std::string mime;
    std::string filename;
};

// The photo of a body: base64 of a JPEG or PNG of at most 2 MiB, and its file name.
Upload readUpload(Json& body)
{
    // The photo is nearly all of the body: moved out of it rather than copied, and let
    // go once decoded, so the largest upload costs a few times its size, not ten.
    std::string data;
    // The text is moved out through a reference, which is why the body is taken as non-const. Its
    // "data" must not be read again after this.
    if (const auto it = body.find("data"); it != body.end() && it->is_string())
        data = std::move(it->get_ref<std::string&>());
    else
        data = optionalText(body, "data", "The photo data must be base64 text.");
    const std::string tooLarge = "A photo may be up to 2 MiB.";
    // Checked before decoding: base64 takes four characters for three bytes.
    if (data.size() > (kMaxPhotoBytes + 2) / 3 * 4) refuse(tooLarge, 413);
    auto bytes = decodeBase64(data);
    // Swapping with a new string gives the memory back at once, while clear() could keep it
    // allocated until the function ends.
    std::string().swap(data);
    // Invalid text and text that decodes to nothing get the same answer.
    if (!bytes || bytes->empty()) refuse("The photo data is not valid base64.");
    // The check on the text length is not exact. It lets through 699,051 groups, or 2,796,204
    // characters, which without padding decode to 2,097,153 bytes, one over the limit. This check
    // settles it.
    if (bytes->size() > kMaxPhotoBytes) refuse(tooLarge, 413);
    Upload upload;
    // The type must be read before the bytes are moved into the upload below.
    upload.mime = photoMime(*bytes);
    if (upload.mime.empty()) refuse("Choose a JPEG or PNG photo.", 415);
    upload.bytes = std::move(*bytes);
    const auto name = visibleText(optionalText(body, "filename", "The file name must be text."));
    if (!name) refuse("The file name holds characters that cannot be saved.");
    if (codePoints(*name) > kMaxFilenameLength) refuse(keepTo("the file name", kMaxFilenameLength));
    // The name becomes the last part of the path drivePath builds, so a slash in it would point
    // into another folder.
    if (name->find_first_of("/\\") != std::string::npos) refuse("The file name may not name a folder.");
    upload.filename = *name;
    return upload;
}

// A colour label: visible one-line text of at most 80 characters, empty allowed.
std::string readLabel(const Json& body)
{
    const auto label = visibleText(optionalText(body, "label", "The label must be text."));
    if (!label) refuse("The label holds characters that cannot be saved.");
    // Counts code points, so an accented or non-Latin letter does not use up more of the limit for
    // taking several bytes.
    if (codePoints(*label) > kMaxLabelLength) refuse(keepTo("the photo label", kMaxLabelLength));
    return *label;
}

// A missing or null flag is false, but text such as "true" or the number 1 is refused rather than
// converted. These flags decide on deleting drive copies and on automatic updates, so a guess
// could do something the client did not ask for.
bool flagOf(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return false;
    if (!it->is_boolean()) refuse(std::string(key) + " must be true or false.");
    return it->get<bool>();
}

// The `version` a change names: text or a number, required.
std::string expectedVersion(const Json& body)
{
    const auto it = body.find("version");
    // A number must be whole; null, fractions and other types are refused along with a missing
    // version.
    if (it == body.end() || !(it->is_string() || it->is_number_integer()))
        refuse("Name the version of the photo you saw.");
    // Trimmed as mainVersion trims its side, so 7, "7" and "7 " all name the same main photo.
    return trimmed(versionText(*it));
}

// Empty text means the article has no main photo, whether photoVersion is missing or null. The
// handlers below rely on that.
std::string mainVersion(const Json& article) { return trimmed(versionText(article.value("photoVersion", Json()))); }

// Built from the article as saveArticle returned it, so the client gets the list, main version and
// count as saved.
Json photoAnswer(const Json& stored)
{
    return Json{{"photos", articlePhotoEntries(stored)},
                {"photoVersion", stored.value("photoVersion", Json())},
                {"photoCount", stored.value("photoCount", Json(0))}};
}

// Keeps list, count and positions in step, so each change to the list here is saved through it.
// The list is moved in, and iterators into the caller's copy must not be used afterwards.
void storeEntries(Json& article, Json photos)
{
    // Positions follow the order of the array without gaps: after the middle one of 0, 1, 2 is
    // deleted, the rest become 0, 1.
    for (std::size_t i = 0; i < photos.size(); ++i) photos[i]["position"] = i;
    // The size has to be read before the list is moved away on the next line.
    article["photoCount"] = photos.size();
    article["photos"] = std::move(photos);
}

std::size_t additionalCount(const Json& photos)
{
    // Whatever is not flagged primary counts, even an entry that is not an object.
    return std::size_t(std::count_if(photos.begin(), photos.end(),
                                     [](const Json& entry) { return !(entry.is_object() && entry.value("primary", false)); }));
}

// ---- publication jobs ---------------------------------------------------------------------

// A job is read off the service clock, as deliveries are: queued for a step, then, with the
// bridge online, syncing for a step and synced; with the bridge offline it waits.
bool bridgeOnline(SqliteDb& db, const std::string& workspaceId)
{
    const auto state = findDocument(db, workspaceId, kBridgeKind, kBridgeId);
    // Without a state document the bridge counts as offline, so jobs in such a workspace wait.
    return state && state->body.value("online", false) == true;
}

// Stores no status. The clock stamp is the point jobView counts steps from, and the random id
// tells one job from the next for the same article.
Json newJob(const std::string& kind, const std::string& version, const DeliveryClock& clock)
{
    return Json{{"id", "pub-" + secureRandomHex(6)}, {"kind", kind}, {"version", version}, {"clock", clock.stamp()},
                {"createdAt", nowStamp()}};
}

// These three block a second job and can be cancelled. A synced or cancelled job is finished, and
// a new one may start.
bool pendingStatus(const std::string& status) { return status == "queued" || status == "syncing" || status == "waiting"; }

// Works out a job's status and message from its stamp and the bridge's present state, and saves
// nothing. Null means there is no job. An empty path leaves the path out of the view.
Json jobView(const Json& job, const DeliveryClock& clock, bool online, const std::string& path)
{
    if (!job.is_object()) return Json();
    const bool deletion = job.value("kind", std::string()) == "delete";
    Json view{{"id", job.value("id", std::string())}, {"kind", job.value("kind", std::string())}};
    // Tested before the clock, or a stopped job would go on to syncing and synced as steps pass.
    if (job.contains("cancelledBy")) {
        view["status"] = "cancelled";
        view["message"] = "Stopped by " + job.value("cancelledBy", std::string()) + ". Tally keeps what it had.";
        return view;
    }
    const auto steps = clock.stepsSince(job.value("clock", Json()));
    // No step yet is queued, even offline. From the first step on, offline is waiting; online, one
    // step is syncing and two or more are synced. The bridge's state counts at the time of
    // reading: a job three steps old shows waiting while offline and synced once online.
    std::string status = steps == 0 ? "queued" : !online ? "waiting" : steps == 1 ? "syncing" : "synced";
    view["status"] = status;
    if (status == "queued") view["message"] = deletion ? "Deletion queued for Nabru Bridge." : "Queued for Nabru Bridge.";
    else if (status == "waiting") view["message"] = "Waiting for Nabru Bridge to come online.";
    else if (status == "syncing")
        view["message"] = deletion ? "Nabru Bridge is removing the photo from Tally." : "Nabru Bridge is writing the photo to Tally.";
    else view["message"] = deletion ? "Photo removed from Tally and the linked drive copy." : "Photo written to Tally.";
    if (status == "synced" && deletion) {
        view["filesDeleted"] = 1;
        view["sharedFilesKept"] = 0;
    }
    // The path is given only once an upload has been written, and only when a file name is known.
    if (status == "synced" && !deletion && !path.empty()) view["path"] = path;
    return view;
}

// Gives an empty object when nothing is stored, so callers can set fields without testing for a
// document first.
Json publicationOf(SqliteDb& db, const std::string& workspaceId, const std::string& itemId)
{
    const auto found = findDocument(db, workspaceId, kPublicationKind, itemId);
    return found && found->body.is_object() ? found->body : Json::object();
}

// Takes the whole document. Callers read it with publicationOf, change their fields and hand it
// back, which keeps the others.
void putPublication(SqliteDb& db, const std::string& workspaceId, const std::string& itemId, Json publication)
{
    putDocument(db, workspaceId, kPublicationKind, itemId, std::move(publication), nowStamp());
}

// For the category "Shirts" and the file "red.jpg" this gives "Tally Photos/Shirts/red.jpg". It is
// empty while no file name is stored, as after deleteMainPhoto sets it to null.
std::string drivePath(const Json& article, const Json& publication)
{
    const auto filename = publication.value("filename", Json());
    if (!filename.is_string()) return {};
    const auto group = storedText(article, "category", "Ungrouped");
    return "Tally Photos/" + group + "/" + filename.get<std::string>();
}

Json publicationState(SqliteDb& db, const std::string& workspaceId, const Json& article, const DeliveryClock& clock)
{
    const auto itemId = storedText(article, "id");
    const auto publication = publicationOf(db, workspaceId, itemId);
    // Read once, so the job's status and managementReady below cannot disagree about the bridge.
    const bool online = bridgeOnline(db, workspaceId);
    const auto job = jobView(publication.value("job", Json()), clock, online, drivePath(article, publication));
    // Together with a main photo being present, this decides "enabled", the same two conditions
    // startPublication checks. The bridge need not be online, as a job can wait for it.
    const bool pending = job.is_object() && pendingStatus(job.value("status", std::string()));
    // Every article of the stand-in stands for a Tally stock item.
    return Json{{"linked", true},
                {"managementReady", online},
                {"automatic", publication.value("automatic", false) == true},
                {"enabled", !mainVersion(article).empty() && !pending},
                {"filename", publication.value("filename", Json())},
                {"publication", job}};
}

// ---- handlers -----------------------------------------------------------------------------

// Answers the bytes of one photo, only for the version the article currently
// lists, so a stale cache key can never be filled with other bytes.
void answerPhoto(ServiceContext& context, Call& call, const std::string& photoId)
{
    const auto& user = call.signedIn();
    if (!permitted(user.role, user.grants, "catalogue.photos")) throw HttpError(403, kHidden);
    const auto& itemId = call.params.at(0);
    const auto version = call.query("version");
    // The store is held only for the lookup. A demo picture is drawn after this call has ended.
    auto found = context.store.with(
        [&](SqliteDb& db) { return lookUpPhoto(db, user.workspaceId, itemId, photoId, version); });
    auto photo = std::move(found.photo);
    // An id without a photo means the entry lists this version but no bytes are stored. Any other
    // miss goes straight to the 404.
    if (!photo && !found.photoId.empty()) photo = drawnPhoto(context, user.workspaceId, itemId, photoId, version);
    if (!photo) throw HttpError(404, kNotFound);
    // The version is part of the request and is tied to the bytes, so a client may keep the answer
    // for a year (31,536,000 seconds) without asking again. "private" keeps it out of shared
    // caches, since the photo needs a right to be seen. Set only after the lookup succeeded, so a
    // 404 does not carry it.
    call.response.set_header("Cache-Control", "private, max-age=31536000, immutable");
    call.response.status = 200;
    call.response.set_content(photo->bytes, photo->mime.c_str());
}

void getMainPhoto(ServiceContext& context, Call& call) { answerPhoto(context, call, kPrimary); }
// Needs a route with a second parameter. "primary" works here too and selects the flagged entry.
void getPhotoById(ServiceContext& context, Call& call) { answerPhoto(context, call, call.params.at(1)); }

// The detail panel's refresh of one article's photo list.
void getPhotoList(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    if (!photoRights(user).see) throw HttpError(403, kHidden);
    const auto article = context.store.with(
        [&](SqliteDb& db) { return findDocument(db, user.workspaceId, "article", call.params.at(0)); });
    if (!article) throw HttpError(404, kUnknownArticle);
    sendJson(call.response, Json{{"photos", articlePhotoEntries(article->body)}});
}

// An additional colour photo; the first photo of an article without any becomes its main one.
void addExtraPhoto(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    if (!photoRights(user).change) refuse(kNoAdd, 403);
    auto body = call.bodyObject();
    const auto requestId = bodyRequestId(body);
    // Decoding and checking a large photo happens before the store is entered, so it does not hold
    // up other requests there.
    auto upload = readUpload(body);
    const auto label = readLabel(body);
    const bool deferred = deferFlag(body);
    const auto& itemId = call.params.at(0);
    // Joins the user, the method, the path with the article's id, and the request id. The same
    // request id sent for another article makes a different key.
    const ReplayKey key{user, "POST /catalogue/items/" + itemId + "/photos", requestId};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
            auto photos = articlePhotoEntries(article);
            // Only an empty list makes the new photo the main one. A list of additional photos
            // whose main photo was deleted gets one more additional photo, which counts towards
            // the limit.
            const bool primary = photos.empty();
            if (!primary && additionalCount(photos) >= kMaxAdditional)
                refuse(atMost("An article holds", kMaxAdditional, " colour photos beside its main photo."), 409);
            // Twelve hex digits, 48 bits, of the hash of the bytes alone. It must be taken before
            // the bytes are moved into putPhoto.
            const auto version = toHex(sha256(upload.bytes)).substr(0, 12);
            // The position is the list's size before the entry is added, the same number
            // storeEntries will assign, so the entry returned in the answer matches the saved one:
            // the fourth photo gets 3.
            Json entry{{"id", primary ? std::string(kPrimary) : "photo-" + secureRandomHex(6)},
                       {"label", label},
                       {"primary", primary},
                       {"version", version},
                       {"position", photos.size()}};
            photos.push_back(entry);
            storeEntries(article, std::move(photos));
            // photoVersion repeats the main entry's version. mainVersion reads this field and
            // lookUpPhoto reads the entry, so both must change together.
            if (primary) article["photoVersion"] = version;
            article["tallyWrite"] = tallyWrite(
                deferred, nowStamp(), Json{{"kind", "photo-save"}, {"label", label}, {"filename", upload.filename}});
            // Stored under the entry's id with the entry's version, the pair lookUpPhoto compares.
            putPhoto(db, user.workspaceId, itemId, entry["id"].get<std::string>(),
                     PhotoBytes{version, upload.mime, std::move(upload.bytes)});
            auto stored = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.photo_saved", articleName(stored));
            auto answer = photoAnswer(stored);
            answer["photo"] = entry;
            return answer;
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// The additional photo a change names, at the version the client saw.
Json::iterator additionalEntry(Json& photos, const std::string& photoId)
{
    // Returns an iterator into the caller's list, valid until that list is changed or moved. An
    // unknown photo is a 404; the main photo is a 409.
    const auto it = std::find_if(photos.begin(), photos.end(), [&photoId](const Json& entry) {
        return entry.is_object() && versionText(entry.value("id", Json())) == photoId;
    });
    if (it == photos.end()) refuse(kUnknownPhoto, 404);
    // Tests the id and the flag, so a main photo stored under some other id is kept from these
    // routes as well.
    if (photoId == kPrimary || it->value("primary", false) == true)
        refuse("The main photo is changed from the article's saved photo, not here.", 409);
    return it;
}

void renamePhoto(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    if (!photoRights(user).change) refuse(kNoAdd, 403);
    const auto body = call.bodyObject();
    // Empty text is a valid label that clears the old one, so a body that left the label out must
    // not be taken for that.
    if (!body.contains("label")) refuse("Send the new label, empty for none.");
    const auto label = readLabel(body);
    // The version is optional for a new label: when missing or null, the label is set whatever
    // version the photo has.
    const bool checked = body.contains("version") && !body["version"].is_null();
    const auto version = checked ? expectedVersion(body) : std::string();
    const auto& itemId = call.params.at(0);
    const auto& photoId = call.params.at(1);
    const ReplayKey key{user, "PATCH /catalogue/items/" + itemId + "/photos/" + photoId, bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
            auto photos = articlePhotoEntries(article);
            const auto entry = additionalEntry(photos, photoId);
            // The label does not enter the version, so a rename leaves the photo's version, and
            // with it the clients' cached copies, as they were.
            if (checked && versionText(entry->value("version", Json())) != version) refuse(kStalePhoto, 409);
            (*entry)["label"] = label;
            storeEntries(article, std::move(photos));
            auto stored = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.photo_renamed", articleName(stored));
            return photoAnswer(stored);
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// Only the JSON value true passes; 1 and "true" are refused.
void requireConfirmed(const Json& body)
{
    if (body.value("confirmed", Json()) != Json(true)) refuse("Confirm the deletion first.");
}

void deleteExtraPhoto(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    const auto rights = photoRights(user);
    if (!rights.remove) refuse(kNoDelete, 403);
    const auto body = call.bodyObject();
    requireConfirmed(body);
    // Required here, unlike for a rename, so a photo replaced since the client saw it is not
    // deleted by mistake.
    const auto version = expectedVersion(body);
    const bool fromDrive = flagOf(body, "deleteFromDrive");
    // Deleting the drive copy takes this right on top of the one to delete photos.
    if (fromDrive && !rights.removeDrive) refuse(kNoDrive, 403);
    const bool deferred = deferFlag(body);
    const auto& itemId = call.params.at(0);
    const auto& photoId = call.params.at(1);
    const ReplayKey key{user, "DELETE /catalogue/items/" + itemId + "/photos/" + photoId, bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
            auto photos = articlePhotoEntries(article);
            const auto entry = additionalEntry(photos, photoId);
            if (versionText(entry->value("version", Json())) != version) refuse(kStalePhoto, 409);
            // Copied before the erase, which makes the iterator unusable; the write-back below
            // still needs the label.
            const Json label = entry->value("label", Json(""));
            // Taking the entry off the list is enough to stop the photo being served, since
            // lookUpPhoto starts from the article's list.
            photos.erase(entry);
            storeEntries(article, std::move(photos));
            // Only a deletion that includes the drive copy sets a write-back for Tally. Otherwise
            // the article's tallyWrite is left as it was.
            if (fromDrive)
                article["tallyWrite"] =
                    tallyWrite(deferred, nowStamp(), Json{{"kind", "photo-delete"}, {"label", label}});
            auto stored = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.photo_deleted", articleName(stored));
            return photoAnswer(stored);
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// The article's saved (main) photo, replaced or added; its version always moves on.
void putMainPhoto(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    const auto rights = photoRights(user);
    if (!rights.change) refuse(kNoAdd, 403);
    auto body = call.bodyObject();
    const auto requestId = bodyRequestId(body);
    auto upload = readUpload(body);
    const bool automatic = flagOf(body, "automatic");
    // Sending "automatic" starts a job, so it needs the same right as the publication routes.
    if (automatic && !rights.tally) refuse(kNoTally, 403);
    const bool deferred = deferFlag(body);
    // A client that names the version it saw (none for no photo) is told when it changed.
    const bool checked = body.contains("version");
    // Three cases: no version skips the check; null leaves this empty, so the article must have no
    // main photo; a value must equal the current version.
    const auto seen = checked && !body["version"].is_null() ? expectedVersion(body) : std::string();
    const auto& itemId = call.params.at(0);
    const auto clock = serviceClock(context);
    const ReplayKey key{user, "PUT /catalogue/items/" + itemId + "/photo", requestId};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
            const auto before = mainVersion(article);
            if (checked && before != seen) refuse(kStaleMain, 409);
            // The previous version is hashed along with the bytes, so uploading the same file
            // twice still gives a new version. The first upload hashes ":" and the bytes, the
            // second the first version, ":" and the bytes. Clients then fetch the photo again
            // instead of using their cached copy.
            const auto version = toHex(sha256(before + ":" + upload.bytes)).substr(0, 12);
            auto photos = articlePhotoEntries(article);
            const auto primary = std::find_if(photos.begin(), photos.end(), [](const Json& entry) {
                return entry.is_object() && entry.value("primary", false) == true;
            });
            // An existing main entry keeps its place and label. A new one goes in front, and
            // storeEntries then moves the additional photos up by one.
            if (primary != photos.end()) (*primary)["version"] = version;
            else photos.insert(photos.begin(), Json{{"id", kPrimary}, {"label", "Primary"}, {"primary", true}, {"version", version}});
            storeEntries(article, std::move(photos));
            article["photoVersion"] = version;
            article["tallyWrite"] = tallyWrite(
                deferred, nowStamp(), Json{{"kind", "photo-save"}, {"label", "Primary"}, {"filename", upload.filename}});
            putPhoto(db, user.workspaceId, itemId, kPrimary, PhotoBytes{version, upload.mime, std::move(upload.bytes)});
            auto publication = publicationOf(db, user.workspaceId, itemId);
            // Saved even when no job is started, as drivePath builds the Tally path from it.
            publication["filename"] = upload.filename;
            // False or missing leaves the stored setting alone; only the settings route turns it
            // off. The new job takes the place of any earlier one, even a pending one, because it
            // carries the newer photo.
            if (automatic) {
                publication["automatic"] = true;
                publication["job"] = newJob("upload", version, *clock);
            }
            putPublication(db, user.workspaceId, itemId, std::move(publication));
            auto stored = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.photo_saved", articleName(stored));
            auto answer = photoAnswer(stored);
            answer["version"] = version;
            answer["filename"] = upload.filename;
            return answer;
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

void deleteMainPhoto(ServiceContext& context, Call& call)
{
    const auto& user = call.signedIn();
    const auto rights = photoRights(user);
    if (!rights.remove) refuse(kNoDelete, 403);
    const auto body = call.bodyObject();
    requireConfirmed(body);
    // The version doubles as the one the deletion job names further down.
    const auto seen = expectedVersion(body);
    const bool fromDrive = flagOf(body, "deleteFromDrive");
    if (fromDrive && !rights.removeDrive) refuse(kNoDrive, 403);
    const bool deferred = deferFlag(body);
    const auto& itemId = call.params.at(0);
    const auto clock = serviceClock(context);
    const ReplayKey key{user, "DELETE /catalogue/items/" + itemId + "/photo", bodyRequestId(body)};
    const auto replay = context.store.with([&](SqliteDb& db) {
        return answerOnce(db, key, [&] {
            auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
            // Asked before the versions are compared, so an article without a photo answers 404
            // rather than a conflict.
            if (mainVersion(article).empty()) refuse("This article has no saved photo.", 404);
            if (mainVersion(article) != seen) refuse(kStaleMain, 409);
            auto photos = articlePhotoEntries(article);
            // Additional photos stay and none of them takes over as main. They move down to
            // positions from 0.
            photos.erase(std::remove_if(photos.begin(), photos.end(),
                                        [](const Json& entry) { return entry.is_object() && entry.value("primary", false) == true; }),
                         photos.end());
            storeEntries(article, std::move(photos));
            // Null makes mainVersion empty. A later putMainPhoto that sends a null version then
            // passes its check.
            article["photoVersion"] = nullptr;
            article["tallyWrite"] = tallyWrite(deferred, nowStamp(), Json{{"kind", "photo-delete"}, {"label", "Primary"}});
            auto publication = publicationOf(db, user.workspaceId, itemId);
            // Without a file name drivePath is empty, so the state shows no path for a photo that
            // is gone.
            publication["filename"] = nullptr;
            if (fromDrive) publication["job"] = newJob("delete", seen, *clock);
            // Passed as a copy, not moved, because its job is read again for the answer below.
            putPublication(db, user.workspaceId, itemId, publication);
            auto stored = saveArticle(db, user.workspaceId, std::move(article));
            recordAudit(db, user.workspaceId, &user, "catalogue.photo_deleted", articleName(stored));
            Json answer = photoAnswer(stored);
            if (fromDrive)
                answer["publication"] = jobView(publication["job"], *clock, bridgeOnline(db, user.workspaceId), {});
            return answer;
        });
    });
    sendJson(call.response, replay.answer, replay.status);
}

// Has to come first in each publication handler. It asks only for tally.write, not for the right
// to see photos.
void requireTally(const Call& call)
{
    if (!photoRights(call.signedIn()).tally) refuse(kNoTally, 403);
}

void getPublication(ServiceContext& context, Call& call)
{
    requireTally(call);
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    const auto state = context.store.with([&](SqliteDb& db) {
        const auto article = articleOrFail(db, user.workspaceId, call.params.at(0), kUnknownArticle).body;
        // Reading saves nothing. A client sees a job advance by asking again, as the clock moves
        // on.
        return publicationState(db, user.workspaceId, article, *clock);
    });
    sendJson(call.response, state);
}

void putPublicationSettings(ServiceContext& context, Call& call)
{
    requireTally(call);
    const auto& user = call.signedIn();
    const auto body = call.bodyObject();
    if (!body.contains("automatic") || !body["automatic"].is_boolean()) refuse("automatic must be true or false.");
    const bool automatic = body["automatic"].get<bool>();
    const auto clock = serviceClock(context);
    const auto state = context.store.with([&](SqliteDb& db) {
        const auto article = articleOrFail(db, user.workspaceId, call.params.at(0), kUnknownArticle).body;
        // Only turning the setting on needs the bridge; it can be turned off while the bridge is
        // offline.
        if (automatic && !bridgeOnline(db, user.workspaceId))
            refuse("Update Nabru Bridge and enable photo write-back to use this option.", 409);
        // Opened after the refusals, so the setting and its audit entry are committed together.
        SqliteTransaction transaction(db);
        auto publication = publicationOf(db, user.workspaceId, call.params.at(0));
        publication["automatic"] = automatic;
        putPublication(db, user.workspaceId, call.params.at(0), std::move(publication));
        recordAudit(db, user.workspaceId, &user, "catalogue.photo_publication_settings_updated", articleName(article));
        transaction.commit();
        return publicationState(db, user.workspaceId, article, *clock);
    });
    sendJson(call.response, state);
}

// False when there is no job, since jobView then gives null. The path is left empty because only
// the status is used.
bool jobPending(const Json& publication, const DeliveryClock& clock, bool online)
{
    const auto job = jobView(publication.value("job", Json()), clock, online, {});
    return job.is_object() && pendingStatus(job.value("status", std::string()));
}

void startPublication(ServiceContext& context, Call& call)
{
    requireTally(call);
    const auto& user = call.signedIn();
    const auto body = call.bodyObject();
    const auto seen = expectedVersion(body);
    const auto clock = serviceClock(context);
    const auto& itemId = call.params.at(0);
    const auto state = context.store.with([&](SqliteDb& db) {
        const auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
        if (mainVersion(article).empty()) refuse("This article has no saved photo.", 409);
        // The job must name the photo the user was looking at, so a main photo replaced meanwhile
        // is refused.
        if (mainVersion(article) != seen) refuse(kStaleMain, 409);
        auto publication = publicationOf(db, user.workspaceId, itemId);
        // One pending job at a time. A job that waits for an offline bridge counts too, and blocks
        // a new one until it is synced or cancelled.
        if (jobPending(publication, *clock, bridgeOnline(db, user.workspaceId)))
            refuse("A photo update for this article is already pending.", 409);
        SqliteTransaction transaction(db);
        // Replaces the finished or cancelled job, so only the latest one is kept.
        publication["job"] = newJob("upload", seen, *clock);
        putPublication(db, user.workspaceId, itemId, std::move(publication));
        recordAudit(db, user.workspaceId, &user, "catalogue.photo_published", articleName(article));
        transaction.commit();
        return publicationState(db, user.workspaceId, article, *clock);
    });
    sendJson(call.response, state);
}

void cancelPublication(ServiceContext& context, Call& call)
{
    requireTally(call);
    const auto& user = call.signedIn();
    const auto clock = serviceClock(context);
    const auto& itemId = call.params.at(0);
    const auto state = context.store.with([&](SqliteDb& db) {
        const auto article = articleOrFail(db, user.workspaceId, itemId, kUnknownArticle).body;
        auto publication = publicationOf(db, user.workspaceId, itemId);
        // A synced job is no longer pending, so it cannot be stopped afterwards.
        if (!jobPending(publication, *clock, bridgeOnline(db, user.workspaceId)))
            refuse("This photo has no pending update.", 409);
        SqliteTransaction transaction(db);
        // The job is marked, not removed, so the state can still tell who stopped it. The mark
        // goes when startPublication or another new job replaces it.
        publication["job"]["cancelledBy"] = user.name;
        putPublication(db, user.workspaceId, itemId, std::move(publication));
        recordAudit(db, user.workspaceId, &user, "catalogue.photo_publication_cancelled", articleName(article));
        transaction.commit();
        return publicationState(db, user.workspaceId, article, *clock);
    });
    sendJson(call.response, state);
}

// Only under the manual clock, for tests: whether the stand-in's bridge is online.
void putBridgeState(ServiceContext& context, Call& call)
{
    const auto body = call.bodyObject();
    if (!body.contains("online") || !body["online"].is_boolean()) refuse("online must be true or false.");
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        SqliteTransaction transaction(db);
        // Jobs keep no status of their own, so this changes at once how each unfinished job in the
        // workspace is read: from waiting to syncing, for example.
        putDocument(db, user.workspaceId, kBridgeKind, kBridgeId, Json{{"online", body["online"]}}, nowStamp());
        transaction.commit();
    });
    sendJson(call.response, Json{{"online", body["online"]}});
}

} // namespace

// Gives code outside this unnamed namespace the same reading of the bridge, with a missing state
// document as offline.
bool photoBridgeOnline(SqliteDb& db, const std::string& workspaceId) { return bridgeOnline(db, workspaceId); }

void addPhotoRoutes(Router& router, ServiceContext& context)
{
    // Turns a plain handler function into a route. The context is captured by reference, so it
    // must outlive the router.
    const auto route = [&context](void (*handler)(ServiceContext&, Call&)) {
        return catalogueRoute([&context, handler](Call& call) { handler(context, call); });
    };
    // The handlers read path parameters by place: ":id" is 0 and ":photo" is 1. A route with its
    // parameters in another order would mix up article and photo.
    router.add("GET", "/catalogue/items/:id/photo", route(getMainPhoto));
    router.add("PUT", "/catalogue/items/:id/photo", route(putMainPhoto));
    router.add("DELETE", "/catalogue/items/:id/photo", route(deleteMainPhoto));
    router.add("GET", "/catalogue/items/:id/photos", route(getPhotoList));
    router.add("POST", "/catalogue/items/:id/photos", route(addExtraPhoto));
    router.add("GET", "/catalogue/items/:id/photos/:photo", route(getPhotoById));
    router.add("PATCH", "/catalogue/items/:id/photos/:photo", route(renamePhoto));
    router.add("DELETE", "/catalogue/items/:id/photos/:photo", route(deleteExtraPhoto));
    // The sharing paths use the same two handlers, so the same right, version check and caching
    // apply there.
    router.add("GET", "/catalogue/sharing/photos/:id", route(getMainPhoto));
    router.add("GET", "/catalogue/sharing/photos/:id/:photo", route(getPhotoById));
    router.add("GET", "/catalogue/photo-publications/:id", route(getPublication));
    router.add("POST", "/catalogue/photo-publications/:id", route(startPublication));
    router.add("PUT", "/catalogue/photo-publications/:id/settings", route(putPublicationSettings));
    router.add("POST", "/catalogue/photo-publications/:id/cancel", route(cancelPublication));
    // Only under the manual clock, which tests start the service with.
    if (serviceClock(context)->manual()) router.add("PUT", "/catalogue/photo-bridge", route(putBridgeState));
}
