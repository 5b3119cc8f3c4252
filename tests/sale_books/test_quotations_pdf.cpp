// The quotation PDF and its file: the exports sanitiser, the quotation's own file names, the
// document's number forms, the file written under the data root (replaced on a second export of
// the same quotation, never over another's, named "Quotation" without a number), pages of a long
// table, and a picture of page one to look at.
#include "api/data_paths.h"
#include "api/file_names.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quotations_pdf.h"
#include "support/await_task.h"
#include "support/data_root.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The totals are fixed and fit together: 1234500 - 5000 = 1229500, 5% tax on that is 61475, and
// the sum is 1290975. They do not follow the number of lines, so a document that added up the
// lines itself would print other figures.
Json quote(const std::string& number, int lines = 2)
{
    Json record = {{"id", "q1"},
                   {"number", number},
                   {"company", "Ruchi Fabrics"},
                   {"contact", "Meena Shah"},
                   {"validUntil", "2026-03-24"},
                   {"subtotalPaise", 1234500},
                   {"discountPaise", 5000},
                   {"taxPaise", 61475},
                   {"totalPaise", 1290975},
                   {"terms", "Payment within 30 days. Prices exclude freight."},
                   {"lines", Json::array()}};
    // Code, quantity and total all grow with the index, so each line can be told apart in the
    // printed text. Index 0 gives KR-100 with 12 pieces and 540000 paise; index 39 gives KR-139
    // with 51 pieces and 2295000 paise.
    for (int i = 0; i < lines; ++i) {
        Json line = {{"sku", "KR-" + std::to_string(100 + i)},
                     {"name", "Cotton kurta, printed " + std::to_string(i + 1)},
                     {"quantity", 12 + i},
                     {"unit", "piece"},
                     {"ratePaise", 45000},
                     {"taxBps", 500},
                     {"totalPaise", 45000 * (12 + i)}};
        // Every second line has no variant key at all, so both kinds of row appear as soon as
        // there are two lines.
        if (i % 2 == 0) line["variant"] = "S-XL, red and blue";
        record["lines"].push_back(line);
    }
    return record;
}

// Returns -1 when pdfinfo cannot be started, takes over ten seconds or prints no page count, so a
// failure never looks like a document with 0 pages.
int pageCount(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(10000)) return -1;
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// What qpdf finds wrong with the file's structure; empty when it passes.
QString qpdfProblems(const QString& pdf)
{
    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    if (!check.waitForFinished(30000)) return QStringLiteral("qpdf did not finish");
    // qpdf also ends with a code other than 0 for mere warnings, so those count as problems. When
    // qpdf cannot be started the wait above fails, and the caller's check fails with it; it is not
    // skipped.
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) return {};
    return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
}

// The pages on which a picture (not its transparency mask) is drawn.
QSet<int> pagesWithPictures(const QString& pdf)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    list.waitForFinished(30000);
    QSet<int> pages;
    // The first two rows of the listing are the column titles and a rule.
    const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2);
    for (const QString& row : rows) {
        const QStringList cells = row.simplified().split(QLatin1Char(' '));
        // The third column is the kind of picture, and a mask has another word there. The size
        // check also skips the empty row at the end. As the result is a set, several pictures on
        // one page count once.
        if (cells.size() > 2 && cells[2] == QLatin1String("image")) pages.insert(cells[0].toInt());
    }
    return pages;
}

// The layout option keeps the cells of a table row on one text line, and "-" sends the text to
// standard output. Pages are separated by form feeds, which the long table's test relies on. The
// result is empty when the tool cannot run.
QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(10000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

}  // namespace

// All tests share one data root that is not emptied between them, so exported files stay for the
// rest of the run. Each test therefore uses quotation numbers whose file names no other test
// needs, unless the clash is what it checks.
class TestQuotationsPdf : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        forgetProjectRoot();
        // Points the application at the folder given by the build, where the export finds its
        // assets. The test of a missing asset changes this for a moment and puts it back.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    }

    void sanitiser_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        // Each slash becomes an underscore and the dashes stay, so a document number cannot turn
        // into a path with subfolders.
        QTest::newRow("slashes") << "SO/24-25/0012" << "Order" << "pdf" << "SO_24-25_0012.pdf";
        // Blanks and the hash are replaced and the underscores at the ends dropped, which leaves
        // 12. The quotation's own naming keeps those underscores.
        QTest::newRow("blanks and hash") << "  #12  " << "Order" << "pdf" << "12.pdf";
        QTest::newRow("trailing dash stays") << "SO-12-" << "Order" << "pdf" << "SO-12-.pdf";
        // A base without any letter or digit is as good as empty, so the fallback is used. When
        // the fallback has none either, as in the row with "__", the name is "Document".
        QTest::newRow("only dashes") << "---" << "Order" << "pdf" << "Order.pdf";
        QTest::newRow("empty") << "" << "Order" << "pdf" << "Order.pdf";
        QTest::newRow("fallback cleans to nothing") << "" << "__" << "pdf" << "Document.pdf";
        QTest::newRow("extension cleaned") << "A" << "Order" << "p.d f" << "A.pdf";
        QTest::newRow("quotation blanks") << "Q/2026 07" << "Document" << "pdf" << "Q_2026_07.pdf";
        // The base is cut to 80 characters before the extension is added, so the whole name has
        // 84.
        QTest::newRow("long") << QString(100, QLatin1Char('x')) << "Order" << "pdf" << QString(80, QLatin1Char('x')) + ".pdf";
        // The first letter is outside ASCII and becomes an underscore, which is then dropped from
        // the start of the name.
        QTest::newRow("non-ascii letters") << "Ärger 1" << "Order" << "pdf" << "rger_1.pdf";
    }

    void sanitiser()
    {
        QFETCH(QString, base);
        QFETCH(QString, fallback);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QCOMPARE(safeDocumentFilename(base, fallback, extension), name);
    }

    // Each character of the number is kept or becomes one "_", so different numbers keep
    // different files.
    void quotationFileNames_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        // A run of replaced characters is not merged. With merging, "A//1" and "A/1" would both
        // become A_1.pdf.
        QTest::newRow("double slash") << "A//1" << "A__1.pdf";
        QTest::newRow("one slash") << "A/1" << "A_1.pdf";
        QTest::newRow("hash kept as a character") << "#12" << "_12.pdf";
        QTest::newRow("blanks and slash") << "Q/2026 07" << "Q_2026_07.pdf";
        // Two blanks and the hash give three underscores, and the two blanks at the end give two
        // more; nothing is trimmed.
        QTest::newRow("outer blanks kept") << "  #12  " << "___12__.pdf";
        QTest::newRow("dashes and underscores stay") << "SO-12_" << "SO-12_.pdf";
        QTest::newRow("dot") << "Q.7" << "Q_7.pdf";
        QTest::newRow("backslash and colon") << QStringLiteral("Q\\1:2") << "Q_1_2.pdf";
        QTest::newRow("letter outside ASCII") << QStringLiteral("\u00C4rger 1") << "_rger_1.pdf";
        // This character takes two UTF-16 units in a QString but must give one underscore.
        // Replacing unit by unit would give Q__1.pdf.
        QTest::newRow("character outside the plane") << QStringLiteral("Q\U0001F600" "1") << "Q_1.pdf";
        // There is no cut at 80 characters here, as two long numbers that differ only near the end
        // would then share a name.
        QTest::newRow("long number kept whole") << QString(100, QLatin1Char('x')) << QString(100, QLatin1Char('x')) + ".pdf";
        QTest::newRow("empty") << QString() << "Quotation.pdf";
    }

    void quotationFileNames()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        Json record = quote("");
        record["number"] = number.toStdString();
        QCOMPARE(quoteFileName(record), name);
    }

    void quotationFileNameOfOtherNumbers()
    {
        Json record = quote("");
        // The number may also arrive as a JSON integer; it is written out in digits. A record
        // without the key gets the same name as one with an empty number.
        record["number"] = 12;
        QCOMPARE(quoteFileName(record), QStringLiteral("12.pdf"));
        record.erase("number");
        QCOMPARE(quoteFileName(record), QStringLiteral("Quotation.pdf"));
    }

    void numberedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("copy");
        QTest::addColumn<QString>("numbered");
        // Copy 1 is the plain name. From 2 on, the copy number goes in front of the extension, so
        // the file keeps its type, or at the end when there is no extension.
        QTest::newRow("first") << "A_1.pdf" << 1 << "A_1.pdf";
        QTest::newRow("second") << "A_1.pdf" << 2 << "A_1 (2).pdf";
        QTest::newRow("twelfth") << "A_1.pdf" << 12 << "A_1 (12).pdf";
        QTest::newRow("no extension") << "A_1" << 3 << "A_1 (3)";
    }

    void numberedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, copy);
        QFETCH(QString, numbered);
        QCOMPARE(numberedFileName(name, copy), numbered);
    }

    // Two quotations whose numbers give one file name each keep their file; the same quotation
    // exported again replaces its own.
    void anotherQuotationsFileIsNeverReplaced()
    {
        const QString folder = m_home.path() + QStringLiteral("/data/exports");
        // The folder is made here because the file below has to exist before the first export
        // could create it.
        QVERIFY(QDir().mkpath(folder));
        // A file already there from before (another run, or put there by hand) is kept too.
        QFile before(folder + QStringLiteral("/R_1.pdf"));
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("kept");
        before.close();

        Json first = quote("R 1");
        first["id"] = "r1";
        // "R 1" and "R/1" both give R_1.pdf, so only the ids tell the two records apart. The
        // second gets five lines to make its file differ in size from the first.
        Json second = quote("R/1", 5);
        second["id"] = "r2";
        const auto a = settle(exportQuote(first, QStringLiteral("Mehta Textiles")));
        QVERIFY(a.ok());
        // R_1.pdf is taken by a file that belongs to no known quotation, so the first export moves
        // on to copy 2. The second quotation finds both names taken and gets copy 3.
        QCOMPARE(*a.value, folder + QStringLiteral("/R_1 (2).pdf"));
        const auto b = settle(exportQuote(second, QStringLiteral("Mehta Textiles")));
        QVERIFY(b.ok());
        QCOMPARE(*b.value, folder + QStringLiteral("/R_1 (3).pdf"));
        const qint64 firstSize = QFileInfo(*a.value).size();
        QVERIFY(QFileInfo(*b.value).size() != firstSize);

        // Exported again, each quotation replaces its own file and no other.
        first["lines"].push_back(first["lines"][0]);
        const auto again = settle(exportQuote(first, QStringLiteral("Mehta Textiles")));
        QVERIFY(again.ok());
        QCOMPARE(*again.value, *a.value);
        QVERIFY(QFileInfo(*a.value).size() != firstSize);
        QStringList files = QDir(folder).entryList({QStringLiteral("R_1*")}, QDir::Files);
        // Sorted to make the comparison independent of the folder's order. The numbered names come
        // first because a blank sorts before a dot.
        files.sort();
        QCOMPARE(files, QStringList({"R_1 (2).pdf", "R_1 (3).pdf", "R_1.pdf"}));
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), QByteArray("kept"));

        // A record without an id cannot be told from another: it never replaces a file.
        Json anonymous = quote("R_1");
        // Even the same record exported twice gets two files without an id, copies 4 and 5, since
        // nothing shows that the first of them is its own.
        anonymous.erase("id");
        const auto c = settle(exportQuote(anonymous, QStringLiteral("Mehta Textiles")));
        QVERIFY(c.ok());
        QCOMPARE(*c.value, folder + QStringLiteral("/R_1 (4).pdf"));
        const auto d = settle(exportQuote(anonymous, QStringLiteral("Mehta Textiles")));
        QVERIFY(d.ok());
        QCOMPARE(*d.value, folder + QStringLiteral("/R_1 (5).pdf"));
    }

    void numberForms()
    {
        QCOMPARE(pdfMoney(5000), QStringLiteral("INR 50.00"));
        // Amounts are divided by 100 and shown without thousands separators, after INR and not the
        // rupee sign. Paise below ten are padded, so 7 becomes 0.07, and a minus stands once, in
        // front of the figure.
        QCOMPARE(pdfMoney(12345678), QStringLiteral("INR 123456.78"));
        QCOMPARE(pdfMoney(7), QStringLiteral("INR 0.07"));
        QCOMPARE(pdfMoney(-150), QStringLiteral("INR -1.50"));
        // The rate comes in hundredths of a percent: 500 is 5.0%. One decimal is always shown and
        // a second only when it is needed, as in 1225, which gives 12.25%.
        QCOMPARE(pdfTaxRate(500), QStringLiteral("5.0%"));
        QCOMPARE(pdfTaxRate(250), QStringLiteral("2.5%"));
        QCOMPARE(pdfTaxRate(1200), QStringLiteral("12.0%"));
        QCOMPARE(pdfTaxRate(1225), QStringLiteral("12.25%"));
        QCOMPARE(pdfTaxRate(0), QStringLiteral("0.0%"));
    }

    void exportWritesUnderTheDataRoot()
    {
        const auto first = settle(exportQuote(quote("Q/2026 07"), QStringLiteral("Mehta Textiles")));
        // An export can fail with a message for the user or with some other failure, so both are
        // printed.
        QVERIFY2(first.ok(), qPrintable(first.message() + QString::fromStdString(first.otherFailure)));
        const QString expected = m_home.path() + QStringLiteral("/data/exports/Q_2026_07.pdf");
        QCOMPARE(*first.value, expected);
        QVERIFY(QFile::exists(expected));
        const qint64 firstSize = QFileInfo(expected).size();
        // A rough lower bound that only rules out an empty or broken-off file; the text checks
        // below look at the content.
        QVERIFY(firstSize > 1000);

        // A second export of the same number replaces the file.
        const auto again = settle(exportQuote(quote("Q/2026 07", 6), QStringLiteral("Mehta Textiles")));
        QVERIFY(again.ok());
        QVERIFY(QFileInfo(expected).size() != firstSize);
        QCOMPARE(QDir(m_home.path() + "/data/exports").entryList({QStringLiteral("Q_2026_07*")}, QDir::Files),
                 QStringList({"Q_2026_07.pdf"}));

        // The checks above need no outside tool. Without pdftotext the test ends here and passes
        // on those alone.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
        const QString text = pdfText(expected);
        QVERIFY2(text.contains(QStringLiteral("QUOTATION DRAFT")), qPrintable(text));
        // The text tool may narrow the separator's blanks.
        QVERIFY2(text.simplified().contains(QStringLiteral("Q/2026 07 | Valid until 2026-03-24")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Prepared for Ruchi Fabrics")));
        // Searching the document finds what it shows: no ligature or date hyphen goes missing.
        QVERIFY(text.contains(QStringLiteral("KR-100 - Cotton kurta, printed 1")));
        QVERIFY(text.contains(QStringLiteral("S-XL, red and blue")));
        QVERIFY(text.contains(QStringLiteral("Contact: Meena Shah")));
        QVERIFY(text.simplified().contains(QStringLiteral("Discount: INR 50.00")));
        QVERIFY(text.contains(QStringLiteral("5.0%")));
        QVERIFY(text.contains(QStringLiteral("Page 1")));
        // This line belongs to the order form only; that form's test expects it.
        QVERIFY(!text.contains(QStringLiteral("Reference:")));

        // The one document font travels inside the file.
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {expected});
        QVERIFY(fonts.waitForFinished(10000));
        // The font listing also starts with two heading rows. What remains is one row for each
        // font, and its yes and no columns include whether the font is embedded.
        const QStringList rows = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2);
        const QStringList used = rows.filter(QStringLiteral("Manrope"));
        QVERIFY2(!used.isEmpty(), qPrintable(rows.join('\n')));
        for (const QString& row : used) QVERIFY2(row.contains(QStringLiteral(" yes ")), qPrintable(row));
    }

    // A customer named in Hindi is printed in the bundled Devanagari font, embedded like Manrope,
    // and the text comes back out of the file.
    void hindiNamesTravelInTheDocument()
    {
        // The two names and one article are replaced while the rest stays in Latin letters, so the
        // document needs both fonts. The check for Manrope below makes sure that one font does not
        // push out the other.
        Json record = quote("Q-HINDI");
        record["company"] = "राम लाल एंड संस";
        record["contact"] = "मीना शाह";
        record["lines"][0]["name"] = "सूती साड़ी";
        const auto outcome = settle(exportQuote(record, QStringLiteral("Mehta Textiles")));
        QVERIFY2(outcome.ok(), qPrintable(outcome.message()));
        // Asked only after the export has been checked, so a failed export is reported even on a
        // machine without the tools.
        for (const char* tool : {"pdffonts", "pdftotext"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) QSKIP("the poppler tools are missing");

        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {*outcome.value});
        QVERIFY(fonts.waitForFinished(10000));
        const QStringList rows = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2);
        const QStringList devanagari = rows.filter(QStringLiteral("NotoSansDevanagari"));
        QVERIFY2(!devanagari.isEmpty(), qPrintable(rows.join('\n')));
        for (const QString& row : devanagari) QVERIFY2(row.contains(QStringLiteral(" yes ")), qPrintable(row));
        QVERIFY2(!rows.filter(QStringLiteral("Manrope")).isEmpty(), qPrintable(rows.join('\n')));

        QVERIFY2(qpdfProblems(*outcome.value).isEmpty(), qPrintable(qpdfProblems(*outcome.value)));
        const QString text = pdfText(*outcome.value).simplified();
        for (const char* hindi : {"Prepared for राम लाल एंड संस", "Contact: मीना शाह", "सूती"})
            QVERIFY2(text.contains(QString::fromUtf8(hindi)), qPrintable(text));
        const QString shots = qEnvironmentVariable("NABRU_SHOTS", QStringLiteral("shots"));
        QDir().mkpath(shots);
        // The result of the call is ignored: the picture is only for looking at, and a missing
        // pdftoppm must not fail the test.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                       *outcome.value, shots + QStringLiteral("/quotation-pdf-hindi")});
    }

    // The service leaves rates and amounts out for a teammate who may not see rates: the
    // table shows a dash in their cells and the totals are left out, never INR 0.00.
    void hiddenRatesPrintADash()
    {
        Json record = quote("Q-HIDDEN");
        // The keys are removed from the record and from each line, the way the service leaves them
        // out. Quantity and unit stay, so the rows still have something to print.
        for (const char* key : {"subtotalPaise", "discountPaise", "taxPaise", "totalPaise"}) record.erase(key);
        for (Json& line : record["lines"])
            for (const char* key : {"ratePaise", "taxBps", "totalPaise"}) line.erase(key);
        const auto outcome = settle(exportQuote(record, QStringLiteral("Mehta Textiles")));
        QVERIFY(outcome.ok());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
        const QString text = pdfText(*outcome.value);
        QVERIFY2(!text.contains(QStringLiteral("INR")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("%")), qPrintable(text));
        for (const char* label : {"Subtotal:", "Discount:", "Tax:", "Total:"})
            QVERIFY2(!text.contains(QString::fromLatin1(label)), qPrintable(text));
        // Two lines with three cells each, for rate, tax and total. The exact count also shows
        // that the left out totals print no dash of their own.
        QCOMPARE(text.count(QStringLiteral("—")), 2 * 3);
        QVERIFY(text.contains(QStringLiteral("12 piece")));
        // The heading is still there: the columns stay in place and only their values are hidden.
        QVERIFY(text.contains(QStringLiteral("Rate")));
        const QString shots = qEnvironmentVariable("NABRU_SHOTS", QStringLiteral("shots"));
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                       *outcome.value, shots + QStringLiteral("/quotation-pdf-no-rates")});
    }

    void emptyNumberIsAQuotation()
    {
        const auto outcome = settle(exportQuote(quote(""), QStringLiteral("Mehta Textiles")));
        QVERIFY(outcome.ok());
        // The plain name is expected without a copy number, so no earlier test in this class may
        // export a quotation without a number.
        QVERIFY2(outcome.value->endsWith(QStringLiteral("/data/exports/Quotation.pdf")), qPrintable(*outcome.value));
    }

    void blankContactPrintsNoLine()
    {
        Json record = quote("Q-2");
        // A contact of blanks alone counts as no contact; otherwise the label would be printed
        // with nothing behind it.
        record["contact"] = "   ";
        const auto outcome = settle(exportQuote(record, QStringLiteral("Mehta Textiles")));
        QVERIFY(outcome.ok());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
        QVERIFY(!pdfText(*outcome.value).contains(QStringLiteral("Contact:")));
    }

    void orderFormHasItsOwnLines()
    {
        Json record = quote("SO-9", 1);
        // This key turns the record into an order form, with its own title, delivery and closing
        // lines. The record still holds a validUntil date, yet the line beside the number speaks
        // of delivery.
        record["documentType"] = "order-form";
        record["status"] = "Accepted";
        record["address"] = "12 Ring Road, Surat";
        const auto outcome = settle(exportQuote(record, QStringLiteral("Mehta Textiles")));
        QVERIFY(outcome.ok());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
        const QString text = pdfText(*outcome.value);
        QVERIFY(text.contains(QStringLiteral("ORDER FORM")));
        QVERIFY(text.simplified().contains(QStringLiteral("SO-9 | Delivery: To confirm")));
        // The record has no reference of its own, but the label is printed all the same.
        QVERIFY(text.contains(QStringLiteral("Reference:")));
        QVERIFY(text.contains(QStringLiteral("Delivery: 12 Ring Road, Surat")));
        QVERIFY(text.contains(QStringLiteral("Order form: Accepted. Order acceptance and stock entries are recorded separately.")));
        QVERIFY2(qpdfProblems(*outcome.value).isEmpty(), qPrintable(qpdfProblems(*outcome.value)));
    }

    void longTableContinuesOnMorePages()
    {
        const auto outcome = settle(exportQuote(quote("Q-LONG", 40), QStringLiteral("Mehta Textiles")));
        QVERIFY(outcome.ok());
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) QSKIP("poppler-utils missing");
        const int pages = pageCount(*outcome.value);
        // A lower bound and not a fixed count, so that a small change of the layout does not break
        // the test. The checks below work with whatever count comes out.
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QString text = pdfText(*outcome.value);
        for (int page = 1; page <= pages; ++page) QVERIFY(text.contains(QStringLiteral("Page %1").arg(page)));
        // The title stands once on each page, so its count has to match the pages exactly.
        QCOMPARE(text.count(QStringLiteral("QUOTATION DRAFT")), pages);
        QVERIFY(text.contains(QStringLiteral("KR-139")));
        // Each page carries the brand and the table's heading row where the table goes on.
        QCOMPARE(pagesWithPictures(*outcome.value).size(), pages);
        // A form feed also follows the last page; skipping empty parts keeps that from counting as
        // one more sheet.
        const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(sheets.size(), pages);
        // Only sheets with article rows need the heading: a last page holding nothing but totals
        // may go without it.
        for (const QString& sheet : sheets)
            if (sheet.contains(QStringLiteral("KR-"))) QVERIFY2(sheet.contains(QStringLiteral("Article / assortment")), qPrintable(sheet));
        QVERIFY2(qpdfProblems(*outcome.value).isEmpty(), qPrintable(qpdfProblems(*outcome.value)));
        // Every line comes back once, with its quantity and total, and the totals after them.
        for (int i = 0; i < 40; ++i) {
            // Takes the text after the article's code up to the end of that line. For index 0 it
            // has to end with "12 piece INR 450.00 5.0% INR 5400.00", as 45000 × 12 is 540000
            // paise.
            const QString row = text.section(QStringLiteral("KR-%1 - ").arg(100 + i), 1, 1).section(QLatin1Char('\n'), 0, 0);
            // A count of 1 shows that the row was neither lost nor printed again where the table
            // breaks to a new page.
            QCOMPARE(text.count(QStringLiteral("KR-%1 - ").arg(100 + i)), 1);
            QVERIFY2(row.simplified().endsWith(QStringLiteral("%1 piece INR 450.00 5.0% %2")
                                                   .arg(12 + i)
                                                   .arg(pdfMoney(45000 * (12 + i)))),
                     qPrintable(row));
        }
        // Only the text after the last article is searched, so totals printed any earlier would
        // not be found.
        const QString tail = text.section(QStringLiteral("KR-139 - "), 1).simplified();
        for (const char* total : {"Subtotal: INR 12345.00", "Discount: INR 50.00", "Tax: INR 614.75", "Total: INR 12909.75"})
            QVERIFY2(tail.contains(QString::fromLatin1(total)), qPrintable(tail));

        // Pictures to look at.
        const QString shots = qEnvironmentVariable("NABRU_SHOTS", QStringLiteral("shots"));
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                       *outcome.value, shots + QStringLiteral("/quotation-pdf")});
    }

    void missingAssetFailsWithoutAFile()
    {
        QTemporaryDir empty;
        // The new folder exists but holds nothing, so the export cannot find what it loads from
        // the application's folder.
        overrideApplicationRoot(empty.path());
        const auto outcome = settle(exportQuote(quote("Q-MISSING"), QStringLiteral("Mehta Textiles")));
        // Put back before the checks: a failed QVERIFY leaves the function at once, and whatever
        // ran after it would then work with the empty folder.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // The task has to end with a failure, not hang, and must leave no half-written file under
        // the quotation's name.
        QVERIFY(outcome.done);
        QVERIFY(outcome.failure);
        QVERIFY(!QFile::exists(m_home.path() + QStringLiteral("/data/exports/Q-MISSING.pdf")));
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestQuotationsPdf)
#include "test_quotations_pdf.moc"
