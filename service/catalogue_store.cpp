/*
 * Reads and writes a workspace's article and audience records and cuts articles down to what a
 * user may see. Article lists are cached per workspace together with the revision they were read
 * at; saveArticle drops the cached list and moves the revision, so a later read loads afresh. The
 * rights worked out from a user's role and grants decide which fields the pruning functions
 * remove.
 */
#include "catalogue_store.h"

#include "permissions.h"
#include "store.h"
#include "text_util.h"

#include <map>
#include <mutex>

namespace {

struct CachedArticles
{
    std::string revision;
    ArticleList articles;
};

// Every use runs under the store's lock; this lock only guards the map itself.
std::mutex g_cacheMutex;
// The transparent comparison lets find take a string_view without building a string for the
// lookup.
std::map<std::string, CachedArticles, std::less<>> g_cache;

void forget(std::string_view workspaceId)
{
    std::lock_guard lock(g_cacheMutex);
    if (const auto it = g_cache.find(workspaceId); it != g_cache.end()) g_cache.erase(it);
}

} // namespace

// The list is shared, not copied. A caller that still holds it can go on reading after forget has
// dropped the cache entry, but sees none of the writes made since.
ArticleList workspaceArticles(SqliteDb& db, std::string_view workspaceId)
{
    const auto revision = workspaceRevision(db, workspaceId);
    {
        std::lock_guard lock(g_cacheMutex);
        if (const auto it = g_cache.find(workspaceId); it != g_cache.end() && it->second.revision == revision)
            return it->second.articles;
    }
    auto list = std::make_shared<std::vector<Json>>();
    for (auto& document : listDocuments(db, workspaceId, "article")) list->push_back(std::move(document.body));
    ArticleList shared = std::move(list);
    // A list read amid a write that may yet be rolled back is never kept.
    if (db.changedUncommitted()) return shared;
    std::lock_guard lock(g_cacheMutex);
    g_cache[std::string(workspaceId)] = CachedArticles{revision, shared};
    return shared;
}

std::optional<Document> loadArticle(SqliteDb& db, std::string_view workspaceId, std::string_view id)
{
    return findDocument(db, workspaceId, "article", id);
}

Json saveArticle(SqliteDb& db, std::string_view workspaceId, Json article, ArticleStamp stamp)
{
    // Taken as Json first, because asking value() for a string throws when the stored updatedAt is
    // of another type, such as null.
    const auto previous = article.value("updatedAt", Json());
    const auto before = previous.is_string() ? previous.get<std::string>() : std::string();
    // With keep an existing stamp stays as it is, but an article whose stamp is missing or "" gets
    // a new one all the same.
    const auto updatedAt = stamp == ArticleStamp::keep && !before.empty() ? before : stampAfter(before);
    article["updatedAt"] = updatedAt;
    const auto id = article.value("id", std::string());
    putDocument(db, workspaceId, "article", id, article, updatedAt);
    // A write that forgot to move the revision must still not leave a stale list.
    forget(workspaceId);
    moveRevision(db, workspaceId);
    return article;
}

Json articlePhotoEntries(const Json& article)
{
    auto photos = article.value("photos", Json::array());
    if (!photos.is_array()) photos = Json::array();
    // An article without photo entries but with a non-blank photoVersion is given one primary
    // entry, so callers have a single form to read; a version " 7 " becomes "7".
    if (const auto known = article.value("photoVersion", Json()); photos.empty() && known.is_string() &&
                                                                  !trimmed(known.get<std::string>()).empty())
        photos.push_back(Json{{"id", "primary"},
                              {"label", "Primary"},
                              {"primary", true},
                              {"version", trimmed(known.get<std::string>())},
                              {"position", 0}});
    return photos;
}

std::vector<Document> customAudiences(SqliteDb& db, std::string_view workspaceId)
{
    return listDocuments(db, workspaceId, kAudienceKind);
}

Json builtInAudiences()
{
    return Json{{"all", "All audiences"}, {"men", "Men"},       {"women", "Women"},
                {"children", "Children"}, {"unisex", "Unisex"}, {"unclassified", "Unclassified"}};
}

Json assignableAudiences(SqliteDb& db, std::string_view workspaceId)
{
    auto labels = builtInAudiences();
    // Callers check a chosen audience against these labels, so leaving "all" out keeps it from
    // being assigned to a stock group.
    labels.erase("all");
    for (const auto& audience : customAudiences(db, workspaceId))
        labels[audience.id] = audience.body.value("name", audience.id);
    return labels;
}

std::string audienceOf(const Json& article)
{
    // A missing, non-text or empty audience reads the same, so callers can compare and count
    // without checks of their own.
    const auto it = article.find("audience");
    if (it == article.end() || !it->is_string() || it->get<std::string>().empty()) return "unclassified";
    return it->get<std::string>();
}

CatalogueRights catalogueRights(const UserRow& user)
{
    const auto has = [&](const char* key) { return permitted(user.role, user.grants, key); };
    return CatalogueRights{has("catalogue.view"), has("catalogue.rates"), has("catalogue.stock"),
                           has("catalogue.photos"), has("catalogue.notes.view")};
}

void eraseRates(Json& record)
{
    for (const auto* key : kRateKeys) record.erase(key);
}

Json prunedTallyWrite(Json write, const CatalogueRights& rights)
{
    if (!write.is_object()) return write;
    // Rates can stand in either part, so both are cleared.
    if (!rights.rates)
        for (const auto* part : {"fields", "before"})
            if (const auto it = write.find(part); it != write.end() && it->is_object()) eraseRates(*it);
    const auto kind = write.value("kind", std::string());
    if (!rights.stock && (kind == "quantity" || kind == "physical_stock")) {
        // A stock count's message names the counted quantity.
        write.erase("adjustment");
        if (write.contains("message")) write["message"] = kCountQueued;
    }
    return write;
}

Json prunedArticle(const Json& article, const CatalogueRights& rights)
{
    // The pruning works on a copy, since the article passed in may belong to a list that others
    // share.
    Json view = article;
    if (!rights.rates) eraseRates(view);
    if (!rights.stock) view.erase("stock");
    if (!rights.notes) view.erase("note");
    // A pending write-back repeats the rate or the count it carries to Tally.
    if (const auto it = view.find("tallyWrite"); it != view.end() && it->is_object())
        *it = prunedTallyWrite(std::move(*it), rights);
    return view;
}

CatalogueRights requireCatalogue(const Call& call)
{
    // The whole set of rights is returned, so the caller can go on to prune articles with it.
    const auto rights = catalogueRights(call.signedIn());
    if (!rights.view) throw HttpError(403, kNoCatalogue);
    return rights;
}
