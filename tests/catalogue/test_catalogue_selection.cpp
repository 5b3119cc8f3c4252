// The Catalogue page's selection: the page's own order, the "Selected only" view, ticked photos,
// who may select, the selection bar as a widget, the shortcut handed to the shell, and archiving,
// restoring and classifying against a scripted service and against the stand-in service.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/bulk_edit_dialog.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_selection_bar.h"
#include "catalogue/catalogue_selection_order.h"
#include "kit/kit_forms.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The same constants script an answer and later look up what was sent, in f.routes.sentTo() and
// countOf(). Both sides must use the identical path, or a count stays at 0 and the wait on it runs
// out.
constexpr auto kArchive = "/catalogue/items/archive";
constexpr auto kGroups = "/catalogue/groups";
constexpr auto kAudiences = "/catalogue/audiences";

// The map names neither catalogue.share nor orders.create. Sharing still appears with these rights
// because catalogue.approve grants it too, as permissions() checks, while the order form button
// stays out of the bar. The single-quoted text has to go through jsonLiteral() before it is used
// as JSON.
constexpr auto kOwnerRights = "{'role':'owner','permissions':{'catalogue.view':true,'catalogue.classify':true,"
                              "'catalogue.bulk_edit':true,'catalogue.archive':true,'catalogue.approve':true}}";

// Goes through jsonText() because test records carry ids both as text and as numbers: {'id':9} is
// compared as "9". The order of the records is kept, so the result can be checked against an
// expected order.
QStringList idsOf(const std::vector<Json>& items)
{
    QStringList ids;
    for (const Json& item : items) ids << qs(jsonText(item.value("id", Json())));
    return ids;
}

// Expects the text of a JSON array and copies its elements out one by one, in order.
std::vector<Json> recordsOf(const char* text)
{
    std::vector<Json> records;
    for (const Json& record : jsonLiteral(text)) records.push_back(record);
    return records;
}

// article(3, "Kurtas") gives id "a3", name "Article 3" and that stock group. The default scripted
// page holds a1 to a3, so a higher number such as article(9) makes an article that can be ticked
// but is not on the loaded page.
Json article(int i, const char* category = "Shirts")
{
    return {{"id", "a" + std::to_string(i)}, {"name", "Article " + std::to_string(i)}, {"category", category}};
}

// Answers as if the given articles were the whole catalogue: `total` equals their number, so there
// is a single page. The two categories are fixed and do not follow from the items.
QByteArray pageOf(const std::vector<Json>& items)
{
    // The braces build a JSON object here because each inner pair starts with a string. {"Shirts",
    // "Kurtas"} has two plain strings instead of pairs, so it becomes an array.
    Json answer = {{"items", Json(items)}, {"total", items.size()}, {"archivedCount", 0},
                   {"categories", {"Shirts", "Kurtas"}}};
    return jsonBody(answer);
}

// Parsing throws on a body that is not JSON, so use it for requests that carry one, such as the
// archive, classification and bulk edit writes.
Json bodyOf(const ReceivedRequest& request) { return Json::parse(request.body.toStdString()); }

// Index among all requests of the last one sent to `route`; -1 when none.
int lastRequestTo(ScriptedRoutes& routes, const QString& route)
{
    // The position counts requests to all routes because release() is given this number to let a
    // held answer go. Call it after the awaited request has arrived; before that it finds an
    // earlier request to the same route, or none.
    const auto& all = routes.server().requests();
    // The size is cast to a signed int so that the countdown can pass below 0. With an empty list
    // it starts at -1 and the loop body never runs.
    for (int i = int(all.size()) - 1; i >= 0; --i)
        if (ScriptedRoutes::routeOf(all[i]) == route) return i;
    return -1;
}

// Searches the descendants of the bar by object name and gives null when there is none. Tests use
// the null to check that a button without its right is left out, so test the result before using
// it wherever the button is optional.
QPushButton* button(QWidget* bar, const char* identity)
{
    return bar->findChild<QPushButton*>(QString::fromLatin1(identity));
}

// The state over a scripted service whose catalogue page is `items`, loaded once.
struct ScriptedPage
{
    // The order of these members matters. They are destroyed from last to first: the state goes
    // before the map and the api it was built with, and the scripted server goes last, after
    // everything that may still talk to it.
    ScriptedRoutes routes;
    std::unique_ptr<SalesApi> api;
    Json map = Json::object();
    std::unique_ptr<CatalogueBrowserState> state;

    // `access` is the single-quoted text of the rights map. `owner` is false by default, so what
    // the bar offers comes from that map and not from the owner flag, which counts when no map was
    // loaded.
    explicit ScriptedPage(const char* access, std::vector<Json> items = {article(1), article(2), article(3, "Kurtas")},
                          bool owner = false)
    {
        // Both answers are scripted before the first call, since the calls below go out at once.
        routes.answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(access)));
        routes.answer(QStringLiteral("/catalogue/items"), 200, pageOf(items));
        api = std::make_unique<SalesApi>(routes.server().origin());
        // The rights have to be in the api before the state opens and a bar is built, because the
        // state takes them from there. Without this wait a test would see a teammate without an
        // access map, who may not select at all.
        settle(api->call(QStringLiteral("/access")));
        state = std::make_unique<CatalogueBrowserState>(*api, map, owner);
        state->open();
        // Waits for both conditions: a load has completed and none is running. After that items()
        // holds the scripted page and tests may index into it. The wait ends after kPatienceMs at
        // the latest.
        spinUntil([this] { return state->loadedOnce() && !state->loading(); }, kPatienceMs);
    }
};

}  // namespace

class TestCatalogueSelection : public QObject
{
    Q_OBJECT

private:
    // Declared before m_demo, so it is set up earlier and removed later than the demo service.
    TemporaryDataRoot m_home;
    // Started by the first test that needs it.
    std::unique_ptr<SignedInDemo> m_demo;

    // The demo owner's state on the stand-in, first page loaded.
    std::unique_ptr<CatalogueBrowserState> openStandIn(Json& map)
    {
        // Needs m_demo to be signed in already. The caller owns `map` and declares it before the
        // returned state, so that the state is destroyed first. Passing true makes this the
        // owner's state.
        auto state = std::make_unique<CatalogueBrowserState>(m_demo->api(), map, true);
        state->open();
        spinUntil([&] { return state->loadedOnce() && !state->loading(); }, kPatienceMs);
        return state;
    }

private slots:
    void initTestCase()
    {
        // Applied before any test builds a widget, so the widths and gaps measured below and the
        // saved pictures are taken with the kit's theme.
        applyKitTheme();
    }

    // Ends the shared demo after the last test instead of in the destructor of the test object.
    // When no test has started it, the reset does nothing.
    void cleanupTestCase() { m_demo.reset(); }

    // The rows fix four rules of the order: ticked articles come before the others, both parts are
    // sorted by the column, an article without a value goes last in its part whichever way the
    // sort runs, and equal values fall back to name and then id, which do not turn round when
    // descending.
    void pageOrder_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("expected");

        // An empty rate, as in 'e', counts as no rate, the same as the missing one in 'c'. With d,
        // e and f ticked, descending gives d (700), f (100), e (none), then b (900), a (500), c
        // (none). Ascending turns round the rated ones inside each part, giving f, d, e, a, b, c.
        const QString rates = QStringLiteral(
            "[{'id':'a','name':'A','pricePaise':500},{'id':'b','name':'B','pricePaise':900},"
            "{'id':'c','name':'C'},{'id':'d','name':'D','pricePaise':700},"
            "{'id':'e','name':'E','pricePaise':''},{'id':'f','name':'F','pricePaise':100}]");
        QTest::newRow("rate descending: ticked first, no rate last")
            << rates << QStringList{"d", "e", "f"} << "price" << "desc" << QStringList{"d", "f", "e", "b", "a", "c"};
        QTest::newRow("rate ascending: no rate still last")
            << rates << QStringList{"d", "e", "f"} << "price" << "asc" << QStringList{"f", "d", "e", "a", "b", "c"};
        // Zed leads with 400. The other three share 300: "Alpha" and "alpha" are equal once case
        // is ignored, so the ids decide, 3 before 9, and "beta" follows. The ids mix text and
        // numbers on purpose of the comparison, which has to cope with both.
        QTest::newRow("equal rates by name A to Z, then id, also descending")
            << QStringLiteral("[{'id':'2','name':'beta','pricePaise':300},{'id':9,'name':'Alpha','pricePaise':300},"
                              "{'id':3,'name':'alpha','pricePaise':300},{'id':'1','name':'Zed','pricePaise':400}]")
            << QStringList{} << "price" << "desc" << QStringList{"1", "3", "9", "2"};
        // A balance of 0 is a real figure and sorts between -4 and 12. A missing stock map ('r')
        // and a map without a balance ('t') both count as no value; they go last and are ordered
        // by name.
        QTest::newRow("stock by balance, negative below zero, no map last")
            << QStringLiteral("[{'id':'p','name':'P','stock':{'balance':12}},{'id':'q','name':'Q','stock':{'balance':-4}},"
                              "{'id':'r','name':'R'},{'id':'s','name':'S','stock':{'balance':0}},"
                              "{'id':'t','name':'T','stock':{}}]")
            << QStringList{} << "stock" << "asc" << QStringList{"q", "s", "p", "r", "t"};
        // The balance '0' is text here and still ranks as the number 0, above -4. The article
        // without stock stays last although the direction is turned round.
        QTest::newRow("stock descending")
            << QStringLiteral("[{'id':'p','name':'P','stock':{'balance':12}},{'id':'q','name':'Q','stock':{'balance':-4}},"
                              "{'id':'r','name':'R'},{'id':'s','name':'S','stock':{'balance':'0'}}]")
            << QStringList{} << "stock" << "desc" << QStringList{"p", "s", "q", "r"};
        // Compared as numbers the order is many (0), 2.5, 9, 10. Compared as text, "10" would come
        // before "9". Text that is no number counts as 0 and not as missing, so 'z' comes first
        // and not last.
        QTest::newRow("numeric columns read as numbers from text, not a number is 0")
            << QStringLiteral("[{'id':'x','name':'X','packingQuantity':'10'},{'id':'y','name':'Y','packingQuantity':'9'},"
                              "{'id':'z','name':'Z','packingQuantity':'many'},{'id':'w','name':'W','packingQuantity':2.5}]")
            << QStringList{} << "packingQuantity" << "asc" << QStringList{"z", "w", "y", "x"};
        // The column is called "tax" but the value is read from taxBps: 500 before 1200, and the
        // article without it last.
        QTest::newRow("tax compares taxBps")
            << QStringLiteral("[{'id':'x','name':'X','taxBps':1200},{'id':'y','name':'Y','taxBps':500},"
                              "{'id':'z','name':'Z','pricePaise':1}]")
            << QStringList{} << "tax" << "asc" << QStringList{"y", "x", "z"};
        // Here "10" does come before "9", because '1' sorts before '9'. Lower-casing turns 'A1'
        // into "a1", which follows "a0"; compared as written, the capital would put article 3
        // before article 4.
        QTest::newRow("other columns as lower-cased text, character by character")
            << QStringLiteral("[{'id':'1','name':'banana','code':'10'},{'id':'2','name':'Apple','code':'9'},"
                              "{'id':'3','name':'cherry','code':'A1'},{'id':'4','name':'date','code':'a0'}]")
            << QStringList{} << "code" << "asc" << QStringList{"1", "2", "4", "3"};
        // "cherry" is last by name but ticked, so it leads; the other two follow in name order.
        QTest::newRow("name ascending lower-cased")
            << QStringLiteral("[{'id':'1','name':'banana'},{'id':'2','name':'Apple'},{'id':'3','name':'cherry'}]")
            << QStringList{"3"} << "name" << "asc" << QStringList{"3", "2", "1"};
    }

    void pageOrder()
    {
        QFETCH(QString, items);
        QFETCH(QStringList, selected);
        QFETCH(QString, sort);
        QFETCH(QString, direction);
        QFETCH(QStringList, expected);
        const std::vector<Json> input = recordsOf(items.toUtf8().constData());
        // The copy is compared with the input after the call, to show that ordering returns a new
        // list and leaves the page's own records where they were.
        const std::vector<Json> before = input;
        QCOMPARE(idsOf(catalogueSelectionOrder(input, selected, sort, direction)), expected);
        QVERIFY(input == before);
    }

    // 48 a page over the selection, in the order the articles were ticked, with no request.
    void selectedOnlyPages()
    {
        // No service is needed at this address. The state is never opened, and the check on
        // requestSeq() further down shows that paging through the selection starts no load.
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        Json map = Json::object();
        CatalogueBrowserState state(api, map, true);
        // Ticks from a48 down to a1, so that the order of ticking differs from the order of the
        // numbers. a48 at the front then proves that the view follows the ticking.
        for (int i = 48; i >= 1; --i) state.selectArticle(article(i), true);
        state.toggleSelectedOnly();
        // 48 articles fill exactly one page, which must not bring up an empty second one. The
        // 49th, ticked below, starts page two and stands there alone.
        QCOMPARE(state.pageCount(), 1);
        QVERIFY(!state.canGoNext());
        QCOMPARE(state.visibleItems().size(), size_t(48));
        QCOMPARE(idsOf(state.visibleItems()).front(), QString("a48"));

        state.selectArticle(article(49), true);
        QCOMPARE(state.pageCount(), 2);
        QVERIFY(state.canGoNext());
        state.nextPage();
        // selectedPage counts from 0, so 1 is the second page.
        QCOMPARE(state.selection().selectedPage, 1);
        QCOMPARE(idsOf(state.visibleItems()), QStringList{"a49"});
        QVERIFY(!state.canGoNext());
        QVERIFY(state.canGoPrevious());
        QCOMPARE(state.requestSeq(), 0);

        // Leaving and coming back to the view starts on its first page.
        state.toggleSelectedOnly();
        // The first toggle leaves the view and the second enters it again. The page was 1 before,
        // so the 0 shows a reset and not a page that had never moved.
        state.toggleSelectedOnly();
        QCOMPARE(state.selection().selectedPage, 0);
    }

    void untickKeepsTheRecordButDropsPhotos()
    {
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        Json map = Json::object();
        CatalogueBrowserState state(api, map, true);
        const Json record = jsonLiteral("{'id':'a1','name':'One','photos':[{'id':'p1'},{'id':'p2'}]}");
        state.selectArticle(record, true);
        state.selectArticle(article(2), true);
        // Photo ticks are kept per article id, apart from the cached record. Unticking the article
        // drops these ticks but leaves the record with its photo list.
        state.selection().photosByProduct["a1"] = {"p2"};
        // Set by hand to a page that two articles cannot fill, so that the 0 checked after the
        // untick must come from selectArticle().
        state.selection().selectedPage = 3;
        state.selectArticle(record, false);

        QCOMPARE(state.selection().ids, QStringList{"a2"});
        QVERIFY(!state.selection().photosByProduct.contains("a1"));
        QVERIFY(state.selection().records.contains("a1"));
        QCOMPARE(state.selection().selectedPage, 0);
        state.toggleSelectedOnly();
        // The record of a1 is still cached at this point, so the view has to go by the ticked ids
        // and not by what the cache holds.
        QCOMPARE(idsOf(state.visibleItems()), QStringList{"a2"});

        // Ticked again, it is listed where it was first cached.
        state.selectArticle(record, true);
        // Two orders exist side by side: selectedRows() follows the cache, where a1 came first,
        // while ids follows the ticking, where a1 was added again at the end. Code that sends ids
        // and code that shows rows can therefore differ in order.
        QCOMPARE(idsOf(state.selectedRows()), (QStringList{"a1", "a2"}));
        QCOMPARE(state.selection().ids, (QStringList{"a2", "a1"}));

        state.clearSelection();
        QVERIFY(state.selection().ids.isEmpty());
        QVERIFY(state.selection().records.empty());
        // Clearing empties the ids and the cached records but does not leave the "Selected only"
        // view. The shortcut in the shell relies on this when it offers the way back.
        QVERIFY(state.selection().selectedOnly);
    }

    void photosForSharing()
    {
        SalesApi api(QStringLiteral("http://127.0.0.1:9"));
        Json map = Json::object();
        CatalogueBrowserState state(api, map, true);
        auto& selection = state.selection();
        // Each id stands for one case. "none" is ticked without any photo ticks, while "unticked",
        // cached below, has photo ticks but is missing from this list.
        selection.ids = {"kept", "uncached", "gone", "none", "primary", "empty"};
        selection.cache(jsonLiteral("{'id':'kept','photos':[{'id':'p1'},{'id':'p2'},{'id':3}]}"));
        selection.cache(jsonLiteral("{'id':'gone','photos':[{'id':'p1'}]}"));
        selection.cache(jsonLiteral("{'id':'none','photos':[{'id':'p1'}]}"));
        selection.cache(jsonLiteral("{'id':'primary','photoVersion':'v4'}"));
        selection.cache(jsonLiteral("{'id':'empty','photos':[{'id':'p1'}]}"));
        selection.cache(jsonLiteral("{'id':'unticked','photos':[{'id':'p1'}]}"));
        selection.photosByProduct = jsonLiteral(
            "{'unticked':['p1'],'kept':['p2','old','3','p1'],'uncached':['x','y'],'gone':['p9'],"
            "'primary':['primary'],'empty':[]}");

        // From 'kept' the tick 'old' is dropped because the record has no such photo, and '3'
        // matches the numeric id 3; the order of ticking stays. 'uncached' has no record to check
        // against, so its ticks pass unchanged. 'primary' has no photo list but a photoVersion,
        // which makes the tick "primary" valid. 'gone' and 'empty' end up with no photos and are
        // left out, as is 'unticked', which is not selected.
        const Json expected = jsonLiteral("{'kept':['p2','3','p1'],'uncached':['x','y'],'primary':['primary']}");
        QCOMPARE(state.validSelectedPhotosForShare().dump(), expected.dump());
    }

    void permissions_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("classify");
        QTest::addColumn<bool>("share");
        QTest::addColumn<bool>("select");

        // An empty access text means that /access is never called. In that case the owner flag
        // alone decides: the owner may do everything, a teammate nothing.
        QTest::newRow("owner, no access map") << QString() << true << true << true << true;
        QTest::newRow("teammate, no access map") << QString() << false << false << false << false;
        // Once a map is loaded it outranks the owner flag. Viewing alone does not allow selecting.
        QTest::newRow("owner flag, map without rights")
            << QStringLiteral("{'role':'owner','permissions':{'catalogue.view':true}}") << true << false << false << false;
        QTest::newRow("classify") << QStringLiteral("{'permissions':{'catalogue.classify':true}}") << false << true << false
                                  << true;
        // Approving brings sharing with it, but not classifying. Any one of classify, approve,
        // share, bulk edit, archive or creating orders is enough to select, since each of them has
        // an action that works on a selection.
        QTest::newRow("approve") << QStringLiteral("{'permissions':{'catalogue.approve':true}}") << false << false << true
                                 << true;
        QTest::newRow("share") << QStringLiteral("{'permissions':{'catalogue.share':true}}") << false << false << true
                               << true;
        QTest::newRow("bulk edit") << QStringLiteral("{'permissions':{'catalogue.bulk_edit':true}}") << false << false
                                   << false << true;
        QTest::newRow("archive") << QStringLiteral("{'permissions':{'catalogue.archive':true}}") << false << false
                                 << false << true;
        QTest::newRow("order forms") << QStringLiteral("{'permissions':{'orders.create':true}}") << false << false
                                     << false << true;
        // A right that is listed as false counts as refused, also for someone with the owner flag.
        QTest::newRow("refused rights")
            << QStringLiteral("{'permissions':{'catalogue.classify':false,'catalogue.share':false,'orders.create':false}}")
            << true << false << false << false;
    }

    void permissions()
    {
        QFETCH(QString, access);
        QFETCH(bool, owner);
        QFETCH(bool, classify);
        QFETCH(bool, share);
        QFETCH(bool, select);
        ScriptedRoutes routes;
        SalesApi api(routes.server().origin());
        if (!access.isEmpty()) {
            routes.answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(access.toUtf8().constData())));
            QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        }
        Json map = Json::object();
        // The state is not opened: the three questions are answered from the rights in the api,
        // without a page load.
        const CatalogueBrowserState state(api, map, owner);
        QCOMPARE(state.canClassify(), classify);
        QCOMPARE(state.canShare(), share);
        QCOMPARE(state.canSelect(), select);
    }

    // Texts, gates and enabling of the bar as the user sees it, for each set of rights.
    void selectionBar_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("shown");

        // These three come with every set of rights tested here. The rows add the actions that
        // each right brings, and the test compares the complete set, so a new button in the bar
        // needs an entry in this data.
        const QStringList always{"catalogue-select-page", "catalogue-selected-only", "catalogue-clear-selection"};
        QTest::newRow("every right") << QString::fromLatin1(kOwnerRights)
                                     << always + QStringList{"catalogue-share-selected", "catalogue-bulk-edit",
                                                             "catalogue-archive-selected", "catalogue-classify"};
        QTest::newRow("archive only") << QStringLiteral("{'permissions':{'catalogue.archive':true}}")
                                      << always + QStringList{"catalogue-archive-selected"};
        QTest::newRow("bulk edit only") << QStringLiteral("{'permissions':{'catalogue.bulk_edit':true}}")
                                        << always + QStringList{"catalogue-bulk-edit"};
        QTest::newRow("classify only") << QStringLiteral("{'permissions':{'catalogue.classify':true}}")
                                       << always + QStringList{"catalogue-classify"};
        QTest::newRow("share only") << QStringLiteral("{'permissions':{'catalogue.share':true}}")
                                    << always + QStringList{"catalogue-share-selected"};
    }

    void selectionBar()
    {
        QFETCH(QString, access);
        QFETCH(QStringList, shown);
        ScriptedPage f(access.toUtf8().constData());
        CatalogueBrowserState& state = *f.state;
        QVERIFY(!state.error());
        QWidget page;

        // A bar shows the state as it was when it was built. After each change the test builds a
        // new one and drops the old one, or it would read outdated texts and counts.
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, &page));
        QStringList found;
        // Both lists are sorted, so the position of a button in the bar does not matter. Comparing
        // whole lists finds a button too many as well as a missing one.
        for (QPushButton* b : bar->findChildren<QPushButton*>()) found << b->objectName();
        std::sort(found.begin(), found.end());
        QStringList wanted = shown;
        std::sort(wanted.begin(), wanted.end());
        QCOMPARE(found, wanted);
        // The choice of audience belongs to the classify button: it is there exactly when the
        // button is.
        QCOMPARE(bar->findChild<Dropdown*>() != nullptr, shown.contains("catalogue-classify"));
        // Nothing ticked: the actions wait, selecting does not.
        QVERIFY(button(bar.get(), "catalogue-select-page")->isEnabled());
        for (const char* action : {"catalogue-share-selected", "catalogue-bulk-edit", "catalogue-archive-selected",
                                   "catalogue-classify"})
            if (QPushButton* b = button(bar.get(), action)) QVERIFY2(!b->isEnabled(), action);
        QVERIFY(!bar->findChild<QLabel*>(QStringLiteral("catalogue-selection-count")));

        state.selectArticle(state.items()[0], true);
        // a9 is not on the loaded page of a1 to a3. That makes two selected and one outside the
        // view, which is the text the count label must show.
        state.selectArticle(article(9), true);
        bar.reset(catalogueSelectionBar(state, &page));
        QCOMPARE(button(bar.get(), "catalogue-selected-only")->text(), QStringLiteral("Selected only (2)"));
        QVERIFY(!button(bar.get(), "catalogue-selected-only")->isChecked());
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("catalogue-selection-count"))->text(),
                 QStringLiteral("2 selected · 1 outside this view"));
        if (QPushButton* b = button(bar.get(), "catalogue-share-selected")) {
            QCOMPARE(b->text(), QStringLiteral("Share 2 selected"));
            QVERIFY(b->isEnabled());
        }
        if (QPushButton* b = button(bar.get(), "catalogue-bulk-edit")) {
            QCOMPARE(b->text(), QStringLiteral("Bulk edit (2)"));
            QVERIFY(b->isEnabled());
        }
        if (QPushButton* b = button(bar.get(), "catalogue-archive-selected")) {
            QCOMPARE(b->text(), QStringLiteral("Archive (2)"));
            QVERIFY(b->isEnabled());
        }
        if (QPushButton* b = button(bar.get(), "catalogue-classify")) {
            QCOMPARE(b->text(), QStringLiteral("Classify stock groups of 2 selected"));
            QVERIFY(b->isEnabled());
        }

        // The chip switches to the selection: its text turns round and the counts go.
        button(bar.get(), "catalogue-selected-only")->click();
        QVERIFY(state.selection().selectedOnly);
        bar.reset(catalogueSelectionBar(state, &page));
        QCOMPARE(button(bar.get(), "catalogue-selected-only")->text(), QStringLiteral("All items - 2 selected"));
        QVERIFY(button(bar.get(), "catalogue-selected-only")->isChecked());
        QVERIFY(!bar->findChild<QLabel*>(QStringLiteral("catalogue-selection-count")));

        // Works on the loaded page even while the view shows the selection: a2 and a3 are added
        // behind a1 and a9. a1 is on the page too but was ticked already, so it is not listed
        // twice.
        button(bar.get(), "catalogue-select-page")->click();
        QCOMPARE(state.selection().ids, (QStringList{"a1", "a9", "a2", "a3"}));
        button(bar.get(), "catalogue-clear-selection")->click();
        QVERIFY(state.selection().ids.isEmpty());
        QVERIFY(state.selection().selectedOnly);
    }

    // The choice offers every audience but "All audiences"; busy, only the choice and the switches work.
    void classifyChoiceAndBusyBar()
    {
        ScriptedPage f(kOwnerRights);
        CatalogueBrowserState& state = *f.state;
        QWidget page;
        state.selectArticle(state.items()[0], true);
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, &page));
        auto* choice = bar->findChild<Dropdown*>(QStringLiteral("catalogue-classify-as"));
        QVERIFY(choice);
        // Equal minimum and maximum fix the width at 170, whatever the length of the chosen text.
        QCOMPARE(choice->minimumWidth(), 170);
        QCOMPARE(choice->maximumWidth(), 170);
        QCOMPARE(choice->options(), (QStringList{"Men", "Women", "Children", "Unisex", "Unclassified"}));
        QCOMPARE(choice->value(), std::optional<QString>("Unclassified"));
        const int women = choice->options().indexOf("Women");
        // Setting the index from code does not make a QComboBox emit activated(), which is sent
        // when a user picks an entry. The test emits it itself, so that the choice reaches the
        // state.
        choice->comboBox()->setCurrentIndex(women);
        emit choice->comboBox()->activated(women);
        QCOMPARE(state.classifyAudience(), QString("women"));

        ScriptedAnswer held = ScriptedAnswer::json(200, pageOf({article(1)}));
        // The service keeps this answer back until release(), so the state stays busy for as long
        // as the test needs to look at the bar.
        held.held = true;
        f.routes[QStringLiteral("/catalogue/items")] = held;
        // The page has been loaded once or more before this, so the wait further down compares
        // with this count plus one and not with a fixed number.
        const int loads = f.routes.countOf(QStringLiteral("/catalogue/items"));
        state.load();
        bar.reset(catalogueSelectionBar(state, &page));
        QVERIFY(state.loading());
        QVERIFY(!button(bar.get(), "catalogue-select-page")->isEnabled());
        QVERIFY(!button(bar.get(), "catalogue-bulk-edit")->isEnabled());
        QVERIFY(!button(bar.get(), "catalogue-archive-selected")->isEnabled());
        QVERIFY(!button(bar.get(), "catalogue-classify")->isEnabled());
        QVERIFY(button(bar.get(), "catalogue-selected-only")->isEnabled());
        QVERIFY(button(bar.get(), "catalogue-clear-selection")->isEnabled());
        QVERIFY(bar->findChild<Dropdown*>()->isEnabled());
        // The request must have reached the service before the release. Otherwise lastRequestTo()
        // would find the earlier, already answered load, and the held answer would stay where it
        // is.
        QVERIFY(spinUntil([&] { return f.routes.countOf(QStringLiteral("/catalogue/items")) == loads + 1; }, kPatienceMs));
        f.routes.server().release(lastRequestTo(f.routes, QStringLiteral("/catalogue/items")));
        // Lets the load finish before the fixture is taken down.
        QVERIFY(spinUntil([&] { return !state.loading(); }, kPatienceMs));
    }

    // The order form is offered only with the right and an opener from above; it takes the ticked
    // ids in selection order, and more than 200 only get the notice.
    void orderFormFromTheSelection()
    {
        ScriptedPage f("{'permissions':{'orders.create':true}}");
        CatalogueBrowserState& state = *f.state;
        QWidget page;
        state.selectArticle(article(9), true);
        state.selectArticle(state.items()[0], true);
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, &page));
        // The right to create orders is there, but no opener has been set yet, so the button is
        // missing altogether and not just disabled.
        QVERIFY(!button(bar.get(), "catalogue-order-form"));

        std::vector<QStringList> opened;
        // The opener gets the widget that was passed to the bar, as the place to open at, and its
        // own copy of the ids.
        state.setOrderFormOpener([&opened, &page](QWidget* at, QStringList ids) {
            QCOMPARE(at, &page);
            opened.push_back(ids);
        });
        bar.reset(catalogueSelectionBar(state, &page));
        QCOMPARE(button(bar.get(), "catalogue-order-form")->text(), QStringLiteral("Create / add to order form"));
        QVERIFY(button(bar.get(), "catalogue-order-form")->isEnabled());
        button(bar.get(), "catalogue-order-form")->click();
        QCOMPARE(opened.size(), std::size_t(1));
        QCOMPARE(opened.front(), (QStringList{"a9", "a1"}));

        // Two articles are ticked already, so this adds a100 to a297 and stops at exactly 200, the
        // largest number that still opens a form.
        for (int i = 100; state.selection().ids.size() < 200; ++i) state.selectArticle(article(i), true);
        bar.reset(catalogueSelectionBar(state, &page));
        button(bar.get(), "catalogue-order-form")->click();
        QCOMPARE(opened.size(), std::size_t(2));
        QCOMPARE(opened.back().size(), 200);

        // The 201st article. The button can still be clicked, but the click gives the notice and
        // does not call the opener, and the list is not cut down to 200.
        state.selectArticle(article(999), true);
        QSignalSpy notices(&state, &CatalogueBrowserState::notice);
        bar.reset(catalogueSelectionBar(state, &page));
        button(bar.get(), "catalogue-order-form")->click();
        QCOMPARE(opened.size(), std::size_t(2));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.front().front().toString(),
                 QStringLiteral("An order form holds up to 200 articles. Choose up to 200 for this form."));
    }

    // The bar in a page's width: wrapping, 12 across and 8 between rows.
    void barPictures()
    {
        ScriptedPage f(kOwnerRights);
        CatalogueBrowserState& state = *f.state;
        state.selectArticle(state.items()[0], true);
        state.selectArticle(article(7), true);
        for (const int width : {1400, 800}) {
            QWidget window;
            window.setAutoFillBackground(true);
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(24, 24, 24, 24);
            column->addWidget(catalogueSelectionBar(state, &window, &window));
            column->addStretch(1);
            window.resize(width, 200);
            window.show();
            // The geometry read below is settled only after the window is on screen and the posted
            // layout events have been delivered.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            deliverPosted();
            QWidget* bar = window.findChild<QWidget*>(QStringLiteral("catalogue-selection-bar"));
            auto* first = button(bar, "catalogue-select-page");
            auto* chip = button(bar, "catalogue-selected-only");
            auto* classify = button(bar, "catalogue-classify");
            // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A button
            // at 0 that is 100 wide has right() 99; with its neighbour at 112 the gap is 112 - 99
            // - 1 = 12.
            QCOMPARE(chip->geometry().left() - first->geometry().right() - 1, 12);
            // In the narrow window the row has to break, so the classify button starts below the
            // bottom edge of the first one.
            if (width == 800) QVERIFY(classify->geometry().top() > first->geometry().bottom());
            saveShot(window, QStringLiteral("catalogue-selection-bar-%1").arg(width));
        }

        // And in its place on the page, under the status line.
        Json map = Json::object();
        // This page has a state of its own, apart from f.state, so an article is ticked again for
        // it below. The empty second argument means that nobody takes the selection shortcut here.
        CatalogueBrowser page(map, {}, *f.api, false, {});
        QVERIFY(spinUntil([&] { return page.state().loadedOnce() && !page.state().loading(); }, kPatienceMs));
        page.state().selectArticle(page.state().items()[1], true);
        for (const int width : {1400, 800}) {
            page.resize(width, 900);
            page.show();
            // A rebuilt bar replaces the old one, which goes a moment later.
            QVERIFY(spinUntil([&] {
                const auto bars = page.findChildren<QWidget*>(QStringLiteral("catalogue-selection-bar"));
                // For a moment both the old and the new bar can be children of the page, so it is
                // enough that one of them is visible.
                return std::any_of(bars.begin(), bars.end(), [](QWidget* bar) { return bar->isVisible(); });
            }, kPatienceMs));
            deliverPosted();
            saveShot(page, QStringLiteral("catalogue-page-selection-%1").arg(width));
        }
    }

    // "Bulk edit" hands the dialog the cached records; a save reloads the page, then the shell.
    void bulkEditFromTheBar()
    {
        ScriptedPage f(kOwnerRights);
        CatalogueBrowserState& state = *f.state;
        int refreshes = 0;
        // Stands in for the shell's refresh. It runs last after a save, so waiting for the counter
        // also covers the reload of the page.
        state.setWorkspaceRefresh([&refreshes]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        });
        f.routes.answer(QStringLiteral("/catalogue/items/bulk-edit"), 200, "{\"updated\":2}");
        state.selectArticle(state.items()[2], true);
        // a8 was never on the loaded page. Finding it in the request shows that the dialog works
        // from the cached records of the selection and not from the visible items.
        state.selectArticle(article(8, "Denim"), true);
        QWidget window;
        window.resize(1100, 860);
        window.show();
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, &window, &window));

        const auto openDialog = [&]() -> CatalogueBulkEditDialog* {
            // The click returns before the dialog is up, so the search is repeated until a visible
            // one is found among the children of the window.
            button(bar.get(), "catalogue-bulk-edit")->click();
            CatalogueBulkEditDialog* dialog = nullptr;
            spinUntil([&] { return (dialog = window.findChild<CatalogueBulkEditDialog*>()) && dialog->isVisible(); }, kPatienceMs);
            return dialog;
        };
        CatalogueBulkEditDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Bulk edit 2 articles"));
        const int loads = state.requestSeq();
        dialog->cancelButton()->click();
        QVERIFY(spinUntil([&] { return !window.findChild<CatalogueBulkEditDialog*>(); }, kPatienceMs));
        deliverPosted();
        // Cancelling must not reload anything: the sequence number is the one read before the
        // click.
        QCOMPARE(state.requestSeq(), loads);

        dialog = openDialog();
        QVERIFY(dialog);
        // The attribute is ticked first, then its text field is looked up beside the tick, under
        // the same parent widget.
        dialog->tick(BulkAttribute::Fabric)->click();
        QLineEdit* fabric = dialog->tick(BulkAttribute::Fabric)->parentWidget()->findChild<QLineEdit*>();
        QVERIFY(fabric);
        fabric->setText(QStringLiteral("Cotton"));
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return refreshes == 1; }, kPatienceMs));
        QVERIFY(state.requestSeq() > loads);
        const Json sent = bodyOf(f.routes.sentTo(QStringLiteral("/catalogue/items/bulk-edit")).back());
        QCOMPARE(qs(sent.dump()).contains(QStringLiteral("a8")), true);
        QCOMPARE(qs(sent.dump()).contains(QStringLiteral("a3")), true);
        // Unlike archiving, a bulk edit leaves the articles selected.
        QCOMPARE(state.selection().ids, (QStringList{"a3", "a8"}));
    }

    // The shortcut comes after the draw, only when its signature changed, and switches the view.
    void selectionShortcut()
    {
        ScriptedRoutes routes;
        routes.answer(QStringLiteral("/access"), 200, jsonBody(jsonLiteral(kOwnerRights)));
        routes.answer(QStringLiteral("/catalogue/items"), 200, pageOf({article(1), article(2)}));
        SalesApi api(routes.server().origin());
        QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        Json map = Json::object();
        // QPointer turns null when its widget is deleted. The list thus shows which shortcut was
        // handed over and also whether a replaced one is gone. It is declared before the page,
        // because the page's callback writes to it.
        QList<QPointer<QWidget>> published;
        auto* browser = new CatalogueBrowser(map, [&](QWidget* control) { published << control; }, api, true, {});
        std::unique_ptr<CatalogueBrowser> owned(browser);
        QVERIFY(spinUntil([&] { return browser->state().loadedOnce() && !browser->state().loading(); }, kPatienceMs));
        // The hand-over comes on the turn after the draw.
        deliverPosted();
        QCOMPARE(published.size(), 1);
        // With nothing selected the page still hands over once, but a null, which tells the shell
        // to show no shortcut.
        QVERIFY(!published.back());
        QCOMPARE(browser->state().selection().shortcutSignature, std::optional<QString>("0:false:true"));

        CatalogueBrowserState& state = browser->state();
        state.selectArticle(state.items()[0], true);
        QVERIFY(spinUntil([&] { return published.size() == 2; }, kPatienceMs));
        auto* shortcut = qobject_cast<QPushButton*>(published.back().data());
        QVERIFY(shortcut);
        QCOMPARE(shortcut->objectName(), QStringLiteral("catalogue-selection-shortcut"));
        QCOMPARE(shortcut->text(), QStringLiteral("Review 1 selected"));
        shortcut->adjustSize();
        saveShot(*shortcut, QStringLiteral("catalogue-selection-shortcut"));

        // Redraws that change nothing hand over nothing new.
        browser->redraw();
        deliverPosted();
        QCOMPARE(published.size(), 2);

        // Set by hand to show a difference: the shortcut switches the view and keeps the page,
        // while toggleSelectedOnly() goes back to page 0.
        state.selection().selectedPage = 1;
        shortcut->click();
        QVERIFY(state.selection().selectedOnly);
        QCOMPARE(state.selection().selectedPage, 1);
        QVERIFY(spinUntil([&] { return published.size() == 3; }, kPatienceMs));
        QCOMPARE(qobject_cast<QPushButton*>(published.back().data())->text(), QStringLiteral("Show all items"));
        // The one it replaced goes.
        QVERIFY(spinUntil([&] { return !published[1]; }, kPatienceMs));

        // "Selected only" with nothing selected still offers the way back; outside it, nothing.
        state.clearSelection();
        QVERIFY(spinUntil([&] { return published.size() == 4; }, kPatienceMs));
        QCOMPARE(qobject_cast<QPushButton*>(published.back().data())->text(), QStringLiteral("Show all items"));
        qobject_cast<QPushButton*>(published.back().data())->click();
        QVERIFY(spinUntil([&] { return published.size() == 5; }, kPatienceMs));
        QVERIFY(!published.back());
        QVERIFY(!state.selection().selectedOnly);

        // A page closed before the frame hands over nothing.
        state.selectArticle(state.items()[1], true);
        browser->redraw();
        owned.reset();
        deliverPosted();
        QCOMPARE(published.size(), 5);
    }

    // A lost answer: the retry carries the same requestId, the next action a new one; the
    // page stays busy while the archive request runs, also across a load that ends meanwhile.
    void requestIdsAndBusyArchive()
    {
        ScriptedPage f(kOwnerRights);
        CatalogueBrowserState& state = *f.state;
        QSignalSpy notices(&state, &CatalogueBrowserState::notice);
        QSignalSpy changes(f.api.get(), &SalesApi::workspaceChanges);
        int refreshes = 0;
        state.setWorkspaceRefresh([&refreshes]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        });
        state.selectArticle(state.items()[0], true);
        state.selectArticle(state.items()[2], true);

        f.routes.answer(kArchive, 503, "{\"error\":\"Service busy\"}");
        // The task itself ends well even though the service refused. The failure is found in
        // state.error(), so checking the outcome alone would miss it.
        QVERIFY(settle(state.toggleArchiveIds(state.selection().ids, true)).ok());
        QCOMPARE(state.error(), std::optional<QString>("Service busy"));
        QVERIFY(!state.loading());
        // After a failure the selection stays, so that the user can try the same action again, and
        // no workspace change is announced.
        QCOMPARE(state.selection().ids, (QStringList{"a1", "a3"}));
        QCOMPARE(changes.count(), 0);

        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"updated\":2}");
        held.held = true;
        f.routes[kArchive] = held;
        // track() lets the archive run while the test goes on; settle() would wait for an answer
        // that is being held.
        auto archived = track(state.toggleArchiveIds(state.selection().ids, true));
        QVERIFY(state.loading());
        // Two requests: the one answered with 503 and this retry.
        QVERIFY(spinUntil([&] { return f.routes.countOf(kArchive) == 2; }, kPatienceMs));
        // A complete page load runs inside the archive. Its end must not clear the busy state, or
        // the bar would allow a second write while the first is still open.
        QVERIFY(settle(state.load()).ok());
        QVERIFY2(state.loading(), "a load that ended meanwhile left the archive unguarded");
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(state, nullptr));
        QVERIFY(!button(bar.get(), "catalogue-archive-selected")->isEnabled());
        // The page load came after the archive request, so the held one is not the last in the
        // list and has to be looked up by its route.
        f.routes.server().release(lastRequestTo(f.routes, kArchive));
        QVERIFY(spinUntil([&] { return archived->done; }, kPatienceMs));
        QVERIFY(!state.loading());
        const auto sent = f.routes.sentTo(kArchive);
        QCOMPARE(bodyOf(sent[0])["requestId"], bodyOf(sent[1])["requestId"]);
        QCOMPARE(bodyOf(sent[1])["ids"], Json({"a1", "a3"}));
        QCOMPARE(bodyOf(sent[1])["archived"], Json(true));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Moved 2 articles to Archive."));
        // After a success the archived articles leave the selection, one change is announced and
        // the shell is refreshed once. The failed first attempt added to none of these.
        QVERIFY(state.selection().ids.isEmpty());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(refreshes, 1);

        state.selectArticle(state.items()[1], true);
        f.routes.answer(kArchive, 200, "{\"updated\":1}");
        QVERIFY(settle(state.toggleArchiveIds(state.selection().ids, true)).ok());
        QVERIFY(bodyOf(f.routes.sentTo(kArchive).back())["requestId"] != bodyOf(sent[1])["requestId"]);

        // Classification: the same for a retry, each stock group once in order of first appearance.
        const std::vector<Json> rows{article(1, "Shirts"), article(2, "Kurtas"), article(3, "Shirts"), article(4, "")};
        f.routes.answer(kGroups, 503, "{\"error\":\"Service busy\"}");
        QVERIFY(settle(state.classify(rows, QStringLiteral("men"))).ok());
        QCOMPARE(state.error(), std::optional<QString>("Service busy"));
        f.routes.answer(kGroups, 200, "{\"ok\":true,\"updated\":3}");
        const int loads = state.requestSeq();
        QVERIFY(settle(state.classify(rows, QStringLiteral("men"))).ok());
        QVERIFY(!state.error());
        QVERIFY(state.requestSeq() > loads);
        const auto classified = f.routes.sentTo(kGroups);
        QCOMPARE(classified.size(), 2);
        QCOMPARE(bodyOf(classified[0])["requestId"], bodyOf(classified[1])["requestId"]);
        QCOMPARE(bodyOf(classified[1])["groups"], Json({"Shirts", "Kurtas"}));
        QCOMPARE(bodyOf(classified[1])["audience"], Json("men"));
        // Two successful archives and one successful classification. The attempts answered with
        // 503 do not count.
        QCOMPARE(changes.count(), 3);
        // Exactly the same rows and audience as before, but after a success. The id must be new,
        // because a service that recognised the old one would repeat its first answer and apply
        // nothing.
        QVERIFY(settle(state.classify(rows, QStringLiteral("men"))).ok());
        QVERIFY(bodyOf(f.routes.sentTo(kGroups).back())["requestId"] != bodyOf(classified[1])["requestId"]);

        // Creating an audience: the same again, and the new audience becomes the classification target.
        f.routes.answer(kAudiences, 503, "{\"error\":\"Service busy\"}");
        // The name is trimmed before it is compared and sent. "  Festive " and "Festive" are thus
        // the same request, and the second call keeps the id of the first.
        QVERIFY(settle(state.createAudience(QStringLiteral("  Festive "))).ok());
        QCOMPARE(state.error(), std::optional<QString>("Service busy"));
        f.routes.answer(kAudiences, 200, "{\"id\":\"festive\"}");
        QVERIFY(settle(state.createAudience(QStringLiteral("Festive"))).ok());
        const auto created = f.routes.sentTo(kAudiences);
        QCOMPARE(bodyOf(created[0])["requestId"], bodyOf(created[1])["requestId"]);
        QCOMPARE(bodyOf(created[1])["name"], Json("Festive"));
        // The target is the id from the service's answer, not the name that was typed.
        QCOMPARE(state.classifyAudience(), QString("festive"));
    }

    void archiveAndRestoreOnTheStandIn()
    {
        // classifyOnTheStandIn() uses this signed-in demo as well. QtTest runs the slots in the
        // order of their declaration, so this test has to stay ahead of it.
        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));

        Json map = Json::object();
        auto state = openStandIn(map);
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QVERIFY(state->items().size() >= 3);
        QSignalSpy notices(state.get(), &CatalogueBrowserState::notice);
        QSignalSpy changes(&m_demo->api(), &SalesApi::workspaceChanges);
        // The demo data may hold archived articles already, so the later checks count from this
        // number and not from 0.
        const qint64 archivedBefore = state->archivedCount();
        // The ids are noted before anything is archived, since each reload moves the remaining
        // articles to other positions.
        const QStringList three = idsOf(state->items()).mid(0, 3);

        state->selectArticle(state->items()[0], true);
        auto first = track(state->toggleArchiveIds(state->selection().ids, true));
        QVERIFY(state->loading());
        QVERIFY(spinUntil([&] { return first->done; }, kPatienceMs));
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Moved 1 article to Archive."));
        QVERIFY(state->selection().ids.isEmpty());
        // Archiving removes the cached record as well as the tick, whereas unticking an article
        // keeps its record.
        QVERIFY(!state->selection().records.contains(us(three[0])));
        QCOMPARE(changes.count(), 1);
        QVERIFY(!idsOf(state->items()).contains(three[0]));
        QCOMPARE(state->archivedCount(), archivedBefore + 1);

        // Looks for the other two by id on the reloaded page. The first is no longer listed there,
        // so two articles get ticked.
        for (const Json& record : state->items())
            if (three.contains(qs(jsonText(record["id"])))) state->selectArticle(record, true);
        QCOMPARE(state->selection().ids.size(), 2);
        QVERIFY(settle(state->toggleArchiveIds(state->selection().ids, true)).ok());
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Moved 2 articles to Archive."));

        // The service holds them archived: the archive lists them.
        state->setArchiveMode(true);
        QVERIFY(spinUntil([&] { return !state->loading(); }, kPatienceMs));
        // The archive has to fit on one page of 48, or one of the three could be on a later page
        // and the search below would miss it.
        QVERIFY(state->total() <= 48);
        for (const QString& id : three) QVERIFY2(idsOf(state->items()).contains(id), qPrintable(id));
        for (const Json& record : state->items())
            if (three.contains(qs(jsonText(record["id"])))) state->selectArticle(record, true);
        std::unique_ptr<QWidget> bar(catalogueSelectionBar(*state, nullptr));
        QCOMPARE(button(bar.get(), "catalogue-archive-selected")->text(), QStringLiteral("Restore (3)"));
        // Entered on purpose: after the restore the view must be off again, unlike after
        // clearSelection(), which leaves it on.
        state->toggleSelectedOnly();
        button(bar.get(), "catalogue-archive-selected")->click();
        // The notice alone is not enough, because the page may still be loading; the counts below
        // need the reloaded list.
        QVERIFY(spinUntil([&] { return notices.count() == 1 && !state->loading(); }, kPatienceMs));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Restored 3 articles to Catalogue."));
        QVERIFY(state->selection().ids.isEmpty());
        QVERIFY(!state->selection().selectedOnly);
        QCOMPARE(state->archivedCount(), archivedBefore);
        for (const QString& id : three) QVERIFY(!idsOf(state->items()).contains(id));
        // Two archive requests and one restore, each announced once.
        QCOMPARE(changes.count(), 3);
        state->close();
    }

    // Two selected articles of one stock group and one of another: both groups take the audience.
    void classifyOnTheStandIn()
    {
        QVERIFY(m_demo);
        Json map = Json::object();
        auto state = openStandIn(map);
        QVERIFY(!state->error());
        // A std::map keeps the groups sorted by name, so the choice below does not depend on the
        // order of the page.
        std::map<QString, std::vector<Json>> byGroup;
        for (const Json& record : state->items()) byGroup[qs(stringAt(record, "category"))].push_back(record);
        QString twice;
        QString once;
        for (const auto& [group, records] : byGroup) {
            // Articles without a stock group are passed over, because classification does not send
            // an empty group.
            if (group.isEmpty()) continue;
            // `twice` becomes the first group with two or more articles and `once` the first other
            // group, whatever its size. With groups of 1, 3 and 2 articles, the first is `once`,
            // the second `twice`, and the third is not used.
            if (records.size() >= 2 && twice.isEmpty()) twice = group;
            else if (once.isEmpty()) once = group;
        }
        QVERIFY(!twice.isEmpty() && !once.isEmpty());
        // The two articles of one group are ticked with the other group between them, so its name
        // is repeated without being adjacent.
        state->selectArticle(byGroup[twice][0], true);
        state->selectArticle(byGroup[once][0], true);
        state->selectArticle(byGroup[twice][1], true);
        state->setClassifyAudience(QStringLiteral("children"));
        QSignalSpy changes(&m_demo->api(), &SalesApi::workspaceChanges);
        QSignalSpy notices(state.get(), &CatalogueBrowserState::notice);

        std::unique_ptr<QWidget> bar(catalogueSelectionBar(*state, nullptr));
        button(bar.get(), "catalogue-classify")->click();
        QVERIFY(spinUntil([&] { return changes.count() == 1 && !state->loading(); }, kPatienceMs));
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        // The selection stays after classifying and no notice is shown, in contrast to archiving.
        QCOMPARE(state->selection().ids.size(), 3);
        QCOMPARE(notices.count(), 0);

        // Asks the service itself which groups hold the audience, independent of what the page
        // shows.
        const auto groups = settle(m_demo->api().call(QStringLiteral("/catalogue/groups")));
        QVERIFY(groups.ok());
        QSet<QString> children;
        for (const Json& group : (*groups.value)["groups"])
            if (stringAt(group, "audience") == "children") children.insert(qs(stringAt(group, "name")));
        QVERIFY(children.contains(twice));
        QVERIFY(children.contains(once));
        // The cached records must carry the new audience as well. They were ticked before the
        // change, so the reload has to bring them up to date.
        for (const Json& record : state->selectedRows()) QCOMPARE(qs(stringAt(record, "audience")), QString("children"));
        state->close();
    }
};

// Starts a full QApplication, which the bars, the dialog and the page need as widgets.
QTEST_MAIN(TestCatalogueSelection)
#include "test_catalogue_selection.moc"
