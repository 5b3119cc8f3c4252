// How the service tells the `start` that spawned it that it is up, or why it is not:
// one JSON line on the pipe handed over as --ready-fd, and what `start` makes of it.
#include "support/blocking_http.h"
#include "support/stand_in.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

namespace {

// Bounds, not waits: a loaded machine can take seconds to start a program.
constexpr int kRunMs = 90000;

QString serviceProgram() { return QString::fromLatin1(StandInService::kServiceProgram); }

// `serve` with its report pipe on this process's standard output and its own output in `log`.
void startReporting(QProcess& process, const QString& log, const QStringList& serveArgs)
{
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" 3>&1 1>>\"%1\" 2>&1").arg(log),
                                     serviceProgram(), QStringLiteral("serve")}
                         + serveArgs + QStringList{QStringLiteral("--ready-fd"), QStringLiteral("3")});
    process.start();
}

// The first line the service reports, parsed; null when the pipe ended without one.
Json reportLine(QProcess& process)
{
    QDeadlineTimer deadline(kRunMs);
    while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
        process.waitForReadyRead(int(deadline.remainingTime()));
    if (!process.canReadLine()) return nullptr;
    return Json::parse(process.readLine().trimmed().toStdString(), nullptr, false);
}

struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Finished runStart(const QString& dataRoot)
{
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NABRU_DATA_HOME"), dataRoot);
    process.setProcessEnvironment(environment);
    process.start(serviceProgram(), {QStringLiteral("start")});
    process.waitForFinished(kRunMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Stops the service a `start` left running on the data root, through its published control.
void stopPublished(const QString& dataRoot)
{
    QFile record(dataRoot + QStringLiteral("/data/private/desktop-service.json"));
    if (!record.open(QIODevice::ReadOnly)) return;
    const auto content = Json::parse(record.readAll().toStdString(), nullptr, false);
    sendRequest(qs(stringAt(content, "origin")) + QStringLiteral("/internal/desktop/stop"), "POST", {}, {},
                {{"X-Nabru-Desktop-Control", QByteArray::fromStdString(stringAt(content, "control"))}});
}

} // namespace

class TestServiceStart : public QObject
{
    Q_OBJECT

private slots:
    void serveReportsItsOriginOnceItListens()
    {
        QTemporaryDir root;
        QProcess process;
        startReporting(process, root.filePath(QStringLiteral("serve.log")),
                       {QStringLiteral("--data-root"), root.path(), QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--today"),
                        QString::fromLatin1(StandInService::kToday)});
        const auto stop = qScopeGuard([&] {
            process.terminate();
            process.waitForFinished(kRunMs);
        });
        const auto report = reportLine(process);
        QVERIFY2(report.is_object() && report.contains("origin"), report.dump().c_str());
        const auto origin = qs(stringAt(report, "origin"));
        QVERIFY2(origin.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(origin));
        // Up and seeded by the time it says so.
        QCOMPARE(sendRequest(origin + QStringLiteral("/api/health")).status, 200);
        QCOMPARE(demoSignInAt(origin + QStringLiteral("/api")).status, 200);
    }

    void serveReportsWhyItCouldNotStart()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QTemporaryDir root;
        QProcess process;
        startReporting(process, root.filePath(QStringLiteral("serve.log")),
                       {QStringLiteral("--data-root"), root.path(), QStringLiteral("--port"),
                        QString::number(taken.serverPort())});
        const auto report = reportLine(process);
        QVERIFY2(report.is_object() && !stringAt(report, "error").empty(), report.dump().c_str());
        QVERIFY(!report.contains("origin"));
        QVERIFY(process.waitForFinished(kRunMs));
        QCOMPARE(process.exitCode(), 1);
    }

    // Two services never share a port: the second is refused, so no client of one data root is
    // ever answered by the service of another.
    void aSecondServiceOnTheSamePortIsRefused()
    {
        QTemporaryDir firstRoot;
        QProcess first;
        startReporting(first, firstRoot.filePath(QStringLiteral("serve.log")),
                       {QStringLiteral("--data-root"), firstRoot.path(), QStringLiteral("--port"), QStringLiteral("0")});
        const auto stopFirst = qScopeGuard([&] {
            first.terminate();
            first.waitForFinished(kRunMs);
        });
        const auto listening = reportLine(first);
        const auto origin = qs(stringAt(listening, "origin"));
        QVERIFY2(origin.startsWith(QStringLiteral("http://127.0.0.1:")), listening.dump().c_str());
        const QString port = origin.section(QLatin1Char(':'), -1);

        QTemporaryDir secondRoot;
        QProcess second;
        startReporting(second, secondRoot.filePath(QStringLiteral("serve.log")),
                       {QStringLiteral("--data-root"), secondRoot.path(), QStringLiteral("--port"), port});
        const auto stopSecond = qScopeGuard([&] {
            second.terminate();
            second.waitForFinished(kRunMs);
        });
        const auto report = reportLine(second);
        QVERIFY2(report.is_object() && !stringAt(report, "error").empty(), report.dump().c_str());
        QVERIFY(!report.contains("origin"));
        QVERIFY(second.waitForFinished(kRunMs));
        QCOMPARE(second.exitCode(), 1);
    }

    void readyFdMustBeAnOpenDescriptor_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("standard output") << "1";
        QTest::newRow("not a number") << "three";
        QTest::newRow("not open") << "999";
        QTest::newRow("too large") << "123456";
    }

    void readyFdMustBeAnOpenDescriptor()
    {
        QFETCH(QString, value);
        QTemporaryDir root;
        QProcess process;
        process.start(serviceProgram(), {QStringLiteral("serve"), QStringLiteral("--data-root"), root.path(),
                                         QStringLiteral("--ready-fd"), value});
        QVERIFY(process.waitForFinished(kRunMs));
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(process.readAllStandardError().trimmed(),
                 QByteArray("serve: --ready-fd needs an open file descriptor from 3 up."));
    }

    // A service that fails is reported by `start` with its text and exit code.
    void startReportsAServiceThatFails()
    {
        QTemporaryDir root;
        // A folder where the database file belongs: the service cannot open its store.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("data/postgres/workspace.sqlite3")));
        const auto started = runStart(root.path());
        QCOMPARE(started.exitCode, 1);
        QVERIFY(started.out.isEmpty());
        const auto log = root.path() + QStringLiteral("/data/logs/workspace-service.log");
        QCOMPARE(QString::fromUtf8(started.err.trimmed()),
                 QStringLiteral("start: the workspace service did not come up; see %1.").arg(log));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("serve: "));
    }

    // With the preferred port taken, `start` brings the service up on another one.
    void startTakesAnotherPortWhenThePreferredOneIsTaken()
    {
        QTcpServer preferred;
        const bool held = preferred.listen(QHostAddress::LocalHost, 4317);
        QTemporaryDir root;
        const auto stop = qScopeGuard([&] { stopPublished(root.path()); });
        const auto started = runStart(root.path());
        QCOMPARE(started.exitCode, 0);
        const auto printed = Json::parse(started.out.trimmed().toStdString(), nullptr, false);
        const auto origin = qs(stringAt(printed, "origin"));
        QVERIFY2(origin.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(origin));
        if (held) QVERIFY(origin != QStringLiteral("http://127.0.0.1:4317"));
        QCOMPARE(stringAt(sendRequest(origin + QStringLiteral("/api/health")).json, "product"),
                 std::string("Nabru Radod ER"));
    }
};

QTEST_GUILESS_MAIN(TestServiceStart)
#include "test_service_start.moc"
