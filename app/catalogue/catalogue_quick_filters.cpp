#include "catalogue/catalogue_quick_filters.h"

namespace {

const QString kAll = QStringLiteral("all");

}  // namespace

const std::vector<QuickFilterChip>& quickFilterChips()
{
    static const std::vector<QuickFilterChip> chips = {
        {"quick-all", "All", {}, nullptr, {}},
        {"quick-in-stock", "In stock", "catalogue.stock", &CatalogueFilters::stock, "available"},
        {"quick-out-of-stock", "Out of stock", "catalogue.stock", &CatalogueFilters::stock, "out_of_stock"},
        {"quick-with-photos", "With photos", "catalogue.photos", &CatalogueFilters::photos, "with"},
        {"quick-missing-photos", "Missing photos", "catalogue.photos", &CatalogueFilters::photos, "without"},
        {"quick-new-arrivals", "New arrivals", {}, &CatalogueFilters::arrivals, "latest"},
    };
    return chips;
}

bool quickFilterShown(const QuickFilterChip& chip, const CataloguePermission& can)
{
    return chip.permission.isEmpty() || can(chip.permission);
}

bool quickFilterChosen(const QuickFilterChip& chip, const CatalogueFilters& filters)
{
    if (!chip.field) return filters.stock == kAll && filters.photos == kAll && filters.arrivals == kAll;
    return filters.*chip.field == chip.value;
}

CatalogueFilters quickFilterTapped(const QuickFilterChip& chip, CatalogueFilters filters)
{
    if (!chip.field) {
        // Search, audience, groups, colours, sizes and booking policy stay as they are.
        filters.stock = kAll;
        filters.photos = kAll;
        filters.arrivals = kAll;
        return filters;
    }
    filters.*chip.field = quickFilterChosen(chip, filters) ? kAll : chip.value;
    return filters;
}
