#include "customers/customer_bulk_edit_dialog.h"

#include "customers/customer_bulk_editor.h"
#include "kit/kit_dialog.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<bool> openCustomerBulkEditDialog(QWidget* parent, SalesApi& api, std::vector<Json> customers, bool isOwner)
{
    if (!parent || customers.empty()) co_return false;
    const QPointer<CustomerBulkEditDialog> dialog =
        new CustomerBulkEditDialog(api, std::move(customers), isOwner, parent->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    co_return result == QDialog::Accepted;
}
