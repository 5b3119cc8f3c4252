// The assistant page against the stand-in's demo workspace over loopback: the three suggestions
// answered from the workspace (the follow-ups the Follow-ups section counts, the pipeline's stages,
// the first customer's record), a choice between two customers of one name, a command that
// changes a customer and reloads the workspace, a photo sent and shown again by its stored id, and
// a teammate without the assistant refused by the service.
#include "api/sales_api.h"
#include "api/snapshot_reader.h"
#include "api/workspace_state.h"
#include "assistant/assistant_page.h"
#include "assistant/assistant_page_state.h"
#include "assistant/assistant_photos.h"
#include "assistant/assistant_records.h"
#include "assistant/assistant_sections.h"
#include "customers/customer_directory_state.h"
#include "kit/kit_dialog.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_team.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"
#include "test_assistant_support.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A missing key and a value that is not a string both come back as an empty string, and so does
// the null Json that call() returns for a failed request. A comparison then fails with both texts
// printed instead of the test ending in an exception.
std::string textOf(const Json& record, const char* key)
{
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one service, one signed-in
// session and one page. The conversation therefore grows from slot to slot, so the checks read its
// end or count from the size just before a question, not from zero. The customers that a slot
// creates stay in the workspace for the slots after it.
class TestAssistantStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInTeam> m_team;
    // Declared after the team and before the workspace and the window, so that destruction in
    // reverse order also takes each user down before what it uses.
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;
    std::unique_ptr<QWidget> m_window;
    // The window owns the page as its child. The QPointer turns null when the window is reset, so
    // it is never deleted from here.
    QPointer<AssistantPage> m_page;
    QTemporaryDir m_folder;
    // Shared with the file dialog hook, so that a slot can queue paths after the picker was
    // installed.
    std::shared_ptr<QueuedPicker> m_picker;

    // Waits for the request and returns its JSON. Every failure becomes a null Json, so callers
    // check for a field or an id that a successful answer must have.
    [[nodiscard]] Json call(const QString& path, const QString& method = QStringLiteral("GET"),
                            std::optional<Json> body = std::nullopt)
    {
        auto outcome = settle(m_api->call(path, method, std::move(body)));
        return outcome.ok() ? *outcome.value : Json();
    }

    // The last answer entry of the page's conversation.
    [[nodiscard]] Json lastAnswer() const
    {
        // A question adds two entries, itself and then its answer, so the back is the answer once
        // the page has settled. It is returned as a copy and stays valid when later questions
        // extend the conversation.
        const auto& entries = m_page->state().conversation();
        return entries.empty() ? Json() : entries.back();
    }

    // Presses the real button, so the path from widget to state is tested too. The index is the
    // button's place among the page's suggestions, counted from 0.
    void askSuggestion(int index)
    {
        const auto buttons = m_page->findChildren<QPushButton*>(QStringLiteral("assistant-suggestion"));
        QVERIFY(index < buttons.size());
        // Taken before the click, because the wait needs the growth and not the total: from 4
        // entries it waits for 6. The busy check is there as well, so that the answer is read
        // after the request has ended.
        const auto before = m_page->state().conversation().size();
        buttons[index]->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().conversation().size() == before + 2 && !m_page->state().busy(), kPatienceMs);
    }

    // Asks through the page's state, without the input field, and returns once the task has ended.
    // An ok here means that the task ran through; a refusal by the service arrives as an answer
    // entry, as the last slot shows.
    void ask(const QString& question)
    {
        const auto asked = settle(m_page->state().ask(question));
        QVERIFY(asked.ok());
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        QVERIFY(m_folder.isValid());
        m_team = std::make_unique<StandInTeam>();
        QVERIFY2(m_team->ready(), qPrintable(m_team->failure()));
        m_api = std::make_unique<SalesApi>(m_team->service().origin());
        QVERIFY(signInAs(*m_api, QStringLiteral("harish"), QString::fromLatin1(StandInTeam::kOwnerPassword)).ok());
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        // The workspace starts from a snapshot fetched here, so the sign-in has to come first.
        m_workspace = std::make_unique<WorkspaceState>(*m_api, call(QStringLiteral("/bootstrap")), WorkspaceState::Hooks{});
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 900);
        auto* layout = new QVBoxLayout(m_window.get());
        m_page = new AssistantPage(SectionContext(*m_workspace, kAssistantSection), m_window.get());
        layout->addWidget(m_page);
        m_window->show();
        // The slots count entries from a page at rest, so the setup ends only when it is no longer
        // busy.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->state().busy(), kPatienceMs);
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
    }

    // This also runs when initTestCase stopped at a failed check, hence the null tests. The window
    // goes first because its page works on the workspace and the client; the workspace is ended
    // before it is destroyed, and the service goes last, after the client that talks to it has
    // closed.
    void cleanupTestCase()
    {
        setNativeFileDialog(nullptr);
        m_window.reset();
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_team.reset();
    }

    // The follow-up answer counts what the Follow-ups section's own query finds.
    void followUps()
    {
        // The expected number comes from the directory's own view state in follow-up mode, so the
        // query is the section's and not a copy kept in this test.
        CustomerDirectoryParameters parameters;
        parameters.api = m_api.get();
        parameters.followUpMode = true;
        const CustomerDirectoryViewState followUps(parameters);
        const Json listed = call(QStringLiteral("/customer-directory?") + followUps.requestPath());
        QVERIFY(listed.contains("total"));
        const auto total = listed["total"].get<std::int64_t>();
        QVERIFY(total > 0);
        askSuggestion(0);
        const Json answer = lastAnswer();
        // The wording follows the number: 1 gives "1 customer is due", 7 gives "7 customers are
        // due". Only the start of the answer is compared, so whatever follows the count may
        // change.
        const std::string expected = std::to_string(total) + (total == 1 ? " customer is" : " customers are") + " due";
        QVERIFY2(textOf(answer, "text").starts_with(expected), answer.dump().c_str());
        QVERIFY(!answer["sourceIds"].empty());
    }

    void pipeline()
    {
        askSuggestion(1);
        const std::string text = textOf(lastAnswer(), "text");
        // The counts are read afresh from the service and not from the page's workspace, whose
        // snapshot may be older. A stage holding 3 customers must appear as its bullet, its name
        // and ": 3".
        const Json summary = call(QStringLiteral("/bootstrap"))["customerSummary"];
        for (const char* stage : {"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost"}) {
            const std::string line = std::string("• ") + stage + ": " + std::to_string(summary["stages"][stage]["count"].get<int>());
            QVERIFY2(text.find(line) != std::string::npos, (line + " in " + text).c_str());
        }
    }

    // "Tell me about" the snapshot's first customer answers from that customer's record.
    void aboutTheFirstCustomer()
    {
        const std::vector<Json> leads = snapshotLeads(m_workspace->data());
        QVERIFY(!leads.empty());
        const Json first = leads.front();
        askSuggestion(2);
        const Json answer = lastAnswer();
        const std::string text = textOf(answer, "text");
        QVERIFY2(text.find(textOf(first, "city")) != std::string::npos, text.c_str());
        QVERIFY2(text.find(textOf(first, "stage")) != std::string::npos, text.c_str());
        // Cities and stages are shared by many customers, so the text alone would not prove which
        // record was used. The single source id does.
        QCOMPARE(answer["sourceIds"].size(), std::size_t(1));
        QCOMPARE(answer["sourceIds"][0], first["id"]);
        // The path is built from the answer's own source ids, the way its records are looked up,
        // and must lead back to the same company.
        const Json records = call(AssistantRecords::sourcesPath(answer));
        QCOMPARE(records["items"].size(), std::size_t(1));
        QCOMPARE(textOf(records["items"][0], "title"), textOf(first, "company"));
    }

    // Two customers of one name: the answer asks which, and the chip chosen answers for that one.
    void choosingBetweenTwo()
    {
        // The two records differ only in their city, which is therefore what tells the chips
        // apart.
        Json surat{{"company", "Ambika Twin Silks"}, {"city", "Surat"}, {"stage", "Qualified"}};
        Json ludhiana{{"company", "Ambika Twin Silks"}, {"city", "Ludhiana"}, {"stage", "Qualified"}};
        const std::string suratId = textOf(call(QStringLiteral("/leads"), QStringLiteral("POST"), surat), "id");
        const std::string ludhianaId = textOf(call(QStringLiteral("/leads"), QStringLiteral("POST"), ludhiana), "id");
        QVERIFY(!suratId.empty() && !ludhianaId.empty());
        ask(QStringLiteral("Tell me about Ambika Twin Silks"));
        QCOMPARE(lastAnswer()["choices"].size(), std::size_t(2));
        QPushButton* chosen = nullptr;
        // The chips are searched again on every try, since they may be drawn after the answer has
        // reached the state. Hidden ones are passed over.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (QPushButton* chip : m_page->findChildren<QPushButton*>(QStringLiteral("assistant-choice")))
                if (chip->isVisibleTo(m_page) && chip->toolTip().contains(QStringLiteral("Ludhiana"))) chosen = chip;
            return chosen != nullptr;
        }(), kPatienceMs);
        // Pressing a chip counts as a question of its own, so it too adds two entries.
        const auto before = m_page->state().conversation().size();
        chosen->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_page->state().conversation().size() == before + 2 && !m_page->state().busy(), kPatienceMs);
        const Json answer = lastAnswer();
        QVERIFY2(textOf(answer, "text").find("Ludhiana") != std::string::npos, answer.dump().c_str());
        QCOMPARE(answer["sourceIds"][0], Json(ludhianaId));
    }

    // A command that changes a customer tells the client and reloads the workspace.
    void aCommandReloadsTheWorkspace()
    {
        Json body{{"company", "Tiruppur Assistant Knits"}, {"city", "Tiruppur"}, {"stage", "Qualified"}};
        const std::string id = textOf(call(QStringLiteral("/leads"), QStringLiteral("POST"), body), "id");
        QVERIFY(!id.empty());
        // Both spies start after the customer was created, so that request cannot be counted as
        // the command's change.
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        QSignalSpy reloaded(m_workspace.get(), &WorkspaceState::snapshotChanged);
        ask(QStringLiteral("Set follow-up for Tiruppur Assistant Knits to 2027-01-15"));
        const Json answer = lastAnswer();
        QCOMPARE(textOf(answer["action"], "type"), std::string("customer.followUp"));
        QCOMPARE(changes.size(), 1);
        // The change signal has already been counted when ask() returns, but the reload is a
        // request of its own and has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(reloaded.size() >= 1, kPatienceMs);
        // Read back from the service by id, so the date is known to be stored and not just
        // repeated in the answer.
        QCOMPARE(textOf(call(QStringLiteral("/customer-directory/") + QString::fromStdString(id)), "followUp"),
                 std::string("2027-01-15"));
    }

    // A photo goes out with the question, comes back as a stored photo and opens by its id.
    void aPhotoComesBackById()
    {
        // The size matters: the answer checked below must name these 120 × 80 pixels.
        const QByteArray bytes = pngBytes(QColor(0x80, 0x00, 0x20), {120, 80});
        // The picker hands out this one path and is empty again afterwards, so another opening
        // would count as a cancel.
        m_picker->paths = {writePhoto(m_folder, QStringLiteral("swatch.png"), bytes)};
        QVERIFY(settle(m_page->state().attach()).ok());
        QCOMPARE(m_page->state().attached().size(), std::size_t(1));
        // With a photo attached, an empty question is allowed and the page puts its fixed text in
        // its place.
        ask(QString());
        const auto& entries = m_page->state().conversation();
        // The question stands just before its answer: with 12 entries it is at index 10.
        const Json question = entries[entries.size() - 2];
        QCOMPARE(textOf(question, "question"), std::string(AssistantPageState::kPhotosOnlyQuestion));
        QCOMPARE(question["images"].size(), std::size_t(1));
        const Json stored = question["images"][0];
        QVERIFY2(!textOf(stored, "id").empty(), question.dump().c_str());
        // Once stored, the photo is known by its id, and the conversation must not keep carrying
        // its bytes.
        QVERIFY(!stored.contains("bytes"));
        QVERIFY2(textOf(lastAnswer(), "text").find("120 × 80 pixels") != std::string::npos, lastAnswer().dump().c_str());
        const auto fetched = settle(m_api->imageBytes(AssistantPhotos::imagePath(stored), SalesApi::kAssistantPhotoBytes));
        QVERIFY2(fetched.ok(), qPrintable(fetched.message()));
        // Equality byte for byte shows that the photo was neither scaled nor encoded again on its
        // way.
        QCOMPARE(*fetched.value, bytes);
        // The saved conversation carries the photo by id as well.
        const Json saved = call(QStringLiteral("/assistant/conversation"))["messages"];
        QCOMPARE(saved[saved.size() - 2]["images"][0]["id"], stored["id"]);
    }

    // The demo's conversation as the page draws it, answers and all.
    void picture()
    {
        // The shot shows what the slots before it asked, so its content depends on their order.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*m_window), kPatienceMs);
        saveShot(grabImage(*m_window), QStringLiteral("assistant-demo-1200"));
    }

    void aTeammateWithoutTheAssistantIsRefused()
    {
        const QString cookie = m_team->teammate(QStringLiteral("Ajay Dutt"), QStringLiteral("ajay@assistant.example"),
                                                Json{{"ai.chat", false}});
        QVERIFY(!cookie.isEmpty());
        // A second client with its own sign-in leaves the owner's session and page alone. It is
        // declared before the state built on it and so outlives it.
        SalesApi mate(m_team->service().origin());
        QVERIFY(signInAs(mate, QStringLiteral("ajay@assistant.example"), QString::fromLatin1(StandInTeam::kStaffPassword)).ok());
        AssistantPageState state(mate);
        // The refusal does not fail the task: it ends ok and leaves the service's message in
        // loadFailure(). Asking behaves alike and puts the message into the conversation as a
        // labelled answer.
        QVERIFY(settle(state.loadConversation()).ok());
        QCOMPARE(state.loadFailure().value_or(QString()), QStringLiteral("The assistant is not enabled for your account."));
        QVERIFY(settle(state.ask(QStringLiteral("Show my pipeline summary"))).ok());
        QCOMPARE(textOf(state.conversation().back(), "text"), std::string("The assistant is not enabled for your account."));
        QCOMPARE(textOf(state.conversation().back(), "label"), std::string("Request could not be completed"));
        mate.close();
    }
};

QTEST_MAIN(TestAssistantStandIn)
#include "test_assistant_stand_in.moc"
