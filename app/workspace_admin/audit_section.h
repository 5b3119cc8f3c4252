#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class SettingsPageState;

// The Data page's "Workspace activity" panel: the first entries of the audit list, one row each.
class AuditSection : public QWidget
{
    Q_OBJECT

public:
    explicit AuditSection(SettingsPageState& state, QWidget* parent = nullptr);

private:
    void showEntries();
    void follow();

    SettingsPageState& m_state;
    QWidget* m_progress;
    QLabel* m_empty;
    QVBoxLayout* m_rows;
};
