// The stand-in's catalogue sync over real HTTP on loopback: the write-back queue that orders,
// sale book vouchers and article changes fill, its pending summary, discard and retry; sync runs of
// the bridge's company on the manual clock (stages, the push, pause, resume, cancel, replays,
// waiting for the bridge, scheduled runs) and the rights that guard them all.
#include "support/solid_png.h"
#include "support/stand_in_team.h"

#include <QtTest>
#include <sqlite3.h>

#include <algorithm>
#include <set>

namespace {

// Given to the service as its --delivery-clock in initTestCase. Time then moves when a test posts
// steps through advance(), so a run's progress doesn't depend on how fast the machine is.
constexpr auto kManualClock = "manual";

// Answers -1 for a missing key and for a value that is no number. A field that vanished from an
// answer thus fails a comparison with 0 or a test for more than 0, where a default of 0 could slip
// through.
std::int64_t integerAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<std::int64_t>() : -1;
}

// Only the id is percent-encoded, so a slash or space in it can't split the path. `base` and
// `tail` go in as written and must already be valid URL text.
QString path(const std::string& base, const std::string& id, const char* tail = "")
{
    return QString::fromStdString(base + QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString() + tail);
}

// The summary's item naming `id` as its product or record, null when none does.
Json itemNamed(const Json& items, const std::string& id)
{
    // The first match wins, in the order the service lists the items. A record with two waiting
    // items is therefore seen through the earlier one. The result is a copy, so callers may pass a
    // list out of a temporary summary.
    for (const auto& item : items)
        if (stringAt(item, "productId") == id || stringAt(item, "recordId") == id) return item;
    return nullptr;
}

} // namespace

// All tests share one service and one database, and Qt Test runs the slots in the order they are
// declared, so each test finds the queue and the runs as the earlier ones left them. The check of
// the seeded demo has to come before the tests that discard, retry or push. A test that starts a
// run also finishes or cancels it, because a second start during a user's run is refused with 409.
class TestServiceTallySync : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and dropped in cleanupTestCase, so f() may be used only between the
    // two.
    std::unique_ptr<StandInTeam> m_team;
    // This and the next member hold what the requests pass as their cookie, so a test picks who is
    // asking by choosing the member or f().owner().
    QString m_viewer;   // catalogue.edit, not tally.sync
    QString m_outsider; // neither

    // Read once from the summary's defaultCompanyGuid in initTestCase; runPath() puts it into the
    // route of each run request.
    std::string m_guid; // the bridge's company

    StandInTeam& f() { return *m_team; }
    QString runPath(const char* tail = "") const { return path("/catalogue/sync/", m_guid, tail); }
    // QCOMPARE returns from the function it stands in. A refused step is therefore recorded as a
    // failure here, but the calling test goes on to its next line. The same holds for the other
    // void helpers that check something.
    void advance(int steps)
    {
        QCOMPARE(f().post(QStringLiteral("/whatsapp/simulator"), Json{{"advance", steps}}, f().owner()).status, 200);
    }
    // Null when the service doesn't answer 200, so the caller's next comparison of a status or
    // stage fails instead of this helper. Qt's check macros can't be used here, since they leave
    // with a plain return and this method returns a value.
    Json run()
    {
        auto answer = f().get(runPath(), f().owner());
        return answer.status == 200 ? answer.json["run"] : Json();
    }
    // Hands back the whole answer unchecked, because some callers expect a refusal. The defaults
    // ask for a delta run that pushes the queue and reads vouchers. Each new run needs its own
    // `requestId`: a repeated one gets the answer of the run it started first.
    HttpAnswer start(const std::string& requestId, const char* mode = "stock", const char* companyName = "Shree Ganesh Textiles 2026-27")
    {
        const Json body{{"requestId", requestId}, {"companyName", companyName}, {"mode", mode},
                        {"full", false}, {"delta", true}, {"pushOutbound", true}, {"syncVouchers", true}};
        return f().post(runPath(), body, f().owner());
    }
    // Returns the answer unchecked as well: a cancelled run answers "pause" with 409, and an
    // unknown action gets 400.
    HttpAnswer control(const char* action) { return f().post(runPath("/control"), Json{{"action", action}}, f().owner()); }
    // The bridge as Nabru Bridge would report it: in contact or not.
    void bridgeOnline(bool online)
    {
        // Writes the bridge's document directly in the service's database. json(?1) turns the
        // bound text into a JSON boolean; without it json_set would store the string "true".
        QVERIFY(changeStandInDatabase(f().service().dataRoot(),
                                      "UPDATE documents SET body = json_set(body, '$.online', json(?1)) "
                                      "WHERE kind = 'tally_bridge' AND id = 'bridge'",
                                      {online ? QStringLiteral("true") : QStringLiteral("false")}));
    }
    // Whether the customer of `orderId` is a ledger in Tally: imported from there (its group) or not.
    void partyInTally(const std::string& orderId, bool known)
    {
        // The order names its customer by `leadId`, and it is the customer's document that
        // changes. The setting therefore holds for all orders of that customer: called for two
        // orders of one party, the later call would win.
        auto order = f().get(path("/order-forms/", orderId), f().owner()).json;
        // The aliases are emptied in both cases, so the two calls differ in the group alone.
        QVERIFY(changeStandInDatabase(f().service().dataRoot(),
                                      "UPDATE documents SET body = json_set(body, '$.tallyGroup', ?2, '$.tallyAliases', "
                                      "json('[]')) WHERE kind = 'customer' AND id = ?1",
                                      {QString::fromStdString(stringAt(order, "leadId")),
                                       known ? QStringLiteral("Surat Retailers") : QString()}));
    }
    // Moves the clock a step at a time until the run is no longer active; the stages it went through.
    std::vector<std::string> runToTheEnd(int mostSteps = 60)
    {
        // Repeated readings of one stage are folded together: pushing, pushing, stock, done gives
        // pushing, stock, done.
        std::vector<std::string> stages;
        // A paused run counts as active, so without a resume it would use up all the steps.
        // `mostSteps` keeps a run that never ends from hanging the test.
        for (int step = 0; step < mostSteps; ++step) {
            auto now = run();
            const auto stage = stringAt(now, "stage");
            // The stage is noted before the status is looked at, so the stage in which the run
            // ended is in the result too.
            if (stages.empty() || stages.back() != stage) stages.push_back(stage);
            const auto status = stringAt(now, "status");
            if (status != "running" && status != "waiting" && status != "paused") return stages;
            advance(1);
        }
        // Reached when the steps ran out with the run still active. Nothing is reported here, so
        // callers have to check the last stage or the run's status themselves.
        return stages;
    }
    // Null when the cookie's owner is refused or the request fails; lookups in it then find
    // nothing.
    Json summary(const QString& cookie)
    {
        auto answer = f().get(QStringLiteral("/catalogue/sync/pending-summary"), cookie);
        return answer.status == 200 ? answer.json : Json();
    }
    Json summary() { return summary(f().owner()); }
    // The article as the catalogue lists it to the owner.
    Json article(const std::string& id, const std::string& name)
    {
        // The list comes in pages, so the name narrows it until the article is on the first one.
        // The id then decides, since several articles may match the same search.
        auto page = f().get(QStringLiteral("/catalogue/items?paged=true&page=0&q=") +
                                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(name))),
                                  f().owner());
        for (const auto& item : page.json["items"])
            if (stringAt(item, "id") == id) return item;
        // An empty object means that the article wasn't on the first page of the search, and a
        // comparison of one of its fields then fails in the caller.
        return Json::object();
    }
    // An accepted order form of the owner's, staged for Tally.
    std::string stagedOrder(const Json& body = Json::object(), const std::vector<std::string>& besides = {})
    {
        // The statuses go straight into the query string, which is why the space in the second is
        // already written as %20.
        for (const auto* status : {"Accepted", "Partially%20dispatched", "Fulfilled"}) {
            auto list = f().get(QStringLiteral("/order-forms?q=&page=0&status=") + QLatin1String(status), f().owner());
            for (const auto& order : list.json["items"]) {
                const auto id = stringAt(order, "id");
                // An order that already has a sync state is passed over, whether it waits, is
                // synced or was sent back. Two calls in a row therefore give two different orders.
                if (order.value("tallyVoucherSync", Json()).is_object()) continue;
                // An order of another party than those of `besides`.
                const auto party = stringAt(order, "leadId");
                // The parties are compared by `leadId`. deltaRunPushesTheQueue needs orders of
                // different parties, because partyInTally() changes the customer and would
                // otherwise flip both orders at once.
                if (std::any_of(besides.begin(), besides.end(), [&](const std::string& other) {
                        return stringAt(f().get(path("/order-forms/", other), f().owner()).json, "leadId") == party;
                    }))
                    continue;
                // An order the service won't stage is no failure; the search goes on with the next
                // one. `body` can name the voucher type the order is to be booked under.
                if (f().post(path("/order-forms/", id, "/sync-tally"), body, f().owner()).status == 200) return id;
            }
        }
        // Empty when no order on the first page of the three lists would do. Callers check for
        // that, so that a lack of demo orders shows up as such.
        return {};
    }

private slots:
    void initTestCase()
    {
        // The clock can be set only here, as a start option of the service. A failed check in
        // initTestCase makes Qt Test skip all the tests, so none runs against a service that
        // didn't come up.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QString::fromLatin1(kManualClock)});
        QVERIFY2(f().ready(), qPrintable(f().failure()));
        m_viewer = f().teammate(QStringLiteral("Kavita Joshi"), QStringLiteral("kavita@kesarbagh.example"),
                                Json{{"catalogue.edit", true}});
        m_outsider = f().teammate(QStringLiteral("Deepak Nair"), QStringLiteral("deepak@kesarbagh.example"), Json::object());
        QVERIFY(!m_viewer.isEmpty() && !m_outsider.isEmpty());
        // The company comes from the service's own summary, so the tests follow the demo data
        // instead of fixing a GUID.
        m_guid = stringAt(summary(), "defaultCompanyGuid");
        QVERIFY(!m_guid.empty());
    }

    // The demo as seeded: write-backs of every kind wait, and Tally sent back exactly two, each
    // saying why: a voucher whose party is no ledger of the company, and one article edit. The
    // last run's receipt names the same two.
    void demoHoldsTwoAttentionItems()
    {
        // Needs the queue untouched: retryStagesAttentionAgain and discardOneItem both take items
        // off the attention list, and a run would add its own.
        auto answer = summary();
        QCOMPARE(integerAt(answer, "attentionCount"), std::int64_t(2));
        const auto& attention = answer["attentionItems"];
        QCOMPARE(attention.size(), std::size_t(2));
        // Together with the size of 2 checked above, the set shows that there is exactly one item
        // of each kind.
        std::set<std::string> kinds;
        for (const auto& item : attention) kinds.insert(stringAt(item, "kind"));
        QCOMPARE(kinds, (std::set<std::string>{"sale-book", "edit"}));
        const auto company = stringAt(answer, "defaultCompanyName");
        // The voucher's message is compared word for word, built from the item's own party and the
        // company's name. For the edit it is enough that the message names the company.
        for (const auto& item : attention) {
            const auto message = stringAt(item, "message");
            if (item["kind"] == "sale-book")
                QVERIFY2(message == "The party \"" + stringAt(item, "company") + "\" is not a ledger in " + company +
                                        ". Create it in Tally or import parties, then retry.",
                         message.c_str());
            else QVERIFY2(message.find(company) != std::string::npos, message.c_str());
        }
        // The other kinds may be staged as well; the test asks only that these four are among
        // them.
        std::set<std::string> staged;
        for (const auto& item : answer["stagedItems"]) staged.insert(stringAt(item, "kind"));
        for (const auto* kind : {"edit", "quantity", "sales-order", "sale-book"}) QVERIFY2(staged.count(kind), kind);
        const auto& last = answer["lastCompletedRun"];
        QCOMPARE(integerAt(last["counts"], "pushFailed"), std::int64_t(2));
        QCOMPARE(last["warnings"].size(), std::size_t(2));
        // A warning of the receipt begins with the item's name and a colon. With the two sizes
        // equal, finding one for each item ties the receipt to the attention list.
        for (const auto& item : attention)
            QVERIFY2(std::any_of(last["warnings"].begin(), last["warnings"].end(),
                                 [&](const Json& warning) {
                                     return warning.is_string() &&
                                            warning.get<std::string>().starts_with(stringAt(item, "name") + ": ");
                                 }),
                     last["warnings"].dump().c_str());
    }

    // Every key the sync bar reads, and each kind of item where it waits: a staged order form,
    // the demo's queued vouchers and article changes, the vouchers Tally sent back.
    void summaryListsWhatWaits()
    {
        // Stages an order of its own, so that there is a queue item whose order form is known and
        // can be compared field by field.
        const auto orderId = stagedOrder();
        QVERIFY(!orderId.empty());
        auto order = f().get(path("/order-forms/", orderId), f().owner()).json;
        auto answer = summary();
        for (const auto* key : {"bridgePaired", "bridgeReady", "bridgeRecentlySeen", "bridgeVersion", "deltaSupported",
                                "defaultCompanyName", "defaultCompanyGuid", "totalStaged", "attentionCount", "autoSync",
                                "photosEnabled", "activeRun", "lastCompletedRun", "lastSyncedAt", "stagedItems",
                                "attentionItems"})
            QVERIFY2(answer.contains(key), key);
        // The totals are counted against the lists they announce, so a list that is cut short
        // while the total counts everything would fail here.
        QCOMPARE(integerAt(answer, "totalStaged"), std::int64_t(answer["stagedItems"].size()));
        QCOMPARE(integerAt(answer, "attentionCount"), std::int64_t(answer["attentionItems"].size()));

        auto staged = itemNamed(answer["stagedItems"], orderId);
        // On failure the list is printed, cut to 400 characters to keep the log readable.
        QVERIFY2(staged.is_object(), answer.value("stagedItems", Json()).dump().substr(0, 400).c_str());
        QCOMPARE(stringAt(staged, "kind"), std::string("sales-order"));
        QCOMPARE(stringAt(staged, "name"), stringAt(order, "number"));
        QCOMPARE(integerAt(staged, "lineCount"), std::int64_t(order["lines"].size()));
        QCOMPARE(stringAt(staged, "company"), stringAt(order, "company"));

        // The vouchers waiting in the Sale book list are the ones the queue holds.
        std::int64_t waiting = 0;
        // The Sale book list filters by one status at a time, so the totals of both are added up:
        // 3 staged and 2 queued make 5 waiting. An answer without a total would add -1 and spoil
        // the comparison below.
        for (const auto* status : {"staged", "queued"})
            waiting += integerAt(f().get(QStringLiteral("/sale-books?page=0&syncStatus=") + QLatin1String(status),
                                         f().owner()).json, "total");
        const auto kinds = [](const Json& items, const char* kind) {
            return std::count_if(items.begin(), items.end(), [&](const Json& item) { return item["kind"] == kind; });
        };
        // Without this check, an empty demo would pass the comparison below with 0 on both sides.
        QVERIFY(waiting > 0);
        QCOMPARE(std::int64_t(kinds(answer["stagedItems"], "sale-book")), waiting);
        for (const auto& item : answer["stagedItems"]) {
            // An edit carries both the changed fields and their earlier values; a change of
            // quantity carries an adjustment instead.
            if (item["kind"] == "edit") QVERIFY(item["fields"].is_object() && item["before"].is_object());
            if (item["kind"] == "quantity") QVERIFY(item["adjustment"].contains("quantity"));
        }
        QVERIFY(kinds(answer["stagedItems"], "edit") > 0);
        const auto returned = kinds(answer["attentionItems"], "sale-book");
        QVERIFY(returned > 0);
        for (const auto& item : answer["attentionItems"]) {
            QVERIFY(!stringAt(item, "message").empty());
            // value() with a null default lets a missing `canRetry` fail the comparison instead of
            // throwing.
            QCOMPARE(item.value("canRetry", Json()), Json(true));
        }
    }

    // A colour photo saved for the next run, and its removal from the drive, wait as photo changes
    // with their label and file, not as edits of the article.
    void photoChangesWaitAsPhotos()
    {
        // itemNamed() returns the first item of an article, so the checks below need an article
        // with no other change listed ahead of the photo.
        const std::string article = "itm-0003";
        const QString photos = QString::fromStdString("/catalogue/items/" + article + "/photos");
        // `deferSync` leaves the photo on the queue, where the next summary must show it. The file
        // is a small PNG made on the spot and sent as base64 inside the JSON body.
        const Json body{{"data", solidPng(Qt::magenta).toBase64().toStdString()},
                        {"filename", "rani-pink.png"},
                        {"label", "Rani pink"},
                        {"deferSync", true}};
        const auto added = f().post(photos, body, f().owner());
        QVERIFY2(added.status == 200, added.body.constData());
        auto saved = itemNamed(summary()["stagedItems"], article);
        QCOMPARE(stringAt(saved, "kind"), std::string("photo-save"));
        QCOMPARE(stringAt(saved, "label"), std::string("Rani pink"));
        QCOMPARE(stringAt(saved, "filename"), std::string("rani-pink.png"));

        // The answer to the upload isn't used for the id; the photo is looked up by its label in
        // the article's list, which also gives the version the removal has to send.
        Json entry;
        const Json listed = f().get(photos, f().owner()).json;
        for (const auto& photo : listed.value("photos", Json::array()))
            if (photo.value("label", Json()) == Json("Rani pink")) entry = photo;
        QVERIFY2(entry.is_object(), listed.dump().c_str());
        // The removal sends the version just read, the confirmation and the wish to delete the
        // file from the drive too. With `deferSync` it waits on the queue like the upload did.
        const auto removed = f().send(photos + QLatin1Char('/') + QString::fromStdString(stringAt(entry, "id")), "DELETE",
                                      Json{{"version", entry["version"]}, {"confirmed", true},
                                           {"deleteFromDrive", true}, {"deferSync", true}},
                                      f().owner());
        QVERIFY2(removed.status == 200, removed.body.constData());
        // The first item found for the article must now be the deletion, so the save it undoes may
        // no longer stand ahead of it.
        auto deleted = itemNamed(summary()["stagedItems"], article);
        QCOMPARE(stringAt(deleted, "kind"), std::string("photo-delete"));
        QCOMPARE(stringAt(deleted, "label"), std::string("Rani pink"));
    }

    // One item off the queue by its id, as the queue dialog's close marks ask, and what becomes of
    // its record.
    void discardOneItem_data()
    {
        // The rows share one queue and each takes one item off it. The last row uses up the
        // returned voucher of the demo, so it can't come before demoHoldsTwoAttentionItems.
        QTest::addColumn<QString>("source"); // "order", "voucher", "article"
        QTest::addColumn<bool>("attention");
        QTest::newRow("a staged order form") << "order" << false;
        QTest::newRow("a staged voucher") << "voucher" << false;
        QTest::newRow("a staged article edit") << "article" << false;
        QTest::newRow("a voucher Tally sent back") << "voucher" << true;
    }
    void discardOneItem()
    {
        QFETCH(QString, source);
        QFETCH(bool, attention);
        // The order row stages a form first and doesn't rely on one being left; the other rows
        // take what the demo queued.
        if (source == QLatin1String("order")) QVERIFY(!stagedOrder().empty());
        auto before = summary();
        // A reference into `before`, which therefore has to live until the last comparison of the
        // sizes below.
        const auto& list = before[attention ? "attentionItems" : "stagedItems"];
        const char* kind = source == QLatin1String("order") ? "sales-order" : source == QLatin1String("voucher") ? "sale-book" : "edit";
        const auto it = std::find_if(list.begin(), list.end(), [&](const Json& item) { return item["kind"] == kind; });
        QVERIFY2(it != list.end(), kind);
        auto item = *it;
        // Articles are known to the queue by `productId`, order forms and vouchers by `recordId`.
        const auto id = stringAt(item, source == QLatin1String("article") ? "productId" : "recordId");
        // A returned item is discarded under the kind "attention", not under its own kind, which
        // is how the request says which of the two lists is meant.
        Json body{{"kind", attention ? std::string("attention") : stringAt(item, "kind")}};
        // Only the ids the item really carries are sent back, the same way for each source.
        if (item.contains("productId")) body["productId"] = item["productId"];
        if (item.contains("recordId")) body["recordId"] = item["recordId"];

        // Staff who may read the queue may not empty it.
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, m_viewer).status, 403);
        // Comes after the refused try on purpose: had the viewer's request taken the item after
        // all, this one would answer 0 instead of 1.
        auto answer = f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, f().owner());
        QCOMPARE(answer.status, 200);
        QCOMPARE(integerAt(answer.json, "discarded"), std::int64_t(1));
        auto after = summary();
        // The item must be gone from both lists, so a discard that merely moved it from one to the
        // other fails. The comparison of sizes below then shows that no other item went with it.
        QVERIFY(itemNamed(after["stagedItems"], id).is_null());
        QVERIFY(itemNamed(after["attentionItems"], id).is_null());
        QCOMPARE(after["stagedItems"].size() + after["attentionItems"].size(),
                 before["stagedItems"].size() + before["attentionItems"].size() - 1);

        // The order form loses its sync state altogether, which also makes it available to
        // stagedOrder() again. A voucher goes back to "local", and an article keeps the mark
        // "cancelled".
        if (source == QLatin1String("order"))
            QVERIFY(f().get(path("/order-forms/", id), f().owner()).json.value("tallyVoucherSync", Json()).is_null());
        if (source == QLatin1String("voucher"))
            QCOMPARE(stringAt(f().get(path("/sale-books/", id), f().owner()).json["voucher"]["tallySync"], "status"),
                     std::string("local"));
        if (source == QLatin1String("article"))
            QCOMPARE(stringAt(article(id, stringAt(item, "name"))["tallyWrite"], "status"), std::string("cancelled"));
        // Asked again, nothing more is taken.
        QCOMPARE(integerAt(f().post(QStringLiteral("/catalogue/sync/discard-staged"), body, f().owner()).json, "discarded"),
                 std::int64_t(0));
    }

    // An attention item retried goes back among the staged ones; without ids every one does.
    void retryStagesAttentionAgain()
    {
        // The demo starts with two attention items and discardOneItem takes the voucher, so in a
        // full run of the tests the edit is left for this one.
        auto before = summary();
        QVERIFY(!before["attentionItems"].empty());
        auto first = before["attentionItems"][0];
        const auto id = stringAt(first, first.contains("productId") ? "productId" : "recordId");
        Json body = Json::object();
        // The same body serves an item with either id; a key the item lacks is left out rather
        // than sent as null.
        for (const auto* key : {"productId", "recordId"})
            if (first.contains(key)) body[key] = first[key];
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/retry-attention"), body, m_viewer).status, 403);
        auto retried = f().post(QStringLiteral("/catalogue/sync/retry-attention"), body, f().owner());
        QCOMPARE(retried.status, 200);
        // One id must retry one item. The refused request of the viewer comes first, so had it
        // worked, nothing would be left to count here.
        QCOMPARE(integerAt(retried.json, "retried"), std::int64_t(1));
        auto after = summary();
        QVERIFY(itemNamed(after["attentionItems"], id).is_null());
        // The item keeps its kind on the way back: an edit is staged as an edit, not as
        // "attention".
        QCOMPARE(stringAt(itemNamed(after["stagedItems"], id), "kind"), stringAt(first, "kind"));

        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/retry-attention"), Json::object(), f().owner()).status, 200);
        QCOMPARE(integerAt(summary(), "attentionCount"), std::int64_t(0));
        // The audit is searched as plain text. The entry for discarding stems from discardOneItem,
        // so the second check below relies on that test having run before.
        const auto audit = f().get(QStringLiteral("/audit"), f().owner()).body;
        QVERIFY(audit.contains("tally.attention_retried"));
        QVERIFY(audit.contains("tally.staged_discarded"));
    }

    // What the queue's routes refuse before they change anything.
    void refusesWhatWillNotDo_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("discard without a kind") << "discard-staged" << QByteArray("{}") << 400;
        QTest::newRow("discard one without its id") << "discard-staged" << QByteArray(R"({"kind":"edit"})") << 400;
        QTest::newRow("discard with a numeric id") << "discard-staged" << QByteArray(R"({"kind":"edit","productId":7})") << 400;
        // The id is 400 characters long, well-formed in every other way, so its length is the
        // reason for the refusal.
        QTest::newRow("discard with a long id")
            << "discard-staged" << QByteArray(R"({"kind":"edit","productId":")" + QByteArray(400, 'x') + R"("})") << 400;
        QTest::newRow("discard not an object") << "discard-staged" << QByteArray("[]") << 400;
        QTest::newRow("retry with a numeric id") << "retry-attention" << QByteArray(R"({"recordId":[1]})") << 400;
    }
    void refusesWhatWillNotDo()
    {
        // Each row's bytes go out as they stand through sendRequest(), so the service's own checks
        // of the body are what answers.
        QFETCH(QString, route);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        auto before = summary();
        auto answer = sendRequest(f().service().apiBase() + QStringLiteral("/catalogue/sync/") + route, "POST", body,
                                        f().owner());
        QVERIFY2(answer.status == status, answer.body.constData());
        // The count of staged items before and after shows that a refused request took nothing off
        // the queue and staged nothing.
        QCOMPARE(integerAt(summary(), "totalStaged"), integerAt(before, "totalStaged"));
    }

    // Who reads the queue: the owner, tally.sync or catalogue.edit; a teammate with neither is refused.
    void summaryNeedsTheRights()
    {
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), m_outsider).status, 403);
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), m_viewer).status, 200);
        // Without a session the answer is 401; a teammate who is signed in but lacks the right
        // gets 403.
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), QString()).status, 401);
        // Were this request honoured, it would empty the queue, and the later tests would miss
        // their items.
        QCOMPARE(f().post(QStringLiteral("/catalogue/sync/discard-staged"), Json{{"kind", "all"}}, m_outsider).status, 403);
    }

    // A delta run on the manual clock: each stage in its order, an estimate that falls, the staged
    // order forms pushed (the one whose party and book Tally holds synced with Tally's voucher
    // number, the others back for attention), and the receipt of the run as the last completed one.
    void deltaRunPushesTheQueue()
    {
        // The three orders differ in one respect each: the first has party and voucher type in
        // Tally, the second lacks the party, the third the voucher type. Each refusal therefore
        // has a single cause.
        const Json book{{"tallyVoucherType", "Sales Order"}};
        const auto known = stagedOrder(book);
        // `besides` keeps the three orders on three parties. With a shared one, the later calls of
        // partyInTally() would undo the earlier.
        const auto unknown = stagedOrder(book, {known});
        const auto otherBook = stagedOrder(Json{{"tallyVoucherType", "Sales Order - Export"}}, {known, unknown});
        QVERIFY(!known.empty() && !unknown.empty() && !otherBook.empty());
        partyInTally(known, true);
        partyInTally(unknown, false);
        partyInTally(otherBook, true);
        // Taken after the orders are staged and before the start, so that its count can be held
        // against the run's `outboundTotal`.
        auto before = summary();
        auto staged = before["stagedItems"].size();
        QVERIFY(before["activeRun"].is_null());

        auto started = start("req-delta-1");
        QVERIFY2(started.status == 200, started.body.constData());
        QCOMPARE(stringAt(started.json["run"], "status"), std::string("running"));
        QCOMPARE(integerAt(started.json["run"], "outboundTotal"), std::int64_t(staged));
        QCOMPARE(stringAt(summary()["activeRun"], "requestId"), std::string("req-delta-1"));
        // Begins with the stage from the start's own answer, since a short first stage might be
        // over by the next reading.
        std::vector<std::string> stages{stringAt(started.json["run"], "stage")};
        std::int64_t eta = 0;
        // These two steps are taken one by one to compare the estimates: the first only has to be
        // above 0, the second also below the first.
        for (int step = 0; step < 2; ++step) {
            advance(1);
            auto now = run();
            if (stages.back() != stringAt(now, "stage")) stages.push_back(stringAt(now, "stage"));
            QVERIFY(integerAt(now, "etaSeconds") > 0);
            if (step == 1) QVERIFY(integerAt(now, "etaSeconds") < eta);
            eta = integerAt(now, "etaSeconds");
        }
        // runToTheEnd() reads the present stage again before it moves on, so its first entry may
        // repeat the last one here and is dropped.
        for (const auto& stage : runToTheEnd())
            if (stages.back() != stage) stages.push_back(stage);
        // The push comes first, before anything is read from Tally. There is no "parties" stage in
        // this list; runCountsWhatItRead switches party sync on and then expects it once.
        const std::vector<std::string> order{"pushing", "companies", "voucher-types", "godowns", "sales-ledgers", "state",
                                             "stock", "balances", "vouchers", "done"};
        QVERIFY2(stages == order, Json(stages).dump().c_str());
        auto done = run();
        QCOMPARE(stringAt(done, "status"), std::string("completed"));
        // Only lower bounds, because the run also pushes what the demo and the earlier tests left
        // on the queue.
        QVERIFY(integerAt(done["counts"], "pushed") >= 1);
        QVERIFY(integerAt(done["counts"], "pushFailed") >= 1);
        QVERIFY(integerAt(done["counts"], "saleOrdersSynced") >= 1);
        QVERIFY(integerAt(done, "finishedAt") > 0);

        // The result is written to the order form as well as to the run: its sync state holds the
        // voucher number that the order got.
        auto pushed = f().get(path("/order-forms/", known), f().owner()).json["tallyVoucherSync"];
        QCOMPARE(stringAt(pushed, "status"), std::string("synced"));
        QVERIFY(stringAt(pushed, "voucherNumber").starts_with("TS/"));
        QCOMPARE(stringAt(f().get(path("/order-forms/", unknown), f().owner()).json["tallyVoucherSync"], "status"),
                 std::string("failed"));
        auto after = summary();
        QVERIFY(after["activeRun"].is_null());
        QCOMPARE(stringAt(after["lastCompletedRun"], "requestId"), std::string("req-delta-1"));
        // Neither the synced order nor the refused one may still be staged; the refused one now
        // stands on the attention list, with its reason.
        QVERIFY(itemNamed(after["stagedItems"], known).is_null());
        QVERIFY(itemNamed(after["stagedItems"], unknown).is_null());
        auto refused = itemNamed(after["attentionItems"], unknown);
        QVERIFY2(stringAt(refused, "message").find("is not a ledger") != std::string::npos, refused.dump().c_str());
        auto noBook = itemNamed(after["attentionItems"], otherBook);
        QVERIFY2(stringAt(noBook, "message").find("has no voucher type \"Sales Order - Export\"") != std::string::npos,
                 noBook.dump().c_str());
        // The time of the last sync is the end of this run, not its start.
        QCOMPARE(integerAt(after, "lastSyncedAt"), integerAt(done, "finishedAt"));
    }

    // A start sent again with its requestId answers the run it started; another start meanwhile is refused.
    void startReplaysByRequestId()
    {
        // The run is of the company the path names, whatever name the body gives.
        auto first = start("req-replay-1", "stock", "Some Other Company");
        QCOMPARE(first.status, 200);
        QCOMPARE(stringAt(first.json["run"], "companyName"), stringAt(summary(), "defaultCompanyName"));
        // Moves the run on, so that its present state may differ from the one in the first answer.
        advance(2);
        auto again = start("req-replay-1", "stock", "Some Other Company");
        QCOMPARE(again.status, 200);
        // Compared as whole text: the repeat must bring the first answer again, not a fresh report
        // of the run after two more steps.
        QCOMPARE(again.json.dump(), first.json.dump());
        QCOMPARE(stringAt(run(), "requestId"), std::string("req-replay-1"));
        QVERIFY(integerAt(run()["counts"], "pushed") >= 0);
        // A new `requestId` during a user's run is a second start, and is refused with 409. The
        // run in progress must still be the first one.
        auto other = start("req-replay-2");
        QCOMPARE(other.status, 409);
        QCOMPARE(stringAt(run(), "requestId"), std::string("req-replay-1"));
        // Frees the company for the next test, whose start would otherwise be refused.
        QCOMPARE(control("cancel").status, 200);
    }

    // Pause holds the run where it is, resume goes on from there, cancel ends it without making it
    // the last completed run.
    void pauseResumeCancel()
    {
        // Kept for the end of the test, where it has to be unchanged although another run was
        // started and cancelled meanwhile.
        const auto lastCompleted = stringAt(summary()["lastCompletedRun"], "requestId");
        QCOMPARE(start("req-steer-1").status, 200);
        advance(2);
        QCOMPARE(control("pause").status, 200);
        auto paused = run();
        QCOMPARE(stringAt(paused, "status"), std::string("paused"));
        // Twenty steps are far more than the run needs to leave its stage, as the single step
        // after the resume shows.
        advance(20);
        QCOMPARE(stringAt(run(), "stage"), stringAt(paused, "stage"));
        QCOMPARE(stringAt(summary()["activeRun"], "status"), std::string("paused"));
        QCOMPARE(control("resume").status, 200);
        QCOMPARE(stringAt(run(), "status"), std::string("running"));
        // With the two steps before the pause this makes three steps of running, after which the
        // stage has to be another one.
        advance(1);
        QVERIFY(stringAt(run(), "stage") != stringAt(paused, "stage"));
        QCOMPARE(control("cancel").status, 200);
        QCOMPARE(stringAt(run(), "status"), std::string("cancelled"));
        // "pause" is a known action, but a cancelled run can't take it, hence 409. The unknown
        // action at the end of the test gets 400.
        QCOMPARE(control("pause").status, 409);
        auto after = summary();
        QVERIFY(after["activeRun"].is_null());
        QCOMPARE(stringAt(after["lastCompletedRun"], "requestId"), lastCompleted);
        QCOMPARE(control("stop").status, 400);
    }

    // While the bridge is out of contact a run waits where it stands, and goes on once it is back.
    void runWaitsForTheBridge()
    {
        // Set before the start, so the run never gets to work at first: it is accepted with 200
        // and waits from the beginning.
        bridgeOnline(false);
        QCOMPARE(f().get(QStringLiteral("/catalogue/sync/pending-summary"), f().owner()).json["bridgeReady"], Json(false));
        auto started = start("req-wait-1");
        QCOMPARE(started.status, 200);
        QCOMPARE(stringAt(started.json["run"], "status"), std::string("waiting"));
        // Thirty steps without contact must not bring the run past "pushing", whereas three steps
        // are enough below once the bridge is back.
        advance(30);
        auto waiting = run();
        QCOMPARE(stringAt(waiting, "status"), std::string("waiting"));
        QCOMPARE(stringAt(waiting, "stage"), std::string("pushing"));
        bridgeOnline(true);
        // No step lies between the bridge's return and this reading, so the status has to follow
        // the bridge without the clock moving.
        QCOMPARE(stringAt(run(), "status"), std::string("running"));
        advance(3);
        QVERIFY(stringAt(run(), "stage") != "pushing");
        // The run has to complete as if it had never waited, which also leaves no active run
        // behind for the next test.
        const auto stages = runToTheEnd();
        QCOMPARE(stages.back(), std::string("done"));
        QCOMPARE(stringAt(summary()["lastCompletedRun"], "requestId"), std::string("req-wait-1"));
    }

    // With scheduled sync on, the service starts a delta run by itself once the interval has passed;
    // a start of the user's takes its place.
    void scheduledRunsStartOnTheClock()
    {
        // The switch is set on the company's own permission route, then read back twice: from the
        // run's route and from the summary.
        auto on = f().send(runPath("/permission"), "PUT", Json{{"enabled", true}, {"companyName", "Shree Ganesh Textiles 2026-27"}},
                                 f().owner());
        QVERIFY2(on.status == 200, on.body.constData());
        QCOMPARE(f().get(runPath(), f().owner()).json["permission"]["enabled"], Json(true));
        QCOMPARE(summary()["autoSync"]["enabled"], Json(true));
        // Ten steps are too short for the interval, and 210 in all are enough, so the scheduled
        // start has to fall somewhere in between.
        advance(10);
        QVERIFY(summary()["activeRun"].is_null());
        advance(200);
        auto scheduled = summary()["activeRun"];
        QCOMPARE(scheduled.value("scheduled", Json()), Json(true));
        // A scheduled run gives way, so this start answers 200. Against a run the user started it
        // would be 409, as startReplaysByRequestId shows.
        QCOMPARE(start("req-over-scheduled").status, 200);
        QCOMPARE(stringAt(run(), "requestId"), std::string("req-over-scheduled"));
        // The run that took over counts as the user's own, no longer as scheduled.
        QCOMPARE(run()["scheduled"], Json(false));
        QCOMPARE(control("cancel").status, 200);
        // Switched off again, since later tests check that no run is active and that the
        // permission is off.
        auto off = f().send(runPath("/permission"), "PUT", Json{{"enabled", false}, {"fast", false}}, f().owner());
        QCOMPARE(off.status, 200);
        // Almost twice the 210 steps that brought a scheduled run above. The last run must still
        // be the cancelled one, so none was started by the clock.
        advance(400);
        QCOMPARE(stringAt(run(), "requestId"), std::string("req-over-scheduled"));
    }

    // What the permission switches refuse: fast live sync the bridge cannot do, values of the wrong kind.
    void permissionRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no enabled") << QByteArray(R"({"companyName":"X"})") << 400;
        QTest::newRow("enabled as text") << QByteArray(R"({"enabled":"yes"})") << 400;
        // The request is well-formed, but the bridge can't do it, hence 409. The other rows fail
        // on the body itself and get 400.
        QTest::newRow("fast on an old bridge") << QByteArray(R"({"enabled":false,"fast":true})") << 409;
        QTest::newRow("parties as a number") << QByteArray(R"({"enabled":false,"fast":false,"syncParties":1})") << 400;
    }
    void permissionRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        auto answer = sendRequest(f().service().apiBase() + runPath("/permission"), "PUT", body, f().owner());
        QVERIFY2(answer.status == status, answer.body.constData());
        // Checked after each row, so a request that is refused but saved in part would show.
        QCOMPARE(f().get(runPath(), f().owner()).json["permission"]["fast"], Json(false));
    }

    // Runs are tally.sync's: a teammate who may read the queue may not start, steer or switch them;
    // a company the bridge does not read, or a path segment that is no GUID, is refused.
    void runRoutesRefuse_data()
    {
        QTest::addColumn<QString>("who"); // "viewer", "owner"
        QTest::addColumn<QByteArray>("method");
        // {guid} is replaced in the test itself. The ending "?mode" in the last row is a mark for
        // the test and is cut off before the request is sent.
        QTest::addColumn<QString>("route"); // {guid} stands for the bridge's company
        QTest::addColumn<int>("status");
        QTest::newRow("status, no right") << "viewer" << QByteArray("GET") << "/catalogue/sync/{guid}" << 403;
        QTest::newRow("start, no right") << "viewer" << QByteArray("POST") << "/catalogue/sync/{guid}" << 403;
        QTest::newRow("control, no right") << "viewer" << QByteArray("POST") << "/catalogue/sync/{guid}/control" << 403;
        QTest::newRow("permission, no right") << "viewer" << QByteArray("PUT") << "/catalogue/sync/{guid}/permission" << 403;
        // A well-formed name of a company that isn't there gives 404. A segment with a control
        // character or of 300 characters is refused as such, with 400.
        QTest::newRow("unknown company") << "owner" << QByteArray("GET") << "/catalogue/sync/0000-none" << 404;
        QTest::newRow("control character") << "owner" << QByteArray("GET") << "/catalogue/sync/ab%01cd" << 400;
        QTest::newRow("long segment") << "owner" << QByteArray("GET") << "/catalogue/sync/" + QString(300, QLatin1Char('a')) << 400;
        QTest::newRow("encoded slash") << "owner" << QByteArray("POST") << "/catalogue/sync/a%2Fb/control" << 404;
        QTest::newRow("start, bad mode") << "owner" << QByteArray("POST") << "/catalogue/sync/{guid}?mode" << 400;
    }
    void runRoutesRefuse()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(int, status);
        // Has to be worked out before the next statement removes the mark from the route.
        const bool badMode = route.endsWith(QLatin1String("?mode"));
        route.replace(QLatin1String("?mode"), QString()).replace(QLatin1String("{guid}"), QString::fromStdString(m_guid));
        // The body for the viewer's rows has no `requestId`, so their 403 shows that the right is
        // checked before the body. It does carry an action and "enabled", so that a switch wrongly
        // let through would show in the checks below.
        const QByteArray body = method == "GET" ? QByteArray()
                                : badMode      ? QByteArray(R"({"requestId":"req-bad","mode":"everything","full":false,"delta":true})")
                                               : QByteArray(R"({"action":"pause","enabled":true})");
        auto answer = sendRequest(f().service().apiBase() + route, method, body,
                                        who == QLatin1String("viewer") ? m_viewer : f().owner());
        QVERIFY2(answer.status == status, answer.body.constData());
        // After each row no run may be active and the schedule must be off. This needs the earlier
        // tests to have ended their runs and switched the schedule off.
        QVERIFY(summary()["activeRun"].is_null());
        QCOMPARE(f().get(runPath(), f().owner()).json["permission"]["enabled"], Json(false));
    }

    // A run reads Tally into the workspace and counts what it read: a full run sorts every stock
    // item into added, updated, unchanged or in need of review and refreshes the quantity of each
    // article an item became; a delta run after items and parties changed in Tally counts just
    // those, and party sync brings the changed parties into the customers.
    void runCountsWhatItRead()
    {
        const auto dataRoot = f().service().dataRoot();
        // Counted afresh in the database at each call, as a measure that doesn't come from the
        // run's own counts.
        const auto linkedArticles = [&] {
            return readStandInNumber(dataRoot, "SELECT count(*) FROM documents WHERE kind = 'article' AND "
                                               "json_extract(body, '$.tallyGuid') IS NOT NULL");
        };
        // A customer may hold an empty GUID, which coalesce() treats like a missing one; both mean
        // that no party of Tally belongs to it.
        const auto linkedCustomers = [&] {
            return readStandInNumber(dataRoot, "SELECT count(*) FROM documents WHERE kind = 'customer' AND "
                                               "coalesce(json_extract(body, '$.tallyGuid'), '') != ''");
        };
        // Starts a run, takes it to its end and returns it with the stages it passed under
        // "stagesSeen". When the start is refused it returns the answer's text as a JSON string,
        // so the caller's check of the status fails and prints the reason.
        const auto finish = [&](const Json& body) {
            auto started = f().post(runPath(), body, f().owner());
            if (started.status != 200) return Json(started.body.toStdString());
            const auto stages = runToTheEnd(80);
            auto done = run();
            done["stagesSeen"] = stages;
            return done;
        };
        const auto counted = [](const Json& done, const char* key) { return integerAt(done["counts"], key); };

        // This full run comes first to settle the catalogue: the delta runs after it can then be
        // held to exact numbers.
        auto full = finish(Json{{"requestId", "req-count-full"}, {"companyName", "Shree Ganesh Textiles 2026-27"},
                                {"mode", "stock"}, {"full", true}, {"pushOutbound", true}, {"syncVouchers", true}});
        QVERIFY2(stringAt(full, "status") == "completed", full.dump().substr(0, 400).c_str());
        const auto items = integerAt(full["snapshot"], "count");
        QVERIFY(items > 0);
        // Each stock item falls into exactly one of the four groups, so their sum is the number of
        // items in the snapshot. An item counted twice or left out would break it.
        QCOMPARE(counted(full, "imported") + counted(full, "updated") + counted(full, "unchanged") +
                     counted(full, "review"),
                 items);
        QVERIFY2(counted(full, "review") > 0, full["counts"].dump().c_str());
        QCOMPARE(counted(full, "balances"), linkedArticles());
        // The delta runs below are expected to report the same number of items in need of review
        // as the full run did.
        const auto review = counted(full, "review");

        // In Tally: two items the catalogue holds get new rates, one item is new; a party moves
        // and a new one is added.
        std::vector<Json> linked;
        // The search by part number brings articles of the demo; two that are linked to a stock
        // item are enough.
        auto page = f().get(QStringLiteral("/catalogue/items?paged=true&page=0&q=SGT-"), f().owner()).json;
        for (const auto& article : page["items"])
            if (!stringAt(article, "tallyGuid").empty() && linked.size() < 2) linked.push_back(article);
        QCOMPARE(linked.size(), std::size_t(2));
        // The item's new rate is the article's price plus 5000, so it surely differs from what the
        // catalogue holds: an article at 32500 has to come out at 37500.
        for (const auto& article : linked)
            QVERIFY(changeStandInDatabase(dataRoot,
                                          "UPDATE documents SET body = json_set(body, '$.ratePaise', ?2 + 5000) "
                                          "WHERE kind = 'tally_stock_item' AND id = ?1",
                                          {QString::fromStdString(stringAt(article, "tallyGuid")),
                                           QString::number(article.value("pricePaise", 0))}));
        const Json newItem{{"guid", "guid-count-new-item"}, {"companyGuid", m_guid}, {"masterId", 990001},
                           {"name", "Tiruppur Polo T-Shirt - Pique (D.9001)"}, {"partNumber", "SGT-HOS-9001"},
                           {"category", "Hosiery"}, {"unit", "Pcs"}, {"ratePaise", 32500}, {"taxBps", 500},
                           {"packing", 10}, {"closingBalance", 40}, {"photos", Json::array()}};
        // Used for the new stock item here and for the new party further down; the kind is bound
        // as a parameter.
        const char* insert = "INSERT INTO documents(workspace_id, kind, id, body, updated_at) VALUES("
                             "'ws-kesarbagh', ?1, ?2, ?3, '2026-12-31T10:00:00.000Z')";
        QVERIFY(changeStandInDatabase(dataRoot, insert,
                                      {QStringLiteral("tally_stock_item"), QStringLiteral("guid-count-new-item"),
                                       QString::fromStdString(newItem.dump())}));

        // Party sync is switched on through the permission, not in the body of the start, and
        // stays on for both delta runs.
        auto parties = f().send(runPath("/permission"), "PUT",
                                Json{{"enabled", false}, {"fast", false}, {"syncParties", true},
                                     {"companyName", "Shree Ganesh Textiles 2026-27"}},
                                f().owner());
        QVERIFY2(parties.status == 200, parties.body.constData());
        auto first = finish(Json{{"requestId", "req-count-delta-1"}, {"companyName", "Shree Ganesh Textiles 2026-27"},
                                 {"mode", "stock"}, {"full", false}, {"delta", true}, {"pushOutbound", true},
                                 {"syncVouchers", true}});
        QVERIFY2(stringAt(first, "status") == "completed", first.dump().substr(0, 400).c_str());
        // The folded list of stages must name "parties" once: the stage is there, and the run
        // doesn't return to it.
        QVERIFY2(std::count(first["stagesSeen"].begin(), first["stagesSeen"].end(), Json("parties")) == 1,
                 first["stagesSeen"].dump().c_str());
        // The new item is the one import, the two new rates are the two updates. Nothing counts as
        // unchanged, because a delta run doesn't go through the items that stayed the same.
        QCOMPARE(counted(first, "imported"), std::int64_t(1));
        QCOMPARE(counted(first, "updated"), std::int64_t(2));
        QCOMPARE(counted(first, "unchanged"), std::int64_t(0));
        QCOMPARE(counted(first, "review"), review);
        // The quantities are refreshed for all linked articles even in a delta run, including the
        // article the new item has just become.
        QCOMPARE(counted(first, "balances"), linkedArticles());
        // The first run with party sync brings in all parties, so imports and updates together
        // equal the linked customers. The check for more than 0 keeps 0 from matching 0.
        QVERIFY(counted(first, "partiesImported") + counted(first, "partiesUpdated") > 0);
        QCOMPARE(counted(first, "partiesImported") + counted(first, "partiesUpdated"), linkedCustomers());
        QCOMPARE(readStandInNumber(dataRoot, "SELECT json_extract(body, '$.pricePaise') FROM documents WHERE "
                                             "kind = 'article' AND json_extract(body, '$.tallyGuid') = 'guid-count-new-item'"),
                 qint64(32500));
        // The loop variable hides the method of the same name, so the method has to be called
        // through `this`.
        for (const auto& article : linked)
            QCOMPARE(integerAt(this->article(stringAt(article, "id"), stringAt(article, "name")), "pricePaise"),
                     integerAt(article, "pricePaise") + 5000);

        const Json newParty{{"guid", "guid-count-new-party"}, {"companyGuid", m_guid}, {"name", "Nandini Silk Palace"},
                            {"group", "Outstation Dealers"}, {"city", "Kanchipuram"}, {"state", "Tamil Nadu"},
                            {"phone", "9845012345"}};
        QVERIFY(changeStandInDatabase(dataRoot, insert,
                                      {QStringLiteral("tally_party"), QStringLiteral("guid-count-new-party"),
                                       QString::fromStdString(newParty.dump())}));
        // Changes one party that the first delta run already brought in, which has to count as an
        // update, next to the new party as an import.
        QVERIFY(changeStandInDatabase(dataRoot,
                                      "UPDATE documents SET body = json_set(body, '$.city', 'Navsari') WHERE "
                                      "kind = 'tally_party' AND json_extract(body, '$.name') = 'Gokul Fashion'",
                                      {}));
        auto second = finish(Json{{"requestId", "req-count-delta-2"}, {"companyName", "Shree Ganesh Textiles 2026-27"},
                                  {"mode", "stock"}, {"full", false}, {"delta", true}, {"pushOutbound", true},
                                  {"syncVouchers", true}});
        QVERIFY2(stringAt(second, "status") == "completed", second.dump().substr(0, 400).c_str());
        // No stock item changed since the last run, so the item counts are 0 apart from the
        // standing review number; the parties count one each.
        for (const auto& [key, expected] : std::vector<std::pair<const char*, std::int64_t>>{
                 {"imported", 0}, {"updated", 0}, {"unchanged", 0}, {"review", review}, {"partiesImported", 1},
                 {"partiesUpdated", 1}})
            QVERIFY2(counted(second, key) == expected, (std::string(key) + " " + second["counts"].dump()).c_str());
        QCOMPARE(readStandInNumber(dataRoot, "SELECT count(*) FROM documents WHERE kind = 'customer' AND "
                                             "json_extract(body, '$.tallyGuid') = 'guid-count-new-party' AND "
                                             "json_extract(body, '$.city') = 'Kanchipuram'"),
                 qint64(1));
        // The receipt the sync bar reads carries the same counts.
        QCOMPARE(summary()["lastCompletedRun"]["counts"].dump(), second["counts"].dump());
        // Puts the permission back as it was, so that the run in the last test doesn't read
        // parties.
        QCOMPARE(f().send(runPath("/permission"), "PUT", Json{{"enabled", false}, {"fast", false}, {"syncParties", false}},
                          f().owner()).status,
                 200);
    }

    // Discard all empties the queue of what the user sees, staged and attention alike.
    void discardAllEmptiesTheQueue()
    {
        // The runs before have pushed or returned what was queued, so an order is staged to have
        // something to discard.
        QVERIFY(!stagedOrder().empty());
        QVERIFY(integerAt(summary(), "totalStaged") > 0);
        auto answer = f().post(QStringLiteral("/catalogue/sync/discard-staged"), Json{{"kind", "all"}}, f().owner());
        QCOMPARE(answer.status, 200);
        QVERIFY(integerAt(answer.json, "discarded") > 0);
        auto after = summary();
        QCOMPARE(integerAt(after, "totalStaged"), std::int64_t(0));
        QCOMPARE(integerAt(after, "attentionCount"), std::int64_t(0));
    }

    // A company larger than one read goes into the catalogue over several status reads, each
    // a short write, and the run completes only once all of it is read.
    void aLargeCompanyIsReadAcrossStatusReads()
    {
        const auto dataRoot = f().service().dataRoot();
        const auto count = [&](const char* sql) { return readStandInNumber(dataRoot, sql); };
        // Also makes sure that there is at least one stock item, since the insert below copies an
        // existing one.
        const auto before = count("SELECT count(*) FROM documents WHERE kind = 'tally_stock_item'");
        QVERIFY(before > 0);
        constexpr int kMore = 1100;
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open((dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8().constData(), &db),
                 SQLITE_OK);
        // The service has the same database open and may be writing. With this the insert waits up
        // to 30 seconds for the lock instead of failing at once.
        sqlite3_busy_timeout(db, 30000);
        // Counts n from 1 to 1100 and copies one existing item for each n, with its own GUID,
        // master id, name and part number: n = 1 gives more-item-00001, 900001 and RA-00001. The
        // ids end at 901100, well below the 990001 used above. The second statement raises the
        // workspace revision along with the new rows.
        const auto sql = "INSERT INTO documents(workspace_id, kind, id, body, version, updated_at) "
                         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                         std::to_string(kMore) +
                         ") SELECT d.workspace_id, d.kind, printf('more-item-%05d', n), json_set(d.body,"
                         " '$.guid', printf('more-item-%05d', n), '$.masterId', 900000 + n,"
                         " '$.name', printf('Rayon Anarkali %05d', n), '$.partNumber', printf('RA-%05d', n)), 1, d.updated_at"
                         " FROM c, (SELECT * FROM documents WHERE kind = 'tally_stock_item' LIMIT 1) d;"
                         "UPDATE workspaces SET revision = revision + 1;";
        // The result is kept and checked only after the close, because a failing QCOMPARE returns
        // at once and would leave the connection open.
        const auto inserted = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(inserted, SQLITE_OK);
        const auto items = count("SELECT count(*) FROM documents WHERE kind = 'tally_stock_item'");
        QCOMPARE(items, before + kMore);

        // Neither a push nor vouchers, so the run is about the reading of the stock items.
        auto started = f().post(runPath(), Json{{"requestId", "req-large-full"}, {"companyName", "Shree Ganesh Textiles 2026-27"},
                                                {"mode", "stock"}, {"full", true}, {"pushOutbound", false}, {"syncVouchers", false}},
                                f().owner());
        QCOMPARE(started.status, 200);
        Json done;
        // One step and one status read per round, as the reading goes on over such reads. The 400
        // rounds are a limit for a run that doesn't finish.
        for (int step = 0; step < 400 && done.is_null(); ++step) {
            advance(1);
            auto now = run();
            // Until it completes, the run has to be "running". If it waits, fails or is cancelled,
            // the test ends at once and prints the run.
            if (stringAt(now, "status") == "completed") done = now;
            else QVERIFY2(stringAt(now, "status") == "running", now.dump().substr(0, 300).c_str());
        }
        QVERIFY(!done.is_null());
        const auto counted = [&](const char* key) { return integerAt(done["counts"], key); };
        // The same sum as for the small company: all items have to be counted exactly once, even
        // though they were read in several parts.
        QCOMPARE(counted("imported") + counted("updated") + counted("unchanged") + counted("review"), items);
        // All 1100 new items must have become articles, none lost between one read and the next
        // and none brought in twice.
        QCOMPARE(count("SELECT count(*) FROM documents WHERE kind = 'article' AND "
                       "json_extract(body, '$.tallyGuid') LIKE 'more-item-%'"),
                 qint64(kMore));
        QCOMPARE(counted("balances"), count("SELECT count(*) FROM documents WHERE kind = 'article' AND "
                                            "json_extract(body, '$.tallyGuid') IS NOT NULL"));
    }

    // Drops the team after the last test, not only when the test object itself is destroyed.
    void cleanupTestCase() { m_team.reset(); }
};

// Needs no display, as the tests run on a QCoreApplication. The class with Q_OBJECT is declared in
// this .cpp, so the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestServiceTallySync)
#include "test_service_tally_sync.moc"
