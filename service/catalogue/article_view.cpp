#include "catalogue/article_view.h"

#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"

#include <algorithm>
#include <optional>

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

Json articleSummary(const Json& article, const UserRow& user) { return articleSummary(article, catalogueRights(user)); }

Json articleSummary(const Json& article, const CatalogueRights& rights)
{
    // Picked from the record itself under the pruning rules, rather than from a pruned
    // copy of the whole record: the snapshot makes one for every article.
    const auto hidden = [&](std::string_view key) {
        if (!rights.stock && key == "stock") return true;
        return !rights.rates && std::any_of(std::begin(kRateKeys), std::end(kRateKeys),
                                            [&](const char* rate) { return key == rate; });
    };
    Json summary = Json::object();
    if (!article.is_object()) return summary;
    // A field a spoiled record cannot hold is left out (and tidied only then).
    for (const auto* key : kSummaryKeys)
        if (const auto it = article.find(key); it != article.end() && !hidden(key))
            if (auto kept = readableField(key, *it)) summary[key] = std::move(*kept);
    if (const auto stock = summary.find("stock"); stock != summary.end() && stock->is_object()) {
        auto status = stock->value("status", "");
        auto available = stock->contains("available") ? std::optional<Json>((*stock)["available"]) : std::nullopt;
        summary["stockStatus"] = std::move(status);
        if (available) summary["availableQuantity"] = std::move(*available);
    }
    return summary;
}
