#include "article_view.h"

#include "permissions.h"

namespace {

constexpr const char* kSummaryKeys[] = {"id",   "name",  "sku",    "category", "audience",  "sizes",
                                        "colors", "fabric", "unit", "minQty",   "packingQuantity",
                                        "pricePaise", "taxBps", "availabilityPolicy", "photoVersion",
                                        "photoCount", "stock", "updatedAt"};

} // namespace

Json articleForUser(const Json& article, const UserRow& user)
{
    Json view = article;
    if (!permitted(user.role, user.grants, "catalogue.rates")) view.erase("pricePaise");
    if (!permitted(user.role, user.grants, "catalogue.stock")) view.erase("stock");
    return view;
}

Json articleSummary(const Json& article, const UserRow& user)
{
    const auto visible = articleForUser(article, user);
    Json summary = Json::object();
    for (const auto* key : kSummaryKeys)
        if (const auto it = visible.find(key); it != visible.end()) summary[key] = *it;
    if (const auto stock = visible.find("stock"); stock != visible.end() && stock->is_object()) {
        summary["stockStatus"] = stock->value("status", "");
        if (stock->contains("available")) summary["availableQuantity"] = (*stock)["available"];
    }
    return summary;
}
