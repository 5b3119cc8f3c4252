// The employee activity log's state against a scripted service: the query with its stored
// filters, the action labels, day keys and times, what an entry shows, the pager, loads answered
// out of order, and a stored action key the answer does not list.
#include "test_employee_activity_support.h"

#include <QTimeZone>
#include <QtTest>

namespace {

// The stamp is read as a fixed moment and then shown in `zone`, so the calendar day can differ
// from the one written. "2026-12-31T19:00:00Z" in Asia/Kolkata, five and a half hours ahead, is
// 00:30 on 1 January 2027.
QDateTime at(const char* zone, const char* stamp)
{
    return QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODate).toTimeZone(QTimeZone(zone));
}

// Unlike at(), nothing is converted here: date and time are what a clock on the wall in `zone`
// shows.
QDateTime local(const char* zone, QDate date, QTime time)
{
    return QDateTime(date, time, QTimeZone(zone));
}

} // namespace

// Most tests follow one path: open() scripts the service and builds the workspace, storeFilters()
// may save filters, and only then is a state made on context(), so that it finds them. After
// start() a test waits until loading() is false and looks at the state or at the targets the
// service received. The state is a local of the test, so it is gone before cleanup() ends the
// workspace it was built on.
class TestEmployeeActivityState : public ActivityLogFixture
{
    Q_OBJECT

private slots:
    // Both poll intervals become a day, so no periodic poll comes due in the middle of a test.
    void initTestCase() { WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24)); }
    // Runs after each data row as well as after each plain test, so every row starts with its own
    // service, data folder and stored filters.
    void cleanup() { closeWorkspace(); }

    // The query names the filters in one order, form-encoded, and always the page.
    void queryOrderAndEncoding_data()
    {
        // An empty `stored` means nothing is saved before the state starts. `kept` is what the
        // filter store must hold after the load.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("none") << QByteArray() << QByteArray("/api/employee-activity?page=0") << QByteArray("{}");
        // A search of blanks and the category "all" filter nothing, so neither may reach the
        // query, and neither stays in the store.
        QTest::newRow("all category") << QByteArray("{'category':'all','q':'   '}") << QByteArray("/api/employee-activity?page=0")
                                      << QByteArray("{}");
        // The keys are stored in another order than they must be sent in: employee, action,
        // category, q, from, to, then page. In the form encoding a space becomes "+", "&" becomes
        // %26 and "/" becomes %2F. Unescaped, the "&" in the search would end the q parameter
        // early.
        QTest::newRow("every filter")
            << QByteArray("{'to':'2026-12-31','from':'2026-12-01','q':'  Shah & Sons/Surat ','category':'quotes_orders',"
                          "'action':'order_form.created','employee':'u 2'}")
            << QByteArray("/api/employee-activity?employee=u+2&action=order_form.created&category=quotes_orders"
                          "&q=Shah+%26+Sons%2FSurat&from=2026-12-01&to=2026-12-31&page=0")
            << QByteArray("{'employee':'u 2','action':'order_form.created','category':'quotes_orders','q':'Shah & Sons/Surat',"
                          "'from':'2026-12-01','to':'2026-12-31'}");
        // The search goes out as percent-encoded UTF-8: three code points of three bytes each make
        // the nine escapes.
        QTest::newRow("hindi search") << QByteArray("{'q':'रवि'}")
                                      << QByteArray("/api/employee-activity?q=%E0%A4%B0%E0%A4%B5%E0%A4%BF&page=0")
                                      << QByteArray("{'q':'रवि'}");
        // One end of the date range stands alone; the missing "from" leaves no empty parameter
        // behind.
        QTest::newRow("only through") << QByteArray("{'to':'2026-12-31'}") << QByteArray("/api/employee-activity?to=2026-12-31&page=0")
                                      << QByteArray("{'to':'2026-12-31'}");
    }
    void queryOrderAndEncoding()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, kept);
        open();
        if (!stored.isEmpty()) storeFilters(stored.constData());
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(logTargets().last(), target);
        // Stored again in the same order, without a blank search or "all".
        QCOMPARE(m_api->filters().get(QStringLiteral("employee_activity")).dump(), jsonLiteral(kept.constData()).dump());
    }

    // Stored values come back tolerantly: an unknown category is all, dates only as texts.
    void restoreFilters_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        // In both date columns "-" stands for a date that is not set, which keeps it apart from a
        // date that is an empty text.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("active");
        QTest::newRow("empty") << QByteArray("{}") << "" << "" << "all" << "" << "-" << "-" << false;
        QTest::newRow("all kept") << QByteArray("{'employee':'u2','action':'lead.created','category':'tally','q':'Surat',"
                                                "'from':'2026-12-01','to':'2026-12-31'}")
                                  << "u2" << "lead.created" << "tally" << "Surat" << "2026-12-01" << "2026-12-31" << true;
        // An unknown category does not count as an active filter either, since it has already
        // become "all".
        QTest::newRow("bad category") << QByteArray("{'category':'orders'}") << "" << "" << "all" << "" << "-" << "-" << false;
        QTest::newRow("category not text") << QByteArray("{'category':7}") << "" << "" << "all" << "" << "-" << "-" << false;
        // An empty text is no date: it must come back as unset, not as a set but empty value.
        QTest::newRow("empty dates") << QByteArray("{'from':'','to':''}") << "" << "" << "all" << "" << "-" << "-" << false;
        // Numbers and booleans are dropped for dates, while the next row shows a number for the
        // employee being turned into text.
        QTest::newRow("dates not text") << QByteArray("{'from':20261201,'to':true}") << "" << "" << "all" << "" << "-" << "-"
                                        << false;
        QTest::newRow("numbers as text") << QByteArray("{'employee':42,'action':'team.password_reset'}") << "42"
                                         << "team.password_reset" << "all" << "" << "-" << "-" << true;
        // Restoring keeps the blanks around the search as they were stored. They are trimmed only
        // on the way to the query, as the "every filter" row of queryOrderAndEncoding shows.
        QTest::newRow("padded search") << QByteArray("{'q':' Surat '}") << "" << "" << "all" << " Surat " << "-" << "-" << true;
    }
    void restoreFilters()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, employee);
        QFETCH(QString, action);
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, active);
        open();
        storeFilters(stored.constData());
        EmployeeActivityState state(context());
        // Called directly instead of through start(), so the test reads the restored fields
        // without waiting for a load.
        state.restoreFilters();
        QCOMPARE(state.employeeFilter(), employee);
        QCOMPARE(state.actionFilter(), action);
        QCOMPARE(state.category(), category);
        QCOMPARE(state.searchText(), search);
        // An unset date reads as "-" here, matching the marker in the data rows.
        QCOMPARE(state.fromDate().value_or(QStringLiteral("-")), from);
        QCOMPARE(state.toDate().value_or(QStringLiteral("-")), to);
        QCOMPARE(state.hasActiveFilters(), active);
    }

    // Two kinds of label are covered. The first five rows have a wording of their own that could
    // not be built from the key. The others are built: the key is split at dots, each piece at
    // underscores, empty parts are dropped, first letters are raised, words are joined by a space
    // and pieces by " · ".
    void humanActionLabel_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("customer added") << "lead.created" << "Added customer";
        QTest::newRow("duplicate") << "lead.duplicate_blocked" << "Blocked duplicate customer entry";
        QTest::newRow("archive") << "catalogue.item_archived" << "Moved article(s) to Archive";
        QTest::newRow("whatsapp") << "catalogue.whatsapp_confirmed_by_user" << "Confirmed WhatsApp catalogue share";
        QTest::newRow("quarn import") << "quarn.imported" << "Imported Quarn configuration";
        QTest::newRow("built") << "order_form.deleted" << "Order Form · Deleted";
        // Split at the dots this gives "", "order__form", "", "deleted_" and "". Without the empty
        // parts "Order Form" and "Deleted" remain, with no stray separator or double space.
        QTest::newRow("empty pieces") << ".order__form..deleted_." << "Order Form · Deleted";
        // Only the first letter of a word changes, so "eInvoice" becomes "EInvoice" and keeps its
        // inner capital.
        QTest::newRow("case kept") << "gst.eInvoice_sent" << "Gst · EInvoice Sent";
        QTest::newRow("one word") << "export" << "Export";
        QTest::newRow("nothing") << "" << "";
        // With every piece empty the label is empty too, not a lone separator.
        QTest::newRow("only dots") << "._." << "";
    }
    void humanActionLabel()
    {
        QFETCH(QString, key);
        QFETCH(QString, label);
        // The leading :: is needed: inside this class the plain name means the test slot, which
        // hides the free function.
        QCOMPARE(::humanActionLabel(key), label);
    }

    void categoriesAndIcons()
    {
        // The count is pinned, so adding or removing a category fails here until the number is
        // changed with it.
        QCOMPARE(kActivityCategories.size(), 11);
        QCOMPARE(activityCategoryLabel(QStringLiteral("quotes_orders")), QStringLiteral("Quotes & Orders"));
        QCOMPARE(activityCategoryLabel(QStringLiteral("team")), QStringLiteral("Staff Control"));
        QCOMPARE(categoryIcon(QStringLiteral("customers")), QStringLiteral("people"));
        QCOMPARE(categoryIcon(QStringLiteral("quarn")), QStringLiteral("puzzle"));
        // "billing" and an empty category both get the history icon, so an entry without a
        // category still has a picture.
        QCOMPARE(categoryIcon(QStringLiteral("billing")), QStringLiteral("history"));
        QCOMPARE(categoryIcon(QString()), QStringLiteral("history"));
    }

    // Calendar days of the shown zone decide, not the hours between two midnights: a day the
    // clocks go forward is 23 hours long, one they go back 25.
    void formatDateKey_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("key");
        const char* kolkata = "Asia/Kolkata";
        const char* newYork = "America/New_York";
        const QDate newYear(2027, 1, 1);
        // Nearly 24 hours lie between the two moments, yet they share a date.
        QTest::newRow("same day") << local(kolkata, newYear, QTime(0, 1)) << local(kolkata, newYear, QTime(23, 59)) << "Today";
        // Only six minutes apart, but midnight lies between them, so this is already "Yesterday".
        QTest::newRow("yesterday 23:59") << local(kolkata, newYear.addDays(-1), QTime(23, 59))
                                         << local(kolkata, newYear, QTime(0, 5)) << "Yesterday";
        // The gap is 24 hours and 6 minutes. Counting whole 24-hour spans would give one day and
        // "Yesterday"; the dates, 30 December and 1 January, are two apart, so the key is the date
        // itself.
        QTest::newRow("two days") << local(kolkata, newYear.addDays(-2), QTime(23, 59)) << local(kolkata, newYear, QTime(0, 5))
                                  << "2026-12-30";
        // A moment nine hours after `now` on the same date is still "Today"; the sign of the gap
        // does not matter within a day.
        QTest::newRow("later today") << local(kolkata, newYear, QTime(18, 0)) << local(kolkata, newYear, QTime(9, 0)) << "Today";
        // 19:00 UTC on 31 December is 00:30 on 1 January in Kolkata. Judged by its UTC date this
        // entry would wrongly fall under "Yesterday".
        QTest::newRow("utc moment, local day") << at(kolkata, "2026-12-31T19:00:00Z") << local(kolkata, newYear, QTime(9, 0))
                                               << "Today";
        // Clocks go forward at 2:00 on 14 March 2027 in New York: that day has 23 hours.
        QTest::newRow("yesterday, a short day") << local(newYork, QDate(2027, 3, 14), QTime(15, 0))
                                                << local(newYork, QDate(2027, 3, 15), QTime(10, 0)) << "Yesterday";
        // The midnights of 13 and 15 March are 47 hours apart, so whole 24-hour spans would count
        // one day where the calendar has two.
        QTest::newRow("two days over a short day") << local(newYork, QDate(2027, 3, 13), QTime(8, 0))
                                                   << local(newYork, QDate(2027, 3, 15), QTime(10, 0)) << "2027-03-13";
        // And back at 2:00 on 7 November 2027.
        QTest::newRow("yesterday over a long night") << local(newYork, QDate(2027, 11, 6), QTime(23, 30))
                                                     << local(newYork, QDate(2027, 11, 7), QTime(0, 30)) << "Yesterday";
        // There is no word for tomorrow: a date after today is written out like an older one.
        QTest::newRow("future day") << local(kolkata, newYear.addDays(1), QTime(9, 0)) << local(kolkata, newYear, QTime(9, 0))
                                    << "2027-01-02";
    }
    void formatDateKey()
    {
        QFETCH(QDateTime, when);
        QFETCH(QDateTime, now);
        QFETCH(QString, key);
        // A zone the machine's time zone data does not know gives an invalid zone; the row then
        // stops here instead of failing on a puzzling label.
        QVERIFY(now.timeZone().isValid());
        QCOMPARE(EmployeeActivityState::formatDateKey(when, now), key);
    }

    void formatTime_data()
    {
        // The rows sit at the turns of a 12-hour clock. Hours 0 and 12 are both written as 12,
        // with AM and PM telling them apart, hours have no leading zero and minutes keep theirs:
        // 9:05 AM, 11:09 PM.
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << QTime(0, 0) << "12:00 AM";
        QTest::newRow("morning") << QTime(9, 5) << "9:05 AM";
        QTest::newRow("before noon") << QTime(11, 59) << "11:59 AM";
        QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
        QTest::newRow("after noon") << QTime(12, 30) << "12:30 PM";
        QTest::newRow("evening") << QTime(23, 9) << "11:09 PM";
    }
    void formatTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(EmployeeActivityState::formatTime(local("Asia/Kolkata", QDate(2027, 1, 1), time)), text);
    }

    // Entries in the answer's order, a day header where the day changes, the subtitle's facts.
    void rowsOfAPage()
    {
        // Two entries join the three of logAnswer(). The first has a time that cannot be read and
        // a blank record name.
        Json answer = logAnswer();
        answer["items"].push_back(jsonLiteral("{'id':'a4','created_at':'yesterday','employee':'Asha Mehta','action':'gst.filed',"
                                              "'category':'billing','item_count':1,'record_name':'   '}"));
        // This stamp carries its own offset rather than Z; 10:00 at +05:30 is 29 December in
        // Kolkata too, so it opens a third day.
        answer["items"].push_back(jsonLiteral("{'id':'a5','created_at':'2026-12-29T10:00:00+05:30','employee':'Ravi Kumar',"
                                              "'action':'lead.updated','category':'customers'}"));
        // The changed answer has to be in place before start(), which sends the first request for
        // it.
        open(answer);
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // The test hands in `now`, so "Today" does not depend on the machine's clock. The expected
        // times are in Kolkata as well: 05:30 UTC shows as 11:00 AM, 04:00 as 9:30 AM and 12:15 as
        // 5:45 PM.
        const auto rows = state.rows(local("Asia/Kolkata", QDate(2026, 12, 31), QTime(20, 0)));
        QCOMPARE(rows.size(), size_t(5));
        QCOMPARE(rows[0].dayHeader, QStringLiteral("Today"));
        QCOMPARE(rows[0].title, QStringLiteral("Ravi Kumar · Added customer"));
        // The record name is stored with a blank on either side and must be shown without them.
        QCOMPARE(rows[0].subtitle, QStringLiteral("Shree Balaji Fabrics, Surat · 11:00 AM"));
        QCOMPARE(rows[0].icon, QStringLiteral("people"));
        // Same day as the entry above it, so the header stays empty.
        QCOMPARE(rows[1].dayHeader, QString());
        // This entry has a count and no record name, so its subtitle starts with the count.
        QCOMPARE(rows[1].subtitle, QStringLiteral("12 items · 9:30 AM"));
        QCOMPARE(rows[2].dayHeader, QStringLiteral("Yesterday"));
        // A phone label adds "Work number" between the record name and the time.
        QCOMPARE(rows[2].subtitle, QStringLiteral("Ludhiana Woollens · Work number · 5:45 PM"));
        // A moment that does not read: no header of its own, no time; one item is one item.
        QCOMPARE(rows[3].dayHeader, QString());
        QCOMPARE(rows[3].title, QStringLiteral("Asha Mehta · Gst · Filed"));
        // The blank record name counts as missing, so only the count is left, in the singular and
        // without a trailing separator.
        QCOMPARE(rows[3].subtitle, QStringLiteral("1 item"));
        QCOMPARE(rows[3].icon, QStringLiteral("history"));
        QCOMPARE(rows[4].dayHeader, QStringLiteral("2026-12-29"));
    }

    void employeeChoicesAndCards()
    {
        open();
        // "u9" appears neither in the answer's employee list nor in its totals.
        storeFilters("{'employee':'u9'}");
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // The totals' name replaces the list's under the same id; the first order stays; a
        // filtered id nobody names is a choice of its own.
        const std::vector<ActivityChoice> expected{{"", "All employees"}, {"u1", "Asha Mehta"}, {"u2", "Ravi Kumar"},
                                                   {"u3", "Pooja Sharma"}, {"u9", "u9"}};
        QVERIFY(state.employeeChoices() == expected);
        // Choosing another employee replaces "u9"; the filter holds one id at a time.
        state.toggleEmployee(QStringLiteral("u2"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // The "&" after the id is there because page always follows, and it keeps the check from
        // matching a longer id such as "u20".
        QVERIFY(logTargets().last().contains("employee=u2&"));
        // The card of the filtered employee lets the filter go.
        state.toggleEmployee(QStringLiteral("u2"));
        // The filter is gone as soon as the call returns, before the answer to the new request is
        // in.
        QCOMPARE(state.employeeFilter(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(logTargets().last(), QByteArray("/api/employee-activity?page=0"));
    }

    // A stored action key that the answer does not list still filters, and the choice says so
    // instead of "All actions".
    void storedActionKeyIsAChoice()
    {
        open();
        storeFilters("{'action':'lead.merged'}");
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY(logTargets().last().contains("action=lead.merged"));
        QVERIFY(state.hasActiveFilters());
        const auto choices = state.actionChoices();
        // Five choices: the one for all actions, the three the answer lists, and the stored key.
        QCOMPARE(choices.size(), size_t(5));
        // Index 0 is the choice for all actions, so the answer's first key comes at 1.
        QCOMPARE(choices[1], (ActivityChoice{"lead.created", "Added customer"}));
        // The stored key goes to the end, with a label built from its parts as it has no wording
        // of its own.
        QCOMPARE(choices.back(), (ActivityChoice{"lead.merged", "Lead · Merged"}));
        // A listed key is not added twice.
        state.setActionFilter(QStringLiteral("lead.created"));
        // Read before the new answer arrives, so these four come from the earlier one: all actions
        // and three listed keys. "lead.merged" left the list when it stopped being the filter.
        QCOMPARE(state.actionChoices().size(), size_t(4));
        // Lets the load begun by setActionFilter() finish before the state goes out of scope.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
    }

    // A page holds 100 entries and the page count is rounded up: 100 matches fit on one page, 101
    // need two, 200000 make 2000. No matches still count as one page, so the text never says "of
    // 0".
    void pageCount_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<bool>("next");
        QTest::newRow("none") << 0 << "Page 1 of 1" << false;
        QTest::newRow("one") << 1 << "Page 1 of 1" << false;
        QTest::newRow("a full page") << 100 << "Page 1 of 1" << false;
        QTest::newRow("one more") << 101 << "Page 1 of 2" << true;
        QTest::newRow("many") << 200000 << "Page 1 of 2000" << true;
    }
    void pageCount()
    {
        QFETCH(int, total);
        QFETCH(QString, pageText);
        QFETCH(bool, next);
        // The answer carries the same three entries whatever the total, so the pager can only be
        // working from `total`.
        open(logAnswer(total));
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(state.pageText(), pageText);
        QVERIFY(!state.canGoPrevious());
        QCOMPARE(state.canGoNext(), next);
        QCOMPARE(state.footerText(), QString::number(total) + " recorded actions · Manual WhatsApp preparation does not confirm delivery.");
        // Rows with a single page end here; the rest need a second page to go to.
        if (!next) return;
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // The query counts pages from 0 and the text from 1, so page=1 is shown as "Page 2".
        QVERIFY(logTargets().last().endsWith("page=1"));
        QVERIFY(state.pageText().startsWith("Page 2 of "));
        QVERIFY(state.canGoPrevious());
        // A filter goes back to the first page.
        state.setCategory(QStringLiteral("catalogue"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(logTargets().last(), QByteArray("/api/employee-activity?category=catalogue&page=0"));
    }

    // Two loads overlap (a date chosen while the first still runs): the older answer, arriving
    // last, neither replaces the newer one nor shows its failure nor ends the loading early.
    void overlappingLoadsKeepTheNewest_data()
    {
        QTest::addColumn<int>("staleStatus");
        QTest::newRow("older answer succeeds") << 200;
        QTest::newRow("older answer fails") << 500;
    }
    void overlappingLoadsKeepTheNewest()
    {
        QFETCH(int, staleStatus);
        open();
        // The older answer differs from the newer in both ways checked below: total 7 against 3,
        // and no entries against three. Whichever part leaked through would show.
        Json older = logAnswer(7);
        older["items"] = Json::array();
        ScriptedAnswer stale = staleStatus == 200 ? ScriptedAnswer::json(200, bodyOf(older))
                                                  : ScriptedAnswer::json(staleStatus, "{\"error\":\"Activity log unavailable\"}");
        // A held answer lets the request arrive but keeps the reply back until release() is called
        // for it.
        stale.held = true;
        // The order matters: open() sends a request of its own, so the answer is queued after it
        // and before load(), the request it is meant for.
        m_routes->server().queue(stale);
        EmployeeActivityState state(context());
        // The count before the load is also the index of the held request, as release() counts
        // from 0.
        const int heldAt = m_routes->server().count();
        // track() starts the load without waiting for it, which leaves the test free to begin a
        // second one.
        auto first = track(state.load());
        QVERIFY(m_routes->server().waitForRequests(heldAt + 1));
        // Choosing a date starts the second load, which gets the route's ordinary answer with a
        // total of 3.
        state.setFromDate(QStringLiteral("2026-12-01"));
        // Loading ends with the newest load, although the first is still held at this point.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(state.total(), 3);
        m_routes->server().release(heldAt);
        // The first load has to finish before the checks below; otherwise they could pass merely
        // because its late answer had not been handled yet.
        QTRY_VERIFY_WITH_TIMEOUT(first->done, kPatienceMs);
        QCOMPARE(state.total(), 3);
        QCOMPARE(state.items().size(), size_t(3));
        QVERIFY(!state.error().has_value());
        QVERIFY(!state.loading());
    }

    void failureKeepsEntries()
    {
        open();
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // Replaces the route's answer only now, after a good load, so there are entries that a
        // failure could wipe out.
        m_routes->answer(kLog, 403, "{\"error\":\"Only the business owner can view employee activity.\"}");
        settle(state.load());
        QCOMPARE(state.error().value_or(QString()), QStringLiteral("Only the business owner can view employee activity."));
        QCOMPARE(state.items().size(), size_t(3));
        // Status 200 with a list instead of an object also counts as a failed load and must set an
        // error.
        m_routes->answer(kLog, 200, "[]");
        settle(state.load());
        QVERIFY(state.error().has_value());
        // One good answer is enough to clear the error left by the two failures.
        m_routes->answer(kLog, 200, bodyOf(logAnswer()));
        settle(state.load());
        QVERIFY(!state.error().has_value());
    }

    void clearFiltersForgetsThem()
    {
        open();
        storeFilters("{'employee':'u2','category':'sharing','q':'Tiruppur','from':'2026-12-01'}");
        EmployeeActivityState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY(state.hasActiveFilters());
        // settle() waits for the whole task, including the reload without filters, so the last
        // target can be read straight away.
        settle(state.clearFilters());
        QVERIFY(!state.hasActiveFilters());
        QCOMPARE(state.category(), QStringLiteral("all"));
        QCOMPARE(logTargets().last(), QByteArray("/api/employee-activity?page=0"));
        // The stored entry is emptied as well; otherwise the next state would restore the filters
        // just cleared.
        QVERIFY(m_api->filters().get(QStringLiteral("employee_activity")).empty());
        // The search waits for its pause, then asks for the first page.
        const int before = int(logTargets().size());
        state.setSearchText(QStringLiteral("Surat"));
        QVERIFY(state.searchPending());
        QCOMPARE(int(logTargets().size()), before);
        // Both conditions are needed: loading() is still false during the pause, so alone it would
        // end the wait before the request was sent. Exactly one more request may follow.
        QTRY_VERIFY_WITH_TIMEOUT(logTargets().size() == before + 1 && !state.loading(), kPatienceMs);
        QCOMPARE(logTargets().last(), QByteArray("/api/employee-activity?q=Surat&page=0"));
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this source file
// rather than in a header.
QTEST_MAIN(TestEmployeeActivityState)
#include "test_employee_activity_state.moc"
