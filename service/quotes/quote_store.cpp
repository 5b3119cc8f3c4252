/*
 * Prices and stores a new quotation, then moves the workspace revision and writes the audit entry,
 * all on the caller's `db`.
 */
#include "quotes/quote_store.h"

#include "access/secure_random.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"

Json saveNewQuote(SqliteDb& db, const UserRow& user, const QuoteRequest& request, const Json& customer,
                  const std::vector<Json>& articles, const std::string& today, const Json& extra)
{
    // With 6 quotations stored in this workspace, the new one gets serial 7.
    const int serial = int(documentsOf(db, user.workspaceId, "quote")->size()) + 1;
    const auto now = nowStamp();
    const QuoteIdentity identity{"qt-" + secureRandomHex(8), quoteNumber(today, serial), now, user.name, user.id};
    auto quote = pricedQuote(request, customer, articles, identity);
    // Copied after pricing, so an extra field replaces a priced one of the same name.
    for (const auto& [key, value] : extra.items()) quote[key] = value;
    putDocument(db, user.workspaceId, "quote", identity.id, quote, now);
    moveRevision(db, user.workspaceId);
    recordAudit(db, user.workspaceId, &user, "quote.created", identity.number);
    return quote;
}
