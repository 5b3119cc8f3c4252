// The Catalogue section's frame on the offscreen platform: the jump buttons
// follow the edges (once per frame), jump at once under reduced motion, the
// floating shortcut, the kept offset, the list variant following a new
// scroll bar, and the arrow painter.
#include "kit/kit_catalogue_scroll.h"
#include "kit/kit_catalogue_scroll_arrow.h"
#include "kit/motion.h"
#include "support/event_turns.h"
#include "support/test_kit_support.h"

#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The height is set as a minimum, so a scroll area can't squeeze the block to fit: 4000 in a 400
// high frame must scroll. Raising the minimum later makes the page grow while it is shown.
QWidget* block(int height)
{
    auto* content = new QWidget();
    content->setMinimumHeight(height);
    return content;
}

// Scrolling per pixel makes the bar count pixels instead of rows, so the offsets set on these
// lists mean the same as those in the framed pages.
QListWidget* longList(int rows)
{
    auto* list = new QListWidget();
    for (int i = 0; i < rows; ++i) list->addItem(QStringLiteral("Customer %1").arg(i));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

}  // namespace

// Each test shows a frame, waits until it is exposed, moves the scroll bar or the content, and
// lets the event loop turn before it reads the buttons, because the edge check runs later than the
// scroll. The reduced motion setting is shared by the whole process, so a test that changes it
// puts it back to false.
class TestCatalogueFrame : public QObject
{
    Q_OBJECT

private:
    // The prefix is the id these frames are built with, so a frame with another id needs its own
    // lookup. An unknown name gives null.
    static QToolButton* button(QWidget& frame, const char* name)
    {
        return frame.findChild<QToolButton*>(QStringLiteral("catalogue-") + QLatin1String(name));
    }

    // A button counts as visible only when its frame is shown too. The pointer is used unchecked,
    // so both buttons must exist even while they are hidden.
    static bool shown(QWidget& frame, const char* name) { return button(frame, name)->isVisible(); }

    // One turn runs the check that a scroll has put off; the second takes what that check leaves
    // for later, such as layout work.
    static void settleFrame() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

private slots:
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(false);
    }

    void arrowPainter_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<QPoint>("inked");
        QTest::addColumn<QPoint>("blank");
        // Pointing down the middle of each chevron is at y + 3, pointing up at y - 3.
        QTest::newRow("down") << true << QPoint(11, 17) << QPoint(11, 11);
        // Both rows turn around y 14: 14 + 3 = 17 and 14 - 3 = 11. The inked point of one
        // direction is therefore the blank point of the other, and an arrow drawn the wrong way
        // round fails both checks.
        QTest::newRow("up") << false << QPoint(11, 11) << QPoint(11, 17);
    }

    // The arrow is light on a black canvas, so the red channel alone tells ink from ground. The
    // limits of 200 and 60 leave room for smoothed edges.
    void arrowPainter()
    {
        QFETCH(bool, down);
        QFETCH(QPoint, inked);
        QFETCH(QPoint, blank);
        QImage canvas(22, 22, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        const CatalogueArrowPainter arrow(down);
        arrow.paint(painter, QSize(300, 300));  // the size given is ignored
        painter.end();
        QVERIFY(qRed(canvas.pixel(inked)) > 200);
        QVERIFY(qRed(canvas.pixel(blank)) < 60);
        // The far corner stays black, so the painter neither fills a ground nor stretches the
        // arrow to the size it was given.
        QVERIFY(qRed(canvas.pixel(21, 21)) < 10);
        // A repaint is due only when the direction differs; an equal painter must not cause one.
        QVERIFY(arrow.shouldRepaint(CatalogueArrowPainter(!down)));
        QVERIFY(!arrow.shouldRepaint(CatalogueArrowPainter(down)));
        saveShot(canvas.scaled(88, 88), QStringLiteral("catalogue-arrow-") + (down ? "down" : "up"));
    }

    // The block of 200 with margins of 14 and 24 needs 238 of the 500 available, so the test
    // starts with nothing to scroll and no button. Growing the content and moving the bar then
    // bring the buttons in one at a time.
    void buttonsFollowTheEdges()
    {
        auto* content = block(200);
        CatalogueScroll frame(content, "catalogue", nullptr, QMargins(4, 14, 4, 24), nullptr);
        frame.resize(600, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        settleFrame();
        QVERIFY(!frame.canGoUp() && !frame.canGoDown());
        QVERIFY(!shown(frame, "go-to-top") && !shown(frame, "go-to-bottom"));

        // Longer content shows "Go to bottom" without any scrolling.
        content->setMinimumHeight(3000);
        // The new height reaches the scroll bar through the layout, some turns of the event loop
        // later, so the test waits instead of reading at once.
        QVERIFY(QTest::qWaitFor([&] { return frame.canGoDown(); }, kPatienceMs));
        QVERIFY(shown(frame, "go-to-bottom"));
        QVERIFY(!shown(frame, "go-to-top"));
        QCOMPARE(button(frame, "go-to-bottom")->toolTip(), QString("Go to bottom"));

        QScrollBar* bar = frame.view()->verticalScrollBar();
        bar->setValue(1);  // still the top
        settleFrame();
        QVERIFY(!frame.canGoUp());
        // An offset of 1 still counts as the top and 3 does not, so the edge has a small
        // tolerance. The other end is checked the same way with one less than the maximum.
        bar->setValue(3);
        settleFrame();
        QVERIFY(frame.canGoUp() && frame.canGoDown());
        QToolButton* up = button(frame, "go-to-top");
        QToolButton* down = button(frame, "go-to-bottom");
        QCOMPARE(up->toolTip(), QString("Go to top"));
        QCOMPARE(down->y() - (up->y() + up->height()), 8);
        // This is the point just past the button's last pixel, in the frame's coordinates, so the
        // differences below are the true gaps to the right and bottom edges.
        const QPoint corner = down->mapTo(&frame, QPoint(down->width(), down->height()));
        QCOMPARE(frame.width() - corner.x(), 12);
        QCOMPARE(frame.height() - corner.y(), 12);
        saveShot(frame, "catalogue-scroll-both-buttons");

        bar->setValue(bar->maximum() - 1);
        settleFrame();
        QVERIFY(frame.canGoUp() && !frame.canGoDown());
        // The content ends 80 above the bottom margin's end.
        QCOMPARE(frame.view()->widget()->layout()->contentsMargins().bottom(), 24 + 80);
    }

    void oneCheckPerFrame()
    {
        CatalogueScroll frame(block(4000), "catalogue", nullptr, QMargins(), nullptr);
        frame.resize(400, 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(QTest::qWaitFor([&] { return frame.canGoDown(); }, kPatienceMs));
        // The spy starts after the way down has appeared, so that first change is not counted.
        QSignalSpy redraws(&frame, &CatalogueJumpFrame::edgesChanged);
        QScrollBar* bar = frame.view()->verticalScrollBar();
        // Forty moves without a turn of the event loop between them must end in a single check.
        // Its one signal is for the way up, which opens when the bar leaves the top.
        for (int offset = 10; offset <= 400; offset += 10) bar->setValue(offset);
        settleFrame();
        QCOMPARE(redraws.count(), 1);
        // Moving within the middle changes no button: no redraw.
        bar->setValue(600);
        settleFrame();
        QCOMPARE(redraws.count(), 1);
    }

    void jump_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion jumps at once") << true;
        QTest::newRow("otherwise it glides") << false;
    }

    // The same click is followed under both settings. With reduced motion the bar must stand at
    // its end as soon as the click returns; otherwise an animation has to carry it there.
    void jump()
    {
        QFETCH(bool, reduced);
        MotionSettings::instance().setReducedMotion(reduced);
        CatalogueScroll frame(block(4000), "catalogue", nullptr, QMargins(), nullptr);
        frame.resize(400, 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(QTest::qWaitFor([&] { return frame.canGoDown(); }, kPatienceMs));
        QScrollBar* bar = frame.view()->verticalScrollBar();
        QTest::mouseClick(button(frame, "go-to-bottom"), Qt::LeftButton);
        if (reduced) {
            QCOMPARE(bar->value(), bar->maximum());
        } else {
            QVERIFY(bar->value() < bar->maximum());
            // Halfway through the glide by its own clock, however busy the machine is.
            QPropertyAnimation* glide = nullptr;
            // The frame may hold other animations, so the glide is picked out as the running one
            // that drives a property called value.
            for (auto* animation : frame.findChildren<QPropertyAnimation*>())
                if (animation->propertyName() == "value" && animation->state() == QAbstractAnimation::Running)
                    glide = animation;
            QVERIFY(glide);
            QCOMPARE(glide->endValue().toInt(), bar->maximum());
            // Pausing first keeps real time from moving the glide, so setting it to half its
            // duration gives a place strictly between the ends on any machine.
            glide->pause();
            glide->setCurrentTime(glide->duration() / 2);
            QVERIFY2(bar->value() > 0 && bar->value() < bar->maximum(), qPrintable(QString::number(bar->value())));
            glide->resume();
            QVERIFY(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, kPatienceMs));
        }
        settleFrame();
        QVERIFY(frame.canGoUp() && !frame.canGoDown());
        MotionSettings::instance().setReducedMotion(true);
        // The argument false asks for the top. No event is processed before the bar is read, so
        // this jump has to be immediate as well.
        frame.jump(false);
        QCOMPARE(bar->value(), 0);
        MotionSettings::instance().setReducedMotion(false);
    }

    void floatingShortcut()
    {
        CatalogueScroll frame(block(4000), "catalogue", nullptr, QMargins(), nullptr);
        frame.resize(500, 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The jump buttons are tool buttons, so this search finds only a floating control, and
        // there is none yet.
        QVERIFY(!frame.findChild<QPushButton*>());

        auto* shortcut = new QPushButton("3 selected");
        frame.setFloatingControl(shortcut);
        // The frame takes the control as its child, so it moves with the frame and is deleted with
        // it. It also shows it without being asked.
        QCOMPARE(shortcut->parentWidget(), &frame);
        QVERIFY(shortcut->isVisible());
        QCOMPARE(shortcut->x(), 16);
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a frame 400
        // high the last row is 383, and 400 - 383 - 1 = 16.
        QCOMPARE(frame.height() - shortcut->geometry().bottom() - 1, 16);
        frame.resize(500, 300);  // stays in the corner
        QCOMPARE(frame.height() - shortcut->geometry().bottom() - 1, 16);
        saveShot(frame, "catalogue-scroll-shortcut");

        frame.setFloatingControl(nullptr);
        // The control is still read through the old pointer, so taking it out must hide it and not
        // delete it within the call.
        QVERIFY(!shortcut->isVisible());
    }

    void offsetSurvivesReturning()
    {
        // This object outlives the frames and carries the offset from one to the next as a dynamic
        // property, named after the frame's id with "-scroll" added.
        QObject shellStorage;
        {
            CatalogueScroll first(block(4000), "catalogue", nullptr, QMargins(), &shellStorage);
            first.resize(400, 400);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.view()->verticalScrollBar()->setValue(900);
        }
        QCOMPARE(shellStorage.property("catalogue-scroll").toInt(), 900);
        CatalogueScroll again(block(4000), "catalogue", nullptr, QMargins(), &shellStorage);
        again.resize(400, 400);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.view()->verticalScrollBar()->value(), 900);
        settleFrame();
        QVERIFY(again.canGoUp());

        // A page that is still short comes as close as it can and reaches the place once it grows.
        QWidget* growing = block(1000);
        CatalogueScroll later(growing, "catalogue", nullptr, QMargins(), &shellStorage);
        later.resize(400, 400);
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QScrollBar* bar = later.view()->verticalScrollBar();
        // A page of 1000 in a view of 400 can't scroll as far as 900. The bar stops short, but the
        // stored offset must stay 900, or the place would be lost before the page has grown.
        QVERIFY(bar->value() > 0 && bar->value() < 900);
        QCOMPARE(shellStorage.property("catalogue-scroll").toInt(), 900);
        growing->setMinimumHeight(4000);
        QVERIFY(QTest::qWaitFor([&] { return bar->value() == 900; }, kPatienceMs));
    }

    void navigationFollowsANewController()
    {
        QListWidget* first = longList(400);
        QListWidget* second = longList(400);
        CatalogueScrollNavigation navigation(first->verticalScrollBar(), first, "customers");
        // The navigation owns the second list from here on, as a child, though it still follows
        // the first list's bar.
        second->setParent(&navigation);
        navigation.resize(400, 300);
        navigation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigation));
        QVERIFY(QTest::qWaitFor([&] { return navigation.canGoDown(); }, kPatienceMs));
        QVERIFY(navigation.findChild<QToolButton*>("customers-go-to-bottom")->isVisible());

        navigation.setScrollController(second->verticalScrollBar());
        second->resize(400, 300);
        second->verticalScrollBar()->setValue(second->verticalScrollBar()->maximum());
        settleFrame();
        QVERIFY(navigation.canGoUp() && !navigation.canGoDown());
        // The old list no longer moves the buttons.
        first->verticalScrollBar()->setValue(50);
        // An offset of 50 lies between the old list's ends, so a check still reading that bar
        // would offer the way down again.
        settleFrame();
        QVERIFY(!navigation.canGoDown());

        MotionSettings::instance().setReducedMotion(true);
        navigation.jump(false);
        QCOMPARE(second->verticalScrollBar()->value(), 0);
        MotionSettings::instance().setReducedMotion(false);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs the private slots as tests.
QTEST_MAIN(TestCatalogueFrame)
#include "test_catalogue_frame.moc"
