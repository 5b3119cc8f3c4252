#pragma once

#include "access/accounts.h"

// What a user may do in the customisation studio, read once from their access record.
struct QuarnRights
{
    bool view = false;   // quarn.view: the state and the export
    bool manage = false; // quarn.manage: every change, and checking a pack before installing it
};
[[nodiscard]] QuarnRights quarnRights(const UserRow& user);
