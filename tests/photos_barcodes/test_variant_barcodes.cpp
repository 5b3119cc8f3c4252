/*
 * Checks the barcode rows made from an article's base code, sizes and colours, together with their
 * labels and the token and number rules behind them. Two large tables feed
 * generateVariantBarcodes, one without earlier rows and one with rows to keep, and each returned
 * row is flattened into a single line so that a mismatch shows the whole row. Smaller tests cover
 * what those lines hide: key order, number type, and kept rows that come back untouched. The tests
 * share no state and may run in any order.
 */
#include "photos_barcodes/variant_barcodes.h"
#include "api/order_quantity.h"
#include "api/size_colour.h"
#include "photos_barcodes/variant_text.h"
#include "support/json_text.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Lets a Json value travel in a QVariant, which the test tables need for columns of this type. It
// has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(Json)

namespace {

// Marks "not a number" in the tables. NaN is not equal to itself, so it is recognised with
// std::isnan and not by comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row in a line: code|size|color|packMode|packQty|label|source.
QString rowLine(const Json& row)
{
    QStringList parts;
    for (const char* key : {"code", "size", "color", "packMode"}) parts << qs(row.at(key).get<std::string>());
    // Twelve significant digits show a stored 12.346 in full, while a whole 24.0 prints as plain
    // "24".
    parts << QString::number(row.at("packQty").get<double>(), 'g', 12);
    for (const char* key : {"label", "source"}) parts << qs(row.at(key).get<std::string>());
    return parts.join(QLatin1Char('|'));
}

QStringList rowLines(const Json& rows)
{
    QStringList lines;
    for (const Json& row : rows) lines << rowLine(row);
    return lines;
}

QStringList codes(const Json& rows)
{
    QStringList found;
    for (const Json& row : rows) found << qs(row.at("code").get<std::string>());
    return found;
}

// Splits at commas and drops empty parts but does not trim. "2*3, -x l-" therefore gives a second
// entry with a leading blank, which the generator has to remove.
QStringList list(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace

class TestVariantBarcodes : public QObject
{
    Q_OBJECT

private slots:
    void splitModes()
    {
        // Key and label are compared in sequence, so the order in which the modes are offered is
        // part of the check.
        QStringList seen;
        for (const BarcodeSplitMode& mode : barcodeSplitModes()) seen << mode.key + QLatin1Char('=') + mode.label;
        QCOMPARE(seen, QStringList({"single=Single", "box=Box-wise", "piece=Piece-wise", "both=Box + Piece",
                                    "set=Set-wise"}));
        QCOMPARE(QString::fromLatin1(kDefaultBarcodeSplitMode), QStringLiteral("box"));
    }

    // Every generated row, whole, for inputs without kept rows.
    void generatedRows_data()
    {
        // perBox is the number of pieces in a box. A setSize that is not above zero asks the
        // generator to work the set size out.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colours");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("perBox");
        QTest::addColumn<double>("setSize");
        QTest::addColumn<bool>("boxSuffix");
        QTest::addColumn<QStringList>("expected");

        const QStringList sx = list("S,XL");
        const QStringList navyRed = list("Navy Blue,Red");
        // Two sizes, two colours and two packs give eight rows. The last part of a code tells the
        // pack, B or P, and a blank inside a colour becomes a hyphen in the code but stays in the
        // row's colour and label.
        QTest::newRow("both, sizes outer, box before piece")
            << "ab12" << sx << navyRed << "both" << 12.0 << 0.0 << false
            << QStringList{"AB12-S-NAVY-BLUE-B|S|Navy Blue|box|12|S / Navy Blue · Box (12)|auto",
                           "AB12-S-NAVY-BLUE-P|S|Navy Blue|piece|1|S / Navy Blue · Piece|auto",
                           "AB12-S-RED-B|S|Red|box|12|S / Red · Box (12)|auto",
                           "AB12-S-RED-P|S|Red|piece|1|S / Red · Piece|auto",
                           "AB12-XL-NAVY-BLUE-B|XL|Navy Blue|box|12|XL / Navy Blue · Box (12)|auto",
                           "AB12-XL-NAVY-BLUE-P|XL|Navy Blue|piece|1|XL / Navy Blue · Piece|auto",
                           "AB12-XL-RED-B|XL|Red|box|12|XL / Red · Box (12)|auto",
                           "AB12-XL-RED-P|XL|Red|piece|1|XL / Red · Piece|auto"};
        // Two sizes of 12 pieces make a set of 24. The number of colours does not enter into it,
        // or the result would be 48.
        QTest::newRow("set size worked out: sizes times pieces")
            << "ab12" << sx << navyRed << "set" << 12.0 << 0.0 << false
            << QStringList{"AB12-S-NAVY-BLUE-S|S|Navy Blue|set|24|S / Navy Blue · Set (24)|auto",
                           "AB12-S-RED-S|S|Red|set|24|S / Red · Set (24)|auto",
                           "AB12-XL-NAVY-BLUE-S|XL|Navy Blue|set|24|XL / Navy Blue · Set (24)|auto",
                           "AB12-XL-RED-S|XL|Red|set|24|XL / Red · Set (24)|auto"};
        // A given size of 10 wins over the 24 that would be worked out here.
        QTest::newRow("set size given")
            << "AB12" << list("S,M") << list("Red") << "set" << 12.0 << 10.0 << false
            << QStringList{"AB12-S-RED-S|S|Red|set|10|S / Red · Set (10)|auto",
                           "AB12-M-RED-S|M|Red|set|10|M / Red · Set (10)|auto"};
        // A negative set size counts as not given, so three sizes of 12 make 36. A missing colour
        // leaves neither a double hyphen in the code nor a loose slash in the label.
        QTest::newRow("set size worked out from three sizes")
            << "AB12" << list("S,M,L") << QStringList() << "set" << 12.0 << -1.0 << false
            << QStringList{"AB12-S-S|S||set|36|S · Set (36)|auto", "AB12-M-S|M||set|36|M · Set (36)|auto",
                           "AB12-L-S|L||set|36|L · Set (36)|auto"};
        // With boxes alone the B tag is optional and off unless asked for. In the mode with both
        // packs above it appears even with the option off, since it keeps the box code apart from
        // the piece code.
        QTest::newRow("box without tag")
            << "AB12" << list("M") << list("Red") << "box" << 6.0 << 0.0 << false
            << QStringList{"AB12-M-RED|M|Red|box|6|M / Red · Box (6)|auto"};
        QTest::newRow("box with tag")
            << "AB12" << list("M") << list("Red") << "box" << 6.0 << 0.0 << true
            << QStringList{"AB12-M-RED-B|M|Red|box|6|M / Red · Box (6)|auto"};
        // A piece row always counts 1, whatever the box holds, and its label shows no number.
        QTest::newRow("piece")
            << "AB12" << QStringList() << list("Red") << "piece" << 6.0 << 0.0 << false
            << QStringList{"AB12-RED-P||Red|piece|1|Red · Piece|auto"};
        QTest::newRow("no sizes or colours, box: the base alone")
            << "AB12" << QStringList() << QStringList() << "box" << 6.0 << 0.0 << false
            << QStringList{"AB12|||box|6|Box (6)|auto"};
        QTest::newRow("no sizes or colours, piece")
            << "AB12" << QStringList() << QStringList() << "piece" << 6.0 << 0.0 << false
            << QStringList{"AB12-P|||piece|1|Piece|auto"};
        // With no sizes the set counts as one size: 1 times 6 pieces.
        QTest::newRow("no sizes or colours, set: set size is pieces per box")
            << "AB12" << QStringList() << QStringList() << "set" << 6.0 << 0.0 << false
            << QStringList{"AB12-S|||set|6|Set (6)|auto"};
        // Neither the lists nor the tag option has an effect in this mode, and the row's own pack
        // mode reads "box", not "single".
        QTest::newRow("single ignores sizes and colours")
            << " ab12 " << sx << navyRed << "single" << 6.0 << 0.0 << true
            << QStringList{"AB12|||box|6|Box (6)|auto"};
        // The base is treated more gently than sizes and colours: its inner blank and slash
        // survive. The size and colour are upper-cased in the code, while their own fields keep
        // the typed spelling.
        QTest::newRow("base trimmed and upper-cased, inner characters kept")
            << "  ab 1/2 " << list("m") << list("red") << "box" << 6.0 << 0.0 << false
            << QStringList{"AB 1/2-M-RED|m|red|box|6|m / red · Box (6)|auto"};
        // Zero, negative, NaN and infinite amounts all fall back to 1, so a row never carries a
        // quantity that cannot be sold.
        QTest::newRow("pieces per box 0: quantity 1")
            << "AB12" << list("M") << list("Red") << "box" << 0.0 << 0.0 << false
            << QStringList{"AB12-M-RED|M|Red|box|1|M / Red · Box (1)|auto"};
        QTest::newRow("pieces per box negative: quantity 1")
            << "AB12" << list("M") << QStringList() << "both" << -4.0 << 0.0 << false
            << QStringList{"AB12-M-B|M||box|1|M · Box (1)|auto", "AB12-M-P|M||piece|1|M · Piece|auto"};
        QTest::newRow("pieces per box not a number: quantity 1")
            << "AB12" << QStringList() << QStringList() << "box" << kNaN << kNaN << false
            << QStringList{"AB12|||box|1|Box (1)|auto"};
        QTest::newRow("pieces per box infinite: quantity 1")
            << "AB12" << QStringList() << QStringList() << "set" << std::numeric_limits<double>::infinity()
            << std::numeric_limits<double>::infinity() << false << QStringList{"AB12-S|||set|1|Set (1)|auto"};
        // The stored quantity and the printed one are rounded separately: 12.3456 is kept as
        // 12.346 and worded as 12.35.
        QTest::newRow("quantity kept to 3 decimals, label to 2")
            << "AB12" << QStringList() << QStringList() << "box" << 12.3456 << 0.0 << false
            << QStringList{"AB12|||box|12.346|Box (12.35)|auto"};
        // The product is rounded, not the factor: 3 times 0.3333 is 0.9999, which rounds to 1.
        // Rounding first would give 3 times 0.333, or 0.999.
        QTest::newRow("set size rounded to 3 decimals")
            << "AB12" << list("S,M,L") << QStringList() << "set" << 0.3333 << 0.0 << false
            << QStringList{"AB12-S-S|S||set|1|S · Set (1)|auto", "AB12-M-S|M||set|1|M · Set (1)|auto",
                           "AB12-L-S|L||set|1|L · Set (1)|auto"};
        QTest::newRow("sizes keep their order and are trimmed; blank ones go")
            << "AB12" << QStringList{" L ", "  ", "S", "", "M"} << QStringList{" Red "} << "box" << 2.0 << 0.0 << false
            << QStringList{"AB12-L-RED|L|Red|box|2|L / Red · Box (2)|auto", "AB12-S-RED|S|Red|box|2|S / Red · Box (2)|auto",
                           "AB12-M-RED|M|Red|box|2|M / Red · Box (2)|auto"};
        // Blank entries are removed before the sizes are counted. Counting them would make the set
        // 10 instead of 5.
        QTest::newRow("blank sizes count as none for the set size")
            << "AB12" << QStringList{" ", ""} << QStringList() << "set" << 5.0 << 0.0 << false
            << QStringList{"AB12-S|||set|5|Set (5)|auto"};
        // Codes are upper-cased, so the second size would repeat both codes of the first. Its box
        // and piece rows are left out and the first spelling stays.
        QTest::newRow("S and s give one code: the first pair wins")
            << "AB12" << list("S,s") << list("Red") << "both" << 2.0 << 0.0 << false
            << QStringList{"AB12-S-RED-B|S|Red|box|2|S / Red · Box (2)|auto",
                           "AB12-S-RED-P|S|Red|piece|1|S / Red · Piece|auto"};
        QTest::newRow("Navy Blue and navy-blue collide")
            << "AB12" << list("M") << list("Navy Blue,navy-blue,Red") << "box" << 2.0 << 0.0 << false
            << QStringList{"AB12-M-NAVY-BLUE|M|Navy Blue|box|2|M / Navy Blue · Box (2)|auto",
                           "AB12-M-RED|M|Red|box|2|M / Red · Box (2)|auto"};
        // Each run of other characters turns into one hyphen and hyphens at the ends are cut, so
        // "-x l-" becomes "X-L" in the code. The row itself keeps the trimmed text as typed.
        QTest::newRow("tokens: runs of other characters, star kept, ends cut")
            << "AB12" << list("2*3, -x l-") << list("off-white") << "piece" << 1.0 << 0.0 << false
            << QStringList{"AB12-2*3-OFF-WHITE-P|2*3|off-white|piece|1|2*3 / off-white · Piece|auto",
                           "AB12-X-L-OFF-WHITE-P|-x l-|off-white|piece|1|-x l- / off-white · Piece|auto"};
        // Neither the fraction nor the dash leaves anything for the code, so both would give
        // AB12-M; the first takes it and the second is dropped.
        QTest::newRow("a colour of other characters only gives no segment; a second one collides")
            << "AB12" << list("M") << QStringList{QStringLiteral("½"), QStringLiteral("—"), QStringLiteral("Red")}
            << "box" << 1.0 << 0.0 << false
            << QStringList{QStringLiteral("AB12-M|M|½|box|1|M / ½ · Box (1)|auto"),
                           "AB12-M-RED|M|Red|box|1|M / Red · Box (1)|auto"};
        // Modes are compared exactly, so a capital letter is enough to make one unknown.
        QTest::newRow("unknown mode: no rows of its own")
            << "AB12" << list("M") << list("Red") << "Box" << 2.0 << 0.0 << false << QStringList();
        QTest::newRow("empty mode: no rows")
            << "AB12" << list("M") << list("Red") << "" << 2.0 << 0.0 << false << QStringList();
        QTest::newRow("blank base: nothing")
            << "   " << list("M") << list("Red") << "box" << 2.0 << 0.0 << false << QStringList();
    }

    void generatedRows()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, sizes);
        QFETCH(QStringList, colours);
        QFETCH(QString, mode);
        QFETCH(double, perBox);
        QFETCH(double, setSize);
        QFETCH(bool, boxSuffix);
        QFETCH(QStringList, expected);
        VariantBarcodeOptions options;
        options.boxSuffix = boxSuffix;
        // Colours come before sizes in this call, the reverse of the table's columns. Both are
        // string lists, so swapped arguments would still compile.
        const Json rows = generateVariantBarcodes(base, colours, sizes, mode, perBox, setSize, options);
        QVERIFY(rows.is_array());
        QCOMPARE(rowLines(rows), expected);
    }

    void rowKeysInOrder()
    {
        const Json rows = generateVariantBarcodes(QStringLiteral("AB12"), {QStringLiteral("Red")}, {QStringLiteral("M")},
                                                  QStringLiteral("box"), 12, 0);
        QCOMPARE(rows.size(), std::size_t(1));
        QStringList keys;
        for (const auto& item : rows[0].items()) keys << qs(item.key());
        QCOMPARE(keys, QStringList({"code", "size", "color", "packMode", "packQty", "label", "source"}));
        // The quantity is stored as a floating-point number even when it is whole, which is why
        // the text below reads 12.0.
        QVERIFY(rows[0]["packQty"].is_number_float());
        const std::string expected =
            "{\"code\":\"AB12-M-RED\",\"size\":\"M\",\"color\":\"Red\",\"packMode\":\"box\",\"packQty\":12.0,"
            "\"label\":\"M / Red · Box (12)\",\"source\":\"auto\"}";
        // Comparing the dumped text covers key order, number format and the raw UTF-8 dot in the
        // label at once.
        QCOMPARE(rows[0].dump(), expected);
    }

    // The article's rows now: which are kept, where their codes go and what is made again.
    void keptRows_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colours");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Json>("existing");
        QTest::addColumn<QStringList>("expected");

        // Two lists in one array: the sizes at index 0, the colours at index 1.
        const QStringList mlRed[] = {list("M,L"), list("Red")};
        // From the earlier row come the code, trimmed, and the source. The quantity of 99 and the
        // old label are replaced by what the generator works out, 12 and its wording.
        QTest::newRow("a manual code stands in for its pair's box code; quantity and label generated")
            << "AB12" << mlRed[0] << mlRed[1] << "box"
            << jsonLiteral("[{'code':' SPECIAL-1 ','size':'M','color':'Red','packMode':'box','packQty':99,"
                           "'label':'old','source':'manual','extra':1}]")
            << QStringList{"SPECIAL-1|M|Red|box|12|M / Red · Box (12)|manual",
                           "AB12-L-RED|L|Red|box|12|L / Red · Box (12)|auto"};
        // Size, colour and pack mode together form the key, and it is compared without outer
        // blanks or case. The result shows the generated "M" and "Red", not the spellings of the
        // earlier row.
        QTest::newRow("keys are trimmed and lower-cased: BOX and spaced size still match")
            << "AB12" << mlRed[0] << mlRed[1] << "box"
            << jsonLiteral("[{'code':'SPECIAL-1','size':' m ','color':'RED ','packMode':' BOX','source':'tally'}]")
            << QStringList{"SPECIAL-1|M|Red|box|12|M / Red · Box (12)|tally",
                           "AB12-L-RED|L|Red|box|12|L / Red · Box (12)|auto"};
        QTest::newRow("a missing pack mode reads as box")
            << "AB12" << mlRed[0] << mlRed[1] << "box"
            << jsonLiteral("[{'code':'SPECIAL-1','size':'M','color':'Red','source':'manual'}]")
            << QStringList{"SPECIAL-1|M|Red|box|12|M / Red · Box (12)|manual",
                           "AB12-L-RED|L|Red|box|12|L / Red · Box (12)|auto"};
        // The trimmed, lower-case form decides whether a row is kept, but the returned row still
        // has the source exactly as it was.
        QTest::newRow("source kept as written, trimmed and any case accepted")
            << "AB12" << QStringList{"M"} << mlRed[1] << "box"
            << jsonLiteral("[{'code':'X1','size':'M','color':'Red','packMode':'box','source':' Manual '}]")
            << QStringList{"X1|M|Red|box|12|M / Red · Box (12)| Manual "};
        // The pack mode belongs to the key, so the special code replaces the piece row and the box
        // row keeps its generated one.
        QTest::newRow("a piece override leaves the box row alone")
            << "AB12" << QStringList{"M"} << mlRed[1] << "both"
            << jsonLiteral("[{'code':'PC-1','size':'M','color':'Red','packMode':'piece','source':'manual'}]")
            << QStringList{"AB12-M-RED-B|M|Red|box|12|M / Red · Box (12)|auto",
                           "PC-1|M|Red|piece|1|M / Red · Piece|manual"};
        // A row is kept for the sources manual and tally, and then only with a code that is not
        // blank. Entries that are not objects are passed over without an error.
        QTest::newRow("auto rows, other sources and blank codes are not kept")
            << "AB12" << QStringList{"M"} << mlRed[1] << "box"
            << jsonLiteral("[{'code':'OLD-AUTO','size':'M','color':'Red','packMode':'box','source':'auto'},"
                           "{'code':'NO-SOURCE','size':'M','color':'Red','packMode':'box'},"
                           "{'code':'ODD','size':'M','color':'Red','packMode':'box','source':'import'},"
                           "{'code':'  ','size':'M','color':'Red','packMode':'box','source':'manual'},"
                           "{'size':'M','color':'Red','packMode':'box','source':'manual'},"
                           "'not a row', 7]")
            << QStringList{"AB12-M-RED|M|Red|box|12|M / Red · Box (12)|auto"};
        // Automatic rows are made afresh from the current sizes, so one left from a removed size
        // has no place to come back to.
        QTest::newRow("an auto row of a size no longer listed disappears")
            << "AB12" << QStringList{"M"} << mlRed[1] << "box"
            << jsonLiteral("[{'code':'AB12-XL-RED','size':'XL','color':'Red','packMode':'box','packQty':12,"
                           "'label':'XL / Red · Box (12)','source':'auto'}]")
            << QStringList{"AB12-M-RED|M|Red|box|12|M / Red · Box (12)|auto"};
        // Size M takes over the code that L would get. Codes must be unique regardless of case, so
        // L's own row is left out and a single row remains.
        QTest::newRow("an override code equal to a later generated code makes that one fall out")
            << "AB12" << mlRed[0] << mlRed[1] << "box"
            << jsonLiteral("[{'code':'ab12-l-red','size':'M','color':'Red','packMode':'box','source':'manual'}]")
            << QStringList{"ab12-l-red|M|Red|box|12|M / Red · Box (12)|manual"};
        // Two kept rows share a key. The first supplies the code for the generated row; the second
        // finds no place and is appended with its own data, so its label still reads "old".
        QTest::newRow("the first kept row of a key is its override")
            << "AB12" << QStringList{"M"} << mlRed[1] << "box"
            << jsonLiteral("[{'code':'FIRST','size':'M','color':'Red','packMode':'box','source':'manual'},"
                           "{'code':'SECOND','size':'M','color':'Red','packMode':'box','source':'tally'}]")
            << QStringList{"FIRST|M|Red|box|12|M / Red · Box (12)|manual", "SECOND|M|Red|box|12|old|tally"};
        // The master row has an empty size and colour, so a kept row matches it when its own are
        // empty as well.
        QTest::newRow("single: a kept master code replaces the base")
            << "AB12" << mlRed[0] << mlRed[1] << "single"
            << jsonLiteral("[{'code':'MASTER-9','size':'','color':'','packMode':'box','source':'tally'}]")
            << QStringList{"MASTER-9|||box|12|Box (12)|tally"};
        // With no generated rows to match, the kept one is passed through with its quantity of 3,
        // while the automatic row disappears.
        QTest::newRow("unknown mode: only the kept rows, unchanged")
            << "AB12" << mlRed[0] << mlRed[1] << "crate"
            << jsonLiteral("[{'code':'K1','size':'M','color':'Red','packMode':'box','packQty':3,'label':'old',"
                           "'source':'manual'},{'code':'A1','source':'auto'}]")
            << QStringList{"K1|M|Red|box|3|old|manual"};
        // The kept row's size X matches nothing, so it would be appended, but its code already
        // exists once trimmed and compared without case.
        QTest::newRow("a kept code equal to a generated one, ignoring case, is not repeated")
            << "AB12" << QStringList{"M"} << mlRed[1] << "box"
            << jsonLiteral("[{'code':' ab12-m-red ','size':'X','color':'','packMode':'box','packQty':1,'label':'old',"
                           "'source':'manual'}]")
            << QStringList{"AB12-M-RED|M|Red|box|12|M / Red · Box (12)|auto"};
    }

    void keptRows()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, sizes);
        QFETCH(QStringList, colours);
        QFETCH(QString, mode);
        QFETCH(Json, existing);
        QFETCH(QStringList, expected);
        // Rows of the table that end in a kept row carry every key; fill the ones the line shows.
        for (Json& row : existing)
            if (row.is_object() && row.contains("code") && !row.contains("label")) row["label"] = "old";
        // Each row of the table runs with 12 pieces per box and the set size left open, so
        // differences come from the earlier rows alone.
        VariantBarcodeOptions options;
        options.existing = existing;
        const Json rows = generateVariantBarcodes(base, colours, sizes, mode, 12, 0, options);
        QStringList lines;
        for (const Json& row : rows) {
            // Kept rows that are appended come back with just the keys they had, and rowLine would
            // throw on a missing one. The gaps are filled in a copy; that a generated row has its
            // keys is checked in rowKeysInOrder.
            Json shown = row;
            if (!shown.contains("packQty")) shown["packQty"] = 12;
            for (const char* key : {"size", "color", "packMode"})
                if (!shown.contains(key)) shown[key] = "";
            lines << rowLine(shown);
        }
        QCOMPARE(lines, expected);
    }

    // A kept row without a place comes back as it was, every key and its order included, after
    // the generated rows.
    void keptRowAppendedUnchanged()
    {
        // The keys are in an unusual order and there is an extra note, so rebuilding the row would
        // show in the dump. Its blank size and colour match neither S nor M, which sends it to the
        // end.
        const Json alias = jsonLiteral("{'source':'tally','code':'TALLY-77','size':'','color':'','packMode':'box',"
                                       "'packQty':12,'label':'Box (12)','note':'from the accounts'}");
        VariantBarcodeOptions options;
        options.existing = Json::array({alias});
        // A copy is taken to show that the generator leaves the caller's rows as they were.
        const Json before = options.existing;
        const Json rows = generateVariantBarcodes(QStringLiteral("AB12"), {QStringLiteral("Red")},
                                                  {QStringLiteral("S"), QStringLiteral("M")}, QStringLiteral("box"), 12,
                                                  0, options);
        QCOMPARE(codes(rows), QStringList({"AB12-S-RED", "AB12-M-RED", "TALLY-77"}));
        QCOMPARE(rows.back().dump(), alias.dump());
        QCOMPARE(options.existing, before);
    }

    void blankBaseDropsKeptRows()
    {
        VariantBarcodeOptions options;
        // This manual code would be kept with any usable base. Without one the result is empty, so
        // the kept rows are not returned either.
        options.existing = jsonLiteral("[{'code':'KEEP','source':'manual'}]");
        for (const QString& base : {QString(), QStringLiteral(" \t ")})
            QVERIFY(generateVariantBarcodes(base, {}, {}, QStringLiteral("box"), 1, 0, options).empty());
    }

    void rowLabel_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("box, size and colour") << "M" << "Navy" << "box" << 12.0 << "M / Navy · Box (12)";
        QTest::newRow("piece, colour alone") << "" << "Red" << "piece" << 1.0 << "Red · Piece";
        QTest::newRow("master code") << "" << "" << "box" << 6.0 << "Box (6)";
        // Size and colour are trimmed before they are joined, so a blank colour adds no slash.
        QTest::newRow("set") << " S " << "  " << "set" << 2.5 << "S · Set (2.5)";
        // Units and pieces are worded without their quantity; boxes, sets and unknown modes show
        // it.
        QTest::newRow("unit") << "L" << "" << "unit" << 4.0 << "L · Unit";
        // An unknown mode is worded as a box, and the amount is rounded to two decimals.
        QTest::newRow("any other mode words a box") << "" << "" << "crate" << 1.333 << "Box (1.33)";
    }

    void rowLabel()
    {
        QFETCH(QString, size);
        QFETCH(QString, colour);
        QFETCH(QString, mode);
        QFETCH(double, quantity);
        QFETCH(QString, expected);
        QCOMPARE(variantBarcodeLabel(size, colour, mode, quantity), expected);
    }

    void packLabel_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("expected");
        // A quantity that is missing or unreadable counts as one.
        QTest::newRow("box without quantity") << jsonLiteral("{'packMode':'box'}") << "1 Box";
        QTest::newRow("no keys at all") << jsonLiteral("{}") << "1 Box";
        QTest::newRow("box of 12") << jsonLiteral("{'packMode':'box','packQty':12}") << "1 Box = 12 pcs";
        // A box of one is worded without an amount, but a set always states its pieces, even when
        // it is "= 1 pcs".
        QTest::newRow("box of exactly 1") << jsonLiteral("{'packMode':'box','packQty':1.0}") << "1 Box";
        QTest::newRow("box of 1.333") << jsonLiteral("{'packQty':1.333}") << "1 Box = 1.33 pcs";
        QTest::newRow("set of 2.5") << jsonLiteral("{'packMode':'set','packQty':2.5}") << "1 Set = 2.5 pcs";
        QTest::newRow("set without quantity") << jsonLiteral("{'packMode':'set'}") << "1 Set = 1 pcs";
        QTest::newRow("Piece, capital P") << jsonLiteral("{'packMode':'Piece','packQty':12}") << "1 Pc";
        QTest::newRow("unit") << jsonLiteral("{'packMode':'UNIT','packQty':6}") << "Per Unit (6)";
        // Case is ignored here but outer blanks are not. The keys of kept rows are matched
        // differently: there " BOX" still counts as a box.
        QTest::newRow("mode not trimmed: a box") << jsonLiteral("{'packMode':' piece','packQty':3}") << "1 Box = 3 pcs";
        QTest::newRow("other mode: a box") << jsonLiteral("{'packMode':'crate','packQty':4}") << "1 Box = 4 pcs";
        QTest::newRow("null mode: a box") << jsonLiteral("{'packMode':null,'packQty':4}") << "1 Box = 4 pcs";
        // A number written as text is accepted and its outer blanks are ignored; other text and
        // other kinds of value fall back to one.
        QTest::newRow("quantity as text") << jsonLiteral("{'packMode':'box','packQty':' 12 '}") << "1 Box = 12 pcs";
        QTest::newRow("quantity not a number: one") << jsonLiteral("{'packMode':'set','packQty':'lots'}") << "1 Set = 1 pcs";
        QTest::newRow("quantity of another kind: one") << jsonLiteral("{'packMode':'box','packQty':[3]}") << "1 Box";
        QTest::newRow("not a row") << jsonLiteral("'AB12'") << "1 Box";
    }

    void packLabel()
    {
        QFETCH(Json, row);
        QFETCH(QString, expected);
        QCOMPARE(variantBarcodePackLabel(row), expected);
    }

    // The composer's token and quantity rules, which the barcode layer carries a copy of.
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank") << "  " << true << QStringList();
        // Commas, slashes, bars, semicolons and line breaks all separate, and several in a row
        // leave no empty token.
        QTest::newRow("separators and blanks") << " S, M / L |XL;; \n 2XL " << true << QStringList{"S", "M", "L", "XL", "2XL"};
        // Repeats are found without regard to case, and the spelling met first is the one
        // returned.
        QTest::newRow("first spelling stays") << "Red, red, RED, Navy" << false << QStringList{"Red", "Navy"};
        // The step depends on the distance: 36 less 26 is 10, which is even and at least 4, so
        // sizes go up by 2. A distance of 2 or 3, as in the next rows, goes up by 1.
        QTest::newRow("even span of 4 or more steps by 2") << "26 TO 36" << true
                                                           << QStringList{"26", "28", "30", "32", "34", "36"};
        QTest::newRow("short span by 1") << "1-3" << true << QStringList{"1", "2", "3"};
        QTest::newRow("odd span by 1") << "1-4" << true << QStringList{"1", "2", "3", "4"};
        QTest::newRow("span of 4 by 2") << "1-5" << true << QStringList{"1", "3", "5"};
        // A distance of 32 is too wide to be a run of sizes, so the text is kept as one token.
        // Nothing is dropped when a range is not expanded.
        QTest::newRow("too wide stays") << "8-40" << true << QStringList{"8-40"};
        QTest::newRow("backwards stays") << "9-3" << true << QStringList{"9-3"};
        // The range gives 7, 8 and 9, so the separate 8 after it is already there and is not added
        // again.
        QTest::newRow("leading zeros dropped, repeats removed") << "07 to 09, 8" << true << QStringList{"7", "8", "9"};
        QTest::newRow("no range expansion for colours") << "1-3" << false << QStringList{"1-3"};
        QTest::newRow("four digits are no range") << "1000-1002" << true << QStringList{"1000-1002"};
    }

    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(bool, ranges);
        QFETCH(QStringList, expected);
        // Sizes and colours share this splitter; the option is what keeps a colour such as "1-3"
        // from being read as a range.
        QCOMPARE(splitVariantTokens(text, {.expandRanges = ranges}), expected);
    }

    void quantities()
    {
        // Halves move away from zero on both sides, so a negative amount mirrors the positive one.
        QCOMPARE(roundQty3(2.0005), 2.001);
        QCOMPARE(roundQty3(-2.0005), -2.001);
        // Scaling this number by a thousand would overflow to infinity, so it has to come back
        // unchanged.
        QCOMPARE(roundQty3(1e307), 1e307);
        QCOMPARE(formatQty(2.5), QStringLiteral("2.5"));
        QCOMPARE(formatQty(1.333), QStringLiteral("1.33"));
        QCOMPARE(formatQty(12), QStringLiteral("12"));
        // Rounding to two decimals gives 12.00, and the zeros are then cut together with the
        // point.
        QCOMPARE(formatQty(11.9996), QStringLiteral("12"));
        // A tiny negative amount rounds to zero and must not show a minus sign.
        QCOMPARE(formatQty(-0.0001), QStringLiteral("0"));
        QCOMPARE(formatQty(12.5), QStringLiteral("12.5"));
    }

    void typedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");  // NaN: not a number
        QTest::newRow("whole") << "12" << 12.0;
        QTest::newRow("decimal") << "12.5" << 12.5;
        QTest::newRow("point first") << ".5" << 0.5;
        QTest::newRow("point last") << "3." << 3.0;
        QTest::newRow("signed") << "-4" << -4.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // The decimal comma is refused instead of being read as 12 or 125.
        QTest::newRow("comma") << "12,5" << kNaN;
        QTest::newRow("words") << "twelve" << kNaN;
        QTest::newRow("empty") << "" << kNaN;
        // Well formed but beyond the range of a double, so it counts as no number. The spelled-out
        // infinity and the hexadecimal form are refused as well.
        QTest::newRow("infinite") << "1e999" << kNaN;
        QTest::newRow("inf spelled") << "inf" << kNaN;
        QTest::newRow("hexadecimal") << "0x10" << kNaN;
    }

    void typedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const auto read = barcodes::readTypedNumber(text);
        // An expected NaN means that nothing may be read. In the other branch a missing value
        // becomes NaN, so it fails the comparison with the finite number instead of throwing.
        if (std::isnan(expected)) QVERIFY2(!read, qPrintable(text));
        else QCOMPARE(read.value_or(kNaN), expected);
    }
};

// Nothing here needs a window, so the tests run on a plain core application. The moc file is
// included below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestVariantBarcodes)
#include "test_variant_barcodes.moc"
