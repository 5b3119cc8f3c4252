/*
 * Answers the import dialog's HTTP requests from public fields that a test sets beforehand, and
 * records what was asked for the test to read afterwards. Every request goes through one handler,
 * which reduces the target to a plain path and matches it against the known routes in turn. Jobs
 * are the only answers that move by themselves: each status request takes the job one step along
 * the scripted list. Anything unmatched gets a 404.
 */
#pragma once

// A scripted workspace service with a bridge and one Tally company, for the import dialog's tests:
// jobs that move through the statuses a test gives them, the companies of a companies job, a
// preview that applies the overrides it is sent, the commit and the photo apply.
#include "api/json.h"
#include "support/scriptable_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// Settings and records are plain members, read at the time of each request, so a test can change
// an answer between two steps of the dialog. The handler keeps a pointer to this object, which
// therefore has to stay where it was built.
class BridgeService
{
public:
    // What was asked of the bridge, with the number of times its status has been read; that number
    // picks the next status.
    struct Job
    {
        Json request;
        int polls = 0;
    };

    BridgeService()
    {
        m_server.setHandler([this](const ReceivedRequest& request) { return answer(request); });
    }

    [[nodiscard]] ScriptableServer& server() { return m_server; }

    // The bridge's status answer; a status code other than 200 fails the request.
    Json status = Json::parse(R"({"paired":true,"recentlySeen":true,"ready":true,
        "health":{"version":"1.4.0","tally":true,"photosEnabled":true,"companies":["Surat Silk Mills"]}})");
    int statusCode = 200;
    // The statuses each job answers in turn; the last one repeats.
    QStringList jobStatuses{QStringLiteral("queued"), QStringLiteral("running"), QStringLiteral("completed")};
    // Shared by all jobs, whatever operation they asked for; a test that needs another result sets
    // it before the job is polled.
    Json jobResult = Json::object({{"kind", "companies"}});
    // When false, the result key is left out of the job's answer altogether.
    bool jobResultPresent = true;
    // The second guid holds a slash and a space on purpose, so a client has to percent-encode it
    // when it puts it in a path.
    Json companies = Json::parse(R"([{"name":"Ludhiana Knits","guid":"guid-ludhiana"},
                                     {"name":"Surat Silk Mills","guid":"guid/surat 1"}])");
    // Preview rows before overrides; an override with `pricePaise` clears a row's issues.
    Json rows = Json::array();
    // While null, the preview answer has no such key, which marks it as having no further batch.
    Json nextAfterMasterId = nullptr;
    // Any value but 200 turns the commit into an error answer, yet the body sent is still
    // recorded.
    int commitStatus = 200;
    // Per photo apply: the answer's counts and items.
    Json photoAnswer = Json::parse(R"({"added":1,"updated":1,"unchanged":0,"skipped":1,
        "items":[{"status":"added","name":"A"},{"status":"no_attachment","name":"Kurta"}]})");
    // The access record "/access" answers; none answers 404.
    Json access = nullptr;
    Json health = Json::parse(R"({"product":"Nabru Radod ER","localDevice":"device-7f"})");

    // Keyed by the id that the client chose. The map sorts by text, so jobOrder keeps the order in
    // which the jobs were posted.
    std::map<std::string, Job> jobs;
    QStringList jobOrder;
    QStringList deleted;
    QList<Json> previews;
    QList<Json> commits;
    QList<Json> applies;
    // Targets exactly as received, with query and percent-encoding, for tests that check how an
    // address was built.
    QList<QByteArray> targets;
    QStringList syncReads;

    // A preview row: its guid, name, code, issues and tax.
    static Json row(const char* guid, const char* name, const char* sku, Json issues = Json::array(),
                    Json taxBps = 1200, bool taxConfigured = true)
    {
        Json proposed = Json::object();
        proposed["name"] = name;
        proposed["sku"] = sku;
        proposed["category"] = "Kurtas";
        proposed["minQty"] = 1;
        proposed["pricePaise"] = 45000;
        proposed["taxBps"] = taxBps;
        proposed["taxConfigured"] = taxConfigured;
        proposed["unit"] = "piece";
        proposed["sizes"] = "S-XL";
        Json source = Json::object();
        source["sourceUnit"] = "Pcs";
        source["sourceRate"] = "450.00";
        source["stock"] = Json::object({{"status", "available"}, {"available", 24}, {"unit", "pieces"}});
        Json row = Json::object();
        row["guid"] = guid;
        row["action"] = "New article";
        row["issues"] = std::move(issues);
        row["proposed"] = std::move(proposed);
        row["source"] = std::move(source);
        return row;
    }

    // Walks jobOrder, so the requests come back in posting order. The lookup cannot miss, because
    // an id enters the map and the list together. A request without an operation counts as an
    // empty one.
    [[nodiscard]] QList<Json> jobRequests(const char* operation) const
    {
        QList<Json> found;
        for (const QString& id : jobOrder) {
            const Json& request = jobs.at(id.toStdString()).request;
            if (request.value("operation", "") == operation) found << request;
        }
        return found;
    }
    [[nodiscard]] QStringList jobIds(const char* operation) const
    {
        QStringList found;
        for (const QString& id : jobOrder)
            if (jobs.at(id.toStdString()).request.value("operation", "") == operation) found << id;
        return found;
    }

private:
    static ScriptedAnswer json(const Json& value, int status = 200)
    {
        return ScriptedAnswer::json(status, QByteArray::fromStdString(value.dump()));
    }

    ScriptedAnswer answer(const ReceivedRequest& request)
    {
        targets << request.target;
        // The query is cut off before decoding; in the other order an encoded question mark inside
        // a guid would end the path too early.
        const QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
        QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(target.toUtf8()));
        // Skipping four characters keeps the slash after api: /api/health becomes /health.
        path = path.mid(path.indexOf(QLatin1String("/api/")) + 4);
        const QByteArray method = request.method;
        const Json body = request.body.isEmpty() ? Json::object() : Json::parse(request.body.toStdString());
        // This local hides the member of the same name, hence the explicit this-> where the job
        // map is meant.
        const QString jobs = QStringLiteral("/integrations/tally/bridge/jobs/");
        if (path == QLatin1String("/integrations/tally/bridge") && method == "GET")
            return statusCode == 200 ? json(status) : json(Json::object({{"error", "Unavailable"}}), statusCode);
        if (path == QLatin1String("/integrations/tally/bridge") && method == "DELETE") return json(Json::object({{"ok", true}}));
        if (path == QLatin1String("/integrations/tally/bridge/jobs") && method == "POST") {
            const std::string id = body.value("requestId", "");
            // Posting an id again replaces the job and starts its statuses over, while jobOrder
            // lists the id twice.
            this->jobs[id] = Job{body.value("request", Json::object()), 0};
            jobOrder << QString::fromStdString(id);
            return json(Json::object({{"id", id}, {"status", "queued"}}));
        }
        if (path.startsWith(jobs)) {
            const std::string id = path.mid(jobs.size()).toStdString();
            // Deleting is only noted: the job stays in the map and would still answer a later
            // status request.
            if (method == "DELETE") {
                deleted << QString::fromStdString(id);
                return json(Json::object({{"ok", true}}));
            }
            auto it = this->jobs.find(id);
            if (it == this->jobs.end()) return json(Json::object({{"error", "Not found"}}), 404);
            // The step stops at the last entry. With the three default statuses, reads one to
            // three give queued, running and completed, and a fourth gives completed again. The
            // list must hold at least one status.
            const int step = std::min<int>(it->second.polls++, int(jobStatuses.size()) - 1);
            Json answer = Json::object({{"status", jobStatuses[step].toStdString()}});
            // The result goes out with every status, queued included, so a client has to go by the
            // status and not by the presence of a result.
            if (jobResultPresent) answer["result"] = jobResult;
            return json(answer);
        }
        if (path == QLatin1String("/integrations/tally/bridge/connection-code"))
            return json(Json::object({{"workspace", "ws-surat"}, {"secret", "s3cr3t+/=value"}}));
        if (path == QLatin1String("/health")) return json(health);
        if (path.startsWith(QLatin1String("/catalogue/imports/companies/")))
            return json(Json::object({{"companies", companies}}));
        if (path == QLatin1String("/catalogue/imports/preview")) {
            previews << body;
            // Overrides are applied to a copy, so each preview starts from the scripted rows and
            // shows only the overrides sent with that request.
            Json shaped = rows;
            for (const Json& entry : body.value("overrides", Json::array()))
                for (Json& row : shaped)
                    if (row["guid"] == entry["guid"]) {
                        // Each field sent replaces the proposed value of that name; the others
                        // stay. Every override entry needs both a guid and a fields object.
                        for (auto field = entry["fields"].begin(); field != entry["fields"].end(); ++field)
                            row["proposed"][field.key()] = field.value();
                        // A tax entered by the user counts as configured, even though the scripted
                        // row said otherwise.
                        if (entry["fields"].contains("taxBps")) row["proposed"]["taxConfigured"] = true;
                        if (entry["fields"].contains("pricePaise")) row["issues"] = Json::array();
                    }
            Json answer = Json::object({{"rows", shaped}, {"previewToken", "token-1"}});
            if (!nextAfterMasterId.is_null()) answer["nextAfterMasterId"] = nextAfterMasterId;
            return json(answer);
        }
        if (path == QLatin1String("/catalogue/imports/commit")) {
            commits << body;
            if (commitStatus != 200) return json(Json::object({{"error", "Catalogue is busy. Try again."}}), commitStatus);
            return json(Json::object({{"imported", 2}, {"updated", 1}, {"unchanged", 0}}));
        }
        if (path == QLatin1String("/catalogue/tally-photos/apply")) {
            applies << body;
            return json(photoAnswer);
        }
        // With no access record set, the request falls through to the 404 at the end.
        if (path == QLatin1String("/access") && !access.is_null()) return json(access);
        if (path.startsWith(QLatin1String("/catalogue/sync/")) && method == "GET") {
            syncReads << path;
            return json(Json::parse(R"({"permission":{"enabled":true,"fast":false,"syncParties":false},"fastSupported":true,"run":null})"));
        }
        if (path == QLatin1String("/user-preferences/filters")) return json(Json::object({{"ok", true}}));
        return json(Json::object({{"error", "Not found"}}), 404);
    }

    // Declared last, so it is destroyed first: the handler's server goes before the records that
    // the handler writes to.
    ScriptableServer m_server;
};
