/*
 * Enters the order forms section in the given registry: who may open it, its page, badge and
 * sub-menu. The badge and the sub-menu keep no count of their own; both work from the workspace
 * state passed at each call, so for the same state they show the same pending number.
 */
#include "order_reports/order_reports_sections.h"

#include "api/workspace_state.h"
#include "kit/section_registry.h"
#include "order_reports/module/order_forms_module.h"

namespace {

// The keys and their order match kOrderModuleSections; a key missing there would end up as
// "composer" through normalizeOrderSection.
std::vector<SectionMenuEntry> orderMenu(const WorkspaceState& state)
{
    const bool approves = approver(state);
    std::vector<SectionMenuEntry> entries;
    entries.push_back({QStringLiteral("composer"), QStringLiteral("Orders & composer"), "note-pen", 0});
    // With 3 orders pending, an approver gets "Approvals" with 3; anyone else gets the same key as
    // "My submissions" with 0.
    entries.push_back({QStringLiteral("approvals"),
                       approves ? QStringLiteral("Approvals") : QStringLiteral("My submissions"), "checklist",
                       approves ? state.pendingOrderApprovals() : 0});
    // Rights not loaded yet count as granted here, whereas menuShown counts them as refused and
    // holds back the whole menu.
    if (state.owner() || state.can(Right::ordersReport, Unloaded::granted))
        entries.push_back({QStringLiteral("report"), QStringLiteral("Order report"), "analytics", 0});
    if (state.owner()) entries.push_back({QStringLiteral("settings"), QStringLiteral("Slip & format"), "sliders", 0});
    return entries;
}

}  // namespace

void registerOrderReportsSections(SectionRegistry& registry)
{
    // Designated initializers must follow the declaration order of the fields, or this does not
    // compile.
    registry.add({.id = kOrderFormsSection,
                  .place = 600,
                  .label = QStringLiteral("Order forms"),
                  .icon = QStringLiteral("clipboard"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::ordersView); },
                  .page = [](const SectionContext& context, QWidget* parent) -> QWidget* {
                      return new OrderFormsModule(context, parent);
                  },
                  .badge = [](const WorkspaceState& state) {
                      return SectionBadge{.count = approver(state) ? state.pendingOrderApprovals() : 0, .amber = true};
                  },
                  .menuShown = [](const WorkspaceState& state) { return state.can(Right::ordersView, Unloaded::refused); },
                  .menu = orderMenu,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"order-module-tabs", "Book, approve and report orders",
                                     "Switch between Orders & Composer, Owner Approvals, Order Report and slip settings."}},
                  }});
}
