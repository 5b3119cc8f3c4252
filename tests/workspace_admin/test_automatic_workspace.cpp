// The first upload, the online owner sign-in and the adoption of the local workspace against
// scripted services: request id choice, resume, pages, the final checks, the streamed commit
// and every notice.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "workspace_admin/scripted_transfer.h"
#include "workspace_admin/transfer/automatic_workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Expected for all three page faults: a next offset that stands still, one beyond the total, and a
// page without rows.
constexpr auto kStopped = "The initial upload stopped before all records arrived. Local originals are safe.";
// Expected when the commit stream ends with neither a complete line nor an error line and the
// destination read afterwards doesn't confirm the copy.
constexpr auto kInterrupted =
    "Final verification was interrupted. Uploaded batches are retained. Retry to check completion.";
// Expected when the business is open online but the local side can't be used: its sign-in is
// refused, it belongs to another owner, or its user isn't an owner.
constexpr auto kOptional = "Your online business is open. Optional local sync could not finish; local records were "
                           "kept separately. Retry sync from Workspace storage.";

// The two services share no route in these scripts. Page, preview, upload and link are answered by
// the local side; destination, begin, batch and commit by the online side.
const QString kPage = QStringLiteral("/workspace-transfer/page");
const QString kBatch = QStringLiteral("/workspace-transfer/batch");
const QString kBegin = QStringLiteral("/workspace-transfer/begin");
const QString kCommit = QStringLiteral("/workspace-transfer/commit");
const QString kPreview = QStringLiteral("/workspace-transfer/preview");
const QString kDestination = QStringLiteral("/workspace-transfer/destination");
const QString kUpload = QStringLiteral("/workspace-transfer/upload");
const QString kLink = QStringLiteral("/workspace-transfer/link");

// Every row weighs 1048 bytes so that the megabyte figures come out round. 1000 rows are 1048000
// bytes, which at 1048576 bytes per MB prints as 1.0, and 2500 rows are 2620000 bytes, printed as
// 2.5. The selection holds one true and one false value, so a request that drops or swaps them is
// noticed.
Json previewOf(std::int64_t total, const char* fingerprint = "fp-1")
{
    return Json{{"total", total},
                {"fingerprint", fingerprint},
                {"workspaceId", "local-1"},
                {"counts", Json{{"articles", total}}},
                {"bytes", total * 1048},
                {"selection", Json{{"photos", true}, {"crm", false}}}};
}

// A local service that hands out `total` rows a page at a time (1048 bytes a row) and an
// online one that takes them, with the commit streaming `commitLines`.
struct ScriptedUpload
{
    ScriptedSide local;
    ScriptedSide online;
    Json preview = previewOf(2500);
    // An empty record means that no earlier upload was noted locally, so the request id has to
    // come from the online side or be new.
    Json uploadRecord = Json::object();
    // Answer to destination requests until a commit request has arrived; destinationAfter takes
    // over from then on.
    Json destination{{"empty", true}, {"workspaceId", "biz-9"}};
    Json destinationAfter = Json{{"empty", false}};
    // Reply to begin. Empty means nothing was received yet; a resumed upload puts received, after
    // and bytes here, and the first page request then starts at received.
    Json began = Json::object();
    QString pageFault;  // "stuck", "past", "empty" on the page at offset 1000
    // Fingerprint given by the preview that is asked for after the last page. Any value other than
    // the fp-1 of the first preview counts as a source that changed during the upload.
    QString fingerprintAfter = QStringLiteral("fp-1");
    // The closing line has no phase, so it still produces a progress line of its own, with an
    // empty phase name. The tail check in pages() counts on exactly these two lines.
    QList<QByteArray> commitLines{R"({"phase":"Counting","processed":2500,"elapsedSeconds":1})",
                                  R"({"complete":true,"processed":2500})"};

    // The handlers capture this and read the fields when a request arrives, so a test may change
    // preview, began or pageFault after construction. For the same reason the object must stay
    // where it was built: in a copy, the handlers would still read the first object.
    ScriptedUpload()
    {
        local.routes[kUpload] = [this](const Json&) { return uploadRecord; };
        online.routes[kDestination] = [this](const Json&) {
            // The log of commit requests serves as the state switch: with none logged the copy
            // sees the destination from before the commit, afterwards the one that may name a
            // completed copy.
            return online.to(kCommit).isEmpty() ? destination : destinationAfter;
        };
        online.routes[kBegin] = [this](const Json&) { return began; };
        local.routes[kPage] = [this](const Json& body) {
            const std::int64_t offset = body["offset"].get<std::int64_t>();
            // The last page is cut to what is left. With 2500 rows and a limit of 1000, offset
            // 2000 gives min(1000, 500) = 500 rows and a next offset of 2500, which ends the loop.
            const std::int64_t count = std::min<std::int64_t>(body["limit"].get<std::int64_t>(),
                                                              preview["total"].get<std::int64_t>() - offset);
            Json rows = Json::array();
            for (std::int64_t i = 0; i < count; ++i) rows.push_back(Json{{"kind", "article"}, {"n", offset + i}});
            std::int64_t next = offset + count;
            // Each fault breaks one rule while the rest of the page stays plausible. At offset
            // 1000 of 2500, stuck answers 1000 again, past answers 2501, and empty keeps the next
            // offset of 2000 but sends no rows.
            if (offset == 1000 && pageFault == "stuck") next = offset;
            if (offset == 1000 && pageFault == "past") next = preview["total"].get<std::int64_t>() + 1;
            if (offset == 1000 && pageFault == "empty") rows = Json::array();
            // The id in the cursor equals the next offset, so the test can tell from a request
            // alone whether it carries the cursor of the page before it: a request at offset 1000
            // must hold id 1000.
            return Json{{"rows", rows}, {"nextOffset", next}, {"after", Json{{"kind", "article"}, {"id", next}}},
                        {"bytes", count * 1048}};
        };
        online.routes[kBatch] = [](const Json&) { return Json::object(); };
        // The first preview is handed to the copy directly, so a request on this route is the
        // recheck of the source after the pages. Only the fingerprint may differ from the first
        // one.
        local.routes[kPreview] = [this](const Json&) {
            Json again = preview;
            again["fingerprint"] = fingerprintAfter.toStdString();
            return again;
        };
        // Returning nullopt leaves the request to the route table. The commit has to go through
        // here because its answer is a series of JSON lines, while a route handler returns a
        // single JSON value.
        online.override = [this](const QString& route, const Json&) -> std::optional<ScriptedAnswer> {
            if (route != kCommit) return std::nullopt;
            return ScriptedAnswer::ndjson(commitLines);
        };
    }
};

struct CopyRun
{
    TaskOutcome<bool> outcome;
    QStringList progress;
    // True when the online client holds no transferProgress callback after the copy has settled.
    // The client outlives the copy, so a callback left on it could still be called with the
    // progress function of a finished run. commit() checks this after success and after failure.
    bool progressCleared = false;
};

// Runs one copy to its end against the scripted pair. The progress callback writes into run by
// reference, which is sound because settle returns before run does; both clients live just as
// long. The callback on the online client is looked at before that client goes out of scope.
CopyRun runCopy(ScriptedUpload& upload)
{
    SalesApi local(upload.local.origin());
    SalesApi online(upload.online.origin());
    CopyRun run;
    run.outcome = settle(AutomaticWorkspace::copy(local, online, upload.preview,
                                                  [&run](const QString& text) { run.progress << text; }));
    run.progressCleared = !online.transferProgress;
    return run;
}

// Joins both kinds of failure text, so that a failed check prints the reason whichever way the
// copy ended.
QString failureOf(const CopyRun& run)
{
    return run.outcome.message() + QString::fromStdString(run.outcome.otherFailure);
}

}  // namespace

class TestAutomaticWorkspace : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryDataRoot> m_data;
    std::unique_ptr<QTemporaryDir> m_program;

private slots:
    // Qt Test calls this before every test function and again before every data row, so each row
    // starts with empty directories and no published service from the row before.
    void init();
    void requestId_data();
    void requestId();
    void pages_data();
    void pages();
    void sourceChangedCommitsNothing();
    void commit_data();
    void commit();
    void signIn_data();
    void signIn();
    void adoption_data();
    void adoption();
};

void TestAutomaticWorkspace::init()
{
    m_data = std::make_unique<TemporaryDataRoot>();
    m_program = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid() && m_program->isValid());
    // The root must follow the new temporary directory, because adoption() writes the service
    // program below m_program and expects it to be found there. Skipping this would leave the root
    // on the directory of an earlier row, which is already deleted.
    overrideApplicationRoot(m_program->path());
    forgetProjectRoot();
}

// The copy holds fingerprint fp-1 from workspace local-1. An id is reused only if it belongs to
// that same content: first the local record, then the active online upload if its source matches
// too, otherwise a new id is made.
void TestAutomaticWorkspace::requestId_data()
{
    QTest::addColumn<QString>("record");  // the local upload record
    QTest::addColumn<QString>("active");  // the online active upload
    QTest::addColumn<QString>("chosen");  // "local", "active" or "fresh"

    const QString mine = R"({"requestId":"req-local","fingerprint":"fp-1"})";
    // The same id as the local record above but for older content, so reusing it would continue an
    // upload of other records.
    const QString stale = R"({"requestId":"req-local","fingerprint":"fp-0"})";
    const QString active = R"({"requestId":"req-online","fingerprint":"fp-1","sourceWorkspaceId":"local-1"})";
    // Both ids would fit here, which makes this the row that fixes the order of the two sources.
    QTest::newRow("the local record wins") << mine << active << "local";
    QTest::newRow("the active upload of this source") << stale << active << "active";
    // The content matches but the source is local-2, so an equal fingerprint alone is not enough
    // to take over an upload.
    QTest::newRow("another source's upload")
        << stale << R"({"requestId":"req-online","fingerprint":"fp-1","sourceWorkspaceId":"local-2"})" << "fresh";
    QTest::newRow("other content online")
        << "{}" << R"({"requestId":"req-online","fingerprint":"fp-2","sourceWorkspaceId":"local-1"})" << "fresh";
    // The text null is parsed to a JSON null, so activeUpload is present without a value, and the
    // copy has to treat that as no upload.
    QTest::newRow("nothing held") << "{}" << "null" << "fresh";
}

void TestAutomaticWorkspace::requestId()
{
    QFETCH(QString, record);
    QFETCH(QString, active);
    QFETCH(QString, chosen);

    ScriptedUpload upload;
    upload.uploadRecord = Json::parse(record.toStdString());
    upload.destination["activeUpload"] = Json::parse(active.toStdString());
    const CopyRun run = runCopy(upload);
    QVERIFY2(run.outcome.ok(), qPrintable(failureOf(run)));

    const QList<SentRequest> stored = upload.local.to(kUpload);
    // One read of the record, then one write. The id is stored locally even when it came from
    // there, so an upload that breaks off can be resumed under it.
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[1].method, QByteArray("PUT"));
    const std::string id = stored[1].body["requestId"].get<std::string>();
    QCOMPARE(stored[1].body["fingerprint"], Json("fp-1"));
    if (chosen == "local") QCOMPARE(id, std::string("req-local"));
    if (chosen == "active") QCOMPARE(id, std::string("req-online"));
    if (chosen == "fresh") {
        QVERIFY(id != "req-local" && id != "req-online");
        // A new id must parse as a random UUID. Text that is no UUID gives a null QUuid, whose
        // version differs, so this also rejects malformed ids.
        QCOMPARE(QUuid::fromString(QString::fromStdString(id)).version(), QUuid::Random);
    }
    // The same id names the upload everywhere online.
    QCOMPARE(upload.online.to(kBegin)[0].body["requestId"], Json(id));
    for (const SentRequest& batch : upload.online.to(kBatch)) QCOMPARE(batch.body["requestId"], Json(id));
    QCOMPARE(upload.online.to(kCommit)[0].body, (Json{{"requestId", id}, {"stream", true}}));
}

void TestAutomaticWorkspace::pages_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("began");
    QTest::addColumn<QString>("fault");
    // For a faulty row the last offset is asked for but its page is never sent on, so there is one
    // batch fewer than offsets.
    QTest::addColumn<QList<int>>("offsets");  // of the page requests, each followed by its batch
    QTest::addColumn<QStringList>("saved");   // the progress lines of the pages
    QTest::addColumn<QString>("message");     // empty: verified

    QTest::newRow("fresh upload") << 2500 << "{}" << "" << QList<int>{0, 1000, 2000}
                                  << QStringList{"Saved 1000 of 2500 records · 1.0 / 2.5 MB",
                                                 "Saved 2000 of 2500 records · 2.0 / 2.5 MB",
                                                 "Saved 2500 of 2500 records · 2.5 / 2.5 MB"}
                                  << "";
    // The online side already has 1000 rows and 1048000 bytes. The first request goes straight to
    // offset 1000 with the cursor from the begin reply, and the byte count continues from there:
    // the first line says 2.0 MB, not 1.0.
    QTest::newRow("resumed where the online side stopped")
        << 2500 << R"({"received":1000,"after":{"kind":"article","id":1000},"bytes":1048000})" << ""
        << QList<int>{1000, 2000}
        << QStringList{"Saved 2000 of 2500 records · 2.0 / 2.5 MB", "Saved 2500 of 2500 records · 2.5 / 2.5 MB"}
        << "";
    // Received equals the total, so no page is requested, yet the source recheck and the commit
    // still take place. The same holds for the empty workspace below, where 0 of 0 is complete
    // from the start.
    QTest::newRow("everything already received") << 2500 << R"({"received":2500})" << "" << QList<int>{}
                                                 << QStringList{} << "";
    QTest::newRow("an empty workspace") << 0 << "{}" << "" << QList<int>{} << QStringList{} << "";
    // The three faults share one trace: page 0 is saved and reported, page 1000 is fetched and
    // rejected, and neither the recheck nor the commit is reached.
    QTest::newRow("a page that does not advance")
        << 2500 << "{}" << "stuck" << QList<int>{0, 1000} << QStringList{"Saved 1000 of 2500 records · 1.0 / 2.5 MB"}
        << kStopped;
    QTest::newRow("a page past the total") << 2500 << "{}" << "past" << QList<int>{0, 1000}
                                           << QStringList{"Saved 1000 of 2500 records · 1.0 / 2.5 MB"} << kStopped;
    QTest::newRow("a page without rows") << 2500 << "{}" << "empty" << QList<int>{0, 1000}
                                         << QStringList{"Saved 1000 of 2500 records · 1.0 / 2.5 MB"} << kStopped;
}

void TestAutomaticWorkspace::pages()
{
    QFETCH(int, total);
    QFETCH(QString, began);
    QFETCH(QString, fault);
    QFETCH(QList<int>, offsets);
    QFETCH(QStringList, saved);
    QFETCH(QString, message);

    ScriptedUpload upload;
    upload.preview = previewOf(total);
    upload.began = Json::parse(began.toStdString());
    upload.pageFault = fault;
    const CopyRun run = runCopy(upload);
    QVERIFY(run.outcome.done);
    if (message.isEmpty()) QVERIFY2(run.outcome.ok(), qPrintable(failureOf(run)));
    else QCOMPARE(run.outcome.message(), message);

    const Json begin = upload.online.to(kBegin).at(0).body;
    // Comparing the dumped text makes the key order count and prints both bodies on a mismatch.
    // The request id is taken from the body itself, since it is new on each run; requestId()
    // covers its value.
    QCOMPARE(QString::fromStdString(begin.dump()),
             QString::fromStdString(Json{{"photos", true},
                                         {"crm", false},
                                         {"requestId", begin["requestId"]},
                                         {"fingerprint", "fp-1"},
                                         {"sourceWorkspaceId", "local-1"},
                                         {"total", total},
                                         {"counts", Json{{"articles", total}}}}
                                        .dump()));
    const QList<SentRequest> pages = upload.local.to(kPage);
    QList<int> asked;
    for (const SentRequest& page : pages) asked << page.body["offset"].get<int>();
    QCOMPARE(asked, offsets);
    for (int i = 0; i < pages.size(); ++i) {
        const Json& body = pages[i].body;
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        // A cursor is sent exactly when the offset is above zero. That includes the first request
        // of a resumed upload, whose cursor comes from the begin reply and not from an earlier
        // page.
        const bool cursor = offsets[i] > 0;
        QCOMPARE(keys, cursor ? QStringList({"photos", "crm", "fingerprint", "offset", "limit", "after"})
                              : QStringList({"photos", "crm", "fingerprint", "offset", "limit"}));
        QCOMPARE(body["limit"], Json(1000));
        if (cursor) QCOMPARE(body["after"], (Json{{"kind", "article"}, {"id", offsets[i]}}));
    }
    // Each page that advanced went online under its own offset, rows as received.
    const QList<SentRequest> batches = upload.online.to(kBatch);
    // A rejected page must not reach the online side: with offsets 0 and 1000 and a fault, only
    // the batch for offset 0 may exist.
    QCOMPARE(batches.size(), message.isEmpty() ? offsets.size() : offsets.size() - 1);
    for (int i = 0; i < batches.size(); ++i) {
        QCOMPARE(batches[i].body["offset"], Json(offsets[i]));
        // The local script numbers its rows from the page offset, so the first row shows that the
        // batch carries its own page and not a neighbouring one.
        QCOMPARE(batches[i].body["rows"][0], (Json{{"kind", "article"}, {"n", offsets[i]}}));
    }
    QStringList lines = run.progress.filter("Saved ");
    QCOMPARE(lines.size(), saved.size());
    for (int i = 0; i < lines.size(); ++i) {
        // Only the text before the estimate is fixed. The remaining time depends on how fast the
        // test runs, so the check accepts each form it can take rather than one value.
        QVERIFY2(lines[i].startsWith(saved[i] + " · remaining "), qPrintable(lines[i]));
        const QString estimate = lines[i].section(" · remaining ", 1);
        QVERIFY2(estimate == "under a minute" || estimate == "calculating…" || estimate.startsWith("about "),
                 qPrintable(estimate));
    }
    // Once every expected byte was sent nothing remains to estimate.
    if (!saved.isEmpty() && message.isEmpty())
        QCOMPARE(lines.last().section(" · remaining ", 1), QStringLiteral("calculating…"));
    QCOMPARE(upload.online.to(kCommit).size(), message.isEmpty() ? 1 : 0);
    // The recheck belongs to a finished upload; after a page fault it would be pointless and must
    // not be asked for.
    QCOMPARE(upload.local.to(kPreview).size(), message.isEmpty() ? 1 : 0);
    if (message.isEmpty()) {
        QCOMPARE(upload.local.to(kPreview)[0].body, (Json{{"photos", true}, {"crm", false}}));
        // The last entry is the line produced by the closing complete message, so the three before
        // it are taken. The processed count of 2500 is fixed in the script while the total comes
        // from the preview, which is why the empty workspace shows 2500 / 0.
        QCOMPARE(run.progress.mid(run.progress.size() - 4, 3),
                 QStringList({"Upload complete. Checking the source before final verification…",
                              "Final verification starting. Uploaded records are retained…",
                              "Final verification · Counting · 2500 / " + QString::number(total)
                                  + " records · elapsed 1s · estimated remaining measuring…"}));
    }
}

// The source is checked after the pages and before the commit. All three batches have gone out by
// then, but without a commit nothing is completed online.
void TestAutomaticWorkspace::sourceChangedCommitsNothing()
{
    ScriptedUpload upload;
    upload.fingerprintAfter = QStringLiteral("fp-2");
    const CopyRun run = runCopy(upload);
    QCOMPARE(run.outcome.message(), QStringLiteral("Local records changed during the initial upload. Retry when the "
                                                   "current Tally sync finishes. No originals were replaced."));
    // Zero shows that the copy itself raised this failure; a refusal sent by the service carries
    // its own status, such as the 422 in commit_data().
    QCOMPARE(run.outcome.status(), 0);
    QCOMPARE(upload.online.to(kBatch).size(), 3);
    QVERIFY(upload.online.to(kCommit).isEmpty());
}

void TestAutomaticWorkspace::commit_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("completed");  // the destination's completed copy after the commit
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<QString>("message");  // empty: verified
    QTest::addColumn<int>("status");

    const QString copy = R"({"sourceWorkspaceId":"local-1","fingerprint":"fp-1"})";
    // Each line leaves out something different. An absent estimate reads as measuring, 60 seconds
    // as under a minute, and 61 is rounded up to about 2 min. Missing processed and elapsed values
    // count as 0, and a missing phase leaves an empty name between the separators.
    QTest::newRow("estimates") << QList<QByteArray>{R"({"phase":"Hashing","processed":10,"elapsedSeconds":2.5})",
                                                    R"({"phase":"Hashing","processed":20,"estimatedSeconds":60})",
                                                    R"({"phase":"Writing","estimatedSeconds":61,"elapsedSeconds":9})",
                                                    R"({"complete":true})"}
                               << "null"
                               << QStringList{"Final verification · Hashing · 10 / 2500 records · elapsed 2.5s · "
                                              "estimated remaining measuring…",
                                              "Final verification · Hashing · 20 / 2500 records · elapsed 0s · "
                                              "estimated remaining under a minute",
                                              "Final verification · Writing · 0 / 2500 records · elapsed 9s · "
                                              "estimated remaining about 2 min",
                                              "Final verification ·  · 0 / 2500 records · elapsed 0s · estimated "
                                              "remaining measuring…"}
                               << "" << 0;
    // The stream broke off, but the destination names a completed copy with the same source and
    // the same fingerprint, so the copy counts as verified and the user sees no failure.
    QTest::newRow("interrupted, but the copy completed")
        << QList<QByteArray>{R"({"phase":"Hashing","processed":10})"} << copy << QStringList{} << "" << 0;
    QTest::newRow("interrupted") << QList<QByteArray>{R"({"phase":"Hashing","processed":10})"} << "null"
                                 << QStringList{} << kInterrupted << 0;
    // The source matches but the fingerprint is fp-0: a copy of earlier content proves nothing
    // about this upload. The stream here is empty, which must be handled like one cut off midway.
    QTest::newRow("the copy of other content")
        << QList<QByteArray>{} << R"({"sourceWorkspaceId":"local-1","fingerprint":"fp-0"})" << QStringList{}
        << kInterrupted << 0;
    // An error line is a definite answer, so its text and status are passed on in place of the
    // interruption notice.
    QTest::newRow("refused by the verification")
        << QList<QByteArray>{R"({"error":"Counts differ","status":422})"} << "null" << QStringList{} << "Counts differ"
        << 422;
}

void TestAutomaticWorkspace::commit()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, completed);
    QFETCH(QStringList, reported);
    QFETCH(QString, message);
    QFETCH(int, status);

    ScriptedUpload upload;
    upload.commitLines = lines;
    upload.destinationAfter = Json{{"empty", false}, {"completedCopy", Json::parse(completed.toStdString())}};
    const CopyRun run = runCopy(upload);
    QVERIFY(run.outcome.done);
    QVERIFY(run.progressCleared);
    if (message.isEmpty()) {
        QVERIFY2(run.outcome.ok(), qPrintable(failureOf(run)));
    } else {
        QCOMPARE(run.outcome.message(), message);
        QCOMPARE(run.outcome.status(), status);
    }
    // An empty list means that the lines are not compared, not that none are expected; the
    // interrupted rows do report one. The filter ends in a separator, which keeps the line
    // announcing the start of the verification out.
    if (!reported.isEmpty()) QCOMPARE(run.progress.filter("Final verification · "), reported);
    // The destination is read again only after a failed commit.
    const bool complete = lines.isEmpty() ? false : lines.last().contains("complete");
    // One read comes before the upload. A stream without a complete line adds a second, even after
    // an explicit refusal.
    QCOMPARE(upload.online.to(kDestination).size(), complete ? 1 : 2);
}

void TestAutomaticWorkspace::signIn_data()
{
    QTest::addColumn<int>("signInStatus");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("message");

    QTest::newRow("owner") << 200 << "owner" << "";
    // The password is accepted here and only the role turns the user away, so the sign-in has to
    // ask who it belongs to before it succeeds.
    QTest::newRow("teammate") << 200 << "staff" << "Use staff sign-in for your online workspace.";
    QTest::newRow("wrong password") << 401 << "owner" << "Wrong password";
}

void TestAutomaticWorkspace::signIn()
{
    QFETCH(int, signInStatus);
    QFETCH(QString, role);
    QFETCH(QString, message);

    ScriptedSide side;
    // Steps in only for the refused password; the accepted sign-in and the role request go to the
    // route table.
    side.override = [&](const QString& route, const Json&) -> std::optional<ScriptedAnswer> {
        if (route == "/auth/corvelo" && signInStatus != 200)
            return ScriptedAnswer::json(signInStatus, R"({"error":"Wrong password"})");
        return std::nullopt;
    };
    side.routes["/auth/corvelo"] = [](const Json&) { return Json{{"ok", true}}; };
    // The address differs from the one used to sign in, and the owner row still passes: the online
    // sign-in is judged by role alone, unlike the local one in adoption().
    side.routes["/me"] = [&](const Json&) { return Json{{"role", role.toStdString()}, {"email", "a@b.in"}}; };
    SalesApi online(side.origin());
    QStringList progress;
    const auto outcome = settle(AutomaticWorkspace::signIn(online, "owner@surat-textiles.in", "secret-pass",
                                                           [&](const QString& text) { progress << text; }));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(), message);
    QCOMPARE(progress, QStringList{"Signing in to your online business…"});
    QCOMPARE(side.sent[0].body, (Json{{"email", "owner@surat-textiles.in"}, {"password", "secret-pass"}}));
    // After a refused password the role must not be requested, so a single request was sent.
    QCOMPARE(side.sent.size(), signInStatus == 200 ? 2 : 1);
}

void TestAutomaticWorkspace::adoption_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("notice");      // empty: none
    QTest::addColumn<QStringList>("localRoutes");   // every local request after the service start
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("linked");

    // The full path up to the decision: presence, sign-in, identity, reading the link, preview.
    // Rows that stop earlier list their shorter path instead.
    const QStringList toLink{"/local-workspace-presence", "/auth/corvelo", "/me", kLink, kPreview};
    const QString both = "Both the local copy and online business contain records. Nabru opened the online business "
                         "and kept local changes separately. Review differences before combining them; nothing was "
                         "overwritten.";
    QTest::newRow("no local workspace") << "no workspace" << "" << QStringList{} << false << false;
    QTest::newRow("the local service does not start")
        << "no start"
        << "Your online business is open. This computer could not start its separate local workspace, so local "
           "records were left untouched. Local import remains available after repairing local startup."
        << QStringList{} << false << false;
    QTest::newRow("no business records") << "no records" << "" << QStringList{"/local-workspace-presence"} << false
                                         << false;
    // Past the preview, the upload record is read and written, one page is fetched, the source is
    // checked again and the link is written. Any change to the order of these steps fails here.
    QTest::newRow("an empty online business") << "empty" << "" << toLink + QStringList{kUpload, kUpload, kPage, kPreview, kLink}
                                              << true << true;
    // A 409 sends the same credentials on to the second sign-in route. The row below shows that a
    // 400 does not: it ends the attempt with the optional sync notice.
    QTest::newRow("local sign-in retried at login")
        << "login 409" << ""
        << QStringList{"/local-workspace-presence", "/auth/corvelo", "/auth/login", "/me", kLink, kPreview, kUpload,
                       kUpload, kPage, kPreview, kLink}
        << true << true;
    QTest::newRow("local sign-in refused") << "login 400" << kOptional
                                           << QStringList{"/local-workspace-presence", "/auth/corvelo"} << false
                                           << false;
    QTest::newRow("another local owner") << "other owner" << kOptional
                                         << QStringList{"/local-workspace-presence", "/auth/corvelo", "/me"} << false
                                         << false;
    QTest::newRow("a local teammate") << "teammate" << kOptional
                                      << QStringList{"/local-workspace-presence", "/auth/corvelo", "/me"} << false
                                      << false;
    // The link already names this business and reports no changes, so not even a preview is
    // requested.
    QTest::newRow("linked and unchanged") << "unchanged" << ""
                                          << QStringList{"/local-workspace-presence", "/auth/corvelo", "/me", kLink}
                                          << false << false;
    QTest::newRow("nothing to bring") << "total 0" << "" << toLink << false << false;
    // The completed copy has the fingerprint of the local preview, so no upload is needed and only
    // the link is written. In the row after it the fingerprint differs, and nothing is written on
    // either side.
    QTest::newRow("the online business holds this copy") << "copy held" << "" << toLink + QStringList{kLink} << false
                                                         << true;
    QTest::newRow("both hold records") << "both" << both << toLink << false << false;
    // The preview itself is refused with 409, and the user gets a notice to finish the pending
    // work instead of the service's own wording.
    QTest::newRow("pending Tally changes")
        << "tally"
        << "Your online business is open. Local sync is waiting for pending Tally changes to finish. Open the local "
           "workspace to finish or cancel those changes, then sync again. Your records were kept."
        << toLink << false << false;
    // The second identity and link requests come from the merge, which repeats both checks before
    // it sends inventory and rows.
    QTest::newRow("linked, changed, conflicting")
        << "conflict"
        << "New items and independent changes were saved. Some existing fields have conflicting edits; review them "
           "in the local workspace before combining those fields."
        << QStringList{"/local-workspace-presence", "/auth/corvelo", "/me", kLink, "/me", kLink,
                       "/workspace-transfer/merge/inventory", "/workspace-transfer/merge/rows"}
        << false << false;
}

void TestAutomaticWorkspace::adoption()
{
    QFETCH(QString, situation);
    QFETCH(QString, notice);
    QFETCH(QStringList, localRoutes);
    QFETCH(bool, copied);
    QFETCH(bool, linked);

    ScriptedMerge merge;
    ScriptedSide& localSide = merge.local;
    ScriptedSide& onlineSide = merge.online;
    // This computer's workspace and its running service, found as the start program finds it.
    if (situation != "no workspace") QVERIFY(QDir().mkpath(m_data->filePath("data/postgres")));
    // The program is created in every row, so a missing program never decides the outcome. It
    // exits with 3 at once, hence a row that really has to start it gets no service.
    QVERIFY(QDir().mkpath(m_program->filePath("runtime")));
    QFile program(m_program->filePath("runtime/nabru-workspace-service"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 3\n");
    program.close();
    // Without the execute bit the start would fail for a different reason than the exit code.
    QVERIFY(program.setPermissions(program.permissions() | QFile::ExeOwner));
    // With a published origin the running scripted service is found and the program isn't needed;
    // leaving the file out is what makes the start fail. The file is closed at the end of this
    // block, so its content is on disk before the search begins.
    if (situation != "no start") {
        QVERIFY(QDir().mkpath(m_data->filePath("data/private")));
        QFile published(m_data->filePath("data/private/desktop-service.json"));
        QVERIFY(published.open(QIODevice::WriteOnly));
        published.write(QByteArray::fromStdString(Json{{"origin", localSide.origin().toStdString()}}.dump()));
    }

    localSide.routes["/health"] = [](const Json&) { return Json{{"product", "Nabru Radod ER"}}; };
    localSide.routes["/local-workspace-presence"] = [&](const Json&) {
        return Json{{"hasBusinessRecords", situation != "no records"}};
    };
    localSide.routes["/auth/corvelo"] = [](const Json&) { return Json{{"ok", true}}; };
    localSide.routes["/auth/login"] = [](const Json&) { return Json{{"ok", true}}; };
    localSide.routes["/me"] = [&](const Json&) {
        // The owner's address comes back in capitals and must still match the one typed in lower
        // case. Only the other owner row has a truly different address.
        return Json{{"role", situation == "teammate" ? "staff" : "owner"},
                    {"email", situation == "other owner" ? "rakesh@ludhiana-knits.in" : "OWNER@surat-textiles.in"},
                    {"workspace_id", "local-1"}};
    };
    // Serves reads and writes of the link alike. An empty object means not linked yet; a link to
    // biz-9 leads either to an early end or to the merge, depending on unchanged.
    localSide.routes[kLink] = [&](const Json&) {
        if (situation == "unchanged") return Json{{"workspaceId", "biz-9"}, {"unchanged", true}};
        if (situation == "conflict") return Json{{"workspaceId", "biz-9"}, {"unchanged", false}};
        return Json::object();
    };
    localSide.routes[kPreview] = [&](const Json&) { return previewOf(situation == "total 0" ? 0 : 10); };
    localSide.routes[kUpload] = [](const Json&) { return Json::object(); };
    localSide.routes[kPage] = [](const Json& body) {
        // One row is sent although the preview counts ten. The next offset of 0 + 10 reaches the
        // total, so one page ends the upload: progress follows the offset, not the number of rows.
        return Json{{"rows", Json::array({Json{{"n", 1}}})}, {"nextOffset", body["offset"].get<int>() + 10}};
    };
    localSide.override = [&](const QString& route, const Json&) -> std::optional<ScriptedAnswer> {
        // The status is part of the row name: "login 409" without its first six characters gives
        // 409.
        if (route == "/auth/corvelo" && situation.startsWith("login "))
            return ScriptedAnswer::json(situation.mid(6).toInt(), R"({"error":"Use the local sign-in"})");
        if (route == kPreview && situation == "tally")
            return ScriptedAnswer::json(409, R"({"error":"Finish the pending Tally changes first."})");
        return std::nullopt;
    };
    onlineSide.routes[kDestination] = [&](const Json&) {
        if (situation == "copy held")
            return Json{{"empty", false},
                        {"completedCopy", Json{{"sourceWorkspaceId", "local-1"}, {"fingerprint", "fp-1"}, {"revision", "41"}}}};
        if (situation == "both")
            return Json{{"empty", false}, {"completedCopy", Json{{"sourceWorkspaceId", "local-1"}, {"fingerprint", "fp-0"}}}};
        return Json{{"empty", true}};
    };
    onlineSide.routes[kBegin] = [](const Json&) { return Json::object(); };
    onlineSide.routes[kBatch] = [](const Json&) { return Json::object(); };
    onlineSide.routes[kCommit] = [](const Json&) { return Json{{"complete", true}}; };
    // This entry and the review below feed the merge in the conflict row. The phone number
    // differs, 98 online against 99 locally, and the conflict flag is what leads to the notice
    // about fields to review.
    merge.localEntries = {entryOf("customer", 1)};
    merge.reviewsOf = [](const Json& rows) {
        Json field{{"field", "phone"}, {"conflict", true}, {"online", "98"}, {"local", "99"}};
        return Json::array({Json{{"kind", rows[0]["kind"]}, {"id", rows[0]["id"]}, {"name", "Kapoor Sarees"},
                                 {"immutable", false}, {"fields", Json::array({field})}}});
    };

    // Created without an origin: the address becomes known only when the running service is found,
    // so synchronizeLocal has to set it before its first request.
    SalesApi local;
    SalesApi online(onlineSide.origin());
    const Json user{{"email", "owner@surat-textiles.in"}, {"workspace_id", "biz-9"}};
    QStringList progress;
    const auto outcome = settle(AutomaticWorkspace::synchronizeLocal(
        local, online, "owner@surat-textiles.in", "secret-pass", user, [&](const QString& text) { progress << text; }));
    QVERIFY(outcome.done);
    // Every row must end with a value. Problems on the local side are reported as a notice and not
    // as a failure, since the online business is already open by then.
    QVERIFY2(outcome.value.has_value(), qPrintable(outcome.message() + QString::fromStdString(outcome.otherFailure)));
    // The result is an optional inside an optional: the outer one says that the task finished, the
    // inner one holds the notice. No notice is compared as an empty string.
    QCOMPARE(outcome.value->value_or(QString()), notice);

    QStringList sent = localSide.routesSent();
    // Health requests belong to finding the service, and how many are made is not part of the
    // expected order.
    sent.removeAll("/health");
    QCOMPARE(sent, localRoutes);
    QCOMPARE(onlineSide.to(kBegin).size(), copied ? 1 : 0);
    QCOMPARE(onlineSide.to(kCommit).size(), copied ? 1 : 0);
    const QList<SentRequest> links = localSide.to(kLink);
    // The link is read before it is written, so only the last request on this route can be the
    // write; a row that stops after the read ends in another method.
    const bool wroteLink = !links.isEmpty() && links.last().method == "PUT";
    QCOMPARE(wroteLink, linked);
    if (linked) {
        // Linked to the copy the business holds, this computer starts from the revision it left.
        Json link{{"workspaceId", "biz-9"}, {"fingerprint", "fp-1"}, {"automatic", true}};
        if (situation == "copy held") link["onlineRevision"] = "41";
        QCOMPARE(links.last().body, link);
        QCOMPARE(progress.last(), QStringLiteral("Your workspace is online. Future changes save directly to this business."));
    }
    if (situation.startsWith("login ") || situation == "empty") {
        for (const SentRequest& signIn : localSide.sent)
            if (signIn.route.startsWith("/auth/"))
                QCOMPARE(signIn.body, (Json{{"email", "owner@surat-textiles.in"}, {"password", "secret-pass"}}));
    }
    // Nothing reaches the online service before the local workspace was found and checked.
    if (situation == "no workspace" || situation == "no records" || situation == "no start")
        QVERIFY(onlineSide.sent.isEmpty());
    // Without a local workspace no message is required. value(0) gives an empty string for an
    // empty list, so a missing line fails the comparison instead of crashing.
    if (situation != "no workspace")
        QCOMPARE(progress.value(0), QStringLiteral("Checking for an existing workspace on this computer…"));
}

// The test class is declared in this source file, so its moc file has to be included below;
// without it the Q_OBJECT members would have no definitions.
QTEST_MAIN(TestAutomaticWorkspace)
#include "test_automatic_workspace.moc"
