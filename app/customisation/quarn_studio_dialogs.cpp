/*
 * Asks the user for customisation changes in dialogs and hands the answers to QuarnStudioState,
 * which sends them. The three forms (custom field, macro, rule) share one path: savingDialog
 * builds the frame, the Save handler validates and fills a draft, and saveAndClose sends it and
 * closes on success. The questions and the pack flow are coroutines that suspend while a dialog, a
 * worker or a request is busy. The page, the state or the frame can be destroyed during such a
 * wait, so QPointers are tested again before they are used.
 */
#include "customisation/quarn_studio_dialogs.h"

#include "api/body_codec.h"
#include "api/file_pickers.h"
#include "kit/kit.h"
#include "kit/kit_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the delete and import questions; the forms, the pack details and the export keep the
// frame's own width.
constexpr int kQuestionWidth = Size::questionWidth;

// Keeps the order of the choices. A Dropdown is given these labels alone, so its answer has to go
// back through valueOf before it is put in a draft.
QStringList labelsOf(const std::vector<Choice>& choices)
{
    QStringList labels;
    for (const auto& choice : choices) labels << choice.label;
    return labels;
}

// The first match wins, so two choices with the same label would both give the first one's value.
// A label that is not in the list comes back unchanged instead of failing.
QString valueOf(const std::vector<Choice>& choices, const QString& label)
{
    for (const auto& choice : choices)
        if (choice.label == label) return choice.value;
    return label;
}

// The reverse of valueOf, used to show a draft's stored value in a Dropdown. An unknown value is
// shown as it is.
QString labelOf(const std::vector<Choice>& choices, const QString& value)
{
    for (const auto& choice : choices)
        if (choice.value == value) return choice.label;
    return value;
}

// Starts hidden so that a form without an error has no empty line. The object name matters:
// saveAndClose finds the label by it, so a form that leaves this line out would show no reason
// when a save fails.
QLabel* failureLine(QWidget* parent)
{
    auto* line = caption(QString(), parent);
    line->setObjectName(QStringLiteral("quarn-dialog-error"));
    line->setWordWrap(true);
    setTextColor(line, tone(Palette::danger));
    line->hide();
    return line;
}

// A dialog whose Save runs one change and closes only when the service took it.
struct SavingDialog
{
    DialogFrame* frame = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
    QLabel* failure = nullptr;
};

// Connects Cancel but leaves Save to the caller, which has to read its own fields first. The
// button names derive from `name`: "quarn-rule-dialog" gives "quarn-rule-dialog-save", and
// saveAndClose looks the button up by that pattern. `parent` must not be null, since its window
// becomes the dialog's parent.
SavingDialog savingDialog(const QString& title, const QString& subtitle, QWidget* body, const QString& saveText,
                          const QString& name, QWidget* parent)
{
    SavingDialog dialog;
    auto* actions = new DialogActions;
    dialog.cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    dialog.cancel->setObjectName(name + QStringLiteral("-cancel"));
    dialog.save = actions->add(filledButton(saveText));
    dialog.save->setObjectName(name + QStringLiteral("-save"));
    dialog.frame = new DialogFrame(title, subtitle, body, actions, parent->window());
    dialog.frame->setObjectName(name);
    // Closing destroys the frame with its fields, so each opening starts from a new form and
    // nothing may use the frame after an await without testing it.
    dialog.frame->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog.cancel, &QPushButton::clicked, dialog.frame, &QDialog::reject);
    return dialog;
}

// Everything is taken by value because the coroutine outlives the click handler that starts it;
// references to the handler's locals would dangle after the first suspension.
QCoro::Task<void> saveAndClose(QPointer<DialogFrame> frame, QPointer<QuarnStudioState> state, QString path, Json body,
                               QString okMessage)
{
    if (!frame || !state) co_return;
    auto* save = frame->findChild<QPushButton*>(frame->objectName() + QStringLiteral("-save"));
    auto* failure = frame->findChild<QLabel*>(QStringLiteral("quarn-dialog-error"));
    // Disabled for as long as the request runs, so a second click cannot post the same change
    // twice.
    if (save) save->setEnabled(false);
    const bool saved = co_await state->mutate(path, QStringLiteral("POST"), std::move(body), okMessage);
    // The user may have cancelled during the request. `save` and `failure` are plain pointers to
    // children of the frame, so this test covers them as well.
    if (!frame) co_return;
    if (saved) {
        frame->accept();
        co_return;
    }
    // After a refusal the form stays open with what was typed, and Save works again for another
    // try.
    if (save) save->setEnabled(true);
    if (failure && state) {
        failure->setText(state->error());
        // An empty error keeps the line hidden, which also removes the message of an earlier
        // attempt.
        failure->setVisible(!state->error().isEmpty());
    }
}

// The callers add to it through layout(), which makes the column the parent of each added widget.
// Margins are zero so that only the frame around it sets the outer distance.
QWidget* column(QWidget* parent = nullptr)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::l);
    return widget;
}

// Returns the holder, not the Fields inside it, so that a group can be added, shown or hidden as
// one widget; openRuleDialog does this with the badge fields.
QWidget* fieldsOf(std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget;
    auto* fields = new Fields(holder);
    for (QWidget* widget : widgets) fields->addWidget(widget);
    return holder;
}

// Starts unticked, so the draft's flag is false unless the user ticks the box.
QCheckBox* toggle(const QString& text, const QString& name)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    return box;
}

}  // namespace

// Returns as soon as the dialog is open. The state comes in by reference but is kept as a
// QPointer, because Save may be clicked long after this call has ended.
void openCustomFieldDialog(QuarnStudioState& state, QWidget* parent)
{
    auto* body = column();
    auto* key = input(QStringLiteral("Field key *"), {.hint = QStringLiteral("e.g. gst_state_code"), .required = true});
    key->setObjectName(QStringLiteral("field-key"));
    auto* label = input(QStringLiteral("Display label *"), {.hint = QStringLiteral("e.g. GST State Code"), .required = true});
    label->setObjectName(QStringLiteral("field-label"));
    // The first target is preselected, so the list must not be empty; the same holds for the field
    // types below.
    auto* target = new Dropdown(QStringLiteral("Attach to"), fieldTargets().front().label, labelsOf(fieldTargets()));
    target->setObjectName(QStringLiteral("field-target"));
    auto* type = new Dropdown(QStringLiteral("Field type"), fieldTypes().front().label, labelsOf(fieldTypes()));
    type->setObjectName(QStringLiteral("field-type"));
    auto* options = input(QStringLiteral("Dropdown options (comma-separated) *"),
                          {.hint = QStringLiteral("Cash, Credit 15d, Credit 30d"), .required = true});
    options->setObjectName(QStringLiteral("field-options"));
    auto* defaultValue = input(QStringLiteral("Default value"), {.hint = QStringLiteral("Optional initial value")});
    defaultValue->setObjectName(QStringLiteral("field-default"));
    auto* order = input(QStringLiteral("Display order"), {.hint = QStringLiteral("100")});
    order->setObjectName(QStringLiteral("field-order"));
    // Real text, not just the hint: an untouched field sends "100" as the order.
    order->setText(QStringLiteral("100"));
    body->layout()->addWidget(fieldsOf({key, label, target, type, options, defaultValue, order}));
    auto* required = toggle(QStringLiteral("Required before saving"), QStringLiteral("field-required"));
    auto* pdf = toggle(QStringLiteral("Include on shared PDFs / quotations"), QStringLiteral("field-pdf"));
    body->layout()->addWidget(required);
    body->layout()->addWidget(pdf);
    auto* failure = failureLine(body);
    body->layout()->addWidget(failure);

    // Reads the type from the dropdown itself, so the same lambda serves the first layout and
    // later choices. "dropdown" shows both options and default value, "boolean" hides both, and
    // other types show the default value alone.
    const auto relayout = [type, options, defaultValue] {
        const QString chosen = valueOf(fieldTypes(), type->value().value_or(QString()));
        options->setVisible(chosen == QLatin1String("dropdown"));
        defaultValue->setVisible(chosen != QLatin1String("boolean"));
    };
    relayout();
    QObject::connect(type, &Dropdown::chosen, type, [relayout](const QString&) { relayout(); });

    auto dialog = savingDialog(QStringLiteral("New Custom Field (UDF+)"),
                               QStringLiteral("Add a structured custom field to Nabru records and forms."), body,
                               QStringLiteral("Save field"), QStringLiteral("quarn-field-dialog"), parent);
    QPointer<QuarnStudioState> owner(&state);
    QPointer<DialogFrame> frame(dialog.frame);
    // The copied pointers belong to widgets inside the frame, and the frame is the connection's
    // context, so the handler goes away together with them. Hidden inputs are read too: options
    // typed before the type was changed still reach customFieldBody, along with the new type.
    QObject::connect(dialog.save, &QPushButton::clicked, dialog.frame, [=] {
        if (!validateFields(body)) return;
        FieldDraft draft;
        draft.key = key->text();
        draft.label = label->text();
        draft.target = valueOf(fieldTargets(), target->value().value_or(QString()));
        draft.type = valueOf(fieldTypes(), type->value().value_or(QString()));
        draft.options = options->text();
        draft.defaultValue = defaultValue->text();
        draft.sortOrder = order->text();
        draft.required = required->isChecked();
        draft.showInPdf = pdf->isChecked();
        // The task is not awaited. A QCoro task starts at once and runs on by itself after the
        // returned object is dropped, so the click handler returns while the request is still
        // under way.
        saveAndClose(frame, owner, QStringLiteral("/quarn/custom-fields"), customFieldBody(draft),
                     QStringLiteral("Custom field saved."));
    });
    dialog.frame->open();
}

// Follows the same steps as openCustomFieldDialog, but no field depends on another, so there is
// nothing to lay out again.
void openMacroDialog(QuarnStudioState& state, QWidget* parent)
{
    auto* body = column();
    auto* key = input(QStringLiteral("Shortcut / key *"), {.hint = QStringLiteral("e.g. F4 or DISPATCH"), .required = true});
    key->setObjectName(QStringLiteral("macro-key"));
    // The scopes are plain strings used both as label and as value, so the answer goes into the
    // draft without valueOf.
    auto* scope = new Dropdown(QStringLiteral("Where shown"), QStringLiteral("Follow-up"), macroScopes());
    scope->setObjectName(QStringLiteral("macro-scope"));
    body->layout()->addWidget(fieldsOf({key, scope}));
    auto* label = input(QStringLiteral("Button label *"), {.hint = QStringLiteral("e.g. Payment reminder"), .required = true});
    label->setObjectName(QStringLiteral("macro-label"));
    // The text goes into the draft as typed; placeholders such as {{company}} are not replaced
    // here.
    auto* text = input(QStringLiteral("Macro message / note template *"),
                       {.hint = QStringLiteral("Dear {{contact}} ({{company}}), gentle reminder..."), .lines = 4,
                        .required = true});
    text->setObjectName(QStringLiteral("macro-template"));
    body->layout()->addWidget(label);
    body->layout()->addWidget(text);
    body->layout()->addWidget(failureLine(body));

    auto dialog = savingDialog(QStringLiteral("New Quick Macro"),
                               QStringLiteral("Variables supported: {{company}}, {{contact}}, {{city}}, {{date}}, {{amount}}."),
                               body, QStringLiteral("Save macro"), QStringLiteral("quarn-macro-dialog"), parent);
    QPointer<QuarnStudioState> owner(&state);
    QPointer<DialogFrame> frame(dialog.frame);
    QObject::connect(dialog.save, &QPushButton::clicked, dialog.frame, [=] {
        if (!validateFields(body)) return;
        MacroDraft draft;
        draft.key = key->text();
        // The fallback matches the preselected scope, so a dropdown without a value gives the same
        // result as an untouched one.
        draft.scope = scope->value().value_or(QStringLiteral("Follow-up"));
        draft.label = label->text();
        draft.text = text->text();
        saveAndClose(frame, owner, QStringLiteral("/quarn/macros"), macroBody(draft), QStringLiteral("Quick macro saved."));
    });
    dialog.frame->open();
}

// The trigger decides which half of the form applies: row_style asks for a target and a badge,
// other triggers for a kind of check and a message. The field and match inputs stay visible for
// both.
void openRuleDialog(QuarnStudioState& state, QWidget* parent)
{
    // Shared because this function returns while the dialog is still open. The dropdown handlers
    // write the trigger and kind into it, relayout and Save read them, and the last lambda to go
    // frees it.
    auto draft = std::make_shared<RuleDraft>();
    auto* body = column();
    auto* key = input(QStringLiteral("Rule key *"), {.hint = QStringLiteral("e.g. vip_highlight"), .required = true});
    key->setObjectName(QStringLiteral("rule-key"));
    auto* name = input(QStringLiteral("Rule name *"), {.hint = QStringLiteral("e.g. Highlight Wholesale Tiers"), .required = true});
    name->setObjectName(QStringLiteral("rule-name"));
    auto* trigger = new Dropdown(QStringLiteral("Trigger"), labelOf(ruleTriggers(), draft->trigger), labelsOf(ruleTriggers()));
    trigger->setObjectName(QStringLiteral("rule-trigger"));
    auto* kind = new Dropdown(QStringLiteral("Rule action"), labelOf(ruleKinds(), draft->kind), labelsOf(ruleKinds()));
    kind->setObjectName(QStringLiteral("rule-kind"));
    body->layout()->addWidget(fieldsOf({key, name, trigger, kind}));

    body->layout()->addWidget(sectionLabel(QStringLiteral("Condition (optional)")));
    auto* target = input(QStringLiteral("Target (customer / article)"), {.hint = QStringLiteral("customer")});
    target->setObjectName(QStringLiteral("rule-target"));
    target->setText(draft->target);
    auto* field = input(QStringLiteral("Check field name"), {.hint = QStringLiteral("e.g. stage or city")});
    field->setObjectName(QStringLiteral("rule-field"));
    auto* match = input(QStringLiteral("Matches value"), {.hint = QStringLiteral("e.g. Negotiation or Surat")});
    match->setObjectName(QStringLiteral("rule-match"));
    body->layout()->addWidget(fieldsOf({target, field, match}));

    body->layout()->addWidget(sectionLabel(QStringLiteral("Action")));
    auto* badge = input(QStringLiteral("Badge label *"), {.hint = QStringLiteral("e.g. VIP"), .required = true});
    badge->setObjectName(QStringLiteral("rule-badge"));
    badge->setText(draft->badgeLabel);
    auto* colour = new Dropdown(QStringLiteral("Badge colour"), draft->badgeColor, badgeColours());
    colour->setObjectName(QStringLiteral("rule-colour"));
    auto* badgeFields = fieldsOf({badge, colour});
    body->layout()->addWidget(badgeFields);
    auto* required = input(QStringLiteral("Required field key *"),
                           {.hint = QStringLiteral("e.g. followUp or customFields.gst_no"), .required = true});
    required->setObjectName(QStringLiteral("rule-required-field"));
    auto* discount = input(QStringLiteral("Max discount (%) *"), {.hint = QStringLiteral("e.g. 15"), .required = true});
    discount->setObjectName(QStringLiteral("rule-discount"));
    // Only a hint for on-screen keyboards. Other text can still be typed or pasted, so the value
    // is left for ruleBody to judge.
    discount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* message = input(QStringLiteral("Message shown if violated"),
                          {.hint = QStringLiteral("Explain what must be corrected before saving")});
    message->setObjectName(QStringLiteral("rule-message"));
    body->layout()->addWidget(required);
    body->layout()->addWidget(discount);
    body->layout()->addWidget(message);
    body->layout()->addWidget(failureLine(body));

    // Works from the draft, not from the dropdowns, so the draft must be updated first. With
    // row_style, target, badge and colour show; with another trigger and kind max_discount, the
    // kind, discount and message show while the required field stays hidden.
    const auto relayout = [=] {
        const bool rowStyle = draft->trigger == QLatin1String("row_style");
        kind->setVisible(!rowStyle);
        // The dropdown is set from the draft again so that both agree, whatever setTrigger left as
        // the kind.
        if (!rowStyle) kind->setValue(labelOf(ruleKinds(), draft->kind));
        target->setVisible(rowStyle);
        badgeFields->setVisible(rowStyle);
        required->setVisible(!rowStyle && draft->kind == QLatin1String("require_field"));
        discount->setVisible(!rowStyle && draft->kind == QLatin1String("max_discount"));
        message->setVisible(!rowStyle);
    };
    relayout();
    QObject::connect(trigger, &Dropdown::chosen, trigger, [=](const QString& chosen) {
        // The dropdown gives a label while relayout compares stored values such as "row_style",
        // hence the conversion before the draft is changed.
        draft->setTrigger(valueOf(ruleTriggers(), chosen));
        relayout();
    });
    QObject::connect(kind, &Dropdown::chosen, kind, [=](const QString& chosen) {
        draft->kind = valueOf(ruleKinds(), chosen);
        relayout();
    });

    auto dialog = savingDialog(QStringLiteral("New Quarn Rule"), QStringLiteral("Automate validations or visual row badges cleanly."),
                               body, QStringLiteral("Save rule"), QStringLiteral("quarn-rule-dialog"), parent);
    QPointer<QuarnStudioState> owner(&state);
    QPointer<DialogFrame> frame(dialog.frame);
    QObject::connect(dialog.save, &QPushButton::clicked, dialog.frame, [=] {
        if (!validateFields(body)) return;
        // A copy, so a refused attempt leaves the shared draft as it was. Trigger and kind come
        // from that draft; the other values are read from the widgets at this moment.
        RuleDraft typed = *draft;
        typed.key = key->text();
        typed.name = name->text();
        typed.target = target->text();
        typed.field = field->text();
        typed.matchValue = match->text();
        typed.requireField = required->text();
        typed.discount = discount->text();
        typed.message = message->text();
        typed.badgeLabel = badge->text();
        typed.badgeColor = colour->value().value_or(badgeColours().front());
        const auto made = ruleBody(typed);
        // ruleBody gives either a body or a refusal. The refusal appears at the discount field, no
        // request is sent and the form stays open.
        if (!made.body) {
            discount->setErrorText(made.refusal);
            return;
        }
        saveAndClose(frame, owner, QStringLiteral("/quarn/rules"), *made.body, QStringLiteral("Quarn rule saved."));
    });
    dialog.frame->open();
}

// Only asks; the caller does the removal when the answer is true. Cancelling or closing the dialog
// gives false, and so does a null parent. The strings are taken by value because the coroutine
// suspends while the question is open.
QCoro::Task<bool> confirmDelete(QWidget* parent, QString kind, QString name)
{
    if (!parent) co_return false;
    auto* text = bodyText(QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(name));
    text->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("quarn-remove-cancel"));
    QPushButton* remove = actions->add(filledButton(QStringLiteral("Remove")));
    remove->setObjectName(QStringLiteral("quarn-remove-confirm"));
    setButtonDanger(remove);
    auto* dialog = new DialogFrame(QStringLiteral("Remove %1?").arg(kind), QString(), text, actions, parent->window());
    dialog->setObjectName(QStringLiteral("quarn-remove-question"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kQuestionWidth);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // open() does not block, so the wait happens here. The dialog deletes itself on closing, which
    // is why only its result is used afterwards.
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

namespace {

// Built like confirmDelete but without a null test: `parent` must be valid, and
// installSignedPackFlow tests its page just before calling.
QCoro::Task<bool> askImport(QWidget* parent, QString filename)
{
    auto* text = bodyText(QStringLiteral("Import customisations from \"%1\" into this workspace?").arg(filename));
    text->setWordWrap(true);
    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("quarn-import-cancel"));
    QPushButton* import = actions->add(filledButton(QStringLiteral("Import")));
    import->setObjectName(QStringLiteral("quarn-import-confirm"));
    auto* dialog = new DialogFrame(QStringLiteral("Import unsealed Quarn JSON?"), QString(), text, actions, parent->window());
    dialog->setObjectName(QStringLiteral("quarn-import-question"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kQuestionWidth);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(import, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}

// Null entries are skipped, which lets a caller write an optional tag inline. The stretch at the
// end keeps the tags together at the start of the row.
QWidget* tagRow(std::initializer_list<QWidget*> tags)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Space::xs);
    for (QWidget* tag : tags)
        if (tag) layout->addWidget(tag);
    layout->addStretch(1);
    return row;
}

// The details of a checked pack; true when the user chose to install it. A pack whose signature
// was not verified is shown with the warning and cannot be installed from here.
QCoro::Task<bool> showPackDetails(QWidget* parent, PackDescription pack)
{
    auto* body = column();
    const QColor amber = tone(Palette::warning);
    const QColor danger = tone(Palette::danger);
    auto* signature = pack.verified ? tag(QStringLiteral("Signature Verified"))
                                    : tag(QStringLiteral("Unverified"), {.color = danger});
    signature->setObjectName(QStringLiteral("pack-signature"));
    // The scope tag is left out when the pack names none. A version of "1.2" is shown as "v1.2".
    body->layout()->addWidget(tagRow({signature, tag(pack.format), tag(QStringLiteral("v") + pack.version),
                                      pack.scope.isEmpty() ? nullptr
                                                           : tag(QStringLiteral("Scope: ") + pack.scope, {.color = amber})}));
    auto* heading = titleText(pack.name, {.size = TextSize::figure});
    heading->setObjectName(QStringLiteral("pack-name"));
    heading->setWordWrap(true);
    body->layout()->addWidget(heading);
    if (!pack.description.isEmpty()) body->layout()->addWidget(wrapped(caption(pack.description)));
    body->layout()->addWidget(caption(QStringLiteral("Pack ID: ") + pack.packId));
    body->layout()->addWidget(caption(QStringLiteral("Publisher: ") + pack.publisher));
    body->layout()->addWidget(wrapped(caption(QStringLiteral("Fingerprint: ") + pack.fingerprint)));
    if (!pack.verified) {
        auto* warning = wrapped(bodyText(QStringLiteral(
            "This pack's signature could not be verified against a trusted publisher key. It cannot be installed.")));
        warning->setObjectName(QStringLiteral("pack-unverified-warning"));
        setTextColor(warning, danger);
        body->layout()->addWidget(warning);
    }

    auto* actions = new DialogActions;
    QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel")));
    cancel->setObjectName(QStringLiteral("pack-cancel"));
    // Stays null for an unverified pack: the button is not created at all, instead of being shown
    // disabled, so such a dialog offers only Cancel.
    QPushButton* install = nullptr;
    if (pack.verified) {
        install = actions->add(filledButton(QStringLiteral("Verify & Install")));
        install->setObjectName(QStringLiteral("pack-install"));
    }
    const QString subtitle = pack.verified ? QStringLiteral("Ed25519 author signature verified by Corvelo trust store.")
                                           : QStringLiteral("The Ed25519 author signature was not verified.");
    const QString title = pack.verified ? QStringLiteral("Verified Signed Quarn Pack") : QStringLiteral("Unverified Quarn Pack");
    auto* dialog = new DialogFrame(title, subtitle, body, actions, parent->window());
    dialog->setObjectName(QStringLiteral("quarn-pack-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (install) QObject::connect(install, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // Tests `verified` again, so the answer stays false for an unverified pack even if the dialog
    // were accepted by some way other than the missing button.
    co_return co_await dialogFinished(dialog) == QDialog::Accepted && pack.verified;
}

}  // namespace

// One picker serves two kinds of file. A name that importsAsJson accepts is parsed, confirmed and
// posted as an unsealed import; anything else is encoded, described by peekPack, shown, and then
// installed. The raw `state` and `parent` are used only before the first suspension, the QPointers
// after it.
QCoro::Task<void> installSignedPackFlow(QuarnStudioState* state, QWidget* parent)
{
    QPointer<QuarnStudioState> self(state);
    QPointer<QWidget> page(parent);
    // Checked before the picker opens, so a user without the right is told at once instead of
    // after choosing a file.
    if (!state->canManage()) {
        emit state->notice(QStringLiteral("Staff access does not include installing Quarn packs."));
        co_return;
    }
    std::optional<PickedFile> picked;
    try {
        picked = co_await pickQuarnPackPlatform();
    } catch (const std::exception& failure) {
        if (self) self->fail(QString::fromUtf8(failure.what()));
        co_return;
    }
    // Choosing nothing is not an error, so the flow ends without a message.
    if (!picked || !self || !page) co_return;
    // The name decides the route below and appears in the import question, so a nameless file goes
    // by "pack" in both.
    const QString filename = picked->filename.isEmpty() ? QStringLiteral("pack") : picked->filename;
    if (picked->bytes.isEmpty()) {
        emit self->notice(QStringLiteral("Selected file is empty."));
        co_return;
    }
    if (importsAsJson(filename)) {
        // A large file is read on a worker: the interface thread never parses it.
        auto read = [bytes = picked->bytes]() -> std::optional<Json> {
            // The parse error is caught on the worker and turned into an empty result; the message
            // is then raised after the await, where the state may be used.
            try {
                return Json::parse(bytes.toStdString());
            } catch (const Json::exception&) {
                return std::nullopt;
            }
        };
        std::optional<Json> parsed = co_await offThread(read);
        if (!self || !page) co_return;
        if (!parsed) {
            self->fail(QStringLiteral("Invalid JSON pack format."));
            co_return;
        }
        Json object = std::move(*parsed);
        // Valid JSON is not enough: a file holding [1, 2] parses but is refused with the same
        // message, before the user is asked anything.
        if (!object.is_object()) {
            self->fail(QStringLiteral("Invalid JSON pack format."));
            co_return;
        }
        const bool accepted = co_await askImport(page, filename);
        if (!accepted || !self || !page) co_return;
        co_await self->mutate(QStringLiteral("/quarn/import"), QStringLiteral("POST"), std::move(object),
                              QStringLiteral("Quarn JSON imported."));
        co_return;
    }
    // Encoded on a worker as well, since a pack can be large and base64 makes 4 characters of
    // every 3 bytes: 3 MB become about 4 MB. The lambda holds its own handle on the bytes.
    auto encode = [bytes = picked->bytes] { return QString::fromLatin1(bytes.toBase64()); };
    const QString upload = co_await offThread(encode);
    if (!self || !page) co_return;
    const auto description = co_await self->peekPack(upload, filename);
    // Without a description there is nothing to show or confirm, so the flow stops before any
    // install request.
    if (!description || !self || !page) co_return;
    const bool install = co_await showPackDetails(page, *description);
    if (!install || !self || !page) co_return;
    Json body = Json::object();
    // The very text that peekPack was given, not a second read of the file, so a file changed on
    // disk meanwhile cannot differ from the one whose details were shown.
    body["dataBase64"] = us(upload);
    co_await self->mutate(QStringLiteral("/quarn/packs/install"), QStringLiteral("POST"), std::move(body),
                          QStringLiteral("Signed Quarn pack installed."));
}

// Fetches the text first and opens the dialog only when there is one. The page may be closed
// during the fetch, so it is held by a QPointer and tested before its window is used.
QCoro::Task<void> exportJsonDialog(QuarnStudioState* state, QWidget* parent)
{
    QPointer<QWidget> page(parent);
    const auto text = co_await state->exportText();
    if (!text || !page) co_return;
    auto* panel = new Panel(nullptr, {.padding = Space::m, .color = tone(Palette::fieldFill)});
    auto* shown = new QLabel(*text);
    shown->setObjectName(QStringLiteral("quarn-export-text"));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = nabruFont(TextSize::small);
    // The families are tried in order, and the style hint asks for another fixed-width font if
    // neither exists, so the indentation of the JSON stays aligned.
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    shown->setFont(mono);
    // Wrapping would break long lines in places that are not in the text.
    shown->setWordWrap(false);
    panel->content()->addWidget(shown);
    auto* actions = new DialogActions;
    QPushButton* close = actions->add(outlinedButton(QStringLiteral("Close")));
    close->setObjectName(QStringLiteral("quarn-export-close"));
    QPushButton* copy = actions->add(filledButton(QStringLiteral("Copy JSON")));
    copy->setObjectName(QStringLiteral("quarn-export-copy"));
    auto* dialog = new DialogFrame(
        QStringLiteral("Export Quarn Customisations"),
        QStringLiteral("Exports unsealed extensions, fields, rules & macros (sealed commercial packs stay protected)."),
        panel, actions, page->window());
    dialog->setObjectName(QStringLiteral("quarn-export-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // A copy for the button: `text` lives in the coroutine, which ends right after open(), while
    // the dialog stays on screen and Copy can be clicked much later.
    const QString all = *text;
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, all] {
        QApplication::clipboard()->setText(all);
        toast(dialog, QStringLiteral("Quarn JSON copied to clipboard."));
    });
    dialog->open();
}
