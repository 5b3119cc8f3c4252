/*
 * Gives the Quarn section its id and declares its registration.
 */
#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kQuarnSection{11};

// Nabru Quarn.
void registerCustomisationSections(SectionRegistry& registry);
