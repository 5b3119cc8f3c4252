// Where the workspace storage section stands: Settings' "Workspace & sync" page, whose storage
// change runs the shell's reopen operation, and the Tally import dialog's "Connect Bridge on
// another computer", which the storage change closes with yes. Offscreen, over a scripted service.
#include "api/data_paths.h"
#include "api/storage_preference.h"
#include "api/workspace_state.h"
#include "kit/kit_dialog.h"
#include "kit/kit_section_dialogs.h"
#include "kit/theme.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/import/tally_import_state.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/storage/shared_workspace_section_state.h"
#include "workspace_admin/storage_test_support.h"
#include "workspace_admin/workspace_admin_dialogs_registration.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <chrono>

// Drives one storage section inside two different parents and checks what each parent does when
// local storage is chosen. Both tests put m_api on the online origin set in init, so the section
// starts out shared, then click the same use-local button. On the settings page the click must
// reach the reopen hook of WorkspaceState; in the import flow it must finish the pending question
// of the dialog's state. The stored choice is deleted before each test, so neither depends on what
// the other left behind.
class TestSharedWorkspaceSectionHosts : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        forgetProjectRoot();
        applyTheme(*qApp);
        // Intervals of 24 hours outlast the run, so no timed poll reaches the scripted service in
        // the middle of a test.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        registerWorkspaceAdminDialogs();
    }

    void init()
    {
        // A missing file only makes remove return false, which is fine here.
        QFile::remove(StoragePreference().path());
        openDialogWindow(QSize(1400, 900));
        SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
    }

    void cleanup() { closeDialogWindow(); }

    void settingsStorageChangeReopensTheWorkspace()
    {
        // The shell's client on the online service: "Return to this computer's local workspace".
        m_api->setAddress(m_routes->server().onlineOrigin());
        int reopened = 0;
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        // The counter is captured by reference, so it is declared before the workspace and the
        // page that may call this hook. co_return makes the lambda a coroutine, as the Task return
        // type needs.
        hooks.reopen = [&reopened]() -> QCoro::Task<void> {
            ++reopened;
            co_return;
        };
        Json snapshot = jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                                    "'workspace_id':'w1'},'revision':'r1','today':'2026-12-31'}");
        WorkspaceState workspace(*m_api, snapshot, hooks);
        // The page is declared after the workspace it is built on; locals go in reverse order, so
        // the page is destroyed first.
        SettingsPage page(sectionContextFor(workspace, kSettingsSection));
        page.resize(1400, 900);
        page.show();
        page.choose(QStringLiteral("workspace"));
        QTRY_VERIFY_WITH_TIMEOUT(page.findChild<SharedWorkspaceSection*>() != nullptr, kPatienceMs);
        auto* section = page.findChild<SharedWorkspaceSection*>();
        // Compares addresses, not contents: the section must work on the shell's own client
        // object, so a change of storage acts on the client the shell is using.
        QCOMPARE(&section->state().client(), m_api.get());
        QVERIFY(section->state().shared());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), kPatienceMs);
        deliverPosted();
        saveShot(page, QStringLiteral("settings-workspace-online-1400"));
        section->findChild<QPushButton*>(QStringLiteral("workspace-storage-use-local"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(reopened, 1, kPatienceMs);
        QCOMPARE(StoragePreference().read(), false);
    }

    void tallyRemoteConnectionClosesWithYesOnceTheChoiceChanged()
    {
        m_api->setAddress(m_routes->server().onlineOrigin());
        auto* tally = new TallyImportDialog(*m_api, m_window.get());
        tally->setAttribute(Qt::WA_DeleteOnClose);
        tally->open();
        // Starts the question without waiting for its answer, since the answer comes from the
        // click further down. The tracked result reports done, success and value separately.
        auto asked = track(tally->state().askRemoteConnection());
        DialogFrame* remote = nullptr;
        QVERIFY(spinUntil([&remote] {
            // The question opens as a window of its own, so it is looked up among the top-level
            // widgets. A window that is still hidden, or is not a DialogFrame, leaves the pointer
            // null and the wait goes on.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("tally-import-remote-dialog") && top->isVisible())
                    remote = qobject_cast<DialogFrame*>(top);
            return remote != nullptr;
        }, kPatienceMs));
        auto* section = remote->findChild<SharedWorkspaceSection*>();
        QVERIFY(section != nullptr);
        QVERIFY(remote->findChild<QWidget*>(QStringLiteral("tally-import-remote-note")) == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*remote), kPatienceMs);
        deliverPosted();
        saveShot(*remote, QStringLiteral("tally-remote-storage-1400"));
        section->findChild<QPushButton*>(QStringLiteral("workspace-storage-use-local"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, kPatienceMs);
        // Success is checked before the value is read: ok() says the task ended properly, and the
        // value itself is the yes.
        QVERIFY(asked->ok());
        QVERIFY(*asked->value);
        tally->reject();
    }

private:
    // A member, so the data folder lasts for all the tests run on this object.
    TemporaryDataRoot m_root;
};

QTEST_MAIN(TestSharedWorkspaceSectionHosts)
#include "test_shared_workspace_section_hosts.moc"
