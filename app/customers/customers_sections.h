#pragma once

#include "api/section_id.h"

#include <vector>

class QWidget;
class SectionContext;
class SectionRegistry;

inline constexpr SectionId kPipelineSection{1};
inline constexpr SectionId kCustomersSection{2};
inline constexpr SectionId kFollowUpsSection{3};

// Pipeline, Customers and Follow-ups.
void registerCustomersSections(SectionRegistry& registry);

// "Capture enquiry" and "New opportunity", as the section headers of Pipeline and Overview offer
// them: each while its dialog exists, enabled when the user may run it.
[[nodiscard]] std::vector<QWidget*> opportunityHeaderActions(const SectionContext& context, QWidget* parent);
