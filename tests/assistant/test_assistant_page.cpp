// The assistant page on screen: suggestions from the snapshot, the Call Review and attach buttons
// by right, asking from the field, the busy state, copying, removing attached photos, the failed
// load's notice, a fresh page for another workspace; and its pictures at 1400 and 900 wide (empty,
// a conversation with sources and choices, photos, a failure, busy), with the records dialog and
// the photo viewer.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "assistant/assistant_page.h"
#include "assistant/assistant_page_state.h"
#include "assistant/assistant_records.h"
#include "assistant/assistant_sections.h"
#include "kit/guide_anchor.h"
#include "kit/kit_dialog.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_toast.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"
#include "test_assistant_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr auto kChatter = "{'role':'staff','permissions':{'ai.chat':true,'ai.photos':true,'ai.call_review':true}}";
constexpr auto kNoExtras = "{'role':'staff','permissions':{'ai.chat':true}}";

// Single quotes spare the escapes in C++ but are not valid JSON, so this text has to pass through
// jsonLiteral. The first lead matters: its company appears in the third suggestion.
constexpr auto kSnapshot =
    "{'user':{'id':'u1','name':'Asha Mehta','role':'staff','workspace':'Mehta Textiles','workspace_id':'ws-1'},"
    "'today':'2027-01-02','leads':[{'id':'l1','company':'Gupta Textiles','stage':'Qualified'},"
    "{'id':'l2','company':'Sharma Hosiery','stage':'Negotiation'}]}";

// Two questions and two answers. The first answer carries source ids, for the records dialog, and
// the second carries choices. Tests count on four entries, two answers and two copy buttons.
constexpr auto kSaved =
    "{'messages':[{'role':'user','content':'Who should I follow up with today?'},"
    "{'role':'assistant','content':'Three follow-ups are due today and two are overdue: Gupta Textiles (Surat), "
    "Sharma Hosiery (Ludhiana) and Balaji Knits (Tiruppur) today; Verma Sarees and Kapoor Linen since last week.',"
    "'label':'Follow-ups','sourceIds':['l1','l2','l3','l4','l5']},"
    "{'role':'user','content':'Tell me about Gupta'},"
    "{'role':'assistant','content':'Two customers match \\u201cGupta\\u201d. Which one do you mean?','label':'Choose a customer',"
    "'choices':[{'id':'l1','title':'Gupta Textiles','detail':'Surat · Qualified'},{'id':'l9','title':'Gupta Fabrics',"
    "'detail':'Ludhiana · New'}],'contextNote':'Answers are built from your workspace records.'}]}";

// The second image has no filename on purpose: its button must then be named by its position,
// "Photo 2".
constexpr auto kPhotoConversation =
    "{'messages':[{'role':'user','content':'Describe these photos and read any visible text.','images':["
    "{'id':'img-1','filename':'bandhani-dupatta-red.jpg'},{'id':'img-2'}]},"
    "{'role':'assistant','content':'The first photo is 1600 × 1200 pixels and mostly deep red with white dots; the second is "
    "mostly indigo. I cannot read text or recognise the fabric from the picture itself.','label':'Photo answer'}]}";

}  // namespace

// The fixture provides the window, the API and the scripted routes. The tests add a workspace and
// a page on top of them, and cleanup takes these down in the opposite order.
class TestAssistantPage : public DialogFixture
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared with the native file dialog hook, so a test can set the paths that the next click on
    // the attach button will be given.
    std::shared_ptr<QueuedPicker> m_picker;
    std::unique_ptr<WorkspaceState> m_workspace;
    // A QPointer turns null if the window deletes the page first, so cleanup can delete it without
    // knowing whether it still exists.
    QPointer<AssistantPage> m_page;
    int m_reviews = 0;

    // The routes are scripted before the page is made, because the page loads its conversation
    // without being asked. A timeout here records a failure but returns only from this helper, not
    // from the calling test.
    void openPage(int width, const char* access, const char* conversation = "{'messages':[]}",
                  const char* snapshot = kSnapshot)
    {
        openDialogWindow({width, 900}, access);
        m_routes->answer(QStringLiteral("/assistant/conversation"), 200, jsonBody(jsonLiteral(conversation)));
        m_routes->answer(QStringLiteral("/agent/catalogue/model"), 200, "{\"state\":\"ready\",\"model\":\"Sutra 7B\"}");
        m_workspace = std::make_unique<WorkspaceState>(*m_api, jsonLiteral(snapshot), WorkspaceState::Hooks{});
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new AssistantPage(SectionContext(*m_workspace, kAssistantSection), m_window.get());
        layout->addWidget(m_page);
        m_page->show();
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().busy(), kPatienceMs);
    }

    // The control of that name on screen: a redrawn conversation hides the old one at once and
    // deletes it later.
    template <typename Control>
    [[nodiscard]] Control* shown(const char* name) const
    {
        // Visibility is judged relative to the page, which skips old controls waiting for
        // deletion. A pointer from here can go stale at the next redraw, so tests look the control
        // up again before using it. Null means that none is shown.
        for (Control* control : m_page->findChildren<Control*>(QString::fromLatin1(name)))
            if (control->isVisibleTo(m_page)) return control;
        return nullptr;
    }

    // Counts with the same filter as shown(), so answers hidden by a redraw are not counted twice.
    [[nodiscard]] int shownCount(const char* name) const
    {
        int count = 0;
        for (QWidget* widget : m_page->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(m_page)) ++count;
        return count;
    }

    [[nodiscard]] QStringList suggestionTexts() const
    {
        QStringList texts;
        for (QPushButton* button : m_page->findChildren<QPushButton*>(QStringLiteral("assistant-suggestion")))
            texts << button->text();
        return texts;
    }

    // Waits until the widget has stopped changing before the picture is taken. The busy picture
    // does not use this, as its request is still being held open.
    void shoot(QWidget& widget, const QString& name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(widget), kPatienceMs);
        saveShot(grabImage(widget), name);
    }

    // Goes through the button and the scripted picker as a user would. Waiting for one more than
    // before, not for a fixed number, lets a test attach several photos in a row.
    void attach(const QString& name, const QByteArray& bytes)
    {
        m_picker->paths = {writePhoto(m_folder, name, bytes)};
        const auto before = m_page->state().attached().size();
        m_page->findChild<QToolButton*>(QStringLiteral("assistant-attach"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->state().attached().size(), before + 1, kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Reduced motion is set once for the whole run, so that pictures and visibility checks
        // depend less on animations.
        MotionSettings::instance().setReducedMotion(true);
        QVERIFY(m_folder.isValid());
    }

    void init()
    {
        // A new picker for each test, so paths set by an earlier one cannot be handed out again.
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
        m_reviews = 0;
        // Replaces the shared Call Review dialog with a counter, so a click can be checked without
        // opening it. The lambda captures this object, which is why cleanup clears the hook.
        sectionDialogs().callReview = [this](QWidget*, SalesApi&) -> QCoro::Task<void> {
            ++m_reviews;
            co_return;
        };
    }

    // The shared hooks are cleared first, then the page goes before the workspace it refers to,
    // and the workspace before the window and API. It must also cope with having nothing to
    // remove: suggestions() opens no page, and pictures() calls this by hand between scenes.
    void cleanup()
    {
        sectionDialogs().callReview = nullptr;
        setNativeFileDialog(nullptr);
        delete m_page;
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        closeDialogWindow();
    }

    void suggestions_data()
    {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QStringList>("texts");
        const QStringList two{"Who should I follow up with today?", "Show my pipeline summary"};
        // Two suggestions are fixed and the third is made from the first lead, Gupta Textiles;
        // Sharma Hosiery, the second lead, adds none. With an empty lead list only the fixed two
        // remain.
        QTest::newRow("with leads") << kSnapshot << (two + QStringList{"Tell me about Gupta Textiles"});
        QTest::newRow("no leads") << "{'user':{'id':'u1','workspace_id':'ws-1'},'leads':[]}" << two;
    }
    void suggestions()
    {
        QFETCH(QString, snapshot);
        QFETCH(QStringList, texts);
        QCOMPARE(AssistantPage::suggestions(jsonLiteral(qPrintable(snapshot))), texts);
    }

    // Call Review needs its right (refused without an access record); attaching needs ai.photos
    // (granted without one).
    void buttonsByRight_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("attach");
        QTest::newRow("all rights") << kChatter << true << true;
        QTest::newRow("chat only") << kNoExtras << false << false;
        QTest::newRow("no access record") << "" << false << true;
    }
    void buttonsByRight()
    {
        QFETCH(QString, access);
        QFETCH(bool, review);
        QFETCH(bool, attach);
        // An empty string in the table stands for having no access record at all, which the
        // fixture takes as a null pointer.
        openPage(1000, access.isEmpty() ? nullptr : qPrintable(access));
        auto* reviewButton = m_page->findChild<QPushButton*>(QStringLiteral("assistant-call-review"));
        // Without the right the button must not exist at all; a hidden or disabled one would fail
        // this check.
        QCOMPARE(reviewButton != nullptr, review);
        QCOMPARE(m_page->findChild<QToolButton*>(QStringLiteral("assistant-attach")) != nullptr, attach);
        if (reviewButton) {
            reviewButton->click();
            QTRY_COMPARE_WITH_TIMEOUT(m_reviews, 1, kPatienceMs);
        }
    }

    void anchors()
    {
        openPage(1400, kChatter);
        // Each id must belong to some anchor under the page. The id doubles as the failure
        // message, so a failure names the missing one.
        for (const char* id : {"assistant-mode", "assistant-suggestions", "assistant-question"})
            QVERIFY2(!GuideAnchor::all(m_page).isEmpty() && [&] {
                for (QWidget* anchor : GuideAnchor::all(m_page))
                    if (GuideAnchor::idOf(anchor) == QLatin1String(id)) return true;
                return false;
            }(), id);
    }

    // Enter asks with the field's text; while busy the button reads "Working…" and the
    // suggestions and attaching are off.
    void askingFromTheField()
    {
        openPage(1000, kChatter);
        // Set only after the page has loaded, since this handler would hold the loading requests
        // as well. Holding the answer keeps the page busy for as long as the checks below need; an
        // immediate one could end that state before it was seen.
        m_routes->server().setHandler([](const ReceivedRequest&) {
            ScriptedAnswer held = ScriptedAnswer::json(200, "{\"text\":\"Pipeline: 4 new, 3 qualified.\",\"label\":\"Pipeline\"}");
            held.held = true;
            return held;
        });
        QPlainTextEdit* field = m_page->questionField();
        field->setFocus();
        field->setPlainText(QStringLiteral("Show my pipeline summary"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().busy(), kPatienceMs);
        // The field is emptied as soon as the question is sent, while the answer is still
        // outstanding.
        QVERIFY(field->toPlainText().isEmpty());
        QCOMPARE(m_page->askButton()->text(), QStringLiteral("Working…"));
        QVERIFY(!m_page->askButton()->isEnabled());
        for (QPushButton* suggestion : m_page->findChildren<QPushButton*>(QStringLiteral("assistant-suggestion")))
            QVERIFY(!suggestion->isEnabled());
        QVERIFY(!m_page->findChild<QToolButton*>(QStringLiteral("assistant-attach"))->isEnabled());
        QVERIFY(m_page->findChild<QWidget*>(QStringLiteral("assistant-progress"))->isVisible());
        // The page can be busy before its request has arrived. Releasing by the last index is
        // right only once the chat request is in, so wait for it first.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/assistant/chat")) == 1, kPatienceMs);
        m_routes->server().release(m_routes->server().count() - 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().busy(), kPatienceMs);
        QCOMPARE(m_page->askButton()->text(), QStringLiteral("Ask Nabru"));
        QVERIFY(!m_page->findChild<QWidget*>(QStringLiteral("assistant-progress"))->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(shownCount("assistant-answer"), 1, kPatienceMs);
    }

    // An answer that changed the workspace reloads the snapshot; one without an action does not.
    void actionsReloadTheWorkspace_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("reloads");
        QTest::newRow("no action") << "{'text':'Pipeline: 4 new.','label':'Pipeline'}" << 0;
        // An action that is present but null must count as no action, just like a missing one.
        QTest::newRow("null action") << "{'text':'Nothing changed.','label':'Action','action':null}" << 0;
        QTest::newRow("action") << "{'text':'Gupta Textiles moved to Negotiation.','label':'Action',"
                                   "'action':{'type':'customer.stage','customerId':'l1','stage':'Negotiation'}}"
                                << 1;
    }
    void actionsReloadTheWorkspace()
    {
        QFETCH(QString, answer);
        QFETCH(int, reloads);
        openPage(1000, kChatter);
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(jsonLiteral(kSnapshot)));
        m_routes->answer(QStringLiteral("/assistant/chat"), 200, jsonBody(jsonLiteral(qPrintable(answer))));
        // The spy has to be connected before the question is asked, or it would miss the signal.
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        QVERIFY(settle(m_page->state().ask(QStringLiteral("Move Gupta Textiles to Negotiation"))).ok());
        QCOMPARE(changes.size(), reloads);
        if (reloads) QTRY_COMPARE_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/bootstrap")), reloads, kPatienceMs);
        // Posted work is delivered before the count is checked again, so a reload that should not
        // happen, or a second one, has a chance to show up.
        deliverPosted();
        QCOMPARE(m_routes->countOf(QStringLiteral("/bootstrap")), reloads);
    }

    void copyingAnAnswer()
    {
        openPage(1000, kChatter, kSaved);
        auto copies = m_page->findChildren<QPushButton*>(QStringLiteral("assistant-copy"));
        QCOMPARE(shownCount("assistant-copy"), 2);
        // The total equals the visible count, so no hidden leftovers are in the list and its front
        // is the first answer's button.
        QCOMPARE(copies.size(), 2);
        copies.front()->click();
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Three follow-ups are due today")));
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(m_page)->current(), QStringLiteral("Answer copied."), kPatienceMs);
    }

    void removingAnAttachedPhoto()
    {
        openPage(1000, kChatter);
        attach(QStringLiteral("one.jpg"), pngBytes(Qt::red));
        attach(QStringLiteral("two.jpg"), pngBytes(Qt::blue));
        auto* row = m_page->findChild<QWidget*>(QStringLiteral("assistant-attached"));
        QVERIFY(row->isVisible());
        // The first remove button belongs to the photo attached first, so two.jpg must be the one
        // that stays.
        row->findChildren<QToolButton*>(QStringLiteral("assistant-photo-remove")).front()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->state().attached().size(), std::size_t(1), kPatienceMs);
        QCOMPARE(m_page->state().attached().front().filename, QStringLiteral("two.jpg"));
    }

    // A failed load says so with a retry, instead of an empty page that looks new.
    void failedLoadNotice()
    {
        // The page is set up by hand because openPage scripts a successful load, while this test
        // needs the first one to fail.
        openDialogWindow({1000, 900}, kChatter);
        m_routes->answer(QStringLiteral("/assistant/conversation"), 503, "{\"error\":\"The conversation could not be loaded.\"}");
        m_workspace = std::make_unique<WorkspaceState>(*m_api, jsonLiteral(kSnapshot), WorkspaceState::Hooks{});
        auto* layout = new QVBoxLayout(m_window.get());
        m_page = new AssistantPage(SectionContext(*m_workspace, kAssistantSection), m_window.get());
        layout->addWidget(m_page);
        // The notice is found before the load has ended, so it exists from the start and only its
        // visibility changes.
        auto* notice = m_page->findChild<QWidget*>(QStringLiteral("assistant-load-notice"));
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kPatienceMs);
        QVERIFY(notice->findChild<QLabel*>()->text().contains(QStringLiteral("could not be loaded")));
        shoot(*m_window, QStringLiteral("assistant-load-failed-1000"));
        // The route must answer with the saved conversation before the retry is clicked, or the
        // second load would fail like the first.
        m_routes->answer(QStringLiteral("/assistant/conversation"), 200, jsonBody(jsonLiteral(kSaved)));
        notice->findChild<QPushButton*>(QStringLiteral("assistant-load-retry"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible() && !m_page->state().busy(), kPatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownCount("assistant-answer"), 2, kPatienceMs);
    }

    // Another workspace in the snapshot starts a fresh conversation.
    void anotherWorkspaceStartsAfresh()
    {
        openPage(1000, kChatter, kSaved);
        QCOMPARE(m_page->state().conversation().size(), std::size_t(4));
        // Scripted before the snapshot changes, because the new workspace id makes the page load
        // again.
        m_routes->answer(QStringLiteral("/assistant/conversation"), 200, "{\"messages\":[]}");
        Json next = jsonLiteral(kSnapshot);
        next["user"]["workspace_id"] = "ws-2";
        next["revision"] = 2;
        m_workspace->replaceSnapshot(next);
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().conversation().empty() && !m_page->state().busy(), kPatienceMs);
        // One load for the first workspace and one for the second; more would mean that the page
        // reloads without need.
        QCOMPARE(m_routes->countOf(QStringLiteral("/assistant/conversation")), 2);
        QCOMPARE(shownCount("assistant-answer"), 0);
    }

    void pictures_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {1400, 900}) QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    // Runs several scenes in one data row. Qt Test calls init and cleanup only around the whole
    // row, so each change of scene calls them by hand to get a new window, page and set of routes.
    void pictures()
    {
        QFETCH(int, width);
        const QString at = QString::number(width);

        openPage(width, kChatter);
        QCOMPARE(suggestionTexts().size(), 3);
        shoot(*m_window, QStringLiteral("assistant-empty-") + at);
        cleanup();
        init();

        openPage(width, kChatter, kSaved);
        shoot(*m_window, QStringLiteral("assistant-conversation-") + at);
        m_routes->answer(QStringLiteral("/assistant/sources"), 200,
                         jsonBody(jsonLiteral("{'items':[{'title':'Gupta Textiles','fields':{'Contact':'Rakesh Gupta','City':"
                                              "'Surat','Stage':'Qualified','Next follow-up':'2027-01-02','Phone':null,'Notes':''}},"
                                              "{'title':'Sharma Hosiery','fields':{'Contact':'Neha Sharma','City':'Ludhiana',"
                                              "'Stage':'Negotiation','Value':'₹1,85,000.00'}}]}")));
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>("assistant-view-records"), kPatienceMs);
        shown<QPushButton>("assistant-view-records")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog")), kPatienceMs);
        auto* records = m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog"));
        // Ten fields were sent, six and four, but the null phone and the empty notes get no label:
        // four from the first record and four from the second make 8.
        QCOMPARE(records->findChildren<QLabel*>(QStringLiteral("assistant-record-field")).size(), 8);
        shoot(*records, QStringLiteral("assistant-records-") + at);
        records->reject();
        // The dialog must be gone before it is opened again, because the next lookup uses the same
        // object name and could find the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog")), kPatienceMs);
        // An empty list of records must still open the dialog, which then shows its own line for
        // having none.
        m_routes->answer(QStringLiteral("/assistant/sources"), 200, "{\"items\":[]}");
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>("assistant-view-records"), kPatienceMs);
        shown<QPushButton>("assistant-view-records")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog")), kPatienceMs);
        records = m_window->findChild<DialogFrame*>(QStringLiteral("assistant-records-dialog"));
        QVERIFY(records->findChild<QLabel*>(QStringLiteral("assistant-records-none")));
        shoot(*records, QStringLiteral("assistant-records-empty-") + at);
        records->reject();
        cleanup();
        init();

        openPage(width, kChatter, kPhotoConversation);
        attach(QStringLiteral("kurta-front.jpg"), pngBytes(QColor(0x94, 0x65, 0x2b)));
        attach(QStringLiteral("kurta-label-close-up-with-a-very-long-file-name-from-the-phone.png"), pngBytes(Qt::darkCyan));
        const auto bubbles = m_page->findChildren<QWidget*>(QStringLiteral("assistant-question-bubble"));
        // Only the saved question makes a bubble; the two photos just attached are not part of a
        // message yet.
        QCOMPARE(bubbles.size(), 1);
        QCOMPARE(bubbles.front()->findChildren<QPushButton*>(QStringLiteral("assistant-photo-open")).last()->text(),
                 QStringLiteral("Photo 2"));
        shoot(*m_window, QStringLiteral("assistant-photos-") + at);
        // From here the server answers requests with this picture, so it is set only after the
        // page has loaded. Its 1600 by 1200 pixels are larger than the narrower window.
        m_routes->server().setHandler([](const ReceivedRequest&) {
            return ScriptedAnswer::bytes(pngBytes(QColor(0xAD, 0x54, 0x45), {1600, 1200}));
        });
        bubbles.front()->findChildren<QPushButton*>(QStringLiteral("assistant-photo-open")).front()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<DialogFrame*>(QStringLiteral("assistant-photo-viewer")), kPatienceMs);
        auto* viewer = m_window->findChild<DialogFrame*>(QStringLiteral("assistant-photo-viewer"));
        shoot(*viewer, QStringLiteral("assistant-photo-viewer-") + at);
        viewer->reject();
        cleanup();
        init();

        openPage(width, kChatter, kSaved);
        m_routes->answer(QStringLiteral("/assistant/chat"), 503, "{\"error\":\"The assistant did not answer in time. Please retry.\"}");
        m_page->questionField()->setPlainText(QStringLiteral("Show my pipeline summary"));
        m_page->askButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>("assistant-retry"), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().busy(), kPatienceMs);
        // The failed question is added at the end of the conversation, so the view must have
        // scrolled to the bottom for the picture to show it.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->conversationArea()->verticalScrollBar()->value(),
                                  m_page->conversationArea()->verticalScrollBar()->maximum(), kPatienceMs);
        shoot(*m_window, QStringLiteral("assistant-failed-") + at);

        m_routes->server().setHandler([](const ReceivedRequest&) {
            ScriptedAnswer held = ScriptedAnswer::json(200, "{\"text\":\"ok\",\"label\":\"x\"}");
            held.held = true;
            return held;
        });
        shown<QPushButton>("assistant-retry")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().busy(), kPatienceMs);
        // Retrying can redraw the conversation, so the button is looked up again instead of
        // keeping the pointer that was clicked. While busy it stays on screen but disabled.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>("assistant-retry"), kPatienceMs);
        QVERIFY(!shown<QPushButton>("assistant-retry")->isEnabled());
        // The failed question was the first chat request and the retry is the second. Once it has
        // arrived, the last index used below is the held one.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/assistant/chat")) == 2, kPatienceMs);
        QCoreApplication::sendPostedEvents();
        saveShot(grabImage(*m_window), QStringLiteral("assistant-busy-") + at);
        // Releases the held answer so that the page finishes its request before cleanup takes it
        // down.
        m_routes->server().release(m_routes->server().count() - 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().busy(), kPatienceMs);
    }
};

QTEST_MAIN(TestAssistantPage)
#include "test_assistant_page.moc"
