/*
 * Turns a user's access record into the studio's two rights.
 */
#include "customisation/quarn_rights.h"

#include "access/rights.h"

QuarnRights quarnRights(const UserRow& user) { return QuarnRights{holds(user, "quarn.view"), holds(user, "quarn.manage")}; }
