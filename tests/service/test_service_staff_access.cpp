// A teammate's access, password and profile as the owner manages them, and the user's own
// username and password, over real HTTP against the stand-in with its demo workspace.
#include "support/stand_in_team.h"

#include <QRegularExpression>
#include <QtTest>

#include <set>

namespace {

// addMember gives this password to each account it creates, and the demo sign-in "farhan" uses it
// too, so one constant serves both kinds of teammate.
constexpr auto kStaffPassword = StandInTeam::kStaffPassword;
// A closed list: an action in the access record whose module is neither null nor named here fails
// the catalogue test, so a new module has to be added here as well.
const std::set<std::string> kModules{"crm", "catalogue", "orders", "quotations", "ai", "whatsapp", "tally", "analytics"};

// The two-argument arg() fills both places in one pass, so a percent sign inside an id is not
// expanded again. path("user-staff", "access") gives /team/user-staff/access.
QString path(const std::string& id, const char* tail) { return QStringLiteral("/team/%1/%2").arg(QString::fromStdString(id), QLatin1String(tail)); }

// Returns the keys in the map's own iteration order, unsorted, so comparing two results checks the
// order of the keys as well as which ones are there.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& item : map.items()) keys.push_back(item.key());
    return keys;
}

} // namespace

class TestServiceStaffAccess : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInTeam> m_team;
    // Never reset, because accounts outlive the test that made them. Each data row calls addMember
    // again and needs an email address no earlier row has used.
    int m_added = 0;

    // The cookie is the session from the moment of adding. A save that changes access ends it, so
    // tests that go on afterwards sign in again and overwrite it.
    struct Member
    {
        std::string id;
        QString email;
        QString cookie;
    };

    // A teammate the owner adds through the team route, signed in.
    Member addMember(const char* name)
    {
        const auto email = QStringLiteral("member%1@kesarbagh.example").arg(++m_added);
        const Json body{{"name", name}, {"email", us(email)}, {"password", kStaffPassword}};
        const auto added = m_team->post(QStringLiteral("/team"), body, m_team->owner());
        // A refused add gives an empty id, email and cookie instead of stopping the test, so it
        // shows up as a failure in a later check.
        if (added.status != 200) return {};
        return {stringAt(added.json, "id"), email, m_team->login(email, QString::fromLatin1(kStaffPassword))};
    }
    // Reads the stored record as the owner. Its "permissions" hold only what was set for the
    // teammate, unlike inForce, which gives the result the service works out.
    Json access(const std::string& id) const { return m_team->get(path(id, "access"), m_team->owner()).json; }
    // Without a revision this reads the current one first, so an ordinary save is never stale. The
    // optional keeps "none given" apart from a JSON null, which one of the stale-revision rows has
    // to send as it is. The active flag defaults to true, so leaving it out on a suspended
    // teammate asks for them to be reinstated.
    HttpAnswer save(const std::string& id, const Json& permissions, bool active = true,
                    std::optional<Json> revision = std::nullopt) const
    {
        Json body{{"active", active}, {"permissions", permissions}};
        body["revision"] = revision ? *revision : access(id)["revision"];
        return m_team->send(path(id, "access"), "PUT", body, m_team->owner());
    }
    Json inForce(const QString& cookie) const { return m_team->get(QStringLiteral("/access"), cookie).json["permissions"]; }
    // The tests tell two refusals apart by this number: 401 means the session has ended, 403 that
    // it lives but lacks the right. "/me" is the route used to ask only whether the session is
    // alive.
    int status(const char* route, const QString& cookie) const { return m_team->get(QString::fromLatin1(route), cookie).status; }

private slots:
    // Qt Test runs this once before the other slots, and runs none of them if it fails, so the
    // tests can use m_team without checking it.
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
    }

    // The record's shape, the catalogue in the order the service enforces it, and the demo's
    // teammates with access histories of their own.
    void theRecordCarriesTheCatalogueAndTheHistory()
    {
        const auto record = access("user-trainee");
        // The order is part of the check, since keysOf does not sort.
        QCOMPARE(keysOf(record), (std::vector<std::string>{"actions", "permissions", "active", "revision", "history"}));
        const auto& actions = record["actions"];
        // The owner's permissions in force must list the same keys in the same order as the
        // catalogue.
        QCOMPARE(keysOf(actions), keysOf(inForce(m_team->owner())));
        // A lower bound, not an exact count, so adding an action does not break the test.
        QVERIFY(actions.size() > 60);
        std::set<std::string> seen;
        for (const auto& [key, action] : actions.items()) {
            const auto what = key.c_str();
            QVERIFY2(action["label"].is_string() && !action["label"].get<std::string>().empty(), what);
            QVERIFY2(action["module"].is_null() || kModules.count(action["module"].get<std::string>()), what);
            QVERIFY2(action["ownerOnly"].is_boolean() && action["staff"].is_boolean(), what);
            // Checked against the whole catalogue, so an action may inherit from one listed after
            // it. The requirements below are stricter and may only point backwards.
            QVERIFY2(action["inherits"].is_null() || actions.contains(action["inherits"].get<std::string>()), what);
            for (const auto& required : action["requires"]) {
                // Listed before what requires it, so nothing can require itself round a loop.
                QVERIFY2(seen.count(required.get<std::string>()), what);
            }
            // Added only after its own requirements were checked, so an action that names itself
            // as a requirement fails too.
            seen.insert(key);
        }
        QCOMPARE(actions["catalogue.edit"]["requires"], Json::array({"catalogue.view"}));
        QCOMPARE(actions["orders.approve"]["requires"], Json::array({"orders.view"}));
        QCOMPARE(actions["catalogue.share"]["requires"], Json::array({"catalogue.view"}));
        QCOMPARE(actions["catalogue.notes.view"]["inherits"], Json("catalogue.notes"));
        QCOMPARE(actions["tally.manage"]["ownerOnly"], Json(true));

        // UTC with zero-padded fields and exactly three digits of milliseconds; the anchors refuse
        // anything before or after the stamp.
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        for (const char* id : {"user-trainee", "user-dispatch", "user-former"}) {
            const auto demo = access(id);
            const auto& history = demo["history"];
            QVERIFY2(history.size() >= 2 && history.size() <= 3, id);
            for (std::size_t i = 0; i < history.size(); ++i) {
                QVERIFY2(stamp.match(QString::fromStdString(stringAt(history[i], "at"))).hasMatch(), id);
                // The history runs oldest first and its revisions count from 1 without gaps: a
                // history of three entries carries 1, 2 and 3.
                QCOMPARE(history[i]["after"]["revision"], Json(i + 1));
            }
            // The newest entry must describe the record as it stands now, so the history and the
            // current state cannot drift apart.
            QCOMPARE(history.back()["after"]["revision"], demo["revision"]);
            QCOMPARE(history.back()["after"]["permissions"], demo["permissions"]);
            QCOMPARE(history.back()["after"]["active"], demo["active"]);
        }
        QCOMPARE(access("user-former")["active"], Json(false));
    }

    // The rows write JSON with single quotes for jsonLiteral to read. The error text is compared
    // exactly, so a change of wording in the service has to be made here too.
    void aSaveIsCheckedKeyByKey_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key") << QByteArray("{'crm.fly':true}") << 400 << "“crm.fly” is not a permission of this workspace.";
        QTest::newRow("unknown key beside known ones") << QByteArray("{'crm.view':true,'x':false}") << 400 << "“x” is not a permission of this workspace.";
        // Unlike "crm.fly" and "x", a key containing markup is refused without being repeated in
        // the message.
        QTest::newRow("unknown key not quoted") << QByteArray("{'<b>Crm</b>':true}") << 400 << "A permission key of the save is not one of this workspace.";
        QTest::newRow("owner-only granted") << QByteArray("{'tally.manage':true}") << 400 << "“Manage the Tally bridge” stays with the workspace owner.";
        // One forbidden key refuses the entire save; the valid "crm.delete" beside it must not be
        // stored.
        QTest::newRow("owner-only granted beside others") << QByteArray("{'crm.delete':true,'quarn.manage':true}") << 400 << "“Manage Nabru Quarn” stays with the workspace owner.";
        QTest::newRow("not true or false") << QByteArray("{'crm.view':'yes'}") << 400 << "Set “View customers” to true or false.";
        QTest::newRow("not a map") << QByteArray("['crm.view']") << 400 << "Send the permissions as a map of permission keys to true or false.";
        // Setting an owner-only action to false is accepted but leaves no trace: the test expects
        // only "crm.delete" in the record afterwards.
        QTest::newRow("owner-only left off") << QByteArray("{'tally.manage':false,'crm.delete':true}") << 200 << "";
    }

    void aSaveIsCheckedKeyByKey()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(int, expected);
        QFETCH(QString, error);
        const auto member = addMember("Key Check");
        const auto before = access(member.id);
        const auto answer = save(member.id, jsonLiteral(permissions.constData()));
        QVERIFY2(answer.status == expected, answer.body.constData());
        QCOMPARE(QString::fromStdString(answer.error()), error);
        const auto after = access(member.id);
        if (expected != 200) {
            // Compares the whole record, so a refused save may move neither the revision nor the
            // history. The live session below shows that it signs nobody out either.
            QCOMPARE(after, before);
            QCOMPARE(status("/me", member.cookie), 200);
            return;
        }
        QCOMPARE(after["permissions"], jsonLiteral("{'crm.delete':true}"));
        QCOMPARE(after["revision"], Json(before["revision"].get<int>() + 1));
    }

    // The service works out what is in force itself: a grant whose requirement is off is kept
    // as granted and does not hold, and a grant that only repeats a default is not kept.
    void aGrantWithoutItsRequirementIsKeptButNotInForce()
    {
        auto member = addMember("Sunita Joshi");
        // The fallback given to value() is the opposite of what is expected, here and below, so a
        // key missing from the answer fails the check instead of passing by default.
        QCOMPARE(inForce(member.cookie).value("catalogue.notes.view", false), true);
        // Five keys go in and four are kept. "crm.view" drops out because it repeats a default,
        // and "crm.delete" moves to the front although it was sent fourth.
        const Json sent{{"catalogue.view", false}, {"catalogue.edit", true}, {"crm.view", true},
                        {"crm.delete", true},      {"catalogue.notes", false}};
        const auto saved = save(member.id, sent);
        QVERIFY2(saved.status == 200, saved.body.constData());
        // In catalogue order.
        const Json kept{{"crm.delete", true}, {"catalogue.view", false}, {"catalogue.edit", true}, {"catalogue.notes", false}};
        QCOMPARE(access(member.id)["permissions"], kept);
        QCOMPARE(saved.json["permissions"], kept);

        // The save changed the grants and so ended the first session; the new rights have to be
        // read through a new one.
        member.cookie = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        const auto held = inForce(member.cookie);
        QCOMPARE(held.value("catalogue.edit", true), false);
        // This key was not in the save at all, yet it must be off as well.
        QCOMPARE(held.value("catalogue.photos", true), false);
        QCOMPARE(held.value("catalogue.notes.view", true), false); // follows the notes it inherits from
        QCOMPARE(held.value("crm.delete", false), true);
        const auto edit = m_team->send(QStringLiteral("/catalogue/items/itm-0001/edit"), "PUT",
                                       Json{{"fields", {{"name", "Renamed"}}}}, member.cookie);
        // The route itself must refuse, not just the permission map. 403 rather than 401 shows
        // that the session is good and only the right is missing.
        QCOMPARE(edit.status, 403);
    }

    // "behind" and "ahead" are words the test turns into numbers, because the current revision is
    // known only at run time. The other rows are JSON literals sent unchanged.
    void aStaleRevisionIsRefused_data()
    {
        QTest::addColumn<QByteArray>("revision");
        QTest::newRow("one behind") << QByteArray("behind");
        QTest::newRow("ahead") << QByteArray("ahead");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("text") << QByteArray("'1'");
    }

    void aStaleRevisionIsRefused()
    {
        QFETCH(QByteArray, revision);
        auto member = addMember("Stale Save");
        // This first save moves the revision on and leaves a stored grant that the refused save
        // would overturn. It also ends the session, hence the new sign-in below.
        QCOMPARE(save(member.id, Json{{"crm.delete", true}}).status, 200);
        member.cookie = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        const auto current = access(member.id)["revision"].get<int>();
        // With a current revision of 2, "behind" sends 1 and "ahead" sends 3. Null and text get
        // the same 409 as a wrong number, not a 400.
        const Json sent = revision == "behind" ? Json(current - 1)
                          : revision == "ahead" ? Json(current + 1)
                                                : jsonLiteral(revision.constData());
        const auto refused = save(member.id, Json{{"crm.delete", false}}, true, sent);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.error(), std::string("This teammate's access changed since you opened it. Reload the latest "
                                              "access and make your changes again."));
        QCOMPARE(access(member.id)["permissions"], Json({{"crm.delete", true}}));
        QCOMPARE(status("/me", member.cookie), 200);
    }

    // Only the owner manages a teammate, never their own account or another owner's here.
    void whoMayManageWhom_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("expected");
        QTest::newRow("the owner's own record") << "owner" << "user-owner" << 403;
        QTest::newRow("another owner") << "owner" << "user-demo" << 403;
        QTest::newRow("an unknown member") << "owner" << "user-none" << 404;
        QTest::newRow("a teammate, another's") << "staff" << "user-trainee" << 403;
        QTest::newRow("a teammate, their own") << "staff" << "user-staff" << 403;
        QTest::newRow("a teammate, the owner's") << "staff" << "user-owner" << 403;
    }

    void whoMayManageWhom()
    {
        QFETCH(QString, caller);
        QFETCH(QString, member);
        QFETCH(int, expected);
        const auto cookie = caller == QLatin1String("owner")
                                ? m_team->owner()
                                : m_team->login(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword));
        const auto id = us(member);
        const auto before = m_team->get(QStringLiteral("/team"), m_team->owner()).json;
        // All four requests are sent while this array is built, before any answer is checked. The
        // comparison of the team list further down therefore covers their combined effect.
        const std::pair<QByteArray, HttpAnswer> answers[] = {
            {"GET access", m_team->get(path(id, "access"), cookie)},
            {"PUT access", m_team->send(path(id, "access"), "PUT",
                                        Json{{"active", false}, {"permissions", Json::object()}, {"revision", 0}}, cookie)},
            {"POST password", m_team->post(path(id, "password"), Json{{"password", "Fresh-pass-2027"}}, cookie)},
            {"PUT profile", m_team->send(path(id, "profile"), "PUT",
                                         Json{{"name", "Taken Over"}, {"email", "taken@elsewhere.example"}}, cookie)},
        };
        for (const auto& [route, answer] : answers) {
            QVERIFY2(answer.status == expected, route + ": " + answer.body);
            QVERIFY2(!answer.error().empty(), route.constData());
        }
        QCOMPARE(m_team->get(QStringLiteral("/team"), m_team->owner()).json, before);
        // In the rows where callers aim at themselves, this also shows that neither the suspension
        // nor the password reset took hold, as either would have ended the session.
        QCOMPARE(status("/me", cookie), 200);
    }

    // A changed grant ends the teammate's sessions; their next sign-in follows it. A save that
    // changes nothing moves nothing.
    void aChangedGrantSignsTheTeammateOut()
    {
        auto member = addMember("Ramesh Patel");
        // A second session for the same teammate, to show that a changed grant ends all of them
        // and not just the latest.
        auto second = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        QCOMPARE(status("/quotes", member.cookie), 200);
        const auto before = access(member.id);

        // Sends back the full map already in force. It asks for nothing new, so the revision stays
        // and the session lives on.
        const auto unchanged = save(member.id, inForce(member.cookie));
        QCOMPARE(unchanged.status, 200);
        QCOMPARE(access(member.id)["revision"], before["revision"]);
        QCOMPARE(status("/me", member.cookie), 200);

        QCOMPARE(save(member.id, Json{{"quotations.view", false}}).status, 200);
        QCOMPARE(status("/quotes", member.cookie), 401);
        QCOMPARE(status("/me", second), 401);
        member.cookie = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        QCOMPARE(status("/quotes", member.cookie), 403);
        // Only "quotations.view" was switched off; "quotations.create" must fall with it.
        QCOMPARE(inForce(member.cookie).value("quotations.create", true), false);
        const auto after = access(member.id);
        // "before" was read ahead of the save that changed nothing, so a growth of exactly one
        // proves that save left no history entry.
        QCOMPARE(after["history"].size(), before["history"].size() + 1);
        QCOMPARE(after["history"].back()["after"]["permissions"], Json({{"quotations.view", false}}));

        // Suspended: signed out and kept out; back again with the same rights.
        QCOMPARE(save(member.id, Json{{"quotations.view", false}}, false).status, 200);
        QCOMPARE(status("/me", member.cookie), 401);
        // Uses signInAt because the status matters here: the password is right, and the 403 comes
        // from the suspension.
        const auto refused = signInAt(m_team->service().apiBase(), member.email, QString::fromLatin1(kStaffPassword));
        QCOMPARE(refused.status, 403);
        QCOMPARE(access(member.id)["history"].back()["after"]["active"], Json(false));
        QCOMPARE(save(member.id, Json{{"quotations.view", false}}, true).status, 200);
        QCOMPARE(status("/me", member.cookie), 401); // a session from before the suspension stays ended
        member.cookie = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        QCOMPARE(status("/quotes", member.cookie), 403);
        // A right outside quotations still works, so reinstating brought back the rest of the
        // access and not just the sign-in.
        QCOMPARE(status("/order-forms/next-number", member.cookie), 200);
    }

    // Both limits are inclusive, and length is counted in characters, not bytes. The Hindi letter
    // takes three bytes in UTF-8, so 200 of them make 600 bytes and are still accepted. The
    // repeated letter shows that no mix of characters is asked for.
    void aPasswordResetKeepsToTheRule_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QString() << 400;
        QTest::newRow("7 characters") << QString(7, QLatin1Char('k')) << 400;
        QTest::newRow("8 characters") << QString(8, QLatin1Char('k')) << 200;
        QTest::newRow("200 characters") << QString(200, QLatin1Char('k')) << 200;
        QTest::newRow("201 characters") << QString(201, QLatin1Char('k')) << 400;
        QTest::newRow("200 Hindi letters") << QString(200, QChar(0x0915)) << 200;
    }

    void aPasswordResetKeepsToTheRule()
    {
        QFETCH(QString, password);
        QFETCH(int, expected);
        const auto member = addMember("Reset Rule");
        const auto answer = m_team->post(path(member.id, "password"), Json{{"password", us(password)}}, m_team->owner());
        QVERIFY2(answer.status == expected, answer.body.constData());
        const auto staffPassword = QString::fromLatin1(kStaffPassword);
        if (expected != 200) {
            QCOMPARE(answer.error(), std::string("Use 8–200 characters."));
            // A refused reset must change nothing: the session stays and the old password still
            // signs in.
            QCOMPARE(status("/me", member.cookie), 200);
            QVERIFY(!m_team->login(member.email, staffPassword).isEmpty());
            return;
        }
        // An accepted reset ends the teammate's session, and from then on only the new password
        // works.
        QCOMPARE(status("/me", member.cookie), 401);
        QVERIFY(m_team->login(member.email, staffPassword).isEmpty());
        QVERIFY(!m_team->login(member.email, password).isEmpty());
    }

    // A username that is missing or null keeps the present one. Spaces around the name and
    // username are trimmed, so a name of only spaces counts as empty.
    void aProfileKeepsToTheIdentityRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("username missing: kept") << QByteArray("{'name':' Anil Rao ','email':'anil@kesarbagh.example'}") << 200 << "";
        QTest::newRow("username null: kept") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh.example','username':null}") << 200 << "";
        QTest::newRow("new username") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh.example','username':' anil.rao '}") << 200 << "";
        QTest::newRow("no name") << QByteArray("{'name':'  ','email':'anil@kesarbagh.example'}") << 400 << "Enter the teammate's name.";
        QTest::newRow("not an email") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh'}") << 400 << "Enter a valid email address for the teammate.";
        QTest::newRow("two-letter username") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh.example','username':'ar'}") << 400 << "Use 3–32 letters, numbers, dots, underscores or hyphens.";
        QTest::newRow("username with a leading dot") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh.example','username':'.anil'}") << 400 << "Use 3–32 letters, numbers, dots, underscores or hyphens.";
        QTest::newRow("another's email") << QByteArray("{'name':'Anil Rao','email':'FARHAN@kesarbagh.example'}") << 409 << "Someone already signs in with this email address.";
        QTest::newRow("another's username") << QByteArray("{'name':'Anil Rao','email':'anil@kesarbagh.example','username':'Pooja'}") << 409 << "This username is already taken.";
        QTest::newRow("name not text") << QByteArray("{'name':7,'email':'anil@kesarbagh.example'}") << 400 << "The teammate's name must be text.";
    }

    void aProfileKeepsToTheIdentityRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        QFETCH(QString, error);
        const auto member = addMember("Profile Rule");
        // Gives the member a known username built from their id, so that "kept" can be checked
        // against a real value. The sign-in comes after it because a changed profile ends
        // sessions.
        QCOMPARE(m_team->send(path(member.id, "profile"), "PUT",
                              Json{{"name", "Profile Rule"}, {"email", us(member.email)}, {"username", "rule." + member.id}},
                              m_team->owner()).status, 200);
        const auto cookie = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        const auto answer = m_team->send(path(member.id, "profile"), "PUT", jsonLiteral(body.constData()), m_team->owner());
        QVERIFY2(answer.status == expected, answer.body.constData());
        QCOMPARE(QString::fromStdString(answer.error()), error);
        // Stays null if the member is not in the team list, and the name comparisons below then
        // fail.
        Json listed;
        for (const auto& row : m_team->get(QStringLiteral("/team"), m_team->owner()).json)
            if (stringAt(row, "id") == member.id) listed = row;
        if (expected != 200) {
            QCOMPARE(listed["name"], Json("Profile Rule"));
            QCOMPARE(status("/me", cookie), 200);
            return;
        }
        QCOMPARE(listed["name"], Json("Anil Rao"));
        QCOMPARE(listed["email"], Json("anil@kesarbagh.example"));
        // Only the "new username" row contains this text, so it decides both which username to
        // expect and whether to sign in by username or by email.
        const bool renamed = body.contains("anil.rao");
        QCOMPARE(listed["username"], Json(renamed ? "anil.rao" : "rule." + member.id));
        QCOMPARE(status("/me", cookie), 401);
        const auto again = m_team->login(renamed ? QStringLiteral("anil.rao") : QStringLiteral("anil@kesarbagh.example"),
                                         QString::fromLatin1(kStaffPassword));
        QVERIFY(!again.isEmpty());
        // Free again for the next row.
        QCOMPARE(m_team->send(path(member.id, "profile"), "PUT",
                              Json{{"name", "Profile Rule"}, {"email", us(member.email)}, {"username", "done." + member.id}},
                              m_team->owner()).status, 200);
    }

    void theOwnUsernameNeedsTheCurrentPassword()
    {
        const auto member = addMember("Own Name");
        const auto loaded = m_team->get(QStringLiteral("/profile/username"), member.cookie);
        // A teammate added by the owner starts without a username, and "managed" is false because
        // the account belongs to this service.
        QCOMPARE(loaded.json, Json({{"username", ""}, {"managed", false}}));
        const auto post = [&](const char* username, const char* password) {
            return m_team->post(QStringLiteral("/profile/username"), Json{{"username", username}, {"password", password}},
                                member.cookie);
        };
        // This attempt and the next carry the right password, so the 400 and 409 can come only
        // from the username: too short, then taken.
        QCOMPARE(post("ab", kStaffPassword).status, 400);
        QCOMPARE(post("farhan", kStaffPassword).status, 409);
        const auto wrong = post("own.name", "not-my-password");
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.error(), std::string("Your current password is not correct."));
        QCOMPARE(post(" own.name ", kStaffPassword).status, 200);
        QCOMPARE(m_team->get(QStringLiteral("/profile/username"), member.cookie).json["username"], Json("own.name"));
        QVERIFY(!m_team->login(QStringLiteral("own.name"), QString::fromLatin1(kStaffPassword)).isEmpty());
        // Changing one's own username keeps the session, unlike a profile change made by the
        // owner.
        QCOMPARE(status("/me", member.cookie), 200);
    }

    // An empty current password is a malformed request (400), while a wrong one is a refusal
    // (403). The last row sends an empty scope, not a missing one.
    void theOwnPasswordChangeKeepsThisSession_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("expected");
        const auto staff = QString::fromLatin1(kStaffPassword);
        QTest::newRow("changed") << staff << "Sunrise-over-Surat" << "workspace" << 200;
        QTest::newRow("wrong current password") << "Farhan-staff-2025" << "Sunrise-over-Surat" << "workspace" << 403;
        QTest::newRow("no current password") << "" << "Sunrise-over-Surat" << "workspace" << 400;
        QTest::newRow("7 characters") << staff << "Sunrise" << "workspace" << 400;
        QTest::newRow("201 characters") << staff << QString(201, QLatin1Char('s')) << "workspace" << 400;
        QTest::newRow("the account's, not managed here") << staff << "Sunrise-over-Surat" << "account" << 400;
        QTest::newRow("no scope") << staff << "Sunrise-over-Surat" << "" << 400;
    }

    void theOwnPasswordChangeKeepsThisSession()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, scope);
        QFETCH(int, expected);
        const auto member = addMember("Own Password");
        // A second session, which must end when the password changes while the one making the
        // request stays signed in. After a refusal both must survive.
        const auto other = m_team->login(member.email, QString::fromLatin1(kStaffPassword));
        const auto answer = m_team->post(QStringLiteral("/profile/password"),
                                         Json{{"currentPassword", us(current)}, {"newPassword", us(fresh)}, {"scope", us(scope)}},
                                         member.cookie);
        QVERIFY2(answer.status == expected, answer.body.constData());
        QVERIFY(!answer.error().empty() || expected == 200);
        QCOMPARE(status("/me", member.cookie), 200);
        QCOMPARE(status("/me", other), expected == 200 ? 401 : 200);
        // A refused change leaves the old password working; a failed sign-in would count against the address.
        QVERIFY(!m_team->login(member.email, expected == 200 ? fresh : QString::fromLatin1(kStaffPassword)).isEmpty());
    }

    // Guessing the current password is held back as guessing at the sign-in is, and the two count together.
    void wrongCurrentPasswordsAreThrottled()
    {
        const auto member = addMember("Guessed At");
        const auto guess = [&](const char* password) {
            return m_team->post(QStringLiteral("/profile/password"),
                                Json{{"currentPassword", password}, {"newPassword", "Sunrise-over-Surat"}, {"scope", "workspace"}},
                                member.cookie);
        };
        int wrong = 0;
        HttpAnswer answer;
        // Counts the 403 answers and stops at the first different one. If five failures are free
        // and the sixth guess is held back, "wrong" ends at 5. The limit of 15 ends the loop if no
        // throttle ever comes, and the 429 check then fails on the last 403.
        for (; wrong < 15; ++wrong) {
            answer = guess("not-my-password");
            if (answer.status != 403) break;
        }
        QCOMPARE(answer.status, 429);
        QVERIFY2(wrong >= 5, "five free failures");
        QVERIFY(!answer.header("Retry-After").isEmpty());
        // Once held back, even the correct password gets 429, so the answer gives no hint about
        // whether a guess was right.
        QCOMPARE(guess(kStaffPassword).status, 429);
        // No sign-in failed in this test, so this 429 can come only from the guesses made on the
        // password route.
        QCOMPARE(signInAt(m_team->service().apiBase(), member.email, QString::fromLatin1(kStaffPassword)).status, 429);
        QCOMPARE(status("/me", member.cookie), 200);
    }

    // On the shared service, the owner's sign-in is the maker's online account.
    void theSharedOwnerIsManaged()
    {
        // Needs a service of its own, since shared mode is chosen by start arguments. It is a
        // local object, so m_team is untouched.
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QStringLiteral("asha@mybusiness.example")};
        options.demoAtStart = false;
        StandInService shared(options);
        QVERIFY2(shared.started(), qPrintable(shared.failure()));
        const auto signIn = [&](const char* password) {
            return sendRequest(shared.apiBase() + QStringLiteral("/auth/corvelo"), "POST",
                               jsonBody(Json{{"email", "asha@mybusiness.example"}, {"password", password}}));
        };
        const auto owner = signIn("Asha-owner-2026").sessionCookie();
        QVERIFY(!owner.isEmpty());
        // A null body means GET and anything else means POST, so one helper both reads and writes.
        const auto api = [&](const char* route, const Json& body) {
            return sendRequest(shared.apiBase() + QString::fromLatin1(route), body.is_null() ? "GET" : "POST",
                               body.is_null() ? QByteArray() : jsonBody(body), owner);
        };
        QCOMPARE(api("/profile/username", nullptr).json["managed"], Json(true));
        // The password is correct, so the 403 is for the managed account: its username cannot be
        // changed here.
        QCOMPARE(api("/profile/username", Json{{"username", "asha"}, {"password", "Asha-owner-2026"}}).status, 403);
        // The "account" scope, answered 400 for a teammate in the test above, is the one that
        // works for a managed owner.
        const auto changed = api("/profile/password", Json{{"currentPassword", "Asha-owner-2026"},
                                                           {"newPassword", "Asha-owner-2027"}, {"scope", "account"}});
        QVERIFY2(changed.status == 200, changed.body.constData());
        // Signing in again through the online account's route shows that the change reached that
        // account.
        QCOMPARE(signIn("Asha-owner-2027").status, 200);
    }
};

// Runs the tests on a QCoreApplication without any GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServiceStaffAccess)
#include "test_service_staff_access.moc"
