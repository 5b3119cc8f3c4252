/*
 * Adds one section, the Quarn studio, to the registry, together with its access rule and the
 * function that makes its page.
 */
#include "customisation/customisation_sections.h"

#include "api/workspace_state.h"
#include "customisation/quarn_studio.h"
#include "kit/section_registry.h"

void registerCustomisationSections(SectionRegistry& registry)
{
    // One rule serves both listed and allowed, so whoever sees the entry may also open it.
    const auto gate = [](const WorkspaceState& state) { return state.can(Right::quarnView, Unloaded::owner); };
    registry.add({.id = kQuarnSection,
                  .place = 1300,
                  .label = QStringLiteral("Nabru Quarn"),
                  .icon = QStringLiteral("puzzle"),
                  .listed = gate,
                  .allowed = gate,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new QuarnStudio(context, parent);
                  },
                  .tourSteps = std::vector<TourStep>{}});
}
