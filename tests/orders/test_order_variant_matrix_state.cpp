// The size by colour matrix's state: the grid built from the article and its lines, cell actions,
// typed sizes and colours, variant codes and the reconciled lines, with untouched lines kept
// exactly, lines without a cell kept, duplicate pairs merged and the form's line cap held.
#include "orders/variant_picker/order_variant_matrix_state.h"
#include "support/json_text.h"
#include "support/order_line_fields.h"

#include <QtTest>

#include <functional>

using Action = std::function<void(OrderVariantMatrixDialogState&)>;

// The data tables carry these types in columns, and addColumn() and QFETCH need them known to Qt's
// meta type system before their first use below.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(std::vector<OrderLineDraft>)

namespace {

// The base article for all rows. Its price of 45000 differs from the 39900 that line() gives, so a
// rate in an answer tells whether the line was kept or newly made.
constexpr auto kShirt = R"({'id':'a-1','name':'Linen shirt','sku':'LS-9','unit':'piece','pricePaise':45000,
    'sizes':'S,M','colors':'Red,Blue','packingQuantity':6,'barcode':'8901'})";

// The changes replace whole values of the base article, after which each null key is removed. So
// {'sizes':null} gives an article with no sizes entry at all, not one whose sizes are null.
Json article(const char* changes = "{}")
{
    Json record = jsonLiteral(kShirt);
    record.update(jsonLiteral(changes));
    // erase() returns the iterator after the removed entry, so the loop steps forward itself only
    // when nothing was removed.
    for (auto it = record.begin(); it != record.end();)
        it = it->is_null() ? record.erase(it) : std::next(it);
    return record;
}

// The count means boxes in pack mode and pieces otherwise: 3 in pack gives 3 boxes and a quantity
// of 18, while 2.5 in unit gives that quantity and 1 box. The rate and the source "custom" both
// differ from what args() offers for new lines.
OrderLineDraft line(const QString& size, const QString& color, const QString& mode, double count,
                    const QString& note = QString())
{
    ProductLineOptions options;
    options.size = size;
    options.color = color;
    options.boxes = mode == QLatin1String("pack") ? qint64(count) : 1;
    options.quantity = mode == QLatin1String("pack") ? count * 6 : count;
    options.ratePaiseOverride = 39900;
    OrderLineDraft made = OrderLineDraft::fromProduct(article(), mode, QStringLiteral("custom"), options);
    made.lineNote = note;
    // The typed form of a saved line, which the grid must not rewrite.
    made.size = size;
    made.color = color;
    return made;
}

// New lines take their mode and rate source from here, while the existing lines bring their own.
// The two may differ on purpose, such as a unit line in a matrix opened for packs.
OrderVariantMatrixArgs args(std::vector<OrderLineDraft> lines, const char* changes = "{}",
                            const QString& mode = QStringLiteral("pack"))
{
    OrderVariantMatrixArgs given;
    given.article = article(changes);
    given.entryMode = mode;
    given.rateSource = QStringLiteral("catalogue");
    given.existingLines = std::move(lines);
    return given;
}

// Lines are compared by position, so the order of the answer is tested too. The sizes are checked
// first, which keeps expected[i] in range, and a difference there prints the lines that did come
// back.
bool linesMatch(const std::vector<OrderLineDraft>& lines, const Json& expected)
{
    if (lines.size() != expected.size()) {
        qWarning("%zu lines, expected %zu", lines.size(), expected.size());
        for (const auto& one : lines) qWarning("  %s", lineFields(one).dump().c_str());
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lineHasFields(lines[i], expected[i])) return false;
    return true;
}

// For rows that open the matrix and apply it with nothing touched, which must not round, recount
// or reprice a line.
Action none()
{
    return [](OrderVariantMatrixDialogState&) {};
}

// The action is stored in the data table and run later against a state that does not exist yet. It
// captures the character pointers, not copies of the text, so it must be given string literals,
// which live as long as the program.
Action tick(const char* size, const char* color, bool on = true)
{
    return [=](OrderVariantMatrixDialogState& s) { s.setTicked(QString::fromUtf8(size), QString::fromUtf8(color), on); };
}

// One call for each press, as the arrow buttons would make, so a cap or a rounding in a single
// step shows up in the total.
Action up(const char* size, const char* color, int times = 1)
{
    return [=](OrderVariantMatrixDialogState& s) {
        for (int i = 0; i < times; ++i) s.stepUp(QString::fromUtf8(size), QString::fromUtf8(color));
    };
}

// Steps down far enough untick the cell, so the number of times decides whether the pair is still
// in the answer: one step from 1 removes it.
Action down(const char* size, const char* color, int times = 1)
{
    return [=](OrderVariantMatrixDialogState& s) {
        for (int i = 0; i < times; ++i) s.stepDown(QString::fromUtf8(size), QString::fromUtf8(color));
    };
}

// Takes the same path as the dialog: the typed text is put in the state first, and the add call
// then reads it from there.
Action addSize(const char* text)
{
    return [=](OrderVariantMatrixDialogState& s) {
        s.sizeText = QString::fromUtf8(text);
        s.addMatrixSize();
    };
}

Action toggleAll()
{
    return [](OrderVariantMatrixDialogState& s) { s.toggleAll(); };
}

// Both actions are copied into the new one and run on the same state, so the second sees what the
// first has done.
Action then(Action first, Action second)
{
    return [=](OrderVariantMatrixDialogState& s) {
        first(s);
        second(s);
    };
}

}  // namespace

// The state is driven directly, with no dialog or window, so a failure here lies in the rules of
// the grid and not in the widgets.
class TestOrderVariantMatrixState : public QObject
{
    Q_OBJECT

private slots:
    void theGridComesFromTheArticleAndItsLines_data()
    {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<std::vector<OrderLineDraft>>("lines");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colors");
        // Keyed as the state keys its cells, with size and colour in lower case around "||". Cells
        // that are not ticked are left out.
        QTest::addColumn<Json>("counts");

        // The article alone sets the sizes and colours; the line only adds its count of 3 boxes to
        // the cell.
        QTest::newRow("one pack line") << Json::object() << std::vector{line("M", "Red", "pack", 3)}
                                       << QStringList{"S", "M"} << QStringList{"Red", "Blue"}
                                       << jsonLiteral("{'m||red':3}");
        // One cell, written as the article writes it.
        QTest::newRow("case and blanks") << Json::object() << std::vector{line(" m ", "red", "unit", 2)}
                                         << QStringList{"S", "M"} << QStringList{"Red", "Blue"}
                                         << jsonLiteral("{'m||red':2}");
        // With neither sizes nor colours the grid still has one cell, under a blank size and a
        // blank colour, so that such an article can be ordered at all.
        QTest::newRow("nothing known") << jsonLiteral("{'sizes':null,'colors':null}") << std::vector<OrderLineDraft>{}
                                       << QStringList{""} << QStringList{""} << Json::object();
        // Three sources meet: XL and 28 to 32 in steps of two from the article, S and Rust from
        // its barcode row, 6XL, 34 and Sky from the lines. Sizes are sorted, letters before
        // numbers, while colours stay in the order they were met.
        QTest::newRow("ranges, rows and lines")
            << jsonLiteral("{'sizes':'XL, 28-32','colors':'Olive',"
                           "'variantBarcodes':[{'size':'S','color':'Rust','code':'V1'}]}")
            << std::vector{line("6XL", "Olive", "unit", 1), line("34", "Sky", "unit", 1)}
            << QStringList{"S", "XL", "6XL", "28", "30", "32", "34"} << QStringList{"Olive", "Rust", "Sky"}
            << jsonLiteral("{'6xl||olive':1,'34||sky':1}");
        // Untouched quantities are shown exactly, not rounded or raised to 1.
        QTest::newRow("part quantities") << Json::object()
                                         << std::vector{line("S", "Red", "unit", 2.5), line("M", "Red", "unit", 0.2)}
                                         << QStringList{"S", "M"} << QStringList{"Red", "Blue"}
                                         << jsonLiteral("{'s||red':2.5,'m||red':0.2}");
    }

    void theGridComesFromTheArticleAndItsLines()
    {
        QFETCH(Json, changes);
        QFETCH(std::vector<OrderLineDraft>, lines);
        QFETCH(QStringList, sizes);
        QFETCH(QStringList, colors);
        QFETCH(Json, counts);
        // The text from dump() is a temporary that lasts until the end of this statement, long
        // enough for args() to read it through the pointer. Keeping the pointer in a variable
        // first would leave it dangling.
        OrderVariantMatrixDialogState state(args(lines, changes.dump().c_str()));
        QCOMPARE(state.sizes, sizes);
        QCOMPARE(state.colors, colors);
        // The loop below looks up only the expected keys, so this comparison is what catches a
        // cell that should not be ticked.
        QCOMPARE(qsizetype(state.quantities.size()), qsizetype(counts.size()));
        // The default of -1 cannot be a real count, so a missing key fails the comparison and is
        // not taken for zero.
        for (const auto& [key, count] : counts.items())
            QCOMPARE(state.quantities.value(QString::fromStdString(key), -1), count.get<double>());
    }

    void applyingReconcilesTheLines_data()
    {
        QTest::addColumn<std::vector<OrderLineDraft>>("lines");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Action>("action");
        QTest::addColumn<Json>("expected");

        // Three boxes of 6 pieces, with its own rate and a note. The rows that reuse it can check
        // that these survive.
        const auto kept = line("M", "Red", "pack", 3, QStringLiteral("Pack in poly"));
        QTest::newRow("untouched pack line") << std::vector{kept} << "pack" << none()
                                             << jsonLiteral("[{'size':'M','color':'Red','boxes':3,'quantity':18,"
                                                            "'ratePaise':39900,'lineNote':'Pack in poly'}]");
        // Rows follow the colours: Red before Blue.
        QTest::newRow("a new pair, pack") << std::vector{kept} << "pack" << tick("S", "Blue")
                                          << jsonLiteral("[{'size':'M','color':'Red','boxes':3},"
                                                         "{'size':'S','color':'Blue','boxes':1,'quantity':6,"
                                                         "'ratePaise':45000,'entryMode':'pack','barcode':'8901'}]");
        // In unit mode a new tick is one piece, not one box: the quantity is 1 where the pack row
        // above has 6.
        QTest::newRow("a new pair, unit") << std::vector<OrderLineDraft>{} << "unit" << tick("S", "Blue")
                                          << jsonLiteral("[{'size':'S','color':'Blue','boxes':1,'quantity':1,"
                                                         "'entryMode':'unit'}]");
        // Two steps on 3 boxes make 5, and the quantity follows as 30. The note stays, because the
        // line is changed in place.
        QTest::newRow("more boxes") << std::vector{kept} << "pack" << up("M", "Red", 2)
                                    << jsonLiteral("[{'boxes':5,'quantity':30,'lineNote':'Pack in poly'}]");
        QTest::newRow("unticked leaves") << std::vector{kept} << "pack" << tick("M", "Red", false)
                                         << Json::array();
        QTest::newRow("down from one unticks") << std::vector{line("M", "Red", "pack", 1)} << "pack"
                                               << down("M", "Red") << Json::array();
        // A part quantity left alone stays exact; the arrows move it by whole steps.
        QTest::newRow("untouched 2.5 stays") << std::vector{line("S", "Red", "unit", 2.5)} << "unit" << none()
                                             << jsonLiteral("[{'quantity':2.5}]");
        QTest::newRow("untouched 0.2 stays") << std::vector{line("S", "Red", "unit", 0.2)} << "unit" << none()
                                             << jsonLiteral("[{'quantity':0.2}]");
        // The step is added to the part quantity without rounding it first: 2.5 becomes 3.5, not 3
        // or 4.
        QTest::newRow("2.5 one up") << std::vector{line("S", "Red", "unit", 2.5)} << "unit" << up("S", "Red")
                                    << jsonLiteral("[{'quantity':3.5}]");
        // Two steps from 2.5 leave 0.5. That is still above zero, so the pair stays ticked and its
        // line stays in the answer.
        QTest::newRow("2.5 two down") << std::vector{line("S", "Red", "unit", 2.5)} << "unit" << down("S", "Red", 2)
                                      << jsonLiteral("[{'quantity':0.5}]");
        // The old count is lost on unticking, so the pair starts again at 1 box and 6 pieces. The
        // line itself is remembered: its rate of 39900 and its note return.
        QTest::newRow("unticked and ticked again keeps the line")
            << std::vector{kept} << "pack" << then(tick("M", "Red", false), tick("M", "Red"))
            << jsonLiteral("[{'boxes':1,'quantity':6,'ratePaise':39900,'lineNote':'Pack in poly'}]");
        // The cell is found by a key that ignores case, but the line's own "m" and "red" must not
        // be rewritten to the article's spelling.
        QTest::newRow("the line keeps its own written form")
            << std::vector{line("m", "red", "unit", 2)} << "unit" << up("M", "Red")
            << jsonLiteral("[{'size':'m','color':'red','quantity':3}]");
        // The answer runs along the sizes within each colour: S and M in Red, then S and M in
        // Blue. The pair that was ticked already keeps its 3 boxes and is not reset to 1.
        QTest::newRow("select all") << std::vector{kept} << "pack" << toggleAll()
                                    << jsonLiteral("[{'size':'S','color':'Red','boxes':1},{'size':'M','boxes':3},"
                                                   "{'size':'S','color':'Blue'},{'size':'M','color':'Blue'}]");
        // The first press fills the grid because it is only partly ticked; the second finds it
        // full and clears it, the line that was there at the start included.
        QTest::newRow("select all twice clears") << std::vector{kept} << "pack" << then(toggleAll(), toggleAll())
                                                 << Json::array();
        // A line without a size has no cell in a grid of sizes: it stays as it was.
        QTest::newRow("no cell, kept") << std::vector{line("", "Red", "unit", 4, QStringLiteral("loose")), kept}
                                       << "pack" << tick("S", "Red")
                                       << jsonLiteral("[{'size':'S','color':'Red'},{'size':'M','boxes':3},"
                                                      "{'size':'','color':'Red','quantity':4,'lineNote':'loose'}]");
        // Duplicate pairs join the first line of the pair.
        QTest::newRow("duplicate unit lines") << std::vector{line("M", "Red", "unit", 2, QStringLiteral("first")),
                                                             line("M", "Red", "unit", 3, QStringLiteral("second"))}
                                              << "unit" << none()
                                              << jsonLiteral("[{'quantity':5,'lineNote':'first'}]");
        // The two lines join as 3 boxes before the step is added, giving 4 boxes and 24 pieces on
        // a single line.
        QTest::newRow("duplicate pack lines") << std::vector{line("M", "Red", "pack", 2), line("M", "Red", "pack", 1)}
                                              << "pack" << up("M", "Red")
                                              << jsonLiteral("[{'boxes':4,'quantity':24}]");
        // Twelve pieces are exactly 2 boxes of 6, so they can join the pack line: 2 and 2 make 4
        // boxes, 24 pieces.
        QTest::newRow("pieces that make whole boxes")
            << std::vector{line("M", "Red", "pack", 2), line("M", "Red", "unit", 12)} << "pack" << none()
            << jsonLiteral("[{'entryMode':'pack','boxes':4,'quantity':24}]");
        // Pieces that do not fill a box stay a line of their own beside the pair's first line.
        QTest::newRow("pieces short of a box")
            << std::vector{line("M", "Red", "pack", 2), line("M", "Red", "unit", 5)} << "pack" << up("M", "Red")
            << jsonLiteral("[{'entryMode':'pack','boxes':3},{'entryMode':'unit','quantity':5}]");
        // The 5 loose pieces have a line of their own, yet they belong to the same pair, so they
        // must go with it. Otherwise an unticked pair would still be ordered.
        QTest::newRow("unticking takes every line of the pair")
            << std::vector{line("M", "Red", "pack", 2), line("M", "Red", "unit", 5)} << "pack" << tick("M", "Red", false)
            << Json::array();
        // The grid starts as a single blank cell holding 2 pieces. Adding M and ticking it must
        // not move that line to the new size or drop it: it comes back with its quantity, after
        // the new line.
        QTest::newRow("a size added to a standard grid")
            << std::vector{line("", "", "unit", 2)} << "unit" << then(addSize("M"), tick("M", ""))
            << jsonLiteral("[{'size':'M','quantity':1},{'size':'','quantity':2}]");
    }

    void applyingReconcilesTheLines()
    {
        QFETCH(std::vector<OrderLineDraft>, lines);
        QFETCH(QString, mode);
        QFETCH(Action, action);
        QFETCH(Json, expected);
        // This one row needs an article without sizes and colours. It is picked out by its tag, so
        // the text here and the row's name must be changed together, or the row would run on the
        // ordinary shirt.
        const bool standard = QByteArray(QTest::currentDataTag()) == "a size added to a standard grid";
        OrderVariantMatrixDialogState state(args(lines, standard ? "{'sizes':null,'colors':null}" : "{}", mode));
        action(state);
        const auto answer = state.buildReconciledLines();
        QVERIFY(linesMatch(answer, expected));
        // A line that comes back is the same line: its id stays.
        for (const OrderLineDraft& given : lines)
            for (const OrderLineDraft& back : answer)
                if (back.lineId == given.lineId) QCOMPARE(back.rateSource, given.rateSource);
        // The size is worked out apart from the lines themselves and decides whether the form has
        // room, so it has to agree with what is really built, in each row.
        QCOMPARE(state.answerSize(), int(answer.size()));
    }

    // Another cell is stepped, so the lines are truly reconciled and not just handed back. The
    // first line must still match in every field that lineFields() gives, including ones the grid
    // has no control for.
    void untouchedLinesComeBackWhole()
    {
        // 2.125 is held exactly in binary, so a difference in the answer would come from the
        // matrix and not from the number itself.
        OrderLineDraft given = line("M", "Red", "unit", 2.125, QStringLiteral("note"));
        given.rateOverridden = true;
        given.tallyStock = 7;
        OrderVariantMatrixDialogState state(args({given, line("S", "Blue", "pack", 2)}, "{}", QStringLiteral("unit")));
        state.stepUp(QStringLiteral("S"), QStringLiteral("Blue"));
        const auto answer = state.buildReconciledLines();
        QCOMPARE(answer.size(), std::size_t(2));
        QCOMPARE(lineFields(answer[0]), lineFields(given));
        QCOMPARE(answer[0].lineId, given.lineId);
        // The step moves this line by a box, from 2 to 3, although the matrix was opened for
        // units: the line keeps its own mode.
        QCOMPARE(answer[1].boxes, qint64(3));
    }

    void typedSizesAndColours_data()
    {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("colorText");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("colors");
        // What remains in the two fields afterwards: empty when the text was taken, unchanged when
        // there was nothing in it to add.
        QTest::addColumn<QString>("sizeLeft");
        QTest::addColumn<QString>("colorLeft");

        // Typed sizes are put after the ones already shown and are not sorted in among them, so
        // the cells the user has seen do not move.
        QTest::newRow("a range among sizes") << Json::object() << "26 TO 30" << "" << QStringList{"S", "M", "26", "28", "30"}
                                             << QStringList{"Red", "Blue"} << "" << "";
        // Only the line's own size and colour: the typed ones join them.
        QTest::newRow("beside a line's own") << jsonLiteral("{'sizes':null,'colors':null}") << "26 TO 30" << "Olive"
                                             << QStringList{"M", "26", "28", "30"} << QStringList{"Red", "Olive"} << ""
                                             << "";
        // The colour matches one in the grid apart from its case. The list stays the same, but the
        // field is emptied.
        QTest::newRow("a colour already there") << Json::object() << "" << "red" << QStringList{"S", "M"}
                                                << QStringList{"Red", "Blue"} << "" << "";
        // Each name in the text is judged alone: "m" and "blue" are in the grid and are skipped,
        // 6XL, Olive and Rust are added in the order typed.
        QTest::newRow("new colours go last") << Json::object() << "m, 6XL" << "Olive, blue, Rust"
                                             << QStringList{"S", "M", "6XL"} << QStringList{"Red", "Blue", "Olive", "Rust"}
                                             << "" << "";
        // Nothing is left once separators and blanks are taken away, so the text stays just as it
        // was typed, blanks included.
        QTest::newRow("nothing to add keeps the text") << Json::object() << " , " << " ; " << QStringList{"S", "M"}
                                                       << QStringList{"Red", "Blue"} << " , " << " ; ";
    }

    // Both add calls run in every row, also when one of the texts is empty, which checks that an
    // empty field changes nothing. QTEST compares with the column of the given name in the current
    // row.
    void typedSizesAndColours()
    {
        QFETCH(Json, changes);
        QFETCH(QString, sizeText);
        QFETCH(QString, colorText);
        OrderVariantMatrixDialogState state(args({line("M", "Red", "pack", 3)}, changes.dump().c_str()));
        state.sizeText = sizeText;
        state.colorText = colorText;
        state.addMatrixSize();
        state.addMatrixColor();
        QTEST(state.sizes, "sizes");
        QTEST(state.colors, "colors");
        QTEST(state.sizeText, "sizeLeft");
        QTEST(state.colorText, "colorLeft");
        // Counts already held stay.
        QCOMPARE(state.quantities.value(QStringLiteral("m||red")), 3.0);
    }

    void codesOfNewPairs_data()
    {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");

        // Three rows for one pair, with size and colour written differently in the first. They
        // count as the same pair only if case and outer blanks are ignored.
        const char* rows = "{'variantBarcodes':[{'size':'m','color':' RED ','code':'P-1','packMode':'Piece'},"
                           "{'size':'M','color':'Red','code':' B-1 '},{'size':'M','color':'Red','code':'S-1','packMode':'set'}]}";
        // The row chosen is the second, the one without a pack mode, so this is not just the first
        // match. The blanks around its code are trimmed.
        QTest::newRow("box row for pack") << jsonLiteral(rows) << "pack" << "B-1";
        QTest::newRow("piece row for unit") << jsonLiteral(rows) << "unit" << "P-1";
        // Neither row is for pieces, so the mode cannot decide and the first row of the pair gives
        // its code.
        QTest::newRow("first row of the pair")
            << jsonLiteral("{'variantBarcodes':[{'size':'M','color':'Red','code':'S-1','packMode':'set'},"
                           "{'size':'M','color':'Red','code':'S-2','packMode':'set'}]}")
            << "unit" << "S-1";
        // The only row is for S, and a code must not be borrowed from another size. The article's
        // own barcode is used for M.
        QTest::newRow("article barcode") << jsonLiteral("{'variantBarcodes':[{'size':'S','color':'Red','code':'X'}]}")
                                         << "pack" << "8901";
        // With no barcode on the article its tally barcode is next, trimmed in the same way.
        QTest::newRow("tally barcode") << jsonLiteral("{'barcode':null,'tallyBarcode':' T-9 '}") << "pack" << "T-9";
        // The article code comes after both barcodes; the row below takes that away too and leaves
        // an empty string.
        QTest::newRow("code") << jsonLiteral("{'barcode':null}") << "pack" << "LS-9";
        QTest::newRow("nothing") << jsonLiteral("{'barcode':null,'sku':null}") << "pack" << "";
    }

    // No lines are given, so ticking the pair makes a new one. The code is checked twice: as the
    // lookup answers it, and as it ends up on the line.
    void codesOfNewPairs()
    {
        QFETCH(Json, changes);
        QFETCH(QString, mode);
        QFETCH(QString, code);
        OrderVariantMatrixDialogState state(args({}, changes.dump().c_str(), mode));
        QCOMPARE(state.barcodeForPair(QStringLiteral("M"), QStringLiteral("Red")), code);
        state.setTicked(QStringLiteral("M"), QStringLiteral("Red"), true);
        const auto answer = state.buildReconciledLines();
        QCOMPARE(answer.size(), std::size_t(1));
        // An empty variant code leaves the line's own code.
        if (!code.isEmpty()) QCOMPARE(answer[0].barcode, code);
    }

    // From one ticked pair, select all makes 4. One step down on S in Red, which stands at 1,
    // unticks it, leaving 3 pairs and a button that offers to select all again.
    void countsAndLabels()
    {
        OrderVariantMatrixDialogState state(args({line("M", "Red", "pack", 1)}));
        QCOMPARE(state.cellKey(QStringLiteral(" M "), QStringLiteral("Red ")), QStringLiteral("m||red"));
        // A missing size leaves its part of the key empty but keeps the separator, so a line with
        // only a colour cannot share a key with one that has only a size.
        QCOMPARE(state.cellKey(QString(), QStringLiteral("Red")), QStringLiteral("||red"));
        QCOMPARE(state.selectedText(), QStringLiteral("1 pair selected"));
        QCOMPARE(state.selectAllLabel(), QStringLiteral("Select all"));
        state.toggleAll();
        QCOMPARE(state.selectedText(), QStringLiteral("4 pairs selected"));
        QCOMPARE(state.selectAllLabel(), QStringLiteral("Unselect all"));
        state.stepDown(QStringLiteral("S"), QStringLiteral("Red"));
        QCOMPARE(state.selectAllLabel(), QStringLiteral("Select all"));
        QCOMPARE(state.selectedText(), QStringLiteral("3 pairs selected"));
        QCOMPARE(state.title(), QStringLiteral("Edit Size / Colour Matrix · LS-9"));
        QCOMPARE(state.captionText(), QStringLiteral("Tick any exact Size × Colour pair and tap + / - to adjust boxes. "
                                                     "Untouched items keep their existing rates and notes."));
        QCOMPARE(OrderVariantMatrixDialogState::captionFor(QStringLiteral("unit")).contains(QStringLiteral(" qty.")), true);
        QCOMPARE(OrderVariantMatrixDialogState::sizeHeading(QString()), QStringLiteral("Standard"));
        QCOMPARE(OrderVariantMatrixDialogState::colorHeading(QString()), QStringLiteral("Assorted"));
        // Without an article code the title ends after its fixed words, with no dangling separator
        // dot.
        OrderVariantMatrixDialogState bare(args({}, "{'sku':null}"));
        QCOMPARE(bare.title(), QStringLiteral("Edit Size / Colour Matrix"));
    }

    // The arrows go as far as the service takes one line: a million boxes or pieces.
    void theArrowsStopAtTheLargestCount()
    {
        OrderLineDraft big = line("M", "Red", "pack", 1);
        // Set directly on the line, leaving its quantity at that of one box. The cell's count must
        // therefore come from the boxes: 999,998 and two steps reach the limit of 1,000,000
        // exactly.
        big.boxes = 999'998;
        OrderVariantMatrixDialogState state(args({big}));
        QVERIFY(state.canStepUp(QStringLiteral("M"), QStringLiteral("Red")));
        state.stepUp(QStringLiteral("M"), QStringLiteral("Red"));
        state.stepUp(QStringLiteral("M"), QStringLiteral("Red"));
        QVERIFY(!state.canStepUp(QStringLiteral("M"), QStringLiteral("Red")));
        QCOMPARE(state.quantities.value(QStringLiteral("m||red")), 1'000'000.0);
        QCOMPARE(state.buildReconciledLines().at(0).boxes, qint64(1'000'000));
        // Unticked cells have no arrows to press.
        QVERIFY(!state.canStepUp(QStringLiteral("S"), QStringLiteral("Red")));
    }

    // The second line has no size and so no cell, but it still takes up room on the form. With
    // room for 3 lines, only two cells can be ticked beside it.
    void theFormsLineCapHolds()
    {
        OrderVariantMatrixArgs given = args({line("M", "Red", "pack", 1), line("", "Red", "unit", 1)});
        given.lineRoom = 3;
        OrderVariantMatrixDialogState state(given);
        QCOMPARE(state.answerSize(), 2);
        QVERIFY(state.canApply());
        QCOMPARE(state.outsideGridText(), std::optional<QString>(QStringLiteral("1 line outside the grid stays as it is.")));
        state.toggleAll();
        // Four cells and the line outside the grid make 5, which is 2 over the room of 3. The text
        // asks for 2 pairs to be unticked, since pairs are what the user can change here.
        QCOMPARE(state.answerSize(), 5);
        QCOMPARE(state.linesOverRoom(), 2);
        QVERIFY(!state.canApply());
        QCOMPARE(state.roomText(),
                 std::optional<QString>(QStringLiteral(
                     "An order form holds at most 300 lines, 3 of them for this article: untick 2 pairs to apply.")));
        // Two ways of giving up a pair, both of which must free room: unticking it, and stepping
        // it down from 1. Two cells and the outside line then make 3, just within the cap.
        state.setTicked(QStringLiteral("S"), QStringLiteral("Blue"), false);
        state.stepDown(QStringLiteral("M"), QStringLiteral("Blue"));
        QVERIFY(state.canApply());
        QCOMPARE(state.roomText(), std::optional<QString>());
        QCOMPARE(int(state.buildReconciledLines().size()), 3);
    }
};

// Only a core application is created, so these tests run without a display. A widget added to this
// code would need the main macro of the dialog's test instead.
QTEST_GUILESS_MAIN(TestOrderVariantMatrixState)
#include "test_order_variant_matrix_state.moc"
