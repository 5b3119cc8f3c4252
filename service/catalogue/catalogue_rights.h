#pragma once

#include "access/accounts.h"
#include "http/http_call.h"

#include <utility>

// What a user may see of the catalogue.
struct CatalogueRights
{
    bool view = false;
    bool rates = false;
    bool stock = false;
    bool photos = false;
    bool notes = false;
};
[[nodiscard]] CatalogueRights catalogueRights(const UserRow& user);

constexpr auto kNoCatalogue = "The catalogue is not enabled for your account.";
// 403 unless the signed-in user holds catalogue.view; returns the user's rights.
CatalogueRights requireCatalogue(const Call& call);
// Every catalogue route, read or write, sits behind catalogue.view before the right of its own:
// a teammate kept away from the catalogue may not change it either.
template <typename Handler>
auto catalogueRoute(Handler handler)
{
    return [handler = std::move(handler)](Call& call) {
        requireCatalogue(call);
        handler(call);
    };
}
