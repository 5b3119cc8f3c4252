/*
 * Handles choosing a customer, adding a new one and opening the customer's order history. A quick
 * add ends in the ordinary choice, so the form takes a customer from one place only. Each step
 * waits on a dialog or the service and afterwards checks that the composer is still there.
 */
#include "orders/composer/order_composer_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "kit/kit_dialog.h"
#include "kit/kit_section_dialogs.h"
#include "orders/composer/order_customer_history.h"
#include "orders/composer/order_history_drawer.h"
#include "orders/record_values.h"

namespace {

QCoro::Task<void> showHistoryDrawer(QWidget* screen, CustomerHistoryDrawerState& drawer)
{
    if (!screen) co_return;
    // The drawer state can be deleted while the dialog is open, so it is closed afterwards only if
    // it still exists.
    const QPointer<CustomerHistoryDrawerState> watched(&drawer);
    auto* dialog = new OrderHistoryDrawer(drawer, screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogFinished(dialog);
    if (watched) watched->close();
}

} // namespace

bool OrderComposerState::quickAddOffered() const
{
    const bool editor = customerHooks.newCustomer || sectionDialogs().leadEditor;
    return editor && editable() && rights().ownerOr(Right::crmCreate, Unloaded::granted);
}

QCoro::Task<void> OrderComposerState::chooseCustomer()
{
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    // A local copy keeps the function alive while it runs, even if the composer and its hooks go
    // away.
    const auto pick = customerHooks.pickCustomer;
    // The customer button stands disabled otherwise; the quick add comes here too.
    if (!api || !pick || gone() || !editable() || m_busy) co_return;
    const std::optional<std::vector<Json>> chosen = co_await pick(m_screen, *api);
    if (!self || gone() || !chosen || chosen->empty()) co_return;
    // The picker can return several records; an order has one customer, so the first is taken.
    applyCustomer(chosen->front());
    emit changed();
    scheduleDraftSave();
}

// Saves a customer, reads the directory again and then opens the picker. The new customer is not
// applied by itself: the user still picks it.
QCoro::Task<void> OrderComposerState::quickAddCustomer()
{
    if (!quickAddOffered() || gone()) co_return;
    const QPointer<OrderComposerState> self(this);
    const QPointer<SalesApi> api = m_setup.api;
    if (!api) co_return;
    bool saved = false;
    if (customerHooks.newCustomer) {
        const auto open = customerHooks.newCustomer;
        saved = co_await open(m_screen, *api);
    } else {
        const auto open = sectionDialogs().leadEditor;
        saved = co_await open(m_screen, *api, std::nullopt, false);
    }
    if (!self || gone() || !saved || !api) co_return;
    std::vector<Json> customers;
    try {
        const Json answer = co_await api->call(QStringLiteral("/customer-directory?page=0"));
        customers = records(answer, "items");
    } catch (const std::exception& failure) {
        // The customer was saved; the user learns why the picker did not follow.
        if (self && !gone()) announce(failureText(failure));
        co_return;
    }
    if (!self || gone() || customers.empty()) co_return;
    co_await chooseCustomer();
}

QCoro::Task<void> OrderComposerState::openCustomerHistoryDrawer()
{
    if (!m_form.customer || gone()) co_return;
    const QPointer<OrderComposerState> self(this);
    // The history is fetched only when the form does not hold it yet. The customer may have been
    // cleared during that wait, hence the second test.
    if (!m_form.customerContext && presentAt(*m_form.customer, "id")) {
        co_await fetchCustomerContext(textAt(*m_form.customer, "id"));
        if (!self || gone() || !m_form.customer) co_return;
    }
    // The composer owns the drawer as its Qt parent, so closing the composer deletes it and
    // empties this pointer.
    const QPointer<CustomerHistoryDrawerState> drawer =
        new CustomerHistoryDrawerState(*this, CustomerHistory::from(m_form.customerContext), this);
    const CustomerChoiceHooks::DrawerShow show = customerHooks.showDrawer ? customerHooks.showDrawer : showHistoryDrawer;
    co_await show(m_screen, *drawer);
    if (!drawer) co_return;
    // Does nothing if the drawer already closed itself; deletion waits for the event loop, so
    // calls still on the stack can finish.
    drawer->close();
    drawer->deleteLater();
}
