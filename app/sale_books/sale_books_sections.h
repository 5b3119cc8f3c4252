/*
 * Declares the two section ids and the function that registers both sections.
 */
#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kQuotationsSection{6};
inline constexpr SectionId kSaleBookSection{12};

// Sale book and Quotations.
void registerSaleBooksSections(SectionRegistry& registry);
