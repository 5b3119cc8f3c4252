#pragma once

#include <QWidget>

class QHBoxLayout;
class Tag;
class WorkspaceState;
enum class OnlineSaveState;

// The white bar across the top of the content: the menu button (narrow) or the
// section icon (wide), the workspace name, "Jump to anything…" (wide), the demo
// and online-save tags, "Show page guide" and "Refresh workspace".
class ShellTopBar : public QWidget
{
    Q_OBJECT

public:
    ShellTopBar(WorkspaceState& state, QWidget* parent = nullptr);

    void rebuild();
    // Text and colour of the online-save tag per state.
    [[nodiscard]] static QString onlineSaveText(OnlineSaveState state);

signals:
    void openNavigation();
    void openPalette();
    void showGuide();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showOnlineState(OnlineSaveState state);

    WorkspaceState& m_state;
    QHBoxLayout* m_row = nullptr;
    Tag* m_saveTag = nullptr;
};
