#pragma once

// Fills the section dialog hooks through which other subsystems reach workspace administration.
void registerWorkspaceAdminDialogs();
