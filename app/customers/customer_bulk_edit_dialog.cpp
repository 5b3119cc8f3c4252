#include "customers/customer_bulk_edit_dialog.h"

QCoro::Task<bool> openCustomerBulkEditDialog(QWidget*, SalesApi&, std::vector<Json>, bool)
{
    co_return false;
}
