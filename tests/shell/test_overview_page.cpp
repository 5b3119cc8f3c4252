// The section header and the Overview body drawn from a snapshot, the width rules of their
// layouts, and the opportunity actions against a scripted service: the history read (and its
// failure shown as a notice), the refresh and notice after a save, and the permission gates.
#include "api/data_paths.h"
#include "kit/guide_anchor.h"
#include "kit/kit_panel.h"
#include "kit/kit_section_dialogs.h"
#include "shell/overview_page.h"
#include "shell/section_header.h"
#include "shell/workspace.h"
#include "support/still_for_shot.h"
#include "support/test_overview_fixture.h"

#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <set>

using namespace fixture;

namespace {

// Matches by exact object name and keeps child order, so callers can compare whole lists.
// isHidden() is true only for labels hidden in their own right: labels of a page that was never
// shown still count, which lets tests read a header without opening a window.
QStringList labelTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        if (!label->isHidden()) texts << label->text();
    return texts;
}

// Returns the first push button with exactly this text, hidden or disabled ones included, or null.
// Callers use the null to prove that an action is absent. Tool buttons are not found here.
QPushButton* button(const QWidget* root, const QString& text)
{
    for (QPushButton* candidate : root->findChildren<QPushButton*>())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// Stand-in dialogs that record how they were opened and answer as told.
struct FakeDialogs
{
    int conversations = 0;
    int editors = 0;
    // The activities handed to the last conversation opened, after the history read.
    std::vector<Json> history;
    // Empty when the editor was opened for a new opportunity. An enquiry's draft arrives here too,
    // with enquiryDraft set to tell it from a stored customer.
    std::optional<Json> editedCustomer;
    bool enquiryDraft = false;
    // What both recording dialogs return. True stands for a save, after which the tests expect a
    // refresh and a notice.
    bool answer = true;
};

// Replaces three entries of the shared sectionDialogs() table; cleanup() takes them out again. The
// closures share ownership of the record, so it stays valid for as long as either they or the test
// hold it.
std::shared_ptr<FakeDialogs> installFakeDialogs()
{
    auto fakes = std::make_shared<FakeDialogs>();
    // A QCoro task starts at once and this body never awaits, so the captured record is read
    // before the call returns. With a co_await in here, the closure in the table would have to
    // outlive the wait.
    sectionDialogs().conversation = [fakes](QWidget*, SalesApi&, Json, std::vector<Json> history) -> QCoro::Task<bool> {
        ++fakes->conversations;
        fakes->history = std::move(history);
        co_return fakes->answer;
    };
    sectionDialogs().leadEditor = [fakes](QWidget*, SalesApi&, std::optional<Json> customer, bool draft) -> QCoro::Task<bool> {
        ++fakes->editors;
        fakes->editedCustomer = std::move(customer);
        fakes->enquiryDraft = draft;
        co_return fakes->answer;
    };
    // Always answers with the same draft and counts nothing: what becomes of the draft is seen
    // through the lead editor's record.
    sectionDialogs().enquiry = [](QWidget*, SalesApi&) -> QCoro::Task<std::optional<Json>> {
        co_return Json{{"company", "Draft Co"}, {"stage", "New enquiry"}};
    };
    return fakes;
}

}  // namespace

class TestOverviewPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareWidgets();
    }

    // Qt Test runs this after every test function and data row, failed ones too. Tests that expect
    // missing dialogs, such as prioritiesRows(), depend on finding the table empty.
    void cleanup()
    {
        sectionDialogs() = {};
    }

    // Only section 0 expects a date line; the other rows check that none is shown.
    void headerTexts_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tagline");
        QTest::addColumn<bool>("dated");
        QTest::newRow("overview") << 0 << "A little focus. A lot of possibility."
                                  << "Here’s where your attention can make a difference today." << true;
        QTest::newRow("pipeline") << 1 << "Pipeline" << "See each relationship move from first enquiry to a confirmed win." << false;
        QTest::newRow("catalogue") << 4 << "Catalogue" << "Your articles, assortments and wholesale prices, together." << false;
        QTest::newRow("quotations") << 6 << "Quotations" << "Thoughtful offers. Clear numbers. Ready for review." << false;
        QTest::newRow("insights") << 7 << "Sales insights" << "A clear view of the opportunities you have recorded." << false;
    }

    void headerTexts()
    {
        QFETCH(int, section);
        QFETCH(QString, title);
        QFETCH(QString, tagline);
        QFETCH(bool, dated);
        Scripted ws;
        SectionHeader header(ws.context(SectionId{section}));
        QCOMPARE(labelTexts(&header, "header-title"), QStringList{title});
        QCOMPARE(labelTexts(&header, "header-tagline"), QStringList{tagline});
        // The expected date is fixed, so it has to come from the scripted workspace and not from
        // the machine's clock. An undated header must give an empty list, not an empty label.
        QCOMPARE(labelTexts(&header, "header-date"), dated ? QStringList{"YOUR SALES DAY  /  2026-03-10"} : QStringList{});
        // Section 2 gets no header from the factory, which answers null instead of an empty
        // widget.
        QVERIFY(!makeSectionHeaderFor(SectionId{2}, ws.state(), nullptr));
    }

    void headerActionsFollowDialogsAndRights()
    {
        Scripted ws;
        {
            // Without the customer dialogs nothing opens them.
            SectionHeader header(ws.context(SectionId{0}));
            // The whole row of actions is left out, not just disabled, while the dialogs are
            // missing.
            QVERIFY(!header.findChild<QWidget*>("header-actions"));
        }
        installFakeDialogs();
        SectionHeader overview(ws.context(SectionId{0}));
        QVERIFY(button(&overview, "Capture enquiry")->isEnabled());
        QVERIFY(button(&overview, "New opportunity")->isEnabled());
        QCOMPARE(GuideAnchor::idOf(button(&overview, "New opportunity")), QStringLiteral("new-lead"));
        QCOMPARE(GuideAnchor::idOf(button(&overview, "Capture enquiry")), QStringLiteral("capture"));
        SectionHeader insights(ws.context(SectionId{7}));
        // The dialogs are installed by now, so the missing row is due to the section itself.
        QVERIFY(!insights.findChild<QWidget*>("header-actions"));

        // Creating stays allowed and only the AI right is refused, which separates the two
        // buttons: the capture button is shown disabled, the other stays enabled.
        ws.grant({{"crm.create", true}, {"ai.use", false}});
        SectionHeader limited(ws.context(SectionId{1}));
        QVERIFY(!button(&limited, "Capture enquiry")->isEnabled());
        QVERIFY(button(&limited, "New opportunity")->isEnabled());
        // With the editor in place, the rights alone decide about the article button. Unlike the
        // capture button, it is left out when the right is missing.
        sectionDialogs().productEditor = [](QWidget*, SalesApi&) -> QCoro::Task<bool> { co_return true; };
        SectionHeader catalogue(ws.context(SectionId{4}));
        QVERIFY(!button(&catalogue, "Add article"));
        ws.grant({{"catalogue.create", true}});
        SectionHeader allowed(ws.context(SectionId{4}));
        QVERIFY(button(&allowed, "Add article"));
    }

    void approvalsNoticeAndTiles()
    {
        Scripted ws;
        OverviewPage page(ws.context(SectionId{0}));
        QCOMPARE(labelTexts(&page, "approvals-line"), QStringList{"2 staff orders waiting for your confirmation"});
        QCOMPARE(labelTexts(&page, "stat-caption").size(), 4);
        QCOMPARE(GuideAnchor::idOf(page.findChild<QWidget*>("stats")->findChildren<Panel*>().front()), QStringLiteral("stats"));
        // One click must change both the section and the part selected within it.
        button(&page, "Review approvals")->click();
        QCOMPARE(ws.state().section(), SectionId{5});
        QCOMPARE(ws.state().subSection(SectionId{5}), QStringLiteral("approvals"));

        // A teammate who may not approve sees no notice.
        Json data = snapshot();
        // The role has to change before the workspace is built from this snapshot.
        data["user"]["role"] = "sales";
        Scripted teammate(data);
        teammate.grant({{"crm.view", true}});
        OverviewPage theirs(teammate.context(SectionId{0}));
        QVERIFY(labelTexts(&theirs, "approvals-line").isEmpty());
        teammate.grant({{"orders.approve", true}});
        // The page is the same one, so rebuild() has to read the rights anew instead of keeping
        // those it was built with.
        theirs.rebuild();
        QCOMPARE(labelTexts(&theirs, "approvals-line").size(), 1);
    }

    void prioritiesRows()
    {
        Scripted ws;
        OverviewPage page(ws.context(SectionId{0}));
        QApplication::processEvents();
        auto* priorities = page.findChild<QWidget*>("priorities");
        QCOMPARE(labelTexts(priorities, "lead-reason"),
                 QStringList({"Follow-up two days late · high value", "Follow-up due today", "Waiting on samples",
                              "First call due"}));
        // Overdue reasons are red, those due today amber.
        const auto reasons = priorities->findChildren<QLabel*>("lead-reason");
        // The labels come in the same order as the texts above: index 0 is the late follow-up,
        // index 1 the one due today.
        QCOMPARE(reasons[0]->palette().color(QPalette::WindowText), tone(Palette::danger));
        QCOMPARE(reasons[1]->palette().color(QPalette::WindowText), tone(Palette::warning));
        // A customer with neither contact nor city has no second line.
        QCOMPARE(labelTexts(priorities, "lead-details"), QStringList({"Meena Shah · Surat", "Ravi Kumar · Bengaluru", "Pune"}));
        // No conversation dialog yet: no arrow to open one.
        QVERIFY(priorities->findChildren<QToolButton*>().isEmpty());

        Scripted none(emptySnapshot());
        OverviewPage empty(none.context(SectionId{0}));
        QCOMPARE(labelTexts(&empty, "no-priorities"),
                 QStringList{"No follow-ups due. Schedule the next step for your open opportunities."});
        QVERIFY(empty.findChildren<QWidget*>("lead-row").isEmpty());
    }

    void widthRules()
    {
        Scripted ws;
        auto* page = new OverviewPage(ws.context(SectionId{0}));
        // The window is 56 wider than the page it holds, as the width check below confirms.
        auto window = pageWindow(page, 850 + 56, 4000);
        QApplication::processEvents();
        QCOMPARE(page->width(), 850);
        // Direct children only, so that a panel nested inside a tile would not be counted as a
        // fifth tile.
        const auto tiles = page->findChild<QWidget*>("stats")->findChildren<Panel*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(tiles.size(), 4);
        QCOMPARE(tiles[0]->y(), tiles[3]->y());
        // Three gaps of 16 leave 802 of the 850; whole-number division gives the first tile 200.
        QCOMPARE(tiles[0]->width(), (850 - 3 * 16) / 4);
        // At exactly 850 the priorities and assistant panels stack.
        auto* priorities = page->findChild<QWidget*>("priorities");
        auto* assistant = page->findChild<QWidget*>("assistant-panel");
        QVERIFY(assistant->y() > priorities->y());
        QCOMPARE(assistant->width(), priorities->width());

        // One pixel past the limit puts the two panels side by side. The gap of 22 leaves 829, of
        // which the priorities take two thirds: 1658 / 3, cut to 552.
        window->resize(851 + 56, 4000);
        QApplication::processEvents();
        QCOMPARE(priorities->y(), assistant->y());
        QCOMPARE(priorities->width(), (851 - 22) * 2 / 3);
    }

    void stageBlocksPerRow()
    {
        Scripted ws;
        auto* summary = pipelineSummary(ws.context(SectionId{0}));
        auto window = pageWindow(summary, 848 + 56, 4000);
        QApplication::processEvents();
        // The panel's inner width is exactly 800: two blocks per row.
        QCOMPARE(summary->width() - 48, 800);
        const auto blocks = summary->findChildren<QWidget*>("stage-block");
        QCOMPARE(blocks.size(), 6);
        QCOMPARE(blocks[0]->y(), blocks[1]->y());
        QVERIFY(blocks[2]->y() > blocks[1]->y());
        // One pixel more makes the inner width 801, and all six blocks fit in one row.
        window->resize(849 + 56, 4000);
        QApplication::processEvents();
        QCOMPARE(blocks[0]->y(), blocks[5]->y());
        const auto bars = summary->findChildren<StageBar*>();
        // The fill is a fraction, about 0.214 here. The 3.0 keeps the division in floating point;
        // 3 / 14 in whole numbers would be 0.
        QCOMPARE(bars[0]->fill(), 3.0 / 14);
    }

    void overviewShot()
    {
        installFakeDialogs();
        for (const bool empty : {false, true}) {
            // With the 56 around the page these give 1344 and 744, one on each side of the 850
            // limit, so both layouts are pictured.
            for (const int width : {1400, 800}) {
                // Declared before the window, so the window is destroyed first and the workspace
                // outlives it.
                Scripted ws(empty ? emptySnapshot() : snapshot());
                auto* body = new QWidget();
                auto* column = new QVBoxLayout(body);
                column->setContentsMargins(0, 0, 0, 0);
                column->addWidget(new SectionHeader(ws.context(SectionId{0})));
                column->addSpacing(26);
                column->addWidget(new OverviewPage(ws.context(SectionId{0})));
                auto window = pageWindow(body, width);
                shot(window.get(), QStringLiteral("overview-%1-%2").arg(empty ? "empty" : "data").arg(width));
            }
        }
    }

    // The four sections inside the real shell, as a user sees them.
    void sectionsShot()
    {
        ScriptableServer server;
        // Every request is refused, so the sections can show only what the snapshot holds.
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(404, R"({"error":"Not found."})"); });
        SalesApi api(server.origin());
        Workspace shell(api, snapshot(), WorkspaceState::Hooks{});
        shell.resize(1400, 900);
        shell.show();
        for (const int section : {0, 1, 6, 7}) {
            shell.state().go(SectionId{section});
            QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), 30000);
            saveShot(shell, QStringLiteral("shell-section-%1-1400").arg(section));
        }
        // The workspace ends before the API it was built on is closed, and both happen before the
        // destructors run.
        shell.state().end();
        api.close();
    }

    // The fonts a waiting start loads ahead are the ones the frame and the Overview set on their
    // texts: a font missing from the list would be loaded while the shell is built.
    void firstFrameFontsCoverTheOverview()
    {
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(404, R"({"error":"Not found."})"); });
        SalesApi api(server.origin());
        Workspace shell(api, snapshot(), WorkspaceState::Hooks{});
        shell.resize(1400, 900);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(stillForShot(shell), 30000);
        // Sizes are compared in resolved pixels, so a font set in points and one set in pixels can
        // match. The weight is the requested one, not that of the font found for it.
        const auto key = [](const QFont& font) { return std::pair(QFontInfo(font).pixelSize(), font.weight()); };
        std::set<std::pair<int, int>> loaded;
        for (const QFont& font : Workspace::firstFrameFonts()) loaded.insert(key(font));
        QStringList missing;
        for (const QWidget* widget : shell.findChildren<QWidget*>()) {
            const bool texted = qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget);
            // isVisible() needs the shell to be on screen, unlike the isHidden() test in
            // labelTexts().
            if (!texted || !widget->isVisible() || loaded.contains(key(widget->font()))) continue;
            const auto* label = qobject_cast<const QLabel*>(widget);
            // The cast holds because a widget that passed the check above and is no label must be
            // a button.
            const QString text = label ? label->text() : static_cast<const QAbstractButton*>(widget)->text();
            missing << QStringLiteral("\"%1\" (%2 px, weight %3)")
                           .arg(text, QString::number(key(widget->font()).first), QString::number(widget->font().weight()));
        }
        // All missing fonts are gathered first, so one failed run names every one of them.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        shell.state().end();
        api.close();
    }

    void conversationReadsHistoryThenRefreshes()
    {
        auto fakes = installFakeDialogs();
        Scripted ws;
        // The path is scripted in its encoded form: the space in the id "l 1" travels as %20.
        ws.answerJson("/customer-directory/l%201/activities", fixture::j("{'items':[{'note':'n','author':'a','at':'2026-03-01'}]}"));
        QWidget host;
        host.show();
        const Json customer = {{"id", "l 1"}, {"company", "Ruchi"}};
        const auto outcome = settle(conversation(ws.context(SectionId{0}), &host, customer));
        QVERIFY(outcome.ok());
        QCOMPARE(fakes->conversations, 1);
        QCOMPARE(int(fakes->history.size()), 1);
        // The id stays one path segment.
        QCOMPARE(QString::fromUtf8(ws.server().requests().front().target), QStringLiteral("/api/customer-directory/l%201/activities"));
        // The dialog answered true, so the workspace is read again exactly once.
        QCOMPARE(ws.requestsTo("/bootstrap"), 1);
        QCOMPARE(currentToast(&host), QStringLiteral("Conversation and follow-up date saved."));
    }

    void conversationHistoryFailureIsShown()
    {
        auto fakes = installFakeDialogs();
        Scripted ws;
        ws.answerJson("/customer-directory/l1/activities", {{"error", "Customer not found."}}, 404);
        QWidget host;
        host.show();
        const auto outcome = settle(conversation(ws.context(SectionId{0}), &host, Json{{"id", "l1"}}));
        // The task itself ends well: a failed read is turned into a notice with the service's own
        // words, and the dialog stays closed.
        QVERIFY(outcome.ok());
        QCOMPARE(fakes->conversations, 0);
        QCOMPARE(currentToast(&host), QStringLiteral("Customer not found."));
    }

    void nothingAfterTheShellWentAway()
    {
        auto fakes = installFakeDialogs();
        Scripted ws;
        ScriptedAnswer slow = ScriptedAnswer::json(200, R"({"items":[]})");
        // The delay leaves time to destroy the host while the answer is still on its way.
        slow.headDelayMs = 150;
        ws.answer("/customer-directory/l1/activities", slow);
        auto host = std::make_unique<QWidget>();
        // track() is used instead of settle() because the test has to act while the task is still
        // running.
        auto outcome = track(conversation(ws.context(SectionId{0}), host.get(), Json{{"id", "l1"}}));
        QVERIFY(ws.server().waitForRequests(1));
        host.reset();
        // The task must still finish without its host; being left waiting forever would fail here.
        QVERIFY(spinUntil([&] { return outcome->done; }));
        QCOMPARE(fakes->conversations, 0);
    }

    // A new opportunity needs crm.create and a stored one crm.edit. A draft carries a customer but
    // is not stored yet, so it follows the rule for new ones.
    void editLeadGates_data()
    {
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("granted");
        QTest::addColumn<int>("opened");
        QTest::newRow("new with create") << false << false << "crm.create" << 1;
        QTest::newRow("new with edit only") << false << false << "crm.edit" << 0;
        QTest::newRow("edit with edit") << true << false << "crm.edit" << 1;
        QTest::newRow("edit with create only") << true << false << "crm.create" << 0;
        QTest::newRow("draft with create") << true << true << "crm.create" << 1;
        QTest::newRow("draft with edit only") << true << true << "crm.edit" << 0;
    }

    void editLeadGates()
    {
        QFETCH(bool, withCustomer);
        QFETCH(bool, draft);
        QFETCH(QString, granted);
        QFETCH(int, opened);
        auto fakes = installFakeDialogs();
        Scripted ws;
        ws.grant({{granted.toStdString(), true}});
        QWidget host;
        host.show();
        const std::optional<Json> customer = withCustomer ? std::optional<Json>(Json{{"id", "l1"}}) : std::nullopt;
        QVERIFY(settle(editLead(ws.context(SectionId{0}), &host, customer, draft)).ok());
        QCOMPARE(fakes->editors, opened);
        // The same number serves twice: an editor that opened and saved causes one refresh, a
        // refused one causes none.
        QCOMPARE(ws.requestsTo("/bootstrap"), opened);
        if (opened) QCOMPARE(currentToast(&host), QStringLiteral("Opportunity saved."));
    }

    void enquiryHandsItsDraftToTheEditor()
    {
        auto fakes = installFakeDialogs();
        Scripted ws;
        QWidget host;
        host.show();
        QVERIFY(settle(enquiry(ws.context(SectionId{0}), &host)).ok());
        QCOMPARE(fakes->editors, 1);
        QVERIFY(fakes->enquiryDraft);
        QCOMPARE(fakes->editedCustomer->value("company", ""), "Draft Co");

        // crm.create stays granted, so only the missing ai.use can stop the second enquiry. The
        // count staying at 1 shows that no editor opened again.
        ws.grant({{"crm.create", true}, {"ai.use", false}});
        QVERIFY(settle(enquiry(ws.context(SectionId{0}), &host)).ok());
        QCOMPARE(fakes->editors, 1);
    }
};

QTEST_MAIN(TestOverviewPage)
#include "test_overview_page.moc"
