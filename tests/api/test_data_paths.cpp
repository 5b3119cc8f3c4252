/*
 * Checks how the data root is chosen from environment variables and how long a chosen root is
 * remembered. A table drives most cases: each row sets or clears the variables, then compares the
 * fresh lookup and the remembered one with the same expected path. The environment and the
 * remembered root belong to the whole process, so the cleanup after every case resets both and the
 * next row starts with nothing kept.
 */
#include "api/api_exception.h"
#include "api/data_paths.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

// Every case sets the three variables that decide the data root itself.
class DataPathsTest : public QObject
{
    Q_OBJECT

private:
    // A variable that is set but empty is a different case from one that is not set at all, so the
    // flag decides, not the text.
    static void setOrClear(const char* name, const QString& value, bool set)
    {
        if (set) qputenv(name, value.toUtf8());
        else qunsetenv(name);
    }

private slots:
    void cleanup()
    {
        qunsetenv("NABRU_DATA_HOME");
        qunsetenv("LOCALAPPDATA");
        qunsetenv("XDG_DATA_HOME");
        forgetProjectRoot();
    }

    void dataRoot_data()
    {
        QTest::addColumn<bool>("homeSet");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("localSet");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expected");

        QTest::newRow("data home wins") << true << "/srv/nabru data" << true << "/users/a/AppData/Local"
                                        << "/srv/nabru data";
        // Handed on as it is: no separator added or taken away.
        QTest::newRow("data home unchanged") << true << "/srv/nabru/" << false << "" << "/srv/nabru/";
        QTest::newRow("empty data home ignored") << true << "" << true << "/users/a/AppData/Local"
                                                 << "/users/a/AppData/Local/Corvelo/Nabru";
        QTest::newRow("local app data") << false << "" << true << "/users/b/Local"
                                        << "/users/b/Local/Corvelo/Nabru";
        QTest::newRow("empty local app data falls to the data home") << false << "" << true << ""
                                                                     << "<xdg>/Corvelo/Nabru";
        QTest::newRow("neither set") << true << "" << false << "" << "<xdg>/Corvelo/Nabru";
    }

    void dataRoot()
    {
        QFETCH(bool, homeSet);
        QFETCH(QString, home);
        QFETCH(bool, localSet);
        QFETCH(QString, local);
        QFETCH(QString, expected);

        QTemporaryDir xdg;
        QVERIFY(xdg.isValid());
        qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
        setOrClear("NABRU_DATA_HOME", home, homeSet);
        setOrClear("LOCALAPPDATA", local, localSet);
        // The temporary folder's path is known only at run time, so the table holds a marker for
        // it. Rows without the marker pass through unchanged.
        expected.replace(QStringLiteral("<xdg>"), xdg.path());

        QCOMPARE(userDataRoot(), expected);
        // Agrees with the line above only because cleanup dropped the root that the previous row
        // had left behind.
        QCOMPARE(projectRoot(), expected);
    }

    void projectRootIsKeptUntilForgotten()
    {
        qputenv("NABRU_DATA_HOME", "/first");
        QCOMPARE(projectRoot(), QStringLiteral("/first"));
        qputenv("NABRU_DATA_HOME", "/second");
        // The kept root ignores the new value, while userDataRoot below reads the environment
        // again.
        QCOMPARE(projectRoot(), QStringLiteral("/first"));
        QCOMPARE(userDataRoot(), QStringLiteral("/second"));
        forgetProjectRoot();
        QCOMPARE(projectRoot(), QStringLiteral("/second"));
    }

    void applicationRootIsTheProgramFolderUnlessOverridden()
    {
        QCOMPARE(applicationRoot(), QCoreApplication::applicationDirPath());
        // The default has to be compared before this line, because the override replaces it.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        QCOMPARE(applicationRoot(), QStringLiteral(NABRU_TEST_DIST));
    }
};

QTEST_GUILESS_MAIN(DataPathsTest)
#include "test_data_paths.moc"
