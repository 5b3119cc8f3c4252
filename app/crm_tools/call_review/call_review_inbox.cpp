#include "crm_tools/call_review/call_review_inbox.h"

QCoro::Task<void> openCallReview(QWidget* from, SalesApi& api)
{
    (void)from;
    (void)api;
    co_return;
}
