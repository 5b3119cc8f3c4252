/*
 * Turns the service's pending summary into the texts and button states of the sync strip, and
 * sends the requests that change it. Summary requests go through load, which hands a current
 * answer to take; take updates the bridge history, decides whether a run has just completed,
 * stores the summary, emits changed and sets the poll. The const getters work from the stored
 * summary, the input and a few flags at call time. Actions send their request first and then load
 * again, so what is shown comes from the service's answer. Where a coroutine goes on after an
 * await, a QPointer is tested before members are touched, because the object may be gone by then.
 */
#include "tally/sync/catalogue_sync_bar_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "tally/sync/tally_sync_values.h"

#include <QElapsedTimer>

#include <cmath>

namespace {

struct StageText
{
    const char* key;
    const char* text;
};

// barStageText searches this table from the top for an equal key, so the order carries no meaning
// as long as keys stay unique. An unlisted stage falls back to the general wording.
constexpr StageText kStages[] = {
    {"pushing", "Pushing staged edits & vouchers"},
    {"companies", "Verifying Tally company"},
    {"voucher-types", "Reading Tally Sale Books"},
    {"godowns", "Reading Tally godowns"},
    {"sales-ledgers", "Reading Tally sales ledgers"},
    {"state", "Checking Tally changes"},
    {"stock", "Syncing changed items"},
    {"balances", "Refreshing stock balances"},
    {"vouchers", "Syncing Sale Order & Sale Book vouchers"},
    {"parties", "Syncing Tally parties"},
    {"photo-scan", "Scanning photo hashes"},
    {"photos", "Downloading changed photos"},
    {"done", "Finalising"},
};

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Reads a missing key, a non-number or a map that is no object as 0, so callers can test for "more
// than zero" without checking the shape first.
double numberAt(const Json& map, const char* key)
{
    if (!map.is_object()) return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

// A count as the service gives it; a missing one is 0.
QString countAt(const Json& map, const char* key)
{
    if (!map.is_object()) return QStringLiteral("0");
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? qs(it->dump()) : QStringLiteral("0");
}

// The timer is held by a shared pointer because std::function may be copied: copies then measure
// from the same start. The values count from the creation of the state, so they can be compared
// with one another but not with the epoch milliseconds that barRelativeTime takes.
std::function<qint64()> monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

}  // namespace

QString barFormatEta(const Json& etaSeconds)
{
    // Fractions are cut off before the ranges are chosen, so 0.9 becomes 0 and reads "finishing…",
    // as does a value that is no number.
    const qint64 s = etaSeconds.is_number() ? qint64(std::trunc(etaSeconds.get<double>())) : 0;
    if (s < 1) return QStringLiteral("finishing…");
    if (s < 60) return QStringLiteral("~%1s left").arg(s);
    if (s >= 3600) return QStringLiteral("~%1h left").arg(double(s) / 3600, 0, 'f', 1);
    // Minutes are rounded up: 60 gives (60 + 59) / 60 = 1, while 61 gives 120 / 60 = 2. The hour
    // case has to be tested before this line; 3599 still arrives here and reads "~60m left".
    return QStringLiteral("~%1m left").arg((s + 59) / 60);
}

QString barRelativeTime(const Json& summary, qint64 nowMs)
{
    const Json last = summary.is_object() ? summary.value("lastCompletedRun", Json()) : Json();
    Json value = last.is_object() ? last.value("finishedAt", Json()) : Json();
    // Only a missing or null finishedAt falls back to lastSyncedAt. One that is present but no
    // number is not replaced and ends as "Not synced yet".
    if (value.is_null()) value = summary.is_object() ? summary.value("lastSyncedAt", Json()) : Json();
    if (!value.is_number()) return QStringLiteral("Not synced yet");
    const double at = std::trunc(value.get<double>());
    if (at < 1) return QStringLiteral("Not synced yet");
    const qint64 elapsed = nowMs - qint64(at);
    // A finish time ahead of nowMs gives a negative difference, which also lands here, so clocks
    // that disagree slightly never show a negative age.
    if (elapsed < kMinute) return QStringLiteral("Synced just now");
    if (elapsed < kHour) return QStringLiteral("Synced %1m ago").arg(elapsed / kMinute);
    // Whole hours decide the change to days: 23 h 59 min is 23 and stays "23h ago", 24 h is no
    // longer within 23 and becomes "1d ago".
    if (elapsed / kHour > 23) return QStringLiteral("Synced %1d ago").arg(elapsed / kDay);
    return QStringLiteral("Synced %1h ago").arg(elapsed / kHour);
}

QString barStageText(const Json& run)
{
    const std::string stage = stringAt(run, "stage");
    for (const StageText& entry : kStages)
        if (stage == entry.key) return QString::fromUtf8(entry.text);
    return QStringLiteral("Syncing");
}

QString barActiveSummaryLine(const Json& run)
{
    const Json counts = mapAt(run, "counts");
    const qint64 pushed = wholeCount(counts, "pushed");
    const qint64 failed = wholeCount(counts, "pushFailed");
    const qint64 outbound = wholeCount(run, "outboundTotal");
    QStringList parts;
    // The total is shown only while the run is pushing. With 3 pushed of 10 this reads "3/10
    // pushed"; in a later stage the same counts read "3 pushed". During pushing the part appears
    // even at 0 pushed.
    if (stringAt(run, "stage") == "pushing" && outbound > 0) parts << QStringLiteral("%1/%2 pushed").arg(pushed).arg(outbound);
    else if (pushed > 0) parts << QStringLiteral("%1 pushed").arg(pushed);
    if (failed > 0) parts << QStringLiteral("%1 unpushed").arg(failed);
    if (numberAt(counts, "imported") > 0) parts << countAt(counts, "imported") + QStringLiteral(" new");
    if (numberAt(counts, "updated") > 0) parts << countAt(counts, "updated") + QStringLiteral(" updated");
    if (numberAt(counts, "balances") > 0)
        parts << countAt(counts, "balances") + QLatin1Char(' ') + countWord(numberAt(counts, "balances"), QStringLiteral("balance"));
    const double photos = numberAt(counts, "photosAdded") + numberAt(counts, "photosUpdated");
    // Precision 15 keeps large sums in plain digits; with the default of 6, QString::number would
    // turn 1234567 into exponent form.
    if (photos > 0) parts << QString::number(photos, 'g', 15) + QLatin1Char(' ') + countWord(photos, QStringLiteral("photo"));
    const Json eta = run.is_object() ? run.value("etaSeconds", Json()) : Json();
    if (eta.is_number()) parts << barFormatEta(eta);
    // Zero counts add no part, so a run that has just begun can leave the list empty and needs
    // this sentence in its place.
    return parts.isEmpty() ? QStringLiteral("Running delta check with Bridge…") : parts.join(QStringLiteral(" · "));
}

QueueChip queueChip(const Json& summary)
{
    // Attention decides the tone, so it is tested before the staged count alone. With 3 staged and
    // 2 needing attention the chip reads "3 pending · 2 attention" in the danger tone; with 3 and
    // 0 it is amber; with 0 and 0 it only offers the receipt.
    const qint64 staged = wholeCount(summary, "totalStaged");
    const qint64 attention = wholeCount(summary, "attentionCount");
    if (attention >= 1 && staged >= 1)
        return {QStringLiteral("%1 pending · %2 attention").arg(staged).arg(attention), ChipTone::danger};
    if (attention >= 1) return {QStringLiteral("%1 needs attention").arg(attention), ChipTone::danger};
    if (staged >= 1)
        return {QStringLiteral("%1 pending ").arg(staged) + countWord(double(staged), QStringLiteral("change")),
                ChipTone::amber};
    return {QStringLiteral("Sync receipt"), ChipTone::neutral};
}

// The client is taken from m_input, not from the parameter, which has already been moved from.
// That relies on m_input being declared before m_api. The timer gets its interval here but is
// started only by schedulePoll.
CatalogueSyncBarState::CatalogueSyncBarState(CatalogueSyncBarInput input, QObject* parent)
    : QObject(parent), m_input(std::move(input)), m_api(m_input.api), m_clock(monotonicClock())
{
    m_poll.setInterval(kPollMillis);
    connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
}

// Calling dispose again after an earlier call is harmless: the flag is already set, and stopping
// the timer or disconnecting twice has no effect.
CatalogueSyncBarState::~CatalogueSyncBarState()
{
    dispose();
}

void CatalogueSyncBarState::initState()
{
    m_loading = true;
    if (m_api)
        m_changesSubscription = connect(m_api.data(), &SalesApi::workspaceChanges, this,
                                        &CatalogueSyncBarState::workspaceChanged);
    refresh();
}

void CatalogueSyncBarState::dispose()
{
    // Stopping the timer cannot recall a request already sent, so the flag is what makes its late
    // answer count for nothing, through gone.
    m_disposed = true;
    m_poll.stop();
    disconnect(m_changesSubscription);
}

void CatalogueSyncBarState::setInput(CatalogueSyncBarInput input)
{
    // The client stays the one the state subscribed to.
    input.api = m_input.api;
    m_input = std::move(input);
    // The getters read canSync and onOpenImport from the input, so a new one can change labels and
    // enabled states without a new summary.
    emit changed();
}

// The client is held by a QPointer, which turns null when the client is destroyed. Callers test
// this before using m_api, and again after an await.
bool CatalogueSyncBarState::gone() const
{
    return m_disposed || !m_api;
}

// A stored summary is known to be a JSON object, because load replaces other answers with an empty
// one. The getters can therefore call value() on it without a type check.
QString CatalogueSyncBarState::defaultGuid() const
{
    return m_summary ? shownText(m_summary->value("defaultCompanyGuid", Json())) : QString();
}

QString CatalogueSyncBarState::defaultName() const
{
    return m_summary ? shownText(m_summary->value("defaultCompanyName", Json())) : QString();
}

// Answers a null Json when there is no run or when its status is not an active one, so callers
// test is_object() and need not look at the status again.
Json CatalogueSyncBarState::activeRun() const
{
    const Json run = m_summary ? m_summary->value("activeRun", Json()) : Json();
    return run.is_object() && activeStatus(run) ? run : Json();
}

bool CatalogueSyncBarState::runActive() const
{
    return activeRun().is_object();
}

bool CatalogueSyncBarState::scheduledRun() const
{
    return exactlyTrue(activeRun(), "scheduled");
}

bool CatalogueSyncBarState::hasCompany() const
{
    return !defaultGuid().isEmpty();
}

bool CatalogueSyncBarState::autoSyncOn() const
{
    const Json autoSync = m_summary ? mapAt(*m_summary, "autoSync") : Json::object();
    return exactlyTrue(autoSync, "fast") || exactlyTrue(autoSync, "enabled");
}

// Keeps the bridge online through one bad answer. If it was ready at 10,000 ms and the next answer
// at 20,000 says paired but not ready, that is one miss within 25,000 ms and it still counts as
// online. A second miss in a row ends that, and so does reaching 35,000 ms. The result depends on
// the clock, so it can change without a new summary.
bool CatalogueSyncBarState::bridgeOnline() const
{
    if (!m_summary) return false;
    if (exactlyTrue(*m_summary, "bridgeReady")) return true;
    if (!exactlyTrue(*m_summary, "bridgePaired") || m_offlineMisses >= 2 || !m_lastBridgeReadyAt) return false;
    return now() - *m_lastBridgeReadyAt < kReadyGraceMs;
}

bool CatalogueSyncBarState::syncAllowed() const
{
    // Only a run that is not scheduled blocks a new start; a scheduled one in progress leaves the
    // button usable. syncButtonLabel makes the same distinction, so the two conditions must change
    // together.
    return m_input.canSync && !(runActive() && !scheduledRun()) && !m_starting && bridgeOnline() && hasCompany();
}

BridgeDot CatalogueSyncBarState::dot() const
{
    // Pairing is tested before readiness, here and in title, so that a bridge that was never
    // paired is not reported as offline.
    if (!m_summary || !exactlyTrue(*m_summary, "bridgePaired")) return BridgeDot::unpaired;
    if (!bridgeOnline()) return BridgeDot::offline;
    return runActive() ? BridgeDot::busy : BridgeDot::idle;
}

QString CatalogueSyncBarState::title() const
{
    if (!m_summary || !exactlyTrue(*m_summary, "bridgePaired")) return QStringLiteral("Bridge not connected");
    if (!bridgeOnline())
        return exactlyTrue(*m_summary, "bridgeRecentlySeen") ? QStringLiteral("Bridge online · waiting for Tally")
                                                             : QStringLiteral("Tally or Bridge offline");
    const QString name = defaultName();
    if (name.isEmpty()) return QStringLiteral("Bridge connected");
    const QString version = shownText(m_summary->value("bridgeVersion", Json()));
    return version.isEmpty() ? name : name + QStringLiteral(" · v") + version;
}

QString CatalogueSyncBarState::syncButtonLabel() const
{
    if (m_starting) return QStringLiteral("Starting…");
    if (!runActive() || scheduledRun())
        return hasCompany() ? QStringLiteral("Sync Catalogue") : QStringLiteral("Connect Tally");
    return QStringLiteral("Syncing…");
}

bool CatalogueSyncBarState::syncButtonEnabled() const
{
    if (syncAllowed()) return true;
    // Without a company the button leads to the import dialog, so it stays enabled if that
    // callback exists, even when canSync is false. pressSync follows the same two steps in the
    // same order.
    return !hasCompany() && bool(m_input.onOpenImport);
}

bool CatalogueSyncBarState::menuShown() const
{
    return m_input.canSync && hasCompany();
}

std::vector<SyncMenuEntry> CatalogueSyncBarState::menuEntries() const
{
    std::vector<SyncMenuEntry> entries{SyncMenuEntry::stock};
    if (m_summary && exactlyTrue(*m_summary, "photosEnabled")) entries.push_back(SyncMenuEntry::photos);
    if (autoSyncOn()) entries.push_back(SyncMenuEntry::manualOnly);
    if (m_input.onOpenImport) entries.push_back(SyncMenuEntry::import);
    return entries;
}

std::optional<QString> CatalogueSyncBarState::warningLine() const
{
    // During a run the warnings of the previous one are held back, and with nothing staged or
    // needing attention they are not shown either.
    if (!m_summary || runActive()) return std::nullopt;
    if (wholeCount(*m_summary, "totalStaged") < 1 && wholeCount(*m_summary, "attentionCount") < 1) return std::nullopt;
    const Json last = m_summary->value("lastCompletedRun", Json());
    const Json warnings = last.is_object() ? last.value("warnings", Json()) : Json();
    if (!warnings.is_array() || warnings.empty()) return std::nullopt;
    return shownText(warnings.front());
}

void CatalogueSyncBarState::workspaceChanged()
{
    // Limits bursts of events: after an answer at 5,000 ms an event at 6,000 is dropped, while one
    // at 6,200 passes. The limit is lifted while a run is active or a start is awaited, since an
    // event may then bring the news being waited for. A failed request does not set
    // m_lastRefreshAt and so does not extend the limit.
    if (!m_wasActive && !m_awaitingStart && m_lastRefreshAt && now() - *m_lastRefreshAt < kEventThrottleMs) return;
    refresh();
}

QCoro::Task<void> CatalogueSyncBarState::refresh()
{
    if (m_refreshing || gone()) co_return;
    co_await load();
}

QCoro::Task<void> CatalogueSyncBarState::reloadForQueue()
{
    co_await load();
}

QCoro::Task<void> CatalogueSyncBarState::load()
{
    if (gone()) co_return;
    const QPointer<CatalogueSyncBarState> self(this);
    // The number tells answers apart. If a poll tick sent request 7 and an action then sends 8,
    // the answer to 7 finds 8 here and is dropped, whichever arrives first.
    const quint64 mine = ++m_generation;
    m_refreshing = true;
    try {
        Json answer = co_await m_api->call(QStringLiteral("/catalogue/sync/pending-summary"));
        // This test must come before m_refreshing is cleared: an overtaken request would otherwise
        // clear the flag that belongs to the newer one and let refresh send yet another.
        if (!self || mine != m_generation) co_return;
        m_lastRefreshAt = now();
        m_refreshing = false;
        if (gone()) co_return;
        take(answer.is_object() ? std::move(answer) : Json::object());
    } catch (const std::exception&) {
        if (!self || mine != m_generation) co_return;
        m_refreshing = false;
        if (gone()) co_return;
        // The last summary stays, and so does the poll while it was armed.
        m_loading = false;
        emit changed();
    }
}

void CatalogueSyncBarState::take(Json answer)
{
    // Readiness clears the misses and renews the grace time that bridgeOnline measures. Losing the
    // pairing also forgets that time, so a bridge paired again later gets no grace from before.
    if (exactlyTrue(answer, "bridgeReady")) {
        m_lastBridgeReadyAt = now();
        m_offlineMisses = 0;
    } else if (exactlyTrue(answer, "bridgePaired")) {
        ++m_offlineMisses;
    } else {
        m_offlineMisses = 0;
        m_lastBridgeReadyAt.reset();
    }
    const Json run = answer.value("activeRun", Json());
    const bool active = run.is_object() && activeStatus(run);
    const Json last = answer.value("lastCompletedRun", Json());
    std::optional<QString> completedId;
    if (last.is_object() && last.contains("requestId") && !last["requestId"].is_null())
        completedId = shownText(last["requestId"]);
    // The first answer, and the answers between a start and its run, still carry the previous
    // completed run: only a newer one is this start's.
    const bool newer = completedId && completedId != m_lastCompletedRequestId;
    // A run seen active and now gone completes even if the completed id is unchanged. Otherwise
    // the id must be new and there must be something to compare it with: a first answer naming run
    // A, with no start awaited, completes nothing, while a later one naming B does. This reads
    // m_wasActive and m_lastCompletedRequestId as the previous answer left them, so both are
    // updated only afterwards.
    const bool completed = !active && completedId
                           && (m_wasActive || (newer && (m_awaitingStart || m_lastCompletedRequestId.has_value()
                                                         || completedId == m_startedRequestId)));
    if (active || completed) m_awaitingStart = false;
    m_wasActive = active;
    if (completedId) m_lastCompletedRequestId = completedId;
    m_summary = std::move(answer);
    m_loading = false;
    m_error.reset();
    emit changed();
    schedulePoll(active);
    // The callback comes last, when the summary, flags and poll already describe the finished run,
    // so code it calls reads the new state.
    if (completed && m_input.onCompleted) m_input.onCompleted();
}

void CatalogueSyncBarState::schedulePoll(bool active)
{
    m_poll.stop();
    // Each answer that shows an active run restarts the interval, so the next tick comes a full
    // 2200 ms after the answer and not after the request.
    if (active && !m_disposed) m_poll.start();
}

void CatalogueSyncBarState::pressSync()
{
    if (syncAllowed()) {
        triggerSync();
        return;
    }
    if (!hasCompany() && m_input.onOpenImport) m_input.onOpenImport();
}

void CatalogueSyncBarState::chooseMenu(SyncMenuEntry entry)
{
    switch (entry) {
    case SyncMenuEntry::stock: triggerSync(QStringLiteral("stock")); break;
    case SyncMenuEntry::photos: triggerSync(QStringLiteral("photos")); break;
    case SyncMenuEntry::manualOnly: disableAutoSync(); break;
    case SyncMenuEntry::import:
        if (m_input.onOpenImport) m_input.onOpenImport();
        break;
    }
}

QCoro::Task<void> CatalogueSyncBarState::triggerSync(std::optional<QString> mode)
{
    if (!m_summary || m_starting || gone()) co_return;
    const QString guid = defaultGuid();
    const QString name = defaultName();
    // Both are copied before the first await, because a summary arriving during the request would
    // replace the ones in m_summary.
    if (guid.isEmpty() || name.isEmpty()) {
        if (m_input.onOpenImport) m_input.onOpenImport();
        co_return;
    }
    const QString chosen = mode.value_or(exactlyTrue(*m_summary, "photosEnabled") ? QStringLiteral("both")
                                                                                 : QStringLiteral("stock"));
    // A press after a failed start sends the same id, so a start the service did take is not
    // started twice.
    if (!m_pendingStart || m_pendingStart->first != chosen) m_pendingStart = std::pair{chosen, requestId()};
    // The id belongs to a mode: a failed "stock" start pressed again as "stock" reuses it, while
    // "photos" gets a new one. Success clears the pair, so the next press is a new start.
    const QString id = m_pendingStart->second;
    const QPointer<CatalogueSyncBarState> self(this);
    // Set before the first suspension, so a second press meanwhile returns at the guard above.
    m_starting = true;
    m_error.reset();
    emit changed();
    try {
        Json body = Json::object();
        body["requestId"] = us(id);
        body["companyName"] = us(name);
        body["mode"] = us(chosen);
        body["full"] = false;
        body["delta"] = true;
        body["pushOutbound"] = true;
        body["syncVouchers"] = true;
        co_await m_api->call(companySyncPath(guid), QStringLiteral("POST"), body);
        if (!self) co_return;
        if (m_pendingStart && m_pendingStart->second == id) m_pendingStart.reset();
        // Both must be set before load, because take uses them to tell this start's run from the
        // previous completed one. m_starting stays true until that summary is in, so the label
        // does not fall back to "Sync Catalogue" in between. load catches its own failures, so the
        // handler below reports a failed start and not a failed reload.
        m_startedRequestId = id;
        m_awaitingStart = true;
        if (!gone()) co_await load();
    } catch (const std::exception& failure) {
        if (!self) co_return;
        if (!gone()) m_error = failureText(failure);
    }
    if (!self || gone()) co_return;
    m_starting = false;
    emit changed();
}

QCoro::Task<void> CatalogueSyncBarState::controlActive(QString action)
{
    if (gone()) co_return;
    const Json run = activeRun();
    // The active run names its own company, which need not be the default one, so control goes
    // there first and the default is the fallback.
    QString guid = run.is_object() ? shownText(run.value("companyGuid", Json())) : QString();
    if (guid.isEmpty()) guid = defaultGuid();
    if (guid.isEmpty()) co_return;
    const QPointer<CatalogueSyncBarState> self(this);
    try {
        Json body = Json::object();
        body["action"] = us(action);
        co_await m_api->call(companySyncPath(guid) + QStringLiteral("/control"), QStringLiteral("POST"), body);
        if (self && !gone()) co_await load();
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_error = failureText(failure);
        emit changed();
    }
}

QCoro::Task<void> CatalogueSyncBarState::disableAutoSync()
{
    if (!m_summary || gone()) co_return;
    const QString guid = defaultGuid();
    const QString name = defaultName();
    if (guid.isEmpty() || name.isEmpty()) co_return;
    // Read before the request, because a summary that arrives during it could already have dropped
    // the run.
    const bool cancelScheduled = scheduledRun();
    const QPointer<CatalogueSyncBarState> self(this);
    try {
        Json body = Json::object();
        body["enabled"] = false;
        body["fast"] = false;
        body["companyName"] = us(name);
        co_await m_api->call(companySyncPath(guid) + QStringLiteral("/permission"), QStringLiteral("PUT"), body);
        if (!self || gone()) co_return;
    } catch (const std::exception& failure) {
        if (!self || gone()) co_return;
        m_error = failureText(failure);
        emit changed();
        co_return;
    }
    // controlActive loads a summary after its request, so only the other branch needs a load of
    // its own.
    if (cancelScheduled) co_await controlActive(QStringLiteral("cancel"));
    else co_await load();
}

QCoro::Task<void> CatalogueSyncBarState::setSyncParties(bool syncParties)
{
    if (!m_summary || gone()) co_return;
    const QString guid = defaultGuid();
    const QString name = defaultName();
    // Nothing is sent without both, so the switch must not show a change that was not made.
    if (guid.isEmpty() || name.isEmpty())
        throw ApiException(QStringLiteral("Choose the default Tally company in the Tally import first."));
    // The request carries enabled and fast as the last summary had them, so that syncParties is
    // the only setting meant to change. There is no try here: a failure reaches the awaiting
    // caller.
    const Json autoSync = mapAt(*m_summary, "autoSync");
    Json body = Json::object();
    body["enabled"] = exactlyTrue(autoSync, "enabled");
    body["fast"] = exactlyTrue(autoSync, "fast");
    body["syncParties"] = syncParties;
    body["companyName"] = us(name);
    const QPointer<CatalogueSyncBarState> self(this);
    co_await m_api->call(companySyncPath(guid) + QStringLiteral("/permission"), QStringLiteral("PUT"), body);
    if (self && !gone()) co_await load();
}

QCoro::Task<void> CatalogueSyncBarState::retryAttention(std::optional<QString> productId, std::optional<QString> recordId)
{
    if (gone()) co_return;
    // An absent id is left out rather than sent as null. With neither id the body is an empty
    // object that names no particular item.
    Json body = Json::object();
    if (productId) body["productId"] = us(*productId);
    if (recordId) body["recordId"] = us(*recordId);
    const QPointer<CatalogueSyncBarState> self(this);
    co_await m_api->call(QStringLiteral("/catalogue/sync/retry-attention"), QStringLiteral("POST"), body);
    if (self && !gone()) co_await load();
}

QCoro::Task<void> CatalogueSyncBarState::discardStaged(QString kind, std::optional<QString> productId,
                                                       std::optional<QString> recordId)
{
    if (gone()) co_return;
    Json body = Json::object();
    body["kind"] = us(kind);
    if (productId) body["productId"] = us(*productId);
    if (recordId) body["recordId"] = us(*recordId);
    const QPointer<CatalogueSyncBarState> self(this);
    co_await m_api->call(QStringLiteral("/catalogue/sync/discard-staged"), QStringLiteral("POST"), body);
    // Reached only when the request succeeded, since an exception leaves the coroutine before it;
    // the summary is then loaded even if a poll request is in flight.
    if (self && !gone()) co_await load();
}
