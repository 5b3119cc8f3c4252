/*
 * Draws the Overview page and the pieces that can also be used outside it: the stat tiles, the
 * pipeline panel and the lead row. rebuild() empties the page's column and fills it again from the
 * current snapshot; the constructor calls it once and hands it to snapshotColumn() as the
 * callback. The figures and wording of tiles, stages and leads come from functions such as
 * statTiles(), stageBlocks() and leadRowText(), so the code here decides layout and colour.
 * Buttons carry their own copy of the section context and use it to move to another section or
 * open a conversation.
 */
#include "shell/overview_page.h"

#include "api/values.h"
#include "assistant/assistant_sections.h"
#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_wrapped_label.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_column_grid.h"
#include "kit/kit_marks.h"
#include "customers/customers_sections.h"
#include "customers/overview_model.h"
#include "kit/kit_tap.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "order_reports/order_reports_sections.h"
#include "shell/sections.h"
#include "api/snapshot_reader.h"
#include "api/workspace_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSideBySideAbove = 850;
constexpr int kMarkSize = 20;
constexpr int kAvatarRadius = Size::avatar / 2;

// The label is pinned to the size of the mark, so a layout cannot stretch it and push its
// neighbours about.
QLabel* markLabel(const QString& mark, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(sectionMark(mark, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A round badge with the customer's letter.
class Avatar : public QWidget
{
public:
    // The letter is taken by value and moved into the member, so the body has to read m_letter;
    // the parameter no longer holds the text.
    Avatar(QString letter, QWidget* parent) : QWidget(parent), m_letter(std::move(letter))
    {
        setFixedSize(Size::avatar, Size::avatar);
        setObjectName(QStringLiteral("avatar"));
        setAccessibleName(m_letter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::paleGreen));
        painter.drawEllipse(rect());
        // The pen was switched off to draw the disc without an outline; it has to be set again or
        // the letter would not appear.
        painter.setPen(tone(Palette::primary));
        painter.setFont(nabruFont(TextSize::lead, Weight::bold));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// The position does two jobs: the tile at 0 gets the dark highlighted look, and the number also
// forms the guide anchor's name.
QWidget* statTile(const StatTile& tile, int position, QWidget* parent)
{
    const bool highlighted = position == 0;
    auto* panel = new Panel(nullptr, {.padding = Space::xl2, .color = highlighted ? tone(Palette::primary) : tone(Palette::surface)}, parent);
    // The soft tone is for label and caption, the strong one for the figure. Both change with the
    // background, so a new text in the tile should use one of them to stay readable on either.
    const QColor soft = highlighted ? tone(Palette::paleGreen) : tone(Palette::muted);
    const QColor strong = highlighted ? tone(Palette::onDark) : tone(Palette::text);

    auto* head = new QHBoxLayout();
    auto* label = new QLabel(tile.label, panel);
    styleLabel(label, soft, nabruFont(TextSize::label, Weight::semibold), 1.4);
    head->addWidget(label, 1);
    head->addWidget(markLabel(tile.icon, highlighted ? tone(Palette::onDark) : tone(Palette::primary), kMarkSize, panel));
    panel->content()->addLayout(head);
    panel->content()->addSpacing(Space::ml);
    auto* figure = figureText(tile.figure, tabularStyle(strong, TextSize::statistic, Weight::bold), panel);
    figure->setObjectName(QStringLiteral("stat-figure"));
    panel->content()->addWidget(figure);
    panel->content()->addSpacing(Space::s);
    auto* note = wrapped(caption(tile.caption, panel));
    note->setObjectName(QStringLiteral("stat-caption"));
    // Only the colour and line height change; passing the note's own font back keeps the size that
    // caption() gave it.
    if (highlighted) styleLabel(note, soft, note->font(), 1.5);
    panel->content()->addWidget(note);
    // Tiles in a row are made equally high, so the spare height is collected below the caption and
    // the figures stay near the top.
    panel->content()->addStretch(1);
    // Position 0 is anchored as "stats", and the following ones as "stat-1", "stat-2" and so on.
    // Changing the order of the tiles therefore moves the anchors too.
    GuideAnchor::markWidget(panel, position == 0 ? QStringLiteral("stats") : QStringLiteral("stat-%1").arg(position));
    return panel;
}

QWidget* stageBlock(const StageBlock& block, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("stage-block"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::xs);
    auto* name = new QLabel(block.stage, box);
    styleLabel(name, tone(Palette::muted), nabruFont(TextSize::small, Weight::semibold), 1.4);
    column->addWidget(name);
    column->addWidget(figureText(block.value, tabularStyle(tone(Palette::text), TextSize::figureLarge, Weight::bold), box));
    // The bar's colour is looked up by the stage's name, while its length comes from the fill
    // share, which StageBar limits itself.
    column->addWidget(new StageBar(block.fill, stageColor(block.stage), box));
    column->addWidget(caption(block.caption, box));
    return box;
}

}  // namespace

// Shares outside the range are pulled to its ends, so 1.3 is kept as 1.0 and -0.2 as 0. fill()
// returns this limited value, not the one passed in.
StageBar::StageBar(double fill, const QColor& color, QWidget* parent)
    : QWidget(parent), m_fill(std::clamp(fill, 0.0, 1.0)), m_color(color)
{
    setObjectName(QStringLiteral("stage-bar"));
    setFixedHeight(Size::stageBar);
    // The bar takes whatever width its column offers, while its height stays fixed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Half the height makes both ends full half circles.
    const qreal radius = height() / 2.0;
    painter.setBrush(tone(Palette::border));
    painter.drawRoundedRect(rect(), radius, radius);
    // At zero the empty track has already been drawn and is all that shows.
    if (m_fill <= 0) return;
    painter.setBrush(m_color);
    // In a bar 200 wide, a share of 0.25 fills 50 pixels. The rectangle uses fractions, so small
    // differences are not rounded away.
    painter.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), radius, radius);
}

// Reads the snapshot once and does not follow later changes: the owner has to throw the widget
// away and call this again, as OverviewPage::rebuild() does.
QWidget* statsTiles(const SectionContext& context, QWidget* parent)
{
    auto* tiles = new QWidget(parent);
    tiles->setObjectName(QStringLiteral("stats"));
    // The column count is worked out from the width through statColumns(), so the tiles can
    // regroup without being built again.
    auto* grid = new ColumnGrid([](int width) { return GridShape{statColumns(width), 16, 16, {}}; }, tiles);
    grid->setEqualRowHeight(true);
    const auto values = statTiles(context.snapshot());
    // Counts by index because statTile() needs each tile's position as well as its content.
    for (int i = 0; i < int(values.size()); ++i) grid->addWidget(statTile(values[std::size_t(i)], i, tiles));
    return tiles;
}

// Like statsTiles(), this shows the snapshot as it is at the time of the call. If there are no
// stage blocks, the heading and its caption still stand.
QWidget* pipelineSummary(const SectionContext& context, QWidget* parent)
{
    auto* panel = new Panel(nullptr, {}, parent);
    panel->setObjectName(QStringLiteral("pipeline-summary"));
    auto* title = GuideAnchor::mark(titleText(QStringLiteral("The shape of your pipeline"), {.size = TextSize::figureLarge}, panel),
                                    QStringLiteral("pipeline-summary"));
    panel->content()->addWidget(title);
    panel->content()->addSpacing(Space::xxs);
    panel->content()->addWidget(
        wrapped(caption(QStringLiteral("Opportunity values by stage. Recorded wins are separate from invoiced revenue."), panel)));
    panel->content()->addSpacing(Space::xl);
    auto* blocks = new QWidget(panel);
    auto* grid = new ColumnGrid([](int width) { return GridShape{stageColumns(width), 20, 22, {}}; }, blocks);
    for (const StageBlock& block : stageBlocks(context.snapshot())) grid->addWidget(stageBlock(block, blocks));
    panel->content()->addWidget(blocks);
    return panel;
}

// Builds the row first and then a frame that holds it and the divider; the caller receives the
// frame. Without the conversation feature the row is plain text with nothing to click.
QWidget* leadRow(const SectionContext& context, const Json& customer, QWidget* parent)
{
    // The day used to judge the lead is taken from the snapshot, so row and data refer to the same
    // day.
    const LeadRowText text = leadRowText(customer, snapshotToday(context.snapshot()));
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("lead-row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, Space::ml, 0, Space::ml);
    layout->setSpacing(Space::ml);
    layout->addWidget(new Avatar(text.avatar, row), 0, Qt::AlignTop);

    auto* middle = new QWidget(row);
    middle->setObjectName(QStringLiteral("lead-middle"));
    auto* lines = new QVBoxLayout(middle);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(Space::hair);
    auto* company = new QLabel(text.company, middle);
    styleLabel(company, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), 1.4);
    lines->addWidget(company);
    // Left out when empty, so that the reason moves up instead of leaving a blank line.
    if (!text.details.isEmpty()) {
        auto* details = new QLabel(text.details, middle);
        details->setObjectName(QStringLiteral("lead-details"));
        styleLabel(details, tone(Palette::muted), nabruFont(TextSize::micro), 1.4);
        lines->addWidget(details);
    }
    auto* reason = new WrappedLabel(text.reason, middle);
    reason->setObjectName(QStringLiteral("lead-reason"));
    // An overdue follow-up is shown in the danger colour, anything else in the warning colour.
    styleLabel(reason, tone(text.overdue ? Palette::danger : Palette::warning), nabruFont(TextSize::micro, Weight::semibold), 1.4);
    lines->addWidget(reason);
    layout->addWidget(middle, 1);

    auto* right = new QVBoxLayout();
    right->setSpacing(Space::xs);
    auto* value = new QLabel(text.value, row);
    styleLabel(value, tone(Palette::text), nabruFont(TextSize::body, Weight::semibold), 1.4);
    right->addWidget(value, 0, Qt::AlignRight);
    right->addWidget(stageTag(text.stage, row), 0, Qt::AlignRight);
    layout->addLayout(right);

    if (conversationOffered()) {
        // The handlers get a guarded pointer, which turns null if the row is deleted, for instance
        // when the page is redrawn.
        const QPointer<QWidget> host(row);
        // Context and customer are copied: both arrive as references that may end before the row
        // is clicked.
        const auto open = [context, host, customer] { conversation(context, host, customer); };
        // The middle part and the arrow share one action; the avatar, value and stage tag do not
        // react.
        onTap(middle, open);
        auto* arrow = iconButton(sectionMark(QStringLiteral("arrow"), tone(Palette::primary)),
                                 QStringLiteral("Open conversation"), row);
        QObject::connect(arrow, &QToolButton::clicked, row, open);
        layout->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    // The thin line under every row.
    auto* framed = new QWidget(parent);
    auto* stack = new QVBoxLayout(framed);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The row was made before its frame and so still belongs to the outer parent. From here it
    // belongs to the frame and is deleted with it.
    row->setParent(framed);
    stack->addWidget(row);
    stack->addWidget(divider(framed));
    return framed;
}

OverviewPage::OverviewPage(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context),
      m_column(snapshotColumn(this, context, QStringLiteral("overview"), [this] { rebuild(); }))
{
    // The callback passed above works on m_column, which has no value until snapshotColumn() has
    // returned, so the first drawing is done here in the body.
    rebuild();
}

void OverviewPage::rebuild()
{
    // Everything is built anew, so a widget pointer taken from the column must not be kept across
    // a rebuild.
    clearLayout(m_column);
    // The line is present only when there is something to tell this user; otherwise the notice and
    // the gap below it are both left out and the tiles move to the top.
    if (const auto line = pendingApprovalsNotice(m_context.snapshot(), approver(m_context))) {
        m_column->addWidget(approvalsNotice(*line));
        m_column->addWidget(gap(20, this));
    }
    m_column->addWidget(statsTiles(m_context, this));
    m_column->addWidget(gap(24, this));

    auto* pair = new QWidget(this);
    auto* grid = new ColumnGrid(
        [](int width) {
            // The limit itself still stacks: at 851 pixels the panels stand side by side with
            // widths weighted 2 to 1, at 850 they go into one column with a gap of 20.
            return width > kSideBySideAbove ? GridShape{2, 22, 0, {2, 1}} : GridShape{1, 0, 20, {}};
        },
        pair);
    // Added first to get the wider column, and the upper place when the panels are stacked.
    grid->addWidget(priorities());
    grid->addWidget(assistant());
    m_column->addWidget(pair);
    m_column->addWidget(gap(24, this));
    m_column->addWidget(pipelineSummary(m_context, this));
    // Takes the leftover height, so a short page keeps its panels together at the top.
    m_column->addStretch(1);
}

// Expects a line that is ready to show; whether the notice is needed at all is settled in
// rebuild().
QWidget* OverviewPage::approvalsNotice(const QString& line)
{
    auto* box = new Panel(nullptr, {.padding = Space::lg, .color = tone(Palette::paleAmber)}, this);
    box->setObjectName(QStringLiteral("approvals-notice"));
    auto* row = new QHBoxLayout();
    row->setSpacing(Space::ml);
    row->addWidget(markLabel(QStringLiteral("bell"), tone(Palette::warning), 22, box), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout();
    text->setSpacing(Space::hair);
    auto* bold = new WrappedLabel(line, box);
    bold->setObjectName(QStringLiteral("approvals-line"));
    styleLabel(bold, tone(Palette::text), nabruFont(TextSize::body, Weight::bold), 1.4);
    text->addWidget(bold);
    text->addWidget(wrapped(caption(QStringLiteral("Stock is not subtracted until you accept each pending order."), box)));
    row->addLayout(text, 1);
    auto* review = filledButton(QStringLiteral("Review approvals"), box);
    // A copy for the click handler, so that it depends on neither the page nor its member. The
    // notice is the connection's receiver, which ends the connection when the notice is deleted.
    const SectionContext context = m_context;
    connect(review, &QPushButton::clicked, box,
            [context] { context.go(kOrderFormsSection, QStringLiteral("approvals")); });
    row->addWidget(review, 0, Qt::AlignVCenter);
    box->content()->addLayout(row);
    return box;
}

QWidget* OverviewPage::priorities()
{
    auto* panel = new Panel(nullptr, {}, this);
    panel->setObjectName(QStringLiteral("priorities"));
    auto* head = new QHBoxLayout();
    head->addWidget(GuideAnchor::mark(titleText(QStringLiteral("Worth your attention"), {.size = TextSize::figureLarge}, panel),
                                      QStringLiteral("priorities")),
                    1);
    auto* all = textButton(QStringLiteral("View all →"), panel);
    const SectionContext context = m_context;
    connect(all, &QPushButton::clicked, panel, [context] { context.go(kFollowUpsSection); });
    head->addWidget(all);
    panel->content()->addLayout(head);
    panel->content()->addSpacing(Space::hair);
    panel->content()->addWidget(wrapped(caption(QStringLiteral("Prioritised by follow-up date and opportunity value."), panel)));
    panel->content()->addSpacing(Space::s);
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function that picks the customers.
    const auto due = ::priorities(m_context.snapshot());
    if (due.empty()) {
        auto* none = wrapped(caption(
            QStringLiteral("No follow-ups due. Schedule the next step for your open opportunities."), panel));
        none->setObjectName(QStringLiteral("no-priorities"));
        panel->content()->addWidget(none);
    }
    // Adds nothing for an empty list, so the message above then stands alone.
    for (const Json& customer : due) panel->content()->addWidget(leadRow(m_context, customer, panel));
    // The panel beside this one may be taller; the extra height goes below the rows instead of
    // between them.
    panel->content()->addStretch(1);
    return panel;
}

// Shows nothing from the snapshot: its texts are fixed, and it is made again in rebuild() only
// because the whole column is.
QWidget* OverviewPage::assistant()
{
    auto* panel = new Panel(nullptr, {.padding = Space::xxl, .color = tone(Palette::paleGreen)}, this);
    panel->setObjectName(QStringLiteral("assistant-panel"));
    panel->content()->addWidget(markLabel(QStringLiteral("sparkles"), tone(Palette::primary), 26, panel));
    panel->content()->addSpacing(Space::ml);
    // The line break is part of the text, so the title has two lines at any width.
    panel->content()->addWidget(titleText(QStringLiteral("A calmer way\nto stay ahead."), {.size = TextSize::headline}, panel));
    panel->content()->addSpacing(Space::sm);
    panel->content()->addWidget(wrapped(caption(
        QStringLiteral("Prepare a thoughtful follow-up, revisit a customer conversation, or get a view of your pipeline."),
        panel)));
    panel->content()->addSpacing(Space::lg);
    auto* open = filledButton(QStringLiteral("Open your assistant"), panel);
    open->setIcon(sectionMark(QStringLiteral("arrow-out"), tone(Palette::onDark)));
    const SectionContext context = m_context;
    connect(open, &QPushButton::clicked, panel, [context] { context.go(kAssistantSection); });
    // Aligned left to keep the button at its natural width instead of stretching it across the
    // panel.
    panel->content()->addWidget(open, 0, Qt::AlignLeft);
    panel->content()->addSpacing(Space::sm);
    panel->content()->addWidget(caption(QStringLiteral("Workspace assistant · review required"), panel));
    panel->content()->addStretch(1);
    return panel;
}
