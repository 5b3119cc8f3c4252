// The merge dialog and the conflict review on the offscreen platform, against a scripted service
// that answers as both this computer's service and the online one, with a sync the test drives:
// the comparison texts and choices of a review, the sign-ins before the sync, pause, done and
// failures. Pictures go to $NABRU_SHOTS.
#include "api/data_paths.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "support/data_root.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/shots.h"
#include "support/solid_png.h"
#include "support/still_for_shot.h"
#include "workspace_admin/storage/workspace_conflict_review.h"
#include "workspace_admin/storage/workspace_merge.h"
#include "workspace_admin/storage/workspace_merge_state.h"
#include "workspace_admin/storage_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The route by which a sync's progress is steered: tests hold it to stop inside a batch, release
// it to go on, and count it to prove that no batch was sent.
const QString kStep = onlineRoute(QStringLiteral("/sync-step"));

// Text of an exact length, for testing the cut at 300 characters from both sides.
QString repeated(int count) { return QString(count, QLatin1Char('a')); }

// Four records, each for one rule: a customer with two conflicting fields and one that is not, an
// immutable quotation, a customer without conflicts, and a photo with a picture and a label in
// conflict. A review should list the first and last only, with two fields each, so four choices.
Json photoReviewPreview()
{
    // The two pictures differ in colour, and the second has its own size, so the versions can be
    // told apart in the review and in the saved shots.
    const std::string png = solidPng(QColor(Palette::primary)).toBase64().toStdString();
    const std::string other = solidPng(QColor(Palette::warning), {60, 80}).toBase64().toStdString();
    Json preview = jsonLiteral(
        "{'token':'t1','reviews':["
        "{'kind':'customer','id':'c1','name':'Anand Stores','immutable':false,'fields':["
        "{'field':'phone','conflict':true,'online':'9876543210','local':'9876500000'},"
        "{'field':'city','conflict':true,'online':'Surat','local':null},"
        "{'field':'notes','conflict':false,'online':'a','local':'b'}]},"
        "{'kind':'quotation','id':'q1','name':'QT/26-27/0001','immutable':true,'fields':["
        "{'field':'total','conflict':true,'online':1,'local':2}]},"
        "{'kind':'customer','id':'c2','name':'Ludhiana Hosiery','immutable':false,'fields':["
        "{'field':'city','conflict':false,'online':'Ludhiana','local':'Ludhiana'}]},"
        "{'kind':'catalogue-photo','id':'p1','name':'Banarasi silk saree','immutable':false,'fields':["
        "{'field':'data','conflict':true},"
        "{'field':'label','conflict':true,'online':'Front','local':'Pallu'}]}]}");
    // Goes by position: record 3 is the photo and its field 0 is 'data'. Reordering the literal
    // above means changing these indexes, and those in the test that replaces the pictures with
    // versions.
    preview["reviews"][3]["fields"][0]["online"] = png;
    preview["reviews"][3]["fields"][0]["local"] = other;
    return preview;
}

// The smallest preview that still asks something: one customer, one field, so one choice. It has
// no 'immutable' key, so the review must also list a record that leaves the key out.
Json textReviewPreview(const QString& notes)
{
    Json preview = jsonLiteral("{'reviews':[{'kind':'customer','id':'c9','name':'Tiruppur Knit House','fields':["
                               "{'field':'notes','conflict':true,'online':'Prefers cotton interlock, 180 GSM.'}]}]}");
    // The local text is set after parsing, so a caller can pass any text without fitting it into
    // the quoting of the literal.
    preview["reviews"][0]["fields"][0]["local"] = us(notes);
    return preview;
}

template <typename T>
T* visibleChild(QWidget* root, const QString& name)
{
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisible()) return child;
    return nullptr;
}

// The review is looked for among the top-level widgets, not below the test's window. Gives null
// while none is visible, so callers poll it, and a closed review that still exists is passed over.
WorkspaceConflictReview* openReview()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* review = qobject_cast<WorkspaceConflictReview*>(top); review && review->isVisible()) return review;
    return nullptr;
}

// Picks an entry the way a user would. A failed QVERIFY here marks the test as failed but returns
// only from this helper, so the calling test goes on to its next line.
void choose(Dropdown* choice, const QString& text)
{
    QComboBox* combo = choice->comboBox();
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so it is
    // sent by hand for code that listens to that signal.
    emit combo->activated(index);
}

}  // namespace

// Tests the merge from its parts to the whole: value texts, the review alone, then the dialog with
// its sign-ins and a fake sync. The base class supplies the window, the scripted routes and the
// client. A typical test opens the dialog as a tracked task, holds a route to stop the run at a
// chosen point, checks the state, releases the route and waits for the result.
class TestWorkspaceMerge : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        applyTheme(*qApp);
    }

    void init()
    {
        openDialogWindow(QSize(1400, 900));
        // The address is static, shared by the whole process, so it is set before each test to the
        // server in use and before any dialog opens an online client.
        SalesApi::setOnlineServiceAddress(m_routes->server().onlineOrigin());
        scriptOnlineService(*m_routes);
        // The default answer for a step; a test that wants to stop inside a batch only sets the
        // route to held and keeps this answer.
        m_routes->answer(kStep, 200, "{}");
        // Drops the syncs made by the test before, along with its prepare hook, so a failure or
        // review scripted there cannot reach the next one.
        m_syncs = FakeSyncs();
    }

    void cleanup() { closeDialogWindow(); }

    // The values are JSON source, hence the inner quotes. Null and empty text must stay apart:
    // null shows as "(not set)", "" as nothing. The limit is tested at its edge: 300 characters
    // stay whole, 301 become 300 and an ellipsis. The Hindi letter takes three bytes in UTF-8, so
    // a limit counted in bytes would keep only 100 of them.
    void valueTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "\"Surat\"" << "Surat";
        QTest::newRow("missing") << "null" << "(not set)";
        QTest::newRow("a number") << "1250" << "1250";
        QTest::newRow("empty text") << "\"\"" << "";
        QTest::newRow("300 whole") << QStringLiteral("\"%1\"").arg(repeated(300)) << repeated(300);
        QTest::newRow("301 cut") << QStringLiteral("\"%1\"").arg(repeated(301)) << repeated(300) + QStringLiteral("…");
        // Counted in characters: a Hindi text of 301 keeps its first 300 whole.
        QTest::newRow("hindi") << QStringLiteral("\"%1\"").arg(QString(301, QChar(0x0915))) << QString(300, QChar(0x0915)) + QStringLiteral("…");
    }

    void valueTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // Parsed first, because the function takes the JSON value and treats a number, a null and
        // a string differently: 1250 shows as its digits, "Surat" without its quotes.
        QCOMPARE(conflictValueText(Json::parse(value.toStdString())), shown);
    }

    // Checks the state alone first, which needs no dialog, and then the dialog with the same
    // preview, up to the answer it gives back.
    void reviewListsConflictsAndWaitsForEveryChoice()
    {
        const WorkspaceConflictReviewState listed(photoReviewPreview());
        // The immutable quotation and the customer without a conflicting field are not listed.
        QCOMPARE(listed.records().size(), std::size_t(2));
        QCOMPARE(listed.records()[0].heading, QStringLiteral("Anand Stores · customer"));
        // Kind and id joined by a colon. The same key names the record in the answer, so a change
        // of its form changes what the sync receives.
        QCOMPARE(listed.records()[0].key, QStringLiteral("customer:c1"));
        // Phone and city. 'notes' is left out although its two values differ, because the conflict
        // flag decides and not a comparison of the values.
        QCOMPARE(listed.records()[0].fields.size(), std::size_t(2));
        QCOMPARE(listed.records()[0].fields[0].comparison, QStringLiteral("Online: 9876543210\nLocal: 9876500000"));
        QCOMPARE(listed.records()[0].fields[1].comparison, QStringLiteral("Online: Surat\nLocal: (not set)"));
        // For a picture the comparison is a fixed line; its base64 data goes into the photo
        // members and not into the text.
        QCOMPARE(listed.records()[1].fields[0].comparison, QStringLiteral("The product photo differs."));
        QVERIFY(!listed.records()[1].fields[0].onlinePhoto.isEmpty());
        QCOMPARE(listed.records()[1].fields[1].comparison, QStringLiteral("Online: Front\nLocal: Pallu"));
        // A photo asked about by its version carries no picture: the line alone stands.
        Json byVersion = photoReviewPreview();
        byVersion["reviews"][3]["fields"][0]["online"] = "v7f3a";
        byVersion["reviews"][3]["fields"][0]["local"] = "b2c9d1";
        const WorkspaceConflictReviewState versions(byVersion);
        QCOMPARE(versions.records()[1].fields[0].comparison, QStringLiteral("The product photo differs."));
        QVERIFY(versions.records()[1].fields[0].onlinePhoto.isEmpty());
        QVERIFY(versions.records()[1].fields[0].localPhoto.isEmpty());

        // The call finishes only when the review is closed, so it is tracked and the test works
        // the dialog while it is pending.
        auto outcome = track(reviewWorkspaceConflicts(m_window.get(), photoReviewPreview()));
        QTRY_VERIFY_WITH_TIMEOUT(openReview() != nullptr, kPatienceMs);
        WorkspaceConflictReview* review = openReview();
        // Both versions of the photo show side by side once decoded.
        QTRY_VERIFY_WITH_TIMEOUT(review->findChildren<QLabel*>(QStringLiteral("conflict-review-photo")).size() == 2 &&
                                     !review->findChildren<QLabel*>(QStringLiteral("conflict-review-photo"))[1]->pixmap().isNull(),
                                 kPatienceMs);
        // Two records with two fields each. The picks below are matched by position, in the order
        // phone, city, data, label.
        const QList<Dropdown*> choices = review->findChildren<Dropdown*>(QStringLiteral("conflict-review-choice"));
        QCOMPARE(choices.size(), 4);
        const QStringList picks{QStringLiteral("Use local"), QStringLiteral("Keep online"), QStringLiteral("Use local"),
                                QStringLiteral("Keep online")};
        // Apply is checked before each pick, the last one included, so three choices out of four
        // are shown to be too few.
        for (int index = 0; index < choices.size(); ++index) {
            QVERIFY2(!review->applyButton()->isEnabled(), qPrintable(QString::number(index)));
            choose(choices[index], picks[index]);
        }
        QVERIFY(review->applyButton()->isEnabled());
        QCOMPARE(choices[0]->value(), std::optional<QString>(QStringLiteral("Use local")));
        review->applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
        // Two levels: ok() says that the task ended without an error, and the inner optional says
        // that the user applied choices instead of pausing.
        QVERIFY(outcome->ok() && outcome->value->has_value());
        // "Use local" turns into 'local' and "Keep online" into 'online', grouped by record key
        // and field. Records and fields that were not listed do not appear in the answer.
        QCOMPARE(**outcome->value, jsonLiteral("{'customer:c1':{'phone':'local','city':'online'},"
                                               "'catalogue-photo:p1':{'data':'local','label':'online'}}"));
    }

    void pausingTheReviewAnswersNothing()
    {
        auto outcome = track(reviewWorkspaceConflicts(m_window.get(), textReviewPreview(QStringLiteral("Wants rib."))));
        QTRY_VERIFY_WITH_TIMEOUT(openReview() != nullptr, kPatienceMs);
        openReview()->pauseButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
        QVERIFY(outcome->ok());
        // A pause is a success without choices, so a caller can tell it apart from both a failure
        // and an empty set of choices.
        QVERIFY(!outcome->value->has_value());
    }

    void reviewShots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        // Three contents at two widths give six rows, named like "long-900".
        for (const int width : {1400, 900})
            for (const char* name : {"short", "long", "photo"}) QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(name).arg(width))) << QString::fromLatin1(name) << width;
    }

    void reviewShots()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        m_window->resize(width, 900);
        // The long text is 26 characters repeated 12 times, 312 in all, cut to 301: one over the
        // limit, so the review has to shorten it.
        const Json preview = name == QLatin1String("photo") ? photoReviewPreview()
                             : name == QLatin1String("long")
                                 ? textReviewPreview(QStringLiteral("Bulk buyer from Ludhiana. ").repeated(12).left(301))
                                 : textReviewPreview(QStringLiteral("Wants 2x2 rib in navy."));
        auto outcome = track(reviewWorkspaceConflicts(m_window.get(), preview));
        QTRY_VERIFY_WITH_TIMEOUT(openReview() != nullptr, kPatienceMs);
        WorkspaceConflictReview* review = openReview();
        // The pictures are decoded after the dialog opens; without this wait the shot could show
        // empty places. The second label is the one waited for.
        if (name == QLatin1String("photo"))
            QTRY_VERIFY_WITH_TIMEOUT(!review->findChildren<QLabel*>(QStringLiteral("conflict-review-photo"))[1]->pixmap().isNull(),
                                     kPatienceMs);
        if (name == QLatin1String("long")) {
            const QString shown = review->findChild<QLabel*>(QStringLiteral("conflict-review-comparison"))->text();
            // The local value is the last line of the comparison, so its ellipsis is also the end
            // of the whole text.
            QVERIFY2(shown.endsWith(QStringLiteral("…")), qPrintable(shown));
        }
        // The picture is taken only after the dialog has come to rest and posted events are
        // delivered, so that the geometry checked next is the final one.
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(*review), kPatienceMs);
        deliverPosted();
        // The card must fit in the window at both widths, the narrow one being the harder case.
        QVERIFY(QRect(QPoint(), m_window->size()).contains(review->card()->geometry()));
        saveShot(*review, QStringLiteral("conflict-review-%1-%2").arg(name).arg(width));
        // Closing the review ends the tracked task; waiting for it keeps the task from running on
        // into cleanup(), which closes the window.
        review->reject();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
    }

    void aLargeBatchIsBuiltInStepsAndNeedsEveryChoice()
    {
        // Hundreds of conflicting customers in one batch: the dialog shows its first records at
        // once and adds the rest over later turns, so the interface keeps drawing.
        constexpr int kCount = 60;
        // Ids run from c0 to c59 with one conflicting field each, so the number of choices equals
        // the number of records.
        Json reviews = Json::array();
        for (int i = 0; i < kCount; ++i)
            reviews.push_back(Json{{"kind", "customer"},
                                   {"id", us(QStringLiteral("c%1").arg(i))},
                                   {"name", us(QStringLiteral("Surat Saree Emporium %1").arg(i))},
                                   {"fields", Json::array({Json{{"field", "city"}, {"conflict", true},
                                                                {"online", "Surat"}, {"local", "Ludhiana"}}})}});
        auto outcome = track(reviewWorkspaceConflicts(m_window.get(), Json{{"reviews", reviews}}));
        QTRY_VERIFY_WITH_TIMEOUT(openReview() != nullptr, kPatienceMs);
        WorkspaceConflictReview* review = openReview();
        // Searches again on each call, because the dialog keeps adding rows; a list taken once
        // would stay at its first size.
        const auto choices = [review] { return review->findChildren<Dropdown*>(QStringLiteral("conflict-review-choice")); };
        // Read before the test waits again: fewer than 60 rows, but at least one, shows that the
        // dialog opened with only part of the batch built.
        QVERIFY2(choices().size() < kCount, qPrintable(QString::number(choices().size())));
        QVERIFY(!choices().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(choices().size(), kCount, kPatienceMs);
        // From here the rows are complete, so one fixed list serves for all the picks.
        const auto all = choices();
        for (int i = 0; i < kCount; ++i) {
            // Holds up to the last row: with 59 of 60 chosen, Apply is still disabled.
            QVERIFY(!review->applyButton()->isEnabled());
            choose(all[i], QStringLiteral("Use local"));
        }
        QVERIFY(review->applyButton()->isEnabled());
        review->applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kPatienceMs);
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE(int((**outcome->value).size()), kCount);
        // The last record belongs to the rows added later; finding it in the answer shows that
        // those rows count like the first ones.
        QCOMPARE((**outcome->value)["customer:c59"], jsonLiteral("{'city':'local'}"));
    }

    // Follows one full run. The single text button changes its meaning with the state: "Cancel"
    // before, "Pause sync" during and "Close" after it.
    void signsInThenSyncsAndClosesWithTrue()
    {
        auto* merge = openMerge();
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Cancel"));
        QVERIFY(merge->state().message().startsWith(QStringLiteral("New or changed data syncs in both directions.")));
        // Held before the click, so that the run stops inside its first step and the busy state
        // can be examined for as long as needed.
        m_routes->operator[](kStep).held = true;
        merge->emailField()->setText(QStringLiteral("  owner@kesarbagh.in "));
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        // The index reaches zero or more once the step was received; by then the health check and
        // the sign-in are behind it.
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, kStep) >= 0, kPatienceMs);
        QVERIFY(merge->state().busy());
        QVERIFY(!merge->syncButton()->isEnabled());
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Pause sync"));
        QVERIFY(merge->findChild<QWidget*>(QStringLiteral("workspace-merge-progress"))->isVisible());
        // Verified, then signed in with the trimmed identity; the password field empties after.
        QCOMPARE(requestIndex(*m_routes, onlineRoute(QStringLiteral("/health"))), 0);
        const ReceivedRequest signIn = m_routes->sentTo(onlineRoute(QStringLiteral("/auth/corvelo"))).first();
        // The address was typed with spaces on both sides and is sent without them, while the
        // password goes out exactly as typed.
        QCOMPARE(bodyOf(signIn), jsonLiteral("{'email':'owner@kesarbagh.in','password':'correct horse 42'}"));
        QVERIFY(merge->passwordField()->text().isEmpty());
        QCOMPARE(m_syncs.made.size(), std::size_t(1));
        // The sync joins the client the dialog was opened with and the online client that the
        // dialog's state signed in.
        QCOMPARE(m_syncs.made[0]->local, m_api.get());
        QCOMPARE(m_syncs.made[0]->online, merge->state().target());
        shoot(*merge, QStringLiteral("busy"));

        m_routes->server().release(requestIndex(*m_routes, kStep));
        // Both are awaited, since the checks that follow concern the finished dialog: fields
        // hidden, and "Close" in place of "Pause sync".
        QTRY_VERIFY_WITH_TIMEOUT(merge->state().done() && !merge->state().busy(), kPatienceMs);
        QVERIFY(merge->state().message().startsWith(QStringLiteral("Sync complete - 4 records saved")));
        QVERIFY(!merge->emailField()->isVisible());
        QVERIFY(!merge->syncButton()->isVisible());
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Close"));
        shoot(*merge, QStringLiteral("done"));
        merge->textAction()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
        // True tells the caller that a sync was completed; the tests that cancel or close early
        // expect false.
        QVERIFY(*m_result->value);
    }

    void signingInLocallyStartsThisComputersServiceFirst()
    {
        // The service this computer already runs for the data root answers for itself.
        QVERIFY(QDir().mkpath(projectRoot() + QStringLiteral("/data/private")));
        // A service that is already running is announced by this file under the data root. Writing
        // it with the scripted server's origin lets the dialog find that server without starting a
        // process.
        QFile published(projectRoot() + QStringLiteral("/data/private/desktop-service.json"));
        QVERIFY(published.open(QIODevice::WriteOnly));
        published.write(jsonBody(Json{{"origin", us(m_routes->server().origin())}, {"control", "c-1"}}));
        published.close();
        // Routes without the online prefix play this computer's service. Its health answer says
        // 'local' storage, the very answer that makes the online check fail in the failure test.
        m_routes->answer(QStringLiteral("/health"), 200, "{\"product\":\"Nabru Radod ER\",\"storage\":\"local\"}");
        m_routes->answer(QStringLiteral("/auth/corvelo"), 200, "{\"ok\":true}");
        // The client begins at the default address. That it has the server's origin after the run
        // shows that the published file was read and the client redirected.
        const std::shared_ptr<SalesApi> local = ownClient(QString::fromLatin1(kDefaultLocalAddress));
        // Opened with true where openMerge() passes false; this run also signs in to this
        // computer's service, with the same email and password.
        m_result = track(openWorkspaceMerge(m_window.get(), local, true, m_syncs.maker()));
        WorkspaceMerge* merge = shownMerge();
        QVERIFY(merge);
        merge->emailField()->setText(QStringLiteral("owner@kesarbagh.in"));
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(merge->state().done(), kPatienceMs);
        QCOMPARE(local->address(), m_routes->server().origin());
        const QList<ReceivedRequest> signIns = m_routes->sentTo(QStringLiteral("/auth/corvelo"));
        QCOMPARE(signIns.size(), 1);
        QCOMPARE(bodyOf(signIns.first()), jsonLiteral("{'email':'owner@kesarbagh.in','password':'correct horse 42'}"));
        // Online first, then this computer.
        QVERIFY(requestIndex(*m_routes, onlineRoute(QStringLiteral("/auth/corvelo"))) <
                requestIndex(*m_routes, QStringLiteral("/auth/corvelo")));
        QCOMPARE(m_syncs.made[0]->local, local.get());
        merge->textAction()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
        // The data root belongs to the test object and lives across its tests, so a file left here
        // would announce this service to later ones as well.
        QVERIFY(published.remove());
    }

    // The pause comes while the sign-in is still unanswered, when there is no sync yet to cancel.
    // The request to stop has to be remembered until there is one.
    void pauseBeforeTheSyncStartsStopsItBeforeItsFirstBatch()
    {
        auto* merge = openMerge();
        // Holding the sign-in fixes the moment of the pause: without it the run could reach its
        // first step before the click.
        m_routes->operator[](onlineRoute(QStringLiteral("/auth/corvelo"))).held = true;
        merge->emailField()->setText(QStringLiteral("owner@kesarbagh.in"));
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        const QString signIn = onlineRoute(QStringLiteral("/auth/corvelo"));
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, signIn) >= 0, kPatienceMs);
        merge->textAction()->click();
        // Pausing shows at once in the state and the button, although the run itself ends only
        // after the held answer arrives.
        QVERIFY(merge->state().stopping());
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Stopping after current batch…"));
        m_routes->server().release(requestIndex(*m_routes, signIn));
        QTRY_VERIFY_WITH_TIMEOUT(!merge->state().busy(), kPatienceMs);
        // The sync is still made and started after the sign-in, but it ends without sending a
        // step, so the count of steps is 0.
        QCOMPARE(m_syncs.made.size(), std::size_t(1));
        QVERIFY(m_syncs.made[0]->started);
        QCOMPARE(m_routes->countOf(kStep), 0);
        QCOMPARE(merge->state().message(),
                 QStringLiteral("Sync paused. Completed saves are kept; unfinished changes can be synced later."));
        // A pause is not reported as an error: the message explains it and the sign-in fields come
        // back for another try.
        QVERIFY(!merge->state().error());
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Cancel"));
        QVERIFY(merge->emailField()->isVisible());
        shoot(*merge, QStringLiteral("paused"));
        merge->textAction()->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
        // False, because a paused sync did not complete, even though the dialog was closed in the
        // ordinary way.
        QVERIFY(!*m_result->value);
    }

    void pauseDuringABatchStopsAfterIt()
    {
        auto* merge = openMerge();
        m_routes->operator[](kStep).held = true;
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, kStep) >= 0, kPatienceMs);
        merge->textAction()->click();
        // The cancel reaches the sync straight away, but the run stays busy: the batch already
        // sent is waited for, not dropped. Only its answer brings the paused state.
        QVERIFY(m_syncs.made[0]->cancelled);
        QVERIFY(merge->state().busy());
        m_routes->server().release(requestIndex(*m_routes, kStep));
        QTRY_VERIFY_WITH_TIMEOUT(!merge->state().busy(), kPatienceMs);
        QVERIFY(merge->state().message().startsWith(QStringLiteral("Sync paused.")));
        // The step was answered successfully, yet the run must not count as done, or closing the
        // dialog would report a completed sync.
        QVERIFY(!merge->state().done());
    }

    // Each row fails one stage later than the one before. The password stays in its field when the
    // check or the sign-in fails and is gone when the sync fails, because it empties once the
    // sign-in has succeeded.
    void failuresShowAndLeaveTheDialogOpen_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("passwordKept");
        QTest::newRow("not the shared service") << "health" << "Nabru could not verify the shared workspace service." << true;
        QTest::newRow("refused sign-in") << "sign-in" << "Incorrect email or password." << true;
        QTest::newRow("sync failure") << "sync" << "Use the same workspace owner account on both workspaces." << false;
    }

    void failuresShowAndLeaveTheDialogOpen()
    {
        QFETCH(QString, failing);
        QFETCH(QString, shown);
        QFETCH(bool, passwordKept);
        // A service that names its storage 'local' is not accepted as the shared one, so the run
        // ends before the password is sent to it.
        if (failing == QLatin1String("health"))
            m_routes->answer(onlineRoute(QStringLiteral("/health")), 200, "{\"product\":\"Nabru Radod ER\",\"storage\":\"local\"}");
        if (failing == QLatin1String("sign-in"))
            m_routes->answer(onlineRoute(QStringLiteral("/auth/corvelo")), 401, "{\"error\":\"Incorrect email or password.\"}");
        // The failure is put into the fake sync when it is prepared, so both the check and the
        // sign-in pass first. The text is captured by value for that later call.
        if (failing == QLatin1String("sync"))
            m_syncs.prepare = [shown](FakeSync& sync) { sync.failure = ApiException(shown, 0); };
        auto* merge = openMerge();
        merge->emailField()->setText(QStringLiteral("owner@kesarbagh.in"));
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!merge->state().busy(), kPatienceMs);
        QCOMPARE(merge->state().error(), std::optional<QString>(shown));
        auto* error = merge->findChild<QLabel*>(QStringLiteral("workspace-merge-error"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), shown);
        // Written as a comparison of two conditions, so it covers both directions: kept for the
        // first two rows, emptied for the third.
        QCOMPARE(merge->passwordField()->text().isEmpty(), !passwordKept);
        // The dialog stays usable after a failure: the sync can be started again and the text
        // button cancels as before.
        QVERIFY(merge->syncButton()->isEnabled());
        QCOMPARE(merge->textAction()->text(), QStringLiteral("Cancel"));
        if (failing == QLatin1String("sign-in")) shoot(*merge, QStringLiteral("error"));
        // A new run clears the error.
        m_routes->operator[](onlineRoute(QStringLiteral("/health"))).held = true;
        // Typed again because the row with the failing sync has emptied the field. The health
        // check is now held, so the second run cannot reach a new error.
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        // Checked without waiting: the old error goes within the click itself and not with the
        // first answer.
        QVERIFY(!merge->state().error());
        QVERIFY(!error->isVisible());
        // Closed while the health check is still unanswered; the result must come all the same,
        // and it is false.
        merge->reject();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
        QVERIFY(!*m_result->value);
    }

    void conflictsAreReviewedOverTheDialog()
    {
        // The fake sync asks for a review during its run, so the dialog under it stays open and
        // busy until the choices are applied.
        m_syncs.prepare = [](FakeSync& sync) { sync.review = textReviewPreview(QStringLiteral("Wants rib.")); };
        auto* merge = openMerge();
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(openReview() != nullptr, kPatienceMs);
        WorkspaceConflictReview* review = openReview();
        choose(review->findChild<Dropdown*>(QStringLiteral("conflict-review-choice")), QStringLiteral("Use local"));
        review->applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(merge->state().done(), kPatienceMs);
        // The choices made in the review reach the sync unchanged, under the record's key and
        // field.
        QCOMPARE(*m_syncs.made[0]->choices, jsonLiteral("{'customer:c9':{'notes':'local'}}"));
    }

    void answersAfterTheDialogClosedChangeNothing()
    {
        auto* merge = openMerge();
        m_routes->operator[](kStep).held = true;
        merge->passwordField()->setText(QStringLiteral("correct horse 42"));
        merge->syncButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(requestIndex(*m_routes, kStep) >= 0, kPatienceMs);
        // A QPointer turns null when the client is destroyed, so the test can follow the client
        // past the end of the dialog without keeping it alive.
        const QPointer<SalesApi> target = merge->state().target();
        merge->reject();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
        QVERIFY(!*m_result->value);
        // Closing closed the online client: the held step fails and the sync ends unseen.
        QVERIFY(!target || target->closed());
        // The answer is let go only after the dialog has closed; the posted events are then
        // delivered so that a late reaction would show up here.
        m_routes->server().release(requestIndex(*m_routes, kStep));
        deliverPosted();
        // The client is gone in the end, so the finished run leaves nothing behind that still
        // holds it.
        QTRY_VERIFY_WITH_TIMEOUT(!target, kPatienceMs);
    }

    // The dialog before a run, with an address filled in; it is closed without syncing, so only
    // the pictures matter.
    void idleShots()
    {
        auto* merge = openMerge();
        merge->emailField()->setText(QStringLiteral("harish@kesarbagh.in"));
        shoot(*merge, QStringLiteral("idle"));
        merge->reject();
        QTRY_VERIFY_WITH_TIMEOUT(m_result->done, kPatienceMs);
    }

private:
    // Opens the dialog on the fixture's own client and with fake syncs. The result goes to
    // m_result, since it arrives only when the dialog closes.
    WorkspaceMerge* openMerge()
    {
        m_result = track(openWorkspaceMerge(m_window.get(), borrowedClient(*m_api), false, m_syncs.maker()));
        return shownMerge();
    }

    // Polls the top-level widgets until a visible merge dialog turns up, and gives null if none
    // does within the patience time.
    static WorkspaceMerge* shownMerge()
    {
        WorkspaceMerge* merge = nullptr;
        spinUntil([&merge] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<WorkspaceMerge*>(top); found && found->isVisible()) merge = found;
            return merge != nullptr;
        }, kPatienceMs);
        return merge;
    }

    // A picture at each window width; the window then has its own width again.
    void shoot(WorkspaceMerge& merge, const QString& name)
    {
        // Only the width changes, the height is kept. A call with "busy" saves
        // workspace-merge-busy-1400 and workspace-merge-busy-900.
        const QSize own = m_window->size();
        for (const int width : {1400, 900}) {
            m_window->resize(width, own.height());
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(merge), kPatienceMs);
            deliverPosted();
            QVERIFY(QRect(QPoint(), m_window->size()).contains(merge.card()->geometry()));
            saveShot(merge, QStringLiteral("workspace-merge-%1-%2").arg(name).arg(width));
        }
        m_window->resize(own);
    }

    // One data root for all the tests of the class, unlike the syncs, which init() replaces before
    // each test.
    TemporaryDataRoot m_root;
    FakeSyncs m_syncs;
    // The outcome of the dialog opened last: done turns true when it has closed, and only then
    // does value hold whether a sync was completed.
    std::shared_ptr<TaskOutcome<bool>> m_result;
};

QTEST_MAIN(TestWorkspaceMerge)
#include "test_workspace_merge.moc"
