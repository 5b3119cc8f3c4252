// The call review against the stand-in on its manual clock: a two-track call uploaded through the
// upload state, waiting in the inbox until the clock moves, its draft tied to a new customer who
// then stands in the directory and the pipeline; the demo's prepared drafts with their articles,
// a refined search and the share dialog's setup; a teammate without the upload right refused by
// the service in the dialog's own error line.
#include "api/data_paths.h"
#include "api/file_pickers.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "assistant/assistant_sections.h"
#include "crm_tools/call_review/call_draft_view.h"
#include "crm_tools/call_review/call_draft_view_state.h"
#include "crm_tools/call_review/call_review_inbox.h"
#include "crm_tools/call_review/call_review_inbox_state.h"
#include "crm_tools/call_review/call_upload.h"
#include "crm_tools/call_review/call_upload_state.h"
#include "kit/kit_forms.h"
#include "shell/workspace.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/stand_in_database.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds. Calls to settle()
// without it use that helper's own limit.
constexpr int kPatienceMs = 60000;
constexpr auto kOwnerPassword = "Harish-owner-2026";
// Also given to the teammate made in the last test, who then signs in with it.
constexpr auto kStaffPassword = "Farhan-staff-2026";

// A WAV file of one second: 8 kHz mono 16-bit silence.
QByteArray wav()
{
    // Writes the low byte first, as RIFF numbers require. For example 16000 is 0x3E80, so in four
    // bytes it becomes 80 3E 00 00, and in two bytes 80 3E.
    const auto put = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
    };
    // 8000 samples of two bytes each make one second.
    constexpr quint32 kData = 16000;
    QByteArray out("RIFF");
    // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the format chunk, 8
    // for the data chunk's header, then the samples. That is 36 + 16000 = 16036, in a file of
    // 16044 bytes.
    put(out, 36 + kData, 4);
    out += "WAVEfmt ";
    // The format chunk holds 16 bytes: PCM, one channel, 8000 samples a second, 8000 × 2 = 16000
    // bytes a second, 2 bytes a sample frame and 16 bits a sample. Changing the rate or the width
    // means changing the derived numbers and kData with it.
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, 8000, 4);
    put(out, 16000, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    put(out, kData, 4);
    out.append(QByteArray(int(kData), '\0'));
    return out;
}

// The picker answers the paths the test put in line, one a call.
class QueuedPicker final : public NativeFileDialog
{
public:
    // Order matters: the first path goes to the first pick, whichever track that pick is for.
    QStringList paths;
    // An empty queue answers an empty list, so a pick too many is seen as no file and does not
    // crash the test.
    QCoro::Task<Result> open(QString, QString, bool) override
    {
        co_return Result{true, paths.isEmpty() ? QStringList() : QStringList{paths.takeFirst()}};
    }
};

// Reads a text field without throwing. A value that is no object, a missing key, null or a number
// all give an empty string, so a comparison simply fails and the test reports it.
QString text(const Json& value, const char* key)
{
    return value.is_object() && value.contains(key) && value[key].is_string() ? qs(value[key].get<std::string>())
                                                                             : QString();
}

} // namespace

// Every test starts with its own data folder, its own service and a signed-in demo, so a customer
// saved in one is not there in the next. Most steps go through the state classes without widgets;
// inbox() and open() join the two halves by catching the review that the inbox would show on a
// draft page. Lists held by a state are as old as its last load(), so the tests load again after
// each change on the service.
class TestCallReviewStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    // Declared after m_root and so destroyed before it, the same order cleanup() uses.
    std::unique_ptr<SignedInDemo> m_demo;
    // Shared with the program's file dialog hook, so a test can queue paths while the hook holds
    // the picker.
    std::shared_ptr<QueuedPicker> m_picker;
    QTemporaryDir m_folder;
    // What the inbox handed to the draft page last.
    std::optional<Json> m_opened;

    // Writes a real WAV under the test's folder and answers its path, or an empty string when it
    // cannot be written. The same name used twice overwrites the earlier file.
    [[nodiscard]] QString recording(const QString& name) const
    {
        const QString path = m_folder.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(wav()) <= 0) return {};
        return path;
    }

    // Moves the service clock on by `steps`.
    [[nodiscard]] bool advance(int steps)
    {
        // Sent through the messaging simulator's route, which also moves the call reviews on. It
        // answers false if the service refuses.
        return settle(m_demo->api().call(QStringLiteral("/whatsapp/simulator"), QStringLiteral("POST"),
                                         Json{{"advance", steps}}))
            .ok();
    }

    // Builds the inbox's state alone. Its openDraft callback stores the review in m_opened and
    // finishes at once, where the program would show a page.
    [[nodiscard]] std::unique_ptr<CallReviewInboxState> inbox(SalesApi& api)
    {
        CallReviewInboxDialogs dialogs;
        dialogs.openDraft = [this](Json review) -> QCoro::Task<void> {
            m_opened = std::move(review);
            co_return;
        };
        return std::make_unique<CallReviewInboxState>(api, std::move(dialogs));
    }

    // Answers a copy, so what it found stays valid, but also unchanged, when the state loads
    // again.
    [[nodiscard]] static std::optional<Json> item(const CallReviewInboxState& state, const QString& id)
    {
        for (const Json& one : state.items())
            if (text(one, "id") == id) return one;
        return std::nullopt;
    }

    // The review `id` as the inbox opens it, none when it did not open.
    [[nodiscard]] std::optional<Json> open(CallReviewInboxState& state, const QString& id)
    {
        // Forgets the review opened before; otherwise a detail() that opens nothing would hand
        // back the old one as if it were new.
        m_opened.reset();
        if (!settle(state.load(), kPatienceMs).ok()) return std::nullopt;
        const auto found = item(state, id);
        // The entry is looked up in the list just loaded, so an id the service no longer lists
        // gives none.
        if (!found || !settle(state.detail(*found), kPatienceMs).ok()) return std::nullopt;
        return m_opened;
    }

    // Pictures of `page` at 1400 and 900 wide, once it stands still.
    static void shoot(QWidget& page, const QString& name)
    {
        // The page is left at the last width, 900. Callers that go on using it set it back to 1400
        // first.
        for (const int width : {1400, 900}) {
            page.resize(width, 900);
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(page), kPatienceMs);
            saveShot(page, QStringLiteral("call-review-stand-in-%1-%2").arg(name).arg(width));
        }
    }

    // Skips the tour, which would stand over every picture.
    static bool skipTour(const Json& snapshot)
    {
        // The guide's file is named after the user in the snapshot, so this needs a bootstrap
        // answer first. It also has to be written before the Workspace is built. The result is
        // false when the file cannot be opened or written.
        const QString folder = projectRoot() + QStringLiteral("/data/client/guides");
        QDir().mkpath(folder);
        QFile guide(folder + QLatin1Char('/') + WorkspaceState::guideKey(snapshot["user"]) + QStringLiteral(".json"));
        return guide.open(QIODevice::WriteOnly) && guide.write(R"({"version":2,"skipped":true,"completed":[]})") > 0;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // With a day between polls, no background poll changes the data while a test runs; what
        // the tests see comes from their own loads and clicks.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        QVERIFY(m_folder.isValid());
    }
    // The data folder comes first, then the service with its options, then the sign-in. The picker
    // is fresh as well, so no path queued by an earlier test is left over.
    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        auto options =
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // On the manual clock an upload stays in preparation until advance() is called, which
        // makes the waiting state something the test can check without racing it.
        options.extraArgs << QStringLiteral("--delivery-clock") << QStringLiteral("manual");
        m_demo = std::make_unique<SignedInDemo>(std::move(options));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
        m_picker = std::make_shared<QueuedPicker>();
        setNativeFileDialog(m_picker);
    }
    // The service goes before the data folder it works in.
    void cleanup()
    {
        setNativeFileDialog(nullptr);
        m_demo.reset();
        m_root.reset();
    }

    // Follows one review by its id through upload, inbox, draft and approval, and then looks for
    // the resulting customer in three places: the directory, the workspace's leads and the
    // reopened draft.
    void aTwoTrackCallGoesIntoThePipeline()
    {
        SalesApi& api = m_demo->api();
        CallUploadState upload(api);
        upload.setSeparateTracks(true);
        upload.setConsent(true);
        // The staff recording is queued first because pick(true) fills the first track and
        // pick(false) the second.
        m_picker->paths << recording(QStringLiteral("staff.wav")) << recording(QStringLiteral("customer.wav"));
        QVERIFY(settle(upload.pick(true)).ok());
        QVERIFY(settle(upload.pick(false)).ok());
        QVERIFY(upload.maySubmit());
        // The spy has to exist before submit(), or the signal would be missed.
        QSignalSpy uploaded(&upload, &CallUploadState::uploaded);
        QVERIFY(settle(upload.submit(), kPatienceMs).ok());
        // A refusal by the service ends up in error(), so a settled submit() alone does not prove
        // success.
        QVERIFY2(!upload.error(), qPrintable(upload.error().value_or(QString())));
        QCOMPARE(uploaded.count(), 1);
        // The inbox lists the review under this same id.
        const QString id = upload.requestId();

        auto state = inbox(api);
        QVERIFY(settle(state->load(), kPatienceMs).ok());
        QVERIFY(state->audioAvailable());
        QVERIFY(state->mayUpload());
        auto listed = item(*state, id);
        QVERIFY(listed);
        QCOMPARE(CallReviewInboxState::itemSubtitle(*listed), QStringLiteral("Preparing"));
        QCOMPARE(text(state->items().front(), "id"), id); // newest first
        // The clock moves only on the service. The state still holds the old list until load()
        // runs, and `listed` is a copy, so both are fetched anew.
        QVERIFY(advance(2));
        QVERIFY(settle(state->load(), kPatienceMs).ok());
        listed = item(*state, id);
        QVERIFY(listed);
        QCOMPARE(CallReviewInboxState::itemSubtitle(*listed), QStringLiteral("Ready for approval"));

        const auto review = open(*state, id);
        QVERIFY(review);
        // Given no dialogs, as nothing in this test asks for a customer, search terms or sharing.
        CallDraftViewState draft(api, *review, CallDraftDialogs{});
        QVERIFY(draft.hasDraft());
        QCOMPARE(draft.speakersText(), QStringLiteral("Staff and customer audio came from separate tracks."));
        // The summary says what the service could know, and no more.
        const QString summary = draft.fieldText(DraftField::summary);
        QVERIFY2(summary.contains(QStringLiteral("two separate tracks")) &&
                     summary.contains(QStringLiteral("not transcribed")),
                 qPrintable(summary));
        // An untranscribed call cannot name the customer, so the company is left for the user to
        // fill in.
        QVERIFY(draft.fieldText(DraftField::company).isEmpty());
        {
            // Shown from the same review but with a state of its own, so the page does not touch
            // `draft`. The block ends the page before its window, and both before the fields are
            // filled in.
            QWidget window;
            window.resize(1400, 900);
            window.show();
            CallDraftView page(api, *review, &window);
            page.show();
            shoot(page, QStringLiteral("uploaded-draft"));
        }
        // Reads as "if it may be approved, the company field is shown": with no name in the draft,
        // the user must at least see where it is missing.
        QVERIFY(!draft.mayApprove() || draft.fieldShown(DraftField::company));

        // No customer was chosen, so these fields describe a new one. The stage is set away from a
        // plain new enquiry, so that finding it in the pipeline later proves the choice was
        // carried over.
        draft.setFieldText(DraftField::summary, QStringLiteral("Asked for 60 georgette sarees in pastel shades for the "
                                                               "wedding season; wants rates by Monday."));
        draft.setFieldText(DraftField::company, QStringLiteral("Lakshmi Sarees Emporium"));
        draft.setFieldText(DraftField::contact, QStringLiteral("Kavita Agarwal"));
        draft.setFieldText(DraftField::phone, QStringLiteral("+91 98251 22334"));
        draft.setFieldText(DraftField::city, QStringLiteral("Surat"));
        draft.setFieldText(DraftField::interest, QStringLiteral("Georgette sarees, pastel shades"));
        draft.setStage(QStringLiteral("Quotation sent"));
        QVERIFY(draft.mayApprove());
        QVERIFY(settle(draft.save(), kPatienceMs).ok());
        QVERIFY2(!draft.error(), qPrintable(draft.error().value_or(QString())));
        // The lead's id exists only after a successful save, and from then on the fields are
        // locked.
        QVERIFY(draft.leadId());
        const QString lead = *draft.leadId();
        QVERIFY(!draft.fieldEnabled());

        QVERIFY(settle(state->load(), kPatienceMs).ok());
        listed = item(*state, id);
        QVERIFY(listed);
        QCOMPARE(CallReviewInboxState::itemSubtitle(*listed), QStringLiteral("Saved to pipeline"));

        // The spaces in the company name are percent-encoded because the query is written straight
        // into the path.
        const auto directory =
            settle(api.call(QStringLiteral("/customer-directory?q=Lakshmi%20Sarees%20Emporium&page=0")), kPatienceMs);
        QVERIFY2(directory.ok(), qPrintable(directory.message()));
        bool found = false;
        // Id and city must match in the same entry; another customer from Surat does not count.
        for (const Json& customer : (*directory.value)["items"])
            found = found || (text(customer, "id") == lead && text(customer, "city") == QStringLiteral("Surat"));
        QVERIFY2(found, directory.value->dump().c_str());

        const auto data = settle(api.bootstrap(true), kPatienceMs);
        QVERIFY(data.ok());
        // Built from a new bootstrap answer, so the lead comes from the service and not from
        // anything the draft kept.
        WorkspaceState workspace(api, *data.value, WorkspaceState::Hooks{});
        std::optional<Json> inPipeline;
        for (const Json& one : workspace.leads())
            if (text(one, "id") == lead) inPipeline = one;
        // Ended before the checks, so a failing one cannot leave it running. inPipeline is a copy
        // and outlives this.
        workspace.end();
        QVERIFY(inPipeline);
        QCOMPARE(text(*inPipeline, "stage"), QStringLiteral("Quotation sent"));
        QCOMPARE(text(*inPipeline, "company"), QStringLiteral("Lakshmi Sarees Emporium"));

        // Opened anew from the service: a saved review must know its lead and stay locked, so it
        // cannot be approved into a second customer.
        const auto again = open(*state, id);
        QVERIFY(again);
        CallDraftViewState reopened(api, *again, CallDraftDialogs{});
        QCOMPARE(reopened.leadId().value_or(QString()), lead);
        QVERIFY(!reopened.fieldEnabled());
        QVERIFY(!reopened.mayApprove());
    }

    // Opens every ready review of the demo and checks that its draft has a summary, a company and
    // at least one article in the first group.
    void theDemosDraftsOpenWithTheirArticles()
    {
        SalesApi& api = m_demo->api();
        auto state = inbox(api);
        QVERIFY(settle(state->load(), kPatienceMs).ok());
        int ready = 0;
        const std::vector<Json> listing = state->items(); // each opening loads the inbox again
        for (const Json& listed : listing) {
            if (text(listed, "state") != QLatin1String("ready")) continue;
            ++ready;
            const auto review = open(*state, text(listed, "id"));
            QVERIFY(review);
            CallDraftViewState draft(api, *review, CallDraftDialogs{});
            QVERIFY2(draft.hasDraft(), qPrintable(text(listed, "id")));
            QVERIFY(!draft.fieldText(DraftField::summary).isEmpty());
            QVERIFY(!draft.fieldText(DraftField::company).isEmpty());
            const auto groups = draft.groups();
            QVERIFY2(!groups.empty() && !groups.front()["items"].empty(), qPrintable(text(listed, "id")));
        }
        // Without this lower limit the loop would pass on an inbox with no ready review at all.
        QVERIFY2(ready >= 3, qPrintable(QString::number(ready) + QStringLiteral(" ready")));
    }

    // Replaces the search terms of a demo draft, ticks articles from the new result and checks
    // what is handed to the share dialog. All dialogs are callbacks that answer at once.
    void aRefinedSearchAndTheSharedArticles()
    {
        SalesApi& api = m_demo->api();
        auto state = inbox(api);
        const auto review = open(*state, QStringLiteral("demo-call-surat-georgette"));
        QVERIFY(review);
        // Written by the share callback through a reference, so it is declared before the draft
        // that holds the callback.
        std::optional<CatalogueShareSetup> shared;
        CallDraftDialogs dialogs;
        // Stands for the user typing "cotton" over whatever terms were offered.
        dialogs.askTerms = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("cotton");
        };
        dialogs.share = [&shared](CatalogueShareSetup setup) -> QCoro::Task<void> {
            shared = std::move(setup);
            co_return;
        };
        QStringList messages;
        dialogs.message = [&messages](const QString& text) { messages << text; };
        CallDraftViewState draft(api, *review, std::move(dialogs));
        QVERIFY(draft.maySearch());
        // The old keywords name the group to search again; the new terms come from askTerms. An
        // empty message list then shows that the search raised no complaint.
        QVERIFY(settle(draft.refine(QStringList{QStringLiteral("georgette")}), kPatienceMs).ok());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        const auto groups = draft.groups();
        QVERIFY(!groups.empty());
        const Json& items = groups.front()["items"];
        QVERIFY(!items.empty());
        // The draft began with georgette, so a cotton name in every article shows that the new
        // result replaced the old one.
        for (const Json& article : items)
            QVERIFY2(text(article, "name").contains(QStringLiteral("cotton"), Qt::CaseInsensitive),
                     qPrintable(text(article, "name")));

        draft.setSelected(items[0], true);
        // One hit is enough for the test, so the second tick depends on there being a second
        // article.
        if (items.size() > 1) draft.setSelected(items[1], true);
        QVERIFY(draft.mayShare());
        QVERIFY(settle(draft.share(), kPatienceMs).ok());
        QVERIFY(shared);
        // Compares ids and order. The label is looked up by the first chosen id and must be the
        // name of the first ticked article.
        QCOMPARE(shared->articleIds, draft.selectedIds());
        QCOMPARE(shared->articleLabels.value(draft.selectedIds().front()), text(items[0], "name"));
        QVERIFY(shared->api == &api);
        // The draft has no chosen customer, so the share dialog starts without one.
        QVERIFY(!shared->initialCustomer);
    }

    // The road a user takes in the program: the Assistant, its Call Review entry, the inbox, a demo
    // draft, the customer chooser and back, then the approval into a new customer.
    void theRoadThroughTheProgram()
    {
        SalesApi& api = m_demo->api();
        const auto snapshot = settle(api.bootstrap(true), kPatienceMs);
        QVERIFY(snapshot.ok());
        // Must come before the Workspace is built.
        QVERIFY(skipTour(*snapshot.value));
        // Signing out and reopening do nothing here, since the test never leaves the workspace.
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        Workspace shell(api, *snapshot.value, hooks);
        shell.resize(1400, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.state().go(kAssistantSection);
        // Found by object name. The search is repeated inside the wait because the section may not
        // be built yet right after go().
        QPushButton* entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((entry = shell.findChild<QPushButton*>(QStringLiteral("assistant-call-review"))) &&
                                     entry->isVisible(),
                                 kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), kPatienceMs);
        saveShot(shell, QStringLiteral("call-review-stand-in-assistant"));
        entry->click();
        CallReviewInbox* inbox = nullptr;
        // Also waits for busy() to end, so the list copied below is not replaced by a load still
        // running.
        QTRY_VERIFY_WITH_TIMEOUT((inbox = shell.findChild<CallReviewInbox*>()) && !inbox->state().firstLoadPending() &&
                                     !inbox->state().busy(),
                                 kPatienceMs);
        QVERIFY(!inbox->state().error());
        shoot(*inbox, QStringLiteral("inbox"));
        // The pictures left it at 900; the click below is meant for the wide layout.
        inbox->resize(1400, 900);

        const std::vector<Json> items = inbox->state().items();
        const auto at = std::find_if(items.begin(), items.end(), [](const Json& one) {
            return text(one, "id") == QLatin1String("demo-call-surat-georgette");
        });
        QVERIFY(at != items.end());
        // Cards stand in the order of the items, so the item's position is also its card's. The
        // equal count is checked first, which keeps the position within range.
        const QList<QWidget*> cards = inbox->cards();
        QCOMPARE(cards.size(), int(items.size()));
        QWidget* card = cards.at(int(at - items.begin()));
        // A real click in the middle of the card, so the card's own mouse handling is tested and
        // not just the state behind it.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        CallDraftView* draft = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((draft = inbox->findChild<CallDraftView*>()) && draft->isVisible(), kPatienceMs);
        QVERIFY(draft->state().hasDraft());
        shoot(*draft, QStringLiteral("demo-draft"));
        // A wrapping text box never scrolls sideways.
        for (QPlainTextEdit* box : draft->findChildren<QPlainTextEdit*>())
            QVERIFY2(!box->horizontalScrollBar()->isVisible(), qPrintable(box->toPlainText().left(40)));
        draft->resize(1400, 900);

        draft->chooseButton()->click();
        FullPage* chooser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chooser = draft->findChild<FullPage*>(QStringLiteral("call-draft-chooser"))) &&
                                     chooser->isVisible(),
                                 kPatienceMs);
        shoot(*chooser, QStringLiteral("chooser"));
        // Leaving the chooser without a pick must leave the draft with no chosen customer, so the
        // approval below makes a new one.
        chooser->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!draft->findChild<FullPage*>(QStringLiteral("call-draft-chooser")), kPatienceMs);
        QVERIFY(!draft->state().chosen());

        QVERIFY(draft->approveButton()->isEnabled());
        draft->approveButton()->click();
        // The id arrives with the service's answer, so its presence marks the end of the save.
        QTRY_VERIFY_WITH_TIMEOUT(draft->state().leadId().has_value(), kPatienceMs);
        QVERIFY2(!draft->state().error(), qPrintable(draft->state().error().value_or(QString())));
        shoot(*draft, QStringLiteral("demo-draft-saved"));
        auto* scroll = draft->findChild<QScrollArea*>(QStringLiteral("call-draft-scroll"));
        QVERIFY(scroll && scroll->widget());
        // Grabs the widget inside the scroll area, which gives the whole page in one picture,
        // including what lies outside the visible part.
        saveShot(*scroll->widget(), QStringLiteral("call-review-stand-in-demo-draft-saved-whole"));
        draft->reject();
        // The draft page has to be gone and the inbox idle again before the picture, so that it
        // shows the list after saving.
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->findChild<CallDraftView*>(), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!inbox->state().busy(), kPatienceMs);
        shoot(*inbox, QStringLiteral("inbox-after-saving"));
        inbox->reject();
        // Ends the workspace's state while the shell and its client are still there.
        shell.state().end();
    }

    // A workspace of one's own, fresh and empty: the inbox says what will come.
    void aFreshWorkspaceShowsTheEmptyInbox()
    {
        // A second service beside the one from init(), started without demo data and without the
        // two variables that would seed accounts, so its inbox has nothing to list.
        StandInService::Options options;
        options.demoAtStart = false;
        options.environment.remove(QStringLiteral("NABRU_SEED_OWNER_PASSWORD"));
        options.environment.remove(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"));
        StandInService service(std::move(options));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        SalesApi api(service.origin());
        const Json claim{{"email", "owner@fresh.example"}, {"password", "Fresh-owner-2026"}};
        // The first sign-in on an empty service. The rights are then fetched before the inbox is
        // built.
        QVERIFY(settle(api.call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), claim)).ok());
        QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
        {
            // The block destroys the inbox and its window before the client is closed and the
            // service stopped below.
            QWidget window;
            window.resize(1400, 900);
            window.show();
            CallReviewInbox inbox(api, &window);
            inbox.show();
            QTRY_VERIFY_WITH_TIMEOUT(!inbox.state().firstLoadPending() && !inbox.state().busy(), kPatienceMs);
            QVERIFY2(!inbox.state().error(), qPrintable(inbox.state().error().value_or(QString())));
            QVERIFY(inbox.state().items().empty());
            QCOMPARE(inbox.state().notice(), QStringLiteral("Prepared conversations will appear here."));
            QVERIFY(inbox.cards().isEmpty());
            shoot(inbox, QStringLiteral("empty-inbox"));
        }
        api.close();
        service.stop();
    }

    // The dialog is driven through its own buttons, as the point is what the teammate gets to see.
    void aTeammateWithoutTheUploadRightIsRefused()
    {
        SalesApi& owner = m_demo->api();
        const QString email = QStringLiteral("meena@kesarbagh.example");
        const Json member{{"name", "Meena Das"}, {"email", email.toStdString()}, {"password", kStaffPassword}};
        QVERIFY(settle(owner.call(QStringLiteral("/team"), QStringLiteral("POST"), member), kPatienceMs).ok());
        // The right is taken away directly in the service's database, before the teammate signs
        // in. The numbers tie the values to their places: ?1 is the e-mail, ?2 the grants.
        QVERIFY(changeStandInDatabase(m_demo->service().dataRoot(), "UPDATE users SET grants = ?2 WHERE email = ?1",
                                      {email, QStringLiteral("{\"ai.call_review.upload\":false}")}));
        SalesApi* mate = m_demo->signInAs(email, QString::fromLatin1(kStaffPassword));
        QVERIFY2(mate, qPrintable(m_demo->failure()));

        QWidget window;
        window.resize(900, 700);
        window.show();
        CallUpload dialog(*mate, &window);
        dialog.show();
        // Queued before the click, because the click asks the picker for a file.
        m_picker->paths << recording(QStringLiteral("call.wav"));
        dialog.firstButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.state().first().has_value(), kPatienceMs);
        dialog.consentBox()->setChecked(true);
        // The button is enabled even for this teammate; the refusal comes only after submitting.
        QVERIFY(dialog.submitButton()->isEnabled());
        dialog.submitButton()->click();
        auto* error = dialog.findChild<QLabel*>(QStringLiteral("call-upload-error"));
        QVERIFY(error);
        // The label exists from the start, so the wait is for its text and not for the widget.
        QTRY_COMPARE_WITH_TIMEOUT(error->text(),
                                  QStringLiteral("Your workspace owner has not allowed you to upload call recordings."),
                                  kPatienceMs);
        QVERIFY(error->isVisible());
        // The dialog must stay open after a refusal, so that the message can be read.
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(dialog), kPatienceMs);
        saveShot(dialog, QStringLiteral("call-review-stand-in-upload-refused"));
    }
};

QTEST_MAIN(TestCallReviewStandIn)
#include "test_call_review_stand_in.moc"
