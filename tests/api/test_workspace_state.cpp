// The shell's state and polling against a scripted service on loopback:
// access checks, refresh, the online version check and reload, the save
// confirmation, and the section gates that draw from the same state.
#include "api/api_exception.h"
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_section.h"
#include "customers/customers_sections.h"
#include "order_reports/order_reports_sections.h"
#include "shell/sections.h"
#include "api/workspace_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/open_requests.h"
#include "support/scripted_routes.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// What the navigation shows beside and under the registered entries.
int badgeOf(SectionId id, const WorkspaceState& state)
{
    const Section* section = findSection(id);
    // A section that is not registered and one without a badge both give 0, so a zero alone does
    // not show that a badge exists.
    return section && section->badge ? section->badge(state).count : 0;
}

int followUpsBadge(const WorkspaceState& state)
{
    return badgeOf(kFollowUpsSection, state);
}

int orderFormsBadge(const WorkspaceState& state)
{
    return badgeOf(kOrderFormsSection, state);
}

// Reads the entries without asking menuShown first; sectionGates covers that condition.
std::vector<SectionMenuEntry> orderMenu(const WorkspaceState& state)
{
    return findSection(kOrderFormsSection)->menu(state);
}

// The day is fixed in the data, so the due list does not depend on the clock. Of the five leads,
// l1, l3 and l4 are open while l2 is won and l5 is lost. By 2026-12-31, l1 and l3 are due and l4
// is not. The counts expected in the tests (5 leads, 1 activity, 1 product, 1 quote) come from
// here, so a change here moves them.
Json snapshot()
{
    return jsonLiteral("{'user':{'id':'u1','name':'Asha','role':'owner','workspace':'Mehta Textiles','workspace_id':'w1'},"
             "'revision':'r1','today':'2026-12-31',"
             "'leads':[{'id':'l1','stage':'Qualified','followUp':'2026-12-31','priority':{'score':2}},"
             "{'id':'l2','stage':'Won','followUp':'2026-01-01'},"
             "{'id':'l3','stage':'Negotiation','followUp':'2026-12-01','priority':{'score':9}},"
             "{'id':'l4','stage':'New enquiry','followUp':'2027-01-02'},{'id':'l5','stage':'Lost'}],"
             "'activities':[{'note':'called'}],'products':[{'id':'p1'}],'quotes':[{'id':'q1'}]}");
}

// What the entry page sees of one shell.
struct Calls
{
    // Counts calls of the hook, so a test can tell one sign-out from two.
    int signOuts = 0;
    int reopens = 0;
    // The paths in the order they were asked about, including those that were then refused.
    QStringList confirmations;
    // The reply to the next save question; a test sets it to false to play a user who declines.
    bool answer = true;
};

}  // namespace

// For each test, init builds a new scripted server, client and set of counters, and makeState adds
// a shell state whose hooks write into those counters. A test scripts the answers, drives the
// state and then compares its data, the hook counters and the requests that reached the server.
// Held answers keep a request open until release, which makes overlapping work repeatable without
// relying on timing.
class TestWorkspaceState : public QObject
{
    Q_OBJECT

private:
    // Owns the server. The plain pointer below refers into it and is valid until cleanup resets
    // this member.
    std::unique_ptr<ScriptedRoutes> m_routes;
    ScriptableServer* m_server = nullptr;
    std::unique_ptr<SalesApi> m_api;
    // Shared with the hooks, so a hook that outlasts its state still writes to live counters.
    std::shared_ptr<Calls> m_calls;
    TemporaryDataRoot m_home;


    // The state works on the test's own client, so a later address change on that client is
    // visible to it. States are locals of the tests and are gone before cleanup removes the
    // client.
    std::unique_ptr<WorkspaceState> makeState(Json data = snapshot())
    {
        // The hooks capture this copy of the pointer instead of the test object, which keeps them
        // tied to the counters of the test that made them.
        auto calls = m_calls;
        WorkspaceState::Hooks hooks;
        hooks.signOut = [calls] { ++calls->signOuts; };
        // The co_return makes the lambda a coroutine, as the hook's task type needs; it waits for
        // nothing.
        hooks.reopen = [calls]() -> QCoro::Task<void> {
            ++calls->reopens;
            co_return;
        };
        hooks.confirmOnlineSave = [calls](QString path) -> QCoro::Task<bool> {
            // Recorded before the reply, so a declined save leaves its path in the list too.
            calls->confirmations << path;
            co_return calls->answer;
        };
        // Uses the shell's real page rule, so an access check drops kept state by the same rule
        // that opens and closes pages.
        hooks.sectionAllowed = [](const WorkspaceState& state, SectionId id) { return pageAllowed(state, id); };
        return std::make_unique<WorkspaceState>(*m_api, std::move(data), hooks);
    }

    // The state counts as online when the client's address is the online service's address, so
    // both are set to the scripted server. The tests call this before makeState, since the online
    // behaviour examined here starts with the state. The online address is static and would carry
    // over to the next test if init did not set it again.
    void goOnline()
    {
        SalesApi::setOnlineServiceAddress(m_server->origin());
        m_api->setAddress(m_server->origin());
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
    }

    void init()
    {
        // The server comes first because the client below needs its origin.
        m_routes = std::make_unique<ScriptedRoutes>();
        m_server = &m_routes->server();
        // Local unless a test moves it online.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.invalid"));
        m_api = std::make_unique<SalesApi>(m_server->origin());
        m_calls = std::make_shared<Calls>();
        // No poll ticks unless a test asks for them: a slow run must not see one it did not expect.
        WorkspaceState::setPollIntervalsForTests(24h, 24h);
    }

    void cleanup()
    {
        // The reverse of init: the client is closed and destroyed while its server still exists.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // The expected sizes start from snapshot(), with 5 leads, 1 product and 1 quote. A row with
    // smaller numbers is one where the answer has taken rights away.
    void accessCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("signOuts");
        QTest::addColumn<int>("leads");
        QTest::addColumn<int>("products");
        QTest::addColumn<int>("quotes");
        QTest::addColumn<bool>("catalogueStateKept");

        QTest::newRow("all rights keep everything")
            << 200 << jsonBody(jsonLiteral("{'role':'owner','permissions':{'crm.view':true,'catalogue.view':true,'quotations.view':true}}"))
            << 0 << 5 << 1 << 1 << true;
        // The catalogue right is not mentioned at all, yet the products go from 1 to 0: once a
        // permission map is present, a missing right counts as withdrawn. The quotes stay at 1
        // because their right is named and true.
        QTest::newRow("rights withdrawn prune the snapshot")
            << 200 << jsonBody(jsonLiteral("{'role':'sales','permissions':{'crm.view':false,'quotations.view':true}}"))
            << 0 << 0 << 0 << 1 << false;
        QTest::newRow("401 signs out") << 401 << QByteArray("{\"error\":\"Sign in again\"}") << 1 << 5 << 1 << 1 << true;
        QTest::newRow("403 signs out") << 403 << QByteArray("{\"error\":\"Forbidden\"}") << 1 << 5 << 1 << 1 << true;
        // A server error says nothing about the user's rights, so neither the session nor the data
        // may suffer from it.
        QTest::newRow("500 is ignored") << 500 << QByteArray("{\"error\":\"Busy\"}") << 0 << 5 << 1 << 1 << true;
    }

    void accessCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        m_routes->answer(QStringLiteral("/access"), status, answer);
        auto state = makeState();
        // The two sections depend on different rights, so a row can show one text kept and the
        // other dropped.
        state->keptState(kCatalogueSection)["search"] = "shirt";
        state->keptState(kCustomersSection)["search"] = "mehta";

        const auto outcome = settle(state->checkAccess());
        // The check deals with error answers itself: its task succeeds for 401, 403 and 500 as
        // well.
        QVERIFY(outcome.ok());
        QTEST(m_calls->signOuts, "signOuts");
        QTEST(int(state->leads().size()), "leads");
        // Activities follow the leads: 5 leads leave 1 activity, and no leads leave none.
        QCOMPARE(state->activities().size(), state->leads().empty() ? 0u : 1u);
        QTEST(int(state->products().size()), "products");
        QTEST(int(state->quotes().size()), "quotes");
        // Each section's kept state goes with the right to open that section.
        QTEST(state->keptState(kCatalogueSection).contains("search"), "catalogueStateKept");
        QCOMPARE(state->keptState(kCustomersSection).contains("search"), !state->leads().empty());
        // A successful answer is also stored in the snapshot as it came; the error rows have no
        // such record to compare.
        if (status == 200) QCOMPARE(state->data()["access"], Json::parse(answer.toStdString()));
    }

    void accessPollingRunsOneCheckAtATime()
    {
        // Set before makeState, so the timers of the new state run with these intervals and not
        // with the long ones from init.
        WorkspaceState::setPollIntervalsForTests(40ms, 24h);
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"permissions\":{}}");
        // The request reaches the server, but its answer waits until release is called with the
        // request's index in order of arrival, counted from 0.
        held.held = true;
        (*m_routes)[QStringLiteral("/access")] = held;
        auto state = makeState();
        int ticks = 0;
        // An independent count of timer ticks; without it the test could not tell skipped checks
        // from a timer that never fired.
        connect(&state->accessPoll(), &QTimer::timeout, state.get(), [&ticks] { ++ticks; });
        QVERIFY(m_server->waitForRequests(1));
        // Several ticks pass while the first check is still waiting for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 4, 30000);
        // After at least four ticks there is still one request, so a tick during a running check
        // starts nothing.
        QCOMPARE(openRequests(*m_api), 1);
        QCOMPARE(m_routes->countOf(QStringLiteral("/access")), 1);
        // Applies to requests still to come. The first one already has its held answer and needs
        // the release below.
        m_routes->answer(QStringLiteral("/access"), 200, "{\"permissions\":{}}");
        m_server->release(0);
        // The first request plus two more shows that polling goes on once the check has ended.
        QVERIFY(m_server->waitForRequests(3));
        QCOMPARE(m_calls->signOuts, 0);

        // After the end no further check is made: both polls stop.
        state->end();
        // The version timer is tested too, because the end has to silence both.
        QVERIFY(!state->accessPoll().isActive());
        QVERIFY(!state->versionPoll().isActive());
    }

    // Unlike the access check, a refresh signs out for 401 alone; 403 and 500 are reported to the
    // user and leave the old snapshot in place.
    void refresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("signOuts");
        QTest::addColumn<int>("notices");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("answer replaces the snapshot") << 200 << 0 << 0 << true;
        QTest::newRow("401 signs out") << 401 << 1 << 0 << false;
        QTest::newRow("403 only shows a notice") << 403 << 0 << 1 << false;
        QTest::newRow("500 shows a notice") << 500 << 0 << 1 << false;
    }

    void refresh()
    {
        QFETCH(int, status);
        // The revision differs from the snapshot's r1 and there is no storage notice, so both the
        // kept revision and the dropped notice can be seen below.
        const Json fresh = jsonLiteral("{'user':{'id':'u1','role':'owner'},'revision':'r9','leads':[]}");
        m_routes->answer(QStringLiteral("/bootstrap"), status, status == 200 ? jsonBody(fresh) : QByteArray("{\"error\":\"No entry\"}"));
        Json data = snapshot();
        data["storageNotice"] = "Local sync can be retried.";
        auto state = makeState(data);
        QSignalSpy notices(state.get(), &WorkspaceState::notice);
        QSignalSpy changes(state.get(), &WorkspaceState::changed);

        // Starts the task without waiting for it, which leaves room to see the busy flag while the
        // request runs.
        const auto task = track(state->refresh());
        // Holds before the event loop has run, so busy is set in the call itself.
        QVERIFY(state->busy());
        QVERIFY(spinUntil([&] { return task->done; }));
        // An error answer ends in a notice or a sign-out, not in a failed task.
        QVERIFY(task->ok());
        QVERIFY(!state->busy());
        QTEST(m_calls->signOuts, "signOuts");
        QTEST(int(notices.size()), "notices");
        QFETCH(bool, replaced);
        QCOMPARE(state->data() == fresh, replaced);
        // A manual refresh keeps only the notice the answer carries; the revision stays.
        QCOMPARE(state->storageNotice().has_value(), !replaced);
        // In the successful row the data now says r9 while the state still says r1: a refresh
        // replaces the data but does not move the revision used by the version check.
        QCOMPARE(*state->revision(), QStringLiteral("r1"));
        // The service's own error text reaches the user.
        if (status == 403) QCOMPARE(notices.first().first().toString(), QStringLiteral("No entry"));
        // These are lower bounds: further change signals do not fail the test, and the sign-out
        // row needs one less.
        QVERIFY(changes.size() >= (status == 401 ? 1 : 2));
    }

    void refreshAfterTheClientMovedReopens()
    {
        auto state = makeState();
        // The state was made for the scripted server, so from here its client points somewhere
        // else.
        m_api->setAddress(QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(settle(state->refresh()).ok());
        QCOMPARE(m_calls->reopens, 1);
        // The old server gets no request: the move is noticed before anything is sent, and the
        // shell is reopened instead.
        QCOMPARE(m_server->count(), 0);
        QVERIFY(!state->busy());
    }

    void deferredSnapshotReloadsOnceAfterTheFirstFrame()
    {
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(snapshot()));
        Json data = snapshot();
        data["deferred"] = true;
        auto state = makeState(data);
        // Gives queued work a chance to run, so the zero counts below mean that the state really
        // waits for the first frame.
        QCoreApplication::processEvents();
        QCOMPARE(openRequests(*m_api), 0);
        QCOMPARE(m_routes->countOf(QStringLiteral("/bootstrap")), 0);
        state->firstFrameShown();
        // The request is already open when firstFrameShown returns.
        QCOMPARE(openRequests(*m_api), 1);
        // The answer has no deferred key, so its absence shows that the snapshot was replaced.
        QVERIFY(spinUntil([&] { return !state->data().contains("deferred"); }));
        // The new snapshot is not deferred, so it leads to no second load.
        QCOMPARE(m_routes->countOf(QStringLiteral("/bootstrap")), 1);
    }

    void localServiceHasNoVersionCheckAndNoReloadOnEvents()
    {
        // A version poll running by mistake would fire within milliseconds instead of staying
        // hidden behind the long default.
        WorkspaceState::setPollIntervalsForTests(24h, 20ms);
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(snapshot()));
        Json data = snapshot();
        // Online, a missing revision causes a check at once, as the next test shows. Leaving it
        // out here proves that the local service is spared even then.
        data.erase("revision");
        auto state = makeState(data);
        QVERIFY(!state->online());
        QVERIFY(!state->versionPoll().isActive());
        m_api->notifyWorkspaceChanged();
        QCoreApplication::processEvents();
        QCOMPARE(openRequests(*m_api), 0);
        QCOMPARE(m_server->count(), 0);
        // The hook is an empty function here, so no save question is installed for a local
        // service.
        QVERIFY(!m_api->confirmOnlineSave);
    }

    void onlineVersionCheck()
    {
        goOnline();
        // The revision is a number here and a string further down; the state turns both into text,
        // so 7 becomes "7".
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":7}");
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(snapshot()));
        Json data = snapshot();
        data.erase("revision");
        auto state = makeState(data);
        // Taken once and read after the version change, so the stale mark has to appear in this
        // same object.
        Json& catalogue = state->keptState(kCatalogueSection);
        QSignalSpy events(m_api.get(), &SalesApi::workspaceChanges);

        // Without a revision one check runs at once; its answer is only remembered.
        QVERIFY(spinUntil([&] { return state->revision().has_value(); }));
        QCOMPARE(*state->revision(), QStringLiteral("7"));
        // There was no earlier revision to compare with, so the first answer is not reported as a
        // change.
        QCOMPARE(events.size(), 0);
        QCOMPARE(m_routes->countOf(QStringLiteral("/workspace-version")), 1);

        // Same revision: nothing. A new one: one event, stale catalogue, one reload.
        QVERIFY(settle(state->checkOnlineVersion()).ok());
        QCOMPARE(events.size(), 0);
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":\"8\"}");
        QVERIFY(settle(state->checkOnlineVersion()).ok());
        QCOMPARE(events.size(), 1);
        QCOMPARE(catalogue["stale"], Json(true));
        // One reload: once it has ended nothing else is on its way.
        QVERIFY(spinUntil([&] { return m_routes->countOf(QStringLiteral("/bootstrap")) == 1; }));
        // The count above shows that the reload has arrived, and this wait that it has ended.
        // Checking the count again then catches a second reload that followed the first.
        QVERIFY(spinUntil([&] { return openRequests(*m_api) == 0; }));
        QCOMPARE(m_routes->countOf(QStringLiteral("/bootstrap")), 1);
        // The reload does not move the revision.
        QCOMPARE(*state->revision(), QStringLiteral("8"));

        // Failures are ignored and keep the revision.
        m_routes->answer(QStringLiteral("/workspace-version"), 401, "{\"error\":\"Signed out\"}");
        QVERIFY(settle(state->checkOnlineVersion()).ok());
        QCOMPARE(*state->revision(), QStringLiteral("8"));
        // Signing out on 401 is left to the access check and the manual refresh; a version check
        // with the same status does not do it.
        QCOMPARE(m_calls->signOuts, 0);
    }

    void onlineReloadRunsOneAtATimeAndKeepsTheNotice()
    {
        goOnline();
        ScriptedAnswer held = ScriptedAnswer::json(200, jsonBody(jsonLiteral("{'user':{'id':'u1'},'revision':'r2'}")));
        held.held = true;
        (*m_routes)[QStringLiteral("/bootstrap")] = held;
        Json data = snapshot();
        data["storageNotice"] = "Earlier notice";
        // The snapshot has a revision, so no version check runs at the start and request 0 below
        // is the reload.
        auto state = makeState(data);

        m_api->notifyWorkspaceChanged();
        // The second event must come while the first reload is surely running, so the test waits
        // until the server has the request.
        QVERIFY(m_server->waitForRequests(1));
        m_api->notifyWorkspaceChanged();  // dropped, not queued
        // Version checks are skipped while the reload runs.
        QVERIFY(settle(state->checkOnlineVersion()).ok());
        QCOMPARE(openRequests(*m_api), 1);
        // One request in total covers both cases: the second event started no reload and the
        // version check sent nothing.
        QCOMPARE(m_server->count(), 1);
        m_server->release(0);
        QVERIFY(spinUntil([&] { return state->data()["revision"] == "r2"; }));
        // The answer carries no notice, yet the earlier one survives. A manual refresh would have
        // dropped it.
        QCOMPARE(*state->storageNotice(), QStringLiteral("Earlier notice"));
        QVERIFY(spinUntil([&] { return openRequests(*m_api) == 0; }));
        // Still one request after the reload has ended, so the second event was not saved up for
        // later.
        QCOMPARE(m_server->count(), 1);

        // A dismissed notice comes back with the next reload while the client holds it.
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(jsonLiteral("{'user':{'id':'u1'}}")));
        state->dismissStorageNotice();
        QVERIFY(!state->storageNotice());
        // The answer scripted above has no notice, so the text seen after the reload can come from
        // the client alone.
        m_api->setStorageNotice(QStringLiteral("Held by the client"));
        QVERIFY(settle(state->refreshOnline()).ok());
        QCOMPARE(*state->storageNotice(), QStringLiteral("Held by the client"));
        // A failing reload changes nothing.
        m_routes->answer(QStringLiteral("/bootstrap"), 500, "{\"error\":\"Busy\"}");
        // A copy, since the state's own data could change under a reference.
        const Json before = state->data();
        QVERIFY(settle(state->refreshOnline()).ok());
        QCOMPARE(state->data(), before);
    }

    void onlineSavesAskWhileAutomaticSavingIsOff()
    {
        goOnline();
        // Checks the premise of the test: if this request did not count as saving, no question
        // would be asked and the later checks would mean nothing.
        QVERIFY(SalesApi::savingRequest(QStringLiteral("/leads"), QStringLiteral("POST")));
        m_routes->answer(QStringLiteral("/leads"), 200, "{\"id\":\"l9\"}");
        // The same revision as in the snapshot, so a version check during the test finds no change
        // and starts no reload.
        m_routes->answer(QStringLiteral("/workspace-version"), 200, "{\"revision\":\"r1\"}");
        m_api->setAutomaticSaving(false);
        auto state = makeState();

        QVERIFY(settle(m_api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object())).ok());
        // The question names the path of the save, and it was asked once.
        QCOMPARE(m_calls->confirmations, QStringList{QStringLiteral("/leads")});

        m_calls->answer = false;
        QVERIFY(!settle(m_api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object())).ok());
        // The count stays at 1 from the accepted save, so a declined one is stopped before it
        // reaches the server.
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads")), 1);

        // Once the shell has ended the confirmation is gone: the save is refused.
        m_calls->answer = true;
        state->end();
        QVERIFY(!m_api->confirmOnlineSave);
        // The reply is set to true again, so this refusal comes from the missing hook and not from
        // the user's answer.
        QVERIFY(!settle(m_api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object())).ok());
        QCOMPARE(m_routes->countOf(QStringLiteral("/leads")), 1);
    }

    void answersAfterTheEndChangeNothing()
    {
        // A 401 would sign out in both the access check and the refresh, so an answer still acted
        // on after the end would show in the counter.
        ScriptedAnswer held = ScriptedAnswer::json(401, "{\"error\":\"Signed out\"}");
        held.held = true;
        (*m_routes)[QStringLiteral("/access")] = held;
        (*m_routes)[QStringLiteral("/bootstrap")] = held;
        auto state = makeState();
        QSignalSpy notices(state.get(), &WorkspaceState::notice);
        const auto access = track(state->checkAccess());
        const auto refresh = track(state->refresh());
        // Both requests have to be on the server before the end, otherwise there would be no late
        // answer to ignore. Their order does not matter because both are released.
        QVERIFY(m_server->waitForRequests(2));
        state->end();
        m_server->release(0);
        m_server->release(1);
        // The tasks must still finish after the end; one left hanging would fail here.
        QVERIFY(spinUntil([&] { return access->done && refresh->done; }));
        QCOMPARE(m_calls->signOuts, 0);
        QCOMPARE(notices.size(), 0);

        // A shell deleted while its request runs is just as quiet.
        auto gone = makeState();
        const auto late = track(gone->checkAccess());
        QVERIFY(m_server->waitForRequests(3));
        // Destroys the state while its check waits. The tracked task is held separately, so its
        // end can still be observed.
        gone.reset();
        // The third request of this test, hence index 2; the access route still gives the held
        // 401.
        m_server->release(2);
        QVERIFY(spinUntil([&] { return late->done; }));
        QCOMPARE(m_calls->signOuts, 0);
    }

    void derivedValues()
    {
        Json data = snapshot();
        // A fraction checks the conversion: 2.7 is cut to 2 and not rounded to 3.
        data["pendingOrderApprovals"] = 2.7;
        auto state = makeState(data);
        QVERIFY(state->owner());
        // The won and the lost lead fall out, which leaves l1, l3 and l4.
        QCOMPARE(state->open().size(), 3u);
        // Open leads with a follow-up on or before today, most urgent first; Won never counts.
        const auto due = state->due();
        QCOMPARE(due.size(), 2u);
        QCOMPARE(due[0]["id"], Json("l3"));
        QCOMPARE(due[1]["id"], Json("l1"));
        // The badge shows the size of the due list.
        QCOMPARE(followUpsBadge(*state), 2);
        QCOMPARE(state->pendingOrderApprovals(), 2);
        state->setPendingOrderApprovals(Json(0));
        QCOMPARE(orderFormsBadge(*state), 0);
        state->setPendingOrderApprovals(Json("3"));
        // A number written as text is not read as 3; it counts as none.
        QCOMPARE(state->pendingOrderApprovals(), 0);
        // The customer hint appears only when the summary counts more customers than the snapshot holds.
        QCOMPARE(customerHint(*state), QString());
        // 240 is more than the 5 leads held, so the hint appears. With a total of 5 further down
        // nothing is missing, and the hint is empty.
        data["customerSummary"] = jsonLiteral("{'total':240}");
        state->replaceSnapshot(data);
        QCOMPARE(customerHint(*state), QStringLiteral("Recent 5 customers shown here. Open Customers to search and filter "
                                                     "all 240 customers. Summary totals include everyone."));
        data["customerSummary"] = jsonLiteral("{'total':5}");
        state->replaceSnapshot(data);
        QCOMPARE(customerHint(*state), QString());
        Json oneLead = data;
        // A single lead with a total of 2 checks the singular in the first part of the sentence
        // while the second part stays plural.
        oneLead["leads"] = Json::array({data["leads"][0]});
        oneLead["customerSummary"] = jsonLiteral("{'total':2}");
        state->replaceSnapshot(oneLead);
        QCOMPARE(customerHint(*state), QStringLiteral("Recent 1 customer shown here. Open Customers to search and filter "
                                                     "all 2 customers. Summary totals include everyone."));

        // A malformed list draws as empty.
        data["leads"] = "broken";
        state->replaceSnapshot(data);
        QVERIFY(state->leads().empty());

        // Guide file key: URL-safe Base64 of "workspace:user" without padding.
        QCOMPARE(WorkspaceState::guideKey(jsonLiteral("{'workspace_id':'w1','id':'u1'}")), QStringLiteral("dzE6dTE"));
        QCOMPARE(WorkspaceState::guideKey(jsonLiteral("{'workspace_id':'?\u003f>','id':7}")), QStringLiteral("Pz8-Ojc"));
        // The replaced snapshots kept user u1 in workspace w1, so the file name is the first key
        // above.
        QVERIFY(state->guideFilePath().endsWith(QStringLiteral("/data/client/guides/dzE6dTE.json")));
    }

    void goSwitchesSectionAndSubSection()
    {
        auto state = makeState();
        // The context is tied to one section, so its sub-section can be read and set while another
        // section is open.
        const SectionContext orders = sectionContextFor(*state, kOrderFormsSection);
        QObject page;
        QStringList heard;
        // The page object is the listener here, as a real page would be.
        orders.onSubSectionChanged(&page, [&heard](const QString& key) { heard << key; });
        QCOMPARE(state->section(), kOverviewSection);
        // The menu's first entry until one is chosen; a section without a menu has none.
        QCOMPARE(orders.subSection(), QStringLiteral("composer"));
        QCOMPARE(sectionContextFor(*state, kSettingsSection).subSection(), QString());
        state->go(kOrderFormsSection, QStringLiteral("report"));
        QCOMPARE(state->section(), kOrderFormsSection);
        QCOMPARE(orders.subSection(), QStringLiteral("report"));
        state->go(kSettingsSection);
        QCOMPARE(state->section(), kSettingsSection);
        // Opening another section without a key leaves the choice made for the orders section
        // untouched.
        QCOMPARE(orders.subSection(), QStringLiteral("report"));

        // The page moving on its own is remembered; only a change is heard, and only its section's.
        orders.setSubSection(QStringLiteral("approvals"));
        orders.setSubSection(QStringLiteral("approvals"));
        state->go(kOrderFormsSection, QStringLiteral("approvals"));
        state->go(kSettingsSection, QStringLiteral("report"));
        QCOMPARE(state->subSection(kOrderFormsSection), QStringLiteral("approvals"));
        // Of the five moves so far that named a key, two are heard: the first change to report and
        // the first to approvals. The repeats change nothing, and the last one belongs to the
        // settings section.
        QCOMPARE(heard, (QStringList{"report", "approvals"}));

        // Once the workspace is gone the page hears nothing more.
        state->end();
        state->go(kOrderFormsSection, QStringLiteral("settings"));
        // The call after the end names a new key for the same section, so without the end it would
        // have been a third entry.
        QCOMPARE(heard.size(), 2);
    }

    // Navigation, page access and the order menu are decided separately, so each row lists all
    // three. The numbers are section numbers: navigation is in registry order, while allowed pages
    // are in ascending order because the test counts upwards.
    void sectionGates_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("access");  // empty: no access map
        QTest::addColumn<QList<int>>("navigation");
        QTest::addColumn<QList<int>>("allowed");
        QTest::addColumn<QStringList>("orderMenu");

        // Section 12 stands between 5 and 6, so its place in the navigation does not follow from
        // its number.
        const QList<int> all{0, 1, 2, 3, 4, 5, 12, 6, 7, 8, 9, 10, 11};
        const QList<int> base{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("owner without an access map")
            << "owner" << QByteArray() << all << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
            << QStringList{};
        // orders.view falls back to false for the sub-menu, true for the page.
        QTest::newRow("teammate without an access map")
            << "sales" << QByteArray() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << base << QStringList{};
        // Navigation still shows ten entries although pages 4, 5 and 9 alone may be opened: a
        // missing right closes a page without removing its entry. The report entry leaves the menu
        // because its right is false.
        QTest::newRow("teammate without crm.view")
            << "sales"
            << QByteArray("{\"permissions\":{\"catalogue.view\":true,\"orders.view\":true,\"orders.report\":false,"
                          "\"settings.view\":true}}")
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{4, 5, 9}
            << QStringList{"composer", "approvals"};
        // The three extra rights add 10, 11 and 12 to both lists. Pages 4, 6, 7 and 8 stay closed
        // because the map does not grant them, and the report entry is missing for the same
        // reason.
        QTest::newRow("teammate with audit, studio and sale book")
            << "sales"
            << QByteArray("{\"permissions\":{\"crm.view\":true,\"workspace.audit\":true,\"quarn.view\":true,"
                          "\"sale_book.view\":true,\"orders.view\":true}}")
            << all << QList<int>{0, 1, 2, 3, 5, 9, 10, 11, 12} << QStringList{"composer", "approvals"};
    }

    void sectionGates()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, access);
        // Empty bytes mean that no bootstrap is made, which leaves the client without an access
        // map and puts the fallbacks to the test.
        if (!access.isEmpty()) {
            // The client takes its access map from the bootstrap answer.
            Json answer = snapshot();
            answer["access"] = Json::parse(access.toStdString());
            m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(answer));
            QVERIFY(settle(m_api->bootstrap()).ok());
        }
        Json data = snapshot();
        // The role comes from the snapshot and the rights from the client, so a row can combine
        // them freely.
        data["user"]["role"] = us(role);
        auto state = makeState(data);

        QList<int> navigation;
        for (const Section& section : workspaceSections().sections())
            if (inNavigation(*state, section.id)) navigation << sectionNumber(section.id);
        QTEST(navigation, "navigation");
        QList<int> allowed;
        // Covers the section numbers 0 to 12. A new section needs a higher bound here as well as
        // new entries in the expected lists.
        for (int index = 0; index < 13; ++index)
            if (pageAllowed(*state, SectionId{index})) allowed << index;
        QTEST(allowed, "allowed");
        QStringList keys;
        const Section* orders = findSection(kOrderFormsSection);
        QVERIFY(orders && orders->menu && orders->menuShown);
        // A hidden menu leaves the list empty, which is what the rows without an access map
        // expect.
        if (orders->menuShown(*state))
            for (const SectionMenuEntry& entry : orders->menu(*state)) keys << entry.key;
        QTEST(keys, "orderMenu");
    }

    void approverSeesTheCountOthersTheirSubmissions()
    {
        m_routes->answer(QStringLiteral("/bootstrap"), 
            200, jsonBody(jsonLiteral("{'access':{'permissions':{'orders.view':true,'orders.report':true}}}")));
        // Both states below share this client and its rights, so their differences come from the
        // role alone.
        QVERIFY(settle(m_api->bootstrap()).ok());
        Json data = snapshot();
        data["pendingOrderApprovals"] = 4;
        auto owner = makeState(data);
        QCOMPARE(orderMenu(*owner).size(), 4u);
        QCOMPARE(orderMenu(*owner)[1].label, QStringLiteral("Approvals"));
        // The second entry carries the number of waiting approvals from the snapshot, and the
        // section badge repeats it.
        QCOMPARE(orderMenu(*owner)[1].badge, 4);
        QCOMPARE(orderFormsBadge(*owner), 4);
        // The count of 4 stays in the data, so the zero badges below show that it is withheld from
        // a teammate.
        data["user"]["role"] = "sales";
        auto teammate = makeState(data);
        // One entry less than the owner sees with the same rights.
        QCOMPARE(orderMenu(*teammate).size(), 3u);
        QCOMPARE(orderMenu(*teammate)[1].label, QStringLiteral("My submissions"));
        QCOMPARE(orderMenu(*teammate)[1].badge, 0);
        QCOMPARE(orderFormsBadge(*teammate), 0);
    }
};

QTEST_MAIN(TestWorkspaceState)
#include "test_workspace_state.moc"
