#pragma once

#include <QString>

#include <array>
#include <vector>

class WorkspaceState;

// The thirteen workspace sections; the index is a section's identity
// (navigation, page identity, tour steps).
struct SectionInfo
{
    int index;
    const char* label;
    // Name of the icon the navigation and the top bar draw.
    const char* icon;
};

inline constexpr auto kSectionCount = 13;
inline constexpr auto kOrderFormsSection = 5;
inline constexpr auto kSettingsSection = 9;

[[nodiscard]] const SectionInfo& sectionInfo(int index);
[[nodiscard]] QString sectionLabel(int index);
// Display order of the navigation: Sale book stands right under Order forms.
[[nodiscard]] const std::array<int, kSectionCount>& navigationOrder();

// Whether the navigation lists the section; 0 to 9 are always listed.
[[nodiscard]] bool inNavigation(const WorkspaceState& state, int index);
// Whether the section's page may be shown; otherwise "Access unavailable".
[[nodiscard]] bool pageAllowed(const WorkspaceState& state, int index);

// One entry of the Order forms sub-menu.
struct OrderMenuEntry
{
    QString key;
    QString label;
    const char* icon;
    // The pending approvals count, or 0 for no badge.
    int badge;
};

[[nodiscard]] bool orderMenuShown(const WorkspaceState& state);
[[nodiscard]] std::vector<OrderMenuEntry> orderMenu(const WorkspaceState& state);
// Badges of the navigation entries; 0 shows no badge.
[[nodiscard]] int followUpsBadge(const WorkspaceState& state);
[[nodiscard]] int orderFormsBadge(const WorkspaceState& state);
// The line under the header of 0, 1 and 7 when the summary counts more
// customers than the snapshot carries; empty otherwise.
[[nodiscard]] QString customerHint(const WorkspaceState& state);
