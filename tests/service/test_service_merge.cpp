// The two-way merge over real HTTP between two stand-ins on loopback: this computer's service and
// an online one holding the same demo workspace. The test plays the client: it runs the upload
// merge and then the download merge in the order the client does, and checks what travels, what
// asks for a choice, what each side holds afterwards, and what each side refuses.
#include "support/blocking_http.h"
#include "support/solid_png.h"
#include "support/stand_in.h"

#include <QCryptographicHash>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";
// Sent as "target" to this computer's merge routes and as "source" when it applies downloaded
// rows. Once the pair is linked, the link route must answer with this same id, and another target
// is refused with 400.
constexpr auto kTarget = "ws-kesarbagh";
constexpr auto kPrefix = "/workspace-transfer/merge";

// Joins kind and id as in "customer:cus-0001". The same text names the record in the choices
// object that /apply reads and in its error messages, so the format can't change here alone.
// fieldOf splits it at the first colon, which means a kind must not contain one.
std::string keyOf(const Json& entry) { return entry["kind"].get<std::string>() + ":" + entry["id"].get<std::string>(); }

// The hash both services give a record: SHA-256 of its fields with keys sorted, dumped compactly.
std::string recordHash(const Json& fields)
{
    // nlohmann::json keeps object members in a sorted map, so parsing the dump again orders the
    // keys at every depth while lists keep their order. For example {"b":[2,1],"a":0} becomes
    // {"a":0,"b":[2,1]}. Dumping without an indent adds no spaces, which matters because the hash
    // covers the exact bytes.
    const auto sorted = nlohmann::json::parse(fields.dump()).dump();
    return QCryptographicHash::hash(QByteArray::fromStdString(sorted), QCryptographicHash::Sha256).toHex().toStdString();
}

// One running service together with the sessions the test holds on it. The unique_ptr makes a Side
// movable but not copyable, so the helpers take it by reference. Both cookies stay empty when the
// service did not start.
struct Side
{
    std::unique_ptr<StandInService> service;
    QString owner;
    QString staff;

    HttpAnswer post(const QString& path, const Json& body, const QString& cookie = {}) const
    {
        // An empty cookie stands for the owner. A caller that means to act as someone else must
        // therefore hold a non-empty cookie, or the request goes out with the owner's rights and
        // the answer says nothing about the other person.
        return sendRequest(service->apiBase() + path, "POST", jsonBody(body), cookie.isEmpty() ? owner : cookie);
    }
    HttpAnswer get(const QString& path) const { return sendRequest(service->apiBase() + path, "GET", {}, owner); }
    HttpAnswer put(const QString& path, const Json& body) const
    {
        return sendRequest(service->apiBase() + path, "PUT", jsonBody(body), owner);
    }
    HttpAnswer merge(const char* route, const Json& body, const QString& cookie = {}) const
    {
        return post(QString::fromLatin1(kPrefix) + QString::fromLatin1(route), body, cookie);
    }
};

Side startSide(bool shared)
{
    auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
    // The flag is what separates the two roles: the side started with it answers the online
    // routes, the side without it answers the local ones.
    if (shared) options.extraArgs += QStringLiteral("--shared");
    Side side{std::make_unique<StandInService>(std::move(options)), {}, {}};
    // Returns the side without signing in, since there is nothing to sign in to. initTestCase
    // checks started() before the cookies, so the report shows the service's own failure text and
    // not merely an empty session.
    if (!side.service->started()) return side;
    side.owner = signInAt(side.service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword)).sessionCookie();
    side.staff = signInAt(side.service->apiBase(), QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword)).sessionCookie();
    return side;
}

// The QtTest checks work by returning from the current function without a value, so they can't be
// used in helpers that return one. Those helpers throw this instead, and SyncRun::run turns it
// into text that a test can check.
struct StepFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Accepts 200 alone and hands back the parsed body. The step's name, the status and the raw body
// go into the exception, so a refusal in the middle of a sync can be read from the test's output.
Json expectOk(const HttpAnswer& answer, const char* what)
{
    if (answer.status != 200)
        throw StepFailed(std::string(what) + " answered " + std::to_string(answer.status) + ": " + answer.body.toStdString());
    return answer.json;
}

// The batches the client takes from the pending entries: five when a photo leads, else the
// leading run of other records, at most 100.
std::vector<Json> nextBatch(const std::vector<Json>& pending)
{
    // The list must not be empty, because front() decides the kind of batch; both callers loop
    // only while something is pending. With customer, customer, photo, customer pending, the first
    // batch is the two customers, and the photo then leads the next one.
    std::vector<Json> batch;
    const bool photo = pending.front()["kind"] == "catalogue-photo";
    for (const auto& entry : pending) {
        // The two limits stop differently. With a photo in front the count alone ends the batch,
        // so one photo followed by nine customers gives the photo and four customers. With another
        // record in front, the first photo ends the batch even when it holds a single entry.
        if (photo ? batch.size() == 5 : (entry["kind"] == "catalogue-photo" || batch.size() == 100)) break;
        batch.push_back(entry);
    }
    return batch;
}

Json itemsOf(const std::vector<Json>& batch)
{
    Json items = Json::array();
    for (const auto& entry : batch) items.push_back(Json{{"kind", entry["kind"]}, {"id", entry["id"]}});
    return items;
}

// Leaves the entries whose rows came back; a row not asked for fails.
void removeArrived(std::vector<Json>& pending, const Json& rows)
{
    // A service may answer with fewer rows than were asked for; what did not come stays pending
    // and is asked for again. Both callers fail on an empty answer, so pending shrinks in each
    // round and their loops end. A row sent twice fails too, as its entry is gone after the first.
    for (const auto& row : rows) {
        const auto at = std::find_if(pending.begin(), pending.end(), [&row](const Json& e) { return keyOf(e) == keyOf(row); });
        if (at == pending.end()) throw StepFailed("a row came back that was not asked for: " + keyOf(row));
        pending.erase(at);
    }
}

// Keeps the online value of every field asked about.
Json keepOnline(const Json& preview)
{
    // The object takes the shape /apply expects, record key to field to side, as in
    // {"customer:cus-0004":{"city":"online"}}. Immutable records and fields without a conflict are
    // passed over because /apply refuses a choice for them. A record gets its key only when a
    // conflict is found, so none is left with an empty object.
    Json choices = Json::object();
    for (const auto& review : preview["reviews"]) {
        if (review["immutable"] == true) continue;
        for (const auto& field : review["fields"])
            if (field["conflict"] == true) choices[keyOf(review)][field["field"].get<std::string>()] = "online";
    }
    return choices;
}

// Keeps the value of `side` for every field asked about.
Json keepSide(const Json& preview, const std::string& side)
{
    // Borrows keepOnline for the selection of records and fields, then overwrites each value, so
    // the two can't disagree on what was asked.
    auto choices = keepOnline(preview);
    for (auto& record : choices)
        for (auto& field : record) field = side;
    return choices;
}

// Must use the same conditions as keepOnline: it is true exactly when keepOnline would return at
// least one choice. A preview may hold reviews and still need no answer, when they are immutable
// or list edits made on one side.
bool needsReview(const Json& preview)
{
    for (const auto& review : preview["reviews"]) {
        if (review["immutable"] == true) continue;
        for (const auto& field : review["fields"])
            if (field["conflict"] == true) return true;
    }
    return false;
}

// One sync as the client runs it: the upload merge, then the download merge.
struct SyncRun
{
    const Side& local;
    const Side& online;
    // Left empty by tests that expect no question. A preview that then needs a choice fails the
    // run and quotes its reviews, so an unwanted question is an error and is not answered quietly.
    std::function<Json(const Json&)> choose; // given a preview that needs a choice
    // changed and downloaded add up what the two apply routes report, while the row counters count
    // what was sent, whether or not it altered anything. matched covers both halves of the sync,
    // so a record listed and agreed in both counts twice. previewsAsked counts previews with a
    // question, not the fields asked about.
    std::int64_t changed = 0, matched = 0, downloaded = 0, rowsUploaded = 0, rowsDownloaded = 0, previewsAsked = 0;
    std::vector<Json> previews;

    // Each entry must already carry "local" and "online", the fields of the record on each side,
    // besides its inventory stamp and hash. This computer keeps them as the baseline the next
    // merge compares with, and the hash ties the baseline to the exact record it was taken from.
    void acknowledge(const std::string& revision, const std::vector<Json>& entries) const
    {
        Json baselines = Json::array();
        for (const auto& entry : entries)
            baselines.push_back(Json{{"kind", entry["kind"]}, {"id", entry["id"]}, {"stamp", entry["stamp"]},
                                     {"hash", entry["hash"]}, {"local", entry["local"]}, {"online", entry["online"]}});
        expectOk(local.merge("/acknowledge", Json{{"target", kTarget}, {"revision", revision}, {"baselines", baselines}}),
                 "acknowledge");
    }

    void upload()
    {
        // A null cursor asks for the first page; afterwards it is whatever the last page gave as
        // "after". The revision is taken from the first page and used for the whole upload, so
        // every page, row and baseline describes the same state of the local records.
        Json cursor;
        std::string revision;
        for (;;) {
            const auto page = expectOk(local.merge("/inventory", Json{{"target", kTarget}, {"after", cursor}}), "inventory");
            if (revision.empty()) revision = page["revision"].get<std::string>();
            else if (page["revision"] != revision) throw StepFailed("the local revision moved between pages");
            Json asked = Json::array();
            for (const auto& entry : page["entries"])
                asked.push_back(Json{{"kind", entry["kind"]}, {"id", entry["id"]}, {"hash", entry["hash"]}});
            std::set<std::string> agreed;
            // A page may be empty, as when everything was settled by an earlier sync. The online
            // side is then not asked, but the loop still goes on to its end, so such an upload is
            // finished like any other.
            if (!asked.empty()) {
                const auto inspected = expectOk(online.merge("/inspect", Json{{"entries", asked}}), "inspect");
                for (const auto& match : inspected["matches"]) agreed.insert(keyOf(match));
            }
            std::vector<Json> same, pending;
            // Taken by value because the two sides are added to it. A match means the online side
            // agreed to the hash sent, so the local fields can stand for both halves of the
            // baseline and no row has to travel.
            for (auto entry : page["entries"]) {
                if (agreed.count(keyOf(entry))) {
                    entry["local"] = entry["fields"];
                    entry["online"] = entry["fields"];
                    same.push_back(entry);
                } else {
                    pending.push_back(entry);
                }
            }
            if (!same.empty()) acknowledge(revision, same);
            matched += std::int64_t(same.size());
            while (!pending.empty()) {
                const auto batch = nextBatch(pending);
                // The revision goes along so that a local edit made since the inventory is
                // refused. Without it, the row could carry newer fields than the hash and stamp
                // that are acknowledged further down.
                const auto rows = expectOk(
                    local.merge("/rows", Json{{"target", kTarget}, {"revision", revision}, {"items", itemsOf(batch)}}), "rows");
                if (rows["entries"].empty()) throw StepFailed("no local rows came back");
                const auto preview = expectOk(online.merge("/preview", Json{{"entries", rows["entries"]}}), "preview");
                previews.push_back(preview);
                // Stays an empty object when nothing is in conflict. /apply is still called, since
                // the preview compares and the apply is what writes and returns the baselines.
                Json choices = Json::object();
                if (needsReview(preview)) {
                    ++previewsAsked;
                    if (!choose) throw StepFailed("a choice was needed: " + preview["reviews"].dump().substr(0, 2000));
                    choices = choose(preview);
                }
                const auto applied = expectOk(
                    online.merge("/apply", Json{{"token", preview["token"]}, {"choices", choices}}), "apply");
                // /apply answers with what each side holds after the merge, while the stamp and
                // hash must be those of the local record as listed. The two are joined here: the
                // entry comes from pending and the sides come from the answer.
                std::vector<Json> acknowledged;
                for (const auto& baseline : applied["baselines"]) {
                    const auto entry = std::find_if(pending.begin(), pending.end(),
                                                    [&baseline](const Json& e) { return keyOf(e) == keyOf(baseline); });
                    if (entry == pending.end()) throw StepFailed("a baseline of a record not asked for");
                    auto acked = *entry;
                    acked["local"] = baseline["local"];
                    acked["online"] = baseline["online"];
                    acknowledged.push_back(acked);
                }
                acknowledge(revision, acknowledged);
                changed += applied["changed"].get<std::int64_t>();
                rowsUploaded += std::int64_t(rows["entries"].size());
                // Has to come after the baselines are matched, because they are looked up in
                // pending and this erases the rows that were sent.
                removeArrived(pending, rows["entries"]);
            }
            if (page["done"] == true) {
                // Reached on the last page, after all its rows are applied and acknowledged. No
                // online revision is sent yet: the download has not run, so nothing can be said
                // about which online state this computer has taken in.
                expectOk(local.merge("/finish", Json{{"target", kTarget}, {"revision", revision}}), "finish");
                return;
            }
            cursor = page["after"];
        }
    }

    void download()
    {
        Json cursor;
        // The two revisions behave differently. The online one is fixed by the first page and must
        // not move during the download, while the local one moves forward as the download writes
        // here.
        std::string onlineRevision;
        std::string localRevision;
        for (;;) {
            const auto page = expectOk(online.merge("/download/inventory", Json{{"after", cursor}}), "download inventory");
            if (onlineRevision.empty()) onlineRevision = page["revision"].get<std::string>();
            else if (page["revision"] != onlineRevision) throw StepFailed("the online revision moved between pages");
            if (!page["entries"].empty()) {
                const auto inspected = expectOk(local.merge("/download/inspect", Json{{"entries", page["entries"]}}),
                                                "download inspect");
                // The comparison was made against this local revision, so the first apply of the
                // page must name it. An edit made here in between is then refused and not
                // overwritten.
                localRevision = inspected["revision"].get<std::string>();
                std::set<std::string> agreed;
                for (const auto& match : inspected["matches"]) agreed.insert(keyOf(match));
                matched += std::int64_t(agreed.size());
                std::vector<Json> pending;
                for (const auto& entry : page["entries"])
                    if (!agreed.count(keyOf(entry))) pending.push_back(entry);
                while (!pending.empty()) {
                    const auto batch = nextBatch(pending);
                    const auto rows = expectOk(
                        online.merge("/download/rows", Json{{"revision", onlineRevision}, {"items", itemsOf(batch)}}),
                        "download rows");
                    if (rows["rows"].empty()) throw StepFailed("no online rows came back");
                    const auto applied = expectOk(
                        local.merge("/download/apply",
                                    Json{{"source", kTarget}, {"revision", localRevision}, {"rows", rows["rows"]}}),
                        "download apply");
                    // Applying rows changes the local records and so their revision. The next
                    // batch has to carry the revision this one returned; with the older one it
                    // would be refused with 409 because of the sync's own write.
                    localRevision = applied["revision"].get<std::string>();
                    downloaded += applied["changed"].get<std::int64_t>();
                    rowsDownloaded += std::int64_t(rows["rows"].size());
                    removeArrived(pending, rows["rows"]);
                }
            }
            if (page["done"] == true) {
                // Pages are checked against each other, but a change made after the last page
                // would go unseen. It is looked for before finishing, since the finish records
                // onlineRevision as the state this computer has taken in.
                const auto onlineNow = expectOk(online.get(QStringLiteral("/workspace-version")), "online version");
                if (onlineNow["revision"] != onlineRevision) throw StepFailed("online changes arrived during download");
                // Read anew because localRevision is still empty when no page had an entry to
                // inspect.
                const auto localNow = expectOk(local.get(QStringLiteral("/workspace-version")), "local version");
                // Naming both revisions is what links the pair: the link route afterwards reports
                // this online revision and whether anything has changed since.
                expectOk(local.merge("/finish", Json{{"target", kTarget},
                                                     {"revision", localNow["revision"]},
                                                     {"onlineRevision", onlineRevision}}),
                         "download finish");
                return;
            }
            cursor = page["after"];
        }
    }

    // Empty when it went through, else what failed.
    QString run()
    {
        // Catches the steps' own failures and nothing else. Another exception, such as a JSON
        // value of an unexpected type, passes through and is not reported as a refused step.
        try {
            upload();
            download();
            return {};
        } catch (const StepFailed& failed) {
            return QString::fromStdString(failed.what());
        }
    }
};

// Every record of this computer's side, read through the first upload's pages: the merge
// inventory leaves out what both sides agreed on and still hold. As inventories list them.
std::map<std::string, Json> localRecordsOf(const Side& side)
{
    // The same selection is sent with the summary and again with each page, next to the
    // fingerprint the summary returned, so the pages belong to that one summary.
    const Json selection{{"photos", true}, {"crm", true}};
    const auto summary = side.post(QStringLiteral("/workspace-transfer/preview"), selection);
    if (summary.status != 200) return {};
    std::map<std::string, Json> out;
    Json cursor;
    // This route needs both a running offset and a cursor; they are taken from the same answer and
    // must move together.
    std::int64_t offset = 0;
    for (;;) {
        Json body = selection;
        body["fingerprint"] = summary.json["fingerprint"];
        body["offset"] = offset;
        body["limit"] = 1000;
        body["after"] = cursor;
        const auto page = side.post(QStringLiteral("/workspace-transfer/page"), body);
        if (page.status != 200) return {};
        // These pages have no "done" mark, so an empty one ends the list. A failed page returns an
        // empty map and not a partial one, which the callers would otherwise take for missing
        // records.
        if (page.json["rows"].empty()) return out;
        for (auto row : page.json["rows"]) {
            // Drops the picture's bytes so that a photo here looks like one in the online
            // inventory. The row's hash is left as the service gave it.
            if (row["kind"] == "catalogue-photo") row["fields"].erase("data");
            out[keyOf(row)] = row;
        }
        offset = page.json["nextOffset"].get<std::int64_t>();
        cursor = page.json["after"];
    }
}

// Every record of a side by key, with its hash and fields (a photo's without its bytes).
std::map<std::string, Json> inventoryOf(const Side& side, bool online)
{
    // The online side has one inventory that lists everything when no earlier revision is named,
    // so its pages are enough. The local merge inventory would be short by all settled records,
    // hence the other path.
    if (!online) return localRecordsOf(side);
    std::map<std::string, Json> out;
    Json cursor;
    for (;;) {
        const auto page = side.merge("/download/inventory", Json{{"after", cursor}});
        if (page.status != 200) return {};
        for (const auto& entry : page.json["entries"]) out[keyOf(entry)] = entry;
        if (page.json["done"] == true) return out;
        cursor = page.json["after"];
    }
}

// The entries the local inventory lists for the online business, over all its pages.
std::size_t listedLocally(const Side& side)
{
    // Counts entries without keeping them. A refused page gives the largest size_t, which can't be
    // mistaken for the counts of 0 and 1 the tests look for.
    std::size_t listed = 0;
    Json cursor;
    for (;;) {
        const auto page = side.merge("/inventory", Json{{"target", kTarget}, {"after", cursor}});
        if (page.status != 200) return std::size_t(-1);
        listed += page.json["entries"].size();
        if (page.json["done"] == true) return listed;
        cursor = page.json["after"];
    }
}

// The keys whose records differ between the two sides, or exist on one only.
QStringList differences(const Side& local, const Side& online)
{
    const auto mine = inventoryOf(local, false);
    const auto theirs = inventoryOf(online, true);
    QStringList out;
    // Both sides hold the demo workspace, so an empty map means a request failed. Without this
    // check two failed inventories would look like two equal sides.
    if (mine.empty() || theirs.empty()) return {QStringLiteral("an inventory failed")};
    // The first loop finds records that differ or exist here alone, the second those that exist
    // online alone, so a key can't be reported twice. Hashes are compared and not fields, which
    // also covers the photos, whose bytes are not in the maps.
    for (const auto& entry : mine) {
        const auto other = theirs.find(entry.first);
        if (other == theirs.end() || other->second["hash"] != entry.second["hash"]) out << QString::fromStdString(entry.first);
    }
    for (const auto& entry : theirs)
        if (!mine.count(entry.first)) out << QString::fromStdString(entry.first);
    return out;
}

// One record of a side as its rows route answers it; null when the side has none.
Json recordAt(const Side& side, bool online, const std::string& kind, const std::string& id)
{
    // Read right before the rows because the rows routes refuse an older revision. The tests
    // change records between calls, so a revision kept from earlier would not do.
    const auto revision = side.get(QStringLiteral("/workspace-version")).json["revision"];
    const Json items = Json::array({Json{{"kind", kind}, {"id", id}}});
    const auto rows = online ? side.merge("/download/rows", Json{{"revision", revision}, {"items", items}})
                             : side.merge("/rows", Json{{"target", kTarget}, {"revision", revision}, {"items", items}});
    // The two routes name their list differently, "rows" online and "entries" here.
    const auto& list = rows.json[online ? "rows" : "entries"];
    return rows.status == 200 && list.size() == 1 ? list[0] : Json();
}

// Saves `fields` into the customer `id` through the customer editor's own route.
int editCustomer(const Side& side, const std::string& id, Json fields)
{
    // The side's role is read from the end of its address, so callers need not pass it. It must be
    // right, as it picks the rows route and the other role's route answers 404.
    const auto online = side.service->apiBase().endsWith(QStringLiteral("/nabru/api"));
    const auto before = recordAt(side, online, "customer", id);
    // 0 is no HTTP status, so a customer that does not exist fails the callers' comparison with
    // 200.
    if (before.is_null()) return 0;
    // The editor's route takes the stamp of the customer the editor had open. Sending the current
    // one makes this an ordinary save and not one made on an outdated copy.
    fields["updatedAt"] = before["fields"]["updatedAt"];
    return side.put(QStringLiteral("/leads/") + QString::fromStdString(id), fields).status;
}

std::string fieldOf(const Side& side, bool online, const std::string& key, const char* field)
{
    // "customer:cus-0001" splits into "customer" and "cus-0001". The fallbacks "(missing)" and
    // "(none)" keep an absent record apart from an absent field, and neither looks like a real
    // value in the tests. The field must hold text: value() with a string default throws on
    // another type.
    const auto colon = key.find(':');
    const auto record = recordAt(side, online, key.substr(0, colon), key.substr(colon + 1));
    return record.is_null() ? std::string("(missing)") : record["fields"].value(field, std::string("(none)"));
}

} // namespace

// The two services live for the whole class, and QtTest runs the slots in the order they are
// declared, so each test starts from what the earlier ones left. New tests should edit customers
// that no other test uses. After removalsNeverTravel the sides hold different records for good, so
// differences() is no longer empty from there on.
class TestServiceMerge : public QObject
{
    Q_OBJECT

    Side m_local;
    Side m_online;

    // An omitted argument means that no question is expected. The returned run refers to the two
    // members, so it must not outlive the test object.
    SyncRun sync(std::function<Json(const Json&)> choose = {}) { return SyncRun{m_local, m_online, std::move(choose)}; }

private slots:
    // Two services holding the demo workspace, each seeded on its own, synced once: every record
    // gets its baseline, and what the seeds made differently (the customisation's generated ids)
    // is asked about, as nothing tells which side changed it.
    void initTestCase()
    {
        m_local = startSide(false);
        m_online = startSide(true);
        QVERIFY2(m_local.service->started(), qPrintable(m_local.service->failure()));
        QVERIFY2(m_online.service->started(), qPrintable(m_online.service->failure()));
        QVERIFY(!m_local.owner.isEmpty() && !m_online.owner.isEmpty() && !m_local.staff.isEmpty());
        // The first sync has no baselines to go by, so a value that differs can't be credited to
        // one side and must be chosen. Keeping the online one brings both sides to the same
        // records, which the later tests build on.
        auto first = sync(keepOnline);
        const auto failure = first.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // All the questions of the first sync fall into one batch. The count is of previews, so
        // several fields may have been asked about in it.
        QCOMPARE(first.previewsAsked, 1);
        QVERIFY2(differences(m_local, m_online).isEmpty(), qPrintable(differences(m_local, m_online).join(u' ')));
    }

    // Edits of different records, and of different fields of one record, on either side travel
    // without a question; new records and a new photo travel whole; a second sync finds every
    // record matched and sends no row.
    void oneSidedChangesTravelWithoutAQuestion()
    {
        QCOMPARE(editCustomer(m_local, "cus-0001", Json{{"city", "Surat"}}), 200);
        QCOMPARE(editCustomer(m_online, "cus-0002", Json{{"notes", "Wants Ludhiana woollens by Diwali"}}), 200);
        // The same customer is edited on both sides but in different fields. A merge by whole
        // record would lose one edit or ask about it; a merge by field has to keep both, which is
        // checked on each side below.
        QCOMPARE(editCustomer(m_local, "cus-0003", Json{{"city", "Tiruppur"}}), 200);
        QCOMPARE(editCustomer(m_online, "cus-0003", Json{{"notes", "Pays by RTGS"}}), 200);
        const Json lead{{"company", "Rangoli Sarees"}, {"contact", "Meena Patel"}, {"phone", "9825012345"}, {"city", "Surat"}};
        QCOMPARE(m_local.post(QStringLiteral("/leads"), lead).status, 200);
        auto onlineLead = lead;
        onlineLead["company"] = "Punjab Hosiery";
        onlineLead["city"] = "Ludhiana";
        QCOMPARE(m_online.post(QStringLiteral("/leads"), onlineLead).status, 200);
        const auto photo = solidPng(Qt::darkMagenta);
        const Json upload{{"data", photo.toBase64().toStdString()}, {"filename", "kurti.png"}, {"deferSync", true}};
        QCOMPARE(m_local.put(QStringLiteral("/catalogue/items/itm-0002/photo"), upload).status, 200);

        // No chooser is given, so a single question would already fail the run; the count below
        // states the same outright.
        auto run = sync();
        const auto failure = run.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(run.previewsAsked, 0);
        QVERIFY2(differences(m_local, m_online).isEmpty(), qPrintable(differences(m_local, m_online).join(u' ')));
        for (const auto online : {false, true}) {
            const auto& side = online ? m_online : m_local;
            QCOMPARE(fieldOf(side, online, "customer:cus-0001", "city"), std::string("Surat"));
            QCOMPARE(fieldOf(side, online, "customer:cus-0002", "notes"), std::string("Wants Ludhiana woollens by Diwali"));
            QCOMPARE(fieldOf(side, online, "customer:cus-0003", "city"), std::string("Tiruppur"));
            QCOMPARE(fieldOf(side, online, "customer:cus-0003", "notes"), std::string("Pays by RTGS"));
        }
        const auto localRecords = inventoryOf(m_local, false);
        const auto stored = std::find_if(localRecords.begin(), localRecords.end(), [](const auto& entry) {
            return entry.second["kind"] == "catalogue-photo" && entry.second["fields"]["itemId"] == "itm-0002";
        });
        QVERIFY(stored != localRecords.end());
        QVERIFY2(!stored->second["fields"].contains("data"), "inventories compare a photo by its version, without its bytes");
        const auto version = QString::fromStdString(stored->second["fields"]["version"].get<std::string>());
        // Fetching the picture by its version from the online side proves that the bytes
        // travelled. The inventories alone would not, since they list a photo without its data.
        const auto photoOnline = sendRequest(m_online.service->apiBase() + QStringLiteral("/catalogue/items/itm-0002/photo?version=") +
                                                 version, "GET", {}, m_online.owner);
        QCOMPARE(photoOnline.status, 200);
        QCOMPARE(photoOnline.body, photo);

        // The download's finish linked the pair as of both revisions: unchanged, the next sync may send nothing.
        const auto link = m_local.get(QStringLiteral("/workspace-transfer/link"));
        QCOMPARE(link.status, 200);
        QCOMPARE(link.json["workspaceId"], Json(kTarget));
        QCOMPARE(link.json["unchanged"], Json(true));
        QCOMPARE(link.json["onlineRevision"], m_online.get(QStringLiteral("/workspace-version")).json["revision"]);
        // The pair is linked by now, so the local side turns down an inventory for any other
        // target. The 400 marks a wrong request, unlike the 409 used when records have moved and a
        // new comparison helps.
        const auto elsewhere = m_local.merge("/inventory", Json{{"target", "ws-elsewhere"}, {"after", nullptr}});
        QCOMPARE(elsewhere.status, 400);
        QCOMPARE(elsewhere.error(), std::string("This local workspace is connected to another online business. "
                                                "Review its connection before syncing."));

        auto again = sync();
        const auto second = again.run();
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QCOMPARE(again.rowsUploaded, 0);
        QCOMPARE(again.rowsDownloaded, 0);
        QCOMPARE(again.changed + again.downloaded, 0);
        // What both sides agree on is left out of the local inventory; the download compares it all.
        QCOMPARE(listedLocally(m_local), std::size_t(0));
        // The upload adds nothing to matched, because the local inventory is empty. The download
        // names no earlier revision and so is given every online record, and all of them match,
        // which makes the sum the number of records.
        QCOMPARE(again.matched, std::int64_t(inventoryOf(m_local, false).size()));

        // Edited here since, the record is listed again, and only it; once synced, it is left out again.
        QCOMPARE(editCustomer(m_local, "cus-0001", Json{{"city", "Ludhiana"}}), 200);
        QCOMPARE(listedLocally(m_local), std::size_t(1));
        auto third = sync();
        const auto thirdFailure = third.run();
        QVERIFY2(thirdFailure.isEmpty(), qPrintable(thirdFailure));
        QCOMPARE(third.rowsUploaded, 1);
        QCOMPARE(fieldOf(m_online, true, "customer:cus-0001", "city"), std::string("Ludhiana"));
        QCOMPARE(listedLocally(m_local), std::size_t(0));
    }

    void conflictingEditsTakeTheChoice_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("expected");
        // Each row takes a customer of its own, so the city is a fresh conflict each time. The
        // expected city is the one typed on the chosen side: Surat was entered here and Ludhiana
        // online.
        QTest::newRow("local kept") << QStringLiteral("cus-0004") << QStringLiteral("local") << QStringLiteral("Surat");
        QTest::newRow("online kept") << QStringLiteral("cus-0007") << QStringLiteral("online") << QStringLiteral("Ludhiana");
    }

    // The same field edited differently on both sides is the one question; the choice is applied
    // exactly, and a field edited on one side only travels beside it.
    void conflictingEditsTakeTheChoice()
    {
        QFETCH(QString, customer);
        QFETCH(QString, choice);
        const auto id = customer.toStdString();
        const auto key = "customer:" + id;
        QFETCH(QString, expected);
        // City is changed on both sides and notes on this one alone, so the one record holds a
        // real conflict and a change that must travel without being asked about.
        QCOMPARE(editCustomer(m_local, id, Json{{"city", "Surat"}, {"notes", "Sent the Diwali catalogue"}}), 200);
        QCOMPARE(editCustomer(m_online, id, Json{{"city", "Ludhiana"}}), 200);
        // Read after the online edit and before the sync, so that a later stamp can come from the
        // merge alone.
        const auto onlineStamp = fieldOf(m_online, true, key, "updatedAt");
        Json seen;
        auto run = sync([&seen, &choice, &key](const Json& preview) {
            seen = preview;
            // Answers for city and nothing else. A choice for notes would be refused, because that
            // field was edited on one side.
            return Json{{key, {{"city", choice.toStdString()}}}};
        });
        const auto failure = run.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(run.previewsAsked, 1);
        const auto reviews = seen["reviews"];
        const auto review = std::find_if(reviews.begin(), reviews.end(), [&id](const Json& r) { return r["id"] == id; });
        QVERIFY(review != reviews.end());
        QCOMPARE((*review)["immutable"], Json(false));
        QVERIFY(!(*review)["name"].get<std::string>().empty());
        std::map<std::string, Json> fields;
        for (const auto& field : (*review)["fields"]) fields[field["field"].get<std::string>()] = field;
        QCOMPARE(fields["city"], (Json{{"field", "city"}, {"conflict", true}, {"online", "Ludhiana"}, {"local", "Surat"}}));
        // A one-sided change is still shown in the review, marked as no conflict, so a person can
        // see what else will travel with the choice.
        QCOMPARE(fields["notes"]["conflict"], Json(false));
        QVERIFY2(!fields.count("updatedAt"), "the record's stamp is no field of the comparison");

        QVERIFY2(differences(m_local, m_online).isEmpty(), qPrintable(differences(m_local, m_online).join(u' ')));
        for (const auto online : {false, true}) {
            const auto& side = online ? m_online : m_local;
            QCOMPARE(QString::fromStdString(fieldOf(side, online, key, "city")), expected);
            QCOMPARE(fieldOf(side, online, key, "notes"), std::string("Sent the Diwali catalogue"));
        }
        // The merged record has a stamp of its own: an editor holding the online customer from
        // before the sync is told it changed.
        QVERIFY(fieldOf(m_online, true, key, "updatedAt") > onlineStamp);

        auto again = sync();
        const auto second = again.run();
        QVERIFY2(second.isEmpty(), qPrintable(second));
        QCOMPARE(again.rowsUploaded + again.rowsDownloaded, 0);
    }

    void photoConflictsTakeTheChoice_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("choice");
        // These articles differ from the one that already got a photo in an earlier test, so each
        // row starts with a picture of its own.
        QTest::newRow("local kept") << QStringLiteral("itm-0003") << QStringLiteral("local");
        QTest::newRow("online kept") << QStringLiteral("itm-0004") << QStringLiteral("online");
    }

    // A main photo replaced on both sides is asked about by its version, without its bytes; the
    // chosen picture ends on both sides.
    void photoConflictsTakeTheChoice()
    {
        QFETCH(QString, article);
        QFETCH(QString, choice);
        const auto path = QStringLiteral("/catalogue/items/") + article + QStringLiteral("/photo");
        const auto upload = [](const QByteArray& png) {
            return Json{{"data", png.toBase64().toStdString()}, {"filename", "saree.png"}, {"deferSync", true}};
        };
        const auto localPng = solidPng(Qt::darkCyan);
        const auto onlinePng = solidPng(Qt::darkYellow);
        // Both sides hold the first picture and its baseline before each replaces it.
        QCOMPARE(m_local.put(path, upload(solidPng(Qt::gray))).status, 200);
        auto first = sync();
        const auto firstFailure = first.run();
        QVERIFY2(firstFailure.isEmpty(), qPrintable(firstFailure));
        QCOMPARE(m_local.put(path, upload(localPng)).status, 200);
        QCOMPARE(m_online.put(path, upload(onlinePng)).status, 200);

        Json photoReview;
        auto run = sync([&photoReview, &choice](const Json& preview) {
            for (const auto& review : preview["reviews"])
                if (review["kind"] == "catalogue-photo") photoReview = review;
            // Answers through the preview and not with a fixed key, as the test knows the article
            // but not the photo record's id.
            return keepSide(preview, choice.toStdString());
        });
        const auto failure = run.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(photoReview.is_object());
        QCOMPARE(photoReview["immutable"], Json(false));
        QCOMPARE(photoReview["fields"].size(), std::size_t(1));
        const auto data = photoReview["fields"][0];
        QCOMPARE(data["field"], Json("data"));
        QCOMPARE(data["conflict"], Json(true));
        // Even the smallest PNG has about 57 bytes of signature and chunks, which is 76 characters
        // in base64. A text shorter than 64 can't be the picture.
        QVERIFY2(data["local"].is_string() && data["local"].get<std::string>().size() < 64, "a version, not the picture");
        QVERIFY(data["local"] != data["online"]);

        QVERIFY2(differences(m_local, m_online).isEmpty(), qPrintable(differences(m_local, m_online).join(u' ')));
        const auto records = inventoryOf(m_online, true);
        const auto stored = std::find_if(records.begin(), records.end(), [&article](const auto& entry) {
            return entry.second["kind"] == "catalogue-photo" && entry.second["fields"]["itemId"] == article.toStdString();
        });
        QVERIFY(stored != records.end());
        const auto version = QString::fromStdString(stored->second["fields"]["version"].get<std::string>());
        // The choice words are also the names of the two values in the review, so data["local"] is
        // the version this computer offered. The stored version must be that of the chosen side.
        QCOMPARE(version, QString::fromStdString(data[choice.toStdString()].get<std::string>()));
        for (const auto* side : {&m_local, &m_online}) {
            const auto bytes = sendRequest(side->service->apiBase() + path + QStringLiteral("?version=") + version, "GET", {},
                                           side->owner);
            QCOMPARE(bytes.status, 200);
            QCOMPARE(bytes.body, choice == QStringLiteral("local") ? localPng : onlinePng);
        }
    }

    // A record removed on one side since the last sync stays removed there and stays kept on the
    // other: removals never travel, in either direction.
    void removalsNeverTravel()
    {
        const auto remove = [](const Side& side, const char* id) {
            return sendRequest(side.service->apiBase() + QStringLiteral("/leads/") + QLatin1String(id), "DELETE", {},
                               side.owner).status;
        };
        // One customer is removed on each side, so both directions are covered by a single sync.
        QCOMPARE(remove(m_online, "cus-0020"), 200);
        QCOMPARE(remove(m_local, "cus-0021"), 200);
        auto run = sync();
        const auto failure = run.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The sum is 0 only if the earlier tests left nothing waiting to be synced. A test placed
        // before this one has to end with both sides in step.
        QCOMPARE(run.changed + run.downloaded, 0);
        // The id is read merely to see whether the record exists: fieldOf answers "(missing)" when
        // it does not, and the id itself when it does.
        QCOMPARE(fieldOf(m_online, true, "customer:cus-0020", "id"), std::string("(missing)"));
        QCOMPARE(fieldOf(m_local, false, "customer:cus-0020", "id"), std::string("cus-0020"));
        QCOMPARE(fieldOf(m_local, false, "customer:cus-0021", "id"), std::string("(missing)"));
        QCOMPARE(fieldOf(m_online, true, "customer:cus-0021", "id"), std::string("cus-0021"));
    }

    // The apply takes exactly one choice for each conflicting field: none for another field or
    // record, none missing; a refused apply changes nothing and its comparison stays open, and a
    // spent or unknown comparison is a conflict so the client starts again.
    void choicesAreCheckedAgainstTheComparison_data()
    {
        // %1 is the record asked about.
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("choices");
        QTest::addColumn<QString>("error");
        // Each row uses another customer because the test ends with an accepted apply, which
        // settles that customer's conflict. %1 becomes the whole key, such as customer:cus-0010,
        // in both the choices and the expected message.
        QTest::newRow("missing") << QStringLiteral("cus-0010") << QStringLiteral("{}")
                                 << QStringLiteral("Choose which version of city of %1 to keep.");
        QTest::newRow("not in conflict") << QStringLiteral("cus-0011") << QStringLiteral("{'%1':{'city':'local','notes':'local'}}")
                                         << QStringLiteral("The field notes of %1 was not edited on both sides.");
        QTest::newRow("unknown record") << QStringLiteral("cus-0012")
                                        << QStringLiteral("{'%1':{'city':'local'},'customer:cus-0009':{'city':'local'}}")
                                        << QStringLiteral("No choice is asked for customer:cus-0009.");
        QTest::newRow("not a side") << QStringLiteral("cus-0013") << QStringLiteral("{'%1':{'city':'both'}}")
                                    << QStringLiteral("Send choices as an object from record to field to \"online\" or \"local\".");
    }

    void choicesAreCheckedAgainstTheComparison()
    {
        QFETCH(QString, customer);
        QFETCH(QString, choices);
        QFETCH(QString, error);
        const auto id = customer.toStdString();
        const auto key = QStringLiteral("customer:") + customer;
        choices.replace(QStringLiteral("%1"), key);
        error.replace(QStringLiteral("%1"), key);
        // City is edited on both sides and notes here alone. That gives one field needing a choice
        // and one for which a choice must be refused, as the rows of this test require.
        QCOMPARE(editCustomer(m_local, id, Json{{"city", "Bhiwandi"}, {"notes", "Cash on delivery"}}), 200);
        QCOMPARE(editCustomer(m_online, id, Json{{"city", "Panipat"}}), 200);
        const auto revision = m_local.get(QStringLiteral("/workspace-version")).json["revision"];
        const Json items = Json::array({Json{{"kind", "customer"}, {"id", id}}});
        // The steps are made by hand and not through SyncRun, because the test has to hold the
        // comparison's token over a refused apply, an accepted one and a repeated one.
        const auto rows = m_local.merge("/rows", Json{{"target", kTarget}, {"revision", revision}, {"items", items}});
        QCOMPARE(rows.status, 200);
        // The row brings the baseline from the earlier sync. Without it the online side could not
        // tell that notes was edited on one side, and the second case would have no such field.
        QVERIFY(rows.json["entries"][0]["baseline"].is_object());
        const auto preview = m_online.merge("/preview", Json{{"entries", rows.json["entries"]}});
        QCOMPARE(preview.status, 200);
        const auto token = preview.json["token"];
        const auto before = fieldOf(m_online, true, key.toStdString(), "city");

        const auto refused = m_online.merge("/apply", Json{{"token", token}, {"choices", jsonLiteral(qPrintable(choices))}});
        QCOMPARE(refused.status, 400);
        QCOMPARE(QString::fromStdString(refused.error()), error);
        QCOMPARE(fieldOf(m_online, true, key.toStdString(), "city"), before);

        // The same token is used again after the refusal. This must work, or a person who made a
        // wrong choice would have to compare everything anew.
        const Json good{{key.toStdString(), {{"city", "local"}}}};
        const auto applied = m_online.merge("/apply", Json{{"token", token}, {"choices", good}});
        QCOMPARE(applied.status, 200);
        // Counts records and not fields: city and notes both change online here, yet the answer is
        // 1.
        QCOMPARE(applied.json["changed"], Json(1));
        QCOMPARE(fieldOf(m_online, true, key.toStdString(), "city"), std::string("Bhiwandi"));
        // The first apply used up the token, so repeating it is a conflict and can't write a
        // second time. A token that was never issued gets the same answer.
        QCOMPARE(m_online.merge("/apply", Json{{"token", token}, {"choices", good}}).status, 409);
        QCOMPARE(m_online.merge("/apply", Json{{"token", "not-a-token"}, {"choices", good}}).status, 409);
    }

    // An issued quotation is history: its differences are shown as immutable, never asked about,
    // never taken from this computer, and no choice for it is taken.
    void issuedQuotationsKeepTheOnlineVersion()
    {
        const auto records = inventoryOf(m_local, false);
        const auto quote = std::find_if(records.begin(), records.end(), [](const auto& entry) {
            return entry.second["kind"] == "quote";
        });
        QVERIFY(quote != records.end());
        const auto original = quote->second["fields"];
        // The test takes a quote with a number for an issued one, so the chosen record has to have
        // one.
        QVERIFY(!original.value("number", std::string()).empty());
        auto changed = original;
        changed["terms"] = "Payment within 15 days";
        // Neither service is edited. The baseline claims the online terms were 60 days while the
        // online side holds the original, so online seems to have changed; the row sent says 15
        // days against an original baseline, so this computer seems to have changed too. Together
        // they make a conflict on terms.
        auto onlineBefore = original;
        onlineBefore["terms"] = "Payment within 60 days";
        // The hash is computed from the altered fields, because the online side checks it against
        // the fields and refuses a row whose hash does not fit.
        const Json row{{"kind", "quote"}, {"id", quote->second["id"]}, {"fields", changed}, {"hash", recordHash(changed)},
                       {"stamp", quote->second["stamp"]}, {"baseline", {{"local", original}, {"online", onlineBefore}}}};
        const auto preview = m_online.merge("/preview", Json{{"entries", Json::array({row})}});
        QCOMPARE(preview.status, 200);
        QCOMPARE(preview.json["reviews"].size(), std::size_t(1));
        const auto review = preview.json["reviews"][0];
        QCOMPARE(review["immutable"], Json(true));
        QCOMPARE(review["fields"][0]["field"], Json("terms"));
        QCOMPARE(review["fields"][0]["conflict"], Json(true));
        // The field is marked as a conflict and still needs no answer, because the record as a
        // whole is immutable. Code reading a preview has to look at both marks.
        QVERIFY(!needsReview(preview.json));

        const Json choice{{quote->first, {{"terms", "local"}}}};
        QCOMPARE(m_online.merge("/apply", Json{{"token", preview.json["token"]}, {"choices", choice}}).status, 400);
        // The refused choice leaves the comparison open, so the same token goes through with no
        // choices. It then changes 0 records, and the quote's hash online is still the one it had.
        const auto applied = m_online.merge("/apply", Json{{"token", preview.json["token"]}, {"choices", Json::object()}});
        QCOMPARE(applied.status, 200);
        QCOMPARE(applied.json["changed"], Json(0));
        QCOMPARE(inventoryOf(m_online, true)[quote->first]["hash"], quote->second["hash"]);
    }

    // Every step that reads or writes against a revision refuses a stale one with 409, so the
    // client compares again.
    void staleRevisionsAreRefused()
    {
        // Both revisions are kept from before the edits below, which makes them stale for the rest
        // of the test.
        const auto localRevision = m_local.get(QStringLiteral("/workspace-version")).json["revision"].get<std::string>();
        const auto onlineRevision = m_online.get(QStringLiteral("/workspace-version")).json["revision"].get<std::string>();
        QCOMPARE(editCustomer(m_local, "cus-0006", Json{{"city", "Bhiwandi"}}), 200);
        // The two edits touch different fields on purpose: later tests sync without a chooser, and
        // a conflict left behind here would fail them.
        QCOMPARE(editCustomer(m_online, "cus-0006", Json{{"notes", "Visits on Mondays"}}), 200);
        const Json items = Json::array({Json{{"kind", "customer"}, {"id", "cus-0006"}}});

        const auto rows = m_local.merge("/rows", Json{{"target", kTarget}, {"revision", localRevision}, {"items", items}});
        QCOMPARE(rows.status, 409);
        QCOMPARE(rows.error(), std::string("Local records changed while syncing."));
        const auto onlineRows = m_online.merge("/download/rows", Json{{"revision", onlineRevision}, {"items", items}});
        QCOMPARE(onlineRows.status, 409);
        QCOMPARE(onlineRows.error(), std::string("Online records changed while downloading."));
        const auto current = m_online.get(QStringLiteral("/workspace-version")).json["revision"];
        // The rows are fetched with the current online revision, so the apply that follows is
        // stale on the local side alone and its refusal can have no other cause.
        const auto fresh = m_online.merge("/download/rows", Json{{"revision", current}, {"items", items}});
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fresh.json["rows"].size(), std::size_t(1));
        const auto apply = m_local.merge("/download/apply",
                                         Json{{"source", kTarget}, {"revision", localRevision}, {"rows", fresh.json["rows"]}});
        QCOMPARE(apply.status, 409);
        // The online row still has the older city. Had the refused apply written it, the local
        // edit would be gone.
        QCOMPARE(fieldOf(m_local, false, "customer:cus-0006", "city"), std::string("Bhiwandi"));
        // Both forms of the finish are tried, the upload's and the download's with its online
        // revision, since each would otherwise record a state that no longer holds.
        QCOMPARE(m_local.merge("/finish", Json{{"target", kTarget}, {"revision", localRevision}}).status, 409);
        const auto finish = m_local.merge(
            "/finish", Json{{"target", kTarget}, {"revision", localRevision}, {"onlineRevision", onlineRevision}});
        QCOMPARE(finish.status, 409);
    }

    void eachRouteAnswersOnItsOwnRoleToItsOwner_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("online");
        // The first list holds the routes of this computer's service, the second those of the
        // online one. A new merge route belongs in one of them, so that its role and its owner
        // check are tested.
        for (const auto* route :
             {"/inventory", "/rows", "/acknowledge", "/finish", "/copy-baselines", "/download/inspect", "/download/apply"})
            QTest::newRow(route) << QString::fromLatin1(route) << false;
        for (const auto* route : {"/inspect", "/preview", "/apply", "/copy-hashes", "/download/inventory", "/download/rows"})
            QTest::newRow(route) << QString::fromLatin1(route) << true;
    }

    void eachRouteAnswersOnItsOwnRoleToItsOwner()
    {
        QFETCH(QString, route);
        QFETCH(bool, online);
        const auto path = QString::fromLatin1(kPrefix) + route;
        const auto& own = online ? m_online : m_local;
        const auto& other = online ? m_local : m_online;
        const auto refused = other.post(path, Json::object());
        // The wrong role answers 404 even to its own owner, so the refusal comes from the role and
        // not from missing rights.
        QCOMPARE(refused.status, 404);
        QVERIFY(!refused.error().empty());
        // The body is empty here as well, yet the answer is 403 and not 400, so who is asking is
        // checked before what was sent.
        const auto staff = own.post(path, Json::object(), own.staff);
        QCOMPARE(staff.status, 403);
        QCOMPARE(staff.error(), std::string("Only the workspace owner may copy, link or bring the workspace in step."));
        // The owner's empty body is read and refused for what it lacks, not for who sent it.
        const bool opensAList = route == QStringLiteral("/download/inventory") || route == QStringLiteral("/copy-hashes");
        // These two list from the start when no cursor is given, so an empty body is a complete
        // request for them.
        QCOMPARE(own.post(path, Json::object()).status, opensAList ? 200 : 400);
    }

    // Sizes are bounded: more than 1000 entries or 100 records a request is refused.
    void requestsAreBounded()
    {
        Json entries = Json::array();
        // 1001 is one more than the limit, the smallest list that has to be refused for its size.
        for (int i = 0; i < 1001; ++i) entries.push_back(Json{{"kind", "customer"}, {"id", "cus-" + std::to_string(i)}, {"hash", ""}});
        QCOMPARE(m_online.merge("/inspect", Json{{"entries", entries}}).status, 400);
        QCOMPARE(m_local.merge("/download/inspect", Json{{"entries", entries}}).status, 400);
        QCOMPARE(m_local.merge("/copy-baselines", Json{{"target", kTarget}, {"entries", entries}}).status, 400);
        // Cuts the list to 100, which is within the size limit, so the refusals that follow are
        // about the content of the entries.
        entries.erase(entries.begin() + 100, entries.end());
        // The copy's hashes are whole SHA-256 texts, of records that travel.
        QCOMPARE(m_local.merge("/copy-baselines", Json{{"target", kTarget}, {"entries", entries}}).status, 400);
        // The hash has the full 64 characters, which leaves the kind as the reason for the
        // refusal: a session is not a record that travels.
        const Json session{{"kind", "session"}, {"id", "s-1"}, {"hash", std::string(64, 'a')}};
        QCOMPARE(m_local.merge("/copy-baselines", Json{{"target", kTarget}, {"entries", Json::array({session})}}).status,
                 400);
        const auto revision = m_local.get(QStringLiteral("/workspace-version")).json["revision"];
        // Exactly 100 items are still accepted, so the limit includes its own value.
        QCOMPARE(m_local.merge("/rows", Json{{"target", kTarget}, {"revision", revision}, {"items", entries}}).status, 200);
        entries.push_back(entries[0]);
        QCOMPARE(m_local.merge("/rows", Json{{"target", kTarget}, {"revision", revision}, {"items", entries}}).status, 400);
    }

    // A row's hash is that of its fields with keys sorted at every level, as any JSON library dumps
    // them: what both services and the hashes they already keep rely on.
    void rowHashesCoverTheSortedFields_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::newRow("nested objects and lists")
            << QStringLiteral("{\"zone\":{\"b\":[{\"y\":2,\"x\":1},[]],\"a\":{}},\"name\":\"Kapoor\",\"tags\":[\"b\",\"a\"]}");
        QTest::newRow("texts with escapes and accents")
            << QStringLiteral("{\"note\":\"Line\\nTab\\t\\\"quoted\\\" \\\\ back\",\"city\":\"Bhadohī – कानपुर\",\"e\":\"\\u0001\"}");
        // The large number is the greatest 64-bit unsigned integer. Read as a floating-point
        // number it would lose its last digits and hash differently, so it must be kept as an
        // integer.
        QTest::newRow("numbers")
            << QStringLiteral("{\"rate\":-12.5,\"big\":18446744073709551615,\"tiny\":1e-7,\"n\":0,\"f\":0.1}");
        // Keys are ordered by their bytes, so capitals come before small letters and a shorter key
        // before a longer one starting with it: the empty key, B, a, ab, b.
        QTest::newRow("keys differing in case and length") << QStringLiteral("{\"b\":1,\"B\":2,\"ab\":3,\"a\":4,\"\":5}");
        QTest::newRow("plain values") << QStringLiteral("{\"t\":true,\"f\":false,\"z\":null}");
    }

    void rowHashesCoverTheSortedFields()
    {
        QFETCH(QString, fields);
        const Json parsed = Json::parse(fields.toStdString());
        // The two rows sent below are alike but for the hash, so the different answers can come
        // from nothing else.
        const auto row = [&parsed](const std::string& hash) {
            return Json{{"kind", "customer"}, {"id", "cus-hashed"}, {"fields", parsed}, {"hash", hash}, {"stamp", ""}};
        };
        const auto sent = m_online.merge("/preview", Json{{"entries", Json::array({row(recordHash(parsed))})}});
        QVERIFY2(sent.status == 200, sent.body.constData());
        // Hashes the fields in the order they were written. Every data row must therefore list its
        // keys out of order, or both hashes would be equal and the refusal expected here would not
        // come.
        const auto unsorted = QCryptographicHash::hash(QByteArray::fromStdString(parsed.dump()), QCryptographicHash::Sha256);
        QCOMPARE(m_online.merge("/preview", Json{{"entries", Json::array({row(unsorted.toHex().toStdString())})}}).status,
                 400);
    }

    // A baseline leaves a record out of the local inventory only while the record is the one its
    // hash was taken from and both sides held the same: a baseline sent with another hash, or one
    // whose sides differ, keeps the record listed.
    void baselinesLeaveOutOnlySettledRecords_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("ownHash");
        QTest::addColumn<bool>("agreed");
        QTest::newRow("its own hash, both sides the same") << QStringLiteral("cus-0030") << true << true;
        QTest::newRow("another hash") << QStringLiteral("cus-0031") << false << true;
        QTest::newRow("the sides differ") << QStringLiteral("cus-0032") << true << false;
    }

    void baselinesLeaveOutOnlySettledRecords()
    {
        QFETCH(QString, customer);
        QFETCH(bool, ownHash);
        QFETCH(bool, agreed);
        const auto id = customer.toStdString();
        // The edit makes the record differ from any baseline kept for it, so it is listed before
        // the new baseline is sent.
        QCOMPARE(editCustomer(m_local, id, Json{{"notes", "Visit the Surat shop"}}), 200);
        const auto record = localRecordsOf(m_local)["customer:" + id];
        QVERIFY(record.is_object());
        // Counted and not assumed to be 1, because earlier tests left other edited records listed.
        // The check at the end is about the difference of one.
        const auto listed = listedLocally(m_local);
        Json online = record["fields"];
        if (!agreed) online["notes"] = "Visit the Ludhiana shop";
        const Json baseline{{"kind", "customer"},
                            {"id", id},
                            {"stamp", record["stamp"]},
                            {"hash", ownHash ? record["hash"] : Json(std::string(64, '0'))},
                            {"local", record["fields"]},
                            {"online", online}};
        expectOk(m_local.merge("/acknowledge", Json{{"target", kTarget}, {"revision", "1"}, {"baselines", Json::array({baseline})}}),
                 "acknowledge");
        // The record leaves the list when the hash is its own and both sides agree, so the count
        // drops by one in the first data row and stays as it was in the other two.
        QCOMPARE(listedLocally(m_local), ownHash && agreed ? listed - 1 : listed);
    }

    void uploadedRecordsComeBackOnlyToOthers_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("sameSignIn");
        QTest::addColumn<bool>("editedSince");
        QTest::addColumn<bool>("listed");
        QTest::newRow("the sign-in that uploaded it") << QStringLiteral("cus-0045") << true << false << false;
        QTest::newRow("another sign-in of the owner") << QStringLiteral("cus-0046") << false << false << true;
        QTest::newRow("edited online after the upload") << QStringLiteral("cus-0047") << true << true << true;
    }

    // A record the upload wrote online as this computer sent it is left out of the same sign-in's
    // download since the revision it took in, while it stays as written; anyone else is given it.
    void uploadedRecordsComeBackOnlyToOthers()
    {
        QFETCH(QString, customer);
        QFETCH(bool, sameSignIn);
        QFETCH(bool, editedSince);
        const auto id = customer.toStdString();
        QFETCH(bool, listed);
        // Brings both sides in step first, so the revision read from the link stands for
        // everything online before this test's edit.
        auto settled = sync();
        const auto failure = settled.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto since = m_local.get(QStringLiteral("/workspace-transfer/link")).json["onlineRevision"];
        QVERIFY(since.is_string());
        QCOMPARE(editCustomer(m_local, id, Json{{"city", "Tiruppur"}}), 200);
        auto upload = sync();
        try {
            // Runs the upload alone. The download would take in the new online state and finish
            // with it, and there would be nothing left to ask about since the earlier revision.
            upload.upload();
        } catch (const StepFailed& failed) {
            QFAIL(failed.what());
        }
        QCOMPARE(upload.changed, 1);
        if (editedSince) QCOMPARE(editCustomer(m_online, id, Json{{"notes", "Pays by RTGS"}}), 200);
        // Signing in again as the same owner gives a different session, so the second case shows
        // that the sign-in decides and not the person.
        const auto cookie = sameSignIn
                                ? m_online.owner
                                : signInAt(m_online.service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword))
                                      .sessionCookie();
        std::set<std::string> keys;
        Json cursor;
        // The page limit is there to end the loop if the cursor should fail to reach the last
        // page; the check below then fails and the test does not hang.
        for (int page = 0; page < 1000; ++page) {
            const auto answer = expectOk(m_online.merge("/download/inventory", Json{{"after", cursor}, {"since", since}}, cookie),
                                         "download inventory");
            for (const auto& entry : answer["entries"]) keys.insert(keyOf(entry));
            if (answer["done"] == true) break;
            cursor = answer["after"];
        }
        QCOMPARE(keys.contains("customer:" + id), listed);
        // A full sync afterwards leaves the customer equal on both sides, whichever case ran, so
        // the next data row and the next test start clean.
        auto rest = sync();
        const auto restFailure = rest.run();
        QVERIFY2(restFailure.isEmpty(), qPrintable(restFailure));
        QCOMPARE(recordAt(m_local, false, "customer", id)["hash"], recordAt(m_online, true, "customer", id)["hash"]);
    }

    // The download inventory lists what was written online since the revision this computer took
    // in; without one, or with one from before the online side followed its writes, everything.
    void downloadListsWhatChangedSince()
    {
        // Collects the keys over all pages, with the same "since" sent for each page. A null value
        // is sent like an omitted one and asks for the whole list.
        const auto keysSince = [this](const Json& since) {
            std::set<std::string> keys;
            Json cursor;
            for (int page = 0; page < 1000; ++page) {
                const auto answer = expectOk(m_online.merge("/download/inventory", Json{{"after", cursor}, {"since", since}}),
                                             "download inventory");
                for (const auto& entry : answer["entries"]) keys.insert(keyOf(entry));
                if (answer["done"] == true) break;
                cursor = answer["after"];
            }
            return keys;
        };
        auto settled = sync();
        const auto failure = settled.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto since = m_local.get(QStringLiteral("/workspace-transfer/link")).json["onlineRevision"];
        QVERIFY(since.is_string());
        const auto everything = keysSince(Json());
        QCOMPARE(everything.size(), inventoryOf(m_online, true).size());
        // Revision "0" lies before the online side began following its writes. It can't tell what
        // changed since then, so it must list everything and not an empty or partial list.
        QCOMPARE(keysSince(Json("0")), everything);

        QCOMPARE(editCustomer(m_online, "cus-0040", Json{{"notes", "Sends Tiruppur cotton samples"}}), 200);
        const auto changed = keysSince(since);
        QVERIFY(changed.contains("customer:cus-0040"));
        // An upper bound is enough here: the customer's own key is checked above, and fewer than
        // 10 keys shows that the list is not the whole workspace.
        QVERIFY2(changed.size() < 10, "only what was written since is listed");
        auto after = sync();
        const auto afterFailure = after.run();
        QVERIFY2(afterFailure.isEmpty(), qPrintable(afterFailure));
        QCOMPARE(fieldOf(m_local, false, "customer:cus-0040", "notes"), std::string("Sends Tiruppur cotton samples"));
    }
};

// Supplies a main with a core application and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestServiceMerge)
#include "test_service_merge.moc"
