/*
 * Fills two slots of the shared section dialogs with lambdas, so that callers can open these
 * dialogs without including their headers.
 */
#include "customers/customer_tools_registration.h"

#include "customers/enquiry_dialog.h"
#include "customers/product_editor.h"
#include "kit/kit_section_dialogs.h"

void registerCustomerToolDialogs()
{
    SectionDialogs& dialogs = sectionDialogs();
    dialogs.enquiry = [](QWidget* parent, SalesApi& api) { return openEnquiryDialog(parent, api); };
    dialogs.productEditor = [](QWidget* parent, SalesApi& api) { return openProductEditor(parent, api); };
}
