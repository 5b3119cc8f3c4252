/*
 * Serves the contact import: connecting a simulated Google account, reading it or a CSV file,
 * previewing the contacts and applying chosen ones to the customers. Connecting stores a pending
 * consent, which the consent page turns into a connection; a read then stores a job and its
 * contacts at once, and the job's progress is worked out from the clock whenever it is asked for.
 * Preview and apply take their contacts through contactsOf, so both see the same version of a
 * source. Apply accepts a contact only if its stamp and fingerprint still equal those the client
 * sends back from the preview. State and sources are kept as documents per workspace, and changes
 * to them run inside the store's with.
 */
#include "access/rights.h"
#include "access/secure_random.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "contacts/contact_book.h"
#include "contacts/contact_csv.h"
#include "contacts/contact_import.h"
#include "customers/customer_fields.h"
#include "customers/customer_visibility.h"
#include "customisation/pack_signature.h"
#include "customisation/quarn_rules.h"
#include "http/replays.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace {

constexpr auto kStateKind = kContactStateKind;
constexpr auto kSourceKind = kContactSourceKind;
constexpr auto kCustomerKind = "customer";
// Prefix of the meta keys that lead from a consent's state to its workspace id. The consent page
// has no session, so this is how it learns the workspace; an empty value marks a closed consent.
constexpr auto kConsentMeta = "google-contacts-consent:";

constexpr auto kNoImport = "Your workspace owner has not allowed you to import contacts.";
constexpr auto kOwnerOnly = "Only the workspace owner connects Google Contacts and sets its automatic updates.";
constexpr auto kNotConfigured = "Connecting Google needs the online workspace service. Import a Google Contacts CSV on "
                                "this computer instead.";
constexpr auto kNotConnected = "Connect Google Contacts before reading contacts.";
constexpr auto kAlreadyReading = "Google contacts are being read already. Wait until the read ends.";
constexpr auto kChanged = "Some contacts changed since the preview was read. Review them again before importing.";
constexpr auto kTooLargeCsv = "Choose a CSV up to 8 MiB.";
// Limit on the decoded bytes. postCsv derives the limit for the Base64 text from it.
constexpr std::size_t kMostCsvBytes = 8 * 1024 * 1024;
constexpr std::size_t kMostBatch = 100;
constexpr std::size_t kMostQuery = 200;
constexpr std::size_t kMostLabel = 100;
constexpr std::int64_t kMostSteps = 1000;
constexpr std::int64_t kConsentMinutes = 15;
// A read: three steps reading, one updating, then ready.
constexpr std::int64_t kReadingSteps = 3;
constexpr std::int64_t kIntervals[] = {15, 30, 60, 180, 360, 720, 1440};

struct ImportRights
{
    bool owner = false;
};

// Checks the import right and also returns whether the user is the owner, so that
// requireImportOwner can build on it. A user without the right gets the general refusal before the
// owner-only one is considered.
ImportRights requireImport(const Call& call)
{
    const auto& user = call.signedIn();
    if (!holds(user, "crm.import")) throw HttpError(403, kNoImport);
    return ImportRights{isOwner(user)};
}

void requireImportOwner(const Call& call)
{
    if (!requireImport(call).owner) throw HttpError(403, kOwnerOnly);
}

// A batch refused for the contacts it names.
class Refusal : public HttpError
{
public:
    // Carries the ids beside the usual status and message. postApply catches this type and returns
    // them as refused, so the client can point at the contacts concerned.
    Refusal(int status, const std::string& message, std::vector<std::string> ids)
        : HttpError(status, message), m_ids(std::move(ids))
    {
    }
    [[nodiscard]] const std::vector<std::string>& ids() const { return m_ids; }

private:
    // Ids as the client sent them, in batch order.
    std::vector<std::string> m_ids;
};

std::int64_t nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Json bodyOf(const DocumentRef& document) { return document ? document->body : Json(); }

// Reported by statusOf while the workspace has stored no preferences: automatic updates off,
// hourly interval, every contact field chosen.
Json defaultPreferences()
{
    Json fields = Json::array();
    for (const auto* field : kContactFields) fields.push_back(field);
    return Json{{"enabled", false}, {"intervalMinutes", 60}, {"importNew", false}, {"fields", fields}};
}

// The read job as the clock has moved it.
Json jobView(const Json& job, const DeliveryClock& clock)
{
    // A missing job arrives as null and leaves as null. Callers test is_object on the result to
    // tell whether there is a job at all.
    if (!job.is_object()) return Json();
    const auto total = job.value("total", std::int64_t(0));
    const auto steps = clock.stepsSince(job.value("clock", Json()));
    Json view{{"id", job.value("id", std::string())}, {"full", job.value("full", false)}};
    // Nothing in the stored job changes as it proceeds; the status follows from the steps passed
    // since its clock stamp. Steps 0 to 2 are reading, step 3 is updating, and from step 4 on it
    // is ready.
    if (steps < kReadingSteps) {
        view["status"] = "reading";
        // Whole-number division, multiplied first to keep the share: with a total of 10, steps 0,
        // 1 and 2 show 0, 3 and 6 processed.
        view["processed"] = total * steps / kReadingSteps;
        // The pace is known once the first step has read its share.
        if (steps > 0) view["estimatedSeconds"] = (kReadingSteps + 1 - steps) * DeliveryClock::kStepMillis / 1000;
    } else if (steps == kReadingSteps) {
        view["status"] = "updating";
        view["processed"] = total;
        // One step is left here, which continues the countdown above: 3 steps left after the
        // first, 2 after the second, then 1.
        view["estimatedSeconds"] = DeliveryClock::kStepMillis / 1000;
    } else {
        view["status"] = "ready";
        view["processed"] = total;
    }
    view["error"] = "";
    return view;
}

// The is_object test comes first so that the null view of a missing job counts as not running.
bool jobRunning(const Json& view)
{
    return view.is_object() && (view["status"] == "reading" || view["status"] == "updating");
}

// Puts together the answer for the status, disconnect, preferences and read routes. Job and
// account details appear only while connected; preferences are given either way.
Json statusOf(const Collection& state, const DeliveryClock& clock, bool configured)
{
    const auto connection = bodyOf(state.find("connection"));
    // Only the online service reaches Google; a local copy of the workspace keeps what it was told.
    const bool connected = configured && connection.is_object() && connection.value("connected", false);
    Json status{{"configured", configured}, {"connected", connected}, {"reconnect", false}};
    if (connected) {
        status["email"] = connection.value("email", std::string());
        status["connectedAt"] = connection.value("connectedAt", std::int64_t(0));
    }
    // Without a connection the job is treated as absent, so neither its progress nor its read time
    // shows.
    const auto job = connected ? jobView(bodyOf(state.find("job")), clock) : Json();
    if (job.is_object()) status["job"] = job;
    // A finished job's own start time wins. While a new read runs, the time postRead saved on the
    // connection is shown, so the last completed read stays visible.
    if (job.is_object() && job["status"] == "ready") status["lastReadAt"] = bodyOf(state.find("job")).value("startedAt", "");
    else if (connected && connection.contains("lastReadAt")) status["lastReadAt"] = connection["lastReadAt"];
    const auto preferences = bodyOf(state.find("preferences"));
    status["preferences"] = preferences.is_object() ? preferences : defaultPreferences();
    return status;
}

Json currentStatus(ServiceContext& context, const UserRow& user, const DeliveryClock& clock)
{
    const auto state = context.store.records().collection(user.workspaceId, kStateKind);
    return statusOf(*state, clock, context.options.shared);
}

// The contacts a source holds now: Google's only once its read is ready.
const Json* contactsOf(const Json& source, const Json& job, const DeliveryClock& clock)
{
    if (!source.is_object()) return nullptr;
    const auto view = jobView(job, clock);
    // The stored contacts count as current in three cases: there is no job, the job belongs to a
    // different read than this source, or the job is ready. The CSV source passes a null job and
    // so is current at once.
    const bool ready = !view.is_object() || view["id"] != source.value("jobId", Json()) || view["status"] == "ready";
    // During a read the contacts from before it are served from earlier, although the new ones are
    // already stored. The result points into source and is valid only as long as that document is
    // held; a missing or non-array list gives null.
    const auto it = source.find(ready ? "contacts" : "earlier");
    return it == source.end() || !it->is_array() ? nullptr : &*it;
}

// Made from the letters a to z of the lowered user name, so "Shop 24" starts the address with
// shop. A name without such letters falls back to business.
std::string simulatedAccount(const UserRow& user)
{
    std::string name;
    for (const char c : lowered(user.name))
        if (c >= 'a' && c <= 'z') name.push_back(c);
    return (name.empty() ? std::string("business") : name) + ".contacts@gmail.example";
}

// ---- status, connection and consent ---------------------------------------------------------

void getStatus(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    sendJson(call.response, currentStatus(context, call.signedIn(), clock));
}

void postConnect(Call& call, ServiceContext& context)
{
    requireImportOwner(call);
    (void)call.bodyObject();
    // Refused before anything is stored when the service does not run in shared mode, as the
    // connection would not count there: statusOf requires it too.
    if (!context.options.shared) throw HttpError(409, kNotConfigured);
    const auto& user = call.signedIn();
    // This becomes the last part of the consent address. pendingConsent accepts exactly 48
    // lowercase hex characters, so the length here and the check there have to change together.
    const auto state = secureRandomHex(24);
    context.store.with([&](SqliteDb& db) {
        // A workspace has one pending consent. The meta entry of the previous one is emptied
        // before its document is overwritten, so an older link stops working as soon as a new one
        // is made.
        if (const auto before = findDocument(db, user.workspaceId, kStateKind, "consent"))
            setMetaValue(db, kConsentMeta + before->body.value("state", std::string()), "");
        const Json consent{{"state", state},
                           {"userId", user.id},
                           {"email", simulatedAccount(user)},
                           {"expiresAt", nowMillis() + kConsentMinutes * 60 * 1000}};
        putDocument(db, user.workspaceId, kStateKind, "consent", consent, nowStamp());
        // The document holds the details and the meta entry finds the workspace; pendingConsent
        // needs both, so they are written in the same store call.
        setMetaValue(db, kConsentMeta + state, user.workspaceId);
    });
    sendJson(call.response, Json{{"url", context.publicBaseUrl() + "/api/integrations/google-contacts/consent/" + state}});
}

// The workspace and its pending consent named by `state`, when it is still open.
std::optional<std::pair<std::string, Json>> pendingConsent(SqliteDb& db, const std::string& state)
{
    // The state comes from the address, so its form is checked before it becomes part of a meta
    // key.
    if (state.size() != 48 || state.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    const auto workspace = metaValue(db, kConsentMeta + state);
    if (workspace.empty()) return std::nullopt;
    const auto consent = findDocument(db, workspace, kStateKind, "consent");
    // The workspace's current consent must carry this same state, which rules out an entry left by
    // a replaced one. A consent is still open in the very millisecond it expires.
    if (!consent || consent->body.value("state", std::string()) != state ||
        consent->body.value("expiresAt", std::int64_t(0)) < nowMillis())
        return std::nullopt;
    return std::make_pair(workspace, consent->body);
}

// Under the store's lock: the consent given, the account connected with a new connectedAt.
Json completeConsent(SqliteDb& db, const std::string& workspace, const Json& consent)
{
    const auto before = findDocument(db, workspace, kStateKind, "connection");
    // No earlier connection counts as 0, so the first connectedAt is simply the current time.
    const auto previous = before ? before->body.value("connectedAt", std::int64_t(0)) : 0;
    const auto email = consent.value("email", std::string());
    // Each new connection gets a larger connectedAt than the one it replaces, even if the system
    // clock went back: with 1000 before and a clock at 900 it becomes 1001. That holds while the
    // earlier connection is still stored.
    Json connection{{"connected", true}, {"email", email}, {"connectedAt", std::max(nowMillis(), previous + 1)}};
    // The same account keeps what was read from it; another one starts afresh.
    if (before && before->body.value("email", std::string()) == email && before->body.contains("lastReadAt"))
        connection["lastReadAt"] = before->body["lastReadAt"];
    if (!before || before->body.value("email", std::string()) != email) {
        // The job and the Google source describe the other account's contacts. Left in place, they
        // would be shown and importable under the new address. The same deletion runs when there
        // was no connection before.
        deleteDocument(db, workspace, kStateKind, "job");
        deleteDocument(db, workspace, kSourceKind, "google");
    }
    putDocument(db, workspace, kStateKind, "connection", connection, nowStamp());
    // The consent is used up here: both its document and its meta entry go, so the link cannot
    // complete a second connection.
    deleteDocument(db, workspace, kStateKind, "consent");
    setMetaValue(db, kConsentMeta + consent.value("state", std::string()), "");
    // The route that gives consent has no signed-in user, so the audit entry names the user who
    // started the connection, or nobody if that user is not found.
    const auto actor = findUser(db, consent.value("userId", std::string()));
    recordAudit(db, workspace, actor ? &*actor : nullptr, "crm.google_connected", email);
    return connection;
}

// Covers text between tags and inside quoted attributes. Working character by character means an
// ampersand added by one replacement is not escaped again.
std::string escapedHtml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The title is escaped here, but inner goes into the page as it stands, so callers must escape any
// value they put in it, as getConsent does with the e-mail address.
void sendPage(Call& call, int status, const std::string& title, const std::string& inner)
{
    call.response.status = status;
    call.response.set_header("Cache-Control", "no-store");
    call.response.set_header("X-Frame-Options", "DENY");
    call.response.set_content(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escapedHtml(title) +
            "</title><meta name=\"viewport\" content=\"width=device-width\"><style>body{font-family:sans-serif;"
            "max-width:30em;margin:3em auto;padding:0 1em;color:#222}button{font-size:1em;padding:.5em 1.5em}"
            ".note{color:#666;font-size:.9em}</style></head><body><h1>" +
            escapedHtml(title) + "</h1>" + inner + "</body></html>",
        "text/html; charset=utf-8");
}

// What a browser shows: the simulated account and an "Allow" button. The button posts JSON back
// to this address, as every write to the service is JSON.
void getConsent(Call& call, ServiceContext& context)
{
    // Opening the page only reads the consent. It can be reloaded while the link is open; the
    // connection is made by the POST alone.
    const auto pending = context.store.read([&](SqliteDb& db) { return pendingConsent(db, call.params.at(0)); });
    if (!pending) {
        sendPage(call, 404, "This link has expired",
                 "<p>Start the connection again from Import contacts in Nabru Radod ER.</p>");
        return;
    }
    // Escaped before it is joined into the markup, because sendPage does not touch inner.
    const auto email = escapedHtml(pending->second.value("email", std::string()));
    sendPage(call, 200, "Connect Google Contacts",
             "<p class=\"note\">This is the workspace service's simulated Google sign-in: no Google account is "
             "contacted and no password is asked for.</p><p>Account: <b>" +
                 email +
                 "</b></p><p>Nabru Radod ER asks to read this account's contacts. It does not change them.</p>"
                 "<form id=\"allow\"><button type=\"submit\">Allow</button></form><p id=\"result\"></p>"
                 "<script>document.getElementById('allow').addEventListener('submit',function(e){e.preventDefault();"
                 "fetch(location.href,{method:'POST',headers:{'Content-Type':'application/json'},body:'{}'})"
                 ".then(function(r){document.getElementById('result').textContent=r.ok?"
                 "'Connected. Return to Nabru Radod ER.':'This link has expired. Start again from Nabru Radod ER.';"
                 "document.getElementById('allow').hidden=r.ok;});});</script>");
}

void postConsent(Call& call, ServiceContext& context)
{
    (void)call.bodyObject();
    // The consent is looked up again here instead of relying on the page having been shown.
    // Checking and completing happen in one store call, so of two submissions the second finds the
    // consent gone and gets a 404.
    const auto connection = context.store.with([&](SqliteDb& db) {
        const auto pending = pendingConsent(db, call.params.at(0));
        if (!pending) throw HttpError(404, "This consent link has expired. Start the connection again.");
        return completeConsent(db, pending->first, pending->second);
    });
    sendJson(call.response, Json{{"ok", true}, {"email", connection["email"]}});
}

// Tests only (manual clock): gives the pending consent as the browser would, and moves the clock.
void postSimulator(Call& call, ServiceContext& context, DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto& user = call.signedIn();
    if (body.value("consent", false) == true)
        context.store.with([&](SqliteDb& db) {
            // Takes the state from the workspace's own document, as the signed-in caller has no
            // link at hand, then goes through the same pendingConsent and completeConsent as the
            // browser. An expired consent is therefore refused here too.
            const auto consent = findDocument(db, user.workspaceId, kStateKind, "consent");
            if (!consent) throw HttpError(404, "No Google connection is waiting for consent.");
            const auto pending = pendingConsent(db, consent->body.value("state", std::string()));
            if (!pending) throw HttpError(404, "No Google connection is waiting for consent.");
            completeConsent(db, pending->first, pending->second);
        });
    // Without advance the clock is asked to move by 0 steps. When both are sent, consent is
    // completed first and the clock moves afterwards.
    std::int64_t steps = 0;
    if (const auto advance = body.value("advance", Json()); !advance.is_null())
        steps = wholeNumber(advance, 0, kMostSteps, lowToHigh("Advance the clock by", 0, kMostSteps, " steps."));
    sendJson(call.response, Json{{"ok", true}, {"steps", clock.advance(steps)}});
}

void postDisconnect(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImportOwner(call);
    (void)call.bodyObject();
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        // Read before the deletions, since the audit entry needs the address of the connection
        // being removed.
        const auto connection = findDocument(db, user.workspaceId, kStateKind, "connection");
        // Job and consent go along with the connection, and the Google contacts follow below. The
        // CSV source, the preferences and the links to imported customers are kept, so contacts
        // read again later still find their customers by link.
        for (const auto* id : {"connection", "job", "consent"}) deleteDocument(db, user.workspaceId, kStateKind, id);
        deleteDocument(db, user.workspaceId, kSourceKind, "google");
        // Disconnecting when nothing is connected still answers with the status but leaves no
        // audit entry.
        if (connection && connection->body.value("connected", false))
            recordAudit(db, user.workspaceId, &user, "crm.google_disconnected",
                        connection->body.value("email", std::string()));
    });
    sendJson(call.response, currentStatus(context, user, clock));
}

void putPreferences(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImportOwner(call);
    const auto body = call.bodyObject();
    constexpr auto kShape = "Send the preferences as enabled, intervalMinutes, importNew and fields.";
    // Unknown keys are refused, not ignored, so a misspelt setting does not look saved.
    for (const auto& [key, value] : body.items())
        if (key != "enabled" && key != "intervalMinutes" && key != "importNew" && key != "fields") refuse(kShape);
    if (!body.contains("enabled") || !body["enabled"].is_boolean() || !body.contains("importNew") ||
        !body["importNew"].is_boolean())
        refuse(kShape);
    // A missing interval becomes null and fails the integer test below. That test also has to come
    // before the conversion to a number, and it turns away 30.0, which JSON reads as a
    // floating-point value.
    const auto interval = body.value("intervalMinutes", Json());
    if (!interval.is_number_integer() ||
        std::find(std::begin(kIntervals), std::end(kIntervals), interval.get<std::int64_t>()) == std::end(kIntervals))
        refuse("Check for updates every 15, 30 or 60 minutes, or every 3, 6, 12 or 24 hours.");
    const auto fields = body.value("fields", Json());
    if (!fields.is_array() || fields.empty() || fields.size() > std::size(kContactFields))
        refuse("Choose the contact details to update: contact, company, phone, secondaryPhone, email or city.");
    // Catches repeats: insert reports false for a field already seen, so sending phone twice is
    // refused.
    std::set<std::string> seen;
    for (const auto& field : fields)
        if (!field.is_string() || !isContactField(field.get<std::string>()) || !seen.insert(field.get<std::string>()).second)
            refuse("Choose the contact details to update: contact, company, phone, secondaryPhone, email or city.");
    const auto& user = call.signedIn();
    // Built from the checked values and stored whole, so this replaces the earlier preferences
    // instead of merging with them.
    const Json preferences{{"enabled", body["enabled"]}, {"intervalMinutes", interval}, {"importNew", body["importNew"]},
                           {"fields", fields}};
    context.store.with([&](SqliteDb& db) {
        putDocument(db, user.workspaceId, kStateKind, "preferences", preferences, nowStamp());
    });
    sendJson(call.response, currentStatus(context, user, clock));
}

// ---- sources ---------------------------------------------------------------------------------

void postRead(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    // A missing full means false; any value that is not a boolean is refused before it is read as
    // one.
    if (body.contains("full") && !body["full"].is_boolean()) refuse("Send full as true or false.");
    const bool full = body.value("full", false);
    if (!context.options.shared) throw HttpError(409, kNotConfigured);
    const auto& user = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        const auto connection = findDocument(db, user.workspaceId, kStateKind, "connection");
        if (!connection || !connection->body.value("connected", false)) throw HttpError(409, kNotConnected);
        const auto earlierJob = findDocument(db, user.workspaceId, kStateKind, "job");
        const auto earlierView = earlierJob ? jobView(earlierJob->body, clock) : Json();
        // Checked in the same store call that writes the new job, so two requests cannot both
        // start a read.
        if (jobRunning(earlierView)) throw HttpError(409, kAlreadyReading);
        const auto now = nowStamp();
        // A job that exists and is not running has finished. Its start time moves to the
        // connection now, because the new job is about to overwrite the job document and statusOf
        // would have no last read to show meanwhile.
        if (earlierView.is_object()) {
            auto kept = connection->body;
            kept["lastReadAt"] = earlierJob->body.value("startedAt", now);
            putDocument(db, user.workspaceId, kStateKind, "connection", kept, now);
        }
        const auto source = findDocument(db, user.workspaceId, kSourceKind, "google");
        // The contacts from the last read serve twice: keepUnchangedStamps compares the new ones
        // with them, and they are stored as earlier for contactsOf to serve until this read is
        // ready. The first read has an empty list here, so the preview stays empty until then.
        const Json before = source ? source->body.value("contacts", Json::array()) : Json::array();
        auto contacts = simulatedAddressBook(connection->body.value("email", std::string()), now);
        keepUnchangedStamps(contacts, before);
        // The clock stamp is the point from which jobView counts steps. The total is taken before
        // contacts is moved into the source document below.
        const Json job{{"id", "gcr-" + secureRandomHex(6)}, {"full", full}, {"clock", clock.stamp()},
                       {"total", contacts.size()}, {"startedAt", now}};
        putDocument(db, user.workspaceId, kStateKind, "job", job, now);
        // jobId ties these contacts to the job just written. contactsOf holds them back only while
        // that same job is unfinished.
        putDocument(db, user.workspaceId, kSourceKind, "google",
                    Json{{"jobId", job["id"]}, {"contacts", std::move(contacts)}, {"earlier", before}}, now);
    });
    sendJson(call.response, currentStatus(context, user, clock));
}

void postCsv(Call& call, ServiceContext& context)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto data = body.find("data");
    if (data == body.end() || !data->is_string()) refuse("Send the CSV file's bytes as Base64 in data.");
    const auto& text = data->get_ref<const std::string&>();
    // Turns away an oversized upload before decoding it. For 8388608 bytes the limit comes to
    // 2796203 groups of four, or 11184812 characters.
    if (text.size() > (kMostCsvBytes + 2) / 3 * 4) throw HttpError(413, kTooLargeCsv);
    const auto bytes = fromBase64(text);
    if (!bytes) refuse("The CSV file was not sent as valid Base64.");
    // Still needed after the check on the text: those 2796203 groups can decode to 8388609 bytes,
    // one more than allowed.
    if (bytes->size() > kMostCsvBytes) throw HttpError(413, kTooLargeCsv);
    const auto now = nowStamp();
    // Parsed before the store is entered, so a file that is refused leaves the earlier CSV
    // contacts as they were, and the store is not held during the parsing.
    auto contacts = contactsFromCsv(*bytes, now);
    const auto& user = call.signedIn();
    // Taken now because contacts is moved into the document below and the answer still needs the
    // number.
    const auto count = contacts.size();
    context.store.with([&](SqliteDb& db) {
        const auto before = recordMemoryOf(db)->find(db, user.workspaceId, kSourceKind, "csv");
        // Compares with the previous upload so that contacts which did not change can keep their
        // stamps. The new list then replaces the old one entirely; a CSV has no earlier list, as
        // it has no read to wait for.
        if (before) keepUnchangedStamps(contacts, before->body.value("contacts", Json()));
        putDocument(db, user.workspaceId, kSourceKind, "csv", Json{{"contacts", std::move(contacts)}, {"readAt", now}}, now);
    });
    sendJson(call.response, Json{{"ok", true}, {"contacts", count}});
}

// ---- preview ---------------------------------------------------------------------------------

std::string providerOf(const std::string& provider)
{
    if (provider != "google" && provider != "csv") refuse("The provider is google or csv.");
    return provider;
}

// Gives previewOf pointers instead of copies, so the list must not outlive the source document. A
// null list gives an empty result, which lets the preview answer normally when nothing has been
// read.
std::vector<const Json*> listed(const Json* contacts)
{
    std::vector<const Json*> out;
    if (!contacts) return out;
    out.reserve(contacts->size());
    for (const auto& contact : *contacts) out.push_back(&contact);
    return out;
}

void getPreview(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    // Google is assumed when no provider is given; providerOf refuses anything other than the two
    // known names.
    const auto provider = providerOf(call.query("provider").empty() ? std::string("google") : call.query("provider"));
    PreviewFilter filter;
    filter.query = boundedText(call.query("q"), kMostQuery, keepTo("The search", kMostQuery));
    filter.label = boundedText(call.query("label"), kMostLabel, keepTo("The label", kMostLabel));
    filter.mode = call.query("mode").empty() ? std::string("all") : call.query("mode");
    if (filter.mode != "all" && filter.mode != "new" && filter.mode != "updates" && filter.mode != "attention")
        refuse("The mode is all, new, updates or attention.");
    filter.page = pageParameter(call);
    const auto& user = call.signedIn();
    auto& records = context.store.records();
    // These collections and the source document stay in local variables until the answer is built,
    // because the index and the contact pointers refer to records inside them.
    const auto state = records.collection(user.workspaceId, kStateKind);
    const auto sources = records.collection(user.workspaceId, kSourceKind);
    const auto customers = records.collection(user.workspaceId, kCustomerKind);
    const auto source = sources->find(provider);
    const auto job = bodyOf(state->find("job"));
    const auto viewer = customerViewer(user);
    // Limited to the customers this viewer may see, so another customer with the same number
    // neither shows up nor makes the match ambiguous.
    const CustomerIndex index(*customers, viewer, bodyOf(state->find("links")));
    const bool reachable = provider == "csv" || context.options.shared;
    // The Google source is passed over when the service is not shared, even if contacts are
    // stored. The CSV source gets a null job in place of the Google job, so a running read does
    // not affect it.
    const auto* contacts = source && reachable ? contactsOf(source->body, provider == "google" ? job : Json(), clock) : nullptr;
    auto answer = previewOf(listed(contacts), index, filter, viewer.contactPerson);
    answer["provider"] = provider;
    sendJson(call.response, answer);
}

// ---- apply -----------------------------------------------------------------------------------

struct Batch
{
    std::vector<std::string> ids;
    // What the client saw for each id: an object from contact id to its updatedAt and fingerprint.
    Json expected;
    std::vector<std::string> fields;
    // False leaves differing customer values alone and counts them; true overwrites them with the
    // contact's.
    bool replaceConflicts = false;
};

// Checks the form of the request without touching the store. Problems with particular contacts are
// gathered and thrown together as a Refusal, so the client learns of them all at once; other
// faults are refused at the first one.
Batch batchOf(const Json& body)
{
    Batch batch;
    const auto ids = body.value("ids", Json());
    if (!ids.is_array() || ids.empty() || ids.size() > kMostBatch)
        refuse("Send from 1 to " + std::to_string(kMostBatch) + " contact ids in a batch.");
    // Used for both checks below. It is empty again at the second because the first throws if it
    // found anything.
    std::vector<std::string> bad;
    for (const auto& id : ids) {
        if (!id.is_string() || id.get<std::string>().empty() || id.get<std::string>().size() > kMaxShortText)
            refuse("Contact ids must be texts.");
        if (std::find(batch.ids.begin(), batch.ids.end(), id.get<std::string>()) != batch.ids.end())
            bad.push_back(id.get<std::string>());
        else batch.ids.push_back(id.get<std::string>());
    }
    if (!bad.empty()) throw Refusal(400, "A contact appears twice in the batch.", bad);
    batch.expected = body.value("expected", Json());
    if (!batch.expected.is_object()) refuse("Send what each contact looked like in expected.");
    // Every id needs its own entry. Checking here that both values are strings lets appliedBatch
    // read them without testing again; entries for ids outside the batch are ignored.
    for (const auto& id : batch.ids) {
        const auto it = batch.expected.find(id);
        if (it == batch.expected.end() || !it->is_object() || !it->value("updatedAt", Json()).is_string() ||
            !it->value("fingerprint", Json()).is_string())
            bad.push_back(id);
    }
    if (!bad.empty()) throw Refusal(400, "Some contacts of the batch lack their updatedAt and fingerprint.", bad);
    const auto fields = body.value("fields", Json());
    constexpr auto kFields = "Choose the contact details to import: contact, company, phone, secondaryPhone, email or city.";
    if (!fields.is_array() || fields.empty() || fields.size() > std::size(kContactFields)) refuse(kFields);
    for (const auto& field : fields) {
        // A repeated field is refused as well, so each chosen field is handled once per contact.
        if (!field.is_string() || !isContactField(field.get<std::string>()) ||
            std::find(batch.fields.begin(), batch.fields.end(), field.get<std::string>()) != batch.fields.end())
            refuse(kFields);
        batch.fields.push_back(field.get<std::string>());
    }
    const auto replace = body.value("replaceConflicts", Json(false));
    if (!replace.is_boolean()) refuse("Send replaceConflicts as true or false.");
    batch.replaceConflicts = replace.get<bool>();
    return batch;
}

struct Sums
{
    // In the loop each contact ends in one of added, updated, linked or skipped. Conflicts counts
    // fields, not contacts, so one contact can raise it several times.
    std::int64_t added = 0, updated = 0, linked = 0, skipped = 0, conflicts = 0;
};

// Applies the batch in two passes. The first finds every contact and compares it with what the
// client saw, the second writes customers. A contact that changed therefore refuses the batch
// before any customer is touched.
Json appliedBatch(SqliteDb& db, const UserRow& user, const Batch& batch, const DeliveryClock& clock, bool online)
{
    auto* memory = recordMemoryOf(db);
    const auto state = memory->collection(db, user.workspaceId, kStateKind);
    const auto sources = memory->collection(db, user.workspaceId, kSourceKind);
    const auto job = bodyOf(state->find("job"));
    const auto google = sources->find("google");
    const auto csv = sources->find("csv");
    // Uses contactsOf as the preview does, so during a read the ids resolve to the earlier
    // contacts, the ones the preview showed.
    const Json* googleContacts = google && online ? contactsOf(google->body, job, clock) : nullptr;
    const Json* csvContacts = csv ? contactsOf(csv->body, Json(), clock) : nullptr;
    std::unordered_map<std::string, const Json*> byId;
    // Google's contacts go in first and emplace keeps an existing entry, so if both sources held
    // the same id, Google's would be used.
    for (const auto* list : {googleContacts, csvContacts})
        if (list)
            for (const auto& contact : *list) byId.emplace(contact.value("id", std::string()), &contact);

    std::vector<std::string> refused;
    std::vector<const Json*> contacts;
    for (const auto& id : batch.ids) {
        const auto it = byId.find(id);
        const auto& seen = batch.expected[id];
        // A contact that has gone from its source is refused in the same way as one whose stamp or
        // fingerprint differs.
        if (it == byId.end() || it->second->value("updatedAt", std::string()) != seen["updatedAt"].get<std::string>() ||
            storedFingerprint(*it->second) != seen["fingerprint"].get<std::string>())
            refused.push_back(id);
        else contacts.push_back(it->second);
    }
    if (!refused.empty()) throw Refusal(409, kChanged, refused);

    const auto viewer = customerViewer(user);
    // Held while the index points into it.
    const auto customers = memory->collection(db, user.workspaceId, kCustomerKind);
    CustomerIndex index(*customers, viewer, bodyOf(state->find("links")));
    // Carries the user and whether contact persons may be handled to customerWithFields; one
    // writer serves the whole batch.
    CustomerWriter writer{user, viewer.contactPerson, {}, {}};
    Sums sums;
    bool wrote = false;
    for (const auto* contact : contacts) {
        const auto id = contact->value("id", std::string());
        const auto match = index.match(*contact);
        const auto values = importableValues(*contact);
        // The preview leaves the same contacts out of eligible. They are skipped here too because
        // a client may send any id, and because customers added earlier in the batch can make a
        // match ambiguous that was not so in the preview.
        if (match.candidates > 1 || (values["contact"] == "" && values["company"] == "")) {
            ++sums.skipped;
            continue;
        }
        // Handled per contact, so a value the customer rules refuse costs one contact and the rest
        // of the batch goes on. Errors with other statuses leave the loop and end the request.
        try {
            if (!match.customer) {
                // A new customer gets a company name whether or not company was among the chosen
                // fields, with the contact's name standing in when there is none. The loop below
                // leaves company out for that reason.
                Json fields{{"company", values["company"] == "" ? values["contact"] : values["company"]}, {"source", "Other"}};
                for (const auto& field : batch.fields)
                    if (field != "company" && values[field] != "") fields[field] = values[field];
                auto customer = quarnChecked(db, user.workspaceId, "before_customer_save",
                                             customerWithFields(fields, nullptr, writer));
                // Id, origin and stamp are set after the checks, so they cannot be replaced by
                // what customerWithFields or quarnChecked returns.
                customer["id"] = "cus-" + secureRandomHex(8);
                customer["addedBy"] = isOwner(user) ? std::string(kAddedByOwner) : user.id;
                customer["addedByName"] = user.name;
                customer["updatedAt"] = nowStamp();
                putDocument(db, user.workspaceId, kCustomerKind, customer["id"].get<std::string>(), customer,
                            customer["updatedAt"].get<std::string>());
                // Lets later contacts in the batch find this customer. If two new contacts share a
                // number, the first adds a customer and the second matches it instead of adding
                // another.
                index.add(customer);
                index.link(id, customer["id"].get<std::string>());
                ++sums.added;
                wrote = true;
                continue;
            }
            // A copy of the customer as it was before this contact. The comparisons and the save
            // below all work from it.
            const auto stored = *match.customer;
            const auto conflicts = conflictingFields(*contact, stored, viewer.contactPerson);
            Json fields = Json::object();
            for (const auto& field : batch.fields) {
                // An empty contact value never clears a customer's field. The contact's name is
                // also passed over when the viewer may not handle contact persons.
                if (values[field] == "" || (field == "contact" && !viewer.contactPerson)) continue;
                const auto ours = stored.value(field, Json()).is_string() ? stored[field].get<std::string>() : std::string();
                const bool conflict = std::find(conflicts.begin(), conflicts.end(), field) != conflicts.end();
                // A differing value is counted or, with replaceConflicts, written. Without a
                // conflict only an empty customer field is filled: a customer with no city takes
                // the contact's city, one with the same city stays as it is. Phone fields are
                // filled only with numbers that give a phoneKey.
                if (conflict && !batch.replaceConflicts) ++sums.conflicts;
                else if (conflict || (trimmed(ours).empty() &&
                                      !(field.ends_with("hone") && phoneKey(values[field].get<std::string>()).empty())))
                    fields[field] = values[field];
            }
            // A number the customer already holds elsewhere is no news.
            for (const auto* phone : {"phone", "secondaryPhone"})
                if (fields.contains(phone)) {
                    // Compared by key, so spelling makes no difference. If the customer's only
                    // number is in phone and the contact has it as secondaryPhone, the empty
                    // second field was chosen above and is taken out again here.
                    const auto key = phoneKey(fields[phone].get<std::string>());
                    bool held = false;
                    for (const auto* other : {"phone", "secondaryPhone"})
                        held = held || phoneKey(stored.value(other, std::string())) == key;
                    for (const auto& extra : stored.value("additionalPhones", Json::array()))
                        held = held || (extra.is_string() && phoneKey(extra.get<std::string>()) == key);
                    if (held && std::find(conflicts.begin(), conflicts.end(), phone) == conflicts.end()) fields.erase(phone);
                }
            // Comes before the test for changes and before the save, so the contact is tied to
            // this customer even when nothing is written. From then on match finds it by the link,
            // whatever happens to its numbers.
            index.link(id, stored.value("id", std::string()));
            // Nothing left to write counts as linked, also when the only differences were
            // conflicts left alone.
            if (fields.empty()) {
                ++sums.linked;
                continue;
            }
            auto customer = quarnChecked(db, user.workspaceId, "before_customer_save",
                                         customerWithFields(fields, &stored, writer));
            customer["updatedAt"] = stampAfter(stored.value("updatedAt", std::string()));
            putDocument(db, user.workspaceId, kCustomerKind, customer["id"].get<std::string>(), customer,
                        customer["updatedAt"].get<std::string>());
            // Replaces the pointer for this id, so a second contact that matches the same customer
            // in this batch builds on the values just saved.
            index.add(customer);
            ++sums.updated;
            wrote = true;
        } catch (const HttpError& error) {
            // What the customer rules refuse (a number or address that is no such thing) is left out.
            if (error.status() != 400 && error.status() != 422) throw;
            // A contact refused after it was matched still keeps the link made above; only its
            // values are left out.
            ++sums.skipped;
        }
    }
    // Saved in every case, since a batch that only linked contacts has changed the links as well.
    putDocument(db, user.workspaceId, kStateKind, "links", index.links(), nowStamp());
    // The revision moves only when a customer was added or updated; new links alone do not move
    // it.
    if (wrote) moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, "crm.contacts_imported",
                countText(std::int64_t(batch.ids.size()), "contact") + " · " + std::to_string(sums.added) + " added · " +
                    std::to_string(sums.updated) + " updated · " + std::to_string(sums.linked) + " linked");
    return Json{{"ok", true},
                {"added", sums.added},
                {"updated", sums.updated},
                {"linked", sums.linked},
                {"skipped", sums.skipped},
                {"conflicts", sums.conflicts}};
}

// Runs the batch through answerOnce, keyed by user, route and the body's request id, inside a
// single store call. The contacts are thus compared and the customers written without another
// change coming between.
void postApply(Call& call, ServiceContext& context, const DeliveryClock& clock)
{
    requireImport(call);
    const auto body = call.bodyObject();
    const auto& user = call.signedIn();
    try {
        // Parsed inside the try because batchOf throws Refusal too, for repeated ids and missing
        // stamps, and those need the same answer with their ids.
        const auto batch = batchOf(body);
        const ReplayKey key{user, "POST /integrations/google-contacts/apply", bodyRequestId(body)};
        const auto replay = context.store.with(
            [&](SqliteDb& db) { return answerOnce(db, key, [&] { return appliedBatch(db, user, batch, clock, context.options.shared); }); });
        sendJson(call.response, replay.answer, replay.status);
    } catch (const Refusal& refusal) {
        // Only refusals that name contacts are answered here; other errors go on to the caller.
        sendJson(call.response, Json{{"error", refusal.what()}, {"refused", refusal.ids()}}, refusal.status());
    }
}

} // namespace

void addContactImportRoutes(Router& router, ServiceContext& context)
{
    // One clock is shared by the handlers that need it, so steps added through the simulator route
    // show at once in status, read, preview and apply. The handlers hold context by reference, so
    // it has to live as long as the router.
    const auto clock = serviceClock(context);
    const auto open = Router::Access::open;
    router.add("GET", "/integrations/google-contacts/status", [&context, clock](Call& call) { getStatus(call, context, *clock); });
    router.add("POST", "/integrations/google-contacts/connect", [&context](Call& call) { postConnect(call, context); });
    // The browser's consent page, reached without a session by the secret in its address.
    router.add("GET", "/integrations/google-contacts/consent/:state", [&context](Call& call) { getConsent(call, context); }, open);
    // Open like the page itself: the state in the address is what admits the request, and it works
    // until it is used, replaced or expired.
    router.add("POST", "/integrations/google-contacts/consent/:state", [&context](Call& call) { postConsent(call, context); }, open);
    router.add("POST", "/integrations/google-contacts/disconnect", [&context, clock](Call& call) { postDisconnect(call, context, *clock); });
    router.add("PUT", "/integrations/google-contacts/preferences", [&context, clock](Call& call) { putPreferences(call, context, *clock); });
    router.add("POST", "/integrations/google-contacts/read", [&context, clock](Call& call) { postRead(call, context, *clock); });
    router.add("POST", "/integrations/google-contacts/csv", [&context](Call& call) { postCsv(call, context); });
    router.add("GET", "/integrations/google-contacts/preview", [&context, clock](Call& call) { getPreview(call, context, *clock); });
    router.add("POST", "/integrations/google-contacts/apply", [&context, clock](Call& call) { postApply(call, context, *clock); });
    // Only under --delivery-clock manual, which tests start the service with; not there at all otherwise.
    if (clock->manual())
        router.add("POST", "/integrations/google-contacts/simulator", [&context, clock](Call& call) { postSimulator(call, context, *clock); });
}
