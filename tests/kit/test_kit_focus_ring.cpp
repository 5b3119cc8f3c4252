// The theme's focus ring: around whatever control the keyboard reached, never after a click, not
// on text fields (their frame shows focus), following the control when its page scrolls.
#include "support/test_kit_support.h"

#include "kit/kit_buttons.h"
#include "kit/kit_focus_ring.h"
#include "kit/theme.h"
#include "support/shots.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A card-like control of a screen: focusable by Tab, painting nothing of focus itself.
class Card : public QWidget
{
public:
    Card()
    {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(220, 120);
        setAutoFillBackground(true);
    }
};

QRect inWindow(QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

class TestKitFocusRing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }

    void theKeyboardShowsTheRingAndAClickDoesNot()
    {
        QWidget page;
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        auto* field = new QLineEdit(&page);
        QPushButton* save = filledButton(QStringLiteral("Save order"));
        QPushButton* chip = chipButton(QStringLiteral("Women"));
        auto* card = new Card;
        column->addWidget(field);
        column->addWidget(save);
        column->addWidget(chip);
        column->addWidget(card);
        page.resize(420, 360);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page) || QTest::qWaitForWindowExposed(&page));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // Tab from the field: the ring stands around each control the keys reach.
        for (QWidget* reached : std::initializer_list<QWidget*>{save, chip, card}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), reached);
            QTRY_VERIFY(FocusRing::shown());
            QCOMPARE(FocusRing::shown()->target(), reached);
            QVERIFY(FocusRing::shown()->geometry().contains(inWindow(reached)));
        }
        // One ring at a time: the one left behind goes at once, not at the next turn of the loop.
        const auto rings = page.findChildren<FocusRing*>();
        QCOMPARE(std::count_if(rings.begin(), rings.end(), [](FocusRing* ring) { return ring->isVisible(); }), 1);
        saveShot(page, QStringLiteral("kit-focus-ring"));

        // A text field shows focus in its own frame.
        QTest::keyClick(card, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(chip, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(save, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!FocusRing::shown());

        // A click moves focus without a ring, and takes away one shown.
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_VERIFY(FocusRing::shown());
        QTest::mouseClick(chip, Qt::LeftButton);
        QTRY_VERIFY(chip->hasFocus());
        QVERIFY(!FocusRing::shown());
    }

    void theRingFollowsAScrolledControl()
    {
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* first = new QToolButton;
        first->setText(QStringLiteral("First"));
        first->setFocusPolicy(Qt::StrongFocus);
        auto* card = new Card;
        column->addWidget(first);
        column->addSpacing(900);
        column->addWidget(card);
        column->addSpacing(900);
        area.setWidget(content);
        area.resize(400, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area) || QTest::qWaitForWindowExposed(&area));
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(card->hasFocus());
        // Focus scrolls the area to the card; the ring stands where the card now is.
        QTRY_VERIFY(FocusRing::shown());
        QTRY_VERIFY(FocusRing::shown()->geometry().contains(inWindow(card)));
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() - 40);
        QTRY_VERIFY(FocusRing::shown()->geometry().contains(card->visibleRegion().boundingRect().translated(
            card->mapTo(&area, QPoint(0, 0)))));
        // Scrolled out of sight, it is not ringed.
        area.verticalScrollBar()->setValue(0);
        QTRY_VERIFY(!FocusRing::shown());
    }
};

QTEST_MAIN(TestKitFocusRing)
#include "test_kit_focus_ring.moc"
