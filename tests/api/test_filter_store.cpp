/*
 * Tests the store that keeps filters in memory, in a local file for each scope and, through a push
 * function, on the server. Most tests bind a store with hydrate, change it with set or clear, and
 * then compare memory, file and recorded pushes. File jobs run on a worker shared by all stores,
 * and set delays its push while clear pushes at once, so each test has to know what it is waiting
 * for. Named pipes hold a read open and a second store drains the worker's queue, which lets the
 * order of events be tested without relying on sleeps.
 */
#include "api/filter_store.h"
#include "support/data_root.h"
#include "support/event_turns.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Needed for Json to be used as a column type in the data tables.
Q_DECLARE_METATYPE(Json)

namespace {

struct PushRecord
{
    // Milliseconds since init started the log's clock.
    qint64 atMs;
    Json filters;
};

// Shared between the test and every push function made from it, so a push that arrives late still
// finds a living log.
struct PushLog
{
    QElapsedTimer clock;
    std::vector<PushRecord> pushes;
    bool fail = false;
};

// Both parameters are taken by value, because a coroutine that suspends or outlives its caller
// must not refer to the caller's variables.
QCoro::Task<void> recordPush(std::shared_ptr<PushLog> log, Json filters)
{
    // Recorded before the throw below, so a push that fails is still counted as an attempt.
    log->pushes.push_back({log->clock.elapsed(), std::move(filters)});
    if (log->fail) throw std::runtime_error("service refused");
    co_return;
}

FilterStore::Push pushInto(const std::shared_ptr<PushLog>& log)
{
    // The lambda itself is no coroutine. It hands copies to one, so the running push does not
    // depend on the lambda's captures after the lambda is gone.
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
    co_return QString();
}

// Runs the event loop until the task ends. A failure is recorded, but QVERIFY2 leaves just this
// helper, so the caller's following lines still run.
void await(QCoro::Task<void> task)
{
    const QString failure = QCoro::waitFor(guarded(std::move(task)));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Gives the same empty result for a missing file and an empty one. Tests that care about the
// difference ask QFile::exists.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Comparing texts gives readable failures and also compares the order of the keys, which the store
// treats as part of the value.
QString dumped(const Json& value)
{
    return QString::fromStdString(value.dump());
}

const QString kScope = QStringLiteral("local_ws1_user1");

// Long enough that no delayed push comes while a test still acts, however busy the machine.
constexpr int kFarPushDelayMs = 10 * 60 * 1000;

// A filter file whose read stays open until the test hands it its text: a named pipe.
class HeldFile
{
public:
    // The folder must exist and the name must be free, since mkfifo fails on a path that is
    // already taken. Tests check made() first, because without the pipe nothing would hold the
    // read.
    explicit HeldFile(QString path) : m_path(std::move(path))
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile::remove(m_path);
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
    }

    ~HeldFile()
    {
        // A read still waiting (or about to start) must not hold the store's worker for ever.
        const int end = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK);
        ::unlink(QFile::encodeName(m_path).constData());
        // Closed only after the name is gone. A reader that was waiting gets an end of file, and
        // one that comes later finds no pipe to wait on.
        if (end >= 0) ::close(end);
    }

    [[nodiscard]] bool made() const { return m_made; }

    // Waits until a read has opened the file, then gives it `text` and its end.
    bool release(const QByteArray& text)
    {
        int end = -1;
        const bool opened = QTest::qWaitFor([&] {
            // Without waiting, a pipe can be opened for writing only when a reader has it open.
            // Success therefore proves that the store's read is under way, and each failure means
            // try again.
            end = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            return end >= 0;
        }, kPatienceMs);
        if (!opened) return false;
        // The texts are short enough for the pipe to take in one write. A partial write counts as
        // a failure instead of being continued.
        const bool written = ::write(end, text.constData(), size_t(text.size())) == text.size();
        ::close(end);
        return written;
    }

private:
    QString m_path;
    bool m_made = false;
};

// Every file job queued so far, and the answers they posted, have been dealt with: the filter
// files share one worker, so a later read finishes after every earlier job.
void drainDiskQueue()
{
    // A separate store is used so that the one under test gets no extra binding or signal. Its
    // push function is empty, as no filter is ever changed on it.
    FilterStore fence;
    QSignalSpy read(&fence, &FilterStore::changed);
    fence.hydrate({}, QStringLiteral("drain"), std::nullopt);
    // Only the fence's own signal is awaited. Since its read stands last in the queue, every job
    // queued before it is finished by then.
    QVERIFY(QTest::qWaitFor([&] { return !read.isEmpty(); }, kPatienceMs));
    // Answers posted to other stores may still lie in the event queue. They are delivered here, so
    // that a check for "nothing more happened" means something.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class TestFilterStore : public QObject
{
    Q_OBJECT

private:
    TemporaryDataRoot m_home;
    // Replaced before each test. A store from an earlier test keeps its own reference and cannot
    // add to the new log.
    std::shared_ptr<PushLog> m_log;

    // A store bound to kScope with an empty local file and no server filters.
    std::unique_ptr<FilterStore> boundStore(std::optional<Json> server = std::nullopt)
    {
        auto store = std::make_unique<FilterStore>();
        // The spy must exist before hydrate is called, or an early signal would be missed and the
        // wait would run to its end.
        QSignalSpy changed(store.get(), &FilterStore::changed);
        store->hydrate(pushInto(m_log), kScope, std::move(server));
        // The file may be read before hydrate returns: the count, not a wait for the signal.
        if (!QTest::qWaitFor([&] { return !changed.isEmpty(); }, kPatienceMs))
            QTest::qFail("hydrate did not finish", __FILE__, __LINE__);
        // Returned even when the wait failed, so callers can use the pointer without a null check.
        return store;
    }

    QString filePath() const { return FilterStore::localFilePath(kScope); }

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        qunsetenv("LOCALAPPDATA");
        QDir(m_home.path()).removeRecursively();
        // The removal above takes the folder itself as well as its content, so it has to be made
        // again.
        QDir().mkpath(m_home.path());
        m_log = std::make_shared<PushLog>();
        m_log->clock.start();
    }

    void scopeAndPath_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("sanitised");
        // Letters, digits, dots, hyphens and underscores stay as they are.
        QTest::newRow("plain") << QStringLiteral("cloud_ws-1.a_u9") << QStringLiteral("cloud_ws-1.a_u9");
        // Each slash becomes an underscore, so the dots are left as plain text in one file name
        // and cannot lead out of the folder.
        QTest::newRow("separators") << QStringLiteral("local_../../etc_x y") << QStringLiteral("local_.._.._etc_x_y");
        // Every replaced character gives its own underscore: the colon and the backslash after C
        // become two.
        QTest::newRow("backslash and colon") << QStringLiteral("cloud_C:\\w_1") << QStringLiteral("cloud_C__w_1");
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
        // The scope is known as soon as hydrate returns, whether or not the file has been read,
        // and it is the cleaned form.
        QCOMPARE(store.scope().value_or(QString()), sanitised);
    }

    void cleanup()
    {
        m_home.restore();
        // Cleared here instead of inside the tests, since a failed check returns early and would
        // leave the variable set for the next one.
        qunsetenv("LOCALAPPDATA");
        qunsetenv("XDG_DATA_HOME");
        // A write a test left queued must not land in the next test's folder.
        drainDiskQueue();
    }

    // Unset variables are given as null texts; "<xdg>" stands for the user's data home.
    void baseFolderFallbacks_data()
    {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("localAppData");
        QTest::addColumn<QString>("base");
        QTest::newRow("data home wins") << "/srv/nabru" << "/somewhere/local" << "/srv/nabru";
        // An empty variable counts as not set. Note that a fallback adds the folder Nabru, while
        // the explicit data home above is used as it stands.
        QTest::newRow("empty data home, local app data")
            << "" << "/somewhere/local" << "/somewhere/local/Nabru";
        QTest::newRow("local app data alone") << QString() << "/somewhere/local" << "/somewhere/local/Nabru";
        QTest::newRow("neither: the user's data home") << QString() << QString() << "<xdg>/Nabru";
        QTest::newRow("both empty: the user's data home") << "" << "" << "<xdg>/Nabru";
    }

    void baseFolderFallbacks()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, localAppData);
        QFETCH(QString, base);
        QTemporaryDir xdg;
        QVERIFY(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        for (const auto& [name, value] : {std::pair{"NABRU_DATA_HOME", dataHome}, std::pair{"LOCALAPPDATA", localAppData}}) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value.toUtf8());
        }
        base.replace(QStringLiteral("<xdg>"), xdg.path());
        QCOMPARE(FilterStore::localFilePath(QStringLiteral("s")), base + QStringLiteral("/work/filters-s.json"));
    }

    // The saved filters outlive a reboot: with neither variable they go to the user's data home,
    // not to the temporary folder.
    void filtersWithoutEitherVariableLandInTheDataHome()
    {
        QTemporaryDir xdg;
        QVERIFY(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        qunsetenv("NABRU_DATA_HOME");
        // The random name of the temporary folder goes into the scope, so a file left by an
        // earlier run cannot make the last check fail.
        const QString scope = QStringLiteral("local_xdg_") + QFileInfo(xdg.path()).fileName();
        const QString expected = xdg.path() + QStringLiteral("/Nabru/work/filters-") + FilterStore::sanitiseScope(scope)
                                 + QStringLiteral(".json");
        const QString temporary = QDir::tempPath() + QStringLiteral("/Nabru/work/filters-")
                                  + FilterStore::sanitiseScope(scope) + QStringLiteral(".json");
        QCOMPARE(FilterStore::localFilePath(scope), expected);

        FilterStore store;
        QSignalSpy changed(&store, &FilterStore::changed);
        store.hydrate(pushInto(m_log), scope, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kPatienceMs);
        await(store.set(QStringLiteral("k"), Json{{"q", "kept"}}));
        // A clear awaits its write, which comes after the set's.
        await(store.set(QStringLiteral("gone"), Json{{"q", "x"}}));
        await(store.clear(QStringLiteral("gone")));
        // The key that was set and then cleared is absent, and the earlier one is still there.
        QCOMPARE(QString::fromUtf8(fileText(expected)), QStringLiteral(R"({"k":{"q":"kept"}})"));
        QVERIFY(!QFile::exists(temporary));
    }

    void hydrateReadsTheLocalFile_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<Json>("expected");
        // Content that cannot be used gives an empty set of filters, never a failure: blank text,
        // broken JSON and a list at the top level are all treated like a missing file.
        QTest::newRow("no file") << QByteArray() << Json::object();
        QTest::newRow("blank") << QByteArray(" \n ") << Json::object();
        QTest::newRow("damaged") << QByteArray(R"({"orders_list":{"q":)") << Json::object();
        QTest::newRow("a list") << QByteArray(R"([{"q":"x"}])") << Json::object();
        // Entries are judged one by one. The number and the list are dropped and the rest
        // survives, including an object with nothing in it.
        QTest::newRow("mixed entries")
            << QByteArray(R"({"customers":{"stage":"Won","city":["Surat"]},"bad":3,"worse":[1],"sale_book":{}})")
            << Json::parse(R"({"customers":{"stage":"Won","city":["Surat"]},"sale_book":{}})");
    }

    void hydrateReadsTheLocalFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(Json, expected);
        if (!content.isEmpty()) writeText(filePath(), content);
        auto store = boundStore();
        QCOMPARE(dumped(store->all()), dumped(expected));
        // Reading the local file must not send it to the server.
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void serverFiltersReplaceAndRewrite()
    {
        writeText(filePath(), R"({"old":{"q":"gone"}})");
        // The text and the list are dropped just as they are from a file. The local entry "old"
        // does not come back, so server filters replace the local ones and are not merged with
        // them.
        const Json server = Json::parse(R"({"catalogue":{"search":"silk"},"broken":"text","list":[1]})");
        auto store = boundStore(server);
        const Json expected = Json::parse(R"({"catalogue":{"search":"silk"}})");
        QCOMPARE(dumped(store->all()), dumped(expected));
        // The signal may come before the file is written, so the content is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(fileText(filePath())), dumped(expected), kPatienceMs);
        // Nothing was pushed and nothing waits to be.
        QCOMPARE(store->pushDueIn(), -1);
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void latestBindingWins()
    {
        const QString scopeA = QStringLiteral("local_ws_A");
        const QString scopeB = QStringLiteral("local_ws_B");
        const QByteArray textA = R"({"customers":{"who":"A"}})";
        // A's read stays open until released, so B surely comes while it runs.
        HeldFile fileA(FilterStore::localFilePath(scopeA));
        QVERIFY(fileA.made());
        writeText(FilterStore::localFilePath(scopeB), R"({"customers":{"who":"B"}})");

        FilterStore store;
        QSignalSpy changed(&store, &FilterStore::changed);
        store.hydrate(pushInto(m_log), scopeA, std::nullopt);
        store.hydrate(pushInto(m_log), scopeB, std::nullopt);
        // No binding has answered yet. A's read blocks the shared worker, and B's waits in the
        // queue behind it.
        QCOMPARE(changed.size(), 0);
        QVERIFY(fileA.release(textA));
        QTRY_COMPARE_WITH_TIMEOUT(dumped(store.all()), QStringLiteral(R"({"customers":{"who":"B"}})"), kPatienceMs);
        drainDiskQueue();
        // Two reads were finished but only one signal came, so A's answer was dropped when it
        // arrived instead of being shown for a moment.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(dumped(store.all()), QStringLiteral(R"({"customers":{"who":"B"}})"));
        QCOMPARE(store.scope().value_or(QString()), scopeB);

        // An unbinding while a binding still reads leaves the store empty.
        store.hydrate(pushInto(m_log), scopeA, std::nullopt);
        store.clearMemory();
        // clearMemory gives the second signal by itself, straight away. The read released below
        // must not add a third.
        QCOMPARE(changed.size(), 2);
        QVERIFY(fileA.release(textA));
        drainDiskQueue();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(dumped(store.all()), QStringLiteral("{}"));
        QVERIFY(!store.scope());
    }

    void rebindingToAnotherUserDropsTheDelayedPush()
    {
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        // Leaves a push waiting with the first user's filters, which must never be sent under the
        // second user's binding.
        await(store->set(QStringLiteral("k"), Json{{"q", "for user 1"}}));
        QVERIFY(store->pushDueIn() > 0);
        QSignalSpy changed(store.get(), &FilterStore::changed);
        store->hydrate(pushInto(m_log), QStringLiteral("local_ws1_user2"), std::nullopt);
        // Gone as soon as hydrate returns, without waiting for the new file to be read.
        QCOMPARE(store->pushDueIn(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kPatienceMs);
        QCOMPARE(store->pushDueIn(), -1);
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }

    void setCleansValues()
    {
        auto store = boundStore();
        // Null, blank text, empty lists and false count as not chosen and are removed. Numbers
        // stay even when zero, and the blanks around "silk" are kept because blank text is tested
        // for, not trimmed.
        const Json given = Json::parse(R"({"search":"  silk ","none":null,"blank":"   ","empty":"","tags":[],
            "archived":false,"pinned":true,"page":0,"cities":["Surat"],"range":{"from":1},"zero":0.0})");
        await(store->set(QStringLiteral("catalogue"), given));
        QCOMPARE(dumped(store->get(QStringLiteral("catalogue"))),
                 QStringLiteral(R"({"search":"  silk ","pinned":true,"page":0,"cities":["Surat"],"range":{"from":1},"zero":0.0})"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(fileText(filePath())), dumped(store->all()), kPatienceMs);
    }

    void setOfNothingClearsTheKey()
    {
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        await(store->set(QStringLiteral("customers"), Json::parse(R"({"stage":"Won"})")));
        await(store->set(QStringLiteral("orders_list"), Json::parse(R"({"q":"x"})")));
        QSignalSpy changed(store.get(), &FilterStore::changed);
        // After cleaning nothing is left of this value, so the set acts as a clear of the key and
        // does not store an empty object.
        await(store->set(QStringLiteral("customers"), Json::parse(R"({"search":"  ","done":false,"tags":[]})")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(dumped(store->all()), QStringLiteral(R"({"orders_list":{"q":"x"}})"));
        // A clear pushes at once and its write is awaited.
        QCOMPARE(m_log->pushes.size(), size_t(1));
        QCOMPARE(dumped(m_log->pushes[0].filters), dumped(store->all()));
        QCOMPARE(QString::fromUtf8(fileText(filePath())), dumped(store->all()));
        // The delayed push of the earlier sets was cancelled by the clear.
        QCOMPARE(store->pushDueIn(), -1);
    }

    void equalValuesChangeNothing()
    {
        auto store = boundStore();
        QSignalSpy changed(store.get(), &FilterStore::changed);
        const Json first = Json::parse(R"({"a":"1","b":2})");
        await(store->set(QStringLiteral("k"), first));
        await(store->set(QStringLiteral("k"), Json::parse(R"({"a":"1","b":2,"c":null})")));
        // The null entry is removed before the comparison, so the second set equals the first and
        // gives no signal.
        QCOMPARE(changed.size(), 1);
        // The store's usual delay applies here, so the push does arrive during the test. Nothing
        // may be waiting after it.
        QTRY_COMPARE_WITH_TIMEOUT(m_log->pushes.size(), size_t(1), kPatienceMs);
        QCOMPARE(store->pushDueIn(), -1);

        // The same entries in another order are a change.
        await(store->set(QStringLiteral("k"), Json::parse(R"({"b":2,"a":"1"})")));
        QCOMPARE(changed.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->pushes.size(), size_t(2), kPatienceMs);
        QCOMPARE(dumped(m_log->pushes[1].filters), QStringLiteral(R"({"k":{"b":2,"a":"1"}})"));
    }

    // Sets with no turn of the event loop between them are a burst however busy the machine is.
    void burstOfSetsIsOnePush()
    {
        auto store = boundStore();
        QElapsedTimer sinceLast;
        for (int i = 0; i < 3; ++i) {
            // The returned tasks are dropped on purpose, because awaiting them would turn the
            // event loop. A QCoro task starts when it is called and goes on without its handle.
            store->set(QStringLiteral("key%1").arg(i), Json{{"n", i}});
            // Started again in each round, so the time is measured from the last set and not from
            // the first.
            sinceLast.start();
        }
        QCOMPARE(m_log->pushes.size(), size_t(0));
        QVERIFY(store->pushDueIn() >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_log->pushes.size(), size_t(1), kPatienceMs);
        // The push waits the full delay after the last set; a loaded machine only adds to it.
        QVERIFY2(sinceLast.elapsed() >= 290, qPrintable(QString::number(sinceLast.elapsed())));
        // The single push carries the state after all three sets, not just the last key.
        QCOMPARE(dumped(m_log->pushes[0].filters),
                 QStringLiteral(R"({"key0":{"n":0},"key1":{"n":1},"key2":{"n":2}})"));
        QCOMPARE(store->pushDueIn(), -1);
    }

    // Each set starts the delay afresh: a push waits for the pause after the last one.
    void eachSetRestartsTheDelay()
    {
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        await(store->set(QStringLiteral("key0"), Json{{"n", 0}}));
        const int first = store->pushDueIn();
        // Close to the full ten minutes: 600000 ms less one minute of slack for a busy machine.
        QVERIFY(first > kFarPushDelayMs - 60000);
        // Lets at least 200 ms go by, so that a restart can be told from a timer that simply ran
        // on. With 600000 at first, the rest is down to 599800 or less, and the next set must
        // raise it again.
        QTRY_VERIFY_WITH_TIMEOUT(store->pushDueIn() <= first - 200, kPatienceMs);
        const int before = store->pushDueIn();
        await(store->set(QStringLiteral("key1"), Json{{"n", 1}}));
        const int after = store->pushDueIn();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 after %2").arg(after).arg(before)));
        QCOMPARE(m_log->pushes.size(), size_t(0));

        // An equal set is no change and leaves the timer running as it was.
        await(store->set(QStringLiteral("key1"), Json{{"n", 1}}));
        // A restart here would put the remaining time back up, in general above the value read
        // just before.
        QVERIFY(store->pushDueIn() <= after);
        QVERIFY(store->pushDueIn() >= 0);
    }

    void clearOfAnEmptyKeySendsNothing()
    {
        auto store = boundStore();
        QSignalSpy changed(store.get(), &FilterStore::changed);
        await(store->clear(QStringLiteral("nothing_here")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(m_log->pushes.size(), size_t(0));
        QCOMPARE(store->pushDueIn(), -1);
        // While a write might still be queued, a missing file proves nothing, so the queue is
        // emptied first.
        drainDiskQueue();
        QVERIFY(!QFile::exists(filePath()));
    }

    void unboundStoreKeepsToMemory()
    {
        FilterStore store;
        QSignalSpy changed(&store, &FilterStore::changed);
        await(store.set(QStringLiteral("a"), Json{{"q", "x"}}));
        await(store.set(QStringLiteral("b"), Json{{"q", "y"}}));
        await(store.clear(QStringLiteral("a")));
        // Two sets and one clear, each signalling although no scope is bound: memory works without
        // a binding.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(dumped(store.all()), QStringLiteral(R"({"b":{"q":"y"}})"));
        QCOMPARE(store.pushDueIn(), -1);
        drainDiskQueue();
        // Neither a file nor the work folder was made. The fence used by the drain only reads, so
        // it leaves no trace either.
        QVERIFY(QDir(m_home.path()).isEmpty());

        // After an unbinding, too: the file of the former user stays as it was.
        auto bound = boundStore();
        bound->setPushDelay(kFarPushDelayMs);
        await(bound->set(QStringLiteral("a"), Json{{"q", "x"}}));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(filePath()), kPatienceMs);
        const QByteArray before = fileText(filePath());
        // Taken before the unbinding, so the later comparison does not depend on how many pushes
        // came during the setup.
        const size_t pushesBefore = m_log->pushes.size();
        bound->clearMemory();
        QVERIFY(!bound->scope());
        QCOMPARE(bound->pushDueIn(), -1);
        // The push timer and the file must both stay untouched now, as this value belongs to no
        // user.
        await(bound->set(QStringLiteral("c"), Json{{"q", "z"}}));
        await(bound->clear(QStringLiteral("c")));
        QCOMPARE(bound->pushDueIn(), -1);
        drainDiskQueue();
        // The former user's entry is still on disk: unbinding empties memory, not the file.
        QCOMPARE(fileText(filePath()), before);
        QCOMPARE(m_log->pushes.size(), pushesBefore);
    }

    void getReturnsACopy()
    {
        auto store = boundStore();
        // A missing key gives an empty object, so callers need no check before reading from it.
        QCOMPARE(dumped(store->get(QStringLiteral("missing"))), QStringLiteral("{}"));
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        Json copy = store->get(QStringLiteral("k"));
        // Changes an existing entry and adds a new one. Neither may show up in the store, which
        // would otherwise change without a signal, a push or a write.
        copy["q"] = "changed";
        copy["extra"] = 1;
        QCOMPARE(dumped(store->get(QStringLiteral("k"))), QStringLiteral(R"({"q":"x"})"));
    }

    void pushFailuresAreSwallowed()
    {
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        m_log->fail = true;
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        // The clear pushes at once and that push throws. The await helper would report an
        // exception, so its silence shows that the store caught it.
        await(store->clear(QStringLiteral("k")));
        // One attempt and no retry, with the delayed push of the set cancelled by the clear.
        QCOMPARE(m_log->pushes.size(), size_t(1));
        QCOMPARE(store->pushDueIn(), -1);
        // The key stays cleared in memory even though the server refused the change.
        QCOMPARE(dumped(store->all()), QStringLiteral("{}"));
    }

    void fileFailuresAreSwallowed()
    {
        // A plain file where the folder should be: every write fails.
        writeText(m_home.path() + QStringLiteral("/work"), "not a folder");
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        // The write awaited here cannot succeed, yet the clear ends normally and still sends its
        // push, so a broken disk does not keep filters from the server.
        await(store->clear(QStringLiteral("k")));
        QCOMPARE(m_log->pushes.size(), size_t(1));
    }

    void writesKeepTheirOrder()
    {
        auto store = boundStore();
        // Sixty writes are queued without waiting for any of them. If they could overtake one
        // another, an older number might end up in the file.
        for (int i = 1; i <= 60; ++i) store->set(QStringLiteral("k"), Json{{"n", i}});
        await(store->set(QStringLiteral("last"), Json{{"q", "x"}}));
        // The clear's awaited write is queued behind every earlier one.
        await(store->clear(QStringLiteral("last")));
        QCOMPARE(QString::fromUtf8(fileText(filePath())), QStringLiteral(R"({"k":{"n":60}})"));
        // No file with this suffix may be left beside the real one once the writes are done.
        QVERIFY(!QFile::exists(filePath() + QStringLiteral(".pending")));
    }

    void disposeCancelsThePendingPush()
    {
        auto store = boundStore();
        store->setPushDelay(kFarPushDelayMs);
        QSignalSpy changed(store.get(), &FilterStore::changed);
        await(store->set(QStringLiteral("k"), Json{{"q", "x"}}));
        QVERIFY(store->pushDueIn() >= 0);
        store->dispose();
        QCOMPARE(store->pushDueIn(), -1);
        QCOMPARE(m_log->pushes.size(), size_t(0));
        // The one signal belongs to the set, so dispose drops the push without announcing a
        // change.
        QCOMPARE(changed.size(), 1);
    }

    void storeMayGoWhileBusy()
    {
        // The read is still open when the store goes; its answer comes to nobody.
        HeldFile file(filePath());
        QVERIFY(file.made());
        auto store = std::make_unique<FilterStore>();
        store->hydrate(pushInto(m_log), kScope, std::nullopt);
        // A change on top of the open read, so the store goes with both a binding and a set
        // unfinished.
        store->set(QStringLiteral("a"), Json{{"q", "y"}});
        store.reset();
        // This succeeds only if a reader has the pipe open, which shows that the read goes on
        // without the store that asked for it.
        QVERIFY(file.release(R"({"k":{"q":"x"}})"));
        drainDiskQueue();
        // The delayed push of the set went with the store, and the late answer of the read caused
        // none.
        QCOMPARE(m_log->pushes.size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestFilterStore)
#include "test_filter_store.moc"
