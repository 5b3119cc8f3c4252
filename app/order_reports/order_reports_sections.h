#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kOrderFormsSection{5};

// Order forms, with its sub-menu: the orders and composer, approvals, the order report and the
// slip settings.
void registerOrderReportsSections(SectionRegistry& registry);
