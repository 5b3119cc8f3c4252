#pragma once

#include "common/json.h"

#include <string>
#include <string_view>

// The access record handed to a user: {role, permissions:{key: bool…}}, keys in
// catalogue order. Owners hold every key; teammates hold what is in force for them:
// their explicit grants, else the action they follow (`inherits`), else the staff
// default, and only while every action it requires is in force too.
[[nodiscard]] Json accessRecord(std::string_view role, const Json& grants);
// What the service enforces; the same answer the access record gives.
[[nodiscard]] bool permitted(std::string_view role, const Json& grants, std::string_view key);

// The action catalogue as the staff access dialog reads it, in catalogue order:
// {key: {label, module (null for none), ownerOnly, requires, inherits (null for none), staff}}.
[[nodiscard]] Json actionCatalogue();

// The explicit grants a teammate's access save stands for: `sent` (key → bool, any subset of
// the catalogue) checked key by key, with the entries that only repeat what the key would
// follow anyway left out. `refusal` is set, and `grants` null, when a key is unknown, a value
// is not true or false, or an owner-only action is granted.
struct GrantsReading
{
    Json grants;
    std::string refusal;
};
[[nodiscard]] GrantsReading explicitGrants(const Json& sent);
