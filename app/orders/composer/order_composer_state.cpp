/*
 * Fills one order form from the service and carries the user's edits into it. start() either
 * applies an initial customer and checks for a local draft, or hydrates the form from an existing
 * order; the lists, article figures and customer context then arrive through requests that nobody
 * awaits. Each request here checks after its await that the object still exists and is not
 * disposed before it touches the form. Edits of the form fields pass through editable(), change
 * m_form and end in afterEdit(), which schedules the draft save, redraws, or does neither.
 * dispose() closes this cycle and must flush the draft before it marks the state as gone.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_toast.h"
#include "api/order_quantity.h"
#include "orders/record_values.h"
#include "photos_barcodes/item_photos.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace {

constexpr int kSearchPauseMs = 220;
constexpr int kScanPauseMs = 240;

QString today()
{
    return dateOnly(QDate::currentDate());
}

// A missing key or a value that is no array gives an empty list, and entries that are not strings
// are skipped: ["A", 5, "B"] gives "A" and "B".
QStringList textList(const Json& answer, const char* key)
{
    QStringList texts;
    const Json* list = presentAt(answer, key);
    if (!list || !list->is_array()) return texts;
    for (const Json& entry : *list)
        if (entry.is_string()) texts << qs(entry.get<std::string>());
    return texts;
}

} // namespace

LineEditorCtrls LineEditorCtrls::from(const OrderLineDraft& line)
{
    LineEditorCtrls ctrls;
    ctrls.syncFrom(line);
    return ctrls;
}

// Brings the editing texts in line with the line's values. The quantity shown is the effective
// one, not a stored text, so it must be synced again after boxes or pieces per box change.
void LineEditorCtrls::syncFrom(const OrderLineDraft& line)
{
    const auto put = [](QString& field, const QString& text) {
        if (field != text) field = text;
    };
    put(sizeCtrl, line.size);
    put(colorCtrl, line.color);
    put(boxesCtrl, QString::number(line.boxes));
    put(piecesPerBoxCtrl, formatQty(line.piecesPerBox));
    put(quantityCtrl, formatQty(line.effectiveQuantity()));
    // A hidden rate's placeholder is no rate: the field stays empty for one to be typed.
    put(rateCtrl, line.rateHidden ? QString() : hundredthsText(line.ratePaise));
    put(noteCtrl, line.lineNote);
}

// The timers are children of this object, so Qt deletes them with it. Both are single shot: one
// start gives at most one lookup, and starting a running timer again begins its pause anew.
OrderComposerState::OrderComposerState(OrderComposerSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_drafts([this] { writeDraftNow(); }),
      m_searchTimer(new QTimer(this)), m_scanTimer(new QTimer(this))
{
    m_form.orderDate = today();
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    // The text is read when the timer fires, not when it was started, so the search uses what the
    // field holds by then.
    connect(m_searchTimer, &QTimer::timeout, this, [this] { searchByItemName(m_search.searchCtrl); });
    m_scanTimer->setSingleShot(true);
    m_scanTimer->setInterval(kScanPauseMs);
    connect(m_scanTimer, &QTimer::timeout, this, [this] { lookupAndAddBarcode(m_scanTimerText); });
    // The clock starts at its first call, which therefore answers about 0; only differences
    // between two readings mean something. The shared pointer lets the unchanging lambda start the
    // timer and makes copies of the function count from the same start.
    m_scanClock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed();
    };
    // m_screen is read when the prompt is asked, so a screen set after construction is still the
    // one used.
    m_reasonPrompt = [this](SafeTextPrompt prompt) { return showSafeTextPromptDialog(m_screen, std::move(prompt)); };
    m_drafts.setDraftId(requestId());
}

// The draft flush calls back into writeDraftNow(), which needs the members, so it has to run in
// this body, before any of them is destroyed.
OrderComposerState::~OrderComposerState()
{
    dispose();
}

void OrderComposerState::announce(const QString& text)
{
    emit notice(text);
    if (m_screen) toast(m_screen, text);
}

// Switching on clears the last failure, while switching off keeps m_error, so a failure stored
// during the work stays visible afterwards.
void OrderComposerState::setBusy(bool on)
{
    m_busy = on;
    if (on) m_error.reset();
    emit changed();
}

// The new ids are set first because hydrating may replace the form's id with the order's own. A
// new form waits for the draft check before it asks for its lists; an existing order never looks
// for a local draft here.
QCoro::Task<void> OrderComposerState::start()
{
    const QPointer<OrderComposerState> self(this);
    m_form.id = requestId();
    m_form.mutationId = requestId();
    if (m_setup.me) {
        if (presentAt(*m_setup.me, "id")) m_form.salesmanId = textAt(*m_setup.me, "id");
        m_form.salesmanCtrl = textAt(*m_setup.me, "name");
    }
    if (!m_setup.existing) {
        if (m_setup.initialCustomer) applyCustomer(*m_setup.initialCustomer);
        co_await checkLocalDraft();
        if (!self || gone()) co_return;
    } else {
        try {
            // No redraw is asked for here, since start() emits changed() itself once the rest is
            // under way.
            hydrateFromOrder(*m_setup.existing, false);
        } catch (const std::exception& failure) {
            m_error = failureText(failure);
        }
    }
    // Not awaited: it runs up to its request, and start() goes on while the answer is pending.
    bootstrapMeta();
    if (m_setup.existing) {
        const Json* saved = presentAt(*m_setup.existing, "lines");
        // A record without a "lines" array counts as partial, so the whole order is fetched by its
        // id. This branch returns before the articles of the setup are seeded.
        if (!saved || !saved->is_array()) {
            loadExistingFull(textAt(*m_setup.existing, "id"));
            emit changed();
            co_return;
        }
    }
    emit changed();
    if (!m_setup.articleIds.isEmpty()) seedArticles(m_setup.articleIds);
}

// Fetches the next order number, the workspace defaults and the lists to choose from. Existing or
// already saved orders take only the lists.
QCoro::Task<void> OrderComposerState::bootstrapMeta()
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    Json answer;
    std::vector<Json> staffRecords;
    try {
        answer = co_await api->call(QStringLiteral("/order-forms/next-number"));
        // Read inside the try block, so a staff list that cannot be read ends the work before
        // anything in the form has changed.
        staffRecords = records(answer, "staff");
    } catch (const std::exception&) {
        // The form keeps its values; the lists stay empty.
        co_return;
    }
    // The pointer must be tested first, because gone() reads a member of the object that may have
    // been deleted during the await.
    if (!self || gone()) co_return;
    const Json* settingsValue = presentAt(answer, "settings");
    const Json settings = settingsValue && settingsValue->is_object() ? *settingsValue : Json::object();
    const QString nextNumber = textAt(answer, "nextNumber").trimmed();
    // Checked after the answer, so a form that gained a saved order in the meantime keeps its
    // number. The defaults below stand under the same condition and are applied only when a number
    // came.
    if (!m_setup.existing && !m_form.savedOrder && !nextNumber.isEmpty()) {
        const QString typed = m_form.numberCtrl.trimmed();
        // A number the user typed is kept. With "12" filled in automatically and still in the
        // field, a new answer "13" replaces it; had the user typed "A7", that would stay.
        if (typed.isEmpty() || (m_form.autoNumber && typed == *m_form.autoNumber)) {
            m_form.numberCtrl = nextNumber;
            m_form.autoNumber = nextNumber;
        }
        // Only the two known modes are taken; another text leaves the form's mode as it is.
        if (const QString mode = textAt(settings, "defaultEntryMode"); mode == "pack" || mode == "unit")
            m_form.entryMode = mode;
        if (const QString source = textAt(settings, "defaultRateSource"); !source.isEmpty()) m_form.rateSource = source;
        if (const QString layout = textAt(settings, "defaultPdfLayout"); !layout.isEmpty()) m_form.pdfLayout = layout;
        // Unlike the defaults above, the terms only fill a blank field and never replace text that
        // is already there.
        if (const QString terms = textAt(settings, "defaultTerms"); m_form.termsCtrl.trimmed().isEmpty() && !terms.isEmpty())
            m_form.termsCtrl = terms;
    }
    m_form.staff = std::move(staffRecords);
    m_form.transports = textList(answer, "transports");
    m_form.agents = textList(answer, "agents");
    emit changed();
}

// Replaces the form's contents with a saved order. Whatever can throw while lines, discount and
// version are read does so before the first assignment to the form; new reads that can fail belong
// in that first half.
void OrderComposerState::hydrateFromOrder(const Json& o, bool notify)
{
    // Read everything first, so a record that cannot be read leaves the form as it was.
    std::vector<OrderLineDraft> hydrated;
    QStringList productIds;
    for (const Json& saved : records(o, "lines")) {
        const QString productId = textAt(saved, "productId");
        // An article already in the cache gives the line its record at once; otherwise the line
        // starts from a null record and refreshArticleMeta() brings the figures later.
        const auto cached = m_form.articleCache.find(productId);
        hydrated.push_back(
            OrderLineDraft::fromSavedJson(saved, cached == m_form.articleCache.end() ? Json() : cached->second));
        // Several lines may share one article, and each article is asked for once: lines of 7, 7
        // and 9 ask for 7 and 9.
        if (!productIds.contains(productId)) productIds << productId;
    }
    const qint64 discount = wholeAt(o, "discountBps").value_or(0);
    const std::optional<qint64> savedVersion = wholeAt(o, "version");

    // The editing controls are kept by line id and belong to the lines being replaced, so they go
    // before the new lines come in.
    resetLineControllers();
    m_form.savedOrder = o;
    if (presentAt(o, "id")) m_form.id = textAt(o, "id");
    m_form.version = savedVersion.value_or(0);
    m_form.stamp = optionalTextAt(o, "stamp");
    m_form.numberCtrl = textAt(o, "number");
    m_form.orderDate = presentAt(o, "orderDate") ? textAt(o, "orderDate") : today();
    m_form.deliveryDate = optionalTextAt(o, "deliveryDate");
    m_form.salesmanId = optionalTextAt(o, "salesmanId");
    readFormFields(o);
    m_form.discountCtrl = discountText(discount);
    const Json* fields = presentAt(o, "customFields");
    m_form.customFields = fields && fields->is_object() ? *fields : Json::object();
    if (presentAt(o, "leadId")) {
        // The customer is rebuilt from the order's own copy of the details. applyCustomer() is not
        // used, because it would put the customer's agent, transport and payment terms over those
        // the order was saved with.
        Json made = Json::object();
        made["id"] = o["leadId"];
        for (const char* key : {"company", "contact", "phone", "city", "gstin"}) made[key] = us(textAt(o, key));
        m_form.customer = made;
        // Must follow the assignment of m_form.customer, since the answer is accepted only when
        // its id matches the customer on the form.
        fetchCustomerContext(textAt(o, "leadId"));
    }
    m_form.lines = std::move(hydrated);
    // Taken before capLines() can drop lines, so it describes the order as read and not as
    // shortened.
    m_savedSnapshot = formSnapshot();
    capLines(m_form.lines);
    if (!productIds.isEmpty()) refreshArticleMeta(productIds);
    if (notify && !gone()) emit changed();
}

// The id is taken by value because the coroutine outlives the caller's expression; a reference
// could dangle after the first suspension. The same holds for the other requests here.
QCoro::Task<void> OrderComposerState::loadExistingFull(QString orderId)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    setBusy(true);
    try {
        // Thrown so that a missing service ends in the same handler as a failed request, with its
        // text in m_error.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(QStringLiteral("/order-forms/") + orderId);
        if (!self || gone()) co_return;
        hydrateFromOrder(answer);
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_error = failureText(failure);
    }
    // Reached after success and failure alike. The redraw that hydrateFromOrder() sets off still
    // shows the busy state, so a second one is needed.
    m_busy = false;
    emit changed();
}

// Gathers the current figures of the articles and then writes them to the cache and the lines in a
// second step, so a failure halfway through the answer leaves no mixture of old and new.
QCoro::Task<void> OrderComposerState::refreshArticleMeta(QStringList articleIds)
{
    if (articleIds.isEmpty()) co_return;
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    struct Fresh
    {
        QString id;
        Json record;
        std::optional<QString> policy;
        std::optional<double> tally, reserved, net;
        std::vector<Json> photos;
    };
    std::vector<Fresh> fresh;
    try {
        Json body = Json::object();
        Json ids = Json::array();
        for (const QString& articleId : articleIds) ids.push_back(us(articleId));
        body["ids"] = ids;
        const Json answer = co_await api->call(QStringLiteral("/order-forms/articles"), QStringLiteral("POST"), body);
        for (const Json& item : records(answer, "items"))
            fresh.push_back({textAt(item, "id"), item, optionalTextAt(item, "availabilityPolicy"), realAt(item, "tallyBalance"),
                             realAt(item, "reservedQty"), realAt(item, "netAvailableQty"), itemPhotosList(item)});
    } catch (const std::exception&) {
        // The lines keep the figures they have.
        co_return;
    }
    if (!self || gone()) co_return;
    for (const Fresh& article : fresh) {
        m_form.articleCache[article.id] = article.record;
        // The lines are searched after the await, so those added or removed meanwhile are treated
        // correctly, and all lines of one article are updated together.
        for (OrderLineDraft& line : m_form.lines) {
            if (line.productId != article.id) continue;
            // The policy survives an answer that lacks it, but the three stock figures are
            // replaced even by nothing: a missing "netAvailableQty" clears the figure the line
            // had.
            if (article.policy) line.availabilityPolicy = *article.policy;
            line.tallyStock = article.tally;
            line.reservedQty = article.reserved;
            line.netAvailableQty = article.net;
            line.photos = article.photos;
        }
    }
    emit changed();
}

// Puts a customer on the form with the defaults the record carries. It emits nothing itself, so
// the caller has to redraw.
void OrderComposerState::applyCustomer(const Json& c)
{
    // Read before the assignment below, because afterwards the previous id is gone.
    const QString before = m_form.customer ? textAt(*m_form.customer, "id") : QString();
    m_form.customer = c;
    // Another customer's history must not stand for this one's while it loads.
    if (textAt(c, "id") != before || !presentAt(c, "id")) m_form.customerContext.reset();
    // A value from the customer overrides what the field holds, while an empty one leaves it: with
    // "gstin" blank, the number already on the form stays.
    const auto replace = [&c](const char* key, QString& field) {
        if (const QString value = textAt(c, key); !value.isEmpty()) field = value;
    };
    replace("agentName", m_form.agentCtrl);
    replace("preferredTransport", m_form.transportCtrl);
    replace("paymentTerms", m_form.paymentTerms);
    replace("gstin", m_form.gstinCtrl);
    replace("deliveryAddress", m_form.addressCtrl);
    if (presentAt(c, "creditDays")) m_form.creditDaysCtrl = textAt(c, "creditDays");
    // The contact only fills an empty field, so a name already given for the order is kept.
    if (const QString contact = textAt(c, "contact"); !contact.isEmpty() && m_form.orderByCtrl.isEmpty())
        m_form.orderByCtrl = contact;
    if (presentAt(c, "id")) fetchCustomerContext(textAt(c, "id"));
}

QCoro::Task<void> OrderComposerState::fetchCustomerContext(QString customerId)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    // Remembers the latest request, because answers may arrive in another order than they were
    // asked.
    m_contextFor = customerId;
    Json answer;
    try {
        answer = co_await api->call(QStringLiteral("/order-forms/customer-context/") + customerId);
    } catch (const std::exception&) {
        // A failed request leaves the context as it is and sets no error; the history is an extra
        // the form can do without.
        co_return;
    }
    if (!self || gone()) co_return;
    // Only the answer for the customer on the form, asked last, counts.
    const bool current =
        m_form.customer && presentAt(*m_form.customer, "id") && textAt(*m_form.customer, "id") == customerId;
    // When customer 7 is chosen and then 9, a late answer for 7 no longer matches the form and is
    // dropped, whichever of the two arrives first.
    if (!current || m_contextFor != customerId) co_return;
    m_form.customerContext = answer;
    emit changed();
}

// Creates the editing texts at the first request and afterwards returns them unchanged, so
// half-typed text is not overwritten. The reference is good until the entry is removed, as
// resetLineControllers() and dispose() do for all lines.
LineEditorCtrls& OrderComposerState::ctrlsFor(const OrderLineDraft& line)
{
    auto it = m_form.lineCtrls.find(line.lineId);
    if (it == m_form.lineCtrls.end()) it = m_form.lineCtrls.emplace(line.lineId, LineEditorCtrls::from(line)).first;
    return it->second;
}

// Pushes changed values into texts that already exist. A line without them needs nothing, as
// ctrlsFor() will build them from the line as it then is.
void OrderComposerState::syncLineCtrls(const OrderLineDraft& line)
{
    if (const auto it = m_form.lineCtrls.find(line.lineId); it != m_form.lineCtrls.end()) it->second.syncFrom(line);
}

void OrderComposerState::resetLineControllers()
{
    m_form.expandedLineId.reset();
    m_form.lineCtrls.clear();
}

void OrderComposerState::dispose()
{
    // A caller may dispose before deletion, and the destructor then calls this again; the second
    // call must do nothing.
    if (m_disposed) return;
    // The changes of the last moments before closing are written, not lost.
    m_drafts.flush();
    m_disposed = true;
    // Stopped so that a pause still running cannot begin a search or barcode lookup after closing.
    m_searchTimer->stop();
    m_scanTimer->stop();
    m_form.lineCtrls.clear();
}

// Built anew for each question, so no copy of the rights is kept in this class.
Rights OrderComposerState::rights() const
{
    return Rights(m_setup.api.data(), m_setup.isOwner);
}

bool OrderComposerState::isOwner() const { return rights().owner(); }

bool OrderComposerState::canApprove() const { return rights().ownerOr(Right::ordersApprove, Unloaded::refused); }
bool OrderComposerState::canOverrideStock() const { return rights().ownerOr(Right::ordersOverrideStockBlock, Unloaded::refused); }
bool OrderComposerState::canCreateQuotation() const { return rights().holds(Right::quotationsCreate, Unloaded::refused); }
bool OrderComposerState::canCreateCustomer() const { return rights().holds(Right::crmCreate, Unloaded::refused); }
bool OrderComposerState::canEditCustomer() const { return rights().holds(Right::crmEdit, Unloaded::refused); }
bool OrderComposerState::canOverrideRate() const { return rights().ownerOr(Right::ordersOverrideRate, Unloaded::refused); }
bool OrderComposerState::canCreate() const { return rights().ownerOr(Right::ordersCreate, Unloaded::refused); }
bool OrderComposerState::canWhatsApp() const { return rights().ownerOr(Right::ordersShareWhatsapp, Unloaded::refused); }
bool OrderComposerState::canExport() const { return rights().ownerOr(Right::ordersExport, Unloaded::refused); }
bool OrderComposerState::showRates() const { return rights().ownerOr(Right::catalogueRates, Unloaded::refused); }
// The three stock displays pass Unloaded::granted, whereas the checks above pass
// Unloaded::refused; keep that difference in mind when adding a check.
bool OrderComposerState::showTally() const { return rights().ownerOr(Right::ordersStockShowTally, Unloaded::granted); }
bool OrderComposerState::showReserved() const { return rights().ownerOr(Right::ordersStockShowReserved, Unloaded::granted); }
bool OrderComposerState::showPolicy() const { return rights().ownerOr(Right::ordersStockShowPolicy, Unloaded::granted); }

// Orders without a status, drafts, rejected orders and those pending approval are open to everyone
// who gets here; with any other status only a user who may approve can edit.
bool OrderComposerState::editable() const
{
    const Json none;
    // The order as last saved goes before the one the composer was opened with, since its status
    // may have moved on. All three choices are existing objects, so the reference binds without
    // copying a record.
    const Json& order = m_form.savedOrder ? *m_form.savedOrder : m_setup.existing ? *m_setup.existing : none;
    if (!presentAt(order, "status")) return true;
    const QString status = textAt(order, "status");
    if (status == "Draft" || status == "Rejected" || status == "Pending approval") return true;
    return canApprove();
}

void OrderComposerState::afterEdit(Follow follow)
{
    if (follow == Follow::Draft || follow == Follow::DraftAndRedraw) scheduleDraftSave();
    if (follow == Follow::DraftAndRedraw || follow == Follow::Redraw) emit changed();
}

void OrderComposerState::edit(Text field, const QString& value)
{
    if (!editable()) return;
    QString& text = m_form.text(field);
    // These three act even when the same value is chosen again, unlike the texts below.
    if (field == Text::EntryMode || field == Text::PaymentTerms || field == Text::PdfLayout) {
        text = value;
        afterEdit(Follow::DraftAndRedraw);
        return;
    }
    // An unchanged text stops here, so a field that reports its text back after a redraw causes
    // neither a draft save nor another redraw.
    if (text == value) return;
    text = value;
    // The title, the totals and whether credit days show follow these while they are typed.
    const bool shownElsewhere = field == Text::Number || field == Text::CreditDays || field == Text::Discount;
    afterEdit(shownElsewhere ? Follow::DraftAndRedraw : Follow::Draft);
}

void OrderComposerState::editOrderDate(const std::optional<QString>& picked)
{
    if (!editable()) return;
    // Clearing keeps the previous date: an order always has one.
    if (picked) m_form.orderDate = *picked;
    // Runs even when nothing was picked, so the redraw can show the kept date again.
    afterEdit(Follow::DraftAndRedraw);
}

void OrderComposerState::editDeliveryDate(const std::optional<QString>& picked)
{
    if (!editable()) return;
    // No value is allowed here and removes the delivery date, in contrast to the order date.
    m_form.deliveryDate = picked;
    afterEdit(Follow::DraftAndRedraw);
}

// The index refers to m_form.staff as it is now, a list bootstrapMeta() replaces as a whole. With
// three members 0 to 2 are accepted, and 3 changes nothing.
void OrderComposerState::chooseSalesman(std::size_t staffIndex)
{
    if (!editable() || staffIndex >= m_form.staff.size()) return;
    const Json& member = m_form.staff[staffIndex];
    m_form.salesmanId = textAt(member, "id");
    m_form.salesmanCtrl = textAt(member, "name");
    afterEdit(Follow::DraftAndRedraw);
}

bool OrderComposerState::editCustomFields(const Json& values)
{
    if (!editable() || m_busy) return false;
    // Replaces the whole object instead of merging, so the caller must pass the fields it wants to
    // keep as well.
    m_form.customFields = values;
    afterEdit(Follow::Nothing);
    return true;
}

void OrderComposerState::setOverrideStockBlock(bool on)
{
    m_form.overrideStockBlock = on;
    afterEdit(Follow::Nothing);
}

void OrderComposerState::setSaveCustomerDefaults(bool on)
{
    m_form.saveCustomerDefaults = on;
    afterEdit(Follow::Nothing);
}

void OrderComposerState::toggleDetails()
{
    m_showDetails = !m_showDetails;
    // Folding is a matter of the view, so it redraws without scheduling a draft save.
    afterEdit(Follow::Redraw);
}

// The form's own fields, as a saved order and a local draft both keep them.
void OrderComposerState::readFormFields(const Json& record)
{
    m_form.referenceCtrl = textAt(record, "reference");
    // Replaced only when the record has a name; otherwise the one start() took from the signed-in
    // user stays.
    if (presentAt(record, "salesmanName")) m_form.salesmanCtrl = textAt(record, "salesmanName");
    m_form.orderByCtrl = textAt(record, "orderBy");
    m_form.agentCtrl = textAt(record, "agentName");
    m_form.transportCtrl = textAt(record, "transportName");
    m_form.paymentTerms = textAt(record, "paymentTerms");
    m_form.creditDaysCtrl = textAt(record, "creditDays");
    m_form.gstinCtrl = textAt(record, "gstin");
    m_form.addressCtrl = textAt(record, "address");
    m_form.notesCtrl = textAt(record, "notes");
    m_form.termsCtrl = textAt(record, "terms");
    // Everything except exactly "pack" becomes "unit", including a missing value, so the form
    // always leaves here with one of the two modes.
    m_form.entryMode = stringAt(record, "entryMode") == "pack" ? QStringLiteral("pack") : QStringLiteral("unit");
    // A record without a rate source or layout gets the fixed default, not the value the form held
    // before, so nothing carries over from an earlier order.
    m_form.rateSource = presentAt(record, "rateSource") ? textAt(record, "rateSource") : QStringLiteral("catalogue");
    m_form.pdfLayout = presentAt(record, "pdfLayout") ? textAt(record, "pdfLayout") : QStringLiteral("size_grid");
}
