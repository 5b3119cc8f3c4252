/*
 * Stacks the page's sections in one column: stat tiles, a pipeline summary, a row with the win
 * rate and lost deals, then recent conversations. The widgets keep no link to the data; each panel
 * method reads the context's snapshot when it runs and returns a finished panel, so new data shows
 * only after another rebuild. The constructor obtains the column first and then fills it, and the
 * same rebuild is handed over as a callback for later refreshes.
 */
#include "shell/insights_page.h"

#include "kit/guide_anchor.h"
#include "kit/kit_fields.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_marks.h"
#include "shell/overview_page.h"
#include "customers/pipeline_model.h"
#include "kit/theme.h"
#include "kit/kit_page.h"
#include "kit/theme_tabular.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSectionGap = Space::xxl;

}  // namespace

// The callback uses m_column, which has no value until snapshotColumn returns, so it must not run
// during that call. The first fill is therefore a separate call in the body.
InsightsPage::InsightsPage(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context),
      m_column(snapshotColumn(this, context, QStringLiteral("insights"), [this] { rebuild(); }))
{
    rebuild();
}

void InsightsPage::rebuild()
{
    // Rebuilding appends to the same column, so the old contents go first; otherwise each refresh
    // would add a second set of sections below the first.
    clearLayout(m_column);
    m_column->addWidget(statsTiles(m_context, this));
    m_column->addWidget(gap(kSectionGap, this));
    m_column->addWidget(pipelineSummary(m_context, this));
    m_column->addWidget(gap(kSectionGap, this));
    // The wrapper makes the two panels a single item of the column, with one section gap above and
    // one below the pair.
    auto* pair = new QWidget(this);
    auto* fields = new Fields(pair);
    fields->addWidget(winRatePanel());
    fields->addWidget(lostDealsPanel());
    m_column->addWidget(pair);
    m_column->addWidget(gap(kSectionGap, this));
    m_column->addWidget(conversationsPanel());
    // Takes the spare height, so the sections stay packed at the top of a tall page.
    m_column->addStretch(1);
}

QWidget* InsightsPage::winRatePanel()
{
    const WinRate rate = winRate(m_context.snapshot());
    auto* panel = new Panel(nullptr, {}, this);
    panel->setObjectName(QStringLiteral("win-rate"));
    // The guide anchor is the heading alone, not the panel. Its key is a separate string from the
    // panel's object name, though both read the same.
    panel->content()->addWidget(GuideAnchor::mark(titleText(QStringLiteral("Closed-opportunity win rate"), {.size = TextSize::heading}, panel),
                                                  QStringLiteral("win-rate")));
    panel->content()->addSpacing(Space::m);
    auto* figure = figureText(rate.figure, tabularStyle(tone(Palette::primary), TextSize::display, Weight::bold), panel);
    figure->setObjectName(QStringLiteral("win-rate-figure"));
    panel->content()->addWidget(figure);
    panel->content()->addSpacing(Space::s);
    auto* note = wrapped(caption(rate.caption, panel));
    note->setObjectName(QStringLiteral("win-rate-caption"));
    panel->content()->addWidget(note);
    panel->content()->addStretch(1);
    return panel;
}

QWidget* InsightsPage::lostDealsPanel()
{
    const LostDeals lost = lostDeals(m_context.snapshot());
    auto* panel = new Panel(nullptr, {}, this);
    panel->setObjectName(QStringLiteral("lost-deals"));
    panel->content()->addWidget(titleText(QStringLiteral("Reasons behind lost deals"), {.size = TextSize::heading}, panel));
    // The caption and the list are handled independently: an empty list adds no rows, and a
    // caption does not stop the loop. Two deals without a caption give the title, two company and
    // reason pairs, and the closing stretch.
    if (lost.caption) {
        panel->content()->addSpacing(Space::s);
        auto* none = wrapped(caption(*lost.caption, panel));
        none->setObjectName(QStringLiteral("no-lost-deals"));
        panel->content()->addWidget(none);
    }
    for (const LostDeal& deal : lost.deals) {
        panel->content()->addSpacing(Space::m);
        auto* company = plainText(wrapped(new QLabel(deal.company, panel)));
        // Repeats for every deal, so a lookup by this name has to expect several labels.
        company->setObjectName(QStringLiteral("lost-company"));
        styleLabel(company, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), 1.4);
        panel->content()->addWidget(company);
        auto* reason = plainText(wrapped(caption(deal.reason, panel)));
        reason->setObjectName(QStringLiteral("lost-reason"));
        panel->content()->addWidget(reason);
    }
    panel->content()->addStretch(1);
    return panel;
}

QWidget* InsightsPage::conversationsPanel()
{
    const auto entries = recentConversations(m_context.snapshot());
    auto* panel = new Panel(nullptr, {}, this);
    panel->setObjectName(QStringLiteral("recent-conversations"));
    panel->content()->addWidget(titleText(QStringLiteral("Recent conversations"), {.size = TextSize::heading}, panel));
    panel->content()->addSpacing(Space::s);
    // With no entries the panel ends after the title and this hint. Otherwise rows keep the order
    // in which the entries were returned.
    if (entries.empty()) {
        panel->content()->addWidget(wrapped(caption(QStringLiteral("Logged customer conversations will appear here."), panel)));
        return panel;
    }
    for (const ConversationEntry& entry : entries) {
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("conversation-entry"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, Space::sm, 0, Space::sm);
        layout->setSpacing(Space::ml);
        auto* mark = new QLabel(row);
        mark->setPixmap(sectionMark(QStringLiteral("speech"), tone(Palette::primary)).pixmap(20, 20));
        // Top alignment keeps the mark beside the first line when the note wraps; the text
        // column's stretch of 1 gives it the remaining width.
        layout->addWidget(mark, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout();
        text->setSpacing(Space::hair);
        auto* note = wrapped(new QLabel(entry.note, row));
        styleLabel(note, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), 1.4);
        text->addWidget(note);
        text->addWidget(caption(entry.subtitle, row));
        layout->addLayout(text, 1);
        panel->content()->addWidget(row);
    }
    return panel;
}
