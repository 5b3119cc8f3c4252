/*
 * Builds the settings form for the sales agent policy with the decision preview below it, and
 * keeps both in step with an AgentPolicySectionState. Control runs in a circle: a click or an edit
 * calls the state, the state changes itself and emits changed, and follow() rewrites the widgets
 * from what the state then holds. The constructor makes the state first, then the widgets, and
 * calls follow() last, because follow() touches widgets from both halves of the page. The policy
 * is requested on the first show, not on construction.
 */
#include "assistant/agent_policy/agent_policy_section.h"

#include "kit/kit_buttons.h"
#include "kit/kit_fields.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_page.h"
#include "kit/kit_panel.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr qreal kTitleSize = TextSize::dialogTitle;
constexpr qreal kPreviewTitleSize = TextSize::heading;

const QString kAbout = QStringLiteral("Set the rules for this workspace’s future AI sales agent. These preferences do not "
                                      "change existing template drafts or human quotation permissions.");
const QString kViewOnly = QStringLiteral("View only. Your workspace owner can change these settings.");
const QString kGoverns = QStringLiteral("These rules also govern Customer sales agent. Language is interpreted from the "
                                        "conversation. The decision preview below is a simulation and sends nothing.");
const QString kPreviewAbout = QStringLiteral("Simulation only · no WhatsApp connection, messages or orders. The server "
                                             "evaluates each example using the saved policy.");
const QString kEditedNote = QStringLiteral("Save or discard your edits before running the preview.");
const QString kNoExplanation = QStringLiteral("The service gave no explanation for this decision.");

QStringList labelsOf(const std::vector<AgentChoice>& choices)
{
    QStringList labels;
    for (const auto& choice : choices) labels << QString::fromUtf8(choice.label);
    return labels;
}

// Keeps the order of examples(), because a label's position in this list is the index the state
// stores as the chosen example. Sorting or filtering here would send another scenario than the one
// shown.
QStringList exampleLabels()
{
    QStringList labels;
    for (const auto& example : AgentPolicySectionState::examples()) labels << QString::fromUtf8(example.label);
    return labels;
}

// A field that takes a decimal number: the keyboard for numbers where there is one. Its text
// fades with it when it is disabled, as a drop-down's does.
void decimalField(InputField* field)
{
    QLineEdit* line = field->lineEdit();
    line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, tone(Palette::disabledText));
    line->setPalette(palette);
}

QHBoxLayout* buttonRow(QWidget* holder)
{
    QHBoxLayout* row = line(holder, Space::m);
    return row;
}

} // namespace

// m_state is created in the initialiser list because previewBlock() reads requestedText() from it.
// It is a child of this widget, so Qt deletes it along with the section; a request still in flight
// then finds its pointer to the state null and stops.
AgentPolicySection::AgentPolicySection(SalesApi& api, bool editable, AgentPolicySectionState::SavedOperation saved,
                                       QWidget* parent)
    : QWidget(parent), m_state(new AgentPolicySectionState(api, editable, std::move(saved), this))
{
    setObjectName(QStringLiteral("agent-policy-section"));
    auto* body = new QWidget(this);
    column(this)->addWidget(new Panel(body, {}, this));
    QVBoxLayout* rows = column(body);

    rows->addWidget(titleText(QStringLiteral("Sales agent configuration"), {kTitleSize}, body));
    rows->addWidget(gap(Space::xs, body));
    rows->addWidget(wrapped(caption(kAbout, body)));
    rows->addWidget(gap(Space::l, body));

    // Two progress indicators share the state's one busy flag: this one shows while no policy has
    // been adopted, and m_busy below the form shows for requests after that. They are not visible
    // together, as one needs adopted() and the other its opposite.
    m_loading = new NabruProgress({}, body);
    m_loading->setObjectName(QStringLiteral("agent-loading"));
    rows->addWidget(m_loading);

    m_form = new QWidget(body);
    QVBoxLayout* form = column(m_form);
    form->addWidget(policyForm(m_form));
    form->addWidget(gap(Space::xxl, m_form));
    form->addWidget(divider(m_form));
    form->addWidget(gap(Space::xxl, m_form));
    form->addWidget(previewBlock(m_form));
    rows->addWidget(m_form);

    m_busy = new NabruProgress({}, body);
    m_busy->setObjectName(QStringLiteral("agent-busy"));
    rows->addWidget(m_busy);

    m_error = wrapped(plainText(bodyText(QString(), body)));
    m_error->setObjectName(QStringLiteral("agent-error"));
    m_error->setContentsMargins(0, Space::l, 0, 0);
    setTextColor(m_error, tone(Palette::danger));
    rows->addWidget(m_error);
    m_retry = outlinedButton(QStringLiteral("Retry agent settings"), body);
    m_retry->setObjectName(QStringLiteral("agent-retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state->load(); });
    // The button has a holder of its own so that hiding the holder also removes the margin above
    // it. follow() hides m_retry->parentWidget(), so a button moved to another parent would take
    // that parent's other contents out of sight with it.
    auto* retryHolder = new QWidget(body);
    QHBoxLayout* retryRow = buttonRow(retryHolder);
    retryRow->setContentsMargins(0, Space::m, 0, 0);
    m_retry->setParent(retryHolder);
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    rows->addWidget(retryHolder);

    connect(m_state, &AgentPolicySectionState::changed, this, &AgentPolicySection::follow);
    connect(m_state, &AgentPolicySectionState::notice, this, [this](const QString& text) { toast(this, text); });
    // Needed once by hand: the state has emitted nothing yet, and without this pass the empty
    // form, the error line and the Retry button would all be visible before the first load.
    follow();
}

QWidget* AgentPolicySection::policyForm(QWidget* parent)
{
    auto* block = new QWidget(parent);
    QVBoxLayout* rows = column(block);
    m_viewOnly = wrapped(caption(kViewOnly, block));
    m_viewOnly->setObjectName(QStringLiteral("agent-view-only"));
    rows->addWidget(m_viewOnly);
    rows->addWidget(gap(Space::m, block));

    auto* fieldsHolder = new QWidget(block);
    auto* fields = new Fields(fieldsHolder);
    // The key looks up the options and, in the callback, names the policy field to set, so it must
    // be one that choicesOf() knows; any other gives an empty list. The callback copies it as a
    // std::string because it is called long after this helper has returned.
    const auto choiceField = [this, fieldsHolder, fields](const char* key, const QString& label) {
        const std::string name = key;
        auto* field = dropdown(label, std::nullopt, labelsOf(AgentPolicySectionState::choicesOf(name)),
                               [this, name](const QString& text) { m_state->choose(name, text); }, fieldsHolder);
        fields->addWidget(field);
        return field;
    };
    m_personality = choiceField("personality", QStringLiteral("Personality"));
    m_language = choiceField("language", QStringLiteral("Language"));

    auto* discountBlock = new QWidget(fieldsHolder);
    QVBoxLayout* discountRows = column(discountBlock, Space::xxs);
    m_discount = input(QStringLiteral("Maximum AI discount (%)"), {}, discountBlock);
    m_discount->setObjectName(QStringLiteral("agent-discount"));
    decimalField(m_discount);
    // textEdited fires for typing, not for setText(), so what follow() writes into the field does
    // not come back as an edit. With textChanged, a discard that puts back the old figure would at
    // once mark the policy edited again.
    connect(m_discount->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { m_state->setDiscountText(text); });
    discountRows->addWidget(m_discount);
    discountRows->addWidget(caption(QStringLiteral("0 means no AI discounts"), discountBlock));
    fields->addWidget(discountBlock);
    m_autonomy = choiceField("autonomy", QStringLiteral("Autonomy"));
    rows->addWidget(fieldsHolder);
    rows->addWidget(gap(Space::lg, block));

    auto* switches = new QWidget(block);
    QVBoxLayout* switchRows = column(switches, Space::ml);
    m_greetings = addSwitch(switchRows, "automaticGreetings", "agent-greetings", QStringLiteral("Automatic greetings"),
                            QStringLiteral("Enabled as a preference; messaging is not connected."), switches);
    m_gst = addSwitch(switchRows, "includeGstInAiPrices", "agent-gst", QStringLiteral("Allow AI to include GST in estimates"),
                      QStringLiteral("Off by default. Enabling this gives owner consent to use a confirmed catalogue tax "
                                     "rate. Human quotations are separate."),
                      switches);
    m_takeover = addSwitch(switchRows, "humanTakeover", "agent-takeover", QStringLiteral("Human takeover · pause AI messaging"),
                           QStringLiteral("Workspace-wide pause. Overrides automatic replies and greetings."), switches);
    rows->addWidget(switches);
    rows->addWidget(gap(Space::lg, block));

    // The form cannot change these three rules. readable() accepts a policy only when its orders,
    // sensitiveFinancialActions and unknownInformation fields hold the matching values, which
    // keeps the lines true for an adopted policy. The text and those checks have to change
    // together.
    for (const char* fixedLine : {"Orders: human approval required", "Sensitive financial actions: human approval required",
                                  "Unknown information: ask for clarification or escalate"}) {
        auto* text = wrapped(bodyText(QString::fromUtf8(fixedLine), block));
        text->setObjectName(QStringLiteral("agent-fixed"));
        rows->addWidget(text);
        rows->addWidget(gap(Space::xxs, block));
    }
    rows->addWidget(gap(Space::m, block));
    rows->addWidget(wrapped(caption(kGoverns, block)));

    m_buttons = new QWidget(block);
    QHBoxLayout* buttons = buttonRow(m_buttons);
    buttons->setContentsMargins(0, Space::lg, 0, 0);
    m_save = filledButton(QStringLiteral("Save agent policy"), m_buttons);
    m_save->setObjectName(QStringLiteral("agent-save"));
    connect(m_save, &QPushButton::clicked, this, [this] { m_state->save(); });
    m_discard = outlinedButton(QStringLiteral("Discard edits"), m_buttons);
    m_discard->setObjectName(QStringLiteral("agent-discard"));
    connect(m_discard, &QPushButton::clicked, this, [this] { m_state->discard(); });
    buttons->addWidget(m_save);
    buttons->addWidget(m_discard);
    buttons->addStretch(1);
    rows->addWidget(m_buttons);
    return block;
}

QCheckBox* AgentPolicySection::addSwitch(QLayout* column, const char* key, const char* name, const QString& title,
                                         const QString& subtitle, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    // The leading :: is needed, as the parameter named column hides the layout function of that
    // name.
    QVBoxLayout* rows = ::column(holder, Space::xxs);
    auto* box = new QCheckBox(title, holder);
    box->setObjectName(QString::fromLatin1(name));
    const std::string stateKey = key;
    // Qt toggles the box before it emits clicked, so the handler first puts back the state's value
    // and then asks for the change. If change() accepts, follow() sets the box to the new value;
    // if it refuses, nothing is emitted and the box already stands right. setChecked() does not
    // emit clicked, so there is no loop.
    connect(box, &QCheckBox::clicked, this, [this, box, stateKey](bool on) {
        // The state decides: a click it refuses leaves the box as the policy holds it.
        box->setChecked(m_state->switchedOn(stateKey));
        m_state->change(stateKey, on);
    });
    rows->addWidget(box);
    auto* note = wrapped(caption(subtitle, holder));
    // The subtitle stands under the switch's title, not under its box.
    const int indent = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                       box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    note->setContentsMargins(indent, 0, 0, 0);
    rows->addWidget(note);
    column->addWidget(holder);
    return box;
}

QWidget* AgentPolicySection::previewBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    QVBoxLayout* rows = column(block);
    rows->addWidget(titleText(QStringLiteral("Decision preview"), {kPreviewTitleSize}, block));
    rows->addWidget(gap(Space::xs, block));
    rows->addWidget(wrapped(caption(kPreviewAbout, block)));
    rows->addWidget(gap(Space::l, block));

    auto* fieldsHolder = new QWidget(block);
    auto* fields = new Fields(fieldsHolder);
    const QStringList labels = exampleLabels();
    // indexOf() turns the chosen label back into its index, so the labels must differ: of two
    // equal ones the first would win. An unknown label gives -1, which chooseExample() ignores.
    // front() needs at least one example.
    m_example = dropdown(QStringLiteral("Example"), labels.front(), labels,
                         [this, labels](const QString& text) { m_state->chooseExample(int(labels.indexOf(text))); },
                         fieldsHolder);
    m_example->setObjectName(QStringLiteral("agent-example"));
    fields->addWidget(m_example);
    m_requested = input(QStringLiteral("Requested discount (%)"), {}, fieldsHolder);
    m_requested->setObjectName(QStringLiteral("agent-requested-discount"));
    m_requested->setText(m_state->requestedText());
    decimalField(m_requested);
    connect(m_requested->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->setRequestedText(text); });
    fields->addWidget(m_requested);
    rows->addWidget(fieldsHolder);

    m_editedNote = wrapped(caption(kEditedNote, block));
    m_editedNote->setObjectName(QStringLiteral("agent-edited-note"));
    m_editedNote->setContentsMargins(0, Space::m, 0, 0);
    rows->addWidget(m_editedNote);

    auto* previewHolder = new QWidget(block);
    QHBoxLayout* previewRow = buttonRow(previewHolder);
    previewRow->setContentsMargins(0, Space::l, 0, 0);
    m_preview = filledButton(QStringLiteral("Evaluate example"), previewHolder);
    m_preview->setObjectName(QStringLiteral("agent-preview"));
    connect(m_preview, &QPushButton::clicked, this, [this] { m_state->preview(); });
    previewRow->addWidget(m_preview);
    previewRow->addStretch(1);
    rows->addWidget(previewHolder);

    // Outcome and explanation share a holder so that follow() can hide both at once and give one
    // accessible name that carries the two texts.
    m_decision = new QWidget(block);
    m_decision->setObjectName(QStringLiteral("agent-decision"));
    QVBoxLayout* decisionRows = column(m_decision, Space::xxs);
    decisionRows->setContentsMargins(0, Space::l, 0, 0);
    m_outcome = plainText(bodyText(QString(), m_decision));
    m_outcome->setObjectName(QStringLiteral("agent-decision-outcome"));
    m_outcome->setFont(nabruFont(kBodySize, Weight::bold));
    decisionRows->addWidget(m_outcome);
    m_explanation = wrapped(plainText(bodyText(QString(), m_decision)));
    m_explanation->setObjectName(QStringLiteral("agent-decision-explanation"));
    decisionRows->addWidget(m_explanation);
    rows->addWidget(m_decision);
    return block;
}

// Qt calls this each time the widget appears, and the flag lets only the first call load. After a
// failed load, showing the section again does not try again; the Retry button does.
void AgentPolicySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadedOnShow) return;
    m_loadedOnShow = true;
    m_state->load();
}

// Reads everything afresh, so the state need not say what changed. One action can run it several
// times, as a successful save emits changed on starting, on adopting the answer and on ending;
// each step here must therefore be harmless when repeated.
void AgentPolicySection::follow()
{
    const auto& s = *m_state;
    const bool adopted = s.adopted();
    m_loading->setVisible(!adopted && s.busy());
    m_form->setVisible(adopted);
    m_viewOnly->setVisible(!s.editable());

    // m_shownGeneration starts at -1 and the state at 0, so the first pass names the fields too,
    // as in agent-personality-0. The first adoption makes that agent-personality-1, and a discard
    // counts as an adoption as well.
    if (s.generation() != m_shownGeneration) {
        // A new adoption: the choice fields take the adopted values under new names.
        m_shownGeneration = s.generation();
        const QString generation = QString::number(s.generation());
        m_personality->setObjectName(QStringLiteral("agent-personality-") + generation);
        m_language->setObjectName(QStringLiteral("agent-language-") + generation);
        m_autonomy->setObjectName(QStringLiteral("agent-autonomy-") + generation);
    }
    m_personality->setValue(s.choiceLabel("personality"));
    m_language->setValue(s.choiceLabel("language"));
    m_autonomy->setValue(s.choiceLabel("autonomy"));
    // Typing leads back here through setDiscountText() and changed. setText() moves the cursor to
    // the end, so it is called only when the texts differ; otherwise someone typing in the middle
    // of the number would lose their place after each key.
    if (m_discount->text() != s.discountText()) m_discount->setText(s.discountText());
    m_greetings->setChecked(s.switchedOn("automaticGreetings"));
    m_gst->setChecked(s.switchedOn("includeGstInAiPrices"));
    m_takeover->setChecked(s.switchedOn("humanTakeover"));
    // False for viewers, before adoption and while a request runs, so the fields cannot drift from
    // the body being saved.
    const bool canEdit = s.canEdit();
    for (QWidget* field : std::initializer_list<QWidget*>{m_personality, m_language, m_autonomy, m_discount, m_greetings,
                                                          m_gst, m_takeover})
        field->setEnabled(canEdit);
    m_buttons->setVisible(s.editable());
    m_save->setEnabled(s.canSave());
    m_discard->setEnabled(s.canSave());

    m_example->setValue(m_example->options().value(s.example()));
    m_example->setEnabled(!s.busy());
    m_requested->setVisible(s.discountExample());
    m_requested->setEnabled(!s.busy());
    if (m_requested->text() != s.requestedText()) m_requested->setText(s.requestedText());
    m_editedNote->setVisible(s.edited());
    m_preview->setEnabled(s.canPreview());

    const auto& decision = s.decision();
    m_decision->setVisible(decision.has_value());
    QString announced;
    if (decision) {
        const std::string explanation = stringAt(*decision, "explanation");
        m_outcome->setText(AgentPolicySectionState::outcomeText(*decision));
        m_explanation->setText(explanation.empty() ? kNoExplanation : QString::fromStdString(explanation));
        announced = m_outcome->text() + QStringLiteral(". ") + m_explanation->text();
    }
    m_decision->setAccessibleName(announced);
    // Announces a decision once, though follow() may run again while it stands. m_shownDecision
    // becomes empty when the decision is cleared, and preview() clears it before asking, so an
    // equal answer to a second evaluation is announced again. The accessible name is set before
    // the alert, which points at the widget carrying it.
    if (!announced.isEmpty() && announced != m_shownDecision) {
        QAccessibleEvent alert(m_decision, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    m_shownDecision = announced;

    m_busy->setVisible(adopted && s.busy());
    m_error->setVisible(s.error().has_value());
    m_error->setText(s.error().value_or(QString()));
    // Retry is offered only while there is no policy to show. After adoption a failed save or
    // preview shows its error alone, since loading again would replace the working copy and lose
    // the edits.
    m_retry->parentWidget()->setVisible(s.error().has_value() && !adopted);
    m_retry->setEnabled(!s.busy());
}
