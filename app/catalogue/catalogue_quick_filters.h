#pragma once

#include "catalogue/catalogue_query.h"

#include <QString>

#include <optional>

#include <variant>
#include <vector>

// The quick filter chips over the catalogue ("All", "In stock", …, "New arrivals"): when each is
// shown, when it shows as chosen and what a tap changes. A tap then loads the first page.
struct QuickFilterChip
{
    QString id;          // identity of the chip's button
    QString label;
    std::optional<Right> permission;  // none: always shown
    // The one choice the chip toggles (none for "All", which resets three).
    std::variant<std::monostate, StockFilter, PhotoFilter, ArrivalFilter> choice;
};

[[nodiscard]] const std::vector<QuickFilterChip>& quickFilterChips();
// `can` answers a right with the default fallback (true without an access map).
[[nodiscard]] bool quickFilterShown(const QuickFilterChip& chip, const CataloguePermission& can);
[[nodiscard]] bool quickFilterChosen(const QuickFilterChip& chip, const CatalogueFilters& filters);
// The filters after a tap; the arrival count stays whatever the tap.
[[nodiscard]] CatalogueFilters quickFilterTapped(const QuickFilterChip& chip, CatalogueFilters filters);
