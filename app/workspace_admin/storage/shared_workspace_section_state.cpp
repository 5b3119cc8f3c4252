/*
 * Runs the storage section's actions as coroutines: online sign-in, the reviewed copy, the two-way
 * sync and the written storage choice. connectOnline leaves a signed-in client in m_online;
 * inspect then stores the preview that copy needs, while automatic goes from sign-in to transfer
 * in one run and ends in writeMode. Outcomes land in the busy, error and status fields, and the
 * changed signal tells the screen to read them again. The section can be destroyed during an
 * await, so its members are touched afterwards only behind a QPointer check.
 */
#include "workspace_admin/storage/shared_workspace_section_state.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/sales_api.h"
#include "workspace_admin/transfer/automatic_workspace.h"

#include <QPointer>

namespace {

const QString kAlreadyCopied = QStringLiteral("Your copy was already verified and saved online. No upload is needed.");
const QString kOnlineNotEmpty = QStringLiteral("Online records already exist. Use the reviewed merge to combine local changes.");
const QString kPreparing = QStringLiteral("Preparing your private shared workspace…");
const QString kCopyVerified = QStringLiteral("Copy verified and saved. Your local originals are kept.");
const QString kSyncComplete = QStringLiteral(
    "Sync complete. Local and online additions and reviewed changes are saved. Deletions were not copied.");
const QString kEnterAccount = QStringLiteral(
    "Enter your Corvelo email or username and password below, then enable automatic online saving.");
const QString kConnecting = QStringLiteral("Connecting your business…");
const QString kSameOwner = QStringLiteral("Use the same workspace owner’s Corvelo account.");
const QString kOtherBusiness = QStringLiteral(
    "The online business already contains records. Open it from the welcome screen; local copies cannot overwrite it.");
const QString kLinkDiffers = QStringLiteral(
    "The online workspace is empty and differs from its saved copy. Review the connection before restoring local data.");
const QString kSyncPaused = QStringLiteral(
    "Sync paused. Completed saves are kept online; unfinished changes stay available locally.");

const QString kDestination = QStringLiteral("/workspace-transfer/destination");
const QString kPreview = QStringLiteral("/workspace-transfer/preview");
const QString kLink = QStringLiteral("/workspace-transfer/link");

// Absent, non-boolean and non-object input reads as false, so an unclear "empty" answer counts as
// not empty and starts no copy.
bool flagAt(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// A missing key gives an empty text, which sameText refuses to match.
QString textOf(const Json& map, const char* key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(jsonText(*it));
}

// Identities and fingerprints are compared as texts; two missing ones never match.
bool sameText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a == b;
}

// Runs on a worker so a slow write doesn't stall the interface. The job captures its own copy of
// the value and needs nothing from the section, which may be gone before it ends.
QCoro::Task<void> writeChoice(Json choice)
{
    auto job = [choice] {
        StoragePreference().write(choice);
        return true;
    };
    co_await offThread(job);
}

QCoro::Task<void> writeAutomatic(bool on)
{
    auto job = [on] {
        StoragePreference().saveAutomatic(on);
        return true;
    };
    co_await offThread(job);
}

}  // namespace

SharedWorkspaceSectionState::SharedWorkspaceSectionState(SalesApi& client, std::function<void()> done, QObject* parent)
    : QObject(parent), m_client(client), m_done(std::move(done))
{
}

// Suspended actions hold their own shared pointer to the online client, so the object outlives
// this close; their next self check ends them.
SharedWorkspaceSectionState::~SharedWorkspaceSectionState()
{
    m_password.clear();
    if (m_online) m_online->close();
}

// Judged by the address the client uses now, not by the written preference: saving a choice alone
// doesn't change the answer.
bool SharedWorkspaceSectionState::shared() const
{
    return m_client.address() == SalesApi::onlineServiceAddress();
}

bool SharedWorkspaceSectionState::automaticShown() const
{
    return shared() && m_client.automaticSaving();
}

// The preview was made for the earlier selection. Without one copy() doesn't start, so the owner
// must inspect again first.
void SharedWorkspaceSectionState::setIncludePhotos(bool on)
{
    m_includePhotos = on;
    m_preview.reset();
    emit changed();
}

void SharedWorkspaceSectionState::setIncludeCustomers(bool on)
{
    m_includeCustomers = on;
    m_preview.reset();
    emit changed();
}

// Its signal also publishes m_error, m_status and m_copied, which the actions assign directly
// before ending here.
void SharedWorkspaceSectionState::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

void SharedWorkspaceSectionState::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit changed();
}

void SharedWorkspaceSectionState::setStatus(const QString& text)
{
    m_status = text;
    emit changed();
}

// The transfer may keep this callback longer than the section lives; the guarded pointer then
// turns late progress into a no-op.
TransferProgress SharedWorkspaceSectionState::progressIntoStatus()
{
    const QPointer<SharedWorkspaceSectionState> self(this);
    return [self](const QString& text) {
        if (self) self->setStatus(text);
    };
}

// Calls a local copy, because m_done itself is destroyed with the section if the callback takes it
// away.
void SharedWorkspaceSectionState::callDone()
{
    // The reopen it starts may take this section away: nothing is touched after it.
    const std::function<void()> done = m_done;
    if (done) done();
}

// Signs in with the typed account and returns the client, also kept in m_online for a later copy()
// or writeMode(). Failures are thrown to the calling action, which turns them into the error text.
QCoro::Task<std::shared_ptr<SalesApi>> SharedWorkspaceSectionState::connectOnline()
{
    const QPointer<SharedWorkspaceSectionState> self(this);
    if (m_online) m_online->close();
    m_online = ownClient(SalesApi::onlineServiceAddress());
    const std::shared_ptr<SalesApi> online = m_online;
    // The credentials are read before the first await, so edits made during the service check
    // don't alter this sign-in.
    Json body = Json::object();
    body["email"] = us(m_email.trimmed());
    body["password"] = us(m_password);
    // Checked before the password is sent: if this throws, the credentials never leave the
    // computer.
    co_await online->verifySharedService();
    co_await online->call(QStringLiteral("/auth/corvelo"), QStringLiteral("POST"), body);
    // Reached only after a successful sign-in; a failed one keeps the password so the owner can
    // try again.
    if (self) {
        m_password.clear();
        emit passwordCleared();
    }
    co_return online;
}

// Throws when the write fails, and then the session isn't handed over. Without an earlier sign-in
// m_online is null, and only the choice is written.
QCoro::Task<void> SharedWorkspaceSectionState::writeMode(bool shared, bool automatic)
{
    const QPointer<SharedWorkspaceSectionState> self(this);
    Json choice = Json::object();
    choice["mode"] = shared ? "shared" : "local";
    choice["automatic"] = automatic;
    co_await writeChoice(choice);
    if (!self) co_return;
    if (shared && m_online) {
        m_online->setAutomaticSaving(automatic);
        m_client.adoptOnlineSession(*m_online);
    }
}

// The callback runs only after a successful write, and last, since it may destroy the section.
QCoro::Task<void> SharedWorkspaceSectionState::changeMode(bool shared, bool automatic)
{
    if (m_busy) co_return;
    const QPointer<SharedWorkspaceSectionState> self(this);
    setBusy(true);
    setError(std::nullopt);
    bool written = false;
    try {
        co_await writeMode(shared, automatic);
        written = true;
    } catch (const std::exception& failure) {
        if (self) m_error = failureText(failure);
    }
    if (!self) co_return;
    setBusy(false);
    if (written) callDone();
}

// Signs in, asks whether the online business is empty and previews the local workspace. Three
// outcomes: empty online stores the preview for copy(); a finished copy of this same workspace
// marks it as copied; other records become the error.
QCoro::Task<void> SharedWorkspaceSectionState::inspect()
{
    if (m_busy) co_return;
    const QPointer<SharedWorkspaceSectionState> self(this);
    m_busy = true;
    m_error.reset();
    m_preview.reset();
    emit changed();
    SalesApi& client = m_client;
    try {
        const std::shared_ptr<SalesApi> online = co_await connectOnline();
        if (!self) co_return;
        const Json destination = co_await online->call(kDestination);
        if (!self) co_return;
        Json selection = Json::object();
        selection["photos"] = m_includePhotos;
        selection["crm"] = m_includeCustomers;
        Json preview = co_await client.call(kPreview, QStringLiteral("POST"), selection);
        if (!self) co_return;
        // One branch is a temporary, so the conditional yields a new value; binding it to a const
        // reference keeps it alive to the end of the block.
        const Json& completed = destination.is_object() && destination.contains("completedCopy")
                                    ? destination["completedCopy"]
                                    : Json();
        if (flagAt(destination, "empty")) {
            m_preview = std::move(preview);
        } else if (completed.is_object() &&
                   sameText(textOf(completed, "sourceWorkspaceId"), textOf(preview, "workspaceId")) &&
                   sameText(textOf(completed, "fingerprint"), textOf(preview, "fingerprint"))) {
            m_copied = true;
            m_status = kAlreadyCopied;
        } else {
            throw ApiException(kOnlineNotEmpty, 0);
        }
    } catch (const std::exception& failure) {
        if (!self) co_return;
        m_error = failureText(failure);
    }
    if (!self) co_return;
    setBusy(false);
}

// Needs the preview and the signed-in client that inspect() left behind; nothing is signed in
// here.
QCoro::Task<void> SharedWorkspaceSectionState::copy()
{
    if (m_busy || !m_preview) co_return;
    const QPointer<SharedWorkspaceSectionState> self(this);
    m_busy = true;
    m_error.reset();
    m_status = kPreparing;
    emit changed();
    // Taken into the coroutine's frame, so client, session and transfer function stay usable
    // during the await without going through the section.
    SalesApi& client = m_client;
    const std::shared_ptr<SalesApi> online = m_online;
    const WorkspaceCopy run = transfers.copy;
    try {
        if (!online) throw ApiException(QStringLiteral("Sign in to the online workspace first."), 0);
        co_await run(client, *online, *m_preview, progressIntoStatus());
        if (!self) co_return;
        m_copied = true;
        m_status = kCopyVerified;
    } catch (const std::exception& failure) {
        if (!self) co_return;
        m_error = failureText(failure);
    }
    if (!self) co_return;
    setBusy(false);
}

// The dialog needs the local side. When the open workspace is already online, a separate client
// for the default local address is made and the dialog is told to sign in there; otherwise the
// open client is lent.
QCoro::Task<void> SharedWorkspaceSectionState::syncBothWays()
{
    if (m_busy || !merge) co_return;
    const QPointer<SharedWorkspaceSectionState> self(this);
    const bool fresh = shared();
    const std::shared_ptr<SalesApi> local = fresh ? ownClient(QString::fromLatin1(kDefaultLocalAddress))
                                                  : borrowedClient(m_client);
    const MergeDialog dialog = merge;
    SalesApi& client = m_client;
    try {
        const bool synced = co_await dialog(local, fresh);
        // A dialog that ends without a completed sync leaves status and error as they were.
        if (self && synced) {
            client.notifyWorkspaceChanged();
            m_error.reset();
            setStatus(kSyncComplete);
        }
    } catch (const std::exception&) {
        // The dialog shows its own failures.
    }
    // Only the client made here is closed, on success and failure alike; the lent one still serves
    // the open workspace.
    if (fresh) local->close();
}

// Online this only flips the saved preference. For a local workspace, turning it on signs in,
// transfers and switches storage, and turning it off does nothing.
QCoro::Task<void> SharedWorkspaceSectionState::automatic(bool on)
{
    const QPointer<SharedWorkspaceSectionState> self(this);
    if (shared()) {
        setError(std::nullopt);
        try {
            // Written first, so a failed write leaves the client's flag, and with it the shown
            // switch, unchanged.
            co_await writeAutomatic(on);
            if (!self) co_return;
            m_client.setAutomaticSaving(on);
            emit changed();
        } catch (const std::exception& failure) {
            if (self) setError(failureText(failure));
        }
        co_return;
    }
    if (!on || m_busy) co_return;
    if (m_email.trimmed().isEmpty() || m_password.isEmpty()) {
        setError(kEnterAccount);
        co_return;
    }
    m_busy = true;
    m_error.reset();
    m_status = kConnecting;
    emit changed();
    bool connected = false;
    try {
        co_await connectAutomatically();
        connected = true;
    } catch (const WorkspaceSyncCancelled&) {
        if (self) m_status = kSyncPaused;
    } catch (const std::exception& failure) {
        if (self) m_error = failureText(failure);
    }
    if (!self) co_return;
    setBusy(false);
    if (connected) callDone();
}

// The steps of automatic(): compare accounts, then copy into an empty business or merge with a
// filled one, then write the mode. Any throw skips the rest, so the storage choice stays as it
// was.
QCoro::Task<void> SharedWorkspaceSectionState::connectAutomatically()
{
    const QPointer<SharedWorkspaceSectionState> self(this);
    SalesApi& client = m_client;
    const WorkspaceTransfers run = transfers;
    const std::shared_ptr<SalesApi> online = co_await connectOnline();
    if (!self) co_return;
    const Json localMe = co_await client.call(QStringLiteral("/me"));
    if (!self) co_return;
    const Json onlineMe = co_await online->call(QStringLiteral("/me"));
    if (!self) co_return;
    // The local account must be the owner and both emails must be present; they are compared in
    // lower case, so spelling that differs only in case still matches.
    const QString localEmail = textOf(localMe, "email").toLower();
    if (textOf(localMe, "role") != QLatin1String("owner") || !sameText(localEmail, textOf(onlineMe, "email").toLower()))
        throw ApiException(kSameOwner, 0);
    const Json destination = co_await online->call(kDestination);
    if (!self) co_return;
    if (flagAt(destination, "empty")) {
        Json selection = Json::object();
        selection["photos"] = true;
        selection["crm"] = true;
        const Json preview = co_await client.call(kPreview, QStringLiteral("POST"), selection);
        if (!self) co_return;
        // Asked again because building the preview takes time in which the business may have been
        // filled. The second answer decides from here on.
        const Json second = co_await online->call(kDestination);
        if (!self) co_return;
        const Json link = co_await client.call(kLink);
        if (!self) co_return;
        const QString linked = textOf(link, "workspaceId");
        const QString target = textOf(second, "workspaceId");
        // True when the link saved by an earlier run names this same online workspace, for
        // instance after a run that stopped before the mode was written.
        const bool sameWorkspace = sameText(linked, target);
        if (!flagAt(second, "empty") && !sameWorkspace) throw ApiException(kOtherBusiness, 0);
        if (sameWorkspace && textOf(link, "fingerprint") != textOf(preview, "fingerprint"))
            throw ApiException(kLinkDiffers, 0);
        // If the second answer is not empty, the link and fingerprint already matched, so the
        // upload is skipped and that answer serves as the copy's record. Otherwise the destination
        // is read once more after the copy.
        Json copied = second;
        if (flagAt(second, "empty")) {
            co_await run.copy(client, *online, preview, progressIntoStatus());
            if (!self) co_return;
            copied = co_await online->call(kDestination);
            if (!self) co_return;
        }
        const Json workspaceId = second.is_object() && second.contains("workspaceId") ? second["workspaceId"] : Json();
        co_await client.call(kLink, QStringLiteral("PUT"), AutomaticWorkspace::copyLinkBody(workspaceId, preview, copied));
        if (!self) co_return;
    } else {
        // The local pointer keeps the run alive until its await completes.
        const std::shared_ptr<MergeSyncRun> sync = run.sync(progressIntoStatus(), client, *online, conflicts);
        co_await sync->run();
        if (!self) co_return;
    }
    // Last on purpose: the app moves to shared storage only once the data is online.
    co_await writeMode(true, true);
}
