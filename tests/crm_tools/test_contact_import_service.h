/*
 * Plays the contacts service for a client that talks HTTP: the server passes a request to one
 * handler, which cuts the target down to a route name and runs the function stored under it, or
 * answers 404. The routes, `status`, `contacts` and `labels` are read when a request arrives, so a
 * test can change them between two calls. What was received is read back by the same route names,
 * which lets a test count requests and compare their bodies.
 */
#pragma once

#include "api/json.h"
#include "support/json_text.h"
#include "support/scriptable_server.h"

#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <functional>

// A scripted contacts service: each route below "/integrations/google-contacts" answers through
// a function the test may replace; the preview pages through `contacts` 50 at a time and lists
// them all as eligible.
class ContactService
{
public:
    using Route = std::function<ScriptedAnswer(const ReceivedRequest&)>;

    ContactService()
    {
        status = jsonLiteral("{'configured':true,'connected':true,'email':'owner@suratsilks.in','connectedAt':5}");
        labels = Json::array({"Surat buyers", "Ludhiana"});
        // The route functions and the handler below hold `this`, so the object has to stay at one
        // address while its server runs.
        routes[QStringLiteral("/status")] = [this](const ReceivedRequest&) { return ScriptedAnswer::json(200, jsonBody(status)); };
        routes[QStringLiteral("/preview")] = [this](const ReceivedRequest& request) { return previewAnswer(request); };
        for (const char* path : {"/read", "/csv", "/disconnect", "/preferences"})
            routes[QString::fromLatin1(path)] = [](const ReceivedRequest&) { return ScriptedAnswer::json(200, "{\"ok\":true}"); };
        // Counts all the ids of a batch as added: a batch of 50 answers added 50, updated 0 and
        // linked 0.
        routes[QStringLiteral("/apply")] = [](const ReceivedRequest& request) {
            const Json body = Json::parse(request.body.toStdString());
            Json answer = Json::object();
            answer["added"] = body["ids"].size();
            answer["updated"] = 0;
            answer["linked"] = 0;
            return ScriptedAnswer::json(200, jsonBody(answer));
        };
        m_server.setHandler([this](const ReceivedRequest& request) {
            // constFind leaves the table as it is when a route is unknown, where operator[] would
            // insert an empty function.
            const auto it = routes.constFind(routeOf(request));
            return it == routes.constEnd() ? ScriptedAnswer::json(404, "{\"error\":\"Not found\"}") : (*it)(request);
        });
    }

    static QString routeOf(const ReceivedRequest& request)
    {
        // The query goes first, then the prefix:
        // "/api/integrations/google-contacts/preview?page=0" becomes "/preview". A target without
        // the prefix comes back whole.
        const QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
        const QString prefix = QStringLiteral("/api/integrations/google-contacts");
        return target.startsWith(prefix) ? target.mid(prefix.size()) : target;
    }

    [[nodiscard]] QList<ReceivedRequest> sentTo(const QString& route) const
    {
        QList<ReceivedRequest> matching;
        for (const ReceivedRequest& request : m_server.requests())
            if (routeOf(request) == route) matching << request;
        return matching;
    }
    [[nodiscard]] int countOf(const QString& route) const { return int(sentTo(route).size()); }
    [[nodiscard]] QList<Json> bodiesTo(const QString& route) const
    {
        QList<Json> bodies;
        for (const ReceivedRequest& request : sentTo(route)) bodies << Json::parse(request.body.toStdString());
        return bodies;
    }

    // `count` contacts "c-000"…, each with a version and a fingerprint.
    void makeContacts(int count)
    {
        contacts = Json::array();
        for (int i = 0; i < count; ++i) {
            // Three is the least width: 7 gives "c-007", 249 gives "c-249" and 1000 would give
            // "c-1000".
            const std::string id = QStringLiteral("c-%1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
            Json contact = Json::object();
            contact["id"] = id;
            contact["name"] = QStringLiteral("Contact %1").arg(i).toStdString();
            contact["company"] = "Surat Silk House";
            contact["phone"] = "+91 98250 1" + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')).toStdString();
            contact["email"] = "";
            contact["status"] = "New customer";
            contact["updatedAt"] = "2027-01-01T00:00:00Z";
            // Built from the id, so a test can foretell it: "c-001" has "f-c-001".
            contact["fingerprint"] = "f-" + id;
            contacts.push_back(std::move(contact));
        }
    }

    ScriptedAnswer previewAnswer(const ReceivedRequest& request) const
    {
        QString text = QString::fromUtf8(request.target).section(QLatin1Char('?'), 1);
        // QUrlQuery does not read '+' as a space, so that is done before parsing.
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
        // A missing page becomes 0, the first page. The search text, label and mode of the query
        // filter nothing here.
        const int page = QUrlQuery(text).queryItemValue(QStringLiteral("page")).toInt();
        Json items = Json::array();
        Json eligible = Json::array();
        for (size_t i = 0; i < contacts.size(); ++i) {
            // Whole-number division gives the page: 0 to 49 are page 0, 50 to 99 page 1. With 120
            // contacts, page 2 holds the last 20.
            if (int(i) / 50 == page) items.push_back(contacts[i]);
            Json entry = Json::object();
            entry["id"] = contacts[i]["id"];
            entry["updatedAt"] = contacts[i]["updatedAt"];
            entry["fingerprint"] = contacts[i]["fingerprint"];
            eligible.push_back(std::move(entry));
        }
        Json answer = Json::object();
        answer["items"] = std::move(items);
        answer["eligible"] = std::move(eligible);
        answer["total"] = contacts.size();
        answer["labels"] = labels;
        ScriptedAnswer scripted = ScriptedAnswer::json(200, jsonBody(answer));
        // Taken when the request is answered, so changing the delay later leaves an answer already
        // scripted as it was.
        scripted.headDelayMs = previewDelayMs;
        return scripted;
    }

    [[nodiscard]] ScriptableServer& server() { return m_server; }

    QHash<QString, Route> routes;
    Json status;
    Json contacts = Json::array();
    Json labels;
    int previewDelayMs = 0;

private:
    // Declared last and so destroyed first, before the routes and data its handler reads.
    ScriptableServer m_server;
};
