// Reading fields of service records: one rule for a missing key, a null value and a record
// that is not a map; text in its text form, trimmed on request; numbers, with text read as a
// number only when asked; ids as text.
#include "api/record_reader.h"

#include <QtTest>

// Drives the record readers with small JSON texts and compares each answer with a table row. Each
// row of fields() reads the same key "v" through the presence, value, text, trimmed and number
// readers, so their answers for one input are held together. The id rows and the nested reads use
// inputs of their own. The tests share no state: each parses its own record, and their order does
// not matter.
class TestRecordReader : public QObject
{
    Q_OBJECT

private slots:
    void fields_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        // Number as it stands, and with text read as a number; NaN means none.
        QTest::addColumn<double>("number");
        QTest::addColumn<double>("numberFromText");

        // NaN compares unequal to itself, so it can stand for no number in a double column but has
        // to be tested with qIsNaN, as compareNumber does.
        const double none = qQNaN();
        QTest::newRow("missing") << R"({"other":"x"})" << false << "" << "" << none << none;
        QTest::newRow("null") << R"({"v":null})" << false << "" << "" << none << none;
        // The list holds the text v, the very key asked for, and still has no such field: an
        // element is not a key.
        QTest::newRow("not a map") << R"(["v"])" << false << "" << "" << none << none;
        QTest::newRow("null record") << "null" << false << "" << "" << none << none;
        QTest::newRow("text") << R"({"v":"Cotton"})" << true << "Cotton" << "Cotton" << none << none;
        QTest::newRow("padded text") << R"({"v":"  Silk  "})" << true << "  Silk  " << "Silk" << none << none;
        QTest::newRow("blank text") << R"({"v":"   "})" << true << "   " << "" << none << none;
        QTest::newRow("empty text") << R"({"v":""})" << true << "" << "" << none << none;
        QTest::newRow("integer") << R"({"v":42})" << true << "42" << "42" << 42.0 << 42.0;
        QTest::newRow("negative") << R"({"v":-7})" << true << "-7" << "-7" << -7.0 << -7.0;
        QTest::newRow("real") << R"({"v":12.5})" << true << "12.5" << "12.5" << 12.5 << 12.5;
        // Without NumberText::Read a text gives no number even when it holds digits; with it the
        // surrounding spaces are passed over, so " 250000 " reads as 250000 while textAt keeps
        // them.
        QTest::newRow("whole number as text") << R"({"v":" 250000 "})" << true << " 250000 " << "250000" << none
                                              << 250000.0;
        QTest::newRow("decimal as text") << R"({"v":"3.25"})" << true << "3.25" << "3.25" << none << 3.25;
        QTest::newRow("words") << R"({"v":"lots"})" << true << "lots" << "lots" << none << none;
        // Qt's own text conversion takes inf as a number, so the reader has to turn away results
        // that are not finite.
        QTest::newRow("infinity as text") << R"({"v":"inf"})" << true << "inf" << "inf" << none << none;
        QTest::newRow("boolean") << R"({"v":true})" << true << "true" << "true" << none << none;
        QTest::newRow("list") << R"({"v":[1,"a"]})" << true << R"([1,"a"])" << R"([1,"a"])" << none << none;
        QTest::newRow("map") << R"({"v":{"a":1}})" << true << R"({"a":1})" << R"({"a":1})" << none << none;
    }

    void fields()
    {
        QFETCH(QString, record);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QFETCH(double, number);
        QFETCH(double, numberFromText);
        const Json r = Json::parse(record.toStdString());

        QCOMPARE(fieldAt(r, "v") != nullptr, present);
        QCOMPARE(valueAt(r, "v").is_null(), !present);
        QCOMPARE(textAt(r, "v"), text);
        QCOMPARE(trimmedTextAt(r, "v"), trimmed);

        const auto compareNumber = [](std::optional<double> read, double expected) {
            // A failed QCOMPARE returns from the lambda alone; the failure is recorded, and
            // fields() goes on to the next reading.
            QCOMPARE(read.has_value(), !qIsNaN(expected));
            if (read) QCOMPARE(*read, expected);
        };
        compareNumber(numberAt(r, "v"), number);
        compareNumber(numberAt(r, "v", NumberText::Read), numberFromText);
        compareNumber(numberOf(valueAt(r, "v"), NumberText::Read), numberFromText);
    }

    void idsAreText_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("id");
        QTest::newRow("text id") << R"({"id":"a-1"})" << "a-1";
        QTest::newRow("number id") << R"({"id":1042})" << "1042";
        QTest::newRow("null id") << R"({"id":null})" << "";
        QTest::newRow("no id") << R"({"name":"x"})" << "";
        QTest::newRow("not a record") << R"("a-1")" << "";
    }

    void idsAreText()
    {
        QFETCH(QString, record);
        QFETCH(QString, id);
        QCOMPARE(idOf(Json::parse(record.toStdString())), id);
    }

    void nestedReadsThroughNothing()
    {
        // Reading into a missing or null map keeps reading nothing, without throwing.
        const Json r = Json::parse(R"({"stock":null,"note":{"text":" pinned "}})");
        // valueAt gives a null value for the null stock, and textAt takes that as a record without
        // fields.
        QCOMPARE(textAt(valueAt(r, "stock"), "unit"), QString());
        QCOMPARE(textAt(valueAt(r, "missing"), "unit"), QString());
        QCOMPARE(trimmedTextAt(valueAt(r, "note"), "text"), QStringLiteral("pinned"));
    }
};

QTEST_GUILESS_MAIN(TestRecordReader)
#include "test_record_reader.moc"
