#pragma once

#include "api/json.h"

#include <QString>

#include <optional>
#include <vector>

// The composer's name search and barcode field: what is typed, what the last search found, and
// what a scanner's burst looks like so far. Plain data the composer state keeps and changes.
struct OrderArticleSearch
{
    QString scanCtrl, searchCtrl;
    bool scanBusy = false;
    bool searching = false;
    bool searchLoadingMore = false;
    // Counts every search and every reset, so that an overtaken answer is known and dropped.
    qint64 searchGeneration = 0;
    std::vector<Json> searchResults;
    qint64 searchTotal = 0;
    bool searchHasMore = false;
    bool searchDone = false;
    std::optional<qint64> lastScanKeyAt;
    qint64 lastScanLength = 0;

    // The results go and any search still under way is overtaken.
    void resetResults();
};
