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
#include <map>
#include <memory>
#include <optional>
#include <vector>

class SalesApi;


// What the shell holds for one opened workspace and how it keeps it fresh:
// the snapshot, what sections keep across switches, the open section, the
// access and version polling and the operations every section uses (refresh,
// go, can).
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
        // Whether the user may still open a section: after an access check the kept state of
        // one they may not is dropped. Without it every kept state stays.
        std::function<bool(const WorkspaceState&, SectionId)> sectionAllowed;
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
    void go(SectionId section, std::optional<QString> subSection = std::nullopt);
    QCoro::Task<void> reopen();
    QCoro::Task<void> signOut();

    // Polling; public so that tests can drive a tick directly.
    QCoro::Task<void> checkAccess();
    QCoro::Task<void> checkOnlineVersion();
    QCoro::Task<void> refreshOnline();

    // The snapshot and values derived from it, computed on every use.
    [[nodiscard]] SalesApi& api() const { return m_api; }
    [[nodiscard]] const Json& data() const { return *m_data; }
    // The same snapshot for holders outside the shell (the entry page): shared, never copied.
    [[nodiscard]] std::shared_ptr<const Json> sharedData() const { return m_data; }
    // Grows whenever what the snapshot says changed: a replacement of another revision or with
    // other small parts (user, access, day, counts, notice, ...), or a change in place. Pages
    // compare it instead of the snapshot's text.
    [[nodiscard]] quint64 snapshotVersion() const { return m_snapshotVersion; }
    [[nodiscard]] Json user() const;
    [[nodiscard]] bool owner() const;
    [[nodiscard]] bool online() const { return m_online; }
    [[nodiscard]] std::vector<Json> leads() const;
    [[nodiscard]] std::vector<Json> activities() const;
    [[nodiscard]] std::vector<Json> quotes() const;
    [[nodiscard]] std::vector<Json> products() const;
    [[nodiscard]] std::vector<Json> products(std::size_t limit) const;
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
    // The sub-menu entry last chosen in a section while this workspace is open; empty until one is.
    [[nodiscard]] QString subSection(SectionId section) const;
    void setSubSection(SectionId section, const QString& key);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);
    [[nodiscard]] bool wide() const { return m_wide; }
    void setWide(bool wide);
    // Left edge of the page frame that the guided tour keeps clear.
    [[nodiscard]] int tourLeftInset() const { return m_wide ? 252 : 0; }
    [[nodiscard]] const std::optional<QString>& revision() const { return m_revision; }
    [[nodiscard]] const QString& initialAddress() const { return m_initialAddress; }
    // What a section keeps across switches while this workspace is open: one map per section,
    // made on first use. A new online revision marks every kept map `stale`.
    [[nodiscard]] Json& keptState(SectionId section);
    // One object per section, made on first use, for state a section keeps as properties.
    [[nodiscard]] QObject* keptObject(SectionId section);
    // The control a section's page floats over its frame (a guarded pointer; the page owns it).
    [[nodiscard]] QWidget* floatingControl(SectionId section) const;
    void setFloatingControl(SectionId section, QWidget* control);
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
    // The section's floating control was handed over (or taken back).
    void floatingControlChanged(SectionId section);
    // Another entry of the section's sub-menu was chosen.
    void subSectionChanged(SectionId section);

private:
    // Whether it emptied a list that held something.
    bool pruneToAccess();
    // Whether the key is new for the section.
    bool chooseSubSection(SectionId section, const QString& key);
    void adopt(Json next);
    void publish();

    SalesApi& m_api;
    // Never null and never another object: a replacement moves its content in and frees the
    // old content on a worker.
    std::shared_ptr<Json> m_data;
    quint64 m_snapshotVersion = 0;
    // The revision the snapshot's lists were served under; none once pruned in place.
    std::optional<QString> m_listsRevision;
    Hooks m_hooks;
    QString m_initialAddress;
    QString m_guideFile;
    // Ordered maps: a page holds a reference to its kept map while it is shown.
    std::map<SectionId, Json> m_keptStates;
    std::map<SectionId, QObject*> m_keptObjects;
    std::map<SectionId, QPointer<QWidget>> m_floatingControls;
    QTimer m_accessTimer;
    QTimer m_versionTimer;
    QMetaObject::Connection m_changeSubscription;
    std::optional<QString> m_revision;
    bool m_online = false;
    bool m_refreshingOnline = false;
    bool m_checkingAccess = false;
    // The first section, Overview, until the user goes elsewhere.
    SectionId m_section{};
    std::map<SectionId, QString> m_subSections;
    bool m_busy = false;
    bool m_drawerOpen = false;
    bool m_wide = true;
    bool m_ended = false;
};

// The owner, or a teammate with `orders.approve`: who approves orders and sees their count.
// Asked of the workspace or of a section's context alike.
template <typename Rights>
[[nodiscard]] bool approver(const Rights& rights)
{
    return rights.owner() || rights.can(QStringLiteral("orders.approve"), false);
}
