// The record picker's state: the request of each mode, the search pause, loads overtaken by newer
// ones, errors, paging, one picking limit on every way of picking, stock figures and tags, and
// the three modes against the stand-in service with the owner's and a teammate's rights.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "orders/record_picker/order_record_picker_state.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

// Qt Test stores row values in QVariant, so column types that Qt does not know must be declared as
// metatypes, at global scope, before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(RecordPickerMode)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// One address and password serve the whole teammate test: they create the member, the address
// finds the row whose grants are changed, and both sign in again. They must stay the same in all
// three places.
constexpr auto kMateEmail = "kiran.rao@example.com";
constexpr auto kMatePassword = "Kiran-picks-2026";

// Turns a mode into the two flags that the picker reads. Customers sets one, OrderArticles the
// other, and CatalogueItems is the case where both stay false. The api may be null for tests that
// pick or format without loading.
RecordPickerArgs argsFor(RecordPickerMode mode, SalesApi* api = nullptr, QSet<QString> selected = {})
{
    RecordPickerArgs args;
    args.api = api;
    args.customers = mode == RecordPickerMode::Customers;
    args.forOrders = mode == RecordPickerMode::OrderArticles;
    args.selected = std::move(selected);
    return args;
}

// The id is a number here, while the held ids in RecordPickerArgs are strings, so tests built on
// this helper also cover the match between 7 and "7".
Json record(int id, const char* name = "Cotton kurta")
{
    return Json{{"id", id}, {"name", name}};
}

// Builds one page body with the ids r-from up to r-(from + count - 1). The total is independent of
// the number of rows, so a test can claim 10000 results while sending a single row.
QByteArray pageOf(int from, int count, qint64 total)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back(Json{{"id", "r-" + std::to_string(from + i)}, {"name", "Row"}});
    return jsonBody(Json{{"items", items}, {"total", total}});
}

// The target is the path with its query as it was sent, still percent-encoded, so comparing it
// also checks the escaping.
QString targetOf(const ReceivedRequest& request)
{
    return QString::fromUtf8(request.target);
}

// A scripted service whose answers wait until the test releases them.
struct HeldService
{
    // The server comes before the api because the api is built from its origin; destruction runs
    // the other way round, so the server outlives its client.
    ScriptableServer server;
    SalesApi api{server.origin()};
    HeldService()
    {
        server.setHandler([](const ReceivedRequest& request) {
            const QString q = queryOf(request).queryItemValue(QStringLiteral("q"));
            // The length of the search text shapes the answer, so the result shows which request
            // it belongs to: "ab" gives 3 rows and a total of 102, "abcd" gives 5 rows and 104.
            // The text "fail" gives a 503 instead.
            ScriptedAnswer answer = q == QLatin1String("fail")
                                        ? ScriptedAnswer::json(503, "{\"error\":\"The catalogue is busy.\"}")
                                        : ScriptedAnswer::json(200, pageOf(0, q.size() + 1, 100 + q.size()));
            // A held answer stays at the server until release is called with the index of its
            // request, which lets a test choose the order in which answers arrive.
            answer.held = true;
            return answer;
        });
    }
    ~HeldService() { api.close(); }
};

}  // namespace

// Qt Test runs the private slots as tests in the order of declaration, and a slot ending in _data
// fills the rows for the slot of the same name. The signed-in demo is shared by the last two
// tests; the others build their own scripted server or need none, so they do not depend on each
// other.
class TestOrderRecordPickerState : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. A failed check here makes Qt Test skip them all, so the later
    // slots can use m_demo without testing it for null.
    void initTestCase()
    {
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }

    void cleanupTestCase() { m_demo.reset(); }

    // The rows pin the query of each mode. Order articles page by offset, so page 2 at 48 a page
    // asks for offset 96, while the other two send the page number itself. The outer spaces of the
    // first text must be trimmed, and characters such as & and + must be escaped.
    void eachModeAsksItsOwnPage_data()
    {
        QTest::addColumn<RecordPickerMode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pageSize");

        QTest::newRow("customers") << RecordPickerMode::Customers << "  Shah & Sons " << 0
                                   << "/customer-directory?q=Shah%20%26%20Sons&page=0" << "Choose customer" << 100;
        QTest::newRow("customers, page 3") << RecordPickerMode::Customers << "" << 3
                                           << "/customer-directory?q=&page=3" << "Choose customer" << 100;
        QTest::newRow("order articles") << RecordPickerMode::OrderArticles << "kurta" << 2
                                        << "/order-forms/lookup?q=kurta&limit=48&offset=96" << "Add catalogue articles" << 48;
        QTest::newRow("catalogue items") << RecordPickerMode::CatalogueItems << "a+b=c" << 1
                                         << "/catalogue/items?q=a%2Bb%3Dc&page=1&paged=true" << "Add catalogue articles" << 48;
    }

    void eachModeAsksItsOwnPage()
    {
        QFETCH(RecordPickerMode, mode);
        QFETCH(QString, text);
        QFETCH(int, pages);
        ScriptableServer server;
        // A total of 10000 keeps a next page on offer for every row, even the one that goes on to
        // page 3 at 100 a page.
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, pageOf(0, 1, 10000)); });
        SalesApi api(server.origin());
        RecordPickerState state(argsFor(mode, &api));
        state.setSearchText(text);
        // A row with text leaves the first load to the search pause. The row with empty text
        // changes nothing that would start a search, so it loads directly. Either way exactly one
        // request is expected before paging begins.
        if (text.isEmpty()) state.load(true);
        QVERIFY(spinUntil([&] { return server.count() == 1 && !state.loading(); }, kPatienceMs));
        // Each step waits for its page to arrive, because paging is not offered while a load is
        // running and a hurried second call would be ignored.
        for (int i = 0; i < pages; ++i) {
            state.nextPage();
            QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        }
        QTEST(state.requestPath(), "path");
        // The path the state reports must be the one that reached the server, where the client has
        // put /api in front of it.
        QCOMPARE(targetOf(server.last()), QStringLiteral("/api") + state.requestPath());
        QTEST(state.title(), "title");
        QTEST(state.pageSize(), "pageSize");
        QCOMPARE(state.page(), pages);
        api.close();
    }

    void typingPausesBeforeOneSearch()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, pageOf(0, 3, 3)); });
        SalesApi api(server.origin());
        RecordPickerState state(argsFor(RecordPickerMode::OrderArticles, &api));
        state.load(true);
        QVERIFY(spinUntil([&] { return server.count() == 1 && !state.loading(); }, kPatienceMs));
        state.nextPage();  // not offered: 3 results fit one page
        QCOMPARE(state.page(), 0);

        // The clock restarts with each key, so what it measures is the pause after the last key
        // and not the time since the first.
        QElapsedTimer sinceLastKey;
        for (const char* typed : {"k", "ku", "kur"}) {
            state.setSearchText(QString::fromLatin1(typed));
            sinceLastKey.start();
        }
        QVERIFY(state.searchPending());
        // The count is 2 because the load at the start was the first request. Three keys may add
        // just one more.
        QVERIFY(spinUntil([&] { return server.count() == 2; }, kPatienceMs));
        // Timers may fire a few percent early.
        QVERIFY2(sinceLastKey.elapsed() >= 230, qPrintable(QString::number(sinceLastKey.elapsed())));
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        QCOMPARE(queryOf(server.last()).queryItemValue(QStringLiteral("q")), QStringLiteral("kur"));
        // A new search text starts again from the first page, hence offset 0.
        QCOMPARE(queryOf(server.last()).queryItemValue(QStringLiteral("offset")), QStringLiteral("0"));
        QVERIFY(!state.searchPending());
        // Delivers events that are still queued, so that a further search already posted by one of
        // the earlier keys would show up in the count.
        deliverPosted();
        QCOMPARE(server.count(), 2);
        api.close();
    }

    // Covers both orders of arrival, for an older request that succeeds and for one that fails. In
    // all four cases the newer load must win.
    void onlyTheLatestLoadReachesTheScreen_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<bool>("olderFirst");

        QTest::newRow("older answer first") << "ab" << true;
        QTest::newRow("older answer last") << "ab" << false;
        QTest::newRow("older failure first") << "fail" << true;
        QTest::newRow("older failure last") << "fail" << false;
    }

    void onlyTheLatestLoadReachesTheScreen()
    {
        QFETCH(QString, older);
        QFETCH(bool, olderFirst);
        HeldService held;
        RecordPickerState state(argsFor(RecordPickerMode::CatalogueItems, &held.api));
        state.setSearchText(older);
        // The task is tracked so that the test can tell when the overtaken load has finished. The
        // state itself gives no sign of that, since a dropped answer leaves it unchanged.
        const auto first = track(state.load(true));
        QVERIFY(held.server.waitForRequests(1));
        state.setSearchText(QStringLiteral("abcd"));
        // Loads at once instead of waiting for the search pause, and does so while the first
        // answer is still held, so two requests are open together.
        state.load(true);
        QVERIFY(held.server.waitForRequests(2));
        // Each load takes a new generation number. Comparing it again at the end shows that no
        // further load was started by the late answer or by a leftover search timer.
        const quint64 latest = state.generation();

        if (olderFirst) {
            held.server.release(0);
            // The overtaken answer changes nothing, not even the loading flag.
            QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
            QVERIFY(state.loading());
            QVERIFY(state.records().empty());
            QVERIFY(!state.error());
        }
        held.server.release(1);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        // In the other order the late answer arrives on a finished screen, where it must neither
        // replace the rows nor set an error.
        if (!olderFirst) {
            held.server.release(0);
            QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        }
        QCOMPARE(state.generation(), latest);
        // These figures belong to "abcd": 4 characters give 4 + 1 rows and a total of 100 + 4.
        // Rows from "ab" would have been 3 with a total of 102.
        QCOMPARE(state.records().size(), std::size_t(5));
        QCOMPARE(state.total(), qint64(104));
        QVERIFY(!state.error());
        QVERIFY(!state.loading());
    }

    void aFailureKeepsTheRowsUntilTheNextLoadClearsIt()
    {
        ScriptableServer server;
        // The queued answers are used in order, one for each load below: four rows, then an error,
        // then a body without items or total.
        server.queue(ScriptedAnswer::json(200, pageOf(0, 4, 4)));
        server.queue(ScriptedAnswer::json(500, "{\"error\":\"The directory could not be read.\"}"));
        server.queue(ScriptedAnswer::json(200, "{\"items\":null}"));
        SalesApi api(server.origin());
        RecordPickerState state(argsFor(RecordPickerMode::Customers, &api));
        // A fresh state already counts as loading, before any request, so a wait on this flag
        // cannot end before the first load has run.
        QVERIFY(state.loading());
        state.load(true);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        QCOMPARE(state.records().size(), std::size_t(4));
        state.load(true);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        // The text shown is the one from the error field of the answer, and the four rows of the
        // earlier load stay beside it.
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("The directory could not be read.")));
        QCOMPARE(state.records().size(), std::size_t(4));
        state.load(true);
        // The old error goes when the next load starts, not when its answer arrives, so both
        // checks come before any wait.
        QVERIFY(state.loading());
        QVERIFY(!state.error());
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        // No items: an empty page; no total: 0, and no next page.
        QVERIFY(!state.error());
        QVERIFY(state.records().empty());
        QCOMPARE(state.total(), qint64(0));
        QVERIFY(!state.canGoOn());
        api.close();
    }

    void anAnswerAfterClosingIsDropped()
    {
        HeldService held;
        RecordPickerState state(argsFor(RecordPickerMode::OrderArticles, &held.api));
        const auto first = track(state.load(true));
        QVERIFY(held.server.waitForRequests(1));
        // Leaves a search waiting in its pause, so that close has both an open request and a
        // pending search to deal with.
        state.setSearchText(QStringLiteral("late"));
        state.close();
        QVERIFY(!state.searchPending());
        held.server.release(0);
        QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        // Loading stays true because the dropped answer may not touch any state, the flag
        // included. That is why the wait above watches the task and not the flag.
        QVERIFY(state.loading());
        QVERIFY(state.records().empty());
        // A load after close must send nothing, so the server still counts the one request from
        // before.
        state.load(true);
        deliverPosted();
        QCOMPARE(held.server.count(), 1);
    }

    // The rows sit on both sides of each page size: 48 articles fill one page and 49 need a
    // second, as do 100 and 101 customers. A negative total reads as 0, and a total of 1 takes the
    // singular. The qint64 casts matter, since Qt Test wants each value in exactly the type of its
    // column.
    void nextIsOfferedWhileResultsRemain_data()
    {
        QTest::addColumn<RecordPickerMode>("mode");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("paging");

        QTest::newRow("48 articles") << RecordPickerMode::OrderArticles << qint64(48) << false << "Page 1 · 48 results";
        QTest::newRow("49 articles") << RecordPickerMode::OrderArticles << qint64(49) << true << "Page 1 · 49 results";
        QTest::newRow("49 catalogue items") << RecordPickerMode::CatalogueItems << qint64(49) << true << "Page 1 · 49 results";
        QTest::newRow("100 customers") << RecordPickerMode::Customers << qint64(100) << false << "Page 1 · 100 results";
        QTest::newRow("101 customers") << RecordPickerMode::Customers << qint64(101) << true << "Page 1 · 101 results";
        QTest::newRow("a negative total") << RecordPickerMode::Customers << qint64(-5) << false << "Page 1 · 0 results";
        QTest::newRow("one article") << RecordPickerMode::OrderArticles << qint64(1) << false << "Page 1 · 1 result";
        QTest::newRow("one customer") << RecordPickerMode::Customers << qint64(1) << false << "Page 1 · 1 result";
    }

    void nextIsOfferedWhileResultsRemain()
    {
        QFETCH(RecordPickerMode, mode);
        QFETCH(qint64, total);
        QFETCH(bool, next);
        QFETCH(QString, paging);
        ScriptableServer server;
        // Two rows are sent whatever the total, so the next page must be worked out from the total
        // and the page size, not from the number of rows received.
        server.setHandler([total](const ReceivedRequest&) { return ScriptedAnswer::json(200, pageOf(0, 2, total)); });
        SalesApi api(server.origin());
        RecordPickerState state(argsFor(mode, &api));
        state.load(true);
        // No page is on offer while the first load is still running.
        QVERIFY(!state.canGoOn());
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        QCOMPARE(state.canGoOn(), next);
        QVERIFY(!state.canGoBack());
        QCOMPARE(state.pagingText(), paging);
        if (next) {
            state.nextPage();
            QVERIFY(!state.canGoBack());  // nothing is offered while loading
            QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
            QVERIFY(state.canGoBack());
            // Page 2 is the last one for these totals: two pages cover 96 articles or 200
            // customers, against 49 and 101 results.
            QVERIFY(!state.canGoOn());
            QCOMPARE(state.pagingText(), QStringLiteral("Page 2 · %1 results").arg(total));
        }
        api.close();
    }

    // Row taps and tick boxes go through one limit: the picked and the held together stay at 200.
    void oneLimitOnEveryWayOfPicking_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("byTick");
        QTest::addColumn<int>("picked");

        QTest::newRow("150 held, row taps") << 150 << false << 50;
        QTest::newRow("150 held, tick boxes") << 150 << true << 50;
        QTest::newRow("none held, tick boxes") << 0 << true << 200;
        QTest::newRow("200 held") << 200 << true << 0;
    }

    void oneLimitOnEveryWayOfPicking()
    {
        QFETCH(int, held);
        QFETCH(bool, byTick);
        QSet<QString> selected;
        // These ids cannot collide with the numeric ids picked below, so held and picked records
        // add up without overlap.
        for (int i = 0; i < held; ++i) selected.insert(QStringLiteral("held-%1").arg(i));
        RecordPickerState state(argsFor(RecordPickerMode::OrderArticles, nullptr, selected));
        // 260 attempts go past the limit of 200 in every row. Each id comes up once, so toggle can
        // only switch a record on here. With 150 held, ids 0 to 49 get in and the rest are
        // refused.
        for (int i = 0; i < 260; ++i) {
            if (byTick) state.pick(record(i));
            else state.toggle(record(i));
        }
        QTEST(state.pickedCount(), "picked");
        QCOMPARE(state.canPickMore(), false);
        QVERIFY(!state.isPicked(record(259)));
        // Making room lets one more in, by either way.
        if (state.pickedCount() > 0) {
            state.unpick(record(0));
            // The result of pick tells whether the record was taken: the freed place goes to 259,
            // and 258 is refused because the limit is reached again.
            QVERIFY(state.pick(record(259)));
            QVERIFY(!state.pick(record(258)));
        }
    }

    void picksKeepTheirOrderAcrossPages()
    {
        RecordPickerState state(argsFor(RecordPickerMode::CatalogueItems, nullptr, {QStringLiteral("7")}));
        // A record that is already held can be neither picked nor toggled on; it stays held and
        // does not enter the picks.
        QVERIFY(!state.pick(record(7)));
        state.toggle(record(7));
        QVERIFY(!state.isPicked(record(7)));
        QVERIFY(state.isHeld(record(7)));
        // The picks run 3, then 3 1, unchanged by the text id "3", then 3 1 5. Switching 3 off
        // leaves 1 5, and switching it on again gives 1 5 3.
        state.toggle(record(3));
        state.toggle(record(1));
        state.pick(Json{{"id", "3"}, {"name", "found again"}});  // the same id as text: the same pick
        state.toggle(record(5));
        state.toggle(record(3));  // off, and on again at the end
        state.toggle(record(3));
        QCOMPARE(state.addLabel(), QStringLiteral("Add 3 selected articles"));
        QStringList ids;
        for (const Json& picked : state.pickedRecords()) ids << idOf(picked);
        QCOMPARE(ids, (QStringList{"1", "5", "3"}));
        // Compares the whole record and not just its id, since the picks are handed on as complete
        // records.
        QCOMPARE(state.pickedRecords().front(), record(1));
    }

    // The order of sources is a numeric tallyBalance, then stock.balance, then stock.available,
    // and last an out_of_stock status, which counts as 0. A tally of 0 is a real figure and wins
    // over a balance of 5. Text is read for the balance but not for the tally, and no usable
    // source gives an empty optional, which differs from 0.
    void stockFigures_data()
    {
        QTest::addColumn<Json>("article");
        QTest::addColumn<std::optional<double>>("stock");

        QTest::newRow("tally balance") << jsonLiteral("{'tallyBalance':0,'stock':{'balance':5}}") << std::optional(0.0);
        QTest::newRow("balance") << jsonLiteral("{'stock':{'balance':4.5,'available':9}}") << std::optional(4.5);
        QTest::newRow("available") << jsonLiteral("{'stock':{'available':9}}") << std::optional(9.0);
        QTest::newRow("balance as text") << jsonLiteral("{'stock':{'balance':' 12.5 '}}") << std::optional(12.5);
        QTest::newRow("unreadable text, out of stock")
            << jsonLiteral("{'stock':{'balance':'lots','status':'out_of_stock'}}") << std::optional(0.0);
        QTest::newRow("unreadable text") << jsonLiteral("{'stock':{'balance':'lots'}}") << std::optional<double>();
        QTest::newRow("only out of stock") << jsonLiteral("{'stock':{'status':'out_of_stock'}}") << std::optional(0.0);
        QTest::newRow("tally as text is not a figure") << jsonLiteral("{'tallyBalance':'3'}") << std::optional<double>();
        QTest::newRow("no stock data") << jsonLiteral("{}") << std::optional<double>();
    }

    void stockFigures()
    {
        QFETCH(Json, article);
        QTEST(RecordPickerState::stockQtyOf(article), "stock");
    }

    // Short marks no stock or nothing free, Free marks stock that can be had, and Plain marks an
    // unknown figure. The free part appears only where it differs from the stock: 10 with 10 free
    // reads "Stock: 10", with 4 free "Stock: 10 · Free: 4". Units are trimmed and take a plural
    // except at 1.
    void stockTags_data()
    {
        QTest::addColumn<RecordPickerMode>("mode");
        QTest::addColumn<Json>("article");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");

        // The tone travels through the table as an int, which spares its enum a metatype
        // declaration of its own.
        const int plain = int(RecordStockTag::Tone::Plain);
        const int shortTone = int(RecordStockTag::Tone::Short);
        const int free = int(RecordStockTag::Tone::Free);
        const auto orders = RecordPickerMode::OrderArticles;
        QTest::newRow("no stock data") << orders << jsonLiteral("{}") << "Stock: —" << plain;
        QTest::newRow("tally 0") << orders << jsonLiteral("{'tallyBalance':0}") << "0 Stock" << shortTone;
        QTest::newRow("out of stock") << orders << jsonLiteral("{'stock':{'status':'out_of_stock'}}") << "0 Stock"
                                      << shortTone;
        QTest::newRow("text balance with unit") << orders << jsonLiteral("{'stock':{'balance':'12.5'},'unit':' piece '}")
                                                << "Stock: 12.5 pieces" << free;
        QTest::newRow("nothing free") << orders << jsonLiteral("{'tallyBalance':10,'netAvailableQty':0,'unit':'piece'}")
                                      << "Stock: 10 pieces · Free: 0" << shortTone;
        QTest::newRow("one piece") << orders << jsonLiteral("{'tallyBalance':1,'unit':'piece'}") << "Stock: 1 piece" << free;
        QTest::newRow("all free") << orders << jsonLiteral("{'tallyBalance':10,'netAvailableQty':10}") << "Stock: 10"
                                  << free;
        QTest::newRow("some free") << orders << jsonLiteral("{'tallyBalance':10,'netAvailableQty':4}")
                                   << "Stock: 10 · Free: 4" << free;
        // The catalogue shows no reserved figures.
        QTest::newRow("catalogue, nothing free")
            << RecordPickerMode::CatalogueItems << jsonLiteral("{'tallyBalance':10,'netAvailableQty':0}") << "Stock: 10"
            << free;
    }

    void stockTags()
    {
        QFETCH(RecordPickerMode, mode);
        QFETCH(Json, article);
        RecordPickerState state(argsFor(mode));
        const auto look = state.stockTag(article);
        // Even an article without stock data has a tag, so the optional must hold a value before
        // text and tone are read.
        QVERIFY(look);
        QTEST(look->text, "text");
        QTEST(int(look->tone), "tone");
    }

    void rowTexts()
    {
        RecordPickerState state(argsFor(RecordPickerMode::OrderArticles));
        // Parts are trimmed and blank ones dropped, so a city of spaces leaves no trailing
        // separator.
        QCOMPARE(RecordPickerState::customerLine(jsonLiteral("{'contact':' Meera ','city':'  '}")), QStringLiteral("Meera"));
        QCOMPARE(RecordPickerState::customerLine(jsonLiteral("{'contact':'Meera','city':'Surat'}")),
                 QStringLiteral("Meera · Surat"));
        // The blank category gives no detail, a list of sizes is joined with commas, and colours
        // may come as a single text instead of a list.
        const auto details = state.articleDetails(
            jsonLiteral("{'sku':'KU-1','category':' ','pricePaise':45000,'unit':'piece','sizes':['S','M'],'colors':'Red'}"));
        QStringList texts;
        for (const RecordDetail& detail : details) texts << detail.text;
        // Without an access record rates stay hidden.
        QCOMPARE(texts, (QStringList{"KU-1", "Sizes: S, M", "Colours: Red"}));
    }

    void theThreeModesAgainstTheService_data()
    {
        QTest::addColumn<RecordPickerMode>("mode");
        QTest::newRow("customers") << RecordPickerMode::Customers;
        QTest::newRow("order articles") << RecordPickerMode::OrderArticles;
        QTest::newRow("catalogue items") << RecordPickerMode::CatalogueItems;
    }

    void theThreeModesAgainstTheService()
    {
        QFETCH(RecordPickerMode, mode);
        RecordPickerState state(argsFor(mode, &m_demo->api()));
        QVERIFY(state.isOwner());
        state.load(true);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QVERIFY(state.total() > 0);
        // The first page is full unless there are fewer results than one page holds.
        QCOMPARE(qint64(state.records().size()), std::min<qint64>(state.total(), state.pageSize()));
        // A copy, because the searches and page changes below replace the records that a reference
        // would point into.
        const Json first = state.records().front();
        QVERIFY(!idOf(first).isEmpty());
        // Customers have no stock or rates, so the article checks that follow do not apply to
        // them.
        if (mode == RecordPickerMode::Customers) {
            QVERIFY(!textAt(first, "company").isEmpty());
            return;
        }
        QVERIFY(state.showStock() && state.showRates());
        // The owner may see reserved figures, yet they show for order articles alone; the
        // catalogue leaves them out whatever the rights.
        QCOMPARE(state.showReserved(), mode == RecordPickerMode::OrderArticles);
        QVERIFY(state.stockTag(first));
        bool rate = false;
        for (const RecordDetail& detail : state.articleDetails(first)) rate = rate || detail.kind == RecordDetail::Kind::Rate;
        QVERIFY(rate);

        // A search narrows the total; a page further on is another page.
        const QString sku = textAt(first, "sku");
        state.setSearchText(sku);
        // Both flags are needed. Right after the text is set the search is still in its pause and
        // nothing is loading, so a wait on loading alone would end at once with the old rows.
        QVERIFY(spinUntil([&] { return !state.searchPending() && !state.loading(); }, kPatienceMs));
        QVERIFY(state.total() >= 1);
        QVERIFY(std::any_of(state.records().begin(), state.records().end(),
                            [&](const Json& found) { return idOf(found) == idOf(first); }));
        state.clearSearch();
        // This wait watches loading alone, so it relies on clearSearch starting its load at once
        // and not after the search pause.
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        if (state.canGoOn()) {
            state.pick(first);
            state.nextPage();
            QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
            QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
            QVERIFY(idOf(state.records().front()) != idOf(first));
            state.pick(state.records().front());
            const auto picked = state.pickedRecords();
            // The pick from the first page survives the change of page and keeps its place ahead
            // of the one made later.
            QCOMPARE(picked.size(), std::size_t(2));
            QCOMPARE(idOf(picked[0]), idOf(first));
        }
    }

    void aTeammateWithoutRatesSeesNone()
    {
        SalesApi& owner = m_demo->api();
        const Json member{{"name", "Kiran Rao"}, {"email", kMateEmail}, {"password", kMatePassword}};
        QVERIFY(settle(owner.call(QStringLiteral("/team"), QStringLiteral("POST"), member)).ok());
        // Rates and reserved figures are the rights withheld. Stock, tally and the order rights
        // stay on, so the picker still loads articles and has stock tags to check.
        const Json grants{{"catalogue.rates", false}, {"catalogue.stock", true}, {"orders.view", true},
                          {"orders.create", true}, {"orders.stock_show_tally", true},
                          {"orders.stock_show_reserved", false}, {"crm.view", true}};
        // The values are bound by number, so the address goes first as ?1 although the statement
        // names ?2 before it. This must happen before the sign-in and the access call below, so
        // that they meet the new grants.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {QString::fromLatin1(kMateEmail), QString::fromStdString(grants.dump())}));
        SalesApi mate(m_demo->service().origin());
        const Json login{{"name", ""}, {"email", kMateEmail}, {"password", kMatePassword}, {"workspace", ""}};
        const auto signedIn = settle(mate.call(QStringLiteral("/auth/login"), QStringLiteral("POST"), login));
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.message()));
        // The picker takes its rights from the access record, so the record has to be fetched
        // before the state is built and asked what it may show.
        QVERIFY(settle(mate.call(QStringLiteral("/access"))).ok());

        RecordPickerState state(argsFor(RecordPickerMode::OrderArticles, &mate));
        QVERIFY(!state.isOwner());
        QVERIFY(!state.showRates());
        QVERIFY(!state.showReserved());
        state.load(true);
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QVERIFY(!state.records().empty());
        for (const Json& article : state.records()) {
            for (const RecordDetail& detail : state.articleDetails(article))
                QVERIFY(detail.kind != RecordDetail::Kind::Rate);
            // Hiding reserved figures must also remove the free part of the stock tag, since the
            // two together would give the reserved quantity away.
            QVERIFY(!state.stockTag(article)->text.contains(QStringLiteral("Free")));
        }
        mate.close();
    }

private:
    std::unique_ptr<SignedInDemo> m_demo;
};

// The main without a GUI still provides an event loop, which the timers and network answers in
// these tests need. The moc file is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestOrderRecordPickerState)
#include "test_order_record_picker_state.moc"
