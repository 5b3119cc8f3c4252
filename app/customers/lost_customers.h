#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class SalesApi;

// Every customer in the stage "Lost" that the user may see, largest opportunity first, read from
// the directory page by page: the workspace snapshot carries only the most urgent customers, and
// closed ones are never among them. Nothing when the answer is no directory answer; throws what
// the request throws.
QCoro::Task<std::optional<std::vector<Json>>> loadLostCustomers(SalesApi& api);
