#include "shell/shell_layout_pages.h"

#include "shell/workspace_state.h"

#include <QWidget>

QWidget* makeSectionPage(int section, WorkspaceState& state, QWidget* parent)
{
    Q_UNUSED(state);
    Q_UNUSED(parent);
    switch (section) {
    // One line per section page, e.g. `case 9: return new SettingsPage(state, parent);`
    default: return nullptr;
    }
}

QWidget* makeSectionHeader(int section, WorkspaceState& state, QWidget* parent)
{
    Q_UNUSED(section);
    Q_UNUSED(state);
    Q_UNUSED(parent);
    return nullptr;
}

bool commandPaletteAvailable()
{
    return false;
}

bool openCommandPalette(WorkspaceState& state, QWidget* shell)
{
    Q_UNUSED(state);
    Q_UNUSED(shell);
    return false;
}

QWidget* makeGuidedTour(WorkspaceState& state, QWidget* frame)
{
    Q_UNUSED(state);
    Q_UNUSED(frame);
    return nullptr;
}

void restartGuidedTour(QWidget* tour)
{
    Q_UNUSED(tour);
}

void checkForUpdatesAtStartup(QWidget* shell, std::function<void()> openSettings)
{
    // Application updates land with workspace administration.
    Q_UNUSED(shell);
    Q_UNUSED(openSettings);
}
