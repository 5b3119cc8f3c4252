/*
 * Checks how an order line is built from a catalogue article, what it costs in paise, and how its
 * identity, stock flag and quantities come out. Most tests are table driven: a slot whose name
 * ends in _data fills rows, and Qt Test runs the slot of the same name once per row. Articles come
 * from articleWith, hand-made lines from unitLine and packLine. Money goes through moneyOf, which
 * turns a thrown refusal into text, so the same call serves the tests of amounts and those of
 * overflow. The tests share constants only and do not depend on their order.
 */
#include "api/api_exception.h"
#include "api/values.h"
#include "orders/composer/order_line.h"
#include "api/order_quantity.h"
#include "support/json_text.h"
#include "support/order_line_fields.h"

#include <QtTest>

#include <limits>
#include <optional>
#include <variant>
#include <QSet>

// QTest::addColumn and QFETCH carry values through QVariant, so these types must be known to the
// metatype system. The macro has to stand at global scope, ahead of the tests that use the types.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(OrderLineDraft)
Q_DECLARE_METATYPE(ProductLineOptions)

namespace {

// 9223372036854775807 paise, the highest amount a qint64 holds; the limit rows sit exactly on it
// or just past it.
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
// Compared word for word with the refusals, so a change of the message in the order code must be
// made here too.
const QString kTooLarge = QStringLiteral("This amount is too large to work out.");

// A direct-quantity line at a rate, the way the composer's tables describe one.
OrderLineDraft unitLine(double quantity, qint64 rate, const char* unit = "piece", const char* basis = "piece",
                        qint64 taxBps = 0)
{
    // Designated initialisers must follow the order in which OrderLineDraft declares its members;
    // a reordering there stops this from compiling.
    return OrderLineDraft{.entryMode = "unit", .quantity = quantity, .unit = unit, .ratePaise = rate,
                          .rateBasis = basis, .expectedTaxBps = taxBps};
}

// A line counted in boxes. Its billable amount has to come from boxes and perBox, as in 3 boxes of
// 12 giving 36 pieces.
OrderLineDraft packLine(qint64 boxes, double perBox, qint64 rate, const char* unit, const char* basis)
{
    // The quantity of 999 matches no row's boxes times perBox, so a calculation that read it in
    // pack mode would show up as a wrong amount.
    return OrderLineDraft{.entryMode = "pack", .boxes = boxes, .piecesPerBox = perBox, .quantity = 999,
                          .unit = unit, .ratePaise = rate, .rateBasis = basis};
}

// The order of the members matters: moneyOf and the rows of lineMoney_data fill them by position.
struct Money
{
    qint64 gross = 0, discount = 0, tax = 0, total = 0;
};

// The line's money, or the refusal text when an amount does not fit.
std::variant<Money, QString> moneyOf(const OrderLineDraft& line, qint64 discountBps)
{
    // Only ApiException becomes text. Another exception type passes through and fails the running
    // test.
    try {
        // Braced initialisers are evaluated left to right, so the first amount that does not fit
        // ends the work and the others are not reported.
        return Money{line.grossPaise(), line.discountPaise(discountBps), line.taxPaise(discountBps),
                     line.totalPaise(discountBps)};
    } catch (const ApiException& refusal) {
        return refusal.message();
    }
}

// The base article for the rows. Its minimum of 6 differs from its packing of 12, so a mix-up of
// the two shows, and the blanks around the barcode test trimming.
const Json kArticle = jsonLiteral(R"({'id': 'a7', 'name': 'Kurta Utsav', 'sku': 'KU12', 'category': 'Kurtas',
    'unit': 'piece', 'pricePaise': 45000, 'taxBps': 500, 'minQty': 6, 'packingQuantity': 12,
    'barcode': ' 8901 ', 'tallyBarcode': 'T-1', 'availabilityPolicy': 'stock_only',
    'tallyBalance': 40, 'reservedQty': 12, 'netAvailableQty': 28, 'photoVersion': 'v3'})");

// Gives the base article with some keys replaced. A null in the changes removes the key, so
// {'minQty': null} yields an article without minQty, not one holding a null.
Json articleWith(const char* changes)
{
    // A copy, so that the rows cannot affect each other through kArticle.
    Json article = kArticle;
    article.update(jsonLiteral(changes));
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns and steps
    // forward itself only when it keeps the entry.
    for (auto it = article.begin(); it != article.end();)
        it = it->is_null() ? article.erase(it) : std::next(it);
    return article;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test must be a private slot, and its
// table must bear the same name plus _data.
class TestOrderLine : public QObject
{
    Q_OBJECT

private slots:
    void fromProduct_data()
    {
        QTest::addColumn<Json>("article");
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<ProductLineOptions>("options");
        QTest::addColumn<Json>("expected");

        // Spells out the whole line; later rows name just the fields they are about. Quantity 6 is
        // the minimum, while piecesPerBox 12 is the packing.
        QTest::newRow("catalogue line") << kArticle << "unit" << ProductLineOptions{}
            << jsonLiteral(R"({'productId': 'a7', 'name': 'Kurta Utsav', 'sku': 'KU12', 'category': 'Kurtas',
                'barcode': '8901', 'size': '', 'color': '', 'entryMode': 'unit', 'boxes': 1, 'piecesPerBox': 12,
                'quantity': 6, 'unit': 'piece', 'rateBasis': 'piece', 'ratePaise': 45000, 'catalogRatePaise': 45000,
                'rateSource': 'catalogue', 'rateOverridden': false, 'rateHidden': false, 'expectedTaxBps': 500,
                'lineNote': '', 'availabilityPolicy': 'stock_only', 'tallyStock': 40, 'reservedQty': 12,
                'netAvailableQty': 28,
                'photos': [{'id': 'primary', 'version': 'v3', 'label': 'Primary', 'primary': true, 'position': 0}]})");
        // 3 boxes times 12 gives 36, and the minimum of 6 plays no part. Size and colour lose
        // their outer blanks but keep their case.
        QTest::newRow("pack line counts boxes of the packing") << kArticle << "pack"
            << ProductLineOptions{.boxes = 3, .size = " XL ", .color = "Navy "}
            << jsonLiteral("{'boxes': 3, 'piecesPerBox': 12, 'quantity': 36, 'size': 'XL', 'color': 'Navy'}");
        // Without a price the line still carries a rate of 100, and rateHidden marks it as not
        // real. lineMoney checks that such a rate adds nothing to the amounts.
        QTest::newRow("no price: placeholder, hidden") << articleWith("{'pricePaise': null}") << "unit"
            << ProductLineOptions{}
            << jsonLiteral("{'ratePaise': 100, 'catalogRatePaise': 100, 'rateHidden': true, 'rateOverridden': false}");
        // An override counts as one only when it differs from the price.
        QTest::newRow("override equal to the price") << kArticle << "unit"
            << ProductLineOptions{.ratePaiseOverride = 45000}
            << jsonLiteral("{'ratePaise': 45000, 'rateOverridden': false, 'rateHidden': false}");
        QTest::newRow("override of the price") << kArticle << "unit" << ProductLineOptions{.ratePaiseOverride = 50000}
            << jsonLiteral("{'ratePaise': 50000, 'catalogRatePaise': 45000, 'rateOverridden': true}");
        // With no price to compare against, the override also becomes the catalogue rate. The line
        // is therefore neither overridden nor hidden.
        QTest::newRow("override without a price") << articleWith("{'pricePaise': null}") << "unit"
            << ProductLineOptions{.ratePaiseOverride = 30000}
            << jsonLiteral("{'ratePaise': 30000, 'catalogRatePaise': 30000, 'rateOverridden': false, 'rateHidden': false}");
        // Fractions are cut off, not rounded: 12345.9 would otherwise give 12346 and 1200.7 would
        // give 1201.
        QTest::newRow("a real price is truncated") << articleWith("{'pricePaise': 12345.9, 'taxBps': 1200.7}") << "unit"
            << ProductLineOptions{} << jsonLiteral("{'ratePaise': 12345, 'expectedTaxBps': 1200}");
        QTest::newRow("boxes below one") << kArticle << "pack" << ProductLineOptions{.boxes = -4}
            << jsonLiteral("{'boxes': 1, 'quantity': 12}");
        QTest::newRow("minimum 0 gives 1") << articleWith("{'minQty': 0}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'quantity': 1}");
        QTest::newRow("minimum 2.7 gives 2") << articleWith("{'minQty': 2.7}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'quantity': 2}");
        QTest::newRow("no minimum gives 1") << articleWith("{'minQty': null}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'quantity': 1}");
        // Wins over boxes times pieces even on a pack line, and is not rounded to three decimals
        // at this stage.
        QTest::newRow("a given quantity is kept as it is") << kArticle << "pack"
            << ProductLineOptions{.quantity = 2.34567} << jsonLiteral("{'quantity': 2.34567}");
        QTest::newRow("pieces per box override") << kArticle << "pack"
            << ProductLineOptions{.boxes = 2, .piecesPerBoxOverride = 2.5}
            << jsonLiteral("{'piecesPerBox': 2.5, 'quantity': 5}");
        // Zero pieces per box would make a box worth nothing, so it counts as no override and the
        // packing of 12 stands.
        QTest::newRow("an override of 0 reads the packing") << kArticle << "pack"
            << ProductLineOptions{.piecesPerBoxOverride = 0} << jsonLiteral("{'piecesPerBox': 12}");
        // Units match by exact spelling, case included. One that does not match falls back to
        // piece, for the rate basis as well.
        QTest::newRow("capital unit is not a unit") << articleWith("{'unit': 'Dozen'}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'unit': 'piece', 'rateBasis': 'piece'}");
        QTest::newRow("plural unit is not a unit") << articleWith("{'unit': 'meters'}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'unit': 'piece'}");
        QTest::newRow("listed unit") << articleWith("{'unit': 'dozen'}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'unit': 'dozen', 'rateBasis': 'dozen'}");
        // An empty barcode that is present stops the search. Only a missing one moves on to
        // tallyBarcode and then to the sku, as the next two rows show.
        QTest::newRow("an empty barcode is kept empty") << articleWith("{'barcode': ''}") << "unit"
            << ProductLineOptions{} << jsonLiteral("{'barcode': ''}");
        QTest::newRow("Tally barcode next") << articleWith("{'barcode': null}") << "unit" << ProductLineOptions{}
            << jsonLiteral("{'barcode': 'T-1'}");
        QTest::newRow("the code last") << articleWith("{'barcode': null, 'tallyBarcode': null}") << "unit"
            << ProductLineOptions{} << jsonLiteral("{'barcode': 'KU12'}");
        QTest::newRow("a barcode override, trimmed") << kArticle << "unit"
            << ProductLineOptions{.barcodeOverride = QStringLiteral(" KU12-XL ")} << jsonLiteral("{'barcode': 'KU12-XL'}");
        // Blank after trimming means no override, unlike the article's own empty barcode, which is
        // kept.
        QTest::newRow("a blank override changes nothing") << kArticle << "unit"
            << ProductLineOptions{.barcodeOverride = QStringLiteral("  ")} << jsonLiteral("{'barcode': '8901'}");
        // The least an article can hold. A numeric id becomes text, missing stock stays null
        // rather than 0, which would read as out of stock, and the policy falls back to
        // can_produce.
        QTest::newRow("without order stock fields") << jsonLiteral("{'id': 9}") << "unit" << ProductLineOptions{}
            << jsonLiteral(R"({'productId': '9', 'name': '', 'sku': '', 'category': '', 'barcode': '',
                'tallyStock': null, 'reservedQty': null, 'netAvailableQty': null, 'photos': [],
                'availabilityPolicy': 'can_produce', 'expectedTaxBps': 0, 'piecesPerBox': 1})");
    }

    void fromProduct()
    {
        QFETCH(Json, article);
        QFETCH(QString, entryMode);
        QFETCH(ProductLineOptions, options);
        QFETCH(Json, expected);
        const OrderLineDraft line = OrderLineDraft::fromProduct(article, entryMode, QStringLiteral("catalogue"), options);
        QVERIFY(lineHasFields(line, expected));
    }

    // Line ids must differ even for the same article, and also for a draft written out by hand. A
    // repeated id would shrink the set below 3.
    void everyConstructionHasItsOwnLineId()
    {
        const auto first = OrderLineDraft::fromProduct(kArticle, "unit", "catalogue");
        const auto second = OrderLineDraft::fromProduct(kArticle, "unit", "catalogue");
        const OrderLineDraft made{.productId = "a7"};
        QVERIFY(!first.lineId.isEmpty());
        QCOMPARE(QSet<QString>({first.lineId, second.lineId, made.lineId}).size(), 3);
    }

    // Text is not read as a number, and 1e30 lies beyond 64 bits. Both throw, whereas a mere
    // fraction is truncated.
    void articleNumbersThatAreNotNumbersAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 (void)OrderLineDraft::fromProduct(articleWith("{'pricePaise': '450'}"), "unit", "catalogue"));
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 (void)OrderLineDraft::fromProduct(articleWith("{'pricePaise': 1e30}"), "unit", "catalogue"));
    }

    void lineMoney_data()
    {
        QTest::addColumn<OrderLineDraft>("line");
        QTest::addColumn<qint64>("discountBps");
        QTest::addColumn<double>("billable");
        QTest::addColumn<qint64>("gross");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<qint64>("tax");
        QTest::addColumn<qint64>("total");

        // Spreads the Money over four columns. The order here must match the addColumn calls
        // above.
        const auto row = [](const char* name, OrderLineDraft line, qint64 d, double billable, Money money) {
            QTest::newRow(name) << line << d << billable << money.gross << money.discount << money.tax << money.total;
        };
        // 30 pieces are 2.5 dozen, and 2.5 x 12345 = 30862.5 rounds to 30863. The 12.5% discount
        // is 3857.875, so 3858. Tax is 5% of the remaining 27005, 1350.25, so 1350. The total is
        // 30863 - 3858 + 1350 = 28355. Each step works on the rounded result of the one before.
        row("worked example", unitLine(30, 12345, "piece", "dozen", 500), 1250, 2.5, {30863, 3858, 1350, 28355});
        row("zero quantity", unitLine(0, 12345, "piece", "piece", 500), 1250, 0, {0, 0, 0, 0});
        row("zero rate", unitLine(5, 0, "piece", "piece", 1200), 500, 5, {0, 0, 0, 0});
        row("one paisa", unitLine(1, 1, "piece", "piece", 500), 1250, 1, {1, 0, 0, 1});
        // Half of one paisa rounds up to a discount of 1, which leaves nothing to tax or pay.
        row("one paisa, half off rounds up", unitLine(1, 1), 5000, 1, {1, 1, 0, 0});
        row("one paisa at full tax", unitLine(1, 1, "piece", "piece", 10000), 0, 1, {1, 0, 1, 2});
        row("a dozen at the dozen rate", unitLine(12, 1200, "piece", "dozen"), 0, 1, {1200, 0, 0, 1200});
        row("one piece of a dozen rate", unitLine(1, 1200, "piece", "dozen"), 0, 1.0 / 12, {100, 0, 0, 100});
        row("a twelfth rounds to the paisa", unitLine(1, 1, "pair", "dozen"), 0, 1.0 / 12, {0, 0, 0, 0});
        row("half a paisa up", unitLine(6, 1, "piece", "dozen"), 0, 0.5, {1, 0, 0, 1});
        // 10 x 12345 / 12 is exactly 10287.5 and must give 10288. Since 10/12 has no exact double,
        // multiplying by a rounded quotient could land just under the half.
        row("an exact half from a dozen", unitLine(10, 12345, "piece", "dozen"), 0, 10.0 / 12, {10288, 0, 0, 10288});
        row("thousandths of a meter", unitLine(2.345, 999, "meter", "meter"), 0, 2.345, {2343, 0, 0, 2343});
        // The quantity is rounded to 1.235 before it is multiplied; the raw 1.23456 would give
        // 1234560.
        row("a quantity kept to 3 decimals", unitLine(1.23456, 1000000, "kg", "kg"), 0, 1.235, {1235000, 0, 0, 1235000});
        // A dozen rate divides by 12 for pieces and pairs, but meters are billed as they stand.
        row("dozen rate on meters bills meters", unitLine(30, 100, "meter", "dozen"), 0, 30, {3000, 0, 0, 3000});
        row("boxes at a box rate", packLine(3, 12, 50000, "piece", "box"), 0, 3, {150000, 0, 0, 150000});
        row("boxes at a set rate of pairs", packLine(3, 5, 50000, "pair", "set"), 0, 3, {150000, 0, 0, 150000});
        row("boxes at a piece rate", packLine(3, 12, 500, "piece", "piece"), 0, 36, {18000, 0, 0, 18000});
        // 3 boxes of 12 are 36 pieces, or 3 dozen, so the amount is 3 x 1200.
        row("boxes at a dozen rate", packLine(3, 12, 1200, "piece", "dozen"), 0, 3, {3600, 0, 0, 3600});
        // Meters are billed by length even at a box rate: 2 x 2.5 = 5 meters, not 2 boxes.
        row("boxes of meters at a box rate", packLine(2, 2.5, 100, "meter", "box"), 0, 5, {500, 0, 0, 500});
        row("full discount leaves no tax", unitLine(3, 33333, "piece", "piece", 2800), 10000, 3, {99999, 99999, 0, 0});
        row("highest tax", unitLine(7, 12345, "piece", "piece", 2800), 1000, 7, {86415, 8642, 21776, 99549});
        row("hidden rate counts nothing",
            OrderLineDraft{.quantity = 5, .ratePaise = 100, .rateHidden = true, .expectedTaxBps = 500}, 0, 5,
            {0, 0, 0, 0});
        row("largest rate once", unitLine(1, kLargest), 0, 1, {kLargest, 0, 0, kLargest});
        // The amount times 10000 basis points is far beyond 64 bits although the discount itself
        // fits, so the step in between needs more room than the result.
        row("largest amount wholly discounted", unitLine(1, kLargest), 10000, 1, {kLargest, kLargest, 0, 0});
    }

    void lineMoney()
    {
        QFETCH(OrderLineDraft, line);
        QFETCH(qint64, discountBps);
        QFETCH(double, billable);
        QFETCH(qint64, gross);
        QFETCH(qint64, discount);
        QFETCH(qint64, tax);
        QFETCH(qint64, total);
        // QCOMPARE compares doubles with a small relative tolerance, which rows such as 10.0 / 12
        // rely on.
        QCOMPARE(line.billableUnits(), billable);
        const auto money = moneyOf(line, discountBps);
        // QFAIL leaves the function, so std::get below is reached only when the variant holds
        // Money.
        if (const auto* refusal = std::get_if<QString>(&money)) QFAIL(qPrintable(*refusal));
        const Money m = std::get<Money>(money);
        QCOMPARE(m.gross, gross);
        QCOMPARE(m.discount, discount);
        QCOMPARE(m.tax, tax);
        QCOMPARE(m.total, total);
    }

    void amountsBeyond64BitsAreRefused_data()
    {
        QTest::addColumn<OrderLineDraft>("line");
        QTest::addColumn<qint64>("discountBps");

        QTest::newRow("rate times quantity") << unitLine(2, kLargest) << qint64(0);
        QTest::newRow("rate times boxes") << packLine(kLargest, 1, 2, "piece", "box") << qint64(0);
        QTest::newRow("a quantity beyond thousandths") << unitLine(1e20, 1) << qint64(0);
        QTest::newRow("an endless quantity") << unitLine(std::numeric_limits<double>::infinity(), 1) << qint64(0);
        // Gross and tax each fit on their own; the total, 1.28 times the largest amount, does not.
        QTest::newRow("tax on top of the largest amount") << unitLine(1, kLargest, "piece", "piece", 2800) << qint64(0);
    }

    void amountsBeyond64BitsAreRefused()
    {
        QFETCH(OrderLineDraft, line);
        QFETCH(qint64, discountBps);
        const auto money = moneyOf(line, discountBps);
        QVERIFY(std::holds_alternative<QString>(money));
        QCOMPARE(std::get<QString>(money), kTooLarge);
    }

    void typedNumbersBeyond64BitsAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // Rates here are positive, which leaves -1 free to mark a refusal.
        QTest::addColumn<qint64>("expected");  // -1: refused

        QTest::newRow("largest rate") << "92233720368547758.07" << kLargest;
        QTest::newRow("one paisa more") << "92233720368547758.08" << qint64(-1);
        QTest::newRow("twenty digits") << "99999999999999999999" << qint64(-1);
        // Forty nines exceed even 128 bits, so a wider accumulator alone would not be enough to
        // catch this.
        QTest::newRow("forty digits") << QString(40, QLatin1Char('9')) << qint64(-1);
        QTest::newRow("one paisa") << "0.01" << qint64(1);
    }

    // A typed rate reaches a line through the amount reader, which refuses rather than wraps.
    void typedNumbersBeyond64BitsAreRefused()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        std::optional<qint64> read;
        QString refusal;
        try {
            // If the reader throws, nothing is assigned and read stays empty, which the refused
            // rows check.
            read = parseHundredths(typed);
        } catch (const FormatError& error) {
            refusal = failureText(error);
        }
        if (expected < 0) {
            QVERIFY(!read);
            QCOMPARE(refusal, QStringLiteral("Enter a positive amount with at most two decimals."));
        } else {
            QCOMPARE(read, std::optional<qint64>(expected));
        }
    }

    void largeOrderAddsUpExactly()
    {
        // 300 lines of nearly a million pieces at over a crore each: sums a double cannot hold to the paisa.
        const OrderLineDraft line = unitLine(987654.321, 1'234'567'891, "piece", "piece", 2800);
        // Still below 2^53, about 9.007e15, so one line would fit a double exactly. The sum of 300
        // is far above it, where neighbouring doubles lie 64 apart.
        QCOMPARE(line.grossPaise(), qint64(1219326312114007));
        std::vector<OrderLineDraft> lines(300, line);
        qint64 gross = 0, discount = 0, tax = 0, total = 0;
        for (const OrderLineDraft& each : lines) {
            gross = addPaise(gross, each.grossPaise());
            discount = addPaise(discount, each.discountPaise(1000));
            tax = addPaise(tax, each.taxPaise(1000));
            total = addPaise(total, each.totalPaise(1000));
        }
        QCOMPARE(gross, qint64(365797893634202100));
        // Discounts are rounded per line and then added: 300 x 121932631211401. Ten percent of the
        // summed gross would come out 90 paise lower.
        QCOMPARE(discount, qint64(36579789363420300));
        QCOMPARE(tax, qint64(92181069195819000));
        QCOMPARE(total, qint64(421399173466600800));
        QCOMPARE(total, gross - discount + tax);
    }

    void largeOrderBeyond64BitsIsRefused()
    {
        // Each line fits; their sum does not.
        const OrderLineDraft line = unitLine(1000, 31'000'000'000'000);
        QCOMPARE(line.grossPaise(), qint64(31'000'000'000'000'000));
        qint64 gross = 0;
        QString refusal;
        int added = 0;
        try {
            // The exception skips both the assignment and ++added, so gross keeps the last sum
            // that fitted and added counts the lines in it.
            for (; added < 300; ++added) gross = addPaise(gross, line.grossPaise());
        } catch (const ApiException& error) {
            refusal = error.message();
        }
        QCOMPARE(refusal, kTooLarge);
        // 297 lines come to 9.207e18, under the limit of about 9.223e18; the 298th would make
        // 9.238e18.
        QCOMPARE(added, 297);
        QCOMPARE(gross, qint64(297) * 31'000'000'000'000'000);
    }

    void identityAndStock_data()
    {
        QTest::addColumn<OrderLineDraft>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("zeroStock");

        // The key is trimmed and lower-cased so that spelling variants meet in one variant. The
        // label is trimmed too but keeps the case as typed.
        QTest::newRow("size and colour") << OrderLineDraft{.productId = "a7", .size = "XL", .color = "Navy"}
                                         << "a7::xl::navy" << "XL / Navy" << false;
        QTest::newRow("case and blanks do not count") << OrderLineDraft{.productId = "a7", .size = " xL ", .color = "NAVY"}
                                                      << "a7::xl::navy" << "xL / NAVY" << false;
        QTest::newRow("size alone") << OrderLineDraft{.productId = "a7", .size = "M"} << "a7::m::" << "M" << false;
        // Both separators stay when a part is empty, so a colour alone cannot be taken for a size
        // of the same text.
        QTest::newRow("colour alone") << OrderLineDraft{.productId = "a7", .color = " Red"} << "a7::::red" << "Red" << false;
        QTest::newRow("neither") << OrderLineDraft{.productId = "a7", .size = "  "} << "a7::::" << "" << false;
        QTest::newRow("no Tally stock") << OrderLineDraft{.tallyStock = 0} << "::::" << "" << true;
        // Either figure is enough to raise the flag: Tally stock of 0, or free stock at or below 0
        // although Tally shows 5.
        QTest::newRow("free stock below zero") << OrderLineDraft{.tallyStock = 5, .netAvailableQty = -2}
                                               << "::::" << "" << true;
        QTest::newRow("no free stock") << OrderLineDraft{.tallyStock = 5, .netAvailableQty = 0} << "::::" << "" << true;
        QTest::newRow("stock on hand") << OrderLineDraft{.tallyStock = 5, .netAvailableQty = 0.5} << "::::" << "" << false;
        // Unknown stock is not zero stock, so a line without figures raises no flag.
        QTest::newRow("stock unknown") << OrderLineDraft{} << "::::" << "" << false;
    }

    void identityAndStock()
    {
        QFETCH(OrderLineDraft, line);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(bool, zeroStock);
        QCOMPARE(line.variantKey(), key);
        QCOMPARE(line.variantLabel(), label);
        QCOMPARE(line.isZeroStockFlagged(), zeroStock);
    }

    void quantities_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        QTest::addColumn<QString>("shown");

        QTest::newRow("whole") << 10.0 << 10.0 << "10";
        QTest::newRow("half") << 1.5 << 1.5 << "1.5";
        QTest::newRow("quarter") << 1.25 << 1.25 << "1.25";
        // The shown text comes from the value itself, not from the rounded one: 1.2346 gives 1.23,
        // while rounding 1.235 again would give 1.24.
        QTest::newRow("four decimals") << 1.2346 << 1.235 << "1.23";
        QTest::newRow("four decimals on the half") << 1.2345 << 1.235 << "1.23";
        QTest::newRow("near two") << 1.999 << 1.999 << "2";
        QTest::newRow("within a half thousandth") << 2.9996 << 3.0 << "3";
        QTest::newRow("just off whole") << 2.999 << 2.999 << "3";
        QTest::newRow("a third") << 1.0 / 3 << 0.333 << "0.33";
        QTest::newRow("nearly nothing") << 0.0004 << 0.0 << "0";
        QTest::newRow("halves away from zero") << 0.0005 << 0.001 << "0";
        QTest::newRow("negative") << -2.4996 << -2.5 << "-2.5";
        // -0.0 equals 0.0 in a comparison, so it is the text column that makes sure no minus sign
        // is shown.
        QTest::newRow("nearly nothing below zero") << -0.0004 << -0.0 << "0";
        QTest::newRow("a small negative") << -0.004 << -0.004 << "0";
        QTest::newRow("zero") << 0.0 << 0.0 << "0";
        QTest::newRow("large") << 999999.999 << 999999.999 << "1000000";
    }

    void quantities()
    {
        QFETCH(double, value);
        QFETCH(double, rounded);
        QFETCH(QString, shown);
        QCOMPARE(roundQty3(value), rounded);
        QCOMPARE(formatQty(value), shown);
    }
};

// Runs the tests without a GUI application, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOrderLine)
#include "test_order_line.moc"
