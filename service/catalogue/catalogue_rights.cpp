/*
 * Reads a user's role and grants into the catalogue flags; requireCatalogue hands them to
 * requireView, with kNoCatalogue as the refusal text.
 */
#include "catalogue/catalogue_rights.h"

#include "access/permissions.h"
#include "access/rights.h"

CatalogueRights catalogueRights(const UserRow& user)
{
    const auto has = [&](const char* key) { return permitted(user.role, user.grants, key); };
    // Filled by position: the keys must keep the order of the struct's members.
    return CatalogueRights{has("catalogue.view"), has("catalogue.rates"), has("catalogue.stock"),
                           has("catalogue.photos"), has("catalogue.notes.view")};
}

CatalogueRights requireCatalogue(const Call& call)
{
    return requireView(catalogueRights(call.signedIn()), kNoCatalogue);
}
