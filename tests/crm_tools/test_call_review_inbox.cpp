// The call review inbox over a scripted service: the link check, live call links and their
// invitation, titles and subtitles, paging, the notices, one load at a time, the periodic load
// only while the inbox is on top, and the reloads after a draft and after the upload dialog.
#include "api/desktop_links.h"
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "crm_tools/call_review/call_review_inbox.h"
#include "crm_tools/call_review/call_review_inbox_state.h"
#include "crm_tools/call_review/call_upload.h"
#include "kit/kit_dialog.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Covers the inbox at three levels: static helpers on plain values, CallReviewInboxState over
// scripted routes with fake dialogs, and the CallReviewInbox page and invitation dialog in a
// window. State tests script an answer, settle a coroutine, then read the state, the request count
// and the last target. Scripting a route again changes what the next load sees. The online address
// is shared by the whole process and is set once before the tests, because the link check needs
// it.
constexpr auto kOnline = "https://calls.example.in/nabru";
// Exactly as long as the link check demands, and it contains both _ and -, so the good row covers
// the two signs that are allowed beside letters and digits.
const QString kSecret = QStringLiteral("AbQdVlYoVxMqQtHmIpZxTzMgUk2444174955_-XiMjS");  // 43

// Builds the accepted form of a link under kOnline. The secret stands after the #, and a URL's
// fragment is not sent to the server in a request.
QString goodLink(const QString& secret = kSecret)
{
    return QStringLiteral("https://calls.example.in/nabru/api/call-link/#") + secret;
}

}  // namespace

// Keeps what the fake dialogs were given and what they should answer. The same object serves all
// rows, so cleanup() sets these fields back.
class TestCallReviewInbox : public DialogFixture
{
    Q_OBJECT

    QStringList m_messages;
    // The host link, then the guest link. It stays empty as long as no invitation was opened.
    QStringList m_invited;
    // What the fake topmost check answers. It is read anew at each call, so a test can change it
    // while a state is in use.
    bool m_top = true;
    int m_drafts = 0;
    int m_uploads = 0;

    // Each fake finishes at once and leaves a trace in a member. They hold this object's address,
    // so a state built with them must not outlive it.
    CallReviewInboxDialogs dialogs()
    {
        CallReviewInboxDialogs dialogs;
        dialogs.openDraft = [this](Json) -> QCoro::Task<void> {
            ++m_drafts;
            co_return;
        };
        dialogs.upload = [this]() -> QCoro::Task<void> {
            ++m_uploads;
            co_return;
        };
        dialogs.invitation = [this](QString host, QString guest) -> QCoro::Task<void> {
            m_invited = {host, guest};
            co_return;
        };
        dialogs.message = [this](const QString& text) { m_messages << text; };
        dialogs.topmost = [this] { return m_top; };
        return dialogs;
    }

    // Sets the answer for later loads of the list; a state that has already loaded keeps its rows
    // until it loads again.
    void answerPage(const char* answer) { m_routes->answer(QStringLiteral("/call-reviews"), 200, jsonBody(jsonLiteral(answer))); }
    // Counts requests for the list alone. A request for a single review has its own route and is
    // not included.
    [[nodiscard]] int loads() const { return m_routes->countOf(QStringLiteral("/call-reviews")); }
    // Returns the target as it was sent, with the /api prefix and the query that the scripted
    // route names leave out. This is how the tests see the page number.
    [[nodiscard]] QString lastTarget() const
    {
        const QList<ReceivedRequest> sent = m_routes->sentTo(QStringLiteral("/call-reviews"));
        return sent.isEmpty() ? QString() : QString::fromUtf8(sent.last().target);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        // Links are checked against this address. The link check tests open no window and set no
        // address themselves, so it must be in place before them.
        SalesApi::setOnlineServiceAddress(QString::fromLatin1(kOnline));
    }

    void cleanup()
    {
        m_messages.clear();
        m_invited.clear();
        m_top = true;
        m_drafts = m_uploads = 0;
        // The desktop opener and the file dialog are global hooks, so they are cleared here along
        // with the fields.
        setDesktopOpenerForTests({});
        setNativeFileDialog(nullptr);
        closeDialogWindow();
    }

    void linkCheck_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("good");
        QTest::newRow("good") << goodLink() << true;
        // 443 is the default port for https, so the address is equivalent, yet it is refused: the
        // link must match in its written form.
        QTest::newRow("port kept") << QStringLiteral("https://calls.example.in:443/nabru/api/call-link/#") + kSecret << false;
        // Even an empty query is refused; the question mark alone makes the difference.
        QTest::newRow("trailing question mark") << QStringLiteral("https://calls.example.in/nabru/api/call-link/?#") + kSecret << false;
        QTest::newRow("query") << QStringLiteral("https://calls.example.in/nabru/api/call-link/?a=1#") + kSecret << false;
        // The length must be exactly 43, so one character fewer and one more are both refused.
        QTest::newRow("42 characters") << goodLink(kSecret.left(42)) << false;
        QTest::newRow("44 characters") << goodLink(kSecret + QLatin1Char('x')) << false;
        // These two have the right length again, 42 + 1, so the refusal can come from the
        // character alone. Plus and slash belong to the ordinary base64 alphabet, not to the URL
        // form with - and _.
        QTest::newRow("plus") << goodLink(kSecret.left(42) + QLatin1Char('+')) << false;
        QTest::newRow("slash") << goodLink(kSecret.left(42) + QLatin1Char('/')) << false;
        // The rest of the rows change one part each: the path, the scheme, the host, the user
        // information and the fragment.
        QTest::newRow("path without final slash") << QStringLiteral("https://calls.example.in/nabru/api/call-link#") + kSecret << false;
        QTest::newRow("http") << QStringLiteral("http://calls.example.in/nabru/api/call-link/#") + kSecret << false;
        QTest::newRow("other host") << QStringLiteral("https://calls.example.com/nabru/api/call-link/#") + kSecret << false;
        QTest::newRow("user information") << QStringLiteral("https://a@calls.example.in/nabru/api/call-link/#") + kSecret << false;
        QTest::newRow("no fragment") << QStringLiteral("https://calls.example.in/nabru/api/call-link/") << false;
    }

    void linkCheck()
    {
        QFETCH(QString, link);
        QFETCH(bool, good);
        // A good link comes back unchanged and a bad one throws. Each way out checks the row's
        // flag, so a bad link that is returned and a good one that is refused both fail.
        try {
            QCOMPARE(CallReviewInboxState::link(Json(us(link))), link);
            QVERIFY(good);
        } catch (const ApiException& refusal) {
            QVERIFY(!good);
            QCOMPARE(refusal.message(), QStringLiteral("This call invitation could not be verified."));
            // Status 0 marks a refusal made here, without any answer from the service.
            QCOMPARE(refusal.status(), 0);
        }
    }

    void missingLinkIsRefused()
    {
        // A missing link and one that is not text are refused with the same exception type as a
        // malformed link.
        QVERIFY_THROWS_EXCEPTION(ApiException, CallReviewInboxState::link(Json()));
        QVERIFY_THROWS_EXCEPTION(ApiException, CallReviewInboxState::link(Json(42)));
    }

    void createLink_data()
    {
        QTest::addColumn<QString>("guest");
        QTest::addColumn<bool>("invited");
        // 40 characters and three more make 43 again, so this guest link is valid and still
        // differs from the host link.
        QTest::newRow("both good") << goodLink(kSecret.left(40) + QStringLiteral("xyz")) << true;
        QTest::newRow("bad guest") << goodLink(kSecret.left(42)) << false;
    }

    void createLink()
    {
        QFETCH(QString, guest);
        QFETCH(bool, invited);
        openDialogWindow({1400, 900});
        Json answer = Json::object();
        answer["hostUrl"] = us(goodLink());
        answer["guestUrl"] = us(guest);
        m_routes->answer(QStringLiteral("/call-links"), 200, jsonBody(answer));
        CallReviewInboxState state(*m_api, dialogs());
        // A bad link does not make the task fail; createLink() turns the refusal into a message.
        QVERIFY(settle(state.createLink()).ok());
        QCOMPARE(m_routes->sentTo(QStringLiteral("/call-links")).value(0).method, QByteArray("POST"));
        // The host link is good in both rows. One bad link of the pair is enough to keep the
        // invitation from opening.
        QCOMPARE(!m_invited.isEmpty(), invited);
        if (invited) QCOMPARE(m_invited, (QStringList{goodLink(), guest}));
        else QCOMPARE(m_messages, QStringList{"This call invitation could not be verified."});
    }

    void itemTexts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The title is the summary. When that is empty or missing, it is 'Conversation · ' and the
        // source.
        QTest::newRow("saved") << "{'state':'saved','summary':'Kurtas for Diwali'}" << "Kurtas for Diwali" << "Saved to pipeline";
        QTest::newRow("ready") << "{'state':'ready','summary':'Shirting rates'}" << "Shirting rates" << "Ready for approval";
        QTest::newRow("failed with error") << "{'state':'failed','error':'The audio was silent.','source':'Phone'}"
                                           << QStringLiteral("Conversation · Phone") << "The audio was silent.";
        // A failed call without an error text has an empty subtitle; it does not fall back to
        // Preparing.
        QTest::newRow("failed without error") << "{'state':'failed','summary':'x'}" << "x" << "";
        QTest::newRow("no state") << "{'summary':'','source':'WhatsApp'}" << QStringLiteral("Conversation · WhatsApp") << "Preparing";
        // Any state beside saved, ready and failed reads as Preparing, and so does a missing one.
        QTest::newRow("other state") << "{'state':'transcribing','summary':'y'}" << "y" << "Preparing";
    }

    void itemTexts()
    {
        QFETCH(QString, item);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const Json record = jsonLiteral(item.toUtf8().constData());
        QCOMPARE(CallReviewInboxState::itemTitle(record), title);
        QCOMPARE(CallReviewInboxState::itemSubtitle(record), subtitle);
    }

    void paging_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // Paging is hidden when there is nowhere to go, on page 0 with no more to come. From page
        // 1 it stays, so that the way back is there.
        QTest::newRow("first and last") << 0 << false << false << false << false;
        QTest::newRow("first of more") << 0 << true << true << false << true;
        QTest::newRow("second and last") << 1 << false << true << true << false;
    }

    void paging()
    {
        QFETCH(int, page);
        QFETCH(bool, more);
        QFETCH(bool, shown);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        openDialogWindow({1400, 900});
        // Says that more follows, so that next() has a page to move to. The row's own value comes
        // in with the second answer.
        answerPage("{'items':[{'id':'a','state':'ready'}],'audioAvailable':true,'more':true}");
        CallReviewInboxState state(*m_api, dialogs());
        QVERIFY(settle(state.load()).ok());
        for (int step = 0; step < page; ++step) QVERIFY(settle(state.next()).ok());
        Json answer = jsonLiteral("{'items':[{'id':'a','state':'ready'}],'audioAvailable':true}");
        answer["more"] = more;
        m_routes->answer(QStringLiteral("/call-reviews"), 200, jsonBody(answer));
        // Loads the same page again with the row's answer. For the last row the target is page=1
        // and more is false, so Previous is enabled and Next is not.
        QVERIFY(settle(state.load()).ok());
        QCOMPARE(lastTarget(), QStringLiteral("/api/call-reviews?page=%1").arg(page));
        QCOMPARE(state.pagingShown(), shown);
        QCOMPARE(state.previousEnabled(), previous);
        QCOMPARE(state.nextEnabled(), next);
    }

    void notices_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no audio") << "{'items':[],'audioAvailable':false}" << "Open your online workspace to prepare call reviews." << false;
        // The service must answer with the boolean true; the text 'yes' counts as no audio.
        QTest::newRow("audio, anything but true") << "{'items':[],'audioAvailable':'yes'}"
                                                  << "Open your online workspace to prepare call reviews." << false;
        QTest::newRow("empty") << "{'items':[],'audioAvailable':true}" << "Prepared conversations will appear here." << true;
        // With rows to show there is no notice, and the actions are enabled.
        QTest::newRow("rows") << "{'items':[{'id':'a'}],'audioAvailable':true}" << "" << true;
    }

    void notices()
    {
        QFETCH(QString, answer);
        QFETCH(QString, notice);
        QFETCH(bool, enabled);
        openDialogWindow({1400, 900});
        m_routes->answer(QStringLiteral("/call-reviews"), 200, jsonBody(jsonLiteral(answer.toUtf8().constData())));
        CallReviewInboxState state(*m_api, dialogs());
        // Before the first load it is not known whether audio is available, so the actions start
        // disabled.
        QVERIFY(!state.actionsEnabled());
        QVERIFY(settle(state.load()).ok());
        QCOMPARE(state.notice(), notice);
        QCOMPARE(state.actionsEnabled(), enabled);
    }

    void failedLoadKeepsRows()
    {
        openDialogWindow({1400, 900});
        answerPage("{'items':[{'id':'a','summary':'Kurtas'}],'audioAvailable':true}");
        CallReviewInboxState state(*m_api, dialogs());
        QVERIFY(settle(state.load()).ok());
        // A 200 answer whose items are not a list is treated as a failed load. The rows and the
        // audio flag of the last good load must survive it.
        m_routes->answer(QStringLiteral("/call-reviews"), 200, jsonBody(jsonLiteral("{'items':'none'}")));
        QVERIFY(settle(state.load()).ok());
        QVERIFY(state.error());
        QCOMPARE(int(state.items().size()), 1);
        QVERIFY(state.audioAvailable());
        answerPage("{'items':[],'audioAvailable':true}");
        QVERIFY(settle(state.load()).ok());
        // The next good load clears the error.
        QVERIFY(!state.error());
    }

    void oneLoadAtATime()
    {
        openDialogWindow({1400, 900});
        // A held answer stays with the server until it is released, which keeps the first load
        // under way for as long as the test needs.
        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"items\":[],\"audioAvailable\":true}");
        held.held = true;
        m_routes->operator[](QStringLiteral("/call-reviews")) = held;
        CallReviewInboxState state(*m_api, dialogs());
        // track() is used here because settling would wait for an answer that is still held.
        auto first = track(state.load());
        // Waits until the request has arrived, so the checks below run with a load surely in
        // flight.
        QVERIFY(m_routes->server().waitForRequests(1));
        QVERIFY(state.busy());
        QVERIFY(settle(state.load()).ok());  // dropped at once
        // The periodic load must give way to the running one, just as the direct call above did.
        state.tick();
        m_routes->server().release(0);
        QTRY_VERIFY_WITH_TIMEOUT(first->done, kPatienceMs);
        // One request in all: the second load and the tick were dropped and not queued for later.
        QCOMPARE(loads(), 1);
        QVERIFY(!state.busy());
        QVERIFY(!state.firstLoadPending());
    }

    void tickLoadsOnlyOnTop()
    {
        openDialogWindow({1400, 900});
        answerPage("{'items':[],'audioAvailable':true}");
        CallReviewInboxState state(*m_api, dialogs());
        m_top = false;
        state.tick();
        // A load marks the state busy before it sends anything.
        QVERIFY(!state.busy());
        QCOMPARE(loads(), 0);
        m_top = true;
        state.tick();
        // tick() returns before the request is sent, so the count is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(loads(), 1, kPatienceMs);
    }

    void draftAndUploadReload()
    {
        openDialogWindow({1400, 900});
        // The blank in the id shows that it is encoded in the path: 'r 1' is asked for as r%201.
        answerPage("{'items':[{'id':'r 1'}],'audioAvailable':true,'more':true}");
        m_routes->answer(QStringLiteral("/call-reviews/r%201"), 200, jsonBody(jsonLiteral("{'id':'r 1','state':'ready'}")));
        CallReviewInboxState state(*m_api, dialogs());
        QVERIFY(settle(state.load()).ok());
        QVERIFY(settle(state.next()).ok());
        QCOMPARE(state.page(), 1);
        QVERIFY(settle(state.detail(state.items().front())).ok());
        QCOMPARE(m_drafts, 1);
        // The three loads are the first one, next() and the reload after the draft. That reload
        // stays on page 1.
        QCOMPARE(loads(), 3);
        QCOMPARE(state.page(), 1);
        QVERIFY(settle(state.upload()).ok());
        QCOMPARE(m_uploads, 1);
        // After an upload the inbox goes back to the first page, unlike after a draft.
        QCOMPARE(state.page(), 0);
        QCOMPARE(lastTarget(), QStringLiteral("/api/call-reviews?page=0"));
        // The review is still in the list but its own route now fails. The message is shown and no
        // draft opens, so the count stays at 1.
        m_routes->answer(QStringLiteral("/call-reviews/r%201"), 404, jsonBody(jsonLiteral("{'error':'This call review is gone.'}")));
        QVERIFY(settle(state.detail(state.items().front())).ok());
        QCOMPARE(m_messages, QStringList{"This call review is gone."});
        QCOMPARE(m_drafts, 1);
    }

    // The page itself: no periodic load while a dialog stands over it, Cancel in the upload dialog
    // reloads the first page, and the buttons follow the rights and where the service is.
    void pageOverDialogs()
    {
        openDialogWindow({1400, 900});
        QVERIFY(scriptTeammateAccess(*m_routes, *m_api, "[\"ai.call_review\"]"));
        answerPage("{'items':[],'audioAvailable':true,'more':true}");
        auto* inbox = new CallReviewInbox(*m_api, m_window.get());
        inbox->setAttribute(Qt::WA_DeleteOnClose);
        inbox->open();
        // A load that starts while another runs is dropped, so next() has to wait until the first
        // one is over.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->state().firstLoadPending(), kPatienceMs);
        QVERIFY(!inbox->linkButton());  // a local service offers no live call links
        QVERIFY(inbox->uploadButton());
        QTRY_VERIFY_WITH_TIMEOUT(inbox->uploadButton()->isEnabled(), kPatienceMs);
        // Moves off the first page, so that the return to page 0 after Cancel can be seen.
        QVERIFY(settle(inbox->state().next()).ok());
        QCOMPARE(inbox->state().page(), 1);
        // Later counts are relative to this one.
        const int before = loads();
        inbox->uploadButton()->click();
        CallUpload* upload = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((upload = inbox->findChild<CallUpload*>()) && upload->isVisible(), kPatienceMs);
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(upload));
        // Here the page's own check decides what is on top, not m_top. The upload dialog is the
        // active modal window, so the tick must do nothing.
        inbox->state().tick();
        QVERIFY(!inbox->state().busy());
        QCOMPARE(loads(), before);
        upload->cancelButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(loads(), before + 1, kPatienceMs);
        QCOMPARE(lastTarget(), QStringLiteral("/api/call-reviews?page=0"));
        QCOMPARE(inbox->state().page(), 0);
        // The inbox must be the active modal window again before the tick, or the tick would be
        // skipped.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeModalWidget(), static_cast<QWidget*>(inbox), kPatienceMs);
        inbox->state().tick();
        QTRY_COMPARE_WITH_TIMEOUT(loads(), before + 2, kPatienceMs);
        inbox->reject();
    }

    void onlinePageOffersLinks()
    {
        openDialogWindow({1400, 900});
        // The service address and the API's address are made equal, so the page takes the service
        // for the online one. The routes then carry the /nabru/api prefix.
        SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
        m_api->setAddress(m_routes->server().onlineOrigin());
        // The upload right is denied by name while the call review right is held, so the link
        // button must show and the upload button must not.
        m_routes->answer(QStringLiteral("/nabru/api/access"), 200,
                         jsonBody(jsonLiteral("{'role':'staff','permissions':{'ai.call_review':true,'ai.call_review.upload':false}}")));
        // The access is fetched before the page is built, because the buttons are checked right
        // after open() without waiting.
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        m_routes->answer(QStringLiteral("/nabru/api/call-reviews"), 200, jsonBody(jsonLiteral("{'items':[],'audioAvailable':true}")));
        auto* inbox = new CallReviewInbox(*m_api, m_window.get());
        inbox->setAttribute(Qt::WA_DeleteOnClose);
        inbox->open();
        QVERIFY(inbox->linkButton());
        QVERIFY(!inbox->uploadButton());
        QTRY_VERIFY_WITH_TIMEOUT(inbox->linkButton()->isEnabled(), kPatienceMs);
        inbox->reject();
        // The address is shared by the whole process, so the one from initTestCase() is put back
        // for the tests that follow.
        SalesApi::setOnlineServiceAddress(QString::fromLatin1(kOnline));
    }

    // "Open host call" hands the link to the desktop's handler and closes; a refusal keeps the
    // dialog open with its notice. "Copy customer link" copies the guest link only.
    void invitationDialog()
    {
        openDialogWindow({1400, 900});
        QList<QUrl> opened;
        bool refuse = true;
        // The opener refers to locals of this test, so it must not be called after the test ends;
        // cleanup() takes it out.
        setDesktopOpenerForTests([&](const QUrl& url) {
            opened << url;
            return !refuse;
        });
        const QString host = goodLink();
        // Differs from the host link in its last character alone, so copying the wrong one would
        // show.
        const QString guest = goodLink(kSecret.left(42) + QLatin1Char('Z'));
        // The task ends when the dialog closes, so it is tracked and not settled here.
        auto done = track(openCallInvitation(m_window.get(), host, guest));
        DialogFrame* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = m_window->findChild<DialogFrame*>(QStringLiteral("call-invitation"))), kPatienceMs);
        QVERIFY(!dialog->closeButton()->isVisible());
        dialog->findChild<QPushButton*>(QStringLiteral("call-invitation-copy"))->click();
        QCOMPARE(QApplication::clipboard()->text(), guest);
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_window.get())->current(), QStringLiteral("Customer link copied."), kPatienceMs);
        auto* open = dialog->findChild<QPushButton*>(QStringLiteral("call-invitation-open"));
        open->click();
        // Compared fully encoded, so the desktop gets the link as it was given, fragment included.
        QCOMPARE(opened.value(0).toString(QUrl::FullyEncoded), host);
        QVERIFY(!done->done);
        // The earlier toast about copying may still be on show, so the new one is either waiting
        // behind it or already current.
        QVERIFY(ToastQueue::of(m_window.get())->waiting().contains(QStringLiteral("The browser could not open the call.")) ||
                ToastQueue::of(m_window.get())->current() == QStringLiteral("The browser could not open the call."));
        refuse = false;
        open->click();
        QTRY_VERIFY_WITH_TIMEOUT(done->done, kPatienceMs);
        // Both clicks reached the opener: the refused one and the one that closed the dialog.
        QCOMPARE(opened.size(), 2);
    }
};

QTEST_MAIN(TestCallReviewInbox)
#include "test_call_review_inbox.moc"
