#include "shell/section_header.h"

#include "catalogue/catalogue_section.h"
#include "customers/customers_sections.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_text.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_wrap_row.h"
#include "kit/kit_column_grid.h"
#include "kit/kit_marks.h"
#include "shell/overview_page.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/sale_books_sections.h"
#include "shell/sections.h"
#include "kit/theme.h"
#include "api/workspace_state.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto kOverview = kOverviewSection;
constexpr auto kPipeline = kPipelineSection;
constexpr auto kCatalogue = kCatalogueSection;
constexpr auto kQuotations = kQuotationsSection;
constexpr auto kInsights = kInsightsSection;
constexpr int kButtonGap = Space::sm;

QString tagline(SectionId id)
{
    const Section* section = findSection(id);
    return section ? section->tagline : QString();
}

QPushButton* marked(QPushButton* button, const QString& mark, const QColor& ink, const QString& anchor)
{
    button->setIcon(sectionMark(mark, ink));
    return GuideAnchor::mark(button, anchor);
}

}  // namespace

SectionHeader::SectionHeader(WorkspaceState& state, SectionId section, QWidget* parent)
    : QWidget(parent), m_state(state), m_section(section), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
    redrawOnChange(this, m_state, [this] { rebuild(); });
}

void SectionHeader::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once: its anchors must not linger beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_section == kOverview) {
        auto* date = sectionLabel(QStringLiteral("YOUR SALES DAY  /  ") + qs(stringAt(m_state.data(), "today")), this);
        date->setObjectName(QStringLiteral("header-date"));
        m_column->addWidget(date);
        m_column->addWidget(gap(10, this));
    }
    const QString title = m_section == kOverview ? QStringLiteral("A little focus. A lot of possibility.")
                                                 : sectionLabel(m_section);
    auto* heading = titleText(title, {.size = m_section == kOverview ? 30.0 : 29.0}, this);
    heading->setObjectName(QStringLiteral("header-title"));
    heading->setWordWrap(true);
    m_column->addWidget(heading);
    m_column->addWidget(gap(6, this));
    auto* line = caption(tagline(m_section), this);
    line->setObjectName(QStringLiteral("header-tagline"));
    line->setWordWrap(true);
    m_column->addWidget(line);
    if (m_section != kInsights) {
        if (QWidget* row = actions()) {
            m_column->addWidget(gap(18, this));
            m_column->addWidget(row);
        }
    }
}

QWidget* SectionHeader::actions()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("header-actions"));
    auto* wrap = new WrapRow(kButtonGap, kButtonGap, row);
    const QPointer<QWidget> host(this);
    WorkspaceState& state = m_state;

    if (m_section == kOverview || m_section == kPipeline) {
        if (enquiryOffered()) {
            auto* capture = marked(outlinedButton(QStringLiteral("Capture enquiry"), row), QStringLiteral("sparkles"),
                                   tone(Palette::primary), QStringLiteral("capture"));
            capture->setEnabled(canCaptureEnquiry(state));
            connect(capture, &QPushButton::clicked, this, [&state, host] { enquiry(state, host); });
            wrap->addWidget(capture);
        }
        if (leadEditorOffered()) {
            auto* create = marked(filledButton(QStringLiteral("New opportunity"), row), QStringLiteral("plus"),
                                  tone(Palette::onDark), QStringLiteral("new-lead"));
            create->setEnabled(canCreateLead(state));
            connect(create, &QPushButton::clicked, this, [&state, host] { editLead(state, host); });
            wrap->addWidget(create);
        }
    } else if (m_section == kCatalogue) {
        if (productEditorOffered() && state.can(QStringLiteral("catalogue.create"), state.owner())) {
            auto* add = marked(filledButton(QStringLiteral("Add article"), row), QStringLiteral("plus"), tone(Palette::onDark),
                               QStringLiteral("add-article"));
            connect(add, &QPushButton::clicked, this, [&state, host] { addArticle(state, host); });
            wrap->addWidget(add);
        }
    } else if (m_section == kQuotations) {
        if (quoteCreationOffered()) {
            auto* create = marked(filledButton(QStringLiteral("New quotation"), row), QStringLiteral("plus"), tone(Palette::onDark),
                                  QStringLiteral("new-quote"));
            create->setEnabled(canCreateQuote(state));
            connect(create, &QPushButton::clicked, this, [&state, host] { createQuote(state, host); });
            wrap->addWidget(create);
        }
    }
    if (wrap->count() == 0) {
        delete row;
        return nullptr;
    }
    return row;
}

QWidget* makeSectionHeaderFor(SectionId section, WorkspaceState& state, QWidget* parent)
{
    return tagline(section).isEmpty() ? nullptr : new SectionHeader(state, section, parent);
}
