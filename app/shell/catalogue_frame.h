#pragma once

class CatalogueBrowser;
class QWidget;
class WorkspaceState;

// The Catalogue page for the shell's Catalogue section, bound to the shell's
// catalogue map, shortcut slot, service client and refresh.
[[nodiscard]] CatalogueBrowser* catalogueBrowserFor(WorkspaceState& state, QWidget* parent = nullptr);
// The whole section: header, a gap of 26 and the page in the section's own
// scroll area, with the page's selection shortcut floating at its lower left.
[[nodiscard]] QWidget* catalogueSection(WorkspaceState& state, QWidget* parent = nullptr);
