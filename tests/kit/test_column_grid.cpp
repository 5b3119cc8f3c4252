// The width-driven grid: its hint measures nothing, and the heights it lays out follow the width
// it is given, inside a column as the sections place it.
#include "kit/kit_column_grid.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {

// A box whose height is a fixed area over its width; it counts how often it is measured.
class AreaBox : public QWidget
{
public:
    // The counter belongs to the test and is only referred to here, so it must outlive the box.
    // The size policy has to announce that height depends on width.
    explicit AreaBox(int& measured, QWidget* parent = nullptr) : QWidget(parent), m_measured(measured)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        // A const method can still count, because the member is a reference to a number outside
        // the box.
        ++m_measured;
        return kArea / std::max(1, width);
    }
    // This agrees with heightForWidth(100), which is 240, but is given without counting as a
    // measurement.
    [[nodiscard]] QSize sizeHint() const override { return {100, kArea / 100}; }

    static constexpr int kArea = 24000;

private:
    int& m_measured;
};

// Two columns from 600 wide, one below; gaps of 20 across and 10 down.
GridShape twoFromSixHundred(int width)
{
    return GridShape{width >= 600 ? 2 : 1, 20, 10, {}};
}

}  // namespace

// The boxes give heights that can be worked out by hand, and their counter shows whether the grid
// asked for them. One test looks at the bare grid, the other at the grid inside a shown column.
class TestColumnGrid : public QObject
{
    Q_OBJECT

private slots:
    void theHintMeasuresNoItem()
    {
        int measured = 0;
        QWidget holder;
        auto* grid = new ColumnGrid(twoFromSixHundred, &holder);
        for (int i = 0; i < 4; ++i) grid->addWidget(new AreaBox(measured, &holder));
        const QSize hint = grid->sizeHint();
        QCOMPARE(hint.width(), ColumnGrid::kPreferredWidth);
        QCOMPARE(measured, 0);
        // At 620 there are two columns of (620 - 20) / 2 = 300, each box is 24000 / 300 = 80 high,
        // and two rows with one gap make 170.
        QCOMPARE(grid->heightForWidth(620), 2 * (AreaBox::kArea / 300) + 10);
        // This proves that the counter works, so the zero above really means that the hint asked
        // no box.
        QVERIFY(measured > 0);
    }

    // The widths 599 and 600 lie on either side of the change from one column to two.
    void heightsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("one column at 400") << 400 << 1;
        QTest::newRow("one column at 599") << 599 << 1;
        QTest::newRow("two columns at 600") << 600 << 2;
        QTest::newRow("two columns at 1000") << 1000 << 2;
    }

    void heightsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        int measured = 0;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* tiles = new QWidget(&window);
        auto* grid = new ColumnGrid(twoFromSixHundred, tiles);
        std::vector<AreaBox*> boxes;
        for (int i = 0; i < 4; ++i) {
            boxes.push_back(new AreaBox(measured, tiles));
            grid->addWidget(boxes.back());
        }
        column->addWidget(tiles);
        // The stretch takes the rest of the 2000 high window, so the tiles get no more than the
        // height they ask for.
        column->addStretch(1);
        window.resize(width, 2000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Whole-number division matches the grid's pixels. At 1000 wide a box is (1000 - 20) / 2 =
        // 490 wide and 24000 / 490 = 48 high, so two rows take 2 * 48 + 10 = 106.
        const int boxWidth = (width - (columns - 1) * 20) / columns;
        const int boxHeight = AreaBox::kArea / boxWidth;
        const int rows = 4 / columns;
        QTRY_COMPARE_WITH_TIMEOUT(tiles->height(), rows * boxHeight + (rows - 1) * 10, 30000);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(boxes[std::size_t(i)]->size(), QSize(boxWidth, boxHeight));
            // Boxes fill row by row, so i / columns is the row: with two columns the boxes 2 and 3
            // both start one box height and one gap down.
            QCOMPARE(boxes[std::size_t(i)]->y(), (i / columns) * (boxHeight + 10));
        }
    }
};

QTEST_MAIN(TestColumnGrid)
#include "test_column_grid.moc"
