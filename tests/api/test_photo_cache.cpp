// The photo byte cache and download gate against a scripted server.
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/open_requests.h"
#include "support/refused_port.h"
#include "support/scriptable_server.h"

#include <QtTest>

namespace {

// Runs the photo calls of a SalesApi against a ScriptableServer inside the same process and judges
// them by what the server saw: how many requests came, in which order and for which target. Tests
// that need downloads in flight use held answers, which stay open until released by request index;
// the others settle one call at a time. Each test function builds its own server and then an api
// on that server's origin, so no cached photo passes from one to the next. The online service
// address is static and shared, so it is put back before each run.
constexpr auto kDefaultOnline = "https://workspace.nabru.example/nabru";
// These texts are compared whole with the message an outcome carries, so a change of wording in
// the api must be repeated here.
constexpr auto kUnavailable = "Photo unavailable or changed. Review the selection again.";
constexpr auto kTooLarge = "Photo is too large.";
constexpr auto kHidden = "Photos are hidden by your workspace owner.";
constexpr auto kInterrupted = "The connection was interrupted. Please retry.";
constexpr auto kLocalDown = "The local sales service is unavailable. Use Retry to reconnect.";
// 2,097,152 bytes. The limit is inclusive: a photo of exactly this size must load, one byte more
// must fail. The eviction test also uses it as the size of its photos.
constexpr qsizetype kPhotoLimit = 2 * 1024 * 1024;

using Outcomes = std::vector<std::shared_ptr<TaskOutcome<QByteArray>>>;

// True for an empty list as well, so a caller must add its outcomes before waiting on this.
bool allDone(const Outcomes& outcomes)
{
    return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return outcome->done; });
}

// A photo whose bytes name it, padded to `size`.
QByteArray photoBytes(const QByteArray& name, qsizetype size = 64)
{
    QByteArray bytes = name;
    // A name longer than `size` is kept whole and gets no padding, because the max keeps the fill
    // count from going negative. A 39-byte target with the default size gets 25 dots.
    bytes.append(QByteArray(std::max<qsizetype>(0, size - name.size()), '.'));
    return bytes;
}

// Every request gets the photo named by its target.
ScriptableServer::Handler photoServer(bool held = false, qsizetype size = 64)
{
    // Captures by value, since the handler is called long after photoServer has returned.
    return [held, size](const ReceivedRequest& request) {
        ScriptedAnswer answer = ScriptedAnswer::bytes(photoBytes(request.target, size));
        answer.held = held;
        return answer;
    };
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH; column names and
// types must agree in both.
class TestPhotoCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void oneDownloadForManyAskers();
    void cacheKeys_data();
    void cacheKeys();
    void gate_data();
    void gate();
    void sizeLimit_data();
    void sizeLimit();
    void failures_data();
    void failures();
    void hiddenPhotos();
    void clearDuringDownload();
    void leastRecentlyUsedEviction();
    void idEncoding_data();
    void idEncoding();
};

// Qt Test calls this before each test function and each data row. Without it, the address that the
// online row of gate() sets would stay in force for the tests that follow.
void TestPhotoCache::init()
{
    SalesApi::setOnlineServiceAddress(QString::fromLatin1(kDefaultOnline));
}

void TestPhotoCache::oneDownloadForManyAskers()
{
    ScriptableServer server;
    server.setHandler(photoServer(true));
    SalesApi api(server.origin());
    Outcomes askers;
    // The answer is held, so none of the 20 calls can be served from a finished download; they
    // have to share the one in flight.
    for (int i = 0; i < 20; ++i) askers.push_back(track(api.photoVersion(QStringLiteral("a1"), QStringLiteral("3"))));
    QVERIFY(server.waitForRequests(1));
    QCOMPARE(openRequests(api), 1);
    server.release(0);
    // Every asker ends on that one answer; a second download would still be held.
    QVERIFY(spinUntil([&] { return allDone(askers); }));
    QCOMPARE(server.count(), 1);
    for (const auto& asker : askers) QCOMPARE(*asker->value, photoBytes("/api/catalogue/items/a1/photo?version=3"));
    // A failed shared download reaches every asker and leaves nothing behind.
    server.setHandler([](const ReceivedRequest&) {
        ScriptedAnswer answer = ScriptedAnswer::json(404, "{}");
        answer.held = true;
        return answer;
    });
    Outcomes failing;
    for (int i = 0; i < 5; ++i) failing.push_back(track(api.photoVersion(QStringLiteral("a2"), QStringLiteral("1"))));
    // The count runs over the whole life of the server: request 0 was the photo of a1, so the
    // shared failing download is request 1.
    QVERIFY(server.waitForRequests(2));
    server.release(1);
    QVERIFY(spinUntil([&] { return allDone(failing); }));
    for (const auto& asker : failing) QCOMPARE(asker->message(), QString::fromLatin1(kUnavailable));
    server.setHandler(photoServer());
    // Request 3 proves that the failure was not remembered: the same photo and version is asked
    // for again and now loads.
    QVERIFY(settle(api.photoVersion(QStringLiteral("a2"), QStringLiteral("1"))).ok());
    QCOMPARE(server.count(), 3);
}

void TestPhotoCache::cacheKeys_data()
{
    QTest::addColumn<QString>("first");  // kind:article:photo:version[:cookie]
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("newDownload");

    QTest::newRow("same photo, same version") << "item:a:p2:1" << "item:a:p2:1" << false;
    QTest::newRow("new version") << "version:a::1" << "version:a::2" << true;
    QTest::newRow("other photo") << "item:a:p2:1" << "item:a:p3:1" << true;
    QTest::newRow("other article") << "version:a::1" << "version:b::1" << true;
    QTest::newRow("primary item photo is the article photo") << "item:a:primary:1" << "version:a::1" << false;
    QTest::newRow("empty photo id is primary") << "item:a::1" << "version:a::1" << false;
    QTest::newRow("sharing photo shares the key") << "share:a:p2:1" << "item:a:p2:1" << false;
    QTest::newRow("primary sharing photo") << "share:a:primary:1" << "version:a::1" << false;
    QTest::newRow("another session") << "version:a::1" << "version:a::1:nabru_session=other" << true;
}

// Fetches `first`, then `second`, and reads from the request count whether both had the same cache
// key. Both must succeed, so an unchanged count means a cache hit and not a failed call.
void TestPhotoCache::cacheKeys()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, newDownload);

    ScriptableServer server;
    server.setHandler(photoServer());
    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=s"));
    const auto fetch = [&api](const QString& request) {
        const QStringList part = request.split(':');
        // Joining the rest with ':' restores a cookie that itself contains colons. The cookie is
        // set again on the repeated fetch below, and setting the same value must not cost the
        // cached photo.
        if (part.size() > 4) api.setSessionCookie(part.mid(4).join(':'));
        if (part[0] == "item") return settle(api.itemPhoto(part[1], part[2], part[3]));
        // sharePhoto takes the version before the photo id, the other way round from itemPhoto,
        // hence part[3] before part[2].
        if (part[0] == "share") return settle(api.sharePhoto(part[1], part[3], part[2]));
        return settle(api.photoVersion(part[1], part[3]));
    };
    const auto one = fetch(first);
    QVERIFY(one.ok());
    const auto two = fetch(second);
    QVERIFY(two.ok());
    QCOMPARE(server.count(), newDownload ? 2 : 1);
    QVERIFY(!one.value->isEmpty());
    // The bytes name the target they were served for. In the sharing rows the two calls have
    // different targets, so equal bytes show that the second call got the first one's cached
    // photo.
    if (!newDownload) QCOMPARE(*two.value, *one.value);
    // A cache hit leaves the cached bytes in place.
    QCOMPARE(*fetch(second).value, *two.value);
    QCOMPARE(server.count(), newDownload ? 2 : 1);
}

void TestPhotoCache::gate_data()
{
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<int>("limit");

    QTest::newRow("online") << true << 6;
    QTest::newRow("local") << false << 4;
}

// Starts three downloads more than the gate admits, then ends them one by one and checks that each
// end lets exactly one waiting download through.
void TestPhotoCache::gate()
{
    QFETCH(bool, isOnline);
    QFETCH(int, limit);

    ScriptableServer server;
    server.setHandler(photoServer(true));
    // The address has to be set before the api is built on the same origin, so that the api counts
    // as online and gets the limit of 6 instead of 4.
    if (isOnline) SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    SalesApi api(isOnline ? server.onlineOrigin() : server.origin());
    const QString prefix = isOnline ? QStringLiteral("/nabru/api") : QStringLiteral("/api");

    Outcomes downloads;
    for (int i = 0; i < limit + 3; ++i) downloads.push_back(track(api.imageBytes(QStringLiteral("/img/%1").arg(i))));
    QVERIFY(server.waitForRequests(limit));
    // All `limit + 3` calls have been made, yet the three surplus ones must not have reached the
    // server.
    QCOMPARE(openRequests(api), limit);
    QCOMPARE(server.count(), limit);

    // Places are handed on in arrival order, whichever download ends.
    const QList<int> releases{limit - 1, 0, 2};
    for (int step = 0; step < releases.size(); ++step) {
        server.release(releases[step]);
        QVERIFY(server.waitForRequests(limit + step + 1));
        QCOMPARE(server.last().target, (prefix + QStringLiteral("/img/%1").arg(limit + step)).toUtf8());
        QCOMPARE(openRequests(api), limit);
        QCOMPARE(server.count(), limit + step + 1);
    }
    // A failure frees its place too.
    server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(500, "{}"); });
    // Goes over all indices, including the three released above, so release() has to accept an
    // index a second time.
    for (int i = 0; i < server.count(); ++i) server.release(i);
    QVERIFY(spinUntil([&] { return allDone(downloads); }));
    Outcomes after;
    for (int i = 0; i < limit; ++i) after.push_back(track(api.imageBytes(QStringLiteral("/again/%1").arg(i))));
    // The first round made limit + 3 requests and this one adds `limit`: 15 in total online, 11
    // locally.
    QVERIFY(server.waitForRequests(2 * limit + 3));
    QVERIFY(spinUntil([&] { return allDone(after); }));
}

void TestPhotoCache::sizeLimit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("message");

    QTest::newRow("exactly 2 MiB") << kPhotoLimit << false << "";
    QTest::newRow("one byte more") << kPhotoLimit + 1 << false << kTooLarge;
    QTest::newRow("exactly 2 MiB, streamed") << kPhotoLimit << true << "";
    // 16 MiB in 64 chunks, far past the limit.
    QTest::newRow("streamed past the limit") << 8 * kPhotoLimit << true << kTooLarge;
}

void TestPhotoCache::sizeLimit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, chunked);
    QFETCH(QString, message);

    ScriptableServer server;
    ScriptedAnswer answer = ScriptedAnswer::bytes({});
    const QByteArray bytes(size, 'x');
    if (chunked) {
        // Pieces of 256 KiB, so a photo of exactly 2 MiB arrives in 8 chunks.
        for (qsizetype at = 0; at < size; at += 256 * 1024) answer.chunks.append(bytes.mid(at, 256 * 1024));
    } else {
        answer.body = bytes;
    }
    server.queue(answer);
    SalesApi api(server.origin());
    const auto outcome = settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(), message);
    if (message.isEmpty()) {
        QCOMPARE(outcome.value->size(), size);
    } else {
        // Status 0 tells the size refusal apart from an error status sent by the server.
        QCOMPARE(outcome.status(), 0);
    }
    // The download has ended: no retry is on its way.
    QCOMPARE(openRequests(api), 0);
    QCOMPARE(server.count(), 1);
}

// Most rows queue a 200 behind the answers they expect to use up. One attempt too many would then
// succeed and show in both the message and the count.
void TestPhotoCache::failures_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("message");  // empty: success

    QTest::newRow("404 at once") << QStringList{"404", "200"} << false << 1 << kUnavailable;
    QTest::newRow("500 at once") << QStringList{"500", "200"} << false << 1 << kUnavailable;
    QTest::newRow("redirect refused") << QStringList{"302", "200"} << false << 1 << kUnavailable;
    QTest::newRow("closed, closed, 200") << QStringList{"close", "close", "200"} << false << 3 << "";
    QTest::newRow("closed three times") << QStringList{"close", "close", "close", "200"} << false << 3
                                        << kInterrupted;
    QTest::newRow("cut short, then 200") << QStringList{"cut", "200"} << false << 2 << "";
    // The api is pointed at the refusing port, so the scripted server must see 0 requests.
    QTest::newRow("refused") << QStringList{} << true << 0 << kLocalDown;
}

void TestPhotoCache::failures()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, refused);
    QFETCH(int, attempts);
    QFETCH(QString, message);

    ScriptableServer server;
    for (const QString& name : answers) {
        ScriptedAnswer answer = ScriptedAnswer::bytes(photoBytes("photo"));
        if (name == "close") answer = ScriptedAnswer::closed();
        // Sends 10 of the 64 bytes and then breaks off. Such a partial body must count as an
        // interruption and be retried, not be returned as a photo.
        if (name == "cut") answer.cutAfter = 10;
        if (name.startsWith('3') || name.startsWith('4') || name.startsWith('5')) {
            answer = ScriptedAnswer::text(name.toInt(), "text/html", "<p>no</p>");
            // Gives the 302 row somewhere to go. Following it would make a second request, while
            // the row allows one.
            answer.header("Location", "/api/elsewhere");
        }
        server.queue(answer);
    }
    const RefusedPort nobody;
    SalesApi api(refused ? nobody.origin() : server.origin());
    const auto outcome = settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1")));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(), message);
    if (message.isEmpty()) QCOMPARE(*outcome.value, photoBytes("photo"));
    // Retries run inside the download: once it has ended no further attempt can come.
    QCOMPARE(openRequests(api), 0);
    QCOMPARE(server.count(), attempts);
    if (attempts == 3) {
        // The 250 and 600 ms waits. A coarse timer may fire up to 5 % early and the gap is
        // counted in whole milliseconds; a loaded machine only adds.
        const auto waited = [&](int attempt, int ms) {
            const auto gap = server.gapBefore(attempt);
            // Whole-number arithmetic: 250 ms gives a lower bound of 237 - 1 = 236, and 600 ms
            // gives 570 - 1 = 569. The upper bound leaves 10 seconds of slack.
            return gap >= ms * 95 / 100 - 1 && gap < ms + 10000;
        };
        QVERIFY2(waited(1, 250), qPrintable(QString::number(server.gapBefore(1))));
        QVERIFY2(waited(2, 600), qPrintable(QString::number(server.gapBefore(2))));
    }
}

void TestPhotoCache::hiddenPhotos()
{
    ScriptableServer server;
    // The record grants catalogue.view and says nothing about photos, which is enough for them to
    // be hidden once it has been read.
    QByteArray access = R"({"permissions":{"catalogue.view":true}})";
    server.setHandler([&access](const ReceivedRequest& request) {
        if (request.target == "/api/access") return ScriptedAnswer::json(200, access);
        return ScriptedAnswer::bytes("photo");
    });
    SalesApi api(server.origin());
    // Before any access record, photos load.
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).ok());
    QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    const int before = server.count();
    // Functions instead of tasks, so each call starts when the loop reaches it. The first one asks
    // for the photo already loaded above: a cached copy must be refused too.
    const QList<std::function<QCoro::Task<QByteArray>()>> asks{
        [&] { return api.photoVersion(QStringLiteral("a"), QStringLiteral("1")); },
        [&] { return api.itemPhoto(QStringLiteral("a"), QStringLiteral("p2"), QStringLiteral("1")); },
        [&] { return api.sharePhoto(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("primary")); },
    };
    for (const auto& ask : asks) {
        const auto outcome = settle(ask());
        QCOMPARE(outcome.message(), QString::fromLatin1(kHidden));
        QCOMPARE(outcome.status(), 403);
    }
    // The 403 is produced by the api itself, since none of the three calls reached the server.
    QCOMPARE(server.count(), before);
}

void TestPhotoCache::clearDuringDownload()
{
    ScriptableServer server;
    server.setHandler(photoServer(true));
    SalesApi api(server.origin());
    const auto ask = [&api] { return track(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))); };

    auto old = ask();
    QVERIFY(server.waitForRequests(1));
    api.clearSession();  // sign-out while the photo is on its way
    auto fresh = ask();   // a new download of the same key after the clear
    QVERIFY(server.waitForRequests(2));
    server.release(0);
    QVERIFY(spinUntil([&] { return old->done; }));
    QVERIFY(old->ok());  // the caller still gets its bytes

    // The old download neither filled the cache nor dropped the new one's entry.
    auto joining = ask();
    // One open request for two waiting callers: `joining` shares the download of `fresh`. Had the
    // old download removed the new entry on ending, a third request would be open here.
    QCOMPARE(openRequests(api), 1);
    QCOMPARE(server.count(), 2);
    server.release(1);
    QVERIFY(spinUntil([&] { return fresh->done && joining->done; }));
    QVERIFY(fresh->ok() && joining->ok());
    // The handler still holds its answers, so this call can finish only from the cache.
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).ok());
    QCOMPARE(server.count(), 2);

    // clearPhotos alone does the same.
    auto late = track(api.photoVersion(QStringLiteral("b"), QStringLiteral("1")));
    QVERIFY(server.waitForRequests(3));
    api.clearPhotos();
    server.release(2);
    QVERIFY(spinUntil([&] { return late->done; }));
    QVERIFY(late->ok());
    auto again = track(api.photoVersion(QStringLiteral("b"), QStringLiteral("1")));
    // A fourth request shows that the bytes of `late`, which arrived after the clear, were not
    // cached.
    QVERIFY(server.waitForRequests(4));
    server.release(3);
    QVERIFY(spinUntil([&] { return again->done; }));
}

void TestPhotoCache::leastRecentlyUsedEviction()
{
    ScriptableServer server;
    server.setHandler(photoServer(false, kPhotoLimit));
    SalesApi api(server.origin());
    const auto fetch = [&api](int article) {
        return settle(api.photoVersion(QString::number(article), QStringLiteral("1"))).ok();
    };
    // 32 photos of 2 MiB fill the 64 MiB budget exactly.
    for (int article = 0; article < 32; ++article) QVERIFY(fetch(article));
    QVERIFY(fetch(0));  // now the most recently used
    QCOMPARE(server.count(), 32);

    QVERIFY(fetch(32));  // evicts article 1, the least recently used
    QCOMPARE(server.count(), 33);
    // Photos 0 and 2 are checked before 1 because the order matters. Fetching 1 again needs room
    // and evicts the oldest entry, which would be 2 if it had not just been used.
    QVERIFY(fetch(0));
    QVERIFY(fetch(2));
    QCOMPARE(server.count(), 33);
    QVERIFY(fetch(1));
    QCOMPARE(server.count(), 34);
    QCOMPARE(server.last().target, QByteArray("/api/catalogue/items/1/photo?version=1"));
}

void TestPhotoCache::idEncoding_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("plain") << "item" << "a1" << "p2" << "7" << QByteArray("/api/catalogue/items/a1/photos/p2?version=7");
    QTest::newRow("slash in article id") << "version" << "a/b" << "" << "1"
                                         << QByteArray("/api/catalogue/items/a%2Fb/photo?version=1");
    QTest::newRow("query characters") << "item" << "a?b" << "p#1" << "v&x=1+2"
                                      << QByteArray("/api/catalogue/items/a%3Fb/photos/p%231?version=v%26x%3D1%2B2");
    QTest::newRow("spaces and percent") << "item" << "a b" << "p%41" << "1 2"
                                        << QByteArray("/api/catalogue/items/a%20b/photos/p%2541?version=1%202");
    QTest::newRow("dots inside an id") << "item" << "a..b" << ".p" << "1"
                                       << QByteArray("/api/catalogue/items/a..b/photos/.p?version=1");
    // An empty target marks a row where the call must fail without a request. An id that is
    // exactly ".." is refused, while the row above shows that dots within a longer id pass
    // unchanged.
    QTest::newRow("parent folder id") << "version" << ".." << "" << "1" << QByteArray();
    QTest::newRow("parent folder photo id") << "item" << "a" << ".." << "1" << QByteArray();
    QTest::newRow("parent folder sharing photo id") << "share" << "a" << ".." << "1" << QByteArray();
    QTest::newRow("sharing photo") << "share" << "x/y" << "p/q" << "3"
                                   << QByteArray("/api/catalogue/sharing/photos/x%2Fy/p%2Fq?version=3");
    QTest::newRow("primary sharing photo") << "share" << "x/y" << "primary" << "3"
                                           << QByteArray("/api/catalogue/sharing/photos/x%2Fy?version=3");
    QTest::newRow("unicode") << "version" << "साड़ी" << "" << "₹"
                             << QByteArray("/api/catalogue/items/%E0%A4%B8%E0%A4%BE%E0%A4%A1%E0%A4%BC%E0%A5%80/photo?version=%E2%82%B9");
}

// Compares the raw request target, so it sees the escaping as sent: "p%41" must go out as
// "p%2541", or the server would read it as "pA".
void TestPhotoCache::idEncoding()
{
    QFETCH(QString, kind);
    QFETCH(QString, article);
    QFETCH(QString, photo);
    QFETCH(QString, version);
    QFETCH(QByteArray, target);

    ScriptableServer server;
    server.setHandler(photoServer());
    SalesApi api(server.origin());
    const auto outcome = kind == "item"    ? settle(api.itemPhoto(article, photo, version))
                         : kind == "share" ? settle(api.sharePhoto(article, version, photo))
                                           : settle(api.photoVersion(article, version));
    if (target.isEmpty()) {
        QCOMPARE(outcome.message(), QString::fromLatin1(kUnavailable));
        QCOMPARE(server.count(), 0);
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
    QCOMPARE(server.last().target, target);
    QCOMPARE(server.last().method, QByteArray("GET"));
    // A GET without a body should not announce a content type.
    QVERIFY(!server.last().hasHeader("content-type"));
}

// Supplies main(). The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file and not in a header.
QTEST_MAIN(TestPhotoCache)
#include "test_photo_cache.moc"
