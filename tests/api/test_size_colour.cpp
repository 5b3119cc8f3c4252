/*
 * Checks how size labels are ordered, how variant text is cut into tokens, and how an article's
 * packing number is chosen. Each _data slot fills a table, and Qt Test runs the slot of the same
 * name once per row, which fetches its columns by name. The rows share no state, so a new case is
 * just a new row. Ordering is tested twice, as a sorted list and pair by pair in both directions,
 * and token splitting is tested on plain text as well as on stored JSON values.
 */
#include "api/size_colour.h"
#include "support/json_text.h"

#include <QtTest>

#include <algorithm>

// The packing table has a Json column, and Qt Test stores column values by their metatype.
Q_DECLARE_METATYPE(Json)

namespace {

QStringList sortedSizes(QStringList sizes)
{
    // The comparison is three-way, so only a negative result means "before"; accepting 0 as well
    // would break the strict ordering std::stable_sort requires. Labels that compare equal keep
    // their input order.
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const QString& a, const QString& b) { return compareSizeLabels(a, b) < 0; });
    return sizes;
}

// Only the sign of a comparison is checked, so compareSizeLabels is free to return any positive or
// negative number.
int signOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

} // namespace

class TestSizeColour : public QObject
{
    Q_OBJECT

private slots:
    void sizeOrder_data()
    {
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("garment sizes by rank") << QStringList{"S", "XL", "3XL", "FREE", "M", "2XS"}
                                               << QStringList{"FREE", "2XS", "S", "M", "XL", "3XL"};
        QTest::newRow("ranked, then numbers, then words") << QStringList{"32", "S", "28", "Kids", "30.5"}
                                                          << QStringList{"S", "28", "30.5", "32", "Kids"};
        // By value 1e1 is 10 and lands between 9 and 100; as text, 100 would come before 9.
        QTest::newRow("numbers by value, not by text") << QStringList{"100", "9", "-2", "1e1", "+3"}
                                                       << QStringList{"-2", "+3", "9", "1e1", "100"};
        // 10A and 9B are not numbers, so they compare character by character and '1' is below '9'.
        // Lower-case red is compared as RED, which puts it after BLUE.
        QTest::newRow("other labels by upper-case code order") << QStringList{"red", "BLUE", "9B", "10A"}
                                                               << QStringList{"10A", "9B", "BLUE", "red"};
        QTest::newRow("seven sizes up") << QStringList{"7XL", "6XL", "5XL", "4XL", "XXXL", "XXL", "XS", "L"}
                                        << QStringList{"XS", "L", "XXL", "XXXL", "4XL", "5XL", "6XL", "7XL"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void sizeOrder()
    {
        QFETCH(QStringList, sizes);
        QFETCH(QStringList, expected);
        QCOMPARE(sortedSizes(sizes), expected);
    }

    void sizeComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");

        QTest::newRow("trimmed and upper-cased") << " xl " << "XL" << 0;
        QTest::newRow("FS is FREE") << "FS" << "free" << 0;
        QTest::newRow("2XL is XXL") << "2XL" << "XXL" << 0;
        QTest::newRow("3XL is XXXL") << "xxxl" << "3xl" << 0;
        QTest::newRow("30 is 30.0") << "30" << "30.0" << 0;
        QTest::newRow("known size before a number") << "7XL" << "1" << -1;
        QTest::newRow("number before a word") << "99" << "A" << -1;
        // 5. does not count as a number, so it joins the words and comes after 6.
        QTest::newRow("a point without decimals is a word") << "5." << "6" << 1;
        QTest::newRow("words by code") << "BLUE" << "RED" << -1;
        QTest::newRow("a word and its longer form") << "NAVY" << "NAVY BLUE" << -1;
        QTest::newRow("same word") << "navy" << "NAVY" << 0;
        // 1e999 is beyond the range of a double, yet it must stay in the number group, ahead of
        // the words.
        QTest::newRow("an exponent too large is still a number") << "1e999" << "Kids" << -1;
    }

    void sizeComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(signOf(compareSizeLabels(a, b)), expected);
        // Swapping the arguments must flip the sign and leave 0 as 0, or a sort could depend on
        // which pair it happens to compare.
        QCOMPARE(signOf(compareSizeLabels(b, a)), -expected);
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expandRanges");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("every separator") << "S, M / L;XL|XXL\n3XL" << true
                                         << QStringList{"S", "M", "L", "XL", "XXL", "3XL"};
        QTest::newRow("runs of separators") << ",,S;;/ M,|" << true << QStringList{"S", "M"};
        // Duplicates are found without regard to case and the first spelling stays, so m is kept
        // and the later M is dropped.
        QTest::newRow("first written form wins") << "S, m, M, L" << true << QStringList{"S", "m", "L"};
        QTest::newRow("a range value repeated") << "28-32, 30" << true << QStringList{"28", "30", "32"};
        QTest::newRow("hyphens and blanks do not split") << "Navy Blue / Red-Black" << false
                                                         << QStringList{"Navy Blue", "Red-Black"};
        QTest::newRow("a carriage return does not split") << "S\r\nM" << true << QStringList{"S", "M"};
        QTest::newRow("blanks only") << "   " << true << QStringList{};
        QTest::newRow("separators only") << " , / ; | " << true << QStringList{};
        // The span is 36 - 28 = 8, which is even, so the values go up by two.
        QTest::newRow("even span steps by two") << "28-36" << true << QStringList{"28", "30", "32", "34", "36"};
        // A span of 2 is even as well but steps by one; 28-32, with a span of 4, already steps by
        // two.
        QTest::newRow("short span steps by one") << "36-38" << true << QStringList{"36", "37", "38"};
        QTest::newRow("odd span steps by one") << "2-5" << true << QStringList{"2", "3", "4", "5"};
        QTest::newRow("the word to") << "28 TO 32" << true << QStringList{"28", "30", "32"};
        QTest::newRow("to in any case, blanks around") << "1  to  3" << true << QStringList{"1", "2", "3"};
        QTest::newRow("leading zeros dropped") << "001-003" << true << QStringList{"1", "2", "3"};
        QTest::newRow("a one-value range") << "7-7" << true << QStringList{"7"};
        // A span of 24 still expands, in twos, to 13 values. The row 1-26 below spans 25 and stays
        // as written.
        QTest::newRow("widest range") << "1-25" << true
                                      << QStringList{"1", "3", "5", "7", "9", "11", "13", "15", "17", "19",
                                                     "21", "23", "25"};
        QTest::newRow("too wide stays one token") << "1-26" << true << QStringList{"1-26"};
        QTest::newRow("backwards stays one token") << "5-3" << true << QStringList{"5-3"};
        QTest::newRow("four digits stay one token") << "1000-1002" << true << QStringList{"1000-1002"};
        QTest::newRow("ranges kept whole for colours") << "28-32, 30" << false << QStringList{"28-32", "30"};
    }

    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(bool, expandRanges);
        QFETCH(QStringList, expected);
        QCOMPARE(splitVariantTokens(text, {.expandRanges = expandRanges}), expected);
    }

    void storedListsSplitLikeText()
    {
        // An element that holds a comma is split further, and the final s is dropped as a
        // duplicate of S. The outer parentheses stop the macro from taking the commas inside the
        // braces as argument separators.
        QCOMPARE(splitVariantTokens(variantListText(jsonLiteral("['S', 'M, L', 's']"))),
                 (QStringList{"S", "M", "L"}));
        QCOMPARE(splitVariantTokens(variantListText(Json("28-30"))), (QStringList{"28", "29", "30"}));
        QCOMPARE(splitVariantTokens(variantListText(Json())), QStringList{});
    }

    void packing_data()
    {
        QTest::addColumn<Json>("article");
        QTest::addColumn<double>("expected");

        // Zero is not a usable packing, so the search moves on to setOf.
        QTest::newRow("first usable of the three") << jsonLiteral("{'packingQuantity': 0, 'setOf': 6}") << 6.0;
        QTest::newRow("default per box first") << jsonLiteral("{'defaultPiecesPerBox': 10, 'packingQuantity': 12}")
                                               << 10.0;
        QTest::newRow("decimal packing") << jsonLiteral("{'packingQuantity': 12.5}") << 12.5;
        QTest::newRow("text numbers, trimmed") << jsonLiteral("{'packingQuantity': ' 24 '}") << 24.0;
        // The whole text has to be a number; the leading 12 is not picked out of it.
        QTest::newRow("a word after the number is skipped") << jsonLiteral("{'packingQuantity': '12 pcs', 'setOf': 3}")
                                                            << 3.0;
        // Neither 12.5 nor 125 is read from this text, and with no other field left the result
        // falls back to 1.
        QTest::newRow("a decimal comma is skipped") << jsonLiteral("{'packingQuantity': '12,5'}") << 1.0;
        QTest::newRow("negative and null skipped") << jsonLiteral("{'defaultPiecesPerBox': null, 'packingQuantity': -4}")
                                                   << 1.0;
        QTest::newRow("an endless exponent is skipped") << jsonLiteral("{'packingQuantity': '1e999', 'setOf': 2}")
                                                        << 2.0;
        QTest::newRow("nothing usable") << jsonLiteral("{'packingQuantity': true, 'setOf': ''}") << 1.0;
        QTest::newRow("not a record") << Json() << 1.0;
    }

    void packing()
    {
        QFETCH(Json, article);
        QFETCH(double, expected);
        QCOMPARE(parsePackingNumber(article), expected);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSizeColour)
#include "test_size_colour.moc"
