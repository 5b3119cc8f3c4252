// The employee activity page offscreen against a scripted service: what it shows with filters,
// day headers and employee cards, the empty and the error state, at a wide and a narrow window;
// and that its controls drive the state.
#include "crm_tools/employee_activity/activity_entry_list.h"
#include "crm_tools/employee_activity/employee_activity.h"
#include "kit/kit_date.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/kit_pager.h"
#include "shell/workspace.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"
#include "test_employee_activity_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts back in UTC from the moment of the call, so the fixture's entries keep their age relative
// to whatever day the test runs; 0 gives the present moment.
QString hoursAgo(int hours)
{
    return QDateTime::currentDateTimeUtc().addSecs(-3600 * hours).toString(Qt::ISODate);
}

// A believable page: today's and earlier entries of three teammates.
Json busyDay()
{
    // 143 equals the sum of the employee counts set further down (61 + 47 + 34 + 1). Only six
    // entries are listed, and filteredPage still expects "Page 1 of 2", so change this number and
    // the counts together.
    Json answer = logAnswer(143);
    // The columns are action, category, employee, record_name, item_count and phone_label, in the
    // order the loop reads them. An entry added or removed here also changes the row count and the
    // last card index that the tests check.
    const char* entries[][6] = {
        {"lead.created", "customers", "Ravi Kumar", "Shree Balaji Fabrics, Surat", "", ""},
        {"catalogue.bulk_edited", "catalogue", "Pooja Sharma", "", "12", ""},
        {"catalogue.share_prepared", "sharing", "Ravi Kumar", "Ludhiana Woollens", "8", "Work"},
        {"order_form.created", "quotes_orders", "Imran Qureshi", "SO-0142 · Tiruppur Knits", "", ""},
        {"team.access_updated", "team", "Asha Mehta", "Pooja Sharma", "", ""},
        {"gst.einvoice_sent", "billing", "Pooja Sharma", "", "", ""},
    };
    answer["items"] = Json::array();
    int hours = 0;
    int n = 0;
    for (const auto& entry : entries) {
        Json item = Json::object();
        item["id"] = QStringLiteral("e%1").arg(++n).toStdString();
        item["created_at"] = hoursAgo(hours).toStdString();
        // The six entries are 0, 9, 18, 27, 36 and 45 hours old, newest first. The span exceeds a
        // full day, so the list crosses at least one date change at whatever hour the test runs.
        hours += 9;
        item["action"] = entry[0];
        item["category"] = entry[1];
        item["employee"] = entry[2];
        // The dereference tests the first character, so a blank column leaves its key out of the
        // item instead of sending a blank value. For the count it also keeps std::stoi from
        // throwing on text without a number.
        if (*entry[3]) item["record_name"] = entry[3];
        if (*entry[4]) item["item_count"] = std::stoi(entry[4]);
        if (*entry[5]) item["phone_label"] = entry[5];
        answer["items"].push_back(item);
    }
    // The ids here are what the tests filter by: filteredPage stores u2 and controlsDriveTheState
    // clicks the card of u3. An item carries only the employee's name, so these totals are where
    // this answer ties a name to its id.
    answer["employeeTotals"] = jsonLiteral("[{'id':'u2','name':'Ravi Kumar','count':61},{'id':'u3','name':'Pooja Sharma',"
                                           "'count':47},{'id':'u4','name':'Imran Qureshi','count':34},{'id':'u1','name':"
                                           "'Asha Mehta','count':1}]");
    return answer;
}

// Searches all descendants for the first one that has both this type and this object name. The
// result is null if either differs, so the names used in the tests must stay in step with the
// page's.
template <typename T>
T* named(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

// Each test scripts the service's answer with open() first, then builds the page, waits until its
// state stops loading, and only then reads widgets or clicks. The scripted answer stays the same
// whatever filters are sent, so filtering is checked through the controls, the state and the
// request targets, not through fewer rows.
class TestEmployeeActivityScreen : public ActivityLogFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // The window owns the page, so the returned pointer is good until the next openPage or
    // cleanup. Call open() before this, because the page is built on the fixture's context.
    EmployeeActivity* openPage(int width)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 900);
        auto* page = new EmployeeActivity(context(), m_window.get());
        // The window has no layout, so the page would not follow its width by itself; without this
        // line the narrow and wide rows would not differ.
        page->resize(m_window->size());
        m_window->show();
        return page;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Intervals of a day keep timed polls out of a run, so the requests a test sees are the
        // ones its own steps cause.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    void cleanup()
    {
        // The window goes first because its page was built on the workspace's context. QtTest runs
        // this after a failed test too, where the macros return early.
        m_window.reset();
        closeWorkspace();
    }

    // These rows also serve the empty, error and shell tests, and the width becomes part of each
    // screenshot's name.
    void filteredPage_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }
    void filteredPage()
    {
        QFETCH(int, width);
        open(busyDay());
        // Stored before the page exists, so the page has to start from these filters. The action
        // is deliberately one that none of the six entries carries.
        storeFilters("{'employee':'u2','action':'lead.merged','category':'customers','q':'Surat'}");
        EmployeeActivity* page = openPage(width);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        QTRY_VERIFY(!named<QWidget>(*page, "activity-progress")->isVisible());
        QCOMPARE(named<QLineEdit>(*page, "activity-search-edit")->text(), QStringLiteral("Surat"));
        QVERIFY(named<QToolButton>(*page, "activity-search-clear")->isVisible());
        QVERIFY(named<QPushButton>(*page, "activity-category-customers")->isChecked());
        QVERIFY(!named<QPushButton>(*page, "activity-category-all")->isChecked());
        // The stored key the answer does not list is what the choice shows.
        QCOMPARE(named<Dropdown>(*page, "activity-action")->value().value_or(QString()), QStringLiteral("Lead · Merged"));
        // The dropdown's value is the shown label, not the id: the stored u2 must have been
        // resolved to a name through the answer.
        QCOMPARE(named<Dropdown>(*page, "activity-employee")->value().value_or(QString()), QStringLiteral("Ravi Kumar"));
        QVERIFY(named<QPushButton>(*page, "activity-clear-filters")->isVisible());
        // The count is needed because the loop alone would pass with no card chosen at all;
        // exactly one, and only that of u2, may be.
        int chosen = 0;
        for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("activity-employee-card")))
            if (card->property("chosen").toBool()) {
                ++chosen;
                QCOMPARE(card->property("employee").toString(), QStringLiteral("u2"));
            }
        QCOMPARE(chosen, 1);
        auto* entries = named<ActivityEntryList>(*page, "activity-entries");
        QCOMPARE(entries->rows().size(), size_t(6));
        QCOMPARE(entries->rows()[0].dayHeader, QStringLiteral("Today"));
        // The first row is the entry of age zero. Its title joins the employee's name with the
        // readable label for lead.created.
        QCOMPARE(entries->shownTitle(0), QStringLiteral("Ravi Kumar · Added customer"));
        // Cards stand apart, a header between them when the day changes.
        QVERIFY(entries->cardRect(1).top() > entries->cardRect(0).bottom());
        // Index 5 is the sixth and last card, so the widget must be tall enough to hold the whole
        // list without cutting it off.
        QVERIFY(entries->height() >= entries->cardRect(5).bottom());
        QCOMPARE(named<QLabel>(*page, "activity-page")->text(), QStringLiteral("Page 1 of 2"));
        saveShot(*m_window, QStringLiteral("employee-activity-filtered-%1").arg(width));
    }

    void emptyPage_data() { filteredPage_data(); }
    void emptyPage()
    {
        QFETCH(int, width);
        open(jsonLiteral("{'items':[],'employeeTotals':[],'employees':[],'total':0}"));
        EmployeeActivity* page = openPage(width);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        QTRY_VERIFY(named<QWidget>(*page, "activity-empty")->isVisible());
        QVERIFY(!named<QWidget>(*page, "activity-entries")->isVisible());
        QVERIFY(!named<QWidget>(*page, "activity-employee-cards")->isVisible());
        QVERIFY(!named<QPushButton>(*page, "activity-clear-filters")->isVisible());
        // A total of zero still counts as one page, never "Page 1 of 0", and with nowhere to go
        // both pager buttons are disabled.
        QCOMPARE(named<QLabel>(*page, "activity-page")->text(), QStringLiteral("Page 1 of 1"));
        QVERIFY(!named<QPushButton>(*page, "activity-previous")->isEnabled());
        QVERIFY(!named<QPushButton>(*page, "activity-next")->isEnabled());
        saveShot(*m_window, QStringLiteral("employee-activity-empty-%1").arg(width));
    }

    void errorPage_data() { filteredPage_data(); }
    void errorPage()
    {
        QFETCH(int, width);
        open(busyDay());
        EmployeeActivity* page = openPage(width);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        // The route changes only after the first load has finished, so there are entries on the
        // page to keep when the refresh is refused. The body's error text must reach the label
        // word for word.
        m_routes->answer(kLog, 403, "{\"error\":\"Only the business owner can view employee activity.\"}");
        QTest::mouseClick(named<QPushButton>(*page, "activity-refresh"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(named<QLabel>(*page, "activity-error")->isVisible(), kPatienceMs);
        QCOMPARE(named<QLabel>(*page, "activity-error")->text(), QStringLiteral("Only the business owner can view employee activity."));
        // The last entries stay.
        QCOMPARE(named<ActivityEntryList>(*page, "activity-entries")->rows().size(), size_t(6));
        saveShot(*m_window, QStringLiteral("employee-activity-error-%1").arg(width));
    }

    // In the shell the page is the whole section: its own title, no header above it.
    void inTheShell_data() { filteredPage_data(); }
    void inTheShell()
    {
        QFETCH(int, width);
        open(busyDay());
        WorkspaceState::Hooks hooks;
        // A coroutine that finishes at once gives the shell a hook it can call and await without
        // anything happening.
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        // A local object, so the shell and its page are destroyed when the test returns, before
        // cleanup closes the fixture's workspace.
        Workspace shell(*m_api, snapshotFor("owner"), hooks);
        shell.resize(width, 860);
        shell.show();
        shell.state().go(kEmployeeActivitySection);
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<EmployeeActivity*>() != nullptr, kPatienceMs);
        auto* page = shell.findChild<EmployeeActivity*>();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading() && page->isVisible(), kPatienceMs);
        int titles = 0;
        // The size limit of 23 pixels separates a heading from any smaller label with the same
        // text, so only a second heading would raise the count.
        for (QLabel* label : shell.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Employee activity") && label->font().pixelSize() >= 23) ++titles;
        QCOMPARE(titles, 1);
        // Waits until the shell has come to rest, so that the picture does not catch it halfway
        // through a change.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), kPatienceMs);
        saveShot(shell, QStringLiteral("employee-activity-shell-%1").arg(width));
    }

    // A tap on a card filters by that employee; a tap on the filtered card lets it go; the
    // controls are held while a load runs.
    void controlsDriveTheState()
    {
        open(busyDay());
        EmployeeActivity* page = openPage(1400);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        // Looks the card up afresh on every call, so no card pointer is held across a load.
        const auto cardOf = [&](const char* id) -> QWidget* {
            for (QWidget* card : page->findChildren<QWidget*>(QStringLiteral("activity-employee-card")))
                if (card->property("employee").toString() == QLatin1String(id)) return card;
            return nullptr;
        };
        QVERIFY(cardOf("u3"));
        QTest::mouseClick(cardOf("u3"), Qt::LeftButton);
        // Checked without retrying: the click must set the filter at once, while the load it
        // starts may still be running.
        QCOMPARE(page->state().employeeFilter(), QStringLiteral("u3"));
        // Fails only if the chip is enabled while a load is running. A load that has already
        // finished satisfies the second half, so the check does not depend on timing.
        QVERIFY(!named<QPushButton>(*page, "activity-category-tally")->isEnabled() || !page->state().loading());
        // Each step waits here before the next click, since a click on a control that is held
        // during a load would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        QTRY_VERIFY(cardOf("u3") && cardOf("u3")->property("chosen").toBool());
        QTest::mouseClick(cardOf("u3"), Qt::LeftButton);
        QCOMPARE(page->state().employeeFilter(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        // A chip chooses its category.
        QTest::mouseClick(named<QPushButton>(*page, "activity-category-tally"), Qt::LeftButton);
        QCOMPARE(page->state().category(), QStringLiteral("tally"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        QVERIFY(logTargets().last().contains("category=tally"));
        // The action choice sets the key of the chosen label.
        QComboBox* actions = named<Dropdown>(*page, "activity-action")->comboBox();
        const int at = actions->findText(QStringLiteral("Prepared catalogue share"));
        // findText gives -1 for a label that is not listed, and the first position is not accepted
        // either.
        QVERIFY(at > 0);
        actions->setCurrentIndex(at);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand to stand for the pick.
        emit actions->activated(at);
        QCOMPARE(page->state().actionFilter(), QStringLiteral("catalogue.share_prepared"));
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        // The search's clear button loads at once.
        auto* search = named<QLineEdit>(*page, "activity-search-edit");
        QTest::keyClicks(search, "Surat");
        // Typing alone leaves the search waiting. The clear button must end that wait within the
        // click itself, which is why neither check retries.
        QVERIFY(page->state().searchPending());
        QTest::mouseClick(named<QToolButton>(*page, "activity-search-clear"), Qt::LeftButton);
        QVERIFY(!page->state().searchPending());
        QCOMPARE(search->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kPatienceMs);
        // "Clear filters" lets everything go.
        QTest::mouseClick(named<QPushButton>(*page, "activity-clear-filters"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading() && !page->state().hasActiveFilters(), kPatienceMs);
        // The exact match proves that no filter parameter is left in the request. Pages count from
        // 0 here, while the label on the page counts from 1.
        QCOMPARE(logTargets().last(), QByteArray("/api/employee-activity?page=0"));
    }
};

QTEST_MAIN(TestEmployeeActivityScreen)
#include "test_employee_activity_screen.moc"
