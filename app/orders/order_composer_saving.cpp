/*
 * Computes the order's totals, builds the request form and carries out saving, deciding and
 * converting to a quotation. save checks customer, lines and discount, sends the form, then takes
 * over the id, version, stamp and number from the answer; later requests depend on these. A
 * snapshot taken at that moment lets differsFromSaved spot later edits. Each request can outlast
 * the composer, so after each wait the code checks that it still exists before touching members.
 */
#include "orders/order_composer_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/order_draft_store.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"

namespace {

// Discounts are counted in hundredths of a percent: 10000 is 100%, and 1000 is the 10% allowed
// without the unlimited discount right.
constexpr qint64 kWholeBps = 10000;
constexpr qint64 kUnapprovedBps = 1000;
constexpr int kShortestReason = 3;

Json trimmedJson(const QString& text)
{
    return us(text.trimmed());
}

Json optionalJson(const std::optional<QString>& text)
{
    return text ? Json(us(*text)) : Json();
}

} // namespace

// An empty field reads as 0 and "12.5" as 1250. Text that is no percentage throws FormatError,
// which callers must handle.
qint64 readOrderDiscount(const QString& typed)
{
    const QString text = typed.trimmed();
    return parsePercentHundredths(text.isEmpty() ? QStringLiteral("0") : text);
}

QString discountText(qint64 bps)
{
    // The sign is set aside first, as -5 / 100 is 0 in whole numbers and would lose it: -5 becomes
    // "0.05" and then "-0.05".
    const qint64 magnitude = bps < 0 ? -bps : bps;
    QString text = QString::number(magnitude / 100) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    // The point is left at the end only when both decimals were zero. 1250 goes from "12.50" to
    // "12.5"; 1000 goes from "10.00" to "10." and then "10", the point having kept the loop off
    // the zero of the ten.
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text.isEmpty()) text = QStringLiteral("0");
    return bps < 0 ? QLatin1Char('-') + text : text;
}

// Unreadable text counts as no discount, so totals can still be shown while the user types. save
// reads the field itself and reports the error instead.
qint64 OrderComposerState::discountBps() const
{
    try {
        return readOrderDiscount(discountCtrl);
    } catch (const FormatError&) {
        return 0;
    }
}

OrderTotals OrderComposerState::totals() const
{
    const qint64 d = discountBps();
    OrderTotals sums;
    double quantity = 0;
    try {
        for (const OrderLineDraft& line : lines) {
            // Boxes are counted for pack lines only; other lines add to the quantity and the
            // amounts.
            if (line.entryMode == "pack") sums.boxes = addPaise(sums.boxes, line.boxes);
            // Three boxes of 12 pieces add 36; a line not in pack mode adds its own quantity. The
            // sum is rounded once more at the end, because adding doubles brings back tiny errors,
            // as in 0.1 + 0.2.
            quantity += roundQty3(line.entryMode == "pack" ? double(line.boxes) * line.piecesPerBox : line.quantity);
            sums.discountPaise = addPaise(sums.discountPaise, line.discountPaise(d));
            sums.grossPaise = addPaise(sums.grossPaise, line.grossPaise());
            sums.taxPaise = addPaise(sums.taxPaise, line.taxPaise(d));
            sums.totalPaise = addPaise(sums.totalPaise, line.totalPaise(d));
        }
    } catch (const ApiException& refused) {
        // A refused line or sum discards the partial sums, so the caller gets the refusal with
        // fresh totals and not half an order.
        OrderTotals refusedSums;
        refusedSums.refusal = refused.message();
        return refusedSums;
    }
    sums.quantity = roundQty3(quantity);
    return sums;
}

Json OrderComposerState::saveForm(const QString& status, qint64 discount) const
{
    Json form = Json::object();
    form["leadId"] = customer ? customer->value("id", Json()) : Json();
    const QString number = numberCtrl.trimmed();
    // A new order leaves out a number equal to the proposed one. With "A-12" proposed, "A-12" is
    // not sent and "A-99" is. From version 1 on, any number in the field is sent.
    if (!number.isEmpty() && (version >= 1 || !autoNumber || number != *autoNumber)) form["number"] = us(number);
    form["orderDate"] = us(orderDate);
    form["deliveryDate"] = optionalJson(deliveryDate);
    // The form has one date, which fills both the delivery and the dispatch field.
    form["dispatchDate"] = optionalJson(deliveryDate);
    form["reference"] = trimmedJson(referenceCtrl);
    // Salesman and orderBy are left out when empty, unlike the fields around them, which are sent
    // as empty text.
    if (salesmanId && !salesmanId->isEmpty()) form["salesmanId"] = us(*salesmanId);
    if (!salesmanCtrl.trimmed().isEmpty()) form["salesmanName"] = trimmedJson(salesmanCtrl);
    if (!orderByCtrl.trimmed().isEmpty()) form["orderBy"] = trimmedJson(orderByCtrl);
    form["agentName"] = trimmedJson(agentCtrl);
    form["transportName"] = trimmedJson(transportCtrl);
    form["paymentTerms"] = us(paymentTerms);
    bool whole = false;
    const qint64 creditDays = creditDaysCtrl.trimmed().toLongLong(&whole);
    // "30" is sent as 30; "0", an empty field and "30 days" are sent as null.
    form["creditDays"] = whole && creditDays >= 1 ? Json(creditDays) : Json();
    form["gstin"] = trimmedJson(gstinCtrl);
    form["address"] = trimmedJson(addressCtrl);
    form["notes"] = trimmedJson(notesCtrl);
    form["terms"] = trimmedJson(termsCtrl);
    form["discountBps"] = discount;
    form["entryMode"] = us(entryMode);
    form["rateSource"] = us(rateSource);
    form["pdfLayout"] = us(pdfLayout);
    form["overrideStockBlock"] = overrideSent();
    form["saveCustomerDefaults"] = saveCustomerDefaults;
    form["status"] = us(status);
    Json sent = Json::array();
    for (const OrderLineDraft& line : lines) sent.push_back(line.toApiJson());
    form["lines"] = sent;
    if (customFields.is_object() && !customFields.empty()) form["customFields"] = customFields;
    return form;
}

Json OrderComposerState::formSnapshot() const
{
    // Status and discount are fixed here, so a change of status alone does not count as an edit.
    // The typed texts set below tell apart entries the request would merge, such as credit days
    // "abc" and "".
    Json snapshot = saveForm(QString(), 0);
    // As typed: a discount or number edit counts even where the request would read it the same.
    snapshot["discount"] = us(discountCtrl.trimmed());
    snapshot["number"] = us(numberCtrl.trimmed());
    snapshot["creditDays"] = us(creditDaysCtrl.trimmed());
    return snapshot;
}

bool OrderComposerState::differsFromSaved() const
{
    // False until a first save has left a snapshot. The comparison is by value, so undoing an edit
    // by hand makes the form count as unchanged again.
    return savedOrder && m_savedSnapshot && formSnapshot() != *m_savedSnapshot;
}

void OrderComposerState::workspaceChanged(SalesApi* api)
{
    if (api) api->notifyWorkspaceChanged();
    if (m_setup.onWorkspaceChanged) m_setup.onWorkspaceChanged();
}

// Returns false when a check refuses the order or the request fails. If the composer closes while
// the request runs, an answer still gives true, because the order was saved.
QCoro::Task<bool> OrderComposerState::save(QString status, OrderSaveOptions options)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!customer) {
        error = QStringLiteral("Choose a customer.");
        emit changed();
        co_return false;
    }
    if (lines.empty()) {
        error = QStringLiteral("Add at least one catalogue article.");
        emit changed();
        co_return false;
    }
    qint64 d = 0;
    try {
        d = readOrderDiscount(discountCtrl);
        const bool unlimited = rights().ownerOr(Right::quotationsDiscountUnlimited, Unloaded::refused);
        // 1000 passes for anyone, 1001 needs the unlimited right, and nothing above 10000 or below
        // 0 passes for anyone.
        if (d < 0 || d > kWholeBps || (d > kUnapprovedBps && !unlimited))
            throw FormatError(unlimited ? "Discount must be between 0 and 100%."
                                        : "Owner approval is needed for a discount above 10%.");
    } catch (const FormatError& refused) {
        error = failureText(refused);
        emit changed();
        co_return false;
    }

    setBusy(true);
    Json body = Json::object();
    // A new order carries its own id in the body and is posted; a later save names it in the path
    // and uses PUT.
    if (version == 0) body["id"] = us(id);
    // Renewed after an answer and not after a failure, so a retry goes out under the same id.
    body["mutationId"] = us(mutationId);
    body["expectedVersion"] = version;
    if (version > 0 && stamp) body["expectedStamp"] = us(*stamp);
    body["form"] = saveForm(status, d);
    const QString path = version == 0 ? QStringLiteral("/order-forms") : QStringLiteral("/order-forms/") + id;
    const QString method = version == 0 ? QStringLiteral("POST") : QStringLiteral("PUT");
    // Taken now: the draft goes after a save that reached the service, even once the form closed.
    const QString scope = draftScope();
    const QString draft = m_draftId;
    bool saved = false;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(path, method, body);
        // Done before the check below, so the draft is cleared even when the composer has gone.
        OrderDraftStore::clearOwn(scope, draft);
        if (!self || gone()) co_return true;
        savedOrder = answer;
        if (presentAt(answer, "id")) id = textAt(answer, "id");
        // Without a version in the answer the count goes up by one. It must leave 0 here, or the
        // next save would create the order again.
        version = wholeAt(answer, "version").value_or(version + 1);
        stamp = presentAt(answer, "stamp") ? std::optional<QString>(textAt(answer, "stamp")) : std::nullopt;
        mutationId = requestId();
        autoNumber.reset();
        if (presentAt(answer, "number")) numberCtrl = textAt(answer, "number");
        // Taken after version and number are updated, as saveForm depends on both; an earlier
        // snapshot could differ from the untouched form.
        m_savedSnapshot = formSnapshot();
        emit changed();
        workspaceChanged(api);
        if (options.shareAfter && m_orderShare) {
            co_await m_orderShare(m_screen, answer, m_setup.workspaceName);
            if (!self || gone()) co_return true;
        }
        const QString savedStatus = textAt(answer, "status");
        if (savedStatus == "Pending approval") announce(QStringLiteral("Submitted for Owner confirmation (stock not locked yet)."));
        else if (savedStatus == "Accepted") announce(QStringLiteral("Order accepted."));
        else announce(QStringLiteral("Order saved (") + textAt(answer, "number") + QStringLiteral(")."));
        saved = true;
        if (options.closeOnSave && m_setup.onSaved) m_setup.onSaved();
        // The onSaved callback may have closed this composer, so its members are checked before
        // busy is reset.
        if (!self || gone()) co_return true;
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return false;
        error = failureText(failure);
    }
    busy = false;
    emit changed();
    co_return saved;
}

QCoro::Task<void> OrderComposerState::decision(QString word)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    // Only "reject" asks for a reason; any other word goes straight to the request and is
    // announced as an acceptance.
    const bool rejecting = word == "reject";
    std::optional<QString> reason;
    if (rejecting) {
        SafeTextPrompt prompt;
        prompt.title = QStringLiteral("Reject order form?");
        prompt.fieldLabel = QStringLiteral("Reason for staff (required)");
        prompt.confirmLabel = QStringLiteral("Reject order");
        prompt.hint = QStringLiteral("e.g. Discontinued colour / verify party credit");
        prompt.maxLines = 2;
        prompt.validator = [](const QString& text) { return text.size() >= kShortestReason; };
        reason = co_await m_reasonPrompt(prompt);
        if (!self || gone()) co_return;
        // The trimmed length counts here: "no " has three characters but two after trimming, so
        // nothing is sent. A cancelled prompt also ends here, before busy is set.
        if (!reason || reason->trimmed().size() < kShortestReason) co_return;
    }
    setBusy(true);
    Json body = Json::object();
    body["decision"] = us(word);
    if (rejecting) body["reason"] = us(reason->trimmed());
    // Only a tick the screen offers, and shows ticked, overrides the block.
    body["overrideStockBlock"] = overrideSent();
    body["expectedVersion"] = version;
    // Scope and draft id are copied before the wait, so the draft can be cleared without reading
    // members of a composer that may be gone.
    const QString scope = draftScope();
    const QString draft = m_draftId;
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer =
            co_await api->call(QStringLiteral("/order-forms/") + id + QStringLiteral("/decision"), QStringLiteral("POST"), body);
        OrderDraftStore::clearOwn(scope, draft);
        if (!self || gone()) co_return;
        // The form takes over the decided order before others are told of the change, so callbacks
        // that look at this composer find the new state.
        hydrateFromOrder(answer);
        workspaceChanged(api);
        if (m_setup.onSaved) m_setup.onSaved();
        if (!self || gone()) co_return;
        announce(rejecting ? QStringLiteral("Order rejected.") : QStringLiteral("Order accepted!"));
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        error = failureText(failure);
    }
    busy = false;
    emit changed();
}

QCoro::Task<void> OrderComposerState::convertToQuotation()
{
    // Needs an order that has been saved, since the request names it by id.
    if (!savedOrder) co_return;
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    busy = true;
    emit changed();
    Json body = Json::object();
    // Each call makes a new request id, unlike save, which keeps its mutation id across failures.
    body["requestId"] = us(requestId());
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(QStringLiteral("/order-forms/") + id + QStringLiteral("/to-quotation"),
                                               QStringLiteral("POST"), body);
        if (!self || gone()) co_return;
        workspaceChanged(api);
        const Json* quote = presentAt(answer, "quote");
        announce(QStringLiteral("Created Quotation ") + (quote ? textAt(*quote, "number") : QString()) + QStringLiteral("."));
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        // A failure is announced and leaves the error field as it was, whereas save and decision
        // store theirs there.
        announce(failureText(failure));
    }
    busy = false;
    emit changed();
}
