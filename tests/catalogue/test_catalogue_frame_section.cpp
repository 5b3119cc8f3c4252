// The Catalogue section as the shell builds it, against a scripted service:
// header and page inside the section's scroll area, the page bound to the
// shell's map (written back when the section goes, continued without a
// request when it comes back), and the published shortcut floating at the
// lower left.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_section.h"
#include "kit/kit_catalogue_scroll.h"
#include "api/workspace_state.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/scripted_routes.h"
#include "support/test_kit_support.h"

#include <QPushButton>
#include <QtTest>

namespace {

constexpr auto kItems = "/catalogue/items";

// The workspace_id here is what the page's object name ends in: w1 gives catalogue-w1, which the
// test checks. Products and leads are empty, so the one article the page shows can only come from
// the scripted items route.
Json snapshot()
{
    return jsonLiteral("{'user':{'id':'u1','name':'Asha','role':'owner','workspace':'Mehta Textiles','workspace_id':'w1'},"
                       "'revision':'r1','today':'2026-12-31','leads':[],'products':[]}");
}

}  // namespace

class TestCatalogueFrameSection : public QObject
{
    Q_OBJECT

private:
    // Each later member leans on an earlier one: the API talks to the routes' server and the state
    // holds on to the API. Keep this order, since members are destroyed in reverse.
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_state;

private slots:
    void initTestCase()
    {
        applyKitTheme();
        SalesApi::scaleTimeLimitsForTests(0.05);
    }

    void init()
    {
        // New routes for each test mean the request counts start at zero, which the exact counts
        // below rely on. The server has to exist before the API can be given its origin.
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        (*m_routes)[kItems] = ScriptedAnswer::json(200, R"({"items":[{"id":7,"name":"Silk saree"}],"total":1})");
        (*m_routes)["/catalogue/preferences"] = ScriptedAnswer::json(200, R"({"view":"grid"})");
        m_state = std::make_unique<WorkspaceState>(*m_api, snapshot(), WorkspaceState::Hooks{});
    }

    void cleanup()
    {
        // Taken down in the reverse order of init: the state ends while its API is still open, and
        // the API closes while the server is still there.
        m_state->end();
        m_state.reset();
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void sectionLoadsWritesBackAndContinues()
    {
        auto section = std::unique_ptr<QWidget>(catalogueSection(sectionContextFor(*m_state, kCatalogueSection)));
        QCOMPARE(section->objectName(), QString("workspace-scroll-4"));
        CatalogueBrowser* page = nullptr;
        // The page may not be in the section straight after it is built, so the lookup is repeated
        // while events run and the assignment sits inside the condition.
        QTRY_VERIFY((page = section->findChild<CatalogueBrowser*>()) != nullptr);
        QCOMPARE(page->objectName(), QString("catalogue-w1"));
        section->resize(900, 700);
        section->show();
        // Both halves are needed: before the first load starts, loading() alone could already be
        // false.
        QVERIFY(spinUntil([&] { return page->state().loadedOnce() && !page->state().loading(); }, kPatienceMs));
        QCOMPARE(m_routes->countOf(kItems), 1);
        saveShot(*section, "catalogue-section-frame");

        // The shortcut the page publishes floats in the section's frame.
        auto* shortcut = new QPushButton("1 selected", page);
        page->publishSelectionShortcut(shortcut);
        QCOMPARE(m_state->floatingControl(kCatalogueSection), shortcut);
        auto* frame = qobject_cast<CatalogueScroll*>(section.get());
        QCOMPARE(frame->floatingControl(), shortcut);
        // The button was created as a child of the page, so this shows that publishing handed it
        // over to the section's frame.
        QCOMPARE(shortcut->parentWidget(), section.get());
        page->publishSelectionShortcut(nullptr);
        QCOMPARE(frame->floatingControl(), nullptr);

        // Ticks the article in the page's state, then destroys the section. The map is read only
        // afterwards, because the write back happens as the section goes.
        page->state().selection().ids = {"7"};
        section.reset();
        Json& map = m_state->keptState(kCatalogueSection);
        QCOMPARE(map["loaded"], Json(true));
        QCOMPARE(map["selected"], Json({"7"}));
        QCOMPARE(map["items"][0]["name"], Json("Silk saree"));

        section.reset(catalogueSection(sectionContextFor(*m_state, kCatalogueSection)));
        // The old page died with the first section, so the pointer must be looked up again before
        // use.
        QTRY_VERIFY((page = section->findChild<CatalogueBrowser*>()) != nullptr);
        // It goes on from the map: no load started, none queued.
        QCOMPARE(page->state().requestSeq(), 0);
        // Delivers whatever was posted while the section was built, so that a queued load would
        // show up in the checks that follow.
        deliverPosted();
        QVERIFY(!page->state().loading());
        QCOMPARE(page->state().requestSeq(), 0);
        QCOMPARE(m_routes->countOf(kItems), 1);
        QCOMPARE(page->state().selection().ids, QStringList{"7"});
        QCOMPARE(page->state().items().size(), size_t(1));
    }
};

QTEST_MAIN(TestCatalogueFrameSection)
#include "test_catalogue_frame_section.moc"
