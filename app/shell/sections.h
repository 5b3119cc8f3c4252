#pragma once

#include "api/section_id.h"
#include "kit/section_registry.h"

#include <QString>

#include <vector>

class WorkspaceState;

// The shell's own sections; every other folder declares its ids beside its registration.
inline constexpr SectionId kOverviewSection{0};
inline constexpr SectionId kInsightsSection{7};
inline constexpr SectionId kSettingsSection{9};

// Every registered section in navigation order. The first call registers the shell's sections
// and each subsystem's, one explicit call per folder.
[[nodiscard]] const SectionRegistry& workspaceSections();
[[nodiscard]] const Section* findSection(SectionId id);
[[nodiscard]] QString sectionLabel(SectionId id);
[[nodiscard]] QString sectionIcon(SectionId id);

// Whether the navigation and the palette list the section, and whether its page may be shown
// (otherwise "Access unavailable"); false for an id nobody registered.
[[nodiscard]] bool inNavigation(const WorkspaceState& state, SectionId id);
[[nodiscard]] bool pageAllowed(const WorkspaceState& state, SectionId id);

// The guided tour's tips of every section that lists none of its own: the Settings page places
// their anchors.
[[nodiscard]] const std::vector<TourStep>& workspaceTourSteps();

// What a section's page is handed, with the shell's header for that section.
[[nodiscard]] SectionContext sectionContextFor(WorkspaceState& state, SectionId id);

// The line under the header of the sections framed with the hint when the summary counts more
// customers than the snapshot carries; empty otherwise.
[[nodiscard]] QString customerHint(const WorkspaceState& state);
