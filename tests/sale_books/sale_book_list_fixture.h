/*
 * Sets up and tears down a complete client against a scripted server, for tests of the sale book
 * list to derive from. open() builds the data root, the server, the client and then the workspace,
 * and settles the access record before the workspace exists. The free functions build the JSON
 * that open() registers as its answers, and a test can register its own with the same builders.
 * listTargets() and routesFrom() read back what the server received. closeWorkspace() undoes
 * open() in reverse order.
 */
#pragma once

// The Sale book list against a scripted service: a client as the owner or a teammate, the
// workspace it opened, and what the list, the books and the refresh answer unless a test says
// otherwise.
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "sale_books/sale_book_module_state.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/json_text.h"
#include "support/scripted_routes.h"

#include <QtTest>

#include <memory>

namespace saleBookList {

inline constexpr int kPatienceMs = 30000;
inline const QString kList = QStringLiteral("/sale-books");
inline const QString kBooks = QStringLiteral("/sale-books/tally-books");
inline const QString kRefresh = QStringLiteral("/sale-books/tally-books/refresh");

// The body holds one item whatever `total` says, so a total of 60 describes a longer list without
// building it. `more` is JSON text, parsed before it is stored: "false" arrives as a boolean, not
// as a string.
inline QByteArray listBody(const char* number, int total = 1, int pageSize = 25, const char* more = "false")
{
    Json item = jsonLiteral("{'id':'sb1','version':4,'company':'Kiran Traders','voucherDate':'2026-12-30',"
                            "'lineCount':2,'tallyVoucherType':'Sales'}");
    item["number"] = number;
    Json answer = Json::object();
    answer["items"] = Json::array({item});
    answer["total"] = total;
    answer["pageSize"] = pageSize;
    answer["hasMore"] = Json::parse(more);
    return QByteArray::fromStdString(answer.dump());
}

// With a null `runStatus` the refreshRun key is left out altogether, rather than sent as null.
inline QByteArray booksBody(const char* runStatus)
{
    Json answer = jsonLiteral("{'saleBooks':[{'name':'Sales','classes':[]},{'name':'Retail'}],'companyName':"
                              "'Mehta Textiles','bridgeReady':true,'godowns':['Main Location'],'salesLedgers':['Sales']}");
    if (runStatus) answer["refreshRun"] = Json{{"status", runStatus}};
    return QByteArray::fromStdString(answer.dump());
}

inline Json bodyOf(const ReceivedRequest& request)
{
    return Json::parse(request.decodedBody.isEmpty() ? request.body : request.decodedBody);
}

inline Json snapshotFor(const char* role)
{
    Json data = jsonLiteral("{'user':{'id':'u1','name':'Asha','workspace':'Mehta Textiles','workspace_id':'w1'},"
                            "'revision':'r1','today':'2026-12-31','leads':[],'products':[]}");
    data["user"]["role"] = role;
    return data;
}

} // namespace saleBookList

using namespace saleBookList;

class SaleBookListFixture : public QObject
{
protected:
    // Declaration order matters: members are destroyed from the last up, so the workspace goes
    // before the client it refers to, even when closeWorkspace() was not called.
    std::unique_ptr<TemporaryDataRoot> m_root;
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_workspace;

    // A client of the scripted service: the owner (no permissions), a teammate holding
    // `permissions`, or with `loadAccess` false a teammate whose access record never loaded.
    void open(const char* permissions, bool loadAccess = true)
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        if (loadAccess && permissions) {
            // A failed QVERIFY returns from open() alone, leaving m_workspace null while the
            // calling test carries on.
            QVERIFY(scriptTeammateAccess(*m_routes, *m_api, permissions));
        } else if (loadAccess) {
            m_routes->answer(QStringLiteral("/access"), 200, "{\"role\":\"owner\",\"permissions\":{}}");
            QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        }
        m_routes->answer(kList, 200, listBody("SB-0001"));
        m_routes->answer(kBooks, 200, booksBody(nullptr));
        m_routes->answer(kRefresh, 200, "{\"ok\":true}");
        m_routes->answer(QStringLiteral("/bootstrap"), 200, QByteArray::fromStdString(snapshotFor("owner").dump()));
        // Only open(nullptr) gives "owner". Both open("...") and open(nullptr, false) give
        // "staff", so a missing access record is not mistaken for the owner's case.
        m_workspace = std::make_unique<WorkspaceState>(*m_api, snapshotFor(permissions || !loadAccess ? "staff" : "owner"),
                                                       WorkspaceState::Hooks{});
    }
    [[nodiscard]] SectionContext context() const { return sectionContextFor(*m_workspace, kSaleBookSection); }
    [[nodiscard]] QList<QByteArray> listTargets() const
    {
        QList<QByteArray> targets;
        for (const auto& request : m_routes->sentTo(kList)) targets << request.target;
        return targets;
    }
    // The routes asked, in order, from request `from` on.
    [[nodiscard]] QStringList routesFrom(int from) const
    {
        QStringList asked;
        const auto& requests = m_routes->server().requests();
        // Each entry reads like "GET /sale-books". Passing the current request count as `from`
        // gives an empty list until something more is asked.
        for (int i = from; i < requests.size(); ++i)
            asked << QString::fromUtf8(requests[i].method) + QLatin1Char(' ') + ScriptedRoutes::routeOf(requests[i]);
        return asked;
    }
    void closeWorkspace()
    {
        // The interval is static and outlives this fixture, so a test that shortened it would
        // otherwise change the ones after it.
        SaleBookModuleState::setBooksPollIntervalForTests(std::chrono::milliseconds(SaleBookModuleState::kBooksPollMs));
        if (m_workspace) m_workspace->end();
        m_workspace.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_routes.reset();
        m_root.reset();
    }
};
