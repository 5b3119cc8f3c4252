/*
 * Sets the workspace storage hook to a function that builds a new SharedWorkspaceSection under the
 * caller's parent.
 */
#include "workspace_admin/workspace_admin_dialogs_registration.h"

#include "kit/kit_section_dialogs.h"
#include "workspace_admin/storage/shared_workspace_section.h"

void registerWorkspaceAdminDialogs()
{
    sectionDialogs().workspaceStorage = [](SalesApi& api, std::function<void()> done, QWidget* parent) -> QWidget* {
        return new SharedWorkspaceSection(api, std::move(done), parent);
    };
}
