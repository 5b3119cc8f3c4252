// Who may claim a new shared service: only someone who saw the claim code its start printed, or
// the owner named at start; the service on this computer keeps its first-sign-in rule.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QRegularExpression>
#include <QTest>

namespace {

constexpr auto kOwnerEmail = "asha@mybusiness.example";
constexpr auto kOwnerPassword = "Asha-owner-2026";
constexpr auto kIntruderEmail = "first@elsewhere.example";
constexpr auto kIntruderPassword = "Intruder-2026";
constexpr auto kUnclaimed = "This shared workspace has not been claimed yet. Enter the claim code printed when "
                            "the service started.";
constexpr auto kNamedOwnerOnly = "This shared workspace is kept for the owner named when its service started. "
                                 "Sign in with that email address.";

StandInService::Options fresh(QStringList extraArgs, const QString& dataRoot = {})
{
    StandInService::Options options;
    options.extraArgs = std::move(extraArgs);
    options.dataRoot = dataRoot;
    options.demoAtStart = false;
    options.environment.remove(QStringLiteral("NABRU_SEED_OWNER_PASSWORD"));
    options.environment.remove(QStringLiteral("NABRU_SEED_STAFF_PASSWORD"));
    return options;
}

const QStringList kShared{QStringLiteral("--shared")};

// Well formed, and one letter off the printed code.
QString nearMiss(QString code)
{
    code.back() = code.back() == QLatin1Char('Z') ? QLatin1Char('Y') : QLatin1Char('Z');
    return code;
}

HttpAnswer claim(const StandInService& service, const QString& email, const QString& password,
                 const std::optional<Json>& code = std::nullopt)
{
    Json body{{"email", us(email)}, {"password", us(password)}};
    if (code) body["claimCode"] = *code;
    return sendRequest(service.apiBase() + QStringLiteral("/auth/corvelo"), "POST", jsonBody(body));
}

bool hasOwner(const StandInService& service)
{
    return sendRequest(service.apiBase() + QStringLiteral("/health")).json.value("hasOwner", false);
}

std::string roleOf(const StandInService& service, const QString& cookie)
{
    const auto me = sendRequest(service.apiBase() + QStringLiteral("/me"), "GET", {}, cookie).json;
    return me.is_object() ? me.value("role", "") : "";
}

} // namespace

class StandInClaimTest : public QObject
{
    Q_OBJECT

private slots:
    void aSharedServiceRefusesAFirstSignInWithoutItsCode_data()
    {
        // The claimCode sent, as JSON text; empty: none, "near miss": the printed one with a letter changed.
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("no code") << QByteArray();
        QTest::newRow("no code, null") << QByteArray("null");
        QTest::newRow("empty code") << QByteArray(R"("")");
        QTest::newRow("one letter off") << QByteArray("near miss");
        QTest::newRow("code not text") << QByteArray("123456789012");
        QTest::newRow("code of another shape") << QByteArray(R"("not a claim code")");
        QTest::newRow("a very long code") << QByteArray("\"" + QByteArray(4000, 'A') + "\"");
    }

    void aSharedServiceRefusesAFirstSignInWithoutItsCode()
    {
        QFETCH(QByteArray, code);
        StandInService service(fresh(kShared));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        QVERIFY(!service.claimCode().isEmpty());

        std::optional<Json> sent;
        if (code == "near miss") sent = us(nearMiss(service.claimCode()));
        else if (!code.isEmpty()) sent = Json::parse(code.toStdString());
        const auto refused = claim(service, kIntruderEmail, kIntruderPassword, sent);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.error(), std::string(kUnclaimed));
        QVERIFY(refused.sessionCookie().isEmpty());
        QVERIFY(!hasOwner(service));

        // A refusal does not use the code up: its holder still claims the workspace.
        const auto claimed = claim(service, kOwnerEmail, kOwnerPassword, Json(us(service.claimCode())));
        QCOMPARE(claimed.status, 200);
        QCOMPARE(roleOf(service, claimed.sessionCookie()), std::string("owner"));
    }

    void thePrintedCodeClaimsTheWorkspaceOnce()
    {
        StandInService service(fresh(kShared));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto code = service.claimCode();
        // Three groups of four letters and digits without look-alikes: about 60 bits, easy to type.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){2}$"))
                     .match(code)
                     .hasMatch(),
                 qPrintable(code));

        // Typed the way a person copies it: lower case, spaces for dashes.
        const auto typed = code.toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
        const auto claimed = claim(service, kOwnerEmail, kOwnerPassword, Json(us(typed)));
        QCOMPARE(claimed.status, 200);
        QCOMPARE(roleOf(service, claimed.sessionCookie()), std::string("owner"));
        QVERIFY(hasOwner(service));

        // Once owned the code opens nothing: a second address does not become an owner.
        const auto second = claim(service, kIntruderEmail, kIntruderPassword, Json(us(code)));
        QCOMPARE(second.status, 401);
        QVERIFY(second.sessionCookie().isEmpty());
        // The owner signs in with the password alone from now on.
        const auto again = claim(service, kOwnerEmail, kOwnerPassword);
        QCOMPARE(again.status, 200);
        QCOMPARE(roleOf(service, again.sessionCookie()), std::string("owner"));

        // The code is kept nowhere, in no form a reader of the files could type in.
        const auto stored = service.databaseBytes();
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(code.toLatin1()));
        QVERIFY(!stored.contains(QString(code).remove(QLatin1Char('-')).toLatin1()));
        QVERIFY(!service.process().readAllStandardError().contains(code.toLatin1()));

        // An owned service has nothing to claim: a restart prints no code.
        const auto root = service.dataRoot();
        service.stop();
        StandInService restarted(fresh(kShared, root));
        QVERIFY2(restarted.started(), qPrintable(restarted.failure()));
        QVERIFY(restarted.claimCode().isEmpty());
        QCOMPARE(claim(restarted, kIntruderEmail, kIntruderPassword, Json(us(code))).status, 401);
    }

    void eachStartWhileUnclaimedPrintsANewCode()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QString first;
        {
            StandInService service(fresh(kShared, root.path()));
            QVERIFY2(service.started(), qPrintable(service.failure()));
            first = service.claimCode();
            QVERIFY(!first.isEmpty());
        }
        StandInService restarted(fresh(kShared, root.path()));
        QVERIFY2(restarted.started(), qPrintable(restarted.failure()));
        QVERIFY(!restarted.claimCode().isEmpty());
        QVERIFY(restarted.claimCode() != first);
        // A code from an earlier start, seen in an old console, is void.
        QCOMPARE(claim(restarted, kOwnerEmail, kOwnerPassword, Json(us(first))).status, 403);
        QCOMPARE(claim(restarted, kOwnerEmail, kOwnerPassword, Json(us(restarted.claimCode()))).status, 200);
    }

    void wrongCodesAreHeldBackLikeWrongPasswords()
    {
        StandInService service(fresh(kShared));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        QVERIFY(!service.claimCode().isEmpty());
        // The account's free failures and the one that starts the wait keep the usual answer.
        const auto wrong = us(nearMiss(service.claimCode()));
        for (int i = 0; i <= 5; ++i) QCOMPARE(claim(service, kOwnerEmail, kOwnerPassword, Json(wrong)).status, 403);
        // Now even the right code waits, told how long.
        const auto held = claim(service, kOwnerEmail, kOwnerPassword, Json(us(service.claimCode())));
        QCOMPARE(held.status, 429);
        QVERIFY(held.error().starts_with("Too many failed sign-in attempts. Try again in "));
        QVERIFY(held.header("Retry-After").toInt() >= 1);
        QVERIFY(!hasOwner(service));
        QTRY_COMPARE_WITH_TIMEOUT(
            claim(service, kOwnerEmail, kOwnerPassword, Json(us(service.claimCode()))).status, 200, 20000);
    }

    void aNamedOwnerAloneClaimsTheWorkspace()
    {
        StandInService service(fresh({QStringLiteral("--shared"), QStringLiteral("--owner"), kOwnerEmail}));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        // The client sends no code: with a named owner none is printed, and none is asked for.
        QVERIFY(service.claimCode().isEmpty());

        const auto other = claim(service, kIntruderEmail, kIntruderPassword);
        QCOMPARE(other.status, 403);
        QCOMPARE(other.error(), std::string(kNamedOwnerOnly));
        QVERIFY(other.sessionCookie().isEmpty());
        QVERIFY(!hasOwner(service));

        const auto claimed = claim(service, QString::fromLatin1(kOwnerEmail).toUpper(), kOwnerPassword);
        QCOMPARE(claimed.status, 200);
        QCOMPARE(roleOf(service, claimed.sessionCookie()), std::string("owner"));
        QCOMPARE(claim(service, kIntruderEmail, kIntruderPassword).status, 401);
    }

    void theServiceOnThisComputerKeepsTheFirstSignInRule()
    {
        StandInService service(fresh({}));
        QVERIFY2(service.started(), qPrintable(service.failure()));
        QVERIFY(service.claimCode().isEmpty());
        // The owner's password follows the same rule as a teammate's: eight blanks are no password.
        const auto blank = claim(service, kOwnerEmail, QStringLiteral("        "));
        QCOMPARE(blank.status, 400);
        QCOMPARE(blank.json.value("error", ""),
                 std::string("Choose a password of at least 8 characters besides blanks at either end."));
        QVERIFY(!hasOwner(service));
        const auto claimed = claim(service, kOwnerEmail, kOwnerPassword);
        QCOMPARE(claimed.status, 200);
        QCOMPARE(roleOf(service, claimed.sessionCookie()), std::string("owner"));
    }

    void ownerOptionsThatCannotHoldAreRefusedAtStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("an owner for the local service") << QStringList{QStringLiteral("--owner"), kOwnerEmail};
        QTest::newRow("an owner that is no email address")
            << QStringList{QStringLiteral("--shared"), QStringLiteral("--owner"), QStringLiteral("asha")};
        QTest::newRow("an owner without a value") << QStringList{QStringLiteral("--shared"), QStringLiteral("--owner")};
    }

    void ownerOptionsThatCannotHoldAreRefusedAtStart()
    {
        QFETCH(QStringList, args);
        StandInService service(fresh(args));
        QVERIFY(!service.started());
        QVERIFY2(service.failure().contains(QStringLiteral("--owner")), qPrintable(service.failure()));
    }
};

QTEST_GUILESS_MAIN(StandInClaimTest)
#include "test_service_claim.moc"
