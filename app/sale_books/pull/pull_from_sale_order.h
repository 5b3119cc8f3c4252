#pragma once

#include "api/json.h"
#include "sale_books/composer/sale_line_item.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

// What the pull from the party's open sale orders starts from.
struct PullRequest
{
    Json openOrders = Json::array();  // the party pending orders answer's `openOrders`
    std::vector<SaleLineItem> currentLines;
    QString partyCompany;
    QString entryMode = QStringLiteral("pack");
    bool confirmPendingRemainder = false;
    bool ratesVisible = false;  // the owner, or catalogue.rates
};

// What applying the picks gives: the pulled lines only, each linked to its sale-order line. The
// composer replaces only its order-linked lines with `pulledLines` and keeps its direct lines;
// it fills only its empty term fields from the terms. With nothing pulled the terms are empty
// and `confirmPendingRemainder` is the composer's own. A pack line whose pick is not a whole
// number of boxes comes as a loose quantity of the pick; a line the order gives no rate has
// rate 0 (not hidden), so the save asks for one.
struct PullOutcome
{
    std::vector<SaleLineItem> pulledLines;
    bool confirmPendingRemainder = false;
    // From the first order something is dispatched from.
    QString transportName;
    QString agentName;
    QString paymentTerms;
    std::optional<qint64> creditDays;
};

// The modal pull dialog; nothing when it was cancelled.
QCoro::Task<std::optional<PullOutcome>> showPullFromSaleOrderDialog(QWidget* parent, PullRequest request);
