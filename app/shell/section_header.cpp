/*
 * Draws a section's header from its registry entry and redraws it by emptying the column and
 * filling it again. The constructor calls rebuild() once and hands it to redrawOnChange for later
 * changes. Whether a section gets a header at all is decided beforehand, in makeSectionHeaderFor.
 */
#include "shell/section_header.h"

#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"
#include "shell/sections.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kButtonGap = Space::sm;

}  // namespace

SectionHeader::SectionHeader(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
    redrawOnChange(this, m_context, [this] { rebuild(); });
}

void SectionHeader::rebuild()
{
    // takeAt passes ownership of the layout item to this loop, but deleting the item does not
    // delete its widget, so both are disposed of separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once: its anchors must not linger beside the new ones.
            widget->hide();
            // Deletion waits for the event loop, so an old button whose click led to this rebuild
            // can finish its handler.
            widget->deleteLater();
        }
        delete item;
    }
    const Section* section = findSection(m_context.section());
    if (!section) return;
    if (section->headerLead) {
        // A lead may decline by returning nullptr, and then its gap is left out too.
        if (QWidget* lead = section->headerLead(m_context, this)) {
            m_column->addWidget(lead);
            m_column->addWidget(gap(10, this));
        }
    }
    const QString title = section->title.isEmpty() ? section->label : section->title;
    auto* heading = titleText(title, {.size = section->titleSize}, this);
    heading->setObjectName(QStringLiteral("header-title"));
    heading->setWordWrap(true);
    m_column->addWidget(heading);
    m_column->addWidget(gap(6, this));
    auto* line = caption(section->tagline, this);
    line->setObjectName(QStringLiteral("header-tagline"));
    line->setWordWrap(true);
    m_column->addWidget(line);
    if (QWidget* row = actions(*section)) {
        m_column->addWidget(gap(18, this));
        m_column->addWidget(row);
    }
}

QWidget* SectionHeader::actions(const Section& section)
{
    if (!section.headerActions) return nullptr;
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("header-actions"));
    auto* wrap = new WrapRow(kButtonGap, kButtonGap, row);
    for (QWidget* button : section.headerActions(m_context, row)) wrap->addWidget(button);
    // The row is already a child of the header, so without buttons it is deleted rather than left
    // behind as an empty widget outside the layout.
    if (wrap->count() == 0) {
        delete row;
        return nullptr;
    }
    return row;
}

QWidget* makeSectionHeaderFor(SectionId section, WorkspaceState& state, QWidget* parent)
{
    const Section* registered = findSection(section);
    if (!registered || registered->tagline.isEmpty()) return nullptr;
    return new SectionHeader(SectionContext(state, section), parent);
}
