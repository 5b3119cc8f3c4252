#pragma once

#include "api/json.h"
#include "assistant/assistant_photo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

class SalesApi;

// The assistant page without its widgets: the question field's text, the conversation (question
// and answer entries, oldest first), the attached photos, the photos of each request that may be
// retried, and the busy flag, set from creation until the saved conversation has loaded and
// during each request.
class AssistantPageState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMostPhotos = 3;
    static constexpr auto kPhotosOnlyQuestion = "Describe these photos and read any visible text.";
    static constexpr auto kFailureLabel = "Request could not be completed";
    static constexpr auto kSavedLabel = "Saved conversation";

    explicit AssistantPageState(SalesApi& api, QObject* parent = nullptr);

    [[nodiscard]] const QString& question() const { return m_question; }
    void setQuestion(const QString& text) { m_question = text; }
    [[nodiscard]] int scrollPosition() const { return m_scrollPosition; }
    void setScrollPosition(int position) { m_scrollPosition = position; }
    [[nodiscard]] const std::vector<Json>& conversation() const { return m_conversation; }
    // Grows whenever an entry of the conversation is added or changed.
    [[nodiscard]] quint64 conversationRevision() const { return m_revision; }
    [[nodiscard]] const std::vector<AssistantPhoto>& attached() const { return m_attached; }
    [[nodiscard]] const std::map<QString, std::vector<AssistantPhoto>>& retryStore() const { return m_retryStore; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // Another photo may be picked now.
    [[nodiscard]] bool mayAttach() const { return !m_busy && int(m_attached.size()) < kMostPhotos; }
    // The failure of the last load of the saved conversation, until a load succeeds.
    [[nodiscard]] const std::optional<QString>& loadFailure() const { return m_loadFailure; }

    // The entry a saved message of the conversation becomes.
    [[nodiscard]] static Json savedEntry(const Json& message);

    // Loads the saved conversation, the first time only.
    QCoro::Task<void> loadConversation();
    // Loads it again after a failed load.
    QCoro::Task<void> retryLoad();
    // Asks the service; the question field's text when no question is given, the photos that
    // were sent with `retryId` when one is given. Returns when the request has ended.
    QCoro::Task<void> ask(std::optional<QString> question = std::nullopt, std::optional<QString> selection = std::nullopt,
                          std::optional<QString> retryId = std::nullopt);
    // Picks one photo and attaches it; a failure is a notice.
    QCoro::Task<void> attach();
    // Removes an attached photo, not while busy.
    void removePhoto(int position);

signals:
    // The conversation, the attached photos, the busy flag or the load failure moved.
    void changed();
    // The question field was emptied by an accepted ask.
    void questionCleared();
    // A request ended: the conversation should be scrolled to its end.
    void requestEnded();
    // An answer changed the workspace (the client was told so too).
    void workspaceChanged();
    // A transient notice to show.
    void notice(const QString& text);

private:
    QCoro::Task<void> load();
    void setBusy(bool busy);

    QPointer<SalesApi> m_api;
    QString m_question;
    int m_scrollPosition = 0;
    std::vector<Json> m_conversation;
    quint64 m_revision = 0;
    std::vector<AssistantPhoto> m_attached;
    std::map<QString, std::vector<AssistantPhoto>> m_retryStore;
    bool m_busy = true;
    bool m_loadStarted = false;
    std::optional<QString> m_loadFailure;
};
