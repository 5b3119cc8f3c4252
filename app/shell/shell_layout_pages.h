#pragma once

#include <functional>

class QWidget;
class WorkspaceState;

// Where the section pages, the command palette, the guided tour and the
// start-up update check plug into the shell: each is one line in the .cpp.
// A page listens to WorkspaceState::snapshotChanged itself when it draws
// from the snapshot; the shell builds it fresh on every section switch.

// The page of a section, or nullptr while that section is not available yet.
// For Overview, Pipeline, Quotations and Sales insights (0, 1, 6, 7) this is the
// body only: the shell puts it in one scrolling page under the section header,
// a gap of 26 and, on 0, 1 and 7, the customer hint.
[[nodiscard]] QWidget* makeSectionPage(int section, WorkspaceState& state, QWidget* parent);
// The section header of 0, 1, 4, 6 and 7, or nullptr while there is none.
[[nodiscard]] QWidget* makeSectionHeader(int section, WorkspaceState& state, QWidget* parent);
// Opens the command palette over the shell; false while there is none.
bool openCommandPalette(WorkspaceState& state, QWidget* shell);
[[nodiscard]] bool commandPaletteAvailable();
// The guided tour over the page frame, or nullptr while there is none.
[[nodiscard]] QWidget* makeGuidedTour(WorkspaceState& state, QWidget* frame);
void restartGuidedTour(QWidget* tour);
// Runs once after the first frame; `openSettings` shows the updates panel.
void checkForUpdatesAtStartup(QWidget* shell, std::function<void()> openSettings);
