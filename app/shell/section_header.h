#pragma once

#include "api/section_id.h"
#include "kit/section_registry.h"

#include <QWidget>

class QVBoxLayout;
class WorkspaceState;

// The header above the sections that register a tagline: what the section draws above its
// title, the title, the tagline and the section's buttons, all as its registration gives them.
// Redrawn from the snapshot whenever it changes.
class SectionHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SectionHeader(const SectionContext& context, QWidget* parent = nullptr);

    void rebuild();

private:
    [[nodiscard]] QWidget* actions(const Section& section);

    SectionContext m_context;
    QVBoxLayout* m_column;
};

// The header of a section, or nullptr for a section that has none.
[[nodiscard]] QWidget* makeSectionHeaderFor(SectionId section, WorkspaceState& state, QWidget* parent);
