// Customer sorting: the natural text comparison as a table of cases, the seven keys with their
// labels, blank keys last in every direction, the tie-breaks, and the sort picker as a widget.
#include "customers/customer_sort.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_forms.h"
#include "kit/theme.h"
#include "support/json_text.h"
#include "support/shots.h"

#include <QComboBox>
#include <QtTest>

namespace {

// Takes each id in the order given, so a comparison of two lists checks order and content
// together, and a mismatch names the ids rather than dumping whole records.
QStringList idsOf(const std::vector<Json>& customers)
{
    QStringList ids;
    for (const Json& customer : customers) ids << QString::fromStdString(jsonText(customer["id"]));
    return ids;
}

// Reduces a comparison result to -1, 0 or 1, since only its sign is promised to callers: a result
// of 7 gives 1 - 0 = 1 and one of -7 gives 0 - 1 = -1.
int signOf(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// filled there, so a new case for the comparison or the sorting is one more newRow and no new
// code.
class TestCustomerSort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        loadNabruFonts();
    }

    void naturalComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers by value") << "Item 2" << "Item 10" << -1;
        QTest::newRow("case and blanks ignored") << "item 10" << "ITEM 10 " << 0;
        QTest::newRow("leading zeros do not count") << "a1" << "A01" << 0;
        QTest::newRow("007 equals 7") << "007" << "7" << 0;
        // The number is above 9223372036854775807, the largest signed 64-bit value, so digit runs
        // cannot be compared by turning them into a qint64.
        QTest::newRow("twenty digits beyond 9") << "12345678901234567890" << "9" << 1;
        QTest::newRow("fewer runs first") << "abc" << "abc1" << -1;
        // The first runs are "a" and "a " with its blank. Blanks inside a text therefore still
        // count, unlike those at its ends.
        QTest::newRow("shorter text run first") << "a1" << "a 1" << -1;
        // A digit run meeting a text run is not ranked by kind but by character code: '1' is 0x31
        // and 'a' is 0x61. The next two rows show the other side, where '-' (0x2D) and '.' (0x2E)
        // come before the digits.
        QTest::newRow("digit run against text by code") << "1abc" << "abc" << -1;
        QTest::newRow("hyphen before digit") << "-start" << "1start" << -1;
        QTest::newRow("full stop before digit") << ".dot" << "0dot" << -1;
        // The runs 2026 and "-" are equal, so 05 against 12 decides, compared as 5 and 12.
        QTest::newRow("dates field by field") << "2026-05-01" << "2026-12-01" << -1;
        QTest::newRow("same day") << "2026-05-01" << "2026-05-01" << 0;
        QTest::newRow("empty texts") << "" << "  " << 0;
        QTest::newRow("empty before text") << "" << "a" << -1;
        QTest::newRow("unicode lower case") << "ÉCLAT" << "éclat" << 0;
        // Only ASCII digits form number runs. Read as a number the left side would be 12 and the
        // pair would tie; as text its first character has a far higher code than '1'.
        QTest::newRow("other scripts' digits are text") << "१२" << "12" << 1;
        QTest::newRow("letters by code unit") << "b" << "a" << 1;
    }

    void naturalComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(signOf(customerTextCompare(a, b)), expected);
        // Swapping the sides must flip the sign. A sort relies on this: without it the order of
        // two customers would depend on which one it happened to compare first.
        QCOMPARE(signOf(customerTextCompare(b, a)), -expected);
    }

    void keysAndLabels()
    {
        QStringList keys, labels;
        for (const auto& entry : customerSortKeys()) {
            // Keys are plain ASCII, while the labels hold an en dash and have to be decoded as
            // UTF-8.
            keys << QString::fromLatin1(entry.key);
            labels << QString::fromUtf8(entry.label);
        }
        // The lists are compared position by position, so the order of the entries is fixed too.
        // The picker test below relies on it when it picks entry 4.
        QCOMPARE(keys, QStringList({"name_asc", "name_desc", "contact_asc", "city_asc", "value_desc", "value_asc",
                                    "followup_asc"}));
        QCOMPARE(labels, QStringList({"Customer A–Z", "Customer Z–A", "Contact name A–Z", "City A–Z",
                                      "Value: highest first", "Value: lowest first", "Follow-up: soonest first"}));
        QVERIFY(isCustomerSortKey(QStringLiteral("value_asc")));
        QVERIFY(!isCustomerSortKey(QStringLiteral("newest")));
    }

    // The company is trimmed only to decide whether it is blank; when it is not, it comes back
    // with its blanks kept. A blank one gives way to the contact, a null without a contact gives
    // an empty text, and a number is shown as its digits.
    void displayName()
    {
        QCOMPARE(customerDisplayName(jsonLiteral("{'company':'  Mehta Sarees ','contact':'Ravi'}")),
                 QStringLiteral("  Mehta Sarees "));
        QCOMPARE(customerDisplayName(jsonLiteral("{'company':'   ','contact':'Ravi'}")), QStringLiteral("Ravi"));
        QCOMPARE(customerDisplayName(jsonLiteral("{'company':null}")), QString());
        QCOMPARE(customerDisplayName(jsonLiteral("{'company':42}")), QStringLiteral("42"));
    }

    void sortedUnderKeys_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        // The names to sort by are "Anil" for c, taken from its contact, "Item 2" for a, "Item 10"
        // for b and none for n.
        const QString named = QStringLiteral(
            "[{'id':'n','company':'','contact':''},{'id':'b','company':'Item 10'},{'id':'a','company':'Item 2'},"
            "{'id':'c','company':'   ','contact':'Anil'}]");
        QTest::newRow("name ascending, nameless last") << named << "name_asc" << QStringList{"c", "a", "b", "n"};
        // Only the named customers turn round. Reversing the whole ascending result would put n
        // first.
        QTest::newRow("name descending, nameless still last") << named << "name_desc" << QStringList{"b", "a", "c", "n"};
        QTest::newRow("unknown key orders by name") << named << "newest" << QStringList{"c", "a", "b", "n"};
        // Zed leads, and the three Jains tie on the name. Contact A puts 3 next, and the two with
        // contact B are settled by id, 1 before 2. The direction of the key does not reach the
        // tie-breaks.
        QTest::newRow("same name descending keeps contact then id ascending")
            << "[{'id':'2','company':'Jain','contact':'B'},{'id':'1','company':'Jain','contact':'B'},"
               "{'id':'3','company':'Jain','contact':'A'},{'id':'4','company':'Zed'}]"
            << "name_desc" << QStringList{"4", "3", "1", "2"};
        QTest::newRow("a1 and A01 tie, then contact, then id")
            << "[{'id':'y','company':'A01','contact':'Mohan'},{'id':'x','company':'a1','contact':'Mohan'},"
               "{'id':'w','company':'a1','contact':'Arun'}]"
            << "name_asc" << QStringList{"w", "x", "y"};
        // Character '1' comes before '9', so "10" precedes "9"; the natural comparison would give
        // the opposite.
        QTest::newRow("ids by code, not naturally")
            << "[{'id':'10','company':'Same'},{'id':'9','company':'Same'}]" << "name_asc" << QStringList{"10", "9"};
        // A follow-up of one blank counts as undated, like a missing one. Both go to the end,
        // where the names A and D order them.
        QTest::newRow("follow-up soonest, undated last")
            << "[{'id':'none','company':'A'},{'id':'dec','company':'B','followUp':'2026-12-01'},"
               "{'id':'may','company':'C','followUp':'2026-05-01'},{'id':'blank','company':'D','followUp':' '}]"
            << "followup_asc" << QStringList{"may", "dec", "none", "blank"};
        QTest::newRow("contact, blank last")
            << "[{'id':'1','company':'A'},{'id':'2','company':'B','contact':'zoya'},{'id':'3','company':'C','contact':'Amit'}]"
            << "contact_asc" << QStringList{"3", "2", "1"};
        QTest::newRow("city, blank last")
            << "[{'id':'1','company':'A','city':''},{'id':'2','company':'B','city':'Surat'},{'id':'3','company':'C','city':'Agra'}]"
            << "city_asc" << QStringList{"3", "2", "1"};
        // A missing value counts as 0, so none and zero tie and their names, A before D, decide.
        // That is why they stand in the same order under both directions, between 2500 and -500.
        const QString valued = QStringLiteral(
            "[{'id':'none','company':'A'},{'id':'neg','company':'B','valuePaise':-500},"
            "{'id':'big','company':'C','valuePaise':900000},{'id':'zero','company':'D','valuePaise':0},"
            "{'id':'mid','company':'E','valuePaise':2500}]");
        QTest::newRow("value highest first, absent with the zeros")
            << valued << "value_desc" << QStringList{"big", "mid", "none", "zero", "neg"};
        QTest::newRow("value lowest first") << valued << "value_asc" << QStringList{"neg", "none", "zero", "mid", "big"};
    }

    void sortedUnderKeys()
    {
        QFETCH(QString, records);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        std::vector<Json> customers;
        for (const Json& record : jsonLiteral(records.toUtf8().constData())) customers.push_back(record);
        // A copy taken before sorting, to show afterwards that the caller's vector was left alone.
        const std::vector<Json> before = customers;
        QCOMPARE(idsOf(sortedCustomers(customers, key)), expected);
        // The input keeps its order; reversed input gives the same result.
        QCOMPARE(customers, before);
        // A sort that left full ties in input order would pass the first comparison and fail this
        // one, so the tie-breaks have to settle the order completely.
        std::reverse(customers.begin(), customers.end());
        QCOMPARE(idsOf(sortedCustomers(customers, key)), expected);
    }

    void pickerOffersTheSevenLabels()
    {
        QWidget window;
        window.resize(400, 120);
        QStringList chosen;
        // The window is the picker's parent and deletes it, so the test never does.
        auto* picker = new CustomerSortPicker(QStringLiteral("city_asc"), [&](const QString& key) { chosen << key; }, &window);
        picker->move(16, 16);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(picker->width(), 270);
        QCOMPARE(picker->dropdown()->frame()->label(), QStringLiteral("Sort customers"));
        QCOMPARE(picker->dropdown()->options().size(), 7);
        QCOMPARE(picker->dropdown()->value(), std::optional<QString>(QStringLiteral("City A–Z")));
        QComboBox* combo = picker->dropdown()->comboBox();
        // Entry 4, counted from 0, is value_desc. QComboBox emits activated when a user picks an
        // entry but not when code sets the index, so the test emits it itself.
        emit combo->activated(4);
        QCOMPARE(chosen, QStringList{"value_desc"});
        // The owner holds the key: shown again with the new value.
        picker->setValue(QStringLiteral("value_desc"));
        QCOMPARE(picker->dropdown()->value(), std::optional<QString>(QStringLiteral("Value: highest first")));
        saveShot(window, QStringLiteral("customer_sort_picker"));
    }
};

QTEST_MAIN(TestCustomerSort)
#include "test_customer_sort.moc"
