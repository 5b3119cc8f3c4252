// The stock group organiser: its listing (filter as typed, chosen first), subtitles, the apply
// button's count, the request with groups hidden by the filter, a failed apply that keeps the
// choice, a failed load raised to the caller, dismissal, the real stand-in, and pictures.
#include "api/sales_api.h"
#include "customers/stock_group_organiser.h"
#include "kit/kit_forms.h"
#include "kit/motion.h"
#include "profile_chooser_lookup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/still_for_shot.h"
#include "test_customer_tools_support.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The load (GET) and the apply (PUT) use this same path, so request counts on it cover both, and
// an answer set for it replaces whichever was set before.
constexpr auto kPath = "/catalogue/groups";
// Two entries are there for edge cases: "festive-2026" has no label among the audiences, and one
// name is the number 1200, which must be listed and filtered as text. The audiences are not in
// alphabetical order, so their given order can be checked.
constexpr auto kGroups = "{'groups':[{'name':'Kurtas','audience':'women','count':42},"
                         "{'name':'Kids Frocks','audience':'kids','count':7},"
                         "{'name':'Men Shirts','audience':'men','count':18},"
                         "{'name':'Sarees Silk','audience':'festive-2026','count':5},"
                         "{'name':1200,'audience':'unclassified','count':3}],"
                         "'audiences':{'unclassified':'Unclassified','men':'Men','women':'Women','kids':'Kids'}}";

QStringList shownNames(const StockGroupOrganiserState& state)
{
    QStringList names;
    // listing() yields indexes into groups(), already filtered and ordered, not the groups
    // themselves.
    for (const int index : state.listing()) names << state.groups()[std::size_t(index)].name;
    return names;
}

QStringList shownBoxes(const StockGroupOrganiser& dialog)
{
    QStringList names;
    // The group's name is read from the box's accessible name, so this also checks that each tick
    // box is named for assistive tools.
    for (const QCheckBox* box : dialog.shownRows()) names << box->accessibleName();
    return names;
}

}  // namespace

// m_window, m_api and m_routes come from DialogFixture. The tests either build the dialog from a
// ready answer with open(), or go through organiseStockGroups, which loads first, and then fetch
// the dialog with shown().
class TestStockGroupOrganiser : public DialogFixture
{
    Q_OBJECT

    StockGroupOrganiser* open(const char* answer = kGroups)
    {
        // Skips the load: the answer is passed in directly, so the first request a test sees is
        // its apply. The tests call openDialogWindow before this, and delete the returned dialog
        // themselves.
        auto* dialog = new StockGroupOrganiser(*m_api, jsonLiteral(answer), m_window.get());
        // QDialog::open returns at once, unlike exec, so the test can go on to work the dialog.
        dialog->open();
        return dialog;
    }

    // For dialogs opened by organiseStockGroups, which appear only after the load is answered.
    // Null when none becomes visible within kPatienceMs.
    StockGroupOrganiser* shown()
    {
        StockGroupOrganiser* found = nullptr;
        spinUntil([&] { return (found = m_window->findChild<StockGroupOrganiser*>()) && found->isVisible(); },
                  kPatienceMs);
        return found;
    }

    // The last request on the path may be a load or an apply, so this is meaningful only after an
    // apply has gone out. At least one request must have been received, since last() needs a list
    // that is not empty.
    [[nodiscard]] QString lastBody() const
    {
        return QString::fromUtf8(m_routes->sentTo(QString::fromLatin1(kPath)).last().body);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
    }

    void cleanup() { closeDialogWindow(); }

    // The filter is the typed text lower-cased, blanks kept; chosen groups lead, each part in
    // the answer's order.
    void listing_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << QStringList() << QString()
                             << QStringList{"Kurtas", "Kids Frocks", "Men Shirts", "Sarees Silk", "1200"};
        // "RT" becomes "rt", which is in "Kurtas" and "Men Shirts" and in no other name.
        QTest::newRow("any case") << QStringList() << QStringLiteral("RT") << QStringList{"Kurtas", "Men Shirts"};
        // The blank is part of what must match: "kids frocks" contains "kids " with its blank, so
        // the group is kept.
        QTest::newRow("trailing blank") << QStringList() << QStringLiteral("kids ") << QStringList{"Kids Frocks"};
        QTest::newRow("blank only matches blanks") << QStringList() << QStringLiteral(" ")
                                                   << QStringList{"Kids Frocks", "Men Shirts", "Sarees Silk"};
        // Ticked as Sarees Silk, then Kids Frocks, but listed the other way round, since the
        // answer names Kids Frocks first.
        QTest::newRow("chosen first") << QStringList{"Sarees Silk", "Kids Frocks"} << QString()
                                      << QStringList{"Kids Frocks", "Sarees Silk", "Kurtas", "Men Shirts", "1200"};
        // "s" drops only "1200". The two chosen groups lead in the answer's order, Kurtas before
        // Men Shirts, and the two others that match follow.
        QTest::newRow("chosen and filtered") << QStringList{"Men Shirts", "Kurtas"} << QStringLiteral("s")
                                             << QStringList{"Kurtas", "Men Shirts", "Kids Frocks", "Sarees Silk"};
        QTest::newRow("number name") << QStringList() << QStringLiteral("20") << QStringList{"1200"};
    }

    void listing()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        openDialogWindow({1400, 900});
        StockGroupOrganiserState state(*m_api, jsonLiteral(kGroups));
        for (const QString& name : ticked) state.toggle(name, true);
        state.setFilter(filter);
        QCOMPARE(shownNames(state), shown);
        // chosen() keeps the order of ticking and is untouched by the filter, unlike the listing
        // checked just above.
        QCOMPARE(state.chosen(), ticked);
    }

    // Labels from the vocabulary, else the key itself; the count as given.
    void subtitles()
    {
        openDialogWindow({1400, 900});
        StockGroupOrganiser* dialog = open();
        QStringList subtitles;
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("stock-group-subtitle")))
            subtitles << label->text();
        // Sorted so the check does not depend on the order in which the labels are found. The sort
        // is by character code, which puts "festive-2026" after all the capitals.
        subtitles.sort();
        QCOMPARE(subtitles, (QStringList{"Kids \u00B7 7 articles", "Men \u00B7 18 articles", "Unclassified \u00B7 3 articles",
                                         "Women \u00B7 42 articles", "festive-2026 \u00B7 5 articles"}));
        // The options are the vocabulary's labels in its own order. "festive-2026" is not offered,
        // though a group holds it.
        QCOMPARE(dialog->audienceChoice()->options(), (QStringList{"Unclassified", "Men", "Women", "Kids"}));
        // The choice starts at "unclassified" whatever the groups hold.
        QCOMPARE(dialog->audienceChoice()->value(), std::optional<QString>(QStringLiteral("Unclassified")));
        delete dialog;
    }

    // None ticked: disabled. Groups hidden by the filter stay chosen and are sent in ticking
    // order; a group ticked under a filter moves to the top.
    void applies()
    {
        openDialogWindow({1400, 900});
        // Set before the dialog is opened, so the apply finds its answer waiting.
        m_routes->answer(QString::fromLatin1(kPath), 200, "{\"ok\":true,\"updated\":49}");
        StockGroupOrganiser* dialog = open();
        QVERIFY(!dialog->applyButton()->isEnabled());
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply to 0 groups"));
        dialog->tick(QStringLiteral("Sarees Silk"))->click();
        QVERIFY(dialog->applyButton()->isEnabled());
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply to 1 group"));
        QCOMPARE(shownBoxes(*dialog).first(), QStringLiteral("Sarees Silk"));

        // Sarees Silk is ticked but does not match, so it leaves the list while remaining chosen.
        QTest::keyClicks(dialog->searchEdit(), QStringLiteral("KURT"));
        QCOMPARE(shownBoxes(*dialog), QStringList{"Kurtas"});
        dialog->tick(QStringLiteral("Kurtas"))->click();
        dialog->searchEdit()->clear();
        // Kurtas was ticked second yet stands first, because the chosen part follows the answer's
        // order.
        QCOMPARE(shownBoxes(*dialog),
                 (QStringList{"Kurtas", "Sarees Silk", "Kids Frocks", "Men Shirts", "1200"}));
        QCOMPARE(dialog->applyButton()->text(), QStringLiteral("Apply to 2 groups"));
        // Hides both chosen groups before the apply, so the body checked below shows that they are
        // sent all the same.
        QTest::keyClicks(dialog->searchEdit(), QStringLiteral("men"));
        QCOMPARE(shownBoxes(*dialog), QStringList{"Men Shirts"});
        chooseLabel(dialog->audienceChoice(), QStringLiteral("Women"));
        // The user picks the label "Women", but the state holds the key "women", which is what is
        // sent.
        QCOMPARE(dialog->state().audience(), QStringLiteral("women"));

        // Watches from before the click, so the signal cannot be missed however soon the answer
        // comes.
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        const ReceivedRequest request = m_routes->sentTo(QString::fromLatin1(kPath)).last();
        QCOMPARE(request.method, QByteArray("PUT"));
        // Compared as exact text, which fixes the order too: Sarees Silk was ticked first and is
        // sent first, the reverse of the order on screen.
        QCOMPARE(lastBody(), QStringLiteral("{\"groups\":[\"Sarees Silk\",\"Kurtas\"],\"audience\":\"women\"}"));
        delete dialog;
    }

    // A refusal shows its text plainly; the choice, the audience and the filter stay, and a
    // second apply goes out the same.
    void failedApplyKeepsTheChoice()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 403,
                         "{\"error\":\"You need permission to classify stock groups.\"}");
        StockGroupOrganiser* dialog = open();
        dialog->tick(QStringLiteral("Men Shirts"))->click();
        chooseLabel(dialog->audienceChoice(), QStringLiteral("Men"));
        // Gives the filter a value that still matches the ticked group, so its survival can be
        // checked after the refusal and the row can still be looked up.
        QTest::keyClicks(dialog->searchEdit(), QStringLiteral("sh"));
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return dialog->errorLine()->isVisible(); }, kPatienceMs));
        QCOMPARE(dialog->errorLine()->text(), QStringLiteral("You need permission to classify stock groups."));
        // The message must not be drawn in a colour close to the danger red of the palette.
        QVERIFY(!near(dialog->errorLine()->palette().color(QPalette::WindowText).rgba(), Palette::danger, 20));
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->state().chosen(), QStringList{"Men Shirts"});
        QCOMPARE(dialog->state().audience(), QStringLiteral("men"));
        QCOMPARE(dialog->searchEdit()->text(), QStringLiteral("sh"));
        QVERIFY(dialog->applyButton()->isEnabled());
        QVERIFY(dialog->tick(QStringLiteral("Men Shirts"))->isEnabled());
        // Kept before the second apply, because lastBody() reads the latest request and would then
        // give the new one.
        const QString first = lastBody();
        // Replaces the refusal, so the same choice now goes through.
        m_routes->answer(QString::fromLatin1(kPath), 200, "{\"ok\":true}");
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return finished.count() == 1; }, kPatienceMs));
        QCOMPARE(lastBody(), first);
        delete dialog;
    }

    // While it applies nothing can be changed and nothing closes it; with a choice made only
    // "Close" ends it; with none, an outside click does.
    void busyAndDismissal()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kGroups)));
        // Goes through the real entry point, so the first request is the load and the apply
        // becomes the second.
        auto run = track(organiseStockGroups(m_window.get(), *m_api));
        StockGroupOrganiser* dialog = shown();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->tick(QStringLiteral("Kurtas"))->click();
        // The point is near the corner of the dialog's own area, which counts as outside. With
        // Kurtas ticked, neither this nor Escape may throw the choice away.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        pressEscape(dialog);
        // Lets a close that was only queued take effect before the dialog is checked for being
        // visible still.
        deliverPosted();
        QVERIFY(dialog->isVisible());

        ScriptedAnswer held = ScriptedAnswer::json(200, "{\"ok\":true}");
        // The server takes the request but keeps back the answer, so the busy state lasts as long
        // as the test needs it.
        held.held = true;
        m_routes->server().queue(held);
        dialog->applyButton()->click();
        // Waits for both sides: the server has the load and the apply, and the dialog knows it is
        // busy.
        QVERIFY(spinUntil([&] { return m_routes->server().count() == 2 && dialog->state().busy(); }, kPatienceMs));
        QVERIFY(!dialog->applyButton()->isEnabled());
        QVERIFY(!dialog->closeAction()->isEnabled());
        QVERIFY(!dialog->closeButton()->isEnabled());
        QVERIFY(!dialog->audienceChoice()->isEnabled());
        QVERIFY(!dialog->tick(QStringLiteral("Kurtas"))->isEnabled());
        // Called directly, because the disabled buttons would not lead to it. The dialog itself
        // has to refuse to close while busy.
        dialog->reject();
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        deliverPosted();
        QVERIFY(dialog->isVisible());
        QVERIFY(!run->done);
        // Lets the held answer go, after which the dialog closes and the task ends.
        m_routes->server().release(1);
        QVERIFY(spinUntil([&] { return run->done; }, kPatienceMs));
        QVERIFY(run->ok());

        // Nothing chosen: an outside click ends it without a request.
        auto dismissed = track(organiseStockGroups(m_window.get(), *m_api));
        dialog = shown();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(spinUntil([&] { return dismissed->done; }, kPatienceMs));
        QCOMPARE(m_routes->countOf(QString::fromLatin1(kPath)), 3);  // two loads and one apply
        // The latest request is the second load, so the dismissal sent no apply.
        QCOMPARE(m_routes->server().last().method, QByteArray("GET"));
    }

    // A failed load goes to the caller and no dialog opens; a caller gone meanwhile gets none.
    void loading()
    {
        openDialogWindow({1400, 900});
        m_routes->answer(QString::fromLatin1(kPath), 500, "{\"error\":\"The catalogue is being rebuilt.\"}");
        // Settled rather than tracked, as no dialog is expected that the test would have to work
        // before the task can end.
        const auto failed = settle(organiseStockGroups(m_window.get(), *m_api));
        QVERIFY(failed.done);
        QCOMPARE(failed.message(), QStringLiteral("The catalogue is being rebuilt."));
        QVERIFY(!m_window->findChild<StockGroupOrganiser*>());

        // The status is a success but "groups" is a string. This has to fail like a refused load
        // and not open an empty dialog.
        m_routes->answer(QString::fromLatin1(kPath), 200, "{\"groups\":\"none\"}");
        const auto malformed = settle(organiseStockGroups(m_window.get(), *m_api));
        QVERIFY(malformed.done && !malformed.ok());
        QVERIFY(!m_window->findChild<StockGroupOrganiser*>());

        m_routes->answer(QString::fromLatin1(kPath), 200, jsonBody(jsonLiteral(kGroups)));
        // The caller is a child of the window and is deleted right after the task starts. The task
        // must still finish, with no dialog opened under a parent that is gone.
        auto* caller = new QWidget(m_window.get());
        auto gone = track(organiseStockGroups(caller, *m_api));
        delete caller;
        QVERIFY(spinUntil([&] { return gone->done; }, kPatienceMs));
        QVERIFY(!m_window->findChild<StockGroupOrganiser*>());

        // A missing vocabulary lists no audiences and keys stand for themselves.
        StockGroupOrganiserState bare(*m_api, jsonLiteral("{'groups':[{'name':'Kurtas','audience':'women','count':2}]}"));
        // With no audiences given, "women" has no label and appears in the subtitle as it stands,
        // in lower case.
        QVERIFY(bare.audiences().empty());
        QCOMPARE(bare.subtitle(bare.groups().front()), QStringLiteral("women \u00B7 2 articles"));
    }

    // Against the stand-in: the groups it lists, and an apply it keeps.
    void withTheStandIn()
    {
        // Declared before the window and so destroyed after it, since the dialog under that window
        // works with this object's API.
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        QWidget window;
        window.resize(1400, 900);
        window.show();
        auto run = track(organiseStockGroups(&window, demo.api()));
        StockGroupOrganiser* dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = window.findChild<StockGroupOrganiser*>()) && dialog->isVisible(); },
                          kPatienceMs));
        QVERIFY(!dialog->state().groups().empty());
        QVERIFY(!dialog->state().audiences().empty());
        const QString group = dialog->state().groups().front().name;
        QString audience;
        // Picks an audience the first group does not have yet, so finding it there later proves
        // the apply changed something. "unclassified" is passed over because the dialog starts on
        // it, and choosing it would change nothing.
        for (const auto& [key, label] : dialog->state().audiences())
            if (key != dialog->state().groups().front().audience && key != QLatin1String("unclassified")) {
                audience = key;
                chooseLabel(dialog->audienceChoice(), label);
                break;
            }
        // Fails here if no other audience was found, as the check after the apply would then mean
        // nothing.
        QVERIFY(!audience.isEmpty());
        dialog->tick(group)->click();
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return run->done; }, kPatienceMs));
        QVERIFY(run->ok());
        const auto after = settle(demo.api().call(QString::fromLatin1(kPath)));
        QVERIFY(after.ok());
        // Without this the loop could end with no matching row, and so no comparison, and the test
        // would still pass.
        bool found = false;
        for (const Json& row : after.value->at("groups"))
            if (qs(jsonText(row.at("name"))) == group) {
                // The name is turned into text before it is compared, since a name may be a
                // number, while the audience is read as a string.
                found = true;
                QCOMPARE(qs(row.at("audience").get<std::string>()), audience);
            }
        QVERIFY(found);
    }

    void organiserShot()
    {
        // Each width takes three pictures: freshly opened, refused with two groups chosen, and
        // with a filter that matches nothing.
        for (const int width : {1400, 800}) {
            openDialogWindow({width, 900});
            // A refusal keeps the dialog open with its message showing, which the second picture
            // needs.
            m_routes->answer(QString::fromLatin1(kPath), 403,
                             "{\"error\":\"You need permission to classify stock groups.\"}");
            StockGroupOrganiser* dialog = open();
            dialogShot(*dialog, QStringLiteral("stock-group-organiser-%1").arg(width));
            dialog->tick(QStringLiteral("Men Shirts"))->click();
            dialog->tick(QStringLiteral("1200"))->click();
            chooseLabel(dialog->audienceChoice(), QStringLiteral("Men"));
            dialog->applyButton()->click();
            QVERIFY(spinUntil([&] { return dialog->errorLine()->isVisible(); }, kPatienceMs));
            dialogShot(*dialog, QStringLiteral("stock-group-organiser-chosen-%1").arg(width));
            QTest::keyClicks(dialog->searchEdit(), QStringLiteral("nothing like it"));
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("stock-group-empty"))->isVisible());
            dialogShot(*dialog, QStringLiteral("stock-group-organiser-no-match-%1").arg(width));
            delete dialog;
            // Closed on each round, so the next width starts with a new window; cleanup only runs
            // after the whole test.
            closeDialogWindow();
        }
    }
};

QTEST_MAIN(TestStockGroupOrganiser)
#include "test_stock_group_organiser.moc"
