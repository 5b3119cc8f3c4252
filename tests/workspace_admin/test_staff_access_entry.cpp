// Where the owner reaches a teammate's access: "Manage access" on the People page's tiles, for
// every member but the owner and only for the owner, opening the dialog and reloading the team
// after a save. Against a scripted service on the offscreen platform; pictures go to $NABRU_SHOTS.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/theme.h"
#include "shell/sections.h"
#include "shell/settings_page.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"
#include "support/shots.h"
#include "workspace_admin/settings_state.h"
#include "workspace_admin/staff_access/staff_access_dialog.h"
#include "workspace_admin/staff_access/staff_access_state.h"
#include "workspace_admin/team_section.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Only the role varies. The id stays 'u1', which is also the owner's row in team(), so
// snapshotFor("sales") is a reader with the sales role while the listed team still has its owner.
Json snapshotFor(const char* role)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Harish Mehta','role':'owner','workspace':'Kesar Bagh Textiles',"
                            "'workspace_id':'w1','demo':false},'revision':'r1','today':'2026-12-31'}");
    data["user"]["role"] = role;
    return data;
}

// One owner, one active teammate and one inactive teammate. The inactive row shows that "Manage
// access" does not depend on the member being active. The order matters too, because the owner
// test picks the second tile and expects 'u2'.
Json team()
{
    return jsonLiteral(
        "[{'id':'u1','name':'Harish Mehta','email':'harish@kesarbagh.in','role':'owner','active':true},"
        "{'id':'u2','name':'Asha Rao','email':'asha.rao@kesarbagh.in','role':'sales','active':true,'username':'asha'},"
        "{'id':'u3','name':'Vikram Singh','email':'vikram@kesarbagh.in','role':'sales','active':false}]");
}

// Drops the query and then the "/api" prefix: "/api/team?x=1" becomes "/api/team" and then
// "/team". The scripted handler and requestsTo() both match on this form, so a route is written
// the same way in each.
QString routeOf(const ReceivedRequest& request)
{
    const QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
    return target.startsWith(QLatin1String("/api")) ? target.mid(4) : target;
}

// Names of the members whose tile offers "Manage access".
QStringList managed(QWidget& area)
{
    QStringList names;
    // The button decides whether a tile counts, and the name label is read only for tiles that
    // have it. The names come back in the order findChildren gives the tiles, which the owner test
    // compares with the team's order.
    for (auto* tile : area.findChildren<StaffTile*>())
        if (tile->findChild<QPushButton*>(QStringLiteral("manage-access")))
            names << tile->findChild<QLabel*>(QStringLiteral("member-name"))->text();
    return names;
}

}  // namespace

class TestStaffAccessEntry : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    std::unique_ptr<ScriptableServer> m_server;
    std::unique_ptr<SalesApi> m_api;
    // Built on *m_api, so it has to go before the client does. Members are destroyed in reverse
    // order of declaration, which keeps that true even without cleanup().
    std::unique_ptr<WorkspaceState> m_workspace;

    // Counts everything the server received since init() created it, so a test that wants to see
    // one more request must take the count beforehand.
    int requestsTo(const QByteArray& method, const QString& route) const
    {
        int count = 0;
        for (const auto& request : m_server->requests())
            if (routeOf(request) == route && request.method == method) ++count;
        return count;
    }

    void openWorkspace(const char* role)
    {
        // The hooks do nothing: signOut is empty and reopen finishes at once. Needs the client
        // that init() makes, since the state is built on it.
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshotFor(role), hooks);
    }

private slots:
    void initTestCase()
    {
        applyTheme(*qApp);
        // A day between polls keeps timed reads out of the test, so the request counts change only
        // through what the test does.
        WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
    }

    void init()
    {
        m_server = std::make_unique<ScriptableServer>();
        // The method is not looked at, so the GET that loads u2's access and the PUT that saves it
        // receive the same record. Other routes answer 404.
        m_server->setHandler([](const ReceivedRequest& request) {
            const QString route = routeOf(request);
            if (route == QLatin1String("/team")) return ScriptedAnswer::json(200, jsonBody(team()));
            if (route == QLatin1String("/team/u2/access")) {
                // The permissions start empty, so granting 'tally.view' later is a real change for
                // the dialog to save.
                const Json access{{"actions", jsonLiteral("{'crm.view':{'label':'View customers','module':'crm','staff':true},"
                                                          "'tally.view':{'label':'Tally bridge status','module':'tally'}}")},
                                  {"permissions", Json::object()},
                                  {"active", true},
                                  {"revision", "r3"}};
                return ScriptedAnswer::json(200, jsonBody(access));
            }
            return ScriptedAnswer::json(404, "{\"error\":\"Not found\"}");
        });
        m_api = std::make_unique<SalesApi>(m_server->origin());
    }

    void cleanup()
    {
        // The workspace goes first because it refers to the client; the client is closed while its
        // server still exists, and the server goes last.
        m_workspace.reset();
        m_api->close();
        m_api.reset();
        m_server.reset();
    }

    void ownerManagesEveryTeammateButThemselves()
    {
        openWorkspace("owner");
        SettingsPage page(sectionContextFor(*m_workspace, kSettingsSection));
        page.resize(1400, 900);
        page.show();
        page.choose(QStringLiteral("people"));
        QTRY_COMPARE(page.findChildren<StaffTile*>().size(), 3);
        QCOMPARE(managed(page), (QStringList{"Asha Rao", "Vikram Singh"}));
        saveShot(page, QStringLiteral("staff-access-team-list"));

        // Taken as a base rather than assumed to be 1, so the check after the save holds however
        // often opening the page read the list.
        const int listed = requestsTo("GET", QStringLiteral("/team"));
        page.findChildren<StaffTile*>().at(1)->findChild<QPushButton*>(QStringLiteral("manage-access"))->click();
        StaffAccessDialog* dialog = nullptr;
        // The assignment sits inside the condition so that each retry looks the dialog up again.
        // access() is asked only once a dialog was found, and the wait ends when its record has
        // loaded.
        QTRY_VERIFY((dialog = page.window()->findChild<StaffAccessDialog*>()) && dialog->state().access());
        QCOMPARE(dialog->state().memberId(), QStringLiteral("u2"));
        // A click outside does not close it.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(dialog->isVisible());
        // The right is set on the state directly, so the test does not depend on how the dialog
        // draws that action; the save button then sends it.
        dialog->state().setPermission(QStringLiteral("tally.view"), true);
        dialog->findChild<QPushButton*>(QStringLiteral("staff-access-save"))->click();
        QTRY_COMPARE(requestsTo("PUT", QStringLiteral("/team/u2/access")), 1);
        // The team list is read again once the dialog closed with its save.
        QTRY_COMPARE(requestsTo("GET", QStringLiteral("/team")), listed + 1);
    }

    void teammateIsOfferedNoAccessEditing()
    {
        openWorkspace("sales");
        // Declared before the section that uses it, so the state outlives the widget when the test
        // returns.
        SettingsPageState state(sectionContextFor(*m_workspace, kSettingsSection));
        state.choose(QStringLiteral("people"));
        TeamSection section(state);
        section.resize(1000, 800);
        section.show();
        QVERIFY(settle(state.load()).ok());
        // The tiles are awaited first, because an empty list of managed names would also be true
        // before a single tile existed.
        QTRY_COMPARE(section.findChildren<StaffTile*>().size(), 3);
        QVERIFY(managed(section).isEmpty());
    }
};

QTEST_MAIN(TestStaffAccessEntry)
#include "test_staff_access_entry.moc"
