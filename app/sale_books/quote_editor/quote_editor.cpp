/*
 * Builds the quotation form, passes typed and picked values to QuoteEditorState and redraws itself
 * from that state, which holds the draft. Two signals bring changes back: linesChanged leads to
 * rebuildLines, which replaces the line panels and the customer options, and updated leads to
 * refresh, which sets the buttons, totals and error text. Saving and the record pickers are
 * coroutines that check after their wait that the dialog still exists. openQuoteEditor shows the
 * dialog, waits for it to finish and hands out the record that save stored before accepting.
 */
#include "sale_books/quote_editor/quote_editor.h"

#include "api/record_reader.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_marks.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/theme.h"
#include "orders/record_picker/order_record_picker.h"
#include "sale_books/quotations_dialog.h"
#include "sale_books/quotations_model.h"
#include "sale_books/quote_editor/quote_editor_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPartGap = Space::lg;
constexpr int kLineGap = Space::m;
constexpr int kLinePadding = Space::l;

// Serves both the options and the current value of a line's article dropdown, so the two texts
// agree: sku "A12" and name "Derby" give "A12 · Derby".
QString articleLabel(const Json& article)
{
    return textAt(article, "sku") + QStringLiteral(" · ") + textAt(article, "name");
}

// An article without a unit is counted in pieces, in the quantity label as well as in the caption.
QString unitOf(const Json& article)
{
    const QString unit = textAt(article, "unit");
    return unit.isEmpty() ? QStringLiteral("piece") : unit;
}

// Rate, unit, minimum and tax of the line's article; without the rates right, the minimum alone.
QString articleCaption(const Json& article, bool rates)
{
    const QString minimum = minimumQuantityText(article);
    if (!rates) {
        // The number is needed only to let unitWord choose the word for that count; the text
        // itself is shown as it came.
        const double count = minimum.toDouble();
        return QStringLiteral("Min. ") + minimum + QLatin1Char(' ') + unitWord(count, unitOf(article));
    }
    return money(amountOf(article, "pricePaise")) + QStringLiteral(" / ") + unitOf(article) + QStringLiteral(" · Min. ")
         + minimum + QStringLiteral(" · Tax ") + pdfTaxRate(amountOf(article, "taxBps"));
}

// Gives one text per record in the same order. The dropdown handlers use the activated index to
// look up the record, so sorting, skipping or merging entries here would select the wrong one.
QStringList labels(const std::vector<Json>& records, QString (*label)(const Json&))
{
    QStringList texts;
    for (const Json& record : records) texts << label(record);
    return texts;
}

// Has the signature that labels takes as its function pointer, and also names the chosen customer
// in rebuildLines.
QString companyOf(const Json& customer)
{
    return textAt(customer, "company");
}

}  // namespace

// The state is a child of the dialog and is destroyed with it. It has filled its first lines
// before any signal is connected, so the constructor has to draw them itself at the end.
QuoteEditor::QuoteEditor(SalesApi& api, QuoteEditorInput input, QWidget* window)
    : GuardedDialog(QStringLiteral("Create a quotation"), QStringLiteral("Build a clear offer from your approved catalogue."),
                    new QWidget, nullptr, window),
      m_api(api), m_state(new QuoteEditorState(api, std::move(input), this))
{
    setObjectName(QStringLiteral("quote-editor"));
    // A click outside never closes it: a draft is easily lost that way.
    setBarrierDismissible(false);
    // Adds to the content width what the dialog body takes away from it. If bodyContentWidth(720)
    // were 672, the difference of 48 would make the dialog 768 wide, leaving about 720 for the
    // form.
    setPreferredWidth(kContentWidth + (kContentWidth - bodyContentWidth(kContentWidth)));
    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBody());

    auto* actions = new DialogActions;
    m_save = filledButton(QStringLiteral("Save quotation draft"), actions);
    m_save->setObjectName(QStringLiteral("quote-save"));
    m_save->setIcon(sectionMark(QStringLiteral("document"), tone(Palette::onDark)));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    actions->add(m_save);
    setActions(actions);

    // Lines are redrawn after the control that changed them has returned: it may be one of them.
    connect(m_state, &QuoteEditorState::linesChanged, this, &QuoteEditor::rebuildLines, Qt::QueuedConnection);
    // A direct call within the same thread, so refresh runs before the state's setter returns,
    // while a rebuild of the lines waits for the event loop.
    connect(m_state, &QuoteEditorState::updated, this, &QuoteEditor::refresh);
    rebuildLines();
    refresh();
}

// Creates the fixed part of the form from top to bottom. The line panels, customer options and
// totals rows stay empty here; rebuildLines and refresh fill them, which is why their layouts are
// kept as members.
QWidget* QuoteEditor::buildBody()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("quote-editor-body"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPartGap);

    auto* head = new QWidget(content);
    new Fields(head);
    m_customer = dropdown(QStringLiteral("Customer"), std::nullopt, {}, {}, head);
    m_customer->setObjectName(QStringLiteral("quote-customer"));
    // By position: two customers may share a business name.
    connect(m_customer->comboBox(), &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < m_state->availableLeads.size())
            m_state->chooseLead(textAt(m_state->availableLeads[std::size_t(index)], "id"));
    });
    head->layout()->addWidget(m_customer);
    // The field is set back from the state after every pick, whether or not the state took the
    // date. If a day before today is refused, the field returns to the date that is still in
    // force.
    m_validUntil = new DateField(
        QStringLiteral("Valid until"), m_state->validUntil,
        [this](const std::optional<QString>& date) {
            if (date) m_state->chooseValidUntil(*date);
            m_validUntil->setValue(m_state->validUntil);
        },
        {.clearable = false, .firstDate = m_state->today, .placeholder = QStringLiteral("Not scheduled")}, head);
    m_validUntil->setObjectName(QStringLiteral("quote-valid-until"));
    head->layout()->addWidget(m_validUntil);
    layout->addWidget(head);

    m_searchCustomers = textButton(QStringLiteral("Search all customers"), content);
    m_searchCustomers->setObjectName(QStringLiteral("quote-search-customers"));
    m_searchCustomers->setIcon(sectionMark(QStringLiteral("search"), tone(Palette::primary)));
    connect(m_searchCustomers, &QPushButton::clicked, this, [this] { searchCustomers(); });
    layout->addWidget(m_searchCustomers, 0, Qt::AlignLeft);

    auto* lines = new QWidget(content);
    // Holds nothing but line panels, since rebuildLines empties the whole layout.
    m_lines = new QVBoxLayout(lines);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(kLineGap);
    layout->addWidget(lines);

    m_addArticle = outlinedButton(QStringLiteral("Add article"), content);
    m_addArticle->setObjectName(QStringLiteral("quote-add-article"));
    m_addArticle->setIcon(sectionMark(QStringLiteral("plus"), tone(Palette::primary)));
    connect(m_addArticle, &QPushButton::clicked, this, [this] { addArticles(); });
    layout->addWidget(m_addArticle, 0, Qt::AlignLeft);

    m_discount = input(QStringLiteral("Discount · %"), {}, content);
    m_discount->setObjectName(QStringLiteral("quote-discount"));
    // The text is set before the signal is connected, so the starting value does not count as an
    // edit and leaves the draft untouched. The terms below and the fields of a line follow the
    // same order.
    m_discount->setText(m_state->discount);
    connect(m_discount, &InputField::textChanged, m_state, &QuoteEditorState::setDiscount);
    layout->addWidget(m_discount);

    m_terms = input(QStringLiteral("Commercial terms"), {.lines = 2}, content);
    m_terms->setObjectName(QStringLiteral("quote-terms"));
    m_terms->setText(m_state->terms);
    connect(m_terms, &InputField::textChanged, m_state, &QuoteEditorState::setTerms);
    layout->addWidget(m_terms);

    auto* totals = new QWidget;
    m_totals = new QVBoxLayout(totals);
    m_totals->setContentsMargins(0, 0, 0, 0);
    m_totals->setSpacing(0);
    m_totalsPanel = new Panel(totals, {.padding = Space::l}, content);
    m_totalsPanel->setObjectName(QStringLiteral("quote-totals"));
    layout->addWidget(m_totalsPanel);

    m_error = plainText(wrapped(bodyText(QString(), content)));
    m_error->setObjectName(QStringLiteral("quote-error"));
    styleLabel(m_error, tone(Palette::danger), nabruFont(TextSize::body, Weight::semibold), 1.45);
    layout->addWidget(m_error);
    // Room left while the body settles after a line goes stays below the form, not between fields.
    layout->addStretch(1);
    return content;
}

// Builds the panel of one line; position must be a valid index into the state's lines. The
// position serves only the heading and the lookup, while the handlers hold on to the key.
QWidget* QuoteEditor::linePanel(int position)
{
    const QuoteEditorLine& line = m_state->lines[std::size_t(position)];
    // Copied because the handlers outlive the reference above, and because positions shift. With
    // keys 1, 2 and 3, removing 2 moves the third line to index 1, yet its fields still write to
    // key 3.
    const quint64 key = line.key;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::m);

    auto* top = new QHBoxLayout;
    top->setSpacing(Space::s);
    const QStringList articles = labels(m_state->availableProducts, articleLabel);
    auto* article = dropdown(QStringLiteral("Article ") + QString::number(position + 1), articleLabel(line.product), articles,
                             {}, content);
    article->setObjectName(QStringLiteral("quote-line-article"));
    // The index refers to the state's list, not to the texts captured at build time. addArticles
    // only appends to that list, so the indexes of a panel not yet redrawn still point at the same
    // articles.
    connect(article->comboBox(), &QComboBox::activated, this, [this, key](int index) {
        if (index >= 0 && std::size_t(index) < m_state->availableProducts.size())
            m_state->chooseArticle(key, textAt(m_state->availableProducts[std::size_t(index)], "id"));
    });
    top->addWidget(article, 1);
    // A quotation keeps at least one line; the state's removeLine refuses the last one as well.
    if (m_state->lines.size() > 1) {
        auto* remove = iconButton(markIcon(Mark::Close, tone(Palette::muted)), QStringLiteral("Remove article"), content);
        remove->setObjectName(QStringLiteral("quote-line-remove"));
        connect(remove, &QToolButton::clicked, this, [this, key] { m_state->removeLine(key); });
        top->addWidget(remove, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);

    auto* fields = new QWidget(content);
    new Fields(fields);
    auto* quantity = input(QStringLiteral("Quantity · ") + unitOf(line.product), {}, fields);
    quantity->setObjectName(QStringLiteral("quote-line-quantity"));
    quantity->setText(line.quantity);
    // Each keystroke goes to the state, so a rebuild can restore the text in a new field.
    connect(quantity, &InputField::textChanged, this, [this, key](const QString& text) { m_state->setQuantity(key, text); });
    fields->layout()->addWidget(quantity);
    auto* variant = input(QStringLiteral("Size / colour assortment"), {}, fields);
    variant->setObjectName(QStringLiteral("quote-line-variant"));
    variant->setText(line.variant);
    connect(variant, &InputField::textChanged, this, [this, key](const QString& text) { m_state->setVariant(key, text); });
    fields->layout()->addWidget(variant);
    column->addWidget(fields);

    // The rates right is read when the panel is built; refresh does not touch this caption.
    auto* note = wrapped(caption(articleCaption(line.product, m_state->ratesShown()), content));
    note->setObjectName(QStringLiteral("quote-line-caption"));
    column->addWidget(note);

    // Created without a parent; adding it to the lines layout in rebuildLines gives it one.
    auto* panel = new Panel(content, {.padding = kLinePadding, .color = tone(Palette::fieldFill)});
    panel->setObjectName(QStringLiteral("quote-line"));
    return panel;
}

// Layout items without a widget, such as spacers, are passed over.
QList<QWidget*> QuoteEditor::linePanels() const
{
    QList<QWidget*> panels;
    for (int i = 0; i < m_lines->count(); ++i)
        if (QWidget* widget = m_lines->itemAt(i)->widget()) panels << widget;
    return panels;
}

// Throws away all line panels and builds them again from the state. It also refills the customer
// dropdown, because choosing a searched customer may add an option and is announced by the same
// signal.
void QuoteEditor::rebuildLines()
{
    clearLayout(m_lines);
    for (int i = 0; i < int(m_state->lines.size()); ++i) m_lines->addWidget(linePanel(i));
    m_customer->setOptions(labels(m_state->availableLeads, companyOf));
    // Looked up by id, since names may repeat. An empty or unknown id leaves the dropdown without
    // a value.
    const auto chosen = std::find_if(m_state->availableLeads.begin(), m_state->availableLeads.end(),
                                     [this](const Json& lead) { return textAt(lead, "id") == m_state->leadId; });
    m_customer->setValue(chosen == m_state->availableLeads.end() ? std::nullopt : std::optional(companyOf(*chosen)));
    refresh();
}

// Brings everything except the line panels and the customer dropdown in step with the state. It
// runs on every edit, keystrokes included, so it must not replace a field that someone is typing
// in.
void QuoteEditor::refresh()
{
    if (!m_save) return;  // still being built
    const QuoteEditorState& s = *m_state;
    m_save->setText(s.saving() ? QStringLiteral("Saving\u2026") : QStringLiteral("Save quotation draft"));
    m_save->setEnabled(!s.saving());
    m_addArticle->setEnabled(s.canAddLine() && !s.saving());
    m_searchCustomers->setEnabled(!s.saving());
    closeButton()->setEnabled(!s.saving());

    const bool rates = s.ratesShown();
    // Without the rates right the panel is hidden and the preview is not computed at all.
    m_totalsPanel->setVisible(rates);
    if (rates) {
        clearLayout(m_totals);
        const Json totals = s.preview();
        // The widget that carries the totals layout becomes the parent of the new rows.
        auto* holder = m_totals->parentWidget();
        m_totals->addWidget(amountRow(QStringLiteral("Subtotal"), amountOf(totals, "subtotalPaise"), {}, holder));
        // The preview gives the discount as an amount to take off; the sign is turned for display,
        // so 500 paise is passed as -500.
        m_totals->addWidget(amountRow(QStringLiteral("Discount"), -amountOf(totals, "discountPaise"), {}, holder));
        m_totals->addWidget(amountRow(QStringLiteral("Tax"), amountOf(totals, "taxPaise"), {}, holder));
        m_totals->addWidget(divider(holder));
        m_totals->addWidget(amountRow(QStringLiteral("Quotation total"), amountOf(totals, "totalPaise"), {.bold = true}, holder));
    }
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
}

// Hands the sending to the state and acts on its answer: a record closes the dialog as accepted,
// none leaves it open.
QCoro::Task<void> QuoteEditor::save()
{
    // The state would answer a second call with none too, which would look like a failure here and
    // scroll to the error line.
    if (m_state->saving()) co_return;
    const QPointer<QuoteEditor> self(this);
    std::optional<Json> saved = co_await m_state->save();
    // The dialog may have been destroyed during the wait, so no member may be used before this
    // check.
    if (!self) co_return;
    if (!saved) {
        // The error line sits under the totals: bring it into view once it is laid out.
        QTimer::singleShot(0, this, [this] { bodyArea()->ensureWidgetVisible(m_error); });
        co_return;
    }
    // Stored before accept, because whoever waits for the dialog reads saved() once it has
    // finished.
    m_saved = std::move(saved);
    accept();
}

// The picker's last argument is false for articles and true for customers, as in searchCustomers.
// A picker closed without a choice changes nothing.
QCoro::Task<void> QuoteEditor::addArticles()
{
    const QPointer<QuoteEditor> self(this);
    auto picked = co_await pickWorkspaceRecords(this, &m_api, false);
    if (!self || !picked) co_return;
    m_state->addArticles(*picked);
}

QCoro::Task<void> QuoteEditor::searchCustomers()
{
    const QPointer<QuoteEditor> self(this);
    auto picked = co_await pickWorkspaceRecords(this, &m_api, true);
    if (!self || !picked) co_return;
    // The state takes only the first of the picked records.
    m_state->chooseCustomers(*picked);
}

// Reports a save under way to GuardedDialog; refresh disables the close button on the same
// condition.
bool QuoteEditor::writing() const
{
    return m_state->saving();
}

// Once set, touched stays set, even if a value is typed back to what it was. The lines the editor
// starts with do not count.
bool QuoteEditor::holdsEntries() const
{
    return m_state->touched();
}

QCoro::Task<std::optional<Json>> openQuoteEditor(QWidget* parent, SalesApi& api, QuoteEditorInput input)
{
    if (!parent) co_return std::nullopt;
    // The dialog belongs to the parent's window and can be destroyed with it during the wait,
    // hence the guarded pointer and the check after it.
    const QPointer<QuoteEditor> dialog = new QuoteEditor(api, std::move(input), parent->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    // Copied out before the dialog is scheduled for deletion; a rejected dialog yields none.
    std::optional<Json> saved = result == QDialog::Accepted ? dialog->saved() : std::nullopt;
    dialog->deleteLater();
    co_return saved;
}
