// The first upload and the two-way sync between two real stand-ins of the same owner: seeded
// random edits on both sides through the services' own write routes, conflicts chosen by a
// seeded rule, and services killed half-way and started again on the same data.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/solid_png.h"
#include "support/stand_in_pair.h"
#include "workspace_admin/transfer/automatic_workspace.h"
#include "workspace_admin/transfer/workspace_sync.h"

#include <QRandomGenerator>
#include <QUuid>
#include <QtTest>

#include <map>

namespace {

using Side = StandInPair::Side;

struct Record
{
    std::string hash;
    Json fields;
};
using Records = std::map<std::string, Record>;

std::string keyOf(const Json& entry)
{
    return jsonText(entry.value("kind", Json())) + ":" + jsonText(entry.value("id", Json()));
}

Json post(SalesApi& api, const QString& path, const Json& body)
{
    const auto answer = settle(api.call(path, QStringLiteral("POST"), body));
    if (!answer.ok()) qFatal("listing records failed: %s", qPrintable(answer.message()));
    return *answer.value;
}

// Every record of this computer's side, read through the first upload's pages: the merge
// inventory leaves out what both sides agreed on and still hold. As inventories list them.
Records localRecordsOf(SalesApi& api)
{
    const Json selection{{"photos", true}, {"crm", true}};
    const Json summary = post(api, QStringLiteral("/workspace-transfer/preview"), selection);
    Records records;
    Json after = nullptr;
    std::int64_t offset = 0;
    for (int page = 0; page < 1000; ++page) {
        Json body = selection;
        body["fingerprint"] = summary["fingerprint"];
        body["offset"] = offset;
        body["limit"] = 1000;
        body["after"] = after;
        Json answer = post(api, QStringLiteral("/workspace-transfer/page"), body);
        if (answer["rows"].empty()) break;
        for (Json& row : answer["rows"]) {
            if (row.value("kind", "") == "catalogue-photo") row["fields"].erase("data");
            records[keyOf(row)] = Record{row.value("hash", ""), row.value("fields", Json())};
        }
        offset = answer.value("nextOffset", offset);
        after = answer["after"];
    }
    return records;
}

// Every record of one side: online as its download inventory lists it.
Records recordsOf(SalesApi& api, bool online)
{
    if (!online) return localRecordsOf(api);
    Records records;
    Json after = nullptr;
    for (int page = 0; page < 1000; ++page) {
        const Json answer = post(api, QStringLiteral("/workspace-transfer/merge/download/inventory"), Json{{"after", after}});
        for (const Json& entry : answer["entries"])
            records[keyOf(entry)] = Record{entry.value("hash", ""), entry.value("fields", Json())};
        if (answer.value("done", false)) break;
        after = answer["after"];
    }
    return records;
}

Json preview(SalesApi& local)
{
    const Json everything{{"photos", true}, {"crm", true}};
    const auto answer = settle(local.call(QStringLiteral("/workspace-transfer/preview"), QStringLiteral("POST"), everything));
    return answer.ok() ? *answer.value : Json();
}

QString outcomeText(const TaskOutcome<bool>& outcome)
{
    return outcome.message() + QString::fromStdString(outcome.otherFailure);
}

QString outcomeText(const TaskOutcome<Json>& outcome)
{
    return outcome.message() + QString::fromStdString(outcome.otherFailure);
}

// A customer record of the inventory: a document with a business name.
bool isCustomer(const Record& record)
{
    return record.fields.is_object() && record.fields.contains("company") && record.fields.contains("stage");
}

bool isArticle(const Record& record)
{
    return record.fields.is_object() && record.fields.contains("photoVersion");
}

std::string idOf(const std::string& key)
{
    return key.substr(key.find(':') + 1);
}

// One field edit through the customer route, from the version the side holds now.
bool editCustomer(SalesApi& api, const std::string& id, const std::string& field, const std::string& value)
{
    const auto current = settle(api.call(QStringLiteral("/customer-directory/") + qs(id)));
    if (!current.ok()) return false;
    Json body{{"updatedAt", current.value->value("updatedAt", "")}, {field, value}};
    return settle(api.call(QStringLiteral("/leads/") + qs(id), QStringLiteral("PUT"), body)).ok();
}

std::optional<std::string> createCustomer(SalesApi& api, const std::string& company)
{
    Json body{{"company", company}, {"city", "Surat"}, {"requestId", us(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
    const auto made = settle(api.call(QStringLiteral("/leads"), QStringLiteral("POST"), body));
    if (!made.ok()) return std::nullopt;
    return jsonText(made.value->value("id", Json()));
}

bool setPhoto(SalesApi& api, const std::string& articleId, QColor colour)
{
    Json body{{"data", solidPng(colour).toBase64().toStdString()},
              {"filename", "main.png"},
              {"requestId", us(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
    return settle(api.call(QStringLiteral("/catalogue/items/") + qs(articleId) + QStringLiteral("/photo"),
                           QStringLiteral("PUT"), body))
        .ok();
}

// The same records on both sides, hash for hash.
QString differences(const Records& local, const Records& online)
{
    QStringList found;
    for (const auto& [key, record] : local) {
        const auto other = online.find(key);
        if (other == online.end()) found << qs("only local: " + key);
        else if (other->second.hash != record.hash)
            found << qs("differs: " + key + " local " + record.fields.dump() + " online " + other->second.fields.dump());
    }
    for (const auto& entry : online)
        if (!local.count(entry.first)) found << qs("only online: " + entry.first);
    return found.mid(0, 5).join('\n');
}

}  // namespace

class TestWorkspaceSyncStandIn : public QObject
{
    Q_OBJECT

private:
    // Uploads the local workspace of `pair` into its empty shared one, then syncs once, which
    // finds both sides alike and records every record's baseline, as the first sync after an
    // upload does.
    static bool firstUpload(StandInPair& pair, QString& failure)
    {
        const auto copied = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), preview(pair.local()), {}), 120000);
        failure = outcomeText(copied);
        if (!copied.ok()) return false;
        const auto synced = sync(pair);
        failure = outcomeText(synced);
        return synced.ok() && (*synced.value)["changed"] == Json(0);
    }

    // The keys of this computer's customers, in record order.
    static std::vector<std::string> customerKeys(StandInPair& pair)
    {
        std::vector<std::string> keys;
        for (const auto& [key, record] : recordsOf(pair.local(), false))
            if (isCustomer(record)) keys.push_back(key);
        return keys;
    }

    static TaskOutcome<Json> sync(StandInPair& pair, WorkspaceConflicts conflicts = {},
                                  TransferProgress progress = {})
    {
        WorkspaceSync running(std::move(progress), pair.local(), pair.online(), std::move(conflicts));
        return settle(running.run(), 120000);
    }

private slots:
    void oneSidedEditsAfterACopyAskNothing_data();
    void oneSidedEditsAfterACopyAskNothing();
    void eachChangeTravelsOnce_data();
    void eachChangeTravelsOnce();
    void randomEditsSyncBothWays_data();
    void randomEditsSyncBothWays();
    void killedUploadResumes_data();
    void killedUploadResumes();
    void killedSyncEndsInTheSameState_data();
    void killedSyncEndsInTheSameState();
};

void TestWorkspaceSyncStandIn::oneSidedEditsAfterACopyAskNothing_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<bool>("revision");     // the first download starts from the copy's revision
    QTest::addColumn<bool>("otherUpload");  // this computer has another upload in hand since
    QTest::newRow("the reviewed copy") << false << true << false;
    QTest::newRow("a reviewed copy of another upload than the one in hand") << false << false << true;
    QTest::newRow("linked as automatic saving links it") << true << true << false;
    QTest::newRow("linked to a business that names no revision") << true << false << false;
}

// The verified copy is where both sides start from: an edit made on one side only since then
// travels without a question, also in the first sync after the copy, whether or not this
// computer was linked to the online business after it.
void TestWorkspaceSyncStandIn::oneSidedEditsAfterACopyAskNothing()
{
    QFETCH(bool, linked);
    QFETCH(bool, revision);
    QFETCH(bool, otherUpload);
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("8"), QStringLiteral("--customers"), QStringLiteral("12")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    const auto reviewed = preview(pair.local());
    const auto copied = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), reviewed, {}), 120000);
    QVERIFY2(copied.ok(), qPrintable(outcomeText(copied)));
    const std::vector<std::string> customers = customerKeys(pair);
    QVERIFY(customers.size() >= 3);
    // Written online between the copy and the link: the link's revision must not hide it.
    QVERIFY(editCustomer(pair.online(), idOf(customers[1]), "notes", "Wants Ludhiana woollens by Diwali"));
    if (linked) {
        const auto destination = settle(pair.online().call(QStringLiteral("/workspace-transfer/destination")));
        QVERIFY2(destination.ok(), qPrintable(outcomeText(destination)));
        Json answer = *destination.value;
        QVERIFY(answer["completedCopy"]["revision"].is_string());
        if (!revision) answer["completedCopy"].erase("revision");
        const Json link = AutomaticWorkspace::copyLinkBody(answer["workspaceId"], reviewed, answer);
        QCOMPARE(link.contains("onlineRevision"), revision);
        const auto put = settle(pair.local().call(QStringLiteral("/workspace-transfer/link"), QStringLiteral("PUT"), link));
        QVERIFY2(put.ok(), qPrintable(outcomeText(put)));
    }
    if (otherUpload) {
        // Nothing then tells that the online records are those this computer copied.
        const Json upload{{"requestId", "0b6f3d52-7c1e-4a8b-9f20-5d4e3c2b1a09"}, {"fingerprint", std::string(64, 'a')}};
        const auto put = settle(pair.local().call(QStringLiteral("/workspace-transfer/upload"), QStringLiteral("PUT"), upload));
        QVERIFY2(put.ok(), qPrintable(outcomeText(put)));
    }
    QVERIFY(editCustomer(pair.local(), idOf(customers[0]), "city", "Surat"));
    QVERIFY(editCustomer(pair.local(), idOf(customers[2]), "city", "Tiruppur"));
    QVERIFY(editCustomer(pair.online(), idOf(customers[2]), "notes", "Pays by RTGS"));
    const auto held = std::int64_t(recordsOf(pair.local(), false).size());

    int asked = 0;
    const WorkspaceConflicts conflicts = [&asked](Json) -> QCoro::Task<std::optional<Json>> {
        ++asked;
        co_return Json::object();
    };
    const auto synced = sync(pair, conflicts);
    QVERIFY2(synced.ok(), qPrintable(outcomeText(synced)));
    QCOMPARE(asked, 0);
    // From the copy's revision the download lists only what was written online since, and the
    // copy's baselines (taken by the link, or by the first sync of this computer's own reviewed
    // copy) leave the records unchanged since out of the upload: nothing is found that both sides
    // already hold. A copy not provably this computer's is compared record by record both ways.
    const auto matched = (*synced.value)["matched"].get<std::int64_t>();
    if (revision) QCOMPARE(matched, std::int64_t(0));
    else if (linked) QVERIFY(matched > 0);
    else QVERIFY2(matched > held, qPrintable(QString::number(matched)));
    const Records local = recordsOf(pair.local(), false);
    QCOMPARE(differences(local, recordsOf(pair.online(), true)), QString());
    QCOMPARE(local.at(customers[0]).fields.value("city", ""), std::string("Surat"));
    QCOMPARE(local.at(customers[1]).fields.value("notes", ""), std::string("Wants Ludhiana woollens by Diwali"));
    QCOMPARE(local.at(customers[2]).fields.value("city", ""), std::string("Tiruppur"));
    QCOMPARE(local.at(customers[2]).fields.value("notes", ""), std::string("Pays by RTGS"));
}

void TestWorkspaceSyncStandIn::eachChangeTravelsOnce_data()
{
    // Which customer another sign-in edits online once the upload has ended and before the
    // download starts: none, one the upload has just written, or another one.
    QTest::addColumn<int>("raced");
    QTest::newRow("no other writer") << -1;
    QTest::newRow("another sign-in edits a record just uploaded") << 0;
    QTest::newRow("another sign-in edits another record") << 5;
}

// What the upload wrote online comes back to this computer only when someone else wrote it since:
// N changes each way download N, and a second sync finds nothing.
void TestWorkspaceSyncStandIn::eachChangeTravelsOnce()
{
    QFETCH(int, raced);
    constexpr int kEach = 2;
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("8"), QStringLiteral("--customers"), QStringLiteral("12")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    QString failure;
    QVERIFY2(firstUpload(pair, failure), qPrintable(failure));
    const std::vector<std::string> customers = customerKeys(pair);
    QVERIFY(customers.size() >= 6);
    for (int i = 0; i < kEach; ++i) {
        QVERIFY(editCustomer(pair.local(), idOf(customers[std::size_t(i)]), "city", "Tiruppur"));
        QVERIFY(editCustomer(pair.online(), idOf(customers[std::size_t(kEach + i)]), "notes", "Call after Diwali"));
    }

    SalesApi other(pair.online().address());
    const Json owner{{"email", StandInPair::kOwnerEmail}, {"password", StandInPair::kOwnerPassword}};
    QVERIFY(settle(other.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), owner)).ok());
    bool racedIn = false;
    const TransferProgress progress = [&](const QString& text) {
        if (raced < 0 || racedIn || !text.startsWith(QStringLiteral("Sync complete · "))) return;
        racedIn = editCustomer(other, idOf(customers[std::size_t(raced)]), "notes", "Wants Ludhiana woollens");
    };
    const auto synced = sync(pair, {}, progress);
    QVERIFY2(synced.ok(), qPrintable(outcomeText(synced)));
    QCOMPARE(racedIn, raced >= 0);
    const int racedWrites = raced >= 0 ? 1 : 0;
    QCOMPARE((*synced.value)["downloaded"], Json(kEach + racedWrites));
    QCOMPARE((*synced.value)["changed"], Json(2 * kEach + racedWrites));

    const Records local = recordsOf(pair.local(), false);
    QCOMPARE(differences(local, recordsOf(pair.online(), true)), QString());
    if (raced >= 0)
        QCOMPARE(local.at(customers[std::size_t(raced)]).fields.value("notes", ""), std::string("Wants Ludhiana woollens"));
    for (int i = 0; i < kEach; ++i)
        QCOMPARE(local.at(customers[std::size_t(i)]).fields.value("city", ""), std::string("Tiruppur"));

    const auto second = sync(pair);
    QVERIFY2(second.ok(), qPrintable(outcomeText(second)));
    QCOMPARE((*second.value)["changed"], Json(0));
    QCOMPARE((*second.value)["downloaded"], Json(0));
    other.close();
}

void TestWorkspaceSyncStandIn::randomEditsSyncBothWays_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {11u, 23u, 37u}) QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestWorkspaceSyncStandIn::randomEditsSyncBothWays()
{
    QFETCH(quint32, seed);
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("8"), QStringLiteral("--customers"), QStringLiteral("12")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    QString failure;
    QVERIFY2(firstUpload(pair, failure), qPrintable(failure));
    const Records before = recordsOf(pair.local(), false);
    QCOMPARE(differences(before, recordsOf(pair.online(), true)), QString());

    std::vector<std::string> customers;
    std::vector<std::string> articles;
    for (const auto& [key, record] : before) {
        if (isCustomer(record)) customers.push_back(key);
        if (isArticle(record)) articles.push_back(key);
    }
    QVERIFY(customers.size() >= 6 && articles.size() >= 3);

    // The edit sequence: for each of six customers one of the shapes below, in a seeded order,
    // a new customer on each side, and new photos on both sides (one article on both).
    QRandomGenerator random(seed);
    const std::vector<std::string> fields{"city", "notes", "interest", "paymentTerms", "agentName"};
    // Expected value of each edited field: when both sides wrote it differently, by side.
    struct Expected
    {
        std::string local, online;
        bool both = false;
    };
    std::map<std::pair<std::string, std::string>, Expected> expected;
    const std::size_t start = std::size_t(random.bounded(int(customers.size())));
    for (int i = 0; i < 6; ++i) {
        const std::string key = customers[(start + std::size_t(i)) % customers.size()];
        const std::string field = fields[std::size_t(random.bounded(int(fields.size())))];
        const std::string other = fields[(std::size_t(random.bounded(int(fields.size()) - 1)) + 1
                                          + std::size_t(std::find(fields.begin(), fields.end(), field) - fields.begin()))
                                         % fields.size()];
        const std::string mark = std::to_string(seed) + "-" + std::to_string(i);
        auto& entry = expected[{key, field}];
        switch (random.bounded(4)) {
        case 0:  // the same field differently on both sides
            QVERIFY(editCustomer(pair.local(), idOf(key), field, "Local " + mark));
            QVERIFY(editCustomer(pair.online(), idOf(key), field, "Online " + mark));
            entry = {"Local " + mark, "Online " + mark, true};
            break;
        case 1:  // different fields on each side
            QVERIFY(editCustomer(pair.local(), idOf(key), field, "Local " + mark));
            QVERIFY(editCustomer(pair.online(), idOf(key), other, "Online " + mark));
            entry = {"Local " + mark, "Local " + mark};
            expected[{key, other}] = {"Online " + mark, "Online " + mark};
            break;
        case 2:  // this computer only
            QVERIFY(editCustomer(pair.local(), idOf(key), field, "Local " + mark));
            entry = {"Local " + mark, "Local " + mark};
            break;
        default:  // online only
            QVERIFY(editCustomer(pair.online(), idOf(key), field, "Online " + mark));
            entry = {"Online " + mark, "Online " + mark};
            break;
        }
    }
    const auto madeLocally = createCustomer(pair.local(), "Kapoor Sarees " + std::to_string(seed));
    const auto madeOnline = createCustomer(pair.online(), "Gill Hosiery " + std::to_string(seed));
    QVERIFY(madeLocally && madeOnline);
    QVERIFY(setPhoto(pair.local(), idOf(articles[0]), QColor(200, 40, 40)));
    QVERIFY(setPhoto(pair.online(), idOf(articles[1]), QColor(40, 200, 40)));
    QVERIFY(setPhoto(pair.local(), idOf(articles[2]), QColor(40, 40, 200)));
    QVERIFY(setPhoto(pair.online(), idOf(articles[2]), QColor(240, 200, 40)));

    // The owner's choices by a seeded rule, recorded as made.
    std::map<std::pair<std::string, std::string>, std::string> chosen;
    const WorkspaceConflicts conflicts = [&chosen, seed](Json reviewPreview) -> QCoro::Task<std::optional<Json>> {
        Json choices = Json::object();
        for (const Json& review : reviewPreview.value("reviews", Json::array())) {
            if (review.value("immutable", false)) continue;
            const std::string key = keyOf(review);
            for (const Json& field : review.value("fields", Json::array())) {
                if (!field.value("conflict", false)) continue;
                const std::string name = field.value("field", "");
                const std::string side = (qHash(qs(key + name), seed) % 2) ? "local" : "online";
                choices[key][name] = side;
                chosen[{key, name}] = side;
            }
        }
        co_return choices;
    };
    const auto first = sync(pair, conflicts);
    QVERIFY2(first.ok(), qPrintable(outcomeText(first)));

    // The photo changed on both sides always asks.
    QVERIFY(!chosen.empty());
    const Records local = recordsOf(pair.local(), false);
    const Records online = recordsOf(pair.online(), true);
    QCOMPARE(differences(local, online), QString());
    // Nothing lost: every record of before is still there, and both new customers on both sides.
    for (const auto& entry : before) QVERIFY2(local.count(entry.first), entry.first.c_str());
    // What is new: the two customers and the photos of the three articles, nothing else.
    QVERIFY(local.count("customer:" + *madeLocally) && local.count("customer:" + *madeOnline));
    for (const auto& entry : local) {
        if (before.count(entry.first) || entry.first == "customer:" + *madeLocally
            || entry.first == "customer:" + *madeOnline)
            continue;
        bool photo = false;
        for (int i = 0; i < 3; ++i)
            photo = photo || entry.first.rfind("catalogue-photo:" + idOf(articles[std::size_t(i)]) + "/", 0) == 0;
        QVERIFY2(photo, entry.first.c_str());
    }
    // Every edit arrived, and where both sides wrote a field differently the choice decided.
    for (const auto& [where, value] : expected) {
        const auto& [key, field] = where;
        const Json& fieldsNow = local.at(key).fields;
        std::string want = value.local;
        if (value.both) {
            const auto choice = chosen.find(where);
            QVERIFY2(choice != chosen.end(), (key + " " + field + " was not offered for a choice").c_str());
            want = choice->second == "local" ? value.local : value.online;
        }
        QCOMPARE(fieldsNow.value(field, ""), want);
    }
    // Only fields edited differently on both sides were offered, plus the photo edited on both.
    for (const auto& entry : chosen) {
        const auto it = expected.find(entry.first);
        const bool photo = entry.first.first.rfind("catalogue-photo:", 0) == 0 || entry.first.first == articles[2];
        QVERIFY2((it != expected.end() && it->second.both) || photo,
                 (entry.first.first + " " + entry.first.second).c_str());
    }

    const auto second = sync(pair, conflicts);
    QVERIFY2(second.ok(), qPrintable(outcomeText(second)));
    QCOMPARE((*second.value)["changed"], Json(0));
    QCOMPARE((*second.value)["downloaded"], Json(0));
}

void TestWorkspaceSyncStandIn::killedUploadResumes_data()
{
    QTest::addColumn<bool>("killShared");
    QTest::addColumn<int>("afterBatches");
    QTest::newRow("shared after one batch") << true << 1;
    QTest::newRow("shared after two batches") << true << 2;
    QTest::newRow("local after one batch") << false << 1;
}

void TestWorkspaceSyncStandIn::killedUploadResumes()
{
    QFETCH(bool, killShared);
    QFETCH(int, afterBatches);
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("400"), QStringLiteral("--customers"), QStringLiteral("2600")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    const Json reviewed = preview(pair.local());
    QVERIFY(reviewed.value("total", 0) > 3000);

    int batches = 0;
    const Side killed = killShared ? Side::shared : Side::local;
    const TransferProgress progress = [&](const QString& text) {
        if (text.startsWith(QLatin1String("Saved ")) && ++batches == afterBatches) pair.kill(killed);
    };
    const auto interrupted = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), reviewed, progress), 120000);
    QVERIFY(interrupted.done);
    QVERIFY2(interrupted.failure.has_value(), qPrintable(outcomeText(interrupted)));
    QCOMPARE(batches, afterBatches);

    QVERIFY2(pair.restart(killed), qPrintable(pair.failure()));
    // Local originals are safe: the failed upload changed nothing on this computer.
    QCOMPARE(preview(pair.local()).value("fingerprint", ""), reviewed.value("fingerprint", ""));

    QStringList resumed;
    const auto again = settle(AutomaticWorkspace::copy(pair.local(), pair.online(), reviewed,
                                                       [&](const QString& text) { resumed << text; }),
                              120000);
    QVERIFY2(again.ok(), qPrintable(outcomeText(again)));
    // Resumed where the online side stopped: fewer pages than the whole.
    if (killShared) QVERIFY(resumed.filter("Saved ").size() < (reviewed.value("total", 0) + 999) / 1000);
    const auto destination = settle(pair.online().call(QStringLiteral("/workspace-transfer/destination")));
    QVERIFY(destination.ok());
    // The online side verified exactly the reviewed content before it made it live.
    const Json copy = destination.value->value("completedCopy", Json());
    QVERIFY2(copy.is_object(), destination.value->dump().c_str());
    QCOMPARE(copy.value("fingerprint", ""), reviewed.value("fingerprint", ""));
    QCOMPARE(copy.value("sourceWorkspaceId", Json()), reviewed.value("workspaceId", Json()));
    QCOMPARE(destination.value->value("empty", true), false);
}

void TestWorkspaceSyncStandIn::killedSyncEndsInTheSameState_data()
{
    QTest::addColumn<bool>("killShared");
    QTest::addColumn<int>("afterBatches");
    QTest::newRow("shared after one batch") << true << 1;
    QTest::newRow("local after two batches") << false << 2;
}

void TestWorkspaceSyncStandIn::killedSyncEndsInTheSameState()
{
    QFETCH(bool, killShared);
    QFETCH(int, afterBatches);
    StandInPair pair({QStringLiteral("--articles"), QStringLiteral("8"), QStringLiteral("--customers"), QStringLiteral("320")});
    QVERIFY2(pair.start(), qPrintable(pair.failure()));
    QString failure;
    QVERIFY2(firstUpload(pair, failure), qPrintable(failure));

    // 300 local edits go up in three batches; 20 online ones come down.
    const std::vector<std::string> customers = customerKeys(pair);
    QVERIFY(customers.size() >= 320);
    for (std::size_t i = 0; i < 300; ++i) QVERIFY(editCustomer(pair.local(), idOf(customers[i]), "city", "Tiruppur"));
    for (std::size_t i = 300; i < 320; ++i) QVERIFY(editCustomer(pair.online(), idOf(customers[i]), "notes", "Call on Monday"));

    int batches = 0;
    const Side killed = killShared ? Side::shared : Side::local;
    const auto interrupted = sync(pair, {}, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Saving changed records")) && ++batches == afterBatches) pair.kill(killed);
    });
    QVERIFY(interrupted.done);
    QVERIFY2(interrupted.failure.has_value(), qPrintable(outcomeText(interrupted)));
    QVERIFY2(pair.restart(killed), qPrintable(pair.failure()));

    const auto resumed = sync(pair);
    QVERIFY2(resumed.ok(), qPrintable(outcomeText(resumed)));
    const Records local = recordsOf(pair.local(), false);
    QCOMPARE(differences(local, recordsOf(pair.online(), true)), QString());
    for (std::size_t i = 0; i < 300; ++i) QCOMPARE(local.at(customers[i]).fields.value("city", ""), std::string("Tiruppur"));
    for (std::size_t i = 300; i < 320; ++i)
        QCOMPARE(local.at(customers[i]).fields.value("notes", ""), std::string("Call on Monday"));
    const auto settled = sync(pair);
    QVERIFY2(settled.ok(), qPrintable(outcomeText(settled)));
    QCOMPARE((*settled.value)["changed"], Json(0));
    QCOMPARE((*settled.value)["downloaded"], Json(0));
}

QTEST_MAIN(TestWorkspaceSyncStandIn)
#include "test_workspace_sync_stand_in.moc"
