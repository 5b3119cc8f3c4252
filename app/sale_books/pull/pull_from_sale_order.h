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

// What applying the picks gives. The composer replaces only its order-linked lines with
// `pulledLines` and fills only its empty term fields from the terms.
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
