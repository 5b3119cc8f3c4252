// The first upload of a local workspace into an empty online business, between two real services:
// this computer's (the demo workspace) answers the read side, the online one the write side.
#include "support/blocking_http.h"
#include "support/json_text.h"
#include "support/stand_in.h"

#include <QTest>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

// Json beside Json: QCOMPARE would try the answer as each of its own number types.
#define COMPARE_JSON(actual, expected)                                                                  \
    do {                                                                                                \
        const Json seen_ = (actual);                                                                    \
        const Json wanted_ = (expected);                                                                \
        QVERIFY2(seen_ == wanted_, (seen_.dump() + " is not " + wanted_.dump()).c_str());               \
    } while (false)

namespace {

// The online service is started with this address as its owner and is signed in to with it as
// well, so both uses must stay the same. The local service signs the same person in by a short
// name, with the same password.
constexpr auto kOwnerEmail = "harish@kesarbagh.example";
constexpr auto kOwnerPassword = "Harish-owner-2026";
constexpr auto kStaffEmail = "farhan@kesarbagh.example";
constexpr auto kStaffPassword = "Farhan-staff-2026";
// The id an Upload takes when none is given. No test begins an upload under it on the fixture's
// shared online service, which lets the "another request id" case use it there as an id that does
// not match.
constexpr auto kRequestId = "6f1c2a4e-8b3d-4e5f-9a7b-1c2d3e4f5a6b";
constexpr auto kOtherFingerprint = "0000000000000000000000000000000000000000000000000000000000000000";
// Both texts are compared whole with the 404 answers in eachRouteAnswersOnItsOwnServiceOnly, so
// rewording one in the service means rewording it here.
constexpr auto kServedOnline = "This request is served by the online workspace service, not by the one on this computer.";
constexpr auto kServedLocally = "This request is served by the workspace service on this computer, not by the online one.";

// What a record is compared by on both sides.
using RecordLine = std::tuple<std::string, std::string, std::string>;

// A service together with the owner's session on it. The unique_ptr makes a Side movable but not
// copyable, so one Side owns each service. An empty cookie means that the service did not start or
// the sign-in failed; ready() tests for both.
struct Side
{
    std::unique_ptr<StandInService> service;
    QString cookie;

    // A null body goes out as no bytes at all, while Json::object() goes out as an empty object.
    // An empty `as` falls back to the owner's cookie, so a test that means to ask as somebody else
    // must first check that it holds that cookie, or it would quietly ask as the owner.
    HttpAnswer send(const QString& path, const QByteArray& method = "GET", const Json& body = nullptr,
                    const QString& as = {}) const
    {
        return sendRequest(service->apiBase() + path, method, body.is_null() ? QByteArray() : jsonBody(body),
                           as.isEmpty() ? cookie : as);
    }
};

// Does not report a failed start itself: the Side comes back with an empty cookie, and the caller
// has to run ready() before using it.
Side localSide(const QString& dataRoot = {})
{
    auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
    // Appended, so that whatever withPasswords() put into the arguments stays. The tests lean on a
    // workspace of some size: one expects more than 200 records in its preview, another a first
    // page of 20 full rows.
    options.extraArgs += {QStringLiteral("--articles"), QStringLiteral("40"), QStringLiteral("--customers"),
                          QStringLiteral("30")};
    Side side{std::make_unique<StandInService>(std::move(options)), {}};
    if (side.service->started())
        side.cookie = signInAt(side.service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword))
                          .sessionCookie();
    return side;
}

Side sharedSide()
{
    StandInService::Options options;
    options.extraArgs = {QStringLiteral("--shared"), QStringLiteral("--owner"), QString::fromLatin1(kOwnerEmail)};
    // The business has to start without records, because the tests read "empty" as true from the
    // destination before and during an upload.
    options.demoAtStart = false;
    Side side{std::make_unique<StandInService>(std::move(options)), {}};
    // The sign-in goes through send() while the cookie is still empty, so it carries no session;
    // the cookie it earns is then what later calls send.
    if (side.service->started())
        side.cookie = side.send(QStringLiteral("/auth/corvelo"), "POST",
                                Json{{"email", kOwnerEmail}, {"password", kOwnerPassword}})
                          .sessionCookie();
    return side;
}

// The lines of a streamed answer, each parsed.
std::vector<Json> linesOf(const QByteArray& body)
{
    // A body that ends in a newline splits into one piece more than it has lines, and that blank
    // piece is skipped. Parsing runs with exceptions off: a broken line is kept as a discarded
    // value, which then fails the caller's checks instead of throwing here.
    std::vector<Json> lines;
    for (const auto& line : body.split('\n'))
        if (!line.trimmed().isEmpty()) lines.push_back(Json::parse(line.toStdString(), nullptr, false));
    return lines;
}

// Every record of a local-role service's selection, through its pages.
std::vector<RecordLine> recordsOf(const Side& side, const Json& preview)
{
    // An empty result also stands for a refused or empty page, so callers compare the size with
    // the preview's total before trusting the lines.
    std::vector<RecordLine> out;
    std::int64_t offset = 0;
    // Null until a page has been read: the first request leaves "after" out, and each later one
    // hands back the marker the page before it gave.
    Json after;
    while (offset < preview["total"].get<std::int64_t>()) {
        Json body = preview["selection"];
        // The page is asked for under the preview's fingerprint, which is how the service can
        // refuse it once the workspace has changed since.
        body["fingerprint"] = preview["fingerprint"];
        body["offset"] = offset;
        body["limit"] = 1000;
        if (!after.is_null()) body["after"] = after;
        const auto page = side.send(QStringLiteral("/workspace-transfer/page"), "POST", body);
        // Stopping on a page without rows also keeps the loop from asking for ever, should the
        // offset not move.
        if (page.status != 200 || page.json["rows"].empty()) return {};
        for (const auto& row : page.json["rows"])
            out.emplace_back(row["kind"].get<std::string>(), row["id"].get<std::string>(), row["hash"].get<std::string>());
        offset = page.json["nextOffset"].get<std::int64_t>();
        after = page.json.value("after", Json());
    }
    return out;
}

// One upload driven by hand, the way the client drives it.
class Upload
{
public:
    Upload(const Side& local, const Side& shared, std::string requestId = kRequestId)
        : m_local(local), m_shared(shared), m_requestId(std::move(requestId))
    {
    }

    // Hands back the body whatever the status was. begin(), step() and sendAll() read its keys
    // through a const Json, where [] needs the key to exist, so pass them a complete preview
    // answer.
    Json preview(const Json& selection = Json::object()) const
    {
        return m_local.send(QStringLiteral("/workspace-transfer/preview"), "POST", selection).json;
    }

    HttpAnswer begin(const Json& preview, const Json& changes = Json::object()) const
    {
        // Starts from the selection the local service answered with, so that the online side is
        // told the same choice of records that the pages are later read by.
        Json body = preview["selection"];
        body.update(Json{{"requestId", m_requestId},
                         {"fingerprint", preview["fingerprint"]},
                         {"sourceWorkspaceId", preview["workspaceId"]},
                         {"total", preview["total"]},
                         {"counts", preview["counts"]}});
        body.update(changes);
        return m_shared.send(QStringLiteral("/workspace-transfer/begin"), "POST", body);
    }

    // The page at the position held, sent on as a batch; false when either side refused.
    bool step(const Json& preview, int limit)
    {
        // Position and marker move on only after the online side has taken the batch. After a
        // refusal the step can be tried again from the same place. When the page itself is refused
        // no batch is sent, and lastBatch() still holds the answer to an earlier one.
        Json body = preview["selection"];
        body.update(Json{{"fingerprint", preview["fingerprint"]}, {"offset", m_offset}, {"limit", limit}});
        if (!m_after.is_null()) body["after"] = m_after;
        m_lastPage = m_local.send(QStringLiteral("/workspace-transfer/page"), "POST", body);
        if (m_lastPage.status != 200) return false;
        m_lastBatch = batch(m_offset, m_lastPage.json["rows"]);
        if (m_lastBatch.status != 200) return false;
        m_offset = m_lastPage.json["nextOffset"].get<std::int64_t>();
        m_after = m_lastPage.json.value("after", Json());
        return true;
    }

    bool sendAll(const Json& preview, int limit)
    {
        // Goes on from the position held, so it finishes a resumed upload as well as a new one.
        // With 250 records, a limit of 100 and full pages, the steps start at 0, 100 and 200 and
        // the loop ends at 250.
        while (m_offset < preview["total"].get<std::int64_t>())
            if (!step(preview, limit)) return false;
        return true;
    }

    // Leaves the held position alone, so a test can send a batch twice, or under a wrong offset,
    // without upsetting the steps that follow.
    HttpAnswer batch(std::int64_t offset, const Json& rows) const
    {
        return m_shared.send(QStringLiteral("/workspace-transfer/batch"), "POST",
                             Json{{"requestId", m_requestId}, {"offset", offset}, {"rows", rows}});
    }

    // Empty when the request was refused outright or the answer is not a stream of JSON lines.
    // Once streaming has begun the HTTP status is already 200, so a failed commit shows in the
    // last line, with its own "error" and "status".
    std::vector<Json> commit() const
    {
        const auto answer = m_shared.send(QStringLiteral("/workspace-transfer/commit"), "POST",
                                          Json{{"requestId", m_requestId}, {"stream", true}});
        if (answer.status != 200 || !answer.header("Content-Type").startsWith("application/x-ndjson")) return {};
        return linesOf(answer.body);
    }

    Json destination() const { return m_shared.send(QStringLiteral("/workspace-transfer/destination")).json; }

    // Offset and marker describe one position and must come from the same answer, as begin() gives
    // them in "received" and "after".
    void resumeAt(std::int64_t offset, Json after)
    {
        m_offset = offset;
        m_after = std::move(after);
    }
    [[nodiscard]] std::int64_t offset() const { return m_offset; }
    [[nodiscard]] const Json& after() const { return m_after; }
    [[nodiscard]] const HttpAnswer& lastPage() const { return m_lastPage; }
    [[nodiscard]] const HttpAnswer& lastBatch() const { return m_lastBatch; }

private:
    // Held by reference: both sides must outlive the Upload, so tests declare them first.
    const Side& m_local;
    const Side& m_shared;
    std::string m_requestId;
    std::int64_t m_offset = 0;
    Json m_after;
    HttpAnswer m_lastPage;
    HttpAnswer m_lastBatch;
};

// Two demo photos drawn and stored, so that photos travel as rows too.
bool storePhotos(const Side& local)
{
    // The photos must be stored before the preview is taken, since storing one changes the
    // fingerprint; aLocalChangeBetweenPagesIsRefused relies on just that.
    const auto items = local.send(QStringLiteral("/catalogue/items")).json.value("items", Json::array());
    int stored = 0;
    for (std::size_t i = 0; i < 2 && i < items.size(); ++i) {
        const auto& item = items[i];
        // Both values go into one arg() call, which fills the two places in a single pass, so a
        // percent sign followed by a digit inside the id is not taken for a place of its own.
        const auto path = QStringLiteral("/catalogue/items/%1/photo?version=%2")
                              .arg(QString::fromStdString(item.value("id", "")),
                                   QString::fromStdString(item.value("photoVersion", "")));
        if (local.send(path).status == 200) ++stored;
    }
    return stored == 2;
}

// The routes of the upload, each with the role that serves it; `open` adds the one asked before signing in.
void addTransferRouteRows(bool open)
{
    // These columns serve two tests, which must fetch them under the same names and types.
    // "online" is true where the online service answers the route and false where the local one
    // does.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("online");
    QTest::newRow("upload record") << QStringLiteral("/workspace-transfer/upload") << QByteArray("GET") << false;
    QTest::newRow("upload record kept") << QStringLiteral("/workspace-transfer/upload") << QByteArray("PUT") << false;
    QTest::newRow("preview") << QStringLiteral("/workspace-transfer/preview") << QByteArray("POST") << false;
    QTest::newRow("page") << QStringLiteral("/workspace-transfer/page") << QByteArray("POST") << false;
    QTest::newRow("link") << QStringLiteral("/workspace-transfer/link") << QByteArray("GET") << false;
    QTest::newRow("link kept") << QStringLiteral("/workspace-transfer/link") << QByteArray("PUT") << false;
    // This route is answered without a session, so a teammate's 403 cannot be expected of it, and
    // aTeammateIsRefusedOnBothServices leaves the row out.
    if (open) QTest::newRow("presence") << QStringLiteral("/local-workspace-presence") << QByteArray("GET") << false;
    QTest::newRow("destination") << QStringLiteral("/workspace-transfer/destination") << QByteArray("GET") << true;
    QTest::newRow("begin") << QStringLiteral("/workspace-transfer/begin") << QByteArray("POST") << true;
    QTest::newRow("batch") << QStringLiteral("/workspace-transfer/batch") << QByteArray("POST") << true;
    QTest::newRow("commit") << QStringLiteral("/workspace-transfer/commit") << QByteArray("POST") << true;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the two member services live through
// them all. Customers added and uploads left unfinished by one test are still there for the next,
// so tests take a fresh preview and use request ids of their own. Tests that commit build their
// own pair of services.
class ServiceTransferTest : public QObject
{
    Q_OBJECT

private:
    // Services that no test here commits to: the online business stays empty.
    Side m_local;
    Side m_shared;
    // Session cookies of a teammate who is not the owner, one for each service, since a session of
    // one is not known to the other.
    QString m_localTeammate;
    QString m_sharedTeammate;

    static bool ready(const Side& local, const Side& shared)
    {
        return local.service->started() && shared.service->started() && !local.cookie.isEmpty() &&
               !shared.cookie.isEmpty();
    }

private slots:
    void initTestCase()
    {
        m_local = localSide();
        m_shared = sharedSide();
        // When initTestCase fails, Qt Test runs none of the other tests, so they need not check
        // the shared pair again.
        QVERIFY2(ready(m_local, m_shared), qPrintable(m_local.service->failure() + m_shared.service->failure()));
        m_localTeammate =
            signInAt(m_local.service->apiBase(), QStringLiteral("farhan"), QString::fromLatin1(kStaffPassword)).sessionCookie();
        // The online business knows nobody but its owner at first, so the teammate has to be added
        // by the owner before signing in.
        const Json member{{"name", "Farhan"}, {"email", kStaffEmail}, {"password", kStaffPassword}};
        QCOMPARE(m_shared.send(QStringLiteral("/team"), "POST", member).status, 200);
        m_sharedTeammate =
            signInAt(m_shared.service->apiBase(), QString::fromLatin1(kStaffEmail), QString::fromLatin1(kStaffPassword))
                .sessionCookie();
        QVERIFY(!m_localTeammate.isEmpty());
        QVERIFY(!m_sharedTeammate.isEmpty());
    }

    void theWholeUploadCarriesEveryRecordAndNoAccount()
    {
        // These hide the members of the same name on purpose: the commit below fills the online
        // business, and the shared one has to stay empty for the other tests.
        const auto m_local = localSide();
        const auto m_shared = sharedSide();
        QVERIFY(ready(m_local, m_shared));
        QVERIFY(storePhotos(m_local));
        Upload upload(m_local, m_shared);
        auto preview = upload.preview(Json{{"photos", true}, {"crm", true}});
        QVERIFY2(preview.value("total", 0) > 200, preview.dump().c_str());
        COMPARE_JSON(preview["workspaceId"], Json("ws-kesarbagh"));
        QCOMPARE(preview["counts"].value(std::string("catalogue-photo"), 0), 2);
        QVERIFY(preview["counts"].contains("customer"));
        QVERIFY(preview.value("bytes", 0) > 0);
        QCOMPARE(upload.destination().value("empty", false), true);

        // Read back whole, so the kept record may hold nothing beyond these two values.
        const Json record{{"requestId", kRequestId}, {"fingerprint", preview["fingerprint"]}};
        QCOMPARE(m_local.send(QStringLiteral("/workspace-transfer/upload"), "PUT", record).status, 200);
        COMPARE_JSON(m_local.send(QStringLiteral("/workspace-transfer/upload")).json, record);

        const auto begun = upload.begin(preview);
        QCOMPARE(begun.status, 200);
        // The default of -1 makes a missing field fail, where 0 would let it pass. The defaults in
        // the checks on "empty" and "complete" are chosen the same way.
        QCOMPARE(begun.json.value("received", -1), 0);
        QVERIFY(!begun.json.contains("after"));
        QVERIFY(upload.sendAll(preview, 100));
        const auto destination = upload.destination();
        COMPARE_JSON(destination["activeUpload"]["received"], preview["total"]);
        // Staged, not live: the business still counts as empty until the commit.
        QCOMPARE(destination.value("empty", false), true);
        // The upload record was stored after the first preview, so an equal fingerprint shows that
        // neither keeping that record nor reading the pages counts as a change to the workspace.
        COMPARE_JSON(upload.preview(preview["selection"])["fingerprint"], preview["fingerprint"]);

        const auto lines = upload.commit();
        QVERIFY(lines.size() >= 3);
        // The last line is left out because it carries the outcome, not progress. Writing i + 1 <
        // size() also avoids subtracting from an unsigned size.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines[i].contains("phase") && lines[i].contains("processed") && lines[i].contains("elapsedSeconds"),
                     lines[i].dump().c_str());
            QVERIFY(!lines[i].contains("error"));
        }
        QCOMPARE(lines.back().value("complete", false), true);
        const auto done = upload.destination();
        QCOMPARE(done.value("empty", true), false);
        // With the revision the commit left: nothing was written online since.
        const auto revision = m_shared.send(QStringLiteral("/workspace-version")).json["revision"];
        QVERIFY(revision.is_string());
        COMPARE_JSON(done["completedCopy"], (Json{{"sourceWorkspaceId", "ws-kesarbagh"}, {"fingerprint", preview["fingerprint"]},
                                                  {"revision", revision}}));
        QVERIFY(!done.contains("activeUpload"));
        // A commit asked again after a lost answer finds the copy made.
        QCOMPARE(upload.commit().back().value("complete", false), true);

        // Accounts, their passwords and sessions stay where they are.
        const auto team = m_shared.send(QStringLiteral("/team")).json;
        QVERIFY2(team.is_array() && team.size() == 1 && team[0]["email"] == kOwnerEmail, team.dump().c_str());
        const auto staff = m_shared.send(QStringLiteral("/auth/corvelo"), "POST",
                                         Json{{"email", kStaffEmail}, {"password", kStaffPassword}});
        QVERIFY(staff.status >= 400);
        // The local owner's cookie is tried online: 401 means that the session did not travel with
        // the records.
        QCOMPARE(m_shared.send(QStringLiteral("/me"), "GET", nullptr, m_local.cookie).status, 401);
        // The kinds that may travel. A kind outside this list fails the test, but a listed kind
        // need not occur, so a new kind of record has to be added here on purpose.
        const std::set<std::string> travelling{"activity", "article", "audience", "call_review", "catalogue-photo",
                                               "catalogue_share", "customer", "order", "order_settings", "quarn",
                                               "quote", "sale_book", "sales_agent_policy", "stock-review", "stock_group"};
        const auto local = recordsOf(m_local, preview);
        // Also catches a refused page, for which recordsOf() gives an empty list.
        QCOMPARE(local.size(), preview["total"].get<std::size_t>());
        for (const auto& line : local) QVERIFY2(travelling.count(std::get<0>(line)), std::get<0>(line).c_str());

        // The online business read back by the same records model: every record, equal by hash.
        const auto onlineRoot = m_shared.service->dataRoot();
        // The online service is stopped before another one opens the same data folder, so that the
        // two do not work on it at once.
        m_shared.service->stop();
        // Started without the shared option, so it takes the local role and answers preview and
        // page, which the online role refuses.
        StandInService::Options asLocal;
        asLocal.dataRoot = onlineRoot;
        asLocal.demoAtStart = false;
        Side online{std::make_unique<StandInService>(std::move(asLocal)), {}};
        QVERIFY2(online.service->started(), qPrintable(online.service->failure()));
        online.cookie =
            signInAt(online.service->apiBase(), QString::fromLatin1(kOwnerEmail), QString::fromLatin1(kOwnerPassword))
                .sessionCookie();
        const auto copied = online.send(QStringLiteral("/workspace-transfer/preview"), "POST", preview["selection"]).json;
        COMPARE_JSON(copied["fingerprint"], preview["fingerprint"]);
        COMPARE_JSON(copied["counts"], preview["counts"]);
        // The lists are compared in order, by kind, id and hash; the hash speaks for the fields,
        // which are not compared one by one.
        QVERIFY(recordsOf(online, copied) == local);
    }

    void anInterruptedUploadResumesWhereItStopped()
    {
        const auto m_local = localSide();
        const auto m_shared = sharedSide();
        QVERIFY(ready(m_local, m_shared));
        QVERIFY(storePhotos(m_local));
        Upload first(m_local, m_shared);
        auto preview = first.preview();
        QCOMPARE(first.begin(preview).status, 200);
        // The loop below stops at the first batch that reaches half. With 250 records and steps of
        // 40 it passes 40, 80 and 120 and stops at 160, leaving part of the records for the
        // resumed run.
        const auto total = preview["total"].get<std::int64_t>();
        while (first.offset() < total / 2) QVERIFY(first.step(preview, 40));
        const auto firstRows = first.lastPage().json["rows"];
        // Where the last batch began. Stopped at 160 after a batch of 40 rows, that is 120.
        const auto sentOffset = first.offset() - std::int64_t(firstRows.size());

        // The very batch again, after a lost answer: taken once.
        const auto again = first.batch(sentOffset, firstRows);
        QCOMPARE(again.status, 200);
        COMPARE_JSON(again.json["received"], Json(first.offset()));
        // Another batch under an offset already received is not.
        auto changed = firstRows;
        // Without its first row the batch starts with a different record under the same offset, so
        // it cannot pass as the earlier one sent again.
        changed.erase(changed.begin());
        QCOMPARE(first.batch(sentOffset, changed).status, 409);
        // Nor one past a gap.
        QCOMPARE(first.batch(first.offset() + 1, firstRows).status, 409);

        // A later run of the same content begins under the same id and is told where to go on.
        const auto begun = first.begin(preview);
        QCOMPARE(begun.status, 200);
        COMPARE_JSON(begun.json["received"], Json(first.offset()));
        // The online side gives back the very marker the client last held, so a client that has
        // lost its own position can still go on.
        COMPARE_JSON(begun.json["after"], first.after());
        QVERIFY(begun.json.value("bytes", 0) > 0);
        COMPARE_JSON(first.destination()["activeUpload"]["requestId"], Json(kRequestId));

        // A new Upload under the same request id that knows nothing but what begin() answered. It
        // goes on with a larger page size, which shows that the limit may differ between runs.
        Upload resumed(m_local, m_shared);
        resumed.resumeAt(begun.json["received"].get<std::int64_t>(), begun.json["after"]);
        QVERIFY(resumed.sendAll(preview, 1000));
        QCOMPARE(resumed.offset(), total);
        QCOMPARE(resumed.commit().back().value("complete", false), true);
        COMPARE_JSON(resumed.destination()["completedCopy"]["fingerprint"], preview["fingerprint"]);
        // Rows were staged once each: the copy's bytes are the preview's.
        COMPARE_JSON(resumed.begin(preview).json["bytes"], preview["bytes"]);
    }

    void aLocalChangeBetweenPagesIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a customer added") << QStringLiteral("customer");
        QTest::newRow("a photo stored") << QStringLiteral("photo");
    }

    void aLocalChangeBetweenPagesIsRefused()
    {
        QFETCH(QString, change);
        // Each row begins under its own id on the shared online business. The second begin is
        // accepted although the first row left its upload unfinished.
        Upload upload(m_local, m_shared, change == QLatin1String("customer") ? "11111111-2222-4333-8444-555555555555"
                                                                              : "21111111-2222-4333-8444-555555555555");
        auto preview = upload.preview();
        QCOMPARE(upload.begin(preview).status, 200);
        QVERIFY(upload.step(preview, 50));
        if (change == QLatin1String("customer"))
            QCOMPARE(m_local.send(QStringLiteral("/leads"), "POST", Json{{"company", "Gupta Hosiery, Ludhiana"}}).status, 200);
        else
            QVERIFY(storePhotos(m_local));
        // The step fails at the page, before anything more goes online: the local service compares
        // the old fingerprint with what it holds now.
        QVERIFY(!upload.step(preview, 50));
        QCOMPARE(upload.lastPage().status, 409);
        QVERIFY(upload.lastPage().error().find("changed") != std::string::npos);
        QVERIFY(upload.preview()["fingerprint"] != preview["fingerprint"]);
    }

    void aTamperedUploadMakesNothingLive_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::newRow("one record more announced") << QStringLiteral("total");
        QTest::newRow("counts by kind off") << QStringLiteral("counts");
        QTest::newRow("another fingerprint") << QStringLiteral("fingerprint");
    }

    void aTamperedUploadMakesNothingLive()
    {
        QFETCH(QString, tamper);
        // A request id of its own for each case: the cases share one online business.
        const auto digit = tamper == QLatin1String("total") ? "1" : tamper == QLatin1String("counts") ? "2" : "3";
        Upload upload(m_local, m_shared, std::string("3") + digit + "111111-2222-4333-8444-555555555555");
        auto preview = upload.preview();
        auto announced = preview;
        if (tamper == QLatin1String("total")) {
            // Total and article count rise together, so the announcement agrees with itself and is
            // simply one record more than will arrive: 250 records with 40 articles are announced
            // as 251 with 41.
            announced["total"] = preview["total"].get<std::int64_t>() + 1;
            announced["counts"]["article"] = preview["counts"]["article"].get<std::int64_t>() + 1;
        } else if (tamper == QLatin1String("counts")) {
            // One up and one down: the sum still matches the total, so nothing but a comparison
            // kind by kind can notice.
            announced["counts"]["article"] = preview["counts"]["article"].get<std::int64_t>() + 1;
            announced["counts"]["customer"] = preview["counts"]["customer"].get<std::int64_t>() - 1;
        } else {
            announced["fingerprint"] = kOtherFingerprint;
        }
        QCOMPARE(upload.begin(announced).status, 200);
        // Sent with the untouched preview, because the local service would refuse pages under a
        // changed fingerprint and the loop has to end at the real total. The false announcement is
        // met at the commit.
        QVERIFY(upload.sendAll(preview, 1000));

        const auto lines = upload.commit();
        QVERIFY(!lines.empty());
        QVERIFY2(lines.back().contains("error") && lines.back().value("status", 0) == 409, lines.back().dump().c_str());
        QVERIFY(!lines.back().contains("complete"));
        const auto destination = upload.destination();
        QCOMPARE(destination.value("empty", false), true);
        QVERIFY(!destination.contains("completedCopy"));
        // A copy that does not hold together is not kept to fail again: the next begin starts afresh.
        if (tamper != QLatin1String("total")) {
            QVERIFY(!destination.contains("activeUpload"));
            COMPARE_JSON(upload.begin(preview).json["received"], Json(0));
        }
    }

    void aBatchThatWillNotDoIsRefused_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("status");
        // Rows wrong in themselves, or going past the announced total, get 400; a batch that does
        // not belong to the upload under way gets 409.
        QTest::newRow("a kind that stays") << QStringLiteral("kind") << 400;
        QTest::newRow("a hash that is not the fields'") << QStringLiteral("hash") << 400;
        QTest::newRow("fields that are no object") << QStringLiteral("fields") << 400;
        QTest::newRow("rows out of order") << QStringLiteral("order") << 400;
        QTest::newRow("past the announced total") << QStringLiteral("past") << 400;
        QTest::newRow("no rows") << QStringLiteral("empty") << 400;
        QTest::newRow("another request id") << QStringLiteral("request") << 409;
    }

    void aBatchThatWillNotDoIsRefused()
    {
        QFETCH(QString, spoil);
        QFETCH(int, status);
        // Every row of the table shares this id. That works because a refused batch leaves the
        // received count at 0, so the next begin finds the upload where it started.
        Upload upload(m_local, m_shared, "41111111-2222-4333-8444-555555555555");
        auto preview = upload.preview();
        QCOMPARE(upload.begin(preview).status, 200);
        Json body = preview["selection"];
        body.update(Json{{"fingerprint", preview["fingerprint"]}, {"offset", 0}, {"limit", 20}});
        // The rows are fetched by hand, not through step(), so that they can be spoiled before
        // being sent.
        auto rows = m_local.send(QStringLiteral("/workspace-transfer/page"), "POST", body).json["rows"];
        QCOMPARE(rows.size(), std::size_t(20));
        // The "past" case moves this to ten before the end, so 20 rows overrun it: with 250
        // records, 240 + 20 is 260. Such an offset also leaves a gap after the 0 received, yet 400
        // is expected, not the 409 a plain gap gets.
        std::int64_t offset = 0;
        Json batch{{"requestId", "41111111-2222-4333-8444-555555555555"}};
        if (spoil == QLatin1String("kind")) rows[3]["kind"] = "tally_bridge";
        else if (spoil == QLatin1String("hash")) rows[3]["fields"]["note"] = "changed on the way";
        else if (spoil == QLatin1String("fields")) rows[3]["fields"] = "text";
        else if (spoil == QLatin1String("order")) std::swap(rows[3], rows[4]);
        else if (spoil == QLatin1String("past")) offset = preview["total"].get<std::int64_t>() - 10;
        else if (spoil == QLatin1String("empty")) rows = Json::array();
        else batch["requestId"] = kRequestId;
        batch.update(Json{{"offset", offset}, {"rows", rows}});
        const auto refused = m_shared.send(QStringLiteral("/workspace-transfer/batch"), "POST", batch);
        QCOMPARE(refused.status, status);
        QVERIFY(!refused.error().empty());
        // A batch is taken whole or not at all: even the three good rows ahead of a spoiled fourth
        // are not counted.
        COMPARE_JSON(upload.destination()["activeUpload"]["received"], Json(0));
    }

    void eachRouteAnswersOnItsOwnServiceOnly_data() { addTransferRouteRows(true); }

    void eachRouteAnswersOnItsOwnServiceOnly()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(bool, online);
        // Picks the service that does not serve the route and asks it as its owner, so the refusal
        // cannot come from missing rights.
        const auto& other = online ? m_local : m_shared;
        const auto refused = other.send(path, method, method == "GET" ? Json() : Json::object());
        QCOMPARE(refused.status, 404);
        QCOMPARE(refused.error(), std::string(online ? kServedOnline : kServedLocally));
    }

    void aTeammateIsRefusedOnBothServices_data() { addTransferRouteRows(false); }

    void aTeammateIsRefusedOnBothServices()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(bool, online);
        const auto& teammate = online ? m_sharedTeammate : m_localTeammate;
        QVERIFY(!teammate.isEmpty());
        const auto& side = online ? m_shared : m_local;
        // The route is asked on the service that does serve it, with an empty object where a body
        // is due. Expecting 403 means that the role is refused before the content is looked at.
        const auto refused = side.send(path, method, method == "GET" ? Json() : Json::object(), teammate);
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.error().find("owner") != std::string::npos);
    }

    void theLinkTellsWhetherTheLocalWorkspaceChangedSince()
    {
        // Holds while no link has been stored on the shared local service, so a test that stores
        // one must come after this one.
        COMPARE_JSON(m_local.send(QStringLiteral("/workspace-transfer/link")).json, (Json{{"unchanged", false}}));
        // Used for its preview alone; nothing is sent online here.
        Upload upload(m_local, m_shared);
        auto preview = upload.preview();
        const Json link{{"workspaceId", "ws-main"}, {"fingerprint", preview["fingerprint"]}, {"automatic", true}};
        QCOMPARE(m_local.send(QStringLiteral("/workspace-transfer/link"), "PUT", link).status, 200);
        auto linked = m_local.send(QStringLiteral("/workspace-transfer/link")).json;
        COMPARE_JSON(linked["workspaceId"], Json("ws-main"));
        COMPARE_JSON(linked["fingerprint"], preview["fingerprint"]);
        COMPARE_JSON(linked["unchanged"], Json(true));
        QVERIFY(linked.contains("onlineRevision"));
        QCOMPARE(m_local.send(QStringLiteral("/leads"), "POST", Json{{"company", "Tiruppur Knits"}}).status, 200);
        COMPARE_JSON(m_local.send(QStringLiteral("/workspace-transfer/link")).json["unchanged"], Json(false));
    }

    // The online revision a copy left is taken in with the copy's baselines: only by a link to a
    // new business made while this computer still holds what was copied, and only as revision text.
    void aLinkTakesTheCopysRevisionOnlyWithTheCopy()
    {
        // The ids used with this differ from the one linked in the test before, so the first
        // accepted link to each counts as a link to a new business.
        const auto linkTo = [this](const char* business, const Json& fingerprint, const Json& revision) {
            return m_local.send(QStringLiteral("/workspace-transfer/link"), "PUT",
                                Json{{"workspaceId", business}, {"fingerprint", fingerprint}, {"automatic", true},
                                     {"onlineRevision", revision}});
        };
        // Reading a missing key here gives null, so the last check below accepts an absent
        // revision as well as a null one.
        const auto taken = [this] { return m_local.send(QStringLiteral("/workspace-transfer/link")).json["onlineRevision"]; };
        Upload upload(m_local, m_shared);
        const auto held = upload.preview()["fingerprint"];
        // Refused are text with a letter in it, a number of nineteen digits and a bare number in
        // place of text, among others. They come first because a link that was accepted would make
        // the business no longer new for the check that follows.
        for (const Json& bad : {Json("r7"), Json("1234567890123456789"), Json(""), Json(7)})
            QCOMPARE(linkTo("ws-second", held, bad).status, 400);
        QCOMPARE(linkTo("ws-second", held, "7").status, 200);
        COMPARE_JSON(taken(), Json("7"));
        // The same business again keeps what it took in.
        QCOMPARE(linkTo("ws-second", held, "9").status, 200);
        COMPARE_JSON(taken(), Json("7"));
        // Changed since the copy: the first sync compares everything, as without a revision.
        QCOMPARE(m_local.send(QStringLiteral("/leads"), "POST", Json{{"company", "Ludhiana Woollens"}}).status, 200);
        // The business is new and the revision well formed, but the fingerprint is from before the
        // customer was added. The link is still accepted; just its revision is left out.
        QCOMPARE(linkTo("ws-third", held, "5").status, 200);
        COMPARE_JSON(taken(), Json());
    }

    void thePresenceTellsWhetherThisComputersOwnWorkspaceHoldsRecords()
    {
        const auto presence = [this] {
            // Sent without a cookie, as a client would ask before anybody has signed in.
            return sendRequest(m_local.service->apiBase() + QStringLiteral("/local-workspace-presence")).json;
        };
        // The demo workspace beside it does not count: this computer's own one is still empty.
        COMPARE_JSON(presence(), (Json{{"hasBusinessRecords", false}}));
        // Its first sign-in makes its owner, whose first customer is a business record.
        const auto owner = sendRequest(m_local.service->apiBase() + QStringLiteral("/auth/corvelo"), "POST",
                                       jsonBody(Json{{"email", "asha@mybusiness.example"}, {"password", "Asha-owner-2026"}}))
                               .sessionCookie();
        // An empty cookie would make the send() below fall back to the demo owner and put the
        // customer into the demo workspace.
        QVERIFY(!owner.isEmpty());
        // An owner's account alone is not a business record, so the answer stays false until the
        // customer is added.
        COMPARE_JSON(presence(), (Json{{"hasBusinessRecords", false}}));
        QCOMPARE(m_local.send(QStringLiteral("/leads"), "POST", Json{{"company", "Surat Silk Mills"}}, owner).status, 200);
        COMPARE_JSON(presence(), (Json{{"hasBusinessRecords", true}}));
    }
};

// Runs the tests on a core application without any window system, so no display is needed.
QTEST_GUILESS_MAIN(ServiceTransferTest)
#include "test_service_transfer.moc"
