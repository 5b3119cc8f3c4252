/*
 * Makes the order section known to the rest of the app through a hook that opens the order form
 * and a registry entry with rights, badge and sub-menu. The entry holds functions of the workspace
 * state rather than fixed values, so rights and waiting approvals are read at the time of each
 * call.
 */
#include "orders/orders_sections.h"

#include "api/workspace_state.h"
#include "kit/kit_section_dialogs.h"
#include "kit/section_registry.h"
#include "orders/order_form_entry.h"

namespace {

std::vector<SectionMenuEntry> orderMenu(const WorkspaceState& state)
{
    const bool approves = approver(state);
    std::vector<SectionMenuEntry> entries;
    entries.push_back({QStringLiteral("composer"), QStringLiteral("Orders & composer"), "note-pen", 0});
    // The id is the same for both kinds of user; only label and count differ, and someone who does
    // not approve gets a count of 0.
    entries.push_back({QStringLiteral("approvals"),
                       approves ? QStringLiteral("Approvals") : QStringLiteral("My submissions"), "checklist",
                       approves ? state.pendingOrderApprovals() : 0});
    if (state.owner() || state.can(Right::ordersReport, Unloaded::granted))
        entries.push_back({QStringLiteral("report"), QStringLiteral("Order report"), "analytics", 0});
    // Tied to ownership alone: no right opens it to others.
    if (state.owner()) entries.push_back({QStringLiteral("settings"), QStringLiteral("Slip & format"), "sliders", 0});
    return entries;
}

}  // namespace

void registerOrdersSections(SectionRegistry& registry)
{
    // Other sections open the order form through this, without knowing the order folder.
    sectionDialogs().orderForm = [](QWidget* parent, SectionContext context, QStringList articleIds) {
        // The context is captured by value, so the form can still ask for a refresh after this
        // hook has returned.
        const auto refresh = [context] { return context.refresh(); };
        return openOrderForm(parent, context.api(),
                             {.articleIds = std::move(articleIds), .me = context.user(), .refreshShell = refresh});
    };
    registry.add({.id = kOrderFormsSection,
                  .place = 600,
                  .label = QStringLiteral("Order forms"),
                  .icon = QStringLiteral("clipboard"),
                  .allowed = [](const WorkspaceState& state) { return state.can(Right::ordersView); },
                  .badge = [](const WorkspaceState& state) {
                      // The same count as on the Approvals menu entry, so the two agree.
                      return SectionBadge{.count = approver(state) ? state.pendingOrderApprovals() : 0, .amber = true};
                  },
                  .menuShown = [](const WorkspaceState& state) { return state.can(Right::ordersView, Unloaded::refused); },
                  .menu = orderMenu,
                  .tourSteps = std::vector<TourStep>{
                      {TipFor::all, {"order-module-tabs", "Book, approve and report orders",
                                     "Switch between Orders & Composer, Owner Approvals, Order Report and slip settings."}},
                  }});
}
