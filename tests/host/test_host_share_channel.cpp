/*
 * Sends encoded method calls through a messenger to the catalogue share channel and checks the
 * reply, the clipboard and what a fake file manager on a private bus was asked to show. The bus,
 * the file manager and the card files last for the whole run, while messenger, window, sheet and
 * channel are built anew for each test. Replies may come later from the event loop, so tests wait
 * for them, except where an answer is due at once. Because recorded calls add up over the run,
 * tests compare against a count taken beforehand. Several tests destroy the window or the channel
 * while calls are pending, and each call must still get exactly one answer.
 */
#include "catalogue_share_channel.h"
#include "clipboard_file_list.h"
#include "method_codec.h"
#include "share_sheet.h"
#include "support/private_bus.h"
#include "test_host_share_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

const QByteArray channel = "corvelo/catalogue-share";

QByteArray call(const QString& method, const QVariant& argument)
{
    return method_codec::encodeMethodCall(method, argument);
}

// The reply to an accepted copy or share: the value true in a success envelope.
QByteArray success() { return method_codec::encodeSuccess(true); }

} // namespace

class HostShareChannelTest : public QObject
{
    Q_OBJECT

    PrivateSessionBus bus_;
    FakeFileManager fileManager_;
    // Held by pointer because a QDBusConnection has no default constructor and the address is
    // known only once bus_ runs.
    std::unique_ptr<QDBusConnection> connection_;
    // Records the file URLs the process tries to open. No test here expects one, and nothing
    // clears the list in between.
    FolderOpener folders_;
    CardFolder cards_;
    QStringList batch_;  // four cards in card order

    // Declared in the order they are built, so that the channel, which is given the other three,
    // is destroyed first even without cleanup().
    std::unique_ptr<HostMessenger> messenger_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<host::FileManagerShareSheet> sheet_;
    std::unique_ptr<host::CatalogueShareChannel> channel_;

    // Puts a known text on the clipboard, to be looked for again by expectClipboardUnchanged(). A
    // failing check in these helpers ends the helper and marks the test as failed, but the calling
    // test goes on.
    void markClipboard()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void expectClipboardUnchanged()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        // The formats are compared too, so a file list added beside the old text would be noticed.
        QCOMPARE(data->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(data->text(), QStringLiteral("before"));
    }

    // The formats are sorted because their order is not what is tested; the old text/plain must be
    // gone. The expected bytes come from the host's own builders, so this checks which paths
    // arrive and in what order, not the formats themselves.
    void expectClipboardHolds(const QStringList& paths)
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QStringList formats = data->formats();
        formats.sort();
        QCOMPARE(formats, (QStringList{"text/uri-list", "x-special/gnome-copied-files"}));
        QCOMPARE(data->data("text/uri-list"), host::buildUriList(paths));
        QCOMPARE(data->data("x-special/gnome-copied-files"), host::buildCopiedFiles(paths));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bus_.start());
        QVERIFY(fileManager_.start(bus_.address()));
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(bus_.address()), QStringLiteral("channel-test")));
        QVERIFY(connection_->isConnected());
        // Without this handler, opening a folder would reach the real desktop of the machine.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders_, "open");
        QVERIFY(cards_.isValid());
        batch_ = cards_.make({"01-card.png", "01-2-card.png", "01-10-card.png", "02-card.png"});
    }

    // The handler is registered for the whole process and must not outlive folders_.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Runs before each data row as well, so a test may destroy the window or the channel without
    // affecting the next.
    void init()
    {
        messenger_ = std::make_unique<HostMessenger>();
        window_ = std::make_unique<QWidget>();
        sheet_ = std::make_unique<host::FileManagerShareSheet>(*connection_);
        channel_ = std::make_unique<host::CatalogueShareChannel>(*messenger_, window_.get(), *sheet_);
    }

    void cleanup()
    {
        // The reverse of init(), so the channel never outlives what it was given. A pointer that a
        // test has already reset is simply empty here.
        channel_.reset();
        sheet_.reset();
        window_.reset();
        messenger_.reset();
    }

    // Apart from the last three rows the argument is a valid batch, so the method name alone
    // decides: letter case and a trailing blank count.
    void otherMethodsAreNotImplemented_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("ShareFiles") << call("ShareFiles", filesArgument(batch_));
        QTest::newRow("CopyFiles") << call("CopyFiles", filesArgument(batch_));
        QTest::newRow("sharefiles") << call("sharefiles", filesArgument(batch_));
        QTest::newRow("trailing blank") << call("copyFiles ", filesArgument(batch_));
        QTest::newRow("unknown") << call("pasteFiles", filesArgument(batch_));
        QTest::newRow("empty name") << call(QString(), QVariant());
        QTest::newRow("not a method call") << QByteArray("\xff\xff\xff", 3);
        QTest::newRow("no bytes") << QByteArray();
    }

    void otherMethodsAreNotImplemented()
    {
        QFETCH(QByteArray, message);
        Answers answers;
        messenger_->send(channel, message, answers.reply());
        // An empty reply means "not implemented". It is checked without waiting, so it must have
        // been given before send() returned.
        QCOMPARE(answers.list, QList<QByteArray>{QByteArray()});
    }

    void refusedListsGetTheOneErrorAndChangeNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("message");
        // Uses batch_, which is filled by then because Qt Test runs initTestCase() before it asks
        // for a test's rows.
        const QStringList reversed{batch_[3], batch_[2], batch_[1], batch_[0]};
        for (const QString& method : {QStringLiteral("copyFiles"), QStringLiteral("shareFiles")}) {
            // Puts the method in front of the row's name, as in "copyFiles reversed", so the names
            // stay distinct over both rounds.
            auto row = [&method](const char* name) -> QTestData& { return QTest::addRow("%s %s", qPrintable(method), name); };
            row("reversed") << method << call(method, filesArgument(reversed));
            row("same card twice") << method << call(method, filesArgument({batch_[0], batch_[0]}));
            row("missing file") << method << call(method, filesArgument({cards_.file("03-card.png")}));
            row("relative path") << method << call(method, filesArgument({QStringLiteral("01-card.png")}));
            row("empty list") << method << call(method, filesArgument({}));
            row("not a map") << method << call(method, QVariant(batch_[0]));
            row("no argument") << method << call(method, QVariant());
            // A complete, valid call with one byte too many. The plus binds tighter than <<, so
            // the byte joins the message before it is stored in the row.
            row("undecodable argument") << method << call(method, filesArgument(batch_)) + QByteArray(1, '\x01');
        }
    }

    void refusedListsGetTheOneErrorAndChangeNothing()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, message);
        markClipboard();
        const qsizetype shownBefore = fileManager_.calls().size();
        Answers answers;
        messenger_->send(channel, message, answers.reply());
        // The list may be checked on a worker thread, so the answer can need the event loop to
        // arrive.
        QTRY_COMPARE(answers.list.size(), 1);
        const auto envelope = method_codec::decodeEnvelope(answers.list.first());
        QVERIFY(envelope);
        QVERIFY(!envelope->success);
        QCOMPARE(envelope->code, QStringLiteral("share_unavailable"));
        QCOMPARE(envelope->message, std::optional<QString>(QStringLiteral(
                                        "Your desktop could not prepare sharing. Use Copy all cards, open the customer "
                                        "chat and paste, or open the sharing folder.")));
        QVERIFY(!envelope->details.isValid());
        expectClipboardUnchanged();
        QCOMPARE(fileManager_.calls().size(), shownBefore);
        QVERIFY(folders_.opened.isEmpty());
    }

    void copyPutsTheFileListOnTheClipboardInOrder_data()
    {
        // 13 articles with 50 photos each make the 650 cards of the second row.
        QTest::addColumn<int>("articles");  // each with all its 50 photos; 0: the four-card batch
        QTest::newRow("four cards") << 0;
        QTest::newRow("650 cards") << 13;
    }

    void copyPutsTheFileListOnTheClipboardInOrder()
    {
        QFETCH(int, articles);
        CardFolder big;
        QStringList paths = batch_;
        if (articles > 0) {
            paths.clear();
            for (int article = 1; article <= articles; ++article)
                for (int photo = 1; photo <= 50; ++photo)
                    paths.append(big.make(photo == 1 ? QStringLiteral("%1-card.png").arg(article, 2, 10, QChar(u'0'))
                                                     : QStringLiteral("%1-%2-card.png")
                                                           .arg(article, 2, 10, QChar(u'0'))
                                                           .arg(photo)));
            QCOMPARE(paths.size(), 650);
        }
        markClipboard();
        Answers answers;
        messenger_->send(channel, call("copyFiles", filesArgument(paths)), answers.reply());
        QTRY_COMPARE(answers.list.size(), 1);
        QCOMPARE(answers.list.first(), success());
        expectClipboardHolds(paths);
    }

    void shareAsksTheFileManagerToShowTheFiles()
    {
        const qsizetype shownBefore = fileManager_.calls().size();
        markClipboard();
        Answers answers;
        messenger_->send(channel, call("shareFiles", filesArgument(batch_)), answers.reply());
        QTRY_COMPARE(answers.list.size(), 1);
        QCOMPARE(answers.list.first(), success());
        const QStringList shown = fileManager_.calls();
        // One request for the whole batch, not one for each file.
        QCOMPARE(shown.size(), shownBefore + 1);
        QCOMPARE(shown.last(), showItemsLine(batch_));
        expectClipboardUnchanged();
        QVERIFY(folders_.opened.isEmpty());
    }

    void callsAreFinishedInTheOrderTheyCame()
    {
        // The long list's check ends last, yet it was asked first and must not win.
        CardFolder big;
        QStringList longList;
        for (int photo = 1; photo <= 50; ++photo)
            longList.append(big.make(photo == 1 ? QStringLiteral("01-card.png") : QStringLiteral("01-%1-card.png").arg(photo)));
        // The first and the last card of the batch, without the photos between them.
        const QStringList shortList{batch_[0], batch_[3]};
        const qsizetype shownBefore = fileManager_.calls().size();

        Answers first, second, copyFirst, copySecond;
        // All four are sent before the event loop runs again, so they are pending together.
        messenger_->send(channel, call("shareFiles", filesArgument(longList)), first.reply());
        messenger_->send(channel, call("shareFiles", filesArgument(shortList)), second.reply());
        messenger_->send(channel, call("copyFiles", filesArgument(longList)), copyFirst.reply());
        messenger_->send(channel, call("copyFiles", filesArgument(shortList)), copySecond.reply());
        QTRY_COMPARE(second.list.size(), 1);
        QTRY_COMPARE(copySecond.list.size(), 1);
        // Waiting for the later call of each pair is enough: if the order is kept, the earlier one
        // has been answered by then. Comparing the whole list also rules out a second answer.
        for (const Answers* answers : {&first, &second, &copyFirst, &copySecond})
            QCOMPARE(answers->list, QList<QByteArray>{success()});

        const QStringList shown = fileManager_.calls();
        QCOMPARE(shown.size(), shownBefore + 2);
        QCOMPARE(shown.last(), showItemsLine(shortList));
        QCOMPARE(shown[shown.size() - 2], showItemsLine(longList));
        // The short list was asked for last, so it has to be what remains on the clipboard.
        expectClipboardHolds(shortList);
    }

    void aCallOutlivingItsWindowIsRefused()
    {
        markClipboard();
        Answers copy, share;
        const qsizetype shownBefore = fileManager_.calls().size();
        messenger_->send(channel, call("copyFiles", filesArgument(batch_)), copy.reply());
        messenger_->send(channel, call("shareFiles", filesArgument(batch_)), share.reply());
        // Destroyed before the event loop runs again, so the calls find their window gone when
        // their checks end.
        window_.reset();
        QTRY_COMPARE(share.list.size(), 1);
        // No separate wait, because the copy was asked first and must be answered before the
        // share.
        QCOMPARE(copy.list, QList<QByteArray>{host::CatalogueShareChannel::shareUnavailableReply()});
        QCOMPARE(share.list, QList<QByteArray>{host::CatalogueShareChannel::shareUnavailableReply()});
        expectClipboardUnchanged();
        QCOMPARE(fileManager_.calls().size(), shownBefore);
    }

    void aCallOutlivingTheChannelIsAnsweredOnce()
    {
        markClipboard();
        Answers copy;
        messenger_->send(channel, call("copyFiles", filesArgument(batch_)), copy.reply());
        channel_.reset();
        // Checked right after the reset and without the event loop: the channel has to answer its
        // pending calls while it is being destroyed.
        QCOMPARE(copy.list, QList<QByteArray>{host::CatalogueShareChannel::shareUnavailableReply()});
        // The check still ends on its worker; nothing more reaches the caller.
        QThreadPool::globalInstance()->waitForDone();
        // Delivers what the worker may have queued for the channel, so a late second answer would
        // show up in the next check.
        QCoreApplication::processEvents();
        QCOMPARE(copy.list.size(), 1);
        expectClipboardUnchanged();

        // With the channel gone nobody answers the name.
        Answers after;
        messenger_->send(channel, call("copyFiles", filesArgument(batch_)), after.reply());
        QCOMPARE(after.list, QList<QByteArray>{QByteArray()});
    }

    void aShareOutlivingTheChannelIsAnsweredOnce()
    {
        Answers share;
        messenger_->send(channel, call("shareFiles", filesArgument(batch_)), share.reply());
        // Gone once the file manager was asked, whether or not its answer was handled yet.
        const qsizetype shownBefore = fileManager_.calls().size();
        QTRY_VERIFY(fileManager_.calls().size() > shownBefore);
        channel_.reset();
        // The one answer is either the file manager's result or the one given as the channel went
        // away; which of them depends on timing, so just the count is checked.
        QCOMPARE(share.list.size(), 1);
        // With the sheet gone as well, a late answer from the file manager must not lead to a
        // second reply.
        sheet_.reset();
        QCoreApplication::processEvents();
        QCOMPARE(share.list.size(), 1);
    }
};

// Widgets and the clipboard need a QApplication, which this macro creates in the test's own
// process.
QTEST_MAIN(HostShareChannelTest)
#include "test_host_share_channel.moc"
