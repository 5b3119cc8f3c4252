#pragma once

#include <QCoro/QCoroTask>

class QWidget;
class SalesApi;

// The call review inbox as a full page over the page of `from`, with `api` for it and everything
// it opens; completes when that page is closed.
QCoro::Task<void> openCallReview(QWidget* from, SalesApi& api);
