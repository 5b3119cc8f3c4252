#include "tally/tally_sync_rights.h"

#include "access/rights.h"

TallySyncRights tallySyncRights(const UserRow& user)
{
    // holds() gives the owner every key.
    TallySyncRights rights;
    rights.sync = holds(user, "tally.sync");
    rights.view = rights.sync || holds(user, "catalogue.edit");
    rights.live = holds(user, "tally.live");
    rights.catalogue = catalogueRights(user);
    return rights;
}
