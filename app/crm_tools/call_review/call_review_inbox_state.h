#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class SalesApi;

// What the inbox opens; the page gives the real ones, tests their own.
struct CallReviewInboxDialogs
{
    // The draft page of a fetched review; completes when it closes.
    std::function<QCoro::Task<void>(Json review)> openDraft;
    // The upload dialog; completes when it closes, whatever the outcome.
    std::function<QCoro::Task<void>()> upload;
    // The invitation dialog over two checked links; completes when it closes.
    std::function<QCoro::Task<void>(QString hostUrl, QString guestUrl)> invitation;
    std::function<void(const QString& text)> message;
    // No page and no dialog stands above the inbox.
    std::function<bool()> topmost;
};

// The inbox's state: one page of conversations, paging, the periodic load while the inbox is on
// top, drafts, the upload and live call links.
class CallReviewInboxState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 5000;

    CallReviewInboxState(SalesApi& api, CallReviewInboxDialogs dialogs, QObject* parent = nullptr);

    // The link's text when it is a call link of the online service; throws ApiException else.
    [[nodiscard]] static QString link(const Json& value);
    [[nodiscard]] static QString itemTitle(const Json& item);
    [[nodiscard]] static QString itemSubtitle(const Json& item);
    [[nodiscard]] static bool itemSaved(const Json& item);

    [[nodiscard]] const std::vector<Json>& items() const { return m_items; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] bool more() const { return m_more; }
    [[nodiscard]] bool audioAvailable() const { return m_audioAvailable; }
    [[nodiscard]] bool firstLoadPending() const { return m_firstLoadPending; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    [[nodiscard]] bool mayCreateLink() const;
    [[nodiscard]] bool mayUpload() const;
    [[nodiscard]] bool actionsEnabled() const { return m_audioAvailable && !m_firstLoadPending; }
    [[nodiscard]] bool pagingShown() const { return m_page > 0 || m_more; }
    [[nodiscard]] bool previousEnabled() const { return m_page != 0 && !m_busy; }
    [[nodiscard]] bool nextEnabled() const { return m_more && !m_busy; }
    // The one text in place of the list, empty when the list or nothing stands there.
    [[nodiscard]] QString notice() const;

    // Starts the first load, the periodic load and the resume load.
    void start();
    QCoro::Task<void> load();
    QCoro::Task<void> previous();
    QCoro::Task<void> next();
    QCoro::Task<void> detail(Json item);
    QCoro::Task<void> upload();
    QCoro::Task<void> createLink();
    // One periodic tick: a load when the inbox is on top.
    void tick();

signals:
    void changed();
    // The busy flag moved; nothing else is to be drawn again.
    void busyChanged();

private:
    QPointer<SalesApi> m_api;
    CallReviewInboxDialogs m_dialogs;
    std::vector<Json> m_items;
    int m_page = 0;
    bool m_more = false;
    bool m_audioAvailable = false;
    bool m_firstLoadPending = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    QTimer m_timer;
};
