// The order slip: its pieces (amounts, layout and page choice, the size-grid groups and rows,
// the detailed rows) and the written file read back by independent tools: both layouts, portrait
// and landscape, a long order over several pages, a Hindi party, rates only when the order and
// the user allow them, the jurisdiction line on every page, and slips whose numbers give one
// file name kept apart.
#include "api/data_paths.h"
#include "api/export_files.h"
#include "order_reports/slip/order_slip_pdf.h"
#include "support/await_task.h"
#include "support/data_root.h"
#include "support/shots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Builds order records in memory, has slips written into a temporary data root and reads the PDFs
// back with command-line tools, so the checks do not rest on the writer's own view of its file.
// The pure pieces (amount text, layout and page choice, grid and detailed rows) are compared
// directly, without writing anything. The other tests go from line and order through write to a
// path, and from there mostly through pdftotext to text that is searched. The slips share one
// exports folder, so order numbers must differ between tests unless a name clash is the point.
const QStringList kEightSizes{"XS", "S", "M", "L", "XL", "XXL", "3XL", "4XL"};

// Makes one line in pack mode with six pieces to the box. The total follows from the boxes: 2
// boxes at the default rate are 12 pieces x 45000 = 540000 paise, printed as INR 5400.00. The
// product is computed as int, so at that rate the count must stay below 7954 boxes.
Json line(const std::string& sku, const std::string& size, const std::string& colour, int boxes, int rate = 45000)
{
    return {{"productId", "p-" + sku}, {"sku", sku}, {"name", "Kurta " + sku}, {"size", size}, {"color", colour},
            {"entryMode", "pack"}, {"boxes", boxes}, {"piecesPerBox", 6}, {"quantity", boxes * 6}, {"unit", "piece"},
            {"ratePaise", rate}, {"rateBasis", "piece"}, {"totalPaise", boxes * 6 * rate}};
}

// Makes a complete accepted order whose totals agree with its lines. The lines are taken by value,
// so a caller can pass the same vector again, as layoutAndPage_data does.
Json order(const std::string& number, std::vector<Json> lines)
{
    Json record = {{"id", "id-" + number},
                   {"number", number},
                   {"status", "Accepted"},
                   {"orderDate", "2026-12-30"},
                   {"company", "Ganesh Traders"},
                   {"city", "Surat"},
                   {"transportName", "VRL Logistics"},
                   {"contact", "Mahesh Patel"},
                   {"agentName", "Ravi Agencies"},
                   {"gstin", "24ABCDE1234F1Z5"},
                   {"phone", "9876543210"},
                   {"deliveryDate", "2027-01-10"},
                   {"address", "12 Ring Road, Surat"},
                   {"paymentTerms", "Credit"},
                   {"creditDays", 30},
                   {"notes", "Pack each colour apart."},
                   {"terms", "Goods once sold will not be taken back."},
                   {"salesmanName", "Farhan"},
                   {"orderBy", "Mahesh"},
                   {"totalBoxes", 0},
                   {"totalPieces", 0},
                   {"subtotalPaise", 0},
                   {"discountPaise", 0},
                   {"taxPaise", 0},
                   {"totalPaise", 0},
                   {"lines", Json::array()}};
    // Keys that a line lacks add nothing to these sums, so a sparse line can be passed as well.
    double pieces = 0;
    qint64 total = 0;
    qint64 boxes = 0;
    for (Json& each : lines) {
        pieces += each.value("quantity", 0.0);
        total += each.value("totalPaise", qint64(0));
        boxes += each.value("boxes", qint64(0));
        // The move comes last in the loop: it empties the line, so the counts have to be read
        // before it.
        record["lines"].push_back(std::move(each));
    }
    record["totalBoxes"] = boxes;
    record["totalPieces"] = pieces;
    record["subtotalPaise"] = total;
    // A fixed INR 25.00 gives the discount row something to print. Seven boxes at the default rate
    // come to 1890000 paise, and to 1887500 after it.
    record["discountPaise"] = 2500;
    record["totalPaise"] = total - 2500;
    return record;
}

// Returns what the tool wrote to standard output, read as UTF-8; messages on standard error are
// not part of it. The exit code is handed out only to a caller that passes a pointer.
QString run(const QString& tool, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(30000);
    // A crash is given as -1, apart from the 0 that checkFile asks for.
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the count from pdfinfo's Pages line, or gives -1 when there is none, a value that fails
// any check for a minimum count.
int pages(const QString& pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Width comes first in pdfinfo's size line, so 842 x 595 is landscape and 595 x 842 is not.
// Without such a line the answer is false.
bool landscape(const QString& pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() && match.captured(1).toDouble() > match.captured(2).toDouble();
}

// The file passes the structure check and carries every font it uses.
void checkFile(const QString& pdf)
{
    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // goes on with its next statement.
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    QVERIFY2(code == 0, qPrintable(check));
    // pdffonts prints two heading lines ahead of its list; with those skipped, the rows left are
    // one for each font. An empty list is a failure too.
    const QStringList rows = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY2(!rows.isEmpty(), "no fonts");
    for (const QString& row : rows) QVERIFY2(row.contains(QStringLiteral(" yes ")), qPrintable(row));
}

// Draws the pages as PNG files at 70 dots per inch. The path given is a prefix, to which pdftoppm
// adds the page number and extension. The tool's result is not checked, so a missing picture fails
// no test.
void pictures(const QString& pdf, const QString& name)
{
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), pdf,
                                                   shotsFolder() + QStringLiteral("/order-slip-") + name});
}

}  // namespace

// The tests share the data root and the application root set in initTestCase. A test that changes
// either has to put it back, since the others depend on it.
class TestOrderSlipPdf : public QObject
{
    Q_OBJECT

    TemporaryDataRoot m_home;

    // Waits for the writer and returns the path of the file, or an empty string after logging both
    // failure texts. The setup holds, in this order, the business name, the chosen layout, whether
    // the user may see rates and the jurisdiction line.
    QString write(const Json& record, OrderSlipSetup setup)
    {
        const auto outcome = settle(writeOrderSlip(record, std::move(setup)));
        if (!outcome.ok()) qWarning() << outcome.message() << QString::fromStdString(outcome.otherFailure);
        return outcome.ok() ? *outcome.value : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        forgetProjectRoot();
        // The writer finds its bundled assets under this root; missingAssetWritesNothing covers a
        // root that lacks them.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // Looked up once at the start, so a missing tool is reported by its name instead of
        // showing up later as empty text.
        for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    }

    // Paise become rupees with two decimals, and the sign stands after INR. An absent amount gives
    // a dash, which keeps it apart from a true zero.
    void amounts_data()
    {
        QTest::addColumn<std::optional<qint64>>("paise");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouping left out") << std::optional<qint64>(123456) << "INR 1234.56";
        QTest::newRow("negative") << std::optional<qint64>(-250) << "INR -2.50";
        QTest::newRow("zero") << std::optional<qint64>(0) << "INR 0.00";
        QTest::newRow("absent") << std::optional<qint64>() << "—";
    }

    void amounts()
    {
        QFETCH(std::optional<qint64>, paise);
        QFETCH(QString, text);
        QCOMPARE(pdfAmount(paise), text);
    }

    // An invalid QVariant stands for no choice by the user; layoutAndPage turns it into an empty
    // optional.
    void layoutAndPage_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("wide");
        std::vector<Json> seven, eight;
        // The first seven sizes go to seven and the last one to eight. The insert below puts the
        // seven in front, so the two lists differ by the 4XL line alone.
        for (int i = 0; i < 8; ++i) (i < 7 ? seven : eight).push_back(line("A", kEightSizes[i].toStdString(), "Red", 1));
        eight.insert(eight.begin(), seven.begin(), seven.end());
        Json noSizes = order("N", {line("A", "", "Red", 1)});
        QTest::newRow("own layout by default") << order("A", seven) << QVariant() << "size_grid" << false;
        // The page turns between seven and eight sizes, and the next row shows that it turns in
        // the detailed layout just the same.
        QTest::newRow("eight sizes go landscape") << order("A", eight) << QVariant() << "size_grid" << true;
        QTest::newRow("detailed landscape too") << order("A", eight) << QVariant(QStringLiteral("detailed")) << "detailed" << true;
        // A grid needs at least one size for its columns, so even an explicit choice of size_grid
        // gives way here.
        QTest::newRow("no size means detailed") << noSizes << QVariant(QStringLiteral("size_grid")) << "detailed" << false;
        // Precedence is the user's choice, then the order's pdfLayout, then size_grid. A word that
        // names neither layout counts as detailed, although the default without any word is the
        // grid.
        Json own = order("A", seven);
        own["pdfLayout"] = "detailed";
        QTest::newRow("the order's own") << own << QVariant() << "detailed" << false;
        QTest::newRow("the choice over the order's") << own << QVariant(QStringLiteral("size_grid")) << "size_grid" << false;
        QTest::newRow("another word is detailed") << own << QVariant(QStringLiteral("grid")) << "detailed" << false;
    }

    void layoutAndPage()
    {
        QFETCH(Json, record);
        QFETCH(QVariant, chosen);
        QFETCH(QString, layout);
        QFETCH(bool, wide);
        const std::optional<QString> choice = chosen.isValid() ? std::optional<QString>(chosen.toString()) : std::nullopt;
        QCOMPARE(slipLayout(record, choice), layout);
        QCOMPARE(slipLandscape(record), wide);
    }

    // Lines of one article, colour, rate and mode share a row; another rate makes another row;
    // missing counts count 1, missing amounts nothing.
    void sizeGridRows()
    {
        // Same article, colour and mode as the first two lines, but INR 500 in place of 450, so it
        // cannot share their row. The bare line below has no colour, count or rate, and blanks
        // around its size.
        Json other = line("A", "M", "Red", 1, 50000);
        Json bare = {{"productId", "p-B"}, {"sku", "B"}, {"name", "Shirt"}, {"size", " S "}, {"entryMode", "unit"}};
        const Json record = order("G", {line("A", "M", "Red", 2), line("A", "L", "Red", 3), other, bare});
        const QStringList sizes = slipSizes(record);
        // The sizes arrive as M, L, M and S and come out by size, not by arrival, with the repeat
        // dropped and the blanks trimmed.
        QCOMPARE(sizes, QStringList({"S", "M", "L"}));
        const auto groups = sizeGridGroups(record);
        QCOMPARE(groups.size(), std::size_t(3));
        // The cells are number, article, one for each size, pieces, rate and amount. The size
        // cells count boxes, 2 and 3; five boxes of six are 30 pieces, and 30 x 450 = 13500.
        QCOMPARE(pdfSizeGridRow(groups[0], 1, sizes, true),
                 QStringList({"1", "A - Kurta A (Red)", "x", "2", "3", "30", "INR 450.00", "INR 13500.00"}));
        QCOMPARE(pdfSizeGridRow(groups[1], 2, sizes, true),
                 QStringList({"2", "A - Kurta A (Red)", "x", "1", "x", "6", "INR 500.00", "INR 3000.00"}));
        // Without rates the last two cells are left out, not blanked. The line has no quantity, so
        // it counts as 1 under its size and in the pieces, and without a colour there are no
        // brackets.
        QCOMPARE(pdfSizeGridRow(groups[2], 3, sizes, false), QStringList({"3", "B - Shirt", "1", "x", "x", "1"}));
    }

    void detailedRows_data()
    {
        QTest::addColumn<Json>("item");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<QStringList>("cells");
        // Boxes times pieces per box is the quantity, 2 x 6 = 12, and 12 pieces at INR 450.00 come
        // to 5400.00.
        QTest::newRow("pack") << line("A", "M", "Red", 2) << true
                              << QStringList{"1", "A - Kurta A", "M", "Red", "2", "6", "12 piece", "INR 450.00/piece", "INR 5400.00"};
        // The variant fills the size cell when there is no size. A unit line has no boxes, so
        // those two cells hold dashes, and hidden rates shorten the row to seven cells.
        QTest::newRow("unit, variant for size, rates hidden")
            << Json{{"sku", "F"}, {"name", "Fabric"}, {"variant", "Plain"}, {"entryMode", "unit"}, {"quantity", 2.5}, {"unit", "meter"}}
            << false << QStringList{"1", "F - Fabric", "Plain", "—", "—", "—", "2.5 meter"};
        // Nothing but the mode is given: the counts become 1, while the rate and the amount become
        // dashes. The separators stay, which leaves a blank after the 1 and a slash after the
        // dash.
        QTest::newRow("rate without basis or unit")
            << Json{{"entryMode", "pack"}} << true << QStringList{"1", " - ", "—", "—", "1", "1", "1 ", "—/", "—"};
    }

    void detailedRows()
    {
        QFETCH(Json, item);
        QFETCH(bool, rates);
        QFETCH(QStringList, cells);
        QCOMPARE(pdfDetailedRow(item, 1, rates), cells);
    }

    // Rates print only when the user may see them and the order does not hide them.
    void ratesShown_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("userSeesRates");
        QTest::addColumn<bool>("orderHides");
        QTest::addColumn<bool>("shown");
        // Both conditions are needed: either one failing on its own is enough to take the rates
        // away, in both layouts.
        for (const char* layout : {"size_grid", "detailed"}) {
            QTest::addRow("%s, shown", layout) << layout << true << false << true;
            QTest::addRow("%s, the user may not", layout) << layout << false << false << false;
            QTest::addRow("%s, the order hides", layout) << layout << true << true << false;
        }
    }

    void ratesShown()
    {
        QFETCH(QString, layout);
        QFETCH(bool, userSeesRates);
        QFETCH(bool, orderHides);
        QFETCH(bool, shown);
        // The suffixes give each data row its own number and with it its own file, such as
        // SO/R-detailed-u-h for the last one. With a shared number, one row's slip would replace
        // another's.
        Json record = order("SO/R-" + layout.toStdString() + (userSeesRates ? "-u" : "") + (orderHides ? "-h" : ""),
                            {line("K-101", "M", "Red", 2), line("K-101", "L", "Red", 1), line("K-202", "M", "Blue", 4)});
        if (orderHides) record["ratesHidden"] = true;
        const QString pdf = write(record, {QStringLiteral("Kesar Bagh"), layout, userSeesRates, QString()});
        QVERIFY(!pdf.isEmpty());
        checkFile(pdf);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QString::fromStdString(record["number"].get<std::string>())), qPrintable(text));
        // One comparison serves both ways: each word must be present when rates are shown and
        // absent when they are not. INR is in the list, so a stray amount is caught even without
        // its label.
        for (const char* word : {"Rate", "Amount", "Subtotal", "Discount", "Grand Total", "INR"})
            QVERIFY2(text.contains(QString::fromLatin1(word)) == shown, word);
        // Counts are not rates and stay in either case: 2 + 1 + 4 = 7 boxes, and 7 x 6 = 42
        // pieces.
        QVERIFY(text.contains(QStringLiteral("Total Pieces: 42")));
        QVERIFY(text.contains(QStringLiteral("Total Boxes: 7")));
    }

    // Every line's article, size, colour and quantity comes back out of the file.
    void detailedLinesComeBack()
    {
        const Json record = order("SO-D1", {line("K-101", "M", "Red", 2), line("K-202", "XL", "Blue", 5)});
        const QString pdf = write(record, {QStringLiteral("Kesar Bagh"), QStringLiteral("detailed"), true, QString()});
        checkFile(pdf);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        const QStringList rows = text.split(QLatin1Char('\n'));
        // The expected texts have single blanks because simplified() shrinks the gaps between
        // columns to one. Each is searched within one printed row, which ties size, colour and
        // counts to their article.
        for (const char* wanted : {"K-101 - Kurta K-101 M Red 2 6 12 piece", "K-202 - Kurta K-202 XL Blue 5 6 30 piece"}) {
            const QString want = QString::fromLatin1(wanted);
            QVERIFY2(std::any_of(rows.begin(), rows.end(), [&](const QString& row) { return row.simplified().contains(want); }),
                     qPrintable(text));
        }
        // Here the whole text is simplified, so a label is still found if a line break falls
        // inside it. fromUtf8 is needed for the middle dot, which takes more than one byte.
        for (const char* label : {"M/s: Ganesh Traders, Surat", "Transport: VRL Logistics", "Terms & Payments: Credit · 30 days",
                                  "ORDER FORM · Accepted", "Date: 2026-12-30", "Prepared By: Farhan", "Order By: Mahesh",
                                  "Page 1 / 1", "Notes:", "Pack each colour apart.", "Terms & Conditions:"})
            QVERIFY2(text.simplified().contains(QString::fromUtf8(label)), label);
        pictures(pdf, QStringLiteral("detailed"));
    }

    // Eight sizes: a landscape size grid, each count under its size and "x" where none.
    void landscapeSizeGrid()
    {
        std::vector<Json> lines;
        // Each size gets a different count, 1 to 8, so a count in the wrong column would show.
        // Together they are 36 boxes, or 216 in the Pcs column.
        for (int i = 0; i < kEightSizes.size(); ++i) lines.push_back(line("K-101", kEightSizes[i].toStdString(), "Red", i + 1));
        lines.push_back(line("K-202", "M", "Blue", 9));
        // Neither the user nor the order names a layout, so the grid comes from the default.
        const QString pdf = write(order("SO-W8", lines), {QStringLiteral("Kesar Bagh"), std::nullopt, true, QString()});
        checkFile(pdf);
        QVERIFY(landscape(pdf));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).simplified();
        QVERIFY2(text.contains(QStringLiteral("XS S M L XL XXL 3XL 4XL Pcs")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("K-101 - Kurta K-101 (Red) 1 2 3 4 5 6 7 8 216")), qPrintable(text));
        // The 9 must stand third, under M, with an x in the other seven places, and 9 x 6 = 54.
        QVERIFY2(text.contains(QStringLiteral("K-202 - Kurta K-202 (Blue) x x 9 x x x x x 54")), qPrintable(text));
        pictures(pdf, QStringLiteral("size-grid-landscape"));

        // Seven sizes stay portrait.
        lines.erase(lines.begin() + 7);
        // The line taken out was the one for 4XL, the eighth in the list. K-202 stays but adds no
        // size of its own, since M is already there.
        const QString seven = write(order("SO-W7", lines), {QStringLiteral("Kesar Bagh"), std::nullopt, true, QString()});
        QVERIFY(!landscape(seven));
        pictures(seven, QStringLiteral("size-grid"));
    }

    // Three hundred lines run over several pages: the heading row and the footer with the page
    // count on each, the jurisdiction line under every page, every line in the text.
    void longOrderOverPages()
    {
        std::vector<Json> lines;
        // The codes run from D-1000 to D-1299, all of one length, so none of them can be found
        // inside another.
        for (int i = 0; i < 300; ++i)
            lines.push_back(line("D-" + std::to_string(1000 + i), i % 2 ? "M" : "L", i % 3 ? "Red" : "Blue", 1 + i % 4));
        const QString note = QStringLiteral("Subject to Surat jurisdiction.");
        const QString pdf = write(order("SO-LONG", lines), {QStringLiteral("Kesar Bagh"), QStringLiteral("detailed"), true, note});
        checkFile(pdf);
        const int count = pages(pdf);
        // pages gives -1 when the count cannot be read; this stops the test then, before the loop
        // below could pass without a single turn.
        QVERIFY2(count >= 5, qPrintable(QString::number(count)));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (int page = 1; page <= count; ++page) QVERIFY(text.contains(QStringLiteral("Page %1 / %2").arg(page).arg(count)));
        // The number of notes is compared with the number of pages, so a missing one shows as well
        // as an extra one.
        QCOMPARE(text.count(note), count);
        // The heading row heads every page the table reaches; the totals may stand alone on the last.
        const qsizetype headings = text.count(QStringLiteral("Code / Article"));
        QVERIFY2(headings == count || headings == count - 1, qPrintable(QString::number(headings)));
        QCOMPARE(text.count(QStringLiteral("Order No: SO-LONG")), count);
        for (int i = 0; i < 300; ++i) QVERIFY2(text.contains(QStringLiteral("D-%1 - Kurta").arg(1000 + i)), qPrintable(QString::number(i)));
        QVERIFY(text.contains(QStringLiteral("Grand Total")));
        // With -f and -l both at 2, the second page alone is drawn, the first one that follows a
        // page break. The call below gives -f the page count and no -l, so it runs to the end,
        // which is the last page.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                                                       QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                                       QStringLiteral("2"), pdf, shotsFolder() + QStringLiteral("/order-slip-next-page")});
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                                                       QStringLiteral("-f"), QString::number(count), pdf,
                                                       shotsFolder() + QStringLiteral("/order-slip-last-page")});
    }

    // A party named in Hindi is printed in the bundled Devanagari font, embedded, and comes back.
    void hindiParty()
    {
        // The script is put in the line's colour and name, in the party and in the business name
        // of the setup, so both the table and the text around it have to cope with it.
        Json record = order("SO-HI", {line("S-1", "M", "लाल", 2)});
        record["company"] = "राम लाल एंड संस";
        record["lines"][0]["name"] = "सूती साड़ी";
        const QString pdf = write(record, {QStringLiteral("केसर बाग"), std::nullopt, true, QString()});
        checkFile(pdf);
        // The name of an embedded subset carries a prefix, so the font is searched for within the
        // listing instead of being compared whole.
        QVERIFY(run(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("NotoSansDevanagari")));
        // The text tool may give a nukta letter precomposed: compared in one normal form.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified().normalized(QString::NormalizationForm_D);
        // The nukta letter in साड़ी can be one code point or a consonant followed by the nukta
        // sign; form D makes it two on both sides of the comparison.
        for (const char* hindi : {"राम लाल एंड संस", "सूती साड़ी", "केसर बाग"})
            QVERIFY2(text.contains(QString::fromUtf8(hindi).normalized(QString::NormalizationForm_D)), qPrintable(text));
        pictures(pdf, QStringLiteral("hindi"));
    }

    // Slips are named by the order number; numbers that give one name keep their own files, and
    // the same order again replaces its own.
    void fileNames()
    {
        const QString folder = m_home.path() + QStringLiteral("/data/exports");
        // Slashes and blanks both turn into underscores, so this number and the one below meet in
        // SO_24-25_0012, and the later slip gets the (2).
        const QString first = write(order("SO/24-25/0012", {line("A", "M", "Red", 1)}), {});
        QCOMPARE(first, folder + QStringLiteral("/SO_24-25_0012.pdf"));
        const QString second = write(order("SO 24-25 0012", {line("A", "M", "Red", 2)}), {});
        QCOMPARE(second, folder + QStringLiteral("/SO_24-25_0012 (2).pdf"));
        // Taken before the rewrite. The added line changes the content, so a different size shows
        // that the file was replaced and not left as it was.
        const qint64 before = QFileInfo(first).size();
        QCOMPARE(write(order("SO/24-25/0012", {line("A", "M", "Red", 1), line("B", "L", "Red", 1)}), {}), first);
        QVERIFY(QFileInfo(first).size() != before);
        QVERIFY(QFileInfo::exists(second));
        Json unnumbered = order("", {line("A", "M", "Red", 1)});
        // The key is removed, not merely left empty, and the slip then takes the plain name Order.
        unnumbered.erase("number");
        QCOMPARE(write(unnumbered, {}), folder + QStringLiteral("/Order.pdf"));
        // Once the writes are done, nothing ending in .pending may remain beside the slips.
        QVERIFY(QDir(folder).entryList({QStringLiteral("*.pending")}, QDir::Files).isEmpty());
    }

    void missingAssetWritesNothing()
    {
        QTemporaryDir empty;
        // The folder exists but holds nothing, so the writer cannot find its assets there.
        overrideApplicationRoot(empty.path());
        const auto outcome = settle(writeOrderSlip(order("SO-MISSING", {line("A", "M", "Red", 1)}), {}));
        // Put back before the checks, because a failed check returns at once and would leave the
        // empty root in force.
        overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
        // The task has to come to its end and report a failure; failing to finish would not be
        // accepted as one.
        QVERIFY(outcome.done && outcome.failure);
        QVERIFY(!QFile::exists(m_home.path() + QStringLiteral("/data/exports/SO-MISSING.pdf")));
    }
};

QTEST_MAIN(TestOrderSlipPdf)
#include "test_order_slip_pdf.moc"
