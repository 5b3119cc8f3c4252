#include "orders/order_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"
#include "kit/section_registry.h"
#include "orders/forms/order_form_entry.h"

void registerOrderDialogs()
{
    // Other sections open the order form through this, without knowing the order folder.
    sectionDialogs().orderForm = [](QWidget* parent, SectionContext context, QStringList articleIds) {
        const auto refresh = [context] { return context.refresh(); };
        return openOrderForm(parent, context.api(),
                             {.articleIds = std::move(articleIds), .me = context.user(), .refreshShell = refresh});
    };
}
