#pragma once

#include "api/json.h"
#include "api/rights.h"
#include "catalogue/catalogue_filter_values.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The catalogue's filter values and the pure rules around them: the query
// sent for one page, the saved filter entry, and restoring that entry.

inline constexpr auto kCataloguePageSize = 48;
// Up to this many selected ids travel in the query string; more go in a POST body.
inline constexpr auto kSelectedInQueryLimit = 200;

struct CatalogueFilters
{
    QString search;  // as typed; queries use it trimmed
    AudienceFilter audience;
    PhotoFilter photos = PhotoFilter::All;
    StockFilter stock = StockFilter::All;
    PolicyChoice availabilityPolicy;
    ArrivalFilter arrivals = ArrivalFilter::All;
    int arrivalLimit = 100;
    QString sort = QStringLiteral("name");
    QString direction = QStringLiteral("asc");
    QStringList groups;
    QStringList selectedColors;
    QStringList selectedSizes;
};

// Answers a permission key with the page's owner flag as fallback.
using CataloguePermission = std::function<bool(Right right)>;

[[nodiscard]] const QStringList& catalogueSortKeys();
// The six built-in audiences, key to label, in their order.
[[nodiscard]] Json builtInAudiences();

// The query map of one load, keys in the order the service reads them.
[[nodiscard]] Json catalogueQuery(const CatalogueFilters& filters, bool archiveMode,
                                  const QStringList& selected, int page);
// Pairs joined by "&", lists repeated per element, empty values written as the key alone.
[[nodiscard]] QByteArray encodeQueryString(const Json& query);
// Only the values that differ from a fresh page.
[[nodiscard]] Json savedFilterEntry(const CatalogueFilters& filters);
// Unknown, out-of-range or unpermitted values fall back to their defaults.
[[nodiscard]] CatalogueFilters restoredFilters(const Json& entry, const CataloguePermission& can);
[[nodiscard]] int clampArrivalLimit(const Json& value);

// Paging over `total` articles, 48 a page.
[[nodiscard]] int cataloguePageCount(qint64 total);
[[nodiscard]] bool hasNextPage(int page, qint64 total);

// A JSON value as a list of texts; anything but a list gives an empty one.
[[nodiscard]] QStringList textList(const Json& value);
[[nodiscard]] Json jsonList(const QStringList& list);
