#include "api/filter_store.h"

#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

// Needed for Json to serve as a test data column in addColumn and QFETCH.
Q_DECLARE_METATYPE(Json)

namespace {

struct PushRecord
{
    qint64 atMs;
    Json filters;
};

// Held by shared_ptr because the push function inside a store keeps its own reference and may
// outlive the test that made it.
struct PushLog
{
    QElapsedTimer clock;
    std::vector<PushRecord> pushes;
    // Read after the push has been recorded, so a refused push still counts in pushes.
    bool fail = false;
};

// Both parameters are taken by value, so they live in the coroutine's own frame. The throw does
// not reach the caller directly: it is kept in the task and surfaces where the task is awaited.
QCoro::Task<void> recordPush(std::shared_ptr<PushLog> log, Json filters)
{
    log->pushes.push_back({log->clock.elapsed(), std::move(filters)});
    if (log->fail) throw std::runtime_error("service refused");
    co_return;
}

FilterStore::Push pushInto(const std::shared_ptr<PushLog>& log)
{
    // A plain lambda that calls a coroutine, not one itself: captures of a coroutine lambda live
    // in the lambda object and would dangle if that went first.
    return [log](Json filters) { return recordPush(log, std::move(filters)); };
}

// QCoro::waitFor hangs on an exception; hand it back as text instead.
QCoro::Task<QString> guarded(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    // Empty text stands for success; await relies on that.
    co_return QString();
}

// Runs the event loop until the task ends. A failed QVERIFY2 returns from this helper only, so the
// calling test is marked failed but carries on.
void await(QCoro::Task<void> task)
{
    const QString failure = QCoro::waitFor(guarded(std::move(task)));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give empty bytes; tests that care about the difference
    // ask QFile::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    // Opening for writing creates a file but no folders, so the folder has to be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Comparing as text makes key order and number form count: {"a":1,"b":2} differs from
// {"b":2,"a":1}, and 0.0 from 0.
QString dumped(const Json& value)
{
    return QString::fromStdString(value.dump());
}

const QString kScope = QStringLiteral("local_ws1_user1");

} // namespace

class TestFilterStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::shared_ptr<PushLog> m_log;

    // A store bound to kScope with an empty local file and no server filters.
    std::unique_ptr<FilterStore> boundStore(std::optional<Json> server = std::nullopt)
    {
        auto store = std::make_unique<FilterStore>();
        // wait() looks only for emissions after it starts, so this relies on hydrate emitting
        // changed from the event loop and not before it returns. The 30 seconds are an upper
        // bound; a timeout only warns, and the test's own comparisons then decide.
        QSignalSpy changed(store.get(), &FilterStore::changed);
        store->hydrate(pushInto(m_log), kScope, std::move(server));
        if (!changed.wait(30000)) qWarning("hydrate did not finish");
        return store;
    }

    QString filePath() const { return FilterStore::localFilePath(kScope); }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("NABRU_DATA_HOME", m_home.path().toUtf8());
        // This removes the folder itself as well as its content, hence the mkpath that follows.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        // A new log for each test: a late push from an earlier test's store lands in the old log,
        // which that store's push function still holds.
        m_log = std::make_shared<PushLog>();
        m_log->clock.start();
    }

    void scopeAndPath_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("sanitised");
        QTest::newRow("plain") << QStringLiteral("cloud_ws-1.a_u9") << QStringLiteral("cloud_ws-1.a_u9");
        // Slashes and spaces each become one underscore while dots stay, so "../../etc" turns into
        // ".._.._etc": part of a file name, no longer a path.
        QTest::newRow("separators") << QStringLiteral("local_../../etc_x y") << QStringLiteral("local_.._.._etc_x_y");
        QTest::newRow("backslash and colon") << QStringLiteral("cloud_C:\\w_1") << QStringLiteral("cloud_C__w_1");
        // Each non-ASCII letter becomes one underscore. With the underscore already between the
        // two, that makes three after the w.
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("cloud_w\u00e9_\u0939") << QStringLiteral("cloud_w___");
    }

    void scopeAndPath()
    {
        QFETCH(QString, scope);
        QFETCH(QString, sanitised);
        QCOMPARE(FilterStore::sanitiseScope(scope), sanitised);
        QCOMPARE(FilterStore::localFilePath(scope),
                 m_home.path() + QStringLiteral("/work/filters-") + sanitised + QStringLiteral(".json"));

        FilterStore store;
        store.hydrate(pushInto(m_log), scope, std::nullopt);
        // Read without waiting: the scope is set by the time hydrate returns, before the file has
        // been reported as read.
        QCOMPARE(store.scope().value_or(QString()), sanitised);
    }

    void baseFolderFallbacks()
    {
        // An empty variable counts as unset, so the path falls through to LOCALAPPDATA, and below
        // to the temp folder. Both fallbacks add a Nabru folder that NABRU_DATA_HOME does not get.
        qputenv("NABRU_DATA_HOME", "");
        qputenv("LOCALAPPDATA", "/somewhere/local");
        QCOMPARE(FilterStore::localFilePath(QStringLiteral("s")),
                 QStringLiteral("/somewhere/local/Nabru/work/filters-s.json"));
        qunsetenv("LOCALAPPDATA");
        QCOMPARE(FilterStore::localFilePath(QStringLiteral("s")),
                 QDir::tempPath() + QStringLiteral("/Nabru/work/filters-s.json"));
        qputenv("NABRU_DATA_HOME", m_home.path().toUtf8());
    }

    void hydrateReadsTheLocalFile_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<Json>("expected");
        QTest::newRow("no file") << QByteArray() << Json::object();
        QTest::newRow("blank") << QByteArray(" \n ") << Json::object();
        QTest::newRow("damaged") << QByteArray(R"({"orders_list":{"q":)") << Json::object();
        QTest::newRow("a list") << QByteArray(R"([{"q":"x"}])") << Json::object();
        // Entries are judged one by one: the number and the list are dropped, while the empty
        // object under sale_book is an object and stays.
        QTest::newRow("mixed entries")
            << QByteArray(R"({"customers":{"stage":"Won","city":["Surat"]},"bad":3,"worse":[1],"sale_book":{}})")
            << Json::parse(R"({"customers":{"stage":"Won","city":["Surat"]},"sale_book":{}})");
    }

    void hydrateReadsTheLocalFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(Json, expected);
        // The blank row holds three whitespace bytes, so it does write a file; only the first row
        // goes without.
        if (!content.isEmpty()) writeText(filePath(), content);
        auto store = boundStore();
        QCOMPARE(dumped(store->all()), dumped(expected));
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void serverFiltersReplaceAndRewrite()
    {
        // The local entry must vanish: server filters replace the file's content and are not
        // merged with it.
        writeText(filePath(), R"({"old":{"q":"gone"}})");
        const Json server = Json::parse(R"({"catalogue":{"search":"silk"},"broken":"text","list":[1]})");
        auto store = boundStore(server);
        const Json expected = Json::parse(R"({"catalogue":{"search":"silk"}})");
        QCOMPARE(dumped(store->all()), dumped(expected));
        // Polled, because hydrate announces the change without promising that the file is already
        // rewritten.
        QTRY_COMPARE(QString::fromUtf8(fileText(filePath())), dumped(expected));
        // Outlasts the push delay, so filters echoed back to the server they came from would show
        // up here.
        QTest::qWait(400);
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void latestBindingWins()
    {
        const QString scopeA = QStringLiteral("local_ws_A");
        const QString scopeB = QStringLiteral("local_ws_B");
        writeText(FilterStore::localFilePath(scopeA), R"({"customers":{"who":"A"}})");
        writeText(FilterStore::localFilePath(scopeB), R"({"customers":{"who":"B"}})");

        FilterStore store;
        QSignalSpy changed(&store, &FilterStore::changed);
        store.hydrate(pushInto(m_log), scopeA, std::nullopt);
        // The second binding comes before the event loop has run, so the first read is overtaken.
        // Its result must be dropped silently: one changed signal, and B's content.
        store.hydrate(pushInto(m_log), scopeB, std::nullopt);
        QVERIFY(changed.wait(30000));
        // Gives the overtaken read time to report, which would raise the count to 2.
        QTest::qWait(100);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(dumped(store.all()), QStringLiteral(R"({"customers":{"who":"B"}})"));
        QCOMPARE(store.scope().value_or(QString()), scopeB);

        // An unbinding while a binding still reads leaves the store empty.
        store.hydrate(pushInto(m_log), scopeA, std::nullopt);
        store.clearMemory();
        QTest::qWait(200);
        QCOMPARE(dumped(store.all()), QStringLiteral("{}"));
        QVERIFY(!store.scope());
    }

    void rebindingToAnotherUserDropsTheDelayedPush()
    {
        auto store = boundStore();
        await(store->set(QStringLiteral("k"), Json{{"q", "for user 1"}}));
        // Rebinding happens within the push delay of the set. Both bindings write to the same log,
        // so a count of 0 means that neither user's push function was called.
        store->hydrate(pushInto(m_log), QStringLiteral("local_ws1_user2"), std::nullopt);
        QTest::qWait(450);
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void setCleansValues()
    {
        auto store = boundStore();
        // Nulls, blank strings, empty lists and false are dropped as "no filter". Zero is kept,
        // since page 0 is a real value, and kept text is not trimmed: "  silk " retains its
        // spaces.
        const Json given = Json::parse(R"({"search":"  silk ","none":null,"blank":"   ","empty":"","tags":[],
            "archived":false,"pinned":true,"page":0,"cities":["Surat"],"range":{"from":1},"zero":0.0})");
        await(store->set(QStringLiteral("catalogue"), given));
        QCOMPARE(dumped(store->get(QStringLiteral("catalogue"))),
                 QStringLiteral(R"({"search":"  silk ","pinned":true,"page":0,"cities":["Surat"],"range":{"from":1},"zero":0.0})"));
        QTRY_COMPARE(QString::fromUtf8(fileText(filePath())), dumped(store->all()));
    }

    void setOfNothingClearsTheKey()
    {
        auto store = boundStore();
        await(store->set(QStringLiteral("customers"), Json::parse(R"({"stage":"Won"})")));
        await(store->set(QStringLiteral("orders_list"), Json::parse(R"({"q":"x"})")));
        QSignalSpy changed(store.get(), &FilterStore::changed);
        // Nothing of this value survives the cleaning, so the set acts as a clear and removes the
        // key.
        await(store->set(QStringLiteral("customers"), Json::parse(R"({"search":"  ","done":false,"tags":[]})")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(dumped(store->all()), QStringLiteral(R"({"orders_list":{"q":"x"}})"));
        // A clear pushes at once and its write is awaited.
        QCOMPARE(m_log->pushes.size(), size_t(1));
        QCOMPARE(dumped(m_log->pushes[0].filters), dumped(store->all()));
        QCOMPARE(QString::fromUtf8(fileText(filePath())), dumped(store->all()));
        // The delayed push of the earlier sets was cancelled by the clear.
        QTest::qWait(450);
        QCOMPARE(m_log->pushes.size(), size_t(1));
    }

    void equalValuesChangeNothing()
    {
        auto store = boundStore();
        QSignalSpy changed(store.get(), &FilterStore::changed);
        const Json first = Json::parse(R"({"a":"1","b":2})");
        await(store->set(QStringLiteral("k"), first));
        // The null is cleaned away before the comparison, so this equals the stored value: no
        // second signal and no second push.
        await(store->set(QStringLiteral("k"), Json::parse(R"({"a":"1","b":2,"c":null})")));
        QCOMPARE(changed.size(), 1);
        QTRY_COMPARE(m_log->pushes.size(), size_t(1));

        // The same entries in another order are a change.
        await(store->set(QStringLiteral("k"), Json::parse(R"({"b":2,"a":"1"})")));
        QCOMPARE(changed.size(), 2);
        QTRY_COMPARE(m_log->pushes.size(), size_t(2));
        QCOMPARE(dumped(m_log->pushes[1].filters), QStringLiteral(R"({"k":{"b":2,"a":"1"}})"));
    }

    void burstOfSetsIsOnePush()
    {
        auto store = boundStore();
        QElapsedTimer sinceLast;
        qint64 widestGap = 0;
        for (int i = 0; i < 3; ++i) {
            if (i) QTest::qWait(100);
            // Measured before each later set, so the gap includes the 100 ms wait and whatever the
            // machine added to it.
            if (i) widestGap = std::max(widestGap, sinceLast.elapsed());
            await(store->set(QStringLiteral("key%1").arg(i), Json{{"n", i}}));
            // Restarted only after the set has finished, so time spent inside the set is not part
            // of the measured delay.
            sinceLast.start();
        }
        // A machine so busy that the sets themselves lay a push delay apart is no burst.
        if (widestGap >= 250) QSKIP("the sets did not come as a burst on this busy machine");
        QTRY_COMPARE_WITH_TIMEOUT(m_log->pushes.size(), size_t(1), 5000);
        const qint64 delay = sinceLast.elapsed();
        // The push waits the full delay after the last set; polling and a loaded machine add to it.
        QVERIFY2(delay >= 270 && delay <= 1500, qPrintable(QString::number(delay)));
        // A push carries all keys, not just the one last set.
        QCOMPARE(dumped(m_log->pushes[0].filters),
                 QStringLiteral(R"({"key0":{"n":0},"key1":{"n":1},"key2":{"n":2}})"));
        QTest::qWait(400);
        QCOMPARE(m_log->pushes.size(), size_t(1));
    }

    void clearOfAnEmptyKeySendsNothing()
    {
        auto store = boundStore();
        QSignalSpy changed(store.get(), &FilterStore::changed);
        await(store->clear(QStringLiteral("nothing_here")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_log->pushes.size(), size_t(0));
        // Holds because init emptied the folder and binding without server filters writes no file.
        QVERIFY(!QFile::exists(filePath()));
    }

    void unboundStoreKeepsToMemory()
    {
        FilterStore store;
        QSignalSpy changed(&store, &FilterStore::changed);
        await(store.set(QStringLiteral("a"), Json{{"q", "x"}}));
        await(store.set(QStringLiteral("b"), Json{{"q", "y"}}));
        await(store.clear(QStringLiteral("a")));
        // Two sets and one clear: an unbound store still signals each change.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(dumped(store.all()), QStringLiteral(R"({"b":{"q":"y"}})"));
        QTest::qWait(400);
        QVERIFY(QDir(m_home.path()).isEmpty());

        // After an unbinding, too: the file of the former user stays as it was.
        auto bound = boundStore();
        await(bound->set(QStringLiteral("a"), Json{{"q", "x"}}));
        // The write must have landed before the snapshot, or its late arrival would look like a
        // change made after the unbinding.
        QTRY_VERIFY(QFile::exists(filePath()));
        const QByteArray before = fileText(filePath());
        // May be 0 or 1, depending on whether the delayed push has already run; what matters is
        // that it grows no further once the store is unbound.
        const size_t pushesBefore = m_log->pushes.size();
        bound->clearMemory();
        QVERIFY(!bound->scope());
        await(bound->set(QStringLiteral("c"), Json{{"q", "z"}}));
        await(bound->clear(QStringLiteral("c")));
        QTest::qWait(400);
        QCOMPARE(fileText(filePath()), before);
        QCOMPARE(m_log->pushes.size(), pushesBefore);
    }

    void getReturnsACopy()
    {
        auto store = boundStore();
        QCOMPARE(dumped(store->get(QStringLiteral("missing"))), QStringLiteral("{}"));
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        Json copy = store->get(QStringLiteral("k"));
        copy["q"] = "changed";
        copy["extra"] = 1;
        QCOMPARE(dumped(store->get(QStringLiteral("k"))), QStringLiteral(R"({"q":"x"})"));
    }

    void pushFailuresAreSwallowed()
    {
        auto store = boundStore();
        m_log->fail = true;
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        await(store->clear(QStringLiteral("k")));
        // The set's delayed push is cancelled by the clear, whose own push is recorded and then
        // refused. The count staying at 1 also shows that a refused push is not retried in that
        // time.
        QCOMPARE(m_log->pushes.size(), size_t(1));
        QTest::qWait(400);
        QCOMPARE(m_log->pushes.size(), size_t(1));
        QCOMPARE(dumped(store->all()), QStringLiteral("{}"));
    }

    void fileFailuresAreSwallowed()
    {
        // A plain file where the folder should be: every write fails.
        writeText(m_home.path() + QStringLiteral("/work"), "not a folder");
        auto store = boundStore();
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        await(store->clear(QStringLiteral("k")));
        // The push does not depend on the file: it goes out although no write could succeed.
        QCOMPARE(m_log->pushes.size(), size_t(1));
    }

    void writesKeepTheirOrder()
    {
        auto store = boundStore();
        // The tasks are dropped unawaited on purpose; a QCoro task starts at once and runs on
        // without its handle, so 60 writes pile up.
        for (int i = 1; i <= 60; ++i) store->set(QStringLiteral("k"), Json{{"n", i}});
        await(store->set(QStringLiteral("last"), Json{{"q", "x"}}));
        // The clear's awaited write is queued behind every earlier one.
        await(store->clear(QStringLiteral("last")));
        // Only the newest state may remain. An older write finishing last would leave a smaller n,
        // or the cleared key.
        QCOMPARE(QString::fromUtf8(fileText(filePath())), QStringLiteral(R"({"k":{"n":60}})"));
        QVERIFY(!QFile::exists(filePath() + QStringLiteral(".pending")));
    }

    void disposeCancelsThePendingPush()
    {
        auto store = boundStore();
        QSignalSpy changed(store.get(), &FilterStore::changed);
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        store->dispose();
        QTest::qWait(450);
        QCOMPARE(m_log->pushes.size(), size_t(0));
        // The one signal is the set's; dispose itself emits none.
        QCOMPARE(changed.size(), 1);
    }

    void storeMayGoWhileBusy()
    {
        writeText(filePath(), R"({"k":{"q":"x"}})");
        auto store = std::make_unique<FilterStore>();
        store->hydrate(pushInto(m_log), kScope, std::nullopt);
        store->set(QStringLiteral("a"), Json{{"q", "y"}});
        // Destroys the store while its read is still under way and a set has been made on top. The
        // wait below lets leftover continuations run with the store gone.
        store.reset();
        QTest::qWait(450);
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }
};

// Timers and coroutines need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TestFilterStore)
#include "test_filter_store.moc"
