// The theme against real rendering: tabular figures, Hindi in the bundled Devanagari font, the
// textile surface's clip, button colours.
#include "support/glyph_check.h"
#include "support/shots.h"
#include "support/test_kit_support.h"

#include "kit/kit.h"
#include "kit/kit_nav_icons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Checks the kit's theme by measuring text, by asking shown widgets for their fonts, geometry and
// stacking, and by reading pixels back from grabbed pictures. The theme is applied once before the
// first test, and reduced motion is switched on again before each test and each data row. A slot
// ending in _data supplies the rows for the slot of the same name. Several tests also save a
// picture of what they built, and the last one exists mainly for that picture.
class TestKitTheme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, first, and skips the other slots if it fails. The width and glyph
    // tests mean nothing without Manrope, so its absence stops the run here instead of showing up
    // as odd numbers later.
    void initTestCase()
    {
        applyKitTheme();
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Manrope")), "Manrope must be available");
    }

    // Some tests read pixels or visibility straight after sending an event, without waiting for a
    // transition to finish, so motion has to be reduced before each of them.
    void init() { MotionSettings::instance().setReducedMotion(true); }

    void tabularFiguresLineUp_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("overview statistic") << 30.0 << 700;
        QTest::newRow("photo caption price") << 17.0 << 700;
        QTest::newRow("sync count") << 12.5 << 600;
        QTest::newRow("default weight") << 14.0 << 600;
    }

    // Four narrow digits and four wide ones must measure the same, at every size and weight in the
    // rows, including the fractional 12.5.
    void tabularFiguresLineUp()
    {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        const TextStyle style = tabularStyle(tone(Palette::text), size, weight);
        QVERIFY(hasTabularFigures(style));
        const qreal ones = styledTextWidth(QStringLiteral("1111"), style);
        const qreal eights = styledTextWidth(QStringLiteral("8888"), style);
        // Widths are fractional sums, so they are held to a hundredth of a pixel instead of exact
        // equality.
        QVERIFY2(std::abs(ones - eights) < 0.01, qPrintable(QStringLiteral("%1 vs %2").arg(ones).arg(eights)));
        // The font's own digits differ, so the equality above is the substitution's doing.
        TextStyle proportional = style;
        // Only this flag differs from the style measured above, so size and weight cannot explain
        // the gap, which has to exceed one pixel over four digits.
        proportional.tabularFigures = false;
        QVERIFY(std::abs(styledTextWidth(QStringLiteral("1111"), proportional) - styledTextWidth(QStringLiteral("8888"), proportional)) > 1);
        // Text the font lacks still draws, through the fallback.
        QVERIFY(styledTextWidth(QStringLiteral("₹ 1,234"), style) > styledTextWidth(QStringLiteral("1,234"), style));
    }

    // Carries the measured equality over to real widgets: the labels' size hints must agree, and
    // right alignment lets the digits be compared column by column in the saved picture.
    void tabularFiguresPaintAtTheirWidth()
    {
        const TextStyle style = tabularStyle(tone(Palette::text), 30, 700);
        QWidget sheet;
        auto* column = new QVBoxLayout(&sheet);
        auto* ones = figureText(QStringLiteral("1111"), style, &sheet);
        auto* eights = figureText(QStringLiteral("8888"), style, &sheet);
        ones->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        eights->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(ones);
        column->addWidget(eights);
        // This row is there for the picture; no check below reads it.
        column->addWidget(figureText(QStringLiteral("₹ 12,40,518"), tabularStyle(tone(Palette::primary), 17, 700), &sheet));
        sheet.resize(260, 150);
        sheet.show();
        QCOMPARE(ones->sizeHint().width(), eights->sizeHint().width());
        // The line height is 1.25 times the size, rounded up to whole pixels: 30 * 1.25 = 37.5, so
        // 38.
        QCOMPARE(ones->sizeHint().height(), int(std::ceil(30 * 1.25)));
        saveShot(sheet, QStringLiteral("kit-tabular"));
    }

    // Hindi in the interface's controls, as the style sheet leaves their fonts: every glyph from
    // Manrope or the bundled Devanagari font, none missing and none from a font of the machine.
    void hindiIsDrawnInTheBundledDevanagariFont()
    {
        // One string mixes Devanagari, a middle dot and Latin letters, so a control has to combine
        // both bundled fonts to draw it.
        const QString name = QStringLiteral("मीना शाह वस्त्र भंडार · Chennai · Pooja Verma");
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&sheet);
        auto* field = input(QStringLiteral("Customer name"));
        field->setText(name);
        auto* notes = input(QStringLiteral("Notes"), {.lines = 3});
        notes->setText(name);
        auto* list = new QListWidget;
        list->addItem(name);
        auto* button = outlinedButton(name);
        auto* label = caption(name);
        for (QWidget* widget : std::initializer_list<QWidget*>{field, notes, list, button, label}) column->addWidget(widget);
        sheet.resize(560, 420);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        const QStringList own{QStringLiteral("Manrope"), QStringLiteral("Noto Sans Devanagari")};
        // For the two inputs and the list, the font is taken from the inner widget that draws the
        // text, since the outer one may carry a different font.
        const std::initializer_list<std::pair<const char*, QWidget*>> controls{
            {"field", field->lineEdit()}, {"notes", notes->textEdit()}, {"list row", list->viewport()},
            {"button", button}, {"caption", label}};
        for (const auto& [what, widget] : controls) {
            // Style sheet fonts take effect when a widget is polished, so the font is read only
            // after that.
            widget->ensurePolished();
            const QString problems = glyphProblems(name, widget->font(), own);
            QVERIFY2(problems.isEmpty(), qPrintable(QString::fromLatin1(what) + QStringLiteral(": ") + problems));
            // The check above accepts either font; this one proves the Hindi came from the
            // Devanagari font. The four Hindi words hold 18 code points, and shaping can join some
            // of them into one glyph, which leaves the floor of 16 a little below that.
            QVERIFY2(glyphsFrom(name, widget->font(), QStringLiteral("Noto Sans Devanagari")) >= 16, what);
        }
        saveShot(sheet, QStringLiteral("kit-hindi-controls"));
    }

    // The second column is the expected result: with radius 0 the child's red reaches the corner,
    // with radius 23 the corner stays clear.
    void textileClipsToItsCorners_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("cornerCovered");
        QTest::newRow("start page") << 0.0 << true;
        QTest::newRow("navigation rail") << 23.0 << false;
    }

    // A parent that only paints itself rounded does not hold its children back, because they draw
    // after it over their own full boxes. A white corner under the red child therefore shows that
    // the children are clipped too.
    void textileClipsToItsCorners()
    {
        QFETCH(qreal, radius);
        QFETCH(bool, cornerCovered);
        QWidget page;
        // A plain white page makes an untouched pixel read as exactly white.
        page.setAutoFillBackground(true);
        QPalette white = page.palette();
        white.setColor(QPalette::Window, Qt::white);
        page.setPalette(white);
        page.resize(220, 320);
        auto* surface = new TextileSurface(radius, &page);
        surface->setGeometry(10, 10, 200, 300);
        // A child that inks its whole box, as a pressed rail button would.
        auto* ink = new QWidget(surface);
        ink->setAutoFillBackground(true);
        QPalette red = ink->palette();
        red.setColor(QPalette::Window, Qt::red);
        ink->setPalette(red);
        ink->setGeometry(0, 0, 200, 40);
        page.show();
        const QImage image = grabImage(page);
        // The surface covers 10 to 209 across and 10 to 309 down, so both sampled corners lie one
        // pixel inside its box. With radius 23 the curve's centre is at (33, 33), about 30 pixels
        // from the first sample, which is outside the curve.
        const QRgb corner = image.pixel(11, 11);
        const QRgb bottomCorner = image.pixel(11, 308);
        if (cornerCovered) {
            QCOMPARE(corner, QColor(Qt::red).rgba());
            // The child ends at row 49, so this pixel shows the surface's own paint; it only has
            // to differ clearly from white.
            QVERIFY(!near(bottomCorner, 0xFFFFFFFF, 10));
        } else {
            QCOMPARE(corner, QColor(Qt::white).rgba());
            QCOMPARE(bottomCorner, QColor(Qt::white).rgba());
        }
        // Inside the curve the child and the surface show.
        QCOMPARE(image.pixel(110, 30), QColor(Qt::red).rgba());
        QVERIFY(!near(image.pixel(110, 200), 0xFFFFFFFF, 10));
        // At x = 33 the bottom curve of radius 23 has just met the straight edge, so the surface
        // must show here even one pixel above its end. This catches a clip that cuts away more
        // than the corner.
        QVERIFY(!near(image.pixel(10 + 23, 308), 0xFFFFFFFF, 10));
        saveShot(page, radius > 0 ? QStringLiteral("kit-textile-23") : QStringLiteral("kit-textile-0"));
    }

    // Doubling only the width must double each x and leave each y alone, so threads stretch with
    // the box without changing their course.
    void textileThreadsScaleWithTheBox()
    {
        for (int i : {0, 8, 16}) {
            const QPainterPath narrow = TextilePainter::thread(i, QSizeF(100, 300));
            const QPainterPath wide = TextilePainter::thread(i, QSizeF(200, 300));
            // Equal counts come first, because the loop uses the narrow path's indexes on the wide
            // one.
            QCOMPARE(narrow.elementCount(), wide.elementCount());
            for (int k = 0; k < narrow.elementCount(); ++k) {
                QCOMPARE(wide.elementAt(k).x, 2 * narrow.elementAt(k).x);
                QCOMPARE(wide.elementAt(k).y, narrow.elementAt(k).y);
            }
        }
        // Pins the starting point of one thread: 0.48 + 0.027 * 16 = 0.912, so x is 91.2 in a box
        // 100 wide.
        QCOMPARE(TextilePainter::thread(16, QSizeF(100, 100)).elementAt(0).x, 100 * (0.48 + 0.027 * 16));
    }

    // Takes one button through rest, hover and disabled in that order, checking fill and shadow at
    // each step.
    void filledButtonColours()
    {
        QWidget window;
        window.resize(300, 120);
        auto* row = new QHBoxLayout(&window);
        QPushButton* save = filledButton(QStringLiteral("Save"), &window);
        row->addWidget(save);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(save->height() >= 48 && save->width() >= 44);

        // Each call grabs the button afresh, so it reports the current state. The sample sits near
        // the left edge at half height, away from the centred label.
        const auto fillOf = [save] { return grabImage(*save).pixel(6, save->height() / 2); };
        // The shadow is searched from the window because it is a sibling of its owner, not a
        // child. With a single button there is only one to find.
        const auto shadow = [&window] { return window.findChild<DropShadow*>(); };
        QCOMPARE(fillOf(), Palette::primary);
        // At rest the shadow already exists but is hidden; hovering shows it.
        QVERIFY(shadow() && !shadow()->isVisible());

        // The enter event is made by hand and delivered at once, so the result does not depend on
        // where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(save, &enter);
        QCOMPARE(fillOf(), Palette::primaryHover);
        QVERIFY(shadow()->isVisible());
        QCOMPARE(shadow()->look().offsetY, 2.0);

        // Disabled: the pale fill and grey text whether or not the pointer is over it.
        save->setEnabled(false);
        // Sent again after disabling, so the hover handling gets its chance to bring back the
        // hover fill or the shadow.
        QApplication::sendEvent(save, &enter);
        const QImage disabled = grabImage(*save);
        QCOMPARE(disabled.pixel(6, save->height() / 2), Palette::disabledFill);
        // Smooth text edges blend with the fill, so one pixel close to the grey is enough, and the
        // search stops at the first.
        bool greyText = false;
        for (int x = 0; x < disabled.width() && !greyText; ++x)
            for (int y = 0; y < disabled.height() && !greyText; ++y) greyText = near(disabled.pixel(x, y), Palette::disabledText, 14);
        QVERIFY(greyText);
        QVERIFY(!shadow()->isVisible());
    }

    // A font set by the caller survives the theme, while a button without one takes the font of
    // its kind. The kinds of the first two buttons are never set here: a plain button comes out as
    // outlined and a flat one as text.
    void buttonKindsKeepCallersFonts()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* own = new QPushButton(QStringLiteral("Own font"));
        own->setFont(nabruFont(20, 800));
        auto* flat = new QPushButton(QStringLiteral("Flat"));
        flat->setFlat(true);
        QPushButton* chip = chipButton(QStringLiteral("Men"));
        row->addWidget(own);
        row->addWidget(flat);
        row->addWidget(chip);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(own->font().pixelSize(), 20);
        QCOMPARE(buttonKind(own), ButtonKind::Outlined);
        QCOMPARE(buttonKind(flat), ButtonKind::Text);
        QCOMPARE(flat->font().weight(), QFont::DemiBold);
        QVERIFY(chip->isCheckable());
        QCOMPARE(chip->font().pixelSize(), 12);
        // A new kind brings its own font along.
        setButtonKind(chip, ButtonKind::Filled);
        QCOMPARE(chip->font().pixelSize(), 13);
        QCOMPARE(chip->font().weight(), QFont::Bold);
        // The layout answers a changed size hint only when its posted request is handled, so the
        // height may still be the chip's; the hint counts as well.
        QVERIFY(chip->height() >= 48 || chip->sizeHint().height() >= 48);
    }

    // The shadow is a separate widget beside its owner, so it has to follow the owner's showing,
    // hiding, moving and deletion.
    void shadowsFollowTheirOwner()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* panel = new Panel(caption(QStringLiteral("Follows")));
        column->addWidget(panel);
        page.resize(300, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* shadow = page.findChild<DropShadow*>();
        QVERIFY(shadow);
        QVERIFY(shadow->isVisible());
        QVERIFY(shadow->geometry().contains(panel->geometry()));
        // Just under its owner, above nothing else of the owner's.
        const QObjectList siblings = page.children();
        // Sibling widgets stack in the order of the child list, later ones on top, so the index
        // just before the panel's means directly beneath it.
        QCOMPARE(siblings.indexOf(shadow) + 1, siblings.indexOf(panel));
        panel->hide();
        QVERIFY(!shadow->isVisible());
        panel->show();
        panel->move(panel->x() + 7, panel->y());
        QVERIFY(shadow->geometry().contains(panel->geometry()));

        // A splitter would make the shadow a pane of its own: none there.
        QSplitter splitter;
        splitter.addWidget(new Panel);
        splitter.addWidget(new Panel);
        splitter.show();
        QCOMPARE(splitter.count(), 2);
        // Only direct children count, as those are what a splitter would treat as panes.
        QVERIFY(!splitter.findChild<DropShadow*>(QString(), Qt::FindDirectChildrenOnly));

        // The guarded pointer turns null when the shadow is destroyed. The wait below keeps events
        // running, so a deletion that is deferred also passes.
        QPointer<DropShadow> gone = shadow;
        delete panel;
        QTRY_VERIFY_WITH_TIMEOUT(!gone, 30000);
    }

    // The delete mark of order lines and audiences is one glyph of the kit, not the unknown name's dot.
    void theBinIsAGlyphOfItsOwn()
    {
        // Counts pixels with any opacity at all, smooth edges included, so it measures how much a
        // glyph covers whatever its colour.
        const auto inked = [](const QIcon& icon) {
            const QImage image = icon.pixmap(QSize(24, 24)).toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) ++count;
            return count;
        };
        const int bin = inked(shellIcon(QStringLiteral("bin"), tone(Palette::danger)));
        const int dot = inked(shellIcon(QStringLiteral("no-such-mark"), tone(Palette::danger)));
        // If the name fell back to the dot, both counts would be equal and the check would fail.
        // With a dot of 20 pixels, for example, the bin needs more than 80.
        QVERIFY2(bin > 4 * dot, qPrintable(QStringLiteral("bin %1, dot %2").arg(bin).arg(dot)));
    }

    // Lays the kit's texts, tags, buttons and beacons on one sheet for viewing; apart from the
    // window appearing, nothing is asserted.
    void kitSheetShot()
    {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&sheet);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        column->addWidget(titleText(QStringLiteral("Textile ledger"), {.size = 42}));
        column->addWidget(titleText(QStringLiteral("Order forms")));
        column->addWidget(titleText(QStringLiteral("Small title 15"), {.size = 15}));
        column->addWidget(caption(QStringLiteral("Secondary text in the muted colour, size 13, line height 1.5.")));
        column->addWidget(bodyText(QStringLiteral("Body text of size 14 in the text colour.")));
        column->addWidget(sectionLabel(QStringLiteral("Price list")));
        auto* tags = new QHBoxLayout;
        tags->addWidget(tag(QStringLiteral("Ready from stock")));
        tags->addWidget(tag(QStringLiteral("0 Stock"), {.color = tone(Palette::danger), .background = tone(Palette::paleRed)}));
        tags->addWidget(tag(QStringLiteral("Demo"), {.color = tone(Palette::warning), .background = tone(Palette::paleAmber)}));
        tags->addWidget(tag(QStringLiteral("Saved"), {.color = tone(Palette::primary), .background = tone(Palette::paleGreen)}));
        tags->addStretch(1);
        column->addLayout(tags);
        auto* stages = new QHBoxLayout;
        // The last entry repeats a stage in lower case, which puts both spellings side by side in
        // the picture.
        for (const char* stage : {"New enquiry", "Qualified", "Quotation sent", "Negotiation", "Won", "Lost", "won"})
            stages->addWidget(stageTag(QString::fromLatin1(stage)));
        stages->addStretch(1);
        column->addLayout(stages);
        column->addWidget(gap());
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(filledButton(QStringLiteral("Save order")));
        QPushButton* hovered = filledButton(QStringLiteral("Hovered"));
        buttons->addWidget(hovered);
        buttons->addWidget(outlinedButton(QStringLiteral("Export PDF")));
        buttons->addWidget(textButton(QStringLiteral("Cancel")));
        QPushButton* disabled = filledButton(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        buttons->addWidget(disabled);
        QPushButton* chip = chipButton(QStringLiteral("Men"));
        chip->setChecked(true);
        buttons->addWidget(chip);
        buttons->addWidget(chipButton(QStringLiteral("Women")));
        buttons->addWidget(iconButton(markIcon(Mark::Close, tone(Palette::primary)), QStringLiteral("Close")));
        buttons->addStretch(1);
        column->addLayout(buttons);
        auto* beacons = new QHBoxLayout;
        beacons->addWidget(new StatusBeacon(tone(Palette::primary), true));
        beacons->addWidget(new StatusBeacon(tone(Palette::warning), false));
        beacons->addWidget(new StatusBeacon(tone(Palette::danger), true));
        beacons->addStretch(1);
        column->addLayout(beacons);
        sheet.resize(900, 560);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The hover look needs an enter event, sent after the window is exposed and before the
        // picture is taken.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hovered, &enter);
        saveShot(sheet, QStringLiteral("kit-sheet"));
    }
};

// Supplies main with an application object and runs the slots. The include after it brings in the
// generated meta-object code, which a Q_OBJECT class defined in a source file needs after its
// definition.
QTEST_MAIN(TestKitTheme)
#include "test_kit_theme.moc"
