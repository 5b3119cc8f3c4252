// The assistant page's state against a scripted service: the saved conversation, asking with
// and without photos, suggestions, choices and retries, the photos of each attempt, answers that
// replace previews and announce workspace changes, and a failed load with its retry.
#include "api/sales_api.h"
#include "assistant/assistant_page_state.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "test_assistant_support.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Single-quoted text like this is not valid JSON on its own, so it goes through jsonLiteral before
// it is served. The held answers further down bypass that helper and need real, escaped double
// quotes.
constexpr auto kEmpty = "{'messages':[]}";
// The answer has no images and no action, so tests that use it also cover what happens when both
// are missing.
constexpr auto kAnswer = "{'text':'Three customers are due today.','label':'Template answer','sourceIds':['l1']}";

// A missing key and a value that is not a string both give an empty string. Tests that must tell
// null or absent apart therefore use is_null() or contains() instead.
std::string textAt(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Drives one AssistantPageState per test against scripted HTTP answers and a scripted file picker,
// then compares the requests sent with the conversation kept. A test normally calls start() to
// load a conversation, scripts the chat answer, attaches photos and asks. The answer has to be
// scripted before the ask, because settle() waits for the whole exchange. Tests that look at the
// state in the middle of a request hold the answer on the server and use track() instead. Request
// failures show up as conversation entries, notices or a load failure, so a task ending ok() does
// not mean that the request succeeded.
class TestAssistantPageState : public DialogFixture
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared with the native dialog hook, so a test can queue paths and read the open count while
    // the state uses the same picker.
    std::shared_ptr<QueuedPicker> m_picker;
    // Held by pointer so that a test can destroy the state while a request is still under way.
    std::unique_ptr<AssistantPageState> m_state;

    // A loaded, idle state over the scripted service.
    void start(const char* conversation = kEmpty)
    {
        // The route needs its answer before loadConversation() sends the request.
        m_routes->answer(QStringLiteral("/assistant/conversation"), 200, jsonBody(jsonLiteral(conversation)));
        m_state = std::make_unique<AssistantPageState>(*m_api);
        // The state is busy from construction on, before the load has begun, so nothing can be
        // asked ahead of the saved conversation.
        QVERIFY(m_state->busy());
        QVERIFY(settle(m_state->loadConversation()).ok());
        QVERIFY(!m_state->busy());
    }

    void answerChat(int status, const char* body)
    {
        m_routes->answer(QStringLiteral("/assistant/chat"), status, jsonBody(jsonLiteral(body)));
    }

    // For photos that must be accepted. Refused ones need their own steps, because this helper
    // fails unless the attached count grows by one.
    void attachPhoto(const QString& name, qsizetype size = 2048)
    {
        // The fill byte depends on the name's length: "first.jpg" has 9 characters and is filled
        // with 'j', "meanwhile.jpg" has 13 and is filled with 'n'. Names of equal length get equal
        // bytes.
        m_picker->paths = {writePhoto(m_folder, name, QByteArray(size, char('a' + name.size() % 20)))};
        const int before = int(m_state->attached().size());
        QVERIFY(settle(m_state->attach()).ok());
        // attach() also ends ok when it refuses a photo, so only the count shows that this one was
        // taken.
        QCOMPARE(int(m_state->attached().size()), before + 1);
    }

    // Bodies come in the order sent, so index 0 is the first attempt and index 1 its retry.
    [[nodiscard]] std::vector<Json> chatBodies() const { return bodiesSentTo(*m_routes, QStringLiteral("/assistant/chat")); }

    // A body without "images" gives an empty list, the same as one with an empty array.
    static QStringList imageNames(const Json& body)
    {
        QStringList names;
        const auto images = body.find("images");
        if (images == body.end()) return names;
        for (const Json& image : *images) names << QString::fromStdString(textAt(image, "filename"));
        return names;
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void init()
    {
        // A new picker for each test starts with no queued paths and an open count of zero, which
        // fourthPhotoRefused relies on.
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
        openDialogWindow({900, 700});
    }

    void cleanup()
    {
        // The state was built on the fixture's client, so it goes before the fixture is closed.
        // Resetting again after a test has already done so has no effect.
        m_state.reset();
        setNativeFileDialog(nullptr);
        closeDialogWindow();
    }

    void emptyAskSendsNothing()
    {
        start();
        // Blank text with no photo counts as nothing to ask: the task ends ok, with no request and
        // no conversation entry.
        m_state->setQuestion(QStringLiteral("   "));
        QVERIFY(settle(m_state->ask()).ok());
        QCOMPARE(m_routes->countOf(QStringLiteral("/assistant/chat")), 0);
        QVERIFY(m_state->conversation().empty());
        QVERIFY(!m_state->busy());
    }

    // With photos but no text, a fixed question is sent in place of the empty one.
    void photosOnlyQuestion()
    {
        start();
        answerChat(200, kAnswer);
        attachPhoto(QStringLiteral("bandhani.jpg"));
        QVERIFY(settle(m_state->ask()).ok());
        const auto bodies = chatBodies();
        QCOMPARE(bodies.size(), std::size_t(1));
        // The literal wording here and the constant compared below together pin both the text sent
        // and the text shown.
        QCOMPARE(textAt(bodies[0], "question"), std::string("Describe these photos and read any visible text."));
        QCOMPARE(imageNames(bodies[0]), QStringList{QStringLiteral("bandhani.jpg")});
        // The data field is plain base64: 2048 bytes become 2732 characters and must decode to
        // 2048 again.
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(textAt(bodies[0]["images"][0], "data"))).size(), 2048);
        QCOMPARE(textAt(m_state->conversation().front(), "question"), std::string(AssistantPageState::kPhotosOnlyQuestion));
        QVERIFY(m_state->attached().empty());
        // Photos are kept for a retry only while their attempt may need one, so success leaves the
        // store empty.
        QVERIFY(m_state->retryStore().empty());
    }

    // The request carries question, requestId, then selection and images only when given.
    void bodyKeys()
    {
        start();
        answerChat(200, kAnswer);
        m_state->setQuestion(QStringLiteral("  Show my pipeline summary "));
        QVERIFY(settle(m_state->ask()).ok());
        const Json body = chatBodies().front();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        // Comparing the whole key list also catches a key sent with a null value, which a lookup
        // through textAt would miss.
        QCOMPARE(keys, (QStringList{"question", "requestId"}));
        QCOMPARE(textAt(body, "question"), std::string("Show my pipeline summary"));
        // The question's entry carries the id of its request, so the page can match the two.
        QCOMPARE(textAt(m_state->conversation()[0], "localRequestId"), textAt(body, "requestId"));
        QCOMPARE(textAt(m_state->conversation()[1], "text"), std::string("Three customers are due today."));
    }

    // A suggestion or a choice takes the attached photos along and empties the field.
    void suggestionsAndChoicesSendPhotos_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("selection");
        // An empty selection column stands for no selection and is turned into nullopt below.
        QTest::newRow("suggestion") << "Who should I follow up with today?" << "";
        QTest::newRow("choice") << "Choose Gupta Textiles, Surat" << "lead-4";
    }
    void suggestionsAndChoicesSendPhotos()
    {
        QFETCH(QString, question);
        QFETCH(QString, selection);
        start();
        answerChat(200, kAnswer);
        attachPhoto(QStringLiteral("rack.png"));
        // Text passed to ask() wins over the field, and the half-typed text is discarded rather
        // than sent.
        m_state->setQuestion(QStringLiteral("a half-typed thought"));
        const std::optional<QString> selected = selection.isEmpty() ? std::nullopt : std::optional<QString>(selection);
        QVERIFY(settle(m_state->ask(question, selected)).ok());
        const Json body = chatBodies().front();
        QCOMPARE(QString::fromStdString(textAt(body, "question")), question);
        QCOMPARE(imageNames(body), QStringList{QStringLiteral("rack.png")});
        // The key itself has to be absent for a suggestion; an empty or null selection would not
        // do.
        QCOMPARE(body.contains("selection"), !selection.isEmpty());
        if (!selection.isEmpty()) QCOMPARE(QString::fromStdString(textAt(body, "selection")), selection);
        QVERIFY(m_state->question().isEmpty());
        QVERIFY(m_state->attached().empty());
    }

    // A retry resends the attempt's question, selection, id and photos; photos attached since
    // are dropped, not sent.
    void retryResendsTheAttempt()
    {
        start();
        answerChat(503, "{'error':'The assistant is busy. Please retry.'}");
        attachPhoto(QStringLiteral("first.jpg"));
        // The 503 does not fail the task. It becomes a second conversation entry that holds what a
        // retry needs.
        QVERIFY(settle(m_state->ask(QStringLiteral("Choose Gupta Textiles"), QStringLiteral("lead-4"))).ok());
        QCOMPARE(m_state->conversation().size(), std::size_t(2));
        // A copy, because the retry below adds entries to the conversation and a reference into it
        // might not survive that.
        const Json failure = m_state->conversation()[1];
        QCOMPARE(textAt(failure, "text"), std::string("The assistant is busy. Please retry."));
        QCOMPARE(textAt(failure, "label"), std::string("Request could not be completed"));
        QCOMPARE(textAt(failure, "retryQuestion"), std::string("Choose Gupta Textiles"));
        QCOMPARE(textAt(failure, "retrySelection"), std::string("lead-4"));
        QVERIFY(failure["sourceIds"].is_array() && failure["sourceIds"].empty());
        const std::string firstId = textAt(chatBodies()[0], "requestId");
        // The retry id is the request id of the failed attempt. It is also the key under which the
        // attempt's photos are stored.
        QCOMPARE(textAt(failure, "retryId"), firstId);
        QCOMPARE(m_state->retryStore().count(QString::fromStdString(firstId)), std::size_t(1));

        attachPhoto(QStringLiteral("meanwhile.jpg"));
        answerChat(200, kAnswer);
        // These are the three values from the failure entry, and the third one marks the call as a
        // retry.
        QVERIFY(settle(m_state->ask(QString::fromStdString(textAt(failure, "retryQuestion")),
                                    QString::fromStdString(textAt(failure, "retrySelection")),
                                    QString::fromStdString(firstId)))
                    .ok());
        const auto bodies = chatBodies();
        QCOMPARE(bodies.size(), std::size_t(2));
        QCOMPARE(textAt(bodies[1], "requestId"), firstId);
        QCOMPARE(textAt(bodies[1], "question"), std::string("Choose Gupta Textiles"));
        QCOMPARE(textAt(bodies[1], "selection"), std::string("lead-4"));
        // The photo comes from the retry store and not from the attached list, which held only
        // "meanwhile.jpg" at this point.
        QCOMPARE(imageNames(bodies[1]), QStringList{QStringLiteral("first.jpg")});
        QVERIFY(m_state->attached().empty());
        // The order is question, failure, repeated question, answer: a retry appends to the
        // conversation and leaves the old failure in place.
        QCOMPARE(m_state->conversation().size(), std::size_t(4));
        QCOMPARE(textAt(m_state->conversation()[1], "label"), std::string("Request could not be completed"));
        QCOMPARE(textAt(m_state->conversation()[2], "question"), std::string("Choose Gupta Textiles"));
        QVERIFY(m_state->retryStore().empty());
    }

    void retryWithoutSelectionSendsNone()
    {
        start();
        answerChat(500, "{'error':'Model unavailable'}");
        m_state->setQuestion(QStringLiteral("Show my pipeline summary"));
        QVERIFY(settle(m_state->ask()).ok());
        const Json failure = m_state->conversation()[1];
        // Null, not an empty string, records that the attempt had no selection.
        QVERIFY(failure["retrySelection"].is_null());
        // An attempt without photos has nothing to keep, so its failure leaves the store empty.
        QVERIFY(m_state->retryStore().empty());
    }

    void fourthPhotoRefused()
    {
        start();
        for (const char* name : {"one.jpg", "two.jpg", "three.png"}) attachPhoto(QString::fromLatin1(name));
        QVERIFY(!m_state->mayAttach());
        m_picker->paths = {writePhoto(m_folder, QStringLiteral("four.jpg"), QByteArray(10, 'f'))};
        QVERIFY(settle(m_state->attach()).ok());
        // The fourth attach() returns before the picker is opened, so the count stays at the three
        // earlier opens.
        QCOMPARE(m_picker->opened, 3);
        QCOMPARE(m_state->attached().size(), std::size_t(3));
        // Positions start at zero: this removes "two.jpg", and "three.png" moves from 2 to 1.
        m_state->removePhoto(1);
        QCOMPARE(m_state->attached()[1].filename, QStringLiteral("three.png"));
        answerChat(200, kAnswer);
        QVERIFY(settle(m_state->ask(QStringLiteral("Read the labels"))).ok());
        QVERIFY(m_state->attached().empty());
    }

    void oversizedPhotoIsANotice()
    {
        start();
        // The spy has to be connected before attach(), since it records only signals emitted after
        // its creation.
        QSignalSpy notices(m_state.get(), &AssistantPageState::notice);
        // 8 MiB is 8388608 bytes, so this photo is one byte over the limit.
        m_picker->paths = {writePhoto(m_folder, QStringLiteral("huge.jpg"), QByteArray(8388609, 'h'))};
        QVERIFY(settle(m_state->attach()).ok());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Choose a photo up to 8 MiB."));
        QVERIFY(m_state->attached().empty());
    }

    // Saved messages are turned into the entries that live questions and answers use: a user's
    // content becomes "question", an assistant's becomes "text".
    void savedConversation()
    {
        start("{'messages':[{'role':'user','content':'Who is due?','images':[{'id':'img-1','filename':'rack.jpg'}],'at':'x'},"
              "{'role':'assistant','content':'Two customers.'},"
              "{'role':'assistant','content':'Gupta Textiles, Surat','label':'Customer record','sourceIds':['l1']}]}");
        const auto& entries = m_state->conversation();
        QCOMPARE(entries.size(), std::size_t(3));
        QCOMPARE(textAt(entries[0], "question"), std::string("Who is due?"));
        QCOMPARE(textAt(entries[0], "at"), std::string("x"));
        QCOMPARE(textAt(entries[0]["images"][0], "id"), std::string("img-1"));
        QCOMPARE(textAt(entries[1], "text"), std::string("Two customers."));
        // A saved answer without a label or sources gets this label and an empty array, so readers
        // of the entry find both keys.
        QCOMPARE(textAt(entries[1], "label"), std::string("Saved conversation"));
        QVERIFY(entries[1]["sourceIds"].is_array() && entries[1]["sourceIds"].empty());
        QCOMPARE(textAt(entries[2], "label"), std::string("Customer record"));
        QCOMPARE(entries[2]["sourceIds"].size(), std::size_t(1));
    }

    void answerImagesReplacePreviews()
    {
        start();
        answerChat(200, "{'text':'A red bandhani dupatta, about 1200 by 800 pixels.','label':'Photo answer',"
                        "'images':[{'id':'img-77','filename':'bandhani.jpg'}]}");
        attachPhoto(QStringLiteral("bandhani.jpg"));
        // An attached photo is not part of the conversation until it is asked about.
        QVERIFY(m_state->conversation().empty());
        QVERIFY(settle(m_state->ask(QStringLiteral("What is this?"))).ok());
        const auto& entries = m_state->conversation();
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0]["images"].size(), std::size_t(1));
        QCOMPARE(textAt(entries[0]["images"][0], "id"), std::string("img-77"));
        // The stored image, known by its id, replaces the local preview, so the raw bytes are no
        // longer held in the entry.
        QVERIFY(!entries[0]["images"][0].contains("bytes"));
        // The answer's images belong to the question that sent them and are moved there.
        QVERIFY(!entries[1].contains("images"));
    }

    void previewsStayWithoutImages()
    {
        start();
        answerChat(200, kAnswer);
        attachPhoto(QStringLiteral("kept.jpg"));
        QVERIFY(settle(m_state->ask(QStringLiteral("What is this?"))).ok());
        // With no stored image to point to, the question keeps its local bytes, held as a binary
        // JSON value.
        QVERIFY(m_state->conversation()[0]["images"][0]["bytes"].is_binary());
    }

    // Only an answer with a non-null action tells the client the workspace changed.
    void actions_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("notified");
        QTest::newRow("missing") << "{'text':'Done','label':'Template'}" << 0;
        QTest::newRow("null") << "{'text':'Done','label':'Template','action':null}" << 0;
        QTest::newRow("present") << "{'text':'Moved Gupta Textiles to Negotiation.','label':'Action',"
                                    "'action':{'kind':'lead.stage','id':'l1'}}"
                                 << 1;
    }
    void actions()
    {
        QFETCH(QString, answer);
        QFETCH(int, notified);
        start();
        // The signal is watched on the client and not on the page state, so it can reach listeners
        // outside the page.
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        // The pointer from qPrintable is valid only until this statement ends, which is long
        // enough because answerChat parses it at once.
        answerChat(200, qPrintable(answer));
        QVERIFY(settle(m_state->ask(QStringLiteral("Move Gupta Textiles to Negotiation"))).ok());
        QCOMPARE(changes.size(), notified);
    }

    void actionAfterThePageIsGone()
    {
        start();
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        // Set after start(), so the conversation load gets its own scripted answer and is not held
        // as well.
        m_routes->server().setHandler([](const ReceivedRequest&) {
            ScriptedAnswer held = ScriptedAnswer::json(200, "{\"text\":\"Moved.\",\"action\":{\"kind\":\"lead.stage\"}}");
            held.held = true;
            return held;
        });
        // track() starts the request without waiting for it, which leaves room to destroy the
        // state first.
        const auto asked = track(m_state->ask(QStringLiteral("Move Gupta Textiles to Won")));
        // The request must have reached the server before the state goes, or there would be no
        // answer to release.
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/assistant/chat")) == 1, kPatienceMs);
        m_state.reset();
        // Requests are numbered from zero, so count() - 1 is the newest one, here the held
        // question.
        m_routes->server().release(m_routes->server().count() - 1);
        QTRY_VERIFY_WITH_TIMEOUT(asked->done, kPatienceMs);
        // The rest of ask() runs after the state is destroyed. It must still announce the change,
        // and must do so without touching the state's members.
        QCOMPARE(changes.size(), 1);
    }

    void busyRefusesASecondAsk()
    {
        start();
        m_routes->server().setHandler([](const ReceivedRequest&) {
            ScriptedAnswer held = ScriptedAnswer::json(200, "{\"text\":\"ok\",\"label\":\"x\"}");
            held.held = true;
            return held;
        });
        const auto first = track(m_state->ask(QStringLiteral("First")));
        // Busy is set before ask() first waits, so a second call made straight away already sees
        // it.
        QVERIFY(m_state->busy());
        QVERIFY(!m_state->mayAttach());
        // The refused ask ends ok at once. Only the first question is in the conversation and only
        // one request is sent.
        QVERIFY(settle(m_state->ask(QStringLiteral("Second"))).ok());
        QCOMPARE(m_state->conversation().size(), std::size_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(m_routes->countOf(QStringLiteral("/assistant/chat")) == 1, kPatienceMs);
        m_routes->server().release(m_routes->server().count() - 1);
        QTRY_VERIFY_WITH_TIMEOUT(first->done, kPatienceMs);
        QVERIFY(!m_state->busy());
        // Releasing the answer adds the second entry, which shows that the refused question left
        // nothing behind.
        QCOMPARE(m_state->conversation().size(), std::size_t(2));
    }

    // A failed load leaves the page idle with the failure to show and a retry that loads it.
    void failedLoadOffersARetry()
    {
        m_routes->answer(QStringLiteral("/assistant/conversation"), 503, "{\"error\":\"Conversation store offline\"}");
        m_state = std::make_unique<AssistantPageState>(*m_api);
        QVERIFY(settle(m_state->loadConversation()).ok());
        QVERIFY(!m_state->busy());
        QCOMPARE(m_state->loadFailure().value_or(QString()), QStringLiteral("Conversation store offline"));
        QVERIFY(m_state->conversation().empty());
        // Loading again after a failure sends nothing, so the count below stays at 1. Only
        // retryLoad() makes a new request.
        QVERIFY(settle(m_state->loadConversation()).ok());
        QCOMPARE(m_routes->countOf(QStringLiteral("/assistant/conversation")), 1);

        // Replaces the 503 for this route, and has to come before retryLoad().
        m_routes->answer(QStringLiteral("/assistant/conversation"), 200,
                         jsonBody(jsonLiteral("{'messages':[{'role':'assistant','content':'Welcome back.'}]}")));
        QVERIFY(settle(m_state->retryLoad()).ok());
        QVERIFY(!m_state->loadFailure());
        QCOMPARE(m_state->conversation().size(), std::size_t(1));
        QVERIFY(!m_state->busy());
    }
};

// Generates main() for this test class. The moc file is included below because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestAssistantPageState)
#include "test_assistant_page_state.moc"
