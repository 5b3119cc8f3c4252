#pragma once

#include "api/json.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"

#include <QHash>
#include <QString>

// A scripted service that answers by path: each route from the map, 404 for
// the rest. Paths are compared without "/api" and without the query.
class ScriptedRoutes
{
public:
    ScriptedRoutes()
    {
        m_server.setHandler([this](const ReceivedRequest& request) {
            const auto it = m_routes.constFind(routeOf(request));
            return it == m_routes.constEnd() ? ScriptedAnswer::json(404, "{\"error\":\"Not found\"}") : *it;
        });
    }

    static QString routeOf(const ReceivedRequest& request)
    {
        const QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
        return target.startsWith(QLatin1String("/api")) ? target.mid(4) : target;
    }

    ScriptedAnswer& operator[](const QString& route) { return m_routes[route]; }
    void answer(const QString& route, int status, const QByteArray& body) { m_routes[route] = ScriptedAnswer::json(status, body); }

    [[nodiscard]] QList<ReceivedRequest> sentTo(const QString& route) const
    {
        QList<ReceivedRequest> matching;
        for (const ReceivedRequest& request : m_server.requests())
            if (routeOf(request) == route) matching << request;
        return matching;
    }
    [[nodiscard]] int countOf(const QString& route) const { return int(sentTo(route).size()); }

    [[nodiscard]] ScriptableServer& server() { return m_server; }

private:
    ScriptableServer m_server;
    QHash<QString, ScriptedAnswer> m_routes;
};

// Scripts "/access" as a teammate holding exactly `permissions` (a JSON list of keys) and has
// `api` load it; false when the client did not take it.
inline bool scriptTeammateAccess(ScriptedRoutes& routes, SalesApi& api, const char* permissions)
{
    Json held = Json::object();
    for (const Json& key : Json::parse(permissions)) held[key.get<std::string>()] = true;
    Json access = Json::object();
    access["role"] = "staff";
    access["permissions"] = held;
    routes.answer(QStringLiteral("/access"), 200, QByteArray::fromStdString(access.dump()));
    return settle(api.call(QStringLiteral("/access"))).ok();
}
