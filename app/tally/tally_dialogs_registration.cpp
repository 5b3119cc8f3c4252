/*
 * Fills the shared dialog table with the Tally openers, so it must run before a section uses those
 * entries.
 */
#include "tally/tally_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"
#include "tally/import/tally_import_dialog.h"
#include "tally/parties/tally_party_import_dialog.h"
#include "tally/sync/catalogue_sync_bar.h"

void registerTallyDialogs()
{
    SectionDialogs& dialogs = sectionDialogs();
    dialogs.tallyPartyImport = openTallyPartyImport;
    dialogs.tallyImport = openTallyImport;
    // Each call builds a new bar under the given parent.
    dialogs.catalogueSyncBar = [](const CatalogueSyncBarInput& input, QWidget* parent) -> QWidget* { return new CatalogueSyncBar(input, parent); };
}
