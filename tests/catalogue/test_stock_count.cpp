// The physical stock count: its texts and bodies without widgets, then the dialog's two steps
// against a scripted service (exact bodies, the approval gate, a failed step kept as it was,
// the queued change announced) and pictures of its stages.
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/article_edit_dialog.h"
#include "catalogue/stock_count_dialog.h"
#include "catalogue/stock_count_model.h"
#include "kit/kit.h"
#include "support/await_task.h"
#include "support/dialog_fixture.h"
#include "support/scripted_routes.h"
#include "support/still_for_shot.h"
#include "support/test_kit_support.h"

#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// The id a1 in both paths is the id article() carries, so the three have to change together.
constexpr auto kPreview = "/catalogue/items/a1/quantity-preview";
constexpr auto kConfirm = "/catalogue/items/a1/quantity-confirm";

// The balance of -4 pcs comes back in the texts the tests expect. The record names no godown, so
// the dialog has to fill in its own.
Json article()
{
    return jsonLiteral("{'id':'a1','name':'Kurta Sets','stock':{'balance':-4,'unit':'pcs','status':'shortage'}}");
}

// Quantity is text while the balance is a number. The date is fixed, whereas the dialog sends the
// current day, so the review's date and the one sent are compared separately. The line break falls
// between JSON tokens, where white space has no meaning.
constexpr auto kReview = R"({'review':{'id':'rv-9','company':'Mehta Textiles','adjustment':{'godown':'Back Store',
  'quantity':'18','date':'2026-12-31','reason':'Counted after Diwali'},'before':{'balance':-4,'unit':'pcs'}}})";

// Looks through the whole tree below root. isVisibleTo(root) asks whether a label would show if
// root did, so labels of a hidden stage are left out even though they still exist.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

}  // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so no dialog or
// scripted answer is meant to carry over. The dialog tests script the answer to the next step
// first, then run that step and read what the dialog shows.
class TestStockCount : public DialogFixture
{
    Q_OBJECT


    QuantityAdjustmentDialog* open(Json record = article())
    {
        // The dialog is a child of the test window, which deletes it with itself. A test may
        // delete it earlier, as a QObject takes itself off its parent.
        auto* dialog = new QuantityAdjustmentDialog(*m_api, std::move(record), m_window.get());
        dialog->open();
        // Lets the events posted by opening arrive before the caller looks at labels and buttons.
        QApplication::processEvents();
        return dialog;
    }

    QList<ReceivedRequest> sent(const char* route) const { return m_routes->sentTo(QString::fromLatin1(route)); }

private slots:
    void initTestCase() { applyKitTheme(); }

    void init()
    {
        openDialogWindow({1000, 820});
    }

    void cleanup()
    {
        closeDialogWindow();
    }

    void balanceLine_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("negative balance") << QByteArray("{'stock':{'balance':-4,'unit':'pcs'}}")
                                          << "Last imported balance: -4 pcs";
        QTest::newRow("real balance") << QByteArray("{'stock':{'balance':12.5,'unit':'dozen'}}")
                                      << "Last imported balance: 12.5 dozen";
        QTest::newRow("no balance") << QByteArray("{'stock':{'unit':'pcs'}}") << "Last imported balance: unknown pcs";
        // Without a stock map the unit is empty too, but the blank before it stays, so the
        // expected text ends in a space.
        QTest::newRow("no stock") << QByteArray("{}") << "Last imported balance: unknown ";
    }

    void balanceLine()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, line);
        QCOMPARE(lastBalanceLine(jsonLiteral(record.constData())), line);
    }

    void bodiesAndReviewLines()
    {
        // Quantity and reason lose their outer white space, line break included, and an empty
        // godown is still sent as a key. The comparison is on dumped text, so the order of the
        // keys counts as well: quantity, date, godown, reason.
        QCOMPARE(QString::fromStdString(stockCountPreviewBody(" 18 ", "2026-12-31", "", " Recount\n").dump()),
                 QStringLiteral("{\"quantity\":\"18\",\"date\":\"2026-12-31\",\"godown\":\"\",\"reason\":\"Recount\"}"));
        const Json review = jsonLiteral(kReview)["review"];
        // Only the id of the review goes back, with two fixed flags; the counted values are not
        // sent a second time.
        QCOMPARE(QString::fromStdString(stockCountConfirmBody(review).dump()),
                 QStringLiteral("{\"reviewId\":\"rv-9\",\"approved\":true,\"deferSync\":true}"));
        // The new count is put together from two places: 18 from the adjustment and pcs from the
        // balance before it, as the adjustment has no unit of its own.
        QCOMPARE(stockCountReviewLines(review),
                 (QStringList{"Company: Mehta Textiles", "Godown: Back Store", "Balance checked against: -4 pcs",
                              "New physical count: 18 pcs", "Date: 2026-12-31", "Reason: Counted after Diwali"}));
        // A review with neither map still gives all six lines, with a dash for each missing value.
        QCOMPARE(stockCountReviewLines(jsonLiteral("{'id':'x'}")),
                 (QStringList{"Company: —", "Godown: —", "Balance checked against: —", "New physical count: —",
                              "Date: —", "Reason: —"}));
    }

    void reviewThenApproveAndQueue()
    {
        m_routes->answer(QString::fromLatin1(kPreview), 200, jsonBody(jsonLiteral(kReview)));
        m_routes->answer(QString::fromLatin1(kConfirm), 200, "{\"queued\":true}");
        // The spy is set up before the dialog exists, so the count of zero after the review step
        // covers everything up to then.
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        QuantityAdjustmentDialog* dialog = open();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Review physical stock count"));
        QCOMPARE(dialog->godownEditor()->text(), QStringLiteral("Main Location"));
        const QString today = dateOnly(QDate::currentDate());
        QVERIFY(labelTexts(dialog->body()).contains(QStringLiteral("Last imported balance: -4 pcs")));
        QVERIFY(labelTexts(dialog->body()).contains(QStringLiteral("Posting date: ") + today));
        QCOMPARE(dialog->runButton()->text(), QStringLiteral("Review count"));

        // The blanks around the three inputs are there to be trimmed: the body checked below has
        // 18, Back Store and the reason without them.
        dialog->quantityEditor()->setText(QStringLiteral("  18 "));
        dialog->godownEditor()->setText(QStringLiteral(" Back Store"));
        dialog->reasonEditor()->setText(QStringLiteral("Counted after Diwali "));
        saveShot(*dialog->card(), QStringLiteral("stock-count-input"));
        // A click hands back no task to wait for, unlike run() further down, so the test spins
        // until the review is stored and the dialog is no longer busy.
        QTest::mouseClick(dialog->runButton(), Qt::LeftButton);
        QVERIFY(spinUntil([dialog] { return dialog->review().has_value() && !dialog->busy(); }));
        // The date sent is the current day, not the 2026-12-31 of the scripted review.
        QCOMPARE(QString::fromUtf8(sent(kPreview).at(0).body),
                 QStringLiteral("{\"quantity\":\"18\",\"date\":\"") + today +
                     QStringLiteral("\",\"godown\":\"Back Store\",\"reason\":\"Counted after Diwali\"}"));
        QCOMPARE(sent(kPreview).at(0).method, QByteArray("POST"));

        QCOMPARE(dialog->runButton()->text(), QStringLiteral("Approve and queue adjustment"));
        QVERIFY(!dialog->runButton()->isEnabled());
        // A stage added to the shown dialog appears through a posted show.
        QTRY_VERIFY(labelTexts(dialog->body()).contains(QStringLiteral("New physical count: 18 pcs")));
        // Ticking and unticking shows that the button follows the box both ways. The last call
        // leaves it ticked for the confirmation below.
        dialog->approvalBox()->setChecked(true);
        QVERIFY(dialog->runButton()->isEnabled());
        dialog->approvalBox()->setChecked(false);
        QVERIFY(!dialog->runButton()->isEnabled());
        dialog->approvalBox()->setChecked(true);
        QTRY_VERIFY(stillForShot(*dialog->card()));
        saveShot(*dialog->card(), QStringLiteral("stock-count-review"));
        // A review changes nothing in the workspace, so it must not be announced.
        QCOMPARE(changes.count(), 0);

        QVERIFY(settle(dialog->run()).ok());
        QCOMPARE(QString::fromUtf8(sent(kConfirm).at(0).body),
                 QStringLiteral("{\"reviewId\":\"rv-9\",\"approved\":true,\"deferSync\":true}"));
        QVERIFY(dialog->done());
        QCOMPARE(changes.count(), 1);
        // Once queued, the count can't be run again from this dialog; closing is what remains.
        QVERIFY(dialog->runButton()->isHidden());
        QVERIFY(dialog->closeAction()->isEnabled());
        // The labels are joined because the sentence may be only part of a longer label, which
        // contains() on the list would not match.
        QTRY_VERIFY(labelTexts(dialog->body()).join(' ').contains(QStringLiteral("Approved count queued for next Sync Catalogue.")));
        QTRY_VERIFY(stillForShot(*dialog));
        saveShot(*dialog->card(), QStringLiteral("stock-count-done"));
    }

    // One dialog goes through five answers: a refused preview, a malformed one, a good one, a
    // refused confirmation and an accepted one. Each answer() call sets what the next run() meets
    // on that route.
    void failedStepsKeepTheirStage()
    {
        m_routes->answer(QString::fromLatin1(kPreview), 422,
                         jsonBody(jsonLiteral("{'error':'Counted quantity must be zero or positive.'}")));
        QuantityAdjustmentDialog* dialog = open();
        dialog->quantityEditor()->setText(QStringLiteral("-3"));
        // ok() is true although the service answered 422, because the dialog handles the refusal
        // itself and shows it in the error label. Success therefore has to be read from review(),
        // done() and that label, not from the task.
        QVERIFY(settle(dialog->run()).ok());
        QVERIFY(!dialog->review());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QStringLiteral("Counted quantity must be zero or positive."));
        QCOMPARE(dialog->quantityEditor()->text(), QStringLiteral("-3"));
        saveShot(*dialog->card(), QStringLiteral("stock-count-error"));

        // A review answer without a review map is a failure too.
        m_routes->answer(QString::fromLatin1(kPreview), 200, "{\"review\":[]}");
        QVERIFY(settle(dialog->run()).ok());
        QVERIFY(!dialog->review());
        QVERIFY(dialog->outcome()->errorLabel()->isVisible());

        m_routes->answer(QString::fromLatin1(kPreview), 200, jsonBody(jsonLiteral(kReview)));
        QVERIFY(settle(dialog->run()).ok());
        QVERIFY(dialog->review());
        // A step that succeeds also clears away the message of the failed one before it.
        QVERIFY(dialog->outcome()->errorLabel()->isHidden());

        m_routes->answer(QString::fromLatin1(kConfirm), 409, "{\"error\":\"The Tally balance moved; review again.\"}");
        dialog->approvalBox()->setChecked(true);
        QVERIFY(settle(dialog->run()).ok());
        QVERIFY(!dialog->done());
        // The tick survives a refused confirmation, so the next run() goes out without approving
        // again.
        QVERIFY(dialog->approvalBox()->isChecked());
        QCOMPARE(dialog->outcome()->errorLabel()->text(), QStringLiteral("The Tally balance moved; review again."));
        m_routes->answer(QString::fromLatin1(kConfirm), 200, "{}");
        QVERIFY(settle(dialog->run()).ok());
        QVERIFY(dialog->done());
        const QList<ReceivedRequest> confirms = sent(kConfirm);
        // The refused and the accepted attempt carry the same bytes, since both confirm the one
        // stored review.
        QCOMPARE(confirms.size(), 2);
        QCOMPARE(confirms[0].body, confirms[1].body);
    }

    void busyHoldsTheDialogOpen()
    {
        ScriptedAnswer held = ScriptedAnswer::json(200, QByteArray(jsonBody(jsonLiteral(kReview))));
        held.held = true;
        // The answer is queued on the server itself and held back, which keeps the step in flight
        // for as long as the checks below need.
        m_routes->server().queue(held);
        QuantityAdjustmentDialog* dialog = open();
        // track() starts the step and lets the test go on; settle() would wait for an answer that
        // is released only later.
        auto outcome = track(dialog->run());
        QVERIFY(m_routes->server().waitForRequests(1));
        QVERIFY(dialog->busy());
        QVERIFY(!dialog->runButton()->isEnabled());
        QVERIFY(!dialog->closeAction()->isEnabled());
        QVERIFY(!dialog->closeButton()->isEnabled());
        QVERIFY(dialog->outcome()->progress()->isVisible());
        // QDialog calls reject() for the Escape key too, so this covers leaving by keyboard while
        // the step runs.
        dialog->reject();
        QVERIFY(dialog->isVisible());
        saveShot(*dialog->card(), QStringLiteral("stock-count-busy"));
        m_routes->server().release(0);
        QVERIFY(spinUntil([&outcome] { return outcome->done; }));
        QVERIFY(dialog->review());
    }

    void confirmationAfterClosingStillAnnounced()
    {
        m_routes->answer(QString::fromLatin1(kPreview), 200, jsonBody(jsonLiteral(kReview)));
        QuantityAdjustmentDialog* dialog = open();
        QVERIFY(settle(dialog->run()).ok());
        dialog->approvalBox()->setChecked(true);
        ScriptedAnswer held = ScriptedAnswer::json(200, "{}");
        held.held = true;
        m_routes->server().queue(held);
        QSignalSpy changes(m_api.get(), &SalesApi::workspaceChanges);
        auto outcome = track(dialog->run());
        // Requests are counted over the whole test: the preview is number 0 and the confirmation
        // number 1, hence two to wait for and release(1) below.
        QVERIFY(m_routes->server().waitForRequests(2));
        // The dialog goes while its confirmation is still unanswered. The rest of the step must
        // manage without it, and from here the test may use only the outcome, the spy and the
        // service.
        delete dialog;
        m_routes->server().release(1);
        QVERIFY(spinUntil([&outcome] { return outcome->done; }));
        QVERIFY(outcome->ok());
        // The signal belongs to m_api, which outlives the dialog, so listeners still hear of the
        // change, and just once.
        QCOMPARE(changes.count(), 1);
    }
};

// Supplies main() with the application object widgets need. The moc file is included below it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStockCount)
#include "test_stock_count.moc"
