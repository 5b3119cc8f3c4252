#include "shell/sections.h"

#include "api/workspace_state.h"

namespace {

constexpr std::array<SectionInfo, kSectionCount> kSections{{
    {0, "Overview", "grid"},
    {1, "Pipeline", "kanban"},
    {2, "Customers", "people"},
    {3, "Follow-ups", "calendar-check"},
    {4, "Catalogue", "hanger"},
    {5, "Order forms", "clipboard"},
    {6, "Quotations", "document"},
    {7, "Sales insights", "insights"},
    {8, "Assistant", "sparkles"},
    {9, "Settings", "sliders"},
    {10, "Employee activity", "history"},
    {11, "Nabru Quarn", "puzzle"},
    {12, "Sale book", "receipt-long"},
}};

constexpr std::array<int, kSectionCount> kNavigationOrder{0, 1, 2, 3, 4, 5, 12, 6, 7, 8, 9, 10, 11};

// The gate of the three sections that leave the navigation without it.
bool ownerSectionGate(const WorkspaceState& state, int index)
{
    const bool owner = state.owner();
    switch (index) {
    case 10: return owner || state.can(QStringLiteral("workspace.audit"), false);
    case 11: return state.can(QStringLiteral("quarn.view"), owner);
    case 12: return state.can(QStringLiteral("sale_book.view"), owner);
    default: return true;
    }
}

}  // namespace

const SectionInfo& sectionInfo(int index)
{
    return kSections.at(static_cast<std::size_t>(index));
}

QString sectionLabel(int index)
{
    return QString::fromUtf8(sectionInfo(index).label);
}

const std::array<int, kSectionCount>& navigationOrder()
{
    return kNavigationOrder;
}

bool inNavigation(const WorkspaceState& state, int index)
{
    return ownerSectionGate(state, index);
}

bool pageAllowed(const WorkspaceState& state, int index)
{
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: return state.can(QStringLiteral("crm.view"));
    case 4: return state.can(QStringLiteral("catalogue.view"));
    case 5: return state.can(QStringLiteral("orders.view"));
    case 6: return state.can(QStringLiteral("quotations.view"));
    case 7: return state.can(QStringLiteral("analytics.view"));
    case 8: return state.can(QStringLiteral("ai.chat"));
    case 9: return true;
    default: return ownerSectionGate(state, index);
    }
}

bool orderMenuShown(const WorkspaceState& state)
{
    return state.can(QStringLiteral("orders.view"), false);
}

std::vector<OrderMenuEntry> orderMenu(const WorkspaceState& state)
{
    const bool approves = approver(state);
    std::vector<OrderMenuEntry> entries;
    entries.push_back({QStringLiteral("composer"), QStringLiteral("Orders & composer"), "note-pen", 0});
    entries.push_back({QStringLiteral("approvals"),
                       approves ? QStringLiteral("Approvals") : QStringLiteral("My submissions"), "checklist",
                       approves ? state.pendingOrderApprovals() : 0});
    if (state.owner() || state.can(QStringLiteral("orders.report"), true))
        entries.push_back({QStringLiteral("report"), QStringLiteral("Order report"), "analytics", 0});
    if (state.owner()) entries.push_back({QStringLiteral("settings"), QStringLiteral("Slip & format"), "sliders", 0});
    return entries;
}

int followUpsBadge(const WorkspaceState& state)
{
    return static_cast<int>(state.due().size());
}

int orderFormsBadge(const WorkspaceState& state)
{
    return approver(state) ? state.pendingOrderApprovals() : 0;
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
