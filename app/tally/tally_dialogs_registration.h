#pragma once

// Lends the Tally import, the party import and the catalogue's sync bar to the sections that
// open them.
void registerTallyDialogs();
