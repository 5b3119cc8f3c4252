// The sales agent policy against the real stand-in: the owner edits and saves the policy, the
// service keeps it, and each example of the preview gets its decision from the saved policy; a
// teammate without the right to manage Nabru AI is refused by the service itself; and the
// Settings page's "Nabru AI" category holds the model's status above the policy, at two widths.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "assistant/agent_policy/agent_policy_section.h"
#include "assistant/test_agent_policy_support.h"
#include "assistant/model_status/managed_ai_status.h"
#include "assistant/model_status/managed_ai_status_state.h"
#include "kit/kit_forms.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/data_root.h"
#include "support/event_turns.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"
#include "workspace_admin/settings_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Used both when the service is set up and when the teammate signs in, so the two must stay the
// same string or that sign-in fails.
constexpr auto kStaffPassword = "Farhan-staff-2026";

// A label that cannot be found gives an empty string, so a wrong object name shows up as a failed
// comparison instead of a null dereference.
QString textOf(QWidget& root, const char* name)
{
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

} // namespace

// One signed-in service is shared by the whole run, while the window and its section are new for
// each test. A saved policy therefore outlives the test that saved it, and the tests that save put
// the earlier values back at their end.
class TestAgentPolicyStandIn : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;
    // Made in initTestCase and released in cleanupTestCase. The sections are built on its API, and
    // cleanup has already removed the window that owns them by the time this goes.
    std::unique_ptr<SignedInDemo> m_demo;
    std::unique_ptr<QWidget> m_window;

    // Returns null only when the wait runs out. A refused load also counts as settled, so a caller
    // must still look at adopted() to know whether a policy arrived. The saves counter is held by
    // pointer and must outlive the section.
    AgentPolicySection* showSection(SalesApi& api, bool editable, int* saves = nullptr)
    {
        auto* section = new AgentPolicySection(api, editable, [saves]() -> QCoro::Task<void> {
            if (saves) ++*saves;
            co_return;
        }, m_window.get());
        // In a column of the window, as on the page: it takes the height its content asks for.
        auto* column = new QVBoxLayout(m_window.get());
        section->setFixedWidth(860);
        column->addWidget(section);
        column->addStretch(1);
        section->show();
        // Being idle is not enough by itself: the section must also hold a policy or an error, so
        // the wait cannot end before the load has produced a result.
        const auto settled = [section] {
            return !section->state().busy() && (section->state().adopted() || section->state().error().has_value());
        };
        return spinUntil(settled, kPatienceMs) ? section : nullptr;
    }

    // Selecting the old text first makes the typed keys replace it. Real key events also raise
    // QLineEdit's textEdited signal, which setText would not.
    static void type(AgentPolicySection& section, const char* name, const QString& text)
    {
        QLineEdit* line = section.findChild<InputField*>(QString::fromLatin1(name))->lineEdit();
        line->selectAll();
        QTest::keyClicks(line, text);
    }

    static void pickExample(AgentPolicySection& section, int index)
    {
        activate(section.findChild<Dropdown*>(QStringLiteral("agent-example")), index);
    }

    // Evaluates the chosen example and gives the outcome text shown.
    static QString evaluate(AgentPolicySection& section)
    {
        // Problems come back as text, not as a failed check in here, so the caller's QCOMPARE
        // prints what went wrong beside the outcome it expected.
        QPushButton* preview = section.findChild<QPushButton*>(QStringLiteral("agent-preview"));
        // A disabled button ignores the click, and the label could then still show the previous
        // decision. The marker keeps that from passing as a new one, and one test compares against
        // it on purpose.
        if (!preview->isEnabled()) return QStringLiteral("<preview disabled>");
        QTest::mouseClick(preview, Qt::LeftButton);
        if (!spinUntil([&] { return !section.state().busy(); }, kPatienceMs)) return QStringLiteral("<still busy>");
        if (section.state().error()) return *section.state().error();
        return textOf(section, "agent-decision-outcome");
    }

    // Saves with the button and succeeds only if the wait ended in time, no error is shown and no
    // edit is left over. Make an edit before calling it, since the last condition says nothing
    // about a policy that was not changed.
    static bool saved(AgentPolicySection& section)
    {
        QTest::mouseClick(section.findChild<QPushButton*>(QStringLiteral("agent-save")), Qt::LeftButton);
        return spinUntil([&] { return !section.state().busy(); }, kPatienceMs) && !section.state().error() &&
               !section.state().edited();
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
        applyKitTheme();
        // Intervals of a day keep workspace polling from falling into a test and adding requests
        // of its own.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QStringLiteral("Harish-owner-2026"), QString::fromLatin1(kStaffPassword)));
        // When initTestCase fails, Qt Test runs none of the test functions, so the sign-in's own
        // message is the one to show here.
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 2400);
        m_window->show();
    }
    // Deleting the window deletes the section it owns. Qt Test calls this after a failed test too,
    // so a section is not carried into the next one.
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_demo.reset(); }

    // The steps build on one another: each decision depends on the policy as last saved, so moving
    // a step changes the outcomes expected after it.
    void theOwnerEditsSavesAndPreviewsEachOutcome()
    {
        int saves = 0;
        AgentPolicySection* section = showSection(m_demo->api(), true, &saves);
        QVERIFY(section && section->state().adopted());
        QCOMPARE(section->findChild<InputField*>(QStringLiteral("agent-discount"))->text(), QStringLiteral("5.00"));

        type(*section, "agent-discount", QStringLiteral("12.5"));
        tick(section->findChild<QCheckBox*>(QStringLiteral("agent-greetings")));
        QVERIFY(saved(*section));
        QCOMPARE(saves, 1);
        // Reads the policy back with a separate request, not from the section's state, to show
        // that the service kept it. The percentage is stored in basis points: 12.5 typed becomes
        // 1250, and the field then shows 12.50.
        const auto stored = settle(m_demo->api().call(QStringLiteral("/settings/sales-agent")));
        QVERIFY(stored.ok());
        QCOMPARE((*stored.value)["maxDiscountBps"], Json(1250));
        QCOMPARE((*stored.value)["automaticGreetings"], Json(true));
        QCOMPARE(section->findChild<InputField*>(QStringLiteral("agent-discount"))->text(), QStringLiteral("12.50"));

        // No example has been picked yet, so this evaluates the one the section starts with, index
        // 0.
        QCOMPARE(evaluate(*section), QStringLiteral("Automatically allowed")); // an ordinary enquiry, assisted
        QVERIFY(textOf(*section, "agent-decision-explanation").contains(QStringLiteral("Assisted")));
        pickExample(*section, 1);
        type(*section, "agent-requested-discount", QStringLiteral("10"));
        QCOMPARE(evaluate(*section), QStringLiteral("Automatically allowed"));
        QVERIFY(textOf(*section, "agent-decision-explanation").contains(QStringLiteral("12.5%")));
        saveShot(*section, QStringLiteral("agent-policy-stand-in-discount-within"));
        // The saved limit is 12.5%: the 10% asked for above was within it, while 15% goes over it
        // and needs a person.
        type(*section, "agent-requested-discount", QStringLiteral("15"));
        QCOMPARE(evaluate(*section), QStringLiteral("Human approval required"));
        pickExample(*section, 2);
        QCOMPARE(evaluate(*section), QStringLiteral("Human approval required"));
        pickExample(*section, 3);
        QCOMPARE(evaluate(*section), QStringLiteral("Clarification or escalation"));
        pickExample(*section, 4);
        QCOMPARE(evaluate(*section), QStringLiteral("Automatic AI messaging paused"));
        pickExample(*section, 5);
        QCOMPARE(evaluate(*section), QStringLiteral("Human approval required"));
        pickExample(*section, 6);
        QCOMPARE(evaluate(*section), QStringLiteral("Automatically allowed"));

        // No AI discounts: a discount is blocked.
        type(*section, "agent-discount", QStringLiteral("0"));
        // The limit of 0 is typed but not saved, and the preview stays disabled until it is. This
        // is how a decision is kept to the saved policy.
        QCOMPARE(evaluate(*section), QStringLiteral("<preview disabled>"));
        QVERIFY(saved(*section));
        pickExample(*section, 1);
        QCOMPARE(evaluate(*section), QStringLiteral("Blocked"));

        // Manual review: an enquiry waits for a person; the takeover pauses everything.
        activate(section->findChild<Dropdown*>(QStringLiteral("agent-autonomy-3")), 1);
        QVERIFY(saved(*section));
        pickExample(*section, 0);
        QCOMPARE(evaluate(*section), QStringLiteral("Human approval required"));
        tick(section->findChild<QCheckBox*>(QStringLiteral("agent-takeover")));
        QVERIFY(saved(*section));
        QCOMPARE(evaluate(*section), QStringLiteral("Automatic AI messaging paused"));
        QVERIFY(textOf(*section, "agent-decision-explanation").contains(QStringLiteral("Human takeover is on")));
        // The four saves are the 12.5% limit with greetings, the zero limit, the changed autonomy
        // and the takeover. Previews do not run the callback.
        QCOMPARE(saves, 4);

        // Back to the default for the tests after this one.
        const QString method = QStringLiteral("PUT");
        // This copy was read after the first save, before the autonomy and takeover changes, so
        // only the discount and the greetings need to be set back. 500 basis points is the 5.00
        // seen at the start.
        Json reset = *stored.value;
        reset["maxDiscountBps"] = 500;
        reset["automaticGreetings"] = false;
        QVERIFY(settle(m_demo->api().call(QStringLiteral("/settings/sales-agent"), method, reset)).ok());
    }

    void aTeammateWithoutTheRightIsRefusedByTheService()
    {
        SalesApi* teammate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(teammate, qPrintable(m_demo->failure()));
        QVERIFY(!teammate->can(QStringLiteral("ai.manage"), false));
        AgentPolicySection* section = showSection(*teammate, false);
        // A refusal settles the section with an error, so the pointer is valid here even though no
        // policy was adopted.
        QVERIFY(section);
        QVERIFY(!section->state().adopted());
        QCOMPARE(textOf(*section, "agent-error"), QStringLiteral("Your workspace owner has not allowed you to manage Nabru AI."));
        QVERIFY(section->findChild<QPushButton*>(QStringLiteral("agent-retry"))->isVisibleTo(section));
        saveShot(*section, QStringLiteral("agent-policy-stand-in-refused"));

        // What the client would not offer, the service refuses too.
        const QString method = QStringLiteral("PUT");
        // The body is empty, yet the answer expected is 403: the missing right decides, not the
        // content of the policy.
        const auto put = settle(teammate->call(QStringLiteral("/settings/sales-agent"), method, Json::object()));
        QVERIFY(!put.ok());
        QCOMPARE(put.status(), 403);
        const QString post = QStringLiteral("POST");
        const Json body{{"scenario", "enquiry"}};
        const auto preview = settle(teammate->call(QStringLiteral("/agent/preview"), post, body));
        QCOMPARE(preview.status(), 403);
    }

    void theNabruAiCategoryOfSettings_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }
    void theNabruAiCategoryOfSettings()
    {
        QFETCH(int, width);
        auto snapshot = settle(m_demo->api().bootstrap(true));
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.message()));
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        // Declared before the page, so it is destroyed after it; the page's section context refers
        // to this workspace.
        WorkspaceState workspace(m_demo->api(), std::move(*snapshot.value), hooks);
        SettingsPage page(sectionContextFor(workspace, kSettingsSection));
        page.resize(width, 2200);
        page.show();
        page.choose(QStringLiteral("ai"));
        // Qt leaves layout work to posted events, so they are delivered before the widgets are
        // looked up and their positions compared.
        deliverPosted();
        auto* status = page.findChild<ManagedAiStatus*>();
        auto* policy = page.findChild<AgentPolicySection*>();
        QVERIFY(status && policy);
        // Both positions are mapped to the page, since y() alone is relative to each widget's own
        // parent. The smaller value is the higher one.
        QVERIFY(status->mapTo(&page, QPoint()).y() < policy->mapTo(&page, QPoint()).y());
        QVERIFY(policy->state().editable());
        // The status and the policy load separately, so the wait covers both before anything is
        // edited.
        QTRY_VERIFY_WITH_TIMEOUT(policy->state().adopted() && !status->state().state().isEmpty(), kPatienceMs);
        QCOMPARE(textOf(page, "settings-category-title"), QStringLiteral("Nabru AI"));

        // A save runs the page's load, which with "ai" selected only clears its error line.
        tick(policy->findChild<QCheckBox*>(QStringLiteral("agent-gst")));
        QTest::mouseClick(policy->findChild<QPushButton*>(QStringLiteral("agent-save")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!policy->state().busy() && !policy->state().edited(), kPatienceMs);
        QVERIFY2(!policy->state().error(), qPrintable(policy->state().error().value_or(QString())));
        QVERIFY(!page.state().error());

        // The whole column, scrolled through, as one picture.
        QWidget* column = page.mainColumn()->widget();
        // Growing the scrolled widget to its full hint puts the rows beyond the viewport into the
        // picture as well.
        column->resize(column->width(), column->sizeHint().height());
        deliverPosted();
        saveShot(*column, QStringLiteral("settings-nabru-ai-%1").arg(width));
        saveShot(page, QStringLiteral("settings-nabru-ai-page-%1").arg(width));
        QCOMPARE(settle(m_demo->api().call(QStringLiteral("/settings/sales-agent"))).value->value("includeGstInAiPrices", false),
                 true);
        const QString method = QStringLiteral("PUT");
        Json reset = *settle(m_demo->api().call(QStringLiteral("/settings/sales-agent"))).value;
        // The other width repeats these steps on the same service. With the setting left on, its
        // click would switch it off and the check above would read false.
        reset.erase("includeGstInAiPrices");
        QVERIFY(settle(m_demo->api().call(QStringLiteral("/settings/sales-agent"), method, reset)).ok());
    }
};

QTEST_MAIN(TestAgentPolicyStandIn)
#include "test_agent_policy_stand_in.moc"
