// The Pipeline board and the Sales insights body drawn from a snapshot: columns, counts and
// cards, sideways and per-column scrolling, what a tap opens for whom, the win rate, lost deals
// and recent conversations, with pictures at 1400 and 800 wide.
#include "api/data_paths.h"
#include "kit/guide_anchor.h"
#include "shell/insights_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/theme_tabular.h"
#include "kit/kit_section_dialogs.h"
#include "customers/pipeline_page.h"
#include "shell/section_header.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/test_overview_fixture.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

using namespace fixture;

namespace {

// The search takes in the whole tree below the root, hidden labels too, and gives them in tree
// order. A comparison with an exact list therefore also checks the order in which the page built
// its labels.
QStringList labelTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name)) texts << label->text();
    return texts;
}

// The click goes to the widget passed in, not to a child lying at that point. The point is ten
// pixels in from the top left corner, so the widget must be larger than that.
void tap(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
}

// Adding the body to the layout makes it a child of the returned page, which itself has no parent
// yet; the callers hand it on to pageWindow. The stretch at the end takes up spare height below
// the body.
QWidget* pageWithHeader(WorkspaceState& state, int section, QWidget* body)
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new SectionHeader(sectionContextFor(state, SectionId{section})));
    column->addSpacing(26);
    column->addWidget(body);
    column->addStretch(1);
    return page;
}

}  // namespace

// Apart from the demo test, each test scripts its own workspace, so the order of the tests does
// not matter. What they share is the table behind sectionDialogs().
class TestPipelinePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareWidgets();
    }

    // Runs after each test and each data row, also when a check ended the test early. The dialog
    // replacements capture counters on the stack of the test by reference, so they must not
    // outlive it.
    void cleanup()
    {
        sectionDialogs() = {};
    }

    void boardColumnsAndCards()
    {
        Json data = snapshot();
        // No column has the stage "Archived", so this lead must change neither a count nor the
        // number of cards.
        data["leads"].push_back({{"id", "x"}, {"company", "Nowhere"}, {"stage", "Archived"}});
        Scripted ws(data);
        auto* board = new PipelinePage(ws.context(SectionId{1}));
        auto window = pageWindow(board, 1400);
        const auto columns = board->findChildren<Panel*>("pipeline-column");
        QCOMPARE(columns.size(), 6);
        for (const Panel* column : columns) QCOMPARE(column->width(), PipelinePage::columnWidth);
        // Measured from left edge to left edge, so extra layout spacing or a stretched column
        // would show here.
        QCOMPARE(columns[1]->x() - columns[0]->x(), PipelinePage::columnWidth + PipelinePage::columnGap);
        QCOMPARE(board->findChild<QScrollArea*>("pipeline-band")->height(), PipelinePage::bandHeight);
        // Counts from the snapshot's leads alone; the unknown stage is nowhere.
        QCOMPARE(labelTexts(board, "stage-count"), QStringList({"2", "1", "1", "1", "1", "1"}));
        // The counts add up to this: 2 + 1 + 1 + 1 + 1 + 1 = 7, which leaves no card over for the
        // archived lead.
        QCOMPARE(board->findChildren<Panel*>("pipeline-card").size(), 7);
        QVERIFY(GuideAnchor::find(board, QStringLiteral("pipeline-stage")));
        // Anchors are looked up by string, and this one is built from the stage name, space
        // included. Renaming a stage moves its anchor too.
        QVERIFY(GuideAnchor::find(board, QStringLiteral("stage-Quotation sent")));

        const QStringList next = labelTexts(board, "card-next");
        QVERIFY(next.contains(QStringLiteral("Next contact · 2026-03-08")));
        QVERIFY(next.contains(QStringLiteral("No follow-up scheduled")));
        // A long requirement is cut to two lines.
        const QStringList interests = labelTexts(board, "card-interest");
        QVERIFY(interests.contains(QStringLiteral("School uniforms")));
        // value(0) gives an empty string when nothing matches, so a missing card fails the next
        // comparison instead of reading past the end of the list.
        const QString longest = interests.filter(QStringLiteral("Printed")).value(0);
        // One line break means two lines: the cut text carries its own break and does not leave
        // the wrapping to the label.
        QCOMPARE(longest.count(QLatin1Char('\n')), 1);
        QVERIFY2(longest.endsWith(QStringLiteral("…")), qPrintable(longest));
        shot(window.get(), QStringLiteral("pipeline-data-1400"));
    }

    void narrowBoardScrollsSideways()
    {
        Scripted ws;
        auto* body = pageWithHeader(ws.state(), 1, new PipelinePage(ws.context(SectionId{1})));
        auto window = pageWindow(body, 800);
        auto* band = body->findChild<QScrollArea*>("pipeline-band");
        // A maximum above zero means the columns are wider than the band can show at this width.
        QVERIFY(band->horizontalScrollBar()->maximum() > 0);
        QVERIFY(band->horizontalScrollBar()->isVisible());
        shot(window.get(), QStringLiteral("pipeline-data-800"));

        // Each column scrolls its own cards.
        Json data = snapshot();
        // Twelve more cards overfill the second column, "Qualified", while the first keeps its two
        // cards. That is why one scroll bar below has a range and the other has none.
        for (int i = 0; i < 12; ++i)
            data["leads"].push_back({{"id", "n" + std::to_string(i)}, {"company", "Firm " + std::to_string(i)}, {"stage", "Qualified"}});
        Scripted many(data);
        auto* board = new PipelinePage(many.context(SectionId{1}));
        auto tall = pageWindow(board, 1400);
        const auto scrolls = board->findChildren<QScrollArea*>("column-scroll");
        QVERIFY(scrolls[1]->verticalScrollBar()->maximum() > 0);
        QCOMPARE(scrolls[0]->verticalScrollBar()->maximum(), 0);
    }

    void emptyBoard()
    {
        Scripted ws(emptySnapshot());
        auto* body = pageWithHeader(ws.state(), 1, new PipelinePage(ws.context(SectionId{1})));
        auto window = pageWindow(body, 1400);
        // Columns do not depend on leads: with none, the six stages still stand with a zero each.
        QCOMPARE(labelTexts(body, "stage-count"), QStringList({"0", "0", "0", "0", "0", "0"}));
        shot(window.get(), QStringLiteral("pipeline-empty-1400"));
    }

    void tapOpensEditorOrConversation_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("editor with crm.edit") << true;
        QTest::newRow("conversation without") << false;
    }

    void tapOpensEditorOrConversation()
    {
        QFETCH(bool, edit);
        int editors = 0;
        int conversations = 0;
        // Both replacements count the call and return at once, so no real dialog opens and the
        // test is not held up. Which counter rises shows the way the tap went.
        sectionDialogs().leadEditor = [&editors](QWidget*, SalesApi&, std::optional<Json>, bool) -> QCoro::Task<bool> {
            ++editors;
            co_return false;
        };
        sectionDialogs().conversation = [&conversations](QWidget*, SalesApi&, Json, std::vector<Json>) -> QCoro::Task<bool> {
            ++conversations;
            co_return false;
        };
        Scripted ws;
        ws.answerJson("/customer-directory/l1/activities", {{"items", Json::array()}});
        // Viewing is granted in both rows, so the outcome hangs on crm.edit alone. The grant comes
        // before the board is built.
        ws.grant({{"crm.view", true}, {"crm.edit", edit}});
        auto* board = new PipelinePage(ws.context(SectionId{1}));
        auto window = pageWindow(board, 1400);
        Panel* ruchi = nullptr;
        // A card is recognised by its first label, which must be the company name. Putting another
        // label ahead of it in the card would leave ruchi null and stop the test at the next
        // check.
        for (Panel* card : board->findChildren<Panel*>("pipeline-card"))
            if (card->findChild<QLabel*>() && card->findChild<QLabel*>()->text() == QLatin1String("Ruchi Fabrics")) ruchi = card;
        QVERIFY(ruchi);
        tap(ruchi);
        // Either dialog ends the wait; the two comparisons after it tell which one it was.
        QVERIFY(spinUntil([&] { return editors + conversations == 1; }));
        QCOMPARE(editors, edit ? 1 : 0);
        QCOMPARE(conversations, edit ? 0 : 1);
    }

    void insightsFigures()
    {
        Scripted ws;
        auto* insights = new InsightsPage(ws.context(SectionId{7}));
        auto window = pageWindow(insights, 1400);
        const auto* figure = insights->findChild<FigureText*>("win-rate-figure");
        QCOMPARE(figure->text(), QStringLiteral("60%"));
        // 3 / 5 gives the 60% above. Five closed less three won leaves two, yet one lost company
        // is listed below, so the figure is not a count of the listed deals.
        QCOMPARE(labelTexts(insights, "win-rate-caption"),
                 QStringList{"3 won / 5 closed opportunities. Excludes open opportunities."});
        QCOMPARE(labelTexts(insights, "lost-company"), QStringList{"Delhi Denim Co"});
        QVERIFY(labelTexts(insights, "no-lost-deals").isEmpty());
        QCOMPARE(insights->findChildren<QWidget*>("conversation-entry").size(), 3);
        // Two panels side by side above 530.
        auto* rate = insights->findChild<Panel*>("win-rate");
        auto* lost = insights->findChild<Panel*>("lost-deals");
        QCOMPARE(rate->y(), lost->y());
    }

    // Against the demo: the snapshot keeps the latest closed customers beside the most urgent
    // open ones, so every lost deal is listed with the reason it was lost.
    void lostDealsOfTheDemo()
    {
        SignedInDemo demo;
        QVERIFY2(demo.signIn(true), qPrintable(demo.failure()));
        const auto data = settle(demo.api().bootstrap(true), kPatienceMs);
        QVERIFY2(data.ok(), qPrintable(data.message()));
        const Json& lost = (*data.value)["customerSummary"]["stages"]["Lost"];
        // With no lost deal in the summary, the comparisons of counts below would prove nothing.
        QVERIFY(lost.is_object() && lost.value("count", 0) > 0);
        const int count = lost.value("count", 0);
        WorkspaceState state(demo.api(), *data.value, WorkspaceState::Hooks{});
        for (const int width : {1400, 900}) {
            auto* insights = new InsightsPage(sectionContextFor(state, SectionId{7}));
            auto window = pageWindow(pageWithHeader(state, 7, insights), width);
            // The count comes from the summary and the labels from the customers in the snapshot,
            // so a snapshot that left out a lost customer fails here.
            QCOMPARE(int(labelTexts(insights, "lost-company").size()), count);
            const QStringList reasons = labelTexts(insights, "lost-reason");
            QCOMPARE(int(reasons.size()), count);
            // A null QString equals an empty one, so this finds a reason label without text
            // whichever way it was left blank.
            QVERIFY2(!reasons.contains(QString()), qPrintable(reasons.join(QStringLiteral(" | "))));
            // Several different reasons are asked for, so one fallback text repeated on every row
            // would not pass.
            QVERIFY(QSet<QString>(reasons.begin(), reasons.end()).size() >= 4);
            QVERIFY(labelTexts(insights, "no-lost-deals").isEmpty());
            shot(window.get(), QStringLiteral("insights-demo-%1").arg(width));
        }
        // Both windows went at the end of their turn of the loop, so no page built on this state
        // is left when it ends.
        state.end();
    }

    void insightsShots()
    {
        for (const bool empty : {false, true}) {
            for (const int width : {1400, 800}) {
                Json data = empty ? emptySnapshot() : snapshot();
                // Nine entries on top of the three the plain snapshot shows make twelve, while the
                // page is expected to show eight: the list is capped. The day runs from 01 to 06
                // and starts again, so some entries share a time.
                if (!empty)
                    for (int i = 0; i < 9; ++i)
                        data["activities"].push_back({{"note", "Follow-up call " + std::to_string(i)}, {"author", "Vikram"},
                                                      {"at", "2026-03-0" + std::to_string(i % 6 + 1) + "T10:00:00Z"}});
                Scripted ws(data);
                auto* insights = new InsightsPage(ws.context(SectionId{7}));
                auto window = pageWindow(pageWithHeader(ws.state(), 7, insights), width);
                // Without closed deals there is nothing to divide by, so the figure is a dash and
                // not 0%.
                if (!empty) QCOMPARE(insights->findChildren<QWidget*>("conversation-entry").size(), 8);
                else QCOMPARE(insights->findChild<FigureText*>("win-rate-figure")->text(), QStringLiteral("—"));
                shot(window.get(), QStringLiteral("insights-%1-%2").arg(empty ? "empty" : "data").arg(width));
            }
        }
    }

    void scrollSurvivesRepublishing()
    {
        Scripted ws;
        auto* board = new PipelinePage(ws.context(SectionId{1}));
        auto window = pageWindow(board, 800);
        auto* across = board->findChild<QScrollArea*>("pipeline-band")->horizontalScrollBar();
        // The scroll bar clamps to its range, so the board must overflow by at least 200 at this
        // width for the later comparisons to hold.
        across->setValue(200);
        // This card is the witness: still visible means the board was left alone, hidden means it
        // was drawn anew.
        QWidget* firstCard = board->findChild<Panel*>("pipeline-card");
        // The access check hands the same snapshot again: nothing is redrawn.
        ws.state().replaceSnapshot(snapshot());
        QApplication::processEvents();
        QVERIFY(firstCard->isVisibleTo(board));
        QCOMPARE(across->value(), 200);
        // A new lead comes with a new revision.
        Json changed = snapshot();
        // Unlike the snapshot handed over before, this one differs in its revision as well as in
        // its leads.
        changed["revision"] = "r2";
        changed["leads"].push_back({{"id", "n1"}, {"company", "New Firm"}, {"stage", "Won"}});
        ws.state().replaceSnapshot(changed);
        QVERIFY(spinUntil([&] { return across->value() == 200; }));
        QVERIFY(!firstCard->isVisibleTo(board));
    }

    void redrawsOnANewSnapshot()
    {
        Scripted ws;
        auto* board = new PipelinePage(ws.context(SectionId{1}));
        auto window = pageWindow(board, 1400);
        ws.state().replaceSnapshot(emptySnapshot());
        QApplication::processEvents();
        QStringList visible;
        // Labels from the earlier drawing may still be in the tree, so labelTexts could return
        // both sets. Keeping the visible ones leaves the six counts now on the board.
        for (QLabel* label : board->findChildren<QLabel*>("stage-count"))
            if (!label->isHidden() && label->isVisibleTo(board)) visible << label->text();
        QCOMPARE(visible, QStringList({"0", "0", "0", "0", "0", "0"}));
    }
};

QTEST_MAIN(TestPipelinePage)
#include "test_pipeline_page.moc"
