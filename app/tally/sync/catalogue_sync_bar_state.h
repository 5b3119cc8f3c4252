#pragma once

#include "api/json.h"
#include "kit/kit_section_dialogs.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Texts of the bar, from a pending summary or its runs.
// "~12s left", "~3m left", "~1.5h left", "finishing…"; `etaSeconds` as given.
[[nodiscard]] QString barFormatEta(const Json& etaSeconds);
// When the catalogue was last synced, from the last completed run's `finishedAt` or else the
// summary's `lastSyncedAt`, at `nowMs` (milliseconds since the epoch).
[[nodiscard]] QString barRelativeTime(const Json& summary, qint64 nowMs);
// The bar's wording of a run's stage; "Syncing" for an unknown one.
[[nodiscard]] QString barStageText(const Json& run);
// Pushed, unpushed, new, updated, balances, photos and the estimate of an active run.
[[nodiscard]] QString barActiveSummaryLine(const Json& run);

// The queue chip: its text and its tone.
enum class ChipTone { danger, amber, neutral };
struct QueueChip
{
    QString text;
    ChipTone tone;
};
[[nodiscard]] QueueChip queueChip(const Json& summary);

// The status dot's colour.
enum class BridgeDot { unpaired, offline, busy, idle };

// The entries of the bar's options menu, in order.
enum class SyncMenuEntry { stock, photos, manualOnly, import };

// The catalogue's sync bar: the last pending summary, the bridge's readiness over the last
// answers, the 2.2-second poll while a run is active, the workspace-changed listener and the
// requests of the bar and its queue dialog.
//
// A run has completed when an active run was seen and is gone, or when the summary names a
// completed run newer than the one seen before; after a start, the previous completed run still
// reported is not this one's. A start keeps its
// `requestId` until the service took it. A poll tick or an event while a summary request runs
// does nothing; an action's own summary request overtakes one in flight, whose answer is dropped.
class CatalogueSyncBarState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMillis = 2200;
    static constexpr qint64 kEventThrottleMs = 1200;
    static constexpr qint64 kReadyGraceMs = 25000;

    explicit CatalogueSyncBarState(CatalogueSyncBarInput input, QObject* parent = nullptr);
    ~CatalogueSyncBarState() override;

    // Subscribes to workspace changes and loads the first summary.
    void initState();
    // Stops the poll and the subscription; answers arriving later change nothing.
    void dispose();
    // A new configuration from a rebuilt page: kept, nothing reloads.
    void setInput(CatalogueSyncBarInput input);
    // Monotonic milliseconds, replaced by tests that move time themselves.
    void setClockForTests(std::function<qint64()> clock) { m_clock = std::move(clock); }

    [[nodiscard]] const CatalogueSyncBarInput& input() const { return m_input; }
    [[nodiscard]] const std::optional<Json>& summary() const { return m_summary; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool starting() const { return m_starting; }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] int offlineMisses() const { return m_offlineMisses; }
    [[nodiscard]] bool wasActive() const { return m_wasActive; }
    [[nodiscard]] const std::optional<QString>& lastCompletedRequestId() const { return m_lastCompletedRequestId; }
    [[nodiscard]] bool polling() const { return m_poll.isActive(); }

    // Derived from the summary at every drawing.
    [[nodiscard]] Json activeRun() const;
    [[nodiscard]] bool runActive() const;
    [[nodiscard]] bool scheduledRun() const;
    [[nodiscard]] bool hasCompany() const;
    [[nodiscard]] bool autoSyncOn() const;
    [[nodiscard]] bool bridgeOnline() const;
    [[nodiscard]] bool syncAllowed() const;
    [[nodiscard]] BridgeDot dot() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString syncButtonLabel() const;
    [[nodiscard]] bool syncButtonEnabled() const;
    [[nodiscard]] bool menuShown() const;
    [[nodiscard]] std::vector<SyncMenuEntry> menuEntries() const;
    // The first warning of the last completed run while changes wait and no run is active.
    [[nodiscard]] std::optional<QString> warningLine() const;

    // One summary request; nothing while one is in flight or the bar is gone.
    QCoro::Task<void> refresh();
    // The Sync button: a delta sync when allowed, else the import dialog without a company.
    void pressSync();
    void chooseMenu(SyncMenuEntry entry);
    QCoro::Task<void> triggerSync(std::optional<QString> mode = std::nullopt);
    QCoro::Task<void> controlActive(QString action);
    QCoro::Task<void> disableAutoSync();
    // These three pass their failures on to the queue dialog.
    QCoro::Task<void> setSyncParties(bool syncParties);
    QCoro::Task<void> retryAttention(std::optional<QString> productId, std::optional<QString> recordId);
    QCoro::Task<void> discardStaged(QString kind, std::optional<QString> productId, std::optional<QString> recordId);
    // A fresh summary for the queue dialog, whatever request is in flight.
    QCoro::Task<void> reloadForQueue();

signals:
    void changed();

private:
    // A summary request that drops the answer of any older one still in flight.
    QCoro::Task<void> load();
    void take(Json answer);
    void schedulePoll(bool active);
    void workspaceChanged();
    [[nodiscard]] bool gone() const;
    [[nodiscard]] qint64 now() const { return m_clock(); }
    [[nodiscard]] QString defaultGuid() const;
    [[nodiscard]] QString defaultName() const;

    CatalogueSyncBarInput m_input;
    QPointer<SalesApi> m_api;
    std::optional<Json> m_summary;
    bool m_loading = true;
    bool m_starting = false;
    bool m_refreshing = false;
    std::optional<qint64> m_lastRefreshAt;
    std::optional<qint64> m_lastBridgeReadyAt;
    int m_offlineMisses = 0;
    std::optional<QString> m_error;
    std::optional<QString> m_lastCompletedRequestId;
    std::optional<QString> m_startedRequestId;
    bool m_wasActive = false;
    // Set by a start until an active run or a newer completed run shows.
    bool m_awaitingStart = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    // The start not yet taken by the service: its mode and request id.
    std::optional<std::pair<QString, QString>> m_pendingStart;
    QTimer m_poll;
    QMetaObject::Connection m_changesSubscription;
    std::function<qint64()> m_clock;
};
