/*
 * Keeps a local copy of a new order that has not been saved yet, and brings it back later. Edits
 * ask for a save through scheduleDraftSave, and writeDraftNow stores draftMap under a scope made
 * from m_setup.me. checkLocalDraft offers a stored draft, which the user then resumes or discards;
 * while it is on offer, saves are held back so that they cannot overwrite it. The keys written by
 * draftMap and those read on resuming must stay in step.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "orders/composer/order_draft_store.h"
#include "orders/record_values.h"

#include <QDateTime>
#include <QTimer>

namespace {

// Local time without zone, milliseconds always and microseconds only when there are some.
QString draftStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Gives empty text without a customer, so the key is present in every draft.
Json customerText(const std::optional<Json>& customer, const char* key)
{
    return customer ? us(textAt(*customer, key)) : std::string();
}

// Tells "not stored" apart from false, so that resuming an older or partial draft can leave the
// form's own setting alone.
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
    return m_drafts.due();
}

void OrderComposerState::scheduleDraftSave()
{
    // Only a new order has a local draft; once the order exists on the service, edits to it are
    // not stored here.
    if (m_disposed || m_setup.existing || m_form.savedOrder) return;
    m_drafts.schedule();
}

void OrderComposerState::writeDraftNow()
{
    if (m_disposed || m_setup.existing || m_form.savedOrder) return;
    // One line or a customer is enough for a draft; typed notes alone are not.
    if (m_form.lines.empty() && !m_form.customer) return;
    // A draft found at start stays as it was until the user resumes or discards it.
    if (m_drafts.pendingDraft()) {
        // Remembers that a save was wanted. Resuming and discarding both collect this through
        // takeHeldBack and then schedule the save.
        m_drafts.holdBack();
        return;
    }
    OrderDraftStore::save(draftScope(), draftMap());
}

Json OrderComposerState::draftMap() const
{
    Json d = Json::object();
    d["savedAt"] = us(draftStamp());
    d["leadId"] = m_form.customer ? m_form.customer->value("id", Json()) : Json();
    for (const char* key : {"company", "contact", "phone", "city"}) d[key] = customerText(m_form.customer, key);
    d["number"] = us(m_form.numberCtrl);
    const QString number = m_form.numberCtrl.trimmed();
    // Marks a number the user typed. With an automatic number of 12, the text 12 gives false and
    // 15 gives true; without an automatic number, any text that is not blank gives true. Resuming
    // restores the number only when this is true, so an old automatic number is not taken up
    // again.
    d["customNumber"] = !number.isEmpty() && (!m_form.autoNumber || number != *m_form.autoNumber);
    d["orderDate"] = us(m_form.orderDate);
    d["deliveryDate"] = m_form.deliveryDate ? Json(us(*m_form.deliveryDate)) : Json();
    d["reference"] = us(m_form.referenceCtrl);
    d["salesmanName"] = us(m_form.salesmanCtrl);
    d["orderBy"] = us(m_form.orderByCtrl);
    d["agentName"] = us(m_form.agentCtrl);
    d["transportName"] = us(m_form.transportCtrl);
    d["paymentTerms"] = us(m_form.paymentTerms);
    d["creditDays"] = us(m_form.creditDaysCtrl);
    d["gstin"] = us(m_form.gstinCtrl);
    d["address"] = us(m_form.addressCtrl);
    d["discount"] = us(m_form.discountCtrl);
    d["notes"] = us(m_form.notesCtrl);
    d["terms"] = us(m_form.termsCtrl);
    d["entryMode"] = us(m_form.entryMode);
    d["rateSource"] = us(m_form.rateSource);
    d["pdfLayout"] = us(m_form.pdfLayout);
    Json saved = Json::array();
    for (const OrderLineDraft& line : m_form.lines) saved.push_back(line.toLocalDraftJson());
    d["lines"] = saved;
    // What the form needs beyond the table above, so a resumed form saves as the lost one would.
    d["salesmanId"] = m_form.salesmanId ? Json(us(*m_form.salesmanId)) : Json();
    // Always written as an object, because draftLines rejects a draft whose custom fields are
    // anything else.
    d["customFields"] = m_form.customFields.is_object() ? m_form.customFields : Json::object();
    d["overrideStockBlock"] = m_form.overrideStockBlock;
    d["saveCustomerDefaults"] = m_form.saveCustomerDefaults;
    d["draftId"] = us(m_drafts.draftId());
    return d;
}

QCoro::Task<void> OrderComposerState::checkLocalDraft()
{
    const QPointer<OrderComposerState> self(this);
    const std::optional<Json> found = co_await OrderDraftStore::load(draftScope());
    if (!self || gone() || !found) co_return;
    std::vector<OrderLineDraft> read;
    try {
        // Reading happens before the offer, so an unreadable draft is never shown, and resuming
        // gets lines that are already parsed.
        read = draftLines(*found);
    } catch (const std::exception&) {
        // A draft that cannot be read whole counts as none.
        co_return;
    }
    // With neither lines nor a company name there is nothing worth offering.
    if (read.empty() && textAt(*found, "company").isEmpty()) co_return;
    m_drafts.offer(*found, std::move(read));
    emit changed();
}

// Puts the offered draft into the form. Values missing from it are treated field by field: some
// keep what the form has, others fall back to a default.
void OrderComposerState::resumeLocalDraft()
{
    if (!m_drafts.pendingDraft()) return;
    // A copy, so the values below do not depend on what takePendingLines leaves of the offer.
    const Json d = *m_drafts.pendingDraft();
    std::vector<OrderLineDraft> restored = m_drafts.takePendingLines();

    if (presentAt(d, "leadId")) {
        Json made = Json::object();
        // Indexing a const Json needs the key to exist, which the check around this block ensures.
        made["id"] = d["leadId"];
        for (const char* key : {"company", "contact", "phone", "city"}) made[key] = us(textAt(d, key));
        m_form.customer = made;
        // The context belongs to the previous customer; it is fetched again for the restored one
        // near the end.
        m_form.customerContext.reset();
    }
    if (flagAt(d, "customNumber").value_or(false) && !textAt(d, "number").isEmpty()) m_form.numberCtrl = textAt(d, "number");
    m_form.orderDate = presentAt(d, "orderDate") ? textAt(d, "orderDate") : m_form.orderDate;
    // Unlike the order date above, a missing delivery date clears the form's own, since a draft
    // stores null when none was set.
    m_form.deliveryDate = presentAt(d, "deliveryDate") ? std::optional<QString>(textAt(d, "deliveryDate")) : std::nullopt;
    readFormFields(d);
    m_form.discountCtrl = presentAt(d, "discount") ? textAt(d, "discount") : QStringLiteral("0");
    if (presentAt(d, "salesmanId")) m_form.salesmanId = textAt(d, "salesmanId");
    if (const Json* fields = presentAt(d, "customFields")) m_form.customFields = *fields;
    if (const auto flag = flagAt(d, "overrideStockBlock")) m_form.overrideStockBlock = *flag;
    if (const auto flag = flagAt(d, "saveCustomerDefaults")) m_form.saveCustomerDefaults = *flag;
    resetLineControllers();
    // The cap is applied before the lines reach the form, so the form never holds more than the
    // limit even for a moment.
    capLines(restored);
    m_form.lines = std::move(restored);
    // From now on this composer answers for the draft it took up.
    m_drafts.setDraftId(textAt(d, "draftId"));
    emit changed();

    if (m_form.customer && presentAt(*m_form.customer, "id")) fetchCustomerContext(textAt(*m_form.customer, "id"));
    announce(QStringLiteral("Local draft restored."));
    if (m_drafts.takeHeldBack()) scheduleDraftSave();
}

QCoro::Task<void> OrderComposerState::discardLocalDraft()
{
    const QPointer<OrderComposerState> self(this);
    // The offer goes first, because writeDraftNow holds back for as long as one is pending.
    m_drafts.dropOffer();
    emit changed();
    co_await OrderDraftStore::clear(draftScope());
    if (!self || gone()) co_return;
    // What was typed while the draft was on offer is written now.
    if (m_drafts.takeHeldBack()) scheduleDraftSave();
}

// Empties the form for the next order under new ids. The salesman, terms, entry mode, rate source
// and PDF layout are not reset here.
void OrderComposerState::startFreshOrder()
{
    // A save still due would otherwise run against the emptied form.
    m_drafts.stop();
    resetLineControllers();
    m_form.id = requestId();
    m_form.mutationId = requestId();
    m_drafts.setDraftId(requestId());
    m_form.version = 0;
    m_form.stamp.reset();
    // Also turns local drafts back on, since scheduleDraftSave does nothing while a saved order is
    // set.
    m_form.savedOrder.reset();
    m_form.customer.reset();
    m_form.customerContext.reset();
    m_form.autoNumber.reset();
    m_error.reset();
    m_savedSnapshot.reset();
    m_form.lines.clear();
    for (const Text field : {Text::Number, Text::Reference, Text::OrderBy, Text::Agent, Text::Transport,
                             Text::CreditDays, Text::Gstin, Text::Address, Text::Notes})
        m_form.text(field).clear();
    m_form.discountCtrl = QStringLiteral("0");
    m_form.paymentTerms.clear();
    m_form.orderDate = dateOnly(QDate::currentDate());
    m_form.deliveryDate.reset();
    m_form.overrideStockBlock = false;
    m_form.customFields = Json::object();
    emit changed();
    bootstrapMeta();
}
