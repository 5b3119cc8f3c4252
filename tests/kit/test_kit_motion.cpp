// The moving elements: the loading mark's timing and still pose, the progress row, the page fade,
// the hover card and the shimmer, with and without reduced motion; panels and beacons as drawn.
#include "support/test_kit_support.h"

#include "kit/kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <numbers>

// Makes the optional known to Qt's meta-type system, through which the data table stores and
// fetches its columns.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The settings object is one shared instance, so a change here reaches every element that follows
// it and lasts until the next call.
void setReduced(bool reduced)
{
    MotionSettings::instance().setReducedMotion(reduced);
}

// Calls qFail because QVERIFY would expand to a bare return, which does not compile in a function
// returning a pointer. The failure is recorded, but the calling test runs on.
QWidget* shown(QWidget* widget)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget)) QTest::qFail("window not exposed", __FILE__, __LINE__);
    return widget;
}

}  // namespace

class TestKitMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyKitTheme(); }
    // Runs before each test and each data row. Several tests end with reduced motion on, and
    // without this reset the next one would start with its animations stopped.
    void init() { setReduced(false); }

    void progressText_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("text");
        // 45.6 percent is rounded to the nearest whole number, not cut off to 45.
        QTest::newRow("0.456") << std::optional<double>(0.456) << QStringLiteral("46%");
        QTest::newRow("1") << std::optional<double>(1.0) << QStringLiteral("100%");
        // Values outside 0 to 1 are held to the range before the text is made: 1.7 reads 100% and
        // -0.2 reads 0%.
        QTest::newRow("1.7") << std::optional<double>(1.7) << QStringLiteral("100%");
        QTest::newRow("-0.2") << std::optional<double>(-0.2) << QStringLiteral("0%");
        QTest::newRow("0.005 rounds up") << std::optional<double>(0.005) << QStringLiteral("1%");
        // No value is different from 0: the text is empty instead of "0%".
        QTest::newRow("none") << std::optional<double>() << QString();
    }

    void progressText()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, text);
        // The leading :: is needed: inside this class the plain name finds the test slot, which
        // takes no arguments.
        QCOMPARE(::progressText(value), text);
        NabruProgress progress({.value = value});
        QCOMPARE(progress.text(), text);
        QCOMPARE(progress.mark()->accessibleName(), QStringLiteral("Loading"));
        // The percentage goes into the description while the accessible name stays the same, so a
        // screen reader can tell what the mark is apart from how far it has come.
        QCOMPARE(progress.mark()->accessibleDescription(), text);
    }

    void progressHeights_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("occupies");
        // The row takes the larger of the asked height and the mark's 24: 2 and 4 both occupy 24,
        // while 28 stays 28.
        QTest::newRow("2") << 2 << 24;
        QTest::newRow("4") << 4 << 24;
        QTest::newRow("28") << 28 << 28;
    }

    void progressHeights()
    {
        QFETCH(int, height);
        QFETCH(int, occupies);
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        auto* progress = new NabruProgress({.height = height});
        column->addWidget(progress);
        box.resize(300, 80);
        shown(&box);
        QCOMPARE(progress->height(), occupies);
        // The mark keeps its 24 square at the left edge even in the row that is 28 high.
        QCOMPARE(progress->mark()->size(), QSize(24, 24));
        QCOMPARE(progress->mark()->x(), 0);
    }

    void loadingRunsOnlyWhenItShould()
    {
        QStackedWidget pages;
        auto* first = new QWidget;
        // A child of the first page, not of the stack, so that changing pages hides it through its
        // parent.
        auto* mark = new NabruLoading({.size = 32}, first);
        pages.addWidget(first);
        pages.addWidget(new QWidget);
        shown(&pages);
        QVERIFY(mark->running());
        const qreal before = mark->phase();
        // Waits for any change of phase and goes on as soon as one is seen; the long limit only
        // matters on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(mark->phase() != before, 30000);

        // A page hidden behind another stops it in the still pose.
        pages.setCurrentIndex(1);
        // Read straight after the page change, with no waiting: the mark has to stop while it is
        // being hidden, not at a later tick.
        QVERIFY(!mark->running());
        // The still pose is phase 0.45. The same number is expected after hiding, after
        // setAnimate(false) and under reduced motion, so a stopped mark does not freeze wherever
        // it happened to be.
        QCOMPARE(mark->phase(), 0.45);
        pages.setCurrentIndex(0);
        // Coming back into view is enough to start it again; nothing calls setAnimate in between.
        QVERIFY(mark->running());

        mark->setAnimate(false);
        QVERIFY(!mark->running());
        QCOMPARE(mark->phase(), 0.45);
        mark->setAnimate(true);
        QVERIFY(mark->running());

        // A finished progress stands still; any other value keeps moving.
        mark->setValue(1.0);
        QVERIFY(!mark->running());
        // Leaving 1.0 restarts the animation, so a mark can be used again for a second load
        // without being rebuilt.
        mark->setValue(0.5);
        QVERIFY(mark->running());

        // Reduced motion stops the animation that moves the phase: it rests until motion returns.
        setReduced(true);
        QVERIFY(!mark->running());
        QCOMPARE(mark->phase(), 0.45);
        setReduced(false);
        QVERIFY(mark->running());
    }

    // The functions tested here are static and need no widget. arc takes the phase and an optional
    // value and returns the start angle and the sweep, both in radians.
    void loadingArcFormulas()
    {
        // With a value the arc starts at the top and grows clockwise; the phase does not move it.
        const auto [top, half] = NabruStudioPainter::arc(0.3, 0.5);
        // With y growing downwards, minus a quarter turn is the top. Phase 0.3 leaves no trace
        // here, and the value 0.5 gives half a turn, pi.
        QCOMPARE(top, -std::numbers::pi / 2);
        QCOMPARE(half, std::numbers::pi);
        // A value above 1 is held at one full turn, so 2.0 does not wrap round twice.
        QCOMPARE(NabruStudioPainter::arc(0.8, 2.0).second, 2 * std::numbers::pi);
        // Without one it grows from 0.15 to 0.69 of a turn and back once per cycle.
        QCOMPARE(NabruStudioPainter::arc(0, std::nullopt).second, 0.15 * 2 * std::numbers::pi);
        // The sweep goes from about 0.94 radians at phase 0 to about 4.34 at phase 0.5. The peak
        // is computed from the phase, so it is compared within a small tolerance.
        QVERIFY(std::abs(NabruStudioPainter::arc(0.5, std::nullopt).second - 0.69 * 2 * std::numbers::pi) < 1e-9);
        QCOMPARE(NabruStudioPainter::arc(0, std::nullopt).first, -std::numbers::pi / 2);
        QVERIFY(NabruStudioPainter::compact(QSizeF(24, 24)));
        // A width of 37 is compact even with a height of 90; at 38 by 38 the mark no longer is.
        // Moving the limit by one pixel breaks one of these two checks.
        QVERIFY(NabruStudioPainter::compact(QSizeF(37, 90)));
        QVERIFY(!NabruStudioPainter::compact(QSizeF(38, 38)));
        // The mode is chosen from the colour handed in: white asks for the light drawing, while
        // the text and primary tones do not.
        QVERIFY(NabruStudioPainter::lightMode(Qt::white));
        QVERIFY(!NabruStudioPainter::lightMode(tone(Palette::text)));
        QVERIFY(!NabruStudioPainter::lightMode(tone(Palette::primary)));
    }

    void loadingMarkPixels()
    {
        // On a dark ground with white text the mark draws light: white track, white head dot.
        QWidget dark;
        dark.setAutoFillBackground(true);
        QPalette palette = dark.palette();
        palette.setColor(QPalette::Window, tone(Palette::tooltip));
        palette.setColor(QPalette::WindowText, Qt::white);
        dark.setPalette(palette);
        auto* row = new QHBoxLayout(&dark);
        // Two marks alike in all but their value, and both still, so a difference between their
        // pictures can only come from the arc.
        auto* light = new NabruLoading({.size = 24, .animate = false, .value = 0.5});
        auto* empty = new NabruLoading({.size = 24, .animate = false, .value = 0.0});
        row->addWidget(light);
        row->addWidget(empty);
        shown(&dark);
        // The colour was set on the parent alone; the mark picks it up through palette
        // inheritance.
        QCOMPARE(light->baseColor(), QColor(Qt::white));

        // Grabbed on their ground: a child's own grab has no background behind it.
        const QImage ground = grabImage(dark);
        // geometry() is in the parent's coordinates, so it cuts each mark out of the parent's
        // picture. The points below then count from the mark's own corner.
        const QImage lit = ground.copy(light->geometry());
        const QImage bare = ground.copy(empty->geometry());
        // The left of the ring (angle pi) is track only in both; the right carries the arc. Pixel
        // centres 2.5 and 21.5 lie 9.5 either side of the centre 12.
        const QPoint left(2, 12);
        const QPoint right(21, 12);
        QVERIFY(near(lit.pixel(left), bare.pixel(left), 2));
        // Half a turn clockwise from the top sweeps over the right side and ends at the bottom.
        // The arc has to be clearly brighter than the bare track there, by more than 60 grey
        // levels out of 255.
        QVERIFY(qGray(lit.pixel(right)) > qGray(bare.pixel(right)) + 60);
        // A value of 0 is the track alone: symmetric left and right.
        QVERIFY(near(bare.pixel(left), bare.pixel(right), 3));
        // The head at the bottom: pale green arc end under a white dot.
        QVERIFY(qGray(lit.pixel(12, 21)) > 180);
    }

    // Saves a picture for looking at and compares nothing itself. The sizes lie on both sides of
    // the compact limit, 24 and 32 below it and 64 and 96 above, and no mark is animated, so the
    // picture does not depend on when it is taken.
    void loadingShot()
    {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&sheet);
        row->addWidget(new NabruLoading({.size = 24, .animate = false}));
        row->addWidget(new NabruLoading({.size = 24, .animate = false, .value = 0.0}));
        row->addWidget(new NabruLoading({.size = 32, .animate = false, .value = 0.62}));
        row->addWidget(new NabruLoading({.size = 64, .animate = false}));
        row->addWidget(new NabruLoading({.size = 96, .animate = false, .value = 0.4}));
        auto* dark = new QWidget;
        dark->setAutoFillBackground(true);
        QPalette palette = dark->palette();
        palette.setColor(QPalette::Window, tone(Palette::primary));
        palette.setColor(QPalette::WindowText, Qt::white);
        dark->setPalette(palette);
        auto* darkRow = new QHBoxLayout(dark);
        darkRow->addWidget(new NabruLoading({.size = 24, .animate = false, .value = 0.7}));
        darkRow->addWidget(new NabruLoading({.size = 64, .animate = false}));
        row->addWidget(dark);
        auto* column = new QVBoxLayout;
        column->addWidget(new NabruProgress({.animate = false}));
        column->addWidget(new NabruProgress({.animate = false, .value = 0.456}));
        column->addWidget(new NabruProgress({.animate = false, .value = 1.0}));
        row->addLayout(column);
        sheet.resize(760, 140);
        shown(&sheet);
        saveShot(sheet, QStringLiteral("kit-loading"));
    }

    // Follows one transition through a first page, the same page again, a new page, a return and
    // reduced motion. The order matters, since each step is judged against the key left by the one
    // before.
    void pageTransitionFadesNewPages()
    {
        NabruPageTransition transition;
        transition.resize(400, 300);
        shown(&transition);
        auto* overview = new QLabel(QStringLiteral("Overview"));
        transition.setChild(overview, QStringLiteral("0"));
        // Read at once after the call. The bound is 0.2 rather than exactly 0, so an animation
        // that has already taken a first small step still passes.
        QVERIFY(transition.opacity() < 0.2);
        QTRY_COMPARE_WITH_TIMEOUT(transition.opacity(), 1.0, 30000);
        // The effect is there only for the fade and has to be gone once the page is fully opaque.
        QVERIFY(!overview->graphicsEffect());

        // Rebuilding the same page does not fade again.
        transition.setChild(overview, QStringLiteral("0"));
        // The key decides, not the call: "0" follows "0", so the page stays fully visible.
        QCOMPARE(transition.opacity(), 1.0);
        // Another section fades in; going back fades in again.
        QPointer<QLabel> old = overview;
        // The transition owns its pages. The QPointer above turns null when the replaced label is
        // deleted, which is awaited because it need not happen within this call.
        transition.setChild(new QLabel(QStringLiteral("Pipeline")), QStringLiteral("1"));
        QVERIFY(transition.opacity() < 0.2);
        QTRY_VERIFY_WITH_TIMEOUT(!old, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(transition.opacity(), 1.0, 30000);
        // Only the current key is compared. "0" has been shown before, but it follows "1" and so
        // fades in again.
        transition.setChild(new QLabel(QStringLiteral("Overview")), QStringLiteral("0"));
        QVERIFY(transition.opacity() < 0.2);

        // Switched on in the middle of a fade: the running one has to jump to its end at once, not
        // run out.
        setReduced(true);
        QCOMPARE(transition.opacity(), 1.0);
        transition.setChild(new QLabel(QStringLiteral("Customers")), QStringLiteral("2"));
        QCOMPARE(transition.opacity(), 1.0);
        QVERIFY(!transition.child()->graphicsEffect());
    }

    // A fading page is a blend of the ground it lies on and the page itself: a transparent part of
    // the page shows the ground at every step, and a painted part moves from the ground to its
    // colour, never darker than both.
    void aFadingPageBlendsWithItsGround()
    {
        const QColor ground = tone(Palette::page);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ground);
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        // Without margins the transition fills the window, so window coordinates can be used for
        // points on the page.
        column->setContentsMargins(0, 0, 0, 0);
        // A fade of 60000 milliseconds moves so slowly that the picture is still taken in its
        // first half, even after some waiting.
        auto* transition = new NabruPageTransition(60000, &window);
        column->addWidget(transition);
        window.resize(400, 300);
        shown(&window);

        // A page as the shell gives one: a scrolling area over the ground.
        auto* page = new QScrollArea;
        page->setFrameShape(QFrame::NoFrame);
        page->setWidgetResizable(true);
        page->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* inside = new QVBoxLayout(content);
        auto* card = new QLabel(QStringLiteral("Card"));
        card->setAutoFillBackground(true);
        QPalette white = card->palette();
        white.setColor(QPalette::Window, Qt::white);
        card->setPalette(white);
        // The fixed size, together with the alignment to the top left, makes known which parts of
        // the window are card and which are bare.
        card->setFixedSize(120, 80);
        inside->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        inside->addStretch(1);
        page->setWidget(content);
        transition->setChild(page, QStringLiteral("page"));
        // The fade takes a minute here: the picture is taken near its start.
        QTRY_VERIFY_WITH_TIMEOUT(transition->opacity() > 0.0, 30000);
        QVERIFY(transition->opacity() < 0.5);
        // Lets pending paints run and then reads the window back from the screen, so the check
        // sees the blended result as displayed and not a separate rendering of the page.
        const auto picture = [&window] {
            QCoreApplication::processEvents();
            return window.screen()->grabWindow(window.winId()).toImage();
        };
        QImage now = picture();
        // The grabbed picture is in device pixels. At a ratio of 2 the point (300, 250) is found
        // at pixel (600, 500).
        const qreal ratio = now.devicePixelRatio();
        const auto at = [&](QPoint point) { return QColor(now.pixel(point * ratio)); };
        const QPoint bare(300, 250);
        // Ten pixels in from the lower right corner of the 120 by 80 card, away from its text at
        // the left.
        const QPoint onCard = card->mapTo(&window, QPoint(110, 70));
        // Hides, inside this test, the near used by the other tests. Two steps per channel are
        // allowed for rounding in the blend.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
        };
        QVERIFY2(near(at(bare), ground), qPrintable(at(bare).name()));
        // White over the ground can only lighten it, so a darker pixel would mean the page was
        // blended with black instead. The colour's name is printed on failure.
        QVERIFY2(at(onCard).lightness() >= ground.lightness(), qPrintable(at(onCard).name()));
    }

    void hoverCard_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    // One walk through enter, tap and leave for both rows. Border and shadow end up the same
    // either way; reduced motion only takes out the lift and the time it takes.
    void hoverCard()
    {
        QFETCH(bool, reduced);
        setReduced(reduced);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(30, 30, 30, 30);
        int taps = 0;
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->addWidget(titleText(QStringLiteral("Cotton kurta"), {.size = 16}));
        inner->addWidget(caption(QStringLiteral("KRT-0142 · Ready from stock")));
        auto* card = new NabruHoverCard(content, [&taps] { ++taps; }, tone(Palette::border));
        column->addWidget(card);
        page.resize(320, 170);
        shown(&page);
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(card->currentBorder(), tone(Palette::border));
        // The resting position is read from the laid-out card, so the lift is checked as a
        // difference and the margins do not matter.
        const int restTop = card->body()->y();

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sent directly, so the test does not depend on where the real pointer is.
        QApplication::sendEvent(card, &enter);
        QVERIFY(card->hovered());
        // With reduced motion the progress is 1 right after the event and the body has not moved.
        // Otherwise it starts below 1, runs up, and leaves the body 2 pixels higher.
        if (reduced) {
            QCOMPARE(card->progress(), 1.0);
            QCOMPARE(card->lift(), 0);
            QCOMPARE(card->body()->y(), restTop);
        } else {
            QVERIFY(card->progress() < 1.0);
            QTRY_COMPARE_WITH_TIMEOUT(card->progress(), 1.0, 30000);
            QCOMPARE(card->body()->y(), restTop - 2);
        }
        QCOMPARE(card->currentBorder(), tone(Palette::hoverBorder));
        const ShadowLook hovered = card->currentShadow();
        QCOMPARE(hovered.offsetY, 8.0);
        QCOMPARE(hovered.blur, 22.0);
        // Compared with the alpha of a tone made the same way, not with 0.08 itself, because a
        // QColor rounds its alpha when storing it.
        QCOMPARE(hovered.color.alphaF(), tone(Palette::primary, 0.08).alphaF());
        if (!reduced) saveShot(page, QStringLiteral("kit-hover-card"));

        // The click goes to the body, not to the card, and still has to arrive as exactly one tap.
        QTest::mouseClick(card->body(), Qt::LeftButton, {}, QPoint(40, 30));
        QCOMPARE(taps, 1);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
        // Waiting covers both rows: an animated return needs time, and an immediate one passes at
        // the first look.
        QTRY_COMPARE_WITH_TIMEOUT(card->progress(), 0.0, 30000);
        QCOMPARE(card->body()->y(), restTop);
        QCOMPARE(card->currentShadow().offsetY, 3.0);
    }

    void shimmer()
    {
        NabruShimmer moving;
        moving.resize(300, 54);
        QCOMPARE(moving.height(), 54);
        shown(&moving);
        QVERIFY(moving.ticking());
        // The flag is turned by the timer and the fill moves to the pulse shade, so each is waited
        // for in turn.
        QTRY_VERIFY_WITH_TIMEOUT(moving.flag(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(moving.fill(), tone(NabruShimmer::pulseShade), 30000);
        moving.hide();
        // A hidden shimmer must not go on using its timer.
        QVERIFY(!moving.ticking());

        setReduced(true);
        NabruShimmer still;
        still.resize(300, 54);
        shown(&still);
        // Without its flip timer nothing turns the shade.
        QVERIFY(!still.ticking());
        QCOMPARE(still.fill(), tone(NabruShimmer::restShade));
        QVERIFY(near(grabImage(still).pixel(150, 27), NabruShimmer::restShade, 1));
    }

    void panelsAndBeacons()
    {
        // Keeps the shimmer in its resting shade, so the saved picture does not vary with the
        // moment it is taken.
        setReduced(true);
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&sheet);
        column->setContentsMargins(30, 30, 30, 30);
        column->setSpacing(24);
        auto* row = new QHBoxLayout;
        row->setSpacing(24);
        auto* white = new Panel(caption(QStringLiteral("A white panel with padding 24.")));
        QLabel* figure = titleText(QStringLiteral("₹ 12,40,518"), {.size = 30});
        QPalette light = figure->palette();
        light.setColor(QPalette::WindowText, Qt::white);
        figure->setPalette(light);
        auto* green = new Panel(figure, {.padding = 24, .color = tone(Palette::primary)});
        row->addWidget(white);
        row->addWidget(green);
        column->addLayout(row);
        column->addWidget(emptyState(QStringLiteral("No customers yet"), QStringLiteral("Customers you add or import appear here."),
                                     filledButton(QStringLiteral("Add customer"))));
        column->addWidget(new NabruShimmer);
        sheet.resize(720, 560);
        shown(&sheet);
        // Neither panel is told to be highlighted: giving the primary tone as the colour is what
        // does it, and the panel with default options stays plain.
        QVERIFY(green->highlighted());
        QVERIFY(!white->highlighted());
        // The highlighted panel is a gradient from 0xFF153833 at the top left to primary green.
        const QImage image = grabImage(*green);
        // Sampled 8 pixels in from two opposite corners, to keep off the edge. The gradient has
        // already moved a little by there, hence the wide tolerance of 12.
        QVERIFY(near(image.pixel(8, 8), Palette::highlightTop, 12));
        QVERIFY(near(image.pixel(image.width() - 9, image.height() - 9), Palette::primary, 12));
        // Two rows down is the panel's surface, while row 0 below is its border line.
        QVERIFY(near(grabImage(*white).pixel(white->width() / 2, 2), Palette::surface, 1));
        QVERIFY(near(grabImage(*white).pixel(white->width() / 2, 0), Palette::border, 2));
        saveShot(sheet, QStringLiteral("kit-panels"));

        StatusBeacon active(tone(Palette::primary), true);
        StatusBeacon idle(tone(Palette::primary), false);
        QCOMPARE(active.size(), QSize(15, 15));
        shown(&active);
        shown(&idle);
        const QImage on = grabImage(active);
        const QImage off = grabImage(idle);
        QVERIFY(near(on.pixel(7, 7), off.pixel(7, 7), 2));   // the 9 dot
        // Pixel (7, 1) lies 6 above the centre, outside the dot, whose radius is 4.5. Only the
        // halo is seen there, and the active one must be darker by more than 10 grey levels.
        QVERIFY(qGray(on.pixel(7, 1)) < qGray(off.pixel(7, 1)) - 10);  // the stronger halo
    }
};

QTEST_MAIN(TestKitMotion)
#include "test_kit_motion.moc"
