// The account sign-in on this computer once the demo business has gone online (a copy begun, or a
// link): the demo owner's address and password open the demo business rather than claim the empty
// own workspace; nobody else gets in there, a wrong password claims nothing, and the throttle holds.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QTest>

#include <memory>

namespace {

constexpr auto kDemoOwner = "harish@kesarbagh.example";
constexpr auto kOwnerPassword = "Kesar-owner-2026";
constexpr auto kStaffPassword = "Kesar-staff-2026";
constexpr auto kOwnOwner = "asha@mybusiness.example";
constexpr auto kOwnPassword = "Asha-owner-2026";
constexpr auto kWrongCredentials = "Email, username or password is incorrect.";

// What has happened before the sign-in under test.
enum class Before { nothing, copyBegun, linked, ownClaimed };

QByteArray credentials(const QString& identity, const QString& password)
{
    return jsonBody(Json{{"email", us(identity)}, {"password", us(password)}});
}

} // namespace

class ServiceDemoTakenOnlineTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QString m_demoWorkspace;
    QString m_ownerCookie;

    QString api(const QString& path) const { return m_service->apiBase() + path; }
    HttpAnswer post(const QString& path, const QByteArray& body, const QString& cookie = {}) const
    {
        return sendRequest(api(path), "POST", body, cookie);
    }
    HttpAnswer accountSignIn(const QString& identity, const QString& password) const
    {
        return post(QStringLiteral("/auth/corvelo"), credentials(identity, password));
    }
    QString workspaceOf(const HttpAnswer& answer) const
    {
        const auto me = sendRequest(api(QStringLiteral("/me")), "GET", {}, answer.sessionCookie()).json;
        return qs(stringAt(me, "workspace_id"));
    }
    bool ownWorkspaceOwned() const
    {
        return sendRequest(api(QStringLiteral("/health"))).json.value("hasOwner", true);
    }

    // What the owner's copy or sync leaves on this computer's side.
    void bring(Before before)
    {
        const auto preview = post(QStringLiteral("/workspace-transfer/preview"), jsonBody(Json::object()), m_ownerCookie);
        QCOMPARE(preview.status, 200);
        const Json fingerprint = preview.json["fingerprint"];
        switch (before) {
        case Before::nothing: break;
        case Before::copyBegun:
            QCOMPARE(sendRequest(api(QStringLiteral("/workspace-transfer/upload")), "PUT",
                                 jsonBody(Json{{"requestId", "0f6d2c1e-5b7a-4c3d-9e8f-112233445566"},
                                               {"fingerprint", fingerprint}}),
                                 m_ownerCookie)
                         .status,
                     200);
            break;
        case Before::linked:
            QCOMPARE(sendRequest(api(QStringLiteral("/workspace-transfer/link")), "PUT",
                                 jsonBody(Json{{"workspaceId", "ws-main"}, {"fingerprint", fingerprint}, {"automatic", false}}),
                                 m_ownerCookie)
                         .status,
                     200);
            break;
        case Before::ownClaimed:
            QCOMPARE(accountSignIn(QString::fromLatin1(kOwnOwner), QString::fromLatin1(kOwnPassword)).status, 200);
            // The demo went online too: the own workspace's owner still decides who enters it.
            bring(Before::copyBegun);
            break;
        }
    }

private slots:
    void init()
    {
        auto options = StandInService::withPasswords(QString::fromLatin1(kOwnerPassword), QString::fromLatin1(kStaffPassword));
        // A small demo business: the sign-ins are what is tested, not the seed.
        options.extraArgs += {QStringLiteral("--articles"), QStringLiteral("40"), QStringLiteral("--customers"),
                              QStringLiteral("30")};
        m_service = std::make_unique<StandInService>(options);
        QVERIFY2(m_service->started(), qPrintable(m_service->failure()));
        const auto owner = signInAt(m_service->apiBase(), QStringLiteral("harish"), QString::fromLatin1(kOwnerPassword));
        QCOMPARE(owner.status, 200);
        m_ownerCookie = owner.sessionCookie();
        m_demoWorkspace = workspaceOf(owner);
        QVERIFY(!m_demoWorkspace.isEmpty());
        QVERIFY(!ownWorkspaceOwned());
    }

    void cleanup() { m_service.reset(); }

    void accountSignInAfterTheDemoWentOnline_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        // "demo", "own" (claimed by this sign-in or its owner's), or empty when refused.
        QTest::addColumn<QString>("opens");
        const QString owner = QString::fromLatin1(kDemoOwner);
        const QString password = QString::fromLatin1(kOwnerPassword);
        QTest::newRow("copy begun, owner's password") << int(Before::copyBegun) << owner << password << 200 << "demo";
        QTest::newRow("linked, owner's password") << int(Before::linked) << owner << password << 200 << "demo";
        QTest::newRow("copy begun, owner by user name in any case")
            << int(Before::copyBegun) << QStringLiteral("HARISH") << password << 200 << "demo";
        QTest::newRow("copy begun, wrong password")
            << int(Before::copyBegun) << owner << QStringLiteral("Kesar-owner-2025") << 401 << "";
        QTest::newRow("copy begun, a teammate's password")
            << int(Before::copyBegun) << owner << QString::fromLatin1(kStaffPassword) << 401 << "";
        // A teammate of the demo never enters it through the owner's sign-in; the claim of the
        // empty own workspace stays as it was.
        QTest::newRow("copy begun, a teammate") << int(Before::copyBegun) << QStringLiteral("farhan@kesarbagh.example")
                                                << QString::fromLatin1(kStaffPassword) << 200 << "own";
        // Until the demo goes online, the address claims the own workspace as before.
        QTest::newRow("demo still here only") << int(Before::nothing) << owner << password << 200 << "own";
        QTest::newRow("own workspace owned") << int(Before::ownClaimed) << owner << password << 401 << "";
    }

    void accountSignInAfterTheDemoWentOnline()
    {
        QFETCH(int, before);
        QFETCH(QString, identity);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, opens);
        bring(Before(before));
        if (QTest::currentTestFailed()) return;
        const bool ownedBefore = ownWorkspaceOwned();
        const auto answer = accountSignIn(identity, password);
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(answer.error(), std::string(kWrongCredentials));
            QVERIFY(answer.sessionCookie().isEmpty());
            // A refusal claims nothing.
            QCOMPARE(ownWorkspaceOwned(), ownedBefore);
            return;
        }
        const QString workspace = workspaceOf(answer);
        if (opens == QLatin1String("demo")) {
            QCOMPARE(workspace, m_demoWorkspace);
            const auto me = sendRequest(api(QStringLiteral("/me")), "GET", {}, answer.sessionCookie()).json;
            QCOMPARE(qs(stringAt(me, "email")), QString::fromLatin1(kDemoOwner));
            QCOMPARE(qs(stringAt(me, "role")), QStringLiteral("owner"));
            QVERIFY(!ownWorkspaceOwned());
        } else {
            QVERIFY(workspace != m_demoWorkspace);
            QVERIFY(ownWorkspaceOwned());
        }
    }

    void wrongGuessesAtTheDemoOwnerAreHeldBack()
    {
        bring(Before::copyBegun);
        const QString owner = QString::fromLatin1(kDemoOwner);
        // The free failures and the one that starts the wait keep the usual answer.
        for (int i = 0; i <= 5; ++i) {
            const auto answer = accountSignIn(owner, QStringLiteral("Wrong-guess-%1").arg(i));
            QCOMPARE(answer.status, 401);
            QCOMPARE(answer.error(), std::string(kWrongCredentials));
        }
        const auto held = accountSignIn(owner, QString::fromLatin1(kOwnerPassword));
        QCOMPARE(held.status, 429);
        QVERIFY(held.sessionCookie().isEmpty());
        QVERIFY(!ownWorkspaceOwned());
    }
};

QTEST_GUILESS_MAIN(ServiceDemoTakenOnlineTest)
#include "test_service_demo_taken_online.moc"
