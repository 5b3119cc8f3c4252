#include "crm_tools/crm_tools_sections.h"

#include "api/workspace_state.h"
#include "crm_tools/employee_activity/employee_activity.h"
#include "kit/section_registry.h"

namespace {

bool employeeActivityGate(const WorkspaceState& state)
{
    return state.owner() || state.can(Right::workspaceAudit, Unloaded::refused);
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
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new EmployeeActivity(context, parent);
                  },
                  // The page draws its own title and caption and scrolls itself.
                  .frame = SectionFrame::whole,
                  .tourSteps = std::vector<TourStep>{}});
}
