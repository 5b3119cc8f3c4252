#pragma once

#include <QWidget>

class QVBoxLayout;
class WorkspaceState;

// The Quotations section's body: its title row with "New quotation" and the list of saved
// quotations (or its empty state); a tap opens the quotation dialog. Redrawn from the snapshot
// whenever it changes.
class QuotationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit QuotationsPage(WorkspaceState& state, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* historicalQuotations();

    WorkspaceState& m_state;
    QVBoxLayout* m_column;
};
