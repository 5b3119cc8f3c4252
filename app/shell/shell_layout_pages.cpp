/*
 * Connects the shell to the palette, tour and update code while letting it hold the tour as a
 * plain QWidget. The tour calls cast it back with qobject_cast, which gives null for a null
 * pointer or another kind of widget, and then do nothing.
 */
#include "shell/shell_layout_pages.h"

#include "shell/command_palette.h"
#include "shell/guided_tour.h"
#include "api/workspace_state.h"
#include "workspace_admin/updates/app_updates.h"

#include <QWidget>

bool commandPaletteAvailable()
{
    return true;
}

bool openCommandPalette(WorkspaceState& state, QWidget* shell)
{
    openPalette(state, shell);
    return true;
}

QWidget* makeGuidedTour(WorkspaceState& state, QWidget* frame)
{
    // The tour covers the whole shell page around the frame, rail included.
    return makeWorkspaceTour(state, frame->parentWidget() ? frame->parentWidget() : frame);
}

void restartGuidedTour(QWidget* tour)
{
    if (auto* guided = qobject_cast<GuidedTour*>(tour)) guided->restart();
}

void tourPageShown(QWidget* tour)
{
    if (auto* guided = qobject_cast<GuidedTour*>(tour)) guided->pageShown();
}

void checkForUpdatesAtStartup(QWidget* shell, std::function<void()> openSettings)
{
    AppUpdates::checkAtStartup(shell, std::move(openSettings));
}
