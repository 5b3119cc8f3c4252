/*
 * Builds the key-to-label lists behind the catalogue's filter and sort controls and works out the
 * pickers' texts and rows. Audience, stock and photo lists start complete and are cut down to what
 * the browser state's facets report, without losing the filter in force. Keys go back into the
 * filters, while labels are for show. Nothing is kept here: each call reads the state afresh, so a
 * list must be asked for again after the state changes.
 */
#include "catalogue/catalogue_facets.h"

#include "catalogue/catalogue_browser_state.h"

#include <algorithm>

namespace {

Json choiceList(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json list = Json::object();
    for (const auto& [key, label] : entries) list[key] = label;
    return list;
}

// Keys are made from the enum values by choiceKeyText, so an entry cannot carry a key that was
// typed differently from the filter's.
template <FilterKind Kind> Json choiceList(std::initializer_list<std::pair<Kind, const char*>> entries)
{
    Json list = Json::object();
    for (const auto& [choice, label] : entries) list[choiceKeyText(choice)] = label;
    return list;
}

// A facet that was not reported comes back as null, which catalogueFacetChoices takes as "leave
// the list whole".
Json facet(const CatalogueBrowserState& state, const char* key)
{
    const auto it = state.facets().find(key);
    return it == state.facets().end() ? Json() : *it;
}

}  // namespace

// With choices all, a, b and c, available ["b"] and current "c", the result is all, b and c. A
// reported key that has no entry in choices is ignored, as there is no label for it.
Json catalogueFacetChoices(const Json& choices, const Json& available, const QString& current)
{
    // Null and an empty list differ: null trims nothing, while [] leaves just "all" and the
    // current key.
    if (!available.is_array()) return choices;
    const std::string currentKey = us(current);
    Json trimmed = Json::object();
    for (const auto& [key, label] : choices.items()) {
        const bool listed = std::any_of(available.begin(), available.end(),
                                        [&key](const Json& value) { return jsonText(value) == key; });
        if (key == kAllFilterKey || key == currentKey || listed) trimmed[key] = label;
    }
    return trimmed;
}

Json arrivalChoices()
{
    return choiceList<ArrivalFilter>({{ArrivalFilter::All, "All articles"}, {ArrivalFilter::Latest, "Latest arrivals"}});
}

Json stockChoices()
{
    return choiceList<StockFilter>({{StockFilter::All, "All stock states"},
                                    {StockFilter::Available, "In stock"},
                                    {StockFilter::OutOfStock, "Zero stock"},
                                    {StockFilter::Shortage, "Shortage to fulfil"},
                                    {StockFilter::Unknown, "Stock unknown"}});
}

Json photoChoices()
{
    return choiceList<PhotoFilter>(
        {{PhotoFilter::All, "All articles"}, {PhotoFilter::With, "With photo"}, {PhotoFilter::Without, "Missing photo"}});
}

Json bookingPolicyChoices()
{
    return choiceList<PolicyFilter>({{PolicyFilter::All, "All policies"},
                                     {PolicyFilter::CanProduce, "Can produce"},
                                     {PolicyFilter::StockOnly, "Stock only (Discontinued)"},
                                     {PolicyFilter::AskOwner, "Ask owner before booking"}});
}

Json catalogueAudiences(const CatalogueBrowserState& state)
{
    return state.audiences().is_object() ? state.audiences() : builtInAudiences();
}

Json audienceChoices(const CatalogueBrowserState& state)
{
    Json choices = catalogueFacetChoices(catalogueAudiences(state), facet(state, "availableAudiences"), state.filters().audience.key());
    // Added after the trimming, which would drop these two keys unless the service reported them.
    if (state.canClassify()) {
        choices[kAddAudienceKey] = "Add audience";
        choices[kDeleteAudienceKey] = "Delete audience";
    }
    return choices;
}

Json catalogueStockChoices(const CatalogueBrowserState& state)
{
    return catalogueFacetChoices(stockChoices(), facet(state, "stockStates"), choiceKey(state.filters().stock));
}

Json cataloguePhotoChoices(const CatalogueBrowserState& state)
{
    return catalogueFacetChoices(photoChoices(), facet(state, "photoStates"), choiceKey(state.filters().photos));
}

Json catalogueToolbarSortColumns(const CatalogueBrowserState& state)
{
    // The keys are compared with the sort in force by catalogueSortHeading; a sort missing from
    // this map gets the neutral arrow there.
    Json columns = choiceList({{"name", "Article"},
                               {"category", "Group"},
                               {"sizes", "Size"},
                               {"colors", "Colour"},
                               {"packingQuantity", "Pieces per box"},
                               {"setOf", "Set of"},
                               {"description", "Description"}});
    // The same tests as restoring a saved sort, so a sort offered here survives the next visit.
    if (state.can(Right::catalogueStock)) columns["stock"] = "Quantity";
    if (state.can(Right::catalogueRates)) columns["price"] = "Rate";
    return columns;
}

// " 25 " gives 25; "", "0", "12.5" and "10001" give nothing, so the caller can keep the count in
// force.
std::optional<int> parseArrivalLimit(const QString& text)
{
    bool whole = false;
    const int value = text.trimmed().toInt(&whole);
    if (!whole || value < 1 || value > 10000) return std::nullopt;
    return value;
}

QString facetPlural(FacetKind kind)
{
    return kind == FacetKind::Colour ? QStringLiteral("colours") : QStringLiteral("sizes");
}

// A single value is shown by its own name, and from two on only the count: three colours read "3
// colours".
QString facetFieldText(FacetKind kind, const QStringList& chosen)
{
    if (chosen.isEmpty()) return QStringLiteral("All ") + facetPlural(kind);
    if (chosen.size() == 1) return chosen.front();
    return QString::number(chosen.size()) + QLatin1Char(' ') + facetPlural(kind);
}

QString groupFieldText(const QStringList& groups)
{
    if (groups.isEmpty()) return QStringLiteral("All groups");
    if (groups.size() == 1) return groups.front();
    return QString::number(groups.size()) + QStringLiteral(" groups");
}

// Chosen ["Red"] and reported ["Blue", "Red"] give Red, Blue. A value reported twice is added
// once, because the test runs against the list being built.
QStringList facetOffered(const QStringList& chosen, const QStringList& reported)
{
    QStringList offered = chosen;
    for (const QString& value : reported)
        if (!offered.contains(value)) offered << value;
    return offered;
}

QStringList matchingChoices(const QStringList& offered, const QStringList& ticked, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    QStringList rows;
    // An empty search is contained in every value, so it keeps all rows.
    for (const QString& value : offered)
        if (value.toLower().contains(needle)) rows << value;
    // Offered Blue, Dark red and Red, with Red ticked and " RED " searched, give Red, then Dark
    // red. Values that differ only in case compare equal, and the stable sort leaves them in the
    // offered order.
    std::stable_sort(rows.begin(), rows.end(), [&ticked](const QString& a, const QString& b) {
        const bool aTicked = ticked.contains(a);
        if (aTicked != ticked.contains(b)) return aTicked;
        return a.toLower() < b.toLower();
    });
    return rows;
}
