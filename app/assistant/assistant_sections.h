/*
 * Declares the assistant section's fixed id and its registration function.
 */
#pragma once

#include "api/section_id.h"

class SectionRegistry;

inline constexpr SectionId kAssistantSection{8};

// Assistant.
void registerAssistantSections(SectionRegistry& registry);
