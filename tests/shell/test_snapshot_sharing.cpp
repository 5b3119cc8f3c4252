// One snapshot for the whole shell: answers moved off the worker rather than copied, old
// snapshots freed on a worker, the entry page sharing the shell's snapshot, and what makes a page
// drawn from it draw again (its version and the access record, never its text).
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "api/workspace_state.h"
#include "kit/kit_page.h"
#include "kit/section_registry.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/scripted_routes.h"

#include <QThread>
#include <QtTest>

#include <atomic>

using namespace std::chrono_literals;

namespace {

// Base data for the tests below. Each call builds a fresh value, so a test can edit its own
// without touching another's. It holds the keys the redraw rows change one at a time, including a
// storageNotice that is present but null.
Json snapshot()
{
    return jsonLiteral("{'user':{'id':'u1','name':'Asha','role':'owner','workspace':'Mehta Textiles','workspace_id':'w1'},"
                       "'access':{'role':'owner','permissions':{'crm.view':true,'catalogue.view':true,'quotations.view':true}},"
                       "'revision':'r1','deferred':false,'today':'2026-12-31',"
                       "'leads':[{'id':'l1','stage':'Qualified','followUp':'2026-12-31'}],"
                       "'activities':[{'note':'called'}],'products':[{'id':'p1'}],'quotes':[{'id':'q1'}],"
                       "'customerSummary':{'total':1},'pendingOrderApprovals':2,'storageNotice':null}");
}

// Counts copies and records the thread that destroys the last value holding its mark.
struct Tracked
{
    // Atomic because the worker may touch the counters while the test thread reads them. Both
    // outlive a test, so the test resets them before use.
    static inline std::atomic<int> copies = 0;
    // Null means that no marked value has been destroyed since the last reset.
    static inline std::atomic<QThread*> destroyedOn = nullptr;
    bool marked = false;

    Tracked() = default;
    explicit Tracked(bool mark) : marked(mark) {}
    // A copy keeps the mark and is counted, so a copy made anywhere on the way shows up in the
    // test.
    Tracked(const Tracked& other) : marked(other.marked) { ++copies; }
    // The mark travels with the value and the source loses it. Otherwise the emptied source,
    // destroyed on the test thread, would overwrite destroyedOn with the wrong thread.
    Tracked(Tracked&& other) noexcept : marked(std::exchange(other.marked, false)) {}
    // With assignment ruled out, a value can only travel through the two constructors above, where
    // copies are counted.
    Tracked& operator=(const Tracked&) = delete;
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked()
    {
        if (marked) destroyedOn = QThread::currentThread();
    }
};

}  // namespace

// Each test function, and each data row, runs between its own init() and cleanup(), so scripted
// answers and recorded requests never carry over from one row to the next.
class TestSnapshotSharing : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
    TemporaryDataRoot m_home;

    // The client holds the snapshot's access record, as after a sign-in.
    void loadAccess()
    {
        // The answer stays in place after this call. Later access checks get the same record until
        // a test scripts another one.
        m_routes->answer(QStringLiteral("/access"), 200, jsonBody(snapshot()["access"]));
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
    }

    // The default argument is evaluated on each call, so states never share data. The state works
    // through m_api, so tests hold it in a local that is gone before cleanup() closes the client.
    std::unique_ptr<WorkspaceState> makeState(Json data = snapshot())
    {
        WorkspaceState::Hooks hooks;
        hooks.sectionAllowed = [](const WorkspaceState& state, SectionId id) { return pageAllowed(state, id); };
        return std::make_unique<WorkspaceState>(*m_api, std::move(data), hooks);
    }

private slots:
    void initTestCase()
    {
        forgetProjectRoot();
    }

    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        // The reserved .invalid domain never resolves, so a request to this address cannot reach a
        // real host.
        SalesApi::setOnlineServiceAddress(QStringLiteral("https://online.nabru.invalid"));
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
        // Intervals of a day keep polling out of a test's run time, where a poll could add
        // requests or redraws to the counts.
        WorkspaceState::setPollIntervalsForTests(24h, 24h);
    }

    void cleanup()
    {
        // The client is closed and destroyed before the server it talks to.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    void workerResultsAreMovedAndDroppedValuesFreedOnAWorker()
    {
        Tracked::copies = 0;
        auto make = [] { return Tracked(true); };
        const auto taken = track(offThread(make));
        // Runs the event loop while waiting, which lets the worker's result be delivered to this
        // thread.
        QTRY_VERIFY(taken->done);
        QVERIFY(taken->ok());
        QCOMPARE(Tracked::copies.load(), 0);

        // Cleared after the first half, so that only the value dropped on the next line can set
        // it. The earlier result is still held by taken until the test ends.
        Tracked::destroyedOn = nullptr;
        // The temporary here gives up its mark when it is moved from, so its own destruction on
        // this thread records nothing.
        dropOffThread(Tracked(true));
        QTRY_VERIFY(Tracked::destroyedOn.load() != nullptr);
        QVERIFY(Tracked::destroyedOn.load() != QThread::currentThread());
        QCOMPARE(Tracked::copies.load(), 0);
    }

    void compressedAnswers_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        // A list long enough to be inflated and parsed on a worker.
        Json big = Json::object();
        // The multiplier spreads the numbers (0, 7919, 5831 and so on) so the text does not pack
        // down too far. Both constants are prime and i stays below 10007, so no name repeats.
        for (int i = 0; i < 4000; ++i) big["products"].push_back({{"id", "p" + std::to_string(i)}, {"name", "Kurta " + std::to_string(i * 7919 % 10007)}});
        const QByteArray bigText = QByteArray::fromStdString(big.dump());
        const QByteArray packed = BodyCodec::gzip(bigText);
        // Guards the test data: if the packed list shrank to 16384 bytes or less, the large rows
        // would no longer be testing a large body.
        QVERIFY(packed.size() > 16384);
        QTest::newRow("small gzip") << QByteArray("gzip") << BodyCodec::gzip("{\"a\":1}") << true;
        QTest::newRow("large gzip") << QByteArray("gzip") << packed << true;
        QTest::newRow("not compressed") << QByteArray() << bigText << true;
        // The gzip header is intact but the stream ends halfway, so the fault only appears while
        // inflating.
        QTest::newRow("cut short") << QByteArray("gzip") << packed.left(packed.size() / 2) << false;
        QTest::newRow("damaged") << QByteArray("gzip") << QByteArray("not a gzip stream at all") << false;
        // The body is plain valid JSON. It is the encoding label alone that must make the answer
        // unreadable.
        QTest::newRow("an encoding not asked for") << QByteArray("br") << bigText << false;
        // Eleven megabytes of blanks inflated from a few kilobytes: held back as Qt would.
        QTest::newRow("compression bomb") << QByteArray("gzip") << BodyCodec::gzip(QByteArray(11 << 20, ' ')) << false;
    }

    void compressedAnswers()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        ScriptedAnswer answer = ScriptedAnswer::json(200, body);
        // The uncompressed row sends no Content-Encoding header at all, rather than an empty one.
        if (!encoding.isEmpty()) answer.header("Content-Encoding", encoding);
        (*m_routes)[QStringLiteral("/catalogue/summary")] = answer;
        const auto outcome = settle(m_api->call(QStringLiteral("/catalogue/summary")));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.ok(), read);
        if (read) {
            // The expected value is unpacked here independently of the client. Dereferencing is
            // fine only because this branch runs for rows whose body can be read.
            const QByteArray text = encoding.isEmpty() ? body : *BodyCodec::gunzip(body);
            QCOMPARE(*outcome.value, Json::parse(text.toStdString()));
        } else {
            // All four failing rows end in the same message, whether the stream is cut, damaged,
            // wrongly labelled or too large.
            QCOMPARE(outcome.message(), QStringLiteral("The sales service returned an unreadable response."));
        }
        // Asked for by name, so that Qt leaves the inflating to a worker.
        QCOMPARE(m_routes->sentTo(QStringLiteral("/catalogue/summary")).first().header("accept-encoding"), QByteArray("gzip"));
    }

    void theStateSharesItsOneSnapshot()
    {
        auto state = makeState();
        const std::shared_ptr<const Json> shared = state->sharedData();
        // Compares addresses, not contents: an equal copy would pass a comparison by value.
        QCOMPARE(shared.get(), &state->data());
        SectionContext context(*state, SectionId{0});
        QCOMPARE(&context.snapshot(), &state->data());
        // A replacement reaches every holder: there is no second copy to fall behind.
        state->replaceSnapshot(jsonLiteral("{'revision':'r2','leads':[]}"));
        // The pointer was taken before the replacement, so it can only match if the state changed
        // the contents of the same object instead of allocating a new one.
        QCOMPARE(shared.get(), &state->data());
        QCOMPARE(&context.snapshot(), &state->data());
        QCOMPARE((*shared)["revision"], Json("r2"));
    }

    void aLimitedListCopiesNoMore()
    {
        Json data = snapshot();
        data["products"] = jsonLiteral("[{'id':'p1'},{'id':'p2'},{'id':'p3'}]");
        auto state = makeState(data);
        QCOMPARE(state->products(2), (std::vector<Json>{data["products"][0], data["products"][1]}));
        // A limit beyond the three entries returns the whole list.
        QCOMPARE(state->products(9), state->products());
        // Malformed reads as empty, however far the bad entry stands.
        data["products"].push_back(7);
        // The 7 is the fourth entry, yet a limit of 1 must also give an empty list: the check
        // covers the whole list, not just the part returned.
        state->replaceSnapshot(data);
        QVERIFY(state->products(1).empty());
        QVERIFY(state->products().empty());
    }

    void replacementRedraws_data()
    {
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<int>("redraws");
        // Merged into the held snapshot to make the next one; null removes a key.
        QTest::newRow("the same snapshot again") << QByteArray("{}") << 0;
        // The lists differ but the revision is still r1, which is taken as proof that they are the
        // same.
        QTest::newRow("same revision, lists not compared") << QByteArray("{'products':[],'leads':[],'quotes':[]}") << 0;
        QTest::newRow("new revision") << QByteArray("{'revision':'r2'}") << 1;
        QTest::newRow("new revision as a number") << QByteArray("{'revision':7}") << 1;
        QTest::newRow("same revision, other access")
            << QByteArray("{'access':{'role':'owner','permissions':{'crm.view':false}}}") << 1;
        // Nested objects are merged too, so only the role changes and the user's id, name and
        // workspace stay.
        QTest::newRow("same revision, other user") << QByteArray("{'user':{'role':'sales'}}") << 1;
        QTest::newRow("same revision, another day") << QByteArray("{'today':'2027-01-01'}") << 1;
        QTest::newRow("same revision, deferred") << QByteArray("{'deferred':true}") << 1;
        QTest::newRow("same revision, a storage notice") << QByteArray("{'storageNotice':'Sync later'}") << 1;
        QTest::newRow("same revision, other count") << QByteArray("{'pendingOrderApprovals':3}") << 1;
        QTest::newRow("same revision, a key gone") << QByteArray("{'customerSummary':null}") << 1;
        QTest::newRow("no revision") << QByteArray("{'revision':null}") << 1;
    }

    void replacementRedraws()
    {
        QFETCH(QByteArray, patch);
        auto state = makeState();
        QWidget page;
        int redraws = 0;
        // Connecting must not draw by itself, or the rows that expect 0 would count 1.
        redrawOnChange(&page, SectionContext(*state, SectionId{0}), [&redraws] { ++redraws; });
        QSignalSpy published(state.get(), &WorkspaceState::snapshotChanged);

        Json next = snapshot();
        next.merge_patch(jsonLiteral(patch.constData()));
        state->replaceSnapshot(next);
        // Every replacement is published; the page draws again only for a real change.
        QCOMPARE(published.size(), 1);
        QTEST(redraws, "redraws");
        // Without a revision nothing tells two snapshots alike: each one is new.
        const int drawn = redraws;
        state->replaceSnapshot(next);
        // The "new revision" row draws once and then not again, while "no revision" draws both
        // times.
        QCOMPARE(redraws - drawn, next.contains("revision") ? 0 : 1);
    }

    void changesInPlaceRedraw()
    {
        // Gives the client the same access record as the snapshot before the state exists, so the
        // first step's check brings nothing new.
        loadAccess();
        Json data = snapshot();
        // The base notice is null, and the dismissal steps need one to remove.
        data["storageNotice"] = "Sync later";
        auto state = makeState(data);
        QWidget page;
        int redraws = 0;
        redrawOnChange(&page, SectionContext(*state, SectionId{0}), [&redraws] { ++redraws; });

        // The steps run in order on one state, each starting from what the previous one left. The
        // redraws field is the number that step adds, not a running total.
        struct Step
        {
            const char* what;
            std::function<void()> act;
            int redraws;
        };
        const std::vector<Step> steps = {
            {"the access check hands the same record", [&] { QVERIFY(settle(state->checkAccess()).ok()); }, 0},
            {"the same pending count", [&] { state->setPendingOrderApprovals(Json(2)); }, 0},
            {"another pending count", [&] { state->setPendingOrderApprovals(Json(0)); }, 1},
            {"the notice dismissed", [&] { state->dismissStorageNotice(); }, 1},
            {"no notice left to dismiss", [&] { state->dismissStorageNotice(); }, 0},
            {"rights withdrawn prune the lists",
             [&] {
                 // Withdraws crm.view, which takes the leads out of the state's snapshot.
                 m_routes->answer(QStringLiteral("/access"), 200,
                                  jsonBody(jsonLiteral("{'role':'sales','permissions':{'crm.view':false,'catalogue.view':true,"
                                                       "'quotations.view':true}}")));
                 QVERIFY(settle(state->checkAccess()).ok());
             },
             1},
            {"the same pruned record again", [&] { QVERIFY(settle(state->checkAccess()).ok()); }, 0},
            // The pruned lists are no longer what revision r1 stands for: the next snapshot of r1 is new.
            {"a snapshot of the same revision after pruning", [&] {
                 // Puts the leads back while keeping revision r1, so only the earlier pruning can
                 // make this count as new.
                 Json next = state->data();
                 next["leads"] = snapshot()["leads"];
                 state->replaceSnapshot(next);
             }, 1},
            {"the client's access record changed elsewhere", [&] {
                 m_routes->answer(QStringLiteral("/access"), 200,
                                  jsonBody(jsonLiteral("{'role':'sales','permissions':{'crm.view':true}}")));
                 // Goes to the client directly, past the state, so the page has no cause to
                 // compare yet.
                 QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
                 // The count is already 0, so this call changes nothing itself. It makes the page
                 // compare again, and the redraw comes from the client's new access record.
                 state->setPendingOrderApprovals(Json(0));
             }, 1},
        };
        for (const Step& step : steps) {
            const int before = redraws;
            step.act();
            if (redraws - before != step.redraws) QFAIL(step.what);
        }
        // The leads restored two steps earlier are still there, since the last step did not prune
        // them.
        QCOMPARE(state->data()["leads"], snapshot()["leads"]);
    }

    void refreshesRedrawOnlyForANewRevision()
    {
        Json fresh = snapshot();
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(fresh));
        loadAccess();
        auto state = makeState();
        QWidget page;
        int redraws = 0;
        redrawOnChange(&page, SectionContext(*state, SectionId{0}), [&redraws] { ++redraws; });

        // The service returns what the state already holds, revision r1, so nothing is drawn.
        QVERIFY(settle(state->refresh()).ok());
        QCOMPARE(redraws, 0);
        fresh["revision"] = "r2";
        fresh["leads"] = Json::array();
        m_routes->answer(QStringLiteral("/bootstrap"), 200, jsonBody(fresh));
        QVERIFY(settle(state->refresh()).ok());
        QCOMPARE(redraws, 1);
        QCOMPARE(state->data(), fresh);
        // The online reload carries the held notice: a change of its own.
        m_api->setStorageNotice(QStringLiteral("Held by the client"));
        // The revision is still r2, so the notice alone causes this redraw. The second reload
        // carries the same notice and the count stays at 2.
        QVERIFY(settle(state->refreshOnline()).ok());
        QCOMPARE(redraws, 2);
        QVERIFY(settle(state->refreshOnline()).ok());
        QCOMPARE(redraws, 2);
    }
};

// Starts a full application, which the QWidget pages in these tests need.
QTEST_MAIN(TestSnapshotSharing)
#include "test_snapshot_sharing.moc"
