// The workspace storage section on the offscreen platform, against a scripted service that
// answers as both this computer's service and the online one, with the copy and the sync the
// test drives: the review and its check boxes, the copy, automatic online saving in every
// branch, the mode buttons and the storage choice they write, the two-way sync's clients.
// Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/storage_preference.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/still_for_shot.h"
#include "workspace_admin/storage/shared_workspace_section.h"
#include "workspace_admin/storage/shared_workspace_section_state.h"
#include "workspace_admin/storage_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <deque>

namespace {

// One scripted server plays both services. A route made by onlineRoute() belongs to the online one
// and a bare route to this computer's, so "/me" can be answered differently on each side.
const QString kDestination = onlineRoute(QStringLiteral("/workspace-transfer/destination"));
const QString kPreview = QStringLiteral("/workspace-transfer/preview");
const QString kLink = QStringLiteral("/workspace-transfer/link");
const QString kCopyStep = onlineRoute(QStringLiteral("/copy-step"));

// "w-local" and "f-1" are the pair that a finished online copy must name to be recognised as this
// one. The size is shown in units of 1024 * 1024: 5347737 bytes are 5.1 MB.
const char* const kLocalPreview =
    "{'total':1250,'fingerprint':'f-1','workspaceId':'w-local','counts':{'article':400},'bytes':5347737,"
    "'selection':{'photos':true,'crm':true}}";

// Reads the choice from disk, so the tests check what was written and not what a client remembers.
// Without a readable file it gives a JSON null, which differs from every expected object.
Json storedChoice()
{
    QFile file(StoragePreference().path());
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return Json::parse(file.readAll().toStdString());
}

// Looks a widget up by object name and type at any depth. The callers use the pointer straight
// away, so the name and T must match what the section creates.
template <typename T>
T* child(QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// A copy that reports progress and then waits on a request the test may hold.
QCoro::Task<void> scriptedCopy(SalesApi& online, TransferProgress progress, int* runs)
{
    // The count goes up before anything can fail, so it tells that a copy was started, not that it
    // succeeded. The pointer leads to a member of the test object, which outlives the coroutine.
    ++*runs;
    progress(QStringLiteral("Saved 1000 of 1250 records · 4.1 / 5.1 MB · remaining under a minute"));
    // This request gives the test a handle on the copy: holding the answer keeps the copy running,
    // and an error answer makes the await throw, which the section receives as a failed copy.
    co_await online.call(QStringLiteral("/copy-step"), QStringLiteral("POST"), Json::object());
}

// What the sync dialog answers in place of the owner.
QCoro::Task<bool> dialogOutcome(QString outcome)
{
    // Inside a coroutine the exception is kept in the task and comes out where the task is
    // awaited, not at the call. That is how a dialog that fails would reach the section.
    if (outcome == QLatin1String("failed")) throw ApiException(QStringLiteral("The local service did not start."), 0);
    // "completed" gives true; "closed" gives false, which is an end without a sync and not an
    // error.
    co_return outcome == QLatin1String("completed");
}

}  // namespace

// Each test scripts the answers it needs, builds a section with show(), works its widgets or its
// state, and waits until it is no longer busy. The results are read from the state, the requests
// the server received, the stored choice and the counters m_done and m_copies. The server, the
// client and the window come from the fixture.
class TestSharedWorkspaceSection : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        forgetProjectRoot();
        applyTheme(*qApp);
    }

    void init()
    {
        // A test leaves either a file or an empty folder at this path. remove() clears the first
        // and rmdir() the second, and the call that does not apply has no effect.
        QFile::remove(StoragePreference().path());
        QDir().rmdir(StoragePreference().path());
        openDialogWindow(QSize(1400, 900));
        SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
        m_answers.clear();
        // The handler looks its answer up when a request arrives, so a test can still change the
        // script after the section is shown.
        m_routes->server().setHandler([this](const ReceivedRequest& request) { return answerFor(request); });
        Json health = jsonLiteral("{'product':'Nabru Radod ER','storage':'shared'}");
        // The address is filled in here because the server's origin is known only at run time.
        health["publicBaseUrl"] = us(m_routes->server().onlineOrigin());
        answer(onlineRoute(QStringLiteral("/health")), ScriptedAnswer::json(200, jsonBody(health)));
        // The cookie is the online session. The section's client has to take it over on a switch,
        // without the attributes after the semicolon.
        answer(onlineRoute(QStringLiteral("/auth/corvelo")),
               ScriptedAnswer::json(200, "{\"ok\":true}").header("Set-Cookie", "nabru_session=online-1; HttpOnly; Path=/"));
        // The defaults describe the plain case: an empty online business, a local preview, and the
        // same owner on both sides. A test replaces just the answers it is about.
        answer(kDestination, "{'empty':true,'workspaceId':'w-online'}");
        answer(kPreview, kLocalPreview);
        answer(kCopyStep, "{}");
        // The address differs from the online one in its capitals on purpose: the owner check has
        // to ignore case, or every connection with these defaults would be refused.
        answer(QStringLiteral("/me"), "{'role':'owner','email':'Harish@KesarBagh.in'}");
        answer(onlineRoute(QStringLiteral("/me")), "{'role':'owner','email':'harish@kesarbagh.in','workspace_id':'w-online'}");
        answer(kLink, "{}");
        m_done = 0;
        m_copies = 0;
        m_syncs = FakeSyncs();
        m_section.reset();
    }

    void cleanup()
    {
        // The section goes before the window and the client it refers to. m_section is also a
        // child of the window, and a window that is destroyed deletes its children, so the
        // unique_ptr has to let go first.
        m_section.reset();
        closeDialogWindow();
    }

    // Either part missing is enough to refuse. Blanks count as no email address.
    void localSwitchWithoutTheAccountOnlyAsksForIt_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("blank identity") << "   " << "correct horse 42";
        QTest::newRow("no password") << "harish@kesarbagh.in" << "";
    }

    void localSwitchWithoutTheAccountOnlyAsksForIt()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        auto& section = show(false);
        QVERIFY(!child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->isChecked());
        fill(section, email, password);
        // The click ticks the box before the section decides. The check below makes sure that the
        // refusal unticks it again, so that the box does not promise something that is off.
        child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->click();
        QCOMPARE(section.state().error(),
                 std::optional<QString>(QStringLiteral("Enter your Corvelo email or username and password below, then "
                                                       "enable automatic online saving.")));
        QVERIFY(!child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->isChecked());
        // Posted work is run first, so that a request started a moment later would still be
        // counted.
        deliverPosted();
        QCOMPARE(m_routes->server().count(), 0);
    }

    void reviewSendsTheBoxesAndABoxChangeDropsThePreview()
    {
        auto& section = show(false);
        fill(section, QStringLiteral(" harish@kesarbagh.in "), QStringLiteral("correct horse 42"));
        child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.state().preview().has_value(), kPatienceMs);
        QVERIFY(!section.state().busy());
        // The address was typed with blanks around it and must arrive trimmed.
        QCOMPARE(bodyOf(m_routes->sentTo(onlineRoute(QStringLiteral("/auth/corvelo"))).first()),
                 jsonLiteral("{'email':'harish@kesarbagh.in','password':'correct horse 42'}"));
        QCOMPARE(bodyOf(m_routes->sentTo(kPreview).first()), jsonLiteral("{'photos':true,'crm':true}"));
        // A sign-in that succeeded clears the password, which is why the second review below has
        // to fill the fields again.
        QVERIFY(child<InputField>(section, QStringLiteral("workspace-storage-password"))->text().isEmpty());
        QVERIFY(child<QWidget>(section, QStringLiteral("workspace-storage-approval"))->isVisible());
        // 5347737 / 1048576 = 5.1, rounded to one decimal.
        QCOMPARE(child<QLabel>(section, QStringLiteral("workspace-storage-size"))->text(), QStringLiteral("1250 records · 5.1 MB"));
        shoot(section, QStringLiteral("local-preview"));

        // The preview describes what was chosen when it was made. Once a box changes, it no longer
        // fits, so it goes, and the approval with it: nobody can approve a copy of another
        // selection.
        child<QCheckBox>(section, QStringLiteral("workspace-storage-photos"))->click();
        QVERIFY(!section.state().preview());
        QVERIFY(!child<QWidget>(section, QStringLiteral("workspace-storage-approval"))->isVisible());
        fill(section, QStringLiteral("harish@kesarbagh.in"), QStringLiteral("correct horse 42"));
        child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.state().preview().has_value(), kPatienceMs);
        // The request of the first review is still recorded, so the new selection is in the last
        // one.
        QCOMPARE(bodyOf(m_routes->sentTo(kPreview).last()), jsonLiteral("{'photos':false,'crm':true}"));
        child<QCheckBox>(section, QStringLiteral("workspace-storage-customers"))->click();
        QVERIFY(!section.state().preview());
    }

    // A finished copy counts as this one when both its workspace and its fingerprint match the
    // local preview, "w-local" and "f-1". The second and third rows change one of the two each,
    // and either difference leads to the merge.
    void reviewAgainstAnOnlineBusinessThatHoldsRecords_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QString>("shown");
        QTest::newRow("this verified copy") << "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-1'}}"
                                            << true << "Your copy was already verified and saved online. No upload is needed.";
        QTest::newRow("another fingerprint") << "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-0'}}"
                                             << false << "Online records already exist. Use the reviewed merge to combine local changes.";
        QTest::newRow("another workspace") << "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-9','fingerprint':'f-1'}}"
                                           << false << "Online records already exist. Use the reviewed merge to combine local changes.";
        QTest::newRow("no copy at all") << "{'empty':false}" << false
                                        << "Online records already exist. Use the reviewed merge to combine local changes.";
    }

    void reviewAgainstAnOnlineBusinessThatHoldsRecords()
    {
        QFETCH(QString, destination);
        QFETCH(bool, copied);
        QFETCH(QString, shown);
        answer(kDestination, destination.toUtf8().constData());
        auto& section = show(false);
        fill(section, QStringLiteral("harish@kesarbagh.in"), QStringLiteral("correct horse 42"));
        child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy(), kPatienceMs);
        QVERIFY(!section.state().preview());
        QCOMPARE(section.state().copied(), copied);
        // The good outcome is a status and the other one an error, so the text is looked for in a
        // different place for each.
        QCOMPARE(copied ? section.state().status() : section.state().error().value_or(QString()), shown);
        QCOMPARE(child<QWidget>(section, QStringLiteral("workspace-storage-copied"))->isVisible(), copied);
        QCOMPARE(child<QWidget>(section, QStringLiteral("workspace-storage-review"))->isVisible(), !copied);
        // Records that are already online must not start a copy, whether they are this one or not.
        QCOMPARE(m_copies, 0);
        if (copied) shoot(section, QStringLiteral("local-copied"));
    }

    void refusedSignInKeepsThePassword()
    {
        answer(onlineRoute(QStringLiteral("/auth/corvelo")), ScriptedAnswer::json(401, "{\"error\":\"Incorrect email or password.\"}"));
        auto& section = show(false);
        fill(section, QStringLiteral("harish@kesarbagh.in"), QStringLiteral("wrong one"));
        child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.state().error().has_value(), kPatienceMs);
        QCOMPARE(*section.state().error(), QStringLiteral("Incorrect email or password."));
        // A refused password stays in the field to be corrected, in contrast to an accepted one,
        // which is cleared.
        QCOMPARE(child<InputField>(section, QStringLiteral("workspace-storage-password"))->text(), QStringLiteral("wrong one"));
        QVERIFY(child<QLabel>(section, QStringLiteral("workspace-storage-error"))->isVisible());
        // The sign-in comes first in the review; after a refusal nothing more is asked of the
        // online business.
        QCOMPARE(m_routes->countOf(kDestination), 0);
        shoot(section, QStringLiteral("local-error"));
    }

    void copyShowsItsProgressAndKeepsThePreviewOnFailure()
    {
        auto& section = show(false);
        reviewed(section);
        // A held answer stays with the server until release(). It has to be marked before the
        // click, and it keeps the section busy for as long as the checks below need.
        m_answers[kCopyStep].front().held = true;
        child<QPushButton>(section, QStringLiteral("workspace-storage-approve"))->click();
        // Once the request has arrived, the copy has already reported its progress, since
        // scriptedCopy() does that first. The status can then be read without a race.
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, kCopyStep) >= 0, kPatienceMs);
        QVERIFY(section.state().busy());
        // While the copy runs, neither a second approval nor a new review nor the automatic switch
        // may start.
        QVERIFY(!child<QPushButton>(section, QStringLiteral("workspace-storage-approve"))->isEnabled());
        QVERIFY(!child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->isEnabled());
        QVERIFY(!child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->isEnabled());
        QVERIFY(child<QWidget>(section, QStringLiteral("workspace-storage-busy"))->isVisible());
        QVERIFY(section.state().status().startsWith(QStringLiteral("Saved 1000 of 1250 records")));
        shoot(section, QStringLiteral("local-busy"));
        m_routes->server().release(requestIndex(*m_routes, kCopyStep));
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy(), kPatienceMs);
        QVERIFY(section.state().copied());
        QCOMPARE(section.state().status(), QStringLiteral("Copy verified and saved. Your local originals are kept."));
        QCOMPARE(child<QLabel>(section, QStringLiteral("workspace-storage-copied-status"))->text(), section.state().status());

        // A failed copy keeps the preview for another approval.
        m_section.reset();
        // The reset above destroyed the widget behind `section`, so the second half works on a new
        // one, `again`. This answer replaces the held one.
        answer(kCopyStep, ScriptedAnswer::json(500, "{\"error\":\"The initial upload stopped before all records arrived. "
                                                   "Local originals are safe.\"}"));
        auto& again = show(false);
        reviewed(again);
        child<QPushButton>(again, QStringLiteral("workspace-storage-approve"))->click();
        // Both conditions are waited for, because a section that has not begun its work is not
        // busy either.
        QTRY_VERIFY_WITH_TIMEOUT(!again.state().busy() && again.state().error(), kPatienceMs);
        QVERIFY(again.state().error()->startsWith(QStringLiteral("The initial upload stopped")));
        QVERIFY(again.state().preview().has_value());
        QVERIFY(!again.state().copied());
        QVERIFY(child<QPushButton>(again, QStringLiteral("workspace-storage-approve"))->isEnabled());
    }

    // Each button writes the mode it switches to and sets automatic to false: a switch by hand
    // does not turn on automatic saving.
    void modeButtonsWriteTheChoice_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("stored");
        QTest::newRow("use shared") << false << "{'mode':'shared','automatic':false}";
        QTest::newRow("return to local") << true << "{'mode':'local','automatic':false}";
    }

    void modeButtonsWriteTheChoice()
    {
        QFETCH(bool, online);
        QFETCH(QString, stored);
        auto& section = show(online);
        // The button for the shared mode appears after a copy is known to be online. The answer
        // below names the local workspace and fingerprint, so the review ends in that state
        // without an upload. The online section needs no such step.
        if (!online) {
            answer(kDestination, "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-1'}}");
            reviewed(section, false);
        }
        QPushButton* button = child<QPushButton>(section, online ? QStringLiteral("workspace-storage-use-local")
                                                                 : QStringLiteral("workspace-storage-use-shared"));
        QVERIFY(button->isVisible() && button->isEnabled());
        button->click();
        // The callback given to the section is the last sign of a finished switch, so the file and
        // the client are read after it.
        QTRY_COMPARE_WITH_TIMEOUT(m_done, 1, kPatienceMs);
        QCOMPARE(storedChoice(), jsonLiteral(qPrintable(stored)));
        QVERIFY(!section.state().error());
        if (!online) {
            // The section's client took over the online session.
            QCOMPARE(m_api->address(), m_routes->server().onlineOrigin());
            QCOMPARE(m_api->sessionCookie(), std::optional<QString>(QStringLiteral("nabru_session=online-1")));
            QVERIFY(!m_api->automaticSaving());
        }
    }

    // An empty text means that some error is expected without comparing its words, as they come
    // from the system.
    void modeButtonFailuresShowAndCallNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unwritable storage file") << "file" << "";
        QTest::newRow("online client without a session") << "session" << "Sign in to the online workspace first.";
    }

    void modeButtonFailuresShowAndCallNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, shown);
        if (fault == QLatin1String("session"))
            answer(onlineRoute(QStringLiteral("/auth/corvelo")), "{'ok':true}");
        answer(kDestination, "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-1'}}");
        auto& section = show(false);
        reviewed(section, false);
        // A folder at the path of the file makes it impossible to write there, without touching
        // permissions. It is made after the review, so the switch is the step that fails.
        if (fault == QLatin1String("file")) QVERIFY(QDir().mkpath(StoragePreference().path()));
        child<QPushButton>(section, QStringLiteral("workspace-storage-use-shared"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.state().error().has_value() && !section.state().busy(), kPatienceMs);
        if (!shown.isEmpty()) QCOMPARE(*section.state().error(), shown);
        QVERIFY(child<QLabel>(section, QStringLiteral("workspace-storage-error"))->isVisible());
        // The callback must not run, since the caller would take it for a finished switch. The
        // button stays enabled for another attempt.
        QCOMPARE(m_done, 0);
        QVERIFY(child<QPushButton>(section, QStringLiteral("workspace-storage-use-shared"))->isEnabled());
    }

    void modeButtonsWaitWhileAConnectionRuns()
    {
        answer(kDestination, "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-1'}}");
        auto& section = show(false);
        reviewed(section, false);
        QPushButton* use = child<QPushButton>(section, QStringLiteral("workspace-storage-use-shared"));
        // The connection asks this computer's service who is signed in. Holding that answer stops
        // it halfway, with the section busy.
        m_answers[QStringLiteral("/me")].front().held = true;
        // The review before it cleared the password, so the account has to be given again, or the
        // switch would just ask for it.
        section.state().setEmail(QStringLiteral("harish@kesarbagh.in"));
        section.state().setPassword(QStringLiteral("correct horse 42"));
        child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, QStringLiteral("/me")) >= 0, kPatienceMs);
        QVERIFY(section.state().busy());
        QVERIFY(!use->isEnabled());
        // click() does nothing on a disabled button, so this covers the widget. The direct call on
        // the next line goes past the button and proves that the state refuses by itself.
        use->click();
        section.state().changeMode(true);
        deliverPosted();
        QCOMPARE(m_done, 0);
        // An absent file shows that neither attempt got as far as writing the choice.
        QVERIFY(!QFile::exists(StoragePreference().path()));
        m_routes->server().release(requestIndex(*m_routes, QStringLiteral("/me")));
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy(), kPatienceMs);
        QVERIFY(use->isEnabled());
    }

    // "second" is what the online business answers when it is asked again; the first answer is
    // empty in every row. An empty "failure" means that the connection must succeed.
    void automaticConnection_data()
    {
        QTest::addColumn<QString>("localMe");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("copies");
        const QString owner = QStringLiteral("{'role':'owner','email':'Harish@KesarBagh.in'}");
        const QString empty = QStringLiteral("{'empty':true,'workspaceId':'w-online'}");
        // No link is stored and the business is still empty, so the local records are copied once.
        QTest::newRow("empty and never linked: copied") << owner << empty << "{}" << "" << 1;
        // The business was empty at first and holds records when asked again. The stored link
        // names "w-old" and not "w-online", so these are not known to be ours, and nothing may be
        // copied over them.
        QTest::newRow("filled meanwhile by another workspace") << owner << "{'empty':false,'workspaceId':'w-online'}"
                                                               << "{'workspaceId':'w-old','fingerprint':'f-1'}"
                                                               << "The online business already contains records. Open it from "
                                                                  "the welcome screen; local copies cannot overwrite it."
                                                               << 0;
        // The stored link names the same online workspace, so the records are the earlier copy.
        // The link is written again and no second copy is made.
        QTest::newRow("the linked workspace: linked again") << owner << "{'empty':false,'workspaceId':'w-online'}"
                                                            << "{'workspaceId':'w-online','fingerprint':'f-1'}" << "" << 0;
        // The link is for this workspace, but its fingerprint "f-0" differs from the local "f-1".
        // An empty business that should hold something else is not filled without a review.
        QTest::newRow("linked and empty with other content") << owner << empty << "{'workspaceId':'w-online','fingerprint':'f-0'}"
                                                             << "The online workspace is empty and differs from its saved copy. "
                                                                "Review the connection before restoring local data."
                                                             << 0;
        // The address matches and the role does not; the next row turns that round. Both have to
        // be right.
        QTest::newRow("a teammate on this computer") << "{'role':'sales','email':'harish@kesarbagh.in'}" << empty << "{}"
                                                     << "Use the same workspace owner’s Corvelo account." << 0;
        QTest::newRow("another owner") << "{'role':'owner','email':'asha@kesarbagh.in'}" << empty << "{}"
                                       << "Use the same workspace owner’s Corvelo account." << 0;
    }

    void automaticConnection()
    {
        QFETCH(QString, localMe);
        QFETCH(QString, second);
        QFETCH(QString, link);
        QFETCH(QString, failure);
        QFETCH(int, copies);
        answer(QStringLiteral("/me"), localMe.toUtf8().constData());
        answer(kDestination, "{'empty':true,'workspaceId':'w-online'}");
        // Queued behind the first answer: the first request finds the business empty, and each
        // later one gets this.
        then(kDestination, second.toUtf8().constData());
        answer(kLink, link.toUtf8().constData());
        auto& section = show(false);
        section.state().setEmail(QStringLiteral("harish@kesarbagh.in"));
        section.state().setPassword(QStringLiteral("correct horse 42"));
        // The state is called directly, so the rows test the connection without the check box in
        // between. The section has to be busy as soon as the call returns.
        section.state().automatic(true);
        QVERIFY(section.state().busy());
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy(), kPatienceMs);
        QCOMPARE(m_copies, copies);
        // Both identities are read before the owner rule decides.
        QCOMPARE(m_routes->countOf(QStringLiteral("/me")), 1);
        QCOMPARE(m_routes->countOf(onlineRoute(QStringLiteral("/me"))), 1);
        const auto puts = m_routes->sentTo(kLink);
        // Reading and writing the link share one route, so the method decides whether it was
        // saved.
        const bool linked = std::any_of(puts.begin(), puts.end(), [](const ReceivedRequest& r) { return r.method == "PUT"; });
        if (failure.isEmpty()) {
            QVERIFY(!section.state().error());
            QCOMPARE(m_done, 1);
            QCOMPARE(storedChoice(), jsonLiteral("{'mode':'shared','automatic':true}"));
            QVERIFY(linked);
            // The link is saved with the online workspace id and the local fingerprint, the pair
            // that the next connection compares.
            QCOMPARE(bodyOf(puts.last()), jsonLiteral("{'workspaceId':'w-online','fingerprint':'f-1','automatic':true}"));
            QCOMPARE(bodyOf(m_routes->sentTo(kPreview).first()), jsonLiteral("{'photos':true,'crm':true}"));
            QCOMPARE(m_api->address(), m_routes->server().onlineOrigin());
            QVERIFY(m_api->automaticSaving());
        } else {
            QCOMPARE(section.state().error(), std::optional<QString>(failure));
            QCOMPARE(m_done, 0);
            // A refused connection leaves no trace: no link, no stored choice, and the client
            // still points to this computer.
            QVERIFY(!linked);
            QVERIFY(!QFile::exists(StoragePreference().path()));
            QCOMPARE(m_api->address(), m_routes->server().origin());
        }
    }

    void automaticConnectionToAFilledBusinessSyncs_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("synced") << false;
        QTest::newRow("paused in the review") << true;
    }

    void automaticConnectionToAFilledBusinessSyncs()
    {
        QFETCH(bool, paused);
        // The business holds records from the very first answer, and the default link is empty.
        // This is the branch that combines both sides by a sync instead of a copy.
        answer(kDestination, "{'empty':false,'workspaceId':'w-online'}");
        answer(onlineRoute(QStringLiteral("/sync-step")), "{}");
        // The fake sync is given one conflict, a city that differs between the two sides, so that
        // the review opens and waits for a decision.
        if (paused)
            m_syncs.prepare = [](FakeSync& sync) {
                sync.review = jsonLiteral("{'reviews':[{'kind':'customer','id':'c1','name':'Anand Stores','fields':["
                                          "{'field':'city','conflict':true,'online':'Surat','local':'Vapi'}]}]}");
            };
        auto& section = show(false);
        section.state().setEmail(QStringLiteral("harish@kesarbagh.in"));
        section.state().setPassword(QStringLiteral("correct horse 42"));
        section.state().automatic(true);
        if (paused) {
            // The connection cannot end while the review waits, so this has to come before the
            // wait for the busy state to clear.
            WorkspaceConflictReviewOpen();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy(), kPatienceMs);
        QCOMPARE(m_syncs.made.size(), std::size_t(1));
        // In a local section the section's own client is the local side of the sync; no second one
        // is made for it.
        QCOMPARE(m_syncs.made[0]->local, m_api.get());
        QCOMPARE(m_copies, 0);
        QVERIFY(!section.state().error());
        if (paused) {
            QCOMPARE(section.state().status(), QStringLiteral("Sync paused. Completed saves are kept online; unfinished "
                                                              "changes stay available locally."));
            // A paused sync is no failure, so there is a status and no error. It is no finished
            // switch either, so the callback stays silent.
            QCOMPARE(m_done, 0);
            QVERIFY(child<QLabel>(section, QStringLiteral("workspace-storage-outcome"))->isVisible());
        } else {
            QCOMPARE(m_done, 1);
            QCOMPARE(storedChoice(), jsonLiteral("{'mode':'shared','automatic':true}"));
        }
    }

    void onlineSwitchWritesOnlyAutomatic_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("after");
        // Without a stored choice, a section that is online writes the shared mode next to the
        // flag.
        QTest::newRow("no file yet, off") << "" << false << "{'mode':'shared','automatic':false}";
        QTest::newRow("shared, off") << "{'mode':'shared','automatic':true}" << false << "{'mode':'shared','automatic':false}";
        // The stored mode is kept even though the section is online: the switch changes the flag
        // and nothing else.
        QTest::newRow("local kept, on") << "{'mode':'local','automatic':false}" << true << "{'mode':'local','automatic':true}";
    }

    void onlineSwitchWritesOnlyAutomatic()
    {
        QFETCH(QString, before);
        QFETCH(bool, on);
        QFETCH(QString, after);
        if (!before.isEmpty()) StoragePreference().write(jsonLiteral(qPrintable(before)));
        // The client starts with the opposite value, so that one click on the box leads to the
        // value of the row.
        m_api->setAutomaticSaving(!on);
        auto& section = show(true);
        auto* box = child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"));
        QCOMPARE(box->isChecked(), !on);
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_api->automaticSaving(), on, kPatienceMs);
        QCOMPARE(storedChoice(), jsonLiteral(qPrintable(after)));
        QCOMPARE(box->isChecked(), on);
        // Changing the flag is a local matter here: the section is not reopened and no request
        // goes out.
        QCOMPARE(m_done, 0);
        QCOMPARE(m_routes->server().count(), 0);
    }

    void onlineSwitchShowsAnUnwritableChoice()
    {
        // As above, a folder in place of the file makes the write fail.
        QVERIFY(QDir().mkpath(StoragePreference().path()));
        m_api->setAutomaticSaving(true);
        auto& section = show(true);
        child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(section.state().error().has_value(), kPatienceMs);
        // After a failed write, the client and the box both keep the old value, so that what is
        // shown still agrees with what is in force.
        QVERIFY(m_api->automaticSaving());
        QVERIFY(child<QCheckBox>(section, QStringLiteral("workspace-storage-automatic"))->isChecked());
    }

    // The flag the dialog receives says whether the owner must first sign in on this computer,
    // which is the case for the online section.
    void syncBothWaysPicksTheLocalSide_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("online section, completed") << true << "completed";
        QTest::newRow("online section, dialog failed") << true << "failed";
        QTest::newRow("local section, completed") << false << "completed";
        QTest::newRow("local section, closed without a sync") << false << "closed";
    }

    void syncBothWaysPicksTheLocalSide()
    {
        QFETCH(bool, online);
        QFETCH(QString, outcome);
        auto& section = show(online);
        std::shared_ptr<SalesApi> given;
        bool signInLocally = false;
        // Stands in for the sync dialog. `given` keeps a share of the client, so it can still be
        // examined after the section has let go of it.
        section.state().merge = [&given, &signInLocally, outcome](std::shared_ptr<SalesApi> local, bool flag) {
            given = local;
            signInLocally = flag;
            return dialogOutcome(outcome);
        };
        // The spy has to listen before the click, or an early signal would be missed.
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        child<QPushButton>(section, QStringLiteral("workspace-storage-sync"))->click();
        // The client is set when the dialog is asked for; the posted work on the next line then
        // lets the section deal with the outcome.
        QTRY_VERIFY_WITH_TIMEOUT(given != nullptr, kPatienceMs);
        deliverPosted();
        QCOMPARE(signInLocally, online);
        if (online) {
            // The section's client talks to the online service, so a separate one is made for the
            // local side. It is closed afterwards, also when the dialog failed.
            QVERIFY(given.get() != m_api.get());
            QCOMPARE(given->address(), QString::fromLatin1(kDefaultLocalAddress));
            QTRY_VERIFY_WITH_TIMEOUT(given->closed(), kPatienceMs);
        } else {
            // The local section lends its own client. It must stay open, since the section goes on
            // using it.
            QCOMPARE(given.get(), m_api.get());
            QVERIFY(!m_api->closed());
        }
        const bool completed = outcome == QLatin1String("completed");
        // The rest of the application is told to reload once, and only if the sync was completed.
        QCOMPARE(changes.count(), completed ? 1 : 0);
        QCOMPARE(section.state().status(), completed ? QStringLiteral("Sync complete. Local and online additions and reviewed "
                                                                      "changes are saved. Deletions were not copied.")
                                                     : QString());
        // This holds for the failed dialog too: its exception neither shows as an error here nor
        // leaves the section busy.
        QVERIFY(!section.state().error());
        QVERIFY(!section.state().busy());
        QCOMPARE(m_done, 0);
        if (online && completed) shoot(section, QStringLiteral("online-synced"));
    }

    void shots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        // Six states at two widths give twelve rows, with names such as "local-busy-900".
        for (const int width : {1400, 900})
            for (const char* name : {"local", "local-preview", "local-busy", "local-error", "local-copied", "online"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(name).arg(width))) << QString::fromLatin1(name) << width;
    }

    void shots()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        // Comes before show(), which takes the size of the section from the window.
        m_window->resize(width, 900);
        if (name == QLatin1String("local-copied"))
            answer(kDestination, "{'empty':false,'completedCopy':{'sourceWorkspaceId':'w-local','fingerprint':'f-1'}}");
        if (name == QLatin1String("local-error"))
            answer(onlineRoute(QStringLiteral("/auth/corvelo")), ScriptedAnswer::json(401, "{\"error\":\"Incorrect email or password.\"}"));
        auto& section = show(name == QLatin1String("online"));
        if (name == QLatin1String("local-preview") || name == QLatin1String("local-copied") || name == QLatin1String("local-busy"))
            reviewed(section, name != QLatin1String("local-copied"));
        if (name == QLatin1String("local-error")) {
            fill(section, QStringLiteral("harish@kesarbagh.in"), QStringLiteral("wrong one"));
            child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(section.state().error().has_value(), kPatienceMs);
        }
        if (name == QLatin1String("local-busy")) {
            // The answer is not released in this test: the picture shows the waiting state, and
            // cleanup() takes the section down with the copy still pending.
            m_answers[kCopyStep].front().held = true;
            child<QPushButton>(section, QStringLiteral("workspace-storage-approve"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, kCopyStep) >= 0, kPatienceMs);
        }
        if (name == QLatin1String("local")) fill(section, QStringLiteral("harish@kesarbagh.in"), QString());
        shoot(section, name, width);
    }

private:
    // Builds a section in a padded host widget and replaces the copy and the sync before anything
    // can be clicked. For the online kind, the client's address is changed first, so the section
    // is online from the start. The reference is valid until m_section is reset.
    SharedWorkspaceSection& show(bool online)
    {
        if (online) m_api->setAddress(m_routes->server().onlineOrigin());
        m_section = std::make_unique<QWidget>(m_window.get());
        auto* column = new QVBoxLayout(m_section.get());
        column->setContentsMargins(Space::xxl, Space::xxl, Space::xxl, Space::xxl);
        auto* section = new SharedWorkspaceSection(*m_api, [this] { ++m_done; }, m_section.get());
        section->state().transfers.copy = [this](SalesApi&, SalesApi& online, Json, TransferProgress progress) {
            return scriptedCopy(online, std::move(progress), &m_copies);
        };
        section->state().transfers.sync = m_syncs.maker();
        column->addWidget(section);
        column->addStretch(1);
        // The host is a child of the window without a layout that would size it, so it is given
        // the window's size by hand.
        m_section->setGeometry(QRect(QPoint(), m_window->size()));
        m_section->show();
        return *section;
    }

    static void fill(SharedWorkspaceSection& section, const QString& email, const QString& password)
    {
        child<InputField>(section, QStringLiteral("workspace-storage-email"))->setText(email);
        child<InputField>(section, QStringLiteral("workspace-storage-password"))->setText(password);
    }

    // Signs in and reviews the copy; with `preview` the answer must leave the approval shown.
    void reviewed(SharedWorkspaceSection& section, bool preview = true)
    {
        fill(section, QStringLiteral("harish@kesarbagh.in"), QStringLiteral("correct horse 42"));
        child<QPushButton>(section, QStringLiteral("workspace-storage-inspect"))->click();
        // With `preview` false, the same steps must end in the copied state, which needs a
        // destination answer that names this copy. On a timeout the macro returns from this
        // helper, not from the test that called it.
        QTRY_VERIFY_WITH_TIMEOUT(!section.state().busy() && (preview ? section.state().preview().has_value()
                                                                     : section.state().copied()),
                                 kPatienceMs);
    }

    void shoot(SharedWorkspaceSection& section, const QString& name, int width = 1400)
    {
        // Waits until the widget has stopped changing, so that two runs give the same picture. The
        // width goes into the file name alone; resizing is left to the caller.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_section), kPatienceMs);
        deliverPosted();
        saveShot(*m_section, QStringLiteral("workspace-storage-%1-%2").arg(name).arg(width));
        Q_UNUSED(section);
    }

    // The review is a window of its own, so it is looked for among the top-level widgets by name.
    // The event loop has to turn meanwhile, because the connection reaches it through several
    // requests.
    static void WorkspaceConflictReviewOpen()
    {
        QWidget* review = nullptr;
        QVERIFY(spinUntil([&review] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("conflict-review") && top->isVisible()) review = top;
            return review != nullptr;
        }, kPatienceMs));
        auto* pause = review->findChild<QPushButton*>(QStringLiteral("conflict-review-pause"));
        pause->click();
    }

    // Short form for the common case: a literal sent with status 200.
    void answer(const QString& route, const char* literal) { answer(route, ScriptedAnswer::json(200, jsonBody(jsonLiteral(literal)))); }
    // Replaces everything scripted for the route, including answers that were queued or held.
    void answer(const QString& route, ScriptedAnswer scripted) { m_answers[route] = {std::move(scripted)}; }
    // Adds an answer that the route gives after the ones before it.
    void then(const QString& route, const char* literal)
    {
        m_answers[route].push_back(ScriptedAnswer::json(200, jsonBody(jsonLiteral(literal))));
    }

    // Answers are used up in order, but the last one stays and is repeated. With an empty and then
    // a filled destination, the first request gets the empty one and all later ones the filled
    // one. A route without a script gets a 404, so an unexpected request shows as an error.
    ScriptedAnswer answerFor(const ReceivedRequest& request)
    {
        auto found = m_answers.find(ScriptedRoutes::routeOf(request));
        if (found == m_answers.end() || found->second.empty()) return ScriptedAnswer::json(404, "{\"error\":\"Not found\"}");
        // A copy, because the entry may be removed on the next line.
        ScriptedAnswer next = found->second.front();
        if (found->second.size() > 1) found->second.pop_front();
        return next;
    }

    TemporaryDataRoot m_root;
    std::map<QString, std::deque<ScriptedAnswer>> m_answers;
    std::unique_ptr<QWidget> m_section;
    FakeSyncs m_syncs;
    int m_done = 0;
    int m_copies = 0;
};

// Widgets are shown and drawn here, so the test needs the full application object.
QTEST_MAIN(TestSharedWorkspaceSection)
#include "test_shared_workspace_section.moc"
