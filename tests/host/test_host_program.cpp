// The real host program with a stand-in application library beside it: what the application is
// given (its arguments untouched and in order, the messenger, a window not yet shown), the exit
// codes, and calls travelling over the host's messenger.
#include "support/private_bus.h"
#include "test_host_share_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The error reply must carry this text exactly. It is compared whole, so a new wording in the host
// has to be repeated here and in the channel test, which holds its own copy.
constexpr auto kShareUnavailable =
    "Your desktop could not prepare sharing. Use Copy all cards, open the customer chat and paste, or open the sharing folder.";

// What one run left behind. The starting values describe a crash with code -1, so a run that timed
// out cannot pass for a normal exit.
struct HostRun
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QJsonObject report;
    QByteArray errors;
};

// Brings the expected bytes into the form used in the report's argument list: "a b" turns into
// "a%20b", and an empty argument stays an empty string in its place.
QStringList percentEncoded(const QList<QByteArray>& arguments)
{
    QStringList encoded;
    for (const QByteArray& argument : arguments) encoded << QString::fromUtf8(argument.toPercentEncoding());
    return encoded;
}

}  // namespace

class TestHostProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    QString program() const { return m_folder.filePath(QStringLiteral("nabru_sales")); }
    QString library() const { return m_folder.filePath(QStringLiteral("data/app.so")); }

    // Runs the host with these argument bytes; through the shell, so bytes that are not UTF-8
    // reach it as they are.
    HostRun run(const QList<QByteArray>& arguments, const QMap<QString, QString>& environment = {})
    {
        // After -c and the script, the shell takes the next word as $0, here the program, and the
        // rest as $1 onwards. exec replaces the shell with the host, so the exit code, the exit
        // status and a kill all concern the host itself.
        QByteArray script = "exec \"$0\"";
        // Two arguments give: exec "$0" "$(printf '%b' "$1")" "$(printf '%b' "$2")". The outer
        // quotes keep an empty or spaced argument as one argument. A list may hold up to nine,
        // because the shell reads "$10" as "$1" followed by a 0, and no argument may end in a
        // newline, which a command substitution drops.
        for (int i = 0; i < arguments.size(); ++i) script += " \"$(printf '%b' \"$" + QByteArray::number(i + 1) + "\")\"";
        QStringList shellArguments{QStringLiteral("-c"), QString::fromLatin1(script), program()};
        for (const QByteArray& argument : arguments) {
            QByteArray escaped;
            // printf's %b turns a backslash, a 0 and octal digits back into the byte: "a" is 97
            // and travels as \0141, 0xff as \0377. Without the cast, 0xff would be a negative
            // number where char is signed.
            for (const char byte : argument) escaped += "\\0" + QByteArray::number(static_cast<unsigned char>(byte), 8);
            shellArguments << QString::fromLatin1(escaped);
        }
        const QString reportPath = m_folder.filePath(QStringLiteral("report.json"));
        // When the host ends before a report is written, one left by an earlier run would
        // otherwise be read as this run's.
        QFile::remove(reportPath);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform needs no display, and its fixed screen size is what the expected
        // window size is worked out from.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("NABRU_FAKE_APP_REPORT"), reportPath);
        // No bus unless a test brings its own: the machine's desktop never answers the host here.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
        // Inserted last, so a caller's value replaces a default from above. The share test puts in
        // its own bus address this way.
        for (auto it = environment.constBegin(); it != environment.constEnd(); ++it) env.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("/bin/sh"), shellArguments);
        HostRun result;
        // A host that hangs is killed and waited for, so that it cannot write into the next run's
        // report. The default result then fails the caller's check of the exit code.
        if (!process.waitForFinished(120'000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.errors = process.readAllStandardError();
        QFile report(reportPath);
        // Without a readable report the object stays empty, and lookups in it give their default
        // values.
        if (report.open(QIODevice::ReadOnly)) result.report = QJsonDocument::fromJson(report.readAll()).object();
        return result;
    }

private slots:
    // Runs once before the tests; if a check fails here, Qt Test does not run them.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("data")));
        // A copy: the host finds data/ beside its own file, wherever a link points.
        QVERIFY(QFile::copy(QStringLiteral(NABRU_TEST_DIST "/nabru_sales"), program()));
        // The shell can exec the copy only if its execute bit is set.
        QVERIFY(QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner));
        QVERIFY(QFile::copy(QStringLiteral(NABRU_TEST_FAKE_APP), library()));
        QVERIFY(QFile::link(QStringLiteral(NABRU_TEST_DIST "/assets"), m_folder.filePath(QStringLiteral("assets"))));
    }

    void theApplicationGetsItsArgumentsUntouched_data()
    {
        QTest::addColumn<QList<QByteArray>>("given");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::newRow("none") << QList<QByteArray>{} << QList<QByteArray>{};
        // Qt's own options are the application's: the host's Qt never sees them.
        const QList<QByteArray> qtOptions{"--demo", "-platform", "xcb", "-style", "fusion", "-reverse", "--", "", "a b"};
        QTest::newRow("Qt's options pass on in order") << qtOptions << qtOptions;
        // The byte 0xff never occurs in UTF-8, and ed a0 80 would encode a surrogate, which UTF-8
        // forbids. The whole argument becomes empty, "bad" included, but it is not dropped, so the
        // fourth argument stays the fourth.
        QTest::newRow("not UTF-8 becomes empty in its place")
            << QList<QByteArray>{"first", "bad\xff", "\xed\xa0\x80", "ऋतु"} << QList<QByteArray>{"first", "", "", "ऋतु"};
        // A different letter case, no equals sign, and a letter in front: all three have to reach
        // the application instead of starting the self-check.
        const QList<QByteArray> nearMisses{"--Verify-Catalogue-Share=/tmp", "--verify-catalogue-share", "x--verify-catalogue-share=/tmp"};
        QTest::newRow("near misses of the self-check") << nearMisses << nearMisses;
    }

    void theApplicationGetsItsArgumentsUntouched()
    {
        QFETCH(QList<QByteArray>, given);
        QFETCH(QList<QByteArray>, received);
        const HostRun result = run(given);
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 0);
        QStringList arguments;
        for (const QJsonValue& argument : result.report.value(QStringLiteral("arguments")).toArray()) arguments << argument.toString();
        QCOMPARE(arguments, percentEncoded(received));
        // A report without these keys fails both checks: the missing messenger reads as false, and
        // visibleAtStart falls back to true.
        QVERIFY(result.report.value(QStringLiteral("messenger")).toBool());
        // Built hidden; shown only once the application has built its content.
        QCOMPARE(result.report.value(QStringLiteral("visibleAtStart")).toBool(true), false);
        const QJsonObject window = result.report.value(QStringLiteral("window")).toObject();
        QCOMPARE(window.value(QStringLiteral("title")).toString(), QStringLiteral("Nabru Radod ER"));
        // 1440 by 940 kept 16 pixels inside each edge of the offscreen screen's 800 by 800.
        QCOMPARE(window.value(QStringLiteral("width")).toInt(), 768);
        QCOMPARE(window.value(QStringLiteral("height")).toInt(), 768);
    }

    void theProgramCarriesItsVersionAndIcon()
    {
        const HostRun result = run({});
        QCOMPARE(result.exitCode, 0);
        // A literal, so it has to follow when the program's version changes.
        QCOMPARE(result.report.value(QStringLiteral("version")).toString(), QStringLiteral("0.3.41+46"));
        QList<int> sizes;
        for (const QJsonValue& size : result.report.value(QStringLiteral("iconSizes")).toArray()) sizes << size.toInt();
        // Square, at each size the desktop asks for.
        QCOMPARE(sizes, (QList<int>{160016, 240024, 320032, 480048, 640064, 1280128, 2560256}));
    }

    void anApplicationThatFailsToStartExitsWithOne()
    {
        const HostRun result = run({"--demo"}, {{QStringLiteral("NABRU_FAKE_APP_FAIL"), QStringLiteral("1")}});
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(!result.report.contains(QStringLiteral("window")));
    }

    // copyFiles is a method the share channel does answer, so here the channel name alone leads to
    // "not implemented".
    void anUnknownChannelIsNotImplemented()
    {
        const HostRun result = run({}, {{QStringLiteral("NABRU_FAKE_APP_CALL"), QStringLiteral("copyFiles")},
                                        {QStringLiteral("NABRU_FAKE_APP_CHANNEL"), QStringLiteral("corvelo/elsewhere")}});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.report.value(QStringLiteral("reply")).toObject().value(QStringLiteral("kind")).toString(),
                 QStringLiteral("not implemented"));
    }

    void theCatalogueShareChannelAnswersThroughTheHost_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("inOrder");
        QTest::addColumn<QString>("kind");
        QTest::newRow("copy") << QStringLiteral("copyFiles") << true << QStringLiteral("success");
        QTest::newRow("share") << QStringLiteral("shareFiles") << true << QStringLiteral("success");
        QTest::newRow("out of order") << QStringLiteral("copyFiles") << false << QStringLiteral("error");
        QTest::newRow("another letter case") << QStringLiteral("ShareFiles") << true << QStringLiteral("not implemented");
    }

    void theCatalogueShareChannelAnswersThroughTheHost()
    {
        QFETCH(QString, method);
        QFETCH(bool, inOrder);
        QFETCH(QString, kind);
        PrivateSessionBus bus;
        QVERIFY(bus.start());
        FakeFileManager fileManager;
        QVERIFY(fileManager.start(bus.address()));
        const CardFolder cards;
        QVERIFY(cards.isValid());
        QStringList paths = cards.make({QStringLiteral("01-card.png"), QStringLiteral("01-2-card.png"), QStringLiteral("02-card.png")});
        // Turns 01, 01-2, 02 into 02, 01-2, 01.
        if (!inOrder) std::swap(paths[0], paths[2]);

        // The paths travel in one variable, separated by newlines, so no path may contain one.
        const HostRun result = run({}, {{QStringLiteral("NABRU_FAKE_APP_CALL"), method},
                                        {QStringLiteral("NABRU_FAKE_APP_FILES"), paths.join(u'\n')},
                                        {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.address())}});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject reply = result.report.value(QStringLiteral("reply")).toObject();
        QCOMPARE(reply.value(QStringLiteral("kind")).toString(), kind);
        // Compared as a JSON value, so the number 1 or the text "true" would not pass.
        if (kind == QStringLiteral("success")) QCOMPARE(reply.value(QStringLiteral("result")), QJsonValue(true));
        if (kind == QStringLiteral("error")) {
            QCOMPARE(reply.value(QStringLiteral("code")).toString(), QStringLiteral("share_unavailable"));
            QCOMPARE(reply.value(QStringLiteral("message")).toString(), QString(kShareUnavailable));
        }
        // Only a share that was accepted reaches the file manager, with the cards in their order.
        const QStringList shown = method == QStringLiteral("shareFiles") ? QStringList{showItemsLine(paths)} : QStringList{};
        // The whole list is compared: a share must have left exactly one entry, and a copy or a
        // refused call none.
        QCOMPARE(fileManager.calls(), shown);
    }

    void withoutTheApplicationLibraryExitsWithOne()
    {
        QVERIFY(QFile::rename(library(), library() + QStringLiteral(".away")));
        const HostRun result = run({"--demo"});
        // Put back before the result is checked, because a failing check leaves the function at
        // once and the folder would stay without its library.
        QVERIFY(QFile::rename(library() + QStringLiteral(".away"), library()));
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.report.isEmpty());
        QVERIFY2(result.errors.contains("app.so"), result.errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestHostProgram)
#include "test_host_program.moc"
