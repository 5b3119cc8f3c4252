#pragma once

#include "api/json.h"
#include "api/storage_preference.h"
#include "workspace_admin/storage/workspace_transfers.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class SalesApi;

// What the "Workspace storage" section holds: where the open workspace lives, the review and
// copy of a local workspace into an empty online business, automatic online saving, the two-way
// sync and the mode change. Every action is awaited on the interface's loop; busy keeps a second
// one from starting, and every failure becomes the error text. Answers that arrive after the
// section went are dropped.
class SharedWorkspaceSectionState : public QObject
{
    Q_OBJECT

public:
    // Shows the sync dialog with the local-side client; true when a sync completed.
    using MergeDialog = std::function<QCoro::Task<bool>(std::shared_ptr<SalesApi> local, bool signInLocally)>;

    // `client` is the open workspace's (never closed here); `done` runs after the storage choice
    // was written, while the section is shown.
    SharedWorkspaceSectionState(SalesApi& client, std::function<void()> done, QObject* parent = nullptr);
    ~SharedWorkspaceSectionState() override;

    // What the screen hands in: the sync dialog, the conflict review, and the transfers.
    MergeDialog merge;
    WorkspaceConflicts conflicts;
    WorkspaceTransfers transfers = WorkspaceTransfers::real();

    // The section's client is the online service's.
    [[nodiscard]] bool shared() const;
    [[nodiscard]] static StoragePreference preference() { return StoragePreference(); }
    [[nodiscard]] SalesApi& client() const { return m_client; }
    // The switch: the client's automatic saving online, always off for a local workspace.
    [[nodiscard]] bool automaticShown() const;

    [[nodiscard]] const QString& email() const { return m_email; }
    void setEmail(const QString& text) { m_email = text; }
    [[nodiscard]] const QString& password() const { return m_password; }
    void setPassword(const QString& text) { m_password = text; }
    [[nodiscard]] bool includePhotos() const { return m_includePhotos; }
    [[nodiscard]] bool includeCustomers() const { return m_includeCustomers; }
    // Either box discards the preview.
    void setIncludePhotos(bool on);
    void setIncludeCustomers(bool on);

    [[nodiscard]] const std::optional<Json>& preview() const { return m_preview; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] SalesApi* online() const { return m_online.get(); }

    // Writes the storage choice, hands the online session over for shared storage, then runs done.
    QCoro::Task<void> changeMode(bool shared, bool automatic = false);
    QCoro::Task<void> inspect();
    QCoro::Task<void> copy();
    QCoro::Task<void> syncBothWays();
    QCoro::Task<void> automatic(bool on);

signals:
    void changed();
    // The password was sent: its field empties.
    void passwordCleared();

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setStatus(const QString& text);
    // A fresh online client in place of the previous one, verified and signed in.
    QCoro::Task<std::shared_ptr<SalesApi>> connectOnline();
    // The mode change without busy or catching, for the actions that end in it.
    QCoro::Task<void> writeMode(bool shared, bool automatic);
    QCoro::Task<void> connectAutomatically();
    [[nodiscard]] TransferProgress progressIntoStatus();
    void callDone();

    SalesApi& m_client;
    std::function<void()> m_done;
    QString m_email;
    QString m_password;
    std::shared_ptr<SalesApi> m_online;
    std::optional<Json> m_preview;
    bool m_includePhotos = true;
    bool m_includeCustomers = true;
    bool m_busy = false;
    bool m_copied = false;
    bool m_shown = true;
    std::optional<QString> m_error;
    QString m_status;
};
