/*
 * Follows a Tally party import through the service's status answer and turns it into what a dialog
 * can show and allow. `open` starts a visible load and a repeating timer, whose ticks load
 * silently while a run is in progress or groups are awaited. User requests go out as POSTs and,
 * once accepted, are followed by a fresh load, so the display follows the service rather than a
 * local guess. The stored status JSON feeds the bridge, company, group and run queries, and
 * `updated` tells listeners to read them again. Coroutines keep a QPointer to the object and check
 * it before touching members after an await.
 */
#include "tally/parties/tally_party_import_state.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QTimer>

#include <cmath>

namespace {

const auto kStatusPath = QStringLiteral("/tally-parties/status");

// Only a JSON `true` counts. A missing key, a null, the number 1 or the text "true" gives false,
// so a malformed status switches features off, not on.
bool flagAt(const Json& map, const char* key)
{
    const Json* value = fieldAt(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Entries that are not objects are dropped, so callers can read each item by key: `[{"name":"A"},
// null, 3]` yields one item. A missing or non-array value yields an empty list.
std::vector<Json> listAt(const Json& map, const char* key)
{
    std::vector<Json> items;
    const Json* value = fieldAt(map, key);
    if (!value || !value->is_array()) return items;
    for (const Json& item : *value)
        if (item.is_object()) items.push_back(item);
    return items;
}

// No status yet, no such key and a value that is not an object all become `nullopt`, so callers
// have one "no run" case to handle.
std::optional<Json> runAt(const std::optional<Json>& status, const char* key)
{
    if (!status) return std::nullopt;
    const Json* run = fieldAt(*status, key);
    if (!run || !run->is_object()) return std::nullopt;
    return *run;
}

// A missing count reads as 0, and a fraction is rounded to the nearest whole number, halves away
// from zero: 2.5 gives 3.
qint64 countAt(const Json& counts, const char* key)
{
    const std::optional<double> value = numberAt(counts, key);
    return value ? qint64(std::llround(*value)) : 0;
}

}  // namespace

bool partyRunInProgress(const Json& run)
{
    const QString status = textAt(run, "status");
    return status == QLatin1String("running") || status == QLatin1String("waiting") || status == QLatin1String("paused");
}

QString partyRunStage(const Json& run)
{
    const QString stage = textAt(run, "stage");
    // The status stands in for an empty stage, so a run that reports only "waiting" still has a
    // text.
    return stage.isEmpty() ? textAt(run, "status") : stage;
}

QStringList partyRunTags(const Json& run)
{
    const Json& counts = valueAt(run, "counts");
    QStringList tags{QString::number(countAt(counts, "imported")) + QStringLiteral(" imported"),
                     QString::number(countAt(counts, "updated")) + QStringLiteral(" updated"),
                     QString::number(countAt(counts, "skipped")) + QStringLiteral(" skipped")};
    // The check is needed because `countAt` turns a missing total into 0, which would then be
    // shown as "0 total in Tally". The three tags above do show 0 when their count is missing.
    if (fieldAt(counts, "total")) tags << QString::number(countAt(counts, "total")) + QStringLiteral(" total in Tally");
    return tags;
}

TallyPartyImportDialogState::TallyPartyImportDialogState(SalesApi& api, std::function<QCoro::Task<void>()> onImported,
                                                         QObject* parent)
    : QObject(parent), m_api(&api), m_onImported(std::move(onImported)), m_pollTimer(new QTimer(this))
{
    m_pollTimer->setInterval(kPollMs);
    QObject::connect(m_pollTimer, &QTimer::timeout, this, [this] { tick(); });
}

TallyPartyImportDialogState::~TallyPartyImportDialogState()
{
    // Stops the timer. Requests still waiting for an answer notice the destruction through their
    // QPointer.
    close();
}

void TallyPartyImportDialogState::open()
{
    // Must come before `load`, which returns at once while the flag is false.
    m_open = true;
    load(true);
    m_pollTimer->start();
}

void TallyPartyImportDialogState::close()
{
    // Status, company and group choices are kept; only polling and the handling of late answers
    // end here.
    m_open = false;
    m_pollTimer->stop();
}

void TallyPartyImportDialogState::tick()
{
    // With a 2 s poll and an answer that takes 5 s, the ticks at 2 s and 4 s do nothing, so slow
    // answers do not pile up requests.
    if (!m_open || m_loadsInFlight > 0) return;
    if (runInProgress() || m_refreshingGroups) load(false);
}

QCoro::Task<void> TallyPartyImportDialogState::load(bool visible)
{
    // The pointer lives in the coroutine's own frame, so it can still be tested after the object
    // has been destroyed.
    const QPointer<TallyPartyImportDialogState> self(this);
    if (!m_open || !m_api) co_return;
    if (visible) {
        m_loading = true;
        m_error.reset();
        emit updated();
    }
    const int number = ++m_loadsAsked;
    ++m_loadsInFlight;
    std::optional<Json> answer;
    QString failure;
    try {
        answer = co_await m_api->call(kStatusPath);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self) co_return;
    // Counted down before the `m_open` check: an answer that arrives after `close` would otherwise
    // leave the counter above 0, and `tick` would stay blocked after a reopening.
    --m_loadsInFlight;
    if (!m_open) co_return;

    // If loads 1 and 2 are both under way and 2 answers first, `m_loadShown` becomes 2 and the
    // later answer to 1 fails the test.
    if (answer && number > m_loadShown) {
        m_loadShown = number;
        if (!answer->is_object()) *answer = Json::object();
        // A default is filled in only while no company is chosen, so a poll does not overwrite the
        // user's choice. The service's default comes first, then the first company listed.
        if (m_selectedCompanyGuid.isEmpty()) {
            m_selectedCompanyGuid = textAt(*answer, "defaultCompanyGuid");
            if (m_selectedCompanyGuid.isEmpty()) {
                const std::vector<Json> listed = listAt(*answer, "companies");
                if (!listed.empty()) m_selectedCompanyGuid = textAt(listed.front(), "guid");
            }
        }
        // Read before `m_status` is replaced below, because the completion test compares the run
        // active in the previous status with the one that has now ended.
        const std::optional<Json> previousActive = activeRun();
        const QString seenInProgress = previousActive ? textAt(*previousActive, "id") : QString();
        m_status = std::move(*answer);
        if (m_refreshingGroups && !listAt(*m_status, "groups").empty()) m_refreshingGroups = false;
        const std::optional<Json> ended = lastRun();
        const QString endedId = ended ? textAt(*ended, "id") : QString();
        // The callback needs a run that was seen active here and is now reported completed. If the
        // old status has active run "7" and the new one has last run "7" completed, it fires; if
        // "7" had already ended before the first load, `seenInProgress` is empty and it does not.
        if (ended && textAt(*ended, "status") == QLatin1String("completed") && !endedId.isEmpty()
            && endedId != m_handledRunId && endedId == seenInProgress) {
            // Recorded before the await, so another load that finishes while the callback is still
            // running does not call it again for the same run.
            m_handledRunId = endedId;
            emit updated();
            if (m_onImported) co_await m_onImported();
            if (!self || !m_open) co_return;
        }
    } else if (!answer && visible) {
        // Reached for visible loads only. A failed silent poll leaves the last status and the
        // current error text as they are.
        m_error = failure;
    }
    if (visible) m_loading = false;
    emit updated();
}

void TallyPartyImportDialogState::chooseCompany(const QString& guid)
{
    m_selectedCompanyGuid = guid;
    emit updated();
}

void TallyPartyImportDialogState::setAllGroups(bool on)
{
    m_allGroups = on;
    emit updated();
}

void TallyPartyImportDialogState::pickGroup(const QString& name, bool picked)
{
    // A name is held at most once, in the order of picking, so repeated checks do not repeat it in
    // the request.
    if (picked && !m_selectedGroups.contains(name)) m_selectedGroups << name;
    if (!picked) m_selectedGroups.removeAll(name);
    emit updated();
}

Json TallyPartyImportDialogState::companyBody() const
{
    Json body = Json::object();
    // Empty values are left out of the body instead of being sent as empty strings.
    if (!m_selectedCompanyGuid.isEmpty()) body["companyGuid"] = us(m_selectedCompanyGuid);
    if (const std::optional<Json> company = chosenCompany()) {
        const QString name = textAt(*company, "name");
        if (!name.isEmpty()) body["companyName"] = us(name);
    }
    return body;
}

Json TallyPartyImportDialogState::importBody(bool full) const
{
    Json body = companyBody();
    // The array stays empty when all groups are wanted. `importEnabled` refuses an empty hand-made
    // selection, so the two cannot be confused.
    Json groups = Json::array();
    if (!m_allGroups)
        for (const QString& name : m_selectedGroups) groups.push_back(us(name));
    body["groups"] = std::move(groups);
    body["full"] = full;
    return body;
}

QCoro::Task<void> TallyPartyImportDialogState::refreshGroups()
{
    const QPointer<TallyPartyImportDialogState> self(this);
    if (!m_open || !m_api || m_refreshingGroups) co_return;
    // Stays set after the POST succeeds, which keeps `tick` polling until `load` finds a non-empty
    // group list. A failed POST clears it below.
    m_refreshingGroups = true;
    m_error.reset();
    emit updated();
    const Json body = companyBody();
    QString failure;
    bool sent = false;
    try {
        co_await m_api->call(QStringLiteral("/tally-parties/refresh-groups"), QStringLiteral("POST"), body);
        sent = true;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self || !m_open) co_return;
    if (!sent) {
        m_refreshingGroups = false;
        fail(failure);
        co_return;
    }
    co_await load(false);
}

QCoro::Task<void> TallyPartyImportDialogState::startImport(bool full)
{
    if (!importEnabled()) co_return;
    Json start = importBody(full);
    // The id is tied to the exact body. Retrying a failed start with `full` false and group "A"
    // reuses it; switching `full` to true or adding a group makes a new one.
    if (!m_unconfirmedStart || *m_unconfirmedStart != start) {
        m_unconfirmedStart = start;
        m_unconfirmedRequestId = requestId();
    }
    Json body = Json::object();
    body["requestId"] = us(m_unconfirmedRequestId);
    for (auto it = start.begin(); it != start.end(); ++it) body[it.key()] = it.value();
    co_await post(QStringLiteral("/tally-parties/import"), std::move(body));
}

QCoro::Task<void> TallyPartyImportDialogState::control(QString action)
{
    if (m_busy) co_return;
    Json body = Json::object();
    body["action"] = us(action);
    co_await post(QStringLiteral("/tally-parties/control"), std::move(body));
}

QCoro::Task<void> TallyPartyImportDialogState::post(QString path, Json body)
{
    const QPointer<TallyPartyImportDialogState> self(this);
    if (!m_open || !m_api) co_return;
    m_busy = true;
    m_error.reset();
    emit updated();
    // Only an accepted import start clears the remembered one; a successful pause or cancel says
    // nothing about whether that start arrived.
    const bool isStart = path.endsWith(QLatin1String("/import"));
    QString failure;
    bool sent = false;
    try {
        co_await m_api->call(path, QStringLiteral("POST"), body);
        sent = true;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self || !m_open) co_return;
    if (sent) {
        if (isStart) m_unconfirmedStart.reset();
        // `m_busy` is lowered only after this load, so the import stays disabled until the new
        // status has had a chance to report the run.
        co_await load(false);
        if (!self || !m_open) co_return;
    } else {
        m_error = failure;
    }
    m_busy = false;
    emit updated();
}

void TallyPartyImportDialogState::fail(const QString& text)
{
    m_error = text;
    emit updated();
}

bool TallyPartyImportDialogState::bridgePaired() const
{
    return m_status && flagAt(*m_status, "bridgePaired");
}

bool TallyPartyImportDialogState::bridgeReady() const
{
    return m_status && flagAt(*m_status, "bridgeReady");
}

bool TallyPartyImportDialogState::partySyncSupported() const
{
    return m_status && flagAt(*m_status, "partySyncSupported");
}

bool TallyPartyImportDialogState::bridgeUsable() const
{
    return bridgeReady() && partySyncSupported();
}

QString TallyPartyImportDialogState::bridgeLine() const
{
    // This test comes first because it also proves that `m_status` is set; the version below
    // dereferences it. The remaining order decides which single obstacle is named: an outdated
    // bridge is reported before an offline one.
    if (!bridgePaired())
        return QStringLiteral("Nabru Bridge is not paired yet. Connect Bridge from Catalogue → Sync settings first.");
    const QString version = textAt(*m_status, "bridgeVersion");
    if (!partySyncSupported())
        return QStringLiteral("Nabru Bridge v") + version + QStringLiteral(" needs an update to v0.7.6+ to import Tally parties.");
    if (!bridgeReady())
        return QStringLiteral("Nabru Bridge is offline or waiting for Tally. Open TallyPrime on your desktop.");
    return QStringLiteral("Bridge v") + version + QStringLiteral(" connected and ready for Tally Party import.");
}

std::vector<Json> TallyPartyImportDialogState::companies() const
{
    return m_status ? listAt(*m_status, "companies") : std::vector<Json>{};
}

std::optional<Json> TallyPartyImportDialogState::chosenCompany() const
{
    const std::vector<Json> listed = companies();
    if (listed.empty()) return std::nullopt;
    for (const Json& company : listed)
        if (textAt(company, "guid") == m_selectedCompanyGuid) return company;
    // A chosen guid that is no longer listed falls back to the first company, so the result is
    // empty only when the list is.
    return listed.front();
}

QStringList TallyPartyImportDialogState::groupNames() const
{
    QStringList names;
    if (!m_status) return names;
    for (const Json& group : listAt(*m_status, "groups")) names << textAt(group, "name");
    return names;
}

QString TallyPartyImportDialogState::groupCountText() const
{
    const qsizetype count = groupNames().size();
    if (count == 0) return QStringLiteral("No Tally sub-groups cached yet");
    return counted(count, QStringLiteral("Sundry Debtors group")) + QStringLiteral(" found");
}

std::optional<Json> TallyPartyImportDialogState::activeRun() const
{
    return runAt(m_status, "activeRun");
}

std::optional<Json> TallyPartyImportDialogState::lastRun() const
{
    return runAt(m_status, "lastRun");
}

bool TallyPartyImportDialogState::runInProgress() const
{
    const std::optional<Json> run = activeRun();
    return run && partyRunInProgress(*run);
}

bool TallyPartyImportDialogState::importEnabled() const
{
    // The last condition stops an import by hand-picked groups while none is picked.
    return bridgePaired() && bridgeReady() && partySyncSupported() && !runInProgress() && !m_busy
           && (m_allGroups || !m_selectedGroups.isEmpty());
}

bool TallyPartyImportDialogState::refreshEnabled() const
{
    return bridgeUsable() && !runInProgress() && !m_refreshingGroups;
}
