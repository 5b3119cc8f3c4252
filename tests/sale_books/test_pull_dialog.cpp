// The pull dialog on real widgets: its controls drive the picks, cancelling gives nothing, applying
// gives the pulled lines, it keeps within its size, builds many orders without holding the
// interface, and its pictures with remainder warnings.
#include "kit/kit_forms.h"
#include "sale_books/pull/pull_dialog.h"
#include "sale_books/pull/pull_from_sale_order.h"
#include "support/await_task.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The ordered quantity is pending plus 2 because 2 are already dispatched, so the figures agree:
// pending 10 gives ordered 12. The parity of n picks the name, so neighbouring rows differ.
Json orderLine(int n, double pending, double suggested, const char* variant = "M / Red")
{
    return Json{{"lineId", "l" + std::to_string(n)}, {"productId", "itm-" + std::to_string(n)},
                {"name", n % 2 ? "Cotton Printed Kurti" : "Rayon Palazzo Set"}, {"variant", variant},
                {"sku", "KUR-10" + std::to_string(n)}, {"unit", "piece"}, {"rateBasis", "piece"},
                {"ratePaise", 45000 + n * 100}, {"taxBps", 500}, {"entryMode", "unit"}, {"piecesPerBox", 1},
                {"orderedQty", pending + 2}, {"dispatchedQty", 2}, {"pendingQty", pending}, {"availableStock", 30},
                {"suggestedDispatchQty", suggested}};
}

// Line i has 10 + i pending, and a suggestion of 4 goes to the first line of an order while the
// others get 0. Three lines therefore open at 4, 0 and 0 with 10, 11 and 12 pending. Line ids
// start again at l1 in every order, so a line is identified by its order and line together.
Json openOrders(int orders, int linesEach)
{
    Json list = Json::array();
    for (int o = 0; o < orders; ++o) {
        Json lines = Json::array();
        for (int i = 0; i < linesEach; ++i) lines.push_back(orderLine(i + 1, 10 + i, i == 0 ? 4 : 0));
        // The remainder by 9 keeps the day to one digit after the fixed 0: the ninth order is
        // dated 09 and the tenth goes back to 01.
        list.push_back(Json{{"id", "so-" + std::to_string(o + 1)}, {"number", "SO-2627-00" + std::to_string(o + 1)},
                            {"orderDate", "2027-01-0" + std::to_string(o % 9 + 1)}, {"status", "accepted"},
                            {"transportName", "VRL Logistics"}, {"agentName", "Ravi"}, {"paymentTerms", "30 days"},
                            {"creditDays", 30}, {"lines", lines}});
    }
    return list;
}

PullRequest request(Json orders)
{
    PullRequest made;
    made.openOrders = std::move(orders);
    made.partyCompany = QStringLiteral("Meera Textiles");
    made.ratesVisible = true;
    return made;
}

// Hidden dialogs are passed over, so null means none is on screen, even if one still waits to be
// deleted.
PullDialog* openDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<PullDialog*>(top); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

// The tests share one parent window, so a test that resizes it has to put the size back.
class TestPullDialog : public QObject
{
    Q_OBJECT

    QWidget m_window;

    // Fills outcome before the first wait, so the caller holds the task even when this returns
    // null. Null means that a wait ran out, and callers must check for it before using the dialog.
    PullDialog* show(PullRequest made, std::shared_ptr<TaskOutcome<std::optional<PullOutcome>>>& outcome)
    {
        outcome = track(showPullFromSaleOrderDialog(&m_window, std::move(made)));
        PullDialog* dialog = nullptr;
        if (!spinUntil([&] { return (dialog = openDialog()) != nullptr; })) return nullptr;
        if (!spinUntil([&] { return dialog->fullyBuilt(); })) return nullptr;
        // Rows added to a shown list are shown a turn later; a loaded machine may still owe some.
        if (!spinUntil([&] {
                for (QWidget* row : dialog->findChildren<PullLineRow*>())
                    if (!row->isVisible()) return false;
                return true;
            }))
            return nullptr;
        return dialog;
    }

private slots:
    // A failed check leaves its dialog open; the next test must not find it.
    void cleanup()
    {
        // Hiding comes first because deleteLater leaves the object alive until the event loop
        // runs. Without it openDialog would find the same dialog again and the loop would not end.
        while (PullDialog* left = openDialog()) {
            left->hide();
            left->deleteLater();
        }
    }

    void initTestCase()
    {
        applyKitTheme();
        m_window.resize(1400, 900);
        m_window.show();
    }

    void controlsDriveThePicks()
    {
        std::shared_ptr<TaskOutcome<std::optional<PullOutcome>>> outcome;
        PullDialog* dialog = show(request(openOrders(2, 3)), outcome);
        QVERIFY(dialog);
        PullLineRow* first = dialog->row({0, 0});
        PullLineRow* second = dialog->row({0, 1});
        QVERIFY(first && second);
        QCOMPARE(first->entry()->text(), QStringLiteral("4"));
        QVERIFY(first->tick()->isChecked());
        QVERIFY(!second->tick()->isChecked());
        QCOMPARE(first->entry()->label(), QStringLiteral("Dispatch (piece)"));
        // 4 of 10: the balance warns on the dispatching order only.
        QVERIFY(first->warning()->isVisible());
        // Pending 10 less the suggested 4 leaves 6.
        QCOMPARE(first->warning()->text(), QStringLiteral("Remaining 6 stays pending on SO-2627-001"));
        // This line is unticked at 0, yet its order dispatches through the first line, so its
        // whole 11 stays behind.
        QVERIFY(second->warning()->isVisible());
        QVERIFY(dialog->remainderBox()->isVisible());

        // Ticking a line that stands at 0 fills in its pending 11, which leaves no balance to warn
        // about.
        second->tick()->click();
        QCOMPARE(second->entry()->text(), QStringLiteral("11"));
        QVERIFY(!second->warning()->isVisible());

        // Selecting the text first makes the typed digits replace the 11 instead of joining it.
        second->entry()->lineEdit()->selectAll();
        QTest::keyClicks(second->entry()->lineEdit(), QStringLiteral("15"));
        // The model keeps 15 as typed although 11 are pending; typing does not cut the number
        // down.
        QCOMPARE(dialog->model().entry({0, 1}), QStringLiteral("15"));

        // The suggestion for the second line is 0, so filling from stock also unticks it.
        dialog->fillButton()->click();
        QCOMPARE(second->entry()->text(), QStringLiteral("0"));
        QVERIFY(!second->tick()->isChecked());
        // Every line now dispatches its full pending quantity, so no balance is left to confirm.
        dialog->pendingButton()->click();
        QCOMPARE(first->entry()->text(), QStringLiteral("10"));
        QVERIFY(!dialog->remainderBox()->isVisible());

        // Unticking puts the first line's 10 back as a balance while the rest of its order still
        // dispatches, which brings the box back for the next click.
        first->tick()->click();
        QVERIFY(dialog->remainderBox()->isVisible());
        dialog->remainderBox()->click();
        dialog->applyButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(outcome->ok());
        QVERIFY(outcome->value->has_value());
        const PullOutcome& made = **outcome->value;
        // Two orders of three lines less the unticked one make 5, and l2 with its full 11 becomes
        // the first.
        QCOMPARE(made.pulledLines.size(), std::size_t(5));
        QCOMPARE(made.pulledLines.front().sourceLineId, QStringLiteral("l2"));
        QCOMPARE(made.pulledLines.front().draft.effectiveQuantity(), 11.0);
        QVERIFY(made.confirmPendingRemainder);
        QCOMPARE(made.transportName, QStringLiteral("VRL Logistics"));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(), 30000);
    }

    void cancellingGivesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("close icon") << "close";
        QTest::newRow("Escape") << "escape";
    }
    void cancellingGivesNothing()
    {
        QFETCH(QString, how);
        std::shared_ptr<TaskOutcome<std::optional<PullOutcome>>> outcome;
        PullDialog* dialog = show(request(openOrders(1, 2)), outcome);
        QVERIFY(dialog);
        // Picks are made first, so an empty result shows that cancelling drops them.
        dialog->pendingButton()->click();
        if (how == QLatin1String("cancel")) dialog->cancelButton()->click();
        if (how == QLatin1String("close")) dialog->closeButton()->click();
        if (how == QLatin1String("escape")) QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        // Cancelling is a normal finish: the task succeeds and its optional is empty.
        QVERIFY(outcome->ok());
        QVERIFY(!outcome->value->has_value());
    }

    void noOpenOrdersOpensNothing()
    {
        auto outcome = track(showPullFromSaleOrderDialog(&m_window, request(Json::array())));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        QVERIFY(outcome->ok() && !outcome->value->has_value());
        QVERIFY(!openDialog());
    }

    // 2,000 rows come in slices: the first shows before the rest are built, and the card keeps its size.
    void manyOrdersOpenInSlices()
    {
        // The show helper is not used here because it waits for the full build, and the partly
        // built state has to be seen.
        auto outcome = track(showPullFromSaleOrderDialog(&m_window, request(openOrders(50, 40))));
        PullDialog* dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = openDialog()) != nullptr; }));
        QVERIFY(!dialog->fullyBuilt());
        QVERIFY(dialog->row({0, 0}));
        QVERIFY(spinUntil([&] { return dialog->fullyBuilt(); }, 120000));
        // The last of 50 × 40 rows, counted from 0.
        QVERIFY(dialog->row({49, 39}));
        QVERIFY(dialog->card()->height() <= 720);
        QVERIFY(dialog->card()->width() <= 820);
        dialog->pendingButton()->click();
        // Line index 39 has 10 + 39 = 49 pending.
        QCOMPARE(dialog->row({49, 39})->entry()->text(), QStringLiteral("49"));
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
    }

    void shots_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 900;
    }
    void shots()
    {
        QFETCH(int, width);
        m_window.resize(width, 900);
        Json orders = openOrders(3, 3);
        // One row has no variant and no stock figure, so the picture also covers a row with those
        // parts missing.
        orders[1]["lines"][1]["variant"] = "";
        orders[1]["lines"][1].erase("availableStock");
        std::shared_ptr<TaskOutcome<std::optional<PullOutcome>>> outcome;
        PullDialog* dialog = show(request(orders), outcome);
        QVERIFY(dialog);
        // 6 is short of the 11 pending on this line.
        dialog->row({0, 1})->entry()->setText(QStringLiteral("6"));
        QTRY_VERIFY(dialog->card()->isVisible());
        saveShot(*dialog, QStringLiteral("pull-dialog-%1").arg(width));
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        m_window.resize(1400, 900);
    }
};

QTEST_MAIN(TestPullDialog)
#include "test_pull_dialog.moc"
