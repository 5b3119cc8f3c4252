// The profile value chooser as a real dialog: its listing order and filter, single choice,
// "Clear" then "Apply" answering an empty set while "Cancel" and a click outside answer nothing,
// the create offer with its success and failure, and a picture.
#include "customers/profile_value_chooser.h"
#include "api/api_exception.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

#include <memory>

namespace {

using Outcome = std::shared_ptr<TaskOutcome<std::optional<QStringList>>>;

// Neither keys nor labels stand in sorted order here, so a listing that merely kept the input
// order would fail. "delta wear" begins in lower case on purpose of the ordering tests: it must
// come before "Denim", which holds only if case is ignored.
ProfileValues someValues()
{
    return {{"k-beta", "Beta"}, {"k-alpha", "Alpha"}, {"k-denim", "Denim"}, {"k-delta", "delta wear"}};
}

// Takes the rows in the order the chooser shows them, so one comparison checks the order, the
// filter and the number of rows together.
QStringList labelsOf(const ProfileValueChooser& chooser)
{
    QStringList labels;
    for (const QCheckBox* row : chooser.shownRows()) labels << row->text();
    return labels;
}

// Searches only the rows shown now and answers null when the label is filtered out. The tests use
// the result at once, so the label has to be listed at that moment; they look it up again after
// each click because a tick reorders the list.
QCheckBox* rowNamed(const ProfileValueChooser& chooser, const QString& label)
{
    for (QCheckBox* row : chooser.shownRows())
        if (row->text() == label) return row;
    return nullptr;
}

}  // namespace

// The dialog tests share one pattern: start the task with track, fetch the dialog with
// openChooser, work its buttons, then spin until the outcome is done and read it.
class TestProfileValueChooser : public QObject
{
    Q_OBJECT

private:
    // Parent of each chooser opened here. It is made once in initTestCase and shared by all the
    // tests, so a chooser left open by one would be found by the next if cleanup did not delete
    // it.
    std::unique_ptr<QWidget> m_window;

    // chooseProfileValues yields only the final answer, so the dialog itself has to be found among
    // the window's children. Spins until one is visible and gives null once kPatienceMs runs out,
    // which is why callers verify the pointer before using it.
    ProfileValueChooser* openChooser()
    {
        ProfileValueChooser* found = nullptr;
        spinUntil([&] {
            for (auto* chooser : m_window->findChildren<ProfileValueChooser*>())
                if (chooser->isVisible()) found = chooser;
            return found != nullptr;
        }, kPatienceMs);
        return found;
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        // Set before any chooser exists, so all of them open with reduced motion.
        MotionSettings::instance().setReducedMotion(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Runs after each test and each data row, also when a QVERIFY returned early with the
        // dialog still open. findChildren hands back its own list, so deleting a child does not
        // disturb the loop.
        for (auto* chooser : m_window->findChildren<ProfileValueChooser*>()) delete chooser;
        deliverPosted();
    }

    void cleanupTestCase() { m_window.reset(); }

    void listingOrdersChosenFirstThenByLabel_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("nothing chosen") << QStringList{} << "" << QStringList{"k-alpha", "k-beta", "k-delta", "k-denim"};
        QTest::newRow("beta chosen") << QStringList{"k-beta"} << "" << QStringList{"k-beta", "k-alpha", "k-delta", "k-denim"};
        // The chosen keys are given as denim, beta but expected as beta, denim: the chosen part is
        // sorted by label too, not by the order of choosing.
        QTest::newRow("two chosen") << QStringList{"k-denim", "k-beta"} << ""
                                    << QStringList{"k-beta", "k-denim", "k-alpha", "k-delta"};
        // "DE" is found in "delta wear" and "Denim" whatever the case, and "del" sorts before
        // "den".
        QTest::newRow("filter ignores case") << QStringList{} << "DE" << QStringList{"k-delta", "k-denim"};
        // Only "Alpha" has no "e" and drops out. Denim leads because it is chosen; Beta and "delta
        // wear" follow by label.
        QTest::newRow("filter keeps chosen first") << QStringList{"k-denim"} << "e"
                                                   << QStringList{"k-denim", "k-beta", "k-delta"};
        // Being chosen does not exempt a value from the filter: k-beta is chosen and still not
        // listed.
        QTest::newRow("no match") << QStringList{"k-beta"} << "zzz" << QStringList{};
    }

    void listingOrdersChosenFirstThenByLabel()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, filter);
        QFETCH(QStringList, keys);
        QCOMPARE(profileValueListing(someValues(), chosen, filter), keys);
    }

    void createIsOfferedForANewLabelOnly_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("offered");
        QTest::newRow("empty") << "" << false;
        // Equal to "Denim" apart from case, so creating it would make a second value with the same
        // name.
        QTest::newRow("same label other case") << "denim" << false;
        QTest::newRow("new label") << "Linen" << true;
        // The offer compares whole labels, unlike the filter: "Den" still finds "Denim" in the
        // list, yet is new as a label.
        QTest::newRow("part of a label") << "Den" << true;
    }

    void createIsOfferedForANewLabelOnly()
    {
        QFETCH(QString, filter);
        QFETCH(bool, offered);
        QCOMPARE(offersProfileValue(someValues(), filter), offered);
    }

    // A tick moves the row to the top at once; an untick puts it back under the others.
    void tickingReordersAndClearThenApplyAnswersAnEmptySet()
    {
        // Tracked rather than awaited in place, since the task finishes only after the test itself
        // has pressed a button in the dialog.
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "Deals in",
                                                          ProfileValues{{"a", "Alpha"}, {"b", "Beta"}}, {"b"}));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        const auto labels = chooser->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) { return label->text() == "Deals in"; }));
        QCOMPARE(chooser->focusWidget(), chooser->searchEdit());
        QCOMPARE(labelsOf(*chooser), (QStringList{"Beta", "Alpha"}));
        QVERIFY(rowNamed(*chooser, "Beta")->isChecked());
        // isVisibleTo asks about the row's own hidden state relative to the chooser. With nothing
        // typed there is nothing to create.
        QVERIFY(!chooser->createRow()->isVisibleTo(chooser));

        // Unticking Beta leaves nothing chosen, so both rows fall back to label order.
        rowNamed(*chooser, "Beta")->click();
        QCOMPARE(labelsOf(*chooser), (QStringList{"Alpha", "Beta"}));
        rowNamed(*chooser, "Alpha")->click();
        rowNamed(*chooser, "Beta")->click();
        QCOMPARE(chooser->chosen(), (QStringList{"a", "b"}));

        // "Clear" only unticks; the dialog stays open and the task stays unanswered until "Apply".
        chooser->clearButton()->click();
        QVERIFY(chooser->isVisible());
        QVERIFY(chooser->chosen().isEmpty());
        QVERIFY(!rowNamed(*chooser, "Alpha")->isChecked());
        chooser->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // Three things are told apart here: the task did not fail, it holds an answer, and that
        // answer is an empty list. A dismissed dialog would stop at the second, with no answer.
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QVERIFY((*outcome->value)->isEmpty());
    }

    void cancelAndAClickOutsideAnswerNothing_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("cancel") << false;
        QTest::newRow("outside") << true;
    }

    void cancelAndAClickOutsideAnswerNothing()
    {
        QFETCH(bool, outside);
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "Brand", someValues(), {"k-alpha"}));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        // Changes the choice first, so the test also shows that a pending tick is dropped and not
        // handed back.
        rowNamed(*chooser, "Beta")->click();
        // The point is in the chooser's own coordinates, close to its top left corner; a click
        // there on the chooser itself counts as outside.
        if (outside) QTest::mouseClick(chooser, Qt::LeftButton, {}, QPoint(4, 4));
        else chooser->cancelButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // Dismissal is a normal end of the task, not an error: it succeeds and carries no value.
        QVERIFY(outcome->ok());
        QVERIFY(!outcome->value->has_value());
    }

    void singleChoiceKeepsTheLastTick()
    {
        ProfileChooserOptions options;
        options.multiple = false;
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "City", someValues(), {"k-alpha"}, options));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        // Ticking Denim has to untick Alpha, so the chosen list goes from k-alpha to k-denim and
        // never holds both.
        rowNamed(*chooser, "Denim")->click();
        QCOMPARE(chooser->chosen(), QStringList{"k-denim"});
        QVERIFY(!rowNamed(*chooser, "Alpha")->isChecked());
        QCOMPARE(labelsOf(*chooser).front(), QStringLiteral("Denim"));
        // The filter now hides the ticked Denim. Ticking Beta must still replace it, so the answer
        // is k-beta alone even though Denim's row was not on screen to be unticked.
        QTest::keyClicks(chooser->searchEdit(), "bet");
        QCOMPARE(labelsOf(*chooser), QStringList{"Beta"});
        rowNamed(*chooser, "Beta")->click();
        chooser->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE(**outcome->value, QStringList{"k-beta"});
    }

    // The created value is listed ticked under the typed text, the list unfiltered, and the
    // caller's map holds it; the buttons wait while it is made.
    void aCreatedValueIsTickedAndTheCallersMapGrows()
    {
        // Handed over as a shared pointer, so the test can see the entry the dialog adds to the
        // same map.
        auto values = std::make_shared<ProfileValues>(someValues());
        // Holds the creation open: the coroutine below looks at it every 5 ms, and the test sets
        // it once the waiting state has been checked.
        bool release = false;
        QString asked;
        ProfileChooserOptions options;
        options.create = [&release, &asked](QString text) -> QCoro::Task<std::optional<QString>> {
            asked = text;
            while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Only the key comes from here; the label "Linen" checked below is taken from the
            // typed text.
            co_return QStringLiteral("k-linen");
        };
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "Deals in", values, {"k-beta"}, options));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        // Blanks alone count as nothing typed, so no row offers to create them.
        QTest::keyClicks(chooser->searchEdit(), "  ");
        QVERIFY(!chooser->createRow()->isVisibleTo(chooser));
        chooser->searchEdit()->setText(QStringLiteral("denim"));
        QVERIFY(!chooser->createRow()->isVisibleTo(chooser));
        // The surrounding blanks are trimmed both in the offer's text and in what reaches the
        // create function, as the check on asked shows.
        chooser->searchEdit()->setText(QStringLiteral(" Linen "));
        QVERIFY(chooser->createRow()->isVisibleTo(chooser));
        QCOMPARE(chooser->createRow()->text(), QStringLiteral("Create \u201CLinen\u201D"));

        chooser->createRow()->click();
        // Checked straight after the click without spinning: the create function has already been
        // entered and is now suspended.
        QVERIFY(chooser->creating());
        QCOMPARE(asked, QStringLiteral("Linen"));
        for (QPushButton* button : {chooser->cancelButton(), chooser->clearButton(), chooser->applyButton(), chooser->createRow()})
            QVERIFY(!button->isEnabled());
        release = true;
        QVERIFY(spinUntil([&] { return !chooser->creating(); }, kPatienceMs));
        QVERIFY(chooser->searchEdit()->text().isEmpty());
        // Beta and Linen are ticked and lead by label, then the other three by label. All five
        // show only because the search text was cleared; with " Linen " still in place the rest
        // would be hidden.
        QCOMPARE(labelsOf(*chooser), (QStringList{"Beta", "Linen", "Alpha", "delta wear", "Denim"}));
        QVERIFY(rowNamed(*chooser, "Linen")->isChecked());
        QVERIFY(chooser->applyButton()->isEnabled());
        // The new pair is appended at the end of the map; the sorted position in the dialog comes
        // from the listing alone.
        QCOMPARE(values->back(), (std::pair<QString, QString>{"k-linen", "Linen"}));
        chooser->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE(**outcome->value, (QStringList{"k-beta", "k-linen"}));
    }

    void aFailedCreationIsShownAndKeepsWhatWasTyped()
    {
        ProfileChooserOptions options;
        options.create = [](QString) -> QCoro::Task<std::optional<QString>> {
            // Suspends before throwing, so the failure arrives after the click has returned and
            // not within it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw ApiException(QStringLiteral("You cannot add categories."), 403);
        };
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "Deals in", someValues(), {"k-alpha"}, options));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        chooser->searchEdit()->setText(QStringLiteral("Silk"));
        chooser->createRow()->click();
        QVERIFY(spinUntil([&] { return !chooser->creating(); }, kPatienceMs));
        QVERIFY(chooser->failureLine()->isVisibleTo(chooser));
        QCOMPARE(chooser->failureLine()->text(), QStringLiteral("You cannot add categories."));
        // The typed text and the earlier choice both survive, so the user can try again without
        // starting over.
        QCOMPARE(chooser->searchEdit()->text(), QStringLiteral("Silk"));
        QCOMPARE(chooser->chosen(), QStringList{"k-alpha"});
        QVERIFY(chooser->isVisible());
        deliverPosted();
        saveShot(*chooser, QStringLiteral("profile_value_chooser_failure"));
        // Ends the tracked task before the test returns, so that none is left waiting on a dialog
        // that cleanup deletes.
        chooser->cancelButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
    }

    void chooserShot()
    {
        // Each city serves as its own key and label, so "Ludhiana" can be named as the chosen key
        // directly.
        ProfileValues cities;
        for (const char* city : {"Surat", "Ahmedabad", "Ludhiana", "Jaipur", "Delhi", "Kolkata", "Mumbai", "Tiruppur",
                                 "Bengaluru", "Erode", "Panipat", "Indore"})
            cities.emplace_back(QString::fromLatin1(city), QString::fromLatin1(city));
        ProfileChooserOptions options;
        options.multiple = false;
        const Outcome outcome = track(chooseProfileValues(m_window.get(), "City", cities, {"Ludhiana"}, options));
        ProfileValueChooser* chooser = openChooser();
        QVERIFY(chooser);
        deliverPosted();
        saveShot(*chooser, QStringLiteral("profile_value_chooser"));
        chooser->cancelButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestProfileValueChooser)
#include "test_profile_value_chooser.moc"
