/*
 * Empties the finished search and moves the generation on, so answers still under way count as
 * overtaken.
 */
#include "orders/composer/order_article_search.h"

void OrderArticleSearch::resetResults()
{
    ++searchGeneration;
    searchResults.clear();
    searchTotal = 0;
    searchHasMore = false;
    searchDone = false;
}
