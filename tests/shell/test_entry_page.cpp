// The entry screen against the real program folder and the stand-in service:
// the start command brings up the local service and the demo sign-in lands in
// the shell; a session ended on the server sends the user back to sign-in; the
// shared service path with its storage choice, validation, owner and staff
// sign-in; start failures with "Retry connection".
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/storage_preference.h"
#include "shell/entry_page.h"
#include "kit/kit_forms.h"
#include "kit/motion_transition.h"
#include "kit/theme.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/blocking_http.h"
#include "support/started_service.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/stand_in.h"
#include "support/still_for_shot.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

constexpr auto kOwnerPassword = "owner-pass-2026";
constexpr auto kStaffPassword = "staff-pass-2026";
// Named owner of the shared service, which claims its own workspace before the tests sign in to it.
constexpr auto kOwnerEmail = "harish@owner.example";

QNetworkReply* post(QNetworkAccessManager& http, const QString& url, const QByteArray& cookie = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!cookie.isEmpty()) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setRawHeader("Cookie", cookie);
    }
    return http.post(request, QByteArray("{}"));
}

template <typename T>
T* named(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

void waitUntilSettled(EntryPage& page, int timeoutMs = 30000)
{
    QTRY_VERIFY_WITH_TIMEOUT(!page.starting() && !page.signingIn(), timeoutMs);
}

}  // namespace

class TestEntryPage : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<StandInService> m_shared;
    QStringList m_openedPages;

    void removeStorageFile() { QFile::remove(StoragePreference().path()); }

public slots:
    void openPage(const QUrl& url) { m_openedPages << url.toString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openPage");
        StandInService::Options options;
        options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QString::fromLatin1(kOwnerEmail),
                             QStringLiteral("--owner-password"), QString::fromLatin1(kOwnerPassword),
                             QStringLiteral("--staff-password"), QString::fromLatin1(kStaffPassword)};
        m_shared = std::make_unique<StandInService>(options);
        QVERIFY2(m_shared->started(), qPrintable(m_shared->failure()));
        const auto claimed = sendRequest(m_shared->apiBase() + QStringLiteral("/auth/corvelo"), "POST",
                                         jsonBody(Json{{"email", kOwnerEmail}, {"password", kOwnerPassword}}));
        QCOMPARE(claimed.status, 200);
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        stopStartedService(m_home.path());
        m_shared.reset();
    }

    void init()
    {
        removeStorageFile();
        SalesApi::setOnlineServiceAddress(m_shared->origin() + QStringLiteral("/nabru"));
        WorkspaceState::setPollIntervalsForTests(30s, 12s);
    }

    void demoReachesTheShellAndAnEndedSessionSignsOut()
    {
        // The storage file asks for the shared service without automatic saving: demo mode
        // still opens the local workspace, and takes the automatic flag from the file.
        StoragePreference().save(true);
        StoragePreference().saveAutomatic(false);
        WorkspaceState::setPollIntervalsForTests(300ms, 12s);

        EntryPage page(true);
        page.resize(1400, 860);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.snapshot() != nullptr || !page.errorText().isEmpty(), 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!page.onlineChosen());
        QVERIFY(!page.api().automaticSaving());
        QVERIFY(page.api().address().startsWith(QStringLiteral("http://127.0.0.1:")));

        const Json& user = (*page.snapshot())["user"];
        QCOMPARE(user.value("demo", false), true);
        Workspace* shell = page.workspace();
        QVERIFY(shell && shell->isVisible());
        QCOMPARE(Workspace::identity(page.api(), *page.snapshot()), page.api().address() + QLatin1Char(':') + qs(jsonText(user["id"])));
        QVERIFY(named<QLabel>(*shell, "demo-tag"));
        // Signed straight in: the sign-in fields were never needed, so never built.
        QVERIFY(!named<InputField>(page, "identity"));
        QVERIFY(!named<QPushButton>(page, "sign-in"));
        QCOMPARE(named<QLabel>(*shell, "top-bar-workspace")->toolTip(), qs(user.value("workspace", "")));
        // The picture shows the first section once it has faded in and loaded.
        const auto* pages = shell->findChild<NabruPageTransition*>();
        QVERIFY(pages);
        QTRY_VERIFY_WITH_TIMEOUT(pages->child() && !shell->state().busy() && stillForShot(page), 30000);
        saveShot(page, QStringLiteral("entry-demo-shell-1400"));

        // The session ends on the service: the next access check answers 401 and signs out.
        QNetworkAccessManager http;
        QNetworkReply* logout = post(http, page.api().address() + QStringLiteral("/api/logout"),
                                     page.api().sessionCookie()->toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(logout->isFinished(), 10000);
        QCOMPARE(logout->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        logout->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(page.snapshot() == nullptr, 5000);
        QVERIFY(!page.starting());
        QTRY_VERIFY(!page.workspace());
        QVERIFY(named<QWidget>(page, "sign-in-form")->isVisible());
        QVERIFY(named<InputField>(page, "identity")->isVisible());
        QVERIFY(named<QPushButton>(page, "sign-in")->isEnabled());
    }

    void sharedServiceOwnerAndStaff()
    {
        // No storage file: the shared service with automatic online saving.
        EntryPage page(false);
        page.resize(1400, 860);
        page.show();
        waitUntilSettled(page);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(page.onlineChosen());
        QVERIFY(page.api().automaticSaving());
        QVERIFY(named<QPushButton>(page, "storage-shared")->isChecked());
        QVERIFY(page.api().online());

        // The form checks itself only when "Sign in" is pressed.
        auto* identity = named<InputField>(page, "identity");
        auto* password = named<InputField>(page, "password");
        named<QPushButton>(page, "sign-in")->click();
        QCOMPARE(identity->errorText(), QStringLiteral("Enter your email address or username."));
        QCOMPARE(password->errorText(), QStringLiteral("Please complete this field"));
        QVERIFY(!page.signingIn());

        // A wrong password keeps what was typed and shows the service's text.
        identity->setText(QStringLiteral("  %1  ").arg(QString::fromLatin1(kOwnerEmail)));
        password->setText(QStringLiteral("wrong-password"));
        named<QPushButton>(page, "sign-in")->click();
        waitUntilSettled(page);
        QVERIFY(!page.errorText().isEmpty());
        QCOMPARE(password->text(), QStringLiteral("wrong-password"));
        QVERIFY(named<QLabel>(page, "entry-error")->isVisible());
        saveShot(page, QStringLiteral("entry-sign-in-1400-error"));
        page.resize(800, 860);
        QTRY_VERIFY_WITH_TIMEOUT(!named<QWidget>(page, "brand-panel")->isVisible(), 30000);
        saveShot(page, QStringLiteral("entry-sign-in-800-error"));
        page.resize(1400, 860);

        // The owner's account sign-in opens the shared workspace.
        password->setText(QString::fromLatin1(kOwnerPassword));
        named<QPushButton>(page, "sign-in")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace() != nullptr, 20000);
        QCOMPARE(password->text(), QString());
        Workspace* shell = page.workspace();
        QVERIFY(shell->state().online());
        QVERIFY(shell->state().owner());
        QVERIFY(named<QLabel>(*shell, "online-save-tag"));
        QTRY_VERIFY_WITH_TIMEOUT(!shell->state().busy() && stillForShot(page), 30000);
        saveShot(page, QStringLiteral("entry-shared-shell-1400"));

        // Sign out returns to the form without a new start-up.
        named<QToolButton>(*shell, "sign-out")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.snapshot() == nullptr, 10000);
        QVERIFY(!page.starting());

        // Staff mode: its own caption and link; the teammate lands as "Sales team".
        named<QPushButton>(page, "staff-sign-in")->click();
        QVERIFY(page.staffMode());
        QCOMPARE(named<QPushButton>(page, "account-link")->text(), QStringLiteral("Use Corvelo account sign-in"));
        QVERIFY(!named<QPushButton>(page, "staff-sign-in")->isVisible());
        identity->setText(QStringLiteral("farhan@kesarbagh.example "));
        password->setText(QString::fromLatin1(kStaffPassword));
        named<QPushButton>(page, "sign-in")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace() != nullptr, 20000);
        shell = page.workspace();
        QVERIFY(!shell->state().owner());
        QCOMPARE(stringAt(shell->state().user(), "name"), std::string("Farhan Qureshi"));

        // Reopen with the shared choice still stored: a fresh snapshot in the same shell.
        shell->state().go(SectionId{9});
        auto reopened = settle(page.reopen());
        QVERIFY(reopened.ok());
        QCOMPARE(page.workspace(), shell);
        QCOMPARE(shell->state().section(), SectionId{9});
        QVERIFY(page.snapshot() != nullptr);

        // With this computer chosen meanwhile, reopening goes back through start-up.
        StoragePreference().save(false);
        reopened = settle(page.reopen(), 60000);
        QVERIFY(reopened.ok());
        QVERIFY(page.snapshot() == nullptr);
        waitUntilSettled(page, 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!page.onlineChosen());
        QVERIFY(!page.api().online());
    }

    void accountLinkOpensTheAccountPage()
    {
        EntryPage page(false);
        page.show();
        waitUntilSettled(page);
        m_openedPages.clear();
        named<QPushButton>(page, "account-link")->click();
        QCOMPARE(m_openedPages, QStringList{QString::fromLatin1(EntryPage::kAccountPageAddress)});
        // In staff mode the same link only leaves staff mode.
        named<QPushButton>(page, "staff-sign-in")->click();
        named<QPushButton>(page, "account-link")->click();
        QVERIFY(!page.staffMode());
        QCOMPARE(m_openedPages.size(), 1);
    }

    void switchingStorageSavesAndReconnects()
    {
        EntryPage page(false);
        page.resize(1400, 860);
        page.show();
        waitUntilSettled(page);
        QVERIFY(page.onlineChosen());
        named<QPushButton>(page, "staff-sign-in")->click();

        // To this computer: the choice is stored, staff mode ends, the local service starts.
        named<QPushButton>(page, "storage-local")->click();
        waitUntilSettled(page, 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!page.onlineChosen());
        QVERIFY(!page.staffMode());
        QVERIFY(!StoragePreference().read());
        QVERIFY(page.api().address().startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(named<QPushButton>(page, "storage-local")->isChecked());
        // A fresh data root: its workspace has no owner yet, and the form says who becomes it.
        QVERIFY(page.firstRun());
        auto* note = named<QLabel>(page, "first-run-note");
        QVERIFY(note && note->isVisible());
        QVERIFY(note->text().contains(QStringLiteral("becomes its owner")));
        saveShot(page, QStringLiteral("entry-first-run-1400"));
        page.resize(800, 860);
        QTRY_VERIFY_WITH_TIMEOUT(!named<QWidget>(page, "brand-panel")->isVisible(), 30000);
        // The form is laid out again on a later turn of the event loop.
        auto* form = named<QWidget>(page, "sign-in-form");
        QTRY_VERIFY_WITH_TIMEOUT(form->mapTo(&page, QPoint(form->width(), 0)).x() <= page.width(), 30000);
        saveShot(page, QStringLiteral("entry-first-run-800"));
        page.resize(1400, 860);
        // Staff sign-in does not claim anything, so the note is not shown there.
        named<QPushButton>(page, "staff-sign-in")->click();
        QVERIFY(!note->isVisible());
        named<QPushButton>(page, "account-link")->click();
        QVERIFY(note->isVisible());

        // Back online while the shared service cannot be reached: the error and "Retry connection".
        SalesApi::setOnlineServiceAddress(QStringLiteral("http://127.0.0.1:9/nabru"));
        named<QPushButton>(page, "storage-shared")->click();
        waitUntilSettled(page);
        QVERIFY(StoragePreference().read());
        QVERIFY(!page.errorText().isEmpty());
        auto* retry = named<QPushButton>(page, "retry-connection");
        QVERIFY(retry->isVisible());
        SalesApi::setOnlineServiceAddress(m_shared->origin() + QStringLiteral("/nabru"));
        retry->click();
        waitUntilSettled(page);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!retry->isVisible());
    }

    // Start-up reads the storage file on a worker; its own failure text must reach the screen.
    void aDamagedStorageFileShowsItsText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("demo");
        QTest::newRow("not JSON") << QByteArray(R"({"mode":"shared")") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("unknown mode") << QByteArray(R"({"mode":"online"})") << false;
        QTest::newRow("automatic not a flag") << QByteArray(R"({"mode":"shared","automatic":"yes"})") << false;
        // The demo's local service starts while the file is read; the file's failure is still told.
        QTest::newRow("demo, not JSON") << QByteArray(R"({"mode":"shared")") << true;
        QTest::newRow("demo, automatic not a flag") << QByteArray(R"({"mode":"local","automatic":1})") << true;
    }

    void aDamagedStorageFileShowsItsText()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, demo);
        const QString path = StoragePreference().path();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        EntryPage page(demo);
        page.resize(900, 1000);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page.starting(), 60000);
        QVERIFY(!page.snapshot());
        const QString invalid = QStringLiteral("Invalid workspace storage preference.");
        QCOMPARE(page.errorText(), invalid);
        auto* error = named<QLabel>(page, "entry-error");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), invalid);
        QVERIFY(named<QPushButton>(page, "retry-connection")->isVisible());
        if (QTest::currentDataTag() == QLatin1String("not JSON"))
            saveShot(page, QStringLiteral("entry-damaged-storage"));
    }

    void aFailedStorageSaveShowsItsText()
    {
        EntryPage page(false);
        page.show();
        waitUntilSettled(page);
        // A folder in the temporary file's place makes the save fail.
        const QString pending = StoragePreference().path() + QStringLiteral(".pending");
        QVERIFY(QDir().mkpath(pending));
        named<QPushButton>(page, "storage-local")->click();
        waitUntilSettled(page);
        QVERIFY(QDir(pending).removeRecursively());
        QVERIFY2(page.errorText().startsWith(QStringLiteral("Could not write ") + pending), qPrintable(page.errorText()));
        QVERIFY(named<QLabel>(page, "entry-error")->isVisible());
        QVERIFY(page.onlineChosen());
    }

    // With no choice stored and no online service this build could reach, the screen opens on
    // this computer instead of failing to reach a service the user never asked for.
    void aFreshRootWithoutAnOnlineServiceOpensOnThisComputer_data()
    {
        QTest::addColumn<QString>("onlineAddress");
        QTest::newRow("none") << QString();
        QTest::newRow("placeholder") << QStringLiteral("https://workspace.nabru.example/nabru");
    }

    void aFreshRootWithoutAnOnlineServiceOpensOnThisComputer()
    {
        QFETCH(QString, onlineAddress);
        SalesApi::setOnlineServiceAddress(onlineAddress);
        EntryPage page(false);
        page.resize(1400, 860);
        page.show();
        waitUntilSettled(page, 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!page.onlineChosen());
        QVERIFY(named<QPushButton>(page, "storage-local")->isChecked());
        QVERIFY(!named<QPushButton>(page, "retry-connection")->isVisible());
        QVERIFY(page.api().address().startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(page.firstRun());
        QVERIFY(named<QLabel>(page, "first-run-note")->isVisible());
        // Nothing was chosen: the file stays absent, so a later build with a service still asks.
        QVERIFY(!QFile::exists(StoragePreference().path()));
        if (QTest::currentDataTag() == QLatin1String("placeholder")) {
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), 30000);
            saveShot(page, QStringLiteral("entry-fresh-1400"));
            page.resize(900, 860);
            QTRY_VERIFY_WITH_TIMEOUT(!named<QWidget>(page, "brand-panel")->isVisible() && stillForShot(page), 30000);
            saveShot(page, QStringLiteral("entry-fresh-900"));
        }
    }

    // A refused password is not a connection problem, and the message under the form must not
    // move the fields the user is about to click again.
    void aRefusedPasswordKeepsTheFormInPlace_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    void aRefusedPasswordKeepsTheFormInPlace()
    {
        QFETCH(int, width);
        EntryPage page(false);
        page.resize(width, 860);
        page.show();
        waitUntilSettled(page);
        QVERIFY(page.onlineChosen());
        auto* identity = named<InputField>(page, "identity");
        auto* password = named<InputField>(page, "password");
        auto* signIn = named<QPushButton>(page, "sign-in");
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), 30000);
        const QPoint before = signIn->mapTo(&page, QPoint());
        const QPoint identityBefore = identity->mapTo(&page, QPoint());

        identity->setText(QString::fromLatin1(kOwnerEmail));
        password->setText(QStringLiteral("wrong-password"));
        signIn->click();
        waitUntilSettled(page);
        QCOMPARE(page.errorText(), QStringLiteral("Email, username or password is incorrect."));
        QVERIFY(named<QLabel>(page, "entry-error")->isVisible());
        QVERIFY(!named<QPushButton>(page, "retry-connection")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), 30000);
        QCOMPARE(signIn->mapTo(&page, QPoint()), before);
        QCOMPARE(identity->mapTo(&page, QPoint()), identityBefore);
        // And still centred in the height it is given.
        const QWidget* viewport = named<QScrollArea>(page, "sign-in-scroll")->viewport();
        const QWidget* core = named<QWidget>(page, "sign-in-core");
        const QRect fields(core->mapTo(viewport, QPoint()), core->size());
        QVERIFY2(qAbs(fields.top() - (viewport->height() - 1 - fields.bottom())) <= 2,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(fields.top()).arg(viewport->height() - 1 - fields.bottom())));
        saveShot(page, QStringLiteral("entry-refused-%1").arg(width));
    }

    // The first sign-in on this computer sets the owner's password: it is typed twice.
    void claimingTheWorkspaceAsksThePasswordTwice()
    {
        StoragePreference().save(false);
        EntryPage page(false);
        page.resize(1400, 860);
        page.show();
        waitUntilSettled(page, 60000);
        QCOMPARE(page.errorText(), QString());
        QVERIFY(page.firstRun());
        auto* identity = named<InputField>(page, "identity");
        auto* password = named<InputField>(page, "password");
        auto* confirm = named<InputField>(page, "confirm-password");
        QVERIFY(confirm && confirm->isVisible());
        QVERIFY(confirm->lineEdit()->echoMode() == QLineEdit::Password);
        // Staff do not claim anything: no second field there.
        named<QPushButton>(page, "staff-sign-in")->click();
        QVERIFY(!confirm->isVisible());
        named<QPushButton>(page, "account-link")->click();
        QVERIFY(confirm->isVisible());

        identity->setText(QStringLiteral("meera@local.example"));
        password->setText(QStringLiteral("local-owner-2026"));
        named<QPushButton>(page, "sign-in")->click();
        QCOMPARE(confirm->errorText(), QStringLiteral("Please complete this field"));
        QVERIFY(!page.signingIn());

        confirm->setText(QStringLiteral("local-owner-2062"));
        named<QPushButton>(page, "sign-in")->click();
        QCOMPARE(confirm->errorText(), QStringLiteral("The two passwords differ. Type the same password in both fields."));
        QVERIFY(!page.signingIn());
        QVERIFY(page.firstRun());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), 30000);
        saveShot(page, QStringLiteral("entry-claim-1400"));
        page.resize(900, 860);
        QTRY_VERIFY_WITH_TIMEOUT(!named<QWidget>(page, "brand-panel")->isVisible() && stillForShot(page), 30000);
        saveShot(page, QStringLiteral("entry-claim-900"));
        page.resize(1400, 860);

        confirm->setText(QStringLiteral("local-owner-2026"));
        named<QPushButton>(page, "sign-in")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace() != nullptr, 30000);
        QVERIFY(page.workspace()->state().owner());
        QCOMPARE(confirm->text(), QString());

        // Once owned, signing in again asks the password once.
        named<QToolButton>(*page.workspace(), "sign-out")->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.snapshot() == nullptr, 10000);
        QVERIFY(!page.firstRun());
        QVERIFY(!confirm->isVisible());
    }

    void aStartFailureOffersRetry()
    {
        // A program folder without the service: the start fails with its fixed text.
        QTemporaryDir emptyProgram;
        overrideApplicationRoot(emptyProgram.path());
        EntryPage page(true);
        page.resize(900, 600);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(!page.starting(), 20000);
        QCOMPARE(page.errorText(),
                 QStringLiteral("Nabru could not start its workspace. Close it and retry, or contact Corvelo support."));
        auto* retry = named<QPushButton>(page, "retry-connection");
        QVERIFY(retry && retry->isVisible());
        saveShot(page, QStringLiteral("entry-start-failed"));
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    void aDemoStartBuildsNoScreenBeforeTheFonts()
    {
        // The demo's start runs while the fonts register: a failure that needs the screen waits
        // for them, and until it needs one the window shows only the page's ground.
        QTemporaryDir emptyProgram;
        overrideApplicationRoot(emptyProgram.path());
        QPromise<bool> fonts;
        fonts.start();
        EntryPage page(true, nullptr, fonts.future());
        page.resize(900, 600);
        page.show();
        QVERIFY(named<QWidget>(page, "entry-opening"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.starting(), 20000);
        QVERIFY(!page.errorText().isEmpty());
        QVERIFY(!named<QWidget>(page, "sign-in-screen"));
        fonts.addResult(true);
        fonts.finish();
        QTRY_VERIFY(named<QPushButton>(page, "retry-connection") && named<QPushButton>(page, "retry-connection")->isVisible());
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }
};

QTEST_MAIN(TestEntryPage)
#include "test_entry_page.moc"
