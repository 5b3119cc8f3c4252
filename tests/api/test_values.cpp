/*
 * Checks the value helpers: money and hundredths texts, amount parsing, dates, request ids, record
 * lists, quote totals, plural words and URL escaping. Most tests are pairs, a _data slot that
 * lists inputs with expected results and a slot of the same name that runs once per row. Amounts
 * are whole hundredths throughout, so many rows probe rounding, signs and the limits of qint64.
 * Where a helper can refuse its input, the test catches FormatError and checks that the row
 * expected a refusal.
 */
#include "api/api_exception.h"
#include "api/values.h"

#include <QDateTime>
#include <QTimeZone>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <limits>

#include <optional>

// Several tables here have Json columns, and Qt Test stores column values by their metatype.
Q_DECLARE_METATYPE(Json)

namespace {

// Both parsers, for amounts and for percentages, must refuse with this same text.
const QString kRefusal = QStringLiteral("Enter a positive amount with at most two decimals.");

// The currency sign comes first and a minus follows it, so callers pass the minus as part of the
// rest, as in "-123.45".
QString rupees(const char* rest)
{
    return QString::fromUtf8("\u20B9") + QString::fromUtf8(rest);
}

} // namespace

class TestValues : public QObject
{
    Q_OBJECT

private slots:
    void moneyForms_data()
    {
        QTest::addColumn<Json>("amount");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("expected");

        // The last two digits are paise, leaving 1234567 rupees. Grouping takes three digits from
        // the right and then pairs: 567, 34, 12.
        QTest::newRow("lakh grouping") << Json(123456789) << false << rupees("12,34,567.89");
        QTest::newRow("four digits") << Json(100000) << false << rupees("1,000.00");
        QTest::newRow("three digits") << Json(99999) << false << rupees("999.99");
        QTest::newRow("zero") << Json(0) << false << rupees("0.00");
        QTest::newRow("missing") << Json() << false << rupees("0.00");
        QTest::newRow("a few paise") << Json(5) << false << rupees("0.05");
        QTest::newRow("crore") << Json(12345678901) << false << rupees("12,34,56,789.01");
        QTest::newRow("negative small") << Json(-12345) << false << rupees("-123.45");
        QTest::newRow("negative grouped") << Json(-123456) << false << rupees("-1,234.56");
        // A real amount is still in paise: 123456.4 rounds to 123456, which is 1,234.56.
        QTest::newRow("real amount") << Json(123456.4) << false << rupees("1,234.56");
        // 99.6 paise rounds to 100 before it is split, so the result is 1.00 and not 0.99 or
        // 0.100.
        QTest::newRow("real rounds to paise") << Json(99.6) << false << rupees("1.00");
        QTest::newRow("negative real") << Json(-1234567.0) << false << rupees("-12,345.67");
        // The positive counterpart of this value does not fit in a qint64, so simply negating it
        // to get the digits would overflow.
        QTest::newRow("most negative") << Json(std::numeric_limits<qint64>::min()) << false
                                       << rupees("-92,23,37,20,36,85,47,758.08");

        // One lakh rupees is 10000000 paise, so 12345678 is 1.2345678 lakh, shown with two
        // decimals. Thousands get one decimal.
        QTest::newRow("compact lakh") << Json(12345678) << true << rupees("1.23L");
        QTest::newRow("compact thousand") << Json(250000) << true << rupees("2.5K");
        QTest::newRow("compact below thousand") << Json(99999) << true << rupees("999.99");
        // The unit is picked from the unrounded amount. 9999999 is one paisa short of a lakh, so
        // it stays in thousands, and 99.99999 then rounds up to 100.0.
        QTest::newRow("compact thousand form chosen first") << Json(9999999) << true << rupees("100.0K");
        QTest::newRow("compact exactly one lakh") << Json(10000000) << true << rupees("1.00L");
        QTest::newRow("compact negative") << Json(-12345678) << true << rupees("-1.23L");
        QTest::newRow("compact negative thousand") << Json(-250000) << true << rupees("-2.5K");
        QTest::newRow("compact real") << Json(250000.0) << true << rupees("2.5K");
        // A missing amount, like one below a thousand rupees, keeps the full form even when
        // compact is asked for.
        QTest::newRow("compact missing") << Json() << true << rupees("0.00");
    }

    void moneyForms()
    {
        QFETCH(Json, amount);
        QFETCH(bool, compact);
        QFETCH(QString, expected);
        QCOMPARE(money(amount, MoneyOptions{compact}), expected);
        // Whole amounts also go through the qint64 overload, which must agree with the Json one.
        // Null and real amounts have no such counterpart and are left out.
        if (amount.is_number_integer()) QCOMPARE(money(amount.get<qint64>(), MoneyOptions{compact}), expected);
    }

    void dateOnlyKeepsTheDateAsItStands()
    {
        QCOMPARE(dateOnly(QDate(2026, 3, 7)), QStringLiteral("2026-03-07"));
        // Years below 1000 are padded to four digits, which keeps the dates sortable as text.
        QCOMPARE(dateOnly(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
        // Late evening in a zone far east of UTC stays on its own day.
        const QDateTime evening(QDate(2026, 1, 9), QTime(23, 30), QTimeZone(14 * 3600));
        QCOMPARE(dateOnly(evening), QStringLiteral("2026-01-09"));
    }

    void requestIdIsAVersionFourUuid()
    {
        static const QRegularExpression shape(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        QSet<QChar> variants;
        // With four equally likely variant digits, missing one of them in 2000 draws is
        // practically impossible, so the check on their count does not fail by chance.
        for (int i = 0; i < 2000; ++i) {
            const QString id = requestId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            // Position 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three
            // hyphens come before it.
            variants.insert(id.at(19));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 2000);
        // Every variant digit turns up, so the two random bits below it are kept.
        QCOMPARE(variants.size(), 4);
    }

    void parseHundredthsValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        // Outer blanks are trimmed and commas dropped, leaving 1250.5, which is 125050 hundredths.
        QTest::newRow("commas and blanks") << QStringLiteral("  1,250.5 ") << qint64(125050);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
        QTest::newRow("two decimals") << QStringLiteral("12.34") << qint64(1234);
        // A single decimal stands for tenths, so 5 counts as 50 and not as 5.
        QTest::newRow("one decimal is tenths") << QStringLiteral("0.5") << qint64(50);
        QTest::newRow("whole") << QStringLiteral("18") << qint64(1800);
        // There are more digits here than any qint64 has, yet the value is small, so length alone
        // must not cause a refusal.
        QTest::newRow("leading zeros") << QStringLiteral("0000000000000000000000000007.05") << qint64(705);
        // In hundredths this is 9223372036854775807, exactly the upper limit.
        QTest::newRow("largest that fits") << QStringLiteral("92233720368547758.07")
                                           << std::numeric_limits<qint64>::max();
    }

    void parseHundredthsValues()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(parseHundredths(text), expected);
    }

    void parseHundredthsRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("three decimals") << QStringLiteral("12.345");
        QTest::newRow("sign") << QStringLiteral("-5");
        QTest::newRow("plus sign") << QStringLiteral("+5");
        // Blanks are trimmed only at the ends; one between digits is refused, not skipped.
        QTest::newRow("blank inside") << QStringLiteral("1 000");
        QTest::newRow("empty") << QString();
        QTest::newRow("only blanks") << QStringLiteral("   ");
        QTest::newRow("point without decimals") << QStringLiteral("5.");
        QTest::newRow("point first") << QStringLiteral(".5");
        QTest::newRow("letters") << QStringLiteral("12a");
        // These are Arabic-Indic digits, which QChar::isDigit would accept, so the parser has to
        // test for 0 to 9 itself.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662");
        // The whole part still fits after scaling by 100; it is adding the last 8 that passes the
        // limit.
        QTest::newRow("one past the largest") << QStringLiteral("92233720368547758.08");
        // The number fits in a qint64 as it stands, but not once it is multiplied by 100.
        QTest::newRow("a digit too many") << QStringLiteral("922337203685477580");
        QTest::newRow("absurdly long") << QString(40, QLatin1Char('9'));
    }

    void parseHundredthsRefusals()
    {
        QFETCH(QString, text);
        try {
            const qint64 value = parseHundredths(text);
            // Reached only when the text was accepted; the parsed value goes into the message to
            // show how it was read.
            QFAIL(qPrintable(QStringLiteral("accepted as %1").arg(value)));
        } catch (const FormatError& error) {
            QCOMPARE(failureText(error), kRefusal);
        }
    }

    // In a percentage a comma is a decimal comma: refused, never read as a thousands mark.
    void parsePercentHundredthsValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");  // -1: refused
        QTest::newRow("decimal comma") << QStringLiteral("1,5") << qint64(-1);
        QTest::newRow("decimal comma, two places") << QStringLiteral("12,50") << qint64(-1);
        // parseHundredths would drop this comma and read 1000; here even a well-placed thousands
        // mark is refused.
        QTest::newRow("thousands mark") << QStringLiteral("1,000") << qint64(-1);
        // 1.5 percent is 150 hundredths of a percent, and outer blanks are trimmed as they are for
        // amounts.
        QTest::newRow("point") << QStringLiteral(" 1.5 ") << qint64(150);
        QTest::newRow("whole") << QStringLiteral("10") << qint64(1000);
        QTest::newRow("three decimals") << QStringLiteral("1.255") << qint64(-1);
    }

    void parsePercentHundredthsValues()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        try {
            QCOMPARE(parsePercentHundredths(text), expected);
        } catch (const FormatError& error) {
            // A refusal passes only in rows marked -1. A -1 row whose text is accepted already
            // fails at the comparison above.
            QCOMPARE(expected, qint64(-1));
            QCOMPARE(failureText(error), kRefusal);
        }
    }

    void recordsShapes_data()
    {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<int>("count");  // -1: a failure
        // A missing key, a null value and a null answer all count as an empty list, not as a
        // failure.
        QTest::newRow("missing key") << Json::parse(R"({"other":[]})") << 0;
        QTest::newRow("null value") << Json::parse(R"({"items":null})") << 0;
        QTest::newRow("no answer") << Json() << 0;
        QTest::newRow("two records") << Json::parse(R"({"items":[{"id":1},{"id":2}]})") << 2;
        QTest::newRow("empty list") << Json::parse(R"({"items":[]})") << 0;
        QTest::newRow("not a list") << Json::parse(R"({"items":{"id":1}})") << -1;
        // One element that is not an object refuses the whole list; the good record before it is
        // not returned on its own.
        QTest::newRow("text element") << Json::parse(R"({"items":[{"id":1},"two"]})") << -1;
        QTest::newRow("list element") << Json::parse(R"({"items":[[1]]})") << -1;
        QTest::newRow("null element") << Json::parse(R"({"items":[null]})") << -1;
        QTest::newRow("answer is a list") << Json::parse(R"([{"id":1}])") << -1;
    }

    void recordsShapes()
    {
        QFETCH(Json, answer);
        QFETCH(int, count);
        // Stays empty when records() throws, which keeps a failure (-1) apart from a list with no
        // elements (0).
        std::optional<std::vector<Json>> list;
        try {
            list = records(answer, "items");
        } catch (const FormatError&) {
        }
        QCOMPARE(list ? int(list->size()) : -1, count);
        // In the row with two records the ids are 1 and 2, so the last id equals the count only if
        // the order is kept.
        if (list && count > 0) QCOMPARE(list->back()["id"].get<int>(), count);
    }

    void recordsAreCopies()
    {
        Json answer = Json::parse(R"({"items":[{"id":"a","tags":["x"]}]})");
        auto list = records(answer, "items");
        // Editing a returned record must leave the answer it came from unchanged.
        list[0]["id"] = "changed";
        QCOMPARE(answer["items"][0]["id"].get<std::string>(), std::string("a"));
    }

    void isOpenByStage_data()
    {
        QTest::addColumn<Json>("customer");
        QTest::addColumn<bool>("open");
        QTest::newRow("won") << Json::parse(R"({"stage":"Won"})") << false;
        QTest::newRow("lost") << Json::parse(R"({"stage":"Lost"})") << false;
        QTest::newRow("negotiation") << Json::parse(R"({"stage":"Negotiation"})") << true;
        // Only the exact stages Won and Lost close a customer, so one without a stage is open, and
        // so is "won" in lower case in the next row.
        QTest::newRow("no stage") << Json::parse(R"({"company":"A"})") << true;
        QTest::newRow("other case") << Json::parse(R"({"stage":"won"})") << true;
    }

    void isOpenByStage()
    {
        QFETCH(Json, customer);
        QFETCH(bool, open);
        QCOMPARE(isOpen(customer), open);
    }

    void previewQuoteTotals_data()
    {
        QTest::addColumn<Json>("lines");
        QTest::addColumn<qint64>("discountBps");
        QTest::addColumn<Json>("expected");

        // Subtotal 3 × 10000 = 30000; discount at 250 bps is 750; tax at 1000 bps is taken on the
        // discounted 29250 and gives 2925; total 30000 - 750 + 2925 = 32175.
        QTest::newRow("one line")
            << Json::parse(R"([{"product":{"pricePaise":10000,"taxBps":1000},"quantity":3}])") << qint64(250)
            << Json::parse(R"({"subtotalPaise":30000,"discountPaise":750,"taxPaise":2925,"totalPaise":32175})");
        // 3 × (101 × 50 bps = 0.505 → 1): per-line rounding gives 3, not round(1.515) = 2.
        QTest::newRow("rounded per line")
            << Json::parse(R"([{"product":{"pricePaise":101,"taxBps":0},"quantity":1},
                               {"product":{"pricePaise":101,"taxBps":0},"quantity":1},
                               {"product":{"pricePaise":101,"taxBps":0},"quantity":1}])")
            << qint64(50)
            << Json::parse(R"({"subtotalPaise":303,"discountPaise":3,"taxPaise":0,"totalPaise":300})");
        // The tax is 100 × 50 / 10000 = 0.5, rounded to 1, on the first line and 0.49, rounded to
        // 0, on the second, so 1 in all.
        QTest::newRow("half rounds up, below half down")
            << Json::parse(R"([{"product":{"pricePaise":100,"taxBps":50},"quantity":1},
                               {"product":{"pricePaise":100,"taxBps":49},"quantity":1}])")
            << qint64(0)
            << Json::parse(R"({"subtotalPaise":200,"discountPaise":0,"taxPaise":1,"totalPaise":201})");
        // Price and rate are cut to 999 and 500 before any arithmetic. The subtotal is 1998 and
        // the tax 99.9, which is then rounded to 100.
        QTest::newRow("real numbers truncated")
            << Json::parse(R"([{"product":{"pricePaise":999.9,"taxBps":500.7},"quantity":2}])") << qint64(0)
            << Json::parse(R"({"subtotalPaise":1998,"discountPaise":0,"taxPaise":100,"totalPaise":2098})");
        // With no lines the result still carries all four keys, each zero, whatever the discount.
        QTest::newRow("no lines") << Json::array() << qint64(1000)
                                  << Json::parse(R"({"subtotalPaise":0,"discountPaise":0,"taxPaise":0,"totalPaise":0})");
    }

    void previewQuoteTotals()
    {
        QFETCH(Json, lines);
        QFETCH(qint64, discountBps);
        QFETCH(Json, expected);
        const std::vector<Json> list(lines.begin(), lines.end());
        // Compared as text, so the key order counts too.
        QCOMPARE(QString::fromStdString(previewQuote(list, discountBps).dump()),
                 QString::fromStdString(expected.dump()));
    }

    void previewQuoteRefusesWrongShapes_data()
    {
        QTest::addColumn<Json>("line");
        QTest::newRow("no product") << Json::parse(R"({"quantity":1})");
        // Text is not converted to a number, even when it holds only digits.
        QTest::newRow("price as text") << Json::parse(R"({"product":{"pricePaise":"10","taxBps":0},"quantity":1})");
        QTest::newRow("no tax") << Json::parse(R"({"product":{"pricePaise":10},"quantity":1})");
        QTest::newRow("no quantity") << Json::parse(R"({"product":{"pricePaise":10,"taxBps":0}})");
        // A real price is truncated, but a real quantity is refused.
        QTest::newRow("fractional quantity")
            << Json::parse(R"({"product":{"pricePaise":10,"taxBps":0},"quantity":1.5})");
    }

    void previewQuoteRefusesWrongShapes()
    {
        QFETCH(Json, line);
        const std::vector<Json> lines{line};
        // The discount is zero, so the shape of the line is the only thing that can cause the
        // exception.
        QVERIFY_THROWS_EXCEPTION(FormatError, previewQuote(lines, 0));
    }
    void countedTexts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("singular");
        QTest::addColumn<QString>("plural");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one article") << qint64(1) << "article" << QString() << "1 article";
        // An empty plural means the singular with an s added; irregular words such as boxes have
        // to be passed in.
        QTest::newRow("two articles") << qint64(2) << "article" << QString() << "2 articles";
        QTest::newRow("zero takes the plural") << qint64(0) << "article" << QString() << "0 articles";
        QTest::newRow("one box") << qint64(1) << "box" << "boxes" << "1 box";
        QTest::newRow("three boxes") << qint64(3) << "box" << "boxes" << "3 boxes";
        QTest::newRow("zero pieces") << qint64(0) << "piece" << QString() << "0 pieces";
        QTest::newRow("a phrase") << qint64(1) << "matching customer" << QString() << "1 matching customer";
        // Only exactly 1 takes the singular, so -1 is plural like 0.
        QTest::newRow("minus one") << qint64(-1) << "line" << QString() << "-1 lines";
        QTest::newRow("large") << qint64(100000) << "customer" << QString() << "100000 customers";
    }

    void countedTexts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, singular);
        QFETCH(QString, plural);
        QFETCH(QString, expected);
        QCOMPARE(counted(count, singular, plural), expected);
    }

    // The same word goes through both helpers: countWord adds an s to any word unless the count is
    // 1, while unitWord changes only units it knows.
    void countAndUnitWords_data()
    {
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expectedNoun");
        QTest::addColumn<QString>("expectedUnit");
        QTest::newRow("one piece") << 1.0 << "piece" << "piece" << "piece";
        QTest::newRow("zero pieces") << 0.0 << "piece" << "pieces" << "pieces";
        QTest::newRow("half a pair is plural") << 0.5 << "pair" << "pairs" << "pairs";
        QTest::newRow("one and a half") << 1.5 << "pack" << "packs" << "packs";
        QTest::newRow("dozen stays") << 3.0 << "dozen" << "dozens" << "dozen";
        QTest::newRow("kg stays") << 2.0 << "kg" << "kgs" << "kg";
        // countWord adds its s blindly and gives Noss, which is why free-form units belong in
        // unitWord.
        QTest::newRow("unknown unit stays") << 5.0 << "Nos" << "Noss" << "Nos";
        // Known units are matched by case, so Piece is left alone although piece becomes pieces.
        QTest::newRow("capitalised unit stays") << 5.0 << "Piece" << "Pieces" << "Piece";
        QTest::newRow("no unit") << 5.0 << "" << "s" << "";
    }

    void countAndUnitWords()
    {
        QFETCH(double, count);
        QFETCH(QString, word);
        QFETCH(QString, expectedNoun);
        QFETCH(QString, expectedUnit);
        QCOMPARE(countWord(count, word), expectedNoun);
        QCOMPARE(unitWord(count, word), expectedUnit);
    }

    // Unlike money(), this form has no currency sign and no grouping. The bareWhole column differs
    // only where the hundredths are 00.
    void hundredthsTexts_data()
    {
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("bareWhole");
        QTest::newRow("zero") << qint64(0) << "0.00" << "0";
        QTest::newRow("paise alone") << qint64(7) << "0.07" << "0.07";
        QTest::newRow("rupees and paise") << qint64(123456) << "1234.56" << "1234.56";
        QTest::newRow("whole rupees") << qint64(120000) << "1200.00" << "1200";
        // In integer division -50 / 100 is 0, so the minus can't be taken from the whole part and
        // has to be written separately.
        QTest::newRow("half a rupee owed") << qint64(-50) << "-0.50" << "-0.50";
        QTest::newRow("owed") << qint64(-1250) << "-12.50" << "-12.50";
        QTest::newRow("whole owed") << qint64(-1200) << "-12.00" << "-12";
        QTest::newRow("the most negative") << std::numeric_limits<qint64>::min() << "-92233720368547758.08"
                                          << "-92233720368547758.08";
    }

    void hundredthsTexts()
    {
        QFETCH(qint64, hundredths);
        QFETCH(QString, expected);
        QFETCH(QString, bareWhole);
        QCOMPARE(hundredthsText(hundredths), expected);
        QCOMPARE(hundredthsText(hundredths, {.bareWhole = true}), bareWhole);
    }

    // The two escapes differ in these rows only for a blank: %20 in a path segment, + in a query
    // component.
    void urlParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("component");
        QTest::newRow("plain") << "Kurta-01_a.b~" << "Kurta-01_a.b~" << "Kurta-01_a.b~";
        QTest::newRow("another route") << "a/b?c#d" << "a%2Fb%3Fc%23d" << "a%2Fb%3Fc%23d";
        QTest::newRow("blanks") << "Shah & Sons" << "Shah%20%26%20Sons" << "Shah+%26+Sons";
        // A real plus has to become %2B, since a bare + in a query component stands for a blank.
        QTest::newRow("a plus and a percent") << "a+b=100%" << "a%2Bb%3D100%25" << "a%2Bb%3D100%25";
        // Input is taken as plain text, so a percent sign is escaped even when it looks like part
        // of an escape already.
        QTest::newRow("a written escape") << "%20" << "%2520" << "%2520";
        QTest::newRow("marks") << "!*'()" << "%21%2A%27%28%29" << "%21%2A%27%28%29";
        // Each UTF-8 byte is escaped on its own: three for the rupee sign, two for ü.
        QTest::newRow("not ascii") << "₹ü" << "%E2%82%B9%C3%BC" << "%E2%82%B9%C3%BC";
    }

    void urlParts()
    {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        QFETCH(QString, component);
        QCOMPARE(pathSegment(text), segment);
        QCOMPARE(queryComponent(text), component);
    }

    void aQueryComponentKeepsTheMarksItIsGiven()
    {
        QCOMPARE(queryComponent(QStringLiteral("a b!*'()"), "!*'()"), QStringLiteral("a+b!*'()"));
        // The second argument lists marks to leave unescaped. Only those are spared, so the slash
        // still becomes %2F.
        QCOMPARE(queryComponent(QStringLiteral("a*b/c"), "*"), QStringLiteral("a*b%2Fc"));
    }
};

QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
