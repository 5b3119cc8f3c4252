#pragma once

#include "api/json.h"
#include "workspace_admin/storage/workspace_transfers.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SalesApi;

// What the "Sync this computer and online" dialog holds: the online sign-in, the running sync
// with its progress, pause, and the outcome. Answers that arrive after `dispose` change nothing.
class WorkspaceMergeState : public QObject
{
    Q_OBJECT

public:
    // `local` is the client of this computer's service; with `signInLocally` the dialog starts
    // that service and signs in to it too.
    WorkspaceMergeState(std::shared_ptr<SalesApi> local, bool signInLocally, QObject* parent = nullptr);
    ~WorkspaceMergeState() override;

    // The sync behind `run` and the review it asks for conflicting edits.
    void setSync(MergeSyncMaker sync) { m_makeSync = std::move(sync); }
    void setConflicts(WorkspaceConflicts conflicts) { m_conflicts = std::move(conflicts); }

    [[nodiscard]] const QString& email() const { return m_email; }
    void setEmail(const QString& text) { m_email = text; }
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& text) { m_password = text; }

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] bool stopping() const { return m_stopping; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& message() const { return m_message; }
    // The online client, made on first use.
    [[nodiscard]] SalesApi* target() const { return m_target.get(); }
    [[nodiscard]] bool open() const { return m_open; }

    // Signs in and syncs; every failure becomes the error text.
    QCoro::Task<void> run();
    // While busy: asks the sync to stop after its current batch.
    void pause();
    // The dialog closed: closes the online client; later answers are dropped.
    void dispose();

signals:
    void changed();
    // The password was sent: its field empties.
    void passwordCleared();

private:
    QCoro::Task<void> signIn(std::shared_ptr<SalesApi> target);

    std::shared_ptr<SalesApi> m_local;
    bool m_signInLocally;
    MergeSyncMaker m_makeSync;
    WorkspaceConflicts m_conflicts;
    QString m_email;
    QString m_password;
    std::shared_ptr<SalesApi> m_target;
    std::shared_ptr<MergeSyncRun> m_sync;
    bool m_busy = false;
    bool m_done = false;
    bool m_stopping = false;
    bool m_open = true;
    std::optional<QString> m_error;
    QString m_message;
};
