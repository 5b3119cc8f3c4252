/*
 * Opens the bulk edit dialog over the parent's window, waits for it to finish and hands the saved
 * customers back to the caller.
 */
#include "customers/customer_bulk_edit_dialog.h"

#include "customers/customer_bulk_editor.h"
#include "kit/kit_dialog.h"

#include <QPointer>
#include <QWidget>

#include <memory>

QCoro::Task<std::optional<std::vector<Json>>> openCustomerBulkEditDialog(QWidget* parent, SalesApi& api,
                                                                        std::vector<Json> customers, bool isOwner)
{
    // `parent` is dereferenced just below, and without customers there is nothing to edit.
    if (!parent || customers.empty()) co_return std::nullopt;
    const QPointer<CustomerBulkEditDialog> dialog =
        new CustomerBulkEditDialog(api, std::move(customers), isOwner, parent->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before the dialog deletes itself on closing.
    auto saved = std::make_shared<std::vector<Json>>();
    // The list is shared with the coroutine, so it outlives the dialog that filled it.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, saved] {
        if (dialog) *saved = dialog->state().savedCustomers();
    });
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return std::move(*saved);
}
