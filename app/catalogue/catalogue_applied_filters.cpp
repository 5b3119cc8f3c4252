// The filters in force as removable chips, their removal and "Clear filters".
#include "catalogue/catalogue_browser_state.h"

#include "api/filter_store.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "catalogue/catalogue_facets.h"

namespace {

// A policy key that known() does not recognise falls back to All and is shown as its raw key, so
// the chip still has a text.
QString policyLabel(const PolicyChoice& choice)
{
    switch (choice.known().value_or(PolicyFilter::All)) {
    case PolicyFilter::StockOnly: return QStringLiteral("Stock only");
    case PolicyFilter::AskOwner: return QStringLiteral("Ask owner");
    case PolicyFilter::CanProduce: return QStringLiteral("Can produce");
    case PolicyFilter::All: break;
    }
    return choice.key();
}

}  // namespace

// Pairs each label with a function that undoes just that filter. The functions take the state as
// an argument and copy the group, colour or size they remove, so they hold no reference into the
// lists they change. They do not reload; removeFilter() does that.
std::vector<AppliedFilter> CatalogueBrowserState::appliedFilters() const
{
    std::vector<AppliedFilter> chips;
    const CatalogueFilters& f = m_filters;
    const auto add = [&chips](QString label, std::function<void(CatalogueBrowserState&)> remove) {
        chips.push_back({std::move(label), std::move(remove)});
    };

    // A search of blanks only gives no chip.
    if (const QString search = f.search.trimmed(); !search.isEmpty())
        add(QStringLiteral("Search: ") + search, [](CatalogueBrowserState& s) { s.m_filters.search.clear(); });
    if (!f.audience.isAll()) {
        const Json audiences = catalogueAudiences(*this);
        const auto it = audiences.find(us(f.audience.key()));
        // Falls back to the audience key when the catalogue has no label for it or an empty one.
        const QString label = it != audiences.end() && !jsonText(*it).empty() ? qs(jsonText(*it)) : f.audience.key();
        add(QStringLiteral("Audience: ") + label,
            [](CatalogueBrowserState& s) { s.m_filters.audience = AudienceFilter(); });
    }
    for (const QString& group : f.groups)
        add(QStringLiteral("Group: ") + group, [group](CatalogueBrowserState& s) { s.m_filters.groups.removeAll(group); });
    for (const QString& colour : f.selectedColors)
        add(QStringLiteral("Colour: ") + colour,
            [colour](CatalogueBrowserState& s) { s.m_filters.selectedColors.removeAll(colour); });
    for (const QString& size : f.selectedSizes)
        add(QStringLiteral("Size: ") + size,
            [size](CatalogueBrowserState& s) { s.m_filters.selectedSizes.removeAll(size); });
    if (f.photos != PhotoFilter::All)
        add(f.photos == PhotoFilter::With ? QStringLiteral("With photos") : QStringLiteral("Without photos"),
            [](CatalogueBrowserState& s) { s.m_filters.photos = PhotoFilter::All; });
    // The label is built from the filter's key, with underscores shown as spaces.
    if (f.stock != StockFilter::All)
        add(QStringLiteral("Stock: ") + choiceKey(f.stock).replace(QLatin1Char('_'), QLatin1Char(' ')),
            [](CatalogueBrowserState& s) { s.m_filters.stock = StockFilter::All; });
    if (!f.availabilityPolicy.isAll())
        add(QStringLiteral("Booking policy: ") + policyLabel(f.availabilityPolicy),
            [](CatalogueBrowserState& s) { s.m_filters.availabilityPolicy = PolicyFilter::All; });
    // Removal resets the mode only; arrivalLimit keeps its number.
    if (f.arrivals == ArrivalFilter::Latest)
        add(QStringLiteral("Latest ") + counted(f.arrivalLimit, QStringLiteral("arrival")),
            [](CatalogueBrowserState& s) { s.m_filters.arrivals = ArrivalFilter::All; });
    if (m_selection.selectedOnly)
        add(QStringLiteral("Selected only"), [](CatalogueBrowserState& s) { s.m_selection.selectedOnly = false; });
    return chips;
}

// The filter must change before load(), which would otherwise still run with the old one. Chips
// without a function are tolerated, since calling an empty std::function throws.
void CatalogueBrowserState::removeFilter(const AppliedFilter& chip)
{
    if (m_closed) return;
    if (chip.remove) chip.remove(*this);
    cancelSearchTimer();
    load({.reset = true});
}

void CatalogueBrowserState::clearFilters()
{
    if (m_closed) return;
    // A fresh filter set; the selection itself stays.
    m_filters = CatalogueFilters();
    // This flag lives in m_selection, so the fresh filter set above does not reset it.
    m_selection.selectedOnly = false;
    cancelSearchTimer();
    // Drops the filters stored under this key too, so that the store does not keep the set just
    // cleared.
    m_api.filters().clear(filterKey());
    load({.reset = true});
}
