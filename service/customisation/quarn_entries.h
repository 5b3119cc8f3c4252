#pragma once

#include "common/json.h"

#include <cstddef>

// One reader per kind of customisation entry, used by every route that writes one (a new entry,
// an import, a pack's manifest): the entry as stored, or a refusal (400) naming what will not do.
// Keys the studio does not know are dropped; `id`, `isSealed` and `packId` are the service's own.

inline constexpr std::size_t kMaxEntriesPerList = 2000;

[[nodiscard]] Json checkedCustomField(const Json& sent);
[[nodiscard]] Json checkedMacro(const Json& sent);
[[nodiscard]] Json checkedRule(const Json& sent);
[[nodiscard]] Json checkedExtension(const Json& sent);
// The `enabled` of a switch's body.
[[nodiscard]] bool checkedEnabled(const Json& body);
