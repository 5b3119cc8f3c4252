/*
 * Sets up and takes down all that an activity log test needs: a temporary data folder, a scripted
 * service, a client signed in as owner and a workspace on top of it. open() must come first, since
 * the other helpers use the objects it creates; storeFilters() then has to run before a state is
 * made that should find the filters. Requests go through the scripted routes, where logTargets()
 * reads them back in the order they were sent. closeWorkspace() undoes open() from the top layer
 * down.
 */
#pragma once

// The employee activity log against a scripted service: a client signed in as the owner, the
// workspace it opened, and a log answer unless a test says otherwise.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "crm_tools/crm_tools_sections.h"
#include "crm_tools/employee_activity/employee_activity_state.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QtTest>

#include <memory>

namespace activityLog {

// An upper limit, not a delay: the waits return as soon as their condition holds.
inline constexpr int kPatienceMs = 30000;
// Routes are named without the "/api" that the received targets carry in front.
inline const QString kLog = QStringLiteral("/employee-activity");

inline Json snapshotFor(const char* role)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Asha Mehta','workspace':'Mehta Textiles','workspace_id':'w1'},"
                            "'revision':'r1','today':'2026-12-31','leads':[],'products':[]}");
    data["user"]["role"] = role;
    return data;
}

// A page of the log: entries of Ravi and Pooja, their totals, and `total` matches.
inline Json logAnswer(qint64 total = 3)
{
    // The employee list calls u2 "Ravi" and the totals say "Ravi Kumar"; employeeChoicesAndCards()
    // relies on that difference, and rowsOfAPage() on the blanks around the first record name.
    Json answer = jsonLiteral(
        "{'items':["
        "{'id':'a1','created_at':'2026-12-31T05:30:00Z','employee':'Ravi Kumar','action':'lead.created',"
        "'category':'customers','record_name':' Shree Balaji Fabrics, Surat '},"
        "{'id':'a2','created_at':'2026-12-31T04:00:00Z','employee':'Pooja Sharma','action':'catalogue.bulk_edited',"
        "'category':'catalogue','item_count':12},"
        "{'id':'a3','created_at':'2026-12-30T12:15:00Z','employee':'Ravi Kumar','action':'catalogue.share_prepared',"
        "'category':'sharing','record_name':'Ludhiana Woollens','phone_label':'Work'}],"
        "'employeeTotals':[{'id':'u2','name':'Ravi Kumar','count':2},{'id':'u3','name':'Pooja Sharma','count':1}],"
        "'employees':[{'id':'u1','name':'Asha Mehta'},{'id':'u2','name':'Ravi'},{'id':'u3','name':'Pooja Sharma'}],"
        "'actionTypes':['lead.created','catalogue.bulk_edited','catalogue.share_prepared']}");
    // Set apart from the entries, so logAnswer(101) claims 101 matches while still holding three.
    answer["total"] = total;
    return answer;
}

inline QByteArray bodyOf(const Json& answer)
{
    return QByteArray::fromStdString(answer.dump());
}

} // namespace activityLog

using namespace activityLog;

// The members are declared in the order they depend on each other: the client needs the server's
// origin, the workspace needs the client.
class ActivityLogFixture : public QObject
{
protected:
    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;

    void open(const Json& answer = logAnswer())
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        m_routes->answer(QStringLiteral("/access"), 200, "{\"role\":\"owner\",\"permissions\":{}}");
        // The access answer is awaited before the workspace is built, so the client already knows
        // its role by then.
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        m_routes->answer(kLog, 200, bodyOf(answer));
        m_routes->answer(QStringLiteral("/bootstrap"), 200, bodyOf(snapshotFor("owner")));
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshotFor("owner"), WorkspaceState::Hooks{});
    }
    // Saves the filters the screen would find on opening.
    void storeFilters(const char* stored)
    {
        // Waits until the filters are saved, so a state made on the next line finds them.
        settle(m_api->filters().set(QStringLiteral("employee_activity"), jsonLiteral(stored)));
    }
    [[nodiscard]] SectionContext context() const { return sectionContextFor(*m_workspace, kEmployeeActivitySection); }
    [[nodiscard]] QList<QByteArray> logTargets() const
    {
        QList<QByteArray> targets;
        for (const auto& request : m_routes->sentTo(kLog)) targets << request.target;
        return targets;
    }
    // The workspace ends while its client still exists, and the client closes while the server
    // does. The null checks let this run when open() was never called or stopped early.
    void closeWorkspace()
    {
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_routes.reset();
        m_root.reset();
    }
};
