// The Catalogue page's state against a scripted service on loopback: how it
// starts and continues, which request one load sends, late answers and
// failures, folded reloads, saved filters per side, and the view preference.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Runs the page state against a loopback server whose answers are scripted per route. A test sets
// up routes, saved filters and m_map, opens a state, triggers loads, and then checks the received
// requests, the state and the map. Opening with "loaded" true in the map continues from it without
// a request unless "stale" is set; otherwise the saved filters are restored and a load starts.
// requestSeq() counts the loads started and requestsTo() the requests received, so together they
// show that nothing extra was sent.
constexpr auto kItems = "/catalogue/items";

Json page(const char* text) { return jsonLiteral(text); }

// Builds an answer with ids from `from` upwards: articles(5, 100) has ids 100 to 104. The total
// stays 120 whatever the count, so a test can tell total() from the number of items.
QByteArray articles(int count, int from = 1)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i) items.push_back({{"id", i}, {"name", "Article " + std::to_string(i)}});
    Json answer = {{"items", items}, {"total", 120}, {"archivedCount", 4}, {"colors", {"Red", "Navy"}}};
    return jsonBody(answer);
}

// The query of one received request, decoded.
}  // namespace

// init() and cleanup() surround every test and every data row, so routes, client and map start
// anew each time. Only m_home lasts for the whole run.
class TestCatalogueQueryState : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    // The state reads this map when it opens and writes it when it closes. Tests fill it
    // beforehand to stand for an earlier visit and inspect it afterwards.
    Json m_map;

    ScriptableServer& server() { return m_routes->server(); }

    // Returns without waiting: on a fresh start the load is still running, so callers wait with
    // settled(). Without owner rights the state has no access to rates.
    std::unique_ptr<CatalogueBrowserState> openState(bool owner = true)
    {
        auto state = std::make_unique<CatalogueBrowserState>(*m_api, m_map, owner);
        state->open();
        return state;
    }

    // Requests to one route, in order.
    QList<ReceivedRequest> requestsTo(const QString& route)
    {
        QList<ReceivedRequest> found;
        for (const auto& request : server().requests())
            if (ScriptedRoutes::routeOf(request) == route) found << request;
        return found;
    }

    // Index among all requests of the `n`th catalogue request, once it came; -1 when it did not.
    int itemsRequest(int n)
    {
        int index = -1;
        spinUntil([&] {
            // Counting starts again on every turn because the request list may have grown. &&
            // keeps requests to other routes out of the count, yet index is the position among all
            // requests, which is what release() takes.
            int seen = 0;
            for (int i = 0; i < server().count(); ++i)
                if (ScriptedRoutes::routeOf(server().requests()[i]) == kItems && ++seen == n) index = i;
            return index >= 0;
        }, kPatienceMs);
        return index;
    }

    // Keeps answers to the items route back until release(), so a test can act while a load is
    // surely running.
    void holdItems()
    {
        (*m_routes)[kItems].held = true;
    }

    // Returns true at once when no load is running. A typed search still waiting for its timer
    // doesn't count as loading, so search tests wait for the request instead.
    bool settled(CatalogueBrowserState& state)
    {
        return spinUntil([&state] { return !state.loading(); }, kPatienceMs);
    }

    // A marker request through the same client, answered: whatever the client sent before it
    // has reached the server by then.
    void fence()
    {
        (*m_routes)["/fence"] = ScriptedAnswer::json(200, "{}");
        QVERIFY(settle(m_api->call(QStringLiteral("/fence")), kPatienceMs).ok());
    }

private slots:
    void initTestCase()
    {
        // Cuts the client's time limits to a twentieth. The call is static, so it covers the
        // clients that init() creates later.
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    void init()
    {
        // The server must exist first, since the client is built with its origin.
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(server().origin());
        m_map = Json::object();
        (*m_routes)[kItems] = ScriptedAnswer::json(200, articles(3));
        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(200, R"({"view":"list"})");
        (*m_routes)["/quarn/runtime"] = ScriptedAnswer::json(200, R"({"rules":[]})");
    }

    void cleanup()
    {
        // The client is closed and released before the server it talks to. The states are locals
        // of the tests and are already destroyed by now, so none still refers to the client.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void freshStartRestoresSavedFiltersAndLoads()
    {
        m_api->filters().set("catalogue", page("{'q':'silk','colors':['Red'],'sort':'price','arrivals':'latest'}"));
        auto state = openState(false);  // no rates: the saved price sort falls back
        QVERIFY(settled(*state));
        // The view and the quarnRuntime value come from requests of their own, which loading()
        // doesn't cover, so they need a separate wait.
        QVERIFY(spinUntil([&] { return state->view() == "list" && state->quarnRuntime().has_value(); }, kPatienceMs));

        const auto sent = requestsTo(kItems);
        QCOMPARE(sent.size(), 1);
        const QUrlQuery query = queryOf(sent.front());
        QCOMPARE(query.queryItemValue("q"), QString("silk"));
        QCOMPARE(query.queryItemValue("color"), QString("Red"));
        QCOMPARE(query.queryItemValue("sort"), QString("name"));
        QCOMPARE(query.queryItemValue("arrivals"), QString("latest"));
        QCOMPARE(query.queryItemValue("archived"), QString("active"));
        QCOMPARE(state->items().size(), size_t(3));
        QCOMPARE(state->total(), 120);
        QCOMPARE(state->archivedCount(), 4);
        QVERIFY(state->loadedOnce());
        // The saved entry now describes the query sent: the price sort is gone.
        QCOMPARE(m_api->filters().get("catalogue").dump(),
                 page("{'q':'silk','arrivals':'latest','colors':['Red']}").dump());
    }

    // The two rows sit on either side of the limit: 200 ids still fit the GET query, and the 201st
    // moves the whole query to a POST on another route.
    void manySelectedGoInABody_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("route");
        QTest::newRow("200 in the query string") << 200 << QString(kItems);
        QTest::newRow("201 in a POST body") << 201 << QString("/catalogue/browse");
    }

    void manySelectedGoInABody()
    {
        QFETCH(int, count);
        QFETCH(QString, route);
        (*m_routes)["/catalogue/browse"] = ScriptedAnswer::json(200, articles(2));
        Json ids = Json::array();
        for (int i = 0; i < count; ++i) ids.push_back(std::to_string(i));
        // "loaded" keeps open() from sending a request, so the explicit load() below is the only
        // one.
        m_map = {{"loaded", true}, {"selected", ids}};
        auto state = openState();
        QVERIFY(settle(state->load()).ok());

        const auto sent = requestsTo(route);
        QCOMPARE(sent.size(), 1);
        if (count <= 200) {
            QCOMPARE(queryOf(sent.front()).allQueryItemValues("selected").size(), count);
            QCOMPARE(sent.front().method, QByteArray("GET"));
        } else {
            const Json body = Json::parse(sent.front().decodedBody.toStdString());
            QCOMPARE(sent.front().method, QByteArray("POST"));
            QCOMPARE(body["selected"].size(), size_t(count));
            // In the body an empty search is an empty string, not a bare key, and the page number
            // travels as text.
            QCOMPARE(body["q"], Json(""));
            QCOMPARE(body["page"], Json("0"));
        }
    }

    void onlyTheLatestLoadChangesThePage_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("first answer arrives last") << false;
        QTest::newRow("first load fails last") << true;
    }

    void onlyTheLatestLoadChangesThePage()
    {
        QFETCH(bool, firstFails);
        m_map = {{"loaded", true}};
        auto state = openState();
        // Answers by query text instead of by route: a request without q=second is held back 300
        // ms, the other is answered at once. That makes the older load end last, once with data
        // and once with a failure.
        server().setHandler([firstFails](const ReceivedRequest& request) {
            if (!request.target.contains("q=second")) {
                ScriptedAnswer late = firstFails ? ScriptedAnswer::json(500, R"({"error":"Busy"})")
                                                 : ScriptedAnswer::json(200, articles(5, 100));
                late.headDelayMs = 300;
                return late;
            }
            return ScriptedAnswer::json(200, articles(2, 1));
        });
        auto first = track(state->load());
        // The first request must have arrived before the filters change; otherwise it might not be
        // the older of two requests under way.
        QVERIFY(itemsRequest(1) >= 0);
        CatalogueFilters filters = state->filters();
        filters.search = "second";
        state->changeFilters(filters);
        // Waits for the older load, not the newer one, so the checks below run after its late
        // answer was handled.
        QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        // The newer answer has two articles from id 1, the late one five from id 100, so size and
        // first id tell which one the page kept.
        QCOMPARE(state->items().size(), size_t(2));
        QCOMPARE(state->items().front()["id"], Json(1));
        QVERIFY(!state->error().has_value());
        QVERIFY(!state->loading());
    }

    void workspaceChangesFoldIntoOneReload()
    {
        m_map = {{"loaded", true}};
        auto state = openState();
        holdItems();
        // Taken before the load: load() makes it seq + 1 and the single reload seq + 2. Three
        // separate reloads would reach seq + 4.
        const int seq = state->requestSeq();
        auto running = track(state->load());
        const int index = itemsRequest(1);
        QVERIFY(index >= 0);
        (*m_routes)[kItems].held = false;
        // The route no longer holds answers, but the first request stays held until release(). All
        // three events therefore arrive during a running load, and the reload they cause is
        // answered at once.
        m_api->notifyWorkspaceChanged();
        m_api->notifyWorkspaceChanged();
        m_api->notifyWorkspaceChanged();
        QVERIFY(state->loading());
        server().release(index);
        QVERIFY(spinUntil([&] { return running->done && requestsTo(kItems).size() == 2 && !state->loading(); },
                          kPatienceMs));
        // A folded reload starts as the load before it ends: none is left to come.
        QCOMPARE(state->requestSeq(), seq + 2);

        // Without a running load an event loads at once.
        m_api->notifyWorkspaceChanged();
        QVERIFY(spinUntil([&] { return requestsTo(kItems).size() == 3 && !state->loading(); }, kPatienceMs));
    }

    void unknownAudienceGoesBackToAll()
    {
        // Page 2 is set so that the return to page 0 can be seen once the audience is dropped.
        m_map = {{"loaded", true}, {"audience", "brides"}, {"page", 2}, {"total", 200}};
        auto state = openState();
        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":[],"total":9,"audiences":{"brides":"Brides"}})");
        QVERIFY(settle(state->load()).ok());
        QCOMPARE(state->filters().audience.key(), QString("brides"));
        // The answer names one audience and seven are listed, so the other six don't come from it.
        QCOMPARE(state->audiences().size(), size_t(7));

        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":[],"total":9})");
        const int seq = state->requestSeq();
        QVERIFY(settle(state->load()).ok());
        // The second load's answer no longer lists "brides", which starts a follow-up with
        // audience all. settle() waited only for that load, so this waits for request three.
        QVERIFY(spinUntil([&] { return requestsTo(kItems).size() == 3 && !state->loading(); }, kPatienceMs));
        QCOMPARE(state->filters().audience.key(), QString("all"));
        QCOMPARE(queryOf(requestsTo(kItems).back()).queryItemValue("audience"), QString("all"));
        QCOMPARE(queryOf(requestsTo(kItems).back()).queryItemValue("page"), QString("0"));
        // The load and its one follow-up; the follow-up's answer knows "all" and asks for nothing more.
        QCOMPARE(state->requestSeq(), seq + 2);
    }

    void answerWithoutCountsAndFailureKeepsLastResult()
    {
        auto state = openState();
        QVERIFY(settled(*state));
        QCOMPARE(state->archivedCount(), 4);

        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":[{"id":"a"}]})");
        QVERIFY(settle(state->load()).ok());
        QCOMPARE(state->archivedCount(), 4);  // missing: kept
        QCOMPARE(state->total(), 0);          // missing: none
        QVERIFY(state->colors().isEmpty());

        (*m_routes)[kItems] = ScriptedAnswer::json(422, R"({"error":"Catalogue is being rebuilt"})");
        // The task ends well even though the service answered 422: a failed load shows in error(),
        // not in the task's result.
        QVERIFY(settle(state->load()).ok());
        QCOMPARE(state->error().value_or(QString()), QString("Catalogue is being rebuilt"));
        // The one article is "a" from the answer before; a failure leaves the shown list in place.
        QCOMPARE(state->items().size(), size_t(1));
        QVERIFY(!state->loading());

        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":{"id":"x"}})");
        QVERIFY(settle(state->load()).ok());
        // The status is 200, but items is an object instead of a list, and that counts as a
        // failure too.
        QVERIFY(state->error().has_value());
        QCOMPARE(state->items().front()["id"], Json("a"));

        // A page closed after a failure starts fresh next time.
        state->close();
        QCOMPARE(m_map["loaded"], Json(false));
    }

    void leavingAndComingBackSendsNothing()
    {
        auto state = openState();
        QVERIFY(settled(*state));
        // The view is loaded by its own request. Waiting for it keeps that request from arriving
        // after sentBefore is taken.
        QVERIFY(spinUntil([&] { return state->view() == "list"; }, kPatienceMs));
        CatalogueFilters filters = state->filters();
        filters.arrivals = ArrivalFilter::Latest;
        filters.arrivalLimit = 12;
        filters.selectedColors = {"Red", "Navy"};
        filters.groups = {"Sarees"};
        filters.sort = "name";
        filters.direction = "desc";
        state->changeFilters(filters);
        QVERIFY(settled(*state));
        state->nextPage();
        QVERIFY(settled(*state));
        state->selection().ids = {"2", "3"};
        // items()[1] is the article with id 2, so the restored records must contain the key "2".
        state->selection().cache(state->items()[1]);
        state->selection().photosByProduct["2"] = {"primary", "p7"};
        // Closing right after typing leaves no time for the search to be sent. The text must
        // survive in the map, with its trailing space, without having been queried.
        state->setSearchText("typed ");
        state->close();
        const int sentBefore = server().count();

        // The last query was a plain load: the typed text was still waiting.
        QCOMPARE(m_map["loaded"], Json(true));
        QCOMPARE(m_map["search"], Json("typed "));
        // "color" holds only the first of the two chosen colours, and "size" is empty because none
        // was chosen. The full lists still come back below.
        QCOMPARE(m_map["color"], Json("Red"));
        QCOMPARE(m_map["size"], Json(""));
        // Arrivals aren't kept for the next visit, so the reopened page shows all with the default
        // limit of 100, not latest with 12.
        QVERIFY(!m_map.contains("arrivals"));

        auto again = std::make_unique<CatalogueBrowserState>(*m_api, m_map, true);
        again->open();
        QCOMPARE(again->requestSeq(), 0);
        QVERIFY(!again->loading());
        // Nothing sent can't be waited for directly. Once the marker has been answered, any
        // request from open() would have been counted too, so the one extra request is the marker
        // itself.
        fence();
        QCOMPARE(server().count(), sentBefore + 1);
        QCOMPARE(again->page(), 1);
        QCOMPARE(again->view(), QString("list"));
        QCOMPARE(again->filters().search, QString("typed "));
        QCOMPARE(again->filters().selectedColors, QStringList({"Red", "Navy"}));
        QCOMPARE(again->filters().groups, QStringList{"Sarees"});
        QCOMPARE(again->filters().direction, QString("desc"));
        QCOMPARE(choiceKey(again->filters().arrivals), QString("all"));
        QCOMPARE(again->filters().arrivalLimit, 100);
        QCOMPARE(again->selection().ids, QStringList({"2", "3"}));
        QCOMPARE(again->selection().photosByProduct["2"], Json({"primary", "p7"}));
        QVERIFY(again->selection().records.contains("2"));
        QCOMPARE(again->items().size(), state->items().size());
        QVERIFY(again->loadedOnce());
        // The restored text doesn't start the search timer, so coming back doesn't lead to a
        // delayed load either.
        QVERIFY(!again->searchPending());
    }

    void paletteOpensWithItsSearch()
    {
        m_api->filters().set("catalogue", page("{'q':'old','stock':'available'}"));
        // "stale" forces one load although "loaded" is true. The search comes from this map, and
        // the saved entry is ignored as a whole: its stock filter isn't applied either.
        m_map = {{"loaded", true}, {"search", "kurta"}, {"stale", true}};
        auto state = openState();
        QVERIFY(settled(*state));
        const auto sent = requestsTo(kItems);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(queryOf(sent.front()).queryItemValue("q"), QString("kurta"));
        QCOMPARE(queryOf(sent.front()).queryItemValue("stock"), QString("all"));
        QCOMPARE(requestsTo("/catalogue/preferences").size(), 0);
        QCOMPARE(m_map["stale"], Json(false));
    }

    void searchBurstQueriesTheLastText()
    {
        // Starting on page 3 shows that a new search returns to page 0.
        m_map = {{"loaded", true}, {"page", 3}};
        auto state = openState();
        const int seq = state->requestSeq();
        // Typed with no turn of the event loop between: a burst however busy the machine is.
        state->setSearchText("s");
        state->setSearchText("si");
        state->setSearchText("silk");
        QVERIFY(state->searchPending());
        // Typing alone starts no load; each keystroke leaves just one search pending.
        QCOMPARE(state->requestSeq(), seq);
        QVERIFY(spinUntil([&] { return requestsTo(kItems).size() == 1 && !state->loading(); }, kPatienceMs));
        // One load, and no search left waiting to send another.
        QCOMPARE(state->requestSeq(), seq + 1);
        QVERIFY(!state->searchPending());
        QCOMPARE(queryOf(requestsTo(kItems).front()).queryItemValue("q"), QString("silk"));
        QCOMPARE(queryOf(requestsTo(kItems).front()).queryItemValue("page"), QString("0"));

        state->setSearchText("silk saree");
        QVERIFY(state->searchPending());
        // Cancelling drops the waiting search, so the counts below stay where the first search
        // left them.
        state->cancelSearchTimer();
        QVERIFY(!state->searchPending());
        QCOMPARE(state->requestSeq(), seq + 1);
        QCOMPARE(requestsTo(kItems).size(), 1);
    }

    void archiveKeepsItsOwnFilters()
    {
        // Each side has its own key, and different values in both make a mix-up visible in the
        // query.
        m_api->filters().set("catalogue", page("{'q':'active side'}"));
        m_api->filters().set("catalogue_archive", page("{'q':'old side','direction':'desc'}"));
        auto state = openState();
        QVERIFY(settled(*state));
        state->selection().ids = {"1"};

        state->setArchiveMode(true);
        QVERIFY(settled(*state));
        // Switching sides empties the selection, so ids chosen among active articles aren't
        // carried into the archive.
        QVERIFY(state->selection().ids.isEmpty());
        auto query = queryOf(requestsTo(kItems).back());
        QCOMPARE(query.queryItemValue("archived"), QString("archived"));
        QCOMPARE(query.queryItemValue("q"), QString("old side"));
        QCOMPARE(query.queryItemValue("direction"), QString("desc"));

        state->setArchiveMode(false);
        QVERIFY(settled(*state));
        query = queryOf(requestsTo(kItems).back());
        QCOMPARE(query.queryItemValue("q"), QString("active side"));
        // The active entry stores no direction, so asc is the default; desc from the archive must
        // not carry over.
        QCOMPARE(query.queryItemValue("direction"), QString("asc"));
        QCOMPARE(m_api->filters().get("catalogue_archive").dump(), page("{'q':'old side','direction':'desc'}").dump());
    }

    void answersAfterCloseChangeNothing()
    {
        m_map = {{"loaded", true}, {"items", Json::parse(R"([{"id":"kept"}])")}};
        auto state = openState();
        (*m_routes)[kItems] = ScriptedAnswer::json(200, articles(4));
        // Must follow the assignment of the route, which replaces the whole scripted answer and
        // with it the held flag.
        holdItems();
        auto running = track(state->load());
        const int index = itemsRequest(1);
        QVERIFY(index >= 0);
        const int seq = state->requestSeq();
        state->close();
        // The map said true at the start. Closing during a load sets it to false, so the next
        // visit loads afresh.
        QCOMPARE(m_map["loaded"], Json(false));
        m_api->notifyWorkspaceChanged();
        server().release(index);
        // The task still runs to its end after close(); only its answer is discarded, and the
        // article "kept" stays in state and map.
        QVERIFY(spinUntil([&] { return running->done; }, kPatienceMs));
        QCOMPARE(state->items().size(), size_t(1));
        QCOMPARE(m_map["items"][0]["id"], Json("kept"));
        // Neither the event nor the late answer started another load.
        QCOMPARE(state->requestSeq(), seq);
        QVERIFY(!state->searchPending());
        QCOMPARE(requestsTo(kItems).size(), 1);
    }

    void viewPreference()
    {
        auto state = openState();
        QVERIFY(spinUntil([&] { return state->view() == "list"; }, kPatienceMs));
        // Created after the first view arrived, so it counts only notices from the calls below.
        QSignalSpy notices(state.get(), &CatalogueBrowserState::notice);

        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(200, R"({"view":"grid"})");
        QVERIFY(settle(state->setView("grid")).ok());
        QCOMPARE(notices.count(), 0);
        QCOMPARE(server().last().method, QByteArray("PUT"));
        QCOMPARE(server().last().decodedBody, QByteArray(R"({"view":"grid"})"));

        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(500, R"({"error":"Busy"})");
        QVERIFY(settle(state->setView("list")).ok());
        // The view changes although saving failed, and the failure leads to one notice instead of
        // a failed task.
        QCOMPARE(state->view(), QString("list"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.front().front().toString(),
                 QString("View changed for this session; could not save preference."));

        // A failed or odd read leaves the view alone.
        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(200, R"({"view":"table"})");
        QVERIFY(settle(state->loadPreference()).ok());
        // "table" isn't a known view, so the current one stays even though the status is 200.
        QCOMPARE(state->view(), QString("list"));
    }

    void pagingControls()
    {
        m_map = {{"loaded", true}, {"total", 100}, {"page", 0}};
        auto state = openState();
        QVERIFY(!state->canGoPrevious());
        QVERIFY(state->canGoNext());
        // 100 articles at 48 a page make pages of 48, 48 and 4.
        QCOMPARE(state->pageCount(), 3);
        state->nextPage();
        QVERIFY(state->loading());
        QVERIFY(!state->canGoNext());  // disabled while loading
        QVERIFY(settled(*state));
        QCOMPARE(queryOf(requestsTo(kItems).back()).queryItemValue("page"), QString("1"));

        // The "Selected only" view pages over the selection without a request.
        state->selection().selectedOnly = true;
        // 50 selected ids fill two pages of 48 and 2. nextPage() therefore moves selectedPage from
        // 0 to 1, the last one, and the request count stays the same.
        for (int i = 0; i < 50; ++i) state->selection().ids << QString::number(i);
        const int sent = server().count();
        QVERIFY(state->canGoNext());
        state->nextPage();
        QCOMPARE(state->selection().selectedPage, 1);
        QVERIFY(!state->canGoNext());
        QCOMPARE(server().count(), sent);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueQueryState)
#include "test_catalogue_query_state.moc"
