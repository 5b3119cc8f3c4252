#include "tally/tally_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"

void registerTallyDialogs()
{
    [[maybe_unused]] SectionDialogs& dialogs = sectionDialogs();
}
