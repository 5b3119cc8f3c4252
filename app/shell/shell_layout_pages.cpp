#include "shell/shell_layout_pages.h"

#include "shell/catalogue_frame.h"
#include "shell/command_palette.h"
#include "shell/guided_tour.h"
#include "shell/insights_page.h"
#include "shell/overview_page.h"
#include "customers/pipeline_page.h"
#include "sale_books/quotations_page.h"
#include "shell/section_header.h"
#include "shell/settings_page.h"
#include "api/workspace_state.h"

#include <QWidget>

QWidget* makeSectionPage(int section, WorkspaceState& state, QWidget* parent)
{
    Q_UNUSED(state);
    Q_UNUSED(parent);
    switch (section) {
    // One line per section page, e.g. `case 9: return new SettingsPage(state, parent);`
    case 0: return new OverviewPage(state, parent);
    case 1: return new PipelinePage(state, parent);
    case 4: return catalogueSection(state, parent);
    case 6: return new QuotationsPage(state, parent);
    case 7: return new InsightsPage(state, parent);
    case 9: return makeSettingsPage(state, parent);
    default: return nullptr;
    }
}

QWidget* makeSectionHeader(int section, WorkspaceState& state, QWidget* parent)
{
    return makeSectionHeaderFor(section, state, parent);
}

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

void checkForUpdatesAtStartup(QWidget* shell, std::function<void()> openSettings)
{
    // Application updates land with workspace administration.
    Q_UNUSED(shell);
    Q_UNUSED(openSettings);
}
