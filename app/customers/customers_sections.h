#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kPipelineSection{1};
inline constexpr SectionId kCustomersSection{2};
inline constexpr SectionId kFollowUpsSection{3};

// Pipeline, Customers and Follow-ups.
void registerCustomersSections(SectionRegistry& registry);
