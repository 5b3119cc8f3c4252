/*
 * Drives the quick chips from one table: each entry holds its choice as a variant, and both the
 * chosen test and the tap visit it. The choice's type picks the filter through slot, its value is
 * what the chip sets, and std::monostate marks the chip that resets three filters at once. A tap
 * works on its own copy of the filters and returns it.
 */
#include "catalogue/catalogue_quick_filters.h"

#include <type_traits>

namespace {

// The filter a chip's kind of choice sets.
template <class Filters> auto& slot(Filters& f, StockFilter) { return f.stock; }
// The second argument is only a tag, its value unused. Filters is a template parameter so that one
// overload serves const and mutable filters.
template <class Filters> auto& slot(Filters& f, PhotoFilter) { return f.photos; }
template <class Filters> auto& slot(Filters& f, ArrivalFilter) { return f.arrivals; }

}  // namespace

const std::vector<QuickFilterChip>& quickFilterChips()
{
    static const std::vector<QuickFilterChip> chips = {
        {"quick-all", "All", {}, std::monostate{}},
        {"quick-in-stock", "In stock", Right::catalogueStock, StockFilter::Available},
        {"quick-out-of-stock", "Out of stock", Right::catalogueStock, StockFilter::OutOfStock},
        {"quick-with-photos", "With photos", Right::cataloguePhotos, PhotoFilter::With},
        {"quick-missing-photos", "Missing photos", Right::cataloguePhotos, PhotoFilter::Without},
        {"quick-new-arrivals", "New arrivals", {}, ArrivalFilter::Latest},
    };
    return chips;
}

bool quickFilterShown(const QuickFilterChip& chip, const CataloguePermission& can)
{
    return !chip.permission || can(*chip.permission);
}

bool quickFilterChosen(const QuickFilterChip& chip, const CatalogueFilters& filters)
{
    return std::visit(
        [&filters](auto choice) {
            // A stock chip and a photo chip can show as chosen together, but this one only with
            // all three filters at All.
            if constexpr (std::is_same_v<decltype(choice), std::monostate>)
                return filters.stock == StockFilter::All && filters.photos == PhotoFilter::All
                       && filters.arrivals == ArrivalFilter::All;
            else
                return slot(filters, choice) == choice;
        },
        chip.choice);
}

CatalogueFilters quickFilterTapped(const QuickFilterChip& chip, CatalogueFilters filters)
{
    const bool chosen = quickFilterChosen(chip, filters);
    std::visit(
        [&filters, chosen](auto choice) {
            if constexpr (std::is_same_v<decltype(choice), std::monostate>) {
                // Search, audience, groups, colours, sizes and booking policy stay as they are.
                filters.stock = StockFilter::All;
                filters.photos = PhotoFilter::All;
                filters.arrivals = ArrivalFilter::All;
            } else {
                // With stock at Available, tapping "In stock" again gives All, while tapping "Out
                // of stock" replaces it with OutOfStock.
                slot(filters, choice) = chosen ? decltype(choice)::All : choice;
            }
        },
        chip.choice);
    return filters;
}
