// The stand-in's sales agent over real HTTP on loopback, its clock in manual steps: who may read
// the model's status, read, save and preview the policy; what a saved policy must be, and that
// keys the service does not know survive a save; the decision each example gets under a policy;
// and the model moving from cold through loading to each outcome as the clock moves.
#include "support/stand_in_team.h"

#include <QtTest>

namespace {

// This document is both the expected default of an untouched workspace and the base that the other
// tests change. It has no includeGstInAiPrices, so a save without that key has to be accepted as
// well.
Json policy()
{
    return Json{{"schemaVersion", 1},
                {"personality", "friendly"},
                {"language", "auto"},
                {"autonomy", "assisted"},
                {"maxDiscountBps", 500},
                {"automaticGreetings", false},
                {"humanTakeover", false},
                {"orders", "require_approval"},
                {"sensitiveFinancialActions", "require_approval"},
                {"unknownInformation", "clarify_or_escalate"}};
}

// The policy with `changes` merged in; a null value removes the key.
Json policyWith(const Json& changes)
{
    // Works on a fresh copy, so rows cannot affect one another. For example, {"autonomy":"manual"}
    // replaces one value and leaves nine as they were, while {"maxDiscountBps":null} yields a
    // document without that key. A literal null can therefore not be sent through this helper.
    Json changed = policy();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().is_null()) changed.erase(it.key());
        else changed[it.key()] = it.value();
    }
    return changed;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one running
// service. The test of the default answer has to stay ahead of any save. Later tests save the
// policy they need, or reset the model, before they check anything.
class TestServiceAgent : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase; the cookies below belong to this
    // one instance.
    std::unique_ptr<StandInTeam> m_team;
    QString m_staff;    // the seeded teammate: the assistant, not the agent's settings
    QString m_manager;  // a teammate holding ai.manage
    QString m_noAi;     // neither ai.chat nor ai.manage

    HttpAnswer send(const char* path, const QByteArray& method, const Json& body, const QString& cookie) const
    {
        return m_team->send(QString::fromLatin1(path), method, body, cookie);
    }
    // Saves as the owner, the one account in the route table whose PUT is expected to succeed. A
    // refusal seen through this helper is therefore about the document and not about rights.
    HttpAnswer save(const Json& document) const { return send("/settings/sales-agent", "PUT", document, m_team->owner()); }
    // Drives the simulated model and returns the JSON without the status. Tests that expect the
    // control to refuse a request call send() instead, because they need the status code.
    Json model(const Json& control) const
    {
        return send("/agent/catalogue/model/simulator", "POST", control, m_team->owner()).json;
    }
    // Test rows carry a role name because the cookies do not exist until initTestCase has run. A
    // name that is not matched, such as "none", gets the account without the assistant.
    QString cookieOf(const QString& who) const
    {
        if (who == QLatin1String("owner")) return m_team->owner();
        if (who == QLatin1String("manager")) return m_manager;
        if (who == QLatin1String("staff")) return m_staff;
        return m_noAi;
    }

private slots:
    void initTestCase()
    {
        // With the delivery clock set to manual, a load moves on when a test sends "advance", so
        // the loading state can be observed without racing real time.
        m_team = std::make_unique<StandInTeam>(QStringList{QStringLiteral("--delivery-clock"), QStringLiteral("manual")});
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_staff = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        m_manager = m_team->teammate(QStringLiteral("Kavita Rao"), QStringLiteral("kavita@kesarbagh.example"),
                                     Json{{"ai.manage", true}});
        // The right is set to false explicitly, because this account must lack the assistant that
        // the seeded teammate has: the same model route is expected to answer 200 for one and 403
        // for the other.
        m_noAi = m_team->teammate(QStringLiteral("Nadia Qureshi"), QStringLiteral("nadia.q@kesarbagh.example"),
                                  Json{{"ai.chat", false}});
        // An empty cookie means that a sign-in or an account setup failed. Stopping here keeps
        // that from showing up later as a wrong status in the access rows.
        QVERIFY(!m_staff.isEmpty());
        QVERIFY(!m_manager.isEmpty());
        QVERIFY(!m_noAi.isEmpty());
    }

    void aWorkspaceThatSavedNothingAnswersTheDefault()
    {
        // Needs a workspace where no policy has been saved yet, which is why this is the first
        // test. The whole document is compared, so an extra key in the default would fail it too.
        const auto answer = send("/settings/sales-agent", "GET", nullptr, m_team->owner());
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json, policy());
    }

    void eachRouteAnswersOnlyItsHolders_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // Takes plain literals and converts them to the column types; QFETCH needs the stored
        // types to match those declared above.
        const auto row = [](const char* name, const char* who, const char* method, const char* path, int status) {
            QTest::newRow(name) << QString::fromLatin1(who) << QByteArray(method) << QString::fromLatin1(path) << status;
        };
        row("owner reads the policy", "owner", "GET", "/settings/sales-agent", 200);
        row("owner saves the policy", "owner", "PUT", "/settings/sales-agent", 200);
        row("owner previews", "owner", "POST", "/agent/preview", 200);
        row("manager reads the policy", "manager", "GET", "/settings/sales-agent", 200);
        // Reading and saving are separate rights: the manager reads and previews the policy, yet
        // gets 403 on PUT.
        row("manager may not save", "manager", "PUT", "/settings/sales-agent", 403);
        row("manager previews", "manager", "POST", "/agent/preview", 200);
        row("staff may not read the policy", "staff", "GET", "/settings/sales-agent", 403);
        row("staff may not save", "staff", "PUT", "/settings/sales-agent", 403);
        row("staff may not preview", "staff", "POST", "/agent/preview", 403);
        // The model's state follows the assistant and not the settings, so this teammate gets 200
        // here although the policy route answers 403.
        row("staff reads the model", "staff", "GET", "/agent/catalogue/model", 200);
        row("manager reads the model", "manager", "GET", "/agent/catalogue/model", 200);
        row("no assistant: no model", "none", "GET", "/agent/catalogue/model", 403);
        row("no assistant: no load", "none", "POST", "/agent/catalogue/model/prepare", 403);
        row("no assistant: no policy", "none", "GET", "/settings/sales-agent", 403);
    }
    void eachRouteAnswersOnlyItsHolders()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        Json body = nullptr;
        // Each request gets a body that is valid for its route, so that a 403 comes from the
        // rights and a 200 is possible at all. The preview has to be tested before the general
        // POST case: an empty object there is a 400, as the "no example" row further down shows.
        if (method == "PUT") body = policy();
        else if (path == QLatin1String("/agent/preview")) body = Json{{"scenario", "enquiry"}};
        else if (method == "POST") body = Json::object();
        const auto answer = m_team->send(path, method, body, cookieOf(who));
        QVERIFY2(answer.status == status, answer.body.constData());
        // A refusal must also carry an error text, not just the status.
        if (status == 403) QVERIFY(!answer.error().empty());
    }

    void aSaveIsCheckedByThePolicysRules_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The first column is JSON text that policyWith merges into the valid policy, so each
        // refused row differs from an accepted document in one key. The message is a fragment that
        // the error has to contain.
        const auto row = [](const char* name, const char* changes, int status, const char* message) {
            QTest::newRow(name) << QByteArray(changes) << status << QString::fromUtf8(message);
        };
        row("as it is", "{}", 200, "");
        row("each choice", R"({"personality":"concise","language":"Hinglish","autonomy":"manual"})", 200, "");
        // The two accepted ends of the range: 0 and 10000 basis points, that is 0 % and 100 %. The
        // rows with -1 and 10001 lie one step outside it.
        row("no discount", R"({"maxDiscountBps":0})", 200, "");
        row("the whole price", R"({"maxDiscountBps":10000})", 200, "");
        // An optional key: policy() leaves it out and is accepted, but when it is present it must
        // be a boolean, as the row with the number 1 shows.
        row("with GST", R"({"includeGstInAiPrices":true})", 200, "");
        row("schema 2", R"({"schemaVersion":2})", 400, "schemaVersion 1");
        // The null makes policyWith drop the key, so this row sends a policy without any
        // schemaVersion, not one holding null.
        row("no schema", R"({"schemaVersion":null})", 400, "schemaVersion 1");
        row("unknown personality", R"({"personality":"pushy"})", 400, "Personality");
        row("unknown language", R"({"language":"Marathi"})", 400, "Language");
        // Choices are compared with their exact case. "Hinglish" passes above, whereas "hindi" in
        // lower case is refused.
        row("language in lower case", R"({"language":"hindi"})", 400, "Language");
        row("unknown autonomy", R"({"autonomy":"full"})", 400, "Autonomy");
        row("discount as text", R"({"maxDiscountBps":"500"})", 400, "Maximum AI discount");
        // The maximum is a whole number of basis points; a fraction is refused instead of being
        // rounded.
        row("discount in parts", R"({"maxDiscountBps":12.5})", 400, "Maximum AI discount");
        row("discount above all", R"({"maxDiscountBps":10001})", 400, "Maximum AI discount");
        row("discount below none", R"({"maxDiscountBps":-1})", 400, "Maximum AI discount");
        row("no discount named", R"({"maxDiscountBps":null})", 400, "Maximum AI discount");
        row("greetings as text", R"({"automaticGreetings":"yes"})", 400, "Automatic greetings");
        row("no takeover", R"({"humanTakeover":null})", 400, "Human takeover");
        row("GST as a number", R"({"includeGstInAiPrices":1})", 400, "GST");
        // These last three keys are fixed safeguards: the values tried here, which would let the
        // agent act or guess by itself, are refused with a message about the key concerned.
        row("orders go on their own", R"({"orders":"allow"})", 400, "Orders");
        row("money goes on its own", R"({"sensitiveFinancialActions":"allow"})", 400, "financial");
        row("guessing", R"({"unknownInformation":"guess"})", 400, "Unknown information");
    }
    void aSaveIsCheckedByThePolicysRules()
    {
        QFETCH(QByteArray, changes);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto document = policyWith(Json::parse(changes.toStdString()));
        const auto answer = save(document);
        QVERIFY2(answer.status == status, answer.body.constData());
        if (status == 200) {
            // Compares the answer to the save first and then a separate read, so that a service
            // which merely echoed the body without storing it would fail the second check.
            QCOMPARE(answer.json, document);
            QCOMPARE(send("/settings/sales-agent", "GET", nullptr, m_team->owner()).json, document);
        } else {
            QVERIFY2(QString::fromStdString(answer.error()).contains(message), answer.body.constData());
        }
    }

    void aBodyThatIsNoPolicyIsRefused()
    {
        // The array holds a perfectly valid policy, which shows that the outer shape is checked: a
        // list around a policy is not taken for the policy.
        QCOMPARE(send("/settings/sales-agent", "PUT", Json::array({policy()}), m_team->owner()).status, 400);
        QCOMPARE(m_team->send(QStringLiteral("/settings/sales-agent"), "PUT", nullptr, m_team->owner()).status, 400);
    }

    void keysTheServiceDoesNotKnowSurviveASave()
    {
        Json document = policy();
        // One unknown key holds text and the other a nested object with a list, so the read below
        // also proves that depth and types are kept.
        document["escalationContact"] = "Harish Patel";
        document["notes"] = Json{{"festive", Json::array({"Diwali", "Eid"})}};
        QCOMPARE(save(document).status, 200);
        // Read with the manager's cookie: the policy belongs to the workspace and not to the
        // account that saved it.
        const auto read = send("/settings/sales-agent", "GET", nullptr, m_manager);
        QCOMPARE(read.json, document);

        Json many = policy();
        // Adds extra0 to extra32, which is 33 unknown keys, and the save is refused. Erasing
        // extra32 leaves 32, and that is accepted, so the limit lies exactly there. The ten known
        // keys do not count towards it.
        for (int i = 0; i < 33; ++i) many["extra" + std::to_string(i)] = i;
        QCOMPARE(save(many).status, 400);
        many.erase("extra32");
        QCOMPARE(save(many).status, 200);

        Json large = policy();
        // A single unknown value of 5000 characters is too large, and so, further down, is a key
        // name of 65 characters. Both are refused although the number of extra keys is small.
        large["note"] = std::string(5000, 'a');
        QCOMPARE(save(large).status, 400);
        Json longKey = policy();
        longKey[std::string(65, 'k')] = true;
        QCOMPARE(save(longKey).status, 400);
        // The two refused saves must have changed nothing: what is read is still the last accepted
        // document, the one with 32 extra keys.
        QCOMPARE(send("/settings/sales-agent", "GET", nullptr, m_team->owner()).json, many);
    }

    void everySaveIsInTheActivityLog()
    {
        // Both changed values have a readable form that the log has to use: autonomy "manual"
        // appears as "Manual review", and 750 basis points appear as 7.5%.
        QCOMPARE(save(policyWith(Json{{"autonomy", "manual"}, {"maxDiscountBps", 750}})).status, 200);
        const auto audit = send("/audit", "GET", nullptr, m_team->owner());
        QCOMPARE(audit.status, 200);
        QVERIFY(audit.json.is_array() && !audit.json.empty());
        // The log is read newest first, so entry 0 must belong to the save just made. Another
        // logged action between the save and this read would break the check.
        const auto& latest = audit.json[0];
        QCOMPARE(latest["action"], Json("ai.sales_agent_policy_saved"));
        QCOMPARE(latest["category"], Json("ai"));
        QVERIFY2(latest["detail"].get<std::string>().find("Manual review") != std::string::npos, latest.dump().c_str());
        QVERIFY2(latest["detail"].get<std::string>().find("7.5%") != std::string::npos, latest.dump().c_str());
    }

    void thePreviewDecidesByTheSavedPolicy_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("named"); // what the explanation names of the policy
        // Each row pairs a change to the policy with a preview request, then gives the expected
        // outcome and a fragment of the explanation, so a right outcome given for the wrong reason
        // still fails.
        const auto row = [](const char* name, const char* changes, const char* request, const char* outcome,
                            const char* named) {
            QTest::newRow(name) << QByteArray(changes) << QByteArray(request) << QString::fromLatin1(outcome)
                                << QString::fromUtf8(named);
        };
        row("enquiry, assisted", "{}", R"({"scenario":"enquiry"})", "allowed", "Assisted");
        row("enquiry, manual", R"({"autonomy":"manual"})", R"({"scenario":"enquiry"})", "requires_approval", "Manual review");
        // The maximum itself is still within bounds: with 1250 set, a request for 1250 is allowed,
        // and 1251 in the next row needs approval. The explanation shows 1250 as 12.5%.
        row("discount within", R"({"maxDiscountBps":1250})", R"({"scenario":"discount","requestedDiscountBps":1250})",
            "allowed", "12.5%");
        row("discount above", R"({"maxDiscountBps":1250})", R"({"scenario":"discount","requestedDiscountBps":1251})",
            "requires_approval", "12.5%");
        // A maximum of 0 turns discounts off altogether, so a request for a single basis point is
        // blocked and not passed on for approval.
        row("discount at a zero maximum", R"({"maxDiscountBps":0})",
            R"({"scenario":"discount","requestedDiscountBps":1})", "blocked", "0%");
        row("order", "{}", R"({"scenario":"order"})", "requires_approval", "Orders");
        row("financial", "{}", R"({"scenario":"financial"})", "requires_approval", "financial");
        row("unknown information", "{}", R"({"scenario":"unknown_information"})", "clarify_or_escalate", "clarify");
        row("greeting on", R"({"automaticGreetings":true})", R"({"scenario":"greeting"})", "allowed", "greetings are on");
        row("greeting off", "{}", R"({"scenario":"greeting"})", "blocked", "greetings are off");
        // This example is paused by its own nature, even though humanTakeover is false in the
        // policy used.
        row("human takeover", "{}", R"({"scenario":"human_takeover"})", "paused", "taken over");
        // Takeover comes before the other rules. An enquiry under "assisted", a discount of 100
        // against a maximum of 500, and a greeting with greetings switched on would each be
        // allowed otherwise; with takeover on, all three are paused.
        row("takeover pauses an enquiry", R"({"humanTakeover":true})", R"({"scenario":"enquiry"})", "paused",
            "Human takeover is on");
        row("takeover pauses a discount", R"({"humanTakeover":true})",
            R"({"scenario":"discount","requestedDiscountBps":100})", "paused", "Human takeover is on");
        row("takeover pauses a greeting", R"({"humanTakeover":true,"automaticGreetings":true})",
            R"({"scenario":"greeting"})", "paused", "Human takeover is on");
    }
    void thePreviewDecidesByTheSavedPolicy()
    {
        QFETCH(QByteArray, changes);
        QFETCH(QByteArray, request);
        QFETCH(QString, outcome);
        QFETCH(QString, named);
        // A save replaces the whole policy, so each row starts from the default plus its own
        // changes and nothing carries over from the row before.
        QCOMPARE(save(policyWith(Json::parse(changes.toStdString()))).status, 200);
        const auto answer = send("/agent/preview", "POST", Json::parse(request.toStdString()), m_manager);
        QVERIFY2(answer.status == 200, answer.body.constData());
        // The answer must mark itself as a simulation with delivery switched off, whatever the
        // decision is.
        QCOMPARE(answer.json["simulation"], Json(true));
        QCOMPARE(answer.json["deliveryEnabled"], Json(false));
        QCOMPARE(QString::fromStdString(answer.json["decision"]["outcome"].get<std::string>()), outcome);
        const auto explanation = QString::fromStdString(answer.json["decision"]["explanation"].get<std::string>());
        QVERIFY2(explanation.contains(named), qPrintable(explanation));
    }

    // A requested discount has to be a whole number from 1 to 10000. The rows try 0, 10001, 1.5
    // and a missing value; the others give a scenario that is unknown, absent or not text.
    void aPreviewThatNamesNoKnownExampleIsRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("unknown example") << QByteArray(R"({"scenario":"refund"})");
        QTest::newRow("no example") << QByteArray(R"({})");
        QTest::newRow("example as a number") << QByteArray(R"({"scenario":3})");
        QTest::newRow("discount without its request") << QByteArray(R"({"scenario":"discount"})");
        QTest::newRow("a discount of nothing") << QByteArray(R"({"scenario":"discount","requestedDiscountBps":0})");
        QTest::newRow("more than the price") << QByteArray(R"({"scenario":"discount","requestedDiscountBps":10001})");
        QTest::newRow("a discount in parts") << QByteArray(R"({"scenario":"discount","requestedDiscountBps":1.5})");
    }
    void aPreviewThatNamesNoKnownExampleIsRefused()
    {
        QFETCH(QByteArray, request);
        const auto answer = send("/agent/preview", "POST", Json::parse(request.toStdString()), m_team->owner());
        QVERIFY2(answer.status == 400, answer.body.constData());
        QVERIFY(!answer.error().empty());
    }

    void theModelLoadsOnTheClock()
    {
        // The reset makes the test independent of loads started earlier, such as by other tests.
        // The whole object is compared, so a cold model answers with its state and name and
        // nothing else.
        QCOMPARE(model(Json{{"reset", true}}), (Json{{"state", "cold"}, {"model", "Sutra 7B"}}));
        QCOMPARE(send("/agent/catalogue/model", "GET", nullptr, m_staff).json["state"], Json("cold"));
        const auto prepared = send("/agent/catalogue/model/prepare", "POST", Json::object(), m_staff);
        QCOMPARE(prepared.status, 200);
        QCOMPARE(prepared.json["state"], Json("loading"));
        // Asked again while it loads, it changes nothing: the load does not start over.
        QCOMPARE(model(Json{{"advance", 1}})["state"], Json("loading"));
        // Comes after one of the two steps a load takes. Had this second request restarted the
        // load, the next single step would leave it at one of two and still "loading" instead of
        // "ready".
        QCOMPARE(send("/agent/catalogue/model/prepare", "POST", Json::object(), m_team->owner()).json["state"],
                 Json("loading"));
        QCOMPARE(model(Json{{"advance", 1}})["state"], Json("ready"));
        // Preparing a ready model leaves it ready, and so does letting more time pass.
        QCOMPARE(send("/agent/catalogue/model/prepare", "POST", Json::object(), m_staff).json["state"], Json("ready"));
        QCOMPARE(model(Json{{"advance", 5}})["state"], Json("ready"));
    }

    void aLoadEndsInWhatTheControlSets_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("named"); // the answer names the model
        QTest::addColumn<bool>("again"); // a further prepare starts a load
        QTest::newRow("failed") << QStringLiteral("failed") << true << true;
        QTest::newRow("version unavailable") << QStringLiteral("version_unavailable") << true << false;
        QTest::newRow("not configured") << QStringLiteral("not_configured") << false << false;
    }
    void aLoadEndsInWhatTheControlSets()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, named);
        QFETCH(bool, again);
        // Resets and sets the outcome in one call, so the next load starts from cold and ends as
        // the row says.
        model(Json{{"reset", true}, {"outcome", outcome.toStdString()}});
        QCOMPARE(send("/agent/catalogue/model/prepare", "POST", Json::object(), m_team->owner()).json["state"],
                 Json("loading"));
        // Two steps are a full load, the same length as in the test above.
        const auto ended = model(Json{{"advance", 2}});
        QCOMPARE(ended["state"], Json(outcome.toStdString()));
        QCOMPARE(ended.contains("model"), named);
        // The control sets one load: the next one is ready again.
        const auto next = send("/agent/catalogue/model/prepare", "POST", Json::object(), m_team->owner()).json;
        // After "failed" a further prepare starts a new load. The other two outcomes are lasting:
        // prepare answers with the same state again, and no load begins.
        QCOMPARE(next["state"], Json(again ? "loading" : outcome.toStdString()));
        if (again) QCOMPARE(model(Json{{"advance", 2}})["state"], Json("ready"));
    }

    void theControlRefusesWhatIsNoOutcome()
    {
        // Sent with send() because model() drops the status. The owner's two requests fail on
        // their values, an unknown outcome and a step backwards, while the last one fails on the
        // rights of the account.
        QCOMPARE(send("/agent/catalogue/model/simulator", "POST", Json{{"outcome", "offline"}}, m_team->owner()).status, 400);
        QCOMPARE(send("/agent/catalogue/model/simulator", "POST", Json{{"advance", -1}}, m_team->owner()).status, 400);
        QCOMPARE(send("/agent/catalogue/model/simulator", "POST", Json::object(), m_noAi).status, 403);
    }

    // Releases the service while the test application is still running, not when the test object
    // is destroyed.
    void cleanupTestCase() { m_team.reset(); }
};

// Provides a main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceAgent)
#include "test_service_agent.moc"
