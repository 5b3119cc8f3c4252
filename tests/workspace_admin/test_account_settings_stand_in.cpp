// The account category against the real stand-in: the owner changes their sign-in username and
// their password on the Settings page; afterwards the new username signs in with the new
// password and the old password no longer does; a wrong current password shows the service's
// own text and changes nothing. On the online service the owner's sign-in is the maker's
// account: the username is changed on its page, and the password changed is that account's.
#include "api/data_paths.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/kit_forms.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"
#include "workspace_admin/test_account_settings_support.h"
#include "workspace_admin/account/account_settings.h"
#include "workspace_admin/account/password_settings.h"
#include "workspace_admin/account/password_settings_state.h"
#include "workspace_admin/account/username_settings.h"
#include "workspace_admin/account/username_settings_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kOwnerPassword = QStringLiteral("Harish-owner-2026");
const QString kStaffPassword = QStringLiteral("Farhan-staff-2026");

// Whether `login` and `password` open a session on the service, on a client of its own.
bool signsIn(const QString& origin, const QString& login, const QString& password)
{
    SalesApi client(origin);
    const bool ok = signInAs(client, login, password).ok();
    client.close();
    return ok;
}

}  // namespace

class TestAccountSettingsStandIn : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    std::unique_ptr<SignedInDemo> m_demo;
    SalesApi* m_owner = nullptr;
    std::unique_ptr<WorkspaceState> m_workspace;
    std::unique_ptr<SettingsPage> m_page;

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        applyKitTheme();
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        m_demo = std::make_unique<SignedInDemo>(StandInService::withPasswords(kOwnerPassword, kStaffPassword));
        QVERIFY2(m_demo->signIn(), qPrintable(m_demo->failure()));
        m_owner = m_demo->signInAs(QStringLiteral("harish@kesarbagh.example"), kOwnerPassword, true);
        QVERIFY2(m_owner, qPrintable(m_demo->failure()));
        auto snapshot = settle(m_owner->bootstrap(true));
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.message()));
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_workspace = std::make_unique<WorkspaceState>(*m_owner, std::move(*snapshot.value), hooks);
        m_page = std::make_unique<SettingsPage>(sectionContextFor(*m_workspace, kSettingsSection));
        m_page->resize(1400, 1250);
        m_page->show();
        m_page->choose(QStringLiteral("account"));
        QTRY_VERIFY_WITH_TIMEOUT(m_page->findChild<UsernameSettings*>() && m_page->findChild<PasswordSettings*>(),
                                 kPatienceMs);
    }

    void cleanupTestCase()
    {
        m_page.reset();
        m_workspace.reset();
        m_demo.reset();
    }

    void sectionsLoadTheOwnersSignIn()
    {
        auto& username = *m_page->findChild<UsernameSettings*>();
        auto& password = *m_page->findChild<PasswordSettings*>();
        QTRY_VERIFY_WITH_TIMEOUT(username.state().answer().has_value(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(password.state().managed().has_value(), kPatienceMs);
        // A sign-in of this workspace: the form, the loaded name, no choice of password.
        QVERIFY(!username.state().answer()->managed);
        QCOMPARE(child<InputField>(username, "username-field")->text(), QStringLiteral("harish"));
        QVERIFY(!child<QWidget>(password, "password-scope")->isVisibleTo(&password));
        QCOMPARE(password.state().scope(), QStringLiteral("workspace"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_page), kPatienceMs);
        saveShot(*m_page, QStringLiteral("settings-account-stand-in-1400"));
    }

    void wrongCurrentPasswordShowsTheServicesText()
    {
        auto& username = *m_page->findChild<UsernameSettings*>();
        auto& password = *m_page->findChild<PasswordSettings*>();
        type(username, "username-field", QStringLiteral("harish.mehta"));
        type(username, "username-password", QStringLiteral("not-the-password"));
        QTest::mouseClick(child<QPushButton>(username, "username-save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!username.state().busy() && username.state().message(), kPatienceMs);

        type(password, "password-current", QStringLiteral("not-the-password"));
        type(password, "password-new", QStringLiteral("Surat-zari-border-2027"));
        type(password, "password-confirm", QStringLiteral("Surat-zari-border-2027"));
        QTest::mouseClick(child<QPushButton>(password, "password-update"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!password.state().busy() && password.state().error(), kPatienceMs);

        // The texts shown are the service's own answers to the same requests.
        const Json usernameBody{{"username", "harish.mehta"}, {"password", "not-the-password"}};
        const auto usernameRefusal = settle(m_owner->call(QStringLiteral("/profile/username"), QStringLiteral("POST"), usernameBody));
        QVERIFY(usernameRefusal.failure);
        QCOMPARE(shownText(username, "username-message"), usernameRefusal.message());
        const Json passwordBody{{"currentPassword", "not-the-password"},
                                {"newPassword", "Surat-zari-border-2027"},
                                {"scope", "workspace"}};
        const auto passwordRefusal = settle(m_owner->call(QStringLiteral("/profile/password"), QStringLiteral("POST"), passwordBody));
        QVERIFY(passwordRefusal.failure);
        QCOMPARE(shownText(password, "password-error"), passwordRefusal.message());
        QVERIFY(!password.state().done());
        QCOMPARE(child<InputField>(password, "password-new")->text(), QStringLiteral("Surat-zari-border-2027"));

        // Nothing changed: the old name and password still sign in, the new name does not exist.
        QVERIFY(signsIn(m_demo->service().origin(), QStringLiteral("harish"), kOwnerPassword));
        QVERIFY(!signsIn(m_demo->service().origin(), QStringLiteral("harish.mehta"), kOwnerPassword));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_page), kPatienceMs);
        saveShot(*m_page, QStringLiteral("settings-account-stand-in-refused"));
    }

    void theOwnerChangesUsernameAndPassword()
    {
        auto& username = *m_page->findChild<UsernameSettings*>();
        auto& password = *m_page->findChild<PasswordSettings*>();
        // Blanks around the name are not sent.
        type(username, "username-field", QStringLiteral("  harish.mehta "));
        type(username, "username-password", kOwnerPassword);
        QTest::mouseClick(child<QPushButton>(username, "username-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(username, "username-message"),
                                  QStringLiteral("Username saved. Email sign-in still works."), kPatienceMs);
        QCOMPARE(child<InputField>(username, "username-password")->text(), QString());

        const QString next = QStringLiteral("Ludhiana-wool-mill-2027");
        type(password, "password-current", kOwnerPassword);
        type(password, "password-new", next);
        type(password, "password-confirm", next);
        QTest::mouseClick(child<QPushButton>(password, "password-update"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(password.state().done(), kPatienceMs);
        QVERIFY(!password.state().error());
        QVERIFY(child<QLabel>(password, "password-done")->isVisibleTo(&password));

        QVERIFY(signsIn(m_demo->service().origin(), QStringLiteral("harish.mehta"), next));
        QVERIFY(signsIn(m_demo->service().origin(), QStringLiteral("harish@kesarbagh.example"), next));
        QVERIFY(!signsIn(m_demo->service().origin(), QStringLiteral("harish.mehta"), kOwnerPassword));
        QVERIFY(!signsIn(m_demo->service().origin(), QStringLiteral("harish"), next));
        // A fresh load shows the new name.
        auto loaded = settle(m_owner->call(QStringLiteral("/profile/username")));
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));
        QCOMPARE(QString::fromStdString(loaded.value->value("username", std::string())), QStringLiteral("harish.mehta"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_page), kPatienceMs);
        saveShot(*m_page, QStringLiteral("settings-account-stand-in-done"));
    }

    void theOnlineOwnerChangesTheAccountPassword()
    {
        const QString email = QStringLiteral("asha@kesarbagh.example");
        const QString first = QStringLiteral("Asha-owner-2026");
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), email};
        options.demoAtStart = false;
        StandInService shared(options);
        QVERIFY2(shared.started(), qPrintable(shared.failure()));
        const QString base = shared.origin() + QStringLiteral("/nabru");
        const QString before = SalesApi::onlineServiceAddress();
        SalesApi::setOnlineServiceAddress(base);
        QList<QUrl> opened;
        setDesktopOpenerForTests([&opened](const QUrl& link) {
            opened << link;
            return true;
        });
        const auto accountSignIn = [&base, &email](const QString& password) {
            SalesApi client(base);
            const Json claim{{"email", email.toStdString()}, {"password", password.toStdString()}};
            const bool ok = settle(client.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), claim)).ok();
            client.close();
            return ok;
        };
        {
            SalesApi api(base);
            const Json claim{{"email", email.toStdString()}, {"password", first.toStdString()}};
            QVERIFY(settle(api.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), claim)).ok());
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->addWidget(accountSettings(api, &window));
            column->addStretch(1);
            window.resize(900, 900);
            window.show();
            auto& username = *window.findChild<UsernameSettings*>();
            auto& password = *window.findChild<PasswordSettings*>();
            QTRY_VERIFY_WITH_TIMEOUT(username.state().answer() && password.state().managed(), kPatienceMs);
            QVERIFY(username.state().answer()->managed);
            QVERIFY(child<QWidget>(username, "username-managed")->isVisibleTo(&username));
            QVERIFY(!child<QWidget>(username, "username-form")->isVisibleTo(&username));
            QTest::mouseClick(child<QPushButton>(username, "username-manage"), Qt::LeftButton);
            QCOMPARE(opened, QList<QUrl>{QUrl(accountPageAddress())});
            // Managed, on the online service itself: one password, the account's.
            QVERIFY(!child<QWidget>(password, "password-scope")->isVisibleTo(&password));
            QCOMPARE(password.state().scope(), QStringLiteral("account"));
            QVERIFY(shownText(password, "password-scope-line").startsWith(QStringLiteral("Updates the Corvelo password")));
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(window), kPatienceMs);
            saveShot(window, QStringLiteral("settings-account-stand-in-online-900"));

            const QString next = QStringLiteral("Tiruppur-knit-2027");
            type(password, "password-current", first);
            type(password, "password-new", next);
            type(password, "password-confirm", next);
            QTest::mouseClick(child<QPushButton>(password, "password-update"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!password.state().busy() && (password.state().done() || password.state().error()),
                                     kPatienceMs);
            QVERIFY2(password.state().done(), qPrintable(password.state().error().value_or(QString())));
            api.close();
        }
        setDesktopOpenerForTests({});
        QVERIFY(accountSignIn(QStringLiteral("Tiruppur-knit-2027")));
        QVERIFY(!accountSignIn(first));
        SalesApi::setOnlineServiceAddress(before);
    }
};

QTEST_MAIN(TestAccountSettingsStandIn)
#include "test_account_settings_stand_in.moc"
