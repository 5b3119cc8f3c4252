#pragma once

#include "api/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class SalesApi;

// The sync modes of the "What to sync" choice: value sent, label shown.
struct TallySyncMode
{
    const char* value;
    const char* label;
};
[[nodiscard]] const std::vector<TallySyncMode>& tallySyncModes();

// The panel's wording of a run's stage; empty for a missing or unknown key.
[[nodiscard]] QString panelStageText(const Json& run);
// The estimate line from the run's `etaSeconds`.
[[nodiscard]] QString panelEtaText(const Json& run);
// The stock, quantities and photos lines, and the orders line when any of its counts is above 0.
[[nodiscard]] QStringList panelCountLines(const Json& run);

// The one-click sync of one Tally company: the last status answer, the poll, the start, control
// and permission requests, one user action at a time.
//
// A poll tick while a status request is in flight does nothing; an action's own status request
// overtakes one in flight, whose answer is then dropped. A start keeps its `requestId` until the
// service took it, so pressing again after a failure cannot start a second run. A status failure
// is cleared by the next status answer; an action's failure stays until the next action.
class TallySyncPanelState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMillis = 3000;

    TallySyncPanelState(SalesApi& api, QString guid, QString companyName, QObject* parent = nullptr);
    ~TallySyncPanelState() override;

    // One status request, then the 3-second poll.
    void initState();
    // Stops the poll; answers arriving later change nothing.
    void dispose();
    [[nodiscard]] bool polling() const { return m_poll.isActive(); }
    void pausePolling();
    void resumePolling();

    [[nodiscard]] QString endpoint() const;
    [[nodiscard]] const QString& guid() const { return m_guid; }
    [[nodiscard]] const QString& companyName() const { return m_companyName; }

    [[nodiscard]] const std::optional<Json>& run() const { return m_run; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] bool fast() const { return m_fast; }
    [[nodiscard]] bool syncParties() const { return m_syncParties; }
    [[nodiscard]] bool fastSupported() const { return m_fastSupported; }
    [[nodiscard]] bool partySyncSupported() const { return m_partySyncSupported; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QString& mode() const { return m_mode; }
    void setMode(const QString& mode);
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool active() const;
    [[nodiscard]] bool paused() const;
    [[nodiscard]] bool canSeeFastSync() const;
    [[nodiscard]] QString eta() const;

    // A poll: one status request, or nothing while one is in flight.
    QCoro::Task<void> refresh();
    QCoro::Task<void> start(bool full);
    QCoro::Task<void> control(QString action);
    QCoro::Task<void> setScheduledSync(bool enabled);
    QCoro::Task<void> setFastSync(bool fast);
    QCoro::Task<void> setPartySync(bool syncParties);

signals:
    void changed();

private:
    // A status request that drops the answer of any older one still in flight.
    QCoro::Task<void> load();
    QCoro::Task<void> perform(std::function<QCoro::Task<void>()> operation);
    void take(const Json& answer);
    [[nodiscard]] bool gone() const;

    QPointer<SalesApi> m_api;
    QString m_guid;
    QString m_companyName;
    std::optional<Json> m_run;
    bool m_enabled = false;
    bool m_loading = false;
    bool m_busy = false;
    bool m_fast = false;
    bool m_fastSupported = false;
    bool m_syncParties = false;
    bool m_partySyncSupported = true;
    QString m_mode = QStringLiteral("both");
    std::optional<QString> m_error;
    bool m_errorFromStatus = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    // The start not yet taken by the service: its body's choices and its request id.
    struct PendingStart
    {
        bool full = false;
        QString mode;
        QString requestId;
    };
    std::optional<PendingStart> m_pendingStart;
    QTimer m_poll;
};
