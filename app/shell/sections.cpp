#include "shell/sections.h"

#include "api/workspace_state.h"
#include "catalogue/catalogue_section.h"
#include "customers/customers_sections.h"
#include "customisation/customisation_sections.h"
#include "orders/orders_sections.h"
#include "sale_books/sale_books_sections.h"
#include "shell/insights_page.h"
#include "shell/overview_page.h"
#include "shell/section_header.h"
#include "shell/settings_page.h"

namespace {

bool employeeActivityGate(const WorkspaceState& state)
{
    return state.owner() || state.can(QStringLiteral("workspace.audit"), false);
}

void registerShellSections(SectionRegistry& registry)
{
    registry.add({.id = kOverviewSection,
                  .place = 100,
                  .label = QStringLiteral("Overview"),
                  .icon = QStringLiteral("grid"),
                  .allowed = [](const WorkspaceState& state) { return state.can(QStringLiteral("crm.view")); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new OverviewPage(context.workspace(), parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("Here’s where your attention can make a difference today.")});
    registry.add({.id = kInsightsSection,
                  .place = 900,
                  .label = QStringLiteral("Sales insights"),
                  .icon = QStringLiteral("insights"),
                  .allowed = [](const WorkspaceState& state) { return state.can(QStringLiteral("analytics.view")); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new InsightsPage(context.workspace(), parent);
                  },
                  .frame = SectionFrame::underHeaderWithHint,
                  .tagline = QStringLiteral("A clear view of the opportunities you have recorded.")});
    // Assistant and Employee activity stand here until their folders take them over.
    registry.add({.id = kAssistantSection,
                  .place = 1000,
                  .label = QStringLiteral("Assistant"),
                  .icon = QStringLiteral("sparkles"),
                  .allowed = [](const WorkspaceState& state) { return state.can(QStringLiteral("ai.chat")); }});
    registry.add({.id = kSettingsSection,
                  .place = 1100,
                  .label = QStringLiteral("Settings"),
                  .icon = QStringLiteral("sliders"),
                  .page = [](const SectionContext& context, QWidget* parent) {
                      return makeSettingsPage(context.workspace(), parent);
                  }});
    registry.add({.id = kEmployeeActivitySection,
                  .place = 1200,
                  .label = QStringLiteral("Employee activity"),
                  .icon = QStringLiteral("history"),
                  .listed = employeeActivityGate,
                  .allowed = employeeActivityGate});
}

}  // namespace

const SectionRegistry& workspaceSections()
{
    // The one place every folder's sections are registered; an explicit call each, so that
    // nothing depends on a static initialiser the linker may drop from a static library.
    static const bool registered = [] {
        SectionRegistry& registry = sectionRegistry();
        registerShellSections(registry);
        registerCustomersSections(registry);
        registerCatalogueSection(registry);
        registerOrdersSections(registry);
        registerSaleBooksSections(registry);
        registerCustomisationSections(registry);
        return true;
    }();
    Q_UNUSED(registered);
    return sectionRegistry();
}

const Section* findSection(SectionId id)
{
    return workspaceSections().find(id);
}

QString sectionLabel(SectionId id)
{
    const Section* section = findSection(id);
    return section ? section->label : QString();
}

QString sectionIcon(SectionId id)
{
    const Section* section = findSection(id);
    return section ? section->icon : QString();
}

bool inNavigation(const WorkspaceState& state, SectionId id)
{
    const Section* section = findSection(id);
    return section && sectionListed(*section, state);
}

bool pageAllowed(const WorkspaceState& state, SectionId id)
{
    const Section* section = findSection(id);
    return section && sectionAllowed(*section, state);
}

SectionContext sectionContextFor(WorkspaceState& state, SectionId id)
{
    WorkspaceState* workspace = &state;
    return SectionContext(state, id, [workspace, id](QWidget* parent) {
        return makeSectionHeaderFor(id, *workspace, parent);
    });
}

QString customerHint(const WorkspaceState& state)
{
    const Json& summary = state.data().contains("customerSummary") ? state.data()["customerSummary"] : Json();
    const auto total = summary.is_object() && summary.contains("total") && summary["total"].is_number()
                           ? summary["total"].get<double>()
                           : 0.0;
    const auto shown = static_cast<double>(state.leads().size());
    if (total <= shown) return {};
    return QStringLiteral("Recent %1 customers shown here. Open Customers to search and filter all %2 customers. "
                          "Summary totals include everyone.")
        .arg(state.leads().size())
        .arg(qs(jsonText(summary["total"])));
}
