// The stock line and its explanation for every snapshot status.
#include "api/values.h"
#include "catalogue/stock_status.h"
#include "support/test_kit_support.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <ctime>

namespace {
// Closes every explanation, and is the whole of it when the snapshot offers nothing else to tell.
constexpr auto kLast = "A stock snapshot is not a reservation or delivery confirmation.";
// Expected only for the shortage status; a negative balance alone does not bring it up.
constexpr auto kNegative = "Negative stock: none available; this quantity remains to be fulfilled.";
}  // namespace

// The texts are checked as plain data through describeStock(), then the widget is checked against
// that same function, so a change of wording needs editing in the tables only.
class TestStockStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Moments are shown in local time: a zone half an hour off the hour shows a conversion.
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library read TZ again, so that the new zone holds for conversions in this
        // process.
        tzset();
        applyKitTheme();
    }

    // What the stock line and the other screens show for a stored moment.
    void momentsInLocalTime_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("shown");
        // India is 5:30 ahead of UTC, so 04:30 becomes 10:00.
        QTest::newRow("UTC with milliseconds") << "2027-01-01T04:30:00.000Z" << "1 Jan 2027, 10:00";
        // 20:15 plus 5:30 is 25:45, which is 01:45 on the next day and here in the next year.
        QTest::newRow("UTC, across midnight") << "2026-12-31T20:15:00Z" << "1 Jan 2027, 01:45";
        // 09:00 at +01:00 is 08:00 UTC, and 5:30 later is 13:30.
        QTest::newRow("with an offset") << "2027-03-05T09:00:00+01:00" << "5 Mar 2027, 13:30";
        QTest::newRow("no zone: already local") << "2027-01-01T04:30:00" << "1 Jan 2027, 04:30";
        // Text that can't be read as a moment is handed back unchanged.
        QTest::newRow("not a moment") << "today" << "today";
        QTest::newRow("empty") << "" << "";
    }

    void momentsInLocalTime()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, shown);
        QCOMPARE(localDateTime(stamp), shown);
    }

    void describe_data()
    {
        QTest::addColumn<QByteArray>("stock");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("explanation");
        const QString last = QString::fromLatin1(kLast);
        QTest::newRow("available") << QByteArray(R"({"status":"available","available":12,"unit":"pcs"})")
                                   << "Available: 12 pcs" << last;
        // The amount may also arrive as text. With no unit the line keeps its trailing blank.
        QTest::newRow("available without unit") << QByteArray(R"({"status":"available","available":"12.5"})")
                                                << "Available: 12.5 " << last;
        // Fixes the order of the lines: sync time, then the negative stock note, then the closing
        // sentence. 10:00 UTC is shown as 15:30.
        QTest::newRow("shortage")
            << QByteArray(R"({"status":"shortage","shortage":3,"unit":"m","checkedAt":"2026-12-30T10:00:00Z"})")
            << "Shortage to fulfil: 3 m"
            << "Last synced: 30 Dec 2026, 15:30\n" + QString::fromLatin1(kNegative) + "\n" + last;
        // The status decides: the 9 is ignored and the line says 0.
        QTest::newRow("out of stock ignores available")
            << QByteArray(R"({"status":"out_of_stock","available":9,"unit":"pcs"})") << "Out of stock · 0 pcs" << last;
        // The balance is negative but the status is available, so the negative stock note stays
        // out. The as-of date is shown just as stored, while checkedAt passes through as text
        // because it is no moment.
        QTest::newRow("negative balance, all lines")
            << QByteArray(R"({"status":"available","available":0,"unit":"pcs","balance":-4,"asOfDate":"2026-12-31","checkedAt":"today"})")
            << "Available: 0 pcs"
            << "Tally closing balance: -4 pcs\nAs of 2026-12-31\nLast synced: today\n" + last;
        // Zero takes the plural.
        QTest::newRow("out of stock of pieces") << QByteArray(R"({"status":"out_of_stock","unit":"piece"})")
                                                << "Out of stock · 0 pieces" << last;
        QTest::newRow("one piece available") << QByteArray(R"({"status":"available","available":1,"unit":"piece"})")
                                             << "Available: 1 piece" << last;
        QTest::newRow("twelve pieces available") << QByteArray(R"({"status":"available","available":12,"unit":"piece"})")
                                                 << "Available: 12 pieces" << last;
        // Only exactly 1 is singular: the shortage reads 1 box, yet the balance of -1 reads boxes.
        QTest::newRow("a shortage of one box, balance of one")
            << QByteArray(R"({"status":"shortage","shortage":1,"unit":"box","balance":-1})") << "Shortage to fulfil: 1 box"
            << "Tally closing balance: -1 boxes\n" + QString::fromLatin1(kNegative) + "\n" + last;
        QTest::newRow("dozen keeps its form") << QByteArray(R"({"status":"available","available":3,"unit":"dozen"})")
                                              << "Available: 3 dozen" << last;
        // A status that isn't recognised still keeps the details it came with, here the date.
        QTest::newRow("unknown status") << QByteArray(R"({"status":"reserved","asOfDate":"2026-12-01"})")
                                        << "Stock unknown" << "As of 2026-12-01\n" + last;
        QTest::newRow("missing snapshot") << QByteArray("null") << "Stock unknown" << last;
        QTest::newRow("not a map") << QByteArray(R"(["available"])") << "Stock unknown" << last;
        // A null unit acts like an absent one, leaving the trailing blank, and a null balance adds
        // no line.
        QTest::newRow("null entries count as missing") << QByteArray(R"({"status":"available","available":5,"unit":null,"balance":null})")
                                                       << "Available: 5 " << last;
    }

    void describe()
    {
        QFETCH(QByteArray, stock);
        QFETCH(QString, line);
        QFETCH(QString, explanation);
        // Json::parse takes strict JSON, which is why these rows use double quotes in raw strings.
        const auto description = describeStock(Json::parse(stock.toStdString()));
        QCOMPARE(description.line, line);
        QCOMPARE(description.explanation, explanation);
    }

    void drawnLine()
    {
        QWidget sheet;
        sheet.setStyleSheet(QStringLiteral("background: #F7F7F4"));
        auto* column = new QVBoxLayout(&sheet);
        const Json snapshots[] = {
            Json{{"status", "available"}, {"available", 12}, {"unit", "pcs"}},
            Json{{"status", "shortage"}, {"shortage", 3}, {"unit", "m"}, {"balance", -3}, {"asOfDate", "2026-12-31"}},
            Json{{"status", "out_of_stock"}, {"unit", "pcs"}, {"checkedAt", "2026-12-30 18:20"}},
            Json(nullptr),
        };
        // Holds only the short form of each snapshot, so an index here matches the one in
        // snapshots: 1 is the shortage, 3 the null. The sheet owns the widgets.
        std::vector<StockStatus*> lines;
        for (const auto& snapshot : snapshots) {
            lines.push_back(new StockStatus(snapshot, false, &sheet));
            column->addWidget(lines.back());
            column->addWidget(new StockStatus(snapshot, true, &sheet));
        }
        sheet.resize(420, sheet.sizeHint().height());
        sheet.show();
        // The picture is taken only once the window system has really shown the sheet.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        saveShot(sheet, QStringLiteral("stock_status_lines"));

        auto* shortage = lines[1];
        QCOMPARE(shortage->line()->font().weight(), QFont::DemiBold);
        QCOMPARE(shortage->line()->palette().color(QPalette::WindowText), tone(Palette::shortage));
        // The short form hides its explanation and offers the same text as a tooltip.
        QVERIFY(shortage->explanation()->isHidden());
        QCOMPARE(shortage->toolTip(), describeStock(snapshots[1]).explanation);
        QCOMPARE(lines[0]->line()->font().weight(), QFont::Normal);
        QCOMPARE(lines[0]->line()->palette().color(QPalette::WindowText), tone(Palette::text));
        QCOMPARE(lines[3]->toolTip(), QString::fromLatin1(kLast));

        // This one has no parent and is never shown, so isVisible() would be false whatever its
        // form; isHidden() tells whether the label itself was hidden.
        StockStatus detailed(snapshots[1], true);
        QVERIFY(!detailed.explanation()->isHidden());
        QCOMPARE(detailed.explanation()->text(), describeStock(snapshots[1]).explanation);
    }
};

QTEST_MAIN(TestStockStatus)
#include "test_stock_status.moc"
