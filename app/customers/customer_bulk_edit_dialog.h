#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>

#include <vector>

class QWidget;
class SalesApi;

// Changes chosen fields of the selected customers in one request, as a modal dialog that an
// outside click does not close; true after a successful apply, false on "Cancel".
QCoro::Task<bool> openCustomerBulkEditDialog(QWidget* parent, SalesApi& api, std::vector<Json> customers, bool isOwner);
