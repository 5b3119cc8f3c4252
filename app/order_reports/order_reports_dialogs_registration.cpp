#include "order_reports/order_reports_dialogs_registration.h"

#include "orders/composer/order_composer_screen.h"
#include "order_reports/slip/order_slip_pdf.h"
#include "order_reports/slip/order_whatsapp.h"

void registerOrderReportsDialogs()
{
    // Every composer, however it is opened, reads these through its wiring.
    OrderSharingHooks& hooks = orderSharingHooks();
    hooks.exportSlip = exportOrderSlip;
    hooks.share = shareOrderText;
}
