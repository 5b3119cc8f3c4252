#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;
class SalesApi;

// Changes chosen fields of the selected customers in one request, as a modal dialog that an
// outside click does not close. After a successful apply, the customers as the service saved them
// (those its answer lists); nothing on "Cancel".
QCoro::Task<std::optional<std::vector<Json>>> openCustomerBulkEditDialog(QWidget* parent, SalesApi& api,
                                                                        std::vector<Json> customers, bool isOwner);
