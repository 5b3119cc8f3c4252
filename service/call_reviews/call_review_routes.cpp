/*
 * Serves the call-review inbox: uploading recordings, listing and showing reviews, saving one to a
 * customer, searching the catalogue for it and creating live call links. An upload writes its
 * audio files and then a record that already holds its outcome; reviewState later works out from
 * the record and the clock whether it is still being prepared. applyReview accepts a review once
 * it is neither preparing nor failed, and ties it to a customer through leadId. Checks lead out
 * through refuse, and the code after them relies on it not returning. The handlers share one clock
 * and one set of switches.
 */
#include "access/rights.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "call_reviews/call_audio.h"
#include "call_reviews/call_review_rights.h"
#include "call_reviews/call_reviews.h"
#include "catalogue/catalogue_store.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "customers/customer_fields.h"
#include "customisation/pack_signature.h"
#include "customers/customer_rights.h"
#include "customers/customer_visibility.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/atomic_write.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Counts decoded bytes over all tracks together, not the longer Base64 text.
constexpr std::size_t kMaxAudioBytes = 12 * 1024 * 1024;
constexpr std::size_t kMaxUploadId = 64;
// What a workspace keeps: the newest reviews, and the audio of the newest of them.
constexpr std::size_t kKeptReviews = 500;
// Older reviews up to kKeptReviews stay readable without their audio files.
constexpr std::size_t kKeptRecordings = 20;
constexpr std::size_t kLiveLinks = 50;
constexpr std::int64_t kLinkMinutes = 30;
constexpr std::size_t kLinkTokenBytes = 32;

constexpr auto kMissing = "This call review no longer exists.";
constexpr auto kNoUpload = "Your workspace owner has not allowed you to upload call recordings.";
constexpr auto kNoLink = "Your workspace owner has not allowed you to create live call links.";
constexpr auto kNoSave = "Your workspace owner has not allowed you to save call reviews to the pipeline.";
constexpr auto kNoCreate = "Your workspace owner has not allowed you to add customers.";
constexpr auto kNoEdit = "Your workspace owner has not allowed you to edit customers.";
constexpr auto kNoSearch = "The catalogue is not enabled for your account.";
constexpr auto kLinksOnline = "Live call links need the online workspace.";
constexpr auto kNoAudio = "This workspace cannot prepare call reviews right now. Open your online workspace.";
constexpr auto kUnknownCustomer = "This customer no longer exists.";
constexpr auto kStaleCustomer = "This customer was changed by someone else since you chose them. Choose the customer "
                                "again, then approve the review.";

// What the test control may switch: whether the workspace can prepare reviews.
struct CallReviewSwitches
{
    // Atomic because the simulator route may write it while a list or an upload on another thread
    // reads it.
    std::atomic<bool> audioAvailable{true};
};

fs::path audioFolder(const ServiceContext& context, const std::string& workspaceId)
{
    // The workspace id names the folder through its digest: no id can reach outside it.
    return fs::path(context.options.dataRoot) / "data" / "call-audio" / toHex(sha256(workspaceId)).substr(0, 24);
}

// The id becomes a document id and the start of a file name, so dots, slashes and an empty id must
// not get through. The cast is there because isalnum is undefined for negative chars.
bool isUploadId(const std::string& id)
{
    return !id.empty() && id.size() <= kMaxUploadId && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// A teammate sees the reviews they uploaded, and those saved into a customer they may see.
bool seesReview(const Json& review, const UserRow& user, const CustomerViewer& viewer, const Collection& customers)
{
    if (isOwner(user) || review.value("uploadedBy", "") == user.id) return true;
    // leadId is written by applyReview, so until a review is saved only the owner and its uploader
    // see it.
    const auto lead = review.value("leadId", Json());
    return lead.is_string() && seesCustomerOf(customers, lead.get<std::string>(), viewer, false);
}

// Returns the rights so that a handler can go on to check narrower ones without reading them
// again. Upload and link creation do not pass through here: each goes by its own right, which may
// be set without the list right.
CallReviewRights requireList(const Call& call)
{
    const auto rights = callReviewRights(call.signedIn());
    if (!rights.list) refuse(kNoCallReview, 403);
    return rights;
}

// The review `id` as stored, when the user may see it.
Json visibleReview(SqliteDb& db, const UserRow& user, const std::string& id)
{
    // A review that does not exist and one the user may not see get the same 404, so the answer
    // does not reveal which ids are in use.
    const auto found = findDocument(db, user.workspaceId, kCallReviewKind, id);
    if (!found ||
        !seesReview(found->body, user, customerViewer(user), *documentsOf(db, user.workspaceId, "customer")))
        refuse(kMissing, 404);
    return found->body;
}

void listReviews(Call& call, ServiceContext& context, const DeliveryClock& clock, const CallReviewSwitches& switches)
{
    requireList(call);
    // Pages count from 0, since the first item shown is page * kCallReviewPage.
    const auto page = std::size_t(pageParameter(call));
    const auto& user = call.signedIn();
    const auto records = context.store.records().state(user.workspaceId, {kCallReviewKind, "customer"});
    // Latest added first, so that two received in the same millisecond still come newest first.
    std::vector<const Json*> seen;
    // `seen` holds pointers into these bodies and not copies, so `records` has to live until the
    // items are built.
    const auto& reviews = *(*records)[kCallReviewKind];
    const auto viewer = customerViewer(user);
    for (auto i = reviews.size(); i-- > 0;)
        if (seesReview(reviews[i]->body, user, viewer, *(*records)["customer"])) seen.push_back(&reviews[i]->body);
    // The sort has to be stable to keep the reversed order among equal stamps. Stamps are compared
    // as text, which needs a format that sorts by time.
    std::stable_sort(seen.begin(), seen.end(), [](const Json* a, const Json* b) {
        return a->value("createdAt", "") > b->value("createdAt", "");
    });
    Json items = Json::array();
    // Both ends are clamped to the list, so a page past the end gives an empty `items` and `more`
    // as false.
    const auto from = std::min(seen.size(), page * kCallReviewPage);
    const auto to = std::min(seen.size(), from + kCallReviewPage);
    for (auto i = from; i < to; ++i) items.push_back(reviewItem(*seen[i], clock));
    sendJson(call.response, Json{{"items", std::move(items)},
                                 {"audioAvailable", switches.audioAvailable.load()},
                                 {"more", to < seen.size()}});
}

void showReview(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    // Checked before the store is read: without the list right the answer is 403 whatever the id.
    const auto rights = requireList(call);
    const auto review =
        context.store.read([&](SqliteDb& db) { return visibleReview(db, call.signedIn(), call.params.at(0)); });
    sendJson(call.response, reviewView(review, clock, rights));
}

// ---- upload ---------------------------------------------------------------------------------

struct Upload
{
    std::string id;
    std::string source;
    // The text is a view into the request's JSON and not a copy. The parsed body must outlive the
    // Upload, which is why uploadReview keeps it in a local variable of its own.
    std::vector<std::pair<std::string, std::string_view>> tracks; // side, Base64 text
};

// Checks the whole request before a byte is decoded or stored. Sizes are judged from the length of
// the Base64 text, so a recording over the limit costs no decoding.
Upload uploadOf(const Json& body)
{
    Upload upload;
    const auto id = body.value("id", Json());
    if (!id.is_string() || !isUploadId(id.get<std::string>()))
        refuse("The upload needs an id of 1 to 64 letters, digits, “-” or “_”.");
    upload.id = id.get<std::string>();
    // Only the JSON value true will do: a missing key, the text "true" or the number 1 is refused.
    if (body.value("consent", Json()) != Json(true))
        refuse("Confirm that everyone on the call agreed to use the recording for AI notes before uploading it.");
    const auto source = body.value("source", Json());
    // Comparing whole JSON values also refuses what is not a string, so the get below cannot meet
    // another type.
    if (source != Json("Phone") && source != Json("WhatsApp")) refuse("Choose Phone or WhatsApp as the call's source.");
    upload.source = source.get<std::string>();
    const auto it = body.find("tracks");
    constexpr auto kSides = "Send one track marked Unverified, or two tracks: Staff first, then Customer.";
    if (it == body.end() || !it->is_array() || it->empty() || it->size() > 2) refuse(kSides);
    std::size_t total = 0;
    for (const auto& track : *it) {
        if (!track.is_object() || !track.value("side", Json()).is_string()) refuse(kSides);
        const auto audio = track.find("audio");
        if (audio == track.end() || !audio->is_string())
            refuse("Send each track's audio as standard Base64 text with padding.");
        const auto length = decodedLength(audio->get_ref<const std::string&>());
        if (!length || *length == 0) refuse("Send each track's audio as standard Base64 text with padding.");
        // Added up over the tracks and checked after the loop: two tracks of 7 MiB each are
        // refused with 413, though either would fit alone.
        total += *length;
        upload.tracks.emplace_back(track["side"].get<std::string>(), audio->get_ref<const std::string&>());
    }
    // Order matters as well as the names: Customer before Staff is refused. Two tracks later make
    // the record's speakers "separate", one makes them "unverified".
    const bool one = upload.tracks.size() == 1 && upload.tracks[0].first == "Unverified";
    const bool two = upload.tracks.size() == 2 && upload.tracks[0].first == "Staff" && upload.tracks[1].first == "Customer";
    if (!one && !two) refuse(kSides);
    if (total > kMaxAudioBytes) refuse("Upload at most 12 MiB of audio across all tracks.", 413);
    return upload;
}

// Tracks are numbered from 1 in the name: id "abc" with an MP3 as its first track gives
// "abc-1.mp3", and audio of unknown format gives "abc-1.bin". The id has passed isUploadId, so the
// result is a plain name without a folder part.
std::string fileName(const std::string& id, std::size_t track, const AudioFacts& facts)
{
    return id + "-" + std::to_string(track + 1) + "." + (facts.extension.empty() ? "bin" : facts.extension);
}

void uploadReview(Call& call, ServiceContext& context, const DeliveryClock& clock, const CallReviewSwitches& switches)
{
    const auto rights = callReviewRights(call.signedIn());
    if (!rights.upload) refuse(kNoUpload, 403);
    const auto body = call.bodyObject();
    const auto upload = uploadOf(body);
    const auto& user = call.signedIn();
    const auto answer = [&](const Json& review) {
        sendJson(call.response, Json{{"ok", true}, {"review", reviewItem(review, clock)}});
    };
    // Looks for an earlier upload with the same id, so that a client may repeat a request whose
    // answer it lost. It is called twice: before the decoding to save the work, and again in the
    // store call that writes, because a second request with the same id may have finished in
    // between.
    const auto known = [&](SqliteDb& db) -> std::optional<Json> {
        const auto found = findDocument(db, user.workspaceId, kCallReviewKind, upload.id);
        if (!found) return std::nullopt;
        // An id is the uploader's own: another's is refused, and says nothing of theirs.
        if (found->body.value("uploadedBy", "") != user.id) refuse("Upload the recording again: this upload id is taken.", 409);
        return found->body;
    };
    // Comes before the availability check, so a repeated upload still gets its review after
    // preparing has been switched off.
    if (const auto first = context.store.read(known)) return answer(*first);
    if (!switches.audioAvailable.load()) refuse(kNoAudio, 409);

    std::vector<ReceivedTrack> tracks;
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    for (const auto& [side, text] : upload.tracks) {
        // The length check in uploadOf says nothing about the characters, so decoding can still
        // fail here.
        auto bytes = fromBase64(text);
        if (!bytes) refuse("Send each track's audio as standard Base64 text with padding.");
        ReceivedTrack track{side, bytes->size(), audioFacts(*bytes)};
        // The order counts: the facts are read before `bytes` is moved away, and tracks.size() is
        // still the index of this track because the push comes after.
        files.emplace_back(fileName(upload.id, tracks.size(), track.facts), std::move(*bytes));
        tracks.push_back(std::move(track));
    }
    // The audio first, each file whole or not at all; the record names them once they are there.
    const auto folder = audioFolder(context, user.workspaceId);
    // Mode 0600 lets only the service's own account read and write the recordings. The writing is
    // done before the store is entered, so it does not hold the store's lock.
    for (const auto& file : files) writeFileAtomically(folder / file.first, file.second, 0600);

    std::vector<std::string> dropped;
    const auto review = context.store.with([&](SqliteDb& db) {
        if (auto first = known(db)) return *first;
        const auto now = nowStamp();
        // Empty when the tracks can be used. Otherwise the review is still stored, with the
        // outcome "failed", the reason as its error and no draft.
        const auto reason = unreadableReason(tracks);
        Json trackList = Json::array();
        for (std::size_t i = 0; i < tracks.size(); ++i)
            trackList.push_back(Json{{"side", tracks[i].side},
                                     {"bytes", tracks[i].bytes},
                                     {"format", tracks[i].facts.format},
                                     {"durationMs", tracks[i].facts.durationMs},
                                     {"file", files[i].first}});
        // `state` stays "preparing" in the store until applyReview sets it to "saved". What a
        // reader is told in between comes from reviewState, which needs the `outcome` and `clock`
        // fields kept here.
        Json record{{"id", upload.id},
                    {"state", "preparing"},
                    {"outcome", reason.empty() ? "ready" : "failed"},
                    {"error", reason},
                    {"clock", clock.stamp()},
                    {"source", upload.source},
                    {"speakers", tracks.size() == 2 ? "separate" : "unverified"},
                    {"tracks", std::move(trackList)},
                    {"draft", reason.empty() ? receivedDraft(upload.source, tracks, user.name, context.today()) : Json()},
                    {"catalogue", Json::array()},
                    {"uploadedBy", user.id},
                    {"uploadedByName", user.name},
                    {"createdAt", now},
                    {"updatedAt", now}};
        // Stored before the pruning, so that the new review is counted among the newest.
        putDocument(db, user.workspaceId, kCallReviewKind, upload.id, record, now);
        // Keep the newest reviews, and the audio of the newest few of them.
        std::vector<DocumentRef> all(documentsOf(db, user.workspaceId, kCallReviewKind)->begin(),
                                     documentsOf(db, user.workspaceId, kCallReviewKind)->end());
        std::stable_sort(all.begin(), all.end(), [](const DocumentRef& a, const DocumentRef& b) {
            return a->body.value("createdAt", "") > b->body.value("createdAt", "");
        });
        // Index 0 is the newest. With 23 reviews, those at 20, 21 and 22 are past the limit and
        // lose their audio.
        for (std::size_t i = kKeptRecordings; i < all.size(); ++i) {
            auto older = all[i]->body;
            // A record without the field still has its audio. One already marked false has given
            // up its files before and is skipped.
            if (!older.value("audioKept", true)) continue;
            // Names are only collected here; the files go after the store call has succeeded, so a
            // failure in it does not leave records naming deleted audio.
            for (const auto& track : older["tracks"]) dropped.push_back(track.value("file", ""));
            older["audioKept"] = false;
            // A review that only loses its audio keeps its old updatedAt, so the pruning does not
            // pass for an edit.
            if (i >= kKeptReviews) deleteDocument(db, user.workspaceId, kCallReviewKind, older["id"].get<std::string>());
            else putDocument(db, user.workspaceId, kCallReviewKind, older["id"].get<std::string>(), older, all[i]->updatedAt);
        }
        // Removes the reviews past the limit that the loop above skipped because their audio was
        // gone already. With 501 reviews, the one at index 500 usually falls here, having lost its
        // audio long before.
        for (std::size_t i = std::max(kKeptReviews, kKeptRecordings); i < all.size(); ++i)
            if (!all[i]->body.value("audioKept", true))
                deleteDocument(db, user.workspaceId, kCallReviewKind, all[i]->id);
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "call_review.uploaded", upload.source);
        return record;
    });
    std::error_code ignored;
    // An empty name would point at the folder itself, and one with a slash could lead elsewhere.
    // Errors are ignored because the review is stored already and a leftover file does not change
    // the answer.
    for (const auto& name : dropped)
        if (!name.empty() && name.find('/') == std::string::npos) fs::remove(folder / name, ignored);
    answer(review);
}

// ---- apply ----------------------------------------------------------------------------------

std::string customerTextIn(const Json& customer, const char* key, std::size_t most)
{
    return checkedText(customer.value(key, Json()), key, most);
}

// Saves a prepared review as a new or changed customer with an activity note. Rights and the form
// of the request are checked first, outside the store. Whatever depends on stored data is checked
// inside the same store call that writes, so the review and the customer cannot change between
// check and write.
void applyReview(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    const auto rights = requireList(call);
    if (!rights.customers) refuse("Customers are not enabled for your account.", 403);
    if (!rights.followUp) refuse(kNoSave, 403);
    const auto body = call.bodyObject();
    const auto customerPart = body.value("customer", Json());
    if (!customerPart.is_object()) refuse("Choose an existing customer or enter the new customer's details.");
    // The mere presence of `id` chooses the existing customer. Even a null id takes that path, so
    // a faulty choice is not turned into a new customer.
    const bool existing = customerPart.contains("id");
    if (existing ? !rights.edit : !rights.create) refuse(existing ? kNoEdit : kNoCreate, 403);
    const auto summary = checkedText(body.value("summary", Json()), "call summary", 2000);
    if (summary.empty()) refuse("Enter the call summary.");
    // The pipeline fields, checked by the customer's own rules.
    Json fields = Json::object();
    // Only fields that were sent are passed on, so that one left out differs from one sent empty.
    if (body.contains("stage")) fields["stage"] = body["stage"];
    if (body.contains("followUp")) fields["followUp"] = checkedFollowUp(body["followUp"]);
    if (body.contains("lostReason")) fields["lostReason"] = body["lostReason"];
    // The reason must come with this request: one already stored on the customer is not looked at
    // here.
    if (fields.value("stage", Json()) == Json("Lost") &&
        trimmed(checkedText(fields.value("lostReason", Json()), "lost reason", kMaxShortText)).empty())
        refuse(kLostNeedsReason);

    const auto& user = call.signedIn();
    const auto id = call.params.at(0);
    const auto leadId = context.store.with([&](SqliteDb& db) {
        auto review = visibleReview(db, user, id);
        // Saved once: a repeat answers the same customer and changes nothing.
        if (review.value("leadId", Json()).is_string()) return review["leadId"].get<std::string>();
        // Asked only after the leadId check, so a repeat of a finished save is not refused on
        // account of its state.
        const auto state = reviewState(review, clock);
        if (state == "preparing") refuse("This call is still being prepared. Try again in a moment.", 409);
        if (state == "failed") refuse("This call could not be prepared, so it has no draft to save.", 409);
        const CustomerWriter writer{user, customerRights(user).contactPerson, {}, {}};
        const auto viewer = customerViewer(user);
        Json customer;
        std::string now;
        if (existing) {
            const auto customerId = textOf(customerPart["id"], "Choose the customer again.");
            // The client sends back the updatedAt of the customer it showed. If someone has saved
            // the customer since, the stamps differ and the request gets a 409 instead of
            // overwriting that change.
            const auto sent = customerPart.value("updatedAt", Json());
            if (!sent.is_string()) refuse("Choose the customer again: this review does not say which version it saw.");
            // Like visibleReview, this gives one 404 for a customer that is missing and one that
            // the user may not see.
            const auto found = visibleCustomer(db, user.workspaceId, customerId, viewer);
            if (!found) refuse(kUnknownCustomer, 404);
            if (found->body.value("updatedAt", "") != sent.get<std::string>()) refuse(kStaleCustomer, 409);
            customer = customerWithFields(fields, &found->body, writer);
            // Taken from the previous stamp and not from the clock alone, since the comparison
            // above works only if a save changes updatedAt.
            now = stampAfter(found->body.value("updatedAt", ""));
        } else {
            auto made = fields;
            // The company goes through checkedText here, while the other details are passed on as
            // sent or as an empty string. `contact` is set only when the client sent it.
            made["company"] = customerTextIn(customerPart, "company", kMaxShortText);
            if (customerPart.contains("contact")) made["contact"] = customerPart["contact"];
            made["phone"] = customerPart.value("phone", Json(""));
            made["city"] = customerPart.value("city", Json(""));
            made["interest"] = customerPart.value("interest", Json(""));
            made["source"] = review.value("source", std::string("Phone"));
            customer = customerWithFields(made, nullptr, writer);
            customer["id"] = "cus-" + secureRandomHex(8);
            // An owner is recorded by a fixed marker, a teammate by their user id.
            customer["addedBy"] = isOwner(user) ? std::string(kAddedByOwner) : user.id;
            customer["addedByName"] = user.name;
            now = nowStamp();
        }
        customer["updatedAt"] = now;
        // Read back from the customer, so that both branches go on alike: the new one has just
        // been given an id, the existing one brings its own.
        const auto customerId = customer["id"].get<std::string>();
        // The note takes the same stamp as the customer. Its next follow-up comes from the
        // finished customer and not from the request, and callReviewId leads back to the review.
        const Json note{{"id", "act-" + secureRandomHex(8)},
                        {"customerId", customerId},
                        {"company", customer.value("company", "")},
                        {"note", summary},
                        {"author", user.name},
                        {"authorId", user.id},
                        {"at", now},
                        {"nextFollowUp", customer.value("followUp", Json(""))},
                        {"callReviewId", id}};
        putDocument(db, user.workspaceId, "customer", customerId, customer, now);
        putDocument(db, user.workspaceId, "activity", note["id"].get<std::string>(), note, now);
        review["state"] = "saved";
        // leadId does two things from now on: it makes a repeated save return early with this
        // customer, and it opens the review in seesReview to teammates who may see the customer.
        review["leadId"] = customerId;
        review["draft"]["summary"] = summary;
        review["savedBy"] = user.id;
        review["updatedAt"] = stampAfter(review.value("updatedAt", ""));
        putDocument(db, user.workspaceId, kCallReviewKind, id, review, review["updatedAt"].get<std::string>());
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "call_review.saved", customer.value("company", ""));
        return customerId;
    });
    sendJson(call.response, Json{{"ok", true}, {"leadId", leadId}});
}

// The terms come from the request and not from the stored review, which is read only to check that
// the user may see it. Nothing is written, so the user can search repeatedly before saving.
void searchCatalogue(Call& call, ServiceContext& context)
{
    const auto rights = requireList(call);
    if (!rights.catalogue) refuse(kNoSearch, 403);
    const auto body = call.bodyObject();
    const auto terms = searchTerms(body.value("searches", Json()));
    const auto& user = call.signedIn();
    (void)context.store.read([&](SqliteDb& db) { return visibleReview(db, user, call.params.at(0)); });
    const auto records = context.store.records().state(user.workspaceId, {kArticleKind});
    // The answer is an array holding one result group. The rates right is handed on because seeing
    // articles does not include seeing their rates.
    sendJson(call.response,
             Json{{"catalogue", Json::array({matchedArticles(user.workspaceId, (*records)[kArticleKind], terms,
                                                             rights.rates)})}});
}

// ---- live call links ------------------------------------------------------------------------

std::string linkToken()
{
    // 64 characters that need no escaping in a URL, one for each value of 6 bits.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto bytes = secureRandomBytes(kLinkTokenBytes);
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        // Only the lowest `bits` bits are still wanted. At most 4 are left over from earlier
        // bytes, so 12 are pending at the most, and older ones may fall off the top.
        buffer = (buffer << 8) | std::uint8_t(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 63]);
        }
    }
    // 32 bytes are 256 bits: 42 characters take 252 of them, and the last 4 are shifted up by 2 to
    // fill the 43rd.
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 63]);
    return out; // 32 bytes: 43 characters, no padding
}

void createLink(Call& call, ServiceContext& context)
{
    // The links are served by the online workspace: elsewhere the route is not there, and says why.
    if (!context.options.shared) refuse(kLinksOnline, 404);
    const auto& user = call.signedIn();
    if (!callReviewRights(user).link) refuse(kNoLink, 403);
    // Host and guest get separate random tokens, so that holding the guest's link does not give
    // away the host's.
    const auto host = linkToken();
    const auto guest = linkToken();
    using namespace std::chrono;
    // Read once, so that createdAt and expiresAt lie exactly kLinkMinutes apart.
    const auto now = system_clock::now();
    const auto expires = stampOf(now + minutes(kLinkMinutes));
    context.store.with([&](SqliteDb& db) {
        // Only the hashes are kept: the links themselves are the secrets.
        const auto stamp = stampOf(now);
        std::vector<DocumentRef> live;
        // Expired links are cleared whenever a new one is made. A link that expires at this very
        // stamp counts as expired, and so does a record without expiresAt.
        for (const auto& link : *documentsOf(db, user.workspaceId, kCallLinkKind)) {
            if (link->body.value("expiresAt", "") <= stamp) deleteDocument(db, user.workspaceId, kCallLinkKind, link->id);
            else live.push_back(link);
        }
        // Makes room for the new link: with 50 live ones, i = 0 meets 0 + 50 <= 50 and is deleted,
        // i = 1 does not, and 49 plus the new one make 50 again.
        for (std::size_t i = 0; i + kLiveLinks <= live.size(); ++i)
            deleteDocument(db, user.workspaceId, kCallLinkKind, live[i]->id);
        // The document id is cut from the hash too, so it does not give the token away.
        const auto id = toHex(sha256(host)).substr(0, 32);
        putDocument(db, user.workspaceId, kCallLinkKind, id,
                    Json{{"id", id},
                         {"hostHash", toHex(sha256(host))},
                         {"guestHash", toHex(sha256(guest))},
                         {"createdBy", user.id},
                         {"createdAt", stamp},
                         {"expiresAt", expires}},
                    stamp);
        recordAudit(db, user.workspaceId, &user, "call_review.link_created", "");
    });
    const auto base = context.publicBaseUrl() + "/api/call-link/#";
    // The only time the tokens leave the service: with just their hashes stored, a lost link
    // cannot be shown again and a new one has to be made.
    sendJson(call.response, Json{{"hostUrl", base + host}, {"guestUrl", base + guest}, {"expiresAt", expires}});
}

// The page the links open; the token after "#" stays in the browser.
void callLinkPage(Call& call)
{
    // Keeps browsers and proxies from storing the page; the next header keeps its address from
    // being passed on to other sites.
    call.response.set_header("Cache-Control", "no-store");
    call.response.set_header("Referrer-Policy", "no-referrer");
    // The same text for whoever opens it: no token is checked, so an expired link shows this page
    // as well. The 30 minutes are written out here and must be changed together with kLinkMinutes.
    call.response.set_content(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Nabru call</title>"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head>"
        "<body style=\"font-family:sans-serif;max-width:34em;margin:3em auto;padding:0 1em\">"
        "<h1>Nabru call</h1><p>This invitation is for a live call with a Nabru workspace. Live calls are not "
        "served by this workspace service, so the call cannot start from this page.</p>"
        "<p>Ask the person who sent you the link to call you by phone or WhatsApp instead. The invitation expires "
        "30 minutes after it was made.</p></body></html>",
        "text/html; charset=utf-8");
}

// Tests only: switches what the inbox says about preparing reviews.
void simulate(Call& call, CallReviewSwitches& switches)
{
    const auto body = call.bodyObject();
    const auto available = body.value("audioAvailable", Json());
    // A missing field arrives as null and is refused too, so an empty object does not switch
    // anything.
    if (!available.is_boolean()) refuse("Send audioAvailable as true or false.");
    // Held in memory only: it changes what listReviews reports and whether uploadReview takes new
    // recordings, and is true again after a restart.
    switches.audioAvailable = available.get<bool>();
    sendJson(call.response, Json{{"audioAvailable", switches.audioAvailable.load()}});
}

} // namespace

void addCallReviewRoutes(Router& router, ServiceContext& context)
{
    // Clock and switches are captured by value in the handlers, so they last as long as the routes
    // do. The context is captured by reference and has to outlive the router.
    const auto clock = serviceClock(context);
    const auto switches = std::make_shared<CallReviewSwitches>();
    router.add("GET", "/call-reviews", [&context, clock, switches](Call& call) { listReviews(call, context, *clock, *switches); });
    router.add("POST", "/call-reviews/upload", [&context, clock, switches](Call& call) { uploadReview(call, context, *clock, *switches); });
    router.add("GET", "/call-reviews/:id", [&context, clock](Call& call) { showReview(call, context, *clock); });
    router.add("POST", "/call-reviews/:id/apply", [&context, clock](Call& call) { applyReview(call, context, *clock); });
    router.add("POST", "/call-reviews/:id/catalogue", [&context](Call& call) { searchCatalogue(call, context); });
    router.add("POST", "/call-links", [&context](Call& call) { createLink(call, context); });
    // Open because a guest who follows an invitation may have no account.
    router.add("GET", "/call-link/", [](Call& call) { callLinkPage(call); }, Router::Access::open);
    // Only under --delivery-clock manual, which tests start the service with.
    if (clock->manual())
        router.add("POST", "/call-reviews/simulator", [switches](Call& call) { simulate(call, *switches); });
}
