// The contact import's state over a scripted contacts service: batches and their order, the
// selection operations, retries with one request id, a kept failed batch, refused contacts that
// cost only themselves, the notice, pause and resume, saved filters, the connection link's
// checks, waiting for Google, a finished read handled once, the CSV size limit and a delayed
// search that fires while the state is busy.
#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/file_pickers.h"
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "crm_tools/contact_import/contact_import_state.h"
#include "support/await_task.h"
#include "test_contact_import_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Returns `answer` as it stands when the dialog is asked for, so a test can change it between two
// calls, and records how often it was shown and with which filter.
class FakePicker final : public NativeFileDialog
{
public:
    // Left as it is, it names no path, which the state takes as a cancelled dialog. Setting
    // `opened` to false instead means that the dialog could not be shown.
    Result answer;
    int shown = 0;
    QString filter;

    QCoro::Task<Result> open(QString, QString filterText, bool) override
    {
        ++shown;
        filter = filterText;
        co_return answer;
    }
};

// Keeps the order of the batch, since several tests compare order and not just content.
QStringList idsOf(const Json& batch)
{
    QStringList ids;
    for (const Json& id : batch["ids"]) ids << qs(id.get<std::string>());
    return ids;
}

// The default text matters: once the retries run out, the state shows it as its error.
ScriptedAnswer failing(int status, const char* body = "{\"error\":\"Service busy\"}")
{
    return ScriptedAnswer::json(status, body);
}

}  // namespace

class TestContactImportState : public QObject
{
    Q_OBJECT

    std::unique_ptr<ContactService> m_service;
    // The state uses the API and the API talks to the service. Declared in this order, they are
    // destroyed in the reverse one.
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<ContactImportState> m_state;

    // Makes the contacts before the state opens, because opening already reads a preview. The
    // reference is valid until cleanup or the next call, which replaces the state. Anything that
    // opening depends on, such as `status` or saved filters, has to be set before this call.
    ContactImportState& opened(int contacts = 0)
    {
        m_service->makeContacts(contacts);
        m_state = std::make_unique<ContactImportState>(*m_api);
        // A base of 20 ms keeps the doubling waits short enough for a test.
        m_state->setRetryBaseMs(20);
        const auto outcome = settle(m_state->open());
        // QVERIFY leaves its function with a plain return, which does not compile where a
        // reference must be returned, so it gets a void lambda. A failure is recorded, but this
        // helper still goes on.
        [&] { QVERIFY(outcome.done); }();
        return *m_state;
    }

private slots:
    void init()
    {
        m_service = std::make_unique<ContactService>();
        m_api = std::make_unique<SalesApi>(m_service->server().origin());
        // The connection link tests are judged against this host, so it is set again before each
        // test.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.test/nabru"));
    }

    void cleanup()
    {
        // Takes things down from the user to the used: first the state, then the opener and dialog
        // it calls, then the API, and last the service that the API talks to.
        m_state.reset();
        setDesktopOpenerForTests({});
        setNativeFileDialog(nullptr);
        m_api->close();
        m_api.reset();
        m_service.reset();
    }

    void batchesFollowTheSelectionOrder()
    {
        // 250 contacts at 100 to a batch make three requests, of 100, 100 and 50.
        ContactImportState& state = opened(250);
        QVERIFY(!state.busy());
        QCOMPARE(state.eligible().size(), size_t(250));
        // A contact chosen before "Import all" is not kept: the selection is exactly what matches.
        state.tick(jsonLiteral("{'id':'x-old','updatedAt':'t','fingerprint':'f'}"), true);
        // The signal may come several times with one count, so a value is added only when it
        // differs from the last.
        QList<int> processed;
        connect(&state, &ContactImportState::updated, this, [&] {
            if (processed.isEmpty() || processed.back() != state.processedCount()) processed << state.processedCount();
        });
        settle(state.applyAll());
        const QList<Json> batches = m_service->bodiesTo(QStringLiteral("/apply"));
        QCOMPARE(batches.size(), 3);
        QCOMPARE(idsOf(batches[0]).size(), 100);
        QCOMPARE(idsOf(batches[1]).size(), 100);
        QCOMPARE(idsOf(batches[2]).size(), 50);
        // The first id of a batch follows the last id of the one before: c-000, then c-100, and
        // c-249 closes the third.
        QCOMPARE(idsOf(batches[0]).front(), QStringLiteral("c-000"));
        QCOMPARE(idsOf(batches[1]).front(), QStringLiteral("c-100"));
        QCOMPARE(idsOf(batches[2]).back(), QStringLiteral("c-249"));
        for (const Json& batch : batches) {
            QVERIFY(!idsOf(batch).contains(QStringLiteral("x-old")));
            QCOMPARE(batch["expected"].size(), batch["ids"].size());
            QStringList expected;
            // `expected` is an object keyed by contact id. It must have an entry for each id of
            // the batch, in the same order.
            for (auto it = batch["expected"].begin(); it != batch["expected"].end(); ++it) expected << qs(it.key());
            QCOMPARE(expected, idsOf(batch));
            // With nothing switched off, all six contact fields are sent.
            QCOMPARE(batch["fields"].size(), size_t(6));
            QCOMPARE(batch["replaceConflicts"].get<bool>(), false);
        }
        // Separate batches need separate request ids; a repeat of the same batch keeps its id, as
        // the retry test checks.
        QVERIFY(batches[0]["requestId"] != batches[1]["requestId"]);
        // Asks that the three steps occur and not that the list equals them, as it may also hold
        // the count from before the first batch.
        QVERIFY(processed.contains(100) && processed.contains(200) && processed.contains(250));
        QCOMPARE(state.importTotal(), 250);
        QVERIFY(state.changed());
        QVERIFY(state.selection().empty());
        // The counts are summed over the batches: 100 + 100 + 50 added.
        QCOMPARE(state.notice(), QStringLiteral("250 added · 0 updated · 0 already saved or kept · 0 skipped"));
    }

    void selectAllMatchingKeepsEarlierChoices()
    {
        ContactImportState& state = opened(3);
        state.tick(jsonLiteral("{'id':'x-old','updatedAt':'t1','fingerprint':'f1'}"), true);
        // Ticked with outdated values on purpose, to see whether selecting all matching brings
        // them up to date.
        state.tick(jsonLiteral("{'id':'c-001','updatedAt':'stale','fingerprint':'stale'}"), true);
        state.selectAllMatching();
        // Two chosen before plus three matching, less c-001 which is in both, makes 4.
        QCOMPARE(state.selection().size(), size_t(4));
        // The selection keeps the order of choosing. Sorted by id, c-000 would stand first.
        QCOMPARE(state.selection().begin().key(), std::string("x-old"));
        // An id already chosen takes the eligible entry's values and keeps its place.
        QCOMPARE(state.selection()["c-001"]["fingerprint"], Json("f-c-001"));
        QCOMPARE(std::next(state.selection().begin()).key(), std::string("c-001"));
        state.clearSelection();
        QVERIFY(state.selection().empty());
    }

    void retriesKeepOneRequestId()
    {
        ContactImportState& state = opened(3);
        // The check reads 3, 2 and 1 before counting down, so three calls fail and the fourth
        // succeeds.
        int failures = 3;
        m_service->routes[QStringLiteral("/apply")] = [&failures](const ReceivedRequest&) {
            if (failures-- > 0) return failing(503);
            return ScriptedAnswer::json(200, "{\"added\":3,\"updated\":0,\"linked\":0}");
        };
        QStringList notices;
        QList<int> waits;
        // Notes each new retry notice together with the timer's interval at that moment, so the
        // interval must be set before the notice is announced.
        connect(&state, &ContactImportState::updated, this, [&] {
            if (!state.retryNotice().isEmpty() && (notices.isEmpty() || notices.back() != state.retryNotice())) {
                notices << state.retryNotice();
                waits << state.retryTimer()->interval();
            }
        });
        settle(state.applyAll());
        const QList<Json> sent = m_service->bodiesTo(QStringLiteral("/apply"));
        QCOMPARE(sent.size(), 4);
        // The whole body has to stay the same, request id included, so that a service can tell a
        // repeat from a new batch and need not import it twice.
        for (const Json& body : sent) QCOMPARE(body, sent.front());
        QCOMPARE(notices, QStringList({QStringLiteral("Connection interrupted. Retrying this batch automatically (1/3)…"),
                                       QStringLiteral("Connection interrupted. Retrying this batch automatically (2/3)…"),
                                       QStringLiteral("Connection interrupted. Retrying this batch automatically (3/3)…")}));
        // The wait doubles from the base: 20, 20 × 2 = 40, 40 × 2 = 80.
        QCOMPARE(waits, QList<int>({20, 40, 80}));
        // After the late success no trace of the trouble may remain: no kept batch, no error and
        // no retry notice.
        QVERIFY(!state.pendingBatch());
        QVERIFY(state.error().isEmpty());
        QVERIFY(state.retryNotice().isEmpty());
    }

    void aFourthFailureKeepsTheBatch()
    {
        ContactImportState& state = opened(3);
        m_service->routes[QStringLiteral("/apply")] = [](const ReceivedRequest&) { return failing(503); };
        settle(state.applyAll());
        // One first attempt and three retries; after the fourth failure the state stops by itself.
        QCOMPARE(m_service->countOf(QStringLiteral("/apply")), 4);
        QVERIFY(state.pendingBatch());
        QCOMPARE(state.error(), QStringLiteral("Service busy"));
        QVERIFY(!state.importing());
        // No batch was accepted, so nothing in the directory can have changed.
        QVERIFY(!state.changed());
        // Copied now, because the successful apply() below clears the kept batch.
        const Json kept = *state.pendingBatch();

        m_service->routes[QStringLiteral("/apply")] = [](const ReceivedRequest&) {
            return ScriptedAnswer::json(200, "{\"added\":3,\"updated\":0,\"linked\":0}");
        };
        // With a batch kept, apply() sends that one again and does not build a new one. It is the
        // fifth request and equals the kept body, so it also carries the old request id.
        settle(state.apply());
        const QList<Json> sent = m_service->bodiesTo(QStringLiteral("/apply"));
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent.back(), kept);
        QVERIFY(!state.pendingBatch());
        QVERIFY(state.changed());
        QCOMPARE(state.processedCount(), 3);
    }

    void refusedContactsCostOnlyThemselves_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("skipped");
        // The second batch is the one refused and holds c-100 to c-199. Both named ids lie in it,
        // so two are skipped and the other 98 go on.
        QTest::newRow("409 names two") << 409 << QByteArray("{\"error\":\"Contact changed\",\"refused\":[\"c-101\",\"c-102\"]}") << 2;
        QTest::newRow("400 names one") << 400 << QByteArray("{\"error\":\"Contact changed\",\"refused\":[\"c-150\"]}") << 1;
        // Without names the state can't tell which contacts are at fault, so the whole batch of
        // 100 is skipped.
        QTest::newRow("409 names none") << 409 << QByteArray("{\"error\":\"Contact changed\"}") << 100;
        // c-001 was in the first batch, which is already imported. It says nothing about the
        // refused one, so the result is the same as with no names.
        QTest::newRow("names outside the batch") << 409 << QByteArray("{\"error\":\"Contact changed\",\"refused\":[\"c-001\"]}") << 100;
    }

    void refusedContactsCostOnlyThemselves()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, skipped);
        ContactImportState& state = opened(250);
        int calls = 0;
        m_service->routes[QStringLiteral("/apply")] = [&calls, status, answer](const ReceivedRequest& request) {
            // Refuses the second request alone. The first batch is imported before it, and what is
            // left is accepted after it.
            if (++calls == 2) return ScriptedAnswer::json(status, answer);
            const Json body = Json::parse(request.body.toStdString());
            Json counts = Json::object();
            counts["added"] = body["ids"].size();
            counts["updated"] = 0;
            counts["linked"] = 0;
            return ScriptedAnswer::json(200, jsonBody(counts));
        };
        settle(state.applyAll());
        const QList<Json> sent = m_service->bodiesTo(QStringLiteral("/apply"));
        // Guards the index 2 below. The exact number is left open, since the rest of the refused
        // batch may travel alone or together with later contacts.
        QVERIFY(sent.size() >= 3);
        // The rest of the refused batch goes on, in a batch of its own request id.
        QVERIFY(sent[2]["requestId"] != sent[1]["requestId"]);
        QStringList after;
        for (int i = 2; i < sent.size(); ++i) after << idsOf(sent[i]);
        // 250 less the first 100 leaves 150. Less the skipped ones, the later requests carry 148,
        // 149 or 50 ids.
        QCOMPARE(after.size(), 150 - skipped);
        if (skipped == 2) {
            QVERIFY(!after.contains(QStringLiteral("c-101")) && !after.contains(QStringLiteral("c-102")));
            // c-100 was in the refused batch but not named, so it comes first in what is sent
            // again.
            QCOMPARE(after.front(), QStringLiteral("c-100"));
        }
        // Skipped contacts count as processed, or the progress would never reach its total.
        QCOMPARE(state.processedCount(), 250);
        QCOMPARE(state.skippedCount(), qint64(skipped));
        QCOMPARE(state.addedCount(), qint64(250 - skipped));
        // The skipped ones leave the selection too, so the next import does not send them again.
        QVERIFY(state.selection().empty());
        QVERIFY(!state.pendingBatch());
        QVERIFY(state.changed());
        // One contact has its own wording: "1 contact skipped", but "2 contacts skipped".
        const QString many = QString::number(skipped) + (skipped == 1 ? QStringLiteral(" contact skipped") : QStringLiteral(" contacts skipped"));
        QCOMPARE(state.error(), QStringLiteral("Contact changed · ") + many);
        QVERIFY2(state.notice().contains(QString::number(skipped) + QStringLiteral(" skipped")), qPrintable(state.notice()));
    }

    void noticeNamesConflictsOnlyWhenThereAreSome_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        // The answer's `linked` count appears as "already saved or kept". The skipped count is
        // shown even at 0, unlike the conflicts.
        const QString base = QStringLiteral("1 added · 1 updated · 1 already saved or kept · 0 skipped");
        QTest::newRow("absent") << QByteArray("{\"added\":1,\"updated\":1,\"linked\":1}") << base;
        // A count of 0 must read the same as no count at all.
        QTest::newRow("zero") << QByteArray("{\"added\":1,\"updated\":1,\"linked\":1,\"conflicts\":0}") << base;
        QTest::newRow("two") << QByteArray("{\"added\":1,\"updated\":1,\"linked\":1,\"conflicts\":2}")
                             << base + QStringLiteral(" · 2 conflicting fields kept for review");
    }

    void noticeNamesConflictsOnlyWhenThereAreSome()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        ContactImportState& state = opened(3);
        m_service->routes[QStringLiteral("/apply")] = [answer](const ReceivedRequest&) { return ScriptedAnswer::json(200, answer); };
        settle(state.applyAll());
        QCOMPARE(state.notice(), notice);
    }

    void noImportWithoutFields()
    {
        ContactImportState& state = opened(3);
        for (const auto& field : contactFieldLabels()) state.setField(field.first, false);
        // Both ways to start an import are tried, and neither may send a request while no field is
        // chosen.
        settle(state.applyAll());
        // Fills the selection, so that the lack of fields is the one thing left that can stop
        // apply().
        state.selectAllMatching();
        settle(state.apply());
        QCOMPARE(m_service->countOf(QStringLiteral("/apply")), 0);
        QVERIFY(!state.importing());
        // A field switched on again goes to the end.
        state.setField(QStringLiteral("city"), true);
        state.setField(QStringLiteral("contact"), true);
        // The order is that of switching on. In the default list contact comes before city, so a
        // fixed order would give the reverse.
        QCOMPARE(state.selectedFields(), QStringList({QStringLiteral("city"), QStringLiteral("contact")}));
    }

    void pauseAndResumeKeepTotalsAndTime()
    {
        ContactImportState& state = opened(250);
        m_service->routes[QStringLiteral("/apply")] = [](const ReceivedRequest& request) {
            const Json body = Json::parse(request.body.toStdString());
            Json counts = Json::object();
            counts["added"] = body["ids"].size();
            counts["updated"] = 0;
            counts["linked"] = 0;
            ScriptedAnswer answer = ScriptedAnswer::json(200, jsonBody(counts));
            // Holds each answer back for 60 ms, which leaves time to ask for the pause while the
            // first batch is on its way.
            answer.headDelayMs = 60;
            return answer;
        };
        // Starts the import without waiting for its end, so the test can act while it runs.
        auto running = track(state.applyAll());
        // Waits until the first batch has reached the service; a pause asked for now belongs to
        // that batch.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->countOf(QStringLiteral("/apply")) == 1, 30000);
        // Asks for a pause but does not break off the batch under way, so 100 contacts are done
        // when the import stops.
        state.pauseAfterBatch();
        QVERIFY(state.pauseRequested());
        QTRY_VERIFY_WITH_TIMEOUT(running->done, 30000);
        QVERIFY(state.paused());
        QCOMPARE(state.processedCount(), 100);
        QCOMPARE(state.importTotal(), 250);
        // Kept to compare twice: it must not grow while paused, and must go on from here after
        // resuming.
        const qint64 elapsed = state.elapsedMs();
        QVERIFY(elapsed > 0);
        // Time spent paused is not counted: the stopwatch stands still.
        QVERIFY(!state.timing());
        QCOMPARE(state.elapsedMs(), elapsed);
        // With 100 contacts done in a known time, the state can estimate the other 150 even while
        // it stands still.
        QVERIFY(state.remainingSeconds().has_value());

        // Resumes the same import. The 150 left are added to the 100 done, and the total stays 250
        // and does not restart at 150.
        settle(state.apply());
        QVERIFY(!state.paused());
        QCOMPARE(state.processedCount(), 250);
        QCOMPARE(state.importTotal(), 250);
        QCOMPARE(state.addedCount(), qint64(250));
        QVERIFY(state.elapsedMs() > elapsed);
        QCOMPARE(*state.fractionDone(), 1.0);
    }

    void savedFilters()
    {
        // Holds one good value and two that can't be used: 'everything' is not a mode the state
        // takes, and 'Gone' is not among the service's labels.
        Json saved = jsonLiteral("{'q':'Ram Kumar','mode':'everything','label':'Gone'}");
        // Stored before the state is opened, since opening is when the filters are read.
        settle(m_api->filters().set(QString::fromLatin1(ContactImportState::kFilterKey), saved));
        ContactImportState& state = opened(3);
        QCOMPARE(state.query(), QStringLiteral("Ram Kumar"));
        QCOMPARE(state.mode(), QStringLiteral("all"));
        QVERIFY(state.label().isEmpty());
        const QList<ReceivedRequest> previews = m_service->sentTo(QStringLiteral("/preview"));
        // The labels arrive with the first preview, so that request still asks for Gone. The label
        // is then dropped and the preview read again without it.
        QCOMPARE(previews.size(), 2);
        // The mode is corrected before anything is sent, so even the first request says all,
        // whereas the label can't be checked yet.
        QCOMPARE(QString::fromUtf8(previews[0].target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=google&q=Ram+Kumar&label=Gone&mode=all&page=0"));
        QCOMPARE(QString::fromUtf8(previews[1].target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=google&q=Ram+Kumar&label=&mode=all&page=0"));
        // The cleaned filters are written back, and values at their default are left out: mode all
        // and an empty label are not stored.
        QCOMPARE(m_api->filters().get(QString::fromLatin1(ContactImportState::kFilterKey)), jsonLiteral("{'q':'Ram Kumar'}"));

        settle(state.setMode(QStringLiteral("attention")));
        QCOMPARE(m_api->filters().get(QString::fromLatin1(ContactImportState::kFilterKey)),
                 jsonLiteral("{'q':'Ram Kumar','mode':'attention'}"));
        settle(state.clearFilters());
        // With all filters at their default, nothing remains to be stored and the object is empty.
        QVERIFY(m_api->filters().get(QString::fromLatin1(ContactImportState::kFilterKey)).empty());
        QCOMPARE(QString::fromUtf8(m_service->sentTo(QStringLiteral("/preview")).back().target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=google&q=&label=&mode=all&page=0"));
    }

    void unconfiguredOpensOnCsv()
    {
        // Set before opening, because the source is chosen from the first status answer. Without a
        // configured connection that is the CSV, and there is nothing to poll for.
        m_service->status = jsonLiteral("{'configured':false,'connected':false}");
        ContactImportState& state = opened(0);
        QCOMPARE(state.provider(), QStringLiteral("csv"));
        QVERIFY(!state.polling());
    }

    void connectionLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("The connection link is invalid.");
        // Scheme and host decide; the path and the query may be anything.
        QTest::newRow("online host") << QStringLiteral("https://online.nabru.test/nabru/google/consent?state=abc") << true << QString();
        QTest::newRow("other host") << QStringLiteral("https://accounts.example.com/consent") << false << invalid;
        // Would pass if the state checked how the host ends, so the whole host has to match.
        QTest::newRow("subdomain") << QStringLiteral("https://evil.online.nabru.test/consent") << false << invalid;
        // Would pass if the state checked how the host begins.
        QTest::newRow("lookalike") << QStringLiteral("https://online.nabru.test.evil.in/consent") << false << invalid;
        // The right host does not help without https.
        QTest::newRow("http") << QStringLiteral("http://online.nabru.test/nabru/consent") << false << invalid;
        QTest::newRow("empty") << QString() << false << invalid;
    }

    void connectionLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        ContactImportState& state = opened(0);
        Json answer = Json::object();
        answer["url"] = us(link);
        m_service->routes[QStringLiteral("/connect")] = [answer](const ReceivedRequest&) {
            return ScriptedAnswer::json(200, jsonBody(answer));
        };
        // Hides the helper of the same name for the rest of the test, which is why the state is
        // opened above it.
        QList<QUrl> opened;
        setDesktopOpenerForTests([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        settle(state.connect());
        QCOMPARE(state.error(), error);
        // A refused link must not reach the opener at all; it is not enough that an error is
        // shown.
        QCOMPARE(opened.size(), opens ? 1 : 0);
        // Waiting and polling start together, and only for a link that was accepted, so a refused
        // one leaves nothing running.
        QCOMPARE(state.waitingForGoogle(), opens);
        QCOMPARE(state.polling(), opens);
        // The link must be opened unchanged, with its query, as the consent page may need the
        // state value in it.
        if (opens) QCOMPARE(opened.front().toString(), link);
    }

    void browserNotStartedKeepsWaiting()
    {
        ContactImportState& state = opened(0);
        m_service->routes[QStringLiteral("/connect")] = [](const ReceivedRequest&) {
            return ScriptedAnswer::json(200, "{\"url\":\"https://online.nabru.test/consent\"}");
        };
        // Returning false says that no browser started. The link itself was good, so the state
        // shows an error but keeps waiting until it is told to stop.
        setDesktopOpenerForTests([](const QUrl&) { return false; });
        settle(state.connect());
        QCOMPARE(state.error(), QStringLiteral("Your browser could not open. Please retry."));
        QVERIFY(state.waitingForGoogle());
        QVERIFY(state.polling());
        state.stopWaitingForGoogle();
        QVERIFY(!state.polling());
    }

    void waitingForGoogleNeedsANewConnection()
    {
        // The 5 is known before connecting. The state compares later answers with it to tell a new
        // connection from an old one.
        m_service->status = jsonLiteral("{'configured':true,'connected':false,'connectedAt':5}");
        ContactImportState& state = opened(0);
        m_service->routes[QStringLiteral("/connect")] = [](const ReceivedRequest&) {
            return ScriptedAnswer::json(200, "{\"url\":\"https://online.nabru.test/consent\"}");
        };
        setDesktopOpenerForTests([](const QUrl&) { return true; });
        settle(state.connect());
        QVERIFY(state.waitingForGoogle());
        // Connected, but still with the old 5, so this may be the earlier connection and the wait
        // goes on.
        m_service->status = jsonLiteral("{'configured':true,'connected':true,'connectedAt':5}");
        settle(state.poll());
        QVERIFY(state.waitingForGoogle());
        QVERIFY(state.polling());
        // Counted just before the decisive poll, so that the one preview it causes can be told
        // from those before.
        const int previews = m_service->countOf(QStringLiteral("/preview"));
        // Now the value has moved from 5 to 6. This ends the wait, sets the notice, reads the
        // preview once and stops the polling.
        m_service->status = jsonLiteral("{'configured':true,'connected':true,'connectedAt':6,'email':'a@b.in'}");
        settle(state.poll());
        QVERIFY(!state.waitingForGoogle());
        QCOMPARE(state.notice(), QStringLiteral("Google connected. Read contacts to choose who to import."));
        QCOMPARE(m_service->countOf(QStringLiteral("/preview")), previews + 1);
        QVERIFY(!state.polling());
    }

    void aFinishedJobIsHandledOnce()
    {
        ContactImportState& state = opened(3);
        settle(state.read(false));
        // The scripted answer names no job, so the state counts as reading from the request on,
        // until a poll brings the job's result.
        QVERIFY(state.reading());
        QVERIFY(state.polling());
        QCOMPARE(m_service->bodiesTo(QStringLiteral("/read")).front(), jsonLiteral("{'full':false}"));
        m_service->status["job"] = jsonLiteral("{'id':'j1','status':'ready','processed':3}");
        const int previews = m_service->countOf(QStringLiteral("/preview"));
        settle(state.poll());
        QCOMPARE(m_service->countOf(QStringLiteral("/preview")), previews + 1);
        QVERIFY(!state.polling());
        // The tick is a marker: if the same job were handled a second time, another preview would
        // be counted or the selection might be lost.
        state.tick(m_service->contacts[0], true);
        settle(state.poll());
        // The status still reports j1 as ready, but its id has been dealt with, so the poll
        // changes nothing.
        QCOMPARE(m_service->countOf(QStringLiteral("/preview")), previews + 1);
        QCOMPARE(state.selection().size(), size_t(1));

        // A new id is handled again. This job failed, so its own error text is shown and the
        // selection is emptied.
        m_service->status["job"] = jsonLiteral("{'id':'j2','status':'failed','error':'Google refused the read.'}");
        settle(state.poll());
        QCOMPARE(state.error(), QStringLiteral("Google refused the read."));
        QVERIFY(state.selection().empty());
    }

    void csvSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        // 8 × 1024 × 1024 = 8388608, and the limit itself is still allowed.
        QTest::newRow("exactly 8 MiB") << qint64(8388608) << true;
        QTest::newRow("one byte more") << qint64(8388609) << false;
    }

    void csvSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        ContactImportState& state = opened(0);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("contacts.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Gives the file its length without writing contents, as the size is all that counts here.
        QVERIFY(file.resize(size));
        file.close();
        auto picker = std::make_shared<FakePicker>();
        picker->answer.paths = QStringList{path};
        setNativeFileDialog(picker);
        // Gets a longer limit because the file travels as base64, four characters for three bytes:
        // 8388608 bytes become about 11.2 million characters.
        settle(state.csv(), 60000);
        QCOMPARE(picker->filter, QStringLiteral("Google Contacts CSV|*.csv"));
        QCOMPARE(m_service->countOf(QStringLiteral("/csv")), sent ? 1 : 0);
        if (sent) {
            const Json body = m_service->bodiesTo(QStringLiteral("/csv")).front();
            // Decoding the data and comparing the length shows that nothing was cut off on the
            // way.
            QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(body["data"].get<std::string>())).size(), size);
            QCOMPARE(state.provider(), QStringLiteral("csv"));
            QCOMPARE(state.notice(), QStringLiteral("CSV read. Review and select contacts below."));
            QVERIFY(state.error().isEmpty());
        } else {
            // The size is checked before sending, so the user gets this message without a request
            // to the service.
            QCOMPARE(state.error(), QStringLiteral("Choose a CSV up to 8 MiB."));
        }
    }

    void csvCancelChangesNothing()
    {
        ContactImportState& state = opened(0);
        auto picker = std::make_shared<FakePicker>();
        setNativeFileDialog(picker);
        // Counts requests to all routes, so a cancelled dialog may not cause even a new status or
        // preview.
        const int before = m_service->server().count();
        settle(state.csv());
        QCOMPARE(picker->shown, 1);
        QCOMPARE(m_service->server().count(), before);
        QVERIFY(state.error().isEmpty());
        QVERIFY(state.notice().isEmpty());
        QCOMPARE(state.provider(), QStringLiteral("google"));

        // The state holds the same picker object, so this change reaches its next call. A dialog
        // that can't be shown is an error, while a cancelled one is not.
        picker->answer.opened = false;
        settle(state.csv());
        QCOMPARE(state.error(), QStringLiteral("The file picker could not open."));
    }

    void delayedSearchDuringBusyRunsAfter()
    {
        ContactImportState& state = opened(3);
        // Set after opening, so that only the mode's preview is slow. It must last longer than the
        // search delay, or the state would no longer be busy at the check below.
        m_service->previewDelayMs = 900;
        auto busy = track(state.setMode(QStringLiteral("new")));
        QVERIFY(state.busy());
        state.typeSearch(QStringLiteral("Ludhiana"));
        // The delay passes while the mode's preview is still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!state.searchTimer()->isActive(), 30000);
        QVERIFY(state.busy());
        // The slow answer took its delay when it was scripted, so this speeds up just the previews
        // that follow.
        m_service->previewDelayMs = 0;
        QTRY_VERIFY_WITH_TIMEOUT(busy->done, 30000);
        // The search was due while the state was busy. It must be kept and run afterwards, not
        // dropped.
        QTRY_COMPARE_WITH_TIMEOUT(state.query(), QStringLiteral("Ludhiana"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 30000);
        // The last request carries both the new mode and the typed text, so the late search has
        // not undone the mode.
        QCOMPARE(QString::fromUtf8(m_service->sentTo(QStringLiteral("/preview")).back().target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=google&q=Ludhiana&label=&mode=new&page=0"));
    }

    void disconnectAsksFirst()
    {
        ContactImportState& state = opened(0);
        bool answer = false;
        int asked = 0;
        // Holds `answer` and `asked` by reference, so changing `answer` below decides the second
        // question without a new callback.
        state.askDisconnect = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        };
        settle(state.disconnect());
        QCOMPARE(asked, 1);
        // After a no, nothing may be sent.
        QCOMPARE(m_service->countOf(QStringLiteral("/disconnect")), 0);
        answer = true;
        // Taken before the second try, to show that the status is read exactly once more after
        // disconnecting.
        const int statuses = m_service->countOf(QStringLiteral("/status"));
        m_service->status = jsonLiteral("{'configured':true,'connected':false}");
        settle(state.disconnect());
        // One request in total, with an empty object as its body: the refused first try has left
        // none.
        QCOMPARE(m_service->bodiesTo(QStringLiteral("/disconnect")), QList<Json>({Json::object()}));
        QCOMPARE(m_service->countOf(QStringLiteral("/status")), statuses + 1);
        QCOMPARE(state.status()["connected"], Json(false));
        QVERIFY(!state.waitingForGoogle());
    }

    void preferencesTravelWhole()
    {
        ContactImportState& state = opened(0);
        Json shown = state.shownPreferences();
        // The service's status holds no preferences yet, so these are the state's own defaults.
        QCOMPARE(shown, jsonLiteral("{'enabled':false,'intervalMinutes':60,'importNew':false,"
                                    "'fields':['contact','company','phone','secondaryPhone','email','city']}"));
        shown["intervalMinutes"] = 180;
        // The scripted route says ok but stores nothing, so the new values are put into the status
        // by hand for the state to find.
        m_service->status["preferences"] = shown;
        settle(state.preferences(shown));
        // One value was changed, yet the whole object has to be sent, with the fields and switches
        // that stayed the same.
        QCOMPARE(m_service->bodiesTo(QStringLiteral("/preferences")).front(), shown);
        QCOMPARE(m_service->sentTo(QStringLiteral("/preferences")).front().method, QByteArray("PUT"));
        QCOMPARE(state.shownPreferences()["intervalMinutes"], Json(180));
        QCOMPARE(contactIntervalLabel(15), QStringLiteral("15 minutes"));
        QCOMPARE(contactIntervalLabel(60), QStringLiteral("1 hour"));
        // Whole hours are shown as hours: 1440 / 60 = 24, and 60 gives the singular "1 hour",
        // while 15 stays in minutes.
        QCOMPARE(contactIntervalLabel(1440), QStringLiteral("24 hours"));
    }

    void previewQueryCarriesEveryParameter()
    {
        // 120 contacts fill pages 0 to 2, so there is a next page to go to.
        ContactImportState& state = opened(120);
        settle(state.nextPage());
        // Sent from page 1, so the page=0 below shows that a new label goes back to the first
        // page. The space in the label is written as '+'.
        settle(state.setLabel(QStringLiteral("Surat buyers")));
        QCOMPARE(QString::fromUtf8(m_service->sentTo(QStringLiteral("/preview")).back().target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=google&q=&label=Surat+buyers&mode=all&page=0"));
        // Changing the source also drops the label, which belonged to the other source's contacts.
        settle(state.chooseSource(QStringLiteral("csv")));
        QCOMPARE(QString::fromUtf8(m_service->sentTo(QStringLiteral("/preview")).back().target).section(QLatin1Char('?'), 1),
                 QStringLiteral("provider=csv&q=&label=&mode=all&page=0"));
    }
};

QTEST_MAIN(TestContactImportState)
#include "test_contact_import_state.moc"
