/*
 * Turns the composer's form into order requests and folds the answers back into it. The totals and
 * the request body are read from one form, and that same body, with a few fields put back as
 * typed, is the snapshot that tells an edited form from the saved one. Saving and deciding send
 * the version the form last saw, so that version has to be taken over from each answer before the
 * next request. The coroutines hold a guarded pointer to the state and test it after a wait before
 * they touch a member, because the composer can close while the service is answering.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/composer/order_draft_store.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"

namespace {

// Discounts are counted in hundredths of a percent: 10000 is 100%, and 1000, the most that passes
// without the unlimited-discount right, is 10%.
constexpr qint64 kWholeBps = 10000;
constexpr qint64 kUnapprovedBps = 1000;
constexpr int kShortestReason = 3;

Json trimmedJson(const QString& text)
{
    return us(text.trimmed());
}

// An absent value becomes JSON null, so its key is still sent.
Json optionalJson(const std::optional<QString>& text)
{
    return text ? Json(us(*text)) : Json();
}

} // namespace

// Blank text counts as no discount. A FormatError from the parser is left to the caller:
// discountBps() turns it into 0, save() into a refusal the user sees.
qint64 readOrderDiscount(const QString& typed)
{
    const QString text = typed.trimmed();
    return parsePercentHundredths(text.isEmpty() ? QStringLiteral("0") : text);
}

// Works on whole numbers so no rounding creeps in, and sets the sign last: -5 gives "0.05" and
// then "-0.05", though -5 / 100 alone would lose the minus.
QString discountText(qint64 bps)
{
    const qint64 magnitude = bps < 0 ? -bps : bps;
    // The remainder is padded to two digits, so 1205 reads "12.05" and not "12.5".
    QString text = QString::number(magnitude / 100) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    // Stripping zeros halts at the point, which protects the whole part: 1000 goes from "10.00" to
    // "10." and here to "10".
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text.isEmpty()) text = QStringLiteral("0");
    return bps < 0 ? QLatin1Char('-') + text : text;
}

// Lets the totals keep working while a discount is half typed: unreadable text counts as 0. The
// range is not checked here; save() reads the field again and does that.
qint64 OrderComposerState::discountBps() const
{
    try {
        return readOrderDiscount(m_form.discountCtrl);
    } catch (const FormatError&) {
        return 0;
    }
}

// Adds up the lines at the discount typed now. If one amount is refused with an ApiException, the
// partial sums are dropped and the result carries the refusal text alone, so a caller should look
// at the refusal before the figures.
OrderTotals OrderComposerState::totals() const
{
    const qint64 d = discountBps();
    OrderTotals sums;
    double quantity = 0;
    try {
        for (const OrderLineDraft& line : m_form.lines) {
            if (line.entryMode == "pack") sums.boxes = addPaise(sums.boxes, line.boxes);
            // A pack line counts its pieces, so 4 boxes of 12 add 48; another line adds its own
            // quantity.
            quantity += roundQty3(line.entryMode == "pack" ? double(line.boxes) * line.piecesPerBox : line.quantity);
            sums.discountPaise = addPaise(sums.discountPaise, line.discountPaise(d));
            sums.grossPaise = addPaise(sums.grossPaise, line.grossPaise());
            sums.taxPaise = addPaise(sums.taxPaise, line.taxPaise(d));
            sums.totalPaise = addPaise(sums.totalPaise, line.totalPaise(d));
        }
    } catch (const ApiException& refused) {
        OrderTotals refusedSums;
        refusedSums.refusal = refused.message();
        return refusedSums;
    }
    // Rounded once more, since adding rounded doubles can leave a binary remainder, as 0.1 + 0.2
    // does.
    sums.quantity = roundQty3(quantity);
    return sums;
}

// Builds the form part of the request. Status and discount are parameters because save() passes
// the checked values while formSnapshot() passes fixed ones.
Json OrderComposerState::saveForm(const QString& status, qint64 discount) const
{
    Json form = Json::object();
    form["leadId"] = m_form.customer ? m_form.customer->value("id", Json()) : Json();
    const QString number = m_form.numberCtrl.trimmed();
    // Before the first save an untouched automatic number is left out: with "12" suggested, "12"
    // is not sent but "15" is. From version 1 on, a number that is not blank goes along.
    if (!number.isEmpty() && (m_form.version >= 1 || !m_form.autoNumber || number != *m_form.autoNumber))
        form["number"] = us(number);
    form["orderDate"] = us(m_form.orderDate);
    form["deliveryDate"] = optionalJson(m_form.deliveryDate);
    form["dispatchDate"] = optionalJson(m_form.deliveryDate);
    form["reference"] = trimmedJson(m_form.referenceCtrl);
    // This key and the next two are left out when blank, whereas fields such as the agent and the
    // notes keep their key.
    if (m_form.salesmanId && !m_form.salesmanId->isEmpty()) form["salesmanId"] = us(*m_form.salesmanId);
    if (!m_form.salesmanCtrl.trimmed().isEmpty()) form["salesmanName"] = trimmedJson(m_form.salesmanCtrl);
    if (!m_form.orderByCtrl.trimmed().isEmpty()) form["orderBy"] = trimmedJson(m_form.orderByCtrl);
    form["agentName"] = trimmedJson(m_form.agentCtrl);
    form["transportName"] = trimmedJson(m_form.transportCtrl);
    form["paymentTerms"] = us(m_form.paymentTerms);
    bool whole = false;
    const qint64 creditDays = m_form.creditDaysCtrl.trimmed().toLongLong(&whole);
    // Only a whole number from 1 up is sent. "30" gives 30, while "0", "-5", "30 days" and a blank
    // field give null.
    form["creditDays"] = whole && creditDays >= 1 ? Json(creditDays) : Json();
    form["gstin"] = trimmedJson(m_form.gstinCtrl);
    form["address"] = trimmedJson(m_form.addressCtrl);
    form["notes"] = trimmedJson(m_form.notesCtrl);
    form["terms"] = trimmedJson(m_form.termsCtrl);
    form["discountBps"] = discount;
    form["entryMode"] = us(m_form.entryMode);
    form["rateSource"] = us(m_form.rateSource);
    form["pdfLayout"] = us(m_form.pdfLayout);
    form["overrideStockBlock"] = overrideSent();
    form["saveCustomerDefaults"] = m_form.saveCustomerDefaults;
    form["status"] = us(status);
    Json sent = Json::array();
    for (const OrderLineDraft& line : m_form.lines) sent.push_back(line.toApiJson());
    form["lines"] = sent;
    if (m_form.customFields.is_object() && !m_form.customFields.empty()) form["customFields"] = m_form.customFields;
    return form;
}

// The status and discount passed here are the same for each snapshot, so only the form itself can
// make two of them differ.
Json OrderComposerState::formSnapshot() const
{
    Json snapshot = saveForm(QString(), 0);
    // As typed: a discount or number edit counts even where the request would read it the same.
    snapshot["discount"] = us(m_form.discountCtrl.trimmed());
    snapshot["number"] = us(m_form.numberCtrl.trimmed());
    // Going from "0" to blank gives null in the request both times; the typed text keeps that edit
    // visible.
    snapshot["creditDays"] = us(m_form.creditDaysCtrl.trimmed());
    return snapshot;
}

// False until an order and its snapshot are both there, so a form that was never saved does not
// count as changed.
bool OrderComposerState::differsFromSaved() const
{
    return m_form.savedOrder && m_savedSnapshot && formSnapshot() != *m_savedSnapshot;
}

// Callers pass a guarded pointer that may have emptied during their wait, hence the null check;
// the composer's own callback runs either way.
void OrderComposerState::workspaceChanged(SalesApi* api)
{
    if (api) api->notifyWorkspaceChanged();
    if (m_setup.onWorkspaceChanged) m_setup.onWorkspaceChanged();
}

// Checks the form, sends it and takes over the answer. The checks come before the busy flag is
// raised, so a refusal only has to set the error and return false. An answer that arrives after
// the form closed still returns true, because the service has replied. The arguments are taken by
// value since they must outlive the waits.
QCoro::Task<bool> OrderComposerState::save(QString status, OrderSaveOptions options)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!m_form.customer) {
        m_error = QStringLiteral("Choose a customer.");
        emit changed();
        co_return false;
    }
    if (m_form.lines.empty()) {
        m_error = QStringLiteral("Add at least one catalogue article.");
        emit changed();
        co_return false;
    }
    qint64 d = 0;
    try {
        d = readOrderDiscount(m_form.discountCtrl);
        const bool unlimited = rights().ownerOr(Right::quotationsDiscountUnlimited, Unloaded::refused);
        // Both limits are inclusive: 1000 passes for everyone, 1500 needs the right, 10001 is
        // refused even with it. Throwing here lets range errors share the handler for unreadable
        // text.
        if (d < 0 || d > kWholeBps || (d > kUnapprovedBps && !unlimited))
            throw FormatError(unlimited ? "Discount must be between 0 and 100%."
                                        : "Owner approval is needed for a discount above 10%.");
    } catch (const FormatError& refused) {
        m_error = failureText(refused);
        emit changed();
        co_return false;
    }

    setBusy(true);
    Json body = Json::object();
    // Version 0 means the service has not stored the order yet: the body then names the id and the
    // call is a POST. Later the id moves into the path of a PUT.
    if (m_form.version == 0) body["id"] = us(m_form.id);
    // Replaced only once an answer has arrived, so a retry after a failed call sends the same id
    // again.
    body["mutationId"] = us(m_form.mutationId);
    body["expectedVersion"] = m_form.version;
    if (m_form.version > 0 && m_form.stamp) body["expectedStamp"] = us(*m_form.stamp);
    body["form"] = saveForm(status, d);
    const QString path = m_form.version == 0 ? QStringLiteral("/order-forms") : QStringLiteral("/order-forms/") + m_form.id;
    const QString method = m_form.version == 0 ? QStringLiteral("POST") : QStringLiteral("PUT");
    // Taken now: the draft goes after a save that reached the service, even once the form closed.
    const QString scope = draftScope();
    const QString draft = m_drafts.draftId();
    bool saved = false;
    try {
        // Thrown inside the block so that a closed workspace ends like a failed call, with the
        // error shown and the busy flag lowered.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(path, method, body);
        OrderDraftStore::clearOwn(scope, draft);
        if (!self || gone()) co_return true;
        m_form.savedOrder = answer;
        if (presentAt(answer, "id")) m_form.id = textAt(answer, "id");
        // An answer without a version counts as one step on: 0 becomes 1, and the next save is an
        // update.
        m_form.version = wholeAt(answer, "version").value_or(m_form.version + 1);
        // A missing stamp clears the old one, which would otherwise travel with the new version.
        m_form.stamp = presentAt(answer, "stamp") ? std::optional<QString>(textAt(answer, "stamp")) : std::nullopt;
        m_form.mutationId = requestId();
        m_form.autoNumber.reset();
        if (presentAt(answer, "number")) m_form.numberCtrl = textAt(answer, "number");
        // Taken after the number from the answer is in the field; any earlier and that number
        // would count as a user's edit.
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
        // The callback may have closed the composer, so the members below need the test again.
        if (!self || gone()) co_return true;
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return false;
        m_error = failureText(failure);
    }
    m_busy = false;
    emit changed();
    co_return saved;
}

// Only "reject" asks for a reason; another word goes straight to the service. Leaving the prompt
// returns before the busy flag is raised, so there is nothing to undo.
QCoro::Task<void> OrderComposerState::decision(QString word)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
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
        // Counts the trimmed text, so spaces do not help to reach the three characters.
        if (!reason || reason->trimmed().size() < kShortestReason) co_return;
    }
    setBusy(true);
    Json body = Json::object();
    body["decision"] = us(word);
    if (rejecting) body["reason"] = us(reason->trimmed());
    // Only a tick the screen offers, and shows ticked, overrides the block.
    body["overrideStockBlock"] = overrideSent();
    body["expectedVersion"] = m_form.version;
    const QString scope = draftScope();
    const QString draft = m_drafts.draftId();
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer =
            co_await api->call(QStringLiteral("/order-forms/") + m_form.id + QStringLiteral("/decision"),
                               QStringLiteral("POST"), body);
        OrderDraftStore::clearOwn(scope, draft);
        if (!self || gone()) co_return;
        // The whole answer refills the form here, where save() takes over single fields.
        hydrateFromOrder(answer);
        workspaceChanged(api);
        if (m_setup.onSaved) m_setup.onSaved();
        if (!self || gone()) co_return;
        announce(rejecting ? QStringLiteral("Order rejected.") : QStringLiteral("Order accepted!"));
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_error = failureText(failure);
    }
    m_busy = false;
    emit changed();
}

// Exports the order as last saved, so unsaved edits are not in the PDF. Failures are announced and
// leave the form's error alone.
QCoro::Task<void> OrderComposerState::exportSlip(QString layout)
{
    if (!m_form.savedOrder || !m_slipExport) co_return;
    const QPointer<OrderComposerState> self(this);
    try {
        const QString path = co_await m_slipExport(*m_form.savedOrder, m_setup.workspaceName, layout);
        if (!self || gone()) co_return;
        announce(QStringLiteral("PDF exported: ") + path);
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        announce(failureText(failure));
    }
}

QCoro::Task<void> OrderComposerState::shareSavedOrder()
{
    // The busy test also keeps a second share from starting while save() is waiting on its own.
    if (!m_form.savedOrder || !m_orderShare || m_busy) co_return;
    const QPointer<OrderComposerState> self(this);
    try {
        co_await m_orderShare(m_screen, *m_form.savedOrder, m_setup.workspaceName);
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        announce(failureText(failure));
    }
}

QCoro::Task<void> OrderComposerState::convertToQuotation()
{
    if (!m_form.savedOrder) co_return;
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    m_busy = true;
    emit changed();
    Json body = Json::object();
    // A new id for each call, so pressing again after a failure is a new request, unlike the kept
    // id in save().
    body["requestId"] = us(requestId());
    try {
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(QStringLiteral("/order-forms/") + m_form.id + QStringLiteral("/to-quotation"),
                                               QStringLiteral("POST"), body);
        if (!self || gone()) co_return;
        workspaceChanged(api);
        const Json* quote = presentAt(answer, "quote");
        announce(QStringLiteral("Created Quotation ") + (quote ? textAt(*quote, "number") : QString()) + QStringLiteral("."));
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        announce(failureText(failure));
    }
    m_busy = false;
    emit changed();
}
