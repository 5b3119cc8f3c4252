/*
 * Keeps the latest sync status of one company and sends the user's actions for it. A status answer
 * travels from load() to take(), which replaces the fields behind the getters, and changed() then
 * tells listeners to read them again. Actions go through perform(), which admits one at a time and
 * follows a successful request with a fresh load(). The object may be destroyed or disposed while
 * a request is out, so load() and perform() check for that before they touch members again.
 */
#include "tally/sync/tally_sync_panel_state.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "tally/sync/tally_sync_values.h"

#include <cmath>

namespace {

struct StageText
{
    const char* key;
    const char* text;
};

constexpr StageText kStages[] = {
    {"pushing", "Pushing Nabru updates & vouchers to Tally"},
    {"companies", "Checking company"},
    {"voucher-types", "Refreshing Tally Sale Books & voucher types"},
    {"godowns", "Refreshing Tally godowns"},
    {"sales-ledgers", "Refreshing Tally sales ledgers"},
    {"state", "Checking for changes"},
    {"stock", "Importing stock details"},
    {"balances", "Refreshing stock quantities"},
    {"vouchers", "Syncing Sale Order & Sale Book vouchers"},
    {"parties", "Syncing Tally party / customer master"},
    {"photo-scan", "Scanning photo hashes"},
    {"photos", "Syncing photos"},
    {"done", "Finished"},
};

// A counter as the service gives it; missing, null or not a number shows 0.
QString counter(const Json& counts, const char* key)
{
    if (!counts.is_object()) return QStringLiteral("0");
    const auto it = counts.find(key);
    if (it == counts.end() || !it->is_number()) return QStringLiteral("0");
    // The JSON form keeps the number as sent: 12 shows as "12" and 12.5 as "12.5".
    return qs(it->dump());
}

double counterValue(const Json& counts, const char* key)
{
    if (!counts.is_object()) return 0;
    const auto it = counts.find(key);
    return it != counts.end() && it->is_number() ? it->get<double>() : 0;
}

}  // namespace

// setMode() accepts only the values listed here, so a new mode has to be added to this list first.
const std::vector<TallySyncMode>& tallySyncModes()
{
    static const std::vector<TallySyncMode> modes{
        {"both", "Stock and photos"}, {"stock", "Stock only"}, {"photos", "Photos only"}};
    return modes;
}

QString panelStageText(const Json& run)
{
    const std::string stage = stringAt(run, "stage");
    // Compares the text, not the pointers; a stage without an entry falls through to the empty
    // result.
    for (const StageText& entry : kStages)
        if (stage == entry.key) return QString::fromUtf8(entry.text);
    return {};
}

QString panelEtaText(const Json& run)
{
    const Json eta = run.is_object() ? run.value("etaSeconds", Json()) : Json();
    if (!eta.is_number()) return QStringLiteral("Estimating time after the first reads…");
    const double seconds = eta.get<double>();
    if (seconds < 60) return QStringLiteral("Estimated remaining: under a minute");
    // Rounds up, so the estimate never promises too little: 60 seconds gives 1 minute, 61 gives 2.
    const auto minutes = qint64(std::ceil(seconds / 60));
    return QStringLiteral("Estimated remaining: ") + counted(minutes, QStringLiteral("minute"));
}

QStringList panelCountLines(const Json& run)
{
    // A missing or malformed map becomes an empty one, so the fixed lines still appear, with
    // zeros.
    const Json counts = mapAt(run, "counts");
    const auto c = [&counts](const char* key) { return counter(counts, key); };
    QStringList lines{
        QStringLiteral("Stock: %1 added · %2 updated · %3 unchanged · %4 need review")
            .arg(c("imported"), c("updated"), c("unchanged"), c("review")),
        QStringLiteral("Quantities refreshed: ") + c("balances"),
        QStringLiteral("Photos: %1 added · %2 updated · %3 unchanged · %4 skipped")
            .arg(c("photosAdded"), c("photosUpdated"), c("photosUnchanged"), c("photosSkipped")),
    };
    // One non-zero count brings in the whole line: with only partiesUpdated at 2 it reads 0, 0, 0
    // and 2.
    const double others = counterValue(counts, "saleOrdersSynced") + counterValue(counts, "saleBooksSynced")
                          + counterValue(counts, "partiesImported") + counterValue(counts, "partiesUpdated");
    if (others > 0)
        lines << QStringLiteral("Orders/Sales/Parties: %1 Sale Orders · %2 Sale Books · %3 parties added · %4 updated")
                     .arg(c("saleOrdersSynced"), c("saleBooksSynced"), c("partiesImported"), c("partiesUpdated"));
    return lines;
}

TallySyncPanelState::TallySyncPanelState(SalesApi& api, QString guid, QString companyName, QObject* parent)
    : QObject(parent), m_api(&api), m_guid(std::move(guid)), m_companyName(std::move(companyName))
{
    m_poll.setInterval(kPollMillis);
    // The timer only gets its interval here; it runs once initState() or resumePolling() starts
    // it.
    connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
}

TallySyncPanelState::~TallySyncPanelState()
{
    dispose();
}

void TallySyncPanelState::initState()
{
    refresh();
    m_poll.start();
}

void TallySyncPanelState::dispose()
{
    // Never set back, so a disposed state cannot be resumed and gone() stays true.
    m_disposed = true;
    m_poll.stop();
}

void TallySyncPanelState::pausePolling()
{
    // A request already in flight is not cancelled, and its answer is still taken.
    m_poll.stop();
}

void TallySyncPanelState::resumePolling()
{
    // With the timer already running, a second call neither sends an extra request nor restarts
    // the interval.
    if (m_disposed || m_poll.isActive()) return;
    refresh();
    m_poll.start();
}

QString TallySyncPanelState::endpoint() const
{
    return companySyncPath(m_guid);
}

void TallySyncPanelState::setMode(const QString& mode)
{
    // The choice is locked during an action and during a run, a paused one included, because
    // active() counts paused as in progress.
    if (m_busy || active() || mode == m_mode) return;
    for (const TallySyncMode& known : tallySyncModes())
        if (mode == QLatin1String(known.value)) {
            m_mode = mode;
            emit changed();
        }
}

bool TallySyncPanelState::active() const
{
    return m_run && activeStatus(*m_run);
}

bool TallySyncPanelState::paused() const
{
    return m_run && stringAt(*m_run, "status") == "paused";
}

bool TallySyncPanelState::canSeeFastSync() const
{
    return m_api && m_api->can(QStringLiteral("tally.live"), false);
}

QString TallySyncPanelState::eta() const
{
    // Without a run the empty object has no estimate, which gives the "Estimating time" wording.
    return panelEtaText(m_run.value_or(Json::object()));
}

bool TallySyncPanelState::gone() const
{
    return m_disposed || !m_api;
}

QCoro::Task<void> TallySyncPanelState::refresh()
{
    // The in-flight check sits here and not in load(), so a poll gives way while perform() can
    // still force a newer request.
    if (m_loading || gone()) co_return;
    co_await load();
}

QCoro::Task<void> TallySyncPanelState::load()
{
    if (gone()) co_return;
    const QPointer<TallySyncPanelState> self(this);
    // Say a poll holds generation 4 when an action's load() takes 5. The answer to 4 no longer
    // matches and is dropped, and m_loading stays true because it now belongs to request 5.
    const quint64 mine = ++m_generation;
    m_loading = true;
    try {
        const Json answer = co_await m_api->call(endpoint());
        // The pointer must be tested first: m_generation is itself a member and cannot be read
        // once the object is destroyed.
        if (!self || mine != m_generation) co_return;
        m_loading = false;
        if (gone()) co_return;
        take(answer);
    } catch (const std::exception& failure) {
        if (!self || mine != m_generation) co_return;
        m_loading = false;
        if (gone()) co_return;
        m_error = failureText(failure);
        // Marks the error as one that take() may clear on the next good answer.
        m_errorFromStatus = true;
    }
    emit changed();
}

void TallySyncPanelState::take(const Json& answer)
{
    const Json run = answer.is_object() ? answer.value("run", Json()) : Json();
    // A null or absent run empties m_run, so active() and paused() both turn false.
    m_run = run.is_object() ? std::optional<Json>(run) : std::nullopt;
    const Json permission = mapAt(answer, "permission");
    m_enabled = exactlyTrue(permission, "enabled");
    m_fast = exactlyTrue(permission, "fast");
    m_syncParties = exactlyTrue(permission, "syncParties");
    m_fastSupported = exactlyTrue(answer, "fastSupported");
    const Json party = answer.is_object() ? answer.value("partySyncSupported", Json()) : Json();
    // Unlike the other flags, a missing value counts as supported; only an explicit false turns it
    // off.
    m_partySyncSupported = !(party.is_boolean() && !party.get<bool>());
    if (m_errorFromStatus) {
        m_error.reset();
        m_errorFromStatus = false;
    }
}

// The operation is taken by value on purpose. A lambda coroutine reads its captures from the
// closure object, and this copy keeps that object alive until the request ends.
QCoro::Task<void> TallySyncPanelState::perform(std::function<QCoro::Task<void>()> operation)
{
    if (m_busy || gone()) co_return;
    const QPointer<TallySyncPanelState> self(this);
    m_busy = true;
    m_error.reset();
    m_errorFromStatus = false;
    emit changed();
    std::optional<QString> failed;
    try {
        co_await operation();
        // m_busy stays true through this status request, so the next action sees the new state.
        // load() handles its own failures, so the catch below only sees those of the operation.
        if (self && !gone()) co_await load();
    } catch (const std::exception& failure) {
        failed = failureText(failure);
    }
    if (!self || gone()) co_return;
    // Set after the follow-up checks and marked as not from a status, so polls leave the message
    // in place.
    if (failed) {
        m_error = failed;
        m_errorFromStatus = false;
    }
    m_busy = false;
    emit changed();
}

QCoro::Task<void> TallySyncPanelState::start(bool full)
{
    if (active()) co_return;
    // A press after a failed start sends the same id, so a start the service did take is not
    // started twice; a different choice is a different start.
    if (!m_pendingStart || m_pendingStart->full != full || m_pendingStart->mode != m_mode)
        m_pendingStart = PendingStart{full, m_mode, requestId()};
    // A copy, because another start() during the wait can replace m_pendingStart before perform()
    // turns that call away.
    const PendingStart pending = *m_pendingStart;
    const QPointer<TallySyncPanelState> self(this);
    auto operation = [this, self, pending]() -> QCoro::Task<void> {
        Json body = Json::object();
        body["requestId"] = us(pending.requestId);
        body["companyName"] = us(m_companyName);
        body["mode"] = us(pending.mode);
        body["full"] = pending.full;
        // A partial start sends "full": false together with "delta": true; a full one sends no
        // "delta" at all.
        if (!pending.full) body["delta"] = true;
        body["pushOutbound"] = true;
        body["syncVouchers"] = true;
        co_await m_api->call(endpoint(), QStringLiteral("POST"), body);
        // Reached only when the call did not throw, so a failed start keeps its id. The comparison
        // spares a newer pending start.
        if (self && m_pendingStart && m_pendingStart->requestId == pending.requestId) m_pendingStart.reset();
    };
    co_await perform(operation);
}

QCoro::Task<void> TallySyncPanelState::control(QString action)
{
    auto operation = [this, action]() -> QCoro::Task<void> {
        Json body = Json::object();
        body["action"] = us(action);
        // The new run status is not guessed here; it arrives with the load() in perform().
        co_await m_api->call(endpoint() + QStringLiteral("/control"), QStringLiteral("POST"), body);
    };
    co_await perform(operation);
}

QCoro::Task<void> TallySyncPanelState::setScheduledSync(bool enabled)
{
    // The body is built before the request starts, and m_enabled itself changes only when a status
    // answer confirms it.
    Json body = Json::object();
    body["enabled"] = enabled;
    body["companyName"] = us(m_companyName);
    auto operation = [this, body]() -> QCoro::Task<void> {
        co_await m_api->call(endpoint() + QStringLiteral("/permission"), QStringLiteral("PUT"), body);
    };
    co_await perform(operation);
}

QCoro::Task<void> TallySyncPanelState::setFastSync(bool fast)
{
    Json body = Json::object();
    // Repeats the schedule permission from the last status answer next to the changed value.
    body["enabled"] = m_enabled;
    body["fast"] = fast;
    body["companyName"] = us(m_companyName);
    auto operation = [this, body]() -> QCoro::Task<void> {
        co_await m_api->call(endpoint() + QStringLiteral("/permission"), QStringLiteral("PUT"), body);
    };
    co_await perform(operation);
}

QCoro::Task<void> TallySyncPanelState::setPartySync(bool syncParties)
{
    Json body = Json::object();
    // Sends the two other permissions as last answered, so this request carries all three.
    body["enabled"] = m_enabled;
    body["fast"] = m_fast;
    body["syncParties"] = syncParties;
    body["companyName"] = us(m_companyName);
    auto operation = [this, body]() -> QCoro::Task<void> {
        co_await m_api->call(endpoint() + QStringLiteral("/permission"), QStringLiteral("PUT"), body);
    };
    co_await perform(operation);
}
