// The employee activity log against the stand-in's demo workspace: the owner reads the team's
// entries, filters them by employee and category through the screen's state, sees a teammate's
// write at the top; a teammate without the audit right is refused by the service.
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "crm_tools/crm_tools_sections.h"
#include "crm_tools/employee_activity/employee_activity.h"
#include "crm_tools/employee_activity/employee_activity_state.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"
#include "support/signed_in_demo.h"
#include "support/test_kit_support.h"

#include <QtTest>

namespace {

// Applies to each wait separately, not to a whole test.
constexpr int kPatienceMs = 60000;
// Both passwords are handed to the service in init, and the staff one is used again by signInAs,
// so each must come from the same constant.
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffPassword = "Farhan-staff-2026";

} // namespace

// Every test gets its own data root and signed-in demo from init, so a write in one is not seen by
// another. The tests then load the log through opened(), or through a whole page in shots(), and
// cleanup takes everything down in reverse order.
class TestEmployeeActivityStandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<SignedInDemo> m_demo;
    // Holds every workspace a test opens until cleanup, because the activity states and pages are
    // built on contexts taken from them and must not outlive them.
    std::vector<std::unique_ptr<WorkspaceState>> m_workspaces;

    // The activity log of `api`'s user, loaded once.
    [[nodiscard]] std::unique_ptr<EmployeeActivityState> opened(SalesApi& api)
    {
        // Null means that the bootstrap failed or the load never ended. A load the service refuses
        // still returns a state, with its error set, and teammateWithoutTheRightIsRefused relies
        // on that.
        const auto data = settle(api.bootstrap(true), kPatienceMs);
        if (!data.ok()) return nullptr;
        // Kept by pointer, so a workspace stays at its address when the vector grows and contexts
        // made earlier remain valid.
        m_workspaces.push_back(std::make_unique<WorkspaceState>(api, *data.value, WorkspaceState::Hooks{}));
        auto state = std::make_unique<EmployeeActivityState>(sectionContextFor(*m_workspaces.back(), kEmployeeActivitySection));
        state->start();
        if (!spinUntil([&] { return !state->loading(); }, kPatienceMs)) return nullptr;
        return state;
    }

    // True means only that loading has ended, with or without an error, so callers check error()
    // or the items themselves.
    [[nodiscard]] static bool settled(EmployeeActivityState& state)
    {
        return spinUntil([&] { return !state.loading(); }, kPatienceMs);
    }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }
    void init()
    {
        // The data root comes before the demo and is removed after it, so it is in place for the
        // demo's whole life.
        m_root = std::make_unique<TemporaryDataRoot>();
        m_demo = std::make_unique<SignedInDemo>(
            StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword)));
        QVERIFY2(m_demo->signIn(true), qPrintable(m_demo->failure()));
    }
    void cleanup()
    {
        // Workspaces are ended and dropped before the demo, since they work through the api
        // objects it hands out.
        for (const auto& workspace : m_workspaces) workspace->end();
        m_workspaces.clear();
        m_demo.reset();
        m_root.reset();
    }

    void ownerReadsAndFiltersTheTeamsWork()
    {
        auto state = opened(m_demo->api());
        QVERIFY(state);
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        QVERIFY(!state->items().empty());
        // The total covers the whole log while items holds what was loaded, so it may be larger
        // but never smaller.
        QVERIFY(state->total() >= qint64(state->items().size()));
        QVERIFY(state->employeeTotals().size() >= 2);
        QVERIFY(state->employeeChoices().size() >= 3);
        // The demo's entries read as the screen shows them: a label, a day, a time.
        const auto rows = state->rows();
        QVERIFY(!rows.front().dayHeader.isEmpty());
        for (const ActivityRow& row : rows) {
            // A title ending in the separator would mean that the action had no readable label.
            QVERIFY2(!row.title.endsWith(QStringLiteral(" · ")), qPrintable(row.title));
            QVERIFY2(row.subtitle.contains(QLatin1String(" AM")) || row.subtitle.contains(QLatin1String(" PM")),
                     qPrintable(row.subtitle));
        }

        // By the employee of a card and a category chip.
        const Json farhan = state->employeeTotals().front();
        const QString id = idOf(farhan);
        state->toggleEmployee(id);
        // The first filter's load must end before the second is set; the items checked below then
        // come from both together.
        QVERIFY(settled(*state));
        state->setCategory(QStringLiteral("customers"));
        QVERIFY(settled(*state));
        QVERIFY2(!state->error(), qPrintable(state->error().value_or(QString())));
        // Without this check the loop would pass on an empty answer.
        QVERIFY(!state->items().empty());
        for (const Json& item : state->items()) {
            QCOMPARE(textAt(item, "employee"), textAt(farhan, "name"));
            QCOMPARE(textAt(item, "category"), QStringLiteral("customers"));
        }
        QCOMPARE(state->employeeTotals().size(), size_t(1));
        // With one employee left, that employee's count must equal the whole total. A missing
        // count becomes -1, which no total can match.
        QCOMPARE(state->total(), qint64(numberAt(state->employeeTotals().front(), "count").value_or(-1)));
    }

    void teammatesWriteAppearsAtTheTop()
    {
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        const Json lead{{"company", "Chandni Chowk Sarees"}, {"contact", "Kiran Shah"}, {"phone", "9812345678"},
                        {"valuePaise", 150000}, {"stage", "New enquiry"}, {"source", "WhatsApp"},
                        {"language", "English"}, {"followUp", nullptr}, {"requestId", requestId().toStdString()}};
        // The write must be complete before opened() runs, because the log is loaded just once
        // there and not asked for again.
        const auto written = settle(mate->call(QStringLiteral("/leads"), QStringLiteral("POST"), lead), kPatienceMs);
        QVERIFY2(written.ok(), qPrintable(written.message()));
        auto state = opened(m_demo->api());
        QVERIFY(state);
        QVERIFY(!state->items().empty());
        const Json top = state->items().front();
        // The entry carries the employee's full name, not the name used to sign in.
        QCOMPARE(textAt(top, "employee"), QStringLiteral("Farhan Qureshi"));
        QCOMPARE(textAt(top, "action"), QStringLiteral("lead.created"));
        const ActivityRow row = state->rows().front();
        QCOMPARE(row.dayHeader, QStringLiteral("Today"));
        QCOMPARE(row.title, QStringLiteral("Farhan Qureshi · Added customer"));
        QVERIFY2(row.subtitle.startsWith(QStringLiteral("Chandni Chowk Sarees · ")), qPrintable(row.subtitle));
    }

    // The client's gate is a convenience: the service refuses the log to a teammate.
    void teammateWithoutTheRightIsRefused()
    {
        SalesApi* mate = m_demo->signInAs(QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword), true);
        QVERIFY2(mate, qPrintable(m_demo->failure()));
        QVERIFY(!mate->can(QStringLiteral("workspace.audit"), false));
        // The state is opened although the client already knows that the right is missing, so the
        // refusal has to come from the service.
        auto state = opened(*mate);
        QVERIFY(state);
        QVERIFY(state->error().has_value());
        QVERIFY2(state->error()->contains(QLatin1String("owner")), qPrintable(*state->error()));
        QVERIFY(state->items().empty());
    }

    // The demo's log as its owner sees it.
    void shots()
    {
        // The page builds its own state, so only a workspace is prepared here, and both widths
        // share it.
        const auto data = settle(m_demo->api().bootstrap(true), kPatienceMs);
        QVERIFY(data.ok());
        m_workspaces.push_back(std::make_unique<WorkspaceState>(m_demo->api(), *data.value, WorkspaceState::Hooks{}));
        for (const int width : {1400, 900}) {
            // Local to the loop, so each window takes its page with it before the next width is
            // opened.
            QWidget window;
            window.resize(width, 900);
            auto* page = new EmployeeActivity(sectionContextFor(*m_workspaces.back(), kEmployeeActivitySection), &window);
            page->resize(window.size());
            window.show();
            QVERIFY(settled(page->state()));
            QVERIFY(!page->state().items().empty());
            saveShot(window, QStringLiteral("employee-activity-demo-%1").arg(width));
        }
    }
};

QTEST_MAIN(TestEmployeeActivityStandIn)
#include "test_employee_activity_stand_in.moc"
