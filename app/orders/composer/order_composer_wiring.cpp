/*
 * Supplies the composer with the dialogs and hooks it calls, so that the state itself need not
 * know the widgets behind them. Small adapters bring each dialog to the signature the composer
 * expects and report a cancelled dialog as an empty optional. The wiring is put together on
 * request, from whatever editor and sharing hooks are registered at that moment.
 */
#include "orders/composer/order_composer_screen.h"
#include "orders/composer/order_composer_wiring.h"

#include "api/sales_api.h"
#include "catalogue/article_edit_dialog.h"
#include "orders/composer/order_item_area.h"
#include "orders/record_picker/order_record_picker.h"
#include "orders/variant_picker/order_variant_matrix.h"
#include "orders/variant_picker/order_variant_picker_dialog.h"

namespace {

QCoro::Task<std::optional<std::vector<OrderLineDraft>>> pickVariants(QWidget* screen, OrderVariantPickerArgs args)
{
    // Copied before the arguments are moved into the dialog, because the callback is still needed
    // after it closes.
    const std::function<void(const Json&)> updated = args.onArticleUpdated;
    std::optional<OrderVariantPickerResult> result = co_await showOrderVariantPickerDialog(screen, std::move(args));
    if (!result) co_return std::nullopt;
    // What the barcode editor saved while the picker was open is the article from now on.
    if (result->savedArticle && updated) updated(*result->savedArticle);
    co_return std::move(result->lines);
}

QCoro::Task<std::optional<std::vector<Json>>> pickRecords(QWidget* screen, QPointer<SalesApi> api,
                                                          WorkspaceRecordPick pick)
{
    // A closed workspace looks the same to the caller as a picker left without a choice.
    if (!api) co_return std::nullopt;
    RecordPickOptions options;
    options.forOrders = pick.forOrders;
    options.selected = QSet<QString>(pick.selected.begin(), pick.selected.end());
    co_return co_await pickWorkspaceRecords(screen, api.data(), pick.customers, options);
}

QCoro::Task<std::optional<Json>> editBarcodes(QWidget* screen, QPointer<SalesApi> api, Json article)
{
    // Looked up again at each call instead of being kept from the time the wiring was built.
    const ArticleBarcodeEditor editor = articleBarcodeEditor();
    if (!editor || !api) co_return std::nullopt;
    co_return co_await editor(screen, *api, std::move(article));
}

QCoro::Task<std::optional<std::vector<Json>>> pickCustomer(QWidget* screen, SalesApi& api)
{
    co_return co_await pickWorkspaceRecords(screen, &api, true);
}

QCoro::Task<void> chooseCustomer(OrderComposerState& state)
{
    co_await state.chooseCustomer();
}

QCoro::Task<void> quickAddCustomer(OrderComposerState& state)
{
    co_await state.quickAddCustomer();
}

QCoro::Task<void> openHistory(OrderComposerState& state)
{
    co_await state.openCustomerHistoryDrawer();
}

OrderAddingDialogs addingDialogs()
{
    OrderAddingDialogs dialogs;
    dialogs.variantPicker = pickVariants;
    dialogs.recordPicker = pickRecords;
    dialogs.variantMatrix = showOrderVariantMatrixDialog;
    // Offered only once the barcode subsystem has registered its editor.
    if (articleBarcodeEditor()) dialogs.barcodeEditor = editBarcodes;
    return dialogs;
}

} // namespace

// One shared object for the whole program, handed out by reference so that others can fill it. The
// wiring reads it when it is built, so hooks set later do not reach a composer already wired.
OrderSharingHooks& orderSharingHooks()
{
    static OrderSharingHooks hooks;
    return hooks;
}

// The one place the composer is wired to the rest of the order folder.
OrderComposerWiring orderComposerWiring()
{
    OrderComposerWiring wiring;
    wiring.itemArea = makeOrderItemArea;
    wiring.chooseCustomer = chooseCustomer;
    wiring.quickAddCustomer = quickAddCustomer;
    wiring.openCustomerHistoryDrawer = openHistory;
    wiring.pickCustomer = pickCustomer;
    wiring.addingDialogs = addingDialogs();
    wiring.sharing = orderSharingHooks();
    return wiring;
}

// A running article search has a flag of its own, so both are asked.
bool composerWorking(const OrderComposerState& state)
{
    return state.busy() || state.search().searching;
}
