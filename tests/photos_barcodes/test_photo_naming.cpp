// The safe file name of a saved photo, and the naming dialog's choice and text following each other.
#include "kit/kit_forms.h"
#include "photos_barcodes/photo_naming.h"
#include "support/shots.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QtTest>

class TestPhotoNaming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    // Each row gives a proposed name, whether the photo's bytes are PNG and the whole expected
    // file name. The extension follows the bytes, so "shirt.jpg" holding PNG data becomes
    // "shirt.png".
    void filename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("png");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png named jpg") << "shirt.jpg" << true << "shirt.png";
        // The slash, colon and question mark become one hyphen each, and the typed extension is
        // recognised in capitals too.
        QTest::newRow("forbidden characters") << "My/Photo:1?.JPG" << false << "My-Photo-1-.jpg";
        QTest::newRow("blanks") << "  summer   shirt  .png" << true << "summer shirt.png";
        QTest::newRow("other spaces") << QString::fromUtf8("a\u00a0\u2003b") << false << "a b.jpg";
        QTest::newRow("only dots") << "...." << false << "Article.jpg";
        QTest::newRow("empty") << "" << true << "Article.png";
        // The limit of 150 counts the name without its extension, so the result is 154 characters
        // long.
        QTest::newRow("200 letters") << QString(200, QLatin1Char('a')) << false << QString(150, QLatin1Char('a')) + ".jpg";
        // Cutting at 150 leaves 149 letters and one dot. That dot has to go as well, so the end is
        // trimmed after the cut, not just before it.
        QTest::newRow("cut exposes dots") << QString(149, QLatin1Char('a')) + QString(10, QLatin1Char('.')) + "b" << false
                                          << QString(149, QLatin1Char('a')) + ".jpg";
        // This emoji takes two UTF-16 units. A cut by QString length would leave 75 of them
        // instead of 150.
        QTest::newRow("code points not units") << QString::fromUtf8("😀").repeated(151) << false
                                               << QString::fromUtf8("😀").repeated(150) + ".jpg";
        QTest::newRow("CON") << "CON" << false << "Photo CON.jpg";
        // Windows reserves device names even when more text follows a dot, so the part before the
        // first dot decides. "com10" and "console" below merely begin like one and stay as they
        // are.
        QTest::newRow("nul.backup") << "nul.backup" << false << "Photo nul.backup.jpg";
        QTest::newRow("Lpt5") << "Lpt5" << true << "Photo Lpt5.png";
        QTest::newRow("com10") << "com10" << false << "com10.jpg";
        QTest::newRow("console") << "console" << false << "console.jpg";
        QTest::newRow("aux 1") << "aux 1" << false << "aux 1.jpg";
        QTest::newRow("one extension only") << "photo.png.jpg" << false << "photo.png.jpg";
        QTest::newRow("jpe kept") << "photo.jpe" << false << "photo.jpe.jpg";
        QTest::newRow("control character") << QString::fromUtf8("a\tb\x01") << false << "a-b-.jpg";
    }

    void filename()
    {
        QFETCH(QString, name);
        QFETCH(bool, png);
        QFETCH(QString, expected);
        QCOMPARE(photoDisplayFilename(name, png), expected);
    }

    void pngFlag()
    {
        // Five bytes are needed: the same start cut to four is refused. The explicit lengths also
        // keep the zero byte in the third array.
        QVERIFY(photoBytesArePng(QByteArray("\x89PNG\r", 5)));
        QVERIFY(!photoBytesArePng(QByteArray("\x89PNG", 4)));
        QVERIFY(!photoBytesArePng(QByteArray("\xFF\xD8\xFF\xE0\x00", 5)));
    }

    void dialogFollowsChoice()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        PhotoNameDialog dialog(QStringLiteral("shirt.jpg"), QStringLiteral("Royal Kurta"), true, &window);
        dialog.show();
        QCOMPARE(dialog.nameField()->text(), QStringLiteral("Royal Kurta"));
        QCOMPARE(dialog.preview()->text(), QStringLiteral("Saved as: Royal Kurta.png"));
        dialog.choose(PhotoNameDialog::Choice::original);
        QCOMPARE(dialog.result(), QStringLiteral("shirt.png"));
        // Typing over the field moves the choice to custom; choosing the article again replaces
        // the typed text.
        dialog.nameField()->setText(QStringLiteral("Kurta front"));
        QCOMPARE(dialog.choice(), PhotoNameDialog::Choice::custom);
        QCOMPARE(dialog.choiceBox()->value(), QStringLiteral("Choose a name"));
        dialog.choose(PhotoNameDialog::Choice::article);
        QCOMPARE(dialog.nameField()->text(), QStringLiteral("Royal Kurta"));
        QTRY_VERIFY(dialog.isVisible());
        saveShot(dialog, QStringLiteral("photo-naming"));
    }
};

QTEST_MAIN(TestPhotoNaming)
#include "test_photo_naming.moc"
