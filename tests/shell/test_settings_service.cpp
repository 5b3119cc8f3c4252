// The Settings page's own panels against the real stand-in service, signed in to the demo
// workspace as its owner: the team list, adding a teammate and the service's refusals, the
// workspace export written into the data root and the activity it leaves.
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "kit/kit_forms.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "workspace_admin/settings_state.h"
#include "workspace_admin/team_section.h"
#include "kit/theme.h"
#include "api/workspace_state.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"
#include "support/stand_in.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Drives the settings page through its own widgets and reads the results back from its state, with
// one signed-in session, workspace and page shared by the whole run. Qt Test runs the private
// slots in the order they are declared, and the later ones build on the earlier: the teammate
// added first is the duplicate that is refused next, and the activity read after the export has to
// name that addition too. Each step waits until the page's state is loaded or no longer busy
// before it checks anything.
class TestSettingsService : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    // Borrowed from m_demo, so it must not be used once that is reset.
    SalesApi* m_api = nullptr;
    std::unique_ptr<WorkspaceState> m_workspace;
    std::unique_ptr<SettingsPage> m_page;

    // Looks the inputs up afresh on each call, in the order findChildren returns them; callers
    // rely on 0 being the name, 1 the email and 3 the password. The form must already be in the
    // page.
    QList<InputField*> fields() const
    {
        return m_page->findChild<QWidget*>(QStringLiteral("teammate-form"))->findChildren<InputField*>();
    }

    // Leaves input 2 untouched. It returns once the page is idle, whether the teammate was added
    // or refused, so callers must check the outcome. A wait that times out fails the test but
    // returns only from this helper.
    void addTeammate(const QString& name, const QString& email, const QString& password)
    {
        const auto form = fields();
        form.at(0)->setText(name);
        form.at(1)->setText(email);
        form.at(3)->setText(password);
        m_page->findChild<QPushButton*>(QStringLiteral("add-teammate"))->click();
        QVERIFY(spinUntil([this] { return !m_page->state().busy(); }));
    }

    QString errorLine() const { return m_page->state().error().value_or(QString()); }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
        // Polls only tick where a test asks for them: a slow run must not see a check it did not expect.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        // Answers true for every link without opening anything, so the run does not reach the real
        // desktop.
        setDesktopOpenerForTests([](const QUrl&) { return true; });

        m_demo = std::make_unique<SignedInDemo>();
        QVERIFY2(m_demo->signIn(), qPrintable(m_demo->failure()));
        m_api = &m_demo->api();
        auto snapshot = settle(m_api->bootstrap(true));
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.message()));
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        // The snapshot's value is moved out here and must not be read afterwards.
        m_workspace = std::make_unique<WorkspaceState>(*m_api, std::move(*snapshot.value), hooks);
        m_page = std::make_unique<SettingsPage>(sectionContextFor(*m_workspace, kSettingsSection));
        m_page->resize(1400, 900);
        m_page->show();
    }

    void cleanupTestCase()
    {
        // Reverse order of construction: the page was built from the workspace, and the workspace
        // from the session's api.
        m_page.reset();
        m_workspace.reset();
        m_demo.reset();
        setDesktopOpenerForTests({});
    }

    void teamListAndAdding()
    {
        m_page->choose(QStringLiteral("people"));
        // An empty optional means the list is not loaded yet, which differs from a loaded list
        // with nobody in it.
        QVERIFY(spinUntil([this] { return m_page->state().members().has_value(); }));
        QVERIFY2(errorLine().isEmpty(), qPrintable(errorLine()));
        const auto before = m_page->state().members()->size();
        QVERIFY(before >= 1);
        QCOMPARE(m_page->findChildren<StaffTile*>().size(), int(before));

        // The blanks around the name matter: the stored name must come back trimmed.
        addTeammate(QStringLiteral(" Ravi Kumar "), QStringLiteral("ravi.kumar@example.in"), QStringLiteral("ravi-pass-1"));
        QVERIFY2(errorLine().isEmpty(), qPrintable(errorLine()));
        QCOMPARE(m_page->state().members()->size(), before + 1);
        const Json& added = m_page->state().members()->back();
        QCOMPARE(stringAt(added, "name"), std::string("Ravi Kumar"));
        QVERIFY(!added.contains("username") || stringAt(added, "username").empty());
        // A successful add empties the form, whereas a refusal keeps the typed email, as
        // serviceRefusals checks.
        for (auto* field : fields()) QCOMPARE(field->text(), QString());
    }

    void serviceRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("passwordRule");
        // This email belongs to the teammate added by teamListAndAdding, and the 12-character
        // password passes the form's length rule, so the request gets as far as the service.
        QTest::newRow("duplicate email")
            << "ravi.kumar@example.in" << "another-pass" << "Someone already signs in with this email address." << "";
        // The form itself refuses it under the field; the service is not asked.
        QTest::newRow("short password") << "meera@example.in" << "short" << "" << QString::fromUtf8("Use 8–200 characters.");
    }

    void serviceRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(QString, passwordRule);
        const auto before = m_page->state().members()->size();
        addTeammate(QStringLiteral("Meera"), email, password);
        // An empty expectation means the form itself stopped the entry, so there is no service
        // message to compare.
        if (!error.isEmpty()) {
            QCOMPARE(errorLine(), error);
            QCOMPARE(m_page->findChild<QLabel*>(QStringLiteral("settings-error"))->text(), error);
        }
        QCOMPARE(fields().at(3)->errorText(), passwordRule);
        QCOMPARE(m_page->state().members()->size(), before);
        QCOMPARE(fields().at(1)->text(), email);
    }

    void exportIntoTheDataRoot()
    {
        m_page->choose(QStringLiteral("data"));
        QVERIFY(spinUntil([this] { return m_page->state().audit().has_value(); }));
        m_page->findChild<QPushButton*>(QStringLiteral("export-workspace"))->click();
        QVERIFY(spinUntil([this] { return !m_page->state().busy(); }));
        QVERIFY2(errorLine().isEmpty(), qPrintable(errorLine()));

        const QDir folder(m_home.path() + QStringLiteral("/data/exports"));
        const QStringList files = folder.entryList({QStringLiteral("nabru-*.json")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(folder.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const Json exported = Json::parse(text.toStdString());
        QCOMPARE(stringAt(exported, "format"), std::string("nabru-workspace-export"));
        // Checked on the raw bytes because parsing would lose the line break and the two-space
        // indent.
        QVERIFY(text.contains("\n  \"version\": 1"));
        QVERIFY(files.first().startsWith(QStringLiteral("nabru-") + qs(stringAt(m_workspace->user(), "workspace_id")) + QLatin1Char('-')));

        // The reloaded activity shows the export and the teammate added before it.
        QStringList actions;
        // Only the presence of the action names is tested below, not their order.
        for (const Json& entry : *m_page->state().audit()) actions << qs(stringAt(entry, "action"));
        QVERIFY2(actions.contains(QStringLiteral("workspace.exported")), qPrintable(actions.join(',')));
        QVERIFY(actions.contains(QStringLiteral("team.member_created")));
    }
};

QTEST_MAIN(TestSettingsService)
#include "test_settings_service.moc"
