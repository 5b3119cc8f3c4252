/*
 * Shows the form in which a customer or opportunity is entered, changed, shared and deleted.
 * Inputs write what the user types or picks into LeadEditorState, and the state's updated signal
 * comes back through refresh(), which sets texts, visibility and enabled states from it. Saving
 * first validates and marks the failing fields, then waits for the state to write; a successful
 * save or delete accepts the dialog. The free functions at the end open the editor and ask before
 * a deletion, each turning the dialog result into a bool.
 */
#include "customers/lead_editor.h"

#include "api/record_reader.h"
#include "api/sales_api.h"
#include "customers/customer_bulk_edit_state.h"
#include "customers/customer_profile.h"
#include "customers/customer_marks.h"
#include "customisation/custom_fields_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 720;
constexpr int kConfirmWidth = Size::questionWidth;

// Each string is both the label of a chip and the exact text its click puts into the payment terms
// field, so rewording one changes what the form holds.
const QStringList& paymentTermChips()
{
    static const QStringList chips = {"Advance", "Against LR / Bilty", "15 Days", "30 Days", "45 Days", "60 Days"};
    return chips;
}

// The row has no parent yet; the caller must add it to a layout, which then takes ownership.
QHBoxLayout* fieldRow()
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Fields::columnGap);
    return row;
}

}  // namespace

// The base class is initialised before the members, so the title is read from the lead before the
// lead is moved into the state.
LeadEditor::LeadEditor(SalesApi& api, std::optional<Json> lead, bool isDraft, QWidget* window)
    : GuardedDialog(leadEditorTitle(lead, isDraft), QStringLiteral("Every good relationship starts with a little context."), nullptr, nullptr,
                  window),
      m_api(api), m_state(new LeadEditorState(api, std::move(lead), isDraft, this))
{
    setObjectName(QStringLiteral("lead-editor"));
    setPreferredWidth(kBodyWidth + (kBodyWidth - bodyContentWidth(kBodyWidth)));
    // Every opener keeps the editor up until it is saved or closed on purpose.
    setBarrierDismissible(false);
    // buildBody() reads the state and creates the widgets that refresh() uses without null checks.
    // It therefore has to run before the updated signal is connected and before the first
    // refresh().
    bodyArea()->widget()->layout()->addWidget(buildBody());

    auto* actions = new DialogActions;
    m_save = filledButton(QStringLiteral("Save opportunity"), actions);
    m_save->setObjectName(QStringLiteral("lead-editor-save"));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    actions->add(m_save);
    setActions(actions);

    connect(m_state, &LeadEditorState::updated, this, [this] { refresh(); });
    rebuildChips();
    refresh();
    // Comes last so that an update it causes finds the body, the save button and the connection in
    // place.
    m_state->loadStaff();
}

// Makes one text field bound to the state's text under the given key. The same key finds the field
// in m_fields and its message in the result of validate(), so the three must agree. The field is
// created without a parent, and the caller has to put it into a layout.
InputField* LeadEditor::text(const QString& key, const QString& label, int lines, const QString& hint)
{
    auto* field = input(label, InputOptions{.hint = hint, .lines = lines}, nullptr);
    field->setObjectName(QStringLiteral("lead-field-") + key);
    // Filled before the connection is made, so loading the stored value does not count as typing.
    field->setText(m_state->text.value(key));
    connect(field, &InputField::textChanged, this, [this, key](const QString& typed) { m_state->text[key] = typed; });
    m_fields.insert(key, field);
    return field;
}

QWidget* LeadEditor::buildBody()
{
    LeadEditorState& s = *m_state;
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("lead-editor-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::lg);

    if (s.isDraft()) {
        m_draftTag = tag(QStringLiteral("Enquiry draft · review before saving"), {}, body);
        m_draftTag->setObjectName(QStringLiteral("lead-editor-draft-tag"));
        auto* tagRow = new QHBoxLayout();
        tagRow->addWidget(m_draftTag);
        tagRow->addStretch(1);
        column->addLayout(tagRow);
    }

    auto* fieldsHolder = new QWidget(body);
    auto* fields = new Fields(fieldsHolder);
    fields->addWidget(text(QStringLiteral("company"), QStringLiteral("Business name")));
    // Without this right no "contact" entry exists in m_fields, and a lookup of that key gives
    // null.
    if (s.canViewContact()) fields->addWidget(text(QStringLiteral("contact"), QStringLiteral("Contact person")));
    fields->addWidget(text(QStringLiteral("phone"), QStringLiteral("Primary phone")));
    fields->addWidget(text(QStringLiteral("email"), QStringLiteral("Email")));
    fields->addWidget(text(QStringLiteral("secondaryPhone"), QStringLiteral("Secondary phone")));
    InputField* value = text(QStringLiteral("value"), QStringLiteral("Opportunity value · INR"));
    // This guides input methods such as on-screen keyboards and does not filter what is typed, so
    // the text can still be something other than a number.
    value->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fields->addWidget(value);
    // The stage decides whether the reason for losing is shown, so this choice also refreshes;
    // source and language are just stored.
    m_stage = dropdown(QStringLiteral("Stage"), s.stage, salesStages(), [this](const QString& chosen) {
        m_state->stage = chosen;
        refresh();
    });
    fields->addWidget(m_stage);
    m_source = dropdown(QStringLiteral("Source"), s.source, s.sourceChoices(),
                        [this](const QString& chosen) { m_state->source = chosen; });
    m_source->setObjectName(QStringLiteral("lead-editor-source"));
    fields->addWidget(m_source);
    // The date arrives as an optional, so an emptied field clears the stored follow-up too.
    m_followUp = new DateField(QStringLiteral("Next follow-up"), s.followUp,
                               [this](const std::optional<QString>& date) { m_state->followUp = date; });
    m_followUp->setObjectName(QStringLiteral("lead-editor-follow-up"));
    fields->addWidget(m_followUp);
    m_language = dropdown(QStringLiteral("Preferred language"), s.language, customerLanguages(),
                          [this](const QString& chosen) { m_state->language = chosen; });
    fields->addWidget(m_language);
    column->addWidget(fieldsHolder);

    auto* phoneRow = new QHBoxLayout();
    phoneRow->setSpacing(Space::sm);
    m_extraPhone = input(QStringLiteral("Add extra phone / WhatsApp number"),
                         InputOptions{.hint = QStringLiteral("Party alternate or branch phone")}, body);
    m_extraPhone->setObjectName(QStringLiteral("lead-editor-extra-phone"));
    connect(m_extraPhone->lineEdit(), &QLineEdit::returnPressed, this, &LeadEditor::addExtraPhone);
    phoneRow->addWidget(m_extraPhone, 1);
    m_addNumber = outlinedButton(QStringLiteral("Add number"), body);
    m_addNumber->setObjectName(QStringLiteral("lead-editor-add-number"));
    m_addNumber->setIcon(plusMark(tone(Palette::primary)));
    connect(m_addNumber, &QPushButton::clicked, this, &LeadEditor::addExtraPhone);
    phoneRow->addWidget(m_addNumber, 0, Qt::AlignBottom);
    column->addLayout(phoneRow);
    m_chipHolder = new QWidget(body);
    m_chipHolder->setObjectName(QStringLiteral("lead-editor-phones"));
    m_chipRow = new WrapRow(Space::s, Space::s, m_chipHolder);
    column->addWidget(m_chipHolder);

    // The profile block writes the typed city here; the editor sends it as `city`.
    m_cityText = new QLineEdit(body);
    m_cityText->hide();
    // The saved city goes in before the connection, and the line must exist before the profile
    // block below, which is given a pointer to it.
    m_cityText->setText(s.text.value(QStringLiteral("city")));
    connect(m_cityText, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_state->text[QStringLiteral("city")] = typed;
    });
    // The callback receives a whole profile, which replaces the one in the state instead of being
    // merged into it.
    m_profile = new CustomerProfileFields(m_api, m_cityText, s.profile, [this](const Json& profile) {
        *m_state->profile = profile;
    }, body);
    m_profile->setObjectName(QStringLiteral("lead-editor-profile"));
    column->addWidget(m_profile);

    column->addWidget(text(QStringLiteral("interest"), QStringLiteral("Product requirements"), 2,
                           QStringLiteral("Articles, colours, sizes, quantities…")));
    column->addWidget(text(QStringLiteral("notes"), QStringLiteral("Notes"), 3));

    column->addWidget(buildDefaults(body));

    // Created whatever the stage is; refresh() shows or hides it. Hiding leaves the typed reason
    // in the state, so it is still there if the stage is switched back.
    column->addWidget(text(QStringLiteral("lostReason"), QStringLiteral("Reason for losing the opportunity")));

    // The label stays empty here because refresh() fills it from the current sharing.
    m_sharing = outlinedButton(QString(), body);
    m_sharing->setObjectName(QStringLiteral("lead-editor-sharing"));
    m_sharing->setIcon(shellIcon(QStringLiteral("people"), tone(Palette::primary)));
    connect(m_sharing, &QPushButton::clicked, this, [this] { chooseStaff(); });
    column->addWidget(m_sharing, 0, Qt::AlignLeft);

    QuarnCustomFieldsEditor::Options custom;
    custom.target = QStringLiteral("customer");
    custom.values = s.customFields;
    custom.onChanged = [this](const Json& values) {
        // Keeps the stored value an object whatever the editor reports: null, for example, becomes
        // {}.
        m_state->customFields = values.is_object() ? values : Json::object();
    };
    m_customFields = new QuarnCustomFieldsEditor(m_api, std::move(custom), body);
    m_customFields->setObjectName(QStringLiteral("lead-editor-custom-fields"));
    // Without definitions the block would only leave a gap.
    connect(m_customFields, &QuarnCustomFieldsEditor::loadingEnded, this,
            [this] { m_customFields->setVisible(!m_customFields->definitions().empty()); });
    column->addWidget(m_customFields);

    // Asked once, while the body is built. If deletion is not offered the button does not exist,
    // which is why refresh() tests m_delete first.
    if (s.deleteOffered()) {
        m_delete = textButton(QStringLiteral("Delete customer"), body);
        m_delete->setObjectName(QStringLiteral("lead-editor-delete"));
        m_delete->setIcon(shellIcon(QStringLiteral("bin"), tone(Palette::danger)));
        setButtonDanger(m_delete);
        connect(m_delete, &QPushButton::clicked, this, [this] { deleteCustomer(); });
        column->addWidget(m_delete, 0, Qt::AlignLeft);
    }

    m_failure = bodyText(QString(), body);
    m_failure->setObjectName(QStringLiteral("lead-editor-failure"));
    m_failure->setWordWrap(true);
    styleLabel(m_failure, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    column->addWidget(m_failure);
    return body;
}

// Builds the collapsible block of order form defaults. Its fields go through text() like the
// others, so they are stored and validated even while the block is closed.
QWidget* LeadEditor::buildDefaults(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("lead-editor-defaults-section"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::xs);

    // Qt shows "&&" on a button as a single "&"; one alone would mark a shortcut letter and vanish
    // from the label.
    m_defaultsToggle = textButton(QStringLiteral("Order Form Defaults (GSTIN, Transport, Agent && Terms)"), section);
    m_defaultsToggle->setObjectName(QStringLiteral("lead-editor-defaults-toggle"));
    m_defaultsToggle->setCheckable(true);
    m_defaultsToggle->setIcon(markIcon(Mark::ChevronRight, tone(Palette::primary)));
    connect(m_defaultsToggle, &QPushButton::toggled, this, &LeadEditor::setDefaultsOpen);
    column->addWidget(m_defaultsToggle, 0, Qt::AlignLeft);
    auto* note = caption(QStringLiteral("Pre-filled automatically when staff create an Order Form for this party"),
                         section);
    note->setWordWrap(true);
    column->addWidget(note);

    m_defaults = new QWidget(section);
    m_defaults->setObjectName(QStringLiteral("lead-editor-defaults"));
    auto* inside = new QVBoxLayout(m_defaults);
    inside->setContentsMargins(0, Space::s, 0, 0);
    inside->setSpacing(Space::lg);

    // Read once during building; an empty text leaves out the whole panel, not just its words.
    const QString tally = m_state->tallyText();
    if (!tally.isEmpty()) {
        m_tally = bodyText(tally);
        m_tally->setObjectName(QStringLiteral("lead-editor-tally"));
        m_tally->setWordWrap(true);
        auto* panel = new Panel(m_tally, PanelOptions{.padding = Space::m, .color = tone(Palette::paleGreen)}, m_defaults);
        inside->addWidget(panel);
    }
    inside->addWidget(text(QStringLiteral("gstin"), QStringLiteral("Party GSTIN")));

    auto* place = fieldRow();
    place->addWidget(text(QStringLiteral("state"), QStringLiteral("State")), 1);
    place->addWidget(text(QStringLiteral("pincode"), QStringLiteral("Pincode")), 1);
    place->addWidget(text(QStringLiteral("country"), QStringLiteral("Country")), 1);
    inside->addLayout(place);

    auto* agent = fieldRow();
    agent->addWidget(text(QStringLiteral("agentName"), QStringLiteral("Agent / Broker name")), 1);
    agent->addWidget(text(QStringLiteral("preferredTransport"), QStringLiteral("Preferred transport")), 1);
    inside->addLayout(agent);

    auto* terms = fieldRow();
    terms->addWidget(text(QStringLiteral("paymentTerms"), QStringLiteral("Payment terms"), 1,
                          QStringLiteral("e.g. 30 Days / Against LR")), 2);
    InputField* days = text(QStringLiteral("creditDays"), QStringLiteral("Credit days"));
    days->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    terms->addWidget(days, 1);
    InputField* limit = text(QStringLiteral("creditLimit"), QStringLiteral("Credit limit (INR)"));
    limit->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    terms->addWidget(limit, 1);
    inside->addLayout(terms);

    auto* chipHolder = new QWidget(m_defaults);
    auto* chips = new WrapRow(Space::s, Space::s, chipHolder);
    for (const QString& term : paymentTermChips()) {
        QPushButton* chip = chipButton(term, chipHolder);
        // The chip acts as a shortcut and keeps no pressed state, so it does not look selected
        // after the terms are edited by hand.
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("lead-editor-term"));
        // The field is looked up at the click and used without a null check, so a field with the
        // key "paymentTerms" must stay in the form.
        connect(chip, &QPushButton::clicked, this, [this, term] { m_fields.value(QStringLiteral("paymentTerms"))->setText(term); });
        chips->addWidget(chip);
        m_termChips << chip;
    }
    inside->addWidget(chipHolder);
    inside->addWidget(text(QStringLiteral("deliveryAddress"), QStringLiteral("Default delivery address"), 2));
    // Starts closed, matching the unchecked toggle and its right-pointing chevron.
    m_defaults->hide();
    column->addWidget(m_defaults);
    return section;
}

// Reached from the toggle's own signal and directly from save(), so it sets the button, the
// chevron and the block together.
void LeadEditor::setDefaultsOpen(bool open)
{
    {
        // Without the blocker, a call from save() would make setChecked() emit toggled and enter
        // this method a second time. The inner braces end the blocking right after the change.
        const QSignalBlocker quiet(m_defaultsToggle);
        m_defaultsToggle->setChecked(open);
    }
    m_defaultsToggle->setIcon(markIcon(open ? Mark::ChevronDown : Mark::ChevronRight, tone(Palette::primary)));
    m_defaults->setVisible(open);
}

// The widget tree itself is the list of chips. Any other push button placed directly in the holder
// would be counted as a phone number.
QList<QPushButton*> LeadEditor::phoneChips() const
{
    return m_chipHolder->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void LeadEditor::rebuildChips()
{
    for (QPushButton* chip : phoneChips()) delete chip;
    const QStringList& phones = m_state->additionalPhones;
    for (int index = 0; index < phones.size(); ++index) {
        QPushButton* chip = chipButton(phones.at(index), m_chipHolder);
        chip->setCheckable(false);
        chip->setObjectName(QStringLiteral("lead-editor-phone"));
        chip->setIcon(markIcon(Mark::Close, tone(Palette::muted)));
        // Reversing the direction puts the cross after the number instead of before it.
        chip->setLayoutDirection(Qt::RightToLeft);
        // The visible text is just the number, so the action is spelled out for screen readers.
        chip->setAccessibleName(QStringLiteral("Remove ") + phones.at(index));
        // Each chip remembers its position in the list. With numbers A, B and C, removing B moves
        // C from index 2 to 1 while its old chip would still say 2, so the whole row is built
        // anew.
        connect(chip, &QPushButton::clicked, this, [this, index] { m_state->removeExtraPhone(index); });
        m_chipRow->addWidget(chip);
    }
    m_chipHolder->setVisible(!phones.isEmpty());
}

// Can be called at any time after the body and the save button exist, and repeated calls with the
// same state change nothing further.
void LeadEditor::refresh()
{
    const LeadEditorState& s = *m_state;
    const bool busy = s.busy();
    // The count alone decides, so updates that leave it unchanged, such as busy turning on, keep
    // the present chips.
    if (phoneChips().size() != s.additionalPhones.size()) rebuildChips();
    for (QPushButton* chip : phoneChips()) chip->setEnabled(!busy);
    m_fields.value(QStringLiteral("lostReason"))->setVisible(s.lostReasonShown());
    m_sharing->setVisible(s.sharingOffered());
    m_sharing->setEnabled(!busy);
    // A name may hold "&", which a button would take for a shortcut mark.
    m_sharing->setText(s.sharingText().replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_customFields->setInputsEnabled(!busy);
    if (m_delete) m_delete->setEnabled(!busy);
    // Worked out before the label changes, since it compares with what is on show. A message still
    // displayed gives false when another update arrives, so the form does not jump; the same
    // message after a cleared one gives true, because the label was hidden in between.
    const bool newFailure = s.failure() && (m_failure->isHidden() || m_failure->text() != *s.failure());
    m_failure->setText(s.failure().value_or(QString()));
    m_failure->setVisible(s.failure().has_value());
    // The foot of a long form may be scrolled away from the button that was pressed.
    if (newFailure) {
        // Waits for the event loop so that the layout can make room for the label first. The
        // failure may have been cleared by then, hence the second look, and the timer is dropped
        // if the editor is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (m_failure->isVisible()) bodyArea()->ensureWidgetVisible(m_failure);
        });
    }
    m_save->setText(busy ? QStringLiteral("Saving…") : QStringLiteral("Save opportunity"));
    m_save->setEnabled(!busy);
}

void LeadEditor::addExtraPhone()
{
    // The input is emptied only when the state takes the number; a refused one stays there to be
    // corrected.
    if (m_state->addExtraPhone(m_extraPhone->text())) m_extraPhone->setText(QString());
}

QCoro::Task<void> LeadEditor::save()
{
    // Stops a second save while a save or a deletion is running.
    if (m_state->busy()) co_return;
    const QHash<QString, QString> messages = m_state->validate();
    // Goes over all the fields, not just the failing ones: a key without a message yields an empty
    // string, which replaces the error of an earlier attempt.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) it.value()->setErrorText(messages.value(it.key()));
    if (!messages.isEmpty()) {
        // A message inside the closed defaults would stay unseen.
        if (messages.contains(QStringLiteral("creditDays"))) setDefaultsOpen(true);
        // The messages sit in a hash, whose order is arbitrary, so leadTextKeys() decides which
        // field is shown. If it lists "phone" before "creditDays" and both fail, the form scrolls
        // to the phone.
        QString first;
        for (const QString& key : leadTextKeys())
            if (first.isEmpty() && messages.contains(key)) first = key;
        // Deferred because new error texts, or defaults that have just opened, still have to be
        // laid out. The null test covers a key that has no field in this form.
        QTimer::singleShot(0, this, [this, first] {
            if (InputField* failing = m_fields.value(first)) bodyArea()->ensureWidgetVisible(failing);
        });
        co_return;
    }
    const QPointer<LeadEditor> self(this);
    const bool saved = co_await m_state->save();
    // When the state reports no success the editor stays open with its entries.
    if (self && saved) accept();
}

QCoro::Task<void> LeadEditor::deleteCustomer()
{
    // Outside edit mode there is no stored customer to remove, so the call ends before the
    // question is asked.
    if (m_state->busy() || !m_state->editMode()) co_return;
    const QPointer<LeadEditor> self(this);
    const QString company = textAt(m_state->lead().value_or(Json::object()), "company");
    const bool confirmed = co_await confirmCustomerDelete(this, company);
    // The editor may be gone by the time the question is answered, and the state belongs to it, so
    // this check precedes any further use of m_state.
    if (!self || !confirmed) co_return;
    const bool removed = co_await m_state->remove();
    if (self && removed) accept();
}

QCoro::Task<void> LeadEditor::chooseStaff()
{
    const QPointer<LeadEditor> self(this);
    const auto chosen = co_await chooseProfileValues(this, QStringLiteral("Share private customer with staff"),
                                                     m_state->staff(), m_state->sharedWithUserIds);
    // No value means the choice was abandoned and sharing stays as it was. Busy is tested again
    // after the wait so that the list does not change under a running save.
    if (!self || !chosen || m_state->busy()) co_return;
    m_state->sharedWithUserIds = *chosen;
    // Assigning the list sends no signal, so the sharing label is updated by hand. The choice
    // reaches the service with the next save.
    refresh();
}

bool LeadEditor::writing() const
{
    // Closing mid-save would hide whether the customer was written.
    return m_state->busy();
}

// The constructor switches the outside click off, so refresh() has no need to call
// guardDismissal() when this answer changes.
bool LeadEditor::holdsEntries() const
{
    return m_state->changed();
}

// Gives true after a save and also after a deletion, since both accept the dialog; a caller that
// needs to tell them apart must look at the data again. Closing the editor gives false.
QCoro::Task<bool> openLeadEditor(QWidget* parent, SalesApi& api, std::optional<Json> lead, bool isDraft)
{
    auto* editor = new LeadEditor(api, std::move(lead), isDraft, parent ? parent->window() : nullptr);
    // The dialog deletes itself once closed, so the code after the wait uses the result alone and
    // not the pointer.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
    co_return co_await dialogFinished(editor) == QDialog::Accepted;
}

QCoro::Task<bool> confirmCustomerDelete(QWidget* parent, QString company)
{
    // A blank name, even one of spaces only, reads "Permanently delete this customer and all
    // conversation history?".
    const QString named = company.trimmed().isEmpty() ? QStringLiteral("this customer") : company;
    auto* question = bodyText(QStringLiteral("Permanently delete ") + named + QStringLiteral(" and all conversation history?"));
    question->setWordWrap(true);
    auto* dialog = new DialogFrame(QStringLiteral("Delete customer?"), QString(), question, nullptr, parent);
    dialog->setObjectName(QStringLiteral("lead-delete-confirm"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kConfirmWidth);
    auto* actions = new DialogActions;
    QPushButton* cancel = outlinedButton(QStringLiteral("Cancel"), actions);
    cancel->setObjectName(QStringLiteral("lead-delete-cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPushButton* remove = outlinedButton(QStringLiteral("Delete"), actions);
    remove->setObjectName(QStringLiteral("lead-delete-confirm-button"));
    setButtonDanger(remove);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->add(cancel);
    actions->add(remove);
    dialog->setActions(actions);
    dialog->open();
    // Any ending other than the Delete button's accept, Cancel included, counts as a no.
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}
