/*
 * Checks the path a command line takes before Qt sees it: the raw bytes are captured, each
 * argument is decoded strictly as UTF-8, and the decoded list is searched for the self-check
 * option. Capture does not judge content, so broken bytes survive until decoding, which turns a
 * broken argument into an empty string at the same position. The option search therefore has to
 * run on decoded arguments. Qt itself is handed the program name alone. Table-driven slots take
 * their rows from the slot of the same name ending in _data.
 */
#include "host_arguments.h"

#include <QtTest>

#include <string>
#include <vector>

using Bytes = std::vector<std::string>;
// selfCheckFolder_data uses Bytes as a column type, and test columns need a type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Bytes)

class HostArgumentsTest : public QObject
{
    Q_OBJECT

private slots:
    void capturesEverythingButTheProgramName()
    {
        const char* argv[] = {"/opt/nabru/nabru_sales", "-platform", "offscreen", "--demo", "-style", "fusion",
                              "\xff", nullptr};
        // The count covers the program name and six arguments but not the closing nullptr. The
        // last argument, a lone 0xff byte, must come back unchanged because capture does no
        // decoding.
        const auto captured = captureArguments(7, argv);
        QCOMPARE(captured.programName, std::string("/opt/nabru/nabru_sales"));
        QCOMPARE(captured.arguments, (Bytes{"-platform", "offscreen", "--demo", "-style", "fusion", "\xff"}));
    }

    void noArgumentsGiveAnEmptyList()
    {
        const char* argv[] = {"nabru_sales", nullptr};
        QVERIFY(captureArguments(1, argv).arguments.empty());
        // A count of 0 wins over what the array holds, so even a present argv[0] is not taken for
        // an argument. With a null array nothing may be read, and the program name is empty.
        QVERIFY(captureArguments(0, argv).arguments.empty());
        QVERIFY(captureArguments(0, nullptr).programName.empty());
    }

    void decodeArgument_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("valid");

        // Empty input is well-formed, yet it decodes to the same empty string as a refused
        // argument. The decoded result alone cannot tell the two apart.
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ascii") << QByteArray("--demo") << true;
        QTest::newRow("two bytes") << QByteArray("caf\xc3\xa9") << true;
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xb9 500") << true;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\xa6") << true;
        // This row and the next two sit right at the edges of the allowed ranges: U+10FFFF, U+D7FF
        // and U+E000. Their refused neighbours, U+110000, U+D800 and U+DFFF, follow further down.
        QTest::newRow("highest code point") << QByteArray("\xf4\x8f\xbf\xbf") << true;
        QTest::newRow("last before surrogates") << QByteArray("\xed\x9f\xbf") << true;
        QTest::newRow("first after surrogates") << QByteArray("\xee\x80\x80") << true;
        QTest::newRow("noncharacter is still well-formed") << QByteArray("\xef\xbf\xbf") << true;

        // An overlong form spends more bytes than the character needs. Here the payload bits of c0
        // af give 0x2f, the slash, which must be written as one byte. The "highest" rows take the
        // largest such value for each length: 0x7f in two bytes, 0x7ff in three and 0xffff in
        // four.
        QTest::newRow("overlong slash in two") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("overlong nul in two") << QByteArray("a\xc0\x80") << false;
        QTest::newRow("overlong in two, highest") << QByteArray("\xc1\xbf") << false;
        QTest::newRow("overlong in three") << QByteArray("\xe0\x80\xaf") << false;
        QTest::newRow("overlong in three, highest") << QByteArray("\xe0\x9f\xbf") << false;
        QTest::newRow("overlong in four") << QByteArray("\xf0\x80\x80\xaf") << false;
        QTest::newRow("overlong in four, highest") << QByteArray("\xf0\x8f\xbf\xbf") << false;
        QTest::newRow("high surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("low surrogate") << QByteArray("x\xed\xbf\xbfy") << false;
        // The two halves, d83d and dce6, would form the same character as the "four bytes" row,
        // but UTF-8 does not allow surrogates to be encoded one by one.
        QTest::newRow("surrogate pair in six bytes") << QByteArray("\xed\xa0\xbd\xed\xb3\xa6") << false;
        QTest::newRow("above the last code point") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("lead f5") << QByteArray("\xf5\x80\x80\x80") << false;
        QTest::newRow("five-byte form") << QByteArray("\xf8\x88\x80\x80\x80") << false;
        QTest::newRow("lead ff") << QByteArray("\xff") << false;
        QTest::newRow("stray continuation") << QByteArray("ok\x80") << false;
        QTest::newRow("truncated two") << QByteArray("caf\xc3") << false;
        QTest::newRow("truncated three") << QByteArray("\xe2\x82") << false;
        QTest::newRow("truncated four") << QByteArray("\xf0\x9f\x93") << false;
        // The sequence is broken by an ordinary character and not by the end of the input, so a
        // check on the remaining length alone would miss it.
        QTest::newRow("truncated in the middle") << QByteArray("\xe2\x82-") << false;
        QTest::newRow("latin-1 text") << QByteArray("caf\xe9") << false;
    }

    void decodeArgument()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, valid);
        const auto text = raw.toStdString();
        QCOMPARE(isStrictUtf8(text), valid);
        // The leading :: is needed because this slot has the same name and would otherwise hide
        // the free function.
        QCOMPARE(::decodeArgument(text), valid ? text : std::string());
        // The strict check agrees with Qt's own decoder on what is well-formed.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // The decoder does its work when the result is converted to a QString, so hasError() means
        // something only after this line. The Stateless flag makes a sequence cut off at the end
        // count as an error instead of being kept for a later call.
        [[maybe_unused]] const QString decoded = decoder(raw);
        QCOMPARE(!decoder.hasError(), valid);
    }

    void invalidArgumentsBecomeEmptyInTheirPlace()
    {
        const Bytes raw{"--demo", "\xed\xa0\x80", "-platform", "\xc0\xaf", "offscreen", "caf\xc3\xa9"};
        const auto decoded = decodeArguments(raw);
        // Six arguments go in and six come out. Dropping the broken ones at positions 1 and 3
        // would shift the others and could pair an option with the wrong value.
        QCOMPARE(decoded, (Bytes{"--demo", "", "-platform", "", "offscreen", "caf\xc3\xa9"}));
        QCOMPARE(toQStringList(decoded),
                 (QStringList{"--demo", "", "-platform", "", "offscreen", QStringLiteral("caf\u00e9")}));
    }

    // The limit counts UTF-16 units, not bytes: the three-byte character here counts one and the
    // four-byte character counts two.
    void longArgumentsAreCut_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray limit(kArgumentLimit, 'a');
        QTest::newRow("at the limit") << limit << limit;
        QTest::newRow("one over") << limit + "b" << limit;
        QTest::newRow("three-byte characters count one each")
            << QByteArray(kArgumentLimit - 1, 'a') + "\xe2\x82\xb9\xe2\x82\xb9"
            << QByteArray(kArgumentLimit - 1, 'a') + "\xe2\x82\xb9";
        QTest::newRow("a pair fits at the end") << QByteArray(kArgumentLimit - 2, 'a') + "\xf0\x9f\x93\xa6"
                                                << QByteArray(kArgumentLimit - 2, 'a') + "\xf0\x9f\x93\xa6";
        // The pair would fill units kArgumentLimit and kArgumentLimit + 1, so the cut leaves half
        // a character. The whole argument then becomes empty; it is not shortened by one more
        // unit.
        QTest::newRow("the cut splits a pair") << QByteArray(kArgumentLimit - 1, 'a') + "\xf0\x9f\x93\xa6"
                                               << QByteArray();
        // What lies behind the cut is never converted.
        QTest::newRow("invalid bytes behind the cut") << limit + "\xff" << limit;
        // One bad byte ahead of the cut empties the whole argument, however much good text follows
        // it.
        QTest::newRow("invalid bytes before the cut") << "\xff" + limit << QByteArray();
    }

    void longArgumentsAreCut()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(::decodeArgument(raw.toStdString())), expected);
    }

    void qtOptionsPassThroughInOrder()
    {
        const char* argv[] = {"nabru_sales", "-platform", "xcb", "--demo", "-style", "fusion", "-reverse",
                              "--qwindowgeometry", "800x600", nullptr};
        const auto captured = captureArguments(9, argv);
        const auto arguments = decodeArguments(captured.arguments);
        QCOMPARE(toQStringList(arguments), (QStringList{"-platform", "xcb", "--demo", "-style", "fusion", "-reverse",
                                                        "--qwindowgeometry", "800x600"}));
        QVERIFY(!verifyCatalogueShareFolder(arguments));

        // Qt is built with the program name alone and so takes nothing out of the list.
        QtProgramArguments qt(captured.programName);
        QCOMPARE(qt.argc(), 1);
        QCOMPARE(QByteArray(qt.argv()[0]), QByteArray("nabru_sales"));
        // The array still ends with a null pointer after its single entry, as C programs expect of
        // argv.
        QCOMPARE(qt.argv()[1], nullptr);
    }

    // The option has to match exactly, equals sign included, from the first character of an
    // argument. Whatever follows the sign is the folder, unaltered.
    void selfCheckFolder_data()
    {
        QTest::addColumn<Bytes>("arguments");
        QTest::addColumn<bool>("selfCheck");
        QTest::addColumn<QString>("folder");

        QTest::newRow("no arguments") << Bytes{} << false << QString();
        QTest::newRow("alone") << Bytes{"--verify-catalogue-share=/tmp/check"} << true << "/tmp/check";
        // An empty folder is still a request for the self-check, which is why the result is an
        // optional and not a bare string.
        QTest::newRow("empty folder") << Bytes{"--verify-catalogue-share="} << true << "";
        QTest::newRow("not first") << Bytes{"--demo", "-platform", "offscreen", "--verify-catalogue-share=/srv/a"}
                                   << true << "/srv/a";
        QTest::newRow("first one wins") << Bytes{"--verify-catalogue-share=/srv/a", "--verify-catalogue-share=/srv/b"}
                                        << true << "/srv/a";
        QTest::newRow("empty first one still wins")
            << Bytes{"--verify-catalogue-share=", "--verify-catalogue-share=/srv/b"} << true << "";
        QTest::newRow("kept exactly: blanks, equals and quotes")
            << Bytes{"--verify-catalogue-share= /my cards/=\"x\" "} << true << " /my cards/=\"x\" ";
        QTest::newRow("non-ascii folder") << Bytes{"--verify-catalogue-share=/home/r\xc3\xa4ma/\xe0\xa4\x95"}
                                          << true << QStringLiteral("/home/r\u00e4ma/\u0915");
        QTest::newRow("other letter case") << Bytes{"--Verify-Catalogue-Share=/srv/a"} << false << QString();
        QTest::newRow("without equals sign") << Bytes{"--verify-catalogue-share", "/srv/a"} << false << QString();
        QTest::newRow("with a blank before the equals sign")
            << Bytes{"--verify-catalogue-share =/srv/a"} << false << QString();
        QTest::newRow("single dash") << Bytes{"-verify-catalogue-share=/srv/a"} << false << QString();
        QTest::newRow("not at the start") << Bytes{"x--verify-catalogue-share=/srv/a"} << false << QString();
        QTest::newRow("an unrecognised one is passed over")
            << Bytes{"--verify-catalogue-share", "--verify-catalogue-share=/srv/b"} << true << "/srv/b";
    }

    void selfCheckFolder()
    {
        QFETCH(Bytes, arguments);
        QFETCH(bool, selfCheck);
        QFETCH(QString, folder);
        const auto found = verifyCatalogueShareFolder(arguments);
        QCOMPARE(found.has_value(), selfCheck);
        // In the rows without a self-check there is no folder to compare, and reading the empty
        // optional would be undefined.
        if (found) QCOMPARE(*found, folder);
    }

    void anInvalidOptionIsOnlyAnEmptyArgument()
    {
        // Decoded first: the option with a broken folder becomes "" and the window road is taken.
        const Bytes raw{"--verify-catalogue-share=/srv/\xc3", "--demo"};
        const auto arguments = decodeArguments(raw);
        QVERIFY(!verifyCatalogueShareFolder(arguments));
        QCOMPARE(arguments, (Bytes{"", "--demo"}));
    }

    void exitCodes()
    {
        // Literal numbers are used because the caller of the process sees these values. A failed
        // window and a failed self-check both give 1, so the code alone does not tell them apart.
        QCOMPARE(kExitClosed, 0);
        QCOMPARE(kExitWindowFailed, 1);
        QCOMPARE(selfCheckExitCode(true), 0);
        QCOMPARE(selfCheckExitCode(false), 1);
    }
};

QTEST_APPLESS_MAIN(HostArgumentsTest)
#include "test_host_arguments.moc"
