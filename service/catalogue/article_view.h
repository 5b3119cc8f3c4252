#pragma once

#include "access/accounts.h"
#include "common/json.h"

struct CatalogueRights;

// An article as `user` may see it: selling rates only with catalogue.rates,
// the stock snapshot only with catalogue.stock, the note only with catalogue.notes.view.
[[nodiscard]] Json articleForUser(const Json& article, const UserRow& user);
// The short form the workspace snapshot lists (palette, pickers): identity,
// rate, tax and the stock figures flattened, already pruned for `user`.
[[nodiscard]] Json articleSummary(const Json& article, const UserRow& user);
[[nodiscard]] Json articleSummary(const Json& article, const CatalogueRights& rights);
