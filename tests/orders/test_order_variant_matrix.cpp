// The size by colour matrix as a real dialog: cells ticked and counted by their object names,
// sizes and colours typed in, the line cap shown and kept, "Apply matrix" answering the
// reconciled lines and every other way out answering nothing; and pictures of a small grid and of
// twelve sizes by ten colours.
#include "support/test_kit_support.h"

#include "kit/kit.h"
#include "orders/variant_picker/order_variant_matrix.h"
#include "support/await_task.h"
#include "support/event_turns.h"
#include "support/json_text.h"
#include "support/still_for_shot.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

using Outcome = std::shared_ptr<TaskOutcome<std::optional<std::vector<OrderLineDraft>>>>;

// Two sizes by two colours make a grid of four cells. A box holds 6 pieces, so a count of 2 boxes
// must come back as a quantity of 12.
Json shirt()
{
    return jsonLiteral("{'id':'a-1','name':'Linen shirt','sku':'LS-9','unit':'piece','pricePaise':45000,"
                       "'sizes':'S,M','colors':'Red,Blue','packingQuantity':6,'barcode':'8901'}");
}

// A saved line as the form would hand it over, counted in boxes. The note is set after the line is
// made from the product, so a test can tell a line that was kept from one the matrix made afresh.
OrderLineDraft packLine(const QString& size, const QString& color, qint64 boxes)
{
    ProductLineOptions options;
    options.size = size;
    options.color = color;
    options.boxes = boxes;
    OrderLineDraft line = OrderLineDraft::fromProduct(shirt(), QStringLiteral("pack"), QStringLiteral("catalogue"), options);
    line.lineNote = QStringLiteral("Pack in poly");
    return line;
}

// Both arguments are taken by value and moved in, so a caller may go on using its own copy of a
// line to compare ids and notes with the answer. The line room is left at its default; the cap
// test sets it on the returned struct before opening the dialog.
OrderVariantMatrixArgs matrixArgs(std::vector<OrderLineDraft> lines, Json article = shirt())
{
    OrderVariantMatrixArgs args;
    args.article = std::move(article);
    args.entryMode = QStringLiteral("pack");
    args.existingLines = std::move(lines);
    return args;
}

// The key comes from the dialog state's own function, so the object names looked up here follow
// the same folding of case: M and Red give "m||red". A key spelled out by hand would have to be
// changed along with that rule.
QString key(const char* size, const char* color)
{
    return OrderVariantMatrixDialogState::cellKey(QString::fromUtf8(size), QString::fromUtf8(color));
}

}  // namespace

class TestOrderVariantMatrix : public QObject
{
    Q_OBJECT

private slots:
    // The theme and reduced motion are set before the first dialog exists. The window is the
    // parent of each dialog opened here, so it must be shown and exposed before a test sends
    // clicks or keys, or waits for a dialog to become visible.
    void initTestCase()
    {
        applyKitTheme();
        MotionSettings::instance().setReducedMotion(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 860);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Qt Test calls this after each test and each data row. A test that fails halfway, or never
    // closes its dialog, leaves one under the shared window, and the next openMatrix() could find
    // that one instead of its own. Deleting inside the loop is fine because findChildren() returns
    // a separate list of pointers.
    void cleanup()
    {
        for (auto* dialog : m_window->findChildren<OrderVariantMatrixDialog*>()) delete dialog;
        deliverPosted();
    }

    void cellsAreTickedAndCountedThenApplied()
    {
        const OrderLineDraft kept = packLine(QStringLiteral("M"), QStringLiteral("Red"), 3);
        const Outcome outcome = track(showOrderVariantMatrixDialog(m_window.get(), matrixArgs({kept})));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("matrix-title"))->text(),
                 QStringLiteral("Edit Size / Colour Matrix · LS-9"));
        QVERIFY(tick(*dialog, key("M", "Red"))->isChecked());
        QCOMPARE(count(*dialog, key("M", "Red"))->text(), QStringLiteral("3"));
        QVERIFY(!tick(*dialog, key("S", "Blue"))->isChecked());
        // isVisibleTo() asks whether the label is hidden within the dialog itself, whatever the
        // state of the windows above it. An unticked cell has its count label, but does not show
        // it.
        QVERIFY(!count(*dialog, key("S", "Blue"))->isVisibleTo(dialog));
        QCOMPARE(selected(*dialog), QStringLiteral("1 pair selected"));

        // A fresh tick starts at 1 box; two presses up make 3 and one down makes 2, which is the
        // count expected in the answer below.
        tick(*dialog, key("S", "Blue"))->click();
        QCOMPARE(count(*dialog, key("S", "Blue"))->text(), QStringLiteral("1"));
        arrow(*dialog, "up", key("S", "Blue"))->click();
        arrow(*dialog, "up", key("S", "Blue"))->click();
        QCOMPARE(count(*dialog, key("S", "Blue"))->text(), QStringLiteral("3"));
        arrow(*dialog, "down", key("S", "Blue"))->click();
        QCOMPARE(count(*dialog, key("S", "Blue"))->text(), QStringLiteral("2"));
        QCOMPARE(selected(*dialog), QStringLiteral("2 pairs selected"));

        dialog->applyButton()->click();
        // The answer arrives through the event loop, so the click alone is not enough: reading the
        // value before the task is done would look at nothing.
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // There are two layers here: the task ended well and has a value, and that value is itself
        // an optional that holds lines only when the matrix was applied. The double dereference
        // below needs both.
        QVERIFY(outcome->ok() && outcome->value->has_value());
        const auto& lines = **outcome->value;
        QCOMPARE(lines.size(), std::size_t(2));
        // M in Red comes before S in Blue because the lines follow the colours first. The same id
        // and note show that the existing line was answered, not a copy made from the article.
        QCOMPARE(lines[0].lineId, kept.lineId);
        QCOMPARE(lines[0].boxes, qint64(3));
        QCOMPARE(lines[0].lineNote, kept.lineNote);
        QCOMPARE(lines[1].size, QStringLiteral("S"));
        QCOMPARE(lines[1].color, QStringLiteral("Blue"));
        QCOMPARE(lines[1].boxes, qint64(2));
        QCOMPARE(lines[1].quantity, 12.0);
    }

    // A cell's tooltip counts its boxes: one box in the singular.
    void aCellsTooltipCountsItsBoxes_data()
    {
        QTest::addColumn<qint64>("boxes");
        QTest::addColumn<QString>("tip");
        QTest::newRow("one box") << qint64(1) << "1 box";
        QTest::newRow("three boxes") << qint64(3) << "3 boxes";
    }

    // The task's outcome is not needed, so the dialog is left open at the end and cleanup()
    // removes it before the next row opens its own.
    void aCellsTooltipCountsItsBoxes()
    {
        QFETCH(qint64, boxes);
        QFETCH(QString, tip);
        track(showOrderVariantMatrixDialog(m_window.get(), matrixArgs({packLine(QStringLiteral("M"), QStringLiteral("Red"), boxes)})));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        QCOMPARE(count(*dialog, key("M", "Red"))->toolTip(), tip);
    }

    void sizesAndColoursAreTypedIn()
    {
        const Outcome outcome = track(showOrderVariantMatrixDialog(m_window.get(), matrixArgs({})));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        tick(*dialog, key("M", "Red"))->click();
        // The range counts in steps of two, so "26 TO 30" becomes 26, 28 and 30. They are added
        // after S and M, and the field empties once its text has been taken.
        QTest::keyClicks(dialog->sizeField()->lineEdit(), "26 TO 30");
        dialog->findChild<QPushButton*>(QStringLiteral("matrix-size-add"))->click();
        QVERIFY(dialog->sizeField()->text().isEmpty());
        for (const char* size : {"26", "28", "30"}) QVERIFY(tick(*dialog, key(size, "Blue")));
        QCOMPARE(dialog->state().sizes, (QStringList{"S", "M", "26", "28", "30"}));
        // The tick already made stays through the new grid.
        QVERIFY(tick(*dialog, key("M", "Red"))->isChecked());

        // Red is already a column, and names are compared without regard to case, so no column is
        // added. The text still goes, because it named a colour the grid has.
        QTest::keyClicks(dialog->colorField()->lineEdit(), "red");
        QTest::keyClick(dialog->colorField()->lineEdit(), Qt::Key_Return);
        QVERIFY(dialog->colorField()->text().isEmpty());
        QCOMPARE(dialog->state().colors, (QStringList{"Red", "Blue"}));
        QTest::keyClicks(dialog->colorField()->lineEdit(), "Olive");
        QTest::keyClick(dialog->colorField()->lineEdit(), Qt::Key_Return);
        QVERIFY(tick(*dialog, key("26", "Olive")));
        // Return in a field adds its text and must not reach the dialog as an accept or a close.
        QVERIFY(dialog->isVisible());

        // Only M in Red is ticked at this point, so the button offers to fill the rest. Five sizes
        // by three colours make 15 pairs; the second press clears them all, the first tick
        // included.
        QCOMPARE(dialog->selectAllButton()->text(), QStringLiteral("Select all"));
        dialog->selectAllButton()->click();
        QCOMPARE(dialog->selectAllButton()->text(), QStringLiteral("Unselect all"));
        QCOMPARE(selected(*dialog), QStringLiteral("15 pairs selected"));
        dialog->selectAllButton()->click();
        QCOMPARE(selected(*dialog), QStringLiteral("0 pairs selected"));
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        // Every pair unticked: an empty answer, which removes the article's lines.
        QVERIFY(outcome->ok() && outcome->value->has_value());
        QVERIFY((*outcome->value)->empty());
    }

    // With room for 2 lines, selecting all four pairs is 2 too many: the notice appears and
    // applying is blocked until two pairs are unticked.
    void theLineCapIsShownAndKept()
    {
        OrderVariantMatrixArgs args = matrixArgs({packLine(QStringLiteral("M"), QStringLiteral("Red"), 1)});
        args.lineRoom = 2;
        const Outcome outcome = track(showOrderVariantMatrixDialog(m_window.get(), args));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        auto* room = dialog->findChild<QLabel*>(QStringLiteral("matrix-room"));
        QVERIFY(!room->isVisibleTo(dialog));
        dialog->selectAllButton()->click();
        QVERIFY(room->isVisibleTo(dialog));
        QVERIFY(room->text().contains(QStringLiteral("untick 2 pairs")));
        QVERIFY(!dialog->applyButton()->isEnabled());
        // A disabled button ignores click(). Delivering the posted events afterwards gives a
        // wrongly sent answer the chance to arrive before the check that nothing was answered.
        dialog->applyButton()->click();
        deliverPosted();
        QVERIFY(!outcome->done);
        tick(*dialog, key("S", "Blue"))->click();
        tick(*dialog, key("M", "Blue"))->click();
        QVERIFY(dialog->applyButton()->isEnabled());
        QVERIFY(!room->isVisibleTo(dialog));
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE((*outcome->value)->size(), std::size_t(2));
    }

    void everyOtherWayOutAnswersNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("tap outside") << "outside";
        QTest::newRow("escape") << "escape";
    }

    // The edit before leaving matters: M in Red is unticked, so applying would answer an empty
    // list. Leaving must answer no list at all, since an empty one means that the article's lines
    // are to be removed.
    void everyOtherWayOutAnswersNothing()
    {
        QFETCH(QString, way);
        const OrderLineDraft kept = packLine(QStringLiteral("M"), QStringLiteral("Red"), 3);
        const Outcome outcome = track(showOrderVariantMatrixDialog(m_window.get(), matrixArgs({kept})));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        tick(*dialog, key("M", "Red"))->click();
        // The last branch takes whatever way is left over, so a new data row needs a branch of its
        // own here or it would quietly test Escape again.
        if (way == QLatin1String("cancel")) dialog->cancelButton()->click();
        else if (way == QLatin1String("close")) dialog->closeButton()->click();
        else if (way == QLatin1String("outside")) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QVERIFY(outcome->ok());
        QVERIFY(!outcome->value->has_value());
    }

    void pictures()
    {
        {
            // This line has no size, so it has no cell in a grid of S and M. It is there to put
            // the picture in the state where a line stays outside the grid.
            OrderLineDraft loose = packLine(QString(), QStringLiteral("Red"), 1);
            loose.entryMode = QStringLiteral("unit");
            loose.quantity = 2.5;
            const Outcome outcome = track(showOrderVariantMatrixDialog(
                m_window.get(), matrixArgs({packLine(QStringLiteral("M"), QStringLiteral("Red"), 3), loose})));
            OrderVariantMatrixDialog* dialog = openMatrix();
            QVERIFY(dialog);
            tick(*dialog, key("S", "Blue"))->click();
            shoot(*dialog, QStringLiteral("variant-matrix"));
            // The first dialog is ended and its task awaited before the second opens, so that the
            // two do not stand under the window together.
            dialog->reject();
            QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        }
        // Twelve sizes by ten colours make 120 cells, six of them ticked beforehand with 12 boxes
        // each. The card has to keep within its limits at this size, inside a window of 1280 by
        // 860.
        Json wide = shirt();
        wide["sizes"] = "XS, S, M, L, XL, XXL, 3XL, 4XL, 5XL, 6XL, 7XL, FREE";
        wide["colors"] = "Red, Blue, Olive, Rust, Sky, Black, White, Mustard, Bottle green, Wine";
        std::vector<OrderLineDraft> lines;
        for (const char* size : {"S", "M", "L"})
            for (const char* color : {"Red", "Olive"}) lines.push_back(packLine(QString::fromUtf8(size), QString::fromUtf8(color), 12));
        const Outcome outcome = track(showOrderVariantMatrixDialog(m_window.get(), matrixArgs(lines, wide)));
        OrderVariantMatrixDialog* dialog = openMatrix();
        QVERIFY(dialog);
        QCOMPARE(dialog->state().cellCount(), 120);
        QVERIFY(dialog->card()->width() <= 840);
        QVERIFY(dialog->card()->height() <= 740);
        shoot(*dialog, QStringLiteral("variant-matrix-12x10"));
        dialog->selectAllButton()->click();
        dialog->applyButton()->click();
        QVERIFY(spinUntil([&] { return outcome->done; }, kPatienceMs));
        QCOMPARE((*outcome->value)->size(), std::size_t(120));
    }

private:
    // The search is repeated on each turn, so an earlier dialog that is hidden but not yet deleted
    // does not end the wait. When time runs out the last pointer found is returned, possibly null,
    // and for that reason callers check it before use.
    OrderVariantMatrixDialog* openMatrix()
    {
        OrderVariantMatrixDialog* dialog = nullptr;
        spinUntil([&] {
            dialog = m_window->findChild<OrderVariantMatrixDialog*>();
            return dialog && dialog->isVisible();
        }, kPatienceMs);
        return dialog;
    }

    // Null when the grid has no such cell. Some tests use that to check that a cell exists; the
    // others use the pointer at once and so need a key that is in the grid.
    static QCheckBox* tick(OrderVariantMatrixDialog& dialog, const QString& key)
    {
        return dialog.findChild<QCheckBox*>(QStringLiteral("matrix-tick-") + key);
    }

    static QLabel* count(OrderVariantMatrixDialog& dialog, const QString& key)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("matrix-count-") + key);
    }

    // The direction is filled in before the key is joined on, so a percent sign in a size or
    // colour could not be mistaken for a place marker.
    static QToolButton* arrow(OrderVariantMatrixDialog& dialog, const char* way, const QString& key)
    {
        return dialog.findChild<QToolButton*>(QStringLiteral("matrix-%1-").arg(QLatin1String(way)) + key);
    }

    static QString selected(OrderVariantMatrixDialog& dialog)
    {
        return dialog.findChild<QLabel*>(QStringLiteral("matrix-selected"))->text();
    }

    // A failed QVERIFY leaves only this helper, not the test that called it: the test is marked as
    // failed, no picture is saved and the caller runs on.
    void shoot(OrderVariantMatrixDialog& dialog, const QString& name)
    {
        QVERIFY(spinUntil([&] { return stillForShot(dialog); }, kPatienceMs));
        deliverPosted();
        saveShot(*dialog.card(), name);
    }

    // Parent of the dialogs in all tests. It goes with the test object, which QTEST_MAIN creates
    // after the application and so destroys before it, as widgets require.
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestOrderVariantMatrix)
#include "test_order_variant_matrix.moc"
