#pragma once

#include "api/json.h"

#include <QElapsedTimer>
#include <QString>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class SalesApi;

// The owner paused the sync, or the conflict review gave no choices.
struct WorkspaceSyncCancelled : std::exception
{
    [[nodiscard]] const char* what() const noexcept override { return "Sync paused."; }
};

// Fields were edited differently on both sides and nobody was asked.
struct WorkspaceSyncNeedsReview : std::exception
{
    [[nodiscard]] const char* what() const noexcept override { return "Conflicting edits need a review."; }
};

// Given one batch's merge preview, answers the choices (record key → field → "online" or
// "local"), or none when the owner paused.
using WorkspaceConflicts = std::function<QCoro::Task<std::optional<Json>>(Json preview)>;
using TransferProgress = std::function<void(const QString& text)>;

// The two-way sync of a local workspace and the online business of the same owner: local
// additions and edits go up, then online ones come down, in batches. Both clients belong to
// the caller and must outlive `run`.
class WorkspaceSync
{
public:
    WorkspaceSync(TransferProgress progress, SalesApi& local, SalesApi& online, WorkspaceConflicts conflicts = {});

    // Completes with {changed, downloaded, matched, bytes}; fails with ApiException,
    // WorkspaceSyncCancelled or WorkspaceSyncNeedsReview.
    QCoro::Task<Json> run();
    // Honoured at the next check point; the request in flight completes.
    void cancel() { m_cancelled = true; }
    [[nodiscard]] bool cancelled() const { return m_cancelled; }

private:
    struct Upload
    {
        std::int64_t changed = 0;
        std::int64_t matched = 0;
        std::int64_t bytes = 0;
    };

    QCoro::Task<std::optional<QString>> copiedRevision(QString localWorkspace);
    QCoro::Task<void> takeCopyBaselines(QString target);
    QCoro::Task<Upload> synchronize(QString target);
    QCoro::Task<std::int64_t> download(QString target, std::optional<QString> knownOnlineRevision);
    QCoro::Task<void> acknowledge(const QString& target, const QString& revision, Json entries);
    QCoro::Task<Json> choose(Json preview);
    void check() const;
    void report(const QString& label) const;
    [[nodiscard]] static QString key(const Json& entry);

    TransferProgress m_progress;
    SalesApi& m_local;
    SalesApi& m_online;
    WorkspaceConflicts m_conflicts;
    bool m_cancelled = false;
    std::int64_t m_checked = 0;
    std::int64_t m_total = 0;
    std::int64_t m_changed = 0;
    std::int64_t m_matched = 0;
    std::int64_t m_bytes = 0;
    // The online revision the link says this computer took in, or that the online business's
    // verified copy of this computer's upload left, when one says it.
    std::optional<QString> m_takenIn;
    // Records saved locally over every attempt of this run.
    std::int64_t m_downloaded = 0;
    QElapsedTimer m_clock;
};
