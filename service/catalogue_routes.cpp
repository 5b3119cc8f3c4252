/*
 * Answers the pickers' article list: a signed-in user with the view right gets the unarchived
 * articles of their workspace that match a search text. The handler reads the articles inside the
 * store call, then filters and pages them in memory after it. Without paged=true the answer holds
 * all matches and carries no page fields.
 */
#include "article_view.h"
#include "documents.h"
#include "rights.h"
#include "router.h"
#include "routes.h"
#include "service_context.h"
#include "store.h"
#include "text_util.h"

#include <algorithm>

namespace {

constexpr auto kNoCatalogue = "The catalogue is not enabled for your account.";
// Pickers page articles by 48.
constexpr std::size_t kItemsPageSize = 48;

// Name, code, stock group, colours and sizes: what the pickers say they search.
bool matches(const Json& article, const std::string& needle)
{
    // The needle must arrive lowercased, since only the haystack is lowered here. Fields are
    // joined by spaces, so "shirt sh-01" finds the name "Blue Shirt" with the code "SH-01".
    if (needle.empty()) return true;
    std::string haystack = article.value("name", "") + " " + article.value("sku", "") + " " +
                           article.value("category", "") + " " + article.value("barcode", "");
    for (const auto* list : {"colors", "sizes"})
        if (const auto it = article.find(list); it != article.end() && it->is_array())
            for (const auto& value : *it)
                if (value.is_string()) haystack += " " + value.get<std::string>();
    return lowered(haystack).find(needle) != std::string::npos;
}

} // namespace

void addCatalogueRoutes(Router& router, ServiceContext& context)
{
    // The plain article list of the pickers; browsing with facets is its own route.
    router.add("GET", "/catalogue/items", [&context](Call& call) {
        requireRight(call, "catalogue.view", kNoCatalogue);
        const auto needle = lowered(trimmed(call.query("q")));
        const bool paged = call.query("paged") == "true";
        const auto page = std::size_t(pageParameter(call));

        const auto& user = call.signedIn();
        const auto articles = context.store.with(
            [&](SqliteDb& db) { return listDocuments(db, user.workspaceId, "article"); });
        // These pointers lead into articles, which must stay alive and unchanged until the items
        // are built.
        std::vector<const Json*> found;
        for (const auto& article : articles)
            if (!article.body.value("archived", false) && matches(article.body, needle)) found.push_back(&article.body);

        Json items = Json::array();
        // Pages count from 0: page 2 covers indexes 96 to 143. A page past the end gives no items,
        // while total still counts all matches.
        const auto first = paged ? page * kItemsPageSize : 0;
        const auto last = paged ? first + kItemsPageSize : found.size();
        for (auto i = first; i < found.size() && i < last; ++i) items.push_back(articleForUser(*found[i], user));
        Json answer{{"items", std::move(items)}, {"total", found.size()}};
        if (paged) {
            answer["page"] = page;
            answer["pageSize"] = kItemsPageSize;
        }
        sendJson(call.response, answer);
    });
}
