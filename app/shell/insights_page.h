#pragma once

#include <QWidget>

class QVBoxLayout;
class WorkspaceState;

// The Sales insights section's body: the summary tiles, the pipeline summary, the win rate of
// closed opportunities, the reasons behind lost deals and the recent conversations. Redrawn from
// the snapshot whenever it changes.
class InsightsPage : public QWidget
{
    Q_OBJECT

public:
    explicit InsightsPage(WorkspaceState& state, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* winRatePanel();
    [[nodiscard]] QWidget* lostDealsPanel();
    [[nodiscard]] QWidget* conversationsPanel();

    WorkspaceState& m_state;
    QVBoxLayout* m_column;
};
