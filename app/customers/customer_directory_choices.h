#pragma once

#include "api/json.h"
#include "customers/customer_directory_state.h"
#include "customers/profile_value_chooser.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// What the directory screen offers, worked out from the state each time it is drawn. Every list
// holds each key once.

// The stage chips ("All" and the stages that occur or are chosen), or the follow-up windows.
[[nodiscard]] QStringList directoryChips(const CustomerDirectoryViewState& state);
// The chip that shows as chosen.
[[nodiscard]] QString directoryChosenChip(const CustomerDirectoryViewState& state);

// The facet chooser's title ("City", "Deals in category", ...), its choices, the chip's text
// ("City: All"), whether the chip is shown and whether it shows as chosen.
[[nodiscard]] QString facetTitle(DirectoryFacet facet);
[[nodiscard]] ProfileValues facetChoices(const CustomerDirectoryViewState& state, DirectoryFacet facet);
[[nodiscard]] QString facetChipText(const CustomerDirectoryViewState& state, DirectoryFacet facet);
[[nodiscard]] bool facetChipShown(const CustomerDirectoryViewState& state, DirectoryFacet facet);
[[nodiscard]] bool facetChipChosen(const CustomerDirectoryViewState& state, DirectoryFacet facet);

// The business type drop-down: "all" and the types offered, with their labels.
[[nodiscard]] ProfileValues businessTypeOptions(const CustomerDirectoryViewState& state);
[[nodiscard]] bool businessTypeShown(const CustomerDirectoryViewState& state);
// The "Added by" drop-down: everyone, the owner workspace and the staff offered.
[[nodiscard]] ProfileValues addedByOptions(const CustomerDirectoryViewState& state);
[[nodiscard]] bool addedByShown(const CustomerDirectoryViewState& state);

// "<total> customers · Page <page + 1> of <pages>".
[[nodiscard]] QString directoryCounterText(const CustomerDirectoryViewState& state);

// A row's texts: the detail line and the stage under it, and the Tally tag (none unless the
// customer came from Tally).
[[nodiscard]] QString customerRowDetail(const Json& customer);
[[nodiscard]] QString customerRowSubtitle(const Json& customer);
[[nodiscard]] std::optional<QString> customerTallyTag(const Json& customer);

// The first row rule of the runtime document that matches the customer: its trimmed flag label
// (empty when none) and its badge colour.
struct CustomerRowRule
{
    QString flagLabel;
    std::optional<QColor> badge;
};
[[nodiscard]] CustomerRowRule customerRowRule(const std::optional<Json>& runtime, const Json& customer);
