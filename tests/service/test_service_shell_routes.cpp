// The stand-in service as the workspace shell and its sections meet it: the
// snapshot and what rights leave in it, the team, the activity log, the export,
// customers, article pickers and quotations with their replays.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QTest>

#include <set>

namespace {

// These two go to the service when it starts and are typed again at each sign-in. The owner
// password belongs to "harish" alone; the other named accounts these cases sign in with share the
// staff one.
constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

// A missing key reads as 0, so an expected 0 matches both a written zero and a figure the service
// left out. The map itself must be a JSON object, because value() throws on anything else.
std::int64_t integerAt(const Json& map, const char* key) { return map.value(key, Json(0)).get<std::int64_t>(); }

// Builds a body that is acceptable apart from what the caller puts in, so a case can break one
// thing at a time. The blanks around the terms are deliberate: the pricing case expects them
// trimmed to "Net 30 days". discountBps counts hundredths of a percent, so 750 means 7.5 %.
Json quoteBody(const std::string& requestId, std::int64_t discountBps, Json lines)
{
    return Json{{"requestId", requestId},
                {"leadId", "cus-0001"},
                {"validUntil", "2027-01-14"},
                {"terms", "  Net 30 days  "},
                {"discountBps", discountBps},
                {"lines", std::move(lines)}};
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one running service, so
// whatever a case saves is still there for the cases after it. That is why cases compare a count
// or revision taken just before their own request, and why a case that changes customers must not
// be moved ahead of the directory cases. A slot ending in _data supplies the rows for the slot of
// the same name.
class StandInShellTest : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and destroyed in cleanupTestCase; the helpers below dereference it
    // unchecked, so they may only be called between the two.
    std::unique_ptr<StandInService> m_service;
    // Maps an account to its session cookie. Reusing the cookie also keeps extra sign-in entries
    // out of the activity log, whose newest entries some cases check by position.
    QHash<QString, QString> m_sessions;

    // Sends a request as the given account, signing it in first if it has no cookie yet. A null
    // body is sent as no bytes at all, so a case that needs malformed or hand-written bytes calls
    // sendRequest directly.
    HttpAnswer call(const QString& who, const QString& path, const QByteArray& method = "GET", const Json& body = nullptr)
    {
        return sendRequest(m_service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body), session(who));
    }

    // One session per account: "demo" (the demo owner) or a sign-in name.
    QString session(const QString& who)
    {
        // A hit returns without any request. On a miss, the sign-in happens in the middle of
        // whatever the calling case is doing, which is harmless to revision checks only as long as
        // a sign-in does not move the revision.
        if (const auto it = m_sessions.constFind(who); it != m_sessions.constEnd()) return *it;
        const auto answer = who == QLatin1String("demo")
                                ? demoSignInAt(m_service->apiBase())
                                : signIn(who, who == QLatin1String("harish") ? kOwnerPassword : kStaffPassword);
        const QString cookie = answer.sessionCookie();
        m_sessions.insert(who, cookie);
        return cookie;
    }

    // Goes past the cookie cache and returns the whole answer, for cases that look at the status,
    // the error or the headers of a sign-in, refused ones included.
    HttpAnswer signIn(const QString& identity, const QString& password)
    {
        return signInAt(m_service->apiBase(), identity, password);
    }

    // Fetches afresh on each call, so a case can compare the state before and after a change. The
    // result is a separate value and does not follow later changes.
    Json snapshot(const QString& who)
    {
        return call(who, QStringLiteral("/bootstrap?catalogue=summary&mode=workspace")).json;
    }

    // Reads the workspace's revision as the demo owner. Cases compare it only for equality:
    // unchanged means that nothing was saved, different means that something was.
    std::string revision() { return stringAt(call(QStringLiteral("demo"), QStringLiteral("/workspace-version")).json, "revision"); }

private slots:
    // Qt Test runs this before the cases and skips them all if it fails, so the QVERIFY2 at the
    // end reports one clear start-up failure instead of a refused request in each case.
    void initTestCase()
    {
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // The panels and pages below are counted on the demo's named customers alone.
        options.extraArgs << QStringLiteral("--customers") << QStringLiteral("0");
        m_service = std::make_unique<StandInService>(std::move(options));
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
    }

    // Every Overview, Pipeline and Insights panel has something true to show.
    void ownerSnapshotIsWhole()
    {
        // Recounts the figures from the leads themselves and compares them with the summary the
        // service calculated, so the two cannot drift apart unnoticed.
        const auto data = snapshot(QStringLiteral("demo"));
        // The service runs on a fixed day, which keeps due and overdue counts the same whenever
        // the tests run. Dates are yyyy-mm-dd text, so comparing them as strings also orders them
        // by time.
        const auto today = stringAt(data, "today");
        QCOMPARE(today, std::string(StandInService::kToday));
        const auto& leads = data["leads"];
        const auto& summary = data["customerSummary"];
        QVERIFY(leads.size() >= 12);
        QCOMPARE(integerAt(summary, "total"), std::int64_t(leads.size()));

        std::set<std::string> stages;
        std::int64_t open = 0, due = 0, overdue = 0, later = 0, won = 0, wonValue = 0, stageCounts = 0;
        // Starts far above the scores expected here so that the first lead passes; from then on a
        // score may equal the one before it but not exceed it.
        int lastScore = 1 << 30;
        for (const auto& lead : leads) {
            const auto stage = stringAt(lead, "stage");
            const auto followUp = stringAt(lead, "followUp");
            stages.insert(stage);
            QVERIFY(!stringAt(lead, "company").empty());
            QCOMPARE(stringAt(lead, "name"), stringAt(lead, "company"));
            QVERIFY(lead["valuePaise"].is_number_integer());
            // The fallback of -1 makes a missing score fail further down, since closed leads need
            // exactly 0 and open ones more than 0.
            const auto score = lead["priority"].value("score", -1);
            QVERIFY2(score <= lastScore, "leads come most urgent first");
            lastScore = score;
            QVERIFY(!stringAt(lead["priority"], "reason").empty());
            if (stage == "Won") {
                ++won;
                wonValue += integerAt(lead, "valuePaise");
            }
            // Closed leads leave the loop here, so an old follow-up date on a won or lost customer
            // does not count as due. With scores falling down the list, a score of 0 also puts
            // them after the open leads.
            if (stage == "Won" || stage == "Lost") {
                QCOMPARE(score, 0);
                continue;
            }
            ++open;
            QVERIFY(score > 0);
            // Due includes today, overdue does not. With today at 2026-12-31, a follow-up on that
            // day adds to due alone, 2026-12-30 adds to both, and 2027-01-09 adds to later. An
            // empty date sorts before any real one, so these two lines must rule it out; the test
            // for later needs no such guard.
            if (!followUp.empty() && followUp <= today) ++due;
            if (!followUp.empty() && followUp < today) ++overdue;
            if (followUp > today) ++later;
        }
        // The demo data must cover six different stages, or a stage panel would have nothing to
        // show.
        QCOMPARE(stages.size(), std::size_t(6));
        QVERIFY(overdue > 0);
        // Strictly greater, so at least one follow-up falls on today itself and not only before
        // it.
        QVERIFY(due > overdue);
        QVERIFY(later > 0);
        QCOMPARE(integerAt(summary, "open"), open);
        QCOMPARE(integerAt(summary, "due"), due);
        QCOMPARE(integerAt(summary, "won"), won);
        QCOMPARE(integerAt(summary, "wonvalue"), wonValue);
        // A stage in the summary must belong to at least one lead, and the stage counts must add
        // up to the total, which catches a lead that is dropped or counted twice.
        for (const auto& [stage, figures] : summary["stages"].items()) {
            QVERIFY2(stages.count(stage), stage.c_str());
            stageCounts += integerAt(figures, "count");
        }
        QCOMPARE(stageCounts, integerAt(summary, "total"));

        const auto& activities = data["activities"];
        QVERIFY(activities.size() > 8);
        for (std::size_t i = 0; i < activities.size(); ++i) {
            for (const auto* key : {"note", "author", "at"}) QVERIFY2(!stringAt(activities[i], key).empty(), key);
            // The first ten characters of the timestamp are its date. No conversation may lie in
            // the future, and the next check wants newest first, with equal times allowed.
            QVERIFY(stringAt(activities[i], "at").substr(0, 10) <= today);
            if (i) QVERIFY(stringAt(activities[i - 1], "at") >= stringAt(activities[i], "at"));
        }

        QVERIFY(!data["quotes"].empty());
        for (const auto& quote : data["quotes"]) {
            QVERIFY(!stringAt(quote, "number").empty());
            QVERIFY(stringAt(quote, "validUntil") >= today);
            // Line totals already contain discount and tax, so their plain sum must equal the
            // quotation's total to the paisa, with no rounding left over.
            std::int64_t lineTotals = 0;
            for (const auto& line : quote["lines"]) lineTotals += integerAt(line, "totalPaise");
            QCOMPARE(lineTotals, integerAt(quote, "totalPaise"));
        }
        const auto& product = data["products"].at(0);
        for (const auto* key : {"id", "name", "sku", "pricePaise", "stock", "stockStatus"})
            QVERIFY2(product.contains(key), key);
        QCOMPARE(integerAt(data, "pendingOrderApprovals"), std::int64_t(3));
    }

    // The service leaves out what the user may not see, as the shell would after an access check.
    void snapshotFollowsRights_data()
    {
        // One row per kind of account. The four flags say what that account's snapshot may
        // contain, and approvals is the number of waiting orders it is told about, 0 for those who
        // do not approve.
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("customers");
        QTest::addColumn<bool>("quotes");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("stock");
        QTest::addColumn<int>("approvals");
        QTest::newRow("demo owner") << "demo" << true << true << true << true << 3;
        QTest::newRow("staff: no rates, no approvals") << "farhan" << true << true << false << true << 0;
        QTest::newRow("trainee: no stock figures either") << "pooja" << true << true << false << false << 0;
        QTest::newRow("dispatch: no customers, no quotations") << "ravi" << false << false << false << true << 0;
    }

    void snapshotFollowsRights()
    {
        QFETCH(QString, who);
        QFETCH(bool, customers);
        QFETCH(bool, quotes);
        QFETCH(bool, rates);
        QFETCH(bool, stock);
        QFETCH(int, approvals);
        const auto data = snapshot(who);
        // Must come before the lookups below: operator[] on a const Json needs the key to exist,
        // so a refused or empty answer has to stop the case here.
        QVERIFY2(data.is_object() && data.contains("access"), qPrintable(who));
        const auto& permissions = data["access"]["permissions"];
        QCOMPARE(permissions.value("crm.view", false), customers);
        // Withheld lists are expected to be empty, not absent, so a reader can loop over them
        // without asking about rights first.
        QCOMPARE(!data["leads"].empty(), customers);
        QCOMPARE(!data["activities"].empty(), customers);
        QCOMPARE(data["customerSummary"].contains("total"), customers);
        QCOMPARE(!data["quotes"].empty(), quotes);
        QVERIFY(!data["products"].empty());
        // Articles stay visible to all four accounts; what the rights change is the fields inside
        // each one. Where stock is withheld, neither the figure nor the status may appear, since
        // the status alone would hint at the figure.
        for (const auto& product : data["products"]) {
            QCOMPARE(product.contains("pricePaise"), rates);
            QCOMPARE(product.contains("stock") || product.contains("stockStatus"), stock);
        }
        // The picker is a second way to the same articles, so it has to hide the same fields;
        // otherwise a rate missing from the snapshot could be read here.
        const auto picker = call(who, QStringLiteral("/catalogue/items?paged=true")).json["items"].at(0);
        QCOMPARE(picker.contains("pricePaise"), rates);
        QCOMPARE(picker.contains("stock"), stock);
        QCOMPARE(integerAt(data, "pendingOrderApprovals"), std::int64_t(approvals));
    }

    void routesEnforceRights_data()
    {
        // Mixes refusals with a few permitted reads, so a service that refused everybody would
        // fail as well. 403 means signed in without the right, 401 means no session at all.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("staff lists the team") << "farhan" << QByteArray("GET") << "/team" << 403;
        QTest::newRow("staff adds a teammate") << "farhan" << QByteArray("POST") << "/team" << 403;
        QTest::newRow("staff reads the activity log") << "farhan" << QByteArray("GET") << "/audit" << 403;
        QTest::newRow("staff exports") << "farhan" << QByteArray("GET") << "/export" << 403;
        // Uses an owner who signs in with a password, so owner rights are shown to come from the
        // account and not from the demo sign-in.
        QTest::newRow("password owner reads the log") << "harish" << QByteArray("GET") << "/audit" << 200;
        QTest::newRow("dispatch lists customers") << "ravi" << QByteArray("GET") << "/customer-directory" << 403;
        QTest::newRow("dispatch reads one customer") << "ravi" << QByteArray("GET") << "/customer-directory/cus-0001"
                                                     << 403;
        QTest::newRow("dispatch reads a history") << "ravi" << QByteArray("GET")
                                                  << "/customer-directory/cus-0001/activities" << 403;
        QTest::newRow("dispatch lists quotations") << "ravi" << QByteArray("GET") << "/quotes" << 403;
        QTest::newRow("dispatch creates a quotation") << "ravi" << QByteArray("POST") << "/quotes" << 403;
        QTest::newRow("dispatch picks articles") << "ravi" << QByteArray("GET") << "/catalogue/items?paged=true" << 200;
        QTest::newRow("staff picks customers") << "farhan" << QByteArray("GET") << "/customer-directory" << 200;
        QTest::newRow("no session") << "nobody" << QByteArray("GET") << "/team" << 401;
    }

    void routesEnforceRights()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const auto before = revision();
        // This body is acceptable as a new teammate, so the 403 on /team can only come from the
        // missing right. For /quotes it is no quotation at all, and the expected 403 shows that
        // rights are checked before the body.
        const auto body = method == "POST" ? Json{{"name", "X"}, {"email", "x@y.example"}, {"password", "long enough"}}
                                           : Json(nullptr);
        // "nobody" has no account, so the request goes out without a cookie instead of through
        // session(), which would try to sign the name in.
        const auto answer = who == QLatin1String("nobody")
                                ? sendRequest(m_service->apiBase() + path, method, {}, {})
                                : call(who, path, method, body);
        QCOMPARE(answer.status, status);
        if (status != 200) QVERIFY(!answer.error().empty());
        // Neither a refusal nor a permitted read may change the workspace. The first request by an
        // account also signs it in between the two readings, so this covers sign-ins too.
        QCOMPARE(revision(), before);
    }

    void suspendedTeammateCannotSignIn()
    {
        // With the right password the answer is 403 and names the suspension; with a wrong one it
        // is the ordinary 401. The suspension is therefore told only to someone who knows the
        // password.
        const auto refused = signIn(QStringLiteral("imran"), QString::fromLatin1(kStaffPassword));
        QCOMPARE(refused.status, 403);
        QVERIFY(QString::fromStdString(refused.error()).contains(QStringLiteral("suspended")));
        QVERIFY(refused.header("Set-Cookie").isEmpty());
        QCOMPARE(signIn(QStringLiteral("imran"), QStringLiteral("wrong-password")).status, 401);

        const auto team = call(QStringLiteral("demo"), QStringLiteral("/team")).json;
        QVERIFY(team.is_array());
        // Stays false if imran is missing from the list or shown as active. A suspended teammate
        // has to remain visible to the owner, marked as inactive.
        bool listed = false;
        for (const auto& member : team) {
            for (const auto* key : {"id", "name", "email", "username", "role", "active", "permissions"})
                QVERIFY2(member.contains(key), key);
            QVERIFY(!member.contains("password"));
            if (stringAt(member, "username") == "imran") listed = member["active"] == false;
        }
        QVERIFY(listed);
    }

    void addTeammateIsChecked_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Passing nullptr as the username leaves the key out altogether, which differs from
        // sending an empty one.
        const auto member = [](const char* name, const char* email, const char* password, const char* username) {
            Json body{{"name", name}, {"email", email}, {"password", password}};
            if (username) body["username"] = username;
            return jsonBody(body);
        };
        QTest::newRow("seven characters") << member("Asha Verma", "asha@kesarbagh.example", "1234567", nullptr) << 400
                                          << "at least 8 characters";
        // Length is counted in characters, not bytes. "ésumé12" has 7 characters, but each é takes
        // two bytes in UTF-8, making 9 bytes, so a byte count would wrongly let it through.
        QTest::newRow("seven characters in nine bytes")
            << member("Asha Verma", "asha@kesarbagh.example", "ésumé12", nullptr) << 400 << "at least 8 characters";
        QTest::newRow("blank name") << member("   ", "asha@kesarbagh.example", "long enough", nullptr) << 400
                                    << "name";
        QTest::newRow("not an e-mail address") << member("Asha Verma", "asha.kesarbagh", "long enough", nullptr) << 400
                                               << "email address";
        QTest::newRow("user name too short") << member("Asha Verma", "asha@kesarbagh.example", "long enough", "as")
                                             << 400 << "3–32";
        // Uniqueness ignores letter case for the e-mail address here and for the user name in the
        // next row, where "Pooja" meets the existing "pooja". Both are conflicts, 409, while
        // malformed input is 400.
        QTest::newRow("e-mail taken, other letter case")
            << member("Farhan Again", "FARHAN@kesarbagh.example", "long enough", nullptr) << 409 << "email";
        QTest::newRow("user name taken") << member("Asha Verma", "asha@kesarbagh.example", "long enough", "Pooja") << 409
                                         << "username";
        // Written by hand because the helper above can only produce text. The number has eight
        // digits, so its length is not what gets it refused.
        QTest::newRow("password not text") << QByteArray(R"({"name":"Asha","email":"a@b.example","password":12345678})")
                                           << 400 << "password";
        QTest::newRow("not JSON") << QByteArray("name=Asha") << 400 << "JSON";
    }

    // Compares only a fragment of each error, so the wording around it may change. The bytes go
    // out unaltered, as one of the rows is not JSON.
    void addTeammateIsChecked()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto before = revision();
        const auto answer = sendRequest(m_service->apiBase() + QStringLiteral("/team"), "POST", body, session(QStringLiteral("demo")));
        QCOMPARE(answer.status, status);
        QVERIFY2(QString::fromStdString(answer.error()).contains(error), answer.error().c_str());
        QCOMPARE(revision(), before);
    }

    void addedTeammateSignsInWithHashedPassword()
    {
        // Besides taking the reading, this makes sure the demo session is open, so no sign-in by
        // the demo owner can land among the log entries checked at the end.
        const auto before = revision();
        // The outer blanks are the point of this password: name, e-mail and user name are trimmed
        // on saving, but the password must not be.
        constexpr auto kPassword = " Asha's first key ";
        const auto added = call(QStringLiteral("demo"), QStringLiteral("/team"), "POST",
                                Json{{"name", "  Asha Verma "},
                                     {"email", " asha@kesarbagh.example "},
                                     {"password", kPassword},
                                     {"username", " asha.v "}});
        QCOMPARE(added.status, 200);
        QCOMPARE(stringAt(added.json, "name"), std::string("Asha Verma"));
        QCOMPARE(stringAt(added.json, "role"), std::string("staff"));
        QVERIFY(revision() != before);

        const auto team = call(QStringLiteral("demo"), QStringLiteral("/team")).json;
        QVERIFY(std::any_of(team.begin(), team.end(), [](const Json& m) {
            return stringAt(m, "email") == "asha@kesarbagh.example" && stringAt(m, "username") == "asha.v" &&
                   m["active"] == true;
        }));
        // The password counts exactly as typed, blanks included.
        QCOMPARE(signIn(QStringLiteral("asha.v"), QString::fromLatin1(kPassword).trimmed()).status, 401);
        // Signs in by e-mail address, whereas the refused attempt above used the user name, so
        // both forms of identity are exercised.
        const auto signedIn = signIn(QStringLiteral("asha@kesarbagh.example"), QString::fromLatin1(kPassword));
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(stringAt(signedIn.json["user"], "role"), std::string("staff"));
        // Searches the raw bytes of the database for a piece of the password, which would turn up
        // if it were stored as typed in any table.
        QVERIFY(!m_service->databaseBytes().contains("first key"));

        const auto audit = call(QStringLiteral("demo"), QStringLiteral("/audit")).json;
        QVERIFY(audit.is_array() && audit.size() >= 8);
        // The log is newest first. The sign-in with the trimmed password took place between these
        // two events, so their being neighbours also shows that a wrong password adds no entry.
        QCOMPARE(stringAt(audit[0], "action"), std::string("auth.signed_in"));
        QCOMPARE(stringAt(audit[1], "action"), std::string("team.member_created"));
        QCOMPARE(stringAt(audit[1], "detail"), std::string("Asha Verma"));
        for (const auto& entry : audit) QVERIFY(stringAt(entry, "created_at").size() >= 10);
    }

    void exportHoldsRecordsAndNoSecrets()
    {
        // Opens the demo session if needed, so that the export and not a sign-in is the newest log
        // entry at the end.
        const auto before = revision();
        const auto answer = call(QStringLiteral("demo"), QStringLiteral("/export"));
        QCOMPARE(answer.status, 200);
        const auto& data = answer.json;
        QCOMPARE(stringAt(data, "workspace_id"), std::string("ws-kesarbagh"));
        QCOMPARE(data["customers"].size(), snapshot(QStringLiteral("demo"))["leads"].size());
        QVERIFY(data["catalogue"].size() > 100);
        QVERIFY(!data["orderForms"].empty());
        QVERIFY(!data["quotations"].empty());
        QVERIFY(!data["conversations"].empty());
        // Searches the export as one piece of text, so a password hash or even a field named
        // "password" is found however deeply it is nested.
        const auto text = data.dump();
        QVERIFY(text.find("pbkdf2") == std::string::npos);
        QVERIFY(text.find("password") == std::string::npos);
        // An export adds a log entry yet leaves the revision alone: writing to the log does not
        // count as a change to the workspace.
        QCOMPARE(revision(), before);
        QCOMPARE(stringAt(call(QStringLiteral("demo"), QStringLiteral("/audit")).json.at(0), "action"),
                 std::string("workspace.exported"));
    }

    void customerDirectoryPages_data()
    {
        // The queries imitate what a list view sends, including a bare "q" with no value, which
        // must mean no search. An empty "first" says that the page holds no items.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("total"); // -1: as many as the snapshot's summary says
        QTest::addColumn<QString>("first");
        QTest::newRow("everyone, A to Z") << "q&sort=name_asc&stage=All&page=0" << 200 << -1 << "Amritsar Cloth House";
        QTest::newRow("search ignores case") << "q=KAMAKSHI&page=0" << 200 << 1 << "Kamakshi Silks";
        // In a query string "+" stands for a blank, so this searches for " ludhiana ". It finds
        // its customer only if the blanks are trimmed, letter case is ignored and the city is
        // searched along with the company.
        QTest::newRow("search by city") << "q=+ludhiana+&page=0" << 200 << 1 << "Punjab Hosiery Mart";
        QTest::newRow("won only") << "stage=Won&sort=value_desc" << 200 << 3 << "Modern Dresses";
        QTest::newRow("due follow-ups, soonest first") << "q&sort=followup_asc&stage=All&followup=Due&page=0" << 200
                                                       << 7 << "Surya Uniforms";
        // Asks for open customers without a date. The demo data has none until the last case
        // clears one, which is why that case has to stay last.
        QTest::newRow("unscheduled open follow-ups") << "followup=Unscheduled" << 200 << 0 << "";
        // A page beyond the end is not an error: it answers 200 with no items but still the full
        // total. A negative page, in the next row, is refused.
        QTest::newRow("past the last page") << "page=1" << 200 << -1 << "";
        QTest::newRow("page not a number") << "page=-1" << 400 << 0 << "";
    }

    void customerDirectoryPages()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(int, total);
        QFETCH(QString, first);
        const auto answer = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory?") + query);
        QCOMPARE(answer.status, status);
        if (status != 200) return;
        // For -1 the expected total comes from the snapshot, so adding a demo customer does not
        // break these rows, and the directory and summary are held to the same number.
        const auto expected = total >= 0 ? total : int(integerAt(snapshot(QStringLiteral("demo"))["customerSummary"], "total"));
        QCOMPARE(int(integerAt(answer.json, "total")), expected);
        QVERIFY(answer.json["facets"].is_object());
        const auto& items = answer.json["items"];
        QCOMPARE(items.empty(), first.isEmpty());
        if (!items.empty()) {
            QCOMPARE(qs(stringAt(items[0], "company")), first);
            QVERIFY(items[0]["priority"].contains("score"));
        }
    }

    void conversationHistoryOfOneCustomer()
    {
        const auto history = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory/cus-0003/activities"));
        QCOMPARE(history.status, 200);
        const auto& items = history.json["items"];
        QVERIFY(items.size() >= 2);
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Guards against another customer's conversations slipping into this history.
            QCOMPARE(stringAt(items[i], "customerId"), std::string("cus-0003"));
            for (const auto* key : {"note", "author", "at"}) QVERIFY(!stringAt(items[i], key).empty());
            if (i) QVERIFY(stringAt(items[i - 1], "at") >= stringAt(items[i], "at"));
        }
        const auto one = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory/cus-0003"));
        QCOMPARE(stringAt(one.json, "company"), std::string("Bhavani Cloth Stores"));
        // An unknown customer gives 404 on both routes. An empty history would instead suggest a
        // customer nobody has spoken to.
        for (const auto& path : {QStringLiteral("/customer-directory/cus-9999/activities"),
                                 QStringLiteral("/customer-directory/cus-9999")}) {
            const auto missing = call(QStringLiteral("farhan"), path);
            QCOMPARE(missing.status, 404);
            QVERIFY(!missing.error().empty());
        }
    }

    void articlePickerPages()
    {
        const auto first = call(QStringLiteral("demo"), QStringLiteral("/catalogue/items?paged=true"));
        QCOMPARE(first.status, 200);
        const auto total = integerAt(first.json, "total");
        QCOMPARE(std::int64_t(snapshot(QStringLiteral("demo"))["products"].size()), total);
        // A full page holds 48 articles. Pages count from 0, so page 2 starts after 96: with 120
        // articles it would hold 24, with 150 a full 48.
        QCOMPARE(first.json["items"].size(), std::size_t(48));
        const auto last = call(QStringLiteral("demo"), QStringLiteral("/catalogue/items?q=&page=2&paged=true")).json;
        QCOMPARE(std::int64_t(last["items"].size()), std::min<std::int64_t>(48, total - 96));
        // The fallback of true makes an article without the flag fail, so the picker must state
        // outright that each one is not archived.
        for (const auto& item : first.json["items"]) QVERIFY(!item.value("archived", true));

        const auto navy = call(QStringLiteral("demo"), QStringLiteral("/catalogue/items?q=NAVY&page=0&paged=true")).json;
        // Strictly between nothing and everything, so a search that is ignored fails just as one
        // that finds nothing does.
        QVERIFY(integerAt(navy, "total") > 0 && integerAt(navy, "total") < total);
        // The search may match fields other than the colours, such as the name, so the second half
        // looks for the word anywhere in the article.
        for (const auto& item : navy["items"]) {
            const auto& colours = item["colors"];
            QVERIFY(std::find(colours.begin(), colours.end(), Json("Navy")) != colours.end() ||
                    qs(item.dump()).contains(QStringLiteral("Navy"), Qt::CaseInsensitive));
        }
        const auto staff = call(QStringLiteral("farhan"), QStringLiteral("/catalogue/items?paged=true")).json;
        QVERIFY(!staff["items"].at(0).contains("pricePaise"));
        QVERIFY(staff["items"].at(0).contains("stock"));
    }

    void quotationIsPricedOnceAndReplayed()
    {
        const auto items = call(QStringLiteral("demo"), QStringLiteral("/catalogue/items?paged=true")).json["items"];
        const auto& a = items.at(0);
        const auto& b = items.at(1);
        // Only article, quantity and variant are sent, never a rate, so the prices in the answer
        // must come from the catalogue. The blanks and the comma in the first variant show that
        // the text is trimmed at its ends and otherwise kept.
        const Json lines{{{"productId", a["id"]}, {"quantity", 10}, {"variant", "  S-M-L, maroon "}},
                         {{"productId", b["id"]}, {"quantity", 3}, {"variant", ""}}};
        const auto before = revision();
        // Taken just before saving, so the later check for one more quotation holds whatever
        // earlier cases have stored.
        const auto count = call(QStringLiteral("demo"), QStringLiteral("/quotes")).json["items"].size();

        const auto saved = call(QStringLiteral("demo"), QStringLiteral("/quotes"), "POST", quoteBody("rq-one", 750, lines));
        QCOMPARE(saved.status, 200);
        const auto& quote = saved.json;
        const auto afterSave = revision();
        QVERIFY(afterSave != before);
        QCOMPARE(stringAt(quote, "company"), std::string("Gulmohar Fashions"));
        QCOMPARE(stringAt(quote, "terms"), std::string("Net 30 days"));
        QCOMPARE(stringAt(quote["lines"][0], "variant"), std::string("S-M-L, maroon"));
        std::int64_t subtotal = 0, discount = 0, tax = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& article = items.at(i);
            const auto& line = quote["lines"][i];
            const auto gross = integerAt(article, "pricePaise") * lines[i]["quantity"].get<std::int64_t>();
            // Adding 5000 before dividing by 10000 rounds to the nearest paisa, halves upwards,
            // without floating point. A gross of 12345 at 750 gives 925.875, so 926. Tax at 500 on
            // the remaining 11419 gives 570.95, so 571, and the line comes to 11990.
            const auto lineDiscount = (gross * 750 + 5000) / 10000;
            const auto lineTax = ((gross - lineDiscount) * integerAt(article, "taxBps") + 5000) / 10000;
            QCOMPARE(integerAt(line, "ratePaise"), integerAt(article, "pricePaise"));
            QCOMPARE(integerAt(line, "totalPaise"), gross - lineDiscount + lineTax);
            subtotal += gross;
            discount += lineDiscount;
            tax += lineTax;
        }
        // The quotation's figures are sums of amounts already rounded line by line. Rounding once
        // on the whole subtotal could differ by a paisa and no longer match the lines.
        QCOMPARE(integerAt(quote, "subtotalPaise"), subtotal);
        QCOMPARE(integerAt(quote, "discountPaise"), discount);
        QCOMPARE(integerAt(quote, "taxPaise"), tax);
        QCOMPARE(integerAt(quote, "totalPaise"), subtotal - discount + tax);

        // The same requestId, even with another body, answers the first answer and saves nothing.
        const auto again = call(QStringLiteral("demo"), QStringLiteral("/quotes"), "POST", quoteBody("rq-one", 0, lines));
        QCOMPARE(again.status, 200);
        // The replay asked for no discount, so an equal answer proves that the stored one came
        // back and nothing was priced again.
        QVERIFY(again.json == quote);
        QCOMPARE(revision(), afterSave);
        const auto listed = call(QStringLiteral("demo"), QStringLiteral("/quotes")).json["items"];
        // Exactly one more although two requests were sent. The new quotation also comes first, in
        // the same form in the list, the snapshot and the answer to saving.
        QCOMPARE(listed.size(), count + 1);
        QVERIFY(listed[0] == quote);
        QVERIFY(snapshot(QStringLiteral("demo"))["quotes"][0] == quote);

        // Another user's requestId of the same text is theirs alone.
        const auto staff = call(QStringLiteral("farhan"), QStringLiteral("/quotes"), "POST", quoteBody("rq-one", 0, lines));
        QCOMPARE(staff.status, 200);
        // A different number shows that a new quotation was made; replaying the owner's would have
        // shown staff a record they did not create.
        QVERIFY(stringAt(staff.json, "number") != stringAt(quote, "number"));
        QCOMPARE(stringAt(staff.json, "createdBy"), std::string("Farhan Qureshi"));
    }

    void quotationRequestsAreChecked_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // An array of one line, shared by the rows that test something other than the lines. Each
        // row has its own requestId, since one already used for a saved quotation would be
        // answered by replay and never checked.
        const Json line{{{"productId", "itm-0001"}, {"quantity", 5}, {"variant", ""}}};
        // This row and the next sit on either side of the staff limit: 1001 is 10.01 % and
        // refused, 1000 is exactly 10 % and saved. Being over one's limit is a matter of rights,
        // 403, while more than 100 % is invalid for anyone, 400.
        QTest::newRow("staff above 10 %") << "farhan" << jsonBody(quoteBody("rq-d1", 1001, line)) << 403
                                          << "up to 10% discount";
        QTest::newRow("staff at 10 %") << "farhan" << jsonBody(quoteBody("rq-d2", 1000, line)) << 200 << "";
        QTest::newRow("owner at 40 %") << "demo" << jsonBody(quoteBody("rq-d3", 4000, line)) << 200 << "";
        QTest::newRow("owner above 100 %") << "demo" << jsonBody(quoteBody("rq-d4", 10001, line)) << 400
                                           << "between 0 and 100%";
        QTest::newRow("no requestId") << "demo" << jsonBody(quoteBody("", 0, line)) << 400 << "requestId";
        QTest::newRow("no lines") << "demo" << jsonBody(quoteBody("rq-e1", 0, Json::array())) << 400 << "at least one";
        QTest::newRow("half a piece") << "demo"
                                      << jsonBody(quoteBody("rq-e2", 0, Json{{{"productId", "itm-0001"}, {"quantity", 2.5}}}))
                                      << 400 << "whole number";
        QTest::newRow("no pieces") << "demo"
                                   << jsonBody(quoteBody("rq-e3", 0, Json{{{"productId", "itm-0001"}, {"quantity", 0}}}))
                                   << 400 << "quantity";
        QTest::newRow("unknown article") << "demo"
                                         << jsonBody(quoteBody("rq-e4", 0, Json{{{"productId", "itm-9999"}, {"quantity", 1}}}))
                                         << 400 << "no longer in the catalogue";
        // An article that exists but is archived gets the same answer as one that never existed,
        // so it can no longer be quoted.
        QTest::newRow("archived article") << "demo"
                                          << jsonBody(quoteBody("rq-e5", 0, Json{{{"productId", "itm-0029"}, {"quantity", 1}}}))
                                          << 400 << "no longer in the catalogue";
        Json unknownCustomer = quoteBody("rq-e6", 0, line);
        unknownCustomer["leadId"] = "cus-9999";
        QTest::newRow("unknown customer") << "demo" << jsonBody(unknownCustomer) << 400 << "customer";
        Json badDate = quoteBody("rq-e7", 0, line);
        badDate["validUntil"] = "14/01/2027";
        QTest::newRow("date not yyyy-mm-dd") << "demo" << jsonBody(badDate) << 400 << "YYYY-MM-DD";
        // One line more than the limit of 40, each a copy of the acceptable line, so the number of
        // lines is the only thing wrong.
        Json many = Json::array();
        for (int i = 0; i < 41; ++i) many.push_back(line[0]);
        QTest::newRow("41 lines") << "demo" << jsonBody(quoteBody("rq-e8", 0, many)) << 400 << "at most 40";
    }

    void quotationRequestsAreChecked()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto before = revision();
        const auto answer = sendRequest(m_service->apiBase() + QStringLiteral("/quotes"), "POST", body, session(who));
        QCOMPARE(answer.status, status);
        QVERIFY2(QString::fromStdString(answer.error()).contains(error), answer.error().c_str());
        // Ties the revision to the outcome in both directions: it must move when the quotation is
        // saved and stay put when it is refused.
        QCOMPARE(revision() != before, status == 200);
        if (status == 200) return;
        // A refused request leaves its requestId free for the corrected retry.
        auto retry = Json::parse(body.toStdString());
        // The row without a requestId has nothing to reuse, so there is no retry to test.
        if (stringAt(retry, "requestId").empty()) return;
        // Overwrites whatever the row may have broken and keeps only its requestId. Had the
        // refusal been remembered under that id, the retry would get the old error back instead of
        // 200.
        retry["discountBps"] = 0;
        retry["leadId"] = "cus-0001";
        retry["validUntil"] = "2027-01-14";
        retry["lines"] = Json{{{"productId", "itm-0001"}, {"quantity", 5}}};
        QCOMPARE(call(who, QStringLiteral("/quotes"), "POST", retry).status, 200);
    }

    // Last: it moves a customer's follow-up, which the directory cases count.
    void loggedConversationMovesFollowUp()
    {
        const auto path = QStringLiteral("/leads/cus-0002/activities");
        const auto before = revision();
        const auto logged = call(QStringLiteral("farhan"), path, "POST",
                                 Json{{"note", "  Wants sizes 2 to 8 in two colours.  "}, {"nextFollowUp", "2027-01-09"}});
        QCOMPARE(logged.status, 200);
        QVERIFY(revision() != before);
        const auto history = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory/cus-0002/activities")).json;
        // A new conversation is first in the customer's history, trimmed, and signed with the
        // display name of the account that sent it, as the request names no author.
        QCOMPARE(stringAt(history["items"][0], "note"), std::string("Wants sizes 2 to 8 in two colours."));
        QCOMPARE(stringAt(history["items"][0], "author"), std::string("Farhan Qureshi"));
        QCOMPARE(stringAt(snapshot(QStringLiteral("demo"))["activities"][0], "note"),
                 std::string("Wants sizes 2 to 8 in two colours."));
        const auto moved = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory/cus-0002")).json;
        QCOMPARE(stringAt(moved, "followUp"), std::string("2027-01-09"));
        // Counted from the service's fixed day: 2026-12-31 to 2027-01-09 is 9 days. The reason is
        // worked out again from the new date, not kept from before.
        QCOMPARE(stringAt(moved["priority"], "reason"), std::string("Follow-up in 9 days"));

        // A cleared date leaves the customer unscheduled.
        QCOMPARE(call(QStringLiteral("farhan"), path, "POST", Json{{"note", "Call back later."}, {"nextFollowUp", nullptr}}).status,
                 200);
        const auto cleared = call(QStringLiteral("farhan"), QStringLiteral("/customer-directory/cus-0002")).json;
        QCOMPARE(stringAt(cleared, "followUp"), std::string());
        QCOMPARE(stringAt(cleared["priority"], "reason"), std::string("No follow-up scheduled"));

        // Folds two checks into one value: the status and error if nothing was saved, or -1 if the
        // revision moved, which matches no expected status. It returns a pair because QCOMPARE
        // leaves its function with a bare return and so belongs in the slot itself.
        const auto refused = [&](const QString& who, const QString& at, const Json& body) {
            const auto revisionBefore = revision();
            const auto answer = call(who, at, "POST", body);
            if (revision() != revisionBefore) return std::pair{-1, std::string("revision moved")};
            return std::pair{answer.status, answer.error()};
        };
        // Acceptable on its own, so the 404 and 403 below are due to the customer and the account,
        // not to the body.
        const Json good{{"note", "Fine."}, {"nextFollowUp", nullptr}};
        QCOMPARE(refused(QStringLiteral("farhan"), path, Json{{"note", "   "}, {"nextFollowUp", nullptr}}),
                 std::pair(400, std::string("Add a conversation note first.")));
        QCOMPARE(refused(QStringLiteral("farhan"), path, Json{{"note", "Fine."}, {"nextFollowUp", "9 Jan"}}).first, 400);
        QCOMPARE(refused(QStringLiteral("farhan"), QStringLiteral("/leads/cus-9999/activities"), good).first, 404);
        QCOMPARE(refused(QStringLiteral("ravi"), path, good).first, 403);
    }

    void cleanupTestCase() { m_service.reset(); }
};

// The guiless main starts a QCoreApplication, so the tests need no display. The .moc include below
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(StandInShellTest)
#include "test_service_shell_routes.moc"
