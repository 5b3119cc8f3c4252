// The Catalogue page's state against the real stand-in service on loopback:
// the first page of the demo catalogue, the next page and a search.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"

#include <QSet>
#include <QtTest>

namespace {

// Signs in once to a running service and drives CatalogueBrowserState with the answers it gives.
// Each test builds its own state over an empty JSON map, while both share one SalesApi and its
// saved filters. A call on the state starts work that ends later, so each step is followed by
// spinUntil or settle before anything is compared. Ids are gathered as text in sets, which makes
// two pages easy to test for overlap.
QSet<QString> idsOf(const std::vector<Json>& items)
{
    QSet<QString> ids;
    for (const Json& item : items) ids.insert(qs(jsonText(item["id"])));
    return ids;
}

}  // namespace

class TestCatalogueQueryStandIn : public QObject
{
    Q_OBJECT

private:
    // Declared before the demo, so it is built first and destroyed last.
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    // Borrowed from m_demo, and valid only while that object lives.
    SalesApi* m_api = nullptr;

private slots:
    void initTestCase()
    {
        m_demo = std::make_unique<SignedInDemo>();
        // A failure here makes QTest skip the test slots, so none of them meets a null m_api.
        QVERIFY2(m_demo->signIn(), qPrintable(m_demo->failure()));
        m_api = &m_demo->api();
    }

    void cleanupTestCase()
    {
        m_demo.reset();
    }

    void pagesAndSearchOfTheDemoCatalogue()
    {
        Json map = Json::object();
        CatalogueBrowserState state(*m_api, map, true);
        state.open();
        // loadedOnce() is needed too: loading() alone would also be false before a load had begun.
        QVERIFY(spinUntil([&] { return state.loadedOnce() && !state.loading(); }));
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QCOMPARE(state.items().size(), size_t(48));
        QVERIFY(state.total() > 48);
        QVERIFY(state.canGoNext());
        const QSet<QString> first = idsOf(state.items());

        state.nextPage();
        QVERIFY(spinUntil([&] { return !state.loading(); }));
        QVERIFY(!state.error());
        QCOMPARE(state.page(), 1);
        QVERIFY(!state.items().empty());
        // No id of the second page may appear on the first, which shows that the page number
        // reached the service.
        QVERIFY(!idsOf(state.items()).intersects(first));

        // Searching for one article's name finds it and goes back to the first page.
        const QString name = qs(stringAt(state.items().front(), "name"));
        QVERIFY(!name.isEmpty());
        state.setSearchText(name);
        // Opening, paging and searching start one load each, so the search is load 3. It starts
        // after a delay, and waiting for !loading() alone could end before it began.
        QVERIFY(spinUntil([&] { return state.requestSeq() == 3 && !state.loading(); }));
        QVERIFY(!state.error());
        QCOMPARE(state.page(), 0);
        QVERIFY(state.total() >= 1 && state.total() < 48 * 2);
        bool found = false;
        for (const Json& item : state.items()) found = found || qs(stringAt(item, "name")) == name;
        QVERIFY(found);
        // The load also saved the search under "catalogue".
        QCOMPARE(qs(stringAt(m_api->filters().get(QStringLiteral("catalogue")), "q")), name);
        state.close();
        QCOMPARE(map["loaded"], Json(true));
    }

    // Past 200 selected articles the same query goes as a POST body; the service answers both.
    void longSelectionsAndTheViewPreference()
    {
        // The saved filters outlive a state, so a search left by another test would be restored by
        // open() and shrink the total.
        QVERIFY(settle(m_api->filters().clear(QStringLiteral("catalogue"))).ok());
        Json map = Json::object();
        CatalogueBrowserState state(*m_api, map, true);
        state.open();
        QVERIFY(spinUntil([&] { return state.loadedOnce() && !state.loading(); }));
        const qint64 total = state.total();
        // These ids match no article. The unchanged total below shows that a selection travels
        // with the query without narrowing it.
        for (int i = 0; i < 201; ++i) state.selection().ids << QStringLiteral("missing-%1").arg(i);
        QVERIFY(settle(state.load()).ok());
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QCOMPARE(state.total(), total);
        QCOMPARE(state.items().size(), size_t(48));
        QVERIFY(state.facets().contains("photoStates"));

        QVERIFY(settle(state.setView(QStringLiteral("list"))).ok());
        Json fresh = Json::object();
        // A second state with its own empty map can't inherit the view, so "list" must come from
        // the service.
        CatalogueBrowserState again(*m_api, fresh, true);
        QVERIFY(settle(again.loadPreference()).ok());
        QCOMPARE(again.view(), QString("list"));
        // Puts the view back to grid, so the signed-in account isn't left on the list view.
        QVERIFY(settle(again.setView(QStringLiteral("grid"))).ok());
    }
};

QTEST_GUILESS_MAIN(TestCatalogueQueryStandIn)
#include "test_catalogue_query_stand_in.moc"
