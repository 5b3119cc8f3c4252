// Session state of the client: online-save bookkeeping, the permission test,
// bootstrap and logout side effects, the runtime cache, hand-over and close.
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/open_requests.h"
#include "support/scriptable_server.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The online address belongs to the SalesApi class, not to one client, so init() puts this value
// back before each test. Tests that need an online client replace it with the address of their own
// ScriptableServer.
constexpr auto kDefaultOnline = "https://workspace.nabru.example/nabru";
// The messages below are compared word for word with what the client reports, so a change of
// wording in the client has to be repeated here.
constexpr auto kNotSaved = "This change has not been saved online. Choose Save online to confirm it.";
constexpr auto kSignInFirst = "Sign in to the online workspace first.";
constexpr auto kUnreadable = "The sales service returned an unreadable response.";

// Answers by path (query ignored); every other path gets 404.
ScriptableServer::Handler routes(QHash<QByteArray, QByteArray> answers)
{
    // The table is captured by value, so the handler stays usable after the caller's temporary
    // hash is gone. Cutting the target at the first '?' lets "/api/bootstrap?mode=entry" match an
    // entry for "/api/bootstrap".
    return [answers](const ReceivedRequest& request) {
        const QByteArray path = request.target.split('?').first();
        const auto it = answers.find(path);
        return it == answers.end() ? ScriptedAnswer::json(404, R"({"error":"Missing"})")
                                   : ScriptedAnswer::json(200, *it);
    };
}

// Unpacks the recorded onlineStatus signals in the order of emission, so a test compares the whole
// sequence and notices a repeated or extra signal, which a look at the final state would miss.
QList<OnlineSaveState> published(const QSignalSpy& spy)
{
    QList<OnlineSaveState> states;
    for (const QList<QVariant>& signal : spy) states.append(signal.at(0).value<OnlineSaveState>());
    return states;
}

// The parameter is copied into the coroutine frame. The callback in onlineSaves() therefore just
// calls this function and is no coroutine itself, so the task does not depend on the captures of a
// lambda that may be gone when it resumes.
QCoro::Task<bool> answerWith(bool answer)
{
    co_return answer;
}

}  // namespace

// Qt Test runs the private slots in the order of declaration and pairs each name_data() with
// name(), which then runs once for every row. Renaming one of a pair without the other leaves the
// test without its rows.
class TestSalesApiSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void onlineSaves_data();
    void onlineSaves();
    void savesInFlight_data();
    void savesInFlight();
    void savingRequest_data();
    void savingRequest();
    void can_data();
    void can();
    void adoptOnlineSession_data();
    void adoptOnlineSession();
    void clearSession();
    void closeEndsEverything();
    void bootstrapPhotoRule_data();
    void bootstrapPhotoRule();
    void bootstrapFilters();
    void bootstrapRequest();
    void logoutSideEffects();
    void quarnRuntime();

private:
    // Constructed with the test object, so the data root is in place before initTestCase() runs
    // and lasts until the last test has finished.
    TemporaryDataRoot m_home;
};

void TestSalesApiSession::initTestCase()
{
    // The state travels through QSignalSpy as a QVariant, which is why the type is registered
    // before any test creates a spy. If either step here fails, Qt Test skips the remaining test
    // functions.
    qRegisterMetaType<OnlineSaveState>();
    QVERIFY(m_home.isValid());
}

void TestSalesApiSession::init()
{
    // Runs before every test function and also before every data row. Without it, the address of a
    // server from an earlier row would still count as the online service.
    SalesApi::setOnlineServiceAddress(QString::fromLatin1(kDefaultOnline));
}

void TestSalesApiSession::onlineSaves_data()
{
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("confirmation");  // "none", "false" or "true"
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("answerStatus");
    // "sent" tells whether the request reaches the server at all. "states" lists the signals
    // published during the call; an empty list also means that the client's state is the same as
    // before.
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QList<OnlineSaveState>>("states");
    QTest::addColumn<QString>("message");

    using S = OnlineSaveState;
    QTest::newRow("saved") << true << true << "none" << "/catalogue/items" << 200 << true
                           << QList<S>{S::saving, S::saved} << "";
    // An HTTP error ends in failed, and the error text from the answer body becomes the message of
    // the outcome.
    QTest::newRow("failed") << true << true << "none" << "/catalogue/items" << 409 << true
                            << QList<S>{S::saving, S::failed} << "Busy";
    // With automatic saving off, a successful save returns to manual instead of saved, because the
    // next change needs a confirmation again.
    QTest::newRow("manual, confirmed") << true << false << "true" << "/catalogue/items" << 200 << true
                                       << QList<S>{S::saving, S::manual} << "";
    QTest::newRow("manual, refused") << true << false << "false" << "/catalogue/items" << 200 << false << QList<S>{}
                                     << kNotSaved;
    // A missing callback counts as a refusal: the request is not sent, and the caller gets the
    // same message as after a "no".
    QTest::newRow("manual, no callback") << true << false << "none" << "/catalogue/items" << 200 << false
                                         << QList<S>{} << kNotSaved;
    // Browsing is a POST that changes nothing, so it passes without confirmation and without
    // touching the save state, even in manual mode.
    QTest::newRow("manual, reading request") << true << false << "none" << "/catalogue/browse" << 200 << true
                                             << QList<S>{} << "";
    // Automatic saving is off here as well, yet the POST goes out unasked: the confirmation
    // applies to a client on the online address, not to a local one.
    QTest::newRow("local client") << false << false << "none" << "/catalogue/items" << 200 << true << QList<S>{}
                                  << "";
}

void TestSalesApiSession::onlineSaves()
{
    QFETCH(bool, isOnline);
    QFETCH(bool, automatic);
    QFETCH(QString, confirmation);
    QFETCH(QString, path);
    QFETCH(int, answerStatus);
    QFETCH(bool, sent);
    QFETCH(QList<OnlineSaveState>, states);
    QFETCH(QString, message);

    ScriptableServer server;
    server.queue(ScriptedAnswer::json(answerStatus, answerStatus == 200 ? "{}" : R"({"error":"Busy"})"));
    // The same server plays both parts. A client counts as online because its address equals the
    // one set here; in the local row the default from init() stays, so the address does not match.
    if (isOnline) SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    SalesApi api(isOnline ? server.onlineOrigin() : server.origin());
    api.setAutomaticSaving(automatic);
    // Read after setAutomaticSaving(), which can itself change the state. The spy below is also
    // created after it, so that just the signals of the call are counted.
    const OnlineSaveState before = api.onlineState();
    QStringList asked;
    if (confirmation != "none") {
        const bool answer = confirmation == "true";
        api.confirmOnlineSave = [&asked, answer](QString askedPath) {
            asked.append(askedPath);
            return answerWith(answer);
        };
    }
    QSignalSpy spy(&api, &SalesApi::onlineStatus);

    const auto outcome = settle(api.call(path, QStringLiteral("POST"), Json::object()));
    QVERIFY(outcome.done);
    QCOMPARE(outcome.message(), message);
    // In the refused rows the queued answer is left over, and the count of 0 proves that the
    // client stopped before the network.
    QCOMPARE(server.count(), sent ? 1 : 0);
    QCOMPARE(published(spy), states);
    // Ties the signals to the getter: the state must equal the last one published, or be unchanged
    // when none was. For "manual, confirmed" the last of {saving, manual} is manual.
    QCOMPARE(api.onlineState(), states.isEmpty() ? before : states.last());
    QCOMPARE(api.pendingOnlineSaves(), 0);
    // The callback is asked exactly once and receives the path as the caller gave it, without the
    // "/api" prefix that the server sees.
    if (confirmation != "none") QCOMPARE(asked, QStringList{path});
}

void TestSalesApiSession::savesInFlight_data()
{
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<QList<OnlineSaveState>>("afterFirst");

    // One save is still open after the first success, so saving is published again rather than
    // saved.
    QTest::newRow("first succeeds") << 200 << QList<OnlineSaveState>{OnlineSaveState::saving};
    // A failure is published at once, even though the second save is still on its way.
    QTest::newRow("first fails") << 500 << QList<OnlineSaveState>{OnlineSaveState::failed};
}

void TestSalesApiSession::savesInFlight()
{
    QFETCH(int, firstStatus);
    QFETCH(QList<OnlineSaveState>, afterFirst);

    ScriptableServer server;
    ScriptedAnswer first = ScriptedAnswer::json(firstStatus, firstStatus == 200 ? "{}" : R"({"error":"No"})");
    ScriptedAnswer second = ScriptedAnswer::json(200, "{}");
    // Both answers are held back so that two saves are open together, and the test decides which
    // one ends first.
    first.held = second.held = true;
    server.queue(first);
    server.queue(second);
    SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    SalesApi api(server.onlineOrigin());

    auto one = track(api.call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object()));
    // Waiting for the first request before starting the second fixes their order on the server, so
    // that release(0) below belongs to "one" and its status is firstStatus.
    QVERIFY(server.waitForRequests(1));
    auto two = track(api.call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object()));
    QVERIFY(server.waitForRequests(2));
    QCOMPARE(api.pendingOnlineSaves(), 2);
    QCOMPARE(api.onlineState(), OnlineSaveState::saving);

    // Attached after both saves have started, so their own saving signals are not in the list and
    // the spy shows just the effect of the first answer.
    QSignalSpy spy(&api, &SalesApi::onlineStatus);
    server.release(0);
    QVERIFY(spinUntil([&] { return one->done; }));
    QCOMPARE(published(spy), afterFirst);
    QCOMPARE(api.pendingOnlineSaves(), 1);

    server.release(1);
    QVERIFY(spinUntil([&] { return two->done; }));
    // Holds in the failing row too: the last save to finish decides the state, and an earlier
    // failure does not stick.
    QCOMPARE(api.onlineState(), OnlineSaveState::saved);
    QCOMPARE(api.pendingOnlineSaves(), 0);
}

// The rows pin down which requests count as a save. Whatever is not listed as an exception does,
// so a new reading POST asks for confirmation in manual mode until it gets an exemption.
void TestSalesApiSession::savingRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("saves");

    QTest::newRow("POST item") << "/catalogue/items" << "POST" << true;
    QTest::newRow("PUT lead") << "/leads/7" << "PUT" << true;
    QTest::newRow("DELETE") << "/catalogue/audiences/3" << "DELETE" << true;
    QTest::newRow("GET") << "/catalogue/items" << "GET" << false;
    QTest::newRow("HEAD") << "/catalogue/items" << "HEAD" << false;
    // Methods are compared exactly. "get" does not equal "GET", so it is treated as a writing
    // request.
    QTest::newRow("lower-case get is a method of its own") << "/catalogue/items" << "get" << true;
    QTest::newRow("sign-in") << "/auth/login" << "POST" << false;
    QTest::newRow("preferences") << "/user-preferences/filters" << "PUT" << false;
    QTest::newRow("logout") << "/logout" << "POST" << false;
    QTest::newRow("browse") << "/catalogue/browse" << "POST" << false;
    QTest::newRow("directory browse") << "/customer-directory/browse" << "POST" << false;
    // The whole path string is compared, query included. "/catalogue/browse" is exempt, but with
    // "?page=1" added it no longer matches and counts as a save.
    QTest::newRow("browse with query saves") << "/catalogue/browse?page=1" << "POST" << true;
    QTest::newRow("pack peek") << "/quarn/packs/peek" << "POST" << false;
    QTest::newRow("order articles") << "/order-forms/articles" << "POST" << false;
    QTest::newRow("barcode generation") << "/catalogue/barcodes/auto-generate" << "POST" << false;
    QTest::newRow("transfer preview") << "/workspace-transfer/preview" << "POST" << false;
    QTest::newRow("transfer page") << "/workspace-transfer/page" << "POST" << false;
    // Preview and page merely read, while batch counts as a save, so the exemption cannot be
    // widened to everything below "/workspace-transfer/".
    QTest::newRow("transfer batch") << "/workspace-transfer/batch" << "POST" << true;
    QTest::newRow("call review catalogue") << "/call-reviews/abc/catalogue" << "POST" << false;
    // The exemption covers one path segment between "/call-reviews/" and "/catalogue": "abc" fits,
    // "a/b" does not.
    QTest::newRow("call review nested catalogue") << "/call-reviews/a/b/catalogue" << "POST" << true;
    QTest::newRow("preview suffix") << "/catalogue/sharing/preview" << "POST" << false;
    QTest::newRow("quantity preview") << "/catalogue/items/9/quantity-preview" << "POST" << false;
    // Differs from the row above in the last word alone: the preview is exempt, the confirmation
    // of the same quantity is a save.
    QTest::newRow("quantity confirm") << "/catalogue/items/9/quantity-confirm" << "POST" << true;
    QTest::newRow("sender preview") << "/whatsapp/sender-preview" << "POST" << false;
    QTest::newRow("case matters") << "/Catalogue/Browse" << "POST" << true;
}

void TestSalesApiSession::savingRequest()
{
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(bool, saves);
    QCOMPARE(SalesApi::savingRequest(path, method), saves);
}

// Wherever an access record exists, the fallback is set to the opposite of the expected answer. A
// result that came from the fallback instead of the record would therefore fail the row.
void TestSalesApiSession::can_data()
{
    QTest::addColumn<QByteArray>("access");  // empty: no access record
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("answer");

    const QByteArray approve = R"({"permissions":{"catalogue.approve":true}})";
    // The fallback decides just as long as no record has been loaded, so the answer equals the
    // fallback in these two rows.
    QTest::newRow("no record, default") << QByteArray() << "crm.view" << true << true;
    QTest::newRow("no record, fallback false") << QByteArray() << "crm.view" << false << false;
    QTest::newRow("granted") << QByteArray(R"({"permissions":{"crm.view":true}})") << "crm.view" << false << true;
    QTest::newRow("refused") << QByteArray(R"({"permissions":{"crm.view":false}})") << "crm.view" << true << false;
    // Permission values must be the JSON boolean true; the number 1 grants nothing.
    QTest::newRow("truthy is not true") << QByteArray(R"({"permissions":{"crm.view":1}})") << "crm.view" << true
                                        << false;
    QTest::newRow("missing key") << approve << "crm.view" << true << false;
    // The role has no say here: even an owner is refused a key that is absent from the
    // permissions.
    QTest::newRow("empty permissions") << QByteArray(R"({"role":"owner","permissions":{}})") << "crm.view" << true
                                       << false;
    // A key that is absent from the record can take its answer from a base key. Here
    // "catalogue.share_export" is missing, "catalogue.approve" is true, so the answer is true.
    QTest::newRow("derived share export") << approve << "catalogue.share_export" << false << true;
    QTest::newRow("derived share manual") << approve << "catalogue.share_manual" << false << true;
    // The base key is consulted when the derived one is absent. An explicit false for the derived
    // key wins over a base that is true.
    QTest::newRow("own key beats base") << QByteArray(R"({"permissions":{"catalogue.approve":true,"catalogue.share_export":false}})")
                                        << "catalogue.share_export" << true << false;
    QTest::newRow("derived notes view") << QByteArray(R"({"permissions":{"catalogue.view":true}})")
                                        << "catalogue.notes.view" << false << true;
    QTest::newRow("derived contact person") << QByteArray(R"({"permissions":{"crm.view":true}})")
                                            << "crm.contact_person" << false << true;
    QTest::newRow("derived company customers") << QByteArray(R"({"permissions":{"crm.view":true}})")
                                               << "crm.view_company_customers" << false << true;
    QTest::newRow("derived call review link") << QByteArray(R"({"permissions":{"ai.call_review":true}})")
                                              << "ai.call_review.link" << false << true;
    QTest::newRow("derived call review upload, base false")
        << QByteArray(R"({"permissions":{"ai.call_review":false}})") << "ai.call_review.upload" << true << false;
    // Derivation runs from base to derived key. Holding the export permission does not grant
    // approval.
    QTest::newRow("no derivation the other way") << QByteArray(R"({"permissions":{"catalogue.share_export":true}})")
                                                 << "catalogue.approve" << true << false;
}

void TestSalesApiSession::can()
{
    QFETCH(QByteArray, access);
    QFETCH(QString, key);
    QFETCH(bool, fallback);
    QFETCH(bool, answer);

    ScriptableServer server;
    server.setHandler(routes({{"/api/access", access}}));
    SalesApi api(server.origin());
    // A successful call to "/access" stores its answer as the client's access record, and can()
    // reads from that. Skipping the call leaves the client without a record, which the first two
    // rows need.
    if (!access.isEmpty()) QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    QCOMPARE(api.can(key, fallback), answer);
}

void TestSalesApiSession::adoptOnlineSession_data()
{
    QTest::addColumn<QString>("suffix");  // after the online address
    QTest::addColumn<bool>("cookie");
    QTest::addColumn<bool>("adopted");

    QTest::newRow("online with session") << "" << true << true;
    // The access record is loaded in this row, which shows that a record without a session cookie
    // is not enough to adopt.
    QTest::newRow("online without session") << "" << false << false;
    // The address starts with the online one but is longer, so it must not pass as the online
    // service, although a cookie is present.
    QTest::newRow("longer address") << "/other" << true << false;
}

void TestSalesApiSession::adoptOnlineSession()
{
    QFETCH(QString, suffix);
    QFETCH(bool, cookie);
    QFETCH(bool, adopted);

    ScriptableServer server;
    // One server serves both clients: paths under "/nabru" belong to the online one, the plain
    // "/api" path to the local one. The runtime is loaded below so that there is something for the
    // adoption to discard.
    server.setHandler(routes({{"/nabru/api/access", R"({"role":"owner","permissions":{"crm.view":true}})"},
                              {"/api/quarn/runtime", R"({"customFields":[]})"}}));
    SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    SalesApi other(server.onlineOrigin() + suffix);
    if (cookie) other.setSessionCookie(QStringLiteral("nabru_session=online"));
    if (suffix.isEmpty()) QVERIFY(settle(other.call(QStringLiteral("/access"))).ok());
    // Differs from the receiving client's setting, which makes it visible that adoption takes over
    // the saving mode along with the session.
    other.setAutomaticSaving(false);

    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=local"));
    QVERIFY(settle(api.loadQuarnRuntime()).ok());
    QSignalSpy spy(&api, &SalesApi::onlineStatus);
    bool refused = false;
    try {
        // The refusal is thrown directly from the call, not delivered through a task. Its status
        // is 0 because no server answer is involved.
        api.adoptOnlineSession(other);
    } catch (const ApiException& error) {
        refused = true;
        QCOMPARE(error.message(), QString::fromLatin1(kSignInFirst));
        QCOMPARE(error.status(), 0);
    }
    QCOMPARE(refused, !adopted);
    if (!adopted) {
        // A refused adoption must leave the client as it was: address, cookie and cached runtime
        // stay, and no state is published.
        QCOMPARE(api.address(), server.origin());
        QCOMPARE(api.sessionCookie(), std::optional<QString>(QStringLiteral("nabru_session=local")));
        QVERIFY(api.quarnRuntime());
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(api.address(), other.address());
    QCOMPARE(api.sessionCookie(), other.sessionCookie());
    QCOMPARE(api.access().get(), other.access().get());  // shared, not copied
    QVERIFY(api.isOwner());
    // The runtime was loaded from the local workspace, so it must not survive the move to the
    // online one.
    QVERIFY(!api.quarnRuntime());
    QCOMPARE(api.automaticSaving(), false);
    // Exactly one signal is expected for the whole adoption, carrying the state that fits the
    // adopted manual mode.
    QCOMPARE(published(spy), QList<OnlineSaveState>{OnlineSaveState::manual});
    QVERIFY(api.online());
}

void TestSalesApiSession::clearSession()
{
    ScriptableServer server;
    // The health answer has to name the address on which this server really listens, which is
    // known at run time only. That is why the handler builds it from the captured server instead
    // of using a fixed table. Any other path gets photo bytes.
    server.setHandler([&server](const ReceivedRequest& request) {
        const QByteArray path = request.target.split('?').first();
        if (path == "/api/access") return ScriptedAnswer::json(200, R"({"permissions":{"catalogue.photos":true}})");
        if (path == "/api/quarn/runtime") return ScriptedAnswer::json(200, R"({"macros":[]})");
        if (path == "/api/health")
            return ScriptedAnswer::json(200, R"({"product":"Nabru Radod ER","storage":"shared","publicBaseUrl":")"
                                                 + server.origin().toUtf8() + R"("})");
        return ScriptedAnswer::bytes("photo");
    });
    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=s"));
    api.setStorageNotice(QStringLiteral("Stored online"));
    api.setAutomaticSaving(false);
    QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    QVERIFY(settle(api.loadQuarnRuntime()).ok());
    QVERIFY(settle(api.verifySharedService()).ok());
    QVERIFY(settle(api.photoVersion(QStringLiteral("a1"), QStringLiteral("1"))).ok());
    QVERIFY(api.verifiedSharedAddress());
    // Taken after the setup, so that the one further request expected at the end can be put down
    // to the photo.
    const int before = server.count();

    api.clearSession();
    QVERIFY(!api.sessionCookie());
    QVERIFY(!api.access());
    QVERIFY(!api.storageNotice());
    QVERIFY(!api.quarnRuntime());
    QVERIFY(!api.verifiedSharedAddress());
    QVERIFY(!api.filters().scope());
    // The saving mode is a setting of the client and not part of the session: it outlives the
    // reset, as does the address, and the state stays manual to match.
    QCOMPARE(api.automaticSaving(), false);
    QCOMPARE(api.onlineState(), OnlineSaveState::manual);
    QCOMPARE(api.address(), server.origin());
    // The photo cache is empty: the same photo is fetched again.
    QVERIFY(settle(api.photoVersion(QStringLiteral("a1"), QStringLiteral("1"))).ok());
    QCOMPARE(server.count(), before + 1);
}

void TestSalesApiSession::closeEndsEverything()
{
    ScriptableServer server;
    ScriptedAnswer slow = ScriptedAnswer::json(200, "{}");
    slow.held = true;
    // The queue is used up in order of arrival: the POST gets the held answer, the GET gets the
    // 503, and the next four requests get held photo answers.
    server.queue(slow);
    server.queue(ScriptedAnswer::json(503, R"({"error":"Busy"})"));
    ScriptedAnswer heldPhoto = ScriptedAnswer::bytes("p");
    heldPhoto.held = true;
    for (int i = 0; i < 4; ++i) server.queue(heldPhoto);
    // Whatever else comes before the close (a retry on a slow run) is held as well: only the
    // close may end it.
    server.setHandler([](const ReceivedRequest&) {
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        return held;
    });
    SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    // Held by pointer so that the client can be destroyed before the end of the test, while the
    // server and its request list are still there to be examined.
    auto api = std::make_unique<SalesApi>(server.onlineOrigin());

    auto pending = track(api->call(QStringLiteral("/leads"), QStringLiteral("POST"), Json::object()));
    QVERIFY(server.waitForRequests(1));
    // A 503 makes the client plan another attempt for this GET, so the close meets a request that
    // is waiting to be repeated as well as one that is under way.
    auto retrying = track(api->call(QStringLiteral("/items")));
    QVERIFY(server.waitForRequests(2));
    // Six downloads fill the online gate (held by the server), one more waits.
    std::vector<std::shared_ptr<TaskOutcome<QByteArray>>> photos;
    // Each download has a path of its own, so none of the seven can be answered from another one's
    // result.
    for (int i = 0; i < 7; ++i) photos.push_back(track(api->imageBytes(QStringLiteral("/p/%1").arg(i))));
    // Six is the total over all calls: the POST, the GET and four more, as many as there are
    // queued photo answers. The remaining downloads need not have reached the server by now.
    QVERIFY(server.waitForRequests(6));
    // Created after the saves have begun, so both counts start at zero and anything recorded later
    // stems from the close or from the calls after it.
    QSignalSpy states(api.get(), &SalesApi::onlineStatus);
    QSignalSpy changes(api.get(), &SalesApi::workspaceChanges);

    api->close();
    QVERIFY(api->closed());
    QVERIFY(spinUntil([&] { return pending->done && retrying->done; }));
    QVERIFY(spinUntil([&] {
        return std::all_of(photos.begin(), photos.end(), [](const auto& photo) { return photo->done; });
    }));
    QCOMPARE(pending->status(), 0);
    // The retrying call reports 0 and not the 503 it had already received: a close overrides the
    // earlier answer.
    QCOMPARE(retrying->status(), 0);
    for (const auto& photo : photos) QCOMPARE(photo->status(), 0);

    // Every request has ended, a retry waiting for its turn too: none can wake up later.
    QCOMPARE(openRequests(*api), 0);
    // Nothing is sent after the close. Requests written before it may still reach the server
    // late, so this one carries a path of its own.
    const auto after = settle(api->call(QStringLiteral("/after-close")));
    // A call on a closed client still completes, with status 0 and a message, so a caller that
    // awaits it does not hang.
    QCOMPARE(after.status(), 0);
    QVERIFY(!after.message().isEmpty());
    QCOMPARE(openRequests(*api), 0);
    // These three would normally be able to publish something. On a closed client they have to
    // stay silent, since listeners may already be shutting down.
    api->status(OnlineSaveState::saved);
    api->notifyWorkspaceChanged();
    api->setAutomaticSaving(true);
    QCOMPARE(states.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(openRequests(*api), 0);
    // The client goes first, and then the server's full list is searched, so that the check covers
    // everything the client sent during its lifetime.
    api.reset();
    for (const ReceivedRequest& request : server.requests()) QVERIFY(!request.target.contains("after-close"));
}

void TestSalesApiSession::bootstrapPhotoRule_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("answer");
    // "photosKept" refers to the photo cache, "accessReplaced" to the stored record. They are
    // separate because an answer may replace the record and still leave the cache alone.
    QTest::addColumn<bool>("photosKept");
    QTest::addColumn<bool>("accessReplaced");

    // The extra key "x" makes this record differ in content from the initial one, so the dump
    // comparison cannot succeed with the old record.
    const QByteArray keep = R"({"permissions":{"catalogue.photos":true,"x":true}})";
    const QByteArray drop = R"({"permissions":{"x":true}})";
    QTest::newRow("bootstrap with photos") << QByteArray("/bootstrap") << QByteArray(R"({"access":)" + keep + "}")
                                           << true << true;
    QTest::newRow("bootstrap without photos") << QByteArray("/bootstrap") << QByteArray(R"({"access":)" + drop + "}")
                                              << false << true;
    // An explicit false empties the cache just as a missing key does.
    QTest::newRow("bootstrap photos false")
        << QByteArray("/bootstrap") << QByteArray(R"({"access":{"permissions":{"catalogue.photos":false}}})") << false
        << true;
    // Without a permissions object the access part is not accepted as a record: the old one stays,
    // and the photos with it.
    QTest::newRow("bootstrap access without permissions")
        << QByteArray("/bootstrap") << QByteArray(R"({"access":{"role":"owner"}})") << true << false;
    QTest::newRow("bootstrap without access") << QByteArray("/bootstrap") << QByteArray(R"({"user":null})") << true
                                              << false;
    QTest::newRow("access with photos") << QByteArray("/access") << keep << true << true;
    QTest::newRow("access without photos") << QByteArray("/access") << drop << false << true;
    // Here the whole answer would be the record, but a list is no record. The call itself succeeds
    // and the stored state is left alone.
    QTest::newRow("access answer that is a list") << QByteArray("/access") << QByteArray("[]") << true << false;
}

void TestSalesApiSession::bootstrapPhotoRule()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, answer);
    QFETCH(bool, photosKept);
    QFETCH(bool, accessReplaced);

    ScriptableServer server;
    const QByteArray initial = R"({"permissions":{"catalogue.photos":true}})";
    QHash<QByteArray, QByteArray> answers{{"/api/access", initial}, {"/api/catalogue/items/a/photo", "bytes"}};
    server.setHandler(routes(answers));
    SalesApi api(server.origin());
    QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).ok());
    // Keeping this pointer holds the first record alive, so a new record cannot land at the same
    // address. The pointer comparison below therefore tells reliably whether the record was
    // replaced, even if the content were equal.
    const auto firstAccess = api.access();

    auto changed = answers;
    changed.insert("/api" + path, answer);
    server.setHandler(routes(changed));
    QVERIFY(settle(api.call(QString::fromLatin1(path))).ok());
    QCOMPARE(api.access() != firstAccess, accessReplaced);
    if (accessReplaced) {
        const Json given = Json::parse(answer.toStdString());
        // "/access" delivers the record as its whole answer, "/bootstrap" under the key "access",
        // so the expected part is chosen by path.
        QCOMPARE(api.access()->dump(), (path == "/access" ? given : given["access"]).dump());
    }

    // Back to a record that shows photos: only an emptied cache asks again.
    server.setHandler(routes(answers));
    QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    const int before = server.count();
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).done);
    // With the cache kept, the photo causes no request and the count stays at "before"; with the
    // cache emptied, it rises by one.
    QCOMPARE(server.count(), before + (photosKept ? 0 : 1));
}

void TestSalesApiSession::bootstrapFilters()
{
    ScriptableServer server;
    QByteArray bootstrapAnswer;
    // The answer is captured by reference, so assigning to bootstrapAnswer changes what the next
    // bootstrap receives without a new handler.
    server.setHandler([&bootstrapAnswer](const ReceivedRequest& request) {
        if (request.target.startsWith("/api/bootstrap")) return ScriptedAnswer::json(200, bootstrapAnswer);
        return ScriptedAnswer::json(200, "{}");
    });
    SalesApi api(server.origin());
    QSignalSpy changed(&api.filters(), &FilterStore::changed);

    bootstrapAnswer = R"({"user":{"id":"u1","workspace_id":"w1"},"savedFilters":{"catalogue":{"q":"saree"}}})";
    QVERIFY(settle(api.bootstrap()).ok());
    // The scope is put together from the kind of client, the workspace id and the user id:
    // "local", "w1" and "u1" give "local_w1_u1".
    QCOMPARE(api.filters().scope(), std::optional<QString>(QStringLiteral("local_w1_u1")));
    // The signal may arrive after bootstrap() has finished, so the test runs the event loop until
    // it comes instead of checking at once.
    QVERIFY(spinUntil([&] { return changed.count() >= 1; }));
    QCOMPARE(api.filters().get(QStringLiteral("catalogue")).dump(), std::string(R"({"q":"saree"})"));

    // Same user, no saved filters: not hydrated again.
    changed.clear();
    bootstrapAnswer = R"({"user":{"id":"u1","workspace_id":"w1"}})";
    QVERIFY(settle(api.bootstrap()).ok());
    // A hydration would end on the store's file worker, and nothing outside shows that none
    // began: this wait only proves an absence, a late signal cannot make the test fail wrongly.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 0);

    // Same user with saved filters: hydrated with them.
    bootstrapAnswer = R"({"user":{"id":"u1","workspace_id":"w1"},"savedFilters":{"orders_list":{"status":"Draft"}}})";
    QVERIFY(settle(api.bootstrap()).ok());
    QVERIFY(spinUntil([&] { return changed.count() >= 1; }));
    QCOMPARE(api.filters().get(QStringLiteral("orders_list")).dump(), std::string(R"({"status":"Draft"})"));

    // Another user, ids that are numbers, a missing workspace id.
    changed.clear();
    bootstrapAnswer = R"({"user":{"id":42}})";
    QVERIFY(settle(api.bootstrap()).ok());
    // A numeric id is turned into text and a missing workspace id becomes an empty part, hence the
    // two underscores in "local__42".
    QCOMPARE(api.filters().scope(), std::optional<QString>(QStringLiteral("local__42")));
    QVERIFY(spinUntil([&] { return changed.count() >= 1; }));

    // The push goes through the same client, with the whole filter map.
    Json values = Json::object();
    values["q"] = "kurta";
    QVERIFY(settle(api.filters().set(QStringLiteral("catalogue"), values)).ok());
    // The push can reach the server after set() has completed, so the test waits for it to become
    // the last request.
    QVERIFY(spinUntil([&] { return server.last().target == "/api/user-preferences/filters"; }));
    QCOMPARE(server.last().method, QByteArray("PUT"));
    // The map holds just the new catalogue filter. The "orders_list" filter saved for u1 is
    // absent, which shows that the change of scope did not carry filters over to user 42.
    QCOMPARE(server.last().body, QByteArray(R"({"filters":{"catalogue":{"q":"kurta"}}})"));

    // An online client uses the cloud scope.
    SalesApi::setOnlineServiceAddress(server.onlineOrigin());
    server.setHandler([](const ReceivedRequest&) {
        return ScriptedAnswer::json(200, R"({"user":{"id":"u1","workspace_id":"w9"}})");
    });
    SalesApi online(server.onlineOrigin());
    QVERIFY(settle(online.bootstrap()).ok());
    QCOMPARE(online.filters().scope(), std::optional<QString>(QStringLiteral("cloud_w9_u1")));
}

void TestSalesApiSession::bootstrapRequest()
{
    ScriptableServer server;
    server.queue(ScriptedAnswer::json(200, R"({"revision":"1"})"));
    server.queue(ScriptedAnswer::json(200, R"({"revision":"2"})"));
    server.queue(ScriptedAnswer::json(200, "[1]"));
    SalesApi api(server.origin());

    // The argument selects the mode in the query: true asks for "entry", the default for
    // "workspace". The answer is handed back unchanged.
    QCOMPARE(settle(api.bootstrap(true)).value->dump(), std::string(R"({"revision":"1"})"));
    QCOMPARE(server.requests()[0].target, QByteArray("/api/bootstrap?catalogue=summary&mode=entry"));
    QVERIFY(settle(api.bootstrap()).ok());
    QCOMPARE(server.requests()[1].target, QByteArray("/api/bootstrap?catalogue=summary&mode=workspace"));
    const auto list = settle(api.bootstrap());
    // "[1]" is valid JSON and comes with status 200, but bootstrap() requires an object and
    // reports anything else as unreadable.
    QCOMPARE(list.message(), QString::fromLatin1(kUnreadable));
}

void TestSalesApiSession::logoutSideEffects()
{
    ScriptableServer server;
    server.setHandler(routes({{"/api/access", R"({"role":"owner","permissions":{"catalogue.photos":true}})"},
                              {"/api/quarn/runtime", "{}"},
                              {"/api/logout", "{}"},
                              {"/api/catalogue/items/a/photo", "x"}}));
    SalesApi api(server.origin());
    api.setSessionCookie(QStringLiteral("nabru_session=s"));
    api.setStorageNotice(QStringLiteral("Notice"));
    QVERIFY(settle(api.call(QStringLiteral("/access"))).ok());
    QVERIFY(settle(api.loadQuarnRuntime()).ok());
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).ok());

    server.setHandler(routes({{"/api/logout", R"({"error":"no"})"}}));
    // A queued answer takes precedence over the handler, so the first logout gets this 500 and the
    // handler's 200 is not used for it.
    server.queue(ScriptedAnswer::json(500, R"({"error":"Not now"})"));
    QCOMPARE(settle(api.call(QStringLiteral("/logout"), QStringLiteral("POST"), Json::object())).message(),
             QStringLiteral("Not now"));
    QVERIFY(api.access());  // a failed sign-out changes nothing

    server.setHandler(routes({{"/api/logout", "{}"}, {"/api/catalogue/items/a/photo", "x"}}));
    // The side effects hang on a successful call to "/logout" itself; the test does not call
    // clearSession().
    QVERIFY(settle(api.call(QStringLiteral("/logout"), QStringLiteral("POST"), Json::object())).ok());
    QVERIFY(!api.access());
    QVERIFY(!api.storageNotice());
    QVERIFY(!api.quarnRuntime());
    QVERIFY(!api.sessionCookie());
    // Ownership was read from the access record, so it ends together with that record.
    QVERIFY(!api.isOwner());
    const int before = server.count();
    QVERIFY(settle(api.photoVersion(QStringLiteral("a"), QStringLiteral("1"))).ok());
    QCOMPARE(server.count(), before + 1);
}

void TestSalesApiSession::quarnRuntime()
{
    ScriptableServer server;
    // The four answers are used up one by one, which makes an unexpected extra request visible: if
    // the 500 were retried, the first load would not end with "Runtime down".
    server.queue(ScriptedAnswer::json(500, R"({"error":"Runtime down"})"));
    server.queue(ScriptedAnswer::json(200, "[]"));
    server.queue(ScriptedAnswer::json(200, R"({"rowRules":[]})"));
    server.queue(ScriptedAnswer::json(200, R"({"rowRules":[1]})"));
    SalesApi api(server.origin());

    QCOMPARE(settle(api.loadQuarnRuntime()).message(), QStringLiteral("Runtime down"));
    QVERIFY(!api.quarnRuntime());
    // A list is refused as a runtime and is not cached, so the next load asks the server again.
    QCOMPARE(settle(api.loadQuarnRuntime()).message(), QString::fromLatin1(kUnreadable));
    QVERIFY(!api.quarnRuntime());
    QCOMPARE(settle(api.loadQuarnRuntime()).value->dump(), std::string(R"({"rowRules":[]})"));
    // The second identical result comes from the cache. A request would have fetched the queued
    // {"rowRules":[1]}, and the count below would be 4 instead of 3.
    QCOMPARE(settle(api.loadQuarnRuntime()).value->dump(), std::string(R"({"rowRules":[]})"));
    QCOMPARE(api.quarnRuntime()->dump(), std::string(R"({"rowRules":[]})"));  // still cached after a hit
    QCOMPARE(server.count(), 3);
    QCOMPARE(server.last().target, QByteArray("/api/quarn/runtime"));

    api.clearQuarnRuntime();
    // After the cache is cleared, the load goes to the server again and receives the answer that
    // the cached load had left in the queue.
    QCOMPARE(settle(api.loadQuarnRuntime()).value->dump(), std::string(R"({"rowRules":[1]})"));
    QCOMPARE(server.count(), 4);
}

// The test class is declared in this source file, so the moc output has to be included after it
// for the signal and slot tables to be compiled in.
QTEST_MAIN(TestSalesApiSession)
#include "test_sales_api_session.moc"
