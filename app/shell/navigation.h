#pragma once

#include <QWidget>

class WorkspaceState;
class QVBoxLayout;

// The navigation panel on the textile surface: brand row, the section entries
// with their badges, the Order forms sub-menu, the status card and the user
// card with "Sign out". Rebuilt from the state on every change.
class NavigationPanel : public QWidget
{
    Q_OBJECT

public:
    NavigationPanel(WorkspaceState& state, bool drawer, QWidget* parent = nullptr);

    void rebuild();

signals:
    // An entry was chosen; the drawer closes on it.
    void chosen();

private:
    QWidget* entry(int section);
    QWidget* orderSubMenu();
    QWidget* statusCard();
    QWidget* userCard();

    WorkspaceState& m_state;
    bool m_drawer;
    QWidget* m_entries = nullptr;
    QVBoxLayout* m_entryList = nullptr;
    QWidget* m_user = nullptr;
};
