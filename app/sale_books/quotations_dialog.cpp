/*
 * Shows one saved quotation in a read-only dialog, exports it to PDF from there and runs the flow
 * that creates a new one. quoteDialogText turns the record into texts, quoteBody lays them out,
 * and QuoteDialog keeps the record itself for exportQuote. createQuote ends in showQuote, so a new
 * quotation opens in the same dialog as an old one. The flows are coroutines: a window or dialog
 * can be gone after a co_await, so QPointers are tested before the widgets are used again.
 */
#include "sale_books/quotations_dialog.h"

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/sales_api.h"
#include "api/snapshot_reader.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "sale_books/sale_books_sections.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_marks.h"
#include "kit/kit_page.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quotations_pdf.h"
#include "kit/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>

#include <coroutine>
#include <tuple>

namespace {

constexpr int kRowSpace = 6;
constexpr int kLineGap = Space::m;

QWidget* lineRow(const QuoteLineText& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, kLineGap, 0, kLineGap);
    layout->setSpacing(Space::l);
    auto* text = new QVBoxLayout();
    text->setSpacing(Space::hair);
    text->addWidget(wrapped(titleText(line.name, {.size = TextSize::itemTitle}, row)));
    text->addWidget(wrapped(caption(line.detail, row)));
    if (!line.variant.isEmpty()) text->addWidget(wrapped(caption(line.variant, row)));
    layout->addLayout(text, 1);
    auto* total = bodyText(line.total, row);
    total->setObjectName(QStringLiteral("line-total"));
    // Top alignment keeps the total level with the name when the texts at the left wrap. The label
    // is added even when a hidden amount leaves its text empty.
    layout->addWidget(total, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

// Has no parent yet, because it runs as an argument of the base class constructor, before the
// dialog exists.
QWidget* quoteBody(const Json& quote)
{
    const QuoteDialogText text = quoteDialogText(quote);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tag(text.validity, {}, body), 0, Qt::AlignLeft);
    column->addWidget(gap(8, body));
    for (const QuoteLineText& line : text.lines) {
        column->addWidget(lineRow(line, body));
        column->addWidget(divider(body));
    }
    column->addWidget(gap(10, body));
    // The test asks whether the amount is present, not whether it is above 0: a tax of 0 gets its
    // row, a hidden tax gets none. The discount comes already negated, so 5000 paise off stands
    // here as -5000.
    for (const auto& [label, amount, bold] : {std::tuple{QStringLiteral("Subtotal"), text.subtotal, false},
                                              std::tuple{QStringLiteral("Discount"), text.discount, false},
                                              std::tuple{QStringLiteral("Tax"), text.tax, false},
                                              std::tuple{QStringLiteral("Total"), text.total, true}})
        if (amount) column->addWidget(amountRow(label, *amount, {.bold = bold}, body));
    column->addWidget(gap(12, body));
    column->addWidget(wrapped(caption(text.terms, body)));
    return body;
}

QPushButton* exportAction()
{
    auto* button = filledButton(QStringLiteral("Export PDF"));
    button->setObjectName(QStringLiteral("export-pdf"));
    button->setIcon(sectionMark(QStringLiteral("download"), tone(Palette::onDark)));
    return button;
}

}  // namespace

QWidget* amountRow(const QString& label, qint64 paise, AmountRowOptions options, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, kRowSpace, 0, kRowSpace);
    const int weight = options.bold ? Weight::semibold : 400;
    auto* name = new QLabel(label, row);
    styleLabel(name, tone(Palette::text), nabruFont(TextSize::body, weight), 1.3);
    auto* amount = new QLabel(money(paise), row);
    amount->setObjectName(QStringLiteral("amount"));
    styleLabel(amount, tone(Palette::text), nabruFont(options.bold ? TextSize::dialogTitle : TextSize::body, weight), 1.3);
    layout->addWidget(name, 1, Qt::AlignVCenter);
    layout->addWidget(amount, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// The base class is built first, so its arguments read `quote` before it is moved into m_quote.
// The export button is then found by its object name among the dialog's children; the name must
// stay the one set in exportAction.
QuoteDialog::QuoteDialog(const SectionContext& context, Json quote, QWidget* window)
    : DialogFrame(quoteDialogText(quote).title, quoteDialogText(quote).subtitle, quoteBody(quote), exportAction(), window),
      m_context(context), m_quote(std::move(quote)), m_export(findChild<QPushButton*>(QStringLiteral("export-pdf")))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_export->setEnabled(context.can(QStringLiteral("quotations.export")));
    connect(m_export, &QPushButton::clicked, this, [this] { exportPdf(); });
}

QCoro::Task<void> QuoteDialog::exportPdf()
{
    // exportPdf is public, so the disabled button alone would not keep a second export from
    // starting during the first.
    if (m_busy) co_return;
    // The dialog deletes itself on closing, which can happen while the export is awaited. `self`
    // is then null and the coroutine must end without touching a member or showing a toast.
    const QPointer<QuoteDialog> self(this);
    m_busy = true;
    m_export->setEnabled(false);
    const QString business = qs(stringAt(m_context.user(), "workspace"));
    QString path;
    try {
        path = co_await exportQuote(m_quote, business);
        if (!self) co_return;
        toast(this, QStringLiteral("PDF saved to ") + path);
        showFolder(QFileInfo(path).absolutePath());
    } catch (const std::exception& error) {
        if (!self) co_return;
        toast(this, QStringLiteral("PDF export failed: ") + failureText(error));
    }
    // Reached after success and after a caught failure, so a failed export can be tried again.
    m_busy = false;
    m_export->setEnabled(m_context.can(QStringLiteral("quotations.export")));
}

QCoro::Task<void> showQuote(SectionContext context, QWidget* host, Json quote)
{
    if (!host) co_return;
    // Lives on the heap without an owner here, since closing it deletes it.
    auto* dialog = new QuoteDialog(context, std::move(quote), host->window());
    dialog->open();
    co_await dialogFinished(dialog);
}

bool quoteCreationOffered()
{
    return static_cast<bool>(sectionDialogs().quoteEditor);
}

bool canCreateQuote(const SectionContext& context)
{
    return context.can(QStringLiteral("quotations.create"));
}

QCoro::Task<void> createQuote(SectionContext context, QWidget* host)
{
    // Keeps the window rather than the host: the page that started the flow may be gone by the
    // time the toasts and dialogs need a parent.
    const QPointer<QWidget> window(host ? host->window() : nullptr);
    const auto shown = [&] { return context.alive() && window; };
    const auto open = sectionDialogs().quoteEditor;
    if (!open || !canCreateQuote(context)) co_return;

    QuoteEditorInput input;
    try {
        const Json articles = co_await context.api().call(QStringLiteral("/catalogue/items?paged=true"));
        input.articles = records(articles, "items");
        // Ends the flow between the two requests, so the customers are not read for a window that
        // has closed.
        if (!shown()) co_return;
        const Json customers = co_await context.api().call(QStringLiteral("/customer-directory"));
        input.customers = records(customers, "items");
    } catch (const std::exception& error) {
        // Without both lists the editor cannot open; say why instead of doing nothing.
        if (shown()) toast(window, failureText(error));
        co_return;
    }
    if (!shown()) co_return;
    if (input.articles.empty() || input.customers.empty()) {
        toast(window, QStringLiteral("Add a customer and a catalogue article first."));
        co_return;
    }
    input.today = snapshotToday(context.snapshot());
    input.owner = context.owner();
    input.allArticlesAsLines = false;

    // No value means that nothing was saved; the flow then ends without a refresh or a change of
    // section.
    std::optional<Json> saved = co_await open(window, context.api(), std::move(input));
    if (!saved) co_return;
    // The refresh comes before the change of section, so Quotations opens on data read after the
    // save. The dialog shows the record the editor returned and does not look it up in the
    // snapshot.
    co_await context.refresh();
    if (!shown()) co_return;
    context.go(kQuotationsSection);
    co_await showQuote(context, window, std::move(*saved));
}
