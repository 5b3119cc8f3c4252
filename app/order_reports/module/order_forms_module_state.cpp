/*
 * Keeps the state of the order pages and does their server work: the section, filters and page
 * number become a request, the answer is stored here, and changed() tells the view to draw again.
 * Reading goes through load(), where a generation number lets only the newest request write its
 * answer. Actions on an order run between beginAction() and endAction(), so one runs at a time,
 * and a successful change is followed by a reload. Each coroutine takes a QPointer to this object
 * before it waits and tests it afterwards, since the object may be gone by then. The free
 * functions near the end turn an order record into card texts and colours and touch no state.
 */
#include "order_reports/module/order_forms_module_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/order_quantity.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "api/workspace_state.h"
#include "kit/theme.h"
#include "order_reports/slip/order_slip_pdf.h"

#include <cmath>

namespace {

// The filter value for "no restriction". It stays inside the client: listRequestPath() and
// persistListFilters() both leave the status out when it is set.
const QString kAll = QStringLiteral("All");
const QString kPending = QStringLiteral("Pending approval");
const QString kRejected = QStringLiteral("Rejected");

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The fallback stands in only when there is no
// number at the key; a negative number passes through, and callers that need a floor apply it
// themselves.
qint64 wholeOr(const Json& record, const char* key, qint64 fallback)
{
    const auto value = numberAt(record, key);
    return value ? qint64(std::trunc(*value)) : fallback;
}

// A number as the service wrote it: "2" for 2, "2.5" for 2.5.
QString written(const Json& record, const char* key)
{
    return textAt(record, key);
}

} // namespace

// The result is one of four keys, whatever comes in: an unknown key, or one the user has no right
// to, becomes "composer". "approvals" needs no right, because users who can't approve get their
// own submissions there. Passing a result in again gives the same key, so callers may normalize
// twice.
QString normalizeOrderSection(const QString& key, bool canReport, bool isOwner)
{
    if (key == QStringLiteral("report")) return canReport ? key : QStringLiteral("composer");
    if (key == QStringLiteral("settings")) return isOwner ? key : QStringLiteral("composer");
    if (key == QStringLiteral("approvals")) return key;
    return QStringLiteral("composer");
}

OrderFormsModuleState::OrderFormsModuleState(SectionContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    // Single shot, and started again on each change of the search text, so a run of keystrokes
    // ends in one request after the typing rests.
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        // A new search may have fewer pages than the one shown, so it begins at the first.
        m_page = 0;
        load();
    });
}

OrderFormsModuleState::~OrderFormsModuleState()
{
    // close() may have run before; a second run changes nothing.
    close();
}

void OrderFormsModuleState::start(const QString& initialSection)
{
    m_section = normalizeOrderSection(initialSection, canReport(), isOwner());
    // Before load(), so that the first request already carries the stored search and status.
    restoreListFilters();
    // The connection is kept so that close() can cut it while this object still lives.
    if (m_context.alive())
        m_workspace = connect(&m_context.api(), &SalesApi::workspaceChanges, this, [this] { load(); });
    load();
}

// Ends the work without destroying the object. Requests already sent are not cancelled; their
// answers are dropped when load() or an action finds m_closed set.
void OrderFormsModuleState::close()
{
    m_closed = true;
    m_pause.stop();
    disconnect(m_workspace);
}

bool OrderFormsModuleState::isOwner() const
{
    return m_context.owner();
}

// In this check and those below, the owner passes before the right is looked up, because || stops
// at the first true.
bool OrderFormsModuleState::canApprove() const { return isOwner() || m_context.can(Right::ordersApprove, Unloaded::refused); }
bool OrderFormsModuleState::canReport() const { return isOwner() || m_context.can(Right::ordersReport, Unloaded::refused); }
bool OrderFormsModuleState::canCreate() const { return isOwner() || m_context.can(Right::ordersCreate, Unloaded::refused); }
bool OrderFormsModuleState::canChangeStatus() const { return isOwner() || m_context.can(Right::ordersStatus, Unloaded::refused); }
bool OrderFormsModuleState::canExport() const { return isOwner() || m_context.can(Right::ordersExport, Unloaded::refused); }
bool OrderFormsModuleState::canWhatsApp() const { return isOwner() || m_context.can(Right::ordersShareWhatsapp, Unloaded::refused); }
bool OrderFormsModuleState::canDelete() const { return isOwner() || m_context.can(Right::ordersDelete, Unloaded::refused); }
bool OrderFormsModuleState::canSyncTally() const { return isOwner() || m_context.can(Right::tallySync, Unloaded::refused); }
bool OrderFormsModuleState::showRates() const { return isOwner() || m_context.can(Right::catalogueRates, Unloaded::refused); }

void OrderFormsModuleState::takeSection(const QString& key)
{
    m_section = normalizeOrderSection(key, canReport(), isOwner());
    // Sent before the request, so the view can switch at once and need not wait for the answer.
    // The report and settings sections start no load here.
    emit changed();
    if (m_section == QStringLiteral("composer") || m_section == QStringLiteral("approvals")) load();
}

void OrderFormsModuleState::switchSection(const QString& key)
{
    if (m_closed) return;
    const QString section = normalizeOrderSection(key, canReport(), isOwner());
    takeSection(section);
    // Told after the switch: the navigation's echo then finds the section already shown.
    m_context.setSubSection(section);
}

void OrderFormsModuleState::followSection(const QString& key)
{
    // Compares normalized keys: if a user who isn't the owner is on "composer" and "settings"
    // arrives, it normalizes to "composer" and nothing happens. Unlike switchSection(), this
    // doesn't tell the context, as the change came from there.
    if (m_closed || normalizeOrderSection(key, canReport(), isOwner()) == m_section) return;
    takeSection(key);
}

// Pages count from 0 in the request. Search text " ab " on the first page with no status gives
// "/order-forms?q=ab&page=0"; choosing Rejected adds "&status=Rejected".
QString OrderFormsModuleState::listRequestPath() const
{
    QString path = QStringLiteral("/order-forms?q=") + queryComponent(m_search.trimmed()) + QStringLiteral("&page=")
                   + QString::number(m_page);
    if (m_status != kAll) path += QStringLiteral("&status=") + queryComponent(m_status);
    return path;
}

QString OrderFormsModuleState::queueRequestPath() const
{
    // The queue asks for what it shows, page by page, whatever the list is filtered by.
    return QStringLiteral("/order-forms?q=&page=") + QString::number(m_queuePage)
           + (canApprove() ? QStringLiteral("&pendingOnly=true") : QStringLiteral("&submissions=true"));
}

// Loads the queue in the approvals section and the list in any other. On failure the rows from the
// last good answer stay and only the error text is set.
QCoro::Task<void> OrderFormsModuleState::load()
{
    if (m_closed || !m_context.alive()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    // Fixed before the wait, since the section can change meanwhile. A move to the report starts
    // no newer load, so a late queue answer would still count as the latest, and without this copy
    // it would be stored as the list.
    const bool queue = m_section == QStringLiteral("approvals");
    const QString path = queue ? queueRequestPath() : listRequestPath();
    // Two quick loads take, say, 5 and 6. If the answer to 5 comes last, m_generation is 6 and
    // that answer is ignored, its error included.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // The order matters: self is tested first, so no member is read once the object is gone.
    const auto latest = [&] { return self && !self->m_closed && self->m_generation == generation; };
    try {
        const Json answer = co_await m_context.api().call(path);
        if (latest()) applyAnswer(answer, queue);
    } catch (const std::exception& failure) {
        if (latest()) m_error = failureText(failure);
    }
    // An overtaken load leaves m_loading on, because the newer one is still running and will clear
    // it.
    if (!latest()) co_return;
    m_loading = false;
    emit changed();
}

void OrderFormsModuleState::applyAnswer(const Json& answer, bool queue)
{
    std::vector<Json> items = records(answer, "items");
    // Without a total the number of received items stands in. It is read here because items is
    // moved away below.
    const qint64 total = wholeOr(answer, "total", qint64(items.size()));
    // Taken from list and queue answers alike, so the chip's count stays current in both sections.
    // Missing or negative becomes 0.
    m_pendingCount = std::max<qint64>(0, wholeOr(answer, "pendingCount", 0));
    if (queue) {
        m_queue = std::move(items);
        m_queueTotal = total;
    } else {
        m_orders = std::move(items);
        m_total = total;
    }
    m_context.setPendingOrderApprovals(m_pendingCount);
}

void OrderFormsModuleState::restoreListFilters()
{
    const Json stored = m_context.alive() ? m_context.api().filters().get(QString::fromLatin1(kFilterKey)) : Json();
    m_search = textAt(stored, "q");
    const QString status = textAt(stored, "status");
    // A stored status that is missing or no longer in kOrderStatuses falls back to no restriction,
    // so it can't reach the request.
    m_status = kOrderStatuses.contains(status) ? status : kAll;
}

// Writes only what differs from the default; with no search and no status an empty object replaces
// the stored one. The page number isn't kept.
void OrderFormsModuleState::persistListFilters()
{
    if (!m_context.alive()) return;
    Json values = Json::object();
    if (const QString q = m_search.trimmed(); !q.isEmpty()) values["q"] = q.toStdString();
    if (m_status != kAll) values["status"] = m_status.toStdString();
    m_context.api().filters().set(QString::fromLatin1(kFilterKey), std::move(values));
}

QCoro::Task<void> OrderFormsModuleState::clearListFilters()
{
    const QPointer<OrderFormsModuleState> self(this);
    // A pause still running would otherwise fire after the reset and load a second time.
    m_pause.stop();
    m_search.clear();
    m_status = kAll;
    m_page = 0;
    // The view shows the emptied fields now, before the wait for the filter store.
    emit changed();
    if (m_context.alive()) co_await m_context.api().filters().clear(QString::fromLatin1(kFilterKey));
    if (self) co_await self->load();
}

void OrderFormsModuleState::setSearchText(const QString& text)
{
    // Equal text is ignored, so a view that writes the current text back on changed() starts no
    // new round. The text is kept with its spaces, so typing isn't disturbed; it is trimmed for
    // the request and the store.
    if (m_closed || text == m_search) return;
    m_search = text;
    persistListFilters();
    m_pause.start();
    emit changed();
}

void OrderFormsModuleState::clearSearch()
{
    if (m_closed) return;
    m_pause.stop();
    m_search.clear();
    persistListFilters();
    load();
}

void OrderFormsModuleState::setStatusFilter(const QString& status)
{
    if (m_closed) return;
    m_status = kOrderStatuses.contains(status) ? status : kAll;
    // load() builds its path from these fields as soon as it is called, so they must be set first.
    m_page = 0;
    persistListFilters();
    load();
}

bool OrderFormsModuleState::pagerShown() const
{
    return (m_section == QStringLiteral("approvals") ? m_queueTotal : m_total) > kPageSize;
}

bool OrderFormsModuleState::canGoPrevious() const
{
    return (m_section == QStringLiteral("approvals") ? m_queuePage : m_page) > 0;
}

// Tests whether orders remain after the current page. With a page size of 50 and 120 orders, page
// 1 gives 2 × 50 = 100 < 120, so there is a next page; page 2 gives 150, so there is none. A last
// page that is exactly full has no next page either.
bool OrderFormsModuleState::canGoNext() const
{
    const bool queue = m_section == QStringLiteral("approvals");
    return ((queue ? m_queuePage : m_page) + 1) * kPageSize < (queue ? m_queueTotal : m_total);
}

void OrderFormsModuleState::previousPage()
{
    if (!canGoPrevious()) return;
    // The conditional yields the field itself, not a copy, so the right counter changes. List and
    // queue keep separate page numbers, and each survives a look at the other.
    --(m_section == QStringLiteral("approvals") ? m_queuePage : m_page);
    load();
}

void OrderFormsModuleState::nextPage()
{
    if (!canGoNext()) return;
    ++(m_section == QStringLiteral("approvals") ? m_queuePage : m_page);
    load();
}

QString OrderFormsModuleState::pageText() const
{
    const bool queue = m_section == QStringLiteral("approvals");
    return QStringLiteral("Page %1 · %2")
        .arg((queue ? m_queuePage : m_page) + 1)
        .arg(counted(queue ? m_queueTotal : m_total, QStringLiteral("order")));
}

// Sifts the loaded page once more by status: approvers see pending orders, others also the
// rejected ones. The pager still goes by the service's total, not by the number kept here.
std::vector<Json> OrderFormsModuleState::approvalsQueue() const
{
    const bool approver = canApprove();
    std::vector<Json> kept;
    for (const Json& order : m_queue) {
        const QString status = orderStatusOf(order);
        if (status == kPending || (!approver && status == kRejected)) kept.push_back(order);
    }
    return kept;
}

QString OrderFormsModuleState::approvalsChipText() const
{
    // A count above zero decides the text first, whether or not the user can approve.
    if (m_pendingCount > 0) return QStringLiteral("Approvals (%1)").arg(m_pendingCount);
    return canApprove() ? QStringLiteral("Approvals") : QStringLiteral("My Submissions");
}

QString OrderFormsModuleState::pendingBannerText() const
{
    return counted(m_pendingCount, QStringLiteral("staff order"))
           + QStringLiteral(" waiting for your confirmation to enter the Sale Order Book. Stock is deducted only when "
                            "dispatched in Sale Book.");
}

bool OrderFormsModuleState::offersDecision(const Json& order) const
{
    return orderStatusOf(order) == kPending && canApprove();
}

// Offered from acceptance onwards; drafts, pending, rejected and cancelled orders have no sync.
bool OrderFormsModuleState::offersTallySync(const Json& order) const
{
    const QString status = orderStatusOf(order);
    return canSyncTally()
           && (status == QStringLiteral("Accepted") || status == QStringLiteral("Partially dispatched")
               || status == QStringLiteral("Fulfilled"));
}

// A pending order leaves that status through quickDecision(), so the menu isn't offered for it.
bool OrderFormsModuleState::offersStatusMenu(const Json& order) const
{
    return canChangeStatus() && orderStatusOf(order) != kPending;
}

// Whoever gets true must call endAction() on every way out, or later actions are refused. Callers
// test it last in their guard, so an action refused for another reason never takes the flag.
bool OrderFormsModuleState::beginAction()
{
    if (m_busy || m_closed) return false;
    m_busy = true;
    emit changed();
    return true;
}

void OrderFormsModuleState::endAction()
{
    if (!m_busy) return;
    m_busy = false;
    emit changed();
}

// Turns a failure into a notice and false, so callers need no try of their own. True can come back
// after this object is gone, which is why they test both the result and self. The arguments are
// values, so they live in the coroutine through the wait.
QCoro::Task<bool> OrderFormsModuleState::send(QString path, QString method, std::optional<Json> body)
{
    const QPointer<OrderFormsModuleState> self(this);
    try {
        // Thrown inside the try on purpose: a closed workspace takes the same path as a failed
        // call.
        if (!m_context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        co_await m_context.api().call(path, method, std::move(body));
        co_return true;
    } catch (const std::exception& failure) {
        if (self && !self->m_closed) emit self->notice(failureText(failure));
    }
    co_return false;
}

QCoro::Task<void> OrderFormsModuleState::afterChange()
{
    const QPointer<OrderFormsModuleState> self(this);
    if (m_context.alive()) m_context.api().notifyWorkspaceChanged();
    if (self) co_await self->load();
}

QCoro::Task<void> OrderFormsModuleState::quickDecision(Json order, QString decision, QString reason)
{
    const bool reject = decision == QStringLiteral("reject");
    // A rejection needs a reason of at least 3 characters after trimming: "  no " has 2 and ends
    // here, without a request or a notice.
    if (!offersDecision(order) || (reject && reason.trimmed().size() < 3)) co_return;
    if (!beginAction()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    m_loading = true;
    emit changed();
    Json body = Json::object();
    body["decision"] = reject ? "reject" : "accept";
    if (reject) body["reason"] = reason.trimmed().toStdString();
    // The version of the order as the user saw it goes along with the decision.
    body["expectedVersion"] = valueAt(order, "version");
    const QString id = idOf(order);
    const QString number = textAt(order, "number");
    bool done = false;
    try {
        if (!m_context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        co_await m_context.api().call(QStringLiteral("/order-forms/") + pathSegment(id) + QStringLiteral("/decision"),
                                      QStringLiteral("POST"), body);
        done = true;
    } catch (const std::exception& failure) {
        const QString text = failureText(failure);
        if (self && !self->m_closed) {
            emit self->notice(text);
            // Compared in lower case, so "Stock only" in the failure text matches too. That
            // failure also asks for the order to be opened, besides the notice.
            if (text.toLower().contains(QStringLiteral("stock only"))) emit self->openOrderRequested(id);
        }
    }
    if (done && self) {
        // A copy held by the coroutine: the context stays valid through refresh() even if this
        // object, and m_context with it, goes away during the wait.
        const SectionContext context = m_context;
        if (context.alive()) context.api().notifyWorkspaceChanged();
        co_await context.refresh();
        if (self) co_await self->load();
        // Comes after the reload, so the notice appears when the fresh rows are already in.
        if (self && !self->m_closed)
            emit self->notice(number + (reject ? QStringLiteral(" Rejected.") : QStringLiteral(" Accepted!")));
    }
    if (!self) co_return;
    // Needed for the failure path, where no load() runs to clear the flag set above. It must
    // precede endAction(), whose changed() makes the view read it.
    m_loading = false;
    endAction();
}

QCoro::Task<void> OrderFormsModuleState::changeStatus(Json order, QString status)
{
    if (!offersStatusMenu(order) || !kQuickStatusTargets.contains(status) || !beginAction()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    Json body = Json::object();
    body["status"] = status.toStdString();
    body["expectedVersion"] = valueAt(order, "version");
    const bool done = co_await send(QStringLiteral("/order-forms/") + pathSegment(idOf(order)) + QStringLiteral("/status"),
                                    QStringLiteral("PATCH"), body);
    // The busy flag is held through the reload, so no second action starts from the old rows and
    // their old versions while it runs.
    if (done && self) co_await self->afterChange();
    if (self) self->endAction();
}

QCoro::Task<void> OrderFormsModuleState::syncOrderToTally(Json order)
{
    if (!offersTallySync(order) || !beginAction()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    Json body = Json::object();
    // The voucher type is sent only if the order names one; otherwise the field is left out, not
    // sent empty.
    if (const QString type = textAt(order, "tallyVoucherType"); !type.isEmpty()) body["tallyVoucherType"] = type.toStdString();
    const QString number = textAt(order, "number");
    const bool done = co_await send(QStringLiteral("/order-forms/") + pathSegment(idOf(order)) + QStringLiteral("/sync-tally"),
                                    QStringLiteral("POST"), body);
    if (done && self) {
        co_await self->afterChange();
        // self is tested again because afterChange() waited, and the object may have been closed
        // or destroyed in that time.
        if (self && !self->m_closed) emit self->notice(number + QStringLiteral(" queued for Tally Sales Order sync."));
    }
    if (self) self->endAction();
}

QCoro::Task<void> OrderFormsModuleState::deleteOrder(Json order, QString typed)
{
    const QString number = textAt(order, "number");
    // The typed number must match the order's, apart from case and outer spaces: " so-12 "
    // confirms "SO-12".
    if (!canDelete() || typed.trimmed().compare(number, Qt::CaseInsensitive) != 0 || !beginAction()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    // The version as listed: a record changed meanwhile is not deleted unseen.
    const QString path = QStringLiteral("/order-forms/") + pathSegment(idOf(order)) + QStringLiteral("?expectedVersion=")
                         + queryComponent(textAt(order, "version"));
    const bool done = co_await send(path, QStringLiteral("DELETE"), std::nullopt);
    if (done && self) {
        co_await self->afterChange();
        if (self && !self->m_closed) emit self->notice(QStringLiteral("Deleted ") + number + QStringLiteral("."));
    }
    if (self) self->endAction();
}

// Gives nothing on failure, and also when this object was closed during the wait. It doesn't touch
// the busy flag, so exportSlip() can call it while holding that flag.
QCoro::Task<std::optional<Json>> OrderFormsModuleState::fullOrder(QString id)
{
    const QPointer<OrderFormsModuleState> self(this);
    try {
        if (!m_context.alive()) throw ApiException(QStringLiteral("The workspace is closed."));
        Json full = co_await m_context.api().call(QStringLiteral("/order-forms/") + pathSegment(id));
        if (self && !self->m_closed) co_return full;
    } catch (const std::exception& failure) {
        if (self && !self->m_closed) emit self->notice(failureText(failure));
    }
    co_return std::nullopt;
}

// Only the id is used from the order passed in; the slip is made from the record fetched here.
// Nothing changes on the service, so no reload follows.
QCoro::Task<void> OrderFormsModuleState::exportSlip(Json order)
{
    if (!canExport() || !beginAction()) co_return;
    const QPointer<OrderFormsModuleState> self(this);
    const SectionContext context = m_context;
    const auto full = co_await fullOrder(idOf(order));
    if (full && self) {
        try {
            const QString path = co_await exportOrderPdf(context, *full, textAt(context.user(), "workspace"));
            // An empty path ends without a notice.
            if (self && !self->m_closed && !path.isEmpty()) emit self->notice(QStringLiteral("PDF saved: ") + path);
        } catch (const std::exception& failure) {
            if (self && !self->m_closed) emit self->notice(failureText(failure));
        }
    }
    if (self) self->endAction();
}

// An empty or missing status counts as Draft. The checks for decisions, sync and the status menu
// rely on this, so such an order is never taken for pending.
QString orderStatusOf(const Json& order)
{
    const QString status = textAt(order, "status");
    return status.isEmpty() ? QStringLiteral("Draft") : status;
}

// Draft and any status not named here share the draft fill.
QRgb orderStatusBackground(const QString& status)
{
    if (status == QStringLiteral("Accepted")) return Palette::paleGreen;
    if (status == kPending) return Palette::paleAmber;
    if (status == QStringLiteral("Partially dispatched")) return Palette::reservedFill;
    if (status == QStringLiteral("Fulfilled")) return Palette::fulfilledFill;
    if (status == kRejected || status == QStringLiteral("Cancelled")) return Palette::paleRed;
    return Palette::draftFill;
}

// Accepted and Fulfilled share a text colour; only their backgrounds tell them apart.
QRgb orderStatusText(const QString& status)
{
    if (status == QStringLiteral("Accepted") || status == QStringLiteral("Fulfilled")) return Palette::primary;
    if (status == kPending) return Palette::warning;
    if (status == QStringLiteral("Partially dispatched")) return Palette::dispatchedBlue;
    if (status == kRejected || status == QStringLiteral("Cancelled")) return Palette::danger;
    return Palette::text;
}

QString orderCardTitle(const Json& order)
{
    return textAt(order, "number") + QStringLiteral(" · ") + textAt(order, "company");
}

QString orderCardSummary(const Json& order, bool showRates)
{
    QStringList parts;
    if (const QString date = textAt(order, "orderDate"); !date.isEmpty()) parts << date;
    // -1 marks a missing count, as 0 is a real one. Without a count, the entries of "lines" are
    // counted instead, or 0 if that isn't an array.
    qint64 lines = wholeOr(order, "lineCount", -1);
    if (lines < 0) {
        const Json& list = valueAt(order, "lines");
        lines = list.is_array() ? qint64(list.size()) : 0;
    }
    parts << counted(lines, QStringLiteral("line"));
    // The value is tested as a number but shown as the service wrote it, so 2.5 reads "2.5 box";
    // zero or missing adds nothing.
    if (numberAt(order, "totalBoxes").value_or(0) > 0) parts << written(order, "totalBoxes") + QStringLiteral(" box");
    if (const auto pieces = numberAt(order, "totalPieces")) parts << formatQty(*pieces) + QStringLiteral(" qty");
    if (const auto sent = numberAt(order, "totalDispatchedQty"); sent && *sent > 0)
        parts << QStringLiteral("Dispatched ") + formatQty(*sent);
    // A draft shows no pending quantity even if the record has one.
    if (const auto pending = numberAt(order, "totalPendingQty"); pending && *pending > 0 && orderStatusOf(order) != QStringLiteral("Draft"))
        parts << QStringLiteral("Pending ") + formatQty(*pending);
    if (const QString by = textAt(order, "salesmanName"); !by.isEmpty()) parts << QStringLiteral("By: ") + by;
    // Shown only to users allowed to see rates, and only when the field holds a number; the
    // pointer is tested before it is read.
    if (const Json* amount = fieldAt(order, "totalPaise"); showRates && amount && amount->is_number()) parts << money(*amount);
    return parts.join(QStringLiteral(" · "));
}

// Only the staged text depends on narrow. An unknown or missing status gives an empty string,
// meaning no tag.
QString orderTallyTag(const Json& order, bool narrow)
{
    const QString status = textAt(valueAt(order, "tallyVoucherSync"), "status");
    if (status == QStringLiteral("synced")) return QStringLiteral("Tally SO synced");
    if (status == QStringLiteral("staged")) return narrow ? QStringLiteral("Queued for Tally SO") : QStringLiteral("Queued for Tally");
    if (status == QStringLiteral("failed")) return QStringLiteral("Tally SO failed");
    return {};
}

qint64 orderZeroStockCount(const Json& order)
{
    return std::max<qint64>(0, wholeOr(order, "zeroStockLineCount", 0));
}

QString queueCardCaption(const Json& order)
{
    QString salesman = textAt(order, "salesmanName");
    // The creator stands in for a missing salesman, and a dash for both, so the label is never
    // left without a value.
    if (salesman.isEmpty()) salesman = textAt(order, "createdByName");
    if (salesman.isEmpty()) salesman = QStringLiteral("—");
    QString text = QStringLiteral("Salesman: ") + salesman + QStringLiteral(" · Date: ") + textAt(order, "orderDate");
    if (const QString city = textAt(order, "city"); !city.isEmpty()) text += QStringLiteral(" · ") + city;
    return text;
}

QStringList queueCardFacts(const Json& order)
{
    QStringList facts;
    facts << counted(wholeOr(order, "lineCount", 0), QStringLiteral("variant"));
    // Boxes are cut to a whole number here, so 2.5 counts as 2, and the fact is left out at 0. The
    // variant count and the quantity are shown even when they are 0.
    if (const qint64 boxes = wholeOr(order, "totalBoxes", 0); boxes > 0) facts << counted(boxes, QStringLiteral("box"), QStringLiteral("boxes"));
    facts << formatQty(numberAt(order, "totalPieces").value_or(0)) + QStringLiteral(" qty");
    return facts;
}
