#include "sale_books/pull/pull_from_sale_order.h"

QCoro::Task<std::optional<PullOutcome>> showPullFromSaleOrderDialog(QWidget*, PullRequest)
{
    co_return std::nullopt;
}
