// The order's WhatsApp summary: every line of it by pack and unit entry, sizes and colours,
// rates shown or hidden by the order's flag and by the user's rate right, Hindi names; and the
// share: the text on the clipboard, the chat opened for a number, the notice for each ending.
#include "api/desktop_links.h"
#include "kit/kit_toast.h"
#include "order_reports/slip/order_whatsapp.h"
#include "support/await_task.h"
#include "support/test_kit_support.h"

#include <QApplication>
#include <QClipboard>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Amounts are in paise: 2 boxes of 6 make 12 pieces, and 12 x 45000 = 540000, printed as
// ₹5,400.00.
Json packLine()
{
    return {{"sku", "K-101"}, {"name", "Kurta"}, {"size", "M"}, {"color", "Red"}, {"entryMode", "pack"}, {"boxes", 2},
            {"piecesPerBox", 6}, {"quantity", 12}, {"unit", "piece"}, {"ratePaise", 45000}, {"totalPaise", 540000}};
}

// No size or colour, so its line prints no brackets. The quantity is fractional: 2.5 x 12000 =
// 30000, printed as ₹300.00.
Json unitLine()
{
    return {{"sku", "F-9"}, {"name", "Fabric"}, {"entryMode", "unit"}, {"quantity", 2.5}, {"unit", "meter"},
            {"ratePaise", 12000}, {"totalPaise", 30000}};
}

// The totals agree with the two lines: 12 + 2.5 = 14.5 pieces and 540000 + 30000 = 570000 paise.
// It returns a fresh value, so a row can alter its copy without touching the others.
Json order()
{
    return {{"number", "SO-0042"}, {"status", "Accepted"}, {"orderDate", "2026-12-30"}, {"company", "Ganesh Traders"},
            {"city", "Surat"}, {"transportName", "VRL"}, {"salesmanName", "Farhan"}, {"totalBoxes", 2},
            {"totalPieces", 14.5}, {"totalPaise", 570000}, {"lines", Json::array({packLine(), unitLine()})}};
}

// Other rows cut their expected text out of this one with replace(), which does nothing when its
// search text is absent. A change of wording here must therefore be made in those rows too. There
// is no newline at the end.
const QString kFull = QStringLiteral(
    "*Kesar Bagh*\n"
    "*Order Form: SO-0042* (Accepted)\n"
    "Date: 2026-12-30\n"
    "Party: Ganesh Traders, Surat\n"
    "Transport: VRL\n"
    "Salesman: Farhan\n"
    "\n"
    "*Items (2):*\n"
    "1. K-101 Kurta [M / Red] · 2 box x 6 = 12 piece @ ₹450.00 = ₹5,400.00\n"
    "2. F-9 Fabric · 2.5 meter @ ₹120.00 = ₹300.00\n"
    "\n"
    "Total Boxes: 2\n"
    "Total Qty: 14.5\n"
    "*Order Total: ₹5,700.00*");

}  // namespace

// Qt Test pairs each function with the _data slot of the same name and runs it once per row. No
// service is needed: the records are built above and the desktop opener is replaced.
class TestOrderWhatsApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    // The column names and types must match the QFETCH lines in text().
    void text_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<bool>("userSeesRates");
        QTest::addColumn<QString>("expected");

        QTest::newRow("everything") << order() << "Kesar Bagh" << true << kFull;

        // Quantities stay and only the money goes. The total is the last line, so the newline
        // before it is removed with it.
        const QString withoutRates = QString(kFull)
                                         .replace(QStringLiteral(" @ ₹450.00 = ₹5,400.00"), QString())
                                         .replace(QStringLiteral(" @ ₹120.00 = ₹300.00"), QString())
                                         .replace(QStringLiteral("\n*Order Total: ₹5,700.00*"), QString());
        QTest::newRow("the user may not see rates") << order() << "Kesar Bagh" << false << withoutRates;
        Json hidden = order();
        // The user's right is on in this row, so the hiding comes from the order's flag alone.
        hidden["ratesHidden"] = true;
        QTest::newRow("the order hides rates") << hidden << "Kesar Bagh" << true << withoutRates;
        Json notExactlyTrue = order();
        // The string "true" is not the boolean, so the rates stay visible.
        notExactlyTrue["ratesHidden"] = "true";
        QTest::newRow("only true hides") << notExactlyTrue << "Kesar Bagh" << true << kFull;

        // Shows the fallbacks: status becomes Draft, the date becomes today and the line's
        // quantity becomes 1. The total quantity is still 0, because it is read from the record
        // and not summed from the lines.
        Json bare = {{"company", "राम लाल एंड संस"},
                     {"lines", Json::array({{{"sku", "S-1"}, {"name", "सूती साड़ी"}, {"color", "लाल"}, {"unit", "piece"}}})}};
        QTest::newRow("bare order in Hindi")
            << bare << "" << true
            << QStringLiteral("*Order Form: * (Draft)\nDate: ") + todayIso()
                   + QStringLiteral("\nParty: राम लाल एंड संस\n\n*Items (1):*\n1. S-1 सूती साड़ी [लाल] · 1 piece\n\nTotal Qty: 0");

        Json noRate = order();
        // The line keeps its totalPaise of 30000, yet neither rate nor amount is printed: without
        // a rate the whole money part is left out. A box total of 0 drops its line as well.
        noRate["lines"][1].erase("ratePaise");
        noRate["totalBoxes"] = 0;
        noRate.erase("totalPaise");
        QTest::newRow("a line without a rate, no boxes, no total")
            << noRate << "Kesar Bagh" << true
            << QString(kFull)
                   .replace(QStringLiteral(" @ ₹120.00 = ₹300.00"), QString())
                   .replace(QStringLiteral("Total Boxes: 2\n"), QString())
                   .replace(QStringLiteral("\n*Order Total: ₹5,700.00*"), QString());

        Json packDefaults = order();
        // The absent pieces and quantity each fall back to 1 on their own, hence "3 box x 1 = 1",
        // and the absent unit leaves a blank at the end. The totals remain the record's 2 and
        // 14.5, whatever the line says.
        packDefaults["lines"] = Json::array({{{"sku", "K-7"}, {"name", "Kurti"}, {"size", "XL"}, {"entryMode", "pack"}, {"boxes", 3}}});
        QTest::newRow("pack line with pieces and quantity absent")
            << packDefaults << "" << false
            << QStringLiteral("*Order Form: SO-0042* (Accepted)\nDate: 2026-12-30\nParty: Ganesh Traders, Surat\nTransport: VRL\n"
                              "Salesman: Farhan\n\n*Items (1):*\n1. K-7 Kurti [XL] · 3 box x 1 = 1 \n\nTotal Boxes: 2\nTotal Qty: 14.5");
    }

    void text()
    {
        QFETCH(Json, record);
        QFETCH(QString, workspace);
        QFETCH(bool, userSeesRates);
        QFETCH(QString, expected);
        QCOMPARE(buildOrderWhatsAppText(record, workspace, userSeesRates), expected);
    }

    // The text always goes to the clipboard; a usable number opens its chat with the text in it,
    // a missing or unusable one, or a chat that does not open, says to paste it.
    void share_data()
    {
        QTest::addColumn<QString>("phone");
        // What the replaced opener answers. It is true in the two rows without a usable number, so
        // their "copied" notice cannot come from a failed opening.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("notice");
        const QString opened = QStringLiteral("WhatsApp chat opened with order summary ready to review.");
        const QString copied = QStringLiteral("Order summary copied to clipboard. Paste into WhatsApp.");
        // The blanks are dropped and 91 is put in front: " 98765 43210 " becomes 919876543210.
        QTest::newRow("indian mobile") << " 98765 43210 " << true << "919876543210" << opened;
        QTest::newRow("no phone") << "" << true << "" << copied;
        QTest::newRow("not a number") << "call the office" << true << "" << copied;
        // The link is still tried, so digits are expected although the notice is the one for
        // pasting.
        QTest::newRow("chat does not open") << "9876543210" << false << "919876543210" << copied;
    }

    void share()
    {
        QFETCH(QString, phone);
        QFETCH(bool, opens);
        QFETCH(QString, digits);
        QFETCH(QString, notice);
        QList<QUrl> links;
        setDesktopOpenerForTests([&links, opens](const QUrl& link) {
            links << link;
            return opens;
        });
        QGuiApplication::clipboard()->clear();
        QWidget screen;
        screen.resize(900, 600);
        screen.show();
        Json record = order();
        record["phone"] = phone.toStdString();
        // The share counts as ok in every row, even when no chat opens, since the text has reached
        // the clipboard. The opener can be reset right after, because settle has seen the task to
        // its end.
        QVERIFY(settle(shareOrderText(&screen, false, record, QStringLiteral("Kesar Bagh"))).ok());
        setDesktopOpenerForTests({});

        const QString text = buildOrderWhatsAppText(record, QStringLiteral("Kesar Bagh"), false);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(!text.contains(QStringLiteral("₹")));
        // Without a usable number the opener must not be called at all.
        if (digits.isEmpty()) {
            QVERIFY(links.isEmpty());
        } else {
            QCOMPARE(links.size(), 1);
            QVERIFY2(links.front().toString().contains(digits), qPrintable(links.front().toString()));
            // Form encoding: a blank travels as "+".
            const QUrlQuery query(links.front().query(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%20")));
            // QUrlQuery does not read "+" as a blank, hence the swap above. A real plus sign is
            // encoded as %2B and is not touched by it. The decoded text must equal the clipboard's
            // in full, line breaks included.
            QCOMPARE(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), text);
        }
        // Retried because the notice may appear after the task has ended; the screen has to stay
        // alive until then.
        QTRY_COMPARE_WITH_TIMEOUT(ToastQueue::of(&screen)->current(), notice, 10000);
    }

    // A screen closed before the share ends shows no notice, and nothing fails.
    void closedScreenShowsNothing()
    {
        // A raw pointer, because the test deletes the screen itself while the share is under way.
        auto* screen = new QWidget;
        screen->show();
        QPointer<QWidget> guard(screen);
        auto task = shareOrderText(screen, true, order(), QString());
        // Must stand between starting the task and settling it; that gap is the case under test.
        delete screen;
        QVERIFY(settle(std::move(task)).ok());
        QVERIFY(!guard);
        // Losing the screen costs only the notice: the summary, here with rates, is still on the
        // clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), buildOrderWhatsAppText(order(), QString(), true));
    }
};

// The Q_OBJECT class lives in this .cpp, so the generated .moc has to be included after it.
QTEST_MAIN(TestOrderWhatsApp)
#include "test_order_whatsapp.moc"
