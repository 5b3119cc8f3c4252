/*
 * Runs the file manager share sheet against a private session bus, where a fake file manager
 * records what it is asked to show. A test connects under its own connection name, calls show and
 * then compares the answers given to the callback, the fake's record and the folders opened as a
 * fallback. The card files and the folder opener are shared by the whole class; the opener is
 * installed before the first test, and its list is emptied before each one.
 */
#include "clipboard_file_list.h"
#include "share_sheet.h"
#include "support/private_bus.h"
#include "test_host_share_support.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// Answers and Fails both run the fake, the latter with every call failing. Absent has a bus but no
// file manager on it, and NoBus has an address with no bus behind it.
enum class Manager { Answers, Fails, Absent, NoBus };

} // namespace

// Lets the enum travel through the test table. The macro has to stand at global scope, so the
// unnamed namespace is closed first.
Q_DECLARE_METATYPE(Manager)

class HostShareSheetTest : public QObject
{
    Q_OBJECT

    FolderOpener folders_;
    CardFolder cards_;
    QStringList paths_;

private slots:
    void initTestCase()
    {
        // Sends file URLs opened through QDesktopServices to the recorder. The handler is a plain
        // pointer to a member, so it is unset again before this object is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders_, "open");
        QVERIFY(cards_.isValid());
        paths_ = cards_.make({"01-card.png", "01-2-card.png", "02-card.png"});
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init() { folders_.opened.clear(); }

    void showsTheFilesOrOpensTheirFolder_data()
    {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("asked");       // what the file manager recorded
        QTest::addColumn<bool>("folderOpened");
        QTest::newRow("file manager answers") << Manager::Answers << true << true << false;
        // The one row with both results true: the file manager is asked, refuses, and the folder
        // is opened instead.
        QTest::newRow("file manager refuses") << Manager::Fails << true << true << true;
        QTest::newRow("no file manager") << Manager::Absent << false << false << true;
        QTest::newRow("no bus") << Manager::NoBus << false << false << true;
    }

    void showsTheFilesOrOpensTheirFolder()
    {
        QFETCH(Manager, manager);
        QFETCH(bool, available);
        QFETCH(bool, asked);
        QFETCH(bool, folderOpened);

        PrivateSessionBus bus;
        QVERIFY(bus.start());
        FakeFileManager fileManager;
        if (manager == Manager::Answers || manager == Manager::Fails)
            QVERIFY(fileManager.start(bus.address(), manager == Manager::Fails));
        // Qt keeps bus connections by name for the whole process and returns the existing one for
        // a known name. Adding the enum value, as in "sheet-test-2" for Absent, gives each row a
        // fresh connection.
        const QString name = QStringLiteral("sheet-test-%1").arg(int(manager));
        const QString address = manager == Manager::NoBus
                                    ? QStringLiteral("unix:path=") + cards_.file(QStringLiteral("no-bus"))
                                    : QString::fromUtf8(bus.address());
        host::FileManagerShareSheet sheet(QDBusConnection::connectToBus(address, name));
        QCOMPARE(sheet.available(), available);

        QList<bool> done;
        sheet.show(paths_, [&done](bool result) { done.append(result); });
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first(), true);  // the desktop was asked one way or the other
        if (asked) {
            QCOMPARE(fileManager.calls(), QStringList{showItemsLine(paths_)});
        }
        // One folder for the whole list: three cards in the same folder give one URL, and it must
        // already be open when the callback has run.
        QCOMPARE(folders_.opened,
                 folderOpened ? QList<QUrl>{QUrl::fromLocalFile(cards_.path())} : QList<QUrl>{});
        QDBusConnection::disconnectFromBus(name);
    }

    void aSheetGoingAwayAnswersWhatItStillHeld()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.start());
        FakeFileManager fileManager;
        QVERIFY(fileManager.start(bus.address()));
        QList<bool> done;
        {
            host::FileManagerShareSheet sheet(QDBusConnection::connectToBus(QString::fromUtf8(bus.address()),
                                                                            QStringLiteral("sheet-going")));
            // The sheet is destroyed right after this call, without a return to the event loop, so
            // its callback is still unanswered and has to get false from the destruction.
            sheet.show(paths_, [&done](bool result) { done.append(result); });
        }
        QCOMPARE(done, QList<bool>{false});
        // Gives a late reply the chance to arrive; the callback must not run a second time.
        QCoreApplication::processEvents();
        QCOMPARE(done, QList<bool>{false});
        QVERIFY(folders_.opened.isEmpty());
        QDBusConnection::disconnectFromBus(QStringLiteral("sheet-going"));
    }

    void theLatestListIsTheLastShown()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.start());
        FakeFileManager fileManager;
        QVERIFY(fileManager.start(bus.address()));
        host::FileManagerShareSheet sheet(
            QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("sheet-latest")));
        QList<bool> done;
        sheet.show(paths_, [&done](bool result) { done.append(result); });
        // Sent before the first call's reply is handled. Neither call is dropped: both callbacks
        // get true, and the record ends with the shorter list.
        sheet.show({paths_[2]}, [&done](bool result) { done.append(result); });
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(done, (QList<bool>{true, true}));
        const QStringList calls = fileManager.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last(), showItemsLine({paths_[2]}));
        QDBusConnection::disconnectFromBus(QStringLiteral("sheet-latest"));
    }
};

QTEST_MAIN(HostShareSheetTest)
#include "test_host_share_sheet.moc"
