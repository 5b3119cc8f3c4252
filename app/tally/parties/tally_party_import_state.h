#pragma once

#include "api/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTimer;
class SalesApi;

// Everything the Tally party import dialog shows, apart from its widgets: the service's
// party-import status and its polling, the company and groups chosen, the start and steering of
// a run and the refresh after a run it followed has completed. One per open dialog; `close` stops
// the poll and every later answer is dropped.
class TallyPartyImportDialogState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;

    TallyPartyImportDialogState(SalesApi& api, std::function<QCoro::Task<void>()> onImported, QObject* parent = nullptr);
    ~TallyPartyImportDialogState() override;

    // The visible load and the poll timer.
    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return m_open; }
    // GET the status; a visible load shows the progress mark and its failure.
    QCoro::Task<void> load(bool visible);
    // What a poll tick does: a silent load while a run is in progress or groups are awaited,
    // unless a load is still on its way.
    void tick();

    // User actions.
    void chooseCompany(const QString& guid);
    void setAllGroups(bool on);
    void pickGroup(const QString& name, bool picked);
    QCoro::Task<void> refreshGroups();
    QCoro::Task<void> startImport(bool full);
    QCoro::Task<void> control(QString action);

    // What the dialog reads.
    [[nodiscard]] const std::optional<Json>& status() const { return m_status; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool refreshingGroups() const { return m_refreshingGroups; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& selectedCompanyGuid() const { return m_selectedCompanyGuid; }
    [[nodiscard]] bool allGroups() const { return m_allGroups; }
    [[nodiscard]] const QStringList& selectedGroups() const { return m_selectedGroups; }
    [[nodiscard]] const QString& handledRunId() const { return m_handledRunId; }
    [[nodiscard]] QTimer* pollTimer() const { return m_pollTimer; }
    [[nodiscard]] bool loadInFlight() const { return m_loadsInFlight > 0; }

    [[nodiscard]] bool bridgePaired() const;
    [[nodiscard]] bool bridgeReady() const;
    [[nodiscard]] bool partySyncSupported() const;
    // Ready and able to import parties: the green panel.
    [[nodiscard]] bool bridgeUsable() const;
    [[nodiscard]] QString bridgeLine() const;
    [[nodiscard]] std::vector<Json> companies() const;
    [[nodiscard]] std::optional<Json> chosenCompany() const;
    [[nodiscard]] QStringList groupNames() const;
    [[nodiscard]] QString groupCountText() const;
    [[nodiscard]] std::optional<Json> activeRun() const;
    [[nodiscard]] std::optional<Json> lastRun() const;
    [[nodiscard]] bool runInProgress() const;
    [[nodiscard]] bool importEnabled() const;
    [[nodiscard]] bool refreshEnabled() const;
    // The bodies of the two POST requests that name the company and the groups.
    [[nodiscard]] Json companyBody() const;
    [[nodiscard]] Json importBody(bool full) const;

signals:
    void updated();

private:
    QCoro::Task<void> post(QString path, Json body);
    void fail(const QString& text);

    QPointer<SalesApi> m_api;
    std::function<QCoro::Task<void>()> m_onImported;
    bool m_open = false;
    std::optional<Json> m_status;
    bool m_loading = true;
    bool m_busy = false;
    bool m_refreshingGroups = false;
    std::optional<QString> m_error;
    QString m_selectedCompanyGuid;
    bool m_allGroups = true;
    QStringList m_selectedGroups;
    QString m_handledRunId;
    // Loads are numbered: an answer older than the one shown is dropped.
    int m_loadsAsked = 0;
    int m_loadShown = 0;
    int m_loadsInFlight = 0;
    // An import start that failed keeps its requestId for a retry of the same start, so a start
    // that reached the service before its answer was lost does not start a second run.
    std::optional<Json> m_unconfirmedStart;
    QString m_unconfirmedRequestId;
    QTimer* m_pollTimer;
};

// A run's status counts as in progress: "running", "waiting" or "paused".
[[nodiscard]] bool partyRunInProgress(const Json& run);
// The run card's texts: the title row's stage part, and the count tags.
[[nodiscard]] QString partyRunStage(const Json& run);
[[nodiscard]] QStringList partyRunTags(const Json& run);
