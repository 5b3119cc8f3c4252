/*
 * Answers each request by matching its route to a handler and records it, so a test can set up
 * data, run a transfer and then read what was asked. The paired model works from entry lists and
 * key sets read at request time, so a change made between two requests shows in the next answer.
 * Within that model a preview stores its rows for the apply that follows, and a download's apply
 * raises the local revision. The handlers hold a pointer to their owner, so neither side nor pair
 * may be copied or moved once made.
 */
#pragma once

// A scripted pair of services for the transfer and merge requests: a local one holding
// inventory entries and an online one that agrees with some of them, each answering by route
// from a small model that a test bends through `override`.
#include "api/json.h"
#include "api/sales_api.h"
#include "support/scriptable_server.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct SentRequest
{
    QString route;
    QByteArray method;
    Json body;
};

// A request goes first to `override`; when that is unset or returns nothing, the handler in
// `routes` answers, and a route with no handler gets a 404.
class ScriptedSide
{
public:
    using Override = std::function<std::optional<ScriptedAnswer>(const QString& route, const Json& body)>;
    using Route = std::function<Json(const Json& body)>;

    ScriptedSide()
    {
        m_server.setHandler([this](const ReceivedRequest& request) {
            QString route = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
            // Drops whatever stands before the last slash of "/api/", so both address forms share
            // one set of names: "/nabru/api/me?x=1" has lost its query above, is found at 6 and
            // becomes "/me" from position 10.
            const qsizetype api = route.indexOf(QLatin1String("/api/"));
            if (api >= 0) route = route.mid(api + 4);
            // The decoded body wins where there is one; otherwise the body is read as it arrived.
            const QByteArray& raw = request.decodedBody.isEmpty() ? request.body : request.decodedBody;
            // A missing body becomes an empty object, so handlers can call `value` on it.
            // Malformed text gives a discarded value here instead of an exception inside the
            // server's handler.
            const Json body = raw.isEmpty() ? Json::object() : Json::parse(raw.toStdString(), nullptr, false);
            // Recorded before any answer is chosen, so overridden and unknown routes also appear
            // in `sent`.
            sent.push_back({route, request.method, body});
            if (override)
                if (std::optional<ScriptedAnswer> answer = override(route, body)) return *answer;
            const auto it = routes.find(route);
            if (it == routes.end()) return ScriptedAnswer::json(404, R"({"error":"Not found"})");
            return ScriptedAnswer::json(200, QByteArray::fromStdString(it->second(body).dump()));
        });
    }

    [[nodiscard]] QString origin() const { return m_server.origin(); }
    [[nodiscard]] QList<SentRequest> to(const QString& route) const
    {
        QList<SentRequest> found;
        for (const SentRequest& request : sent)
            if (request.route == route) found << request;
        return found;
    }
    [[nodiscard]] QStringList routesSent() const
    {
        QStringList names;
        for (const SentRequest& request : sent) names << request.route;
        return names;
    }

    std::map<QString, Route> routes;
    Override override;
    QList<SentRequest> sent;

private:
    // Declared last and so destroyed first: its handler uses `routes`, `override` and `sent`,
    // which must still exist while the server does.
    ScriptableServer m_server;
};

// The identity used for cursors, agreement sets and row lookup: kind and id joined by a colon.
// Hash and stamp take no part, so two versions of one record have the same key.
inline QString keyOf(const Json& entry)
{
    return QString::fromStdString(jsonText(entry.value("kind", Json())) + ":" + jsonText(entry.value("id", Json())));
}

// For id 4 this gives "r4", stamp "s4" and the name "Record 4". Entries share the hash "h" unless
// a test passes another, and the same id under two kinds makes two different keys.
inline Json entryOf(const QString& kind, int id, const QString& hash = QStringLiteral("h"))
{
    return Json{{"kind", kind.toStdString()},
                {"id", "r" + std::to_string(id)},
                {"hash", hash.toStdString()},
                {"stamp", "s" + std::to_string(id)},
                {"fields", Json{{"name", "Record " + std::to_string(id)}}}};
}

// Pages of `entries` after the cursor `after`, `size` at a time, in the inventory answer's form.
inline Json inventoryPage(const std::vector<Json>& entries, const Json& after, std::size_t size,
                          const std::string& revision)
{
    std::size_t start = 0;
    // The cursor names the last entry already delivered, so the page starts one past it. With five
    // entries and size 2, no cursor gives entries 0 and 1, the next page 2 and 3, and the last one
    // entry 4 with `done` true.
    if (after.is_object()) {
        while (start < entries.size() && keyOf(entries[start]) != keyOf(after)) ++start;
        ++start;
    }
    Json page = Json::object();
    page["revision"] = revision;
    page["total"] = entries.size();
    page["entries"] = Json::array();
    std::size_t end = std::min(entries.size(), start + size);
    for (std::size_t i = start; i < end; ++i) page["entries"].push_back(entries[i]);
    // A cursor that matches no entry leaves `start` one past the list's size, beyond `end`. Taking
    // the smaller of the two keeps the unsigned subtraction at 0 instead of wrapping round.
    page["scanned"] = end - std::min(start, end);
    page["done"] = end >= entries.size();
    // An empty page carries no cursor, since there is no last entry to name; `done` is true for an
    // empty list and for an unknown cursor.
    if (end > start) page["after"] = Json{{"kind", entries[end - 1]["kind"]}, {"id", entries[end - 1]["id"]}};
    return page;
}

// The two services of one owner, with the merge family answered from `localEntries` (what the
// local inventory lists), `onlineAgrees` (keys the online side already holds alike),
// `onlineEntries` and `localAgrees` for the download.
struct ScriptedMerge
{
    ScriptedSide local;
    ScriptedSide online;
    std::vector<Json> localEntries;
    QSet<QString> onlineAgrees;
    std::vector<Json> onlineEntries;
    QSet<QString> localAgrees;
    // Shared by both inventories. Keep it at 1 or more: a size of 0 would give a page that is not
    // done and has no cursor to go on from.
    std::size_t pageSize = 1000;
    int localRevision = 7;
    int onlineRevision = 3;
    // Reviews the online preview reports for a batch of rows; none by default.
    std::function<Json(const Json& rows)> reviewsOf = [](const Json&) { return Json::array(); };
    std::vector<Json> previewedRows;  // the rows of the last preview, for the apply answer

    ScriptedMerge()
    {
        const auto me = [](const char* role, const char* email, const char* workspace) {
            return [=](const Json&) { return Json{{"role", role}, {"email", email}, {"workspace_id", workspace}}; };
        };
        local.routes[QStringLiteral("/me")] = me("owner", "owner@surat-textiles.in", "local-1");
        // The same address as the local one but for its capitals, so the two match only when
        // compared without regard to case.
        online.routes[QStringLiteral("/me")] = me("owner", "Owner@Surat-Textiles.in", "biz-9");
        local.routes[QStringLiteral("/workspace-transfer/link")] = [](const Json&) {
            return Json{{"workspaceId", nullptr}};
        };
        // A business that holds records and no verified copy, and no upload in hand here.
        online.routes[QStringLiteral("/workspace-transfer/destination")] = [](const Json&) {
            return Json{{"empty", false}, {"workspaceId", "biz-9"}};
        };
        local.routes[QStringLiteral("/workspace-transfer/upload")] = [](const Json&) { return Json::object(); };
        online.routes[QStringLiteral("/workspace-transfer/merge/copy-hashes")] = [](const Json&) {
            return Json{{"entries", Json::array()}, {"done", true}};
        };
        local.routes[QStringLiteral("/workspace-transfer/merge/copy-baselines")] = [](const Json& body) {
            return Json{{"stored", body.value("entries", Json::array()).size()}};
        };
        local.routes[QStringLiteral("/workspace-version")] = [this](const Json&) {
            return Json{{"revision", localRevision}};
        };
        // The online revision goes out as text and the local one above as a number, so a reader of
        // both routes meets both JSON types.
        online.routes[QStringLiteral("/workspace-version")] = [this](const Json&) {
            return Json{{"revision", std::to_string(onlineRevision)}};
        };
        local.routes[QStringLiteral("/workspace-transfer/merge/inventory")] = [this](const Json& body) {
            return inventoryPage(localEntries, body.value("after", Json()), pageSize, std::to_string(localRevision));
        };
        // Agreement is decided by key alone: the hash sent along is not compared, so a test makes
        // a record differ by leaving its key out of `onlineAgrees`.
        online.routes[QStringLiteral("/workspace-transfer/merge/inspect")] = [this](const Json& body) {
            Json matches = Json::array();
            for (const Json& entry : body["entries"])
                if (onlineAgrees.contains(keyOf(entry))) matches.push_back(Json{{"kind", entry["kind"]}, {"id", entry["id"]}});
            return Json{{"matches", matches}};
        };
        // The size counts the items asked for, not the rows found: three items report 3072 bytes
        // even when one of them is unknown.
        local.routes[QStringLiteral("/workspace-transfer/merge/rows")] = [this](const Json& body) {
            return Json{{"entries", rowsFor(localEntries, body["items"])}, {"bytes", 1024 * body["items"].size()}};
        };
        online.routes[QStringLiteral("/workspace-transfer/merge/preview")] = [this](const Json& body) {
            // Replaces the rows of an earlier preview, so an apply confirms the latest batch and
            // no other. The token carries the row count, "t3" for three rows.
            previewedRows.assign(body["entries"].begin(), body["entries"].end());
            return Json{{"reviews", reviewsOf(body["entries"])}, {"token", "t" + std::to_string(previewedRows.size())}};
        };
        // The request's token is not looked at. An apply with no preview before it confirms
        // nothing and reports 0 changed, and a repeated apply gives the same baselines again.
        online.routes[QStringLiteral("/workspace-transfer/merge/apply")] = [this](const Json&) {
            Json baselines = Json::array();
            for (const Json& row : previewedRows)
                baselines.push_back(Json{{"kind", row["kind"]}, {"id", row["id"]}, {"local", "L"}, {"online", "O"}});
            return Json{{"baselines", baselines}, {"changed", previewedRows.size()}};
        };
        local.routes[QStringLiteral("/workspace-transfer/merge/acknowledge")] = [](const Json&) { return Json::object(); };
        local.routes[QStringLiteral("/workspace-transfer/merge/finish")] = [](const Json&) { return Json::object(); };
        online.routes[QStringLiteral("/workspace-transfer/merge/download/inventory")] = [this](const Json& body) {
            return inventoryPage(onlineEntries, body.value("after", Json()), pageSize, std::to_string(onlineRevision));
        };
        local.routes[QStringLiteral("/workspace-transfer/merge/download/inspect")] = [this](const Json& body) {
            Json matches = Json::array();
            for (const Json& entry : body["entries"])
                if (localAgrees.contains(keyOf(entry))) matches.push_back(Json{{"kind", entry["kind"]}, {"id", entry["id"]}});
            return Json{{"revision", localRevision}, {"matches", matches}};
        };
        online.routes[QStringLiteral("/workspace-transfer/merge/download/rows")] = [this](const Json& body) {
            return Json{{"rows", rowsFor(onlineEntries, body["items"])}, {"bytes", 2048 * body["items"].size()}};
        };
        local.routes[QStringLiteral("/workspace-transfer/merge/download/apply")] = [this](const Json& body) {
            // Raised before the answer is built, so the first apply returns 8, and later version,
            // inventory and inspect answers carry 8 as well.
            ++localRevision;
            return Json{{"revision", localRevision}, {"changed", body["rows"].size()}};
        };
    }

    // Rows follow the order of `items`, not of `entries`. An unknown item adds no row, and an item
    // asked for twice gets its row twice.
    static Json rowsFor(const std::vector<Json>& entries, const Json& items)
    {
        Json rows = Json::array();
        for (const Json& item : items)
            for (const Json& entry : entries)
                if (keyOf(entry) == keyOf(item)) {
                    Json row = entry;
                    row["data"] = "row of " + keyOf(item).toStdString();
                    rows.push_back(row);
                }
        return rows;
    }

    // The number of items each rows request of `side` asked for.
    static QList<int> batchSizes(const ScriptedSide& side, const QString& route)
    {
        // One number per request in the order sent, so 2, 2, 1 means five items fetched in three
        // batches.
        QList<int> sizes;
        for (const SentRequest& request : side.to(route)) sizes << int(request.body["items"].size());
        return sizes;
    }

    // Every key the local side acknowledged, in order.
    [[nodiscard]] QStringList acknowledged() const
    {
        // Joins the baselines of all acknowledge requests and keeps repeats, so a key acknowledged
        // twice is listed twice.
        QStringList keys;
        for (const SentRequest& request : local.to(QStringLiteral("/workspace-transfer/merge/acknowledge")))
            for (const Json& baseline : request.body["baselines"]) keys << keyOf(baseline);
        return keys;
    }
};
