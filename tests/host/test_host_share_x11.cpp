// The clipboard file list on a real X server: another program pastes what the channel copied.
#include "catalogue_share_channel.h"
#include "method_codec.h"
#include "share_sheet.h"
#include "support/private_bus.h"
#include "support/private_display.h"
#include "test_host_share_support.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Copying never needs the share sheet.
class NoSheet : public host::ShareSheet
{
public:
    // Answers before returning that nothing was shown, so a caller that did reach the sheet would
    // not wait for its callback.
    void show(const QStringList&, Done done) override { done(false); }
    bool available() override { return false; }
};

} // namespace

// Sends encoded method calls to a CatalogueShareChannel through a HostMessenger, then reads the
// clipboard back with xclip. Because xclip is a separate X client, the bytes compared are those
// handed over through the X server, not this process's own copy.
class HostShareX11Test : public QObject
{
    Q_OBJECT

    CardFolder cards_;

    // What a second program reads from the clipboard as the given target, while this one keeps
    // serving the selection.
    QByteArray paste(const QString& target)
    {
        QProcess xclip;
        xclip.setProgram(QStringLiteral("xclip"));
        xclip.setArguments({QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                            QStringLiteral("-t"), target});
        QSignalSpy finished(&xclip, &QProcess::finished);
        xclip.start();
        // The wait must run the event loop: this process owns the selection and has to answer
        // xclip's request, so a blocking wait would stall both. The lambda is there because the
        // macro returns without a value on failure, which a function returning QByteArray cannot
        // do.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60'000); }();
        if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) return "xclip failed: " + xclip.readAllStandardError();
        return xclip.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(cards_.isValid());
    }

    void anotherProgramPastesTheFilesInOrder()
    {
        // Names a desktop must get right: a blank, non-ASCII letters, '#' and '%'.
        const QString folder = QString::fromUtf8("Kunde #7 100% Gr\u00fc\u00dfe");
        // In plain byte order "01-10-card" comes before "01-2-card" and both before "01-card",
        // since '1' < '2' < 'c'. The given order differs, so a sort by name on the way to the
        // clipboard would fail the test.
        const QStringList paths =
            cards_.make({folder + "/01-card.png", folder + "/01-2-card.png", folder + "/01-10-card.png",
                         folder + "/02-card.png"});
        HostMessenger messenger;
        QWidget window;
        NoSheet sheet;
        host::CatalogueShareChannel channel(messenger, &window, sheet);
        Answers answers;
        messenger.send("corvelo/catalogue-share", method_codec::encodeMethodCall("copyFiles", filesArgument(paths)),
                       answers.reply());
        QTRY_COMPARE(answers.list.size(), 1);
        QCOMPARE(answers.list.first(), method_codec::encodeSuccess(true));

        // The folder name's UTF-8 bytes are escaped one by one: '#' is %23, '%' is %25, and
        // u-umlaut, two bytes long, is %C3%BC.
        const QByteArray encodedFolder =
            "file://" + cards_.path().toUtf8() + "/Kunde%20%237%20100%25%20Gr%C3%BC%C3%9Fe/";
        // Here CRLF ends each URI, the last one too. The GNOME target below starts with a "copy"
        // line and puts a bare line feed between URIs, with none after the last.
        QCOMPARE(paste(QStringLiteral("text/uri-list")),
                 encodedFolder + "01-card.png\r\n" + encodedFolder + "01-2-card.png\r\n" + encodedFolder +
                     "01-10-card.png\r\n" + encodedFolder + "02-card.png\r\n");
        QCOMPARE(paste(QStringLiteral("x-special/gnome-copied-files")),
                 "copy\n" + encodedFolder + "01-card.png\n" + encodedFolder + "01-2-card.png\n" + encodedFolder +
                     "01-10-card.png\n" + encodedFolder + "02-card.png");
        const QList<QByteArray> targets = paste(QStringLiteral("TARGETS")).split('\n');
        QVERIFY(targets.contains("text/uri-list"));
        QVERIFY(targets.contains("x-special/gnome-copied-files"));
        // The two positive checks come first: an xclip error text would fail them, so it cannot
        // pass here as a list without image/png.
        QVERIFY(!targets.contains("image/png"));
    }

    void aRefusedListLeavesTheClipboardToItsOwner()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // Shows that the text really reaches another program before the refused call; without
        // this, the same comparison at the end could not tell what the call changed.
        QCOMPARE(paste(QStringLiteral("UTF8_STRING")), QByteArray("kept"));
        const QStringList paths = cards_.make({"03-card.png", "04-card.png"});
        HostMessenger messenger;
        QWidget window;
        NoSheet sheet;
        host::CatalogueShareChannel channel(messenger, &window, sheet);
        Answers answers;
        messenger.send("corvelo/catalogue-share",
                       method_codec::encodeMethodCall("copyFiles", filesArgument({paths[1], paths[0]})),
                       answers.reply());
        QTRY_COMPARE(answers.list.size(), 1);
        QCOMPARE(answers.list.first(), host::CatalogueShareChannel::shareUnavailableReply());
        QCOMPARE(paste(QStringLiteral("UTF8_STRING")), QByteArray("kept"));
    }

    void theSelfCheckLeavesTheClipboardAlone()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.start());
        FakeFileManager fileManager;
        QVERIFY(fileManager.start(bus.address()));
        CardFolder folder;
        folder.make(QStringList{"01-card.png", "02-card.png"});
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

        // Run beside this program's event loop, which keeps serving the clipboard meanwhile.
        QProcess check;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The changed address goes to the child alone. The rest of its environment is copied from
        // this process, including the private DISPLAY, so both programs share one clipboard.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.address()));
        check.setProcessEnvironment(environment);
        check.setProgram(QStringLiteral(NABRU_TEST_DIST "/nabru_sales"));
        check.setArguments({QStringLiteral("--verify-catalogue-share=") + folder.path()});
        QSignalSpy finished(&check, &QProcess::finished);
        check.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60'000);
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(paste(QStringLiteral("UTF8_STRING")), QByteArray("kept"));
        // Equal text is not enough: a program that took the selection and put the same text back
        // would pass the comparison above but would now be the owner.
        QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        QVERIFY(fileManager.calls().isEmpty());  // nothing was shown either
    }
};

int main(int argc, char** argv)
{
    // The display must be there before the application connects to it.
    PrivateDisplay display;
    if (!display.start()) {
        std::fputs("no X server of our own\n", stderr);
        return 1;
    }
    // Set before QApplication is constructed, which picks its platform and connects to the display
    // then. Child processes such as xclip inherit the value.
    qputenv("DISPLAY", display.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Nothing of the machine's session answers here, and no bus is started for the private display.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nabru-no-bus");
    QApplication application(argc, argv);
    HostShareX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_host_share_x11.moc"
