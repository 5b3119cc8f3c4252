#pragma once

#include "api/json.h"
#include "api/section_id.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class SalesApi;


// What the shell holds for one opened workspace and how it keeps it fresh:
// the snapshot, the shared maps, the open section, the access and version
// polling and the three operations every section uses (refresh, go, can).
// No widgets here: the shell widget draws from it and redraws on `changed`.
class WorkspaceState : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The entry page drops the snapshot and shows sign-in.
        std::function<void()> signOut;
        // The entry page opens the workspace again; a failure reaches the caller.
        std::function<QCoro::Task<void>()> reopen;
        // The "Save this change online?" question; true lets the save go.
        std::function<QCoro::Task<bool>(QString path)> confirmOnlineSave;
        // Whether a section exists; `go` ignores any other. Without it every id is taken.
        std::function<bool(SectionId)> sectionKnown;
    };

    WorkspaceState(SalesApi& api, Json data, Hooks hooks, QObject* parent = nullptr);
    ~WorkspaceState() override;

    // Runs what waits for the first drawn frame: the deferred reload.
    void firstFrameShown();
    // The shell goes away: timers and subscription stop, answers still due are dropped.
    void end();
    [[nodiscard]] bool alive() const { return !m_ended; }

    // Operations handed to the sections.
    [[nodiscard]] bool can(const QString& key, bool fallback = true) const;
    QCoro::Task<void> refresh();
    void go(SectionId section, std::optional<QString> orderSection = std::nullopt);
    QCoro::Task<void> reopen();
    QCoro::Task<void> signOut();

    // Polling; public so that tests can drive a tick directly.
    QCoro::Task<void> checkAccess();
    QCoro::Task<void> checkOnlineVersion();
    QCoro::Task<void> refreshOnline();

    // The snapshot and values derived from it, computed on every use.
    [[nodiscard]] SalesApi& api() const { return m_api; }
    [[nodiscard]] const Json& data() const { return m_data; }
    [[nodiscard]] Json user() const;
    [[nodiscard]] bool owner() const;
    [[nodiscard]] bool online() const { return m_online; }
    [[nodiscard]] std::vector<Json> leads() const { return listOf("leads"); }
    [[nodiscard]] std::vector<Json> activities() const { return listOf("activities"); }
    [[nodiscard]] std::vector<Json> quotes() const { return listOf("quotes"); }
    [[nodiscard]] std::vector<Json> products() const { return listOf("products"); }
    [[nodiscard]] std::vector<Json> open() const;
    // Open leads whose follow-up has come, most urgent first.
    [[nodiscard]] std::vector<Json> due() const;
    [[nodiscard]] int pendingOrderApprovals() const;
    [[nodiscard]] std::optional<QString> storageNotice() const;

    // In-place changes of the snapshot the shell allows.
    void setPendingOrderApprovals(const Json& count);
    void dismissStorageNotice();
    // Replaces the snapshot after the entry page reopened the same workspace.
    void replaceSnapshot(Json data);

    // Shell state.
    [[nodiscard]] SectionId section() const { return m_section; }
    [[nodiscard]] const QString& orderSection() const { return m_orderSection; }
    void setOrderSection(const QString& key);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);
    [[nodiscard]] bool wide() const { return m_wide; }
    void setWide(bool wide);
    // Left edge of the page frame that the guided tour keeps clear.
    [[nodiscard]] int tourLeftInset() const { return m_wide ? 252 : 0; }
    [[nodiscard]] const std::optional<QString>& revision() const { return m_revision; }
    [[nodiscard]] const QString& initialAddress() const { return m_initialAddress; }
    // Shared with the Catalogue page and the customer directory across switches.
    [[nodiscard]] Json& catalogueState() { return m_catalogueState; }
    [[nodiscard]] Json& directoryState() { return m_directoryState; }
    [[nodiscard]] QWidget* catalogueShortcut() const { return m_catalogueShortcut; }
    void setCatalogueShortcut(QWidget* control);
    // "<data root>/data/client/guides/<key>.json"; empty when no data root is known.
    [[nodiscard]] const QString& guideFilePath() const { return m_guideFile; }
    [[nodiscard]] static QString guideKey(const Json& user);

    // Shortened polling for tests; the default intervals otherwise.
    static void setPollIntervalsForTests(std::chrono::milliseconds access, std::chrono::milliseconds version);
    // The polling timers, so that tests can count their ticks and see them stop.
    [[nodiscard]] const QTimer& accessPoll() const { return m_accessTimer; }
    [[nodiscard]] const QTimer& versionPoll() const { return m_versionTimer; }

signals:
    // Any shell state the frame shows changed (section, busy, drawer, badges, notice).
    void changed();
    // The snapshot was replaced or changed in place.
    void snapshotChanged();
    // A floating notice for the failure or outcome text.
    void notice(const QString& text);

private:
    [[nodiscard]] std::vector<Json> listOf(const char* key) const;
    void pruneToAccess();
    void publish();

    SalesApi& m_api;
    Json m_data;
    Hooks m_hooks;
    QString m_initialAddress;
    QString m_guideFile;
    Json m_catalogueState = Json::object();
    Json m_directoryState = Json::object();
    QTimer m_accessTimer;
    QTimer m_versionTimer;
    QMetaObject::Connection m_changeSubscription;
    std::optional<QString> m_revision;
    bool m_online = false;
    bool m_refreshingOnline = false;
    bool m_checkingAccess = false;
    // The first section, Overview, until the user goes elsewhere.
    SectionId m_section{};
    QString m_orderSection = QStringLiteral("composer");
    bool m_busy = false;
    bool m_drawerOpen = false;
    bool m_wide = true;
    bool m_ended = false;
    QPointer<QWidget> m_catalogueShortcut;
};

// The owner, or a teammate with `orders.approve`: who approves orders and sees their count.
[[nodiscard]] bool approver(const WorkspaceState& state);
