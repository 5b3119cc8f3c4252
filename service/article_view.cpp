/*
 * Shapes a catalogue article for one user. articleForUser prunes it by the user's catalogue
 * rights, and articleSummary picks the short list of fields from that pruned copy.
 */
#include "article_view.h"

#include "catalogue_store.h"

namespace {

constexpr const char* kSummaryKeys[] = {"id",   "name",  "sku",    "category", "audience",  "sizes",
                                        "colors", "fabric", "unit", "minQty",   "packingQuantity",
                                        "pricePaise", "taxBps", "availabilityPolicy", "photoVersion",
                                        "photoCount", "stock", "updatedAt"};

} // namespace

// One pruning rule for the snapshot and the catalogue routes.
Json articleForUser(const Json& article, const UserRow& user)
{
    return prunedArticle(article, catalogueRights(user));
}

Json articleSummary(const Json& article, const UserRow& user)
{
    // Reading from the pruned copy keeps a field the user may not see out of the summary,
    // including the two stock values below.
    const auto visible = articleForUser(article, user);
    Json summary = Json::object();
    for (const auto* key : kSummaryKeys)
        if (const auto it = visible.find(key); it != visible.end()) summary[key] = *it;
    // The stock object is also flattened: an available of 12 becomes availableQuantity 12, and
    // when it is absent the key is left out.
    if (const auto stock = visible.find("stock"); stock != visible.end() && stock->is_object()) {
        summary["stockStatus"] = stock->value("status", "");
        if (stock->contains("available")) summary["availableQuantity"] = (*stock)["available"];
    }
    return summary;
}
