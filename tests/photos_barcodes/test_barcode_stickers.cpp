// The barcode sticker sheet: what each sticker says, which rows it prints, the file it is written
// to, and the PDF itself read by independent tools: qpdf checks it, pdftoppm renders it at 300 dpi
// and zbarimg reads every code back, equal to the data the stickers encode.
#include "api/data_paths.h"
#include "api/json.h"
#include "photos_barcodes/barcode_stickers.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// What a finished program left behind. code stays -1 when the program did not start, ran over the
// time limit or crashed, so a check for 0 fails in those cases too.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Blocks for up to 60 seconds. On a timeout or a failed start it returns the untouched result,
// with code -1 and no output.
Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000)) return result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Reads the number from the line pdfinfo prints as "Pages:" and padding: mid(6) cuts the six
// characters of the label, and trimming leaves the digits. Without such a line the answer is -1,
// which matches no expected count.
int pageCount(const QString& pdf)
{
    for (const QString& line : run(QStringLiteral("pdfinfo"), {pdf}).out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The article most sheets are built for. Its 999 paise must print as INR 9.99/piece, and its sku
// and name form the line "KUR-1014 · Chanderi Kurti".
Json kurti()
{
    return Json{{"id", "itm-0101"},   {"sku", "KUR-1014"},       {"name", "Chanderi Kurti"}, {"pricePaise", 999},
                {"unit", "piece"},    {"packingQuantity", 12},   {"sizes", {"M", "L"}},       {"colors", {"Red"}},
                {"barcode", "KUR1014"}};
}

Json row(const std::string& code, const std::string& size, const std::string& colour, const std::string& mode, double qty)
{
    return Json{{"code", code}, {"size", size}, {"color", colour}, {"packMode", mode}, {"packQty", qty}, {"source", "auto"}};
}

// Every code zbarimg finds on the pages, in reading order of the pages.
QStringList scannedCodes(const QString& pdf, const QString& folder)
{
    // pdftoppm adds a page number and .png to this stem, which the page*.png filter below picks
    // up. Images left in the folder by an earlier call would be read as well, so each PDF needs a
    // folder of its own.
    const QString stem = folder + QStringLiteral("/page");
    // A marker instead of an empty list makes a failed rendering show up by name in the
    // comparison, and it cannot pass where no codes are expected.
    if (run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, stem}).code != 0)
        return {QStringLiteral("<pdftoppm failed>")};
    QStringList codes;
    QStringList pages = QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& page : pages) {
        // Only Code 128 is switched on, so bars cannot be misread as another kind of barcode. With
        // --raw each line is the bare data, without the type in front.
        const Run read = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                         QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                                                         folder + QLatin1Char('/') + page});
        for (const QString& line : read.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) codes << line;
    }
    return codes;
}

// A code of `length` characters that Code 128 cannot pack as digit pairs: letters of both cases
// with short runs of digits.
QString mixedCode(int length)
{
    // The pattern has 14 characters and repeats: length 20 gives all 14 and then "KuR-10".
    const QString pattern = QStringLiteral("KuR-10aZ-x7Mq/");
    QString code;
    for (int i = 0; i < length; ++i) code += pattern[i % pattern.size()];
    return code;
}

}  // namespace

// Checks the sheet in two ways: the texts, row choice and file names are compared directly, from
// tables of JSON, and the PDFs are written to disk and judged by outside programs. Expected codes
// come from the rows each test builds, never from the PDF code. Codes on one sheet must differ,
// since equal ones are reported once and the comparison would come up short.
class TestBarcodeStickers : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        forgetProjectRoot();
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // Looks for these programs up front, so a machine without one fails here with the tool's
        // name and not later with an empty scan.
        for (const char* tool : {"qpdf", "pdftoppm", "pdfinfo", "zbarimg"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }

    // Each row gives an article, a barcode row and whether prices may print, then the three texts
    // expected. Article and row are kept as JSON text so that absent keys and wrong types can be
    // written as they would arrive.
    void stickerTexts_data()
    {
        QTest::addColumn<QByteArray>("article");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("price");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<QString>("data");
        const QByteArray base = R"({"sku":"KUR-1014","name":"Kurti","pricePaise":999,"unit":"piece"})";
        QTest::newRow("size, colour, box")
            << base << QByteArray(R"({"code":"AB12-M-RED","size":"M","color":"Red","packMode":"box","packQty":12})") << true
            << "Sz: M · Red · 1 Box = 12 pcs" << "INR 9.99/piece" << "AB12-M-RED";
        // A single piece prints no count, where the box of 12 above adds "= 12 pcs".
        QTest::newRow("piece without size or colour")
            << base << QByteArray(R"({"code":"AB12-P","packMode":"piece","packQty":1})") << true << "1 Pc"
            << "INR 9.99/piece" << "AB12-P";
        // Without a unit the price is per pc: 150 paise become INR 1.50/pc.
        QTest::newRow("no unit")
            << QByteArray(R"({"sku":"A","pricePaise":150})") << QByteArray(R"({"code":"A1","packMode":"set","packQty":24})")
            << true << "1 Set = 24 pcs" << "INR 1.50/pc" << "A1";
        // The price is the string "150", not a number, so none is printed. The row also lacks a
        // pack mode and quantity, which gives "1 Box" with no count.
        QTest::newRow("price as text prints none")
            << QByteArray(R"({"sku":"A","pricePaise":"150"})") << QByteArray(R"({"code":"A1"})") << true << "1 Box" << ""
            << "A1";
        QTest::newRow("price not allowed") << base << QByteArray(R"({"code":"A1","packQty":6})") << false
                                           << "1 Box = 6 pcs" << "" << "A1";
        // The literal is split after \x93 because a hex escape takes in all hex digits that
        // follow, and the 1 and 2 would become part of it. The code is a blank, AB, an en dash,
        // 12, a tab, M and a blank, and only AB12M is left to encode.
        QTest::newRow("dash and tab left out")
            << base << QByteArray("{\"code\":\" AB\xE2\x80\x93" "12\\tM \"}") << false << "1 Box" << "" << "AB12M";
        // The only character is one half, which is not ASCII. Nothing remains after it is dropped,
        // so the bars hold 000000 instead of an empty code.
        QTest::newRow("nothing printable") << base << QByteArray("{\"code\":\"\xC2\xBD\"}") << false << "1 Box" << ""
                                           << "000000";
    }

    void stickerTexts()
    {
        QFETCH(QByteArray, article);
        QFETCH(QByteArray, row);
        QFETCH(bool, price);
        // The leading :: is needed, as this slot has the same name as the free function and hides
        // it.
        const StickerTexts texts = ::stickerTexts(Json::parse(article.toStdString()), Json::parse(row.toStdString()), price);
        QTEST(texts.variant, "variant");
        QTEST(texts.price, "priceText");
        QTEST(texts.data, "data");
    }

    // Fixes the order of fallbacks when an article has no rows: its barcode, then its Tally code,
    // then ITEM.
    void rowsPrinted_data()
    {
        QTest::addColumn<QByteArray>("article");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("blank codes print nothing")
            << QByteArray(R"({"sku":"A"})") << QByteArray(R"([{"code":" "},{"code":"X1"},{"size":"M"}])")
            << QStringList{QStringLiteral("X1")};
        // A list that holds only blank codes is not the same as no list: it prints nothing and
        // does not fall back to ITEM.
        QTest::newRow("only blank codes: an empty sheet")
            << QByteArray(R"({"sku":"A"})") << QByteArray(R"([{"code":""}])") << QStringList{};
        QTest::newRow("no rows: the base") << QByteArray(R"({"sku":"A","barcode":"BASE1"})") << QByteArray("[]")
                                           << QStringList{QStringLiteral("BASE1")};
        // A barcode that is present but blank ends the search, so T1 is not used although the
        // article has it.
        QTest::newRow("no rows, blank base: nothing")
            << QByteArray(R"({"sku":"A","barcode":" ","tallyBarcode":"T1"})") << QByteArray("[]") << QStringList{};
        QTest::newRow("no rows, no codes at all: ITEM") << QByteArray(R"({"name":"N"})") << QByteArray("[]")
                                                        << QStringList{QStringLiteral("ITEM")};
        QTest::newRow("no rows: the Tally code") << QByteArray(R"({"sku":"A","tallyBarcode":"T1"})") << QByteArray("[]")
                                                 << QStringList{QStringLiteral("T1")};
    }

    void rowsPrinted()
    {
        QFETCH(QByteArray, article);
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, codes);
        QStringList printed;
        for (const Json& r : stickerRows(Json::parse(article.toStdString()), Json::parse(rows.toStdString())))
            printed << qs(r.value("code", std::string()));
        QCOMPARE(printed, codes);
    }

    void fileNames_data()
    {
        QTest::addColumn<QByteArray>("article");
        QTest::addColumn<QString>("name");
        QTest::newRow("sku with blank and slash") << QByteArray(R"({"sku":"AB 12/Blue","name":"x"})") << "Barcodes_AB_12_Blue.pdf";
        // Each unsuitable character becomes its own underscore: the blank and the # in "Kurti #2"
        // give two.
        QTest::newRow("name when no sku") << QByteArray("{\"name\":\"Kurti #2\"}") << "Barcodes_Kurti__2.pdf";
        QTest::newRow("neither") << QByteArray("{}") << "Barcodes_barcodes.pdf";
        // An empty sku still counts as a sku, so the name is not used and nothing follows the
        // underscore.
        QTest::newRow("empty sku") << QByteArray(R"({"sku":"","name":"x"})") << "Barcodes_.pdf";
    }

    void fileNames()
    {
        QFETCH(QByteArray, article);
        QTEST(barcodeLabelsFileName(Json::parse(article.toStdString())), "name");
    }

    // Seven rows make three table rows; the sheet is a valid PDF and every sticker scans back as
    // the code it encodes.
    void everyStickerScansBack()
    {
        Json rows = Json::array();
        QStringList expected;
        const char* sizes[] = {"S", "M", "L", "XL"};
        const char* colours[] = {"Navy Blue", "Red"};
        for (const char* size : sizes)
            for (const char* colour : colours) {
                // Four sizes and two colours make eight pairs, and stopping at seven leaves out XL
                // in Red. The break ends only the inner loop, which is enough because XL is the
                // last size.
                if (rows.size() == 7) break;
                const std::string code = std::string("KUR1014-") + size + "-" + (colour[0] == 'N' ? "NAVY-BLUE" : "RED");
                rows.push_back(row(code, size, colour, "box", 12));
                expected << qs(code);
            }
        // Not added to expected, so a sticker printed for it would show up as an extra code or as
        // a misread.
        rows.push_back(row(" ", "M", "Red", "box", 12));        // no code: no sticker
        // Digits take the other path through Code 128, where two of them share one symbol.
        rows.push_back(row("1234567890", "", "", "piece", 1));  // digits only
        expected << QStringLiteral("1234567890");
        const auto built = settle(barcodeLabelsPdfBytes(kurti(), rows, true));
        QVERIFY2(built.ok(), qPrintable(built.message()));
        const QByteArray pdf = *built.value;
        QVERIFY(pdf.startsWith("%PDF-"));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("stickers.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        // Closed before qpdf opens the file, as buffered bytes might not be on disk yet.
        out.close();
        const Run checked = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
        QVERIFY2(checked.code == 0, qPrintable(checked.out + checked.err));
        QCOMPARE(pageCount(file), 1);
        // Only leaves a picture in the shots folder to look at; its exit code is not checked.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                                                       QStringLiteral("-singlefile"), file,
                                                       shotsFolder() + QStringLiteral("/barcode-stickers")});
        QStringList scanned = scannedCodes(file, folder.path());
        QStringList sortedExpected = expected;
        // The order in which codes are found on a page need not be the order they were printed in,
        // so both lists are sorted. Comparing whole lists also catches a missing or an extra code.
        std::sort(scanned.begin(), scanned.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        QCOMPARE(scanned, sortedExpected);
        // The texts under the bars and above them are text, as printed.
        const Run text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        QVERIFY2(text.out.contains(QStringLiteral("Sz: M · Red · 1 Box = 12 pcs")), qPrintable(text.out));
        QVERIFY(text.out.contains(QStringLiteral("INR 9.99/piece")));
        QVERIFY(text.out.contains(QStringLiteral("KUR1014-XL-NAVY-BLUE")));
        QVERIFY(text.out.contains(QStringLiteral("KUR-1014 · Chanderi Kurti")));
    }

    // Stickers flow onto as many pages as they need, and still scan there.
    void manyRowsFlowOntoPages()
    {
        Json rows = Json::array();
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            // Starting at 10 keeps every number at two digits, 10 to 49, so all 40 codes differ
            // and are equally long, at 24 characters.
            const std::string code = "KUR1014-" + std::to_string(10 + i) + "-XXL-OFF-WHITE";
            rows.push_back(row(code, "XXL", "Off White", "box", 12.5));
            expected << qs(code);
        }
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("many.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Built with prices off, although the article has one; the last check looks for INR in the
        // text of the whole file.
        const auto built = settle(barcodeLabelsPdfBytes(kurti(), rows, false));
        QVERIFY2(built.ok(), qPrintable(built.message()));
        out.write(*built.value);
        out.close();
        QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).code, 0);
        // At three stickers to a table row, 40 rows make 14 table rows, more than one page holds.
        QCOMPARE(pageCount(file), 2);
        QStringList scanned = scannedCodes(file, folder.path());
        std::sort(scanned.begin(), scanned.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(scanned, expected);
        QVERIFY(!run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).out.contains(QStringLiteral("INR")));
    }

    // Long codes still scan, their bars drawn in whole printer dots up to the sticker's inner
    // width; a code too long for that is refused, before anything is printed, with a text that
    // says how long it may be. 200 characters is the longest a barcode row holds.
    void longCodesScanOrAreRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("longest");  // 0: the code scans
        QTest::newRow("20 characters") << mixedCode(20) << 0;
        QTest::newRow("22 characters, too dense stretched") << mixedCode(22) << 0;
        QTest::newRow("31 characters") << mixedCode(31) << 0;
        QTest::newRow("38 characters, the most that fit") << mixedCode(38) << 0;
        // As pairs these are 38 symbols, the same number that 38 mixed characters need.
        QTest::newRow("76 digits, packed in pairs") << QString(76, QLatin1Char('7')) << 0;
        // Refused codes carry the length the message must name, which depends on the kind of code:
        // 38 for mixed characters.
        QTest::newRow("40 characters") << mixedCode(40) << 38;
        QTest::newRow("200 characters") << mixedCode(200) << 38;
        // 90 digits are 45 pairs, over the 38 that fit, and the text must give the limit in
        // digits: 76.
        QTest::newRow("90 digits") << QString(90, QLatin1Char('7')) << 76;
    }

    void longCodesScanOrAreRefused()
    {
        QFETCH(QString, code);
        QFETCH(int, longest);
        // A full table row: the neighbours' bars stand as close as stickers ever do. The codes
        // differ in their last character, as zbarimg reports equal codes once.
        Json rows = Json::array();
        QStringList codes;
        for (const char last : {'1', '2', '3'}) {
            // The last character is replaced, not added, so the length under test stays the same.
            // A code of 76 digits remains all digits and is still packed in pairs.
            codes << code.chopped(1) + QLatin1Char(last);
            rows.push_back(row(us(codes.back()), "M", "Red", "box", 12));
        }
        const auto built = settle(barcodeLabelsPdfBytes(kurti(), rows, true));
        // Asked for the plain code, not for one of the three variants. The texts can still be
        // equal, since the message quotes only the first 24 characters and the variants differ in
        // their last one.
        const QString refusal = stickerCodeRefusal(code);
        if (longest > 0) {
            QVERIFY(!built.ok());
            QCOMPARE(built.message(), refusal);
            QCOMPARE(refusal, QStringLiteral("The barcode %1… is too long to scan on a sticker. Keep it to %2 characters.")
                                  .arg(code.left(24))
                                  .arg(longest));
            // A refused code has no PDF to scan, so the rest applies only to codes that fit.
            return;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QVERIFY2(built.ok(), qPrintable(built.message()));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("long.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(*built.value);
        out.close();
        QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).code, 0);
        QStringList scanned = scannedCodes(file, folder.path());
        // codes needs no sorting: its entries differ only in the final 1, 2 or 3 and were added in
        // that order.
        scanned.sort();
        QCOMPARE(scanned, codes);
        // One picture, of the longest mixed code. At 150 dpi, 400 pixels of height keep about the
        // top 2.7 inches of the page, where the only table row stands.
        if (code.size() == 38)
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-singlefile"),
                               QStringLiteral("-W"), QStringLiteral("1240"), QStringLiteral("-H"), QStringLiteral("400"), file,
                               shotsFolder() + QStringLiteral("/barcode-stickers-long")});
    }

    // Exporting again for the same article replaces its file; another article whose code
    // sanitises to the same name keeps a file of its own.
    void exportsKeepOneFilePerArticle()
    {
        const QString folder = projectRoot() + QStringLiteral("/data/exports");
        // Both skus become AB_12 in a file name, from a blank in one and a slash in the other, so
        // only the ids tell the two articles apart.
        Json first{{"id", "itm-a"}, {"sku", "AB 12"}, {"name", "First"}};
        Json second{{"id", "itm-b"}, {"sku", "AB/12"}, {"name", "Second"}};
        const Json rows = Json::array({row("AB12-1", "", "", "box", 6)});
        const auto one = settle(exportBarcodeLabelsPdf(first, rows, true));
        QVERIFY2(one.ok(), qPrintable(one.message()));
        QCOMPARE(*one.value, folder + QStringLiteral("/Barcodes_AB_12.pdf"));
        const auto again = settle(exportBarcodeLabelsPdf(first, rows, true));
        QVERIFY(again.ok());
        // The same path again means that the second export replaced the first file and did not
        // take a name beside it.
        QCOMPARE(*again.value, *one.value);
        const auto other = settle(exportBarcodeLabelsPdf(second, Json::array({row("AB12-2", "", "", "box", 6)}), true));
        QVERIFY(other.ok());
        QVERIFY(*other.value != *one.value);
        QVERIFY(QFileInfo::exists(*one.value));
        QVERIFY(QFileInfo::exists(*other.value));
        // Exactly two files after three exports. This holds only while no other test exports into
        // this folder; the others write to temporary folders.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        QTemporaryDir pages;
        // The first article's file is read after the second article's export, which shows that it
        // was not overwritten. Each scan gets a folder of its own, so the page images of one are
        // not counted for the other.
        QCOMPARE(scannedCodes(*one.value, pages.path()), QStringList{QStringLiteral("AB12-1")});
        QTemporaryDir otherPages;
        QCOMPARE(scannedCodes(*other.value, otherPages.path()), QStringList{QStringLiteral("AB12-2")});
    }
};

QTEST_MAIN(TestBarcodeStickers)
#include "test_barcode_stickers.moc"
