#pragma once

#include "api/json.h"

#include <functional>

class OrderFormsModuleState;
class QWidget;

// What a card's buttons ask the module to do; the module prompts and runs the action.
struct OrderCardActions
{
    std::function<void(const Json& order)> open;
    std::function<void(const Json& order, const QString& decision)> decide;
    std::function<void(const Json& order, const QString& status)> changeStatus;
    std::function<void(const Json& order)> syncTally;
    std::function<void(const Json& order)> exportSlip;
    std::function<void(const Json& order)> shareWhatsApp;
    std::function<void(const Json& order)> remove;
};

// One order of the list: a row on wide windows, a stacked block on narrow ones. Its buttons are
// disabled while an action of the module runs.
[[nodiscard]] QWidget* orderCard(const Json& order, const OrderFormsModuleState& state, bool narrow,
                                 const OrderCardActions& actions);
// One order of the approvals queue.
[[nodiscard]] QWidget* queueCard(const Json& order, const OrderFormsModuleState& state, const OrderCardActions& actions);
