#pragma once

#include "api/json.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class WorkspaceState;

// The Overview section's body: the pending-approvals notice, the summary tiles, the priorities
// and assistant panels and the pipeline summary. Redrawn from the snapshot whenever it changes.
class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewPage(WorkspaceState& state, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* approvalsNotice(const QString& line);
    [[nodiscard]] QWidget* priorities();
    [[nodiscard]] QWidget* assistant();

    WorkspaceState& m_state;
    QVBoxLayout* m_column;
};

// The four summary tiles (Overview and Sales insights).
[[nodiscard]] QWidget* statsTiles(WorkspaceState& state, QWidget* parent = nullptr);
// "The shape of your pipeline" (Overview and Sales insights).
[[nodiscard]] QWidget* pipelineSummary(WorkspaceState& state, QWidget* parent = nullptr);
// One row of the priorities list.
[[nodiscard]] QWidget* leadRow(WorkspaceState& state, const Json& customer, QWidget* parent = nullptr);

// A thin rounded bar filled to a share between 0 and 1.
class StageBar : public QWidget
{
    Q_OBJECT

public:
    StageBar(double fill, const QColor& color, QWidget* parent = nullptr);

    [[nodiscard]] double fill() const { return m_fill; }
    [[nodiscard]] QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fill;
    QColor m_color;
};

// Empties a layout whose widgets are drawn again from the snapshot.
void clearLayout(QLayout* layout);
// Runs `redraw` whenever the snapshot or the user's access record really changed: the access
// check republishes an unchanged snapshot every 30 s, and a redraw would lose scroll positions.
void redrawOnChange(QWidget* page, WorkspaceState& state, std::function<void()> redraw);
// The page's column, drawn again by `rebuild` whenever the snapshot changes.
QVBoxLayout* snapshotColumn(QWidget* page, WorkspaceState& state, const QString& name, std::function<void()> rebuild);
// A label that wraps its text.
QLabel* wrapped(QLabel* label);
