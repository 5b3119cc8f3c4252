#pragma once

// Fills the quotation editor's hook, through which the Quotations section, the palette and the
// Overview create a quotation.
void registerSaleBooksDialogs();
