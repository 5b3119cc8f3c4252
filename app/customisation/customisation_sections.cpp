#include "customisation/customisation_sections.h"

#include "api/workspace_state.h"
#include "kit/section_registry.h"

void registerCustomisationSections(SectionRegistry& registry)
{
    const auto gate = [](const WorkspaceState& state) { return state.can(Right::quarnView, Unloaded::owner); };
    registry.add({.id = kQuarnSection,
                  .place = 1300,
                  .label = QStringLiteral("Nabru Quarn"),
                  .icon = QStringLiteral("puzzle"),
                  .listed = gate,
                  .allowed = gate,
                  .tourSteps = std::vector<TourStep>{}});
}
