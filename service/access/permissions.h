#pragma once

#include "common/json.h"

#include <string_view>

// The access record handed to a user: {role, permissions:{key: bool…}}, keys in
// catalogue order. Owners hold every key; teammates hold the staff defaults
// changed by their explicit grants.
[[nodiscard]] Json accessRecord(std::string_view role, const Json& grants);
// What the service enforces; the same answer the access record gives.
[[nodiscard]] bool permitted(std::string_view role, const Json& grants, std::string_view key);
