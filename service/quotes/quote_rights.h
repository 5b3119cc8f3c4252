#pragma once

#include "access/accounts.h"

// What a user may do with quotations, read once from their access record.
struct QuoteRights
{
    bool view = false;              // quotations.view: the list
    bool create = false;            // quotations.create: a new quotation, also one made from an order form
    bool unlimitedDiscount = false; // quotations.discount_unlimited: above the staff discount
    bool rates = false;             // catalogue.rates: the rates and amounts of a quotation
};
[[nodiscard]] QuoteRights quoteRights(const UserRow& user);
