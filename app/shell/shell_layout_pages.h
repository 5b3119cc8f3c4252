#pragma once

#include <functional>

class QWidget;
class WorkspaceState;

// Where the command palette, the guided tour and the start-up update check plug into the
// shell: each is one line in the .cpp. Section pages come from the section registry.
// Opens the command palette over the shell; false while there is none.
bool openCommandPalette(WorkspaceState& state, QWidget* shell);
[[nodiscard]] bool commandPaletteAvailable();
// The guided tour over the page frame, or nullptr while there is none.
[[nodiscard]] QWidget* makeGuidedTour(WorkspaceState& state, QWidget* frame);
void restartGuidedTour(QWidget* tour);
// A page came in after the shell was shown: the tour looks for its anchor on it at once.
void tourPageShown(QWidget* tour);
// Runs once after the first frame; `openSettings` shows the updates panel.
void checkForUpdatesAtStartup(QWidget* shell, std::function<void()> openSettings);
