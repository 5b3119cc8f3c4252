#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

class CatalogueBrowserState;
class QWidget;

// The text blocks of an article's row in the detailed list, also used by the cards.

// "Size: ", "Colours: ", "Pieces per box: ", "Set of: " lines; a missing or blank value shows "—".
[[nodiscard]] QString articleAttributes(const Json& record);
// The rate and "/ " unit, or "Rates hidden"; a rate that is not set reads "Not set", not ₹0.00.
[[nodiscard]] QStringList articleRate(const Json& record, bool canRates);
// "Minimum: " and, with rates, "Tax: " (a tax that is not set reads "Not set", not 0.0%).
[[nodiscard]] QStringList articleTerms(const Json& record, bool canRates);
// The label of the record's audience among the page's audiences, else "Unclassified".
[[nodiscard]] QString audienceLabel(const Json& record, const Json& audiences);
// Tax in basis points as a percentage with at least one decimal: 500 gives "5.0%", 1250 "12.5%".
[[nodiscard]] QString taxPercent(double basisPoints);

// Who sees what on cards and rows.
[[nodiscard]] bool canSeeRates(const CatalogueBrowserState& state);
[[nodiscard]] bool canSeeStock(const CatalogueBrowserState& state);
[[nodiscard]] bool canSeeNotes(const CatalogueBrowserState& state);
[[nodiscard]] bool canSeeBookingPolicy(const CatalogueBrowserState& state);
// The record's private note text when the user may see notes, else empty.
[[nodiscard]] QString visibleNote(const CatalogueBrowserState& state, const Json& record);

// Name, code, stock group, audience and note of a row, as a column.
[[nodiscard]] QWidget* articleInfo(const CatalogueBrowserState& state, const Json& record, QWidget* parent = nullptr);
