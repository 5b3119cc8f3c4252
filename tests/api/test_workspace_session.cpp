// The real service client against the stand-in service: sign-in, snapshot,
// access, sign-out, saved filters and photo bytes with and without the right.
#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/signed_in_demo.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr auto kStaffPassword = "Farhan-staff-2026";

} // namespace

// One service runs for the whole class, while the slots build their own clients. Session state
// therefore ends with a slot, but what a slot stores on the service stays: the filters saved for
// farhan are still there when a later slot signs in as farhan.
class WorkspaceSessionTest : public QObject
{
    Q_OBJECT

private:
    // The filter store mirrors its collection below the data root.
    TemporaryDataRoot m_filterHome;
    // Has to exist before client() is called, because the client takes its address from it.
    std::unique_ptr<StandInService> m_service;

    // Gives a separate client on the same service with each call, which lets one slot play two
    // computers and two users.
    std::unique_ptr<SalesApi> client() { return std::make_unique<SalesApi>(m_service->origin()); }

    // Signs `api` in (demo when `identity` is empty) and loads the entry snapshot.
    TaskOutcome<Json> signIn(SalesApi& api, const char* identity = nullptr)
    {
        // The null default selects the demo; a non-null name goes through the staff sign-in.
        const auto signedIn = identity ? signInAs(api, QString::fromLatin1(identity), QString::fromLatin1(kStaffPassword))
                                       : signInAsDemo(api);
        // A failed sign-in is handed back unchanged, so the caller reports that failure and not a
        // later one from the snapshot request.
        if (!signedIn.ok()) return signedIn;
        return settle(api.bootstrap(true));
    }

    // The article record as stored, for its photo versions.
    Json article(const char* id)
    {
        const auto stored = m_service->storedArticle(QString::fromLatin1(id));
        // Returns a copy, and an empty object for an id without a stored record.
        return stored ? *stored : Json::object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_filterHome.isValid());
        m_service = std::make_unique<StandInService>(StandInService::withPasswords({}, QString::fromLatin1(kStaffPassword)));
        // A failure here stops the run before the first test slot, and the service's own reason is
        // printed.
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
    }

    void demoSignInLoadsSnapshotAndAccess()
    {
        auto api = client();
        const auto snapshot = signIn(*api);
        QVERIFY2(snapshot.ok(), qPrintable(snapshot.message()));
        QVERIFY(api->sessionCookie().has_value());
        QVERIFY(api->sessionCookie()->startsWith(QStringLiteral("nabru_session=")));
        const auto& user = (*snapshot.value)["user"];
        QCOMPARE(stringAt(user, "role"), std::string("owner"));
        QCOMPARE(user.value("demo", false), true);
        QVERIFY(api->access() != nullptr);
        QVERIFY(api->isOwner());
        QVERIFY(api->can(QStringLiteral("workspace.audit"), false));
        // Being the owner does not turn an unknown name into a granted right.
        QVERIFY(!api->can(QStringLiteral("no.such.right")));
        const auto scope = QStringLiteral("local_%1_%2").arg(qs(stringAt(user, "workspace_id")), qs(stringAt(user, "id")));
        // The store holds the cleaned scope, so the expected text goes through the same cleaning.
        // The check polls because the store may take up the scope after the snapshot has arrived.
        QVERIFY(spinUntil([&] { return api->filters().scope() == FilterStore::sanitiseScope(scope); }));

        const auto access = settle(api->call(QStringLiteral("/access")));
        QVERIFY2(access.ok(), qPrintable(access.message()));
        // The record from the separate request has to match the one that came with the snapshot.
        QCOMPARE(api->access()->dump(), (*snapshot.value)["access"].dump());
    }

    void signOutEndsTheSession()
    {
        auto api = client();
        QVERIFY(signIn(*api).ok());
        const auto out = settle(api->call(QStringLiteral("/logout"), QStringLiteral("POST"), Json::object()));
        QVERIFY2(out.ok(), qPrintable(out.message()));
        QVERIFY(api->access() == nullptr);
        const auto after = settle(api->call(QStringLiteral("/me")));
        // The local access record is already gone at this point; the 401 shows that the service
        // has ended the session too.
        QCOMPARE(after.status(), 401);
        QCOMPARE(after.message(), QStringLiteral("Sign in to continue."));
        QVERIFY(!api->sessionCookie().has_value());
    }

    void savedFiltersFollowTheUser()
    {
        auto api = client();
        // Setting filters before the binding has read its file would be undone by it.
        QSignalSpy bound(&api->filters(), &FilterStore::changed);
        QVERIFY(signIn(*api, "farhan").ok());
        // The spy was listening before the sign-in, so a signal sent during it is counted as well.
        QVERIFY(spinUntil([&] { return bound.count() > 0; }));
        // The pairs start with a string, so the outer braces make an object, while the inner
        // braces around Kurtis make an array with one element.
        const Json values{{"search", "anarkali"}, {"groups", {"Kurtis"}}};
        QVERIFY(settle(api->filters().set(QStringLiteral("catalogue"), values)).ok());

        // The push lands on the service after its short delay.
        QByteArray landed;
        QVERIFY(spinUntil([&] {
            const auto stored = settle(api->call(QStringLiteral("/user-preferences/filters")));
            // A failed answer clears the bytes, so an earlier round cannot satisfy the check
            // below.
            landed = stored.ok() ? QByteArray::fromStdString((*stored.value)["filters"].dump()) : QByteArray();
            return landed.contains("anarkali");
        }));

        // Another computer: no local file there, so the service's copy hydrates it.
        TemporaryDataRoot otherHome;
        // Runs on an early return from a failed check too. It is declared before the two clients
        // below, so they are destroyed first and the root is restored after them.
        const auto restore = qScopeGuard([this] { m_filterHome.restore(); });
        auto fresh = client();
        const auto snapshot = signIn(*fresh, "farhan");
        QVERIFY(snapshot.ok());
        QCOMPARE((*snapshot.value)["savedFilters"]["catalogue"].dump(), values.dump());
        QVERIFY(spinUntil([&] { return fresh->filters().get(QStringLiteral("catalogue")) == values; }));

        // A different user starts with none.
        auto demo = client();
        const auto other = signIn(*demo);
        QVERIFY(other.ok());
        QVERIFY(!(*other.value)["savedFilters"].contains("catalogue"));
    }

    void photosLoadWithTheRight()
    {
        const auto item = article("itm-0001");
        // The second photo is fetched by its own id further down, so one photo is not enough.
        QVERIFY(item["photos"].size() >= 2);
        auto api = client();
        QVERIFY(signIn(*api, "farhan").ok());
        QVERIFY(api->can(QStringLiteral("catalogue.photos")));

        const auto primary = settle(api->itemPhoto(QStringLiteral("itm-0001"), QStringLiteral("primary"),
                                                   qs(stringAt(item, "photoVersion"))));
        QVERIFY2(primary.ok(), qPrintable(primary.message()));
        // These are the first four bytes of the PNG signature. The hex escape ends before the P,
        // which is no hex digit.
        QVERIFY(primary.value->startsWith("\x89PNG"));
        const auto second = settle(api->itemPhoto(QStringLiteral("itm-0001"), qs(stringAt(item["photos"][1], "id")),
                                                  qs(stringAt(item["photos"][1], "version"))));
        QVERIFY2(second.ok(), qPrintable(second.message()));
        // Different bytes show that the id chooses the photo and that the primary one is not
        // served for both.
        QVERIFY(*second.value != *primary.value);
        const auto shared = settle(api->sharePhoto(QStringLiteral("itm-0001"), qs(stringAt(item, "photoVersion")),
                                                   QString()));
        QVERIFY(shared.ok());
        QCOMPARE(*shared.value, *primary.value);

        const auto stale = settle(api->photoVersion(QStringLiteral("itm-0001"), QStringLiteral("stale")));
        QCOMPARE(stale.message(), QStringLiteral("Photo unavailable or changed. Review the selection again."));
    }

    void photosHiddenWithoutTheRight()
    {
        // The version is the current one, so the refusals below cannot come from an outdated
        // version.
        const auto version = qs(stringAt(article("itm-0001"), "photoVersion"));
        auto api = client();
        // Before the first snapshot the client has no access record and asks;
        // the service refuses on its own.
        QVERIFY(signInAs(*api, QStringLiteral("pooja"), QString::fromLatin1(kStaffPassword)).ok());
        const auto asked = settle(api->photoVersion(QStringLiteral("itm-0001"), version));
        QCOMPARE(asked.message(), QStringLiteral("Photo unavailable or changed. Review the selection again."));

        // With the snapshot's access record the client refuses without asking.
        QVERIFY(settle(api->bootstrap(true)).ok());
        QVERIFY(!api->can(QStringLiteral("catalogue.photos")));
        const auto refused = settle(api->itemPhoto(QStringLiteral("itm-0001"), QStringLiteral("primary"), version));
        // The status and the other wording tell this refusal by the client from the service's
        // answer above.
        QCOMPARE(refused.status(), 403);
        QCOMPARE(refused.message(), QStringLiteral("Photos are hidden by your workspace owner."));
    }

    // The clients were local to their slots, so none is left when the service goes.
    void cleanupTestCase() { m_service.reset(); }
};

// Creates a QCoreApplication, which runs the event loop without needing a display.
QTEST_GUILESS_MAIN(WorkspaceSessionTest)
#include "test_workspace_session.moc"
