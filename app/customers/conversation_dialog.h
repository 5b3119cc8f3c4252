#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class DateField;
class Dropdown;
class InputField;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// The conversation dialog's values and its two requests.
class ConversationDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kEmptyNote = "Add a conversation note first.";

    ConversationDialogState(SalesApi& api, Json lead, QObject* parent = nullptr);

    [[nodiscard]] const Json& lead() const { return m_lead; }
    QString note;
    std::optional<QString> followUp;
    QString language;

    [[nodiscard]] const std::optional<QString>& suggestion() const { return m_suggestion; }
    [[nodiscard]] const QString& suggestionLabel() const { return m_label; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    // Whether anything was entered that a dismissal would lose.
    [[nodiscard]] bool changed() const;
    // Kept from the first attempt to log until one succeeds, so a retry after a lost answer is
    // recognised as the same conversation.
    [[nodiscard]] const QString& pendingRequestId() const { return m_requestId; }

    // log true: records the conversation (true once taken); log false: asks for a suggested message.
    QCoro::Task<bool> run(bool log);

signals:
    void updated();

private:
    QPointer<SalesApi> m_api;
    Json m_lead;
    std::optional<QString> m_startFollowUp;
    QString m_startLanguage;
    std::optional<QString> m_suggestion;
    QString m_label;
    bool m_busy = false;
    std::optional<QString> m_failure;
    QString m_requestId;
};

// Records a conversation with one customer and the next follow-up date, and asks the assistant
// for a message to send. Accepted after a logged conversation or a saved edit of the customer; an
// outside click or Escape closes it only while nothing was entered and nothing is being sent.
class ConversationDialog : public GuardedDialog
{
    Q_OBJECT

public:
    ConversationDialog(SalesApi& api, Json lead, std::vector<Json> history, QWidget* window);

    [[nodiscard]] ConversationDialogState& state() { return *m_state; }
    [[nodiscard]] QPushButton* logButton() const { return m_log; }
    [[nodiscard]] QPushButton* editButton() const { return m_edit; }
    [[nodiscard]] QPushButton* draftButton() const { return m_draft; }
    [[nodiscard]] QPushButton* copyButton() const { return m_copy; }
    [[nodiscard]] InputField* noteField() const { return m_note; }
    [[nodiscard]] DateField* followUpField() const { return m_followUp; }
    [[nodiscard]] Dropdown* languageChoice() const { return m_language; }
    [[nodiscard]] QWidget* tagRow() const { return m_tags; }
    [[nodiscard]] QLabel* interestHeading() const { return m_interest; }
    [[nodiscard]] QWidget* suggestionPanel() const { return m_suggestionPanel; }
    [[nodiscard]] QLabel* suggestionText() const { return m_suggestionText; }
    [[nodiscard]] QLabel* suggestionLabel() const { return m_suggestionLabel; }
    [[nodiscard]] QLabel* failureLine() const { return m_failure; }
    // The date line of each history entry, in order.
    [[nodiscard]] QList<QLabel*> historyLines() const { return m_historyLines; }

    QCoro::Task<void> run(bool log);
    QCoro::Task<void> editCustomer();
    void copyDraft();

protected:
    [[nodiscard]] bool writing() const override;
    [[nodiscard]] bool holdsEntries() const override;

private:
    QWidget* buildBody(const std::vector<Json>& history);
    void refresh();

    SalesApi& m_api;
    ConversationDialogState* m_state;
    bool m_editorOpen = false;
    QPushButton* m_log = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_draft = nullptr;
    QPushButton* m_copy = nullptr;
    InputField* m_note = nullptr;
    DateField* m_followUp = nullptr;
    Dropdown* m_language = nullptr;
    QWidget* m_tags = nullptr;
    QLabel* m_interest = nullptr;
    QWidget* m_suggestionPanel = nullptr;
    QLabel* m_suggestionText = nullptr;
    QLabel* m_suggestionLabel = nullptr;
    QLabel* m_failure = nullptr;
    QList<QLabel*> m_historyLines;
};

// The history date of an entry: the first ten characters of `at`.
[[nodiscard]] QString historyDate(const Json& entry);

// Opens the dialog over the window of `parent`; true after a logged conversation or a saved edit.
QCoro::Task<bool> openConversationDialog(QWidget* parent, SalesApi& api, Json lead, std::vector<Json> history);
