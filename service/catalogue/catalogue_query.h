#pragma once

#include "catalogue/catalogue_store.h"
#include "common/json.h"

#include <map>
#include <string>
#include <vector>

// The browse query as sent (GET parameters or the POST body): each key with
// its values in order; a single value is a list of one.
using QueryValues = std::map<std::string, std::vector<std::string>, std::less<>>;
[[nodiscard]] QueryValues queryValues(const httplib::Request& request);
// 400 when a value is neither text, a number, a truth value nor a list of them.
[[nodiscard]] QueryValues queryValues(const Json& body);

struct CatalogueQuery
{
    bool archived = false;
    bool latestOnly = false;
    int arrivalLimit = 100;
    // The search's words, lower case, each to be found somewhere in the article, in any order.
    std::vector<std::string> words;
    bool paged = false;
    std::string audience = "all";
    std::vector<std::string> colors, sizes, groups;
    std::string photos = "all";
    std::string stock = "all";
    std::string policy = "all";
    std::size_t page = 0;
    std::string sort; // empty: the order the articles were added (pickers send none)
    bool descending = false;
};

// A search holds at most this many characters and this many words.
constexpr std::size_t kMaxSearchCharacters = 200;
// A long article name pasted whole is still one search.
constexpr std::size_t kMaxSearchWords = 40;

// Checks every value: 400 for one outside its vocabulary, a search too long or of too many words, 403 for a filter or
// an order that would reveal rates or stock the user may not see.
[[nodiscard]] CatalogueQuery parseCatalogueQuery(const QueryValues& values, const CatalogueRights& rights);

constexpr std::size_t kBrowsePageSize = 48;

// One answer of the browser: the page of pruned records, the total, the facets
// of the chosen side and the audience labels (`audiences`: key → label).
// What is read of each article to filter it is worked out once per list.
// The index of each workspace's list is kept and follows its writes.
[[nodiscard]] Json runCatalogueQuery(std::string_view workspaceId, const ArticleList& articles,
                                     const CatalogueQuery& query, const CatalogueRights& rights, const Json& audiences);

// Builds the index of the workspace's list, and the order the Catalogue opens in, ahead of the first query.
void prepareCatalogueIndex(std::string_view workspaceId, const ArticleList& articles);

// Garment size order: letter sizes, then numbers and age ranges, then the rest.
[[nodiscard]] bool sizeLess(const std::string& a, const std::string& b);
// Digit runs compare as numbers, letter case ignored.
[[nodiscard]] int naturalCompare(const std::string& a, const std::string& b);
