// The variant picker on screen: what it shows for an article and the user's rights, the quick
// grid, the matrix and the typed sizes and colours driven through its controls, the lines it
// answers, the stock-only block, the barcode editor's saved article and how it closes.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "orders/variant_picker/order_variant_picker_dialog.h"
#include "orders/variant_picker/order_variant_picker_widgets.h"
#include "order_variant_picker_records.h"
#include "photos_barcodes/item_photo_thumb.h"
#include "photos_barcodes/photo_closeup.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/json_text.h"
#include "support/order_line_fields.h"
#include "support/shots.h"
#include "support/solid_png.h"
#include "support/still_for_shot.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

using PickerOutcome = std::shared_ptr<TaskOutcome<std::optional<OrderVariantPickerResult>>>;
using Drive = std::function<void(OrderVariantPickerDialog&)>;

// Test tables keep their cells as QVariant, so the types passed to addColumn and QFETCH here are
// registered with the metatype system. A Drive cell lets a row carry the clicks to play next to
// the texts and lines expected from them.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(Drive)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// An upper bound and not a delay: the waits end as soon as their condition holds, so the long
// limit is spent in full just when something fails to happen.
constexpr int kPatienceMs = 30000;
// Roomy enough for the card to reach its full 780 by 820, which the picture test checks before
// saving. Shrinking it would change the card's size in that test.
const QSize kWindow(1400, 900);

// A believable wholesaler's article: a shirt in three sizes and two colours, six to a box.
constexpr auto kShirt = R"({'id':'a-1','name':'Linen shirt','sku':'LS-9','category':'Shirts','unit':'piece',
    'pricePaise':45000,'sizes':'S,M,L','colors':'Red,Blue','packingQuantity':6,'barcode':'8901',
    'availabilityPolicy':'can_produce','tallyBalance':40,'reservedQty':6,'netAvailableQty':34})";

// Test rows name just the fields that differ from the shirt: {'sizes':null,'colors':null} gives an
// article without variants, and the default "{}" leaves the shirt as it stands.
Json article(const char* changes = "{}")
{
    return recordWith(kShirt, changes);
}

// Finds the first descendant of that name and type whether visible or hidden, and gives null if
// there is none. Callers use the result directly, so it suits parts known to exist once; where a
// name may occur twice, shown() picks the visible one.
template <typename T = QWidget>
T* part(QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

// A control shown on screen now (hidden panels and chips on their way out do not count).
bool onScreen(QWidget& root, const QString& name)
{
    // isVisibleTo asks about visibility relative to the root, so the answer does not depend on the
    // root itself being on screen. The loop goes on past hidden widgets because one of them may
    // come before the shown one of the same name.
    for (QWidget* widget : root.findChildren<QWidget*>(name))
        if (widget->isVisibleTo(&root)) return true;
    return false;
}

// The same rule as onScreen, but hands back the widget. Null means nothing of that name is
// visible, and the helpers below turn that into a failure or a marker value.
QWidget* shown(QWidget& root, const QString& name)
{
    for (QWidget* widget : root.findChildren<QWidget*>(name))
        if (widget->isVisibleTo(&root)) return widget;
    return nullptr;
}

// QVERIFY2 returns from this helper alone, so a test that calls it carries on after a failure
// unless it asks currentTestFailed. Checking for a disabled control here names it at once;
// otherwise the click would have no effect and the test would fail later on some other value.
void click(QWidget& root, const QString& name)
{
    QWidget* widget = shown(root, name);
    QVERIFY2(widget, qPrintable(name));
    QVERIFY2(widget->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The tiles use the same names for their inner controls (tile-plus, tile-minus, tile-label), so
// the tile is found first and the control is looked up inside it. A search from the dialog would
// give whichever tile came first.
void clickTile(QWidget& root, const QString& tile, const char* control)
{
    QWidget* holder = shown(root, tile);
    QVERIFY2(holder, qPrintable(tile));
    auto* widget = holder->findChild<QWidget*>(QString::fromLatin1(control));
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Selecting the old text first makes the keys replace it: typing "5" over the matrix quantity "1"
// gives "5" and not "15". The keys go to the inner line edit one by one, so the dialog reacts as
// it would to a person typing.
void type(QWidget& root, const QString& field, const QString& text)
{
    auto* input = qobject_cast<InputField*>(shown(root, field));
    QVERIFY2(input, qPrintable(field));
    input->lineEdit()->setFocus();
    input->lineEdit()->selectAll();
    QTest::keyClicks(input->lineEdit(), text);
}

// The key goes to the line edit inside the field and not to the dialog, so it takes the path of a
// real Enter: the field first, then whatever the dialog does with a key the field leaves over.
void pressEnter(QWidget& root, const QString& field)
{
    auto* input = qobject_cast<InputField*>(shown(root, field));
    QVERIFY2(input, qPrintable(field));
    QTest::keyClick(input->lineEdit(), Qt::Key_Return);
}

// Tries each kind of widget that carries text in turn. A null widget falls through all the casts,
// so a missing part gives "<no picker-add>" or the like, and the failed comparison prints which
// name was not found.
QString textOf(QWidget& root, const QString& name)
{
    QWidget* widget = shown(root, name);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* clamped = qobject_cast<ClampedText*>(widget)) return clamped->text();
    if (auto* field = qobject_cast<InputField*>(widget)) return field->text();
    return QStringLiteral("<no %1>").arg(name);
}

// Gives -1 for a missing tile, which keeps it apart from a tile that is there and stands at 0.
int tileCount(QWidget& root, const QString& tile)
{
    auto* widget = qobject_cast<QuickSizeTile*>(shown(root, tile));
    return widget ? int(widget->count()) : -1;
}

// A chip that is not on screen reads as unticked, so pair this with onScreen where a test must
// tell the two apart.
bool ticked(QWidget& root, const QString& chip)
{
    auto* button = qobject_cast<QPushButton*>(shown(root, chip));
    return button && button->isChecked();
}

} // namespace

// The fixture supplies the window, the scripted routes and the API client. A test signs in if it
// needs other rights, calls open(), works the dialog through m_dialog, and reads the answer from
// the returned outcome, which is done once the picker has closed. Rights and routes have to be in
// place before open().
class TestOrderVariantPickerDialog : public DialogFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { applyTheme(*qApp); }

    // Qt Test runs this before each test function and again before each data row, so a row starts
    // with a fresh window, its routes and an owner signed in.
    void init()
    {
        // The window comes first, then the routes, then the sign-in that uses them. The three
        // photos are plain and of different colours so that photos() can tell from the pixels
        // alone which one is shown: cyan for the primary, red for p2, yellow for p3.
        openDialogWindow(kWindow);
        (*m_routes)["/catalogue/items/a-1/photo"] = ScriptedAnswer::bytes(solidPng(QColor(Qt::darkCyan), {240, 240}));
        (*m_routes)["/catalogue/items/a-1/photos/p2"] = ScriptedAnswer::bytes(solidPng(QColor(Qt::darkRed), {240, 240}));
        (*m_routes)["/catalogue/items/a-1/photos/p3"] = ScriptedAnswer::bytes(solidPng(QColor(Qt::darkYellow), {240, 240}));
        // The default user for a test. Tests about narrower rights sign in again before they open
        // the picker.
        signIn("owner", "{}");
    }

    // The editor hook is shared beyond a single test, and the hand-off test puts a lambda there
    // that refers to its own local variables. Emptying it after each test keeps a later one from
    // calling into a finished test, and gives the next test a start with no editor offered.
    void cleanup()
    {
        articleBarcodeEditor() = {};
        m_dialog = nullptr;
        closeDialogWindow();
    }

    // Opening as the article says: the grid or the Standard tile, the first colour ticked, the
    // heading of the entry mode, the footer's words.
    void opensAsTheArticleSays_data()
    {
        // The order of the columns is the order in which each row streams its values, and the
        // names are what QFETCH looks up, so a new column has to be added in all three places.
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QStringList>("tickedColours");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("addText");
        QTest::addColumn<bool>("addEnabled");
        // With three sizes to choose from the grid opens empty: no variant is counted, the summary
        // is the hint, and Add is disabled although the first colour is already ticked.
        QTest::newRow("sizes and colours, packs")
            << article() << "pack" << "QUICK SIZE GRID (BOXES / SETS PER SIZE)" << QStringList{"S", "M", "L"}
            << QStringList{"Red"} << "Tap a size box or + to set quantities." << "Add to order" << false;
        // Without sizes there is just one thing to order, so the Standard tile opens at 1 and Add
        // is ready. The unit 'pair' shows that the total is worded in the article's own unit.
        QTest::newRow("no sizes, no colours, units")
            << article("{'sizes':null,'colors':null,'unit':'pair'}") << "unit" << "QUICK SIZE GRID (QTY PER SIZE)"
            << QStringList{"Standard"} << QStringList{} << "1 variant · Total 1 pair" << "Add 1 line" << true;
        // A single size is chosen from the start as well: 1 of Free in the one ticked colour,
        // Black, makes 1 variant and 1 piece.
        QTest::newRow("one size opens at one")
            << article("{'sizes':'Free','colors':'Black'}") << "unit" << "QUICK SIZE GRID (QTY PER SIZE)"
            << QStringList{"Free"} << QStringList{"Black"} << "1 variant · Total 1 piece" << "Add 1 line" << true;
    }

    void opensAsTheArticleSays()
    {
        QFETCH(Json, record);
        QFETCH(QString, entryMode);
        QFETCH(QString, heading);
        QFETCH(QStringList, tiles);
        QFETCH(QStringList, tickedColours);
        QFETCH(QString, summary);
        QFETCH(QString, addText);
        QFETCH(bool, addEnabled);
        auto outcome = open({.article = record, .entryMode = entryMode});
        auto& d = *m_dialog;
        QCOMPARE(textOf(d, "quick-heading"), heading);
        QVERIFY(onScreen(d, "quick-panel"));
        QVERIFY(!onScreen(d, "matrix-panel"));
        QVERIFY(!onScreen(d, "scanned-row"));
        for (const QString& tile : tiles)
            QVERIFY2(onScreen(d, tile == "Standard" ? "standard-tile" : "size-tile-" + tile), qPrintable(tile));
        // Goes through the colours the dialog itself holds, so the colours expected to be unticked
        // are checked too: Blue has to be off while Red is on.
        for (const QString& colour : d.state().allColors)
            QCOMPARE(ticked(d, "colour-chip-" + colour), tickedColours.contains(colour));
        // The caption takes the place of the chips, so it is visible exactly when the article has
        // no colours.
        QCOMPARE(onScreen(d, "colour-caption"), d.state().allColors.isEmpty());
        QCOMPARE(textOf(d, "picker-summary"), summary);
        QCOMPARE(textOf(d, "picker-add"), addText);
        QCOMPARE(part<QPushButton>(d, "picker-add")->isEnabled(), addEnabled);
        // Both small Add buttons belong to text fields that open empty, and stay disabled until
        // something is typed.
        QVERIFY(!part<QPushButton>(d, "colour-add")->isEnabled());
        QVERIFY(!part<QPushButton>(d, "quick-size-add")->isEnabled());
        click(d, "picker-cancel");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        // Two separate facts: the task ended without an error, and its value is an empty optional.
        // Cancelling is a normal answer of "nothing" and not a failure.
        QVERIFY(outcome->ok() && !outcome->value->has_value());
    }

    // The Standard tile: minus empties the choice, a tap on its label brings it back.
    void standardTile()
    {
        auto outcome = open({.article = article("{'sizes':null,'colors':null}"), .entryMode = "unit"});
        auto& d = *m_dialog;
        QCOMPARE(tileCount(d, "standard-tile"), 1);
        clickTile(d, "standard-tile", "tile-minus");
        QCOMPARE(tileCount(d, "standard-tile"), 0);
        QCOMPARE(textOf(d, "picker-summary"), QStringLiteral("Tap a size box or + to set quantities."));
        QCOMPARE(textOf(d, "picker-add"), QStringLiteral("Add to order"));
        QVERIFY(!part<QPushButton>(d, "picker-add")->isEnabled());
        // At 0 the minus is disabled, so a count cannot go below zero by tapping.
        QVERIFY(!shown(d, "standard-tile")->findChild<QWidget*>("tile-minus")->isEnabled());
        // The label takes the count from 0 to 1 and the plus from 1 to 2, which is the quantity 2
        // expected in the line. In unit mode the line still says one box; the count goes into the
        // quantity.
        clickTile(d, "standard-tile", "tile-label");
        clickTile(d, "standard-tile", "tile-plus");
        QCOMPARE(tileCount(d, "standard-tile"), 2);
        QCOMPARE(textOf(d, "picker-add"), QStringLiteral("Add 1 line"));
        click(d, "picker-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QVERIFY(linesMatch((*outcome->value)->lines,
                           jsonLiteral("[{'size':'','color':'','boxes':1,'quantity':2,'entryMode':'unit'}]")));
        // The barcode editor was not used, so there is no changed article to hand back with the
        // lines.
        QVERIFY(!(*outcome->value)->savedArticle);
    }

    // The quick grid and the matrix driven through their controls, and the lines they answer.
    void choosingAndAdding_data()
    {
        // Each drive starts from the picker as it opens on the plain shirt: quick grid, counts at
        // 0, Red ticked. The expected lines are listed in the order the dialog answers them, and a
        // row names just the line fields it is about.
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("addText");
        QTest::addColumn<Json>("lines");
        // In pack mode a tap counts boxes: 2 boxes of 6 make 12 pieces. The line also takes the
        // article's own barcode and its rate of 45000 paise, as no variant has a code of its own
        // here.
        QTest::newRow("two boxes of M")
            << "pack" << Drive([](OrderVariantPickerDialog& d) {
                   clickTile(d, "size-tile-M", "tile-plus");
                   clickTile(d, "size-tile-M", "tile-plus");
               })
            << "1 variant · Total 12 pieces" << "Add 1 line"
            << jsonLiteral("[{'size':'M','color':'Red','boxes':2,'piecesPerBox':6,'quantity':12,'entryMode':'pack',"
                           "'barcode':'8901','ratePaise':45000}]");
        // Red is ticked from the start and Blue is added, so the sizes S = 1 and L = 3 are taken
        // once for each colour: 2 x (1 + 3) = 8 pieces in 4 lines. The quick grid finishes one
        // colour before it starts the next.
        QTest::newRow("colours outside, sizes inside")
            << "unit" << Drive([](OrderVariantPickerDialog& d) {
                   click(d, "colour-chip-Blue");
                   clickTile(d, "size-tile-S", "tile-label");
                   for (int i = 0; i < 3; ++i) clickTile(d, "size-tile-L", "tile-plus");
               })
            << "4 variants · Total 8 pieces" << "Add 4 lines"
            << jsonLiteral("[{'color':'Red','size':'S','quantity':1},{'color':'Red','size':'L','quantity':3},"
                           "{'color':'Blue','size':'S','quantity':1},{'color':'Blue','size':'L','quantity':3}]");
        // The label works as a switch: at 0 it sets 1, and at 1 it goes back to 0. After "All = 1"
        // the minus empties S and the label empties M, which leaves L alone.
        QTest::newRow("All = 1, then one taken off and one cleared by its label")
            << "unit" << Drive([](OrderVariantPickerDialog& d) {
                   click(d, "quick-all-one");
                   clickTile(d, "size-tile-S", "tile-minus");
                   clickTile(d, "size-tile-M", "tile-label");
               })
            << "1 variant · Total 1 piece" << "Add 1 line" << jsonLiteral("[{'color':'Red','size':'L','quantity':1}]");
        // Here the size is the outer loop, the reverse of the quick grid, and L comes before S
        // because it was ticked first. Each of the 2 x 2 lines is 5 boxes of 6, so 30 pieces, and
        // 120 in total.
        QTest::newRow("matrix: sizes in tick order, each colour, five each")
            << "pack" << Drive([](OrderVariantPickerDialog& d) {
                   click(d, "segment-matrix");
                   click(d, "size-chip-L");
                   click(d, "size-chip-S");
                   click(d, "colour-chip-Blue");
                   type(d, "matrix-quantity", "5");
               })
            << "4 variants · Total 120 pieces" << "Add 4 lines"
            << jsonLiteral("[{'size':'L','color':'Red','boxes':5,'quantity':30},{'size':'L','color':'Blue','boxes':5},"
                           "{'size':'S','color':'Red','boxes':5},{'size':'S','color':'Blue','boxes':5}]");
        // Red alone is ticked at the start, so the first click on the toggle ticks both colours
        // and the second clears them. The matrix then still gives one line, with size and colour
        // empty. The quantity is capped: 25000 typed counts as 10000.
        QTest::newRow("matrix: nothing ticked is one line of the empty size")
            << "unit" << Drive([](OrderVariantPickerDialog& d) {
                   click(d, "segment-matrix");
                   click(d, "colour-toggle");  // "Select all", then "Clear all"
                   click(d, "colour-toggle");
                   type(d, "matrix-quantity", "25000");
               })
            << "1 variant · Total 10000 pieces" << "Add 1 line"
            << jsonLiteral("[{'size':'','color':'','quantity':10000}]");
        // Text still in the fields counts as if it had been added: XL joins with a count of 1 and
        // Teal joins the ticked Red, which gives 1 x 2 = 2 lines. A user who forgets the small Add
        // buttons loses nothing.
        QTest::newRow("typed but not added: in the preview and in the lines")
            << "unit" << Drive([](OrderVariantPickerDialog& d) {
                   type(d, "quick-size-field", "XL");
                   type(d, "colour-field", "Teal");
               })
            << "2 variants · Total 2 pieces" << "Add 2 lines"
            << jsonLiteral("[{'color':'Red','size':'XL','quantity':1},{'color':'Teal','size':'XL','quantity':1}]");
        // 2.5 is not rounded or cut to 2; text that is not a whole number falls back to 1.
        QTest::newRow("a matrix quantity that is no whole number counts one")
            << "unit" << Drive([](OrderVariantPickerDialog& d) {
                   click(d, "segment-matrix");
                   click(d, "size-chip-M");
                   type(d, "matrix-quantity", "2.5");
               })
            << "1 variant · Total 1 piece" << "Add 1 line" << jsonLiteral("[{'size':'M','color':'Red','quantity':1}]");
    }

    void choosingAndAdding()
    {
        QFETCH(QString, entryMode);
        QFETCH(Drive, drive);
        QFETCH(QString, summary);
        QFETCH(QString, addText);
        QFETCH(Json, lines);
        auto outcome = open({.article = article(), .entryMode = entryMode});
        auto& d = *m_dialog;
        drive(d);
        // A failed check inside a drive leaves just the helper it stands in, and the rest of the
        // drive still runs. Stopping here keeps the first failure from being followed by
        // misleading ones.
        if (QTest::currentTestFailed()) return;
        // The texts are read before Add is clicked, since a successful Add closes the dialog.
        QCOMPARE(textOf(d, "picker-summary"), summary);
        QCOMPARE(textOf(d, "picker-add"), addText);
        click(d, "picker-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QVERIFY(linesMatch((*outcome->value)->lines, lines));
    }

    // Typed sizes and colours join their lists through the Add buttons and Enter; switching modes
    // keeps everything; the toggles read "Select all" and "Clear all" as the ticks stand.
    void typedTokensAndToggles()
    {
        // The outcome is not kept: this test looks at the picker's state while it is open and does
        // not close it with an answer.
        open({.article = article(), .entryMode = "unit"});
        auto& d = *m_dialog;
        // Two kinds of token in one entry: "m" matches the existing M whatever its case, so that
        // tile gets a count and no second tile appears, while "6XL" is new and gets a tile of its
        // own. Both then stand at 1.
        type(d, "quick-size-field", "m, 6XL");
        QVERIFY(part<QPushButton>(d, "quick-size-add")->isEnabled());
        pressEnter(d, "quick-size-field");
        // Retried instead of checked once, so that the event loop can run until the rebuilt tile
        // is visible.
        QTRY_VERIFY(onScreen(d, "size-tile-6XL"));
        QCOMPARE(tileCount(d, "size-tile-M"), 1);
        QCOMPARE(tileCount(d, "size-tile-6XL"), 1);
        QCOMPARE(textOf(d, "quick-size-field"), QString());
        QVERIFY(!part<QPushButton>(d, "quick-size-add")->isEnabled());

        // Colours follow the same rule as sizes: RED is taken as the Red already in the list and
        // gets no chip of its own, and the new colour keeps the spelling typed.
        type(d, "colour-field", "bottle green, RED");
        click(d, "colour-add");
        QTRY_VERIFY(onScreen(d, "colour-chip-bottle green"));
        QVERIFY(ticked(d, "colour-chip-bottle green"));
        QVERIFY(ticked(d, "colour-chip-Red"));
        QVERIFY(!onScreen(d, "colour-chip-RED"));
        // Red and bottle green are ticked but Blue is not, so the toggle still offers to select
        // the rest.
        QCOMPARE(textOf(d, "colour-toggle"), QStringLiteral("Select all"));
        // With bottle green taken off, Red alone is left. "Select all" then has two colours to
        // add, and the result stands in the order of the list: the article's colours first, the
        // typed one last.
        click(d, "colour-chip-bottle green");
        click(d, "colour-toggle");
        QCOMPARE(d.state().selectedColors, (QStringList{"Red", "Blue", "bottle green"}));
        QCOMPARE(textOf(d, "colour-toggle"), QStringLiteral("Clear all"));

        click(d, "segment-matrix");
        QVERIFY(onScreen(d, "matrix-panel"));
        QVERIFY(!onScreen(d, "quick-panel"));
        QCOMPARE(textOf(d, "matrix-quantity"), QStringLiteral("1"));
        // The label names what the number counts: in unit mode that is the article's unit, here a
        // piece.
        QCOMPARE(part<InputField>(d, "matrix-quantity")->label(), QStringLiteral("Quantity per variant (piece)"));
        type(d, "matrix-size-field", "40, 42");
        // M and 6XL were ticked as they were added, then the two typed sizes, by three colours.
        QCOMPARE(textOf(d, "picker-summary"), QStringLiteral("12 variants · Total 12 pieces"));
        click(d, "matrix-size-add");
        QTRY_VERIFY(onScreen(d, "size-chip-42"));
        QVERIFY(ticked(d, "size-chip-40") && ticked(d, "size-chip-42"));
        // Six sizes are listed by now and four of them are ticked; S and L are not, so the toggle
        // reads "Select all". The first click ticks those two as well, and the second clears the
        // whole list.
        QCOMPARE(textOf(d, "size-toggle"), QStringLiteral("Select all"));
        click(d, "size-toggle");
        QCOMPARE(textOf(d, "size-toggle"), QStringLiteral("Clear all"));
        click(d, "size-toggle");
        QVERIFY(d.state().selectedSizes.isEmpty());

        click(d, "segment-quick");
        // The counts of the quick grid and the ticks of the matrix are kept apart: clearing the
        // ticks left 6XL at 1. Size 40 was typed in the matrix, yet it has a tile with a count of
        // 1 here too.
        QCOMPARE(tileCount(d, "size-tile-6XL"), 1);
        QCOMPARE(tileCount(d, "size-tile-40"), 1);
        click(d, "quick-clear");
        QCOMPARE(tileCount(d, "size-tile-M"), 0);
        QCOMPARE(textOf(d, "picker-add"), QStringLiteral("Add to order"));
    }

    // A scanned code: its row, its pack mode over the order's, its size and colour chosen, and its
    // button answering the one scanned line.
    void scannedCode_data()
    {
        // Each code disagrees with the order's entry mode or carries no mode, so the rows show
        // which of the two wins.
        QTest::addColumn<QString>("entryMode");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Json>("answer");
        // The blanks around the code are dropped before it is looked up. The code's own packQty of
        // 4 wins over the article's 6, and its set mode wins over the unit order: 1 box of 4 makes
        // 4 pieces.
        QTest::newRow("a set code in a unit order")
            << "unit" << " SET-M-R " << "Scanned: SET-M-R · SET (4 pcs)" << "LS-9 · Size M · Red" << "Add 1 set"
            << jsonLiteral("[{'size':'M','color':'Red','boxes':1,'piecesPerBox':4,'quantity':4,'entryMode':'pack',"
                           "'barcode':'SET-M-R'}]");
        // A piece code turns the line to unit mode, so the quantity is 1 even in a pack order. The
        // code has no packQty, so the row's text falls back to the article's 6.
        QTest::newRow("a piece code in a pack order")
            << "pack" << "PC-L-B" << "Scanned: PC-L-B · PIECE (6 pcs)" << "LS-9 · Size L · Blue" << "Add 1 piece"
            << jsonLiteral("[{'size':'L','color':'Blue','boxes':1,'quantity':1,'entryMode':'unit','barcode':'PC-L-B'}]");
        // This code belongs to the article and not to a variant, so size and colour stay empty and
        // the mode is the order's: 1 box of 6 makes 6 pieces. The button says "exact", as there is
        // no pack mode to name.
        QTest::newRow("the article's own code") << "pack" << "8901" << "Scanned: 8901" << "LS-9" << "Add 1 exact"
                                                << jsonLiteral("[{'size':'','color':'','boxes':1,'quantity':6,"
                                                               "'entryMode':'pack','barcode':'8901'}]");
    }

    void scannedCode()
    {
        QFETCH(QString, entryMode);
        QFETCH(QString, scanned);
        QFETCH(QString, line);
        QFETCH(QString, variant);
        QFETCH(QString, button);
        QFETCH(Json, answer);
        const Json record = article("{'variantBarcodes':[{'code':'SET-M-R','size':'M','color':'Red','packMode':'set',"
                                    "'packQty':4},{'code':'PC-L-B','size':'L','color':'Blue','packMode':'piece'}]}");
        auto outcome = open({.article = record, .entryMode = entryMode, .scannedBarcode = scanned});
        auto& d = *m_dialog;
        QVERIFY(onScreen(d, "scanned-row"));
        QCOMPARE(textOf(d, "scanned-line"), line);
        QCOMPARE(textOf(d, "scanned-variant"), variant);
        QCOMPARE(textOf(d, "scanned-add"), button);
        // Empty for the article's own code, which chooses no size, so there is no tile to look at
        // in that row.
        const QString size = d.state().exactSize;
        if (!size.isEmpty()) QCOMPARE(tileCount(d, "size-tile-" + size), 1);
        // Ticks and counts play no part in the scanned line.
        click(d, "colour-chip-" + QStringLiteral("Red"));
        clickTile(d, "size-tile-S", "tile-plus");
        click(d, "scanned-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QVERIFY(linesMatch((*outcome->value)->lines, answer));
    }

    // The stock tags, the zero-stock flag and the stock-only box, with and without the right to
    // override; a blocked article disables Add, and the scanned button stays.
    void stockWarnings_data()
    {
        // An empty flag or box in a row means that the widget must be hidden, and not that it
        // shows an empty text.
        QTest::addColumn<Json>("record");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("addEnabled");
        // Six in Tally less six in accepted orders leaves 0 free, so the one piece chosen is
        // already over. Where the box speaks, the zero-stock flag stays hidden.
        QTest::newRow("stock only, nothing free, no override")
            << article("{'availabilityPolicy':'stock_only','tallyBalance':6,'reservedQty':6,'netAvailableQty':0,"
                       "'sizes':'Free','colors':null}")
            << QByteArray("{}")
            << QStringList{"Stock only · No reproduce", "Tally stock: 6", "Accepted orders: 6", "Free: 0", "0 Free Stock"}
            << QString()
            << "Blocked: Linen shirt is Stock only (cannot reproduce). Only 0 free after accepted orders; reduce quantity to proceed."
            << false;
        // The same figures as the row before; just the right differs. The box remains but turns
        // into a warning, and Add is enabled.
        QTest::newRow("stock only, nothing free, with override")
            << article("{'availabilityPolicy':'stock_only','tallyBalance':6,'reservedQty':6,'netAvailableQty':0,"
                       "'sizes':'Free','colors':null}")
            << QByteArray("{'orders.override_stock_block':true}")
            << QStringList{"Stock only · No reproduce", "Tally stock: 6", "Accepted orders: 6", "Free: 0", "0 Free Stock"}
            << QString()
            << "Warning: Linen shirt is marked Stock only with 0 free, and you selected 1. You have permission to "
               "override when saving."
            << true;
        // No "Accepted orders" tag, because nothing is reserved. An article that may be produced
        // is flagged at zero stock but not held.
        QTest::newRow("nothing in Tally, may produce")
            << article("{'tallyBalance':0,'reservedQty':0,'netAvailableQty':0,'sizes':'Free','colors':null}")
            << QByteArray("{}") << QStringList{"Can produce (Make-to-order)", "Tally stock: 0", "Free: 0", "0 Stock"}
            << "Flagged: Linen shirt currently has 0 stock in Tally." << QString() << true;
        // Hiding the policy takes away the pill and the box, not the rule behind them: Add is
        // still disabled. The zero-stock flag appears in the box's place.
        QTest::newRow("policy hidden: no pill, no box, still blocked")
            << article("{'availabilityPolicy':'stock_only','tallyBalance':3,'reservedQty':3,'netAvailableQty':0,"
                       "'sizes':'Free','colors':null}")
            << QByteArray("{'orders.stock_show_policy':false}")
            << QStringList{"Tally stock: 3", "Accepted orders: 3", "Free: 0", "0 Free Stock"}
            << "Flagged: Linen shirt currently has 0 free stock after accepted orders." << QString() << false;
        // Without the right to the Tally figures the free stock goes too, and with it the flag,
        // which would give the figure away. The accepted orders have a right of their own and
        // stay.
        QTest::newRow("Tally figures hidden")
            << article("{'tallyBalance':0,'reservedQty':2,'netAvailableQty':0,'sizes':'Free','colors':null}")
            << QByteArray("{'orders.stock_show_tally':false}")
            << QStringList{"Can produce (Make-to-order)", "Accepted orders: 2"} << QString()
            << QString() << true;
    }

    void stockWarnings()
    {
        QFETCH(Json, record);
        QFETCH(QByteArray, permissions);
        QFETCH(QStringList, tags);
        QFETCH(QString, flag);
        QFETCH(QString, box);
        QFETCH(bool, addEnabled);
        // Replaces the owner signed in by init() and has to come before open(), so that the picker
        // is built with these rights.
        signIn("staff", permissions);
        // The article's own code is scanned so that the scanned row, and with it the button
        // checked at the end, is there in each row of the table.
        open({.article = record, .entryMode = "unit", .scannedBarcode = "8901"});
        auto& d = *m_dialog;
        // One piece chosen, whether or not the scan already chose the only size.
        if (tileCount(d, "size-tile-Free") == 0) clickTile(d, "size-tile-Free", "tile-plus");
        QStringList stock;
        // Category and packing do not depend on the stock, and headerTags checks them. The rate
        // needs no exception, since this user has no right to rates and gets no such tag.
        for (auto* tag : part<QWidget>(d, "picker-tags")->findChildren<Tag*>())
            if (tag->isVisibleTo(&d) && tag->objectName() != "tag-category" && tag->objectName() != "tag-packing")
                stock << tag->text();
        QCOMPARE(stock, tags);
        QCOMPARE(onScreen(d, "zero-stock-flag"), !flag.isEmpty());
        if (!flag.isEmpty()) QCOMPARE(textOf(d, "zero-stock-text"), flag);
        QCOMPARE(onScreen(d, "stock-only-box"), !box.isEmpty());
        if (!box.isEmpty()) QCOMPARE(textOf(d, "stock-only-text"), box);
        QCOMPARE(part<QPushButton>(d, "picker-add")->isEnabled(), addEnabled);
        // The stock-only block holds Add, never the scanned variant: the form may hold it, and
        // submitting is what the service refuses.
        QVERIFY(part<QPushButton>(d, "scanned-add")->isEnabled());
    }

    // A blocked article's scanned-variant button answers its one line.
    void theScannedVariantIsAddedBeyondTheFreeStock()
    {
        signIn("staff", "{}");
        auto outcome = open({.article = article("{'availabilityPolicy':'stock_only','netAvailableQty':0,"
                                                "'sizes':'Free','colors':null}"),
                             .entryMode = "unit", .scannedBarcode = "8901", .quantityOnForm = 4});
        // Four are on the form already and nothing is free, yet the scanned button gives its one
        // piece, and the line carries the stock_only policy along.
        auto& d = *m_dialog;
        QVERIFY(!part<QPushButton>(d, "picker-add")->isEnabled());
        click(d, "scanned-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        const std::vector<OrderLineDraft>& lines = (*outcome->value)->lines;
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines.front().quantity, 1.0);
        QCOMPARE(lines.front().availabilityPolicy, QStringLiteral("stock_only"));
    }

    // Typing a size already in the grid at count 0 is left out of the preview but counts once
    // added: Add takes the choice over the free stock and is held, not answered.
    void addHeldWhenTheTypedSizeGoesOverTheFreeStock()
    {
        signIn("staff", "{}");
        auto outcome = open({.article = article("{'availabilityPolicy':'stock_only','netAvailableQty':2}"),
                             .entryMode = "unit"});
        auto& d = *m_dialog;
        // Two of S in the one ticked colour use up exactly the 2 that are free, which is still
        // allowed. The M typed next adds a third piece once Add takes it in, and 3 is more than 2.
        for (int i = 0; i < 2; ++i) clickTile(d, "size-tile-S", "tile-plus");
        type(d, "quick-size-field", "M");
        QCOMPARE(textOf(d, "picker-summary"), QStringLiteral("1 variant · Total 2 pieces"));
        QVERIFY(part<QPushButton>(d, "picker-add")->isEnabled());
        click(d, "picker-add");
        // The typed size was taken into the grid although the answer was held back, so the user
        // sees the count that caused the block.
        QCOMPARE(tileCount(d, "size-tile-M"), 1);
        QVERIFY(onScreen(d, "stock-only-box"));
        QVERIFY(!part<QPushButton>(d, "picker-add")->isEnabled());
        QVERIFY(d.isVisible());
        QVERIFY(!outcome->done);
    }

    // What the form already holds of the article counts against its free stock.
    void quantityOnTheFormCounts()
    {
        signIn("staff", "{}");
        open({.article = article("{'availabilityPolicy':'stock_only','netAvailableQty':10,'sizes':null,'colors':null}"),
              .entryMode = "unit", .quantityOnForm = 9});
        auto& d = *m_dialog;
        // The limit itself is allowed: 9 on the form and the 1 the Standard tile opens with make
        // exactly the 10 that are free. The tap on plus makes it 11 and blocks Add.
        QVERIFY(part<QPushButton>(d, "picker-add")->isEnabled());
        clickTile(d, "standard-tile", "tile-plus");
        QVERIFY(onScreen(d, "stock-only-box"));
        QVERIFY(!part<QPushButton>(d, "picker-add")->isEnabled());
    }

    // Tags by right: the rate (given or the article's), packing, category; no rate for a user
    // without it, whose lines carry a hidden rate.
    void headerTags_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<std::optional<qint64>>("existingRate");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("rateHidden");
        QTest::newRow("owner, the article's rate")
            << QByteArray("owner") << QByteArray("{}") << std::optional<qint64>()
            << QStringList{"Shirts", money(qint64(45000)) + " / piece", "Packing: 6 pcs/box"} << false;
        // A rate already on the form wins over the article's 45000, in the tag and, as checked
        // below, in the line.
        QTest::newRow("owner, the form's rate")
            << QByteArray("owner") << QByteArray("{}") << std::optional<qint64>(39900)
            << QStringList{"Shirts", money(qint64(39900)) + " / piece", "Packing: 6 pcs/box"} << false;
        QTest::newRow("teammate without rates")
            << QByteArray("staff") << QByteArray("{}") << std::optional<qint64>()
            << QStringList{"Shirts", "Packing: 6 pcs/box"} << true;
    }

    void headerTags()
    {
        QFETCH(QByteArray, role);
        QFETCH(QByteArray, permissions);
        QFETCH(std::optional<qint64>, existingRate);
        QFETCH(QStringList, tags);
        QFETCH(bool, rateHidden);
        signIn(role, permissions);
        Json record = article();
        // For a user without rates the article comes with no price at all, so the picker cannot
        // take one from the record and has to mark the line's rate as hidden.
        if (rateHidden) record.erase("pricePaise");
        auto outcome = open({.article = record, .entryMode = "pack", .existingRatePaise = existingRate});
        auto& d = *m_dialog;
        QCOMPARE(textOf(d, "picker-title"), QStringLiteral("LS-9 · Linen shirt"));
        QStringList shownTags;
        // Reads the tags by name in a fixed order, so the list compared says which tags are
        // visible and not how they are laid out.
        for (const char* name : {"tag-category", "tag-rate", "tag-packing"})
            if (onScreen(d, name)) shownTags << textOf(d, name);
        QCOMPARE(shownTags, tags);
        clickTile(d, "size-tile-M", "tile-plus");
        click(d, "picker-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QCOMPARE((*outcome->value)->lines.front().rateHidden, rateHidden);
        if (existingRate) QCOMPARE((*outcome->value)->lines.front().ratePaise, *existingRate);
    }

    // Every other way out answers nothing.
    void closingWithNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("a click outside the card") << "outside";
        // Enter must neither press the Add button nor close the dialog. That row ends with Cancel
        // because the picker is still open after it.
        QTest::newRow("Enter in a field adds its text, nothing else") << "enter";
    }

    void closingWithNothing()
    {
        QFETCH(QString, how);
        auto outcome = open({.article = article(), .entryMode = "unit"});
        auto& d = *m_dialog;
        // Something is chosen and ready to add before the dialog is closed, so the empty answer
        // proves that the choice is dropped and not that there was none.
        clickTile(d, "size-tile-M", "tile-plus");
        QVERIFY(part<QPushButton>(d, "picker-add")->isEnabled());
        if (how == "close") click(d, "picker-close");
        if (how == "cancel") click(d, "picker-cancel");
        if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
        // The point lies in the window's corner, well outside the card, which starts at (310, 40)
        // in this window.
        if (how == "outside") QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(4, 4));
        if (how == "enter") {
            type(d, "colour-field", "Teal");
            pressEnter(d, "colour-field");
            QTRY_VERIFY(ticked(d, "colour-chip-Teal"));
            QVERIFY(d.isVisible());
            click(d, "picker-cancel");
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok());
        QVERIFY(!outcome->value->has_value());
    }

    // The window's size and edges: at most 780 by 820, 14 from the window's edges.
    void cardSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("card");
        // The large window leaves the card at its full size and centres it: (1400 - 780) / 2 = 310
        // and (900 - 820) / 2 = 40. The small one has no room for that, so the margins decide: 700
        // - 2 x 14 = 672 wide and 600 - 2 x 14 = 572 high.
        QTest::newRow("large") << QSize(1400, 900) << QRect(310, 40, 780, 820);
        QTest::newRow("small") << QSize(700, 600) << QRect(14, 14, 672, 572);
    }

    void cardSize()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, card);
        // The calculation is checked by itself first, then the real card in a window resized
        // before the picker opens, so a failure shows which of the two is off.
        QCOMPARE(OrderVariantPickerDialog::cardRect(window), card);
        m_window->resize(window);
        open({.article = article()});
        QTRY_COMPARE(m_dialog->card()->geometry(), card);
    }

    // The barcode editor: offered with its chip when the user may edit, its saved article taken
    // in (lists rebuilt, choices kept), the caller told, and handed back with the lines.
    void barcodeEditorHandOff()
    {
        Json answered;
        int asked = 0;
        // Stands in for the real editor: the first call answers like a user who closes it without
        // saving, the second like one who saves. The captured variables live in this test, so the
        // hook must not outlast it; cleanup() empties it.
        articleBarcodeEditor() = [&](QWidget*, SalesApi&, Json working) -> QCoro::Task<std::optional<Json>> {
            ++asked;
            if (asked == 1) co_return std::nullopt;
            // The answer holds just the barcodes and the id, so the checks at the end can show
            // that the picker keeps the other fields of the article it had.
            answered = jsonLiteral("{'variantBarcodes':[{'code':'XL-R','size':'XL','color':'Red','packMode':'piece'}]}");
            answered["id"] = working["id"];
            co_return Json(answered);
        };
        std::vector<Json> told;
        auto outcome = open({.article = article(), .entryMode = "unit",
                             .onArticleUpdated = [&told](const Json& a) { told.push_back(a); }});
        auto& d = *m_dialog;
        QCOMPARE(textOf(d, "picker-barcodes"), QStringLiteral("Setup barcodes"));
        clickTile(d, "size-tile-S", "tile-plus");
        click(d, "picker-barcodes");
        QTRY_COMPARE(asked, 1);
        // Nothing was saved, so the chip keeps its words and the caller is not told.
        QCOMPARE(textOf(d, "picker-barcodes"), QStringLiteral("Setup barcodes"));
        QVERIFY(told.empty());
        click(d, "picker-barcodes");
        // The size XL is not in the article's list; it comes from the saved barcode, which shows
        // that the lists were built again. The count on S has to survive that.
        QTRY_VERIFY(onScreen(d, "size-tile-XL"));
        QCOMPARE(textOf(d, "picker-barcodes"), QStringLiteral("Barcodes (1)"));
        QCOMPARE(told.size(), size_t(1));
        QCOMPARE(tileCount(d, "size-tile-S"), 1);
        clickTile(d, "size-tile-XL", "tile-plus");
        click(d, "picker-add");
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok() && outcome->value->has_value());
        const OrderVariantPickerResult& result = **outcome->value;
        // XL in Red has a code of its own and takes it, while S has none and falls back to the
        // article's 8901.
        QVERIFY(linesMatch(result.lines, jsonLiteral("[{'size':'S','barcode':'8901'},{'size':'XL','barcode':'XL-R'}]")));
        QVERIFY(result.savedArticle);
        QCOMPARE((*result.savedArticle)["variantBarcodes"], answered["variantBarcodes"]);
        // The editor's answer had no name, so this one can just have come from the article the
        // picker was opened with.
        QCOMPARE((*result.savedArticle)["name"], Json("Linen shirt"));
    }

    // No chip without the right to edit, nor while no editor is offered.
    void barcodeChipNeedsTheRightAndAnEditor()
    {
        // First half: the owner may edit, but cleanup has left no editor to offer.
        open({.article = article()});
        QVERIFY(!onScreen(*m_dialog, "picker-barcodes"));
        // open() takes the first visible picker it finds, so the first one has to go before the
        // second is opened.
        m_dialog->reject();
        // Second half, the other way round: an editor is offered, but the staff user has no right
        // to edit.
        articleBarcodeEditor() = [](QWidget*, SalesApi&, Json) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
        signIn("staff", "{}");
        open({.article = article()});
        QVERIFY(!onScreen(*m_dialog, "picker-barcodes"));
    }

    // Photos: the large one, the strip from two photos on, a tap choosing, the inspector showing
    // the chosen photo with the article's caption and closing alone; none without the right.
    void photos_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<Json>("record");
        QTest::addColumn<bool>("thumb");
        QTest::addColumn<int>("stripItems");
        QTest::addColumn<QColor>("inspected");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("price");
        const Json three = article("{'photoVersion':'v1','photos':[{'id':'primary','version':'v1','primary':true,"
                                   "'label':''},{'id':'p2','version':'v2','label':'Back'},{'id':'p3','version':'v1',"
                                   "'label':'Mustard'}]}");
        // An invalid colour for the rows without a photo; these return before any pixel is
        // compared.
        const QColor none;
        QTest::newRow("three photos") << QByteArray("owner") << QByteArray("{}") << three << true << 3
                                      << QColor(Qt::darkYellow) << QStringLiteral("LS-9 · Mustard") << true;
        QTest::newRow("one photo, no strip") << QByteArray("owner") << QByteArray("{}") << article("{'photoVersion':'v1'}")
                                             << true << 0 << QColor(Qt::darkCyan) << QStringLiteral("LS-9 · Primary") << true;
        // The right to photos without the right to rates: the large photo opens as usual, and the
        // inspector leaves out the price.
        QTest::newRow("no rates") << QByteArray("staff") << QByteArray("{'catalogue.photos':true}")
                                  << article("{'photoVersion':'v1'}") << true << 0 << QColor(Qt::darkCyan)
                                  << QStringLiteral("LS-9 · Primary") << false;
        QTest::newRow("no photos") << QByteArray("owner") << QByteArray("{}") << article() << false << 0 << none
                                   << QString() << false;
        // The article does have three photos here, so it is the missing right alone that hides the
        // thumb and the strip.
        QTest::newRow("no right to photos") << QByteArray("staff") << QByteArray("{}") << three << false << 0 << none
                                            << QString() << false;
    }

    void photos()
    {
        QFETCH(QByteArray, role);
        QFETCH(QByteArray, permissions);
        QFETCH(Json, record);
        QFETCH(bool, thumb);
        QFETCH(int, stripItems);
        QFETCH(QColor, inspected);
        QFETCH(QString, subtitle);
        QFETCH(bool, price);
        signIn(role, permissions);
        open({.article = record});
        auto& d = *m_dialog;
        QCOMPARE(onScreen(d, "picker-thumb"), thumb);
        QCOMPARE(onScreen(d, "picker-photo-strip"), stripItems > 0);
        int items = 0;
        for (auto* item : d.findChildren<PickerPhotoItem*>()) items += item->isVisibleTo(&d) ? 1 : 0;
        QCOMPARE(items, stripItems);
        if (stripItems > 0) {
            // The first photo is current at the start. Tapping the third moves the mark and
            // changes the large photo as well, here to p3.
            QVERIFY(part<PickerPhotoItem>(d, "photo-item-0")->current());
            click(d, "photo-item-2");
            QVERIFY(part<PickerPhotoItem>(d, "photo-item-2")->current());
            QVERIFY(!part<PickerPhotoItem>(d, "photo-item-0")->current());
            QCOMPARE(part<ItemPhotoThumb>(d, "picker-thumb")->state().photo().photoId, QStringLiteral("p3"));
        }
        if (!thumb) return;
        click(d, "picker-thumb");
        // The inspector is deleted when it closes, so a guarded pointer is used: it turns null by
        // itself, and the end of the test waits for that.
        QPointer<PhotoInspector> inspector;
        // The search is part of the retried condition, so it is repeated until the inspector
        // exists and is visible.
        QTRY_VERIFY((inspector = d.findChild<PhotoInspector*>("photo-inspector")) && inspector->isVisible());
        QCOMPARE(part<QLabel>(*inspector, "inspector-title")->text(), QStringLiteral("Linen shirt"));
        bool subtitled = false;
        // The subtitle label is found by its text among the inspector's labels, so one match
        // anywhere is enough.
        for (const QLabel* label : inspector->findChildren<QLabel*>()) subtitled |= label->text() == subtitle;
        QVERIFY2(subtitled, qPrintable(subtitle));
        QCOMPARE(bool(inspector->priceLabel()), price);
        if (price) QCOMPARE(inspector->priceLabel()->text(), money(Json(45000)));
        QVERIFY(!inspector->quantityChip());
        // The photo tapped is the one shown large.
        QTRY_VERIFY(inspector->width() > 0);
        // Samples one pixel in every 8 by 8 block and counts exact matches. More than 100 hits
        // stand for about 6400 pixels, roughly 80 by 80, which a small patch of the same colour
        // would not reach. An exact match works because the photos are one plain colour.
        const QImage shot = inspector->grab().toImage();
        int matching = 0;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8) matching += shot.pixelColor(x, y).rgb() == inspected.rgb() ? 1 : 0;
        QVERIFY2(matching > 100, qPrintable(QString::number(matching)));
        // The row's name becomes part of the picture's name, so its blanks are replaced: "three
        // photos" ends in three_photos.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        saveShot(*inspector, QStringLiteral("variant_picker_inspector_") + tag);
        click(*inspector, "inspector-close");
        QTRY_VERIFY(!inspector);
        QVERIFY(d.isVisible());
    }

    // Pictures of the main states at the dialog's real size.
    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<Drive>("drive");
        const Json photos = article("{'photoVersion':'v1','photos':[{'id':'primary','version':'v1','primary':true,"
                                    "'label':''},{'id':'p2','version':'v2','label':'Back'},{'id':'p3','version':'v1',"
                                    "'label':'Mustard'}],'sizes':'S,M,L,XL,XXL,3XL','colors':'Red,Blue,Bottle Green,Mustard'}");
        QTest::newRow("quick grid") << "variant_picker_quick" << photos << QString() << Drive([](OrderVariantPickerDialog& d) {
            clickTile(d, "size-tile-M", "tile-plus");
            clickTile(d, "size-tile-L", "tile-plus");
            clickTile(d, "size-tile-L", "tile-plus");
        });
        QTest::newRow("matrix") << "variant_picker_matrix" << photos << QString() << Drive([](OrderVariantPickerDialog& d) {
            click(d, "segment-matrix");
            click(d, "size-chip-M");
            click(d, "size-chip-XL");
            click(d, "colour-chip-Mustard");
            type(d, "matrix-quantity", "3");
        });
        QTest::newRow("stock only, nothing free")
            << "variant_picker_stock_only"
            << article("{'availabilityPolicy':'stock_only','tallyBalance':6,'reservedQty':6,'netAvailableQty':0}")
            << "8901-M-RED" << Drive([](OrderVariantPickerDialog& d) {
                   // The stock boxes stand at the foot of the body.
                   auto* body = part<QScrollArea>(d, "picker-body");
                   // The scroll range is 0 until the body has been laid out, so the bar can be
                   // moved to its end just after the range is known.
                   QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
                   body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
               });
        QTest::newRow("no photos, no sizes")
            << "variant_picker_plain" << article("{'sizes':null,'colors':null,'packingQuantity':null}") << QString()
            << Drive([](OrderVariantPickerDialog&) {});
        QTest::newRow("long name")
            << "variant_picker_long_name"
            << article("{'name':'Premium Egyptian cotton herringbone weave formal shirt with double cuffs and a "
                       "cutaway collar, slim fit, festive season assortment','sku':'PEC-HB-2201-FS',"
                       "'category':'Formal shirts and festive wear','sizes':'36 TO 46','photoVersion':'v1'}")
            << QString() << Drive([](OrderVariantPickerDialog& d) { click(d, "quick-all-one"); });
    }

    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(Json, record);
        QFETCH(QString, scanned);
        QFETCH(Drive, drive);
        // An editor that does nothing is enough to have the barcode chip offered in the pictures
        // to users who may edit.
        articleBarcodeEditor() = [](QWidget*, SalesApi&, Json) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
        if (name == "variant_picker_stock_only") signIn("staff", "{'catalogue.rates':true}");
        open({.article = record, .entryMode = "pack",
              .scannedBarcode = scanned.isEmpty() ? std::nullopt : std::optional<QString>(scanned)});
        auto& d = *m_dialog;
        drive(d);
        if (QTest::currentTestFailed()) return;
        // Photos arrive after the dialog has opened. Waiting until each visible thumb shows its
        // photo keeps a placeholder out of the saved picture; hidden thumbs are passed over, as
        // they may have nothing to load.
        for (auto* thumb : d.findChildren<ItemPhotoThumb*>())
            QTRY_VERIFY_WITH_TIMEOUT(!thumb->isVisibleTo(&d) || thumb->shown() == ItemPhotoThumb::Shown::photo, kPatienceMs);
        QTRY_VERIFY(stillForShot(d));
        QCOMPARE(d.card()->size(), QSize(780, 820));
        saveShot(*d.card(), name);
    }

private:
    // Fills in the API itself, so callers leave it out of their arguments. It returns as soon as
    // the picker is visible and not when it closes: the outcome is still pending then and is done
    // once the dialog has answered.
    PickerOutcome open(OrderVariantPickerArgs args)
    {
        args.api = m_api.get();
        auto outcome = track(showOrderVariantPickerDialog(m_window.get(), std::move(args)));
        const bool opened = QTest::qWaitFor([this] {
            // The visibility check passes over pickers that have been closed but may still be
            // children of the window.
            for (auto* dialog : m_window->findChildren<OrderVariantPickerDialog*>())
                if (dialog->isVisible()) {
                    m_dialog = dialog;
                    return true;
                }
            return false;
        }, kPatienceMs);
        // QVERIFY ends a function with a plain return, which does not compile in one that returns
        // a value, so a warning names the cause here.
        if (!opened) qWarning("the picker did not open");
        return outcome;
    }

    // A teammate's record names the stock figures it may see; these are seen unless it says not.
    void signIn(const QByteArray& role, const QByteArray& permissions)
    {
        // Gives a teammate the three stock rights unless the row sets them itself:
        // {'orders.stock_show_tally':false} keeps its false and gains the other two as true. Thus
        // a row has to name just the right it takes away.
        Json rights = jsonLiteral(permissions.constData());
        // The owner's record grants the photos, as the service's does; downloads ask for the right.
        if (role == "owner") rights["catalogue.photos"] = true;
        else
            for (const char* key : {"orders.stock_show_policy", "orders.stock_show_reserved", "orders.stock_show_tally"})
                if (!rights.contains(key)) rights[key] = true;
        const Json record{{"role", role.toStdString()}, {"permissions", rights}};
        const QByteArray body = QByteArray::fromStdString(record.dump());
        // The answer is scripted before the call that fetches it. Waiting for the call and
        // checking access() makes sure that the rights have arrived before a test opens the
        // picker.
        m_routes->answer("/access", 200, body);
        QVERIFY(settle(m_api->call(QStringLiteral("/access"))).ok());
        QVERIFY(m_api->access());
    }

    // A guarded pointer, as the dialog can be deleted after it closes while the test still holds
    // this.
    QPointer<OrderVariantPickerDialog> m_dialog;
};

// Supplies main() with the application object that the widgets need. The class is declared in a
// .cpp file, so the code moc generates for its slots is included at the end.
QTEST_MAIN(TestOrderVariantPickerDialog)
#include "test_order_variant_picker_dialog.moc"
