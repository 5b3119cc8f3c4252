#include "crm_tools/crm_tools_sections.h"

#include "api/workspace_state.h"
#include "kit/section_registry.h"

namespace {

bool employeeActivityGate(const WorkspaceState& state)
{
    return state.owner() || state.can(QStringLiteral("workspace.audit"), false);
}

}  // namespace

void registerCrmToolsSections(SectionRegistry& registry)
{
    registry.add({.id = kEmployeeActivitySection,
                  .place = 1200,
                  .label = QStringLiteral("Employee activity"),
                  .icon = QStringLiteral("history"),
                  .listed = employeeActivityGate,
                  .allowed = employeeActivityGate,
                  .tourSteps = std::vector<TourStep>{}});
}
