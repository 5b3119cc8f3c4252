/*
 * Lets the user log a conversation with a lead, or ask for a drafted message, in one dialog over a
 * small state object. The widgets write the note, date and language straight into the state, which
 * sends one request at a time and emits `updated` when a request starts or ends; `refresh` then
 * copies the state back into the buttons, suggestion panel and failure line. A logged conversation
 * or a saved customer edit accepts the dialog, and that result is what the opening coroutine
 * returns. Each coroutine holds a QPointer to its own object, because the dialog may be destroyed
 * while an answer is awaited.
 */
#include "customers/conversation_dialog.h"

#include "customisation/quarn_macro_bar.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "customers/customer_bulk_edit_state.h"
#include "customers/customer_marks.h"
#include "customers/lead_editor.h"
#include "kit/kit_buttons.h"
#include "kit/kit_date.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_panel.h"
#include "kit/kit_section_dialogs.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBodyWidth = 640;
constexpr int kDateLength = 10;

// Blank parts are skipped before joining, so a lead with only the city "Pune" reads "Pune" with no
// stray separator.
QString subtitleOf(const Json& lead)
{
    QStringList parts;
    for (const char* key : {"contact", "city"}) {
        const QString text = trimmedTextAt(lead, key);
        if (!text.isEmpty()) parts << text;
    }
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

// The day is taken as written, without any time zone conversion: "2024-03-05T23:30:00Z" gives
// "2024-03-05". A shorter text comes back whole, and an empty one stays empty.
QString historyDate(const Json& entry)
{
    return textAt(entry, "at").left(kDateLength);
}

ConversationDialogState::ConversationDialogState(SalesApi& api, Json lead, QObject* parent)
    : QObject(parent), m_api(&api), m_lead(std::move(lead))
{
    followUp = optionalTextAt(m_lead, "followUp");
    // An empty stored date counts as no date, so it compares equal to a cleared field and is sent
    // as null rather than as "".
    if (followUp && followUp->isEmpty()) followUp.reset();
    language = textAt(m_lead, "language");
    if (language.isEmpty()) language = customerLanguages().front();
    // The starting values are taken after the fallbacks above, so a lead without a language
    // doesn't count as changed merely because the first language was filled in.
    m_startFollowUp = followUp;
    m_startLanguage = language;
}

bool ConversationDialogState::changed() const
{
    // Values are compared with the start, not tracked by edits: a date changed and then put back
    // is no change, nor is a note of spaces only. A suggestion counts too, since closing would
    // lose it.
    return !note.trimmed().isEmpty() || followUp != m_startFollowUp || language != m_startLanguage
        || m_suggestion.has_value();
}

QCoro::Task<bool> ConversationDialogState::run(bool log)
{
    // One request at a time, whichever kind it is. A refused call leaves the failure text alone
    // and emits nothing.
    if (m_busy || !m_api) co_return false;
    if (log && note.trimmed().isEmpty()) {
        m_failure = QString::fromLatin1(kEmptyNote);
        emit updated();
        co_return false;
    }
    const QPointer<ConversationDialogState> self(this);
    const QPointer<SalesApi> api = m_api;
    // Set and announced before the first suspension, so the buttons are already disabled while the
    // request is under way. The old failure is cleared here as well.
    m_busy = true;
    m_failure.reset();
    emit updated();
    std::optional<QString> failure;
    Json answer;
    try {
        if (log) {
            if (m_requestId.isEmpty()) m_requestId = requestId();
            Json body = Json::object();
            body["note"] = us(note.trimmed());
            // Without a follow-up date the key is still sent, with a null value.
            body["nextFollowUp"] = followUp ? Json(us(*followUp)) : Json();
            body["requestId"] = us(m_requestId);
            co_await api->call(recordPath(QStringLiteral("/leads/"), m_lead, QStringLiteral("/activities")),
                               QStringLiteral("POST"), std::move(body));
        } else {
            Json body = Json::object();
            // A lead that isn't an object or has no id sends null instead of making `at` throw.
            body["leadId"] = m_lead.is_object() && m_lead.contains("id") ? m_lead.at("id") : Json();
            body["language"] = us(language);
            answer = co_await api->call(QStringLiteral("/assistant/draft"), QStringLiteral("POST"), std::move(body));
        }
    } catch (const std::exception& error) {
        // Kept in a local, because this object may be gone by now; members are touched only after
        // the check of `self` below.
        failure = failureText(error);
    }
    // The caller still learns the outcome when the state was destroyed during the request.
    if (!self) co_return !failure;
    m_busy = false;
    m_failure = failure;
    // Only a successful log drops the id. If a log fails, a draft succeeds and the log is tried
    // again, the retry still carries the first id.
    if (!failure && log) m_requestId.clear();
    if (!failure && !log) {
        // A message shown before stays until an answer brings a new one.
        m_suggestion = textAt(answer, "text");
        m_label = textAt(answer, "label");
    }
    emit updated();
    co_return !failure;
}

// The base class is initialised before the members, so the title and subtitle are read from `lead`
// before it is moved into the state.
ConversationDialog::ConversationDialog(SalesApi& api, Json lead, std::vector<Json> history, QWidget* window)
    : GuardedDialog(textAt(lead, "company"), subtitleOf(lead), nullptr, nullptr, window), m_api(api),
      m_state(new ConversationDialogState(api, std::move(lead), this))
{
    setObjectName(QStringLiteral("conversation-dialog"));
    // Adds what the frame takes from the width, so the content itself gets kBodyWidth: if 640 left
    // 592 for content, the dialog would ask for 640 + 48 = 688.
    setPreferredWidth(kBodyWidth + (kBodyWidth - bodyContentWidth(kBodyWidth)));
    bodyArea()->widget()->layout()->addWidget(buildBody(history));

    auto* actions = new DialogActions;
    m_log = filledButton(QStringLiteral("Log conversation"), actions);
    m_log->setObjectName(QStringLiteral("conversation-log"));
    m_log->setIcon(tickMark(tone(Palette::onDark)));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_log, &QPushButton::clicked, this, [this] { run(true); });
    actions->add(m_log);
    setActions(actions);

    connect(m_state, &ConversationDialogState::updated, this, [this] { refresh(); });
    // Needs the body's widgets and the log button, all of which it dereferences, so it comes after
    // both are made.
    refresh();
}

// Runs once, after `m_state` exists, and takes the fields' starting values from it. The tags and
// heading are not rebuilt later.
QWidget* ConversationDialog::buildBody(const std::vector<Json>& history)
{
    const Json& lead = m_state->lead();
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("conversation-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Space::ml);

    m_tags = new QWidget(body);
    m_tags->setObjectName(QStringLiteral("conversation-tags"));
    auto* tags = new WrapRow(Space::s, Space::s, m_tags);
    const QString stage = textAt(lead, "stage");
    if (!stage.isEmpty()) tags->addWidget(stageTag(stage, m_tags));
    tags->addWidget(tag(money(valueAt(lead, "valuePaise")), {}, m_tags));
    const QString phone = textAt(lead, "phone");
    if (!phone.isEmpty()) tags->addWidget(tag(QStringLiteral("Primary: ") + phone, {}, m_tags));
    const QString secondary = textAt(lead, "secondaryPhone");
    if (!secondary.isEmpty()) tags->addWidget(tag(QStringLiteral("Secondary: ") + secondary, {}, m_tags));
    const QString type = textAt(lead, "businessType");
    if (!type.isEmpty() && type != QLatin1String("unspecified")) tags->addWidget(tag(type, {}, m_tags));
    column->addWidget(m_tags);

    // Without this right `m_edit` stays null, so users of `editButton` must check it.
    if (m_api.can(QStringLiteral("crm.edit"), true)) {
        m_edit = textButton(QStringLiteral("Edit customer details"), body);
        m_edit->setObjectName(QStringLiteral("conversation-edit"));
        m_edit->setIcon(penMark(tone(Palette::primary)));
        connect(m_edit, &QPushButton::clicked, this, [this] { editCustomer(); });
        column->addWidget(m_edit, 0, Qt::AlignLeft);
    }

    const QString interest = trimmedTextAt(lead, "interest");
    m_interest = titleText(interest.isEmpty() ? QStringLiteral("Product requirements") : interest,
                           {.size = TextSize::subheading}, body);
    m_interest->setObjectName(QStringLiteral("conversation-interest"));
    m_interest->setWordWrap(true);
    column->addWidget(m_interest);
    const QString notes = textAt(lead, "notes");
    if (!notes.isEmpty()) column->addWidget(caption(notes, body));

    column->addWidget(divider(body));
    column->addWidget(titleText(QStringLiteral("Keep the conversation moving"), {.size = TextSize::figure}, body));

    // Quick macros above the note: a chosen one becomes the note, or a line of its own after it.
    auto* macros = new QuarnMacroBar(&m_api, QStringLiteral("Follow-up"),
                                     [this](const QString& text) {
                                         // `m_note` is looked up when a macro is chosen, as the
                                         // field is created only after the bar.
                                         const QString note = m_note->text();
                                         m_note->setText(note.isEmpty() ? text : note + QLatin1Char('\n') + text);
                                     },
                                     body);
    column->addWidget(macros);

    m_note = input(QStringLiteral("What did you discuss?"),
                   InputOptions{.hint = QStringLiteral("Record requests, decisions and the next step."), .lines = 3},
                   body);
    m_note->setObjectName(QStringLiteral("conversation-note"));
    // Each keystroke also refreshes, because the first typed character changes whether the dialog
    // may be dismissed.
    connect(m_note, &InputField::textChanged, this, [this](const QString& typed) {
        m_state->note = typed;
        refresh();
    });
    column->addWidget(m_note);

    m_followUp = new DateField(QStringLiteral("Next follow-up"), m_state->followUp,
                               [this](const std::optional<QString>& date) {
                                   m_state->followUp = date;
                                   refresh();
                               });
    m_followUp->setObjectName(QStringLiteral("conversation-follow-up"));
    column->addWidget(m_followUp);

    auto* draftRow = new QHBoxLayout();
    draftRow->setSpacing(Space::sm);
    m_language = dropdown(QStringLiteral("Message language"), m_state->language, customerLanguages(),
                          [this](const QString& chosen) {
                              m_state->language = chosen;
                              refresh();
                          },
                          body);
    draftRow->addWidget(m_language, 1);
    m_draft = outlinedButton(QStringLiteral("Prepare draft"), body);
    m_draft->setObjectName(QStringLiteral("conversation-draft"));
    m_draft->setIcon(shellIcon(QStringLiteral("sparkles"), tone(Palette::primary)));
    connect(m_draft, &QPushButton::clicked, this, [this] { run(false); });
    draftRow->addWidget(m_draft, 0, Qt::AlignBottom);
    column->addLayout(draftRow);

    // Built whole but empty; `refresh` fills it and shows its panel once there is a suggestion.
    auto* suggestion = new QWidget();
    auto* suggestionColumn = new QVBoxLayout(suggestion);
    suggestionColumn->setContentsMargins(0, 0, 0, 0);
    suggestionColumn->setSpacing(Space::s);
    m_suggestionLabel = caption(QString(), suggestion);
    m_suggestionLabel->setObjectName(QStringLiteral("conversation-suggestion-label"));
    suggestionColumn->addWidget(m_suggestionLabel);
    m_suggestionText = bodyText(QString(), suggestion);
    m_suggestionText->setObjectName(QStringLiteral("conversation-suggestion"));
    m_suggestionText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    suggestionColumn->addWidget(m_suggestionText);
    m_copy = textButton(QStringLiteral("Copy draft"), suggestion);
    m_copy->setObjectName(QStringLiteral("conversation-copy"));
    m_copy->setIcon(copyMark(tone(Palette::primary)));
    connect(m_copy, &QPushButton::clicked, this, &ConversationDialog::copyDraft);
    suggestionColumn->addWidget(m_copy, 0, Qt::AlignLeft);
    m_suggestionPanel = new Panel(suggestion, PanelOptions{.padding = Space::l, .color = tone(Palette::paleGreen)}, body);
    m_suggestionPanel->setObjectName(QStringLiteral("conversation-suggestion-panel"));
    column->addWidget(m_suggestionPanel);

    m_failure = bodyText(QString(), body);
    m_failure->setObjectName(QStringLiteral("conversation-failure"));
    m_failure->setWordWrap(true);
    styleLabel(m_failure, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    column->addWidget(m_failure);

    if (!history.empty()) {
        column->addWidget(titleText(QStringLiteral("Conversation history"), {.size = TextSize::figure}, body));
        for (const Json& entry : history) {
            auto* content = new QWidget();
            auto* entryColumn = new QVBoxLayout(content);
            entryColumn->setContentsMargins(0, 0, 0, 0);
            entryColumn->setSpacing(Space::xxs);
            QLabel* line = caption(textAt(entry, "author") + QStringLiteral(" · ") + historyDate(entry), content);
            line->setObjectName(QStringLiteral("conversation-history-line"));
            entryColumn->addWidget(line);
            entryColumn->addWidget(bodyText(textAt(entry, "note"), content));
            m_historyLines << line;
            column->addWidget(new Panel(content, PanelOptions{.padding = Space::l}, body));
        }
    }
    column->addStretch(1);
    return body;
}

void ConversationDialog::refresh()
{
    const ConversationDialogState& s = *m_state;
    const bool busy = s.busy();
    m_log->setText(busy ? QStringLiteral("Working…") : QStringLiteral("Log conversation"));
    m_log->setEnabled(!busy && m_api.can(QStringLiteral("crm.followup"), true));
    m_draft->setEnabled(!busy && m_api.can(QStringLiteral("ai.use"), true));
    // Tests for presence, not for text: an answer with an empty draft still opens the panel.
    m_suggestionPanel->setVisible(s.suggestion().has_value());
    m_suggestionText->setText(s.suggestion().value_or(QString()));
    m_suggestionLabel->setText(s.suggestionLabel());
    m_suggestionLabel->setVisible(!s.suggestionLabel().isEmpty());
    // Compared before the label is updated below. Pressing log twice with an empty note scrolls
    // once, as the same text is still shown; a request that fails twice scrolls twice, because
    // starting it hid the label in between. `isHidden` is used since it doesn't depend on the
    // parents being shown.
    const bool newFailure = s.failure() && (m_failure->isHidden() || m_failure->text() != *s.failure());
    m_failure->setText(s.failure().value_or(QString()));
    m_failure->setVisible(s.failure().has_value());
    // The foot of a long form may be scrolled away from the button that was pressed.
    if (newFailure) {
        // Deferred to the event loop so the layout can make room for the label first. The failure
        // may be cleared by then, hence the second check; with `this` as context the call is
        // dropped if the dialog is destroyed.
        QTimer::singleShot(0, this, [this] {
            if (m_failure->isVisible()) bodyArea()->ensureWidgetVisible(m_failure);
        });
    }
    // An outside click would lose a typed note or the answer of a request under way.
    guardDismissal();
}

QCoro::Task<void> ConversationDialog::run(bool log)
{
    const QPointer<ConversationDialog> self(this);
    const bool logged = co_await m_state->run(log);
    // A prepared draft leaves the dialog open, so the message can be read and copied.
    if (self && logged && log) accept();
}

QCoro::Task<void> ConversationDialog::editCustomer()
{
    // Keeps a second click from opening another editor while the first is awaited.
    if (m_editorOpen) co_return;
    m_editorOpen = true;
    const QPointer<ConversationDialog> self(this);
    const bool saved = co_await openLeadEditor(this, m_api, m_state->lead(), false);
    if (!self) co_return;
    m_editorOpen = false;
    // A conversation being logged meanwhile decides the result itself.
    if (saved && !m_state->busy()) accept();
}

void ConversationDialog::copyDraft()
{
    if (!m_state->suggestion()) return;
    QGuiApplication::clipboard()->setText(*m_state->suggestion());
    toast(this, QStringLiteral("Draft copied."));
}

bool ConversationDialog::writing() const
{
    // Closing mid-request would hide whether the conversation was logged.
    return m_state->busy();
}

// True also for an unsent draft or a changed date or language, not just a typed note.
bool ConversationDialog::holdsEntries() const
{
    return m_state->changed();
}

QCoro::Task<bool> openConversationDialog(QWidget* parent, SalesApi& api, Json lead, std::vector<Json> history)
{
    auto* dialog = new ConversationDialog(api, std::move(lead), std::move(history), parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The dialog deletes itself on closing, so only the awaited result is used from here on.
    co_return co_await dialogFinished(dialog) == QDialog::Accepted;
}
