// The quotation editor's state without its widgets: the valid-until date in calendar days, the
// live totals, the discount gate, the 40-line cap, line edits and the request id a retry keeps.
#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quote_editor/quote_editor_state.h"
#include "support/await_task.h"
#include "support/refused_port.h"

#include <QtTest>

namespace {

// Prices are in paise and tax in basis points: 10000 with 500 is ₹100.00 at 5 %. The minimum is
// also the quantity a new line starts with.
Json article(const char* id, qint64 price, qint64 taxBps, int minQty = 1)
{
    return Json{{"id", id}, {"sku", std::string("SKU-") + id}, {"name", std::string("Article ") + id}, {"unit", "piece"},
                {"minQty", minQty}, {"pricePaise", price}, {"taxBps", taxBps}};
}

// Fixed input with two customers and, unless told otherwise, one article with a minimum of 6. The
// date is a constant, so the expected valid-until dates don't depend on the day the tests run.
QuoteEditorInput given(bool owner, std::vector<Json> articles = {article("a1", 10000, 500, 6)})
{
    QuoteEditorInput input;
    input.customers = {Json{{"id", "c1"}, {"company", "Ruchi Fabrics"}}, Json{{"id", "c2"}, {"company", "Mehta Textiles"}}};
    input.articles = std::move(articles);
    input.today = QStringLiteral("2027-01-01");
    input.owner = owner;
    return input;
}

// Gives the message with which requestBody() throws, or an empty text when the body can be built;
// the tests below read empty as "accepted".
QString refusal(const QuoteEditorState& state)
{
    try {
        (void)state.requestBody();
        return {};
    } catch (const std::exception& error) {
        return failureText(error);
    }
}

}  // namespace

// Each test builds its own state, so none depends on another's edits. Only retryKeepsTheRequestId
// calls save(); the others work on the state and the request body without sending anything. The
// SalesApi is declared ahead of the state in each test and so outlives it.
class TestQuoteEditorState : public QObject
{
    Q_OBJECT

private slots:
    void opensWithTheFirstCustomerAndArticle()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false));
        QCOMPARE(state.leadId, QStringLiteral("c1"));
        QCOMPARE(state.validUntil, QStringLiteral("2027-01-15"));
        QCOMPARE(state.discount, QStringLiteral("0"));
        QCOMPARE(state.terms, QStringLiteral("Confirm the size and colour assortment before order acceptance."));
        QCOMPARE(state.lines.size(), std::size_t(1));
        QCOMPARE(state.lines[0].quantity, QStringLiteral("6"));
        QVERIFY(state.lines[0].variant.isEmpty());

        // With allArticlesAsLines set, the editor opens with one line per article instead of the
        // first article alone, each at its own minimum: 1 for a1 and 3 for a2.
        QuoteEditorInput all = given(false, {article("a1", 100, 0), article("a2", 200, 0, 3)});
        all.allArticlesAsLines = true;
        QuoteEditorState every(api, all);
        QCOMPARE(every.lines.size(), std::size_t(2));
        QCOMPARE(every.lines[1].quantity, QStringLiteral("3"));
    }

    // Fourteen calendar days, across month and year ends, leap days and the days on which
    // clocks elsewhere move an hour.
    void validUntilCountsCalendarDays_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("validUntil");
        QTest::newRow("plain") << "2027-01-01" << "2027-01-15";
        // Six days lead to 31 January and the other eight to 8 February.
        QTest::newRow("month end") << "2027-01-25" << "2027-02-08";
        // Eight days reach 28 February and six more 6 March; in the leap year below, nine days
        // reach the 29th and five more 5 March.
        QTest::newRow("february, no leap day") << "2027-02-20" << "2027-03-06";
        QTest::newRow("february, leap day") << "2028-02-20" << "2028-03-05";
        QTest::newRow("year end") << "2027-12-25" << "2028-01-08";
        // British clocks go forward on 28 March 2027 and back on 31 October 2027, so this span and
        // the next each contain a day that is not 24 hours long.
        QTest::newRow("spring clock change") << "2027-03-20" << "2027-04-03";
        QTest::newRow("autumn clock change") << "2027-10-25" << "2027-11-08";
    }

    void validUntilCountsCalendarDays()
    {
        QFETCH(QString, today);
        QFETCH(QString, validUntil);
        QCOMPARE(quoteValidUntil(today), validUntil);
        // The same under a zone whose clocks change, where 1,209,600 seconds is a day off.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "Europe/London");
        // The C library takes up a changed TZ for certain only after tzset(), so it follows both
        // the change and the return to the earlier zone.
        tzset();
        QCOMPARE(quoteValidUntil(today), validUntil);
        qputenv("TZ", zone);
        tzset();
    }

    void validUntilStaysFromTodayOn()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false));
        // Today is the earliest date accepted. The day before and an empty text are both turned
        // away without an error and leave 2027-01-01 standing.
        state.chooseValidUntil(QStringLiteral("2027-01-01"));
        QCOMPARE(state.validUntil, QStringLiteral("2027-01-01"));
        state.chooseValidUntil(QStringLiteral("2026-12-31"));
        QCOMPARE(state.validUntil, QStringLiteral("2027-01-01"));
        state.chooseValidUntil(QString());
        QCOMPARE(state.validUntil, QStringLiteral("2027-01-01"));
    }

    void totalsFollowWhatIsTyped_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<qint64>("subtotal");
        QTest::addColumn<qint64>("discountPaise");
        QTest::addColumn<qint64>("tax");
        // Two lines: ₹100.00 at 5 % tax (quantity typed), ₹33.33 at 12 % tax, 3 pieces.
        QTest::newRow("no discount") << "6" << "0" << qint64(69999) << qint64(0) << qint64(3000 + 1200);
        // Discount and tax are rounded on each line. 7.5 % of 60000 is 4500, and of 9999 it is
        // 749.925, so 750. Tax is taken after the discount: 5 % of 55500 is 2775, and 12 % of 9249
        // is 1109.88, so 1110.
        QTest::newRow("7.5 %") << "6" << "7.5" << qint64(69999) << qint64(4500 + 750) << qint64(2775 + 1110);
        // A quantity that can't be read makes its line count as nothing while typing goes on. The
        // second line remains: 3 × 3333 = 9999, with 1199.88 of tax rounded to 1200.
        QTest::newRow("half a piece counts as none") << "2.5" << "0" << qint64(9999) << qint64(0) << qint64(1200);
        QTest::newRow("letters count as none") << "six" << "0" << qint64(9999) << qint64(0) << qint64(1200);
        QTest::newRow("unreadable discount is 0 %") << "6" << "ten" << qint64(69999) << qint64(0) << qint64(4200);
        QTest::newRow("negative discount is 0 %") << "6" << "-5" << qint64(69999) << qint64(0) << qint64(4200);
        QTest::newRow("three decimals is 0 %") << "6" << "1.234" << qint64(69999) << qint64(0) << qint64(4200);
        // The preview stops at 100 %, so the discount equals the subtotal and no tax is left. The
        // same text makes requestBody() throw, as the discount gate tests show.
        QTest::newRow("above 100 % shows 100 %") << "6" << "100.5" << qint64(69999) << qint64(69999) << qint64(0);
        QTest::newRow("more pieces than a line takes") << "99999999999999999" << "0" << qint64(9999) << qint64(0)
                                                       << qint64(1200);
    }

    void totalsFollowWhatIsTyped()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, discount);
        QFETCH(qint64, subtotal);
        QFETCH(qint64, discountPaise);
        QFETCH(qint64, tax);
        SalesApi api;
        QuoteEditorState state(api, given(true));
        QCOMPARE(state.addArticles({article("a2", 3333, 1200, 3)}), 1);
        // Lines are addressed by their key, not by position. Only the first line's quantity is
        // typed; the second keeps its minimum of 3.
        state.setQuantity(state.lines[0].key, quantity);
        state.setDiscount(discount);
        const Json totals = state.preview();
        QCOMPARE(amountOf(totals, "subtotalPaise"), subtotal);
        QCOMPARE(amountOf(totals, "discountPaise"), discountPaise);
        QCOMPARE(amountOf(totals, "taxPaise"), tax);
        // Tax is added on top of the discounted sum: in the 7.5 % row 69999 − 5250 + 3885 = 68634.
        QCOMPARE(amountOf(totals, "totalPaise"), subtotal - discountPaise + tax);
    }

    // Without an access record the owner flag stands in for the unlimited discount right.
    void discountGate_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<qint64>("discountBps");
        const QString sales = QStringLiteral("Sales users can apply up to 10% discount unless granted unlimited discount permission.");
        const QString range = QStringLiteral("Discount must be between 0 and 100%.");
        const QString parse = QStringLiteral("Enter a positive amount with at most two decimals.");
        QTest::newRow("staff at 10 %") << false << "10" << QString() << qint64(1000);
        // The smallest step above the cap that two decimals allow; 10 % itself, in the row before,
        // goes through.
        QTest::newRow("staff at 10.01 %") << false << "10.01" << sales << qint64(0);
        QTest::newRow("staff at 100 %") << false << "100" << sales << qint64(0);
        QTest::newRow("owner at 10.01 %") << true << "10.01" << QString() << qint64(1001);
        QTest::newRow("owner at 100 %") << true << "100" << QString() << qint64(10000);
        // The owner is free of the 10 % cap but not of the 100 % limit, and gets a different
        // message for it.
        QTest::newRow("owner at 100.5 %") << true << "100.5" << range << qint64(0);
        QTest::newRow("owner, 1,000 is no percentage") << true << "1,000" << parse << qint64(0);
        QTest::newRow("negative") << true << "-5" << parse << qint64(0);
        QTest::newRow("three decimals") << true << "1.234" << parse << qint64(0);
        // Staff get the parse message here rather than the cap's: a text has to be readable as a
        // number before it is held against the limit.
        QTest::newRow("letters") << false << "abc" << parse << qint64(0);
        QTest::newRow("empty") << false << "" << parse << qint64(0);
    }

    void discountGate()
    {
        QFETCH(bool, owner);
        QFETCH(QString, discount);
        QFETCH(QString, refused);
        QFETCH(qint64, discountBps);
        SalesApi api;
        QuoteEditorState state(api, given(owner));
        state.setDiscount(discount);
        QCOMPARE(refusal(state), refused);
        // Asked for only when no refusal is expected, since requestBody() would throw in the other
        // rows. 10.01 becomes 1001 basis points.
        if (refused.isEmpty()) QCOMPARE(amountOf(state.requestBody(), "discountBps"), discountBps);
    }

    void quantitiesMustBeWhole_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("sent");
        // Spaces around the number are dropped. Rows marked as sent are all compared with 12, so
        // another accepted row needs that quantity too.
        QTest::newRow("whole") << " 12 " << true;
        QTest::newRow("half") << "2.5" << false;
        QTest::newRow("letters") << "a dozen" << false;
        QTest::newRow("negative") << "-3" << false;
        QTest::newRow("empty") << "" << false;
    }

    void quantitiesMustBeWhole()
    {
        QFETCH(QString, quantity);
        QFETCH(bool, sent);
        SalesApi api;
        QuoteEditorState state(api, given(false));
        state.setQuantity(state.lines[0].key, quantity);
        if (sent) {
            QCOMPARE(amountOf(state.requestBody()["lines"][0], "quantity"), 12);
        } else {
            // The message counts articles from 1, so the line at index 0 is "article 1". Unlike
            // the preview, which counts such a line as nothing, the request body refuses it.
            QCOMPARE(refusal(state), QStringLiteral("Enter a whole number as the quantity of article 1."));
        }
    }

    void bodyCarriesTrimmedTexts()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false));
        state.setTerms(QStringLiteral("  Net 30 days \n"));
        // An assortment of nothing but spaces is sent as an empty text, while the terms above lose
        // only their outer spaces and the line break.
        state.setVariant(state.lines[0].key, QStringLiteral("   "));
        state.chooseLead(QStringLiteral("c2"));
        const Json body = state.requestBody();
        QCOMPARE(textAt(body, "requestId"), state.saveRequestId());
        QCOMPARE(textAt(body, "leadId"), QStringLiteral("c2"));
        QCOMPARE(textAt(body, "validUntil"), QStringLiteral("2027-01-15"));
        QCOMPARE(textAt(body, "terms"), QStringLiteral("Net 30 days"));
        QCOMPARE(textAt(body["lines"][0], "variant"), QString());
        QCOMPARE(textAt(body["lines"][0], "productId"), QStringLiteral("a1"));
    }

    void fortyLinesAtMost()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false));
        std::vector<Json> many;
        // The state already opened with one line, so 37 more make 38 and leave room for two.
        for (int i = 0; i < 37; ++i) many.push_back(article("a1", 100, 0));
        QCOMPARE(state.addArticles(many), 37);
        QCOMPARE(state.lines.size(), std::size_t(38));
        QVERIFY(state.canAddLine());
        std::vector<Json> five;
        for (const char* id : {"b1", "b2", "b3", "b4", "b5"}) five.push_back(article(id, 100, 0, 2));
        // Five are offered and two fit, so b1 and b2 are taken and the rest dropped without an
        // error. The return value is the number taken, which is how a caller learns that some were
        // left out.
        QCOMPARE(state.addArticles(five), 2);
        QCOMPARE(state.lines.size(), std::size_t(40));
        QVERIFY(!state.canAddLine());
        // The two taken are offered in every line's choice; the dropped ones are not.
        QCOMPARE(state.availableProducts.size(), std::size_t(3));
        QCOMPARE(state.addArticles({article("b6", 100, 0)}), 0);
    }

    void linesKeepTheirOwnTexts()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false, {article("a1", 100, 0, 6), article("a2", 200, 0, 4)}));
        // Gives the lines a1, a2, a1. An article may appear twice, so only the key tells the first
        // and third lines apart.
        state.addArticles({article("a2", 200, 0, 4), article("a1", 100, 0, 6)});
        QCOMPARE(state.lines.size(), std::size_t(3));
        for (std::size_t i = 0; i < 3; ++i) {
            state.setQuantity(state.lines[i].key, QString::number(10 + i));
            state.setVariant(state.lines[i].key, QStringLiteral("set %1").arg(i));
        }
        // Leaves the lines with 10 and 12. The third moves up to index 1 and brings its quantity
        // and "set 2" along, which would fail if texts were held by position.
        state.removeLine(state.lines[1].key);
        QCOMPARE(state.lines.size(), std::size_t(2));
        QCOMPARE(state.lines[0].quantity, QStringLiteral("10"));
        QCOMPARE(state.lines[1].quantity, QStringLiteral("12"));
        QCOMPARE(state.lines[1].variant, QStringLiteral("set 2"));

        // Another article starts at its own minimum and keeps the assortment.
        state.chooseArticle(state.lines[1].key, QStringLiteral("a2"));
        QCOMPARE(textAt(state.lines[1].product, "id"), QStringLiteral("a2"));
        QCOMPARE(state.lines[1].quantity, QStringLiteral("4"));
        QCOMPARE(state.lines[1].variant, QStringLiteral("set 2"));

        // The last line stays.
        state.removeLine(state.lines[1].key);
        // By now one line is left, and asking to remove it changes nothing.
        state.removeLine(state.lines[0].key);
        QCOMPARE(state.lines.size(), std::size_t(1));
    }

    void searchedCustomerJoinsTheChoice()
    {
        SalesApi api;
        QuoteEditorState state(api, given(false));
        // An empty choice, as from a picker closed without one, keeps the current customer.
        state.chooseCustomers({});
        QCOMPARE(state.leadId, QStringLiteral("c1"));
        // Only the first of several is used: c9 is selected and joins the two given customers,
        // making three, while c8 is left out.
        state.chooseCustomers({Json{{"id", "c9"}, {"company", "Naya Saree"}}, Json{{"id", "c8"}, {"company", "Other"}}});
        QCOMPARE(state.leadId, QStringLiteral("c9"));
        QCOMPARE(state.availableLeads.size(), std::size_t(3));
        // c2 is already among the choices, so it is selected without being added a second time.
        state.chooseCustomers({Json{{"id", "c2"}, {"company", "Mehta Textiles"}}});
        QCOMPARE(state.leadId, QStringLiteral("c2"));
        QCOMPARE(state.availableLeads.size(), std::size_t(3));
    }

    // A failed save keeps the draft and its request id, so the retry is the same quotation.
    void retryKeepsTheRequestId()
    {
        RefusedPort refused;
        SalesApi api(refused.origin());
        // A static setting that reaches past this one api object: it shortens the time limits so
        // the failing attempts end soon, and the last line of the test sets it back to 1.
        SalesApi::scaleTimeLimitsForTests(0.05);
        QuoteEditorState state(api, given(false));
        const QString id = state.saveRequestId();
        QVERIFY(!id.isEmpty());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto outcome = settle(state.save());
            QVERIFY(outcome.done);
            // A failed save doesn't throw to its caller. The task ends normally with an empty
            // optional, and the reason is left in error().
            QVERIFY(!outcome.value->has_value());
            QVERIFY(state.error().has_value());
            // The saving mark must be cleared after a failure, so that the second attempt starts
            // from the same footing as the first.
            QVERIFY(!state.saving());
            QCOMPARE(state.saveRequestId(), id);
            QCOMPARE(textAt(state.requestBody(), "requestId"), id);
        }
        // A refusal found before sending shows its text the same way.
        state.setDiscount(QStringLiteral("12"));
        // These are staff rights, so 12 % is above the cap. The new message takes the place of the
        // connection failure left by the attempts before, and the request id still stays the same.
        const auto capped = settle(state.save());
        QVERIFY(capped.done);
        QCOMPARE(*state.error(),
                 QStringLiteral("Sales users can apply up to 10% discount unless granted unlimited discount permission."));
        QCOMPARE(state.saveRequestId(), id);
        SalesApi::scaleTimeLimitsForTests(1);
    }
};

QTEST_MAIN(TestQuoteEditorState)
#include "test_quote_editor_state.moc"
