/*
 * Builds the bulk edit window and ties its controls to a CustomerBulkEditDialogState, which holds
 * the values and rules. Controls write into the state, and refresh() then sets ticks, enabled
 * controls, visible rows and labels from it. It is called straight from a callback or through the
 * state's updated() signal. The choosers wait for a picker and store its result, and apply() waits
 * for the save and closes the window only on success. Widgets must all exist before the first
 * refresh(), which is why the constructor builds everything first.
 */
#include "customers/customer_bulk_editor.h"

#include "api/sales_api.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_text.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 600;
constexpr int kRowGap = Space::ml;
constexpr int kTickTop = 18;
constexpr int kChooserLines = 3;

// Uses each text as both key and label, so simple lists can go through choice() like those with
// separate keys.
ProfileValues plain(const QStringList& texts)
{
    ProfileValues values;
    for (const QString& text : texts) values.emplace_back(text, text);
    return values;
}

QString labelFor(const ProfileValues& values, const QString& key)
{
    for (const auto& [value, label] : values)
        if (value == key) return label;
    // An unknown key is shown as it stands, so the dropdown is not left blank.
    return key;
}

// The way back from labelFor(): in notesModes(), "Append to existing notes" gives "append". The
// first match wins, and an unknown label gives an empty key.
QString keyFor(const ProfileValues& values, const QString& label)
{
    for (const auto& [value, shown] : values)
        if (shown == label) return value;
    return {};
}

QIcon doneAllMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(6.5, 17), QPointF(15, 8)}));
        // The second tick is the first moved 6 to the right, from 6.5 to 12.5 and from 15 to 21.
        // Its short stroke is cut to begin at 11.5, so it seems to lie behind the first.
        p.drawPolyline(QPolygonF({QPointF(11.5, 16), QPointF(12.5, 17), QPointF(21, 8)}));
    }, color);
}

QIcon categoryMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        // Three simple shapes, a triangle above a square and a circle, stand for different kinds
        // of goods.
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(17, 11), QPointF(7, 11)}));
        p.drawEllipse(QPointF(17, 17), 3.5, 3.5);
        p.drawRect(QRectF(3.5, 13.5, 7, 7));
    }, color);
}

QIcon tagMark(const QColor& color)
{
    return drawnIcon([](QPainter& p) {
        // A label with a slanted end; the small circle drawn next is its hole.
        p.drawPolygon(QPolygonF({QPointF(3, 4), QPointF(11, 4), QPointF(20.5, 13.5), QPointF(13.5, 20.5),
                                 QPointF(4, 11)}));
        p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
    }, color);
}

}  // namespace

// The base class is set up before the members, so the title can still count the customers before
// they are moved into the state. The state is a child of the dialog and is deleted with it.
CustomerBulkEditDialog::CustomerBulkEditDialog(SalesApi& api, std::vector<Json> customers, bool owner, QWidget* window)
    : GuardedDialog(customerBulkEditTitle(int(customers.size())), QString(), nullptr, nullptr, window), m_api(api),
      m_state(new CustomerBulkEditDialogState(api, std::move(customers), owner, this))
{
    setObjectName(QStringLiteral("customer-bulk-edit"));
    // Adds what the body loses to its margins, so the content itself gets the 600. If
    // bodyContentWidth(600) were 552, the dialog would ask for 648.
    setPreferredWidth(kBodyWidth + (kBodyWidth - bodyContentWidth(kBodyWidth)));
    // An outside click would lose every tick and value.
    setBarrierDismissible(false);
    bodyArea()->widget()->layout()->addWidget(buildBody());

    auto* actions = new DialogActions;
    m_cancel = outlinedButton(QStringLiteral("Cancel"), actions);
    m_cancel->setObjectName(QStringLiteral("customer-bulk-cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &CustomerBulkEditDialog::reject);
    m_apply = filledButton(customerBulkApplyText(m_state->count()), actions);
    m_apply->setObjectName(QStringLiteral("customer-bulk-apply"));
    m_apply->setIcon(doneAllMark(tone(Palette::onDark)));
    // The returned task is dropped on purpose: a QCoro task runs on without its handle, and
    // apply() does its own checks after waiting.
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    actions->add(m_cancel);
    actions->add(m_apply);
    setActions(actions);

    connect(m_state, &CustomerBulkEditDialogState::updated, this, [this] { refresh(); });
    // The state has sent no signal since it was connected, so the first display has to be set by
    // hand. This must come after the body and the buttons, as refresh() uses both.
    refresh();
    // Not waited for: the window can be used at once, and updated() fills in the choices when they
    // arrive. The signal must be connected before this call.
    m_state->loadOptions();
}

QWidget* CustomerBulkEditDialog::buildBody()
{
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("customer-bulk-body"));
    // Has to exist before the first addRow(), which takes both the layout and its parent widget
    // from here.
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(kRowGap);

    auto* note = caption(customerBulkEditCaption(m_state->count()), body);
    note->setWordWrap(true);
    m_rows->addWidget(note);
    m_progress = new NabruProgress({}, body);
    m_rows->addWidget(m_progress);
    m_error = bodyText(QString(), body);
    m_error->setObjectName(QStringLiteral("customer-bulk-error"));
    m_error->setWordWrap(true);
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    m_rows->addWidget(m_error);

    CustomerBulkEditDialogState& s = *m_state;
    m_stage = choice(QStringLiteral("Sales stage"), plain(salesStages()), s.stage,
                     [this](const QString& key) { m_state->stage = key; });
    addRow(BulkRow::stage, {m_stage});
    m_lostReason = text(QStringLiteral("Lost reason"), &CustomerBulkEditDialogState::lostReason);
    addRow(BulkRow::lostReason, {m_lostReason});

    m_city = ::cityField(QStringLiteral("City"), QString(), nullptr);
    // Set before the signal is connected. Otherwise textChanged would call refresh() while later
    // widgets have not been made yet.
    m_city.field->setText(s.city);
    connect(m_city.field, &InputField::textChanged, this, [this](const QString& typed) {
        m_state->city = typed;
        refresh();
    });
    // The options are not loaded at this point; refresh() repeats the call once they are.
    suggestCities(m_city, s.options().cities, kCityLimit);
    addRow(BulkRow::city, {m_city.field});

    m_businessType = choice(QStringLiteral("Business type"), businessTypeChoices(), s.businessType,
                            [this](const QString& key) { m_state->businessType = key; });
    addRow(BulkRow::businessType, {m_businessType});
    m_source = choice(QStringLiteral("Source"), plain(bulkSources()), s.source,
                      [this](const QString& key) { m_state->source = key; });
    addRow(BulkRow::source, {m_source});
    m_language = choice(QStringLiteral("Preferred language"), plain(customerLanguages()), s.language,
                        [this](const QString& key) { m_state->language = key; });
    addRow(BulkRow::language, {m_language});

    // Starts without a date, because the customers' present follow-ups are not read into the form.
    m_followUp = new DateField(QStringLiteral("Next follow-up date"), std::nullopt,
                               [this](const std::optional<QString>& date) {
                                   // Outside the ticked row the field shows the kept date again.
                                   if (!m_state->takeFollowUp(date)) m_followUp->setValue(m_state->followUp);
                               });
    m_followUp->setObjectName(QStringLiteral("customer-bulk-follow-up"));
    m_clearFollowUp = new QCheckBox(QStringLiteral("Clear follow-up date"));
    m_clearFollowUp->setObjectName(QStringLiteral("customer-bulk-clear-follow-up"));
    connect(m_clearFollowUp, &QCheckBox::toggled, this, [this](bool on) {
        // Only the flag changes. A date picked before stays in the state, so it is back when the
        // box is cleared again.
        m_state->clearFollowUp = on;
        refresh();
    });
    addRow(BulkRow::followUp, {m_followUp, m_clearFollowUp});

    m_value = text(QStringLiteral("Opportunity value (INR)"), &CustomerBulkEditDialogState::value);
    // The hint only suggests a keyboard to input methods and does not restrict what can be typed.
    // The amount is checked in collect().
    m_value->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addRow(BulkRow::value, {m_value});
    m_interest = text(QStringLiteral("Product requirements"), &CustomerBulkEditDialogState::interest, 2);
    addRow(BulkRow::interest, {m_interest});

    m_notesMode = choice(QStringLiteral("Notes mode"), notesModes(), s.notesMode,
                         [this](const QString& key) { m_state->notesMode = key; });
    m_notes = text(QStringLiteral("Notes"), &CustomerBulkEditDialogState::notes, 2);
    // The mode stands first, as addRow() takes the name of the tick box from the first control.
    addRow(BulkRow::notes, {m_notesMode, m_notes});

    m_categoriesMode = choice(QStringLiteral("Deals-in categories mode"), categoryModes(), s.categoriesMode,
                              [this](const QString& key) { m_state->categoriesMode = key; });
    m_categories = new ProfilePickerButton(categoryMark(tone(Palette::primary)), kChooserLines);
    m_categories->setObjectName(QStringLiteral("customer-bulk-categories"));
    connect(m_categories, &QPushButton::clicked, this, [this] { chooseCategories(); });
    addRow(BulkRow::categoryIds, {m_categoriesMode, m_categories});

    m_brandsMode = choice(QStringLiteral("Preferred brands mode"), brandModes(), s.brandsMode,
                          [this](const QString& key) { m_state->brandsMode = key; });
    m_brands = new ProfilePickerButton(tagMark(tone(Palette::primary)), kChooserLines);
    m_brands->setObjectName(QStringLiteral("customer-bulk-brands"));
    connect(m_brands, &QPushButton::clicked, this, [this] { chooseBrands(); });
    addRow(BulkRow::preferredBrands, {m_brandsMode, m_brands});

    m_sharing = new ProfilePickerButton(shellIcon(QStringLiteral("people"), tone(Palette::primary)), kChooserLines);
    m_sharing->setObjectName(QStringLiteral("customer-bulk-sharing"));
    connect(m_sharing, &QPushButton::clicked, this, [this] { chooseStaff(); });
    // The row is made for everyone, and refresh() hides it unless sharingOffered() holds. Staff
    // load later, so this can't be decided here.
    addRow(BulkRow::sharedWithUserIds, {m_sharing});

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("customer");
    custom.values = s.customValues();
    // setCustomValues() sends no signal, so the callback has to refresh. The tick callback below
    // needs no such call, because setCustomTicked() emits updated().
    custom.onChanged = [this](const Json& values) {
        m_state->setCustomValues(values);
        refresh();
    };
    custom.bulk = true;
    custom.onTick = [this](const QString& key, bool on) { m_state->setCustomTicked(key, on); };
    m_customFields = new QuarnCustomFieldsEditor(m_api, std::move(custom), body);
    m_customFields->setObjectName(QStringLiteral("customer-bulk-custom-fields"));
    m_rows->addWidget(m_customFields);
    return body;
}

// Puts a tick box beside a stack of controls and files them under the key, through which refresh()
// and the lookups find them. The controls must not be empty, and a key should be added just once,
// since a second row would replace the first in the map.
QWidget* CustomerBulkEditDialog::addRow(const QString& key, QList<QWidget*> controls)
{
    auto* holder = new QWidget(m_rows->parentWidget());
    holder->setObjectName(QStringLiteral("customer-bulk-row-") + key);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Space::sm);
    auto* tick = new QCheckBox(holder);
    tick->setObjectName(QStringLiteral("customer-bulk-tick-") + key);
    // Level with the middle of the first one-line control, also when the controls grow below it.
    auto* tickColumn = new QVBoxLayout();
    tickColumn->setContentsMargins(0, kTickTop, 0, 0);
    tickColumn->addWidget(tick);
    tickColumn->addStretch(1);
    line->addLayout(tickColumn);
    auto* stack = new QVBoxLayout();
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Space::s);
    for (QWidget* control : controls) {
        control->setParent(holder);
        stack->addWidget(control);
    }
    // The stretch gives the controls all the width that the tick column leaves.
    line->addLayout(stack, 1);
    // The tick box has no text of its own, so assistive tools would otherwise have nothing to read
    // out for it.
    if (auto* field = qobject_cast<InputField*>(controls.front())) tick->setAccessibleName(field->label());
    // The box does not change the row directly. toggle() stores the tick and emits updated(), and
    // refresh() then enables the row's controls.
    connect(tick, &QCheckBox::toggled, this, [this, key](bool on) { m_state->toggle(key, on); });
    m_rows->addWidget(holder);
    m_rowsByKey.insert(key, Row{tick, holder, controls});
    return holder;
}

Dropdown* CustomerBulkEditDialog::choice(const QString& label, const ProfileValues& choices, const QString& key,
                                         std::function<void(const QString&)> onKey)
{
    QStringList labels;
    for (const auto& entry : choices) labels << entry.second;
    return dropdown(label, labelFor(choices, key), labels,
                    [this, choices, onKey](const QString& shown) {
                        onKey(keyFor(choices, shown));
                        refresh();
                    },
                    nullptr);
}

// The pointer to member says which text of the state the field edits, so one function serves all
// the plain text rows.
InputField* CustomerBulkEditDialog::text(const QString& label, QString CustomerBulkEditDialogState::*value, int lines)
{
    auto* field = input(label, InputOptions{.lines = lines}, nullptr);
    // Filling in the text before connecting keeps the starting value from counting as typing and
    // from calling refresh() too early.
    field->setText(m_state->*value);
    connect(field, &InputField::textChanged, this, [this, value](const QString& typed) {
        m_state->*value = typed;
        refresh();
    });
    return field;
}

QCheckBox* CustomerBulkEditDialog::tick(const QString& row) const
{
    const auto it = m_rowsByKey.constFind(row);
    // Unknown rows give null. constFind() is used because the [] operator would add an empty entry
    // to the map when not const.
    return it == m_rowsByKey.constEnd() ? nullptr : it->tick;
}

QWidget* CustomerBulkEditDialog::row(const QString& row) const
{
    const auto it = m_rowsByKey.constFind(row);
    return it == m_rowsByKey.constEnd() ? nullptr : it->holder;
}

QStringList CustomerBulkEditDialog::shownCitySuggestions() const
{
    return m_city.model->stringList();
}

// Reads the state and writes only to widgets, so it can be run at any time after the constructor
// has built them, and as often as needed.
void CustomerBulkEditDialog::refresh()
{
    const CustomerBulkEditDialogState& s = *m_state;
    const bool busy = s.busy();
    for (auto it = m_rowsByKey.begin(); it != m_rowsByKey.end(); ++it) {
        const Row& row = it.value();
        {
            // Without the blocker, a box changed here would emit toggled, go through toggle() and
            // updated(), and enter this function again in the middle of the loop.
            const QSignalBlocker quiet(row.tick);
            row.tick->setChecked(s.ticked(it.key()));
        }
        row.tick->setEnabled(!busy);
        for (QWidget* control : row.controls) control->setEnabled(s.rowEnabled(it.key()));
    }
    // The date field always opens its picker; what it picks counts only in a ticked row.
    m_followUp->setEnabled(!busy);
    m_followUp->setVisible(!s.clearFollowUp);
    // The whole holder is hidden, tick box included. The [] lookups here count on both rows having
    // been added by buildBody().
    m_rowsByKey[BulkRow::lostReason].holder->setVisible(s.lostReasonShown());
    m_rowsByKey[BulkRow::sharedWithUserIds].holder->setVisible(s.sharingOffered());
    // Repeated on each refresh because the list of cities may have arrived since the last one.
    suggestCities(m_city, s.options().cities, kCityLimit);

    QStringList categoryLabels;
    // Categories are kept as ids and need their labels looked up, while brands are kept as the
    // texts to show and are simply joined below.
    for (const QString& id : s.categories) categoryLabels << s.options().categoryLabel(id);
    m_categories->setLabel(categoryLabels.isEmpty() ? QStringLiteral("Choose categories")
                                                    : categoryLabels.join(QStringLiteral(", ")));
    m_brands->setLabel(s.brands.isEmpty() ? QStringLiteral("Choose preferred brands")
                                          : s.brands.join(QStringLiteral(", ")));
    m_sharing->setLabel(sharingButtonText(int(s.staffChosen.size())));

    if (m_customFields) {
        const QStringList& ticked = s.customTicked();
        // Hands over the complete set and not the last change, so the editor's ticks match the
        // state after every refresh.
        m_customFields->setTicked(QSet<QString>(ticked.begin(), ticked.end()));
        m_customFields->setInputsEnabled(!busy);
    }
    m_progress->setVisible(busy);
    m_error->setText(s.error().value_or(QString()));
    m_error->setVisible(s.error().has_value());
    m_apply->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    // The close button is locked along with Cancel, so neither can close the window during a save.
    closeButton()->setEnabled(!busy);
}

QCoro::Task<void> CustomerBulkEditDialog::apply()
{
    const QPointer<CustomerBulkEditDialog> self(this);
    const bool saved = co_await m_state->save();
    // The dialog may be gone after the wait, so self is tested before accept(). After a failure
    // the window stays open with its entries, and refresh() has already put the error on show.
    if (!self || !saved) co_return;
    accept();
}

QCoro::Task<void> CustomerBulkEditDialog::chooseCategories()
{
    const QPointer<CustomerBulkEditDialog> self(this);
    // Copies are taken because loadOptions() may replace the options while the picker is open.
    const ProfileValues values = m_state->options().categories;
    const QStringList initial = m_state->categories;
    const auto chosen = co_await chooseProfileValues(this, QStringLiteral("Deals in categories"), values, initial);
    // No result means the picker was left without a choice and the old one stays; an empty list is
    // a result and removes all categories from the form. During a save the choice is dropped,
    // since the request has already been put together and would not contain it.
    if (!self || !chosen || m_state->busy()) co_return;
    m_state->categories = *chosen;
    refresh();
}

QCoro::Task<void> CustomerBulkEditDialog::chooseBrands()
{
    const QPointer<CustomerBulkEditDialog> self(this);
    // The choices are the groups from the profile options. If these have not loaded yet, the
    // picker has nothing to offer but can still be opened again later.
    const ProfileValues values = m_state->options().groupValues();
    const QStringList initial = m_state->brands;
    const auto chosen = co_await chooseProfileValues(this, QStringLiteral("Preferred brands / groups"), values, initial);
    if (!self || !chosen || m_state->busy()) co_return;
    m_state->brands = *chosen;
    refresh();
}

QCoro::Task<void> CustomerBulkEditDialog::chooseStaff()
{
    const QPointer<CustomerBulkEditDialog> self(this);
    const ProfileValues values = m_state->staff();
    const QStringList initial = m_state->staffChosen;
    const auto chosen = co_await chooseProfileValues(this, QStringLiteral("Share with selected staff (workspace privacy)"),
                                                     values, initial);
    // The same three cases as in chooseCategories(): window gone, no result, or a save under way.
    // What is stored are member ids, and the button shows just their number.
    if (!self || !chosen || m_state->busy()) co_return;
    m_state->staffChosen = *chosen;
    refresh();
}

bool CustomerBulkEditDialog::writing() const
{
    // Closing mid-apply would hide whether the change was made.
    return m_state->busy();
}

bool CustomerBulkEditDialog::holdsEntries() const
{
    // Values filled in from the customers don't count as entries, as the state compares with what
    // it started from; a tick alone does.
    return m_state->changed();
}
