/*
 * Holds the values of one order form and moves them between a customer record, a saved order,
 * server answers and the texts of the line editors. start() makes the ids, fills the form from a
 * customer and local draft or from the saved order, then lets the number, settings and lists
 * arrive on their own. The network steps here are coroutines: after a wait they check that the
 * object still exists and is not gone before they touch a field. Three single-shot timers delay
 * the draft write, the name search and the scan lookup, and dispose() stops them, writing a
 * waiting draft first.
 */
#include "orders/order_composer_state.h"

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

// Waiting times in milliseconds, set as timer intervals in the constructor.
constexpr int kDraftDelayMs = 500;
constexpr int kSearchPauseMs = 220;
constexpr int kScanPauseMs = 240;

// The machine's local date, used for a new form and for a saved order that carries no orderDate.
QString today()
{
    return dateOnly(QDate::currentDate());
}

// A missing key or a value that is no array gives an empty list, and entries that are not strings
// are skipped: ["A", 3, "B"] gives A and B.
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

// Goes through syncFrom(), so a new editor and a refreshed one show a line in the same text form.
LineEditorCtrls LineEditorCtrls::from(const OrderLineDraft& line)
{
    LineEditorCtrls ctrls;
    ctrls.syncFrom(line);
    return ctrls;
}

void LineEditorCtrls::syncFrom(const OrderLineDraft& line)
{
    // Assigns only on a difference, so a field that already shows the line's value is not touched.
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

// The timers are children of this object, so Qt deletes them with it. They are set up here but not
// started.
OrderComposerState::OrderComposerState(OrderComposerSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_draftTimer(new QTimer(this)), m_searchTimer(new QTimer(this)),
      m_scanTimer(new QTimer(this))
{
    orderDate = today();
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(kDraftDelayMs);
    connect(m_draftTimer, &QTimer::timeout, this, [this] { writeDraftNow(); });
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchPauseMs);
    // The text is read when the timer fires, not when it is started, so the latest one counts. The
    // scan timer below does the same with m_scanTimerText.
    connect(m_searchTimer, &QTimer::timeout, this, [this] { searchByItemName(searchCtrl); });
    m_scanTimer->setSingleShot(true);
    m_scanTimer->setInterval(kScanPauseMs);
    connect(m_scanTimer, &QTimer::timeout, this, [this] { lookupAndAddBarcode(m_scanTimerText); });
    // Gives the milliseconds since its own first call, which starts the clock and returns about 0.
    // The clock sits behind a shared pointer, so copies of this callable go on counting from the
    // same start.
    m_scanClock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed();
    };
    // m_screen is read when the prompt opens, so it may be set after construction.
    m_reasonPrompt = [this](SafeTextPrompt prompt) { return showSafeTextPromptDialog(m_screen, std::move(prompt)); };
    m_draftId = requestId();
}

// The child timers still exist here, since QObject deletes children after this body has run, so
// dispose() can use them. If dispose() was called before, it returns at once.
OrderComposerState::~OrderComposerState()
{
    dispose();
}

// The signal goes out in any case; only the toast needs a screen.
void OrderComposerState::announce(const QString& text)
{
    emit notice(text);
    if (m_screen) toast(m_screen, text);
}

// Starting work clears the last error. Ending it keeps the error, so a failure met during the work
// stays readable.
void OrderComposerState::setBusy(bool on)
{
    busy = on;
    if (on) error.reset();
    emit changed();
}

QCoro::Task<void> OrderComposerState::start()
{
    const QPointer<OrderComposerState> self(this);
    // This id stands for a new order; hydrateFromOrder() replaces it when the saved order has its
    // own.
    id = requestId();
    mutationId = requestId();
    if (m_setup.me) {
        if (presentAt(*m_setup.me, "id")) salesmanId = textAt(*m_setup.me, "id");
        salesmanCtrl = textAt(*m_setup.me, "name");
    }
    // The draft check is awaited before bootstrapMeta() runs, so the rules there for filling
    // number and terms see the fields as that check left them.
    if (!m_setup.existing) {
        if (m_setup.initialCustomer) applyCustomer(*m_setup.initialCustomer);
        co_await checkLocalDraft();
        if (!self || gone()) co_return;
    } else {
        try {
            // No signal from here, as start() emits changed() itself once the form is set up.
            hydrateFromOrder(*m_setup.existing, false);
        } catch (const std::exception& failure) {
            error = failureText(failure);
        }
    }
    // Not awaited: the form can be used while the number, settings and lists are on their way.
    bootstrapMeta();
    // An existing order without a lines array is a partial record, so the full one is fetched.
    // This path ends here and adds none of the articleIds.
    if (m_setup.existing) {
        const Json* saved = presentAt(*m_setup.existing, "lines");
        if (!saved || !saved->is_array()) {
            loadExistingFull(textAt(*m_setup.existing, "id"));
            emit changed();
            co_return;
        }
    }
    emit changed();
    if (!m_setup.articleIds.isEmpty()) seedArticles(m_setup.articleIds);
}

// One call brings the next number, the default settings and the lists. Number and defaults go only
// into an order not yet saved; the lists are set for saved ones too.
QCoro::Task<void> OrderComposerState::bootstrapMeta()
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    Json answer;
    std::vector<Json> staffRecords;
    try {
        answer = co_await api->call(QStringLiteral("/order-forms/next-number"));
        // Read inside the try, so a staff list that cannot be read ends the method just as a
        // failed call does.
        staffRecords = records(answer, "staff");
    } catch (const std::exception&) {
        // The form keeps its values; the lists stay empty.
        co_return;
    }
    if (!self || gone()) co_return;
    const Json* settingsValue = presentAt(answer, "settings");
    // Settings that are missing or no object become an empty object, from which the defaults below
    // read as empty text and change nothing.
    const Json settings = settingsValue && settingsValue->is_object() ? *settingsValue : Json::object();
    const QString nextNumber = textAt(answer, "nextNumber").trimmed();
    if (!m_setup.existing && !savedOrder && !nextNumber.isEmpty()) {
        const QString typed = numberCtrl.trimmed();
        // The number is filled only into an empty field or over one that was filled here before.
        // With autoNumber 41 and 41 still in the field, an answer of 42 replaces it; a typed A-7
        // stays.
        if (typed.isEmpty() || (autoNumber && typed == *autoNumber)) {
            numberCtrl = nextNumber;
            autoNumber = nextNumber;
        }
        // Only the two known entry modes are taken, while any text that is not empty passes for
        // rate source and PDF layout.
        if (const QString mode = textAt(settings, "defaultEntryMode"); mode == "pack" || mode == "unit") entryMode = mode;
        if (const QString source = textAt(settings, "defaultRateSource"); !source.isEmpty()) rateSource = source;
        if (const QString layout = textAt(settings, "defaultPdfLayout"); !layout.isEmpty()) pdfLayout = layout;
        if (const QString terms = textAt(settings, "defaultTerms"); termsCtrl.trimmed().isEmpty() && !terms.isEmpty())
            termsCtrl = terms;
    }
    staff = std::move(staffRecords);
    transports = textList(answer, "transports");
    agents = textList(answer, "agents");
    emit changed();
}

// Replaces the form's content with the saved order. The calls for customer context and article
// figures run on after it returns and emit changed() on their own.
void OrderComposerState::hydrateFromOrder(const Json& o, bool notify)
{
    // Read everything first, so a record that cannot be read leaves the form as it was.
    std::vector<OrderLineDraft> hydrated;
    QStringList productIds;
    for (const Json& saved : records(o, "lines")) {
        const QString productId = textAt(saved, "productId");
        const auto cached = articleCache.find(productId);
        // A record cached by refreshArticleMeta() goes into the line; without one a null Json is
        // passed.
        hydrated.push_back(OrderLineDraft::fromSavedJson(saved, cached == articleCache.end() ? Json() : cached->second));
        // An article on several lines is asked for once.
        if (!productIds.contains(productId)) productIds << productId;
    }
    const qint64 discount = wholeAt(o, "discountBps").value_or(0);
    const std::optional<qint64> savedVersion = wholeAt(o, "version");

    // The editor texts belong to the old lines, so they go before the lines are replaced;
    // ctrlsFor() makes new ones on demand.
    resetLineControllers();
    savedOrder = o;
    if (presentAt(o, "id")) id = textAt(o, "id");
    version = savedVersion.value_or(0);
    stamp = optionalTextAt(o, "stamp");
    numberCtrl = textAt(o, "number");
    orderDate = presentAt(o, "orderDate") ? textAt(o, "orderDate") : today();
    deliveryDate = optionalTextAt(o, "deliveryDate");
    salesmanId = optionalTextAt(o, "salesmanId");
    readFormFields(o);
    discountCtrl = discountText(discount);
    const Json* fields = presentAt(o, "customFields");
    customFields = fields && fields->is_object() ? *fields : Json::object();
    if (presentAt(o, "leadId")) {
        // The customer is rebuilt from the details kept in the order. It is set directly, because
        // applyCustomer() would fill an empty orderByCtrl with the contact.
        Json made = Json::object();
        made["id"] = o["leadId"];
        for (const char* key : {"company", "contact", "phone", "city", "gstin"}) made[key] = us(textAt(o, key));
        customer = made;
        fetchCustomerContext(textAt(o, "leadId"));
    }
    lines = std::move(hydrated);
    // Taken once fields and lines stand but before capLines(), so it records the order as read,
    // whatever capLines() then changes.
    m_savedSnapshot = formSnapshot();
    capLines(lines);
    // Started after lines is set, since the answer is written into the lines found there.
    if (!productIds.isEmpty()) refreshArticleMeta(productIds);
    if (notify && !gone()) emit changed();
}

// Fetches the whole order and shows it, with busy on from the request until success or failure.
QCoro::Task<void> OrderComposerState::loadExistingFull(QString orderId)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    setBusy(true);
    try {
        // Thrown so that a closed workspace takes the same way out as a failed call: message kept,
        // busy off.
        if (!api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await api->call(QStringLiteral("/order-forms/") + orderId);
        if (!self || gone()) co_return;
        // This emits changed() while busy is still on; the emit at the end reports that the work
        // is over.
        hydrateFromOrder(answer);
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        error = failureText(failure);
    }
    busy = false;
    emit changed();
}

QCoro::Task<void> OrderComposerState::refreshArticleMeta(QStringList articleIds)
{
    if (articleIds.isEmpty()) co_return;
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    // The answer is read into these first, so an item that cannot be read leaves both cache and
    // lines unchanged.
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
        articleCache[article.id] = article.record;
        // The lines are searched only now, since they may have changed during the wait. Each line
        // with this article is updated, not just the first.
        for (OrderLineDraft& line : lines) {
            if (line.productId != article.id) continue;
            // A missing policy keeps the line's own, but a missing stock figure empties the old
            // one, so an outdated number does not stand.
            if (article.policy) line.availabilityPolicy = *article.policy;
            line.tallyStock = article.tally;
            line.reservedQty = article.reserved;
            line.netAvailableQty = article.net;
            line.photos = article.photos;
        }
    }
    emit changed();
}

// Puts a customer's details on the form. Text that is empty in the record leaves the field as it
// was: a customer with a gstin but no agentName changes the first and keeps the agent already
// there.
void OrderComposerState::applyCustomer(const Json& c)
{
    const QString before = customer ? textAt(*customer, "id") : QString();
    customer = c;
    // Another customer's history must not stand for this one's while it loads.
    if (textAt(c, "id") != before || !presentAt(c, "id")) customerContext.reset();
    const auto replace = [&c](const char* key, QString& field) {
        if (const QString value = textAt(c, key); !value.isEmpty()) field = value;
    };
    replace("agentName", agentCtrl);
    replace("preferredTransport", transportCtrl);
    replace("paymentTerms", paymentTerms);
    replace("gstin", gstinCtrl);
    replace("deliveryAddress", addressCtrl);
    // Decided by the value being present, so credit days of 0 replace an earlier 30.
    if (presentAt(c, "creditDays")) creditDaysCtrl = textAt(c, "creditDays");
    // Unlike the fields above, a name already entered here is kept.
    if (const QString contact = textAt(c, "contact"); !contact.isEmpty() && orderByCtrl.isEmpty()) orderByCtrl = contact;
    if (presentAt(c, "id")) fetchCustomerContext(textAt(c, "id"));
}

// The id is taken by value because it is needed again after the wait, when the caller's text may
// be gone.
QCoro::Task<void> OrderComposerState::fetchCustomerContext(QString customerId)
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    // Remembers the customer asked for last. If A is asked for and then B, the late answer for A
    // finds B here and is dropped.
    m_contextFor = customerId;
    Json answer;
    try {
        answer = co_await api->call(QStringLiteral("/order-forms/customer-context/") + customerId);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || gone()) co_return;
    // Only the answer for the customer on the form, asked last, counts.
    const bool current = customer && presentAt(*customer, "id") && textAt(*customer, "id") == customerId;
    if (!current || m_contextFor != customerId) co_return;
    customerContext = answer;
    emit changed();
}

// Makes the texts on first use and gives back the same ones later, so what is being typed survives
// a redraw. The reference holds until the entry is removed, as resetLineControllers() and
// dispose() do.
LineEditorCtrls& OrderComposerState::ctrlsFor(const OrderLineDraft& line)
{
    auto it = lineCtrls.find(line.lineId);
    if (it == lineCtrls.end()) it = lineCtrls.emplace(line.lineId, LineEditorCtrls::from(line)).first;
    return it->second;
}

// A line without an editor needs nothing here: ctrlsFor() will read its current values.
void OrderComposerState::syncLineCtrls(const OrderLineDraft& line)
{
    if (const auto it = lineCtrls.find(line.lineId); it != lineCtrls.end()) it->second.syncFrom(line);
}

void OrderComposerState::resetLineControllers()
{
    expandedLineId.reset();
    lineCtrls.clear();
}

// Runs once; later calls return at the flag. The waiting draft is written before the flag is set,
// so writeDraftNow() still meets a form that is not disposed.
void OrderComposerState::dispose()
{
    if (disposed) return;
    // The changes of the last moments before closing are written, not lost.
    if (m_draftTimer->isActive()) {
        m_draftTimer->stop();
        writeDraftNow();
    }
    disposed = true;
    m_searchTimer->stop();
    m_scanTimer->stop();
    lineCtrls.clear();
}

// An owner passes each check. Anyone else needs the api: without it the answer is no, even where
// the fallback is true.
bool OrderComposerState::allowed(const char* key, bool fallback) const
{
    return isOwner() || (m_setup.api && m_setup.api->can(QString::fromLatin1(key), fallback));
}

bool OrderComposerState::isOwner() const
{
    return m_setup.isOwner || (m_setup.api && m_setup.api->isOwner());
}

// In this group only the three stock display rights pass true as fallback; the others pass false.
bool OrderComposerState::canApprove() const { return allowed("orders.approve", false); }
bool OrderComposerState::canOverrideStock() const { return allowed("orders.override_stock_block", false); }
bool OrderComposerState::canOverrideRate() const { return allowed("orders.override_rate", false); }
bool OrderComposerState::canCreate() const { return allowed("orders.create", false); }
bool OrderComposerState::canWhatsApp() const { return allowed("orders.share_whatsapp", false); }
bool OrderComposerState::canExport() const { return allowed("orders.export", false); }
bool OrderComposerState::showRates() const { return allowed("catalogue.rates", false); }
bool OrderComposerState::showTally() const { return allowed("orders.stock_show_tally", true); }
bool OrderComposerState::showReserved() const { return allowed("orders.stock_show_reserved", true); }
bool OrderComposerState::showPolicy() const { return allowed("orders.stock_show_policy", true); }

// The order last read into the form counts before the one it was opened with. Without a status, as
// on a new form, editing is open; a status outside the three named here needs the right to
// approve.
bool OrderComposerState::editable() const
{
    const Json none;
    const Json& order = savedOrder ? *savedOrder : m_setup.existing ? *m_setup.existing : none;
    if (!presentAt(order, "status")) return true;
    const QString status = textAt(order, "status");
    if (status == "Draft" || status == "Rejected" || status == "Pending approval") return true;
    return canApprove();
}

// The form's own fields, as a saved order and a local draft both keep them.
void OrderComposerState::readFormFields(const Json& record)
{
    // Fields read this plainly become empty when the record lacks them.
    referenceCtrl = textAt(record, "reference");
    // Kept when absent, so the user's name set by start() can stay.
    if (presentAt(record, "salesmanName")) salesmanCtrl = textAt(record, "salesmanName");
    orderByCtrl = textAt(record, "orderBy");
    agentCtrl = textAt(record, "agentName");
    transportCtrl = textAt(record, "transportName");
    paymentTerms = textAt(record, "paymentTerms");
    creditDaysCtrl = textAt(record, "creditDays");
    gstinCtrl = textAt(record, "gstin");
    addressCtrl = textAt(record, "address");
    notesCtrl = textAt(record, "notes");
    termsCtrl = textAt(record, "terms");
    // Anything other than "pack" becomes "unit", so an unknown mode cannot enter the form.
    entryMode = stringAt(record, "entryMode") == "pack" ? QStringLiteral("pack") : QStringLiteral("unit");
    rateSource = presentAt(record, "rateSource") ? textAt(record, "rateSource") : QStringLiteral("catalogue");
    pdfLayout = presentAt(record, "pdfLayout") ? textAt(record, "pdfLayout") : QStringLiteral("size_grid");
}
