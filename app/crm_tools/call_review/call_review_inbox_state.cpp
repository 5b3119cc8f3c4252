/*
 * Keeps one page of conversations up to date and runs the requests behind the inbox's actions. The
 * timer, the return to the application, paging and the actions all end in load(), which lets one
 * request run at a time. Drafts, the upload and invitations open through the callbacks. After a
 * wait, the coroutines test a guarded pointer to the state before touching its members. A failed
 * load is kept as the error, while a failed draft or link request goes to the message callback.
 */
#include "crm_tools/call_review/call_review_inbox_state.h"

#include "api/api_exception.h"
#include "api/rights.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "crm_tools/call_review/call_review_text.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

using CallReview::text;

namespace {

constexpr auto kUnverified = "This call invitation could not be verified.";

// Only a JSON true counts; a missing key, a null or the string "true" gives false.
bool isTrue(const Json& answer, const char* key)
{
    return answer.is_object() && answer.contains(key) && answer[key] == Json(true);
}

}  // namespace

CallReviewInboxState::CallReviewInboxState(SalesApi& api, CallReviewInboxDialogs dialogs, QObject* parent)
    : QObject(parent), m_api(&api), m_dialogs(std::move(dialogs))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CallReviewInboxState::tick);
}

// Every part must match the online service's own address. With a service path of "/crm/" the
// trailing slash is cut and the link's path must be exactly "/crm/api/call-link/". A different
// port fails with the authority, a query is refused, and the fragment must have exactly 43 of the
// listed characters, so 42 fail.
QString CallReviewInboxState::link(const Json& value)
{
    // A null becomes the word "null", which has no https scheme, so a missing link ends in the
    // same exception as a wrong one.
    const QString written = value.is_null() ? QStringLiteral("null") : qs(jsonText(value));
    const QUrl url(written, QUrl::StrictMode);
    const QUrl online(SalesApi::onlineServiceAddress());
    QString basePath = online.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    static const QRegularExpression secret(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const bool good = url.isValid() && online.isValid() && !online.authority().isEmpty() &&
                      url.scheme() == QLatin1String("https") &&
                      url.authority(QUrl::FullyEncoded) == online.authority(QUrl::FullyEncoded) &&
                      url.path(QUrl::FullyEncoded) == basePath + QStringLiteral("/api/call-link/") && !url.hasQuery() &&
                      url.hasFragment() && secret.match(url.fragment(QUrl::FullyEncoded)).hasMatch();
    if (!good) throw ApiException(QString::fromLatin1(kUnverified));
    return url.toString(QUrl::FullyEncoded);
}

QString CallReviewInboxState::itemTitle(const Json& item)
{
    const QString summary = text(item, "summary");
    return summary.isEmpty() ? QStringLiteral("Conversation · ") + text(item, "source") : summary;
}

// A missing or unknown state reads as "Preparing"; a failed item shows its own error text, which
// may be empty.
QString CallReviewInboxState::itemSubtitle(const Json& item)
{
    const QString state = text(item, "state");
    if (state == QLatin1String("saved")) return QStringLiteral("Saved to pipeline");
    if (state == QLatin1String("ready")) return QStringLiteral("Ready for approval");
    if (state == QLatin1String("failed")) return text(item, "error");
    return QStringLiteral("Preparing");
}

bool CallReviewInboxState::itemSaved(const Json& item) { return text(item, "state") == QLatin1String("saved"); }

bool CallReviewInboxState::mayCreateLink() const
{
    return m_api && m_api->online() && m_api->can(QString::fromLatin1(rightKey(Right::aiCallReviewLink)), false);
}

bool CallReviewInboxState::mayUpload() const
{
    return m_api && m_api->can(QString::fromLatin1(rightKey(Right::aiCallReviewUpload)), false);
}

// The order sets the priority: nothing during the first load or beside an error, then the missing
// audio service, and only then the empty list.
QString CallReviewInboxState::notice() const
{
    if (m_firstLoadPending || m_error) return {};
    if (!m_audioAvailable) return QStringLiteral("Open your online workspace to prepare call reviews.");
    if (m_items.empty()) return QStringLiteral("Prepared conversations will appear here.");
    return {};
}

// To be called once: a second call would add a second connection and ask for two loads on each
// activation.
void CallReviewInboxState::start()
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) load();
    });
    m_timer.start();
    load();
}

// Only the timer is held back by topmost; without that callback each tick loads.
void CallReviewInboxState::tick()
{
    if (m_dialogs.topmost && !m_dialogs.topmost()) return;
    load();
}

QCoro::Task<void> CallReviewInboxState::load()
{
    // A call during a running load is dropped, not queued. The flag is set before the first wait,
    // so no second request can slip in between.
    if (m_busy || !m_api) co_return;
    const QPointer<CallReviewInboxState> self(this);
    const QPointer<SalesApi> api = m_api;
    m_busy = true;
    emit busyChanged();
    const QString path = QStringLiteral("/call-reviews?page=") + QString::number(m_page);
    try {
        const Json answer = co_await api->call(path);
        if (!answer.is_object()) throw ApiException(QStringLiteral("The call reviews could not be read."));
        // The list is read into a local first, so an exception up to here leaves the last good
        // page in place.
        std::vector<Json> items = records(answer, "items");
        if (self) {
            m_items = std::move(items);
            m_audioAvailable = isTrue(answer, "audioAvailable");
            m_more = isTrue(answer, "more");
            m_error.reset();
            emit changed();
        }
    } catch (const std::exception& failure) {
        if (self) {
            m_error = failureText(failure);
            emit changed();
        }
    }
    if (!self) co_return;
    m_busy = false;
    emit busyChanged();
    // Falls after a failed first load too, or the loading mark would never go away. The second
    // changed is needed because the one above was sent while the flag was still set.
    if (m_firstLoadPending) {
        m_firstLoadPending = false;
        emit changed();
    }
}

// The page number moves before the request, which reads it: from page 1 it drops to 0 and load()
// asks for page=0. If that load fails, the number stays moved.
QCoro::Task<void> CallReviewInboxState::previous()
{
    if (!previousEnabled()) co_return;
    --m_page;
    emit changed();
    co_await load();
}

QCoro::Task<void> CallReviewInboxState::next()
{
    if (!nextEnabled()) co_return;
    ++m_page;
    emit changed();
    co_await load();
}

// The item is taken by value, as the list it came from may be replaced during the waits. The load
// after the draft closes picks up what changed there.
QCoro::Task<void> CallReviewInboxState::detail(Json item)
{
    if (!m_api) co_return;
    const QPointer<CallReviewInboxState> self(this);
    const QPointer<SalesApi> api = m_api;
    try {
        const QString path = QStringLiteral("/call-reviews/") + pathSegment(text(item, "id"));
        Json review = co_await api->call(path);
        if (!review.is_object()) throw ApiException(QStringLiteral("The call review could not be read."));
        if (!self) co_return;
        if (m_dialogs.openDraft) co_await m_dialogs.openDraft(std::move(review));
        if (!self) co_return;
        co_await load();
    } catch (const std::exception& failure) {
        if (self && m_dialogs.message) m_dialogs.message(failureText(failure));
    }
}

// Returns to the first page once the dialog has closed, cancelled or not.
QCoro::Task<void> CallReviewInboxState::upload()
{
    const QPointer<CallReviewInboxState> self(this);
    if (m_dialogs.upload) co_await m_dialogs.upload();
    if (!self) co_return;
    m_page = 0;
    emit changed();
    co_await load();
}

QCoro::Task<void> CallReviewInboxState::createLink()
{
    if (!m_api) co_return;
    const QPointer<CallReviewInboxState> self(this);
    const QPointer<SalesApi> api = m_api;
    try {
        const Json answer = co_await api->call(QStringLiteral("/call-links"), QStringLiteral("POST"));
        if (!self) co_return;
        // Stands in for an absent field, so link() throws. Both links are checked before the
        // dialog opens; one bad link means a message and no invitation.
        const Json missing;
        const QString host = link(answer.is_object() && answer.contains("hostUrl") ? answer["hostUrl"] : missing);
        const QString guest = link(answer.is_object() && answer.contains("guestUrl") ? answer["guestUrl"] : missing);
        if (m_dialogs.invitation) co_await m_dialogs.invitation(host, guest);
    } catch (const std::exception& failure) {
        if (self && m_dialogs.message) m_dialogs.message(failureText(failure));
    }
}
