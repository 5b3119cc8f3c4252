/*
 * Checks both clipboard forms of a file list, in both directions: paths to bytes and bytes back to
 * paths. The rows of the first table serve twice, since the bytes expected from the builders are
 * then fed to the readers. The refusal table gives the readers input that has to come back as an
 * empty list. The tests share no state and run without a GUI application, because the mime data is
 * examined directly and never placed on a clipboard.
 */
#include "clipboard_file_list.h"

#include <QMimeData>
#include <QTest>

class HostShareClipboardTest : public QObject
{
    Q_OBJECT

private slots:
    void buildsBothFormsByteForByte_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArray>("copiedFiles");
        // The forms differ in their line ends. The URI list closes each entry with CRLF, the last
        // one too; the other form opens with "copy" and puts a single LF before each entry, so
        // nothing follows the last.
        QTest::newRow("plain, in order") << QStringList{"/cards/01-card.png", "/cards/02-card.png"}
                                         << QByteArray("file:///cards/01-card.png\r\nfile:///cards/02-card.png\r\n")
                                         << QByteArray("copy\nfile:///cards/01-card.png\nfile:///cards/02-card.png");
        QTest::newRow("one card") << QStringList{"/c/01-card.png"} << QByteArray("file:///c/01-card.png\r\n")
                                  << QByteArray("copy\nfile:///c/01-card.png");
        QTest::newRow("space") << QStringList{"/home/a b/01-card.png"}
                               << QByteArray("file:///home/a%20b/01-card.png\r\n")
                               << QByteArray("copy\nfile:///home/a%20b/01-card.png");
        // Each UTF-8 byte is escaped on its own: U+00FC is C3 BC and becomes %C3%BC, and U+0915
        // takes three escapes, %E0%A4%95.
        QTest::newRow("non-ASCII") << QStringList{QString::fromUtf8("/tmp/Gr\u00fc\u00dfe \u0915/01-card.png")}
                                   << QByteArray("file:///tmp/Gr%C3%BC%C3%9Fe%20%E0%A4%95/01-card.png\r\n")
                                   << QByteArray("copy\nfile:///tmp/Gr%C3%BC%C3%9Fe%20%E0%A4%95/01-card.png");
        // Left bare, the hash would start a URL fragment and the percent sign an escape, so "100%"
        // has to become "100%25" to read back unchanged.
        QTest::newRow("hash and percent") << QStringList{"/tmp/#1 100%/01-card.png"}
                                          << QByteArray("file:///tmp/%231%20100%25/01-card.png\r\n")
                                          << QByteArray("copy\nfile:///tmp/%231%20100%25/01-card.png");
        QTest::newRow("unreserved kept") << QStringList{"/a-b_c.d~e/01-card.png"}
                                         << QByteArray("file:///a-b_c.d~e/01-card.png\r\n")
                                         << QByteArray("copy\nfile:///a-b_c.d~e/01-card.png");
        // A raw line end in a folder name would split one entry into two; as %0D%0A it stays
        // inside its entry.
        QTest::newRow("line ends, question mark") << QStringList{"/x\r\ny?z/01-card.png"}
                                                  << QByteArray("file:///x%0D%0Ay%3Fz/01-card.png\r\n")
                                                  << QByteArray("copy\nfile:///x%0D%0Ay%3Fz/01-card.png");
    }

    void buildsBothFormsByteForByte()
    {
        QFETCH(QStringList, paths);
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArray, copiedFiles);
        QCOMPARE(host::buildUriList(paths), uriList);
        QCOMPARE(host::buildCopiedFiles(paths), copiedFiles);
        // Read back, the forms name the same files in the same order.
        QCOMPARE(host::readUriList(uriList), paths);
        QCOMPARE(host::readCopiedFiles(copiedFiles), paths);
    }

    void clipboardDataHoldsTheFileListOnly()
    {
        const QStringList paths{"/cards/01-card.png", "/cards/01-2-card.png", "/cards/02-card.png"};
        const auto data = host::makeClipboardFileList(paths);
        QStringList formats = data->formats();
        // The order in which formats are listed does not matter here, but an extra format, such as
        // plain text, fails the comparison.
        formats.sort();
        QCOMPARE(formats, (QStringList{"text/uri-list", "x-special/gnome-copied-files"}));
        QCOMPARE(data->data("text/uri-list"), host::buildUriList(paths));
        QCOMPARE(data->data("x-special/gnome-copied-files"), host::buildCopiedFiles(paths));
        QVERIFY(!data->hasImage());
        QVERIFY(!data->hasHtml());
    }

    void readersRefuseWhatIsNotALocalFileList_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArray>("copiedFiles");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("no line end / no files") << QByteArray("file:///a/01-card.png") << QByteArray("copy");
        QTest::newRow("another scheme") << QByteArray("http://x/01-card.png\r\n") << QByteArray("copy\nhttp://x/01-card.png");
        // A local file URL has nothing between the second and third slash; here "host" stands
        // there.
        QTest::newRow("a host name") << QByteArray("file://host/01-card.png\r\n") << QByteArray("copy\nfile://host/a");
        QTest::newRow("NUL inside") << QByteArray("file:///a%00b\r\n") << QByteArray("copy\nfile:///a%00b");
        // Each half is judged by itself: a URI list with only a blank line, and a well-formed list
        // whose first word is not "copy".
        QTest::newRow("cut, not copied") << QByteArray("\r\n") << QByteArray("cut\nfile:///a/01-card.png");
    }

    void readersRefuseWhatIsNotALocalFileList()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArray, copiedFiles);
        QVERIFY(host::readUriList(uriList).isEmpty());
        QVERIFY(host::readCopiedFiles(copiedFiles).isEmpty());
    }
};

QTEST_GUILESS_MAIN(HostShareClipboardTest)
#include "test_host_share_clipboard.moc"
