#pragma once

#include "api/sales_api.h"

#include <QNetworkReply>

// Requests of the client whose answer has not ended. The client's network manager is its child,
// and a request shows here the moment it is made, before the server can have read it: a test
// proves that a request was not made without waiting for one to arrive.
inline int openRequests(const SalesApi& api)
{
    int open = 0;
    for (const QNetworkReply* reply : api.findChildren<QNetworkReply*>())
        if (!reply->isFinished()) ++open;
    return open;
}
