// What the composer's item area shows, worked out without widgets: the result rows' subtitle
// pieces, the zero-stock banner and the results panel's texts.
#include "orders/composer/order_composer_state.h"
#include "orders/composer/order_item_area_state.h"
#include "support/json_text.h"

#include <QtTest>

namespace {

using Kind = ResultPiece::Kind;

// A piece as the table writes it: "<text>", "!<text>" for a danger tag, "*<text>" for a strong figure.
QStringList written(const std::vector<ResultPiece>& pieces)
{
    QStringList out;
    // The danger mark is looked at first, so a piece with both flags would read "!" and not "*".
    // Pieces keep their order, which makes the comparisons below check the sequence as well.
    for (const ResultPiece& piece : pieces)
        out << (piece.dangerTag ? QStringLiteral("!") : piece.strong ? QStringLiteral("*") : QString()) + piece.text;
    return out;
}

// Both kinds of line carry a known stock figure: 0 against an ordered quantity of 1 raises the
// flag and 5 covers it. The banner therefore depends on the figure alone, not on its being absent.
OrderLineDraft flaggedLine(const char* sku, const char* name, bool flagged)
{
    OrderLineDraft line;
    line.sku = QString::fromUtf8(sku);
    line.name = QString::fromUtf8(name);
    line.quantity = 1;
    line.tallyStock = flagged ? 0.0 : 5.0;
    return line;
}

} // namespace

class TestOrderItemArea : public QObject
{
    Q_OBJECT

private slots:
    void subtitlePieces_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<bool>("rates");
        QTest::addColumn<bool>("reserved");
        QTest::addColumn<QStringList>("pieces");
        // Shows the fixed order of the pieces and how each is formed: the barcode loses its outer
        // spaces, two variant barcodes become a count, and 45050 paise over 100 reads ₹450.50.
        QTest::newRow("everything") << "{'category':'Kurtis','barcode':' 890123 ','variantBarcodes':[{'code':'a'},{'code':'b'}],"
                                       "'pricePaise':45050,'unit':'piece','tallyBalance':8,'netAvailableQty':3}"
                                    << true << true
                                    << QStringList{"Kurtis", "Code: 890123", "2 variant codes", "₹450.50/piece",
                                                   "*Stock: 8", "Free: 3"};
        QTest::newRow("tally barcode stands in") << "{'tallyBarcode':'T-77'}" << false << true << QStringList{"Code: T-77"};
        // The Tally barcode steps in only when the barcode key is absent, as in the row before. An
        // empty barcode is present, so it blocks the fallback and no code shows.
        QTest::newRow("an empty barcode shows no code") << "{'barcode':'','tallyBarcode':'T-77'}" << false << true
                                                        << QStringList{};
        QTest::newRow("one variant code") << "{'variantBarcodes':[{'code':'a'}]}" << false << true
                                          << QStringList{"1 variant code"};
        // With nothing in stock the free quantity of 5 is left out, so the row shows one warning
        // instead of two figures that contradict each other.
        QTest::newRow("no stock, no free piece") << "{'tallyBalance':0,'netAvailableQty':5}" << false << true
                                                 << QStringList{"!0 Stock"};
        // Stock of 8 with none free means all of it is taken, so the stock stays a strong figure
        // and the warning moves to the free piece.
        QTest::newRow("stock but nothing free") << "{'tallyBalance':8,'netAvailableQty':0}" << false << true
                                                << QStringList{"*Stock: 8", "!0 Free"};
        // An absent Tally balance differs from a balance of 0: it gives no "0 Stock" tag and
        // doesn't hide the free figure. A fraction such as 2.5 is kept as it is.
        QTest::newRow("free without tally") << "{'netAvailableQty':2.5}" << false << true << QStringList{"Free: 2.5"};
        QTest::newRow("reserved hidden") << "{'tallyBalance':8,'netAvailableQty':0}" << false << false
                                         << QStringList{"*Stock: 8"};
        QTest::newRow("no rates, no rate") << "{'pricePaise':45050,'unit':'piece'}" << false << true << QStringList{};
        // An article without a price still shows a rate when rates are on, as zero, while most
        // other absent values drop their piece.
        QTest::newRow("rate absent reads 0") << "{'unit':'set'}" << true << true << QStringList{"₹0.00/set"};
        // Text or a list where a number belongs counts as absent and not as 0, otherwise bad data
        // would raise a false zero-stock warning.
        QTest::newRow("malformed figures read as absent") << "{'tallyBalance':'lots','netAvailableQty':[1]}" << false
                                                          << true << QStringList{};
    }

    void subtitlePieces()
    {
        QFETCH(QString, article);
        QFETCH(bool, rates);
        QFETCH(bool, reserved);
        QFETCH(QStringList, pieces);
        const Json record = jsonLiteral(article.toUtf8().constData());
        QCOMPARE(written(resultPieces(record, {.showRates = rates, .showTally = true, .showReserved = reserved})), pieces);
        // Without the Tally figures no stock piece shows at all.
        for (const ResultPiece& piece : resultPieces(record, {.showRates = rates, .showTally = false}))
            QVERIFY(piece.kind != Kind::Stock && piece.kind != Kind::FreeStock);
    }

    void titleAndPolicy()
    {
        QCOMPARE(resultTitle(jsonLiteral("{'sku':'KR-12','name':'Rayon kurti'}")), QStringLiteral("KR-12 · Rayon kurti"));
        // An article that names no policy counts as one that can be produced.
        QCOMPARE(resultPolicy(jsonLiteral("{}")), QStringLiteral("can_produce"));
        QCOMPARE(resultPolicy(jsonLiteral("{'availabilityPolicy':'stock_only'}")), QStringLiteral("stock_only"));
    }

    void zeroStockBanner_data()
    {
        QTest::addColumn<QStringList>("lines");  // "sku|name|flagged"
        QTest::addColumn<QString>("text");
        QTest::newRow("none flagged") << QStringList{"A|a|0", "B|b|0"} << "";
        QTest::newRow("one") << QStringList{"A|a|1", "B|b|0"} << "0 Stock Flagged: 1 line has 0 stock (A).";
        // The number counts lines and the brackets list different codes, so five lines with A
        // twice read "5 lines" but A, B, C, D. The dots follow the number of lines: five is more
        // than four, while the next row with exactly four lines has none.
        QTest::newRow("five with a repeat") << QStringList{"A|a|1", "A|a|1", "B|b|1", "C|c|1", "D|d|1"}
                                            << "0 Stock Flagged: 5 lines have 0 stock (A, B, C, D, ...).";
        QTest::newRow("four different") << QStringList{"A|a|1", "B|b|1", "C|c|1", "D|d|1"}
                                        << "0 Stock Flagged: 4 lines have 0 stock (A, B, C, D).";
        QTest::newRow("a name stands in for a missing sku") << QStringList{"A|a|1", "|Silk saree|1", "C|c|1"}
                                                            << "0 Stock Flagged: 3 lines have 0 stock (A, Silk saree, C).";
        // The lines run from F to A, so sorted codes would begin with A. The first four in form
        // order are F, E, D and C, and the dots stand for the other two lines.
        QTest::newRow("six, codes in form order") << QStringList{"F|f|1", "E|e|1", "D|d|1", "C|c|1", "B|b|1", "A|a|1"}
                                                  << "0 Stock Flagged: 6 lines have 0 stock (F, E, D, C, ...).";
    }

    void zeroStockBanner()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        std::vector<OrderLineDraft> drafts;
        for (const QString& row : lines) {
            // Splitting keeps empty parts, so "|Silk saree|1" still gives three parts with an
            // empty sku in front, and the indexes below are valid for each row of the table.
            const QStringList parts = row.split(QLatin1Char('|'));
            drafts.push_back(flaggedLine(parts[0].toUtf8().constData(), parts[1].toUtf8().constData(), parts[2] == "1"));
        }
        QCOMPARE(zeroStockBannerText(drafts), text);
    }

    void resultsPanelTexts()
    {
        OrderComposerSetup setup;
        // The state has no client and is never started. The texts depend only on the search
        // fields, which the test sets by hand in the combinations it needs.
        OrderComposerState state(setup);
        QVERIFY(!resultsPanelShown(state));
        // The spaces around the term are there on purpose: each text below quotes it trimmed, as
        // "kurti".
        state.searchForTests().searchCtrl = QStringLiteral("  kurti ");
        state.searchForTests().searchDone = true;
        state.searchForTests().searching = true;
        // While a first page is awaited with nothing held, the panel waits too.
        QVERIFY(!resultsPanelShown(state));
        state.searchForTests().searching = false;
        QVERIFY(resultsPanelShown(state));
        QCOMPARE(noMatchText(state), QStringLiteral("No articles matched \"kurti\". Try another code, name, or barcode."));

        // A first page of 50 rows out of 120 leaves 70 for the button. The rows are counted from
        // what is held, not worked out from page numbers.
        state.searchForTests().searchResults.assign(50, jsonLiteral("{'id':'a'}"));
        state.searchForTests().searchTotal = 120;
        state.searchForTests().searchHasMore = true;
        QCOMPARE(resultsCountText(state), QStringLiteral("Showing 50 of 120 matches for \"kurti\""));
        QCOMPARE(loadMoreText(state).value_or(QString()), QStringLiteral("Load more (70 remaining)"));
        // One match checks the singular "match", which follows the total.
        state.searchForTests().searchTotal = 1;
        state.searchForTests().searchResults.resize(1);
        QCOMPARE(resultsCountText(state), QStringLiteral("Showing 1 of 1 match for \"kurti\""));
        // A total under the rows held never counts below nothing.
        state.searchForTests().searchResults.resize(3);
        // Three rows held against a total of 1 would give -2, so the remainder stops at 0. The
        // button itself still shows because searchHasMore is set; that flag decides, not the
        // difference.
        QCOMPARE(loadMoreText(state).value_or(QString()), QStringLiteral("Load more (0 remaining)"));
        state.searchForTests().searchHasMore = false;
        QVERIFY(!loadMoreText(state));
        // Rows held keep the panel even once the field is emptied.
        state.searchForTests().searchCtrl.clear();
        QVERIFY(resultsPanelShown(state));
    }
};

// Only a core application is needed, since the tested functions work on plain data and no widget
// is made.
QTEST_GUILESS_MAIN(TestOrderItemArea)
#include "test_order_item_area.moc"
