// Where users reach the Tally import dialog: the catalogue toolbar's "Import from Tally", only with
// the right to sync, reloading the catalogue once the dialog closed; and Settings' Tally panel,
// whose button opens the real dialog and refreshes the workspace once it closed.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "catalogue/catalogue_browser.h"
#include "catalogue/catalogue_browser_state.h"
#include "kit/kit_section_dialogs.h"
#include "kit/motion.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/tally_dialogs_registration.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Drives the catalogue toolbar's entry and the Settings panel's button through real widgets built
// in a fixture window. The catalogue test swaps the registered opener for a counting function that
// finishes at once, so it sees only the toolbar's part. The Settings test leaves the registered
// dialog in place and watches the requests reaching the scripted routes. Both act only after the
// page has settled and take a baseline count before the click, so that what follows can be put
// down to it. The opener table outlives a single test, which is why cleanup registers the dialogs
// again.
class TestTallyImportEntries : public DialogFixture
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    std::unique_ptr<CatalogueBrowser> m_page;
    Json m_map = Json::object();

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        // A day between polls keeps timed refreshes out of the run; a stray poll could otherwise
        // pass for the refresh that the Settings test waits for.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        registerTallyDialogs();
    }

    void cleanup()
    {
        // The page is a child of the window and is also owned by this pointer. Destroyed first, it
        // leaves its parent, so the window cannot delete it a second time.
        m_page.reset();
        // The catalogue test's opener captures a local counter by reference, so it must not stay
        // registered once that test has returned.
        registerTallyDialogs();
        closeDialogWindow();
    }

    void catalogueToolbar_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner") << "{'role':'owner'}" << true;
        // An empty string stands for no access record: the test passes a null record to the
        // fixture and still builds the page for an owner.
        QTest::newRow("no access map yet, owner") << QString() << true;
        QTest::newRow("tally.sync") << "{'role':'staff','permissions':{'tally.sync':true}}" << true;
        QTest::newRow("catalogue.edit alone") << "{'role':'staff','permissions':{'catalogue.edit':true}}" << false;
    }

    void catalogueToolbar()
    {
        QFETCH(QString, access);
        QFETCH(bool, shown);
        int imports = 0;
        // Awaiting the callback straight away plays a dialog that is closed as soon as it opens,
        // which lets the test follow the reload without any dialog on screen.
        sectionDialogs().tallyImport = [&imports](QWidget*, SalesApi&, std::function<QCoro::Task<void>()> closed)
            -> QCoro::Task<void> {
            ++imports;
            co_await closed();
        };
        const QByteArray record = access.toUtf8();
        openDialogWindow({1400, 900}, access.isEmpty() ? nullptr : record.constData());
        int refreshes = 0;
        // A plain text search is enough because neither staff record contains the word owner.
        const bool owner = access.isEmpty() || access.contains(QLatin1String("owner"));
        m_page = std::make_unique<CatalogueBrowser>(m_map, nullptr, *m_api, owner,
                                                    [&refreshes]() -> QCoro::Task<void> {
                                                        ++refreshes;
                                                        co_return;
                                                    },
                                                    m_window.get());
        m_page->resize(1400, 900);
        m_page->show();
        // A failed first load ends the wait too, since the toolbar is what is under test.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().error() || m_page->state().loadedOnce(), 30000);
        deliverPosted();
        auto* entry = m_page->findChild<QPushButton*>(QStringLiteral("catalogue-import-tally"));
        QCOMPARE(entry != nullptr, shown);
        // Rows without the entry end here; below this line the pointer is known to be set.
        if (!shown) return;
        QCOMPARE(entry->text(), QStringLiteral("Import from Tally"));
        // The request number is read only once loading has stopped, so a request of the first load
        // cannot count as the reload.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().loading(), 30000);
        const int loads = m_page->state().requestSeq();
        entry->click();
        // No wait is needed: the opener counts before its first suspension, within the click
        // itself.
        QCOMPARE(imports, 1);
        QTRY_VERIFY_WITH_TIMEOUT(refreshes == 1 && m_page->state().requestSeq() > loads, 30000);
    }

    void settingsPanelOpensTheDialog()
    {
        openDialogWindow({1400, 900});
        Json snapshot = jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                                    "'workspace_id':'w1','demo':false},'revision':'r1','today':'2026-12-31','leads':[],"
                                    "'access':{'role':'owner','permissions':{'tally.manage':true}}}");
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(snapshot));
        QVERIFY(settle(m_api->bootstrap()).ok());
        m_routes->answer(QStringLiteral("/integrations/tally/bridge"), 200, "{\"paired\":false,\"recentlySeen\":false}");
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        WorkspaceState workspace(*m_api, snapshot, hooks);
        SettingsPage page(sectionContextFor(workspace, kSettingsSection), m_window.get());
        page.resize(1400, 900);
        page.show();
        page.choose(QStringLiteral("connections"));
        deliverPosted();
        auto* open = page.findChild<QPushButton*>(QStringLiteral("tally-open-connection"));
        QVERIFY(open && open->isVisibleTo(&page));
        QCOMPARE(open->text(), QStringLiteral("Open Tally connection"));
        // The bootstrap fetched above is already in this count, so only a later request can exceed
        // it.
        const int bootstraps = m_routes->countOf(QStringLiteral("/bootstrap"));
        open->click();
        TallyImportDialog* dialog = nullptr;
        // The lookup runs again on each try, and the visibility check is reached only after the
        // dialog has been found.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<TallyImportDialog*>()) && dialog->isVisible(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/integrations/tally/bridge")) >= 1, 30000);
        dialog->findChild<QToolButton*>(QStringLiteral("tally-import-close"))->click();
        // Closed, it refreshes the workspace.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/bootstrap")) > bootstraps, 30000);
    }
};

QTEST_MAIN(TestTallyImportEntries)
#include "test_tally_import_entries.moc"
