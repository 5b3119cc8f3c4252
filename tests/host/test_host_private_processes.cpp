// The test's own bus and display end with the test process, also when it is killed before it
// could stop them, so nothing is left running on the machine.
#include "support/private_bus.h"
#include "support/private_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <sys/types.h>
#include <sys/wait.h>

namespace {

// Gone or only a zombie nobody reaped yet.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

} // namespace

class TestHostPrivateProcesses : public QObject
{
    Q_OBJECT

private slots:
    void endWithAKilledTest_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("session bus") << QStringLiteral("--leave-bus");
        QTest::newRow("display") << QStringLiteral("--leave-display");
    }

    void endWithAKilledTest()
    {
        QFETCH(QString, what);
        QProcess test;
        test.start(QCoreApplication::applicationFilePath(), {what});
        QVERIFY(test.waitForFinished(120'000));
        QCOMPARE(test.exitStatus(), QProcess::CrashExit);
        const QList<QByteArray> lines = test.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 2);
        const qint64 pid = lines[0].toLongLong();
        QVERIFY(pid > 0);
        // What the killed test could not clean up: its bus folder.
        if (!lines[1].isEmpty()) QDir(QString::fromLocal8Bit(lines[1])).removeRecursively();
        QTRY_VERIFY_WITH_TIMEOUT(!running(pid), 30'000);
    }
};

// Started with an option, it starts the bus or the display, says which process and folder it is, and
// is killed at once: no destructor stops anything.
int main(int argc, char** argv)
{
    if (argc == 2 && (qstrcmp(argv[1], "--leave-bus") == 0 || qstrcmp(argv[1], "--leave-display") == 0)) {
        QCoreApplication application(argc, argv);
        qint64 pid = 0;
        QByteArray folder;
        if (qstrcmp(argv[1], "--leave-bus") == 0) {
            auto* bus = new PrivateSessionBus;
            if (!bus->start()) return 1;
            pid = bus->processId();
            // "unix:path=<folder>/dbus-…,guid=…"
            const QByteArray address = bus->address();
            const QByteArray path = address.mid(address.indexOf('=') + 1).split(',').value(0);
            folder = QFileInfo(QString::fromLocal8Bit(path)).path().toLocal8Bit();
        } else {
            auto* display = new PrivateDisplay;
            if (!display->start()) return 1;
            pid = display->processId();
        }
        std::printf("%lld\n%s\n", static_cast<long long>(pid), folder.constData());
        std::fflush(stdout);
        ::raise(SIGKILL);
        return 1;
    }
    QCoreApplication application(argc, argv);
    TestHostPrivateProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_private_processes.moc"
