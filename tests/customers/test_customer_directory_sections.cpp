// The Customers and Follow-ups sections as the shell builds them: the directory page of each,
// the Customers page continuing where it was when it is opened again while Follow-ups starts
// afresh, the snapshot's customers behind an answer without a list, and a bulk delete that tells
// the shell and has it refresh.
#include "api/record_reader.h"
#include "customers/customer_directory_view.h"
#include "customers/customers_sections.h"
#include "kit/kit_dialog.h"
#include "kit/kit_panel.h"
#include "support/event_turns.h"
#include "support/test_overview_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace fixture;

namespace {

// Compared with routeOf(request), so it holds the path alone, without the query.
const QString kDirectory = QStringLiteral("/customer-directory");

// The ids run on from page * 100, so page 1 would start at d100. The total is given apart from the
// row count, which lets 100 rows belong to a directory of 250.
Json directoryPage(int page, int count, int total)
{
    Json items = Json::array();
    for (int i = page * 100; i < page * 100 + count; ++i)
        items.push_back({{"id", "d" + std::to_string(i)}, {"company", "Dealer " + std::to_string(i)}, {"stage", "Qualified"}});
    return {{"items", items}, {"total", total}};
}

// Walks the whole request log and keeps the last match, so a later directory request replaces an
// earlier one. The result is empty when the directory was not asked for.
QString lastQuery(ScriptableServer& server)
{
    QString query;
    for (const ReceivedRequest& request : server.requests())
        if (routeOf(request) == kDirectory) query = QString::fromUtf8(request.target).section(QLatin1Char('?'), 1);
    return query;
}

// Gives null for a missing page as well as for a page without the view, so a caller can test one
// pointer.
CustomerDirectoryView* directoryIn(QWidget* page)
{
    return page ? page->findChild<CustomerDirectoryView*>() : nullptr;
}

}  // namespace

class TestCustomerDirectorySections : public QObject
{
    Q_OBJECT

private:
    // The page is made without a parent, so the returned pointer owns it. Tests create their
    // Scripted before the page; locals go in reverse order, so the page is destroyed while the
    // service it talks to still exists. It has to be shown, because isVisible() is false for
    // children of a hidden window.
    std::unique_ptr<QWidget> open(Scripted& ws, SectionId id)
    {
        const Section* section = findSection(id);
        if (!section || !section->page) return nullptr;
        std::unique_ptr<QWidget> page(section->page(ws.context(id), nullptr));
        page->resize(1400, 900);
        page->show();
        return page;
    }

private slots:
    void initTestCase()
    {
        prepareWidgets();
    }

    void customersContinueWhereTheyWere()
    {
        Scripted ws;
        // A total of 250 makes three pages of 100, so nextPage() has somewhere to go. The same
        // rows answer whatever page is asked for, which is why the test reads the page number and
        // the query.
        ws.answerJson(kDirectory, directoryPage(0, 100, 250));
        {
            auto page = open(ws, kCustomersSection);
            CustomerDirectoryView* view = directoryIn(page.get());
            QVERIFY(view);
            QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
            QCOMPARE(view->findChild<QLabel*>("directory-title")->text(), QStringLiteral("Customers"));
            view->state().nextPage();
            QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
            QCOMPARE(lastQuery(ws.server()), QStringLiteral("q&sort=name_asc&stage=All&page=1"));
        }
        // The inner scope has destroyed the first page by now, so page 1 can only come from what
        // was kept outside the widget.
        auto again = open(ws, kCustomersSection);
        QTRY_VERIFY_WITH_TIMEOUT(!directoryIn(again.get())->state().loading(), kPatienceMs);
        QCOMPARE(directoryIn(again.get())->state().page(), 1);
        QCOMPARE(lastQuery(ws.server()), QStringLiteral("q&sort=name_asc&stage=All&page=1"));

        // Follow-ups keep nothing across openings: always the first page.
        {
            auto followUps = open(ws, kFollowUpsSection);
            CustomerDirectoryView* view = directoryIn(followUps.get());
            QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
            QCOMPARE(view->findChild<QLabel*>("directory-title")->text(), QStringLiteral("Follow-ups"));
            view->state().nextPage();
            QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
        }
        auto followUps = open(ws, kFollowUpsSection);
        QTRY_VERIFY_WITH_TIMEOUT(!directoryIn(followUps.get())->state().loading(), kPatienceMs);
        QCOMPARE(lastQuery(ws.server()), QStringLiteral("q&sort=followup_asc&stage=All&followup=Due&page=0"));
    }

    void snapshotCustomersStandInForAnAnswerWithoutAList()
    {
        Scripted ws;
        // The answer says 0 customers and has no items. The 7 expected below therefore comes from
        // the snapshot, and the error stays visible beside those rows.
        ws.answerJson(kDirectory, Json{{"total", 0}});
        auto page = open(ws, kCustomersSection);
        CustomerDirectoryView* view = directoryIn(page.get());
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
        QVERIFY(view->state().error());
        QCOMPARE(view->state().total(), 7);
        QCOMPARE(textAt(view->state().items().front(), "company"), QStringLiteral("Anand Stores"));
        QVERIFY(view->findChild<QWidget*>("directory-error")->isVisible());
    }

    void bulkDeleteTellsTheShell()
    {
        Scripted ws;
        ws.answerJson(kDirectory, directoryPage(0, 5, 5));
        ws.answerJson(QStringLiteral("/leads/bulk-delete"), Json{{"ok", true}});
        auto page = open(ws, kCustomersSection);
        CustomerDirectoryView* view = directoryIn(page.get());
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading(), kPatienceMs);
        deliverPosted();
        view->findChildren<QCheckBox*>("customer-tick")[1]->click();
        // The spy and the count start after the first load, so they measure the deletion alone.
        QSignalSpy changes(&ws.api(), &SalesApi::workspaceChanges);
        const int bootstraps = ws.requestsTo(QStringLiteral("/bootstrap"));
        view->findChild<QPushButton*>("directory-delete")->click();
        DialogFrame* question = nullptr;
        // The assignment sits inside the awaited condition, so the lookup repeats until the dialog
        // exists and leaves the pointer ready for use.
        QTRY_VERIFY_WITH_TIMEOUT((question = page->findChild<DialogFrame*>("directory-delete-question")) != nullptr,
                                 kPatienceMs);
        question->findChild<QPushButton*>("delete-confirm")->click();
        // Once the refresh has reached the service the change must already have been announced, so
        // the next line checks it without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(ws.requestsTo(QStringLiteral("/bootstrap")), bootstraps + 1, kPatienceMs);
        QCOMPARE(changes.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().loading() && view->state().selectedIds().isEmpty(), kPatienceMs);
    }
};

QTEST_MAIN(TestCustomerDirectorySections)
#include "test_customer_directory_sections.moc"
