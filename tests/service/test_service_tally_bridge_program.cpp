// The routes the bridge program speaks to, over real HTTP on loopback with the manual clock and
// no session: a connection code pairs once and in time and hands out a credential kept only as
// its hash; heartbeats need that credential and keep the bridge online, which goes offline when
// they stop or the program says goodbye, its jobs waiting meanwhile; wrong codes are held back
// like sign-ins.
#include "support/stand_in_team.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// The owner's routes, asked with a session cookie. The program's own routes are different ones,
// under "/tally/bridge/" on the API base, and are put together in program().
constexpr auto kBridge = "/integrations/tally/bridge";
constexpr auto kFreshOwnerEmail = "asha@mybusiness.example";
constexpr auto kFreshOwnerPassword = "Asha-owner-2026";
// This text and the next are compared in full with the service's answer, so new wording there has
// to be repeated here.
constexpr auto kNotValid = "This connection code is not valid. Create a new code in Nabru.";
constexpr auto kExpired = "This connection code has expired. Create a new code in Nabru.";

// Without an argument this is the bridge's own address, the one status() reads and init() deletes.
QString path(const char* below = "") { return QString::fromLatin1(kBridge) + QString::fromLatin1(below); }

// Packs the workspace and secret of a /connection-code answer, with the service's address, into
// one text: the JSON is written out, encoded as base64url without padding and put after "NABRU1.".
// It takes JSON of the same shape from elsewhere too, so the tests can build codes that are well
// formed but carry a wrong secret or workspace.
std::string connectionCode(const Json& answer, const std::string& backendUrl)
{
    const Json content{{"backendUrl", backendUrl}, {"workspace", answer.value("workspace", "")},
                       {"secret", answer.value("secret", "")}};
    return "NABRU1." + QByteArray::fromStdString(content.dump())
                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                           .toStdString();
}

} // namespace

// One service and one workspace serve every case but the last, which starts its own. Calls come
// from two sides: post, get and send on m_team act as the owner with the m_fresh cookie, while
// program() acts as the bridge program. Tests move time with advance(), at two seconds a step, so
// five steps make the ten seconds after which a silent bridge counts as offline.
class TestServiceTallyBridgeProgram : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInTeam> m_team;
    // Holds this owner's session cookie, taken once in initTestCase() and sent with the owner's
    // calls.
    QString m_fresh; // the owner of a workspace of its own
    // Contact has to name this workspace besides showing the credential; naming another is
    // answered with 401.
    std::string m_workspace;

    // A request as the program sends it: no session, its credential (if any) as a bearer token.
    HttpAnswer program(StandInTeam& team, const char* route, const Json& body, const std::string& credential = {}) const
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        // With no credential the header is left out altogether, rather than sent with an empty
        // token; the "no credential" row relies on this.
        if (!credential.empty()) headers.append({"Authorization", "Bearer " + QByteArray::fromStdString(credential)});
        return sendRequest(team.service().apiBase() + QStringLiteral("/tally/bridge/") + QString::fromLatin1(route),
                           "POST", jsonBody(body), {}, headers);
    }
    HttpAnswer program(const char* route, const Json& body, const std::string& credential = {}) const
    {
        return program(*m_team, route, body, credential);
    }
    HttpAnswer heartbeat(const std::string& credential) const
    {
        return program("heartbeat", Json{{"workspace", m_workspace}}, credential);
    }
    // An empty string means the code was not made. QCOMPARE cannot be used here, since its failure
    // path is a plain return and this function returns a value.
    std::string newCode(StandInTeam& team, const QString& cookie) const
    {
        const auto made = team.post(path("/connection-code"), Json{{"label", "Tally computer"}}, cookie);
        return made.status == 200 ? connectionCode(made.json, team.service().origin().toStdString()) : std::string();
    }
    std::string newCode() const { return newCode(*m_team, m_fresh); }
    // Returns nothing so that QCOMPARE can be used. By default a failure leaves only this helper:
    // the case is marked failed, but the calling test runs on.
    void advance(int steps) const
    {
        QCOMPARE(m_team->post(path("/simulator"), Json{{"advance", steps}}, m_fresh).status, 200);
    }
    Json status() const { return m_team->get(path(), m_fresh).json; }
    // Paired afresh by the program; its credential.
    std::string pairFresh() const
    {
        // A new code is made for each call because a code pairs once, and pairing again ends the
        // previous credential. A refusal is logged and gives an empty string, which the callers
        // check with QVERIFY.
        const auto paired = program("pair", Json{{"code", newCode()}, {"version", "2.4.1"}});
        if (paired.status != 200) qWarning() << paired.status << paired.body;
        return paired.json.value("credential", std::string());
    }
    std::string jobStatus(const std::string& id) const
    {
        // The fallback "?" equals none of the statuses compared in the tests, so an answer without
        // a status fails there.
        return m_team->get(path("/jobs/") + QString::fromStdString(id), m_fresh).json.value("status", std::string("?"));
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        const auto claimed = m_team->post(QStringLiteral("/auth/corvelo"),
                                          Json{{"email", kFreshOwnerEmail}, {"password", kFreshOwnerPassword}}, {});
        QCOMPARE(claimed.status, 200);
        m_fresh = claimed.sessionCookie();
        // This code is never paired. The request is made for the workspace id in its answer.
        const auto made = m_team->post(path("/connection-code"), Json{{"label", "Tally computer"}}, m_fresh);
        m_workspace = made.json.value("workspace", std::string());
        QVERIFY(!m_workspace.empty());
    }

    // Runs before each test and each data row, so a case starts unpaired whatever the one before
    // it left. Nothing has been paired the first time, so DELETE has to answer 200 then as well.
    void init() { QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200); }

    void theRightCodePairsOnceAndTheCredentialIsKeptAsItsHash()
    {
        // The fallback given to value() is the opposite of what is expected, here and in the
        // checks after pairing, so a missing field fails the comparison.
        QCOMPARE(status().value("paired", true), false);
        const auto code = newCode();
        const auto paired = program("pair", Json{{"code", code}, {"version", "2.4.1"}});
        QCOMPARE(paired.status, 200);
        QCOMPARE(QByteArray(paired.header("Cache-Control")), QByteArray("no-store"));
        const auto credential = paired.json.value("credential", std::string());
        QCOMPARE(credential.size(), std::size_t(64));
        QCOMPARE(paired.json.value("workspace", std::string()), m_workspace);
        QVERIFY(!paired.json.value("workspaceLabel", std::string()).empty());

        const auto now = status();
        QCOMPARE(now.value("paired", false), true);
        // Pairing itself counts as contact: no heartbeat has been sent yet.
        QCOMPARE(now.value("recentlySeen", false), true);
        QCOMPARE(now.value("ready", false), true);
        QCOMPARE(now["health"].value("version", std::string()), std::string("2.4.1"));
        QVERIFY(!now["health"].value("companies", Json::array()).empty());

        // The hash is taken over the credential's 64 characters as text, not over bytes decoded
        // from them. Finding it in the database shows that the bytes read do hold this pairing,
        // which gives the next check, that the credential itself is absent, its meaning.
        const auto hash =
            QCryptographicHash::hash(QByteArray::fromStdString(credential), QCryptographicHash::Sha256).toHex();
        const auto database = m_team->service().databaseBytes();
        QVERIFY(database.contains(hash));
        QVERIFY(!database.contains(QByteArray::fromStdString(credential)));
        const auto log = m_team->service().process().readAllStandardOutput() +
                         m_team->service().process().readAllStandardError();
        QVERIFY(!log.contains(QByteArray::fromStdString(credential)));

        const auto again = program("pair", Json{{"code", code}});
        QCOMPARE(again.status, 403);
        QCOMPARE(again.error(), std::string(kNotValid));
        // The refused second use must not cost the bridge already paired its credential.
        QCOMPARE(heartbeat(credential).status, 200);
    }

    // Used, changed, malformed and unknown-workspace codes share one status and one text, so the
    // answer does not tell which part was wrong. An expired code is told apart with 410.
    void aCodeThatWillNotDoIsRefused_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString notValid = QString::fromLatin1(kNotValid);
        QTest::newRow("used") << "used" << 403 << notValid;
        QTest::newRow("ten minutes old") << "expired" << 410 << QString::fromLatin1(kExpired);
        QTest::newRow("a secret changed") << "tampered" << 403 << notValid;
        QTest::newRow("a workspace that is not there") << "nowhere" << 403 << notValid;
        QTest::newRow("no code format at all") << "garbage" << 403 << notValid;
        QTest::newRow("no code") << "missing" << 400 << QStringLiteral("Send the connection code as text.");
        QTest::newRow("a body past its bound") << "oversized" << 413 << QStringLiteral("The request is too large.");
    }
    void aCodeThatWillNotDoIsRefused()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        QFETCH(QString, error);
        auto code = newCode();
        Json body{{"code", code}};
        // The first use succeeds and spends the code; the request below then sends the same body
        // again.
        if (scenario == "used") QCOMPARE(program("pair", body).status, 200);
        // 300 steps of two seconds are 600 seconds, the ten minutes of the row's name.
        if (scenario == "expired") advance(300);
        // Well formed and with the right workspace, so the secret alone is at fault.
        if (scenario == "tampered") body["code"] = connectionCode(Json{{"workspace", m_workspace}, {"secret", std::string(64, 'a')}},
                                                                  m_team->service().origin().toStdString());
        if (scenario == "nowhere") body["code"] = connectionCode(Json{{"workspace", "ws-nowhere"}, {"secret", std::string(64, 'a')}},
                                                                 m_team->service().origin().toStdString());
        // The prefix is right, but "!" does not belong to the base64url alphabet.
        if (scenario == "garbage") body["code"] = "NABRU1.!!!";
        if (scenario == "missing") body.erase("code");
        // The padding alone is 16,384 bytes and the code beside it is valid, so the size decides
        // the answer.
        if (scenario == "oversized") body["padding"] = std::string(16 * 1024, 'x');
        const auto refused = program("pair", body);
        QCOMPARE(refused.status, status);
        QCOMPARE(QString::fromStdString(refused.error()), error);
        // Written with this-> because the fetched int called status hides the method. Only the
        // "used" row ends paired, from its first use.
        QCOMPARE(this->status().value("paired", false), scenario == "used");
    }

    void contactNeedsTheCredentialOfTheBridgeNowPaired_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("status");
        QTest::newRow("its own credential") << "own" << 200;
        QTest::newRow("no credential") << "none" << 401;
        QTest::newRow("a guessed credential") << "guessed" << 401;
        QTest::newRow("a credential not in hex") << "malformed" << 401;
        QTest::newRow("after another bridge paired") << "replaced" << 401;
        QTest::newRow("after the owner disconnected it") << "disconnected" << 401;
        QTest::newRow("another workspace named") << "foreign" << 401;
    }
    void contactNeedsTheCredentialOfTheBridgeNowPaired()
    {
        QFETCH(QString, scenario);
        QFETCH(int, status);
        auto credential = pairFresh();
        QVERIFY(!credential.empty());
        std::string workspace = m_workspace;
        if (scenario == "none") credential.clear();
        // As long as a real credential and made of hex digits, so only its value is wrong. The 'z'
        // of the next row has the same length but is no hex digit.
        if (scenario == "guessed") credential = std::string(64, 'a');
        if (scenario == "malformed") credential = std::string(64, 'z');
        // The variable credential still holds the first pairing's value, which the second pairing
        // has replaced.
        if (scenario == "replaced") QVERIFY(!pairFresh().empty());
        if (scenario == "disconnected") QCOMPARE(m_team->send(path(), "DELETE", nullptr, m_fresh).status, 200);
        if (scenario == "foreign") workspace = "ws-kesarbagh";
        // Both contact routes have to judge alike, and their refusals share one wording whatever
        // the reason.
        for (const char* route : {"heartbeat", "offline"}) {
            const auto answer = program(route, Json{{"workspace", workspace}}, credential);
            QCOMPARE(answer.status, status);
            if (status != 200) QVERIFY(answer.error().find("no longer connected") != std::string::npos);
        }
        // A refused goodbye leaves the bridge now paired as it was.
        if (scenario == "replaced") QCOMPARE(this->status().value("recentlySeen", false), true);
    }

    void theBridgeIsOnlineWhileHeartbeatsArriveAndItsJobsWaitOtherwise()
    {
        const auto credential = pairFresh();
        QVERIFY(!credential.empty());
        // Four steps are eight seconds, still inside the ten.
        advance(4);
        QCOMPARE(status().value("recentlySeen", false), true);
        QCOMPARE(heartbeat(credential).status, 200);
        // Sixteen seconds have now passed since pairing but eight since the heartbeat, so the
        // bridge is online only because the heartbeat started the count again.
        advance(4);
        QCOMPARE(status().value("recentlySeen", false), true);

        // Heartbeats stop: ten seconds after the last one the bridge shows offline, not ready.
        advance(1);
        auto now = status();
        QCOMPARE(now.value("recentlySeen", true), false);
        QCOMPARE(now.value("ready", true), false);
        QCOMPARE(now.value("paired", false), true);

        // A job handed over meanwhile waits however the clock moves, and runs once contact is back.
        const std::string id = "program-job-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(m_team->post(path("/jobs"), Json{{"requestId", id}, {"request", Json{{"operation", "companies"}}}}, m_fresh)
                     .status,
                 200);
        // Three steps are more than the two that finish the job below, so it is the missing
        // contact that holds it, not too little time.
        advance(3);
        QCOMPARE(jobStatus(id), std::string("queued"));
        QCOMPARE(heartbeat(credential).status, 200);
        QCOMPARE(status().value("ready", false), true);
        // Two steps are four seconds, so the one heartbeat covers the whole run of the job.
        advance(2);
        QCOMPARE(jobStatus(id), std::string("completed"));

        // The program's goodbye turns it offline at once; its next heartbeat brings it back.
        const auto goodbye = program("offline", Json{{"workspace", m_workspace}}, credential);
        QCOMPARE(goodbye.status, 200);
        QCOMPARE(status().value("recentlySeen", true), false);
        QCOMPARE(heartbeat(credential).status, 200);
        QCOMPARE(status().value("recentlySeen", false), true);
    }

    void wrongCodesAreHeldBackLikeSignIns()
    {
        // A service of its own: the failures counted here stay out of the other cases.
        StandInTeam team(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(team.ready(), qPrintable(team.failure()));
        const auto made = team.post(path("/connection-code"), Json{{"label", "Tally computer"}}, team.owner());
        QCOMPARE(made.status, 200);
        auto guessed = made.json;
        // The workspace stays the real one and only the secret is wrong.
        guessed["secret"] = std::string(64, 'b');
        const auto wrong = connectionCode(guessed, team.service().origin().toStdString());
        int refused = 0;
        HttpAnswer answer;
        // Stops at the first 429, which is not counted. If the fourth try is held back, refused is
        // 3, the least that passes; ten answers of 403 end the loop without a 429 and fail the
        // check after it.
        for (int attempt = 0; attempt < 10; ++attempt) {
            answer = program(team, "pair", Json{{"code", wrong}});
            if (answer.status == 429) break;
            QCOMPARE(answer.status, 403);
            ++refused;
        }
        QCOMPARE(answer.status, 429);
        QVERIFY(refused >= 3);
        QVERIFY(!answer.header("Retry-After").isEmpty());
        // Held back, even the right code waits.
        const auto right = program(team, "pair", Json{{"code", connectionCode(made.json, team.service().origin().toStdString())}});
        // This code was never used and the clock has not moved since it was made, so the hold
        // alone refuses it.
        QCOMPARE(right.status, 429);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestServiceTallyBridgeProgram)
#include "test_service_tally_bridge_program.moc"
