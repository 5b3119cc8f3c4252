/*
 * Asks for one text in a dialog and completes with it, trimmed, if the caller's validator accepts
 * it. Each edit runs acceptable() again to switch the confirm button, and both a click and Enter
 * go through confirm(). showSafeTextPromptDialog() opens the dialog, waits for its end, tests the
 * text once more and then disposes of the dialog.
 */
#include "orders/safe_text_prompt.h"

#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPromptWidth = 460;
constexpr int kMessageGap = 10;

QWidget* promptActions(QPushButton* cancel, QPushButton* confirm)
{
    auto* actions = new DialogActions;
    actions->add(cancel);
    actions->add(confirm);
    // Enter in a one-line field goes through confirm() only; the buttons never take it.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    return actions;
}

} // namespace

// The base is built before m_prompt, so prompt.title is read before prompt is moved from.
SafeTextPromptDialog::SafeTextPromptDialog(SafeTextPrompt prompt, QWidget* window)
    : DialogFrame(prompt.title, QString(), new QWidget, nullptr, window), m_prompt(std::move(prompt))
{
    setObjectName(QStringLiteral("safe-text-prompt"));
    setPreferredWidth(kPromptWidth);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_prompt.message && !m_prompt.message->isEmpty()) {
        auto* message = bodyText(*m_prompt.message, body());
        message->setWordWrap(true);
        message->setObjectName(QStringLiteral("safe-text-prompt-message"));
        layout->addWidget(message);
        layout->addWidget(gap(kMessageGap, body()));
    }
    InputOptions options;
    options.hint = m_prompt.hint.value_or(QString());
    // Zero or a negative line count is treated as one line.
    options.lines = std::max(m_prompt.maxLines, 1);
    m_field = input(m_prompt.fieldLabel, options, body());
    layout->addWidget(m_field);

    m_cancel = textButton(QStringLiteral("Cancel"));
    m_confirm = filledButton(m_prompt.confirmLabel);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &SafeTextPromptDialog::confirm);
    connect(m_field, &InputField::textChanged, this, [this] { m_confirm->setEnabled(acceptable()); });
    // Without a one-line editor Enter is not connected, and only the button confirms.
    if (QLineEdit* line = m_field->lineEdit())
        connect(line, &QLineEdit::returnPressed, this, &SafeTextPromptDialog::confirm);
    // No textChanged has arrived yet, so the button's first state is set by hand.
    m_confirm->setEnabled(acceptable());
    setActions(promptActions(m_cancel, m_confirm));
}

QString SafeTextPromptDialog::text() const
{
    return m_field->text().trimmed();
}

bool SafeTextPromptDialog::acceptable() const
{
    // A prompt without a validator accepts nothing, which keeps the confirm button off.
    return m_prompt.validator && m_prompt.validator(text());
}

void SafeTextPromptDialog::confirm()
{
    // The visibility test stops a second Enter or click from accepting a dialog that has already
    // closed.
    if (acceptable() && isVisible()) accept();
}

void SafeTextPromptDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    m_field->editor()->setFocus(Qt::PopupFocusReason);
}

QCoro::Task<std::optional<QString>> showSafeTextPromptDialog(QWidget* context, SafeTextPrompt prompt)
{
    if (!context) co_return std::nullopt;
    // The parent window may delete the dialog during the wait; the pointer then turns null and the
    // result is none.
    const QPointer<SafeTextPromptDialog> dialog = new SafeTextPromptDialog(std::move(prompt), context->window());
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    if (!dialog) co_return std::nullopt;
    std::optional<QString> answer;
    // Checked again here: the validator decides, not the button's last state.
    if (result == QDialog::Accepted && dialog->acceptable()) answer = dialog->text();
    dialog->deleteLater();
    co_return answer;
}
