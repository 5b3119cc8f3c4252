// The real program in self-check mode, on a session bus of the test's own.
#include "host_arguments.h"
#include "share_self_check.h"
#include "support/private_bus.h"
#include "test_host_share_support.h"

#include <QProcess>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

namespace {

// The result file must match this byte for byte, including the order of the keys and the lack of a
// final newline. It is 105 bytes long, which the file size limits below depend on.
const QByteArray result =
    R"({"nativeShareAvailable":true,"orderedClipboardFormat":true,"reversedOrderRejected":true,"messagesSent":0})";

// A run that timed out or crashed keeps -1, which matches neither of the codes the tests expect, 0
// and 1.
struct Run
{
    int exitCode = -1;
    QByteArray output;  // standard output and error together
};

// What the option's path points at: the folder of cards, nothing at all, a name that does not
// exist, or a card file.
enum class Folder { Cards, Empty, Missing, AFile };

} // namespace

// Stands outside the unnamed namespace because the macro specialises one of Qt's own templates.
Q_DECLARE_METATYPE(Folder)

class HostSelfCheckTest : public QObject
{
    Q_OBJECT

    PrivateSessionBus withManager_;
    // Connected to withManager_ and declared after it, so it is destroyed before its bus.
    FakeFileManager fileManager_;
    // A running bus on which fileManager_ is not started, so a failure there is not merely due to
    // a bus that cannot be reached.
    PrivateSessionBus withoutManager_;

    // The program with the option; `fileSizeLimit` caps what it may write to a file.
    Run check(const QString& folder, bool fileManager, std::optional<rlim_t> fileSizeLimit = std::nullopt)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QString::fromUtf8((fileManager ? withManager_ : withoutManager_).address()));
        // The runs that pass thereby show that the self-check needs no X display.
        environment.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        // One read then covers both streams, so a single comparison with an empty array shows that
        // nothing was printed.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setProgram(QStringLiteral(NABRU_TEST_DIST "/nabru_sales"));
        // The option stands behind another one, so it need not come first. It is also given twice:
        // the first has to win, or the runs would look at /ignored and the passing rows would
        // fail.
        program.setArguments({QStringLiteral("--demo"), QStringLiteral("--verify-catalogue-share=") + folder,
                              QStringLiteral("--verify-catalogue-share=/ignored")});
        if (fileSizeLimit) {
            const rlim_t limit = *fileSizeLimit;
            // Runs in the child between fork and exec, so the test's own process keeps its limits.
            // Both the limit and the ignored signal survive the exec into the program. It has to
            // be set before start().
            program.setChildProcessModifier([limit] {
                const rlimit cap{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &cap);
                // The write then fails with an error instead of ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
            });
        }
        program.start();
        // A program still running at this point is killed when the QProcess is destroyed on
        // return.
        if (!program.waitForFinished(120'000) || program.exitStatus() != QProcess::NormalExit) return {};
        return {program.exitCode(), program.readAll()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(withManager_.start());
        QVERIFY(fileManager_.start(withManager_.address()));
        QVERIFY(withoutManager_.start());
    }

    void passesOnlyWhenEveryCheckHolds_data()
    {
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("subfolders");
        QTest::addColumn<bool>("fileManager");
        QTest::addColumn<qint64>("fileSizeLimit");  // -1: none
        QTest::addColumn<int>("exitCode");
        const QStringList two{"01-card.png", "02-card.png"};
        // Card order goes by the photo's number, so 2 comes before 10; sorted as text, 01-10 would
        // come before 01-2.
        const QStringList four{"01-card.png", "01-2-card.png", "01-10-card.png", "02-card.png"};
        QTest::newRow("two cards") << Folder::Cards << two << QStringList() << true << qint64(-1) << 0;
        QTest::newRow("four cards") << Folder::Cards << four << QStringList() << true << qint64(-1) << 0;
        QTest::newRow("second photo without the tenth") << Folder::Cards << QStringList{"01-card.png", "01-2-card.png", "02-card.png"}
                                                        << QStringList() << true << qint64(-1) << 0;
        // The same cards pass in the row above, where 01-10-card.png does not exist. The tenth
        // photo may be absent, but something of that name that is not a file fails the check.
        QTest::newRow("tenth photo is a folder") << Folder::Cards << QStringList{"01-card.png", "01-2-card.png", "02-card.png"}
                                                 << QStringList{"01-10-card.png"} << true << qint64(-1) << 1;
        QTest::newRow("02 missing") << Folder::Cards << QStringList{"01-card.png"} << QStringList() << true << qint64(-1) << 1;
        QTest::newRow("01 missing") << Folder::Cards << QStringList{"02-card.png"} << QStringList() << true << qint64(-1) << 1;
        QTest::newRow("no file manager") << Folder::Cards << two << QStringList() << false << qint64(-1) << 1;
        // The limit of 50 bytes falls inside the 105 bytes of the result, so the write starts and
        // cannot finish. With 0 in the next row, the file can be created but takes no byte.
        QTest::newRow("write cut short") << Folder::Cards << two << QStringList() << true << qint64(50) << 1;
        QTest::newRow("no room to write") << Folder::Cards << two << QStringList() << true << qint64(0) << 1;
        QTest::newRow("empty path") << Folder::Empty << QStringList() << QStringList() << true << qint64(-1) << 1;
        QTest::newRow("missing folder") << Folder::Missing << QStringList() << QStringList() << true << qint64(-1) << 1;
        QTest::newRow("a file, not a folder") << Folder::AFile << QStringList() << QStringList() << true << qint64(-1) << 1;
    }

    void passesOnlyWhenEveryCheckHolds()
    {
        QFETCH(Folder, folder);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, subfolders);
        QFETCH(bool, fileManager);
        QFETCH(qint64, fileSizeLimit);
        QFETCH(int, exitCode);

        CardFolder dir;
        QVERIFY(dir.isValid());
        dir.make(cards);
        for (const QString& sub : subfolders) QVERIFY(QDir().mkpath(dir.file(sub)));
        // The rows with cards pass the folder itself. The others replace the path but still use
        // this folder for the checks below, which must find it without a result file.
        QString argument = dir.path();
        if (folder == Folder::Empty) argument.clear();
        if (folder == Folder::Missing) argument = dir.file(QStringLiteral("gone"));
        if (folder == Folder::AFile) argument = dir.make(QStringLiteral("01-card.png"));

        // A negative number means no limit, while 0 is a real limit and must not be mistaken for
        // none.
        const Run run = check(argument, fileManager,
                              fileSizeLimit < 0 ? std::nullopt : std::optional<rlim_t>(rlim_t(fileSizeLimit)));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.output, QByteArray());  // nothing printed, pass or fail
        QFile written(dir.file(QStringLiteral("native-share-check.json")));
        if (exitCode == 0) {
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), result);
        } else {
            // A failed run leaves no result file, not even a cut one.
            QVERIFY(!written.exists());
        }
        // Apart from the result, the folder must list just what the test put there, so a leftover
        // working file or a missing card shows up. removeOne does nothing when there is no result
        // file, so failed runs take the same path.
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeOne(QStringLiteral("native-share-check.json"));
        QStringList expected = cards + subfolders;
        // This card was made for the path argument and is not in the row's list.
        if (folder == Folder::AFile) expected.append(QStringLiteral("01-card.png"));
        // Both lists are sorted the same way, since the cards are given in card order and the
        // folder listing has its own.
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    void aUsedFolderFailsAndKeepsItsFile_data()
    {
        QTest::addColumn<QByteArray>("before");  // empty: an earlier run's result
        QTest::newRow("second run") << QByteArray();
        QTest::newRow("someone else's file") << QByteArray("mine");
    }

    void aUsedFolderFailsAndKeepsItsFile()
    {
        QFETCH(QByteArray, before);
        CardFolder dir;
        dir.make(QStringList{"01-card.png", "02-card.png"});
        const QString resultPath = dir.file(QStringLiteral("native-share-check.json"));
        if (before.isEmpty()) {
            // The first run has to pass, so that its own result is what stands in the way of the
            // second.
            QCOMPARE(check(dir.path(), true).exitCode, 0);
        } else {
            QFile file(resultPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, which writes the bytes out before they
            // are read back.
            file.write(before);
        }
        QFile file(resultPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();
        // Closed so that the open after the second run succeeds and looks the path up anew; a file
        // put in its place would then be noticed.
        file.close();

        const Run again = check(dir.path(), true);
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.output, QByteArray());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before.isEmpty() ? result : before);
        QCOMPARE(first, before.isEmpty() ? result : before);
    }

    void theWriterRemovesWhatItCouldNotFill()
    {
        // In-process: the result file is created new-only and written whole.
        CardFolder dir;
        const QString path = dir.file(QStringLiteral("native-share-check.json"));
        // The first call creates the file and the second is refused because it exists. The content
        // is read after both, so it also shows that the refusal changed nothing.
        QVERIFY(host::writeShareCheckResult(path));
        QVERIFY(!host::writeShareCheckResult(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), result);
        // The parent folder does not exist, so the file cannot be created, and the writer reports
        // failure instead of making the folder.
        QVERIFY(!host::writeShareCheckResult(dir.file(QStringLiteral("gone/native-share-check.json"))));
    }

    void onlyTheExactOptionChoosesTheSelfCheck_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("exact") << QStringLiteral("--verify-catalogue-share=/tmp/x") << true;
        // An empty path still chooses the self-check, which then fails as in the "empty path" row
        // above, instead of the application being started.
        QTest::newRow("nothing behind it") << QStringLiteral("--verify-catalogue-share=") << true;
        QTest::newRow("other case") << QStringLiteral("--Verify-Catalogue-Share=/tmp/x") << false;
        QTest::newRow("upper case") << QStringLiteral("--VERIFY-CATALOGUE-SHARE=/tmp/x") << false;
        QTest::newRow("no equals sign") << QStringLiteral("--verify-catalogue-share") << false;
        // A single argument with a blank inside, not an option followed by its value.
        QTest::newRow("blank instead") << QStringLiteral("--verify-catalogue-share /tmp/x") << false;
        QTest::newRow("one dash") << QStringLiteral("-verify-catalogue-share=/tmp/x") << false;
    }

    void onlyTheExactOptionChoosesTheSelfCheck()
    {
        QFETCH(QString, argument);
        QFETCH(bool, chosen);
        // Checks just whether a folder is returned, not which one; the runs of the real program
        // above cover the path.
        QCOMPARE(verifyCatalogueShareFolder({"--demo", argument.toStdString()}).has_value(), chosen);
    }
};

QTEST_GUILESS_MAIN(HostSelfCheckTest)
#include "test_host_self_check.moc"
