/*
 * Loads, searches and pages one customer's order forms and builds the texts of their rows. Page,
 * search text and customer go into requestPath, and load sends it, keeps the answer and emits
 * changed. Typing reaches load through the pause timer, while clearing, paging and workspace
 * changes call it directly. Overlapping loads are settled by m_generation.
 */
#include "orders/forms/order_forms_panel_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "orders/record_values.h"

OrderFormsPanelState::OrderFormsPanelState(SalesApi& api, QString customerId, QObject* parent)
    : QObject(parent), m_api(&api), m_customerId(std::move(customerId))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kSearchPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] { load(true); });
    // Another screen's change may add, decide or remove one of these order forms.
    m_workspace = connect(&api, &SalesApi::workspaceChanges, this, [this] { load(); });
}

OrderFormsPanelState::~OrderFormsPanelState()
{
    close();
}

void OrderFormsPanelState::close()
{
    // Setting the flag also makes a load that is still waiting drop its answer. Running this twice
    // does no harm, which matters as both the panel's and this object's destructor call it.
    m_closed = true;
    m_pause.stop();
    disconnect(m_workspace);
}

QString OrderFormsPanelState::requestPath() const
{
    // The page is sent counted from zero, while pageText adds one: m_page 2 sends page=2 and reads
    // "Page 3".
    return QStringLiteral("/order-forms?q=") + pathSegment(m_search.trimmed()) + QStringLiteral("&page=")
           + QString::number(m_page) + QStringLiteral("&customerId=") + pathSegment(m_customerId);
}

QCoro::Task<void> OrderFormsPanelState::load(bool reset)
{
    if (m_closed) co_return;
    const QPointer<OrderFormsPanelState> self(this);
    if (reset) m_page = 0;
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    emit changed();
    // self is tested first, since after the wait this object may no longer exist.
    const auto latest = [&] { return self && !self->m_closed && self->m_generation == generation; };
    try {
        if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
        const Json answer = co_await m_api->call(requestPath());
        // Items and total are read into locals first, so an exception while reading leaves the
        // previous page in place.
        std::vector<Json> items = records(answer, "items");
        const qint64 total = wholeAt(answer, "total").value_or(0);
        if (latest()) {
            m_items = std::move(items);
            m_total = total;
        }
    } catch (const std::exception& failure) {
        if (latest()) m_error = failureText(failure);
    }
    // A superseded load leaves here, so it cannot end the loading state of the newer one.
    if (!latest()) co_return;
    m_loading = false;
    emit changed();
}

void OrderFormsPanelState::setSearchText(const QString& text)
{
    if (m_closed) return;
    m_search = text;
    m_pause.start();
    emit changed();
}

void OrderFormsPanelState::clearSearch()
{
    if (m_closed) return;
    // Without this stop, a pause begun by earlier typing would run out and load a second time.
    m_pause.stop();
    m_search.clear();
    load(true);
}

void OrderFormsPanelState::previousPage()
{
    if (!canGoPrevious()) return;
    --m_page;
    load();
}

void OrderFormsPanelState::nextPage()
{
    // With 95 orders and 40 a page, page 0 (40 < 95) and page 1 (80 < 95) can go on, page 2 (120)
    // cannot. While a load runs the step is refused.
    if (!canGoNext()) return;
    ++m_page;
    load();
}

QString OrderFormsPanelState::pageText() const
{
    return QStringLiteral("Page %1 · %2").arg(m_page + 1).arg(counted(m_total, QStringLiteral("order form")));
}

QString orderFormRowTitle(const Json& order)
{
    return textAt(order, "number") + QStringLiteral(" · ") + textAt(order, "company");
}

QString orderFormRowSubtitle(const Json& order)
{
    // Without a delivery date an accepted order reads "Accepted · Delivery: To confirm".
    const QString delivery = textAt(order, "deliveryDate");
    return textAt(order, "status") + QStringLiteral(" · Delivery: ")
           + (delivery.isEmpty() ? QStringLiteral("To confirm") : delivery);
}

std::optional<QString> orderFormRowAmount(const Json& order)
{
    const Json* total = presentAt(order, "totalPaise");
    // A total stored as text counts as none, and the row then gets no amount label.
    if (!total || !total->is_number()) return std::nullopt;
    return money(*total);
}
