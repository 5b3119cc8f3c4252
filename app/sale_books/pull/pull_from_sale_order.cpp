/*
 * Opens the pull dialog, waits for its answer and, when it was accepted, returns what the model
 * makes of the picks.
 */
#include "sale_books/pull/pull_from_sale_order.h"

#include "sale_books/pull/pull_dialog.h"

#include <QPointer>

QCoro::Task<std::optional<PullOutcome>> showPullFromSaleOrderDialog(QWidget* parent, PullRequest request)
{
    if (!parent || !request.openOrders.is_array() || request.openOrders.empty()) co_return std::nullopt;
    const QPointer<PullDialog> dialog = new PullDialog(std::move(request), parent->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // The dialog can be destroyed during the wait; the QPointer is then null and counts as a
    // cancel.
    if (!dialog) co_return std::nullopt;
    std::optional<PullOutcome> outcome;
    if (result == QDialog::Accepted) outcome = dialog->model().apply();
    // The entries go with the dialog, whatever its answer.
    dialog->deleteLater();
    co_return outcome;
}
