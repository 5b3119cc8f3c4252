#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class WorkspaceState;
struct Section;

// The navigation panel on the textile surface: brand row, the registered sections
// in their order with their badges and sub-menus, the status card and the user
// card with "Sign out". Rebuilt from the state on every change.
class NavigationPanel : public QWidget
{
    Q_OBJECT

public:
    NavigationPanel(WorkspaceState& state, bool drawer, QWidget* parent = nullptr);

    void rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // An entry was chosen; the drawer closes on it.
    void chosen();

private:
    QWidget* entry(const Section& section);
    QWidget* subMenu(const Section& section);
    QWidget* statusCard();
    QWidget* userCard();
    // Scrolls only as far as the open section's entry needs to be in view.
    void showCurrent();

    WorkspaceState& m_state;
    bool m_drawer;
    QWidget* m_entries = nullptr;
    QVBoxLayout* m_entryList = nullptr;
    QWidget* m_user = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_current;
    bool m_showQueued = false;
};
