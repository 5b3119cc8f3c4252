/*
 * Puts a function that opens the quotation editor into the shared dialog hooks, so callers need
 * only the hook.
 */
#include "sale_books/sale_books_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"
#include "sale_books/quote_editor/quote_editor.h"

void registerSaleBooksDialogs()
{
    sectionDialogs().quoteEditor = [](QWidget* parent, SalesApi& api, QuoteEditorInput input) {
        return openQuoteEditor(parent, api, std::move(input));
    };
}
