#pragma once

#include "kit/kit_dialog.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class InputField;
class QPushButton;

// What the caller gives the prompt: every text and the test the answer must pass.
struct SafeTextPrompt
{
    QString title;
    QString fieldLabel;
    QString confirmLabel;
    // Given the trimmed text; true when it may be returned.
    std::function<bool(const QString& text)> validator;
    std::optional<QString> message;
    std::optional<QString> hint;
    int maxLines = 1;
};

// Asks for one text, for a reason or a typed confirmation. It knows nothing of what the text is for.
class SafeTextPromptDialog : public DialogFrame
{
    Q_OBJECT

public:
    SafeTextPromptDialog(SafeTextPrompt prompt, QWidget* window);

    // The field's text trimmed of surrounding white space.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool acceptable() const;
    [[nodiscard]] InputField* field() const { return m_field; }
    [[nodiscard]] QPushButton* confirmButton() const { return m_confirm; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();

    SafeTextPrompt m_prompt;
    InputField* m_field;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

// Completes with the entered text, trimmed, once confirmed; none when cancelled or dismissed. A
// returned text always passed the validator.
QCoro::Task<std::optional<QString>> showSafeTextPromptDialog(QWidget* context, SafeTextPrompt prompt);
