/*
 * Plugs the lead editor and the conversation dialog into the shared SectionDialogs hooks, moving
 * the customer and history on to the openers; it must run before anything uses those two hooks.
 */
#include "customers/customer_dialogs_registration.h"

#include "customers/conversation_dialog.h"
#include "customers/lead_editor.h"
#include "kit/kit_section_dialogs.h"

void registerLeadDialogs()
{
    SectionDialogs& dialogs = sectionDialogs();
    dialogs.leadEditor = [](QWidget* parent, SalesApi& api, std::optional<Json> customer, bool enquiryDraft) {
        return openLeadEditor(parent, api, std::move(customer), enquiryDraft);
    };
    dialogs.conversation = [](QWidget* parent, SalesApi& api, Json customer, std::vector<Json> history) {
        return openConversationDialog(parent, api, std::move(customer), std::move(history));
    };
}
