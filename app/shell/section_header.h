#pragma once

#include <QWidget>

class QVBoxLayout;
class WorkspaceState;

// The header above Overview, Pipeline, Catalogue, Quotations and Sales insights: the date line
// (Overview), the title, the tagline and the section's action buttons. Redrawn from the snapshot
// whenever it changes.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    SectionHeader(WorkspaceState& state, int section, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* actions();

    WorkspaceState& m_state;
    int m_section;
    QVBoxLayout* m_column;
};

// The header of a section, or nullptr for a section that has none.
[[nodiscard]] QWidget* makeSectionHeaderFor(int section, WorkspaceState& state, QWidget* parent);
