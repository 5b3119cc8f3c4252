// The stand-in's Tally party import over real HTTP on loopback, on the manual clock, against the
// demo's simulated Tally company: the groups a refresh reads, a run that imports the chosen
// groups only and matches existing customers by Tally GUID, name and phone without touching their
// notes, stage or follow-ups, a repeated start that starts one run, a run that waits while the
// bridge is offline, pause, resume and cancel, and who may use it at all.
#include "support/stand_in_database.h"
#include "support/stand_in_team.h"

#include <QUrl>
#include <QtTest>

#include <sqlite3.h>

#include <map>
#include <set>

namespace {

// Caps runToTheEnd(): a run still active after this many single steps gives back a null Json
// instead of looping forever.
constexpr int kMostSteps = 200;

// Every text the query reads from the stand-in's workspace database, one per row.
QStringList readStandInTexts(const QString& dataRoot, const char* sql)
{
    // Stays empty if the open or the prepare fails, so callers check the size of what they get
    // before relying on it.
    QStringList texts;
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 30 seconds for a lock held by another connection; without it a read that
        // meets a write would fail at once and look like missing rows.
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        // Anything other than a row ends the loop, so an error part way through returns the rows
        // read so far. Only the first column is taken.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // Reached after a failed open too, since SQLite usually hands out a handle even then and it
    // has to be released.
    sqlite3_close(db);
    return texts;
}

} // namespace

class TestServiceTallyParties : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and kept for the whole test object, so the service, its data
    // folder and its clock are the same for every test.
    std::unique_ptr<StandInTeam> m_team;
    QString m_importer; // a teammate with crm.import
    QString m_plain;    // a teammate without it
    // Party bodies read straight from the database in row order, which gives expected values that
    // don't come from the routes under test.
    std::vector<Json> m_parties;
    // Goes into the request id of start(), giving "party-run-1", "party-run-2" and so on. A reused
    // id would be answered with the earlier run instead of starting a new one.
    int m_serial = 0;

    const QString& owner() const { return m_team->owner(); }

    Json status() const { return m_team->get(QStringLiteral("/tally-parties/status"), owner()).json; }
    // Returns the whole answer rather than checking it, because some callers expect a refusal.
    HttpAnswer control(const char* action) const
    {
        return m_team->post(QStringLiteral("/tally-parties/control"), Json{{"action", action}}, owner());
    }
    // The only way time moves here, as the service runs on the manual clock. A failed QCOMPARE in
    // a helper records the failure and leaves the helper only; the calling test carries on.
    void advance(int steps) const
    {
        QCOMPARE(m_team->post(QStringLiteral("/whatsapp/simulator"), Json{{"advance", steps}}, owner()).status, 200);
    }
    // Returns the id of the new run, or an empty string if the start was refused, after logging
    // the reason. An empty groups array means all groups, and full = false asks for a delta run
    // that skips parties unchanged since the last one.
    std::string start(const Json& groups, bool full = true)
    {
        const Json body{{"requestId", "party-run-" + std::to_string(++m_serial)}, {"groups", groups}, {"full", full}};
        const auto answer = m_team->post(QStringLiteral("/tally-parties/import"), body, owner());
        if (answer.status != 200) qWarning() << answer.body;
        return answer.status == 200 ? answer.json["run"].value("id", std::string()) : std::string();
    }
    // Moves the clock a step at a time, reading the status after each, until the run has ended.
    Json runToTheEnd()
    {
        for (int i = 0; i < kMostSteps; ++i) {
            const auto now = status();
            // The status drops activeRun once a run has completed or been cancelled, and the
            // result then sits in lastRun. Checking before advancing means a run that is already
            // over costs no clock step.
            if (!now.contains("activeRun")) return now.value("lastRun", Json());
            advance(1);
        }
        return Json();
    }
    Json customer(const std::string& id) const
    {
        return m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(id), owner()).json;
    }
    std::int64_t customerCount() const
    {
        // Falls back to -1 so that an answer without a total can't be mistaken for an empty
        // directory.
        return m_team->get(QStringLiteral("/customer-directory?page=0"), owner()).json.value("total", std::int64_t(-1));
    }
    std::int64_t inGroup(const std::string& group) const
    {
        // Group names contain spaces, so the name is percent-encoded: "Sundry Debtors" is sent as
        // "Sundry%20Debtors".
        return m_team->get(QStringLiteral("/customer-directory?page=0&tallyGroup=") +
                               QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(group))),
                           owner())
            .json.value("total", std::int64_t(-1));
    }
    std::size_t historyOf(const std::string& id) const
    {
        return m_team->get(QStringLiteral("/customer-directory/") + QString::fromStdString(id) + "/activities", owner())
            .json.value("items", Json::array())
            .size();
    }
    std::vector<Json> partiesIn(const std::set<std::string>& groups) const
    {
        // Holds copies in the order of m_parties, so the result stays valid on its own.
        std::vector<Json> found;
        for (const auto& party : m_parties)
            if (groups.count(party.value("group", std::string()))) found.push_back(party);
        return found;
    }
    std::size_t auditCount(const char* action) const
    {
        // Counts over the whole audit list, including entries left by earlier tests; an exact
        // check therefore compares with a count taken beforehand.
        std::size_t count = 0;
        for (const auto& entry : m_team->get(QStringLiteral("/audit"), owner()).json)
            if (entry.value("action", std::string()) == action) ++count;
        return count;
    }
    bool setBridgeOnline(bool online) const
    {
        // json(?1) turns the bound text into a JSON boolean; bound directly it would be stored as
        // the string "true". The change goes around the service's routes, and the next status call
        // already reflects it.
        return changeStandInDatabase(m_team->service().dataRoot(),
                                     "UPDATE documents SET body = json_set(body, '$.online', json(?1)) WHERE kind = 'tally_bridge'",
                                     {online ? QStringLiteral("true") : QStringLiteral("false")});
    }

private slots:
    void initTestCase()
    {
        // With the manual clock, runs and group refreshes progress only when advance() is called,
        // which makes the states in between observable.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // Both teammates may view customers and differ only in crm.import, so a different answer
        // can come only from that right.
        m_importer = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"),
                                      Json{{"crm.import", true}, {"crm.view", true}});
        m_plain = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"),
                                   Json{{"crm.import", false}, {"crm.view", true}});
        QVERIFY(!m_importer.isEmpty() && !m_plain.isEmpty());
        for (const auto& text : readStandInTexts(m_team->service().dataRoot(),
                                                 "SELECT body FROM documents WHERE kind = 'tally_party' ORDER BY rowid"))
            m_parties.push_back(Json::parse(text.toStdString()));
        // Also catches a database that could not be read, which would give an empty list. The
        // later tests need enough parties for a sub-group of two and for a run that outlasts its
        // first step.
        QVERIFY2(m_parties.size() >= 10, "the demo's Tally company has parties");
    }

    void everyRouteNeedsTheImportRight_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::newRow("status") << QByteArray("GET") << QStringLiteral("/tally-parties/status");
        QTest::newRow("refresh groups") << QByteArray("POST") << QStringLiteral("/tally-parties/refresh-groups");
        QTest::newRow("import") << QByteArray("POST") << QStringLiteral("/tally-parties/import");
        QTest::newRow("control") << QByteArray("POST") << QStringLiteral("/tally-parties/control");
    }

    void everyRouteNeedsTheImportRight()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        // The POST routes get an empty object, without groups or action. The 403 for the plain
        // teammate therefore shows that the right is checked before the body is.
        const Json body = method == "GET" ? Json() : Json::object();
        const auto plain = m_team->send(route, method, body, m_plain);
        QCOMPARE(plain.status, 403);
        QCOMPARE(plain.error(), std::string("Your workspace owner has not allowed you to import customers."));
        const auto importer = m_team->send(route, method, body, m_importer);
        // Other refusals are fine here, for example one about the empty body; only 401 and 403
        // would mean the right was not honoured.
        QVERIFY2(importer.status != 403 && importer.status != 401, importer.body.constData());
    }

    void theStatusNamesTheBridgeAndItsCompany()
    {
        const auto now = status();
        QCOMPARE(now["bridgePaired"], Json(true));
        QCOMPARE(now["bridgeReady"], Json(true));
        QCOMPARE(now["partySyncSupported"], Json(true));
        QVERIFY(!now["bridgeVersion"].get<std::string>().empty());
        QVERIFY(!now["companies"].empty());
        QCOMPARE(now["defaultCompanyGuid"], now["companies"][0]["guid"]);
    }

    void anOldBridgeCannotImportParties_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<bool>("supported");
        // The rule behind these rows: a bridge can import parties if its version is at least 0.7.6
        // or if it lists the "parties" capability.
        QTest::newRow("0.7.2 without the capability") << "0.7.2" << "[\"companies\",\"catalogue\"]" << false;
        QTest::newRow("0.7.6") << "0.7.6" << "[]" << true;
        // The parts are compared as numbers. Compared as text, "0.7.10" would sort before "0.7.6"
        // and be refused.
        QTest::newRow("0.7.10 is after 0.7.9") << "0.7.10" << "[]" << true;
        QTest::newRow("v0.8.0") << "v0.8.0" << "[]" << true;
        // Two parts don't make a version, so without the capability this counts as unsupported.
        QTest::newRow("not a version") << "0.7" << "[]" << false;
        // The capability alone is enough, however old the version is.
        QTest::newRow("older, listing parties") << "0.4.2" << "[\"companies\",\"parties\"]" << true;
    }

    void anOldBridgeCannotImportParties()
    {
        QFETCH(QString, version);
        QFETCH(QString, capabilities);
        QFETCH(bool, supported);
        const auto dataRoot = m_team->service().dataRoot();
        // Keeps the full bridge body so it can be written back at the end. Exactly one row is
        // expected, because the updates below match on the kind alone.
        const auto was = readStandInTexts(dataRoot, "SELECT body FROM documents WHERE kind = 'tally_bridge'");
        QCOMPARE(was.size(), 1);
        // The capabilities go through json() to be stored as an array, while the version is bound
        // as plain text and stays a string.
        QVERIFY(changeStandInDatabase(dataRoot,
                                      "UPDATE documents SET body = json_set(body, '$.version', ?1, '$.capabilities', json(?2)) "
                                      "WHERE kind = 'tally_bridge'",
                                      {version, capabilities}));
        const auto now = status();
        QCOMPARE(now["partySyncSupported"], Json(supported));
        QCOMPARE(now["bridgeVersion"], Json(version.toStdString()));
        if (!supported) {
            // The body is otherwise a valid start, so the 409 can come only from the bridge's
            // version.
            const auto refused = m_team->post(QStringLiteral("/tally-parties/import"),
                                              Json{{"requestId", "old-bridge"}, {"groups", Json::array()}, {"full", true}}, owner());
            QCOMPARE(refused.status, 409);
            QCOMPARE(refused.error(), std::string("Update Nabru Bridge to v0.7.6 or later to import Tally parties."));
        }
        // The later tests start runs, which an unsupported bridge would refuse.
        QVERIFY(changeStandInDatabase(dataRoot, "UPDATE documents SET body = ?1 WHERE kind = 'tally_bridge'", {was.front()}));
    }

    void refreshingGroupsReadsThemOnTheClock()
    {
        QCOMPARE(m_team->post(QStringLiteral("/tally-parties/refresh-groups"), Json::object(), owner()).status, 200);
        // The POST only begins the refresh. The groups are read on the next clock step, so the
        // flag is true here and false after advance(1).
        QCOMPARE(status()["refreshingGroups"], Json(true));
        advance(1);
        const auto now = status();
        QCOMPARE(now["refreshingGroups"], Json(false));
        std::set<std::string> listed;
        for (const auto& group : now["groups"]) listed.insert(group["name"].get<std::string>());
        // Checks one direction only: each party's group must be listed, while the list may also
        // hold groups without parties.
        for (const auto& party : m_parties)
            QVERIFY2(listed.count(party["group"].get<std::string>()), party["group"].get<std::string>().c_str());
        QVERIFY(listed.count("Sundry Debtors"));
        QVERIFY(listed.size() >= 3);
        // A group the company does not have is refused.
        const auto refused = m_team->post(QStringLiteral("/tally-parties/import"),
                                          Json{{"groups", {"Sundry Creditors"}}, {"full", true}}, owner());
        QCOMPARE(refused.status, 400);
        std::string longName;
        // Two code points of three UTF-8 bytes each, 150 times over: 300 characters or 900 bytes,
        // so the name is overlong in either measure.
        for (int i = 0; i < 150; ++i) longName += "\u0938\u0942";
        QCOMPARE(m_team->post(QStringLiteral("/tally-parties/import"), Json{{"groups", {longName}}, {"full", true}}, owner()).status,
                 400);
        // full has to be a real boolean; a string is refused, not converted.
        QCOMPARE(m_team->post(QStringLiteral("/tally-parties/import"), Json{{"groups", Json::array()}, {"full", "yes"}}, owner())
                     .status,
                 400);
    }

    void aRunImportsTheChosenGroupsAndKeepsTheCrm()
    {
        // Two sub-groups, with a customer already matching one party by name and one by phone.
        std::set<std::string> subGroups;
        for (const auto& party : m_parties)
            if (party["group"] != "Sundry Debtors") subGroups.insert(party["group"].get<std::string>());
        QVERIFY(!subGroups.empty());
        // The set is sorted, so this picks the alphabetically first sub-group, whatever order the
        // parties have in the database.
        const std::set<std::string> chosen{*subGroups.begin()};
        const auto inChosen = partiesIn(chosen);
        QVERIFY(inChosen.size() >= 2);
        const auto& byName = inChosen[0];
        Json byPhone;
        // Comparing addresses keeps the party used for the name match out of the phone match. The
        // loop has no break, so the last party with a phone number is taken.
        for (const auto& party : inChosen)
            if (&party != &byName && !party.value("phone", std::string()).empty()) byPhone = party;
        QVERIFY(byPhone.is_object());

        const auto make = [this](Json body) {
            const auto answer = m_team->post(QStringLiteral("/leads"), body, owner());
            if (answer.status != 200) qWarning() << answer.body;
            return answer.status == 200 ? answer.json["id"].get<std::string>() : std::string();
        };
        // Takes the body by value and adds the fields that belong to the CRM. The import must
        // leave these exactly as they are, and they are compared again after the run.
        const auto crm = [](Json body) {
            body["notes"] = "Prefers calls before noon; pays by RTGS.";
            body["stage"] = "Negotiation";
            body["followUp"] = "2027-03-15";
            body["valuePaise"] = 4500000;
            return body;
        };
        // Has no phone, so it can't match by that. Its city deliberately differs from Tally's, so
        // the later check proves that the import overwrites the city.
        const auto nameId = make(crm(Json{{"company", byName["name"]}, {"city", "Somewhere Else"}}));
        // The company name belongs to no chosen party, leaving the phone as the only way to match.
        // After the run the name must still be this one.
        const auto phoneId = make(crm(Json{{"company", "Counter Sale Account"}, {"phone", byPhone["phone"]}}));
        QVERIFY(!nameId.empty() && !phoneId.empty());
        // Gives both customers some history. The next follow-up is the date already set, so the
        // expected followUp value stays the same.
        for (const auto& id : {nameId, phoneId})
            QCOMPARE(m_team->post(QStringLiteral("/leads/") + QString::fromStdString(id) + "/activities",
                                  Json{{"note", "Asked for the Diwali rate list"}, {"nextFollowUp", "2027-03-15"}}, owner())
                         .status,
                     200);
        // Taken after the two customers were made, so any growth from here on comes from the
        // import.
        const auto before = customerCount();
        const auto historyBefore = historyOf(nameId);
        std::map<std::string, std::int64_t> othersBefore;
        for (const auto& party : m_parties)
            if (!chosen.count(party["group"].get<std::string>()))
                othersBefore[party["group"].get<std::string>()] = inGroup(party["group"].get<std::string>());

        Json groups = Json::array();
        for (const auto& group : chosen) groups.push_back(group);
        QVERIFY(!start(groups).empty());
        const auto run = runToTheEnd();
        QCOMPARE(run["status"], Json("completed"));
        const auto counts = run["counts"];
        QCOMPARE(counts["total"].get<std::size_t>(), inChosen.size());
        // Exactly the two customers made above. With five parties in the group, for example, two
        // are updated and the other three are split between imported and skipped; the directory
        // grows only by the imported ones.
        QCOMPARE(counts["updated"].get<std::int64_t>(), 2);
        QCOMPARE(counts["imported"].get<std::int64_t>() + counts["updated"].get<std::int64_t>() +
                     counts["skipped"].get<std::int64_t>(),
                 std::int64_t(inChosen.size()));
        QCOMPARE(customerCount(), before + counts["imported"].get<std::int64_t>());

        for (const auto& [id, party] : {std::pair{nameId, byName}, std::pair{phoneId, byPhone}}) {
            const auto kept = customer(id);
            QCOMPARE(kept["notes"], Json("Prefers calls before noon; pays by RTGS."));
            QCOMPARE(kept["stage"], Json("Negotiation"));
            QCOMPARE(kept["followUp"], Json("2027-03-15"));
            QCOMPARE(kept["valuePaise"], Json(4500000));
            QCOMPARE(kept["tallyGroup"], party["group"]);
            // A field that is empty in Tally is left unchecked, as there is no value to compare
            // with.
            if (!party.value("gstin", std::string()).empty()) QCOMPARE(kept["gstin"], party["gstin"]);
            if (!party.value("city", std::string()).empty()) QCOMPARE(kept["city"], party["city"]);
        }
        QCOMPARE(customer(phoneId)["company"], Json("Counter Sale Account"));
        // Updating a matched customer adds no entry to its activity history.
        QCOMPARE(historyOf(nameId), historyBefore);
        // Nobody of the other groups came in.
        for (const auto& [group, count] : othersBefore) QCOMPARE(inGroup(group), count);
        QVERIFY(auditCount("tally.parties_imported") >= 1);

        // Renamed in the CRM, the customer is still found by its Tally GUID: no second one.
        const auto renamed = customer(nameId);
        QCOMPARE(m_team->send(QStringLiteral("/leads/") + QString::fromStdString(nameId), "PUT",
                              Json{{"company", "Renamed In Nabru"}, {"updatedAt", renamed["updatedAt"]}}, owner())
                     .status,
                 200);
        // The second full run may update customers but must not add one, so this total has to
        // hold.
        const auto between = customerCount();
        QVERIFY(!start(groups).empty());
        const auto again = runToTheEnd();
        QCOMPARE(again["counts"]["imported"], Json(0));
        QCOMPARE(customerCount(), between);
        // A full run matches by GUID and still keeps the name given in the CRM, even though Tally
        // has another.
        QCOMPARE(customer(nameId)["company"], Json("Renamed In Nabru"));
        QCOMPARE(customer(nameId)["notes"], Json("Prefers calls before noon; pays by RTGS."));
        // A delta run finds nothing changed in Tally.
        QVERIFY(!start(groups, false).empty());
        const auto delta = runToTheEnd();
        QCOMPARE(delta["counts"]["skipped"].get<std::size_t>(), inChosen.size());
    }

    void aRepeatedStartStartsOneRun()
    {
        const Json body{{"requestId", "party-replay"}, {"groups", Json::array()}, {"full", true}};
        // Earlier tests have started runs too, so the check below is for one more entry than this.
        const auto audits = auditCount("tally.party_import_started");
        const auto first = m_team->post(QStringLiteral("/tally-parties/import"), body, owner());
        // Sent while the first run is still active. The same request id returns that run with 200,
        // where a new id gets 409.
        const auto again = m_team->post(QStringLiteral("/tally-parties/import"), body, owner());
        QVERIFY2(first.status == 200, first.body.constData());
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json["run"]["id"], first.json["run"]["id"]);
        QCOMPARE(auditCount("tally.party_import_started"), audits + 1);
        // Another start while it runs is refused.
        const auto other = m_team->post(QStringLiteral("/tally-parties/import"),
                                        Json{{"requestId", "party-replay-2"}, {"groups", Json::array()}, {"full", true}}, owner());
        QCOMPARE(other.status, 409);
        const auto run = runToTheEnd();
        QCOMPARE(run["id"], first.json["run"]["id"]);
        // The empty groups array covers the whole company, so the total equals the number of all
        // parties.
        QCOMPARE(run["counts"]["total"].get<std::size_t>(), m_parties.size());
    }

    void aRunWaitsWhileTheBridgeIsOffline()
    {
        QVERIFY(!start(Json::array()).empty());
        // Goes offline before any clock step, so the run has to wait from its very start.
        QVERIFY(setBridgeOnline(false));
        auto now = status();
        QCOMPARE(now["bridgeReady"], Json(false));
        // The run shows as waiting without a clock step in between.
        QCOMPARE(now["activeRun"]["status"], Json("waiting"));
        const auto counts = now["activeRun"]["counts"];
        // Time passes but the counts must not move: an offline bridge delays the run without
        // failing it or ending it.
        advance(5);
        now = status();
        QCOMPARE(now["activeRun"]["status"], Json("waiting"));
        QCOMPARE(now["activeRun"]["counts"], counts);
        QVERIFY(setBridgeOnline(true));
        // The same run picks up again by itself once the bridge is back; no resume call is needed.
        QCOMPARE(status()["activeRun"]["status"], Json("running"));
        advance(2);
        now = status();
        // Two steps may already finish the run, in which case activeRun is gone; either outcome
        // shows that it moved on.
        QVERIFY(now["activeRun"]["counts"] != counts || !now.contains("activeRun"));
        QCOMPARE(runToTheEnd()["status"], Json("completed"));
    }

    void pauseResumeAndCancel()
    {
        // With no active run there is nothing to pause, which is a conflict. This relies on the
        // earlier tests having brought their runs to an end.
        QCOMPARE(control("pause").status, 409);
        QVERIFY(!start(Json::array()).empty());
        // One step gets the run under way while leaving work to do, so the pause meets a run in
        // progress.
        advance(1);
        QCOMPARE(control("pause").status, 200);
        auto now = status();
        QCOMPARE(now["activeRun"]["status"], Json("paused"));
        const auto counts = now["activeRun"]["counts"];
        advance(4);
        // Four steps while paused leave the counts as they were; after the resume, a single step
        // must change them.
        QCOMPARE(status()["activeRun"]["counts"], counts);
        QCOMPARE(control("resume").status, 200);
        QCOMPARE(status()["activeRun"]["status"], Json("running"));
        advance(1);
        QVERIFY(status()["activeRun"]["counts"] != counts);
        QCOMPARE(control("cancel").status, 200);
        now = status();
        // Cancelling takes effect at once, without a clock step, and moves the run to lastRun.
        QVERIFY(!now.contains("activeRun"));
        QCOMPARE(now["lastRun"]["status"], Json("cancelled"));
        // An unknown action is a bad request (400), unlike a known action that doesn't fit the
        // current state (409).
        QCOMPARE(m_team->post(QStringLiteral("/tally-parties/control"), Json{{"action", "restart"}}, owner()).status, 400);
    }
};

// Supplies main() for the test class. As Q_OBJECT is used in a .cpp, the generated moc file has to
// be included after the class, or its meta-object would be missing at link time.
QTEST_MAIN(TestServiceTallyParties)
#include "test_service_tally_parties.moc"
