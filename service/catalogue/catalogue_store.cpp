/*
 * Reads and writes a workspace's article and audience documents, and cuts from an article what a
 * user's rights hide. saveArticle stores a cleaned record and moves the workspace revision, while
 * movedArticleStock stores a stock change and leaves stamp and revision to its caller.
 * prunedArticle works on a copy and hands a pending write-back on to prunedTallyWrite. Audience
 * labels start from the built-ins and are overlaid with the workspace's own.
 */
#include "catalogue/catalogue_store.h"

#include "catalogue/catalogue_article_fields.h"
#include "common/text_util.h"
#include "storage/store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>


ArticleList workspaceArticles(SqliteDb& db, std::string_view workspaceId)
{
    return documentsOf(db, workspaceId, kArticleKind);
}

ArticleList workspaceArticles(Store& store, std::string_view workspaceId)
{
    return store.records().collection(workspaceId, kArticleKind);
}

std::optional<Document> loadArticle(SqliteDb& db, std::string_view workspaceId, std::string_view id)
{
    return findDocument(db, workspaceId, kArticleKind, id);
}

Json saveArticle(SqliteDb& db, std::string_view workspaceId, Json article, ArticleStamp stamp)
{
    // What its fields cannot hold is not stored again, so a save mends a spoiled record.
    article = readableArticle(std::move(article));
    const auto before = storedText(article, "updatedAt");
    // Even with keep, a record that has no stamp yet gets a new one, so that later edits have
    // something to compare with.
    const auto updatedAt = stamp == ArticleStamp::keep && !before.empty() ? before : stampAfter(before);
    article["updatedAt"] = updatedAt;
    const auto id = storedText(article, "id");
    // Thrown before anything is written, so no article is filed under an empty id.
    if (id.empty()) throw std::logic_error("An article is saved without its id.");
    putDocument(db, workspaceId, kArticleKind, id, article, updatedAt);
    moveRevision(db, workspaceId);
    return article;
}

Json movedArticleStock(SqliteDb& db, std::string_view workspaceId, Json article, std::int64_t thousandths)
{
    auto stock = article.value("stock", Json::object());
    if (!stock.is_object()) stock = Json::object();
    // The sums are done in whole thousandths, so repeated moves gather no rounding drift: 2.5
    // reads as 2500, and taking out 1000 leaves 1500, written back as 1.5. A missing or
    // non-numeric figure counts as 0.
    const auto figure = [&](const char* key) {
        const auto it = stock.find(key);
        return it != stock.end() && it->is_number() ? std::int64_t(std::llround(it->get<double>() * 1000.0)) : 0;
    };
    // Whole figures stay whole numbers, as Tally reports them.
    const auto value = [](std::int64_t t) { return t % 1000 == 0 ? Json(t / 1000) : Json(double(t) / 1000.0); };
    const auto balance = figure("balance") - thousandths;
    stock["balance"] = value(balance);
    stock["quantity"] = value(figure("quantity") - thousandths);
    stock["available"] = value(std::max<std::int64_t>(balance, 0));
    // An unknown status stays unknown whatever the balance. Otherwise zero or less is
    // out_of_stock, a shortage remains one while anything is left, and the rest, a missing status
    // included, becomes available.
    if (const auto status = stock.value("status", Json()); status != Json("unknown"))
        stock["status"] = balance <= 0 ? "out_of_stock" : status == Json("shortage") ? "shortage" : "available";
    article["stock"] = std::move(stock);
    const auto id = storedText(article, "id");
    // With the old stamp kept, an edit opened before the stock moved still passes the updatedAt
    // comparison.
    putDocument(db, workspaceId, kArticleKind, id, article, storedText(article, "updatedAt"));
    return article;
}

Json articlePhotoEntries(const Json& article)
{
    auto photos = article.value("photos", Json::array());
    if (!photos.is_array()) photos = Json::array();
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
    auto labels = audienceLabels(*documentsOf(db, workspaceId, kAudienceKind));
    labels.erase("all");
    return labels;
}

Json audienceLabels(const Collection& customAudiences)
{
    auto labels = builtInAudiences();
    // A custom audience under a built-in key would replace that label here, which is why
    // newAudienceId steps over the keys already taken.
    for (const auto& audience : customAudiences) labels[audience->id] = storedText(audience->body, "name", audience->id);
    return labels;
}

std::string audienceOf(const Json& article)
{
    const auto it = article.find("audience");
    if (it == article.end() || !it->is_string() || it->get<std::string>().empty()) return "unclassified";
    return it->get<std::string>();
}

void eraseRates(Json& record)
{
    for (const auto* key : kRateKeys) record.erase(key);
}

Json prunedTallyWrite(Json write, const CatalogueRights& rights)
{
    if (!write.is_object()) return write;
    // A rate can sit in the new values as well as in the old ones, so both parts are cleared.
    if (!rights.rates)
        for (const auto* part : {"fields", "before"})
            if (const auto it = write.find(part); it != write.end() && it->is_object()) eraseRates(*it);
    const auto kind = storedText(write, "kind");
    if (!rights.stock && (kind == "quantity" || kind == "physical_stock")) {
        // A stock count's message names the counted quantity.
        write.erase("adjustment");
        if (write.contains("message")) write["message"] = kCountQueued;
    }
    return write;
}

Json prunedArticle(const Json& article, const CatalogueRights& rights)
{
    Json view = readableArticle(article);
    if (!rights.rates) eraseRates(view);
    if (!rights.stock) view.erase("stock");
    if (!rights.notes) view.erase("note");
    // A pending write-back repeats the rate or the count it carries to Tally.
    if (const auto it = view.find("tallyWrite"); it != view.end() && it->is_object())
        *it = prunedTallyWrite(std::move(*it), rights);
    return view;
}
