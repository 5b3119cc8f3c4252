#include "crm_tools/crm_tools_dialogs_registration.h"

#include "crm_tools/call_review/call_review_inbox.h"
#include "crm_tools/contact_import/contact_import_dialog.h"
#include "kit/kit_section_dialogs.h"

void registerCrmToolsDialogs()
{
    SectionDialogs& dialogs = sectionDialogs();
    dialogs.contactImport = openContactImport;
    dialogs.callReview = openCallReview;
}
