// The stand-in's hashing and secure random: published answers, and stored
// password forms and session digests written by earlier builds, so a data root
// made before still signs in.
#include "access/password_hash.h"
#include "access/secure_random.h"
#include "access/sha256.h"
#include "support/blocking_http.h"
#include "support/stand_in.h"
#include "support/stand_in_database.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Written by an earlier build of the service, byte for byte.
constexpr auto kEarlierOwnerForm = "pbkdf2-sha256$100000$00112233445566778899aabbccddeeff$"
                                   "d0e2a0e8fb4a48f36fb09c4b73aee36c274ec59f729a301ed07ea7a8e3d4579e";
// The plain text behind the stored form above. The form holds only scheme, rounds, salt and
// derived key, so neither constant can be changed without the other.
constexpr auto kEarlierOwnerPassword = "Loom-Shuttle 42";
// Four fields split by dollar signs: scheme, round count, salt as 32 hex digits (16 bytes) and
// derived key as 64 hex digits (32 bytes).
constexpr auto kEarlierStaffForm = "pbkdf2-sha256$100000$51e772beef30c631890d404daba3a09b$"
                                   "b410385336daa9a1890862c04a922893db011fcc03cade1f5c3ea1a6eec0c66b";
constexpr auto kEarlierStaffPassword = "sewing-room";
constexpr auto kEarlierToken = "3f2a9c4e5d6b7a8190a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607";
// SHA-256 over the 64 characters of the token as text, not over the 32 bytes those digits would
// decode to.
constexpr auto kEarlierTokenDigest = "933a9a31bd1ec48f77411e602e20432665e5a2fd083da2e05584c8d831939f8d";

QByteArray hexOf(const std::string& bytes) { return QByteArray::fromStdString(toHex(bytes)); }

} // namespace

// Qt Test runs each private slot as a test, and a slot with a partner ending in _data once per row
// that partner adds. The slots share no fields, so none depends on another having run.
class StandInCryptoTest : public QObject
{
    Q_OBJECT

private slots:
    void sha256KnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray()
                               << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // The message is 56 bytes long. With the padding byte and the 8-byte length it needs 65,
        // one more than a 64-byte block holds, so the padding spills into a second block.
        QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                    << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        // 1000000 bytes fill exactly 15625 blocks of 64, so the padding gets a block of its own.
        QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                     << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
        // The explicit length 3 is needed: without it QByteArray would stop at the zero byte and
        // the row would hash just "a".
        QTest::newRow("zero bytes inside") << QByteArray("a\0b", 3)
                                           << QByteArray("59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
        QTest::newRow("session token of an earlier build") << QByteArray(kEarlierToken) << QByteArray(kEarlierTokenDigest);
    }

    void sha256KnownAnswers()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        QCOMPARE(QByteArray::fromStdString(toHex(sha256(input.toStdString()))), digest);
    }

    void pbkdf2KnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        // The column type must match the streamed value exactly, which is why the rows write 1u
        // and 80000u rather than plain ints.
        QTest::addColumn<unsigned>("iterations");
        QTest::addColumn<QByteArray>("derived");
        // The 128 hex digits are 64 bytes, twice what one SHA-256 yields, so the derivation has to
        // produce and join two output blocks.
        QTest::newRow("one round") << QByteArray("passwd") << QByteArray("salt") << 1u
                                   << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                                 "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("80000 rounds") << QByteArray("Password") << QByteArray("NaCl") << 80000u
                                      << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                                    "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        // Same inputs as the first row but 20 bytes of output, which must equal the first 20 bytes
        // of that longer answer.
        QTest::newRow("shorter than a block") << QByteArray("passwd") << QByteArray("salt") << 1u
                                              << QByteArray("55ac046e56e3089fec1691c22544b605f9418521");
    }

    void pbkdf2KnownAnswers()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(unsigned, iterations);
        QFETCH(QByteArray, derived);
        // The expected answer sets the length asked for: two hex digits a byte, so 128 digits ask
        // for 64 bytes and 40 digits for 20.
        const auto bytes = pbkdf2Sha256(password.toStdString(), salt.toStdString(), iterations, derived.size() / 2);
        QCOMPARE(hexOf(bytes), derived);
    }

    void storedFormsOfEarlierBuildsVerify_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("default rounds") << QByteArray(kEarlierOwnerForm) << QByteArray(kEarlierOwnerPassword);
        QTest::newRow("made by hashPassword") << QByteArray(kEarlierStaffForm) << QByteArray(kEarlierStaffPassword);
        // Rounds and salt length differ from what hashPassword writes, so this row passes only if
        // verifyPassword takes both from the stored form instead of assuming 100000 rounds and 16
        // bytes.
        QTest::newRow("1000 rounds, 10-byte salt")
            << QByteArray("pbkdf2-sha256$1000$6e616272752d73616c74$"
                          "389dfcccd3b9d1b7fb4de614a9872d693ec36e563728aafb464dbd50c328f165")
            << QByteArray("kai-2024");
        // The derivation works on bytes, so the encoding is part of the password: as UTF-8 these
        // 11 characters become 13 bytes.
        QTest::newRow("one round, non-ASCII password")
            << QByteArray("pbkdf2-sha256$1$00112233445566778899aabbccddeeff$"
                          "fcdd335465e54b88215ded81f3b7570d422cfae2d27c108640863053b0d7c389")
            << QStringLiteral(u"Ümlaut päss").toUtf8();
    }

    // Each form must accept its own password and refuse four near misses: one character more, one
    // byte less, a changed hash digit and a changed salt digit.
    void storedFormsOfEarlierBuildsVerify()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, password);
        QVERIFY(verifyPassword(password.toStdString(), stored.toStdString()));
        QVERIFY(!verifyPassword((password + "x").toStdString(), stored.toStdString()));
        QVERIFY(!verifyPassword(password.chopped(1).toStdString(), stored.toStdString()));
        auto altered = stored;
        // The replacement is again a hex digit and never the one already there, for example 'e'
        // becomes '0' and '0' becomes '1'. The form stays well formed, so the refusal has to come
        // from comparing the hash.
        altered[altered.size() - 1] = altered.back() == '0' ? '1' : '0';
        QVERIFY(!verifyPassword(password.toStdString(), altered.toStdString()));
        auto otherSalt = stored;
        // The inner search finds the dollar sign after the scheme, the outer one the sign after
        // the rounds, and the final 1 steps onto the first salt digit. With 1000 rounds those are
        // positions 13, 18 and 19.
        const auto saltAt = otherSalt.indexOf('$', otherSalt.indexOf('$') + 1) + 1;
        otherSalt[saltAt] = otherSalt[saltAt] == 'f' ? 'e' : 'f';
        QVERIFY(!verifyPassword(password.toStdString(), otherSalt.toStdString()));
    }

    void hashPasswordWritesTheEarlierForm()
    {
        const std::string password = "Kesar-owner-2026";
        const auto stored = QString::fromStdString(hashPassword(password));
        // The groups capture the salt and the hash. The dollar signs inside are escaped because a
        // bare one would mean the end of the text.
        const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$100000\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
        const auto match = form.match(stored);
        // A failed check leaves the test here, so the captures below are read only from a real
        // match.
        QVERIFY2(match.hasMatch(), qPrintable(stored));
        const auto salt = QByteArray::fromHex(match.captured(1).toLatin1()).toStdString();
        // Derives the key again from the decoded 16 salt bytes, so the written form is checked
        // without relying on verifyPassword, which could share a mistake with hashPassword.
        QCOMPARE(hexOf(pbkdf2Sha256(password, salt, 100000, 32)), match.captured(2).toLatin1());
        QVERIFY(verifyPassword(password, stored.toStdString()));
        QVERIFY(!verifyPassword("Kesar-owner-2025", stored.toStdString()));
        // A fresh salt every time, so equal passwords are not seen as equal.
        QVERIFY(QString::fromStdString(hashPassword(password)) != stored);
    }

    void malformedStoredFormsRefuse_data()
    {
        // Forms this service never writes; the well-formed one of these verifies "kai-2024".
        QTest::addColumn<QByteArray>("stored");
        // With 1000 rounds and the 10-byte salt this hash does match the password, so a row that
        // keeps those parts intact is refused for its shape, not for a wrong password.
        const QByteArray hash("389dfcccd3b9d1b7fb4de614a9872d693ec36e563728aafb464dbd50c328f165");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("scheme alone") << QByteArray("pbkdf2-sha256");
        QTest::newRow("other scheme") << "pbkdf2-sha1$1000$6e616272752d73616c74$" + hash;
        QTest::newRow("no rounds") << "pbkdf2-sha256$$6e616272752d73616c74$" + hash;
        QTest::newRow("zero rounds") << "pbkdf2-sha256$0$6e616272752d73616c74$" + hash;
        QTest::newRow("too many rounds") << "pbkdf2-sha256$10000001$6e616272752d73616c74$" + hash;
        QTest::newRow("negative rounds") << "pbkdf2-sha256$-1000$6e616272752d73616c74$" + hash;
        // Two empty strings count as equal in constantTimeEqual, so if the derived length followed
        // the stored hash, an empty one would match any password. It has to be refused before
        // that.
        QTest::newRow("no hash") << QByteArray("pbkdf2-sha256$1000$6e616272752d73616c74$");
        QTest::newRow("extra part") << "pbkdf2-sha256$1000$6e616272752d73616c74$" + hash + "$";
        QTest::newRow("odd hash digits") << "pbkdf2-sha256$1000$6e616272752d73616c74$" + hash + "0";
        QTest::newRow("odd salt digits") << "pbkdf2-sha256$1000$6e616272752d73616c740$" + hash;
        QTest::newRow("non-hex hash") << "pbkdf2-sha256$1000$6e616272752d73616c74$" + hash.chopped(2) + "zz";
        // A decoder that skips characters outside the hex digits would drop the "zz", arrive at
        // the good salt and accept this form.
        QTest::newRow("non-hex salt") << "pbkdf2-sha256$1000$6e616272752d73616c74zz$" + hash;
        QTest::newRow("signed hex salt") << "pbkdf2-sha256$1000$6e616272752d73616c74+0$" + hash;
    }

    void malformedStoredFormsRefuse()
    {
        QFETCH(QByteArray, stored);
        QVERIFY(!verifyPassword("kai-2024", stored.toStdString()));
    }

    void constantTimeEqualCompares_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("control-token") << QByteArray("control-token") << true;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("last byte differs") << QByteArray("control-token") << QByteArray("control-tokem") << false;
        QTest::newRow("first byte differs") << QByteArray("control-token") << QByteArray("Control-token") << false;
        // The shared 7 bytes are equal and only the lengths, 7 and 13, differ, so comparing just
        // the shorter length would wrongly say equal.
        QTest::newRow("prefix") << QByteArray("control") << QByteArray("control-token") << false;
        QTest::newRow("one empty") << QByteArray() << QByteArray("x") << false;
        // The difference lies behind a zero byte, where a comparison of C strings would already
        // have stopped.
        QTest::newRow("after a zero byte") << QByteArray("a\0b", 3) << QByteArray("a\0c", 3) << false;
    }

    void constantTimeEqualCompares()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(constantTimeEqual(a.toStdString(), b.toStdString()), equal);
        // Swapped arguments catch a comparison that takes its length from one side only.
        QCOMPARE(constantTimeEqual(b.toStdString(), a.toStdString()), equal);
    }

    void secureRandomGivesFreshBytes()
    {
        QCOMPARE(secureRandomBytes(0).size(), std::size_t(0));
        QCOMPARE(secureRandomBytes(16).size(), std::size_t(16));
        // The argument counts bytes, not digits: 32 bytes come back as 64 hex digits.
        const auto first = QString::fromStdString(secureRandomHex(32));
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first).hasMatch(), qPrintable(first));
        QVERIFY(QString::fromStdString(secureRandomHex(32)) != first);
        // Not all zero bytes, as a generator that failed quietly would give.
        QVERIFY(secureRandomBytes(64) != std::string(64, '\0'));
    }

    // A data root whose password forms and open session were written by an
    // earlier build keeps both working through the real service.
    void dataRootOfEarlierBuildSignsIn()
    {
        // Declared before both services, so it is destroyed after them and the directory outlives
        // whatever uses it.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        {
            // The first start on the empty root has to leave the user rows that the updates below
            // change. The inner scope ends this service before the database is edited.
            StandInService first({{}, root.path(), QProcessEnvironment::systemEnvironment()});
            QVERIFY2(first.started(), qPrintable(first.failure()));
        }
        QVERIFY(changeStandInDatabase(root.path(), "UPDATE users SET password = ?1 WHERE id = 'user-owner'",
                        {QString::fromLatin1(kEarlierOwnerForm)}));
        QVERIFY(changeStandInDatabase(root.path(), "UPDATE users SET password = ?1 WHERE id = 'user-staff'",
                        {QString::fromLatin1(kEarlierStaffForm)}));
        // The row holds the digest, while the token itself is sent only in the cookie further
        // down. The expiry is in epoch seconds, 86400 ahead of now, so the session is open for a
        // day whenever the test runs.
        QVERIFY(changeStandInDatabase(root.path(),
                        "INSERT INTO sessions(token_hash, user_id, created_at, expires_at) "
                        "VALUES(?1, 'user-owner', '2026-12-30T08:00:00Z', ?2)",
                        {QString::fromLatin1(kEarlierTokenDigest),
                         QString::number(QDateTime::currentSecsSinceEpoch() + 86400)}));

        StandInService service({{}, root.path(), QProcessEnvironment::systemEnvironment()});
        QVERIFY2(service.started(), qPrintable(service.failure()));
        const auto login = [&](const char* identity, const char* password) {
            // The demo business's accounts sign in as staff do; the account sign-in opens the own workspace only.
            return sendRequest(service.apiBase() + QStringLiteral("/auth/login"), "POST",
                               jsonBody(Json{{"email", identity}, {"password", password}}));
        };
        // Gives the role on success and otherwise the status as text, such as "401", so one
        // comparison covers both an accepted and a refused cookie.
        const auto role = [&](const QString& cookie) {
            const auto me = sendRequest(service.apiBase() + QStringLiteral("/me"), "GET", {}, cookie);
            return me.status == 200 ? qs(stringAt(me.json, "role")) : QString::number(me.status);
        };

        const auto owner = login("harish", kEarlierOwnerPassword);
        QCOMPARE(owner.status, 200);
        QCOMPARE(role(owner.sessionCookie()), QStringLiteral("owner"));
        const auto staff = login("farhan@kesarbagh.example", kEarlierStaffPassword);
        QCOMPARE(staff.status, 200);
        QCOMPARE(role(staff.sessionCookie()), QStringLiteral("staff"));
        // Both passwords are valid for some account, so these refusals show that a password is
        // checked against the account named in the request.
        QCOMPARE(login("harish", kEarlierStaffPassword).status, 401);
        QCOMPARE(login("farhan", kEarlierOwnerPassword).status, 401);

        // No login comes first: this cookie works only through the session row inserted above,
        // found by the digest of its token.
        QCOMPARE(role(QStringLiteral("nabru_session=") + QString::fromLatin1(kEarlierToken)), QStringLiteral("owner"));
        // In upper case the digits stand for the same bytes, but the digest is taken over the
        // text, so no session matches.
        QCOMPARE(role(QStringLiteral("nabru_session=") + QString::fromLatin1(kEarlierToken).toUpper()),
                 QStringLiteral("401"));

        // New sessions are kept under the same digest of their token.
        const auto token = owner.sessionCookie().section(QLatin1Char('='), 1).toStdString();
        // Searches the raw database bytes for the digest in hex, and then for the token from the
        // owner's cookie, which must not be stored in plain text.
        QVERIFY(service.databaseBytes().contains(QByteArray::fromStdString(toHex(sha256(token)))));
        QVERIFY(!service.databaseBytes().contains(QByteArray::fromStdString(token)));
    }
};

QTEST_GUILESS_MAIN(StandInCryptoTest)
#include "test_service_crypto.moc"
