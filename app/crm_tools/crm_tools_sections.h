#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kEmployeeActivitySection{10};

// Employee activity.
void registerCrmToolsSections(SectionRegistry& registry);
