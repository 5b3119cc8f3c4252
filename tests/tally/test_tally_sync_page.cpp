// The catalogue page places the sync bar first for those who may sync or edit the catalogue,
// gives it the right to sync, and the import entry only with that right, through the import
// hook; its completion reloads the catalogue.
#include "api/sales_api.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "catalogue/catalogue_page.h"
#include "kit/kit_section_dialogs.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/test_kit_support.h"
#include "tally/sync/catalogue_sync_bar.h"
#include "tally/sync/catalogue_sync_bar_state.h"
#include "tally/tally_dialogs_registration.h"
#include "test_tally_sync_support.h"

#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Drives a real CatalogueBrowser against scripted HTTP answers and inspects the CatalogueSyncBar
// it holds. Each data row turns an access map into a page, checks whether the bar exists, where it
// sits and what input it was given, then fires the import entry and the completion callback and
// watches the page's request number grow. The import dialog is replaced for the whole run by a
// hook that counts calls and reports itself closed, so initTestCase() must run before a page is
// built, and cleanup() drops the page before its window.
class TestTallySyncPage : public DialogFixture
{
    Q_OBJECT

    std::unique_ptr<CatalogueBrowser> m_page;
    Json m_map = Json::object();
    int m_imports = 0;

    // Looks the bar up by type on each call, so it gives null both without a page and on a page
    // that has no bar.
    CatalogueSyncBar* bar() const { return m_page ? m_page->findChild<CatalogueSyncBar*>() : nullptr; }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        registerTallyDialogs();
        // Stands in for the dialog: it counts the call and awaits the closed callback right away,
        // as if the user had shut the import at once.
        sectionDialogs().tallyImport = [this](QWidget*, SalesApi&, std::function<QCoro::Task<void>()> closed)
            -> QCoro::Task<void> {
            ++m_imports;
            co_await closed();
        };
    }

    // The hook lives in a shared object and captures this, so it is removed while the fixture
    // still exists.
    void cleanupTestCase() { sectionDialogs().tallyImport = nullptr; }

    void cleanup()
    {
        // The page was built with a raw pointer to the window, so it goes first.
        m_page.reset();
        closeDialogWindow();
    }

    void whoSeesTheBar_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("canSync");
        QTest::newRow("owner") << "{'role':'owner'}" << true << true;
        // An empty string becomes a null access map, and the page is then told it belongs to the
        // owner.
        QTest::newRow("no access map yet, owner") << QString() << true << true;
        QTest::newRow("tally.sync") << "{'role':'staff','permissions':{'tally.sync':true}}" << true << true;
        // Editing shows the bar but leaves canSync false and the import callback empty.
        QTest::newRow("catalogue.edit alone") << "{'role':'staff','permissions':{'catalogue.edit':true}}" << true
                                              << false;
        QTest::newRow("neither") << "{'role':'staff','permissions':{'catalogue.view':true}}" << false << false;
    }

    void whoSeesTheBar()
    {
        QFETCH(QString, access);
        QFETCH(bool, shown);
        QFETCH(bool, canSync);
        openDialogWindow({1400, 900}, access.isEmpty() ? nullptr : access.toUtf8().constData());
        m_routes->answer(QStringLiteral("/catalogue/sync/pending-summary"), 200,
                         jsonBody(jsonLiteral("{'bridgePaired':true,'bridgeReady':true,'defaultCompanyName':'Surat Silk',"
                                              "'defaultCompanyGuid':'g-1','totalStaged':2}")));
        const bool owner = access.isEmpty() || access.contains(QLatin1String("owner"));
        m_page = std::make_unique<CatalogueBrowser>(m_map, nullptr, *m_api, owner, nullptr, m_window.get());
        m_page->resize(1400, 900);
        m_page->show();
        // Either outcome ends the wait, since a failed catalogue load still leaves a page to
        // inspect.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().error() || m_page->state().loadedOnce(), kPatienceMs);
        deliverPosted();
        QCOMPARE(bar() != nullptr, shown);
        if (!shown) return;
        // First in the page's column.
        auto* holder = m_page->findChild<QWidget*>(QStringLiteral("catalogue-sync-bar-holder"));
        QVERIFY(holder);
        auto* main = m_page->findChild<QWidget*>(QStringLiteral("catalogue-main"));
        QCOMPARE(main->layout()->itemAt(0)->widget(), holder);
        QTRY_VERIFY_WITH_TIMEOUT(bar()->state().summary().has_value(), kPatienceMs);
        QCOMPARE(bar()->state().input().canSync, canSync);
        QCOMPARE(bool(bar()->state().input().onOpenImport), canSync);
        if (!canSync) return;
        // The import entry opens the import and reloads the catalogue once it closed.
        const int loads = m_page->state().requestSeq();
        bar()->state().chooseMenu(SyncMenuEntry::import);
        // Checked without waiting: the hook has to be reached within chooseMenu() itself.
        QCOMPARE(m_imports, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().requestSeq() > loads, kPatienceMs);
        // So does a completed run.
        const int before = m_page->state().requestSeq();
        // Lets the import's reload finish first, so the growth below comes from onCompleted().
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().loading(), kPatienceMs);
        bar()->state().input().onCompleted();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().requestSeq() > before, kPatienceMs);
        // The next row that may sync expects exactly 1 again.
        m_imports = 0;
    }

    // The bar survives the page's redraws: its state is not made again.
    void redrawsKeepTheBar()
    {
        openDialogWindow({1400, 900}, "{'role':'owner'}");
        m_routes->answer(QStringLiteral("/catalogue/sync/pending-summary"), 200, "{\"bridgePaired\":false}");
        m_page = std::make_unique<CatalogueBrowser>(m_map, nullptr, *m_api, true, nullptr, m_window.get());
        m_page->show();
        QTRY_VERIFY_WITH_TIMEOUT(bar() && bar()->state().summary().has_value(), kPatienceMs);
        // A QPointer turns null when its object is destroyed, so a new bar at the same address
        // could not pass for the old one.
        const QPointer<CatalogueSyncBar> first(bar());
        m_page->state().load();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().loading(), kPatienceMs);
        deliverPosted();
        QVERIFY(first);
        QCOMPARE(bar(), first.data());
    }
};

QTEST_MAIN(TestTallySyncPage)
#include "test_tally_sync_page.moc"
