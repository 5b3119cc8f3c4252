// Application updates: the update client's command over small client programs the test writes,
// the stop request to a loopback server, the install against the real client and a signed feed,
// the section and the start-up notice on real widgets.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "shell/workspace.h"
#include "kit/motion.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/scriptable_server.h"
#include "support/shots.h"
#include "support/stand_in.h"
#include "support/test_kit_support.h"
#include "workspace_admin/updates/app_updates.h"
#include "workspace_admin/updates/app_updates_state.h"
#include "workspace_admin/updates/update_notice.h"
#include "workspace_admin/updates/update_platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using Outcome = TaskOutcome<Json>;

// The scale of the time limits for the watchdog's own tests: tick 25 ms, silence 600 ms, run
// time 9 s, stop request 35 ms. Every other test runs under the real limits, which a loaded
// machine's slow client start cannot cross.
constexpr double kScale = 0.005;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QCoro::Task<bool> answer(bool yes)
{
    co_return yes;
}

QString labelText(QWidget& root, const char* name)
{
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(&root) ? label->text() : QString();
}

QStringList noteLines(QWidget& root)
{
    QStringList lines;
    for (auto* label : root.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("• ")) && label->isVisibleTo(&root)) lines << label->text();
    return lines;
}

}  // namespace

class AppUpdatesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryDataRoot> m_data;
    std::unique_ptr<QTemporaryDir> m_app;
    QTemporaryDir m_local;
    QStringList m_started;

    QString client() const { return m_app->path() + QStringLiteral("/runtime/nabru-workspace-service"); }

    // The update client, as a shell script in the application folder's runtime.
    void fakeClient(const QByteArray& body)
    {
        QFile::remove(client());
        QVERIFY(writeFile(client(), "#!/bin/sh\n" + body + "\n"));
        QVERIFY(QFile::setPermissions(client(), QFile::permissions(client()) | QFileDevice::ExeOwner));
    }

    // The real update client, with a feed signed under a key of its own made now.
    QString realClientWithFeed()
    {
        QFile::remove(client());
        QDir().mkpath(QFileInfo(client()).absolutePath());
        if (!QFile::link(QString::fromLatin1(StandInService::kServiceProgram), client())) return {};
        const QString feed = m_data->filePath(QStringLiteral("feed"));
        const QString installer = QFileInfo(QString::fromLatin1(StandInService::kServiceProgram)).absolutePath()
                                  + QStringLiteral("/nabru-stand-in-installer");
        QProcess publish;
        publish.start(client(), {QStringLiteral("update-client"), QStringLiteral("publish"), feed, QStringLiteral("0.3.42"),
                                 installer, QStringLiteral("Tiruppur knitwear sizes in one grid.")});
        if (!spinUntil([&publish] { return publish.state() == QProcess::NotRunning; }) || publish.exitCode() != 0)
            return {};
        qputenv("NABRU_UPDATE_FEED", feed.toUtf8());
        qputenv("NABRU_UPDATE_TRUSTED_KEY", publish.readAllStandardOutput().trimmed());
        return installer;
    }

    void writeControlFile(const QString& root, const Json& record)
    {
        QVERIFY(writeFile(root + QStringLiteral("/data/private/desktop-service.json"), QByteArray::fromStdString(record.dump())));
    }

private slots:
    void initTestCase()
    {
        // Chosen before the theme asks the desktop: that question starts a program on a worker, and a
        // fork while a test writes its fake client keeps the file open for writing in the child,
        // so starting the client fails ("Text file busy").
        MotionSettings::instance().setReducedMotion(true);
        applyKitTheme();
        setInstallerStarterForTests([this](const QString& program) {
            m_started << program;
            return QString();
        });
    }

    void init()
    {
        m_started.clear();
        AppUpdates::scaleTimeLimitsForTests(1.0);
        m_data = std::make_unique<TemporaryDataRoot>();
        qunsetenv("LOCALAPPDATA");
        forgetProjectRoot();
        m_app = std::make_unique<QTemporaryDir>();
        overrideApplicationRoot(m_app->path());
    }

    void cleanup()
    {
        qunsetenv("NABRU_UPDATE_FEED");
        qunsetenv("NABRU_UPDATE_TRUSTED_KEY");
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    void runsTheClientInTheApplicationFolder()
    {
        fakeClient("printf '%s\\n' \"$@\" > called\npwd >> called\nprintf '{\"available\":false,\"version\":\"0.3.41\"}'");
        const auto outcome = settle(AppUpdates::command(QStringLiteral("check")));
        QVERIFY2(outcome.ok(), qPrintable(outcome.done ? outcome.message() : QStringLiteral("not done")));
        QCOMPARE(outcome.value->value("available", true), false);
        const auto called = QString::fromUtf8(readFile(m_app->filePath(QStringLiteral("called")))).split(QLatin1Char('\n'));
        QCOMPARE(called.mid(0, 5), (QStringList{QStringLiteral("update-client"), QStringLiteral("check"), QStringLiteral("0.3.41"),
                                                m_data->path() + QStringLiteral("/outputs/updates"), m_app->path()}));
    }

    void readsProgressLinesAsTheyComplete()
    {
        // Two lines in one piece, then a line split across pieces, ignored lines, and a last
        // line without a line feed.
        fakeClient("printf '{\"type\":\"progress\",\"received\":1,\"total\":10}\\n"
                   "{\"type\":\"progress\",\"received\":2.9,\"total\":10,\"stage\":\"verifying\",\"speedBps\":1.9,\"resumed\":true}\\n"
                   "{\"type\":\"progr' >&2\n"
                   "while [ ! -e go ]; do sleep 0.01; done\n"
                   "printf 'ess\",\"received\":3,\"stage\":7}\\nnot json\\n[1,2]\\n{\"type\":\"other\",\"received\":9}\\n"
                   "{\"type\":\"progress\",\"received\":\"many\"}\\n\\n   \\n{\"type\":\"progress\",\"received\":4}' >&2\n"
                   "printf '{\"file\":null}'");
        QList<UpdateProgress> reports;
        const auto outcome = track(AppUpdates::command(QStringLiteral("download"),
                                                       [&reports](const UpdateProgress& report) { reports << report; }));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 30000);
        QCOMPARE(reports[0].received, 1);
        QCOMPARE(reports[0].total, 10);
        QCOMPARE(reports[0].stage, QStringLiteral("downloading"));
        QCOMPARE(reports[0].resumed, false);
        QCOMPARE(reports[1].received, 2);
        QCOMPARE(reports[1].stage, QStringLiteral("verifying"));
        QCOMPARE(reports[1].speed, 1);
        QCOMPARE(reports[1].resumed, true);
        QVERIFY(!outcome->done);

        QVERIFY(writeFile(m_app->filePath(QStringLiteral("go")), "go"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(outcome->ok());
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports[2].received, 3);
        QCOMPARE(reports[2].total, 0);
        QCOMPARE(reports[2].speed, 0);
        QCOMPARE(reports[2].stage, QStringLiteral("7"));
    }

    void resultFollowsExitCodeAndError_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("failure");
        const QString unavailable = QStringLiteral("Updates are unavailable.");
        QTest::newRow("answer") << QByteArray("printf '  {\"available\":true,\"version\":\"0.3.42\"}  \\n'") << QString();
        QTest::newRow("null error") << QByteArray("printf '{\"error\":null,\"available\":false}'") << QString();
        QTest::newRow("error with exit 0") << QByteArray("printf '{\"error\":\"Feed offline.\"}'") << QStringLiteral("Feed offline.");
        QTest::newRow("exit 3 without error") << QByteArray("printf '{\"available\":false}'; exit 3") << unavailable;
        QTest::newRow("exit 3 with error") << QByteArray("printf '{\"error\":\"Signed feed refused.\"}'; exit 3")
                                           << QStringLiteral("Signed feed refused.");
        QTest::newRow("nothing printed") << QByteArray("echo 'only a complaint' >&2") << unavailable;
        QTest::newRow("not an object") << QByteArray("printf '[1,2]'") << QStringLiteral("The update client's answer is not a JSON object.");
        QTest::newRow("not UTF-8") << QByteArray("printf '{\"version\":\"\\377\"}'") << QStringLiteral("The update client's answer is not valid UTF-8.");
        QTest::newRow("crashed") << QByteArray("printf '{\"available\":false}'; kill -9 $$") << unavailable;
        QTest::newRow("missing program") << QByteArray() << QStringLiteral("The update client could not be started.");
    }

    void resultFollowsExitCodeAndError()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, failure);
        if (!script.isEmpty()) fakeClient(script);
        const auto outcome = settle(AppUpdates::command(QStringLiteral("check")));
        QVERIFY(outcome.done);
        QCOMPARE(outcome.message(), failure);
        if (failure.isEmpty()) QVERIFY(outcome.ok() && outcome.value->is_object());
        else QCOMPARE(outcome.status(), 0);
    }

    void watchdogKillsASilentClient_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("failure");
        QTest::newRow("check") << QStringLiteral("check") << QStringLiteral("Update check stalled. Click Check for updates to try again.");
        QTest::newRow("download") << QStringLiteral("download")
                                  << QStringLiteral("Update download stalled. Your downloaded progress is saved — click Install update to resume.");
    }

    void watchdogKillsASilentClient()
    {
        QFETCH(QString, command);
        QFETCH(QString, failure);
        AppUpdates::scaleTimeLimitsForTests(kScale);
        fakeClient("echo '{\"type\":\"progress\",\"received\":1}' >&2\nexec sleep 120");
        QElapsedTimer clock;
        clock.start();
        const auto outcome = settle(AppUpdates::command(command), 60000);
        QVERIFY(outcome.done);
        QCOMPARE(outcome.message(), failure);
        QVERIFY(clock.elapsed() >= 550);
    }

    void outputKeepsTheWatchdogAwayUntilTheRunLimit()
    {
        // Ignored lines on standard error count as output: only the 9 s run limit ends it.
        AppUpdates::scaleTimeLimitsForTests(kScale);
        fakeClient("while true; do echo 'still here' >&2; sleep 0.05; done");
        QElapsedTimer clock;
        clock.start();
        const auto outcome = settle(AppUpdates::command(QStringLiteral("check")), 60000);
        QVERIFY(outcome.done);
        QCOMPARE(outcome.message(), QStringLiteral("Update check stalled. Click Check for updates to try again."));
        QVERIFY2(clock.elapsed() >= 8500, qPrintable(QString::number(clock.elapsed())));
    }

    void labelAndSpeed_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("fraction");  // -1: none
        const qint64 mb = 1048576;
        QTest::newRow("checking") << false << qint64(0) << qint64(0) << qint64(0) << false << QString()
                                  << QStringLiteral("Checking signed release feed…") << -1.0;
        QTest::newRow("verifying") << true << 10 * mb << 10 * mb << qint64(0) << false << QStringLiteral("verifying")
                                   << QStringLiteral("Verifying SHA-256 checksum & signature…") << 1.0;
        QTest::newRow("cached") << true << 10 * mb << 10 * mb << qint64(0) << true << QStringLiteral("cached")
                                << QStringLiteral("Using verified local installer…") << 1.0;
        QTest::newRow("starting, no total") << true << qint64(0) << qint64(0) << 2 * mb << true << QStringLiteral("downloading")
                                            << QStringLiteral("Starting download…") << -1.0;
        QTest::newRow("no total") << true << 5 * mb << qint64(0) << qint64(1000000) << false << QStringLiteral("downloading")
                                  << QStringLiteral("Downloading 5.0 MB… · 977 KB/s") << -1.0;
        QTest::newRow("no total, resumed") << true << 5 * mb << qint64(0) << 2 * mb << true << QStringLiteral("downloading")
                                           << QStringLiteral("Resuming · Downloading 5.0 MB… · 2.00 MB/s") << -1.0;
        QTest::newRow("with total") << true << 5 * mb / 2 << 10 * mb << qint64(0) << false << QStringLiteral("downloading")
                                    << QStringLiteral("Downloading 2.5 / 10.0 MB (25%)") << 0.25;
        QTest::newRow("with total, resumed") << true << 6 * mb << 8 * mb << qint64(512) << true << QStringLiteral("downloading")
                                             << QStringLiteral("Resuming · Downloading 6.0 / 8.0 MB (75%) · 1 KB/s") << 0.75;
        QTest::newRow("half a percent rounds up") << true << qint64(1) << qint64(8) << qint64(0) << false << QStringLiteral("other")
                                                  << QStringLiteral("Downloading 0.0 / 0.0 MB (13%)") << 0.125;
        QTest::newRow("more than the total") << true << 12 * mb << 10 * mb << qint64(0) << false << QStringLiteral("downloading")
                                             << QStringLiteral("Downloading 12.0 / 10.0 MB (100%)") << 1.0;
    }

    void labelAndSpeed()
    {
        QFETCH(bool, downloading);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, speed);
        QFETCH(bool, resumed);
        QFETCH(QString, stage);
        QFETCH(QString, label);
        QFETCH(double, fraction);
        AppUpdatesState state({});
        state.showForTests(true, downloading, received, total, speed, resumed, stage, std::nullopt, std::nullopt);
        QCOMPARE(state.progressLabel(), label);
        QCOMPARE(state.fraction().value_or(-1.0), fraction);
    }

    void formatsSpeed_data()
    {
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << QStringLiteral("0 KB/s");
        QTest::newRow("half a kilobyte rounds up") << qint64(512) << QStringLiteral("1 KB/s");
        QTest::newRow("a million bytes") << qint64(1000000) << QStringLiteral("977 KB/s");
        QTest::newRow("just under a megabyte") << qint64(1048575) << QStringLiteral("1024 KB/s");
        QTest::newRow("a megabyte") << qint64(1048576) << QStringLiteral("1.00 MB/s");
        QTest::newRow("two megabytes") << qint64(2097152) << QStringLiteral("2.00 MB/s");
    }

    void formatsSpeed()
    {
        QFETCH(qint64, speed);
        QFETCH(QString, text);
        QCOMPARE(AppUpdatesState::formatSpeed(speed), text);
    }

    void stopRequestGoesOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("allowed");
        QTest::newRow("127.0.0.1") << QStringLiteral("http://127.0.0.1:4310") << QStringLiteral("http://127.0.0.1:4310");
        QTest::newRow("trailing slash") << QStringLiteral("http://127.0.0.1:4310/") << QStringLiteral("http://127.0.0.1:4310");
        QTest::newRow("::1") << QStringLiteral("http://[::1]:4310") << QStringLiteral("http://[::1]:4310");
        QTest::newRow("localhost") << QStringLiteral("http://localhost:4310") << QStringLiteral("http://localhost:4310");
        QTest::newRow("another host") << QStringLiteral("http://192.0.2.7:4310") << QString();
        QTest::newRow("a name ending in loopback") << QStringLiteral("http://127.0.0.1.example.com:4310") << QString();
        QTest::newRow("user before the host") << QStringLiteral("http://127.0.0.1:4310@192.0.2.7:80") << QString();
        QTest::newRow("https elsewhere") << QStringLiteral("https://workspace.nabru.example") << QString();
        QTest::newRow("with a path") << QStringLiteral("http://127.0.0.1:4310/elsewhere") << QString();
        QTest::newRow("no port") << QStringLiteral("http://127.0.0.1") << QString();
        QTest::newRow("not an address") << QStringLiteral("127.0.0.1:4310") << QString();
    }

    void stopRequestGoesOnlyToLoopback()
    {
        QFETCH(QString, origin);
        QFETCH(QString, allowed);
        QCOMPARE(AppUpdates::stopRequestOrigin(origin).value_or(QString()), allowed);
    }

    void stopsTheInstalledService_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("sent");
        QTest::newRow("control file") << QStringLiteral("plain") << true;
        QTest::newRow("empty data home follows the data root") << QStringLiteral("empty home") << true;
        QTest::newRow("no control value") << QStringLiteral("no control") << false;
        QTest::newRow("no control file") << QStringLiteral("no file") << false;
        QTest::newRow("not an object") << QStringLiteral("list") << false;
        QTest::newRow("user before the host") << QStringLiteral("userinfo") << false;
        QTest::newRow("a path on the origin") << QStringLiteral("path") << false;
    }

    void stopsTheInstalledService()
    {
        QFETCH(QString, setup);
        QFETCH(bool, sent);
        ScriptableServer server;
        server.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, "{\"stopping\":true}"); });
        QString root = m_data->path();
        if (setup == QLatin1String("empty home")) {
            // The data root falls back to the user's data folder; so does the control file.
            root = m_local.path() + QStringLiteral("/Corvelo/Nabru");
            qputenv("NABRU_DATA_HOME", "");
            qputenv("LOCALAPPDATA", m_local.path().toUtf8());
            forgetProjectRoot();
        }
        const Json plain{{"origin", server.origin().toStdString()}, {"control", "k-7Q2"}};
        if (setup == QLatin1String("plain") || setup == QLatin1String("empty home")) writeControlFile(root, plain);
        if (setup == QLatin1String("no control")) writeControlFile(root, Json{{"origin", server.origin().toStdString()}});
        if (setup == QLatin1String("list")) writeControlFile(root, Json::array({server.origin().toStdString()}));
        if (setup == QLatin1String("userinfo"))
            writeControlFile(root, Json{{"origin", ("http://admin@" + server.origin().mid(7)).toStdString()}, {"control", "k"}});
        if (setup == QLatin1String("path"))
            writeControlFile(root, Json{{"origin", (server.origin() + "/other").toStdString()}, {"control", "k"}});

        const auto outcome = settle(AppUpdates::stopInstalledLocalService());
        QVERIFY(outcome.ok());
        QCOMPARE(server.count(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(server.last().method, QByteArray("POST"));
            QCOMPARE(server.last().target, QByteArray("/internal/desktop/stop"));
            QCOMPARE(server.last().header("X-Nabru-Desktop-Control"), QByteArray("k-7Q2"));
            QVERIFY(server.last().body.isEmpty());
        }
    }

    void aServiceThatDoesNotAnswerDoesNotHoldUpTheInstall()
    {
        // The stop request waits 700 ms at most.
        AppUpdates::scaleTimeLimitsForTests(0.1);
        ScriptableServer server;
        ScriptedAnswer never = ScriptedAnswer::json(200, "{}");
        never.held = true;
        server.queue(never);
        writeControlFile(m_data->path(), Json{{"origin", server.origin().toStdString()}, {"control", "k"}});
        fakeClient("mkdir -p \"$4\" && cp \"$0\" \"$4/NabruSetup\" && printf '{\"file\":\"%s/NabruSetup\"}' \"$4\"");
        AppUpdatesState state([] { return answer(true); });
        state.install();
        QTRY_COMPARE_WITH_TIMEOUT(m_started.size(), 1, 30000);
        QCOMPARE(server.count(), 1);
        QCOMPARE(m_started.first(), AppUpdates::downloadFolder() + QStringLiteral("/NabruSetup"));
    }

    void installStartsOnlyWhatLiesInTheFolder_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("failure");
        const QString outside = QStringLiteral("The downloaded installer is not in the update folder, so it was not started.");
        QTest::newRow("outside the folder") << QByteArray("cp \"$0\" \"$PWD/NabruSetup\"; printf '{\"file\":\"%s/NabruSetup\"}' \"$PWD\"")
                                            << outside;
        QTest::newRow("climbs out of the folder")
            << QByteArray("mkdir -p \"$4\"; cp \"$0\" \"$4/../../NabruSetup\"; printf '{\"file\":\"%s/../../NabruSetup\"}' \"$4\"")
            << outside;
        QTest::newRow("a link inside to a file outside")
            << QByteArray("mkdir -p \"$4\"; cp \"$0\" \"$PWD/NabruSetup\"; ln -s \"$PWD/NabruSetup\" \"$4/NabruSetup\"; "
                          "printf '{\"file\":\"%s/NabruSetup\"}' \"$4\"")
            << outside;
        QTest::newRow("the folder itself") << QByteArray("mkdir -p \"$4\"; printf '{\"file\":\"%s\"}' \"$4\"") << outside;
        QTest::newRow("nothing to install") << QByteArray("printf '{\"file\":null,\"version\":\"0.3.41\"}'")
                                            << QStringLiteral("Nabru is already up to date.");
        QTest::newRow("no file at all") << QByteArray("printf '{\"version\":\"0.3.41\"}'") << QStringLiteral("Nabru is already up to date.");
        QTest::newRow("client error") << QByteArray("printf '{\"file\":null,\"error\":\"Feed offline.\"}'") << QStringLiteral("Feed offline.");
    }

    void installStartsOnlyWhatLiesInTheFolder()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, failure);
        fakeClient(script);
        AppUpdatesState state([] { return answer(true); });
        const auto outcome = settle(state.install());
        QVERIFY(outcome.ok());
        QCOMPARE(state.error().value_or(QString()), failure);
        QVERIFY(m_started.isEmpty());
        QVERIFY(!state.busy() && !state.downloading());
        QCOMPARE(state.speed(), 0);
        QVERIFY(state.stage().isEmpty());
    }

    void turningDownTheQuestionChangesNothing()
    {
        fakeClient("touch ran; printf '{\"file\":null}'");
        AppUpdatesState state([] { return answer(false); });
        int changes = 0;
        connect(&state, &AppUpdatesState::changed, this, [&changes] { ++changes; });
        const auto outcome = settle(state.install());
        QVERIFY(outcome.ok());
        QCOMPARE(changes, 0);
        QVERIFY(!QFile::exists(m_app->filePath(QStringLiteral("ran"))));
    }

    void installsTheVerifiedUpdate()
    {
        const QString installer = realClientWithFeed();
        QVERIFY(!installer.isEmpty());
        ScriptableServer service;
        service.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(200, "{}"); });
        writeControlFile(m_data->path(), Json{{"origin", service.origin().toStdString()}, {"control", "k-install"}});

        AppUpdatesState state([] { return answer(true); });
        QList<qint64> received;
        connect(&state, &AppUpdatesState::changed, this, [&state, &received] {
            if (state.downloading()) received << state.received();
        });
        const auto checked = settle(state.check());
        QVERIFY(checked.ok());
        QVERIFY(AppUpdatesState::offersInstall(*state.result()));
        QCOMPARE(state.result()->value("notes", Json::array()).size(), std::size_t(1));

        state.install();
        QTRY_COMPARE_WITH_TIMEOUT(m_started.size(), 1, 30000);
        const QString expected = AppUpdates::downloadFolder() + QStringLiteral("/NabruSetup-0.3.42");
        QCOMPARE(m_started.first(), expected);
        QCOMPARE(readFile(expected), readFile(installer));
        QCOMPARE(service.count(), 1);
        QCOMPARE(service.last().header("X-Nabru-Desktop-Control"), QByteArray("k-install"));
        QVERIFY(!received.isEmpty());
        QCOMPARE(received.last(), QFileInfo(installer).size());
        QVERIFY(!state.error());
    }

    void refusesATamperedUpdate()
    {
        QVERIFY(!realClientWithFeed().isEmpty());
        const QString served = m_data->filePath(QStringLiteral("feed/NabruSetup-0.3.42"));
        QByteArray bytes = readFile(served);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
        QVERIFY(writeFile(served, bytes));

        AppUpdatesState state([] { return answer(true); });
        const auto outcome = settle(state.install());
        QVERIFY(outcome.ok());
        QCOMPARE(state.error().value_or(QString()),
                 QStringLiteral("The downloaded installer did not match its signed checksum and was deleted."));
        QVERIFY(m_started.isEmpty());
        QVERIFY(QDir(AppUpdates::downloadFolder()).isEmpty());
    }

    void sectionChecksAndShowsTheAnswer()
    {
        fakeClient("printf '{\"available\":true,\"version\":\"0.3.42\",\"notes\":[\"Faster order sync from Surat.\",\"Barcode stickers print in one go.\"]}'");
        AppUpdates section;
        section.resize(900, 600);
        section.show();
        auto* check = section.findChild<QPushButton*>(QStringLiteral("check-for-updates"));
        auto* install = section.findChild<QPushButton*>(QStringLiteral("install-update"));
        QVERIFY(check && install);
        QVERIFY(!install->isVisibleTo(&section));
        QVERIFY(labelText(section, "update-answer").isEmpty());
        check->click();
        QTRY_COMPARE_WITH_TIMEOUT(labelText(section, "update-answer"), QStringLiteral("Version 0.3.42 is available."), 30000);
        QCOMPARE(noteLines(section), (QStringList{QStringLiteral("• Faster order sync from Surat."),
                                                  QStringLiteral("• Barcode stickers print in one go.")}));
        QVERIFY(install->isVisibleTo(&section) && install->isEnabled());
        QCOMPARE(check->text(), QStringLiteral("Check for updates"));

        // A failed check keeps the last answer; `available` not exactly true offers no install.
        fakeClient("printf '{\"error\":\"Feed offline.\"}'");
        check->click();
        QTRY_COMPARE_WITH_TIMEOUT(labelText(section, "update-error"), QStringLiteral("Feed offline."), 30000);
        QCOMPARE(labelText(section, "update-answer"), QStringLiteral("Version 0.3.42 is available."));
        fakeClient("printf '{\"available\":\"yes\",\"version\":\"0.3.42\"}'");
        check->click();
        QTRY_COMPARE_WITH_TIMEOUT(labelText(section, "update-answer"), QStringLiteral("You have the latest available version."), 30000);
        QVERIFY(noteLines(section).isEmpty());
        QVERIFY(!install->isVisibleTo(&section));
        QVERIFY(labelText(section, "update-error").isEmpty());
    }

    void startUpNoticeLeadsToTheUpdates_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("stalls"); // ended by the watchdog, under its test limits
        QTest::newRow("newer version") << QByteArray("printf '{\"available\":true,\"version\":\"0.3.42\"}'") << true << false;
        QTest::newRow("up to date") << QByteArray("printf '{\"available\":false,\"version\":\"0.3.41\"}'") << false << false;
        QTest::newRow("failure is silent") << QByteArray("printf '{\"error\":\"Feed offline.\"}'") << false << false;
        QTest::newRow("stalled is silent") << QByteArray("exec sleep 120") << false << true;
    }

    void startUpNoticeLeadsToTheUpdates()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, shown);
        QFETCH(bool, stalls);
        if (stalls) AppUpdates::scaleTimeLimitsForTests(kScale);
        fakeClient(script);
        QWidget window;
        window.resize(1400, 800);
        auto* screen = new QWidget(&window);
        screen->resize(window.size());
        window.show();
        int opened = 0;
        const auto outcome = settle(AppUpdates::checkAtStartup(screen, [&opened] { ++opened; }), 60000);
        QVERIFY(outcome.ok());
        auto* notice = window.findChild<UpdateNotice*>();
        QCOMPARE(notice != nullptr, shown);
        if (!shown) return;
        QCOMPARE(notice->text(), QStringLiteral("Nabru 0.3.42 is available."));
        QCOMPARE(notice->actionButton()->text(), QStringLiteral("Updates"));
        QVERIFY(notice->isVisible());
        notice->actionButton()->click();
        QCOMPARE(opened, 1);
        QTRY_VERIFY(!window.findChild<UpdateNotice*>());
    }

    void theShellChecksOnceAfterItsFirstFrame()
    {
        fakeClient("echo run >> runs\nprintf '{\"available\":true,\"version\":\"0.3.42\",\"notes\":[]}'");
        ScriptableServer service;
        service.setHandler([](const ReceivedRequest&) { return ScriptedAnswer::json(404, "{\"error\":\"Not here.\"}"); });
        SalesApi api(service.origin());
        WorkspaceState::Hooks hooks;
        hooks.signOut = [] {};
        hooks.reopen = []() -> QCoro::Task<void> { co_return; };
        const Json snapshot{{"user", {{"id", "u1"}, {"name", "Harish Mehta"}, {"role", "owner"},
                                      {"workspace", "Kesar Bagh Textiles"}, {"workspace_id", "w1"}}},
                            {"revision", "r1"}};
        Workspace shell(api, snapshot, hooks);
        shell.resize(1400, 900);
        shell.show();
        QTRY_VERIFY_WITH_TIMEOUT(shell.findChild<UpdateNotice*>(), 30000);
        auto* notice = shell.findChild<UpdateNotice*>();
        QCOMPARE(notice->text(), QStringLiteral("Nabru 0.3.42 is available."));
        notice->actionButton()->click();
        QCOMPARE(sectionNumber(shell.state().section()), 9);
        QCOMPARE(readFile(m_app->filePath(QStringLiteral("runs"))), QByteArray("run\n"));
        shell.retire();
    }

    void anInstallerThatCannotStartLeavesTheApplicationRunning()
    {
        setInstallerStarterForTests({});
        const QString failure = startInstallerAndQuit(m_app->filePath(QStringLiteral("missing/NabruSetup")));
        setInstallerStarterForTests([this](const QString& program) {
            m_started << program;
            return QString();
        });
        QCOMPARE(failure, QStringLiteral("The installer could not be started."));
    }

    void pictures()
    {
        const Json available{{"available", true},
                             {"version", "0.3.42"},
                             {"notes", {"Faster order sync from Surat.", "Barcode stickers print in one go, with sizes 28 to 44 on one sheet."}}};
        const Json latest{{"available", false}, {"version", "0.3.41"}};
        const qint64 mb = 1048576;
        struct Shot
        {
            const char* name;
            std::function<void(AppUpdatesState&)> set;
        };
        const QList<Shot> shots{
            {"available", [&](AppUpdatesState& s) { s.showForTests(false, false, 0, 0, 0, false, {}, available, std::nullopt); }},
            {"checking", [&](AppUpdatesState& s) { s.showForTests(true, false, 0, 0, 0, false, {}, std::nullopt, std::nullopt); }},
            {"downloading", [&](AppUpdatesState& s) { s.showForTests(true, true, 37 * mb / 2, 64 * mb, 3 * mb, false, QStringLiteral("downloading"), available, std::nullopt); }},
            {"downloading-no-total", [&](AppUpdatesState& s) { s.showForTests(true, true, 5 * mb, 0, 900000, false, QStringLiteral("downloading"), available, std::nullopt); }},
            {"downloading-resumed", [&](AppUpdatesState& s) { s.showForTests(true, true, 48 * mb, 64 * mb, 2 * mb, true, QStringLiteral("downloading"), available, std::nullopt); }},
            {"stalled", [&](AppUpdatesState& s) { s.showForTests(false, false, 0, 0, 0, false, {}, available,
                                                                 QStringLiteral("Update download stalled. Your downloaded progress is saved — click Install update to resume.")); }},
            {"up-to-date", [&](AppUpdatesState& s) { s.showForTests(false, false, 0, 0, 0, false, {}, latest, std::nullopt); }},
        };
        for (const int width : {1400, 900}) {
            for (const auto& shot : shots) {
                QWidget page;
                page.setObjectName(QStringLiteral("page"));
                page.setStyleSheet(QStringLiteral("#page { background: #F7F7F4; }"));
                page.setAttribute(Qt::WA_StyledBackground);
                auto* column = new QVBoxLayout(&page);
                column->setContentsMargins(32, 32, 32, 32);
                auto* section = new AppUpdates(&page);
                column->addWidget(section);
                column->addStretch();
                shot.set(section->state());
                page.resize(width - 300, 560);
                page.show();
                QCoreApplication::processEvents();
                saveShot(page, QStringLiteral("app-updates-%1-%2").arg(QString::fromLatin1(shot.name)).arg(width));
            }
            QWidget window;
            window.setObjectName(QStringLiteral("page"));
            window.setStyleSheet(QStringLiteral("#page { background: #F7F7F4; }"));
            window.setAttribute(Qt::WA_StyledBackground);
            window.resize(width, 700);
            window.show();
            UpdateNotice::show(&window, QStringLiteral("Nabru 0.3.42 is available."), QStringLiteral("Updates"), {});
            QCoreApplication::processEvents();
            saveShot(window, QStringLiteral("app-updates-notice-%1").arg(width));
        }
    }
};

QTEST_MAIN(AppUpdatesTest)
#include "test_app_updates.moc"
