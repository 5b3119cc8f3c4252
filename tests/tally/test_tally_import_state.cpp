// The Tally import dialog's state over a scripted bridge service: the derived bridge states, the
// job protocol with its failure texts, jobs deleted once nobody waits for them, every path segment
// encoded, the companies and batches, overrides, the selection across re-checks, the commit's
// request id, the photo run, the connection code on the clipboard and the saved review filters.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "tally/import/tally_import_state.h"
#include "test_tally_import_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

#include <memory>

namespace {

// Compared whole with the message of a wait that ran out of time, so a change of wording in the
// dialog state has to be made here too.
constexpr auto kNotResponded =
    "The bridge has not responded. Open Nabru Bridge on the Tally computer, click Start bridge, then retry.";
// Expected when the companies were read but the bridge's health permits none of them.
constexpr auto kNoCompany = "Choose the company in Nabru Bridge and click Start bridge, then find companies again.";

// Expected JSON goes through a parse and a dump before it is compared, so the spacing in a literal
// does not matter. A malformed literal throws.
Json parsed(const char* text)
{
    return Json::parse(text);
}

// Keeps the order of the list, so comparing the result also checks the order in which guids were
// sent. An entry that is not a string throws.
QStringList guidsOf(const Json& list)
{
    QStringList guids;
    for (const Json& guid : list) guids << qs(guid.get<std::string>());
    return guids;
}

// The JSON inside a connection code.
Json decodedCode(const QString& code)
{
    // Skips the seven characters of "NABRU1.", which the caller has already checked. The rest is
    // base64 in the URL alphabet, and QByteArray decodes it without its trailing padding.
    const QByteArray encoded = code.mid(7).toLatin1();
    return Json::parse(QByteArray::fromBase64(encoded, QByteArray::Base64UrlEncoding).toStdString());
}

}  // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around each data row, and
// takes the rows from the slot of the same name ending in _data. Most tests script m_service
// first, then call opened() or reviewing(), because opening already talks to the service. After
// that, settle() runs one action to its end, and the test checks both the dialog state and the
// requests the service recorded.
class TestTallyImportState : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryDataRoot> m_root;
    // The api is given this service's address and the dialog state is given the api, so they are
    // created in this order and released in the reverse one.
    std::unique_ptr<BridgeService> m_service;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<TallyImportDialogState> m_state;

    // Replaces m_state, so a second call in one test would leave the reference from the first one
    // dangling.
    TallyImportDialogState& opened()
    {
        m_state = std::make_unique<TallyImportDialogState>(*m_api);
        // Polls quickly but gives a job ample time, so a slow machine does not run into the
        // give-up path. jobProtocol() lowers the second figure to reach that path on purpose.
        m_state->setJobTiming(5, 20000);
        m_state->initState();
        // The QTRY and QVERIFY macros leave the enclosing function with a plain return, which does
        // not compile in a function that returns a reference, hence the void lambda. A failure
        // marks the test as failed, but the state is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_state->refreshing(), 30000); }();
        return *m_state;
    }

    // The companies read, then a first batch under review.
    TallyImportDialogState& reviewing()
    {
        // The companies have to be read first: that read chooses the company which the catalogue
        // request then names.
        TallyImportDialogState& state = opened();
        settle(state.readCompanies());
        settle(state.readCatalogue());
        // Wrapped in a lambda for the same reason as in opened(). When no preview arrived, the
        // state's own error text becomes the failure message.
        [&] { QVERIFY2(state.preview().has_value(), qPrintable(state.error())); }();
        return state;
    }

private slots:
    // Runs before each data row, so nothing scripted or recorded for one row reaches the next.
    void init()
    {
        m_root = std::make_unique<TemporaryDataRoot>();
        m_service = std::make_unique<BridgeService>();
        m_api = std::make_unique<SalesApi>(m_service->server().origin());
        // The address is static and outlives the api object. connectionCode() points it at the
        // test server, so it has to be set back before each test.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.test/nabru"));
        // The rows arrive as g-b, g-a, g-c, so rows()[1] is g-a and rows()[2] is g-c. Only g-a
        // lacks a configured tax and only g-c has an issue, which is why a fresh review ticks g-a
        // and g-b. Several tests rely on these positions and differences.
        m_service->rows = Json::array({BridgeService::row("g-b", "Chanderi Kurta", "CK-02"),
                                       BridgeService::row("g-a", "Anarkali Suit", "AS-01", Json::array(), nullptr, false),
                                       BridgeService::row("g-c", "Cotton Dupatta", "CD-03", Json::array({"Price required"}))});
    }

    // Users go before what they use: the state before the api, and the api closed before the
    // server it talks to. This also runs when init() failed, so the api may be null. Resetting an
    // empty pointer is harmless, which matters for the test that destroys m_state itself.
    void cleanup()
    {
        m_state.reset();
        if (m_api) m_api->close();
        m_api.reset();
        m_service.reset();
        m_root.reset();
    }

    // Each status is the bridge's raw answer, followed by the online, ready and photosReady values
    // it must lead to.
    void derivedStates_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("photosReady");
        // With no ready key, health.tally decides. Photos stay off because photosEnabled is
        // missing.
        QTest::newRow("tally answers without a ready key")
            << R"({"recentlySeen":true,"health":{"tally":true}})" << true << true << false;
        QTest::newRow("ready false outweighs tally") << R"({"recentlySeen":true,"ready":false,"health":{"tally":true}})"
                                                     << true << false << false;
        QTest::newRow("not seen is offline whatever ready says")
            << R"({"recentlySeen":false,"ready":true,"health":{"tally":true,"photosEnabled":true}})" << false << false << false;
        // An explicit ready is enough by itself: health.tally is absent here, yet photos are
        // ready.
        QTest::newRow("photos need ready") << R"({"recentlySeen":true,"ready":true,"health":{"photosEnabled":true}})" << true
                                           << true << true;
        // Only a JSON boolean counts. The string "true" leaves the bridge offline, and ready is
        // then false although its own value is a real true.
        QTest::newRow("text true is not true") << R"({"recentlySeen":"true","ready":true})" << false << false << false;
        QTest::newRow("empty") << "{}" << false << false << false;
    }

    void derivedStates()
    {
        QFETCH(QString, status);
        QFETCH(bool, online);
        QFETCH(bool, ready);
        QFETCH(bool, photosReady);
        // Has to be set before opened(), which fetches the status while it initialises.
        m_service->status = Json::parse(status.toStdString());
        TallyImportDialogState& state = opened();
        QCOMPARE(state.online(), online);
        QCOMPARE(state.ready(), ready);
        QCOMPARE(state.photosReady(), photosReady);
    }

    // A status request that fails must not wipe what is known: pairing and the last good answer
    // stay, only online drops, and no error is shown to the user.
    void failedStatusKeepsEverythingButTurnsOffline()
    {
        TallyImportDialogState& state = opened();
        QVERIFY(state.ready());
        m_service->statusCode = 503;
        settle(state.refreshStatus());
        QVERIFY(!state.online());
        QVERIFY(state.paired());
        QCOMPARE(state.bridgeStatus()["health"]["version"], "1.4.0");
        QVERIFY(state.error().isEmpty());
    }

    // An empty result means the finished job carries none, and an empty failure means the wait
    // must succeed. A poll count of -1 stands for a number that depends on timing and is checked
    // only loosely.
    void jobProtocol_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("polls");
        QTest::addColumn<bool>("deleted");
        const QStringList moving{"queued", "running", "completed"};
        // Each poll takes the next status, so three statuses make three polls, and the wait stops
        // at the first final one.
        QTest::newRow("queued, running, completed") << moving << R"({"kind":"catalogue"})" << "" << 3 << false;
        // A missing result is not a failure: the wait ends after one poll with an empty message.
        QTest::newRow("completed without a result") << QStringList{"completed"} << "" << "" << 1 << false;
        QTest::newRow("company not permitted")
            << moving << R"({"kind":"error","code":"company_not_permitted"})"
            << "Select this company in Nabru Bridge and click Start bridge, then retry." << 3 << false;
        QTest::newRow("any other error")
            << QStringList{"completed"} << R"({"kind":"error","code":"port_closed"})"
            << "Tally could not complete the read. Keep the company open and check the port in Nabru Bridge." << 1 << false;
        QTest::newRow("cancelled") << QStringList{"queued", "cancelled"} << "" << "This read expired or the connection changed. Start a fresh read." << 2 << false;
        QTest::newRow("expired") << QStringList{"expired"} << "" << "This read expired or the connection changed. Start a fresh read." << 1 << false;
        // The bridge never picks it up: the wait gives up and takes the job back.
        QTest::newRow("never ends") << QStringList{"queued"} << "" << kNotResponded << -1 << true;
    }

    void jobProtocol()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QString, result);
        QFETCH(QString, failure);
        QFETCH(int, polls);
        QFETCH(bool, deleted);
        m_service->jobStatuses = statuses;
        // Tells a job without a result apart from one with an unusual result, so jobResult itself
        // is left alone when the row gives none.
        m_service->jobResultPresent = !result.isEmpty();
        if (!result.isEmpty()) m_service->jobResult = Json::parse(result.toStdString());
        TallyImportDialogState& state = opened();
        // Shortened only after opening. At 5 between polls and a limit of 400, the row that never
        // ends has room for about 80 polls, so asking for more than 5 leaves a wide margin on a
        // slow machine.
        state.setJobTiming(5, 400);
        const auto posted = settle(state.postJob(Json::object({{"operation", "companies"}})));
        QVERIFY(posted.ok());
        const QString id = *posted.value;
        const auto waited = settle(state.waitForRead(id));
        // A failed read still counts as done; the failure is told by the message.
        QVERIFY(waited.done);
        QCOMPARE(waited.message(), failure);
        // These failures come from the job protocol and not from an HTTP answer, so they carry
        // status 0.
        if (!failure.isEmpty()) QCOMPARE(waited.status(), 0);
        if (polls >= 0) QCOMPARE(m_service->jobs[id.toStdString()].polls, polls);
        else QVERIFY(m_service->jobs[id.toStdString()].polls > 5);
        // The delete request may arrive after the wait has returned, so its arrival is polled for.
        if (deleted) QTRY_VERIFY_WITH_TIMEOUT(m_service->deleted.contains(id), 30000);
        else QVERIFY(!m_service->deleted.contains(id));
    }

    // Closing the dialog ends the wait and deletes the jobs it held, the one waited for included.
    void closingDeletesTheJobsNobodyReads()
    {
        // The companies job finishes normally and is kept, while the catalogue job stays at
        // "running". Closing therefore has one finished job and one still waited for to delete.
        TallyImportDialogState& state = opened();
        settle(state.readCompanies());
        const QString companiesJob = *state.companyJobId();
        m_service->jobStatuses = {QStringLiteral("running")};
        // track() starts the read without waiting for it; settle() would not return while the job
        // keeps running.
        auto reading = track(state.readCatalogue());
        // The dialog must close only after the job has an id, otherwise there would be no
        // catalogue job to look for among the deleted ones.
        QTRY_VERIFY_WITH_TIMEOUT(state.catalogueJobId().has_value(), 30000);
        const QString catalogueJob = *state.catalogueJobId();
        state.dispose();
        QTRY_VERIFY_WITH_TIMEOUT(reading->done, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->deleted.contains(catalogueJob) && m_service->deleted.contains(companiesJob), 30000);
        // A timer left running would keep asking about jobs that are gone.
        QVERIFY(!state.pollTimer()->isActive());
    }

    void everySegmentIsEncoded()
    {
        TallyImportDialogState& state = opened();
        int made = 0;
        // The id holds characters that change a URL's meaning: a raw slash would split the
        // segment, a question mark would start the query and a hash the fragment. The counter
        // keeps ids distinct, so the first is "job/1 ?#.." and must travel as
        // "job%2F1%20%3F%23..".
        state.makeRequestId = [&made] { return QStringLiteral("job/%1 ?#..").arg(++made); };
        settle(state.readCompanies());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QStringList paths;
        // The recorded targets are turned into text but not percent-decoded, so the comparison
        // sees the path as it was sent.
        for (const QByteArray& target : m_service->targets) paths << QString::fromUtf8(target);
        QVERIFY2(paths.contains(QStringLiteral("/api/integrations/tally/bridge/jobs/job%2F1%20%3F%23..")), qPrintable(paths.join('\n')));
        QVERIFY(paths.contains(QStringLiteral("/api/catalogue/imports/companies/job%2F1%20%3F%23..")));
    }

    void companies_data()
    {
        QTest::addColumn<QString>("health");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("failure");
        // The health names Surat first and the expected list has Ludhiana first: the health only
        // filters, and the order comes from the companies answer.
        QTest::newRow("only the permitted, in the answer's order")
            << R"({"tally":true,"companies":["Surat Silk Mills","Ludhiana Knits"]})"
            << QStringList{"Ludhiana Knits", "Surat Silk Mills"} << "";
        QTest::newRow("one permitted") << R"({"tally":true,"companies":["Surat Silk Mills"]})" << QStringList{"Surat Silk Mills"} << "";
        QTest::newRow("no companies in the health") << R"({"tally":true})" << QStringList{} << kNoCompany;
    }

    void companies()
    {
        QFETCH(QString, health);
        QFETCH(QStringList, kept);
        QFETCH(QString, failure);
        m_service->status["health"] = Json::parse(health.toStdString());
        TallyImportDialogState& state = opened();
        settle(state.readCompanies());
        QCOMPARE(state.error(), failure);
        QStringList names;
        for (const Json& company : state.companies()) names << qs(company["name"].get<std::string>());
        QCOMPARE(names, kept);
        // The first kept company is chosen by itself. When none is kept, value(0) gives an empty
        // string, which matches the missing company name.
        QCOMPARE(state.companyName().value_or(QString()), kept.value(0));
        // A second read deletes the first companies job.
        const QString first = *state.companyJobId();
        // The job id is read even in the row where no company is permitted, so a read that ends
        // with that error must still hold its job for the next read to replace.
        settle(state.readCompanies());
        QTRY_VERIFY_WITH_TIMEOUT(m_service->deleted.contains(first), 30000);
    }

    void batchesFollowTheMasterId()
    {
        // Set before reviewing(), because the first batch already has to carry the id at which the
        // next one starts.
        m_service->nextAfterMasterId = 500;
        TallyImportDialogState& state = reviewing();
        const QString firstJob = *state.catalogueJobId();
        // The first batch starts after master id 0 and names the company chosen by the companies
        // read.
        QCOMPARE(m_service->jobRequests("catalogue").front().dump(),
                 parsed(R"({"operation":"catalogue","company":"Surat Silk Mills","afterMasterId":0})").dump());
        int asked = 0;
        bool answer = false;
        // Captures by reference, so setting answer to true further down changes the reply of this
        // same callback, and asked counts across the whole test. Both variables must outlive the
        // calls to nextBatch().
        state.askNextBatch = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        };
        // Nothing committed yet: asked, and "Stay here" keeps the batch.
        settle(state.nextBatch());
        QCOMPARE(asked, 1);
        QCOMPARE(m_service->jobRequests("catalogue").size(), 1);
        answer = true;
        settle(state.nextBatch());
        QCOMPARE(asked, 2);
        // Agreeing moves on to 500, the next id named by the batch under review. The job of the
        // batch left behind is then deleted.
        QCOMPARE(m_service->jobRequests("catalogue").back()["afterMasterId"], 500);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->deleted.contains(firstJob), 30000);
        // A whole batch committed: straight on, no question.
        m_service->rows = Json::array({BridgeService::row("g-x", "Banarasi Saree", "BS-09")});
        m_service->nextAfterMasterId = 1000;
        // Reads from 500 again to pick up the new single row. As that row is valid and ticked, the
        // commit covers the whole batch.
        settle(state.readCatalogue(500));
        settle(state.commit());
        QVERIFY(state.commitResult().has_value());
        settle(state.nextBatch());
        // Still 2: the question is only put while something in the batch would be left
        // uncommitted.
        QCOMPARE(asked, 2);
        QCOMPARE(m_service->jobRequests("catalogue").back()["afterMasterId"], 1000);
        // The last batch names no next id: nothing happens.
        m_service->nextAfterMasterId = nullptr;
        settle(state.readCatalogue(1000));
        // Counted after the read, so that any further catalogue request from nextBatch() would
        // show.
        const qsizetype reads = m_service->jobRequests("catalogue").size();
        settle(state.nextBatch());
        QCOMPARE(m_service->jobRequests("catalogue").size(), reads);
    }

    void overridesReplaceEarlierOnes()
    {
        TallyImportDialogState& state = reviewing();
        state.askBatchTax = []() -> QCoro::Task<std::optional<qint64>> { co_return 500; };
        settle(state.batchTax());
        // Only the row without a configured tax takes the batch value.
        Json overrides = m_service->previews.back()["overrides"];
        // g-b and g-c already have a tax configured, so the batch value of 500 creates an override
        // for g-a alone.
        QCOMPARE(overrides.dump(), parsed(R"([{"guid":"g-a","fields":{"taxBps":500}}])").dump());
        Json edit = parsed(R"({"name":"Cotton Dupatta","sku":"CD-03","category":"Dupattas","pricePaise":19900,"minQty":2,"unit":"piece"})");
        state.askRowEdit = [edit](Json) -> QCoro::Task<std::optional<Json>> { co_return edit; };
        // g-c is edited before g-a on purpose. g-a already has an override from the batch tax, so
        // it must stay first in the list although its edit comes last.
        settle(state.editRow(state.rows()[2]));
        Json editA = parsed(R"({"name":"Anarkali Suit","sku":"AS-01","category":"Suits","pricePaise":125050,"minQty":1,"unit":"pack"})");
        state.askRowEdit = [editA](Json) -> QCoro::Task<std::optional<Json>> { co_return editA; };
        settle(state.editRow(state.rows()[1]));
        overrides = m_service->previews.back()["overrides"];
        // The editor's answer replaces the batch tax override; the list keeps the first-override order.
        QCOMPARE(overrides.size(), 2u);
        QCOMPARE(overrides[0]["guid"], "g-a");
        // An exact match shows that the edit replaces the fields and does not merge with them:
        // editA has no taxBps, so the 500 from the batch tax is gone.
        QCOMPARE(overrides[0]["fields"].dump(), editA.dump());
        QCOMPARE(overrides[1]["guid"], "g-c");
        // Each edit sends a new preview with all overrides, so nothing is left to validate.
        QVERIFY(!state.needsValidation());
        // A cancelled edit changes nothing and sends nothing.
        const qsizetype previews = m_service->previews.size();
        // An empty optional is how the editor reports a cancel, as distinct from an answer with
        // unchanged fields.
        state.askRowEdit = [](Json) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
        settle(state.editRow(state.rows()[0]));
        QCOMPARE(m_service->previews.size(), previews);
    }

    void selectionKeepsUnticksAcrossRechecks()
    {
        TallyImportDialogState& state = reviewing();
        // g-c has an issue, so it is not ticked at the start.
        QCOMPARE(state.selected(), (QSet<QString>{"g-a", "g-b"}));
        state.tick(QStringLiteral("g-b"), false);
        // The edit makes row C valid: it is ticked, and the unticked row B stays unticked.
        Json edit = parsed(R"({"name":"Cotton Dupatta","sku":"CD-03","category":"Dupattas","pricePaise":19900,"minQty":2,"unit":"piece"})");
        state.askRowEdit = [edit](Json) -> QCoro::Task<std::optional<Json>> { co_return edit; };
        settle(state.editRow(state.rows()[2]));
        // A re-check has to tell a row that was unticked by hand from one that was never valid:
        // g-b stays out and g-c comes in.
        QCOMPARE(state.selected(), (QSet<QString>{"g-a", "g-c"}));
        // Ticked again, it stays ticked through the next re-check.
        state.tick(QStringLiteral("g-b"), true);
        settle(state.refreshPreview());
        QCOMPARE(state.selected(), (QSet<QString>{"g-a", "g-b", "g-c"}));
        // A fresh batch starts from every valid row.
        state.tick(QStringLiteral("g-a"), false);
        settle(state.readCatalogue());
        // The untick of g-a is forgotten, and so is the edit of g-c, which has its issue again and
        // is left out.
        QCOMPARE(state.selected(), (QSet<QString>{"g-a", "g-b"}));
    }

    void everyRowWithIssuesTicksNothing()
    {
        m_service->rows = Json::array({BridgeService::row("g-1", "Kurta", "K-1", Json::array({"Price required"})),
                                       BridgeService::row("g-2", "Saree", "S-2", Json::array({"Unit required"}))});
        TallyImportDialogState& state = reviewing();
        QVERIFY(state.selected().isEmpty());
        QCOMPARE(state.needsReviewCount(), 2);
    }

    void commitReplaysItsRequestId()
    {
        TallyImportDialogState& state = reviewing();
        // Without photos the commit ends with the import itself, so the test sees only commit
        // requests.
        state.setIncludePhotos(false);
        state.tick(QStringLiteral("g-b"), false);
        state.tick(QStringLiteral("g-b"), true);
        m_service->commitStatus = 503;
        // The service keeps answering 503 for both attempts. The request id survives the failure
        // and is sent again, so a repeat can be recognised as the same commit.
        settle(state.commit());
        QCOMPARE(state.error(), QStringLiteral("Catalogue is busy. Try again."));
        const QString first = *state.commitRequestId();
        settle(state.commit());
        QCOMPARE(m_service->commits.size(), 2);
        QCOMPARE(m_service->commits[1]["requestId"], us(first));
        // Changing the ticks makes the next attempt a new one.
        state.tick(QStringLiteral("g-b"), false);
        // Any change of the ticks drops the id, because reusing it would give a different set of
        // items the identity of the earlier attempt.
        QVERIFY(!state.commitRequestId());
        m_service->commitStatus = 200;
        state.tick(QStringLiteral("g-b"), true);
        settle(state.commit());
        const Json& last = m_service->commits.back();
        // The ticks are back to what they were in the first attempt, yet the id is new: it depends
        // on a change having happened, not on the final selection.
        QVERIFY(last["requestId"] != us(first));
        // Sent as g-a, g-b although the rows arrived with g-b first and g-b was ticked last, so
        // neither of those orders shows in the request.
        QCOMPARE(guidsOf(last["itemGuids"]), (QStringList{"g-a", "g-b"}));
        QCOMPARE(last["previewToken"], "token-1");
        QCOMPARE(last["companyJobId"], us(*state.companyJobId()));
        QVERIFY(state.changed());
        QCOMPARE((*state.commitResult())["imported"], 2);
    }

    void photoRunGroupsTotalsAndStop_data()
    {
        QTest::addColumn<int>("stopAfterGroup");
        QTest::addColumn<QList<int>>("groups");
        // Photos go in groups of three, so seven items make 3, 3 and 1. Zero means no stop is
        // requested.
        QTest::newRow("runs to the end") << 0 << QList<int>{3, 3, 1};
        // The group under way when the stop comes is still finished, so two full groups remain and
        // the seventh item is never requested.
        QTest::newRow("stopped during the second group") << 2 << QList<int>{3, 3};
    }

    void photoRunGroupsTotalsAndStop()
    {
        QFETCH(int, stopAfterGroup);
        QFETCH(QList<int>, groups);
        Json rows = Json::array();
        for (int i = 1; i <= 7; ++i) {
            const std::string guid = "p-" + std::to_string(i);
            rows.push_back(BridgeService::row(guid.c_str(), "Kurta", "K"));
        }
        m_service->rows = rows;
        TallyImportDialogState& state = reviewing();
        if (stopAfterGroup > 0) {
            // Looks at the job count on each request the server receives and asks for the stop as
            // soon as the second photo job exists. The stopPhotos() check makes this happen once.
            // With the state as context object, Qt drops the connection when the state is
            // destroyed.
            connect(&m_service->server(), &ScriptableServer::received, &state, [this, &state, stopAfterGroup] {
                if (m_service->jobIds("photos").size() == stopAfterGroup && !state.stopPhotos()) state.stopAfterCurrentBatch();
            });
        }
        // Photos are included unless switched off, and the commit settles only after the photo
        // run, so all photo jobs can be counted next.
        settle(state.commit());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        const QList<Json> photoJobs = m_service->jobRequests("photos");
        QCOMPARE(photoJobs.size(), groups.size());
        for (int i = 0; i < groups.size(); ++i) {
            QCOMPARE(int(photoJobs[i]["itemGuids"].size()), groups[i]);
            QCOMPARE(photoJobs[i]["companyGuid"], "guid/surat 1");
        }
        QCOMPARE(guidsOf(photoJobs[0]["itemGuids"]), (QStringList{"p-1", "p-2", "p-3"}));
        // One apply for each photo job, the stopped run included: the group in progress is not
        // dropped between reading and applying.
        QCOMPARE(m_service->applies.size(), groups.size());
        const int n = int(groups.size());
        // Totals add up over the groups, and the scripted service reports one added, one updated
        // and one skipped for each. Three groups give 3, 3, 0 and 3, and the stopped run gives 2,
        // 2, 0 and 2.
        QCOMPARE(state.photoTotals().dump(),
                 Json::object({{"added", n}, {"updated", n}, {"unchanged", 0}, {"skipped", n}}).dump());
        QCOMPARE(int(state.photoIssues().size()), n);
        QVERIFY(!state.syncingPhotos());
        QVERIFY(!state.busy());
        // Each photo job goes once its photos are applied.
        for (const QString& id : m_service->jobIds("photos")) QTRY_VERIFY_WITH_TIMEOUT(m_service->deleted.contains(id), 30000);
    }

    void photoIssueLabels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        // The statuses are JSON text, so strings carry their own quotes. That lets the last row
        // pass the number 42, which must get the fallback label and not throw.
        QTest::newRow("manual") << R"("manual_preserved")" << "Manual photo kept";
        QTest::newRow("folder") << R"("folder_not_allowed")"
                                << "Tally path is outside the selected photo folder (it may be an old drive/path)";
        QTest::newRow("unknown") << R"("something_new")" << "Stock must be imported and linked to this company first";
        QTest::newRow("not text") << "42" << "Stock must be imported and linked to this company first";
    }

    void photoIssueLabels()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QCOMPARE(TallyImportDialogState::photoIssueLabel(Json::parse(status.toStdString())), label);
    }

    void connectionCode_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("local service") << false;
        QTest::newRow("online service") << true;
    }

    void connectionCode()
    {
        QFETCH(bool, online);
        if (online) {
            // The address and the api must both name the same online origin before the state is
            // opened, since the state is built on the api it is given.
            SalesApi::setOnlineServiceAddress(m_service->server().onlineOrigin());
            m_api = std::make_unique<SalesApi>(m_service->server().onlineOrigin());
        }
        TallyImportDialogState& state = opened();
        settle(state.connectionCode());
        QVERIFY2(state.error().isEmpty(), qPrintable(state.error()));
        QVERIFY(state.codeCopied());
        // The clipboard owns this object, and it may vanish when the contents change, so
        // everything needed is read from it before anything else is copied.
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QString code = data->text();
        QVERIFY(code.startsWith(QLatin1String("NABRU1.")));
        // Base64 padding is left off the end of the code.
        QVERIFY(!code.endsWith(QLatin1Char('=')));
        // Marked for the desktop's clipboard history and password managers to leave alone.
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
        const Json fields = decodedCode(code);
        Json expected = Json::object();
        expected["backendUrl"] = us(m_api->address());
        expected["workspace"] = "ws-surat";
        // The plus, slash and equals sign show that the secret reaches the code unchanged by any
        // URL or base64 handling.
        expected["secret"] = "s3cr3t+/=value";
        // Only a code for the local service names the device. The whole object is compared, so an
        // extra field in the online case would fail as well.
        if (!online) expected["localDevice"] = "device-7f";
        QCOMPARE(fields.dump(), expected.dump());
    }

    // The code leaves the clipboard once a bridge has used it or it has expired, but never takes
    // along something the user copied since.
    void copiedCodeIsCleared_data()
    {
        // The value "used" means a bridge pairs, "expired" lets the lifetime run out, and "closed"
        // destroys the dialog state before it does.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("userCopied");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("used by a bridge") << "used" << false << true;
        QTest::newRow("expired") << "expired" << false << true;
        QTest::newRow("expired after the dialog closed") << "closed" << false << true;
        QTest::newRow("used, but the user copied since") << "used" << true << false;
        QTest::newRow("expired, but the user copied since") << "expired" << true << false;
    }

    void copiedCodeIsCleared()
    {
        QFETCH(QString, how);
        QFETCH(bool, userCopied);
        QFETCH(bool, cleared);
        // Starts unpaired, so that the later status shows a bridge newly connected, which is the
        // sign that the code was used.
        m_service->status = parsed(R"({"paired":false,"recentlySeen":false})");
        TallyImportDialogState& state = opened();
        // In the "used" rows the lifetime is far longer than the test waits, so expiry cannot be
        // what clears the code. The other rows expire after 200 ms. It is set before the code is
        // made so that it applies to it.
        state.setCodeLifetimeMs(how == "used" ? 600000 : 200);
        settle(state.connectionCode());
        QClipboard* board = QGuiApplication::clipboard();
        QVERIFY(board->text().startsWith(QLatin1String("NABRU1.")));
        if (userCopied) board->setText(QStringLiteral("Order 1042 for Ludhiana Knits"));
        // From here the state reference dangles. The branch for a text that stays reads the state,
        // so a "closed" row must always expect the clipboard to be cleared.
        if (how == "closed") m_state.reset();
        if (how == "used") {
            m_service->status = parsed(R"({"paired":true,"recentlySeen":true,"ready":true})");
            settle(state.refreshStatus());
        }
        if (cleared) {
            QTRY_VERIFY_WITH_TIMEOUT(board->text().isEmpty(), 30000);
        } else {
            // Its clearing has run, and left what the user copied.
            QTRY_VERIFY_WITH_TIMEOUT(!state.holdsCopiedCode(), 30000);
            // Checked only after the state has let go of the code; earlier, the text would be
            // intact simply because the clearing had not run yet.
            QCOMPARE(board->text(), QStringLiteral("Order 1042 for Ludhiana Knits"));
        }
    }

    void disconnectResetsTheImport()
    {
        // Starts from a full review, so there are a preview, a company and ticks to lose.
        TallyImportDialogState& state = reviewing();
        state.askDisconnect = []() -> QCoro::Task<bool> { co_return true; };
        settle(state.disconnectBridge());
        QVERIFY(!state.preview());
        QVERIFY(!state.companyJobId());
        QVERIFY(!state.companyName());
        QVERIFY(state.companies().empty());
        QVERIFY(state.selected().isEmpty());
        QVERIFY(state.overrides().empty());
        QVERIFY(!state.busy());
    }

    void savedFiltersAreRestored_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("filter");
        QTest::newRow("needs review") << R"({"q":"kurta","filter":"Needs review"})" << "kurta" << "Needs review";
        // A filter name the dialog does not know falls back to "All articles", and a missing query
        // becomes an empty one.
        QTest::newRow("unknown filter") << R"({"filter":"Archived"})" << "" << "All articles";
    }

    void savedFiltersAreRestored()
    {
        QFETCH(QString, saved);
        QFETCH(QString, query);
        QFETCH(QString, filter);
        // Stored before opening, because the state picks up the saved filters as it starts.
        settle(m_api->filters().set(QStringLiteral("tally_import"), Json::parse(saved.toStdString())));
        TallyImportDialogState& state = opened();
        QCOMPARE(state.query(), query);
        QCOMPARE(state.filter(), filter);
        // A search with leading blanks is matched as typed and saved trimmed.
        state.typeSearch(QStringLiteral("  kurta"));
        // Read back straight after typing, with no wait, so the store must show the new value at
        // once.
        QCOMPARE(m_api->filters().get(QStringLiteral("tally_import")).value("q", ""), "kurta");
        state.clearFilters();
        // Clearing leaves an empty object and not one with blank fields.
        QVERIFY(m_api->filters().get(QStringLiteral("tally_import")).empty());
    }
};

// Provides the application object that the clipboard, timers and network calls need. The moc
// output is included below because a Q_OBJECT class defined in a source file needs it in the same
// file.
QTEST_MAIN(TestTallyImportState)
#include "test_tally_import_state.moc"
