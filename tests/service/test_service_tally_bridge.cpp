// The stand-in's simulated Tally bridge over real HTTP on loopback, on the manual clock: its status
// for a paired demo and a workspace that never paired, pairing by a connection code that works
// once and in time and is kept only as a hash, bridge jobs that move only while the bridge is ready
// and only when the clock moves, their cancelling, expiry and result shapes, and who may do what.
#include "support/stand_in_team.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// Relative to the API base: `bare.apiBase() + path()` below gives the full address, while the
// team's own helpers take the path alone.
constexpr auto kBridge = "/integrations/tally/bridge";
constexpr auto kFreshOwnerEmail = "asha@mybusiness.example";
constexpr auto kFreshOwnerPassword = "Asha-owner-2026";
// The name and the guid are repeated as plain text inside the JSON rows of
// aCompletedJobAnswersItsResultOrItsError_data, so a change here has to be made there too.
constexpr auto kDemoCompany = "Shree Ganesh Textiles 2026-27";
constexpr auto kDemoCompanyGuid = "4d1c9a72-5e3b-4f08-9a61-2b7e0c5d3f10-00000001";

QString path(const char* below = "") { return QString::fromLatin1(kBridge) + QString::fromLatin1(below); }
// The id goes into the path as it is, without percent-encoding. That holds for ids from freshId,
// which are made of letters, digits and hyphens.
QString jobPath(const std::string& id) { return path("/jobs/") + QString::fromStdString(id); }

// The connection code as the client makes it from the service's answer.
std::string connectionCode(const Json& answer, const std::string& backendUrl)
{
    // A key absent from the answer becomes an empty string here instead of an exception, so a bad
    // answer shows up later as a refused code.
    const Json content{{"backendUrl", backendUrl}, {"workspace", answer.value("workspace", "")},
                       {"secret", answer.value("secret", "")}, {"localDevice", "test-device"}};
    // The URL-safe alphabet has `-` and `_` in place of `+` and `/`, and the padding is dropped: a
    // lone byte `a` becomes `YQ`, not `YQ==`. The text after the prefix therefore holds no
    // character that needs escaping.
    return "NABRU1." + QByteArray::fromStdString(content.dump())
                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                           .toStdString();
}

} // namespace

// The tests share one running service and two workspaces in it: the demo, used through
// `m_team->owner()`, and the one `m_fresh` owns. Before each test and each data row init() puts
// the demo's bridge settings back, but nothing resets the other workspace, so a test that depends
// on its pairing has to unpair or pair it first. Jobs and the clock carry over as well, which is
// why job ids must not repeat.
class TestServiceTallyBridge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInTeam> m_team;
    // This and the next three hold session cookies, filled once in initTestCase and passed as the
    // `cookie` argument of the requests.
    QString m_fresh;    // the owner of the own workspace, which has never seen a bridge
    QString m_plain;    // a teammate without any Tally right
    QString m_syncer;   // a teammate with tally.sync alone
    QString m_manager;  // a teammate granted tally.manage, which only the owner holds
    // Never reset between tests, so that freshId gives a new id each time within a run.
    int m_requests = 0;

    // Changes the simulated bridge or pastes a code into it, and moves the clock by `advance`
    // steps. One body may do both: the settings take effect before the steps, so `{"online":
    // false, "advance": 5}` is five steps spent offline.
    HttpAnswer simulate(const Json& body, const QString& cookie) const
    {
        return m_team->post(path("/simulator"), body, cookie);
    }
    // Each new code also makes the workspace's earlier one useless, so a test must not ask for a
    // second one while it still needs the first.
    HttpAnswer newCode(const QString& cookie) const
    {
        return m_team->post(path("/connection-code"), Json{{"label", "Tally computer"}}, cookie);
    }
    // Needs the answer of a newCode that succeeded, since the workspace and the secret are taken
    // from its body.
    std::string code(const HttpAnswer& answer) const
    {
        return connectionCode(answer.json, m_team->service().apiBase().toStdString());
    }
    // For example `job-3-` followed by the milliseconds. The counter keeps two ids apart even when
    // both are made in the same millisecond.
    std::string freshId() { return "job-" + std::to_string(++m_requests) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch()); }
    // Posts a job; its id, empty when refused.
    std::string postJob(const Json& request, const QString& cookie, int expected = 200)
    {
        const auto id = freshId();
        // The request id chosen here is also the id the job is later read and deleted by, so
        // nothing has to be taken from the answer.
        const auto answer = m_team->post(path("/jobs"), Json{{"requestId", id}, {"request", request}}, cookie);
        // An unexpected status is only logged. The caller has to check the returned id: with
        // `expected` 409, an accepted job returns a non-empty id, and it is the caller's
        // `.empty()` check that fails.
        if (answer.status != expected) qWarning() << answer.status << answer.body;
        return answer.status == 200 ? id : std::string();
    }
    // Reads as the demo's owner, so it does not suit jobs posted with `m_fresh`;
    // aJobEndsCancelledOrExpired has its own reader for those.
    Json job(const std::string& id) const { return m_team->get(jobPath(id), m_team->owner()).json; }
    // The `?` matches no real status, so an answer without one, such as a 404, fails the
    // comparison instead of throwing.
    std::string statusOf(const std::string& id) const { return job(id).value("status", std::string("?")); }
    // The demo's bridge as it was seeded: online, Tally open, the demo company permitted.
    void restoreDemoBridge() const
    {
        // All four settings are sent because tests change them: one goes offline, one closes
        // Tally, one empties the permitted companies. Called from init(), a failure here keeps the
        // test itself from running.
        QCOMPARE(simulate(Json{{"online", true}, {"tally", true}, {"photosEnabled", true},
                               {"permittedCompanies", Json::array({kDemoCompanyGuid})}},
                          m_team->owner())
                     .status,
                 200);
    }
    // The own workspace paired afresh through a code.
    void pairFresh()
    {
        // Answers 200 even when nothing is paired, so this works whatever state the previous test
        // left. A failed check in this helper returns from the helper only; the calling test is
        // marked failed but goes on.
        QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200);
        const auto made = newCode(m_fresh);
        QCOMPARE(made.status, 200);
        QCOMPARE(simulate(Json{{"code", code(made)}}, m_fresh).status, 200);
    }

private slots:
    void initTestCase()
    {
        // With the manual clock, time moves only through `advance`. The tests count on this when
        // they read a job twice and expect the same status.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        // Signing in with this address opens a workspace apart from the demo, so pairing and
        // unpairing there leaves the demo's bridge alone.
        const auto claimed = m_team->post(QStringLiteral("/auth/corvelo"),
                                          Json{{"email", kFreshOwnerEmail}, {"password", kFreshOwnerPassword}}, {});
        QCOMPARE(claimed.status, 200);
        m_fresh = claimed.sessionCookie();
        m_plain = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@kesarbagh.example"), Json::object());
        m_syncer = m_team->teammate(QStringLiteral("Zoya Khan"), QStringLiteral("zoya@kesarbagh.example"),
                                    Json{{"tally.sync", true}});
        // The grant is asked for on purpose although it must have no effect; the `manager` rows of
        // the rights test expect 403 throughout.
        m_manager = m_team->teammate(QStringLiteral("Kiran Patel"), QStringLiteral("kiran@kesarbagh.example"),
                                     Json{{"tally.manage", true}});
        // An empty cookie would turn the rights checks into checks of a request without a session.
        // A failure here stops the whole run.
        QVERIFY(!m_fresh.isEmpty() && !m_plain.isEmpty() && !m_syncer.isEmpty() && !m_manager.isEmpty());
    }

    void init() { restoreDemoBridge(); }

    void theStatusTellsAPairedDemoFromAWorkspaceThatNeverPaired()
    {
        const auto demo = m_team->get(path(), m_team->owner());
        QCOMPARE(demo.status, 200);
        // The fallback is the opposite of the expected value, here and in the checks below, so a
        // missing key fails instead of passing by default.
        QCOMPARE(demo.json.value("paired", false), true);
        QCOMPARE(demo.json.value("recentlySeen", false), true);
        QCOMPARE(demo.json.value("ready", false), true);
        const auto health = demo.json.value("health", Json::object());
        QCOMPARE(health.value("tally", false), true);
        QCOMPARE(health.value("photosEnabled", false), true);
        QVERIFY(!health.value("version", std::string()).empty());
        // Health lists companies by name, whereas the simulator's `permittedCompanies` takes
        // guids.
        QCOMPARE(health.value("companies", Json()), Json::array({kDemoCompany}));

        // A claimed workspace of its own: no bridge until one pairs.
        StandInService::Options options;
        // A second service without the demo, because other tests pair the workspace of `m_fresh`
        // and its state would depend on which tests ran before.
        options.demoAtStart = false;
        StandInService bare(options);
        QVERIFY2(bare.started(), qPrintable(bare.failure()));
        const auto owner = sendRequest(bare.apiBase() + QStringLiteral("/auth/corvelo"), "POST",
                                       jsonBody(Json{{"email", kFreshOwnerEmail}, {"password", kFreshOwnerPassword}}));
        QCOMPARE(owner.status, 200);
        const auto fresh = sendRequest(bare.apiBase() + path(), "GET", {}, owner.sessionCookie());
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fresh.json.value("paired", true), false);
        QCOMPARE(fresh.json.value("recentlySeen", true), false);
        QCOMPARE(fresh.json.value("ready", true), false);
        // The key is absent altogether, not an empty object, so readers have to look at the
        // pairing before they use `health`.
        QVERIFY(!fresh.json.contains("health"));
    }

    void aConnectionCodePairsOnceAndInTime_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::newRow("fresh code") << "fresh" << 200;
        QTest::newRow("the same code again") << "twice" << 403;
        QTest::newRow("ten minutes later") << "expired" << 410;
        QTest::newRow("a code made before the latest") << "replaced" << 403;
        QTest::newRow("another workspace's code") << "foreign" << 403;
        QTest::newRow("a secret changed") << "tampered" << 403;
        QTest::newRow("no code format at all") << "garbage" << 403;
    }
    // Each row starts unpaired with one new code, then spoils either the pasted text or the state
    // around it. The single paste at the end is what `status` describes.
    void aConnectionCodePairsOnceAndInTime()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200);
        const auto made = newCode(m_fresh);
        QCOMPARE(made.status, 200);
        QCOMPARE(made.json.value("expiresInSeconds", 0), 600);
        std::string pasted = code(made);
        // The first paste uses the code up and leaves the bridge paired; the second paste below is
        // the one that must be refused.
        if (scenario == "twice") QCOMPARE(simulate(Json{{"code", pasted}}, m_fresh).status, 200);
        // 300 steps stand for the ten minutes in the row's name, so one step is two seconds: 300 x
        // 2 = 600, the whole lifetime given in `expiresInSeconds`. A code is thus already dead at
        // exactly 600 seconds.
        if (scenario == "expired") QCOMPARE(simulate(Json{{"advance", 300}}, m_fresh).status, 200);
        // `pasted` still holds the first code; making the second is enough to void it.
        if (scenario == "replaced") QCOMPARE(newCode(m_fresh).status, 200);
        // Made by the demo's owner but pasted in the session of `m_fresh`: the code is genuine,
        // only the workspace differs.
        if (scenario == "foreign") pasted = code(newCode(m_team->owner()));
        if (scenario == "tampered") {
            auto changed = made.json;
            // The code still decodes and names the right workspace, so only the comparison of the
            // secret can refuse it.
            changed["secret"] = std::string(64, 'a');
            pasted = connectionCode(changed, m_team->service().apiBase().toStdString());
        }
        // Has the right prefix, but `!` is outside the Base64 alphabet, so nothing can be decoded.
        // It is answered with 403 like a wrong secret.
        if (scenario == "garbage") pasted = "NABRU1.!!!";
        const auto paste = simulate(Json{{"code", pasted}}, m_fresh);
        QCOMPARE(paste.status, status);
        const auto bridge = m_team->get(path(), m_fresh).json;
        // In the `twice` row the second paste gets 403, yet the bridge stays ready from the first:
        // a refused code must not undo an existing pairing.
        QCOMPARE(bridge.value("ready", false), status == 200 || scenario == "twice");
        // Read only after a successful paste, as an unpaired workspace has no `health` to index.
        if (status == 200) QCOMPARE(bridge["health"].value("companies", Json()), Json::array({kDemoCompany}));
    }

    void thePairingSecretIsKeptOnlyAsItsHash()
    {
        const auto made = newCode(m_fresh);
        QCOMPARE(made.status, 200);
        const auto secret = made.json.value("secret", std::string());
        QVERIFY(secret.size() >= 32);
        QCOMPARE(QByteArray(made.header("Cache-Control")), QByteArray("no-store"));
        // The hash is taken over the secret's text as it was sent and compared as lowercase hex,
        // so storing it in another form would fail the search below even if the secret itself
        // stays out.
        const auto hash = QCryptographicHash::hash(QByteArray::fromStdString(secret), QCryptographicHash::Sha256).toHex();
        const auto database = m_team->service().databaseBytes();
        QVERIFY(database.contains(hash));
        QVERIFY(!database.contains(QByteArray::fromStdString(secret)));
        // Reading empties the process's buffers, so this covers what was written since the last
        // read and leaves nothing of it for a later one.
        const auto log = m_team->service().process().readAllStandardOutput() + m_team->service().process().readAllStandardError();
        QVERIFY(!log.contains(QByteArray::fromStdString(secret)));
        const auto audit = m_team->get(QStringLiteral("/audit"), m_fresh);
        QVERIFY(!audit.body.contains(QByteArray::fromStdString(secret)));
        // Pairing still works after the checks, which shows that the stored hash is enough to
        // recognise the code.
        QCOMPARE(simulate(Json{{"code", code(made)}}, m_fresh).status, 200);
    }

    void jobsMoveOnlyWhileTheBridgeIsReadyAndTheClockMoves()
    {
        const auto id = postJob(Json{{"operation", "companies"}}, m_team->owner());
        QVERIFY(!id.empty());
        QCOMPARE(statusOf(id), std::string("queued"));
        // Read twice on purpose: asking for the status must not move the job on.
        QCOMPARE(statusOf(id), std::string("queued"));
        QCOMPARE(simulate(Json{{"advance", 1}}, m_team->owner()).status, 200);
        QCOMPARE(statusOf(id), std::string("running"));
        // Offline, the clock moves on and the job does not.
        QCOMPARE(simulate(Json{{"online", false}, {"advance", 5}}, m_team->owner()).status, 200);
        QCOMPARE(statusOf(id), std::string("running"));
        QCOMPARE(m_team->get(path(), m_team->owner()).json.value("recentlySeen", true), false);
        // The job's path is queued, one step to running, five steps offline without change, then
        // one step online to completed. The offline steps are not made up for later.
        QCOMPARE(simulate(Json{{"online", true}, {"advance", 1}}, m_team->owner()).status, 200);
        const auto done = job(id);
        QCOMPARE(done.value("status", std::string()), std::string("completed"));
        QCOMPARE(done["result"].value("kind", std::string()), std::string("companies"));
        const auto companies = m_team->get(QStringLiteral("/catalogue/imports/companies/") + QString::fromStdString(id),
                                           m_team->owner());
        QCOMPARE(companies.status, 200);
        QCOMPARE(companies.json["companies"].size(), std::size_t(1));
        QCOMPARE(companies.json["companies"][0].value("name", std::string()), std::string(kDemoCompany));
        QCOMPARE(companies.json["companies"][0].value("guid", std::string()), std::string(kDemoCompanyGuid));
        // The same requestId posted again is the same job, not a second one.
        const auto again = m_team->post(path("/jobs"), Json{{"requestId", id}, {"request", {{"operation", "companies"}}}},
                                        m_team->owner());
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json.value("status", std::string()), std::string("completed"));
        // The same id with a different operation is a conflict: it neither replaces the job nor
        // returns the old result.
        QCOMPARE(m_team->post(path("/jobs"), Json{{"requestId", id}, {"request", {{"operation", "catalogue"}, {"company", kDemoCompany}}}},
                              m_team->owner())
                     .status,
                 409);
        QCOMPARE(m_team->send(jobPath(id), "DELETE", nullptr, m_team->owner()).status, 200);
        QCOMPARE(m_team->get(jobPath(id), m_team->owner()).status, 404);
        // Deleting a job twice gives 404, unlike disconnecting the bridge, which answers 200 when
        // there is none.
        QCOMPARE(m_team->send(jobPath(id), "DELETE", nullptr, m_team->owner()).status, 404);
    }

    void aJobEndsCancelledOrExpired_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("status");
        QTest::newRow("bridge disconnected while queued") << "disconnect" << "cancelled";
        QTest::newRow("a new bridge paired while running") << "repair" << "cancelled";
        QTest::newRow("offline for five minutes") << "offline" << "expired";
    }
    void aJobEndsCancelledOrExpired()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, status);
        pairFresh();
        const auto id = postJob(Json{{"operation", "companies"}}, m_fresh);
        QVERIFY(!id.empty());
        const auto freshJob = [&] { return m_team->get(jobPath(id), m_fresh).json.value("status", std::string("?")); };
        if (scenario == "disconnect") QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200);
        if (scenario == "repair") {
            // One step takes the job to running first, so this row covers a job already under way,
            // where `disconnect` covers a queued one. The new code is then pasted without
            // disconnecting, which replaces the bridge.
            QCOMPARE(simulate(Json{{"advance", 1}}, m_fresh).status, 200);
            QCOMPARE(freshJob(), std::string("running"));
            const auto made = newCode(m_fresh);
            QCOMPARE(simulate(Json{{"code", code(made)}}, m_fresh).status, 200);
        }
        // 150 steps of two seconds make the five minutes. The bridge goes offline before they
        // count, so the job cannot complete in the meantime.
        if (scenario == "offline") QCOMPARE(simulate(Json{{"online", false}, {"advance", 150}}, m_fresh).status, 200);
        QCOMPARE(QString::fromStdString(freshJob()), status);
        // Nothing brings it back.
        if (scenario != "disconnect") QCOMPARE(simulate(Json{{"online", true}, {"advance", 3}}, m_fresh).status, 200);
        QCOMPARE(QString::fromStdString(freshJob()), status);
        const auto companies = m_team->get(QStringLiteral("/catalogue/imports/companies/") + QString::fromStdString(id), m_fresh);
        // 409 rather than 404: the job is known, but it has no companies to give.
        QCOMPARE(companies.status, 409);
        // Without a paired bridge no job is taken.
        QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200);
        QVERIFY(postJob(Json{{"operation", "companies"}}, m_fresh, 409).empty());
    }

    void aCompletedJobAnswersItsResultOrItsError_data()
    {
        QTest::addColumn<QString>("request");  // the job's operation object
        QTest::addColumn<QString>("setUp");    // simulator body before the job runs, JSON
        QTest::addColumn<QString>("midway");   // simulator body once it runs, JSON
        QTest::addColumn<QString>("result");   // keys the result must hold, JSON
        // An empty object changes nothing in the simulator and still parses; an empty string would
        // make `Json::parse` throw.
        const QString none = QStringLiteral("{}");
        QTest::newRow("a catalogue batch")
            << QStringLiteral(R"({"operation":"catalogue","company":"Shree Ganesh Textiles 2026-27","afterMasterId":0})") << none
            << none << QStringLiteral(R"({"kind":"catalogue","count":312,"nextAfterMasterId":null,"afterMasterId":0})");
        // Starting after 4900 leaves 12 of the 312 that the row above counts from 0. Both batches
        // reach the end, hence the null `nextAfterMasterId`.
        QTest::newRow("the batch after a master id")
            << QStringLiteral(R"({"operation":"catalogue","company":"Shree Ganesh Textiles 2026-27","afterMasterId":4900})")
            << none << none << QStringLiteral(R"({"kind":"catalogue","count":12,"nextAfterMasterId":null})");
        QTest::newRow("a company the bridge may not read")
            << QStringLiteral(R"({"operation":"catalogue","company":"Shree Ganesh Textiles 2026-27","afterMasterId":0})")
            << QStringLiteral(R"({"permittedCompanies":[]})") << none
            << QStringLiteral(R"({"kind":"error","code":"company_not_permitted"})");
        QTest::newRow("a company Tally does not have")
            << QStringLiteral(R"({"operation":"catalogue","company":"Kesar Bagh 2019-20","afterMasterId":0})") << none << none
            << QStringLiteral(R"({"kind":"error","code":"company_missing"})");
        QTest::newRow("Tally closed while the job runs")
            << QStringLiteral(R"({"operation":"companies"})") << none << QStringLiteral(R"({"tally":false})")
            << QStringLiteral(R"({"kind":"error","code":"tally_unreachable"})");
        // The count is 3 although the last guid is `no-such-item`, so it follows the guids asked
        // for, not the photos found. Three is also the most a request may name; a fourth is
        // refused in the request checks below.
        QTest::newRow("photos of three items")
            << QStringLiteral(R"({"operation":"photos","company":"Shree Ganesh Textiles 2026-27","companyGuid":"4d1c9a72-5e3b-4f08-9a61-2b7e0c5d3f10-00000001","itemGuids":["7b3ea1-2c41-4d9a-8f06-5a19c3e70001-00000001","7b3ea1-2c41-4d9a-8f06-5a19c3e70005-00000005","no-such-item"]})")
            << none << none << QStringLiteral(R"({"kind":"photos","count":3})");
    }
    void aCompletedJobAnswersItsResultOrItsError()
    {
        QFETCH(QString, request);
        QFETCH(QString, setUp);
        QFETCH(QString, midway);
        QFETCH(QString, result);
        // Applied before the job is posted, whereas `midway` takes effect once it is running.
        QCOMPARE(simulate(Json::parse(setUp.toStdString()), m_team->owner()).status, 200);
        const auto id = postJob(Json::parse(request.toStdString()), m_team->owner());
        QVERIFY(!id.empty());
        QCOMPARE(simulate(Json{{"advance", 1}}, m_team->owner()).status, 200);
        auto body = Json::parse(midway.toStdString());
        // Added to the same body so that the change and the last step arrive together: Tally
        // closes first, then the job ends with the error.
        body["advance"] = 1;
        QCOMPARE(simulate(body, m_team->owner()).status, 200);
        const auto done = job(id);
        // A job that ran into an error is completed as well; the failure shows only in the
        // result's `kind` and `code`.
        QCOMPARE(done.value("status", std::string()), std::string("completed"));
        const auto expected = Json::parse(result.toStdString());
        // Only the listed keys are compared, so a result may hold more. An absent key reads as the
        // text `missing`, which keeps it apart from a key that is present and null, as
        // `nextAfterMasterId` is expected to be.
        for (const auto& entry : expected.items())
            QVERIFY2(done["result"].value(entry.key(), Json("missing")) == entry.value(), done.dump().c_str());
        // The rows a read holds stay with the job.
        QVERIFY(!done.contains("items") && !done["result"].contains("items"));
    }

    void requestsAreCheckedBeforeAnythingIsKept_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown operation") << QByteArray("POST") << path("/jobs")
                                           << R"({"requestId":"r-1","request":{"operation":"vouchers"}})" << 400;
        QTest::newRow("no request id") << QByteArray("POST") << path("/jobs") << R"({"request":{"operation":"companies"}})" << 400;
        QTest::newRow("a request id with a slash") << QByteArray("POST") << path("/jobs")
                                                   << R"({"requestId":"a/b","request":{"operation":"companies"}})" << 400;
        QTest::newRow("four photo items") << QByteArray("POST") << path("/jobs")
                                          << R"({"requestId":"r-2","request":{"operation":"photos","company":"A","companyGuid":"g","itemGuids":["a","b","c","d"]}})"
                                          << 400;
        QTest::newRow("a negative master id") << QByteArray("POST") << path("/jobs")
                                              << R"({"requestId":"r-3","request":{"operation":"catalogue","company":"A","afterMasterId":-1}})"
                                              << 400;
        QTest::newRow("a blank company") << QByteArray("POST") << path("/jobs")
                                         << R"({"requestId":"r-4","request":{"operation":"catalogue","company":"  ","afterMasterId":0}})"
                                         << 400;
        // The id is malformed once decoded and gives 400, while the well-formed but unknown id two
        // rows down gives 404.
        QTest::newRow("an encoded space in a job id") << QByteArray("GET") << path("/jobs/a%20b") << QString() << 400;
        QTest::newRow("an encoded slash in a job id") << QByteArray("DELETE") << path("/jobs/a%2Fb") << QString() << 400;
        QTest::newRow("an unknown job") << QByteArray("GET") << path("/jobs/never-posted") << QString() << 404;
        // The doubled backslash leaves a JSON escape in the text, which parsing turns into the
        // control character U+0007 inside the label.
        QTest::newRow("a label of markup controls") << QByteArray("POST") << path("/connection-code")
                                                    << QString::fromUtf8("{\"label\":\"a\\u0007b\"}") << 400;
    }
    void requestsAreCheckedBeforeAnythingIsKept()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QString, body);
        QFETCH(int, status);
        // An empty `body` column means no JSON at all, as in the GET and DELETE rows; parsing it
        // would throw.
        const auto answer = m_team->send(route, method, body.isEmpty() ? Json() : Json::parse(body.toStdString()), m_team->owner());
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.error().empty());
    }

    void everyRouteAsksForItsRight_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("allowed");
        // One row per route for each person. The `jobs` flag covers four of them: posting, reading
        // and deleting a job, and the companies it read.
        const auto rows = [](const char* who, bool status, bool code, bool remove, bool jobs) {
            const QString tag = QString::fromLatin1(who);
            QTest::newRow(qPrintable(tag + ": status")) << tag << QByteArray("GET") << path() << status;
            QTest::newRow(qPrintable(tag + ": connection code")) << tag << QByteArray("POST") << path("/connection-code") << code;
            QTest::newRow(qPrintable(tag + ": disconnect")) << tag << QByteArray("DELETE") << path() << remove;
            QTest::newRow(qPrintable(tag + ": post a job")) << tag << QByteArray("POST") << path("/jobs") << jobs;
            // No job has the id `someone`, so a person with the right gets past the rights check
            // without reading or deleting anything real.
            QTest::newRow(qPrintable(tag + ": read a job")) << tag << QByteArray("GET") << path("/jobs/someone") << jobs;
            QTest::newRow(qPrintable(tag + ": delete a job")) << tag << QByteArray("DELETE") << path("/jobs/someone") << jobs;
            QTest::newRow(qPrintable(tag + ": companies")) << tag << QByteArray("GET")
                                                             << QStringLiteral("/catalogue/imports/companies/someone") << jobs;
        };
        rows("plain", false, false, false, false);
        rows("syncer", true, false, false, true);
        // Replacing or removing the bridge stays the owner's, whatever a grant says.
        rows("manager", false, false, false, false);
    }
    void everyRouteAsksForItsRight()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(bool, allowed);
        // Any name other than `plain` and `manager` falls through to the syncer, so a new person
        // in the rows needs a branch here too.
        const auto cookie = who == QStringLiteral("plain") ? m_plain : who == QStringLiteral("manager") ? m_manager : m_syncer;
        // The operation is unknown, so even a person allowed to post jobs leaves none behind. The
        // connection code route gets the same body, which is enough because its rows all expect
        // 403.
        const Json body = method == "POST" ? Json{{"requestId", "rights-check"}, {"request", {{"operation", "nothing"}}}} : Json();
        const auto answer = m_team->send(route, method, body, cookie);
        // Only the right is tested: a 400 or 404 counts as allowed, since the request got past the
        // rights check.
        if (allowed) QVERIFY2(answer.status != 403, answer.body.constData());
        else QCOMPARE(answer.status, 403);
        // The bridge stays as it was, whoever asked.
        QCOMPARE(m_team->get(path(), m_team->owner()).json.value("paired", false), true);
    }
};

// Runs the tests on a QCoreApplication, without a display. The moc file has to be included after
// the class because `Q_OBJECT` is used in a source file, not a header.
QTEST_GUILESS_MAIN(TestServiceTallyBridge)
#include "test_service_tally_bridge.moc"
