/*
 * Draws the pipeline columns as a strip inside a sideways scrolling band, with a second, vertical
 * scroll area in each column. The constructor builds the band once and keeps only the strip's row
 * layout; rebuild() empties that row and fills it again from the current snapshot. A snapshot
 * change runs the same rebuild() and then puts the sideways position back. card() builds one
 * customer panel and, where the context offers it, makes a tap open that customer.
 */
#include "customers/pipeline_page.h"

#include "kit/guide_anchor.h"
#include "kit/kit_clamped_text.h"
#include "kit/kit_clear_scroll.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_page.h"
#include "kit/kit_tap.h"
#include "customers/pipeline_model.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kColumnPadding = Space::ml;
constexpr int kCardPadding = Space::l;
constexpr int kCardGap = Space::m;
constexpr int kHeadGap = 15;
constexpr int kShadowRoom = 3;
// Room the column's own scroll bar may take.
constexpr int kScrollBarRoom = 10;
// Text width left inside a card: 266 less 10 for the scroll bar and 6 for shadows, so 250, less
// both paddings on both sides. card() breaks the interest text to this width, so any new inset
// around the text has to be taken off here too.
constexpr int kInterestWidth = PipelinePage::columnWidth - 2 * kColumnPadding - 2 * kCardPadding - kScrollBarRoom - 2 * kShadowRoom;

}  // namespace

PipelinePage::PipelinePage(const SectionContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("pipeline"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* band = new ClearScrollArea(this);
    band->setObjectName(QStringLiteral("pipeline-band"));
    band->setFixedHeight(bandHeight);
    band->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    band->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget(band);
    strip->setObjectName(QStringLiteral("pipeline-strip"));
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // The strip already has its layout here, as a scroll area expects of the widget it is given.
    band->setWidget(strip);
    outer->addWidget(band);
    outer->addStretch(1);
    rebuild();
    // A real change keeps the board where the user scrolled it.
    redrawOnChange(this, m_context, [this, band] {
        // Read before rebuild(), because emptying the strip can shrink the scroll range and pull
        // the position back to 0.
        const int across = band->horizontalScrollBar()->value();
        rebuild();
        // The scroll range follows the new strip once it is laid out.
        QTimer::singleShot(0, band, [band, across] { band->horizontalScrollBar()->setValue(across); });
    });
}

void PipelinePage::rebuild()
{
    // Without this a redraw would append its columns after the old ones, since m_row outlives each
    // rebuild.
    clearLayout(m_row);
    auto* strip = m_row->parentWidget();
    for (const PipelineColumn& stage : pipelineColumns(m_context.snapshot())) {
        auto* column = new Panel(nullptr, {.padding = kColumnPadding, .color = tone(Palette::paleGreen)}, strip);
        column->setObjectName(QStringLiteral("pipeline-column"));
        column->setAccessibleName(stage.stage);
        column->setFixedWidth(columnWidth);

        auto* head = new QWidget(column);
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(stage.stage, head);
        styleLabel(name, tone(Palette::text), nabruFont(TextSize::small, Weight::semibold), 1.4);
        // The stretch of 1 gives the name the spare width and keeps the count at the right edge.
        headRow->addWidget(name, 1);
        // Counts the cards in this column, so it can differ from the summary count behind the win
        // rate.
        auto* count = tag(QString::number(stage.cards.size()), {}, head);
        count->setObjectName(QStringLiteral("stage-count"));
        headRow->addWidget(count);
        GuideAnchor::markWidget(head, stage.anchor);
        column->content()->addWidget(head);
        column->content()->addSpacing(kHeadGap);

        // The column's tint shows through the scrolling list.
        auto* scroll = new ClearScrollArea(column);
        scroll->setObjectName(QStringLiteral("column-scroll"));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget(scroll);
        list->setAutoFillBackground(false);
        auto* cards = new QVBoxLayout(list);
        // Room for the cards' shadows inside the scrolling list.
        cards->setContentsMargins(kShadowRoom, 0, kShadowRoom, kShadowRoom);
        cards->setSpacing(kCardGap);
        for (const PipelineCard& entry : stage.cards) cards->addWidget(card(entry, list));
        // Takes up spare height, so a short list stays at the top and its cards are not pulled
        // apart.
        cards->addStretch(1);
        scroll->setWidget(list);
        // The list gets the height left under the head; what does not fit scrolls inside the
        // column while the head stays in view.
        column->content()->addWidget(scroll, 1);

        m_row->addWidget(column);
        // The gap follows the last column too, so six columns need 6 * (266 + 16) = 1692 pixels.
        m_row->addSpacing(columnGap);
    }
}

// Stacks the card's texts from top to bottom. Empty details or interest add no widget, so they
// leave no blank line, while value and next contact get their line in every card. The panel is a
// child of parent and goes with it.
QWidget* PipelinePage::card(const PipelineCard& entry, QWidget* parent)
{
    auto* panel = new Panel(nullptr, {.padding = kCardPadding}, parent);
    panel->setObjectName(QStringLiteral("pipeline-card"));
    auto* company = titleText(entry.company, {.size = TextSize::cardTitle}, panel);
    company->setWordWrap(true);
    panel->content()->addWidget(company);
    if (!entry.details.isEmpty()) panel->content()->addWidget(caption(entry.details, panel));
    if (!entry.interest.isEmpty()) {
        // One font both measures and draws the interest text. With two different fonts, lines
        // broken to fit could be drawn wider than the card. The tooltip keeps the whole text that
        // the two lines may cut.
        const QFont font = nabruFont(TextSize::small);
        auto* interest = new QLabel(clampedLines(entry.interest, font, 2, kInterestWidth).join(QLatin1Char('\n')), panel);
        interest->setObjectName(QStringLiteral("card-interest"));
        interest->setToolTip(entry.interest);
        styleLabel(interest, tone(Palette::text), font, 1.4);
        panel->content()->addSpacing(Space::xxs);
        panel->content()->addWidget(interest);
    }
    panel->content()->addSpacing(Space::s);
    panel->content()->addWidget(figureText(entry.value, tabularStyle(tone(Palette::text), TextSize::figure, Weight::semibold), panel));
    panel->content()->addSpacing(Space::xxs);
    auto* next = caption(entry.nextContact, panel);
    next->setObjectName(QStringLiteral("card-next"));
    panel->content()->addWidget(next);

    if (customerOpenOffered(m_context)) {
        // The tap comes long after rebuild() has dropped the columns that entry refers to, so the
        // handler takes its own copies of context and customer. The page is held by a QPointer,
        // which turns null if the page is destroyed.
        const SectionContext context = m_context;
        const QPointer<QWidget> host(this);
        const Json customer = entry.customer;
        onTap(panel, [context, host, customer] { openCustomer(context, host, customer); });
    }
    return panel;
}
