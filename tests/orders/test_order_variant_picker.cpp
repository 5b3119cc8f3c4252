// The variant picker's state: size and colour lists, typed tokens, the quick grid and the matrix,
// the lines they make, variant codes, stock rules and the rights read from the access record.
#include "api/sales_api.h"
#include "orders/variant_picker/order_variant_picker_state.h"
#include "orders/record_values.h"
#include "order_variant_picker_records.h"
#include "support/await_task.h"
#include "support/json_text.h"
#include "support/order_line_fields.h"
#include "support/scripted_routes.h"

#include <QtTest>

#include <functional>
#include <memory>

using Choice = std::function<void(OrderVariantPickerDialogState&)>;

// Table columns and QFETCH go through Qt's metatype system, so both types are declared to it here,
// at global scope and ahead of the first use.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Choice)

namespace {

// The expected values in the tables are worked out from this article: 6 pieces a pack, a rate of
// 45000, code 8901, sku LS-9. It names no availability policy, no stock figures and no Tally code,
// so rows that need those add them. Changing a value here changes the expectations of rows that
// don't override it.
constexpr auto kShirt = R"({'id':'a-1','name':'Linen shirt','sku':'LS-9','unit':'piece','pricePaise':45000,
    'sizes':'S,M,L','colors':'Red,Blue','packingQuantity':6,'barcode':'8901'})";

// Rows state only what differs from the shirt, in the same single-quoted JSON; a null, as in
// {'sizes':null}, leaves the article without that value.
Json article(const char* changes = "{}")
{
    return recordWith(kShirt, changes);
}

// Gives back a choice to be run later on a state, which sets the counts in the order listed. A
// count of 0 is passed on too, because an explicit 0 and a size never touched give different
// lines.
Choice counts(std::initializer_list<std::pair<const char*, qint64>> sizes)
{
    // The list has to be copied: an initializer_list doesn't own its elements, and the choice runs
    // in the test function, after the data function that built it has returned.
    std::vector<std::pair<QString, qint64>> list;
    for (const auto& [size, count] : sizes) list.emplace_back(QString::fromUtf8(size), count);
    return [list](OrderVariantPickerDialogState& s) {
        for (const auto& [size, count] : list) s.setSizeCount(size, count);
    };
}

// Runs both on the same state, first before second, so the second sees and may override what the
// first set. The two are captured by value and stay valid once the table is built.
Choice both(Choice first, Choice second)
{
    return [first, second](OrderVariantPickerDialogState& s) {
        first(s);
        second(s);
    };
}

// Replaces the ticks outright, so the colour the state ticks by itself at the start is dropped,
// and an empty list means nothing ticked. The quantity stays text because reading that text is
// part of what the matrix rows check.
Choice ticked(QStringList sizes, QStringList colors, const char* quantity)
{
    const QString text = QString::fromUtf8(quantity);
    return [sizes, colors, text](OrderVariantPickerDialogState& s) {
        // A new state starts in the quick grid, so without this the matrix would not be reached.
        s.quickMode = false;
        s.selectedSizes = sizes;
        s.selectedColors = colors;
        s.quantityText = text;
    };
}

// Fills the two text fields and stops there, without calling addCustomSize or
// commitPendingCustomTokens, so the tokens are still pending when the lines are built.
Choice typed(const char* sizes, const char* colors)
{
    const QString sizeText = QString::fromUtf8(sizes), colorText = QString::fromUtf8(colors);
    return [sizeText, colorText](OrderVariantPickerDialogState& s) {
        s.customSizeText = sizeText;
        s.customColorText = colorText;
    };
}

// A callable that does nothing, not an empty std::function, since lines() calls the choice without
// a check and an empty one would throw.
const Choice kNothing = [](OrderVariantPickerDialogState&) {};

} // namespace

// Qt Test fills each test from the slot of the same name ending in _data, where there is one, and
// runs init and cleanup around every row. Rows therefore share no server, session or access
// record.
class TestOrderVariantPicker : public QObject
{
    Q_OBJECT

private slots:
    // The server is created first because the api is given its origin. Nobody is signed in
    // afterwards; tests that depend on rights call signIn themselves.
    void init()
    {
        m_routes = std::make_unique<ScriptedRoutes>();
        m_api = std::make_unique<SalesApi>(m_routes->server().origin());
    }

    void cleanup()
    {
        // The reverse of init: the api is closed and destroyed while the server it talks to still
        // exists.
        m_api->close();
        m_api.reset();
        m_routes.reset();
    }

    // The lists come from the article's sizes, colours and variant rows, sizes in size order,
    // a token keeping the letter case it first came in.
    void listsFromTheArticle_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colors");
        QTest::newRow("plain") << article() << QStringList{"S", "M", "L"} << QStringList{"Red", "Blue"};
        // A range in the article's sizes goes up in twos here: 36-40 becomes 36, 38, 40. A typed
        // 28-30 in typedTokens goes up in ones. The same notation among the colours stays one
        // token.
        QTest::newRow("numeric range expanded, colours not")
            << article("{'sizes':'36-40','colors':'1-2'}") << QStringList{"36", "38", "40"}
            << QStringList{"1-2"};
        // A JSON array is taken as well as comma-separated text, and it is sorted too: XL, S comes
        // out as S, XL.
        QTest::newRow("stored lists") << article("{'sizes':['XL','S'],'colors':['Navy']}")
                                      << QStringList{"S", "XL"} << QStringList{"Navy"};
        // ' XS ' is trimmed and sorted ahead of m. 'M' matches the listed m and 'RED' the listed
        // Red, so neither is added again or changes the spelling. Green is new and goes last, as
        // colours aren't sorted. The row with only a code adds no blank entry.
        QTest::newRow("variant rows add what the lists lack, case ignored")
            << article("{'sizes':'m,l','variantBarcodes':[{'code':'1','size':' XS ','color':'green'},"
                       "{'code':'2','size':'M','color':'RED'},{'code':'3'}]}")
            << QStringList{"XS", "m", "l"} << QStringList{"Red", "Blue", "green"};
        QTest::newRow("nothing") << article("{'sizes':null,'colors':null}") << QStringList{} << QStringList{};
        // Text where an array of rows belongs doesn't spoil the lists read from the sizes and
        // colours fields.
        QTest::newRow("malformed rows are skipped") << article("{'variantBarcodes':'oops'}")
                                                    << QStringList{"S", "M", "L"} << QStringList{"Red", "Blue"};
    }

    void listsFromTheArticle()
    {
        QFETCH(Json, record);
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record});
        QTEST(state.allSizes, "sizes");
        QTEST(state.allColors, "colors");
    }

    // What the dialog has chosen before the user touches it.
    void opening_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colors");
        // The keys are lower case, as sizeCounts holds them, whatever case the size has in the
        // lists.
        QTest::addColumn<Json>("sizeCounts");
        QTest::addColumn<QString>("mode");
        // One row sold as a set and one as a piece, so that each can be scanned in the opposite
        // entry mode.
        const Json rows = jsonLiteral("{'variantBarcodes':[{'code':'SET-M-R','size':'M','color':'Red',"
                                      "'packMode':'set','packQty':4},{'code':'PC-L-B','size':'L','color':'Blue',"
                                      "'packMode':'piece'}]}");
        // update replaces top-level keys only, so the shirt's own sizes and colours stay beside
        // the variant rows.
        Json scanned = article();
        scanned.update(rows);
        // With several to choose from, the first colour is ticked but no size is, so nothing has a
        // count yet.
        QTest::newRow("several sizes and colours") << article() << "pack" << "" << QStringList{}
                                                   << QStringList{"Red"} << Json::object() << "pack";
        // When there is just one size it is ticked and counted at 1, ready to be added.
        QTest::newRow("one size, one colour") << article("{'sizes':'Free','colors':'Black'}") << "unit" << ""
                                              << QStringList{"Free"} << QStringList{"Black"}
                                              << jsonLiteral("{'free':1}") << "unit";
        // A scanned code made only of spaces counts as no scan.
        QTest::newRow("no sizes, no colours") << article("{'sizes':null,'colors':null}") << "unit" << "  "
                                              << QStringList{} << QStringList{} << Json::object() << "unit";
        // The code is found although its case differs, and the row's 'set' wins over the caller's
        // "unit".
        QTest::newRow("a set code turns a unit order to packs") << scanned << "unit" << "set-m-r" << QStringList{"M"}
                                                                << QStringList{"Red"} << jsonLiteral("{'m':1}")
                                                                << "pack";
        // Spaces around the code are dropped before the lookup, and 'piece' wins over "pack".
        QTest::newRow("a piece code turns a pack order to units") << scanned << "pack" << " PC-L-B "
                                                                  << QStringList{"L"} << QStringList{"Blue"}
                                                                  << jsonLiteral("{'l':1}") << "unit";
        // No variant row holds this code. It is read as the article's barcode 8901, then size XL,
        // then colour BLUE. XL isn't among S, M, L and is added, while BLUE resolves to the listed
        // spelling Blue. With no row to give a pack mode, the caller's "pack" stays.
        QTest::newRow("a code by its parts, new size joins the list")
            << article() << "pack" << "8901-XL-BLUE" << QStringList{"XL"} << QStringList{"Blue"}
            << jsonLiteral("{'xl':1}") << "pack";
    }

    void opening()
    {
        QFETCH(Json, record);
        QFETCH(QString, entryMode);
        QFETCH(QString, scanned);
        QFETCH(Json, sizeCounts);
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .entryMode = entryMode,
                                             .scannedBarcode = scanned});
        QTEST(state.selectedSizes, "sizes");
        QTEST(state.selectedColors, "colors");
        QTEST(state.effectiveEntryMode, "mode");
        // The loop below looks only at expected sizes, so an extra count would pass unnoticed
        // without this comparison.
        QCOMPARE(state.sizeCounts.size(), qsizetype(sizeCounts.size()));
        for (const auto& [size, count] : sizeCounts.items())
            QCOMPARE(state.sizeCounts.value(qs(size)), count.get<qint64>());
        // A size taken from a scan must be one the lists offer, which matters for the XL row,
        // where the article doesn't have it.
        QVERIFY(state.allSizes.contains(state.exactSize) || state.exactSize.isEmpty());
        QCOMPARE(state.standardCount, 1);
        QVERIFY(state.quickMode);
    }

    // Typed sizes and colours join the lists and the ticks; a count above 0 stays.
    void typedTokens()
    {
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = article()});
        // Set under "m" and read back as "M" below, since counts ignore case.
        state.setSizeCount("m", 4);
        state.customSizeText = " m, xl , 28-30 ";
        state.addCustomSize();
        // The typed m finds the listed M and adds nothing. The new xl keeps its typed case, and
        // 28-30 becomes three sizes placed after the letter sizes.
        QCOMPARE(state.allSizes, (QStringList{"S", "M", "L", "xl", "28", "29", "30"}));
        QCOMPARE(state.selectedSizes, (QStringList{"M", "xl", "28", "29", "30"}));
        // Adding a size gives it 1 only when it has no count above 0, so M keeps its 4 while XL
        // gets 1.
        QCOMPARE(state.sizeCount("M"), 4);
        QCOMPARE(state.sizeCount("XL"), 1);
        QCOMPARE(state.customSizeText, QString());

        // Text with separators but no token adds nothing and is left in the field, whereas text
        // that was used is cleared.
        state.customSizeText = " , ";
        state.addCustomSize();
        QCOMPARE(state.customSizeText, QString(" , "));

        state.customColorText = "blue, 1-2, Green";
        state.customSizeText = "S";
        // Commits both fields in one call. Red is still ticked from the start, blue resolves to
        // Blue, and 1-2 is not expanded, being a colour.
        state.commitPendingCustomTokens();
        QCOMPARE(state.allColors, (QStringList{"Red", "Blue", "1-2", "Green"}));
        QCOMPARE(state.selectedColors, (QStringList{"Red", "Blue", "1-2", "Green"}));
        QCOMPARE(state.sizeCount("s"), 1);
        QCOMPARE(state.customColorText, QString());
        // The ensure methods return the spelling the list holds: the existing Green for " GREEN ",
        // or the token as typed when it is new. A new size also goes to its sorted place, so xs
        // comes before S.
        QCOMPARE(state.ensureColorToken(" GREEN "), QString("Green"));
        QCOMPARE(state.ensureSizeToken("xs"), QString("xs"));
        QCOMPARE(state.allSizes.first(), QString("xs"));
    }

    // The lines each way of choosing makes, in order, with their counts.
    void lines_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<Choice>("choice");
        // An expected line names only the fields its row is about; later lines often leave out
        // what the first already showed.
        QTest::addColumn<Json>("expected");
        // Red is ticked from the start, but a colour without a counted size makes no line in the
        // quick grid.
        QTest::newRow("nothing chosen") << article() << "pack" << kNothing << Json::array();
        // In pack mode the count is boxes: 2 boxes of 6 pieces give a quantity of 12.
        QTest::newRow("M at 2 in packs of 6")
            << article() << "pack" << counts({{"M", 2}})
            << jsonLiteral("[{'size':'M','color':'Red','boxes':2,'piecesPerBox':6,'quantity':12,'entryMode':'pack',"
                           "'ratePaise':45000,'rateHidden':false,'barcode':'8901','productId':'a-1'}]");
        // L is set before S, yet S comes first within each colour: the grid follows the order of
        // the size list, not the order of the calls. M at 0 gives no line.
        QTest::newRow("colours outer, sizes inner")
            << article() << "unit"
            << both(counts({{"L", 3}, {"S", 1}, {"M", 0}}), [](auto& s) { s.selectedColors = {"Red", "Blue"}; })
            << jsonLiteral("[{'size':'S','color':'Red','quantity':1,'boxes':1},{'size':'L','color':'Red','quantity':3},"
                           "{'size':'S','color':'Blue'},{'size':'L','color':'Blue','quantity':3}]");
        // Pending text takes part in the lines without being added first. The typed s meets S,
        // whose count was set to 0, and stays out; XXL has no count and is taken as 1. Typed green
        // joins Red, making two lines.
        QTest::newRow("typed but not added: new size counts 1, a zero count stays out")
            << article() << "unit" << both(counts({{"S", 0}}), typed("s, XXL", "green"))
            << jsonLiteral("[{'size':'XXL','color':'Red','quantity':1},{'size':'XXL','color':'green'}]");
        // The same 25000 typed as a matrix quantity is cut to 10000 further down.
        QTest::newRow("quick grid counts have no ceiling")
            << article() << "unit" << counts({{"M", 25000}}) << jsonLiteral("[{'size':'M','quantity':25000}]");
        // With no sizes each ticked colour gives one line with an empty size: 3 boxes of 6 make
        // 18. Blue comes before Red because the lines follow the order of the ticks, not of the
        // article.
        QTest::newRow("no sizes: the standard count per colour")
            << article("{'sizes':null}") << "pack"
            << Choice([](auto& s) {
                   s.standardCount = 3;
                   s.selectedColors = {"Blue", "Red"};
               })
            << jsonLiteral("[{'size':'','color':'Blue','boxes':3,'quantity':18},{'size':'','color':'Red','boxes':3}]");
        QTest::newRow("no sizes, standard count 0") << article("{'sizes':null}") << "pack"
                                                    << Choice([](auto& s) { s.standardCount = 0; }) << Json::array();
        // The nesting is the reverse of the quick grid, and L stays before S as ticked. " 5 " is
        // read as 5 despite the spaces, so each line is 5 boxes of 6, a quantity of 30.
        QTest::newRow("matrix: sizes outer in tick order, colours inner")
            << article() << "pack" << ticked({"L", "S"}, {"Red", "Blue"}, " 5 ")
            << jsonLiteral("[{'size':'L','color':'Red','boxes':5,'quantity':30},{'size':'L','color':'Blue','boxes':5},"
                           "{'size':'S','color':'Red','boxes':5},{'size':'S','color':'Blue','boxes':5}]");
        // The article does have sizes, but with none ticked and no colours the matrix still makes
        // one line, with both left empty.
        QTest::newRow("matrix with nothing ticked and no colours")
            << article("{'colors':null}") << "unit" << ticked({}, {}, "1")
            << jsonLiteral("[{'size':'','color':'','quantity':1}]");
        // The typed m is the ticked M and makes no second line; L is new to the ticks and gets the
        // same quantity of 2.
        QTest::newRow("matrix takes typed sizes it lacks")
            << article() << "unit" << both(ticked({"M"}, {"Red"}, "2"), typed("m,L", ""))
            << jsonLiteral("[{'size':'M','quantity':2},{'size':'L','quantity':2}]");
        // Text that is not a whole number of at least 1 counts as 1, so 2.5 is neither rounded nor
        // cut to 2. Larger numbers stop at 10000, which is itself allowed.
        for (const auto& [text, count] : std::initializer_list<std::pair<const char*, int>>{
                 {"0", 1}, {"-3", 1}, {"many", 1}, {"2.5", 1}, {"", 1}, {"25000", 10000}, {"10000", 10000}}) {
            Json expected = Json::array({Json{{"size", "M"}, {"quantity", count}}});
            QTest::addRow("matrix quantity '%s'", text) << article() << "unit" << ticked({"M"}, {"Red"}, text)
                                                        << expected;
        }
        // 3 boxes of 0.3333 come to 0.9999, which is 1.000 to three decimals, so the line has a
        // quantity of 1. The pack size itself is not rounded.
        QTest::newRow("pack quantities kept to thousandths") << article("{'packingQuantity':0.3333}") << "pack"
                                                        << counts({{"S", 3}})
                                                        << jsonLiteral("[{'piecesPerBox':0.3333,'quantity':1}]");
    }

    void lines()
    {
        QFETCH(Json, record);
        QFETCH(QString, entryMode);
        QFETCH(Choice, choice);
        QFETCH(Json, expected);
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .entryMode = entryMode,
                                             .rateSource = "party"});
        // Runs on a finished state, so it works on top of the ticks and counts the constructor
        // made.
        choice(state);
        const auto lines = state.buildSelectedLines();
        QVERIFY(linesMatch(lines, expected));
        for (const auto& line : lines) QCOMPARE(line.rateSource, QString("party"));
    }

    // Add takes what is still typed: a size at count 0 in the grid gets count 1.
    void addingCommitsTypedText()
    {
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = article()});
        state.setSizeCount("S", 0);
        state.customSizeText = "s";
        state.customColorText = "Blue";
        // S has an explicit 0 and typing it again doesn't lift that. This build must also leave
        // the typed text alone, because linesToAdd below depends on it. There, committing raises S
        // to 1, and Blue joins Red.
        QVERIFY(state.buildSelectedLines().empty());
        QVERIFY(linesMatch(state.linesToAdd(),
                           jsonLiteral("[{'size':'S','color':'Red'},{'size':'S','color':'Blue'}]")));
        QCOMPARE(state.customSizeText, QString());
        QCOMPARE(state.customColorText, QString());
    }

    // The rate of new lines: the caller's existing rate, else the article's, else hidden.
    void rates_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<std::optional<qint64>>("existing");
        QTest::addColumn<Json>("expected");
        QTest::newRow("the article's") << article() << std::optional<qint64>()
                                       << jsonLiteral("{'ratePaise':45000,'rateOverridden':false,'rateHidden':false}");
        // The article's 45000 is kept in catalogRatePaise beside the 39900 in use, and
        // rateOverridden marks that the two differ.
        QTest::newRow("the existing line's") << article() << std::optional<qint64>(39900)
                                             << jsonLiteral("{'ratePaise':39900,'catalogRatePaise':45000,"
                                                            "'rateOverridden':true,'rateHidden':false}");
        // The line still carries 100 in ratePaise, so code that reads a rate has to look at
        // rateHidden as well.
        QTest::newRow("none: hidden") << article("{'pricePaise':null}") << std::optional<qint64>()
                                      << jsonLiteral("{'ratePaise':100,'rateHidden':true}");
    }

    void rates()
    {
        QFETCH(Json, record);
        QFETCH(std::optional<qint64>, existing);
        QFETCH(Json, expected);
        // The scan chooses M in Red with a count of 1, so the state makes a line without any
        // further choice.
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .scannedBarcode = "8901-M-RED",
                                             .existingRatePaise = existing});
        const auto lines = state.buildSelectedLines();
        // A mismatch ends the test here, so front() below is not reached on an empty list.
        QCOMPARE(lines.size(), size_t(1));
        QVERIFY(lineHasFields(lines.front(), expected));
        // The scanned line is obtained by a separate call and has to carry the same rate as the
        // line from the grid.
        QVERIFY(lineHasFields(state.scannedVariantLines().front(), expected));
    }

    // The code a variant's line carries.
    void barcodes_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("packCode");
        QTest::addColumn<QString>("unitCode");
        // The first row is for another size, so taking the first code found would fail. The other
        // two are for M in Red and differ in pack mode; their stray spaces and mixed case must not
        // prevent a match.
        const Json boxAndPiece = article("{'variantBarcodes':[{'code':'X','size':'L','color':'Red'},"
                                         "{'code':' B1 ','size':'m','color':'RED'},"
                                         "{'code':'P1','size':'M','color':'Red','packMode':'Piece'}]}");
        QTest::newRow("by pack mode, a row without one is a box") << boxAndPiece << "" << " M " << "red" << "B1"
                                                                  << "P1";
        // When no row fits the mode asked for, the variant's row in the other mode is used: the
        // set code S1 also answers for "unit".
        QTest::newRow("one set row serves both")
            << article("{'variantBarcodes':[{'code':'S1','size':'M','color':'Red','packMode':'set'}]}") << "" << "M"
            << "Red" << "S1" << "S1";
        // The article has no variant rows here, so the code comes from the scan itself. It holds
        // for M in Red only; L in the next row falls back to the article's 8901.
        QTest::newRow("the scanned code for its own variant") << article() << "8901-M-RED" << "m" << "RED"
                                                              << "8901-M-RED" << "8901-M-RED";
        QTest::newRow("another variant of a scan") << article() << "8901-M-RED" << "L" << "Red" << "8901" << "8901";
        // Together with the next rows this fixes the order of fallbacks: the article's barcode,
        // its Tally code, its sku, then an empty string.
        QTest::newRow("else the Tally code") << article("{'barcode':null,'tallyBarcode':' T-7 '}") << "" << "M"
                                             << "Red" << "T-7" << "T-7";
        QTest::newRow("else the sku") << article("{'barcode':null}") << "" << "M" << "Red" << "LS-9" << "LS-9";
        QTest::newRow("none") << article("{'barcode':null,'sku':null}") << "" << "M" << "Red" << "" << "";
    }

    void barcodes()
    {
        QFETCH(Json, record);
        QFETCH(QString, scanned);
        QFETCH(QString, size);
        QFETCH(QString, color);
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .scannedBarcode = scanned});
        // The mode asked for is the argument, so one state answers for both.
        QTEST(state.barcodeForVariant(size, color, "pack"), "packCode");
        QTEST(state.barcodeForVariant(size, color, "unit"), "unitCode");
    }

    // Lines built by the grid take their variant's code.
    void linesCarryVariantCodes()
    {
        Json record = article("{'variantBarcodes':[{'code':'B1','size':'M','color':'Red'},"
                              "{'code':'P1','size':'M','color':'Red','packMode':'piece'}]}");
        // The entry mode is given at construction, so each mode needs a new state; the same M in
        // Red must then carry B1 for boxes and P1 for pieces.
        for (const auto& [mode, code] : {std::pair{"pack", "B1"}, std::pair{"unit", "P1"}}) {
            OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .entryMode = mode});
            state.setSizeCount("M", 1);
            QVERIFY(linesMatch(state.buildSelectedLines(), Json::array({Json{{"barcode", code}}})));
        }
    }

    // The scanned variant as one line, whatever the ticks, counts and stock say.
    void scannedVariantLine()
    {
        Json record = article("{'availabilityPolicy':'stock_only','netAvailableQty':0,'variantBarcodes':"
                              "[{'code':'SET-M-R','size':'M','color':'Red','packMode':'set','packQty':4}]}");
        // "unit" is the caller's wish, but the scanned code belongs to a set, so the line below is
        // in packs.
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .entryMode = "unit",
                                             .rateSource = "party", .scannedBarcode = "SET-M-R"});
        // Three choices that would change the ordinary lines: another size counted, another colour
        // ticked and a size still typed. None may show up in the scanned line.
        state.setSizeCount("L", 7);
        state.selectedColors = {"Blue"};
        state.customSizeText = "XL";
        // One box holds 4 pieces, from the variant row's packQty, not the 6 of the article's
        // packingQuantity.
        QVERIFY(linesMatch(state.scannedVariantLines(),
                           jsonLiteral("[{'size':'M','color':'Red','boxes':1,'piecesPerBox':4,'quantity':4,"
                                       "'entryMode':'pack','barcode':'SET-M-R','rateSource':'party'}]")));
        // The same state does block adding for its ordinary lines, which shows that the scanned
        // line is made without asking the stock rules.
        QVERIFY(state.stockRules(state.buildSelectedLines()).addBlocked);
    }

    // Stock rules from the article's figures, the total of the lines and the user's rights.
    void stockRules_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<Json>("expected");
        // The figures agree with each other: 14 in Tally less 4 reserved leaves 10 free.
        const Json stockOnly = article("{'availabilityPolicy':'stock_only','netAvailableQty':10,'tallyBalance':14,"
                                       "'reservedQty':4}");
        const Json noneFree = article("{'availabilityPolicy':'stock_only','netAvailableQty':0}");
        const QByteArray all = "{'orders.stock_show_policy':true,'orders.stock_show_reserved':true,"
                               "'orders.stock_show_tally':true}";
        // Differs from the set above only by the override right, so a different result comes from
        // that right alone.
        const QByteArray overriding = "{'orders.override_stock_block':true,'orders.stock_show_policy':true,"
                                      "'orders.stock_show_reserved':true,'orders.stock_show_tally':true}";
        QTest::newRow("stock only, 12 of 10") << stockOnly << all << qint64(12)
                                              << jsonLiteral("{'total':12,'overFree':true,'warning':true,"
                                                             "'blocked':true,'zeroStock':false,'flag':false}");
        // Ordering exactly what is free is not over: 10 of 10 raises nothing, 12 of 10 does.
        QTest::newRow("stock only, 10 of 10") << stockOnly << all << qint64(10)
                                              << jsonLiteral("{'overFree':false,'warning':false,'blocked':false}");
        // The right lifts the block but not the warning.
        QTest::newRow("stock only, over but may override") << stockOnly << overriding << qint64(12)
                                                           << jsonLiteral("{'warning':true,'blocked':false}");
        // No line is chosen and the total is 0, which isn't more than the 0 free, yet overFree is
        // set. Nothing free counts as over by itself.
        QTest::newRow("none free blocks from the start")
            << noneFree << all << qint64(0)
            << jsonLiteral("{'total':0,'overFree':true,'warning':true,'blocked':true,'zeroStock':true,'flag':false}");
        // Without the right to see the policy the warning is withheld and the plain zero stock
        // flag is raised instead. The block doesn't depend on what is shown.
        QTest::newRow("policy hidden still blocks")
            << noneFree
            << QByteArray("{'orders.stock_show_policy':false,'orders.stock_show_reserved':true,"
                          "'orders.stock_show_tally':true}")
            << qint64(0)
            << jsonLiteral("{'warning':false,'blocked':true,'zeroStock':true,'flag':true}");
        // An article that names no policy counts as can_produce. There 9 against 5 free is not
        // over, and only the Tally balance of 0 is reported.
        QTest::newRow("can produce: only the zero flag")
            << article("{'tallyBalance':0,'netAvailableQty':5}") << all << qint64(9)
            << jsonLiteral("{'policy':'can_produce','overFree':false,'zeroTally':true,'zeroStock':true,'flag':true}");
        // The free figure of -2 would count as zero stock, but the reserved right is missing from
        // this access record, so it isn't reported.
        QTest::newRow("free stock needs tally and reserved shown")
            << article("{'netAvailableQty':-2}") << QByteArray("{'orders.stock_show_tally':true}") << qint64(1)
            << jsonLiteral("{'zeroStock':false,'flag':false}");
        QTest::newRow("tally hidden") << article("{'tallyBalance':0}") << QByteArray("{'orders.stock_show_reserved':true}")
                                      << qint64(1) << jsonLiteral("{'zeroTally':false,'zeroStock':false}");
        // A missing figure is not treated as 0: even 500 pieces pass under stock_only when the
        // article gives no stock.
        QTest::newRow("no figures: no rule")
            << article("{'availabilityPolicy':'stock_only'}") << all << qint64(500)
            << jsonLiteral("{'overFree':false,'blocked':false,'zeroStock':false}");
    }

    void stockRules()
    {
        QFETCH(Json, record);
        QFETCH(QByteArray, permissions);
        QFETCH(qint64, count);
        QFETCH(Json, expected);
        signIn("staff", permissions);
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = record, .entryMode = "unit"});
        // A count of 0 leaves the grid untouched, so the rules are worked out for an empty list of
        // lines. In unit mode the count on M is the total.
        if (count > 0) state.setSizeCount("M", count);
        const VariantStockRules rules = state.stockRules(state.buildSelectedLines());
        // Collected under short names so that a row can check just the fields it cares about. A
        // key in a row must be one of these, as got is const and reading a missing key from a
        // const object is not allowed.
        const Json got{{"policy", us(rules.policy)}, {"total", rules.total}, {"zeroTally", rules.zeroTally},
                       {"zeroStock", rules.zeroStock}, {"overFree", rules.overFree},
                       {"warning", rules.stockOnlyWarning}, {"blocked", rules.addBlocked},
                       {"flag", rules.zeroStockFlag}};
        for (const auto& [key, value] : expected.items()) {
            if (got[key] == value) continue;
            // Names the field and its actual value, which a plain comparison inside the loop would
            // not.
            QFAIL(qPrintable(QString("%1 is %2").arg(qs(key), qs(got[key].dump()))));
        }
    }

    // Each test's key and fallback; the owner passes them all.
    void permissions_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QByteArray>("permissions");
        // The positions must match the order of the list built in permissions().
        QTest::addColumn<QList<bool>>("expected");  // photos, rates, barcodes, override, policy, reserved, tally
        // An empty role means no sign-in. Until an access record arrives the three stock displays
        // are on and the other rights are off.
        QTest::newRow("no access record yet: the fallbacks") << QByteArray() << QByteArray()
                                                             << QList<bool>{false, false, false, false, true, true, true};
        // Once there is a record, a key it lacks is a refusal, also for the three displays that
        // were on without one.
        QTest::newRow("staff, nothing granted") << QByteArray("staff") << QByteArray("{}")
                                                << QList<bool>{false, false, false, false, false, false, false};
        // Managing barcodes has no key of its own here; it goes by 'catalogue.edit'.
        QTest::newRow("staff, all granted")
            << QByteArray("staff")
            << QByteArray("{'catalogue.photos':true,'catalogue.rates':true,'catalogue.edit':true,"
                          "'orders.override_stock_block':true,'orders.stock_show_policy':true,"
                          "'orders.stock_show_reserved':true,'orders.stock_show_tally':true}")
            << QList<bool>{true, true, true, true, true, true, true};
        // Only a true boolean grants a right: the text 'yes' for the rates does not.
        QTest::newRow("staff, all denied")
            << QByteArray("staff")
            << QByteArray("{'orders.stock_show_policy':false,'orders.stock_show_reserved':false,"
                          "'orders.stock_show_tally':false,'catalogue.rates':'yes'}")
            << QList<bool>{false, false, false, false, false, false, false};
        QTest::newRow("owner, all denied")
            << QByteArray("owner")
            << QByteArray("{'catalogue.photos':false,'catalogue.edit':false,'orders.stock_show_tally':false}")
            << QList<bool>{true, true, true, true, true, true, true};
    }

    void permissions()
    {
        QFETCH(QByteArray, role);
        QFETCH(QByteArray, permissions);
        if (!role.isEmpty()) signIn(role, permissions);
        // A photoVersion alone gives the article one photo, so the size check below can tell
        // whether the photo right is respected.
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = article("{'photoVersion':'v2'}")});
        const QList<bool> got{state.showPhotos(),     state.showRates(),  state.canManageBarcodes(),
                              state.canOverrideStock(), state.showPolicy(), state.showReserved(),
                              state.showTally()};
        QTEST(got, "expected");
        // Without the right the list itself is empty, not just hidden by showPhotos.
        QCOMPARE(state.photos.size(), size_t(got[0] ? 1 : 0));
    }

    // The photo shown large stays within the photos present.
    void photoIndexIsClamped()
    {
        // Photos are listed only for those who may see them, so the test signs in as the owner,
        // who passes with no keys granted.
        signIn("owner", "{}");
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = article(
            "{'photos':[{'id':'p1','version':'1'},{'id':'p2','version':'1'}]}")});
        QCOMPARE(state.photos.size(), size_t(2));
        // With two photos the valid positions are 0 and 1: -4 is raised to 0, 1 stays, and 9 is
        // lowered to 1.
        for (const auto& [index, shown] : {std::pair{-4, 0}, std::pair{1, 1}, std::pair{9, 1}}) {
            state.selectedPhotoIndex = index;
            QCOMPARE(state.shownPhotoIndex(), shown);
        }
        state.photos.clear();
        // With no photos the result is 0, not -1, so callers still have to check that the list
        // isn't empty before using it as an index.
        QCOMPARE(state.shownPhotoIndex(), 0);
    }

    // A saved article from the barcode editor: lists rebuilt from it, choices kept, caller told.
    void savedArticleFromTheBarcodeEditor()
    {
        // Declared before the state, whose callback holds a reference to it, so that it outlives
        // the state.
        std::vector<Json> told;
        OrderVariantPickerDialogState state({.api = m_api.get(), .article = article(),
                                             .onArticleUpdated = [&](const Json& a) { told.push_back(a); }});
        state.setSizeCount("L", 2);
        state.setSizeCount("S", 1);
        state.customColorText = "Teal";
        // The saved record has just two fields. They are merged into the article held, which is
        // why the name is still there below.
        state.takeSavedArticle(jsonLiteral("{'sizes':'M,L','variantBarcodes':[{'code':'V-L','size':'L',"
                                           "'color':'Red'}]}"));
        QCOMPARE(state.allSizes, (QStringList{"M", "L"}));
        QCOMPARE(told.size(), size_t(1));
        // The caller gets the merged article, not the partial record that was passed in.
        QCOMPARE(told.front(), state.article);
        QCOMPARE(textAt(state.article, "name"), QString("Linen shirt"));
        QCOMPARE(state.customColorText, QString("Teal"));
        // L keeps its count of 2 and S goes with its size. The new row gives V-L to L in Red, and
        // Teal, still only typed, makes its own line.
        QVERIFY(linesMatch(state.buildSelectedLines(),
                           jsonLiteral("[{'size':'L','color':'Red','barcode':'V-L'},{'size':'L','color':'Teal'}]")));
        // A null record is ignored, so the caller isn't told a second time.
        state.takeSavedArticle(Json());
        QCOMPARE(told.size(), size_t(1));
    }

private:
    // Puts an access record into the api the way the program gets one, through a call to /access.
    // permissions is the text of a JSON object. Call it before building the state, so that the
    // rights are there when the state reads them.
    void signIn(const QByteArray& role, const QByteArray& permissions)
    {
        QByteArray body = "{\"role\":\"" + role + "\",\"permissions\":" + permissions + "}";
        // Turns the single quotes of the tables into JSON quotes. It covers the whole body, so
        // neither the role nor a key or value may contain an apostrophe.
        body.replace('\'', '"');
        // The answer has to be in place before the call is made.
        m_routes->answer("/access", 200, body);
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        // A successful reply is not enough: the api must have kept the record, since the rights
        // are read from there.
        QVERIFY(m_api->access());
    }

    // Declared ahead of the api, so that member destruction, which runs in reverse, also ends the
    // api before its server.
    std::unique_ptr<ScriptedRoutes> m_routes;
    std::unique_ptr<SalesApi> m_api;
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file, where its generated code has to be included by hand.
QTEST_MAIN(TestOrderVariantPicker)
#include "test_order_variant_picker.moc"
