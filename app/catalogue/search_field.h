#pragma once

#include "kit/kit_search_field.h"

// The kit's search field with the catalogue's magnifier.
[[nodiscard]] SearchField magnifierSearchField(const QString& label, int markSize, QWidget* parent);
