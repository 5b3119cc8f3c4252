// The two-way sync against a scripted pair of services: owner and link checks, batching,
// rows answers that differ from what was asked, conflicts, 409 restarts and pausing.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "workspace_admin/scripted_transfer.h"
#include "workspace_admin/transfer/workspace_sync.h"

#include <QtTest>

namespace {

// These route names do two jobs: they key the scripted answers in routes and they filter the
// recorded requests. kRows is read from the local side in these tests, kApply and kDownloadRows
// from the online side, so a renamed route has to change here as well as in the literals further
// down.
const QString kRows = QStringLiteral("/workspace-transfer/merge/rows");
const QString kApply = QStringLiteral("/workspace-transfer/merge/apply");
const QString kDownloadRows = QStringLiteral("/workspace-transfer/merge/download/rows");
// The tests look for these two texts in otherFailure, not in message(). A pause or a missing
// review is therefore reported by another path than a refusal that carries a status.
constexpr auto kPaused = "Sync paused.";
constexpr auto kNeedsReview = "Conflicting edits need a review.";

// Kinds written as letters: p a photo, r another record.
std::vector<Json> entriesOf(const QString& kinds, int firstId = 1)
{
    std::vector<Json> entries;
    int id = firstId;
    // The id counter runs on across kinds, so "rpr" from 1 takes the numbers 1, 2 and 3. A letter
    // other than p becomes a customer. Tests that fill both sides pass a different firstId so that
    // no local key equals an online one.
    for (const QChar kind : kinds)
        entries.push_back(entryOf(kind == 'p' ? QStringLiteral("catalogue-photo") : QStringLiteral("customer"), id++));
    return entries;
}

QStringList keysOf(const std::vector<Json>& entries)
{
    // Order and duplicates are kept, so comparing against this list also checks the order. Tests
    // that only care about the set sort both lists first.
    QStringList keys;
    for (const Json& entry : entries) keys << keyOf(entry);
    return keys;
}

// What one sync left behind: how the task ended, and the progress texts in the order they were
// reported. Tests check outcome.done before they look at the kind of failure, so a task that hung
// isn't mistaken for one that failed.
struct Run
{
    TaskOutcome<Json> outcome;
    QStringList progress;
};

// Builds both API clients on the scripted origins, runs one sync until it settles and returns the
// result by value. The WorkspaceSync dies when this returns, so a pointer to it that during hands
// out may only be used while the run lasts, as the route callbacks do.
Run runSync(ScriptedMerge& merge, WorkspaceConflicts conflicts = {},
            const std::function<void(WorkspaceSync&)>& during = {})
{
    SalesApi local(merge.local.origin());
    SalesApi online(merge.online.origin());
    Run run;
    // The callback writes into run by reference. That holds because sync is declared after run and
    // is destroyed before it.
    WorkspaceSync sync([&run](const QString& text) { run.progress << text; }, local, online, std::move(conflicts));
    // Despite the name, this is called before run() is, so a cancel() made directly in it comes
    // ahead of the first request. To act in the middle of a run, a test stores the reference here
    // and uses it from a route callback.
    if (during) during(sync);
    run.outcome = settle(sync.run());
    return run;
}

// Builds the review of a single record with one differing field. Kind and id are copied from the
// row so that the review belongs to the record that was sent; a test that wants no conflict clears
// the flag on the returned value.
Json conflictReview(const Json& row, bool immutable = false)
{
    Json field{{"field", "name"}, {"conflict", true}, {"online", "A"}, {"local", "B"}};
    return Json{{"kind", row["kind"]}, {"id", row["id"]}, {"name", "Kapoor Sarees"}, {"immutable", immutable},
                {"fields", Json::array({field})}};
}

}  // namespace

// Each test scripts the answers of a local and an online service, lets runSync drive a whole sync
// over them, then checks the outcome and the requests each side recorded. The path they follow is:
// owner and link check, copy hashes where a copy is proven, upload merge page by page (inventory,
// rows, preview, apply, acknowledge), then the download and the finish. Each test builds its own
// ScriptedMerge, so none depends on the order of the slots. A slot ending in _data supplies the
// rows for the slot of the same name.
class TestWorkspaceSync : public QObject
{
    Q_OBJECT

private slots:
    void owners_data();
    void owners();
    void batches_data();
    void batches();
    void rowsAnswers_data();
    void rowsAnswers();
    void unknownBaselineFails();
    void conflicts_data();
    void conflicts();
    void restarts_data();
    void restarts();
    void unchangedLinkSendsNothing();
    void verifiedCopyOfThisUploadNarrowsTheDownload_data();
    void verifiedCopyOfThisUploadNarrowsTheDownload();
    void copyHashesGoToThisComputerPageByPage();
    void pauseAtCheckPoints_data();
    void pauseAtCheckPoints();
    void cursorMustAdvance_data();
    void cursorMustAdvance();
    void progressTexts();
};

// The values of each row are streamed in the order the columns are added and must have the
// column's exact type, which is why message and roles are declared as QString.
void TestWorkspaceSync::owners_data()
{
    QTest::addColumn<QString>("localRole");
    QTest::addColumn<QString>("localEmail");
    QTest::addColumn<QString>("onlineRole");
    QTest::addColumn<QString>("linkedTo");
    QTest::addColumn<QString>("message");  // empty: the sync runs

    const QString sameOwner = "Use the same workspace owner account on both workspaces.";
    const QString other = "This local workspace is connected to another online business. Review its connection "
                          "before syncing.";
    // Only the case of the address differs from the online OWNER account, so the row fails if the
    // e-mails are compared exactly.
    QTest::newRow("same owner, letter case aside") << "owner" << "OWNER@surat-textiles.in" << "owner" << "" << "";
    QTest::newRow("linked to this business") << "owner" << "owner@surat-textiles.in" << "owner" << "biz-9" << "";
    QTest::newRow("local teammate") << "staff" << "owner@surat-textiles.in" << "owner" << "" << sameOwner;
    QTest::newRow("online teammate") << "owner" << "owner@surat-textiles.in" << "staff" << "" << sameOwner;
    QTest::newRow("other owner") << "owner" << "rakesh@ludhiana-knits.in" << "owner" << "" << sameOwner;
    QTest::newRow("no e-mail on either") << "owner" << "" << "owner" << "" << sameOwner;
    // Roles and e-mail agree here, so the refusal can only come from the link: it names biz-2
    // while the online side answers biz-9.
    QTest::newRow("linked elsewhere") << "owner" << "owner@surat-textiles.in" << "owner" << "biz-2" << other;
}

void TestWorkspaceSync::owners()
{
    QFETCH(QString, localRole);
    QFETCH(QString, localEmail);
    QFETCH(QString, onlineRole);
    QFETCH(QString, linkedTo);
    QFETCH(QString, message);

    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    // This and the two routes below capture locals by reference. That is enough because runSync
    // settles the whole task before the function goes on.
    merge.local.routes["/me"] = [&](const Json&) {
        return Json{{"role", localRole.toStdString()}, {"email", localEmail.toStdString()}};
    };
    // The online address and business id are the same for every row; the rows vary the two roles,
    // the local address and the link.
    const Json online{{"role", onlineRole.toStdString()}, {"email", "owner@surat-textiles.in"}, {"workspace_id", "biz-9"}};
    merge.online.routes["/me"] = [&](const Json&) { return online; };
    merge.local.routes["/workspace-transfer/link"] = [&](const Json&) {
        // An empty column becomes a JSON null, the answer of a workspace that has no link yet.
        // With unchanged false the sync can't take the shortcut that skips the upload merge.
        return Json{{"workspaceId", linkedTo.isEmpty() ? Json() : Json(linkedTo.toStdString())}, {"unchanged", false}};
    };

    const Run run = runSync(merge);
    QVERIFY(run.outcome.done);
    if (message.isEmpty()) {
        // Both failure texts are joined because a failed run may have filled either one.
        QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message() + QString::fromStdString(run.outcome.otherFailure)));
        QCOMPARE(merge.acknowledged(), keysOf(merge.localEntries));
        const Json inventory = merge.local.to("/workspace-transfer/merge/inventory").front().body;
        // The target is the id from the online /me, also in the row where the link was null.
        QCOMPARE(inventory["target"], Json("biz-9"));
    } else {
        QCOMPARE(run.outcome.message(), message);
        // Status 0 sets a refusal by the sync itself apart from an error answered by a service,
        // and from the 409 that would start another attempt.
        QCOMPARE(run.outcome.status(), 0);
        // Both inventories must be untouched: the checks come before any comparison, so mismatched
        // accounts exchange no records.
        QVERIFY(merge.local.to("/workspace-transfer/merge/inventory").isEmpty());
        QVERIFY(merge.online.to("/workspace-transfer/merge/download/inventory").isEmpty());
    }
}

// Fixes how entries are cut into batches. A batch with a photo at its head takes up to five
// entries of either kind; one with a record at its head takes up to 100 and stops before the next
// photo. A page end also closes a batch, and entries that agree are dropped before the cutting.
void TestWorkspaceSync::batches_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("agreeing");  // 'x' where the online side already holds the entry alike
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("downloadSizes");  // the same kinds online
    QTest::addColumn<QString>("localAgreeing");     // 'x' where this computer already holds the online entry alike

    using Sizes = QList<int>;
    // The first five are p p r r r; the records ride along because a photo leads. What remains is
    // p r, a batch of two.
    QTest::newRow("a photo at the head takes five") << "pprrrpr" << "" << 1000 << Sizes{5, 2} << Sizes{5, 2} << "";
    // The three records stop at the first photo although the limit of 100 is far off, and the two
    // photos form their own batch.
    QTest::newRow("records up to a photo") << "rrrpp" << "" << 1000 << Sizes{3, 2} << Sizes{3, 2} << "";
    QTest::newRow("250 records") << QString(250, 'r') << "" << 1000 << Sizes{100, 100, 50} << Sizes{100, 100, 50}
                                 << "";
    QTest::newRow("matched entries travel not") << "rrrr" << "x..x" << 1000 << Sizes{2} << Sizes{4} << "";
    QTest::newRow("held alike locally travel not") << "rrrr" << "" << 1000 << Sizes{4} << Sizes{2} << ".xx.";
    // Page one holds 120 entries and gives 100 and 20; page two holds the other 30. Without the
    // cut at the page end the sizes would be 100 and 50.
    QTest::newRow("batches stay inside a page") << QString(150, 'r') << "" << 120 << Sizes{100, 20, 30}
                                                << Sizes{100, 20, 30} << "";
    // Pages are r p, r p, r. Going up, only the middle page differs, and its record stops before
    // its photo: 1 and 1. Coming down, the photo of page one and the record of page three are
    // left, one on each page: again 1 and 1.
    QTest::newRow("alike on both sides across pages") << "rprpr" << "xx..x" << 2 << Sizes{1, 1} << Sizes{1, 1}
                                                      << "x.xx.";
    // No rows request goes up at all. The download still takes all three: the record alone, then
    // the photo with the record behind it.
    QTest::newRow("nothing differs") << "rpr" << "xxx" << 1000 << Sizes{} << Sizes{1, 2} << "";
}

void TestWorkspaceSync::batches()
{
    QFETCH(QString, kinds);
    QFETCH(QString, agreeing);
    QFETCH(int, pageSize);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, downloadSizes);
    QFETCH(QString, localAgreeing);

    ScriptedMerge merge;
    merge.pageSize = std::size_t(pageSize);
    merge.localEntries = entriesOf(kinds);
    QStringList matched;
    QStringList sent;
    for (int i = 0; i < int(merge.localEntries.size()); ++i) {
        const QString key = keyOf(merge.localEntries[std::size_t(i)]);
        // The length check lets a row leave agreeing empty, or shorter than kinds, to mean that
        // the remaining entries differ.
        if (i < agreeing.size() && agreeing[i] == 'x') {
            merge.onlineAgrees.insert(key);
            matched << key;
        } else {
            sent << key;
        }
    }
    // The same shape downloads: the online entries, those marked already held locally.
    merge.onlineEntries = entriesOf(kinds, 1000);
    // localAgreeing is indexed into onlineEntries without a length check, so a row must not make
    // it longer than kinds.
    const int heldLocally = int(localAgreeing.count(QLatin1Char('x')));
    for (int i = 0; i < localAgreeing.size(); ++i)
        if (localAgreeing[i] == 'x') merge.localAgrees.insert(keyOf(merge.onlineEntries[std::size_t(i)]));

    const Run run = runSync(merge);
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message() + QString::fromStdString(run.outcome.otherFailure)));
    QCOMPARE(ScriptedMerge::batchSizes(merge.local, kRows), sizes);
    QCOMPARE(ScriptedMerge::batchSizes(merge.online, kDownloadRows), downloadSizes);
    // Matched entries are acknowledged with their own fields on both sides, sent ones with the
    // values of the apply answer; each once, stamp and hash kept.
    QStringList acknowledged;
    // Upload baselines reach this computer through this route. They are gathered over all
    // requests, since matched entries and applied batches may be acknowledged separately.
    for (const SentRequest& request : merge.local.to("/workspace-transfer/merge/acknowledge")) {
        QCOMPARE(request.body["target"], Json("biz-9"));
        QCOMPARE(request.body["revision"], Json("7"));
        for (const Json& baseline : request.body["baselines"]) {
            const QString key = keyOf(baseline);
            acknowledged << key;
            // Dropping the first character of the id leaves its number: r12 gives 12, and the
            // stamp expected for it is s12. A baseline that was paired with another record's stamp
            // shows up here.
            const std::string number = jsonText(baseline["id"]).substr(1);
            QCOMPARE(baseline["stamp"], Json("s" + number));
            QCOMPARE(baseline["hash"], Json("h"));
            // A matched entry took no part in an apply, so there are no L and O values for it;
            // both sides of its baseline are the entry's own fields.
            if (matched.contains(key)) {
                QCOMPARE(baseline["local"], (Json{{"name", "Record " + number}}));
                QCOMPARE(baseline["online"], baseline["local"]);
            } else {
                QCOMPARE(baseline["local"], Json("L"));
                QCOMPARE(baseline["online"], Json("O"));
            }
        }
    }
    // The order of matched and sent entries depends on pages and batches, so both lists are
    // sorted. Sorting keeps duplicates, so an entry acknowledged twice still fails the comparison.
    acknowledged.sort();
    QStringList all = matched + sent;
    all.sort();
    QCOMPARE(acknowledged, all);
    // The download inspects the online entries whole, as the inventory pages gave them.
    Json inspectedHere = Json::array();
    for (const SentRequest& request : merge.local.to("/workspace-transfer/merge/download/inspect"))
        for (const Json& entry : request.body["entries"]) inspectedHere.push_back(entry);
    // Compared as a whole array, so order, completeness and every field count, including those
    // entries that turn out to be held already.
    QCOMPARE(inspectedHere, Json(merge.onlineEntries));
    const Json result = *run.outcome.value;
    // The totals cover both directions. For "alike on both sides across pages", 3 entries match
    // going up and 3 coming down, so matched is 6; 2 are downloaded and 2 were sent, so changed is
    // 4.
    QCOMPARE(result["matched"], Json(matched.size() + heldLocally));
    QCOMPARE(result["downloaded"], Json(kinds.size() - heldLocally));
    QCOMPARE(result["changed"], Json(sent.size() + kinds.size() - heldLocally));
}

// An answer may leave out rows that were asked for, and the sync asks for them again. A foreign
// row, a repeated row, a surplus row or an empty answer counts as a local change instead.
void TestWorkspaceSync::rowsAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");  // empty: completes

    const QString localMoved = "A local record changed during sync. Retry the latest changes.";
    QTest::newRow("the later half only") << "later half" << "";
    QTest::newRow("every other row") << "every other" << "";
    QTest::newRow("a row not asked for") << "stranger" << localMoved;
    QTest::newRow("one row twice") << "twice" << localMoved;
    QTest::newRow("no rows") << "none" << localMoved;
    QTest::newRow("more rows than asked") << "more" << localMoved;
}

void TestWorkspaceSync::rowsAnswers()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);

    ScriptedMerge merge;
    merge.localEntries = entriesOf(QString(6, 'r'));
    // Taken by value before the route is replaced. The wrapper below calls this copy for the
    // genuine answer; looking the route up again from inside would make it call itself.
    const auto plain = merge.local.routes[kRows];
    merge.local.routes[kRows] = [&](const Json& body) {
        Json answer = plain(body);
        // Mode "none" matches no branch below, so this empty array is its answer.
        Json rows = Json::array();
        const Json& all = answer["entries"];
        if (mode == "later half") {
            // Six rows asked for give the last three. When a single row is asked for, size / 2 is
            // 0 and that row is returned, so repeated asking gets to the end. "every other" ends
            // likewise, as it returns at least the first row.
            for (std::size_t i = all.size() / 2; i < all.size(); ++i) rows.push_back(all[i]);
        } else if (mode == "every other") {
            for (std::size_t i = 0; i < all.size(); i += 2) rows.push_back(all[i]);
        } else if (mode == "stranger") {
            // One row is taken out before the foreign one goes in, so the count still equals what
            // was asked. Only comparing the keys can reveal it.
            rows = all;
            rows.erase(rows.begin());
            rows.push_back(ScriptedMerge::rowsFor(entriesOf("r", 99), Json::array({entryOf("customer", 99)}))[0]);
        } else if (mode == "twice") {
            // Two rows for six asked is an acceptable number, so this mode can only fail on the
            // repetition.
            rows.push_back(all[0]);
            rows.push_back(all[0]);
        } else if (mode == "more") {
            rows = all;
            rows.push_back(all[0]);
        }
        answer["entries"] = rows;
        return answer;
    };

    const Run run = runSync(merge);
    QVERIFY(run.outcome.done);
    if (!message.isEmpty()) {
        QCOMPARE(run.outcome.message(), message);
        // The scripted rows route answered normally; the sync itself raises this 409, which sends
        // it down the same restart path as a refusal by a service.
        QCOMPARE(run.outcome.status(), 409);
        // A 409 starts a fresh comparison: three attempts in all, and nothing was applied.
        QCOMPARE(merge.local.to("/workspace-transfer/merge/inventory").size(), 3);
        QVERIFY(merge.online.to(kApply).isEmpty());
        QVERIFY(merge.acknowledged().isEmpty());
        return;
    }
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message()));
    // Each record is acknowledged once, and only after its own row went online.
    QStringList previewed;
    for (const SentRequest& request : merge.online.to("/workspace-transfer/merge/preview"))
        for (const Json& row : request.body["entries"]) previewed << keyOf(row);
    QStringList acknowledged = merge.acknowledged();
    // Compared before sorting: acknowledgements must follow the order in which the rows went to
    // the preview, even when answers skipped some of them.
    QCOMPARE(acknowledged, previewed);
    acknowledged.sort();
    QStringList all = keysOf(merge.localEntries);
    all.sort();
    QCOMPARE(acknowledged, all);
    // Skipped records were asked for again.
    QVERIFY(merge.local.to(kRows).size() > 1);
}

// The apply answer names record r77 while only r1 and r2 were sent. Such a baseline can't be
// paired with a stamp and hash from the batch, so the run has to fail rather than acknowledge it.
void TestWorkspaceSync::unknownBaselineFails()
{
    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    merge.online.routes[kApply] = [](const Json&) {
        const Json baseline{{"kind", "customer"}, {"id", "r77"}, {"local", "L"}, {"online", "O"}};
        return Json{{"baselines", Json::array({baseline})}, {"changed", 1}};
    };
    const Run run = runSync(merge);
    QVERIFY(run.outcome.done);
    QVERIFY(run.outcome.failure.has_value());
    QVERIFY(!run.outcome.message().isEmpty());
    // A 409 would be retried as a moved record; this failure must not be.
    QVERIFY(run.outcome.status() != 409);
    QVERIFY(merge.acknowledged().isEmpty());
    QVERIFY(merge.local.to("/workspace-transfer/merge/finish").isEmpty());
}

// What happens at a conflict depends on two things: whether the review is immutable, and what the
// callback returns. A callback that returns nothing is a pause, while having no callback at all is
// a failure that asks for a review.
void TestWorkspaceSync::conflicts_data()
{
    QTest::addColumn<bool>("immutable");
    QTest::addColumn<QString>("callback");  // none, choose, pause
    QTest::addColumn<QString>("failure");   // empty: completes

    QTest::newRow("no callback") << false << "none" << kNeedsReview;
    QTest::newRow("immutable needs no choice") << true << "none" << "";
    QTest::newRow("choices go to apply") << false << "choose" << "";
    QTest::newRow("no choices pauses") << false << "pause" << kPaused;
}

void TestWorkspaceSync::conflicts()
{
    QFETCH(bool, immutable);
    QFETCH(QString, callback);
    QFETCH(QString, failure);

    ScriptedMerge merge;
    merge.localEntries = entriesOf("rrr");
    // The second record was edited on both sides.
    merge.reviewsOf = [&](const Json& rows) {
        Json reviews = Json::array();
        for (const Json& row : rows) {
            Json review = conflictReview(row, immutable);
            // The reviews of r1 and r3 stay in the preview without a conflict, so the sync has to
            // look at the flag of each field and not just at whether there are reviews.
            if (row["id"] != "r2") review["fields"][0]["conflict"] = false;
            reviews.push_back(review);
        }
        return reviews;
    };
    QList<Json> asked;
    // Choices are keyed by record and then by field, and name the side whose value wins: here the
    // local name of customer r2.
    const Json choices{{"customer:r2", Json{{"name", "local"}}}};
    // Left empty for "none", which is how the sync is told that nobody can be asked.
    WorkspaceConflicts conflicts;
    if (callback != "none") {
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // closure must outlive the task. It does: the sync holds its copy until the run has
        // settled. The preview is taken by value and lives in the frame.
        conflicts = [&](Json preview) -> QCoro::Task<std::optional<Json>> {
            asked << preview;
            if (callback == "pause") co_return std::nullopt;
            co_return choices;
        };
    }

    const Run run = runSync(merge, conflicts);
    QVERIFY(run.outcome.done);
    const QList<SentRequest> applied = merge.online.to(kApply);
    if (!failure.isEmpty()) {
        QCOMPARE(QString::fromStdString(run.outcome.otherFailure), failure);
        QVERIFY(applied.isEmpty());
        QVERIFY(merge.local.to("/workspace-transfer/merge/finish").isEmpty());
    } else {
        QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message()));
        QCOMPARE(applied.size(), 1);
        // The apply carries the same token the callback saw in the preview, so the choices are
        // applied to exactly the comparison they were made for.
        QCOMPARE(applied[0].body["token"], Json("t3"));
        // Without a question the choices are an empty object, not null or a missing key. The
        // immutable row takes this path too.
        QCOMPARE(applied[0].body["choices"], callback == "choose" ? choices : Json::object());
    }
    QCOMPARE(asked.size(), callback == "none" ? 0 : 1);
    if (!asked.isEmpty()) QCOMPARE(asked[0]["token"], Json("t3"));
}

// A refused apply starts the comparison afresh, up to three attempts. Two refusals still leave one
// attempt to succeed; the third refusal ends the sync with the service's own text and status.
void TestWorkspaceSync::restarts_data()
{
    QTest::addColumn<int>("refusals");  // 409 answers from the online apply before it accepts
    QTest::addColumn<bool>("pauseOnRefusal");
    QTest::addColumn<QString>("failure");  // empty: completes

    QTest::newRow("first attempt refused") << 1 << false << "";
    QTest::newRow("two attempts refused") << 2 << false << "";
    QTest::newRow("third attempt refused") << 3 << false << "Record moved";
    QTest::newRow("paused during a restart") << 1 << true << kPaused;
}

void TestWorkspaceSync::restarts()
{
    QFETCH(int, refusals);
    QFETCH(bool, pauseOnRefusal);
    QFETCH(QString, failure);

    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    WorkspaceSync* running = nullptr;
    int refused = 0;
    merge.online.override = [&](const QString& route, const Json&) -> std::optional<ScriptedAnswer> {
        // Returning nullopt hands the request on to the ordinary route, so other requests, and
        // applies after the wanted number of refusals, are answered as usual.
        if (route != kApply || refused >= refusals) return std::nullopt;
        ++refused;
        // The pause arrives while the apply is in flight and the 409 follows it. The pause must
        // win: the run ends as paused and no second attempt begins.
        if (pauseOnRefusal && running) running->cancel();
        return ScriptedAnswer::json(409, R"({"error":"Record moved"})");
    };

    const Run run = runSync(merge, {}, [&](WorkspaceSync& sync) { running = &sync; });
    QVERIFY(run.outcome.done);
    // One refusal makes 2 attempts, two make 3, and three are held at 3 by the limit. The two
    // entries fit on one page, so each attempt asks for the inventory once and the requests can be
    // counted as attempts.
    const int attempts = pauseOnRefusal ? 1 : std::min(refusals + 1, 3);
    QCOMPARE(merge.local.to("/workspace-transfer/merge/inventory").size(), attempts);
    if (pauseOnRefusal) {
        QCOMPARE(QString::fromStdString(run.outcome.otherFailure), failure);
    } else if (!failure.isEmpty()) {
        QCOMPARE(run.outcome.message(), failure);
        QCOMPARE(run.outcome.status(), 409);
    } else {
        QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message()));
        // On success there is one restart for each refusal. The text shows 0 / 2 every time, so
        // the count of checked records starts over with the attempt.
        QVERIFY(run.progress.filter("New changes detected; comparing the latest versions · 0 / 2 records checked")
                    .size() == refusals);
        QCOMPARE((*run.outcome.value)["matched"], Json(0));
    }
}

// Three syncs with different links: unchanged on both sides, unchanged locally but moved on
// online, and not linked. They show that the upload and the download are skipped independently of
// each other.
void TestWorkspaceSync::unchangedLinkSendsNothing()
{
    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    merge.onlineEntries = entriesOf("rr", 50);
    merge.local.routes["/workspace-transfer/link"] = [](const Json&) {
        return Json{{"workspaceId", "biz-9"}, {"unchanged", true}, {"onlineRevision", 3}};
    };
    const Run run = runSync(merge);
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message()));
    // The whole list of routes is compared. The scripted entries differ between the sides, so
    // sending nothing rests on the link and the online version alone; not even a finish is sent.
    QCOMPARE(merge.local.routesSent(), QStringList({"/me", "/workspace-transfer/link"}));
    QCOMPARE(merge.online.routesSent(), QStringList({"/me", "/workspace-version"}));
    QCOMPARE((*run.outcome.value)["changed"], Json(0));
    QCOMPARE((*run.outcome.value)["downloaded"], Json(0));
    QCOMPARE(run.progress.last(), QStringLiteral("Sync complete - 0 records saved, including 0 downloaded to this "
                                                 "computer. Deletions are not copied."));

    // Once the online side moved on, only the download runs, and it ends with the finish.
    ScriptedMerge moved;
    moved.onlineEntries = entriesOf("r", 50);
    moved.onlineRevision = 4;
    // Copying the route from the first script is sound because its lambda captures nothing.
    moved.local.routes["/workspace-transfer/link"] = merge.local.routes["/workspace-transfer/link"];
    const Run later = runSync(moved);
    QVERIFY2(later.outcome.ok(), qPrintable(later.outcome.message()));
    QVERIFY(moved.local.to("/workspace-transfer/merge/inventory").isEmpty());
    const QList<SentRequest> finish = moved.local.to("/workspace-transfer/merge/finish");
    QCOMPARE(finish.size(), 1);
    // The online revision is sent as the text "4" although the script sets the number 4. The
    // link's 3 likewise becomes "3" in the since field checked below.
    QCOMPARE(finish[0].body, (Json{{"target", "biz-9"}, {"revision", "8"}, {"onlineRevision", "4"}}));
    QCOMPARE((*later.outcome.value)["downloaded"], Json(1));
    // It asks only for what changed online since the revision this computer took in, as text.
    const QList<SentRequest> pages = moved.online.to("/workspace-transfer/merge/download/inventory");
    QVERIFY(!pages.isEmpty());
    for (const SentRequest& page : pages) QCOMPARE(page.body.value("since", Json()), Json("3"));

    // Never linked, everything online is compared.
    ScriptedMerge fresh;
    fresh.onlineEntries = entriesOf("r", 50);
    const Run first = runSync(fresh);
    QVERIFY2(first.outcome.ok(), qPrintable(first.outcome.message()));
    const QList<SentRequest> everything = fresh.online.to("/workspace-transfer/merge/download/inventory");
    QVERIFY(!everything.isEmpty());
    for (const SentRequest& page : everything) QVERIFY(!page.body.contains("since"));
}

// Each row after the first breaks one condition for trusting the copy: same fingerprint, an upload
// in hand, this workspace as its source, a revision to start from, or a copy at all. Any one
// missing leads back to the full listing.
void TestWorkspaceSync::verifiedCopyOfThisUploadNarrowsTheDownload_data()
{
    QTest::addColumn<QString>("copy");      // the destination's completedCopy, as JSON; empty: none
    QTest::addColumn<QString>("uploaded");  // the fingerprint of this computer's upload in hand
    QTest::addColumn<QString>("since");     // what the download asks from; empty: everything

    const QString ours = R"({"sourceWorkspaceId":"local-1","fingerprint":"fp-1","revision":"41"})";
    QTest::newRow("the copy of this computer's upload") << ours << "fp-1" << "41";
    QTest::newRow("a copy of other content") << ours << "fp-2" << "";
    QTest::newRow("no upload in hand here") << ours << "" << "";
    QTest::newRow("another workspace's copy")
        << R"({"sourceWorkspaceId":"local-2","fingerprint":"fp-1","revision":"41"})" << "fp-1" << "";
    QTest::newRow("a copy that names no revision") << R"({"sourceWorkspaceId":"local-1","fingerprint":"fp-1"})"
                                                   << "fp-1" << "";
    QTest::newRow("no verified copy") << "" << "fp-1" << "";
}

// Unlinked after a reviewed copy, the first sync downloads only what was written online since the
// copy when that copy is provably of this computer's upload; otherwise it lists everything. The
// upload merge runs in every case, so local changes since the copy still go up.
void TestWorkspaceSync::verifiedCopyOfThisUploadNarrowsTheDownload()
{
    QFETCH(QString, copy);
    QFETCH(QString, uploaded);
    QFETCH(QString, since);

    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    merge.onlineEntries = entriesOf("rr", 50);
    merge.online.routes["/workspace-transfer/destination"] = [&](const Json&) {
        Json destination{{"empty", false}, {"workspaceId", "biz-9"}};
        // With an empty column the key is left out altogether rather than set to null.
        if (!copy.isEmpty()) destination["completedCopy"] = Json::parse(copy.toStdString());
        return destination;
    };
    merge.local.routes["/workspace-transfer/upload"] = [&](const Json&) {
        // An empty object stands for a computer that has no upload in hand, so there is no
        // fingerprint to compare with the copy's.
        if (uploaded.isEmpty()) return Json::object();
        return Json{{"requestId", "4a7c1c9e-51cf-4d7e-9b49-0d3f0c2a6b11"}, {"fingerprint", uploaded.toStdString()}};
    };
    const Run run = runSync(merge);
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message() + QString::fromStdString(run.outcome.otherFailure)));
    // Both local records go up in one batch in every row: the copy narrows only the download.
    QCOMPARE(ScriptedMerge::batchSizes(merge.local, kRows), QList<int>{2});
    const QList<SentRequest> inventories = merge.online.to("/workspace-transfer/merge/download/inventory");
    // Checked first, because the loop below would pass without testing anything if no inventory
    // had been requested.
    QVERIFY(!inventories.isEmpty());
    for (const SentRequest& request : inventories) {
        if (since.isEmpty()) QVERIFY(!request.body.contains("since"));
        else QCOMPARE(request.body.value("since", Json()), Json(since.toStdString()));
    }
    // The copy's hashes are asked for, and handed to this computer, only for that copy.
    QCOMPARE(merge.online.to("/workspace-transfer/merge/copy-hashes").size(), since.isEmpty() ? 0 : 1);
}

// The copy's hashes come page by page and each page goes to this computer as it came, for the
// business the sync is with.
void TestWorkspaceSync::copyHashesGoToThisComputerPageByPage()
{
    ScriptedMerge merge;
    merge.localEntries = entriesOf("rr");
    merge.online.routes["/workspace-transfer/destination"] = [](const Json&) {
        return Json{{"empty", false}, {"workspaceId", "biz-9"},
                    {"completedCopy", {{"sourceWorkspaceId", "local-1"}, {"fingerprint", "fp-1"}, {"revision", "41"}}}};
    };
    merge.local.routes["/workspace-transfer/upload"] = [](const Json&) { return Json{{"fingerprint", "fp-1"}}; };
    // Five entries in pages of two make three requests: 100 and 101, then 102 and 103, then 104.
    // The second request therefore continues after customer r101.
    const std::vector<Json> copied = entriesOf("rrprr", 100);
    merge.online.routes["/workspace-transfer/merge/copy-hashes"] = [&copied](const Json& body) {
        Json page = inventoryPage(copied, body.value("after", Json()), 2, "41");
        // Reduces each entry to its kind, id and hash. The new object is built completely before
        // it is assigned, so reading from the entry being replaced is fine.
        for (Json& entry : page["entries"]) entry = Json{{"kind", entry["kind"]}, {"id", entry["id"]}, {"hash", entry["hash"]}};
        return page;
    };
    const Run run = runSync(merge);
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message() + QString::fromStdString(run.outcome.otherFailure)));
    const QList<SentRequest> asked = merge.online.to("/workspace-transfer/merge/copy-hashes");
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[0].body["after"], Json());
    QCOMPARE(asked[1].body["after"], (Json{{"kind", "customer"}, {"id", "r101"}}));
    QStringList handed;
    for (const SentRequest& request : merge.local.to("/workspace-transfer/merge/copy-baselines")) {
        QCOMPARE(request.body["target"], Json("biz-9"));
        for (const Json& entry : request.body["entries"]) handed << keyOf(entry);
    }
    // Compared in order and across all requests, so a page that was dropped, repeated or reordered
    // on its way fails here.
    QCOMPARE(handed, keysOf(copied));
    // All of it before the upload merge compares anything.
    const QStringList routes = merge.local.routesSent();
    // lastIndexOf gives -1 for a route that was not sent, which would satisfy this on its own. The
    // comparison of the handed keys above has already shown that it was sent.
    QVERIFY(routes.lastIndexOf("/workspace-transfer/merge/copy-baselines") < routes.indexOf("/workspace-transfer/merge/inventory"));
}

// Each row cancels at another stage and lists local routes that must stay unused from then on. The
// outcome is the same paused failure every time.
void TestWorkspaceSync::pauseAtCheckPoints_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("notSent");  // local routes never reached

    QTest::newRow("before the run") << "start" << QStringList{"/workspace-transfer/merge/inventory"};
    QTest::newRow("while a batch is previewed")
        << "preview" << QStringList{"/workspace-version", "/workspace-transfer/merge/finish"};
    QTest::newRow("while a batch applies") << "apply" << QStringList{"/workspace-transfer/merge/finish"};
    QTest::newRow("during the download")
        << "download" << QStringList{"/workspace-transfer/merge/download/apply"};
}

void TestWorkspaceSync::pauseAtCheckPoints()
{
    QFETCH(QString, when);
    QFETCH(QStringList, notSent);

    ScriptedMerge merge;
    // 150 records make batches of 100 and 50, so a pause in the first batch leaves a second one
    // that must not start.
    merge.localEntries = entriesOf(QString(150, 'r'));
    merge.onlineEntries = entriesOf("rr", 500);
    WorkspaceSync* running = nullptr;
    const auto pauseOn = [&](const QString& route) -> std::optional<ScriptedAnswer> {
        // The && binds tighter than the ||. "preview" and "apply" match their merge route exactly,
        // so "apply" does not also fire on download/apply; "download" has no route of that exact
        // name and goes by the download inventory instead.
        if (running && (route == "/workspace-transfer/merge/" + when || route.endsWith("download/inventory") && when == "download"))
            running->cancel();
        return std::nullopt;
    };
    merge.online.override = [&](const QString& route, const Json&) { return pauseOn(route); };
    merge.local.override = [&](const QString& route, const Json&) { return pauseOn(route); };

    const Run run = runSync(merge, {}, [&](WorkspaceSync& sync) {
        running = &sync;
        // Cancelled before run() is called, so starting the run must not clear an earlier pause.
        if (when == "start") sync.cancel();
    });
    QVERIFY(run.outcome.done);
    QCOMPARE(QString::fromStdString(run.outcome.otherFailure), QString(kPaused));
    for (const QString& route : notSent) QVERIFY2(merge.local.to(route).isEmpty(), qPrintable(route));
    // The request in flight completes; nothing after it starts.
    if (when == "preview") QVERIFY(merge.online.to(kApply).isEmpty());
    if (when == "apply") {
        // One rows request shows that the batch of 50 was not even read. The 100 records already
        // applied online are still acknowledged, so this computer knows about them when the sync
        // is taken up again.
        QCOMPARE(merge.local.to(kRows).size(), 1);
        QCOMPARE(merge.online.to(kApply).size(), 1);
        QCOMPARE(merge.acknowledged().size(), 100);
    }
}

// Both directions page through an inventory and each has its own guard, told apart by the message.
void TestWorkspaceSync::cursorMustAdvance_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("message");

    QTest::newRow("upload") << false << "The comparison cursor did not advance. Retry sync.";
    QTest::newRow("download") << true << "Online comparison did not advance. Retry sync.";
}

// A page whose last record is the one the request started from would make the sync ask for the
// same page forever. It must stop with an error instead.
void TestWorkspaceSync::cursorMustAdvance()
{
    QFETCH(bool, download);
    QFETCH(QString, message);

    ScriptedMerge merge;
    merge.pageSize = 2;
    merge.localEntries = entriesOf("rrrrr");
    merge.onlineEntries = entriesOf("rrrrr", 10);
    // Marking everything as alike on both sides keeps rows and applies out of the run, so that
    // only the paging is exercised. The upload comparison also has to succeed before the download
    // case gets to its inventory.
    for (const QString& key : keysOf(merge.onlineEntries)) merge.localAgrees.insert(key);
    for (const QString& key : keysOf(merge.localEntries)) merge.onlineAgrees.insert(key);
    ScriptedSide& side = download ? merge.online : merge.local;
    const QString route = download ? "/workspace-transfer/merge/download/inventory" : "/workspace-transfer/merge/inventory";
    const auto plain = side.routes[route];
    // The second page names the same last record as the first.
    side.routes[route] = [&, plain](const Json& body) {
        Json page = plain(body);
        // The first request has no cursor object, so its page is left as it is. From the second
        // on, the answer returns the cursor it was asked with.
        if (body["after"].is_object()) page["after"] = body["after"];
        return page;
    };
    const Run run = runSync(merge);
    QVERIFY(run.outcome.done);
    QCOMPARE(run.outcome.message(), message);
    QCOMPARE(run.outcome.status(), 0);
    // Five entries in pages of two would need three requests. Exactly two means the standstill is
    // noticed on the second page, and with status 0 it isn't retried like a 409.
    QCOMPARE(side.to(route).size(), 2);
}

void TestWorkspaceSync::progressTexts()
{
    ScriptedMerge merge;
    merge.localEntries = entriesOf(QString(1024, 'r'));
    // The page size makes 512 a batch end: five batches of 100 and one of 12. In batches of 100
    // alone the count would go from 500 to 600 and the halfway text would not appear.
    merge.pageSize = 512;
    const Run run = runSync(merge);
    QVERIFY2(run.outcome.ok(), qPrintable(run.outcome.message()));
    // 1024 rows of 1 KiB each: 1.0 MB once all were saved.
    QVERIFY(run.progress.contains("Connecting your business. Existing photos will not be copied again."));
    // No estimate can be given before anything was transferred, hence "measuring…" with all counts
    // at zero.
    QVERIFY(run.progress.contains("Comparing metadata · 0 / 1024 records checked · 0 saved · 0 unchanged · "
                                  "0.0 MB transferred · estimated remaining measuring…"));
    // 512 rows of 1 KiB are half of 1024 KiB, shown as 0.5 MB. The remaining time depends on how
    // fast the test runs, so either wording is accepted.
    const QStringList halfway = run.progress.filter(QRegularExpression(
        "^Comparing metadata · 512 / 1024 records checked · 512 saved · 0 unchanged · 0\\.5 MB transferred · "
        "estimated remaining (under a minute|about \\d+ min)$"));
    // The count is exact: this text is reported twice, so adding or dropping a progress report
    // around the page end changes the result.
    QCOMPARE(halfway.size(), 2);
    QVERIFY(run.progress.contains("Sync complete · 1024 records saved · 0 unchanged. Online-only records and local "
                                  "originals are kept."));
    // The text above closes the upload merge; this one closes the whole sync, with the download
    // counted in, and must be the last to appear.
    QCOMPARE(run.progress.last(), QStringLiteral("Sync complete - 1024 records saved, including 0 downloaded to this "
                                                 "computer. Deletions are not copied."));
}

// Supplies main and runs the slots of the class. The moc include after it is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWorkspaceSync)
#include "test_workspace_sync.moc"
