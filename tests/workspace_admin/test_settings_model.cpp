// The Settings page's own logic: search and the overview rule, the add-teammate body, member
// tags, the activity rows, list answers and the export file name.
#include "api/api_exception.h"
#include "workspace_admin/settings_model.h"

#include <QtTest>

namespace {

// Lets the rows write JSON without escaped quotes: {'id':1} becomes {"id":1}. Every single quote
// is turned, so a text in a row cannot contain an apostrophe.
Json j(const char* text)
{
    std::string quoted(text);
    for (char& c : quoted)
        if (c == '\'') c = '"';
    return Json::parse(quoted);
}

// Keeps the order of the list, so a comparison of keys checks the order of the categories as well
// as the choice.
QStringList keysOf(const std::vector<SettingsCategory>& list)
{
    QStringList keys;
    for (const auto& entry : list) keys << entry.key;
    return keys;
}

// Answers every right with the default the caller offers. What is visible then depends on the
// owner flag alone.
const PermissionTest kNoAccessMap = [](Right, bool fallback) { return fallback; };

}  // namespace

// The tests call free functions of the settings model with plain values and JSON, so no window or
// service is involved. Each table goes with the test function of the same name.
class TestSettingsModel : public QObject
{
    Q_OBJECT

private slots:
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keys");
        // These are the keys an owner sees, in page order. A query without content must leave the
        // list whole.
        const QStringList all{"account", "workspace", "people", "connections", "ai", "data", "app"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("blanks only") << "   " << all;
        // "staff" is not the key of the category it finds, so the search has to read more than
        // keys.
        QTest::newRow("staff") << "staff" << QStringList{"people"};
        QTest::newRow("sync") << "sync" << QStringList{"workspace"};
        // The typed text is trimmed and compared without regard to case; the inner capital in
        // "PassWord" makes sure that all of it is folded.
        QTest::newRow("upper case and blanks") << "  PassWord " << QStringList{"account"};
        QTest::newRow("title words") << "nabru ai" << QStringList{"ai"};
        // Title, subtitle and words are one text: a match may run across their border.
        QTest::newRow("across title and subtitle") << "security username" << QStringList{"account"};
        QTest::newRow("subtitle") << "device copies" << QStringList{"workspace"};
        QTest::newRow("no such word") << "zebra" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, keys);
        // The search works on what the user may see: the visible categories come first, then the
        // typed text is made into a query, then the list is narrowed. With the owner flag set, all
        // seven categories are there to be found.
        const auto visible = visibleCategories(true, kNoAccessMap);
        QCOMPARE(keysOf(matchingCategories(visible, settingsQuery(typed))), keys);
    }

    // The overview shows when it is selected, while a search is running, or when the selected key
    // is not among the visible categories.
    void overviewRule_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("overview");
        QTest::newRow("overview selected") << "overview" << "" << true << true;
        QTest::newRow("visible category") << "people" << "" << true << false;
        // "people" is selected and visible here, so the query alone brings up the overview.
        QTest::newRow("searching over a category") << "people" << "staff" << true << true;
        // The selection may outlive the right to see it. Without the owner flag "people" drops out
        // of the visible list, and the page falls back to the overview; an unknown key takes the
        // same path.
        QTest::newRow("category no longer visible") << "people" << "" << false << true;
        QTest::newRow("unknown key") << "billing" << "" << true << true;
    }

    void overviewRule()
    {
        QFETCH(QString, selected);
        QFETCH(QString, query);
        QFETCH(bool, owner);
        QFETCH(bool, overview);
        QCOMPARE(overviewShown(selected, query, visibleCategories(owner, kNoAccessMap)), overview);
    }

    void cardColumns_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");
        // Two cards share the width less a gap of 14: (1000 - 14) / 2 = 493, and for 620 it is
        // (620 - 14) / 2 = 303.
        QTest::newRow("1000") << 1000 << 2 << 493;
        QTest::newRow("620") << 620 << 2 << 303;
        // One below the limit of 620 the cards stand in a single column, and a card takes the full
        // width.
        QTest::newRow("619") << 619 << 1 << 619;
        QTest::newRow("360") << 360 << 1 << 360;
    }

    void cardColumns()
    {
        QFETCH(int, column);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        QCOMPARE(overviewColumns(column), columns);
        QCOMPARE(overviewCardWidth(column), cardWidth);
    }

    void teammateBody_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("body");
        // Name and address are trimmed, but the password goes out as typed, with its blanks at
        // both ends: they are part of it.
        QTest::newRow("blank username left out")
            << " Asha Rao " << " asha@kesar.in " << "" << " secret 12 "
            << R"({"name":"Asha Rao","email":"asha@kesar.in","password":" secret 12 "})";
        // Blanks count as no username. The key is left out and not sent as an empty text.
        QTest::newRow("username of blanks left out")
            << "Asha" << "asha@kesar.in" << "   " << "longenough"
            << R"({"name":"Asha","email":"asha@kesar.in","password":"longenough"})";
        QTest::newRow("username trimmed, last")
            << "Asha" << "asha@kesar.in" << "  asha.r " << "longenough"
            << R"({"name":"Asha","email":"asha@kesar.in","password":"longenough","username":"asha.r"})";
        // The other three keys are sent even when empty; the username is the one that may be
        // absent.
        QTest::newRow("nothing typed is still sent")
            << "" << "" << "" << "" << R"({"name":"","email":"","password":""})";
    }

    void teammateBody()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, body);
        // The leading :: is needed because this slot has the same name and hides the free function
        // inside the class. The dumped text is compared, so the order of the keys counts too.
        QCOMPARE(QString::fromStdString(::teammateBody(name, email, username, password).dump()), body);
    }

    void memberTags_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QString>("text");
        // The role is looked at before the flag: an owner is shown as such even with active set to
        // false.
        QTest::newRow("owner") << QByteArray("{'role':'owner','active':false}") << "Owner";
        QTest::newRow("suspended") << QByteArray("{'role':'sales','active':false}") << "Suspended";
        QTest::newRow("active") << QByteArray("{'role':'sales','active':true}") << "Active";
        // Suspended needs a literal false. A missing key leaves the member active, and so does the
        // number 0 in the next row.
        QTest::newRow("no active key") << QByteArray("{'role':'sales'}") << "Active";
        QTest::newRow("active not a flag") << QByteArray("{'active':0}") << "Active";
    }

    void memberTags()
    {
        QFETCH(QByteArray, member);
        QFETCH(QString, text);
        QCOMPARE(memberStatusText(memberStatus(j(member.constData()))), text);
    }

    void auditRows_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("date");
        // A dot becomes a spaced middle dot and an underscore a blank. The date is the first ten
        // characters of the timestamp, with no conversion to local time.
        QTest::newRow("dots and underscores")
            << QByteArray("{'action':'lead.stage_changed.by_owner','created_at':'2026-12-30T10:15:00Z'}")
            << "lead · stage changed · by owner" << "2026-12-30";
        QTest::newRow("no created_at") << QByteArray("{'action':'export'}") << "export" << "";
        // A text shorter than ten characters is taken as it is and must not be read past its end.
        QTest::newRow("short created_at") << QByteArray("{'action':'a','created_at':'2026-1'}") << "a" << "2026-1";
        // A missing key gives an empty text on its own side and leaves the other one untouched.
        QTest::newRow("no action") << QByteArray("{'created_at':'2026-12-30'}") << "" << "2026-12-30";
    }

    void auditRows()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, action);
        QFETCH(QString, date);
        const Json record = j(entry.constData());
        QCOMPARE(auditActionText(record), action);
        QCOMPARE(auditDateText(record), date);
    }

    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("count");  // -1: refused
        QTest::newRow("objects") << QByteArray("[{'id':1},{'id':2,'name':'x'}]") << 2;
        QTest::newRow("empty") << QByteArray("[]") << 0;
        // A list wrapped in an object is not unwrapped; the answer itself has to be the array.
        QTest::newRow("object, not a list") << QByteArray("{'members':[]}") << -1;
        // One entry that is not an object refuses the whole answer, so the caller does not get a
        // shortened list.
        QTest::newRow("list with a text") << QByteArray("[{'id':1},'x']") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
    }

    void listAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, count);
        // Either way out is checked against the count. A list returned for a refused row is
        // compared with -1, which no size equals, and an exception on a good row fails the
        // comparison in the handler.
        try {
            const auto list = listAnswer(j(answer.constData()));
            QCOMPARE(int(list.size()), count);
            // The second entry has to come through with all its keys, not just be counted.
            if (count == 2) QCOMPARE(list[1].dump(), std::string(R"({"id":2,"name":"x"})"));
        } catch (const ApiException& error) {
            QCOMPARE(count, -1);
            QCOMPARE(error.message(), QStringLiteral("The sales service returned an unreadable response."));
        }
    }

    void exportFileNames_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("name");
        // Letters, digits, underscore and hyphen pass unchanged, and the number given as second
        // argument follows the id.
        QTest::newRow("plain") << QByteArray("'w_1-a'") << "nabru-w_1-a-1700.json";
        // The id may be a JSON number; its digits are used in the same way as a text.
        QTest::newRow("number") << QByteArray("42") << "nabru-42-1700.json";
        // The dots and slashes in front vanish, and the slash between the two words becomes an
        // underscore. No separator is left that could point to another folder.
        QTest::newRow("path parts") << QByteArray("'../../etc/passwd'") << "nabru-etc_passwd-1700.json";
        // After the C++ and the JSON escapes the id reads C:\x\y. The colon and the back slash
        // next to it become a single underscore, so a run of unusable characters counts once.
        QTest::newRow("back slashes and drive") << QByteArray("'C:\\\\x\\\\y'") << "nabru-C_x_y-1700.json";
        // When nothing usable remains, the fixed word takes the place of the id; a null id ends
        // the same way.
        QTest::newRow("nothing usable") << QByteArray("'../'") << "nabru-Document-1700.json";
        QTest::newRow("missing") << QByteArray("null") << "nabru-Document-1700.json";
        // The id is cut to 80 of its 120 characters; the prefix, the number and the extension are
        // added whole.
        QTest::newRow("long") << QByteArray("'" + QByteArray(120, 'a') + "'") << "nabru-" + QString(80, 'a') + "-1700.json";
    }

    void exportFileNames()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, name);
        QCOMPARE(exportFileName(j(id.constData()), 1700), name);
    }
};

QTEST_GUILESS_MAIN(TestSettingsModel)
#include "test_settings_model.moc"
