// The Sale book list's state against the stand-in's demo workspace: the demo's vouchers page by
// page, a deletion that gives the stock back, and a voucher queued for Tally once however often
// it is sent.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "sale_books/sale_book_module_state.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"

#include <QSet>
#include <QtTest>

namespace {

// Upper limit in milliseconds for a single wait, one minute. The waits on a condition end as soon
// as it holds, so only a failing one takes the full time.
constexpr int kPatienceMs = 60000;

} // namespace

// Each test gets its own data root, signed-in demo and workspace from init(), so a voucher deleted
// or staged in one test does not change the counts another starts from. The tests drive
// SaleBookModuleState as the page would, then ask the service directly through call() and
// stockOf() to confirm that the change was made there and not only in the list's state.
class TestSaleBookListStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    // Declared after the data root and before the workspace, so that even without cleanup() the
    // members are destroyed in reverse: workspace, demo, root.
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<WorkspaceState> m_workspace;

    [[nodiscard]] SectionContext context() const { return sectionContextFor(*m_workspace, kSaleBookSection); }

    // Waits for the answer and returns its body. A failed call gives a null Json and loses the
    // status, so a test that needs the status code calls the api itself.
    [[nodiscard]] Json call(const QString& path, const QString& method = QStringLiteral("GET"), std::optional<Json> body = {})
    {
        const auto answer = settle(m_demo->api().call(path, method, std::move(body)), kPatienceMs);
        return answer.ok() ? *answer.value : Json();
    }

    // The article's stock balance as the order screens read it.
    [[nodiscard]] double stockOf(const QString& articleId)
    {
        Json body = Json::object();
        body["ids"] = Json::array({articleId.toStdString()});
        const Json answer = call(QStringLiteral("/order-forms/articles"), QStringLiteral("POST"), body);
        const std::vector<Json> items = records(answer, "items");
        // A missing article or balance gives -1e9, a figure no real stock has. Two failed reads
        // cannot pass for a restored stock either: with a quantity of 3, -1e9 is compared with
        // -1e9 + 3.
        return items.empty() ? -1e9 : numberAt(valueAt(items.front(), "stock"), "balance").value_or(-1e9);
    }

    [[nodiscard]] std::unique_ptr<SaleBookModuleState> started()
    {
        auto state = std::make_unique<SaleBookModuleState>(context());
        state->start();
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // load that never ends is reported as null and each test checks for it.
        if (!spinUntil([&] { return !state->loading(); }, kPatienceMs)) return nullptr;
        return state;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // With a day between polls, no background poll reloads data or moves a count in the middle
        // of a test. It is set before init() builds the first workspace.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        const auto data = settle(m_demo->api().bootstrap(true), kPatienceMs);
        QVERIFY(data.ok());
        m_workspace = std::make_unique<WorkspaceState>(m_demo->api(), *data.value, WorkspaceState::Hooks{});
    }
    void cleanup()
    {
        // The workspace is ended before the api it was built on goes away. It is still null when
        // init() stopped at one of its checks.
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        m_demo.reset();
        m_root.reset();
    }

    // The demo lists more than a page; the second page holds other vouchers, every one in a
    // state the row knows, and the books come from the simulated company.
    void demoListPages()
    {
        auto state = started();
        QVERIFY(state);
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QVERIFY(!state->items().empty());
        // Without a second page the comparison of pages below would have nothing to compare.
        QVERIFY(state->canGoNext());
        QVERIFY(state->total() > qint64(state->items().size()));
        QTRY_VERIFY_WITH_TIMEOUT(!state->saleBooks().empty(), kPatienceMs);
        QVERIFY(!state->companyName().isEmpty());
        QSet<QString> firstPage;
        for (const Json& item : state->items()) firstPage << idOf(item);
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // Pages count from 0, so 1 is the second page.
        QCOMPARE(state->page(), 1);
        QVERIFY(!state->items().empty());
        QSet<QString> states;
        for (const Json& item : state->items()) {
            QVERIFY2(!firstPage.contains(idOf(item)), qPrintable(idOf(item)));
            states << saleBookSyncStatus(item);
        }
        for (const QString& status : states) QVERIFY2(kSaleBookSyncStatuses.contains(status), qPrintable(status));
        // A filter by Tally state lists only vouchers in it.
        state->setSyncStatusFilter(QStringLiteral("staged"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // The list stood on page 1; a changed filter starts again at the first page.
        QCOMPARE(state->page(), 0);
        for (const Json& item : state->items()) QCOMPARE(saleBookSyncStatus(item), QStringLiteral("staged"));
    }

    // Deleting a voucher puts its quantities back into stock and takes it off the list.
    void deletionRestoresStock()
    {
        auto state = started();
        QVERIFY(state);
        // A copy, because the list is loaded again after the deletion and the item is still needed
        // to look for it.
        const Json item = state->items().front();
        const Json full = valueAt(call(QStringLiteral("/sale-books/") + pathSegment(idOf(item))), "voucher");
        const std::vector<Json> lines = records(full, "lines");
        QVERIFY(!lines.empty());
        const QString article = textAt(lines.front(), "productId");
        double quantity = 0;
        // An article can stand on several lines, and the stock gets all of them back: lines of 2
        // and 3 pieces must raise the balance by 5.
        for (const Json& line : lines)
            if (textAt(line, "productId") == article) quantity += numberAt(line, "quantity").value_or(0);
        const double before = stockOf(article);
        const qint64 total = state->total();
        // The number is typed in lower case on purpose: the confirmation must accept it whatever
        // its case.
        settle(state->deleteOne(item, textAt(item, "number").toLower()), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QCOMPARE(state->total(), total - 1);
        for (const Json& listed : state->items()) QVERIFY(idOf(listed) != idOf(item));
        QCOMPARE(stockOf(article), before + quantity);
        const auto gone = settle(m_demo->api().call(QStringLiteral("/sale-books/") + pathSegment(idOf(item))), kPatienceMs);
        QCOMPARE(gone.status(), 404);
    }

    // A voucher sent to Tally twice is staged once: one more pending, not two.
    void syncStagesOnce()
    {
        auto state = started();
        QVERIFY(state);
        // Only vouchers not yet staged are listed, so the one picked is not already part of the
        // pending count.
        state->setSyncStatusFilter(QStringLiteral("local"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QVERIFY(!state->items().empty());
        const Json item = state->items().front();
        const qint64 pending = state->pendingSyncCount();
        settle(state->syncOneToTally(item), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QCOMPARE(state->pendingSyncCount(), pending + 1);
        // Read by id from the service, since a staged voucher no longer belongs in a list filtered
        // to local ones.
        const Json staged = valueAt(call(QStringLiteral("/sale-books/") + pathSegment(idOf(item))), "voucher");
        QCOMPARE(saleBookSyncStatus(staged), QStringLiteral("staged"));
        // The item is the copy taken before the first send and still reads as local, so the repeat
        // has to be recognised from what is already staged. With 4 pending at the start, the count
        // goes to 5 and stays there.
        settle(state->syncOneToTally(item), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QCOMPARE(state->pendingSyncCount(), pending + 1);
    }
};

QTEST_MAIN(TestSaleBookListStandIn)
#include "test_sale_book_list_stand_in.moc"
