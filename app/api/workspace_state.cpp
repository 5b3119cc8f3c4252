/*
 * Keeps one workspace's JSON snapshot current and tells the shell when to redraw. One timer checks
 * the user's access and, when online, another asks for the workspace's revision; a new revision
 * notifies the API client, whose workspaceChanges signal starts a background reload. Replacements
 * go through adopt, which decides whether the content is new, swaps it in and publishes. Network
 * operations are coroutines that can outlive this object, so after waiting they test a guarded
 * pointer before touching members. Once end has run, late answers are discarded.
 */
#include "api/workspace_state.h"

#include "api/api_exception.h"
#include "api/body_codec.h"
#include "api/data_paths.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/snapshot_reader.h"
#include "api/values.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using std::chrono::milliseconds;

// Read when a WorkspaceState is constructed, so a change affects only those created afterwards.
milliseconds g_accessInterval{30000};
milliseconds g_versionInterval{12000};

// An exception that carries no HTTP status gives 0, which matches none of the sign-out checks.
int statusOf(const std::exception& error)
{
    const auto* api = dynamic_cast<const ApiException*>(&error);
    return api ? api->status() : 0;
}

std::optional<QString> revisionText(const Json& map)
{
    return optionalTextAt(map, "revision");
}

// What a snapshot's revision stands for. Two snapshots of one revision hold the same lists for
// the same user, rights and day, which are compared: these, the bulk of a large workspace's
// snapshot, never are.
constexpr std::array<std::string_view, 5> kRevisionLists = {"leads", "activities", "products", "quotes",
                                                             "customerSummary"};

bool revisionList(const std::string& key)
{
    return std::find(kRevisionLists.begin(), kRevisionLists.end(), key) != kRevisionLists.end();
}

// Whether `next` says what `held` says: the revision its lists were served under, and every
// other part of it alike. Without a revision on either side it counts as new.
bool sameSnapshot(const Json& held, const std::optional<QString>& listsRevision, const Json& next)
{
    // With equal sizes, finding each key of `next` in `held` proves that both have the same keys,
    // so a part that disappeared also counts as a change.
    if (!listsRevision || revisionText(next) != listsRevision || held.size() != next.size()) return false;
    for (auto it = next.begin(); it != next.end(); ++it) {
        const auto there = held.find(it.key());
        if (there == held.end()) return false;
        if (!revisionList(it.key()) && *there != it.value()) return false;
    }
    return true;
}

// Empties a list of the snapshot; whether it held anything (or was missing).
bool emptied(Json& snapshot, const char* key)
{
    // Indexing creates a missing key as null, which is then replaced by an empty array and
    // reported as a change. A second call on the same key returns false.
    Json& list = snapshot[key];
    if (list.is_array() && list.empty()) return false;
    list = Json::array();
    return true;
}

}  // namespace

// Takes over the opening snapshot, then starts the polling. Anything but an object is replaced by
// an empty one, because later code looks up keys in it without checking again.
WorkspaceState::WorkspaceState(SalesApi& api, Json data, Hooks hooks, QObject* parent)
    : QObject(parent), m_api(api), m_data(std::make_shared<Json>(std::move(data))), m_hooks(std::move(hooks))
{
    if (!m_data->is_object()) *m_data = Json::object();
    // Kept so that refresh can tell when the client has since been pointed at another address.
    m_initialAddress = m_api.address();
    m_revision = revisionText(*m_data);
    // The two revisions part ways later: m_revision follows what the version poll last saw, while
    // m_listsRevision describes the lists actually held.
    m_listsRevision = m_revision;
    m_online = m_api.online();

    if (m_online) {
        const QPointer<WorkspaceState> self(this);
        auto ask = m_hooks.confirmOnlineSave;
        // The callback is stored in the client, which may outlive this object, hence the guarded
        // pointer and the copied hook. It is a plain function that returns a task, not a
        // coroutine, so no coroutine frame depends on its captures.
        m_api.confirmOnlineSave = [self, ask](QString path) -> QCoro::Task<bool> {
            // A shell that is gone refuses every save at once.
            if (!self || !self->alive() || !ask) return []() -> QCoro::Task<bool> { co_return false; }();
            return ask(std::move(path));
        };
        m_changeSubscription = connect(&m_api, &SalesApi::workspaceChanges, this, [this] { refreshOnline(); });
        m_versionTimer.setInterval(g_versionInterval);
        connect(&m_versionTimer, &QTimer::timeout, this, [this] { checkOnlineVersion(); });
        m_versionTimer.start();
        // Without a revision in the opening snapshot there is nothing to compare with, so a
        // baseline is fetched now instead of one interval later.
        if (!m_revision) checkOnlineVersion();
    }

    // The client already took the snapshot's access record from the bootstrap answer.
    if (m_api.sessionCookie()) {
        // The client is passed as an argument, not captured: the coroutine may still be waiting
        // after the constructor returns, when this local lambda and any captures would be gone.
        auto load = [](SalesApi& api) -> QCoro::Task<void> {
            try {
                co_await api.loadQuarnRuntime();
            } catch (const std::exception&) {
                // The runtime is optional; the workspace opens without it.
            }
        };
        load(m_api);
    }

    m_accessTimer.setInterval(g_accessInterval);
    connect(&m_accessTimer, &QTimer::timeout, this, [this] { checkAccess(); });
    m_accessTimer.start();

    // The guide path is optional: a failure leaves it empty and the workspace still opens.
    try {
        m_guideFile = projectRoot() + QStringLiteral("/data/client/guides/") + guideKey(user()) + QStringLiteral(".json");
    } catch (const std::exception&) {
        m_guideFile.clear();
    }
}

WorkspaceState::~WorkspaceState()
{
    // Stops the timers and withdraws the save callback before the snapshot is given up. Calling it
    // again after the shell already did is harmless, as end returns at once the second time.
    end();
    dropOffThread(std::move(m_data));
}

void WorkspaceState::setPollIntervalsForTests(milliseconds access, milliseconds version)
{
    g_accessInterval = access;
    g_versionInterval = version;
}

// Joins workspace and user id, so "ws1:u2" becomes "d3MxOnUy". The URL alphabet has no slash,
// which lets the result serve as a file name. A missing id leaves its side of the colon empty.
QString WorkspaceState::guideKey(const Json& user)
{
    const QString id = user.is_object() && user.contains("workspace_id") ? qs(jsonText(user["workspace_id"])) : QString();
    const QString userId = user.is_object() && user.contains("id") ? qs(jsonText(user["id"])) : QString();
    const QByteArray text = (id + QLatin1Char(':') + userId).toUtf8();
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void WorkspaceState::firstFrameShown()
{
    if (!alive()) return;
    // This reload is not limited to online workspaces, as refreshOnline does not look at m_online.
    if (m_data->value("deferred", false) == true) refreshOnline();
}

void WorkspaceState::end()
{
    if (m_ended) return;
    m_ended = true;
    m_accessTimer.stop();
    m_versionTimer.stop();
    disconnect(m_changeSubscription);
    // Cleared only when online, because only then did the constructor set it.
    if (m_online) m_api.confirmOnlineSave = nullptr;
}

// The comparison must come first, while m_listsRevision still describes the held lists and neither
// snapshot has been moved from. Publishing happens even for an equal snapshot; only the version
// number then stays, which is how pages can skip the work.
void WorkspaceState::adopt(Json next)
{
    if (!sameSnapshot(*m_data, m_listsRevision, next)) ++m_snapshotVersion;
    m_listsRevision = revisionText(next);
    // The same object takes the new content, so what refers to it reads the new snapshot; the
    // old content is freed on a worker.
    Json old = std::move(*m_data);
    *m_data = std::move(next);
    dropOffThread(std::move(old));
    publish();
}

void WorkspaceState::publish()
{
    emit snapshotChanged();
    emit changed();
}

bool WorkspaceState::can(const QString& key, bool fallback) const
{
    return m_api.can(key, fallback);
}

// Without a sub-section the section's earlier choice stays. Section and sub-section are both
// stored before the first signal, so a listener sees the finished state.
void WorkspaceState::go(SectionId section, std::optional<QString> subSection)
{
    if (m_hooks.sectionKnown && !m_hooks.sectionKnown(section)) return;
    m_section = section;
    const bool moved = subSection && chooseSubSection(section, *subSection);
    emit changed();
    if (moved) emit subSectionChanged(section);
}

QString WorkspaceState::subSection(SectionId section) const
{
    const auto kept = m_subSections.find(section);
    return kept == m_subSections.end() ? QString() : kept->second;
}

// Records the choice without opening the section; go does both.
void WorkspaceState::setSubSection(SectionId section, const QString& key)
{
    if (!chooseSubSection(section, key)) return;
    emit changed();
    emit subSectionChanged(section);
}

bool WorkspaceState::chooseSubSection(SectionId section, const QString& key)
{
    // A section seen for the first time starts with an empty key, so choosing an empty key there
    // counts as no change.
    QString& kept = m_subSections[section];
    if (kept == key) return false;
    kept = key;
    return true;
}

void WorkspaceState::setDrawerOpen(bool open)
{
    if (m_drawerOpen == open) return;
    m_drawerOpen = open;
    emit changed();
}

void WorkspaceState::setWide(bool wide)
{
    if (m_wide == wide) return;
    m_wide = wide;
    emit changed();
}

Json& WorkspaceState::keptState(SectionId section)
{
    // A map does not move its entries when others are added, so a reference handed out earlier
    // stays valid.
    Json& kept = m_keptStates[section];
    if (!kept.is_object()) kept = Json::object();
    return kept;
}

QObject* WorkspaceState::keptObject(SectionId section)
{
    QObject*& kept = m_keptObjects[section];
    // The workspace is the parent, so the object lives until the workspace is destroyed.
    if (!kept) kept = new QObject(this);
    return kept;
}

QWidget* WorkspaceState::floatingControl(SectionId section) const
{
    const auto it = m_floatingControls.find(section);
    return it == m_floatingControls.end() ? nullptr : it->second.data();
}

void WorkspaceState::setFloatingControl(SectionId section, QWidget* control)
{
    // Null takes the control back. The stored guarded pointer also turns null by itself when the
    // page deletes its widget.
    m_floatingControls[section] = control;
    emit floatingControlChanged(section);
    emit changed();
}

// The reload a user asks for: unlike refreshOnline it shows the busy state and reports failures.
QCoro::Task<void> WorkspaceState::refresh()
{
    const QPointer<WorkspaceState> self(this);
    if (!alive()) co_return;
    // The held snapshot belongs to the first address, so after a move the whole workspace is
    // reopened instead of mixing in an answer from elsewhere.
    if (m_api.address() != m_initialAddress) {
        co_await reopen();
        co_return;
    }
    m_busy = true;
    emit changed();
    try {
        Json answer = co_await m_api.bootstrap();
        if (!self || !self->alive()) co_return;
        adopt(std::move(answer));
    } catch (const std::exception& error) {
        if (!self || !self->alive()) co_return;
        // The session has ended. Busy is reset before the hook, and the coroutine returns right
        // after it, since the hook may lead to this object being dropped.
        if (statusOf(error) == 401) {
            m_busy = false;
            if (m_hooks.signOut) m_hooks.signOut();
            co_return;
        }
        emit notice(failureText(error));
    }
    // Tested again because adopt and the notice emit signals, and a listener may have ended the
    // workspace meanwhile.
    if (!self || !self->alive()) co_return;
    m_busy = false;
    emit changed();
}

QCoro::Task<void> WorkspaceState::reopen()
{
    const QPointer<WorkspaceState> self(this);
    if (!m_hooks.reopen) co_return;
    // The copy lives in the coroutine's frame, so the hook outlasts the wait even if this object
    // does not.
    auto reopen = m_hooks.reopen;
    try {
        co_await reopen();
    } catch (const std::exception& error) {
        // The refresh that asked for it shows the failure; it never fails its caller.
        if (self && self->alive()) emit notice(failureText(error));
    }
}

// The shell leaves only after the server has accepted the logout; on a failure the workspace stays
// open and shows why.
QCoro::Task<void> WorkspaceState::signOut()
{
    const QPointer<WorkspaceState> self(this);
    try {
        co_await m_api.call(QStringLiteral("/logout"), QStringLiteral("POST"), Json::object());
        if (!self || !self->alive()) co_return;
        if (m_hooks.signOut) m_hooks.signOut();
    } catch (const std::exception& error) {
        if (self && self->alive()) emit notice(failureText(error));
    }
}

QCoro::Task<void> WorkspaceState::checkAccess()
{
    const QPointer<WorkspaceState> self(this);
    // Keeps a slow answer from overlapping with the next tick.
    if (m_checkingAccess || !alive()) co_return;
    m_checkingAccess = true;
    try {
        Json answer = co_await m_api.call(QStringLiteral("/access"));
        if (!self) co_return;
        if (self->alive()) {
            Json& held = (*m_data)["access"];
            // Compared before the move below, which leaves `answer` without its content. The lost
            // list revision further down makes the next replacement count as new, so lists that
            // return after a right is restored are noticed.
            const bool moved = held != answer;
            held = std::move(answer);
            const bool pruned = pruneToAccess();
            // Pruned lists no longer are what their revision stands for.
            if (pruned) m_listsRevision.reset();
            if (moved || pruned) ++m_snapshotVersion;
            publish();
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        const int status = statusOf(error);
        // Only a refused session or right signs the user out. Other failures, such as a lost
        // connection, leave the workspace open until the next tick.
        if (self->alive() && (status == 401 || status == 403)) {
            m_checkingAccess = false;
            if (m_hooks.signOut) m_hooks.signOut();
            co_return;
        }
    }
    m_checkingAccess = false;
}

bool WorkspaceState::pruneToAccess()
{
    Json& data = *m_data;
    bool pruned = false;
    if (!can(QStringLiteral("crm.view"))) {
        // Each list is emptied in its own statement; joining the calls with || would skip the
        // second once the first returned true.
        pruned |= emptied(data, "leads");
        pruned |= emptied(data, "activities");
    }
    if (!can(QStringLiteral("catalogue.view"))) pruned |= emptied(data, "products");
    if (!can(QStringLiteral("quotations.view"))) pruned |= emptied(data, "quotes");
    // Kept states are not part of the snapshot, so clearing them does not count as pruned. They
    // are emptied in place, which keeps references to them valid.
    if (m_hooks.sectionAllowed)
        for (auto& [section, kept] : m_keptStates)
            if (!m_hooks.sectionAllowed(*this, section)) kept = Json::object();
    return pruned;
}

QCoro::Task<void> WorkspaceState::checkOnlineVersion()
{
    const QPointer<WorkspaceState> self(this);
    // A reload already under way makes this check needless.
    if (m_refreshingOnline || !alive()) co_return;
    try {
        const Json answer = co_await m_api.call(QStringLiteral("/workspace-version"));
        if (!self || !self->alive()) co_return;
        const std::optional<QString> seen = revisionText(answer);
        // An answer without a revision tells nothing to compare.
        if (!seen) co_return;
        // The first revision seen is only a baseline. From then on, holding "r1" and receiving
        // "r1" does nothing, while "r2" is stored, marks the kept states and notifies the client.
        if (!m_revision) {
            m_revision = seen;
            co_return;
        }
        if (*seen == *m_revision) co_return;
        // Stored before the notification, so the next tick does not announce the same revision
        // again. The stale marks are also set first, so whoever reacts already finds them.
        m_revision = seen;
        for (auto& [section, kept] : m_keptStates) kept["stale"] = true;
        m_api.notifyWorkspaceChanged();
    } catch (const std::exception&) {
        // Only a hint that something moved; the next tick asks again.
    }
}

QCoro::Task<void> WorkspaceState::refreshOnline()
{
    const QPointer<WorkspaceState> self(this);
    if (m_refreshingOnline || !alive()) co_return;
    m_refreshingOnline = true;
    try {
        Json copy = co_await m_api.bootstrap();
        if (!self) co_return;
        if (self->alive()) {
            // The client's current notice wins; otherwise the one already shown is carried over,
            // since replacing the snapshot would drop it before the user dismissed it.
            if (const auto& held = m_api.storageNotice()) {
                copy["storageNotice"] = us(*held);
            } else if (const auto notice = m_data->find("storageNotice"); notice != m_data->end()) {
                copy["storageNotice"] = *notice;
            }
            adopt(std::move(copy));
        }
    } catch (const std::exception&) {
        // A sign-in that ended is found by the next access check.
        if (!self) co_return;
    }
    m_refreshingOnline = false;
}

void WorkspaceState::replaceSnapshot(Json data)
{
    // Anything but an object is ignored and the held snapshot stays.
    if (!data.is_object()) return;
    adopt(std::move(data));
}

Json WorkspaceState::user() const
{
    return snapshotUser(*m_data);
}

bool WorkspaceState::owner() const
{
    return stringAt(user(), "role") == "owner";
}

std::vector<Json> WorkspaceState::leads() const
{
    return snapshotLeads(*m_data);
}

std::vector<Json> WorkspaceState::activities() const
{
    return snapshotActivities(*m_data);
}

std::vector<Json> WorkspaceState::quotes() const
{
    return snapshotQuotes(*m_data);
}

std::vector<Json> WorkspaceState::products() const
{
    return snapshotProducts(*m_data);
}

std::vector<Json> WorkspaceState::products(std::size_t limit) const
{
    return snapshotProducts(*m_data, limit);
}

std::vector<Json> WorkspaceState::open() const
{
    return openLeads(*m_data);
}

std::vector<Json> WorkspaceState::due() const
{
    return dueLeads(*m_data);
}

int WorkspaceState::pendingOrderApprovals() const
{
    // The leading :: selects the free function; without it the name would find this method, which
    // takes no argument.
    return ::pendingOrderApprovals(*m_data);
}

std::optional<QString> WorkspaceState::storageNotice() const
{
    const auto it = m_data->find("storageNotice");
    // An empty or non-text notice counts as none.
    if (it == m_data->end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return qs(it->get<std::string>());
}

void WorkspaceState::setPendingOrderApprovals(const Json& count)
{
    const auto held = m_data->find("pendingOrderApprovals");
    // An equal count leaves the version alone, so pages see no new snapshot, yet the signals still
    // go out.
    if (held == m_data->end() || *held != count) {
        (*m_data)["pendingOrderApprovals"] = count;
        ++m_snapshotVersion;
    }
    publish();
}

void WorkspaceState::dismissStorageNotice()
{
    // The erase reports how many entries it removed, so dismissing twice raises the version only
    // once.
    if (m_data->erase("storageNotice") > 0) ++m_snapshotVersion;
    publish();
}
