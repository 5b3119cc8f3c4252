/*
 * Keeps the data behind the import screen: the last status and preview from the service, the
 * filters, the selection and the progress of a batched import. User actions pass through run(),
 * which starts one only when the state is at rest; a timer polls the status beside them, and
 * apply() has its own entry test so that it can continue a paused import. Answers replace m_status
 * or m_preview whole, the getters read from those, and updated() tells the view to draw again. The
 * object can be destroyed while a request is pending, so a coroutine tests its QPointer to itself
 * after a wait before it touches a member.
 */
#include "crm_tools/contact_import/contact_import_state.h"

#include "api/api_exception.h"
#include "api/desktop_links.h"
#include "api/file_pickers.h"
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <cmath>
#include <exception>

namespace {

// The selection is an ordered object: a list underneath, whose lookups are linear. Changes of many
// entries at once (every eligible contact, a batch done) go through one index instead of a lookup
// each, which made selecting ten thousand contacts stop the window for a quarter of a second.
using SelectionList = std::vector<std::pair<const std::string, Json>>;

// The cast works because the JSON library's ordered object derives from a vector of key and value
// pairs. get_ref throws if the selection is not an object. Writing through this list bypasses the
// object's own check for duplicate keys, so callers must keep ids unique themselves.
SelectionList& listOf(Json& selection)
{
    return static_cast<SelectionList&>(selection.get_ref<Json::object_t&>());
}

// Builds a new list instead of erasing in place, so each entry is looked at once and none has to
// be shifted. Order is kept: erasing b from a, b, c leaves a, c. Ids that are not selected are
// ignored.
void eraseAll(Json& selection, const std::unordered_set<std::string>& ids)
{
    Json kept = Json::object();
    SelectionList& out = listOf(kept);
    SelectionList& in = listOf(selection);
    out.reserve(in.size());
    for (auto& entry : in)
        if (!ids.count(entry.first)) out.emplace_back(entry.first, std::move(entry.second));
    selection = std::move(kept);
}


constexpr auto kRoot = "/integrations/google-contacts";
constexpr auto kCsvFilter = "Google Contacts CSV|*.csv";
// Counts the repeats after the first attempt, so a batch is sent at most four times in one go. The
// retry notice in applyBatch spells out its own 3, which must change together with this.
constexpr int kMostRetries = 3;

// Strict on purpose of type: a missing key, the number 1 or the text "true" all count as false.
bool isTrue(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Keeps a missing value apart from zero, which the comparison of connectedAt in poll relies on. A
// number stored as floating point is not accepted.
std::optional<qint64> integerAt(const Json& map, const char* key)
{
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// Accepts whole and fractional numbers and cuts off the fraction, so 3.7 counts as 3. A missing or
// non-numeric value counts as 0.
qint64 countAt(const Json& map, const char* key)
{
    if (!map.is_object()) return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? qint64(it->get<double>()) : 0;
}

// The result refers either into the given status or to a shared null value. It must not be kept
// beyond a change of that status; poll takes a copy.
const Json& jobOf(const Json& status)
{
    static const Json none;
    if (!status.is_object()) return none;
    const auto it = status.find("job");
    return it != status.end() && it->is_object() ? *it : none;
}

QStringList labelsOf(const Json& preview)
{
    QStringList names;
    const auto list = preview.is_object() ? preview.find("labels") : preview.end();
    if (preview.is_object() && list != preview.end() && list->is_array())
        for (const Json& name : *list)
            if (name.is_string()) names << qs(name.get<std::string>());
    return names;
}

// Picks the failures that applyBatch repeats by itself. 400 and 409 are left out, so they reach
// apply at once, where the refused contacts are dropped instead of being sent again.
bool retryable(int status)
{
    return status == 0 || status == 408 || status == 425 || status == 429 || status == 500 || status == 502
           || status == 503 || status == 504;
}

// What the worker made of the chosen file; failures are raised on the interface thread.
struct CsvOutcome
{
    bool tooLarge = false;
    QString readError;
    QByteArray base64;
};

// The size is tested before anything is read, and again on what was read, so a file that grew
// after the test still fails.
CsvOutcome readCsv(const QString& path, qint64 limit)
{
    CsvOutcome outcome;
    // The size of a missing file is 0, so it passes this test and is reported by the failed open
    // below.
    if (QFileInfo(path).size() > limit) {
        outcome.tooLarge = true;
        return outcome;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.readError = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        return outcome;
    }
    // Asks for one byte more than allowed so that an oversized file shows itself without being
    // read whole. With a limit of 100, a file of 100 bytes passes, and a longer one gives 101 and
    // fails.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        outcome.tooLarge = true;
        return outcome;
    }
    // A read that breaks off returns the bytes it got so far; without this test a partial file
    // would be sent as if it were complete.
    if (file.error() != QFileDevice::NoError) {
        outcome.readError = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
        return outcome;
    }
    outcome.base64 = bytes.toBase64();
    return outcome;
}

}  // namespace

// Each pair holds the key sent to the service and the text shown for it. The order is also that of
// the initially selected fields and of the default preferences.
const std::vector<std::pair<QString, QString>>& contactFieldLabels()
{
    static const std::vector<std::pair<QString, QString>> labels{
        {QStringLiteral("contact"), QStringLiteral("Name")},
        {QStringLiteral("company"), QStringLiteral("Business")},
        {QStringLiteral("phone"), QStringLiteral("Primary phone")},
        {QStringLiteral("secondaryPhone"), QStringLiteral("Secondary phone")},
        {QStringLiteral("email"), QStringLiteral("Email")},
        {QStringLiteral("city"), QStringLiteral("City")},
    };
    return labels;
}

// A key outside the table is returned unchanged, so the caller always has something to show.
QString contactFieldLabel(const QString& key)
{
    for (const auto& [field, label] : contactFieldLabels())
        if (field == key) return label;
    return key;
}

const QList<int>& contactIntervals()
{
    static const QList<int> intervals{15, 30, 60, 180, 360, 720, 1440};
    return intervals;
}

// Whole-number division: 180 gives 3 hours, but 90 would read as 1 hour. An interval from 60
// upwards must therefore be a multiple of 60.
QString contactIntervalLabel(int minutes)
{
    if (minutes < 60) return counted(minutes, QStringLiteral("minute"));
    return counted(minutes / 60, QStringLiteral("hour"));
}

ContactImportState::ContactImportState(SalesApi& api, QObject* parent)
    : QObject(parent), m_api(&api), m_pollTimer(new QTimer(this)), m_searchTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this))
{
    // Every known field starts out selected; apply refuses to run once the list is empty.
    for (const auto& field : contactFieldLabels()) m_selectedFields << field.first;
    m_pollTimer->setInterval(kPollMs);
    QObject::connect(m_pollTimer, &QTimer::timeout, this, [this] { poll(); });
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    QObject::connect(m_searchTimer, &QTimer::timeout, this, [this] {
        // The timer only records the text as pending. Whether it can be searched now is decided by
        // runDelayedSearch, which leaves it pending while the state is busy.
        m_searchPending = m_searchText;
        runDelayedSearch();
    });
    m_retryTimer->setSingleShot(true);
    // The timeout is passed on as a signal of this object because waitBeforeRetry awaits that
    // signal. Pausing and closing can then end the same wait early by emitting it.
    QObject::connect(m_retryTimer, &QTimer::timeout, this, &ContactImportState::retryWaitEnded);
}

ContactImportState::~ContactImportState()
{
    close();
}

void ContactImportState::close()
{
    // Lowered before retryWaitEnded is emitted, so that a batch woken by the signal finds the
    // state closed and gives up instead of retrying.
    m_open = false;
    m_pollTimer->stop();
    m_searchTimer->stop();
    m_searchPending.reset();
    // A stopped timer never times out, so the signal has to be emitted by hand or applyBatch would
    // stay suspended.
    if (m_retryTimer->isActive()) {
        m_retryTimer->stop();
        emit retryWaitEnded();
    }
}

void ContactImportState::redraw()
{
    if (m_open) emit updated();
}

// ---- Requests, opening and the guard ----

QCoro::Task<Json> ContactImportState::call(QString path, QString method, std::optional<Json> body)
{
    if (!m_api) throw ApiException(QStringLiteral("The workspace is closed."));
    Json answer = co_await m_api->call(QString::fromLatin1(kRoot) + path, method, std::move(body));
    // An answer of another JSON type counts as a failure, so the callers start from an object and
    // need to check only its members.
    if (!answer.is_object()) throw ApiException(QStringLiteral("The service answer could not be read."));
    co_return answer;
}

// Restores the saved filters before load, so that the first preview is already read with them. The
// typed text and the query are set alike, since nothing is waiting to be searched yet.
QCoro::Task<void> ContactImportState::open()
{
    const Json saved = m_api ? m_api->filters().get(QString::fromLatin1(kFilterKey)) : Json::object();
    if (saved.is_object() && !saved.empty()) {
        m_query = qs(stringAt(saved, "q"));
        m_searchText = m_query;
        const QString mode = qs(stringAt(saved, "mode"));
        // An unknown saved mode is ignored and the current one stays, so it is never sent to the
        // service.
        if (mode == QLatin1String("all") || mode == QLatin1String("new") || mode == QLatin1String("updates")
            || mode == QLatin1String("attention"))
            m_mode = mode;
        m_label = qs(stringAt(saved, "label"));
    }
    co_await load();
}

QCoro::Task<void> ContactImportState::load()
{
    const QPointer<ContactImportState> self(this);
    try {
        Json status = co_await call(QStringLiteral("/status"));
        if (!self || !m_open) co_return;
        m_status = std::move(status);
        // Without a configured connection the file is the only source left, and this must be set
        // before readPreview puts the provider into its request.
        if (!isTrue(m_status, "configured")) m_provider = QStringLiteral("csv");
        redraw();
        co_await readPreview();
        if (!self) co_return;
        ensurePolling();
    } catch (const std::exception& failure) {
        if (!self) co_return;
        m_error = failureText(failure);
    }
    if (!self || !m_open) co_return;
    // Reached after a failure too, so a failed first load leaves the screen usable with its error
    // shown.
    m_busy = false;
    redraw();
    runDelayedSearch();
}

// A paused import or an unfinished batch is not rest. Filters, selection and fields therefore stay
// fixed until apply has continued, and the remaining batches match what the user confirmed.
bool ContactImportState::atRest() const
{
    return !m_busy && !m_importing && !m_paused && !m_pendingBatch;
}

// An action that comes at the wrong moment is dropped, not queued. The tasks start running at
// once, so m_busy is already set when the caller gets control back and a second press finds it.
QCoro::Task<void> ContactImportState::run(std::function<QCoro::Task<void>()> action)
{
    if (!atRest() || !m_open) co_return;
    co_await guarded(std::move(action));
}

// Turns an exception from the action into m_error, so actions simply throw. The previous error is
// cleared first, and a search held back meanwhile gets its turn at the end.
QCoro::Task<void> ContactImportState::guarded(std::function<QCoro::Task<void>()> action)
{
    const QPointer<ContactImportState> self(this);
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        co_await action();
    } catch (const std::exception& failure) {
        if (self && m_open) m_error = failureText(failure);
    }
    if (!self || !m_open) co_return;
    m_busy = false;
    redraw();
    runDelayedSearch();
}

// ---- Preview, polling and the sources ----

QCoro::Task<void> ContactImportState::readPreview()
{
    const QPointer<ContactImportState> self(this);
    // Goes round again only when a label was dropped. The label is empty on the next pass, so that
    // pass ends the loop unless the label is set again meanwhile.
    for (;;) {
        Json saved = Json::object();
        // Only values that differ from the defaults are stored, and an untouched filter gives an
        // empty object, which open() skips. The stored query is trimmed, while the request below
        // carries the text as typed.
        const QString trimmed = m_query.trimmed();
        if (!trimmed.isEmpty()) saved["q"] = us(trimmed);
        if (m_mode != QLatin1String("all")) saved["mode"] = us(m_mode);
        if (!m_label.isEmpty()) saved["label"] = us(m_label);
        // Stored before the request, so the chosen filters are remembered even when the preview
        // cannot be read.
        if (m_api) m_api->filters().set(QString::fromLatin1(kFilterKey), std::move(saved));
        const QString path = QStringLiteral("/preview?provider=") + queryComponent(m_provider)
                             + QStringLiteral("&q=") + queryComponent(m_query) + QStringLiteral("&label=")
                             + queryComponent(m_label) + QStringLiteral("&mode=") + queryComponent(m_mode)
                             + QStringLiteral("&page=") + QString::number(m_page);
        Json answer = co_await call(path);
        if (!self) co_return;
        // A saved label that the source no longer has is dropped and the preview read again.
        if (!m_label.isEmpty() && !labelsOf(answer).contains(m_label)) {
            m_label.clear();
            continue;
        }
        if (!m_open) co_return;
        m_preview = std::move(answer);
        // The id set is rebuilt together with the preview so that isEligible and eligibleCount
        // answer without scanning the rows. An id that occurs twice is counted once.
        m_eligibleIds.clear();
        if (const Json* rows = eligibleRows())
            for (const Json& entry : *rows) m_eligibleIds.insert(stringAt(entry, "id"));
        // Rises with each accepted preview, whereas updated() is emitted for other changes as
        // well, so the number tells whether the rows themselves are new.
        ++m_previewRevision;
        redraw();
        co_return;
    }
}

bool ContactImportState::reading() const
{
    const std::string state = stringAt(jobOf(m_status), "status");
    return state == "reading" || state == "updating";
}

bool ContactImportState::polling() const
{
    return m_pollTimer->isActive();
}

// Works out afresh whether polling is needed, and restarts the interval from now if it is. Call it
// after a change to m_waitingForGoogle or to the job in m_status, or the timer keeps following the
// old situation.
void ContactImportState::ensurePolling()
{
    m_pollTimer->stop();
    if (m_open && (m_waitingForGoogle || reading())) m_pollTimer->start();
}

QCoro::Task<void> ContactImportState::poll()
{
    // An answer can take longer than the poll interval, so a second poll must not start beside it.
    // During an import polls are skipped, which keeps them from clearing the selection that the
    // batches are taken from.
    if (m_pollInFlight || m_importing || !m_open) co_return;
    const QPointer<ContactImportState> self(this);
    m_pollInFlight = true;
    try {
        Json status = co_await call(QStringLiteral("/status"));
        if (!self) co_return;
        if (m_open) {
            m_status = std::move(status);
            redraw();
            // The connection may have existed before, so "connected" alone proves nothing; its
            // time must also have changed. If it was 100 when the link was opened, a status with
            // 100 keeps waiting and one with 250 ends the wait. No earlier time at all also
            // differs from 250.
            if (m_waitingForGoogle && isTrue(m_status, "connected")
                && integerAt(m_status, "connectedAt") != m_connectedAtBefore) {
                m_waitingForGoogle = false;
                m_provider = QStringLiteral("google");
                m_selection = Json::object();
                m_page = 0;
                m_notice = QStringLiteral("Google connected. Read contacts to choose who to import.");
                redraw();
                co_await readPreview();
                if (!self) co_return;
            }
            const Json job = jobOf(m_status);
            const QString id = qs(stringAt(job, "id"));
            const std::string state = stringAt(job, "status");
            const bool ended = state == "ready" || state == "failed" || state == "cancelled";
            // The id is remembered so that an ended job is handled once. Otherwise each later poll
            // that still reports it would empty the selection and go back to the first page.
            if (job.is_object() && ended && m_lastJobId != id) {
                m_lastJobId = id;
                m_selection = Json::object();
                m_page = 0;
                if (state == "failed") m_error = qs(jsonText(job.value("error", Json())));
                redraw();
                if (state == "ready") co_await readPreview();
                if (!self) co_return;
            }
            ensurePolling();
        }
    } catch (const std::exception& failure) {
        if (!self) co_return;
        if (m_open) {
            // The timer is left running after a failed poll, so the next tick tries again.
            m_error = failureText(failure);
            redraw();
        }
    }
    // Both success and failure arrive here. The earlier returns happen only when the object is
    // gone, so the flag cannot stay set on a living one.
    m_pollInFlight = false;
}

QCoro::Task<void> ContactImportState::read(bool full)
{
    // Named first: g++ 12 destroys a capturing lambda written inside co_await twice.
    const auto action = [this, full] { return readNow(full); };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::readNow(bool full)
{
    const QPointer<ContactImportState> self(this);
    Json body = Json::object();
    body["full"] = full;
    co_await call(QStringLiteral("/read"), QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    // Puts a job in the reading state into the local status without waiting for the service to
    // report it. reading() is then true at once, which makes ensurePolling start the timer and
    // blocks selecting and importing all. The other members of the status are kept.
    Json job = Json::object();
    job["status"] = "reading";
    job["processed"] = 0;
    Json status = m_status.is_object() ? m_status : Json::object();
    status["job"] = std::move(job);
    m_status = std::move(status);
    m_provider = QStringLiteral("google");
    m_selection = Json::object();
    m_page = 0;
    ensurePolling();
    redraw();
}

QCoro::Task<void> ContactImportState::connect()
{
    // The lambda returns a member coroutine and is not one itself, so its captures are no longer
    // needed once that coroutine has started.
    const auto action = [this] { return connectNow(); };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::connectNow()
{
    const QPointer<ContactImportState> self(this);
    const Json answer = co_await call(QStringLiteral("/connect"), QStringLiteral("POST"), Json::object());
    if (!self) co_return;
    // Strict parsing rejects a malformed link instead of repairing it, so the host tested below is
    // the one the service wrote.
    const QUrl link(qs(stringAt(answer, "url")), QUrl::StrictMode);
    const QString onlineHost = QUrl(SalesApi::onlineServiceAddress()).host();
    // Only the online service's own host, exactly: a subdomain or another site could be anyone's.
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()
        || link.host() != onlineHost)
        throw ApiException(QStringLiteral("The connection link is invalid."));
    // Noted before the wait begins, since poll recognises the new connection by its difference
    // from this value.
    m_connectedAtBefore = integerAt(m_status, "connectedAt");
    m_waitingForGoogle = true;
    ensurePolling();
    redraw();
    // The desktop's URL handler: the link carries a secret and must not appear on a command line.
    try {
        openLink(link);
    } catch (const ApiException&) {
        throw ApiException(QStringLiteral("Your browser could not open. Please retry."));
    }
}

QCoro::Task<void> ContactImportState::disconnect()
{
    const auto action = [this] { return disconnectNow(); };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::disconnectNow()
{
    const QPointer<ContactImportState> self(this);
    bool confirmed = false;
    // With no question set, confirmed stays false and nothing is disconnected.
    if (askDisconnect) confirmed = co_await askDisconnect();
    if (!self || !confirmed || !m_open) co_return;
    co_await call(QStringLiteral("/disconnect"), QStringLiteral("POST"), Json::object());
    if (!self) co_return;
    m_waitingForGoogle = false;
    m_selection = Json::object();
    // The status is read again so that the connection shown is what the service reports after the
    // change, and the preview follows from the same source.
    Json status = co_await call(QStringLiteral("/status"));
    if (!self) co_return;
    if (m_open) m_status = std::move(status);
    co_await readPreview();
    if (!self) co_return;
    ensurePolling();
}

QCoro::Task<void> ContactImportState::csv()
{
    const auto action = [this] { return csvNow(); };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::csvNow()
{
    const QPointer<ContactImportState> self(this);
    const std::shared_ptr<NativeFileDialog> picker = nativeFileDialog();
    const NativeFileDialog::Result chosen =
        co_await picker->open(QStringLiteral("Open"), QString::fromLatin1(kCsvFilter), false);
    if (!self) co_return;
    if (!chosen.opened) throw ApiException(QStringLiteral("The file picker could not open."));
    const QString path = chosen.paths.isEmpty() ? QString() : chosen.paths.front().trimmed();
    // A cancelled picker gives no path and ends quietly, unlike a picker that could not open,
    // which is an error.
    if (path.isEmpty()) co_return;
    // The job holds its own copy of the path and touches no member, so the worker thread may still
    // be reading when this object is destroyed.
    auto job = [path] { return readCsv(path, kCsvLimit); };
    const CsvOutcome outcome = co_await QtConcurrent::run(job);
    if (!self) co_return;
    if (outcome.tooLarge) throw ApiException(QStringLiteral("Choose a CSV up to 8 MiB."));
    if (!outcome.readError.isEmpty()) throw ApiException(outcome.readError);
    Json body = Json::object();
    // The file travels as Base64 text inside JSON, which turns 3 bytes into 4 characters: a 6 MiB
    // file becomes 8 MiB of text.
    body["data"] = outcome.base64.toStdString();
    co_await call(QStringLiteral("/csv"), QStringLiteral("POST"), std::move(body));
    if (!self) co_return;
    m_provider = QStringLiteral("csv");
    m_page = 0;
    // Labels come from the source's own preview, so one chosen for the other source is not carried
    // over. The search text and the mode stay.
    m_label.clear();
    m_selection = Json::object();
    co_await readPreview();
    if (!self || !m_open) co_return;
    m_notice = QStringLiteral("CSV read. Review and select contacts below.");
    redraw();
}

// Falls back to fixed defaults while the status holds no preferences: automatic import off, 60
// minutes, no new contacts and all the known fields. The returned value is a copy, so changing it
// alters nothing here.
Json ContactImportState::shownPreferences() const
{
    const auto it = m_status.is_object() ? m_status.find("preferences") : m_status.end();
    if (m_status.is_object() && it != m_status.end() && it->is_object()) return *it;
    Json defaults = Json::object();
    defaults["enabled"] = false;
    defaults["intervalMinutes"] = 60;
    defaults["importNew"] = false;
    Json fields = Json::array();
    for (const auto& field : contactFieldLabels()) fields.push_back(us(field.first));
    defaults["fields"] = std::move(fields);
    return defaults;
}

QCoro::Task<void> ContactImportState::preferences(Json preferences)
{
    const auto action = [this, preferences] { return preferencesNow(preferences); };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::preferencesNow(Json preferences)
{
    const QPointer<ContactImportState> self(this);
    co_await call(QStringLiteral("/preferences"), QStringLiteral("PUT"), std::move(preferences));
    if (!self) co_return;
    // Read back after saving, so the screen shows the preferences as the service now reports them.
    Json status = co_await call(QStringLiteral("/status"));
    if (!self || !m_open) co_return;
    m_status = std::move(status);
    redraw();
}

void ContactImportState::stopWaitingForGoogle()
{
    m_waitingForGoogle = false;
    // Polling goes on if a reading job is still under way; only the wait for the connection has
    // ended.
    ensurePolling();
    redraw();
}

// ---- Filters ----

void ContactImportState::typeSearch(const QString& text)
{
    m_searchText = text;
    m_searchPending.reset();
    // Starting a running timer begins its delay again, so typing "an" and then "ann" in quick
    // succession searches only for "ann".
    if (m_open) m_searchTimer->start();
}

void ContactImportState::runDelayedSearch()
{
    // Runs when the delay passes and again whenever the state comes to rest: a search that fired
    // while the state was held waits for that instead of being lost.
    if (!m_open || !m_searchPending || !atRest()) return;
    const QString text = *m_searchPending;
    // Must be cleared before run(): the action calls this method again when it ends, and a text
    // still pending would start the same search over and over.
    m_searchPending.reset();
    run([this, text] {
        m_query = text;
        m_page = 0;
        return readPreview();
    });
}

QCoro::Task<void> ContactImportState::clearSearch()
{
    // The timer and the typed text are touched inside the action, so a press that run() turns away
    // leaves both the text and the waiting search as they were.
    const auto action = [this] {
        m_searchTimer->stop();
        m_searchPending.reset();
        m_searchText.clear();
        m_query.clear();
        m_page = 0;
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::setMode(QString mode)
{
    // Page numbers count within one filter, so a new mode starts at the first page. The selection
    // is left alone here and may hold contacts that the new filter does not show.
    const auto action = [this, mode] {
        m_mode = mode;
        m_page = 0;
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::setLabel(QString label)
{
    const auto action = [this, label] {
        m_label = label;
        m_page = 0;
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::clearFilters()
{
    const auto action = [this] {
        m_searchTimer->stop();
        m_searchPending.reset();
        m_searchText.clear();
        m_query.clear();
        m_label.clear();
        m_mode = QStringLiteral("all");
        m_page = 0;
        // The saved entry is removed first; readPreview then stores an empty object in its place,
        // which open() treats as no saved filter.
        if (m_api) m_api->filters().clear(QString::fromLatin1(kFilterKey));
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::chooseSource(QString provider)
{
    const auto action = [this, provider] {
        m_provider = provider;
        m_page = 0;
        m_label.clear();
        // The selection belongs to the source it was ticked in, so it is emptied here, while a
        // change of mode, label or search keeps it.
        m_selection = Json::object();
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::nextPage()
{
    const auto action = [this] {
        ++m_page;
        return readPreview();
    };
    co_await run(action);
}

QCoro::Task<void> ContactImportState::previousPage()
{
    const auto action = [this] {
        m_page = std::max(0, m_page - 1);
        return readPreview();
    };
    co_await run(action);
}

// ---- Getters over the answers ----

std::vector<Json> ContactImportState::items() const
{
    try {
        return records(m_preview, "items");
    } catch (const std::exception&) {
        // A preview whose items cannot be read shows as an empty list instead of raising an error.
        return {};
    }
}

// Points into m_preview, so the result is valid only until the next preview replaces it. A single
// row that is not an object makes the whole list unusable, which lets callers read every row
// without testing its type.
const Json* ContactImportState::eligibleRows() const
{
    if (!m_preview.is_object()) return nullptr;
    const auto it = m_preview.find("eligible");
    if (it == m_preview.end() || !it->is_array()) return nullptr;
    for (const Json& row : *it)
        if (!row.is_object()) return nullptr;
    return &*it;
}

std::vector<Json> ContactImportState::eligible() const
{
    const Json* rows = eligibleRows();
    return rows ? std::vector<Json>(rows->begin(), rows->end()) : std::vector<Json>();
}

bool ContactImportState::isEligible(const QString& id) const
{
    return m_eligibleIds.count(us(id)) > 0;
}

std::size_t ContactImportState::eligibleCount() const
{
    return m_eligibleIds.size();
}

qint64 ContactImportState::total() const
{
    return countAt(m_preview, "total");
}

QStringList ContactImportState::labels() const
{
    return labelsOf(m_preview);
}

bool ContactImportState::selected(const QString& id) const
{
    return m_selection.contains(us(id));
}

// ---- Selection ----

void ContactImportState::putAll(const Json& rows)
{
    SelectionList& list = listOf(m_selection);
    // Maps each id to its position, not its address, because the list may move as it grows. Known
    // contacts are updated in place and new ones go to the end: adding b, c to a selection of a, b
    // gives a, b, c with fresh values for b.
    std::unordered_map<std::string, std::size_t> at;
    at.reserve(list.size() + rows.size());
    for (std::size_t i = 0; i < list.size(); ++i) at.emplace(list[i].first, i);
    for (const Json& row : rows) {
        const std::string id = stringAt(row, "id");
        if (id.empty()) continue;
        const auto found = at.find(id);
        if (found != at.end()) {
            list[found->second].second = entryOf(row);
        } else {
            // The new id joins the index as well, so a row that repeats it later updates this
            // entry instead of creating a second one with the same key.
            at.emplace(id, list.size());
            list.emplace_back(id, entryOf(row));
        }
    }
}

// Notes the version of the contact that the user saw. formBatch sends it along under "expected",
// and a missing value is sent as null.
Json ContactImportState::entryOf(const Json& row)
{
    Json entry = Json::object();
    entry["updatedAt"] = row.value("updatedAt", Json());
    entry["fingerprint"] = row.value("fingerprint", Json());
    return entry;
}

void ContactImportState::tick(const Json& row, bool on)
{
    // Changes are ignored during an import or a pause, since the next batches are taken from this
    // selection.
    if (!atRest()) return;
    const std::string id = stringAt(row, "id");
    if (id.empty()) return;
    if (on) {
        m_selection[id] = entryOf(row);
    } else {
        m_selection.erase(id);
    }
    redraw();
}

// Adds the matching contacts to those already ticked and refreshes the ones present in both.
// applyAll, by contrast, replaces the selection.
void ContactImportState::selectAllMatching()
{
    if (!atRest() || reading()) return;
    if (const Json* rows = eligibleRows()) putAll(*rows);
    redraw();
}

void ContactImportState::clearSelection()
{
    if (!atRest()) return;
    m_selection = Json::object();
    redraw();
}

void ContactImportState::setField(const QString& key, bool on)
{
    if (!atRest()) return;
    // Removed before it is added, so a key cannot appear twice. Switching a field off and on again
    // moves it to the end of the list.
    m_selectedFields.removeAll(key);
    if (on) m_selectedFields << key;
    redraw();
}

void ContactImportState::setReplaceConflicts(bool on)
{
    if (!atRest()) return;
    m_replaceConflicts = on;
    redraw();
}

// Only asks for the pause: a request already sent is still answered and counted, and apply stops
// before forming the next batch.
void ContactImportState::pauseAfterBatch()
{
    if (!m_importing) return;
    m_pauseRequested = true;
    // A pause during a retry wait ends the retries now.
    if (m_retryTimer->isActive()) {
        m_retryTimer->stop();
        // Wakes applyBatch, which then throws its last failure. The batch stays pending, so a
        // later apply sends it again unchanged.
        emit retryWaitEnded();
    }
    redraw();
}

// ---- The batched import ----

qint64 ContactImportState::elapsedMs() const
{
    // Adds the finished stretches to the running one, so paused time is not counted: 40 seconds
    // before a pause and 10 since continuing make 50.
    return m_elapsedMs + (m_stopwatch.isValid() ? m_stopwatch.elapsed() : 0);
}

std::optional<double> ContactImportState::fractionDone() const
{
    if (m_importTotal < 1) return std::nullopt;
    return double(m_processed) / double(m_importTotal);
}

// Assumes that the rest goes at the average pace so far and rounds up. With 300 of 1000 done in 10
// seconds, 10 × 700 / 300 is about 23.3, shown as 24. Before the first contact is done there is no
// pace and no answer.
std::optional<qint64> ContactImportState::remainingSeconds() const
{
    if (m_processed <= 0) return std::nullopt;
    const double seconds = double(elapsedMs()) / 1000.0 * double(m_importTotal - m_processed) / double(m_processed);
    return qint64(std::ceil(seconds));
}

Json ContactImportState::formBatch()
{
    Json ids = Json::array();
    Json expected = Json::object();
    // Takes contacts from the front without removing them. They leave the selection only once the
    // service has accepted or refused them, so a failure in between loses none.
    for (auto it = m_selection.begin(); it != m_selection.end() && int(ids.size()) < kBatchSize; ++it) {
        ids.push_back(it.key());
        expected[it.key()] = it.value();
    }
    Json fields = Json::array();
    for (const QString& field : m_selectedFields) fields.push_back(us(field));
    Json batch = Json::object();
    // One id per batch, stored with it. Retries and a resumed import send the same batch with the
    // same id, while a newly formed batch gets its own.
    batch["requestId"] = us(requestId());
    batch["ids"] = std::move(ids);
    batch["expected"] = std::move(expected);
    batch["fields"] = std::move(fields);
    batch["replaceConflicts"] = m_replaceConflicts;
    return batch;
}

void ContactImportState::addSums(const Json& answer)
{
    // All three counts are checked before any sum is changed, so an unreadable answer leaves the
    // totals as they were. Skipped and conflicts may be missing and then count as 0.
    for (const char* key : {"added", "updated", "linked"}) {
        const auto it = answer.find(key);
        if (it == answer.end() || !it->is_number()) throw FormatError("The import answer could not be read.");
    }
    m_added += countAt(answer, "added");
    m_updated += countAt(answer, "updated");
    m_linked += countAt(answer, "linked");
    m_skipped += countAt(answer, "skipped");
    m_conflicts += countAt(answer, "conflicts");
}

QString ContactImportState::sumsText() const
{
    QString text = QString::number(m_added) + QStringLiteral(" added · ") + QString::number(m_updated)
                   + QStringLiteral(" updated · ") + QString::number(m_linked)
                   + QStringLiteral(" already saved or kept · ") + QString::number(m_skipped)
                   + QStringLiteral(" skipped");
    if (m_conflicts >= 1)
        text += QStringLiteral(" · ") + counted(m_conflicts, QStringLiteral("conflicting field")) + QStringLiteral(" kept for review");
    return text;
}

QCoro::Task<void> ContactImportState::applyAll()
{
    // Stricter than the test in apply: a paused import must be continued with its own selection
    // and not replaced by a new one.
    if (!atRest() || reading() || m_selectedFields.isEmpty()) co_return;
    const Json* rows = eligibleRows();
    if (!rows || rows->empty()) co_return;
    // Starts from an empty selection, so contacts ticked under another filter are left out. The
    // rows point into m_preview and are copied here, before apply can replace the preview.
    m_selection = Json::object();
    putAll(*rows);
    co_await apply();
}

// A refusal of some contacts of a batch (a changed contact, a bad value) costs only those: the
// service names them under `refused`, or else the whole batch is dropped; the rest goes on.
void ContactImportState::dropRefused(const ApiException& refusal)
{
    // Refers into the pending batch, so the batch may be reset only at the end, after the ids have
    // been copied.
    const Json& batchIds = (*m_pendingBatch)["ids"];
    QStringList inBatch;
    for (const Json& id : batchIds) inBatch << qs(id.get<std::string>());
    QStringList refused;
    const Json& body = refusal.body();
    const auto named = body.is_object() ? body.find("refused") : body.end();
    if (body.is_object() && named != body.end() && named->is_array())
        for (const Json& id : *named)
            if (id.is_string() && inBatch.contains(qs(id.get<std::string>()))) refused << qs(id.get<std::string>());
    // At least one contact is dropped in any case, so a batch that keeps being refused cannot
    // repeat for ever. If a batch of 50 names 2, those 2 go and the other 48 return in a new
    // batch.
    if (refused.isEmpty()) refused = inBatch;
    std::unordered_set<std::string> gone;
    for (const QString& id : refused) gone.insert(us(id));
    eraseAll(m_selection, gone);
    // Refused contacts count as processed too, so that the progress still reaches its total.
    m_processed += int(refused.size());
    m_skipped += refused.size();
    m_refusedCount += int(refused.size());
    m_pendingBatch.reset();
    m_error = refusal.message() + QStringLiteral(" · ") + counted(m_refusedCount, QStringLiteral("contact"))
              + QStringLiteral(" skipped");
}

QCoro::Task<void> ContactImportState::apply()
{
    // Does not use atRest(), because this same method continues a paused or interrupted import. It
    // needs a field to import and either a selection or a batch left over.
    if (m_importing || m_busy || m_selectedFields.isEmpty() || (m_selection.empty() && !m_pendingBatch)) co_return;
    const QPointer<ContactImportState> self(this);
    const bool resumed = m_paused || m_pendingBatch;
    m_importing = true;
    m_paused = false;
    m_pauseRequested = false;
    m_error.clear();
    m_retryNotice.clear();
    // Counters and total are set only for a new import. One that stopped at 300 of 1000 goes on
    // from 300 with its sums and its elapsed time.
    if (!resumed) {
        m_processed = 0;
        m_importTotal = int(m_selection.size());
        m_added = m_updated = m_linked = m_skipped = m_conflicts = 0;
        m_refusedCount = 0;
        m_notice.clear();
        m_elapsedMs = 0;
    }
    m_stopwatch.start();
    redraw();

    // C++ allows no co_await inside a catch handler, so failures are carried out of the try block
    // and handled below, where the preview can be read again.
    std::optional<ApiException> serviceFailure;
    std::optional<QString> otherFailure;
    try {
        do {
            // A batch left from a pause or a failure is sent before any new one is formed, with
            // its request id unchanged.
            if (!m_pendingBatch) m_pendingBatch = formBatch();
            std::optional<ApiException> refusal;
            Json answer;
            try {
                answer = co_await applyBatch();
            } catch (const ApiException& failure) {
                // These two statuses refuse particular contacts and are handled by dropRefused,
                // after which the loop goes on. Another status ends this run.
                if (failure.status() != 409 && failure.status() != 400) throw;
                refusal.emplace(failure);
            }
            if (!self) co_return;
            if (refusal) {
                dropRefused(*refusal);
            } else {
                addSums(answer);
                // Set once the service has accepted a batch, and kept even if a later batch fails.
                m_changed = true;
                std::unordered_set<std::string> done;
                for (const Json& id : (*m_pendingBatch)["ids"]) {
                    done.insert(id.get<std::string>());
                    ++m_processed;
                }
                // Removed in one pass after the answer has been counted; what remains in the
                // selection is exactly what is still to be sent.
                eraseAll(m_selection, done);
                m_pendingBatch.reset();
            }
            if (m_open) {
                m_retryNotice.clear();
                m_notice = sumsText();
                redraw();
            }
        } while (!m_selection.empty() && !m_pauseRequested && m_open);
        // If the pause was asked for during the last batch, nothing is left to continue, so the
        // import ends as finished and not as paused.
        if (m_pauseRequested && !m_selection.empty()) m_paused = true;
        if (m_open) co_await readPreview();
    } catch (const ApiException& failure) {
        serviceFailure.emplace(failure);
    } catch (const std::exception& failure) {
        otherFailure = failureText(failure);
    }
    if (!self) co_return;
    // When a batch fails with another status, it stays pending along with the selection, so the
    // next apply counts as resumed and sends it again.
    if (serviceFailure || otherFailure) {
        const bool refused = serviceFailure && (serviceFailure->status() == 409 || serviceFailure->status() == 400);
        if (refused) {
            m_pendingBatch.reset();
            m_selection = Json::object();
            m_paused = false;
        }
        if (m_open) m_error = serviceFailure ? serviceFailure->message() : *otherFailure;
        if (refused && m_open) {
            try {
                // A second failure is swallowed here so that the first message stays on the
                // screen.
                co_await readPreview();
            } catch (const std::exception&) {
            }
            if (!self) co_return;
        }
    }
    // Adds the stretch just ended before the stopwatch is invalidated; the other way round its
    // time would be lost from elapsedMs().
    m_elapsedMs += m_stopwatch.isValid() ? m_stopwatch.elapsed() : 0;
    m_stopwatch.invalidate();
    if (!m_open) co_return;
    m_importing = false;
    m_retryNotice.clear();
    redraw();
    // A search typed during the import was kept pending and can run now, provided no pause or
    // leftover batch holds the state.
    runDelayedSearch();
}

QCoro::Task<void> ContactImportState::waitBeforeRetry()
{
    // The caller sets the interval first. The timer fires only from the event loop, so the signal
    // cannot pass before the next line listens for it.
    m_retryTimer->start();
    co_await qCoro(this, &ContactImportState::retryWaitEnded);
}

// Sends the pending batch until it is answered, fails in a way that is not worth repeating, or
// runs out of retries. It leaves m_pendingBatch untouched; apply decides what becomes of it.
QCoro::Task<Json> ContactImportState::applyBatch()
{
    const QPointer<ContactImportState> self(this);
    int attempt = 0;
    for (;;) {
        std::optional<ApiException> failure;
        try {
            Json answer = co_await call(QStringLiteral("/apply"), QStringLiteral("POST"), *m_pendingBatch);
            co_return answer;
        } catch (const ApiException& refused) {
            if (!retryable(refused.status())) throw;
            failure.emplace(refused);
        }
        // The test of self stands first because the tests after attempt read members, which are
        // gone if the object was destroyed during the request.
        if (!self || attempt >= kMostRetries || m_pauseRequested || !m_open) throw *failure;
        // The wait doubles with each retry: a base of 1000 ms would give 1000, 2000 and 4000 ms.
        m_retryTimer->setInterval(m_retryBaseMs << attempt);
        m_retryNotice = QStringLiteral("Connection interrupted. Retrying this batch automatically (")
                        + QString::number(attempt + 1) + QStringLiteral("/3)…");
        redraw();
        co_await waitBeforeRetry();
        // The wait may have been ended by a pause or by closing instead of the timer. The failure
        // that led to it is then passed on to apply.
        if (!self || m_pauseRequested || !m_open) throw *failure;
        ++attempt;
    }
}
