/*
 * Lets the user change chosen attributes of several articles in one request. Each attribute has a
 * row with a tick and a control; the controls write into the state object, and refresh carries
 * ticks, busy flag and error from the state back to the widgets. Rows for some attributes are
 * built only when the state offers them. Apply asks the state for the request body, sends it, and
 * then either shows the failure and stays open or announces the change and closes. While a save
 * runs, the inputs are disabled and the dialog refuses to be rejected.
 */
#include "catalogue/bulk_edit_dialog.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"
#include "kit/kit_nav_icons.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <coroutine>

namespace {

constexpr int kWidth = 580;
constexpr int kRowGap = Space::ml;
constexpr int kChipColumns = 4;
constexpr int kTickTop = 18;
constexpr qreal kChipSize = TextSize::small;

QIcon doneAllMark(const QColor& color)
{
    return drawnIcon(
        [](QPainter& p) {
            p.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(6.5, 17), QPointF(15, 8)}));
            p.drawPolyline(QPolygonF({QPointF(11.5, 16), QPointF(12.5, 17), QPointF(21, 8)}));
        },
        color);
}

std::optional<QString> labelOf(const std::vector<BulkChoice>& choices, const QString& key)
{
    for (const BulkChoice& choice : choices)
        if (choice.key == key) return choice.label;
    return std::nullopt;
}

// The dropdowns report labels, so this is the way back to the key. With two equal labels the first
// one wins, and an unknown label gives an empty key.
QString keyOf(const std::vector<BulkChoice>& choices, const QString& label)
{
    for (const BulkChoice& choice : choices)
        if (choice.label == label) return choice.key;
    return {};
}

QStringList labels(const std::vector<BulkChoice>& choices)
{
    QStringList out;
    for (const BulkChoice& choice : choices) out << choice.label;
    return out;
}

std::vector<BulkChoice> audienceChoices(const AudienceChoices& audiences)
{
    std::vector<BulkChoice> out;
    // An audience without a label shows its key, so the dropdown has no blank entry for it and
    // keyOf can still find it.
    for (const auto& [key, label] : audiences) out.push_back({key, label.isEmpty() ? key : label});
    return out;
}

}  // namespace

// The base class is initialised first and reads the article count while input is still whole; only
// then does the lambda move input into the state. The rights are filled in just before that move
// and replace whatever the caller had set.
CatalogueBulkEditDialog::CatalogueBulkEditDialog(SalesApi& api, BulkEditInput input, QWidget* window)
    : DialogFrame(bulkEditTitle(int(input.articles.size())), bulkEditCaption(int(input.articles.size())), nullptr,
                  nullptr, window),
      m_api(api), m_state([&api, &input] {
          input.rights = bulkEditRights(api);
          return std::move(input);
      }())
{
    setObjectName(QStringLiteral("catalogue-bulk-edit"));
    setPreferredWidth(kWidth);
    setBarrierDismissible(false);
    auto* holder = bodyArea()->widget();
    holder->layout()->addWidget(buildBody());
    setActions(buildActions());
    // Must come last: refresh uses the error label and both action buttons without a null check,
    // and those are created by buildBody and buildActions.
    refresh();
}

// Gives null for an attribute whose row was not built, such as the rate when it is not offered.
QCheckBox* CatalogueBulkEditDialog::tick(BulkAttribute attribute) const
{
    const auto it = m_rows.find(attribute);
    return it == m_rows.end() ? nullptr : it->second.tick;
}

// The order of the row calls is the order on screen, because addRow appends to the body's layout.
// That layout must therefore exist before the first row is added.
QWidget* CatalogueBulkEditDialog::buildBody()
{
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("bulk-edit-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowGap);

    m_error = bodyText(QString(), body);
    m_error->setObjectName(QStringLiteral("bulk-edit-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    column->addWidget(m_error);

    if (m_state.tallyTickOffered()) {
        m_tallyTick = new QCheckBox(QStringLiteral("Stage linked Tally changes for Sync"), body);
        m_tallyTick->setObjectName(QStringLiteral("bulk-edit-defer"));
        // Set before the signal is connected, so showing the initial value does not write it back
        // to the state.
        m_tallyTick->setChecked(m_state.deferSync());
        connect(m_tallyTick, &QCheckBox::toggled, this, [this](bool on) { m_state.setDeferSync(on); });
        column->addWidget(m_tallyTick);
    }

    categoryRow(body);
    textRow(BulkAttribute::Colors, QStringLiteral("Colours"), QStringLiteral("e.g. Red, Navy, Olive"), body);
    textRow(BulkAttribute::Sizes, QStringLiteral("Sizes"), QStringLiteral("e.g. S, M, L, XL"), body);
    textRow(BulkAttribute::Fabric, QStringLiteral("Fabric"), QStringLiteral("e.g. 100% Cotton"), body);
    if (m_state.offered(BulkAttribute::Rate)) rateRow(body);
    auto* minQty = textRow(BulkAttribute::MinQty, QStringLiteral("Minimum quantity"), QString(), body);
    // The hint only suggests a keyboard to the input method and does not restrict what can be
    // typed; the text reaches the state as entered.
    minQty->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    if (m_state.offered(BulkAttribute::Tax)) {
        auto* tax = textRow(BulkAttribute::Tax, QStringLiteral("GST / Tax %"), QStringLiteral("5 or 12"), body);
        tax->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    choiceRow(BulkAttribute::Unit, QStringLiteral("Selling unit"), bulkUnits(), m_state.unit(), body);
    textRow(BulkAttribute::PackingQuantity, QStringLiteral("Pieces per box"), QString(), body);
    textRow(BulkAttribute::SetOf, QStringLiteral("Set of"), QString(), body);
    textRow(BulkAttribute::Description, QStringLiteral("Description"), QString(), body, 2);
    if (m_state.offered(BulkAttribute::Audience))
        choiceRow(BulkAttribute::Audience, QStringLiteral("Item visibility"),
                  audienceChoices(m_state.visibleAudiences()), m_state.audience(), body);
    if (m_state.offered(BulkAttribute::AvailabilityPolicy))
        choiceRow(BulkAttribute::AvailabilityPolicy, QStringLiteral("Availability policy"), bulkPolicies(),
                  m_state.policy(), body);
    // No key is passed, so the dropdown starts without a selection instead of suggesting an
    // archive state that the articles may not share.
    if (m_state.offered(BulkAttribute::Archived))
        choiceRow(BulkAttribute::Archived, QStringLiteral("Archive state"), bulkArchiveStates(), std::nullopt, body);

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("article");
    custom.values = m_state.customValues();
    // Changed values are only stored. A changed tick also runs refresh, which hands the full set
    // of ticked keys back to the editor.
    custom.onChanged = [this](const Json& values) { m_state.setCustomValues(values); };
    custom.bulk = true;
    custom.onTick = [this](const QString& key, bool on) {
        m_state.setCustomTicked(key, on);
        refresh();
    };
    m_customFields = new QuarnCustomFieldsEditor(m_api, std::move(custom), body);
    m_customFields->setObjectName(QStringLiteral("bulk-edit-custom-fields"));
    column->addWidget(m_customFields);
    return body;
}

QWidget* CatalogueBulkEditDialog::buildActions()
{
    auto* actions = new DialogActions;
    m_cancel = outlinedButton(QStringLiteral("Cancel"), actions);
    m_cancel->setObjectName(QStringLiteral("bulk-edit-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &CatalogueBulkEditDialog::reject);
    m_apply = filledButton(bulkApplyText(m_state.count(), false), actions);
    m_apply->setObjectName(QStringLiteral("bulk-edit-apply"));
    m_apply->setIcon(doneAllMark(tone(Palette::onDark)));
    // The returned task is dropped on purpose of the click handler: a QCoro task starts at once
    // and continues without its handle.
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    actions->add(m_cancel);
    actions->add(m_apply);
    return actions;
}

// Takes over a control that may have been built without a parent and pairs it with a new tick. The
// entry in m_rows is what refresh uses to enable the control, so a control added by another route
// would not follow its tick or the busy flag.
void CatalogueBulkEditDialog::addRow(BulkAttribute attribute, QWidget* control, QWidget* body)
{
    auto* row = new QWidget(body);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Space::sm);
    auto* tick = new QCheckBox(row);
    control->setParent(row);
    if (auto* field = qobject_cast<InputField*>(control)) tick->setAccessibleName(field->label());
    // Level with the middle of a one-line field, also when the control grows below it.
    auto* tickColumn = new QVBoxLayout();
    tickColumn->setContentsMargins(0, kTickTop, 0, 0);
    tickColumn->addWidget(tick);
    tickColumn->addStretch(1);
    line->addLayout(tickColumn);
    line->addWidget(control, 1);
    body->layout()->addWidget(row);
    connect(tick, &QCheckBox::toggled, this, [this, attribute](bool on) {
        m_state.setTicked(attribute, on);
        refresh();
    });
    m_rows[attribute] = Row{tick, control};
}

// The text is filled in before the signal is connected, so creating a field does not write to the
// state. Later edits are stored on every change, which is why apply does not need to read the
// fields.
InputField* CatalogueBulkEditDialog::boundField(BulkAttribute attribute, const QString& label, InputOptions options,
                                                QWidget* parent)
{
    auto* field = input(label, std::move(options), parent);
    field->setText(m_state.text(attribute));
    connect(field, &InputField::textChanged, this,
            [this, attribute](const QString& text) { m_state.setText(attribute, text); });
    return field;
}

InputField* CatalogueBulkEditDialog::textRow(BulkAttribute attribute, const QString& label, const QString& hint,
                                             QWidget* body, int lines)
{
    auto* field = boundField(attribute, label, InputOptions{.hint = hint, .lines = lines}, nullptr);
    addRow(attribute, field, body);
    return field;
}

QWidget* CatalogueBulkEditDialog::categoryRow(QWidget* body)
{
    auto* block = new QWidget();
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::s);
    auto* field = boundField(BulkAttribute::Category, QStringLiteral("Category / stock group"),
                             InputOptions{.hint = QStringLiteral("e.g. Mens Shirts")}, block);
    column->addWidget(field);

    m_chips = new QWidget(block);
    m_chips->setObjectName(QStringLiteral("bulk-edit-category-chips"));
    auto* grid = new QGridLayout(m_chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Space::xs);
    grid->setVerticalSpacing(Space::xs);
    const QStringList names = m_state.categoryChips();
    for (int i = 0; i < names.size(); ++i) {
        auto* chip = chipButton(names[i], m_chips);
        chip->setCheckable(false);
        chip->setFont(nabruFont(kChipSize, Weight::semibold));
        const QString name = names[i];
        // A chip is a shortcut for typing: it sets the field's text, and the field's own signal
        // passes that to the state. The name is captured by value because the list is local to
        // this method.
        connect(chip, &QPushButton::clicked, field, [field, name] { field->setText(name); });
        // Fills row by row: with four columns, chip 5 (counted from 0) lands in row 1, column 1.
        // The stretch on the empty fifth column below takes the spare width, so the chips stay at
        // the left.
        grid->addWidget(chip, i / kChipColumns, i % kChipColumns);
    }
    grid->setColumnStretch(kChipColumns, 1);
    m_chips->setVisible(false);
    column->addWidget(m_chips);
    addRow(BulkAttribute::Category, block, body);
    return block;
}

QWidget* CatalogueBulkEditDialog::rateRow(QWidget* body)
{
    auto* pair = new QWidget();
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Space::sm);
    // The field is created before the dropdown because the dropdown's callback replaces m_rate and
    // needs a valid one.
    m_rate = rateField(pair);
    const auto modes = bulkRateModes();
    m_rateMode = dropdown(QStringLiteral("Rate update"), labelOf(modes, m_state.rateMode()), labels(modes),
                          [this](const QString& label) {
                              const QString mode = keyOf(bulkRateModes(), label);
                              // Choosing the current mode again must not rebuild the field.
                              if (mode == m_state.rateMode()) return;
                              m_state.setRateMode(mode);
                              // The field is rebuilt for the mode: its label and hint change with it.
                              auto* old = m_rate;
                              m_rate = rateField(old->parentWidget());
                              old->parentWidget()->layout()->replaceWidget(old, m_rate);
                              // A widget added to a parent that is already visible stays hidden
                              // until it is shown. The old field is removed from view at once but
                              // deleted later, from the event loop. The row in m_rows holds the
                              // surrounding pair, so it stays valid through the swap, and the
                              // refresh that follows updates the row's enabled state.
                              m_rate->show();
                              old->hide();
                              old->setParent(nullptr);
                              old->deleteLater();
                              refresh();
                          },
                          pair);
    line->addWidget(m_rateMode, 1);
    line->addWidget(m_rate, 1);
    addRow(BulkAttribute::Rate, pair, body);
    return pair;
}

InputField* CatalogueBulkEditDialog::rateField(QWidget* parent)
{
    // Any mode other than "percent" is treated as a fixed rate. The mode is read when the field is
    // built, so the state must have the new mode before this is called.
    const bool percent = m_state.rateMode() == QLatin1String("percent");
    auto* field = boundField(BulkAttribute::Rate, percent ? QStringLiteral("Change (%)") : QStringLiteral("Rate (₹)"),
                             InputOptions{.hint = percent ? QStringLiteral("+10 or -5") : QStringLiteral("450.00")},
                             parent);
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

Dropdown* CatalogueBulkEditDialog::choiceRow(BulkAttribute attribute, const QString& label,
                                             const std::vector<BulkChoice>& choices, std::optional<QString> key,
                                             QWidget* body)
{
    // A key that is not among the choices shows as no selection.
    const std::optional<QString> shown = key ? labelOf(choices, *key) : std::nullopt;
    auto* choice = dropdown(label, shown, labels(choices),
                            [this, attribute, choices](const QString& text) {
                                const QString chosen = keyOf(choices, text);
                                if (attribute == BulkAttribute::Unit) m_state.setUnit(chosen);
                                else if (attribute == BulkAttribute::Audience) m_state.setAudience(chosen);
                                else if (attribute == BulkAttribute::AvailabilityPolicy) m_state.setPolicy(chosen);
                                else if (attribute == BulkAttribute::Archived)
                                    m_state.setArchived(chosen == QLatin1String("true"));
                            },
                            nullptr);
    addRow(attribute, choice, body);
    return choice;
}

// Safe to call from a tick's own handler, because setChecked emits toggled only when the value
// really changes and the nested call then ends. A control is usable only while its row is ticked
// and no save is running; unticking disables it but leaves its text in place.
void CatalogueBulkEditDialog::refresh()
{
    const bool busy = m_state.busy();
    for (auto& [attribute, row] : m_rows) {
        row.tick->setEnabled(!busy);
        row.tick->setChecked(m_state.ticked(attribute));
        row.control->setEnabled(!busy && m_state.ticked(attribute));
    }
    if (m_tallyTick) m_tallyTick->setEnabled(!busy);
    // The chips need both a ticked category row and at least one name to offer.
    if (m_chips) m_chips->setVisible(m_state.ticked(BulkAttribute::Category) && !m_state.categoryChips().isEmpty());
    if (m_customFields) {
        const QStringList& ticked = m_state.customTicked();
        m_customFields->setTicked(QSet<QString>(ticked.begin(), ticked.end()));
        m_customFields->setInputsEnabled(!busy);
    }
    const auto& error = m_state.error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_apply->setText(bulkApplyText(m_state.count(), busy));
    m_apply->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    closeButton()->setEnabled(!busy);
}

QCoro::Task<void> CatalogueBulkEditDialog::apply()
{
    const std::optional<Json> body = m_state.begin();
    // Runs before the body is checked, so that the outcome of begin is shown either way: the busy
    // state when a request follows, or an error the state has set when there is no body.
    refresh();
    if (!body) co_return;
    // The dialog and the API object may both be destroyed while the request is pending. After the
    // await, members may be touched only once self has been checked, and the API is reached
    // through its own guarded pointer.
    const QPointer<CatalogueBulkEditDialog> self(this);
    const QPointer<SalesApi> api(&m_api);
    const QString path = QString::fromLatin1(CatalogueBulkEditDialogState::kPath);
    const QString method = QStringLiteral("PUT");
    std::optional<QString> failure;
    try {
        co_await m_api.call(path, method, *body);
    } catch (const std::exception& error) {
        // Only the text is kept here; the failure is handled after the try block, where the check
        // for a closed dialog comes first.
        failure = failureText(error);
    }
    if (failure) {
        // A failure for a dialog that is gone has no one to tell.
        if (!self) co_return;
        m_state.fail(*failure);
        refresh();
        co_return;
    }
    // The articles changed whether or not the dialog is still shown.
    if (api) api->notifyWorkspaceChanged();
    if (!self) co_return;
    // The busy state has to end before accept, and refresh then enables the buttons again.
    m_state.succeed();
    refresh();
    accept();
}

// The Cancel and close buttons are already disabled during a save; this check also covers a
// rejection that does not come from them.
void CatalogueBulkEditDialog::reject()
{
    // Closing mid-save would hide whether the change was applied.
    if (m_state.busy()) return;
    DialogFrame::reject();
}

// Gives true only when the save succeeded and the dialog was accepted. The dialog deletes itself
// on closing, so the pointer must not be used after the await; only the result is. The API object
// is held by reference and has to outlive the dialog.
QCoro::Task<bool> showCatalogueBulkEdit(SalesApi& api, BulkEditInput input, QWidget* window)
{
    auto* dialog = new CatalogueBulkEditDialog(api, std::move(input), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    co_return result == QDialog::Accepted;
}
