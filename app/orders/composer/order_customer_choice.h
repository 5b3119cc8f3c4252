#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class CustomerHistoryDrawerState;
class QWidget;
class SalesApi;

// What the customer choice and the history drawer call of other screens. The composer screen
// wires them; one left empty is not offered.
struct CustomerChoiceHooks
{
    // The record picker in customer mode: the chosen records, none when it closed without a choice.
    std::function<QCoro::Task<std::optional<std::vector<Json>>>(QWidget* screen, SalesApi& api)> pickCustomer;
    // The customer editor for a new customer: true when it saved one. Empty: the customers
    // subsystem's editor, when it registered one.
    std::function<QCoro::Task<bool>(QWidget* screen, SalesApi& api)> newCustomer;
    // Shows the drawer and completes once it closed. Empty: the history drawer on the screen.
    using DrawerShow = std::function<QCoro::Task<void>(QWidget* screen, CustomerHistoryDrawerState& drawer)>;
    DrawerShow showDrawer;
};
