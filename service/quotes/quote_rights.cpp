/*
 * Looks up four access rights and fills QuoteRights by position, in its field order.
 */
#include "quotes/quote_rights.h"

#include "access/rights.h"

QuoteRights quoteRights(const UserRow& user)
{
    return QuoteRights{holds(user, "quotations.view"), holds(user, "quotations.create"),
                       holds(user, "quotations.discount_unlimited"), holds(user, "catalogue.rates")};
}
