#include "tally/tally_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"
#include "tally/import/tally_import_dialog.h"

void registerTallyDialogs()
{
    [[maybe_unused]] SectionDialogs& dialogs = sectionDialogs();
    dialogs.tallyImport = openTallyImport;
}
