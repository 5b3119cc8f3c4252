/*
 * Turns catalogue filters into JSON in two shapes and reads one of them back. For a page load,
 * catalogueQuery writes the parameters, most of them even at their default, and encodeQueryString
 * flattens such an object into query bytes. For storage, savedFilterEntry leaves defaults out and
 * restoredFilters lays the entry over a fresh CatalogueFilters, so a default changed in that
 * struct also changes what stored entries mean. The paging helpers work from an article total and
 * kCataloguePageSize.
 */
#include "catalogue/catalogue_query.h"

#include "api/record_reader.h"
#include "api/values.h"

#include <algorithm>
#include <cmath>

namespace {

void appendPair(QByteArray& out, const std::string& key, const std::string& value)
{
    if (!out.isEmpty()) out += '&';
    out += queryComponent(qs(key)).toLatin1();
    if (value.empty()) return;
    out += '=';
    out += queryComponent(qs(value)).toLatin1();
}

// One value alone, two or more as a list under the plural key.
void putChoice(Json& query, const char* single, const char* plural, const QStringList& chosen)
{
    // No choice writes neither key: [] adds nothing, [red] goes under the single key and [red,
    // blue] under the plural one.
    if (chosen.size() == 1) query[single] = us(chosen.front());
    else if (chosen.size() > 1) query[plural] = jsonList(chosen);
}

}  // namespace

const QStringList& catalogueSortKeys()
{
    // restoredFilters accepts only a sort key from this list, so dropping one here sends saved
    // entries that name it back to "name".
    static const QStringList keys{"name",  "category", "sizes", "colors", "packingQuantity", "setOf",   "description",
                                  "stock", "price",    "minQty", "tax",   "unit",            "audience"};
    return keys;
}

Json builtInAudiences()
{
    Json audiences = Json::object();
    audiences[kAllFilterKey] = "All audiences";
    audiences["men"] = "Men";
    audiences["women"] = "Women";
    audiences["children"] = "Children";
    audiences["unisex"] = "Unisex";
    audiences["unclassified"] = "Unclassified";
    return audiences;
}

Json catalogueQuery(const CatalogueFilters& filters, bool archiveMode, const QStringList& selected, int page)
{
    Json query = Json::object();
    query["archived"] = archiveMode ? "archived" : "active";
    query["arrivals"] = choiceKeyText(filters.arrivals);
    query["arrivalLimit"] = std::to_string(filters.arrivalLimit);
    if (!selected.isEmpty()) query["selected"] = jsonList(selected);
    // Sent even when blank: a search of spaces trims to nothing, and encodeQueryString then writes
    // the bare key q.
    query["q"] = us(filters.search.trimmed());
    query["paged"] = "true";
    query["audience"] = us(filters.audience.key());
    putChoice(query, "color", "colors", filters.selectedColors);
    putChoice(query, "size", "sizes", filters.selectedSizes);
    if (!filters.groups.isEmpty()) query["groups"] = jsonList(filters.groups);
    query["photos"] = choiceKeyText(filters.photos);
    query["stock"] = choiceKeyText(filters.stock);
    if (!filters.availabilityPolicy.isAll()) query["availabilityPolicy"] = us(filters.availabilityPolicy.key());
    query["page"] = std::to_string(page);
    query["sort"] = us(filters.sort);
    query["direction"] = us(filters.direction);
    return query;
}

QByteArray encodeQueryString(const Json& query)
{
    QByteArray out;
    for (const auto& [key, value] : query.items()) {
        if (value.is_array()) {
            // An array of red and blue under colors becomes colors=red&colors=blue, and an empty
            // array adds nothing.
            for (const Json& element : value) appendPair(out, key, jsonText(element));
        } else {
            appendPair(out, key, jsonText(value));
        }
    }
    return out;
}

Json savedFilterEntry(const CatalogueFilters& filters)
{
    Json entry = Json::object();
    // The fresh value passed in must equal the default in CatalogueFilters, because
    // restoredFilters takes an absent key from there.
    const auto keepText = [&entry](const char* key, const QString& value, const char* fresh) {
        if (value != QLatin1String(fresh)) entry[key] = us(value);
    };
    const auto keepChoice = [&entry](const char* key, FilterKind auto choice) {
        if (choice != decltype(choice)::All) entry[key] = choiceKeyText(choice);
    };
    if (const QString q = filters.search.trimmed(); !q.isEmpty()) entry["q"] = us(q);
    if (!filters.audience.isAll()) entry["audience"] = us(filters.audience.key());
    keepChoice("photos", filters.photos);
    keepChoice("stock", filters.stock);
    if (!filters.availabilityPolicy.isAll()) entry["availabilityPolicy"] = us(filters.availabilityPolicy.key());
    keepChoice("arrivals", filters.arrivals);
    // A limit is kept only while Latest is chosen: 50 with arrivals at All is not saved and comes
    // back as 100.
    if (filters.arrivals == ArrivalFilter::Latest && filters.arrivalLimit != 100)
        entry["arrivalLimit"] = filters.arrivalLimit;
    keepText("sort", filters.sort, "name");
    keepText("direction", filters.direction, "asc");
    if (!filters.groups.isEmpty()) entry["groups"] = jsonList(filters.groups);
    if (!filters.selectedColors.isEmpty()) entry["colors"] = jsonList(filters.selectedColors);
    if (!filters.selectedSizes.isEmpty()) entry["sizes"] = jsonList(filters.selectedSizes);
    return entry;
}

CatalogueFilters restoredFilters(const Json& stored, const CataloguePermission& can)
{
    // Anything but an object reads as an empty one, so each filter below keeps its default.
    const Json entry = stored.is_object() ? stored : Json::object();
    CatalogueFilters filters;
    filters.search = textAt(entry, "q");
    if (const QString audience = trimmedTextAt(entry, "audience"); !audience.isEmpty())
        filters.audience = AudienceFilter::of(audience);

    const auto photos = filterChoice<PhotoFilter>(textAt(entry, "photos"));
    if (photos && can(QStringLiteral("catalogue.photos"))) filters.photos = *photos;
    const auto stock = filterChoice<StockFilter>(textAt(entry, "stock"));
    if (stock && can(QStringLiteral("catalogue.stock"))) filters.stock = *stock;
    if (const auto policy = filterChoice<PolicyFilter>(textAt(entry, "availabilityPolicy"))) filters.availabilityPolicy = *policy;
    if (filterChoice<ArrivalFilter>(textAt(entry, "arrivals")) == ArrivalFilter::Latest) filters.arrivals = ArrivalFilter::Latest;
    filters.arrivalLimit = clampArrivalLimit(entry.contains("arrivalLimit") ? entry["arrivalLimit"] : Json());

    const QString sort = textAt(entry, "sort");
    // A sort is restored only with the right to its column: a stored "price" or "tax" without
    // catalogue.rates leaves the sort at "name".
    const bool needsRates = sort == QLatin1String("price") || sort == QLatin1String("tax");
    const bool needsStock = sort == QLatin1String("stock");
    if (catalogueSortKeys().contains(sort) && (!needsRates || can(QStringLiteral("catalogue.rates")))
        && (!needsStock || can(QStringLiteral("catalogue.stock"))))
        filters.sort = sort;
    if (textAt(entry, "direction") == QLatin1String("desc")) filters.direction = QStringLiteral("desc");

    const auto listAt = [&entry](const char* key) { return entry.contains(key) ? textList(entry[key]) : QStringList(); };
    filters.groups = listAt("groups");
    filters.selectedColors = listAt("colors");
    filters.selectedSizes = listAt("sizes");
    return filters;
}

int clampArrivalLimit(const Json& value)
{
    if (!value.is_number()) return 100;
    const double number = std::trunc(value.get<double>());
    // NaN would survive the clamp, and casting it to int is undefined, so it is caught first.
    // Fractions are cut before clamping: 250.9 gives 250, while 0.5 becomes 0 and then 1.
    if (!std::isfinite(number)) return 100;
    return int(std::clamp(number, 1.0, 10000.0));
}

int cataloguePageCount(qint64 total)
{
    // Rounds up, with a negative total read as 0: 48 articles give 95 / 48 = 1 page, 49 give 96 /
    // 48 = 2. The clamp then turns 0 pages into 1, so an empty catalogue still has a page.
    const qint64 pages = (std::max<qint64>(total, 0) + kCataloguePageSize - 1) / kCataloguePageSize;
    return int(std::clamp<qint64>(pages, 1, 100000));
}

bool hasNextPage(int page, qint64 total)
{
    // Pages count from 0: on page 0 a total of 48 gives 48 < 48, so no next page, while 49 gives
    // one. The cast keeps the product in 64 bits.
    return qint64(page + 1) * kCataloguePageSize < total;
}

QStringList textList(const Json& value)
{
    QStringList list;
    if (!value.is_array()) return list;
    for (const Json& element : value) list << qs(jsonText(element));
    return list;
}

Json jsonList(const QStringList& list)
{
    // Starts as an array so that an empty list gives [] and not null.
    Json array = Json::array();
    for (const QString& text : list) array.push_back(us(text));
    return array;
}
