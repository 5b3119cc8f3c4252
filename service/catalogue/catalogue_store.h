#pragma once

#include "access/accounts.h"
#include "catalogue/catalogue_rights.h"
#include "common/json.h"
#include "http/http_call.h"
#include "storage/documents.h"
#include "storage/sqlite_db.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Store;

// The articles of one workspace as kept in memory, shared read-only, so that browsing
// a large catalogue never re-reads the database.
using ArticleList = CollectionRef;
constexpr auto kArticleKind = "article";
// Inside a write: this write's changes included.
[[nodiscard]] ArticleList workspaceArticles(SqliteDb& db, std::string_view workspaceId);
// As committed, without waiting for a write.
[[nodiscard]] ArticleList workspaceArticles(Store& store, std::string_view workspaceId);

// One article document (with its stored version), none when unknown.
[[nodiscard]] std::optional<Document> loadArticle(SqliteDb& db, std::string_view workspaceId, std::string_view id);
// Stores `article` under its `id` and moves the workspace revision. Its `updatedAt`, which a
// client sends back to prove it saw the latest values, moves past the one it had; with
// `keepStamp` it stays (a change compared by a revision of its own). What its fields cannot hold
// is left off (readableArticle). Returns the record as stored.
enum class ArticleStamp { move, keep };
Json saveArticle(SqliteDb& db, std::string_view workspaceId, Json article, ArticleStamp stamp = ArticleStamp::move);

// Takes `thousandths` of the article out of its stock (a negative amount puts them back): the
// balance and quantity move, the free figure and the status follow. Stored without moving the
// article's stamp or the workspace revision, which the caller moves once for all it changed.
Json movedArticleStock(SqliteDb& db, std::string_view workspaceId, Json article, std::int64_t thousandths);
// Whether the stand-in's bridge to Tally is online (photo publications and sale books wait otherwise).
[[nodiscard]] bool photoBridgeOnline(SqliteDb& db, const std::string& workspaceId);

// The article's photo entries as its record lists them; an article known only by
// its `photoVersion` has that photo as its primary entry.
[[nodiscard]] Json articlePhotoEntries(const Json& article);

// What catalogue.rates guards in an article or a change to one: the selling rate and the tax.
// Whether the tax is set up at all is shown only beside the tax itself.
constexpr const char* kRateKeys[] = {"pricePaise", "priceAdjustPercent", "taxBps", "taxConfigured"};
void eraseRates(Json& record);
// The article without what `rights` hide: rates and tax, the stock snapshot, the note, and the
// rate or count its pending Tally write-back carries; and without what the fields of a spoiled
// record cannot hold (readableArticle).
[[nodiscard]] Json prunedArticle(const Json& article, const CatalogueRights& rights);
// A pending Tally write-back without the rate (`fields`/`before`) or the count it carries.
[[nodiscard]] Json prunedTallyWrite(Json write, const CatalogueRights& rights);
constexpr auto kCountQueued = "Physical count queued for next Sync Catalogue.";

// Custom audiences are documents of this kind: {id, name, createdAt, updatedAt};
// an article names its audience by key (`audience`), empty meaning unclassified.
constexpr auto kAudienceKind = "audience";
[[nodiscard]] std::vector<Document> customAudiences(SqliteDb& db, std::string_view workspaceId);
// The audience labels the browser shows: the built-ins, then the custom ones.
[[nodiscard]] Json audienceLabels(const Collection& customAudiences);
// The six built-in audiences, "all" first: key → label.
[[nodiscard]] Json builtInAudiences();
// What an article may be assigned: the built-ins but "all", then the custom ones.
[[nodiscard]] Json assignableAudiences(SqliteDb& db, std::string_view workspaceId);
// An article's audience key, "unclassified" when it has none.
[[nodiscard]] std::string audienceOf(const Json& article);
