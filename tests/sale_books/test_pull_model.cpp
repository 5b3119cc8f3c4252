// The pull's picks without widgets: what each line opens with, the controls that change the picks,
// the remainder warnings, and the dispatch lines that applying makes (quantities, boxes, rates,
// tax and terms).
#include "api/json.h"
#include "sale_books/pull/pull_model.h"

#include <QtTest>

namespace {

// An open order line; a key given null is left out.
Json orderLine(const QString& id, Json fields = Json::object())
{
    // The defaults describe an untouched order line: 10 ordered, none dispatched, 10 pending, 25
    // in stock and 4 suggested. Test rows override just the keys they are about, so their expected
    // numbers rest on these values, and changing one here shifts results in many tests.
    Json line{{"lineId", id.toStdString()}, {"productId", "itm-" + id.toStdString()}, {"name", "Cotton Kurti"},
              {"variant", "M / Red"}, {"sku", "KUR-" + id.toStdString()}, {"category", "Kurti"}, {"size", "M"},
              {"color", "Red"}, {"unit", "piece"}, {"rateBasis", "piece"}, {"ratePaise", 45000}, {"taxBps", 500},
              {"entryMode", "unit"}, {"piecesPerBox", 1}, {"orderedQty", 10}, {"dispatchedQty", 0},
              {"pendingQty", 10}, {"availableStock", 25}, {"suggestedDispatchQty", 4}};
    for (const auto& [key, value] : fields.items()) {
        // Erasing the key tests a field that is absent, not one that is present with a null value.
        if (value.is_null()) line.erase(key);
        else line[key] = value;
    }
    return line;
}

// Terms overwrite the defaults key by key. There is no default for creditDays, so an order made
// without it has no such key. Unlike in orderLine, a null given here would be stored as null.
Json order(const QString& id, const QString& number, Json lines, Json terms = Json::object())
{
    Json made{{"id", id.toStdString()}, {"number", number.toStdString()}, {"orderDate", "2027-01-01"},
              {"status", "accepted"}, {"transportName", ""}, {"agentName", ""}, {"paymentTerms", ""},
              {"lines", std::move(lines)}};
    for (const auto& [key, value] : terms.items()) made[key] = value;
    return made;
}

PullRequest request(Json orders, bool ratesVisible = true)
{
    PullRequest made;
    made.openOrders = std::move(orders);
    made.partyCompany = QStringLiteral("Meera Textiles");
    made.ratesVisible = ratesVisible;
    return made;
}

// The ids so-1 and l1 are fixed because opening() builds a voucher line that must match them, and
// applying() checks that they come through.
PullRequest oneLine(Json fields, bool ratesVisible = true)
{
    return request(Json::array({order("so-1", "SO-1", Json::array({orderLine("l1", std::move(fields))}))}), ratesVisible);
}

// The order index comes first, then the line index within that order, both from 0.
constexpr PullAt kFirst{0, 0};

}  // namespace

// Each test builds its own model from JSON and reads the results straight from it, so no state
// passes between tests or rows.
class TestPullModel : public QObject
{
    Q_OBJECT

private slots:
    void opening_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<double>("held");  // quantity of the voucher's line for it; 0 for none
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("picked");
        // The rows show the order of choice for the opening number: a quantity already on the
        // voucher, then the suggestion, then the pending quantity, then 0. A line that opens above
        // 0 is picked.
        QTest::newRow("suggested 4 of 10 pending") << R"({})" << 0.0 << "4" << true;
        QTest::newRow("pending only") << R"({"suggestedDispatchQty":null,"pendingQty":6})" << 0.0 << "6" << true;
        QTest::newRow("neither") << R"({"suggestedDispatchQty":null,"pendingQty":null})" << 0.0 << "0" << false;
        // A suggestion of 0 counts as an answer, so the 10 pending are not used in its place.
        QTest::newRow("suggested 0") << R"({"suggestedDispatchQty":0})" << 0.0 << "0" << false;
        // The voucher's 7.5 wins over the suggested 4.
        QTest::newRow("on the voucher already") << R"({})" << 7.5 << "7.5" << true;
        // Text where a number belongs is skipped like an absent key, so the line falls back to the
        // 3 pending.
        QTest::newRow("a spoiled number reads as missing") << R"({"suggestedDispatchQty":"many","pendingQty":3})" << 0.0
                                                           << "3" << true;
    }
    void opening()
    {
        QFETCH(QString, fields);
        QFETCH(double, held);
        PullRequest made = oneLine(Json::parse(fields.toStdString()));
        if (held > 0) {
            SaleLineItem line;
            // Both ids are set because line ids can repeat between orders.
            line.sourceOrderId = QStringLiteral("so-1");
            line.sourceLineId = QStringLiteral("l1");
            line.draft.quantity = held;
            made.currentLines.push_back(line);
        }
        const PullModel model(made);
        // QTEST compares the value with the current row's column of that name, so the names here
        // must match those in opening_data.
        QTEST(model.entry(kFirst), "entry");
        QTEST(model.picked(kFirst), "picked");
    }

    void controls_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("typed");  // typed first, before the control
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("picked");
        QTest::newRow("select all pending") << R"({})" << "" << "all" << "10" << true;
        // Selecting all ticks the line even though its entry is 0, so picked does not imply a
        // quantity above 0.
        QTest::newRow("select all keeps a line with nothing pending") << R"({"pendingQty":0})" << "" << "all" << "0"
                                                                       << true;
        // The typed 2 is replaced: filling goes back to the suggestion whatever was entered
        // before.
        QTest::newRow("fill from stock") << R"({"suggestedDispatchQty":7})" << "2" << "fill" << "7" << true;
        QTest::newRow("fill from stock unticks 0") << R"({"suggestedDispatchQty":0})" << "3" << "fill" << "0" << false;
        QTest::newRow("fill from stock unticks missing") << R"({"suggestedDispatchQty":null})" << "3" << "fill" << "0"
                                                         << false;
        // The line opens unticked at 0, and ticking it brings in the 10 pending. The next row
        // shows that a number already there is left alone.
        QTest::newRow("tick fills 0 with pending") << R"({"suggestedDispatchQty":0})" << "" << "tick" << "10" << true;
        QTest::newRow("tick keeps a number") << R"({"suggestedDispatchQty":0})" << "3" << "tick" << "3" << true;
        // The 4 stays in the entry after unticking, so quantity and pick are held apart.
        QTest::newRow("untick keeps the number") << R"({})" << "" << "untick" << "4" << false;
        QTest::newRow("typing picks") << R"({"suggestedDispatchQty":0})" << "5" << "" << "5" << true;
        // The line opens picked at 4, and typing 0 does not untick it.
        QTest::newRow("typing 0 leaves the pick") << R"({})" << "0" << "" << "0" << true;
        // Text that is no number is kept as typed, and the line stays unpicked as it opened.
        QTest::newRow("typing words leaves the pick") << R"({"suggestedDispatchQty":0})" << "ten" << "" << "ten"
                                                      << false;
    }
    void controls()
    {
        QFETCH(QString, fields);
        QFETCH(QString, typed);
        QFETCH(QString, control);
        PullModel model(oneLine(Json::parse(fields.toStdString())));
        // An empty column means that nothing is typed; it does not test clearing the entry.
        if (!typed.isEmpty()) model.typeEntry(kFirst, typed);
        if (control == QLatin1String("all")) model.selectAllPending();
        if (control == QLatin1String("fill")) model.fillFromLiveStock();
        if (control == QLatin1String("tick")) model.setTicked(kFirst, true);
        if (control == QLatin1String("untick")) model.setTicked(kFirst, false);
        QTEST(model.entry(kFirst), "entry");
        QTEST(model.picked(kFirst), "picked");
    }

    // Warnings only on orders that dispatch, under every line with a balance left there.
    void remainderWarnings()
    {
        // Every suggestion is 0, so nothing is picked at the start. The pending quantities 10, 5
        // and 0 give a line to dispatch, a line left whole and a line with no balance.
        const Json a = order("so-1", "SO-1",
                             Json::array({orderLine("l1", {{"suggestedDispatchQty", 0}}),
                                          orderLine("l2", {{"suggestedDispatchQty", 0}, {"pendingQty", 5}}),
                                          orderLine("l3", {{"suggestedDispatchQty", 0}, {"pendingQty", 0}})}));
        // The second order reuses the line id l1, so a warning that went by line id alone would
        // show up here by mistake.
        const Json b = order("so-2", "SO-2", Json::array({orderLine("l1", {{"suggestedDispatchQty", 0}})}));
        PullModel model(request(Json::array({a, b})));
        QVERIFY(!model.offersRemainderConfirmation());
        QVERIFY(!model.remainderWarning({0, 0}));

        // Typing 6 also picks the line, so SO-1 now dispatches. Its l1 leaves 10 − 6 = 4, the
        // unpicked l2 leaves all 5, l3 has nothing to leave, and SO-2 stays silent.
        model.typeEntry({0, 0}, QStringLiteral("6"));
        QCOMPARE(model.remainderWarning({0, 0}).value_or(QString()), QStringLiteral("Remaining 4 stays pending on SO-1"));
        QCOMPARE(model.remainderWarning({0, 1}).value_or(QString()), QStringLiteral("Remaining 5 stays pending on SO-1"));
        QVERIFY(!model.remainderWarning({0, 2}));
        QVERIFY(!model.remainderWarning({1, 0}));
        QVERIFY(model.offersRemainderConfirmation());

        model.typeEntry({0, 1}, QStringLiteral("5"));
        // 10 − 9.9995 leaves 0.0005, which is small enough to count as no balance. With l2 at 5 of
        // 5 the order has nothing left to confirm.
        model.typeEntry({0, 0}, QStringLiteral("9.9995"));
        QVERIFY(model.remainderWarning({0, 0}) == std::nullopt);
        QVERIFY(!model.offersRemainderConfirmation());
    }

    void applying_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("composerMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("boxes");
        QTest::addColumn<double>("effective");
        // The quantity is cut to the pending 10 when the lines are made, not while typing. The
        // line's own unit mode also wins over the composer's pack mode.
        QTest::newRow("15 typed of 10 pulls 10") << R"({})" << "pack" << "15" << "unit" << qint64(1) << 10.0;
        QTest::newRow("a fraction in unit mode") << R"({})" << "unit" << "7.25" << "unit" << qint64(1) << 7.25;
        // 10 pieces do not fill a box of 12, so the line turns to unit mode and keeps the exact
        // quantity instead of rounding to a box.
        QTest::newRow("pack 10 of 12 a box stays 10") << R"({"entryMode":"pack","piecesPerBox":12,"pendingQty":40})"
                                                      << "unit" << "10" << "unit" << qint64(1) << 10.0;
        // 30 / 10 is a whole 3 boxes, so pack mode is kept.
        QTest::newRow("pack 30 of 10 a box is 3 boxes") << R"({"entryMode":"pack","piecesPerBox":10,"pendingQty":40})"
                                                        << "unit" << "30" << "pack" << qint64(3) << 30.0;
        // Without a mode of its own the line takes the composer's pack mode, and 12 / 6 gives 2
        // boxes.
        QTest::newRow("no mode follows the composer") << R"({"entryMode":null,"piecesPerBox":6,"pendingQty":40})"
                                                      << "pack" << "12" << "pack" << qint64(2) << 12.0;
        // At 1 piece a box, the 3 pieces count as 3 boxes.
        QTest::newRow("pieces per box missing reads 1") << R"({"entryMode":"pack","piecesPerBox":null})" << "unit" << "3"
                                                        << "pack" << qint64(3) << 3.0;
    }
    void applying()
    {
        QFETCH(QString, fields);
        QFETCH(QString, composerMode);
        QFETCH(QString, typed);
        PullRequest made = oneLine(Json::parse(fields.toStdString()));
        // Set before the model is built, because the model takes its request at construction.
        made.entryMode = composerMode;
        PullModel model(made);
        model.typeEntry(kFirst, typed);
        const PullOutcome outcome = model.apply();
        QCOMPARE(outcome.pulledLines.size(), std::size_t(1));
        const SaleLineItem& line = outcome.pulledLines.front();
        QTEST(line.draft.entryMode, "mode");
        QTEST(line.draft.boxes, "boxes");
        // In pack mode this is boxes times pieces per box, as in 3 × 10 = 30, so a wrong split
        // between the two shows up here.
        QTEST(line.draft.effectiveQuantity(), "effective");
        QCOMPARE(line.sourceOrderId, QStringLiteral("so-1"));
        QCOMPARE(line.sourceOrderNumber, QStringLiteral("SO-1"));
        QCOMPARE(line.sourceLineId, QStringLiteral("l1"));
        QVERIFY(line.pendingQty.has_value());
        // The order line's id goes into sourceLineId; the pulled line's own id stays empty.
        QVERIFY(line.lineId.isEmpty());
    }

    void rates_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("ratesVisible");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<qint64>("totalPaise");  // at no discount, 2 pulled
        // 2 × 45000 = 90000, and 500 basis points of tax, which is 5%, add 4500 to make 94500.
        QTest::newRow("the order's rate and tax") << R"({})" << true << qint64(45000) << false << "piece"
                                                  << qint64(94500);
        QTest::newRow("no rate stays unset") << R"({"ratePaise":null})" << true << qint64(0) << false << "piece"
                                             << qint64(0);
        // The same missing rate as in the row above, but here the request says rates are not
        // visible. That alone sets the hidden flag, which tells a withheld rate from one that was
        // never set.
        QTest::newRow("a rate held back is hidden") << R"({"ratePaise":null})" << false << qint64(0) << true << "piece"
                                                    << qint64(0);
        QTest::newRow("no tax rate") << R"({"taxBps":null})" << true << qint64(45000) << false << "piece" << qint64(90000);
        // 2 pieces cannot fill a box of 12, so the line goes out loose and its box rate must be
        // converted: 120000 / 12 = 10000 a piece, and 2 pieces make 20000. Keeping the box rate
        // would charge each piece as a whole box.
        QTest::newRow("a box rate on loose pieces goes per piece")
            << R"({"entryMode":"pack","piecesPerBox":12,"rateBasis":"box","ratePaise":120000,"taxBps":0})" << true
            << qint64(10000) << false << "piece" << qint64(20000);
    }
    void rates()
    {
        QFETCH(QString, fields);
        QFETCH(bool, ratesVisible);
        PullModel model(oneLine(Json::parse(fields.toStdString()), ratesVisible));
        model.typeEntry(kFirst, QStringLiteral("2"));
        const PullOutcome outcome = model.apply();
        QCOMPARE(outcome.pulledLines.size(), std::size_t(1));
        const OrderLineDraft& draft = outcome.pulledLines.front().draft;
        QTEST(draft.ratePaise, "rate");
        QTEST(draft.rateHidden, "hidden");
        QTEST(draft.rateBasis, "basis");
        QTEST(draft.totalPaise(0), "totalPaise");
        // The pulled rate is also recorded as the catalog rate, so the line does not count as
        // overridden.
        QCOMPARE(draft.catalogRatePaise, draft.ratePaise);
        QVERIFY(!draft.rateOverridden);
        const Json sent = outcome.pulledLines.front().toSaleBookLineJson();
        // An unset or hidden rate is left out of the JSON, so its 0 is not sent as if it were a
        // price.
        QCOMPARE(sent.contains("ratePaise"), draft.ratePaise > 0 && !draft.rateHidden);
    }

    // Terms come from the first order something is dispatched from; nothing pulled changes nothing.
    void terms()
    {
        // Listed first but with a suggestion of 0, this order dispatches nothing, so its terms
        // must be passed over.
        const Json first = order("so-1", "SO-1", Json::array({orderLine("l1", {{"suggestedDispatchQty", 0}})}),
                                 {{"transportName", "VRL Logistics"}, {"agentName", "Ravi"}, {"creditDays", 15}});
        const Json second = order("so-2", "SO-2", Json::array({orderLine("l1")}),
                                  {{"transportName", "Gati"}, {"agentName", "Sunil"}, {"paymentTerms", "30 days"},
                                   {"creditDays", 30}});
        PullRequest made = request(Json::array({first, second}));
        // The request starts without the confirmation, so the true seen below can come only from
        // setConfirmRemainder.
        made.confirmPendingRemainder = false;
        PullModel model(made);
        model.setConfirmRemainder(true);
        PullOutcome outcome = model.apply();
        QCOMPARE(outcome.pulledLines.size(), std::size_t(1));
        QCOMPARE(outcome.transportName, QStringLiteral("Gati"));
        QCOMPARE(outcome.agentName, QStringLiteral("Sunil"));
        QCOMPARE(outcome.paymentTerms, QStringLiteral("30 days"));
        QCOMPARE(outcome.creditDays, std::optional<qint64>(30));
        QVERIFY(outcome.confirmPendingRemainder);

        // This unticks the last line being dispatched. The same model is applied again: the terms
        // come back empty, and the confirmation is false although it was set earlier and not
        // cleared.
        model.setTicked({1, 0}, false);
        outcome = model.apply();
        QVERIFY(outcome.pulledLines.empty());
        QVERIFY(outcome.transportName.isEmpty());
        QVERIFY(!outcome.creditDays);
        QVERIFY(!outcome.confirmPendingRemainder);
    }

    // Orders and lines keep the answer's order; a ticked line at 0 and a negative balance make no line.
    void linesInOrder()
    {
        // l1 will be ticked at 0, l2 has a suggestion but −2 pending, and l3 is an ordinary line,
        // so SO-1 should give l3 alone.
        const Json a = order("so-1", "SO-1",
                             Json::array({orderLine("l1"), orderLine("l2", {{"pendingQty", -2}, {"suggestedDispatchQty", 1}}),
                                          orderLine("l3", {{"suggestedDispatchQty", 2}})}));
        const Json b = order("so-2", "SO-2", Json::array({orderLine("l1", {{"suggestedDispatchQty", 3}})}));
        PullModel model(request(Json::array({a, b})));
        // The 0 is typed after the tick because ticking a line that stands at 0 can fill in its
        // pending quantity. Typing 0 leaves the tick, which gives the ticked line at 0 this test
        // needs.
        model.setTicked({0, 0}, true);
        model.typeEntry({0, 0}, QStringLiteral("0"));
        const PullOutcome outcome = model.apply();
        QStringList made;
        // Joining order number, line id and quantity lets one comparison check sequence, source
        // and amount, and tells the two l1 lines apart.
        for (const SaleLineItem& line : outcome.pulledLines)
            made << line.sourceOrderNumber + QLatin1Char('/') + line.sourceLineId + QLatin1Char('=')
                        + QString::number(line.draft.effectiveQuantity());
        QCOMPARE(made, QStringList({"SO-1/l3=2", "SO-2/l1=3"}));
    }

    void texts()
    {
        // Missing parts drop out together with their separators: an empty variant leaves the bare
        // name, and no stock value leaves out the stock figure. A missing unit reads as qty in the
        // entry label.
        const PullModel model(oneLine({{"variant", ""}, {"unit", nullptr}, {"availableStock", nullptr},
                                       {"dispatchedQty", 2.5}, {"pendingQty", 7.5}}));
        QCOMPARE(model.lineTitle(kFirst), QStringLiteral("Cotton Kurti"));
        QCOMPARE(model.figuresLine(kFirst), QStringLiteral("Ordered: 10 · Dispatched: 2.5 · Pending: 7.5"));
        QCOMPARE(model.entryLabel(kFirst), QStringLiteral("Dispatch (qty)"));
        QCOMPARE(model.orderHeading(0), QStringLiteral("SO-1 · Date: 2027-01-01"));
        // The default line has every part, so the same texts are checked with nothing left out.
        const PullModel full(oneLine({}));
        QCOMPARE(full.lineTitle(kFirst), QStringLiteral("Cotton Kurti · M / Red"));
        QCOMPARE(full.figuresLine(kFirst), QStringLiteral("Ordered: 10 · Dispatched: 0 · Pending: 10 · Stock: 25"));
        QCOMPARE(full.entryLabel(kFirst), QStringLiteral("Dispatch (piece)"));
    }
};

// The model needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPullModel)
#include "test_pull_model.moc"
