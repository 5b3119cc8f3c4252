// The account category's username and password sections as real widgets against a scripted
// service: what each shows for each answer, the rules checked before anything is sent, the
// bodies sent, the busy, done and failure states, the account page link and the choice of
// password where a managed sign-in has two.
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "kit/kit_forms.h"
#include "kit/kit_panel.h"
#include "api/workspace_state.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/dialog_fixture.h"
#include "support/still_for_shot.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"
#include "workspace_admin/test_account_settings_support.h"
#include "workspace_admin/account/password_settings.h"
#include "workspace_admin/account/password_settings_state.h"
#include "workspace_admin/account/password_warning.h"
#include "workspace_admin/account/username_settings.h"
#include "workspace_admin/account/username_settings_state.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Both sections load from this path, and the username is saved to it too, so a test that scripts a
// save or counts requests has to allow for the load.
const QString kUsernamePath = QStringLiteral("/profile/username");
const QString kPasswordPath = QStringLiteral("/profile/password");
const QString kEnterCurrent = QStringLiteral("Enter your current password.");
// Both ends are allowed: the rows below let 8 and 200 characters through and stop 7 and 201.
const QString kLengthRule = QString::fromUtf8("Use 8–200 characters.");
const QString kNoMatch = QStringLiteral("Passwords do not match.");

// A picture once the layouts asked for have run.
void shoot(QWidget& section, const QString& name)
{
    deliverPosted();
    saveShot(section, name);
}

// Parsing throws on an empty body, so pass a request that carried one, such as a save, and not the
// load that came before it.
Json sentBody(const ReceivedRequest& request)
{
    return Json::parse(request.body.toStdString());
}

}  // namespace

// Each test row gets its own window, scripted routes and client through `init` and `cleanup`. A
// test scripts the answers first, then places a section, because a section asks for its data as
// soon as it is made, and then drives it by object names.
class TestAccountSettings : public DialogFixture
{
    Q_OBJECT

    QString m_onlineAddress;

    // The section in a column of the window, as on the page, at `width`.
    template <class Section>
    Section* place(int width = 820)
    {
        // The column is made for the first section and shared by later ones. Each new section goes
        // in at index 0, above those already there, and the stretch at the end takes the spare
        // height so that sections are not pulled taller.
        if (!m_window->layout()) {
            auto* column = new QVBoxLayout(m_window.get());
            column->addStretch(1);
        }
        // The window is the parent and so owns the section; a test deletes one itself only to
        // close it early.
        auto* section = new Section(*m_api, m_window.get());
        section->setFixedWidth(width);
        static_cast<QVBoxLayout*>(m_window->layout())->insertWidget(0, section);
        section->show();
        return section;
    }

    // Replaces the path's earlier answer, which is how a test lets a first load fail and the retry
    // succeed.
    void answerUsername(const char* json) { m_routes->answer(kUsernamePath, 200, jsonBody(jsonLiteral(json))); }

    // The password section, loaded from `answer`; null when its form did not appear.
    PasswordSettings* loadedPasswordSection(const char* answer = "{'username':'harish','managed':false}")
    {
        // The answer must be in place before the section is, as the load starts at once. Failure
        // comes back as null after the wait because QVERIFY returns without a value and so cannot
        // be used in a function that returns a pointer; callers check the result themselves.
        answerUsername(answer);
        auto* section = place<PasswordSettings>();
        return spinUntil([section] { return section->state().managed().has_value(); }, kPatienceMs) ? section
                                                                                                   : nullptr;
    }

    UsernameSettings* loadedUsernameSection(const char* answer = "{'username':'harish','managed':false}")
    {
        // Works like the password loader but waits for the whole answer, which stays unset when
        // `managed` is missing or is no boolean.
        answerUsername(answer);
        auto* section = place<UsernameSettings>();
        return spinUntil([section] { return section->state().answer().has_value(); }, kPatienceMs) ? section
                                                                                                  : nullptr;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // The address is held for the whole process and `passwordScope` changes it, so the
        // starting value is kept here and put back after each row.
        m_onlineAddress = SalesApi::onlineServiceAddress();
    }
    void init() { openDialogWindow({1000, 1400}); }
    void cleanup()
    {
        // The opener a test installs refers to that test's local variables, so it must go before
        // another test can open a link. Qt runs `cleanup` after a failed row as well, which is why
        // this is not left to the tests.
        setDesktopOpenerForTests({});
        SalesApi::setOnlineServiceAddress(m_onlineAddress);
        closeDialogWindow();
    }

    // A boolean `managed` is what makes the answer usable: without one the section shows nothing,
    // even with a good username beside it. A username that is missing or of the wrong kind is
    // milder and gives the form with an empty field. The `field` column is read for "form" rows
    // alone.
    void usernameLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shows");  // "form", "managed" or "nothing"
        QTest::addColumn<QString>("field");
        QTest::newRow("a username") << 200 << "{'username':'harish.m','managed':false}" << "form" << "harish.m";
        QTest::newRow("no username yet") << 200 << "{'managed':false}" << "form" << "";
        QTest::newRow("username of the wrong kind") << 200 << "{'username':7,'managed':false}" << "form" << "";
        QTest::newRow("managed") << 200 << "{'username':'harish','managed':true}" << "managed" << "";
        QTest::newRow("managed is no boolean") << 200 << "{'username':'harish','managed':'yes'}" << "nothing" << "";
        QTest::newRow("managed missing") << 200 << "{'username':'harish'}" << "nothing" << "";
        QTest::newRow("not a record") << 200 << "['harish']" << "nothing" << "";
        QTest::newRow("refused") << 500 << "{'error':'The service is down.'}" << "nothing" << "";
    }
    void usernameLoad()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, shows);
        QFETCH(QString, field);
        m_routes->answer(kUsernamePath, status, jsonBody(jsonLiteral(answer.toUtf8().constData())));
        auto* section = place<UsernameSettings>();
        QVERIFY(m_routes->server().waitForRequests(1, kPatienceMs));
        if (shows == QLatin1String("nothing")) {
            // The answer has come and gone: the section stays without content or height.
            QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(kUsernamePath) == 1, kPatienceMs);
            // Nothing visible marks the end of a load that shows nothing. The request has been
            // counted, and these extra turns let its answer be handled, since a check made
            // straight away could pass merely because the answer had not come.
            deliverPosted(6);
            QVERIFY(!section->state().answer());
            QCOMPARE(section->sizeHint().height(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(section->state().answer().has_value(), kPatienceMs);
        // Both names are checked on each row, so a section showing the form and the managed text
        // together fails.
        QCOMPARE(shown(*section, "username-form"), shows == QLatin1String("form"));
        QCOMPARE(shown(*section, "username-managed"), shows == QLatin1String("managed"));
        if (shows == QLatin1String("form")) QCOMPARE(child<InputField>(*section, "username-field")->text(), field);
        QVERIFY(!shown(*section, "username-message"));
    }

    // The rows that send nothing still carry 200: if a bad name did go out, the service would
    // accept it and the rule's text would not be the one shown. `passwordAfter` tells the outcomes
    // apart, since a saved name empties the password field while a broken rule or a refusal leaves
    // it as typed.
    void usernameSave_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentName");  // empty: nothing is sent
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("passwordAfter");
        QTest::newRow("two characters") << "hm" << "Harish-2026" << 200 << "" << QString::fromUtf8("Use 3–32 letters, numbers, dots, underscores or hyphens.") << "Harish-2026";
        QTest::newRow("begins with a dot") << ".harish" << "Harish-2026" << 200 << "" << QString::fromUtf8("Use 3–32 letters, numbers, dots, underscores or hyphens.") << "Harish-2026";
        QTest::newRow("no password") << "harish.m" << "" << 200 << "" << kEnterCurrent << "";
        QTest::newRow("saved, trimmed") << "  harish.m " << " Harish-2026 " << 200 << "harish.m" << "Username saved. Email sign-in still works." << "";
        QTest::newRow("refused by the service") << "harish.m" << "wrong-one" << 403 << "harish.m" << "The current password is not right." << "wrong-one";
    }
    void usernameSave()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, sentName);
        QFETCH(QString, message);
        QFETCH(QString, passwordAfter);
        UsernameSettings* section = loadedUsernameSection();
        QVERIFY(section);
        const QByteArray answer = status == 200 ? QByteArray("{\"ok\":true}")
                                                : QByteArray("{\"error\":\"The current password is not right.\"}");
        // Scripted after the load because load and save share the path; set earlier, this answer
        // would reach the load and no form would appear.
        m_routes->answer(kUsernamePath, status, answer);
        type(*section, "username-field", username);
        type(*section, "username-password", password);
        QTest::mouseClick(child<QPushButton>(*section, "username-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(*section, "username-message"), message, kPatienceMs);
        // The list also holds the load's request, so the saves are counted by method. The save
        // came last, which is why `back()` below is the one whose body is read.
        const auto posts = m_routes->sentTo(kUsernamePath);
        int sent = 0;
        for (const auto& request : posts)
            if (request.method == "POST") ++sent;
        QCOMPARE(sent, sentName.isEmpty() ? 0 : 1);
        if (!sentName.isEmpty()) {
            const Json body = sentBody(posts.back());
            QCOMPARE(QString::fromStdString(body.value("username", std::string())), sentName);
            // The password goes as typed, blanks and all.
            QCOMPARE(QString::fromStdString(body.value("password", std::string())), password);
        }
        QCOMPARE(child<InputField>(*section, "username-password")->text(), passwordAfter);
        // The button must work again after every outcome, or a refused save could not be tried a
        // second time.
        QVERIFY(child<QPushButton>(*section, "username-save")->isEnabled());
    }

    void usernameSaveIsBusyUntilTheAnswer()
    {
        UsernameSettings* section = loadedUsernameSection();
        QVERIFY(section);
        // A held answer keeps the save in flight until `release`, which leaves time to look at the
        // busy state. It is put in place after the load, which would otherwise be the one held.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        (*m_routes)[kUsernamePath] = held;
        type(*section, "username-field", QStringLiteral("harish.m"));
        type(*section, "username-password", QStringLiteral("Harish-2026"));
        auto* save = child<QPushButton>(*section, "username-save");
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(save->text(), QString::fromUtf8("Saving…"), kPatienceMs);
        QVERIFY(!save->isEnabled());
        // Requests are numbered from 0 in order of arrival: the load was 0, so the save is 1.
        // Waiting for two makes sure there is a request 1 to release.
        QVERIFY(m_routes->server().waitForRequests(2, kPatienceMs));
        m_routes->server().release(1);
        QTRY_COMPARE_WITH_TIMEOUT(save->text(), QStringLiteral("Save username"), kPatienceMs);
        QVERIFY(save->isEnabled());
    }

    void manageOpensTheAccountPage_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("the browser opens") << true;
        QTest::newRow("the browser does not start") << false;
    }
    void manageOpensTheAccountPage()
    {
        QFETCH(bool, opens);
        QList<QUrl> opened;
        // Stands in for the desktop's browser: it notes each link and reports whether the start
        // worked, so no real browser opens during the run.
        setDesktopOpenerForTests([&opened, opens](const QUrl& link) {
            opened << link;
            return opens;
        });
        UsernameSettings* section = loadedUsernameSection("{'username':'harish','managed':true}");
        QVERIFY(section);
        // Guards the comparison below, where an empty address would match an empty link and prove
        // nothing.
        QVERIFY(!accountPageAddress().isEmpty());
        QTest::mouseClick(child<QPushButton>(*section, "username-manage"), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(accountPageAddress())});
        // With the browser open no message is needed; when it does not start, the text spells out
        // the address so that the owner can still get there by hand.
        QCOMPARE(shownText(*section, "username-message"),
                 opens ? QString() : QStringLiteral("Open ") + accountPageAddress() + QStringLiteral(" to manage your username."));
        shoot(*section, opens ? QStringLiteral("account-username-managed")
                                 : QStringLiteral("account-username-managed-no-browser"));
    }

    void passwordLoadShowsProgressThenErrorThenForm()
    {
        // Held first, so the progress state can be seen before the failure arrives. The three
        // states exclude each other: progress alone, then error with retry, then the form alone.
        ScriptedAnswer failing = ScriptedAnswer::json(503, "{\"error\":\"The workspace service is not answering.\"}");
        failing.held = true;
        (*m_routes)[kUsernamePath] = failing;
        auto* section = place<PasswordSettings>();
        QVERIFY(m_routes->server().waitForRequests(1, kPatienceMs));
        QVERIFY(shown(*section, "password-progress"));
        QVERIFY(!shown(*section, "password-form"));
        QVERIFY(!shown(*section, "password-retry"));
        m_routes->server().release(0);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(*section, "password-error"),
                                  QStringLiteral("The workspace service is not answering."), kPatienceMs);
        QVERIFY(!shown(*section, "password-progress"));
        QVERIFY(!shown(*section, "password-form"));
        QVERIFY(shown(*section, "password-retry"));
        shoot(*section, QStringLiteral("account-password-load-failed"));

        // The new answer has to be there before the press, since the retry asks at once. It has no
        // username, which the password section can do without.
        answerUsername("{'managed':false}");
        QTest::mouseClick(child<QPushButton>(*section, "password-retry"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*section, "password-form"), kPatienceMs);
        QVERIFY(!shown(*section, "password-error"));
        QVERIFY(!shown(*section, "password-retry"));
        QVERIFY(!shown(*section, "password-progress"));
        // One load and one retry; a higher count would mean the section also asks again by itself.
        QCOMPARE(m_routes->countOf(kUsernamePath), 2);
    }

    // The choice is offered in one case of the four, a managed sign-in on this computer, and
    // starts at "account". On the online service a managed sign-in is fixed to "account", and a
    // sign-in of its own has just "workspace" in either place.
    void passwordScope_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::addColumn<bool>("onOnlineService");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("scope");
        QTest::newRow("own sign-in, this computer") << false << false << false << "workspace";
        QTest::newRow("own sign-in, online service") << false << true << false << "workspace";
        QTest::newRow("managed, this computer") << true << false << true << "account";
        QTest::newRow("managed, online service") << true << true << false << "account";
    }
    void passwordScope()
    {
        QFETCH(bool, managed);
        QFETCH(bool, onOnlineService);
        QFETCH(bool, offered);
        QFETCH(QString, scope);
        const char* answer = managed ? "{'managed':true}" : "{'managed':false}";
        if (onOnlineService) {
            // The client's address begins with the online service's base address.
            SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
            // Done before the section is placed, so that its load already goes to the online
            // address.
            m_api->setAddress(m_routes->server().onlineOrigin());
            // The loader below scripts the bare path alone, so the load and the change are both
            // scripted here under the online prefix.
            m_routes->answer(QStringLiteral("/nabru/api") + kUsernamePath, 200, jsonBody(jsonLiteral(answer)));
            m_routes->answer(QStringLiteral("/nabru/api") + kPasswordPath, 200, "{}");
        } else {
            m_routes->answer(kPasswordPath, 200, "{}");
        }
        PasswordSettings* section = loadedPasswordSection(answer);
        QVERIFY(section);
        QCOMPARE(shown(*section, "password-scope"), offered);
        QCOMPARE(section->state().scope(), scope);
        const QString line = scope == QLatin1String("account")
                                 ? QStringLiteral("Updates the Corvelo password used for your online business on "
                                                  "Android, Windows and the website.")
                                 : QStringLiteral("Updates this workspace sign-in. A separate Corvelo account password "
                                                  "stays unchanged.");
        QCOMPARE(shownText(*section, "password-scope-line"), line);
        QString sentScope = scope;
        if (offered) {
            shoot(*section, QStringLiteral("account-password-managed-local"));
            // The other choice sends the other scope, and its line follows.
            auto* choice = child<Dropdown>(*section, "password-scope");
            // With exactly two entries, index 1 is sure to be the choice that was not selected at
            // the start.
            QCOMPARE(choice->comboBox()->count(), 2);
            choice->comboBox()->setCurrentIndex(1);
            // Qt sends `activated` when a user picks an entry and not when code sets the index, so
            // the test sends it by hand to stand for the pick.
            emit choice->comboBox()->activated(1);
            QCOMPARE(section->state().scope(), QStringLiteral("workspace"));
            QVERIFY(shownText(*section, "password-scope-line").startsWith(QStringLiteral("Updates this workspace")));
            sentScope = QStringLiteral("workspace");
        }
        type(*section, "password-current", QStringLiteral("Harish-owner-2026"));
        type(*section, "password-new", QStringLiteral("Surat-zari-border-2027"));
        type(*section, "password-confirm", QStringLiteral("Surat-zari-border-2027"));
        QTest::mouseClick(child<QPushButton>(*section, "password-update"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(section->state().done(), kPatienceMs);
        const auto requests = m_routes->server().requests();
        // The change is the last request on either service, so taking the last one avoids working
        // out which of the two paths it went to.
        const Json body = sentBody(requests.back());
        QCOMPARE(QString::fromStdString(body.value("scope", std::string())), sentScope);
    }

    // The three rules are judged apart, each under its own field. An empty new password breaks the
    // length rule, yet the equally empty confirmation matches it and gets no message. The weak
    // line is advice and blocks nothing: "kurta-88" shows it and is still sent, while 201
    // characters are refused without it.
    void passwordFieldRules_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("messages");  // under current, new, confirm
        QTest::addColumn<bool>("weak");
        const QString none;
        QTest::newRow("all empty") << "" << "" << "" << QStringList{kEnterCurrent, kLengthRule, none} << false;
        QTest::newRow("blanks are a current password") << "   " << "Surat-zari-2027" << "Surat-zari-2027"
                                                       << QStringList{none, none, none} << false;
        QTest::newRow("7 characters") << "old-one" << "kurta-7" << "kurta-7" << QStringList{none, kLengthRule, none} << true;
        QTest::newRow("8 weak characters pass") << "old-one" << "kurta-88" << "kurta-88" << QStringList{none, none, none} << true;
        QTest::newRow("200 characters") << "old-one" << QString(200, QLatin1Char('z')) << QString(200, QLatin1Char('z'))
                                        << QStringList{none, none, none} << false;
        QTest::newRow("201 characters") << "old-one" << QString(201, QLatin1Char('z')) << QString(201, QLatin1Char('z'))
                                        << QStringList{none, kLengthRule, none} << false;
        QTest::newRow("not matching") << "old-one" << "Surat-zari-2027" << "Surat-zari-2028"
                                      << QStringList{none, none, kNoMatch} << false;
        QTest::newRow("differs only by case") << "old-one" << "Surat-zari-2027" << "surat-zari-2027"
                                              << QStringList{none, none, kNoMatch} << false;
    }
    void passwordFieldRules()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QStringList, messages);
        QFETCH(bool, weak);
        PasswordSettings* section = loadedPasswordSection();
        QVERIFY(section);
        m_routes->answer(kPasswordPath, 200, "{}");
        type(*section, "password-current", current);
        type(*section, "password-new", next);
        type(*section, "password-confirm", confirm);
        // Checked before the press, because the warning follows the typing and does not wait for
        // an update.
        QCOMPARE(shown(*section, "password-warning"), weak);
        QTest::mouseClick(child<QPushButton>(*section, "password-update"), Qt::LeftButton);
        const QStringList fields{"password-current", "password-new", "password-confirm"};
        // Compares all three fields on every row, so a message under the wrong field fails as
        // surely as a missing one.
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(section->findChild<InputField*>(fields[i])->errorText(), messages[i]);
        const bool passes = std::all_of(messages.begin(), messages.end(), [](const QString& m) { return m.isEmpty(); });
        if (!passes) {
            if (QTest::currentDataTag() == QByteArray("7 characters")) shoot(*section, QStringLiteral("account-password-rule-failing"));
            // A request sent by mistake would leave a little later, so some turns pass before the
            // count of 0 is trusted.
            deliverPosted(6);
            QCOMPARE(m_routes->countOf(kPasswordPath), 0);
            QVERIFY(!section->state().busy());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(section->state().done(), kPatienceMs);
        // One press makes one request; the load went to the other path and is not counted here.
        QCOMPARE(m_routes->countOf(kPasswordPath), 1);
        const Json body = sentBody(m_routes->sentTo(kPasswordPath).back());
        // As typed, never trimmed.
        QCOMPARE(QString::fromStdString(body.value("currentPassword", std::string())), current);
        QCOMPARE(QString::fromStdString(body.value("newPassword", std::string())), next);
        // The default answer is not managed, so the change goes out for the workspace sign-in
        // without a choice being made.
        QCOMPARE(QString::fromStdString(body.value("scope", std::string())), QStringLiteral("workspace"));
    }

    void passwordChangeIsBusyThenDone()
    {
        PasswordSettings* section = loadedPasswordSection();
        QVERIFY(section);
        // Set before the press, so the change stays in flight while the busy text and the locked
        // fields are checked.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        (*m_routes)[kPasswordPath] = held;
        type(*section, "password-current", QStringLiteral("Harish-owner-2026"));
        type(*section, "password-new", QStringLiteral("Surat-zari-border-2027"));
        type(*section, "password-confirm", QStringLiteral("Surat-zari-border-2027"));
        auto* update = child<QPushButton>(*section, "password-update");
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(update->text(), QString::fromUtf8("Updating…"), kPatienceMs);
        QVERIFY(!update->isEnabled());
        // The fields lock along with the button, so what is on screen cannot drift from what was
        // sent.
        QVERIFY(!child<InputField>(*section, "password-new")->isEnabled());
        QVERIFY(m_routes->server().waitForRequests(2, kPatienceMs));
        // Request 0 was the load on the username path; the change is request 1, counted across all
        // routes.
        m_routes->server().release(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*section, "password-done"), kPatienceMs);
        QCOMPARE(update->text(), QStringLiteral("Update password"));
        QVERIFY(update->isEnabled());
        // Success empties all three fields, so no password stays on screen once it has been
        // changed.
        for (const char* name : {"password-current", "password-new", "password-confirm"})
            QCOMPARE(child<InputField>(*section, name)->text(), QString());
        QCOMPARE(child<QLabel>(*section, "password-done")->text(),
                 QStringLiteral("Password updated. Other sessions for this sign-in must sign in again. Your business "
                                "records are kept."));
        shoot(*section, QStringLiteral("account-password-done"));

        // Done stays until the next press; a refusal then shows the service's text and keeps the fields.
        m_routes->answer(kPasswordPath, 403, "{\"error\":\"The current password is not right.\"}");
        type(*section, "password-current", QStringLiteral("not-it-at-all"));
        type(*section, "password-new", QStringLiteral("Ludhiana-wool-2027"));
        type(*section, "password-confirm", QStringLiteral("Ludhiana-wool-2027"));
        // Typing into the emptied fields leaves the done text up; it is the press that takes it
        // away.
        QVERIFY(shown(*section, "password-done"));
        QTest::mouseClick(update, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(*section, "password-error"), QStringLiteral("The current password is not right."),
                                  kPatienceMs);
        QVERIFY(!shown(*section, "password-done"));
        // The error line serves failed loads and refused changes alike, but retry belongs to a
        // failed load; after a refusal the owner corrects the fields and presses update again.
        QVERIFY(!shown(*section, "password-retry"));
        QCOMPARE(child<InputField>(*section, "password-new")->text(), QStringLiteral("Ludhiana-wool-2027"));
        QCOMPARE(child<InputField>(*section, "password-current")->text(), QStringLiteral("not-it-at-all"));
    }

    // The account category of the Settings page, as the owner sees it, at two widths: both
    // sections in one panel; for a sign-in of its own the weak-password line, the field rules
    // failing and the done text.
    void accountCategoryShots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("managed");
        QTest::newRow("own sign-in, 1400") << 1400 << false;
        QTest::newRow("own sign-in, 900") << 900 << false;
        QTest::newRow("managed, 1400") << 1400 << true;
        QTest::newRow("managed, 900") << 900 << true;
    }
    void accountCategoryShots()
    {
        QFETCH(int, width);
        QFETCH(bool, managed);
        // One answer feeds both sections, since each loads from the username path.
        answerUsername(managed ? "{'username':'harish.m','managed':true}" : "{'username':'harish.m','managed':false}");
        m_routes->answer(kPasswordPath, 200, "{}");
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        // Declared before the page and therefore destroyed after it, so the page never outlives
        // the workspace it was built from.
        WorkspaceState workspace(*m_api, jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner',"
                                                     "'workspace':'Kesar Bagh Textiles','workspace_id':'w1'},"
                                                     "'revision':'r1','today':'2026-12-31'}"),
                                 hooks);
        SettingsPage page(sectionContextFor(workspace, kSettingsSection));
        page.resize(width, 1250);
        page.show();
        page.choose(QStringLiteral("account"));
        // Choosing the category may not build its sections at once, so both are waited for before
        // their pointers are taken; the second wait is for their loads.
        QTRY_VERIFY_WITH_TIMEOUT(page.findChild<UsernameSettings*>() && page.findChild<PasswordSettings*>(), kPatienceMs);
        auto* username = page.findChild<UsernameSettings*>();
        auto* password = page.findChild<PasswordSettings*>();
        QTRY_VERIFY_WITH_TIMEOUT(username->state().answer() && password->state().managed(), kPatienceMs);
        // One shared parent, itself directly inside a Panel, is what puts the two sections in a
        // single panel.
        QCOMPARE(username->parentWidget(), password->parentWidget());
        QVERIFY(qobject_cast<Panel*>(username->parentWidget()->parentWidget()));
        // Username above password.
        QVERIFY(username->mapTo(&page, QPoint()).y() < password->mapTo(&page, QPoint()).y());
        const QString tag = QStringLiteral("%1-%2").arg(managed ? "managed" : "own").arg(width);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), kPatienceMs);
        saveShot(page, QStringLiteral("settings-account-") + tag);
        // The pictures below show the rules and the done text for a sign-in of its own, so the
        // managed rows end here.
        if (managed) return;

        // Typing one field breaks all three rules in one press: the current password is empty,
        // "kurta-7" has 7 characters, and the empty confirmation differs from it. The messages are
        // compared without a wait because they are set during the click itself.
        type(*password, "password-new", QStringLiteral("kurta-7"));
        QTest::mouseClick(child<QPushButton>(*password, "password-update"), Qt::LeftButton);
        QCOMPARE(child<InputField>(*password, "password-current")->errorText(), kEnterCurrent);
        QCOMPARE(child<InputField>(*password, "password-new")->errorText(), kLengthRule);
        QCOMPARE(child<InputField>(*password, "password-confirm")->errorText(), kNoMatch);
        QVERIFY(shown(*password, "password-warning"));
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), kPatienceMs);
        saveShot(page, QStringLiteral("settings-account-rules-") + tag);

        type(*password, "password-current", QStringLiteral("Harish-owner-2026"));
        // One character more makes 8, which meets the length rule, so the change goes through
        // although the password is as weak as before.
        type(*password, "password-new", QStringLiteral("kurta-88"));
        type(*password, "password-confirm", QStringLiteral("kurta-88"));
        QTest::mouseClick(child<QPushButton>(*password, "password-update"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(*password, "password-done"), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), kPatienceMs);
        saveShot(page, QStringLiteral("settings-account-done-") + tag);
    }

    // A section closed while its request runs takes no answer.
    void answersAfterCloseAreDropped()
    {
        // The same held answer serves both sections, as both load from this path; they become
        // requests 0 and 1.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"managed\":false}");
        held.held = true;
        (*m_routes)[kUsernamePath] = held;
        // A QPointer turns null when its widget is deleted, so the last check can read it without
        // touching a widget that is gone.
        QPointer<UsernameSettings> username = place<UsernameSettings>();
        QPointer<PasswordSettings> password = place<PasswordSettings>();
        // Both requests must have arrived before the sections go, or the test would close them
        // before anything was in flight.
        QVERIFY(m_routes->server().waitForRequests(2, kPatienceMs));
        delete username.data();
        delete password.data();
        m_routes->server().release(0);
        m_routes->server().release(1);
        // The released answers reach the client in these turns, with their sections already
        // deleted. A load that went on to use its section would do so here, so getting past this
        // line is the real check.
        deliverPosted(10);
        QVERIFY(!username && !password);
    }
};

// Makes the application object that widgets need and runs the private slots as tests. The moc
// output is included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestAccountSettings)
#include "test_account_settings.moc"
