#pragma once

#include "http/http_call.h"

#include <string_view>

// The service's own gate: 403 with `message` unless the signed-in user holds `key`.
void requireRight(const Call& call, std::string_view key, const char* message);
void requireOwner(const Call& call, const char* message);
[[nodiscard]] bool holds(const UserRow& user, std::string_view key);
[[nodiscard]] bool isOwner(const UserRow& user);

// A family's rights (CatalogueRights, OrderRights, …), once the user may open the family at all:
// 403 with `message` otherwise.
template <typename Rights>
Rights requireView(Rights rights, const char* message)
{
    if (!rights.view) throw HttpError(403, message);
    return rights;
}
