/*
 * Draws the Quotations section from the snapshot: a title row, then either the empty state or a
 * panel with one row per quotation. The constructor hands rebuild to snapshotColumn as the
 * callback, and each rebuild clears the column and creates its widgets anew, so no widget pointer
 * may be kept across it. Clicks and taps start the coroutines createQuote and showQuote, which run
 * on without being awaited here.
 */
#include "sale_books/quotations_page.h"

#include "kit/guide_anchor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_marks.h"
#include "kit/kit_page.h"
#include "kit/kit_tap.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/quotations_model.h"
#include "kit/theme.h"
#include "kit/theme_tabular.h"
#include "api/snapshot_reader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMarkDiameter = 42;

// The round document mark at the left of an entry.
class DocumentMark : public QWidget
{
public:
    explicit DocumentMark(QWidget* parent) : QWidget(parent) { setFixedSize(kMarkDiameter, kMarkDiameter); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(Palette::paleGreen));
        // The widget has a fixed square size, so the ellipse is a circle. The icon is centred in
        // it: (42 - 20) / 2 leaves 11 pixels on each side.
        painter.drawEllipse(rect());
        const int icon = 20;
        sectionMark(QStringLiteral("document"), tone(Palette::primary))
            .paint(&painter, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
    }
};

QLabel* small(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    styleLabel(label, tone(Palette::muted), nabruFont(TextSize::small), 1.4);
    return label;
}

}  // namespace

QuotationsPage::QuotationsPage(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_context(context),
      m_column(snapshotColumn(this, context, QStringLiteral("quotations"), [this] { rebuild(); }))
{
    // The first drawing has to wait for the constructor body, because rebuild fills m_column,
    // which is set last among the members.
    rebuild();
}

void QuotationsPage::rebuild()
{
    clearLayout(m_column);
    const SectionContext& context = m_context;
    // The handlers below copy the context and hold the page through a QPointer, so a page already
    // deleted reaches the flows as null instead of as a dangling pointer.
    const QPointer<QWidget> host(this);
    auto* head = new QHBoxLayout();
    head->addWidget(titleText(QStringLiteral("Quotations"), {.size = TextSize::dialogTitle}, this), 1);
    // Without the permission this button is left out, whereas the one in the empty state is shown
    // disabled.
    if (quoteCreationOffered() && canCreateQuote(context)) {
        auto* create = filledButton(QStringLiteral("New quotation"), this);
        create->setObjectName(QStringLiteral("section-new-quote"));
        create->setIcon(sectionMark(QStringLiteral("plus"), tone(Palette::onDark)));
        connect(create, &QPushButton::clicked, this, [context, host] { createQuote(context, host); });
        head->addWidget(create);
    }
    m_column->addLayout(head);
    m_column->addWidget(gap(12, this));
    m_column->addWidget(historicalQuotations());
    // Takes up the spare height, so a short list stays at the top.
    m_column->addStretch(1);
}

QWidget* QuotationsPage::historicalQuotations()
{
    const SectionContext& context = m_context;
    const QPointer<QWidget> host(this);
    const auto quotes = snapshotQuotes(context.snapshot());
    if (quotes.empty()) {
        // Stays null when there is no editor to open; the empty state then comes without a button.
        QPushButton* action = nullptr;
        if (quoteCreationOffered()) {
            action = filledButton(QStringLiteral("Create quotation"));
            action->setEnabled(canCreateQuote(context));
            connect(action, &QPushButton::clicked, this, [context, host] { createQuote(context, host); });
        }
        auto* empty = emptyState(QStringLiteral("Your next offer starts here"),
                                 QStringLiteral("Create a quotation using your catalogue and customer records."), action, this);
        empty->setObjectName(QStringLiteral("quote-empty"));
        // The empty state takes the same anchor as the first entry of a filled list, so
        // "quote-list" has a target in both cases.
        return GuideAnchor::mark(empty, QStringLiteral("quote-list"));
    }

    auto* panel = new Panel(nullptr, {}, this);
    panel->setObjectName(QStringLiteral("quote-list"));
    bool first = true;
    for (const Json& quote : quotes) {
        const QuoteListEntry entry = quoteListEntry(quote, first);
        // Dividers stand only between entries: three quotations get two. `first` may be cleared
        // only after this test and after quoteListEntry has chosen the anchor with it.
        if (!first) panel->content()->addWidget(divider(panel));
        first = false;

        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("quote-entry"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, Space::m, 0, Space::m);
        layout->setSpacing(Space::ml);
        layout->addWidget(new DocumentMark(row), 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout();
        text->setSpacing(Space::hair);
        auto* company = new QLabel(entry.company, row);
        styleLabel(company, tone(Palette::text), nabruFont(TextSize::lead, Weight::semibold), 1.4);
        text->addWidget(company);
        text->addWidget(small(entry.validity, row));
        text->addWidget(small(entry.draftLine, row));
        layout->addLayout(text, 1);
        auto* total = figureText(entry.total, tabularStyle(tone(Palette::text), TextSize::subheading, Weight::semibold), row);
        total->setObjectName(QStringLiteral("quote-total"));
        layout->addWidget(total, 0, Qt::AlignRight | Qt::AlignVCenter);
        GuideAnchor::markWidget(row, entry.anchor);
        // Captures the quotation by value, because `quotes` is a local list that is gone when the
        // tap comes.
        onTap(row, [context, host, quote] { showQuote(context, host, quote); });
        panel->content()->addWidget(row);
    }
    return panel;
}
