// The stand-in's employee activity log over real HTTP: who may read it, every filter and their
// combination, pages of 100 with the totals of the whole filtered result, the refusals of bad
// filters, and one entry with its action and category for a successful write of every family
// (none for a refused or repeated one).
#include "support/stand_in_team.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

// Entries written behind the service in a March of long ago, so filters can single them out.
constexpr int kPlanted = 250;
// Both days are written yyyy-mm-dd, so comparing them as text gives date order. The tests send
// them as the from and to filters and also compare them as strings with the day of each planted
// entry.
constexpr auto kPlantedFrom = "2001-03-01";
constexpr auto kPlantedTo = "2001-03-31";

// What a test expects of one planted entry, worked out from its number alone and never read back
// from the database, so the expected counts do not depend on the service or on the insert.
struct Planted
{
    int i;
    // day holds the date without a time; the hour and minute that the insert writes are not
    // modelled here, so the order of entries is tested on the service's own timestamps instead.
    std::string employee, action, category, detail, day;
};

// Follows the same rules as the first INSERT in initTestCase, and the two must change together.
// Entry 15, for example, belongs to user-trainee (15 % 5 is 0), is odd and divisible by 3 and so
// is quote.created in quotes_orders, reads "Record 15" and falls on 2001-03-06.
Planted planted(int i)
{
    Planted entry{i, i % 5 == 0 ? "user-trainee" : "user-staff", "", "", "", ""};
    // The test for even numbers comes first, so 6, divisible by both 2 and 3, is a lead and not a
    // quote. Of 250 entries this gives 125 leads, 42 quotes and 83 products.
    if (i % 2 == 0) entry = {i, entry.employee, "lead.created", "customers", "", ""};
    else if (i % 3 == 0) entry = {i, entry.employee, "quote.created", "quotes_orders", "", ""};
    else entry = {i, entry.employee, "product.created", "catalogue", "", ""};
    // One entry has a text of its own so that a search can find exactly one: number 7, a
    // product.created by user-staff on 2001-03-08.
    entry.detail = i == 7 ? "Zari Weaves Ludhiana" : "Record " + std::to_string(i);
    char day[16];
    // The day runs from 01 to 10 with the last digit of i, so each of these ten days gets 25 of
    // the 250 entries.
    std::snprintf(day, sizeof day, "2001-03-%02d", 1 + i % 10);
    entry.day = day;
    return entry;
}

// Runs one or more statements on the workspace database over a separate connection while the
// service may be running. There is no transaction around them: sqlite3_exec stops at the first
// error, and statements before it stay in effect unless the SQL opens a transaction itself.
bool runSql(const QString& dataRoot, const char* sql)
{
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database
    // behind.
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // The service may hold a lock on the same file, so a busy database is retried for up to 30
    // seconds before the statement fails.
    if (ok) sqlite3_busy_timeout(db, 30000);
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached on failure too: SQLite usually hands back a handle even when opening fails, and that
    // handle has to be closed. Closing a null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Builds the path and query of one request. An empty map gives a query without any filter.
QString query(const std::map<QString, QString>& values)
{
    QUrlQuery out;
    // addQueryItem takes text that may already be percent-encoded, so a value such as "zari%FF%FE"
    // goes out as those two raw bytes. refusesBadFilters relies on that to send something that is
    // not UTF-8.
    for (const auto& value : values) out.addQueryItem(value.first, value.second);
    return QStringLiteral("/employee-activity?") + out.toString(QUrl::FullyEncoded);
}

// Every entry of the workspace as stored, read without the service.
struct Row
{
    std::int64_t seq;
    // A NULL column is read as an empty string, so the two cannot be told apart here; plainAnswer
    // leaves out the key of an empty detail or phone label.
    std::string at, employee, actor, action, category, detail, phoneLabel;
    // Optional because a count of 0 is a value to show, while NULL means the entry has no count at
    // all.
    std::optional<std::int64_t> itemCount;
};

// Returns the rows in no promised order, since the SELECT has no ORDER BY; plainAnswer sorts them
// itself. If the database cannot be opened or the statement not prepared, the result is empty.
std::vector<Row> storedRows(const QString& dataRoot)
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    const auto file = (dataRoot + QStringLiteral("/data/postgres/workspace.sqlite3")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT seq, created_at, user_id, actor, action, category, detail, item_count, phone_label "
                           "FROM audit WHERE workspace_id = 'ws-kesarbagh'",
                           -1, &st, nullptr);
        // Copies the text at once, because the pointer from sqlite3_column_text is valid only
        // until the next step or finalize.
        const auto text = [&st](int column) {
            const auto* value = sqlite3_column_text(st, column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        // st stays null when the statement could not be prepared; the loop is then skipped, and
        // finalizing null does nothing.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            // The columns are numbered as in the SELECT, so the phone label is column 8; column 7,
            // the item count, is set on the next line because it may be NULL.
            Row row{sqlite3_column_int64(st, 0), text(1), text(2), text(3), text(4), text(5), text(6), text(8), {}};
            if (sqlite3_column_type(st, 7) != SQLITE_NULL) row.itemCount = sqlite3_column_int64(st, 7);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// One set of filters for both sides of the comparison: answersAsThePlainReading sends it to the
// service and hands it to plainAnswer. An empty string means the filter is not set.
struct Filters
{
    QString employee, action, category, q, from, to;
    // Counted from 0, with 100 items to a page.
    int page = 0;
};

// The answer read the plain way: every row tested in turn, counted in maps, sorted whole.
Json plainAnswer(const std::vector<Row>& all, const Json& employees, const Filters& f)
{
    std::map<std::string, std::string> names;
    // The team list comes from the service's own answer, so the comparison tests how names are
    // applied to entries and totals, not whether the list itself is right; privateToTheOwner looks
    // at the list.
    for (const auto& member : employees) names[member["id"].get<std::string>()] = member["name"].get<std::string>();
    // One no longer in the team goes by the name of their latest entry.
    std::map<std::string, std::pair<std::pair<std::string, std::int64_t>, std::string>> latest;
    for (const auto& row : all) {
        auto& last = latest[row.employee];
        // Time decides first and seq breaks a tie. The rows planted for user-gone need this: those
        // with i = 19, 39 and so on up to 119 all fall on 2001-04-20 at 10:04 but carry two
        // different names. The loop covers the whole log, so a filter never changes the name shown
        // in the totals.
        if (std::pair(row.at, row.seq) > last.first) last = {{row.at, row.seq}, row.actor};
    }
    // Blanks around the search do not count, and a search of blanks alone filters nothing.
    const auto q = f.q.trimmed();
    std::vector<const Row*> rows;
    std::map<std::string, std::int64_t> perAction;
    std::map<std::string, std::int64_t> perEmployee;
    for (const auto& row : all) {
        // The first ten characters of created_at are the day, for example 2001-03-04, so both ends
        // of the range are inclusive and text comparison is enough.
        const auto day = row.at.substr(0, 10);
        // A search looks in these four texts only. The employee's id and the category are not
        // searched, and actor is the name recorded in the entry, not the present one.
        const std::array texts{&row.actor, &row.detail, &row.action, &row.phoneLabel};
        const bool fits =
            (f.employee.isEmpty() || row.employee == f.employee.toStdString()) &&
            (f.category.isEmpty() || f.category == QLatin1String("all") || row.category == f.category.toStdString()) &&
            (f.from.isEmpty() || day >= f.from.toStdString()) && (f.to.isEmpty() || day <= f.to.toStdString()) &&
            (q.isEmpty() || std::any_of(texts.begin(), texts.end(), [&q](const std::string* text) {
                 // A plain substring test without regard to case, so no character of the search
                 // has a special meaning and there is no least length.
                 return QString::fromStdString(*text).contains(q, Qt::CaseInsensitive);
             }));
        if (!fits) continue;
        // Counted before the action filter, so actionTypes offers every action the other filters
        // leave. With quote.created in catalogue the total is 0, yet the catalogue actions are
        // still listed.
        ++perAction[row.action];
        if (!f.action.isEmpty() && row.action != f.action.toStdString()) continue;
        // Counted after the action filter, so the employee totals add up to the total of the
        // answer.
        ++perEmployee[row.employee];
        rows.push_back(&row);
    }
    // Newest first, and the higher seq first within the same moment. Without seq, entries with
    // equal times could change places between pages.
    std::sort(rows.begin(), rows.end(),
              [](const Row* a, const Row* b) { return std::pair(a->at, a->seq) > std::pair(b->at, b->seq); });
    Json items = Json::array();
    // Page 2 takes rows 200 to 299, or fewer if the result ends sooner. A page past the end, such
    // as 999 with fewer than 99,901 rows, has no items but keeps the totals.
    for (std::size_t i = std::size_t(f.page) * 100; i < rows.size() && i < std::size_t(f.page + 1) * 100; ++i) {
        const auto& row = *rows[i];
        // For someone no longer in the team each item shows the name recorded in that entry, while
        // the totals below use the name of their latest entry. Items of user-gone can therefore
        // show two names under a single total.
        const auto known = names.find(row.employee);
        Json item{{"id", "aud-" + std::to_string(row.seq)},
                  {"created_at", row.at},
                  {"employee", known != names.end() ? known->second : row.actor},
                  {"action", row.action},
                  {"category", row.category}};
        // These three keys are left out when there is nothing to show. An empty string or null in
        // their place would break the comparison of the bytes.
        if (!row.detail.empty()) item["record_name"] = row.detail;
        if (row.itemCount) item["item_count"] = *row.itemCount;
        if (!row.phoneLabel.empty()) item["phone_label"] = row.phoneLabel;
        items.push_back(std::move(item));
    }
    // Most first, ties by key.
    const auto byCount = [](const std::map<std::string, std::int64_t>& counts) {
        // The map yields its entries in key order, and stable_sort keeps that order among equal
        // counts, which is what settles ties by key.
        std::vector<std::pair<std::string, std::int64_t>> sorted(counts.begin(), counts.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return sorted;
    };
    Json totals = Json::array();
    for (const auto& entry : byCount(perEmployee)) {
        const auto known = names.find(entry.first);
        totals.push_back(Json{{"id", entry.first},
                              {"name", known != names.end() ? known->second : latest[entry.first].second},
                              {"count", entry.second}});
    }
    Json actionTypes = Json::array();
    for (const auto& entry : byCount(perAction)) actionTypes.push_back(entry.first);
    // total counts every row that fits, not the items of this page.
    return Json{{"items", std::move(items)},
                {"employeeTotals", std::move(totals)},
                {"employees", employees},
                {"actionTypes", std::move(actionTypes)},
                {"total", std::int64_t(rows.size())}};
}

} // namespace

class TestServiceEmployeeActivity : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by the tests; the reference that owner() returns is
    // valid only while this object lives.
    std::unique_ptr<StandInTeam> m_team;
    // Session cookie of a member of staff without the right to read the log, used where a 403 is
    // expected.
    QString m_farhan;
    // Session cookie of the teammate who was given workspace.audit and so may read the log.
    QString m_reader;

    const QString& owner() const { return m_team->owner(); }
    HttpAnswer activity(const std::map<QString, QString>& values, const QString& cookie) const
    {
        return m_team->get(query(values), cookie);
    }
    // The first item of page 0 is the latest entry of the whole log. The result is null when there
    // are no items, and everyFamilyLogsItsWrites compares its id to see whether a request added an
    // entry.
    Json newest() const
    {
        const auto answer = activity({{QStringLiteral("page"), QStringLiteral("0")}}, owner());
        return answer.json.is_object() && !answer.json["items"].empty() ? answer.json["items"][0] : Json();
    }

    // Compares the service's answer with the plain reading of the rows; returns the reading.
    Json answersAsThePlainReading(const Filters& f) const
    {
        std::map<QString, QString> values{{QStringLiteral("page"), QString::number(f.page)}};
        // Only filters that are set are sent, so an empty field of Filters is a missing parameter
        // and not an empty one.
        for (const auto& one : {std::pair{QStringLiteral("employee"), f.employee}, {QStringLiteral("action"), f.action},
                                {QStringLiteral("category"), f.category}, {QStringLiteral("q"), f.q},
                                {QStringLiteral("from"), f.from}, {QStringLiteral("to"), f.to}})
            if (!one.second.isEmpty()) values[one.first] = one.second;
        const auto answer = activity(values, owner());
        // QVERIFY2 and QCOMPARE leave the function they are in with a plain return, which a
        // function returning Json does not allow, hence the lambdas. A failure is recorded but
        // does not stop this method, so a caller that loops has to ask currentTestFailed.
        [&] { QVERIFY2(answer.status == 200, answer.body.constData()); }();
        const auto expected =
            plainAnswer(storedRows(m_team->service().dataRoot()), answer.json.value("employees", Json::array()), f);
        [&] {
            // Compares bytes, so the order of items, totals and action types counts as well as
            // their values. The dump has no spaces, keeps letters beyond ASCII as they are, and
            // replaces invalid UTF-8 instead of throwing.
            QCOMPARE(answer.body, QByteArray::fromStdString(expected.dump(-1, ' ', false, Json::error_handler_t::replace)));
        }();
        return expected;
    }

private slots:
    void initTestCase()
    {
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_farhan = m_team->login(QStringLiteral("farhan"), QString::fromLatin1(StandInTeam::kStaffPassword));
        QVERIFY(!m_farhan.isEmpty());
        m_reader = m_team->teammate(QStringLiteral("Meena Audit"), QStringLiteral("meena@kesarbagh.example"),
                                    Json{{"workspace.audit", true}});
        QVERIFY(!m_reader.isEmpty());
        // The SQL form of planted(). The recorded actor is a name no member has, so an answer that
        // showed it instead of the present name would be noticed. One arg() call fills %1 and
        // leaves %02d alone; a second call would take the %02 in the printf format for its own
        // placeholder.
        const auto sql = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO audit(workspace_id, user_id, actor, action, category, detail, created_at) "
            "SELECT 'ws-kesarbagh', CASE WHEN i % 5 = 0 THEN 'user-trainee' ELSE 'user-staff' END, 'Recorded Name', "
            "CASE WHEN i % 2 = 0 THEN 'lead.created' WHEN i % 3 = 0 THEN 'quote.created' ELSE 'product.created' END, "
            "CASE WHEN i % 2 = 0 THEN 'customers' WHEN i % 3 = 0 THEN 'quotes_orders' ELSE 'catalogue' END, "
            "CASE WHEN i = 7 THEN 'Zari Weaves Ludhiana' ELSE 'Record ' || i END, "
            "printf('2001-03-%02dT%02d:%02d:00.000Z', 1 + i % 10, i % 24, i % 60) FROM n")
                             .arg(kPlanted)
                             .toUtf8();
        // Some of these entries share a moment: 1, 121 and 241 all fall on 2001-03-02 at 01:01.
        // That makes the paging tests depend on a fixed order for equal times.
        QVERIFY(runSql(m_team->service().dataRoot(), sql.constData()));
        // One who left: entries under two names, with counts and phone labels, some at the same moment.
        QVERIFY(runSql(m_team->service().dataRoot(),
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 130) "
                       "INSERT INTO audit(workspace_id, user_id, actor, action, category, detail, item_count, "
                       "phone_label, created_at) "
                       "SELECT 'ws-kesarbagh', 'user-gone', CASE WHEN i < 100 THEN 'Sanjay Old' ELSE 'Sanjay Gill' END, "
                       "CASE WHEN i % 4 = 0 THEN 'crm.contacts_imported' ELSE 'followup.logged' END, 'customers', "
                       "CASE WHEN i % 9 = 0 THEN '' ELSE 'Tiruppur Knits ' || i END, CASE WHEN i % 4 = 0 THEN i END, "
                       "CASE WHEN i % 3 = 0 THEN 'Mobile' ELSE '' END, "
                       "printf('2001-04-%02dT10:%02d:00.000Z', 1 + i % 20, i % 5) FROM n"));
    }

    void cleanupTestCase() { m_team.reset(); }

    void privateToTheOwner()
    {
        // No filter at all is sent, so the refusal can only be about who is asking.
        const auto refused = activity({}, m_farhan);
        QCOMPARE(refused.status, 403);
        QCOMPARE(QString::fromStdString(refused.error()),
                 QStringLiteral("Only the workspace owner, or a teammate allowed to read the activity log, reads the employee activity."));
        // A teammate the owner allowed to read the activity log reads it.
        QVERIFY(m_team->get(QStringLiteral("/access"), m_reader).json["permissions"].value("workspace.audit", false));
        QCOMPARE(activity({}, m_reader).status, 200);
        const auto answer = activity({}, owner());
        QCOMPARE(answer.status, 200);
        for (const char* key : {"items", "employeeTotals", "employees", "actionTypes"})
            QVERIFY2(answer.json.contains(key) && answer.json[key].is_array(), key);
        QVERIFY(answer.json["total"].is_number_integer());
        // Every member of the team, also one without activity.
        std::set<std::string> names;
        for (const auto& member : answer.json["employees"]) names.insert(member.value("name", std::string()));
        QVERIFY(names.count("Meena Audit") && names.count("Pooja Rathod") && names.count("Harish Mehta"));
    }

    void demoShowsAYearOfTeamWork()
    {
        const auto answer = activity({}, owner());
        // The entries planted above make up 380 of these, so more than 1,620 have to come from
        // elsewhere in the log.
        QVERIFY(answer.json["total"].get<int>() > 2000);
        // The planted entries account for three employees: user-staff, user-trainee and user-gone.
        QVERIFY(answer.json["employeeTotals"].size() >= 4);
        QCOMPARE(answer.json["items"].size(), std::size_t(100));
        for (const char* category : {"customers", "catalogue", "sharing", "quotes_orders", "tally", "quarn", "team"}) {
            const auto filtered = activity({{QStringLiteral("category"), QString::fromLatin1(category)}}, owner());
            QVERIFY2(filtered.json.value("total", 0) > 0, category);
        }
    }

    void filtersAndTheirCombination_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("the planted month") << "" << "" << "" << "" << kPlantedFrom << kPlantedTo;
        QTest::newRow("one employee") << "user-trainee" << "" << "" << "" << kPlantedFrom << kPlantedTo;
        QTest::newRow("one action") << "" << "quote.created" << "" << "" << kPlantedFrom << kPlantedTo;
        QTest::newRow("one category") << "" << "" << "catalogue" << "" << kPlantedFrom << kPlantedTo;
        QTest::newRow("all categories") << "" << "" << "all" << "" << kPlantedFrom << kPlantedTo;
        // Sent without dates, so it searches the whole log and still expects one entry: the text
        // must not occur anywhere outside the planted ones.
        QTest::newRow("a text") << "" << "" << "" << "zari weaves" << "" << "";
        QTest::newRow("a text of the action") << "" << "" << "" << "quote.cr" << kPlantedFrom << kPlantedTo;
        // In an SQL LIKE pattern the underscore stands for any character and would match "Record
        // 1". Taken as typed it matches nothing, so 0 is expected.
        QTest::newRow("a wildcard is a character") << "" << "" << "" << "Record_1" << kPlantedFrom << kPlantedTo;
        // The same day at both ends is a valid range of one day: 25 entries, those with i % 10
        // equal to 3.
        QTest::newRow("one day") << "" << "" << "" << "" << "2001-03-04" << "2001-03-04";
        QTest::newRow("from a day on") << "" << "" << "" << "" << "2001-03-08" << kPlantedTo;
        QTest::newRow("up to a day") << "" << "" << "" << "" << "" << "2001-03-02";
        // Days 03 to 06 are the numbers ending in 2, 3, 4 or 5. The customers among them end in 2
        // or 4, and none of those is a trainee's, which leaves 50.
        QTest::newRow("employee and category and days")
            << "user-staff" << "" << "customers" << "" << "2001-03-03" << "2001-03-06";
        // Thirteen entries fit: 2, 22, 24 and the numbers from 202 to 244 ending in 2 or 4. Those
        // ending in 0 are also leads on day 01, but they belong to the trainee.
        QTest::newRow("everything at once")
            << "user-staff" << "lead.created" << "customers" << "Record 2" << "2001-03-01" << "2001-03-05";
        // No entry fits, yet product.created must still be offered as an action type, because the
        // types are gathered before the action filter applies.
        QTest::newRow("an action outside the category") << "" << "quote.created" << "catalogue" << "" << kPlantedFrom
                                                        << kPlantedTo;
        QTest::newRow("an unknown employee") << "user-nobody" << "" << "" << "" << "" << "";
    }

    void filtersAndTheirCombination()
    {
        QFETCH(QString, employee);
        QFETCH(QString, action);
        QFETCH(QString, category);
        QFETCH(QString, q);
        QFETCH(QString, from);
        QFETCH(QString, to);
        std::map<QString, QString> values;
        for (const auto& [key, value] : {std::pair{QStringLiteral("employee"), employee}, {QStringLiteral("action"), action},
                                          {QStringLiteral("category"), category}, {QStringLiteral("q"), q},
                                          {QStringLiteral("from"), from}, {QStringLiteral("to"), to}})
            if (!value.isEmpty()) values[key] = value;
        // What the planted entries give; the filter on the planted month keeps the demo's out.
        const auto upTo = to.isEmpty() ? std::string(kPlantedTo) : to.toStdString();
        // A missing date limits only the expectation, not the request. "up to a day" sends no
        // from, so it is right only as long as the log holds nothing older than March 2001.
        const auto since = from.isEmpty() ? std::string(kPlantedFrom) : from.toStdString();
        std::map<std::string, int> perEmployee;
        std::set<std::string> actions;
        int expected = 0;
        for (int i = 1; i <= kPlanted; ++i) {
            const auto entry = planted(i);
            // The recorded actor is not searched here, though plainAnswer does search it. A new
            // row must avoid a text found in "Recorded Name": "record" alone would match entry 7
            // by its actor, which this count of details and actions would miss.
            const bool fits = (employee.isEmpty() || entry.employee == employee.toStdString()) &&
                              (category.isEmpty() || category == QLatin1String("all") ||
                               entry.category == category.toStdString()) &&
                              entry.day >= since && entry.day <= upTo &&
                              (q.isEmpty() || QString::fromStdString(entry.detail + " " + entry.action)
                                                  .contains(q, Qt::CaseInsensitive));
            if (!fits) continue;
            // Gathered before the action filter, in the same order of steps as in plainAnswer.
            actions.insert(entry.action);
            if (!action.isEmpty() && entry.action != action.toStdString()) continue;
            ++expected;
            ++perEmployee[entry.employee];
        }
        // Any row without dates and without a text ends here and is held to an empty result, so a
        // new row of that kind must be one that matches nothing in the whole log.
        if (from.isEmpty() && to.isEmpty() && q.isEmpty()) {
            // Without dates the demo's own entries count too: only the unknown employee is exact.
            const auto answer = activity(values, owner());
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.json["total"].get<int>(), 0);
            QCOMPARE(answer.json["items"].size(), std::size_t(0));
            QCOMPARE(answer.json["employeeTotals"].size(), std::size_t(0));
            return;
        }
        const auto answer = activity(values, owner());
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(answer.json["total"].get<int>(), expected);
        QCOMPARE(int(answer.json["items"].size()), std::min(expected, 100));
        std::map<std::string, int> totals;
        for (const auto& entry : answer.json["employeeTotals"]) totals[entry["id"].get<std::string>()] = entry["count"].get<int>();
        // The maps must have the same keys too, so an employee without a matching entry may not
        // appear with a count of 0.
        QCOMPARE(totals, perEmployee);
        std::set<std::string> offered;
        for (const auto& key : answer.json["actionTypes"]) offered.insert(key.get<std::string>());
        QCOMPARE(offered, actions);
        // "~" sorts after every digit, so the first timestamp always passes.
        std::string previous = "~";
        for (const auto& item : answer.json["items"]) {
            const auto at = item["created_at"].get<std::string>();
            // Equal times are allowed, since planted entries share moments; how those are ordered
            // is left to sameAsAPlainReading.
            QVERIFY2(at <= previous, "newest first");
            previous = at;
            QVERIFY(QDateTime::fromString(QString::fromStdString(at), Qt::ISODateWithMs).isValid());
            // The time has to be marked as UTC, as text order equals time order only when all
            // entries use the same zone.
            QVERIFY(at.ends_with('Z'));
            if (!action.isEmpty()) QCOMPARE(item["action"].get<std::string>(), action.toStdString());
            if (!category.isEmpty() && category != QLatin1String("all"))
                QCOMPARE(item["category"].get<std::string>(), category.toStdString());
            // The employee's present name, not the one recorded.
            const auto name = item["employee"].get<std::string>();
            QVERIFY2(name == "Farhan Qureshi" || name == "Pooja Rathod", name.c_str());
            QVERIFY(item.contains("id") && item.contains("record_name"));
        }
    }

    void pagesOfAHundred()
    {
        const std::map<QString, QString> month{{QStringLiteral("from"), QString::fromLatin1(kPlantedFrom)},
                                               {QStringLiteral("to"), QString::fromLatin1(kPlantedTo)}};
        std::set<std::string> seen;
        // 250 entries fill two pages and half of a third. Page 3 is past the end and must answer
        // 200 with no items, not an error.
        for (const auto& [page, size] : {std::pair{0, 100}, {1, 100}, {2, 50}, {3, 0}}) {
            auto values = month;
            values[QStringLiteral("page")] = QString::number(page);
            const auto answer = activity(values, owner());
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.json["total"].get<int>(), kPlanted);
            QCOMPARE(int(answer.json["items"].size()), size);
            // The totals are of the whole result on every page.
            int counted = 0;
            for (const auto& entry : answer.json["employeeTotals"]) counted += entry["count"].get<int>();
            QCOMPARE(counted, kPlanted);
            for (const auto& item : answer.json["items"]) seen.insert(item["id"].get<std::string>());
        }
        // 250 different ids over all pages means that no entry was repeated on two pages or
        // skipped between them, also among entries of the same moment.
        QCOMPARE(int(seen.size()), kPlanted);
    }

    // Each answer equals the plain reading of the stored rows, key for key and in the same order.
    void sameAsAPlainReading_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("page");
        QTest::newRow("everything") << "" << "" << "" << "" << "" << "" << 0;
        QTest::newRow("everything, page 3") << "" << "" << "" << "" << "" << "" << 3;
        QTest::newRow("past the last page") << "" << "" << "" << "" << "" << "" << 999;
        QTest::newRow("one employee") << "user-staff" << "" << "" << "" << "" << "" << 1;
        // user-gone has 130 planted entries, so page 1 holds the last 30.
        QTest::newRow("one who left") << "user-gone" << "" << "" << "" << "" << "" << 1;
        QTest::newRow("one action") << "" << "followup.logged" << "" << "" << "" << "" << 0;
        QTest::newRow("one category") << "" << "" << "customers" << "" << "" << "" << 2;
        QTest::newRow("a month") << "" << "" << "" << "" << "2001-04-01" << "2001-04-30" << 0;
        // The seven entries planted on this day all carry the time 10:02, so their order rests on
        // seq alone.
        QTest::newRow("one day") << "" << "" << "" << "" << "2001-04-03" << "2001-04-03" << 0;
        QTest::newRow("from a day on") << "" << "" << "" << "" << "2001-03-09" << "" << 1;
        QTest::newRow("up to a day") << "" << "" << "" << "" << "" << "2001-03-02" << 0;
        QTest::newRow("a text") << "" << "" << "" << "tiruppur" << "" << "" << 0;
        QTest::newRow("a text, page 1") << "" << "" << "" << "Record" << "" << "" << 1;
        // Finds the 99 entries recorded under the older of the two names, although the employee
        // totals show the newer one.
        QTest::newRow("a recorded name") << "" << "" << "" << "sanjay old" << "" << "" << 0;
        QTest::newRow("a phone label") << "" << "" << "" << "mobile" << "2001-04-01" << "2001-04-30" << 0;
        QTest::newRow("an action's text") << "" << "" << "" << "contacts_imp" << "" << "" << 0;
        // The plain reading finds a text of any length, so searches of two characters and of one
        // must not be refused or come back with less.
        QTest::newRow("two characters") << "" << "" << "" << "kn" << "" << "" << 0;
        // 62 planted entries contain a 9: 43 in March and 19 in April. They fit on page 0, so page
        // 1 has no items while the totals still cover all 62.
        QTest::newRow("one character") << "" << "" << "" << "9" << "2001-03-01" << "2001-04-30" << 1;
        QTest::newRow("a text nowhere") << "" << "" << "" << "no such words" << "" << "" << 0;
        QTest::newRow("employee and category and days")
            << "user-staff" << "" << "customers" << "" << "2001-03-03" << "2001-03-06" << 0;
        // Of the 32 imports, numbers 36, 72 and 108 have an empty detail, so 29 contain the text.
        QTest::newRow("action and text") << "" << "crm.contacts_imported" << "" << "knits" << "" << "" << 0;
        QTest::newRow("everything at once")
            << "user-gone" << "followup.logged" << "customers" << "tiruppur" << "2001-04-02" << "2001-04-15" << 0;
        QTest::newRow("an action outside the category") << "" << "quote.created" << "catalogue" << "" << "" << "" << 0;
        QTest::newRow("an unknown employee") << "user-nobody" << "" << "" << "" << "" << "" << 0;
    }

    void sameAsAPlainReading()
    {
        QFETCH(QString, employee);
        QFETCH(QString, action);
        QFETCH(QString, category);
        QFETCH(QString, q);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, page);
        const Filters filters{employee, action, category, q, from, to, page};
        // Two empty answers would agree with each other, so a mistyped filter could pass unseen;
        // the check below guards against that. It looks at actionTypes because items are also
        // empty past the last page.
        const auto expected = answersAsThePlainReading(filters);
        // Only the rows meant to find nothing find nothing.
        QVERIFY(!expected["actionTypes"].empty() || employee == QLatin1String("user-nobody") ||
                q == QLatin1String("no such words"));
    }

    void refusesBadFilters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown category") << "category" << "stock" << "Choose an activity category from the list.";
        QTest::newRow("date in another form") << "from" << "01-03-2001"
                                              << "Write the dates as yyyy-mm-dd, for example 2026-04-01.";
        // The form is right but February has no 30th day, so checking the pattern alone would not
        // be enough.
        QTest::newRow("no such day") << "to" << "2001-02-30" << "Write the dates as yyyy-mm-dd, for example 2026-04-01.";
        // One character over the limit; refusesDaysOutOfOrder checks that exactly 100 are
        // accepted.
        QTest::newRow("search of 101") << "q" << QString(101, QLatin1Char('s')) << "Keep the search to 100 characters.";
        const QString control = "Type the search again: it holds a control character (such as NUL) or bytes that are not text.";
        // QChar(0) is added separately because a NUL written inside the literal is easily lost
        // when a string is read up to its first NUL.
        QTest::newRow("search with a NUL") << "q" << QStringLiteral("\"zari\"AR(a") + QChar(0) + QStringLiteral("b)") << control;
        QTest::newRow("short search with a NUL") << "q" << QStringLiteral("z") + QChar(0) << control;
        QTest::newRow("search with an escape") << "q" << QStringLiteral("zari\x1b[2J") << control;
        // %FF and %FE cannot occur in valid UTF-8, and query() passes the escapes on unchanged.
        QTest::newRow("search of bytes that are not text") << "q" << QStringLiteral("zari%FF%FE") << control;
        QTest::newRow("page as words") << "page" << "two" << "The page must be a whole number from 0.";
        // The first number past the limit. A page below it but beyond the result, such as 999 in
        // sameAsAPlainReading, is answered with no items.
        QTest::newRow("page past the last") << "page" << "100000" << "Ask for a page from 0 to 99,999.";
        QTest::newRow("employee with markup") << "employee" << "<b>" << "Choose an employee from the list.";
        QTest::newRow("action of 101") << "action" << QString(101, QLatin1Char('a')) << "Choose an action type from the list.";
    }

    void refusesBadFilters()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, error);
        // One filter is sent at a time, so the message can only be about that one.
        const auto answer = activity({{key, value}}, owner());
        QCOMPARE(answer.status, 400);
        QCOMPARE(QString::fromStdString(answer.error()), error);
    }

    void refusesDaysOutOfOrder()
    {
        // Each day is valid on its own; only their order is wrong.
        const auto answer = activity({{QStringLiteral("from"), QStringLiteral("2001-03-05")},
                                      {QStringLiteral("to"), QStringLiteral("2001-03-04")}},
                                     owner());
        QCOMPARE(answer.status, 400);
        QCOMPARE(QString::fromStdString(answer.error()),
                 QStringLiteral("The first day comes after the last one: choose a first day on or before the last."));
        const auto search = QString(100, QLatin1Char('s'));
        // 104 characters are typed but 100 remain without the blanks, so the limit must be applied
        // after trimming.
        QCOMPARE(activity({{QStringLiteral("q"), QStringLiteral("  ") + search + QStringLiteral("  ")}}, owner()).status, 200);
    }

    // The search is for the text as typed: the index's own query syntax means nothing in it.
    void searchesTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("total");
        // Read as a query, the quoted word could match entry 7. Read as text, the whole string
        // occurs nowhere.
        QTest::newRow("a phrase in quotes") << "\"zari\" OR NEAR(a b)" << 0;
        // An unclosed quote would be a syntax error in a query language, so this row depends on
        // the check for status 200 as much as on the total.
        QTest::newRow("a lone quote") << "Zari \"" << 0;
        // As a prefix search this would find "Weaves"; the text itself contains no star.
        QTest::newRow("a star") << "Weav*" << 0;
        // Starts inside one word and ends inside the next, so matching whole words or the
        // beginnings of words would not find it.
        QTest::newRow("part of a word, any case") << "ARI WEA" << 1;
        QTest::newRow("two characters") << "zA" << 1;
    }

    void searchesTheTextAsTyped()
    {
        QFETCH(QString, q);
        QFETCH(int, total);
        const auto answer = activity({{QStringLiteral("q"), q},
                                      {QStringLiteral("from"), QString::fromLatin1(kPlantedFrom)},
                                      {QStringLiteral("to"), QString::fromLatin1(kPlantedTo)}},
                                     owner());
        QVERIFY2(answer.status == 200, answer.body.constData());
        QCOMPARE(answer.json["total"].get<int>(), total);
    }

    // A data root from before: its entries get their categories and today's keys, and are found by text.
    void olderDataRootsAreBroughtUpToDate()
    {
        // Declared before both services, so it is destroyed after them and the files stay in place
        // while a service uses them.
        QTemporaryDir root;
        auto options = StandInService::withPasswords(QString::fromLatin1(StandInTeam::kOwnerPassword),
                                                     QString::fromLatin1(StandInTeam::kStaffPassword));
        options.dataRoot = root.path();
        {
            // The first start creates the database. The inner block ends this service before the
            // SQL below changes the tables it was using.
            StandInService first(options);
            QVERIFY2(first.started(), qPrintable(first.failure()));
        }
        // Takes away the text table, its triggers and the audit_log mark, then adds two entries
        // without a category and under the keys crm.customer_added and order.accepted. The
        // triggers go before the table, so the inserts do not fire one that refers to a missing
        // table.
        QVERIFY(runSql(root.path(),
                       "DROP TRIGGER audit_text_added; DROP TRIGGER audit_text_removed; DROP TRIGGER audit_text_changed;"
                       "DROP TABLE audit_text; DELETE FROM meta WHERE key = 'audit_log';"
                       "INSERT INTO audit(workspace_id, user_id, actor, action, detail, created_at) VALUES "
                       "('ws-kesarbagh', 'user-staff', 'Farhan Qureshi', 'crm.customer_added', 'Old Root Traders', "
                       "'2001-05-05T10:00:00.000Z'), ('ws-kesarbagh', 'user-staff', 'Farhan Qureshi', "
                       "'order.accepted', 'SO-0042', '2001-05-05T11:00:00.000Z');"));
        // Starts on the same data root, so it meets the database as the SQL left it.
        StandInService again(options);
        QVERIFY2(again.started(), qPrintable(again.failure()));
        const auto owner = signInAt(again.apiBase(), QStringLiteral("harish"),
                                    QString::fromLatin1(StandInTeam::kOwnerPassword))
                               .sessionCookie();
        const auto answer =
            sendRequest(again.apiBase() + QStringLiteral("/employee-activity?from=2001-05-05&to=2001-05-05"), "GET", {}, owner);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json["total"].get<int>(), 2);
        // Newest first, so item 0 is the entry of 11:00, whose order.accepted must now read
        // order_form.accepted; the entry of 10:00 follows as lead.created.
        QCOMPARE(answer.json["items"][0]["action"], Json("order_form.accepted"));
        QCOMPARE(answer.json["items"][0]["category"], Json("quotes_orders"));
        QCOMPARE(answer.json["items"][1]["action"], Json("lead.created"));
        QCOMPARE(answer.json["items"][1]["category"], Json("customers"));
        // Searches the whole log for a piece of "Old Root Traders" in another case. The entry was
        // inserted while the text table was gone, so it is found only if the second start took it
        // into the search.
        const auto found = sendRequest(again.apiBase() + QStringLiteral("/employee-activity?q=root%20trad"), "GET", {}, owner);
        QCOMPARE(found.json["total"].get<int>(), 1);
    }

    // Not a _data table: each write builds on the demo's records and the steps run in order.
    void everyFamilyLogsItsWrites()
    {
        struct Step
        {
            const char* action;
            const char* category;
            // Kept as a function so that the request is sent when the loop reaches the step, not
            // while the table is built; the steps change the same workspace in turn.
            std::function<HttpAnswer()> write;
        };
        const auto post = [this](const char* path, const Json& body) {
            return m_team->post(QString::fromLatin1(path), body, owner());
        };
        const auto put = [this](const char* path, const Json& body) {
            return m_team->send(QString::fromLatin1(path), "PUT", body, owner());
        };
        // Also used after the loop, where sending the same requestId again must count as a repeat.
        const Json lead{{"company", "Activity Sarees"}, {"contact", "Kiran Shah"}, {"phone", "9812345678"},
                        {"valuePaise", 150000}, {"stage", "New enquiry"}, {"source", "WhatsApp"},
                        {"language", "English"}, {"followUp", nullptr}, {"requestId", "act-lead-1"}};
        // Sent unchanged to both the preview and the approval, since the token of the preview
        // belongs to this selection.
        const Json selection{{"customerId", "cus-0004"}, {"productIds", {"itm-0008"}}, {"fields", {"name"}}};
        const std::vector<Step> steps{
            {"lead.created", "customers", [&] { return post("/leads", lead); }},
            {"followup.logged", "customers",
             [&] { return post("/leads/cus-0004/activities", Json{{"note", "Asked for the Diwali rates"}}); }},
            {"customer.category_created", "customers",
             [&] { return post("/customer-profile/categories", Json{{"name", "Bandhani"}}); }},
            {"product.created", "catalogue",
             [&] {
                 return post("/products", Json{{"name", "Printed Rayon Kurti"}, {"sku", "ACT-RAYON-7"}, {"category", "Kurtis"},
                                               {"unit", "piece"}, {"minQty", 1}, {"pricePaise", 45000}, {"taxBps", 500}});
             }},
            {"catalogue.item_archived", "catalogue",
             [&] { return post("/catalogue/items/archive", Json{{"ids", {"itm-0020"}}, {"archived", true}}); }},
            {"catalogue.photo_publication_settings_updated", "tally",
             [&] { return put("/catalogue/photo-publications/itm-0002/settings", Json{{"automatic", false}}); }},
            {"catalogue.share_approved", "sharing",
             [&] {
                 // The approval needs the token from this preview. If the preview gives none, an
                 // empty token is sent, and the step is expected to fail on the approval's status.
                 const auto reviewed = post("/catalogue/sharing/preview", selection);
                 return post("/catalogue/sharing/approve",
                             Json{{"selection", selection},
                                  {"reviewToken", reviewed.json.value("reviewToken", std::string())},
                                  {"approved", true},
                                  {"purpose", "manual"}});
             }},
            {"quote.created", "quotes_orders",
             [&] {
                 return post("/quotes", Json{{"requestId", "act-quote-1"}, {"leadId", "cus-0016"}, {"validUntil", "2027-01-31"},
                                             {"lines", {{{"productId", "itm-0002"}, {"quantity", 10}}}}});
             }},
            {"order_form.created", "quotes_orders",
             [&] {
                 return post("/order-forms",
                             Json{{"id", "ord-act-1"}, {"mutationId", "mut-act-1"}, {"expectedVersion", 0},
                                  {"form",
                                   {{"leadId", "cus-0003"}, {"orderDate", "2026-12-30"}, {"deliveryDate", nullptr},
                                    {"discountBps", 0}, {"overrideStockBlock", false}, {"status", "Draft"},
                                    {"lines",
                                     {{{"productId", "itm-0002"}, {"entryMode", "unit"}, {"boxes", 1}, {"piecesPerBox", 1},
                                       {"quantity", 4.0}, {"unit", "piece"}, {"rateBasis", "piece"}}}}}}});
             }},
            {"order_form.settings_updated", "quotes_orders",
             [&] {
                 return put("/order-forms/settings",
                            Json{{"defaultEntryMode", "unit"}, {"defaultPdfLayout", "detailed"},
                                 {"defaultRateSource", "catalogue"}, {"numberPrefix", "KTH"}, {"defaultTerms", "Net 30"},
                                 {"jurisdictionNote", "Subject to Surat Jurisdiction"}});
             }},
            {"sale_book.created", "quotes_orders",
             [&] {
                 return post("/sale-books",
                             Json{{"id", "sb-act-1"}, {"mutationId", "mut-sb-act-1"},
                                  {"form",
                                   {{"leadId", "cus-0004"}, {"tallyVoucherType", "Sales"}, {"discountBps", 0},
                                    {"lines", {{{"productId", "itm-0003"}, {"quantity", 3}, {"ratePaise", 9900}}}}}}});
             }},
            {"quarn.field_saved", "quarn",
             [&] {
                 return post("/quarn/custom-fields",
                             Json{{"key", "lr_number"}, {"label", "LR number"}, {"target", "customer"}, {"type", "text"},
                                  {"defaultValue", ""}, {"required", false}, {"showInPdf", false}, {"sortOrder", 100}});
             }},
            {"team.member_created", "team",
             [&] {
                 return post("/team", Json{{"name", "Sunil Patel"}, {"email", "sunil@kesarbagh.example"},
                                           {"password", "Sunil-staff-2026"}});
             }},
            {"workspace.exported", "workspace", [&] { return m_team->get(QStringLiteral("/export"), owner()); }},
            {"whatsapp.paused", "whatsapp", [&] { return post("/whatsapp/pause", Json::object()); }},
        };
        for (const auto& step : steps) {
            const auto answer = step.write();
            QVERIFY2(answer.status >= 200 && answer.status < 300, (std::string(step.action) + ": " + answer.body.toStdString()).c_str());
            // Read directly after the write, so the step's own entry must be the latest in the
            // log. The export is held to this as well, although it is a GET.
            const auto entry = newest();
            QCOMPARE(QString::fromStdString(entry.value("action", std::string())), QString::fromLatin1(step.action));
            QCOMPARE(QString::fromStdString(entry.value("category", std::string())), QString::fromLatin1(step.category));
            QCOMPARE(entry.value("employee", std::string()), std::string("Harish Mehta"));
        }

        // A repeat of a write and a refused write add nothing.
        const auto before = newest();
        // The loop has already created this lead, so the same requestId is answered with 200 and
        // no second entry.
        QCOMPARE(post("/leads", lead).status, 200);
        auto nameless = lead;
        nameless["company"] = "";
        // A requestId of its own makes sure the request is refused for its empty company name and
        // not answered as a repeat.
        nameless["requestId"] = "act-lead-2";
        QCOMPARE(post("/leads", nameless).status, 400);
        QCOMPARE(m_team->send(QStringLiteral("/leads/cus-0004"), "DELETE", nullptr, m_farhan).status, 403);
        // One comparison covers the three requests above: an entry from any of them would now be
        // the newest.
        QCOMPARE(newest()["id"], before["id"]);
    }

    // Entries changed or removed behind the service still count as they now are.
    void countsFollowChangedEntries()
    {
        // Moves the first three entries of user-gone to another action and day, gives the last one
        // another category, and deletes five more. OFFSET 1 skips the entry that was just
        // recategorised, so it remains to be found, and 125 of the 130 are left.
        QVERIFY(runSql(m_team->service().dataRoot(),
                       "UPDATE audit SET action = 'lead.updated', created_at = '2001-04-25T09:00:00.000Z' "
                       "WHERE seq IN (SELECT seq FROM audit WHERE user_id = 'user-gone' ORDER BY seq LIMIT 3);"
                       "UPDATE audit SET category = 'workspace' WHERE seq = (SELECT max(seq) FROM audit "
                       "WHERE user_id = 'user-gone');"
                       "DELETE FROM audit WHERE seq IN (SELECT seq FROM audit WHERE user_id = 'user-gone' "
                       "ORDER BY seq DESC LIMIT 5 OFFSET 1);"));
        // The sets cover each kind of change: the deletions under user-gone, entries lost from
        // customers, one gained in workspace, and the three moved to 2001-04-25.
        for (const auto& filters : {Filters{QStringLiteral("user-gone")}, Filters{{}, {}, QStringLiteral("customers")},
                                    Filters{{}, {}, QStringLiteral("workspace"), {}, QStringLiteral("2001-04-01")},
                                    Filters{{}, QStringLiteral("lead.updated"), {}, {}, QStringLiteral("2001-04-25"),
                                            QStringLiteral("2001-04-25")}}) {
            answersAsThePlainReading(filters);
            // A failed comparison inside answersAsThePlainReading returns only from its lambda, so
            // without this check the loop would go on with the next filters.
            if (QTest::currentTestFailed()) return;
        }
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestServiceEmployeeActivity)
#include "test_service_employee_activity.moc"
