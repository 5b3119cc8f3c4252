/*
 * Turns the composer's form into a local JSON draft and back, so an unfinished order can be taken
 * up again. scheduleDraftSave starts a timer, and writeDraftNow stores what draftMap collects.
 * checkLocalDraft offers a stored draft through pendingDraft, and while it is on offer nothing is
 * written over it. resumeLocalDraft or discardLocalDraft ends the offer and then schedules any
 * write that was held back. Drafts are kept for new orders only, not for existing or already saved
 * ones.
 */
#include "orders/order_composer_state.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "orders/order_draft_store.h"
#include "orders/record_values.h"

#include <QDateTime>
#include <QTimer>

namespace {

// Local time without zone, milliseconds always and microseconds only when there are some.
QString draftStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json customerText(const std::optional<Json>& customer, const char* key)
{
    return customer ? us(textAt(*customer, key)) : std::string();
}

// Tells a stored false from no usable value. The text "true" is not a boolean and gives none, so a
// resume keeps the form's own setting.
std::optional<bool> flagAt(const Json& map, const char* key)
{
    const Json* value = presentAt(map, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// Every line and every value a resume takes, read before anything is applied. Throws FormatError
// for a draft that cannot be read whole.
std::vector<OrderLineDraft> draftLines(const Json& draft)
{
    std::vector<OrderLineDraft> read;
    for (const Json& saved : records(draft, "lines")) read.push_back(OrderLineDraft::fromSavedJson(saved));
    if (const Json* fields = presentAt(draft, "customFields"); fields && !fields->is_object())
        throw FormatError("The draft's custom fields are not a record.");
    return read;
}

} // namespace

QString OrderComposerState::draftScope() const
{
    return OrderDraftStore::scopeFor(m_setup.me);
}

bool OrderComposerState::draftSavePending() const
{
    return m_draftTimer->isActive();
}

void OrderComposerState::scheduleDraftSave()
{
    if (disposed || m_setup.existing || savedOrder) return;
    // Starting a running timer restarts it, so each further edit pushes the write back.
    m_draftTimer->start();
}

void OrderComposerState::writeDraftNow()
{
    // Checked again here because the order may have been saved or the composer disposed since the
    // write was scheduled.
    if (disposed || m_setup.existing || savedOrder) return;
    if (lines.empty() && !customer) return;
    // A draft found at start stays as it was until the user resumes or discards it.
    if (pendingDraft) {
        // Remembers that there was something to write, so resuming or discarding can schedule it.
        m_draftHeldBack = true;
        return;
    }
    OrderDraftStore::save(draftScope(), draftMap());
}

// Fields are stored as typed, untrimmed, so a resumed form shows the same text. Missing values
// become null, which the resume treats differently field by field.
Json OrderComposerState::draftMap() const
{
    Json d = Json::object();
    d["savedAt"] = us(draftStamp());
    d["leadId"] = customer ? customer->value("id", Json()) : Json();
    for (const char* key : {"company", "contact", "phone", "city"}) d[key] = customerText(customer, key);
    d["number"] = us(numberCtrl);
    const QString number = numberCtrl.trimmed();
    // With "A-12" proposed, "A-12" or an empty field gives false and "A-99" gives true. The resume
    // restores only a custom number, so an old proposal does not come back as if the user had
    // typed it.
    d["customNumber"] = !number.isEmpty() && (!autoNumber || number != *autoNumber);
    d["orderDate"] = us(orderDate);
    d["deliveryDate"] = deliveryDate ? Json(us(*deliveryDate)) : Json();
    d["reference"] = us(referenceCtrl);
    d["salesmanName"] = us(salesmanCtrl);
    d["orderBy"] = us(orderByCtrl);
    d["agentName"] = us(agentCtrl);
    d["transportName"] = us(transportCtrl);
    d["paymentTerms"] = us(paymentTerms);
    d["creditDays"] = us(creditDaysCtrl);
    d["gstin"] = us(gstinCtrl);
    d["address"] = us(addressCtrl);
    d["discount"] = us(discountCtrl);
    d["notes"] = us(notesCtrl);
    d["terms"] = us(termsCtrl);
    d["entryMode"] = us(entryMode);
    d["rateSource"] = us(rateSource);
    d["pdfLayout"] = us(pdfLayout);
    Json saved = Json::array();
    for (const OrderLineDraft& line : lines) saved.push_back(line.toLocalDraftJson());
    d["lines"] = saved;
    // What the form needs beyond the table above, so a resumed form saves as the lost one would.
    d["salesmanId"] = salesmanId ? Json(us(*salesmanId)) : Json();
    // Anything but an object is replaced by an empty one, because draftLines refuses a draft whose
    // custom fields are not a record.
    d["customFields"] = customFields.is_object() ? customFields : Json::object();
    d["overrideStockBlock"] = overrideStockBlock;
    d["saveCustomerDefaults"] = saveCustomerDefaults;
    // save and decision pass this id to OrderDraftStore::clearOwn after the service has answered.
    d["draftId"] = us(m_draftId);
    return d;
}

QCoro::Task<void> OrderComposerState::checkLocalDraft()
{
    const QPointer<OrderComposerState> self(this);
    const std::optional<Json> found = co_await OrderDraftStore::load(draftScope());
    if (!self || gone() || !found) co_return;
    std::vector<OrderLineDraft> read;
    try {
        // Everything that can be refused is read before the offer is made. The parsed lines wait
        // in m_pendingLines, so the resume need not parse them again.
        read = draftLines(*found);
    } catch (const std::exception&) {
        // A draft that cannot be read whole counts as none.
        co_return;
    }
    // A draft with neither lines nor a company name is not worth offering.
    if (read.empty() && textAt(*found, "company").isEmpty()) co_return;
    pendingDraft = found;
    m_pendingLines = std::move(read);
    emit changed();
}

void OrderComposerState::resumeLocalDraft()
{
    if (!pendingDraft) return;
    // Copied, since pendingDraft is emptied before the values are applied. It has to be empty by
    // the end, or the write scheduled there would be held back again.
    const Json d = *pendingDraft;
    std::vector<OrderLineDraft> restored = std::move(m_pendingLines);
    m_pendingLines.clear();
    pendingDraft.reset();

    // A draft without a customer id leaves the customer already on the form. Otherwise the context
    // of the former customer is dropped, and fetched anew once the whole form is restored.
    if (presentAt(d, "leadId")) {
        Json made = Json::object();
        made["id"] = d["leadId"];
        for (const char* key : {"company", "contact", "phone", "city"}) made[key] = us(textAt(d, key));
        customer = made;
        customerContext.reset();
    }
    if (flagAt(d, "customNumber").value_or(false) && !textAt(d, "number").isEmpty()) numberCtrl = textAt(d, "number");
    // A missing order date keeps the present one, but a missing delivery date clears the field, as
    // null stands for "none chosen" there.
    orderDate = presentAt(d, "orderDate") ? textAt(d, "orderDate") : orderDate;
    deliveryDate = presentAt(d, "deliveryDate") ? std::optional<QString>(textAt(d, "deliveryDate")) : std::nullopt;
    readFormFields(d);
    discountCtrl = presentAt(d, "discount") ? textAt(d, "discount") : QStringLiteral("0");
    if (presentAt(d, "salesmanId")) salesmanId = textAt(d, "salesmanId");
    // Taken over without a type check, as draftLines has already refused anything but an object.
    if (const Json* fields = presentAt(d, "customFields")) customFields = *fields;
    if (const auto flag = flagAt(d, "overrideStockBlock")) overrideStockBlock = *flag;
    if (const auto flag = flagAt(d, "saveCustomerDefaults")) saveCustomerDefaults = *flag;
    resetLineControllers();
    capLines(restored);
    lines = std::move(restored);
    // From now on this composer answers for the draft it took up.
    m_draftId = textAt(d, "draftId");
    emit changed();

    if (customer && presentAt(*customer, "id")) fetchCustomerContext(textAt(*customer, "id"));
    announce(QStringLiteral("Local draft restored."));
    // Edits made while the draft was on offer were not stored; the restored form is now written in
    // their place.
    if (m_draftHeldBack) {
        m_draftHeldBack = false;
        scheduleDraftSave();
    }
}

QCoro::Task<void> OrderComposerState::discardLocalDraft()
{
    const QPointer<OrderComposerState> self(this);
    // Withdrawn before the wait, so the offer disappears at once and not when the store has
    // finished.
    pendingDraft.reset();
    m_pendingLines.clear();
    emit changed();
    co_await OrderDraftStore::clear(draftScope());
    if (!self || gone()) co_return;
    // What was typed while the draft was on offer is written now.
    if (m_draftHeldBack) {
        // Scheduled after the clear has finished; started earlier, the new draft could be wiped by
        // that same clear.
        m_draftHeldBack = false;
        scheduleDraftSave();
    }
}

void OrderComposerState::startFreshOrder()
{
    // A write still pending for the former order must not run against the emptied form.
    m_draftTimer->stop();
    resetLineControllers();
    // New ids together with version 0 make the next save create a separate order instead of
    // updating the last one. Resetting savedOrder below also lets drafts be written again, since
    // scheduleDraftSave refuses while it is set.
    id = requestId();
    mutationId = requestId();
    m_draftId = requestId();
    version = 0;
    stamp.reset();
    savedOrder.reset();
    customer.reset();
    customerContext.reset();
    autoNumber.reset();
    error.reset();
    m_savedSnapshot.reset();
    lines.clear();
    // Terms, salesman and entry mode are not in this list, so the loop leaves them as they were.
    for (QString* field : {&numberCtrl, &referenceCtrl, &orderByCtrl, &agentCtrl, &transportCtrl, &creditDaysCtrl,
                           &gstinCtrl, &addressCtrl, &notesCtrl})
        field->clear();
    discountCtrl = QStringLiteral("0");
    paymentTerms.clear();
    orderDate = dateOnly(QDate::currentDate());
    deliveryDate.reset();
    overrideStockBlock = false;
    customFields = Json::object();
    emit changed();
    bootstrapMeta();
}
