// The customer directory's state against a scripted service: the request's exact query, saved
// filters and their restore rules, the kept state, answers overtaken by newer loads, the local
// fallback with its follow-up windows, failures, a reload that shrank below the page, selection
// across pages, the search pause, workspace changes, actions and the bulk actions; and a page of
// the real stand-in.
#include "api/filter_store.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_directory_choices.h"
#include "customers/customer_directory_state.h"
#include "customers/customer_sort.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"

#include <QDate>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Paths in the form routeOf() gives them: without the query and without the "/api" prefix that the
// raw request target carries.
const QString kDirectory = QStringLiteral("/customer-directory");
const QString kBulkDelete = QStringLiteral("/leads/bulk-delete");

// The number decides the id, the company and the city: customer(5) is c5, "Shop 5" in Surat, and
// customer(4) is in Jaipur. A test can therefore tell from an id which row of which page it sees.
Json customer(int i, const char* stage = "Qualified")
{
    return Json{{"id", "c" + std::to_string(i)}, {"company", "Shop " + std::to_string(i)}, {"contact", "Ravi"},
                {"city", i % 2 ? "Surat" : "Jaipur"}, {"stage", stage}, {"updatedAt", "2026-01-01T00:00:00Z"}};
}

// The total is independent of the rows, so page(0, 100, 450) is the first of five pages. Keys of
// extra are added beside items and total and would replace them if they had the same name.
QByteArray page(int from, int count, qint64 total, Json extra = Json::object())
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i) items.push_back(customer(i));
    Json answer{{"items", items}, {"total", total}};
    for (auto it = extra.begin(); it != extra.end(); ++it) answer[it.key()] = it.value();
    return jsonBody(answer);
}

// The query as sent, after "/customer-directory?".
QString sentQuery(const ReceivedRequest& request)
{
    return QString::fromUtf8(request.target).section(QLatin1Char('?'), 1);
}

// Keeps the order of the rows, so comparing the result checks sorting as well as membership.
QStringList idsOf(const std::vector<Json>& rows)
{
    QStringList ids;
    for (const Json& row : rows) ids << idOf(row);
    return ids;
}

}  // namespace

// A test sets m_answer, gets an unopened state from make(), adjusts its filters, dialogs or spies,
// and then opens it and reads the requests the server logged. States are locals of the tests, so
// they are gone before cleanup() closes the api they point to.
class TestCustomerDirectoryState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedRoutes> m_routes;
    // Connects to the server in m_routes, so it is created after it in init() and released before
    // it in cleanup().
    std::unique_ptr<SalesApi> m_api;
    // The answer to the n-th directory request (from 0).
    std::function<ScriptedAnswer(const ReceivedRequest&, int)> m_answer;
    // Counted by the handler that init() installs and passed to m_answer as its index. A test that
    // installs its own handler stops this count; directoryRequests() reads the server's log and
    // goes on counting.
    int m_directoryCount = 0;
    QStringList m_toasts;

    QList<ReceivedRequest> directoryRequests() const { return m_routes->sentTo(kDirectory); }

    // Sends the held answer of the n-th directory request (from 0).
    void releaseDirectory(int n)
    {
        // release() takes a position among all requests, so the n-th directory request has to be
        // translated. With the log bulk-delete, directory, directory, n = 1 gives position 2. The
        // counter moves only on a matching route, because && skips seen++ otherwise.
        const auto& all = m_routes->server().requests();
        for (int i = 0, seen = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all[i]) == kDirectory && seen++ == n) return m_routes->server().release(i);
        // Leaves this helper only; the calling test goes on with its next line.
        QFAIL("no such directory request");
    }

    // Hands out the state unopened, so nothing has been requested when the test adds its spies or
    // filters. The parameters come by value, so one set can build several states in turn.
    // setDialogs() is given just a toast here; a test that sets its own dialogs must include the
    // toast again if it reads m_toasts.
    std::unique_ptr<CustomerDirectoryViewState> make(CustomerDirectoryParameters parameters = {})
    {
        // A borrowed pointer: the state must be gone or closed before m_api is reset.
        parameters.api = m_api.get();
        auto state = std::make_unique<CustomerDirectoryViewState>(std::move(parameters));
        CustomerDirectoryDialogs dialogs;
        dialogs.toast = [this](const QString& text) { m_toasts << text; };
        state->setDialogs(dialogs);
        return state;
    }

    // An owner's directory with ticking on; refresh counts into refreshed when given.
    static CustomerDirectoryParameters ownerParameters(int* refreshed = nullptr)
    {
        // Ticking customers for the bulk actions needs both flags here. The counter is held by
        // pointer, so the caller's int has to outlive the state and any bulk action still running;
        // the tests declare it before the state.
        CustomerDirectoryParameters parameters;
        parameters.selectable = true;
        parameters.isOwner = true;
        if (refreshed) {
            parameters.refresh = [refreshed]() -> QCoro::Task<void> {
                ++*refreshed;
                co_return;
            };
        }
        return parameters;
    }

    // Opens the state and waits for its first load to end.
    void openAndSettle(CustomerDirectoryViewState& state)
    {
        state.open();
        // Relies on open() having set loading() before it returns, as otherwise the wait would end
        // at once. A timeout leaves this helper only and marks the test failed.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
    }

private slots:
    void init()
    {
        // The server comes first because the api needs its origin. Both are new for each test, so
        // saved filters and logged requests do not carry over.
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_directoryCount = 0;
        m_answer = nullptr;
        m_toasts.clear();
        // The handler looks up m_answer at the time of each request, so a test may set it any time
        // before the state asks.
        m_routes->server().setHandler([this](const ReceivedRequest& request) {
            const QString route = ScriptedRoutes::routeOf(request);
            if (route == kDirectory) {
                const int n = m_directoryCount++;
                // Without m_answer the directory is empty with a total of 0, which is a valid
                // answer and no error.
                return m_answer ? m_answer(request, n) : ScriptedAnswer::json(200, page(0, 0, 0));
            }
            if (route == kBulkDelete) return ScriptedAnswer::json(200, R"({"ok":true,"deleted":1})");
            if (route == QLatin1String("/quarn/runtime")) return ScriptedAnswer::json(404, R"({"error":"No runtime"})");
            // A route nobody planned for gets an answer too, so a stray request ends instead of
            // staying open.
            return ScriptedAnswer::json(404, R"({"error":"Not found"})");
        });
    }

    void cleanup()
    {
        // The api is closed and destroyed while its server still exists, the reverse of the order
        // in init().
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void defaultQueryIsExact()
    {
        auto state = make();
        openAndSettle(*state);
        QCOMPARE(directoryRequests().size(), 1);
        // Compares the raw target, so it also fixes the "/api" prefix, the bare "q" without "="
        // for an empty search, and the page counted from 0.
        QCOMPARE(QString::fromUtf8(directoryRequests().first().target),
                 QStringLiteral("/api/customer-directory?q&sort=name_asc&stage=All&page=0"));
    }

    // Reads requestPath() without opening the state, so no load is involved. Filters at their
    // defaults leave their key out of the query; here each one is set, which brings out the full
    // order of the keys.
    void everyKeyInOrderAndEncoded()
    {
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = true;
        auto state = make(parameters);
        CustomerDirectoryFilters& filters = state->filters();
        filters.stage = QStringLiteral("Quotation sent");
        filters.followup = QStringLiteral("Upcoming");
        filters.city = QStringLiteral("New Delhi");
        filters.businessType = QStringLiteral("both");
        filters.segment = QStringLiteral("cat/ethnic");
        filters.brand = QStringLiteral("Zari & Co");
        filters.addedBy = QStringLiteral("__owner__");
        filters.source = QStringLiteral("Trade fair");
        filters.tallyGroup = QStringLiteral("Sundry Debtors");
        // The search is trimmed and then encoded as a form: the space becomes "+", ü its two UTF-8
        // bytes %C3%BC and * becomes %2A, while ~ stays as it is.
        state->setSearchText(QStringLiteral("  Mehta ü*~ "));
        QCOMPARE(state->requestPath(),
                 QStringLiteral("q=Mehta+%C3%BC%2A~&sort=followup_asc&stage=Quotation+sent&followup=Upcoming"
                                "&city=New+Delhi&businessType=both&segment=cat%2Fethnic&brand=Zari+%26+Co"
                                "&addedBy=__owner__&source=Trade+fair&tallyGroup=Sundry+Debtors&page=0"));
        // setSearchText() started the search pause; closing ends it, so no load follows from a
        // state that was only asked for its query.
        state->close();
        // Outside the follow-up list no window is sent.
        auto plain = make();
        plain->filters().followup = QStringLiteral("Upcoming");
        QCOMPARE(plain->requestPath(), QStringLiteral("q&sort=name_asc&stage=All&page=0"));
    }

    void savedFiltersHoldOnlyChanges()
    {
        CustomerDirectoryParameters parameters;
        parameters.filterKey = QStringLiteral("customers");
        auto state = make(parameters);
        openAndSettle(*state);
        // Loading with the defaults leaves the entry empty, since the store holds differences from
        // the defaults and not the full set.
        QCOMPARE(m_api->filters().get(QStringLiteral("customers")), Json::object());
        // Assigning to filters() starts no load by itself. The load after the search pause picks
        // up all three changes together, which is why exactly one more request is expected.
        state->filters().city = QStringLiteral("Surat");
        state->filters().sort = QStringLiteral("value_desc");
        state->setSearchText(QStringLiteral("  mehta "));
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        // Checked as soon as the second request has arrived: the filters are saved when a load
        // starts, not when its answer comes. The search is stored trimmed.
        QCOMPARE(m_api->filters().get(QStringLiteral("customers")),
                 jsonLiteral("{'q':'mehta','sort':'value_desc','city':'Surat'}"));
        // The page is never saved.
        state->filters() = {};
        state->setSearchText(QString());
        // Both conditions are needed. During the pause loading() is still false, so waiting for
        // that alone would end before the reload had begun.
        QTRY_VERIFY_WITH_TIMEOUT(!state->searchPending() && !state->loading(), kPatienceMs);
        QCOMPARE(m_api->filters().get(QStringLiteral("customers")), Json::object());
    }

    void restoreRules_data()
    {
        // Each row gives the store's content as text and the query the first load must then send.
        // A value that is not accepted falls back to the default of its mode without disturbing
        // the other saved values.
        QTest::addColumn<bool>("followUps");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("expectedQuery");
        QTest::newRow("unknown sort falls to the default") << false << "{'sort':'newest'}"
                                                           << "q&sort=name_asc&stage=All&page=0";
        // The default depends on the mode: follow-ups sort by followup_asc and send the window
        // Due, the plain list sorts by name_asc and sends no window.
        QTest::newRow("unknown sort in follow-ups") << true << "{'sort':'newest'}"
                                                    << "q&sort=followup_asc&stage=All&followup=Due&page=0";
        // The stage is dropped but the search saved beside it survives.
        QTest::newRow("stage Closed restores as All") << false << "{'stage':'Closed','q':'jain'}"
                                                      << "q=jain&sort=name_asc&stage=All&page=0";
        QTest::newRow("known stage") << false << "{'stage':'Won'}" << "q&sort=name_asc&stage=Won&page=0";
        // The query has no businessType key at all, because a filter that means "all" is left out;
        // the city next to it is still sent.
        QTest::newRow("business type distributor restores as all")
            << false << "{'businessType':'distributor','city':'Agra'}" << "q&sort=name_asc&stage=All&city=Agra&page=0";
        QTest::newRow("source Trade fair unchanged") << false << "{'source':'Trade fair'}"
                                                     << "q&sort=name_asc&stage=All&source=Trade+fair&page=0";
        QTest::newRow("empty source is all") << false << "{'source':'','brand':'Zari'}"
                                             << "q&sort=name_asc&stage=All&brand=Zari&page=0";
        QTest::newRow("unknown window is Due") << true << "{'followup':'Later'}"
                                               << "q&sort=followup_asc&stage=All&followup=Due&page=0";
        QTest::newRow("window restored") << true << "{'followup':'Unscheduled'}"
                                         << "q&sort=followup_asc&stage=All&followup=Unscheduled&page=0";
        // The number 42 restores as the text "42" and true as "true", so a value of another JSON
        // type is neither dropped nor an error.
        QTest::newRow("not text in its text form") << false << "{'city':42,'addedBy':true}"
                                                   << "q&sort=name_asc&stage=All&city=42&addedBy=true&page=0";
    }

    void restoreRules()
    {
        QFETCH(bool, followUps);
        QFETCH(QString, saved);
        QFETCH(QString, expectedQuery);
        const QString key = followUps ? QStringLiteral("followups") : QStringLiteral("customers");
        // Has to be finished before the state opens, because the first request already carries the
        // restored filters. The key differs by mode, so follow-ups and customers do not read each
        // other's filters.
        settle(m_api->filters().set(key, jsonLiteral(saved.toUtf8().constData())));
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = followUps;
        parameters.filterKey = key;
        auto state = make(parameters);
        openAndSettle(*state);
        QCOMPARE(sentQuery(directoryRequests().first()), expectedQuery);
    }

    // The store holds Agra under a key the state was not given. The first query must not contain
    // it, and loading with Surat must not overwrite it.
    void withoutFilterKeyNothingIsSavedOrRestored()
    {
        settle(m_api->filters().set(QStringLiteral("customers"), jsonLiteral("{'city':'Agra'}")));
        auto state = make();
        openAndSettle(*state);
        state->filters().city = QStringLiteral("Surat");
        settle(state->load(true));
        QCOMPARE(sentQuery(directoryRequests().first()), QStringLiteral("q&sort=name_asc&stage=All&page=0"));
        QCOMPARE(m_api->filters().get(QStringLiteral("customers")), jsonLiteral("{'city':'Agra'}"));
    }

    // The 450 customers make five pages, so there is room to move. The path goes to page 1, back
    // to page 0 through a new search, and then on to page 2, so the kept page has to be the last
    // one shown and not the furthest or the first.
    void keptStateAfterASuccessfulLoad()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 100, 450)); };
        // The object belongs to the test and holds a key the state does not know. The state must
        // write its own keys into it rather than replace it.
        Json kept = jsonLiteral("{'other':'stays'}");
        CustomerDirectoryParameters parameters;
        parameters.filterKey = QStringLiteral("customers");
        parameters.keptState = [&kept] { return &kept; };
        {
            auto state = make(parameters);
            openAndSettle(*state);
            state->nextPage();
            QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 1, kPatienceMs);
            state->filters().city = QStringLiteral("Surat");
            state->setSearchText(QStringLiteral(" jain "));
            QTRY_VERIFY_WITH_TIMEOUT(!state->searchPending() && !state->loading(), kPatienceMs);
            // The search has put the list back on page 0, so this leads to page 1 again.
            state->nextPage();
            QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 1, kPatienceMs);
            state->nextPage();
            QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 2, kPatienceMs);
        }
        QCOMPARE(kept["other"], Json("stays"));
        QCOMPARE(kept["loaded"], Json(true));
        QCOMPARE(kept["page"], Json(2));
        QCOMPARE(kept["search"], Json(" jain "));
        QCOMPARE(kept["city"], Json("Surat"));
        // Opening again continues where it was: the page, the untrimmed search, the filters.
        auto again = make(parameters);
        openAndSettle(*again);
        QCOMPARE(again->searchText(), QStringLiteral(" jain "));
        QCOMPARE(sentQuery(directoryRequests().last()), QStringLiteral("q=jain&sort=name_asc&stage=All&city=Surat&page=2"));
    }

    void keptStateAfterAFailedLoadRestoresOnlySavedFilters()
    {
        // The first load succeeds and any later one fails, so the state closes with good rows on
        // screen but an unsuccessful last load.
        m_answer = [](const ReceivedRequest&, int n) {
            return n == 0 ? ScriptedAnswer::json(200, page(0, 100, 450)) : ScriptedAnswer::json(500, R"({"error":"Down"})");
        };
        Json kept = Json::object();
        CustomerDirectoryParameters parameters;
        parameters.filterKey = QStringLiteral("customers");
        parameters.keptState = [&kept] { return &kept; };
        {
            auto state = make(parameters);
            openAndSettle(*state);
            state->setSearchText(QStringLiteral(" gupta "));
            QTRY_VERIFY_WITH_TIMEOUT(!state->searchPending() && !state->loading(), kPatienceMs);
            QCOMPARE(state->error(), std::optional<QString>(QStringLiteral("Down")));
        }
        // This flag decides the reopening: when it is false the kept page and search are passed
        // over and the saved filters are used.
        QCOMPARE(kept["loaded"], Json(false));
        auto again = make(parameters);
        openAndSettle(*again);
        // The missing spaces show the source. The kept state would have given back " gupta " as
        // typed; the filter store holds the trimmed text, saved when the failing load was sent.
        QCOMPARE(again->searchText(), QStringLiteral("gupta"));
        QCOMPARE(sentQuery(directoryRequests().last()), QStringLiteral("q=gupta&sort=name_asc&stage=All&page=0"));
    }

    void keptStateWhileLoadingIsNotLoaded()
    {
        // A held answer is not sent until release() is called, so the load stays open for as long
        // as the test needs.
        m_answer = [](const ReceivedRequest&, int) {
            ScriptedAnswer held = ScriptedAnswer::json(200, page(0, 1, 1));
            held.held = true;
            return held;
        };
        Json kept = Json::object();
        CustomerDirectoryParameters parameters;
        parameters.keptState = [&kept] { return &kept; };
        auto state = make(parameters);
        state->open();
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 1, kPatienceMs);
        // Closing writes the kept state. The only load has not ended, so there is nothing good to
        // continue from and loaded is false.
        state->close();
        QCOMPARE(kept["loaded"], Json(false));
        // The answer that arrives after closing changes nothing.
        releaseDirectory(0);
        // finishedLoads() also counts a load whose answer is thrown away. Waiting for it proves
        // the late answer was received before the rows are checked; without it the empty list
        // would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(state->finishedLoads(), 1, kPatienceMs);
        QVERIFY(state->items().empty());
    }

    void olderAnswersAreDropped()
    {
        // The first answer is held until the second has been taken.
        m_answer = [](const ReceivedRequest& request, int n) {
            // The two answers share no rows, c0 to c2 against c10, so the ids show which one was
            // taken.
            ScriptedAnswer answer = ScriptedAnswer::json(200, n == 0 ? page(0, 3, 3) : page(10, 1, 1));
            answer.held = n == 0;
            Q_UNUSED(request);
            return answer;
        };
        auto state = make();
        state->open();
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 1, kPatienceMs);
        // Starts the second load while the first is still open.
        state->chooseChip(QStringLiteral("Won"));
        // loading() follows the newest load, so it ends here although the older request has no
        // answer yet.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QCOMPARE(idsOf(state->items()), QStringList{"c10"});
        releaseDirectory(0);
        // The second finished load is the old one. Its three rows and total of 3 must leave c10
        // and the total of 1 as they are.
        QTRY_COMPARE_WITH_TIMEOUT(state->finishedLoads(), 2, kPatienceMs);
        QCOMPARE(idsOf(state->items()), QStringList{"c10"});
        QCOMPARE(state->total(), 1);
        QVERIFY(!state->loading());
    }

    void searchWaitsForThePauseAndRestartsIt()
    {
        auto state = make();
        openAndSettle(*state);
        // Each call starts the pause again, so three quick changes lead to one request, for the
        // last text.
        state->setSearchText(QStringLiteral("s"));
        state->setSearchText(QStringLiteral("sh"));
        state->setSearchText(QStringLiteral("sha"));
        QVERIFY(state->searchPending());
        QCOMPARE(directoryRequests().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 2, kPatienceMs);
        QVERIFY(!state->searchPending());
        QCOMPARE(sentQuery(directoryRequests().last()), QStringLiteral("q=sha&sort=name_asc&stage=All&page=0"));
        // Clearing cancels a pending pause and loads at once.
        state->setSearchText(QStringLiteral("shar"));
        state->clearSearch();
        QVERIFY(!state->searchPending());
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 3, kPatienceMs);
        QCOMPARE(sentQuery(directoryRequests().last()), QStringLiteral("q&sort=name_asc&stage=All&page=0"));
    }

    void failuresKeepTheLastGoodRows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A refused request shows the service's own words. The rows below it arrive with status
        // 200 and fail on their shape, each with a message that names the part that is wrong.
        QTest::newRow("service error") << 500 << QByteArray(R"({"error":"The directory is resting."})")
                                       << "The directory is resting.";
        QTest::newRow("items not a list") << 200 << QByteArray(R"({"items":{"a":1},"total":1})")
                                          << "The service answer's items is not a list.";
        QTest::newRow("items hold a non-record") << 200 << QByteArray(R"({"items":[1],"total":1})")
                                                 << "The service answer's items holds an entry that is not a record.";
        // A number written as text is refused and not converted, so "3" does not count as 3.
        QTest::newRow("total not whole") << 200 << QByteArray(R"({"items":[],"total":"3"})")
                                         << "The service answer's total is not a whole number.";
    }

    // The first load gives two rows and the facets, the second fails. Rows, total and facets must
    // all stay as the first answer left them, with the error shown beside them.
    void failuresKeepTheLastGoodRows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // The outer key makes this mergeable by page(); the check at the end compares the inner
        // object, which is what facets() holds.
        const Json facets = jsonLiteral("{'facets':{'cities':['Surat']}}");
        m_answer = [&](const ReceivedRequest&, int n) {
            return n == 0 ? ScriptedAnswer::json(200, page(0, 2, 2, facets)) : ScriptedAnswer::json(status, body);
        };
        auto state = make();
        openAndSettle(*state);
        state->retry();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->error(), kPatienceMs);
        QCOMPARE(*state->error(), error);
        QCOMPARE(idsOf(state->items()), QStringList({"c0", "c1"}));
        QCOMPARE(state->total(), 2);
        QCOMPARE(state->facets(), facets["facets"]);
    }

    void answerWithoutItemsShowsTheFailureAndLocalCustomers()
    {
        // The total is present but items is not. That lack selects the local customers, and the
        // total of 5 is ignored in favour of their count.
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, R"({"total":5})"); };
        std::vector<Json> local;
        // The numbers 1000 to 1349 all have four digits, so sorting by company gives the same
        // order as sorting by number, and positions can be worked out from ids.
        for (int i = 0; i < 350; ++i) {
            Json record = customer(1000 + i, i % 7 == 0 ? "Won" : "Qualified");
            record["company"] = "Shop " + std::to_string(1000 + i);
            local.push_back(record);
        }
        // Sorts after the shops, so it does not shift the pages checked below. It makes the list
        // 351 long and is the one customer the search at the end can find.
        local.push_back(Json{{"id", "m"}, {"company", "Zeta Mehta"}, {"contact", ""}, {"city", "Surat"}, {"stage", "Won"}});
        CustomerDirectoryParameters parameters;
        parameters.localCustomers = local;
        auto state = make(parameters);
        openAndSettle(*state);
        QVERIFY(state->error());
        QVERIFY(state->error()->contains(QStringLiteral("without a customer list")));
        QCOMPARE(state->total(), 351);
        QCOMPARE(state->items().size(), std::size_t(100));
        QCOMPARE(idOf(state->items().front()), QStringLiteral("c1000"));
        // Page 2 shows the 201st to the 300th of the filtered, sorted list.
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 1, kPatienceMs);
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 2, kPatienceMs);
        QCOMPARE(idOf(state->items().front()), QStringLiteral("c1200"));
        QCOMPARE(idOf(state->items().back()), QStringLiteral("c1299"));
        // The stage filter, and the search trimmed as the service trims it.
        state->chooseChip(QStringLiteral("Won"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 0, kPatienceMs);
        // Every seventh of the 350 is Won, from i = 0 to i = 343, which makes 50; "Zeta Mehta" is
        // the 51st. The count is of the whole filtered list, not of the page.
        QCOMPARE(state->total(), 51);
        // The Won filter stays on. "mehta" is found in the company and "surat" in the city, so one
        // search reaches across both fields and ignores case.
        state->setSearchText(QStringLiteral("  mehta  surat "));
        QTRY_VERIFY_WITH_TIMEOUT(!state->searchPending() && !state->loading(), kPatienceMs);
        QCOMPARE(idsOf(state->items()), QStringList{"m"});
    }

    // Follow-ups and the chooser have no customers of this computer to show in place of a list the
    // answer lacks: they say only that it could not be loaded, and Retry asks again.
    void aMalformedAnswerWithNothingToShowSaysOnlyThatItFailed_data()
    {
        QTest::addColumn<bool>("followUps");
        QTest::newRow("follow-ups") << true;
        QTest::newRow("chooser") << false;
    }
    // No local customers are given in either mode, which is what changes the message from the one
    // the Customers list shows in this case. The total of 5 without rows is not enough to show
    // anything.
    void aMalformedAnswerWithNothingToShowSaysOnlyThatItFailed()
    {
        QFETCH(bool, followUps);
        m_answer = [](const ReceivedRequest&, int n) {
            // The second answer is complete, so Retry must bring the rows and take the error away.
            return n == 0 ? ScriptedAnswer::json(200, R"({"total":5})") : ScriptedAnswer::json(200, page(0, 3, 3));
        };
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = followUps;
        auto state = make(parameters);
        openAndSettle(*state);
        QCOMPARE(state->error().value_or(QString()), QStringLiteral("The customer list could not be loaded. Press Retry to ask again."));
        QVERIFY(state->items().empty());
        state->retry();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->items().size() == 3, kPatienceMs);
        QVERIFY(!state->error());
    }

    void followUpWindowsOfTheLocalFallback_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("expected");
        // Due takes in today as well as the past, and Upcoming starts tomorrow. Customers without
        // a date come last in All, with "blank" ahead of "none" although it is added later, so the
        // order does not come from the input.
        QTest::newRow("Due") << "Due" << QStringList({"past", "today"});
        QTest::newRow("Upcoming") << "Upcoming" << QStringList({"later"});
        QTest::newRow("Unscheduled") << "Unscheduled" << QStringList({"blank", "none"});
        QTest::newRow("All") << "All" << QStringList({"past", "today", "later", "blank", "none"});
    }

    // The won and lost customers appear in none of the expected lists, not even in All: the
    // fallback leaves them out before it looks at the window.
    void followUpWindowsOfTheLocalFallback()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, expected);
        // An answer without items, so the rows come from the local customers.
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, R"({})"); };
        const QDate today = QDate::currentDate();
        // The id doubles as the company, so the expected lists can be read directly. Without a
        // date the followUp key is missing altogether, which is a different case from the empty
        // text added below.
        const auto lead = [](const char* id, const char* stage, std::optional<QDate> followUp) {
            Json record{{"id", id}, {"company", id}, {"stage", stage}};
            if (followUp) record["followUp"] = us(dateOnly(*followUp));
            return record;
        };
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = true;
        // Listed out of date order on purpose for the check: "past" has to move ahead of "today".
        parameters.localCustomers = {lead("today", "Qualified", today), lead("past", "Negotiation", today.addDays(-3)),
                                     lead("later", "Qualified", today.addDays(1)), lead("none", "New enquiry", std::nullopt),
                                     lead("won", "Won", today), lead("lost", "Lost", std::nullopt)};
        // The service writes an unscheduled customer's date as an empty text.
        parameters.localCustomers.push_back(Json{{"id", "blank"}, {"company", "blank"}, {"stage", "Qualified"}, {"followUp", ""}});
        auto state = make(parameters);
        // Set before opening, so the first load already uses this window.
        state->filters().followup = window;
        openAndSettle(*state);
        QCOMPARE(idsOf(state->items()), expected);
    }

    // A page kept from before that the workspace no longer reaches: the reload goes to the last page
    // there is, which for an emptied directory is the first.
    void aKeptPageBeyondTheEndGoesToTheLastPage_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("landed");
        QTest::addColumn<QString>("counter");
        // Page numbers count from 0 in the state and from 1 in the text. 130 customers fill two
        // pages, so kept page 5 lands on page 1, shown as "Page 2 of 2". An empty directory still
        // counts as one page.
        QTest::newRow("shrunk to 130") << 5 << qint64(130) << 1 << "130 customers · Page 2 of 2";
        QTest::newRow("emptied") << 3 << qint64(0) << 0 << "0 customers · Page 1 of 1";
    }

    void aKeptPageBeyondTheEndGoesToTheLastPage()
    {
        QFETCH(int, kept);
        QFETCH(qint64, total);
        QFETCH(int, landed);
        QFETCH(QString, counter);
        m_answer = [total](const ReceivedRequest& request, int) {
            const int at = sentQuery(request).section(QStringLiteral("page="), 1).toInt();
            // Gives the rows a page really has. For 130 customers, page 5 works out as 130 - 500 =
            // -370 and is raised to 0, while page 1 has 30. A page past the end is thus an empty
            // list with the true total, and that total tells the state where to go.
            const qint64 shown = std::clamp<qint64>(total - qint64(at) * 100, 0, 100);
            return ScriptedAnswer::json(200, page(at * 100, int(shown), total));
        };
        // loaded has to be true, or the kept page would not be restored and the first request
        // would ask for page 0.
        Json keptState = Json{{"loaded", true}, {"page", kept}};
        CustomerDirectoryParameters parameters;
        parameters.keptState = [&keptState] { return &keptState; };
        auto state = make(parameters);
        // Connected before opening, because the move happens within the first load.
        QSignalSpy moved(state.get(), &CustomerDirectoryViewState::pageMoved);
        openAndSettle(*state);
        // One request for the kept page and one for the last page. A third would mean that the
        // correction repeats itself.
        QCOMPARE(directoryRequests().size(), 2);
        QVERIFY(sentQuery(directoryRequests()[0]).endsWith(QStringLiteral("page=%1").arg(kept)));
        QVERIFY(sentQuery(directoryRequests()[1]).endsWith(QStringLiteral("page=%1").arg(landed)));
        QCOMPARE(state->page(), landed);
        // For 130 customers this is 130 - 100 = 30 rows, and for the emptied directory 0.
        QCOMPARE(state->items().size(), std::size_t(total - qint64(landed) * 100));
        QCOMPARE(directoryCounterText(*state), counter);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(state->canGoPrevious(), landed > 0);
        QVERIFY(!state->canGoNext());
    }

    void pagesAndCounter_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("counter");
        // The page count is the total divided by 100 and rounded up, but at least 1: 250 gives 3,
        // exactly 100 gives 1. Only a total of 1 takes the singular.
        QTest::newRow("none") << qint64(0) << "0 customers · Page 1 of 1";
        QTest::newRow("one customer") << qint64(1) << "1 customer · Page 1 of 1";
        QTest::newRow("two customers") << qint64(2) << "2 customers · Page 1 of 1";
        QTest::newRow("one page") << qint64(100) << "100 customers · Page 1 of 1";
        QTest::newRow("250") << qint64(250) << "250 customers · Page 1 of 3";
        // 20,000,000,000 customers would be 200,000,000 pages, so the limit applies. The total is
        // also too large for 32 bits, which shows that it is carried whole to the text.
        QTest::newRow("at most 100000 pages") << qint64(20000000000) << "20000000000 customers · Page 1 of 100000";
    }

    void pagesAndCounter()
    {
        QFETCH(qint64, total);
        QFETCH(QString, counter);
        // The answers have no rows, so the counter and canGoNext() can only depend on the total.
        m_answer = [&](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 0, total)); };
        auto state = make();
        openAndSettle(*state);
        QCOMPARE(directoryCounterText(*state), counter);
        QCOMPARE(state->canGoNext(), total > 100);
    }

    void lastOfThreePagesHasNoNext()
    {
        m_answer = [](const ReceivedRequest& request, int) {
            // Takes the number after "page=", the last key of the query, so the answer fits the
            // page that was asked for.
            const int at = sentQuery(request).section(QStringLiteral("page="), 1).toInt();
            return ScriptedAnswer::json(200, page(at * 100, at == 2 ? 50 : 100, 250));
        };
        auto state = make();
        QSignalSpy moved(state.get(), &CustomerDirectoryViewState::pageMoved);
        openAndSettle(*state);
        state->nextPage();
        QVERIFY(!state->canGoNext());  // disabled while loading
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 2, kPatienceMs);
        QVERIFY(!state->canGoNext());
        QCOMPARE(directoryCounterText(*state), QStringLiteral("250 customers · Page 3 of 3"));
        // Two steps forward gave two signals; the opening itself gave none.
        QCOMPARE(moved.count(), 2);
        state->previousPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 1, kPatienceMs);
        QVERIFY(sentQuery(directoryRequests().last()).endsWith(QLatin1String("page=1")));
    }

    // Ticks are held by customer id apart from the rows shown, so neither a page change nor a new
    // filter may drop them.
    void selectionCrossesPagesAndFilters()
    {
        m_answer = [](const ReceivedRequest& request, int n) {
            const int at = sentQuery(request).section(QStringLiteral("page="), 1).toInt();
            QByteArray body = page(at * 100, 100, 300);
            // A later answer carries a fresher copy of c0.
            if (n >= 2) body.replace("\"company\":\"Shop 0\"", "\"company\":\"Shop 0 renamed\"");
            return ScriptedAnswer::json(200, body);
        };
        auto state = make(ownerParameters());
        openAndSettle(*state);
        QVERIFY(state->canTick());
        state->setSelected(QStringLiteral("c0"), state->items()[0], true);
        state->setSelected(QStringLiteral("c5"), state->items()[5], true);
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        state->selectPage();
        // Two ticks on the first page and the 100 rows of the second.
        QCOMPARE(state->selectedIds().size(), 102);
        // c5 is not on the page shown. Unticking needs the id alone, so the record may be empty.
        state->setSelected(QStringLiteral("c5"), Json(), false);
        QCOMPARE(state->selectedIds().size(), 101);
        // The ids keep the order in which they were ticked.
        QCOMPARE(state->selectedIds().first(), QStringLiteral("c0"));
        state->chooseChip(QStringLiteral("Won"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QCOMPARE(state->selectedIds().size(), 101);
        // The row has been loaded again since it was ticked, and the fresher copy replaces the one
        // stored with the tick.
        QCOMPARE(textAt(state->selectedRecords()[QStringLiteral("c0")], "company"), QStringLiteral("Shop 0 renamed"));
        state->clearSelection();
        QVERIFY(state->selectedIds().isEmpty());
    }

    // The service takes at most 1,000 ids in a bulk request: ticks and whole pages stop there, with
    // a notice, and a place freed by an untick can be taken again.
    void selectionStopsAtTheBulkLimit()
    {
        m_answer = [](const ReceivedRequest& request, int) {
            const int at = sentQuery(request).section(QStringLiteral("page="), 1).toInt();
            return ScriptedAnswer::json(200, page(at * 100, 100, 1150));
        };
        auto state = make(ownerParameters());
        openAndSettle(*state);
        // Ticked ahead of its whole page to see that it is counted once: ten pages of 100 then
        // make exactly 1000 and not 1001, without a notice.
        state->setSelected(QStringLiteral("c5"), state->items()[5], true);
        for (int pageShown = 0; pageShown < 10; ++pageShown) {
            if (pageShown > 0) {
                state->nextPage();
                QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == pageShown, kPatienceMs);
            }
            state->selectPage();
        }
        QCOMPARE(state->selectedIds().size(), 1000);
        QVERIFY(m_toasts.isEmpty());

        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && state->page() == 10, kPatienceMs);
        // The selection is full, so no row of this page is added. The notice comes once for the
        // page and not once for each of its rows.
        state->selectPage();
        QCOMPARE(state->selectedIds().size(), 1000);
        QVERIFY(!state->isSelected(QStringLiteral("c1000")));
        QCOMPARE(m_toasts, QStringList{"Select at most 1,000 customers at a time."});
        // Row 1 of page 10 is c1001. A single tick meets the same limit and brings its own notice,
        // the second.
        state->setSelected(QStringLiteral("c1001"), state->items()[1], true);
        QCOMPARE(state->selectedIds().size(), 1000);
        QVERIFY(!state->isSelected(QStringLiteral("c1001")));
        QCOMPARE(m_toasts.size(), 2);

        // Frees one place although c5 is on another page. The next tick fits again, so the count
        // returns to 1000 without a further notice.
        state->setSelected(QStringLiteral("c5"), Json(), false);
        state->setSelected(QStringLiteral("c1001"), state->items()[1], true);
        QVERIFY(state->isSelected(QStringLiteral("c1001")));
        QCOMPARE(state->selectedIds().size(), 1000);
        QCOMPARE(m_toasts.size(), 2);
    }

    void workspaceChangesReloadTheShownPage()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 100, 300)); };
        auto state = make();
        openAndSettle(*state);
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        m_api->notifyWorkspaceChanged();
        // The third request, after the opening and the step to page 1. It asks for page 1 again,
        // so a change elsewhere does not throw the user back to the start.
        QTRY_COMPARE_WITH_TIMEOUT(directoryRequests().size(), 3, kPatienceMs);
        QVERIFY(sentQuery(directoryRequests().last()).endsWith(QLatin1String("page=1")));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // Closed, it hears nothing more.
        state->close();
        m_api->notifyWorkspaceChanged();
        // Gives a reload that was wrongly started the chance to show itself before the requests
        // are counted.
        deliverPosted();
        QCOMPARE(directoryRequests().size(), 3);
    }

    void clearFiltersEmptiesTheStoreAndReloadsFromTheStart()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 100, 300)); };
        // Saved before the state exists, so it opens with active filters: a window other than Due
        // and a city.
        settle(m_api->filters().set(QStringLiteral("followups"), jsonLiteral("{'followup':'All','city':'Agra'}")));
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = true;
        parameters.filterKey = QStringLiteral("followups");
        auto state = make(parameters);
        openAndSettle(*state);
        QVERIFY(state->hasActiveFilters());
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // Changed without a load. Clearing must reset the order as well, although the order is not
        // counted as an active filter.
        state->filters().sort = QStringLiteral("city_asc");
        state->clearFilters();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QVERIFY(!state->hasActiveFilters());
        QCOMPARE(sentQuery(directoryRequests().last()), QStringLiteral("q&sort=followup_asc&stage=All&followup=Due&page=0"));
        // Accepts both a removed entry and an empty one, as either restores the defaults.
        QVERIFY(!m_api->filters().all().contains("followups") || m_api->filters().get(QStringLiteral("followups")).empty());
    }

    void activeFilters_data()
    {
        QTest::addColumn<bool>("followUps");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("active");
        // The order only arranges the list and hides nobody, so it does not count. A search counts
        // by its trimmed text, and the follow-up window counts only in the mode that sends it.
        QTest::newRow("sort does not count") << false << "sort" << "city_asc" << false;
        QTest::newRow("blank search does not count") << false << "search" << "   " << false;
        QTest::newRow("search") << false << "search" << " a " << true;
        QTest::newRow("stage") << false << "stage" << "Won" << true;
        QTest::newRow("window outside follow-ups") << false << "followup" << "All" << false;
        QTest::newRow("window in follow-ups") << true << "followup" << "All" << true;
        QTest::newRow("business type") << false << "businessType" << "retailer" << true;
        QTest::newRow("source") << false << "source" << "Tally" << true;
        QTest::newRow("tally group") << false << "tallyGroup" << "Debtors" << true;
        QTest::newRow("added by") << false << "addedBy" << "__owner__" << true;
    }

    // Works on an unopened state, since the answer follows from the filters and the search text
    // and needs no load. It starts out false in both modes, so Due is not a filter in follow-ups.
    void activeFilters()
    {
        QFETCH(bool, followUps);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, active);
        CustomerDirectoryParameters parameters;
        parameters.followUpMode = followUps;
        auto state = make(parameters);
        QVERIFY(!state->hasActiveFilters());
        CustomerDirectoryFilters& filters = state->filters();
        if (field == QLatin1String("search")) state->setSearchText(value);
        else if (field == QLatin1String("sort")) filters.sort = value;
        else if (field == QLatin1String("stage")) filters.stage = value;
        else if (field == QLatin1String("followup")) filters.followup = value;
        else if (field == QLatin1String("businessType")) filters.businessType = value;
        else if (field == QLatin1String("source")) filters.source = value;
        else if (field == QLatin1String("tallyGroup")) filters.tallyGroup = value;
        else if (field == QLatin1String("addedBy")) filters.addedBy = value;
        QCOMPARE(state->hasActiveFilters(), active);
        // The search rows have started the pause; closing ends it before a load can follow.
        state->close();
    }

    void actionAwaitsTheOperationThenReloads()
    {
        auto state = make();
        openAndSettle(*state);
        int ran = 0;
        auto operation = [&ran]() -> QCoro::Task<void> {
            ++ran;
            co_return;
        };
        // The task ends after the operation has run and the reload has been sent, so both counts
        // can be compared without waiting. The two requests are the opening and this one reload.
        const auto outcome = settle(state->action(operation));
        QVERIFY(outcome.ok());
        QCOMPARE(ran, 1);
        QCOMPARE(directoryRequests().size(), 2);
    }

    void bulkDeleteConfirmsSendsAnnouncesAndReloads()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 100, 300)); };
        int refreshed = 0;
        auto state = make(ownerParameters(&refreshed));
        QList<int> asked;
        // The dialog reads this by reference, so the same dialog first declines and later agrees.
        bool answer = false;
        CustomerDirectoryDialogs dialogs;
        dialogs.toast = [this](const QString& text) { m_toasts << text; };
        dialogs.confirmDelete = [&asked, &answer](int count) -> QCoro::Task<bool> {
            asked << count;
            co_return answer;
        };
        state->setDialogs(dialogs);
        openAndSettle(*state);
        // Leaves the first page, so that the return to page 0 after the deletion can be seen.
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // The scripted answer is the same for any page, so row 7 is c7 here too. c7 is ticked
        // before c3, and the request below must send the ids in that order.
        state->setSelected(QStringLiteral("c7"), state->items()[7], true);
        state->setSelected(QStringLiteral("c3"), state->items()[3], true);

        // "Cancel" changes nothing.
        settle(state->bulkDelete());
        QCOMPARE(asked, QList<int>{2});
        QCOMPARE(m_routes->countOf(kBulkDelete), 0);
        QCOMPARE(state->selectedIds().size(), 2);

        answer = true;
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        // The number so far is the base line, so the check at the end sees only the requests the
        // deletion causes.
        const int before = int(directoryRequests().size());
        settle(state->bulkDelete());
        QCOMPARE(m_routes->countOf(kBulkDelete), 1);
        const ReceivedRequest sent = m_routes->sentTo(kBulkDelete).first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(Json::parse(sent.body.toStdString()), jsonLiteral("{'ids':['c7','c3'],'confirmed':true}"));
        QVERIFY(state->selectedIds().isEmpty());
        // The service answers "deleted": 1, yet the notice says 2: it counts the ids that were
        // sent.
        QCOMPARE(m_toasts, QStringList{"Deleted 2 customers."});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(refreshed, 1);
        // Its own reload, from the first page; the event it raised starts no second one.
        QCOMPARE(int(directoryRequests().size()), before + 1);
        QVERIFY(sentQuery(directoryRequests().last()).endsWith(QLatin1String("page=0")));
        QCOMPARE(state->page(), 0);
    }

    // The customers are gone even when the view closed meanwhile: the shell still hears of it.
    void bulkDeleteAnsweredAfterTheViewWentStillAnnounces()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 10, 10)); };
        int refreshed = 0;
        auto state = make(ownerParameters(&refreshed));
        CustomerDirectoryDialogs dialogs;
        dialogs.confirmDelete = [](int) -> QCoro::Task<bool> { co_return true; };
        state->setDialogs(dialogs);
        openAndSettle(*state);
        state->setSelected(QStringLiteral("c1"), state->items()[1], true);
        // Replaces the handler from init(), so m_answer is out of use from here on. The deletion
        // is held open and any directory request is answered at once.
        m_routes->server().setHandler([](const ReceivedRequest& request) {
            if (ScriptedRoutes::routeOf(request) != kBulkDelete) return ScriptedAnswer::json(200, page(0, 9, 9));
            auto held = ScriptedAnswer::json(200, R"({"ok":true,"deleted":1})");
            held.held = true;
            return held;
        });
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        // Followed and not awaited, because the task cannot end before the answer is released
        // further down.
        const auto deleting = track(state->bulkDelete());
        QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(kBulkDelete), 1, kPatienceMs);
        // The request is already with the service when the state is closed and destroyed. What
        // remains of the task must reach the api and the refresh without the state.
        state->close();
        state.reset();
        const auto& all = m_routes->server().requests();
        // release() takes the position in the whole log, so the deletion has to be looked up among
        // the directory requests.
        for (int i = 0; i < all.size(); ++i)
            if (ScriptedRoutes::routeOf(all[i]) == kBulkDelete) m_routes->server().release(i);
        QTRY_VERIFY_WITH_TIMEOUT(deleting->done, kPatienceMs);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(refreshed, 1);
    }

    void bulkDeleteOfOneAndItsFailure()
    {
        m_answer = [](const ReceivedRequest&, int) { return ScriptedAnswer::json(200, page(0, 10, 10)); };
        auto state = make(ownerParameters());
        CustomerDirectoryDialogs dialogs;
        dialogs.toast = [this](const QString& text) { m_toasts << text; };
        dialogs.confirmDelete = [](int) -> QCoro::Task<bool> { co_return true; };
        state->setDialogs(dialogs);
        openAndSettle(*state);
        state->setSelected(QStringLiteral("c1"), state->items()[1], true);
        m_routes->server().setHandler([this](const ReceivedRequest& request) {
            if (ScriptedRoutes::routeOf(request) == kBulkDelete)
                return ScriptedAnswer::json(403, R"({"error":"Your workspace owner has not allowed you to delete customers."})");
            return ScriptedAnswer::json(200, page(0, 10, 10));
        });
        // A refusal shows the service's words, ends the loading and leaves c1 ticked, so the same
        // selection can be sent again. No notice says that anything was deleted.
        settle(state->bulkDelete());
        QCOMPARE(state->error(), std::optional<QString>(
                                     QStringLiteral("Your workspace owner has not allowed you to delete customers.")));
        QVERIFY(!state->loading());
        QCOMPARE(state->selectedIds(), QStringList{"c1"});
        QVERIFY(m_toasts.isEmpty());
        m_routes->server().setHandler([this](const ReceivedRequest& request) {
            if (ScriptedRoutes::routeOf(request) == kBulkDelete) return ScriptedAnswer::json(200, R"({"ok":true})");
            return ScriptedAnswer::json(200, page(0, 9, 9));
        });
        // This answer has no deleted count, and the notice still says 1 because it goes by the
        // selection. The earlier error is gone afterwards.
        settle(state->bulkDelete());
        QCOMPARE(m_toasts, QStringList{"Deleted 1 customer."});
        QVERIFY(!state->error());
    }

    void bulkEditTakesTheFreshestCopiesAndReloadsInPlace()
    {
        m_answer = [](const ReceivedRequest& request, int) {
            const int at = sentQuery(request).section(QStringLiteral("page="), 1).toInt();
            return ScriptedAnswer::json(200, page(at * 100, 100, 300));
        };
        int refreshed = 0;
        auto state = make(ownerParameters(&refreshed));
        std::vector<Json> passed;
        bool saved = false;
        CustomerDirectoryDialogs dialogs;
        dialogs.toast = [this](const QString& text) { m_toasts << text; };
        dialogs.bulkEdit = [&passed, &saved](std::vector<Json> records) -> QCoro::Task<std::optional<std::vector<Json>>> {
            // Keeps what the dialog was given. An empty optional means cancelled; a list means
            // saved, even an empty one.
            passed = std::move(records);
            if (!saved) co_return std::nullopt;
            co_return std::vector<Json>{};
        };
        state->setDialogs(dialogs);
        openAndSettle(*state);
        // Gives a record that differs from the row on screen, so the test can tell the stored copy
        // from a loaded one.
        state->setSelected(QStringLiteral("c2"), jsonLiteral("{'id':'c2','company':'stale'}"), true);
        // c2 is not among the rows c100 to c199, so loading this page cannot refresh its copy and
        // the dialog still gets "stale".
        state->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        settle(state->bulkEdit());
        QCOMPARE(passed.size(), std::size_t(1));
        QCOMPARE(textAt(passed[0], "company"), QStringLiteral("stale"));
        QCOMPARE(changes.count(), 0);
        QVERIFY(m_toasts.isEmpty());

        saved = true;
        // The first page is loaded again and contains c2, so its row replaces the stored copy and
        // the dialog now gets "Shop 2".
        state->previousPage();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        const int before = int(directoryRequests().size());
        settle(state->bulkEdit());
        QCOMPARE(textAt(passed[0], "company"), QStringLiteral("Shop 2"));
        // The dialog gave back an empty list, so the number comes from the ticked customers and
        // not from its result.
        QCOMPARE(m_toasts, QStringList{"Updated 1 customers."});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(refreshed, 1);
        QCOMPARE(int(directoryRequests().size()), before + 1);
        // Unlike a deletion, an edit leaves the customers in place, and they stay ticked.
        QCOMPARE(state->selectedIds(), QStringList{"c2"});
    }

    void facetPickerSetsTheChosenValue()
    {
        m_answer = [](const ReceivedRequest&, int) {
            return ScriptedAnswer::json(
                200, page(0, 1, 1, jsonLiteral("{'facets':{'sources':['Walk-in','Tally'],'segments':['ethnic']},"
                                               "'categoryLabels':{'ethnic':'Ethnic wear'}}")));
        };
        auto state = make();
        QStringList titles;
        QList<QStringList> initials;
        // What the chooser gives back, read at each call. A list holds the choice, an empty list
        // clears the filter, and no value at all means cancelled.
        std::optional<QStringList> reply;
        CustomerDirectoryDialogs dialogs;
        dialogs.choose = [&](QString title, ProfileValues values, QStringList initial)
            -> QCoro::Task<std::optional<QStringList>> {
            titles << title;
            initials << initial;
            Q_UNUSED(values);
            co_return reply;
        };
        state->setDialogs(dialogs);
        openAndSettle(*state);
        // The facet lists the key "ethnic", and categoryLabels supplies the text shown for it. The
        // choice keeps both, the key to filter by and the label to display.
        QCOMPARE(facetChoices(*state, DirectoryFacet::Category),
                 (ProfileValues{{QStringLiteral("ethnic"), QStringLiteral("Ethnic wear")}}));
        reply = QStringList{QStringLiteral("Tally")};
        settle(state->pickFacet(DirectoryFacet::Source));
        QCOMPARE(state->filters().source, QStringLiteral("Tally"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // The chooser's clear sets the source back to all; the current "Tally" was its initial choice.
        reply = QStringList();
        settle(state->pickFacet(DirectoryFacet::Source));
        QCOMPARE(state->filters().source, QStringLiteral("all"));
        // The first time the source was "all", which is passed as no choice and not as a value
        // called "all". The second time the current filter is passed on.
        QCOMPARE(initials, (QList<QStringList>{QStringList(), QStringList{"Tally"}}));
        QCOMPARE(titles, QStringList({"Customer source", "Customer source"}));
        // Cancelled: nothing changes and nothing loads.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), kPatienceMs);
        // Counted after the reload from the cleared source has ended, so that reload is not taken
        // for one caused by the cancelled choice.
        const int before = int(directoryRequests().size());
        reply = std::nullopt;
        settle(state->pickFacet(DirectoryFacet::City));
        QCOMPARE(int(directoryRequests().size()), before);
        // The city uses an empty text for no filter, where the source uses "all".
        QVERIFY(state->filters().city.isEmpty());
    }

    void aPageOfTheStandIn()
    {
        // This test talks to another service through the demo's own api, so the scripted one is
        // closed first.
        m_api->close();
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        CustomerDirectoryParameters parameters;
        parameters.api = &demo.api();
        // Declared after the demo and so destroyed before it, since the state points to the demo's
        // api.
        CustomerDirectoryViewState state(parameters);
        state.open();
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QVERIFY(state.total() > 0);
        QVERIFY(!state.items().empty());
        QVERIFY(state.items().size() <= std::size_t(100));
        // The service orders the page as the client would.
        QCOMPARE(idsOf(state.items()), idsOf(sortedCustomers(state.items(), QStringLiteral("name_asc"))));
        // Taken from a row that exists, so the filter is certain to have a match whatever
        // customers the service holds.
        const QString stage = textAt(state.items().front(), "stage");
        state.chooseChip(stage);
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), kPatienceMs);
        QVERIFY(!state.items().empty());
        for (const Json& row : state.items()) QCOMPARE(textAt(row, "stage"), stage);
        state.close();
        // cleanup() closes and releases m_api, so a new one takes the place of the one closed at
        // the start.
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
    }
};

QTEST_MAIN(TestCustomerDirectoryState)
#include "test_customer_directory_state.moc"
