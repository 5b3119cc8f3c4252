/*
 * Runs one sign-in and sync at a time and turns the outcome into the flags and texts that the
 * dialog draws. `run` signs in, drops the password, builds the sync and waits for it, while
 * `pause` and `dispose` may come in at any wait. After each wait the code therefore tests that the
 * object exists and is still open before it touches a member.
 */
#include "workspace_admin/storage/workspace_merge_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"

#include <QPointer>

namespace {

constexpr auto kStartMessage = "New or changed data syncs in both directions. Existing photos are compared by content "
                               "version; unchanged photos are not copied again.";
constexpr auto kPausedMessage = "Sync paused. Completed saves are kept; unfinished changes can be synced later.";

}  // namespace

WorkspaceMergeState::WorkspaceMergeState(std::shared_ptr<SalesApi> local, bool signInLocally, QObject* parent)
    : QObject(parent), m_local(std::move(local)), m_signInLocally(signInLocally),
      m_makeSync(WorkspaceTransfers::real().sync), m_message(QString::fromUtf8(kStartMessage))
{
}

WorkspaceMergeState::~WorkspaceMergeState()
{
    dispose();
}

void WorkspaceMergeState::pause()
{
    if (!m_busy) return;
    m_stopping = true;
    // During sign-in there is no sync to cancel yet; `run` reads the flag once it has made one.
    if (m_sync) m_sync->cancel();
    emit changed();
}

void WorkspaceMergeState::dispose()
{
    // Called from the dialog's close, its destructor and this destructor; only the first call
    // acts.
    if (!m_open) return;
    m_open = false;
    m_password.clear();
    m_email.clear();
    if (m_sync) m_sync->cancel();
    if (m_target) m_target->close();
}

QCoro::Task<void> WorkspaceMergeState::signIn(std::shared_ptr<SalesApi> target)
{
    const QPointer<WorkspaceMergeState> self(this);
    // Held by the frame, because `m_local` cannot be read once the state is gone.
    const std::shared_ptr<SalesApi> local = m_local;
    Json body = Json::object();
    body["email"] = us(m_email.trimmed());
    body["password"] = us(m_password);
    co_await target->verifySharedService();
    // `self` is tested first: with the object destroyed, reading `m_open` would itself be invalid.
    if (!self || !m_open) co_return;
    co_await target->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), body);
    if (!self || !m_open) co_return;
    if (m_signInLocally) {
        co_await local->startLocalService();
        if (!self || !m_open) co_return;
        co_await local->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), body);
    }
}

QCoro::Task<void> WorkspaceMergeState::run()
{
    // A completed sync is final for this object, while a paused or failed one may be run again.
    if (m_busy || m_done || !m_open) co_return;
    const QPointer<WorkspaceMergeState> self(this);
    m_busy = true;
    m_error.reset();
    m_stopping = false;
    emit changed();
    // Kept for later runs, so a retry uses the same client.
    if (!m_target) m_target = ownClient(SalesApi::onlineServiceAddress());
    // The frame keeps both clients and the sync alive should the dialog go first.
    const std::shared_ptr<SalesApi> target = m_target;
    const std::shared_ptr<SalesApi> local = m_local;
    try {
        co_await signIn(target);
        if (!self || !m_open) co_return;
        // Cleared only after sign-in succeeded: a failed sign-in keeps the typed password for a
        // retry, a paused sync needs it typed again.
        m_password.clear();
        emit passwordCleared();
        auto progress = [self](const QString& text) {
            if (!self || !self->m_open) return;
            self->m_message = text;
            emit self->changed();
        };
        const std::shared_ptr<MergeSyncRun> sync = m_makeSync(progress, *local, *target, m_conflicts);
        m_sync = sync;
        // Passes on a pause pressed during sign-in, before the sync starts its work.
        if (m_stopping) sync->cancel();
        co_await sync->run();
        if (!self || !m_open) co_return;
        m_done = true;
    } catch (const WorkspaceSyncCancelled&) {
        // This handler stands ahead of the general one, so a pause gives a message and not an
        // error.
        if (!self || !m_open) co_return;
        m_message = QString::fromUtf8(kPausedMessage);
    } catch (const std::exception& failure) {
        if (!self || !m_open) co_return;
        m_error = failureText(failure);
    }
    m_sync.reset();
    m_busy = false;
    m_stopping = false;
    emit changed();
}
