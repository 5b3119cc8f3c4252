// The orders module's state against a scripted service: sections and permission getters, the
// list's query with its stored filters, answers that arrive out of order, the approvals queue's
// own query and pager, one action at a time, and the settings pane's load before save.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "order_reports/module/order_forms_module.h"
#include "order_reports/module/order_forms_module_state.h"
#include "order_reports/settings/order_settings_pane.h"
#include "order_reports/order_reports_sections.h"
#include "order_reports/settings/order_settings_pane_state.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSignalSpy>
#include <QtTest>

namespace {

// Upper limit for one wait; the polling checks end as soon as their condition holds.
constexpr int kPatienceMs = 30000;

// Builds a list answer with one order, always id o1 at version 3. The totals are free of the
// items: a total of 95 with a single order is enough to give the pager three pages.
QByteArray listBody(const char* number, int total, int pending)
{
    Json order = jsonLiteral("{'id':'o1','status':'Accepted','version':3,'company':'Kiran Traders'}");
    order["number"] = number;
    Json answer = Json::object();
    answer["items"] = Json::array({order});
    answer["total"] = total;
    answer["pendingCount"] = pending;
    return QByteArray::fromStdString(answer.dump());
}

// A small bootstrap snapshot with fixed user, revision and date, so a workspace can be built
// without asking the service for one. Only the role varies.
Json snapshotFor(const char* role)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Asha','workspace':'Mehta Textiles','workspace_id':'w1'},"
                            "'revision':'r1','today':'2026-12-31','leads':[],'products':[]}");
    data["user"]["role"] = role;
    return data;
}

} // namespace

// Drives OrderFormsModuleState and the settings pane's state mostly without widgets, and checks
// the exact requests they send. Each test calls open() for its own service, client and workspace,
// scripts the routes it needs, and leaves teardown to cleanup(), so tests do not depend on each
// other. The last two tests put the whole module in a window.
class TestOrderFormsModuleState : public QObject
{
    Q_OBJECT

private:
    // Each member below relies on those above it, so they are built downwards and released
    // upwards.
    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;

    // A client of the scripted service holding `permissions` as a teammate, or the owner.
    void open(const char* permissions)
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        // A null pointer means the owner, while "[]" is a teammate with no rights at all; the two
        // must not be mixed up.
        if (permissions) {
            QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
        } else {
            m_routes->answer(QStringLiteral("/access"), 200, "{\"role\":\"owner\",\"permissions\":{}}");
            // The access answer is fetched before any state is built, so the permission getters
            // have it from the start.
            QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        }
        // A default list answer for every test; one that needs other totals or a failure scripts
        // the same route again.
        m_routes->answer(QStringLiteral("/order-forms"), 200, listBody("SO-0001", 1, 0));
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshotFor(permissions ? "staff" : "owner"),
                                                       WorkspaceState::Hooks{});
    }
    // Made anew on each call, so it shows the section the workspace is on now.
    [[nodiscard]] SectionContext context() const { return sectionContextFor(*m_workspace, kOrderFormsSection); }
    // The module on its own in the window, shown.
    OrderFormsModule* showModule(QWidget& window) const
    {
        // The layout gives the module to the window, so the returned pointer is valid only as long
        // as the caller's window. That window is a local of the test and is gone before cleanup()
        // releases the workspace.
        window.resize(900, 700);
        auto* column = new QVBoxLayout(&window);
        auto* module = new OrderFormsModule(context());
        column->addWidget(module);
        window.show();
        return module;
    }
    // The list requests in the order they were sent, query included, so last() is the newest and
    // size() tells whether an action sent one.
    [[nodiscard]] QList<QByteArray> listTargets() const
    {
        QList<QByteArray> targets;
        for (const auto& request : m_routes->sentTo(QStringLiteral("/order-forms"))) targets << request.target;
        return targets;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // A poll in the middle of a test would add requests and upset the counts checked here.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    // Runs after every test and is also called within one to start over. The null checks let it
    // run when open() stopped early. The workspace ends before its client closes, and the service
    // goes only after both.
    void cleanup()
    {
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_routes.reset();
        m_root.reset();
    }

    // One row is one run: the rights held, the section asked for and the section that must appear.
    // A section the user may not open, or an unknown name, gives the composer.
    void sectionsAndGetters_data()
    {
        QTest::addColumn<QByteArray>("permissions"); // empty: the owner
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("owner report") << QByteArray() << "report" << "report";
        QTest::newRow("owner settings") << QByteArray() << "settings" << "settings";
        QTest::newRow("teammate report") << QByteArray("[\"orders.view\"]") << "report" << "composer";
        QTest::newRow("reporter report") << QByteArray("[\"orders.report\"]") << "report" << "report";
        // The right to reports does not open the settings.
        QTest::newRow("teammate settings") << QByteArray("[\"orders.report\"]") << "settings" << "composer";
        QTest::newRow("unknown") << QByteArray() << "everything" << "composer";
        // The queue is open even to a user with no rights; only its contents and its chip differ.
        QTest::newRow("approvals") << QByteArray("[]") << "approvals" << "approvals";
    }
    void sectionsAndGetters()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QString, asked);
        QFETCH(QString, shown);
        // Only the empty byte array stands for the owner; "[]" has two characters and so goes
        // through as a teammate.
        open(permissions.isEmpty() ? nullptr : permissions.constData());
        OrderFormsModuleState state(context());
        state.start(asked);
        QCOMPARE(state.activeSection(), shown);
        const bool owner = permissions.isEmpty();
        // None of the rows grants deletion, Tally or status rights, so each of these getters must
        // simply equal ownership.
        QCOMPARE(state.isOwner(), owner);
        QCOMPARE(state.canDelete(), owner);
        QCOMPARE(state.canSyncTally(), owner);
        QCOMPARE(state.canChangeStatus(), owner);
        // Nothing is pending in the scripted answer, so the chip has no number after its text.
        QCOMPARE(state.approvalsChipText(), owner ? QStringLiteral("Approvals") : QStringLiteral("My Submissions"));
    }

    // Queueing for Tally is a right of its own, not anyone's.
    void tallyNeedsItsRight()
    {
        open("[\"orders.view\"]");
        OrderFormsModuleState plain(context());
        const Json accepted = jsonLiteral("{'id':'o1','status':'Accepted','version':2}");
        QVERIFY(!plain.offersTallySync(accepted));
        // Clears the first user's service, client and workspace so that the second set of rights
        // starts from nothing.
        cleanup();
        open("[\"orders.view\",\"tally.sync\"]");
        OrderFormsModuleState allowed(context());
        QVERIFY(allowed.offersTallySync(accepted));
        // The right alone is not enough: an order with no status and a cancelled one are both
        // refused.
        QVERIFY(!allowed.offersTallySync(jsonLiteral("{'id':'o1','version':2}")));
        QVERIFY(!allowed.offersTallySync(jsonLiteral("{'id':'o1','status':'Cancelled','version':2}")));
    }

    void listQueryAndStoredFilters()
    {
        open(nullptr);
        // Stored before the state exists, as if left from an earlier visit. The status is not one
        // the list knows.
        settle(m_api->filters().set(QStringLiteral("orders_list"), jsonLiteral("{'q':'kiran','status':'Shipped'}")));
        OrderFormsModuleState state(context());
        state.start(QStringLiteral("composer"));
        QCOMPARE(state.searchText(), QStringLiteral("kiran"));
        // The unknown status falls back to All, while the search text beside it is kept.
        QCOMPARE(state.statusFilter(), QStringLiteral("All"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        // All is expressed by leaving the status out of the query altogether.
        QCOMPARE(listTargets().last(), QByteArray("/api/order-forms?q=kiran&page=0"));
        state.setStatusFilter(QStringLiteral("Partially dispatched"));
        QTRY_COMPARE_WITH_TIMEOUT(listTargets().size(), 2, kPatienceMs);
        // The page starts from 0 and the space in the status is sent as a plus sign.
        QCOMPARE(listTargets().last(), QByteArray("/api/order-forms?q=kiran&page=0&status=Partially+dispatched"));
        // The choice is written back with the search text, replacing the unknown status.
        QCOMPARE(m_api->filters().get(QStringLiteral("orders_list")), jsonLiteral("{'q':'kiran','status':'Partially dispatched'}"));
    }

    // Typing, a workspace change and a button may overlap: only the newest answer is shown.
    void overtakenAnswerIsDropped()
    {
        open(nullptr);
        // Queued answers go out in the order of the requests, so the first load gets the old list.
        // Being held, it is not sent until release().
        auto held = ScriptedAnswer::json(200, listBody("SO-OLD", 1, 4));
        held.held = true;
        m_routes->server().queue(held);
        m_routes->server().queue(ScriptedAnswer::json(200, listBody("SO-NEW", 1, 2)));
        OrderFormsModuleState state(context());
        // The number of requests so far is also the index of the next one, which is how the held
        // answer is named later.
        const int heldIndex = m_routes->server().count();
        // Started but not waited for, since its answer cannot come yet.
        auto first = track(state.load());
        // The first request must have reached the service before the second is sent, or the two
        // could receive each other's answers.
        QVERIFY(m_routes->server().waitForRequests(heldIndex + 1, kPatienceMs));
        const auto second = settle(state.load(), kPatienceMs);
        QVERIFY(second.done);
        QCOMPARE(textAt(state.orders().front(), "number"), QStringLiteral("SO-NEW"));
        // The older answer arrives last and changes nothing.
        m_routes->server().release(heldIndex);
        // Waits for the old load to finish completely, so the checks below run after its answer
        // was dealt with.
        QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        QCOMPARE(textAt(state.orders().front(), "number"), QStringLiteral("SO-NEW"));
        // The dropped answer said 4. Neither the module's count nor the workspace's may take it
        // over.
        QCOMPARE(state.pendingCount(), 2);
        QCOMPARE(m_workspace->pendingOrderApprovals(), 2);
        // The overtaken load must not leave the loading mark set.
        QVERIFY(!state.loading());
    }

    // The queue asks for what it shows, with its own page, whatever the list was filtered by.
    void approvalsQueueHasItsOwnQuery_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QByteArray>("query");
        // An approver asks for everyone's pending orders, a teammate for their own submissions.
        // Both start with empty search text and page 0.
        QTest::newRow("approver") << QByteArray("[\"orders.approve\"]") << QByteArray("/api/order-forms?q=&page=0&pendingOnly=true");
        QTest::newRow("teammate") << QByteArray("[\"orders.view\"]") << QByteArray("/api/order-forms?q=&page=0&submissions=true");
    }
    void approvalsQueueHasItsOwnQuery()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QByteArray, query);
        open(permissions.constData());
        // A total of 95 gives a next page to move to.
        m_routes->answer(QStringLiteral("/order-forms"), 200, listBody("SO-0001", 95, 0));
        OrderFormsModuleState state(context());
        state.start(QStringLiteral("composer"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        state.setStatusFilter(QStringLiteral("Accepted"));
        // Waiting for the exact request count ties each step to its own answer; loading alone
        // could still be false from the step before.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && listTargets().size() == 2, kPatienceMs);
        state.nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && listTargets().size() == 3, kPatienceMs);
        // Left pending on purpose: the section changes before this search has been sent.
        state.setSearchText(QStringLiteral("kiran"));
        state.switchSection(QStringLiteral("approvals"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && listTargets().size() == 4, kPatienceMs);
        // By now the list has a status, a page and a search text; none of them may show up in the
        // queue's query.
        QCOMPARE(listTargets().last(), query);
        // The switch is also recorded in the workspace, where a new context reads it.
        QCOMPARE(context().subSection(), QStringLiteral("approvals"));
        // Its pager walks the queue's own pages.
        QVERIFY(state.pagerShown());
        QCOMPARE(state.pageText(), QStringLiteral("Page 1 · 95 orders"));
        state.nextPage();
        // At least five, so an extra request does not fail the wait; what counts is that the
        // newest one asks for the queue's next page.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading() && listTargets().size() >= 5, kPatienceMs);
        // The ampersand keeps page=1 from also matching page=10. The page number is zero-based
        // here, while the text shown to the user starts at 1.
        QVERIFY2(listTargets().last().contains("page=1&"), listTargets().last().constData());
        QCOMPARE(state.page(), 1);
    }

    // One action at a time: a second press while one runs sends nothing.
    void oneActionAtATime()
    {
        open(nullptr);
        // Holding the answer keeps the first action running for as long as the test needs.
        auto held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        (*m_routes)[QStringLiteral("/order-forms/o1/sync-tally")] = held;
        // Scripted although it must not be used, so a deletion that slipped through would get an
        // answer and be counted.
        m_routes->answer(QStringLiteral("/order-forms/o1"), 200, "{}");
        OrderFormsModuleState state(context());
        state.start(QStringLiteral("composer"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        const Json order = state.orders().front();
        QSignalSpy notices(&state, &OrderFormsModuleState::notice);
        state.syncOrderToTally(order);
        // The state is busy as soon as the call returns, before the request has arrived, so a
        // quick second press finds it taken.
        QVERIFY(state.busy());
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/order-forms/o1/sync-tally")), 1, kPatienceMs);
        state.syncOrderToTally(order);
        // The number is the right one, so only the running action can stop this deletion.
        state.deleteOrder(order, QStringLiteral("SO-0001"));
        state.changeStatus(order, QStringLiteral("Fulfilled"));
        // beginAction() answers false while another action holds the turn.
        QVERIFY(!state.beginAction());
        const auto all = m_routes->server().requests();
        // The service releases answers by their index among all requests, so the one held is
        // looked up by its path.
        int heldIndex = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].target.contains("sync-tally")) heldIndex = i;
        m_routes->server().release(heldIndex);
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), kPatienceMs);
        // Paths are counted whole: the tally request begins with the same text but does not count
        // here.
        QCOMPARE(m_routes->countOf(QStringLiteral("/order-forms/o1")), 0);
        QCOMPARE(m_routes->countOf(QStringLiteral("/order-forms/o1/status")), 0);
        QCOMPARE(m_routes->countOf(QStringLiteral("/order-forms/o1/sync-tally")), 1);
        // One notice for one action; the refused presses add none of their own.
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, kPatienceMs);
        QCOMPARE(notices.front().front().toString(), QStringLiteral("SO-0001 queued for Tally Sales Order sync."));
    }

    // A deletion names the version the user saw, and only the typed number deletes.
    void deletionCarriesTheVersion()
    {
        open(nullptr);
        m_routes->answer(QStringLiteral("/order-forms/o1"), 200, "{\"ok\":true}");
        OrderFormsModuleState state(context());
        state.start(QStringLiteral("composer"));
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        const Json order = state.orders().front();
        // The wrong number ends the task without a request, and the count below stays at 0.
        settle(state.deleteOrder(order, QStringLiteral("SO-0002")));
        QCOMPARE(m_routes->countOf(QStringLiteral("/order-forms/o1")), 0);
        // Spaces around the number and its case are ignored, so this matches SO-0001.
        settle(state.deleteOrder(order, QStringLiteral("  so-0001 ")));
        const auto sent = m_routes->sentTo(QStringLiteral("/order-forms/o1"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().method, QByteArray("DELETE"));
        // The 3 comes from the listed order, which is the version the user had on screen.
        QCOMPARE(sent.front().target, QByteArray("/api/order-forms/o1?expectedVersion=3"));
    }

    // A failed read never lets the built-in defaults be saved over the stored ones.
    void settingsSaveWaitsForALoad()
    {
        open(nullptr);
        m_routes->answer(QStringLiteral("/order-forms/settings"), 500, "{\"error\":\"Database busy\"}");
        OrderSettingsPaneState pane(context());
        settle(pane.load());
        // A failed load still ends, so the pane can show its error and not wait for ever.
        QVERIFY(!pane.loading());
        QVERIFY(pane.loadError().has_value());
        QVERIFY2(pane.loadError()->contains(QStringLiteral("Database busy")), qPrintable(*pane.loadError()));
        QVERIFY(!pane.canSave());
        settle(pane.save());
        // Loading and saving use the same path, so one request in total means the save sent
        // nothing.
        QCOMPARE(m_routes->sentTo(QStringLiteral("/order-forms/settings")).size(), 1);

        // This answer leaves out the rate source and uses a short layout name, so the body below
        // shows how both are completed.
        m_routes->answer(QStringLiteral("/order-forms/settings"), 200,
                         "{\"defaultEntryMode\":\"unit\",\"numberPrefix\":\"KTH\",\"defaultTerms\":\"Net 30\","
                         "\"jurisdictionNote\":\"Surat\",\"defaultPdfLayout\":\"grid\"}");
        settle(pane.load());
        QVERIFY(!pane.loadError());
        QVERIFY(pane.canSave());
        // Replaces the loaded KTH with blanks, which must not be saved as a prefix.
        pane.numberPrefix = QStringLiteral("   ");
        // The blank prefix becomes SO, the layout grid becomes size_grid and the missing rate
        // source becomes catalogue; the other values go back as they were loaded.
        QCOMPARE(pane.body(), jsonLiteral("{'defaultEntryMode':'unit','defaultPdfLayout':'size_grid','defaultRateSource':"
                                          "'catalogue','numberPrefix':'SO','defaultTerms':'Net 30','jurisdictionNote':'Surat'}"));
    }

    // The list's pager on the page: a click moves the list a page and the row follows it.
    void pagerMovesTheList()
    {
        open(nullptr);
        m_routes->answer(QStringLiteral("/order-forms"), 200, listBody("SO-0001", 95, 0));
        m_workspace->go(kOrderFormsSection, QStringLiteral("composer"));
        QWidget window;
        OrderFormsModule* module = showModule(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!module->state().loading(), kPatienceMs);
        // The row's widgets are looked up once and used through every click, so the module must
        // update them in place; rebuilding the row would leave these pointers dangling.
        auto* pager = module->findChild<QWidget*>(QStringLiteral("orders-pager"));
        auto* previous = module->findChild<QPushButton*>(QStringLiteral("orders-previous"));
        auto* next = module->findChild<QPushButton*>(QStringLiteral("orders-next"));
        auto* page = module->findChild<QLabel*>(QStringLiteral("orders-page"));
        QVERIFY(pager && previous && next && page);
        QVERIFY(pager->isVisible());
        QCOMPARE(previous->text(), QStringLiteral("Previous"));
        QCOMPARE(next->text(), QStringLiteral("Next"));
        QCOMPARE(page->text(), QStringLiteral("Page 1 · 95 orders"));
        // At the first page there is nothing before it; at the last, page index 2, the Next button
        // is the one held back.
        QVERIFY(!previous->isEnabled() && next->isEnabled());
        next->click();
        // The page index is part of the wait because loading may still be false just after the
        // click. Index 1 is shown as Page 2.
        QTRY_VERIFY_WITH_TIMEOUT(!module->state().loading() && module->state().page() == 1, kPatienceMs);
        QCOMPARE(page->text(), QStringLiteral("Page 2 · 95 orders"));
        QVERIFY(previous->isEnabled() && next->isEnabled());
        next->click();
        QTRY_VERIFY_WITH_TIMEOUT(!module->state().loading() && module->state().page() == 2, kPatienceMs);
        QVERIFY(previous->isEnabled() && !next->isEnabled());
        QVERIFY(spinUntil([&] { return stillForShot(window); }, kPatienceMs));
        saveShot(window, QStringLiteral("order_module_pager_last"));
        previous->click();
        QTRY_VERIFY_WITH_TIMEOUT(!module->state().loading() && module->state().page() == 1, kPatienceMs);
        QCOMPARE(page->text(), QStringLiteral("Page 2 · 95 orders"));
    }

    // What the owner sees when the service fails: the list's text under the filters, and the
    // settings pane's failure with Save held back.
    void failureShots()
    {
        open(nullptr);
        // Both reads fail, each with its own text, so the picture of each section shows its own
        // failure.
        m_routes->answer(QStringLiteral("/order-forms"), 500, "{\"error\":\"The order book could not be read.\"}");
        m_routes->answer(QStringLiteral("/order-forms/settings"), 500, "{\"error\":\"The defaults could not be read.\"}");
        for (const QString& section : {QStringLiteral("composer"), QStringLiteral("settings")}) {
            m_workspace->go(kOrderFormsSection, section);
            // A new window and module for each section; the last pass's module is destroyed before
            // the next section is set.
            QWidget window;
            OrderFormsModule* module = showModule(window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            if (section == QStringLiteral("composer")) {
                QTRY_VERIFY_WITH_TIMEOUT(!module->state().loading(), kPatienceMs);
                auto* error = module->findChild<QLabel*>(QStringLiteral("orders-error"));
                QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), kPatienceMs);
                QVERIFY2(error->text().contains(QStringLiteral("could not be read")), qPrintable(error->text()));
            } else {
                OrderSettingsPane* pane = nullptr;
                // The pane must exist and have finished its failed load; before that a disabled
                // Save would prove nothing.
                QTRY_VERIFY_WITH_TIMEOUT((pane = module->findChild<OrderSettingsPane*>()) && !pane->state().loading(), kPatienceMs);
                auto* save = pane->findChild<QPushButton*>(QStringLiteral("order-settings-save"));
                QTRY_VERIFY_WITH_TIMEOUT(save->isVisible(), kPatienceMs);
                QVERIFY(!save->isEnabled());
                QVERIFY(pane->findChild<QLabel*>(QStringLiteral("order-settings-error"))->isVisible());
            }
            QVERIFY(spinUntil([&] { return stillForShot(window); }, kPatienceMs));
            // The section ends the name, so the two pictures do not overwrite each other.
            saveShot(window, QStringLiteral("order_module_failure_") + section);
        }
    }
};

QTEST_MAIN(TestOrderFormsModuleState)
#include "test_order_forms_module_state.moc"
