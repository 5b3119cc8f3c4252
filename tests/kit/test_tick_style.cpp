// Tick boxes drawn by the theme: the kit's box, fill, tick and dash on every QCheckBox.
#include "support/test_kit_support.h"

#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Asks the box's own style where it draws the indicator. The answer is in the box's coordinates
// and follows its current size and state, so call this only after the box has been laid out.
QRect indicatorOf(QCheckBox& box)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
}

}  // namespace

// One test measures the pixels of a single box for each row of data; the other puts five states on
// one sheet for a picture.
class TestTickStyle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, so each box they create is drawn by the theme.
    void initTestCase() { applyKitTheme(); }

    void indicatorIsTheKitsBox_data()
    {
        // The state travels as an int and is cast back to Qt::CheckState in the test; names and
        // types here must match the QFETCH lines.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("greenFill");
        // White pixels inside the box: all of them when empty, a tick's or dash's worth when marked.
        QTest::addColumn<int>("whiteAtLeast");
        QTest::addColumn<int>("whiteAtMost");
        // 144 is the whole counted area: the 18 pixel box less 3 on each side leaves 12 by 12.
        QTest::newRow("unticked") << int(Qt::Unchecked) << true << false << 144 << 144;
        QTest::newRow("ticked") << int(Qt::Checked) << true << true << 10 << 40;
        QTest::newRow("partly ticked") << int(Qt::PartiallyChecked) << true << true << 6 << 24;
        QTest::newRow("ticked, disabled") << int(Qt::Checked) << false << false << 0 << 60;
    }

    void indicatorIsTheKitsBox()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QFETCH(bool, greenFill);
        QFETCH(int, whiteAtLeast);
        QFETCH(int, whiteAtMost);
        QWidget sheet;
        sheet.setStyleSheet(QStringLiteral("background: white;"));
        auto* layout = new QHBoxLayout(&sheet);
        auto* box = new QCheckBox(QStringLiteral("Tick"), &sheet);
        box->setTristate(state == Qt::PartiallyChecked);
        box->setCheckState(Qt::CheckState(state));
        box->setEnabled(enabled);
        layout->addWidget(box);
        sheet.resize(160, 48);
        sheet.show();
        // The layout places the box when the sheet is shown; measuring sooner could read a stale
        // rectangle.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        const QRect indicator = indicatorOf(*box);
        // A failure here ends the test, so the fixed offsets below stay within the indicator.
        QCOMPARE(indicator.size(), QSize(18, 18));
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Near a corner but inside the rounding: the fill.
        const QRgb fill = image.pixel(indicator.topLeft() + QPoint(4, 14));
        // The disabled row expects false although it is ticked: its fading moves the fill away
        // from the full primary colour.
        QCOMPARE(near(fill, tone(Palette::primary).rgba(), 4), greenFill);
        int white = 0;
        // Trimming 3 pixels keeps the border out of the count. QRect's bottom and right are the
        // last pixels inside, hence <= in the loops.
        const QRect inside = indicator.adjusted(3, 3, -3, -3);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) white += near(image.pixel(x, y), 0xFFFFFFFF, 40);
        QVERIFY2(white >= whiteAtLeast && white <= whiteAtMost, qPrintable(QString::number(white)));
        // The tick box is not Fusion's: no square corner pixel.
        QVERIFY(near(image.pixel(indicator.topLeft()), 0xFFFFFFFF, 24));
        if (!enabled) {
            // Faded: the green mixed towards the white behind it, still green-ish.
            QVERIFY(qGreen(fill) > qRed(fill));
            // Mixing with white raises red, so a fill left at full strength fails here.
            QVERIFY(qRed(fill) > qRed(tone(Palette::primary).rgb()) + 40);
        }
    }

    // Compares no pixels itself; the picture is for looking at.
    void tickBoxesShot()
    {
        QWidget sheet;
        sheet.setStyleSheet(QStringLiteral("background: white;"));
        auto* column = new QVBoxLayout(&sheet);
        const auto add = [&](const QString& text, Qt::CheckState state, bool enabled) {
            auto* box = new QCheckBox(text, &sheet);
            box->setTristate(state == Qt::PartiallyChecked);
            box->setCheckState(state);
            box->setEnabled(enabled);
            column->addWidget(box);
        };
        add(QStringLiteral("Unticked"), Qt::Unchecked, true);
        add(QStringLiteral("Ticked"), Qt::Checked, true);
        add(QStringLiteral("Partly ticked"), Qt::PartiallyChecked, true);
        add(QStringLiteral("Unticked, disabled"), Qt::Unchecked, false);
        add(QStringLiteral("Ticked, disabled"), Qt::Checked, false);
        sheet.resize(240, 220);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        saveShot(sheet, QStringLiteral("tick_boxes"));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestTickStyle)
#include "test_tick_style.moc"
