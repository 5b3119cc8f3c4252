#pragma once

#include "api/json.h"
#include "catalogue/catalogue_filter_values.h"

#include <QString>
#include <QStringList>

#include <optional>

class CatalogueBrowserState;

// The choice lists of the catalogue's filter row, trimmed to what the service
// reports, and the pure rules of the colour, size and stock group pickers.
// A choice list is an ordered map from key to the label shown.

// Keeps, in the given order, `all`, the current key and the keys the service lists; a value
// that is not a list leaves the choices unchanged.
[[nodiscard]] Json catalogueFacetChoices(const Json& choices, const Json& available, const QString& current);

[[nodiscard]] Json arrivalChoices();
[[nodiscard]] Json stockChoices();
[[nodiscard]] Json photoChoices();
[[nodiscard]] Json bookingPolicyChoices();

// Special entries of the Audience choice: they start work instead of filtering.
inline constexpr auto kAddAudienceKey = "__add";
inline constexpr auto kDeleteAudienceKey = "__delete";

// The page's audiences; the built-in six until an answer or the shell's map brought its own.
[[nodiscard]] Json catalogueAudiences(const CatalogueBrowserState& state);
// The page's audiences trimmed by the last answer, with "Add audience" and "Delete audience" for
// those who classify.
[[nodiscard]] Json audienceChoices(const CatalogueBrowserState& state);
// Stock states and photo states trimmed by the last answer.
[[nodiscard]] Json catalogueStockChoices(const CatalogueBrowserState& state);
[[nodiscard]] Json cataloguePhotoChoices(const CatalogueBrowserState& state);
// Key to column label of the toolbar's "Sort articles" menu.
[[nodiscard]] Json catalogueToolbarSortColumns(const CatalogueBrowserState& state);

// "Latest items": a whole number from 1 to 10000, else nothing.
[[nodiscard]] std::optional<int> parseArrivalLimit(const QString& text);

// What the picker fields show: "All colours", the one value, or "<n> colours".
[[nodiscard]] QString facetFieldText(FacetKind kind, const QStringList& chosen);
[[nodiscard]] QString groupFieldText(const QStringList& groups);
// "colours" or "sizes".
[[nodiscard]] QString facetPlural(FacetKind kind);

// The colour and size dialog offers the chosen values first, so one the service no longer
// reports can still be unticked.
[[nodiscard]] QStringList facetOffered(const QStringList& chosen, const QStringList& reported);
// The rows for a search text: values holding the trimmed, lower-cased text, ticked ones first,
// then by lower-cased text.
[[nodiscard]] QStringList matchingChoices(const QStringList& offered, const QStringList& ticked, const QString& search);
