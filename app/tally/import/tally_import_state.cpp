/*
 * Holds the import's state and talks to the workspace service, which relays read jobs to the
 * bridge on the Tally computer. A read posts a job under an id chosen here, polls until it ends,
 * then fetches the outcome: companies first, then a batch of articles whose preview can be edited,
 * ticked and committed, with photos after it. Long operations pass through one runner that sets
 * the busy text and turns exceptions into the error shown. Changes the screen must show end in a
 * rebuild signal, sent only while the state is open. Coroutines can outlive the object, so after a
 * suspension they check a guarded self pointer and the open flag before touching members.
 */
#include "tally/import/tally_import_state.h"

#include "api/api_exception.h"
#include "api/filter_store.h"
#include "api/sales_api.h"
#include "api/values.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QCoro/QCoroSignal>

#include <algorithm>

namespace {

constexpr auto kNotResponded =
    "The bridge has not responded. Open Nabru Bridge on the Tally computer, click Start bridge, then retry.";
constexpr auto kNotPermitted = "Select this company in Nabru Bridge and click Start bridge, then retry.";
constexpr auto kReadFailed = "Tally could not complete the read. Keep the company open and check the port in Nabru Bridge.";
constexpr auto kExpired = "This read expired or the connection changed. Start a fresh read.";
constexpr auto kNoCompany = "Choose the company in Nabru Bridge and click Start bridge, then find companies again.";
// A GET here reads the bridge status and a DELETE disconnects the bridge; jobs and connection
// codes are sub-paths of it.
constexpr auto kBridgePath = "/integrations/tally/bridge";
constexpr auto kCodePrefix = "NABRU1.";
// Password managers and clipboard histories of the desktop skip data marked this way.
constexpr auto kSecretHint = "x-kde-passwordManagerHint";

// The first entry is the default, which saveFilters leaves out and clearFilters restores. These
// texts are also what gets stored and what visibleRows compares with, so rewording one means
// changing it there too, and a stored old wording is then ignored by initState.
const QStringList& filterChoices()
{
    static const QStringList choices{QStringLiteral("All articles"), QStringLiteral("Ready to import"),
                                     QStringLiteral("Needs review")};
    return choices;
}

// Strict on purpose of the type: a missing key, the number 1 or the string "true" all count as
// false, so an unexpected answer never switches a feature on.
bool exactlyTrue(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// The result is a reference into `map`, or to a shared empty object when the key is missing or
// holds something else. It must not be used after `map` is replaced, nor held across a co_await
// that lets a status refresh replace it.
const Json& objectAt(const Json& map, const char* key)
{
    static const Json empty = Json::object();
    if (!map.is_object()) return empty;
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : empty;
}

// A missing or non-numeric count reads as 0, so sums over a partial answer still work; a fraction
// is cut towards zero.
qint64 countAt(const Json& map, const char* key)
{
    if (!map.is_object()) return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<qint64>() : 0;
}

// Suspends only the calling coroutine while the event loop keeps running. The timer lives in the
// coroutine's frame, so it exists until the wait is over.
QCoro::Task<void> pause(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await qCoro(&timer, &QTimer::timeout);
}

// A superseded or abandoned job; the service may already have forgotten it.
QCoro::Task<void> deleteQuietly(QPointer<SalesApi> api, QString path)
{
    // Called without co_await, so nobody would receive an exception; that is why failures are
    // swallowed here. Pointer and path are taken by value because the caller may be gone before
    // the request ends.
    if (!api) co_return;
    try {
        co_await api->call(path, QStringLiteral("DELETE"));
    } catch (...) {
    }
}

// Null when the process runs without a GUI application, where asking Qt for the clipboard is not
// allowed; callers check for it.
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Empties the clipboard only while it still holds the code, so nothing the user copied since is lost.
void clearClipboardIfHolding(const QString& code)
{
    QClipboard* board = clipboard();
    if (board && !code.isEmpty() && board->text() == code) board->clear();
}

// Rethrows the stored exception to choose by its type. The ApiException handler must stay ahead of
// the general one, so that its own message is used.
QString failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return error.message();
    } catch (const std::exception& error) {
        return failureText(error);
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

}  // namespace

TallyImportDialogState::TallyImportDialogState(SalesApi& api, QObject* parent)
    : QObject(parent), m_api(&api), m_pollTimer(new QTimer(this)), m_codeTimer(new QTimer(this))
{
    // The timers are only configured here; polling starts in initState, and the code timer when a
    // code is copied.
    m_pollTimer->setInterval(kPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { refreshStatus(); });
    m_codeTimer->setSingleShot(true);
    m_codeTimer->setInterval(kCodeLifetimeMs);
    connect(m_codeTimer, &QTimer::timeout, this, [this] { forgetCopiedCode(); });
    downloadBridge = [this]() -> QCoro::Task<QString> {
        // The client is copied into the coroutine's own frame, so the rest of the download does
        // not depend on this object still existing.
        const QPointer<SalesApi> client = m_api;
        if (!client) throw ApiException(QStringLiteral("The workspace is closed."));
        co_return co_await client->downloadBridge();
    };
    makeRequestId = [] { return requestId(); };
}

TallyImportDialogState::~TallyImportDialogState()
{
    dispose();
}

void TallyImportDialogState::initState()
{
    // The stored search text is taken as it is, but a filter is accepted only if it is one of the
    // current choices; otherwise the default stays.
    if (m_api) {
        const Json saved = m_api->filters().get(QString::fromLatin1(kFilterKey));
        if (saved.is_object() && !saved.empty()) {
            m_query = qs(stringAt(saved, "q"));
            const QString filter = qs(stringAt(saved, "filter"));
            if (filterChoices().contains(filter)) m_filter = filter;
        }
    }
    // Must be set before the first refresh, because refreshStatus drops its answer and rebuild
    // stays silent while the state is not open. The direct refresh saves waiting one poll interval
    // for the first status.
    m_open = true;
    refreshStatus();
    m_pollTimer->start();
}

void TallyImportDialogState::dispose()
{
    // Makes a second call harmless: the destructor calls this again after an explicit dispose, and
    // a state that was never opened has nothing to end.
    if (!m_open) return;
    m_open = false;
    m_pollTimer->stop();
    m_codeTimer->stop();
    // Nobody reads these jobs any more: the bridge need not run them.
    QSet<QString> ended = m_waiting;
    // A set, because a read still in progress can be both in m_waiting and the current company or
    // catalogue job; it is then deleted once. Photo jobs appear only in m_waiting.
    if (m_companyJobId) ended.insert(*m_companyJobId);
    if (m_catalogueJobId) ended.insert(*m_catalogueJobId);
    m_waiting.clear();
    for (const QString& id : ended) deleteJob(id);
}

void TallyImportDialogState::rebuild()
{
    if (m_open) emit updated();
}

// A wait already running copied its values when it started, so new timings apply from the next job
// on.
void TallyImportDialogState::setJobTiming(int pollMs, int deadlineMs)
{
    m_jobPollMs = pollMs;
    m_jobDeadlineMs = deadlineMs;
}

// Also sets the delay of the clipboard cleanup in copySecretText, which reads this timer's
// interval.
void TallyImportDialogState::setCodeLifetimeMs(int milliseconds)
{
    m_codeTimer->setInterval(milliseconds);
}

// ---- Bridge status ----

QCoro::Task<void> TallyImportDialogState::refreshStatus()
{
    // One request at a time: a poll tick that arrives while an answer is outstanding is dropped,
    // not queued. The flag is cleared after success and failure alike, or polling would stop for
    // good.
    if (m_refreshing || !m_api) co_return;
    m_refreshing = true;
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    std::optional<Json> answer;
    try {
        answer = co_await client->call(QString::fromLatin1(kBridgePath));
    } catch (...) {
    }
    if (!self) co_return;
    m_refreshing = false;
    if (!m_open) co_return;
    if (answer && answer->is_object()) {
        // Redraws only on a real difference, so the regular poll does not rebuild the dialog when
        // nothing has changed.
        const bool changedNow = *answer != m_bridgeStatus;
        m_bridgeStatus = *answer;
        // The bridge that pairs with the copied code has used it.
        if (!m_copiedCode.isEmpty() && !m_pairedWhenCopied && paired()) forgetCopiedCode();
        if (changedNow) rebuild();
    } else {
        // A failed or malformed answer keeps the last known status and only marks the bridge as
        // not seen, so pairing and company names stay. The first failure after an online status
        // redraws; a second in a row finds recentlySeen already false and does not.
        Json offline = m_bridgeStatus.is_object() ? m_bridgeStatus : Json::object();
        const bool changedNow = !offline.contains("recentlySeen") || offline["recentlySeen"] != Json(false);
        offline["recentlySeen"] = false;
        m_bridgeStatus = std::move(offline);
        if (changedNow) rebuild();
    }
}

bool TallyImportDialogState::paired() const
{
    return exactlyTrue(m_bridgeStatus, "paired");
}

bool TallyImportDialogState::online() const
{
    return exactlyTrue(m_bridgeStatus, "recentlySeen");
}

// An explicit "ready" decides, even when it is false; only a status without that key falls back to
// health.tally. With recentlySeen false the result is false whatever the others say.
bool TallyImportDialogState::ready() const
{
    if (!online()) return false;
    if (m_bridgeStatus.contains("ready")) return exactlyTrue(m_bridgeStatus, "ready");
    return exactlyTrue(objectAt(m_bridgeStatus, "health"), "tally");
}

bool TallyImportDialogState::photosReady() const
{
    return ready() && exactlyTrue(objectAt(m_bridgeStatus, "health"), "photosEnabled");
}

// ---- Runner and jobs ----

QCoro::Task<void> TallyImportDialogState::run(QString label, std::function<QCoro::Task<void>()> operation)
{
    // The operation is a by-value parameter, so the callable and its captures live in this frame
    // for as long as the coroutine made from it runs. An exception ends here as m_error, and
    // callers continue normally after a failed operation. If the dialog closed meanwhile, nothing
    // is touched.
    const QPointer<TallyImportDialogState> self(this);
    m_busy = true;
    m_busyText = label;
    m_error.clear();
    rebuild();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_open) co_return;
    if (failure) m_error = failureMessage(failure);
    m_busy = false;
    m_busyText.clear();
    rebuild();
}

QString TallyImportDialogState::jobPath(const QString& jobId)
{
    return QString::fromLatin1(kBridgePath) + QStringLiteral("/jobs/") + pathSegment(jobId);
}

// The request id doubles as the job's id: it is chosen on this side, sent with the request, and
// later used in the job's path for polling and deletion. Throws when the post fails, so a returned
// id belongs to a request the service answered.
QCoro::Task<QString> TallyImportDialogState::postJob(Json request)
{
    const QString id = makeRequestId();
    Json body = Json::object();
    body["requestId"] = us(id);
    body["request"] = std::move(request);
    const QPointer<SalesApi> client = m_api;
    if (!client) throw ApiException(QStringLiteral("The workspace is closed."));
    co_await client->call(QString::fromLatin1(kBridgePath) + QStringLiteral("/jobs"), QStringLiteral("POST"), body);
    co_return id;
}

// Starts the deletion and does not wait for it. The coroutine owns copies of all it needs, so this
// works even from the destructor.
void TallyImportDialogState::deleteJob(const QString& jobId)
{
    deleteQuietly(m_api, jobPath(jobId));
}

// Returns only when the job completed with a result that is not an error; every other end is an
// exception whose text run shows. The result itself is not handed back: callers fetch or apply it
// by job id.
QCoro::Task<void> TallyImportDialogState::waitForRead(QString jobId)
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    // The time starts once the job is posted and is checked before each poll, so a request already
    // under way is not cut short. With a deadline of 0 it gives up before asking at all.
    const QDeadlineTimer deadline(m_jobDeadlineMs);
    const int pollMs = m_jobPollMs;
    // Registers the job so that dispose can delete it if the dialog closes during the wait. Every
    // way out while the state is open removes it again.
    m_waiting.insert(jobId);
    // A wait that gives up leaves no job for the bridge to run; one that ended has no need.
    const auto giveUp = [self, client, jobId](const char* text) -> ApiException {
        if (self) self->m_waiting.remove(jobId);
        deleteQuietly(client, jobPath(jobId));
        return ApiException(QString::fromLatin1(text));
    };
    const auto ended = [self, jobId](const char* text) -> ApiException {
        if (self) self->m_waiting.remove(jobId);
        return ApiException(QString::fromLatin1(text));
    };
    for (;;) {
        // The dialog's close deleted the job already.
        if (!self || !m_open || !client) throw ApiException(QString::fromLatin1(kNotResponded));
        if (deadline.hasExpired()) throw giveUp(kNotResponded);
        Json answer;
        try {
            answer = co_await client->call(jobPath(jobId));
        } catch (...) {
            // A poll that fails ends the wait at once; it is not retried. The job is deleted and
            // the original exception passed on, so its own message is shown.
            if (self) m_waiting.remove(jobId);
            deleteQuietly(client, jobPath(jobId));
            throw;
        }
        if (!self || !m_open) throw ApiException(QString::fromLatin1(kNotResponded));
        const std::string status = stringAt(answer, "status");
        if (status == "completed") {
            // A completed job can still carry an error result, so the kind is checked before
            // success is reported. Any code other than company_not_permitted gets the general read
            // message.
            const Json& result = objectAt(answer, "result");
            if (stringAt(result, "kind") == "error")
                throw ended(stringAt(result, "code") == "company_not_permitted" ? kNotPermitted : kReadFailed);
            m_waiting.remove(jobId);
            co_return;
        }
        if (status == "cancelled" || status == "expired") throw ended(kExpired);
        // Any other status, a missing one included, counts as still running and is asked for again
        // after the pause, until the deadline.
        co_await pause(pollMs);
    }
}

// ---- Connection ----

QString TallyImportDialogState::encodeConnectionCode(const Json& fields)
{
    // The URL alphabet without padding keeps the code to letters, digits, hyphen and underscore
    // after the prefix. For example, an empty object is the text {}, which encodes to e30, giving
    // NABRU1.e30.
    const QByteArray json = QByteArray::fromStdString(fields.dump());
    const QByteArray encoded = json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(kCodePrefix) + QString::fromLatin1(encoded);
}

QCoro::Task<void> TallyImportDialogState::connectionCode()
{
    co_await run(QStringLiteral("Creating a private connection code…"), [this] { return connectionCodeNow(); });
}

QCoro::Task<void> TallyImportDialogState::connectionCodeNow()
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    if (!client) co_return;
    Json label = Json::object();
    label["label"] = "Tally computer";
    const Json answer = co_await client->call(QString::fromLatin1(kBridgePath) + QStringLiteral("/connection-code"),
                                              QStringLiteral("POST"), label);
    // Both answers are needed before anything is copied: if either request fails, the exception
    // leaves the clipboard and m_codeCopied as they were.
    const Json health = co_await client->call(QStringLiteral("/health"));
    if (!self || !m_open || !client) co_return;
    Json fields = Json::object();
    fields["backendUrl"] = us(client->address());
    fields["workspace"] = answer.is_object() && answer.contains("workspace") ? answer["workspace"] : Json();
    fields["secret"] = answer.is_object() && answer.contains("secret") ? answer["secret"] : Json();
    // Only a client that is not online adds the localDevice field. Values absent from the answers
    // are sent as null, so the keys themselves are present.
    if (!client->online()) fields["localDevice"] = health.is_object() && health.contains("localDevice") ? health["localDevice"] : Json();
    copySecretText(encodeConnectionCode(fields));
    m_codeCopied = true;
}

void TallyImportDialogState::copySecretText(const QString& text)
{
    QClipboard* board = clipboard();
    if (!board) throw ApiException(QStringLiteral("The clipboard is not available."));
    // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kSecretHint), QByteArrayLiteral("secret"));
    board->setMimeData(data);
    m_copiedCode = text;
    // Remembers whether a bridge was already paired. Only a change from unpaired to paired shows
    // that the code was used; if one was paired before, the code stays until its time runs out.
    m_pairedWhenCopied = paired();
    // Two timers cover the same span. This one belongs to the state and stops with dispose; the
    // one-shot below hangs on the clipboard object and carries its own copy of the text, so it
    // still clears the code after the dialog has closed.
    m_codeTimer->start();
    // The code expires in the service whether or not the dialog stays open.
    QTimer::singleShot(m_codeTimer->interval(), board, [text] { clearClipboardIfHolding(text); });
}

void TallyImportDialogState::forgetCopiedCode()
{
    clearClipboardIfHolding(m_copiedCode);
    m_copiedCode.clear();
    m_codeTimer->stop();
}

QCoro::Task<void> TallyImportDialogState::remoteConnection()
{
    if (!askRemoteConnection) co_return;
    const QPointer<TallyImportDialogState> self(this);
    const bool moved = co_await askRemoteConnection();
    // Goes on only if the user agreed and the client is now online; the code made below carries
    // the client's current address.
    if (!self || !m_open || !moved || !m_api || !m_api->online()) co_return;
    m_bridgeStatus = Json::object();
    m_preview.reset();
    m_companyJobId.reset();
    m_catalogueJobId.reset();
    m_changed = true;
    rebuild();
    // This goes through run, so a failure becomes the shown error and does not throw; the status
    // is refreshed in either case.
    co_await connectionCode();
    if (!self || !m_open) co_return;
    co_await refreshStatus();
}

QCoro::Task<void> TallyImportDialogState::disconnectBridge()
{
    if (!askDisconnect) co_return;
    const QPointer<TallyImportDialogState> self(this);
    const bool yes = co_await askDisconnect();
    if (!self || !m_open || !yes) co_return;
    co_await run(QStringLiteral("Disconnecting Bridge…"), [this] { return disconnectNow(); });
}

QCoro::Task<void> TallyImportDialogState::disconnectNow()
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    if (!client) co_return;
    // Comes before any local reset: if the service refuses, the exception leaves companies,
    // preview and ticks untouched.
    co_await client->call(QString::fromLatin1(kBridgePath), QStringLiteral("DELETE"));
    if (!self || !m_open) co_return;
    m_companyJobId.reset();
    m_catalogueJobId.reset();
    m_companyName.reset();
    m_preview.reset();
    m_commitResult.reset();
    m_commitRequestId.reset();
    m_companies.clear();
    m_overrides = Json::object();
    m_selected.clear();
    m_unticked.clear();
    m_codeCopied = false;
    m_bridgeStatus = Json::object();
    rebuild();
    co_await refreshStatus();
}

QCoro::Task<void> TallyImportDialogState::download()
{
    co_await run(QStringLiteral("Downloading Nabru Bridge for Windows…"), [this] { return downloadNow(); });
}

QCoro::Task<void> TallyImportDialogState::downloadNow()
{
    const QPointer<TallyImportDialogState> self(this);
    const QString path = co_await downloadBridge();
    if (!self || !m_open) co_return;
    // No rebuild is needed here, because run redraws when the operation ends.
    m_downloadPath = path;
}

// ---- Companies and batches ----

void TallyImportDialogState::resetImport()
{
    m_preview.reset();
    m_commitResult.reset();
    m_overrides = Json::object();
    m_selected.clear();
    m_unticked.clear();
    m_catalogueJobId.reset();
}

QCoro::Task<void> TallyImportDialogState::readCompanies()
{
    co_await run(QStringLiteral("Finding companies through your bridge…"), [this] { return readCompaniesNow(); });
}

QCoro::Task<void> TallyImportDialogState::readCompaniesNow()
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    // Kept before m_companyJobId is overwritten, so the replaced job can be deleted once the new
    // list is in place.
    const std::optional<QString> previous = m_companyJobId;
    Json request = Json::object();
    request["operation"] = "companies";
    const QString id = co_await postJob(request);
    if (!self || !m_open) co_return;
    // Set before the wait, so closing the dialog from here on deletes this job.
    m_companyJobId = id;
    rebuild();
    co_await waitForRead(id);
    const Json answer = co_await client->call(QStringLiteral("/catalogue/imports/companies/") + pathSegment(id));
    if (!self || !m_open) co_return;
    QStringList permitted;
    // The company list is cut down to the names in the bridge's latest status. For example, if
    // Tally returns A and B while the status names only B, the list holds B alone. The reference
    // points into m_bridgeStatus, so no co_await may come between here and its last use.
    const Json& health = objectAt(m_bridgeStatus, "health");
    if (health.contains("companies") && health["companies"].is_array())
        for (const Json& name : health["companies"])
            if (name.is_string()) permitted << qs(name.get<std::string>());
    m_companies.clear();
    for (const Json& company : records(answer, "companies"))
        if (permitted.contains(qs(stringAt(company, "name")))) m_companies.push_back(company);
    // Each successful read selects the first permitted company again, whatever was chosen before.
    if (m_companies.empty()) m_companyName.reset();
    else m_companyName = qs(stringAt(m_companies.front(), "name"));
    resetImport();
    rebuild();
    if (previous) deleteJob(*previous);
    // Thrown last, after the empty list has been stored and drawn, so the dialog shows both the
    // cleared state and the message.
    if (m_companies.empty()) throw ApiException(QString::fromLatin1(kNoCompany));
}

QCoro::Task<void> TallyImportDialogState::readCatalogue(qint64 afterMasterId)
{
    co_await run(QStringLiteral("Reading up to 500 articles from Tally…"),
                 [this, afterMasterId] { return readCatalogueNow(afterMasterId); });
}

// Reads the batch of articles that follows `afterMasterId`. Everything tied to the former batch is
// dropped as soon as the new job is posted, so edits, ticks and the commit id cannot carry over to
// other articles; a post that fails leaves the former batch as it was.
QCoro::Task<void> TallyImportDialogState::readCatalogueNow(qint64 afterMasterId)
{
    const QPointer<TallyImportDialogState> self(this);
    const std::optional<QString> previous = m_catalogueJobId;
    Json request = Json::object();
    request["operation"] = "catalogue";
    request["company"] = us(m_companyName.value_or(QString()));
    request["afterMasterId"] = afterMasterId;
    const QString id = co_await postJob(request);
    if (!self || !m_open) co_return;
    m_catalogueJobId = id;
    m_preview.reset();
    m_commitResult.reset();
    m_commitRequestId.reset();
    m_overrides = Json::object();
    m_selected.clear();
    m_unticked.clear();
    rebuild();
    co_await waitForRead(id);
    if (!self || !m_open) co_return;
    // Calls loadPreview directly and not refreshPreview, because this already runs inside run and
    // its busy text should stay.
    co_await loadPreview();
    if (!self || !m_open) co_return;
    if (previous) deleteJob(*previous);
}

bool TallyImportDialogState::hasNextBatch() const
{
    return m_preview && m_preview->contains("nextAfterMasterId") && !(*m_preview)["nextAfterMasterId"].is_null();
}

QCoro::Task<void> TallyImportDialogState::nextBatch()
{
    if (!m_preview) co_return;
    const Json next = m_preview->value("nextAfterMasterId", Json());
    if (!next.is_number_integer()) co_return;
    const qint64 after = next.get<qint64>();
    // Partial means nothing was committed yet or some rows are not selected. With 500 rows and 480
    // selected after a commit, 480 < 500, so the user is asked; with all 500 selected and
    // committed the next batch is read at once.
    const bool partial = !m_commitResult || m_selected.size() < qsizetype(rows().size());
    if (partial) {
        const QPointer<TallyImportDialogState> self(this);
        // Without a question handler the answer counts as no, so a partly imported batch is not
        // left behind unasked.
        const bool yes = askNextBatch ? co_await askNextBatch() : false;
        if (!self || !m_open || !yes) co_return;
    }
    co_await readCatalogue(after);
}

// ---- Review ----

Json TallyImportDialogState::source() const
{
    // The common body of preview and commit: both send the same job ids and overrides, so the
    // commit refers to the data that was previewed. A job id that is not set is sent as null.
    Json body = Json::object();
    body["companyJobId"] = m_companyJobId ? Json(us(*m_companyJobId)) : Json();
    body["catalogueJobId"] = m_catalogueJobId ? Json(us(*m_catalogueJobId)) : Json();
    Json list = Json::array();
    for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) {
        Json entry = Json::object();
        entry["guid"] = it.key();
        entry["fields"] = it.value();
        list.push_back(std::move(entry));
    }
    body["overrides"] = std::move(list);
    return body;
}

bool TallyImportDialogState::rowHasIssues(const Json& row)
{
    const auto it = row.find("issues");
    return it != row.end() && it->is_array() && !it->empty();
}

// A rate of 0 counts as present; only an absent or null one is missing. A row is also missing its
// tax when taxConfigured is explicitly false, so taxBps 1800 with taxConfigured false still gets
// the batch rate, while without that key it does not.
bool TallyImportDialogState::taxMissing(const Json& row)
{
    const Json& proposed = objectAt(row, "proposed");
    const auto tax = proposed.find("taxBps");
    if (tax == proposed.end() || tax->is_null()) return true;
    const auto configured = proposed.find("taxConfigured");
    return configured != proposed.end() && configured->is_boolean() && !configured->get<bool>();
}

// Returns copies, and an empty list when there is no preview or its rows are malformed, so callers
// need no check of their own.
std::vector<Json> TallyImportDialogState::rows() const
{
    if (!m_preview) return {};
    try {
        return records(*m_preview, "rows");
    } catch (const FormatError&) {
        return {};
    }
}

QCoro::Task<void> TallyImportDialogState::loadPreview()
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    if (!client) co_return;
    const Json answer = co_await client->call(QStringLiteral("/catalogue/imports/preview"), QStringLiteral("POST"), source());
    if (!self || !m_open) co_return;
    m_preview = answer;
    // Every issue-free row is ticked, except those the user unticked and that are still valid.
    QSet<QString> valid;
    for (const Json& row : rows())
        if (!rowHasIssues(row)) valid.insert(qs(stringAt(row, "guid")));
    // With valid rows A and B and unticked B and C, m_unticked shrinks to B and the selection
    // becomes A. C has issues or is gone, so its untick is forgotten and it will be ticked if it
    // becomes valid later.
    m_unticked.intersect(valid);
    m_selected = valid - m_unticked;
    m_needsValidation = false;
    m_page = 0;
    // A new preview makes the next commit a different request, so it must not reuse the former id.
    m_commitRequestId.reset();
    rebuild();
}

QCoro::Task<void> TallyImportDialogState::refreshPreview()
{
    co_await run(QStringLiteral("Checking your edits…"), [this] { return loadPreview(); });
}

void TallyImportDialogState::setOverride(const QString& guid, Json fields)
{
    // An existing key keeps its place: the list follows the order of each row's first override.
    m_overrides[us(guid)] = std::move(fields);
}

QCoro::Task<void> TallyImportDialogState::editRow(Json row)
{
    if (!askRowEdit) co_return;
    const QPointer<TallyImportDialogState> self(this);
    const std::optional<Json> answer = co_await askRowEdit(row);
    if (!self || !m_open || !answer) co_return;
    // The answer replaces the row's whole override; it is not merged with earlier fields, unlike
    // in batchTax.
    setOverride(qs(stringAt(row, "guid")), *answer);
    m_needsValidation = true;
    co_await refreshPreview();
}

QCoro::Task<void> TallyImportDialogState::batchTax()
{
    if (!askBatchTax) co_return;
    const QPointer<TallyImportDialogState> self(this);
    const std::optional<qint64> value = co_await askBatchTax();
    if (!self || !m_open || !value) co_return;
    for (const Json& row : rows()) {
        if (!taxMissing(row)) continue;
        const std::string guid = stringAt(row, "guid");
        // Starts from the existing override so earlier edits survive: an override holding only a
        // name becomes that name plus taxBps. Rows that already have a tax are left alone.
        Json fields = m_overrides.contains(guid) ? m_overrides[guid] : Json::object();
        fields["taxBps"] = *value;
        setOverride(qs(guid), std::move(fields));
    }
    m_needsValidation = true;
    co_await refreshPreview();
}

QStringList TallyImportDialogState::sortedSelection() const
{
    // A QSet has no dependable order, so sorting gives the same selection the same request body
    // each time. The comparison works on UTF-8 bytes, which follows code point order; comparing
    // QStrings directly would place characters beyond U+FFFF differently.
    QStringList guids(m_selected.begin(), m_selected.end());
    // By character code, whatever the order of ticking.
    std::sort(guids.begin(), guids.end(), [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); });
    return guids;
}

QCoro::Task<void> TallyImportDialogState::commit()
{
    co_await run(QStringLiteral("Saving your approved catalogue items…"), [this] { return commitNow(); });
}

QCoro::Task<void> TallyImportDialogState::commitNow()
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    if (!client) co_return;
    // Made once and kept when a commit fails, so a retry repeats the same id. Ticking a row,
    // loading a preview or reading another batch resets it, since the request then has other
    // content.
    if (!m_commitRequestId) m_commitRequestId = makeRequestId();
    Json body = source();
    body["previewToken"] = m_preview ? m_preview->value("previewToken", Json()) : Json();
    body["requestId"] = us(*m_commitRequestId);
    const QStringList guids = sortedSelection();
    Json list = Json::array();
    for (const QString& guid : guids) list.push_back(us(guid));
    body["itemGuids"] = std::move(list);
    const Json answer = co_await client->call(QStringLiteral("/catalogue/imports/commit"), QStringLiteral("POST"), body);
    if (!self || !m_open) co_return;
    m_commitResult = answer;
    m_changed = true;
    rebuild();
    // Runs inside the same busy operation, after the result is stored. A photo failure therefore
    // shows as an error while the saved items stay recorded.
    if (m_includePhotos && photosReady()) co_await syncPhotos(guids);
}

// ---- Photos ----

QCoro::Task<void> TallyImportDialogState::syncPhotos(QStringList guids)
{
    const QPointer<TallyImportDialogState> self(this);
    // Each run starts from zero, so totals and issues describe the latest run only. A stop
    // requested in an earlier run is cleared as well.
    m_photoTotals = Json::object({{"added", 0}, {"updated", 0}, {"unchanged", 0}, {"skipped", 0}});
    m_photoIssues.clear();
    m_stopPhotos = false;
    m_syncingPhotos = true;
    rebuild();
    try {
        co_await syncPhotoBatch(guids);
    } catch (...) {
        // The flag is lowered on failure too, or the dialog would go on showing a photo run; the
        // exception then goes on to run for its message.
        if (self) {
            m_syncingPhotos = false;
            rebuild();
        }
        throw;
    }
    if (!self) co_return;
    m_syncingPhotos = false;
    rebuild();
}

QCoro::Task<void> TallyImportDialogState::syncPhotoBatch(QStringList guids)
{
    const QPointer<TallyImportDialogState> self(this);
    const QPointer<SalesApi> client = m_api;
    const std::optional<Json> company = chosenCompany();
    const std::string companyGuid = company ? stringAt(*company, "guid") : std::string();
    // Works through the articles in groups of kPhotoGroup, one job at a time; mid shortens the
    // last group. With groups of 10, 23 articles would go out as 10, 10 and 3.
    for (qsizetype start = 0; start < guids.size(); start += kPhotoGroup) {
        // The stop request is looked at only between groups, so a group already posted is read and
        // applied in full.
        if (!self || !m_open || m_stopPhotos || !client) co_return;
        Json request = Json::object();
        request["operation"] = "photos";
        request["company"] = us(m_companyName.value_or(QString()));
        request["companyGuid"] = companyGuid;
        Json group = Json::array();
        for (const QString& guid : guids.mid(start, kPhotoGroup)) group.push_back(us(guid));
        request["itemGuids"] = std::move(group);
        const QString id = co_await postJob(request);
        co_await waitForRead(id);
        Json apply = Json::object();
        apply["jobId"] = us(id);
        const Json answer = co_await client->call(QStringLiteral("/catalogue/tally-photos/apply"), QStringLiteral("POST"), apply);
        // Its photos are applied: the job has served.
        deleteQuietly(client, jobPath(id));
        if (!self) co_return;
        for (const char* key : {"added", "updated", "unchanged", "skipped"})
            m_photoTotals[key] = countAt(m_photoTotals, key) + countAt(answer, key);
        std::vector<Json> items;
        try {
            items = records(answer, "items");
        } catch (const FormatError&) {
        }
        for (const Json& item : items) {
            const std::string status = stringAt(item, "status");
            // Everything but the three good outcomes is listed as an issue, including an item with
            // a status unknown here.
            if (status != "added" && status != "updated" && status != "unchanged") m_photoIssues.push_back(item);
        }
        // Recorded ahead of the open check, because the service has answered the apply request by
        // then even if the dialog has closed.
        m_changed = true;
        if (!m_open) co_return;
        m_busyText = QStringLiteral("Syncing photos: %1 added · %2 updated · %3 unchanged · %4 skipped")
                         .arg(countAt(m_photoTotals, "added"))
                         .arg(countAt(m_photoTotals, "updated"))
                         .arg(countAt(m_photoTotals, "unchanged"))
                         .arg(countAt(m_photoTotals, "skipped"));
        rebuild();
    }
}

QString TallyImportDialogState::photoIssueLabel(const Json& status)
{
    const std::string code = status.is_string() ? status.get<std::string>() : jsonText(status);
    if (code == "manual_preserved") return QStringLiteral("Manual photo kept");
    if (code == "no_attachment") return QStringLiteral("No JPEG/PNG attachment in Tally");
    if (code == "file_unavailable") return QStringLiteral("File missing or Google Drive unavailable");
    if (code == "folder_not_allowed")
        return QStringLiteral("Tally path is outside the selected photo folder (it may be an old drive/path)");
    if (code == "invalid_image") return QStringLiteral("Use JPEG/PNG up to 2 MiB and 16 megapixels");
    if (code == "photos_disabled") return QStringLiteral("Choose a photo folder in Nabru Bridge");
    if (code == "item_missing") return QStringLiteral("Item was not found in the selected Tally company");
    // Also the answer for any code not listed above, including a missing status.
    return QStringLiteral("Stock must be imported and linked to this company first");
}

// Finds the company by name and returns a copy of the first match; empty when none is chosen or
// the name is not in the list.
std::optional<Json> TallyImportDialogState::chosenCompany() const
{
    if (!m_companyName) return std::nullopt;
    for (const Json& company : m_companies)
        if (qs(stringAt(company, "name")) == *m_companyName) return company;
    return std::nullopt;
}

// ---- Screen changes ----

void TallyImportDialogState::chooseCompany(const QString& name)
{
    m_companyName = name;
    rebuild();
}

void TallyImportDialogState::setIncludePhotos(bool on)
{
    m_includePhotos = on;
    rebuild();
}

void TallyImportDialogState::stopAfterCurrentBatch()
{
    // Only raises a flag; syncPhotoBatch reads it before starting its next group.
    m_stopPhotos = true;
    rebuild();
}

// Keeps the two sets opposite for this row. The untick is remembered separately so that
// loadPreview, which ticks all issue-free rows, does not tick it again.
void TallyImportDialogState::tick(const QString& guid, bool on)
{
    if (on) {
        m_selected.insert(guid);
        m_unticked.remove(guid);
    } else {
        m_selected.remove(guid);
        m_unticked.insert(guid);
    }
    m_commitRequestId.reset();
    rebuild();
}

// Only values that differ from the defaults are stored, the search text without outer spaces. With
// both at their defaults an empty object is saved, which initState treats as nothing saved.
void TallyImportDialogState::saveFilters()
{
    if (!m_api) return;
    Json saved = Json::object();
    const QString trimmed = m_query.trimmed();
    if (!trimmed.isEmpty()) saved["q"] = us(trimmed);
    if (m_filter != filterChoices().front()) saved["filter"] = us(m_filter);
    m_api->filters().set(QString::fromLatin1(kFilterKey), saved);
}

void TallyImportDialogState::typeSearch(const QString& text)
{
    m_query = text;
    // Back to the first page, since the new search may leave fewer pages than the one being shown.
    m_page = 0;
    saveFilters();
    rebuild();
}

void TallyImportDialogState::clearSearch()
{
    m_query.clear();
    m_page = 0;
    saveFilters();
    rebuild();
}

void TallyImportDialogState::chooseFilter(const QString& filter)
{
    if (!filterChoices().contains(filter)) return;
    m_filter = filter;
    m_page = 0;
    saveFilters();
    rebuild();
}

void TallyImportDialogState::clearFilters()
{
    m_query.clear();
    m_filter = filterChoices().front();
    m_page = 0;
    // Removes the stored entry altogether, where saveFilters would store an empty object.
    if (m_api) m_api->filters().clear(QString::fromLatin1(kFilterKey));
    rebuild();
}

std::vector<Json> TallyImportDialogState::visibleRows() const
{
    std::vector<Json> visible;
    const QString needle = m_query.toLower();
    for (const Json& row : rows()) {
        const Json& proposed = objectAt(row, "proposed");
        // Name and SKU are searched as one lower-case text: "Blue Mug" with SKU "BM-1" becomes
        // "blue mug bm-1", so "MUG" and "mug bm" both match. An empty search matches every row,
        // and a missing name or SKU does not exclude one.
        const QString haystack = (qs(jsonText(proposed.value("name", Json()))) + QLatin1Char(' ')
                                  + qs(jsonText(proposed.value("sku", Json()))))
                                     .toLower();
        if (!haystack.contains(needle)) continue;
        const bool issues = rowHasIssues(row);
        if (m_filter == QLatin1String("Needs review") && !issues) continue;
        if (m_filter == QLatin1String("Ready to import") && issues) continue;
        visible.push_back(row);
    }
    return visible;
}

// Counts over the whole batch, regardless of the current search and filter.
int TallyImportDialogState::needsReviewCount() const
{
    const std::vector<Json> all = rows();
    return int(std::count_if(all.begin(), all.end(), [](const Json& row) { return rowHasIssues(row); }));
}

// Rounds up: with 10 rows a page, 21 visible rows give (21 + 9) / 10 = 3 pages. No visible rows
// give 0 pages, not 1.
int TallyImportDialogState::pageCount() const
{
    const int visible = int(visibleRows().size());
    return (visible + kPageSize - 1) / kPageSize;
}

void TallyImportDialogState::previousPage()
{
    if (m_page <= 0) return;
    --m_page;
    rebuild();
}

void TallyImportDialogState::nextPage()
{
    // Moves on only if a row exists beyond the current page. With 10 rows a page and 20 visible,
    // page 0 gives 10 < 20 and advances, while page 1 gives 20 >= 20 and stays.
    if ((m_page + 1) * kPageSize >= int(visibleRows().size())) return;
    ++m_page;
    rebuild();
}
