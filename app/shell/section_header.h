#pragma once

#include "api/section_id.h"

#include <QWidget>

class QVBoxLayout;
class WorkspaceState;

// The header above the sections that register a tagline: the date line (Overview), the title,
// the tagline and the section's action buttons. Redrawn from the snapshot whenever it changes.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    SectionHeader(WorkspaceState& state, SectionId section, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* actions();

    WorkspaceState& m_state;
    SectionId m_section;
    QVBoxLayout* m_column;
};

// The header of a section, or nullptr for a section that has none.
[[nodiscard]] QWidget* makeSectionHeaderFor(SectionId section, WorkspaceState& state, QWidget* parent);
