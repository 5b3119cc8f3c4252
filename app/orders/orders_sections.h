#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kOrderFormsSection{5};

// Order forms, with its sub-menu.
void registerOrdersSections(SectionRegistry& registry);
