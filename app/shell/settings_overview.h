#pragma once

#include "workspace_admin/settings_model.h"

#include <QWidget>

#include <functional>
#include <vector>

class SectionContext;
class SettingsPageState;

using ChooseCategory = std::function<void(const QString& key)>;

// "All settings": the heading (or the search's heading), the profile card, the matching
// categories as cards in one or two columns, the empty state and the tour restart.
[[nodiscard]] QWidget* settingsOverview(SettingsPageState& state, const std::vector<SettingsCategory>& matching,
                                        int columnWidth, const ChooseCategory& choose, QWidget* parent);
// One category as a tappable card, at least 112 high.
[[nodiscard]] QWidget* categoryCard(const SettingsCategory& category, const ChooseCategory& choose, QWidget* parent);
// The workspace name, the user's role and where the workspace lives, on the highlighted panel.
[[nodiscard]] QWidget* profileCard(const SectionContext& context, QWidget* parent);
// The "Restart guided tour" button (anchor "restart-guide"); the action is the caller's.
[[nodiscard]] QWidget* restartTourButton(std::function<void()> onClick, QWidget* parent);
