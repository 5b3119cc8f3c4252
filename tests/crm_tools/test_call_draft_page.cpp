// The call draft page's own roads: the customer chooser on a page of its own (the directory in
// its chooser configuration, searching for the typed phone), the follow-up picker limited to
// today through three years on, and the keys that go back.
#include "api/sales_api.h"
#include "api/values.h"
#include "crm_tools/call_review/call_draft_view.h"
#include "customers/customer_directory_view.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Drives a CallDraftView inside the fixture's dialog window while m_routes supplies the service's
// answers. Every test calls open() first, because that sets up the window before m_routes, m_api
// and m_window are used, and then works the page through its buttons, keys and state object.
// chooser() hands over the nested chooser page once it shows. Pages appear and go through the
// event loop, so those steps are polled for up to kPatienceMs. cleanup() closes the window after
// each data row.
class TestCallDraftPage : public DialogFixture
{
    Q_OBJECT

    CallDraftView* open(const QString& phone, const QString& followUp = {})
    {
        openDialogWindow({1400, 900}, "{'role':'staff','permissions':{'crm.view':true,'crm.followup':true,'crm.create':true,'crm.edit':true}}");
        m_routes->answer(QStringLiteral("/customer-directory"), 200, jsonBody(jsonLiteral("{'items':[],'total':0}")));
        Json review = jsonLiteral("{'id':'r1','state':'ready','draft':{'summary':'Wants linen','company':'Kaur Knits','contact':'Simran Kaur'}}");
        // The phone goes in as given, blanks included, so that any trimming seen later is the
        // page's own. An empty follow-up leaves its key out of the draft altogether.
        review["draft"]["phone"] = us(phone);
        if (!followUp.isEmpty()) review["draft"]["followUp"] = us(followUp);
        auto* page = new CallDraftView(*m_api, review, m_window.get());
        // The page deletes itself on closing, so a test that closes it must look for it under the
        // window afterwards and not use the old pointer.
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->open();
        return page;
    }

    FullPage* chooser(CallDraftView* page)
    {
        FullPage* found = nullptr;
        // found is assigned afresh on every poll. If no chooser page was made before the time ran
        // out it is still null, and the caller's QVERIFY ends the test.
        spinUntil([&] { return (found = page->findChild<FullPage*>(QStringLiteral("call-draft-chooser"))) && found->isVisible(); },
                  kPatienceMs);
        return found;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup() { closeDialogWindow(); }

    void chooserSearchesForThePhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("search");
        // The blanks around the phone go and the one inside stays.
        QTest::newRow("phone") << " 98140 22110 " << "98140 22110";
        QTest::newRow("no phone") << "" << "";
    }

    void chooserSearchesForThePhone()
    {
        QFETCH(QString, phone);
        QFETCH(QString, search);
        CallDraftView* page = open(phone);
        page->chooseButton()->click();
        FullPage* choosing = chooser(page);
        QVERIFY(choosing);
        QCOMPARE(choosing->title(), QStringLiteral("Choose the customer"));
        auto* directory = choosing->findChild<CustomerDirectoryView*>();
        QVERIFY(directory);
        const CustomerDirectoryParameters& parameters = directory->state().parameters();
        QCOMPARE(directory->state().searchText(), search);
        // As a chooser the directory has its selection, owner and follow-up modes off and no add
        // or import actions. onOpen is set, so opening a customer is what picks one.
        QVERIFY(!parameters.followUpMode && !parameters.selectable && !parameters.isOwner && !parameters.filterKey);
        QVERIFY(!parameters.onAdd && !parameters.onImportContacts && !parameters.onImportTally);
        QVERIFY(parameters.localCustomers.empty());
        QVERIFY(parameters.onOpen);
        // The scripted directory is empty, so there is no row to click. The callback is called
        // directly with a customer, as opening a row would do.
        settle(parameters.onOpen(jsonLiteral("{'id':'c4','company':'Bhatia Woollens','stage':'Lost','updatedAt':'x'}")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<FullPage*>(QStringLiteral("call-draft-chooser")), kPatienceMs);
        QCOMPARE(page->chooseButton()->text(), QStringLiteral("Bhatia Woollens"));
        // A chosen customer brings its own company, so the draft's company field is hidden.
        QVERIFY(!page->field(DraftField::company)->isVisible());
    }

    void backFromTheChooserChangesNothing()
    {
        CallDraftView* page = open(QStringLiteral("98140 22110"));
        page->chooseButton()->click();
        FullPage* choosing = chooser(page);
        QVERIFY(choosing);
        // Alt+Left is sent to the chooser, so the chooser closes and the draft page under it must
        // stay open. The Escape further down goes to the draft page itself.
        QTest::keyClick(choosing, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<FullPage*>(QStringLiteral("call-draft-chooser")), kPatienceMs);
        QVERIFY(!page->state().chosen());
        QCOMPARE(page->chooseButton()->text(), QStringLiteral("Choose existing customer"));
        QVERIFY(page->isVisible());
        QTest::keyClick(page, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<CallDraftView*>(), kPatienceMs);
    }

    void followUpPicker_data()
    {
        // The rows are reckoned from today, so they keep their meaning whatever day the test runs.
        const QDate today = QDate::currentDate();
        QTest::addColumn<QString>("followUp");
        QTest::addColumn<QDate>("start");
        QTest::newRow("within") << dateOnly(today.addDays(30)) << today.addDays(30);
        QTest::newRow("past") << QStringLiteral("2020-05-01") << today;
        // 1096 days is one past the last day offered, today plus 1095 (3 x 365). Like a past date,
        // it makes the calendar start at today.
        QTest::newRow("beyond three years") << dateOnly(today.addDays(1096)) << today;
    }

    void followUpPicker()
    {
        QFETCH(QString, followUp);
        QFETCH(QDate, start);
        const QDate today = QDate::currentDate();
        CallDraftView* page = open(QString(), followUp);
        // The row shows the suggested date even when it lies outside the range that the picker
        // offers.
        QCOMPARE(page->followUpRow()->value().value_or(QString()), followUp);
        QCOMPARE(page->followUpRow()->clearButton()->toolTip(), QStringLiteral("Keep existing date"));
        page->followUpRow()->openPicker();
        // The wait covers the maximum date as well as the calendar, so the reads below see a
        // calendar whose limits are in place.
        QTRY_VERIFY_WITH_TIMEOUT(page->followUpRow()->pickerCalendar() &&
                                     page->followUpRow()->pickerCalendar()->maximumDate() == today.addDays(1095),
                                 kPatienceMs);
        QCalendarWidget* calendar = page->followUpRow()->pickerCalendar();
        QCOMPARE(calendar->minimumDate(), today);
        QCOMPARE(calendar->selectedDate(), start);
        // Cancelling keeps the suggested date, which is sent as it was.
        static_cast<QDialog*>(calendar->parentWidget()->window())->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!page->followUpRow()->pickerCalendar(), kPatienceMs);
        QCOMPARE(qs(stringAt(page->state().applyBody(), "followUp")), followUp);
        page->followUpRow()->clearButton()->click();
        // Clearing takes the key out of the body; it does not send an empty date.
        QVERIFY(!page->state().applyBody().contains("followUp"));
        QCOMPARE(page->followUpRow()->valueLabel()->text(), QStringLiteral("Set follow-up date"));
    }
};

QTEST_MAIN(TestCallDraftPage)
#include "test_call_draft_page.moc"
