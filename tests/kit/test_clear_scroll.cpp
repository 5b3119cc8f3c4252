// A clear scroll area shows what lies under it (a card's white, a panel's tint) around what it
// holds, whatever widget it is given and whenever; what it holds keeps its own colours.
#include "kit/kit_clear_scroll.h"
#include "kit/theme.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr QRgb kUnder = 0xff2a6f97;

// Painted, as the kit's panels are, rather than filled from its palette.
class Card : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgba(kUnder)); }
};

QWidget* filled(QWidget* parent, int height)
{
    // Painted with the palette it inherits, as a page's band is.
    auto* band = new QWidget(parent);
    band->setAutoFillBackground(true);
    band->setFixedHeight(height);
    return band;
}

QWidget* content(int bandHeight)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(filled(holder, bandHeight));
    column->addStretch(1);
    return holder;
}

}  // namespace

class TestClearScroll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }

    void whatLiesUnderShowsThrough_data()
    {
        QTest::addColumn<bool>("givenWhileShown");
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("given before it is shown") << false << false;
        QTest::newRow("given while shown") << true << false;
        QTest::newRow("given while shown, a widget shown elsewhere before") << true << true;
    }

    void whatLiesUnderShowsThrough()
    {
        QFETCH(bool, givenWhileShown);
        QFETCH(bool, shownBefore);
        Card card;
        card.resize(300, 300);
        auto* column = new QVBoxLayout(&card);
        column->setContentsMargins(0, 0, 0, 0);
        auto* area = new ClearScrollArea(&card);
        column->addWidget(area);

        QWidget* held = content(40);
        if (shownBefore) {
            held->resize(200, 200);
            held->show();
            QVERIFY(QTest::qWaitForWindowExposed(held));
        }
        if (!givenWhileShown) area->setWidget(held);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        if (givenWhileShown) area->setWidget(held);
        QTRY_VERIFY(held->isVisible() && held->width() == area->viewport()->width());

        const QImage picture = card.grab().toImage();
        // Around what it holds: the card. In what it holds: its own colour, not the card's.
        QCOMPARE(QColor(picture.pixel(150, 200)), QColor::fromRgba(kUnder));
        QCOMPARE(QColor(picture.pixel(150, 20)), tone(Palette::page));
    }
};

QTEST_MAIN(TestClearScroll)
#include "test_clear_scroll.moc"
