/*
 * Builds the form for the order defaults and keeps it in step with an OrderSettingsPaneState.
 * Edits flow from the widgets straight into the state's public fields, and the state's changed()
 * signal flows back through redraw(), which sets visibility, values and enabled flags. Loading and
 * saving are coroutines of the state; the buttons merely start them, and their outcome returns as
 * changed() or as a notice shown in a toast. The constructor connects the signals and draws once
 * before it starts the load, so the change to the loading state is already seen.
 */
#include "order_reports/settings/order_settings_pane.h"

#include "kit/kit_buttons.h"
#include "kit/kit_forms.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"
#include "order_reports/settings/order_settings_pane_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kChoiceWidth = 260;
constexpr int kPrefixWidth = 150;

// These labels are also the dropdown values. The handlers compare the selected text with them to
// find the stored code, and redraw() maps the code back, so each choice must keep a distinct text.
const QString kPack = QStringLiteral("Boxes / Sets × Pcs per Box");
const QString kUnit = QStringLiteral("Direct Measuring Unit (pcs / doz / m)");
const QString kSizeGrid = QStringLiteral("Order Book Size-Grid (S, M, L, XL...)");
const QString kDetailed = QStringLiteral("Detailed Variant List");

} // namespace

// The state is created as a child of the pane, so Qt deletes it along with the other children. The
// widget pointers are all assigned before the first redraw(), which uses them without null checks.
OrderSettingsPane::OrderSettingsPane(const SectionContext& context, QWidget* parent)
    : QWidget(parent), m_state(new OrderSettingsPaneState(context, this))
{
    setObjectName(QStringLiteral("order-settings-pane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new NabruLoading({}, this);
    m_spinner->setObjectName(QStringLiteral("order-settings-spinner"));
    outer->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_form = new QWidget(this);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::l);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Space::xxs);
    titles->addWidget(titleText(QStringLiteral("Workspace Order Form Defaults"), {.size = TextSize::heading}, m_form));
    titles->addWidget(wrapped(caption(QStringLiteral("Choose how field staff and PDF order slips behave across this business."),
                                      m_form)));
    column->addLayout(titles);

    m_error = wrapped(bodyText(QString(), m_form));
    m_error->setObjectName(QStringLiteral("order-settings-error"));
    setTextColor(m_error, tone(Palette::danger));
    m_retry = outlinedButton(QStringLiteral("Try again"), m_form);
    m_retry->setObjectName(QStringLiteral("order-settings-retry"));
    // Retrying runs the same load() as opening the pane; it clears the old error and brings the
    // spinner back.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state->load(); });
    auto* failure = new QHBoxLayout;
    failure->setSpacing(Space::m);
    failure->addWidget(m_error, 1);
    failure->addWidget(m_retry, 0, Qt::AlignVCenter);
    column->addLayout(failure);

    auto* choices = new QWidget(m_form);
    auto* row = new WrapRow(Space::m, Space::m, choices);
    // Translates the label into the stored code: kUnit gives "unit", and any other text gives
    // "pack". The layout dropdown below works the same way with "detailed" and "size_grid".
    m_entryMode = dropdown(QStringLiteral("Default quantity entry mode"), kPack, {kPack, kUnit}, [this](const QString& text) {
        m_state->entryMode = text == kUnit ? QStringLiteral("unit") : QStringLiteral("pack");
    }, choices);
    m_entryMode->setObjectName(QStringLiteral("order-settings-entry-mode"));
    m_entryMode->setFixedWidth(kChoiceWidth);
    m_layout = dropdown(QStringLiteral("Default PDF slip layout"), kSizeGrid, {kSizeGrid, kDetailed}, [this](const QString& text) {
        m_state->pdfLayout = text == kDetailed ? QStringLiteral("detailed") : QStringLiteral("size_grid");
    }, choices);
    m_layout->setObjectName(QStringLiteral("order-settings-layout"));
    m_layout->setFixedWidth(kChoiceWidth);
    m_prefix = input(QStringLiteral("Order No. prefix"), {.hint = QStringLiteral("SO")}, choices);
    m_prefix->setObjectName(QStringLiteral("order-settings-prefix"));
    m_prefix->setFixedWidth(kPrefixWidth);
    // Edits are copied into the state as they happen, so save() can build its request from the
    // state without reading the widgets.
    connect(m_prefix, &InputField::textChanged, this, [this](const QString& text) { m_state->numberPrefix = text; });
    row->addWidget(m_entryMode);
    row->addWidget(m_layout);
    row->addWidget(m_prefix);
    column->addWidget(choices);

    m_terms = input(QStringLiteral("Default commercial terms"), {.lines = 3}, m_form);
    m_terms->setObjectName(QStringLiteral("order-settings-terms"));
    connect(m_terms, &InputField::textChanged, this, [this](const QString& text) { m_state->terms = text; });
    column->addWidget(m_terms);
    m_footer = input(QStringLiteral("Slip jurisdiction footer (optional)"),
                     {.hint = QStringLiteral("e.g. Subject to Ludhiana Jurisdiction")}, m_form);
    m_footer->setObjectName(QStringLiteral("order-settings-footer"));
    connect(m_footer, &InputField::textChanged, this, [this](const QString& text) { m_state->jurisdictionNote = text; });
    column->addWidget(m_footer);

    m_save = filledButton(QStringLiteral("Save Order Form Defaults"), m_form);
    m_save->setObjectName(QStringLiteral("order-settings-save"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
    column->addWidget(m_save, 0, Qt::AlignLeft);

    // The panel becomes the form's parent. redraw() hides the form through parentWidget(), so
    // wrapping it in a further widget would change what gets hidden.
    auto* panel = new Panel(m_form, {}, this);
    panel->setObjectName(QStringLiteral("order-settings-panel"));
    outer->addWidget(panel);
    outer->addStretch(1);

    connect(m_state, &OrderSettingsPaneState::notice, this, [this](const QString& text) { toast(this, text); });
    connect(m_state, &OrderSettingsPaneState::changed, this, &OrderSettingsPane::redraw);
    redraw();
    // QCoro tasks start at once, so load() runs up to its first suspension inside this call and
    // may already emit changed().
    m_state->load();
}

// Child objects are deleted after this body, in the base class destructor. Closing the state first
// makes a request still under way end without emitting to a half-destroyed pane.
OrderSettingsPane::~OrderSettingsPane()
{
    m_state->close();
}

// Mirrors the state into the widgets. During a load the spinner replaces the whole panel;
// afterwards the panel shows either the stored values or the read error with its retry button.
void OrderSettingsPane::redraw()
{
    const OrderSettingsPaneState& s = *m_state;
    m_spinner->setVisible(s.loading());
    m_form->parentWidget()->setVisible(!s.loading());
    m_error->setVisible(s.loadError().has_value());
    m_retry->setVisible(s.loadError().has_value());
    // Without an error the label keeps its old text, which does no harm because it was hidden just
    // above.
    if (s.loadError())
        m_error->setText(QStringLiteral("The saved defaults could not be read: ") + *s.loadError()
                         + QStringLiteral(" Saving stays off until they are read."));
    // Values are copied in only when a read has succeeded and nothing is in progress, so neither
    // the built-in defaults nor a running save overwrites what the fields show.
    if (!s.loading() && s.loaded() && !s.saving()) {
        // A code other than "unit" is shown as kPack, matching the fallback that load() and body()
        // use.
        m_entryMode->setValue(s.entryMode == QStringLiteral("unit") ? kUnit : kPack);
        m_layout->setValue(s.pdfLayout == QStringLiteral("detailed") ? kDetailed : kSizeGrid);
        // A field that already holds the state's text is left alone, so a redraw does not disturb
        // one the user is typing in. The same goes for the terms and the footer.
        if (m_prefix->text() != s.numberPrefix) m_prefix->setText(s.numberPrefix);
        if (m_terms->text() != s.terms) m_terms->setText(s.terms);
        if (m_footer->text() != s.jurisdictionNote) m_footer->setText(s.jurisdictionNote);
    }
    // Nothing to edit until the stored defaults are there.
    for (QWidget* field : {static_cast<QWidget*>(m_entryMode), static_cast<QWidget*>(m_layout), static_cast<QWidget*>(m_prefix),
                           static_cast<QWidget*>(m_terms), static_cast<QWidget*>(m_footer)})
        field->setEnabled(s.loaded());
    m_save->setText(s.saving() ? QStringLiteral("Saving...") : QStringLiteral("Save Order Form Defaults"));
    // The fields above follow loaded() alone and stay editable during a save, while the button
    // follows canSave() and is disabled until that save ends.
    m_save->setEnabled(s.canSave());
}
