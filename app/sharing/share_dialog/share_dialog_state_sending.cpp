// Sending the current batch through the workspace's messaging service and following each
// delivery until every item has a final status.

#include "api/api_exception.h"
#include "api/values.h"
#include "api/sales_api.h"
#include "sharing/share_dialog/share_dialog_state.h"
#include "sharing/share_dialog/share_dialog_state_helpers.h"

#include <QPointer>

#include <algorithm>

using namespace share_flow;

namespace {

// Statuses of an item that has not left the queue yet. apiFinished() builds on this, so "accepted"
// and "sent" already count as finished there, although everyItemFinal() still waits for more.
bool inFlight(const QString& status) { return status == QLatin1String("queued") || status == QLatin1String("sending"); }

// Ends without success. An item with one of these statuses is not followed further, and
// recordApiResults() takes its article back out of the completed ones.
bool unfinishedFinal(const QString& status)
{
    return status == QLatin1String("failed") || status == QLatin1String("uncertain") || status == QLatin1String("blocked")
           || status == QLatin1String("cancelled");
}

// Decides when polling of a delivery may stop. "accepted" and "sent" are not final, as "delivered"
// can still follow, but "delivered" is, so a later change to "read" is not waited for. A record
// without items counts as final.
bool everyItemFinal(const Json& record)
{
    for (const Json& item : itemsOf(record)) {
        const QString status = textAt(item, "status");
        if (!unfinishedFinal(status) && status != QLatin1String("delivered") && status != QLatin1String("read")) return false;
    }
    return true;
}

QString deliveryPath(const QString& id, const char* tail = "")
{
    return QStringLiteral("/whatsapp/deliveries/") + pathSegment(id) + QLatin1String(tail);
}

}  // namespace

// Approves and sends row by row, in order. A failed row keeps its error text and the loop goes on,
// so one bad number does not hold back the other customers.
QCoro::Task<void> CatalogueShareDialogState::send()
{
    if (busy || !approved || !recipients) co_return;
    const QPointer<CatalogueShareDialogState> self(this);

    busy = true;
    error.reset();
    apiSending = true;
    emit changed();

    // Stays null when no status or no connection is known; the request then carries a null
    // connection id.
    Json connectionId;
    if (whatsappStatus && whatsappStatus->is_object()) {
        const Json connection = whatsappStatus->value("connection", Json());
        if (connection.is_object()) connectionId = connection.value("id", Json());
    }

    const std::vector<Json> rows = recipients->rows;
    for (const Json& row : rows) {
        const QString rowId = rowIdOf(row);
        // Skips rows that were not reviewed and rows whose articles were all handled before, so
        // pressing send again after a partial failure does not repeat the successful rows.
        if (!previews.contains(rowId) || forCustomer(row).isEmpty()) continue;
        std::optional<QString> failure;
        bool signedOut = false;
        try {
            const Json share = co_await approveFor(row, QStringLiteral("api"));
            if (!alive(self)) co_return;
            Json body = Json::object();
            body["shareId"] = share.value("id", Json());
            body["connectionId"] = connectionId;
            body["permissionConfirmed"] = true;
            Json answer = co_await serviceOf(*this).call(QStringLiteral("/whatsapp/send-catalogue"), QStringLiteral("POST"), body);
            if (!alive(self)) co_return;
            // Kept by the row that sent it: a customer's two numbers get two deliveries.
            const QString deliveryId = textAt(answer, "id");
            deliveries.insert(rowId, answer);
            deliveryRows.insert(deliveryId, rowId);
            recipients->errors.remove(rowId);
            openDeliveries.insert(deliveryId);
            // These entries must be written before recordApiResults() runs. On a repeated send
            // they still name the earlier delivery, and the new answer would be passed over there
            // as outdated.
            for (const Json& item : itemsOf(answer))
                deliveryByItem.insert(rowId + QLatin1Char('|') + textAt(item, "productId"), deliveryId);
            recordApiResults(answer, rowId);
        } catch (const ApiException& e) {
            failure = e.message();
            // A 401 means the session is no longer accepted, so the loop stops after noting the
            // error, and the rows behind this one are not tried.
            signedOut = e.status() == 401;
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
        if (!alive(self)) co_return;
        if (failure) recipients->errors.insert(rowId, *failure);
        emit changed();
        if (signedOut) break;
    }

    const QString activeId = activeRecipient ? rowIdOf(*activeRecipient) : QString();
    delivery = deliveries.contains(activeId) ? std::optional<Json>(deliveries.value(activeId)) : std::nullopt;
    // No general error is passed, because failures were stored per row in recipients->errors.
    endOperation(std::nullopt);
    startPoll();
}

// Carries the item statuses of one delivery into both progress models: per row in the recipients,
// per article in the batches. send(), refreshDelivery() and stopDelivery() all end up here, so the
// same record may arrive repeatedly without counting an article twice.
void CatalogueShareDialogState::recordApiResults(const Json& record, const QString& rowId)
{
    const QString deliveryId = textAt(record, "id");
    const int rowCount = recipients ? int(recipients->rows.size()) : 0;
    for (const Json& item : itemsOf(record)) {
        const QString article = textAt(item, "productId");
        if (!batches.ids.contains(article)) continue;
        const QString key = rowId + QLatin1Char('|') + article;
        // An older delivery's answer for an article that went to this row again.
        if (deliveryByItem.contains(key) && deliveryByItem.value(key) != deliveryId) continue;

        const QString status = textAt(item, "status");
        if (recipients && CatalogueRecipients::successful(status)) {
            // recipients->confirm() returns the article only when this call completed it for the
            // last open row. With three rows, the first two successes return nothing, and the
            // third marks the article done and calls onConfirmed once.
            const QStringList handled = recipients->confirm(rowId, {article}, status);
            const QStringList marked = batches.confirm(handled, status);
            if (!marked.isEmpty() && m_setup.onConfirmed) m_setup.onConfirmed(marked);
        } else if (recipients && unfinishedFinal(status) && recipients->unfinished(rowId, article, status)) {
            // Reached only if the article had been complete for every row, because unfinished()
            // answers true just then. A failure before that is recorded by the call in the
            // condition and changes nothing here. Attempted but not done is what failed() counts.
            batches.attempted.insert(article);
            batches.done.remove(article);
            if (m_setup.onUnfinished) m_setup.onUnfinished({article});
        }
        if (!batches.done.contains(article)) {
            // Counts rows, not customers: a customer with two chosen numbers counts twice. With
            // two of three rows handled the text begins "2/3". A done article keeps the status
            // that batches.confirm() gave it.
            int handledRows = 0;
            if (recipients)
                for (const Json& row : recipients->rows)
                    if (recipients->handled(rowIdOf(row), article)) ++handledRows;
            batches.statuses.insert(article, QStringLiteral("%1/%2 %3 confirmed/accepted")
                                                 .arg(handledRows)
                                                 .arg(rowCount)
                                                 .arg(countWord(rowCount, QStringLiteral("customer"))));
        }
    }
}

// One polling pass over the open deliveries. The refreshing flag keeps a second tick from starting
// while a slow pass still awaits an answer; it is separate from busy, so polling does not block
// the dialog's other actions.
QCoro::Task<void> CatalogueShareDialogState::refreshDelivery()
{
    if (openDeliveries.isEmpty() || refreshing) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    refreshing = true;

    // A copy is needed because finished ids are removed from openDeliveries inside the loop.
    // Sorting gives a steady order, which a QSet does not promise.
    QStringList ids(openDeliveries.cbegin(), openDeliveries.cend());
    std::sort(ids.begin(), ids.end());
    for (const QString& id : ids) {
        std::optional<QString> failure;
        try {
            Json record = co_await serviceOf(*this).call(deliveryPath(id));
            if (!alive(self)) co_return;
            // For a delivery without a remembered row the customer id serves as row id, which
            // matches the primary row made by CatalogueRecipients::expand().
            const QString rowId = deliveryRows.value(id, textAt(record.value("customer", Json::object()), "id"));
            // A row's entry is the delivery of its latest send; a late answer of an earlier one
            // only moves the progress.
            if (deliveries.contains(rowId) && textAt(deliveries.value(rowId), "id") == id) deliveries.insert(rowId, record);
            if (delivery && textAt(*delivery, "id") == id) delivery = record;
            recordApiResults(record, rowId);
            if (everyItemFinal(record)) openDeliveries.remove(id);
            error.reset();
            emit changed();
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
        if (!alive(self)) co_return;
        if (failure) {
            // The rest wait for the next tick.
            error = failure;
            emit changed();
            break;
        }
    }
    // Also reached after a failed request, since the loop is left with break; returning from there
    // would keep the flag set and end all later polling.
    refreshing = false;
}

// Asks the service to stop the delivery on screen and records the returned statuses like any other
// answer. The id is not taken out of openDeliveries here; refreshDelivery() does that once every
// item is final.
QCoro::Task<void> CatalogueShareDialogState::stopDelivery()
{
    if (busy || !delivery) co_return;
    const QPointer<CatalogueShareDialogState> self(this);
    busy = true;
    error.reset();
    emit changed();

    const QString id = textAt(*delivery, "id");
    std::optional<QString> failure;
    try {
        Json record = co_await serviceOf(*this).call(deliveryPath(id, "/stop"), QStringLiteral("POST"), Json::object());
        if (!alive(self)) co_return;
        const QString rowId = deliveryRows.value(id, activeRecipient ? rowIdOf(*activeRecipient) : QString());
        delivery = record;
        deliveries.insert(rowId, record);
        recordApiResults(record, rowId);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (alive(self)) endOperation(failure);
}

// Looks at the latest delivery of each row. With no deliveries at all the answer is true.
bool CatalogueShareDialogState::apiFinished() const
{
    for (const Json& record : deliveries)
        for (const Json& item : itemsOf(record))
            if (inFlight(textAt(item, "status"))) return false;
    return true;
}
