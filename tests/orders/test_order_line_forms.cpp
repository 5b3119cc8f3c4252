/*
 * Checks how an order line is written out and read back, and how a scanned code is split into
 * size, colour and pack. The tests are table driven: a slot whose name ends in _data fills rows,
 * and Qt Test runs the slot of the same name once per row, fetching the columns by name. Lines go
 * out through a service form and a longer draft form, and both forms come back through one reader
 * that may also be handed the current article. The rows share constant samples and keep no state
 * between them, so they can run in any order or singly.
 */
#include "api/api_exception.h"
#include "orders/composer/order_line.h"
#include "orders/composer/scanned_variant.h"
#include "support/json_text.h"
#include "support/order_line_fields.h"

#include <QtTest>

#include <cmath>

// QTest::addColumn and QFETCH carry values through QVariant, which needs these types declared as
// metatypes. The macro specialises a Qt template, so it has to stand at global scope and before
// the first use below.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(OrderLineDraft)

namespace {

// The article most rows read against. Its barcode differs from its sku, so a row can tell which of
// the two a line took, and its stock of 0 with 4 reserved gives -4 available, which shows that
// zero and negative stock are kept as real values.
const Json kArticle = jsonLiteral(R"({'id': 'a7', 'name': 'Kurta Utsav', 'sku': 'KU12', 'category': 'Kurtas',
    'unit': 'piece', 'pricePaise': 45000, 'taxBps': 500, 'packingQuantity': 12, 'barcode': '8901',
    'availabilityPolicy': 'ask_owner', 'tallyBalance': 0, 'reservedQty': 4, 'netAvailableQty': -4,
    'photos': [{'id': 'p1', 'version': '2', 'label': 'Front', 'primary': true, 'position': 0}]})");

// Same map, same key order, numbers equal by value.
bool sameMap(const Json& actual, const Json& expected)
{
    if (actual == expected) return true;
    // QVERIFY would report no more than a false result, so both maps are printed here to show the
    // differing key.
    qWarning("got      %s\nexpected %s", actual.dump().c_str(), expected.dump().c_str());
    return false;
}

// A pack line whose fields disagree on purpose: quantity 999 must give way to 2 boxes × 12 pieces
// = 24, and the blanks round size and note must be gone in the written forms. The rate of 50000
// stands beside a catalogue rate of 45000 to keep the two apart.
OrderLineDraft pricedLine()
{
    return OrderLineDraft{.productId = "a7", .name = "Kurta Utsav", .sku = "KU12", .barcode = "8901",
                          .category = "Kurtas", .size = " XL ", .color = "Navy", .entryMode = "pack", .boxes = 2,
                          .piecesPerBox = 12, .quantity = 999, .unit = "piece", .ratePaise = 50000,
                          .catalogRatePaise = 45000, .rateBasis = "piece", .rateSource = "custom",
                          .rateOverridden = true, .expectedTaxBps = 500, .lineNote = "  wash cold ",
                          .availabilityPolicy = "stock_only", .tallyStock = 40, .netAvailableQty = 28};
}

// A line whose rate is hidden from the service. The note is nothing but blanks, so it must be left
// out rather than sent as an empty text, and the boxes are left at their defaults.
OrderLineDraft hiddenRateLine()
{
    return OrderLineDraft{.productId = "a8", .name = "Saree", .category = "Sarees", .entryMode = "unit",
                          .quantity = 2.5, .unit = "meter", .ratePaise = 100, .catalogRatePaise = 100,
                          .rateBasis = "meter", .rateHidden = true, .expectedTaxBps = 500, .lineNote = "   "};
}

} // namespace

class TestOrderLineForms : public QObject
{
    Q_OBJECT

private slots:
    void forms_data()
    {
        // The service column is the whole map expected from toApiJson, while draftExtra holds just
        // the keys a local draft adds to it. A key missing from either is therefore a statement
        // that it must not be written.
        QTest::addColumn<OrderLineDraft>("line");
        QTest::addColumn<Json>("service");
        QTest::addColumn<Json>("draftExtra");

        // The 45000 goes out as expectedRatePaise, the catalogue rate the line was priced against,
        // next to the rate of 50000 in force.
        QTest::newRow("priced pack line") << pricedLine()
            << jsonLiteral(R"({'productId': 'a7', 'barcode': '8901', 'size': 'XL', 'color': 'Navy',
                'variant': 'XL / Navy', 'entryMode': 'pack', 'boxes': 2, 'piecesPerBox': 12, 'quantity': 24,
                'unit': 'piece', 'ratePaise': 50000, 'rateBasis': 'piece', 'rateSource': 'custom',
                'rateOverridden': true, 'expectedRatePaise': 45000, 'expectedTaxBps': 500,
                'lineNote': 'wash cold'})")
            << jsonLiteral(R"({'name': 'Kurta Utsav', 'sku': 'KU12', 'category': 'Kurtas', 'catalogRatePaise': 45000,
                'availabilityPolicy': 'stock_only', 'tallyStock': 40, 'netAvailableQty': 28})");
        // With the rate hidden, the rate itself, its source, the override mark and the expected
        // rate and tax are all absent from the service form; rateBasis is what remains. The draft
        // form keeps the mark and the catalogue rate, so the line can be reopened as it was.
        QTest::newRow("hidden rate sends its basis alone") << hiddenRateLine()
            << jsonLiteral(R"({'productId': 'a8', 'variant': '', 'entryMode': 'unit', 'boxes': 1, 'piecesPerBox': 1,
                'quantity': 2.5, 'unit': 'meter', 'rateBasis': 'meter'})")
            << jsonLiteral(R"({'name': 'Saree', 'sku': '', 'category': 'Sarees', 'rateHidden': true,
                'catalogRatePaise': 100, 'availabilityPolicy': 'can_produce'})");

        // Zero boxes, zero pieces and a zero catalogue rate try the lower edges, and the quantity
        // has more decimals than the service form carries.
        OrderLineDraft uncatalogued{.productId = "a9", .size = "M", .boxes = 0, .piecesPerBox = 0, .quantity = 3.14159,
                                    .ratePaise = 700, .catalogRatePaise = 0, .reservedQty = 1.5,
                                    .photos = {jsonLiteral("{'id': 'primary', 'version': '1'}")}};
        // 3.14159 is sent as 3.142, rounded to three decimals, and zero boxes go out as 1. With no
        // catalogue rate, expectedRatePaise falls back to the line's own 700, yet the draft still
        // records catalogRatePaise as 0.
        QTest::newRow("no catalogue rate, nothing to count by the box") << uncatalogued
            << jsonLiteral(R"({'productId': 'a9', 'size': 'M', 'variant': 'M', 'entryMode': 'unit', 'boxes': 1,
                'piecesPerBox': 1, 'quantity': 3.142, 'unit': 'piece', 'ratePaise': 700, 'rateBasis': 'piece',
                'rateSource': 'catalogue', 'rateOverridden': false, 'expectedRatePaise': 700, 'expectedTaxBps': 0})")
            << jsonLiteral(R"({'name': '', 'sku': '', 'category': '', 'catalogRatePaise': 0,
                'availabilityPolicy': 'can_produce', 'reservedQty': 1.5,
                'photos': [{'id': 'primary', 'version': '1'}]})");
    }

    void forms()
    {
        QFETCH(OrderLineDraft, line);
        QFETCH(Json, service);
        QFETCH(Json, draftExtra);
        QVERIFY(sameMap(line.toApiJson(), service));
        Json draft = service;
        // The extras share no key with the service form in these rows, so this adds to the map and
        // replaces nothing. A draft is thus held to be the service form plus its extras.
        for (const auto& [key, value] : draftExtra.items()) draft[key] = value;
        QVERIFY(sameMap(line.toLocalDraftJson(), draft));
    }

    void savedLines_data()
    {
        // The expected column names just the fields a row is about, not the whole line. An empty
        // Json() as the article stands for a line read without one.
        QTest::addColumn<Json>("line");
        QTest::addColumn<Json>("article");
        QTest::addColumn<double>("effective");
        QTest::addColumn<Json>("expected");

        // No pieces per box were saved and there is no article, so they are worked out as 24
        // pieces / 1 box = 24.
        QTest::newRow("pieces per box from the quantity")
            << jsonLiteral("{'productId': 'a7', 'entryMode': 'pack', 'boxes': 1, 'quantity': 24}") << Json() << 24.0
            << jsonLiteral("{'boxes': 1, 'piecesPerBox': 24, 'entryMode': 'pack'}");
        QTest::newRow("pieces per box from the article")
            << jsonLiteral("{'productId': 'a7', 'entryMode': 'pack', 'boxes': 2, 'quantity': 24}") << kArticle << 24.0
            << jsonLiteral("{'piecesPerBox': 12}");
        // Zero boxes and zero quantity are each raised to 1, which keeps the effective quantity at
        // 1 × 1 = 1 rather than nothing.
        QTest::newRow("nothing above zero reads as one")
            << jsonLiteral("{'entryMode': 'pack', 'boxes': 0, 'quantity': 0}") << Json() << 1.0
            << jsonLiteral("{'boxes': 1, 'piecesPerBox': 1, 'quantity': 1}");
        QTest::newRow("negative quantity") << jsonLiteral("{'quantity': -3, 'piecesPerBox': -1}") << Json() << 1.0
                                           << jsonLiteral("{'quantity': 1, 'piecesPerBox': 1, 'entryMode': 'unit'}");
        // A numeric id is accepted and read as the text '5'.
        QTest::newRow("no quantity") << jsonLiteral("{'productId': 5}") << Json() << 1.0
                                     << jsonLiteral("{'productId': '5', 'quantity': 1, 'piecesPerBox': 1}");
        // The mode is compared with its case, so 'Pack' falls back to unit and the quantity of 2
        // counts as it stands instead of boxes times pieces.
        QTest::newRow("a mode other than pack is unit") << jsonLiteral("{'entryMode': 'Pack', 'quantity': 2}") << Json()
                                                        << 2.0 << jsonLiteral("{'entryMode': 'unit'}");
        QTest::newRow("variant gives size and colour") << jsonLiteral("{'variant': ' XL / Navy '}") << Json() << 1.0
                                                       << jsonLiteral("{'size': 'XL', 'color': 'Navy'}");
        // A size of blanks counts as unset, so the variant is still consulted; without a slash the
        // whole of it is the size.
        QTest::newRow("variant of a size alone") << jsonLiteral("{'variant': 'XL', 'size': ' '}") << Json() << 1.0
                                                 << jsonLiteral("{'size': 'XL', 'color': ''}");
        // Once a size is set the variant is ignored for the colour too: Navy is not taken over and
        // the colour stays empty.
        QTest::newRow("a size set ignores the variant") << jsonLiteral("{'size': ' M ', 'variant': 'XL / Navy'}")
                                                        << Json() << 1.0 << jsonLiteral("{'size': 'M', 'color': ''}");
        // Both values are unknown: the unit falls back to piece first, and the basis then takes
        // that unit.
        QTest::newRow("unit outside the list") << jsonLiteral("{'unit': 'litre', 'rateBasis': 'gallon'}") << Json()
                                               << 1.0 << jsonLiteral("{'unit': 'piece', 'rateBasis': 'piece'}");
        QTest::newRow("basis outside the list takes the unit") << jsonLiteral("{'unit': 'meter', 'rateBasis': 'yard'}")
                                                               << Json() << 1.0
                                                               << jsonLiteral("{'unit': 'meter', 'rateBasis': 'meter'}");
        // A basis may differ from the unit: dozen is in the list of bases and is kept beside kg.
        QTest::newRow("unit from the article") << jsonLiteral("{'rateBasis': 'dozen'}")
                                               << jsonLiteral("{'unit': 'kg'}") << 1.0
                                               << jsonLiteral("{'unit': 'kg', 'rateBasis': 'dozen'}");
        // 'Kg' is not 'kg', so the line's unit is unknown. Being present, it still shuts out the
        // article's unit, and the result is the default piece.
        QTest::newRow("the line's unit is read before the article's") << jsonLiteral("{'unit': 'Kg'}")
                                                                      << jsonLiteral("{'unit': 'kg'}") << 1.0
                                                                      << jsonLiteral("{'unit': 'piece'}");
        QTest::newRow("rate from the article")
            << jsonLiteral("{'productId': 'a7'}") << kArticle << 1.0
            << jsonLiteral(R"({'ratePaise': 45000, 'catalogRatePaise': 45000, 'rateHidden': false,
                'rateOverridden': false, 'expectedTaxBps': 500, 'name': 'Kurta Utsav', 'sku': 'KU12',
                'barcode': 'KU12', 'category': 'Kurtas', 'availabilityPolicy': 'ask_owner'})");
        // The saved false does not decide: 50000 against 45000 makes the line overridden.
        QTest::newRow("a rate off the catalogue is overridden")
            << jsonLiteral("{'ratePaise': 50000, 'catalogRatePaise': 45000, 'rateOverridden': false}") << Json() << 1.0
            << jsonLiteral("{'ratePaise': 50000, 'rateOverridden': true, 'rateHidden': false}");
        // expectedRatePaise goes before the article's present price of 45000. The comparison is
        // then 50000 with 50000, so a price changed since the order does not turn the line into an
        // overridden one.
        QTest::newRow("expected rate stands in for the catalogue rate")
            << jsonLiteral("{'ratePaise': 50000, 'expectedRatePaise': 50000, 'rateSource': 'custom'}") << kArticle << 1.0
            << jsonLiteral("{'catalogRatePaise': 50000, 'rateOverridden': false, 'rateSource': 'custom'}");
        // The mark survives equal rates, so it is set by either a saved true or a difference.
        QTest::newRow("an override mark is kept") << jsonLiteral("{'ratePaise': 500, 'rateOverridden': true}") << Json()
                                                  << 1.0 << jsonLiteral("{'catalogRatePaise': 500, 'rateOverridden': true}");
        // Neither side has a price, so 100 is filled in for both rates and rateHidden keeps that
        // figure from being taken for a real one.
        QTest::newRow("no rate anywhere: placeholder, hidden") << jsonLiteral("{'productId': 'a7'}")
                                                               << jsonLiteral("{'id': 'a7'}") << 1.0
            << jsonLiteral("{'ratePaise': 100, 'catalogRatePaise': 100, 'rateHidden': true, 'rateOverridden': false}");
        // 900 differs from 100, but a hidden rate is not compared, so no override is reported.
        QTest::newRow("a hidden draft line stays hidden")
            << jsonLiteral("{'rateHidden': true, 'ratePaise': 900, 'catalogRatePaise': 100}") << Json() << 1.0
            << jsonLiteral("{'ratePaise': 900, 'rateHidden': true, 'rateOverridden': false}");
        // The fraction is cut off, not rounded: 1234.9 gives 1234 and 2.9 boxes give 2.
        QTest::newRow("real numbers truncated")
            << jsonLiteral("{'ratePaise': 1234.9, 'boxes': 2.9, 'taxBps': 1200.5}") << Json() << 1.0
            << jsonLiteral("{'ratePaise': 1234, 'boxes': 2, 'expectedTaxBps': 1200}");
        QTest::newRow("tax of the order line first")
            << jsonLiteral("{'taxBps': 1200, 'expectedTaxBps': 500}") << kArticle << 1.0
            << jsonLiteral("{'expectedTaxBps': 1200}");
        // A saved 0 is a rate of its own, not a gap, so the article's 500 must not replace it.
        QTest::newRow("expected tax next") << jsonLiteral("{'expectedTaxBps': 0}") << kArticle << 1.0
                                           << jsonLiteral("{'expectedTaxBps': 0}");
        // The article's 8901 may belong to another size or colour than the saved line, so the
        // line's own sku is used when it saved no barcode.
        QTest::newRow("the line's code, never the article's barcode") << jsonLiteral("{'sku': 'KU12-OLD'}")
                                                                      << kArticle << 1.0
                                                                      << jsonLiteral("{'barcode': 'KU12-OLD', 'sku': 'KU12-OLD'}");
        QTest::newRow("saved barcode first") << jsonLiteral("{'barcode': '8901-XL', 'sku': 'KU12'}") << Json() << 1.0
                                             << jsonLiteral("{'barcode': '8901-XL'}");
        // Reading keeps the blanks; they are trimmed on writing, as the forms rows show.
        QTest::newRow("a note as written") << jsonLiteral("{'lineNote': '  as sample '}") << Json() << 1.0
                                           << jsonLiteral("{'lineNote': '  as sample '}");
        // The article's 0 beats the saved 40, so the test for known stock must be presence and not
        // a value above zero.
        QTest::newRow("stock of the article wins")
            << jsonLiteral("{'tallyStockAtOrder': 40, 'reservedAtOrder': 2, 'netAvailableAtOrder': 38}") << kArticle
            << 1.0 << jsonLiteral("{'tallyStock': 0, 'reservedQty': 4, 'netAvailableQty': -4}");
        QTest::newRow("stock at the time of the order")
            << jsonLiteral("{'tallyStockAtOrder': 40, 'reservedAtOrder': 2, 'netAvailableAtOrder': 38}") << Json()
            << 1.0 << jsonLiteral("{'tallyStock': 40, 'reservedQty': 2, 'netAvailableQty': 38}");
        // A null counts as missing, so reservedQty moves on to the order's 3. Net stock is in
        // neither place and stays empty rather than 0.
        QTest::newRow("a draft's own stock before the order's")
            << jsonLiteral("{'tallyStock': 7, 'tallyStockAtOrder': 40, 'reservedQty': null, 'reservedAtOrder': 3}")
            << Json() << 1.0 << jsonLiteral("{'tallyStock': 7, 'reservedQty': 3, 'netAvailableQty': null}");
        QTest::newRow("photos of the article") << jsonLiteral("{'photos': [{'id': 'old'}]}") << kArticle << 1.0
            << jsonLiteral("{'photos': [{'id': 'p1', 'version': '2', 'label': 'Front', 'primary': true, 'position': 0}]}");
        QTest::newRow("photos of the draft") << jsonLiteral("{'photos': [{'id': 'old'}]}") << Json() << 1.0
                                             << jsonLiteral("{'photos': [{'id': 'old'}]}");
        QTest::newRow("policy of the line first") << jsonLiteral("{'availabilityPolicy': 'stock_only'}") << kArticle
                                                  << 1.0 << jsonLiteral("{'availabilityPolicy': 'stock_only'}");
        QTest::newRow("policy by default") << Json::object() << Json() << 1.0
                                           << jsonLiteral("{'availabilityPolicy': 'can_produce', 'rateSource': 'catalogue'}");
    }

    void savedLines()
    {
        QFETCH(Json, line);
        QFETCH(Json, article);
        QFETCH(double, effective);
        QFETCH(Json, expected);
        const OrderLineDraft read = OrderLineDraft::fromSavedJson(line, article);
        QVERIFY(lineHasFields(read, expected));
        QCOMPARE(read.effectiveQuantity(), effective);
    }

    void unreadableSavedLinesFail_data()
    {
        QTest::addColumn<Json>("line");
        QTest::addColumn<Json>("article");

        // Text is refused even when it spells a number; silently reading it as missing would turn
        // 12 pieces into 1.
        QTest::newRow("quantity as text") << jsonLiteral("{'quantity': '12'}") << Json();
        QTest::newRow("boxes as a truth value") << jsonLiteral("{'boxes': true}") << Json();
        QTest::newRow("rate beyond 64 bits") << jsonLiteral("{'ratePaise': 1e30}") << Json();
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. It reaches
        // the reader as a whole number, unlike 1e30 above, so both range checks are needed.
        QTest::newRow("whole rate beyond 64 bits") << jsonLiteral("{'ratePaise': 18446744073709551615}") << Json();
        QTest::newRow("stock as text") << jsonLiteral("{'tallyStockAtOrder': 'forty'}") << Json();
        QTest::newRow("photos not a list") << jsonLiteral("{'photos': 'p1'}") << Json();
        // The article's own values are held to the same types as the line's.
        QTest::newRow("article price as text") << Json::object() << jsonLiteral("{'pricePaise': '450'}");
    }

    void unreadableSavedLinesFail()
    {
        QFETCH(Json, line);
        QFETCH(Json, article);
        // Any other exception type fails the row. The cast to void drops the result, which does
        // not matter here because the call has to throw.
        QVERIFY_THROWS_EXCEPTION(FormatError, (void)OrderLineDraft::fromSavedJson(line, article));
    }

    void draftsComeBackAsTheyWent_data()
    {
        QTest::addColumn<OrderLineDraft>("line");

        QTest::newRow("priced pack line") << OrderLineDraft::fromProduct(kArticle, "pack", "catalogue",
                                                                         {.boxes = 3, .size = "XL", .color = "Navy"});
        // 7.125 has exactly three decimals, so it passes through the rounding on writing
        // unchanged; a longer fraction would not compare equal afterwards.
        QTest::newRow("overridden unit line") << OrderLineDraft::fromProduct(
            kArticle, "unit", "custom", {.quantity = 7.125, .ratePaiseOverride = 47500, .barcodeOverride = QStringLiteral("8901-M")});
        QTest::newRow("hidden rate") << OrderLineDraft::fromProduct(jsonLiteral("{'id': 'a8', 'sku': 'SR1', 'unit': 'meter'}"),
                                                                    "unit", "catalogue", {.quantity = 2.5});
        // pricedLine holds blanks and a quantity of 999, which writing normalises. They are
        // replaced with their written values first, or the line read back could not match the one
        // that went out.
        OrderLineDraft noted = pricedLine();
        noted.lineNote = "wash cold";
        noted.size = "XL";
        noted.quantity = 24;  // what the editors keep on a pack line of 2 × 12
        QTest::newRow("noted line with stock") << noted;
    }

    void draftsComeBackAsTheyWent()
    {
        QFETCH(OrderLineDraft, line);
        const Json draft = line.toLocalDraftJson();
        // Going through text, and not handing the map over directly, makes the reader face numbers
        // as a parser types them, as with a stored draft.
        const OrderLineDraft back = OrderLineDraft::fromSavedJson(Json::parse(draft.dump()));
        QVERIFY(lineHasFields(back, lineFields(line)));
        // The written forms carry no lineId, so a line read back gets a new one and must not be
        // matched to the old by it.
        QVERIFY(back.lineId != line.lineId);
        // Writing the read line again gives the same map, so saving and reopening a draft
        // repeatedly does not change it.
        QVERIFY(sameMap(back.toLocalDraftJson(), draft));
    }

    void savedOrderLinesComeBackWithTheirArticle()
    {
        const OrderLineDraft line = OrderLineDraft::fromProduct(kArticle, "pack", "catalogue", {.boxes = 2, .size = "M"});
        // The service form has no name, sku, category or photos; those fields can match below
        // because the article supplies them.
        const OrderLineDraft back = OrderLineDraft::fromSavedJson(line.toApiJson(), kArticle);
        QVERIFY(lineHasFields(back, lineFields(line)));
        QCOMPARE(back.totalPaise(1000), line.totalPaise(1000));
    }

    void scannedCodes_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<Json>("article");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("color");
        // QVariant is used because an empty optional and an empty text or zero must stay
        // distinguishable in a row.
        QTest::addColumn<QVariant>("code");     // null: no row matched
        QTest::addColumn<QString>("packMode");
        QTest::addColumn<QVariant>("packQty");  // null: none

        // Sizes come as a list and colours as comma text, so both shapes are read.
        const Json kurta = jsonLiteral("{'sku': 'KU12', 'sizes': ['M', 'L', 'XL'], 'colors': 'Red, Navy'}");
        // Copies the base article and replaces whole top-level keys, so a row can change one thing
        // without touching the others.
        const auto with = [&](const char* changes) {
            Json article = kurta;
            article.update(jsonLiteral(changes));
            return article;
        };
        const QVariant none;

        // Matching ignores case, but the answer uses the article's spelling: navy comes back as
        // Navy.
        QTest::newRow("size and colour after the code") << "ku12-xl-navy" << kurta << "XL" << "Navy" << none << "" << none;
        QTest::newRow("by the box") << "KU12/M/RED/BOX" << kurta << "M" << "Red" << none << "box" << none;
        QTest::newRow("by the piece") << "KU12-L-P" << kurta << "L" << "" << none << "piece" << none;
        QTest::newRow("pieces word after a blank code") << " KU12 M/Navy/pcs " << kurta << "M" << "Navy" << none
                                                        << "piece" << none;
        QTest::newRow("blank") << "   " << kurta << "" << "" << none << "" << none;
        // A lone S at the end is read as a pack word. This article offers no size S, and the only
        // answer given is the set.
        QTest::newRow("S alone is the set, not the size") << "KU12-S" << kurta << "" << "" << none << "set" << none;
        QTest::newRow("a size before the set") << "KU12-M-S" << kurta << "M" << "" << none << "set" << none;
        // NAVYB is one part: it is not cut into Navy and a pack letter, so nothing at all is
        // recognised.
        QTest::newRow("a pack letter inside a word is no pack") << "KU12-NAVYB" << kurta << "" << "" << none << ""
                                                                << none;
        QTest::newRow("parts without the code") << "m_red" << kurta << "M" << "Red" << none << "" << none;
        // The article lists no XXL, so it comes from the general size table, in that table's
        // capitals.
        QTest::newRow("a size of the table, not of the article") << "KU12-xxl" << kurta << "XXL" << "" << none << ""
                                                                 << none;
        // The barcode equals the whole text and cutting it would leave nothing. The shorter sku
        // KU12 is cut instead, which leaves M.
        QTest::newRow("a code as long as the text is not cut")
            << "KU12M" << with("{'barcode': 'KU12M'}") << "M" << "" << none << "" << none;
        // Cutting TB-8901-77 leaves _XL__navy; the doubled separator yields no part of its own.
        QTest::newRow("the longest code is cut first")
            << "tb-8901-77_XL__navy" << with("{'barcode': '8901', 'tallyBarcode': 'TB-8901-77'}") << "XL" << "Navy"
            << none << "" << none;
        QTest::newRow("one part is size and colour")
            << "KU12-red" << with("{'sizes': 'Red, Blue', 'colors': 'Red, Navy'}") << "Red" << "Red" << none << ""
            << none;
        // Nothing follows the code, but with a single size and a single colour there is no choice
        // to make. The base article has several, so its rows leave an unnamed one empty.
        QTest::newRow("the only size and colour")
            << "KU12" << with("{'sizes': 'Free', 'colors': ['Black']}") << "Free" << "Black" << none << "" << none;
        QTest::newRow("a size inside a range") << "KU12-30" << with("{'sizes': '28-36'}") << "30" << "" << none << ""
                                               << none;
        // The range does not hold every whole number: 30 above belongs to it, 29 does not.
        QTest::newRow("a size the range steps over") << "KU12-29" << with("{'sizes': '28-36'}") << "" << "" << none
                                                     << "" << none;
        // The row's code is trimmed and compared without case, and is reported in the row's
        // spelling rather than the scanned one. The pack mode is trimmed and put in small letters.
        QTest::newRow("a variant barcode in other letters")
            << "8901-xl-nv"
            << with("{'variantBarcodes': [{'code': 'X'}, {'code': ' 8901-XL-NV ', 'size': 'XL', 'color': 'Navy', 'packMode': ' BOX ', 'packQty': 12}]}")
            << "XL" << "Navy" << QVariant("8901-XL-NV") << "box" << QVariant(12.0);
        // Read by parts this would be size M with no colour, so the table has to be consulted
        // before the parts.
        QTest::newRow("a row wins over the code's parts")
            << "ku12-m" << with("{'variantBarcodes': [{'code': 'KU12-M', 'size': 'L', 'color': 'Red', 'packMode': 'unit'}]}")
            << "L" << "Red" << QVariant("KU12-M") << "unit" << none;
        // A row the article already marks as matched is taken without comparing codes; having
        // none, it reports the scanned text, trimmed.
        QTest::newRow("the matched row without a code")
            << " KU12X " << with("{'matchedVariantBarcode': {'size': 'M', 'color': 'Red', 'packQty': 6}}") << "M" << "Red"
            << QVariant("KU12X") << "" << QVariant(6.0);
        // Here a wrong type is not an error, unlike in a saved line: the text is passed over and
        // the parts still give L.
        QTest::newRow("a malformed table is read by parts")
            << "KU12-L" << with("{'variantBarcodes': 'KU12-L'}") << "L" << "" << none << "" << none;
    }

    void scannedCodes()
    {
        QFETCH(QString, scanned);
        QFETCH(Json, article);
        QFETCH(QString, size);
        QFETCH(QString, color);
        QFETCH(QVariant, code);
        QFETCH(QString, packMode);
        QFETCH(QVariant, packQty);
        const ScannedVariant found = extractScannedVariant(scanned, article);
        QCOMPARE(found.size, size);
        QCOMPARE(found.color, color);
        // Presence is compared before the value, and the value is read only when there is one,
        // since dereferencing an empty optional is undefined.
        QCOMPARE(found.code.has_value(), !code.isNull());
        if (found.code) QCOMPARE(*found.code, code.toString());
        QCOMPARE(found.packMode, packMode);
        QCOMPARE(found.packQty.has_value(), !packQty.isNull());
        if (found.packQty) QCOMPARE(*found.packQty, packQty.toDouble());
    }
};

// No widget is created here, so a plain core application is enough and the tests need no display.
QTEST_GUILESS_MAIN(TestOrderLineForms)
#include "test_order_line_forms.moc"
