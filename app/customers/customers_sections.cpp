#include "customers/customers_sections.h"

#include "api/workspace_state.h"
#include "customers/pipeline_page.h"
#include "kit/section_registry.h"

namespace {

bool seesCustomers(const WorkspaceState& state)
{
    return state.can(QStringLiteral("crm.view"));
}

}  // namespace

void registerCustomersSections(SectionRegistry& registry)
{
    registry.add({.id = kPipelineSection,
                  .place = 200,
                  .label = QStringLiteral("Pipeline"),
                  .icon = QStringLiteral("kanban"),
                  .allowed = seesCustomers,
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new PipelinePage(context.workspace(), parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("See each relationship move from first enquiry to a confirmed win.")});
    registry.add({.id = kCustomersSection,
                  .place = 300,
                  .label = QStringLiteral("Customers"),
                  .icon = QStringLiteral("people"),
                  .allowed = seesCustomers});
    registry.add({.id = kFollowUpsSection,
                  .place = 400,
                  .label = QStringLiteral("Follow-ups"),
                  .icon = QStringLiteral("calendar-check"),
                  .allowed = seesCustomers,
                  .badge = [](const WorkspaceState& state) {
                      return SectionBadge{.count = static_cast<int>(state.due().size())};
                  }});
}
