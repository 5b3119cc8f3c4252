#pragma once

#include "kit/section_registry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class AssistantPageState;
class AssistantRecords;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class NabruProgress;

// The Assistant section: the saved conversation, suggestions, questions with up to three
// photos, the answers with their records, choices and retries, and the call review entry.
// One conversation per workspace: another workspace id in the snapshot starts afresh.
class AssistantPage : public QWidget
{
    Q_OBJECT

public:
    AssistantPage(SectionContext context, QWidget* parent = nullptr);
    ~AssistantPage() override;

    [[nodiscard]] AssistantPageState& state() const { return *m_state; }
    // The model status panel's place: the page's mode label.
    [[nodiscard]] QWidget* modeSlot() const { return m_mode; }
    [[nodiscard]] QPlainTextEdit* questionField() const { return m_field; }
    [[nodiscard]] QPushButton* askButton() const { return m_ask; }
    [[nodiscard]] QScrollArea* conversationArea() const { return m_scroll; }

    // The suggestions in order: follow-ups, the pipeline and, with a lead, its company.
    [[nodiscard]] static QStringList suggestions(const Json& snapshot);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeState();
    void follow();
    void drawSuggestions();
    void drawConversation();
    void drawAttached();
    void drawLoadNotice();
    [[nodiscard]] QWidget* questionBubble(const Json& entry);
    [[nodiscard]] QWidget* answerPanel(const Json& entry);
    void ask(std::optional<QString> question = std::nullopt);
    void fitField();
    void scrollToEnd();

    SectionContext m_context;
    QString m_workspaceId;
    AssistantPageState* m_state = nullptr;
    bool m_shown = false;
    quint64 m_drawnRevision = 0;

    QScrollArea* m_scroll;
    QWidget* m_mode;
    QWidget* m_suggestionBox;
    std::vector<QPushButton*> m_suggestions;
    QWidget* m_loadNotice;
    QLabel* m_loadText;
    QVBoxLayout* m_entries;
    NabruProgress* m_progress;
    QWidget* m_attachedBox;
    QToolButton* m_attach = nullptr;
    QPlainTextEdit* m_field;
    QPushButton* m_ask;
    std::vector<QPointer<AssistantRecords>> m_records;
    QPointer<QVariantAnimation> m_scrolling;
};
