// The order report's state against the stand-in's demo workspace: amounts as typed, the row sort,
// filters restored from and saved to the filter store, the request each set of filters sends,
// numbered loads, clearing, the customer filter and the gates of a teammate without rates.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "order_reports/order_reports_sections.h"
#include "order_reports/report/order_report_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/service_answers.h"
#include "support/signed_in_demo.h"

#include <QtTest>

#include <memory>

namespace {

// Drives the order report's state and its customer picker through their setters, as a signed-in
// owner and as a teammate, and compares what comes out: request paths, row order, stored filters
// and load numbers. initTestCase signs both users in once, and the tests share the two workspaces.
// A report test builds a fresh state, changes it, then disposes it and clears the stored entry,
// because a later start would restore whatever is left there. Answers arrive through the event
// loop, so store writes are awaited with settle and loads by polling the loading flag and the load
// number.
constexpr auto kOwnerPassword = "Harish-report-2026";
constexpr auto kStaffPassword = "Farhan-report-2026";
// Upper limit of one polling wait, in milliseconds. A wait ends as soon as its condition holds, so
// the full 30 seconds are spent only when a check is about to fail.
constexpr int kPatienceMs = 30000;

// Builds one report row whose tag survives sorting, so rows with equal values can be told apart. A
// null value leaves the key out altogether: row("totalPaise", nullptr, 7) gives a row that holds
// nothing but its tag.
Json row(const char* key, Json value, int tag)
{
    Json out{{"tag", tag}};
    if (!value.is_null()) out[key] = std::move(value);
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot whose name it carries, and initTestCase and cleanupTestCase run once
// around them all.
class TestOrderReportState : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_root;
    // Source of both users' api objects. The workspaces are built on those, so this has to outlive
    // them.
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<WorkspaceState> m_workspace, m_mateWorkspace;
    // Handed out by m_demo->signInAs and not deleted here. It is null until initTestCase has
    // signed the teammate in, and not to be used once m_demo is reset.
    SalesApi* m_mate = nullptr;

    // Opens the report on the order forms section of the workspace passed in, so one helper serves
    // the owner and the teammate. A test that needs stored filters or orders calls restoreFilters
    // or start itself.
    std::unique_ptr<OrderReportViewState> report(WorkspaceState& workspace)
    {
        return std::make_unique<OrderReportViewState>(SectionContext(workspace, kOrderFormsSection));
    }
    // Looks at the running load alone and says nothing about a reload still waiting for the typing
    // pause; such waits check the load number as well.
    static bool settled(const OrderReportViewState& state) { return !state.loading(); }

private slots:
    void initTestCase()
    {
        // A failed check in this slot keeps Qt Test from running the test functions, so they may
        // take the pointers filled below as valid.
        QVERIFY(m_root.isValid());
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        // The workspace is made from the /bootstrap answer fetched with the same user's api, so
        // the sign-in has to come first. The teammate's workspace below follows the same order.
        m_workspace = std::make_unique<WorkspaceState>(m_demo->api(), answerOf(m_demo->api(), QStringLiteral("/bootstrap")),
                                                       WorkspaceState::Hooks{});
        m_mate = m_demo->signInAs(QStringLiteral("farhan@kesarbagh.example"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(m_mate, qPrintable(m_demo->failure()));
        m_mateWorkspace = std::make_unique<WorkspaceState>(*m_mate, answerOf(*m_mate, QStringLiteral("/bootstrap")),
                                                           WorkspaceState::Hooks{});
        // teammateWithoutRates rests on this: with the right granted, its checks on amounts would
        // be testing another case.
        QVERIFY(!m_mate->can(QStringLiteral("catalogue.rates"), false));
    }

    // Releases in reverse order of building: the workspaces stand on api objects that come from
    // m_demo, so m_demo goes last. Resetting a pointer that was never filled does nothing, which
    // covers a setup that stopped halfway.
    void cleanupTestCase()
    {
        m_mateWorkspace.reset();
        m_workspace.reset();
        m_demo.reset();
    }

    // Amounts are typed in rupees and read as paise, a hundred to the rupee. Blank text is neither
    // a value nor an error, while 0 is a real value and is sent. The expected -1 cannot collide
    // with an amount, since negative input is refused.
    void amounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("paise"); // -1: nothing sent
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << "  " << qint64(-1) << false;
        QTest::newRow("whole") << "1500" << qint64(150000) << false;
        QTest::newRow("zero") << "0" << qint64(0) << false;
        // 12.345 rupees are 1234.5 paise and the half goes up to 1235; likewise 0.005 is half a
        // paisa and becomes 1, not 0.
        QTest::newRow("three decimals round") << "12.345" << qint64(1235) << false;
        QTest::newRow("half a paisa") << "0.005" << qint64(1) << false;
        QTest::newRow("one decimal") << " 12.5 " << qint64(1250) << false;
        QTest::newRow("thousand grouped") << "1,500" << qint64(150000) << false;
        // Indian grouping puts two digits in each group ahead of the last three, so 1,50,000 is
        // 150000 rupees or 15000000 paise, the same as the western 150,000 below.
        QTest::newRow("lakh grouped") << "1,50,000" << qint64(15000000) << false;
        QTest::newRow("crore grouped") << "1,00,00,000.50" << qint64(1000000050) << false;
        QTest::newRow("western grouped") << "150,000" << qint64(15000000) << false;
        QTest::newRow("negative") << "-5" << qint64(-1) << true;
        QTest::newRow("letters") << "abc" << qint64(-1) << true;
        // Commas must stand where a grouping puts them. 1,5,00 has a middle group of one digit and
        // 1,00 a last group of two, so both are refused instead of being read as 1500 and 100.
        QTest::newRow("stray comma") << "1,5,00" << qint64(-1) << true;
        QTest::newRow("short group") << "1,00" << qint64(-1) << true;
        // Twenty nines are more than a qint64 can hold, so the text has to be refused and not
        // turned into some other number.
        QTest::newRow("too long") << QString(20, QLatin1Char('9')) << qint64(-1) << true;
    }
    void amounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, paise);
        QFETCH(bool, refused);
        const AmountFilter read = readAmountFilter(typed);
        QCOMPARE(read.paise.value_or(-1), paise);
        // Blank text has no value and no error either, so it is the error, not the missing value,
        // that marks a refusal.
        QCOMPARE(!read.error.isEmpty(), refused);

        // An amount that is no amount is not sent and does not count as a filter in force.
        auto state = report(*m_workspace);
        state->setMinAmount(typed);
        // Zero paise counts as a filter in force: what matters is that there is a value, not how
        // large it is.
        QCOMPARE(state->activeFilterCount(), paise >= 0 ? 1 : 0);
        QCOMPARE(state->minAmountError(), read.error);
        const QString path = state->requestPath();
        QCOMPARE(path.contains(QStringLiteral("amountMinPaise")), paise >= 0);
        // The amount is the last parameter, so matching up to the end of the path pins the whole
        // number; a plain contains would find 1500 inside 150000.
        if (paise >= 0) QVERIFY(path.endsWith(QStringLiteral("amountMinPaise=") + QString::number(paise)));
        state->dispose();
        // The store outlives the state and is shared by the data rows and the later tests, so the
        // entry is removed before the next one begins.
        settle(m_demo->api().filters().clear(QString::fromLatin1(OrderReportViewState::kStoreKey)));
    }

    // A consistent three-way order: numbers by value first, then texts; stable for ties.
    void sortOrder_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QList<int>>("expected");
        // By tag: -5 (3), the equal 100 and 100.0 (1, 6), 100.5 (5), the empty text and the
        // missing value, which tie (0, 7), then A (4) and b (2). Descending turns the groups round
        // but not the ties: 0 stays ahead of 7, and 1 ahead of 6.
        QTest::newRow("ascending") << true << QList<int>{3, 1, 6, 5, 0, 7, 4, 2};
        QTest::newRow("descending") << false << QList<int>{2, 4, 0, 7, 5, 1, 6, 3};
    }
    void sortOrder()
    {
        QFETCH(bool, ascending);
        QFETCH(QList<int>, expected);
        // The tags are the positions in this list, so a tie that keeps its input order shows as
        // rising tags.
        const std::vector<Json> rows{row("totalPaise", "", 0),      row("totalPaise", 100, 1), row("totalPaise", "b", 2),
                                     row("totalPaise", -5, 3),      row("totalPaise", "A", 4), row("totalPaise", 100.5, 5),
                                     row("totalPaise", 100.0, 6),   row("totalPaise", nullptr, 7)};
        // Every pair once: antisymmetric, and consistent through a third.
        for (const Json& a : rows)
            for (const Json& b : rows) {
                // When a and b are the same row this can hold only for 0, so each value is also
                // checked to equal itself. Exact negation is asked for, not merely an opposite
                // sign.
                QCOMPARE(compareReportValues(fieldAt(a, "totalPaise"), fieldAt(b, "totalPaise")),
                         -compareReportValues(fieldAt(b, "totalPaise"), fieldAt(a, "totalPaise")));
                // A chain such as -5 before 100 before "A" must also put -5 before "A"; a
                // comparison that breaks this gives a sort no consistent order to produce.
                for (const Json& c : rows)
                    if (compareReportValues(fieldAt(a, "totalPaise"), fieldAt(b, "totalPaise")) < 0 &&
                        compareReportValues(fieldAt(b, "totalPaise"), fieldAt(c, "totalPaise")) < 0)
                        QVERIFY(compareReportValues(fieldAt(a, "totalPaise"), fieldAt(c, "totalPaise")) < 0);
            }
        auto state = report(*m_workspace);
        state->chooseSortField(QStringLiteral("totalPaise"));
        // Choosing a field also sets a direction, so the wanted one is reached by toggling only
        // when the two differ.
        if (state->sortAscending() != ascending) state->toggleSortDirection();
        QList<int> tags;
        for (const Json& sorted : state->sorted(rows)) tags << sorted["tag"].get<int>();
        QCOMPARE(tags, expected);
        // The first rows alone, as the narrow page's cards ask for them, in the same order.
        QList<int> first;
        for (const Json& sorted : state->sorted(rows, 3)) first << sorted["tag"].get<int>();
        // In the descending case the cut falls between the tied rows 0 and 7, so a shortened sort
        // that is not stable could return 7 in third place.
        QCOMPARE(first, expected.mid(0, 3));
        state->dispose();
        settle(m_demo->api().filters().clear(QString::fromLatin1(OrderReportViewState::kStoreKey)));
    }

    // Each row pairs a stored entry with what must come out of it. The mode is not part of the
    // request, and a status of All or a policy of all is left out of it, so an empty entry asks
    // for the bare path.
    void restoreAndSave_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("path");
        QTest::newRow("nothing") << "{}" << "summary" << "All" << "all" << "/order-forms/report";
        // The blanks around ravi are dropped on reading, and the stored policy key goes out as
        // availabilityPolicy.
        QTest::newRow("status, policy and a padded search") << R"({"status":"Accepted","policy":"stock_only","q":" ravi "})" << "summary"
                                      << "Accepted" << "stock_only"
                                      << "/order-forms/report?q=ravi&status=Accepted&availabilityPolicy=stock_only";
        // The blank inside the status is written as a plus sign in the query. The mode is restored
        // as items yet adds nothing to the path.
        QTest::newRow("blank in status") << R"({"status":"Pending approval","mode":"items"})" << "items"
                                         << "Pending approval" << "all" << "/order-forms/report?status=Pending+approval";
        // Values outside the known choices fall back to the start values instead of reaching the
        // request.
        QTest::newRow("unknown values") << R"({"status":"Shipped","mode":"weekly","policy":"none"})" << "summary" << "All"
                                        << "all" << "/order-forms/report";
        // The customer's label is kept in the entry but not sent. The amount is stored as typed,
        // 1,500, and becomes 150000 paise in the request.
        QTest::newRow("every key") << R"({"customerId":"cus-1","customerLabel":"Ravi","salesman":"S","agent":"A","brand":"B","dateFrom":"2026-01-01","dateTo":"2026-02-01","minAmt":"1,500"})"
                                   << "summary" << "All" << "all"
                                   << "/order-forms/report?customerId=cus-1&salesmanName=S&agentName=A&brand=B&dateFrom=2026-01-01&dateTo=2026-02-01&amountMinPaise=150000";
    }
    void restoreAndSave()
    {
        QFETCH(QString, stored);
        QFETCH(QString, mode);
        QFETCH(QString, status);
        QFETCH(QString, policy);
        QFETCH(QString, path);
        auto& store = m_demo->api().filters();
        const QString key = QString::fromLatin1(OrderReportViewState::kStoreKey);
        // The write is awaited first, since restoreFilters reads the same entry.
        settle(store.set(key, Json::parse(stored.toStdString())));
        auto state = report(*m_workspace);
        state->restoreFilters();
        QCOMPARE(state->mode(), mode);
        QCOMPARE(state->status(), status);
        QCOMPARE(state->policy(), policy);
        QCOMPARE(state->requestPath(), path);
        // Saving keeps what differs from the start only: the unknown values are gone.
        state->persistFilters();
        const Json saved = store.get(key);
        // A key may be absent when its value equals the start value. If it is there it must hold
        // the restored value, so Shipped cannot come back as a status.
        QVERIFY(!saved.contains("policy") || saved["policy"] == Json(policy.toStdString()));
        QVERIFY(!saved.contains("status") || saved["status"] == Json(status.toStdString()));
        QVERIFY(!saved.contains("mode") || saved["mode"] == Json(mode.toStdString()));
        if (saved.contains("q")) QCOMPARE(saved["q"], Json("ravi"));
        state->dispose();
        settle(store.clear(key));
    }

    // Loads are numbered: the answer of a load a newer one overtook changes nothing.
    void newestLoadWins()
    {
        auto state = report(*m_workspace);
        state->start();
        QTRY_VERIFY_WITH_TIMEOUT(settled(*state), kPatienceMs);
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QVERIFY(!state->orders().empty());
        for (int round = 0; round < 5; ++round) {
            // Both changes are made without returning to the event loop, so no answer can be
            // handled between them and the Accepted load is already overtaken when its answer
            // comes. The race is run five times because the two answers may arrive in either
            // order.
            state->setStatus(QStringLiteral("Accepted"));
            state->setStatus(QStringLiteral("Rejected"));
            // Read after the second change, this is the number of the Rejected load, and it must
            // still be the current one when loading ends.
            const quint64 newest = state->loadGeneration();
            QTRY_VERIFY_WITH_TIMEOUT(settled(*state), kPatienceMs);
            QCOMPARE(state->loadGeneration(), newest);
            // An empty list would let the loop below pass without comparing anything.
            QVERIFY(!state->orders().empty());
            for (const Json& order : state->orders()) QCOMPARE(textAt(order, "status"), QStringLiteral("Rejected"));
            state->setStatus(QStringLiteral("All"));
            QTRY_VERIFY_WITH_TIMEOUT(settled(*state), kPatienceMs);
        }
        // Typing waits for the pause; a second keystroke restarts it.
        state->setSearchText(QStringLiteral("S"));
        state->setSearchText(QStringLiteral("SO"));
        QVERIFY(state->reloadPending());
        // Typing alone has not started a load yet, so one more must follow the two keystrokes; a
        // reload for each of them would reach before + 2.
        const quint64 before = state->loadGeneration();
        // The number is tested along with the loading flag, since the flag by itself does not show
        // that the delayed load has begun.
        QTRY_VERIFY_WITH_TIMEOUT(state->loadGeneration() == before + 1 && settled(*state), kPatienceMs);
        state->dispose();
        settle(m_demo->api().filters().clear(QString::fromLatin1(OrderReportViewState::kStoreKey)));
    }

    // A disposed report takes no answer; clearing keeps the mode and removes the saved entry.
    void disposeAndClear()
    {
        auto state = report(*m_workspace);
        state->start();
        state->selectMode(QStringLiteral("items"));
        state->setStatus(QStringLiteral("Accepted"));
        // Disposed with a load under way and no turn of the event loop since start, so its loading
        // flag stays true for as long as no answer is applied.
        state->dispose();
        const auto generation = state->loadGeneration();
        QVERIFY(!state->reloadPending());

        auto fresh = report(*m_workspace);
        fresh->start();
        // The choices made in the disposed state were saved, so a new state on the same workspace
        // starts with them.
        QCOMPARE(fresh->mode(), QStringLiteral("items"));
        QCOMPARE(fresh->status(), QStringLiteral("Accepted"));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*fresh), kPatienceMs);
        // By now any answer or pause the disposed report still had would have reached it.
        QVERIFY(state->loading());
        // A higher number would mean that the disposed state had begun another load, just as a
        // cleared loading flag would mean it had taken an answer.
        QCOMPARE(state->loadGeneration(), generation);
        settle(fresh->resetFilters());
        QCOMPARE(fresh->mode(), QStringLiteral("items"));
        QCOMPARE(fresh->status(), QStringLiteral("All"));
        // The entry goes altogether, even though the state itself still stands on items.
        QVERIFY(m_demo->api().filters().get(QString::fromLatin1(OrderReportViewState::kStoreKey)).empty());

        // The customer filter from the picker, and its removal through "All customers".
        const Json customer{{"id", "cus-0003"}, {"company", "Ravi Textiles"}};
        settle(fresh->applyCustomer(customer));
        QCOMPARE(fresh->customerId(), QStringLiteral("cus-0003"));
        // The id and the label together count as one filter.
        QCOMPARE(fresh->activeFilterCount(), 1);
        // No value leaves the customer as it is; removing the filter takes a customer with an
        // empty id, as below.
        settle(fresh->applyCustomer(std::nullopt));
        QCOMPARE(fresh->customerId(), QStringLiteral("cus-0003"));
        const Json everyone{{"id", ""}, {"company", ""}};
        settle(fresh->applyCustomer(everyone));
        QVERIFY(fresh->customerId().isEmpty() && fresh->customerLabel().isEmpty());
        fresh->dispose();
        settle(m_demo->api().filters().clear(QString::fromLatin1(OrderReportViewState::kStoreKey)));
    }

    // Modes and sort fields: an option of one mode only falls back to the order date.
    void modesAndSortFields()
    {
        auto state = report(*m_workspace);
        state->selectMode(QStringLiteral("items"));
        // A field brings its own direction when chosen: name begins ascending, and salesmanName
        // further down begins descending although the state was ascending before.
        state->chooseSortField(QStringLiteral("name"));
        QVERIFY(state->sortAscending());
        state->selectMode(QStringLiteral("summary"));
        // The summary mode does not offer name, so the field falls back while the direction stays
        // as it was.
        QCOMPARE(state->sortField(), QStringLiteral("orderDate"));
        QVERIFY(state->sortAscending());
        state->chooseSortField(QStringLiteral("salesmanName"));
        QVERIFY(!state->sortAscending());
        state->selectMode(QStringLiteral("demand"));
        // salesmanName is offered in demand too and is therefore kept.
        QCOMPARE(state->sortField(), QStringLiteral("salesmanName"));
        // Tapping a header other than the current one starts ascending, here coming from a
        // descending sort; tapping the current one again flips the direction.
        state->tapSortHeader(QStringLiteral("orderDate"));
        QCOMPARE(state->sortField(), QStringLiteral("orderDate"));
        QVERIFY(state->sortAscending());
        state->tapSortHeader(QStringLiteral("orderDate"));
        QVERIFY(!state->sortAscending());
        state->dispose();
        settle(m_demo->api().filters().clear(QString::fromLatin1(OrderReportViewState::kStoreKey)));
    }

    // A teammate without rates: no amount sort, no amounts sent, a saved amount sort reads by date.
    void teammateWithoutRates()
    {
        // The entry has to go into the teammate's store, the one a state on m_mateWorkspace
        // restores from.
        auto& store = m_mate->filters();
        const QString key = QString::fromLatin1(OrderReportViewState::kStoreKey);
        const Json stored{{"sortField", "totalPaise"}, {"minAmt", "500"}};
        settle(store.set(key, stored));
        auto state = report(*m_mateWorkspace);
        state->restoreFilters();
        QVERIFY(!state->showRates());
        // The saved field is not overwritten; the effective field alone gives way to the order
        // date.
        QCOMPARE(state->sortField(), QStringLiteral("totalPaise"));
        QCOMPARE(state->effectiveSortField(), QStringLiteral("orderDate"));
        for (const SortOption& option : state->sortOptionsForMode()) QVERIFY(option.key != QStringLiteral("totalPaise"));
        // The saved minimum of 500 would be 50000 paise, but it is withheld, so the path carries
        // no parameter at all.
        QCOMPARE(state->requestPath(), QStringLiteral("/order-forms/report"));
        // Export may be off for this user, but it cannot be on without the right orders.export.
        QVERIFY(!state->canExport() || m_mate->can(QStringLiteral("orders.export"), false));
        state->dispose();
        settle(store.clear(key));
    }

    // The picker's searches: one request after a burst of typing, the newest alone applied.
    void pickerSearch()
    {
        ReportCustomerPickerDialogState picker(SectionContext(*m_workspace, kOrderFormsSection));
        picker.load(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!picker.loading(), kPatienceMs);
        QVERIFY(!picker.results().empty());
        // A name taken from a real result is certain to match something when typed back, whatever
        // the demo data holds.
        const QString company = textAt(picker.results().front(), "company");
        const quint64 before = picker.loadGeneration();
        // For a company such as Ravi Textiles this types R, Ra, Rav and Ravi; a shorter name stops
        // at its own length. The loop does not return to the event loop, so no pause can run out
        // in between and the load number is unchanged after it.
        for (int i = 1; i <= company.size() && i <= 4; ++i) picker.setSearchText(company.left(i));
        QCOMPARE(picker.loadGeneration(), before);
        QTRY_VERIFY_WITH_TIMEOUT(picker.loadGeneration() == before + 1 && !picker.loading(), kPatienceMs);
        QVERIFY(!picker.results().empty());
        for (const Json& found : picker.results()) QVERIFY(!textAt(found, "company").isEmpty());
        picker.setSearchText(QStringLiteral("zzzz-nobody-zzzz"));
        // before + 2 shows that this text cost one more request, and the results of the previous
        // search must be gone, not left standing.
        QTRY_VERIFY_WITH_TIMEOUT(picker.loadGeneration() == before + 2 && !picker.loading(), kPatienceMs);
        QVERIFY(picker.results().empty());
        picker.clearSearch();
        picker.dispose();
        // Clearing the search asks for the list again and dispose comes before the answer; the
        // flag stays true because a disposed picker takes none.
        QTRY_VERIFY_WITH_TIMEOUT(picker.loading(), kPatienceMs);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below; without it the
// meta-object code that Q_OBJECT declares would be missing at link time.
QTEST_MAIN(TestOrderReportState)
#include "test_order_report_state.moc"
