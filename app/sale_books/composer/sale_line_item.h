#pragma once

#include "api/json.h"
#include "orders/composer/order_line.h"

#include <QString>
#include <optional>

// One dispatch line of a sale book voucher: an order line draft and, when it dispatches a sale
// order's line, where that line lives.
struct SaleLineItem
{
    OrderLineDraft draft;
    QString lineId;  // the saved voucher line's id; empty for a line not saved yet
    QString sourceOrderId;
    QString sourceOrderNumber;
    QString sourceLineId;
    // Pending on the source line when it was pulled; set only by the pull.
    std::optional<double> pendingQty;

    [[nodiscard]] bool isLinkedToOrder() const { return !sourceOrderId.isEmpty(); }
    // The voucher line as the service form carries it.
    [[nodiscard]] Json toSaleBookLineJson() const;
};
