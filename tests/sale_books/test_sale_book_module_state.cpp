// The Sale book list's state against a scripted service: what a row says of a voucher (its Tally
// state above all), the list's query with its stored filters and its pager, answers that arrive
// out of order, the Tally books refresh with its polling, the rights, and the two voucher actions.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "kit/theme.h"
#include "sale_book_list_fixture.h"
#include "support/test_kit_support.h"

#include <QSignalSpy>
#include <QtTest>

// The tests that talk to the service share one pattern: open() comes first, since m_api and
// m_routes are used right after it, then a local SaleBookModuleState is built on context(). Its
// tasks are driven by settle() or by waiting on the event loop, and the requests that arrived are
// compared with the expected ones. answer() scripts what a route returns from then on, so a test
// changes it between two loads to play a change on the service.
class TestSaleBookModuleState : public SaleBookListFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // A day between polls outlasts any run, so no timed workspace poll slips a request into
        // the counts and target lists compared below.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    // Runs after every test function and every data row, also after those that never called
    // open(). The state under test is a local of the test function, so it is already destroyed
    // when the workspace closes.
    void cleanup() { closeWorkspace(); }

    // A failed or unknown Tally state needs attention; only a voucher without one is local.
    void syncStatusOfAVoucher_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<uint>("colour");
        // Three inputs count as "never sent": no tallySync, a tallySync without a status, and the
        // plain word 'local'.
        QTest::newRow("no tallySync") << QByteArray("{}") << "local" << "Saved locally" << uint(Palette::muted);
        QTest::newRow("no status") << QByteArray("{'tallySync':{}}") << "local" << "Saved locally" << uint(Palette::muted);
        QTest::newRow("local") << QByteArray("{'tallySync':{'status':'local'}}") << "local" << "Saved locally" << uint(Palette::muted);
        QTest::newRow("staged") << QByteArray("{'tallySync':{'status':'staged'}}") << "staged" << "Staged for Tally" << uint(Palette::warning);
        QTest::newRow("queued") << QByteArray("{'tallySync':{'status':'queued'}}") << "queued" << "Queued for Bridge" << uint(Palette::warning);
        QTest::newRow("synced") << QByteArray("{'tallySync':{'status':'synced'}}") << "synced" << "Synced to Tally" << uint(Palette::primary);
        QTest::newRow("attention") << QByteArray("{'tallySync':{'status':'needs_attention'}}") << "needs_attention"
                                   << "Tally attention" << uint(Palette::danger);
        // 'failed' is not kept as a status of its own. It folds into needs_attention, so label and
        // colour follow from that one word.
        QTest::newRow("failed") << QByteArray("{'tallySync':{'status':'failed'}}") << "needs_attention" << "Tally attention"
                                << uint(Palette::danger);
        // A word the client does not know must not fall back to local, or a voucher that Tally
        // turned down would look as if it had never been sent.
        QTest::newRow("unknown") << QByteArray("{'tallySync':{'status':'rejected_by_tally'}}") << "needs_attention"
                                 << "Tally attention" << uint(Palette::danger);
        // 'all' is no state of a voucher, so it takes the same path as any unknown word.
        QTest::newRow("filter word") << QByteArray("{'tallySync':{'status':'all'}}") << "needs_attention" << "Tally attention"
                                     << uint(Palette::danger);
    }
    void syncStatusOfAVoucher()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(uint, colour);
        // Label and colour are asked for the status just found, not for the expected one, so the
        // three functions are checked as the chain a row uses.
        const QString found = saleBookSyncStatus(jsonLiteral(item.constData()));
        QCOMPARE(found, status);
        QCOMPARE(saleBookSyncLabel(found), label);
        QCOMPARE(uint(saleBookSyncColour(found)), colour);
    }

    void rowTextsAndSyncBody()
    {
        // Without a tallyVoucherType the tag starts from "Sales", and the class is trimmed before
        // it is added: '  GST  ' gives "Sales · GST".
        const Json bare = jsonLiteral("{'number':'SB-7','lineCount':1,'voucherDate':'2026-12-30','tallyVoucherClass':'  GST  ',"
                                      "'salesLedgerName':'','godownName':'Main Location'}");
        QCOMPARE(saleBookBookTag(bare), QStringLiteral("Sales · GST"));
        // A count of 1 takes the singular, and without totalPieces the quantity is left out
        // instead of being shown as 0.
        QCOMPARE(saleBookRowFacts(bare), QStringList({"2026-12-30", "1 line"}));
        QCOMPARE(saleBookOrdersTag(bare), QStringLiteral("Direct Sale"));
        // Empty class and ledger are dropped from the body, but tallyVoucherType is sent even when
        // the voucher has none, then as an empty string.
        QCOMPARE(saleBookSyncBody(jsonLiteral("{'tallyVoucherClass':'','salesLedgerName':'','godownName':'Main Location'}")),
                 jsonLiteral("{'tallyVoucherType':'','godownName':'Main Location'}"));
        const Json full = jsonLiteral("{'tallyVoucherType':'Retail','lineCount':3,'totalPieces':24.5,'voucherDate':'2026-12-31',"
                                      "'linkedOrderNumbers':['SO-1','SO-4']}");
        QCOMPARE(saleBookBookTag(full), QStringLiteral("Retail"));
        // The quantity keeps its fraction: 24.5 is neither rounded nor cut to 24.
        QCOMPARE(saleBookRowFacts(full), QStringList({"2026-12-31", "3 lines", "24.5 qty"}));
        QCOMPARE(saleBookOrdersTag(full), QStringLiteral("SO: SO-1, SO-4"));
        // The typed number is compared without regard to case or outer blanks, yet it has to be
        // whole: "SB-" does not pass for SB-7. A voucher without a number can't be confirmed at
        // all, although empty typed text would equal it.
        QVERIFY(saleBookDeleteConfirmed(QStringLiteral("SB-7"), QStringLiteral("  sb-7 ")));
        QVERIFY(!saleBookDeleteConfirmed(QStringLiteral("SB-7"), QStringLiteral("SB-")));
        QVERIFY(!saleBookDeleteConfirmed(QString(), QString()));
    }

    // Stored filters come back (a book no longer known stays), and the query names them in order.
    void listQueryFromStoredFilters_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("active");
        QTest::newRow("none") << QByteArray() << QByteArray("/api/sale-books?page=0") << false;
        // A search of blanks only is trimmed to nothing, so it neither counts as an active filter
        // nor puts a q in the query.
        QTest::newRow("blank search") << QByteArray("{'q':'   '}") << QByteArray("/api/sale-books?page=0") << false;
        // The stored order (book, mode, status) does not matter: the query is written as q,
        // tallyVoucherType, syncStatus, mode, page. The search loses its outer blanks and inner
        // ones become '+'.
        QTest::newRow("all four") << QByteArray("{'q':' kiran shah ','tallyVoucherType':'Old Book','mode':'direct','syncStatus':'queued'}")
                                  << QByteArray("/api/sale-books?q=kiran+shah&tallyVoucherType=Old+Book&syncStatus=queued&mode=direct&page=0")
                                  << true;
        // 'failed' can be the status of a voucher but is no filter value, because such vouchers
        // are listed under needs_attention. Both bad values are dropped on reading, so neither
        // reaches the service nor lights the active mark.
        QTest::newRow("invalid mode and status") << QByteArray("{'mode':'pulled','syncStatus':'failed'}")
                                                 << QByteArray("/api/sale-books?page=0") << false;
    }
    void listQueryFromStoredFilters()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, target);
        QFETCH(bool, active);
        open(nullptr);
        // Stored before the state is built and started, so that its first list request can already
        // carry the filters.
        if (!stored.isEmpty()) settle(m_api->filters().set(QStringLiteral("sale_book"), jsonLiteral(stored.constData())));
        SaleBookModuleState state(context());
        state.start();
        // Checked straight after start(), before the event loop has run: the filters have to be in
        // force without waiting for an answer.
        QCOMPARE(state.hasActiveFilters(), active);
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), target);
        // Only the "all four" row gets here. "Old Book" comes from the stored filter alone and is
        // sorted in among the books the service names.
        if (state.bookFilter() == QStringLiteral("Old Book"))
            QCOMPARE(state.bookChoices(), QStringList({"Old Book", "Retail", "Sales"}));
    }

    void filtersStoreClearAndChips()
    {
        open(nullptr);
        SaleBookModuleState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // The two filters change back to back, without a wait between them. Only the last target
        // is compared, so the test does not fix how many requests the pair causes, just that the
        // final one carries both.
        state.setModeFilter(QStringLiteral("from_sale_order"));
        state.toggleBook(QStringLiteral("Retail"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?tallyVoucherType=Retail&mode=from_sale_order&page=0"));
        // Only the filters that are set are stored; search and status leave no empty keys behind.
        QCOMPARE(m_api->filters().get(QStringLiteral("sale_book")),
                 jsonLiteral("{'tallyVoucherType':'Retail','mode':'from_sale_order'}"));
        // The chip of the chosen book lets it go again.
        state.toggleBook(QStringLiteral("Retail"));
        QCOMPARE(state.bookFilter(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // Typing waits for the pause, then asks for the first page.
        const int before = listTargets().size();
        state.setSearchText(QStringLiteral("SB-9"));
        QVERIFY(state.searchPending());
        // loading() alone would not do here: it can still be false while the typing pause runs,
        // and the wait would end before the request went out. The count of exactly one more target
        // also shows that the text caused a single request.
        QTRY_VERIFY_WITH_TIMEOUT(listTargets().size() == before + 1 && !state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?q=SB-9&mode=from_sale_order&page=0"));
        // The task covers the reload too, so the unfiltered target can be compared as soon as it
        // has settled.
        settle(state.clearFilters());
        QVERIFY(!state.hasActiveFilters());
        // Clearing removes the whole sale_book entry; an empty object left in the store would fail
        // here.
        QVERIFY(!m_api->filters().all().contains("sale_book"));
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?page=0"));
    }

    void bookChoicesMergeTallyAndUsedBooks()
    {
        open(nullptr);
        // "Sales" is named by both sources and must appear once, the empty name is dropped, and
        // "Counter" is known only from its use. The count 2.7 is cut to 2, not rounded to 3.
        m_routes->answer(kList, 200, "{\"items\":[],\"usedBooks\":[\"Sales\",\"Counter\",\"\"],\"pendingSyncCount\":2.7}");
        SaleBookModuleState state(context());
        settle(state.loadAll());
        QCOMPARE(state.bookChoices(), QStringList({"Counter", "Retail", "Sales"}));
        QCOMPARE(state.pendingSyncCount(), 2);
        QCOMPARE(state.companyName(), QStringLiteral("Mehta Textiles"));
        QVERIFY(state.bridgeReady());
        // The second answers leave out usedBooks and pendingSyncCount. Both must fall back to
        // empty and 0 instead of keeping the values of the first load.
        m_routes->answer(kList, 200, "{\"items\":[]}");
        // bridgeReady is the string "true" here, not the boolean. Only a real boolean may report
        // the bridge as ready.
        m_routes->answer(kBooks, 200, "{\"saleBooks\":[],\"bridgeReady\":\"true\"}");
        settle(state.loadAll());
        QVERIFY(state.usedBooks().isEmpty());
        QCOMPARE(state.pendingSyncCount(), 0);
        QVERIFY(!state.bridgeReady());
    }

    // The pager asks for the page the user is on, also when a workspace change reloads it.
    void pagingKeepsThePage()
    {
        open(nullptr);
        // 60 entries at 25 a page, with hasMore said outright. Pages count from 0 in the query and
        // from 1 in the text, so page=1 below reads "Page 2".
        m_routes->answer(kList, 200, listBody("SB-0001", 60, 25, "true"));
        SaleBookModuleState state(context());
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY(state.pagerShown());
        QVERIFY(!state.canGoPrevious());
        QCOMPARE(state.pageText(), QStringLiteral("Page 1 · 60 entries"));
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?page=1"));
        QCOMPARE(state.pageText(), QStringLiteral("Page 2 · 60 entries"));
        const int before = listTargets().size();
        // Stands for a change reported by the workspace. The wait after it needs the request count
        // as well, since loading() may still be false just after the call.
        m_api->notifyWorkspaceChanged();
        QTRY_VERIFY_WITH_TIMEOUT(listTargets().size() == before + 1 && !state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?page=1"));
        // Without hasMore the total decides.
        m_routes->answer(kList, 200, "{\"items\":[{\"id\":\"a\"}],\"total\":60,\"pageSize\":25}");
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(state.page(), 2);
        // 60 entries at 25 a page fill pages 0, 1 and 2, so page 2 is the last although the answer
        // gives no hasMore.
        QVERIFY(!state.canGoNext());
        // A filter goes back to the first page.
        state.setSyncStatusFilter(QStringLiteral("synced"));
        // The user was on page 2. Keeping that page under the new filter could ask for one past
        // the end of the shorter list.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?syncStatus=synced&page=0"));
    }

    // A page emptied behind the user (its last voucher deleted) gives way to the last page left.
    void emptiedPageStepsBack()
    {
        open(nullptr);
        m_routes->answer(kList, 200, listBody("SB-0001", 60, 25, "true"));
        SaleBookModuleState state(context());
        // Loaded directly, without start(), so each request in this test comes from a call made
        // here.
        settle(state.loadList());
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QCOMPARE(state.page(), 2);
        // From now on 50 entries are left, which at 25 a page fill pages 0 and 1. Page 2 is still
        // asked for first and comes back empty with that total, from which the last page left
        // follows. The page number ends the query, so endsWith() is enough to tell the requests
        // apart.
        m_routes->server().setHandler([](const ReceivedRequest& request) {
            const bool third = QString::fromUtf8(request.target).endsWith(QLatin1String("page=2"));
            return ScriptedAnswer::json(200, third ? QByteArray("{\"items\":[],\"total\":50,\"pageSize\":25,\"hasMore\":false}")
                                                   : listBody("SB-0026", 50, 25, "false"));
        });
        // One loadList() makes both requests, page=2 and then page=1. When it settles, the page
        // number, the rows and loading() must already agree with the second answer.
        settle(state.loadList());
        QCOMPARE(state.page(), 1);
        QCOMPARE(listTargets().last(), QByteArray("/api/sale-books?page=1"));
        QCOMPARE(textAt(state.items().front(), "number"), QStringLiteral("SB-0026"));
        QVERIFY(!state.loading());
    }

    // Typing, a workspace change and a button may overlap: only the newest answer is shown.
    void overtakenAnswersAreDropped()
    {
        open(nullptr);
        // start() is not called, as a load of its own would take the queued answer meant for the
        // first loadList().
        SaleBookModuleState state(context());
        auto held = ScriptedAnswer::json(200, listBody("SB-OLD"));
        held.held = true;
        m_routes->server().queue(held);
        // Read before the load: the count so far is the index of the next request, and release()
        // needs that index later.
        const int heldIndex = m_routes->server().count();
        auto first = track(state.loadList());
        // The first request has to reach the server before the second is sent, otherwise the held
        // answer could go to the newer one and the test would check the wrong order.
        QVERIFY(m_routes->server().waitForRequests(heldIndex + 1, kPatienceMs));
        m_routes->answer(kList, 200, listBody("SB-NEW"));
        // The newer load must finish by itself while the older one is still without its answer.
        QVERIFY(settle(state.loadList()).done);
        QCOMPARE(textAt(state.items().front(), "number"), QStringLiteral("SB-NEW"));
        m_routes->server().release(heldIndex);
        // The overtaken task still has to run to its end. Only its result is dropped, so "SB-OLD"
        // never replaces "SB-NEW".
        QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        QCOMPARE(textAt(state.items().front(), "number"), QStringLiteral("SB-NEW"));
        // The late answer must not leave the list marked as loading either.
        QVERIFY(!state.loading());

        // The books as well: an older answer after a newer one changes nothing.
        auto heldBooks = ScriptedAnswer::json(200, "{\"saleBooks\":[],\"companyName\":\"Old Company\"}");
        heldBooks.held = true;
        m_routes->server().queue(heldBooks);
        const int heldBooksIndex = m_routes->server().count();
        auto oldBooks = track(state.loadBooks());
        QVERIFY(m_routes->server().waitForRequests(heldBooksIndex + 1, kPatienceMs));
        // This second load gets the usual books answer, which names Mehta Textiles. Had the late
        // answer been taken, the company would read "Old Company" below.
        settle(state.loadBooks());
        m_routes->server().release(heldBooksIndex);
        QVERIFY(spinUntil([&] { return oldBooks->done; }, kPatienceMs));
        QCOMPARE(state.companyName(), QStringLiteral("Mehta Textiles"));
    }

    // The refresh polls every tick until the run ends, at most 15 times.
    void booksRefreshPolling_data()
    {
        QTest::addColumn<QByteArray>("runStatus"); // empty: no refreshRun
        QTest::addColumn<int>("polls");
        // Without a run, or with one that is done or failed, the first poll is also the last.
        QTest::newRow("no run") << QByteArray() << 1;
        QTest::newRow("done") << QByteArray("done") << 1;
        QTest::newRow("failed run") << QByteArray("failed") << 1;
        // These runs never end in the script, so only the limit of 15 stops the polling.
        QTest::newRow("running") << QByteArray("running") << 15;
        QTest::newRow("waiting") << QByteArray("waiting") << 15;
    }
    void booksRefreshPolling()
    {
        QFETCH(QByteArray, runStatus);
        QFETCH(int, polls);
        // Set by a static call before the state is built. At 5 ms a tick even the rows with 15
        // polls stay well within the patience.
        SaleBookModuleState::setBooksPollIntervalForTests(std::chrono::milliseconds(5));
        open(nullptr);
        m_routes->answer(kBooks, 200, booksBody(runStatus.isEmpty() ? nullptr : runStatus.constData()));
        SaleBookModuleState state(context());
        // Tracked rather than settled, so that refreshingBooks() can be seen as true while the
        // request is still out.
        auto refresh = track(state.refreshTallyBooks());
        QVERIFY(state.refreshingBooks());
        // The task ends once the refresh request is answered, while the polling goes on by timer.
        // Waiting for the task alone would read the poll count too early.
        QTRY_VERIFY_WITH_TIMEOUT(refresh->done && !state.refreshingBooks(), kPatienceMs);
        QVERIFY(!state.booksPolling());
        QCOMPARE(state.booksPollCount(), polls);
        QCOMPARE(m_routes->countOf(kRefresh), 1);
        QCOMPARE(bodyOf(m_routes->sentTo(kRefresh).front()), Json::object());
        // The state's own count and the requests the server saw must agree, so no poll is counted
        // without being sent, or sent without being counted.
        QCOMPARE(m_routes->countOf(kBooks), polls);
    }

    // A tick that finds the last poll still waiting is skipped and not counted; a failed poll
    // ends nothing.
    void booksPollTicksDoNotOverlap()
    {
        // With a day between ticks the timer stays silent and each pollBooks() call below plays
        // one tick.
        SaleBookModuleState::setBooksPollIntervalForTests(std::chrono::hours(24));
        open(nullptr);
        m_routes->answer(kBooks, 500, "{\"error\":\"Tally is busy\"}");
        SaleBookModuleState state(context());
        settle(state.refreshTallyBooks());
        QVERIFY(state.booksPolling());
        // The refresh itself does not poll, so this is the first poll. It gets the 500, is
        // counted, and leaves the refresh running.
        settle(state.pollBooks());
        QVERIFY(state.refreshingBooks());
        QCOMPARE(state.booksPollCount(), 1);

        // Names no run, so this answer ends the refresh as soon as it is let through.
        auto held = ScriptedAnswer::json(200, booksBody(nullptr));
        held.held = true;
        m_routes->server().queue(held);
        const int heldIndex = m_routes->server().count();
        auto slow = track(state.pollBooks());
        QVERIFY(m_routes->server().waitForRequests(heldIndex + 1, kPatienceMs));
        // The second call has to finish at once, with the held poll still out. Both counts stay at
        // 2, the failed poll and the held one.
        QVERIFY(settle(state.pollBooks()).done);
        QCOMPARE(m_routes->countOf(kBooks), 2);
        QCOMPARE(state.booksPollCount(), 2);
        m_routes->server().release(heldIndex);
        QVERIFY(spinUntil([&] { return slow->done; }, kPatienceMs));
        QVERIFY(!state.refreshingBooks());
        QVERIFY(!state.booksPolling());
    }

    void failedRefreshShowsItsText()
    {
        open(nullptr);
        m_routes->answer(kRefresh, 503, "{\"error\":\"The bridge is offline.\"}");
        SaleBookModuleState state(context());
        settle(state.refreshTallyBooks());
        QVERIFY(!state.refreshingBooks());
        QVERIFY(!state.booksPolling());
        QVERIFY(state.error().has_value());
        QVERIFY2(state.error()->contains(QStringLiteral("bridge is offline")), qPrintable(*state.error()));
        // Polling starts only after an accepted refresh, so a refused one must not ask for the
        // books even once.
        QCOMPARE(m_routes->countOf(kBooks), 0);
    }

    void rights_data()
    {
        // An empty value is passed on as nullptr and opens the workspace as the owner, while "[]"
        // is a member who holds nothing.
        QTest::addColumn<QByteArray>("permissions"); // empty: the owner
        QTest::addColumn<bool>("accessLoaded");
        // One letter for each right: create, edit, delete, sync to Tally, show rates.
        QTest::addColumn<QString>("held"); // c e d s r
        QTest::newRow("owner") << QByteArray() << true << "cedsr";
        // Until the access record is there, nothing may be allowed and the user may not pass for
        // the owner.
        QTest::newRow("no access record") << QByteArray("[]") << false << "";
        QTest::newRow("nothing held") << QByteArray("[]") << true << "";
        QTest::newRow("create") << QByteArray("[\"sale_book.create\"]") << true << "c";
        QTest::newRow("edit") << QByteArray("[\"sale_book.edit\"]") << true << "e";
        QTest::newRow("delete") << QByteArray("[\"sale_book.delete\"]") << true << "d";
        QTest::newRow("sync") << QByteArray("[\"sale_book.sync_tally\"]") << true << "s";
        // Rates hang on catalogue.rates, a right outside the sale book. Viewing adds none of the
        // four voucher rights.
        QTest::newRow("rates") << QByteArray("[\"catalogue.rates\",\"sale_book.view\"]") << true << "r";
    }
    void rights()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(bool, accessLoaded);
        QFETCH(QString, held);
        open(permissions.isEmpty() ? nullptr : permissions.constData(), accessLoaded);
        SaleBookModuleState state(context());
        QCOMPARE(state.isOwner(), permissions.isEmpty());
        // Each right is compared both ways, so the "edit" row also proves that editing does not
        // bring deleting along.
        QCOMPARE(state.canCreate(), held.contains(QLatin1Char('c')));
        QCOMPARE(state.canEdit(), held.contains(QLatin1Char('e')));
        QCOMPARE(state.canDelete(), held.contains(QLatin1Char('d')));
        QCOMPARE(state.canSyncTally(), held.contains(QLatin1Char('s')));
        QCOMPARE(state.showRates(), held.contains(QLatin1Char('r')));
    }

    // Only the typed number deletes; then the word goes out, the shell refreshes and the list
    // reloads, in that order, before the notice.
    void deleteNeedsTheNumber()
    {
        open(nullptr);
        // The id 'sb/1' holds a slash, which has to go out as %2F or it would split into two path
        // segments.
        const QString path = QStringLiteral("/sale-books/sb%2F1");
        m_routes->answer(path, 200, "{\"ok\":true}");
        const Json item = jsonLiteral("{'id':'sb/1','number':'SB-0001','version':4}");
        SaleBookModuleState state(context());
        QSignalSpy notices(&state, &SaleBookModuleState::notice);
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        // One digit short, so no request may go out at all.
        settle(state.deleteOne(item, QStringLiteral("SB-000")));
        QCOMPARE(m_routes->countOf(path), 0);
        const int from = m_routes->server().count();
        settle(state.deleteOne(item, QStringLiteral(" sb-0001 ")));
        QCOMPARE(routesFrom(from), QStringList({"DELETE " + path, "GET /bootstrap", "GET /sale-books"}));
        // The version of the row the user saw is sent along, so the service can refuse when the
        // voucher has changed since.
        QVERIFY(m_routes->sentTo(path).front().target.endsWith("?expectedVersion=4"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.front().front().toString(), QStringLiteral("Deleted SB-0001 and restored stock."));

        // A refused deletion says why and reloads nothing.
        m_routes->answer(path, 409, "{\"error\":\"This voucher changed meanwhile.\"}");
        const int again = m_routes->server().count();
        settle(state.deleteOne(item, QStringLiteral("SB-0001")));
        // Neither /bootstrap nor the list is asked for again, and the user reads the service's own
        // text.
        QCOMPARE(routesFrom(again), QStringList({"DELETE " + path}));
        QCOMPARE(notices.last().front().toString(), QStringLiteral("This voucher changed meanwhile."));
    }

    void syncQueuesOneVoucher()
    {
        open(nullptr);
        const QString path = QStringLiteral("/sale-books/sb1/sync-tally");
        m_routes->answer(path, 200, "{\"voucher\":{}}");
        const Json item = jsonLiteral("{'id':'sb1','number':'SB-0001','tallyVoucherType':'Sales','tallyVoucherClass':'',"
                                      "'salesLedgerName':'','godownName':'Main Location'}");
        SaleBookModuleState state(context());
        QSignalSpy notices(&state, &SaleBookModuleState::notice);
        const int from = m_routes->server().count();
        settle(state.syncOneToTally(item));
        // Unlike a deletion, queueing reloads only the list; /bootstrap is not asked for.
        QCOMPARE(routesFrom(from), QStringList({"POST " + path, "GET /sale-books"}));
        // Class and ledger are empty in the row and so are missing from the body that is sent.
        QCOMPARE(bodyOf(m_routes->sentTo(path).front()), jsonLiteral("{'tallyVoucherType':'Sales','godownName':'Main Location'}"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.front().front().toString(), QStringLiteral("SB-0001 queued for Tally (Sales)."));
    }
};

// The class has Q_OBJECT inside a .cpp file, so moc's output is included below it, where the class
// is already complete.
QTEST_MAIN(TestSaleBookModuleState)
#include "test_sale_book_module_state.moc"
