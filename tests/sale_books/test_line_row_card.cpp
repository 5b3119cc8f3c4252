// The dispatch line card on real widgets: its tags, the quantity and rate entries with the edits
// they accept and refuse, the rates a user may not see, removal, the border of a linked and a
// direct line, and pictures of both.
#include "api/values.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "sale_books/composer/line_row_card.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The shared starting line: 4 pieces at 12500 paise (₹125), equal to the catalogue rate, so
// nothing counts as overridden yet. Linking adds only the source order fields and a pending
// quantity of 8. Tests adjust the line before building a card on it; the card writes accepted
// edits back into that same line, so the line has to be declared first and outlive the card.
SaleLineItem dispatchLine(bool linked)
{
    SaleLineItem line;
    line.draft.productId = QStringLiteral("itm-1");
    line.draft.name = QStringLiteral("Cotton Printed Kurti");
    line.draft.sku = QStringLiteral("KUR-101");
    line.draft.size = QStringLiteral("M");
    line.draft.color = QStringLiteral("Red");
    line.draft.unit = QStringLiteral("piece");
    line.draft.rateBasis = QStringLiteral("piece");
    line.draft.ratePaise = 12500;
    line.draft.catalogRatePaise = 12500;
    line.draft.quantity = 4;
    line.draft.tallyStock = 14.5;
    if (linked) {
        line.sourceOrderId = QStringLiteral("so-1");
        line.sourceOrderNumber = QStringLiteral("SO-2627-0001");
        line.sourceLineId = QStringLiteral("l1");
        line.pendingQty = 8;
    }
    return line;
}

// The texts come in the order findChildren() meets the tags, so comparing with a list checks their
// order as well as their wording.
QStringList tagTexts(const QWidget& card)
{
    QStringList texts;
    for (const Tag* made : card.findChildren<Tag*>()) texts << made->text();
    return texts;
}

}  // namespace

// Each slot with a `_data` partner runs once per row of it, and builds its own line and card, so
// no edit carries over from one row to the next.
class TestLineRowCard : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so every card is built under the kit theme whose tones the
    // stock and border checks compare against.
    void initTestCase() { applyKitTheme(); }

    void tags_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("tags");
        // The maximum in brackets is the line's pendingQty and the number is its
        // sourceOrderNumber. The next two rows take one of them away each: without a pending
        // quantity the brackets go, and without a number the tag falls back to "Sale Order".
        QTest::newRow("pulled with its maximum") << "pulled" << QStringList{"KUR-101", "From SO-2627-0001 (max 8)", "Stock: 14.5"};
        QTest::newRow("loaded from a saved voucher") << "saved" << QStringList{"KUR-101", "From SO-2627-0001", "Stock: 14.5"};
        QTest::newRow("linked without a number") << "unnumbered" << QStringList{"KUR-101", "From Sale Order (max 8)", "Stock: 14.5"};
        // Zero stock and unknown stock are different cases: a figure of 0 still gets a tag, while
        // an unset figure gets none.
        QTest::newRow("direct, 0 stock") << "zero" << QStringList{"KUR-101", "0 stock"};
        QTest::newRow("direct, no stock figure") << "nostock" << QStringList{"KUR-101"};
    }
    void tags()
    {
        QFETCH(QString, shape);
        // Only the two stock shapes are direct lines; the other three start linked and then lose
        // at most one field.
        SaleLineItem line = dispatchLine(shape != QLatin1String("zero") && shape != QLatin1String("nostock"));
        if (shape == QLatin1String("saved")) line.pendingQty.reset();
        if (shape == QLatin1String("unnumbered")) line.sourceOrderNumber.clear();
        if (shape == QLatin1String("zero")) line.draft.tallyStock = 0;
        if (shape == QLatin1String("nostock")) line.draft.tallyStock.reset();
        const LineRowCard card(line, true, 0, {}, {});
        QTEST(tagTexts(card), "tags");
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("sale-line-title"))->text(), QStringLiteral("Cotton Printed Kurti · M / Red"));
        // Only the zero shape is checked for colour: running out is shown in the danger tone.
        if (shape == QLatin1String("zero"))
            QCOMPARE(card.findChild<Tag*>(QStringLiteral("sale-line-stock"))->color(), tone(Palette::danger));
    }

    void quantityEdits_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("boxes");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("changes");
        // In pack mode the typed number counts boxes, and the pieces follow from it: 3 boxes × 6
        // pieces = 18. A refused entry leaves the line at its starting 1 box and 6 pieces and
        // reports no change.
        QTest::newRow("3 boxes of 6") << "pack" << "3" << qint64(3) << 18.0 << 1;
        QTest::newRow("2.5 boxes refused") << "pack" << "2.5" << qint64(1) << 6.0 << 0;
        QTest::newRow("0 boxes refused") << "pack" << "0" << qint64(1) << 6.0 << 0;
        // Loose quantities may have a fraction, unlike boxes. The box count stays at 1 because
        // unit mode does not touch it.
        QTest::newRow("7.25 loose") << "unit" << "7.25" << qint64(1) << 7.25 << 1;
        QTest::newRow("negative refused") << "unit" << "-2" << qint64(1) << 4.0 << 0;
        QTest::newRow("words refused") << "unit" << "four" << qint64(1) << 4.0 << 0;
        QTest::newRow("empty refused") << "unit" << "" << qint64(1) << 4.0 << 0;
    }
    void quantityEdits()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        SaleLineItem line = dispatchLine(true);
        line.draft.entryMode = mode;
        line.draft.piecesPerBox = 6;
        // One box of 6 has to agree with the 6 pieces, since the entry is expected to open showing
        // "1". In unit mode the line keeps its 4 pieces.
        if (mode == QLatin1String("pack")) line.draft.quantity = 6;
        int changes = 0;
        LineRowCard card(line, true, 0, [&] { ++changes; }, {});
        QCOMPARE(card.quantityEntry()->label(), mode == QLatin1String("pack") ? QStringLiteral("Boxes") : QStringLiteral("piece"));
        QCOMPARE(card.quantityEntry()->text(), mode == QLatin1String("pack") ? QStringLiteral("1") : QStringLiteral("4"));
        // Setting the text from code takes the same path as typing, so the line and the change
        // count can be checked straight away, without running the event loop.
        card.quantityEntry()->setText(typed);
        QTEST(line.draft.boxes, "boxes");
        QTEST(line.draft.quantity, "quantity");
        QTEST(changes, "changes");
    }

    void rateEdits_data()
    {
        QTest::addColumn<qint64>("startPaise");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("paise");
        QTest::addColumn<bool>("overridden");
        QTest::newRow("whole rupees") << qint64(12500) << "125" << "130" << qint64(13000) << true;
        // The entry is in rupees and the line in paise. 99.999 rupees is 9999.9 paise, which
        // rounds to 10000, while a starting 12550 is shown with both decimals as "125.50".
        QTest::newRow("with paise") << qint64(12550) << "125.50" << "99.999" << qint64(10000) << true;
        // Overridden means different from the catalogue's 12500 paise, not merely edited: typing
        // 125 over a rate of 130 clears the flag again.
        QTest::newRow("the catalogue rate again") << qint64(13000) << "130" << "125" << qint64(12500) << false;
        QTest::newRow("0 refused") << qint64(12500) << "125" << "0" << qint64(12500) << false;
        QTest::newRow("words refused") << qint64(12500) << "125" << "abc" << qint64(12500) << false;
        // A rate of 0 stands for no rate and shows as an empty entry, though typing "0" is
        // refused.
        QTest::newRow("no rate starts empty") << qint64(0) << "" << "450" << qint64(45000) << true;
    }
    void rateEdits()
    {
        QFETCH(qint64, startPaise);
        QFETCH(QString, typed);
        SaleLineItem line = dispatchLine(false);
        line.draft.ratePaise = startPaise;
        // The flag has to match the starting rate, or a refused entry, which leaves it alone,
        // would be compared with a wrong start. 12500 begins as not overridden; 13000 begins as
        // overridden.
        line.draft.rateOverridden = startPaise != line.draft.catalogRatePaise;
        int changes = 0;
        LineRowCard card(line, true, 0, [&] { ++changes; }, {});
        QVERIFY(card.rateEntry());
        QCOMPARE(card.rateEntry()->label(), QStringLiteral("Rate ₹"));
        QTEST(card.rateEntry()->text(), "shown");
        card.rateEntry()->setText(typed);
        QTEST(line.draft.ratePaise, "paise");
        QTEST(line.draft.rateOverridden, "overridden");
        // The expected amount is worked out from the line itself, so this checks that the label
        // keeps up with the edit. The arithmetic is pinned with fixed figures in
        // amountFollowsEditsAndDiscount().
        QCOMPARE(card.amount()->text(), money(line.draft.totalPaise(0)));
    }

    void amountFollowsEditsAndDiscount()
    {
        SaleLineItem line = dispatchLine(true);
        // Tax and discount are both in basis points: 500 is 5 %, and the 1000 handed to the card
        // is 10 %.
        line.draft.expectedTaxBps = 500;
        LineRowCard card(line, true, 1000, {}, {});
        // 4 × ₹125 = ₹500, less 10 % = ₹450, with 5 % tax = ₹472.50.
        QCOMPARE(card.amount()->text(), money(47250));
        // Twice the pieces: 8 × ₹125 = ₹1000, less 10 % = ₹900, with 5 % tax = ₹945. Both
        // callbacks are empty here, so the card has to update its amount by itself.
        card.quantityEntry()->setText(QStringLiteral("8"));
        QCOMPARE(card.amount()->text(), money(94500));
    }

    void ratesHidden()
    {
        SaleLineItem line = dispatchLine(true);
        int changes = 0;
        LineRowCard card(line, false, 0, [&] { ++changes; }, {});
        // The accessors return null and no amount label is found among the children, so a user
        // without the right gets no such widgets at all, rather than hidden ones. The quantity
        // stays editable and still reports its change.
        QVERIFY(!card.rateEntry());
        QVERIFY(!card.amount());
        QVERIFY(!card.findChild<QLabel*>(QStringLiteral("sale-line-amount")));
        card.quantityEntry()->setText(QStringLiteral("6"));
        QCOMPARE(line.draft.quantity, 6.0);
        QCOMPARE(changes, 1);
    }

    // Rates shown without the right to override one: the rate is text, the amount stays, and
    // only the quantity is typed in.
    void rateReadOnlyWithoutOverride_data()
    {
        QTest::addColumn<qint64>("ratePaise");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a rate") << qint64(12500) << money(12500) + QStringLiteral(" / piece");
        QTest::newRow("without a rate") << qint64(0) << QStringLiteral("No rate");
    }
    void rateReadOnlyWithoutOverride()
    {
        QFETCH(qint64, ratePaise);
        SaleLineItem line = dispatchLine(true);
        line.draft.ratePaise = ratePaise;
        // The last argument withdraws the right to override; the nullptr before it is the parent
        // widget.
        LineRowCard card(line, true, 0, {}, {}, nullptr, false);
        QVERIFY(!card.rateEntry());
        QVERIFY(!card.findChild<InputField*>(QStringLiteral("sale-line-rate")));
        QVERIFY(card.rateShown());
        QTEST(card.rateShown()->text(), "shown");
        QVERIFY(card.amount());
        card.quantityEntry()->setText(QStringLiteral("6"));
        // With no discount and no tax set on the line, the total is plain rate × quantity: 12500 ×
        // 6 = 75000 paise, and 0 in the row without a rate, where the amount label is still
        // present.
        QCOMPARE(card.amount()->text(), money(ratePaise * 6));
        QCOMPARE(line.draft.ratePaise, ratePaise);
        // With the right the entry is offered and no text stands in for it.
        const LineRowCard editable(line, true, 0, {}, {});
        QVERIFY(editable.rateEntry());
        QVERIFY(!editable.rateShown());
    }

    // A narrow card puts its entries under the description, which then spans the card; a wide
    // one keeps them beside it.
    void narrowCardStacks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        QTest::newRow("560") << 560 << true;
        QTest::newRow("900") << 900 << false;
    }
    void narrowCardStacks()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        SaleLineItem line = dispatchLine(true);
        LineRowCard card(line, true, 0, {}, {});
        card.resize(width, 200);
        // The height depends on the width, because stacking makes the card taller. The first
        // resize fixes the width, and this one asks for the height that goes with it, falling back
        // to the size hint when the layout gives none.
        card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height());
        card.show();
        // Layout settles through events after show(), hence the retrying checks here and below.
        QTRY_COMPARE(card.stacked(), stacked);
        QTRY_VERIFY(card.quantityEntry()->isVisible());
        const QWidget* title = card.findChild<QLabel*>(QStringLiteral("sale-line-title"));
        const QWidget* entry = card.quantityEntry();
        // One comparison serves both rows: stacked, the entry starts at or below the bottom of the
        // title; side by side, it must not.
        QTRY_COMPARE(entry->geometry().top() >= title->geometry().bottom(), stacked);
        // At 560 the title has to be wider than 420, which shows that it took over the room the
        // entries gave up.
        if (stacked) QTRY_VERIFY2(title->width() > width * 3 / 4, qPrintable(QString::number(title->width())));
        QVERIFY(card.amount()->geometry().right() <= card.removeButton()->geometry().left());
        QVERIFY(card.removeButton()->geometry().right() < width);
    }

    void removing()
    {
        SaleLineItem line = dispatchLine(false);
        int removed = 0;
        // The card only reports the click. Taking the line away is left to the callback, which
        // here just counts, so the card is still there afterwards.
        LineRowCard card(line, true, 0, {}, [&] { ++removed; });
        QCOMPARE(card.removeButton()->toolTip(), QStringLiteral("Remove line"));
        card.removeButton()->click();
        QCOMPARE(removed, 1);
    }

    // A merge that changes the quantity shows at once; an entry being typed in is left alone.
    void refreshFollowsTheLine()
    {
        SaleLineItem line = dispatchLine(false);
        LineRowCard card(line, true, 0, {}, {});
        // "5." is an unfinished number: it is not accepted, so the line stays at 4 while the entry
        // keeps the text. Refreshing with the line unchanged must not overwrite it, or the user
        // could never get as far as typing 5.5. Once the line itself moves to 9, the line wins and
        // the text is replaced.
        card.quantityEntry()->setText(QStringLiteral("5."));
        QCOMPARE(line.draft.quantity, 4.0);
        card.refresh(0);
        QCOMPARE(card.quantityEntry()->text(), QStringLiteral("5."));
        line.draft.quantity = 9;
        card.refresh(0);
        QCOMPARE(card.quantityEntry()->text(), QStringLiteral("9"));
        line.draft.ratePaise = 20000;
        card.refresh(0);
        QCOMPARE(card.rateEntry()->text(), QStringLiteral("200"));
    }

    void borders_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("linked") << true;
        QTest::newRow("direct") << false;
    }
    void borders()
    {
        QFETCH(bool, linked);
        SaleLineItem line = dispatchLine(linked);
        LineRowCard card(line, true, 0, {}, {});
        card.resize(720, card.sizeHint().height());
        const QImage picture = grabImage(card);
        // The middle of the top row lies on the border and well away from the corners. Halving the
        // picture's own width keeps that true at any pixel ratio.
        const QRgb edge = picture.pixel(picture.width() / 2, 0);
        // A linked line has a border of the primary tone mixed into the surface at 0.3; a direct
        // line has the plain border tone. The check allows a difference of 12 rather than asking
        // for an exact match.
        const QColor expected = linked ? mix(tone(Palette::surface), tone(Palette::primary), 0.3) : tone(Palette::border);
        QVERIFY2(near(edge, expected.rgba(), 12), qPrintable(QColor(edge).name()));
    }

    // Pictures: a pulled line, a direct line with 0 stock and no rate, and both with rates hidden.
    void shots_data()
    {
        QTest::addColumn<bool>("showRates");
        QTest::addColumn<int>("width");
        QTest::newRow("rates-1400") << true << 1400;
        QTest::newRow("rates-900") << true << 900;
        QTest::newRow("no-rates-900") << false << 900;
        QTest::newRow("rates-700") << true << 700;
    }
    void shots()
    {
        QFETCH(bool, showRates);
        QFETCH(int, width);
        // Boxes, pieces per box and quantity are set by hand and must agree: 2 × 12 = 24.
        SaleLineItem pulled = dispatchLine(true);
        pulled.draft.entryMode = QStringLiteral("pack");
        pulled.draft.piecesPerBox = 12;
        pulled.draft.boxes = 2;
        pulled.draft.quantity = 24;
        SaleLineItem direct = dispatchLine(false);
        direct.draft.name = QStringLiteral("Rayon Palazzo Set with a longer name for the wrap");
        direct.draft.tallyStock = 0;
        direct.draft.ratePaise = 0;
        // The page is declared after both lines, so it and the cards it owns are destroyed first,
        // while the lines they refer to still exist.
        QWidget page;
        page.setStyleSheet(QString());
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
        layout->setSpacing(Space::s);
        layout->addWidget(new LineRowCard(pulled, showRates, 0, {}, {}, &page));
        layout->addWidget(new LineRowCard(direct, showRates, 0, {}, {}, &page));
        // About the room the composer's dispatch panel leaves its cards in a window this wide.
        const int room = width - (width >= 1200 ? 400 : 300);
        // Twice: the first width lets narrow cards stack, the second height fits them stacked.
        for (int pass = 0; pass < 2; ++pass) {
            page.resize(room, page.hasHeightForWidth() ? page.heightForWidth(room) : page.sizeHint().height());
            // Applies the layout at once; the page is never shown here, so no event would do it
            // before the next pass measures the height.
            page.layout()->activate();
        }
        // The row's tag makes the file name unique, as in "sale-line-cards-rates-1400". Nothing is
        // compared: the pictures are there to be looked at.
        saveShot(page, QStringLiteral("sale-line-cards-") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Supplies main() with an application object, which widgets need. The moc file is included below
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLineRowCard)
#include "test_line_row_card.moc"
